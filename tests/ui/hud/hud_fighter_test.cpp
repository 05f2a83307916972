// The player's fighter in a running level drives the real display's gauges: one update of the
// plane moves the speed needle, the altitude drums, the heat and booster gauges, the ammunition
// counter and the weapon indicator, and fills the text panels.

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "app/startup/startup_config.h"
#include "game/ai/player_fighter.h"
#include "game/mission/object_type_registration.h"
#include "game/objects/core/object_manager.h"
#include "tests/ui/hud/hud_fixture.h"

namespace {

class hud_fighter_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    registerObjectTypes();
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<null_object_c> box(geom_object_c::createBox("plane", vec3_c(6, 2, 8), &grey));
    box->save("plane.vo");
    std::vector<null_object_c*> nodes;
    for (const char* name : {"tens", "units", "coarse", "fine", "needle", "heat", "heatlamp", "boost", "boostlamp"})
      nodes.push_back(new null_object_c(name));
    for (const char* name : {"idle", "on", "ready"}) nodes.push_back(surfaced(name, "s"));
    writeScene("plane.scn", nodes);
    writeFile("plane_hud.lua", "hud = 'plane.scn'\nammo_x_ = 'tens'\nammo__x = 'units'\naltitude_gruba = 'coarse'\n"
                               "altitude_chuda = 'fine'\nspeed = 'needle'\nspeed_max = 400\nheat = 'heat'\n"
                               "heat_lock = 'heatlamp'\nbooster = 'boost'\nbooster_lock = 'boostlamp'\n"
                               "weapons = {'w1'}\nw1 = {'idle', 'on', 'ready'}\n");
    hud->loadCockpit("plane_hud.lua");
    ASSERT_NE(hud->getHudScene(), nullptr);
    hud->selectWeapon(0);
  }
  entity_c* node(const char* _name)
  {
    for (int i = 0; i < hud->getHudScene()->countObjects(); ++i)
      if (hud->getHudScene()->getObject(i)->getName() == _name) return hud->getHudScene()->getObject(i);
    return nullptr;
  }
  bool shown(const char* _name) { return static_cast<null_object_c*>(node(_name))->isVisible(); }
};

TEST_F(hud_fighter_test, AnUpdateOfThePlaneSetsTheGaugesReadoutsAndWeaponIndicator)
{
  writeFile("strings.txt", "[e,615]Energy\n[v,611]km/h\n[h,612]m\n[w,613]Weapon\n[g,601]Missiles\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  const vec3_c start(0, 1234.5f, 0);
  auto* plane = dynamic_cast<player_fighter_c*>(level->getObjectManager()->spawnObject(
      "p", "p.lua",
      "type = 'player_fighter_c' category = 16 model = 'plane.vo' energy = 80 boost_points = 20\n", &start, nullptr,
      nullptr, 1));
  ASSERT_NE(plane, nullptr);
  plane->getParams().boost_points = 5.0f;
  level->getClock().gameTime += 0.04;
  plane->update(level->getClock().gameTime, 10);
  ASSERT_FALSE(plane->isKilled());

  const float altitude = plane->getLastInputs().altitude;
  ASSERT_GT(altitude, 1000.0f);
  EXPECT_NEAR(node("coarse")->getTime(), std::fmod(altitude, 1000.0f) * 0.001f, 1e-5f);
  EXPECT_NEAR(node("fine")->getTime(), std::fmod(altitude, 100.0f) * 0.01f, 1e-5f);
  const float speed = plane->getLinearSpeed();
  ASSERT_GT(speed, 1.0f);
  EXPECT_NEAR(node("needle")->getTime(), speed / 400.0f, 1e-5f);
  // Cold guns with the lamp lit; a quarter of the boost left.
  EXPECT_EQ(node("heat")->getTime(), 0.0f);
  EXPECT_EQ(node("heatlamp")->getTime(), 0.0f);
  EXPECT_NEAR(node("boost")->getTime(), plane->getParams().boost_points / 20.0f, 1e-6f);
  EXPECT_NEAR(node("boost")->getTime(), 0.25f, 0.01f);
  // No secondary weapon: an empty counter and the indicator's empty node.
  EXPECT_EQ(node("tens")->getTime(), 0.0f);
  EXPECT_EQ(node("units")->getTime(), 0.0f);
  EXPECT_TRUE(shown("on"));
  EXPECT_FALSE(shown("ready"));

  const float vel = startup_config_c::get().getPlayerVel(), alt = startup_config_c::get().getPlayerAlt();
  EXPECT_EQ(hud->getFlightText(), wstring_c("Energy 80\n" + std::to_string(int(float(int(speed)) * vel)) + " km/h\n" +
                                            std::to_string(int(float(int(altitude)) * alt)) + " m"));
  EXPECT_EQ(hud->getWeaponText(), wstring_c(std::string("Weapon Missiles\nAmmo 0")));
}

// The plane's file gives its energy, and a script activates any weapon kind: an energy past the
// int range reads as a script's number past it (the most negative int), and a kind whose string
// id would pass the int range has no name.
TEST_F(hud_fighter_test, TheReadoutsTakeAnEnergyAndAWeaponKindPastTheIntRange)
{
  writeFile("strings.txt", "[e,615]Energy\n[v,611]km/h\n[h,612]m\n[w,613]Weapon\n[g,601]Missiles\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  const vec3_c start(0, 1234.5f, 0);
  auto* plane = dynamic_cast<player_fighter_c*>(level->getObjectManager()->spawnObject(
      "p", "p.lua", "type = 'player_fighter_c' category = 16 model = 'plane.vo' energy = 1e10 boost_points = 20\n",
      &start, nullptr, nullptr, 1));
  ASSERT_NE(plane, nullptr);
  ASSERT_EQ(plane->getEnergy(), 1e10f);
  const struct {
    int kind;
    const char* name;
  } kinds[] = {{INT_MAX, ""}, {INT_MAX - 600, ""}, {INT_MAX - 601, ""}, {1, "Missiles"}, {INT_MIN, ""}};
  for (const auto& kind : kinds) {
    plane->activateWeapon(kind.kind);
    level->getClock().gameTime += 0.04;
    plane->update(level->getClock().gameTime, 10);
    ASSERT_FALSE(plane->isKilled());
    EXPECT_EQ(0u, hud->getFlightText().find(wstring_c("Energy -2147483648\n"))) << kind.kind;
    EXPECT_EQ(hud->getWeaponText(), wstring_c(std::string("Weapon ") + kind.name + "\nAmmo 0")) << kind.kind;
  }
}

}  // namespace
