#include "platform/window/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <atomic>
#include <cstring>

namespace {

// The game's windows (a main window, now and then a test's second one).
constexpr int maxWatched = 8;
std::atomic<unsigned long> watched[maxWatched];
// Windows the game destroyed lately: the server may still answer requests made before.
std::atomic<unsigned long> retired[maxWatched];
std::atomic<unsigned> nextRetired{0};
std::atomic<bool> gone{false};
// The handler that was there before (SDL's), for the errors that are not about a window of the
// game.
XErrorHandler previous = nullptr;

bool isIn(const std::atomic<unsigned long> (&_list)[maxWatched], unsigned long _window) {
  if (_window == 0) return false;
  for (const auto& w : _list) {
    if (w.load() == _window) return true;
  }
  return false;
}

int onError(Display* _display, XErrorEvent* _error) {
  if (gone.load()) {
    // The window was destroyed behind the game's back: what the game still asks of it until it
    // has ended (input selections, drawing, its own destroy) fails, and is of no consequence.
    return 0;
  }
  if ((_error->error_code == BadWindow || _error->error_code == BadDrawable) && isIn(watched, _error->resourceid)) {
    gone.store(true);
    return 0;
  }
  if (isIn(retired, _error->resourceid)) return 0;
  return previous ? previous(_display, _error) : 0;
}

unsigned long xWindowOf(SDL_Window* _window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!_window || !SDL_GetWindowWMInfo(_window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
  return static_cast<unsigned long>(info.info.x11.window);
}

}  // namespace

namespace x_errors {

void install() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "x11") != 0) return;
  XErrorHandler before = XSetErrorHandler(onError);
  if (before != onError) previous = before;
}

unsigned long watch(SDL_Window* _window) {
  const unsigned long window = xWindowOf(_window);
  if (window == 0) return 0;
  for (auto& w : watched) {
    unsigned long empty = 0;
    if (w.compare_exchange_strong(empty, window)) break;
  }
  return window;
}

void forget(unsigned long _window) {
  if (_window == 0) return;
  retired[nextRetired.fetch_add(1) % maxWatched].store(_window);
  for (auto& w : watched) {
    unsigned long same = _window;
    w.compare_exchange_strong(same, 0);
  }
}

bool windowGone() { return gone.load(); }

}  // namespace x_errors
