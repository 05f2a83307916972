#pragma once
// What a scene pass hands the renderer: the ten layer lists that drawable nodes append themselves
// to, and the options of the pass.

#include <cstdint>
#include <vector>

class null_object_c;

// The render layers in drawing order; the numbers are those of the effect passes' "layer"
// annotation.
enum render_layer_e {
  RENDER_LAYER_PRE_PRE_OPAQUE = 0,
  RENDER_LAYER_PATCH = 1,
  RENDER_LAYER_PRE_OPAQUE = 2,
  RENDER_LAYER_OPAQUE = 3,
  RENDER_LAYER_POST_OPAQUE = 4,
  RENDER_LAYER_SHADOW = 5,
  RENDER_LAYER_PRE_TRANSPARENT = 6,
  RENDER_LAYER_TRANSPARENT = 7,
  RENDER_LAYER_POST_TRANSPARENT = 8,
  RENDER_LAYER_FX = 9,
};

constexpr int RENDER_LAYER_COUNT = 10;

// "pre_pre_opaque", "patch", ... "fx"; null outside 0..9.
const char* getRenderLayerName(int _layer);
// The layer of a name (exact spelling); -1 for any other text.
int findRenderLayer(const char* _name);

// Ten growable arrays of non-owning node pointers, one per layer.
class render_layers_c {
 public:
  std::vector<null_object_c*> layers[RENDER_LAYER_COUNT];

  // Appends at the end of the layer's array; duplicates are not checked. Layers outside 0..9
  // are ignored.
  void append(int _layer, null_object_c* _node);
  // Every array to size 0, capacity kept.
  void clear();

  std::vector<null_object_c*>& operator[](int _layer) { return layers[_layer]; }
  const std::vector<null_object_c*>& operator[](int _layer) const { return layers[_layer]; }

  // The one process-wide set, made at first use.
  static render_layers_c& getShared();
};

// The options of one render pass, filled by the caller of a scene render.
class render_options_c {
 public:
  // Bits of the flag word.
  static constexpr uint32_t DRAW_GEOMETRY = 0x1;
  static constexpr uint32_t DRAW_RIGGED = 0x2;
  static constexpr uint32_t DRAW_SPRITES = 0x4;
  static constexpr uint32_t DRAW_FLARES = 0x8;
  static constexpr uint32_t DRAW_EMITTERS = 0x10;
  static constexpr uint32_t DRAW_TERRAIN = 0x20;
  static constexpr uint32_t PRE_SCENE_EFFECTS = 0x1000;
  static constexpr uint32_t POST_SCENE_EFFECTS = 0x2000;
  static constexpr uint32_t DEBUG_SKELETONS = 0x1000000;
  static constexpr uint32_t DEBUG_BOUNDING_BOXES = 0x2000000;
  static constexpr uint32_t DEBUG_SHADOW_VOLUMES = 0x4000000;
  static constexpr uint32_t DEFAULT_FLAGS = 0x00FFFFFF;

  float dissolveScale = 1.0f;
  float lodScale = 1.0f;
  float spareScale = 1.0f;
  bool useEffects = true;
  bool mirrored = false;
  bool wireframe = false;
  bool layerEnabled[RENDER_LAYER_COUNT] = {true, true, true, true, true, true, true, true, true, true};
  uint32_t flags = DEFAULT_FLAGS;
};
