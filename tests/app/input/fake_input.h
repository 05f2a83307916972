/*
 * fakeFactory returns a factory that creates a fake_input_c, which lists the given devices and
 * wraps the chosen one in a fake_device_c. The wrapper and the test share one fake_device_s, so
 * the test can change values or results at any time and the device sees them on its next call.
 * Each overridden call first looks for a scripted result and otherwise hands over to
 * di_device_base_c, so the base class's own logic is exercised too.
 */
#pragma once
// A scripted input back end: devices with given objects, values, ranges and failing calls.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/input/controller_device_list.h"
#include "platform/dinput8/device_base.h"
#include "platform/dinput8/key_codes.h"

// The calls a fake device can be told to fail, by the set-up step that makes them.
enum fake_call_e { call_create = 54, call_count = 59, call_enum = 64, call_info = 70, call_coop = 74,
                   call_format = 87, call_acquire = 89 };

// Belongs to the test as much as to the device, so it keeps its values and counters when the
// controllers are rebuilt.
struct fake_device_s {
  di_device_instance_s info;
  std::vector<di_object_instance_s> objects;
  std::map<uint32_t, int32_t> axes;    // native offset -> raw value (mouse: counts of the poll)
  std::map<uint32_t, bool> buttons;    // native offset -> down
  // One range serves all absolute axes of the device; relative axes have none.
  int32_t min = -32768, max = 32767;
  std::map<int, di_result_t> failures;  // fake_call_e -> result
  // di_noeffect and di_ok let the base class poll; any other value is returned in its place.
  di_result_t pollResult = di_noeffect;
  std::vector<di_result_t> acquireResults;  // consumed by acquires after set-up
  int cooperativeCalls = 0;
  uint32_t formatFlags = 0;
  int polls = 0;
  bool lost = false;  // the device reports its input lost while acquired
  bool forceFeedback = false;
  std::vector<std::string> created;  // names of the effects created
  int starts = 0, stops = 0;

  void press(uint32_t _offset, bool _down = true) { buttons[_offset] = _down; }
};

class fake_device_c : public di_device_base_c {
public:
  // The base class is initialised before the members, so it still reads a filled _spec, which is
  // moved from only afterwards.
  explicit fake_device_c(std::shared_ptr<fake_device_s> _spec)
      : di_device_base_c(_spec->info, _spec->objects), spec_(std::move(_spec)) {}

  di_result_t enumObjects(const std::function<bool(const di_object_instance_s&)>& _callback, uint32_t _types) override {
    // Counted per device object and not in the shared data, so a device created anew starts with
    // its first enumeration again.
    ++enums_;
    if (fails(enums_ == 1 ? call_count : call_enum)) return spec_->failures[enums_ == 1 ? call_count : call_enum];
    return di_device_base_c::enumObjects(_callback, _types);
  }
  di_result_t getDeviceInfo(di_device_instance_s& _info) override {
    return fails(call_info) ? spec_->failures[call_info] : di_device_base_c::getDeviceInfo(_info);
  }
  di_result_t setCooperativeLevel(void* _window, uint32_t _flags) override {
    ++spec_->cooperativeCalls;
    return fails(call_coop) ? spec_->failures[call_coop] : di_device_base_c::setCooperativeLevel(_window, _flags);
  }
  di_result_t setDataFormat(const di_data_format_s& _format) override {
    // Recorded even if the call is then made to fail.
    spec_->formatFlags = _format.flags;
    return fails(call_format) ? spec_->failures[call_format] : di_device_base_c::setDataFormat(_format);
  }
  di_result_t acquire() override {
    // A failure set here applies to every acquire, whereas each queued result is used up by one
    // call.
    if (fails(call_acquire)) return spec_->failures[call_acquire];
    if (!spec_->acquireResults.empty()) {
      di_result_t r = spec_->acquireResults.front();
      spec_->acquireResults.erase(spec_->acquireResults.begin());
      // A queued di_ok goes on to the base class, so the device really becomes acquired. With the
      // queue empty the same happens.
      if (r != di_ok) return r;
    }
    return di_device_base_c::acquire();
  }
  di_result_t poll() override {
    // Counts failing polls too, so zero means the device was not polled at all.
    ++spec_->polls;
    if (spec_->pollResult != di_noeffect && spec_->pollResult != di_ok) return spec_->pollResult;
    return di_device_base_c::poll();
  }

  di_result_t createEffect(const di_file_effect_s& _effect, std::unique_ptr<di_effect_c>& _created) override {
    // An effect with the name "refused" lets a test have a single effect turned down on a device
    // that supports the others.
    if (!spec_->forceFeedback || _effect.name == "refused") return di_err_unsupported;
    // The effect holds its own reference to the shared data, so its counters stay valid
    // independently of the device object.
    struct effect_c : di_effect_c {
      std::shared_ptr<fake_device_s> spec;
      di_result_t start(uint32_t, uint32_t) override { ++spec->starts; return di_ok; }
      di_result_t stop() override { ++spec->stops; return di_ok; }
    };
    auto* e = new effect_c();
    e->spec = spec_;
    _created.reset(e);
    spec_->created.push_back(_effect.name);
    return di_ok;
  }

protected:
  bool isLost() const override { return spec_->lost; }
  bool readButton(const di_object_instance_s& _o) const override {
    // A button that was never pressed has no entry and reads as up.
    auto it = spec_->buttons.find(_o.offset);
    return it != spec_->buttons.end() && it->second;
  }
  // Reading does not use the value up: a mouse count is reported again until the test changes or
  // clears it.
  int32_t readAxis(const di_object_instance_s& _o) const override {
    auto it = spec_->axes.find(_o.offset);
    return it == spec_->axes.end() ? 0 : it->second;
  }
  bool getRange(const di_object_instance_s& _o, int32_t& _min, int32_t& _max) const override {
    // Only absolute axes have a range to report.
    if (!(_o.type & di_obj_absaxis)) return false;
    _min = spec_->min;
    _max = spec_->max;
    return true;
  }

private:
  // Uses count because the map's index operator would insert an entry and so make the call fail
  // from then on.
  bool fails(int _call) const { return spec_->failures.count(_call) != 0; }

  std::shared_ptr<fake_device_s> spec_;
  int enums_ = 0;
};

class fake_input_c : public di_input_c {
public:
  std::vector<std::shared_ptr<fake_device_s>> devices;

  // Device type and flags are ignored, so the caller's own filtering is put to the test. A
  // callback that returns false ends the listing, which still counts as success.
  di_result_t enumDevices(uint32_t, const std::function<bool(const di_device_instance_s&)>& _callback, uint32_t) override {
    for (auto& d : devices)
      if (!_callback(d->info)) break;
    return di_ok;
  }
  di_result_t createDevice(const di_guid_s& _guid, std::unique_ptr<di_device_c>& _device) override {
    for (auto& d : devices) {
      // The first device with a matching identifier is used, so fakes in one list need different
      // ones.
      if (d->info.instanceGuid != _guid) continue;
      if (d->failures.count(call_create)) return d->failures[call_create];
      _device.reset(new fake_device_c(d));
      return di_ok;
    }
    return di_err_device_not_reg;
  }
};

// A factory that hands out the given fake devices (shared, so the test keeps driving them).
inline di_factory_t fakeFactory(const std::vector<std::shared_ptr<fake_device_s>>& _devices, bool _fail = false) {
  // The capture copies the pointers and not the devices. On failure _input is left untouched.
  return [_devices, _fail](uint32_t, std::unique_ptr<di_input_c>& _input) -> di_result_t {
    if (_fail) return di_err_generic;
    auto* input = new fake_input_c();
    input->devices = _devices;
    _input.reset(input);
    return di_ok;
  };
}

// Sets only identity and objects; range, results and counters keep the defaults of fake_device_s.
inline std::shared_ptr<fake_device_s> fakeDevice(const di_guid_s& _guid, uint32_t _type, const std::string& _name,
                                                 std::vector<di_object_instance_s> _objects) {
  auto d = std::make_shared<fake_device_s>();
  d->info.instanceGuid = _guid;
  d->info.devType = _type;
  d->info.instanceName = _name;
  d->objects = std::move(_objects);
  return d;
}

inline std::shared_ptr<fake_device_s> fakeKeyboard() {
  return fakeDevice(diGuidSysKeyboard, di_devtype_keyboard, "Keyboard", keyboardObjects());
}

inline std::shared_ptr<fake_device_s> fakeMouse() {
  return fakeDevice(diGuidSysMouse, di_devtype_mouse, "Mouse",
                    {{0, di_obj_relaxis | diMakeInstance(0), 0, "X Axis"},
                     {4, di_obj_relaxis | diMakeInstance(1), 0, "Y Axis"},
                     {8, di_obj_relaxis | diMakeInstance(2), 0, "Wheel"},
                     {12, di_obj_pshbutton | diMakeInstance(3), 0, "Button 0"}});
}

// A joystick with axes X and Y, a hat and two buttons.
inline std::shared_ptr<fake_device_s> fakeJoystick(uint8_t _id = 1, uint32_t _type = di_devtype_joystick) {
  return fakeDevice({0x12345678u, 0x1234, _id, {1, 2, 3, 4, 5, 6, 7, 8}}, _type, "Stick " + std::to_string(_id),
                    {{0, di_obj_absaxis | diMakeInstance(0), 0, "X Axis"},
                     {4, di_obj_absaxis | diMakeInstance(1), 0, "Y Axis"},
                     {32, di_obj_pov | diMakeInstance(0), 0, "Hat 0"},
                     {48, di_obj_pshbutton | diMakeInstance(0), 0, "Button 0"},
                     {49, di_obj_pshbutton | diMakeInstance(1), 0, "Button 1"}});
}

// Key codes used by the tests.
constexpr uint32_t keyEsc = 0x01, keySpace = 0x39, keyA = 0x1E, keyZ = 0x2C, keyQ = 0x10;
