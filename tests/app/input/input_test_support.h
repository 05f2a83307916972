/*
 * Gives tests a fixture whose controllers are built from a fake keyboard, mouse and joystick.
 * SetUp() builds the controllers before each test, bind() appends a binding to them with its
 * device looked up in their list, and binding() reaches it by the index bind() returned.
 */
#pragma once
// Controllers over fake devices, with helpers to add bindings and run updates.

#include <gtest/gtest.h>

#include <memory>

#include "app/input/advanced_controllers.h"
#include "tests/app/input/fake_input.h"

class ControllersTest : public ::testing::Test {
protected:
  std::shared_ptr<fake_device_s> keyboard = fakeKeyboard();
  std::shared_ptr<fake_device_s> mouse = fakeMouse();
  std::shared_ptr<fake_device_s> stick = fakeJoystick();
  std::unique_ptr<advanced_controllers_c> controllers;

  void SetUp() override { makeControllers(); }

  // Can be called again to rebuild over the same fakes; the old bindings go with the old object,
  // so a test must bind afresh.
  void makeControllers() {
    controllers.reset(new advanced_controllers_c(nullptr, fakeFactory({keyboard, mouse, stick})));
  }
  controller_device_c* device(const std::shared_ptr<fake_device_s>& _d) {
    return controllers->getDeviceList().find(_d->info.instanceGuid);
  }
  // Appends a binding of the object to the controllers; returns its index.
  size_t bind(const std::shared_ptr<fake_device_s>& _d, uint32_t _key, const std::string& _name = "x",
              float _ramp = 0.0f, float _centring = 0.0f, bool _pair = false) {
    controller_binding_c b;
    b.name = _name;
    b.device = device(_d);
    b.deviceGuid = _d->info.instanceGuid;
    b.objectKey = _key;
    b.rampTime = _ramp;
    b.centringTime = _centring;
    b.pair = _pair;
    controllers->getBindings().push_back(b);
    return controllers->getBindings().size() - 1;
  }
  controller_binding_c& binding(size_t _i) { return controllers->getBindings()[_i]; }
};
