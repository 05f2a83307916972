/*
 * Keeps pose keys in ascending time order and interpolates between neighbours to answer for a
 * given time. Insertion and loading both establish that order, and sampling depends on it. A track
 * with an owner removes itself from that animation when it is deleted.
 */
#include "scene/rig_track.h"

#include <algorithm>

#include "foundation/math/file_stream.h"
#include "scene/animation.h"
#include "scene/rig_animation.h"

namespace {

bool earlier(const rig_key_c& _a, const rig_key_c& _b) { return _a.time < _b.time; }

}  // namespace

rig_track_c::rig_track_c(const char* _name) : name_(_name && *_name ? _name : unnamedName) {}

rig_track_c::rig_track_c(const rig_track_c& _other) : stream_entry_c(), name_(_other.name_), keys_(_other.keys_) {}

rig_track_c::~rig_track_c() {
  if (owner_) owner_->removeTrack(this);
}

void rig_track_c::addKey(const rig_key_c& _key) {
  // The search finds the first key later than the new one, so keys with equal times stay in the
  // order they were added.
  keys_.insert(std::upper_bound(keys_.begin(), keys_.end(), _key, earlier), _key);
}

bool rig_track_c::sample(float _t, vec3_c& _translation, quat_c& _rotation) const {
  if (keys_.empty()) {
    _translation.set(0, 0, 0);
    _rotation = quat_c(1, 0, 0, 0);
    return false;
  }
  const rig_key_c* key = nullptr;
  // Only a time strictly outside the keys takes an end key; a time equal to the last key's takes
  // the first pair that reaches it, which matters when several keys share that time.
  if (keys_.size() == 1 || _t < keys_.front().time)
    key = &keys_.front();
  else if (_t > keys_.back().time)
    key = &keys_.back();
  if (!key) {
    // The search stays in range because the time is at most that of the last key and there are at
    // least two keys. For keys at 0, 1 and 3 and time 2 it stops at i = 2, and f below is 0.5.
    size_t i = 1;
    while (_t > keys_[i].time) ++i;
    const rig_key_c& k0 = keys_[i - 1];
    const rig_key_c& k1 = keys_[i];
    if (_t == k0.time) {
      key = &k0;
    } else if (_t == k1.time) {
      key = &k1;
    } else {
      // Here the time lies strictly between the two keys, so the divisor is positive.
      const float f = (_t - k0.time) / (k1.time - k0.time);
      _translation = k0.translation + (k1.translation - k0.translation) * f;
      _rotation.setSlerp(k0.rotation, k1.rotation, f);
      return true;
    }
  }
  _translation = key->translation;
  _rotation = key->rotation;
  return true;
}

void rig_track_c::write(ofs_file_c& _out, int _version) const {
  _out << name_;
  writeTypedObject(_out, owner_, rigAnimationClassId);
  _out << int32_t(keys_.size());
  for (const rig_key_c& key : keys_) _out << key.translation << key.rotation << key.time;
}

void rig_track_c::read(ifs_file_c& _in, int _version) {
  _in >> name_;
  owner_ = readTypedObject<rig_animation_c>(_in, rigAnimationClassId);
  const int count = readStreamCount(_in, 32);
  keys_.assign(count, rig_key_c());
  for (rig_key_c& key : keys_) _in >> key.translation >> key.rotation >> key.time;
  // Sampling relies on the time order, which a damaged file need not keep.
  std::stable_sort(keys_.begin(), keys_.end(), earlier);
}

// A track without an owner passes; one with an owner must be found in that animation's list.
void rig_track_c::checkStreamLinks() const {
  if (owner_) {
    const int n = owner_->countTracks();
    for (int i = 0; i < n; ++i)
      if (owner_->getTrack(i) == this) return;
    throw stream_error_c(rigLinkError);
  }
}
