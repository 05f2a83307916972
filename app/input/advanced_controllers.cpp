/*
 * Turns the state of the input devices into binding values from -1 to 1, and rebinds a control to
 * whatever the player moves or releases. An update polls the devices once and then evaluates the
 * bindings in order. A binding with its pair flag set forms two opposite halves with the one after
 * it, and an active half writes the negated value into the other. Rebinding starts with
 * beginCapture, which records a baseline, and goes on with pollCapture until that returns true.
 * Bindings hold plain pointers to devices that the device list owns.
 */
#include "app/input/advanced_controllers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

advanced_controllers_c::advanced_controllers_c(void* _window, di_factory_t _factory) : devices_(std::move(_factory)) {
  devices_.setUp(_window);
}

advanced_controllers_c::~advanced_controllers_c() {
  // Bindings point at devices: forget them before the devices go.
  bindings_.clear();
}

void advanced_controllers_c::update(float _elapsed) {
  devices_.poll();
  for (size_t i = 0; i < bindings_.size(); ++i) updateBinding(i, _elapsed);
}

void advanced_controllers_c::updateBinding(size_t _i, float _elapsed) {
  const size_t n = bindings_.size();
  controller_binding_c& b = bindings_[_i];
  const bool pairedPrev = _i > 0 && bindings_[_i - 1].pair;
  // The flag sits on the first half of a pair; on the last binding of the list it has no effect.
  const bool pairedNext = b.pair && _i + 1 < n;
  // Value and delta keep their last state while the device is missing or not ready.
  if (!b.device || !b.device->isReady()) return;

  controller_object_kind_e kind;
  const float a = b.device->readObject(b.objectKey, kind);
  float s = 0.0f;
  switch (kind) {
    case object_absolute_axis:
      // The position replaces the value instead of adding to it: a reading of 0.5 gives value -0.5
      // and delta -1.5, and a pair partner gets 0.5.
      b.value = -a;
      b.delta = -3.0f * a;
      s = a;
      break;
    case object_relative_axis:
      // Movement adds up: with mouseSpeed_ at 100, a reading of 20 moves the value by 0.2.
      s = pairedPrev ? -a : a;
      b.value += s / mouseSpeed_;
      b.delta = s / mouseSpeed_;
      break;
    case object_button:
      // Both halves pull their own value down and so push the partner's up. Two held buttons with
      // equal readings and ramp times therefore cancel out, short of the limits.
      s = (pairedPrev || pairedNext) ? -a : a;
      // The ramp time is how long a full reading takes to move the value by 1: with 0.5 and an
      // elapsed 0.1, each update adds 0.2.
      if (b.rampTime != 0.0f) b.value += s * _elapsed / b.rampTime;
      else if (pairedPrev || pairedNext) b.value += s;
      else b.value = s;
      b.delta = 3.0f * s;
      // Springs back only while the button is up. The max and min stop at zero, so 0.05 with a
      // step of 0.1 ends at 0 and does not swing to the other side.
      if (b.centringTime != 0.0f && s == 0.0f) {
        const float step = _elapsed / b.centringTime;
        if (b.value > 0.0f) b.value = std::max(b.value - step, 0.0f);
        if (b.value < 0.0f) b.value = std::min(b.value + step, 0.0f);
      }
      break;
  }
  b.value = std::clamp(b.value, -1.0f, 1.0f);
  // Done after the clamp, so the partner stays in range too. An idle half writes nothing,
  // otherwise it would overwrite what the active one has just set.
  if (pairedNext && s != 0.0f) bindings_[_i + 1].value = -b.value;
  if (pairedPrev && s != 0.0f) bindings_[_i - 1].value = -b.value;
}

void advanced_controllers_c::beginCapture(uint32_t _binding) {
  captureTarget_ = _binding;
  devices_.poll();
  for (const std::unique_ptr<controller_device_c>& d : devices_.getDevices()) {
    if (!d->isReady()) continue;
    std::vector<uint8_t>& previous = d->getPreviousState();
    // The mouse is measured from zero, the other devices from where they stand now, so that a
    // lever resting off centre is not taken for a movement.
    if (d->isSystemMouse()) std::fill(previous.begin(), previous.end(), 0);
    else previous = d->getCurrentState();
  }
}

bool advanced_controllers_c::capturable(const controller_device_c& _device, uint32_t _key, bool _axis) const {
  const size_t t = captureTarget_;
  for (size_t g = 0; g < bindings_.size(); ++g) {
    if (g == t) continue;
    // With target 4, binding 5 is the partner if 4 has the pair flag, and binding 3 if 3 has it.
    // Partners may share one axis, its two directions, but not one button. The target must be a
    // valid index here.
    const bool partner = (g == t + 1 && bindings_[t].pair) || (g + 1 == t && bindings_[g].pair);
    if (_axis && partner) continue;
    if (bindings_[g].device == &_device && bindings_[g].objectKey == _key) return false;
  }
  return true;
}

bool advanced_controllers_c::pollCapture() {
  devices_.poll();
  controller_device_c* device = nullptr;
  uint32_t index = 0;
  bool axis = false;
  for (const std::unique_ptr<controller_device_c>& d : devices_.getDevices()) {
    if (!d->isReady() || d->getObjectCount() == 0) continue;
    const std::vector<uint8_t>& current = d->getCurrentState();
    std::vector<uint8_t>& previous = d->getPreviousState();
    const std::vector<di_object_format_s>& formats = d->getObjectFormats();
    for (uint32_t j = 0; j < formats.size(); ++j) {
      const di_object_format_s& f = formats[j];
      bool candidate = false;
      if (f.type & di_obj_button) {
        // A button is taken when it is released.
        if (current[f.offset] & 0x80) {
          previous[f.offset] = 0x80;
        } else if (previous[f.offset] & 0x80) {
          // Forgets the press, so one release counts once even if the capture is refused below.
          previous[f.offset] = 0;
          candidate = true;
        }
      } else if (f.type & di_obj_axis) {
        int32_t cur, prev;
        std::memcpy(&cur, &current[f.offset], 4);
        std::memcpy(&prev, &previous[f.offset], 4);
        if (d->isSystemMouse()) {
          // Widened to 64 bits because the difference of two 32-bit values can overflow.
          candidate = std::llabs(static_cast<long long>(cur) - prev) > captureMouseCounts;
        } else {
          int32_t min, max;
          // Measures the change in half ranges: on an axis from -1000 to 1000, a move of 300 gives
          // 0.3. Without a known range the division is skipped.
          candidate = d->getRange(j, min, max) &&
                      std::fabs(static_cast<double>(cur) - prev) / (static_cast<double>(max) - min) * 2.0 > captureAxisChange;
        }
      }
      // The first candidate in device and object order wins. The loops still run on, to keep the
      // press states of the remaining buttons current.
      if (candidate && !device) {
        device = d.get();
        index = j;
        axis = (f.type & di_obj_axis) != 0;
      }
    }
  }
  // The range check has to precede capturable, which indexes bindings_ with the target.
  if (!device || captureTarget_ >= bindings_.size()) return false;
  const uint32_t key = device->getObjectKeys()[index];
  if (!capturable(*device, key, axis)) return false;
  controller_binding_c& t = bindings_[captureTarget_];
  t.device = device;
  // The GUID is stored beside the pointer because bindDevice finds the device by it.
  t.deviceGuid = device->getGuid();
  t.objectKey = key;
  t.objectName = device->getObjectNames()[index];
  return true;
}

bool advanced_controllers_c::playEffect(const std::string& _file) {
  bool played = false;
  // The call stands left of the || so that every ready device plays the effect, not just the first
  // that succeeds.
  for (const std::unique_ptr<controller_device_c>& d : devices_.getDevices())
    if (d->isReady()) played = d->playEffect(_file) || played;
  return played;
}

void advanced_controllers_c::bindDevice(controller_binding_c& _binding) {
  if (controller_device_c* d = devices_.find(_binding.deviceGuid)) {
    _binding.device = d;
    _binding.objectName = d->objectNameOf(_binding.objectKey);
    return;
  }
  // A device that is not attached: the binding moves to the system keyboard, named after its
  // second key; the key itself is kept.
  controller_device_c* keyboard = devices_.find(diGuidSysKeyboard);
  _binding.device = keyboard;
  // Without a keyboard the binding keeps its GUID and name but has no device, and updates pass
  // over it.
  if (!keyboard) return;
  _binding.deviceGuid = diGuidSysKeyboard;
  const std::vector<std::string>& names = keyboard->getObjectNames();
  _binding.objectName = names.size() > 1 ? names[1] : std::string();
}
