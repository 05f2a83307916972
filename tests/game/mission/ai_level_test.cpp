// AI brains in the running level: an armed hangar gets its brain from the level, finds an enemy
// with its radar, tests its line of fire through the level's ray sensors and fires timed bursts
// whose bullets hit, all over the level's real physics world and bullet manager.

#include <gtest/gtest.h>

#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/random.h"
#include "game/ai/ai.h"
#include "game/mission/level_clock.h"
#include "game/mission/level_physics_world.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/units/building.h"
#include "game/objects/weapons/weapon_library.h"
#include "scene/geom_object.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

namespace {
namespace ai_level {

// Bullet type 1 (mask 16, reach 300) and machine gun 1 firing every 0.1 s.
const char* const LEVEL_SCRIPT =
    "gun = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "bullet_types = {'gun'}\n"
    "mg = {type = 1, bullet = 1, period = 0.1}\n"
    "machine_guns = {'mg'}\n";

// These three values go into the hangar's script and into the checks on the recorded bursts, so
// both sides change together.
constexpr float ROUND_PERIOD = 1.0f, PAUSE_MIN = 1.5f, PAUSE_MAX = 2.5f;
// The level's sub-step and the test loop's tick are both this 0.04 s, which is why the timing
// checks below allow one SUB_STEP of lateness.
constexpr double SUB_STEP = 1.0 / 25;

class ai_level_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    level_fixture_c::SetUp();
    registerObjectTypes();
    fs.files["m.lua"] = LEVEL_SCRIPT;
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<null_object_c> model(geom_object_c::createBox("hangar", vec3_c(4, 4, 4), &grey));
    model->save("hangar.vo", &fs);
  }
  void startLevel()
  {
    start();
    // The world has to be in place before enemy() runs, because the enemy's collider is created in
    // whatever getPhysicsWorld() returns.
    level->setWorld(std::make_unique<level_physics_world_c>());
    level->setSubStepLength(SUB_STEP);
    runFirstTicks(10.0);
    // Time of the last start-up tick, counting from 10.0 in steps of 0.01, so the test's first
    // tick moves the clock forward by one SUB_STEP.
    now = 10.0 + 0.01 * (level_clock_c::FIRST_TICKS - 1);
    script_c& script = *level->getScript();
    level->getWeaponLibrary()->readScript(script, level->getDifficultyLevel());
    level->getBulletManager()->readConfig(script);
  }
  // An enemy unit with a part collider "#<uid>" around _at.
  hit_log_object_c* enemy(const vec3_c& _at)
  {
    script_c script;
    script.load("e.lua", nullptr, "energy = 100000");
    script.call(nullptr, 0);
    object_manager_c& objects = *level->getObjects();
    const uint32_t uid = objects.getNextUid();
    // The uid is claimed by hand because the collider's name needs it; moving the counter on keeps
    // the next spawned object from getting the same one.
    objects.setNextUid(uid + 1);
    auto* made = new hit_log_object_c(uid, OBJ_VEHICLE, "enemy", &script, nullptr, 0, &objects);
    made->setIFF(-1);
    // 0x10 is 16, the bit in the gun's mask; the collider below carries it too.
    made->setCategory(0x10);
    made->setPosition(_at);
    const std::string name = "#" + std::to_string(uid);
    auto* shape = new shape_c(name.c_str(), aa_box_c(_at - vec3_c(2, 2, 2), _at + vec3_c(2, 2, 2)),
                              level->getPhysicsWorld(), nullptr);
    shape->setCategoryBits(0x10);
    shape->enable(true);
    return made;
  }

  double now = 0.0;
};

TEST_F(ai_level_test, AnArmedHangarWithARadarFiresTimedBurstsThatHitItsEnemy)
{
  // A fixed seed makes the random pauses repeat from run to run, though the checks rely only on
  // their bounds.
  globalRandom().seed(66);
  startLevel();
  // At 100 units the enemy is well inside the gun's range of 300.
  hit_log_object_c* target = enemy(vec3_c(0, 0, 100));
  const std::string hangarScript =
      "type = 'building_c' category = 16 model = 'hangar.vo' material = 1 energy = 100 machine_gun = 1\n"
      "radar_scan_period = 0.5 air_mg = 1\n"
      "gun_round_period = " + std::to_string(ROUND_PERIOD) + " gun_round_pause_min = " + std::to_string(PAUSE_MIN) +
      " gun_round_pause_max = " + std::to_string(PAUSE_MAX) + "\n";
  const vec3_c at(0, 0, 0);
  auto* hangar = dynamic_cast<building_c*>(
      level->getObjects()->spawnObject("hangar", "hangar.lua", hangarScript.c_str(), &at, nullptr, nullptr, 1));
  ASSERT_NE(hangar, nullptr);
  auto* brain = dynamic_cast<ai_c*>(hangar->getBrain());
  ASSERT_NE(brain, nullptr);
  EXPECT_EQ(brain->radar_scan_period, 0.5);

  // Burst starts and ends as the brain's timer shows them after each step.
  std::vector<double> starts, ends;
  // The pairing of starts[i] with ends[i] relies on no burst running here; otherwise the first
  // change recorded would be an end.
  bool running = brain->roundRunning;
  bool targeted = false;
  // 400 steps of 0.04 s give 16 s. The longest burst and pause take about 3.6 s together, so three
  // starts fit with time to spare for finding the target.
  for (int frame = 0; frame < 400; ++frame) {
    level->tick(now += SUB_STEP);
    // Latched, so a target that is dropped later still counts.
    targeted = targeted || brain->getOrderTarget() == target;
    if (brain->roundRunning != running) (brain->roundRunning ? starts : ends).push_back(level->getGameTime());
    running = brain->roundRunning;
  }
  EXPECT_TRUE(targeted);
  ASSERT_GE(starts.size(), 3u);
  ASSERT_GE(ends.size(), 2u);
  for (size_t i = 0; i < ends.size(); ++i) {
    const double length = ends[i] - starts[i];
    EXPECT_GT(length, ROUND_PERIOD - 1e-6) << i;
    EXPECT_LE(length, ROUND_PERIOD + SUB_STEP + 1e-6) << i;
    // The last recorded end may have no start after it.
    if (i + 1 < starts.size()) {
      const double pause = starts[i + 1] - ends[i];
      EXPECT_GT(pause, PAUSE_MIN - 1e-6) << i;
      // The accepted pause runs from 1.5 to 2.54 s, since a change shows only after the step in
      // which it happens.
      EXPECT_LE(pause, PAUSE_MAX + SUB_STEP + 1e-6) << i;
    }
  }
  // Must stop the test when it fails, as front() on an empty list is undefined.
  ASSERT_FALSE(target->hits.empty());
  EXPECT_EQ(target->hits.front().by, hangar);
  EXPECT_LT(target->getEnergy(), 100000.0f);
}

}  // namespace ai_level
}  // namespace
