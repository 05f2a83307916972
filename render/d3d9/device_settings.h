#pragma once
// The user's render settings as one flag word, and a display mode request.

#include <cstdint>

class device_settings_c {
public:
  static constexpr uint32_t VSYNC = 0x1;
  static constexpr uint32_t STENCIL = 0x2;
  static constexpr uint32_t MULTISAMPLE = 0x80;
  static constexpr uint32_t DEPTH_DEEP = 0x1000;
  static constexpr uint32_t DEPTH_SHALLOW = 0x2000;
  static constexpr uint32_t QUALITY_HIGH = 0x100000;
  static constexpr uint32_t QUALITY_LOW = 0x200000;

  uint32_t flags = 0;

  // Sets or clears the bits; a preference pair that ends up with both bits set is cleared.
  void setFlag(uint32_t _mask, bool _on);
  bool hasFlag(uint32_t _mask) const { return (flags & _mask) != 0; }
  // Negative: low quality; positive: high; 0: neither.
  void setMultisampleLevel(int _level);
  int getDepthPreference() const { return preference(DEPTH_DEEP, DEPTH_SHALLOW); }
  int getMultisamplePreference() const { return preference(QUALITY_HIGH, QUALITY_LOW); }

private:
  int preference(uint32_t _plus, uint32_t _minus) const;
};

// Width, height, bits per pixel, refresh rate; all zero stands for the desktop mode.
struct display_mode_c {
  int32_t width = 0, height = 0, bits = 0, refreshRate = 0;
  bool operator==(const display_mode_c& _o) const {
    return width == _o.width && height == _o.height && bits == _o.bits && refreshRate == _o.refreshRate;
  }
  bool operator<(const display_mode_c& _o) const;
};
