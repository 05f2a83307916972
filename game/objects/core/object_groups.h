#pragma once
// The groups and generators the object manager owns: convoys of ground vehicles, formations of
// people on foot and the generators of minor objects (object_generator.h). The group classes
// build on these; the level gives the manager a factory for the groups.

#include <istream>
#include <memory>
#include <ostream>

#include "foundation/math/vector.h"
#include "game/objects/core/object_generator.h"

class convoy_c {
public:
  virtual ~convoy_c() = default;
  // The convoy's own record of the object manager's save stream (_flags: the manager's).
  virtual void save(std::ostream& /*_out*/, int /*_flags*/) const {}
};

class game_object_c;
class object_manager_c;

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
  // The formation's own record of the object manager's save stream (_flags: the manager's).
  virtual void save(std::ostream& /*_out*/, int /*_flags*/) const {}
  // Takes the unit out and clears its link to the group; false when it is not a member.
  virtual bool removeMember(game_object_c* /*_object*/) { return false; }
  // Called once per update by each member; the group moves once per round through its members.
  virtual void step() {}
};

class object_group_factory_c {
public:
  virtual ~object_group_factory_c() = default;
  virtual std::unique_ptr<convoy_c> createConvoy() = 0;
  virtual std::unique_ptr<formation_c> createFormation(bool _rigid) = 0;
  // A group rebuilt from its saved record (the stream stands after the tag); null when this
  // factory makes none, and the record's words are then skipped as unknown tags.
  // _objects is the manager loading them, whose units the records name by uid.
  virtual std::unique_ptr<convoy_c> loadConvoy(std::istream& /*_in*/, int /*_flags*/, const object_manager_c& /*_objects*/)
  {
    return nullptr;
  }
  virtual std::unique_ptr<formation_c> loadFormation(std::istream& /*_in*/, int /*_flags*/,
                                                     const object_manager_c& /*_objects*/)
  {
    return nullptr;
  }
};
