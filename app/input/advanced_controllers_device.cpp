/*
 * Sets up one input device, reads its state into a byte buffer and turns single objects of that
 * buffer into floats. setUp walks the axes and buttons twice, first to count them and then to lay
 * them out, and gives that layout to the device as its data format. After that poll refills the
 * buffer, and readObject finds an object by its key and decodes its bytes. Both refuse to work
 * until setUp has set ready_. Effects are loaded last and played by file name.
 */
#include "app/input/advanced_controllers_device.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

#include "foundation/fs/load_limits.h"
#include "foundation/fs/native_path.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "platform/dinput8/ff_effect_file.h"

namespace {

// One fixed number for each set-up call, printed as the line in the error text, so a message tells
// which call failed.
constexpr int stepCreateDevice = 54;
constexpr int stepCountObjects = 59;
constexpr int stepEnumObjects = 64;
constexpr int stepDeviceInfo = 70;
constexpr int stepCooperativeLevel = 74;
constexpr int stepDataFormat = 87;
constexpr int stepAcquire = 89;

bool isAxis(uint32_t _type) { return _type & di_obj_axis; }
bool isButton(uint32_t _type) { return _type & di_obj_button; }
// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint32_t roundUp4(uint32_t _v) { return (_v + 3) & ~3u; }

// The names of the effect files in the effect folder (found whatever its case), in name order.
std::vector<std::string> findEffectFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  fs::path folder = resolveNativePath(controller_device_c::effectFolder);
  const std::string extension = controller_device_c::effectExtension;
  // The error_code overloads keep a missing folder from throwing: the loop does not start and the
  // list stays empty.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The name must be longer than the extension, which also keeps the subtraction in the next
    // test from wrapping below zero.
    if (name.size() <= extension.size() || !it->is_regular_file(ec)) continue;
    if (strcasecmp(name.c_str() + name.size() - extension.size(), extension.c_str()) == 0) names.push_back(name);
  }
  // A directory is listed in no particular order; sorting makes the load order repeatable.
  std::sort(names.begin(), names.end(), [](const std::string& _a, const std::string& _b) { return lessNoCase(_a, _b); });
  return names;
}

}  // namespace

controller_device_c::controller_device_c(const di_guid_s& _instance, const std::string& _name)
    : guid_(_instance), name_(_name) {}

controller_device_c::~controller_device_c() {
  // The effects go first, while the device they were created from is still acquired.
  effectFiles_.clear();
  if (device_) device_->unacquire();
}

void controller_device_c::check(di_result_t _result, int _step) const {
  if (_result != di_ok)
    throw std::runtime_error(formatString(setUpErrorFormat, "", setUpErrorFile, _step).c_str());
}

void controller_device_c::setUp(di_input_c& _input, void* _window) {
  // Stays false while the steps run, so a throw from check leaves a device that poll and
  // readObject refuse.
  ready_ = false;
  check(_input.createDevice(guid_, device_), stepCreateDevice);

  uint32_t count = 0, offset = 0;
  // The first pass counts the objects so that the format table has its size before it is filled.
  // Objects that are neither axis nor button are passed over in both passes.
  check(device_->enumObjects(
            [&](const di_object_instance_s& _o) {
              if (!(_o.type & (di_obj_axis | di_obj_button))) return true;
              if (isAxis(_o.type)) offset = roundUp4(offset);
              offset += isButton(_o.type) ? 1 : 4;
              ++count;
              return true;
            },
            di_obj_all),
        stepCountObjects);

  formats_.assign(count, di_object_format_s{nullptr, 0, 0, 0});
  objectNames_.clear();
  objectKeys_.clear();
  count_ = 0;
  offset = 0;
  check(device_->enumObjects(
            [&](const di_object_instance_s& _o) {
              if (!(_o.type & (di_obj_axis | di_obj_button))) return true;
              if (count_ >= formats_.size()) return false;  // more objects than counted first
              // An axis takes four bytes from a multiple of 4, a button takes one. An axis, three
              // buttons and another axis get the offsets 0, 4, 5, 6 and 8, and a state of 12
              // bytes.
              if (isAxis(_o.type)) offset = roundUp4(offset);
              formats_[count_] = {nullptr, offset, _o.type, _o.flags};
              objectNames_.push_back(_o.name);
              // The key is the offset the device reports, not the one computed here. Formats,
              // names and keys share one index, so they must grow together.
              objectKeys_.push_back(_o.offset);
              offset += isButton(_o.type) ? 1 : 4;
              ++count_;
              return true;
            },
            di_obj_all),
        stepEnumObjects);
  // Drops the spare entries when the second pass met fewer objects than the first.
  formats_.resize(count_);
  stateSize_ = roundUp4(offset);

  di_device_instance_s info;
  check(device_->getDeviceInfo(info), stepDeviceInfo);
  // The low byte holds the device type. Mice and keyboards keep their default sharing; the others
  // are taken exclusively, which DirectInput demands for force feedback.
  uint32_t type = info.devType & 0xFF;
  if (type != di_devtype_mouse && type != di_devtype_keyboard)
    check(device_->setCooperativeLevel(_window, di_scl_exclusive | di_scl_foreground), stepCooperativeLevel);

  di_data_format_s format = {24, 16, type == di_devtype_mouse ? di_df_relaxis : di_df_absaxis, stateSize_, count_,
                             formats_.data()};
  // DirectInput accepts a data format only while the device is not acquired, so this comes before
  // acquire.
  check(device_->setDataFormat(format), stepDataFormat);
  check(device_->acquire(), stepAcquire);

  current_.assign(stateSize_, 0);
  previous_.assign(stateSize_, 0);
  // Set before the effects are loaded: an effect that cannot be created does not make the device
  // unreadable.
  ready_ = true;
  loadEffects();
}

bool controller_device_c::poll() {
  if (!ready_) return false;
  di_result_t r = device_->poll();
  // di_noeffect is no failure: DirectInput answers it for devices that need no polling.
  if (r != di_ok && r != di_noeffect) {
    device_->unacquire();
    if (r == di_err_input_lost) {
      // Re-acquire while the input is reported lost, with a bound so that a device that never
      // comes back cannot hang the frame.
      for (int attempt = 0; attempt < maxReacquireAttempts; ++attempt) {
        r = device_->acquire();
        // The sleep follows a successful attempt too, so a lost input costs the caller at least 10
        // ms, and about 50 * 10 = 500 ms when it never comes back.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (r != di_err_input_lost) break;
      }
    }
    device_->poll();
    // After a lost input r holds the result of the last acquire, and that decides whether the
    // state is read; the second poll's own result is not looked at.
    if (r != di_ok && r != di_noeffect) return false;
  }
  return device_->getDeviceState(stateSize_, current_.data()) == di_ok;
}

int controller_device_c::findObject(uint32_t _key) const {
  auto it = std::find(objectKeys_.begin(), objectKeys_.end(), _key);
  return it == objectKeys_.end() ? -1 : static_cast<int>(it - objectKeys_.begin());
}

std::string controller_device_c::objectNameOf(uint32_t _key) const {
  int i = findObject(_key);
  if (i >= 0) return objectNames_[i];
  return objectNames_.empty() ? std::string() : objectNames_.front();
}

bool controller_device_c::getRange(uint32_t _index, int32_t& _min, int32_t& _max) const {
  if (!device_ || _index >= formats_.size()) return false;
  // The property is addressed by the offset in the layout built by setUp, not by the object's key.
  di_prop_range_s range{{sizeof(di_prop_range_s), sizeof(di_prop_header_s), formats_[_index].offset, di_ph_byoffset}, 0, 0};
  if (device_->getProperty(di_prop_range, range.header) != di_ok || range.max <= range.min) return false;
  _min = range.min;
  _max = range.max;
  return true;
}

float controller_device_c::readObject(uint32_t _key, controller_object_kind_e& _kind) const {
  // Set first, so that the early returns below report a button.
  _kind = object_button;
  int i = findObject(_key);
  if (i < 0 || !ready_) return 0.0f;
  const di_object_format_s& f = formats_[i];
  // DirectInput marks a pressed button with the high bit of its byte.
  if (isButton(f.type)) return (current_[f.offset] & 0x80) ? 1.0f : 0.0f;
  if (!isAxis(f.type)) return 0.0f;
  int32_t raw;
  std::memcpy(&raw, &current_[f.offset], 4);
  // Mouse movement is returned as raw counts, outside [-1, 1]; the caller must scale it by the
  // kind.
  if (isSystemMouse()) {
    _kind = object_relative_axis;
    return static_cast<float>(raw);
  }
  _kind = object_absolute_axis;
  // An axis without a usable range reads 0 rather than a division by an empty range.
  int32_t min, max;
  if (!getRange(static_cast<uint32_t>(i), min, max)) return 0.0f;
  // Maps the range to [-1, 1]: with a range of 0 to 1000, 750 gives 0.5. Doubles keep max - min
  // from overflowing 32 bits.
  return static_cast<float>((static_cast<double>(raw) - min) / (static_cast<double>(max) - min) * 2.0 - 1.0);
}

void controller_device_c::loadEffects() {
  if (guid_ == diGuidSysKeyboard || guid_ == diGuidSysMouse) return;
  effectStarted_ = false;
  for (const std::string& file : findEffectFiles()) {
    const std::string path = std::string(effectFolder) + "\\" + file;
    effectFiles_.emplace_back();
    // The name is kept without its extension, the form playEffect compares with.
    effectFiles_.back().name = file.substr(0, file.size() - std::strlen(effectExtension));
    di_result_t r = device_->enumEffectsInFile(
        resolveNativePath(path).c_str(),
        [&](const di_file_effect_s& _effect) {
          std::unique_ptr<di_effect_c> created;
          // Answering true goes on to the next effect, so one that cannot be created does not cost
          // the rest of the file.
          if (device_->createEffect(_effect, created) != di_ok || !created) return true;
          // Only the first effect created is started and stopped here; the flag skips this for the
          // later ones in all files.
          if (!effectStarted_) {
            created->start(1, di_es_solo);
            created->stop();
            effectStarted_ = true;
          }
          effectFiles_.back().effects.push_back(std::move(created));
          return true;
        },
        di_fef_default);
    if (r == di_err_bad_file) writeLoadLogLine("force-feedback effect file " + toldText(path) + " is damaged; skipped");
  }
}

bool controller_device_c::playEffect(const std::string& _file) {
  bool played = false;
  for (ff_effect_file_c& f : effectFiles_) {
    if (!equalsNoCase(f.name, _file)) continue;
    // start stands before the || so that it runs for each effect, even after one has already
    // succeeded.
    for (std::unique_ptr<di_effect_c>& e : f.effects) played = e->start(1, 0) == di_ok || played;
  }
  return played;
}
