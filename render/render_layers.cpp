/*
 * Translates between layer numbers and names, and fills and empties the per-layer node lists. A
 * number outside the range gives a null name, and append ignores it.
 */
#include "render/render_layers.h"

#include <cstring>

namespace {

// Indexed by layer number, so the order must match render_layer_e.
const char* const layerNames[RENDER_LAYER_COUNT] = {
    "pre_pre_opaque", "patch", "pre_opaque", "opaque", "post_opaque",
    "shadow", "pre_transparent", "transparent", "post_transparent", "fx",
};

}  // namespace

const char* getRenderLayerName(int _layer) {
  return _layer >= 0 && _layer < RENDER_LAYER_COUNT ? layerNames[_layer] : nullptr;
}

int findRenderLayer(const char* _name) {
  if (!_name) return -1;
  for (int i = 0; i < RENDER_LAYER_COUNT; ++i)
    if (std::strcmp(layerNames[i], _name) == 0) return i;
  return -1;
}

void render_layers_c::append(int _layer, null_object_c* _node) {
  if (_layer < 0 || _layer >= RENDER_LAYER_COUNT) return;
  layers[_layer].push_back(_node);
}

void render_layers_c::clear() {
  // The nodes themselves are not deleted.
  for (auto& layer : layers) layer.clear();
}

render_layers_c& render_layers_c::getShared() {
  static render_layers_c shared;
  return shared;
}
