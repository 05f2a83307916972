/*
 * Ties an object's lifetime to the core's list of states: construction adds it and destruction, or
 * an earlier explicit leave, removes it. The tick count doubles as the active flag, with -1 for
 * inactive, and activate and tick check it to reject calls out of order.
 */
#include "app/core/app_state.h"

#include <iostream>
#include <stdexcept>

#include "app/core/application.h"
#include "foundation/text/told_line.h"

app_state_c::app_state_c(const char* _name) {
  if (!_name || !*_name)
    throw std::logic_error(NO_NAME_ERROR);
  application_c* core = application_c::getInstance();
  if (!core)
    throw std::logic_error(NO_APPLICATION_ERROR);
  name_ = _name;
  core->addState(this);
  registered_ = true;
}

// By now the derived part is gone, so a deactivate triggered from here is the base one.
app_state_c::~app_state_c() { leaveApplication(); }

void app_state_c::leaveApplication() noexcept {
  if (!registered_)
    return;
  // Cleared before the removal, so a second call, such as the base destructor's, does nothing.
  registered_ = false;
  application_c* core = application_c::getInstance();
  if (!core)
    return;
  try {
    core->removeState(this);
  } catch (const std::exception& e) {
    // What the error says may hold a script's text: told once, cut to a line's bound.
    try {
      static told_lines_c lines("states left with an error", std::cerr);
      lines.tell("state '" + name_ + "' left with an error: " + e.what());
    } catch (...) {
    }
  } catch (...) {
    std::cerr << "state '" << name_ << "' left with an error" << std::endl;
  }
}

void app_state_c::activate(void*) {
  if (tickCount_ != -1)
    throw std::logic_error(ALREADY_ACTIVE_ERROR);
  tickCount_ = 0;
}

void app_state_c::deactivate() { tickCount_ = -1; }

bool app_state_c::tickWhileInactive() { return false; }

void app_state_c::tick(double) {
  // After activation the count is 0, which passes; only -1 is refused.
  if (tickCount_ < 0)
    throw std::logic_error(NOT_ACTIVE_ERROR);
  if (tickCount_ < MAX_TICK_COUNT)
    ++tickCount_;
}

void app_state_c::setInactive(bool) {}

void app_state_c::onDeviceLost() {}

void app_state_c::onDeviceReset() {}
