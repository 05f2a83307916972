// The level's weapon library: one per mission, read from the level's data script, reached by the
// units' weapon systems through the level services and emptied when the mission ends.

#include <gtest/gtest.h>

#include "foundation/script/script.h"
#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/weapons/weapon_library.h"
#include "game/objects/weapons/weapon_system.h"
#include "tests/game/mission/fakes.h"
#include "tests/game/objects/fakes.h"

namespace {

class level_weapons_test : public level_fixture_c {
protected:
  // The pilot plays on hard: the library reads "ammo_hard".
  void extendBridges(level_bridges_s& _bridges) override
  {
    _bridges.services.profileDifficulty = [] { return 2; };
  }
};

TEST_F(level_weapons_test, AUnitInstallsItsWeaponsFromTheLevelsLibrary)
{
  fs.files["levels\\initialize.lua"] =
      "mg = {type = 2, bullet = 1, period = 0.1}\n"
      "machine_guns = {'mg'}\n"
      "rocket = {type = 7, kind = 1, missile = 'weapons/rocket.lua', load_time = 4, ammo = 3, ammo_medium = 6,\n"
      "          ammo_hard = 4}\n"
      "weapons = {'rocket'}\n";
  fs.files["weapons\\rocket.lua"] = "max_speed_init = 250 time_to_live = 8\n";
  fs.files["unit.lua"] = "energy = 10 machine_gun = 2 weapons = {7}\n";
  start();
  weapon_library_c* library = level->getWeaponLibrary();
  ASSERT_NE(library, nullptr);
  const level_services_c& services = *level;
  EXPECT_EQ(services.getWeaponLibrary(), library);
  EXPECT_EQ(library->getWeapon(7), nullptr);

  // The play area of the level's set-up will run "levels/initialize.lua" in the level's script
  // state and read the library right after it; until it exists the test does both.
  script_c& script = *level->getScript();
  script.load("levels/initialize.lua");
  script.call(nullptr, 0);
  library->readScript(script, level->getDifficultyLevel());

  script_c unitScript;
  unitScript.load("unit.lua");
  unitScript.call(nullptr, 0);
  object_manager_c& objects = *level->getObjects();
  const uint32_t uid = objects.getNextUid();
  objects.setNextUid(uid + 1);
  auto* unit = new view_unit_c(uid, OBJ_VEHICLE, "unit", &unitScript, nullptr, 0, &objects);
  weapon_system_c weapons;
  weapons.readScript(unit, unitScript);
  ASSERT_TRUE(weapons.hasWeapon(1));
  const weapon_def_c* rocket = library->getWeapon(7);
  ASSERT_NE(rocket, nullptr);
  EXPECT_EQ(weapons.getSlot(1)->def, rocket);
  EXPECT_EQ(weapons.getSlot(1)->ammo, 4u);
  EXPECT_FLOAT_EQ(rocket->reach, 2000.0f);
  ASSERT_TRUE(weapons.hasMachineGun());
  EXPECT_EQ(weapons.getMachineGun(), library->getMachineGun(2));
  weapons.clear();

  // The mission ends: the types go with it.
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getWeaponLibrary(), library);
  EXPECT_EQ(library->getWeapon(7), nullptr);
  EXPECT_EQ(library->getMachineGun(2), nullptr);
}

}  // namespace
