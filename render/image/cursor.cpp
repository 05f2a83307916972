/*
 * Turns an image file into a mouse cursor and passes it to the installed backend. The constructor
 * takes a private 32-bit copy of the cached image, scales it, packs it into colour and mask rows
 * and keeps the handle the backend returns. The backend pointer is shared and looked up on each
 * call, so a handle must be destroyed under the backend that made it.
 */
#include "render/image/cursor.h"

#include "render/image/image.h"
#include "render/image/shared_image.h"

namespace {

cursor_backend_c* backend = nullptr;

}  // namespace

void setCursorBackend(cursor_backend_c* _backend) { backend = _backend; }
cursor_backend_c& getCursorBackend() { return backend ? *backend : getWindowCursorBackend(); }

cursor_bits_c makeCursorBits(const image_c& _argb) {
  cursor_bits_c bits;
  bits.width = _argb.getWidth();
  bits.height = _argb.getHeight();
  const size_t colourRow = bits.colourRowBytes(), maskRow = bits.maskRowBytes();
  bits.colour.assign(colourRow * bits.height, 0);
  // Starts fully transparent, which is also the result when the image has no pixels.
  bits.mask.assign(maskRow * bits.height, 0xFF);
  const uint8_t* pixels = _argb.getPixels();
  if (!pixels) return bits;
  for (int y = 0; y < bits.height; ++y) {
    const uint8_t* s = pixels + y * _argb.getRowSize();
    uint8_t* colour = &bits.colour[y * colourRow];
    uint8_t* mask = &bits.mask[y * maskRow];
    for (int x = 0; x < bits.width; ++x, s += 4) {
      if (s[3] == 0) continue;  // transparent: black colour, mask bit stays set
      colour[x * 3] = s[0], colour[x * 3 + 1] = s[1], colour[x * 3 + 2] = s[2];
      // Clears the pixel's bit, leftmost first: x = 10 clears 0x20 in byte 1. Any nonzero alpha
      // counts as opaque.
      mask[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    }
  }
  return bits;
}

cursor_c::cursor_c(const char* _path, int _hotX, int _hotY) : hotX(_hotX), hotY(_hotY) {
  int width = 0, height = 0;
  getCursorBackend().getCursorSize(width, height);

  const shared_image_c shared(_path);
  const image_c& source = shared.getImage();
  // Integer scaling rounds towards zero: 11 in a 64-wide image becomes 5 at 32.
  if (source.getWidth() > 0 && width != source.getWidth()) hotX = hotX * width / source.getWidth();
  if (source.getHeight() > 0 && height != source.getHeight()) hotY = hotY * height / source.getHeight();

  // The cached image stays untouched: the cursor works on its own copy.
  image_c argb(source, FORMAT_A8R8G8B8, 0.75f);
  argb.scale(width, height, RESAMPLE_BICUBIC);
  const cursor_bits_c bits = makeCursorBits(argb);
  handle = getCursorBackend().createCursor(bits, hotX, hotY);
}

cursor_c::~cursor_c() {
  // An exception leaving a destructor would end the program.
  try {
    destroy();
  } catch (...) {
  }
}

void cursor_c::apply() const { getCursorBackend().setCursor(handle); }

void cursor_c::destroy() {
  if (handle) getCursorBackend().destroyCursor(handle);
  // Makes a second destroy, or the destructor after it, do nothing.
  handle = nullptr;
}

void setSystemCursor(int _index) {
  if (_index < 0 || _index >= SYSTEM_CURSOR_COUNT) return;
  cursor_backend_c& b = getCursorBackend();
  b.setCursor(_index == 0 ? nullptr : b.getSystemCursor(_index));
}
