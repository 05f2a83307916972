#include "game/mission/state_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <lua.hpp>

#include "app/core/application.h"
#include "app/core/startup_values.h"
#include "foundation/fs/file.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_watchdog.h"
#include "game/objects/core/object_manager.h"
#include "render/scene_drawing/screen_text.h"
#include "tests/game/mission/fakes.h"

using state_game_test = level_fixture_c;

TEST_F(state_game_test, InstanceLivesWithTheStateAndNothingIsMadeBeforeActivation)
{
  EXPECT_EQ(state_game_c::instance, level.get());
  EXPECT_FALSE(level->isLevelActive());
  EXPECT_EQ(level->getScript(), nullptr);
  level->deactivate();
  level->deactivate();
  level.reset();
  EXPECT_EQ(state_game_c::instance, nullptr);
}

TEST_F(state_game_test, ActivationRunsTheMissionAndDeactivationReleasesEverything)
{
  start();
  ASSERT_EQ(currentState(), "level");
  EXPECT_TRUE(level->isLevelActive());
  EXPECT_TRUE(scriptFlag("started"));
  EXPECT_NE(level->getLuaState(), nullptr);
  EXPECT_NE(level->getObjects(), nullptr);
  EXPECT_NE(level->getHud(), nullptr);
  EXPECT_NE(level->getManeuvresLibrary(), nullptr);
  EXPECT_EQ(level->getObjects()->getLevel(), level.get());
  EXPECT_EQ(ifile_c::openHook, nullptr);
  // The first mission ends scheduled and with a floor of its own; neither outlives it.
  level->setMinimalHeight(-20.0f);
  ASSERT_EQ(level->getMinimalHeight(), -20.0f);
  level->missionFailed();
  ASSERT_NE(level->getEndTime(), 0.0);

  core->changeState("menu", nullptr);
  EXPECT_FALSE(level->isLevelActive());
  EXPECT_EQ(level->getScript(), nullptr);
  EXPECT_EQ(level->getLuaState(), nullptr);
  EXPECT_EQ(level->getObjects(), nullptr);
  EXPECT_EQ(level->getHud(), nullptr);
  EXPECT_EQ(level->getManeuvresLibrary(), nullptr);
  EXPECT_EQ(level->getIngameMenu(), nullptr);
  EXPECT_EQ(state_game_c::instance, level.get());
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "ingame unload"));
  level->deactivate();  // again: nothing is released twice
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "hud deleted"));

  // A second mission in the same state.
  fs.files["n.lua"] = "second = true\n";
  start("n.lua");
  EXPECT_TRUE(scriptFlag("second"));
  EXPECT_FALSE(scriptFlag("started"));
  EXPECT_FALSE(level->isMissionOver());
  EXPECT_EQ(level->getEndTime(), 0.0);
  EXPECT_EQ(level->getMinimalHeight(), 0.0f);
}

// While the mission loads, its first frame is drawn for the renderer to prepare what it draws:
// once, after the scene's resources are made, from the frame's clear through the heads-up
// display, and neither presented nor given a brightness.
TEST_F(state_game_test, TheFirstFrameIsDrawnUnshownWhileTheLevelLoads)
{
  start();
  ASSERT_EQ(1, std::count(log.begin(), log.end(), "prepare first frame"));
  const auto from = std::find(log.begin(), log.end(), "prepare first frame");
  const auto to = std::find(from, log.end(), "first frame prepared");
  ASSERT_NE(to, log.end());
  const std::vector<std::string> drawn(from + 1, to);
  const auto at = [&](const std::string& _entry) { return std::find(drawn.begin(), drawn.end(), _entry) - drawn.begin(); };
  const auto none = static_cast<long>(drawn.size());
  EXPECT_EQ(0, at("viewport " + std::to_string(0.0f) + " " + std::to_string(0.0f) + " " + std::to_string(1.0f) + " " +
                  std::to_string(1.0f) + " " + std::to_string(1.0f)));
  EXPECT_LT(at("clear " + std::to_string(0.0f) + " " + std::to_string(0.0f) + " 111"), at("begin"));
  EXPECT_LT(at("begin"), at("hud render"));
  EXPECT_LT(at("hud render"), at("end"));
  EXPECT_LT(at("end"), none);
  for (const std::string& entry : drawn) {
    EXPECT_EQ(entry.rfind("swap", 0), std::string::npos) << entry;
    EXPECT_EQ(entry.rfind("brightness", 0), std::string::npos) << entry;
  }

  // The frames that follow are drawn and shown as before.
  log.clear();
  level->tick(10.0);
  EXPECT_EQ(0, std::count(log.begin(), log.end(), "prepare first frame"));
  EXPECT_EQ(1, std::count(log.begin(), log.end(), "swap 1"));
}

TEST_F(state_game_test, ActivatingARunningLevelFailsAndLeavesItRunning)
{
  start();
  for (int i = 0; i < 2; ++i) level->tick(10.0 + 0.01 * i);  // the second tick hides the cursor
  ASSERT_EQ(core->getCursorKind(), application_c::CURSOR_NONE);
  try {
    level->activate(const_cast<char*>("m.lua"));
    ADD_FAILURE() << "activated twice";
  } catch (const std::logic_error& _error) {
    EXPECT_STREQ(_error.what(), "Can't activate state becouse it is already active");
  }
  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_NONE);
  EXPECT_TRUE(level->isLevelActive());
  EXPECT_NE(level->getScript(), nullptr);
  EXPECT_TRUE(scriptFlag("started"));
}

TEST_F(state_game_test, EveryOpenedFileIsALoadingStepWhileTheMissionLoads)
{
  // The package gives the script the loading progress as "progress()".
  level.reset();
  level_bridges_s bridges;
  bridges.input = std::make_unique<recording_input_c>();
  bridges.openPackage = [](script_c& _script) {
    lua_register(_script.getState(), "progress", [](lua_State* _state) {
      lua_pushnumber(_state, application_c::getInstance()->getLoadingProgress());
      return 1;
    });
  };
  level = std::make_unique<state_game_c>(std::move(bridges));
  fs.files["m.lua"] = "before = progress() dofile('a.lua') dofile('a.lua') after = progress()\n";
  fs.files["a.lua"] = "x = 1\n";
  start();
  script_c& script = *level->getScript();
  // Two steps, and the little the script's own function returns add.
  const float added = script.getFloat("after", 0) - script.getFloat("before", 0);
  EXPECT_GE(added, 2 * application_c::LOADING_STEP);
  EXPECT_LT(added, 3 * application_c::LOADING_STEP);
  EXPECT_EQ(ifile_c::openHook, nullptr);
}

TEST_F(state_game_test, APendingSaveInANetworkGameFailsBeforeAnyScriptRuns)
{
  fs.files["m.lua"] = "error('boom')\n";
  for (int mode : {level_network_c::HOST, level_network_c::CLIENT}) {
    archive->pending = true;
    network->mode = mode;
    try {
      start();
      ADD_FAILURE() << "no conflict in mode " << mode;
    } catch (const std::runtime_error& _error) {
      EXPECT_STREQ(_error.what(), state_game_c::SAVE_CONFLICT_ERROR);
    }
    EXPECT_EQ(std::count(log.begin(), log.end(), "archive restore"), 0);
    // The failed start left nothing behind.
    EXPECT_FALSE(level->isLevelActive());
    EXPECT_EQ(level->getScript(), nullptr);
    EXPECT_EQ(ifile_c::openHook, nullptr);
    EXPECT_FALSE(core->isLoading());
  }
  // In single play the pending save is restored instead of running the script.
  network->mode = level_network_c::SINGLE;
  start();
  EXPECT_EQ(std::count(log.begin(), log.end(), "archive restore"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "archive drop"), 1);
  EXPECT_FALSE(archive->pending);
}

TEST_F(state_game_test, AClientWaitsForTheHostAndANullPathIsAnEmptyOne)
{
  fs.files["m.lua"] = "error('boom')\n";
  network->mode = level_network_c::CLIENT;
  start();  // the script is not run on a client
  EXPECT_EQ(std::count(log.begin(), log.end(), "session"), 1);
  core->changeState("menu", nullptr);

  network->mode = level_network_c::SINGLE;
  std::string emptyMessage, nullMessage;
  try {
    start("");
  } catch (const std::exception& _error) {
    emptyMessage = _error.what();
  }
  try {
    core->changeState("level", nullptr);
  } catch (const std::exception& _error) {
    nullMessage = _error.what();
  }
  EXPECT_FALSE(emptyMessage.empty());
  EXPECT_EQ(emptyMessage, nullMessage);
  EXPECT_FALSE(level->isLevelActive());
}

// A joined game has no mission path (its level comes from the host): it loads behind the first
// loading screen without a lookup, which would log a missing screen for '' on every join.
TEST_F(state_game_test, AJoinLoadsBehindTheFirstLoadingScreenWithoutALookup)
{
  startup_values_c& startup = startup_values_c::get();
  const std::vector<string_c> screens = startup.loadingScreens;
  startup.loadingScreens = {"loading/first", "loading/second"};
  network->mode = level_network_c::CLIENT;
  std::ostringstream captured;
  std::streambuf* previous = std::clog.rdbuf(captured.rdbuf());
  start("");
  std::clog.rdbuf(previous);
  startup.loadingScreens = screens;
  EXPECT_EQ(std::count(log.begin(), log.end(), "bar loading/first 1"), 1);
  EXPECT_EQ(captured.str().find(application_c::NO_LOADING_SCREEN_LOG), std::string::npos) << captured.str();
  core->changeState("menu", nullptr);

  // A mission path is still looked up.
  network->mode = level_network_c::SINGLE;
  fs.files["m.lua"] = "";
  start();
  EXPECT_EQ(std::count(log.begin(), log.end(), "bar m.lua 0"), 1);
}

// --- The game clock.

TEST_F(state_game_test, TheFirstFourTicksAdvanceAHundredthEach)
{
  start();
  const double now[] = {10.0, 10.5, 30.0, 31.0};
  for (int i = 0; i < 4; ++i) {
    level->tick(now[i]);
    EXPECT_NEAR(level->getGameTime(), 0.01 * (i + 1), 1e-9) << i;
  }
}

TEST_F(state_game_test, ALongFrameIsCappedAndTheRestSwallowed)
{
  start();
  runFirstTicks(10.0);  // game time 0.04 at real time 10.03
  level->tick(11.03);
  EXPECT_NEAR(level->getGameTime(), 0.24, 1e-9);
  EXPECT_NEAR(level->getClock().swallowedTime, 0.8, 1e-9);
  level->tick(11.08);  // continues from there
  EXPECT_NEAR(level->getGameTime(), 0.29, 1e-9);
}

TEST_F(state_game_test, SubStepsFollowThePhysicsRate)
{
  const struct {
    double length, frame;
    int steps;
  } rows[] = {{1.0 / 25, 0.1, 3}, {1.0 / 25, 0.08, 3}, {0.0, 0.1, 1}};
  for (const auto& row : rows) {
    makeLevel();
    start();
    giveWorld();
    level->setSubStepLength(row.length);
    runFirstTicks(10.0);
    worldSteps.clear();
    level->tick(10.03 + row.frame);
    ASSERT_EQ(int(worldSteps.size()), row.steps) << row.frame;
    for (int i = 0; i < row.steps; ++i)
      EXPECT_NEAR(worldSteps[i], 0.04 + row.frame * (i + 1) / row.steps, 1e-9) << row.frame;
    core->changeState("menu", nullptr);
  }
}

TEST_F(state_game_test, AShortFrameSimulatesNothingAndHoldsTheActions)
{
  start();
  giveWorld();
  runFirstTicks(10.0);
  worldSteps.clear();
  input->held.clear();
  level->tick(10.034);
  EXPECT_NEAR(level->getGameTime(), 0.04, 1e-12);
  EXPECT_TRUE(worldSteps.empty());
  const std::vector<int> expected = {5, 6, 7, 10, 11, 12, 15, 16, 17, 18, 19, 20, 21, 22, 23, 14, 26, 27};
  EXPECT_EQ(input->held, expected);
  level->tick(10.04);  // the next frame takes the whole time
  EXPECT_NEAR(level->getGameTime(), 0.05, 1e-9);
  EXPECT_EQ(worldSteps.size(), 1u);
}

TEST_F(state_game_test, PauseFreezesTheClockAndUnpausingAddsNoTime)
{
  start();
  runFirstTicks(10.0);
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(10.1);
  EXPECT_TRUE(level->isPaused());
  EXPECT_TRUE(level->isIngameMenuShown());
  EXPECT_TRUE(ingameMenu->shown);
  const double paused = level->getGameTime();
  level->tick(15.0);
  EXPECT_EQ(level->getGameTime(), paused);
  // A paused frame still reads the pause action.
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(20.1);
  EXPECT_FALSE(level->isPaused());
  EXPECT_FALSE(ingameMenu->shown);
  EXPECT_EQ(level->getGameTime(), paused);
  level->tick(20.2);  // the paused time is swallowed
  EXPECT_EQ(level->getGameTime(), paused);
  level->tick(20.25);
  EXPECT_NEAR(level->getGameTime(), paused + 0.05, 1e-9);
}

TEST_F(state_game_test, ATickWithoutAPlayAreaDoesNotStepPhysics)
{
  start();
  for (int i = 0; i < 8; ++i) level->tick(10.0 + 0.05 * i);
  EXPECT_GT(level->getGameTime(), 0.1);
}

// --- Mission end.

TEST_F(state_game_test, AFailedMissionFadesToBlackAndLeavesForTheMenu)
{
  start();
  runFirstTicks(10.0);
  level->missionFailed();
  EXPECT_TRUE(level->isMissionOver());
  EXPECT_NEAR(level->getEndTime(), 8.04, 1e-9);
  level->missionFailed();  // an end already set stays
  EXPECT_NEAR(level->getEndTime(), 8.04, 1e-9);
  double now = 10.03;
  while (level->getGameTime() < 7.04) level->tick(now += 0.1);
  log.clear();
  level->tick(now += 0.1);  // less than 2 s left
  const double left = level->getEndTime() - level->getGameTime();
  ASSERT_GT(left, 0.1);
  ASSERT_LT(left, 1.9);
  const auto brightness = calls("brightness");
  ASSERT_EQ(brightness.size(), 1u);
  EXPECT_EQ(brightness[0], "brightness " + std::to_string(float(left * 0.5 - 1.0)) + " 1");
  while (currentState() == "level" && now < 30.0) level->tick(now += 0.1);
  EXPECT_EQ(currentState(), "menu");
  EXPECT_GT(now, 18.0);
  EXPECT_FALSE(level->isLevelActive());
}

TEST_F(state_game_test, TheFirstTickIsBlackAndThePictureFadesIn)
{
  start();
  log.clear();
  level->tick(10.0);
  EXPECT_EQ(calls("brightness").back(), "brightness -1.000000 1");
  for (int i = 1; i < 4; ++i) level->tick(10.0 + 0.01 * i);
  level->tick(10.09);  // clock 0.1
  EXPECT_EQ(calls("brightness").back(), "brightness " + std::to_string(0.1f * 4 - 1) + " 1");
  level->tick(10.30);  // clock 0.3
  EXPECT_EQ(calls("brightness").back(), "brightness 0.000000 1");
}

// The brightness is set after the frame is presented, so it reaches the next frame, and an open
// in-game menu is shown at full brightness whatever fade the pause stopped: paused in the level's
// first quarter second (Escape as soon as the picture shows), the menu was shown at the
// fade-in's -0.88 or so, all but black, for as long as it stayed open.
TEST_F(state_game_test, TheBrightnessFollowsThePresentAndAnOpenMenuIsNeverDarkenedByAFade)
{
  // Pausing during the fade-in (Escape toggles the same pause): the paused clock holds the fade,
  // the menu is shown in full.
  start();
  runFirstTicks(10.0);
  input->press(state_game_c::ACTION_PAUSE);
  log.clear();
  level->tick(10.05);
  ASSERT_TRUE(ingameMenu->shown);
  const double stopped = level->getGameTime();
  ASSERT_LT(stopped, level_clock_c::FADE_IN_TIME);
  const auto swap = std::find(log.begin(), log.end(), "swap 1");
  const auto set = std::find_if(log.begin(), log.end(), [](const std::string& _e) { return _e.rfind("brightness", 0) == 0; });
  ASSERT_NE(set, log.end());
  EXPECT_LT(swap - log.begin(), set - log.begin());
  EXPECT_EQ(*set, "brightness 0.000000 1");
  level->tick(15.0);
  EXPECT_EQ(calls("brightness").back(), "brightness 0.000000 1");
  // Closing the menu lets the fade-in go on from where the clock stopped.
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(20.0);
  ASSERT_FALSE(ingameMenu->shown);
  EXPECT_EQ(calls("brightness").back(), "brightness " + std::to_string(float(stopped * 4 - 1)) + " 1");
  double now = 20.0;
  while (level->getGameTime() < level_clock_c::FADE_IN_TIME) level->tick(now += 0.05);
  EXPECT_EQ(calls("brightness").back(), "brightness 0.000000 1");

  // The pause action during the fade to black of a failed mission: the menu is shown in full too,
  // and the fade goes on from the stopped clock once it is closed.
  level->missionFailed();
  while (level->getEndTime() - level->getGameTime() > 1.0) level->tick(now += 0.1);
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(now += 0.1);
  ASSERT_TRUE(ingameMenu->shown);
  level->tick(now += 0.1);
  EXPECT_EQ(calls("brightness").back(), "brightness 0.000000 1");
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(now += 0.1);
  ASSERT_FALSE(ingameMenu->shown);
  const double left = level->getEndTime() - level->getGameTime();
  EXPECT_EQ(calls("brightness").back(), "brightness " + std::to_string(float(left * 0.5 - 1.0)) + " 1");
  EXPECT_LT(std::stof(calls("brightness").back().substr(11)), -0.4f);
}

TEST_F(state_game_test, EscapeAfterSuccessEndsTheMissionThreeSecondsLater)
{
  start();
  runFirstTicks(10.0);
  level->missionSucceeded();
  EXPECT_FALSE(level->isMissionOver());
  core->pushKeyDown(state_game_c::KEY_ESCAPE, 1, false);
  level->tick(10.1);
  EXPECT_TRUE(level->isMissionOver());
  EXPECT_NEAR(level->getEndTime(), level->getGameTime() + 3.0, 1e-9);
  EXPECT_FALSE(level->isPaused());
}

TEST_F(state_game_test, AFinishedTrackCallsTheScriptOnceAndNeverAfterTheMissionEnds)
{
  fs.files["m.lua"] = "ends = 0 function onMusicEnd() ends = ends + 1 end\n";
  start();
  fake_track_c track;
  level->setMusic(&track);
  runFirstTicks(10.0);
  track.playing = false;
  level->tick(10.1);
  level->tick(10.2);
  EXPECT_EQ(level->getScript()->getInt("ends", -1), 1);

  fake_track_c second;
  level->setMusic(&second);
  level->missionFailed();
  second.playing = false;
  level->tick(10.3);
  EXPECT_EQ(level->getScript()->getInt("ends", -1), 1);
}

TEST_F(state_game_test, AFadedOutTrackLowersItsGainOverHalfASecondAndStops)
{
  start();
  const auto frame = [&](double _seconds) {
    advanceSeconds(_seconds);
    core->tick();
  };
  for (int i = 0; i < 5; ++i) frame(0.05);
  const float volume = services.appObject->musicVolume;
  fake_track_c first, second;
  level->setMusic(&first);
  level->fadeoutMusic();
  frame(0.125);  // a quarter of the fade
  ASSERT_EQ(first.gains.size(), 1u);
  EXPECT_NEAR(first.gains[0], 0.75f * volume, 1e-5f);
  EXPECT_TRUE(first.playing);
  frame(0.25);
  EXPECT_NEAR(first.gains.back(), 0.25f * volume, 1e-5f);
  frame(0.15);  // past the end: stopped and forgotten
  EXPECT_FALSE(first.playing);
  const size_t gains = first.gains.size();
  first.playing = true;
  frame(0.05);
  EXPECT_EQ(first.gains.size(), gains);
  EXPECT_TRUE(first.playing);

  // A fading track that stops by itself is forgotten without a gain; a new fade-out stops the
  // track still fading.
  level->setMusic(&second);
  level->fadeoutMusic();
  second.playing = false;
  frame(0.05);
  EXPECT_TRUE(second.gains.empty());
  fake_track_c third, fourth;
  level->setMusic(&third);
  level->fadeoutMusic();
  level->setMusic(&fourth);
  level->fadeoutMusic();
  EXPECT_FALSE(third.playing);
  EXPECT_TRUE(fourth.playing);
}

TEST_F(state_game_test, MusicVolumeReachesOnlyTheTrackOfAnActiveLevel)
{
  fake_track_c track;
  start();
  level->setMusic(&track);
  level->applyMusicVolume();
  ASSERT_EQ(track.gains.size(), 1u);
  EXPECT_FLOAT_EQ(track.gains[0], services.appObject->musicVolume);
}

// --- Timed events.

TEST_F(state_game_test, TimedEventsFireOnceGameTimePassesThem)
{
  fs.files["m.lua"] = "fired = {} function ev(v) fired[#fired + 1] = v end\n";
  start();
  level->timeEvent("ev", 0.02, 1);
  level->timeEvent("ev", 0.05, 2);
  level->timeEvent("ev", 0.01, 3);  // the list need not be ordered
  level->timeEvent("notAFunction", 0.0, 4);
  level->updateControlPoints(0.02, 0.01);  // exactly 0.02 waits for the next step
  script_c& script = *level->getScript();
  EXPECT_EQ(script.getArrayInt("fired", 0, -1), 3);
  EXPECT_EQ(script.getArrayInt("fired", 1, -1), -1);
  level->updateControlPoints(0.03, 0.01);
  EXPECT_EQ(script.getArrayInt("fired", 1, -1), 1);
  EXPECT_EQ(level->getTimeEvents().size(), 1u);
  level->missionFailed();
  level->updateControlPoints(1.0, 0.01);
  EXPECT_EQ(level->getTimeEvents().size(), 1u);
}

TEST_F(state_game_test, LosingFocusPausesOnlyWhatWasRunning)
{
  start();
  runFirstTicks(10.0);
  level->setInactive(true);
  EXPECT_TRUE(level->isPaused());
  level->setInactive(false);
  EXPECT_FALSE(level->isPaused());
  EXPECT_TRUE(level->getClock().resumePending);

  level->pause(true);
  level->setInactive(true);
  level->setInactive(false);
  EXPECT_TRUE(level->isPaused());  // paused by the player: stays paused
}

// --- Actions of a sub-step.

TEST_F(state_game_test, FirePressedRunsTheSkippableEventAtOnceAndOnlyIt)
{
  fs.files["m.lua"] = "fired = {} function skip(v) fired[#fired + 1] = v end function other(v) fired[#fired + 1] = v end\n";
  start();
  runFirstTicks(10.0);
  level->timeEvent("other", 100.0, 7);
  level->timeEvent("skip", 100.0, state_game_c::SKIPPABLE_EVENT_VALUE);
  ASSERT_TRUE(level->hasSkippableEvent());
  input->press(state_game_c::ACTION_FIRE);
  level->tick(10.1);
  script_c& script = *level->getScript();
  EXPECT_EQ(script.getArrayInt("fired", 0, -1), state_game_c::SKIPPABLE_EVENT_VALUE);
  EXPECT_EQ(script.getArrayInt("fired", 1, -1), -1);
  EXPECT_FALSE(level->hasSkippableEvent());
  ASSERT_EQ(level->getTimeEvents().size(), 1u);
  EXPECT_EQ(level->getTimeEvents().front().name, "other");

  // Once the mission is over the fire action skips nothing.
  level->timeEvent("skip", 100.0, state_game_c::SKIPPABLE_EVENT_VALUE);
  level->exitMission();
  input->press(state_game_c::ACTION_FIRE);
  level->tick(10.2);
  EXPECT_TRUE(level->hasSkippableEvent());
  EXPECT_EQ(level->getTimeEvents().size(), 2u);
}

TEST_F(state_game_test, TheQuickSaveActionSavesOnlyARunningCampaignMission)
{
  const struct {
    bool campaign, won, over;
    bool saved;
  } rows[] = {{true, false, false, true}, {false, false, false, false}, {true, true, false, false},
              {true, false, true, false}};
  for (const auto& row : rows) {
    makeLevel();
    start();
    runFirstTicks(10.0);
    level->setCampaignMission(row.campaign);
    if (row.won) level->missionSucceeded();
    if (row.over) level->exitMission();
    log.clear();
    input->press(state_game_c::ACTION_QUICK_SAVE);
    level->tick(10.1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "quick save"), row.saved ? 1 : 0)
        << row.campaign << row.won << row.over;
    core->changeState("menu", nullptr);
  }
}

TEST_F(state_game_test, TheActionsOfASubStepReachTheDisplay)
{
  const struct {
    int action;
    bool over;
    const char* entry;
    int count;
  } rows[] = {
      {state_game_c::ACTION_HUD_COLOUR, false, "hud colour", 1},
      {state_game_c::ACTION_HUD_COLOUR, true, "hud colour", 1},
      {state_game_c::ACTION_OBJECTIVES, false, "hud objectives", 1},
      {state_game_c::ACTION_OBJECTIVES, true, "hud objectives", 0},  // nothing to repeat once over
  };
  for (const auto& row : rows) {
    makeLevel();
    start();
    runFirstTicks(10.0);
    if (row.over) level->exitMission();
    log.clear();
    input->press(row.action);
    level->tick(10.1);
    EXPECT_EQ(std::count(log.begin(), log.end(), row.entry), row.count) << row.action << " " << row.over;
    core->changeState("menu", nullptr);
  }
}

TEST_F(state_game_test, EverySubStepZeroesTheMouseLook)
{
  start();
  level->setSubStepLength(1.0 / 25);
  runFirstTicks(10.0);
  input->lookClears = 0;
  level->tick(10.13);  // three sub-steps
  EXPECT_EQ(input->lookClears, 3);
}

TEST_F(state_game_test, PausingSilencesTheDisplayAndResumingDropsThePressesMeanwhile)
{
  start();
  runFirstTicks(10.0);
  log.clear();
  level->pause(true);
  EXPECT_EQ(log, call_log_t{"hud pause"});
  const int flushes = input->flushes;
  log.clear();
  level->pause(false);
  EXPECT_EQ(calls("hud"), call_log_t{"hud resume"});
  EXPECT_EQ(input->flushes, flushes + 1);
  log.clear();
  level->pause(false);  // not paused: nothing
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(input->flushes, flushes + 1);
}

// A match that is over leaves for the menu 8 s of game time later, its last scores shown; a
// session that ended under the joined player (its host left or stopped answering) leaves at the
// next frame, for the notice on the menus' page.
TEST_F(state_game_test, ANetworkMatchThatEndsLeavesEightSecondsLaterAndALostSessionAtOnce)
{
  struct case_s {
    int ended;
    double delay;
  } const cases[] = {{0, 8.0}, {1, 0.0}, {2, 0.0}};
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.ended);
    network->mode = level_network_c::HOST;
    network->giveSession = true;
    start();
    runFirstTicks(10.0);
    network->session->over = true;
    network->session->ended = c.ended;
    level->tick(10.05);
    EXPECT_TRUE(level->isMissionOver());
    EXPECT_NEAR(level->getEndTime(), level->getGameTime() + c.delay, 1e-9);
    level->tick(10.1);
    EXPECT_EQ(currentState(), c.delay > 0.0 ? "level" : "menu");
    core->changeState("menu", nullptr);
  }
}

// A client whose level has not arrived only updates the scoreboard: no frame is drawn and the
// game time stands; the tick leaves for the menu when the session is over.
TEST_F(state_game_test, AClientWaitsForItsLevelAndLeavesWhenTheSessionEnds)
{
  network->mode = level_network_c::HOST;
  network->giveSession = true;
  start();
  runFirstTicks(10.0);
  const double before = level->getGameTime();
  network->session->levelArrived = false;
  const int updates = network->session->scoreboardUpdates;
  log.clear();
  level->tick(10.5);
  level->tick(11.0);
  EXPECT_EQ(network->session->scoreboardUpdates, updates + 2);
  EXPECT_EQ(level->getGameTime(), before);
  EXPECT_EQ(0, std::count(log.begin(), log.end(), "swap 1"));
  EXPECT_EQ(currentState(), "level");
  network->session->over = true;
  level->tick(11.5);
  EXPECT_EQ(currentState(), "menu");
}

TEST_F(state_game_test, ANetworkGameNeverPausesAndOnlyExitingEndsIt)
{
  network->mode = level_network_c::HOST;
  network->giveSession = true;
  start();
  runFirstTicks(10.0);
  // The pause action opens and closes the in-game menu; the game runs on.
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(10.05);
  EXPECT_TRUE(ingameMenu->shown);
  EXPECT_TRUE(level->isIngameMenuShown());
  EXPECT_FALSE(level->isPaused());
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(10.1);
  EXPECT_FALSE(ingameMenu->shown);
  EXPECT_FALSE(level->isIngameMenuShown());
  // Escape does the same.
  core->pushKeyDown(state_game_c::KEY_ESCAPE, 1, false);
  level->tick(10.15);
  EXPECT_TRUE(ingameMenu->shown);
  EXPECT_FALSE(level->isPaused());
  // Losing the focus does not pause either.
  level->setInactive(true);
  EXPECT_FALSE(level->isPaused());
  level->setInactive(false);

  level->missionFailed();
  EXPECT_FALSE(level->isMissionOver());
  EXPECT_EQ(level->getEndTime(), 0.0);
  level->exitMission();
  EXPECT_TRUE(level->isMissionOver());
  EXPECT_NEAR(level->getEndTime(), level->getGameTime() + 3.0, 1e-9);
}

// --- Debug mode.

TEST_F(state_game_test, TheDebugModeRunsAtItsPlacesInTheFrame)
{
  start();
  runFirstTicks(10.0);
  log.clear();
  level->tick(10.1);
  const auto at = [&](const char* _entry) { return std::find(log.begin(), log.end(), _entry) - log.begin(); };
  const auto end = static_cast<long>(log.size());
  // Keys before the frame's updates, overlays over the display and the menu, statistics after
  // the picture is shown.
  EXPECT_LT(at("debug keys"), at("hud update"));
  EXPECT_LT(at("hud render"), at("debug overlays"));
  EXPECT_LT(at("debug overlays"), at("end"));
  EXPECT_LT(at("swap 1"), at("debug statistics"));
  EXPECT_LT(at("debug statistics"), end);

  // A frame that the in-game menu ends draws no overlay and keeps no statistics.
  input->press(state_game_c::ACTION_PAUSE);
  level->tick(10.2);
  ASSERT_TRUE(ingameMenu->shown);
  ingameMenu->keepDrawing = false;
  log.clear();
  level->tick(10.3);
  EXPECT_LT(at("debug keys"), static_cast<long>(log.size()));
  EXPECT_EQ(at("debug overlays"), static_cast<long>(log.size()));
  EXPECT_EQ(at("debug statistics"), static_cast<long>(log.size()));
}

TEST_F(state_game_test, TheDebugFontsLiveWithTheMission)
{
  EXPECT_EQ(level->getDebugFont(), nullptr);
  start();
  const struct {
    screen_text_c* text;
    float size;
  } rows[] = {{level->getDebugFont(), 9.0f}, {level->getSmallDebugFont(), 7.0f}};
  for (const auto& row : rows) {
    ASSERT_NE(row.text, nullptr);
    const font_source_c& font = row.text->getFont();
    EXPECT_EQ(font.family, "Arial");
    EXPECT_EQ(font.size, row.size);
    EXPECT_FALSE(font.bold);
    EXPECT_FALSE(font.italic);
    EXPECT_TRUE(font.scaled);
    EXPECT_EQ(row.text->shadowOpacity, 0.75f);
    EXPECT_EQ(row.text->shadowOffset, 0.05f);
    EXPECT_EQ(row.text->shadowColor.r + row.text->shadowColor.g + row.text->shadowColor.b, 0.0f);
  }
  // Without a renderer a debug text draws nothing and does not fail.
  level->getDebugFont()->draw("x", 0.01f, 0.02f);
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getDebugFont(), nullptr);
  EXPECT_EQ(level->getSmallDebugFont(), nullptr);
}

// Entering stops the music still playing (the application's switch of states stops it too, so the
// level is entered here by itself); the cursor is hidden on the second tick, not the first, and
// leaving shows the hourglass.
TEST_F(state_game_test, EnteringAndLeavingTheMusicAndTheCursor)
{
  core->playMusic("menu.ogg");
  ASSERT_EQ(core->getMusicName(), string_c("menu.ogg"));
  level->activate(const_cast<char*>("m.lua"));
  EXPECT_TRUE(core->getMusicName().empty());

  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_HOURGLASS);
  level->tick(10.0);
  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_HOURGLASS);
  level->tick(10.01);
  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_NONE);
  level->tick(10.02);
  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_NONE);
  level->deactivate();
  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_HOURGLASS);
}

// The level leaves for the menu only once game time is past the end time, not at it.
TEST_F(state_game_test, TheMissionEndsOnlyPastItsEndTime)
{
  start();
  runFirstTicks(10.0);
  level->missionFailed();
  level->getClock().paused = true;  // the clock stands where the test puts it
  level->getClock().gameTime = level->getEndTime();
  level->tick(10.1);
  EXPECT_EQ(currentState(), "level");
  level->getClock().gameTime = level->getEndTime() + 0.001;
  level->tick(10.2);
  EXPECT_EQ(currentState(), "menu");
}

// The loading screen learns how much a fresh start loads, never what a restored save loaded.
TEST_F(state_game_test, OnlyAFreshStartTeachesTheLoadingScreen)
{
  level->activate(const_cast<char*>("m.lua"));
  const auto learned = [&](const char* _path) {
    const auto& weights = core->getLoaderWeights();
    const auto found = weights.find(_path);
    return found == weights.end() ? 0.0f : found->second;
  };
  EXPECT_GT(learned("m.lua"), 0.0f);
  level->deactivate();

  archive->pending = true;
  fs.files["saved.lua"] = "x = 1\n";
  level->activate(const_cast<char*>("saved.lua"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "archive restore"), 1);
  EXPECT_EQ(learned("saved.lua"), 0.0f);
  level->deactivate();
}

// Memory that runs out while the mission script runs is noted with the level script's file, so
// that the game's last line names the script that asked for too much.
TEST_F(state_game_test, MemoryThatRunsOutInTheMissionScriptNamesTheScript)
{
  level.reset();
  level_bridges_s bridges;
  bridges.input = std::make_unique<recording_input_c>();
  // "starve()" fails an allocation as the heap would: through the handler of failed allocations.
  bridges.openPackage = [](script_c& _script) {
    lua_register(_script.getState(), "starve", [](lua_State* _state) {
      script_failure_s failure;
      try {
        std::get_new_handler()();
      } catch (...) {
        scriptCatchCurrent(failure);
      }
      return scriptRaiseFailure(_state, failure);
    });
  };
  level = std::make_unique<state_game_c>(std::move(bridges));
  fs.files["m.lua"] = "dofile('a.lua') starve()\n";
  fs.files["a.lua"] = "x = 1\n";
  script_watchdog_c::start();
  {
    watched_turn_c turn("a frame");
    EXPECT_THROW(start(), std::bad_alloc);
  }
  EXPECT_EQ(script_watchdog_c::outOfMemoryText(),
            "out of memory while the game was busy with a frame: loading the state \"level\": running the level "
            "script \"m.lua\" (the script at work: [string \"m.lua\"]: the call of main) (the last file it opened: "
            "\"a.lua\")");
  script_watchdog_c::stop();
  EXPECT_FALSE(level->isLevelActive());
}
