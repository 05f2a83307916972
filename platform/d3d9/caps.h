/*
 * Describes what a drawing device can do as plain data: named bits, helpers that compute further
 * bits and version tokens, and a record of words and limits. GetDeviceCaps on the device and on
 * the factory takes a pointer to that record. A word is tested with the names of its own group,
 * since groups reuse the same values, while limits and shader versions are compared as numbers.
 */
#pragma once
// The capability record a device reports, and the bits it uses.

#include <cstdint>

#include "platform/d3d9/d3d9_types.h"

namespace d3d9 {

// Unscoped on a uint32_t base, so names can be ORed and stored in the record's words without a
// cast. Nothing ties a name to its field: 0x20 is CULLCW in one group and SQUAREONLY in another,
// so a test against the wrong word still compiles.
enum caps_bits_e : uint32_t {
  // Caps2
  CAPS2_FULLSCREENGAMMA = 0x20000,
  CAPS2_CANAUTOGENMIPMAP = 0x40000000,
  CAPS2_DYNAMICTEXTURES = 0x20000000,
  // DevCaps2
  DEVCAPS2_STREAMOFFSET = 0x1,
  // PrimitiveMiscCaps
  PMISCCAPS_MASKZ = 0x2,
  PMISCCAPS_CULLNONE = 0x10,
  PMISCCAPS_CULLCW = 0x20,
  PMISCCAPS_CULLCCW = 0x40,
  PMISCCAPS_COLORWRITEENABLE = 0x80,
  PMISCCAPS_CLIPPLANESCALEDPOINTS = 0x100,
  PMISCCAPS_BLENDOP = 0x800,
  PMISCCAPS_SEPARATEALPHABLEND = 0x20000,
  // RasterCaps
  PRASTERCAPS_DITHER = 0x1,
  PRASTERCAPS_ZTEST = 0x10,
  PRASTERCAPS_FOGVERTEX = 0x80,
  PRASTERCAPS_FOGTABLE = 0x100,
  PRASTERCAPS_FOGRANGE = 0x10000,
  PRASTERCAPS_WFOG = 0x100000,
  PRASTERCAPS_ZFOG = 0x200000,
  PRASTERCAPS_SCISSORTEST = 0x1000000,
  PRASTERCAPS_DEPTHBIAS = 0x4000000,
  // ZCmpCaps and AlphaCmpCaps
  PCMPCAPS_NEVER = 0x1,
  PCMPCAPS_LESS = 0x2,
  PCMPCAPS_EQUAL = 0x4,
  PCMPCAPS_LESSEQUAL = 0x8,
  PCMPCAPS_GREATER = 0x10,
  PCMPCAPS_NOTEQUAL = 0x20,
  PCMPCAPS_GREATEREQUAL = 0x40,
  PCMPCAPS_ALWAYS = 0x80,
  // SrcBlendCaps and DestBlendCaps
  PBLENDCAPS_ZERO = 0x1,
  PBLENDCAPS_ONE = 0x2,
  PBLENDCAPS_SRCCOLOR = 0x4,
  PBLENDCAPS_INVSRCCOLOR = 0x8,
  PBLENDCAPS_SRCALPHA = 0x10,
  PBLENDCAPS_INVSRCALPHA = 0x20,
  PBLENDCAPS_DESTALPHA = 0x40,
  PBLENDCAPS_INVDESTALPHA = 0x80,
  PBLENDCAPS_DESTCOLOR = 0x100,
  PBLENDCAPS_INVDESTCOLOR = 0x200,
  PBLENDCAPS_SRCALPHASAT = 0x400,
  PBLENDCAPS_BOTHSRCALPHA = 0x800,
  PBLENDCAPS_BOTHINVSRCALPHA = 0x1000,
  PBLENDCAPS_BLENDFACTOR = 0x2000,
  // ShadeCaps
  PSHADECAPS_COLORGOURAUDRGB = 0x8,
  PSHADECAPS_SPECULARGOURAUDRGB = 0x200,
  PSHADECAPS_ALPHAGOURAUDBLEND = 0x4000,
  PSHADECAPS_FOGGOURAUD = 0x80000,
  // TextureCaps
  PTEXTURECAPS_PERSPECTIVE = 0x1,
  PTEXTURECAPS_POW2 = 0x2,
  PTEXTURECAPS_ALPHA = 0x4,
  PTEXTURECAPS_SQUAREONLY = 0x20,
  // Qualifies POW2: both set means other sizes work with restrictions, POW2 alone means powers of
  // two only.
  PTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
  PTEXTURECAPS_PROJECTED = 0x400,
  PTEXTURECAPS_CUBEMAP = 0x800,
  PTEXTURECAPS_VOLUMEMAP = 0x2000,
  PTEXTURECAPS_MIPMAP = 0x4000,
  PTEXTURECAPS_MIPVOLUMEMAP = 0x8000,
  PTEXTURECAPS_MIPCUBEMAP = 0x10000,
  // TextureFilterCaps and its cube and volume twins
  PTFILTERCAPS_MINFPOINT = 0x100,
  // Each filter stage has its own byte, minification from bit 8, mip from bit 16, magnification
  // from bit 24; linear in all three is 0x2020200.
  PTFILTERCAPS_MINFLINEAR = 0x200,
  PTFILTERCAPS_MIPFPOINT = 0x10000,
  PTFILTERCAPS_MIPFLINEAR = 0x20000,
  PTFILTERCAPS_MAGFPOINT = 0x1000000,
  PTFILTERCAPS_MAGFLINEAR = 0x2000000,
  // TextureAddressCaps
  PTADDRESSCAPS_WRAP = 0x1,
  PTADDRESSCAPS_MIRROR = 0x2,
  PTADDRESSCAPS_CLAMP = 0x4,
  PTADDRESSCAPS_BORDER = 0x8,
  // LineCaps
  LINECAPS_TEXTURE = 0x1,
  LINECAPS_ZTEST = 0x2,
  LINECAPS_BLEND = 0x4,
  LINECAPS_ALPHACMP = 0x8,
  LINECAPS_FOG = 0x10,
  // StencilCaps
  STENCILCAPS_KEEP = 0x1,
  STENCILCAPS_ZERO = 0x2,
  STENCILCAPS_REPLACE = 0x4,
  // The SAT pair clamps at the ends of the stencil range; INCR and DECR below wrap around.
  STENCILCAPS_INCRSAT = 0x8,
  STENCILCAPS_DECRSAT = 0x10,
  STENCILCAPS_INVERT = 0x20,
  STENCILCAPS_INCR = 0x40,
  STENCILCAPS_DECR = 0x80,
  STENCILCAPS_TWOSIDED = 0x100,
  // FVFCaps
  FVFCAPS_TEXCOORDCOUNTMASK = 0xffff,
  // Lies above the 16-bit count mask, so the count must be masked out first: 0x100008 & 0xffff
  // gives 8.
  FVFCAPS_PSIZE = 0x100000,
  // VertexProcessingCaps
  VTXPCAPS_TEXGEN = 0x1,
  VTXPCAPS_MATERIALSOURCE7 = 0x2,
  VTXPCAPS_DIRECTIONALLIGHTS = 0x8,
  VTXPCAPS_POSITIONALLIGHTS = 0x10,
  VTXPCAPS_LOCALVIEWER = 0x20,
  VTXPCAPS_TWEENING = 0x40,
  VTXPCAPS_TEXGEN_SPHEREMAP = 0x100,
  // DeclTypes
  DTCAPS_UBYTE4 = 0x1,
  DTCAPS_UBYTE4N = 0x2,
  DTCAPS_SHORT2N = 0x4,
  DTCAPS_SHORT4N = 0x8,
  // PresentationIntervals: the present_e interval values.
};

// TextureOpCaps: bit (op − 1) for each texture_op_e.
constexpr uint32_t texOpCap(texture_op_e _op) { return 1u << (uint32_t(_op) - 1); }

// Shader version tokens.
constexpr uint32_t vertexShaderVersion(uint32_t _major, uint32_t _minor) { return 0xFFFE0000u | (_major << 8) | _minor; }
// Version 3.0 gives 0xFFFF0300, and 2.0 the smaller 0xFFFF0200, so versions of one shader kind
// compare in order. _minor must stay below 256 or it runs into the major number.
constexpr uint32_t pixelShaderVersion(uint32_t _major, uint32_t _minor) { return 0xFFFF0000u | (_major << 8) | _minor; }

// Zero defaults make an unfilled record claim no feature and no capacity.
struct caps_c {
  device_type_e DeviceType = DEVTYPE_HAL;
  uint32_t AdapterOrdinal = 0;
  uint32_t Caps = 0, Caps2 = 0, Caps3 = 0;
  uint32_t PresentationIntervals = 0;
  uint32_t DevCaps = 0, DevCaps2 = 0;
  // ZCmpCaps and AlphaCmpCaps share the PCMPCAPS bits, and both blend words share PBLENDCAPS.
  uint32_t PrimitiveMiscCaps = 0, RasterCaps = 0, ZCmpCaps = 0, SrcBlendCaps = 0, DestBlendCaps = 0, AlphaCmpCaps = 0;
  uint32_t ShadeCaps = 0, TextureCaps = 0, TextureFilterCaps = 0, CubeTextureFilterCaps = 0, VolumeTextureFilterCaps = 0;
  uint32_t TextureAddressCaps = 0, VolumeTextureAddressCaps = 0, LineCaps = 0;
  uint32_t MaxTextureWidth = 0, MaxTextureHeight = 0, MaxVolumeExtent = 0;
  uint32_t MaxTextureRepeat = 0, MaxTextureAspectRatio = 0, MaxAnisotropy = 0;
  // TextureOpCaps is tested with texOpCap, where operation 4 is bit 3, or 0x8.
  uint32_t StencilCaps = 0, FVFCaps = 0, TextureOpCaps = 0;
  uint32_t MaxTextureBlendStages = 0, MaxSimultaneousTextures = 0;
  uint32_t VertexProcessingCaps = 0, MaxActiveLights = 0, MaxUserClipPlanes = 0;
  uint32_t MaxVertexBlendMatrices = 0, MaxVertexBlendMatrixIndex = 0;
  float MaxPointSize = 0.0f;
  uint32_t MaxPrimitiveCount = 0, MaxVertexIndex = 0, MaxStreams = 0, MaxStreamStride = 0;
  // Holds a whole version token, so it is compared with vertexShaderVersion(...); the default 0 is
  // below them all.
  uint32_t VertexShaderVersion = 0, MaxVertexShaderConst = 0;
  uint32_t PixelShaderVersion = 0;
  float PixelShader1xMaxValue = 0.0f;
  uint32_t DeclTypes = 0;
  uint32_t NumSimultaneousRTs = 0;
};

}  // namespace d3d9
