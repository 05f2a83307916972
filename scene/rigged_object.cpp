/*
 * Drives a skeleton from animations and supplies the matrices and bounds that the deformed model
 * parts need. Setting the time passes the local time to bones and animations, then blends the
 * sampled tracks into the bones, matching track and bone by index. Bones and animations are owned
 * through a list here and an owner pointer in each entry, which must change together. The skinned
 * bounds are cached behind a render flag and rebuilt when next asked for.
 */
#include "scene/rigged_object.h"

#include <algorithm>

#include "foundation/math/file_stream.h"

namespace {

template <class T>
T* entryAt(const std::vector<T*>& _list, int _index) {
  return _index >= 0 && size_t(_index) < _list.size() ? _list[_index] : nullptr;
}

// Throws unless every entry is non-null, points back to this object and occurs once. Looking only
// at the entries before i is enough to find a repeat, which the destructor would otherwise delete
// twice.
template <class T, class F>
void checkList(const std::vector<T*>& _list, F&& _ownedHere) {
  for (size_t i = 0; i < _list.size(); ++i)
    if (!_list[i] || !_ownedHere(_list[i]) || std::find(_list.begin(), _list.begin() + i, _list[i]) != _list.begin() + i)
      throw stream_error_c(rigLinkError);
}

// Per-bone blend state, reused from call to call.
struct blend_scratch_s {
  std::vector<vec3_c> position;
  std::vector<quat_c> rotation;
  std::vector<float> weight;
  std::vector<float> layer;
};

// Each thread has its own buffers, which keep their capacity between calls. Their contents are
// left over from the previous blend, so a caller must reset what it reads.
blend_scratch_s& scratch() {
  static thread_local blend_scratch_s s;
  return s;
}

}  // namespace

rigged_object_c::rigged_object_c(const char* _name) : geom_object_c(_name) {}

rigged_object_c::rigged_object_c(const geom_object_c& _object) : geom_object_c(_object) {}

rigged_object_c::rigged_object_c(const rigged_object_c& _other) : geom_object_c(_other), skinnedBounds_(_other.skinnedBounds_) {
  bones_.reserve(_other.bones_.size());
  for (const bone_c* bone : _other.bones_) {
    bone_c* copy = new bone_c(*bone);
    bones_.push_back(copy);
    copy->setOwner(this);
  }
  // Maps a bone of the source to the copy at the same index. Anything that is not one of the
  // source's bones gives null, and the loops below then leave that link alone.
  auto copyOf = [&](const entity_c* _source) -> bone_c* {
    const auto it = std::find(_other.bones_.begin(), _other.bones_.end(), _source);
    return it == _other.bones_.end() ? nullptr : bones_[it - _other.bones_.begin()];
  };
  // Parents are linked only after all bones are copied, because a parent may stand later in the
  // list than its child.
  for (size_t i = 0; i < bones_.size(); ++i)
    if (bone_c* parent = copyOf(_other.bones_[i]->getParent())) bones_[i]->setParent(parent);
  for (int k = 0; k < countModels(); ++k) {
    const model_c* source = _other.getModel(k);
    model_c* copy = getModel(k);
    for (int i = 1; i <= source->getMaxBoneIndex(); ++i)
      if (bone_c* bone = copyOf(source->getBone(i))) copy->setBone(i, bone);
  }
  animations_.reserve(_other.animations_.size());
  for (const rig_animation_c* animation : _other.animations_) {
    rig_animation_c* copy = new rig_animation_c(*animation);
    copy->owner_ = this;
    animations_.push_back(copy);
  }
}

rigged_object_c::~rigged_object_c() {
  // Every owner is cleared before anything is deleted, so nothing calls back into this object.
  for (bone_c* bone : bones_) bone->setOwner(nullptr);
  for (rig_animation_c* animation : animations_) animation->owner_ = nullptr;
  // Swapping the list out leaves the member empty while the bone destructors run.
  std::vector<bone_c*> bones;
  bones.swap(bones_);
  for (bone_c* bone : bones) delete bone;
  std::vector<rig_animation_c*> animations;
  animations.swap(animations_);
  for (rig_animation_c* animation : animations) delete animation;
}

bone_c* rigged_object_c::getBone(int _index) const { return entryAt(bones_, _index); }

bone_c* rigged_object_c::addBone(bone_c* _bone) {
  if (!_bone || _bone->getOwnerNode()) return nullptr;
  bones_.push_back(_bone);
  _bone->setTimeOffset(getTime());
  _bone->setOwner(this);
  childChanged();
  return _bone;
}

bone_c* rigged_object_c::removeBone(bone_c* _bone) {
  if (!_bone || _bone->getOwnerNode() != this) return nullptr;
  for (int k = 0; k < countModels(); ++k) {
    model_c* model = getModel(k);
    // Counting down keeps the loop valid even if emptying the highest slot lowers the maximum
    // index.
    for (int i = model->getMaxBoneIndex(); i >= 1; --i)
      if (model->getBone(i) == _bone) model->setBone(i, nullptr);
  }
  _bone->setParent(nullptr);
  _bone->setOwner(nullptr);
  bones_.erase(std::remove(bones_.begin(), bones_.end(), _bone), bones_.end());
  childChanged();
  return _bone;
}

rig_animation_c* rigged_object_c::getAnimation(int _index) const { return entryAt(animations_, _index); }

rig_animation_c* rigged_object_c::addAnimation(rig_animation_c* _animation) {
  if (!_animation || _animation->owner_) return nullptr;
  animations_.push_back(_animation);
  _animation->startTime_ = getTime();
  _animation->owner_ = this;
  return _animation;
}

rig_animation_c* rigged_object_c::removeAnimation(rig_animation_c* _animation) {
  if (!_animation || _animation->owner_ != this) return nullptr;
  // With the owner cleared, the animation can be deleted by the caller without calling back here.
  _animation->owner_ = nullptr;
  animations_.erase(std::remove(animations_.begin(), animations_.end(), _animation), animations_.end());
  return _animation;
}

float rigged_object_c::setTime(float _time) {
  const float local = geom_object_c::setTime(_time);
  for (bone_c* bone : bones_) bone->setTime(local);
  // The blend samples at the stored local times, so every animation has to advance before it runs.
  for (rig_animation_c* animation : animations_) animation->advance(local);
  blendAnimations();
  return local;
}

// Accumulates one pose and one weight per bone, going through the animations from the lowest layer
// to the highest. Without bones, animations or a positive weight, the bones keep the poses they
// have.
void rigged_object_c::blendAnimations() {
  if (bones_.empty() || animations_.empty()) return;
  std::vector<const rig_animation_c*> active;
  for (const rig_animation_c* animation : animations_)
    if (animation->getWeight() > 0.0f) active.push_back(animation);
  if (active.empty()) return;
  // A stable sort keeps animations of the same layer in list order, so the result is repeatable.
  std::stable_sort(active.begin(), active.end(),
                   [](const rig_animation_c* _a, const rig_animation_c* _b) { return _a->getLayer() < _b->getLayer(); });

  const size_t n = bones_.size();
  blend_scratch_s& s = scratch();
  s.position.resize(n);
  s.rotation.resize(n);
  s.layer.resize(n);
  // Weight 0 marks a bone that has no sample yet; the other buffers are read only once the weight
  // is positive, so they need no reset.
  s.weight.assign(n, 0.0f);
  vec3_c p;
  quat_c q;
  for (const rig_animation_c* animation : active) {
    const float w = animation->getWeight();
    const float l = animation->getLayer();
    // Tracks beyond the last bone are ignored, and bones beyond the last track get nothing from
    // this animation.
    const size_t tracks = std::min(size_t(animation->countTracks()), n);
    for (size_t j = 0; j < tracks; ++j) {
      // A track without keys contributes nothing, so its rest pose does not pull the bone away
      // from the other animations.
      if (!animation->getTrack(int(j))->sample(animation->getLocalTime(), p, q)) continue;
      float& weight = s.weight[j];
      if (weight == 0.0f) {
        s.position[j] = p;
        s.rotation[j] = q;
        weight = w;
        s.layer[j] = l;
      } else if (s.layer[j] != l) {
        // The first sample from a higher layer fades over the result beneath it by its own weight,
        // and at weight 1 replaces it. With 0.5 accumulated below and w = 0.6, the new weight is
        // 0.4 * 0.5 + 0.6 = 0.8.
        if (w < 1.0f) {
          s.position[j] = s.position[j] + (p - s.position[j]) * w;
          // The start rotation is copied because the result is written into the same element.
          s.rotation[j].setSlerp(quat_c(s.rotation[j]), q, w);
          weight = (1.0f - w) * weight + w;
        } else {
          s.position[j] = p;
          s.rotation[j] = q;
          weight = w;
        }
        s.layer[j] = l;
      } else {
        // Within a layer this keeps a running weighted average. Weights 0.2, 0.6 and 0.2 give f =
        // 0.75 and then 0.2, which leaves the three poses with shares of 0.2, 0.6 and 0.2.
        const float f = w / (w + weight);
        s.position[j] = s.position[j] + (p - s.position[j]) * f;
        s.rotation[j].setSlerp(quat_c(s.rotation[j]), q, f);
        weight += w;
      }
    }
  }
  // Bones that received no sample keep their current pose.
  for (size_t i = 0; i < n; ++i)
    if (s.weight[i] > 0.0f) {
      bones_[i]->setTranslation(s.position[i]);
      bones_[i]->setQuaternion(s.rotation[i]);
    }
}

bool rigged_object_c::getBonePalette(const model_c* _part, std::vector<mat4x3_c>& _out) {
  _out.clear();
  if (!_part || _part->getOwner() != this) return false;
  int bound = 0;
  // One matrix is pushed per slot, empty or not, so that a palette index equals the slot index.
  for (int i = 0; i <= _part->getMaxBoneIndex(); ++i) {
    bone_c* bone = dynamic_cast<bone_c*>(_part->getBone(i));
    if (bone) {
      _out.push_back(bone->getSkinningTransformation());
      ++bound;
    } else {
      _out.push_back(getWorldTransformation());
    }
  }
  return bound > 0;
}

void rigged_object_c::flush() {
  geom_object_c::flush();
  for (bone_c* bone : bones_) bone->flush();
  // Called for its side effect: it rebuilds stale skinned bounds and clears their flag.
  getBoundingBox();
}

void rigged_object_c::invalidate() {
  geom_object_c::invalidate();
  for (bone_c* bone : bones_) bone->invalidate();
}

const aa_box_c& rigged_object_c::getBoundingBox() {
  if (!(getRenderFlags() & SKINNED_BOUNDS_DIRTY)) return skinnedBounds_;
  const aa_box_c base = geom_object_c::getBoundingBox();
  skinnedBounds_ = base;
  if (base.isValid()) {
    const mat4x3_c& inverse = getInverseWorldTransformation();
    for (bone_c* bone : bones_) {
      aa_box_c moved = base;
      // A skinning matrix leads from object space to world space, and the inverse world matrix
      // brings the box back. A bone whose skinning matrix equals the object's world matrix
      // therefore adds nothing to the bounds.
      moved.transform(bone->getSkinningTransformation() * inverse);
      skinnedBounds_.merge(skinnedBounds_, moved);
    }
  }
  disableFlags(SKINNED_BOUNDS_DIRTY);
  return skinnedBounds_;
}

void rigged_object_c::setBoundingBox(const aa_box_c& _box) {
  geom_object_c::setBoundingBox(_box);
  skinnedBounds_ = _box;
  // Cleared after the base call, so the given box stands as the skinned bounds until the flag is
  // raised again.
  disableFlags(SKINNED_BOUNDS_DIRTY);
}

void rigged_object_c::childChanged() {
  geom_object_c::childChanged();
  enableFlags(SKINNED_BOUNDS_DIRTY);
}

void rigged_object_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  geom_object_c::write(_out, _version);
  skinnedBounds_.write(_out);
  _out << int32_t(bones_.size());
  for (const bone_c* bone : bones_) writeObject(_out, bone);
  _out << int32_t(animations_.size());
  for (const rig_animation_c* animation : animations_) writeTypedObject(_out, animation, rigAnimationClassId);
}

void rigged_object_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  geom_object_c::read(_in, version);
  skinnedBounds_.read(_in);
  bones_.assign(readStreamCount(_in, 4), nullptr);
  // The stream order must be kept, since a bone's index decides which track drives it.
  for (bone_c*& bone : bones_) bone = readObjectAs<bone_c>(_in);
  animations_.assign(readStreamCount(_in, 4), nullptr);
  for (rig_animation_c*& animation : animations_) animation = readTypedObject<rig_animation_c>(_in, rigAnimationClassId);
}

// Forgets the bones and animations without deleting them, so the destructor finds both lists
// empty.
void rigged_object_c::dropStreamLinks() {
  geom_object_c::dropStreamLinks();
  bones_.clear();
  animations_.clear();
}

void rigged_object_c::checkStreamLinks() const {
  geom_object_c::checkStreamLinks();
  checkList(bones_, [this](const bone_c* _bone) { return _bone->getOwnerNode() == this; });
  checkList(animations_, [this](const rig_animation_c* _animation) { return _animation->getOwner() == this; });
}
