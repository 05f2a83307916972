// Another program destroys the game's window outright (no close request: the window is simply
// gone). The GL driver asks the display server for the window's size at the first drawing after
// each swap and takes the answer whether there was one or not; the window layer answers for a
// window of the game that is gone with the last size the server gave, so the frames drawn until
// the game ends keep buffers of that size. The window's end reads the server's answers to its last
// requests while the window layer still takes the errors about it: Xlib's default handler, which
// SDL puts back when its video stops, never sees them (it would end the process).
// An executable apart: once a window of the process is gone, the window layer takes every X error
// as of no consequence until the process ends.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>

#include "platform/window/window.h"

namespace {

TEST(window_gone_test, TheDriverIsToldTheLastSizeOfAWindowAnotherProgramDestroyed) {
  window_c window("window gone test", 64, 48, true);
  window.makeCurrent();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(SDL_GL_GetCurrentWindow(), &info) || info.subsystem != SDL_SYSWM_X11)
    GTEST_SKIP() << "the window is not an X window";
  Display* display = info.info.x11.display;
  const Window id = info.info.x11.window;
  typedef void (*clear_t)(unsigned);
  const clear_t clear = reinterpret_cast<clear_t>(window_c::getProcAddress("glClear"));
  ASSERT_NE(nullptr, clear);
  const unsigned colourBuffer = 0x4000;
  clear(colourBuffer);
  window.swapBuffers();

  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  ASSERT_NE(0, XGetGeometry(display, id, &root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(64u, width);
  EXPECT_EQ(48u, height);

  // Another program, on a connection of its own.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(nullptr, other);
  XDestroyWindow(other, id);
  XSync(other, False);
  XCloseDisplay(other);

  const unsigned unset = 12345;
  width = height = unset;
  EXPECT_EQ(0, XGetGeometry(display, id, &root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(64u, width);
  EXPECT_EQ(48u, height);
  // The frames until the game ends are drawn and shown as before.
  for (int frame = 0; frame < 3; ++frame) {
    clear(colourBuffer);
    window.swapBuffers();
  }

  // A drawable that is not the game's gets Xlib's answer: nothing is written on a failure.
  width = height = unset;
  EXPECT_EQ(0, XGetGeometry(display, id + 0x100000, &root, &x, &y, &width, &height, &border, &depth));
  EXPECT_EQ(unset, width);
  EXPECT_EQ(unset, height);
}

}  // namespace
