// The dogfight mission in-process: the level state with the game's own bridges runs the shipped
// level script "levels/dogfight/dogfight.lua", which places the player's fighter with its two
// wingmen and sends two enemy jets at it. Seeded, in fixed 0.04 s sub-steps over the real physics
// world, with the shipped bindings read from the fake keyboard.
//
// The shipped balance, the player flying straight on and holding fire: the enemies come from far
// ahead and make pass after pass at the player's flight, while the wingmen, beside the player,
// keep them busy without finishing the fight: twenty seconds in both enemies fly, a minute in the
// mission still runs and the player's fighter lives.
//
// The first balance (dogfight_first_balance.h) in the fixture's copy of the data, for a fight the
// wingmen win on their own: "attack" (F6) is pressed every 0.5 s of game time while the player
// flies straight on, until the player is hit, "attack" has named an enemy, a missile is in the air
// and both enemies are down. The enemies close in and hit the player; once an enemy stands in the
// sight "attack" names it and both wingmen go for it; missiles are launched, at least one explodes
// and none outlives its time; the wingmen shoot both enemies down within two minutes of game time,
// the last kill ends the mission and the player's fighter survives. The script's records are read
// after every step, since the mission's end leaves the level with its script.
//
// The shipped fighter's speeds: hands off the throttle it cruises at 132, with the throttle key held
// it flies at 200, faster than the enemy jets.
//
// A pilot on the shipped balance, flying through the game's own input (the mouse moves the stick
// and the sight, its button fires the guns, the throttle key is held): toward the nearest enemy,
// firing while the sight is on it, it shoots an enemy down within three minutes of game time.

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "foundation/math/random.h"
#include "game/ai/ai_orders.h"
#include "game/ai/jet_ai.h"
#include "game/ai/jet_plane.h"
#include "game/ai/player_fighter.h"
#include "game/mission/level_clock.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/effect_defs.h"
#include "game/objects/object_sound_set.h"
#include "main/hooks/game_hooks.h"
#include "scene/emitter.h"
#include "tests/game/mission/demo_level/dogfight_first_balance.h"
#include "tests/game/mission/fakes.h"

namespace {
namespace dogfight_cases {

constexpr double SUB_STEP = 0.04;
// The game time all of it has to happen in.
constexpr double FIGHT_TIME = 120.0;
// How long a missile lives, in game time (units/demo_missile.lua), with a step to spare.
constexpr double MISSILE_LIFE = 6.5;
// "attack" is pressed this often, in game time: an enemy is the gun target of the fighter only
// within 480 of it (0.6 of the gun's reach) and near its sight line, a moment of each head-on pass.
constexpr double ATTACK_PERIOD = 0.5;
// F6: the shipped key of "attack".
constexpr uint32_t KEY_F6 = 0x40;

struct dogfight_s {
  bool attackBoundToF6 = false;
  int wingmen = -1;
  std::set<uint32_t> wingmanUids, enemyUids;
  // The script's records: the attack callbacks' targets, the hits on the player, the shooters of the
  // enemies.
  std::vector<int> attackTargets;
  int playerHits = 0;
  std::vector<int> enemyKillers;
  // The wingmen's attack targets when the first enemy was named.
  std::vector<uint32_t> wingmanTargets;
  int kills = 0;
  bool playerAlive = false;
  double fightTime = 0.0;
  int missilesLaunched = 0;
  int missilesGone = 0;
  // Missiles still listed in the air longer than one lives.
  int missilesOverdue = 0;
  // How often "attack" went down.
  size_t attackPresses = 0;
  bool levelLeft = false;
  std::string attackText, killerText;
};

// Wraps the level script's callbacks to note what they were given; each still runs (and prints).
constexpr const char* RECORDER =
    "attack_targets, player_hits, enemy_killers = {}, 0, {}\n"
    "local attack, hit, killed = onCommandAttack, onPlayerFighterHit, enemyDestroyed\n"
    "enemy_named = 0\n"
    "attack_text, killer_text = '', ''\n"
    "function onCommandAttack(t) attack_targets[#attack_targets + 1] = t attack(t)\n"
    "  attack_text = table.concat(attack_targets, ' ')\n"
    "  if t ~= 0 and enemy_named == 0 then enemy_named = t end end\n"
    "function onPlayerFighterHit(u, e) player_hits = player_hits + 1 hit(u, e) end\n"
    "local function recordKill(u, s) enemy_killers[#enemy_killers + 1] = s\n"
    "  killer_text = table.concat(enemy_killers, ' ') killed(u, s) end\n"
    "for _, e in ipairs(enemies) do _G['onObjectDeath_' .. e:getNameA()] = recordKill end\n"
    "wingmen_count = player and player:getWingmenNumber() or -1\n";

// The numbers of a list the recorder wrote (space-separated).
std::vector<int> readList(const std::string& _text)
{
  std::vector<int> values;
  std::istringstream in(_text);
  for (int value; in >> value;) values.push_back(value);
  return values;
}

class dogfight_test : public demo_level_fixture_c {
protected:
  // The index of the shipped controls' binding of _action, or -1 unless it reads _device.
  static int bindingOn(int _action, const fake_device_s& _device)
  {
    app_c* app = app_c::getInstance();
    if (!app || !app->getControllers()) return -1;
    const int index = app->getActions().getBindingIndex(_action);
    const auto& bindings = app->getControllers()->getBindings();
    if (index < 0 || size_t(index) >= bindings.size()) return -1;
    return bindings[size_t(index)].deviceGuid == _device.info.instanceGuid ? index : -1;
  }
  static const controller_binding_c& binding(int _index)
  {
    return app_c::getInstance()->getControllers()->getBindings()[size_t(_index)];
  }
  // The shipped dogfight, its random numbers started at _seed, entered on _core's level state
  // _level (constructed by the caller, which registers it). Neither the scenery nor the
  // heads-up display is drawn: what is drawn does not move a fighter.
  static bool enterDogfight(application_c& _core, state_game_c& _level, unsigned _seed = 2)
  {
    startRandomAt(_seed);
    _core.changeState("level", const_cast<char*>("levels/dogfight/dogfight.lua"));
    if (_core.getCurrentState() != &_level) return false;
    drawNoScenery(_level);
    return true;
  }
  // The level's script with RECORDER run in it, or none.
  static script_c* recordCallbacks(state_game_c& _level)
  {
    script_c* script = _level.getScript();
    if (script) {
      script->load("recorder.lua", nullptr, RECORDER);
      script->call(nullptr, 0);
    }
    return script;
  }
  // The level's first ticks of 0.01 s from clock time 10: the clock's time after them.
  static double firstTicks(state_game_c& _level)
  {
    double now = 10.0;
    for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) _level.tick(now += 0.01);
    return now;
  }
  // The fixture's copy of the dogfight with its first balance.
  void useFirstBalance()
  {
    const std::filesystem::path level = dir / "work" / "levels" / "dogfight";
    std::ofstream(level / "wingman.lua", std::ios::trunc) << dogfight_first_balance::WINGMAN_PROFILE;
    std::ofstream(level / "enemy.lua", std::ios::trunc) << dogfight_first_balance::ENEMY_PROFILE;
    std::ofstream(level / "dogfight.lua", std::ios::app) << dogfight_first_balance::LAYOUT;
  }

  void fight(dogfight_s& _run)
  {
    devicePlatform.devices = true;
    call_log_t log;
    app_core_services_c services{log, devicePlatform};
    readShippedConfig(services);
    fake_shell_c shell{log};
    current_shell_s current(&shell);
    application_c core(services, false);
    ASSERT_NE(app_c::getInstance(), nullptr);
    const int attack = bindingOn(action_attack, *devicePlatform.keyboard);
    _run.attackBoundToF6 = attack >= 0 && binding(attack).objectKey == KEY_F6;

    test_state_c menu("menu", log);
    state_game_c level(createGameLevelBridges());
    ASSERT_TRUE(enterDogfight(core, level));
    script_c* script = recordCallbacks(level);
    ASSERT_NE(script, nullptr);
    _run.wingmen = script->getInt("wingmen_count", -2);
    game_object_c* player = level.getObjects()->getObject(uint32_t(script->getInt("player_uid", 0)));
    ASSERT_NE(player, nullptr);
    for (const auto& [uid, unit] : level.getObjects()->getObjects()) {
      if (unit->getType() != OBJ_JET_PLANE) continue;
      (unit->getIFF() > 0 ? _run.wingmanUids : _run.enemyUids).insert(uid);
    }

    double now = firstTicks(level);
    const double start = level.getGameTime();
    double gameTime = start;
    // Every missile seen in the air, with the game time it was first seen, and those gone since.
    std::map<uint32_t, double> missiles;
    std::set<uint32_t> gone;
    double nextAttack = start;
    bool pressed = false;
    size_t named = 0;
    // The last kill ends the mission and leaves the level, its script and its units: what the
    // script recorded is read after every step while the level runs.
    bool levelLeft = false;
    _run.playerAlive = player->isAlive();
    const auto step = [&] {
      level.tick(now += SUB_STEP);
      if (core.getCurrentState() != &level) {
        levelLeft = true;
        return false;
      }
      gameTime = level.getGameTime();
      _run.playerHits = script->getInt("player_hits", -1);
      _run.kills = script->getInt("kills", -1);
      _run.playerAlive = player->isAlive();
      _run.attackText = script->getString("attack_text", "");
      _run.killerText = script->getString("killer_text", "");
      for (const auto& [uid, unit] : level.getObjects()->getObjects())
        if (unit->getType() == OBJ_MISSILE && !unit->isKilled()) missiles.emplace(uid, gameTime);
      for (const auto& [uid, seen] : missiles) {
        game_object_c* missile = level.getObjects()->getObject(uid);
        if (!missile || missile->isKilled() || missile->getType() != OBJ_MISSILE) gone.insert(uid);
      }
      return true;
    };
    while (gameTime - start < FIGHT_TIME && _run.playerAlive &&
           (_run.playerHits == 0 || _run.wingmanTargets.empty() || missiles.empty() ||
            _run.kills < 2)) {
      // "attack" is down for one tick every ATTACK_PERIOD.
      if (pressed) {
        devicePlatform.keyboard->press(KEY_F6, false);
        pressed = false;
      } else if (gameTime >= nextAttack) {
        devicePlatform.keyboard->press(KEY_F6, true);
        pressed = true;
        ++_run.attackPresses;
        nextAttack += ATTACK_PERIOD;
      }
      if (!step()) break;
      // The first time "attack" names a unit, what the wingmen's brains go for once both decided
      // after the order, read before the named enemy can go down (a wingman's brain drops a dead
      // target).
      if (_run.wingmanTargets.empty() && named == 0 && script->getInt("enemy_named", 0) != 0) {
        named = 1;
        const uint32_t enemy = uint32_t(script->getInt("enemy_named", 0));
        std::vector<uint32_t> targets;
        for (int i = 0; i < 50 && !levelLeft; ++i) {
          targets.clear();
          for (uint32_t uid : _run.wingmanUids) {
            auto* jet = dynamic_cast<jet_plane_c*>(level.getObjects()->getObject(uid));
            game_object_c* target = jet && jet->getBrain() ? jet->getBrain()->getAttackTarget() : nullptr;
            targets.push_back(target ? target->getUID() : 0u);
          }
          game_object_c* namedUnit = level.getObjects()->getObject(enemy);
          if (targets == std::vector<uint32_t>(targets.size(), enemy) || !namedUnit || namedUnit->isDead()) break;
          step();
        }
        if (levelLeft) break;
        _run.wingmanTargets = targets;
      }
    }
    _run.fightTime = gameTime - start;
    // Longer than a missile lives, for the missiles still in the air while the level runs, and for
    // the mission's end to leave the level.
    for (int i = 0; i < 200 && !levelLeft; ++i) step();
    _run.levelLeft = levelLeft;
    _run.missilesLaunched = int(missiles.size());
    for (const auto& [uid, seen] : missiles) {
      _run.missilesGone += gone.count(uid) ? 1 : 0;
      _run.missilesOverdue += !gone.count(uid) && gameTime - seen > MISSILE_LIFE ? 1 : 0;
    }
    _run.attackTargets = readList(_run.attackText);
    _run.enemyKillers = readList(_run.killerText);
    if (!levelLeft)
    core.changeState("menu", nullptr);
  }
};

TEST_F(dogfight_test, TheEnemiesHitThePlayerAndAttackSendsBothWingmenAtTheEnemyInTheSight)
{
  useFirstBalance();
  dogfight_s run;
  fight(run);
  EXPECT_TRUE(run.attackBoundToF6);
  EXPECT_EQ(2, run.wingmen);
  ASSERT_EQ(2u, run.wingmanUids.size());
  ASSERT_EQ(2u, run.enemyUids.size());
  // The enemies went for the player and hit it within the fight's time.
  EXPECT_GE(run.playerHits, 1) << "after " << run.fightTime << " s";
  EXPECT_LT(run.fightTime, FIGHT_TIME);
  // "attack" reached the script each time it was pressed, with 0 while no unit stood in the sight,
  // and named an enemy at least once; both wingmen then went for that enemy.
  ASSERT_GE(run.attackTargets.size() + 1, run.attackPresses);
  ASSERT_GE(run.attackPresses, size_t(run.fightTime / ATTACK_PERIOD / 2));
  int enemy = 0;
  for (int target : run.attackTargets) {
    if (target == 0) continue;
    EXPECT_EQ(1u, run.enemyUids.count(uint32_t(target))) << target;
    if (!enemy) enemy = target;
  }
  ASSERT_NE(0, enemy);
  EXPECT_EQ((std::vector<uint32_t>{uint32_t(enemy), uint32_t(enemy)}), run.wingmanTargets);
  // The wingmen shot both enemies down within the fight's time, which ended the mission and left
  // the level, and the player's fighter lived through it.
  EXPECT_EQ(2, run.kills) << "after " << run.fightTime << " s";
  EXPECT_TRUE(run.levelLeft);
  EXPECT_TRUE(run.playerAlive);
  // A kill is only ever an enemy's, by a wingman.
  EXPECT_EQ(int(run.enemyKillers.size()), run.kills);
  for (int killer : run.enemyKillers) EXPECT_EQ(1u, run.wingmanUids.count(uint32_t(killer))) << killer;
  // Missiles flew, at least one exploded and none outlived its time.
  EXPECT_GE(run.missilesLaunched, 1);
  EXPECT_GE(run.missilesGone, 1);
  EXPECT_EQ(0, run.missilesOverdue);
}

// The shipped balance with the player flying straight on and holding fire. A pass is an enemy
// coming within PASS_NEAR of a unit of the player's flight (the fighter or a wingman) from beyond
// PASS_FAR: the first meeting and every turn back into the fight after drawing off. More than one
// pass per enemy in the first minute: at least three.
constexpr float PASS_NEAR = 400.0f, PASS_FAR = 700.0f;
constexpr int MIN_PASSES = 3;
constexpr double EARLY_TIME = 20.0, MINUTE_TIME = 60.0;

TEST_F(dogfight_test, TheShippedEnemiesMakePassAfterPassAndAMinuteInTheFightGoesOn)
{
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  state_game_c level(createGameLevelBridges());
  ASSERT_TRUE(enterDogfight(core, level));
  game_object_c* player = level.getPlayerObject();
  ASSERT_NE(player, nullptr);
  std::vector<uint32_t> flight{player->getUID()}, enemies;
  for (const auto& [uid, unit] : level.getObjects()->getObjects()) {
    if (unit->getType() != OBJ_JET_PLANE) continue;
    (unit->getIFF() > 0 ? flight : enemies).push_back(uid);
  }
  ASSERT_EQ(3u, flight.size());
  ASSERT_EQ(2u, enemies.size());

  // Each enemy's distance to the nearest living unit of the flight, a pass counted each time it
  // closes from beyond PASS_FAR to within PASS_NEAR.
  auto nearest = [&](const game_object_c& _enemy) {
    float best = 1e30f;
    for (uint32_t uid : flight) {
      const game_object_c* unit = level.getObjects()->getObject(uid);
      if (unit && unit->isAlive()) best = std::min(best, (unit->getPosition() - _enemy.getPosition()).getMagnitude());
    }
    return best;
  };
  std::map<uint32_t, bool> far;
  for (uint32_t uid : enemies) far[uid] = true;
  int passes = 0, upEarly = -1;
  double now = firstTicks(level);
  const double start = level.getGameTime();
  while (core.getCurrentState() == &level && level.getGameTime() - start < MINUTE_TIME) {
    level.tick(now += SUB_STEP);
    if (core.getCurrentState() != &level) break;
    int up = 0;
    for (uint32_t uid : enemies) {
      const game_object_c* enemy = level.getObjects()->getObject(uid);
      if (!enemy || !enemy->isAlive()) continue;
      ++up;
      const float distance = nearest(*enemy);
      if (far[uid] && distance < PASS_NEAR) {
        ++passes;
        far[uid] = false;
      } else if (!far[uid] && distance > PASS_FAR) {
        far[uid] = true;
      }
    }
    if (upEarly < 0 && level.getGameTime() - start >= EARLY_TIME) upEarly = up;
  }
  // The mission still runs a minute in, with the player's fighter in the air.
  ASSERT_EQ(core.getCurrentState(), &level) << "after " << level.getGameTime() - start << " s";
  EXPECT_FALSE(level.isMissionOver());
  EXPECT_TRUE(player->isAlive());
  // Both enemies flew twenty seconds in, when they have met the flight; they came back for more.
  EXPECT_EQ(2, upEarly);
  EXPECT_GE(passes, MIN_PASSES);
  core.changeState("menu", nullptr);
}

// The shipped fighter's speeds (planes/demo_fighter.lua) in level flight: the target speed is
// min_speed + (top speed - min_speed) x thrust, with the top speed max_speed_init less the shares
// of flaps and gear left out. Its stand-in model has neither, and both shares are 0: hands off the
// throttle (thrust 0.5) it cruises at 64 + 136 / 2 = 132, with the throttle key held (thrust 1) it
// flies at the full 200, faster than the enemy jets (some 187), so that it can catch one.
TEST_F(dogfight_test, TheShippedFighterCruisesAt132HandsOffAndFliesAt200WithTheThrottleHeld)
{
  devicePlatform.devices = true;
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  const int thrust = bindingOn(action_thrust_up, *devicePlatform.keyboard);
  ASSERT_GE(thrust, 0);
  const uint32_t throttleKey = binding(thrust).objectKey;

  state_game_c level(createGameLevelBridges());
  ASSERT_TRUE(enterDogfight(core, level));
  game_object_c* player = level.getPlayerObject();
  ASSERT_NE(player, nullptr);
  double now = firstTicks(level);
  // Level flight toward the enemies, the speed read after it has settled.
  const auto flyFor = [&](double _seconds) {
    const double until = level.getGameTime() + _seconds;
    while (core.getCurrentState() == &level && level.getGameTime() < until) level.tick(now += SUB_STEP);
    return core.getCurrentState() == &level && player->isAlive();
  };
  ASSERT_TRUE(flyFor(5.0));
  EXPECT_NEAR(132.0f, player->getLinearSpeed(), 2.0f);
  devicePlatform.keyboard->press(throttleKey, true);
  ASSERT_TRUE(flyFor(5.0));
  EXPECT_NEAR(200.0f, player->getLinearSpeed(), 3.0f);
  devicePlatform.keyboard->press(throttleKey, false);
  core.changeState("menu", nullptr);

  // Its engine drone over those speeds: the flight's engine value is 0.4 + 1.15 x (speed - 64) /
  // 200, and the drone's curve keeps rising past the full throttle into a dive (230, the dive's
  // top factor of 1.15), where a curve's end would drop it to gain 1 and pitch 1.
  script_c fighter;
  fighter.load("planes/demo_fighter.lua");
  ASSERT_EQ(0, fighter.call(nullptr, 0));
  sound_layer_c drone;
  drone.read(fighter, "engine_loop");
  const struct {
    float speed, gain, pitch;
  } drones[] = {{132.0f, 0.593f, 1.152f}, {200.0f, 0.800f, 1.401f}, {230.0f, 0.827f, 1.455f}};
  for (const auto& expected : drones) {
    float gain = 0.0f, pitch = 0.0f;
    drone.evaluate(0.4f + 1.15f * (expected.speed - 64.0f) / 200.0f, gain, pitch);
    EXPECT_NEAR(expected.gain, gain, 0.002f) << expected.speed;
    EXPECT_NEAR(expected.pitch, pitch, 0.002f) << expected.speed;
  }
}

// The shipped fighter's explosion (the boom of planes/demo_fighter.lua) burns for 1.5 s, within the
// one burst of its sprites: an explosion emitter bursts again once its longest lifetime (1.6 s) has
// passed, so a boom that lasted longer would show a second ball of fire, and pay for its sprites
// again, on every machine that sees the fighter die.
TEST_F(dogfight_test, TheShippedFightersExplosionBurstsOnce)
{
  script_c fighter;
  fighter.load("planes/demo_fighter.lua");
  ASSERT_EQ(0, fighter.call(nullptr, 0));
  vfx_def_c boom;
  boom.read(fighter, "boom");
  EXPECT_EQ(1.5f, boom.time);
  const std::unique_ptr<null_object_c> effect(null_object_c::load(boom.effect_file));
  const emitter_c* emitter = dynamic_cast<const emitter_c*>(effect.get());
  ASSERT_NE(emitter, nullptr) << boom.effect_file;
  float shortest = 0.0f, longest = 0.0f;
  emitter->getLifetime(shortest, longest);
  EXPECT_EQ(1.6f, longest);
  EXPECT_LE(boom.time, longest);
  // Six sprites: each one more is drawn over the others wherever the ball covers the screen, and
  // seen from close by one sprite covers much of it.
  EXPECT_EQ(6u, emitter->countParticles());
}

// A pilot flying the shipped dogfight through the game's own input, as a player does with the
// mouse (the stick: the free aiming sight goes where it points and the fighter turns after it) and
// its button (the guns), at full throttle. At every sub-step the pilot looks at the nearest enemy
// in the air. Ahead and near the sight, it moves the mouse so that the sight goes onto the enemy;
// farther round (to the side or behind) it banks toward it and pulls, as a pilot turns. It holds
// the button while the sight is on the enemy (within 3 degrees) and the enemy is within the gun's
// reach. Within three minutes of game time the level prints an enemy shot down by the player.
// The pilot's sortie is seeded: on this seed its first pass at the nearest enemy brings it down.
constexpr double PILOT_TIME = 180.0;
constexpr unsigned PILOT_SEED = 3;
// The fake mouse's button 0.
constexpr uint32_t MOUSE_BUTTON_0 = 12;

TEST_F(dogfight_test, APilotFlyingThroughTheMouseAtTheNearestEnemyAndFiringWhileTheSightIsOnItShootsOneDown)
{
  devicePlatform.devices = true;
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  ASSERT_NE(app_c::getInstance(), nullptr);
  const input_actions_c& actions = app_c::getInstance()->getActions();
  // The mouse axis each stick action reads, and the sign of its counts.
  struct stick_s {
    int action;
    uint32_t axis = 0;
    float sign = 1.0f;
  } sticks[2] = {{action_left}, {action_up}};
  for (stick_s& stick : sticks) {
    const int b = bindingOn(stick.action, *devicePlatform.mouse);
    ASSERT_GE(b, 0);
    stick.axis = binding(b).objectKey;
    stick.sign = b > 0 && binding(b - 1).pair ? -1.0f : 1.0f;
  }
  const int thrust = bindingOn(action_thrust_up, *devicePlatform.keyboard);
  ASSERT_GE(thrust, 0);
  const uint32_t throttleKey = binding(thrust).objectKey;
  devicePlatform.keyboard->press(throttleKey, true);

  state_game_c level(createGameLevelBridges());
  ASSERT_TRUE(enterDogfight(core, level, PILOT_SEED));
  script_c* script = recordCallbacks(level);
  ASSERT_NE(script, nullptr);
  auto* player = dynamic_cast<player_fighter_c*>(level.getPlayerObject());
  ASSERT_NE(player, nullptr);
  const uint32_t playerUid = player->getUID();
  const float amp = player->getParams().steers_amp;
  std::vector<uint32_t> enemies;
  for (const auto& [uid, unit] : level.getObjects()->getObjects())
    if (unit->getType() == OBJ_JET_PLANE && unit->getIFF() < 0) enemies.push_back(uid);
  ASSERT_EQ(2u, enemies.size());

  double now = firstTicks(level);
  const double start = level.getGameTime();
  std::string killers;
  const auto shotDownByPlayer = [&] {
    const std::vector<int> shooters = readList(killers);
    return std::find(shooters.begin(), shooters.end(), int(playerUid)) != shooters.end();
  };
  bool firing = false;
  int firedSteps = 0;
  while (core.getCurrentState() == &level && level.getGameTime() - start < PILOT_TIME && player->isAlive()) {
    killers = script->getString("killer_text", "");
    if (shotDownByPlayer()) break;
    // The nearest enemy in the air, in the fighter's own axes (x right, y up, z ahead).
    const mat3x3_c& r = player->getOrientation();
    const game_object_c* target = nullptr;
    float nearest = 1e30f;
    for (uint32_t uid : enemies) {
      const game_object_c* enemy = level.getObjects()->getObject(uid);
      if (!enemy || !enemy->isAlive()) continue;
      const float d = (enemy->getPosition() - player->getPosition()).getMagnitude();
      if (d < nearest) {
        nearest = d;
        target = enemy;
      }
    }
    float wantYaw = 0.0f, wantPitch = 0.0f;
    bool onTarget = false;
    if (target) {
      const vec3_c d = target->getPosition() - player->getPosition();
      const float lx = dot(d, r.getRow(0)), ly = dot(d, r.getRow(1)), lz = dot(d, r.getRow(2));
      // Where the stick puts the sight on the enemy: the sight's direction is
      // (yaw x amp x 4/3, -pitch x amp, 1) in the view camera's axes, taken here as the fighter's
      // (the camera follows the fighter from behind), as a player's eye takes them.
      const float yaw = lz > 0.0f ? lx / lz / (amp * 1.333333f) : 2.0f, pitch = lz > 0.0f ? -ly / lz / amp : 2.0f;
      if (std::fabs(yaw) <= 0.5f && std::fabs(pitch) <= 0.5f) {
        wantYaw = yaw;
        wantPitch = pitch;
      } else {
        // Bank toward the enemy (the sideways stick rolls) and pull toward it while it stands
        // above the nose; a half pull at least, since a bank alone does not turn.
        const float angle = std::atan2(lx, ly);
        wantYaw = std::clamp(angle * 0.6f, -0.6f, 0.6f);
        wantPitch = -std::max(0.5f, std::cos(angle));
      }
      const vec3_c sight = normalizedVec3(vec3_c(actions.getActionValue(action_left) * amp * 1.333333f,
                                                 -actions.getActionValue(action_up) * amp, 1.0f));
      onTarget = nearest < 800.0f && dot(sight, normalizedVec3(vec3_c(lx, ly, lz))) > std::cos(3.0f * 3.14159265f / 180.0f);
    }
    for (stick_s& stick : sticks) {
      const float want = stick.action == action_left ? wantYaw : wantPitch;
      const float counts = (std::clamp(want, -1.0f, 1.0f) - actions.getActionValue(stick.action)) * 500.0f * stick.sign;
      devicePlatform.mouse->axes[stick.axis] = int32_t(std::lround(counts));
    }
    if (onTarget != firing) devicePlatform.mouse->press(MOUSE_BUTTON_0, onTarget);
    firing = onTarget;
    firedSteps += onTarget ? 1 : 0;
    level.tick(now += SUB_STEP);
    for (stick_s& stick : sticks) devicePlatform.mouse->axes[stick.axis] = 0;
  }
  const double flown = level.getGameTime() - start;
  devicePlatform.mouse->press(MOUSE_BUTTON_0, false);
  devicePlatform.keyboard->press(throttleKey, false);
  EXPECT_TRUE(shotDownByPlayer()) << "after " << flown << " s, guns held " << firedSteps * SUB_STEP
                                  << " s; player alive " << player->isAlive() << ", enemies shot down by: " << killers;
  if (core.getCurrentState() == &level) core.changeState("menu", nullptr);
}

}  // namespace dogfight_cases
}  // namespace
