#include "platform/window/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <dlfcn.h>

#include <atomic>
#include <cstring>
#include <mutex>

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
// The display connection of the watched windows (SDL's).
std::atomic<Display*> watchedDisplay{nullptr};

// The last geometry the server gave for each watched window (window 0: a free record).
struct geometry_s {
  unsigned long window = 0;
  Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
};
std::mutex geometryLock;
geometry_s geometries[maxWatched];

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

bool xWindowOf(SDL_Window* _window, unsigned long& _id, Display*& _display) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!_window || !SDL_GetWindowWMInfo(_window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  _id = static_cast<unsigned long>(info.info.x11.window);
  _display = info.info.x11.display;
  return _id != 0;
}

// Keeps the geometry the server gave for a watched window.
void remember(const geometry_s& _geometry) {
  if (!isIn(watched, _geometry.window)) return;
  std::lock_guard<std::mutex> lock(geometryLock);
  geometry_s* free = nullptr;
  for (geometry_s& g : geometries) {
    if (g.window == _geometry.window) {
      g = _geometry;
      return;
    }
    if (!free && (g.window == 0 || !isIn(watched, g.window))) free = &g;
  }
  if (free) *free = _geometry;
}

// The last geometry the server gave for a window of the game (one kept by remember).
bool recall(unsigned long _window, geometry_s& _geometry) {
  if (_window == 0) return false;
  std::lock_guard<std::mutex> lock(geometryLock);
  for (const geometry_s& g : geometries) {
    if (g.window == _window) {
      _geometry = g;
      return true;
    }
  }
  return false;
}

void forgetGeometry(unsigned long _window) {
  std::lock_guard<std::mutex> lock(geometryLock);
  for (geometry_s& g : geometries) {
    if (g.window == _window) g = geometry_s();
  }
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
  unsigned long window = 0;
  Display* display = nullptr;
  if (!xWindowOf(_window, window, display)) return 0;
  watchedDisplay.store(display);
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
  if (Display* display = watchedDisplay.load()) XSync(display, False);
  forgetGeometry(_window);
}

bool windowGone() { return gone.load(); }

}  // namespace x_errors

extern "C" Status XGetGeometry(Display* _display, Drawable _drawable, Window* _root, int* _x, int* _y,
                               unsigned int* _width, unsigned int* _height, unsigned int* _border,
                               unsigned int* _depth) {
  typedef Status (*get_geometry_t)(Display*, Drawable, Window*, int*, int*, unsigned int*, unsigned int*,
                                   unsigned int*, unsigned int*);
  static const get_geometry_t xlib = reinterpret_cast<get_geometry_t>(dlsym(RTLD_NEXT, "XGetGeometry"));
  geometry_s g;
  g.window = static_cast<unsigned long>(_drawable);
  const Status status =
      xlib ? xlib(_display, _drawable, &g.root, &g.x, &g.y, &g.width, &g.height, &g.border, &g.depth) : 0;
  if (status) {
    remember(g);
  } else if (!recall(g.window, g)) {
    // Xlib leaves the outputs as they were.
    return status;
  }
  *_root = g.root;
  *_x = g.x;
  *_y = g.y;
  *_width = g.width;
  *_height = g.height;
  *_border = g.border;
  *_depth = g.depth;
  return status;
}
