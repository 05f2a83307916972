/*
 * Checks the input layer over SDL as a game would use it: list devices, create one by its GUID,
 * set a data format, acquire it, poll, and read a block of state bytes. Each test gets a fresh
 * di_input_c from the fixture, whose helpers do the format, acquire, poll and read steps in that
 * order. Input comes from events pushed into SDL's queue or from a virtual joystick, so no one has
 * to touch a real device. The queue and the attached joysticks belong to the whole process, so
 * tests flush events and detach joysticks before the next one runs.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/dinput8/dinput8.h"

namespace {

class SdlInput : public ::testing::Test {
protected:
  std::unique_ptr<di_input_c> input;

  // A fatal failure here makes gtest skip the test body, so tests use input without checking it.
  void SetUp() override { ASSERT_EQ(diCreate(di_version, input), di_ok); }

  // Gathers the objects in the order the device reports them, which tests rely on when they index
  // the result. The callback returns true to go on to the next object.
  std::vector<di_object_instance_s> objectsOf(di_device_c& _device) {
    std::vector<di_object_instance_s> objects;
    _device.enumObjects([&](const di_object_instance_s& _o) { objects.push_back(_o); return true; }, di_obj_all);
    return objects;
  }
  // Sets a format that puts every button or axis at its native offset.
  std::vector<di_object_format_s> nativeFormat(di_device_c& _device, uint32_t _size, uint32_t _flags) {
    std::vector<di_object_format_s> format;
    // A hat is neither an axis nor a button, so it gets no entry; a joystick's hat is read through
    // its direction buttons instead.
    for (const di_object_instance_s& o : objectsOf(_device))
      if (o.type & (di_obj_axis | di_obj_button)) format.push_back({nullptr, o.offset, o.type, 0});
    // _size is the length of the whole state block and must reach past the last object: a joystick
    // whose last button is at 55 needs 56.
    di_data_format_s f = {24, 16, _flags, _size, static_cast<uint32_t>(format.size()), format.data()};
    EXPECT_EQ(_device.setDataFormat(f), di_ok);
    EXPECT_EQ(_device.acquire(), di_ok);
    return format;
  }
  // Needs a device that has a format and is acquired, as nativeFormat leaves it; _size must equal
  // that format's size, or getDeviceState refuses it.
  std::vector<uint8_t> state(di_device_c& _device, uint32_t _size) {
    // The filler is neither 0 nor 0x80, so a byte the device fails to write cannot pass for a
    // button that is up or down.
    std::vector<uint8_t> s(_size, 0xEE);
    EXPECT_TRUE(diSucceeded(_device.poll()));
    EXPECT_EQ(_device.getDeviceState(_size, s.data()), di_ok);
    return s;
  }
  // Copies the four bytes out rather than casting the pointer, which keeps clear of alignment and
  // aliasing trouble. _offset + 4 must not exceed the state's size.
  int32_t axis(const std::vector<uint8_t>& _state, uint32_t _offset) {
    int32_t v;
    std::memcpy(&v, &_state[_offset], 4);
    return v;
  }
};

TEST_F(SdlInput, SystemKeyboardAndMouseComeFirstWithTheirFixedIdentities) {
  std::vector<di_device_instance_s> devices;
  input->enumDevices(di_class_all, [&](const di_device_instance_s& _d) { devices.push_back(_d); return true; },
                     di_edfl_attached_only);
  // At least two, not exactly two: joysticks attached to the machine may follow the keyboard and
  // the mouse.
  ASSERT_GE(devices.size(), 2u);
  EXPECT_EQ(devices[0].instanceGuid, diGuidSysKeyboard);
  // The kind of device is in the low byte of devType; the mask drops whatever the higher bits
  // hold.
  EXPECT_EQ(devices[0].devType & 0xFF, di_devtype_keyboard);
  EXPECT_EQ(devices[1].instanceGuid, diGuidSysMouse);
  EXPECT_EQ(devices[1].devType & 0xFF, di_devtype_mouse);
  std::unique_ptr<di_device_c> none;
  EXPECT_EQ(input->createDevice(di_guid_s{1, 2, 3, {4}}, none), di_err_device_not_reg);
}

TEST_F(SdlInput, KeyboardKeysAreButtonsInAscendingCodeOrder) {
  std::unique_ptr<di_device_c> keyboard;
  ASSERT_EQ(input->createDevice(diGuidSysKeyboard, keyboard), di_ok);
  std::vector<di_object_instance_s> keys = objectsOf(*keyboard);
  ASSERT_GT(keys.size(), 100u);
  EXPECT_EQ(keys[0].offset, 0x01u);
  EXPECT_EQ(keys[0].name, "Esc");
  EXPECT_EQ(keys[1].offset, 0x02u);
  EXPECT_EQ(keys[1].name, "1");
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].type & 0xFF, di_obj_pshbutton);
    // Strictly less, so two keys sharing one offset fail as well as keys out of order.
    if (i) EXPECT_LT(keys[i - 1].offset, keys[i].offset);
  }
  di_device_instance_s info;
  ASSERT_EQ(keyboard->getDeviceInfo(info), di_ok);
  EXPECT_EQ(info.instanceGuid, diGuidSysKeyboard);
}

TEST_F(SdlInput, PushedKeyEventsReachTheKeyboardState) {
  std::unique_ptr<di_device_c> keyboard;
  ASSERT_EQ(input->createDevice(diGuidSysKeyboard, keyboard), di_ok);
  nativeFormat(*keyboard, 256, di_df_absaxis);
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.state = SDL_PRESSED;
  // Only the scancode is set, not the key symbol, so the keyboard has to find its key by scancode.
  e.key.keysym.scancode = SDL_SCANCODE_A;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // SDL_PushEvent copies the event, so the same variable can be altered and pushed again.
  e.key.keysym.scancode = SDL_SCANCODE_UP;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  std::vector<uint8_t> s = state(*keyboard, 256);
  // 0x1E is A and 0xC8 is the up arrow; 0x2C had no event and shows that other keys stay up.
  EXPECT_EQ(s[0x1E], 0x80);
  EXPECT_EQ(s[0xC8], 0x80);
  EXPECT_EQ(s[0x2C], 0);
  e.type = SDL_KEYUP;
  e.key.state = SDL_RELEASED;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  SDL_PushEvent(&e);
  s = state(*keyboard, 256);
  // Only A was released. The up arrow had no new event and must still read down, so the state is
  // carried from one read to the next.
  EXPECT_EQ(s[0x1E], 0);
  EXPECT_EQ(s[0xC8], 0x80);
  e.key.keysym.scancode = SDL_SCANCODE_UP;
  SDL_PushEvent(&e);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A key or a mouse button pressed and released between two reads of its device's state (a quick
// tap in one long frame of a busy game) reads down in the next state, once; a held one reads down
// in every state, and the other device's read leaves a tap for its own.
TEST_F(SdlInput, ATapBetweenTwoReadsReadsDownOnce) {
  std::unique_ptr<di_device_c> keyboard, mouse;
  ASSERT_EQ(input->createDevice(diGuidSysKeyboard, keyboard), di_ok);
  ASSERT_EQ(input->createDevice(diGuidSysMouse, mouse), di_ok);
  nativeFormat(*keyboard, 256, di_df_absaxis);
  nativeFormat(*mouse, 20, di_df_relaxis);
  // A first read of each device settles its state, so what follows comes only from the events
  // below.
  state(*keyboard, 256);
  state(*mouse, 20);
  const auto key = [](Uint32 _type, SDL_Scancode _code) {
    SDL_Event e{};
    e.type = _type;
    e.key.state = _type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = _code;
    SDL_PushEvent(&e);
  };
  // Sets the type and the button but not button.state, so the mouse must tell a press from a
  // release by the event's type.
  const auto button = [](Uint32 _type, Uint8 _button) {
    SDL_Event e{};
    e.type = _type;
    e.button.button = _button;
    SDL_PushEvent(&e);
  };
  key(SDL_KEYDOWN, SDL_SCANCODE_F7);
  key(SDL_KEYUP, SDL_SCANCODE_F7);
  key(SDL_KEYDOWN, SDL_SCANCODE_A);
  button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT);
  button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT);
  // The keyboard is read twice before the mouse is read at all; the right button's tap has to
  // outlast both reads.
  std::vector<uint8_t> keys = state(*keyboard, 256);
  EXPECT_EQ(0x80, keys[0x41]);  // F7, tapped
  EXPECT_EQ(0x80, keys[0x1E]);  // A, held
  keys = state(*keyboard, 256);
  EXPECT_EQ(0, keys[0x41]);
  EXPECT_EQ(0x80, keys[0x1E]);
  std::vector<uint8_t> buttons = state(*mouse, 20);
  EXPECT_EQ(0x80, buttons[13]);
  buttons = state(*mouse, 20);
  EXPECT_EQ(0, buttons[13]);
  // The hold was already reported by earlier reads, so this release shows at once, with no extra
  // read as down.
  key(SDL_KEYUP, SDL_SCANCODE_A);
  EXPECT_EQ(0, state(*keyboard, 256)[0x1E]);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(SdlInput, MouseCountsAreRelativeToTheLastRead) {
  std::unique_ptr<di_device_c> mouse;
  ASSERT_EQ(input->createDevice(diGuidSysMouse, mouse), di_ok);
  std::vector<di_object_instance_s> objects = objectsOf(*mouse);
  // The three axes take offsets 0, 4 and 8, four bytes each; the other five objects start at 12,
  // one byte each. The last ends at 17, within the 20 bytes of state used below.
  ASSERT_EQ(objects.size(), 8u);
  EXPECT_EQ(objects[0].name, "X Axis");
  EXPECT_EQ(objects[2].offset, 8u);
  EXPECT_EQ(objects[3].offset, 12u);
  EXPECT_EQ(objects[0].type & 0xFF, di_obj_relaxis);
  nativeFormat(*mouse, 20, di_df_relaxis);
  // Takes up any motion counted so far, so the sums below start from zero.
  state(*mouse, 20);

  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.xrel = 5;
  e.motion.yrel = -3;
  SDL_PushEvent(&e);
  // The same motion twice, to show that counts add up between reads: 5 + 5 = 10 across and -3 - 3
  // = -6 down.
  SDL_PushEvent(&e);
  // SDL_Event is a union, so the motion's values share memory with the wheel's fields; each new
  // kind of event starts from a fresh one.
  e = SDL_Event{};
  e.type = SDL_MOUSEWHEEL;
  e.wheel.y = 1;
  SDL_PushEvent(&e);
  e = SDL_Event{};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.button = SDL_BUTTON_RIGHT;
  SDL_PushEvent(&e);
  std::vector<uint8_t> s = state(*mouse, 20);
  EXPECT_EQ(axis(s, 0), 10);
  EXPECT_EQ(axis(s, 4), -6);
  // One notch of the wheel counts as 120 on the third axis.
  EXPECT_EQ(axis(s, 8), 120);
  EXPECT_EQ(s[12], 0);
  EXPECT_EQ(s[13], 0x80);
  // Reading used up the motion, so the axis is back at 0, while the button, still held, stays
  // down: axes are relative here, buttons are not.
  s = state(*mouse, 20);
  EXPECT_EQ(axis(s, 0), 0);
  EXPECT_EQ(s[13], 0x80);
  e.type = SDL_MOUSEBUTTONUP;
  SDL_PushEvent(&e);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(SdlInput, DataFormatAndStateRules) {
  std::unique_ptr<di_device_c> mouse;
  ASSERT_EQ(input->createDevice(diGuidSysMouse, mouse), di_ok);
  di_object_format_s x = {nullptr, 0, di_obj_relaxis | diMakeInstance(0), 0};
  // Asks for an absolute axis with instance 7, which the mouse does not have.
  di_object_format_s missing = {nullptr, 0, di_obj_absaxis | diMakeInstance(7), 0};
  // Each row is a format and the answer it must get. The four refused rows differ from the
  // accepted first one in a single field: the first size, the state size (3 bytes for a 4-byte
  // axis), the object asked for, or a null array with a count of 1.
  struct case_s {
    di_data_format_s format;
    di_result_t result;
  } cases[] = {{{24, 16, di_df_relaxis, 4, 1, &x}, di_ok},
               {{20, 16, di_df_relaxis, 4, 1, &x}, di_err_invalid_param},
               {{24, 16, di_df_relaxis, 3, 1, &x}, di_err_invalid_param},  // the axis does not fit
               {{24, 16, di_df_relaxis, 4, 1, &missing}, di_err_invalid_param},
               {{24, 16, di_df_relaxis, 4, 1, nullptr}, di_err_invalid_param}};
  for (const case_s& c : cases) EXPECT_EQ(mouse->setDataFormat(c.format), c.result);
  uint8_t buffer[8];
  // A format alone is not enough: until acquire, both reading and polling are refused.
  EXPECT_EQ(mouse->getDeviceState(4, buffer), di_err_not_acquired);
  EXPECT_EQ(mouse->poll(), di_err_not_acquired);
  // The last four formats were refused, yet acquiring works and the state is 4 bytes long: a
  // refused format leaves the accepted one in force.
  ASSERT_EQ(mouse->acquire(), di_ok);
  // The size must match the format's exactly; a larger buffer is refused too.
  EXPECT_EQ(mouse->getDeviceState(8, buffer), di_err_invalid_param);
  EXPECT_EQ(mouse->getDeviceState(4, buffer), di_ok);
  EXPECT_EQ(mouse->setDataFormat(cases[0].format), di_err_generic);  // not while acquired
  di_prop_range_s range{{sizeof(di_prop_range_s), sizeof(di_prop_header_s), 0, di_ph_byoffset}, 0, 0};
  EXPECT_EQ(mouse->getProperty(di_prop_range, range.header), di_err_unsupported);  // relative axis
  std::unique_ptr<di_effect_c> effect;
  EXPECT_EQ(mouse->createEffect(di_file_effect_s{}, effect), di_err_unsupported);
}

// Adds a virtual joystick with 3 axes, 4 buttons and 1 hat, attached after the input object was
// created. Tests set its controls through handle, while the device under test opens the joystick
// for itself.
class SdlVirtualJoystick : public SdlInput {
protected:
  // -1 and a null handle mean nothing to undo; TearDown goes by them, so a test that detaches the
  // joystick itself must put them back.
  int index = -1;
  SDL_Joystick* handle = nullptr;

  void SetUp() override {
    SdlInput::SetUp();
    index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 4, 1);
    ASSERT_GE(index, 0) << SDL_GetError();
    handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
  }
  // Closes the handle before detaching. The index is a position in SDL's device list, so a test
  // that attaches another joystick after this one detaches it first, which keeps the index valid.
  void TearDown() override {
    if (handle) SDL_JoystickClose(handle);
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }
  // Copies SDL's 16 GUID bytes unchanged, the form in which the layer names the joystick's model.
  // The handle must still be open.
  di_guid_s guid() {
    SDL_JoystickGUID g = SDL_JoystickGetGUID(handle);
    di_guid_s d;
    std::memcpy(&d, g.data, 16);
    return d;
  }
};

TEST_F(SdlVirtualJoystick, IsListedWithAxesHatAndButtons) {
  std::vector<di_device_instance_s> devices;
  input->enumDevices(di_class_all, [&](const di_device_instance_s& _d) { devices.push_back(_d); return true; },
                     di_edfl_attached_only);
  // Keyboard, mouse and the virtual joystick: an exact count, so a real joystick attached to the
  // machine would fail this test.
  ASSERT_EQ(devices.size(), 3u);
  EXPECT_EQ(devices[2].instanceGuid, guid());
  EXPECT_EQ(devices[2].devType & 0xFF, di_devtype_driving);

  std::unique_ptr<di_device_c> stick;
  ASSERT_EQ(input->createDevice(guid(), stick), di_ok);
  std::vector<uint32_t> offsets;
  std::vector<std::string> names;
  for (const di_object_instance_s& o : objectsOf(*stick)) {
    offsets.push_back(o.offset);
    names.push_back(o.name);
  }
  // Axes at 0, 4 and 8, the hat at 32, the four buttons at 48 to 51, then the hat's four
  // directions as buttons of their own at 52 to 55.
  EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 8, 32, 48, 49, 50, 51, 52, 53, 54, 55}));
  EXPECT_EQ(names[3], "Hat 0");
  EXPECT_EQ(names[8], "Hat 0 Up");
  EXPECT_EQ(names[11], "Hat 0 Left");
}

TEST_F(SdlVirtualJoystick, StateFollowsTheJoystick) {
  std::unique_ptr<di_device_c> stick;
  ASSERT_EQ(input->createDevice(guid(), stick), di_ok);
  // With no window given there is no focus to wait for, so the exclusive foreground level does not
  // hold back the reads.
  ASSERT_EQ(stick->setCooperativeLevel(nullptr, di_scl_exclusive | di_scl_foreground), di_ok);
  nativeFormat(*stick, 56, di_df_absaxis);
  // SDL applies values set on a virtual joystick only at its next joystick update, so the poll
  // inside state has to bring them in.
  SDL_JoystickSetVirtualAxis(handle, 0, -32768);
  SDL_JoystickSetVirtualAxis(handle, 2, 32767);
  SDL_JoystickSetVirtualButton(handle, 1, 1);
  // A diagonal sets two hat bits at once, so two direction buttons must read down together, 52 and
  // 55.
  SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_UP | SDL_HAT_LEFT);
  std::vector<uint8_t> s = state(*stick, 56);
  EXPECT_EQ(axis(s, 0), -32768);
  EXPECT_EQ(axis(s, 4), 0);
  EXPECT_EQ(axis(s, 8), 32767);
  EXPECT_EQ(s[48], 0);
  EXPECT_EQ(s[49], 0x80);
  EXPECT_EQ(s[52], 0x80);  // hat up
  EXPECT_EQ(s[53], 0);
  EXPECT_EQ(s[55], 0x80);  // hat left
  // Asks by offset for the axis at 4. Only the header is passed, yet min and max are filled in, so
  // it must be the header inside a whole di_prop_range_s with its sizes set.
  di_prop_range_s range{{sizeof(di_prop_range_s), sizeof(di_prop_header_s), 4, di_ph_byoffset}, 0, 0};
  ASSERT_EQ(stick->getProperty(di_prop_range, range.header), di_ok);
  EXPECT_EQ(range.min, -32768);
  EXPECT_EQ(range.max, 32767);
}

// A joystick button pressed and released between two reads (its press and release events seen in
// one long frame) reads down in the next state, once, as a key does.
TEST_F(SdlVirtualJoystick, AButtonTappedBetweenTwoReadsReadsDownOnce) {
  std::unique_ptr<di_device_c> stick;
  ASSERT_EQ(input->createDevice(guid(), stick), di_ok);
  nativeFormat(*stick, 56, di_df_absaxis);
  state(*stick, 56);
  SDL_Event e{};
  e.type = SDL_JOYBUTTONDOWN;
  // Joystick events carry the instance ID, not the index used to attach or open the joystick.
  e.jbutton.which = SDL_JoystickInstanceID(handle);
  e.jbutton.button = 2;
  e.jbutton.state = SDL_PRESSED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  e.type = SDL_JOYBUTTONUP;
  e.jbutton.state = SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
  // Button 2 is at 48 + 2 = 50. The virtual button itself was never set, so only the pushed events
  // can make it read down.
  EXPECT_EQ(0x80, state(*stick, 56)[50]);
  EXPECT_EQ(0, state(*stick, 56)[50]);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

TEST_F(SdlVirtualJoystick, TwoIdenticalJoysticksAreTwoInstancesEachOpeningItsOwn) {
  // The same type and counts as the fixture's joystick give the same model GUID, so the two can be
  // told apart only by their instance GUIDs.
  const int twinIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 4, 1);
  ASSERT_GE(twinIndex, 0) << SDL_GetError();
  SDL_Joystick* twin = SDL_JoystickOpen(twinIndex);
  ASSERT_NE(twin, nullptr);

  std::vector<di_device_instance_s> devices;
  input->enumDevices(di_class_all, [&](const di_device_instance_s& _d) { devices.push_back(_d); return true; },
                     di_edfl_attached_only);
  ASSERT_EQ(devices.size(), 4u);
  // One model, two instances; the first keeps the model's identity.
  EXPECT_EQ(devices[2].productGuid, guid());
  EXPECT_EQ(devices[3].productGuid, guid());
  EXPECT_EQ(devices[2].instanceGuid, guid());
  EXPECT_NE(devices[3].instanceGuid, devices[2].instanceGuid);

  // Each instance opens its own joystick: the first pad at one end, the twin at the other.
  SDL_JoystickSetVirtualAxis(handle, 0, -32768);
  // Opposite ends of the axis, so opening the wrong joystick gives the wrong sign rather than a
  // value that happens to match.
  SDL_JoystickSetVirtualAxis(twin, 0, 32767);
  int32_t read[2] = {0, 0};
  for (int d = 0; d < 2; ++d) {
    std::unique_ptr<di_device_c> stick;
    // Entries 0 and 1 are the keyboard and the mouse, so the two joysticks are at 2 + d.
    ASSERT_EQ(input->createDevice(devices[2 + d].instanceGuid, stick), di_ok);
    di_device_instance_s info;
    ASSERT_EQ(stick->getDeviceInfo(info), di_ok);
    EXPECT_EQ(info.instanceGuid, devices[2 + d].instanceGuid);
    ASSERT_EQ(stick->setCooperativeLevel(nullptr, di_scl_exclusive | di_scl_foreground), di_ok);
    nativeFormat(*stick, 56, di_df_absaxis);
    read[d] = axis(state(*stick, 56), 0);
  }
  EXPECT_EQ(read[0], -32768);
  EXPECT_EQ(read[1], 32767);

  SDL_JoystickClose(twin);
  SDL_JoystickDetachVirtual(twinIndex);
}

TEST_F(SdlVirtualJoystick, AJoystickOfAnotherModelAfterItKeepsItsModelsIdentity) {
  // Stored bindings name a lone device by its model's identity, whatever is attached before it.
  const int otherIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 2, 0);
  ASSERT_GE(otherIndex, 0) << SDL_GetError();
  std::vector<di_device_instance_s> devices;
  input->enumDevices(di_class_all, [&](const di_device_instance_s& _d) { devices.push_back(_d); return true; },
                     di_edfl_attached_only);
  // Detached before the checks, so a failed one cannot leave the extra joystick to later tests;
  // the list was already collected.
  SDL_JoystickDetachVirtual(otherIndex);
  ASSERT_EQ(devices.size(), 4u);
  EXPECT_EQ(devices[2].instanceGuid, guid());
  EXPECT_NE(devices[3].productGuid, guid());
  // The only one of its model, so its instance GUID is simply the model's, although another
  // joystick comes before it.
  EXPECT_EQ(devices[3].instanceGuid, devices[3].productGuid);
}

TEST_F(SdlVirtualJoystick, AnUnpluggedJoystickIsLostAndCannotBeAcquired) {
  std::unique_ptr<di_device_c> stick;
  ASSERT_EQ(input->createDevice(guid(), stick), di_ok);
  nativeFormat(*stick, 56, di_df_absaxis);
  // Unplugs the joystick while the device under test still has it acquired, and clears both
  // members so that TearDown does not close or detach it again.
  SDL_JoystickClose(handle);
  handle = nullptr;
  SDL_JoystickDetachVirtual(index);
  index = -1;
  SDL_JoystickUpdate();
  // The two calls answer differently: polling reports that the input was lost, while trying to
  // acquire again reports that the device is gone.
  EXPECT_EQ(stick->poll(), di_err_input_lost);
  EXPECT_EQ(stick->acquire(), di_err_unplugged);
}

TEST_F(SdlVirtualJoystick, AnExclusiveDeviceWithoutTheWindowFocusWaitsForIt) {
  // The dummy driver needs no display. The hint has to be set before the video subsystem starts,
  // since that is when SDL picks its driver.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("input", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr);
  ASSERT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS);
  {
    // The device was given the window, so the inner block destroys it before the window goes.
    std::unique_ptr<di_device_c> stick;
    ASSERT_EQ(input->createDevice(guid(), stick), di_ok);
    ASSERT_EQ(stick->setCooperativeLevel(window, di_scl_exclusive | di_scl_foreground), di_ok);
    nativeFormat(*stick, 56, di_df_absaxis);  // the first acquisition does not need the focus
    EXPECT_EQ(stick->poll(), di_err_input_lost);
    // The joystick is still attached, so the refusal names another application's priority, not an
    // unplugged device, and a later try can succeed.
    EXPECT_EQ(stick->acquire(), di_err_other_app_has_prio);
    EXPECT_EQ(stick->poll(), di_err_input_lost);  // still wanted: the user tries again later
    uint8_t buffer[56];
    EXPECT_EQ(stick->getDeviceState(56, buffer), di_err_not_acquired);
  }
  SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
