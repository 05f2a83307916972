#pragma once
// The 29 named input actions the game reads instead of devices: each slot is bound by name to one
// binding of the advanced controllers and updated from it once per simulation sub-step, with a
// value (an axis position in -1..1 or a button's 0/1) and whether it went down in this update.
// The application object owns the tables and forwards its action operations here.

#include <cstdint>
#include <string>

class advanced_controllers_c;

// What the actions read of the application's settings; the application object fills it.
struct input_settings_s {
  int steersMode = 0;        // 1 flips the sense of "up"
  bool invertXAxis = false;
  bool invertYAxis = false;
  float mouseSensitivity = 0.33f;
  std::string registryPath;  // the application's registry path, below "Software\"
};

enum input_action_e {
  action_up = 0,
  action_left,
  action_thrust_up,
  action_fire,
  action_fire_secondary,
  action_change_secondary,
  action_objective,
  action_camera,
  action_pause,
  action_strafe_left,
  action_weapon1,
  action_weapon2,
  action_weapon3,
  action_look,
  action_quick_save,
  action_attack,
  action_help,
  action_follow,
  action_patrol,
  action_f1,
  action_f2,
  action_f3,
  action_f4,
  action_f5,
  action_hud_color,
  action_boost,
  action_wheels,
  action_flaps,
  action_bay,
  action_count
};

class input_actions_c {
public:
  static constexpr int actionCount = action_count;
  static const char* const actionNames[actionCount];
  static constexpr const char* actionsFile = "actions.accfg";
  static constexpr const char* registryKeyFormat = "Software\\%s";
  static constexpr const char* dataCorrupted = "Game data corrupted.";
  static constexpr uint32_t configVersion = 100;
  // A gap longer than longPause between updates counts as pauseStep seconds.
  static constexpr float longPause = 0.25f;
  static constexpr float pauseStep = 0.24f;
  // The step with which the resets flush the devices.
  static constexpr float flushStep = 0.01f;

  // The settings are read at each use; they must outlive the tables.
  explicit input_actions_c(const input_settings_s& _settings);

  // The controllers the actions read (not owned; null without controllers). The tables are reset:
  // their binding indexes belonged to the previous controllers.
  void setControllers(advanced_controllers_c* _controllers) {
    controllers_ = _controllers;
    resetActions();
  }
  advanced_controllers_c* getControllers() const { return controllers_; }

  // Every slot unbound, every state, value and look value 0.
  void resetActions();
  // Binds the slots to the bindings by name (case-insensitive; the last of equal names wins).
  void mapActions();
  // Loads the bindings (registry first when asked, else or then the file, which is written back
  // to the registry), sets the mouse speed and maps. Throws std::runtime_error dataCorrupted when
  // neither holds bindings.
  void loadActions(bool _fromRegistry);
  // One update at the time _now (seconds).
  void updateActions(float _now);
  // The two resets that flush stale device values. After the drain a control still held (its
  // binding not at rest) reads no press until it has been let go: a key held across a pause or a
  // resume does not act again as a new press.
  void drainActions();
  void flushActions();

  float getActionValue(int _slot) const { return value_[checked(_slot)]; }
  bool isActionPressed(int _slot) const { return state_[checked(_slot)] == 1; }
  // A pressed action reads pressed again after the next update.
  void holdAction(int _slot);
  // The value as an axis of the player's fighter: buttons and mouse axes have the opposite sense.
  float getActionAxis(int _slot) const;
  float getLookValue(int _i) const { return look_[_i & 1]; }
  float getLookAccumulator(int _i) const { return lookAccumulator_[_i & 1]; }
  void setLookAccumulator(int _i, float _value) { lookAccumulator_[_i & 1] = _value; }
  int getBindingIndex(int _slot) const { return binding_[checked(_slot)]; }
  int getState(int _slot) const { return state_[checked(_slot)]; }
  float getLastUpdateTime() const { return lastUpdate_; }

private:
  static int checked(int _slot);
  // The bound binding's index when it is valid, else -1.
  int boundBinding(int _slot) const;
  // update(flushStep), then the bound bindings' values 0 (all, or all but "thrust up"). With
  // _held, each slot's entry is set when its binding read other than 0 before the reset.
  void flushBindings(bool _keepThrust, bool* _held = nullptr);

  const input_settings_s& settings_;
  advanced_controllers_c* controllers_ = nullptr;
  float lookAccumulator_[2] = {};
  int binding_[actionCount];
  int state_[actionCount];
  float value_[actionCount];
  // Held at the last drain and not let go since: the slot reads no press.
  bool waitRelease_[actionCount];
  float look_[2] = {};
  float lastUpdate_ = 0.0f;
};
