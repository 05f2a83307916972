#pragma once
// The one sort of the render frame: a single counting pass over 1024 buckets, used for the layer
// lists (by view-space depth) and for the lights (by luminance). No comparisons, and no allocation
// once the scratch arrays have grown.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/render_layers.h"

class null_object_c;
class light_c;
class mat4x3_c;

constexpr int SORT_BUCKET_COUNT = 1024;

class counting_sorter_c {
 public:
  // The bucket of a key in [_min, _max]: round-to-nearest((key - min) * 1023 / (max - min)).
  // Keys outside the range or not finite land in the end buckets (NaN in bucket 0), so a
  // degenerate bound never indexes outside the histogram.
  static int bucketOf(float _key, float _min, float _max);

  // Orders _count items by their keys, overwriting the keys with their bucket numbers. Ascending
  // keeps the input order inside a bucket; descending reverses it. _out must hold _count items.
  template <class T>
  void sort(T* _out, const T* _in, float* _keys, int _count, float _min, float _max, bool _descending) {
    if (_count <= 0)
      return;
    if (_count == 1) {
      _out[0] = _in[0];
      return;
    }
    countBuckets(_keys, _count, _min, _max);
    for (int i = 0; i < _count; ++i) {
      const int position = static_cast<int>(histogram_[static_cast<int>(_keys[i])]++);
      _out[_descending ? _count - 1 - position : position] = _in[i];
    }
  }

  // Layer list sorted by the view-space depth of each node's box centre (larger is farther).
  // All keys equal (or no finite key): the input order.
  void sortByDepth(std::vector<null_object_c*>& _out, const std::vector<null_object_c*>& _in,
                   const mat4x3_c& _view, bool _descending);

  // Lights by max(0, luminance x intensity), brightest first; all keys equal keeps the order.
  void sortLightsByLuminance(std::vector<light_c*>& _out, const std::vector<light_c*>& _in);

  // The ten sorted lists of a pass: layer i only when byte i of the options' layerEnabled is set
  // and the list is not empty (else emptied); layers 5 to 9 back to front, layers 0 to 4 front to
  // back when the scene tests depth, else back to front.
  void sortLayers(std::vector<null_object_c*> (&_sorted)[RENDER_LAYER_COUNT], const render_layers_c& _layers,
                  const mat4x3_c& _view, bool _sceneDepthTest, const render_options_c& _options);

  // The bucket keys after the last sort (for tests of the bucket arithmetic).
  const std::vector<float>& getKeys() const { return keys_; }

 private:
  // Keys from _keyOf; only finite keys set the range, so one degenerate item cannot flatten the
  // others. An empty range (all keys equal, or none finite) keeps the input order.
  template <class T, class F>
  void sortByKeys(std::vector<T>& _out, const std::vector<T>& _in, bool _descending, F _keyOf) {
    const int count = static_cast<int>(_in.size());
    _out.resize(_in.size());
    keys_.resize(_in.size());
    float smallest = FLT_MAX;
    float largest = -FLT_MAX;
    for (int i = 0; i < count; ++i) {
      const float key = _keyOf(_in[i]);
      keys_[i] = key;
      if (std::isfinite(key)) {
        smallest = std::min(smallest, key);
        largest = std::max(largest, key);
      }
    }
    if (largest - smallest > 0.0f)
      sort(_out.data(), _in.data(), keys_.data(), count, smallest, largest, _descending);
    else
      _out = _in;
  }

  void countBuckets(float* _keys, int _count, float _min, float _max);

  std::vector<uint32_t> histogram_;
  std::vector<float> keys_;
};

// Luminance of a light: 0.3 r + 0.59 g + 0.11 b of its colour, times its intensity.
float getLightLuminance(const light_c& _light);
