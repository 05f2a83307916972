#include "platform/window/main_window.h"

#include <SDL.h>

#include <cstdlib>
#include <stdexcept>

namespace {

const char* const errorNoWindow = "main_window_c: the window has no SDL window";

SDL_Window* sdl(void* _window) {
  return static_cast<SDL_Window*>(_window);
}

}  // namespace

main_window_c::main_window_c(const std::string& _title, int _width, int _height, const char* _className) {
  if (_className && *_className) {
    // SDL reads the class of a new window from these variables only.
    setenv("SDL_VIDEO_X11_WMCLASS", _className, 1);
    setenv("SDL_VIDEO_WAYLAND_WMCLASS", _className, 1);
  }
  int width = _width;
  int height = _height;
  if (width <= 0 || height <= 0) {
    window_mode_c desktop = window_c::getDesktopMode();
    width = desktop.width > 0 ? desktop.width : 640;
    height = desktop.height > 0 ? desktop.height : 480;
  }
  window_.reset(new window_c(_title, width, height, true));
  // window_c leaves its context current on its own window.
  sdlWindow_ = SDL_GL_GetCurrentWindow();
  if (!sdlWindow_) {
    throw std::runtime_error(errorNoWindow);
  }
  SDL_SetWindowBordered(sdl(sdlWindow_), SDL_FALSE);
  SDL_SetWindowPosition(sdl(sdlWindow_), 0, 0);
  SDL_DisableScreenSaver();
}

main_window_c::~main_window_c() {
  for (void* cursor : {arrowCursor_, waitCursor_}) {
    if (cursor) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
  }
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

void main_window_c::setSystemCursor(int _index) {
  if (_index == CURSOR_HIDDEN) {
    SDL_ShowCursor(SDL_DISABLE);
    return;
  }
  void*& cursor = _index == CURSOR_HOURGLASS ? waitCursor_ : arrowCursor_;
  if (!cursor) {
    cursor = SDL_CreateSystemCursor(_index == CURSOR_HOURGLASS ? SDL_SYSTEM_CURSOR_WAIT : SDL_SYSTEM_CURSOR_ARROW);
  }
  if (cursor) {
    SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
  }
  SDL_ShowCursor(SDL_ENABLE);
}

uint32_t main_window_c::getTickMilliseconds() {
  return SDL_GetTicks();
}

image_cursor_c::image_cursor_c(const std::vector<uint32_t>& _pixels, int _width, int _height, int _hotX,
                               int _hotY) {
  if (_width <= 0 || _height <= 0 || _pixels.size() < size_t(_width) * size_t(_height)) {
    return;
  }
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(_pixels.data()), _width, _height, 32, _width * 4,
                                         SDL_PIXELFORMAT_ARGB8888);
  if (surface) {
    cursor_ = SDL_CreateColorCursor(surface, _hotX, _hotY);
    SDL_FreeSurface(surface);
  }
}

image_cursor_c::~image_cursor_c() {
  if (cursor_) {
    SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor_));
  }
}

bool image_cursor_c::apply() {
  if (!cursor_) {
    return false;
  }
  SDL_SetCursor(static_cast<SDL_Cursor*>(cursor_));
  SDL_ShowCursor(SDL_ENABLE);
  return true;
}
