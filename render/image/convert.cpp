/*
 * Converts a block of pixels from one format to another between buffers the caller supplies.
 * convertPixels checks its arguments, looks the format pair up in a table of allowed conversions
 * held as bit sets, then picks one of four routes: DXT decoding, DXT encoding, signed bump
 * formats, or a generic read and write of each pixel. The uncompressed routes share one row walker
 * that takes the pixel step as a lambda. Nothing is kept between calls.
 */
#include <cstring>
#include <stdexcept>

#include "render/image/dxt_codec.h"
#include "render/image/format.h"
#include "render/image/image_errors.h"
#include "render/image/pixel.h"

namespace {

// Gives each format its own bit so a set of formats fits in one unsigned; the enum value must stay
// below the width of unsigned.
unsigned bit(format_e _f) { return 1u << _f; }

const unsigned SIXTEEN_BIT = bit(FORMAT_R5G6B5) | bit(FORMAT_X1R5G5B5) | bit(FORMAT_A1R5G5B5) |
                             bit(FORMAT_X4R4G4B4) | bit(FORMAT_A4R4G4B4);
const unsigned THIRTY_TWO = bit(FORMAT_X8R8G8B8) | bit(FORMAT_A8R8G8B8);
const unsigned DXT = bit(FORMAT_DXT1) | bit(FORMAT_DXT3) | bit(FORMAT_DXT5);

// The destinations each source format converts to.
unsigned destinationsOf(format_e _src) {
  switch (_src) {
    case FORMAT_L8: return THIRTY_TWO | SIXTEEN_BIT;
    // The two 32-bit formats do not list each other, so X8R8G8B8 to A8R8G8B8 is refused just like
    // a conversion of a format to itself.
    case FORMAT_X8R8G8B8:
    case FORMAT_A8R8G8B8:
      return bit(FORMAT_L8) | SIXTEEN_BIT | DXT | bit(FORMAT_V8U8) | bit(FORMAT_Q8W8V8U8);
    case FORMAT_R5G6B5: return bit(FORMAT_L8) | THIRTY_TWO | (SIXTEEN_BIT & ~bit(FORMAT_R5G6B5));
    case FORMAT_X1R5G5B5:
    case FORMAT_A1R5G5B5:
      return bit(FORMAT_L8) | THIRTY_TWO | bit(FORMAT_R5G6B5) | bit(FORMAT_X4R4G4B4) | bit(FORMAT_A4R4G4B4);
    case FORMAT_X4R4G4B4:
    case FORMAT_A4R4G4B4:
      return bit(FORMAT_L8) | THIRTY_TWO | bit(FORMAT_R5G6B5) | bit(FORMAT_X1R5G5B5) | bit(FORMAT_A1R5G5B5);
    case FORMAT_DXT1:
    case FORMAT_DXT3:
    case FORMAT_DXT5: return THIRTY_TWO;
    case FORMAT_Q8W8V8U8: return THIRTY_TWO | bit(FORMAT_V8U8);
    default: return 0;
  }
}

// Calls `_op(dst, src)` for every pixel; rows may have their own padding on each side.
template <typename op_t>
void forEachPixel(uint8_t* _dst, int _dstPadding, format_e _dstFormat, const uint8_t* _src, int _srcPadding,
                  format_e _srcFormat, int _width, int _height, op_t _op) {
  // Works in whole bytes per pixel, so block-compressed formats must be dealt with before this
  // walker is reached.
  const size_t dstBytes = getBitsPerPixel(_dstFormat) / 8, srcBytes = getBitsPerPixel(_srcFormat) / 8;
  const size_t dstStride = getRowSize(_width, _dstPadding, _dstFormat);
  const size_t srcStride = getRowSize(_width, _srcPadding, _srcFormat);
  for (int y = 0; y < _height; ++y) {
    uint8_t* d = _dst + y * dstStride;
    const uint8_t* s = _src + y * srcStride;
    for (int x = 0; x < _width; ++x, d += dstBytes, s += srcBytes) _op(d, s);
  }
}

}  // namespace

void convertPixels(void* _dst, int _dstPadding, format_e _dstFormat, const void* _src, int _srcPadding,
                   format_e _srcFormat, int _width, int _height, float _quality) {
  // Null buffers and invalid sizes return quietly, even for a format pair that would otherwise
  // throw below.
  if (!_dst || !_src || !isValid(_width, _height, _dstPadding, _dstFormat) ||
      !isValid(_width, _height, _srcPadding, _srcFormat)) {
    return;
  }
  if (!(destinationsOf(_srcFormat) & bit(_dstFormat))) throw std::invalid_argument(CHANGE_FORMAT_ERROR);

  auto* dst = static_cast<uint8_t*>(_dst);
  auto* src = static_cast<const uint8_t*>(_src);

  // The table allows DXT sources only 32-bit destinations, so a DXT to DXT pair cannot get here.
  if (isCompressed(_srcFormat)) {
    decodeDxt(dst, _dstPadding, src, _srcFormat, _width, _height);
  } else if (isCompressed(_dstFormat)) {
    encodeDxt(dst, _dstFormat, src, _srcPadding, _srcFormat, _width, _height, _quality);
  } else if (_srcFormat == FORMAT_Q8W8V8U8) {
    const bool toUV = _dstFormat == FORMAT_V8U8;
    forEachPixel(dst, _dstPadding, _dstFormat, src, _srcPadding, _srcFormat, _width, _height,
                 [toUV](uint8_t* _d, const uint8_t* _s) {
                   const uint8_t u = _s[0], v = _s[1], w = _s[2], q = _s[3];
                   if (toUV) {
                     _d[0] = u, _d[1] = v;
                   } else {
                     // Flipping the top bit turns a signed byte into an unsigned one centred on
                     // 128: 0 becomes 128, -128 becomes 0, 127 becomes 255. U lands in red, V in
                     // green, W in blue.
                     _d[0] = w ^ 128, _d[1] = v ^ 128, _d[2] = u ^ 128, _d[3] = q ^ 128;
                   }
                 });
  } else if (_dstFormat == FORMAT_V8U8 || _dstFormat == FORMAT_Q8W8V8U8) {
    // Only 32-bit colour sources reach this branch; it applies the same bit flip in reverse, so
    // 128 becomes 0.
    const bool q = _dstFormat == FORMAT_Q8W8V8U8;
    forEachPixel(dst, _dstPadding, _dstFormat, src, _srcPadding, _srcFormat, _width, _height,
                 [q](uint8_t* _d, const uint8_t* _s) {
                   const uint8_t b = _s[0], g = _s[1], r = _s[2], a = _s[3];
                   _d[0] = r ^ 128, _d[1] = g ^ 128;
                   if (q) _d[2] = b ^ 128, _d[3] = a ^ 128;
                 });
  } else {
    forEachPixel(dst, _dstPadding, _dstFormat, src, _srcPadding, _srcFormat, _width, _height,
                 [_dstFormat, _srcFormat](uint8_t* _d, const uint8_t* _s) {
                   writePixel(_d, _dstFormat, readPixel(_s, _srcFormat));
                 });
  }
}
