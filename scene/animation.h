#pragma once
// Animated scene objects: a name, a local clock and owned controllers, each of which drives one
// float member of the object (its channel) from the local time.

#include <string>
#include <vector>

#include "scene/object_stream.h"

class controller_c;

// The name given to objects constructed with a null or empty one.
extern const char* const unnamedName;  // "(unnamed)"

// Channel ids: each names one float member of one class (0 drives nothing).
enum channel_e {
  channel_none = 0,
  channel_luminosity_r = 1, channel_luminosity_g, channel_luminosity_b,
  channel_ambience_r, channel_ambience_g, channel_ambience_b,
  channel_diffusion_r, channel_diffusion_g, channel_diffusion_b,
  channel_specularity_r, channel_specularity_g, channel_specularity_b,
  channel_position_x = 13, channel_position_y, channel_position_z,
  channel_heading = 16, channel_pitch, channel_bank,
  channel_scale_x = 19, channel_scale_y, channel_scale_z,
  channel_target_x = 22, channel_target_y, channel_target_z,
  channel_light_r = 25, channel_light_g, channel_light_b,
  channel_light_intensity = 28,
  channel_dissolve = 29,
  channel_ambient_r = 30, channel_ambient_g, channel_ambient_b,
  channel_ambient_intensity = 33,
  channel_flare_intensity = 34,
  channel_count = 35
};

class animation_c : public stream_object_c {
public:
  explicit animation_c(const char* _name = nullptr);
  // Copies name, time offset and local time, and owns a clone of every controller.
  animation_c(const animation_c& _other);
  animation_c& operator=(const animation_c&) = delete;
  // Deletes the controllers (each one's owner is cleared first).
  ~animation_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "animation_c"; }
  uint32_t getClassId() const override { return fourCC("ANIM"); }
  animation_c* clone() const override { return new animation_c(*this); }
  virtual float getTime() const { return localTime_; }
  // Local time = _time - time offset; every controller with a channel of this object writes its
  // value there (the last of several on one channel wins). Returns the local time.
  virtual float setTime(float _time);

  const std::string& getName() const { return name_; }
  void rename(const char* _name);
  float getTimeOffset() const { return timeOffset_; }
  void setTimeOffset(float _offset) { timeOffset_ = _offset; }

  int countControllers() const { return static_cast<int>(controllers_.size()); }
  controller_c* getController(int _index) const;
  // Takes a free controller; with a member address the channel is derived from it (0 when the
  // member is not animatable). Null when the controller is null or already owned.
  controller_c* addController(controller_c* _controller, const float* _member = nullptr);
  // Hands back a controller this object owns (the caller owns it then); else null.
  controller_c* removeController(controller_c* _controller);

  // The member a channel drives in this object; null for channels of other classes.
  virtual float* getChannelMember(int _channel);
  // The channel of a member address for addController; 0 when the member has none.
  virtual int findChannel(const float* _member);

  void dropStreamLinks() override;
  void checkStreamLinks() const override;

protected:
  // The first channel in [_first, _last] whose member is _member; 0 when none.
  int searchChannels(const float* _member, int _first, int _last);

private:
  friend class controller_c;

  std::string name_;
  std::vector<controller_c*> controllers_;
  float timeOffset_ = 0.0f;
  float localTime_ = 0.0f;
};
