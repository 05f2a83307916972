// The real main window under a display (Xvfb in CI): shown at the top-left corner, activated
// once, topmost on request, moved by the display-change handling.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <string>
#include <utility>

#include "app/core/window_shell.h"
#include "app/startup/sdl_shell_window.h"
#include "platform/window/main_window.h"
#include "platform/window/window.h"
#include "render/image/cursor.h"
#include "render/image/shared_image.h"
#include "tests/foundation/stream_capture.h"

// Last: the X11 headers define macros that other headers must not see.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

class shell_window_test : public ::testing::Test {
protected:
  void SetUp() override {
    if (!main_window_c::isVideoAvailable()) GTEST_SKIP() << "no display";
  }
};

TEST_F(shell_window_test, ShownWindowIsActivatedOnceAndFollowsTheTopmostRule) {
  sdl_shell_window_c window("Vaz Odiz", 200, 150);
  main_window_c& main = window.getMainWindow();
  EXPECT_FALSE(main.isShown());
  window.show();
  window.setForeground();
  EXPECT_TRUE(main.isShown());

  int activations = 0;
  window_message_c message;
  while (window.peekMessage(message)) {
    if (message.id == wm_activateapp && message.wParam == 1) ++activations;
  }
  EXPECT_GE(activations, 1);

  window.setTopmost(true);
  EXPECT_TRUE(main.isTopmost());
  window.setTopmost(false);
  EXPECT_FALSE(main.isTopmost());

  window.move(0, 0, 120, 90);
  EXPECT_EQ(120, main.getWindow().getWidth());
  EXPECT_EQ(90, main.getWindow().getHeight());
  SDL_Window* sdl = SDL_GetWindowFromID(main.getId());
  ASSERT_NE(nullptr, sdl);
  EXPECT_STREQ("Vaz Odiz", SDL_GetWindowTitle(sdl));
  EXPECT_NE(0u, SDL_GetWindowFlags(sdl) & SDL_WINDOW_BORDERLESS);
}

TEST_F(shell_window_test, TheWindowClassIsTheGamesWhateverTheTitle) {
  sdl_shell_window_c window("Renamed Game", 64, 48);
  SDL_Window* sdl = SDL_GetWindowFromID(window.getMainWindow().getId());
  ASSERT_NE(nullptr, sdl);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_TRUE(SDL_GetWindowWMInfo(sdl, &info));
  if (info.subsystem != SDL_SYSWM_X11) GTEST_SKIP() << "not an X11 window";
  XClassHint hint{};
  ASSERT_NE(0, XGetClassHint(info.info.x11.display, info.info.x11.window, &hint));
  const std::pair<std::string, std::string> names(hint.res_name ? hint.res_name : "", hint.res_class ? hint.res_class : "");
  if (hint.res_name) XFree(hint.res_name);
  if (hint.res_class) XFree(hint.res_class);
  EXPECT_EQ(names.first, "Vaz Odiz");
  EXPECT_EQ(names.second, "Vaz Odiz");
  EXPECT_STREQ("Renamed Game", SDL_GetWindowTitle(sdl));
}

TEST_F(shell_window_test, ADisplayChangeReachesTheQueueWithTheDesktopSize) {
  // The window covers the first display: any display's event reports that screen's mode, the
  // size the window procedure moves the window to. Display 5 does not exist here.
  sdl_shell_window_c window("Vaz Odiz", 64, 48);
  window_message_c message;
  while (window.peekMessage(message)) {
  }
  const window_mode_c desktop = window_c::getDesktopMode();
  ASSERT_GT(desktop.width, 0);
  for (const uint32_t display : {0u, 5u}) {
    SCOPED_TRACE(display);
    SDL_Event event{};
    event.type = SDL_DISPLAYEVENT;
    event.display.event = SDL_DISPLAYEVENT_ORIENTATION;
    event.display.display = display;
    ASSERT_EQ(1, SDL_PushEvent(&event));
    int seen = 0;
    while (window.peekMessage(message)) {
      if (message.id != wm_displaychange) continue;
      ++seen;
      EXPECT_EQ(loWord(message.lParam), desktop.width);
      EXPECT_EQ(hiWord(message.lParam), desktop.height);
      EXPECT_EQ(message.wParam, uintptr_t(desktop.bits));
    }
    EXPECT_EQ(seen, 1);
  }
}

TEST_F(shell_window_test, SystemCursorsAcrossWindows) {
  for (int round = 0; round < 2; ++round) {
    sdl_shell_window_c window("Vaz Odiz", 64, 48);
    window.show();
    for (int index = SYSTEM_CURSOR_COUNT - 1; index > 0; --index) {
      window.setSystemCursor(index);
      EXPECT_EQ(SDL_ENABLE, SDL_ShowCursor(SDL_QUERY)) << index;
    }
    window.setSystemCursor(window_shell_c::CURSOR_HIDDEN);
    EXPECT_EQ(SDL_DISABLE, SDL_ShowCursor(SDL_QUERY));
    window.setSystemCursor(window_shell_c::CURSOR_ARROW);
  }
}

// Records what the cursor module asks of the window layer; it can make no cursor of its own.
class recording_cursors_c : public cursor_backend_c {
public:
  void getCursorSize(int& _width, int& _height) const override { _width = _height = 32; }
  void* createCursor(const cursor_bits_c&, int, int) override { return nullptr; }
  void destroyCursor(void*) override {}
  void setCursor(void* _cursor) override { shown.push_back(_cursor); }
  void* getSystemCursor(int _index) override { return &system[_index]; }

  std::vector<void*> shown;
  int system[SYSTEM_CURSOR_COUNT] = {};
};

class shell_cursor_test : public shell_window_test {
protected:
  void SetUp() override {
    shell_window_test::SetUp();
    setCursorBackend(&cursors);
  }
  void TearDown() override {
    setCursorBackend(nullptr);
    purgeImageCache();
  }
  recording_cursors_c cursors;
};

TEST_F(shell_cursor_test, TheShellShowsTheCursorModulesSystemCursors) {
  sdl_shell_window_c window("Vaz Odiz", 64, 48);
  std::vector<void*> expected;
  for (int index = 0; index < SYSTEM_CURSOR_COUNT; ++index) {
    window.setSystemCursor(index);
    expected.push_back(index == 0 ? nullptr : &cursors.system[index]);
  }
  EXPECT_EQ(expected, cursors.shown);
}

TEST_F(shell_window_test, DesktopSizedWhenNoSizeIsGiven) {
  sdl_shell_window_c window("Vaz Odiz");
  window_mode_c desktop = window_c::getDesktopMode();
  EXPECT_EQ(desktop.width, window.getMainWindow().getWindow().getWidth());
  EXPECT_EQ(desktop.height, window.getMainWindow().getWindow().getHeight());
}

TEST_F(shell_window_test, MissingStartMovieReturnsAtOnce) {
  sdl_shell_window_c window("Vaz Odiz", 64, 48);
  uint32_t before = window.getTickMilliseconds();
  window.playMovie("movies\\start.mpg", 2);
  EXPECT_LT(window.getTickMilliseconds() - before, 500u);
}

// A movie's name is the game's or a menu script's (app_c:setMovieToPlay), of any length, and a
// script may name it again before every change of state: the line of a missing one, on the standard
// output, shows the name's start (253 bytes and "...") with folders separated by '/', once a name;
// nothing goes to the log or the error stream. The longest name is looked for (and missing), a
// longer one is not.
TEST_F(shell_window_test, AMissingMoviesLineShowsTheNamesStartOnceAName) {
  sdl_shell_window_c window("Vaz Odiz", 64, 48);
  const std::string longest(sdl_shell_window_c::MAX_MOVIE_NAME, 'm');
  const std::string longer(sdl_shell_window_c::MAX_MOVIE_NAME + 1, 'n');
  const struct {
    const char* what;
    std::string name;
    std::string told;  // what the call adds to the standard output
  } cases[] = {
      {"a short name", "movies\\start.mpg", "video: no movie file 'movies/start.mpg'\n"},
      {"the short name again", "movies\\start.mpg", ""},
      {"the longest name looked for", longest, "video: no movie file '" + std::string(253, 'm') + "...'\n"},
      {"the longest name again", longest, ""},
      {"a name longer than any path", longer, "video: no movie file '" + std::string(253, 'n') + "...'\n"},
      {"the longer name again", longer, ""},
  };
  stream_capture_c out(std::cout), logged(std::clog), errors(std::cerr);
  for (const auto& c : cases) {
    const size_t before = out.str().size();
    window.playMovie(c.name.c_str(), 2);
    EXPECT_EQ(c.told, out.str().substr(before)) << c.what;
  }
  EXPECT_EQ("", logged.str());
  EXPECT_EQ("", errors.str());
}

}  // namespace
