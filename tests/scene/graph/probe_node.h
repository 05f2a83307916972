#pragma once
// A drawable node for group tests: fixed bounds, drawn in the layers it is given, and a counter of
// destructions.

#include "render/render_layers.h"
#include "scene/null_object.h"

class probe_node_c : public null_object_c {
public:
  static inline int destroyed = 0;

  explicit probe_node_c(const char* _name = "probe", const aa_box_c& _bounds = aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1)),
                        unsigned _layers = 1u << RENDER_LAYER_OPAQUE)
      : null_object_c(_name), bounds(_bounds), layers(_layers) {
    enableFlags(VISIBLE);
  }
  probe_node_c(const probe_node_c& _other) = default;
  ~probe_node_c() override { ++destroyed; }

  uint32_t getClassId() const override { return fourCC("PRBE"); }
  probe_node_c* clone() const override { return new probe_node_c(*this); }
  const aa_box_c& getBoundingBox() override { return bounds; }
  void collectRenderItems(entity_c*, const vec4_c*, const render_options_c*, render_layers_c& _layers) override {
    for (int j = 0; j < RENDER_LAYER_COUNT; ++j)
      if (layers & (1u << j)) _layers.append(j, this);
  }

  aa_box_c bounds;
  unsigned layers;
};

// True when the layer's list holds the node.
inline bool inLayer(const render_layers_c& _layers, int _layer, const null_object_c* _node) {
  for (const null_object_c* n : _layers[_layer])
    if (n == _node) return true;
  return false;
}
