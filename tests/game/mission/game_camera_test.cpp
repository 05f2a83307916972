// The game camera: shake, key-framed tracks and their save record, the follow placement with its
// smoothing, terrain clearance, zoom and clip planes, and the free and track modes.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "app/object/app_settings.h"
#include "foundation/math/noise.h"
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
  pilot_statistics_c* getPlayers() override { return nullptr; }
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
  camera.shake(0.5f, 1.0f);  // exactly as strong as what is left of the running one: ignored
  EXPECT_FLOAT_EQ(camera.shake_strength, 4.0f);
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

  // The animation service's turn reads its keys as angles: rotation mode 0, with or without a path.
  camera.rotateTo(hpb_c(0, 0, 0), hpb_c(0.5f, 0.25f, 0), 1.0f);
  EXPECT_EQ(camera.rotation_mode, 0);
  camera.setRotationMode(2);
  camera.rotateTo(hpb_c(0, 0, 0), hpb_c(0.5f, 0.25f, 0), 0.0f);
  EXPECT_EQ(camera.rotation_mode, 0);
  EXPECT_EQ(camera.look_angles.h, 0.5f);
}

// Starting a rotation path makes its track eased, whatever step it had (a loaded record may have
// left it a spline): half way from 0 to 1, before a key at 5, the eased value is 0.5 where the
// spline would give 0.25.
TEST_F(game_camera_test, StartingARotationPathMakesItsTrackEased)
{
  camera.addRotationKey(vec3_c(0, 0, 0), 0.0f, 1);
  camera.addRotationKey(vec3_c(1, 0, 0), 1.0f, 1);
  camera.addRotationKey(vec3_c(5, 0, 0), 1.0f, 1);
  const_cast<camera_track_c&>(camera.getRotationTrack()).spline = true;
  camera.setRotationMode(0);
  EXPECT_FALSE(camera.getRotationTrack().spline);
  camera.update_game_camera(0.5f, false);  // at 0
  camera.update_game_camera(0.0f, false);  // at 0.5
  EXPECT_FLOAT_EQ(camera.look_angles.h, 0.5f);
}

// cameraClearPaths empties just the tracks whose flag is set.
TEST_F(game_camera_test, EachClearPathsFlagEmptiesOnlyItsOwnTrack)
{
  const struct {
    bool move, rotation, fov;
  } rows[] = {{true, false, false}, {false, true, false}, {false, false, true}};
  for (const auto& row : rows) {
    camera.reset();
    camera.addMoveKey(vec3_c(1, 0, 0), 1.0f, 1);
    camera.addRotationKey(vec3_c(1, 0, 0), 1.0f, 1);
    camera.addFovKey(0.5f, 1.0f, 1);
    camera.setMoveSpline(false);
    camera.setRotationMode(0);
    camera.setFovSpline(false);
    camera.clearPaths(row.move, row.rotation, row.fov);
    EXPECT_EQ(camera.getMoveTrack().keys.empty(), row.move) << row.move << row.rotation << row.fov;
    EXPECT_EQ(camera.getMoveTrack().playing, !row.move) << row.move << row.rotation << row.fov;
    EXPECT_EQ(camera.getRotationTrack().keys.empty(), row.rotation) << row.move << row.rotation << row.fov;
    EXPECT_EQ(camera.getRotationTrack().playing, !row.rotation) << row.move << row.rotation << row.fov;
    EXPECT_EQ(camera.getFovTrack().keys.empty(), row.fov) << row.move << row.rotation << row.fov;
    EXPECT_EQ(camera.getFovTrack().playing, !row.fov) << row.move << row.rotation << row.fov;
  }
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

// A saved track holds what a running one may: keys past the bound are read and left out.
TEST(camera_track_test, ASavedTrackKeepsAtMost512Keys)
{
  std::stringstream saved;
  saved << "0 0 0 0 600 0 0 ";
  for (int i = 0; i < 600; ++i) saved << i << ' ' << i << " 1 ";
  saved << "next";
  camera_track_t<float> track;
  track.load(saved);
  ASSERT_EQ(track.keys.size(), camera_track_t<float>::MAX_KEYS);
  EXPECT_EQ(track.keys.back().value, 511.0f);
  std::string rest;
  saved >> rest;
  EXPECT_EQ(rest, "next");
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

TEST_F(game_camera_test, AnEmptiedFieldOfViewPathKeepsTheShownFieldOfViewUntilANewOneComes)
{
  camera.addFovKey(0.7f, 1.0f, 1);
  camera.setFovSpline(false);
  camera.update_game_camera(0.1f, false);
  ASSERT_FLOAT_EQ(camera.getFOV(), 0.7f);
  // Emptying the path leaves the camera at what it shows, never at 0.
  camera.clearPaths(false, false, true);
  EXPECT_TRUE(camera.getFovTrack().keys.empty());
  EXPECT_FALSE(camera.getFovTrack().playing);
  camera.update_game_camera(0.1f, false);
  EXPECT_FLOAT_EQ(camera.getFOV(), 0.7f);
  EXPECT_NEAR(camera.getCamera()->getZoom(), 1.0f / std::tan(0.35f), 1e-4f);
  // The first key of the emptied path gives the new one, and so does setFOV.
  camera.addFovKey(0.5f, 1.0f, 1);
  EXPECT_FLOAT_EQ(camera.getFOV(), 0.5f);
  camera.clearPaths(true, true, true);
  camera.setFOV(0.9f);
  EXPECT_FLOAT_EQ(camera.getFOV(), 0.9f);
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

namespace {

// A 4x3 matrix as the save record writes it: rotation rows each followed by 0, then the
// translation and 1.
std::string savedMatrix(const vec3_c& _translation)
{
  std::ostringstream text;
  text << "1 0 0 0 0 1 0 0 0 0 1 0 " << _translation.x << ' ' << _translation.y << ' ' << _translation.z << " 1 ";
  return text.str();
}

mat4x3_c translated(const vec3_c& _position) { return placed(hpb_c(0, 0, 0), _position); }

}  // namespace

// Every field in its place and form: the save games of the level keep this record.
TEST_F(game_camera_test, TheSaveRecordWritesEveryFieldInItsOrder)
{
  camera.mode = CAM_FIXED;
  camera.speed = 1.5f;
  camera.max_speed = 2.5f;
  camera.near_clip = 0.25f;
  camera.far_clip = 800.0f;
  camera.target = translated(vec3_c(1, 2, 3));
  camera.reference = translated(vec3_c(4, 5, 6));
  camera.level_horizon = true;
  camera.pivot = vec3_c(0.5f, 0.75f, 1.25f);
  camera.shift = vec3_c(-1, -2, -3);
  camera.look_angles = hpb_c(0.0f, 0.78539819f, 0.0f);
  camera.follow_speed = 4.0f;
  camera.dynamic_shift_on = true;
  camera.dynamic_shift = vec3_c(7.5f, 12.5f, 6.5f);
  camera.height_limit_on = true;
  camera.height_limit = 9.0f;
  camera.look_locked = true;
  camera.noise_rotation = 0.125f;
  camera.noise_position = 0.0625f;
  camera.shake_rotation = 0.375f;
  camera.shake_position = 0.4375f;
  camera.track_point = vec3_c(13, 14, 15);
  camera.free_transform = translated(vec3_c(7, 8, 9));
  camera.spare_transform = translated(vec3_c(10, 11, 12));
  camera.snap = false;
  camera.shake_start = 20.5f;
  camera.shake_duration = 0.75f;
  camera.shake_strength = 3.0f;
  camera.rotation_mode = 2;
  camera.setFOV(0.5f);
  camera.addFovKey(0.75f, 2.0f, 9);
  std::ostringstream saved;
  camera.save(saved);

  const std::string expected = "3 1.5 2.5 0.25 800 " + savedMatrix(vec3_c(1, 2, 3)) + savedMatrix(vec3_c(4, 5, 6)) +
                               "1 0.5 0.75 1.25 -1 -2 -3 0 45 0 4 1 7.5 12.5 6.5 1 9 1 90 18 0 "
                               "0.125 0.0625 0.375 0.4375 13 14 15 " +
                               savedMatrix(vec3_c(7, 8, 9)) + savedMatrix(vec3_c(10, 11, 12)) + "0 20.5 0.75 3 " +
                               savedMatrix(vec3_c(0, 0, 0)) + "2 " +
                               // Move and rotation tracks empty; the field-of-view track with its key.
                               "0 0 0 0 0 0 0 0 0 " + "0 0 0 0 0 0 0 0 0 " + "0 0 0 0.75 1 0 0 0.75 2 1 ";
  EXPECT_EQ(saved.str(), expected);

  input_camera_c loaded;
  std::istringstream in(expected);
  loaded.load(in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(loaded.mode, CAM_FIXED);
  EXPECT_EQ(loaded.reference.getTranslation(), vec3_c(4, 5, 6));
  EXPECT_EQ(loaded.shift, vec3_c(-1, -2, -3));
  EXPECT_NEAR(loaded.look_angles.p, 0.78539819f, 1e-6f);
  EXPECT_EQ(loaded.dynamic_shift, vec3_c(7.5f, 12.5f, 6.5f));
  EXPECT_FLOAT_EQ(loaded.noise_position, 0.0625f);
  EXPECT_FLOAT_EQ(loaded.shake_rotation, 0.375f);
  EXPECT_EQ(loaded.spare_transform.getTranslation(), vec3_c(10, 11, 12));
  EXPECT_FLOAT_EQ(loaded.shake_duration, 0.75f);
  EXPECT_EQ(loaded.rotation_mode, 2);
  ASSERT_EQ(loaded.getFovTrack().keys.size(), 1u);
  EXPECT_FLOAT_EQ(loaded.getFovTrack().keys[0].time, 2.0f);
  EXPECT_TRUE(loaded.snap);
}

// The follow placement without noise or smoothing: the pivot in the target's frame, then the
// shift along the camera's rows (rotation mode 0) or in the target's or the world's axes.
TEST_F(game_camera_test, TheFollowPositionTakesThePivotAndTheShiftInTheAxesOfTheRotationMode)
{
  struct case_s {
    int rotationMode;
    bool shiftInTargetAxes;
    bool levelHorizon;
    float pitch;
    vec3_c position;
    vec3_c forward;
  };
  // The target turned a quarter to the right (forward +x, right -z) and pitched down a quarter.
  const float quarter = 1.5707964f;
  const case_s cases[] = {
      // Rows of the target: right (0, 0, -1), up (1, 0, 0) after the pitch, forward (0, -1, 0).
      {0, true, false, quarter, vec3_c(12, 94, -1), vec3_c(0, -1, 0)},
      // Level horizon (pitched down 0.5): heading only, so up (0, 1, 0) and forward (1, 0, 0).
      {0, true, true, 0.5f, vec3_c(10 + 3 * std::cos(0.5f) + 3, 100 - 3 * std::sin(0.5f) + 2, -1), vec3_c(1, 0, 0)},
      {1, true, false, quarter, vec3_c(12, 94, -1), vec3_c(0, -1, 0)},
      {2, false, false, quarter, vec3_c(11, 99, 3), vec3_c(0, -1, 0)},
  };
  for (const case_s& c : cases) {
    camera.reset();
    camera.target = placed(hpb_c(quarter, c.pitch, 0), vec3_c(10, 100, 0));
    camera.pivot = vec3_c(0, 0, 3);  // 3 along the target's forward axis: straight down
    camera.shift = vec3_c(1, 2, 3);
    camera.rotation_mode = c.rotationMode;
    camera.shift_in_target_axes = c.shiftInTargetAxes;
    camera.level_horizon = c.levelHorizon;
    camera.update_game_camera(0.1f, false);
    const vec3_c& at = world().getTranslation();
    EXPECT_NEAR(at.x, c.position.x, 1e-4f) << c.rotationMode << c.levelHorizon;
    EXPECT_NEAR(at.y, c.position.y, 1e-4f) << c.rotationMode << c.levelHorizon;
    EXPECT_NEAR(at.z, c.position.z, 1e-4f) << c.rotationMode << c.levelHorizon;
    EXPECT_NEAR(world().getRow(2).x, c.forward.x, 1e-5f) << c.rotationMode << c.levelHorizon;
    EXPECT_NEAR(world().getRow(2).y, c.forward.y, 1e-5f) << c.rotationMode << c.levelHorizon;
  }
}

TEST_F(game_camera_test, TheDynamicShiftFollowsTheStick)
{
  struct case_s {
    float left, up;
    vec3_c shift;
  };
  const case_s cases[] = {
      {0.5f, 0.5f, vec3_c(3.5f, 6 - 12 * 0.5f, 0)},  // pulled: the y gain applies
      {-1.0f, -0.5f, vec3_c(-7, 6 + 0.5f, 0)},      // pushed: the value itself
      {0.0f, 0.0f, vec3_c(0, 6, 0)},
  };
  for (const case_s& c : cases) {
    camera.reset();
    camera.target = translated(vec3_c(0, 100, 0));
    camera.dynamic_shift_on = true;
    camera.inputs.left = c.left;
    camera.inputs.up = c.up;
    camera.update_game_camera(0.1f, false);  // snapped: the whole way at once
    EXPECT_FLOAT_EQ(camera.shift.x, c.shift.x) << c.left << ' ' << c.up;
    EXPECT_FLOAT_EQ(camera.shift.y, c.shift.y) << c.left << ' ' << c.up;
  }
  // Smoothed, it goes min(2 dt, 1) of the way: a fifth at 0.1 s.
  camera.inputs.left = 1.0f;
  camera.inputs.up = 0.0f;
  camera.update_game_camera(0.1f, false);
  EXPECT_FLOAT_EQ(camera.shift.x, 0.2f * 7.0f);
  EXPECT_FLOAT_EQ(camera.shift.y, 6.0f);
}

// The height limit lifts the camera onto the reference plane's limit and turns it toward the
// target's down axis over the band of 0.25 below it.
TEST_F(game_camera_test, TheHeightLimitLiftsAndTiltsTheCameraInItsBand)
{
  struct case_s {
    float height;
    float lifted;
    float tilt;  // the forward row's turn toward (0, -1, -1) before normalising
  };
  const case_s cases[] = {
      {10.1f, 10.1f, 0.0f},                                            // above: untouched
      {9.9f, 10.0f, (1.0f - smoothStep(9.75f, 10.0f, 9.9f)) * 0.1f},  // inside the band
      {9.0f, 10.0f, 0.1f},                                             // under it: the whole turn
  };
  for (const case_s& c : cases) {
    camera.reset();
    camera.reference = translated(vec3_c(0, 0, 0));
    camera.height_limit_on = true;
    camera.height_limit = 10.0f;
    camera.target = translated(vec3_c(0, c.height, 0));
    camera.update_game_camera(0.1f, false);
    EXPECT_NEAR(world().getTranslation().y, c.lifted, 1e-5f) << c.height;
    const vec3_c forward = normalizedVec3(vec3_c(0, -c.tilt, 1.0f - c.tilt));
    EXPECT_NEAR(world().getRow(2).y, forward.y, 1e-5f) << c.height;
    EXPECT_NEAR(world().getRow(2).z, forward.z, 1e-5f) << c.height;
    EXPECT_TRUE(isOrthonormal(mat3x3_c(world()))) << c.height;
  }
}

TEST_F(game_camera_test, RotationComponentsBelowATenThousandthAreDropped)
{
  for (const float heading : {0.00005f, 0.005f}) {
    camera.reset();
    camera.target = placed(hpb_c(heading, 0, 0), vec3_c(0, 100, 0));
    camera.update_game_camera(0.1f, false);
    EXPECT_NEAR(world().getRow(2).x, heading < 0.0001f ? 0.0f : std::sin(heading), 1e-6f) << heading;
  }
}

// The look input turns the camera at once (no smoothing); look angles take its place.
TEST_F(game_camera_test, TheLookInputTurnsTheCameraWithoutSmoothing)
{
  level.paused = false;
  camera.noise_rotation = camera.noise_position = 0.0f;
  camera.target = translated(vec3_c(0, 100, 0));
  camera.update_game_camera(0.0f, true);
  camera.inputs.look[0] = 0.5f;
  camera.inputs.look[1] = 0.25f;
  camera.update_game_camera(0.1f, false);
  const hpb_c turned(world());
  EXPECT_NEAR(turned.h, 1.5707964f * 0.25f, 1e-4f);
  EXPECT_NEAR(turned.p, 0.31415927f * 0.5f, 1e-4f);
  // Locked, the look input is ignored and the view eases back (follow speed 1, 0.1 s).
  camera.look_locked = true;
  camera.update_game_camera(0.1f, false);
  const hpb_c back(world());
  EXPECT_GT(back.h, 0.0f);
  EXPECT_LT(back.h, turned.h - 0.01f);
}

// The steady noise of four noise channels, scaled by the shake while one runs; none while a path
// plays.
TEST_F(game_camera_test, TheNoiseChannelsMoveAndTurnTheCameraScaledByTheShake)
{
  level.paused = false;
  level.time = 12.37;  // off the noise lattice, where every channel is 0
  const double t = level.time;
  const float n1 = perlinNoise(float(std::fmod(t * 30.0, 1000.0)), 2);
  const float n2 = perlinNoise(float(std::fmod(t * 32.0 + 250.0, 1000.0)), 2);
  const float n3 = perlinNoise(float(std::fmod(t * 34.0 + 500.0, 1000.0)), 2);
  const float n4 = perlinNoise(float(std::fmod(t * 36.0 + 750.0, 1000.0)), 2);
  ASSERT_TRUE(n1 != 0.0f && n2 != 0.0f && n3 != 0.0f && n4 != 0.0f);
  struct case_s {
    float shake;  // the shake amount at the update
    float rotation, position;
  };
  const case_s cases[] = {{0.0f, 0.00125f, 0.06f}, {4.0f, 0.005f * 4.0f, 0.2f * 4.0f}};
  for (const case_s& c : cases) {
    camera.reset();
    camera.target = translated(vec3_c(0, 100, 0));
    if (c.shake > 0.0f) camera.shake(1.0f, c.shake);  // at its start: the full strength
    camera.update_game_camera(0.1f, false);
    // The position noise moves along the rows turned by the rotation noise.
    mat3x3_c turned;
    turned.setRotation(hpb_c(c.rotation * n1, c.rotation * n2, 0.0f));
    const vec3_c expected = vec3_c(0, 100, 0) + c.position * n3 * turned.getRow(0) + c.position * n4 * turned.getRow(1);
    const vec3_c& at = world().getTranslation();
    EXPECT_NEAR(at.x, expected.x, 1e-4f) << c.shake;
    EXPECT_NEAR(at.y, expected.y, 1e-4f) << c.shake;
    EXPECT_NEAR(at.z, expected.z, 1e-4f) << c.shake;
    // Components below a ten-thousandth are dropped from the rows.
    for (int c3 = 0; c3 < 3; ++c3)
      EXPECT_NEAR(world().getRow(2).data()[c3], turned.getRow(2).data()[c3], 1e-4f) << c.shake << c3;
  }
  camera.reset();
  camera.target = translated(vec3_c(0, 100, 0));
  camera.addMoveKey(vec3_c(0, 0, 0), 0.0f, 1);
  camera.addMoveKey(vec3_c(0, 0, 0), 5.0f, 1);
  camera.setMoveSpline(false);
  camera.update_game_camera(0.1f, false);
  EXPECT_EQ(world().getTranslation(), vec3_c(0, 100, 0));
}

// Rotation modes 2 and 3 look from the move path's point to the key and along the key; a zero
// direction gives no turn.
TEST_F(game_camera_test, TheRotationModesReadTheKeyAsAngleOrDirection)
{
  const float quarter = 1.5707964f;
  struct case_s {
    int mode;
    vec3_c key;
    float heading, pitch;
  };
  const case_s cases[] = {
      {0, vec3_c(0.5f, 0.25f, 0), 0.5f, 0.25f},
      {3, vec3_c(5, 0, 0), quarter, 0.0f},
      {2, vec3_c(5, 0, 0), -quarter, 0.0f},  // from (0, 0, 0) toward the key is -x
      {2, vec3_c(0, 0, 0), 0.0f, 0.0f},
      {3, vec3_c(0, -4, 0), 0.0f, quarter},  // straight down
  };
  for (const case_s& c : cases) {
    camera.reset();
    camera.addMoveKey(vec3_c(0, 0, 0), 0.0f, 1);
    camera.addRotationKey(c.key, 0.0f, 1);
    camera.addRotationKey(c.key, 1.0f, 1);
    camera.setRotationMode(c.mode);
    camera.update_game_camera(0.1f, false);
    EXPECT_NEAR(camera.look_angles.h, c.heading, 1e-5f) << c.mode;
    EXPECT_NEAR(camera.look_angles.p, c.pitch, 1e-5f) << c.mode;
    EXPECT_EQ(camera.look_angles.b, 0.0f) << c.mode;
  }
}

// The spline through the segment's keys uses the keys on either side.
TEST_F(game_camera_test, ASplineSegmentUsesTheKeysBeforeAndAfterIt)
{
  camera.addMoveKey(vec3_c(0, 0, 0), 0.0f, 0);
  camera.addMoveKey(vec3_c(1, 0, 0), 1.0f, 0);
  camera.addMoveKey(vec3_c(3, 0, 0), 1.0f, 0);
  camera.addMoveKey(vec3_c(10, 0, 0), 1.0f, 0);
  camera.setMoveSpline(true);
  camera.update_game_camera(1.0f, false);  // at 0
  camera.update_game_camera(0.5f, false);  // at 1: the end of the first segment
  camera.update_game_camera(0.0f, false);  // at 1.5: past key 1, on to the next segment
  camera.update_game_camera(0.0f, false);
  EXPECT_FLOAT_EQ(camera.shift.x, catmullRom(0.5f, 0.0f, 1.0f, 3.0f, 10.0f));
  EXPECT_FLOAT_EQ(camera.shift.x, 1.625f);
}

namespace {

// A spline segment runs through the key before its start (the start itself on the first segment)
// and the key after its end (the end itself on the last).
TEST(camera_track_test, TheSplineReadsTheKeysAroundItsSegment)
{
  camera_fov_track_c track;
  track.addKey(0.0f, 0.0f, 1);
  track.addKey(10.0f, 1.0f, 1);
  track.addKey(40.0f, 2.0f, 1);
  track.start();
  track.spline = true;
  track.time = 0.5f;
  track.step(0.0f);
  EXPECT_FLOAT_EQ(track.value, catmullRom(0.5f, 0.0f, 0.0f, 10.0f, 40.0f));
  track.time = 1.01f;
  track.step(0.0f);  // past the second key: the next segment
  ASSERT_EQ(track.segmentStart, 1u);
  track.time = 1.5f;
  track.step(0.0f);
  EXPECT_FLOAT_EQ(track.value, catmullRom(0.5f, 0.0f, 10.0f, 40.0f, 40.0f));
}

// A key is passed only once the track's time exceeds its time: at the key's own time the segment
// ends on its value and the track goes on.
TEST(camera_track_test, AKeyIsPassedOnlyOnceTheTimeExceedsIt)
{
  camera_fov_track_c track;
  track.addKey(0.0f, 0.0f, 1);
  track.addKey(10.0f, 1.0f, 1);
  track.start();
  track.time = 1.0f;
  track.step(0.0f);
  EXPECT_FLOAT_EQ(track.value, 10.0f);
  EXPECT_EQ(track.nextKey, 1u);
  EXPECT_TRUE(track.playing);
  track.time = 1.001f;
  track.step(0.0f);
  EXPECT_EQ(track.nextKey, 2u);
  EXPECT_FALSE(track.playing);
}

}  // namespace
