#pragma once
// Mouse cursors made from image files, and the system cursors.
//
// The window layer does the drawing: it is reached through `cursor_backend_c`, by default the game
// window's cursors; tests install a backend of their own.

#include <cstddef>
#include <cstdint>
#include <vector>

class image_c;

// A cursor picture in the form the window layer takes: colour rows of 24-bit B, G, R pixels, top
// row first, each padded with zero bytes to a multiple of 4; mask rows of one bit per pixel, most
// significant bit first, each padded to an even number of bytes. A mask bit of 1 shows the screen.
struct cursor_bits_c {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> colour;
  std::vector<uint8_t> mask;

  size_t colourRowBytes() const { return (size_t(width) * 3 + 3) & ~size_t(3); }
  size_t maskRowBytes() const { return ((size_t(width) + 7) / 8 + 1) & ~size_t(1); }
};

// Builds the bits of an A8R8G8B8 image: transparent pixels (alpha 0) are black in the colour and
// set in the mask; unused mask bits at the end of a row are set.
cursor_bits_c makeCursorBits(const image_c& _argb);

class cursor_backend_c {
 public:
  virtual ~cursor_backend_c() = default;
  // The size of the system's cursors.
  virtual void getCursorSize(int& _width, int& _height) const = 0;
  // A new cursor, or null when the window layer cannot make one.
  virtual void* createCursor(const cursor_bits_c& _bits, int _hotX, int _hotY) = 0;
  virtual void destroyCursor(void* _cursor) = 0;
  // Shows the cursor; null hides it.
  virtual void setCursor(void* _cursor) = 0;
  // The system cursor of an index 1..14 (see setSystemCursor), or null.
  virtual void* getSystemCursor(int _index) = 0;
};

// The backend every cursor uses; null puts back the game window's. Not owned.
void setCursorBackend(cursor_backend_c* _backend);
cursor_backend_c& getCursorBackend();
// The game window's cursors (nothing is shown until the window's video is up).
cursor_backend_c& getWindowCursorBackend();

class cursor_c {
 public:
  // Builds the cursor from an image file (through the image cache), scaled to the system's cursor
  // size with its hot spot scaled along. An unreadable file gives the cache's placeholder.
  cursor_c(const char* _path, int _hotX, int _hotY);
  ~cursor_c();
  cursor_c(const cursor_c&) = delete;
  cursor_c& operator=(const cursor_c&) = delete;

  // Makes this the current cursor; a cursor the window layer could not make hides the pointer.
  void apply() const;
  void destroy();

  void* getHandle() const { return handle; }
  int getHotX() const { return hotX; }
  int getHotY() const { return hotY; }

 private:
  void* handle = nullptr;
  int hotX = 0;
  int hotY = 0;
};

// System cursors by index: 0 none (hidden), 1 app starting, 2 arrow, 3 cross, 4 hand, 5 help,
// 6 I-beam, 7 no, 8 size all, 9 size NE-SW, 10 size N-S, 11 size NW-SE, 12 size W-E, 13 up arrow,
// 14 wait. Other indices change nothing.
void setSystemCursor(int _index);

const int SYSTEM_CURSOR_COUNT = 15;
