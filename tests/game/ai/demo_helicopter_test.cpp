// The shipped demo helicopter: built from its script and generated model, it has its rotor nodes
// and weapons, takes off from the ground when ordered and reaches the point of a script goto.

#include "tests/game/ai/helicopter_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/ai/ai.h"
#include "game/ai/tracker_heli.h"
#include "game/objects/util/scene_tree.h"
#include "tools/demodata/demo_helicopter.h"

namespace {

class demo_helicopter_test : public helicopter_fixture_c {
protected:
  void SetUp() override
  {
    for (const char* name : {"units/demo_helicopter.lua", demo_helicopter::MODEL}) {
      fs.files[name] = shippedFile(name);
      ASSERT_FALSE(fs.files[name].empty()) << name;
      // Data files are opened by their program names, with back slashes.
      std::string programName = name;
      for (char& c : programName)
        if (c == '/') c = '\\';
      fs.files[programName] = fs.files[name];
    }
  }
};

}  // namespace

TEST_F(demo_helicopter_test, TheShippedHelicopterTakesOffAndReachesItsGotoPoint)
{
  box("ground", vec3_c(-3000, -20, -3000), vec3_c(3000, 0, 3000));
  // Standing on the ground, grounded.
  const std::string text = fs.files["units/demo_helicopter.lua"] + "\nstart_on_ground = true\n";
  const vec3_c start(0, 1.2f, 0);
  auto* h = static_cast<helicopter_c*>(
      helis.spawnObject("demo", "units/demo_helicopter.lua", text.c_str(), &start, nullptr, nullptr, -1));
  ASSERT_NE(nullptr, h);
  for (const char* node : demo_helicopter::ROTOR_NODES) EXPECT_NE(nullptr, findEntityByPath(h->getEntity(), node)) << node;
  EXPECT_EQ(2u, h->getFastRotorY().size() + h->slowRotorY.size());
  EXPECT_TRUE(h->getWeapons().hasMachineGun());
  EXPECT_EQ(TS_GROUNDED, h->getTracker()->getState());
  EXPECT_EQ(0.0f, h->getSpin());

  // The first goto from the ground is the take-off: 14 s of spin-up on the ground, the lift, and
  // the order ends when the helicopter hovers.
  const vec3_c goal(150, 0, 200);
  h->aiGoto(goal);
  for (int i = 0; i < 2000 && heliLevel.calls().empty(); ++i) fly(*h);
  EXPECT_GT(h->getPosition().y, 3.0f);
  EXPECT_NE(TS_GROUNDED, h->getTracker()->getState());
  EXPECT_EQ(1.0f, h->getSpin());
  ASSERT_EQ(2u, heliLevel.calls().size());
  // In the air the next goto flies there.
  h->aiGoto(goal);
  for (int i = 0; i < 5000 && heliLevel.calls().size() < 4; ++i) fly(*h);
  const vec3_c at = h->getPosition();
  EXPECT_LT((vec3_c(at.x, 0, at.z) - vec3_c(goal.x, 0, goal.z)).getMagnitude(), 25.0f)
      << at.x << ' ' << at.y << ' ' << at.z;
  const std::string uid = std::to_string(h->getUID());
  EXPECT_EQ(heliLevel.calls(), (std::vector<std::string>{"onAiGotoFinish_demo " + uid, "onAiGotoFinish " + uid,
                                                         "onAiGotoFinish_demo " + uid, "onAiGotoFinish " + uid}));
}
