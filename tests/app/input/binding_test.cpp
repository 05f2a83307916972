/*
 * Checks how one controllers update turns raw device input into the value and delta stored in each
 * binding. A test adds bindings with bind(), sets a fake device, calls update() with the seconds
 * passed and reads the binding by its index. Values carry over between updates, so ramps,
 * throttles and mouse axes depend on how many updates ran and what they started from. A pair flag
 * ties a binding to the one added after it, which makes the order of the bind() calls matter.
 */
#include <gtest/gtest.h>

#include "tests/app/input/input_test_support.h"

namespace {

TEST_F(ControllersTest, LoneButtonWithoutRampReadsExactlyZeroOrOne) {
  size_t b = bind(keyboard, keySpace);
  controllers->update(0.1f);
  EXPECT_EQ(binding(b).value, 0.0f);
  keyboard->press(keySpace);
  controllers->update(0.1f);
  EXPECT_EQ(binding(b).value, 1.0f);
  EXPECT_EQ(binding(b).delta, 3.0f);
  keyboard->press(keySpace, false);
  controllers->update(0.1f);
  EXPECT_EQ(binding(b).value, 0.0f);
  EXPECT_EQ(binding(b).delta, 0.0f);
}

TEST_F(ControllersTest, RampAndCentringTimesDriveAButtonOverTime) {
  struct case_s {
    float ramp, centring;
    bool held;
    float start;
    std::vector<float> expected;  // after each update of 0.125 s
  } cases[] = {
      {0.5f, 0.0f, true, 0.0f, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}},   // full after half a second held
      {0.5f, 0.5f, false, 1.0f, {0.75f, 0.5f, 0.25f, 0.0f, 0.0f}},  // back to 0 half a second after release
      {0.0f, 0.5f, false, 1.0f, {0.0f, 0.0f}},  // without a ramp a lone button follows the key
      {0.5f, 0.5f, false, -1.0f, {-0.75f, -0.5f, -0.25f, 0.0f, 0.0f}},
      {0.5f, 0.0f, false, 0.5f, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},    // no centring: stays
      {0.0f, 0.5f, true, 0.0f, {1.0f, 1.0f, 1.0f}},                 // centring waits for the release
      {0.5f, 0.5f, true, 0.0f, {0.25f, 0.5f, 0.75f, 1.0f, 1.0f}},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ramp << " " << c.centring);
    controllers->getBindings().clear();
    size_t b = bind(keyboard, keySpace, "x", c.ramp, c.centring);
    // Written straight into the binding, since update() works on from the stored value.
    binding(b).value = c.start;
    keyboard->press(keySpace, c.held);
    for (float e : c.expected) {
      controllers->update(0.125f);
      EXPECT_FLOAT_EQ(binding(b).value, e);
    }
  }
}

TEST_F(ControllersTest, PairedButtonsFormAThrottleThatHoldsItsValue) {
  // The flag pairs this binding with the next one. Input on either is mirrored to the other with
  // the opposite sign, and a key on the flagged one drives it negative.
  size_t up = bind(keyboard, keyA, "thrust up", 0.0f, 0.0f, true);
  size_t down = bind(keyboard, keyZ, "thrust down");
  keyboard->press(keyA);
  controllers->update(0.1f);
  EXPECT_EQ(binding(up).value, -1.0f);
  EXPECT_EQ(binding(down).value, 1.0f);
  keyboard->press(keyA, false);
  keyboard->press(keyZ);
  // Each update moves the throttle by one whole unit, so going from one end to the other takes
  // two: "down" reads 1, then 0, then -1, and stays there.
  controllers->update(0.1f);
  EXPECT_EQ(binding(down).value, 0.0f);
  EXPECT_EQ(binding(up).value, 0.0f);
  controllers->update(0.1f);
  EXPECT_EQ(binding(down).value, -1.0f);
  EXPECT_EQ(binding(up).value, 1.0f);
  controllers->update(0.1f);
  EXPECT_EQ(binding(down).value, -1.0f);
  keyboard->press(keyZ, false);
  for (int i = 0; i < 3; ++i) controllers->update(0.1f);
  EXPECT_EQ(binding(up).value, 1.0f);
  EXPECT_EQ(binding(down).value, -1.0f);
  // Only input makes a partner the mirror: released, each keeps what it holds.
  binding(up).value = 0.5f;
  binding(down).value = 0.25f;
  controllers->update(0.1f);
  EXPECT_EQ(binding(up).value, 0.5f);
  EXPECT_EQ(binding(down).value, 0.25f);
}

TEST_F(ControllersTest, APairFlagOnTheLastBindingPairsWithNothing) {
  size_t b = bind(keyboard, keyA, "x", 0.0f, 0.0f, true);
  keyboard->press(keyA);
  controllers->update(0.1f);
  // With no binding after it, the flag has no effect and the key reads +1 like a lone button, not
  // -1.
  EXPECT_EQ(binding(b).value, 1.0f);
}

TEST_F(ControllersTest, MouseCountsAccumulateAndSaturate) {
  controllers->setMouseSpeed(100.0f);
  size_t x = bind(mouse, 0);
  // Stands between the two mouse axes so that its flag pairs it with the second one and leaves the
  // first alone.
  size_t paired = bind(keyboard, keyQ, "p", 0.0f, 0.0f, true);
  size_t y = bind(mouse, 4);
  mouse->axes[0] = 30;
  mouse->axes[4] = 30;
  controllers->update(0.1f);
  EXPECT_FLOAT_EQ(binding(x).value, 0.3f);
  EXPECT_FLOAT_EQ(binding(x).delta, 0.3f);
  // Paired with the previous binding, the counts are negated and mirrored onto the partner.
  EXPECT_FLOAT_EQ(binding(y).value, -0.3f);
  EXPECT_FLOAT_EQ(binding(paired).value, 0.3f);
  // Six updates of 0.3 would add up to 1.8, so the value stops at 1 while delta still shows the
  // counts of a single update.
  for (int i = 0; i < 5; ++i) controllers->update(0.1f);
  EXPECT_EQ(binding(x).value, 1.0f);
  EXPECT_FLOAT_EQ(binding(x).delta, 0.3f);
  mouse->axes[0] = 0;
  controllers->update(0.1f);
  EXPECT_EQ(binding(x).value, 1.0f);  // no centring
  EXPECT_EQ(binding(x).delta, 0.0f);
  // Adds -5 to a value of 1; the sum of -4 is cut to -1.
  mouse->axes[0] = -500;
  controllers->update(0.1f);
  EXPECT_EQ(binding(x).value, -1.0f);
}

TEST_F(ControllersTest, JoystickAxisExtremesAreStoredNegated) {
  size_t b = bind(stick, 0);
  struct case_s {
    int32_t raw;
    float value, delta;
  } cases[] = {{-32768, 1.0f, 3.0f}, {32767, -1.0f, -3.0f}};
  for (const case_s& c : cases) {
    stick->axes[0] = c.raw;
    controllers->update(0.1f);
    EXPECT_FLOAT_EQ(binding(b).value, c.value);
    // Delta is not the change in value: between the two rows the value moves by 2, yet delta reads
    // -3.
    EXPECT_FLOAT_EQ(binding(b).delta, c.delta);
  }
  stick->axes[0] = 0;
  controllers->update(0.1f);
  // The middle between the two extremes is -0.5, so raw 0 lies slightly off centre and needs a
  // tolerance.
  EXPECT_NEAR(binding(b).value, 0.0f, 1e-4f);
}

TEST_F(ControllersTest, BindingsWithoutAReadyDeviceAreSkipped) {
  size_t b = bind(keyboard, keyA);
  binding(b).device = nullptr;
  binding(b).value = 0.5f;
  keyboard->press(keyA);
  controllers->update(0.1f);
  // A skipped binding keeps its old value and is not set back to 0.
  EXPECT_EQ(binding(b).value, 0.5f);
}

TEST_F(ControllersTest, NoBindingsOnlyPollsTheDevices) {
  controllers->update(0.1f);
  EXPECT_EQ(keyboard->polls, 1);
  EXPECT_EQ(stick->polls, 1);
}

}  // namespace
