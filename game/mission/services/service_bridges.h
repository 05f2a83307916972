#pragma once
// The parts behind the level's services that other libraries build or tests replace: the game
// camera of each view slot (the level's own game_camera_c when none is installed), the borders,
// the clouds, the terrain's authoring images and the managed trails, the object groups (formations) and the pilot
// profile's difficulty. The level holds the ones installed and skips a missing one; every call of
// the plain versions here does nothing.

#include <functional>
#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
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
  // The camera mode (0 follow, 1 free, 2 track, 3 fixed).
  virtual void setMode(int /*_mode*/) {}
  virtual int getMode() const { return 0; }
  // The point the track mode looks from.
  virtual void setTrackPoint(const vec3_c& /*_point*/) {}
  virtual vec3_c getTrackPoint() const { return vec3_c(0, 0, 0); }
  virtual void shake(float /*_duration*/, float /*_strength*/) {}
  // Places the camera again (after a change of the view distance).
  virtual void update() {}
  // The three tracks: position, rotation, field of view.
  virtual void startMovePath(bool /*_cutScene*/, bool /*_spline*/) {}
  virtual void startRotationPath(int /*_mode*/, bool /*_cutScene*/, bool /*_spline*/) {}
  virtual void startFOVPath(bool /*_cutScene*/, bool /*_spline*/) {}
  // A key appended to a track; false when the track already holds the most keys it keeps.
  virtual bool addMovePath(const vec3_c& /*_position*/, float /*_step*/, int /*_curve*/) { return true; }
  virtual bool addRotationPath(const vec3_c& /*_angles*/, float /*_step*/, int /*_curve*/) { return true; }
  virtual bool addFOVPath(float /*_fov*/, float /*_step*/, int /*_curve*/) { return true; }
  virtual void setFOV(float /*_fov*/) {}
  virtual float getFOV() const { return 0.0f; }
  virtual void clearPaths(bool /*_position*/, bool /*_rotation*/, bool /*_fov*/) {}
  // The transformation the camera follows and the one whose up row and position make the ground
  // plane of its height limit; set by the level before each update of a followed view.
  virtual void follow(const mat4x3_c& /*_target*/, const mat4x3_c& /*_reference*/) {}
  // The followed unit's speed.
  virtual void setSpeed(float /*_speed*/) {}
  // Whether the move or the rotation path runs.
  virtual bool isAnimating() const { return false; }
  // The camera animation: rotation from _fromAngles to _toAngles and move from _from to _to, both
  // over _duration seconds (0 or less jumps to the end values).
  virtual void animate(const hpb_c& /*_fromAngles*/, const hpb_c& /*_toAngles*/, const vec3_c& /*_from*/,
                       const vec3_c& /*_to*/, float /*_duration*/) {}
  // A fixed camera: _placement becomes the followed transformation, in mode _mode.
  virtual void place(const mat4x3_c& /*_placement*/, int /*_mode*/) {}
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
  // The clouds' share of a saved level ("clouds.txt").
  virtual void save(std::ostream& /*_out*/) const {}
  virtual void load(std::istream& /*_in*/) {}
  // Each frame at game time _now, around view 0's camera, the clouds in the level's scene.
  virtual void update(double /*_now*/, camera_c* /*_camera*/, scene_c* /*_scene*/) {}
  // Deletes every pattern, layer and cloud; the level calls it before its scene goes.
  virtual void clear() {}
};

// The authoring images of the terrain: passability maps of the play area and the shadows the
// level's buildings cast, baked into images.
class level_terrain_images_c {
public:
  virtual ~level_terrain_images_c() = default;
  // Writes a passability image of the play area, _width by _height, to _output with ".png".
  virtual void createPassabilityMap(const char* _output, int _width, int _height) = 0;
  // Replaces the level's passability map with one read from the image _image.
  virtual void loadPassabilityMap(const char* _image, int _blockSize) = 0;
  // Writes, for each object named _objectName of the scene file, an image of the shadows on it.
  virtual void burnShadowsForObject(const char* _sceneFile, const char* _objectName, float _cellSize) = 0;
};

// A play-area border of addBorderOrSomething: pieces along an image's edge, shown or hidden.
class level_border_c {
public:
  virtual ~level_border_c() = default;
  // The border's pieces (none: the level drops the border).
  virtual std::vector<entity_c*> getParts() const = 0;
  virtual void addToScene(scene_c& /*_scene*/) {}
  virtual void show(bool /*_shown*/) {}
  // Follows the view-0 camera _camera at game time _time, each frame.
  virtual void update(entity_c* /*_camera*/, double /*_time*/) {}
};

// The level's managed trails.
class level_trails_c {
public:
  virtual ~level_trails_c() = default;
  // A trail along a "[Trail" null of a model; returns its id.
  virtual int addTrail(entity_c* /*_null*/) { return 0; }
  virtual void removeTrail(int /*_id*/) {}
  // Each frame, with the game time and the world position of view 0's camera.
  virtual void update(float /*_time*/, const vec3_c& /*_camera*/) {}
  // Deletes every trail; the level calls it before its scene goes.
  virtual void clear() {}
};

struct level_service_bridges_s {
  // The controller of view slot 0 or 1, made when the level is activated.
  std::function<std::unique_ptr<level_camera_c>(int _slot)> makeCamera;
  std::unique_ptr<level_clouds_c> clouds;
  std::unique_ptr<level_terrain_images_c> terrainImages;
  // A border from an image name, the centre and size of its box and a texture name.
  std::function<std::unique_ptr<level_border_c>(const char* _image, const vec3_c& _corner1, const vec3_c& _corner2,
                                                const char* _texture)>
      makeBorder;
  std::unique_ptr<level_trails_c> trails;
  // Makes the object manager's convoys and formations (kept for the level state's lifetime).
  std::unique_ptr<object_group_factory_c> groups;
  // The current pilot profile's difficulty level (0 easy, 1 medium, 2 hard); 1 when not installed.
  std::function<int()> profileDifficulty;
};
