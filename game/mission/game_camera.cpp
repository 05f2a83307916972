/*
 * Steers the level's camera. Once a frame update_game_camera steps the move, rotation and
 * field-of-view tracks, whose values land in shift, look_angles and the camera's FOV, and then
 * places the camera by mode; while a move or rotation track plays, the following placement is used
 * whatever the mode. The target set by follow or place stays until replaced. snap, set by reset
 * and load, makes the next update take its orientation at once instead of blending from the last
 * one. save and load share one fixed field order.
 */
#include "game/mission/game_camera.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>

#include "app/input/input_actions.h"
#include "app/object/app_object.h"
#include "foundation/math/noise.h"
#include "foundation/save/text_stream.h"
#include "game/objects/core/level_services.h"
#include "game/objects/util/curves.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace {

// Rotation components smaller than this are taken as 0.
constexpr float ROW_EPSILON = 0.0001f;
// The height limit turns the camera down over this band below the limit.
constexpr float HEIGHT_BAND = 0.25f;
// The largest share of the turn made in one call, reached at the lower edge of the band.
constexpr float HEIGHT_TURN_RATE = 0.1f;
constexpr int NOISE_OCTAVES = 2;
constexpr float NOISE_PERIOD = 1000.0f;

mat3x3_c rotation(const hpb_c& _angles)
{
  mat3x3_c r;
  r.setRotation(_angles);
  return r;
}

bool isZero(const vec3_c& _v) { return _v.x == 0.0f && _v.y == 0.0f && _v.z == 0.0f; }

// Forward kept, right and up rebuilt from it and the up row, all three normalised.
void orthonormalize(mat3x3_c& _m)
{
  // The up row must not be parallel to forward, or the cross product is zero and no right axis
  // exists.
  vec3_c forward = normalizedVec3(_m.getRow(2));
  vec3_c right = normalizedVec3(cross(_m.getRow(1), forward));
  vec3_c up = normalizedVec3(cross(forward, right));
  _m.getRow(0) = right;
  _m.getRow(1) = up;
  _m.getRow(2) = forward;
}

// Null when no level is current; the helpers below then report time 0 and not paused.
const level_services_c* level() { return level_services_c::getCurrent(); }

double gameTime()
{
  const level_services_c* services = level();
  return services ? services->getGameTime() : 0.0;
}

bool levelPaused()
{
  const level_services_c* services = level();
  return services && services->isPaused();
}

render_settings_s renderSettings()
{
  const app_c* app = app_c::getInstance();
  return app ? app->getSettings().render : render_settings_s();
}

// The vec3_c and float overloads let one body of camera_track_t save and load both kinds of track.
void writeVector(std::ostream& _out, const vec3_c& _v) { _out << _v.x << ' ' << _v.y << ' ' << _v.z << ' '; }
void writeVector(std::ostream& _out, float _v) { _out << _v << ' '; }
void readVector(std::istream& _in, vec3_c& _v) { _in >> _v.x >> _v.y >> _v.z; }
void readVector(std::istream& _in, float& _v) { _in >> _v; }

void writeFlag(std::ostream& _out, bool _flag) { _out << (_flag ? 1 : 0) << ' '; }
void writeNumber(std::ostream& _out, float _value) { writeFloat(_out, _value) << ' '; }
void writeMatrix(std::ostream& _out, const mat4x3_c& _m) { writeMat4x3(_out, _m) << ' '; }
void writeVec(std::ostream& _out, const vec3_c& _v) { writeVec3(_out, _v) << ' '; }
void writeAngles(std::ostream& _out, const hpb_c& _a) { writeHpbDegrees(_out, _a) << ' '; }

}  // namespace

// Rises from 0 to 1 with no slope at either end: for edges 0 and 1, x = 0.25 gives 0.0625 * 2.5 =
// 0.15625. With equal edges one of the two early returns is taken, so the division never sees a
// zero width.
float smoothStep(float _edge0, float _edge1, float _x)
{
  if (_x <= _edge0) return 0.0f;
  if (_x >= _edge1) return 1.0f;
  const float d = (_x - _edge0) / (_edge1 - _edge0);
  return d * d * (3.0f - 2.0f * d);
}

float clampFloat(float _x, float _low, float _high) { return _x < _low ? _low : (_x > _high ? _high : _x); }

// The curve passes through _p1 at 0 and _p2 at 1; the outer points only shape the slopes there.
// For 0, 0, 1, 1 the middle is 0.5 * (0.5 + 0.75 - 0.25) = 0.5.
float catmullRom(float _t, float _p0, float _p1, float _p2, float _p3)
{
  const float t2 = _t * _t;
  return 0.5f * (2.0f * _p1 + (_p2 - _p0) * _t + (2.0f * _p0 - 5.0f * _p1 + 4.0f * _p2 - _p3) * t2 +
                 (3.0f * _p1 - _p0 - 3.0f * _p2 + _p3) * t2 * _t);
}

vec3_c catmullRom(float _t, const vec3_c& _p0, const vec3_c& _p1, const vec3_c& _p2, const vec3_c& _p3)
{
  return vec3_c(catmullRom(_t, _p0.x, _p1.x, _p2.x, _p3.x), catmullRom(_t, _p0.y, _p1.y, _p2.y, _p3.y),
                catmullRom(_t, _p0.z, _p1.z, _p2.z, _p3.z));
}

// Builds right and up around the forward direction. For (0, 0, 1) the result is the identity, the
// same as for a zero direction.
mat3x3_c lookRotation(const vec3_c& _direction)
{
  mat3x3_c m;
  if (isZero(_direction)) {
    // Nothing to look along: the camera keeps the world's axes rather than a rotation of zeros.
    m.setIdentity();
    return m;
  }
  const vec3_c forward = normalizedVec3(_direction);
  // Looking straight up or down, the world's up axis is parallel to forward and its cross product
  // vanishes, so the z axis serves as reference instead.
  const bool vertical = std::fabs(std::fabs(forward.y) - 1.0f) <= game_camera_c::DIRECTION_EPSILON;
  const vec3_c reference = vertical ? vec3_c(0, 0, 1) : vec3_c(0, 1, 0);
  const vec3_c right = normalizedVec3(cross(reference, forward));
  const vec3_c up = normalizedVec3(cross(forward, right));
  m.getRow(0) = right;
  m.getRow(1) = up;
  m.getRow(2) = forward;
  return m;
}

// --- Tracks.

template <class V>
bool camera_track_t<V>::addKey(const V& _value, float _time, int _curve)
{
  if (keys.size() >= MAX_KEYS) return false;
  keys.push_back(key_s{_value, _time, _curve});
  // The first key shows at once, before the track is started.
  if (keys.size() == 1) value = _value;
  return true;
}

template <class V>
void camera_track_t<V>::start()
{
  segmentStart = 0;
  if (keys.empty()) {
    playing = false;
    return;
  }
  value = keys.front().value;
  // Key 0 is where the track starts, so the first one to reach is key 1. A track of a single key
  // holds its value and ends at the next step.
  nextKey = 1;
  playing = true;
}

template <class V>
void camera_track_t<V>::clear()
{
  segmentStart = nextKey = 0;
  time = 0.0f;
  value = V{};
  playing = spline = false;
  keys.clear();
}

// Evaluates the track at its present time and only then advances it, so the first step of a fresh
// track shows its first key. With spline keys 0 at time 0 and 10 at time 2, a time of 0.5 gives u
// = 0.25 and a value of 2.03125.
template <class V>
void camera_track_t<V>::step(float _dt)
{
  if (nextKey >= keys.size()) {
    playing = false;
    return;
  }
  const key_s& k = keys[nextKey];
  const key_s& s = keys[segmentStart];
  // Past the key its exact value is taken for this call and the next segment begins with the
  // following one. Passing the last key ends the track on that key's value.
  if (time > k.time) {
    value = k.value;
    ++nextKey;
    ++segmentStart;
    playing = nextKey < keys.size();
  } else {
    // Two keys at one time make a segment of no length: it holds the key's value. Before the
    // segment's start (a first key later than the track's time) the start value holds.
    const float length = k.time - s.time;
    const float u = length > 0.0f ? std::max((time - s.time) / length, 0.0f) : 1.0f;
    if (spline) {
      // At either end of the track the missing neighbour is replaced by the segment's own end
      // point.
      const key_s& before = segmentStart > 0 ? keys[segmentStart - 1] : s;
      const key_s& after = nextKey + 1 < keys.size() ? keys[nextKey + 1] : k;
      value = length > 0.0f ? catmullRom(u, before.value, s.value, k.value, after.value) : k.value;
    } else {
      // Checked here as well because load takes curve numbers from the stream as they are, and a
      // bad one would index outside CURVES.
      const int curve = k.curve >= 0 && k.curve < CURVE_COUNT ? k.curve : 1;
      value = length > 0.0f ? s.value + (k.value - s.value) * CURVES[curve](u) : k.value;
    }
  }
  time += _dt;
}

template <class V>
void camera_track_t<V>::save(std::ostream& _out) const
{
  writeNumber(_out, time);
  writeFlag(_out, playing);
  writeFlag(_out, spline);
  writeVector(_out, value);
  _out << unsigned(keys.size()) << ' ' << segmentStart << ' ' << nextKey << ' ';
  for (const key_s& key : keys) {
    writeVector(_out, key.value);
    writeNumber(_out, key.time);
    _out << key.curve << ' ';
  }
}

// Reads the fields in the order save writes them.
template <class V>
void camera_track_t<V>::load(std::istream& _in)
{
  clear();
  unsigned count = 0;
  _in >> time >> playing >> spline;
  readVector(_in, value);
  _in >> count >> segmentStart >> nextKey;
  for (unsigned i = 0; i < count && _in; ++i) {
    key_s key{};
    readVector(_in, key.value);
    _in >> key.time >> key.curve;
    // Keys beyond MAX_KEYS are still read but not stored, which keeps the stream in step for the
    // data after this track.
    if (_in && keys.size() < MAX_KEYS) keys.push_back(key);
  }
  // A damaged record plays nothing rather than reading keys it does not have.
  if (!_in || nextKey > keys.size() || (nextKey < keys.size() && segmentStart >= keys.size())) {
    segmentStart = nextKey = 0;
    playing = false;
  }
}

// The member templates are defined in this source file, so a track of another value type needs its
// own instantiation here.
template class camera_track_t<vec3_c>;
template class camera_track_t<float>;

// --- The controller.

game_camera_c::game_camera_c() : camera_(std::make_unique<camera_c>())
{
  target.setIdentity();
  reference.setIdentity();
  free_transform.setIdentity();
  spare_transform.setIdentity();
  reset();
}

game_camera_c::~game_camera_c() = default;

void game_camera_c::reset()
{
  mode = CAM_FOLLOW;
  speed = max_speed = 0.0f;
  near_clip = far_clip = 0.0f;
  target.setIdentity();
  reference.setIdentity();
  level_horizon = false;
  pivot = shift = vec3_c(0, 0, 0);
  look_angles.setZero();
  follow_speed = 1.0f;
  dynamic_shift_on = false;
  // placeFollowing uses x as the sideways reach at full input, y as the height change at full
  // upward input and z as the resting height.
  dynamic_shift = vec3_c(7, 12, 6);
  height_limit_on = false;
  height_limit = 0.0f;
  look_locked = false;
  // In radians: 90 degrees of heading and 18 of pitch at full look input.
  look_amp = hpb_c(1.5707964f, 0.31415927f, 0.0f);
  noise_rotation = 0.00125f;
  noise_position = 0.06f;
  shake_rotation = 0.005f;
  shake_position = 0.2f;
  track_point = vec3_c(0, 0, 0);
  free_transform.setIdentity();
  spare_transform.setIdentity();
  snap = true;
  shake_start = shake_duration = shake_strength = 0.0f;
  moveTrack_.clear();
  rotationTrack_.clear();
  fovTrack_.clear();
  // clear leaves the track's value at 0, which is no usable field of view.
  fovTrack_.value = DEFAULT_FOV;
  rotation_mode = 0;
  shift_in_target_axes = true;
}

// The scene receives a plain pointer; camera_ keeps the ownership.
void game_camera_c::addToScene(scene_c& _scene) { _scene.addCamera(camera_.get()); }

// Without a level or its input actions the default inputs are returned.
game_camera_c::inputs_s game_camera_c::readInputs() const
{
  inputs_s inputs;
  const level_services_c* services = level();
  const input_actions_c* actions = services ? services->getInputActions() : nullptr;
  if (!actions) return inputs;
  inputs.up = actions->getActionValue(action_up);
  inputs.left = actions->getActionValue(action_left);
  inputs.look[0] = actions->getLookValue(0);
  inputs.look[1] = actions->getLookValue(1);
  return inputs;
}

// A new shake replaces the running one only when it is stronger than what is left of it. A shake
// of strength 1 has faded to 0.25 halfway through, so one of 0.3 then takes over.
void game_camera_c::shake(float _duration, float _strength)
{
  if (_strength > 0.0f && getShakeAmount() < _strength) {
    shake_start = float(gameTime());
    shake_duration = _duration;
    shake_strength = _strength;
  }
}

// Fades with the square of the remaining time and clears the shake once its duration has passed,
// which is why it is not const. A start of 0 stands for no shake.
float game_camera_c::getShakeAmount()
{
  if (shake_start == 0.0f) return 0.0f;
  const float t = float(gameTime()) - shake_start;
  if (t <= shake_duration) {
    const float f = 1.0f - clampFloat(t / shake_duration, 0.0f, 1.0f);
    return f * f * shake_strength;
  }
  shake_start = shake_duration = shake_strength = 0.0f;
  return 0.0f;
}

void game_camera_c::applyZoomAndClip()
{
  const render_settings_s settings = renderSettings();
  // A maximum speed of 0.01 or less counts as standing still, which also keeps the division away
  // from 0. The zoom leaves cameraZoomMax with the square of the speed: at half speed it is a
  // quarter of the way to cameraZoomMin.
  const float a = max_speed > 0.01f ? clampFloat(speed / max_speed, 0.0f, 1.0f) : 0.0f;
  camera_->setZoom(settings.cameraZoomMax + (settings.cameraZoomMin - settings.cameraZoomMax) * a * a);
  // A clip distance of 0 means none was set, and the one from the settings applies.
  camera_->setClipPlanes(near_clip != 0.0f ? near_clip : settings.cameraNcp,
                         far_clip != 0.0f ? far_clip : settings.cameraFcp);
}

// Refreshes zoom, clip planes and field of view only; the tracks are not stepped and the camera
// does not move.
void game_camera_c::update()
{
  applyZoomAndClip();
  camera_->setFOV(fovTrack_.value);
}

void game_camera_c::setFOV(float _fov)
{
  // Clearing stops a running track, which would otherwise overwrite the value at the next update.
  fovTrack_.clear();
  fovTrack_.value = _fov;
}

void game_camera_c::setMoveSpline(bool _spline)
{
  moveTrack_.spline = _spline;
  moveTrack_.start();
}

void game_camera_c::setRotationMode(int _mode)
{
  // Modes 0 and 1 read the rotation keys as angles, 2 as points and 3 as directions. Modes 1 to 3
  // also change how placeFollowing applies the shift. Other numbers become 1.
  rotation_mode = _mode >= 0 && _mode <= 3 ? _mode : 1;
  rotationTrack_.spline = false;
  rotationTrack_.start();
}

void game_camera_c::setFovSpline(bool _spline)
{
  fovTrack_.spline = _spline;
  fovTrack_.start();
}

namespace {

int keyCurve(int _curve) { return _curve >= 0 && _curve < CURVE_COUNT ? _curve : 1; }

}  // namespace

bool game_camera_c::addMoveKey(const vec3_c& _value, float _delay, int _curve)
{
  // The delay counts from the last key: after a key at time 2, a delay of 3 puts this one at 5.
  // False comes back when the track is full.
  return moveTrack_.addKey(_value, moveTrack_.lastTime() + _delay, keyCurve(_curve));
}

bool game_camera_c::addRotationKey(const vec3_c& _value, float _delay, int _curve)
{
  return rotationTrack_.addKey(_value, rotationTrack_.lastTime() + _delay, keyCurve(_curve));
}

bool game_camera_c::addFovKey(float _value, float _delay, int _curve)
{
  return fovTrack_.addKey(_value, fovTrack_.lastTime() + _delay, keyCurve(_curve));
}

void game_camera_c::clearPaths(bool _move, bool _rotation, bool _fov)
{
  if (_move) moveTrack_.clear();
  if (_rotation) rotationTrack_.clear();
  if (_fov) {
    // The camera keeps showing the field of view it has until a new key or setFOV gives one: an
    // emptied track would otherwise leave it at 0.
    const float shown = fovTrack_.value;
    fovTrack_.clear();
    fovTrack_.value = shown;
  }
}

void game_camera_c::moveTo(const vec3_c& _from, const vec3_c& _to, float _duration)
{
  // Without a duration the shift jumps to its end at once, and a running track is stopped so that
  // it cannot overwrite it.
  if (_duration <= 0.0f) {
    shift = _to;
    moveTrack_.playing = false;
    return;
  }
  moveTrack_.clear();
  moveTrack_.addKey(_from, 0.0f, 1);
  moveTrack_.addKey(_to, _duration, 1);
  moveTrack_.start();
}

void game_camera_c::rotateTo(const hpb_c& _from, const hpb_c& _to, float _duration)
{
  // The keys below hold heading, pitch and bank in x, y and z, and only modes 0 and 1 unpack them
  // that way.
  rotation_mode = 0;
  if (_duration <= 0.0f) {
    look_angles = _to;
    rotationTrack_.playing = false;
    return;
  }
  rotationTrack_.clear();
  // The angles are interpolated one by one and not along the shortest turn: a heading going from 3
  // to -3 radians passes through 0.
  rotationTrack_.addKey(vec3_c(_from.h, _from.p, _from.b), 0.0f, 1);
  rotationTrack_.addKey(vec3_c(_to.h, _to.p, _to.b), _duration, 1);
  rotationTrack_.start();
}

void game_camera_c::animate(const hpb_c& _fromAngles, const hpb_c& _toAngles, const vec3_c& _from,
                            const vec3_c& _to, float _duration)
{
  rotateTo(_fromAngles, _toAngles, _duration);
  moveTo(_from, _to, _duration);
}

void game_camera_c::follow(const mat4x3_c& _target, const mat4x3_c& _reference)
{
  target = _target;
  reference = _reference;
}

void game_camera_c::place(const mat4x3_c& _placement, int _mode)
{
  // Unlike follow, this leaves the reference frame alone and switches the mode.
  target = _placement;
  mode = _mode;
}

void game_camera_c::levelOrientation()
{
  const mat4x3_c& world = camera_->getWorldTransformation();
  // Keeps only the heading and the position, dropping pitch and bank.
  const hpb_c angles(world);
  mat4x3_c level;
  level.setRotation(hpb_c(angles.h, 0.0f, 0.0f));
  level.getTranslation() = world.getTranslation();
  camera_->setWorldTransformation(level, true, true);
}

void game_camera_c::setWorld(const mat3x3_c& _rotation, const vec3_c& _position)
{
  mat4x3_c world(_rotation);
  world.getTranslation() = _position;
  camera_->setWorldTransformation(world, true, true);
}

void game_camera_c::update_game_camera(float _dt, bool _snap)
{
  // With a step of 0 the tracks still give their values but their time stands still.
  if (_snap) _dt = 0.0f;
  bool smooth = !snap;
  bool moveAnimating = false, rotationAnimating = false;
  if (moveTrack_.playing) {
    moveTrack_.step(_dt);
    // The shift stays at the track's last value after the track has ended.
    shift = moveTrack_.value;
    moveAnimating = true;
  }
  if (rotationTrack_.playing) {
    // A rotation track sets the orientation exactly; blending towards it would lag behind the
    // keys.
    smooth = false;
    rotationAnimating = true;
    rotationTrack_.step(_dt);
    const vec3_c& v = rotationTrack_.value;
    // Mode 2 aims along the line from the key's point to the move track's value, so the move track
    // has to be stepped first.
    if (rotation_mode == 2 || rotation_mode == 3) {
      // hpb_c of a direction: heading and pitch, bank 0; (0, 0, 0) for a zero direction.
      const vec3_c direction = rotation_mode == 2 ? moveTrack_.value - v : v;
      look_angles = hpb_c(normalizedVec3(direction));
    } else {
      look_angles = hpb_c(v.x, v.y, v.z);
    }
  }
  if (fovTrack_.playing) fovTrack_.step(_dt);
  const bool animating = moveAnimating || rotationAnimating;

  // The flags were taken before stepping, so the step that ends a track still places the camera by
  // its final value.
  if (mode != CAM_FOLLOW && !animating) {
    if (mode == CAM_FREE) {
      const inputs_s inputs = readInputs();
      mat4x3_c turn;
      turn.setRotation(hpb_c(inputs.left * _dt, inputs.up * _dt, 0.0f));
      // The turns accumulate in free_transform, which is relative to the target, so the free
      // camera moves along with it.
      free_transform = turn * free_transform;
      camera_->setWorldTransformation(free_transform * target, true, true);
    } else if (mode == CAM_TRACK) {
      const vec3_c direction = target.getTranslation() - track_point;
      // With the followed unit on the track point there is nothing to look along: the camera
      // keeps its orientation.
      const mat3x3_c rotationRows =
          isZero(direction) ? mat3x3_c(camera_->getWorldTransformation()) : lookRotation(direction);
      setWorld(rotationRows, track_point);
    } else if (mode == CAM_FIXED) {
      camera_->setWorldTransformation(target, true, true);
    }
  } else {
    mat3x3_c d;
    const vec3_c position = placeFollowing(_dt, smooth, moveAnimating, animating, d);
    setWorld(d, position);
  }
  applyZoomAndClip();
  // Cleared only after the placement; from the next frame on the orientation is blended again.
  snap = false;
  camera_->setFOV(fovTrack_.value);
}

// Returns the position and fills _d with the orientation. The orientation comes first, as the
// shift may run along its axes; the height limit and the terrain then correct the finished
// position.
vec3_c game_camera_c::placeFollowing(float _dt, bool _smooth, bool _moveAnimating, bool _animating, mat3x3_c& _d)
{
  // A follow speed of 0 means rigidly attached. As a blend rate it would keep the camera from ever
  // turning.
  if (follow_speed == 0.0f) _smooth = false;
  const bool paused = levelPaused();
  const inputs_s inputs = readInputs();

  if (dynamic_shift_on && !_moveAnimating) {
    // The shift closes a share of the gap each frame: a tenth at a step of 0.05 s, all of it when
    // not smoothing.
    const float k = _smooth ? std::min(2.0f * _dt, 1.0f) : 1.0f;
    shift.x += (dynamic_shift.x * inputs.left - shift.x) * k;
    // Upward input is scaled by dynamic_shift.y, downward input is taken as it is. With the values
    // from reset, an input of 0.5 aims at height 6 - 6 = 0 and one of -1 at 6 + 1 = 7.
    const float j = inputs.up > 0.0f ? dynamic_shift.y * inputs.up : inputs.up;
    shift.y += (dynamic_shift.z - j - shift.y) * k;
  }

  float rotationNoise[2] = {0.0f, 0.0f}, positionNoise[2] = {0.0f, 0.0f};
  // Paused or on a track, the camera must hold still, so no noise is added.
  if (!paused && !_animating) {
    const double t = gameTime();
    // Four offsets and rates keep the channels apart. Wrapping in double before the cast keeps the
    // float argument small and finely stepped in a long level: at 100 s the arguments are 0, 450,
    // 900 and 350.
    const float n1 = perlinNoise(float(std::fmod(t * 30.0, NOISE_PERIOD)), NOISE_OCTAVES);
    const float n2 = perlinNoise(float(std::fmod(t * 32.0 + 250.0, NOISE_PERIOD)), NOISE_OCTAVES);
    const float n3 = perlinNoise(float(std::fmod(t * 34.0 + 500.0, NOISE_PERIOD)), NOISE_OCTAVES);
    const float n4 = perlinNoise(float(std::fmod(t * 36.0 + 750.0, NOISE_PERIOD)), NOISE_OCTAVES);
    const float m = getShakeAmount();
    // A running shake replaces the idle noise instead of adding to it.
    const float r = m > 0.0f ? shake_rotation * m : noise_rotation;
    const float p = m > 0.0f ? shake_position * m : noise_position;
    rotationNoise[0] = r * n1;
    rotationNoise[1] = r * n2;
    positionNoise[0] = p * n3;
    positionNoise[1] = p * n4;
  }

  // With a level horizon only the target's heading is taken over, not its pitch or bank.
  _d = level_horizon ? rotation(hpb_c(hpb_c(target).h, 0.0f, 0.0f)) : mat3x3_c(target);
  bool smoothing = _smooth;
  // Set look angles take precedence, and the look input is then ignored.
  if (std::fabs(look_angles.h) >= DIRECTION_EPSILON || std::fabs(look_angles.p) >= DIRECTION_EPSILON ||
      std::fabs(look_angles.b) >= DIRECTION_EPSILON) {
    _d = rotation(look_angles) * _d;
  } else if (!look_locked && !paused && !_animating && (inputs.look[0] != 0.0f || inputs.look[1] != 0.0f)) {
    _d = rotation(hpb_c(look_amp.h * inputs.look[1], look_amp.p * inputs.look[0], 0.0f)) * _d;
    // The look input acts directly; blending would make it feel delayed.
    smoothing = false;
  }
  if (smoothing) {
    const mat3x3_c c(camera_->getWorldTransformation());
    // At a follow speed of 1 and a step of 0.02 s the rows move 2% of the way. The cap keeps a
    // long frame from overshooting.
    const float k = std::min(follow_speed * _dt, 1.0f);
    for (int row = 0; row < 3; ++row) _d.getRow(row) = c.getRow(row) + (_d.getRow(row) - c.getRow(row)) * k;
    // Rows blended one by one are no longer perpendicular or of unit length.
    orthonormalize(_d);
  }
  // Added after the blend, which would otherwise shrink it.
  if (rotationNoise[0] != 0.0f || rotationNoise[1] != 0.0f)
    _d = rotation(hpb_c(rotationNoise[0], rotationNoise[1], 0.0f)) * _d;

  const vec3_c origin = pivot * target;
  vec3_c position;
  // In mode 0 the shift runs along the camera's own axes and carries the position noise. The other
  // modes take it in the target's axes or the world's, without noise.
  if (rotation_mode < 1 || rotation_mode > 3) {
    position = origin + (shift.x + positionNoise[0]) * _d.getRow(0) + (shift.y + positionNoise[1]) * _d.getRow(1) +
               shift.z * _d.getRow(2);
  } else if (shift_in_target_axes) {
    position = origin + shift * mat3x3_c(target);
  } else {
    position = origin + shift;
  }

  if (height_limit_on) {
    const vec3_c& n = reference.getRow(1);
    // The signed height above the plane through the reference's origin, measured along its up
    // axis.
    const float h = dot(n, position) - dot(n, reference.getTranslation());
    const float limit = height_limit;
    if (h < limit) position = position + n * (limit - h);
    if (h < limit + HEIGHT_BAND) {
      // Uses the height from before the push. For a limit of 5 and a height of 4.9 the camera is
      // raised by 0.1, w is 0.648 and forward turns 0.0352 of the way towards the target's
      // downward axis.
      const float w = smoothStep(limit - HEIGHT_BAND, limit, h);
      vec3_c& forward = _d.getRow(2);
      forward = forward + (vec3_c(0, 0, 0) - target.getRow(1) - forward) * ((1.0f - w) * HEIGHT_TURN_RATE);
      orthonormalize(_d);
    }
  }
  for (int row = 0; row < 3; ++row) {
    vec3_c& r = _d.getRow(row);
    for (int c = 0; c < 3; ++c)
      if (std::fabs(r.data()[c]) < ROW_EPSILON) r.data()[c] = 0.0f;
    // Setting small components to 0 changes the length slightly, so each row is normalised again.
    r.normalize();
  }

  const level_services_c* services = level();
  // Applied last, so the terrain has the final word over the height limit. Without a level the
  // ground is taken at height 0.
  const float ground = (services ? services->getTerrainHeightAt(position.x, position.z) : 0.0f) + TERRAIN_CLEARANCE;
  if (position.y < ground) position.y = ground;
  return position;
}

void game_camera_c::save(std::ostream& _out) const
{
  _out << mode << ' ';
  writeNumber(_out, speed);
  writeNumber(_out, max_speed);
  writeNumber(_out, near_clip);
  writeNumber(_out, far_clip);
  writeMatrix(_out, target);
  writeMatrix(_out, reference);
  writeFlag(_out, level_horizon);
  writeVec(_out, pivot);
  writeVec(_out, shift);
  writeAngles(_out, look_angles);
  writeNumber(_out, follow_speed);
  writeFlag(_out, dynamic_shift_on);
  writeNumber(_out, dynamic_shift.x);
  writeNumber(_out, dynamic_shift.y);
  writeNumber(_out, dynamic_shift.z);
  writeFlag(_out, height_limit_on);
  writeNumber(_out, height_limit);
  writeFlag(_out, look_locked);
  writeAngles(_out, look_amp);
  writeNumber(_out, noise_rotation);
  writeNumber(_out, noise_position);
  writeNumber(_out, shake_rotation);
  writeNumber(_out, shake_position);
  writeVec(_out, track_point);
  writeMatrix(_out, free_transform);
  writeMatrix(_out, spare_transform);
  writeFlag(_out, snap);
  writeNumber(_out, shake_start);
  writeNumber(_out, shake_duration);
  writeNumber(_out, shake_strength);
  // The camera's own transform is saved too, since blending and the track mode carry on from it.
  writeMatrix(_out, camera_->getWorldTransformation());
  _out << rotation_mode << ' ';
  moveTrack_.save(_out);
  rotationTrack_.save(_out);
  fovTrack_.save(_out);
}

// Must read in exactly the order of save, the three tracks last.
void game_camera_c::load(std::istream& _in)
{
  moveTrack_.clear();
  rotationTrack_.clear();
  fovTrack_.clear();
  mat4x3_c world = camera_->getWorldTransformation();
  _in >> mode >> speed >> max_speed >> near_clip >> far_clip >> target >> reference >> level_horizon >> pivot >>
      shift >> look_angles >> follow_speed >> dynamic_shift_on >> dynamic_shift.x >> dynamic_shift.y >>
      dynamic_shift.z >> height_limit_on >> height_limit >> look_locked >> look_amp >> noise_rotation >>
      noise_position >> shake_rotation >> shake_position >> track_point >> free_transform >> spare_transform >>
      snap >> shake_start >> shake_duration >> shake_strength >> world >> rotation_mode;
  moveTrack_.load(_in);
  rotationTrack_.load(_in);
  fovTrack_.load(_in);
  camera_->setWorldTransformation(world, true, true);
  applyZoomAndClip();
  // Overrides the flag just read: the first frame after a load takes its orientation at once.
  snap = true;
}
