#pragma once
// The units a unit carries (a ship's turrets, a vehicle's gun): each is a full game object made
// from its own script, named after the parent, on the parent's side and pinned to a null node of
// the parent's model. The object manager owns the children; the list keeps their uids, so a child
// the manager has deleted is simply gone from it.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class entity_c;
class game_object_c;
class script_c;

class object_children_c {
public:
  // The name of a child: the parent's name and the child's own name part.
  static constexpr const char* CHILD_NAME_FORMAT = "%s_%s";
  // What a refusal of a child for the level's bound of units names.
  static constexpr const char* CHILDREN_ROUTE = "a unit's children";

  explicit object_children_c(game_object_c* _parent = nullptr) : parent_(_parent) {}
  // Kills the children that are left.
  ~object_children_c();
  object_children_c(const object_children_c&) = delete;
  object_children_c& operator=(const object_children_c&) = delete;

  // Reads the parent's "children" list and creates each listed child through the object manager.
  void createFromScript(game_object_c* _parent, script_c& _script);
  // Adds the child, pinned to the node _nullName of the parent's model (the parent itself when the
  // name is empty or names no node), and places it. Nothing for a null or killed child.
  void attach(game_object_c* _child, const std::string& _nullName);
  // Places every live child on its node (or the parent).
  void update();
  // The children that are not killed and have energy, in list order; _out is emptied first.
  void getAlive(std::vector<game_object_c*>& _out) const;
  // Forgets the parent and kills every child.
  void killAll();
  // Hits every live child with the lethal damage at the parent's position.
  void destroyAll();
  // Runs the death callbacks of every live child, then kills every child.
  void destroyAllWithCallbacks();

  // The parent's uid, the number of children kept and each one's uid and quoted node name.
  void save(std::ostream& _out) const;
  // Reads the record of save; uids of no live object are passed over. Needs the parent set.
  void load(std::istream& _in);

  game_object_c* getParent() const { return parent_; }
  void setParent(game_object_c* _parent) { parent_ = _parent; }
  // The children the manager still keeps that are not killed, in list order.
  std::vector<game_object_c*> getChildren() const;
  size_t size() const { return entries_.size(); }

private:
  struct entry_s {
    uint32_t uid;
    entity_c* node;  // in the parent's model; null: the child follows the parent
    std::string nodeName;
  };
  // The child of an entry while the manager keeps it and it is not killed.
  game_object_c* childOf(const entry_s& _entry) const;
  void place(game_object_c* _child, entity_c* _node) const;

  game_object_c* parent_;
  std::vector<entry_s> entries_;
};
