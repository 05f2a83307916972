#pragma once
// A convoy: ground vehicles on one walk path in driving order, the first being the one furthest
// ahead. Each member keeps its safe distance to the one before it (the first looks at the last),
// and a member that reaches the end of an open path stops them all. The object manager owns the
// convoys; vehicles hold a pointer to theirs and their index in it.

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "game/objects/core/object_groups.h"

class object_manager_c;
class vehicle_c;

// The order of convoy members: true when _a has gone further along the path in its sense of
// travel (s x direction) than _b.
bool convoyOrder(const vehicle_c* _a, const vehicle_c* _b);

class vehicle_convoy_c : public convoy_c {
public:
  vehicle_convoy_c() = default;
  // Clears the convoy link of every member left.
  ~vehicle_convoy_c() override;
  vehicle_convoy_c(const vehicle_convoy_c&) = delete;
  vehicle_convoy_c& operator=(const vehicle_convoy_c&) = delete;

  // Places the vehicle before the first member that has not gone further than it (so the newest
  // comes first among equals), or at the end; nothing when it is a member already.
  void insert(vehicle_c* _vehicle);
  // Appends the members of _other in their order, then sorts all by progress (stable).
  void merge(vehicle_convoy_c& _other);
  // Takes the first occurrence of the vehicle out; false when it is not a member.
  bool remove(vehicle_c* _vehicle);
  // Each member's index becomes its position in the list.
  void reindex();

  // The number of members and their uids (0 for a killed one), each followed by a space.
  void save(std::ostream& _out, int _flags) const override;
  // A convoy from its record (the stream stands after "CONV"): members looked up by uid among the
  // live objects of _objects, unknown uids skipped. A count past the values present stops at the
  // first failed read. When uids were skipped the members are renumbered, so no saved index
  // points past the list; otherwise each member keeps the index its own record restored.
  static std::unique_ptr<vehicle_convoy_c> loadRecord(std::istream& _in, const object_manager_c& _objects);

  const std::vector<vehicle_c*>& getMembers() const { return members_; }
  size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  // The member ahead of _index: the one before it, the first looks at the last; null when alone.
  vehicle_c* getAhead(int _index) const;

private:
  std::vector<vehicle_c*> members_;
};
