/*
 * Checks how devices are listed, set up, read and polled, using fakes whose calls can be made to
 * fail. The first tests build a controller_device_list_c or a single controller_device_c and look
 * at set-up: which devices are kept, how objects are laid out in the state, and what a failing
 * step leaves behind. The later ones use the shared fixture, where a change to a fake becomes
 * visible only after a poll, and cover value conversion and recovery of a lost device.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/app/input/input_test_support.h"

namespace {

std::string setUpError(int _step) {
  return "Description:\n\n\nFile <advanced_controllers_device>\nLine " + std::to_string(_step);
}

TEST(ControllerDeviceList, ListsOnlyMiceKeyboardsAndGameControllersInOrder) {
  auto flight = fakeJoystick(2, 0x17);  // other device types are ignored
  auto remote = fakeJoystick(3, 0x11);
  // An extra bit above the device type must not keep the pad from being recognised.
  auto pad = fakeJoystick(4, di_devtype_gamepad | 0x0100);
  auto wheel = fakeJoystick(5, di_devtype_driving);
  controller_device_list_c list(fakeFactory({fakeMouse(), flight, fakeKeyboard(), remote, pad, wheel}));
  list.setUp(nullptr);
  ASSERT_TRUE(list.isCreated());
  std::vector<std::string> names;
  for (auto& d : list.getDevices()) names.push_back(d->getName());
  EXPECT_EQ(names, (std::vector<std::string>{"Mouse", "Keyboard", "Stick 4", "Stick 5"}));
  for (auto& d : list.getDevices()) EXPECT_TRUE(d->isReady());
  // With the two ignored devices gone, the pad is third in the list although it was offered fifth.
  EXPECT_EQ(list.find(pad->info.instanceGuid), list.getDevices()[2].get());
  EXPECT_EQ(list.find(flight->info.instanceGuid), nullptr);
}

TEST(ControllerDeviceList, FailingInterfaceLeavesTheListEmpty) {
  controller_device_list_c list(fakeFactory({fakeKeyboard()}, true));
  list.setUp(nullptr);
  EXPECT_FALSE(list.isCreated());
  EXPECT_TRUE(list.getDevices().empty());
  // Polling the empty list must do nothing rather than fail.
  list.poll();
}

TEST(ControllerDevice, EachFailingSetUpStepThrowsItsStepAndLeavesTheDeviceNotReady) {
  // These are the values of fake_call_e. Each round uses a new stick, so exactly one step fails at
  // a time.
  for (int step : {54, 59, 64, 70, 74, 87, 89}) {
    SCOPED_TRACE(step);
    auto stick = fakeJoystick();
    stick->failures[step] = di_err_generic;
    fake_input_c input;
    input.devices = {stick};
    controller_device_c device(stick->info.instanceGuid, "Stick");
    try {
      device.setUp(input, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const std::exception& _e) {
      EXPECT_EQ(_e.what(), setUpError(step));
    }
    EXPECT_FALSE(device.isReady());
    controller_object_kind_e kind;
    // A device that is not ready still answers: objects read as zero and polling reports failure.
    EXPECT_EQ(device.readObject(0, kind), 0.0f);
    EXPECT_FALSE(device.poll());
  }
}

TEST(ControllerDevice, ANonZeroSuccessCodeInSetUpIsAFailureToo) {
  auto stick = fakeJoystick();
  // In DirectInput this code counts as success, yet set-up accepts nothing but di_ok.
  stick->failures[call_acquire] = di_noeffect;
  fake_input_c input;
  input.devices = {stick};
  controller_device_c device(stick->info.instanceGuid, "Stick");
  EXPECT_THROW(device.setUp(input, nullptr), std::exception);
}

TEST(ControllerDeviceList, AFailingDeviceStaysListedAndTheNextIsSetUp) {
  auto broken = fakeJoystick(1);
  broken->failures[call_format] = di_err_invalid_param;
  auto good = fakeJoystick(2);
  controller_device_list_c list(fakeFactory({broken, good}));
  // The error of the first device must not escape from the list's set-up, or the second would not
  // be reached.
  list.setUp(nullptr);
  ASSERT_EQ(list.getDevices().size(), 2u);
  EXPECT_FALSE(list.getDevices()[0]->isReady());
  EXPECT_TRUE(list.getDevices()[1]->isReady());
  list.poll();
  EXPECT_EQ(broken->polls, 0);
  EXPECT_EQ(good->polls, 1);
}

TEST(ControllerDevice, FormatPacksButtonsInBytesAndAlignsAxes) {
  auto d = std::make_shared<fake_device_s>();
  d->info.instanceGuid = {9, 9, 9, {9}};
  d->info.devType = di_devtype_joystick;
  // A button takes one byte and an axis four, aligned to four. B0 goes to 0, X moves from 1 to 4,
  // B1 and B2 take 8 and 9, Y moves from 10 to 12 and B3 takes 16. The 17 bytes are rounded up to
  // a state of 20. The hat gets no place.
  d->objects = {{48, di_obj_pshbutton | diMakeInstance(0), 0, "B0"},
                {0, di_obj_absaxis | diMakeInstance(0), 0, "X"},
                {32, di_obj_pov | diMakeInstance(0), 0, "Hat"},
                {49, di_obj_tglbutton | diMakeInstance(1), 0, "B1"},
                {50, di_obj_pshbutton | diMakeInstance(2), 0, "B2"},
                {4, di_obj_absaxis | diMakeInstance(1), 0, "Y"},
                {51, di_obj_pshbutton | diMakeInstance(3), 0, "B3"}};
  fake_input_c input;
  input.devices = {d};
  controller_device_c device(d->info.instanceGuid, "Pad");
  device.setUp(input, nullptr);
  std::vector<uint32_t> offsets;
  for (auto& f : device.getObjectFormats()) offsets.push_back(f.offset);
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 8, 9, 12, 16}));
  EXPECT_EQ(device.getObjectKeys(), (std::vector<uint32_t>{48, 0, 49, 50, 4, 51}));
  EXPECT_EQ(device.getObjectNames(), (std::vector<std::string>{"B0", "X", "B1", "B2", "Y", "B3"}));
  EXPECT_EQ(device.getObjectCount(), 6u);
  EXPECT_EQ(device.getCurrentState().size(), 20u);
  EXPECT_EQ(d->cooperativeCalls, 1);
  EXPECT_EQ(d->formatFlags, di_df_absaxis);
}

TEST(ControllerDevice, MouseAndKeyboardKeepTheDefaultCooperativeLevel) {
  auto keyboard = fakeKeyboard();
  auto mouse = fakeMouse();
  controller_device_list_c list(fakeFactory({keyboard, mouse}));
  list.setUp(nullptr);
  EXPECT_EQ(keyboard->cooperativeCalls, 0);
  EXPECT_EQ(mouse->cooperativeCalls, 0);
  // Relative mode makes the mouse report the counts moved, while the keyboard's format is absolute
  // like a stick's.
  EXPECT_EQ(mouse->formatFlags, di_df_relaxis);
  EXPECT_EQ(keyboard->formatFlags, di_df_absaxis);
}

TEST_F(ControllersTest, ReadObjectGivesKindAndValue) {
  // With the range 0 to 1000, raw 0 reads -1 and 750 reads 0.5. Mouse counts are passed on
  // unscaled. The hat and the unknown key 999 both read as a button that is up.
  stick->min = 0;
  stick->max = 1000;
  stick->axes[0] = 0;
  stick->axes[4] = 750;
  stick->press(48);
  mouse->axes[4] = -37;
  keyboard->press(keyA);
  controllers->update(0.01f);
  struct case_s {
    std::shared_ptr<fake_device_s> device;
    uint32_t key;
    controller_object_kind_e kind;
    float value;
  } cases[] = {{stick, 0, object_absolute_axis, -1.0f}, {stick, 4, object_absolute_axis, 0.5f},
               {stick, 48, object_button, 1.0f},        {stick, 49, object_button, 0.0f},
               {stick, 32, object_button, 0.0f},        {stick, 999, object_button, 0.0f},
               {mouse, 4, object_relative_axis, -37.0f}, {mouse, 0, object_relative_axis, 0.0f},
               {keyboard, keyA, object_button, 1.0f},   {keyboard, keyZ, object_button, 0.0f}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.key);
    controller_object_kind_e kind;
    EXPECT_FLOAT_EQ(device(c.device)->readObject(c.key, kind), c.value);
    EXPECT_EQ(kind, c.kind);
  }
}

TEST_F(ControllersTest, AnAxisWithAnEmptyRangeReadsZero) {
  // Normalising divides by the width of the range, which is zero here.
  stick->min = stick->max = 5;
  stick->axes[0] = 5;
  controllers->update(0.01f);
  controller_object_kind_e kind;
  EXPECT_EQ(device(stick)->readObject(0, kind), 0.0f);
  EXPECT_EQ(kind, object_absolute_axis);
}

TEST_F(ControllersTest, ALostDeviceIsReacquiredAndAFailedPollKeepsTheOldState) {
  stick->press(48);
  controllers->update(0.01f);
  controller_object_kind_e kind;
  EXPECT_EQ(device(stick)->readObject(48, kind), 1.0f);

  // Lost, re-acquired at the second try: the new state is read.
  stick->pollResult = di_err_input_lost;
  stick->acquireResults = {di_err_input_lost, di_ok};
  stick->press(48, false);
  EXPECT_TRUE(device(stick)->poll());
  EXPECT_EQ(device(stick)->readObject(48, kind), 0.0f);

  // Lost for good (another application has it): the old state stays.
  stick->press(48, true);
  // Only one refusal is queued, and a further try would reach the base class's acquire. The
  // refusal must therefore end the attempts of this poll.
  stick->acquireResults = {di_err_other_app_has_prio};
  EXPECT_FALSE(device(stick)->poll());
  EXPECT_EQ(device(stick)->readObject(48, kind), 0.0f);
}

TEST_F(ControllersTest, ADeviceLostWhileAnotherApplicationHasItComesBackLater) {
  stick->press(48);
  controllers->update(0.01f);
  stick->lost = true;
  stick->acquireResults = {di_err_other_app_has_prio, di_err_other_app_has_prio};
  stick->press(48, false);
  controller_object_kind_e kind;
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(device(stick)->poll());
    EXPECT_EQ(device(stick)->readObject(48, kind), 1.0f);  // the old state stays
  }
  // Nothing has to be set up again: the next poll gets the device back and sees the button
  // released.
  stick->lost = false;
  EXPECT_TRUE(device(stick)->poll());
  EXPECT_EQ(device(stick)->readObject(48, kind), 0.0f);
}

TEST_F(ControllersTest, ADeviceThatStaysLostDoesNotHangThePoll) {
  stick->pollResult = di_err_input_lost;
  stick->acquireResults.assign(1000, di_err_input_lost);
  EXPECT_FALSE(device(stick)->poll());
  // Each attempt takes one result from the queue, so what remains shows that the poll stopped
  // exactly at the limit.
  EXPECT_EQ(stick->acquireResults.size(), 1000u - controller_device_c::maxReacquireAttempts);
}

}  // namespace
