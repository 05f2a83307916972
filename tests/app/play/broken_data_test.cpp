// The game on a copy of the shipped data with a damaged file: it leaves at once with a non-zero
// exit status and names the file (and, for a menu file, the line where it breaks off) on its error
// stream, instead of showing a black window or a level with invisible units. A broken level
// script is told in the error box as well.

#include "tests/app/play/game_process.h"

#include <sys/syscall.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace {
namespace broken_data {

using namespace game_process;

// How long the game may take to start, reach the broken file and end: a few seconds alone, more
// than ten on a busy two-core machine running the sanitizers' build, and more than 45 with every
// core busy with other work as well.
constexpr auto exitTimeout = std::chrono::seconds(120);

// The error box's place and size, read from the X server.
struct box_s {
  int x = -1, y = -1, width = 0, height = 0;
  unsigned long window = 0;  // its X window id
};

// A process of the machine by its id and the time it started: the id alone may name another
// program once the process has ended, as ids are given again.
struct process_s {
  pid_t pid = 0;
  unsigned long long started = 0;
};

// What /proc says of the process _pid: its state, its parent and the time it started (in clock
// ticks since boot); false when there is no such process.
bool readStat(pid_t _pid, char& _state, pid_t& _parent, unsigned long long& _started) {
  const std::string stat = slurp("/proc/" + std::to_string(_pid) + "/stat");
  // "pid (command) state ppid ... starttime(22nd) ...": the command may hold spaces and parentheses.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  int parent = 0;
  if (std::sscanf(stat.c_str() + close + 1, " %c %d %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                  &_state, &parent, &_started) != 3)
    return false;
  _parent = pid_t(parent);
  return true;
}

// The processes a process started that are still there (its children, theirs, and so on); a
// zombie has ended and is not counted.
std::vector<process_s> descendantsOf(pid_t _pid) {
  std::vector<std::pair<process_s, pid_t>> parents;  // (process, its parent)
  for (const auto& entry : boost::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    process_s process;
    process.pid = pid_t(std::atoi(name.c_str()));
    char state = 0;
    pid_t parent = 0;
    if (!readStat(process.pid, state, parent, process.started) || state == 'Z') continue;
    parents.emplace_back(process, parent);
  }
  std::vector<process_s> found{process_s{_pid, 0}};
  for (size_t i = 0; i < found.size(); ++i)
    for (const auto& p : parents)
      if (p.second == found[i].pid) found.push_back(p.first);
  found.erase(found.begin());
  return found;
}

// Whether the process is there and not a zombie (not another program given its id since).
bool running(const process_s& _process) {
  char state = 0;
  pid_t parent = 0;
  unsigned long long started = 0;
  return readStat(_process.pid, state, parent, started) && started == _process.started && state != 'Z';
}

// Ends the process outright if it is still there. The handle is taken before the process is
// checked, so the signal reaches that process or nobody, never a program given its id since.
void killIfRunning(const process_s& _process) {
  const int handle = int(syscall(SYS_pidfd_open, _process.pid, 0));
  if (handle < 0) return;
  if (running(_process)) syscall(SYS_pidfd_send_signal, handle, SIGKILL, nullptr, 0);
  close(handle);
}

class broken_data_test : public fixture_c {
protected:
  // The error box is checked whole on the screen, at the size of the screen it was laid out for.
  void SetUp() override {
    screenWidth = 1024;
    screenHeight = 768;
    fixture_c::SetUp();
  }
  // Keeps the first half of a file of the copy; the number of the line the cut text ends in.
  int cutInHalf(const std::string& _file) {
    const boost::filesystem::path path = dataDir / _file;
    std::string text = slurp(path);
    text.resize(text.size() / 2);
    std::ofstream(path.string(), std::ios::binary | std::ios::trunc) << text;
    return 1 + int(std::count(text.begin(), text.end(), '\n'));
  }
  // The game must end by itself within the time; its error stream.
  std::string expectFailedExit() {
    const bool ended = waitFor(game, status, exitTimeout);
    const std::string errors = slurp(scratch / "err.txt");
    EXPECT_TRUE(ended) << "the game was still running after " << exitTimeout.count() << " s\n" << errors;
    if (!ended) return errors;
    EXPECT_TRUE(WIFEXITED(status)) << errors;
    EXPECT_NE(0, WEXITSTATUS(status)) << errors;
    EXPECT_NE(std::string::npos, errors.find("critical error")) << errors;
    return errors;
  }
  // A level script that calls a missing function, and the real box.
  void startBrokenLevel() {
    realErrorBox = true;
    copyData();
    const std::string anchor = "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)";
    ASSERT_TRUE(editData("levels/demo/demo.lua", anchor, anchor + "\nmissingFunction()"));
    startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  }
  // The box's place and size; false while there is no window of its name.
  bool findBox(box_s& _box) {
    FILE* info = popen(("DISPLAY=" + display + " xwininfo -name Exception 2>/dev/null").c_str(), "r");
    if (!info) return false;
    char line[256];
    while (std::fgets(line, sizeof line, info)) {
      std::sscanf(line, "xwininfo: Window id: %lx", &_box.window);
      std::sscanf(line, " Absolute upper-left X: %d", &_box.x);
      std::sscanf(line, " Absolute upper-left Y: %d", &_box.y);
      std::sscanf(line, " Width: %d", &_box.width);
      std::sscanf(line, " Height: %d", &_box.height);
    }
    return pclose(info) == 0 && _box.width > 0 && _box.height > 0;
  }
  // Waits for the box while the game runs; a box that cannot open ends the game by itself, with
  // the reason on the error stream.
  void waitForBox(box_s& _box) {
    bool shown = false;
    const auto end = std::chrono::steady_clock::now() + exitTimeout;
    while (!shown && std::chrono::steady_clock::now() < end) {
      if (waitpid(game, &status, WNOHANG) == game) {
        game = 0;
        break;
      }
      shown = findBox(_box);
      if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_TRUE(shown) << "no error box" << (game == 0 ? " (the game ended: " + endOf(status) + ")" : "") << "\n"
                       << slurp(scratch / "err.txt");
  }
};

TEST_F(broken_data_test, AMenuFileCutInHalfEndsTheGameNamingTheFileAndLine) {
  copyData();
  const int line = cutInHalf("menu/main.xml");
  startGame({"skipmovies"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("\"menu/main.xml\", row: " + std::to_string(line) + ",")) << errors;
  // Told once, as the error that ends the game, and not on the log besides.
  EXPECT_EQ(1u, countLines(errors, "\"menu/main.xml\", row: ")) << errors;
  EXPECT_EQ(0u, countLines(slurp(scratch / "out.txt"), "\"menu/main.xml\", row: ")) << slurp(scratch / "out.txt");
  // The shipped data is untouched.
  EXPECT_NE(slurp(dataDir / "menu/main.xml"), slurp(boost::filesystem::path(VO_GAME_DATA_DIR) / "menu/main.xml"));
}

TEST_F(broken_data_test, ADamagedObjectStreamNamesItsFile) {
  copyData();
  cutInHalf("levels/demo/ambient.scn");
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("levels/demo/ambient.scn: ")) << errors;
}

// The hangar's model cut inside the records of its geometry object, where the rest reads as zeros
// (an empty, invisible model that still collides): the same named stream error as any other cut.
TEST_F(broken_data_test, AModelCutShortNamesItsFile) {
  copyData();
  const boost::filesystem::path model = dataDir / "models/demo_hangar.ent";
  std::string bytes = slurp(model);
  ASSERT_GT(bytes.size(), 260u);
  bytes.resize(260);
  std::ofstream(model.string(), std::ios::binary | std::ios::trunc) << bytes;
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("models/demo_hangar.ent: Object stream cut short")) << errors;
}

// A unit script whose model is a number: the error names the object, the script file and the type
// the value should have.
TEST_F(broken_data_test, AModelOfTheWrongTypeNamesTheScriptFileAndTheType) {
  copyData();
  ASSERT_TRUE(editData("units/demo_hangar.lua", "model = \"models/demo_hangar.ent\"", "model = 42"));
  startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
  const std::string errors = expectFailedExit();
  EXPECT_NE(std::string::npos, errors.find("No 'model' in object: ")) << errors;
  EXPECT_NE(std::string::npos,
            errors.find("(units/demo_hangar.lua: \"model\" should be a string, not a number)"))
      << errors;
}

// A level script that does not compile, or calls a function that does not exist, ends the game from
// the loading screen with its file and line as the critical error, on the error stream and in the
// error box (written down here instead of shown).
TEST_F(broken_data_test, ABrokenLevelScriptNamesItsFileAndLineInTheErrorBox) {
  const struct {
    const char* what;
    const char* line;
    const char* error;
  } cases[] = {{"a syntax error", "this is not lua (", "'=' expected near 'is'"},
               {"a nil call", "missingFunction()", "attempt to call global 'missingFunction' (a nil value)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    boost::filesystem::remove_all(scratch / "data");
    copyData();
    const std::string anchor = "level:timeEvent(\"timeIsUp\", TIME_LIMIT, 0)";
    const std::string script = slurp(dataDir / "levels/demo/demo.lua");
    ASSERT_NE(std::string::npos, script.find(anchor));
    const int line = 2 + int(std::count(script.begin(), script.begin() + long(script.find(anchor)), '\n'));
    ASSERT_TRUE(editData("levels/demo/demo.lua", anchor, anchor + "\n" + c.line));
    const boost::filesystem::path boxes = scratch / "boxes.txt";
    boost::filesystem::remove(boxes);
    startGame({"skipmovies", "mission", "levels/demo/demo.lua"});
    const std::string errors = expectFailedExit();
    const std::string told =
        "critical error: [string \"levels/demo/demo.lua\"]:" + std::to_string(line) + ": " + c.error + "\n";
    EXPECT_NE(std::string::npos, errors.find(told)) << errors;
    const std::string box = slurp(boxes);
    EXPECT_EQ(0u, box.find("Exception\n")) << box;
    EXPECT_NE(std::string::npos, box.find(told)) << box;
  }
}


// The real error box on the test's X server, for a level script that calls a missing function:
// once the game's window has closed, a window "Exception" wide enough for the error's line stands
// on the screen (the screenshot is kept for a person to read the file and line), and Return over it
// closes it and ends the game. A box that does not close is killed with the game when the test ends.
TEST_F(broken_data_test, TheErrorBoxShowsOnTheScreenUntilClosed) {
  ASSERT_NO_FATAL_FAILURE(startBrokenLevel());
  box_s box;
  ASSERT_NO_FATAL_FAILURE(waitForBox(box));
  const std::string errors = slurp(scratch / "err.txt");
  const std::string told = "attempt to call global 'missingFunction' (a nil value)";
  EXPECT_NE(std::string::npos, errors.find("critical error: [string \"levels/demo/demo.lua\"]:")) << errors;
  EXPECT_NE(std::string::npos, errors.find(told)) << errors;
  EXPECT_EQ(std::string::npos, errors.find("could not be shown")) << errors;
  EXPECT_FALSE(boost::filesystem::exists(scratch / "boxes.txt"));
  // The game's window is gone; the box is as wide as the error's line in the server's fixed font
  // (at least 5 pixels a character), and light text stands on it.
  EXPECT_NE(0, onDisplay("xwininfo -name 'Vaz Odiz' >/dev/null 2>&1"));
  EXPECT_GE(box.width, 5 * int(told.size()));
  screenshot_c shot;
  ASSERT_TRUE(screenshot(shot));
  keep("error_box");
  ASSERT_LE(box.x + box.width, shot.width);
  ASSERT_LE(box.y + box.height, shot.height);
  const int text = countPixels(shot, box.x, box.y, box.x + box.width, box.y + box.height / 2,
                               [](const rgb_s& _c) { return _c.r > 150 && _c.g > 150 && _c.b > 150; });
  EXPECT_GT(text, int(told.size()) * 5) << sketch(shot);

  ASSERT_EQ(0, onDisplay("xdotool mousemove " + std::to_string(box.x + box.width / 2) + " " +
                         std::to_string(box.y + box.height / 2) + " key Return >/dev/null 2>&1"));
  ASSERT_TRUE(waitFor(game, status, exitTimeout)) << "the box did not close on Return";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(0, WEXITSTATUS(status));
}

// The error box's window destroyed by another program (xdotool's windowclose, XDestroyWindow, on
// the window xwininfo found: xdotool's search passes over a window without a class): the
// box was shown, so the game ends as after a closed box, and its error stream has nothing more
// than the error: no Xlib line about the window, and no line that the box could not be shown.
TEST_F(broken_data_test, AnErrorBoxWindowDestroyedByAnotherProgramEndsTheGameAsAClosedBox) {
  ASSERT_NO_FATAL_FAILURE(startBrokenLevel());
  box_s box;
  ASSERT_NO_FATAL_FAILURE(waitForBox(box));
  const std::string before = slurp(scratch / "err.txt");
  ASSERT_NE(0u, box.window);
  ASSERT_EQ(0, onDisplay("xdotool windowclose " + std::to_string(box.window) + " >/dev/null 2>&1"));
  ASSERT_TRUE(waitFor(game, status, exitTimeout)) << "the game did not end after its box was destroyed";
  const std::string errors = slurp(scratch / "err.txt");
  EXPECT_TRUE(WIFEXITED(status)) << errors;
  EXPECT_EQ(1, WEXITSTATUS(status)) << errors;
  EXPECT_EQ(before, errors);
  for (const char* line : {"could not be shown", "X Error", "BadDrawable", "BadWindow"})
    EXPECT_EQ(std::string::npos, errors.find(line)) << line << "\n" << errors;
}

// Told to end while the error box waits (SIGTERM, or SIGINT as from a terminal), the game closes
// the box and ends as after a closed box, well before the watchdog's cap would end it with its
// line; killed outright, it takes the box along all the same. No process it started (the box's, and
// whatever that started to draw it) is left, and the box is gone from the display, which stays up.
TEST_F(broken_data_test, TheEndRequestClosesTheErrorBoxAndEveryProcessItStarted) {
  // The processes and the window go within moments; the bound is for a busy machine.
  constexpr auto goneTimeout = std::chrono::seconds(30);
  const struct {
    int signal;
    bool exits;  // ends by itself, with the status of a critical error, rather than by the signal
  } cases[] = {{SIGTERM, true}, {SIGINT, true}, {SIGKILL, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.signal));
    boost::filesystem::remove_all(scratch / "data");
    ASSERT_NO_FATAL_FAILURE(startBrokenLevel());
    box_s box;
    ASSERT_NO_FATAL_FAILURE(waitForBox(box));
    const std::vector<process_s> started = descendantsOf(game);
    EXPECT_FALSE(started.empty());
    ASSERT_EQ(0, kill(game, c.signal));
    ASSERT_TRUE(waitFor(game, status, exitTimeout)) << "the game did not end after the signal";
    const std::string errors = slurp(scratch / "err.txt");
    if (c.exits) {
      EXPECT_TRUE(WIFEXITED(status)) << errors;
      EXPECT_EQ(1, WEXITSTATUS(status)) << errors;
      // Not ended by the watchdog at its cap.
      EXPECT_EQ(std::string::npos, errors.find("; the game ends")) << errors;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status)) << errors;
    }
    EXPECT_EQ(std::string::npos, errors.find("could not be shown")) << errors;
    const auto end = std::chrono::steady_clock::now() + goneTimeout;
    const auto left = [&] {
      std::string names;
      for (const process_s& process : started)
        if (running(process)) names += " " + std::to_string(process.pid);
      if (onDisplay("xwininfo -name Exception >/dev/null 2>&1") == 0) names += " (the box's window)";
      return names;
    };
    while (!left().empty() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ("", left()) << "left after the game ended";
    for (const process_s& process : started) killIfRunning(process);
  }
}

}  // namespace broken_data
}  // namespace
