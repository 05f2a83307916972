/*
 * Holds carried units by uid and finds each one again at every use, so a child killed or deleted
 * elsewhere drops out of the walks without being unlinked. Script creation and loading both end in
 * attach, which finds the node, stores the entry and places the child; update then repeats the
 * placing with the stored node pointer, so the parent's model has to outlive the entries. The
 * three ways of ending the children copy the live ones and empty the list before touching a child,
 * so whatever those calls set off does not meet a list being walked.
 */
#include "game/objects/object_children.h"

#include <stdexcept>

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/util/object_refs.h"
#include "game/objects/util/scene_tree.h"
#include "scene/entity.h"

// An exception leaving a destructor would end the process, so whatever killAll throws is dropped.
object_children_c::~object_children_c()
{
  try {
    killAll();
  } catch (...) {
  }
}

// The manager is reached through parent_, so with no parent set no entry resolves, whatever the
// list still holds.
game_object_c* object_children_c::childOf(const entry_s& _entry) const
{
  object_manager_c* manager = parent_ ? parent_->getManager() : nullptr;
  if (!manager) return nullptr;
  game_object_c* child = manager->findKept(_entry.uid);
  return child && !child->isKilled() ? child : nullptr;
}

std::vector<game_object_c*> object_children_c::getChildren() const
{
  std::vector<game_object_c*> children;
  for (const entry_s& entry : entries_)
    if (game_object_c* child = childOf(entry)) children.push_back(child);
  return children;
}

// Adds to the entries already held. An entry without a name or a script ends the whole list, while
// a child that cannot be spawned is passed over and the next one is tried.
void object_children_c::createFromScript(game_object_c* _parent, script_c& _script)
{
  parent_ = _parent;
  if (!parent_ || !parent_->getManager()) return;
  for (int i = 0;; ++i) {
    const char* table = _script.getArrayString("children", i, nullptr);
    if (!table) break;
    const std::string name = _script.getTableString(table, "name", "");
    const std::string script = _script.getTableString(table, "script", "");
    if (name.empty() || script.empty()) break;
    const std::string null = _script.getTableString(table, "null", "");

    // A level that holds all the units it may takes no more children (nor the children a child's
    // own script names, however deep): the level has told that already.
    level_services_c* level = parent_->getManager()->getLevel();
    if (level && !level->hasRoomForUnit(CHILDREN_ROUTE)) break;
    // A parent "tank" with the entry name "gun" gives the child "tank_gun".
    const string_c childName = formatString(CHILD_NAME_FORMAT, parent_->getNameA(), name.c_str());
    game_object_c* child = parent_->getManager()->spawnObject(childName.c_str(), script.c_str(), nullptr);
    if (!child) continue;
    child->setIFF(parent_->getIFF());
    child->setParent(parent_);
    attach(child, null);
  }
}

// Without a node parent_ is dereferenced, so callers check it first.
void object_children_c::place(game_object_c* _child, entity_c* _node) const
{
  _child->setTransformation(_node ? _node->getWorldTransformation() : parent_->getTransformation());
  _child->applyTransformation();
}

void object_children_c::attach(game_object_c* _child, const std::string& _nullName)
{
  if (!_child || _child->isKilled() || !parent_) return;
  entity_c* node = nullptr;
  entity_c* model = parent_->getEntity();
  if (model && !_nullName.empty()) node = findEntityByPath(model, _nullName);
  // The save record names the node found, not the path that found it.
  entries_.push_back(entry_s{_child->getUID(), node, node ? node->getName() : std::string()});
  place(_child, node);
}

void object_children_c::update()
{
  if (!parent_) return;
  for (const entry_s& entry : entries_)
    if (game_object_c* child = childOf(entry)) place(child, entry.node);
}

// Unlike getChildren, this leaves out a child whose energy is gone but which is not killed yet.
void object_children_c::getAlive(std::vector<game_object_c*>& _out) const
{
  _out.clear();
  for (const entry_s& entry : entries_) {
    game_object_c* child = childOf(entry);
    if (child && child->getEnergy() > 0.0f) _out.push_back(child);
  }
}

void object_children_c::killAll()
{
  // Collected while parent_ is still set, since childOf needs it. By the first kill both the
  // parent and the list are gone, so a nested call finds nothing to do.
  const std::vector<game_object_c*> children = getChildren();
  parent_ = nullptr;
  entries_.clear();
  for (game_object_c* child : children) child->kill();
}

void object_children_c::destroyAll()
{
  const std::vector<game_object_c*> children = getChildren();
  const vec3_c at = parent_ ? parent_->getPosition() : vec3_c(0, 0, 0);
  entries_.clear();
  // State is asked again before each hit, as the hit on one child may have ended another. A child
  // without energy leaves the list unhit.
  for (game_object_c* child : children)
    if (!child->isKilled() && child->getEnergy() > 0.0f) child->hit(game_object_c::LETHAL_DAMAGE, nullptr, &at);
}

void object_children_c::destroyAllWithCallbacks()
{
  const std::vector<game_object_c*> children = getChildren();
  entries_.clear();
  for (game_object_c* child : children) {
    if (child->isKilled()) continue;
    // A child already out of energy gets no callbacks but is still killed.
    if (child->getEnergy() > 0.0f) child->callHitScripts(game_object_c::LETHAL_DAMAGE, 0.0f, nullptr);
    child->kill();
  }
}

void object_children_c::save(std::ostream& _out) const
{
  _out << objectUID(parent_) << ' ';
  // The count precedes the records, so the live children are counted first with the same test the
  // writing loop uses: three entries with one killed give 2 and two records.
  int count = 0;
  for (const entry_s& entry : entries_)
    if (childOf(entry)) ++count;
  _out << count << ' ';
  for (const entry_s& entry : entries_) {
    game_object_c* child = childOf(entry);
    if (!child) continue;
    _out << child->getUID() << ' ';
    writeQuotedString(_out, entry.nodeName) << ' ';
  }
}

void object_children_c::load(std::istream& _in)
{
  // The manager comes from the parent set beforehand; the uid in the record can then replace that
  // parent, and 0 or an unknown uid leaves it.
  object_manager_c* manager = parent_ ? parent_->getManager() : nullptr;
  int32_t parentUid = 0;
  int count = 0;
  if (!(_in >> parentUid >> count) || count < 0) throw std::runtime_error(game_object_c::badRecordError);
  if (parentUid != 0 && manager) {
    game_object_c* parent = manager->getObject(static_cast<uint32_t>(parentUid));
    if (parent) parent_ = parent;
  }
  entries_.clear();
  for (int i = 0; i < count; ++i) {
    int32_t uid = 0;
    std::string node;
    if (!(_in >> uid) || !readQuotedString(_in, node)) throw std::runtime_error(game_object_c::badRecordError);
    game_object_c* child = manager && uid != 0 ? manager->getObject(static_cast<uint32_t>(uid)) : nullptr;
    // The saved node name goes through the normal lookup, which rebuilds the node pointer against
    // the current model.
    if (child) attach(child, node);
  }
}
