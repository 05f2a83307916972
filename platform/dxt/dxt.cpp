/*
 * Compresses one image level with squish, a row of 4x4 blocks at a time. compress checks the
 * arguments, turns the options into squish flags, gathers each block's pixels in the channel order
 * squish expects, and hands every finished row to the callback before starting the next.
 */
#include "platform/dxt/dxt.h"

#include <squish.h>

#include <vector>

namespace dxt {

namespace {

int squishFlags(const compression_options_c& _options) {
  int flags = 0;
  switch (_options.textureFormat) {
    case texture_dxt1:
    case texture_dxt1_alpha: flags = squish::kDxt1; break;
    case texture_dxt3: flags = squish::kDxt3; break;
    case texture_dxt5: flags = squish::kDxt5; break;
  }
  flags |= _options.quickCompress ? squish::kColourRangeFit : squish::kColourClusterFit;
  return flags;
}

// A power of two has a single bit set, so 8 & 7 is 0, while 6 & 5 is 4.
bool isPowerOfTwo(int _v) { return _v > 0 && (_v & (_v - 1)) == 0; }

}  // namespace

int blockBytes(texture_format_e _format) {
  return (_format == texture_dxt1 || _format == texture_dxt1_alpha) ? 8 : 16;
}

int compress(const uint8_t* _pixels, int _width, int _height, int _pitch,
             const compression_options_c& _options, int _bytesPerPixel, write_callback_t _write,
             const void* _rect) {
  if (!_pixels || !_write || !isPowerOfTwo(_width) || !isPowerOfTwo(_height) ||
      _pitch < _width * 4) {
    return result_bad_arguments;
  }
  // Default options are refused here, since they ask for mip generation; the caller has to set
  // mipmaps_none.
  if (_bytesPerPixel != 4 || _rect || _options.rescale ||
      _options.mipMapGeneration != mipmaps_none ||
      _options.textureFormat < texture_dxt1 || _options.textureFormat > texture_dxt5) {
    return result_unsupported;
  }

  const int flags = squishFlags(_options);
  const bool dxt1 = _options.textureFormat == texture_dxt1 || _options.textureFormat == texture_dxt1_alpha;
  // DXT1 drops the alpha of an opaque source; for one-bit alpha the library treats alpha below 128
  // as transparent, so other thresholds are mapped onto that before compressing.
  const bool forceOpaque = dxt1 && (_options.opaqueInput || _options.textureFormat == texture_dxt1);
  const int threshold = _options.binaryAlphaThreshold;

  // Rounded up, so that a level 1 or 2 pixels wide still gets one block.
  const int blocksX = (_width + 3) / 4;
  const int blocksY = (_height + 3) / 4;
  const int bytes = blockBytes(_options.textureFormat);
  // Reused for every row of blocks, so the callback must copy whatever it wants to keep.
  std::vector<uint8_t> row(static_cast<size_t>(blocksX) * bytes);

  for (int by = 0; by < blocksY; ++by) {
    for (int bx = 0; bx < blocksX; ++bx) {
      uint8_t rgba[16 * 4] = {};
      // One bit for each pixel that lies inside the image, so that squish ignores the padding. A
      // 2x2 level sets bits 0, 1, 4 and 5, which gives 0x33.
      int mask = 0;
      for (int py = 0; py < 4; ++py) {
        const int y = by * 4 + py;
        if (y >= _height) continue;
        for (int px = 0; px < 4; ++px) {
          const int x = bx * 4 + px;
          if (x >= _width) continue;
          const uint8_t* s = _pixels + static_cast<size_t>(y) * _pitch + static_cast<size_t>(x) * 4;
          uint8_t* d = rgba + (py * 4 + px) * 4;
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
          d[3] = s[3];
          if (forceOpaque) {
            d[3] = 255;
          } else if (dxt1) {
            // With a threshold of 200, alpha 150 becomes 0 and alpha 200 becomes 255, on either
            // side of the library's own limit.
            d[3] = s[3] < threshold ? 0 : 255;
          }
          mask |= 1 << (py * 4 + px);
        }
      }
      squish::CompressMasked(rgba, mask, row.data() + static_cast<size_t>(bx) * bytes, flags);
    }
    const int result = _write(row.data(), row.size(), _options);
    if (result != 0) return result;
  }
  return result_ok;
}

}  // namespace dxt
