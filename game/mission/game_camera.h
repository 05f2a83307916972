#pragma once
// The controller behind each of the level's two view slots. Once per frame it places its scene
// camera from the transformation it follows (with a pivot, a shift, look angles and a height
// limit), the player's look input, key-framed move, rotation and field-of-view paths, a steady
// noise and a decaying shake; in the free, track and fixed modes it places the camera by itself.

#include <iosfwd>
#include <memory>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "game/mission/services/service_bridges.h"
#include "game/objects/core/unit_camera.h"

class camera_c;
class scene_c;

// 0 below edge0, 1 above edge1, the cubic ease between.
float smoothStep(float _edge0, float _edge1, float _x);
float clampFloat(float _x, float _low, float _high);
// The Catmull-Rom spline through p1 (t = 0) and p2 (t = 1).
float catmullRom(float _t, float _p0, float _p1, float _p2, float _p3);
vec3_c catmullRom(float _t, const vec3_c& _p0, const vec3_c& _p1, const vec3_c& _p2, const vec3_c& _p3);
// The rotation that looks along _direction: rows right, up, forward, with the world up (0, 1, 0)
// as reference, or (0, 0, 1) when the direction is vertical. A zero direction gives the
// identity.
mat3x3_c lookRotation(const vec3_c& _direction);

enum camera_mode_e : int32_t { CAM_FOLLOW = 0, CAM_FREE = 1, CAM_TRACK = 2, CAM_FIXED = 3 };

// A key-framed track of vectors (move and rotation paths) or of the field of view.
template <class V>
class camera_track_t {
public:
  struct key_s {
    V value;
    float time;
    int curve;
  };
  // A track holds at most MAX_KEYS keys (a cut scene's path has tens): past it addKey appends
  // nothing and gives false, and a saved track's keys past it are left out.
  static constexpr size_t MAX_KEYS = 512;
  bool addKey(const V& _value, float _time, int _curve);
  // From the first key (playing only with keys); the track's time is kept.
  void start();
  // Empty, stopped, eased, time and value zero.
  void clear();
  // One step of _dt seconds: eased (each segment with the curve of its end key) or spline.
  void step(float _dt);
  // The time of the last key (0 without keys).
  float lastTime() const { return keys.empty() ? 0.0f : keys.back().time; }
  void save(std::ostream& _out) const;
  void load(std::istream& _in);

  std::vector<key_s> keys;
  unsigned segmentStart = 0;
  unsigned nextKey = 0;
  float time = 0.0f;
  bool playing = false;
  bool spline = false;
  V value{};
};
using camera_track_c = camera_track_t<vec3_c>;
using camera_fov_track_c = camera_track_t<float>;

class game_camera_c : public level_camera_c, public unit_camera_c {
public:
  static constexpr float DEFAULT_FOV = 1.0471976f;
  static constexpr float DIRECTION_EPSILON = 1.1920929e-7f;
  // The camera stays this far above the terrain.
  static constexpr float TERRAIN_CLEARANCE = 2.0f;
  // What the camera reads of the player's input: the "up" and "left" action values and the two
  // look values.
  struct inputs_s {
    float up = 0.0f, left = 0.0f;
    float look[2] = {0.0f, 0.0f};
  };

  game_camera_c();
  ~game_camera_c() override;
  game_camera_c(const game_camera_c&) = delete;
  game_camera_c& operator=(const game_camera_c&) = delete;

  // Every field to its default, the tracks emptied, snap set.
  void reset();
  // The per-frame update; with _snap the step is taken as 0.
  void update_game_camera(float _dt, bool _snap);
  // Starts a shake when _strength > 0 and above the running shake's amount.
  void shake(float _duration, float _strength) override;
  // The running shake's amount now; a shake past its duration is cleared.
  float getShakeAmount();
  void applyZoomAndClip();
  float getFOV() const override { return fovTrack_.value; }
  void setFOV(float _fov) override;
  // The paths of the level's script methods.
  void setMoveSpline(bool _spline);
  void setRotationMode(int _mode);
  void setFovSpline(bool _spline);
  // Each appends a key unless its track already holds camera_track_t::MAX_KEYS (false then).
  bool addMoveKey(const vec3_c& _value, float _delay, int _curve);
  bool addRotationKey(const vec3_c& _value, float _delay, int _curve);
  bool addFovKey(float _value, float _delay, int _curve);
  void clearPaths(bool _move, bool _rotation, bool _fov) override;
  // Two-key paths of the camera animation (a duration of 0 or less jumps to _to).
  void moveTo(const vec3_c& _from, const vec3_c& _to, float _duration);
  void rotateTo(const hpb_c& _from, const hpb_c& _to, float _duration);
  void save(std::ostream& _out) const;
  void load(std::istream& _in);

  // --- level_camera_c.
  game_camera_c* getGameCamera() override { return this; }
  camera_c* getCamera() override { return camera_.get(); }
  void addToScene(scene_c& _scene) override;
  void advance(float _elapsed, bool _force) override { update_game_camera(_elapsed, _force); }
  bool needsUpdate() const override { return snap; }
  void resetState() override { reset(); }
  void levelOrientation() override;
  void setMode(int _mode) override { mode = _mode; }
  int getMode() const override { return mode; }
  void setTrackPoint(const vec3_c& _point) override { track_point = _point; }
  vec3_c getTrackPoint() const override { return track_point; }
  void update() override;
  void startMovePath(bool, bool _spline) override { setMoveSpline(_spline); }
  void startRotationPath(int _mode, bool, bool) override { setRotationMode(_mode); }
  void startFOVPath(bool, bool _spline) override { setFovSpline(_spline); }
  bool addMovePath(const vec3_c& _position, float _step, int _curve) override
  {
    return addMoveKey(_position, _step, _curve);
  }
  bool addRotationPath(const vec3_c& _angles, float _step, int _curve) override
  {
    return addRotationKey(_angles, _step, _curve);
  }
  bool addFOVPath(float _fov, float _step, int _curve) override { return addFovKey(_fov, _step, _curve); }
  void follow(const mat4x3_c& _target, const mat4x3_c& _reference) override;
  void setSpeed(float _speed) override { speed = _speed; }
  bool isAnimating() const override { return moveTrack_.playing || rotationTrack_.playing; }
  void animate(const hpb_c& _fromAngles, const hpb_c& _toAngles, const vec3_c& _from, const vec3_c& _to,
               float _duration) override;
  void place(const mat4x3_c& _placement, int _mode) override;

  // --- unit_camera_c: the follow record the followed unit fills.
  void setFollowShift(const vec3_c& _shift) override { shift = _shift; }
  void setFollowSpeed(float _speed) override { follow_speed = _speed; }
  void setLevelHorizon(bool _on) override { level_horizon = _on; }
  void setHeightLimit(float _limit) override
  {
    height_limit = _limit;
    height_limit_on = true;
  }
  void clearHeightLimit() override { height_limit_on = false; }
  void setNoise(float _rotation, float _position) override
  {
    noise_rotation = _rotation;
    noise_position = _position;
  }
  void setShakeAmounts(float _rotation, float _position) override
  {
    shake_rotation = _rotation;
    shake_position = _position;
  }
  float getNoiseRotation() const override { return noise_rotation; }
  float getShakeRotation() const override { return shake_rotation; }
  void setPivot(const vec3_c& _pivot) override { pivot = _pivot; }
  void setMaxSpeed(float _speed) override { max_speed = _speed; }
  void setDynamicShift(bool _on, const vec3_c* _gains) override
  {
    dynamic_shift_on = _on;
    if (_gains) dynamic_shift = *_gains;
  }
  void setLookAmp(const hpb_c& _amp) override { look_amp = _amp; }
  hpb_c getLookAngles() const override { return look_angles; }
  void setLookAngles(const hpb_c& _angles) override { look_angles = _angles; }
  void snapNext() override { snap = true; }

  const camera_track_c& getMoveTrack() const { return moveTrack_; }
  const camera_track_c& getRotationTrack() const { return rotationTrack_; }
  const camera_fov_track_c& getFovTrack() const { return fovTrack_; }

  int mode = CAM_FOLLOW;
  float speed = 0.0f;
  float max_speed = 0.0f;
  float near_clip = 0.0f, far_clip = 0.0f;
  mat4x3_c target;
  mat4x3_c reference;
  bool level_horizon = false;
  vec3_c pivot{0, 0, 0};
  vec3_c shift{0, 0, 0};
  hpb_c look_angles{0, 0, 0};
  float follow_speed = 1.0f;
  bool dynamic_shift_on = false;
  vec3_c dynamic_shift{7, 12, 6};
  bool height_limit_on = false;
  float height_limit = 0.0f;
  bool look_locked = false;
  hpb_c look_amp{1.5707964f, 0.31415927f, 0.0f};
  float noise_rotation = 0.00125f;
  float noise_position = 0.06f;
  float shake_rotation = 0.005f;
  float shake_position = 0.2f;
  vec3_c track_point{0, 0, 0};
  mat4x3_c free_transform;
  mat4x3_c spare_transform;
  bool snap = true;
  float shake_start = 0.0f, shake_duration = 0.0f, shake_strength = 0.0f;
  int rotation_mode = 0;
  bool shift_in_target_axes = true;

protected:
  // The player's input now (zero without the application's input actions).
  virtual inputs_s readInputs() const;

private:
  // The follow placement (step 6 of the update): rotation into _rotation, position returned.
  vec3_c placeFollowing(float _dt, bool _smooth, bool _moveAnimating, bool _animating, mat3x3_c& _rotation);
  void setWorld(const mat3x3_c& _rotation, const vec3_c& _position);

  // Leaves the scene it was added to when deleted, so the controller goes before the scene.
  std::unique_ptr<camera_c> camera_;
  camera_track_c moveTrack_;
  camera_track_c rotationTrack_;
  camera_fov_track_c fovTrack_;
};
