// What the host allows a player's fighter, worked out by the level's multiplayer bridge from the
// level's weapons: the projectiles alive at once, the most damage of one hit and of a second, the
// launches a second and the reach of a hit. A small library a row, the figures by hand.

#include <gtest/gtest.h>

#include <string>

#include "foundation/script/script.h"
#include "game/mission/multiplayer/level_multiplayer.h"
#include "game/mission/state_game.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/weapons/weapon_library.h"
#include "tests/game/mission/fakes.h"

namespace {

class multiplayer_weapon_bounds_test : public level_fixture_c {};

// A host's transport that hosts nowhere.
class hosting_nowhere_net_c : public recording_net_c {
public:
  using recording_net_c::recording_net_c;
  void host(const std::string&, int, int, int) override {}
  void close() override {}
};

struct bounds_case_s {
  const char* name;
  const char* library;  // the level's tables of bullets, guns and weapons
  int projectiles;
  float hitDamage;
  float damagePerSecond;
  float launchesPerSecond;
  float hitReach;
  float unitSpeed;
};

// The projectile scripts the rows name.
const char* const MISSILE = "max_speed_init = 350 time_to_live = 6 power = 80 range = 30\n";
const char* const FAST_MISSILE = "max_speed_init = 1500 time_to_live = 6 power = 80 range = 30\n";
const char* const BOMB = "time_to_live = 20 power = 120 range = 25\n";
const char* const ROCKET = "power = 50 range = 10\n";  // no life of its own

const char* const ROUND = "mg_bullet = {type = 1, mask = 0x7fff, power = 10, speed = 600, range = 800}\n"
                          "bullet_types = {'mg_bullet'}\n";
const char* const HEAVY_ROUND = "mg_bullet = {type = 1, mask = 0x7fff, power = 120, speed = 600, range = 500}\n"
                                "bullet_types = {'mg_bullet'}\n";
const char* const GUN = "mg = {type = 1, bullet = 1, period = 0.1}\nmachine_guns = {'mg'}\n";

TEST_F(multiplayer_weapon_bounds_test, TheBoundsFollowTheLevelsWeapons)
{
  fs.files["w\\missile.lua"] = MISSILE;
  fs.files["w\\bomb.lua"] = BOMB;
  fs.files["w\\fast.lua"] = FAST_MISSILE;
  fs.files["w\\rocket.lua"] = ROCKET;
  const std::string missile = "missile = {type = 1, kind = 1, missile = 'w/missile.lua', load_time = 2, ammo = 6}\n";
  const std::string bomb = "bomb = {type = 5, kind = 5, missile = 'w/bomb.lua', load_time = 3, ammo = 2}\n";
  // A second missile of kind 1, slower to load, with more rounds.
  const std::string missile2 = "missile2 = {type = 2, kind = 1, missile = 'w/missile.lua', load_time = 4, ammo = 9}\n";
  const std::string fast = "fast = {type = 4, kind = 1, missile = 'w/fast.lua', load_time = 2, ammo = 6}\n";
  const std::string rocket = "rocket = {type = 3, kind = 2, missile = 'w/rocket.lua', load_time = 0.5}\n";
  const std::string lines[] = {
      // Guns alone: no projectile; a round of 10 in each of 8 barrels, 10 volleys a second, twice
      // that for another machine's difficulty: 1600.
      std::string(ROUND) + GUN,
      // The demo's missile: 6 s of life, one every 2 s: 4 alive, twice after a respawn: 8; 80 a
      // hit, 40 a second on the guns' 1600; half a launch a second; the rounds' reach.
      std::string(ROUND) + GUN + missile + "weapons = {'missile'}\n",
      // With a bomb: 20 s of life, one every 3 s would be 7 alive, but it has 2 rounds: 2, twice 4.
      // Its 120 a hit beats the missile's; 40 a second more, a third of a launch more.
      std::string(ROUND) + GUN + missile + bomb + "weapons = {'missile', 'bomb'}\n",
      // Two missiles of one kind, the slot holding one of them: the slower one has 2 alive (twice
      // 4), the faster one 8, which count; its launches and damage a second count too.
      std::string(ROUND) + GUN + missile + missile2 + "weapons = {'missile', 'missile2'}\n",
      // A rocket without a life: 16 shots counted alive, without a limit of rounds: 32; two a
      // second of 50: 100 a second.
      std::string(ROUND) + GUN + rocket + "weapons = {'rocket'}\n",
      // A gun round heavier than any blast sets the most damage of a hit; its reach is shorter.
      std::string(HEAVY_ROUND) + GUN + missile + "weapons = {'missile'}\n",
      // The demo's missile flying at 1500, faster than the rounds' 600.
      std::string(ROUND) + GUN + fast + "weapons = {'fast'}\n",
  };
  const bounds_case_s cases[] = {
      {"guns alone", lines[0].c_str(), 0, 10.0f, 1600.0f, 0.0f, 800.0f, 600.0f},
      {"the demo's missile", lines[1].c_str(), 8, 80.0f, 1640.0f, 0.5f, 800.0f, 600.0f},
      {"a missile and a bomb", lines[2].c_str(), 12, 120.0f, 1680.0f, 0.5f + 1.0f / 3.0f, 800.0f, 600.0f},
      {"two missiles of one kind", lines[3].c_str(), 8, 80.0f, 1640.0f, 0.5f, 800.0f, 600.0f},
      {"a rocket without a life", lines[4].c_str(), 32, 50.0f, 1700.0f, 2.0f, 800.0f, 600.0f},
      {"a heavy round", lines[5].c_str(), 8, 120.0f, 19240.0f, 0.5f, 500.0f, 600.0f},
      {"a fast missile", lines[6].c_str(), 8, 80.0f, 1640.0f, 0.5f, 800.0f, 1500.0f},
  };
  for (const bounds_case_s& c : cases) {
    fs.files["levels\\initialize.lua"] = c.library;
    start();
    script_c& script = *level->getScript();
    script.load("levels/initialize.lua");
    script.call(nullptr, 0);
    level->getBulletManager()->readConfig(script);
    // Difficulty 3 reads the rounds under "ammo".
    level->getWeaponLibrary()->readScript(script, 3);
    hosting_nowhere_net_c net(1);
    session_settings_s settings;
    settings.mode = 1;
    settings.gameName = "arena";
    level_multiplayer_c bridge(*level, net, settings, level_multiplayer_links_s());
    EXPECT_EQ(c.projectiles, bridge.mostProjectilesAlive()) << c.name;
    EXPECT_FLOAT_EQ(c.hitDamage, bridge.mostHitDamage()) << c.name;
    EXPECT_FLOAT_EQ(c.damagePerSecond, bridge.mostDamagePerSecond()) << c.name;
    EXPECT_FLOAT_EQ(c.launchesPerSecond, bridge.mostLaunchesPerSecond()) << c.name;
    EXPECT_FLOAT_EQ(c.hitReach, bridge.mostHitReach()) << c.name;
    EXPECT_FLOAT_EQ(c.unitSpeed, bridge.mostUnitSpeed()) << c.name;
    core->changeState("menu", nullptr);
    makeLevel();
  }
}

}  // namespace
