/*
 * Turns one global script table into a road or terrain-patch record. Both read functions start
 * from a default-constructed struct, overwrite it key by key, and settle the lod last, since the
 * quality argument can overrule the table.
 */
#include "game/mission/level_tables.h"

#include <algorithm>

#include "foundation/script/script.h"

road_definition_s road_definition_s::read(script_c& _script, const char* _name, int _lodQuality)
{
  road_definition_s road;
  road.name = _name;
  road.fx = _script.getTableString(_name, "fx", "");
  road.color1 = _script.getTableString(_name, "color1", "");
  road.color2 = _script.getTableString(_name, "color2", "");
  // The fallback is the member's own initial value, so numeric defaults live in the struct: a
  // table without "fadeout" keeps 50.
  road.v_scale = _script.getTableFloat(_name, "v_scale", road.v_scale);
  road.width = _script.getTableFloat(_name, "width", road.width);
  road.y = _script.getTableFloat(_name, "y", road.y);
  road.alt_lm = _script.getTableBool(_name, "alt_lm", road.alt_lm);
  road.ccw = _script.getTableBool(_name, "ccw", road.ccw);
  road.fadeout = _script.getTableFloat(_name, "fadeout", road.fadeout);
  road.waves_speed = _script.getTableFloat(_name, "waves_speed", road.waves_speed);
  road.waves_speed2 = _script.getTableFloat(_name, "waves_speed2", road.waves_speed2);
  road.waves_phase = _script.getTableFloat(_name, "waves_phase", road.waves_phase);
  road.waves_offset = _script.getTableFloat(_name, "waves_offset", road.waves_offset);
  road.waves_scaling = _script.getTableFloat(_name, "waves_scaling", road.waves_scaling);
  road.waves_scale_factor = _script.getTableFloat(_name, "waves_scale_factor", road.waves_scale_factor);
  road.threshold = _script.getTableInt(_name, "threshold", road.threshold);
  road.lod = std::clamp(_script.getTableInt(_name, "lod", 1), MIN_LOD, MAX_LOD);
  // Must follow the clamp, as it overrides the table: at quality 1 a lod of 7 still ends as 1.
  if (_lodQuality < 2) road.lod = MIN_LOD;
  return road;
}

patch_definition_s patch_definition_s::read(script_c& _script, const char* _name, int _lodQuality)
{
  patch_definition_s patch;
  patch.name = _name;
  patch.fx = _script.getTableString(_name, "fx", "");
  patch.color1 = _script.getTableString(_name, "color1", "");
  patch.color2 = _script.getTableString(_name, "color2", "");
  patch.detail_map = _script.getTableString(_name, "detail_map", "");
  patch.center = _script.getTableVec3(_name, "center", patch.center);
  patch.width = _script.getTableFloat(_name, "width", patch.width);
  patch.height = _script.getTableFloat(_name, "height", patch.height);
  patch.rotation = _script.getTableFloat(_name, "rotation", patch.rotation);
  // The fallback here is a literal, so changing the struct's initial value would not alter what a
  // table without the key gets.
  patch.alt_lm = _script.getTableBool(_name, "alt_lm", true);
  patch.alt_lm2 = _script.getTableBool(_name, "alt_lm", true);
  patch.detail_scale = _script.getTableFloat(_name, "detail_scale", patch.detail_scale);
  // Only a quality of exactly 3 raises the default to 2. A value in the table replaces that
  // default and is then clamped, so 150 becomes 100.
  patch.lod = std::clamp(_script.getTableInt(_name, "lod", _lodQuality == 3 ? 2 : 1), MIN_LOD, MAX_LOD);
  if (_lodQuality < 2) patch.lod = MIN_LOD;
  return patch;
}
