#pragma once
// An application state: one mode of the whole program that owns the screen while it is current.
// The base names the state, registers it with the application core, counts its ticks and
// guards the order of calls.

#include "foundation/text/string.h"

class app_state_c {
public:
  // Error texts.
  static constexpr const char* NO_NAME_ERROR = "Can't create state without name";
  static constexpr const char* NO_APPLICATION_ERROR = "Can't create state without application";
  static constexpr const char* ALREADY_ACTIVE_ERROR =
      "Can't activate state becouse it is already active";
  static constexpr const char* NOT_ACTIVE_ERROR = "Can't call tick() becouse state is not active";
  // The tick count stops rising here.
  static constexpr int MAX_TICK_COUNT = 100;

  // Registers with the application core. Throws std::logic_error for a null or empty name and
  // when no core exists.
  explicit app_state_c(const char* _name);
  // Leaves the core's list (switching away first when current). Never throws.
  virtual ~app_state_c();
  app_state_c(const app_state_c&) = delete;
  app_state_c& operator=(const app_state_c&) = delete;

  // Tick count := 0. Throws std::logic_error when already active.
  virtual void activate(void* _parameter);
  // Tick count := -1.
  virtual void deactivate();
  // Whether the state is ticked while the window is inactive.
  virtual bool tickWhileInactive();
  // Counts the tick up to MAX_TICK_COUNT. Throws std::logic_error when not active.
  virtual void tick(double _time);
  virtual void setInactive(bool _inactive);
  virtual void onDeviceLost();
  virtual void onDeviceReset();

  const string_c& getName() const { return name_; }
  // -1 while not active; 0 on the first tick since activation.
  int getTickCount() const { return tickCount_; }

protected:
  // Leaves the core's list once (switching away first when current), so that a derived state
  // can leave while its own deactivate still runs. Errors are written to the error stream.
  void leaveApplication() noexcept;

private:
  string_c name_;
  int tickCount_ = -1;
  bool registered_ = false;
};
