/*
 * Keeps each node's local and world matrices in step with its position, rotation and scale, doing
 * the work when a matrix is asked for. Setters change a field and raise dirty bits, and
 * invalidation runs down through the children; getters call updateWorld, which rebuilds the local
 * matrix, then pulls the world matrix of the parent or owner, recursing upward as far as needed.
 * The scale bits in the flag word travel with the matrices and choose how the inverse is found.
 * Links between nodes are kept two-sided: a parent lists its child and the child points back.
 */
#include "scene/entity.h"

#include <algorithm>

const char* const entityLinkError = "Entity links disagree in object stream";

namespace {

// Compared exactly, without a tolerance: a scale of 1.0001 must not count as unit, because the
// unit bits let deriveWorld use a transpose as the inverse.
bool exactlyOne(const vec3_c& _v) { return _v.x == 1.0f && _v.y == 1.0f && _v.z == 1.0f; }
bool uniform(const vec3_c& _v) { return _v.x == _v.y && _v.x == _v.z; }

void writeFloats(ofs_file_c& _out, const float* _values, int _count) {
  for (int i = 0; i < _count; ++i) _out << _values[i];
}

void readFloats(ifs_file_c& _in, float* _values, int _count) {
  for (int i = 0; i < _count; ++i) _in >> _values[i];
}

}  // namespace

entity_c::entity_c(const char* _name) : animation_c(_name) {
  // The identities agree with the initial flag word, which has the four scale bits set and no
  // dirty bit, so a new entity is already up to date.
  local_.setIdentity();
  world_.setIdentity();
  worldOrientation_.setIdentity();
  inverseWorld_.setIdentity();
  inverseWorldOrientation_.setIdentity();
}

// The dirty bits are copied too: a copy of a clean entity keeps the source's world matrix until
// something invalidates it, such as setOwner with a group.
entity_c::entity_c(const entity_c& _other)
    : animation_c(_other),
      position_(_other.position_),
      rotation_(_other.rotation_),
      scale_(_other.scale_),
      target_(_other.target_),
      quaternion_(_other.quaternion_),
      local_(_other.local_),
      world_(_other.world_),
      worldOrientation_(_other.worldOrientation_),
      inverseWorld_(_other.inverseWorld_),
      inverseWorldOrientation_(_other.inverseWorldOrientation_),
      flags_(_other.flags_) {}

entity_c::~entity_c() {
  if (parent_) parent_->detachChild(this);
  for (entity_c* child : children_) {
    // A list read from a stream may name an entity whose parent is another one; that entity is
    // left alone.
    if (child->parent_ != this) continue;
    child->parent_ = nullptr;
    // The child's world matrix was built on this one, so it is rebuilt without a parent after the
    // link is gone.
    child->invalidate();
  }
}

void entity_c::detachChild(entity_c* _child) {
  // Changes the list and not the child's parent_, which the caller must set or abandon.
  children_.erase(std::remove(children_.begin(), children_.end(), _child), children_.end());
}

bool entity_c::isAncestorOf(const entity_c* _node) const {
  // Starts at the node's parent, so a node is not its own ancestor; null gives false. The walk
  // ends because setParent refuses loops.
  for (const entity_c* p = _node ? _node->parent_ : nullptr; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

void entity_c::invalidateIfClean() {
  // A dirty entity normally has dirty children already, so repeated setters cost one walk of the
  // subtree. Callers that must reach a child with a hand-set matrix use invalidate instead.
  if (!(flags_ & world_dirty)) invalidate();
}

void entity_c::markLocalDirty() {
  flags_ |= local_dirty;
  invalidateIfClean();
}

void entity_c::invalidate() {
  flags_ |= world_dirty;
  for (entity_c* child : children_) child->invalidate();
}

void entity_c::flush() {
  // The order matters: rebuilding the local matrix flags the world matrix dirty, which the second
  // call then settles.
  updateLocal();
  updateWorld();
}

float entity_c::setTime(float _time) {
  if (countControllers() == 0) return animation_c::setTime(_time);
  // Controllers write through the pointers from getChannelMember, past the setters and their dirty
  // marking, so the old values are kept for comparison. The quaternion has no channel there and is
  // not compared.
  const vec3_c position = position_, scale = scale_, target = target_;
  const hpb_c rotation = rotation_;
  const float local = animation_c::setTime(_time);
  // A change invalidates even an entity already flagged: a child whose world matrix was set by
  // hand since must still follow the new pose.
  if (position != position_ || rotation != rotation_ || scale != scale_ || target != target_) {
    flags_ |= local_dirty;
    invalidate();
  }
  return local;
}

void entity_c::setTranslation(const vec3_c& _v) {
  position_ = _v;
  markLocalDirty();
}

void entity_c::setRotation(const hpb_c& _angles) {
  rotation_ = _angles;
  // With both mode bits clear, updateLocal goes back to the stored angles.
  flags_ &= ~(target_mode | quaternion_mode);
  markLocalDirty();
}

void entity_c::setScale(const vec3_c& _v) {
  scale_ = _v;
  markLocalDirty();
}

void entity_c::setTargetPosition(const vec3_c& _v) {
  target_ = _v;
  // The two mode bits exclude each other, so the setter called last decides the rotation.
  flags_ = (flags_ | target_mode) & ~quaternion_mode;
  markLocalDirty();
}

void entity_c::setQuaternion(const quat_c& _q) {
  quaternion_ = _q;
  flags_ = (flags_ | quaternion_mode) & ~target_mode;
  markLocalDirty();
}

entity_c* entity_c::getChild(int _index) const {
  return _index >= 0 && _index < countChildren() ? children_[_index] : nullptr;
}

entity_c* entity_c::setParent(entity_c* _parent) {
  // A refused candidate turns into null, which means the call detaches the entity from its present
  // parent instead of leaving it in place. The ancestor test keeps the parent chain free of loops,
  // on which updateWorld would recurse without end.
  if (!_parent || _parent == this || !owner_ || _parent->owner_ != owner_ || isAncestorOf(_parent)) _parent = nullptr;
  if (_parent == parent_) return parent_;
  if (parent_) parent_->detachChild(this);
  if (_parent) _parent->children_.push_back(this);
  parent_ = _parent;
  invalidateIfClean();
  return parent_;
}

void entity_c::setOwner(entity_c* _group) {
  if (_group == owner_) return;
  owner_ = _group;
  // Losing the owner leaves the world matrix as it was; gaining one changes what it is relative
  // to.
  if (owner_) invalidateIfClean();
}

void entity_c::updateLocal() {
  if (!(flags_ & local_dirty)) return;
  // The bits come from the scale as set: (1,1,1) gives unit and uniform, (2,2,2) uniform alone,
  // (1,2,1) neither.
  const bool unit = exactlyOne(scale_);
  flags_ = (flags_ & ~(local_unit_scale | local_uniform_scale)) | (unit ? local_unit_scale : 0) |
           (uniform(scale_) ? local_uniform_scale : 0);

  hpb_c angles = rotation_;
  // The look direction replaces heading and pitch in the local copy; bank still comes from
  // rotation_, which itself stays unchanged.
  if (flags_ & target_mode) {
    vec3_c direction;
    direction.setDifference(target_, position_);
    const hpb_c look(direction);
    angles.h = look.h;
    angles.p = look.p;
  }
  mat4x3_c rotation;
  if (flags_ & quaternion_mode)
    rotation.setRotation(quaternion_);
  else
    rotation.setRotation(angles);

  if (unit) {
    local_ = rotation;
  } else {
    mat4x3_c scale;
    // Negative factors are built as 0: (-2,1,1) flattens the x axis instead of mirroring it.
    // scale_ keeps the value given.
    scale.setScale(vec3_c(std::max(scale_.x, 0.0f), std::max(scale_.y, 0.0f), std::max(scale_.z, 0.0f)));
    local_.setProduct(scale, rotation);
  }
  mat4x3_c translation;
  translation.setTranslation(position_);
  // Translation comes last, after scale and rotation, so the position is neither scaled nor turned
  // and ends up unchanged in row 3.
  local_.setProduct(local_, translation);

  flags_ &= ~local_dirty;
  // Does nothing when called from updateWorld, where the world bit is still set. It matters after
  // setWorldTransformation, which can leave a clean world matrix over a dirty local one.
  invalidateIfClean();
}

void entity_c::updateWorld() {
  if (!(flags_ & world_dirty)) return;
  updateLocal();
  // A parent takes precedence over the owner. The owner counts just when it has an owner itself:
  // directly inside the topmost group the world matrix equals the local one, one group deeper it
  // is multiplied by that group's.
  entity_c* reference = parent_ ? parent_ : (owner_ && owner_->owner_ ? owner_ : nullptr);
  uint32_t bits;
  if (reference) {
    // This call also brings the reference's flags up to date, so it must come before they are read
    // below.
    world_.setProduct(local_, reference->getWorldTransformation());
    const uint32_t localBits = (flags_ & local_unit_scale ? world_unit_scale : 0) | (flags_ & local_uniform_scale ? world_uniform_scale : 0);
    // A property holds in the world when both sides have it: a unit local scale under a parent
    // scaled (2,2,2) yields the uniform bit without the unit bit.
    bits = reference->flags_ & localBits;
  } else {
    world_ = local_;
    bits = (flags_ & local_unit_scale ? world_unit_scale : 0) | (flags_ & local_uniform_scale ? world_uniform_scale : 0);
  }
  // Stored before deriveWorld, which branches on these bits.
  flags_ = (flags_ & ~(world_unit_scale | world_uniform_scale)) | bits;
  deriveWorld();
  flags_ &= ~world_dirty;
}

void entity_c::deriveWorld() {
  const mat3x3_c& rotation = world_.getRotationPart();
  // Without scale the inverse of the rotation is its transpose, and the inverse translation is the
  // negated position turned by it: with no rotation, a position of (3,0,0) gives (-3,0,0). After
  // setWorldTransformation this rests on the caller's flags; unit flags on a scaled matrix would
  // yield a wrong inverse.
  if ((flags_ & world_unit_scale) && (flags_ & world_uniform_scale)) {
    mat3x3_c transposed;
    transposed.setTransposition(rotation);
    inverseWorld_ = mat4x3_c(transposed);
    vec3_c t;
    t.setProduct(world_.getTranslation(), transposed);
    inverseWorld_.getTranslation() = -t;
    worldOrientation_ = rotation;
    inverseWorldOrientation_ = inverseWorld_.getRotationPart();
  } else {
    // With scale, the orientation is the transposed inverse, so it carries the reciprocal scale: a
    // uniform scale of 2 leaves 0.5 in worldOrientation_ and 2 in inverseWorldOrientation_. Their
    // rows are then not of unit length.
    inverseWorld_.setInverse(world_);
    worldOrientation_.setTransposition(inverseWorld_.getRotationPart());
    inverseWorldOrientation_.setTransposition(rotation);
  }
}

const mat4x3_c& entity_c::getLocalTransformation() {
  updateLocal();
  return local_;
}

void entity_c::setLocalTransformation(const mat4x3_c& _m, bool _unitScale, bool _uniformScale) {
  local_ = _m;
  // Clearing the local dirty bit keeps the next getter from rebuilding over the given matrix. It
  // lasts until a setter or a controller changes the pose fields.
  flags_ = (flags_ & ~(local_unit_scale | local_uniform_scale | local_dirty)) | (_unitScale ? local_unit_scale : 0) |
           (_uniformScale ? local_uniform_scale : 0);
  invalidateIfClean();
}

bool entity_c::isLocalIdentityScale() {
  // The scale bits are valid just after an update, so each of these queries brings its matrix up
  // to date first.
  updateLocal();
  return flags_ & local_unit_scale;
}

bool entity_c::isLocalUniformScale() {
  updateLocal();
  return flags_ & local_uniform_scale;
}

const mat4x3_c& entity_c::getWorldTransformation() {
  updateWorld();
  return world_;
}

void entity_c::setWorldTransformation(const mat4x3_c& _m, bool _unitScale, bool _uniformScale) {
  // Comes first, since it flags this entity as well as the children; run after the assignment, it
  // would have the given matrix thrown away. It is unconditional so that children with hand-set
  // matrices follow too.
  invalidate();
  world_ = _m;
  flags_ = (flags_ & ~(world_unit_scale | world_uniform_scale)) | (_unitScale ? world_unit_scale : 0) |
           (_uniformScale ? world_uniform_scale : 0);
  deriveWorld();
  flags_ &= ~world_dirty;
}

const mat4x3_c& entity_c::getInverseWorldTransformation() {
  updateWorld();
  return inverseWorld_;
}

const mat3x3_c& entity_c::getWorldOrientation() {
  updateWorld();
  return worldOrientation_;
}

const mat3x3_c& entity_c::getInverseWorldOrientation() {
  updateWorld();
  return inverseWorldOrientation_;
}

bool entity_c::isWorldIdentityScale() {
  updateWorld();
  return flags_ & world_unit_scale;
}

bool entity_c::isWorldUniformScale() {
  updateWorld();
  return flags_ & world_uniform_scale;
}

float* entity_c::getChannelMember(int _channel) {
  switch (_channel) {
    case channel_position_x: case channel_position_y: case channel_position_z:
      // Relies on the x, y and z channels being consecutive and on the vector's components lying
      // in that order.
      return position_.data() + (_channel - channel_position_x);
    case channel_heading: return &rotation_.h;
    case channel_pitch: return &rotation_.p;
    case channel_bank: return &rotation_.b;
    case channel_scale_x: case channel_scale_y: case channel_scale_z:
      return scale_.data() + (_channel - channel_scale_x);
    case channel_target_x: case channel_target_y: case channel_target_z:
      return target_.data() + (_channel - channel_target_x);
    default:
      return animation_c::getChannelMember(_channel);
  }
}

void entity_c::writeAlone(ofs_file_c& _out) {
  entity_c* const owner = owner_;
  entity_c* const parent = parent_;
  std::vector<entity_c*> children;
  children.swap(children_);
  // Taken before anything moves. With an offset of 10 and a local time of 5 this is 15: the entity
  // is written at setTime(10), local time 0, and returned with setTime(15).
  const float absolute = getTime() + getTimeOffset();
  owner_ = parent_ = nullptr;

  auto restore = [&] {
    // The links go back before the time does, so the invalidations reach the children again.
    owner_ = owner;
    parent_ = parent;
    children_.swap(children);
    setTime(absolute);
    // The matrices were brought up to date without the parent and the group.
    invalidate();
  };
  try {
    setTime(getTimeOffset());
    flush();
    writeObject(_out, this);
  } catch (...) {
    // A failed write must not leave the entity cut off from its tree, so it is restored before the
    // exception goes on.
    restore();
    throw;
  }
  restore();
}

void entity_c::save(const std::string& _path, vfs_c* _fs) {
  ofs_file_c out(_path, _fs);
  writeAlone(out);
  out.close();
}

// Matrices go out as cached, with no update here; the flag word carries their dirty bits, so a
// reader knows which ones to rebuild.
void entity_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  animation_c::write(_out, _version);
  writeObject(_out, owner_);
  writeFloats(_out, position_.data(), 3);
  _out << rotation_.h << rotation_.p << rotation_.b;
  writeFloats(_out, scale_.data(), 3);
  writeFloats(_out, target_.data(), 3);
  _out << quaternion_.a << quaternion_.b << quaternion_.c << quaternion_.d;
  writeFloats(_out, local_.data(), mat4x3_c::ELEMENTS);
  _out << int32_t(children_.size());
  for (const entity_c* child : children_) writeObject(_out, child);
  writeObject(_out, parent_);
  writeFloats(_out, world_.data(), mat4x3_c::ELEMENTS);
  writeFloats(_out, worldOrientation_.data(), mat3x3_c::ELEMENTS);
  writeFloats(_out, inverseWorld_.data(), mat4x3_c::ELEMENTS);
  writeFloats(_out, inverseWorldOrientation_.data(), mat3x3_c::ELEMENTS);
  _out << flags_;
}

void entity_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  animation_c::read(_in, version);
  owner_ = readObjectAs<entity_c>(_in);
  // Checked here because an owner that cannot hold entities would still be used as the reference
  // in updateWorld.
  if (owner_ && !owner_->holdsEntities()) throw stream_error_c(wrongClassError);
  readFloats(_in, position_.data(), 3);
  _in >> rotation_.h >> rotation_.p >> rotation_.b;
  readFloats(_in, scale_.data(), 3);
  readFloats(_in, target_.data(), 3);
  _in >> quaternion_.a >> quaternion_.b >> quaternion_.c >> quaternion_.d;
  readFloats(_in, local_.data(), mat4x3_c::ELEMENTS);
  children_.clear();
  const int count = readStreamCount(_in, 4);
  children_.reserve(count);
  // Entries are stored unchecked, nulls and repeats included; checkStreamLinks compares both ends
  // of the links.
  for (int i = 0; i < count; ++i) children_.push_back(readObjectAs<entity_c>(_in));
  parent_ = readObjectAs<entity_c>(_in);
  readFloats(_in, world_.data(), mat4x3_c::ELEMENTS);
  readFloats(_in, worldOrientation_.data(), mat3x3_c::ELEMENTS);
  readFloats(_in, inverseWorld_.data(), mat4x3_c::ELEMENTS);
  readFloats(_in, inverseWorldOrientation_.data(), mat3x3_c::ELEMENTS);
  _in >> flags_;
}

void entity_c::dropStreamLinks() {
  animation_c::dropStreamLinks();
  // Clears this side alone, without detachChild or invalidation, so no linked entity is touched
  // and the destructor finds nothing to undo.
  owner_ = parent_ = nullptr;
  children_.clear();
}

void entity_c::checkStreamLinks() const {
  animation_c::checkStreamLinks();
  if (parent_ && std::find(parent_->children_.begin(), parent_->children_.end(), this) == parent_->children_.end())
    throw stream_error_c(entityLinkError);
  for (size_t i = 0; i < children_.size(); ++i) {
    const entity_c* child = children_[i];
    // Refuses a null entry, a child that points elsewhere and a repeat: in a list a, b, a the
    // search before index 2 stops at 0 and throws.
    if (!child || child->parent_ != this || std::find(children_.begin(), children_.begin() + i, child) != children_.begin() + i)
      throw stream_error_c(entityLinkError);
  }
  // The parent chain must end: two walkers at one and two steps meet only on a loop.
  for (const entity_c *slow = this, *fast = parent_; fast && fast->parent_; slow = slow->parent_, fast = fast->parent_->parent_)
    if (fast == slow || fast->parent_ == slow) throw stream_error_c(entityLinkError);
}
