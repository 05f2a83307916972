// The start-up sequence, the command line, the creation message, the frame loop and shutdown,
// over fake services and a scripted window.

#include "tests/app/startup/startup_fixture.h"

#include <SDL.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>

#include "app/core/startup_values.h"
#include "foundation/fs/bad_allocation.h"
#include "foundation/fs/buf_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "foundation/script/script_watchdog.h"

namespace {

class shell_test : public startup_fixture_c {
protected:
  void SetUp() override {
    startup_fixture_c::SetUp();
    writeConfig();
  }
};

TEST_F(shell_test, CommandLineChoosesMoviesAndTheFirstState) {
  struct case_s {
    const char* line;
    call_log_t movies;
    const char* activation;
    call_log_t planes;
    bool skip;
  };
  const case_s cases[] = {
      {"", {"movie movies\\start.mpg 2", "movie movies\\intro.mpg 2"}, "activate menu ", {}, false},
      {"skipmovies", {}, "activate menu skipmovies", {}, true},
      {"-x skipmoviesnow", {}, "activate menu -x skipmoviesnow", {}, true},
      {"mission m1 plane p2", {}, "activate level m1", {"plane p2"}, false},
      {"plane p2 mission   m1", {}, "activate level m1", {"plane p2"}, false},
      {"mission m1", {}, "activate level m1", {}, false},
      {"missionm1", {"movie movies\\start.mpg 2", "movie movies\\intro.mpg 2"}, "activate menu missionm1", {}, false},
  };
  for (const case_s& c : cases) {
    log.clear();
    EXPECT_EQ(0, run(c.line));
    EXPECT_EQ(c.movies, calls("movie")) << c.line;
    EXPECT_EQ(call_log_t{c.activation}, calls("activate")) << c.line;
    EXPECT_EQ(c.planes, calls("plane")) << c.line;
    EXPECT_EQ(c.skip, startup_values_c::get().skipMovies) << c.line;
  }
  EXPECT_EQ("", errors.str());
}

TEST_F(shell_test, TheMenuGetsTheWholeCommandLineAndAMissionWordIsCut) {
  std::string mission(150, 'm');
  run("skipmovies mission " + mission);
  EXPECT_EQ(call_log_t{"activate level " + mission.substr(0, 99)}, calls("activate"));
}

TEST_F(shell_test, StartUpOrder) {
  run("safemode");
  const char* order[] = {"object types", "window Vaz Odiz", "show", "foreground", "movie movies\\start.mpg 2",
                         "movie movies\\intro.mpg 2", "app object 1", "black frame", "activate menu safemode"};
  int last = -1;
  for (const char* entry : order) {
    int at = indexOf(entry);
    EXPECT_GT(at, last) << entry;
    last = at;
  }
}

TEST_F(shell_test, FramesRunWhenTheQueueIsEmptyAndCloseShutsDownInOrder) {
  services.add(wm_null);
  services.add(wm_null);
  services.add(wm_null);
  EXPECT_EQ(0, run("skipmovies"));
  // The first frame after the switch is the state's first tick; one frame per empty queue.
  EXPECT_EQ(3u, calls("tick menu").size());
  const char* order[] = {"state level deleted", "state menu deleted", "app object deleted", "window gone"};
  int last = indexOf("tick menu");
  for (const char* entry : order) {
    int at = indexOf(entry);
    EXPECT_GT(at, last) << entry;
    last = at;
  }
  EXPECT_EQ(nullptr, vfs_c::getCurrent());
  EXPECT_TRUE(message_box_c::getRecorded().empty());
}

TEST_F(shell_test, AltF4ClosesSystemKeysNeverReachTheCore) {
  services.add(wm_syskeydown, 0x58, 1 | (1 << 29));
  services.add(wm_syskeydown, 0x73, 1 | (1 << 29));
  services.add(wm_keydown, 0x41, 1);  // after the close: never dispatched
  EXPECT_EQ(0, run("skipmovies"));
  EXPECT_TRUE(calls("tick").empty());
  EXPECT_EQ(1u, calls("state menu deleted").size());
}

TEST_F(shell_test, AnErrorInTheCreationMessageShowsTheBoxAndRunsNoFrame) {
  services.core.failMenu = true;
  services.add(wm_null);
  EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run("skipmovies"));
  EXPECT_EQ("Vaz Odiz critical error: menu failed\n", errors.str());
  ASSERT_EQ(1u, message_box_c::getRecorded().size());
  EXPECT_EQ("Exception", message_box_c::getRecorded()[0].caption);
  EXPECT_EQ("Vaz Odiz critical error: menu failed\n", message_box_c::getRecorded()[0].text);
  EXPECT_TRUE(calls("tick").empty());
  EXPECT_EQ(1u, calls("window gone").size());
}

TEST_F(shell_test, AnErrorInAFrameDestroysTheWindowAndStopsTheLoop) {
  struct throwing_state_c : logged_state_c {
    using logged_state_c::logged_state_c;
    void tick(double) override { throw std::runtime_error("frame failed"); }
  };
  services.makeMenu = [](call_log_t& _log) { return new throwing_state_c("menu", _log); };
  services.add(wm_null);
  services.add(wm_null);
  EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run("skipmovies"));
  EXPECT_EQ("Vaz Odiz critical error: frame failed\n", errors.str());
  EXPECT_EQ(1u, calls("state menu deleted").size());
  EXPECT_EQ(1u, calls("window gone").size());
  EXPECT_EQ(1u, message_box_c::getRecorded().size());
}

// Once the game is asked to end, the loaders read no more files, and a load may fail on its way
// out (a level without its height map): that ends the game as the request would have, with its
// line on the error stream, no error box and status 0.
TEST_F(shell_test, ALoadCutShortByTheRequestToEndEndsTheGameCleanly) {
  struct closing_state_c : logged_state_c {
    using logged_state_c::logged_state_c;
    static bool closing() { return true; }
    void tick(double) override {
      setLoadStopCheck(closing);
      throw std::runtime_error("levels/demo/height.png: not loaded: the game is closing");
    }
  };
  services.makeMenu = [](call_log_t& _log) { return new closing_state_c("menu", _log); };
  services.add(wm_null);
  services.add(wm_null);
  EXPECT_EQ(0, run("skipmovies"));
  EXPECT_EQ("levels/demo/height.png: not loaded: the game is closing\n", errors.str());
  EXPECT_EQ(1u, calls("state menu deleted").size());
  EXPECT_EQ(1u, calls("window gone").size());
  EXPECT_TRUE(message_box_c::getRecorded().empty());
  // The shell's end forgets the request: a later load reads its files.
  EXPECT_FALSE(loadStopRequested());
}

TEST_F(shell_test, FocusPausesTheClockAndTheTopmostRuleFollowsIt) {
  services.core.alwaysOnTop = true;
  services.add(wm_activateapp, 1);
  services.add(wm_activateapp, 0);
  services.add(wm_null);
  services.add(wm_activateapp, 1);
  services.add(wm_null);
  run("skipmovies");
  // Inactive until the first activation; the inactive frame does not tick the state.
  EXPECT_EQ((call_log_t{"state inactive 1", "state inactive 0", "state inactive 1", "state inactive 0"}),
            calls("state inactive"));
  EXPECT_EQ(1u, calls("tick menu").size());
  EXPECT_EQ((call_log_t{"topmost 1", "topmost 0", "topmost 1"}), calls("topmost"));
}

TEST_F(shell_test, CursorDisplayChangeAndSystemCommands) {
  services.add(wm_activateapp, 0);
  services.add(wm_setcursor);  // inactive: default handling
  services.add(wm_activateapp, 1);
  services.add(wm_setcursor);
  services.add(wm_displaychange, 32, intptr_t(makeLong(800, 600)));
  services.add(wm_syscommand, 0xF172);
  services.add(wm_syscommand, 0xF140);
  run("skipmovies");
  EXPECT_EQ(call_log_t{"move 0 0 800 600"}, calls("move"));
  // One hourglass from the state switch; of the two cursor requests only the one while active
  // re-applies the core's cursor kind.
  EXPECT_EQ((call_log_t{"system cursor 14", "system cursor 14"}), calls("system cursor"));
}

}  // namespace

// Memory that runs out names what the game was busy with and the file it opened last, so that the
// modder knows which file asked for too much: a failed allocation (the handler of failed
// allocations the game installs) and the engine's own memory error alike. A failure noted in an
// earlier turn and handled there names nothing later, and an error that is no memory failure keeps
// its own text.
TEST_F(shell_test, OutOfMemoryNamesTheWorkAndTheFileOpenedLast) {
  enum failure_e { NEW_HANDLER, ENGINE_ERROR, HANDLED_BEFORE };
  struct case_s {
    failure_e failure;
    const char* line;
  };
  const case_s cases[] = {
      {NEW_HANDLER,
       "Vaz Odiz critical error: out of memory while the game was busy with a frame: the state \"menu\": "
       "loading the menu \"menu/x.xml\" (the last file it opened: \"config.lua\")\n"},
      {ENGINE_ERROR,
       "Vaz Odiz critical error: out of memory while the game was busy with a frame: the state \"menu\": "
       "loading the menu \"menu/x.xml\" (the last file it opened: \"config.lua\")\n"},
      {HANDLED_BEFORE, "Vaz Odiz critical error: std::bad_alloc\n"},
  };
  for (const case_s& c : cases) {
    struct starving_state_c : logged_state_c {
      starving_state_c(call_log_t& _log, failure_e _failure) : logged_state_c("menu", _log), failure(_failure) {}
      void tick(double) override {
        ++ticks;
        if (failure == HANDLED_BEFORE && ticks == 2) throw std::bad_alloc();
        ibuf_file_c file("config.lua");
        busy_with_c busy("loading the menu", "menu/x.xml");
        try {
          if (failure == ENGINE_ERROR) throw bad_allocation_c();
          std::new_handler handler = std::get_new_handler();
          ASSERT_NE(nullptr, handler);
          handler();
        } catch (const std::bad_alloc&) {
          if (failure != HANDLED_BEFORE) throw;
        }
      }
      failure_e failure;
      int ticks = 0;
    };
    log.clear();
    errors.str("");
    message_box_c::clearRecorded();
    const failure_e failure = c.failure;
    services.makeMenu = [failure](call_log_t& _log) { return new starving_state_c(_log, failure); };
    services.add(wm_null);
    services.add(wm_null);
    services.add(wm_null);
    EXPECT_EQ(game_shell_c::CRITICAL_ERROR_STATUS, run("skipmovies")) << c.line;
    EXPECT_EQ(c.line, errors.str());
    ASSERT_EQ(1u, message_box_c::getRecorded().size()) << c.line;
    EXPECT_EQ(c.line, message_box_c::getRecorded()[0].text);
  }
  // The game's handler of failed allocations goes with the watchdog.
  EXPECT_EQ(nullptr, std::get_new_handler());
}

namespace {

// A clock for the watchdog that stands until a test moves it, and the looks the watchdog's thread
// took (it reads the clock once a look).
std::atomic<long long> standingClock{1000000000000LL};
std::atomic<unsigned> watchdogLooks{0};
std::thread::id shellThread;

std::chrono::steady_clock::time_point standingNow() {
  if (std::this_thread::get_id() != shellThread) ++watchdogLooks;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(standingClock.load()));
}

}  // namespace

// A window closed while a load asks the close check, before the window system's quit is a message
// of the loop, is the end request for the watchdog as well: the menu's frame that then holds the
// thread without moving on is ended 5 s after it.
TEST_F(shell_test, TheCloseCheckNotesTheEndRequestForTheWatchdog) {
  struct closing_state_c : logged_state_c {
    using logged_state_c::logged_state_c;
    void tick(double) override {
      SDL_Event quit{};
      quit.type = SDL_QUIT;
      SDL_PushEvent(&quit);
      if (!loadStopRequested()) {
        std::fprintf(stderr, "no close request seen\n");
        std::_Exit(0);
      }
      standingClock += 5001000000LL;
      // Two whole looks of the watchdog at that time: it ends the process if it ever will.
      const unsigned seen = watchdogLooks.load();
      while (watchdogLooks.load() < seen + 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::fprintf(stderr, "not ended\n");
      std::_Exit(0);
    }
  };
  services.makeMenu = [](call_log_t& _log) { return new closing_state_c("menu", _log); };
  services.add(wm_null);
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::alarm(30);
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
          std::fprintf(stderr, "no video: %s\n", SDL_GetError());
          std::_Exit(0);
        }
        shellThread = std::this_thread::get_id();
        script_watchdog_c::useClock(standingNow);
        run("skipmovies");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS),
      "the game was busy with [^\n]* and did not move on for 5 s after it was told to end; the game ends\n");
  GTEST_FLAG_SET(death_test_style, style);
}

// A closed window tells the game to end as SIGTERM does: a shutdown step that never ends (the menu
// state held in its destructor) is ended by the watchdog at its cap, counted from the close, with a
// line naming the step.
TEST_F(shell_test, AShutdownHeldAfterTheWindowClosedIsEndedAtTheWatchdogsCap) {
  struct held_state_c : logged_state_c {
    using logged_state_c::logged_state_c;
    ~held_state_c() override {
      for (volatile unsigned n = 0;; n = n + 1) {
      }
    }
  };
  services.makeMenu = [](call_log_t& _log) { return new held_state_c("menu", _log); };
  services.add(wm_null);
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // A watchdog that never ends the process must not leave it running: the alarm's signal
        // ends it, which the test sees as the wrong end.
        ::alarm(40);
        run("skipmovies");
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(script_watchdog_c::EXIT_STATUS),
      "the game was busy with a window message: shutting down: the menu and did not end within 10 s of being told "
      "to end; the game ends\n");
  GTEST_FLAG_SET(death_test_style, style);
}
