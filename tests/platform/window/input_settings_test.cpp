/*
 * Checks that settings are read through one current query object, which a scope replaces and puts
 * back when it ends. A getter returns false and leaves its argument alone when the setting is
 * unknown.
 */
#include "platform/window/input_settings.h"

#include <gtest/gtest.h>

TEST(input_settings_test, TheSystemReportsEverySettingUnreadableAndLeavesTheValue) {
  const input_settings_c& system = input_settings_c::get();
  int value = 1234;
  EXPECT_FALSE(system.getKeyboardDelay(value));
  EXPECT_FALSE(system.getKeyboardSpeed(value));
  EXPECT_FALSE(system.getWheelScrollLines(value));
  EXPECT_FALSE(system.getCaretBlinkTime(value));
  EXPECT_EQ(1234, value);
}

TEST(input_settings_test, AnInstalledQueryAnswersUntilItsScopeEnds) {
  const input_settings_c* system = &input_settings_c::get();
  fake_input_settings_c fake;
  fake.keyboardSpeed = 31;
  {
    input_settings_scope_c scope(fake);
    EXPECT_EQ(&fake, &input_settings_c::get());
    int value = -1;
    EXPECT_TRUE(input_settings_c::get().getKeyboardSpeed(value));
    EXPECT_EQ(31, value);
    value = -1;
    // Only the speed was given to the fake, so the delay stays unreadable.
    EXPECT_FALSE(input_settings_c::get().getKeyboardDelay(value));
    EXPECT_EQ(-1, value);
    {
      fake_input_settings_c inner;
      input_settings_scope_c nested(inner);
      EXPECT_EQ(&inner, &input_settings_c::get());
    }
    // The inner scope brings back the query it replaced, not the system's.
    EXPECT_EQ(&fake, &input_settings_c::get());
  }
  EXPECT_EQ(system, &input_settings_c::get());
}
