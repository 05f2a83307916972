// Clouds as a level script can ask for them: a pattern of parts of any counts, layers of any
// counts, heights and seeds, and a camera that moves between frames. Whatever is asked, a pattern
// holds at most MAX_PATTERN_SPRITES sprites, a level MAX_LAYERS layers and MAX_COPIES copies.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>

#include "foundation/math/random.h"
#include "foundation/script/script.h"
#include "game/mission/sky/clouds.h"
#include "scene/aggregate.h"
#include "scene/camera.h"

namespace {

class reader_c {
public:
  reader_c(const uint8_t* _data, size_t _size) : data_(_data), size_(_size) {}
  int32_t next32()
  {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | next8();
    return int32_t(value);
  }
  uint8_t next8() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  std::clog.setstate(std::ios::badbit);  // the refusal lines
  reader_c in(_data, _size);
  // One pattern of up to 8 parts of any count (a negative one too).
  const int parts = 1 + in.next8() % 8;
  std::string text = "cloud_patterns = { 'p' }\np = { name = 'p', shader = 'fx/cloud.fx', seed = 3, parts = 'list' }\n";
  std::string list = "list = {";
  for (int i = 0; i < parts; ++i) {
    const std::string name = "part" + std::to_string(i);
    text += name + " = { count = " + std::to_string(in.next32()) +
            ", pos_min = {-50, -20, -50}, pos_max = {50, 20, 50}, sca_min = 1, sca_max = 2 }\n";
    list += " '" + name + "',";
  }
  text += list + " }\n";
  script_c script;
  script.load("patterns", nullptr, text.c_str());
  script.call(nullptr);

  mersenne_twister_c seeds(1);
  clouds_c clouds([] { return 3; }, &seeds);
  clouds.read_cloud_patterns(script);
  for (const auto& pattern : clouds.getPatterns()) {
    uint64_t sprites = 0;
    for (const auto& part : pattern.second->parts) sprites += part->count;
    if (sprites > clouds_c::MAX_PATTERN_SPRITES) std::abort();
  }

  // Layers until the input runs out (a count past the bound is refused, so are layers past theirs).
  camera_c camera("view");
  camera.setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  aggregate_c scene("scene");
  double now = 1.0;
  while (in.more()) {
    const int count = in.next32();
    const float low = float(int16_t(in.next8() << 8 | in.next8()));
    const float high = low + float(in.next8()) * 16.0f;
    try {
      clouds.addLayer("p", count, low, high, nullptr, 0.0f, in.next32());
    } catch (const std::length_error&) {
      if (clouds.getLayers().size() != clouds_c::MAX_LAYERS) std::abort();
    }
    camera.setTranslation(vec3_c(float(int8_t(in.next8())) * 1000.0f, 500.0f, float(int8_t(in.next8())) * 1000.0f));
    camera.setRotation(hpb_c(float(in.next8()) * 0.0246f, 0, 0));
    now += double(in.next8()) * 0.05;
    clouds.update(now, &camera, &scene);
    if (clouds.getLayers().size() > clouds_c::MAX_LAYERS || clouds.countCopies() > clouds_c::MAX_COPIES) std::abort();
  }
  clouds.clear();
  return 0;
}
