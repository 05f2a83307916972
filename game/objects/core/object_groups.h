#pragma once
// The groups and generators the object manager owns: convoys of ground vehicles, formations of
// people on foot and the generators of minor objects. Their classes build on these; the level
// gives the manager a factory for the groups.

#include <memory>

#include "foundation/math/vector.h"

class convoy_c {
public:
  virtual ~convoy_c() = default;
};

class game_object_c;

class formation_c {
public:
  virtual ~formation_c() = default;
  virtual bool isRigid() const = 0;
  // Adds the unit unless it is a member already.
  virtual void addMember(game_object_c* /*_object*/) {}
  // Recomputes the centre, direction and speed limits from the members.
  virtual void update() {}
  // Starts the members along the named walk path.
  virtual void followPath(const char* /*_pathName*/) {}
};

class object_group_factory_c {
public:
  virtual ~object_group_factory_c() = default;
  virtual std::unique_ptr<convoy_c> createConvoy() = 0;
  virtual std::unique_ptr<formation_c> createFormation(bool _rigid) = 0;
};

// A per-script generator of minor objects around the camera.
class object_generator_c {
public:
  virtual ~object_generator_c() = default;
  // Spawns the entries near the camera.
  virtual void spawnNear(const vec3_c& _camera) = 0;
  // Writes back and kills the generated objects beyond its reach.
  virtual void foldBack(const vec3_c& _camera) = 0;
};
