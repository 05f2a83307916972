#pragma once
// The device's capabilities and the questions the drawers ask of them. The software view (all
// vertex features available) applies in software vertex processing, and in mixed processing when
// the caller says software processing is in use.

#include <cstdint>

#include "platform/d3d9/caps.h"

class adapter_calls_c;
class device_calls_c;

class d3d_info_c {
public:
  enum mode_e { MODE_SOFTWARE = 0, MODE_MIXED = 1, MODE_HARDWARE = 2 };

  d3d_info_c() { clearCaps(); }

  bool supportsVertexShader(uint32_t _major, uint32_t _minor, bool _software) const;
  bool supportsPixelShader(uint32_t _major, uint32_t _minor) const;
  uint32_t maxBlendMatrices(bool _software) const;
  uint32_t maxBlendIndex(bool _software) const;
  uint32_t maxUserClipPlanes(bool _software) const;
  uint32_t maxTextureStages() const;
  // Whether geometry is processed in software: always in software mode; in mixed mode when the
  // hardware lacks vertex shader 1.1 for geometry drawn through a vertex shader, or, for blended
  // geometry without one, lacks the blend matrices for its _weights or 18 matrix indices.
  bool needsSoftwareGeometry(bool _usesVertexShader, int _weights) const;

  bool hasInstancing() const { return instancing_; }
  int getMode() const { return mode_; }
  const d3d9::caps_c& getCaps() const { return caps_; }

  // Reads the capabilities and probes instancing; false when the capabilities cannot be read.
  bool initCaps(uint32_t _adapter, d3d9::device_type_e _type, const adapter_calls_c& _adapterCalls,
                device_calls_c& _device, int _mode);
  // An empty record, hardware mode, no instancing.
  void clearCaps();

protected:
  bool softwareView(bool _software) const { return mode_ == MODE_SOFTWARE || (mode_ == MODE_MIXED && _software); }
  // Used by tests and by the set-up to install a record without a device.
  void setCaps(const d3d9::caps_c& _caps, int _mode) {
    caps_ = _caps;
    mode_ = _mode;
  }

private:
  d3d9::caps_c caps_;
  int mode_ = MODE_HARDWARE;
  bool instancing_ = false;
};
