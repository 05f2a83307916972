#pragma once
// Controllers produce one float for a local time; envelopes are key-frame curves.

#include <string>
#include <vector>

#include "scene/object_stream.h"

class animation_c;

extern const char* const controllerOwnerError;  // "Controller not listed by its owner"

class controller_c : public stream_object_c {
public:
  explicit controller_c(const char* _name = nullptr, int _channel = 0);
  // Copies name and channel; the copy has no owner.
  controller_c(const controller_c& _other);
  controller_c& operator=(const controller_c&) = delete;
  // A controller that still has an owner removes itself from the owner's list.
  ~controller_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "controller_c"; }
  uint32_t getClassId() const override { return fourCC("CTRL"); }
  controller_c* clone() const override { return new controller_c(*this); }
  virtual float getValue(float _time) const { return 0.0f; }

  // Writes one reference of this controller alone: the owner is left out of the stream.
  void writeAlone(ofs_file_c& _out);

  const std::string& getName() const { return name_; }
  animation_c* getOwner() const { return owner_; }
  int getChannel() const { return channel_; }
  void setChannel(int _channel) { channel_ = _channel; }

  void dropStreamLinks() override { owner_ = nullptr; }
  void checkStreamLinks() const override;

private:
  friend class animation_c;

  std::string name_;
  animation_c* owner_ = nullptr;
  int channel_ = 0;
};

// One key of an envelope: the shape of the key ending a span decides its interpolation.
class envelope_key_c {
public:
  enum shape_e { tcb = 0, hermite = 1, bezier2 = 2, linear = 3, stepped = 4 };

  float value = 0.0f;
  float time = 0.0f;
  int shape = 0;
  float tension = 0.0f;
  float continuity = 0.0f;
  float bias = 0.0f;
  float parameters[4] = {0.0f, 0.0f, 0.0f, 0.0f};

  envelope_key_c() = default;
  envelope_key_c(float _value, float _time, int _shape) : value(_value), time(_time), shape(_shape) {}
};

class envelope_c : public controller_c {
public:
  // What happens before the first and after the last key.
  enum behaviour_e { reset = 0, constant = 1, repeat = 2, oscillate = 3, offset_repeat = 4, linear = 5 };

  explicit envelope_c(const char* _name = nullptr, int _channel = 0);
  envelope_c(const envelope_c& _other) = default;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "envelope_c"; }
  uint32_t getClassId() const override { return fourCC("ENVL"); }
  envelope_c* clone() const override { return new envelope_c(*this); }
  float getValue(float _time) const override;

  size_t countKeys() const { return keys_.size(); }
  // A shared all-zero key when the index is not below the count.
  const envelope_key_c& getKey(size_t _index) const;
  // After every key whose time is less than or equal to the key's time.
  void insertKey(const envelope_key_c& _key);
  // The keys as insertKey would place them one by one in their order, in one pass: a reader that
  // collects its keys first takes O(n log n) time, also for keys given in falling time order.
  void insertKeys(const std::vector<envelope_key_c>& _keys);
  // Grows the list with cleared keys when needed, stores the key, then sorts by time (stable).
  // Throws std::length_error past the largest list size.
  void setKey(size_t _index, const envelope_key_c& _key);
  void shiftKeys(float _timeDelta, float _valueDelta);
  // A negative time scale reverses the order of the keys, which stay ascending.
  void scaleKeys(float _timeScale, float _timeOrigin, float _valueScale, float _valueOrigin);

  int getPreBehaviour() const { return pre_; }
  int getPostBehaviour() const { return post_; }
  void setPreBehaviour(int _behaviour) { pre_ = _behaviour; }
  void setPostBehaviour(int _behaviour) { post_ = _behaviour; }

private:
  std::vector<envelope_key_c> keys_;
  int pre_ = constant;
  int post_ = constant;
};
