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
  // The formation's own record of the object manager's save stream, its rigid flag first.
  virtual void save(std::ostream& /*_out*/, int /*_flags*/) const {}
};

class object_group_factory_c {
public:
  virtual ~object_group_factory_c() = default;
  virtual std::unique_ptr<convoy_c> createConvoy() = 0;
  virtual std::unique_ptr<formation_c> createFormation(bool _rigid) = 0;
  // A group rebuilt from its saved record (the stream stands after the tag); null when this
  // factory makes none, and the record's words are then skipped as unknown tags.
  virtual std::unique_ptr<convoy_c> loadConvoy(std::istream& /*_in*/, int /*_flags*/) { return nullptr; }
  virtual std::unique_ptr<formation_c> loadFormation(std::istream& /*_in*/, int /*_flags*/) { return nullptr; }
};
