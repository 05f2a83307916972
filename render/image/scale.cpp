// Resampling of images: point, bilinear and bicubic.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "render/image/image.h"
#include "render/image/image_errors.h"
#include "render/image/image_file_error.h"

namespace {

// Resizes pixel buffers with one byte per channel, by picking the nearest source pixel or by
// blending 2 x 2 or 4 x 4 of them. The two blending filters share one loop: a tap function works
// out, for each destination column and row, which source positions to read and with what weights,
// and a small sampler combines them for one channel. image_c::scale allocates the new buffer, has
// resamplePixels fill it through the chosen filter, and only then replaces the old pixels. The
// loops check for a load stop between bands of rows, so a resize can end by an exception.
bool scalable(format_e _format) {
  return _format == FORMAT_L8 || _format == FORMAT_A8 || _format == FORMAT_X8R8G8B8 ||
         _format == FORMAT_A8R8G8B8;
}

// True when there is something to do; throws `_error` for formats that cannot be resampled.
bool checkScale(const uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                int _srcWidth, int _srcHeight, int _srcPadding, format_e _format, const char* _error) {
  // These cases come before the format test, so equal sizes return quietly even for a format that
  // cannot be resampled. The callers then leave _dst unwritten; nothing is copied.
  if (!_dst || !_src || !isValid(_dstWidth, _dstHeight, _dstPadding, _format) ||
      !isValid(_srcWidth, _srcHeight, _srcPadding, _format) ||
      (_dstWidth == _srcWidth && _dstHeight == _srcHeight)) {
    return false;
  }
  if (!scalable(_format)) throw std::invalid_argument(_error);
  return true;
}

// 16.16 fixed-point step from destination to source positions.
int64_t fixedStep(int _src, int _dst) { return int64_t(float(_src) * 65536.0f / float(_dst)); }

// Channels resampled by the filters: 1 for 8-bit formats, B, G, R (X8R8G8B8) or B, G, R, A.
int channelsOf(format_e _format) {
  return _format == FORMAT_A8R8G8B8 ? 4 : _format == FORMAT_X8R8G8B8 ? 3 : 1;
}

// Two neighbouring source positions and the share of the second in 256ths, 0 to 255.
struct bilinear_tap_c {
  int i0, i1, f;
};

std::vector<bilinear_tap_c> bilinearTaps(int _src, int _dst) {
  const int64_t step = fixedStep(_src, _dst);
  std::vector<bilinear_tap_c> taps(_dst);
  for (int i = 0; i < _dst; ++i) {
    // p is the source position of the destination pixel's centre plus one whole pixel, in 16.16.
    // Its integer part is therefore the right neighbour, one less is the left, and the fraction is
    // the right one's share. For 2 to 4 pixels the step is 32768; i = 1 gives p = 81920, or 1.25,
    // so i0 = 0, i1 = 1 and f = 64.
    const int64_t p = step / 2 + 0x8000 + int64_t(i) * step;
    // Near the edges both indexes meet on the border pixel, so the fraction no longer matters: in
    // the same example i = 0 has p = 0.75 and reads pixel 0 twice.
    taps[i].i0 = p > 0x1FFFF ? int(std::min<int64_t>((p - 0x10000) >> 16, _src - 1)) : 0;
    taps[i].i1 = p < (int64_t(_src) << 16) ? int(p >> 16) : _src - 1;
    taps[i].f = int((p >> 8) & 0xFF);
  }
  return taps;
}

// Four source positions with their weights; at the borders the same position can appear more than
// once.
struct bicubic_tap_c {
  int index[4];
  float weight[4];
};

std::vector<bicubic_tap_c> bicubicTaps(int _src, int _dst) {
  const float a = -0.5f;
  const float ratio = float(_src) / float(_dst);
  std::vector<bicubic_tap_c> taps(_dst);
  for (int i = 0; i < _dst; ++i) {
    // As in bilinearTaps, x is one pixel ahead of the true position, so n - 1 is the pixel at or
    // left of it and the four taps are n - 2 to n + 1.
    const float x = (ratio + 1.0f) * 0.5f + float(i) * ratio;
    const int n = int(x);
    const float t = x - float(n), t2 = t * t, t3 = t2 * t;
    bicubic_tap_c& tap = taps[i];
    // Cubic convolution weights, which add up to 1 for any t, so flat areas keep their value. At t
    // = 0.5 they are -0.0625, 0.5625, 0.5625 and -0.0625.
    tap.weight[0] = a * (t3 - 2.0f * t2 + t);
    tap.weight[1] = (a + 2.0f) * t3 - (a + 3.0f) * t2 + 1.0f;
    tap.weight[2] = (2.0f * a + 3.0f) * t2 - (a + 2.0f) * t3 - a * t;
    tap.weight[3] = a * (t2 - t3);
    // Clamping repeats the border pixel. For 4 to 2 pixels, i = 0 has x = 1.5 and reads 0, 0, 1,
    // 2; i = 1 has x = 3.5 and reads 1, 2, 3, 3.
    for (int k = 0; k < 4; ++k) tap.index[k] = std::max(0, std::min(n - 2 + k, _src - 1));
  }
  return taps;
}

// Writes every destination pixel from `_sample(rowTap, columnTap, channel)`, with the taps computed
// once per destination row and column; a fourth byte that is not filtered becomes 0.
template <typename tap_t, typename sample_t>
void resampleWithTaps(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, int _srcWidth, int _srcHeight,
                      format_e _format, std::vector<tap_t> (*_taps)(int, int), sample_t _sample) {
  const int bytes = getBitsPerPixel(_format) / 8, channels = channelsOf(_format);
  const size_t dstStride = getRowSize(_dstWidth, _dstPadding, _format);
  // The tap functions keep each index within the source, which is why the samplers read without
  // bounds checks of their own.
  const std::vector<tap_t> cols = _taps(_srcWidth, _dstWidth);
  const std::vector<tap_t> rows = _taps(_srcHeight, _dstHeight);
  for (int y = 0; y < _dstHeight; ++y) {
    // A picture's load stops here once the game is closing.
    if (y % ROWS_PER_STOP_CHECK == 0) load_stop_scope_c::check();
    uint8_t* d = _dst + y * dstStride;
    for (int x = 0; x < _dstWidth; ++x, d += bytes) {
      for (int c = 0; c < channels; ++c) d[c] = _sample(rows[y], cols[x], c);
      if (bytes == 4 && channels == 3) d[3] = 0;
    }
  }
}

}  // namespace

void scalePoint(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                int _srcWidth, int _srcHeight, int _srcPadding, format_e _format) {
  if (!checkScale(_dst, _dstWidth, _dstHeight, _dstPadding, _src, _srcWidth, _srcHeight, _srcPadding, _format,
                  SCALE_POINT_ERROR)) {
    return;
  }
  const size_t bytes = getBitsPerPixel(_format) / 8;
  const size_t dstStride = getRowSize(_dstWidth, _dstPadding, _format);
  const size_t srcStride = getRowSize(_srcWidth, _srcPadding, _format);
  const int64_t stepX = fixedStep(_srcWidth, _dstWidth), stepY = fixedStep(_srcHeight, _dstHeight);
  for (int y = 0; y < _dstHeight; ++y) {
    if (y % ROWS_PER_STOP_CHECK == 0) load_stop_scope_c::check();
    // Half a step moves the sample to the middle of the source span. From 5 rows to 2 the step is
    // 2.5, so the rows taken are 1 (from 1.25) and 3 (from 3.75).
    const int sy = int(std::min<int64_t>((stepY / 2 + int64_t(y) * stepY) >> 16, _srcHeight - 1));
    const uint8_t* srow = _src + sy * srcStride;
    uint8_t* d = _dst + y * dstStride;
    for (int x = 0; x < _dstWidth; ++x, d += bytes) {
      const int sx = int(std::min<int64_t>((stepX / 2 + int64_t(x) * stepX) >> 16, _srcWidth - 1));
      const uint8_t* s = srow + sx * bytes;
      // The whole pixel is copied, so the fourth byte of X8R8G8B8 survives here, while the filters
      // set it to 0.
      for (size_t i = 0; i < bytes; ++i) d[i] = s[i];
    }
  }
}


void scaleBilinear(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                   int _srcWidth, int _srcHeight, int _srcPadding, format_e _format) {
  if (!checkScale(_dst, _dstWidth, _dstHeight, _dstPadding, _src, _srcWidth, _srcHeight, _srcPadding, _format,
                  SCALE_BILINEAR_ERROR)) {
    return;
  }
  const int bytes = getBitsPerPixel(_format) / 8;
  const size_t srcStride = getRowSize(_srcWidth, _srcPadding, _format);
  resampleWithTaps(_dst, _dstWidth, _dstHeight, _dstPadding, _srcWidth, _srcHeight, _format, bilinearTaps,
                   [&](const bilinear_tap_c& _row, const bilinear_tap_c& _col, int _c) {
                     const uint8_t* r0 = _src + _row.i0 * srcStride + _c;
                     const uint8_t* r1 = _src + _row.i1 * srcStride + _c;
                     const int x0 = _col.i0 * bytes, x1 = _col.i1 * bytes;
                     // Blending across scales by 256 and blending down by 256 again, hence the
                     // shift by 16; the largest value, 255 * 65536, fits an int. Between 100 and
                     // 200 with f = 64, top is 32000, and with an equal bottom the result is 125.
                     const int top = (r0[x1] - r0[x0]) * _col.f + r0[x0] * 256;
                     const int bottom = (r1[x1] - r1[x0]) * _col.f + r1[x0] * 256;
                     return uint8_t((top * 256 + (bottom - top) * _row.f) >> 16);
                   });
}

void scaleBicubic(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                  int _srcWidth, int _srcHeight, int _srcPadding, format_e _format) {
  if (!checkScale(_dst, _dstWidth, _dstHeight, _dstPadding, _src, _srcWidth, _srcHeight, _srcPadding, _format,
                  SCALE_BICUBIC_ERROR)) {
    return;
  }
  const int bytes = getBitsPerPixel(_format) / 8;
  const size_t srcStride = getRowSize(_srcWidth, _srcPadding, _format);
  resampleWithTaps(_dst, _dstWidth, _dstHeight, _dstPadding, _srcWidth, _srcHeight, _format, bicubicTaps,
                   [&](const bicubic_tap_c& _row, const bicubic_tap_c& _col, int _c) {
                     float sum = 0.0f;
                     for (int j = 0; j < 4; ++j) {
                       const uint8_t* row = _src + _row.index[j] * srcStride + _c;
                       for (int i = 0; i < 4; ++i) sum += _row.weight[j] * _col.weight[i] * float(row[_col.index[i] * bytes]);
                     }
                     // The fraction is dropped, and the clamp is needed because negative weights
                     // overshoot: 0, 255, 255, 0 across at t = 0.5, alike in all four rows, sums
                     // to 286.875 and must end as 255 rather than wrap.
                     const long v = std::lround(std::trunc(sum));
                     return uint8_t(std::max(0L, std::min(255L, v)));
                   });
}

void resamplePixels(uint8_t* _dst, int _dstWidth, int _dstHeight, int _dstPadding, const uint8_t* _src,
                    int _srcWidth, int _srcHeight, int _srcPadding, format_e _format, resample_e _resample) {
  switch (_resample) {
    case RESAMPLE_BILINEAR:
      scaleBilinear(_dst, _dstWidth, _dstHeight, _dstPadding, _src, _srcWidth, _srcHeight, _srcPadding, _format);
      break;
    case RESAMPLE_BICUBIC:
      scaleBicubic(_dst, _dstWidth, _dstHeight, _dstPadding, _src, _srcWidth, _srcHeight, _srcPadding, _format);
      break;
    default:
      // Unknown resampling kinds fall back to point sampling.
      scalePoint(_dst, _dstWidth, _dstHeight, _dstPadding, _src, _srcWidth, _srcHeight, _srcPadding, _format);
      break;
  }
}

void image_c::scale(int _width, int _height, resample_e _resample) {
  if (!isValid() || _width <= 0 || _height <= 0 || (_width == width && _height == height)) return;
  // An image without pixels only takes on the new size, whatever its format.
  if (pixels) {
    uint8_t* fresh = allocate(_width, _height, format);
    try {
      resamplePixels(fresh, _width, _height, 0, pixels, width, height, padding, format, _resample);
    } catch (...) {
      // The old pixels and sizes are still untouched here, so a failed scale leaves the image as
      // it was. loadForCache relies on this when it converts the format and scales again.
      freeBuffer(fresh);
      throw;
    }
    freeBuffer(pixels);
    pixels = fresh;
  }
  width = _width;
  height = _height;
  // The new buffer was allocated and filled without row padding, so the old value must not stay.
  padding = 0;
}
