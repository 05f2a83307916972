// The cursor backend over the game window's cursors.

#include "platform/window/cursor.h"
#include "render/image/cursor.h"

namespace {

// Forwards each call to the window_cursor functions and holds no state, so one instance can serve
// every cursor.
class window_cursor_backend_c : public cursor_backend_c {
 public:
  void getCursorSize(int& _width, int& _height) const override { window_cursor::getCursorSize(_width, _height); }
  void* createCursor(const cursor_bits_c& _bits, int _hotX, int _hotY) override {
    // Passes pointers into the vectors of _bits along with the row sizes, because the rows are
    // padded and their length does not follow from the width alone.
    return window_cursor::createCursor(_bits.colour.data(), _bits.colourRowBytes(), _bits.mask.data(),
                                       _bits.maskRowBytes(), _bits.width, _bits.height, _hotX, _hotY);
  }
  void destroyCursor(void* _cursor) override { window_cursor::destroyCursor(_cursor); }
  void setCursor(void* _cursor) override { window_cursor::setCursor(_cursor); }
  void* getSystemCursor(int _index) override { return window_cursor::getSystemCursor(_index); }
};

}  // namespace

cursor_backend_c& getWindowCursorBackend() {
  // Built on the first call.
  static window_cursor_backend_c backend;
  return backend;
}
