/*
 * Runs the decision side of an AI jet: it reads tuning values from Lua scripts, queues orders, and
 * turns the chosen one into a flying state and gun or missile fire. tick() drives it all, stepping
 * the tracker first, then the radar scan, the decision, the dodge, the state and last the weapons,
 * with game-time stamps deciding which of them are due. Other objects are remembered by uid and
 * looked up again when needed, with 0 for none. Saving has two halves that must be read back in
 * the order written: plain values, then the links to other objects.
 */
#include "game/ai/jet_ai.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <lua.hpp>

#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/ai/ai_records.h"
#include "game/ai/jet_plane.h"
#include "game/ai/tracker_plane.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/weapons/weapon_system.h"

namespace {

using ai_records::damaged;

// The uid a save writes for an object: 0 for none or a killed one.
int32_t savedUid(const game_object_c* _object)
{
  return _object && !_object->isKilled() ? static_cast<int32_t>(_object->getUID()) : 0;
}

// Pushes the value of _key, a global (_table null) or an entry of the global table _table; returns
// the Lua type found (LUA_TNIL when the table is missing). The caller pops to _top.
int pushValue(lua_State* _state, const char* _table, const char* _key)
{
  if (!_table) {
    lua_getglobal(_state, _key);
    return lua_type(_state, -1);
  }
  lua_getglobal(_state, _table);
  // The table case leaves one or two values on the stack depending on where it ends, which is why
  // callers restore the saved top instead of popping a fixed count.
  if (lua_type(_state, -1) != LUA_TTABLE) return LUA_TNIL;
  lua_pushstring(_state, _key);
  // A raw read skips metamethods, so an entry that a metatable would supply counts as missing.
  lua_rawget(_state, -2);
  return lua_type(_state, -1);
}

// A key read with its current value as default; a value of another Lua type counts as missing.
class key_reader_c {
public:
  // Keeps the bare state and table name pointers, so a reader must not outlive the script or the
  // string that holds the name.
  key_reader_c(script_c& _script, const char* _table) : state_(_script.getState()), table_(_table) {}

  void number(const char* _key, double& _value) const
  {
    const int top = lua_gettop(state_);
    // lua_type reports the stored type without conversion, so a numeric string such as "5" is not
    // a number here and the old value stays.
    if (pushValue(state_, table_, _key) == LUA_TNUMBER) _value = lua_tonumber(state_, -1);
    lua_settop(state_, top);
  }
  void number(const char* _key, float& _value) const
  {
    // Goes through a double and back, which returns a float unchanged when the key is missing.
    double value = _value;
    number(_key, value);
    _value = static_cast<float>(value);
  }
  // Truncated toward zero and kept modulo 2^32, so a negative number wraps to a large value.
  void score(const char* _key, uint32_t& _value) const
  {
    double value = _value;
    number(_key, value);
    _value = wrap(value);
  }
  void flag(const char* _key, bool& _value) const
  {
    const int top = lua_gettop(state_);
    const int type = pushValue(state_, table_, _key);
    // Accepts a boolean or a number, where 0 means false; anything else leaves the flag as it was.
    if (type == LUA_TBOOLEAN)
      _value = lua_toboolean(state_, -1) != 0;
    else if (type == LUA_TNUMBER)
      _value = lua_tonumber(state_, -1) != 0;
    lua_settop(state_, top);
  }
  void text(const char* _key, std::string& _value) const
  {
    const int top = lua_gettop(state_);
    // The string is copied into _value while it is still on the stack, because Lua may free it
    // once lua_settop removes it.
    if (pushValue(state_, table_, _key) == LUA_TSTRING) _value = lua_tostring(state_, -1);
    lua_settop(state_, top);
  }

  static uint32_t wrap(double _value) { return jet_ai_c::wrapScore(_value); }

private:
  lua_State* state_;
  const char* table_;
};

}  // namespace

uint32_t jet_ai_c::wrapScore(double _value)
{
  // Infinity and NaN have no remainder to keep, so they become 0.
  if (!std::isfinite(_value)) return 0;
  // The range is reduced before the cast because converting an out-of-range double to uint32_t is
  // undefined. For -1.5, trunc gives -1, fmod keeps -1, and adding 2^32 gives 4294967295.
  double m = std::fmod(std::trunc(_value), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return static_cast<uint32_t>(m);
}

// Stores uids instead of pointers, so a contact can outlive the object it describes. The target is
// whatever the object was aiming at when the contact was made.
jet_contact_c::jet_contact_c(game_object_c* _object, double _time)
    : object(_object ? _object->getUID() : 0), last_seen(_time)
{
  game_object_c* aim = _object ? _object->getTarget() : nullptr;
  target = aim ? aim->getUID() : 0;
}

// --- Life.

jet_ai_c::jet_ai_c(jet_plane_c* _owner, weapon_system_c* _weapons, script_c* _script)
    : owner(_owner), weapons(_weapons), state(std::make_unique<ai_state_c>(objects(), nullptr))
{
  // The initialiser of state calls objects(), which reads owner, so the class has to declare owner
  // ahead of state.
  init(_script);
}

jet_ai_c::jet_ai_c(jet_plane_c* _owner, weapon_system_c* _weapons, std::istream& _in, int _flags)
    : owner(_owner), weapons(_weapons), state(std::make_unique<ai_state_c>(objects(), nullptr))
{
  loadState(_in, _flags);
}

jet_ai_c::~jet_ai_c()
{
  // Destructors are noexcept by default, so an exception leaving this one would end the program;
  // it is swallowed instead.
  try {
    tracker.reset();
    contacts.clear();
    // Emptying contacts is paired with dropContactIndex() here, in reset() and in loadLinks(), so
    // that no index is kept for a list that is gone.
    dropContactIndex();
    commands.clear();
    state.reset();
  } catch (...) {
  }
}

object_manager_c* jet_ai_c::objects() const { return owner ? owner->getManager() : nullptr; }

level_services_c* jet_ai_c::level() const
{
  object_manager_c* manager = objects();
  return manager ? manager->getLevel() : nullptr;
}

double jet_ai_c::now() const
{
  const level_services_c* services = level();
  // Without an owner, manager or level the clock reads 0.0, so timers can still be set up for a
  // detached brain.
  return services ? services->getGameTime() : 0.0;
}

game_object_c* jet_ai_c::lookUp(uint32_t _uid) const
{
  const object_manager_c* manager = objects();
  return _uid && manager ? manager->getObject(_uid) : nullptr;
}

void jet_ai_c::init(script_c* _script)
{
  script_c empty;
  script_c& script = _script ? *_script : empty;
  // Must come first, since reset() destroys the tracker and puts the parameters back to defaults
  // that the script readings then replace.
  reset();
  tracker = std::make_unique<tracker_plane_c>(owner ? owner->getBody().getBody() : nullptr, nullptr);
  if (owner) tracker->setRadius(tracker_c::objectRadius(*owner));
  tracker->readParams(script);
  // Needs the tracker to exist already, because the skill scaling at its end also changes the
  // tracker's speed and acceleration limits.
  readParams(script);
  state->owner = owner;
  startPatrolHere();
  const double t = now();
  last_tick_time = t;
  // Measured from last_tick_time, this holds back everything in tick() after the tracker step for
  // up to one second.
  pause = randomRange(0.0, 1.0);
  // Each timer starts at its own random point of its first second, so jets made in the same step
  // do not all act in the same step.
  for (double* timer :
       {&last_decision_time, &last_execution_time, &last_tracker_time, &last_scan_time, &burst_start, &last_weapon_time})
    *timer = t - randomRange(0.0, 1.0);
}

void jet_ai_c::startPatrolHere()
{
  state->kind = AI_PATROL;
  if (owner) {
    state->point = owner->getPosition();
    state->direction = owner->getOrientation().getRow(2);
  }
  // The patrol's radius is kept in the state's speed field.
  state->speed = INITIAL_PATROL_RADIUS;
}

void jet_ai_c::resetParams()
{
  round_period = round_pause_min = round_pause_max = 0.0f;
  beginning_pause = false;
  dynamic_expiration = static_expiration = 0.0;
  max_target_shift = 0.0f;
  // tick() compares elapsed time with some of these, so an interval no script sets stays at NEVER.
  decision_making_interval = track_finding_interval = tracker_process_interval = NEVER;
  max_flap_wings_time = 0.0;
  prepare_dodge_time = NEVER;
  radar_range = 0.0f;
  radar_scan_period = NEVER;
  target_category_mask = 0xffffffffu;
  shot_test_delay = NEVER;
  for (uint32_t* score : {&priority_score, &guard_radius_1_score, &guard_radius_2_score, &attack_score, &patrol_score,
                          &guard_score, &land_score, &goto_score, &follow_path_score, &dynamic_attacks_me_score,
                          &attacks_guarded_score, &attacks_friendly_score, &static_attacks_me_score_range,
                          &persistency_score, &player_score})
    *score = 0;
  player_score_frequency = 0.0;
  for (float* weight : weaponPreferences()) *weight = 0.0f;
}

std::vector<float*> jet_ai_c::weaponPreferences()
{
  // The order is a contract: readParams() pairs it by index with weightKeys, and saves write and
  // read the weights in it. Adding an entry needs a matching key at the same place, or the loop
  // there runs past the key array.
  return {&air_mg,   &air_missile,   &air_ww2bomb,   &air_torpedo,   &water_mg,    &water_missile,
          &water_ww2bomb, &water_torpedo, &ground_mg, &ground_missile, &ground_ww2bomb, &ground_torpedo};
}

void jet_ai_c::reset()
{
  // The tracker stays null after reset(); init() and loadState() both build a new one straight
  // afterwards.
  tracker.reset();
  contacts.clear();
  dropContactIndex();
  commands.clear();
  last_decision_time = last_execution_time = last_tracker_time = last_scan_time = last_weapon_time = 0.0;
  last_tick_time = pause = flap_time = burst_start = 0.0;
  last_target_position.setZero();
  dodge_timer = DODGE_IDLE;
  // -1 marks the offset as not yet measured; castShotTestRay() works it out on first use. It is
  // not saved, so a loaded jet measures it again.
  shot_ray_offset = -1.0f;
  state_switched = orders_changed = gun_fired = false;
  firing_enabled = dodge_enabled = burst_active = true;
  burst_pause = 0.0f;
  gun_sensor = request_sensor = 0;
  aim_point.setZero();
  request_target = 0;
  request_kind = 0;
  resetParams();
  if (state) {
    state->clear();
    state->AreaRadius = state->StopSpeed = state->SlowSpeed = state->FastSpeed = 0.0f;
    state->TooCloseDistance = state->CloseDistance = state->FarDistance = state->VeryFarDistance = 0.0f;
    state->LowHeight = 0.0f;
  }
  path.clear();
}

// --- Parameters.

void jet_ai_c::readKeys(script_c& _script, const char* _table)
{
  const key_reader_c keys(_script, _table);
  // A table of overrides cannot change these three.
  const bool global = _table == nullptr;
  // Each key defaults to the field's present value, so a second pass with a table changes just the
  // keys that the table holds.
  keys.number("round_period", round_period);
  keys.number("round_pause_min", round_pause_min);
  keys.number("round_pause_max", round_pause_max);
  keys.flag("beginning_pause", beginning_pause);
  keys.number("dynamic_expiration", dynamic_expiration);
  keys.number("static_expiration", static_expiration);
  keys.number("max_target_shift", max_target_shift);
  keys.number("decision_making_interval", decision_making_interval);
  keys.number("track_finding_interval", track_finding_interval);
  keys.number("tracker_process_interval", tracker_process_interval);
  keys.number("max_flap_wings_time", max_flap_wings_time);
  // The other two are player_score and player_score_frequency, which readParams() reads in its
  // first pass.
  if (global) keys.number("prepare_dodge_time", prepare_dodge_time);
  keys.number("radar_range", radar_range);
  keys.number("radar_scan_period", radar_scan_period);
  keys.score("target_category_mask", target_category_mask);
  keys.number("shot_test_delay", shot_test_delay);
}

void jet_ai_c::readParams(script_c& _script)
{
  if (tracker) tracker->rereadParams(_script);
  float skills = DEFAULT_SKILLS;
  std::string specifics;
  // The keys of the global scope, then those of the named table of overrides.
  for (int pass = 0; pass < 2; ++pass) {
    // The pointer stays valid through the second pass because specifics is written in the first
    // pass alone.
    const char* table = pass == 0 ? nullptr : specifics.c_str();
    const key_reader_c keys(_script, table);
    readKeys(_script, table);
    // The override table may set its own skill, so the scaling has to wait until both passes are
    // done.
    keys.number("skills", skills);
    for (auto score : {std::make_pair("priority_score", &priority_score),
                       std::make_pair("guard_radius_1_score", &guard_radius_1_score),
                       std::make_pair("guard_radius_2_score", &guard_radius_2_score),
                       std::make_pair("attack_score", &attack_score), std::make_pair("patrol_score", &patrol_score),
                       std::make_pair("guard_score", &guard_score), std::make_pair("land_score", &land_score),
                       std::make_pair("goto_score", &goto_score),
                       std::make_pair("follow_path_score", &follow_path_score),
                       std::make_pair("dynamic_attacks_me_score", &dynamic_attacks_me_score),
                       std::make_pair("attacks_guarded_score", &attacks_guarded_score),
                       std::make_pair("attacks_friendly_score", &attacks_friendly_score),
                       std::make_pair("static_attacks_me_score_range", &static_attacks_me_score_range),
                       std::make_pair("persistency_score", &persistency_score)})
      keys.score(score.first, *score.second);
    if (pass == 0) {
      keys.score("player_score", player_score);
      keys.number("player_score_frequency", player_score_frequency);
    }
    const char* weightKeys[] = {"air_mg",        "air_missile",   "air_ww2bomb",   "air_torpedo",
                                "water_mg",      "water_missile", "water_ww2bomb", "water_torpedo",
                                "ground_mg",     "ground_missile", "ground_ww2bomb", "ground_torpedo"};
    std::vector<float*> weights = weaponPreferences();
    for (size_t n = 0; n < weights.size(); ++n) keys.number(weightKeys[n], *weights[n]);
    if (state) {
      keys.number("AreaRadius", state->AreaRadius);
      keys.number("StopSpeed", state->StopSpeed);
      keys.number("SlowSpeed", state->SlowSpeed);
      keys.number("FastSpeed", state->FastSpeed);
      keys.number("TooCloseDistance", state->TooCloseDistance);
      keys.number("CloseDistance", state->CloseDistance);
      keys.number("FarDistance", state->FarDistance);
      keys.number("VeryFarDistance", state->VeryFarDistance);
      keys.number("LowHeight", state->LowHeight);
    }
    if (pass == 0) {
      keys.text("ai_specifics", specifics);
      // Without a named table there is nothing to override, and the second pass is skipped.
      if (specifics.empty()) break;
    }
  }

  // The pilot's skill scales what the readings left.
  const float s = skills;
  // Skill 0.5 is the neutral point, where the factor is about 1. At skill 0 the range shrinks to
  // two thirds, and at skill 1 it grows to four thirds.
  radar_range *= (s + 1.0f) * 0.6666667f;
  // Falls as skill rises: doubled at skill 0, unchanged at 0.5 and zero at skill 1.
  prepare_dodge_time *= static_cast<double>((1.0f - s) * 2.0f);
  // In double precision: at the default skill the factor is 1.0000000298, not 1.
  radar_scan_period *= static_cast<double>(2.0f - s) * static_cast<double>(0.6666667f);
  // Rounded up so that a small score is not lost to truncation: a score of 3 at skill 0.25 gives
  // 1.5 and is stored as 2.
  player_score = key_reader_c::wrap(std::ceil(static_cast<double>(player_score) * static_cast<double>(s * 2.0f)));
  // Grows with the square of skill, from 0 at skill 0 through 1 at 0.5 to 4 at skill 1, and is
  // then capped at 1.
  player_score_frequency *= static_cast<double>(s * s * 4.0f);
  if (player_score_frequency > 1.0) player_score_frequency = 1.0;
  const float w = (s + 2.0f) * 0.4f;
  // The factor itself is rounded up to a whole number: skills 0 to 0.5 give w from 0.8 to 1 and
  // leave the score alone, while skill 1 gives w of 1.2 and doubles it.
  attack_score = key_reader_c::wrap(static_cast<double>(attack_score) * std::ceil(static_cast<double>(w)));
  if (tracker) {
    tracker->max_speed_init *= w;
    tracker->max_speed = tracker->max_speed_init;
    tracker->air_acc *= w;
    tracker->air_dec *= w;
    tracker->air_yaw *= w;
    tracker->air_pitch *= w;
    tracker->air_roll *= w;
  }
}

// --- Commands.

void jet_ai_c::addCommand(int _kind, game_object_c* _object, const vec3_c& _point, float _radius1, float _radius2,
                          int _priority, const char* _pathName)
{
  object_manager_c* manager = objects();
  level_services_c* level = manager ? manager->getLevel() : nullptr;
  // Only a path order names a path.
  if (!level_services_c::acceptPathName(level, "aiFollowPath", _pathName)) return;
  // A full queue refuses the new order and reports it to the level if there is one; the orders
  // already queued stay.
  if (commands.size() >= MAX_COMMANDS) {
    if (level)
      level->tellRefused("a jet's order",
                         formatString(TOO_MANY_COMMANDS, owner ? owner->getNameA() : "", commands.size()).c_str());
    return;
  }
  auto command = std::make_unique<jet_command_c>();
  command->kind = static_cast<unsigned>(_kind);
  // Stored as a uid, so the queued order does not depend on the target staying alive.
  command->target = ai_records::uidOf(_object);
  command->other = 0;
  command->point = _point;
  command->radius1 = _radius1;
  command->radius2 = _radius2;
  command->pathName = _pathName ? _pathName : "";
  command->param = _priority;
  command->priority = 0;
  commands.push_back(std::move(command));
  orders_changed = true;
}

void jet_ai_c::clearCommands()
{
  // Empties the queue alone. The state being flown goes on until a decision in tick() switches it.
  commands.clear();
  orders_changed = true;
}

game_object_c* jet_ai_c::getAttackTarget() const
{
  if (!state || (state->kind != AI_ATTACK && state->kind != AI_ATTACKGROUND)) return nullptr;
  return state->getTarget();
}

// --- The tick.

void jet_ai_c::tick()
{
  // A dead owner stops the whole brain, the tracker step included.
  if (!owner || owner->isDead() || !tracker) return;
  const double t = now();
  // Stands ahead of the pause check, so a jet whose brain is still waiting keeps flying.
  if (t - last_tracker_time > tracker_process_interval) {
    if (flap_time > FLAP_EPSILON) {
      // The phase is the share of flapping time left: 0.5 s remaining out of 2 s gives 0.25.
      const float phase = static_cast<float>(flap_time / max_flap_wings_time);
      tracker->order(TO_FLAP_WINGS, vec3_c(0, 0, 0), vec3_c(0, 0, 0), phase, 0.0f);
      // Has to run before last_tracker_time is overwritten below, since it subtracts the time
      // since the previous tracker step.
      flap_time -= t - last_tracker_time;
    }
    tracker->update();
    last_tracker_time = t;
  }
  // Returning here leaves last_tick_time alone, so the wait is counted from one fixed moment. With
  // a pause of 0.6 set at time 10, calls return early until about 10.6.
  if (pause > t - last_tick_time) return;
  pause = 0.0;
  // The scan precedes the decision, so a decision due in the same tick follows the newest scan.
  if (t - last_scan_time > radar_scan_period) {
    scanContacts();
    last_scan_time = t;
  }
  if (isDecisionDue()) {
    pruneCommands();
    jet_command_c chosen;
    decide(chosen);
    switchState(chosen);
  }
  bool execute = true;
  if (dodge_enabled) {
    const double dt = t - last_tick_time;
    // The timer has three ranges: above 0 it counts down to a dodge, between DODGE_IDLE and 0 a
    // dodge is being flown, and at DODGE_IDLE or below nothing is pending. With 0.1 left and a
    // step of 0.25 it crosses zero, and startDodge() takes this tick in place of the state.
    if (dodge_timer > 0.0) {
      dodge_timer -= dt;
      if (dodge_timer <= 0.0) {
        startDodge();
        execute = false;
      }
    } else if (dodge_timer > DODGE_IDLE) {
      // The dodge is flying: the state waits.
      dodge_timer -= dt;
      execute = false;
    }
  }
  // While a dodge holds the jet, isExecutionDue() is not even asked.
  if (execute && isExecutionDue()) executeState();
  if (firing_enabled) {
    if (weapons && weapons->hasMachineGun()) updateGunRound();
    fireWeapons();
    if (request_target) {
      game_object_c* requested = lookUp(request_target);
      // A request whose target has died or vanished is dropped here; otherwise requestFire() would
      // go on turning new requests away.
      if (!requested || requested->isDead()) dropRequest();
    }
    chooseWeapon();
    gun_fired = false;
  }
  // Updated last because the dodge timer above needs the time since the previous full tick.
  last_tick_time = t;
}

void jet_ai_c::castShotTestRay(int& _sensor, const vec3_c& _point)
{
  level_services_c* services = level();
  if (!owner || !services) return;
  const vec3_c position = owner->getPosition();
  const vec3_c d = normalizedVec3(_point - position);
  // Measured once and then kept. With extents of 4 for the jet and 10 for its carrier the offset
  // is 15, so a ray to a point 100 away starts 15 out and covers the remaining 85.
  if (shot_ray_offset == -1.0f) {
    // Clear of the jet and of what carries it.
    std::vector<game_object_c*> genealogy;
    owner->getGenealogy(genealogy);
    float largest = 0.0f;
    for (game_object_c* member : genealogy) largest = std::max(largest, member->getExtent());
    shot_ray_offset = 1.5f * largest;
  }
  const vec3_c start = position + d * shot_ray_offset;
  // _sensor is both input and output: 0 means none exists yet, and a created sensor is moved and
  // reused by later calls.
  if (_sensor) {
    services->setSensorRay(_sensor, start, _point - start);
  } else {
    unsigned mask = SHOT_TEST_MASK;
    if (bullet_manager_c* bullets = services->getBulletManager()) {
      // The ray takes the mask of the gun's own bullet type, so it meets what those bullets would
      // meet; without a gun or a known type SHOT_TEST_MASK stays. The mask is set at creation and
      // is not changed when the sensor is reused.
      if (weapons && weapons->hasMachineGun())
        if (const bullet_type_c* type = bullets->getType(weapons->getMachineGunBulletType())) mask = type->mask;
    }
    _sensor = services->createSensor(start, _point - start, mask, true);
  }
  if (_sensor) services->activateSensor(_sensor);
}

void jet_ai_c::aimGuns(const vec3_c& _point)
{
  level_services_c* services = level();
  // A ray still in progress is left to finish, which keeps aim_point equal to the point that ray
  // was cast at.
  if (gun_sensor && services && services->isSensorActive(gun_sensor)) return;
  castShotTestRay(gun_sensor, _point);
  aim_point = _point;
}

void jet_ai_c::requestFire(int _kind, game_object_c* _target)
{
  level_services_c* services = level();
  // One request is held at a time. A call made while one is pending is ignored without telling the
  // caller.
  if (!_target || request_target) return;
  if (request_sensor && services && services->isSensorActive(request_sensor)) return;
  castShotTestRay(request_sensor, _target->getPosition());
  request_target = _target->getUID();
  request_kind = _kind;
}

void jet_ai_c::endGunRound()
{
  burst_active = false;
  // The pause is counted from the start of the burst, not its end, so round_period is added to
  // cover the burst itself. With a period of 2 and pauses of 1 to 3, the next burst may come 3 to
  // 5 s after this one began.
  burst_pause = randomRange(round_pause_min, round_pause_max) + round_period;
}

// Asking also advances the cycle: the call may start a burst or a new pause, so it is not a plain
// query.
bool jet_ai_c::canFireGuns()
{
  if (burst_active) return true;
  const double t = now();
  if (!(t - burst_pause > burst_start)) return false;
  const double previous = burst_start;
  burst_start = t;
  // With a pause of 4 and a burst begun at 10, asking at 15 starts a burst, since 10 is not below
  // 15 - 6. Asking at 17 finds 10 below 11 and waits again, so a jet that has long been silent
  // does not fire at once.
  if (previous < t - 1.5 * burst_pause) {
    // A long break: a fresh pause before the next burst.
    burst_pause = randomRange(0.0f, round_pause_max);
    return false;
  }
  burst_active = true;
  return true;
}

// --- Saves.

void jet_ai_c::saveState(std::ostream& _out, int) const
{
  // The tracker's data goes first because loadState() hands the stream to the new tracker before
  // reading anything itself. Any change to the order below has to be made in loadState() too.
  if (tracker) tracker->saveState(_out);
  for (double v : {last_decision_time, last_execution_time, last_tracker_time, last_scan_time, dodge_timer,
                   last_weapon_time, last_tick_time, pause})
    writeDouble(_out, v) << ' ';
  writeVec3(_out, last_target_position) << ' ';
  _out << (state_switched ? 1 : 0) << ' ' << (orders_changed ? 1 : 0) << ' ';
  writeDouble(_out, flap_time) << ' ';
  _out << (gun_fired ? 1 : 0) << ' ' << (firing_enabled ? 1 : 0) << ' ' << (dodge_enabled ? 1 : 0) << ' ';
  writeDouble(_out, burst_start) << ' ';
  _out << (burst_active ? 1 : 0) << ' ';
  writeFloat(_out, burst_pause) << ' ';
  _out << static_cast<unsigned>(gun_sensor) << ' ' << static_cast<unsigned>(request_sensor) << ' ';
  writeVec3(_out, aim_point) << ' ';
  _out << static_cast<unsigned>(request_kind) << ' ';
  // beginning_pause is written as a float among the round times and is read back the same way.
  for (float v : {round_period, round_pause_min, round_pause_max, beginning_pause ? 1.0f : 0.0f})
    writeFloat(_out, v) << ' ';
  writeDouble(_out, dynamic_expiration) << ' ';
  writeDouble(_out, static_expiration) << ' ';
  writeFloat(_out, max_target_shift) << ' ';
  for (double v :
       {decision_making_interval, track_finding_interval, tracker_process_interval, max_flap_wings_time, prepare_dodge_time})
    writeDouble(_out, v) << ' ';
  writeFloat(_out, radar_range) << ' ';
  writeDouble(_out, radar_scan_period) << ' ';
  _out << target_category_mask << ' ';
  writeDouble(_out, shot_test_delay) << ' ';
  for (uint32_t v : {priority_score, guard_radius_1_score, guard_radius_2_score, attack_score, patrol_score, guard_score,
                     land_score, goto_score, follow_path_score, dynamic_attacks_me_score, attacks_guarded_score,
                     attacks_friendly_score, static_attacks_me_score_range, persistency_score, player_score})
    _out << v << ' ';
  writeDouble(_out, player_score_frequency) << ' ';
  state->saveValues(_out);
  // weaponPreferences() hands out writable pointers and so is not const; the cast is sound because
  // the weights are just read here.
  for (float* weight : const_cast<jet_ai_c*>(this)->weaponPreferences()) writeFloat(_out, *weight) << ' ';
  _out << static_cast<unsigned>(path.size()) << ' ';
  for (const waypoint_c& w : path) {
    writeVec3(_out, w.position) << ' ';
    writeVec3(_out, w.direction) << ' ';
    writeFloat(_out, w.speed) << ' ';
    writeFloat(_out, w.radius) << ' ';
  }
}

void jet_ai_c::loadState(std::istream& _in, int)
{
  using ai_records::read;
  reset();
  tracker = std::make_unique<tracker_plane_c>(owner ? owner->getBody().getBody() : nullptr, &_in);
  for (double* v : {&last_decision_time, &last_execution_time, &last_tracker_time, &last_scan_time, &dodge_timer,
                    &last_weapon_time, &last_tick_time, &pause})
    read(_in, *v);
  read(_in, last_target_position);
  int flag = 0;
  read(_in, flag);
  state_switched = flag != 0;
  read(_in, flag);
  orders_changed = flag != 0;
  read(_in, flap_time);
  for (bool* b : {&gun_fired, &firing_enabled, &dodge_enabled}) {
    read(_in, flag);
    *b = flag != 0;
  }
  read(_in, burst_start);
  read(_in, flag);
  burst_active = flag != 0;
  read(_in, burst_pause);
  unsigned sensor = 0;
  read(_in, sensor);
  gun_sensor = static_cast<int>(sensor);
  read(_in, sensor);
  request_sensor = static_cast<int>(sensor);
  read(_in, aim_point);
  unsigned kind = 0;
  read(_in, kind);
  request_kind = static_cast<int>(kind);
  // The parameters come back with the skill scaling already in them. readParams() is not called on
  // this path, so they are not scaled a second time.
  read(_in, round_period);
  read(_in, round_pause_min);
  read(_in, round_pause_max);
  float pauseFlag = 0.0f;
  read(_in, pauseFlag);
  beginning_pause = pauseFlag != 0.0f;
  read(_in, dynamic_expiration);
  read(_in, static_expiration);
  read(_in, max_target_shift);
  for (double* v : {&decision_making_interval, &track_finding_interval, &tracker_process_interval, &max_flap_wings_time,
                    &prepare_dodge_time})
    read(_in, *v);
  read(_in, radar_range);
  read(_in, radar_scan_period);
  read(_in, target_category_mask);
  read(_in, shot_test_delay);
  for (uint32_t* v : {&priority_score, &guard_radius_1_score, &guard_radius_2_score, &attack_score, &patrol_score,
                      &guard_score, &land_score, &goto_score, &follow_path_score, &dynamic_attacks_me_score,
                      &attacks_guarded_score, &attacks_friendly_score, &static_attacks_me_score_range,
                      &persistency_score, &player_score})
    read(_in, *v);
  read(_in, player_score_frequency);
  state->loadValues(_in);
  state->owner = owner;
  for (float* weight : weaponPreferences()) read(_in, *weight);
  unsigned count = 0;
  read(_in, count);
  // Checked before the loop, so that a corrupt count cannot drive a huge run of reads and
  // allocations.
  if (count > MAX_SAVED_ENTRIES) damaged();
  for (unsigned n = 0; n < count; ++n) {
    vec3_c position, direction;
    float speed = 0.0f, radius = 0.0f;
    read(_in, position);
    read(_in, direction);
    read(_in, speed);
    read(_in, radius);
    // A save holds four values for each waypoint; the last two arguments are the same constants
    // for every loaded one.
    path.emplace_back(position, direction, speed, radius, 0.0f, PATH_WAYPOINT_KIND);
  }
}

void jet_ai_c::saveLinks(std::ostream& _out, int) const
{
  _out << savedUid(owner) << ' ' << static_cast<unsigned>(contacts.size()) << ' ';
  for (const auto& contact : contacts) {
    // A contact whose object is gone is still written, with uid 0, so the number of entries
    // matches the count above.
    _out << savedUid(lookUp(contact->object)) << ' ';
    writeDouble(_out, contact->last_seen) << ' ';
    _out << savedUid(lookUp(contact->target)) << ' ';
  }
  _out << static_cast<unsigned>(commands.size()) << ' ';
  for (const auto& command : commands) command->save(_out);
  _out << savedUid(lookUp(request_target)) << ' ';
  state->saveLinks(_out);
}

void jet_ai_c::loadLinks(std::istream& _in, int)
{
  using ai_records::read;
  // The brain belongs to the jet that loads it; the saved owner uid names that jet.
  int32_t ownerUid = 0;
  // Read to move the stream past it; the value is not used.
  read(_in, ownerUid);
  // Turns a saved uid into that of a living object, or 0 if it is missing or killed. The objects
  // must therefore be in the manager before loadLinks() runs, or their links are lost.
  const auto live = [this](int32_t _uid) -> uint32_t {
    // Undoes the cast to int32_t made in savedUid(), so uids above 2147483647 survive the round
    // trip.
    game_object_c* object = lookUp(static_cast<uint32_t>(_uid));
    return object && !object->isKilled() ? object->getUID() : 0;
  };
  unsigned count = 0;
  read(_in, count);
  if (count > MAX_SAVED_ENTRIES) damaged();
  contacts.clear();
  dropContactIndex();
  for (unsigned n = 0; n < count; ++n) {
    int32_t object = 0, target = 0;
    double seen = 0.0;
    read(_in, object);
    read(_in, seen);
    read(_in, target);
    auto contact = std::make_unique<jet_contact_c>();
    contact->object = live(object);
    contact->last_seen = seen;
    contact->target = live(target);
    contacts.push_back(std::move(contact));
  }
  read(_in, count);
  if (count > MAX_SAVED_ENTRIES) damaged();
  commands.clear();
  for (unsigned n = 0; n < count; ++n) {
    auto command = std::make_unique<jet_command_c>();
    command->load(_in, objects());
    commands.push_back(std::move(command));
  }
  int32_t requested = 0;
  read(_in, requested);
  // The matching request_kind is not here: it travels with the plain values in saveState().
  request_target = live(requested);
  state->restoreLinks(_in);
  // Set again after restoreLinks(), so the state belongs to this jet whatever the stream held.
  state->owner = owner;
}
