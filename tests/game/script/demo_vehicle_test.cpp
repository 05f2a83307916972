// The shipped demo vehicle: two of them, made from the script and model in the data folder, driven
// by a level script as a convoy along a road until the end of it stops them both.

#include "tests/game/ai/vehicle_fixture.h"
#include "tests/game/script/unit_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/demodata/demo_vehicle.h"

namespace {

std::string readDataFile(const char* _name)
{
  std::ifstream in(std::filesystem::path(VO_GAME_DATA_DIR) / _name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class demo_vehicle_test : public vehicle_fixture_c {
protected:
  demo_vehicle_test() : vehicle_fixture_c(true) {}
  void SetUp() override
  {
    for (const char* name : {"units/demo_vehicle.lua", demo_vehicle::MODEL, demo_vehicle::ENGINE_SOUND,
                             "units/demo_crate.lua", "models/demo_crate.ent"}) {
      fs.files[name] = readDataFile(name);
      ASSERT_FALSE(fs.files[name].empty()) << name;
      // Data files are opened by their program names, with back slashes.
      std::string programName = name;
      for (char& c : programName)
        if (c == '/') c = '\\';
      fs.files[programName] = fs.files[name];
    }
    readLibrary("gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
                "bullet_types = {'gb'}\n"
                "mg = {type = 1, bullet = 1, period = 0.1}\n"
                "machine_guns = {'mg'}\n");
    openGamePackage(script);
    level_services_c::setCurrent(&roads);
  }
  void TearDown() override { level_services_c::setCurrent(nullptr); }
  vehicle_c& shipped(const char* _name, const vec3_c& _at)
  {
    return *static_cast<vehicle_c*>(
        vehicles.spawnObject(_name, "units/demo_vehicle.lua", nullptr, &_at, nullptr, nullptr, 1));
  }

  script_c script;
};

TEST_F(demo_vehicle_test, ALevelScriptDrivesTwoShippedVehiclesAsAConvoyToTheEndOfTheRoad)
{
  road();
  // Farther apart than their safe distance and their lengths: members that start closer wait for
  // each other (neither is faster than the other).
  vehicle_c& lead = shipped("lead", vec3_c(0, 0, 45));
  vehicle_c& tail = shipped("tail", vec3_c(0, 0, 20));
  for (vehicle_c* v : {&lead, &tail}) {
    EXPECT_EQ(12.0f, v->getMaxSpeed());
    EXPECT_EQ(3.0f, v->getAcceleration());
    EXPECT_EQ(2.0f, v->getDeceleration());
    EXPECT_NEAR(demo_vehicle::HULL_HEIGHT * 0.5f, v->getHalfHeight(), 1e-3f);
    EXPECT_LT(v->getSafeDistance() + 2.0f * v->getExtent(), 25.0f);
    EXPECT_TRUE(v->getWeapons().hasMachineGun());
    EXPECT_NE(nullptr, v->getWeapons().getHorizontalNode());
    EXPECT_NE(nullptr, v->getWeapons().getVerticalNode());
    std::vector<game_object_c*> children;
    v->getChildren(children);
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ(static_cast<uint32_t>(OBJ_BUILDING), children[0]->getType());
  }
  publishUnit(script.getState(), "first", &lead);
  publishUnit(script.getState(), "second", &tail);
  EXPECT_EQ("", runLua(script.getState(), "local a = tolua.cast(first, 'vehicle_c')\n"
                                          "local b = tolua.cast(second, 'vehicle_c')\n"
                                          "a:aiFollowPath('road') b:aiFollowPath('road')\n"
                                          "b:joinConvoy(a)\n"));
  ASSERT_NE(nullptr, lead.getConvoy());
  EXPECT_EQ((std::vector<vehicle_c*>{&lead, &tail}), lead.getConvoy()->getMembers());
  bool stopped = false;
  float gap = 1e9f;
  for (int k = 0; k < 400 && !stopped; ++k) {
    run({&lead, &tail}, 1);
    gap = std::min(gap, (lead.getPosition() - tail.getPosition()).getMagnitude());
    stopped = kind(lead) != AI_FOLLOW_PATH;
  }
  ASSERT_TRUE(stopped);
  // The tail stopped with the lead, short of it, and neither ever ran into the other.
  EXPECT_NE(AI_FOLLOW_PATH, kind(tail));
  EXPECT_EQ(0.0f, tail.getSpeed());
  EXPECT_LT(tail.getPathParam(), lead.getPathParam());
  EXPECT_GT(gap, 5.0f);
  // The crate rode along on the bed.
  std::vector<game_object_c*> children;
  lead.getChildren(children);
  ASSERT_EQ(1u, children.size());
  EXPECT_GT(children[0]->getPosition().z, 90.0f);
}

}  // namespace
