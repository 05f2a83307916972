#pragma once
// Block compression of one 32-bit image level into DXT1, DXT3 or DXT5.
//
// The caller hands over B, G, R, A pixels (4 bytes each, rows `_pitch` bytes apart) and receives the
// compressed blocks through a write callback. Mip levels are made by the caller; this layer
// compresses exactly one level.

#include <cstddef>
#include <cstdint>

namespace dxt {

enum texture_format_e {
  texture_dxt1 = 0,        // opaque DXT1
  texture_dxt1_alpha = 1,  // DXT1 with one-bit alpha (alpha below the threshold is transparent)
  texture_dxt3 = 2,
  texture_dxt5 = 3,
};

enum mipmap_generation_e {
  mipmaps_generate = 30,
  mipmaps_none = 32,  // one level only
};

struct compression_options_c;

// Receives `_count` compressed bytes; returns 0 to go on, anything else to stop with that result.
typedef int (*write_callback_t)(const void* _data, size_t _count, const compression_options_c& _options);

struct compression_options_c {
  bool rescale = false;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  int mipFilterType = 2;
  int binaryAlphaThreshold = 128;
  mipmap_generation_e mipMapGeneration = mipmaps_generate;
  texture_format_e textureFormat = texture_dxt1;
  bool quickCompress = false;
  bool opaqueInput = false;  // DXT1 only: ignore the alpha byte
  void* userData = nullptr;
};

// Results of `compress`.
const int result_ok = 0;
const int result_bad_arguments = -1;
const int result_unsupported = -2;

// Compresses the level at `_pixels` (`_width` x `_height`, powers of two) and calls `_write` with
// the blocks, row of blocks by row of blocks, top to bottom. Only 4 bytes per pixel, no mip
// generation and no sub-rectangle (`_rect` null) are supported. Returns result_ok, one of the
// error results, or the first non-zero result of the callback.
int compress(const uint8_t* _pixels, int _width, int _height, int _pitch,
             const compression_options_c& _options, int _bytesPerPixel, write_callback_t _write,
             const void* _rect = nullptr);

// Bytes of one 4x4 block of a format.
int blockBytes(texture_format_e _format);

}  // namespace dxt
