#pragma once
// The lights of one render pass: up to eight directional lights for the fixed-function slots, the
// point lights that drawers bind per object, and the light whose stencil shadows are darkened.

#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"

class light_c;
class scene_c;
class counting_sorter_c;

constexpr int MAX_FRAME_LIGHTS = 8;

// One point light as the lit terrain shader reads it.
struct terrain_light_s {
  vec3_c position{0.0f, 0.0f, 0.0f};
  float range = 0.0f;
  vec3_c attenuation{1.0f, 0.0f, 0.0f};
  color_c color{0.0f, 0.0f, 0.0f};
};

class frame_lights_c {
 public:
  std::vector<light_c*> directionalLights;
  std::vector<light_c*> pointLights;
  light_c* shadowLight = nullptr;

  // Chooses the lights of a pass from the scene's own light list.
  void select(scene_c& _scene, counting_sorter_c& _sorter);
  // The same from any list of lights: those with the diffuse or specular bit and a luminance
  // above 0, brightest first; the first eight distant ones become directional lights, every point
  // light stays in the point list (spot lights light nothing); the shadow light is the first
  // distant or point light that lights diffusely and casts shadows.
  void select(const std::vector<light_c*>& _lights, counting_sorter_c& _sorter);
  // Empties the lists at the end of a pass.
  void clear();

  // Sorts the point lights by distance from _position, nearest first, and returns how many of
  // them fit into the slots the directional lights leave free.
  int orderPointLightsFor(const vec3_c& _position);

  // The (at most two) point lights of a lit terrain patch with the box (_min, _max): nearest to
  // the box centre first, diffuse only, within half the box diagonal plus the light's range.
  // Reorders the point list; returns the number taken, _out[taken..1] left at their defaults.
  int chooseTerrainLights(const vec3_c& _min, const vec3_c& _max, terrain_light_s (&_out)[2]);

 private:
  std::vector<light_c*> collected_;
  std::vector<light_c*> sorted_;
};
