// What the host allows a player's fighter, worked out by the level's multiplayer bridge from the
// level's weapons: the projectiles alive at once, the most damage of one hit and of a second, the
// launches a second and the reach of a hit. A small library a row, the figures by hand. Then a
// fighter's loadout from its plane, and which units are within a hit's reach.

#include <gtest/gtest.h>

#include <algorithm>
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
      {"guns alone", lines[0].c_str(), 0, 10.0f, 1600.0f, 0.0f, 800.0f},
      {"the demo's missile", lines[1].c_str(), 8, 80.0f, 1640.0f, 0.5f, 800.0f},
      {"a missile and a bomb", lines[2].c_str(), 12, 120.0f, 1680.0f, 0.5f + 1.0f / 3.0f, 800.0f},
      {"two missiles of one kind", lines[3].c_str(), 8, 80.0f, 1640.0f, 0.5f, 800.0f},
      {"a rocket without a life", lines[4].c_str(), 32, 50.0f, 1700.0f, 2.0f, 800.0f},
      {"a heavy round", lines[5].c_str(), 8, 120.0f, 19240.0f, 0.5f, 500.0f},
      {"a fast missile", lines[6].c_str(), 8, 80.0f, 1640.0f, 0.5f, 800.0f},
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
    core->changeState("menu", nullptr);
    makeLevel();
  }
}

// A fighter's loadout comes from the plane its record names, a script in the folder of this
// machine's own plane ("planes/demo"): its top speed diving (1.15 times its own) and boosting (its
// coefficient more, when it has boost points above 0.1), its gun's round and what its launchers
// fire by projectile type. A record that names a script elsewhere, or one that cannot be read,
// gives none; the one that cannot be read leaves one line, however often it is named.
TEST_F(multiplayer_weapon_bounds_test, AFightersLoadoutComesFromItsPlane)
{
  fs.files["w\\missile.lua"] = MISSILE;
  fs.files["w\\bomb.lua"] = BOMB;
  fs.files["w\\fast.lua"] = FAST_MISSILE;
  fs.files["levels\\initialize.lua"] =
      std::string(ROUND) + GUN + "missile = {type = 1, kind = 1, missile = 'w/missile.lua', load_time = 2}\n" +
      "fast = {type = 4, kind = 2, missile = 'w/fast.lua', load_time = 2}\n" +
      "bomb = {type = 5, kind = 5, missile = 'w/bomb.lua', load_time = 3}\n" + "weapons = {'missile', 'fast', 'bomb'}\n";
  fs.files["planes\\demo.lua"] = "max_speed_init = 200\nmachine_gun = 1\nweapons = {}\n";
  fs.files["planes\\striker.lua"] =
      "max_speed_init = 160\nboost_points = 5\nboost_coefficient = 2\nmachine_gun = 1\nweapons = {4, 1, 5}\n";
  fs.files["planes\\glider.lua"] = "max_speed_init = 100\nboost_points = 0.05\nboost_coefficient = 3\n";
  fs.files["levels\\other.lua"] = "max_speed_init = 9000\nmachine_gun = 1\n";
  start();
  script_c& script = *level->getScript();
  script.load("levels/initialize.lua");
  script.call(nullptr, 0);
  level->getBulletManager()->readConfig(script);
  level->getWeaponLibrary()->readScript(script, 3);
  hosting_nowhere_net_c net(1);
  session_settings_s settings;
  settings.mode = 1;
  settings.gameName = "arena";
  level_multiplayer_links_s links;
  links.selectedPlane = [] { return std::string("planes/demo"); };
  std::vector<std::string> lines;
  links.log = [&](const std::string& _line) { lines.push_back(_line); };
  level_multiplayer_c bridge(*level, net, settings, links);
  // The image of a fighter whose record names _file.
  auto fighterOf = [](const char* _file) {
    script_c plane;
    plane.load(_file, nullptr, "energy = 100");
    game_object_c fighter(7, OBJ_PLAYER_FIGHTER, "f", &plane, nullptr, 0, nullptr);
    return level_multiplayer_c::objectImage(fighter);
  };
  using launch_s = fighter_loadout_s::launch_s;
  struct case_s {
    const char* file;
    bool known;
    float topSpeed, roundDamage;
    std::vector<launch_s> launches;
  } const cases[] = {
      {"planes/demo.lua", true, 230.0f, 10.0f, {}},
      // Two missiles, the faster one's speed; a bomb of no speed of its own.
      {"planes/striker.lua", true, 368.0f, 10.0f, {{OBJ_MISSILE, 1500.0f, 80.0f}, {OBJ_WW2BOMB, 0.0f, 120.0f}}},
      // Boost points of 0.05 boost nothing; no gun.
      {"planes/glider.lua", true, 115.0f, 0.0f, {}},
      {"levels/other.lua", false, 0, 0, {}},
      {"planes/../levels/other.lua", false, 0, 0, {}},
      {"planes/sub/demo.lua", false, 0, 0, {}},
      {"planes/demo.txt", false, 0, 0, {}},
      {"planes/missing.lua", false, 0, 0, {}},
      {"planes/missing.lua", false, 0, 0, {}},
  };
  for (const case_s& c : cases) {
    fighter_loadout_s loadout;
    ASSERT_EQ(c.known, bridge.loadoutOf(fighterOf(c.file), loadout)) << c.file;
    if (!c.known) continue;
    EXPECT_FLOAT_EQ(c.topSpeed, loadout.topSpeed) << c.file;
    EXPECT_FLOAT_EQ(c.roundDamage, loadout.roundDamage) << c.file;
    ASSERT_EQ(c.launches.size(), loadout.launches.size()) << c.file;
    for (size_t i = 0; i < c.launches.size(); ++i) {
      EXPECT_EQ(c.launches[i].type, loadout.launches[i].type) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].speed, loadout.launches[i].speed) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].damage, loadout.launches[i].damage) << c.file;
    }
  }
  size_t unread = 0;
  for (const std::string& line : lines) unread += line.find("planes/missing.lua") != std::string::npos;
  EXPECT_EQ(1u, unread);
  core->changeState("menu", nullptr);
  makeLevel();
}

// The bridge's unitWithin counts a unit of the owner within the reach (its edge included) while it
// is live: one killed, whether still among the level's objects or gone to its pool, counts no
// more, nor does another owner's.
TEST_F(multiplayer_weapon_bounds_test, OnlyAnOwnersLiveUnitIsWithinReach)
{
  start();
  hosting_nowhere_net_c net(1);
  session_settings_s settings;
  settings.mode = 1;
  settings.gameName = "arena";
  level_multiplayer_c bridge(*level, net, settings, level_multiplayer_links_s());
  uint32_t uid = 900;
  // A unit of the level's objects (which own it).
  auto unitAt = [&](const char* _name, const vec3_c& _at) {
    script_c script;
    script.load("unit.lua", nullptr, "energy = 100\n");
    script.call(nullptr, 0);
    game_object_c* made = new game_object_c(uid++, OBJ_VEHICLE, _name, &script, nullptr, 0, level->getObjects());
    made->setPosition(_at);
    made->setOwnerID(5);
    return made;
  };
  game_object_c* live = unitAt("live", vec3_c(0, 0, 0));
  game_object_c* killed = unitAt("killed", vec3_c(1000, 0, 0));
  ASSERT_NE(nullptr, live);
  ASSERT_NE(nullptr, killed);
  EXPECT_TRUE(bridge.unitWithin(5, vec3_c(10, 0, 0), 10.0f));
  EXPECT_FALSE(bridge.unitWithin(5, vec3_c(10.01f, 0, 0), 10.0f));
  EXPECT_FALSE(bridge.unitWithin(6, vec3_c(0, 0, 0), 10.0f));
  EXPECT_TRUE(bridge.unitWithin(5, vec3_c(1000, 0, 0), 10.0f));
  killed->kill();
  ASSERT_NE(level->getObjects()->getObjects().end(),
            std::find_if(level->getObjects()->getObjects().begin(), level->getObjects()->getObjects().end(),
                         [&](const auto& _entry) { return _entry.second == killed; }));
  EXPECT_FALSE(bridge.unitWithin(5, vec3_c(1000, 0, 0), 10.0f));
  level->getObjects()->tick(0.1, 5);
  EXPECT_FALSE(bridge.unitWithin(5, vec3_c(1000, 0, 0), 10.0f));
  EXPECT_TRUE(bridge.unitWithin(5, vec3_c(0, 0, 0), 10.0f));
  core->changeState("menu", nullptr);
  makeLevel();
}

}  // namespace
