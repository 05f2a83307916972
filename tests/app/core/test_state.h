/*
 * Lets tests see what the core asks of a state: calls become text in a shared log, and tick()
 * stores its time and frame step at the same index of two vectors.
 */
#pragma once
// A plain application state that records its calls.

#include "app/core/app_state.h"
#include "tests/app/core/fakes.h"

class test_state_c : public app_state_c {
public:
  test_state_c(const char* _name, call_log_t& _log) : app_state_c(_name), log(_log) {}
  void activate(void* _parameter) override {
    app_state_c::activate(_parameter);
    log.push_back("activate " + getName() + " " + (_parameter ? (const char*)_parameter : "-"));
  }
  void deactivate() override {
    log.push_back("deactivate " + getName());
    app_state_c::deactivate();
  }
  bool tickWhileInactive() override { return tickInactive; }
  void tick(double _time) override {
    app_state_c::tick(_time);
    ticks.push_back(_time);
    steps.push_back(application_c::getInstance()->getFrameStep());
  }
  void setInactive(bool _inactive) override {
    log.push_back(std::string("state inactive ") + (_inactive ? "1" : "0"));
  }

  // Held by reference, so the log must outlive the state.
  call_log_t& log;
  bool tickInactive = false;
  std::vector<double> ticks;
  std::vector<double> steps;
};
