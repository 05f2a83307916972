#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/object/app_object.h"
#include "app/sound/sound_source.h"
#include "game/ai/parachute.h"
#include "game/objects/core/object_types.h"
#include "game/objects/game_sound.h"
#include "game/objects/units/building.h"
#include "scene/null_object.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/world.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/ai/ordnance_fixture.h"
#include "tests/scratch_home.h"

namespace {

// A parachute landing a crate on the ground and a pontoon on the water.
constexpr const char* PARACHUTE =
    "type = 'parachute_c' category = 8 model = 'round.vo' model_coll = 'box' material = 1 energy = 7\n"
    "dynamics = {shape = 'box', mass = 1, size = {1, 1, 1}}\n"
    "falling_speed = 15 air_yaw = 1 air_pitch = 2 air_roll = 3\n"
    "parachute_landed = 'units/crate.lua' pontoon_script = 'units/pontoon.lua'\n";
constexpr const char* CRATE = "type = 'building_c' category = 2 model = 'round.vo'\n";


class ParachuteTest : public ordnance_fixture_c {
protected:
  ParachuteTest() : ordnance_fixture_c({"onParachuteLanded", "onPontoonLanded"})
  {
    registerTestType<parachute_c>("parachute_c", OBJ_PARACHUTE);
    registerTestType<building_c>("building_c", OBJ_BUILDING);
    // The file system sees the paths with backslashes.
    fs.files["units\\parachute.lua"] = PARACHUTE;
    fs.files["units\\crate.lua"] = CRATE;
    fs.files["units\\pontoon.lua"] = CRATE;
    world.setGravity(vec3_c(0, -10, 0));
    world.step(level_.gameTime);
  }

  parachute_c& parachute(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 100, 0), int _iff = 1)
  {
    game_object_c* made = objects_.spawnObject("para", "units/parachute.lua", (std::string(PARACHUTE) + _keys).c_str(),
                                               &_at, nullptr, nullptr, _iff);
    auto* p = dynamic_cast<parachute_c*>(made);
    EXPECT_NE(p, nullptr);
    return *p;
  }
  // Runs the world and the parachute in 0.03 s frames until _until or its end.
  void runTo(parachute_c& _p, double _until)
  {
    while (level_.gameTime + 1e-9 < _until && !_p.isKilled()) {
      level_.gameTime += 0.03;
      world.step(level_.gameTime);
      _p.update(level_.gameTime, 1);
    }
  }
  // The live objects of _type made after the object _after.
  std::vector<game_object_c*> madeOfType(uint32_t _type, uint32_t _after)
  {
    std::vector<game_object_c*> kept;
    for (uint32_t uid = _after + 1; uid < objects_.getNextUid(); ++uid) {
      game_object_c* o = objects_.getObject(uid);
      if (o && o->getType() == _type && !o->isKilled()) kept.push_back(o);
    }
    return kept;
  }
};

TEST_F(ParachuteTest, KeysAndItsOwnGravity)
{
  parachute_c& p = parachute();
  EXPECT_FLOAT_EQ(p.getFallingSpeed(), 15.0f);
  EXPECT_EQ(p.getTurnLimits(), vec3_c(2, 1, 3));
  EXPECT_FLOAT_EQ(p.getDrag(), 0.0f);
  EXPECT_EQ(p.getLandedScript(), "units/crate.lua");
  EXPECT_EQ(p.getPontoonScript(), "units/pontoon.lua");
  EXPECT_TRUE(p.isOpening());
  EXPECT_DOUBLE_EQ(p.getOpeningStart(), 10.0);
  EXPECT_EQ(dBodyGetGravityMode(p.getBody().getBody()->getBodyId()), 0);

  level_.terrain = [](float, float) { return 42.0f; };
  parachute_c& plain = parachute("falling_speed = nil parachute_landed = nil pontoon_script = nil drag_coeff = 0.5\n");
  EXPECT_FLOAT_EQ(plain.getFallingSpeed(), 15.0f);
  EXPECT_FLOAT_EQ(plain.getDrag(), 0.5f);
  EXPECT_EQ(plain.getLandedScript(), "");
  EXPECT_EQ(plain.getPontoonScript(), "");
  EXPECT_FLOAT_EQ(plain.getGroundHeight(), 42.0f);
}

TEST_F(ParachuteTest, SinksAtMostAtItsFallingSpeedAndStepsEveryThirdOfASecond)
{
  parachute_c& p = parachute("", vec3_c(0, 1000, 0));
  rigid_body_c* rigid = p.getBody().getBody();
  runTo(p, 10.03);
  // The first step takes 0.1 s: gravity 10 gives 1.
  EXPECT_DOUBLE_EQ(p.getLastStepTime(), 10.03);
  EXPECT_NEAR(rigid->getLinearVelocity().y, -1.0f, 1e-4f);
  runTo(p, 10.33);
  EXPECT_DOUBLE_EQ(p.getLastStepTime(), 10.03);
  // The next step comes a third of a second after the first, not sooner.
  runTo(p, 10.35);
  EXPECT_DOUBLE_EQ(p.getLastStepTime(), 10.03);
  runTo(p, 10.41);
  EXPECT_GT(p.getLastStepTime(), 10.35);
  runTo(p, 20.0);
  EXPECT_FLOAT_EQ(rigid->getLinearVelocity().y, -15.0f);
  EXPECT_FALSE(p.isKilled());
}

TEST_F(ParachuteTest, OverOpenWaterAPontoonAppearsAtTheSurfaceAtTheNextStep)
{
  parachute_c& p = parachute("", vec3_c(3, 1, 4));
  const uint32_t uid = p.getUID();
  p.getBody().getBody()->setLinearVelocity(vec3_c(0, -15, 0));
  clearCalls();
  runTo(p, 10.5);
  ASSERT_TRUE(p.hasLandedOnWater());
  EXPECT_FALSE(p.isKilled());
  EXPECT_TRUE(madeOfType(OBJ_BUILDING, uid).empty());
  runTo(p, 11.0);
  ASSERT_TRUE(p.isKilled());
  const std::vector<game_object_c*> pontoons = madeOfType(OBJ_BUILDING, uid);
  ASSERT_EQ(pontoons.size(), 1u);
  EXPECT_FLOAT_EQ(pontoons[0]->getPosition().y, 0.0f);
  EXPECT_NEAR(pontoons[0]->getPosition().x, 3.0f, 0.01f);
  EXPECT_EQ(level_.calls(), std::vector<std::string>{"onPontoonLanded " + std::to_string(pontoons[0]->getUID()) +
                                                     " " + std::to_string(uid)});
}

TEST_F(ParachuteTest, OverLandTheLandedObjectStandsOnTheTerrainWithItsSideEnergyAndHeading)
{
  level_.terrain = [](float, float) { return 50.0f; };
  parachute_c& p = parachute("", vec3_c(0, 60, 0), -1);
  p.setEnergy(7, 0);
  // Turned a quarter to the right and tipped a little.
  mat3x3_c turned(0, 0.2f, -1, 0, 1, 0, 1, 0, 0);
  p.setOrientation(turned);
  p.applyTransformation();
  p.getBody().getBody()->setAngularVelocity(vec3_c(0, 0, 0));
  const uint32_t uid = p.getUID();
  clearCalls();
  runTo(p, 12.0);
  ASSERT_TRUE(p.isKilled());
  const std::vector<game_object_c*> landed = madeOfType(OBJ_BUILDING, uid);
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_FLOAT_EQ(landed[0]->getPosition().y, 50.0f);
  EXPECT_EQ(landed[0]->getIFF(), -1);
  EXPECT_EQ(landed[0]->getName(), p.getName());
  const vec3_c forward = landed[0]->getOrientation().getRow(2);
  EXPECT_NEAR(forward.y, 0.0f, 1e-4f);
  EXPECT_NEAR(forward.getMagnitude(), 1.0f, 1e-4f);
  EXPECT_GT(forward.x, 0.9f);
  EXPECT_NEAR(landed[0]->getOrientation().getRow(1).y, 1.0f, 1e-4f);
  // Right-handed as the parachute was: its right axis pointed along -z.
  EXPECT_NEAR(landed[0]->getOrientation().getRow(0).z, -1.0f, 1e-3f);
  EXPECT_FLOAT_EQ(landed[0]->getEnergy(), 7.0f);
  EXPECT_EQ(level_.calls(), std::vector<std::string>{"onParachuteLanded " + std::to_string(uid)});
}

TEST_F(ParachuteTest, AContactWithoutAShooterLandsItUndamagedAShooterKillsIt)
{
  level_.session = true;
  hit_log_object_c& gunner = unitAt(vec3_c(0, 0, 500), -1);
  struct case_s {
    float height;
    bool water;
  };
  for (const case_s& c : {case_s{-0.5f, true}, case_s{0.0f, false}, case_s{3.0f, false}}) {
    parachute_c& p = parachute();
    const vec3_c point(0, c.height, 0);
    EXPECT_FALSE(p.hit(game_object_c::LETHAL_DAMAGE, nullptr, &point));
    EXPECT_FLOAT_EQ(p.getEnergy(), 7.0f);
    EXPECT_EQ(p.hasLandedOnWater(), c.water);
    EXPECT_EQ(p.hasLandedOnGround(), !c.water);
    EXPECT_FALSE(p.isKilled());
    p.kill();
  }
  parachute_c& p = parachute();
  const uint32_t uid = p.getUID();
  EXPECT_TRUE(p.hit(game_object_c::LETHAL_DAMAGE, &gunner, nullptr));
  EXPECT_TRUE(p.isKilled());
  EXPECT_EQ(level_.kills, std::vector<std::string>{std::to_string(uid) + " 0"});
}

TEST_F(ParachuteTest, TheCanopyOpensOverTwoSecondsAndAgainFromItsSavedStart)
{
  parachute_c& p = parachute("", vec3_c(0, 1000, 0));
  null_object_c* model = p.getBody().getModel();
  ASSERT_NE(model, nullptr);
  runTo(p, 11.0);
  EXPECT_NEAR(model->getTime(), 0.5f, 0.02f);
  runTo(p, 11.99);
  EXPECT_NEAR(model->getTime(), 1.0f, 0.02f);
  runTo(p, 13.0);
  EXPECT_NEAR(model->getTime(), 1.0f, 0.02f);

  // Made at 13 and saved at 13.6: the loaded one opens again from its start.
  parachute_c& early = parachute("", vec3_c(50, 1000, 0));
  level_.gameTime = 13.6;
  std::ostringstream state;
  early.saveState(state, 0);
  const uint32_t uid = objects_.getNextUid();
  objects_.setNextUid(uid + 1);
  std::istringstream in(state.str());
  auto* copy = new parachute_c(uid, OBJ_PARACHUTE, "para", nullptr, &in, 0, &objects_);
  objects_.setObjTable();
  EXPECT_DOUBLE_EQ(copy->getOpeningStart(), 13.0);
  EXPECT_TRUE(copy->isOpening());
  level_.gameTime = 14.0;
  copy->update(14.0, 1);
  ASSERT_NE(copy->getBody().getModel(), nullptr);
  EXPECT_NEAR(copy->getBody().getModel()->getTime(), 0.5f, 1e-4f);
}

TEST_F(ParachuteTest, ALandingThatMakesNoObjectIsLoggedOnceAndStillEndsTheParachute)
{
  struct case_s {
    const char* keys;
    const char* script;
  };
  for (const case_s& c : {case_s{"pontoon_script = ''\n", ""}, case_s{"pontoon_script = 'units/none.lua'\n", "units/none.lua"}}) {
    parachute_c& p = parachute(c.keys, vec3_c(0, 0.5f, 0));
    const uint32_t uid = p.getUID();
    p.getBody().getBody()->setLinearVelocity(vec3_c(0, -15, 0));
    clearCalls();
    log_capture_c log;
    EXPECT_NO_THROW(runTo(p, level_.gameTime + 1.0));
    EXPECT_TRUE(p.isKilled()) << c.script;
    const std::string text = log.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find("para"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("'") + c.script + "'"), std::string::npos) << text;
    EXPECT_EQ(level_.calls(), std::vector<std::string>{"onPontoonLanded 0 " + std::to_string(uid)}) << c.script;
    EXPECT_TRUE(madeOfType(OBJ_BUILDING, uid).empty());
  }
}

TEST_F(ParachuteTest, ALevelWithoutRoomForMoreUnitsRefusesTheLandedObjectSilentlyAndStillEndsTheParachute)
{
  level_.terrain = [](float, float) { return 50.0f; };
  parachute_c& p = parachute("", vec3_c(0, 60, 0), -1);
  const uint32_t uid = p.getUID();
  level_.unitRoom = 0;
  clearCalls();
  log_capture_c log;
  EXPECT_NO_THROW(runTo(p, 12.0));
  EXPECT_TRUE(p.isKilled());
  EXPECT_TRUE(madeOfType(OBJ_BUILDING, uid).empty());
  // The level told its refusal; the parachute adds no line of its own.
  EXPECT_EQ(log.str(), "");
  EXPECT_EQ(level_.refusedRoutes, std::vector<std::string>{"a parachute's landing"});
  EXPECT_EQ(level_.calls(), std::vector<std::string>{"onParachuteLanded " + std::to_string(uid)});
}

TEST_F(ParachuteTest, RecordRoundTripsAndCutShortIsDamaged)
{
  level_.terrain = [](float, float) { return 20.0f; };
  parachute_c& p = parachute();
  runTo(p, 10.5);
  for (int flags : {0, 1}) {
    std::ostringstream state;
    p.saveState(state, flags);
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    std::istringstream in(state.str());
    auto* copy = new parachute_c(uid, OBJ_PARACHUTE, "para", nullptr, &in, flags, &objects_);
    objects_.setObjTable();
    std::ostringstream again;
    copy->saveState(again, flags);
    EXPECT_EQ(again.str(), state.str()) << flags;
    EXPECT_EQ(copy->getLandedScript(), flags == 0 ? "units/crate.lua" : "");
    EXPECT_FLOAT_EQ(copy->getGroundHeight(), flags == 0 ? 20.0f : 0.0f);
    const std::string& line = state.str();
    for (size_t cut : {line.size() / 2, line.size() / 3}) {
      std::istringstream shortIn(line.substr(0, cut));
      try {
        parachute_c broken(uid + 100, OBJ_PARACHUTE, "para", nullptr, &shortIn, flags, &objects_);
        ADD_FAILURE() << "no error for a record cut at " << cut << " flags " << flags;
      } catch (const std::runtime_error& _e) {
        EXPECT_STREQ(_e.what(), game_object_c::badRecordError) << cut;
      }
    }
  }
}

// The settings' animation-freeze debug flag holds the canopy where it is; cleared again, the
// canopy opens on from the time since its opening start.
TEST_F(ParachuteTest, TheAnimationFreezeDebugFlagHoldsTheCanopy)
{
  const std::string store = std::string(testScratchDir()) + "/parachute_freeze_registry";
  setenv("VO_REGISTRY_DIR", store.c_str(), 1);
  fs.files["config.lua"] = "decals = {}\n";
  fs.files["strings.txt"] = "[a,1]one\n";
  vfs_c* files = vfs_c::getCurrent();
  fake_platform_c platform;
  app_c app(platform, nullptr, "Test Maker\\Parachute Freeze", false);
  vfs_c::setCurrent(files);
  ASSERT_EQ(app_c::getInstance(), &app);

  parachute_c& p = parachute("", vec3_c(0, 1000, 0));
  null_object_c* model = p.getBody().getModel();
  ASSERT_NE(model, nullptr);
  const float closed = model->getTime();
  app.getSettings().debug.unstored = true;
  runTo(p, 11.0);
  EXPECT_FLOAT_EQ(model->getTime(), closed);
  app.getSettings().debug.unstored = false;
  runTo(p, 11.5);
  EXPECT_NEAR(model->getTime(), 0.75f, 0.02f);
  unsetenv("VO_REGISTRY_DIR");
}

// The sound set hears the engine at half input every frame, firing nothing: with an engine layer
// whose gain runs from 0 at input 0 to 0.8 at input 1, its gain is 0.4.
TEST_F(ParachuteTest, TheEngineSoundHearsHalfInput)
{
  const std::string store = std::string(testScratchDir()) + "/parachute_sound_registry";
  setenv("VO_REGISTRY_DIR", store.c_str(), 1);
  fs.files["config.lua"] = "decals = {}\n";
  fs.files["strings.txt"] = "[a,1]one\n";
  using namespace sound_fixtures;
  const bytes_t wav = monoWav(sine(440.0, 22050, 2205, 0.25), 22050);
  fs.files["engine.wav"] = std::string(wav.begin(), wav.end());
  vfs_c* files = vfs_c::getCurrent();
  {
    fake_platform_c platform;
    app_c app(platform, nullptr, "Test Maker\\Parachute Sound", false);
    vfs_c::setCurrent(files);
    ASSERT_TRUE(hasGameSoundSystem());
    level_.hasCamera = true;
    level_.camera = vec3_c(0, 100, 5);
    parachute_c& p = parachute("engine_layers = {'engine'}\n"
                               "engine = {snd = 'engine.wav', i0 = 0, g0 = 0, i1 = 1, g1 = 0.8, snd_cut_dist = 1000}\n");
    ASSERT_EQ(1u, p.getSounds().getEngineLayers().size());
    runTo(p, 10.1);
    ASSERT_FALSE(p.isKilled());
    ASSERT_NE(p.getSounds().getEngineLayers()[0]->getSource(), nullptr);
    EXPECT_FLOAT_EQ(0.4f * getGameSoundVolume(), p.getSounds().getEngineLayers()[0]->getSource()->getGain());
    // The sound sources go before the sound system does.
    objects_.clear();
  }
  unsetenv("VO_REGISTRY_DIR");
}

// Once the mission is over, or without a level script, a landing still makes its object and ends
// the parachute, but the level script is not told.
TEST_F(ParachuteTest, NoLandingCallbackOnceTheMissionIsOver)
{
  level_.terrain = [](float, float) { return 50.0f; };
  struct case_s {
    vec3_c at;
    float ground;
  };
  for (const case_s& c : {case_s{vec3_c(0, 55, 0), 50.0f}, case_s{vec3_c(0, 0.5f, 0), 0.0f}}) {
    level_.terrain = [g = c.ground](float, float) { return g; };
    parachute_c& p = parachute("", c.at);
    const uint32_t uid = p.getUID();
    p.getBody().getBody()->setLinearVelocity(vec3_c(0, -15, 0));
    clearCalls();
    level_.missionOver = true;
    runTo(p, level_.gameTime + 1.0);
    level_.missionOver = false;
    EXPECT_TRUE(p.isKilled()) << c.ground;
    EXPECT_EQ(madeOfType(OBJ_BUILDING, uid).size(), 1u) << c.ground;
    EXPECT_TRUE(level_.calls().empty()) << c.ground;
  }
}

// A loaded parachute's body still carries no gravity of its own: only its own steps pull it down.
TEST_F(ParachuteTest, ALoadedParachuteKeepsItsGravityOff)
{
  parachute_c& p = parachute("", vec3_c(0, 1000, 0));
  std::ostringstream state;
  p.saveState(state, 0);
  const uint32_t uid = objects_.getNextUid();
  objects_.setNextUid(uid + 1);
  std::istringstream in(state.str());
  auto* copy = new parachute_c(uid, OBJ_PARACHUTE, "para", nullptr, &in, 0, &objects_);
  objects_.setObjTable();
  ASSERT_NE(copy->getBody().getBody(), nullptr);
  EXPECT_EQ(dBodyGetGravityMode(copy->getBody().getBody()->getBodyId()), 0);
}

// The first step (0.1 s) on a parachute sinking along +x with its axes the world's: drag takes
// drag x v x dt off the velocity; the wanted spin f = r1 x (r0 x d) + r2 x d is then (0, d.x, 0),
// clamped by "air_yaw", and the spin becomes w + ((f - w) times the inertia) x dt.
TEST_F(ParachuteTest, TheFirstStepDragsAndTurnsAboutTheYawAxisWithinItsLimit)
{
  // The box 1 x 1 x 1 of mass 1 has the inertia 1/6 about each axis.
  const float inertia = 1.0f / 6.0f;
  struct case_s {
    const char* keys;
    float speedX;  // after the step
    float spinY;
  };
  const case_s cases[] = {
      {"drag_coeff = 0 air_yaw = 0.5 air_pitch = 2 air_roll = 3\n", 10.0f, 0.5f * inertia * 0.1f},
      {"drag_coeff = 0.5 air_yaw = 0.5 air_pitch = 2 air_roll = 3\n", 9.5f, 0.5f * inertia * 0.1f},
      {"drag_coeff = 0 air_yaw = 0 air_pitch = 2 air_roll = 3\n", 10.0f, 0.0f},
  };
  float x = 0.0f;
  for (const case_s& c : cases) {
    parachute_c& p = parachute(c.keys, vec3_c(x += 100.0f, 1000, 0));
    rigid_body_c* rigid = p.getBody().getBody();
    rigid->setLinearVelocity(vec3_c(10, 0, 0));
    rigid->setAngularVelocity(vec3_c(0, 0, 0));
    level_.gameTime = 10.03;
    p.update(10.03, 1);
    EXPECT_NEAR(rigid->getLinearVelocity().x, c.speedX, 1e-4f) << c.keys;
    const vec3_c spin = rigid->getAngularVelocity();
    EXPECT_NEAR(spin.x, 0.0f, 1e-4f) << c.keys;
    EXPECT_NEAR(spin.y, c.spinY, 1e-5f) << c.keys;
    EXPECT_NEAR(spin.z, 0.0f, 1e-4f) << c.keys;
    p.kill();
    level_.gameTime = 10.0;
  }
}

// High above its last known ground, a drifting parachute looks at the ground under it again and
// lands on a hill that has come near; one sinking straight down does not look again.
TEST_F(ParachuteTest, OnlyADriftingParachuteLooksAtTheGroundAgain)
{
  float ground = 50.0f;
  level_.terrain = [&ground](float, float) { return ground; };
  struct case_s {
    vec3_c velocity;
    bool landed;
  };
  for (const case_s& c : {case_s{vec3_c(5, 0, 0), true}, case_s{vec3_c(0, 0, 0), false}}) {
    ground = 50.0f;
    parachute_c& p = parachute("", vec3_c(0, 100, 0));
    EXPECT_FLOAT_EQ(p.getGroundHeight(), 50.0f);
    ground = 95.0f;
    p.getBody().getBody()->setLinearVelocity(c.velocity);
    level_.gameTime = 10.03;
    p.update(10.03, 1);
    EXPECT_EQ(p.hasLandedOnGround(), c.landed) << c.velocity.x;
    EXPECT_FLOAT_EQ(p.getGroundHeight(), c.landed ? 95.0f : 50.0f) << c.velocity.x;
    p.kill();
    level_.gameTime = 10.0;
  }
}

// Over land a parachute lands once it is within 7.5 of the ground: at ground + 7.5 exactly it
// lands, a little higher it falls on.
TEST_F(ParachuteTest, ItTouchesDownWithinSevenAndAHalfOfTheGround)
{
  level_.terrain = [](float, float) { return 50.0f; };
  struct case_s {
    float height;
    bool landed;
  };
  for (const case_s& c : {case_s{57.4f, true}, case_s{57.5f, true}, case_s{57.6f, false}}) {
    parachute_c& p = parachute("", vec3_c(0, c.height, 0));
    p.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 0));
    level_.gameTime = 10.03;
    p.update(10.03, 1);
    EXPECT_EQ(p.hasLandedOnGround(), c.landed) << c.height;
    p.kill();
    level_.gameTime = 10.0;
  }
}

// Over water a parachute at height 0 lands on the water at that step.
TEST_F(ParachuteTest, AtHeightZeroOverWaterItLandsAtOnce)
{
  parachute_c& p = parachute("", vec3_c(0, 0, 0));
  level_.gameTime = 10.03;
  p.update(10.03, 1);
  EXPECT_TRUE(p.hasLandedOnWater());
  EXPECT_FALSE(p.isKilled());
}

// Every frame the body is woken and kept free of the world's gravity; a kill clears the landing
// and the times.
TEST_F(ParachuteTest, EveryFrameTheBodyIsAwakeWithoutGravityAndAKillClearsTheLanding)
{
  parachute_c& p = parachute("", vec3_c(0, 1000, 0));
  rigid_body_c* rigid = p.getBody().getBody();
  rigid->setGravityMode(true);
  rigid->enable(false);
  level_.gameTime = 10.01;
  p.update(10.01, 1);
  EXPECT_EQ(dBodyGetGravityMode(rigid->getBodyId()), 0);
  EXPECT_NE(dBodyIsEnabled(rigid->getBodyId()), 0);

  const vec3_c ground(0, 3, 0);
  p.hit(1.0f, nullptr, &ground);
  ASSERT_TRUE(p.hasLandedOnGround());
  p.kill();
  EXPECT_FALSE(p.hasLandedOnGround());
  EXPECT_FALSE(p.hasLandedOnWater());
  EXPECT_DOUBLE_EQ(p.getLastStepTime(), 0.0);
  EXPECT_DOUBLE_EQ(p.getOpeningStart(), 0.0);
}

// The record keeps which of the two landings is pending.
TEST_F(ParachuteTest, TheRecordKeepsWhichLandingIsPending)
{
  struct case_s {
    float height;
    bool water;
  };
  for (const case_s& c : {case_s{3.0f, false}, case_s{-1.0f, true}}) {
    parachute_c& p = parachute();
    const vec3_c point(0, c.height, 0);
    p.hit(1.0f, nullptr, &point);
    std::ostringstream state;
    p.saveState(state, 0);
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    std::istringstream in(state.str());
    auto* copy = new parachute_c(uid, OBJ_PARACHUTE, "para", nullptr, &in, 0, &objects_);
    objects_.setObjTable();
    EXPECT_EQ(copy->hasLandedOnWater(), c.water) << c.height;
    EXPECT_EQ(copy->hasLandedOnGround(), !c.water) << c.height;
    p.kill();
  }
}

// The ground is looked up under the parachute: where it was made, where it drifts and where it
// lands, each at its own (x, z).
TEST_F(ParachuteTest, TheGroundIsTakenUnderTheParachute)
{
  level_.terrain = [](float _x, float _z) { return _x > 500.0f && _z < -500.0f ? 60.0f : 5.0f; };
  parachute_c& p = parachute("", vec3_c(1000, 80, -1000));
  const uint32_t uid = p.getUID();
  EXPECT_FLOAT_EQ(p.getGroundHeight(), 60.0f);
  p.getBody().getBody()->setLinearVelocity(vec3_c(3, 0, 0));
  runTo(p, 10.1);
  EXPECT_FLOAT_EQ(p.getGroundHeight(), 60.0f);
  EXPECT_FALSE(p.hasLandedOnGround());
  runTo(p, 15.0);
  ASSERT_TRUE(p.isKilled());
  const std::vector<game_object_c*> landed = madeOfType(OBJ_BUILDING, uid);
  ASSERT_EQ(landed.size(), 1u);
  EXPECT_FLOAT_EQ(landed[0]->getPosition().y, 60.0f);
}

// The parachute's own values follow the game object's in their stored order.
TEST_F(ParachuteTest, TheRecordKeepsItsValuesInTheirOrder)
{
  level_.terrain = [](float, float) { return 20.0f; };
  parachute_c& p = parachute("drag_coeff = 0.25 falling_speed = 9\n", vec3_c(0, 500, 0));
  runTo(p, 10.06);
  const vec3_c ground(0, 3, 0);
  p.hit(1.0f, nullptr, &ground);
  std::ostringstream full, base;
  p.saveState(full, 0);
  p.game_object_c::saveState(base, 0);
  ASSERT_EQ(full.str().substr(0, base.str().size()), base.str());
  std::istringstream ownIn(full.str().substr(base.str().size()));
  const std::vector<std::string> words{std::istream_iterator<std::string>(ownIn),
                                       std::istream_iterator<std::string>()};
  ASSERT_GE(words.size(), 12u);
  // last step, yaw, pitch, roll, falling speed, landed on ground, on water, drag, opening start,
  // pontoon script, landed script, ground height.
  const std::vector<std::string> expected{"10.03", "1",  "2",  "3", "9", "1", "0", "0.25", "10",
                                          "\"units/pontoon.lua\"", "\"units/crate.lua\"", "20"};
  EXPECT_EQ(std::vector<std::string>(words.begin(), words.begin() + 12), expected);
}

}  // namespace
