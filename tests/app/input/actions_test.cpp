/*
 * Checks how input_actions_c turns device bindings into action slots, each with a value and a
 * pressed state. A test binds controls of fake devices to action names, calls mapActions() to link
 * the names to binding indexes, then changes the devices and calls step(). Each step moves the
 * time on and updates the actions, and only then do the getters show the new input. Bindings must
 * therefore exist before mapActions(), and device changes before step(). The later tests cover the
 * two ways to clear input, drainActions() and flushActions(), and missing bindings or controllers.
 */
#include <gtest/gtest.h>

#include <vector>

#include "app/input/input_actions.h"
#include "tests/app/input/input_test_support.h"

namespace {

class ActionsTest : public ControllersTest {
protected:
  input_settings_s settings;
  // Built from settings, which must be declared above it. The actions keep looking at that same
  // object, so a test can change a setting between two steps without mapping again.
  input_actions_c actions{settings};
  float now = 1.0f;

  void SetUp() override {
    ControllersTest::SetUp();
    // The base SetUp() creates the controllers, so it has to run before this line.
    actions.setControllers(controllers.get());
  }
  // updateActions() takes a point in time, not a duration, so the fixture keeps the running time.
  // The default step of 0.04 s stays well under the limit put on long pauses.
  void step(float _dt = 0.04f) {
    now += _dt;
    actions.updateActions(now);
  }
};

TEST_F(ActionsTest, SlotsAreMappedByNameIgnoringCaseAndTheLastEqualNameWins) {
  bind(keyboard, keyA, "FIRE");
  bind(keyboard, keyZ, "Thrust Up");
  bind(keyboard, keyQ, "fire");
  bind(keyboard, keySpace, "no such action");
  actions.mapActions();
  // The bindings get indexes in the order they are added: "FIRE" is 0 and "fire" is 2, and the
  // later one takes the slot. The unknown name at index 3 is passed over without an error, and a
  // slot with no binding reads -1.
  EXPECT_EQ(actions.getBindingIndex(action_fire), 2);
  EXPECT_EQ(actions.getBindingIndex(action_thrust_up), 1);
  EXPECT_EQ(actions.getBindingIndex(action_bay), -1);
  EXPECT_STREQ(input_actions_c::actionNames[action_change_secondary], "change-secondary");
  EXPECT_STREQ(input_actions_c::actionNames[action_strafe_left], "strafe_left");
  // Slot numbers outside the table throw at either end instead of reading beyond it.
  EXPECT_THROW(actions.getActionValue(29), std::invalid_argument);
  EXPECT_THROW(actions.isActionPressed(-1), std::invalid_argument);
}

TEST_F(ActionsTest, AHeldButtonReadsPressedOnlyInItsFirstUpdate) {
  bind(keyboard, keySpace, "fire");
  actions.mapActions();
  keyboard->press(keySpace);
  std::vector<bool> pressed;
  for (int i = 0; i < 3; ++i) {
    step();
    pressed.push_back(actions.isActionPressed(action_fire));
    EXPECT_EQ(actions.getActionValue(action_fire), 1.0f);
  }
  EXPECT_EQ(pressed, (std::vector<bool>{true, false, false}));
  keyboard->press(keySpace, false);
  // The release has to be seen by an update. Without this step the key would look held throughout,
  // and the second press would not count.
  step();
  keyboard->press(keySpace);
  step();
  EXPECT_TRUE(actions.isActionPressed(action_fire));
}

// Pressed only in the update where the value becomes exactly 1.0 from exactly 0: an axis from 0 to
// a part of its travel or to its other end, or to 1.0 from anywhere but 0, is not a press.
TEST_F(ActionsTest, AnAxisReadsPressedWhenItJumpsFromZeroToExactlyOne) {
  stick->min = 0;
  stick->max = 100;
  bind(stick, 0, "camera");
  actions.mapActions();
  struct case_s {
    int32_t raw;  // 50 reads 0, 0 reads 1, 25 reads 0.5, 5 reads 0.9, 100 reads -1
    bool pressed;
  } cases[] = {{50, false}, {0, true}, {0, false}, {25, false}, {0, false},  // values 0, 1, 1, 0.5, 1
               {50, false}, {25, false}, {50, false}, {5, false},             // 0, 0.5, 0, 0.9
               {50, false}, {100, false}, {0, false},                         // 0, -1, 1
               {50, false}, {50, false}, {0, true}};                          // 0, 0, 1
  // The cases share one binding, so each is judged against the value left by the row before it.
  // Going from 25 to 0, for example, moves the value from 0.5 to 1, which is no press.
  for (const case_s& c : cases) {
    stick->axes[0] = c.raw;
    step();
    EXPECT_EQ(actions.isActionPressed(action_camera), c.pressed) << "case " << (&c - cases);
  }
}

TEST_F(ActionsTest, HoldActionReportsThePressAgainWhateverTheDeviceSays) {
  bind(keyboard, keySpace, "pause");
  actions.mapActions();
  keyboard->press(keySpace);
  step();
  // Carries the press over exactly one update: the next one still reads pressed with value 1
  // although the key is up, and the one after it follows the device again.
  actions.holdAction(action_pause);
  keyboard->press(keySpace, false);
  step();
  EXPECT_TRUE(actions.isActionPressed(action_pause));
  EXPECT_EQ(actions.getActionValue(action_pause), 1.0f);
  step();
  EXPECT_FALSE(actions.isActionPressed(action_pause));
  actions.holdAction(action_pause);  // not pressed: nothing held
  step();
  EXPECT_FALSE(actions.isActionPressed(action_pause));
}

TEST_F(ActionsTest, ALongPauseCountsAsAStepOfNearlyAQuarterSecond) {
  bind(keyboard, keySpace, "boost", 1.0f);  // a ramp shows the step the controllers got
  actions.mapActions();
  // Sets the time of the last update while the key is still up, so the pause measured below is
  // exactly 0.9 s.
  actions.updateActions(1.0f);
  keyboard->press(keySpace);
  actions.updateActions(1.9f);
  // With a ramp of one second the value equals the time the controllers were given: 0.9 s is cut
  // to 0.24 s. The last update time is still the real 1.9, so the next update adds only 0.1 and
  // gives 0.34.
  EXPECT_FLOAT_EQ(actions.getActionValue(action_boost), 0.24f);
  EXPECT_FLOAT_EQ(actions.getLastUpdateTime(), 1.9f);
  actions.updateActions(2.0f);
  EXPECT_FLOAT_EQ(actions.getActionValue(action_boost), 0.34f);
}

TEST_F(ActionsTest, LookDivertsTheSteeringAxesAndBoostCancelsIt) {
  stick->min = 0;
  stick->max = 100;
  bind(stick, 4, "up");
  bind(stick, 0, "left");
  bind(keyboard, keyA, "look");
  bind(keyboard, keyZ, "boost");
  actions.mapActions();
  stick->axes[4] = 0;    // up reads 1
  stick->axes[0] = 100;  // left reads -1
  keyboard->press(keyA);
  step();
  EXPECT_EQ(actions.getActionValue(action_up), 0.0f);
  EXPECT_EQ(actions.getActionValue(action_left), 0.0f);
  // Look value 0 takes what "up" would have read and look value 1 what "left" would have read,
  // while the two actions themselves read 0.
  EXPECT_EQ(actions.getLookValue(0), 1.0f);
  EXPECT_EQ(actions.getLookValue(1), -1.0f);
  keyboard->press(keyZ);
  step();
  // The look key is still held; boost alone makes it read 0, and the axes steer again in the same
  // update.
  EXPECT_EQ(actions.getActionValue(action_look), 0.0f);
  EXPECT_EQ(actions.getActionValue(action_up), 1.0f);
  EXPECT_EQ(actions.getLookValue(0), 0.0f);
  EXPECT_EQ(actions.getLookValue(1), 0.0f);
}

// "look" diverts the steering axes only above half its travel: held on a key that ramps up over a
// second, it reads 0.2 more at each update of 0.2 s.
TEST_F(ActionsTest, LookDivertsOnlyAboveHalfItsTravel) {
  stick->min = 0;
  stick->max = 100;
  bind(stick, 4, "up");
  bind(stick, 0, "left");
  bind(keyboard, keyA, "look", 1.0f);
  actions.mapActions();
  stick->axes[4] = 0;   // up reads 1
  stick->axes[0] = 25;  // left reads 0.5
  // Runs before the key goes down, so the ramp begins at a known time and the first measured step
  // is 0.2 s.
  step();
  keyboard->press(keyA);
  struct case_s {
    float look;
    bool diverted;
  } cases[] = {{0.2f, false}, {0.4f, false}, {0.6f, true}, {0.8f, true}};
  for (const case_s& c : cases) {
    step(0.2f);
    // The ramp adds up float steps, so the value is compared with a tolerance. This must hold
    // before the checks below mean anything.
    ASSERT_NEAR(actions.getActionValue(action_look), c.look, 1e-4f);
    EXPECT_EQ(actions.getActionValue(action_up), c.diverted ? 0.0f : 1.0f) << c.look;
    EXPECT_EQ(actions.getActionValue(action_left), c.diverted ? 0.0f : 0.5f) << c.look;
    EXPECT_EQ(actions.getLookValue(0), c.diverted ? 1.0f : 0.0f) << c.look;
    EXPECT_EQ(actions.getLookValue(1), c.diverted ? 0.5f : 0.0f) << c.look;
  }
}

// "look" on an axis held at exactly half its travel does not divert: only above half does.
TEST_F(ActionsTest, LookAtExactlyHalfItsTravelDoesNotDivert) {
  stick->min = 0;
  stick->max = 100;
  bind(stick, 0, "left");
  bind(stick, 4, "look");
  actions.mapActions();
  stick->axes[0] = 0;  // left reads 1
  struct case_s {
    int32_t raw;
    float look;
    bool diverted;
  } cases[] = {{25, 0.5f, false}, {24, 0.52f, true}, {25, 0.5f, false}};
  for (const case_s& c : cases) {
    stick->axes[4] = c.raw;
    step();
    ASSERT_NEAR(actions.getActionValue(action_look), c.look, 1e-6f) << c.raw;
    EXPECT_EQ(actions.getActionValue(action_left), c.diverted ? 0.0f : 1.0f) << c.raw;
    EXPECT_EQ(actions.getLookValue(1), c.diverted ? 1.0f : 0.0f) << c.raw;
  }
}

TEST_F(ActionsTest, SteersModeAndInvertYTruthTable) {
  stick->min = 0;
  stick->max = 100;
  stick->axes[4] = 0;
  bind(stick, 4, "up");
  actions.mapActions();
  struct case_s {
    int steers;
    bool invertY, invertX;
    float up;
  } cases[] = {{0, false, false, 1.0f}, {0, true, false, -1.0f}, {1, false, false, -1.0f},
               {1, true, false, 1.0f},  {2, true, true, -1.0f}, {2, false, true, 1.0f}};
  for (const case_s& c : cases) {
    settings.steersMode = c.steers;
    settings.invertYAxis = c.invertY;
    settings.invertXAxis = c.invertX;
    step();
    EXPECT_EQ(actions.getActionValue(action_up), c.up) << c.steers << c.invertY;
  }
}

TEST_F(ActionsTest, InvertXNegatesLeftAndItsLookAccumulator) {
  controllers->setMouseSpeed(100.0f);
  bind(mouse, 0, "left");
  bind(mouse, 4, "up");
  actions.mapActions();
  mouse->axes[0] = 10;
  mouse->axes[4] = 20;
  // At a mouse speed of 100, 10 counts add 0.1 to "left" and 20 counts add 0.2 to "up".
  // Accumulator 0 belongs to "up" and accumulator 1 to "left".
  step();
  EXPECT_FLOAT_EQ(actions.getActionValue(action_left), 0.1f);
  EXPECT_FLOAT_EQ(actions.getLookAccumulator(0), 0.2f);
  EXPECT_FLOAT_EQ(actions.getLookAccumulator(1), 0.1f);
  settings.invertXAxis = true;
  // The mouse still reports the same counts, so "left" grows to 0.2 and is then negated. Its
  // accumulator gets -0.1 on top of the earlier 0.1 and ends at 0, while the one for "up" goes on
  // to 0.4.
  step();
  EXPECT_FLOAT_EQ(actions.getActionValue(action_left), -0.2f);
  EXPECT_FLOAT_EQ(actions.getLookAccumulator(0), 0.4f);
  EXPECT_FLOAT_EQ(actions.getLookAccumulator(1), 0.0f);
}

TEST_F(ActionsTest, ActionAxisSenseByObjectKind) {
  stick->min = 0;
  stick->max = 100;
  stick->axes[0] = 25;  // reads 0.5
  controllers->setMouseSpeed(100.0f);
  mouse->axes[4] = 30;
  keyboard->press(keyA);
  bind(stick, 0, "up");
  bind(mouse, 4, "left");
  bind(keyboard, keyA, "thrust up");
  actions.mapActions();
  step();
  // A joystick axis keeps the sign of its value, while a mouse axis and a key come out negated: 30
  // counts give -0.3 and a held key gives -1. A slot without a binding gives 0.
  EXPECT_FLOAT_EQ(actions.getActionAxis(action_up), 0.5f);
  EXPECT_FLOAT_EQ(actions.getActionAxis(action_left), -0.3f);
  EXPECT_FLOAT_EQ(actions.getActionAxis(action_thrust_up), -1.0f);
  EXPECT_EQ(actions.getActionAxis(action_bay), 0.0f);
}

TEST_F(ActionsTest, DrainLeavesNothingPressedEvenWithAKeyHeld) {
  bind(keyboard, keySpace, "fire");
  size_t thrust = bind(keyboard, keyA, "thrust up", 0.0f, 0.0f, true);
  bind(keyboard, keyZ, "thrust down");
  actions.mapActions();
  keyboard->press(keySpace);
  // Moves the throttle pair away from 0, so the check on its binding shows that a drain clears
  // even a control that normally holds its value.
  keyboard->press(keyZ);
  step();
  actions.setLookAccumulator(0, 3.0f);
  actions.drainActions();
  for (int i = 0; i < input_actions_c::actionCount; ++i) {
    EXPECT_EQ(actions.getActionValue(i), 0.0f);
    EXPECT_FALSE(actions.isActionPressed(i));
  }
  EXPECT_EQ(actions.getLookAccumulator(0), 0.0f);
  EXPECT_EQ(binding(thrust).value, 0.0f);
  // The key is still down: it reads its value again, but no press until it is let go.
  step();
  EXPECT_EQ(actions.getActionValue(action_fire), 1.0f);
  EXPECT_FALSE(actions.isActionPressed(action_fire));
}

// After a drain a control held at the drain reads no press until it has been let go; one at rest
// at the drain and pressed afterwards is a press at once.
TEST_F(ActionsTest, AControlHeldAtTheDrainNeedsANewPress) {
  bind(keyboard, keySpace, "pause");
  bind(keyboard, keyA, "fire", 0.1f);  // ramps up over 0.1 s
  actions.mapActions();
  struct case_s {
    const char* name;
    bool downAtDrain;
    std::vector<bool> down;         // the key in each update after the drain
    std::vector<bool> pausePressed;  // "pause" read pressed after that update
  } cases[] = {
      {"held over the drain", true, {true, true, true}, {false, false, false}},
      {"held, let go, pressed again", true, {true, false, true, true}, {false, false, true, false}},
      {"let go at the first update, pressed again", true, {false, true}, {false, true}},
      {"pressed only after the drain", false, {true, true}, {true, false}},
      {"at rest over the drain", false, {false, false, true}, {false, false, true}},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a key seen at rest, so nothing held in the case before can hide a
    // press.
    keyboard->press(keySpace, false);
    step();
    keyboard->press(keySpace, c.downAtDrain);
    step();
    // The update just before has already seen the key, so the drain knows whether it was down.
    // Only a key that was down must be seen up once before it can press again.
    actions.drainActions();
    std::vector<bool> pressed;
    for (bool down : c.down) {
      keyboard->press(keySpace, down);
      step();
      pressed.push_back(actions.isActionPressed(action_pause));
    }
    EXPECT_EQ(pressed, c.pausePressed);
  }
  // A ramped binding held over the drain climbs again from 0 and reads full without a press.
  keyboard->press(keyA);
  // Four updates of 0.04 s make 0.16 s, enough to fill the ramp of 0.1 s.
  for (int i = 0; i < 4; ++i) step();
  ASSERT_EQ(actions.getActionValue(action_fire), 1.0f);
  actions.drainActions();
  step(0.04f);
  EXPECT_NEAR(actions.getActionValue(action_fire), 0.4f, 1e-5f);
  // The value climbs from 0.4 to 0.8 and then stays at 1. It reaches 1 from 0.8 and not from 0,
  // which would be no press even without the drain.
  for (int i = 0; i < 3; ++i) step(0.04f);
  EXPECT_EQ(actions.getActionValue(action_fire), 1.0f);
  EXPECT_FALSE(actions.isActionPressed(action_fire));
}

TEST_F(ActionsTest, FlushClearsTheSteeringAxesAndKeepsTheThrottle) {
  stick->min = 0;
  stick->max = 100;
  stick->axes[4] = 0;
  bind(stick, 4, "up");
  size_t thrust = bind(keyboard, keyA, "thrust up", 0.0f, 0.0f, true);
  bind(keyboard, keyZ, "thrust down");
  bind(keyboard, keySpace, "fire");
  actions.mapActions();
  keyboard->press(keyA);
  keyboard->press(keySpace);
  step();
  // No update follows this release, so the checks show the work of the flush alone. The throttle
  // binding keeps its -1, which a drain would have set to 0.
  keyboard->press(keyA, false);
  actions.flushActions();
  EXPECT_EQ(actions.getActionValue(action_up), 0.0f);
  EXPECT_EQ(actions.getActionValue(action_fire), 1.0f);
  EXPECT_TRUE(actions.isActionPressed(action_fire));
  EXPECT_EQ(binding(thrust).value, -1.0f);
}

// The flush clears the state and value of "up" and "left" (slots 0 and 1), each just pressed, and
// of no other slot.
TEST_F(ActionsTest, FlushClearsTheStateAndValueOfUpAndLeftOnly) {
  stick->min = 0;
  stick->max = 100;
  stick->axes[4] = 0;  // both axes read 1 from 0: pressed
  stick->axes[0] = 0;
  bind(stick, 4, "up");
  bind(stick, 0, "left");
  bind(keyboard, keySpace, "fire");
  actions.mapActions();
  keyboard->press(keySpace);
  step();
  // Asserted first, because a slot that was never pressed would pass the checks after the flush
  // without proving anything.
  ASSERT_TRUE(actions.isActionPressed(action_up));
  ASSERT_TRUE(actions.isActionPressed(action_left));
  ASSERT_TRUE(actions.isActionPressed(action_fire));
  actions.flushActions();
  for (int slot : {action_up, action_left}) {
    EXPECT_EQ(actions.getActionValue(slot), 0.0f) << slot;
    EXPECT_FALSE(actions.isActionPressed(slot)) << slot;
  }
  EXPECT_EQ(actions.getActionValue(action_fire), 1.0f);
  EXPECT_TRUE(actions.isActionPressed(action_fire));
}

TEST_F(ActionsTest, StaleBindingIndexesAreIgnored) {
  bind(keyboard, keySpace, "fire");
  actions.mapActions();
  // The slot still holds index 0 while the list is now empty. Each call below has to check the
  // index against the list's size before using it.
  controllers->getBindings().clear();
  step();
  actions.drainActions();
  actions.flushActions();
  EXPECT_EQ(actions.getActionValue(action_fire), 0.0f);
  EXPECT_EQ(actions.getActionAxis(action_fire), 0.0f);
}

// A plain test without the fixture, because the fixture's SetUp() would hand over controllers.
// Loading, updating and clearing must all cope with having none.
TEST(Actions, WithoutControllersEveryActionStaysZero) {
  input_settings_s settings;
  input_actions_c actions(settings);
  actions.loadActions(true);
  actions.updateActions(0.5f);
  actions.drainActions();
  actions.flushActions();
  for (int i = 0; i < input_actions_c::actionCount; ++i) {
    EXPECT_EQ(actions.getActionValue(i), 0.0f);
    EXPECT_FALSE(actions.isActionPressed(i));
    EXPECT_EQ(actions.getBindingIndex(i), -1);
  }
}

}  // namespace
