#include <gtest/gtest.h>
#include <lua.hpp>

#include <climits>
#include <cmath>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/ai/ww2bomb.h"
#include "game/objects/core/object_types.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/game/ai/ordnance_fixture.h"

namespace {

// A bomb: power 80, range 12, fragile, ten seconds to live.
constexpr const char* BOMB =
    "type = 'ww2bomb_c' category = 128 model = 'round.vo' model_coll = 'box' material = 1 energy = 0.5\n"
    "dynamics = {shape = 'box', mass = 1, size = {0.4, 0.4, 2}}\n"
    "time_to_live = 10 power = 80 range = 12 drag_coeff = 0.5 air_yaw = 1 air_pitch = 2 air_roll = 3\n"
    "follow_camera_params = {rot_speed = 2, shift = {1, 2, 3}}\n";

class BombTest : public ordnance_fixture_c {
protected:
  BombTest() : ordnance_fixture_c({"onMissileHit_bomb"})
  {
    registerTestType<ww2bomb_c>("ww2bomb_c", OBJ_WW2BOMB);
    setBombFile(BOMB);
  }
  // The file a loaded body is rebuilt from (the file system sees the path with backslashes).
  void setBombFile(const std::string& _text) { fs.files["units\\bomb.lua"] = _text; }

  ww2bomb_c& bomb(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 200, 0), int _iff = 1)
  {
    game_object_c* made = objects_.spawnObject("bomb", "units/bomb.lua", (std::string(BOMB) + _keys).c_str(), &_at,
                                               nullptr, nullptr, _iff);
    auto* b = dynamic_cast<ww2bomb_c*>(made);
    EXPECT_NE(b, nullptr);
    return *b;
  }
  void updateAt(ww2bomb_c& _b, double _time)
  {
    level_.gameTime = _time;
    _b.update(_time, 1);
  }
  // A contact of the bomb's collider with a small box of _wall.
  void touch(ww2bomb_c& _b, game_object_c& _wall)
  {
    const std::string name = "#" + std::to_string(_wall.getUID());
    auto* body = new rigid_body_c(name.c_str(), &world);
    body->setMass(1.0f);
    walls_.push_back(std::make_unique<shape_c>(name.c_str(), aa_box_c(vec3_c(-1, -1, -1), vec3_c(1, 1, 1)), nullptr, body));
    _b.getBody().getCollider()->recordContact(walls_.back().get(), 0.01f, _b.getPosition(), vec3_c(0, 1, 0));
  }
  std::vector<std::unique_ptr<shape_c>> walls_;
};

TEST_F(BombTest, ScriptKeysDefaultsAndOwnGravity)
{
  ww2bomb_c& b = bomb();
  EXPECT_FLOAT_EQ(b.getTimeToLive(), 10.0f);
  EXPECT_FLOAT_EQ(b.getRamDamage(), 80.0f);
  EXPECT_FLOAT_EQ(b.getBlastRadius(), 12.0f);
  EXPECT_FLOAT_EQ(b.getDrag(), 0.5f);
  // x pitch, y yaw, z roll.
  EXPECT_EQ(b.getTurnLimits(), vec3_c(2, 1, 3));
  EXPECT_FLOAT_EQ(b.getCameraRotationSpeed(), 2.0f);
  EXPECT_EQ(b.getCameraShift(), vec3_c(1, 2, 3));
  EXPECT_DOUBLE_EQ(b.getLaunchTime(), 10.0);
  EXPECT_DOUBLE_EQ(b.getCollisionEnableTime(), -1.0);
  EXPECT_TRUE(b.isFragile());
  ASSERT_NE(b.getBody().getBody(), nullptr);
  EXPECT_EQ(dBodyGetGravityMode(b.getBody().getBody()->getBodyId()), 0);

  ww2bomb_c& plain = bomb("time_to_live = nil drag_coeff = nil air_yaw = nil air_pitch = nil air_roll = nil "
                          "follow_camera_params = nil energy = 2\n");
  EXPECT_FLOAT_EQ(plain.getTimeToLive(), 5.0f);
  EXPECT_FLOAT_EQ(plain.getDrag(), 0.0f);
  EXPECT_EQ(plain.getTurnLimits(), vec3_c(0, 0, 0));
  EXPECT_FLOAT_EQ(plain.getCameraRotationSpeed(), 1.0f);
  EXPECT_EQ(plain.getCameraShift(), vec3_c(0, 6, -15));
  EXPECT_FALSE(plain.isFragile());

  unit_camera_record_c camera;
  b.attachCamera(&camera);
  EXPECT_EQ(camera.shift, vec3_c(1, 2, 3));
  EXPECT_FLOAT_EQ(camera.speed, 2.0f);
}

TEST_F(BombTest, CollisionDelayHoldsTheColliderOffThenTheFirstContactExplodes)
{
  object_collisions_c collisions(&level_);
  level_.collisions = &collisions;
  ww2bomb_c& b = bomb("collision_enable_time = 0.5\n");
  shape_c* collider = b.getBody().getCollider();
  ASSERT_NE(collider, nullptr);
  EXPECT_FALSE(collider->isEnabled());
  EXPECT_DOUBLE_EQ(b.getCollisionEnableTime(), 10.5);
  updateAt(b, 10.3);
  EXPECT_FALSE(collider->isEnabled());
  updateAt(b, 10.5);
  EXPECT_TRUE(collider->isEnabled());
  EXPECT_DOUBLE_EQ(b.getCollisionEnableTime(), -1.0);
  EXPECT_FALSE(b.isKilled());

  hit_log_object_c& wall = unitAt(b.getPosition() - vec3_c(0, 2, 0), -1);
  touch(b, wall);
  updateAt(b, 10.55);
  EXPECT_TRUE(b.isKilled());
  level_.collisions = nullptr;
}

TEST_F(BombTest, SeaLevelAndTheEndOfLifeExplode)
{
  struct case_s {
    const char* what;
    float height;
    double time;
    bool explodes;
  };
  const case_s cases[] = {
      {"just above the sea", 0.5f, 10.1, false},
      {"at sea level", 0.0f, 10.1, true},
      {"below it (over land too)", -3.0f, 10.1, true},
      {"at the end of its life", 100.0f, 20.0, false},
      {"past the end of its life", 100.0f, 20.01, true},
  };
  for (const case_s& c : cases) {
    hit_log_object_c& victim = unitAt(vec3_c(0, c.height, 5), -1);
    ww2bomb_c& b = bomb("", vec3_c(0, c.height, 0));
    updateAt(b, c.time);
    EXPECT_EQ(b.isKilled(), c.explodes) << c.what;
    EXPECT_EQ(victim.hits.size(), c.explodes ? 1u : 0u) << c.what;
    b.kill();
    victim.kill();
    objects_.setObjTable();
    level_.gameTime = 10.0;
  }
}

TEST_F(BombTest, FirstStepTakesATenthOfASecondThenEveryTenthApplyDragAndGravity)
{
  world.setGravity(vec3_c(0, -10, 0));
  ww2bomb_c& b = bomb("drag_coeff = 0.5\n");
  rigid_body_c* rigid = b.getBody().getBody();
  rigid->setLinearVelocity(vec3_c(0, 0, 100));
  updateAt(b, 10.02);
  EXPECT_DOUBLE_EQ(b.getLastStepTime(), 10.02);
  // v - 0.5 v 0.1 + g 0.1.
  vec3_c v = rigid->getLinearVelocity();
  EXPECT_NEAR(v.z, 95.0f, 1e-3f);
  EXPECT_NEAR(v.y, -1.0f, 1e-3f);
  updateAt(b, 10.1);
  EXPECT_DOUBLE_EQ(b.getLastStepTime(), 10.02);
  updateAt(b, 10.32);
  // dt is the 0.3 s since the last step.
  EXPECT_DOUBLE_EQ(b.getLastStepTime(), 10.32);
  v = rigid->getLinearVelocity();
  EXPECT_NEAR(v.z, 95.0f * (1.0f - 0.15f), 1e-2f);
  EXPECT_NEAR(v.y, -1.0f * (1.0f - 0.15f) - 3.0f, 1e-2f);
}

TEST_F(BombTest, TurnLimitsZeroKeepTheOrientationWhileThePathCurves)
{
  world.setGravity(vec3_c(0, -9.81f, 0));
  ww2bomb_c& b = bomb("air_yaw = 0 air_pitch = 0 air_roll = 0 drag_coeff = 0\n");
  rigid_body_c* rigid = b.getBody().getBody();
  rigid->setLinearVelocity(vec3_c(0, 0, 100));
  const mat4x3_c start = rigid->getTransformation();
  for (int step = 1; step <= 50; ++step) {
    const double t = 10.0 + step * 0.04;
    level_.gameTime = t;
    world.step(t);
    b.update(t, 1);
  }
  EXPECT_LT(rigid->getLinearVelocity().y, -10.0f);
  const mat4x3_c& end = rigid->getTransformation();
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(end.getRow(r).data()[k], start.getRow(r).data()[k], 1e-4f) << r << k;

  // With limits the nose follows the path down.
  ww2bomb_c& turning = bomb("air_yaw = 5 air_pitch = 5 air_roll = 5 drag_coeff = 0\n", vec3_c(50, 200, 0));
  rigid_body_c* body = turning.getBody().getBody();
  body->setLinearVelocity(vec3_c(0, 0, 100));
  for (int step = 51; step <= 100; ++step) {
    const double t = 10.0 + step * 0.04;
    level_.gameTime = t;
    world.step(t);
    turning.update(t, 1);
  }
  EXPECT_LT(body->getTransformation().getRow(2).y, -0.05f);
}

TEST_F(BombTest, BlastSparesTheDroppingSideAndCallsTheLevel)
{
  ASSERT_EQ(luaL_dostring(level_.script->getState(),
                          "onObjectHit_u = function(uid) calls[#calls + 1] = 'hit ' .. uid end"),
            0);
  struct case_s {
    const char* what;
    float distance;  // of the centre; the units have no extent
    int iff;
    bool callback;
    float damage;  // 0: no hit
    int dropperIff = 1;
  };
  const case_s cases[] = {
      {"enemy at 3", 3.0f, -1, true, 60.0f},
      {"same side at 3", 3.0f, 1, false, 0.0f},
      {"same side at the centre", 0.0f, 1, true, 20.0f},
      {"enemy beyond the range, within its reach", 50.0f, -1, true, 0.0f},
      {"enemy beyond the reach", 113.0f, -1, false, 0.0f},
      // Sides whose product an int does not hold (a script may set any): the signs decide.
      {"same side past the int range at 3", 3.0f, INT_MAX, false, 0.0f, 65536},
      {"enemy past the int range at 3", 3.0f, INT_MIN, true, 60.0f, 65536},
  };
  for (const case_s& c : cases) {
    hit_log_object_c& dropper = unitAt(vec3_c(0, 0, 5000), c.dropperIff);
    ww2bomb_c& b = bomb();
    b.setParent(&dropper);
    hit_log_object_c& victim = unitAt(b.getPosition() + vec3_c(c.distance, 0, 0), c.iff);
    clearCalls();
    b.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
    ASSERT_TRUE(b.isKilled());
    const std::string v = std::to_string(victim.getUID());
    std::vector<std::string> expected;
    if (c.callback) expected.push_back("onMissileHit_bomb " + v);
    EXPECT_EQ(hitCalls(), expected) << c.what;
    if (c.damage > 0.0f) {
      ASSERT_EQ(victim.hits.size(), 1u) << c.what;
      EXPECT_NEAR(victim.hits[0].damage, c.damage, 1e-4f) << c.what;
      EXPECT_EQ(victim.hits[0].by, &dropper) << c.what;
    } else {
      EXPECT_TRUE(victim.hits.empty()) << c.what;
    }
    victim.kill();
    dropper.kill();
    objects_.setObjTable();
  }
}

TEST_F(BombTest, TheDroppingUnitThreeAwayIsNeitherHitNorReported)
{
  hit_log_object_c& dropper = unitAt(vec3_c(0, 200, 4), 1, 2.0f);
  ww2bomb_c& b = bomb();
  b.setParent(&dropper);
  clearCalls();
  b.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
  EXPECT_TRUE(dropper.hits.empty());
  EXPECT_TRUE(hitCalls().empty());
}

TEST_F(BombTest, NetworkGameHearsOfTheKill)
{
  level_.session = true;
  ww2bomb_c& b = bomb();
  const uint32_t uid = b.getUID();
  updateAt(b, 20.5);
  EXPECT_TRUE(b.isKilled());
  EXPECT_EQ(level_.kills, std::vector<std::string>{std::to_string(uid) + " 0"});
  EXPECT_EQ(level_.forgotten, std::vector<uint32_t>{uid});
}

TEST_F(BombTest, RecordRoundTripsKeepsTheCollisionDelayAndCutShortIsDamaged)
{
  // A loaded body is rebuilt from its script file.
  setBombFile(std::string(BOMB) + "collision_enable_time = 0.5\n");
  ww2bomb_c& b = bomb("collision_enable_time = 0.5\n");
  updateAt(b, 10.2);
  // The network transfer leaves the bomb's own values out.
  std::ostringstream transfer, full;
  b.saveState(transfer, 1);
  b.saveState(full, 0);
  std::ostringstream base;
  b.game_object_c::saveState(base, 0);
  EXPECT_EQ(full.str().substr(0, base.str().size()), base.str());
  const std::string own = full.str().substr(base.str().size());
  std::istringstream ownIn(own);
  std::vector<std::string> words{std::istream_iterator<std::string>(ownIn), std::istream_iterator<std::string>()};
  ASSERT_GE(words.size(), 12u);
  // last step, yaw, pitch, roll, life, camera speed, camera offset (3), drag, launch, delay.
  EXPECT_EQ(words[0], "10.2");
  EXPECT_EQ(words[1], "1");
  EXPECT_EQ(words[2], "2");
  EXPECT_EQ(words[3], "3");
  EXPECT_EQ(words[4], "10");
  EXPECT_EQ(words[11], "0.3");
  // The transfer carries none of them: a copy made from it has the defaults of a reset bomb.
  std::ostringstream baseTransfer;
  b.game_object_c::saveState(baseTransfer, 1);
  EXPECT_EQ(transfer.str().substr(0, baseTransfer.str().size()), baseTransfer.str());
  EXPECT_EQ(transfer.str().find("10.2 1 2 3 10 ", baseTransfer.str().size()), std::string::npos);

  for (int flags : {0, 1}) {
    std::ostringstream state;
    b.saveState(state, flags);
    level_.gameTime = 15.0;
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    std::istringstream in(state.str());
    auto* copy = new ww2bomb_c(uid, OBJ_WW2BOMB, "bomb", nullptr, &in, flags, &objects_);
    objects_.setObjTable();
    std::ostringstream again;
    copy->saveState(again, flags);
    EXPECT_EQ(again.str(), state.str()) << flags;
    EXPECT_DOUBLE_EQ(copy->getLaunchTime(), flags == 0 ? 10.0 : 0.0);
    if (flags == 0) {
      // The collider is off again and comes on 0.3 s later.
      ASSERT_NE(copy->getBody().getCollider(), nullptr);
      EXPECT_FALSE(copy->getBody().getCollider()->isEnabled());
      EXPECT_NEAR(copy->getCollisionEnableTime(), 15.3, 1e-6);
      EXPECT_EQ(dBodyGetGravityMode(copy->getBody().getBody()->getBodyId()), 0);
      copy->setPosition(vec3_c(0, 200, 0));
      level_.gameTime = 15.2;
      copy->update(15.2, 1);
      EXPECT_FALSE(copy->getBody().getCollider()->isEnabled());
      level_.gameTime = 15.3;
      copy->update(15.3, 1);
      EXPECT_TRUE(copy->getBody().getCollider()->isEnabled());
    }
    level_.gameTime = 10.2;

    const std::string& line = state.str();
    for (size_t cut : {line.size() / 2, base.str().size() + 4}) {
      if (cut >= line.size()) continue;
      std::istringstream shortIn(line.substr(0, cut));
      try {
        ww2bomb_c broken(uid + 100, OBJ_WW2BOMB, "bomb", nullptr, &shortIn, flags, &objects_);
        ADD_FAILURE() << "no error for a record cut at " << cut << " flags " << flags;
      } catch (const std::runtime_error& _e) {
        EXPECT_STREQ(_e.what(), game_object_c::badRecordError) << cut;
      }
    }
  }
}

// The step's torque is (wanted spin - spin) times the inertia, the wanted spin clamped about each
// world axis by its own limit: x "air_pitch", y "air_yaw", z "air_roll". One physics step of 0.05 s
// then changes the spin by the clamped (wanted spin - spin) x 0.05, the inertia cancelling out.
TEST_F(BombTest, TheTurnTorqueIsTheClampedSpinChangeTimesTheInertia)
{
  world.setGravity(vec3_c(0, -10, 0));
  world.step(10.0);
  struct case_s {
    const char* what;
    const char* limits;
    vec3_c spin;
    vec3_c change;
  };
  const case_s cases[] = {
      // Diving at 45 degrees with a level nose: the wanted spin pitches it down (about +x).
      {"pitch limit only", "air_pitch = 0.1 air_yaw = 0 air_roll = 0", vec3_c(0, 0, 0), vec3_c(0.005f, 0, 0)},
      {"yaw limit only", "air_pitch = 0 air_yaw = 0.1 air_roll = 0", vec3_c(0, 0, 0), vec3_c(0, 0, 0)},
      {"roll limit only", "air_pitch = 0 air_yaw = 0 air_roll = 0.1", vec3_c(0, 0, 0), vec3_c(0, 0, 0)},
      // No wanted spin: the torque takes the present spin away.
      {"a yaw spin without limits", "air_pitch = 0 air_yaw = 0 air_roll = 0", vec3_c(0, 2, 0), vec3_c(0, -0.1f, 0)},
  };
  std::vector<ww2bomb_c*> bombs;
  float x = 0.0f;
  for (const case_s& c : cases) {
    ww2bomb_c& b = bomb(std::string(c.limits) + " drag_coeff = 0\n", vec3_c(x += 50.0f, 200, 0));
    b.getBody().getBody()->setLinearVelocity(vec3_c(0, -100, 100));
    b.getBody().getBody()->setAngularVelocity(c.spin);
    bombs.push_back(&b);
  }
  level_.gameTime = 10.02;
  for (ww2bomb_c* b : bombs) b->update(10.02, 1);
  world.step(10.05);
  for (size_t i = 0; i < bombs.size(); ++i) {
    const vec3_c change = bombs[i]->getBody().getBody()->getAngularVelocity() - cases[i].spin;
    EXPECT_NEAR(change.x, cases[i].change.x, 3e-4f) << cases[i].what;
    EXPECT_NEAR(change.y, cases[i].change.y, 3e-3f) << cases[i].what;
    EXPECT_NEAR(change.z, cases[i].change.z, 3e-4f) << cases[i].what;
  }
}

// The wanted spin w = f x n + u x (n x r); the second term equals -(u . n) r, the bank toward the
// path. With limits of 10 nothing is clamped, and one step of 0.05 s changes the spin by w x 0.05
// (a cube, whose inertia is the same about every axis, so that it cancels whatever the turn).
// a = 1 / sqrt 2:
//   nose along +z (r = x, u = y, f = z), flying n = (0, -a, a):
//     f x n = (a, 0, 0), u x (n x r) = (a, 0, 0): w = (2a, 0, 0), change (0.0707, 0, 0);
//   nose along +x (r = -z, u = y, f = x), flying n = (a, -a, 0):
//     f x n = (0, 0, -a), u x (n x r) = (0, 0, -a): w = (0, 0, -2a), change (0, 0, -0.0707).
TEST_F(BombTest, TheNoseTurnTakesTheBankTermWhereItIsNotZero)
{
  world.setGravity(vec3_c(0, -10, 0));
  world.step(10.0);
  struct case_s {
    const char* what;
    mat3x3_c axes;
    vec3_c velocity;
    vec3_c change;
  };
  const float a = 0.70710678f;
  const case_s cases[] = {
      {"nose along z", mat3x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1), vec3_c(0, -100, 100), vec3_c(0.1f * a, 0, 0)},
      {"nose along x", mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0), vec3_c(100, -100, 0), vec3_c(0, 0, -0.1f * a)},
  };
  std::vector<ww2bomb_c*> bombs;
  float x = 0.0f;
  for (const case_s& c : cases) {
    ww2bomb_c& b = bomb("dynamics = {shape = 'box', mass = 1, size = {1, 1, 1}}\n"
                        "air_pitch = 10 air_yaw = 10 air_roll = 10 drag_coeff = 0\n",
                        vec3_c(x += 50.0f, 200, 0));
    rigid_body_c& body = *b.getBody().getBody();
    mat4x3_c placed(c.axes);
    placed.getTranslation() = body.getTransformation().getTranslation();
    body.setTransformation(placed);
    body.setLinearVelocity(c.velocity);
    body.setAngularVelocity(vec3_c(0, 0, 0));
    bombs.push_back(&b);
  }
  level_.gameTime = 10.02;
  for (ww2bomb_c* b : bombs) b->update(10.02, 1);
  world.step(10.05);
  for (size_t i = 0; i < bombs.size(); ++i) {
    const vec3_c change = bombs[i]->getBody().getBody()->getAngularVelocity();
    EXPECT_NEAR(change.x, cases[i].change.x, 1e-3f) << cases[i].what;
    EXPECT_NEAR(change.y, cases[i].change.y, 1e-3f) << cases[i].what;
    EXPECT_NEAR(change.z, cases[i].change.z, 1e-3f) << cases[i].what;
  }
}

// Only a bomb with power and less than one energy breaks on any collision.
TEST_F(BombTest, FragileOnlyWithPowerAndLessThanOneEnergy)
{
  struct case_s {
    const char* keys;
    bool fragile;
  };
  const case_s cases[] = {
      {"power = 80 energy = 0.5\n", true},
      {"power = 80 energy = 1\n", false},
      {"power = 0.001 energy = 0.5\n", false},
      {"power = 0 range = 12 energy = 0.5\n", false},
  };
  for (const case_s& c : cases) {
    ww2bomb_c& b = bomb(c.keys);
    EXPECT_EQ(b.isFragile(), c.fragile) << c.keys;
    b.kill();
  }
}

// Once the mission is over the blast still hits but no longer tells the level script.
TEST_F(BombTest, NoHitCallbackOnceTheMissionIsOver)
{
  level_.missionOver = true;
  ww2bomb_c& b = bomb();
  hit_log_object_c& victim = unitAt(b.getPosition() + vec3_c(3, 0, 0), -1);
  clearCalls();
  b.hit(game_object_c::LETHAL_DAMAGE, nullptr, nullptr);
  EXPECT_TRUE(hitCalls().empty());
  ASSERT_EQ(victim.hits.size(), 1u);
  EXPECT_NEAR(victim.hits[0].damage, 60.0f, 1e-4f);
}

// A delay of 0 or less, or a bomb without a collider, leaves nothing pending.
TEST_F(BombTest, NoCollisionDelayWithoutADelayOrACollider)
{
  struct case_s {
    const char* keys;
    bool collider;
  };
  const case_s cases[] = {
      {"collision_enable_time = 0\n", true},
      {"collision_enable_time = -2\n", true},
      {"collision_enable_time = 0.5 model_coll = nil\n", false},
  };
  for (const case_s& c : cases) {
    ww2bomb_c& b = bomb(c.keys);
    EXPECT_DOUBLE_EQ(b.getCollisionEnableTime(), -1.0) << c.keys;
    shape_c* collider = b.getBody().getCollider();
    ASSERT_EQ(collider != nullptr, c.collider) << c.keys;
    if (collider) EXPECT_TRUE(collider->isEnabled()) << c.keys;
    b.kill();
  }
}

}  // namespace
