// States, switching, the frame step, the focus pause and movies at switches.

#include <stdexcept>

#include "tests/app/core/test_state.h"

namespace {

// The fixture adds nothing of its own. No core exists until a test calls makeCore(), so a test can
// set up the services first or check what happens without a core.
class StateSwitch : public core_fixture_c {};

// Compares the whole message, so one changed letter in an error text fails the test. An exception
// of another type is not caught here and ends the test as a failure.
void expectLogicError(const std::function<void()>& _call, const char* _text) {
  try {
    _call();
    ADD_FAILURE() << "no exception, expected: " << _text;
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), _text);
  }
}

TEST_F(StateSwitch, StateConstructionAndCallOrderErrors) {
  call_log_t stateLog;
  // makeCore() has not run yet, so the constructor itself has to throw.
  expectLogicError([&] { test_state_c state("menu", stateLog); },
                   "Can't create state without application");
  makeCore();
  expectLogicError([&] { test_state_c state(nullptr, stateLog); }, "Can't create state without name");
  expectLogicError([&] { test_state_c state("", stateLog); }, "Can't create state without name");

  test_state_c state("level", stateLog);
  expectLogicError([&] { state.tick(0); }, "Can't call tick() becouse state is not active");
  state.activate(nullptr);
  expectLogicError([&] { state.activate(nullptr); },
                   "Can't activate state becouse it is already active");
  // The tick count stops at 100: after 150 ticks it still reads 100, so it cannot serve as a
  // measure of running time.
  for (int i = 0; i < 150; ++i)
    state.tick(0);
  EXPECT_EQ(state.getTickCount(), 100);
  state.deactivate();
  // A count of -1 marks a state that is not active, which is how other tests see that a state was
  // left.
  EXPECT_EQ(state.getTickCount(), -1);
}

TEST_F(StateSwitch, NamesAreExactAndAFailedSwitchLeavesNoStateCurrent) {
  makeCore();
  test_state_c level("level", log);
  // test_state_c logs the parameter as a C string, so whatever is passed here must be
  // null-terminated text.
  core->changeState("level", (void*)"m01");
  EXPECT_EQ(core->getStatus(), application_c::STATUS_RUNNING);
  EXPECT_EQ(core->getCurrentState(), &level);

  log.clear();
  // Only the case of the first letter differs from the registered name. The running state is left
  // before the unknown name is reported, so the failed switch does not fall back to it.
  expectLogicError([&] { core->changeState("Level", nullptr); },
                   "Attempt to switch to not existing application state");
  EXPECT_EQ(core->getCurrentState(), nullptr);
  EXPECT_EQ(core->getStatus(), application_c::STATUS_NO_STATE);
  EXPECT_EQ(level.getTickCount(), -1);
  // The old state was left after the black frame and before the caches were flushed.
  const call_log_t expected = {"cancel pilots",  "cancel globals", "black frame", "deactivate level",
                               "flush",          "brightness 0.000000 1"};
  EXPECT_EQ(log, expected);
}

TEST_F(StateSwitch, FirstTickAfterEverySwitchHasStepZero) {
  makeCore();
  test_state_c level("level", log);
  test_state_c menu("menu", log);
  // The clock runs from the core's construction, so the first tick gets time 2.0 with step 0, and
  // the second gets time 2.25 with step 0.25.
  advanceSeconds(2.0);
  core->changeState("menu", nullptr);
  core->tick();  // first tick: step 0 even though 2 s passed since construction
  advanceSeconds(0.25);
  core->tick();
  ASSERT_EQ(menu.steps.size(), 2u);
  EXPECT_DOUBLE_EQ(menu.steps[0], 0.0);
  EXPECT_NEAR(menu.steps[1], 0.25, 1e-9);
  EXPECT_NEAR(menu.ticks[1], 2.25, 1e-9);

  // Switching to the current state's own name leaves and enters it again.
  log.clear();
  core->changeState("menu", nullptr);
  // calls() matches the start of an entry, so "activate" does not pick up "deactivate menu" as
  // well. The dash is how the test state logs a null parameter.
  EXPECT_EQ(calls("activate"), call_log_t{"activate menu -"});
  EXPECT_EQ(calls("deactivate"), call_log_t{"deactivate menu"});
  advanceSeconds(0.5);
  core->tick();
  EXPECT_DOUBLE_EQ(menu.steps.back(), 0.0);

  // The core reads the status: no state current means no tick.
  core->quit();
  EXPECT_EQ(core->getStatus(), application_c::STATUS_QUIT);
  // The menu object is still alive here, so an unchanged number of ticks shows that the core held
  // the call back.
  const size_t ticks = menu.ticks.size();
  core->tick();
  EXPECT_EQ(menu.ticks.size(), ticks);
}

TEST_F(StateSwitch, InactiveWindowPausesClockAndSoundAndTicksOnlyWillingStates) {
  makeCore();
  test_state_c level("level", log);
  core->changeState("level", nullptr);
  core->tick();
  advanceSeconds(1.0);
  core->tick();
  ASSERT_EQ(level.ticks.size(), 2u);

  log.clear();
  core->setInactive(true);
  core->setInactive(true);  // twice in a row: paused once
  EXPECT_EQ(log, (call_log_t{"state inactive 1", "sound pause", "sound update"}));
  // These five seconds pass while the clock is paused at 1.0. The willing state is therefore
  // ticked with time 1.0, and half a second after the resume the time is 1.5, not 6.5.
  advanceSeconds(5.0);
  core->tick();
  EXPECT_EQ(level.ticks.size(), 2u);  // not willing: not ticked
  // The core asks tickWhileInactive() again at each tick, so a change of this flag counts from the
  // next one.
  level.tickInactive = true;
  core->tick();
  ASSERT_EQ(level.ticks.size(), 3u);
  EXPECT_NEAR(level.ticks[2], 1.0, 1e-9);  // the clock stood still

  log.clear();
  core->setInactive(false);
  EXPECT_EQ(log, (call_log_t{"state inactive 0", "sound resume", "sound update"}));
  advanceSeconds(0.5);
  core->tick();
  EXPECT_NEAR(level.ticks.back(), 1.5, 1e-9);
  EXPECT_NEAR(level.steps.back(), 0.5, 1e-9);  // the time away does not count
}

TEST_F(StateSwitch, RequestedMoviePlaysOnceAtTheNextSwitchWithServicesTornDown) {
  services.alwaysOnTop = true;
  makeCore();
  test_state_c level("level", log);
  test_state_c menu("menu", log);
  // Puts the window on the active side beforehand. The movie's move to the inactive side and back
  // are then both real changes and appear in the log, since repeats are skipped.
  application_c::setTopmost(true);
  core->changeState("menu", nullptr);
  core->playMusic("music/theme.ogg");
  core->setMovieToPlay("movies\\outro.mpg");
  log.clear();
  core->changeState("level", nullptr);
  // The old state is left before the shutdown and the new one is entered only after the restart,
  // so neither runs its own code while the services are down.
  const call_log_t expected = {
      "music stop music/theme.ogg", "cancel pilots", "cancel globals", "black frame",
      "deactivate menu", "flush", "brightness 0.000000 1", "sync", "shutdown", "topmost 0",
      "movie movies\\outro.mpg 2", "topmost 1", "foreground", "restart 0", "activate level -"};
  EXPECT_EQ(log, expected);
  EXPECT_TRUE(core->getMovieToPlay().empty());

  // The request was used up by the previous switch, so this one neither plays a movie nor restarts
  // the services.
  log.clear();
  core->changeState("menu", nullptr);
  EXPECT_TRUE(calls("movie").empty());
  EXPECT_TRUE(calls("shutdown").empty());
}

// A menu script may hand any text as the movie's name: it is kept by its first 4097 bytes (a name
// past 4096 bytes names no file), and a name of up to 4096 whole.
TEST_F(StateSwitch, AMoviesNameIsKeptByItsFirst4097Bytes) {
  makeCore();
  // The lengths sit on both sides of the limit: 4096 and 4097 are kept whole, and 1048576 is cut
  // to 4097.
  const struct case_s {
    size_t length, kept;
  } cases[] = {{0, 0}, {4096, 4096}, {4097, 4097}, {size_t(1) << 20, 4097}};
  for (const case_s& c : cases) {
    const std::string name(c.length, 'm');
    core->setMovieToPlay(name.c_str());
    EXPECT_EQ(name.substr(0, c.kept), std::string(core->getMovieToPlay())) << c.length;
  }
  // A null name is accepted and clears the request, just as an empty one does.
  core->setMovieToPlay(nullptr);
  EXPECT_TRUE(core->getMovieToPlay().empty());
}

TEST_F(StateSwitch, SkipMoviesDropsTheRequestWithoutPlaying) {
  startup_values_c::get().skipMovies = true;
  makeCore();
  test_state_c menu("menu", log);
  core->setMovieToPlay("movies\\outro.mpg");
  core->changeState("menu", nullptr);
  EXPECT_TRUE(calls("movie").empty());
  EXPECT_TRUE(calls("shutdown").empty());
  EXPECT_TRUE(core->getMovieToPlay().empty());
  // The startup values outlive this test's core, so the flag must be put back for later tests. The
  // second switch also shows that the request was dropped, not just put off until movies are
  // allowed.
  startup_values_c::get().skipMovies = false;
  core->changeState("menu", nullptr);
  EXPECT_TRUE(calls("movie").empty());
}

TEST_F(StateSwitch, GameStartRecordClearsItsFlagOrElseItsCounter) {
  makeCore();
  // A reference to the core's own record, so the checks below see what each switch did to it.
  application_c::game_start_c& start = core->getGameStart();
  start.oneShot = true;
  start.counter = 3;
  // A switch to no state counts as a switch too. The first one finds the flag set, clears it and
  // leaves the counter at 3; the second finds the flag clear and sets the counter to 0.
  core->changeState(nullptr, nullptr);
  EXPECT_FALSE(start.oneShot);
  EXPECT_EQ(start.counter, 3);
  core->changeState(nullptr, nullptr);
  EXPECT_EQ(start.counter, 0);
}

TEST_F(StateSwitch, DeletingTheCurrentStateLeavesItFirst) {
  makeCore();
  auto level = std::make_unique<test_state_c>("level", log);
  core->changeState("level", nullptr);
  log.clear();
  level.reset();
  EXPECT_EQ(core->getCurrentState(), nullptr);
  EXPECT_EQ(core->getStatus(), application_c::STATUS_NO_STATE);
  core->tick();  // nothing left to tick
  // The destructor also takes the name out of the core's list, so a later switch to it is an
  // unknown name, not a call on a deleted object.
  expectLogicError([&] { core->changeState("level", nullptr); },
                   "Attempt to switch to not existing application state");
}

TEST_F(StateSwitch, AStateThatFailsToLeaveIsStillForgotten) {
  struct failing_state_c : test_state_c {
    using test_state_c::test_state_c;
    // Leaving has to start in this destructor: while it runs, the virtual call still reaches the
    // override below, but once a base destructor runs, the override is gone.
    ~failing_state_c() override { leaveApplication(); }
    void deactivate() override { throw std::runtime_error("cannot leave"); }
  };
  makeCore();
  auto state = std::make_unique<failing_state_c>("level", log);
  core->changeState("level", nullptr);
  testing::internal::CaptureStderr();
  // An exception that escaped a destructor would end the whole program, so the failure can only
  // show as text on stderr.
  state.reset();  // the destructor does not throw
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("cannot leave"), std::string::npos) << errors;
  EXPECT_EQ(core->getCurrentState(), nullptr);
  EXPECT_EQ(core->getStatus(), application_c::STATUS_NO_STATE);
  core->tick();
  EXPECT_THROW(core->changeState("level", nullptr), std::logic_error);
}

TEST_F(StateSwitch, TopmostRuleFollowsTheSettingAndSkipsRepeats) {
  struct case_s {
    bool alwaysOnTop;
    bool withCore;
    std::vector<bool> sides;
    call_log_t expected;
  };
  // In the first row the sides 1, 1, 0, 0, 1 give three calls because both repeats are dropped.
  // Without the setting, or without a core, the active side makes no call, while the inactive side
  // still turns topmost off.
  const case_s cases[] = {
      {true, true, {true, true, false, false, true}, {"topmost 1", "topmost 0", "topmost 1"}},
      {false, true, {true, false, true}, {"topmost 0"}},
      {true, false, {false, true}, {"topmost 0"}},
  };
  for (const auto& c : cases) {
    // The last side is kept outside the core object, so it would carry over from one row to the
    // next and hide the first change.
    application_c::resetTopmost();
    services.alwaysOnTop = c.alwaysOnTop;
    if (c.withCore)
      makeCore();
    log.clear();
    for (bool side : c.sides)
      application_c::setTopmost(side);
    EXPECT_EQ(calls("topmost"), c.expected);
    core.reset();
  }
}

TEST_F(StateSwitch, TopmostTurnsOnWhenTheCoreAppearsAfterTheStartMovies) {
  services.alwaysOnTop = true;
  // Start movies: inactive side, then active side, before the core exists.
  application_c::setTopmost(false);
  // Without a core this request has no effect, and it must not be remembered as done, or the same
  // request after makeCore() would be skipped as a repeat.
  application_c::setTopmost(true);
  makeCore();
  application_c::setTopmost(true);  // the creation message asks for the active side again
  EXPECT_EQ(calls("topmost"), call_log_t{"topmost 1"});
}

}  // namespace
