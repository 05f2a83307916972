/*
 * Turns an adapter's answers into the settings for creating a device, keeping no state between
 * calls. checkDeviceCaps lowers the caller's wishes in place where a fallback exists and rejects
 * the device where none does. The formats build on each other: the display format gives the
 * back-buffer format, both go into chooseDepthFormat, and its result goes with the back-buffer
 * format into chooseMultisample. makePresentParameters packs those results and asks the adapter
 * nothing.
 */
#include "render/d3d9/device_choice.h"

#include <algorithm>

#include "render/d3d9/adapter_calls.h"

using namespace d3d9;

namespace {

// Needs every bit of _bits, where a plain _value & _bits test would pass on a single one.
bool hasAll(uint32_t _value, uint32_t _bits) { return (_value & _bits) == _bits; }

// Every capability the drawers rely on without asking.
bool hasRequiredCaps(const caps_c& _c) {
  if (!hasAll(_c.PrimitiveMiscCaps, PMISCCAPS_MASKZ | PMISCCAPS_CULLNONE | PMISCCAPS_CULLCW | PMISCCAPS_CULLCCW |
                                         PMISCCAPS_COLORWRITEENABLE))
    return false;
  if (!hasAll(_c.RasterCaps, PRASTERCAPS_FOGVERTEX)) return false;
  if (!hasAll(_c.ZCmpCaps, PCMPCAPS_LESSEQUAL | PCMPCAPS_ALWAYS)) return false;
  const uint32_t blends = PBLENDCAPS_ZERO | PBLENDCAPS_ONE | PBLENDCAPS_SRCCOLOR | PBLENDCAPS_INVSRCCOLOR |
                          PBLENDCAPS_SRCALPHA | PBLENDCAPS_INVSRCALPHA | PBLENDCAPS_DESTALPHA | PBLENDCAPS_INVDESTALPHA |
                          PBLENDCAPS_DESTCOLOR | PBLENDCAPS_INVDESTCOLOR | PBLENDCAPS_SRCALPHASAT;
  if (!hasAll(_c.SrcBlendCaps, blends) || !hasAll(_c.DestBlendCaps, blends)) return false;
  if (!hasAll(_c.AlphaCmpCaps, PCMPCAPS_GREATEREQUAL)) return false;
  if (!hasAll(_c.ShadeCaps, PSHADECAPS_COLORGOURAUDRGB | PSHADECAPS_SPECULARGOURAUDRGB | PSHADECAPS_ALPHAGOURAUDBLEND |
                                PSHADECAPS_FOGGOURAUD))
    return false;
  if (!hasAll(_c.TextureCaps, PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_ALPHA | PTEXTURECAPS_MIPMAP)) return false;
  if (_c.TextureCaps & PTEXTURECAPS_SQUAREONLY) return false;
  // POW2 alone means that only power-of-two sizes work. With NONPOW2CONDITIONAL also set, other
  // sizes are allowed under restrictions, which is enough here.
  if ((_c.TextureCaps & PTEXTURECAPS_POW2) && !(_c.TextureCaps & PTEXTURECAPS_NONPOW2CONDITIONAL)) return false;
  if (!hasAll(_c.TextureFilterCaps, PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR | PTFILTERCAPS_MIPFPOINT |
                                        PTFILTERCAPS_MIPFLINEAR | PTFILTERCAPS_MAGFPOINT | PTFILTERCAPS_MAGFLINEAR))
    return false;
  if (!hasAll(_c.TextureAddressCaps, PTADDRESSCAPS_WRAP | PTADDRESSCAPS_CLAMP)) return false;
  if (!hasAll(_c.LineCaps, LINECAPS_ZTEST | LINECAPS_BLEND)) return false;
  if ((_c.FVFCaps & FVFCAPS_TEXCOORDCOUNTMASK) == 0) return false;
  uint32_t ops = 0;
  for (texture_op_e op : {TOP_DISABLE, TOP_SELECTARG1, TOP_MODULATE, TOP_MODULATE2X, TOP_MODULATE4X, TOP_ADD,
                          TOP_ADDSIGNED, TOP_ADDSIGNED2X, TOP_BLENDDIFFUSEALPHA, TOP_BLENDTEXTUREALPHA,
                          TOP_BLENDFACTORALPHA, TOP_BLENDTEXTUREALPHAPM, TOP_BLENDCURRENTALPHA,
                          TOP_MODULATEALPHA_ADDCOLOR, TOP_MODULATEINVALPHA_ADDCOLOR, TOP_MULTIPLYADD})
    ops |= texOpCap(op);
  if (!hasAll(_c.TextureOpCaps, ops)) return false;
  if (_c.MaxTextureWidth < 2048 || _c.MaxTextureHeight < 2048) return false;
  // A reported ratio of 0 passes as no limit; otherwise a 2048 by 1 texture has to be possible, so
  // 1024 is refused.
  if (_c.MaxTextureAspectRatio != 0 && _c.MaxTextureAspectRatio < 2048) return false;
  return _c.MaxTextureBlendStages >= 4 && _c.MaxSimultaneousTextures >= 2;
}

// The format must work as a depth-stencil surface under the display format and also pair with this
// back buffer; passing one query does not imply the other.
bool acceptsDepth(const adapter_calls_c& _a, uint32_t _ordinal, device_type_e _type, format_e _display,
                  format_e _backBuffer, format_e _depth) {
  return _a.CheckDeviceFormat(_ordinal, _type, _display, USAGE_DEPTHSTENCIL, RTYPE_SURFACE, _depth) == OK &&
         _a.CheckDepthStencilMatch(_ordinal, _type, _display, _backBuffer, _depth) == OK;
}

}  // namespace

// The fallbacks write to _choice as they go, so a false return can leave it already changed.
// Performance analysis skips the presentation interval checks.
bool checkDeviceCaps(const caps_c& _caps, bool _performanceAnalysis, device_choice_c& _choice) {
  if (!_performanceAnalysis) {
    const bool one = _caps.PresentationIntervals & PRESENT_INTERVAL_ONE;
    const bool immediate = _caps.PresentationIntervals & PRESENT_INTERVAL_IMMEDIATE;
    if (_choice.vsync) {
      if (!one) _choice.vsync = false;
      if (!immediate) return false;
    } else {
      if (!immediate) _choice.vsync = true;
      if (!one) return false;
    }
  }
  if (!hasAll(_caps.StencilCaps, STENCILCAPS_KEEP | STENCILCAPS_REPLACE | STENCILCAPS_INCR | STENCILCAPS_DECR))
    _choice.stencil = false;
  if (_choice.mode == 2) {
    // The highest matrix index is halved as a count with integer division: index 37 gives 38 / 2 =
    // 19 and passes, index 36 gives 37 / 2 = 18 and drops to mixed processing.
    const uint32_t index = _caps.MaxVertexBlendMatrixIndex;
    if (_caps.MaxVertexBlendMatrices < 4 || !(_caps.DeclTypes & DTCAPS_UBYTE4) || index == 0 || (index + 1) / 2 < 19 ||
        _caps.VertexShaderVersion < vertexShaderVersion(1, 1))
      _choice.mode = 1;
  }
  // Tests the mode as just lowered, so one call can take a device from 2 through 1 down to 0.
  if (_choice.mode >= 1) {
    if (!hasAll(_caps.VertexProcessingCaps, VTXPCAPS_TEXGEN | VTXPCAPS_DIRECTIONALLIGHTS | VTXPCAPS_POSITIONALLIGHTS) ||
        _caps.MaxStreams < 2 || _caps.MaxActiveLights < 8)
      _choice.mode = 0;
  }
  if (!hasRequiredCaps(_caps)) return false;
  return (_caps.Caps2 & CAPS2_DYNAMICTEXTURES) != 0;
}

// Only X8R8G8B8 gets a back buffer with alpha; every other value, not just the 16-bit ones, yields
// R5G6B5.
format_e backBufferFormat(format_e _display) { return _display == FMT_X8R8G8B8 ? FMT_A8R8G8B8 : FMT_R5G6B5; }

format_e chooseDepthFormat(const adapter_calls_c& _adapter, uint32_t _ordinal, device_type_e _type, format_e _display,
                           format_e _backBuffer, int _depthPreference, bool& _stencil) {
  if (_stencil) {
    for (format_e f : {FMT_D24S8, FMT_D24X4S4})
      if (acceptsDepth(_adapter, _ordinal, _type, _display, _backBuffer, f)) return f;
    // Tells the caller that the depth format chosen below carries no stencil bits.
    _stencil = false;
  }
  // An explicit preference beats the display format. With preference 0, R5G6B5 tries D16 first and
  // other displays try D32 first; with +1, R5G6B5 also starts at D32.
  const bool shallow = _depthPreference < 0 || (_depthPreference == 0 && _display == FMT_R5G6B5);
  const format_e shallowFirst[] = {FMT_D16, FMT_D24X8, FMT_D32};
  const format_e deepFirst[] = {FMT_D32, FMT_D24X8, FMT_D16};
  // Both arrays need the same length: with different lengths the conditional would yield a
  // pointer, which a range loop cannot walk.
  for (format_e f : shallow ? shallowFirst : deepFirst)
    if (acceptsDepth(_adapter, _ordinal, _type, _display, _backBuffer, f)) return f;
  return FMT_UNKNOWN;
}

format_e probeTextureFormat(const adapter_calls_c& _adapter, uint32_t _ordinal, device_type_e _type, format_e _display) {
  for (format_e f : {FMT_L8, FMT_P8, FMT_X8R8G8B8, FMT_A8R8G8B8})
    if (_adapter.CheckDeviceFormat(_ordinal, _type, _display, 0, RTYPE_TEXTURE, f) == OK) return f;
  return FMT_UNKNOWN;
}

multisample_choice_c chooseMultisample(const adapter_calls_c& _adapter, uint32_t _ordinal, device_type_e _type,
                                       format_e _backBuffer, format_e _depth, bool _windowed, int _preference) {
  // The non-maskable type goes first because its quality levels give a finer choice. The fixed
  // sample counts follow from high to low: 4, 3, 2 for +1, then 3, 2 for 0, and 2 alone for −1.
  std::vector<uint32_t> candidates = {MULTISAMPLE_NONMASKABLE};
  if (_preference > 0) candidates.push_back(4);
  if (_preference >= 0) candidates.push_back(3);
  candidates.push_back(2);
  for (uint32_t type : candidates) {
    uint32_t q = 0;
    if (_adapter.CheckDeviceMultiSampleType(_ordinal, _type, _backBuffer, _windowed, type, &q) != OK) continue;
    // Colour and depth surfaces used together must share a multisample type, so a type that only
    // the back buffer supports is passed over.
    if (_adapter.CheckDeviceMultiSampleType(_ordinal, _type, _depth, _windowed, type, nullptr) != OK) continue;
    multisample_choice_c choice;
    if (type != MULTISAMPLE_NONMASKABLE) {
      choice.type = type;
      return choice;
    }
    if (q == 0) return choice;
    choice.type = type;
    // Valid qualities run from 0 to q - 1. With q = 8, preference +1 gives 7, 0 gives 7 / 2 = 3
    // and −1 gives 0.
    if (q == 1 || _preference < 0)
      choice.quality = 0;
    else
      choice.quality = _preference > 0 ? q - 1 : (q - 1) / 2;
    return choice;
  }
  return multisample_choice_c{};
}

present_parameters_c makePresentParameters(int _width, int _height, format_e _backBuffer,
                                           const multisample_choice_c& _multisample, void* _window, bool _windowed,
                                           format_e _depth, bool _lockable, uint32_t _refreshRate, bool _vsync) {
  present_parameters_c p;
  p.BackBufferWidth = uint32_t(_width);
  p.BackBufferHeight = uint32_t(_height);
  p.BackBufferFormat = _backBuffer;
  p.BackBufferCount = 1;
  p.MultiSampleType = _multisample.type;
  p.MultiSampleQuality = _multisample.quality;
  // Direct3D 9 allows a multisampled back buffer only with the discard swap effect.
  p.SwapEffect = SWAPEFFECT_DISCARD;
  p.hDeviceWindow = _window;
  p.Windowed = _windowed;
  p.EnableAutoDepthStencil = true;
  p.AutoDepthStencilFormat = _depth;
  p.Flags = _lockable ? uint32_t(PRESENTFLAG_LOCKABLE_BACKBUFFER) : 0u;
  p.FullScreen_RefreshRateInHz = _windowed ? 0 : _refreshRate;
  p.PresentationInterval = _vsync ? PRESENT_INTERVAL_ONE : PRESENT_INTERVAL_IMMEDIATE;
  return p;
}

std::vector<::display_mode_c> listDisplayModes(const adapter_calls_c& _adapter) {
  std::vector<::display_mode_c> modes;
  const uint32_t count = _adapter.GetAdapterModeCount(0, FMT_X8R8G8B8);
  for (uint32_t i = 0; i < count; ++i) {
    d3d9::display_mode_c m{};
    if (_adapter.EnumAdapterModes(0, FMT_X8R8G8B8, i, &m) != OK) continue;
    modes.push_back(::display_mode_c{int32_t(m.Width), int32_t(m.Height), 32, int32_t(m.RefreshRate)});
  }
  // std::unique removes only neighbouring repeats, so the sort has to come first.
  std::sort(modes.begin(), modes.end());
  modes.erase(std::unique(modes.begin(), modes.end()), modes.end());
  return modes;
}
