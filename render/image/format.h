#pragma once
// Pixel formats of images and the free functions on raw pixel descriptions.

#include <cstddef>
#include <cstdint>

#include "render/image/bgra.h"

// The numbers appear in cache keys and file tables; keep them.
enum format_e {
  FORMAT_NONE = 0,
  FORMAT_L8 = 1,
  FORMAT_A8 = 2,
  FORMAT_X8R8G8B8 = 3,
  FORMAT_A8R8G8B8 = 4,
  FORMAT_R5G6B5 = 5,
  FORMAT_X1R5G5B5 = 6,
  FORMAT_A1R5G5B5 = 7,
  FORMAT_X4R4G4B4 = 8,
  FORMAT_A4R4G4B4 = 9,
  FORMAT_DXT1 = 10,
  FORMAT_DXT3 = 11,
  FORMAT_DXT5 = 12,
  FORMAT_V8U8 = 13,
  FORMAT_Q8W8V8U8 = 14,
};

const int FORMAT_COUNT = 15;


bool hasAlpha(format_e _format);
bool isCompressed(format_e _format);
int getBitsPerPixel(format_e _format);
// The Direct3D 9 surface format value of a pixel format (0 for none).
uint32_t getD3DFormat(format_e _format);

bool isPowerOfTwo(int _value);
// Bytes from one row to the next (one row of 4x4 blocks for compressed formats).
size_t getRowSize(int _width, int _padding, format_e _format);
// Bytes of the packed image, without padding.
size_t getDataSize(int _width, int _height, format_e _format);
bool isValid(int _width, int _height, int _padding, format_e _format);

// Copies pixels between two buffers of one format, each with its own row padding.
void copyPixels(void* _dst, int _dstPadding, const void* _src, int _srcPadding, int _width, int _height,
                format_e _format);

// Converts pixels between formats; throws std::invalid_argument for unsupported pairs.
void convertPixels(void* _dst, int _dstPadding, format_e _dstFormat, const void* _src, int _srcPadding,
                   format_e _srcFormat, int _width, int _height, float _quality);

// Twins differ only in whether a byte or bit is alpha or unused; they convert by relabelling.
bool areTwinFormats(format_e _a, format_e _b);
