// The shipped fighter's gear and flaps (models/demo_fighter.ent, written by the build): the nodes a
// plane's body runs from time 0 (out) to time 1 (in), found by the start of their names. Out, every
// wheel reaches down to the bottom of the fighter's rigid body (1.5 below its centre,
// planes/demo_fighter.lua), where the ground holds it; in, the main legs lie along the wings'
// underside, under the wings' top and inside their span, and the nose leg inside the fuselage. Out,
// a flap's trailing edge hangs below its hinge; in, it is level with it.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "render/geometry_source.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/object_stream.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

constexpr const char* FIGHTER = "models/demo_fighter.ent";
// The rigid body's half height; the fuselage's half width and height; the wing's top, span and
// trailing edge.
constexpr float GROUND = -1.5f, FUSELAGE = 0.8f, WING_TOP = -0.05f, WING_SPAN = 5.5f, TRAILING_EDGE = -1.25f;

struct extent_s {
  vec3_c low{1e30f, 1e30f, 1e30f}, high{-1e30f, -1e30f, -1e30f};
};

// The node's vertices in the fighter's space at animation time _time.
extent_s extentAt(geom_object_c& _node, float _time) {
  _node.setTime(_time);
  const mat4x3_c& place = _node.getLocalTransformation();
  extent_s e;
  for (const vec3_c& p : _node.getModel(0)->getGeometrySource().getMeshes()[0]->positions) {
    const vec3_c v = p * place;
    e.low = vec3_c(std::min(e.low.x, v.x), std::min(e.low.y, v.y), std::min(e.low.z, v.z));
    e.high = vec3_c(std::max(e.high.x, v.x), std::max(e.high.y, v.y), std::max(e.high.z, v.z));
  }
  return e;
}

std::unique_ptr<aggregate_c> loadFighter() {
  std::ifstream in(std::string(VO_GAME_DATA_DIR) + "/" + FIGHTER, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  memory_fs_c fs;
  fs.files["models\\demo_fighter.ent"] = bytes;
  return std::unique_ptr<aggregate_c>(loadObjectFile<aggregate_c>(FIGHTER, &fs));
}

geom_object_c* member(aggregate_c& _fighter, const std::string& _name) {
  for (int i = 0; i < _fighter.countObjects(); ++i)
    if (_fighter.getObject(i)->getName() == _name) return dynamic_cast<geom_object_c*>(_fighter.getObject(i));
  return nullptr;
}

TEST(fighter_parts_test, GearStandsOnTheGroundOutAndHidesIn) {
  const std::unique_ptr<aggregate_c> fighter = loadFighter();
  ASSERT_NE(fighter, nullptr) << "the build writes " << FIGHTER;
  for (const char* name : {"wheel_left", "wheel_right", "wheel_nose"}) {
    SCOPED_TRACE(name);
    geom_object_c* leg = member(*fighter, name);
    ASSERT_NE(leg, nullptr);
    const extent_s out = extentAt(*leg, 0.0f), in = extentAt(*leg, 1.0f);
    EXPECT_NEAR(out.low.y, GROUND, 0.01f);
    if (std::string(name) == "wheel_nose") {
      EXPECT_GE(in.low.y, -FUSELAGE);
      EXPECT_LE(in.high.y, FUSELAGE);
      EXPECT_GE(in.low.x, -FUSELAGE);
      EXPECT_LE(in.high.x, FUSELAGE);
    } else {
      EXPECT_LE(in.high.y, WING_TOP);
      // Along the wing, between the fuselage and the wing's tip.
      EXPECT_GE(std::min(std::abs(in.low.x), std::abs(in.high.x)), FUSELAGE);
      EXPECT_LE(std::max(std::abs(in.low.x), std::abs(in.high.x)), WING_SPAN);
      // Folded: lying flat, wider than high.
      EXPECT_GT(in.high.x - in.low.x, 2 * (in.high.y - in.low.y));
    }
  }
}

TEST(fighter_parts_test, FlapsHangFromTheTrailingEdgeOutAndLieLevelIn) {
  const std::unique_ptr<aggregate_c> fighter = loadFighter();
  ASSERT_NE(fighter, nullptr) << "the build writes " << FIGHTER;
  for (const char* name : {"flap_left", "flap_right"}) {
    SCOPED_TRACE(name);
    geom_object_c* flap = member(*fighter, name);
    ASSERT_NE(flap, nullptr);
    const extent_s out = extentAt(*flap, 0.0f), in = extentAt(*flap, 1.0f);
    // Behind the trailing edge, in both.
    EXPECT_LE(in.high.z, TRAILING_EDGE + 0.01f);
    EXPECT_LE(out.high.z, TRAILING_EDGE + 0.1f);
    // In: a flat plate; out: turned down by some 45 degrees over its 0.9 depth.
    EXPECT_LT(in.high.y - in.low.y, 0.2f);
    EXPECT_GT(out.high.y - out.low.y, 0.6f);
    EXPECT_LT(out.low.y, in.low.y - 0.55f);
  }
}

}  // namespace
