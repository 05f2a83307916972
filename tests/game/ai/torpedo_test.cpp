#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/ai/torpedo.h"
#include "game/objects/core/object_types.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/world.h"
#include "tests/game/ai/ordnance_fixture.h"

namespace {

// A torpedo: power 80, range 12, running at 30, with a wake.
constexpr const char* TORPEDO =
    "type = 'torpedo_c' category = 256 model = 'round.vo' model_coll = 'box' material = 1 energy = 0.5\n"
    "dynamics = {shape = 'box', mass = 1, size = {0.4, 0.4, 2}}\n"
    "time_to_live = 10 power = 80 range = 12 max_speed_init = 30 air_yaw = 1 air_pitch = 2 air_roll = 3\n"
    "tail = {q7e = 'fx/wake.vo', time = 5, snd = 'wake.wav'}\n";

// The effects also log the sounds placed and stopped.
class wake_fx_c : public recording_fx_c {
public:
  void playSound(int _uid, const mat4x3_c*, float _gain) override
  {
    log.push_back("play sound " + std::to_string(_uid) + " " + std::to_string(int(_gain)));
  }
  void stopSound(int _uid) override { log.push_back("stop sound " + std::to_string(_uid)); }
};

class TorpedoTest : public ordnance_fixture_c {
protected:
  TorpedoTest() : ordnance_fixture_c({"onMissileHit_torpedo"})
  {
    registerTestType<torpedo_c>("torpedo_c", OBJ_TORPEDO);
    // The file system sees the path with backslashes.
    fs.files["units\\torpedo.lua"] = TORPEDO;
    level_.effects = &wakeFx_;
    world.setGravity(vec3_c(0, -10, 0));
    // The physics world catches up with the game time before any body is made.
    world.step(level_.gameTime);
  }
  // The torpedoes stop their wakes while the effects still exist.
  ~TorpedoTest() override { objects_.clear(); }

  torpedo_c& torpedo(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 5, 0), int _iff = 1)
  {
    game_object_c* made = objects_.spawnObject("torpedo", "units/torpedo.lua", (std::string(TORPEDO) + _keys).c_str(),
                                               &_at, nullptr, nullptr, _iff);
    auto* t = dynamic_cast<torpedo_c*>(made);
    EXPECT_NE(t, nullptr);
    return *t;
  }
  // Runs the world and the torpedo in 0.04 s steps until _until.
  void runTo(torpedo_c& _t, double _until)
  {
    while (level_.gameTime + 1e-9 < _until && !_t.isKilled()) {
      level_.gameTime += 0.04;
      world.step(level_.gameTime);
      _t.update(level_.gameTime, 1);
    }
  }
  std::vector<std::string> wakeLines(const std::string& _prefix)
  {
    std::vector<std::string> lines;
    for (const std::string& line : wakeFx_.log)
      if (line.rfind(_prefix, 0) == 0) lines.push_back(line);
    return lines;
  }

  wake_fx_c wakeFx_;
};

TEST_F(TorpedoTest, ScriptKeysAndTheWakeOfTheTailTable)
{
  torpedo_c& t = torpedo();
  EXPECT_FLOAT_EQ(t.getRunSpeed(), 30.0f);
  EXPECT_FLOAT_EQ(t.getMaxSubmergeSpeed(), 80.0f);
  EXPECT_EQ(t.getTurnLimits(), vec3_c(2, 1, 3));
  EXPECT_FLOAT_EQ(t.getTimeToLive(), 10.0f);
  EXPECT_TRUE(t.isFragile());
  EXPECT_FALSE(t.isInWater());
  EXPECT_EQ(t.getWakeEffect().effect_file, "fx/wake.vo");
  // The wake runs until it is stopped, and its sound loops.
  EXPECT_FLOAT_EQ(t.getWakeEffect().time, 0.0f);
  EXPECT_EQ(t.getWakeSound().sound_file, "wake.wav");
  EXPECT_TRUE(t.getWakeSound().loop);
  EXPECT_EQ(t.getWakeEffect().name, "tail");
  EXPECT_EQ(t.getWakeSound().name, "tail");
  EXPECT_EQ(dBodyGetGravityMode(t.getBody().getBody()->getBodyId()), 0);
  EXPECT_FLOAT_EQ(torpedo("max_submerge_speed = 50\n").getMaxSubmergeSpeed(), 50.0f);
}

TEST_F(TorpedoTest, WaterEntryFasterThanTheLimitBreaksItUpWithItsBlast)
{
  struct case_s {
    float speed;
    bool destroyed;
  };
  for (const case_s& c : {case_s{81.0f, true}, case_s{79.0f, false}}) {
    hit_log_object_c& ship = unitAt(vec3_c(0, 0, 5), -1);
    torpedo_c& t = torpedo("", vec3_c(0, 0.5f, 0));
    // Straight down, as fast as the case says (gravity adds 1 in the first step).
    t.getBody().getBody()->setLinearVelocity(vec3_c(0, -(c.speed - 1.0f), 0));
    wakeFx_.log.clear();
    clearCalls();
    runTo(t, level_.gameTime + 0.08);
    EXPECT_EQ(t.isKilled(), c.destroyed) << c.speed;
    EXPECT_EQ(ship.hits.size(), c.destroyed ? 1u : 0u) << c.speed;
    EXPECT_EQ(hitCalls().size(), c.destroyed ? 1u : 0u) << c.speed;
    EXPECT_EQ(wakeLines("visual").size(), c.destroyed ? 0u : 1u) << c.speed;
    if (!c.destroyed) {
      EXPECT_TRUE(t.isInWater());
      EXPECT_EQ(t.getBody().getBody()->getTransformation().getTranslation().y, 0.0f);
      t.kill();
    }
    ship.kill();
    objects_.setObjTable();
  }
}

TEST_F(TorpedoTest, RunsAlongTheLaunchHeadingThenAlongWhereACollisionTurnedIt)
{
  torpedo_c& t = torpedo("", vec3_c(0, 0.5f, 0));
  // Launched heading along +x; dropped falling nose-down.
  t.setLaunchOrientation(mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0));
  rigid_body_c* rigid = t.getBody().getBody();
  rigid->setLinearVelocity(vec3_c(0, -20, 0));
  runTo(t, level_.gameTime + 0.2);
  ASSERT_TRUE(t.isInWater());
  vec3_c v = rigid->getLinearVelocity();
  EXPECT_NEAR(v.x, 30.0f, 1e-3f);
  EXPECT_NEAR(v.y, 0.0f, 1e-3f);
  EXPECT_NEAR(v.z, 0.0f, 1e-3f);
  const mat4x3_c& m = rigid->getTransformation();
  EXPECT_NEAR(m.getRow(2).x, 1.0f, 1e-3f);
  EXPECT_NEAR(m.getRow(1).y, 1.0f, 1e-3f);

  // A collision turns it toward +z (and up a little): it runs on, level, at its run speed.
  rigid->setLinearVelocity(vec3_c(0, 3, 10));
  runTo(t, level_.gameTime + 0.08);
  v = rigid->getLinearVelocity();
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_NEAR(v.y, 0.0f, 1e-3f);
  EXPECT_NEAR(v.z, 30.0f, 1e-3f);

  // The wake started once and follows; a reset stops it.
  EXPECT_EQ(wakeLines("visual").size(), 1u);
  EXPECT_EQ(wakeLines("sound wake.wav").size(), 1u);
  EXPECT_GE(wakeLines("play ").size(), 2u);
  const std::string uid = std::to_string(t.getWakeEffectUid());
  const std::string soundUid = std::to_string(t.getWakeSoundUid());
  t.kill();
  EXPECT_EQ(wakeLines("stop " + uid).size(), 1u);
  EXPECT_EQ(wakeLines("stop sound " + soundUid).size(), 1u);
}

TEST_F(TorpedoTest, ALaunchStraightDownGivesNoNaN)
{
  torpedo_c& t = torpedo("", vec3_c(0, 0.5f, 0));
  t.setLaunchOrientation(mat3x3_c(1, 0, 0, 0, 0, 1, 0, -1, 0));
  t.getBody().getBody()->setLinearVelocity(vec3_c(0, -20, 0));
  runTo(t, level_.gameTime + 0.2);
  ASSERT_TRUE(t.isInWater());
  const vec3_c v = t.getBody().getBody()->getLinearVelocity();
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
  const vec3_c p = t.getBody().getBody()->getTransformation().getTranslation();
  EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  // With no heading of its own it runs along the world z axis it was set on the water with.
  EXPECT_NEAR(v.x, 0.0f, 1e-3f);
  EXPECT_NEAR(v.y, 0.0f, 1e-3f);
  EXPECT_NEAR(v.z, 30.0f, 1e-3f);
}

TEST_F(TorpedoTest, DyingInTheAirLeavesNoBlastAndNoCallback)
{
  level_.session = true;
  hit_log_object_c& ship = unitAt(vec3_c(0, 100, 5), -1);
  torpedo_c& t = torpedo("", vec3_c(0, 100, 0));
  const uint32_t uid = t.getUID();
  level_.session = false;
  clearCalls();
  level_.session = true;
  level_.gameTime = 20.5;
  t.update(20.5, 1);
  EXPECT_TRUE(t.isKilled());
  EXPECT_TRUE(ship.hits.empty());
  EXPECT_TRUE(hitCalls().empty());
  // A network game still hears of the kill.
  EXPECT_EQ(level_.kills, std::vector<std::string>{std::to_string(uid) + " 0"});
}

TEST_F(TorpedoTest, BlastInTheWaterSparesTheDroppingSide)
{
  hit_log_object_c& dropper = unitAt(vec3_c(0, 0, 3), 1);
  hit_log_object_c& ship = unitAt(vec3_c(0, 0, -3), -1);
  torpedo_c& t = torpedo("", vec3_c(0, 0.5f, 0));
  t.setParent(&dropper);
  t.getBody().getBody()->setLinearVelocity(vec3_c(0, -10, 0));
  runTo(t, level_.gameTime + 0.08);
  ASSERT_TRUE(t.isInWater());
  clearCalls();
  t.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
  EXPECT_TRUE(dropper.hits.empty());
  ASSERT_EQ(ship.hits.size(), 1u);
  // (1 - distance / 12) x 80 from where it ran to (3 away when it entered the water).
  const float distance = (ship.getPosition() - t.getPosition()).getMagnitude();
  EXPECT_NEAR(ship.hits[0].damage, (1.0f - distance / 12.0f) * 80.0f, 1e-3f);
  EXPECT_NEAR(ship.hits[0].damage, 60.0f, 0.5f);
  EXPECT_EQ(hitCalls(), std::vector<std::string>{"onMissileHit_torpedo " + std::to_string(ship.getUID())});
}

TEST_F(TorpedoTest, RecordRoundTripsAndCutShortIsDamaged)
{
  torpedo_c& t = torpedo("", vec3_c(0, 0.5f, 0));
  t.setLaunchOrientation(mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0));
  t.getBody().getBody()->setLinearVelocity(vec3_c(0, -10, 0));
  runTo(t, level_.gameTime + 0.12);
  ASSERT_TRUE(t.isInWater());
  for (int flags : {0, 1}) {
    std::ostringstream state;
    t.saveState(state, flags);
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    std::istringstream in(state.str());
    auto* copy = new torpedo_c(uid, OBJ_TORPEDO, "torpedo", nullptr, &in, flags, &objects_);
    objects_.setObjTable();
    std::ostringstream again;
    copy->saveState(again, flags);
    EXPECT_EQ(again.str(), state.str()) << flags;
    EXPECT_EQ(copy->isInWater(), flags == 0);
    EXPECT_EQ(copy->getWakeEffect().effect_file, "fx/wake.vo");
    if (flags == 0) {
      EXPECT_EQ(copy->getWakeEffectUid(), t.getWakeEffectUid());
      EXPECT_FLOAT_EQ(copy->getLaunchOrientation().getRow(2).x, 1.0f);
      EXPECT_FLOAT_EQ(copy->getRunSpeed(), 30.0f);
    }
    const std::string& line = state.str();
    for (size_t cut : {line.size() / 2, line.size() / 3}) {
      std::istringstream shortIn(line.substr(0, cut));
      try {
        torpedo_c broken(uid + 100, OBJ_TORPEDO, "torpedo", nullptr, &shortIn, flags, &objects_);
        ADD_FAILURE() << "no error for a record cut at " << cut << " flags " << flags;
      } catch (const std::runtime_error& _e) {
        EXPECT_STREQ(_e.what(), game_object_c::badRecordError) << cut;
      }
    }
  }
}

// Entering the water it loses its spin and its wake starts where it was set on the water; then
// every frame moves the wake to it and plays the wake sound there at its own gain.
TEST_F(TorpedoTest, TheWakeStartsOnTheWaterAndFollowsEveryFrame)
{
  torpedo_c& t = torpedo("", vec3_c(4, 0.5f, 7));
  t.setLaunchOrientation(mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0));
  rigid_body_c* rigid = t.getBody().getBody();
  rigid->setLinearVelocity(vec3_c(0, -10, 0));
  rigid->setAngularVelocity(vec3_c(1, 2, 3));
  wakeFx_.log.clear();
  runTo(t, level_.gameTime + 0.08);
  ASSERT_TRUE(t.isInWater());
  EXPECT_EQ(wakeLines("visual"), std::vector<std::string>{"visual fx/wake.vo 4 0 7"});
  runTo(t, level_.gameTime + 0.08);
  const vec3_c spin = rigid->getAngularVelocity();
  EXPECT_NEAR(spin.getMagnitude(), 0.0f, 1e-4f);

  const std::string uid = std::to_string(t.getWakeEffectUid());
  const std::string soundUid = std::to_string(t.getWakeSoundUid());
  for (int frame = 0; frame < 3; ++frame) {
    wakeFx_.log.clear();
    runTo(t, level_.gameTime + 0.04);
    const vec3_c at = rigid->getTransformation().getTranslation();
    EXPECT_EQ(wakeLines("play " + uid + " "),
              std::vector<std::string>{"play " + uid + recording_fx_c::place(rigid->getTransformation())})
        << frame;
    EXPECT_EQ(wakeLines("play sound "), std::vector<std::string>{"play sound " + soundUid + " 1"}) << frame;
    EXPECT_FLOAT_EQ(at.y, 0.0f) << frame;
  }
}

// The torpedo's own values follow the game object's in their stored order.
TEST_F(TorpedoTest, TheRecordKeepsItsValuesInTheirOrder)
{
  torpedo_c& t = torpedo("max_submerge_speed = 70 drag_coeff = 0.25 follow_camera_params = {rot_speed = 4, "
                         "shift = {5, 6, 7}}\n",
                         vec3_c(0, 50, 0));
  t.setLaunchOrientation(mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0));
  runTo(t, 10.12);
  std::ostringstream full, base;
  t.saveState(full, 0);
  t.game_object_c::saveState(base, 0);
  ASSERT_EQ(full.str().substr(0, base.str().size()), base.str());
  std::istringstream ownIn(full.str().substr(base.str().size()));
  const std::vector<std::string> words{std::istream_iterator<std::string>(ownIn),
                                       std::istream_iterator<std::string>()};
  ASSERT_GE(words.size(), 26u);
  // last step, in water, launch orientation (9), run speed, wake uids (2), entry speed, yaw,
  // pitch, roll, life, camera speed, camera offset (3), drag, launch time.
  const std::vector<std::string> expected{"10.04", "0", "0", "0", "-1", "0", "1", "0", "1", "0", "0",
                                          "30",    "0", "0", "70", "1", "2", "3", "10", "4", "5", "6",
                                          "7",     "0.25", "10"};
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 25), expected);
}

}  // namespace
