/*
 * Makes a window_c, then works on the SDL window beneath it through the pointer stored in
 * sdlWindow_. The constructor gets that pointer from the OpenGL context that window_c has just
 * made current, so nothing may change the current context in between. show() also goes through the
 * message pump, which queues an activation if no focus event has been seen.
 */
#include "platform/window/main_window.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/window/cursor.h"

namespace {

const char* const errorNoWindow = "main_window_c: the window has no SDL window";

SDL_Window* sdl(void* _window) {
  return static_cast<SDL_Window*>(_window);
}

}  // namespace

main_window_c::main_window_c(const std::string& _title, int _width, int _height, const char* _className) {
  // An empty name counts as none and leaves both variables alone. Otherwise the final argument 1
  // overwrites a value already in the environment.
  if (_className && *_className) {
    // SDL reads the class of a new window from these variables only.
    setenv("SDL_VIDEO_X11_WMCLASS", _className, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", _className, 1);
  }
  int width = _width;
  int height = _height;
  // One missing dimension replaces both: 800 x 0 takes the desktop's size, not a width of 800.
  if (width <= 0 || height <= 0) {
    window_mode_c desktop = window_c::getDesktopMode();
    width = desktop.width > 0 ? desktop.width : 640;
    height = desktop.height > 0 ? desktop.height : 480;
  }
  window_.reset(new window_c(_title, width, height, true));
  // window_c leaves its context current on its own window.
  sdlWindow_ = SDL_GL_GetCurrentWindow();
  // A throw here skips the destructor's body, but window_ is already built and still frees its
  // window_c.
  if (!sdlWindow_) {
    throw std::runtime_error(errorNoWindow);
  }
  SDL_SetWindowBordered(sdl(sdlWindow_), SDL_FALSE);
  SDL_SetWindowPosition(sdl(sdlWindow_), 0, 0);
  SDL_DisableScreenSaver();
}

main_window_c::~main_window_c() {
  // The system cursors shown over the window go with it, before SDL's video stops.
  window_cursor::releaseSystemCursors();
}

bool main_window_c::isVideoAvailable() {
  return window_c::isVideoAvailable();
}

void main_window_c::show() {
  SDL_ShowWindow(sdl(sdlWindow_));
  pump_.activateOnce();
}

void main_window_c::setForeground() {
  SDL_RaiseWindow(sdl(sdlWindow_));
}

void main_window_c::setTopmost(bool _topmost) {
  SDL_SetWindowAlwaysOnTop(sdl(sdlWindow_), _topmost ? SDL_TRUE : SDL_FALSE);
}

bool main_window_c::isTopmost() const {
  return (SDL_GetWindowFlags(sdl(sdlWindow_)) & SDL_WINDOW_ALWAYS_ON_TOP) != 0;
}

bool main_window_c::isShown() const {
  return (SDL_GetWindowFlags(sdl(sdlWindow_)) & SDL_WINDOW_SHOWN) != 0;
}

void main_window_c::move(int _x, int _y, int _width, int _height) {
  SDL_SetWindowPosition(sdl(sdlWindow_), _x, _y);
  SDL_SetWindowSize(sdl(sdlWindow_), _width, _height);
}

uint32_t main_window_c::getId() const {
  return SDL_GetWindowID(sdl(sdlWindow_));
}

// Subtract two readings as uint32_t and the wrap does no harm: 5 - 0xFFFFFFFB gives 10.
uint32_t main_window_c::getTickMilliseconds() {
  return SDL_GetTicks();
}
