// 3 x 3 convolution filters and normal maps from grey height maps.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "render/image/image.h"
#include "render/image/image_errors.h"

namespace {

// Index of a neighbour outside 0 .. _size - 1: the opposite edge with wrapping, else the nearest edge.
int neighbour(int _i, int _size, bool _wrap) {
  // Correct for offsets of one pixel, which is as far as the callers here reach. With size 4,
  // index -1 becomes 3 when wrapping and 0 otherwise.
  if (_i < 0) return _wrap ? _size - 1 : 0;
  if (_i >= _size) return _wrap ? 0 : _size - 1;
  return _i;
}

int truncToInt(float _v) { return int(std::trunc(_v)); }

}  // namespace

void image_c::filter(const int _mask[3][3], bool _wrap, bool _normalize) {
  if (!isValid()) return;
  int sum = 0;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) sum += _mask[r][c];
  }
  if (sum < 0) throw std::invalid_argument(FILTER_ERROR);
  // Normalizing keeps brightness: nine ones over a flat area of 100 add up to 900, and 900 / 9 is
  // 100 again.
  const int divisor = (sum > 0 && _normalize) ? sum : 1;
  // A mask that sums to zero gives signed results, which are halved and centred on 128: -100 is
  // stored as 78.
  const bool bias = sum == 0 && _normalize;

  if (pixels) {
    if (format != FORMAT_L8 && format != FORMAT_A8 && format != FORMAT_X8R8G8B8 && format != FORMAT_A8R8G8B8) {
      throw std::invalid_argument(FILTER_ERROR);
    }
    // The result needs its own buffer, since later pixels still read the unfiltered values of
    // earlier ones. Allocating before the old buffer is freed also keeps the image intact if
    // memory runs out.
    uint8_t* fresh = allocate(width, height, format);
    const int bytes = getBitsPerPixel() / 8;
    const int channels = format == FORMAT_A8R8G8B8 ? 4 : format == FORMAT_X8R8G8B8 ? 3 : 1;
    const size_t stride = getRowSize();
    for (int y = 0; y < height; ++y) {
      int rows[3];
      for (int r = 0; r < 3; ++r) rows[r] = neighbour(y + r - 1, height, _wrap);
      for (int x = 0; x < width; ++x) {
        int cols[3];
        for (int c = 0; c < 3; ++c) cols[c] = neighbour(x + c - 1, width, _wrap);
        uint8_t* d = fresh + (static_cast<size_t>(y) * width + x) * bytes;
        for (int ch = 0; ch < channels; ++ch) {
          int v = 0;
          for (int r = 0; r < 3; ++r) {
            const uint8_t* row = pixels + rows[r] * stride + ch;
            for (int c = 0; c < 3; ++c) v += _mask[r][c] * row[cols[c] * bytes];
          }
          if (divisor > 1) v /= divisor;
          if (bias) v = (v >> 1) + 128;
          d[ch] = uint8_t(std::max(0, std::min(255, v)));
        }
        // The new buffer is uninitialised, so the unused byte has to be set too.
        if (bytes == 4 && channels == 3) d[3] = 0;
      }
    }
    freeBuffer(pixels);
    pixels = fresh;
  }
  // The new buffer is packed, while the old row stride included any padding.
  padding = 0;
}

void image_c::makeNormalMap(format_e _format, bool _wrap) {
  if (!isValid()) return;
  if (format != FORMAT_L8) throw std::invalid_argument(NORMAL_MAP_ERROR);
  if (_format != FORMAT_X8R8G8B8 && _format != FORMAT_A8R8G8B8 && _format != FORMAT_V8U8 &&
      _format != FORMAT_Q8W8V8U8) {
    if (pixels) throw std::invalid_argument(NORMAL_MAP_ERROR);
  }
  if (pixels) {
    uint8_t* fresh = allocate(width, height, _format);
    const int bytes = ::getBitsPerPixel(_format) / 8;
    const size_t stride = getRowSize();
    // L8 has one byte per pixel, so x is directly a byte offset within the row.
    auto h = [&](int _x, int _y) {
      return int(pixels[neighbour(_y, height, _wrap) * stride + neighbour(_x, width, _wrap)]);
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Weighted height difference between the right and left columns, with heights scaled from
        // 0..255 to 0..1. A step from 0 to 255 gives 4 * 255 / 255 = 4, the largest slope.
        const float dx = float(2 * (h(x + 1, y) - h(x - 1, y)) + h(x + 1, y - 1) + h(x + 1, y + 1) -
                               h(x - 1, y - 1) - h(x - 1, y + 1)) *
                         0.003921569f;
        const float dy = float(2 * (h(x, y + 1) - h(x, y - 1)) + h(x + 1, y + 1) + h(x - 1, y + 1) -
                               h(x + 1, y - 1) - h(x - 1, y - 1)) *
                         0.003921569f;
        const float n = 1.0f / std::sqrt(dx * dx + dy * dy + 1.0f);
        // Scales the unit normal to -127..127. A slope of 4 in x alone gives n of about 0.2425,
        // hence 123, 0 and 30.
        const int nx = truncToInt(127.0f * n * dx), ny = truncToInt(127.0f * n * dy), nz = truncToInt(127.0f * n);
        uint8_t* d = fresh + (static_cast<size_t>(y) * width + x) * bytes;
        switch (_format) {
          case FORMAT_V8U8:
            d[0] = uint8_t(int8_t(nx)), d[1] = uint8_t(int8_t(ny));
            break;
          case FORMAT_Q8W8V8U8:
            d[0] = uint8_t(int8_t(nx)), d[1] = uint8_t(int8_t(ny)), d[2] = uint8_t(int8_t(nz)), d[3] = 127;
            break;
          default:
            // Stored as B, G, R, A with an offset of 128, which cannot leave the byte range. Flat
            // ground becomes 255, 128, 128, 255.
            d[0] = uint8_t(128 + nz), d[1] = uint8_t(128 + ny), d[2] = uint8_t(128 + nx), d[3] = 255;
            break;
        }
      }
    }
    freeBuffer(pixels);
    pixels = fresh;
  }
  format = _format;
  padding = 0;
}
