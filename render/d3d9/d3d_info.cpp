/*
 * Answers capability questions from one stored device record. initCaps fills the record and sets
 * the processing mode, and the queries combine the two: in the software view they return fixed
 * limits, otherwise the hardware's own. needsSoftwareGeometry asks for the hardware limits even in
 * mixed mode, because it decides which side does the work.
 */
#include "render/d3d9/d3d_info.h"

#include <algorithm>

#include "render/d3d9/adapter_calls.h"
#include "render/d3d9/device_calls.h"

using namespace d3d9;

bool d3d_info_c::supportsVertexShader(uint32_t _major, uint32_t _minor, bool _software) const {
  if (softwareView(_software)) return _major < 3 || (_major == 3 && _minor == 0);
  return caps_.VertexShaderVersion >= vertexShaderVersion(_major, _minor);
}

bool d3d_info_c::supportsPixelShader(uint32_t _major, uint32_t _minor) const {
  return caps_.PixelShaderVersion >= pixelShaderVersion(_major, _minor);
}

uint32_t d3d_info_c::maxBlendMatrices(bool _software) const {
  return softwareView(_software) ? 4 : caps_.MaxVertexBlendMatrices;
}

uint32_t d3d_info_c::maxBlendIndex(bool _software) const {
  if (softwareView(_software)) return 255;
  const uint32_t index = caps_.MaxVertexBlendMatrixIndex;
  if (!(caps_.DeclTypes & DTCAPS_UBYTE4) || index == 0) return 0;
  // Only half of the reported index range counts as usable. A reported 37 gives 38 / 2 = 19 pairs
  // and a highest index of 18, just what needsSoftwareGeometry asks for; 36 gives 17 and falls
  // short.
  const uint32_t pairs = (index + 1) / 2;
  return pairs > 0 ? pairs - 1 : 0;
}

bool d3d_info_c::needsSoftwareGeometry(bool _usesVertexShader, int _weights) const {
  if (mode_ == MODE_SOFTWARE) return true;
  if (mode_ != MODE_MIXED) return false;
  if (_usesVertexShader) return !supportsVertexShader(1, 1, false);
  return _weights != 0 && (maxBlendMatrices(false) < uint32_t(_weights) || maxBlendIndex(false) < 18);
}

uint32_t d3d_info_c::maxUserClipPlanes(bool _software) const {
  return softwareView(_software) ? 6 : caps_.MaxUserClipPlanes;
}

uint32_t d3d_info_c::maxTextureStages() const {
  return std::min({caps_.MaxTextureBlendStages, caps_.MaxSimultaneousTextures, 8u});
}

bool d3d_info_c::initCaps(uint32_t _adapter, device_type_e _type, const adapter_calls_c& _adapterCalls,
                          device_calls_c& _device, int _mode) {
  // Clearing first means that a failed read leaves hardware mode without instancing.
  clearCaps();
  if (_device.GetDeviceCaps(&caps_) != OK) return false;
  mode_ = _mode;
  if (caps_.VertexShaderVersion >= vertexShaderVersion(3, 0)) {
    instancing_ = true;
  } else if (_adapterCalls.CheckDeviceFormat(_adapter, _type, FMT_X8R8G8B8, 0, RTYPE_SURFACE, FMT_INST) == OK) {
    instancing_ = true;
    // Below shader 3.0 the format code written to this state switches instancing on.
    _device.SetRenderState(RS_POINTSIZE, FMT_INST);
  }
  return true;
}

void d3d_info_c::clearCaps() {
  caps_ = caps_c{};
  mode_ = MODE_HARDWARE;
  instancing_ = false;
}
