// The game camera: shake, key-framed tracks and their save record, the follow placement with its
// smoothing, terrain clearance, zoom and clip planes, and the free and track modes.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "app/object/app_settings.h"
#include "game/mission/game_camera.h"
#include "game/objects/core/level_services.h"
#include "scene/camera.h"

namespace {

// The level as the camera reads it: game time, pause, and a flat terrain at one height.
class camera_level_c : public level_services_c {
public:
  camera_level_c() { setCurrent(this); }
  ~camera_level_c() override { setCurrent(nullptr); }
  double getGameTime() const override { return time; }
  int getTickCount() const override { return 0; }
  bool getViewCameraPosition(vec3_c&) const override { return false; }
  script_c* getScript() override { return nullptr; }
  bool isMissionOver() const override { return false; }
  bool hasSession() const override { return false; }
  players_c* getPlayers() override { return nullptr; }
  bool isPaused() const override { return paused; }
  float getTerrainHeightAt(float, float) const override { return ground; }
  double time = 10.0;
  bool paused = true;  // no steady noise unless a test wants it
  float ground = -1000.0f;
};

// A camera whose player input is set by the test.
class input_camera_c : public game_camera_c {
public:
  inputs_s inputs;

protected:
  inputs_s readInputs() const override { return inputs; }
};

bool isOrthonormal(const mat3x3_c& _m)
{
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(_m.getRow(a).getMagnitude() - 1.0f) > 1e-4f) return false;
    for (int b = a + 1; b < 3; ++b)
      if (std::fabs(dot(_m.getRow(a), _m.getRow(b))) > 1e-4f) return false;
  }
  return true;
}

mat4x3_c placed(const hpb_c& _angles, const vec3_c& _position)
{
  mat4x3_c m;
  m.setRotation(_angles);
  m.getTranslation() = _position;
  return m;
}

}  // namespace

class game_camera_test : public ::testing::Test {
protected:
  camera_level_c level;
  input_camera_c camera;
  const mat4x3_c& world() { return camera.getCamera()->getWorldTransformation(); }
};

TEST(game_camera_helpers, SmoothStepClampAndCatmullRom)
{
  EXPECT_EQ(smoothStep(1.0f, 2.0f, 0.5f), 0.0f);
  EXPECT_EQ(smoothStep(1.0f, 2.0f, 2.5f), 1.0f);
  EXPECT_FLOAT_EQ(smoothStep(1.0f, 2.0f, 1.5f), 0.5f);
  EXPECT_FLOAT_EQ(smoothStep(0.0f, 4.0f, 1.0f), 0.15625f);
  EXPECT_EQ(clampFloat(-1.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_EQ(clampFloat(3.0f, 0.0f, 1.0f), 1.0f);
  // The spline passes through p1 and p2, and through the straight line of evenly spaced points.
  EXPECT_FLOAT_EQ(catmullRom(0.0f, 9.0f, 2.0f, 5.0f, -3.0f), 2.0f);
  EXPECT_FLOAT_EQ(catmullRom(1.0f, 9.0f, 2.0f, 5.0f, -3.0f), 5.0f);
  const vec3_c mid = catmullRom(0.5f, vec3_c(0, 0, 0), vec3_c(1, 2, 3), vec3_c(2, 4, 6), vec3_c(3, 6, 9));
  EXPECT_FLOAT_EQ(mid.x, 1.5f);
  EXPECT_FLOAT_EQ(mid.z, 4.5f);
}

TEST_F(game_camera_test, AShakeFadesOverItsDurationAndOnlyAStrongerOneReplacesIt)
{
  camera.shake(0.5f, 4.0f);
  level.time = 10.25;
  EXPECT_FLOAT_EQ(camera.getShakeAmount(), 1.0f);
  camera.shake(0.5f, 0.5f);  // weaker than the running one: ignored
  EXPECT_FLOAT_EQ(camera.shake_strength, 4.0f);
  camera.shake(0.5f, 2.0f);  // stronger: replaces it from now
  EXPECT_FLOAT_EQ(camera.shake_strength, 2.0f);
  EXPECT_FLOAT_EQ(camera.shake_start, 10.25f);
  EXPECT_FLOAT_EQ(camera.getShakeAmount(), 2.0f);
  level.time = 10.75;
  EXPECT_FLOAT_EQ(camera.getShakeAmount(), 0.0f);
  EXPECT_EQ(camera.shake_start, 10.25f);  // at its end it still stands
  level.time = 10.8;
  EXPECT_EQ(camera.getShakeAmount(), 0.0f);
  EXPECT_EQ(camera.shake_start, 0.0f);
  EXPECT_EQ(camera.shake_duration, 0.0f);
  EXPECT_EQ(camera.shake_strength, 0.0f);
  camera.shake(1.0f, 0.0f);
  EXPECT_EQ(camera.shake_start, 0.0f);
}

TEST_F(game_camera_test, KeysAddUpTheirDelaysAndCurvesOutsideTheSixBecomeLinear)
{
  camera.addMoveKey(vec3_c(1, 0, 0), 1.0f, 2);
  camera.addMoveKey(vec3_c(2, 0, 0), 2.0f, 9);
  camera.addMoveKey(vec3_c(3, 0, 0), 3.0f, -1);
  const auto& keys = camera.getMoveTrack().keys;
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].time, 1.0f);
  EXPECT_EQ(keys[1].time, 3.0f);
  EXPECT_EQ(keys[2].time, 6.0f);
  EXPECT_EQ(keys[0].curve, 2);
  EXPECT_EQ(keys[1].curve, 1);
  EXPECT_EQ(keys[2].curve, 1);
  // The first key is the track's value at once.
  EXPECT_EQ(camera.getMoveTrack().value, vec3_c(1, 0, 0));

  camera.setRotationMode(7);
  EXPECT_EQ(camera.rotation_mode, 1);
  camera.setRotationMode(3);
  EXPECT_EQ(camera.rotation_mode, 3);
  EXPECT_FALSE(camera.getRotationTrack().spline);
}

TEST_F(game_camera_test, AnEasedMovePathReachesItsKeysAndStops)
{
  camera.addMoveKey(vec3_c(0, 0, 0), 0.0f, 1);
  camera.addMoveKey(vec3_c(10, 0, 0), 1.0f, 1);
  camera.setMoveSpline(false);
  camera.update_game_camera(0.5f, false);  // time 0 -> 0.5
  EXPECT_EQ(camera.shift, vec3_c(0, 0, 0));
  camera.update_game_camera(0.25f, false);  // at 0.5: half way
  EXPECT_FLOAT_EQ(camera.shift.x, 5.0f);
  camera.update_game_camera(0.5f, false);
  EXPECT_FLOAT_EQ(camera.shift.x, 7.5f);
  camera.update_game_camera(0.5f, false);  // past the last key: its value, the track stops
  EXPECT_FLOAT_EQ(camera.shift.x, 10.0f);
  EXPECT_FALSE(camera.getMoveTrack().playing);
  EXPECT_FALSE(camera.isAnimating());
}

TEST_F(game_camera_test, KeysAtOneTimeGiveTheKeysValueAndNoNaN)
{
  for (const bool spline : {false, true}) {
    camera.reset();
    camera.addMoveKey(vec3_c(1, 2, 3), 0.0f, 3);
    camera.addMoveKey(vec3_c(4, 5, 6), 0.0f, 3);
    camera.addMoveKey(vec3_c(7, 8, 9), 0.0f, 3);
    camera.addFovKey(0.5f, 0.0f, 1);
    camera.addFovKey(0.9f, 0.0f, 1);
    camera.setMoveSpline(spline);
    camera.setFovSpline(spline);
    camera.update_game_camera(0.0f, false);
    EXPECT_EQ(camera.shift, vec3_c(4, 5, 6)) << spline;
    EXPECT_FLOAT_EQ(camera.getFOV(), 0.9f) << spline;
    EXPECT_FALSE(std::isnan(world().getTranslation().x)) << spline;
  }
}

TEST_F(game_camera_test, AFirstKeyLaterThanTheTrackTimeHoldsTheStartValue)
{
  // The power curve of a negative fraction would be NaN.
  camera.addMoveKey(vec3_c(1, 0, 0), 2.0f, 3);
  camera.addMoveKey(vec3_c(3, 0, 0), 2.0f, 3);
  camera.setMoveSpline(false);
  camera.update_game_camera(0.1f, false);
  EXPECT_EQ(camera.shift, vec3_c(1, 0, 0));
}

TEST_F(game_camera_test, ASplineTrackSavesAndLoadsWithItsStepTimesAndCurves)
{
  camera.addMoveKey(vec3_c(1, 2, 3), 0.5f, 2);
  camera.addMoveKey(vec3_c(4, 5, 6), 1.0f, 4);
  camera.addMoveKey(vec3_c(7, 8, 9), 1.5f, 5);
  camera.setMoveSpline(true);
  camera.update_game_camera(0.2f, false);
  camera.mode = CAM_TRACK;
  camera.pivot = vec3_c(0.5f, 1, 2);
  camera.look_amp = hpb_c(0.5f, 0.25f, 0);
  camera.height_limit = 3.5f;
  std::stringstream stream;
  camera.save(stream);

  input_camera_c loaded;
  loaded.load(stream);
  EXPECT_FALSE(stream.fail());
  const camera_track_c& track = loaded.getMoveTrack();
  EXPECT_TRUE(track.spline);
  EXPECT_TRUE(track.playing);
  ASSERT_EQ(track.keys.size(), 3u);
  const float times[] = {0.5f, 1.5f, 3.0f};
  const int curves[] = {2, 4, 5};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(track.keys[i].time, times[i]);
    EXPECT_EQ(track.keys[i].curve, curves[i]);
  }
  EXPECT_FLOAT_EQ(track.time, 0.2f);
  EXPECT_EQ(loaded.mode, CAM_TRACK);
  EXPECT_EQ(loaded.pivot, vec3_c(0.5f, 1, 2));
  EXPECT_NEAR(loaded.look_amp.h, 0.5f, 1e-5f);
  EXPECT_FLOAT_EQ(loaded.height_limit, 3.5f);
  EXPECT_TRUE(loaded.snap);
  // Both go on alike: the loaded one steps as a spline.
  camera.update_game_camera(0.3f, false);
  loaded.update_game_camera(0.3f, false);
  EXPECT_NEAR(loaded.shift.x, camera.shift.x, 1e-5f);
  EXPECT_NEAR(loaded.shift.y, camera.shift.y, 1e-5f);
}

TEST_F(game_camera_test, ATruncatedRecordLoadsWithoutPlayingMissingKeys)
{
  camera.addMoveKey(vec3_c(1, 2, 3), 0.5f, 2);
  camera.addMoveKey(vec3_c(4, 5, 6), 1.0f, 4);
  camera.setMoveSpline(false);
  std::stringstream full;
  camera.save(full);
  const std::string text = full.str();
  std::istringstream cut(text.substr(0, text.size() - 40));
  input_camera_c loaded;
  loaded.load(cut);
  loaded.update_game_camera(0.1f, false);
  EXPECT_FALSE(std::isnan(loaded.shift.x));
}

TEST_F(game_camera_test, AFastFollowSpeedBlendsAWholeFrameAndASlowOneHalfWay)
{
  camera.target = placed(hpb_c(0, 0, 0), vec3_c(0, 100, 0));
  camera.update_game_camera(0.0f, true);  // snapped onto the target
  camera.target = placed(hpb_c(1.0f, 0, 0), vec3_c(0, 100, 0));
  camera.follow_speed = 7.0f;
  camera.update_game_camera(0.2f, false);  // k = min(1.4, 1) = 1
  const vec3_c forward = world().getRow(2);
  EXPECT_NEAR(forward.x, std::sin(1.0f), 1e-4f);
  EXPECT_NEAR(forward.z, std::cos(1.0f), 1e-4f);
  EXPECT_TRUE(isOrthonormal(mat3x3_c(world())));

  camera.target = placed(hpb_c(0, 0, 0), vec3_c(0, 100, 0));
  camera.follow_speed = 1.0f;
  camera.update_game_camera(0.2f, false);  // one fifth of the way back
  EXPECT_GT(world().getRow(2).x, 0.5f);
  EXPECT_TRUE(isOrthonormal(mat3x3_c(world())));
}

TEST_F(game_camera_test, TheCameraStaysTwoUnitsAboveTheTerrainAlsoOnAPath)
{
  level.ground = 50.0f;
  camera.target = placed(hpb_c(0, 0, 0), vec3_c(0, 10, 0));
  camera.update_game_camera(0.1f, false);
  EXPECT_FLOAT_EQ(world().getTranslation().y, 52.0f);

  camera.addMoveKey(vec3_c(0, -5, 0), 0.0f, 1);
  camera.addMoveKey(vec3_c(0, -5, 0), 10.0f, 1);
  camera.setMoveSpline(false);
  camera.update_game_camera(0.1f, false);
  EXPECT_TRUE(camera.isAnimating());
  EXPECT_FLOAT_EQ(world().getTranslation().y, 52.0f);
  level.ground = -100.0f;
  camera.update_game_camera(0.1f, false);
  EXPECT_FLOAT_EQ(world().getTranslation().y, 5.0f);
}

TEST_F(game_camera_test, ClipPlanesOfZeroTakeTheSettingsAndTheFieldOfViewReplacesTheZoom)
{
  const render_settings_s defaults;
  camera.update_game_camera(0.0f, true);
  EXPECT_FLOAT_EQ(camera.getCamera()->getNearClipPlane(), defaults.cameraNcp);
  EXPECT_FLOAT_EQ(camera.getCamera()->getFarClipPlane(), defaults.cameraFcp);
  camera.near_clip = 2.0f;
  camera.far_clip = 900.0f;
  camera.setFOV(0.8f);
  camera.update_game_camera(0.1f, false);
  EXPECT_FLOAT_EQ(camera.getCamera()->getNearClipPlane(), 2.0f);
  EXPECT_FLOAT_EQ(camera.getCamera()->getFarClipPlane(), 900.0f);
  EXPECT_NEAR(camera.getCamera()->getZoom(), 1.0f / std::tan(0.4f), 1e-4f);
  EXPECT_FLOAT_EQ(camera.getFOV(), 0.8f);
}

TEST_F(game_camera_test, TheFreeModeTurnsWithTheLeftValueOnItsTarget)
{
  camera.place(placed(hpb_c(0, 0, 0), vec3_c(1, 2, 3)), CAM_FREE);
  camera.inputs.left = 0.5f;
  camera.update_game_camera(0.2f, false);
  camera.update_game_camera(0.2f, false);
  const hpb_c angles(world());
  EXPECT_NEAR(angles.h, 0.2f, 1e-5f);  // 0.5 x 0.2 twice
  EXPECT_NEAR(angles.p, 0.0f, 1e-5f);
  EXPECT_EQ(world().getTranslation(), vec3_c(1, 2, 3));
}

TEST_F(game_camera_test, TheTrackModeLooksAtTheTargetAndKeepsItsOrientationOnTheTrackPoint)
{
  camera.mode = CAM_TRACK;
  camera.track_point = vec3_c(0, 0, 0);
  camera.target = placed(hpb_c(0, 0, 0), vec3_c(10, 0, 0));
  camera.update_game_camera(0.1f, false);
  EXPECT_NEAR(world().getRow(2).x, 1.0f, 1e-5f);
  EXPECT_EQ(world().getTranslation(), vec3_c(0, 0, 0));
  camera.target = placed(hpb_c(0, 0, 0), vec3_c(0, 0, 0));
  camera.update_game_camera(0.1f, false);
  EXPECT_NEAR(world().getRow(2).x, 1.0f, 1e-5f);
  EXPECT_TRUE(isOrthonormal(mat3x3_c(world())));
  // Straight down: the reference axis is (0, 0, 1).
  camera.target = placed(hpb_c(0, 0, 0), vec3_c(0, -10, 0));
  camera.update_game_camera(0.1f, false);
  EXPECT_NEAR(world().getRow(2).y, -1.0f, 1e-5f);
  EXPECT_TRUE(isOrthonormal(mat3x3_c(world())));
}

TEST_F(game_camera_test, ResetGivesTheDefaultsAndSnaps)
{
  camera.follow_speed = 3.0f;
  camera.mode = CAM_FIXED;
  camera.addFovKey(0.3f, 1.0f, 1);
  camera.update_game_camera(0.1f, false);
  EXPECT_FALSE(camera.snap);
  camera.reset();
  EXPECT_EQ(camera.mode, CAM_FOLLOW);
  EXPECT_EQ(camera.follow_speed, 1.0f);
  EXPECT_TRUE(camera.snap);
  EXPECT_TRUE(camera.getFovTrack().keys.empty());
  EXPECT_FLOAT_EQ(camera.getFOV(), game_camera_c::DEFAULT_FOV);
  EXPECT_EQ(camera.dynamic_shift, vec3_c(7, 12, 6));
}

TEST_F(game_camera_test, TheFollowRecordAUnitFillsSetsTheFollowFields)
{
  unit_camera_c& record = camera;
  record.setFollowShift(vec3_c(1, 2, 3));
  record.setFollowSpeed(4.0f);
  record.setLevelHorizon(true);
  record.setHeightLimit(5.0f);
  record.setNoise(0.0f, 0.5f);
  record.setShakeAmounts(0.01f, 0.02f);
  EXPECT_EQ(vec3_c(1, 2, 3), camera.shift);
  EXPECT_EQ(4.0f, camera.follow_speed);
  EXPECT_TRUE(camera.level_horizon);
  EXPECT_TRUE(camera.height_limit_on);
  EXPECT_EQ(5.0f, camera.height_limit);
  EXPECT_EQ(0.0f, camera.noise_rotation);
  EXPECT_EQ(0.5f, camera.noise_position);
  EXPECT_EQ(0.01f, camera.shake_rotation);
  EXPECT_EQ(0.02f, camera.shake_position);

  // Clearing the limit keeps its height.
  record.clearHeightLimit();
  EXPECT_FALSE(camera.height_limit_on);
  EXPECT_EQ(5.0f, camera.height_limit);

  // The limit holds the followed camera above the reference plane.
  record.setHeightLimit(5.0f);
  record.setFollowShift(vec3_c(0, -20, -15));
  record.setFollowSpeed(0.0f);
  camera.follow(placed(hpb_c(0, 0, 0), vec3_c(0, 0, 0)), placed(hpb_c(0, 0, 0), vec3_c(0, 0, 0)));
  camera.update_game_camera(0.1f, true);
  EXPECT_GE(world().getTranslation().y, 5.0f - 1e-4f);
}
