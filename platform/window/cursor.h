#pragma once
// Mouse cursors of the game's window: colour cursors made from pixels, and the system cursors.

#include <cstddef>
#include <cstdint>

namespace window_cursor {

// The size of the cursors the system shows.
void getCursorSize(int& _width, int& _height);

// A colour cursor from 24-bit B, G, R rows (`_colourRowBytes` apart, top row first) and a mask of
// one bit per pixel (most significant bit first, `_maskRowBytes` apart) whose set bits show the
// screen. Returns null when the window system cannot make it.
void* createCursor(const uint8_t* _colour, size_t _colourRowBytes, const uint8_t* _mask, size_t _maskRowBytes,
                   int _width, int _height, int _hotX, int _hotY);
void destroyCursor(void* _cursor);

// Shows a cursor; null hides the pointer and holds it in the window: the mouse then reports raw
// relative motion (what steering by the mouse needs), which goes on where the pointer would meet the
// window's or the screen's edge. Showing a cursor again gives the ordinary pointer back.
void setCursor(void* _cursor);

// The system cursor of an index 1..14: app starting, arrow, cross, hand, help, I-beam, no, size
// all, size NE-SW, size N-S, size NW-SE, size W-E, up arrow, wait. Null for other indices. The
// cursors live until releaseSystemCursors.
void* getSystemCursor(int _index);
// Frees the system cursors; call before the window's video is shut down.
void releaseSystemCursors();

// Every call does nothing (and creation gives null) until the window's video is up.

}  // namespace window_cursor
