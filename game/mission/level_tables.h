#pragma once
// The shared level tables of "levels/initialize.lua" that the level keeps: the road and the
// terrain-patch definitions, read entry by entry from global tables named by an array.

#include <string>
#include <vector>

#include "foundation/math/vector.h"

class script_c;

// One entry of "roads": how a road along a walk path is drawn.
struct road_definition_s {
  static constexpr int MIN_LOD = 1;
  static constexpr int MAX_LOD = 10;
  std::string name;
  std::string fx;
  std::string color1;
  std::string color2;
  float v_scale = 0.0f;
  float width = 0.0f;
  float y = -1.0f;
  bool alt_lm = false;
  bool ccw = false;
  float fadeout = 50.0f;
  float waves_speed = 0.1f;
  float waves_speed2 = 0.2f;
  float waves_phase = 0.7f;
  float waves_offset = 0.5f;
  float waves_scaling = 0.0f;
  float waves_scale_factor = 2.0f;
  int threshold = 0;
  int lod = 1;

  // Reads the global table _name; "lod" is held in 1..10 and 1 when _lodQuality is below 2.
  static road_definition_s read(script_c& _script, const char* _name, int _lodQuality);
};

// One entry of "terrain_patches": a textured patch laid on the terrain where a scene object
// names it.
struct patch_definition_s {
  static constexpr int MIN_LOD = 1;
  static constexpr int MAX_LOD = 100;
  std::string name;
  std::string fx;
  std::string color1;
  std::string color2;
  std::string detail_map;
  vec3_c center{0, 0, 0};
  float width = 50.0f;
  float height = 50.0f;
  float rotation = 0.0f;
  // "alt_lm" gives both flags.
  bool alt_lm = true;
  bool alt_lm2 = true;
  float detail_scale = 1.0f;
  int lod = 1;

  // Reads the global table _name; "lod" defaults to 2 under _lodQuality 3, is held in 1..100 and
  // is 1 when _lodQuality is below 2.
  static patch_definition_s read(script_c& _script, const char* _name, int _lodQuality);
};
