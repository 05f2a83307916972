/*
 * Owns the key tracks of one animation and turns the skinned object's time into the local time at
 * which they are sampled. Ownership is recorded on both sides, in the track list and in each
 * track's owner pointer, and adding or removing a track changes both together. The same two-sided
 * link ties the animation to its skinned object, and checkStreamLinks tests both links.
 */
#include "scene/rig_animation.h"

#include <algorithm>
#include <cmath>

#include "scene/animation.h"
#include "scene/rigged_object.h"

const char* const rigLinkError = "Skeletal animation links disagree in object stream";

rig_animation_c::rig_animation_c(const char* _name) : name_(_name && *_name ? _name : unnamedName) {}

rig_animation_c::rig_animation_c(const rig_animation_c& _other)
    : stream_entry_c(),
      name_(_other.name_),
      weight_(_other.weight_),
      layer_(_other.layer_),
      length_(_other.length_),
      startTime_(_other.startTime_),
      localTime_(_other.localTime_),
      loop_(_other.loop_) {
  tracks_.reserve(_other.tracks_.size());
  for (const rig_track_c* track : _other.tracks_) {
    // The track's copy constructor leaves the owner null, so it is set here before the copy enters
    // the list.
    rig_track_c* copy = new rig_track_c(*track);
    copy->owner_ = this;
    tracks_.push_back(copy);
  }
}

rig_animation_c::~rig_animation_c() {
  for (rig_track_c* track : tracks_) {
    // With its owner cleared, the track's destructor does not call removeTrack, which would erase
    // from the list while this loop walks it.
    track->owner_ = nullptr;
    delete track;
  }
  tracks_.clear();
  if (owner_) owner_->removeAnimation(this);
}

void rig_animation_c::setWeight(float _weight) { weight_ = std::min(std::max(_weight, 0.0f), 1.0f); }

rig_track_c* rig_animation_c::getTrack(int _index) const {
  return _index >= 0 && _index < countTracks() ? tracks_[_index] : nullptr;
}

rig_track_c* rig_animation_c::addTrack(rig_track_c* _track) {
  if (!_track || _track->owner_) return nullptr;
  tracks_.push_back(_track);
  _track->owner_ = this;
  return _track;
}

rig_track_c* rig_animation_c::removeTrack(rig_track_c* _track) {
  if (!_track || _track->owner_ != this) return nullptr;
  tracks_.erase(std::remove(tracks_.begin(), tracks_.end(), _track), tracks_.end());
  _track->owner_ = nullptr;
  return _track;
}

float rig_animation_c::advance(float _time) {
  const float d = _time - startTime_;
  // With start 10 and length 2, time 15 gives d = 5: a looping animation lands at 1, any other
  // holds at 2. At d = 2 exactly even a looping one stays at its end, and a looping length of 0
  // gives 0 because fmod by zero has no usable result.
  if (d <= length_)
    localTime_ = d < 0.0f ? 0.0f : d;
  else if (loop_)
    localTime_ = length_ > 0.0f ? std::fmod(d, length_) : 0.0f;
  else
    localTime_ = length_;
  return localTime_;
}

void rig_animation_c::write(ofs_file_c& _out, int _version) const {
  _out << name_;
  writeObject(_out, owner_);
  _out << weight_ << layer_ << int32_t(tracks_.size());
  for (const rig_track_c* track : tracks_) writeTypedObject(_out, track, rigTrackClassId);
  _out << length_ << startTime_ << localTime_ << uint8_t(loop_ ? 1 : 0);
}

void rig_animation_c::read(ifs_file_c& _in, int _version) {
  _in >> name_;
  owner_ = readObjectAs<rigged_object_c>(_in);
  _in >> weight_ >> layer_;
  const int count = readStreamCount(_in, 4);
  tracks_.clear();
  tracks_.reserve(count);
  for (int i = 0; i < count; ++i) tracks_.push_back(readTypedObject<rig_track_c>(_in, rigTrackClassId));
  uint8_t loop;
  _in >> length_ >> startTime_ >> localTime_ >> loop;
  loop_ = loop != 0;
}

void rig_animation_c::dropStreamLinks() {
  owner_ = nullptr;
  tracks_.clear();
}

void rig_animation_c::checkStreamLinks() const {
  for (size_t i = 0; i < tracks_.size(); ++i) {
    const rig_track_c* track = tracks_[i];
    // A repeated track is refused as well, since the destructor would delete it twice.
    if (!track || track->owner_ != this || std::find(tracks_.begin(), tracks_.begin() + i, track) != tracks_.begin() + i)
      throw stream_error_c(rigLinkError);
  }
  if (owner_) {
    const int n = owner_->countAnimations();
    for (int i = 0; i < n; ++i)
      if (owner_->getAnimation(i) == this) return;
    throw stream_error_c(rigLinkError);
  }
}
