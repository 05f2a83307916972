// The objects with a running application: mission names from its string table, and its debug
// setting that stops the generated objects.

#include "tests/app/object/app_fixture.h"

#include "game/objects/core/object_manager.h"
#include "tests/game/objects/bullet_fixture.h"
#include "tests/game/objects/fakes.h"

namespace {

// Runs game objects against an application started by each test, since the code under test takes
// its mission texts and debug settings from it. The tests change a setting through the started
// application and look at what the next tick or shot does.
class objects_application_test : public app_fixture_c {};

TEST_F(objects_application_test, MissionNamesComeFromTheStringTable) {
  start();
  object_manager_c manager;
  // The manager is declared before the object, so it is destroyed after it.
  test_object_c object(10, OBJ_BUILDING, "depot", nullptr, nullptr, 0, &manager);
  object.setMissionName(1);
  EXPECT_EQ(u"one", object.getMissionName());
  object.setMissionName(0);
  EXPECT_TRUE(object.getMissionName().empty());
}

TEST_F(objects_application_test, TheGeneratingOptionsSettingStopsTheGenerators) {
  app_c& application = start();
  recording_level_c level;
  level.hasCamera = true;
  object_manager_c manager(&level);
  std::vector<std::string> log;
  manager.addGenerator("objects/trees.lua", std::make_unique<recording_generator_c>(log));
  application.getSettings().debug.generatingOptions = 1;
  manager.tick(0, 0);
  EXPECT_TRUE(log.empty());
  // The same manager and generator now run, so the setting counts at each tick and the blocked
  // tick left nothing behind.
  application.getSettings().debug.generatingOptions = 0;
  manager.tick(0, 1);
  EXPECT_EQ((std::vector<std::string>{"spawn 0", "fold 0"}), log);
}

TEST_F(objects_application_test, LethalBulletsMultiplyThePlayersDamageAHundredTimes) {
  app_c& application = start();
  bullet_fixture_c f;
  f.configure(BULLET_CONFIG);
  // Type 1 has power 10 and a friend takes a tenth of it, so the second row gives 10 x 0.1 x 100 =
  // 100.
  const struct {
    bool lethal;
    uint32_t shooterType;
    int targetIff;
    float damage;
  } rows[] = {
      {true, OBJ_PLAYER_FIGHTER, -1, 1000},  // x100
      {true, OBJ_PLAYER_FIGHTER, 1, 100},    // x10 against friends
      {true, OBJ_JET_PLANE, -1, 10},         // only the player's
      {false, OBJ_PLAYER_FIGHTER, -1, 10},
  };
  uint32_t uid = 10;
  float z = 0;
  for (const auto& row : rows) {
    application.getSettings().debug.lethalBullets = row.lethal;
    hit_log_object_c* shooter = f.target(uid++, 1, row.shooterType);
    hit_log_object_c* victim = f.target(uid++, row.targetIff);
    // The box's near face is at z + 9, within the 22 units that the bullet's first ray covers, so
    // one step is enough.
    f.box(victim, vec3_c(0, 0, z + 10));
    f.fire(1, vec3_c(0, 0, z), shooter);
    f.step(0.04);
    // Earlier boxes stay in the world; moving on leaves them behind the next ray.
    z += 100;
    ASSERT_EQ(1u, victim->hits.size()) << row.lethal << " " << row.shooterType << " " << row.targetIff;
    EXPECT_FLOAT_EQ(row.damage, victim->hits[0].damage) << row.lethal << " " << row.shooterType << " " << row.targetIff;
  }
}

}  // namespace
