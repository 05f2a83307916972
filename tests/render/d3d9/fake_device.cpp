/*
 * Builds the set of capabilities that both the recording device and the table adapter start from,
 * describing hardware with 2.0 shaders, 4096 texel textures and eight lights. Each of them copies
 * the result into its own public caps member when it is constructed. A test therefore lowers a
 * capability on that member before the code under test reads it, and other tests are not affected.
 * The two copies are independent, so a limit that both should report has to be changed in both.
 */
#include "tests/render/d3d9/fake_device.h"

namespace d3d9_fake {

caps_c fullCaps() {
  caps_c c;
  c.Caps2 = CAPS2_DYNAMICTEXTURES;
  c.PresentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
  c.PrimitiveMiscCaps = PMISCCAPS_MASKZ | PMISCCAPS_CULLNONE | PMISCCAPS_CULLCW | PMISCCAPS_CULLCCW | PMISCCAPS_COLORWRITEENABLE;
  c.RasterCaps = PRASTERCAPS_FOGVERTEX;
  c.ZCmpCaps = PCMPCAPS_LESSEQUAL | PCMPCAPS_ALWAYS;
  c.SrcBlendCaps = c.DestBlendCaps = 0x7FF;
  c.AlphaCmpCaps = PCMPCAPS_GREATEREQUAL;
  c.ShadeCaps = PSHADECAPS_COLORGOURAUDRGB | PSHADECAPS_SPECULARGOURAUDRGB | PSHADECAPS_ALPHAGOURAUDBLEND | PSHADECAPS_FOGGOURAUD;
  c.TextureCaps = PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_ALPHA | PTEXTURECAPS_MIPMAP;
  c.TextureFilterCaps = PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MIPFPOINT | PTFILTERCAPS_MIPFLINEAR |
                        PTFILTERCAPS_MAGFPOINT | PTFILTERCAPS_MAGFLINEAR;
  c.TextureAddressCaps = PTADDRESSCAPS_WRAP | PTADDRESSCAPS_CLAMP;
  c.LineCaps = LINECAPS_ZTEST | LINECAPS_BLEND;
  c.FVFCaps = 8;
  c.TextureOpCaps = 0x3FFFFFF;
  c.MaxTextureWidth = c.MaxTextureHeight = 4096;
  c.MaxTextureAspectRatio = 0;
  c.MaxTextureBlendStages = 8;
  c.MaxSimultaneousTextures = 8;
  c.StencilCaps = STENCILCAPS_KEEP | STENCILCAPS_REPLACE | STENCILCAPS_INCR | STENCILCAPS_DECR | STENCILCAPS_TWOSIDED;
  c.MaxVertexBlendMatrices = 4;
  c.MaxVertexBlendMatrixIndex = 255;
  c.DeclTypes = DTCAPS_UBYTE4;
  c.VertexProcessingCaps = VTXPCAPS_TEXGEN | VTXPCAPS_DIRECTIONALLIGHTS | VTXPCAPS_POSITIONALLIGHTS;
  c.MaxStreams = 16;
  c.MaxActiveLights = 8;
  c.MaxUserClipPlanes = 6;
  c.VertexShaderVersion = vertexShaderVersion(2, 0);
  c.PixelShaderVersion = pixelShaderVersion(2, 0);
  return c;
}

}  // namespace d3d9_fake
