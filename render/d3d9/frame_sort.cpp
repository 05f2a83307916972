/*
 * Turns sort keys into bucket numbers and bucket counts into start positions, which the sort
 * template in the header uses to place the items. The other methods supply the keys: view depth
 * for nodes, luminance for lights. Histogram and keys are members reused between calls, so one
 * sorter cannot run two sorts at the same time.
 */
#include "render/d3d9/frame_sort.h"

#include <cfloat>
#include <cmath>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "scene/box.h"
#include "scene/light.h"
#include "scene/null_object.h"

int counting_sorter_c::bucketOf(float _key, float _min, float _max) {
  // Double keeps (max - min) finite for any pair of floats.
  const double range = static_cast<double>(_max) - static_cast<double>(_min);
  // For the range 0 to 10, key 5 gives 511.5, which the default rounding mode takes to the even
  // 512. Equal bounds give 0 times infinity, a NaN, which must be caught before the cast to int.
  const double value = (static_cast<double>(_key) - _min) * ((SORT_BUCKET_COUNT - 1) / range);
  if (std::isnan(value))
    return 0;
  if (value <= 0.0)
    return 0;
  if (value >= SORT_BUCKET_COUNT - 1)
    return SORT_BUCKET_COUNT - 1;
  return static_cast<int>(std::nearbyint(value));
}

void counting_sorter_c::countBuckets(float* _keys, int _count, float _min, float _max) {
  histogram_.assign(SORT_BUCKET_COUNT, 0u);
  for (int i = 0; i < _count; ++i) {
    const int bucket = bucketOf(_keys[i], _min, _max);
    _keys[i] = static_cast<float>(bucket);
    ++histogram_[bucket];
  }
  // Counts become start positions: 2, 0, 3 turns into 0, 2, 2. sort() then advances a bucket's
  // start with each item it places.
  uint32_t sum = 0;
  for (uint32_t& counter : histogram_) {
    const uint32_t n = counter;
    counter = sum;
    sum += n;
  }
}

void counting_sorter_c::sortByDepth(std::vector<null_object_c*>& _out, const std::vector<null_object_c*>& _in,
                                    const mat4x3_c& _view, bool _descending) {
  sortByKeys(_out, _in, _descending, [&](null_object_c* _node) {
    const vec3_c world = _node->getBoundingBox().getCenter() * _node->getWorldTransformation();
    return (world * _view).z;
  });
}

float getLightLuminance(const light_c& _light) {
  const color_c& c = _light.getColor();
  return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * _light.getIntensity();
}

void counting_sorter_c::sortLightsByLuminance(std::vector<light_c*>& _out, const std::vector<light_c*>& _in) {
  sortByKeys(_out, _in, true, [](light_c* _light) { return std::max(0.0f, getLightLuminance(*_light)); });
}

void counting_sorter_c::sortLayers(std::vector<null_object_c*> (&_sorted)[RENDER_LAYER_COUNT],
                                   const render_layers_c& _layers, const mat4x3_c& _view, bool _sceneDepthTest,
                                   const render_options_c& _options) {
  for (int i = 0; i < RENDER_LAYER_COUNT; ++i) {
    if (_options.layerEnabled[i] && !_layers[i].empty()) {
      // Front to back lets the depth test reject hidden pixels early. Without that test later
      // draws cover earlier ones, so the farthest has to come first.
      const bool descending = i >= RENDER_LAYER_SHADOW || !_sceneDepthTest;
      sortByDepth(_sorted[i], _layers[i], _view, descending);
    } else {
      _sorted[i].clear();
    }
  }
}
