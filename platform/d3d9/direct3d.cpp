// The device factory: the single adapter, its modes, format checks and capabilities.
#include <cstring>
#include <algorithm>

#include "platform/d3d9/device_state.h"
#include "platform/window/window.h"

namespace d3d9 {

// Answers what the one adapter can do and creates devices on it. The answers come from constants,
// the format table (findFormat), samplesOf and the window layer's list of modes; no query here
// calls OpenGL. Callers get the factory from Direct3DCreate9, may ask about modes, formats and
// capabilities in whatever order they like, and then call CreateDevice, which repeats the checks
// it depends on instead of relying on the caller having made them. The queries are const and keep
// nothing between calls.
const char* const adapterDescription = "OpenGL 3.3 core device";

namespace {

const char* const driverName = "vo_d3d9_gl";

// Fills the capabilities from constants, with only DeviceType taken from the caller. GetDeviceCaps
// and CreateDevice both use it, so a device starts with the same values that were reported before
// it was made.
caps_c deviceCaps(device_type_e _type) {
  caps_c c;
  c.DeviceType = _type;
  c.AdapterOrdinal = 0;
  c.Caps2 = CAPS2_DYNAMICTEXTURES | CAPS2_FULLSCREENGAMMA | CAPS2_CANAUTOGENMIPMAP;
  c.PresentationIntervals = PRESENT_INTERVAL_ONE | PRESENT_INTERVAL_IMMEDIATE;
  c.DevCaps2 = DEVCAPS2_STREAMOFFSET;
  c.PrimitiveMiscCaps = PMISCCAPS_MASKZ | PMISCCAPS_CULLNONE | PMISCCAPS_CULLCW | PMISCCAPS_CULLCCW | PMISCCAPS_COLORWRITEENABLE |
                        PMISCCAPS_BLENDOP | PMISCCAPS_SEPARATEALPHABLEND;
  c.RasterCaps = PRASTERCAPS_ZTEST | PRASTERCAPS_FOGVERTEX | PRASTERCAPS_FOGTABLE | PRASTERCAPS_FOGRANGE | PRASTERCAPS_ZFOG |
                 PRASTERCAPS_DEPTHBIAS;
  c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
  c.SrcBlendCaps = c.DestBlendCaps = 0x3FFF;
  c.ShadeCaps = PSHADECAPS_COLORGOURAUDRGB | PSHADECAPS_SPECULARGOURAUDRGB | PSHADECAPS_ALPHAGOURAUDBLEND | PSHADECAPS_FOGGOURAUD;
  c.TextureCaps = PTEXTURECAPS_PERSPECTIVE | PTEXTURECAPS_ALPHA | PTEXTURECAPS_PROJECTED | PTEXTURECAPS_CUBEMAP | PTEXTURECAPS_VOLUMEMAP |
                  PTEXTURECAPS_MIPMAP | PTEXTURECAPS_MIPVOLUMEMAP | PTEXTURECAPS_MIPCUBEMAP;
  c.TextureFilterCaps = c.CubeTextureFilterCaps = c.VolumeTextureFilterCaps = PTFILTERCAPS_MINFPOINT | PTFILTERCAPS_MINFLINEAR |
                                                                               PTFILTERCAPS_MIPFPOINT | PTFILTERCAPS_MIPFLINEAR |
                                                                               PTFILTERCAPS_MAGFPOINT | PTFILTERCAPS_MAGFLINEAR;
  c.TextureAddressCaps = c.VolumeTextureAddressCaps = PTADDRESSCAPS_WRAP | PTADDRESSCAPS_MIRROR | PTADDRESSCAPS_CLAMP | PTADDRESSCAPS_BORDER;
  c.LineCaps = LINECAPS_TEXTURE | LINECAPS_ZTEST | LINECAPS_BLEND | LINECAPS_ALPHACMP | LINECAPS_FOG;
  c.MaxTextureWidth = c.MaxTextureHeight = 8192;
  c.MaxVolumeExtent = 2048;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 8192;
  c.MaxAnisotropy = 16;
  c.StencilCaps = STENCILCAPS_KEEP | STENCILCAPS_ZERO | STENCILCAPS_REPLACE | STENCILCAPS_INCRSAT | STENCILCAPS_DECRSAT |
                  STENCILCAPS_INVERT | STENCILCAPS_INCR | STENCILCAPS_DECR | STENCILCAPS_TWOSIDED;
  c.FVFCaps = 8 | FVFCAPS_PSIZE;
  // Offers each texture operation from TOP_DISABLE to TOP_LERP except the two bump environment
  // maps and premodulate. An operation the stages learn or lose has to be changed here too, since
  // callers choose their stage setup by these bits.
  for (uint32_t op = TOP_DISABLE; op <= TOP_LERP; ++op) {
    if (op != TOP_BUMPENVMAP && op != TOP_BUMPENVMAPLUMINANCE && op != TOP_PREMODULATE) {
      c.TextureOpCaps |= texOpCap(texture_op_e(op));
    }
  }
  // Several limits mirror array sizes in device_state_c: 8 stages for stageStates, 6 planes for
  // clipPlanes, 2 streams for streams, 256 vertex constants for vsConstants. Raising one here
  // without its array would let callers index past the end.
  c.MaxTextureBlendStages = c.MaxSimultaneousTextures = 8;
  c.VertexProcessingCaps = VTXPCAPS_TEXGEN | VTXPCAPS_MATERIALSOURCE7 | VTXPCAPS_DIRECTIONALLIGHTS | VTXPCAPS_POSITIONALLIGHTS |
                           VTXPCAPS_LOCALVIEWER;
  c.MaxActiveLights = 8;
  c.MaxUserClipPlanes = 6;
  c.MaxVertexBlendMatrices = 4;
  c.MaxVertexBlendMatrixIndex = 63;
  c.MaxPointSize = 64.0f;
  c.MaxPrimitiveCount = 0xFFFFFF;
  c.MaxVertexIndex = 0xFFFFFF;
  c.MaxStreams = 2;
  c.MaxStreamStride = 255;
  c.VertexShaderVersion = vertexShaderVersion(2, 0);
  c.MaxVertexShaderConst = 256;
  c.PixelShaderVersion = pixelShaderVersion(2, 0);
  c.PixelShader1xMaxValue = 1.0f;
  c.DeclTypes = DTCAPS_UBYTE4 | DTCAPS_UBYTE4N | DTCAPS_SHORT2N | DTCAPS_SHORT4N;
  c.NumSimultaneousRTs = 1;
  return c;
}

// The formats a display mode can have. A8R8G8B8 is left out: CheckDeviceType takes it for a back
// buffer but not for the display.
bool displayFormat(format_e _format) {
  return _format == FMT_X8R8G8B8 || _format == FMT_R5G6B5;
}

// Only a 16-bit desktop gives R5G6B5; every other depth is reported as X8R8G8B8.
format_e desktopFormat() {
  return window_c::getDesktopMode().bits == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8;
}

}  // namespace

// Any version but 32 gives null, so the result must be tested before use.
std::unique_ptr<direct3d_c> Direct3DCreate9(uint32_t _version) {
  if (_version != 32) {
    return nullptr;
  }
  return std::unique_ptr<direct3d_c>(new direct3d_c);
}

uint32_t direct3d_c::GetAdapterCount() const {
  return 1;
}

result_e direct3d_c::GetAdapterIdentifier(uint32_t _adapter, uint32_t, adapter_identifier_c* _identifier) const {
  if (_adapter != 0 || !_identifier) {
    return ERR_INVALIDCALL;
  }
  // strncpy writes no terminator when the text fills its limit. Clearing first and copying at most
  // size - 1 characters leaves the last byte of each field zero.
  std::memset(_identifier, 0, sizeof *_identifier);
  std::strncpy(_identifier->Driver, driverName, sizeof _identifier->Driver - 1);
  std::strncpy(_identifier->Description, adapterDescription, sizeof _identifier->Description - 1);
  std::strncpy(_identifier->DeviceName, "display0", sizeof _identifier->DeviceName - 1);
  return OK;
}

result_e direct3d_c::GetAdapterDisplayMode(uint32_t _adapter, display_mode_c* _mode) const {
  if (_adapter != 0 || !_mode) {
    return ERR_INVALIDCALL;
  }
  window_mode_c m = window_c::getDesktopMode();
  // A width of 0 is taken to mean that the desktop mode could not be read.
  if (m.width == 0) {
    return ERR_NOTAVAILABLE;
  }
  *_mode = display_mode_c{uint32_t(m.width), uint32_t(m.height), uint32_t(m.refresh), m.bits == 16 ? FMT_R5G6B5 : FMT_X8R8G8B8};
  return OK;
}

uint32_t direct3d_c::GetAdapterModeCount(uint32_t _adapter, format_e _format) const {
  if (_adapter != 0 || !displayFormat(_format)) {
    return 0;
  }
  // Modes are matched by exact depth, so one of 24 bits is counted under neither format.
  // EnumAdapterModes filters the same way, and the two must stay alike for every index below this
  // count to find a mode.
  uint32_t bits = _format == FMT_R5G6B5 ? 16 : 32;
  auto modes = window_c::getDisplayModes();
  return uint32_t(std::count_if(modes.begin(), modes.end(), [bits](const window_mode_c& _m) { return uint32_t(_m.bits) == bits; }));
}

result_e direct3d_c::EnumAdapterModes(uint32_t _adapter, format_e _format, uint32_t _mode, display_mode_c* _result) const {
  if (_adapter != 0 || !_result || !displayFormat(_format)) {
    return ERR_INVALIDCALL;
  }
  uint32_t bits = _format == FMT_R5G6B5 ? 16 : 32;
  uint32_t n = 0;
  for (const window_mode_c& m : window_c::getDisplayModes()) {
    if (uint32_t(m.bits) != bits) {
      continue;
    }
    // _mode counts matching modes only. With depths 32, 16, 32 and X8R8G8B8 asked for, _mode 1
    // skips the 16-bit entry and returns the third.
    if (n++ == _mode) {
      *_result = display_mode_c{uint32_t(m.width), uint32_t(m.height), uint32_t(m.refresh), _format};
      return OK;
    }
  }
  return ERR_INVALIDCALL;
}

// The two formats are checked separately, never against each other: an R5G6B5 display with an
// X8R8G8B8 back buffer passes, windowed or not.
result_e direct3d_c::CheckDeviceType(uint32_t _adapter, device_type_e _type, format_e _displayFormat, format_e _backBufferFormat, bool _windowed) const {
  if (_adapter != 0 || _type == DEVTYPE_SW || !displayFormat(_displayFormat)) {
    return ERR_NOTAVAILABLE;
  }
  if (_backBufferFormat != FMT_A8R8G8B8 && _backBufferFormat != FMT_X8R8G8B8 && _backBufferFormat != FMT_R5G6B5) {
    return ERR_NOTAVAILABLE;
  }
  (void)_windowed;
  return OK;
}

result_e direct3d_c::CheckDeviceFormat(uint32_t _adapter, device_type_e _type, format_e _adapterFormat, uint32_t _usage, resource_type_e _resource,
                                       format_e _format) const {
  if (_adapter != 0 || _type == DEVTYPE_SW) {
    return ERR_INVALIDCALL;
  }
  // Answered before the table lookup because this code asks about a drawing feature, not about a
  // format that stores pixels.
  if (_format == FMT_INST) {
    return OK;  // several instances of a stream can be drawn
  }
  const format_info_c* info = findFormat(_format);
  if (!info) {
    return ERR_NOTAVAILABLE;
  }
  if ((_usage & USAGE_DEPTHSTENCIL) && (!info->depth || _resource == RTYPE_VOLUMETEXTURE)) {
    return ERR_NOTAVAILABLE;
  }
  // A depth format asked for without the depth-stencil usage passes only as a surface or a plain
  // texture, not as a cube or volume.
  if (!(_usage & USAGE_DEPTHSTENCIL) && info->depth && _resource != RTYPE_SURFACE && _resource != RTYPE_TEXTURE) {
    return ERR_NOTAVAILABLE;
  }
  if ((_usage & USAGE_RENDERTARGET) && (!info->renderTarget || _resource == RTYPE_VOLUMETEXTURE)) {
    return ERR_NOTAVAILABLE;
  }
  if (_resource == RTYPE_VOLUMETEXTURE && info->compressed) {
    return ERR_NOTAVAILABLE;
  }
  return OK;
}

// No pairing is refused for its combination: any render target format goes with any depth format.
result_e direct3d_c::CheckDepthStencilMatch(uint32_t _adapter, device_type_e _type, format_e, format_e _renderTargetFormat, format_e _depthFormat) const {
  const format_info_c* target = findFormat(_renderTargetFormat);
  const format_info_c* depth = findFormat(_depthFormat);
  if (_adapter != 0 || !target || !depth || !depth->depth || !target->renderTarget) {
    return ERR_NOTAVAILABLE;
  }
  return OK;
}

result_e direct3d_c::CheckDeviceMultiSampleType(uint32_t _adapter, device_type_e, format_e _format, bool, uint32_t _multisample,
                                                uint32_t* _qualityLevels) const {
  // Two and four samples, as the types of those counts or as the two qualities of the
  // non-maskable type.
  const format_info_c* info = findFormat(_format);
  bool offered = _adapter == 0 && info && (info->renderTarget || info->depth) && samplesOf(_multisample, 0) >= 0;
  // Written on refusal too, as 0, so the caller never reads a stale count.
  if (_qualityLevels) {
    *_qualityLevels = !offered ? 0 : _multisample == MULTISAMPLE_NONMASKABLE ? 2 : 1;
  }
  return offered ? OK : ERR_NOTAVAILABLE;
}

result_e direct3d_c::GetDeviceCaps(uint32_t _adapter, device_type_e _type, caps_c* _caps) const {
  if (_adapter != 0 || !_caps || _type == DEVTYPE_SW) {
    return ERR_INVALIDCALL;
  }
  *_caps = deviceCaps(_type);
  return OK;
}

result_e direct3d_c::CreateDevice(uint32_t _adapter, device_type_e _type, window_c* _window, uint32_t _behaviour, present_parameters_c* _parameters,
                                  std::unique_ptr<device_c>* _device) {
  if (_adapter != 0 || !_window || !_parameters || !_device || _type == DEVTYPE_SW) {
    return ERR_INVALIDCALL;
  }
  present_parameters_c& p = *_parameters;
  if (p.BackBufferFormat == FMT_UNKNOWN) {
    p.BackBufferFormat = desktopFormat();
  }
  // An A8R8G8B8 back buffer is no display format, so it is checked against an X8R8G8B8 display;
  // passing it for both would refuse it.
  if (CheckDeviceType(_adapter, _type, displayFormat(p.BackBufferFormat) ? p.BackBufferFormat : FMT_X8R8G8B8, p.BackBufferFormat, p.Windowed) != OK) {
    return ERR_INVALIDCALL;
  }
  if (p.EnableAutoDepthStencil) {
    const format_info_c* depth = findFormat(p.AutoDepthStencilFormat);
    if (!depth || !depth->depth) {
      return ERR_INVALIDCALL;
    }
  }
  // 0 means no multisampling and passes; only a negative count is a type or quality not offered.
  if (samplesOf(p.MultiSampleType, p.MultiSampleQuality) < 0) {
    return ERR_INVALIDCALL;
  }
  std::unique_ptr<device_c> device(new device_c(_window, deviceCaps(_type), p, _behaviour));
  device->state->setDefaults();
  // On failure the unique_ptr destroys the half-made device and *_device keeps its old value.
  if (!device->makeSwapImages()) {
    return ERR_OUTOFVIDEOMEMORY;
  }
  // Hands back the parameters as the device holds them, so the caller sees the values in use.
  p = device->state->parameters;
  *_device = std::move(device);
  return OK;
}

}  // namespace d3d9
