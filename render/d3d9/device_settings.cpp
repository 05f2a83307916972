/*
 * Edits the flag word so that setFlag leaves no opposing preference pair fully set, reads such a
 * pair back as one sign, and orders display modes.
 */
#include "render/d3d9/device_settings.h"

#include <initializer_list>
#include <tuple>

void device_settings_c::setFlag(uint32_t _mask, bool _on) {
  if (_on)
    flags |= _mask;
  else
    flags &= ~_mask;
  // Opposites cancel: adding DEPTH_SHALLOW 0x2000 to DEPTH_DEEP 0x1000 leaves neither bit.
  for (uint32_t pair : {DEPTH_DEEP | DEPTH_SHALLOW, QUALITY_HIGH | QUALITY_LOW})
    if ((flags & pair) == pair) flags &= ~pair;
}

void device_settings_c::setMultisampleLevel(int _level) {
  flags &= ~(QUALITY_HIGH | QUALITY_LOW);
  if (_level < 0) flags |= QUALITY_LOW;
  if (_level > 0) flags |= QUALITY_HIGH;
}

int device_settings_c::preference(uint32_t _plus, uint32_t _minus) const {
  const bool plus = flags & _plus, minus = flags & _minus;
  if (plus == minus) return 0;
  return plus ? 1 : -1;
}

bool display_mode_c::operator<(const display_mode_c& _o) const {
  return std::tie(width, height, bits, refreshRate) < std::tie(_o.width, _o.height, _o.bits, _o.refreshRate);
}
