#pragma once
// Key tracks of skeletal animation: keys of translation and rotation at times, sampled with
// linear and spherical interpolation. Track j of an animation drives bone j.

#include <string>
#include <vector>

#include "foundation/math/quat.h"
#include "foundation/math/vector.h"
#include "scene/object_stream.h"

class rig_animation_c;

class rig_key_c {
public:
  vec3_c translation{0, 0, 0};
  quat_c rotation{1, 0, 0, 0};
  float time = 0.0f;

  rig_key_c() = default;
  rig_key_c(const vec3_c& _translation, const quat_c& _rotation, float _time)
      : translation(_translation), rotation(_rotation), time(_time) {}
};

class rig_track_c : public stream_entry_c {
public:
  explicit rig_track_c(const char* _name = nullptr);
  // Name and keys; no owner.
  rig_track_c(const rig_track_c& _other);
  rig_track_c& operator=(const rig_track_c&) = delete;
  // Leaves the owning animation first.
  ~rig_track_c() override;

  const std::string& getName() const { return name_; }
  rig_animation_c* getOwner() const { return owner_; }

  int countKeys() const { return static_cast<int>(keys_.size()); }
  const rig_key_c& getKey(int _index) const { return keys_[_index]; }
  // Inserted after every key whose time is less or equal.
  void addKey(const rig_key_c& _key);
  // The pose at time _t: the first or last key outside the keys' span, else the interpolation of
  // the two neighbouring keys. False (and the rest pose) when there are no keys.
  bool sample(float _t, vec3_c& _translation, quat_c& _rotation) const;

  // Object-stream body: name, owner, keys.
  void write(ofs_file_c& _out, int _version) const;
  void read(ifs_file_c& _in, int _version);
  void dropStreamLinks() override { owner_ = nullptr; }
  void checkStreamLinks() const override;

private:
  friend class rig_animation_c;

  std::string name_;
  rig_animation_c* owner_ = nullptr;
  std::vector<rig_key_c> keys_;
};

constexpr uint32_t rigTrackClassId = fourCC("TRAK");
