#pragma once
// The parts behind the level's services that other libraries build: the game camera of each
// view slot, the clouds and the managed trails, the object groups (formations) and the pilot
// profile's difficulty. The level holds the ones installed and skips a missing one; every call of
// the plain versions here does nothing.

#include <functional>
#include <memory>

#include "foundation/math/vector.h"
#include "game/objects/core/object_groups.h"

class camera_c;
class entity_c;
class game_camera_c;
class scene_c;
class script_c;

// The game camera of one view slot: follows or tracks an object, shakes, plays key-framed paths,
// and owns the slot's camera, which sits in the level's scene and leaves it with the controller.
class level_camera_c {
public:
  enum mode_e { FOLLOW = 0, FIXED = 1, TRACK = 2, STATIONARY = 3 };
  virtual ~level_camera_c() = default;
  // The controller as the units see it when it is attached to them (attachCamera, detachCamera).
  virtual game_camera_c* getGameCamera() { return nullptr; }
  virtual camera_c* getCamera() = 0;
  // Adds the slot's camera to the level's scene; called once, right after the controller is made.
  virtual void addToScene(scene_c& /*_scene*/) {}
  // Moves the camera on by _elapsed seconds of its view's time (forced: placed at once, without
  // easing).
  virtual void advance(float /*_elapsed*/, bool /*_force*/) {}
  // Whether the controller asked to be placed again at its next update.
  virtual bool needsUpdate() const { return false; }
  // Back to the controller's state after construction (paths, shake and tracking forgotten).
  virtual void resetState() {}
  // Keeps the heading; pitch and bank become 0.
  virtual void levelOrientation() {}
  virtual void setMode(int /*_mode*/) {}
  virtual int getMode() const { return FOLLOW; }
  // The point the track mode aims at.
  virtual void setTrackPoint(const vec3_c& /*_point*/) {}
  virtual vec3_c getTrackPoint() const { return vec3_c(0, 0, 0); }
  // Ends a key-framed animation running on the slot.
  virtual void stopAnimation() {}
  virtual void shake(float /*_strength*/, float /*_duration*/) {}
  // Places the camera again (after a change of the view distance).
  virtual void update() {}
  // The three tracks: position, rotation, field of view.
  virtual void startMovePath(bool /*_cutScene*/, bool /*_spline*/) {}
  virtual void startRotationPath(int /*_mode*/, bool /*_cutScene*/, bool /*_spline*/) {}
  virtual void startFOVPath(bool /*_cutScene*/, bool /*_spline*/) {}
  virtual void addMovePath(const vec3_c& /*_position*/, float /*_step*/, int /*_curve*/) {}
  virtual void addRotationPath(const vec3_c& /*_angles*/, float /*_step*/, int /*_curve*/) {}
  virtual void addFOVPath(float /*_fov*/, float /*_step*/, int /*_curve*/) {}
  virtual void setFOV(float /*_fov*/) {}
  virtual float getFOV() const { return 0.0f; }
  virtual void clearPaths(bool /*_position*/, bool /*_rotation*/, bool /*_fov*/) {}
};

// The level's clouds.
class level_clouds_c {
public:
  virtual ~level_clouds_c() = default;
  // A layer of a named cloud pattern (the mask image name may be null).
  virtual void addLayer(const char* /*_pattern*/, int /*_count*/, float /*_lowest*/, float /*_highest*/,
                        const char* /*_mask*/, float /*_maskScale*/, int /*_seed*/) {}
  // Reads the cloud patterns of the level's data script.
  virtual void readPatterns(script_c& /*_tables*/) {}
  // Releases and rebuilds the cloud geometry (after a settings change).
  virtual void rebuild() {}
};

// The level's managed trails.
class level_trails_c {
public:
  virtual ~level_trails_c() = default;
  // A trail along a "[Trail" null of a model; returns its id.
  virtual int addTrail(entity_c* /*_null*/) { return 0; }
  virtual void removeTrail(int /*_id*/) {}
};

struct level_service_bridges_s {
  // The controller of view slot 0 or 1, made when the level is activated.
  std::function<std::unique_ptr<level_camera_c>(int _slot)> makeCamera;
  std::unique_ptr<level_clouds_c> clouds;
  std::unique_ptr<level_trails_c> trails;
  // Makes the object manager's convoys and formations (kept for the level state's lifetime).
  std::unique_ptr<object_group_factory_c> groups;
  // The current pilot profile's difficulty level (0 easy, 1 medium, 2 hard); 1 when not installed.
  std::function<int()> profileDifficulty;
};
