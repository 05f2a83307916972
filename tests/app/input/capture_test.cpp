/*
 * Checks how a binding is given a new key, button or axis. Each test calls beginCapture for a
 * binding index, changes a fake device, and expects pollCapture to return true once it has written
 * the new object into the binding. The change must come after beginCapture, since movement is
 * judged against the state at that point. Table tests rebuild the controllers for each row.
 */
#include <gtest/gtest.h>

#include "tests/app/input/input_test_support.h"

namespace {

TEST_F(ControllersTest, AKeyHeldWhenCaptureBeginsIsTakenWhenReleased) {
  size_t t = bind(keyboard, keyEsc, "fire");
  keyboard->press(keySpace);
  controllers->beginCapture(static_cast<uint32_t>(t));
  // While the key stays down nothing is taken, however often it is polled; the release completes
  // the capture.
  EXPECT_FALSE(controllers->pollCapture());
  EXPECT_FALSE(controllers->pollCapture());
  keyboard->press(keySpace, false);
  ASSERT_TRUE(controllers->pollCapture());
  EXPECT_EQ(binding(t).objectKey, keySpace);
  EXPECT_EQ(binding(t).objectName, "Space");
  EXPECT_EQ(binding(t).device, device(keyboard));
  EXPECT_EQ(binding(t).deviceGuid, diGuidSysKeyboard);

  // Released before the first poll: a key is still taken, but the mouse starts from a cleared
  // state, so its button (the click that picked the binding) is not.
  const struct {
    std::shared_ptr<fake_device_s> device;
    uint32_t key;
    bool taken;
  } cases[] = {{keyboard, keySpace, true}, {mouse, 12, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    makeControllers();
    const size_t target = bind(keyboard, keyEsc, "fire");
    c.device->press(c.key);
    controllers->beginCapture(static_cast<uint32_t>(target));
    c.device->press(c.key, false);
    EXPECT_EQ(controllers->pollCapture(), c.taken);
    EXPECT_FALSE(controllers->pollCapture());
  }
}

TEST_F(ControllersTest, CaptureThresholds) {
  // A mouse needs 16 counts in either direction. A stick axis must move by more than 0.15 of its
  // normalised value: with the range 0 to 200, raw 100 reads 0, 116 reads 0.16 and 84 reads -0.16.
  struct case_s {
    std::shared_ptr<fake_device_s> device;
    uint32_t key;
    int32_t min, max, before, after;
    bool taken;
  } cases[] = {
      {mouse, 0, 0, 0, 0, 15, false}, {mouse, 0, 0, 0, 0, 16, true},   {mouse, 4, 0, 0, 0, -16, true},
      {stick, 0, 0, 200, 100, 115, false},  // exactly 0.15 normalised
      {stick, 0, 0, 200, 100, 116, true},   {stick, 4, 0, 200, 100, 84, true},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.after);
    makeControllers();
    size_t t = bind(keyboard, keyEsc, "t");
    c.device->min = c.min;
    c.device->max = c.max;
    c.device->axes = {{c.key, c.before}};
    controllers->beginCapture(static_cast<uint32_t>(t));
    c.device->axes = {{c.key, c.after}};
    EXPECT_EQ(controllers->pollCapture(), c.taken);
    if (c.taken) {
      EXPECT_EQ(binding(t).objectKey, c.key);
      EXPECT_EQ(binding(t).device, device(c.device));
    }
    // The fake devices outlive makeControllers, so a mouse left at -16 would still report movement
    // during the stick rows.
    c.device->axes.clear();
  }
}

TEST_F(ControllersTest, AnObjectBoundElsewhereIsRefusedExceptAnAxisForThePairPartner) {
  stick->min = 0;
  stick->max = 200;
  size_t other = bind(stick, 0, "other");
  size_t t = bind(keyboard, keyEsc, "t");
  controllers->beginCapture(static_cast<uint32_t>(t));
  stick->axes[0] = 150;
  EXPECT_FALSE(controllers->pollCapture());
  EXPECT_EQ(binding(t).objectKey, keyEsc);

  // The same axis offered to the partner of a pair is taken.
  binding(other).pair = 1;
  // Back to -1 normalised before the new capture starts, so that 150, which reads 0.5, counts as a
  // movement again.
  stick->axes[0] = 0;
  controllers->beginCapture(static_cast<uint32_t>(t));
  stick->axes[0] = 150;
  EXPECT_TRUE(controllers->pollCapture());
  EXPECT_EQ(binding(t).objectKey, 0u);

  // A button bound to the partner is still refused.
  size_t button = bind(stick, 48, "button", 0.0f, 0.0f, true);
  size_t partner = bind(keyboard, keyEsc, "partner");
  stick->axes[0] = 0;
  // Pressed before the capture and released after it, which is enough for a free button to be
  // taken.
  stick->press(48);
  controllers->beginCapture(static_cast<uint32_t>(partner));
  stick->press(48, false);
  EXPECT_FALSE(controllers->pollCapture());
  (void)button;
}

TEST_F(ControllersTest, NothingMovedCapturesNothing) {
  size_t t = bind(keyboard, keyEsc, "t");
  controllers->beginCapture(static_cast<uint32_t>(t));
  EXPECT_FALSE(controllers->pollCapture());
  controllers->beginCapture(99);  // no such binding
  keyboard->press(keyA);
  controllers->pollCapture();
  keyboard->press(keyA, false);
  EXPECT_FALSE(controllers->pollCapture());
}

}  // namespace
