#pragma once
// The derived values of one effect draw, read from the scene objects of the draw. Textures of
// maps and the named values of the shader parameter set are added by the renderer, which knows
// its texture resources.

#include <vector>

#include "render/d3d9/effect.h"

class camera_c;
class entity_c;
class fog_c;
class null_object_c;
class projector_c;
class scene_c;
class surface_c;

struct effect_draw_c {
  const std::vector<mat4x3_c>* palette = nullptr;  // may be null
  null_object_c* node = nullptr;  // may be null
  surface_c* surface = nullptr;  // may be null
  camera_c* camera = nullptr;  // must be given
  projector_c* projector = nullptr;  // first directional light, may be null
  entity_c* light = nullptr;  // first point light, may be null
  scene_c* scene = nullptr;  // must be given
  float dissolve = 0;  // the node's complete dissolve
  int viewportWidth = 0, viewportHeight = 0;
  const fog_c* fog = nullptr;  // may be null
};

// World, view and projection products, camera, light, surface colours, time, box and fog.
void gatherEffectValues(const effect_draw_c& _draw, effect_bind_c* _values);
