// The level's views over real game cameras: animations that hand the view back, fixed and
// first-person cameras, the secondary view's hold after its unit goes, and the cameras leaving
// the level's scene.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "foundation/script/script.h"
#include "game/mission/game_camera.h"
#include "game/objects/core/object_manager.h"
#include "scene/aggregate.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/mission/fakes.h"

namespace {
namespace level_camera_views {

// A game camera whose "left" action value the test holds.
class held_camera_c : public game_camera_c {
public:
  // Stays as the test sets it, so each later update of the camera sees the same value until the
  // test changes it.
  float left = 0.0f;

protected:
  // Takes the place of the base class's own reading of the inputs. The fields other than left keep
  // what a fresh inputs_s holds.
  inputs_s readInputs() const override
  {
    inputs_s inputs;
    inputs.left = left;
    return inputs;
  }
};

// Checks that each row has length 1 and that rows are perpendicular in pairs, both within 1e-5. A
// matrix of zeros fails at its first row, since |0 - 1| = 1. The handedness is not checked: a
// mirrored set of axes passes too.
bool isOrthonormal(const mat3x3_c& _m)
{
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(_m.getRow(a).getMagnitude() - 1.0f) > 1e-5f) return false;
    // Starting at a + 1 takes each pair once: rows 0 and 1, 0 and 2, 1 and 2.
    for (int b = a + 1; b < 3; ++b)
      if (std::fabs(dot(_m.getRow(a), _m.getRow(b))) > 1e-5f) return false;
  }
  return true;
}

// Runs the level over real game cameras instead of fakes. The level gets its cameras through the
// makeCamera bridge, and the fixture keeps plain pointers to them, so a test can drive the level
// and then look at the camera behind each view. Call start() before unit() or moveViews(), as both
// use the level.
class level_camera_views_test : public level_fixture_c {
protected:
  void extendBridges(level_bridges_s& _bridges) override
  {
    // The lambda captures the fixture, so it must not be called after the fixture is gone. The
    // slot is the view's number and indexes real, so it must be 0 or 1.
    _bridges.services.makeCamera = [this](int _slot) {
      auto made = std::make_unique<held_camera_c>();
      // The address is noted before the return hands the camera over. The caller owns it, and real
      // only looks at it.
      real[_slot] = made.get();
      return made;
    };
  }
  // Makes a unit in the level's object manager, with a model placed at _at as its entity. The unit
  // holds a bare pointer to the model, and the fixture's models list owns it.
  view_unit_c* unit(const char* _name, const vec3_c& _at)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    // The script text is run before the unit is built from it, so that energy is already set when
    // the constructor gets the script.
    script.call(nullptr, 0);
    auto* made = new view_unit_c(nextUid++, OBJ_VEHICLE, _name, &script, nullptr, 0, level->getObjects());
    auto model = std::make_unique<aggregate_c>(_name);
    model->setTranslation(_at);
    // The pointer has to be taken before the move below, which leaves model empty. The newest
    // unit's model is then models.back(), which a test further down uses to turn its target.
    made->entity = model.get();
    models.push_back(std::move(model));
    return made;
  }
  // Moves both views on to game time _time.
  void moveViews(double _time)
  {
    // The clock is set first, so that the level's own game time agrees with the time passed to
    // both views. Times must grow from call to call, as the cameras advance by the difference:
    // 0.25 and then 0.5 is a step of 0.25 s.
    level->getClock().gameTime = _time;
    level->updateView(_time, 0, false);
    level->updateView(_time, 1, false);
  }
  // The camera last made for each view, not owned here. Null until the level has asked for it.
  held_camera_c* real[2] = {nullptr, nullptr};
  // Owns the models the units point to, so they last as long as the fixture and not just as long
  // as unit() runs.
  std::vector<std::unique_ptr<aggregate_c>> models;
  // Counts up so that no two units of a test share a uid. The object manager's lookups go by uid.
  uint32_t nextUid = 30;
};

// Follows the whole round trip of a view: unit, animation about a target, and back to the unit.
// The unit's counters show the trade: detached once when the animation starts, attached a second
// time when it ends.
TEST_F(level_camera_views_test, AnAnimationHandsTheViewBackToItsUnitWhenBothTracksEnd)
{
  start();
  view_unit_c* fighter = unit("fighter", vec3_c(0, 100, 0));
  view_unit_c* target = unit("target", vec3_c(50, 100, 0));
  level->setFollowCamera(fighter, false, true);
  // The arguments are the target, the angles at the start and the end, the shift at the start and
  // the end, the duration, whether the animation holds the game, and the view.
  level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, -10), vec3_c(0, 0, -20), 0.5f, true,
                       false);
  EXPECT_TRUE(level->isCameraAnimation());
  EXPECT_EQ(level->getViewTarget(0), target);
  EXPECT_EQ(level->getViewReturnObject(0), fighter);
  EXPECT_EQ(fighter->detached, 1);
  moveViews(0.3);
  EXPECT_TRUE(real[0]->isAnimating());
  // The animation moves about the target: at its position, level.
  EXPECT_EQ(real[0]->target.getTranslation(), vec3_c(50, 100, 0));
  moveViews(0.6);
  moveViews(0.9);  // past the last keys: both tracks stop
  EXPECT_FALSE(real[0]->isAnimating());
  // One more update after the tracks have stopped, before the test asks for the unit to be back in
  // the view.
  moveViews(1.0);
  EXPECT_EQ(level->getViewObject(0), fighter);
  EXPECT_EQ(level->getViewTarget(0), nullptr);
  EXPECT_EQ(level->getViewReturnObject(0), nullptr);
  EXPECT_FALSE(level->isCameraAnimation());
  // Once for the follow call at the start and once for the view handed back.
  EXPECT_EQ(fighter->attached, 2);
}

// Tries three calls: view 1 with the hold flag, view 0 without it, and view 0 with it. The third
// alone counts as a camera animation, and it does so with a duration of 0, so the answer comes
// from the flag and the view and not from a running track.
TEST_F(level_camera_views_test, OnlyAnAnimationOfViewZeroHoldsTheGame)
{
  start();
  view_unit_c* target = unit("target", vec3_c(0, 0, 0));
  level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(1, 0, 0), 1.0f, true, true);
  EXPECT_FALSE(level->isCameraAnimation());
  EXPECT_EQ(level->getViewTarget(1), target);
  level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(1, 0, 0), 1.0f, false, false);
  EXPECT_FALSE(level->isCameraAnimation());
  level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(1, 0, 0), 0.0f, true, false);
  EXPECT_TRUE(level->isCameraAnimation());
  // A duration of 0 jumps to the end values and runs no track.
  EXPECT_FALSE(real[0]->isAnimating());
  EXPECT_EQ(real[0]->shift, vec3_c(1, 0, 0));
}

// Makes the same call twice. While the followed unit lives the call changes nothing; once the
// unit's energy is 0 the call takes that unit as the animation's target.
TEST_F(level_camera_views_test, AnimatingTheCurrentUnitWaitsUntilItIsGone)
{
  start();
  view_unit_c* fighter = unit("fighter", vec3_c(0, 0, 0));
  level->setFollowCamera(fighter, false, true);
  level->cameraAnimateCurrent(hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 5), 1.0f, true, false);
  EXPECT_EQ(level->getViewObject(0), fighter);
  EXPECT_EQ(level->getViewTarget(0), nullptr);
  EXPECT_FALSE(level->isCameraAnimation());

  fighter->setEnergy(0.0f, 0.0f);
  level->cameraAnimateCurrent(hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 5), 1.0f, true, false);
  EXPECT_EQ(level->getViewTarget(0), fighter);
  EXPECT_TRUE(level->isCameraAnimation());
  EXPECT_TRUE(real[0]->isAnimating());
}

// A killed unit can still have energy, so energy above 0 alone must not count as alive. Here the
// kill itself frees the view for the animation.
TEST_F(level_camera_views_test, AKilledUnitWithEnergyMakesWayForTheAnimationOfTheCurrentUnit)
{
  start();
  view_unit_c* fighter = unit("fighter", vec3_c(0, 0, 0));
  level->setFollowCamera(fighter, false, true);
  fighter->kill();
  ASSERT_GT(fighter->getEnergy(), 0.0f);
  level->cameraAnimateCurrent(hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 5), 1.0f, true, false);
  EXPECT_EQ(level->getViewTarget(0), fighter);
  EXPECT_EQ(level->getViewObject(0), nullptr);
  EXPECT_TRUE(level->isCameraAnimation());
  EXPECT_TRUE(real[0]->isAnimating());
}

// After a kill the view reports no unit, yet it still holds on to the dead one: an unforced follow
// of another unit is turned down, and a forced one goes through.
TEST_F(level_camera_views_test, AViewWhoseUnitWasKilledAndPooledStillFollowsItForAnUnforcedFollow)
{
  start();
  view_unit_c* fighter = unit("fighter", vec3_c(0, 0, 0));
  view_unit_c* other = unit("other", vec3_c(10, 0, 0));
  level->setFollowCamera(fighter, false, true);
  fighter->kill();
  // The tick takes the killed unit out of the registered objects. The manager still keeps it, so
  // the fighter pointer stays valid for the checks below.
  level->getObjects()->tick(0.1, 5);
  ASSERT_EQ(level->getObjects()->findRegistered(fighter->getUID()), nullptr);
  ASSERT_EQ(level->getObjects()->findKept(fighter->getUID()), fighter);

  level->setFollowCamera(other, false, false);
  EXPECT_EQ(other->attached, 0);
  EXPECT_EQ(level->getViewObject(0), nullptr);
  level->setFollowCamera(other, false, true);
  EXPECT_EQ(other->attached, 1);
  EXPECT_EQ(level->getViewObject(0), other);
}

// The hold runs from the time of the last update: 1.0 + 2 = 3.0. The view is therefore still
// active at 2.9 and no longer at 3.1.
TEST_F(level_camera_views_test, TheSecondaryViewStaysTwoSecondsAfterItsUnitGoes)
{
  start();
  view_unit_c* wingman = unit("wingman", vec3_c(0, 0, 0));
  level->setFollowCamera(wingman, true, true);
  moveViews(1.0);
  EXPECT_TRUE(level->isSecondaryActive());
  // Only tells the level that the unit goes. The object itself is not destroyed, so its counters
  // can still be read.
  level->onObjectDeleted(wingman);
  EXPECT_EQ(wingman->detached, 1);
  EXPECT_EQ(level->getViewObject(1), nullptr);
  EXPECT_DOUBLE_EQ(level->getSecondaryViewHoldTime(), 3.0);
  moveViews(2.9);
  EXPECT_TRUE(level->isSecondaryActive());
  moveViews(3.1);
  EXPECT_FALSE(level->isSecondaryActive());
  // The inactive view still takes each time as its last update.
  EXPECT_DOUBLE_EQ(level->getViewUpdateTime(1), 3.1);
  moveViews(3.5);
  EXPECT_DOUBLE_EQ(level->getViewUpdateTime(1), 3.5);
}

TEST_F(level_camera_views_test, AFirstPersonCameraLookingStraightDownTurnsWithTheLeftValue)
{
  start();
  // Looking along (0, -1, 0) is the hard case: forward is parallel to the vertical, so a cross
  // product with the vertical would be zero and give no right axis.
  level->setFPPCamera(vec3_c(1, 50, 2), vec3_c(0, -1, 0), false);
  EXPECT_EQ(real[0]->mode, CAM_FREE);
  const mat3x3_c rotation(real[0]->target);
  EXPECT_TRUE(isOrthonormal(rotation));
  // Row 2 of the rotation is the forward direction and row 0 the right one. Here (0, 0, 1) x (0,
  // -1, 0) = (1, 0, 0), hence the 1 expected for the x of row 0.
  EXPECT_NEAR(rotation.getRow(2).y, -1.0f, 1e-6f);
  // The reference axis (0, 0, 1) makes right = (0, 0, 1) x forward.
  EXPECT_NEAR(rotation.getRow(0).x, 1.0f, 1e-6f);
  EXPECT_EQ(real[0]->target.getTranslation(), vec3_c(1, 50, 2));

  real[0]->left = 1.0f;
  moveViews(0.25);
  moveViews(0.5);  // two steps of 0.25 s of "left"
  const mat4x3_c& world = real[0]->getCamera()->getWorldTransformation();
  mat4x3_c turn;
  // The heading is the left value times the time: 1.0 x (0.25 + 0.25) = 0.5 radians.
  turn.setRotation(hpb_c(0.5f, 0.0f, 0.0f));
  // The turn stands before the placement in the product, so it acts in the camera's own axes and
  // leaves its position alone.
  const mat4x3_c expected = turn * real[0]->target;
  for (int row = 0; row < 4; ++row)
    for (int c = 0; c < 3; ++c)
      EXPECT_NEAR(world.getRow(row).data()[c], expected.getRow(row).data()[c], 1e-5f) << row << c;

  level->setStationaryCamera(vec3_c(0, 0, 0), vec3_c(0, 0, 1), true);
  EXPECT_EQ(real[1]->mode, CAM_FIXED);
  // Without a direction the camera keeps the world's axes, not a rotation of zeros.
  level->setStationaryCamera(vec3_c(4, 5, 6), vec3_c(0, 0, 0), true);
  EXPECT_TRUE(isOrthonormal(mat3x3_c(real[1]->target)));
  EXPECT_EQ(real[1]->target.getRow(2), vec3_c(0, 0, 1));
  EXPECT_EQ(real[1]->target.getTranslation(), vec3_c(4, 5, 6));
}

// Leaves the level while a unit is followed, then enters it again. Cameras left behind in the old
// scene would show up in the second start.
TEST_F(level_camera_views_test, LeavingTheLevelTakesTheCamerasOutOfItsScene)
{
  start();
  ASSERT_NE(real[0], nullptr);
  scene_c* scene = level->getScene();
  ASSERT_EQ(scene->countCameras(), 2);
  EXPECT_EQ(scene->getCamera(0), real[0]->getCamera());
  level->setFollowCamera(unit("fighter", vec3_c(0, 0, 0)), false, true);
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getScene(), nullptr);
  start();
  // real[0] is the camera last made for view 0, so this holds whether the level keeps its cameras
  // over a restart or asks for new ones.
  EXPECT_EQ(level->getScene()->getCamera(0), real[0]->getCamera());
}

// While an animation runs the camera moves about its target, level at the target's heading; a
// followed unit gives the camera its "camera_target" node, its own placement and its speed.
TEST_F(level_camera_views_test, TheViewFeedsTheCameraTheTargetsHeadingOrTheFollowedUnitsNodeAndSpeed)
{
  start();
  view_unit_c* target = unit("target", vec3_c(50, 100, 0));
  // models.back() is the target's model, as unit() has just added it. Of these angles only the
  // heading of 0.5 may reach the camera; the pitch and the bank must come out as 0.
  models.back()->setRotation(hpb_c(0.5f, 0.3f, 0.2f));
  level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, -10), vec3_c(0, 0, -20), 5.0f, false,
                       false);
  moveViews(0.3);
  const hpb_c around(real[0]->target);
  EXPECT_NEAR(around.h, 0.5f, 1e-5f);
  EXPECT_NEAR(around.p, 0.0f, 1e-5f);
  EXPECT_NEAR(around.b, 0.0f, 1e-5f);
  EXPECT_EQ(real[0]->target.getTranslation(), vec3_c(50, 100, 0));
  // During an animation both placements are the same. With a followed unit they differ, as the
  // second half shows.
  EXPECT_TRUE(real[0]->reference == real[0]->target);

  view_unit_c* fighter = unit("fighter", vec3_c(0, 100, 0));
  auto* node = new aggregate_c("camera_target");
  static_cast<aggregate_c*>(fighter->entity)->addObject(node);
  mat4x3_c behind;
  behind.setTranslation(vec3_c(0, 102, -5));
  // Set after the node has joined the model, and in world terms: the unit stands at (0, 100, 0),
  // so the node is 2 above it and 5 behind.
  node->setWorldTransformation(behind, true, true);
  fighter->setLinearVelocity(vec3_c(3, 4, 0));
  // View 1 follows the unit while the 5 s animation of view 0 is still running, so each view must
  // feed its own camera.
  level->setFollowCamera(fighter, true, true);
  moveViews(0.6);
  EXPECT_EQ(level->getViewLookAt(1), node);
  EXPECT_EQ(real[1]->target.getTranslation(), vec3_c(0, 102, -5));
  EXPECT_EQ(real[1]->reference.getTranslation(), vec3_c(0, 100, 0));
  // The length of the velocity (3, 4, 0): the root of 9 + 16 is 5.
  EXPECT_FLOAT_EQ(real[1]->speed, 5.0f);
}

// The unit an animation would hand the view back to goes: the animation ends on nothing.
TEST_F(level_camera_views_test, AReturnObjectThatGoesIsNotGivenTheViewBack)
{
  start();
  view_unit_c* fighter = unit("fighter", vec3_c(0, 100, 0));
  view_unit_c* target = unit("target", vec3_c(50, 100, 0));
  level->setFollowCamera(fighter, false, true);
  level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, -10), vec3_c(0, 0, -20), 0.5f, true,
                       false);
  // The unit goes in the middle of the animation. The level must forget it as the return object at
  // once, while the animation about the target goes on.
  level->onObjectDeleted(fighter);
  EXPECT_EQ(level->getViewReturnObject(0), nullptr);
  EXPECT_EQ(level->getViewTarget(0), target);
  EXPECT_TRUE(level->isCameraAnimation());
  moveViews(0.6);
  moveViews(0.9);
  moveViews(1.0);
  EXPECT_EQ(level->getViewTarget(0), nullptr);
  EXPECT_EQ(level->getViewObject(0), nullptr);
  // Still the one attach from the first follow: the end of the animation did not attach the unit
  // again.
  EXPECT_EQ(fighter->attached, 1);
}

// Animating the current unit waits for the view's own animation to hand it back: while a return
// object is held the call changes nothing, though no unit is followed.
TEST_F(level_camera_views_test, AnimatingTheCurrentUnitWaitsForAReturnObject)
{
  start();
  view_unit_c* fighter = unit("fighter", vec3_c(0, 100, 0));
  view_unit_c* target = unit("target", vec3_c(50, 100, 0));
  level->setFollowCamera(fighter, false, true);
  level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, -10), vec3_c(0, 0, -20), 5.0f, false,
                       false);
  ASSERT_EQ(level->getViewObject(0), nullptr);
  ASSERT_EQ(level->getViewReturnObject(0), fighter);
  // Asks for the game to be held, which the first animation did not. Had this call gone through,
  // isCameraAnimation() would now be true.
  level->cameraAnimateCurrent(hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 5), 1.0f, true, false);
  EXPECT_EQ(level->getViewTarget(0), target);
  EXPECT_EQ(level->getViewReturnObject(0), fighter);
  EXPECT_EQ(level->getViewObject(0), nullptr);
  EXPECT_FALSE(level->isCameraAnimation());
  EXPECT_EQ(fighter->attached, 1);
}

// Deleting the target of an animation ends it: the view goes back to its unit and the game runs on.
TEST_F(level_camera_views_test, DeletingTheTargetEndsTheAnimation)
{
  start();
  // Both passes run in the same level, each with new units, so the counters start from 0 again.
  // The bool serves as the view's number.
  for (const bool view : {false, true}) {
    SCOPED_TRACE(view);
    view_unit_c* fighter = unit("fighter", vec3_c(0, 100, 0));
    view_unit_c* target = unit("target", vec3_c(50, 100, 0));
    level->setFollowCamera(fighter, view, true);
    level->cameraAnimate(target, hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, -10), vec3_c(0, 0, -20), 5.0f, true,
                         view);
    EXPECT_EQ(level->isCameraAnimation(), !view);
    // No update of the views follows: the hand-back has to happen within this call.
    level->onObjectDeleted(target);
    EXPECT_EQ(level->getViewTarget(view), nullptr);
    EXPECT_FALSE(level->isCameraAnimation());
    EXPECT_EQ(level->getViewObject(view), fighter);
    EXPECT_EQ(level->getViewReturnObject(view), nullptr);
    // One attach from the follow call and one from the hand-back.
    EXPECT_EQ(fighter->attached, 2);
  }
}

// When view 0's unit goes, its camera keeps only its heading; view 1's camera is left as it was.
TEST_F(level_camera_views_test, ViewZerosCameraKeepsOnlyItsHeadingWhenItsUnitGoes)
{
  start();
  for (const bool view : {false, true}) {
    SCOPED_TRACE(view);
    view_unit_c* fighter = unit("fighter", vec3_c(0, 100, 0));
    level->setFollowCamera(fighter, view, true);
    camera_c* camera = real[view]->getCamera();
    mat4x3_c turned;
    // Heading, pitch and bank all differ from 0, so the checks can tell which were kept: view 0
    // ends with 0.7, 0, 0 and view 1 with 0.7, 0.3, 0.2. The position stays in both.
    turned.setRotation(hpb_c(0.7f, 0.3f, 0.2f));
    turned.getTranslation() = vec3_c(1, 2, 3);
    camera->setWorldTransformation(turned, true, true);
    level->onObjectDeleted(fighter);
    const hpb_c angles(camera->getWorldTransformation());
    EXPECT_NEAR(angles.h, 0.7f, 1e-5f);
    EXPECT_NEAR(angles.p, view ? 0.3f : 0.0f, 1e-5f);
    EXPECT_NEAR(angles.b, view ? 0.2f : 0.0f, 1e-5f);
    EXPECT_EQ(camera->getWorldTransformation().getTranslation(), vec3_c(1, 2, 3));
  }
}

// The secondary view's hold ends at the hold time itself.
TEST_F(level_camera_views_test, TheSecondaryViewsHoldEndsAtItsTime)
{
  start();
  view_unit_c* wingman = unit("wingman", vec3_c(0, 0, 0));
  level->setFollowCamera(wingman, true, true);
  moveViews(1.0);
  level->onObjectDeleted(wingman);
  ASSERT_DOUBLE_EQ(level->getSecondaryViewHoldTime(), 3.0);
  moveViews(2.5);
  EXPECT_TRUE(level->isSecondaryActive());
  // Exactly the hold time. The view is active only while the time is below it, so at 3.0 it is
  // already off.
  moveViews(3.0);
  EXPECT_FALSE(level->isSecondaryActive());
}

// A script's camera path keys: each track holds at most 512; past it a key is not added, and the
// first refusal of a level is told in one line naming the call.
TEST_F(level_camera_views_test, EachCameraPathHoldsAtMost512KeysAndTheRestAreRefusedWithOneLineALevel)
{
  // One script call under test: its name as the log line shows it, a way to add one key, and a way
  // to count the keys of its track.
  struct row_s {
    const char* call;
    std::function<void(float)> add;
    std::function<size_t()> keys;
  };
  // The lambdas look up level and real[0] when they are called, so they reach the level and the
  // camera of the latest start.
  const row_s rows[] = {
      {"cameraAddMovePath", [&](float _v) { level->cameraAddMovePath(vec3_c(_v, 0, 0), 0.5f, 1, false); },
       [&] { return real[0]->getMoveTrack().keys.size(); }},
      {"cameraAddRotationPath", [&](float _v) { level->cameraAddRotationPath(vec3_c(0, _v, 0), 0.5f, 1, false); },
       [&] { return real[0]->getRotationTrack().keys.size(); }},
      {"cameraAddFOVPath", [&](float _v) { level->cameraAddFOVPath(0.5f + _v * 1e-4f, 0.5f, 1, false); },
       [&] { return real[0]->getFovTrack().keys.size(); }},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.call);
    // Each row needs a fresh level: the refusal is told once a level, so a second row in the same
    // level would log nothing.
    core->changeState("menu", nullptr);
    start();
    // Begins after the start, so that only what the calls below log is compared.
    log_capture_c log;
    for (size_t i = 0; i < camera_track_c::MAX_KEYS; ++i) row.add(float(i));
    EXPECT_EQ(row.keys(), 512u);
    EXPECT_EQ(log.str(), "");
    // Fifty refusals, of which the first alone writes a line. The count of keys must not move.
    for (int i = 0; i < 50; ++i) row.add(1.0f);
    EXPECT_EQ(row.keys(), 512u);
    EXPECT_EQ(log.str(), std::string("m.lua: ") + row.call + ": the camera's path already holds 512 keys, the most it keeps\n");
  }
}

// Every place, direction, angle and number a level script hands the camera services is checked
// where it enters: not a number, infinite or past the world (1e6), the call does nothing, and the
// first refusal of a level is told in one line naming the call.
TEST_F(level_camera_views_test, ACameraServiceTakesNoValueNotFiniteOrPastTheWorld)
{
  const float nan = std::nanf(""), inf = HUGE_VALF;
  struct row_s {
    const char* call;
    std::function<void(float)> use;
  };
  // Each row puts the bad number into one argument and keeps the others valid, so that a refusal
  // can only come from that argument. Calls with several arguments appear more than once.
  const row_s rows[] = {
      {"cameraAddMovePath", [&](float _v) { level->cameraAddMovePath(vec3_c(_v, 0, 0), 10, 1, false); }},
      {"cameraAddMovePath", [&](float _v) { level->cameraAddMovePath(vec3_c(0, 0, 0), _v, 1, false); }},
      {"cameraAddRotationPath", [&](float _v) { level->cameraAddRotationPath(vec3_c(0, _v, 0), 1, 1, false); }},
      {"cameraAddFOVPath", [&](float _v) { level->cameraAddFOVPath(_v, 1, 1, false); }},
      {"cameraSetFOV", [&](float _v) { level->cameraSetFOV(_v, false); }},
      {"setFPPCamera", [&](float _v) { level->setFPPCamera(vec3_c(0, _v, 0), vec3_c(0, 0, 1), false); }},
      {"setStationaryCamera", [&](float _v) { level->setStationaryCamera(vec3_c(0, 0, 0), vec3_c(_v, 0, 1), false); }},
      {"setTrackCamera", [&](float _v) { level->setTrackCamera(nullptr, vec3_c(0, 0, _v), false); }},
      {"cameraAnimate",
       [&](float _v) {
         level->cameraAnimate(nullptr, hpb_c(_v, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 1), 1, true, false);
       }},
      {"cameraAnimate",
       [&](float _v) {
         level->cameraAnimate(nullptr, hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 0, 1), _v, true, false);
       }},
      {"cameraAnimateCurrent",
       [&](float _v) {
         level->cameraAnimateCurrent(hpb_c(0, 0, 0), hpb_c(0, 0, 0), vec3_c(0, _v, 0), vec3_c(0, 0, 1), 1, true, false);
       }},
      {"setMinimalHeight", [&](float _v) { level->setMinimalHeight(_v); }},
  };
  for (const row_s& row : rows) {
    // Besides NaN and the infinities there are two finite values: one far outside and one just
    // past the limit, -1000001 against -1000000, which also tests the negative side.
    for (const float bad : {nan, inf, -inf, 1.0e9f, -1.000001e6f}) {
      SCOPED_TRACE(std::string(row.call) + " " + std::to_string(bad));
      core->changeState("menu", nullptr);
      start();
      // The state is read after the start and before the call, as the measure for "does nothing":
      // each value must be the same afterwards.
      const int mode = real[0]->getMode();
      const vec3_c track = real[0]->getTrackPoint();
      const float fov = real[0]->getFOV(), lowest = level->getMinimalHeight();
      log_capture_c log;
      // Called twice so that the exact comparison of the log also shows that the second refusal is
      // silent.
      row.use(bad);
      row.use(bad);
      EXPECT_EQ(real[0]->getMoveTrack().keys.size(), 0u);
      EXPECT_EQ(real[0]->getRotationTrack().keys.size(), 0u);
      EXPECT_EQ(real[0]->getFovTrack().keys.size(), 0u);
      EXPECT_EQ(real[0]->getFOV(), fov);
      EXPECT_EQ(real[0]->getMode(), mode);
      EXPECT_EQ(real[0]->getTrackPoint(), track);
      EXPECT_FALSE(real[0]->isAnimating());
      EXPECT_FALSE(level->isCameraAnimation());
      EXPECT_EQ(level->getMinimalHeight(), lowest);
      EXPECT_EQ(log.str(), std::string("m.lua: ") + row.call +
                               ": a number not finite or past 1e+06, or a turn that is not a rotation, is not taken; "
                               "the call does nothing\n");
    }
  }
  // The fuzzed script: a key at NaN, then the path started: the camera stays where it was.
  core->changeState("menu", nullptr);
  // A fresh level again, as the last one has already used up its one line.
  start();
  log_capture_c log;
  level->cameraAddMovePath(vec3_c(nan, 0, 0), 10, 1, false);
  // The path is started with no key in its track, since the NaN key was refused. Had it been
  // taken, the NaN would have spread into the camera's position.
  level->cameraStartMovePath(false, false, false);
  moveViews(0.5);
  const vec3_c at = real[0]->getCamera()->getWorldPosition();
  EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
  // The one line is for the refused key; starting the empty path adds none.
  EXPECT_EQ(log.lines(), 1);
}

}  // namespace level_camera_views
}  // namespace
