#pragma once
// A skeletal animation: one key track per bone, a weight and a layer for blending, a length and
// the clock that maps the skinned object's time to the time within the animation.

#include <string>
#include <vector>

#include "scene/object_stream.h"
#include "scene/rig_track.h"

class rigged_object_c;

extern const char* const rigLinkError;  // "Skeletal animation links disagree in object stream"

class rig_animation_c : public stream_entry_c {
public:
  explicit rig_animation_c(const char* _name = nullptr);
  // Every field and a copy of every track, owned by the copy; no owner.
  rig_animation_c(const rig_animation_c& _other);
  rig_animation_c& operator=(const rig_animation_c&) = delete;
  // Deletes the tracks and leaves the owning skinned object.
  ~rig_animation_c() override;

  const std::string& getName() const { return name_; }
  rigged_object_c* getOwner() const { return owner_; }

  float getWeight() const { return weight_; }
  // Clamped to 0..1; only animations above 0 take part in blending.
  void setWeight(float _weight);
  float getLayer() const { return layer_; }
  void setLayer(float _layer) { layer_ = _layer; }
  float getLength() const { return length_; }
  void setLength(float _length) { length_ = _length; }
  float getStartTime() const { return startTime_; }
  void setStartTime(float _time) { startTime_ = _time; }
  float getLocalTime() const { return localTime_; }
  bool isLooping() const { return loop_; }
  void setLooping(bool _loop) { loop_ = _loop; }

  int countTracks() const { return static_cast<int>(tracks_.size()); }
  rig_track_c* getTrack(int _index) const;
  // Takes a free track; null when the track is null or already owned.
  rig_track_c* addTrack(rig_track_c* _track);
  // Hands back an owned track; null for any other.
  rig_track_c* removeTrack(rig_track_c* _track);

  // The time within the animation at the skinned object's time: wrapped when looping, held at
  // the end otherwise, 0 before the start. Stored and returned.
  float advance(float _time);

  // Object-stream body.
  void write(ofs_file_c& _out, int _version) const;
  void read(ifs_file_c& _in, int _version);
  void dropStreamLinks() override;
  void checkStreamLinks() const override;

private:
  friend class rigged_object_c;

  std::string name_;
  rigged_object_c* owner_ = nullptr;
  float weight_ = 0.0f;
  float layer_ = 0.0f;
  std::vector<rig_track_c*> tracks_;
  float length_ = 0.0f;
  float startTime_ = 0.0f;
  float localTime_ = 0.0f;
  bool loop_ = true;
};

constexpr uint32_t rigAnimationClassId = fourCC("SKEL");
