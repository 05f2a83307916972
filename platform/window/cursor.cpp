#include "platform/window/cursor.h"

#include <SDL.h>

namespace window_cursor {

namespace {

const int CURSOR_SIZE = 32;
const int SYSTEM_CURSOR_COUNT = 15;

// Cursors without an SDL twin (help, up arrow) fall back to the nearest one.
const SDL_SystemCursor SYSTEM_CURSORS[SYSTEM_CURSOR_COUNT] = {
    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAITARROW, SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_CROSSHAIR,
    SDL_SYSTEM_CURSOR_HAND,      SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_IBEAM,    SDL_SYSTEM_CURSOR_NO,
    SDL_SYSTEM_CURSOR_SIZEALL,   SDL_SYSTEM_CURSOR_SIZENESW,  SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZENWSE,
    SDL_SYSTEM_CURSOR_SIZEWE,    SDL_SYSTEM_CURSOR_ARROW,     SDL_SYSTEM_CURSOR_WAIT,
};

SDL_Cursor* systemCursors[SYSTEM_CURSOR_COUNT] = {};
// SDL frees every cursor when the video shuts down and makes a new default cursor when it starts
// again; a changed default cursor tells that the cached system cursors are gone.
SDL_Cursor* cachedFor = nullptr;

// Cursors need the window system: before the window's video is up every call does nothing.
bool videoReady() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

void getCursorSize(int& _width, int& _height) {
  _width = CURSOR_SIZE;
  _height = CURSOR_SIZE;
}

void* createCursor(const uint8_t* _colour, size_t _colourRowBytes, const uint8_t* _mask, size_t _maskRowBytes,
                   int _width, int _height, int _hotX, int _hotY) {
  if (!videoReady() || !_colour || !_mask || _width <= 0 || _height <= 0) return nullptr;
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, _width, _height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!surface) return nullptr;
  for (int y = 0; y < _height; ++y) {
    const uint8_t* colour = _colour + y * _colourRowBytes;
    const uint8_t* mask = _mask + y * _maskRowBytes;
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch);
    for (int x = 0; x < _width; ++x) {
      const bool screen = (mask[x / 8] >> (7 - x % 8)) & 1;
      const uint32_t b = colour[x * 3], g = colour[x * 3 + 1], r = colour[x * 3 + 2];
      out[x] = (screen ? 0u : 0xFF000000u) | r << 16 | g << 8 | b;
    }
  }
  SDL_Cursor* cursor = SDL_CreateColorCursor(surface, _hotX, _hotY);
  SDL_FreeSurface(surface);
  return cursor;
}

void destroyCursor(void* _cursor) {
  if (_cursor && videoReady()) SDL_FreeCursor(static_cast<SDL_Cursor*>(_cursor));
}

void setCursor(void* _cursor) {
  if (!videoReady()) return;
  if (!_cursor) {
    SDL_ShowCursor(SDL_DISABLE);
    // SDL's relative mode: the pointer stays in the focused window and the mouse reports its raw
    // motion, also where the pointer would stand at the window's or the screen's edge.
    SDL_SetRelativeMouseMode(SDL_TRUE);
    return;
  }
  // Back to the pointer where it was left.
  SDL_SetRelativeMouseMode(SDL_FALSE);
  SDL_SetCursor(static_cast<SDL_Cursor*>(_cursor));
  SDL_ShowCursor(SDL_ENABLE);
}

void* getSystemCursor(int _index) {
  if (!videoReady() || _index < 1 || _index >= SYSTEM_CURSOR_COUNT) return nullptr;
  if (SDL_GetDefaultCursor() != cachedFor) {
    for (SDL_Cursor*& cursor : systemCursors) cursor = nullptr;
    cachedFor = SDL_GetDefaultCursor();
  }
  if (!systemCursors[_index]) systemCursors[_index] = SDL_CreateSystemCursor(SYSTEM_CURSORS[_index]);
  return systemCursors[_index];
}

void releaseSystemCursors() {
  for (SDL_Cursor*& cursor : systemCursors) {
    if (cursor && videoReady()) SDL_FreeCursor(cursor);
    cursor = nullptr;
  }
}

}  // namespace window_cursor
