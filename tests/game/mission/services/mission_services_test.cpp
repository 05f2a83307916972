// The level's services: mission end timers, pause and focus with the main view's unit, the view
// slots, units and bullets, the HUD forwards, effects, clouds, trails, formations, difficulty
// factors and the multiplayer hooks.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>

#include "game/mission/state_game.h"
#include "game/objects/core/object_manager.h"
#include "foundation/math/random.h"
#include "game/objects/util/screen.h"
#include "scene/aggregate.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/mission/services/service_fakes.h"

using mission_services_test = services_fixture_c;

namespace {

// Compares whole entries and ignores their position, so it suits checks where other entries may
// stand around the one looked for. Where the order matters, the tests compare the list itself.
bool contains(const call_log_t& _log, const std::string& _entry)
{
  return std::find(_log.begin(), _log.end(), _entry) != _log.end();
}

}  // namespace

// --- Mission end and pause.

TEST_F(mission_services_test, AnEndOnceScheduledIsNeverMoved)
{
  start();
  level->getClock().gameTime = 100.0;
  level->missionFailed();
  level->getClock().gameTime = 101.0;
  level->exitMission();
  // A failure ends the mission 8 seconds later, an exit 3 seconds later. The failure at 100 sets
  // 108, and the exit at 101 may not pull that forward to 104, although 104 is earlier.
  EXPECT_DOUBLE_EQ(level->getEndTime(), 108.0);

  // The reverse order: the exit at 101 decides.
  start();
  level->getClock().gameTime = 101.0;
  level->exitMission();
  level->getClock().gameTime = 102.0;
  level->missionFailed();
  // 101 + 3 = 104; the failure at 102 would have given 110. The first call to schedule wins,
  // whichever of the two it is and whether its time is the earlier or the later one.
  EXPECT_DOUBLE_EQ(level->getEndTime(), 104.0);
  EXPECT_TRUE(level->isMissionOver());

  // A failure alone ends the mission too.
  start();
  level->getClock().gameTime = 10.0;
  level->missionFailed();
  EXPECT_TRUE(level->isMissionOver());
  // 10 + 8 = 18, so the times scheduled in the runs above did not survive start().
  EXPECT_DOUBLE_EQ(level->getEndTime(), 18.0);

  // Success schedules nothing by itself.
  start();
  level->missionSucceeded();
  EXPECT_TRUE(level->isMissionWon());
  EXPECT_FALSE(level->isMissionOver());
  // An end time of 0 stands for no end scheduled. The script has to call exitMission() after a
  // success if the level is to close.
  EXPECT_EQ(level->getEndTime(), 0.0);
}

TEST_F(mission_services_test, InANetworkGameFailureChangesNothingAndExitSchedules)
{
  // The mode is set before start() because the session is made while the level starts; the ASSERT
  // below depends on it.
  network->mode = level_network_c::HOST;
  start();
  ASSERT_NE(level->getSession(), nullptr);
  level->getClock().gameTime = 50.0;
  level->missionFailed();
  EXPECT_FALSE(level->isMissionOver());
  EXPECT_EQ(level->getEndTime(), 0.0);
  level->exitMission();
  EXPECT_TRUE(level->isMissionOver());
  // 50 + 3 = 53 is the exit's delay. Had the failure scheduled an end first, it would be 58 and
  // the exit could not have moved it.
  EXPECT_DOUBLE_EQ(level->getEndTime(), 53.0);
}

TEST_F(mission_services_test, PauseTellsTheMainViewsUnitOnceEachWayAndResumingFlushesTheActions)
{
  start();
  runFirstTicks();
  view_unit_c* player = unit("player");
  level->setTrackCamera(player, vec3_c(0, 0, 0), false);
  // Starting the level and running its first ticks may flush the input too, so the checks below
  // compare with this count and not with zero.
  const int flushes = input->flushes;
  level->pause(true);
  // The second call finds the level paused already and must do nothing: the unit would otherwise
  // get 50 twice and the HUD entry would be logged twice.
  level->pause(true);
  EXPECT_EQ(player->messages, std::vector<int>({50}));
  EXPECT_EQ(std::count(log.begin(), log.end(), "hud pause"), 1);
  EXPECT_EQ(input->flushes, flushes);
  level->pause(false);
  level->pause(false);
  // 50 is sent on pausing and 51 on resuming, one of each for two calls each way. The actions are
  // flushed on the way back only, once.
  EXPECT_EQ(player->messages, std::vector<int>({50, 51}));
  EXPECT_EQ(input->flushes, flushes + 1);
  EXPECT_TRUE(level->getClock().resumePending);

  // A unit without energy gets no message; pausing works without a unit too.
  player->setEnergy(0.0f, 0.0f);
  level->pause(true);
  // The size is still the 2 from the first round, so neither 50 nor 51 was added for a unit whose
  // energy is 0.
  EXPECT_EQ(player->messages.size(), 2u);
  // This frees slot 0 while the level is paused, so the resume that follows has no unit to tell
  // and must still clear the pause.
  level->resetView(0);
  level->pause(false);
  EXPECT_FALSE(level->isPaused());
}

TEST_F(mission_services_test, TheFocusTableThroughTheCore)
{
  // Losing the focus pauses a running level, and regaining it undoes only that pause. A level the
  // player had paused is still paused afterwards, which is why the state from before the loss has
  // to be remembered.
  start();
  runFirstTicks();
  view_unit_c* player = unit("player");
  level->setTrackCamera(player, vec3_c(0, 0, 0), false);
  const struct {
    bool pausedBefore;
    bool pausedWhileAway;
    bool pausedAfter;
  } rows[] = {{false, true, false}, {true, true, true}};
  for (const auto& row : rows) {
    level->pause(row.pausedBefore);
    // The pause() above may itself have sent a message, as it does in the second row, so the list
    // is emptied to leave only what the focus changes send.
    player->messages.clear();
    core->setInactive(true);
    EXPECT_EQ(level->isPaused(), row.pausedWhileAway) << row.pausedBefore;
    core->setInactive(false);
    EXPECT_EQ(level->isPaused(), row.pausedAfter) << row.pausedBefore;
    // Only a pause the focus loss made sends messages.
    EXPECT_EQ(player->messages, row.pausedBefore ? std::vector<int>() : std::vector<int>({50, 51}));
  }
}

TEST_F(mission_services_test, InANetworkGameFocusAndPauseLeaveTheGameRunning)
{
  // Other machines share a network game's time, so here neither the focus nor pause() may stop the
  // level.
  network->mode = level_network_c::HOST;
  start();
  runFirstTicks();
  core->setInactive(true);
  EXPECT_FALSE(level->isPaused());
  core->setInactive(false);
  level->pause(true);
  EXPECT_FALSE(level->isPaused());
  EXPECT_EQ(level->getDifficultyLevel(), 1);

  // The in-game menu over a running network game stays open across a focus loss: the focus
  // change does not reach the pause, which would close it.
  input->press(state_game_c::ACTION_PAUSE);
  // The press takes effect in the tick, which opens the menu without pausing the level. The ASSERT
  // stops the test if that fails, since the lines after it would then prove nothing.
  level->tick(11.0);
  ASSERT_TRUE(level->isIngameMenuShown());
  core->setInactive(true);
  core->setInactive(false);
  EXPECT_TRUE(level->isIngameMenuShown());
  EXPECT_TRUE(ingameMenu->shown);
}

// --- View slots.

TEST_F(mission_services_test, TheTrackCameraResetsTheSlotAndAttachesTheUnit)
{
  start();
  ASSERT_NE(cameras[0], nullptr);
  EXPECT_EQ(level->getViewCamera(0), cameras[0]->camera);
  EXPECT_EQ(level->getViewCamera(1), cameras[1]->camera);
  // There are two slots, 0 for the main view and 1 for the secondary one. A number past them gives
  // null and not a read beyond the slots.
  EXPECT_EQ(level->getViewCamera(2), nullptr);
  EXPECT_EQ(level_services_c::getCurrent(), level.get());

  aggregate_c model("model");
  // The look-at node is found in the unit's model by the part of its name after the colon:
  // "gear:camera_target" here and "seat:camera_target" in a later test both serve.
  entity_c* target = model.addObject(new null_object_c("gear:camera_target"));
  view_unit_c* first = unit("first");
  first->entity = &model;
  view_unit_c* second = unit("second");
  // Starting the level logs calls of its own. Clearing here leaves only what the next call causes,
  // so the lists can be compared whole.
  log.clear();
  level->setTrackCamera(first, vec3_c(1, 2, 3), false);
  // The order counts: the camera is reset before it gets the offset and the mode, because a reset
  // coming later could undo them. The offset 1 2 3 arrives unchanged.
  EXPECT_EQ(calls("cam0"), call_log_t({"cam0 level", "cam0 reset", "cam0 track 1 2 3", "cam0 mode 2"}));
  EXPECT_TRUE(contains(log, "hud horizon off"));
  EXPECT_EQ(level->getViewObject(0), first);
  EXPECT_EQ(level->getViewLookAt(0), target);
  EXPECT_EQ(first->attached, 1);

  // Another unit: the first is detached.
  level->setTrackCamera(second, vec3_c(0, 0, 0), false);
  EXPECT_EQ(first->detached, 1);
  EXPECT_EQ(level->getViewObject(0), second);
  // The second unit was given no model, so no look-at node is found, and the first unit's node
  // must not be left in the slot.
  EXPECT_EQ(level->getViewLookAt(0), nullptr);

  // The secondary slot keeps its picture two seconds after its unit is let go.
  level->getClock().gameTime = 30.0;
  // The last argument picks the slot: true is the secondary view, false the main one.
  level->setTrackCamera(first, vec3_c(0, 0, 0), true);
  log.clear();
  level->resetView(1);
  // Two detachments in all, one when the second unit took slot 0 and one now from slot 1. Each
  // attachment is paired with one detachment.
  EXPECT_EQ(first->detached, 2);
  // 30 + 2 = 32, counted from the game time of the reset and not from when the unit was attached.
  EXPECT_DOUBLE_EQ(level->getSecondaryViewHoldTime(), 32.0);
  EXPECT_EQ(calls("cam1"), call_log_t({"cam1 reset"}));  // heading and horizon belong to slot 0
  EXPECT_FALSE(contains(log, "hud horizon off"));
  EXPECT_EQ(level->getViewObject(1), nullptr);
}

TEST_F(mission_services_test, AViewMovesItsGameCameraByTheTimeSinceItsLastEasedUpdate)
{
  start();
  // Sets a known stamp, so that the elapsed times below are plain differences from 2.0.
  level->setViewUpdateTime(0, 2.0);
  level->updateView(2.5, 0, true);  // forced: placed at once, the stamp kept
  EXPECT_EQ(level->getViewUpdateTime(0), 2.0);
  // The forced update at 2.5 left the stamp at 2.0, so this one covers 3.0 - 2.0 = 1.0 and not
  // 0.5, and then moves the stamp to 3.0.
  level->updateView(3.0, 0, false);
  EXPECT_EQ(level->getViewUpdateTime(0), 3.0);
  level->setFollowCamera(unit("wingman"), true, true);  // the secondary view moves while it has a unit
  level->updateView(3.25, 1, false);  // each view has its own stamp
  level->updateView(4.0, 2, false);   // no such view
  EXPECT_EQ(cameras[0]->elapsed, std::vector<float>({0.5f, 1.0f}));
  // Slot 1 had not been updated before, so its stamp was 0 and the whole 3.25 counts as elapsed.
  // The update at 3.0 on slot 0 has no part in it.
  EXPECT_EQ(cameras[1]->elapsed, std::vector<float>({3.25f}));
  EXPECT_EQ(level->getViewUpdateTime(1), 3.25);
}

TEST_F(mission_services_test, AFollowCameraTakesAFreeViewUnlessForced)
{
  start();
  runFirstTicks();
  aggregate_c model("model");
  entity_c* target = model.addObject(new null_object_c("seat:camera_target"));
  view_unit_c* first = unit("first");
  first->entity = &model;
  view_unit_c* second = unit("second");
  log.clear();
  // The arguments after the unit are the slot, true for the secondary view, and whether to force
  // the change.
  level->setFollowCamera(first, true, false);  // a free view is taken without force
  // A follow camera sets mode 0 where the track camera sets mode 2, and it gives the camera no
  // offset.
  EXPECT_EQ(calls("cam1"), call_log_t({"cam1 reset", "cam1 mode 0"}));
  EXPECT_EQ(level->getViewObject(1), first);
  EXPECT_EQ(level->getViewLookAt(1), target);
  EXPECT_EQ(first->attached, 1);

  level->setFollowCamera(second, true, false);  // one that follows a unit is kept
  EXPECT_EQ(level->getViewObject(1), first);
  // A refused call must leave no trace: a unit attached without being shown would later miss its
  // detachment.
  EXPECT_EQ(second->attached, 0);
  level->setFollowCamera(second, true, true);
  EXPECT_EQ(level->getViewObject(1), second);
  EXPECT_EQ(level->getViewLookAt(1), nullptr);
  // Forcing the change lets the old unit go just as a track camera does, so the count of
  // attachments stays balanced.
  EXPECT_EQ(first->detached, 1);

  // A game camera that asked for an update is moved on to the game time at once.
  cameras[0]->needs = true;
  log.clear();
  level->setFollowCamera(first, false, false);
  EXPECT_EQ(level->getViewObject(0), first);
  // 0.04 is the game time the first ticks have reached. The update is an eased one, so it also
  // moves the view's stamp on.
  EXPECT_EQ(calls("update view"), call_log_t({"update view 0 0.0400 eased"}));
  EXPECT_TRUE(contains(log, "hud horizon off"));
}

TEST_F(mission_services_test, ATargetedViewGoesBackToItsUnitAndViewOneNeverHoldsTheGame)
{
  start();
  runFirstTicks();
  view_unit_c* first = unit("first");
  view_unit_c* second = unit("second");
  view_unit_c* aim = unit("aim");
  level->setFollowCamera(first, true, true);
  level->getClock().gameTime = 10.0;
  // Aiming at a target takes the unit out of the view but remembers it as the one to return to.
  // The view then holds a target and no unit, and code that reads only the view object would take
  // it for free.
  level->cameraSetTarget(aim, true);
  EXPECT_EQ(level->getViewObject(1), nullptr);
  EXPECT_EQ(level->getViewReturnObject(1), first);
  EXPECT_EQ(level->getViewTarget(1), aim);
  EXPECT_EQ(first->detached, 1);
  // 10 + 2 = 12: leaving the unit for a target starts the same two-second hold as resetting the
  // view.
  EXPECT_DOUBLE_EQ(level->getSecondaryViewHoldTime(), 12.0);

  // A view aimed at a target takes no unit without force.
  level->setFollowCamera(second, true, false);
  EXPECT_EQ(level->getViewTarget(1), aim);
  EXPECT_EQ(second->attached, 0);

  level->setCameraAnimation(true);
  // The flag was set by hand above, so its staying on shows that stopping the secondary view's
  // animation does not let the main view's cut scene go.
  level->stopAnimation(true);
  EXPECT_TRUE(level->isCameraAnimation());  // that belongs to view 0
  EXPECT_EQ(level->getViewObject(1), first);
  // Attached once when the view first followed it and once more on the return. Both the return
  // unit and the target are then cleared, so a second stop would have nothing to restore.
  EXPECT_EQ(first->attached, 2);
  EXPECT_EQ(level->getViewReturnObject(1), nullptr);
  EXPECT_EQ(level->getViewTarget(1), nullptr);

  // On view 0 the animation ends with it; a view without a unit to go back to stays free.
  level->cameraSetTarget(aim, false);
  // Slot 0 had no unit when it was aimed, so there is nothing to remember. Stopping then clears
  // the target and leaves the slot empty.
  EXPECT_EQ(level->getViewReturnObject(0), nullptr);
  level->setCameraAnimation(true);
  level->stopAnimation(false);
  EXPECT_FALSE(level->isCameraAnimation());
  EXPECT_EQ(level->getViewObject(0), nullptr);
  EXPECT_EQ(level->getViewTarget(0), nullptr);
}

TEST_F(mission_services_test, TheScreenHelpersSeeTheMainViewsCameraAndTheDebugTexts)
{
  start();
  // Unrotated, the camera looks along +z. From z = -20 the origin is straight ahead and lands in
  // the middle of the screen at 0.5, 0.5, while a point at z = -30 is behind it and is refused.
  cameras[0]->camera->setTranslation(vec3_c(0, 0, -20));
  vec3_c position;
  ASSERT_TRUE(level->getViewCameraPosition(position));
  EXPECT_EQ(position, vec3_c(0, 0, -20));
  vec2_c screen;
  ASSERT_TRUE(worldToScreen(vec3_c(0, 0, 0), screen, 1000));
  EXPECT_NEAR(screen.x, 0.5f, 1e-6f);
  EXPECT_NEAR(screen.y, 0.5f, 1e-6f);
  EXPECT_FALSE(worldToScreen(vec3_c(0, 0, -30), screen, 1000));
  vec2_c cursor(0.25f, 0.5f);
  // The label and the number are joined into one text, "units " and 3 giving "units 3", and the
  // level keeps it with the cursor's position in screen fractions.
  debugPrintInt(cursor, "units ", 3);
  ASSERT_EQ(level->getDebugTexts().size(), 1u);
  EXPECT_EQ(level->getDebugTexts()[0].text, "units 3");
  EXPECT_FLOAT_EQ(level->getDebugTexts()[0].x, 0.25f);
}

TEST_F(mission_services_test, CameraPathsGoToTheChosenSlotAndCutScenesOnSlotZeroHoldTheGame)
{
  start();
  log.clear();
  level->cameraAddMovePath(vec3_c(1, 2, 3), 0.5f, 2, true);
  level->cameraAddRotationPath(vec3_c(4, 5, 6), 1.0f, 7, false);
  level->cameraAddFOVPath(0.7f, 2.0f, 3, false);
  // The middle flag is the slot. The log shows the other two in order, so true, true, false
  // becomes "cam1 move path 10".
  level->cameraStartMovePath(true, true, false);
  EXPECT_FALSE(level->isCameraAnimation());  // slot 1 never holds the game
  // This runs on slot 0 but with its first flag off, and the game is not held. The FOV path below
  // has that flag on and does hold it, so both the slot and the flag decide.
  level->cameraStartRotationPath(2, false, false, true);
  EXPECT_FALSE(level->isCameraAnimation());
  level->cameraStartFOVPath(true, false, true);
  EXPECT_TRUE(level->isCameraAnimation());
  level->cameraSetFOV(0.9f, true);
  EXPECT_FLOAT_EQ(level->cameraGetFOV(true), 0.9f);
  // The secondary view's 0.9 must not show up in the main view: each slot's camera keeps its own
  // field of view.
  EXPECT_FLOAT_EQ(level->cameraGetFOV(false), 0.0f);
  level->cameraClearPaths(true, false, true, false);
  level->shakeCamera(0.5f, 4.0f);
  // The whole log is compared, so a call sent to the wrong slot, made twice or made out of order
  // fails here.
  EXPECT_EQ(log, call_log_t({"cam1 add move 1 2 3 0.5 2 0", "cam0 add rotation 4 5 6 1 7 0", "cam0 add fov 0.7 2 3",
                             "cam1 move path 10", "cam0 rotation path 2 01", "cam0 fov path 11", "cam0 clear 1011",
                             "cam0 shake 0.5 4 0"}));
}

// --- Units and bullets.

TEST_F(mission_services_test, ScriptBulletsTakeTheMatrixElseTheAnglesElseTheIdentity)
{
  start();
  // A quarter turn about the y axis, chosen to differ from the angles below, so that the result
  // tells which of the two was used.
  const mat3x3_c turned(0, 0, -1, 0, 1, 0, 1, 0, 0);
  const hpb_c angles(0.5f, 0.25f, 0.0f);
  const vec3_c at(7, 8, 9);
  // Both the matrix and the angles are given, and the matrix has to win.
  level->createBullet(3, at, &turned, &angles, nullptr);
  level->createBullet(3, at, nullptr, &angles, nullptr);
  level->createBullet(4, at, nullptr, nullptr, nullptr);
  // The entries are read by index below, so a wrong count must stop the test here.
  ASSERT_EQ(fired.size(), 3u);
  EXPECT_EQ(bullets->types, std::vector<int>({3, 3, 4}));
  mat4x3_c expected(turned);
  expected.getTranslation() = at;
  EXPECT_EQ(fired[0], expected);
  expected.setRotation(angles);
  expected.getTranslation() = at;
  EXPECT_EQ(fired[1], expected);
  // setIdentity() resets the whole matrix, so the position has to be written again before the
  // comparison.
  expected.setIdentity();
  expected.getTranslation() = at;
  EXPECT_EQ(fired[2], expected);
}

// What the level keeps for its script's calls is bounded: past a bound the call does nothing, the
// level goes on, and the first refusal of each call in a level is told in one line naming the
// level's script.
TEST_F(mission_services_test, ScriptCallsPastTheLevelsBoundsAreRefusedWithOneLineEach)
{
  // One byte past the bound: 256 + 1 = 257, the length the refusal has to name.
  const std::string longName(game_object_c::MAX_UNIT_TEXT + 1, 'n');
  // One bound to try: a call that goes past it, a count of what the level kept, the number
  // expected there, and the exact line to be logged.
  struct case_s {
    const char* what;
    std::function<void(state_game_c&)> call;
    std::function<size_t()> kept;
    size_t expectedKept;
    std::string line;
  };
  const case_s cases[] = {
      {"8193 rounds in flight",
       [](state_game_c& _level) {
         // The <= makes one call too many, 8193 for a bound of 8192. The bound is on rounds in
         // flight, which the bullets fake reports as every round ever fired, so none drops out
         // during the loop.
         for (size_t i = 0; i <= state_game_c::MAX_SCRIPT_BULLETS; ++i)
           _level.createBullet(1, vec3_c(0, 0, 0), nullptr, nullptr, nullptr);
       },
       [this] { return fired.size(); }, 8192,
       "m.lua: createBullet: the level already has 8192 rounds in flight, the most a script may add to; the round "
       "is not fired\n"},
      {"a unit named with 257 bytes",
       [&](state_game_c& _level) {
         EXPECT_EQ(nullptr, _level.createObject(longName.c_str(), "u.lua", nullptr, nullptr, nullptr, 0, -1,
                                                nullptr, nullptr));
       },
       [this] { return level->getObjects()->getObjects().size(); }, 0,
       "m.lua: createObject: a unit's name of 257 bytes is longer than the 256 it may have; it is not taken; no "
       "unit is made\n"},
      {"17 ambient scenes",
       [](state_game_c& _level) {
         // The scene file does not exist, so the attempts throw and are swallowed. They still
         // count towards the bound: after 16 of them the 17th is refused with a line.
         for (int i = 0; i <= state_game_c::MAX_AMBIENT_SCENES; ++i) {
           try {
             _level.loadAmbientScene("none.scn", 0.0f);
           } catch (const std::exception&) {
           }
         }
       },
       [] { return size_t(0); }, 0,
       "m.lua: loadAmbientScene: the level already loaded 16 ambient scenes, the most it may; \"none.scn\" is not "
       "loaded\n"},
  };
  for (const case_s& c : cases) {
    start();
    {
      log_capture_c lines;
      c.call(*level);
      // The second run is refused again, thousands of times in the first case, and must not add a
      // line to the log.
      c.call(*level);
      EXPECT_EQ(c.expectedKept, c.kept()) << c.what;
      EXPECT_EQ(c.line, lines.str()) << c.what;
    }
    // Leaving for the menu ends this level, so the next case starts with nothing kept and may log
    // its own first refusal.
    core->changeState("menu", nullptr);
    // The list belongs to the fixture and outlives the level. Left full, it would make the next
    // level count 8192 rounds in flight before its script fired one.
    fired.clear();
  }
}

TEST_F(mission_services_test, UnitsByUidAndTheMultiplayerHooks)
{
  start();
  view_unit_c* a = unit("a");
  EXPECT_EQ(level->getGameObject(a->getUID()), a);
  EXPECT_EQ(level->getGameObject(9999), nullptr);
  // Outside a network game the hooks do nothing.
  EXPECT_EQ(level->sendMultiplayerObject(a), 0);
  EXPECT_EQ(level->onMultiplayerKill(a, nullptr), 0);
  EXPECT_EQ(level->getRespawnTime(), 0.0);
  a->kill();
  // A killed unit can no longer be found by its uid, so code that keeps a uid must expect null
  // from the lookup.
  EXPECT_EQ(level->getGameObject(a->getUID()), nullptr);

  network->mode = level_network_c::HOST;
  start();
  level->getClock().gameTime = 20.0;
  view_unit_c* fighter = unit("fighter", OBJ_PLAYER_FIGHTER);
  view_unit_c* tank = unit("tank", OBJ_VEHICLE);
  log.clear();
  // The 3 here and the 9 below are the fake session's fixed answers; getting them back shows that
  // the level passes the session's result on.
  EXPECT_EQ(level->sendMultiplayerObject(tank), 3);
  level->switchMultiplayerSide(fighter);
  EXPECT_EQ(level->onMultiplayerKill(tank, fighter), 9);
  // The tank was the victim, so no respawn is scheduled, even though the player's fighter made the
  // kill.
  EXPECT_EQ(level->getRespawnTime(), 0.0);
  EXPECT_EQ(level->onMultiplayerKill(fighter, tank), 9);
  // 20 + 5 = 25: the respawn time is set when the fighter is the victim.
  EXPECT_DOUBLE_EQ(level->getRespawnTime(), 25.0);
  EXPECT_EQ(log, call_log_t({"announce tank", "switch fighter", "kill tank", "kill fighter"}));
}

namespace {

// Copies the bytes because a payload starts at offset 6, where a float is not aligned and must not
// be read through a pointer. The caller checks the message's length first.
float floatAt(const net_message_c& _message, size_t _offset)
{
  float value;
  std::memcpy(&value, _message.data + _offset, 4);
  return value;
}

}  // namespace

TEST_F(mission_services_test, ThePlayersPlaneSendsItsMotionTriggerAndFlightStateRelayed)
{
  network->mode = level_network_c::HOST;
  start();
  recording_net_c net(0x0203);
  // The session only borrows this local object, so the pointer is cleared at the end of the test,
  // before the object goes out of scope.
  network->session->net = &net;
  view_unit_c* fighter = unit("fighter", OBJ_PLAYER_FIGHTER, vec3_c(7, 8, 9));
  // A fighter still being made has no owner (-1): its first flight state, which its constructor
  // sets, goes nowhere, as does one of a fighter another machine owns. The session announces it
  // with its state once it is this machine's.
  for (int16_t owner : {int16_t(-1), int16_t(0), int16_t(0x0204)}) {
    fighter->setOwnerID(owner);
    level->sendFlightState(fighter, 0);
    EXPECT_TRUE(net.words.empty()) << owner;
  }
  // The owner now equals the number the transport was made with, which marks the fighter as this
  // machine's own.
  fighter->setOwnerID(0x0203);
  const uint32_t uid = fighter->getUID();
  fighter->setLinearVelocity(vec3_c(1, 2, 3));
  fighter->setAngularVelocity(vec3_c(4, 5, 6));
  fighter->setEnergy(4.5f, 0);

  level->sendUnitState(fighter);
  level->sendFiring(fighter, true);
  level->sendFiring(fighter, false);
  level->sendFlightState(fighter, 3);
  // The type in the low bits, relayed by the host.
  ASSERT_EQ((std::vector<uint16_t>{0x2104, 0x2106, 0x2106, 0x210F}), net.words);
  // The six bytes in front of each payload: the owner 0x0203, low byte first, as 03 02, then the
  // four bytes of the uid, also low byte first.
  const uint8_t head[] = {0x03, 0x02, uint8_t(uid), uint8_t(uid >> 8), uint8_t(uid >> 16), uint8_t(uid >> 24)};
  for (const net_message_c& message : net.messages) EXPECT_EQ(0, std::memcmp(head, message.data, sizeof head));

  const net_message_c& motion = net.messages[0];
  // 6 bytes of head, 12 floats of placement (48), two velocities of 3 floats (12 each) and the
  // energy (4) make 82. The parts start at 6, 54, 66 and 78.
  ASSERT_EQ(82u, motion.length);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(fighter->getTransformation().data()[i], floatAt(motion, 6 + 4 * i)) << i;
  // The position follows the nine floats of the rotation, 9 x 4 = 36 bytes in, so the x of 7
  // stands there.
  EXPECT_EQ(7.0f, floatAt(motion, 6 + 36));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(float(1 + i), floatAt(motion, 54 + 4 * i));
    EXPECT_EQ(float(4 + i), floatAt(motion, 66 + 4 * i));
  }
  EXPECT_EQ(4.5f, fighter->getEnergy());
  EXPECT_EQ(4.5f, floatAt(motion, 78));

  // Head and one byte. The top bit of that byte tells firing from not firing, as the two messages
  // have the same type.
  ASSERT_EQ(7u, net.messages[1].length);
  EXPECT_EQ(0x80, net.messages[1].data[6]);
  EXPECT_EQ(0x00, net.messages[2].data[6]);
  const net_message_c& state = net.messages[3];
  // Head and a four-byte number, low byte first: state 3 is sent as 03 00 00 00.
  ASSERT_EQ(10u, state.length);
  const uint8_t three[] = {3, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(three, state.data + 6, 4));

  // A transport that is not open sends nothing.
  net.open = false;
  level->sendUnitState(fighter);
  level->sendFiring(fighter, true);
  level->sendFlightState(fighter, 0);
  // Still the four messages from above, although the fighter is this machine's own: ownership
  // alone is not enough to send.
  EXPECT_EQ(4u, net.words.size());
  network->session->net = nullptr;
}

// --- Heads-up display.

TEST_F(mission_services_test, HudForwards)
{
  start();
  view_unit_c* speaker = unit("wingman");
  view_unit_c* turret = unit("turret");
  // With a parent set, the turret counts as a part of the wingman and not as a unit of its own,
  // which the marking below depends on.
  turret->setParent(speaker);
  log.clear();

  // An empty text and a null one both return 0 before the HUD is called, and neither appears in
  // the log.
  EXPECT_EQ(level->message(1, "", 0, 0, 0, nullptr, 1, 0, 0, nullptr, 5, 0), 0);
  EXPECT_EQ(level->message(1, nullptr, 0, 0, 0, nullptr, 1, 0, 0, nullptr, 5, 0), 0);
  // The speaker is passed as a uid and looked up by the level: the HUD gets the unit itself,
  // logged by its name.
  EXPECT_EQ(level->message(7, "hello", 1, 2, 3, "s.wav", 4.5f, 1, 2, "onEnd", 6, speaker->getUID()), 77);
  // No unit has the uid 4242. The message is still shown, only without a speaker, which the log
  // writes as "-".
  EXPECT_EQ(level->message(8, "bye", 0, 0, 0, nullptr, 1, 0, 0, nullptr, 5, 4242), 77);
  // A part of another unit is not marked: its uid comes back without the HUD.
  EXPECT_EQ(level->markObjective(turret), int(turret->getUID()));
  EXPECT_EQ(level->markObjective(speaker), 5);
  EXPECT_EQ(level->markArea(vec3_c(1, 2, 3), 40), -1);
  level->markOff(-1);
  level->removeObjective(2);
  level->removeAllObjectives();
  level->clearCurrentMessages();
  level->repeatObjectives(true);
  // Called between two equal calls, so the single "hud objectives forced" in the log can only come
  // from the first.
  level->exitMission();
  level->repeatObjectives(true);  // not once the mission is over
  EXPECT_EQ(log, call_log_t({"hud message 7 hello 1 2 3 s.wav 4.5 1 2 onEnd 6 wingman",
                             "hud message 8 bye 0 0 0 - 1 0 0 - 5 -", "hud mark wingman", "hud mark area 1 2 3 40",
                             "hud mark off -1", "hud remove objective 2", "hud remove objectives",
                             "hud clear messages", "hud objectives forced"}));
}

// --- Effects, clouds, trails.

TEST_F(mission_services_test, RainRunsOnceAndStopsAreForwarded)
{
  start();
  // The file is set by the test, so the entry that starts the effect can be recognised in the log.
  level->getFixedVisual(state_game_c::FX_RAIN).effect_file = "fx/rain.fx";
  log.clear();
  level->rain(true);
  // A second start must not make a second effect: its uid would replace the first one, which could
  // then no longer be removed.
  level->rain(true);
  EXPECT_EQ(level->getRainEffect(), 1);
  level->rain(false);
  level->rain(false);
  EXPECT_EQ(level->getRainEffect(), 0);
  level->stopVisualFx(4);
  level->stopSoundFx(5);
  level->addCloudsLayer("cumulus", 3, 100, 200, nullptr, 1, 0);
  level->rebuildClouds();
  null_object_c trailNull("[Trail1");
  EXPECT_EQ(level->createTrails(&trailNull), 12);
  level->removeTrails(12);
  // One start and one removal for two calls each way, and the removal names the uid 1 that the
  // start gave. The missing cloud mask is logged as "-".
  EXPECT_EQ(log, call_log_t({"start fx/rain.fx 0 0 0", "remove 1", "stop 4 now", "stop sound 5",
                             "clouds layer cumulus 3 100 200 1 - 0", "clouds rebuild", "trail [Trail1",
                             "trail off 12"}));
}

// --- Formations.

TEST_F(mission_services_test, FormationsAreNumberedFromOne)
{
  start();
  view_unit_c* man = unit("man", OBJ_CREATURE);
  // Done before the log is cleared and with no formation made, so the empty list itself is tested.
  EXPECT_FALSE(level->deleteFormation(1));  // never made
  log.clear();
  // The number is a place in the level's list counted from one, which leaves 0 free to mean that
  // no formation was made.
  EXPECT_EQ(level->createFormation(), 1);
  EXPECT_EQ(log, call_log_t({"new formation rigid"}));
  EXPECT_EQ(level->createFormation(), 2);
  log.clear();
  level->addToFormation(man, 2);
  level->updateFormation(1);
  level->formationFollowPath(2, "road");
  level->addToFormation(man, 3);  // none: nothing
  level->updateFormation(0);
  EXPECT_FALSE(level->deleteFormation(3));
  EXPECT_FALSE(level->deleteFormation(0));
  EXPECT_TRUE(level->deleteFormation(1));
  // The second is first now.
  level->updateFormation(1);
  EXPECT_EQ(log, call_log_t({"formation2 add man", "formation1 update", "formation2 follow road",
                             "formation1 deleted", "formation2 update"}));
  // A number below 1, down to the least an int holds, is no formation either.
  log.clear();
  // Taking 1 from INT_MIN to get an index would overflow an int, so the number has to be checked
  // before it is turned into one.
  for (int number : {-1, INT_MIN}) {
    level->addToFormation(man, number);
    level->updateFormation(number);
    level->formationFollowPath(number, "road");
    EXPECT_FALSE(level->deleteFormation(number)) << number;
  }
  EXPECT_EQ(log, call_log_t());
  groups->refuse = true;
  // When the factory gives nothing, the script gets 0, which the other calls already treat as no
  // formation.
  EXPECT_EQ(level->createFormation(), 0);
  // Nothing is expected of the result; the call only has to return with a null among its
  // arguments.
  level->setupGeneratedObjectsGroup(1, 2.0f, "x", nullptr, 5, 6, 7, 8, 9);
}

TEST_F(mission_services_test, ALevelHoldsAtMost512FormationsAndTellsTheFirstRefusalOnce)
{
  start();
  // ASSERT stops at the first wrong number, so a fault does not print hundreds of failures.
  for (int i = 1; i <= 512; ++i) ASSERT_EQ(level->createFormation(), i);
  const std::string line = "m.lua: createFormation: the level already holds 512 formations, the most it keeps\n";
  {
    log_capture_c lines;
    EXPECT_EQ(level->createFormation(), 0);
    EXPECT_EQ(level->createFormation(), 0);
    EXPECT_EQ(level->getObjects()->getFormationCount(), 512);
    EXPECT_EQ(lines.str(), line);
    // One deleted frees its place.
    EXPECT_TRUE(level->deleteFormation(1));
    // The other 511 moved down by one when the first was deleted, so the new formation gets the
    // last number, 512, and the level is full again.
    EXPECT_EQ(level->createFormation(), 512);
    EXPECT_EQ(level->createFormation(), 0);
    // Still one line: making room again does not bring the message back within the same level.
    EXPECT_EQ(lines.str(), line);
  }
  // The next level starts empty and tells its own first refusal.
  core->changeState("menu", nullptr);
  start();
  for (int i = 1; i <= 512; ++i) ASSERT_EQ(level->createFormation(), i);
  log_capture_c lines;
  EXPECT_EQ(level->createFormation(), 0);
  EXPECT_EQ(lines.str(), line);
}

// --- Difficulty factors and utilities.

TEST_F(mission_services_test, DifficultyFactorsByLevel)
{
  // Each table holds one value per difficulty, easy, medium and hard for 0, 1 and 2; the filters
  // are single numbers that hold at each level.
  setConfig("enemy_guns_spread = { easy = 4, medium = 2.5, hard = 1.5 }\n"
            "player_hit_mul = { easy = 0.5, medium = 1, hard = 2 }\n"
            "gun_sight_correction = { easy = 3, medium = 2, hard = 1 }\n"
            "gun_optimal_target_filter = 0.75 weapon_optimal_target_filter = 0.5\n");
  start();
  const struct {
    int difficulty;
    float hit, sight, easy;
  } rows[] = {{0, 0.5f, 3, 0.1f}, {1, 1, 2, 1}, {2, 2, 1, 1}, {3, 0, 0, 1}, {-1, 0, 0, 1}};
  for (const auto& row : rows) {
    // The level asks for the difficulty each time it needs it, so changing this between calls
    // works without a restart. The rows for 3 and -1 lie outside the tables: their factors are 0,
    // and the easy factor stays at 1.
    difficulty = row.difficulty;
    EXPECT_EQ(level->getDifficultyLevel(), row.difficulty);
    EXPECT_EQ(level->getPlayerHitMultiplier(), row.hit) << row.difficulty;
    EXPECT_EQ(level->getGunSightCorrection(), row.sight) << row.difficulty;
    EXPECT_EQ(level->getEasyModeFactor(), row.easy) << row.difficulty;
    EXPECT_EQ(level->getGunOptimalTargetFilter(), 0.75f);
    EXPECT_EQ(level->getWeaponOptimalTargetFilter(), 0.5f);
  }

  // Aim scatter: each axis within spread x distance / 100, zero at distance 0.
  difficulty = 0;
  bool spread = false;
  for (int i = 0; i < 50; ++i) {
    const vec3_c s = level->getAimScatter(200);
    for (float v : {s.x, s.y, s.z}) {
      // The easy spread is 4, so at distance 200 an axis may be off by 4 x 200 / 100 = 8 either
      // way.
      EXPECT_LE(std::fabs(v), 8.0f);
      // A scatter that was zero all along would pass the bound above, so at least one value of the
      // 150 drawn has to differ from zero.
      spread = spread || v != 0.0f;
    }
  }
  EXPECT_TRUE(spread);
  EXPECT_EQ(level->getAimScatter(0), vec3_c(0, 0, 0));
  // The draws go to x, y and z in that order, each times spread, distance and 1/100 in turn.
  globalRandom().seed(4242);
  float draws[3];
  for (float& d : draws) d = randomRange(-1.0f, 1.0f);
  // Seeding again with the same number replays the three draws, so the level's result can be
  // worked out beforehand.
  globalRandom().seed(4242);
  const vec3_c drawn = level->getAimScatter(333);
  // Compared exactly, so the factors must be multiplied in this order: another grouping may round
  // differently in the last bit.
  EXPECT_EQ(drawn, vec3_c(draws[0] * 4.0f * 333.0f * 0.01f, draws[1] * 4.0f * 333.0f * 0.01f,
                          draws[2] * 4.0f * 333.0f * 0.01f));
  // No table has a value for 7, so the spread is 0 and the aim does not scatter at any distance.
  difficulty = 7;
  EXPECT_EQ(level->getAimScatter(200), vec3_c(0, 0, 0));

  // A network game uses the medium level and never the easy factor.
  difficulty = 0;
  network->mode = level_network_c::HOST;
  start();
  // The profile says easy, which would give 0.5 and a factor of 0.1. The medium level's 1 shows
  // that the profile is ignored here.
  EXPECT_EQ(level->getPlayerHitMultiplier(), 1.0f);
  EXPECT_EQ(level->getEasyModeFactor(), 1.0f);
}

TEST_F(mission_services_test, RandomizeAndDistance)
{
  start();
  for (int i = 0; i < 20; ++i) {
    const float r = level->randomize(10, 2);
    // The second argument is the greatest deviation either way, so 10 and 2 give 8 to 12. With 0
    // the value comes back exactly.
    EXPECT_GE(r, 8.0f);
    EXPECT_LE(r, 12.0f);
  }
  EXPECT_EQ(level->randomize(5, 0), 5.0f);
  // The differences are 3, 4 and 0, so the distance is the 5 of a 3-4-5 triangle.
  EXPECT_FLOAT_EQ(level->distance(vec3_c(1, 2, 3), vec3_c(4, 6, 3)), 5.0f);
}
