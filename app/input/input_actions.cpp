/*
 * Turns the values of named bindings into a state and a value for each action slot. loadActions
 * fetches the bindings and mapActions matches their names to slots; updateActions then refreshes
 * the slots from the controllers, and the hold, drain and flush calls change what it left behind.
 * A slot stores an index into the controllers' binding list, or -1 when nothing is bound.
 */
#include "app/input/input_actions.h"

#include <stdexcept>

#include "app/input/advanced_controllers.h"
#include "foundation/text/string.h"

// A name's position is its slot number, so the order must match the action constants.
const char* const input_actions_c::actionNames[actionCount] = {
    "up",       "left",      "thrust up", "fire",        "fire secondary", "change-secondary",
    "objective", "camera",   "pause",     "strafe_left", "weapon1",        "weapon2",
    "weapon3",  "look",      "quick_save", "attack",     "help",           "follow",
    "patrol",   "f1",        "f2",        "f3",          "f4",             "f5",
    "hud_color", "boost",    "wheels",    "flaps",       "bay"};

namespace {
const char* const badSlot = "int input_actions_c::checked(int _slot)";
}

input_actions_c::input_actions_c(const input_settings_s& _settings) : settings_(_settings) { resetActions(); }

int input_actions_c::checked(int _slot) {
  if (_slot < 0 || _slot >= actionCount) throw std::invalid_argument(badSlot);
  return _slot;
}

int input_actions_c::boundBinding(int _slot) const {
  int j = binding_[_slot];
  // The list may have been resized since the slots were mapped, so the index is checked on each
  // use.
  if (j < 0 || !controllers_ || static_cast<size_t>(j) >= controllers_->getBindings().size()) return -1;
  return j;
}

void input_actions_c::resetActions() {
  lookAccumulator_[0] = lookAccumulator_[1] = 0.0f;
  for (int i = 0; i < actionCount; ++i) {
    binding_[i] = -1;
    state_[i] = 0;
    value_[i] = 0.0f;
    waitRelease_[i] = false;
  }
  look_[0] = look_[1] = 0.0f;
}

void input_actions_c::mapActions() {
  resetActions();
  if (!controllers_) return;
  const std::vector<controller_binding_c>& bindings = controllers_->getBindings();
  // When two bindings carry the same name, the later one wins.
  for (size_t j = 0; j < bindings.size(); ++j)
    for (int slot = 0; slot < actionCount; ++slot)
      if (equalsNoCase(bindings[j].name, actionNames[slot])) binding_[slot] = static_cast<int>(j);
}

void input_actions_c::loadActions(bool _fromRegistry) {
  lastUpdate_ = 0.0f;
  if (controllers_) {
    const std::string path = formatString(registryKeyFormat, settings_.registryPath.c_str()).c_str();
    // The file is read when the registry is not wanted or gives no usable configuration, and its
    // bindings are then stored in the registry.
    if (!_fromRegistry || !controllers_->loadFromRegistry(path, configVersion)) {
      if (!controllers_->loadFromFile(actionsFile)) throw std::runtime_error(dataCorrupted);
      controllers_->saveToRegistry(path, configVersion);
    }
    // Sensitivity 0 gives 900, 0.5 gives 500 and 1 gives 100.
    controllers_->setMouseSpeed((1.0f - 2.0f * settings_.mouseSensitivity) * 400.0f + 500.0f);
  }
  // Must follow the loading, since the slots hold indices into the loaded list.
  mapActions();
}

void input_actions_c::updateActions(float _now) {
  // After a long gap the step becomes pauseStep, so the bindings do not get the whole pause as
  // elapsed time.
  if (_now - lastUpdate_ > longPause) lastUpdate_ = _now - pauseStep;
  const float step = _now - lastUpdate_;
  lastUpdate_ = _now;
  if (!controllers_) return;
  controllers_->update(step);
  const std::vector<controller_binding_c>& bindings = controllers_->getBindings();

  for (int i = 0; i < actionCount; ++i) {
    const int j = boundBinding(i);
    float v = j >= 0 ? bindings[j].value : 0.0f;
    if (i == action_left && settings_.invertXAxis) v = -v;
    // Steering mode 1 and the inverted Y axis each flip the sign, so both together cancel out.
    if (i == action_up && ((settings_.steersMode == 1) != settings_.invertYAxis)) v = -v;
    if (v == 0.0f) waitRelease_[i] = false;
    // State 1 marks a press for one update: the value must jump from 0 straight to 1. State 2, set
    // by holdAction, repeats the press in the next update; storing 1 as the value keeps it from
    // counting as new afterwards.
    if (state_[i] == 2) {
      state_[i] = 1;
      value_[i] = 1.0f;
    } else {
      state_[i] = (v == 1.0f && value_[i] == 0.0f && !waitRelease_[i]) ? 1 : 0;
      value_[i] = v;
    }
  }

  if (int j = boundBinding(action_up); j >= 0) lookAccumulator_[0] += bindings[j].delta;
  if (int j = boundBinding(action_left); j >= 0)
    lookAccumulator_[1] += settings_.invertXAxis ? -bindings[j].delta : bindings[j].delta;

  // Boost switches look off before the test below, so steering keeps its values while boosting.
  if (value_[action_boost] > 0.0f) value_[action_look] = 0.0f;
  if (value_[action_look] > 0.5f) {
    // While looking, the steering values move to look_ and the steering slots read 0.
    look_[0] = value_[action_up];
    look_[1] = value_[action_left];
    value_[action_up] = value_[action_left] = 0.0f;
  } else {
    look_[0] = look_[1] = 0.0f;
  }
}

void input_actions_c::holdAction(int _slot) {
  if (state_[checked(_slot)] == 1) state_[_slot] = 2;
}

float input_actions_c::getActionAxis(int _slot) const {
  const float v = value_[checked(_slot)];
  const int j = boundBinding(_slot);
  if (j < 0) return v;
  const controller_binding_c& b = controllers_->getBindings()[j];
  if (!b.device) return v;
  controller_object_kind_e kind;
  // Read only for the kind; the value returned is the one updateActions stored.
  b.device->readObject(b.objectKey, kind);
  if (kind == object_button || b.device->isSystemMouse()) return -v;
  return v;
}

void input_actions_c::flushBindings(bool _keepThrust, bool* _held) {
  controllers_->update(flushStep);
  std::vector<controller_binding_c>& bindings = controllers_->getBindings();
  for (int i = 0; i < actionCount; ++i) {
    const int j = boundBinding(i);
    // Noted before the value is cleared below, so the caller learns what was still active.
    if (_held) _held[i] = j >= 0 && bindings[j].value != 0.0f;
    if (_keepThrust && i == action_thrust_up) continue;
    if (j >= 0) bindings[j].value = 0.0f;
  }
}

void input_actions_c::drainActions() {
  lookAccumulator_[0] = lookAccumulator_[1] = 0.0f;
  // Slots still active here must read 0 once before updateActions reports a new press. Thrust is
  // spared in this pass and cleared by the last one, which leaves waitRelease_ alone.
  if (controllers_) flushBindings(true, waitRelease_);
  for (int i = 0; i < actionCount; ++i) {
    state_[i] = 0;
    value_[i] = 0.0f;
  }
  look_[0] = look_[1] = 0.0f;
  if (controllers_) flushBindings(false);
}

void input_actions_c::flushActions() {
  lookAccumulator_[0] = lookAccumulator_[1] = 0.0f;
  if (controllers_) flushBindings(true);
  // Only steering is cleared; the other slots keep their state and value until the next update.
  state_[action_up] = state_[action_left] = 0;
  value_[action_up] = value_[action_left] = 0.0f;
}
