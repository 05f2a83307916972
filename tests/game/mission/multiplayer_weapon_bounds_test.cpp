// What the host allows a player's fighter, worked out by the level's multiplayer bridge from the
// level's weapons: the projectiles alive at once, the most damage of one hit and the launches a
// second. A small library a row, the figures by hand. Then a fighter's loadout from its plane (its
// speed, what its weapons deal a hit and a second, the reach of its hits), the planes the bridge
// keeps, and which units are within a hit's reach.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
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
  float launchesPerSecond;
};

// The projectile scripts the rows name.
const char* const MISSILE = "type = 'missile_c' max_speed_init = 350 time_to_live = 6 power = 80 range = 30\n";
const char* const FAST_MISSILE = "type = 'missile_c' max_speed_init = 1500 time_to_live = 6 power = 80 range = 30\n";
const char* const BOMB = "type = 'ww2bomb_c' time_to_live = 20 power = 120 range = 25\n";
const char* const ROCKET = "power = 50 range = 10\n";  // no life of its own
// A torpedo whose drag holds it at 9.81 / 0.5 = 19.62, far below its 40 s of gravity and below
// what it is dropped at.
const char* const DRAGGED_TORPEDO =
    "type = 'torpedo_c' time_to_live = 40 power = 150 range = 15 max_speed_init = 30 drag_coeff = 0.5\n";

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
      {"guns alone", lines[0].c_str(), 0, 10.0f, 0.0f},
      {"the demo's missile", lines[1].c_str(), 8, 80.0f, 0.5f},
      {"a missile and a bomb", lines[2].c_str(), 12, 120.0f, 0.5f + 1.0f / 3.0f},
      {"two missiles of one kind", lines[3].c_str(), 8, 80.0f, 0.5f},
      {"a rocket without a life", lines[4].c_str(), 32, 50.0f, 2.0f},
      {"a heavy round", lines[5].c_str(), 8, 120.0f, 0.5f},
      {"a fast missile", lines[6].c_str(), 8, 80.0f, 0.5f},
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
    EXPECT_FLOAT_EQ(c.launchesPerSecond, bridge.mostLaunchesPerSecond()) << c.name;
    core->changeState("menu", nullptr);
    makeLevel();
  }
}

// The level's weapons for the loadout tests: a round of 10 reaching 800 from a gun of 10 volleys a
// second; a missile (kind 1), a fast missile (kind 2) and a bomb (kind 5) of 80, 80 and 120 a blast
// of 30, 30 and 25, one every 2, 2 and 3 seconds, of 6, 6 and 20 seconds of life; and a slow
// launcher (kind 1) of 3 bombs, one every 5 seconds; a torpedo (kind 6) of 150 a blast of 15, one
// every 5 seconds, of 40 seconds of life, running at 30 and held by its drag of 0.5.
void readLoadoutLibrary(state_game_c& _level, memory_fs_c& _fs)
{
  _fs.files["w\\missile.lua"] = MISSILE;
  _fs.files["w\\bomb.lua"] = BOMB;
  _fs.files["w\\fast.lua"] = FAST_MISSILE;
  _fs.files["w\\torpedo.lua"] = DRAGGED_TORPEDO;
  _fs.files["levels\\initialize.lua"] =
      std::string(ROUND) + GUN + "missile = {type = 1, kind = 1, missile = 'w/missile.lua', load_time = 2}\n" +
      "fast = {type = 4, kind = 2, missile = 'w/fast.lua', load_time = 2}\n" +
      "bomb = {type = 5, kind = 5, missile = 'w/bomb.lua', load_time = 3}\n" +
      "slow = {type = 2, kind = 1, missile = 'w/bomb.lua', load_time = 5, ammo = 3}\n" +
      "torpedo = {type = 6, kind = 6, missile = 'w/torpedo.lua', load_time = 5}\n" +
      "weapons = {'missile', 'fast', 'bomb', 'slow', 'torpedo'}\n";
  script_c& script = *_level.getScript();
  script.load("levels/initialize.lua");
  script.call(nullptr, 0);
  _level.getBulletManager()->readConfig(script);
  _level.getWeaponLibrary()->readScript(script, 3);
}

// What begins every plane script: the class of the player's fighter.
const std::string FIGHTER = "type = 'player_fighter_c'\n";

// A host's bridge over _level whose own plane is "planes/demo", on _net.
std::unique_ptr<level_multiplayer_c> demoHost(state_game_c& _level, recording_net_c& _net, level_multiplayer_links_s _links)
{
  session_settings_s settings;
  settings.mode = 1;
  settings.gameName = "arena";
  _links.selectedPlane = [] { return std::string("planes/demo"); };
  return std::make_unique<level_multiplayer_c>(_level, _net, settings, std::move(_links));
}

// The image of a fighter whose record names the plane script _file.
std::vector<uint8_t> fighterOf(const char* _file)
{
  script_c plane;
  plane.load(_file, nullptr, "energy = 100");
  game_object_c fighter(7, OBJ_PLAYER_FIGHTER, "f", &plane, nullptr, 0, nullptr);
  return level_multiplayer_c::objectImage(fighter);
}

// A fighter's loadout comes from the plane its record names, a script of the data folder: its top
// speed diving (1.15 times its own) and boosting (its coefficient more, when it has boost points
// above 0.1), or for a plane that steers like a helicopter its forward, climbing and sideways
// limits together; its gun's round and what its launchers fire by projectile type; what its
// weapons deal a second (one barrel's rounds, a round dealing what it deals here, and one launch
// of each kind a load time) and how far its hits reach (its rounds, its blasts). The plane is a
// script of the player's fighter in any folder of the data folder. A record that names no script
// of the data folder, one that cannot be read, or one of another class gives none; a script that
// cannot be read or is no plane leaves one line, however often it is named.
TEST_F(multiplayer_weapon_bounds_test, AFightersLoadoutComesFromItsPlane)
{
  fs.files["planes\\demo.lua"] = FIGHTER + "max_speed_init = 200\nmachine_gun = 1\nweapons = {}\n";
  fs.files["planes\\striker.lua"] =
      FIGHTER + "max_speed_init = 160\nboost_points = 5\nboost_coefficient = 2\nmachine_gun = 1\nweapons = {4, 1, 5}\n";
  fs.files["planes\\glider.lua"] = FIGHTER + "max_speed_init = 100\nboost_points = 0.05\nboost_coefficient = 3\n";
  fs.files["planes\\bomber.lua"] = FIGHTER + "max_speed_init = 100\nweapons = {5}\n";
  fs.files["planes\\slow.lua"] = FIGHTER + "max_speed_init = 100\nweapons = {2}\n";
  fs.files["planes\\pair.lua"] = FIGHTER + "max_speed_init = 100\nweapons = {2, 1}\n";
  fs.files["planes\\dropper.lua"] = FIGHTER + "max_speed_init = 100\nweapons = {6}\n";
  fs.files["planes\\heli.lua"] = FIGHTER + "max_speed_init = 500\nsteers_heli = true\nsteers_heli_max_vel_forward = 120\n"
                                 "steers_heli_max_vel_up = 40\nsteers_heli_max_vel_strafe = 30\n";
  // A plane of another folder; scripts of other classes, of no class (the library's function
  // "type" left as it is) and of a class that is no string, each with a gun and a missile
  // launcher to lend.
  fs.files["hangar\\spare.lua"] = FIGHTER + "max_speed_init = 120\nmachine_gun = 1\n";
  fs.files["units\\jet.lua"] = "type = 'jet_plane_c'\nmax_speed_init = 180\nmachine_gun = 1\nweapons = {1}\n";
  fs.files["units\\boat.lua"] = "type = 'boat_c'\nmax_speed_init = 30\nmachine_gun = 1\nweapons = {1}\n";
  fs.files["levels\\other.lua"] = "max_speed_init = 9000\nmachine_gun = 1\nweapons = {1}\n";
  fs.files["levels\\number.lua"] = "type = 4\nmax_speed_init = 9000\nmachine_gun = 1\nweapons = {1}\n";
  fs.files["levels\\shadow.lua"] = "type = 'shadow_fighter_c'\nmax_speed_init = 9000\nmachine_gun = 1\n";
  start();
  readLoadoutLibrary(*level, fs);
  hosting_nowhere_net_c net(1);
  level_multiplayer_links_s links;
  std::vector<std::string> lines;
  links.log = [&](const std::string& _line) { lines.push_back(_line); };
  const std::unique_ptr<level_multiplayer_c> host = demoHost(*level, net, links);
  level_multiplayer_c& bridge = *host;
  using launch_s = fighter_loadout_s::launch_s;
  struct case_s {
    const char* file;
    bool known;
    float topSpeed, roundDamage;
    std::vector<launch_s> launches;
    float damagePerSecond, reach;
    float launchesPerSecond;
    int projectilesAlive;
  } const cases[] = {
      // One barrel: a round of 10 every 0.1 s, 100 a second.
      // No launcher: no launch, none alive.
      {"planes/demo.lua", true, 230.0f, 10.0f, {}, 100.0f, 800.0f, 0.0f, 0},
      // Two missiles, the faster one's speed; a bomb of no speed of its own, whose fall of its 20 s
      // without drag gives it 9.81 x 20 = 196.2 (this level has no play area: no ceiling bounds
      // the fall); 40 a second of each
      // kind on one barrel's 100. A launch every 2, 2 and 3 s: 1/2 + 1/2 + 1/3 a second; 6 s of
      // life a launch every 2 s is 4 alive, 20 s every 3 s is 7: 15, twice over 30.
      // Of each type: the missiles of kinds 1 and 2, a launch every 2 s each, 4 alive each, twice
      // over 16, for 6 s; the bombs a launch every 3 s, 7, twice over 14, for 20 s.
      {"planes/striker.lua", true, 368.0f, 10.0f,
       {{OBJ_MISSILE, 1500.0f, 80.0f, 30.0f, {}, 1.0f, 16, 6.0f}, {OBJ_WW2BOMB, 196.2f, 120.0f, 25.0f, {}, 1.0f / 3.0f, 14, 20.0f}},
       220.0f,
       800.0f, 1.0f / 2.0f + 1.0f / 2.0f + 1.0f / 3.0f, 30},
      // Boost points of 0.05 boost nothing; no gun, no weapon: nothing a second, no reach.
      {"planes/glider.lua", true, 115.0f, 0.0f, {}, 0.0f, 0.0f, 0.0f, 0},
      // A bomb and no gun: 120 every 3 s, its blast's 25.
      // A launch every 3 s; 7 alive, twice over 14.
      {"planes/bomber.lua", true, 115.0f, 0.0f, {{OBJ_WW2BOMB, 196.2f, 120.0f, 25.0f, {}, 1.0f / 3.0f, 14, 20.0f}}, 40.0f, 25.0f,
       1.0f / 3.0f, 14},
      // Bombs from a missile launcher: bombs, as their script names their class, whatever the
      // slot. 120 every 5 s, 24 a second; a launch every 5 s; 20 s of life would keep 5 alive, but
      // it holds 3 rounds: 3, twice over 6.
      {"planes/slow.lua", true, 115.0f, 0.0f, {{OBJ_WW2BOMB, 196.2f, 120.0f, 25.0f, {}, 1.0f / 5.0f, 6, 20.0f}}, 24.0f, 25.0f,
       1.0f / 5.0f, 6},
      // Two launchers of one kind, the slot holding one of them: the faster loading missile's
      // 40 a second, half a launch a second and 4 alive (twice over 8) count, not their sums; what
      // each of them fires, by its class: of each type what the slot holding its launcher fires
      // (bombs a launch every 5 s, 6 alive; missiles every 2 s, 8), of both what it holds.
      {"planes/pair.lua", true, 115.0f, 0.0f,
       {{OBJ_WW2BOMB, 196.2f, 120.0f, 25.0f, {}, 1.0f / 5.0f, 6, 20.0f}, {OBJ_MISSILE, 350.0f, 80.0f, 30.0f, {}, 1.0f / 2.0f, 8, 6.0f}},
       40.0f, 30.0f, 1.0f / 2.0f, 8},
      // A torpedo: its run of 30 on the water; in the air its drag holds it at 19.62, slower than
      // its fighter drops it: its fall adds nothing. 150 every 5 s, 30 a second; a launch every
      // 5 s, 40 s of life keep 9 alive, twice over 18.
      {"planes/dropper.lua", true, 115.0f, 0.0f, {{OBJ_TORPEDO, 30.0f, 150.0f, 15.0f, {}, 1.0f / 5.0f, 18, 40.0f, 0.0f}}, 30.0f, 15.0f, 1.0f / 5.0f, 18},
      // Steered like a helicopter: the root of 120^2 + 40^2 + 30^2, whatever its max_speed_init.
      {"planes/heli.lua", true, 130.0f, 0.0f, {}, 0.0f, 0.0f, 0.0f, 0},
      // A plane of any folder of the data folder.
      {"hangar/spare.lua", true, 138.0f, 10.0f, {}, 100.0f, 800.0f, 0.0f, 0},
      // A script of another class, or of none, is no plane, whatever it would lend; named again,
      // it is not read again.
      {"units/jet.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"units/boat.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"levels/other.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"levels/number.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"levels/shadow.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"units/jet.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"planes/../levels/other.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"./levels/other.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"/levels/other.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"levels//other.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"levels\\other.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"C:/levels/other.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"planes/sub/demo.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"planes/demo.txt", false, 0, 0, {}, 0, 0, 0, 0},
      {"planes/missing.lua", false, 0, 0, {}, 0, 0, 0, 0},
      {"planes/missing.lua", false, 0, 0, {}, 0, 0, 0, 0},
  };
  for (const case_s& c : cases) {
    fighter_loadout_s loadout;
    ASSERT_EQ(c.known, bridge.loadoutOf(fighterOf(c.file), loadout)) << c.file;
    if (!c.known) continue;
    EXPECT_FLOAT_EQ(c.topSpeed, loadout.topSpeed) << c.file;
    EXPECT_FLOAT_EQ(c.roundDamage, loadout.roundDamage) << c.file;
    EXPECT_FLOAT_EQ(c.damagePerSecond, loadout.damagePerSecond) << c.file;
    // Of that, the launchers' blasts: all but one barrel's rounds, 10 a volley.
    EXPECT_FLOAT_EQ(c.damagePerSecond - c.roundDamage * 10.0f, loadout.launchDamagePerSecond) << c.file;
    // Ten volleys a second from a gun; the barrels are the fighter's model's, one until counted.
    EXPECT_FLOAT_EQ(c.roundDamage > 0.0f ? 10.0f : 0.0f, loadout.roundsPerSecond) << c.file;
    EXPECT_EQ(1, loadout.barrels) << c.file;
    EXPECT_FLOAT_EQ(c.reach, loadout.reach) << c.file;
    EXPECT_FLOAT_EQ(c.launchesPerSecond, loadout.launchesPerSecond) << c.file;
    EXPECT_EQ(c.projectilesAlive, loadout.projectilesAlive) << c.file;
    ASSERT_EQ(c.launches.size(), loadout.launches.size()) << c.file;
    for (size_t i = 0; i < c.launches.size(); ++i) {
      EXPECT_EQ(c.launches[i].type, loadout.launches[i].type) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].speed, loadout.launches[i].speed) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].damage, loadout.launches[i].damage) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].range, loadout.launches[i].range) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].launchesPerSecond, loadout.launches[i].launchesPerSecond) << c.file;
      EXPECT_EQ(c.launches[i].alive, loadout.launches[i].alive) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].life, loadout.launches[i].life) << c.file;
      EXPECT_FLOAT_EQ(c.launches[i].fall, loadout.launches[i].fall) << c.file;
    }
  }
  size_t unread = 0, jets = 0;
  for (const std::string& line : lines) {
    unread += line.find("planes/missing.lua") != std::string::npos;
    jets += line == std::string("The script \"units/jet.lua\" named as a fighter's plane ") +
                        level_multiplayer_c::NOT_A_PLANE;
  }
  EXPECT_EQ(1u, unread);
  EXPECT_EQ(1u, jets);
  // A name refused as no script of the data folder is never read: the only lines are those of the
  // two scripts of the data folder that do not exist, planes/sub/demo.lua and planes/missing.lua,
  // and of the five scripts that are no plane.
  EXPECT_EQ(7u, lines.size());
  core->changeState("menu", nullptr);
  makeLevel();
}

// The planes this machine flies and offers are known whatever peers name: sixteen names of planes
// that do not exist, then seventeen other scripts of the data folder, lock none of them out, nor a
// peer's plane named again after the others pushed it out. A miss takes no place.
TEST_F(multiplayer_weapon_bounds_test, NamesOfOtherPlanesDisplaceNoPlaneThisMachineKnows)
{
  fs.files["planes\\demo.lua"] = FIGHTER + "max_speed_init = 200\nmachine_gun = 1\n";
  fs.files["planes\\striker.lua"] = FIGHTER + "max_speed_init = 160\nmachine_gun = 1\n";
  for (int i = 0; i < 17; ++i)
    fs.files["extra\\p" + std::to_string(i) + ".lua"] = FIGHTER + "max_speed_init = " + std::to_string(100 + i) + "\n";
  start();
  readLoadoutLibrary(*level, fs);
  hosting_nowhere_net_c net(1);
  level_multiplayer_links_s links;
  links.offeredPlanes = [] { return std::vector<std::string>{"planes/striker"}; };
  const std::unique_ptr<level_multiplayer_c> host = demoHost(*level, net, links);
  level_multiplayer_c& bridge = *host;
  fighter_loadout_s loadout;
  for (int i = 0; i < 16; ++i) {
    const std::string file = "planes/p" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".lua";
    EXPECT_FALSE(bridge.loadoutOf(fighterOf(file.c_str()), loadout)) << file;
  }
  ASSERT_TRUE(bridge.loadoutOf(fighterOf("planes/demo.lua"), loadout));
  EXPECT_FLOAT_EQ(230.0f, loadout.topSpeed);
  ASSERT_TRUE(bridge.loadoutOf(fighterOf("planes/striker.lua"), loadout));
  EXPECT_FLOAT_EQ(184.0f, loadout.topSpeed);
  for (int i = 0; i < 17; ++i) {
    const std::string file = "extra/p" + std::to_string(i) + ".lua";
    ASSERT_TRUE(bridge.loadoutOf(fighterOf(file.c_str()), loadout)) << file;
    EXPECT_FLOAT_EQ(float(100 + i) * 1.15f, loadout.topSpeed) << file;
  }
  EXPECT_TRUE(bridge.loadoutOf(fighterOf("planes/demo.lua"), loadout));
  EXPECT_TRUE(bridge.loadoutOf(fighterOf("planes/striker.lua"), loadout));
  ASSERT_TRUE(bridge.loadoutOf(fighterOf("extra/p0.lua"), loadout));
  EXPECT_FLOAT_EQ(115.0f, loadout.topSpeed);
  // Sixteen peer-named planes are kept, the one used longest ago making room: p0, read again,
  // pushed out p1. p2 is used again, so p1 read again pushes out p3, not p2; p3 is read again (its
  // file now says 300), pushing out p4; p2 and p16, used lately, stay as read.
  fs.files["extra\\p2.lua"] = FIGHTER + "max_speed_init = 300\n";
  fs.files["extra\\p3.lua"] = FIGHTER + "max_speed_init = 300\n";
  fs.files["extra\\p16.lua"] = FIGHTER + "max_speed_init = 300\n";
  struct kept_s {
    const char* file;
    float topSpeed;
  } const kept[] = {
      {"extra/p2.lua", 102.0f * 1.15f},  {"extra/p1.lua", 101.0f * 1.15f},  {"extra/p2.lua", 102.0f * 1.15f},
      {"extra/p3.lua", 300.0f * 1.15f},  {"extra/p16.lua", 116.0f * 1.15f},
  };
  for (const kept_s& k : kept) {
    ASSERT_TRUE(bridge.loadoutOf(fighterOf(k.file), loadout)) << k.file;
    EXPECT_FLOAT_EQ(k.topSpeed, loadout.topSpeed) << k.file;
  }
  // However many planes peers name after them, the shipped and offered planes stay as first read.
  for (int i = 0; i < 17; ++i) bridge.loadoutOf(fighterOf(("extra/p" + std::to_string(i) + ".lua").c_str()), loadout);
  fs.files["planes\\demo.lua"] = FIGHTER + "max_speed_init = 300\n";
  fs.files["planes\\striker.lua"] = FIGHTER + "max_speed_init = 300\n";
  ASSERT_TRUE(bridge.loadoutOf(fighterOf("planes/demo.lua"), loadout));
  EXPECT_FLOAT_EQ(230.0f, loadout.topSpeed);
  ASSERT_TRUE(bridge.loadoutOf(fighterOf("planes/striker.lua"), loadout));
  EXPECT_FLOAT_EQ(184.0f, loadout.topSpeed);
  core->changeState("menu", nullptr);
  makeLevel();
}

// A bomb, and a torpedo in the air, falls from no higher than the level's ceiling to the water
// line: the top of its play area (3000 here) or of the players' area, whichever is higher. Its
// speed is then no more than sqrt(v^2 + 2 x 9.81 x the ceiling), v what it was dropped at (its
// fighter's top speed times the plane's bomb coefficient); nor than v and gravity for its life
// (20 s for the bomb, 40 for the torpedo); nor, its drag of 0.02 holding it at 9.81 / 0.02 =
// 490.5, than that or v, whichever is more. Its loadout's speed is what the least of these adds
// to the fighter's top speed. The torpedo runs on the water at its run of 30, its speed where it
// goes off; a missile at its engine's 350 on top of its fighter's.
TEST_F(multiplayer_weapon_bounds_test, AFallIsHeldToTheLevelsCeilingItsLifeAndItsDrag)
{
  const std::string plane = FIGHTER + "machine_gun = 1\nweapons = {1, 5, 6}\n";
  // 230 diving.
  fs.files["planes\\demo.lua"] = plane + "max_speed_init = 200\n";
  // Drops at twice its 230.
  fs.files["planes\\heavy.lua"] = plane + "max_speed_init = 200\nbomb_coeff = 2\n";
  // 23 diving.
  fs.files["planes\\slow.lua"] = plane + "max_speed_init = 20\n";
  fs.files["w\\missile.lua"] = MISSILE;
  fs.files["w\\bomb.lua"] = "type = 'ww2bomb_c' time_to_live = 20 power = 120 range = 25 drag_coeff = 0.02\n";
  fs.files["w\\torpedo.lua"] =
      "type = 'torpedo_c' time_to_live = 40 power = 150 range = 15 max_speed_init = 30 drag_coeff = 0.02\n";
  fs.files["levels\\initialize.lua"] =
      std::string(ROUND) + GUN + "missile = {type = 1, kind = 1, missile = 'w/missile.lua', load_time = 2}\n" +
      "bomb = {type = 5, kind = 5, missile = 'w/bomb.lua', load_time = 3}\n" +
      "torpedo = {type = 6, kind = 6, missile = 'w/torpedo.lua', load_time = 5}\n" +
      "weapons = {'missile', 'bomb', 'torpedo'}\n";
  start();
  level->gameArea(vec3_c(-2000, -100, -2000), vec3_c(2000, 3000, 2000));
  level->playerGameArea(vec3_c(-1900, 200, -1900), vec3_c(1900, 2500, 1900));
  hosting_nowhere_net_c net(1);
  struct case_s {
    const char* file;
    float topSpeed;
    float bomb;  // what a bomb's fall adds
    float fall;  // what a torpedo's fall adds
  };
  const auto check = [&](const std::vector<case_s>& _cases) {
    const std::unique_ptr<level_multiplayer_c> host = demoHost(*level, net, level_multiplayer_links_s());
    for (const case_s& c : _cases) {
      fighter_loadout_s loadout;
      ASSERT_TRUE(host->loadoutOf(fighterOf(c.file), loadout)) << c.file;
      EXPECT_FLOAT_EQ(c.topSpeed, loadout.topSpeed) << c.file;
      ASSERT_EQ(3u, loadout.launches.size()) << c.file;
      const fighter_loadout_s::launch_s* missile = loadout.launchOf(OBJ_MISSILE);
      const fighter_loadout_s::launch_s* bomb = loadout.launchOf(OBJ_WW2BOMB);
      const fighter_loadout_s::launch_s* torpedo = loadout.launchOf(OBJ_TORPEDO);
      ASSERT_TRUE(missile && bomb && torpedo) << c.file;
      EXPECT_FLOAT_EQ(350.0f, missile->speed) << c.file;
      EXPECT_FLOAT_EQ(-1.0f, missile->fall) << c.file;
      EXPECT_FLOAT_EQ(c.bomb, bomb->speed) << c.file;
      EXPECT_FLOAT_EQ(-1.0f, bomb->fall) << c.file;
      EXPECT_FLOAT_EQ(30.0f, torpedo->speed) << c.file;
      EXPECT_FLOAT_EQ(c.fall, torpedo->fall) << c.file;
    }
  };
  check({
      // From the ceiling of 3000: sqrt(230^2 + 58860) = sqrt(111760) = 334.30525, 104.30525 on
      // top of 230; 40 s of life (622.4) and the drag (490.5) allow more.
      {"planes/demo.lua", 230.0f, 104.30525f, 104.30525f},
      // Dropped at 460: the ceiling allows sqrt(460^2 + 58860) = 520.06, the bomb's life 656.2,
      // the drag 490.5, 260.5 on top of 230.
      {"planes/heavy.lua", 230.0f, 260.5f, 260.5f},
      // Dropped at 23: the bomb's life of 20 s holds it at 23 + 196.2; the torpedo's of 40 s at
      // 23 + 392.4 allows more than the ceiling's sqrt(23^2 + 58860) = 243.69858, 220.69858 on
      // top of 23.
      {"planes/slow.lua", 23.0f, 196.2f, 220.69858f},
  });
  // The players' area reaching 5000, above the play area: from there sqrt(230^2 + 98100) =
  // sqrt(151000) = 388.58718, 158.58718 on top of 230.
  level->playerGameArea(vec3_c(-1900, 200, -1900), vec3_c(1900, 5000, 1900));
  check({{"planes/demo.lua", 230.0f, 158.58718f, 158.58718f}});
  core->changeState("menu", nullptr);
  makeLevel();
}

// The bridge's unitWithin counts a unit of the owner within the reach (its edge included) while it
// is live: one killed, whether still among the level's objects or gone to its pool, counts no
// more, nor does another owner's. Its forEachUnit hands on each of the level's objects.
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
  // Every unit of the level's objects is handed on, for the host's record of their places.
  size_t handed = 0;
  bridge.forEachUnit([&](game_object_c& _unit) { handed += &_unit == live || &_unit == killed; });
  EXPECT_EQ(2u, handed);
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
