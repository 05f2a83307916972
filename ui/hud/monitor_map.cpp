/*
 * Answers texture queries from the shared target, if there is one.
 */
#include "ui/hud/monitor_map.h"

const texture_source_c& monitor_map_c::getSource(float _time) const
{
  // A reference cannot be null, hence the empty source.
  return target_ ? target_->getSource(_time) : getEmptySource();
}

texture_res_c* monitor_map_c::getTexture(float _time) { return target_ ? target_->getTexture(_time) : nullptr; }
