/*
 * Implements a group that owns cameras, lights and objects and passes work down to them.
 * Membership is recorded twice, in the group's list and in the member's owner pointer, and adding,
 * removing, copying and destroying change both together. Bounds are computed lazily: an object
 * change sets a dirty flag, and the next getBoundingBox rebuilds the box that culling then uses.
 * Loading fills the lists straight from the stream, so checkStreamLinks has to confirm afterwards
 * that both records agree and that no group owns itself through a loop.
 */
#include "scene/aggregate.h"

#include <algorithm>

#include "foundation/math/scalar.h"
#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/frustum.h"
#include "scene/light.h"
#include "scene/rigged_object.h"

const char* const groupLinkError = "Group links disagree in object stream";

namespace {

// The node tree of old files: read and dropped. The objects that first appear in its items are
// collected: they must turn out to be members of the group, or nothing would own them.
void skipTreeItems(ifs_file_c& _in, std::vector<const stream_entry_c*>& _firstSeen) {
  const int count = readStreamCount(_in, 28);
  for (int i = 0; i < count; ++i) {
    // The table size before the read tells a new object from a repeated one. With 5 entries
    // before, the object is new only if the table grew and entry 5 is this object; anything it
    // pulled in itself comes after it.
    const size_t before = _in.getReadTable().size();
    const stream_object_c* object = readObject(_in);
    if (object && _in.getReadTable().size() > before &&
        static_cast<const void*>(static_cast<const stream_entry_c*>(object)) == _in.getReadTable()[before])
      _firstSeen.push_back(object);
    aa_box_c box;
    box.read(_in);
  }
}

// Reads a node as its box, its items and then its child nodes by recursion, with one nesting guard
// alive per level.
void skipTreeNodes(ifs_file_c& _in, std::vector<const stream_entry_c*>& _firstSeen) {
  const int count = readStreamCount(_in, 32);
  for (int i = 0; i < count; ++i) {
    object_stream::nesting_guard_c guard;
    aa_box_c box;
    box.read(_in);
    skipTreeItems(_in, _firstSeen);
    skipTreeNodes(_in, _firstSeen);
  }
}

template <class T>
void writeMembers(ofs_file_c& _out, const std::vector<T*>& _list) {
  _out << int32_t(_list.size());
  for (const T* member : _list) writeObject(_out, member);
}

template <class T>
void readMembers(ifs_file_c& _in, std::vector<T*>& _list) {
  // The whole length is filled with nulls first, so a read that throws midway leaves null entries
  // behind and not stray pointers.
  _list.assign(readStreamCount(_in, 4), nullptr);
  for (T*& member : _list) member = readObjectAs<T>(_in);
}

// Rejects null entries, members that name another owner, and duplicates. For the list A, B, A the
// search before index 2 finds A at index 0 and throws. A duplicate would otherwise be deleted
// twice by the destructor.
template <class T>
void checkMembers(const std::vector<T*>& _list, const entity_c* _group) {
  for (size_t i = 0; i < _list.size(); ++i)
    if (!_list[i] || _list[i]->getOwnerNode() != _group ||
        std::find(_list.begin(), _list.begin() + i, _list[i]) != _list.begin() + i)
      throw stream_error_c(groupLinkError);
}

template <class T>
T* copyMember(const T* _member) {
  return new T(*_member);
}

// The object list holds derived types behind base pointers, so copying goes through the virtual
// clone. The plain copy constructor would keep only the base part.
template <>
null_object_c* copyMember(const null_object_c* _member) {
  return _member->clone();
}

// Copies every member of _source into _copy, owned by _group; records the pairs.
template <class T>
void copyMembers(const std::vector<T*>& _source, std::vector<T*>& _copy, entity_c* _group,
                 std::vector<std::pair<const entity_c*, entity_c*>>& _pairs) {
  // With the space reserved, the push_back below cannot throw and lose the copy just made.
  _copy.reserve(_source.size());
  for (const T* member : _source) {
    T* copy = copyMember(member);
    _copy.push_back(copy);
    copy->setOwner(_group);
    _pairs.emplace_back(member, copy);
  }
}

// True when following owners up from the entity ends: two walkers at one and two steps meet only
// on a loop.
bool ownerChainEnds(const entity_c* _entity) {
  // Traced for A owned by B owned by A: slow is A, fast is B, and fast's owner is A again, so the
  // answer is false. An entity that owns itself is caught at once, because fast equals slow.
  for (const entity_c *slow = _entity, *fast = _entity->getOwnerNode(); fast && fast->getOwnerNode();
       slow = slow->getOwnerNode(), fast = fast->getOwnerNode()->getOwnerNode())
    if (fast == slow || fast->getOwnerNode() == slow) return false;
  return true;
}

template <class T>
T* memberAt(const std::vector<T*>& _list, int _index) {
  // The sign is tested before the cast, since -1 as size_t would be a huge number. An index out of
  // range gives null.
  return _index >= 0 && size_t(_index) < _list.size() ? _list[_index] : nullptr;
}

}  // namespace

// The points (0,0,5), (1,0,5), (0,1,5) give the normal (0,0,1) and d = -5, so the plane is zero at
// z = 5. Swapping two points turns the normal round.
void setPlaneFromPoints(vec4_c& _plane, const vec3_c& _p1, const vec3_c& _p2, const vec3_c& _p3) {
  vec3_c n = cross(_p2 - _p1, _p3 - _p1);
  n.normalize();  // a zero-length normal has no finite factor and stays zero
  _plane.set(n.x, n.y, n.z, -(n.x * _p1.x + n.y * _p1.y + n.z * _p1.z));
}

// An entity without an owner passes. An owner that is neither a group nor a rigged object can list
// nobody, so it ends in the throw.
void checkOwnerLists(const entity_c* _member) {
  entity_c* owner = _member->getOwnerNode();
  if (!owner) return;
  if (const aggregate_c* group = owner->asAggregate()) {
    if (group->holdsMember(_member)) return;
  } else if (const rigged_object_c* rigged = dynamic_cast<const rigged_object_c*>(owner)) {
    for (int i = 0; i < rigged->countBones(); ++i)
      if (rigged->getBone(i) == _member) return;
  }
  throw stream_error_c(groupLinkError);
}

bool aggregate_c::holdsMember(const entity_c* _member) const {
  return std::find(cameras_.begin(), cameras_.end(), _member) != cameras_.end() ||
         std::find(lights_.begin(), lights_.end(), _member) != lights_.end() ||
         std::find(objects_.begin(), objects_.end(), _member) != objects_.end();
}

aggregate_c::aggregate_c(const char* _name) : null_object_c(_name) {
  enableFlags(VISIBLE | DEPTH_TEST | FOG);
}

// Parents are linked in a second pass because a parent may be copied after its child: a light can
// hang from an object, and objects are copied last.
aggregate_c::aggregate_c(const aggregate_c& _other) : null_object_c(_other), bounds_(_other.bounds_) {
  std::vector<std::pair<const entity_c*, entity_c*>> pairs;
  copyMembers(_other.cameras_, cameras_, this, pairs);
  copyMembers(_other.lights_, lights_, this, pairs);
  copyMembers(_other.objects_, objects_, this, pairs);
  for (const auto& pair : pairs) {
    const entity_c* parent = pair.first->getParent();
    if (!parent) continue;
    for (const auto& candidate : pairs)
      if (candidate.first == parent) {
        pair.second->setParent(candidate.second);
        break;
      }
  }
}

aggregate_c::~aggregate_c() {
  // Every owner is cleared before anything is deleted, so no member calls back into this group.
  const std::vector<entity_c*> all = members();
  for (entity_c* member : all) member->setOwner(nullptr);
  cameras_.clear();
  lights_.clear();
  objects_.clear();
  for (entity_c* member : all) delete member;
}

std::vector<entity_c*> aggregate_c::members() const {
  std::vector<entity_c*> all;
  all.reserve(cameras_.size() + lights_.size() + objects_.size());
  all.insert(all.end(), cameras_.begin(), cameras_.end());
  all.insert(all.end(), lights_.begin(), lights_.end());
  all.insert(all.end(), objects_.begin(), objects_.end());
  return all;
}

camera_c* aggregate_c::getCamera(int _index) const { return memberAt(cameras_, _index); }
light_c* aggregate_c::getLight(int _index) const { return memberAt(lights_, _index); }
null_object_c* aggregate_c::getObject(int _index) const { return memberAt(objects_, _index); }

template <class T>
T* aggregate_c::addMember(std::vector<T*>& _list, T* _member) {
  // On refusal nothing has changed and the caller still owns the member. On success the group owns
  // it and will delete it.
  if (!_member || _member->getOwnerNode()) return nullptr;
  _list.push_back(_member);
  _member->setTimeOffset(getTime());
  _member->setOwner(this);
  return _member;
}

template <class T>
T* aggregate_c::removeMember(std::vector<T*>& _list, T* _member) {
  // Ownership is tested through the member's own pointer, so a member of another group is left
  // alone. After a removal the caller owns the member and must delete it or add it elsewhere. The
  // loop takes child 0 each time because detaching a child shortens the list.
  if (!_member || _member->getOwnerNode() != this) return nullptr;
  while (_member->countChildren() > 0) _member->getChild(0)->setParent(nullptr);
  _member->setParent(nullptr);
  _member->setOwner(nullptr);
  _list.erase(std::remove(_list.begin(), _list.end(), _member), _list.end());
  return _member;
}

camera_c* aggregate_c::addCamera(camera_c* _camera) { return addMember(cameras_, _camera); }
light_c* aggregate_c::addLight(light_c* _light) { return addMember(lights_, _light); }

// The owner comes before the keeper. Null in gives null out, which lets walkHolders take two steps
// without a test between them.
entity_c* holderOf(const entity_c* _entity) {
  if (!_entity) return nullptr;
  if (entity_c* owner = _entity->getOwnerNode()) return owner;
  const aggregate_c* group = dynamic_cast<const aggregate_c*>(_entity);
  return group ? group->getKeeper() : nullptr;
}

bool walkHolders(const entity_c* _entity, const std::function<bool(const entity_c*)>& _visit) {
  // ahead moves two holders for each one of holder. For A held by B held by A, both are visited;
  // then ahead and the next holder are both A and the walk stops. Without this a loop would never
  // end.
  for (const entity_c *holder = _entity, *ahead = _entity; holder; holder = holderOf(holder)) {
    if (_visit(holder)) return true;
    ahead = holderOf(holderOf(ahead));
    if (ahead && ahead == holderOf(holder)) return true;
  }
  return false;
}

// The walk starts at this group itself, so adding a group to itself is refused as well. A null
// object passes the walk and is turned away by addMember.
null_object_c* aggregate_c::addObject(null_object_c* _object) {
  // An object that holds this group, directly or further up (through a flare that keeps the group
  // of its secondaries as well), would end up owning itself; a chain that loops is refused too.
  if (walkHolders(this, [_object](const entity_c* _holder) { return _holder == _object; })) return nullptr;
  // A kept group belongs to its keeper already.
  const aggregate_c* group = dynamic_cast<const aggregate_c*>(_object);
  if (group && group->keeper_) return nullptr;
  if (!addMember(objects_, _object)) return nullptr;
  // Only objects count towards the bounds, so adding or removing cameras and lights needs no such
  // call.
  childChanged();
  return _object;
}

camera_c* aggregate_c::removeCamera(camera_c* _camera) { return removeMember(cameras_, _camera); }
light_c* aggregate_c::removeLight(light_c* _light) { return removeMember(lights_, _light); }

null_object_c* aggregate_c::removeObject(null_object_c* _object) {
  if (!removeMember(objects_, _object)) return nullptr;
  childChanged();
  return _object;
}

// Members receive the local time that the base class returns, not the time passed in.
float aggregate_c::setTime(float _time) {
  const float local = null_object_c::setTime(_time);
  for (camera_c* camera : cameras_) camera->setTime(local);
  for (light_c* light : lights_) light->setTime(local);
  for (null_object_c* object : objects_) object->setTime(local);
  return local;
}

void aggregate_c::flush() {
  null_object_c::flush();
  for (camera_c* camera : cameras_) camera->flush();
  for (light_c* light : lights_) light->flush();
  for (null_object_c* object : objects_) object->flush();
  // Comes after the objects' flushes because it reads their boxes and transformations, and it
  // clears the dirty flag ahead of later queries.
  getBoundingBox();
}

void aggregate_c::invalidate() {
  null_object_c::invalidate();
  for (camera_c* camera : cameras_) camera->invalidate();
  for (light_c* light : lights_) light->invalidate();
  for (null_object_c* object : objects_) object->invalidate();
}

void aggregate_c::uploadResources() {
  for (null_object_c* object : objects_) object->uploadResources();
}

void aggregate_c::freeResources() {
  for (null_object_c* object : objects_) object->freeResources();
}

// Only marks the bounds; several changes in a row cost one rebuild at the next getBoundingBox.
void aggregate_c::childChanged() {
  null_object_c::childChanged();
  enableFlags(BOUNDS_DIRTY);
}

const aa_box_c& aggregate_c::getBoundingBox() {
  if (getRenderFlags() & BOUNDS_DIRTY) {
    aa_box_c bounds;
    mat4x3_c identity;
    identity.setIdentity();
    const mat4x3_c& inverse = getInverseWorldTransformation();
    const bool skipInverse = inverse == identity;
    for (null_object_c* object : objects_) {
      aa_box_c box = object->getBoundingBox();
      // An object with no valid box, such as an empty one, must not stretch the union.
      if (!box.isValid()) continue;
      // Two box transforms, into the world and back into the group's space: each one takes the
      // box around the turned corners, so a turned group's bounds enclose its objects' world boxes.
      box.transform(object->getWorldTransformation());
      // With group and object both turned by 45 degrees, a square box of half size 1 grows to
      // about 1.41 in the world and to 2 on the way back. When the group's inverse is the
      // identity, this second step is skipped.
      if (!skipInverse) box.transform(inverse);
      bounds.merge(bounds, box);
    }
    bounds_ = bounds;
    disableFlags(BOUNDS_DIRTY);
  }
  return bounds_;
}

// The cheap visibility and dissolve tests run before the box tests. A nested group is culled as
// one object by its own bounds, and if it passes it runs the same tests on its members.
void aggregate_c::collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                                     render_layers_c& _layers) {
  const float dissolveScale = _options ? _options->dissolveScale : 1.0f;
  // Null for a camera that is not a projector; the frustum test is then left out.
  projector_c* projector = dynamic_cast<projector_c*>(_camera);
  for (null_object_c* object : objects_) {
    if (!(object->getRenderFlags() & VISIBLE) || object->getDissolve() >= 1.0f ||
        object->getCompleteDissolve(_camera, dissolveScale) >= 1.0f)
      continue;
    const aa_box_c& bounds = object->getBoundingBox();
    if (_clipPlane) {
      const oriented_box_c box(bounds, object->getWorldTransformation(), object->isWorldIdentityScale());
      // Negating all four numbers keeps the same plane but swaps its sides.
      if (!box.intersectsHalfSpace(vec4_c(-_clipPlane->x, -_clipPlane->y, -_clipPlane->z, -_clipPlane->w))) continue;
    }
    if (projector) {
      const bool unit = object->isWorldIdentityScale() && projector->isWorldIdentityScale();
      // Object space to world to camera space, read from left to right. The unit-scale hint holds
      // only if neither matrix scales.
      const oriented_box_c box(bounds, object->getWorldTransformation() * projector->getInverseWorldTransformation(), unit);
      if (!frustumContainsBox(projector->getProjection(), box)) continue;
    }
    object->collectRenderItems(_camera, _clipPlane, _options, _layers);
  }
}

// The two zeros after the bounds are the item count and the child node count, which skipTreeItems
// and skipTreeNodes read back as an empty tree. The order of the lists must match read.
void aggregate_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  null_object_c::write(_out, _version);
  bounds_.write(_out);
  // An empty node tree.
  _out << int32_t(0) << int32_t(0);
  writeMembers(_out, cameras_);
  writeMembers(_out, lights_);
  writeMembers(_out, objects_);
}

void aggregate_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  null_object_c::read(_in, version);
  bounds_.read(_in);
  std::vector<const stream_entry_c*> firstSeen;
  skipTreeItems(_in, firstSeen);
  skipTreeNodes(_in, firstSeen);
  readMembers(_in, cameras_);
  readMembers(_in, lights_);
  readMembers(_in, objects_);
  // This has to wait until the three lists are read, since membership is unknown before. An entry
  // that is not an entity cannot be a member and fails too.
  for (const stream_entry_c* entry : firstSeen) {
    const entity_c* entity = dynamic_cast<const entity_c*>(entry);
    if (!entity || !holdsMember(entity)) throw stream_error_c(groupLinkError);
  }
}

// Forgets the members without deleting them. The destructor uses and deletes each entry it finds,
// so lists that may hold nulls or objects owned elsewhere have to be emptied first.
void aggregate_c::dropStreamLinks() {
  null_object_c::dropStreamLinks();
  cameras_.clear();
  lights_.clear();
  objects_.clear();
}

// Checks upwards and downwards: this group's own owner must list it, and every member listed here
// must name this group as its owner.
void aggregate_c::checkStreamLinks() const {
  null_object_c::checkStreamLinks();
  if (!ownerChainEnds(this)) throw stream_error_c(groupLinkError);
  checkOwnerLists(this);
  checkMembers(cameras_, this);
  checkMembers(lights_, this);
  checkMembers(objects_, this);
}
