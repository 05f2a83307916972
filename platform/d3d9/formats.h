#pragma once
// How each device format is stored in OpenGL, and the sizes of its levels in memory.

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"
#include "platform/d3d9/gl_api.h"

namespace d3d9 {

struct format_info_c {
  format_e format;
  GLenum internalFormat;
  GLenum pixelFormat;  // upload and read-back layout (0 for block-compressed formats)
  GLenum pixelType;
  uint32_t bytes;      // per pixel, or per 4x4 block when compressed
  bool compressed;
  bool depth;
  bool stencil;
  bool renderTarget;   // may be a colour target
  GLint swizzle[4];
};

// Null for formats this layer does not offer.
const format_info_c* findFormat(format_e _format);
// Bytes of one row (of blocks, when compressed) of a level _width pixels wide.
uint32_t rowPitch(const format_info_c& _info, uint32_t _width);
// Number of rows (of blocks, when compressed) of a level _height pixels high.
uint32_t rowCount(const format_info_c& _info, uint32_t _height);
// Size of a mip level: the larger of 1 and _size >> _level.
inline uint32_t levelExtent(uint32_t _size, uint32_t _level) {
  uint32_t s = _size >> _level;
  return s ? s : 1;
}

}  // namespace d3d9
