/*
 * Steers a rigid body along a path of waypoints and bends that path around terrain and traffic.
 * The path is a stack: the back is the current point, the front the destination, and a detour is
 * pushed on top or slipped in just below the top. On each call stepPath drops a reached point,
 * looks for traffic, takes the answer of the last sensor cast and then casts along the first leg
 * not yet probed, so a cast is read on a later call than the one that made it. The remaining
 * methods judge braking and turning, put forces on the body, and save or load the whole state.
 */
#include "game/ai/tracker.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <stdexcept>
#include <string>

#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "game/ai/ai_level.h"
#include "game/ai/maneuvre.h"
#include "game/ai/maneuvres_library.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/curves.h"
#include "scene/physics/rigid_body.h"

namespace {

constexpr float DEG30 = 0.5235988f;
constexpr float DEG60 = 1.0471976f;
constexpr float DEG6 = 0.10471976f;
constexpr float DEG100 = 1.7453293f;
constexpr float DEG15 = 0.2617994f;
// The low probe reaches this share of the ray's horizontal length.
constexpr float LOW_PROBE_SHARE = 0.33f;
// A low-probe-only detour rises by LOW_RISE plus up to LOW_RISE_RANGE.
constexpr float LOW_RISE = 30.0f, LOW_RISE_RANGE = 50.0f;
// The body speed above which traffic is checked.
constexpr float TRAFFIC_SPEED = 3.0f;
// A yaw brakes at no less than this (12 degrees per second squared), and stops this short.
constexpr float STOP_TURN_MIN_DECELERATION = 0.20943952f;
constexpr float STOP_TURN_MARGIN = 0.05f;
// The share of the turn rates a turn is estimated at.
constexpr float TURN_RATE_SHARE = 0.85f;

// _a / _b, or 0 when _b is 0 (a tracker without limits).
float ratio(float _a, float _b) { return _b != 0.0f ? _a / _b : 0.0f; }

// Indexed directly by the state number, so the texts must stay in the order of the TS_ constants,
// from TS_GROUNDED to TS_ONCARRIER.
const char* const STATE_TEXTS[] = {"tracker_state: TS_GROUNDED", "tracker_state: TS_IDLE",
                                   "tracker_state: TS_STARTING", "tracker_state: TS_GOING",
                                   "tracker_state: TS_STOPPING", "tracker_state: TS_ONCARRIER"};

// Fallback for plain numbers; the bool and vec3_c overloads below win for their types.
template <class T>
void readTrackerValue(std::istream& _in, T& _value)
{
  _in >> _value;
}
// A bool is saved as 0 or 1 and read through an int; if the read fails the old value stays and the
// stream's fail state reports it to load.
void readTrackerValue(std::istream& _in, bool& _value)
{
  int flag = 0;
  if (_in >> flag) _value = flag != 0;
}
void readTrackerValue(std::istream& _in, vec3_c& _value) { _in >> _value.x >> _value.y >> _value.z; }

// Writes one field and a space. Floats go through writeFloat, so a field's type picks its text
// form; saved_reader_s has to be able to read back each form written here.
struct saved_writer_s {
  std::ostream& out;
  void operator()(float _v) const { writeFloat(out, _v) << ' '; }
  void operator()(int _v) const { out << _v << ' '; }
  void operator()(bool _v) const { out << (_v ? 1 : 0) << ' '; }
  void operator()(const vec3_c& _v) const { writeVec3(out, _v) << ' '; }
};

struct saved_reader_s {
  std::istream& in;
  template <class T>
  void operator()(T& _v) const
  {
    readTrackerValue(in, _v);
  }
};

}  // namespace

const char* trackerStateText(int _state)
{
  return _state >= TS_GROUNDED && _state <= TS_ONCARRIER ? STATE_TEXTS[_state] : "tracker_state: ?";
}

// The fields of the save line before the path, in their order; the same list writes and reads.
template <class T, class V>
static void visitSavedFields(T& _t, V&& _v)
{
  // The order is the save format: adding, removing or moving a field here changes both directions
  // at once and makes existing records unreadable. Probe ids and sidestep_tilt are not in the
  // list, so neither comes back with a load.
  _v(_t.min_speed), _v(_t.max_speed_init), _v(_t.max_speed);
  _v(_t.air_yaw), _v(_t.grnd_yaw), _v(_t.water_yaw), _v(_t.air_pitch), _v(_t.water_pitch), _v(_t.air_roll);
  _v(_t.water_roll);
  _v(_t.air_acc), _v(_t.air_dec), _v(_t.grnd_acc), _v(_t.grnd_dec), _v(_t.water_acc), _v(_t.water_dec);
  _v(_t.emergency_coefficient), _v(_t.emergency_duration), _v(_t.emergency_time);
  _v(_t.state), _v(_t.last_order), _v(_t.no_destination);
  _v(_t.target_point), _v(_t.target_direction);
  _v(_t.target_speed), _v(_t.arrival_radius), _v(_t.own_radius);
  _v(_t.first_update);
  _v(_t.min_waypoint_radius), _v(_t.full_speed_waypoint_radius), _v(_t.traffic_clearance_factor);
  _v(_t.sidestep_min), _v(_t.sidestep_max), _v(_t.max_leg_length);
  _v(_t.two_probes);
  _v(_t.low_probe_pitch), _v(_t.climb_offset), _v(_t.probe_lookahead);
  _v(_t.probe_collide_mask);
  _v(_t.ground_waypoints), _v(_t.fast_start), _v(_t.collision_avoidance);
}

// The defaults come first so that a record, when there is one, overwrites them. The body may be
// null: the methods that touch it test for that.
tracker_c::tracker_c(rigid_body_c* _body, std::istream* _in) : body(_body)
{
  resetValues();
  box_enabled = false;
  maneuvre = nullptr;
  if (_in) load(*_in);
}

tracker_c::~tracker_c()
{
  // reset frees the probes through the level and the path.
  reset();
}

// Keeps a plain pointer, which reset and load drop without deleting, and its own copy of the
// reference point, the origin when there is no maneuvre.
void tracker_c::setManeuvre(maneuvre_c* _maneuvre)
{
  maneuvre = _maneuvre;
  maneuvre_reference = _maneuvre ? _maneuvre->reference : vec3_c(0, 0, 0);
}

void tracker_c::load(std::istream& _in)
{
  // Must mirror saveState step by step. If the record turns out bad the exception leaves the
  // tracker partly overwritten.
  visitSavedFields(*this, saved_reader_s{_in});
  int count = -1;
  _in >> count;
  // The count is checked before anything is built from it, so a damaged record cannot ask for a
  // huge path.
  if (!_in || count < 0 || count > MAX_SAVED_WAYPOINTS) throw std::runtime_error(game_object_c::badRecordError);
  path.clear();
  // Waypoints are read front to back, as they were written, which leaves the current point at the
  // back again. The order of the values in here has to match waypoint_c::save.
  for (int i = 0; i < count; ++i) {
    auto w = std::make_unique<waypoint_c>();
    readTrackerValue(_in, w->position);
    readTrackerValue(_in, w->direction);
    _in >> w->speed >> w->radius >> w->tag >> w->kind;
    readTrackerValue(_in, w->probed);
    path.push_back(std::move(w));
  }
  readTrackerValue(_in, box_enabled);
  if (box_enabled) {
    readTrackerValue(_in, box.min);
    readTrackerValue(_in, box.max);
  }
  bool hasManeuvre = false;
  readTrackerValue(_in, hasManeuvre);
  std::string name;
  if (hasManeuvre) readQuotedString(_in, name);
  if (!_in) throw std::runtime_error(game_object_c::badRecordError);
  maneuvre = nullptr;
  if (hasManeuvre) {
    // Only the maneuvre's name is in the record. Without a current AI level or a library to look
    // it up in, the tracker goes on with no maneuvre.
    ai_level_c* ai = ai_level_c::getCurrent();
    maneuvres_library_c* library = ai ? ai->getManeuvresLibrary() : nullptr;
    if (library) setManeuvre(library->getManeuvreByName(name.c_str(), nullptr));
  }
}

void tracker_c::saveState(std::ostream& _out) const
{
  saved_writer_s write{_out};
  visitSavedFields(*this, write);
  _out << int(path.size()) << ' ';
  for (const auto& w : path) w->save(_out);
  write(box_enabled);
  if (box_enabled) {
    write(box.min);
    write(box.max);
  }
  write(maneuvre != nullptr);
  if (maneuvre) writeQuotedString(_out, maneuvre->name.c_str()) << ' ';
}

float tracker_c::objectRadius(const game_object_c& _object) { return _object.getExtent(); }

// Asks for the current level on each call and stores nothing; it can be null, so callers test the
// result.
level_services_c* tracker_c::level() { return level_services_c::getCurrent(); }

// Id 0 means no sensor. The id is zeroed even when there is no level to delete it from, so a stale
// id is never used again.
void tracker_c::deleteProbe(int& _probe)
{
  if (_probe)
    if (level_services_c* services = level()) services->deleteSensor(_probe);
  _probe = 0;
}

// Only the rates, speeds and emergency values. The constructor calls this alone, while reset also
// frees the probes and the path.
void tracker_c::resetValues()
{
  air_yaw = grnd_yaw = water_yaw = DEG30;
  air_pitch = DEG60;
  water_pitch = water_roll = DEG6;
  air_roll = DEG100;
  max_speed_init = max_speed = min_speed = 0.0f;
  air_acc = grnd_acc = water_acc = air_dec = grnd_dec = water_dec = 0.0f;
  emergency_coefficient = 1.2f;
  emergency_duration = emergency_time = 25.0f;
}

// Leaves the body pointer, the state and the target as they are. The probes go first, while their
// ids are still known.
void tracker_c::reset()
{
  deleteProbe(forward_probe);
  deleteProbe(low_probe);
  path.clear();
  resetValues();
  min_waypoint_radius = full_speed_waypoint_radius = sidestep_min = sidestep_max = max_leg_length = climb_offset = 0.0f;
  box_enabled = false;
  maneuvre = nullptr;
  collision_avoidance = two_probes = true;
  low_probe_pitch = DEG15;
}

void tracker_c::readParams(script_c& _script) { rereadParams(_script); }

// Each number falls back on its present value, so a script that names a few keys changes only
// those; call reset first to fall back on the defaults. Three things do not keep their value:
// max_speed returns to max_speed_init, emergency_time is refilled to the full duration, and
// collision_avoidance becomes true when its key is absent.
void tracker_c::rereadParams(script_c& _script)
{
  min_speed = _script.getFloat("min_speed", min_speed);
  max_speed_init = _script.getFloat("max_speed_init", max_speed_init);
  max_speed = max_speed_init;
  air_yaw = _script.getFloat("air_yaw", air_yaw);
  grnd_yaw = _script.getFloat("grnd_yaw", grnd_yaw);
  water_yaw = _script.getFloat("water_yaw", water_yaw);
  air_pitch = _script.getFloat("air_pitch", air_pitch);
  water_pitch = _script.getFloat("water_pitch", water_pitch);
  air_roll = _script.getFloat("air_roll", air_roll);
  water_roll = _script.getFloat("water_roll", water_roll);
  air_acc = _script.getFloat("air_acc", air_acc);
  air_dec = _script.getFloat("air_dec", air_dec);
  grnd_acc = _script.getFloat("grnd_acc", grnd_acc);
  grnd_dec = _script.getFloat("grnd_dec", grnd_dec);
  water_acc = _script.getFloat("water_acc", water_acc);
  // There is no key of its own: the water deceleration is the water acceleration.
  water_dec = _script.getFloat("water_acc", water_dec);
  emergency_coefficient = _script.getFloat("emergency_coefficient", emergency_coefficient);
  emergency_duration = _script.getFloat("emergency_duration", emergency_duration);
  emergency_time = emergency_duration;
  collision_avoidance = _script.getBool("collision_avoidance", true);
}

// --- The body.

vec3_c tracker_c::bodyPosition() const { return body ? body->getTransformation().getTranslation() : vec3_c(0, 0, 0); }
vec3_c tracker_c::bodyVelocity() const { return body ? body->getLinearVelocity() : vec3_c(0, 0, 0); }
// Without a body the nose is world z and the up axis world y, with the position at the origin and
// no speed, so the path code can still run.
vec3_c tracker_c::bodyNose() const
{
  if (!body) return vec3_c(0, 0, 1);
  const mat4x3_c& m = body->getTransformation();
  return vec3_c(m.i, m.j, m.k);
}
vec3_c tracker_c::bodyUp() const
{
  if (!body) return vec3_c(0, 1, 0);
  const mat4x3_c& m = body->getTransformation();
  return vec3_c(m.e, m.f, m.g);
}

// --- Shared operations.

float tracker_c::clampSpeed(float _speed) const { return std::min(std::max(_speed, min_speed), max_speed); }

// A faster body gets a wider radius, as it cannot turn onto a point so tightly. With a full-speed
// radius of 80 and a minimum of 20, half speed gives 40, while a tenth gives 8 and is raised to
// 20. A max_speed of 0 gives the minimum.
float tracker_c::waypointRadiusForSpeed() const
{
  return std::max(ratio(bodySpeed(), max_speed) * full_speed_waypoint_radius, min_waypoint_radius);
}

bool tracker_c::isBrakingDistanceReached(float _excess, float _deceleration, float _distance)
{
  if (!(_excess > 0.0f)) return false;
  // Without a deceleration any excess needs an endless distance.
  if (_deceleration == 0.0f) return true;
  // For a full stop this is twice the shortest distance v * v / (2 * a), so braking starts early.
  // An excess of 20 with a deceleration of 10 gives 40, where a steady stop needs 20.
  return _distance <= _excess * _excess / _deceleration;
}

// The distance is measured to target_point, not to the current waypoint, and is shortened by 0.5.
// Within half a unit of the target it turns negative, so any excess speed then calls for braking.
bool tracker_c::isTimeToBrake(float _targetSpeed) const
{
  const float excess = bodySpeed() - _targetSpeed;
  const float distance = (target_point - bodyPosition()).getMagnitude() - 0.5f;
  return isBrakingDistanceReached(excess, air_dec, distance);
}

// The wanted acceleration is scaled by the mass to a force, so callers need not know how heavy the
// body is. Tiny values are dropped before enable, so they do not keep the body awake.
void tracker_c::applyAcceleration(const vec3_c& _a)
{
  if (!body || _a.getSquareMagnitude() <= EPSILON) return;
  body->addForce(_a * body->getMass());
  body->enable(true);
}

void tracker_c::applyAngularAcceleration(const vec3_c& _alpha)
{
  if (!body || _alpha.getSquareMagnitude() <= EPSILON) return;
  body->addTorque(_alpha * body->getInertia());
  body->enable(true);
}

// Unlike dampLinearVelocity this has no sub-step limit, so _k alone sets how much of the spin is
// taken away.
void tracker_c::dampAngularVelocity(float _k)
{
  if (!body) return;
  const vec3_c omega = body->getAngularVelocity();
  if (omega.getSquareMagnitude() > EPSILON) applyAngularAcceleration(omega * -_k);
}

void tracker_c::dampLinearVelocity(float _k)
{
  if (!body) return;
  const vec3_c v = body->getLinearVelocity();
  const float speed = v.getMagnitude();
  if (speed <= EPSILON) return;
  vec3_c a = v * -_k;
  // Never more than stops the body within one sub-step.
  const level_services_c* services = level();
  const double step = services ? services->getSubStepLength() : 0.0;
  // At speed 10 with _k 50 and a sub-step of 0.05 the plain damping would be 500, which changes
  // the speed by 25 and throws the body backwards; the limit 10 / 0.05 = 200 takes away exactly
  // 10. A step of 0, as without a level, leaves the damping unlimited.
  if (step > 0.0 && a.getMagnitude() > speed / step) a = v * float(-1.0 / step);
  applyAcceleration(a);
}

vec3_c tracker_c::clampToBox(const vec3_c& _p) const
{
  vec3_c p = _p;
  if (box_enabled) {
    p.x = std::min(std::max(p.x, box.min.x), box.max.x);
    p.y = std::min(std::max(p.y, box.min.y), box.max.y);
    p.z = std::min(std::max(p.z, box.min.z), box.max.z);
  }
  return p;
}

// Eases from 0 to 1 with no slope at either end: a quarter of the way gives 0.15625, half way 0.5.
// The two early returns also cover _a equal to _b, so the division never meets a zero span.
double tracker_c::smoothStep(double _a, double _b, double _t)
{
  if (_t <= _a) return 0.0;
  if (_t >= _b) return 1.0;
  const double u = (_t - _a) / (_b - _a);
  return 3.0 * u * u - 2.0 * u * u * u;
}

bool tracker_c::isTimeToStopTurning(float _current, float _wanted) const
{
  const float d = angleDistance(_current, _wanted);
  const float w = body ? body->getAngularVelocity().y : 0.0f;
  // The braking rate follows the angle left, held between the minimum and air_yaw. With 0.3 left
  // and an air_yaw of 0.52 it is 0.3: a spin of 0.25 needs 0.208, less than the 0.25 left after
  // the margin, so the turn goes on; a spin of 0.3 needs 0.3 and has to brake.
  const float deceleration = std::min(air_yaw, std::max(d, STOP_TURN_MIN_DECELERATION));
  if (!(std::fabs(w) > 0.0f)) return false;
  // Without a yaw rate to brake with, any turn is already too fast.
  return deceleration <= 0.0f || d - STOP_TURN_MARGIN <= w * w / deceleration;
}

float tracker_c::turnTimeEstimate(const vec3_c& _nose, const vec3_c& _direction) const
{
  const vec3_c c = cross(_nose, _direction);
  const float x = ratio(c.x, TURN_RATE_SHARE * air_pitch);
  const float y = ratio(c.y, TURN_RATE_SHARE * air_yaw);
  const float z = ratio(c.z, TURN_RATE_SHARE * air_roll);
  return std::max(x, std::max(y, z));
}

// --- Destinations and the path.

std::unique_ptr<waypoint_c> tracker_c::makeWaypoint(const vec3_c& _position, const vec3_c& _direction, float _speed,
                                                    float _radius, float _tag) const
{
  return std::make_unique<waypoint_c>(_position, _direction, _speed, _radius, _tag, ground_waypoints ? 1 : 0);
}

// The point goes on top of the path, so it is the destination only if the path was empty. The
// negative sidestep_tilt means not drawn yet: the first terrain detour draws one, and later ones
// keep it until the next destination, so they lean the same way.
void tracker_c::addDestination(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  auto w = makeWaypoint(_point, _direction, _speed, _radius, TAG_DESTINATION);
  adjustWaypoint(*w);
  path.push_back(std::move(w));
  sidestep_tilt = -1.0f;
}

// The target is kept apart from the path because stepPath tests arrival against target_point and
// arrival_radius, whatever detours lie on top.
void tracker_c::goTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  target_point = _point;
  target_direction = _direction;
  target_speed = clampSpeed(_speed);
  arrival_radius = _radius;
  state = TS_GOING;
  clearPath();
  addDestination(_point, _direction, target_speed, _radius);
}

// Changes the waypoint alone: target_point, target_speed and arrival_radius keep the values of the
// last goTo, and the speed is not clamped here. Does nothing without a destination.
void tracker_c::retargetDestination(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius)
{
  if (waypoint_c* w = destination()) w->set(_point, _direction, _speed, _radius, ground_waypoints);
}

void tracker_c::setBox(const vec3_c& _min, const vec3_c& _max)
{
  box.set(_min, _max);
  box_enabled = true;
}

float tracker_c::getCurrentWaypointSpeed() const { return path.empty() ? -1.0f : path.back()->speed; }

// Stops the casts but keeps the sensors, so that aimProbe can point the same ones at the next leg.
void tracker_c::deactivateProbes()
{
  level_services_c* services = level();
  if (!services) return;
  if (services->isSensorActive(forward_probe)) services->deactivateSensor(forward_probe);
  if (two_probes && services->isSensorActive(low_probe)) services->deactivateSensor(low_probe);
}

// Pops only the unbroken run of traffic points on top; one lying below another kind of point
// stays.
void tracker_c::removeTrafficDetours()
{
  while (!path.empty() && path.back()->tag == TAG_TRAFFIC) path.pop_back();
}

// --- Path maintenance.

void tracker_c::stepPath()
{
  traffic_avoided = false;
  const vec3_c position = bodyPosition();
  // Arrival is tested before the path, so coming near enough to the target ends the trip even with
  // detours left.
  if ((position - target_point).getMagnitude() < arrival_radius) {
    clearPath();
    return;
  }
  if (path.empty()) return;
  // An idle tracker sheds one point on each call, reached or not. Any cast still running was aimed
  // at the old leg, so the probes are stopped before its answer could be taken for the new one.
  if (state == TS_IDLE || (position - current()->position).getMagnitude() < current()->radius) {
    path.pop_back();
    deactivateProbes();
  }
  if (path.empty()) return;
  if (bodySpeed() > TRAFFIC_SPEED) checkTraffic();
  level_services_c* services = level();
  if (services && services->isSensorActive(forward_probe)) {
    if (two_probes)
      readTwoProbes();
    else
      readSingleProbe();
  }
  if (path.empty()) return;
  waypoint_c* w = current();
  // Looks at most one leg ahead: first from the body to the current point, then, once that is
  // clear, from the current point to the next. flagLegProbed and avoidFromSensor work out from the
  // same probed flag which leg a cast belonged to, so the three must agree.
  if (w->probed) {
    waypoint_c* n = next();
    if (!n || n->probed) return;
    checkLeg(w->position, n->position, n->direction, true);
  } else {
    checkLeg(position, w->position, w->direction, false);
  }
}

// Splits a leg that is too long, otherwise casts along it. With _after the leg starts at the
// current point, so a split goes just below the top and is flown second; without it the split
// becomes the current point.
void tracker_c::checkLeg(const vec3_c& _from, const vec3_c& _to, const vec3_c& _direction, bool _after)
{
  const vec3_c d = _to - _from;
  const float s = clampSpeed(getCurrentWaypointSpeed());
  const float r = waypointRadiusForSpeed();
  const float length = d.getMagnitude();
  if (length > max_leg_length) {
    // The split is placed short of the limit to leave room for the lookahead. With a limit of
    // 1000, a lookahead of 100 and a max_speed of 80 it lies 820 along the leg, so its cast
    // reaches at most 920. The limit has to exceed the other two together, or the split falls
    // behind the start.
    const vec3_c at = _from + normalizedVec3(d) * (max_leg_length - probe_lookahead - max_speed);
    auto split = makeWaypoint(at, _direction, s, r, TAG_DETOUR);
    if (_after && !path.empty())
      path.insert(path.end() - 1, std::move(split));
    else
      path.push_back(std::move(split));
    return;
  }
  // The ray goes past the point in proportion to the leg's speed: a leg of 300 with a lookahead of
  // 100 at half of max_speed is cast 350 long.
  castProbes(_from, normalizedVec3(d) * (length + probe_lookahead * ratio(s, max_speed)));
}

// The sensor is made on first use and only re-aimed after that, so a later change of
// probe_collide_mask does not reach it until the probe has been deleted.
void tracker_c::aimProbe(int& _probe, const vec3_c& _origin, const vec3_c& _ray)
{
  level_services_c* services = level();
  if (!services) return;
  if (!_probe)
    _probe = services->createSensor(_origin, _ray, unsigned(probe_collide_mask), true);
  else
    services->setSensorRay(_probe, _origin, _ray);
  // A ray too short for a sensor leaves the id 0; the next cast tries again.
  if (_probe) services->activateSensor(_probe);
}

void tracker_c::castProbes(const vec3_c& _origin, const vec3_c& _ray)
{
  aimProbe(forward_probe, _origin, _ray);
  if (!two_probes) return;
  // The low ray is the main ray with its horizontal part cut to a third and then tipped down by
  // low_probe_pitch. A level ray of 100 at 15 degrees becomes about 31.9 forward and 8.5 down.
  const float h = std::sqrt(_ray.x * _ray.x + _ray.z * _ray.z);
  const float l = LOW_PROBE_SHARE * h;
  const float p = low_probe_pitch;
  const float horizontal = l * std::cos(p) + _ray.y * std::sin(p);
  const float vertical = _ray.y * std::cos(p) - l * std::sin(p);
  const vec3_c across = normalizedVec3(vec3_c(_ray.x, 0.0f, _ray.z));
  aimProbe(low_probe, _origin, vec3_c(across.x * horizontal, vertical, across.z * horizontal));
}

void tracker_c::readSingleProbe()
{
  level_services_c* services = level();
  if (!services || !services->isSensorResultReady(forward_probe)) return;
  services->deactivateSensor(forward_probe);
  if (services->sensorHasHit(forward_probe))
    avoidFromSensor(forward_probe, vec3_c(0, 0, 0));
  else
    flagLegProbed();
}

void tracker_c::readTwoProbes()
{
  level_services_c* services = level();
  // Both answers are needed, since the choice below depends on the pair; until then nothing is
  // decided and stepPath may re-aim the rays.
  if (!services || !services->isSensorResultReady(forward_probe) || !services->isSensorResultReady(low_probe)) return;
  services->deactivateSensor(forward_probe);
  services->deactivateSensor(low_probe);
  const bool forward = services->sensorHasHit(forward_probe);
  const bool low = services->sensorHasHit(low_probe);
  if (!forward && !low)
    flagLegProbed();
  else if (forward && !low)
    avoidFromSensor(forward_probe, vec3_c(0, 0, 0));
  else if (forward && low)
    avoidFromSensor(low_probe, vec3_c(0, climb_offset, 0));
  else
    avoidFromSensor(low_probe, vec3_c(0, LOW_RISE + randomRange(0.0f, LOW_RISE_RANGE), 0));
}

// Marks the leg the last cast was for: the one to the current point if that was unprobed, else the
// one to the next point.
void tracker_c::flagLegProbed()
{
  waypoint_c* w = current();
  if (!w) return;
  if (!w->probed) {
    w->probed = true;
  } else if (waypoint_c* n = next()) {
    if (!n->probed) n->probed = true;
  }
}

void tracker_c::avoidFromSensor(int _probe, const vec3_c& _offset)
{
  if (sidestep_tilt < 0.0f) sidestep_tilt = randomRange(0.0f, 1.0f);
  level_services_c* services = level();
  if (!services || path.empty()) return;
  const vec3_c p = services->getSensorHitPoint(_probe);
  const vec3_c n = services->getSensorHitNormal(_probe);
  // The start of the ray that hit: the current point if the leg after it was being probed,
  // otherwise the body.
  const vec3_c origin = current()->probed ? current()->position : bodyPosition();
  const vec3_c away = n + normalizedVec3(p - origin);
  // A running maneuvre is given up as soon as terrain forces a detour.
  maneuvre = nullptr;
  insertTerrainAvoidance(p, away, _offset);
}

// Steps to a fixed side, level with the ground: a heading along z gives x, one along x gives minus
// z. sidestep_tilt is an angle in radians that lifts the step, from level at 0 to about 57 degrees
// at 1. The length grows with speed: between 20 and 100 it is 60 at half of max_speed.
vec3_c tracker_c::sidestepVector(const vec3_c& _v) const
{
  const vec3_c u = normalizedVec3(_v);
  const vec3_c s = normalizedVec3(vec3_c(u.z, 0.0f, -u.x));
  const float d = sidestep_min + ratio(bodySpeed(), max_speed) * (sidestep_max - sidestep_min);
  const float t = sidestep_tilt;
  return (s * std::cos(t) + vec3_c(0, 1, 0) * std::sin(t)) * d;
}

// Turns the line from the body to _p towards the sidestep but keeps its length. With _p 100 ahead
// and a sidestep of 100 to the right, the point is about 70.7 ahead and 70.7 right. The box is
// applied after the minimum height, so the box wins where they disagree.
vec3_c tracker_c::detourPoint(const vec3_c& _p, const vec3_c& _side) const
{
  const vec3_c position = bodyPosition();
  const float l = (_p - position).getMagnitude();
  vec3_c point = position + normalizedVec3(_p + _side - position) * l;
  point.y = std::max(point.y, DETOUR_MIN_HEIGHT);
  return clampToBox(point);
}

// Weights the nose by the distance to the detour and the next leg by its own length: with 100 to
// the detour and 300 beyond it, the next leg counts for three quarters.
void tracker_c::blendWaypointDirection(const vec3_c& _nose, const waypoint_c& _next, waypoint_c& _w) const
{
  const float t = (_w.position - bodyPosition()).getMagnitude();
  const float u = (_next.position - _w.position).getMagnitude();
  const vec3_c blend = _nose * t + normalizedVec3(_next.position - _w.position) * u;
  _w.direction = normalizedVec3(t + u != 0.0f ? blend * (1.0f / (t + u)) : blend);
}

void tracker_c::insertTerrainAvoidance(const vec3_c& _p, const vec3_c& _away, const vec3_c& _offset)
{
  // Clamped a second time because the offset can lift the point out of the box again.
  const vec3_c a = clampToBox(detourPoint(_p, sidestepVector(_away)) + _offset);
  removeTrafficDetours();
  const float r = waypointRadiusForSpeed();
  if (path.empty()) return;
  const vec3_c nose = normalizedVec3(bodyNose());
  std::unique_ptr<waypoint_c> c;
  if (current()->kind != 0 && current()->probed) {
    // A probed transient point stays current; the detour follows it.
    c = std::move(path.back());
    path.pop_back();
    // The following point, if it is transient too, is replaced by the detour. A path that reads
    // destination, B, A from the front, with A current, becomes destination, detour, A.
    if (!path.empty() && current()->kind != 0) path.pop_back();
    const float speed = path.empty() ? c->speed : current()->speed;
    auto d = makeWaypoint(a, vec3_c(0, 0, 0), clampSpeed(0.5f * speed), r, TAG_DETOUR);
    blendWaypointDirection(nose, *c, *d);
    path.push_back(std::move(d));
    path.push_back(std::move(c));
    return;
  }
  if (current()->kind != 0) {
    // An unprobed transient point gives way to the detour.
    path.pop_back();
    if (path.empty()) return;
  }
  // The detour goes before the current point.
  const waypoint_c& before = *current();
  auto d = makeWaypoint(a, vec3_c(0, 0, 0), clampSpeed(0.5f * before.speed), r, TAG_DETOUR);
  blendWaypointDirection(nose, before, *d);
  path.push_back(std::move(d));
}

// Finds the object that will soonest be at its nearest to the body, assuming both hold their
// velocities, and adds a detour if the two would pass too close. Traffic detours are removed only
// when nothing is approaching; the early returns for small or distant passers leave them in place.
void tracker_c::checkTraffic()
{
  level_services_c* services = level();
  object_manager_c* objects = services ? services->getObjectManager() : nullptr;
  if (!objects) return;
  const vec3_c position = bodyPosition();
  const vec3_c velocity = bodyVelocity();
  // Searches further ahead at higher speed: at 100 the range is 200, unless the minimum is larger,
  // around a centre moved 100 forward.
  const float range = std::max(2.0f * velocity.getMagnitude(), TRAFFIC_MIN_RANGE);
  objects->findObjects(nearby_objects, position + normalizedVec3(velocity) * (0.5f * range), range, TRAFFIC_MASK, true);
  if (nearby_objects.empty()) return;
  game_object_c* closest = nullptr;
  float closestTime = 0.0f;
  for (game_object_c* object : nearby_objects) {
    const vec3_c& p = object->getPosition();
    const vec3_c apart = position - p;
    // An object at the body's very place, as the tracker's own unit would be, is passed over.
    if (std::fabs(apart.x) < EPSILON && std::fabs(apart.y) < EPSILON && std::fabs(apart.z) < EPSILON) continue;
    // The gap is smallest at dot(apart, relative) / |relative|^2. With the body at 0 moving at 50
    // and the other at 300 coming back at 50, that is 30000 / 10000 = 3, when both are at 150.
    // Zero or less means they are parting or keep their distance.
    const vec3_c relative = object->getLinearVelocity() - velocity;
    float t = 0.0f;
    if (std::fabs(relative.x) >= EPSILON || std::fabs(relative.y) >= EPSILON || std::fabs(relative.z) >= EPSILON)
      t = dot(apart, relative) / relative.getSquareMagnitude();
    if (t > 0.0f && (!closest || t < closestTime)) {
      closest = object;
      closestTime = t;
    }
  }
  if (!closest) {
    removeTrafficDetours();
    return;
  }
  const float radius = objectRadius(*closest);
  // Much smaller objects are ignored: a body of radius 10 does not avoid one of radius 2 or less.
  if (own_radius >= 5.0f * radius) return;
  const vec3_c x = position + velocity * closestTime;
  const vec3_c y = closest->getPosition() + closest->getLinearVelocity() * closestTime;
  // The clearance scales with both sizes: radii of 10 and 15 with a factor of 2 call for a detour
  // below 50.
  if ((x - y).getMagnitude() >= (radius + own_radius) * traffic_clearance_factor) return;
  if (!path.empty()) {
    // The detour changes the way to these points, so earlier clear results no longer hold and the
    // legs have to be probed again.
    if (current()->probed && next()) next()->probed = false;
    current()->probed = false;
  }
  insertTrafficAvoidance(x, velocity, vec3_c(0, 0, 0));
  traffic_avoided = true;
}

void tracker_c::insertTrafficAvoidance(const vec3_c& _x, const vec3_c& _v, const vec3_c& _offset)
{
  if (path.empty()) return;
  const vec3_c a = clampToBox(detourPoint(_x, sidestepVector(_v)) + _offset);
  auto w = makeWaypoint(a, current()->direction, clampSpeed(0.5f * current()->speed), waypointRadiusForSpeed(),
                        TAG_TRAFFIC);
  // Older traffic points are popped before the new one goes on, so repeated calls do not pile them
  // up. If nothing lies below them there is no path to rejoin, and no detour is added.
  removeTrafficDetours();
  if (path.empty()) return;
  path.push_back(std::move(w));
}
