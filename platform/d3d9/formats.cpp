/*
 * Maps each device format in a constant table to its OpenGL storage format, transfer layout,
 * element size, capabilities and channel swizzle. Callers first look up an entry with findFormat
 * and then hand it to rowPitch and rowCount, whose product is the byte size of a tightly packed
 * level. Block-compressed formats go through the same two functions, which then count 4x4 blocks
 * instead of pixels. The table is read-only, so the lookups share no mutable state.
 */
#include "platform/d3d9/formats.h"

namespace d3d9 {

namespace {

// Shorthands for the swizzle column, whose four entries name the source of the sampled red, green,
// blue and alpha in that order. With {R, R, R, ONE} a stored value of 0.4 is read as (0.4, 0.4,
// 0.4, 1). The X formats take ONE for alpha so that their padding bits are not read as
// transparency.
constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// Memory byte order of the packed 32-bit formats is B, G, R, A (little-endian ARGB words).
const format_info_c formats[] = {
    {FMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, true, {R, G, B, A}},
    {FMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, false, false, false, true, {R, G, B, ONE}},
    {FMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false, false, true, {R, G, B, A}},
    {FMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, false, false, false, true, {R, G, B, ONE}},
    {FMT_R8G8B8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, false, false, false, false, {R, G, B, ONE}},
    {FMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false, false, false, true, {R, G, B, ONE}},
    {FMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false, false, true, {R, G, B, ONE}},
    {FMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false, false, false, true, {R, G, B, A}},
    {FMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false, true, {R, G, B, A}},
    {FMT_X4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false, false, false, true, {R, G, B, ONE}},
    {FMT_A2R10G10B10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, false, false, true, {R, G, B, A}},
    {FMT_A2B10G10R10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false, false, false, true, {R, G, B, A}},
    {FMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, false, {R, R, R, ONE}},
    {FMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, false, false, false, false, {ZERO, ZERO, ZERO, R}},
    {FMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, false, false, false, false, {R, R, R, G}},
    {FMT_L16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false, false, false, false, {R, R, R, ONE}},
    {FMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false, false, false, true, {R, G, ONE, ONE}},
    {FMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false, false, false, true, {R, G, B, A}},
    {FMT_V8U8, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false, false, false, false, {R, G, ONE, ONE}},
    {FMT_Q8W8V8U8, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, false, false, false, false, {R, G, B, A}},
    {FMT_V16U16, GL_RG16_SNORM, GL_RG, GL_SHORT, 4, false, false, false, false, {R, G, ONE, ONE}},
    {FMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false, false, false, true, {R, ONE, ONE, ONE}},
    {FMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false, false, false, true, {R, G, ONE, ONE}},
    {FMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false, false, false, true, {R, G, B, A}},
    {FMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, false, false, false, true, {R, ONE, ONE, ONE}},
    {FMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, false, false, false, true, {R, G, ONE, ONE}},
    {FMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false, false, false, true, {R, G, B, A}},
    {FMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, true, false, false, false, {R, G, B, A}},
    {FMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, false, {R, G, B, A}},
    {FMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 16, true, false, false, false, {R, G, B, A}},
    {FMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, false, {R, G, B, A}},
    {FMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true, false, false, false, {R, G, B, A}},
    {FMT_D24S8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true, true, false, {R, G, B, A}},
    {FMT_D24X8, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true, false, false, {R, G, B, A}},
    {FMT_D16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, false, {R, G, B, A}},
    {FMT_D16_LOCKABLE, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true, false, false, {R, G, B, A}},
    {FMT_D32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true, false, false, {R, G, B, A}},
    {FMT_D32F_LOCKABLE, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true, false, false, {R, G, B, A}},
};

}  // namespace

// Searches linearly and returns the first entry that matches. The pointer refers to the static
// table, so it stays valid for the whole run and must not be freed.
const format_info_c* findFormat(format_e _format) {
  for (const format_info_c& f : formats) {
    if (f.format == _format) {
      return &f;
    }
  }
  return nullptr;
}

// Rows are packed without padding: five pixels of FMT_R8G8B8 give 15 bytes, where OpenGL's default
// row alignment of 4 would expect 16.
uint32_t rowPitch(const format_info_c& _info, uint32_t _width) {
  if (_info.compressed) {
    // Rounds up to whole blocks, since a partly covered block is stored in full. A DXT1 level 10
    // pixels wide needs (10 + 3) / 4 = 3 blocks, or 24 bytes.
    return ((_width + 3) / 4) * _info.bytes;
  }
  return _width * _info.bytes;
}

// Uses the same rounding as rowPitch, so the two multiply to the level size. A 6x6 DXT5 level has
// 2 rows of 32 bytes, 64 in all, and a level 2 pixels high still has one row.
uint32_t rowCount(const format_info_c& _info, uint32_t _height) {
  return _info.compressed ? (_height + 3) / 4 : _height;
}

}  // namespace d3d9
