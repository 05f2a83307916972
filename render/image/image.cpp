/*
 * Manages the shape and pixel buffer of an image, and views onto part of one. An image can have a
 * shape without pixels: create records the shape, and the non-const getPixels allocates the buffer
 * when it is first asked for. Copies are packed, whatever the padding of their source. A
 * sub_image_c borrows its parent's buffer, using padding to skip the rest of each parent row, and
 * refuses operations that would replace or reshape that buffer.
 */
#include "render/image/image.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include "render/image/image_errors.h"
#include "render/image/pixel.h"

image_c::image_c(int _width, int _height, format_e _format) { create(_width, _height, _format); }

// A source without pixels passes on its shape alone. Padding keeps its default of 0, matching the
// packed copy.
image_c::image_c(const image_c& _image)
    : image_base_c(), width(_image.width), height(_image.height), format(_image.format) {
  if (_image.pixels && _image.isValid()) {
    pixels = allocate(width, height, format);
    copyPixels(pixels, 0, _image.pixels, _image.padding, width, height, format);
  }
}

image_c::image_c(const image_c& _image, format_e _format, float _quality)
    : image_base_c(),
      width(_image.width),
      height(_image.height),
      format(_format == FORMAT_NONE ? _image.format : _format) {
  if (!_image.pixels || !_image.isValid()) return;
  pixels = allocate(width, height, format);
  try {
    if (format == _image.format || areTwinFormats(format, _image.format)) {
      copyPixels(pixels, 0, _image.pixels, _image.padding, width, height, format);
    } else {
      convertPixels(pixels, 0, format, _image.pixels, _image.padding, _image.format, width, height, _quality);
    }
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so the buffer must be freed here.
    release();
    throw;
  }
}

image_c::~image_c() { freeBuffer(pixels); }

uint8_t* image_c::allocate(int _width, int _height, format_e _format) {
  // Rounds up to a multiple of 4: a 3 x 3 L8 image needs 9 bytes and gets 12.
  const size_t bytes = (::getDataSize(_width, _height, _format) + 3) & ~size_t(3);
  // Never asks for zero bytes, for which malloc may return null; a null here therefore means
  // failure.
  void* p = std::malloc(bytes ? bytes : 4);
  if (!p) throw std::bad_alloc();
  return static_cast<uint8_t*>(p);
}

void image_c::freeBuffer(uint8_t* _pixels) { std::free(_pixels); }

image_c& image_c::operator=(const image_c& _image) {
  if (&_image == this) return *this;
  // A packed buffer of the right shape is reused; otherwise a new one is allocated before the old
  // is freed, so running out of memory leaves this image as it was.
  if (width != _image.width || height != _image.height || format != _image.format || padding != 0 ||
      !pixels) {
    uint8_t* fresh = (_image.pixels && _image.isValid())
                         ? allocate(_image.width, _image.height, _image.format)
                         : nullptr;
    freeBuffer(pixels);
    pixels = fresh;
    width = _image.width;
    height = _image.height;
    format = _image.format;
    padding = 0;
  }
  copyPixels(pixels, padding, _image.pixels, _image.padding, width, height, format);
  return *this;
}

void image_c::create(int _width, int _height, format_e _format) {
  // The same shape keeps the existing pixels; they are not cleared.
  if (_width == width && _height == height && _format == format && padding == 0) return;
  release();
  if (_width <= 0 || _height <= 0 || _format == FORMAT_NONE) return;
  // The old content is already released at this point, so a caller that catches this is left with
  // an empty image.
  if (::isCompressed(_format) && (!isPowerOfTwo(_width) || !isPowerOfTwo(_height))) {
    throw std::invalid_argument(CREATE_ERROR);
  }
  width = _width;
  height = _height;
  format = _format;
  padding = 0;
}

void image_c::release() {
  freeBuffer(pixels);
  pixels = nullptr;
  width = height = padding = 0;
  format = FORMAT_NONE;
}

uint8_t* image_c::getPixels() {
  // Allocation is packed, hence the demand for zero padding. The contents are uninitialised until
  // someone writes them.
  if (!pixels && padding == 0 && isValid()) pixels = allocate(width, height, format);
  return pixels;
}

void image_c::changeFormat(format_e _format, float _quality) {
  if (!isValid() || _format == format) return;
  // Twin formats, and images without pixels, just get the new label at the end.
  if (!areTwinFormats(format, _format) && pixels) {
    // Equal bit counts alone don't allow reuse: L8 and DXT5 both have 8 bits per pixel but are
    // laid out differently. R5G6B5 to A1R5G5B5 is converted in place.
    const bool newBuffer = ::getBitsPerPixel(format) != ::getBitsPerPixel(_format) ||
                           ::isCompressed(format) != ::isCompressed(_format);
    if (newBuffer) {
      uint8_t* fresh = allocate(width, height, _format);
      try {
        convertPixels(fresh, 0, _format, pixels, padding, format, width, height, _quality);
      } catch (...) {
        freeBuffer(fresh);
        throw;
      }
      freeBuffer(pixels);
      pixels = fresh;
      padding = 0;
    } else {
      convertPixels(pixels, padding, _format, pixels, padding, format, width, height, _quality);
    }
  }
  // Set last, so a conversion that throws leaves the old format in force.
  format = _format;
}

void image_c::fill(bgra_c _bgra) {
  if (!isValid()) return;
  if (!isPlainColourFormat(format) && format != FORMAT_A8) throw std::invalid_argument(FILL_ERROR);
  uint8_t* base = getPixels();
  if (!base) return;
  pixel8_c px;
  px.b = _bgra.b, px.g = _bgra.g, px.r = _bgra.r, px.a = _bgra.a;
  uint8_t value[4];
  // The colour is encoded once, then its bytes are repeated. Stepping rows by the stride leaves
  // padding alone, so filling a view doesn't touch the parent's pixels around it.
  writePixel(value, format, px);
  const size_t bytes = ::getBitsPerPixel(format) / 8;
  const size_t stride = getRowSize();
  for (int y = 0; y < height; ++y) {
    uint8_t* d = base + y * stride;
    for (int x = 0; x < width; ++x, d += bytes) {
      for (size_t i = 0; i < bytes; ++i) d[i] = value[i];
    }
  }
}

// ---------------------------------------------------------------------------------------------------

sub_image_c::sub_image_c(const image_c& _image, int _x, int _y, int _width, int _height) {
  if (!_image.isValid()) return;
  if (_image.isCompressed()) throw std::invalid_argument(SUB_IMAGE_ERROR);
  // The view writes through the parent's buffer, which it must therefore allocate when missing.
  uint8_t* base = const_cast<image_c&>(_image).getPixels();
  if (!base) return;
  // Negative corners are clamped to 0 so the view never starts before the parent's buffer.
  const int x = std::max(0, std::min(_x, _image.getWidth() - 1));
  const int y = std::max(0, std::min(_y, _image.getHeight() - 1));
  // Cuts the size at the parent's right and bottom edges: a request for 16 columns at x = 60 of a
  // 64-pixel parent yields 4.
  width = std::min(_width, _image.getWidth() - x);
  height = std::min(_height, _image.getHeight() - y);
  if (width <= 0 || height <= 0) {
    width = height = 0;
    return;
  }
  format = _image.getFormat();
  // Makes the view's stride equal the parent's: 4 columns of an unpadded 64-pixel row leave a
  // padding of 60.
  padding = _image.getPadding() + _image.getWidth() - width;
  // Multiplies by bits before dividing by 8: x = 8, y = 2 in an unpadded 32-bit parent 64 wide
  // gives 32 * 136 / 8 = 544 bytes.
  const size_t offset = static_cast<size_t>(::getBitsPerPixel(format)) *
                        (static_cast<size_t>(x) + static_cast<size_t>(y) * (_image.getWidth() + _image.getPadding())) /
                        8;
  pixels = base + offset;
}

// The base destructor frees whatever pixels points to, so the borrowed pointer must be cleared
// first.
sub_image_c::~sub_image_c() { pixels = nullptr; }

image_c& sub_image_c::operator=(const image_c& _image) {
  if (&_image == this) return *this;
  // The rectangle can't be resized, so shape and format must match exactly; an empty view has no
  // pixels and refuses every other image.
  if (_image.getWidth() != width || _image.getHeight() != height || _image.getFormat() != format || !pixels) {
    throw std::logic_error(SUB_ASSIGN_ERROR);
  }
  // The const getPixels doesn't allocate, so a source without pixels leaves the rectangle
  // unchanged.
  copyPixels(pixels, padding, _image.getPixels(), _image.getPadding(), width, height, format);
  return *this;
}

// These overrides throw because the base versions free, replace or relabel the buffer, which
// belongs to the parent.
void sub_image_c::create(int, int, format_e) { throw std::logic_error(SUB_CREATE_ERROR); }
void sub_image_c::release() { throw std::logic_error(SUB_RELEASE_ERROR); }
void sub_image_c::changeFormat(format_e, float) { throw std::logic_error(SUB_CHANGE_FORMAT_ERROR); }
void sub_image_c::makeNormalMap(format_e, bool) { throw std::logic_error(SUB_NORMAL_MAP_ERROR); }
void sub_image_c::scale(int, int, resample_e) { throw std::logic_error(SUB_SCALE_ERROR); }
void sub_image_c::filter(const int[3][3], bool, bool) { throw std::logic_error(SUB_FILTER_ERROR); }
image_base_c::type_e sub_image_c::load(const char*) { throw std::logic_error(SUB_LOAD_PATH_ERROR); }
image_base_c::type_e sub_image_c::load(ibuf_file_c&) { throw std::logic_error(SUB_LOAD_FILE_ERROR); }
