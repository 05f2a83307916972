/*
 * Sinks a parachute to the ground or the water and swaps it there for another object. update()
 * animates the canopy and, once per step period, lets fly() set the body's velocity and spin.
 * fly() and a contact reported to hit() do no more than raise a landed flag; the next step sees
 * the flag, spawns the replacement, tells the level script and kills the parachute. Killing
 * releases the body and the sounds, so code that needs them has to run before it.
 */
#include "game/ai/parachute.h"

#include <exception>
#include <iostream>

#include "app/object/app_object.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "game/ai/flight_body.h"
#include "game/ai/object_construction.h"
#include "game/ai/ordnance.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "scene/null_object.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/world.h"

namespace {
using ordnance::readValue;
// The sound set's inputs while the parachute sinks: not firing, the engine layers at half.
constexpr float ENGINE_INPUT = 0.5f;
}  // namespace

parachute_c::parachute_c(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                         int _flags, object_manager_c* _manager)
    : game_object_c(_uid, _type, _name, _script, _in, _flags, _manager)
{
  // A constructor that throws does not get its own destructor run, so clear() is handed over here
  // to release what was read up to then.
  constructOrReset(
      _script, _in, [&](std::istream& _record) { load(_record, _flags); }, [&](script_c& _s) { readScript(_s); },
      [&] { clear(); });
}

parachute_c::~parachute_c()
{
  resetQuietly([&] { clear(); });
}

level_services_c* parachute_c::level() const { return getManager() ? getManager()->getLevel() : nullptr; }

double parachute_c::now() const
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

float parachute_c::terrainHeightAt(float _x, float _z) const
{
  const level_services_c* services = level();
  return services ? services->getTerrainHeightAt(_x, _z) : 0.0f;
}

void parachute_c::clear()
{
  // Zero marks that no flight step was made yet; update() then uses FIRST_STEP. The script's
  // values and names are left alone here: readScript() and a full record overwrite them, while a
  // network record leaves them as they stand.
  lastStepTime_ = 0.0;
  openingStart_ = 0.0;
  body_.release();
  sounds_.release();
  landedOnGround_ = false;
  landedOnWater_ = false;
}

void parachute_c::readScript(script_c& _script)
{
  clear();
  drag_coeff = _script.getFloat("drag_coeff", 0.0f);
  air_yaw = _script.getFloat("air_yaw", 0.0f);
  air_pitch = _script.getFloat("air_pitch", 0.0f);
  air_roll = _script.getFloat("air_roll", 0.0f);
  falling_speed = _script.getFloat("falling_speed", DEFAULT_FALLING_SPEED);
  pontoonScript_ = _script.getString("pontoon_script", "");
  landedScript_ = _script.getString("parachute_landed", "");
  opening_ = true;
  body_.readScript(this, _script, object_body_c::STATE_INTACT, float(now()));
  sounds_.readScript(this, _script, 0);
  openingStart_ = now();
  // fly() adds the world's gravity to the velocity itself; with the body's own gravity on it would
  // count twice.
  if (rigid_body_c* rigid = body_.getBody()) rigid->setGravityMode(false);
  const vec3_c at = getPosition();
  // The height under the starting point; fly() looks it up again while the parachute drifts. A
  // height near zero or below makes fly() wait for the water level instead.
  groundHeight_ = terrainHeightAt(at.x, at.z);
}

void parachute_c::kill()
{
  clear();
  game_object_c::kill();
}

// --- Placement.

void parachute_c::applyTransformation() { flight_body::applyTransformation(*this, body_); }

void parachute_c::syncTransform() { flight_body::syncTransform(*this, body_, children_); }

entity_c* parachute_c::getEntity() { return body_.getModel(); }

// --- Update.

void parachute_c::update(double _gameTime, int /*_tickCount*/)
{
  if (isKilled() || getEnergy() == 0.0f) return;
  // 1. The canopy opens (unless the animations are frozen for debugging).
  const app_c* app = app_c::getInstance();
  const bool frozen = app && app->getSettings().debug.unstored;
  null_object_c* model = body_.getModel();
  const double sinceOpening = _gameTime - openingStart_;
  // Half the elapsed seconds is the animation time: 1.5 s after the start shows 0.75, and 2 s
  // shows the end at 1. Later updates leave the model at its last pose, as the elapsed time is
  // past OPENING_TIME.
  if (!frozen && opening_ && model && sinceOpening <= OPENING_TIME) model->setTime(float(sinceOpening * 0.5));
  // 2.
  syncTransform();
  rigid_body_c* rigid = body_.getBody();
  if (rigid) {
    rigid->clearForces();
    rigid->setGravityMode(false);
    rigid->enable(true);
  }
  // 3.
  if (_gameTime >= lastStepTime_ + STEP_PERIOD) {
    // Without the special case, a parachute dropped 600 s into the level would get a first step of
    // 600 s and be thrown off by drag and gravity.
    const double dt = lastStepTime_ == 0.0 ? FIRST_STEP : _gameTime - lastStepTime_;
    lastStepTime_ = _gameTime;
    // Water is tested first, so it wins when both flags are up. Both branches leave at once
    // because kill() has released the sounds that the last line would update.
    if (landedOnWater_) {
      landOnWater();
      return;
    }
    if (landedOnGround_) {
      landOnGround();
      return;
    }
    if (rigid) fly(float(dt));
  }
  // 4.
  sounds_.update(false, ENGINE_INPUT, 0.0f);
}

void parachute_c::fly(float _dt)
{
  rigid_body_c* rigid = body_.getBody();
  // a. Drag, gravity and the sink limit.
  vec3_c v = rigid->getLinearVelocity();
  v = v - v * (drag_coeff * _dt);
  const world_c* world = rigid->getWorld();
  if (world) v = v + world->getGravity() * _dt;
  // With gravity -10, no drag and a step of 0.33 s, a sink of 14 becomes 17.3 and is cut to a
  // falling_speed of 15. Upward speed is not limited.
  if (v.y < -falling_speed) v.y = -falling_speed;
  rigid->setLinearVelocity(v);
  // b. The spin that hangs it along its motion.
  const mat4x3_c& m = rigid->getTransformation();
  const vec3_c r0 = m.getRow(0), r1 = m.getRow(1), r2 = m.getRow(2);
  const vec3_c d = normalizedVec3(v);
  // The wanted spin is zero once the forward axis lies along the motion; what is left is clamped
  // per axis before the body is steered toward it.
  vec3_c f = cross(r1, cross(r0, d)) + cross(r2, d);
  clampVec3(f, vec3_c(-air_pitch, -air_yaw, -air_roll), vec3_c(air_pitch, air_yaw, air_roll));
  const vec3_c w = rigid->getAngularVelocity();
  rigid->setAngularVelocity(w + ((f - w) * rigid->getInertia()) * _dt);
  // c. Touch-down; the landing itself happens at the next step.
  const vec3_c at = getPosition();
  // Ground at or below about zero is taken for sea, so the test is against y = 0 and not against
  // the terrain.
  if (landedOnGround_ || !(groundHeight_ > ENERGY_EPSILON)) {
    if (at.y <= 0.0f) landedOnWater_ = true;
    return;
  }
  if (at.y > groundHeight_ + TOUCH_DOWN_HEIGHT) {
    // Still falling; drifting, it looks again at the ground under it.
    if (v.x * v.x + v.z * v.z > DRIFT_SQUARED) groundHeight_ = terrainHeightAt(at.x, at.z);
    // The test is repeated with the fresh height, so drifting over a hill lands in the same step:
    // at 60 over ground 50 it still falls, but over ground 55 the limit is 62.5 and it touches
    // down.
    if (at.y > groundHeight_ + TOUCH_DOWN_HEIGHT) return;
  }
  landedOnGround_ = true;
}

uint32_t parachute_c::land(const std::string& _script, float _height)
{
  const vec3_c at = getPosition();
  const vec3_c position(at.x, _height, at.z);
  // The landed object stands upright with the heading of the parachute's forward axis (its
  // horizontal part, normalised; world z when the axis is vertical): up (0, 1, 0), right = up x
  // forward.
  vec3_c forward = getOrientation().getRow(2);
  forward.y = 0.0f;
  // A nearly vertical axis has no usable horizontal part, and normalising it would give a
  // meaningless heading.
  if (!(forward.getMagnitude() > ENERGY_EPSILON)) forward = vec3_c(0, 0, 1);
  forward = normalizedVec3(forward);
  const vec3_c up(0, 1, 0);
  const vec3_c right = cross(up, forward);
  mat3x3_c orientation;
  orientation.getRow(0) = right;
  orientation.getRow(1) = up;
  orientation.getRow(2) = forward;
  const vec3_c still(0, 0, 0);
  game_object_c* made = nullptr;
  object_manager_c* objects = getManager();
  // A level whose script cannot make the object must not end the game from within the update. A
  // level that holds all the units it may refuses the landed one: the level has told that already.
  level_services_c* services = level();
  // Returning here also keeps the refusal from being logged a second time as a failed landing
  // below.
  if (services && !_script.empty() && !services->hasRoomForUnit(LANDING_ROUTE)) return 0u;
  if (objects && !_script.empty()) {
    try {
      made = objects->spawnObject(getNameA(), _script.c_str(), nullptr, &position, &orientation, nullptr, getIFF(),
                                  getEnergy(), &still, &still);
    } catch (const std::exception&) {
      made = nullptr;
    }
  }
  if (!made) {
    static told_lines_c lines("parachute landings", std::clog);
    lines.tell(formatString(NO_LANDING_TEXT, toldText(getNameA()).c_str(), toldText(_script).c_str()));
  }
  return made ? made->getUID() : 0u;
}

void parachute_c::landOnGround()
{
  const vec3_c at = getPosition();
  // The height is looked up anew, since groundHeight_ is not refreshed while the parachute drifts
  // slowly and may belong to a point some way off.
  land(landedScript_, terrainHeightAt(at.x, at.z));
  level_services_c* services = level();
  if (services && services->getScript() && !services->isMissionOver())
    callLevelFunction(GROUND_CALLBACK, {double(getUID())});
  kill();
}

void parachute_c::landOnWater()
{
  // The new object's uid goes to the level script first, then the parachute's; it is 0 when
  // nothing was made, and the callback still runs. The call has to come before kill().
  const uint32_t pontoon = land(pontoonScript_, 0.0f);
  level_services_c* services = level();
  if (services && services->getScript() && !services->isMissionOver())
    callLevelFunction(WATER_CALLBACK, {double(pontoon), double(getUID())});
  kill();
}

// --- Hits.

bool parachute_c::hit(float _damage, game_object_c* _shooter, const vec3_c* _point)
{
  if (!_shooter) {
    // A contact (the ground or the water) lands it; it takes no damage.
    const float height = _point ? _point->y : getPosition().y;
    // The contact's own height decides between water and ground; exactly 0 counts as ground.
    if (height < 0.0f) {
      landedOnWater_ = true;
    } else {
      landedOnGround_ = true;
    }
    return false;
  }
  if (!game_object_c::hit(_damage, _shooter, _point)) return false;
  if (isKilled() || getEnergy() == 0.0f) {
    // The explosion needs the body, which kill() releases a few lines on.
    body_.explode();
    level_services_c* services = level();
    if (services && services->hasSession()) services->onMultiplayerKill(this, nullptr);
    kill();
  }
  return true;
}

// --- Saving.

void parachute_c::saveState(std::ostream& _out, int _flags)
{
  game_object_c::saveState(_out, _flags);
  // Values are written in the order load() reads them, and both test the same flags; a field added
  // to one side alone shifts the rest of the record.
  if ((_flags & NETWORK_FLAGS) == 0) {
    writeDouble(_out, lastStepTime_) << ' ';
    writeFloat(_out, air_yaw) << ' ';
    writeFloat(_out, air_pitch) << ' ';
    writeFloat(_out, air_roll) << ' ';
    writeFloat(_out, falling_speed) << ' ';
    _out << (landedOnGround_ ? 1 : 0) << ' ' << (landedOnWater_ ? 1 : 0) << ' ';
    writeFloat(_out, drag_coeff) << ' ';
    writeDouble(_out, openingStart_) << ' ';
    writeQuotedString(_out, pontoonScript_) << ' ';
    writeQuotedString(_out, landedScript_) << ' ';
    writeFloat(_out, groundHeight_) << ' ';
  }
  body_.save(_out, _flags);
  sounds_.save(_out, _flags);
}

void parachute_c::load(std::istream& _in, int _flags)
{
  clear();
  if ((_flags & NETWORK_FLAGS) == 0) {
    int onGround = 0, onWater = 0;
    readValue(_in, lastStepTime_);
    readValue(_in, air_yaw);
    readValue(_in, air_pitch);
    readValue(_in, air_roll);
    readValue(_in, falling_speed);
    readValue(_in, onGround);
    readValue(_in, onWater);
    readValue(_in, drag_coeff);
    readValue(_in, openingStart_);
    if (!readQuotedString(_in, pontoonScript_) || !readQuotedString(_in, landedScript_))
      throw std::runtime_error(game_object_c::badRecordError);
    readValue(_in, groundHeight_);
    landedOnGround_ = onGround != 0;
    landedOnWater_ = onWater != 0;
  }
  // The flag is not in the record. The restored openingStart_ decides whether update() still has
  // some of the opening to show.
  opening_ = true;
  body_.load(this, _in, _flags);
  sounds_.load(this, _in, _flags);
  // The rebuilt body carries no gravity of its own, as before the save.
  if (rigid_body_c* rigid = body_.getBody()) rigid->setGravityMode(false);
}
