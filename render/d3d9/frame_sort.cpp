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
  uint32_t sum = 0;
  for (uint32_t& counter : histogram_) {
    const uint32_t n = counter;
    counter = sum;
    sum += n;
  }
}

void counting_sorter_c::sortByDepth(std::vector<null_object_c*>& _out, const std::vector<null_object_c*>& _in,
                                    const mat4x3_c& _view, bool _descending) {
  const int count = static_cast<int>(_in.size());
  _out.resize(_in.size());
  keys_.resize(_in.size());
  float smallest = FLT_MAX;
  float largest = -FLT_MAX;
  for (int i = 0; i < count; ++i) {
    null_object_c* node = _in[i];
    const vec3_c world = node->getBoundingBox().getCenter() * node->getWorldTransformation();
    const float key = (world * _view).z;
    keys_[i] = key;
    // Only finite depths set the range, so one degenerate node cannot flatten the others.
    if (std::isfinite(key)) {
      if (key < smallest)
        smallest = key;
      if (key > largest)
        largest = key;
    }
  }
  if (largest - smallest > 0.0f)
    sort(_out.data(), _in.data(), keys_.data(), count, smallest, largest, _descending);
  else
    _out = _in;
}

float getLightLuminance(const light_c& _light) {
  const color_c& c = _light.getColor();
  return (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * _light.getIntensity();
}

void counting_sorter_c::sortLightsByLuminance(std::vector<light_c*>& _out, const std::vector<light_c*>& _in) {
  const int count = static_cast<int>(_in.size());
  _out.resize(_in.size());
  keys_.resize(_in.size());
  float smallest = FLT_MAX;
  float largest = -FLT_MAX;
  for (int i = 0; i < count; ++i) {
    const float key = std::max(0.0f, getLightLuminance(*_in[i]));
    keys_[i] = key;
    if (std::isfinite(key)) {
      smallest = std::min(smallest, key);
      largest = std::max(largest, key);
    }
  }
  if (largest - smallest > 0.0f)
    sort(_out.data(), _in.data(), keys_.data(), count, smallest, largest, true);
  else
    _out = _in;
}

void counting_sorter_c::sortLayers(std::vector<null_object_c*> (&_sorted)[RENDER_LAYER_COUNT],
                                   const render_layers_c& _layers, const mat4x3_c& _view, bool _sceneDepthTest,
                                   const render_options_c& _options) {
  for (int i = 0; i < RENDER_LAYER_COUNT; ++i) {
    if (_options.layerEnabled[i] && !_layers[i].empty()) {
      const bool descending = i >= RENDER_LAYER_SHADOW || !_sceneDepthTest;
      sortByDepth(_sorted[i], _layers[i], _view, descending);
    } else {
      _sorted[i].clear();
    }
  }
}
