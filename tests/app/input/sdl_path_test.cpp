// The input actions over the real SDL back end: a virtual joystick and pushed key events.

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"

namespace {

class SdlActions : public ::testing::Test {
protected:
  input_settings_s settings;
  input_actions_c actions{settings};
  std::unique_ptr<advanced_controllers_c> controllers;
  int index = -1;
  SDL_Joystick* handle = nullptr;
  float now = 1.0f;

  void SetUp() override {
    // The joystick subsystem must be up before a virtual joystick can be attached.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0);
    // Two axes, two buttons and no hats. The result is a device index, negative on failure; the
    // axis calls need the handle opened from it.
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 0);
    ASSERT_GE(index, 0);
    handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    // Built after the joystick is attached, so that the device list can include it.
    controllers.reset(new advanced_controllers_c(nullptr));
    actions.setControllers(controllers.get());
  }
  // Undoes SetUp() in reverse: the actions drop their pointer before the controllers are
  // destroyed, and the handle is closed before its device is detached.
  void TearDown() override {
    actions.setControllers(nullptr);
    controllers.reset();
    SDL_JoystickClose(handle);
    SDL_JoystickDetachVirtual(index);
    // A key event still queued here would otherwise reach the next test.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }
  // Finds the fixture's joystick by copying the 16 bytes of its SDL GUID unchanged into the list's
  // own GUID type, so the list must keep the same byte order.
  controller_device_c* stick() {
    SDL_JoystickGUID g = SDL_JoystickGetGUID(handle);
    di_guid_s guid;
    std::memcpy(&guid, g.data, 16);
    return controllers->getDeviceList().find(guid);
  }
  void bind(controller_device_c* _device, uint32_t _key, const char* _name) {
    controller_binding_c b;
    b.name = _name;
    b.device = _device;
    b.deviceGuid = _device->getGuid();
    b.objectKey = _key;
    controllers->getBindings().push_back(b);
  }
  // Fills in only the type, state and scancode; the keycode stays zero, so a binding has to
  // respond to the scancode alone.
  void key(SDL_Scancode _code, bool _down) {
    SDL_Event e{};
    e.type = _down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = _down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = _code;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // Moves the time on by 0.04 s before passing it, so the first step runs at 1.04 and no two steps
  // share a time.
  void step() { actions.updateActions(now += 0.04f); }
};

TEST_F(SdlActions, AVirtualJoystickAxisMovesTheBoundAction) {
  controller_device_c* device = stick();
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(device->isReady());
  // Key 4 is the second axis, the one moved below as axis 1; the first axis has key 0.
  bind(device, 4, "up");
  actions.mapActions();
  // Both ends must give exactly full scale with the sign turned round, although the raw range
  // reaches one further on the negative side: -32768 gives 1 and 32767 gives -1.
  SDL_JoystickSetVirtualAxis(handle, 1, -32768);
  step();
  EXPECT_FLOAT_EQ(actions.getActionValue(action_up), 1.0f);
  EXPECT_TRUE(actions.isActionPressed(action_up));
  SDL_JoystickSetVirtualAxis(handle, 1, 32767);
  step();
  EXPECT_FLOAT_EQ(actions.getActionValue(action_up), -1.0f);
}

TEST_F(SdlActions, TwoIdenticalPadsAreTwoDevices) {
  const int twinIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 0);
  ASSERT_GE(twinIndex, 0);
  SDL_Joystick* twin = SDL_JoystickOpen(twinIndex);
  ASSERT_NE(twin, nullptr);
  // The controllers are rebuilt so that their list takes in the twin. The actions let go of the
  // old ones first and stay detached, as this test updates the controllers directly.
  actions.setControllers(nullptr);
  controllers.reset(new advanced_controllers_c(nullptr));

  controller_device_c* first = stick();
  ASSERT_NE(first, nullptr);
  controller_device_c* second = nullptr;
  // The twin is recognised as another entry with the same name. It needs a GUID of its own, or a
  // lookup could not tell the two pads apart.
  for (const auto& d : controllers->getDeviceList().getDevices())
    if (d.get() != first && d->getName() == first->getName()) second = d.get();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second->getGuid(), first->getGuid());
  EXPECT_EQ(controllers->getDeviceList().find(second->getGuid()), second);
  EXPECT_TRUE(second->isReady());

  bind(first, 0, "left");
  bind(second, 0, "right");
  SDL_JoystickSetVirtualAxis(handle, 0, -32768);
  SDL_JoystickSetVirtualAxis(twin, 0, 32767);
  controllers->update(0.01f);
  // The binding holds the negated normalised axis: -1 on the first pad, +1 on the twin.
  EXPECT_FLOAT_EQ(controllers->getBindings()[0].value, 1.0f);
  EXPECT_FLOAT_EQ(controllers->getBindings()[1].value, -1.0f);

  // The controllers go before the twin's handle is closed; TearDown() then resets an empty pointer
  // and closes the first pad.
  controllers.reset();
  SDL_JoystickClose(twin);
  SDL_JoystickDetachVirtual(twinIndex);
}

TEST_F(SdlActions, AnInjectedKeyEventMovesAKeyboardBinding) {
  controller_device_c* keyboard = controllers->getDeviceList().find(diGuidSysKeyboard);
  ASSERT_NE(keyboard, nullptr);
  bind(keyboard, 0x39, "fire");  // space
  actions.mapActions();
  // A step with no key down shows that the action rests at 0 before the press.
  step();
  EXPECT_EQ(actions.getActionValue(action_fire), 0.0f);
  key(SDL_SCANCODE_SPACE, true);
  step();
  EXPECT_TRUE(actions.isActionPressed(action_fire));
  EXPECT_EQ(actions.getActionValue(action_fire), 1.0f);
  // The key is still held here. Pressed reports only the step in which the key went down, so it is
  // false again without a release.
  step();
  EXPECT_FALSE(actions.isActionPressed(action_fire));
  key(SDL_SCANCODE_SPACE, false);
  step();
  EXPECT_EQ(actions.getActionValue(action_fire), 0.0f);
}

TEST_F(SdlActions, CaptureTakesAMovedJoystickAxis) {
  // Starts from a keyboard binding, so the capture must replace the device, the key and the object
  // name.
  bind(controllers->getDeviceList().find(diGuidSysKeyboard), 0x01, "left");
  controllers->beginCapture(0);
  // Moved only after the capture began, so that it shows as a change from rest; 20000 is about 61%
  // of full travel, so a capture does not need the axis at its end.
  SDL_JoystickSetVirtualAxis(handle, 0, 20000);
  ASSERT_TRUE(controllers->pollCapture());
  EXPECT_EQ(controllers->getBindings()[0].device, stick());
  EXPECT_EQ(controllers->getBindings()[0].objectKey, 0u);
  EXPECT_EQ(controllers->getBindings()[0].objectName, "X Axis");
}

}  // namespace
