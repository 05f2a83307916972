// Buildings: the blast of a destroyed building, fragile buildings, turrets against a recording
// brain, the pool's respawn with the weapons back, and the save and links records.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "foundation/save/text_stream.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/units/building.h"
#include "scene/camera.h"
#include "tests/app/input/fake_input.h"
#include "tests/game/objects/weapons/weapon_fixture.h"

namespace {

// A brain that records what the building asks of it.
class fake_brain_c : public ai_brain_c {
public:
  std::vector<std::string> log;
  bool shooting = false;
  bool burst = true;
  float radarRange = 5000.0f;
  game_object_c* radarTarget = nullptr;
  game_object_c* orderTarget = nullptr;
  void update(double) override { log.push_back("update"); }
  bool isShooting() const override { return shooting; }
  game_object_c* getOrderTarget() const override { return orderTarget; }
  void setOrderTarget(game_object_c* _t) override { orderTarget = _t; }
  float getRadarRange() const override { return radarRange; }
  game_object_c* getRadarTarget() override { return radarTarget; }
  uint32_t getTargetMask() const override { return 0xffffffffu; }
  bool canFireBurst() override { return burst; }
  void resetGunRound() override { log.push_back("reset round"); }
  vec3_c shotPoint{0, 0, 0};
  void requestShotAtPoint(const vec3_c& _point) override
  {
    log.push_back("shot at point");
    shotPoint = _point;
  }
  void requestShotAtObject(int _kind, game_object_c*) override { log.push_back("shot kind " + std::to_string(_kind)); }
  void reset() override { log.push_back("reset"); }
  void setDefaultOrder() override { log.push_back("default order"); }
};

// A HUD that records every call and the locked target of the last refresh.
class fake_hud_c : public unit_hud_c {
public:
  std::vector<std::string> log;
  game_object_c* locked = nullptr;
  void loadCockpit(const char* _fileName) override { log.push_back(std::string("cockpit ") + _fileName); }
  void clearCockpit() override { log.push_back("clear"); }
  void showHorizon(bool _first, bool _second) override
  {
    log.push_back("horizon " + std::to_string(_first) + " " + std::to_string(_second));
  }
  void setEnergyGauge(float _energy) override { log.push_back("energy " + std::to_string(_energy)); }
  void setDamageIndicator(int _row, float _state) override
  {
    log.push_back("damage " + std::to_string(_row) + " " + std::to_string(_state));
  }
  void update(const std::vector<game_object_c*>&, int, int, bool, const vec3_c&, const vec3_c&, const vec3_c&,
              game_object_c* _target, int, game_object_c*) override
  {
    log.push_back("update");
    locked = _target;
  }
};

// A follow record that keeps what a unit wrote into it; -1 marks a field never written.
class fake_camera_c : public unit_camera_c {
public:
  vec3_c shift{-1, -1, -1};
  float speed = -1.0f;
  bool levelHorizon = false;
  bool limitOn = false;
  float limit = -1.0f;
  float noise[2] = {-1.0f, -1.0f};
  float shake[2] = {-1.0f, -1.0f};
  void setFollowShift(const vec3_c& _shift) override { shift = _shift; }
  void setFollowSpeed(float _speed) override { speed = _speed; }
  void setLevelHorizon(bool _on) override { levelHorizon = _on; }
  void setHeightLimit(float _limit) override
  {
    limit = _limit;
    limitOn = true;
  }
  void clearHeightLimit() override { limitOn = false; }
  void setNoise(float _rotation, float _position) override
  {
    noise[0] = _rotation;
    noise[1] = _position;
  }
  void setShakeAmounts(float _rotation, float _position) override
  {
    shake[0] = _rotation;
    shake[1] = _position;
  }
};

// An object with a damage model, whose state table the HUD shows.
class damaged_object_c : public armed_object_c {
public:
  using armed_object_c::armed_object_c;
  damage_model_c damage;
  damage_model_c* getDamageModel() override { return &damage; }
};

class building_level_c : public weapon_level_c {
public:
  using weapon_level_c::weapon_level_c;
  std::vector<fake_brain_c*> brains;
  camera_c* camera = nullptr;
  const input_actions_c* input = nullptr;
  game_object_c* player = nullptr;
  fake_hud_c hud;
  int shakes = 0;
  camera_c* getViewCamera(int _slot) override { return _slot == 0 ? camera : nullptr; }
  const input_actions_c* getInputActions() const override { return input; }
  game_object_c* getPlayerObject() const override { return player; }
  unit_hud_c* getUnitHud() override { return &hud; }
  float shakeDuration = 0.0f, shakeStrength = 0.0f;
  void shakeCamera(float _duration, float _strength) override
  {
    ++shakes;
    shakeDuration = _duration;
    shakeStrength = _strength;
  }
  // What the level adds to a gun's aim at a distance.
  vec3_c scatter{0, 0, 0};
  vec3_c getAimScatter(float) const override { return scatter; }
  // The debug overlay: the type ids whose texts are shown, and the lines queued.
  uint32_t statsTypes = 0;
  std::vector<std::string> texts;
  std::vector<vec2_c> textPositions;
  bool showsObjectStats(uint32_t _type) const override { return (statsTypes & _type) != 0; }
  void addDebugText(float _x, float _y, const char* _text) override
  {
    texts.push_back(_text);
    textPositions.emplace_back(_x, _y);
  }
  double getSubStepLength() const override { return 0.01; }
  std::unique_ptr<ai_brain_c> createBrain(game_object_c*, weapon_system_c*, script_c*) override
  {
    auto brain = std::make_unique<fake_brain_c>();
    brains.push_back(brain.get());
    return brain;
  }
};

constexpr const char* LIBRARY =
    "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
    "bullet_types = {'gb'}\n"
    "mg = {type = 1, bullet = 1, period = 0.1}\n"
    "machine_guns = {'mg'}\n";
constexpr const char* HANGAR = "type = 'building_c' category = 16 model = 'hangar.vo' material = 1 energy = 100\n";

class blast_target_c;

class building_test : public ::testing::Test, public weapon_fixture_c {
protected:
  // A blast target (an enemy vehicle of category 8, radius 2, half extent 1) at (0, 0, _distance);
  // the manager owns it.
  blast_target_c* blastTarget(float _distance);
  void SetUp() override
  {
    static bool registered = false;
    registerObjectTypeOnce(registered, "building_c", OBJ_BUILDING, makeGameObject<building_c>);
    const color_c red(1, 0, 0);
    saveModel(geom_object_c::createBox("hangar", vec3_c(4, 4, 4), &red), "hangar.vo");
    readLibrary(LIBRARY);
  }
  building_c& building(const std::string& _text, const vec3_c& _at = vec3_c(0, 0, 0), int _iff = 1)
  {
    return *static_cast<building_c*>(objects.spawnObject("b", "house.lua", _text.c_str(), &_at, nullptr, nullptr, _iff));
  }
};

// The fixture's level cannot make brains; this one can.
class turret_test : public building_test {
protected:
  turret_test()
  {
    brainLevel.world = &world;
    brainLevel.scene = &scene;
    brainLevel.effects = &fx;
    brainLevel.objects = &turretObjects;
    brainLevel.library = &library;
    brainLevel.bullets = bullets.get();
  }
  ~turret_test() override { turretObjects.clear(); }
  building_level_c brainLevel;
  object_manager_c turretObjects{&brainLevel};
};

// A building's gun loop as a save restores it: the sound set of "gun.lua" under effect uid _uid
// (without a sound system no loop is started, but a restored one is driven all the same).
static void restoreGunLoop(building_c& _building, memory_fs_c& _fs, int _uid)
{
  _fs.files["gun.lua"] = "";
  std::stringstream saved;
  writeQuotedString(saved, "gun.lua") << ' ' << OBJ_BUILDING << ' ' << _uid << ' ';
  _building.getSounds().release();
  _building.getSounds().load(&_building, saved, 0);
}

// The volumes the effects were told for the loop _uid, in order.
static std::vector<float> loopVolumes(const std::vector<std::string>& _log, int _uid)
{
  const std::string head = "sound play " + std::to_string(_uid) + " ";
  std::vector<float> volumes;
  for (const std::string& line : _log)
    if (line.compare(0, head.size(), head) == 0) volumes.push_back(std::stof(line.substr(line.rfind(' ') + 1)));
  return volumes;
}

TEST_F(building_test, TheBlastDamagesByDistanceLessHalfTheRadiusAndSparesFarOnes) {
  building_c& b = building(std::string(HANGAR) + "power = 100 range = 50\n");
  EXPECT_FALSE(b.isFragile());
  armed_object_c& near = target(vec3_c(20, 0, 0), vec3_c(0, 0, 0), 4.0f, -1);
  armed_object_c& far = target(vec3_c(140, 0, 0), vec3_c(0, 0, 0), 4.0f, -1);
  near.setCategory(8);
  far.setCategory(8);
  objects.setObjTable();
  const float before = near.getEnergy();
  EXPECT_TRUE(b.hit(1000, nullptr, nullptr));
  EXPECT_FLOAT_EQ(before - 64.0f, near.getEnergy());
  EXPECT_EQ(100.0f, far.getEnergy());
}

TEST_F(building_test, APowerfulBuildingWithLessThanOneEnergyIsFragile) {
  EXPECT_TRUE(building("type = 'building_c' category = 16 model = 'hangar.vo' material = 1 energy = 0.5 power = 1\n")
                  .isFragile());
  EXPECT_FALSE(building("type = 'building_c' category = 16 model = 'hangar.vo' material = 1 energy = 0.5\n")
                   .isFragile());
  EXPECT_FALSE(building(std::string(HANGAR) + "power = 1\n").isFragile());
  EXPECT_FALSE(building("type = 'building_c' category = 16 model = 'hangar.vo' material = 1 energy = 1 power = 1\n")
                   .isFragile());
}

// A hit-logging object whose radius a test sets.
class blast_target_c : public hit_log_object_c {
public:
  using hit_log_object_c::hit_log_object_c;
  void setRadius(float _radius) { setModelSize(vec3_c(_radius, _radius, _radius), _radius); }
};

blast_target_c* building_test::blastTarget(float _distance)
{
  auto script = run("energy = 1000\n");
  const uint32_t uid = objects.getNextUid();
  objects.setNextUid(uid + 1);
  auto* target = new blast_target_c(uid, OBJ_VEHICLE, "t", script.get(), nullptr, 0, &objects);
  target->setPosition(vec3_c(0, 0, _distance));
  target->setRadius(2.0f);
  target->setIFF(-1);
  target->setCategory(8);
  return target;
}

TEST_F(building_test, TheBlastHitsByTheTableOfDistancesRadiiAndFlags) {
  struct row {
    float distance, radius;
    int noDamage;
    float damage;  // < 0: no hit at all
  };
  const row rows[] = {
      {20, 4, 0, 64},    // (1 - 18 / 50) x 100
      {1, 4, 0, 100},    // inside half its radius: the distance counts as 0, never above the power
      {60, 40, 0, 20},   // centre beyond the range, its radius within: (1 - 40 / 50) x 100
      {140, 4, 0, -1},   // beyond the range: no hit, not a negative one
      {20, 4, 1, -1},    // the no-collision-damage flag spares it
  };
  const vec3_c at(5, 0, 5);
  building_c& b = building(std::string(HANGAR) + "power = 100 range = 50\n", at);
  std::vector<blast_target_c*> targets;  // the manager owns them
  for (const row& r : rows) {
    auto script = run("energy = 1000\n");
    const uint32_t uid = objects.getNextUid();
    objects.setNextUid(uid + 1);
    targets.push_back(new blast_target_c(uid, OBJ_VEHICLE, "t", script.get(), nullptr, 0, &objects));
    blast_target_c& t = *targets.back();
    t.setPosition(at + vec3_c(0, 0, r.distance));
    t.setRadius(r.radius);
    t.setIFF(-1);
    t.setCategory(8);
    t.setCollisionDamageOff(r.noDamage);
  }
  objects.setObjTable();
  EXPECT_TRUE(b.hit(1000, nullptr, nullptr));
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    const auto& hits = targets[i]->hits;
    if (rows[i].damage < 0) {
      EXPECT_TRUE(hits.empty());
      continue;
    }
    ASSERT_EQ(1u, hits.size());
    EXPECT_NEAR(rows[i].damage, hits[0].damage, 1e-3);
    EXPECT_EQ(nullptr, hits[0].by);
    EXPECT_EQ(at, hits[0].point);
  }
}

TEST_F(building_test, ScriptKeysAndTheirDefaults) {
  building_c& plain = building(HANGAR);
  EXPECT_EQ(vec3_c(0, 6, -15), plain.getCameraShift());
  EXPECT_EQ(0.0f, plain.getCameraRotationSpeed());
  EXPECT_EQ(-667.0f, plain.getCameraLowStop());
  EXPECT_EQ(50.0f, plain.getMinMissileDistance());
  EXPECT_EQ(0.5f, plain.getSteersAmp());
  EXPECT_EQ(0.0f, plain.getGunHeadingSpeed());
  EXPECT_EQ(0.0f, plain.getGunPitchSpeed());
  EXPECT_EQ("", plain.getHudScript());
  EXPECT_EQ(0.0f, plain.getRamDamage());
  EXPECT_EQ(0.0f, plain.getBlastRadius());

  building_c& set = building(std::string(HANGAR) +
                             "follow_camera_params = {shift = {1, 2, 3}, rot_speed = 4, low_stop = 5}\n"
                             "min_missile_dist = 6 steers_amp = 7 gun_hrot_speed = 8 gun_vrot_speed = 9\n"
                             "hud_script = 'hud/t.lua' power = 10 range = 11\n");
  EXPECT_EQ(vec3_c(1, 2, 3), set.getCameraShift());
  EXPECT_EQ(4.0f, set.getCameraRotationSpeed());
  EXPECT_EQ(5.0f, set.getCameraLowStop());
  EXPECT_EQ(6.0f, set.getMinMissileDistance());
  EXPECT_EQ(7.0f, set.getSteersAmp());
  EXPECT_EQ(8.0f, set.getGunHeadingSpeed());
  EXPECT_EQ(9.0f, set.getGunPitchSpeed());
  EXPECT_EQ("hud/t.lua", set.getHudScript());
  EXPECT_EQ(10.0f, set.getRamDamage());
  EXPECT_EQ(11.0f, set.getBlastRadius());

  // The save record after the base fields: shift, firing, player control, aim distance, steering
  // amplitude, gun speeds, rotation speed, low stop, min missile distance.
  std::ostringstream base, full;
  set.game_object_c::saveState(base, 0);
  set.saveState(full, 0);
  ASSERT_EQ(0u, full.str().find(base.str()));
  std::istringstream rest(full.str().substr(base.str().size()));
  std::vector<float> fields(12);
  for (float& f : fields) ASSERT_TRUE(rest >> f);
  EXPECT_EQ((std::vector<float>{1, 2, 3, 0, 0, 100000, 7, 8, 9, 4, 5, 6}), fields);
}

TEST_F(turret_test, ABuildingWithoutWeaponsHasNoBrainEvenUnderPlayerControl) {
  auto* b = static_cast<building_c*>(turretObjects.spawnObject("b", "house.lua", HANGAR));
  EXPECT_EQ(nullptr, b->getBrain());
  b->setPlayerControl(true);
  b->update(1.0, 1);
  EXPECT_TRUE(brainLevel.brains.empty());
}

TEST_F(turret_test, ATargetBeyondTheGunRangeIsTrackedButNeverFiredAt) {
  auto* b = static_cast<building_c*>(
      turretObjects.spawnObject("b", "house.lua", (std::string(HANGAR) + "machine_gun = 1\n").c_str()));
  ASSERT_NE(nullptr, b->getBrain());
  auto* brain = static_cast<fake_brain_c*>(b->getBrain());
  auto* far = new armed_object_c(turretObjects.getNextUid(), OBJ_VEHICLE, "far", nullptr, nullptr, 0, &turretObjects);
  turretObjects.setNextUid(turretObjects.getNextUid() + 1);
  far->setPosition(vec3_c(0, 0, 400));  // the bullets reach 300
  far->setIFF(-1);
  brainLevel.gameTime = 1.0;  // the gun has reloaded
  brain->radarTarget = far;
  brain->shooting = true;
  b->update(1.0, 1);
  EXPECT_EQ(far, brain->orderTarget);  // tracked
  EXPECT_TRUE(b->isFiring());
  b->onMessage(building_c::MSG_FIRE_GUNS, 0, far);
  EXPECT_FALSE(b->isFiring());
  EXPECT_EQ(0, std::count(brain->log.begin(), brain->log.end(), "shot at point"));

  far->setPosition(vec3_c(0, 0, 200));
  b->onMessage(building_c::MSG_FIRE_GUNS, 0, far);
  EXPECT_EQ(1, std::count(brain->log.begin(), brain->log.end(), "shot at point"));
  b->onMessage(building_c::MSG_STOP_FIRING, 0, nullptr);
  EXPECT_EQ("reset round", brain->log.back());
}

TEST_F(turret_test, AKilledBuildingComesBackFromThePoolWithItsWeapons) {
  auto* b = static_cast<building_c*>(
      turretObjects.spawnObject("b", "house.lua", (std::string(HANGAR) + "machine_gun = 1\n").c_str()));
  ASSERT_TRUE(b->getWeapons().hasMachineGun());
  b->kill();
  EXPECT_EQ(0, b->getBody().getModelState());
  turretObjects.tick(0, 0);
  auto* again = static_cast<building_c*>(turretObjects.spawnObject("c", "house.lua", HANGAR));
  EXPECT_EQ(b, again);
  EXPECT_TRUE(again->getWeapons().hasMachineGun());
  EXPECT_EQ(1, again->getBody().getModelState());
  EXPECT_EQ("default order", static_cast<fake_brain_c*>(again->getBrain())->log.back());
}

TEST_F(turret_test, ADestroyedBuildingSavesNoBrainLinks) {
  auto* b = static_cast<building_c*>(
      turretObjects.spawnObject("b", "house.lua", (std::string(HANGAR) + "machine_gun = 1\n").c_str()));
  EXPECT_TRUE(b->hit(1000, nullptr, nullptr));
  EXPECT_EQ("reset", static_cast<fake_brain_c*>(b->getBrain())->log.back());
  EXPECT_EQ(3, b->getBody().getModelState());
  // Dead, it saves the target and 0 in place of the brain's links.
  std::ostringstream base, links;
  b->game_object_c::saveLinks(base, 0);
  b->saveLinks(links, 0);
  EXPECT_EQ(base.str() + "0 0 ", links.str());
}

// Message 50 silences the building's sounds: its gun loop is stopped (51 does not stop it). The
// automatic turret tells the loop a shot only while its brain shoots at a live target: full volume
// then, and none once the loop's fifth of a second has passed without one.
TEST_F(turret_test, ThePauseMessageStopsTheGunLoopAndTheLoopHearsOnlyTheBrainsShots) {
  auto* b = static_cast<building_c*>(
      turretObjects.spawnObject("b", "house.lua", (std::string(HANGAR) + "machine_gun = 1\n").c_str()));
  auto* brain = static_cast<fake_brain_c*>(b->getBrain());
  restoreGunLoop(*b, fs, 7);
  fx.log.clear();
  b->onMessage(building_c::MSG_PAUSE_OFF, 0, nullptr);
  EXPECT_EQ(0, std::count(fx.log.begin(), fx.log.end(), "sound stop 7"));
  b->onMessage(building_c::MSG_PAUSE_ON, 0, nullptr);
  EXPECT_EQ(1, std::count(fx.log.begin(), fx.log.end(), "sound stop 7"));

  auto* enemy = new armed_object_c(turretObjects.getNextUid(), OBJ_VEHICLE, "enemy", nullptr, nullptr, 0,
                                   &turretObjects);
  turretObjects.setNextUid(turretObjects.getNextUid() + 1);
  enemy->setIFF(-1);
  enemy->setPosition(vec3_c(0, 0, 100));
  brain->radarTarget = enemy;
  fx.log.clear();
  const struct {
    double time;
    bool shooting;
  } steps[] = {{1.0, false}, {2.0, true}, {3.0, false}};
  for (const auto& s : steps) {
    brain->shooting = s.shooting;
    brainLevel.gameTime = s.time;
    b->update(s.time, 1);
  }
  EXPECT_EQ((std::vector<float>{0, 1, 0}), loopVolumes(fx.log, 7));
}

TEST_F(turret_test, TheAutomaticTurretKeepsALiveNearOrderTargetAndReplacesAnyOther) {
  struct row {
    const char* what;
    vec3_c at;
    float energy;
    bool kept;
  };
  const row rows[] = {
      {"alive and near", vec3_c(0, 0, 100), 10, true},
      {"beyond the radar", vec3_c(0, 0, 6000), 10, false},
      {"dead", vec3_c(0, 0, 100), 0, false},
  };
  auto* b = static_cast<building_c*>(
      turretObjects.spawnObject("b", "house.lua", (std::string(HANGAR) + "machine_gun = 1\n").c_str()));
  auto* brain = static_cast<fake_brain_c*>(b->getBrain());
  auto* radar = new armed_object_c(turretObjects.getNextUid(), OBJ_VEHICLE, "radar", nullptr, nullptr, 0,
                                   &turretObjects);
  turretObjects.setNextUid(turretObjects.getNextUid() + 1);
  radar->setIFF(-1);
  brain->radarTarget = radar;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    auto* order = new armed_object_c(turretObjects.getNextUid(), OBJ_VEHICLE, "order", nullptr, nullptr, 0,
                                     &turretObjects);
    turretObjects.setNextUid(turretObjects.getNextUid() + 1);
    order->setIFF(-1);
    order->setPosition(r.at);
    order->setEnergy(r.energy, 0.0f);
    brain->orderTarget = order;
    b->update(1.0, 1);
    EXPECT_EQ(r.kept ? order : radar, brain->orderTarget);
  }
}

// A turret handed to the player: the view-0 camera at the origin looks along +z, "fire" is bound to
// space and "look" to A of the fake keyboard.
class player_turret_test : public turret_test {
protected:
  void SetUp() override
  {
    turret_test::SetUp();
    model({"hrot", "hrot/vrot"})->save("turret.vo", &fs);
    controllers.reset(new advanced_controllers_c(nullptr, fakeFactory({keyboard})));
    bind(keySpace, "fire");
    bind(keyA, "look");
    actions.setControllers(controllers.get());
    actions.mapActions();
    brainLevel.camera = &camera;
    brainLevel.input = &actions;
    turret = static_cast<building_c*>(turretObjects.spawnObject(
        "t", "turret.lua",
        "type = 'building_c' category = 16 model = 'turret.vo' material = 1 energy = 100 machine_gun = 1 "
        "gun_hrot_speed = 1 gun_vrot_speed = 1 hud_script = 'hud/turret.lua'\n"));
    turret->setPlayerControl(true);
    brainLevel.player = turret;
  }
  void TearDown() override { actions.setControllers(nullptr); }
  void bind(uint32_t _key, const char* _name)
  {
    controller_binding_c b;
    b.name = _name;
    b.device = controllers->getDeviceList().find(keyboard->info.instanceGuid);
    b.deviceGuid = keyboard->info.instanceGuid;
    b.objectKey = _key;
    controllers->getBindings().push_back(b);
  }
  // Presses or releases the keys and reads the actions once.
  void hold(bool _fire, bool _look)
  {
    keyboard->press(keySpace, _fire);
    keyboard->press(keyA, _look);
    now += 0.04f;
    actions.updateActions(now);
  }
  game_object_c* enemy(const vec3_c& _at, const vec3_c& _velocity = vec3_c(0, 0, 0))
  {
    auto* made = new armed_object_c(turretObjects.getNextUid(), OBJ_VEHICLE, "enemy", nullptr, nullptr, 0,
                                    &turretObjects);
    turretObjects.setNextUid(turretObjects.getNextUid() + 1);
    made->setPosition(_at);
    made->setLinearVelocity(_velocity);
    made->setIFF(-1);
    made->setExtent(4.0f);
    made->setCategory(8);
    turretObjects.setObjTable();
    return made;
  }
  // One update at game time _t; the gun has reloaded by then.
  void step(double _t)
  {
    brainLevel.gameTime = _t;
    turret->update(_t, 1);
  }
  float turretHeading() const
  {
    return hpb_c(turret->getWeapons().getHorizontalNode()->getLocalDirection()).h;
  }

  std::shared_ptr<fake_device_s> keyboard = fakeKeyboard();
  std::unique_ptr<advanced_controllers_c> controllers;
  input_settings_s settings;
  input_actions_c actions{settings};
  float now = 1.0f;
  camera_c camera{"view"};
  building_c* turret = nullptr;
};

TEST_F(player_turret_test, TheAimAllowanceFollowsTheDifficultyAndHardLeadsOnlyWhenExactlyAligned) {
  struct row {
    int difficulty;
    float angle;  // between the line of sight and the target
    bool lead;
  };
  const row rows[] = {
      {0, 0.0f, true},  {1, 0.0f, true},  {2, 0.0f, true},    // exactly aligned: the lead point on every level
      {0, 0.03f, true}, {1, 0.03f, true}, {2, 0.03f, false},  // within 0.035: easy and medium lead
      {0, 0.05f, true}, {1, 0.05f, false},                    // within 0.07 only on easy
      {0, 0.075f, false},
  };
  const vec3_c velocity(0, 20, 0);
  game_object_c* target = enemy(vec3_c(0, 0, 100), velocity);
  hold(true, false);
  double t = 1.0;
  for (const row& r : rows) {
    SCOPED_TRACE(std::to_string(r.difficulty) + " " + std::to_string(r.angle));
    brainLevel.difficulty = r.difficulty;
    const vec3_c g(100.0f * std::tan(r.angle), 0, 100);
    target->setPosition(g);
    t += 1.0;
    step(t);
    ASSERT_EQ(target, turret->getLockedTarget());
    EXPECT_NEAR(r.angle, turret->getLastMissAngle(), 1e-4);
    const vec3_c aim = turret->getLastAimPoint();
    const float d = g.getMagnitude();
    if (r.lead) {
      EXPECT_GT(aim.y, 1.0f);  // ahead of the climbing target
      EXPECT_NEAR(g.x, aim.x, 1e-3);
    } else {  // on the line of sight at the target's distance
      EXPECT_NEAR(0.0f, aim.x, 1e-3);
      EXPECT_NEAR(0.0f, aim.y, 1e-3);
      EXPECT_NEAR(d, aim.z, 1e-3);
    }
  }
  EXPECT_EQ(static_cast<int>(std::size(rows)), brainLevel.shakes);
}

TEST_F(player_turret_test, ALockHoldsForAQuarterSecondAfterTheTargetLeavesTheCone) {
  game_object_c* target = enemy(vec3_c(0, 0, 100));
  step(1.0);
  ASSERT_EQ(target, turret->getLockedTarget());
  EXPECT_EQ(target, brainLevel.hud.locked);
  target->setPosition(vec3_c(60, 0, 100));  // far outside the cone
  step(1.25);
  EXPECT_EQ(target, turret->getLockedTarget());
  step(1.2501);
  EXPECT_EQ(nullptr, turret->getLockedTarget());
  EXPECT_EQ(nullptr, brainLevel.hud.locked);
}

TEST_F(player_turret_test, OnlyEnemiesThatCollisionsCanDamageAreLocked) {
  struct row {
    const char* what;
    int iff, noDamage;
    bool locked;
  };
  const row rows[] = {
      {"enemy", -1, 0, true},
      {"friend", 1, 0, false},
      {"neutral", 0, 0, false},
      {"enemy without collision damage", -1, 1, false},
  };
  game_object_c* target = enemy(vec3_c(0, 0, 100));
  double t = 1.0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    target->setIFF(r.iff);
    target->setCollisionDamageOff(r.noDamage);
    step(t += 1.0);
    EXPECT_EQ(r.locked ? target : nullptr, turret->getLockedTarget());
  }
}

TEST_F(player_turret_test, HoldingLookTurnsOnlyTheCameraAndBlocksFiring) {
  enemy(vec3_c(0, 0, 100));
  actions.setLookAccumulator(0, 0.0f);
  actions.setLookAccumulator(1, 20.0f);
  hold(true, true);
  step(1.0);
  EXPECT_EQ(0.0f, turretHeading());
  EXPECT_LT(turret->getFireStartTime(), 0.0);
  EXPECT_EQ(0, brainLevel.shakes);

  hold(true, false);
  step(2.0);
  EXPECT_NE(0.0f, turretHeading());
  EXPECT_EQ(2.0, turret->getFireStartTime());
  EXPECT_EQ(1, brainLevel.shakes);

  hold(false, false);  // releasing ends the burst
  step(3.0);
  EXPECT_LT(turret->getFireStartTime(), 0.0);

  brainLevel.player = nullptr;  // only the player's own unit fires
  hold(true, false);
  step(4.0);
  EXPECT_LT(turret->getFireStartTime(), 0.0);
}

TEST_F(player_turret_test, FiresOnlyAsThePlayersUnitInARunningMissionWithAScript) {
  struct row {
    const char* what;
    bool player, over, script;
    bool fires;
  };
  const row rows[] = {
      {"all met", true, false, true, true},
      {"not the player's unit", false, false, true, false},
      {"mission over", true, true, true, false},
      {"no level script", true, false, false, false},
  };
  enemy(vec3_c(0, 0, 100));
  double t = 1.0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    brainLevel.player = r.player ? turret : nullptr;
    brainLevel.missionOver = r.over;
    brainLevel.withScript = r.script;
    hold(false, false);
    step(t += 1.0);
    hold(true, false);
    step(t += 1.0);
    EXPECT_EQ(r.fires, turret->getFireStartTime() >= 0.0);
  }
}

TEST_F(player_turret_test, KillAndDestructionDropTheTurretAndRespawnSetsItUpAgain) {
  ASSERT_NE(nullptr, turret->getWeapons().getHorizontalNode());
  turret->kill();
  EXPECT_EQ(nullptr, turret->getWeapons().getHorizontalNode());
  turretObjects.tick(0, 0);
  auto* again = static_cast<building_c*>(turretObjects.spawnObject("t2", "turret.lua", nullptr));
  ASSERT_EQ(turret, again);
  EXPECT_NE(nullptr, again->getWeapons().getHorizontalNode());
  EXPECT_TRUE(again->hit(1000, nullptr, nullptr));
  EXPECT_EQ(nullptr, again->getWeapons().getHorizontalNode());
}

TEST_F(player_turret_test, SaveAndLinksRoundTrip) {
  game_object_c* display = enemy(vec3_c(0, 0, 500));
  turret->setEnergyDisplay(display);
  std::stringstream record;
  turret->saveState(record, 0);
  turret->saveLinks(record, 0);
  const std::string text = record.str();

  auto* copy = new building_c(turretObjects.getNextUid(), OBJ_BUILDING, nullptr, nullptr, &record, 0, &turretObjects);
  turretObjects.setNextUid(turretObjects.getNextUid() + 1);
  copy->loadLinks(record, 0);
  EXPECT_TRUE(copy->hasPlayerControl());
  ASSERT_NE(nullptr, copy->getBrain());
  EXPECT_TRUE(copy->getWeapons().hasMachineGun());
  EXPECT_EQ(display, copy->getEnergyDisplay());
  EXPECT_EQ(1.0f, copy->getGunHeadingSpeed());
  std::stringstream again;
  copy->saveState(again, 0);
  copy->saveLinks(again, 0);
  // The copy differs from the original only in its uid, the first field.
  EXPECT_EQ(text.substr(text.find(' ')), again.str().substr(again.str().find(' ')));
}

TEST_F(player_turret_test, TheHudGetsTheCockpitGaugesDamageIndicatorsAndRefresh) {
  std::vector<std::string>& log = brainLevel.hud.log;
  turret->attachCamera(nullptr);
  EXPECT_EQ((std::vector<std::string>{"cockpit hud/turret.lua", "energy 1.000000"}), log);

  // Without an energy display object only the refresh runs.
  log.clear();
  step(1.0);
  EXPECT_EQ(std::vector<std::string>{"update"}, log);

  // With one, its energy and every row of its damage model follow the refresh.
  auto* display = new damaged_object_c(turretObjects.getNextUid(), OBJ_VEHICLE, "tank", nullptr, nullptr, 0,
                                       &turretObjects);
  turretObjects.setNextUid(turretObjects.getNextUid() + 1);
  display->setEnergy(5.0f, 0.0f);  // of 10
  display->damage.ratios[2] = 0.25f;
  display->damage.ratios[13] = 0.0f;
  turret->setEnergyDisplay(display);
  log.clear();
  step(2.0);
  ASSERT_EQ(2u + damage_model_c::SLOT_COUNT, log.size());
  EXPECT_EQ("update", log[0]);
  EXPECT_EQ("energy 0.500000", log[1]);
  EXPECT_EQ("damage 0 1.000000", log[2]);
  EXPECT_EQ("damage 2 0.250000", log[4]);
  EXPECT_EQ("damage 13 0.000000", log.back());

  // A hit shows the display object's energy on the next refresh, not the turret's own; without a
  // display object the hit shows the turret's own energy at once.
  log.clear();
  EXPECT_TRUE(turret->hit(10.0f, nullptr, nullptr));
  EXPECT_TRUE(log.empty());
  turret->setEnergyDisplay(nullptr);
  EXPECT_TRUE(turret->hit(10.0f, nullptr, nullptr));
  EXPECT_EQ(std::vector<std::string>{"energy 0.800000"}, log);

  log.clear();
  turret->detachCamera(nullptr);
  EXPECT_EQ((std::vector<std::string>{"clear", "horizon 0 0"}), log);
}

TEST_F(turret_test, AnAutomaticTurretLeavesTheHudAlone) {
  auto* b = static_cast<building_c*>(turretObjects.spawnObject(
      "b", "house.lua", (std::string(HANGAR) + "machine_gun = 1 hud_script = 'hud/turret.lua'\n").c_str()));
  b->attachCamera(nullptr);
  b->update(1.0, 1);
  b->hit(10.0f, nullptr, nullptr);
  EXPECT_TRUE(brainLevel.hud.log.empty());
}

TEST_F(building_test, FiringSwitchesAndRequestFire) {
  building_c& b = building(std::string(HANGAR));
  EXPECT_FALSE(b.isFiringDisabled(1));
  b.disableFiring(1);
  EXPECT_TRUE(b.isFiringDisabled(1));
  b.enableFiring(1);
  EXPECT_FALSE(b.isFiringDisabled(1));
  EXPECT_FALSE(b.requestFire(1, nullptr));  // no weapon of kind 1
}

}  // namespace

TEST_F(building_test, AttachingFillsTheCameraFollowRecordAndDetachingClearsItsFlags) {
  const struct {
    const char* params;
    vec3_c shift;
    float speed;
    bool limitOn;
    float limit;
  } rows[] = {
      {"", vec3_c(0, 6, -15), 0.0f, false, -1.0f},  // no low stop: the limit is left alone
      {"follow_camera_params = {shift = {1, 2, 3}, rot_speed = 4, low_stop = 5}", vec3_c(1, 2, 3), 4.0f, true, 5.0f},
      {"follow_camera_params = {low_stop = 0}", vec3_c(0, 6, -15), 0.0f, true, 0.0f},
      // The next float below -667 is already a stop.
      {"follow_camera_params = {low_stop = -667.0001}", vec3_c(0, 6, -15), 0.0f, true, -667.0001f},
      {"follow_camera_params = {low_stop = -667}", vec3_c(0, 6, -15), 0.0f, false, -1.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.params);
    building_c& b = building(std::string(HANGAR) + row.params + "\n");
    fake_camera_c camera;
    b.attachCamera(&camera);
    EXPECT_EQ(row.shift, camera.shift);
    EXPECT_EQ(row.speed, camera.speed);
    EXPECT_EQ(row.limitOn, camera.limitOn);
    EXPECT_EQ(row.limit, camera.limit);
    EXPECT_TRUE(camera.levelHorizon);
    EXPECT_EQ(0.0f, camera.noise[0]);
    EXPECT_EQ(0.0f, camera.noise[1]);
    EXPECT_EQ(0.01f, camera.shake[0]);
    EXPECT_EQ(0.01f, camera.shake[1]);

    // Leaving clears the two flags and keeps the values.
    b.detachCamera(&camera);
    EXPECT_FALSE(camera.limitOn);
    EXPECT_FALSE(camera.levelHorizon);
    EXPECT_EQ(row.limit, camera.limit);
    EXPECT_EQ(row.shift, camera.shift);
  }
}

// The debug overlay of the buildings, drawn through the running level's main view: a camera at the
// origin looking along +z.
class building_overlay_test : public player_turret_test {
protected:
  void SetUp() override
  {
    player_turret_test::SetUp();
    level_services_c::setCurrent(&brainLevel);
    brainLevel.statsTypes = OBJ_BUILDING;
  }
  void TearDown() override
  {
    level_services_c::setCurrent(nullptr);
    player_turret_test::TearDown();
  }
  building_c* spawn(const char* _name, const std::string& _text, const vec3_c& _at)
  {
    return static_cast<building_c*>(turretObjects.spawnObject(_name, "house.lua", _text.c_str(), &_at, nullptr,
                                                              nullptr, 1));
  }
  // Moves the main view's camera to _at, still looking along +z.
  void placeCamera(const vec3_c& _at)
  {
    mat4x3_c m;
    m.setIdentity();
    m.getTranslation() = _at;
    camera.setWorldTransformation(m, true, true);
  }
  std::vector<std::string>& texts = brainLevel.texts;
};

TEST_F(building_overlay_test, ABuildingShowsItsNameAndEnergyWhenItsTypeIsShownAndItIsInSight) {
  const struct {
    const char* what;
    uint32_t types;
    vec3_c at;
    bool shown;
  } rows[] = {
      {"in sight", 0xffffu, vec3_c(0, 0, 50), true},
      {"texts off", 0, vec3_c(0, 0, 50), false},
      {"other types only", OBJ_VEHICLE | OBJ_BOAT, vec3_c(0, 0, 50), false},
      {"behind the camera", OBJ_BUILDING, vec3_c(0, 0, -50), false},
      {"beyond the depth limit", OBJ_BUILDING, vec3_c(0, 0, 1500), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    building_c* b = spawn("depot", HANGAR, row.at);
    brainLevel.statsTypes = row.types;
    texts.clear();
    brainLevel.textPositions.clear();
    b->update(1.0, 1);
    if (!row.shown) {
      EXPECT_TRUE(texts.empty());
      continue;
    }
    EXPECT_EQ((std::vector<std::string>{"depot", "energy: 100.00"}), texts);
    // From the building's screen point down, one line apart.
    ASSERT_EQ(2u, brainLevel.textPositions.size());
    EXPECT_NEAR(0.5f, brainLevel.textPositions[0].x, 1e-5f);
    EXPECT_NEAR(0.5f, brainLevel.textPositions[0].y, 1e-5f);
    EXPECT_NEAR(0.5f + 0.015f, brainLevel.textPositions[1].y, 1e-5f);
  }

  // A destroyed building still shows its name and its energy of 0.
  building_c* wreck = spawn("wreck", HANGAR, vec3_c(0, 0, 50));
  ASSERT_TRUE(wreck->hit(1000.0f, nullptr, nullptr));
  texts.clear();
  wreck->update(2.0, 1);
  EXPECT_EQ((std::vector<std::string>{"wreck", "energy: 0.00"}), texts);
}

TEST_F(building_overlay_test, AnAutomaticTurretShowsItsFiringTargetAndDirections) {
  building_c* b = spawn("gun", std::string(HANGAR) + "machine_gun = 1\n", vec3_c(0, 0, 50));
  fake_brain_c* brain = brainLevel.brains.back();
  brain->shooting = true;
  game_object_c* target = enemy(vec3_c(30, 0, 90));
  brain->radarTarget = target;
  texts.clear();
  b->update(1.0, 1);
  EXPECT_EQ((std::vector<std::string>{"gun", "fire: 1", "energy: 100.00", "locked", "pos: 0.00, 0.00, 50.00",
                                      "dir: 0.00, 0.00, 1.00", "worlddir: 0.00, 0.00, 1.00",
                                      "dir2target: 0.60, 0.00, 0.80"}),
            texts);

  // Without a target the firing flag drops and the target lines go.
  brain->radarTarget = nullptr;
  brain->orderTarget = nullptr;
  texts.clear();
  b->update(2.0, 1);
  EXPECT_EQ((std::vector<std::string>{"gun", "fire: 0", "energy: 100.00", "pos: 0.00, 0.00, 50.00",
                                      "dir: 0.00, 0.00, 1.00", "worlddir: 0.00, 0.00, 1.00"}),
            texts);
}

TEST_F(building_overlay_test, ThePlayersTurretAddsItsLastMissAngle) {
  // The camera stands behind the turret so the turret lies in sight; the target is 0.05 off the
  // line of sight.
  placeCamera(vec3_c(0, 0, -50));
  game_object_c* target = enemy(vec3_c(150.0f * std::tan(0.05f), 0, 100));
  hold(true, false);
  texts.clear();
  step(1.0);
  ASSERT_EQ(target, turret->getLockedTarget());
  const vec3_c toTarget = normalizedVec3(target->getPosition());
  char dir2target[64];
  std::snprintf(dir2target, sizeof dir2target, "dir2target: %.2f, %.2f, %.2f", toTarget.x, toTarget.y, toTarget.z);
  EXPECT_EQ((std::vector<std::string>{"t", "fire: 1", "energy: 100.00", "locked", "pos: 0.00, 0.00, 0.00",
                                      "dir: 0.00, 0.00, 1.00", "worlddir: 0.00, 0.00, 1.00", dir2target,
                                      "miss_dist: 0.05"}),
            texts);

  // Looking blocks firing; the lock holds.
  hold(true, true);
  texts.clear();
  step(1.1);
  ASSERT_EQ(9u, texts.size());
  EXPECT_EQ("fire: 0", texts[1]);
  EXPECT_EQ("locked", texts[3]);
}

// A blast below 0.00001 of damage is no hit: power 0.002 over range 50 gives 4e-6 at 49.9 (a
// radius of 2 takes 1 off the distance between the centres).
TEST_F(building_test, ABlastBelowTheLeastDamageHitsNothing) {
  building_c& b = building(std::string(HANGAR) + "power = 0.002 range = 50\n");
  const std::vector<blast_target_c*> targets = {blastTarget(1.0f), blastTarget(50.9f)};
  objects.setObjTable();
  EXPECT_TRUE(b.hit(1000, nullptr, nullptr));
  ASSERT_EQ(1u, targets[0]->hits.size());
  EXPECT_NEAR(0.002f, targets[0]->hits[0].damage, 1e-7);
  EXPECT_TRUE(targets[1]->hits.empty());
}

// The least damage dealt is 0.00001, pinned from both sides: power 0.002 over a range of 1000
// deals (1 - 994 / 1000) x 0.002 = 0.000012 to a target 994 from the blast (its surface: centre
// 995, half extent 1) and would deal (1 - 996 / 1000) x 0.002 = 0.000008 to one at 996.
TEST_F(building_test, TheLeastBlastDamageIsAHundredThousandth) {
  building_c& b = building(std::string(HANGAR) + "power = 0.002 range = 1000\n");
  const std::vector<blast_target_c*> targets = {blastTarget(995.0f), blastTarget(997.0f)};
  objects.setObjTable();
  EXPECT_TRUE(b.hit(1000, nullptr, nullptr));
  ASSERT_EQ(1u, targets[0]->hits.size());
  EXPECT_NEAR(0.000012f, targets[0]->hits[0].damage, 1e-9f);
  EXPECT_TRUE(targets[1]->hits.empty());
}

// The least damage itself is dealt. Power 0.00256 (256 x 0.00001 in float; a building blasts only
// with more than 0.001) over range 256, a target 256 away whose half extent is 1: d = 255 and
// (1 - 255 / 256) x 0.00256 = 0.00256 / 256 = 0.00001, every step exact in float.
TEST_F(building_test, ABlastOfExactlyTheLeastDamageHits) {
  building_c& b = building(std::string(HANGAR) + "power = 0.00256 range = 256\n");
  blast_target_c* target = blastTarget(256);
  objects.setObjTable();
  EXPECT_TRUE(b.hit(1000, nullptr, nullptr));
  ASSERT_EQ(1u, target->hits.size());
  EXPECT_EQ(0.00001f, target->hits[0].damage);
}

// A body is in model state 2 (blowing up) only while its boom starts: message 100 at that moment
// shows the wreck (state 3) at once. An intact building told 100 keeps its model. The answer is
// always 0.
TEST_F(building_test, MessageHundredShowsTheWreckOfABuildingBlowingUp) {
  struct boom_fx_c : weapon_fx_c {
    std::function<void()> onPlay;
    void playVisual(int _uid, const mat4x3_c& _transform, const vec3_c* _velocity, game_object_c* _object) override
    {
      weapon_fx_c::playVisual(_uid, _transform, _velocity, _object);
      if (onPlay) onPlay();
    }
  } boomFx;
  level.effects = &boomFx;
  building_c& b = building(std::string(HANGAR) + "boom = {q7e = 'boom.q7e'}\n");
  ASSERT_EQ(1, b.getBody().getModelState());
  EXPECT_EQ(0, b.onMessage(100, 0.0f, nullptr));
  EXPECT_EQ(1, b.getBody().getModelState());
  int during = -1, answer = -1, after = -1;
  boomFx.onPlay = [&] {
    during = b.getBody().getModelState();
    answer = b.onMessage(100, 0.0f, nullptr);
    after = b.getBody().getModelState();
  };
  b.getBody().explode();
  EXPECT_EQ(2, during);
  EXPECT_EQ(0, answer);
  EXPECT_EQ(3, after);
  EXPECT_EQ(3, b.getBody().getModelState());
  boomFx.onPlay = nullptr;
  level.effects = &fx;
}

// Message 101 aims at the lead point plus the level's aim scatter,
// message 102 asks the brain for a slot-1 shot only when that weapon is ready; a dead building
// brought back by respawn shows its wreck.
TEST_F(turret_test, ScatteredGunShotsReadyMissilesAndADeadRespawn) {
  auto* b = static_cast<building_c*>(
      turretObjects.spawnObject("b", "house.lua", (std::string(HANGAR) + "machine_gun = 1\n").c_str()));
  auto* brain = static_cast<fake_brain_c*>(b->getBrain());
  auto* still = new armed_object_c(turretObjects.getNextUid(), OBJ_VEHICLE, "still", nullptr, nullptr, 0,
                                   &turretObjects);
  turretObjects.setNextUid(turretObjects.getNextUid() + 1);
  still->setPosition(vec3_c(0, 0, 200));
  brainLevel.gameTime = 1.0;
  brainLevel.scatter = vec3_c(3, -2, 1);
  b->onMessage(building_c::MSG_FIRE_GUNS, 0, still);
  ASSERT_EQ("shot at point", brain->log.back());
  EXPECT_NEAR(3.0f, brain->shotPoint.x, 1e-4);
  EXPECT_NEAR(-2.0f, brain->shotPoint.y, 1e-4);
  EXPECT_NEAR(201.0f, brain->shotPoint.z, 1e-4);

  EXPECT_FALSE(b->getWeapons().isWeaponReady(building_c::MISSILE_KIND));
  b->onMessage(building_c::MSG_FIRE_MISSILE, 0, still);
  EXPECT_EQ(0, std::count(brain->log.begin(), brain->log.end(), "shot kind 1"));


  b->kill();
  b->respawn("", nullptr, nullptr, nullptr, 0, 0.0f);
  EXPECT_FALSE(b->isKilled());
  EXPECT_EQ(3, b->getBody().getModelState());
}

// The player's turret locks only a target within the cone of cosine 0.995 (near it); firing shakes the view
// camera for 0.25 s with strength 1 and runs the model's animation five cycles a second.
TEST_F(player_turret_test, TheAimingConeTheShakeAndTheFiringAnimation) {
  const struct {
    float cosine;
    bool locked;
  } cones[] = {{0.996f, true}, {0.994f, false}};
  // At 10 the cone hardly widens: the guns' 180 makes it 0.995 + (10 / 180)^2 x 0.005.
  game_object_c* target = enemy(vec3_c(0, 0, 10));
  double t = 1.0;
  for (const auto& c : cones) {
    const float s = std::sqrt(1.0f - c.cosine * c.cosine);
    target->setPosition(vec3_c(10.0f * s, 0, 10.0f * c.cosine));
    step(t += 1.0);
    EXPECT_EQ(c.locked ? target : nullptr, turret->getLockedTarget()) << c.cosine;
  }

  hold(true, false);
  step(10.0);
  EXPECT_EQ(10.0, turret->getFireStartTime());
  EXPECT_EQ(0.25f, brainLevel.shakeDuration);
  EXPECT_EQ(1.0f, brainLevel.shakeStrength);
  step(10.1);
  ASSERT_NE(nullptr, turret->getBody().getModel());
  EXPECT_NEAR(0.5f, turret->getBody().getModel()->getTime(), 1e-4);
  // Letting go of "fire" ends the firing and puts the animation back to its start.
  hold(false, false);
  step(10.2);
  EXPECT_EQ(-1.0, turret->getFireStartTime());
  EXPECT_EQ(0.0f, turret->getBody().getModel()->getTime());
}

// The player's turret tells its gun loop a shot only while "fire" is held.
TEST_F(player_turret_test, TheGunLoopHearsOnlyThePlayersShots) {
  restoreGunLoop(*turret, fs, 9);
  fx.log.clear();
  const struct {
    double time;
    bool fire;
  } steps[] = {{2.0, false}, {3.0, true}, {4.0, false}};
  for (const auto& s : steps) {
    hold(s.fire, false);
    step(s.time);
  }
  EXPECT_EQ((std::vector<float>{0, 1, 0}), loopVolumes(fx.log, 9));
}

// Candidates are the enemies within 1900 of the building, whatever the guns reach.
TEST_F(player_turret_test, CandidatesLieWithin1900) {
  // Guns that reach 5000, so that only the candidates' radius decides.
  const_cast<bullet_type_c*>(bullets->getType(1))->range = 5000.0f;
  game_object_c* target = enemy(vec3_c(0, 0, 1899));
  step(2.0);
  EXPECT_EQ(target, turret->getLockedTarget());
  target->setPosition(vec3_c(0, 0, 1901));
  turretObjects.setObjTable();
  step(3.0);
  EXPECT_EQ(nullptr, turret->getLockedTarget());
}
