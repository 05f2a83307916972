/*
 * Turns DXT1, DXT3 and DXT5 blocks into 32-bit pixels, and leaves the opposite direction to the
 * platform's compressor. Decoding walks the image block by block: a block is unpacked into a
 * 64-byte scratch area, colours first and alpha over them, and its covered pixels are then copied
 * to the destination. Encoding gives the compressor a callback and a write cursor, so finished
 * blocks land directly in the caller's buffer, bounded by the size that shape and format imply.
 */
#include "render/image/dxt_codec.h"

#include <cstring>
#include <stdexcept>

#include "platform/dxt/dxt.h"
#include "render/image/image_errors.h"
#include "render/image/image_file_error.h"
#include "render/image/pixel.h"

namespace {

// Reads the two little-endian 5-6-5 end colours, blue in the low bits. The raw values are returned
// too, because their order selects the palette rule in decodeColours.
void endpoints(const uint8_t* _block, uint32_t& _c0, uint32_t& _c1, uint8_t _colours[4][4]) {
  _c0 = uint32_t(_block[0] | _block[1] << 8);
  _c1 = uint32_t(_block[2] | _block[3] << 8);
  const uint8_t e0[3] = {expand5(_c0 & 31), expand6((_c0 >> 5) & 63), expand5(_c0 >> 11)};
  const uint8_t e1[3] = {expand5(_c1 & 31), expand6((_c1 >> 5) & 63), expand5(_c1 >> 11)};
  for (int i = 0; i < 3; ++i) {
    _colours[0][i] = e0[i];
    _colours[1][i] = e1[i];
  }
  _colours[0][3] = _colours[1][3] = 255;
}

// The colour half of a block: `_fourAlways` for DXT3 and DXT5, which never use the three-colour rule.
void decodeColours(const uint8_t* _block, bool _fourAlways, uint8_t _out[64]) {
  uint32_t c0, c1;
  uint8_t colours[4][4];
  endpoints(_block, c0, c1, colours);
  const bool four = _fourAlways || c0 > c1;
  for (int i = 0; i < 3; ++i) {
    const int a = colours[0][i], b = colours[1][i];
    if (four) {
      // The added 1 rounds to nearest: ends 255 and 0 give 170 and 85.
      colours[2][i] = uint8_t((2 * a + b + 1) / 3);
      colours[3][i] = uint8_t((a + 2 * b + 1) / 3);
    } else {
      colours[2][i] = uint8_t((a + b) / 2);
      colours[3][i] = 0;
    }
  }
  colours[2][3] = 255;
  colours[3][3] = four ? 255 : 0;
  // Two bits per pixel, pixel 0 lowest. The cast keeps the top byte from being shifted into the
  // sign bit of an int.
  const uint32_t indices = uint32_t(_block[4] | _block[5] << 8 | _block[6] << 16 | uint32_t(_block[7]) << 24);
  for (int p = 0; p < 16; ++p) std::memcpy(_out + p * 4, colours[(indices >> (2 * p)) & 3], 4);
}

// Writes the alpha bytes alone, so it must run after decodeColours, which sets all four bytes.
// Even pixels take the low nibble; multiplying by 17 stretches 0..15 to 0..255, so 8 becomes 136.
void decodeExplicitAlpha(const uint8_t* _block, uint8_t _out[64]) {
  for (int p = 0; p < 16; ++p) {
    const int nibble = (_block[p / 2] >> ((p & 1) * 4)) & 15;
    _out[p * 4 + 3] = uint8_t(nibble * 17);
  }
}

void decodeInterpolatedAlpha(const uint8_t* _block, uint8_t _out[64]) {
  const int a0 = _block[0], a1 = _block[1];
  int alphas[8] = {a0, a1};
  if (a0 > a1) {
    // Ends 255 and 0 give six steps from 219 down to 36.
    for (int i = 1; i <= 6; ++i) alphas[i + 1] = ((7 - i) * a0 + i * a1 + 3) / 7;
  } else {
    // Equal or rising ends give four steps and leave two entries for exact 0 and 255: ends 0 and
    // 255 yield 51, 102, 153 and 204.
    for (int i = 1; i <= 4; ++i) alphas[i + 1] = ((5 - i) * a0 + i * a1 + 2) / 5;
    alphas[6] = 0;
    alphas[7] = 255;
  }
  uint64_t bits = 0;
  // The 48 index bits are gathered first because a 3-bit index can straddle two bytes: pixel 2
  // uses bits 6 to 8.
  for (int i = 0; i < 6; ++i) bits |= uint64_t(_block[2 + i]) << (8 * i);
  for (int p = 0; p < 16; ++p) _out[p * 4 + 3] = uint8_t(alphas[(bits >> (3 * p)) & 7]);
}

struct write_target_c {
  uint8_t* at;
  size_t remaining;
  int blockRows = 0;
};

// Takes one row of blocks (four rows of pixels).
int copyBlocks(const void* _data, size_t _count, const dxt::compression_options_c& _options) {
  auto* target = static_cast<write_target_c*>(_options.userData);
  // Refuses blocks that would run past the buffer before anything is copied.
  if (_count > target->remaining) return 1;
  // A picture's load stops here once the game is closing: the check throws the refusal, which
  // leaves the compressor as any error of its writer does.
  if (++target->blockRows % (ROWS_PER_STOP_CHECK / 4) == 0) load_stop_scope_c::check();
  std::memcpy(target->at, _data, _count);
  target->at += _count;
  target->remaining -= _count;
  return 0;
}

}  // namespace

void decodeDxtBlock(const uint8_t* _block, format_e _format, uint8_t _out[64]) {
  switch (_format) {
    case FORMAT_DXT1: decodeColours(_block, false, _out); break;
    case FORMAT_DXT3:
      decodeColours(_block + 8, true, _out);
      decodeExplicitAlpha(_block, _out);
      break;
    case FORMAT_DXT5:
      decodeColours(_block + 8, true, _out);
      decodeInterpolatedAlpha(_block, _out);
      break;
    default: std::memset(_out, 0, 64); break;
  }
}

void decodeDxt(uint8_t* _dst, int _dstPadding, const uint8_t* _src, format_e _srcFormat, int _width,
               int _height) {
  const size_t blockBytes = _srcFormat == FORMAT_DXT1 ? 8 : 16;
  const size_t stride = static_cast<size_t>(_width + _dstPadding) * 4;
  // Rounds up: a width of 6 takes two blocks, and the inner loops drop the two columns beyond the
  // edge.
  const int blocksX = (_width + 3) / 4, blocksY = (_height + 3) / 4;
  uint8_t block[64];
  for (int by = 0; by < blocksY; ++by) {
    for (int bx = 0; bx < blocksX; ++bx) {
      decodeDxtBlock(_src, _srcFormat, block);
      _src += blockBytes;
      for (int py = 0; py < 4 && by * 4 + py < _height; ++py) {
        for (int px = 0; px < 4 && bx * 4 + px < _width; ++px) {
          std::memcpy(_dst + (by * 4 + py) * stride + (bx * 4 + px) * 4, block + (py * 4 + px) * 4, 4);
        }
      }
    }
  }
}

void encodeDxt(uint8_t* _dst, format_e _dstFormat, const uint8_t* _src, int _srcPadding,
               format_e _srcFormat, int _width, int _height, float _quality) {
  write_target_c target{_dst, getDataSize(_width, _height, _dstFormat)};
  dxt::compression_options_c options;
  options.mipMapGeneration = dxt::mipmaps_none;
  switch (_dstFormat) {
    case FORMAT_DXT1:
      options.textureFormat = _srcFormat == FORMAT_X8R8G8B8 ? dxt::texture_dxt1 : dxt::texture_dxt1_alpha;
      break;
    case FORMAT_DXT3: options.textureFormat = dxt::texture_dxt3; break;
    default: options.textureFormat = dxt::texture_dxt5; break;
  }
  options.quickCompress = _quality < 0.5f;
  options.opaqueInput = _srcFormat == FORMAT_X8R8G8B8;
  options.userData = &target;
  const int pitch = (_width + _srcPadding) * 4;
  if (dxt::compress(_src, _width, _height, pitch, options, 4, copyBlocks, nullptr) != dxt::result_ok) {
    throw std::invalid_argument(CHANGE_FORMAT_ERROR);
  }
}
