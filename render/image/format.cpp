/*
 * Answers size, alpha and validity questions about pixel formats and copies raw pixels between
 * buffers with different row padding. The format's number indexes three parallel tables behind a
 * range check, and the size functions build on the bit counts found there. Copying relies on those
 * sizes and does nothing when either description is invalid.
 */
#include "render/image/format.h"

#include <cstring>

namespace {

// Indexed by format_e, like the tables below: a new format needs an entry at the same position in
// each of them. The DXT values are averages over a block, so 4 bits times 16 pixels is an 8-byte
// block.
const int bitsTable[FORMAT_COUNT] = {0, 8, 8, 32, 32, 16, 16, 16, 16, 16, 4, 8, 8, 16, 32};
const bool alphaTable[FORMAT_COUNT] = {false, false, true, false, true, false, false, true,
                                       false, true,  true,  true, true,  false, false};
const bool compressedTable[FORMAT_COUNT] = {false, false, false, false, false, false, false, false,
                                            false, false, true,  true,  true,  false, false};

constexpr uint32_t fourCC(char _a, char _b, char _c, char _d) {
  // The first character lands in the lowest byte. Going through uint8_t stops a negative char from
  // spreading its sign into the higher bytes.
  return uint32_t(uint8_t(_a)) | uint32_t(uint8_t(_b)) << 8 | uint32_t(uint8_t(_c)) << 16 |
         uint32_t(uint8_t(_d)) << 24;
}

const uint32_t d3dTable[FORMAT_COUNT] = {
    0,  50, 28, 22, 21, 23, 24, 25, 30, 26, fourCC('D', 'X', 'T', '1'), fourCC('D', 'X', 'T', '3'),
    fourCC('D', 'X', 'T', '5'), 60, 63};

bool known(format_e _format) { return _format >= 0 && _format < FORMAT_COUNT; }

// Widens before adding, so large sizes don't overflow an int. 5 becomes 8, and 8 stays 8.
size_t roundUp4(int _v) { return (static_cast<size_t>(_v) + 3) & ~size_t(3); }

}  // namespace

bool hasAlpha(format_e _format) { return known(_format) && alphaTable[_format]; }
bool isCompressed(format_e _format) { return known(_format) && compressedTable[_format]; }
int getBitsPerPixel(format_e _format) { return known(_format) ? bitsTable[_format] : 0; }
uint32_t getD3DFormat(format_e _format) { return known(_format) ? d3dTable[_format] : 0; }

// Subtracting 1 flips the lowest set bit and those below it, so the AND is zero when a single bit
// was set: 8 & 7 is 0, 6 & 5 is 4.
bool isPowerOfTwo(int _value) { return _value > 0 && (_value & (_value - 1)) == 0; }

size_t getRowSize(int _width, int _padding, format_e _format) {
  const size_t bits = getBitsPerPixel(_format);
  if (isCompressed(_format)) {
    if (_padding != 0) return 0;
    // A row of blocks covers four pixel rows, hence the final factor: DXT1 at width 8 gives 4 * 8
    // / 8 * 4 = 16 bytes, two blocks.
    return bits * roundUp4(_width) / 8 * 4;
  }
  return bits * static_cast<size_t>(_width + _padding) / 8;
}

size_t getDataSize(int _width, int _height, format_e _format) {
  const size_t bits = getBitsPerPixel(_format);
  // Small levels still fill a whole block: 1 x 1 takes 8 bytes in DXT1 and 16 in DXT5.
  if (isCompressed(_format)) return bits * roundUp4(_width) * roundUp4(_height) / 8;
  return static_cast<size_t>(_width) * bits * static_cast<size_t>(_height) / 8;
}

bool isValid(int _width, int _height, int _padding, format_e _format) {
  if (_width <= 0 || _height <= 0 || _padding < 0 || !known(_format) || _format == FORMAT_NONE) {
    return false;
  }
  if (isCompressed(_format)) return isPowerOfTwo(_width) && isPowerOfTwo(_height) && _padding == 0;
  return true;
}

void copyPixels(void* _dst, int _dstPadding, const void* _src, int _srcPadding, int _width, int _height,
                format_e _format) {
  if (!_dst || !_src || _dst == _src || !isValid(_width, _height, _dstPadding, _format) ||
      !isValid(_width, _height, _srcPadding, _format)) {
    return;
  }
  // Compressed images always leave through this branch, since isValid refuses them any padding;
  // the row loop below sees plain formats.
  if (_dstPadding == 0 && _srcPadding == 0) {
    std::memcpy(_dst, _src, getDataSize(_width, _height, _format));
    return;
  }
  // Excludes the padding, so bytes between destination rows stay untouched. For a sub-image those
  // bytes are the parent's neighbouring pixels.
  const size_t rowBytes = getBitsPerPixel(_format) * static_cast<size_t>(_width) / 8;
  const size_t dstStride = getRowSize(_width, _dstPadding, _format);
  const size_t srcStride = getRowSize(_width, _srcPadding, _format);
  auto* d = static_cast<uint8_t*>(_dst);
  auto* s = static_cast<const uint8_t*>(_src);
  for (int y = 0; y < _height; ++y) std::memcpy(d + y * dstStride, s + y * srcStride, rowBytes);
}

// Order doesn't matter, but a format is not its own twin; callers test for equality separately.
bool areTwinFormats(format_e _a, format_e _b) {
  auto pair = [&](format_e _x, format_e _y) {
    return (_a == _x && _b == _y) || (_a == _y && _b == _x);
  };
  return pair(FORMAT_L8, FORMAT_A8) || pair(FORMAT_X8R8G8B8, FORMAT_A8R8G8B8) ||
         pair(FORMAT_X1R5G5B5, FORMAT_A1R5G5B5) || pair(FORMAT_X4R4G4B4, FORMAT_A4R4G4B4);
}
