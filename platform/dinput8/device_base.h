#pragma once
// The part of every device that does not depend on where its values come from: the object list,
// the data format and the state laid out by it, acquisition, ranges and effect files. A concrete
// device gives its objects and reads one object's native value.

#include <vector>

#include "platform/dinput8/dinput8.h"

class di_device_base_c : public di_device_c {
public:
  di_device_base_c(const di_device_instance_s& _info, std::vector<di_object_instance_s> _objects);
  ~di_device_base_c() override;

  di_result_t enumObjects(const std::function<bool(const di_object_instance_s&)>& _callback,
                          uint32_t _types) override;
  di_result_t getDeviceInfo(di_device_instance_s& _info) override;
  di_result_t setCooperativeLevel(void* _window, uint32_t _flags) override;
  di_result_t setDataFormat(const di_data_format_s& _format) override;
  di_result_t acquire() override;
  di_result_t unacquire() override;
  // Lost (see isLost): the device is unacquired and the result is di_err_input_lost; a device that
  // was acquired once and is not acquired now keeps answering di_err_input_lost, so that its user
  // acquires it again (a device that never was: di_err_not_acquired). Otherwise the device
  // refreshes its values: di_noeffect.
  di_result_t poll() override;
  di_result_t getDeviceState(uint32_t _size, void* _data) override;
  di_result_t getProperty(uint32_t _property, di_prop_header_s& _header) override;
  di_result_t enumEffectsInFile(const char* _path, const std::function<bool(const di_file_effect_s&)>& _callback,
                                uint32_t _flags) override;
  di_result_t createEffect(const di_file_effect_s& _effect, std::unique_ptr<di_effect_c>& _created) override;

  bool isAcquired() const { return acquired_; }
  void* getWindow() const { return window_; }
  uint32_t getCooperativeFlags() const { return cooperative_; }

protected:
  // Reads the device's values into what readButton and readAxis answer.
  virtual void refresh() {}
  // Called after a state read (relative axes start counting again).
  virtual void stateRead() {}
  // Whether the device can be acquired now (an exclusive foreground device needs the focus, but
  // not at its first acquisition: a window may get its focus a little after the devices are set
  // up, and the device then reports its input lost until the focus comes).
  virtual di_result_t canAcquire(bool _again) const {
    (void)_again;
    return di_ok;
  }
  // Whether an acquired device has lost its input (unplugged, focus gone).
  virtual bool isLost() const { return false; }
  virtual bool readButton(const di_object_instance_s& _object) const = 0;
  virtual int32_t readAxis(const di_object_instance_s& _object) const = 0;
  // The range of an absolute axis; false for objects without one.
  virtual bool getRange(const di_object_instance_s& _object, int32_t& _min, int32_t& _max) const;

  const di_object_instance_s* findByType(uint32_t _type) const;

  di_device_instance_s info_;
  std::vector<di_object_instance_s> objects_;

private:
  struct slot_s {
    uint32_t offset;
    const di_object_instance_s* object;
  };

  void* window_ = nullptr;
  uint32_t cooperative_ = di_scl_nonexclusive | di_scl_background;
  bool formatSet_ = false;
  bool acquired_ = false;
  bool everAcquired_ = false;
  uint32_t dataSize_ = 0;
  std::vector<slot_s> slots_;
};
