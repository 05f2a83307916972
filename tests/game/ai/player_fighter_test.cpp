// The player's fighter: its start modes and script keys, saves, the placement slots over a real
// physics world, hits, views and the camera hand-off, wingman commands and the deck reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "app/sound/sound_source.h"
#include "foundation/math/color.h"
#include "foundation/math/noise.h"
#include "foundation/math/scalar.h"
#include "game/ai/boat.h"
#include "game/ai/player_fighter.h"
#include "game/ai/shadow_fighter.h"
#include "game/ai/wingman.h"
#include "game/objects/bullet_manager.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/core/unit_camera.h"
#include "game/objects/core/unit_hud.h"
#include "game/objects/object_collisions.h"
#include "game/objects/object_sound_set.h"
#include "game/objects/util/scene_tree.h"
#include "game/objects/weapons/projectile_links.h"
#include "game/objects/weapons/weapon_library.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/sensor.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/app/input/fake_input.h"
#include "tests/foundation/stream_capture.h"
#include "tests/app/object/app_fixture.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/game/objects/fakes.h"

namespace {
namespace player_fighter_cases {

// Each component of _actual within _tolerance of _expected.
void expectNear(const vec3_c& _expected, const vec3_c& _actual, float _tolerance)
{
  EXPECT_NEAR(_expected.x, _actual.x, _tolerance);
  EXPECT_NEAR(_expected.y, _actual.y, _tolerance);
  EXPECT_NEAR(_expected.z, _actual.z, _tolerance);
}

// A heads-up display that records what the plane hands over.
class fighter_hud_c : public unit_hud_c {
public:
  std::vector<std::string> log;
  game_object_c* first = nullptr;
  game_object_c* second = nullptr;
  int slot = -1;
  void loadCockpit(const char* _fileName) override { log.push_back(std::string("hud ") + _fileName); }
  void clearCockpit() override { log.push_back("clear"); }
  void showHorizon(bool _first, bool _second) override
  {
    log.push_back("horizon " + std::to_string(_first) + " " + std::to_string(_second));
  }
  void setEnergyGauge(float) override {}
  void setDamageIndicator(int, float) override {}
  // The last targeting frame handed over, and how many came.
  struct frame_s {
    int mode = -1, flags = -1;
    bool firing = false;
    vec3_c freeAim{0, 0, 0}, nose{0, 0, 0}, aim{0, 0, 0};
    game_object_c* lock = nullptr;
    int weapon = -1;
    game_object_c* weaponTarget = nullptr;
  } frame;
  int frames = 0;
  std::vector<game_object_c*> units;
  void update(const std::vector<game_object_c*>& _units, int _mode, int _flags, bool _firing, const vec3_c& _freeAim,
              const vec3_c& _nose, const vec3_c& _aim, game_object_c* _lock, int _weapon,
              game_object_c* _weaponTarget) override
  {
    frame = {_mode, _flags, _firing, _freeAim, _nose, _aim, _lock, _weapon, _weaponTarget};
    units = _units;
    ++frames;
  }
  void selectWeaponSlot(int _slot) override { slot = _slot; }
  game_object_c* getFirstTarget() const override { return first; }
  game_object_c* getSecondTarget() const override { return second; }
  void setCockpitModel(const char* _model, float, const float*, const char*, const char*, const char*) override
  {
    log.push_back(std::string("cockpit '") + _model + "'");
  }
  // The strengths of the pulses started, and the cockpit's field of view (-1: never set).
  std::vector<float> pulses;
  float cockpitFov = -1.0f;
  void startPulse(float _duration, float _strength) override
  {
    if (_duration == 0.25f) pulses.push_back(_strength);
  }
  void setCockpitFov(float _fov) override { cockpitFov = _fov; }
  // What the plane said last about standing on the ground (-1: never).
  int onGround = -1;
  void setOnGround(bool _onGround) override { onGround = _onGround ? 1 : 0; }
  float rotorThrottle = -1.0f;
  void setCockpitRotorThrottle(float _throttle) override { rotorThrottle = _throttle; }
  // The flight gauges as last set (-1: never set) and how many text panels were handed over.
  float speed = -1.0f, altitude = -1.0f, heat = -1.0f, boost = -1.0f;
  bool heatLocked = false, boostLocked = false;
  int ammo = -1, weaponState = -1, panels = 0;
  flight_data_s data;
  void setSpeedGauge(float _speed) override { speed = _speed; }
  void setAltitudeGauge(float _altitude) override { altitude = _altitude; }
  void setHeatGauge(float _value, bool _locked) override
  {
    heat = _value;
    heatLocked = _locked;
  }
  void setBoosterGauge(float _value, bool _locked) override
  {
    boost = _value;
    boostLocked = _locked;
  }
  void setAmmoCounter(int _count) override { ammo = _count; }
  void setWeaponState(int _state) override { weaponState = _state; }
  void setFlightData(const flight_data_s& _data) override
  {
    data = _data;
    ++panels;
  }
};

// View 0's follow record; -1 marks a field never written.
class fighter_camera_c : public unit_camera_c {
public:
  int mode = 0;
  vec3_c shift{-1, -1, -1}, pivot{-1, -1, -1};
  float speed = -1.0f, maxSpeed = -1.0f;
  bool levelHorizon = false;
  hpb_c look{0, 0, 0};
  int snaps = 0;
  // (rotation, position) of the steady noise and of a shake.
  float noise[2] = {0.5f, 0.06f}, shakeAmounts[2] = {0.7f, 0.2f};
  void setFollowShift(const vec3_c& _shift) override { shift = _shift; }
  void setFollowSpeed(float _speed) override { speed = _speed; }
  void setLevelHorizon(bool _on) override { levelHorizon = _on; }
  void setHeightLimit(float) override {}
  void clearHeightLimit() override {}
  void setNoise(float _rotation, float _position) override
  {
    noise[0] = _rotation;
    noise[1] = _position;
  }
  void setShakeAmounts(float _rotation, float _position) override
  {
    shakeAmounts[0] = _rotation;
    shakeAmounts[1] = _position;
  }
  float fov = 1.0471976f;
  float getFOV() const override { return fov; }
  void setFOV(float _fov) override { fov = _fov; }
  float getNoiseRotation() const override { return noise[0]; }
  float getShakeRotation() const override { return shakeAmounts[0]; }
  int getMode() const override { return mode; }
  void setPivot(const vec3_c& _pivot) override { pivot = _pivot; }
  void setMaxSpeed(float _speed) override { maxSpeed = _speed; }
  hpb_c getLookAngles() const override { return look; }
  void setLookAngles(const hpb_c& _angles) override { look = _angles; }
  void snapNext() override { ++snaps; }
};

// A level with a physics world whose sensors are real rays, and that records views, shakes and
// post effects.
class fighter_level_c : public recording_level_c {
public:
  using recording_level_c::recording_level_c;
  game_object_c* viewObject = nullptr;
  fighter_camera_c camera;
  fighter_hud_c hud;
  const input_actions_c* input = nullptr;
  std::vector<float> shakes, shakeDurations;
  float berserk = -1.0f, blur = -1.0f;
  float multiplier = 1.0f;
  std::vector<std::string> views;
  std::map<int, std::unique_ptr<sensor_c>> sensors;
  int nextSensor = 1;
  bool dynamicLights = false;
  const weapon_library_c* library = nullptr;
  bool hasDynamicLights() const override { return dynamicLights; }
  const weapon_library_c* getWeaponLibrary() const override { return library; }
  // "register", "unregister" (the flying players) and "send state" (message 271), in order.
  std::vector<std::string> flightLog;
  void registerFlyingPlayer(game_object_c*) override { flightLog.push_back("register"); }
  void unregisterFlyingPlayer(game_object_c*) override { flightLog.push_back("unregister"); }
  void sendFlightState(game_object_c*, int _state) override { flightLog.push_back("send " + std::to_string(_state)); }
  // The level's global effect definitions by key.
  std::map<std::string, vfx_def_c> visuals;
  std::map<std::string, sfx_def_c> sounds;
  const vfx_def_c* findFixedVisual(const char* _name) const override
  {
    auto found = visuals.find(_name);
    return found == visuals.end() ? nullptr : &found->second;
  }
  const sfx_def_c* findFixedSound(const char* _name) const override
  {
    auto found = sounds.find(_name);
    return found == sounds.end() ? nullptr : &found->second;
  }

  // The plane script a carrier deck makes for "player" (without ".lua").
  std::string selectedPlane;
  std::string getSelectedPlane() const override { return selectedPlane; }
  game_object_c* getViewObject(int _slot) const override { return _slot == 0 ? viewObject : nullptr; }
  unit_camera_c* getUnitCamera(int _slot) override { return _slot == 0 ? &camera : nullptr; }
  unit_hud_c* getUnitHud() override { return &hud; }
  const input_actions_c* getInputActions() const override { return input; }
  void shakeCamera(float _duration, float _strength) override
  {
    shakes.push_back(_strength);
    shakeDurations.push_back(_duration);
  }
  void setBerserkLevel(float _level) override { berserk = _level; }
  void setRadialBlur(float _amount) override { blur = _amount; }
  float berserkFadeIn = 0.5f, berserkFadeOut = 0.25f;
  float getBerserkLevel() const override { return berserk; }
  float getRadialBlur() const override { return blur; }
  float getBerserkFadeinSpeed() const override { return berserkFadeIn; }
  float getBerserkFadeoutSpeed() const override { return berserkFadeOut; }
  float getPlayerHitMultiplier() const override { return multiplier; }
  void setFollowCamera(game_object_c* _object, bool, bool) override
  {
    views.push_back("follow");
    _object->attachCamera(&camera);
  }
  void setTrackCamera(game_object_c*, const vec3_c&, bool) override { views.push_back("track"); }
  int createSensor(const vec3_c& _origin, const vec3_c& _direction, unsigned _collideBits, bool _closestHit) override
  {
    if (!world) return 0;
    auto ray = std::make_unique<sensor_c>("sensor", _origin, _direction, world, nullptr);
    ray->setCategoryBits(0x80000000u);
    ray->setCollideBits(_collideBits);
    ray->setClosestHit(_closestHit);
    sensors[nextSensor] = std::move(ray);
    return nextSensor++;
  }
  void setSensorRay(int _id, const vec3_c& _origin, const vec3_c& _direction) override
  {
    if (sensors.count(_id)) sensors[_id]->setRay(_origin, _direction);
  }
  void activateSensor(int _id) override
  {
    if (sensors.count(_id)) sensors[_id]->enable(true);
  }
  bool sensorHasHit(int _id) const override { return sensors.count(_id) && sensors.at(_id)->getHitCollider(); }
  collider_c* getSensorHit(int _id) const override
  {
    return sensors.count(_id) ? sensors.at(_id)->getHitCollider() : nullptr;
  }
  void deleteSensor(int _id) override { sensors.erase(_id); }
  vec3_c getSensorHitPoint(int _id) const override
  {
    return sensors.count(_id) ? sensors.at(_id)->getHitPosition() : vec3_c(0, 0, 0);
  }
  // The flight: the sub-step, the player game area and flat terrain at a height.
  double frameStep = 0.04;
  bool withArea = false;
  vec3_c areaMin{-5000, 0, -5000}, areaMax{5000, 3000, 5000};
  float terrainHeight = 0.0f;
  double getFrameStep() const override { return frameStep; }
  bool getPlayerArea(vec3_c& _min, vec3_c& _max) const override
  {
    _min = areaMin;
    _max = areaMax;
    return withArea;
  }
  float getTerrainHeightAt(float, float) const override { return terrainHeight; }
  // The in-game menu, the aiming limits and the parts that guns and collisions use.
  bool menuShown = false;
  bool isIngameMenuShown() const override { return menuShown; }
  float sightCorrection = 100.0f, gunFilter = 0.8f, weaponFilter = 0.8f;
  float getGunSightCorrection() const override { return sightCorrection; }
  float getGunOptimalTargetFilter() const override { return gunFilter; }
  float getWeaponOptimalTargetFilter() const override { return weaponFilter; }
  bullet_manager_c* bullets = nullptr;
  bullet_manager_c* getBulletManager() override { return bullets; }
  object_collisions_c* collisions = nullptr;
  object_collisions_c* getCollisions() override { return collisions; }
  // The network hooks: the game times of the motion messages, the triggers sent, the side switches.
  std::vector<double> unitStates;
  std::vector<bool> triggers;
  int sideSwitches = 0;
  void sendUnitState(game_object_c*) override { unitStates.push_back(gameTime); }
  void sendFiring(game_object_c*, bool _firing) override { triggers.push_back(_firing); }
  void switchMultiplayerSide(game_object_c*) override { ++sideSwitches; }
  // The debug overlay: view 0's camera (at the origin, looking along +z), the type ids whose
  // stats show, and the lines queued.
  camera_c viewCamera;
  bool givesViewCamera = true;
  uint32_t statsTypes = 0;
  std::vector<std::pair<vec2_c, std::string>> debugLines;
  camera_c* getViewCamera(int _slot) override { return _slot == 0 && givesViewCamera ? &viewCamera : nullptr; }
  bool showsObjectStats(uint32_t _type) const override { return (statsTypes & _type) != 0; }
  void addDebugText(float _x, float _y, const char* _text) override { debugLines.push_back({vec2_c(_x, _y), _text}); }
};

// An AI plane that records the orders of the wingman commands.
class fake_jet_c : public test_object_c, public wingman_c {
public:
  using test_object_c::test_object_c;
  std::vector<std::string> orders;
  game_object_c* leader = nullptr;
  void aiClearOrders() override { orders.push_back("clear"); }
  void aiAttack(game_object_c* _target, bool _until) override
  {
    orders.push_back("attack " + std::to_string(_target->getUID()) + " " + std::to_string(_until));
  }
  void aiGuard(game_object_c* _object, float _r1, float _r2) override
  {
    orders.push_back("guard " + std::to_string(_object->getUID()) + " " + std::to_string(int(_r1)) + " " +
                     std::to_string(int(_r2)));
  }
  void aiPatrol(const vec3_c& _c, float _r) override
  {
    orders.push_back("patrol " + std::to_string(int(_c.x)) + " " + std::to_string(int(_c.y)) + " " +
                     std::to_string(int(_c.z)) + " " + std::to_string(int(_r)));
  }
  float getGuardRadius1() const override { return 300; }
  float getGuardRadius2() const override { return 600; }
  float getPatrolRadius() const override { return 900; }
  void setPlayerLeader(game_object_c* _leader) override { leader = _leader; }
};

// An object of a given extent.
class sized_object_c : public test_object_c {
public:
  using test_object_c::test_object_c;
  void setExtent(float _extent) { setModelSize(vec3_c(_extent, _extent, _extent), _extent); }
};

// A deck object whose "srodek" null stands at a fixed place.
class deck_object_c : public test_object_c {
public:
  using test_object_c::test_object_c;
  vec3_c centre{0, 0, 0};
  vec3_c getNamedNullPosition(const char* _name) override
  {
    return std::string(_name) == "srodek" ? centre : getPosition();
  }
};

constexpr const char* PLANE =
    "type = 'player_fighter_c' category = 16 model = 'plane.vo' model_coll = 'box' material = 1 energy = 100\n";

class player_fighter_test : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    start();
    static bool registered = false;
    registerObjectTypeOnce(registered, "player_fighter_c", OBJ_PLAYER_FIGHTER, makeGameObject<player_fighter_c>);
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<null_object_c> box(geom_object_c::createBox("plane", vec3_c(6, 2, 8), &grey));
    box->save("plane.vo", vfs_c::getCurrent());
    world.enable(true);
    world.setGravity(vec3_c(0, -9.81f, 0));
    level.world = &world;
    level.scene = &scene;
    level.objects = &objects;
    level.gameTime = 10.0;
  }
  void TearDown() override
  {
    actions.setControllers(nullptr);
    objects.clear();
    level.sensors.clear();
    app_fixture_c::TearDown();
  }
  player_fighter_c& plane(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 0, 0))
  {
    return *static_cast<player_fighter_c*>(
        objects.spawnObject("p", "planes/p.lua", (std::string(PLANE) + _keys).c_str(), &_at, nullptr, nullptr, 1));
  }
  template <class T>
  T& object(const char* _name)
  {
    const uint32_t uid = objects.getNextUid();
    objects.setNextUid(uid + 1);
    T* made = new T(uid, OBJ_VEHICLE, _name, nullptr, nullptr, 0, &objects);
    objects.setObjTable();
    return *made;
  }

  // "guns.vo": a model with three machine guns, two of them at x = -3 and 3.
  static void saveThreeGunModel()
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    aggregate_c guns("fighter");
    for (const char* name : {"gun_left", "gun_right", "gun_tail"}) {
      geom_object_c* box = geom_object_c::createBox(name, vec3_c(0.5f, 0.5f, 2), &grey);
      box->setTranslation(vec3_c(name[4] == 'l' ? -3.0f : 3.0f, 0, 1));
      guns.addObject(box);
    }
    guns.save("guns.vo", vfs_c::getCurrent());
  }

  // The actions read from the fake keyboard: each name bound to its own key.
  void bindActions(const std::vector<std::string>& _names)
  {
    controllers.reset(new advanced_controllers_c(nullptr, fakeFactory({keyboard})));
    uint32_t key = 0x02;
    for (const std::string& name : _names) {
      controller_binding_c b;
      b.name = name;
      b.device = controllers->getDeviceList().find(keyboard->info.instanceGuid);
      b.deviceGuid = keyboard->info.instanceGuid;
      b.objectKey = key;
      controllers->getBindings().push_back(b);
      keys[name] = key++;
    }
    actions.setControllers(controllers.get());
    actions.mapActions();
    level.input = &actions;
  }
  // One update of the actions with only _name held (none for an empty name), then one with none,
  // so the next press counts again.
  void press(const std::string& _name)
  {
    for (auto& k : keys) keyboard->press(k.second, k.first == _name);
    actions.updateActions(inputTime += 0.04f);
  }
  void release()
  {
    for (auto& k : keys) keyboard->press(k.second, false);
    actions.updateActions(inputTime += 0.04f);
  }
  // The action _name read from the X axis of a joystick over 0..100 (0 reads 1, 25 one half, 50
  // zero), beside the keyboard; the test moves the axis through the stick returned.
  std::shared_ptr<fake_device_s> bindStickAxis(const std::string& _name) { return bindStickAxes({_name}); }
  // As bindStickAxis, the first action read from the X axis (offset 0), the second from the Y axis
  // (offset 4).
  std::shared_ptr<fake_device_s> bindStickAxes(const std::vector<std::string>& _names)
  {
    std::shared_ptr<fake_device_s> stick = fakeJoystick();
    stick->min = 0;
    stick->max = 100;
    controllers.reset(new advanced_controllers_c(nullptr, fakeFactory({keyboard, stick})));
    for (size_t n = 0; n < _names.size(); ++n) {
      controller_binding_c b;
      b.name = _names[n];
      b.device = controllers->getDeviceList().find(stick->info.instanceGuid);
      b.deviceGuid = stick->info.instanceGuid;
      b.objectKey = uint32_t(4 * n);
      controllers->getBindings().push_back(b);
    }
    actions.setControllers(controllers.get());
    actions.mapActions();
    level.input = &actions;
    return stick;
  }

  world_c world{"world", -3, 8};
  aggregate_c scene{"objects"};
  fighter_level_c level{{"onPlayerFighterHit", "onCommandAttack", "onCommandHelp", "onCommandFollow",
                         "onCommandPatrol", "onPlaneResetPosition", "onPlaneStarted", "onPlaneLanded", "onPlaneStartLand"}};
  object_manager_c objects{&level};
  std::shared_ptr<fake_device_s> keyboard = fakeKeyboard();
  std::unique_ptr<advanced_controllers_c> controllers;
  input_settings_s settings;
  input_actions_c actions{settings};
  std::map<std::string, uint32_t> keys;
  float inputTime = 1.0f;
};

// --- Start modes and keys.

TEST_F(player_fighter_test, TheStartKeysChooseAirGroundOrDeck) {
  struct row {
    const char* keys;
    int state;
    bool retracted;
  };
  const row rows[] = {
      {"", player_fighter_c::FS_FLYING, true},
      {"start_on_ground = true start_on_boat = true", player_fighter_c::FS_ON_DECK, false},
      {"start_on_boat = true", player_fighter_c::FS_ON_DECK, false},
      {"start_on_ground = true", player_fighter_c::FS_STOPPED, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    player_fighter_c& p = plane(r.keys, vec3_c(50, 400, 20));
    EXPECT_EQ(r.state, p.getFlightState());
    EXPECT_EQ(r.retracted, p.isGearUp());
    EXPECT_EQ(r.retracted, p.areFlapsUp());
    if (r.state == player_fighter_c::FS_FLYING) {
      // (100 + 200) / 2 along the nose, the plane where it was put.
      EXPECT_NEAR(150.0f, p.getLinearVelocity().z, 1e-3);
      EXPECT_NEAR(150.0f, p.getLinearSpeed(), 1e-3);
      EXPECT_EQ(vec3_c(50, 400, 20), p.getPosition());
    } else {
      // Standing starts are placed at the origin, nose raised by the placement pitch.
      EXPECT_EQ(vec3_c(0, 0, 0), p.getPosition());
      EXPECT_NEAR(-0.15f, hpb_c(p.getOrientation()).p, 1e-5);
      EXPECT_EQ(0.0f, p.getLinearSpeed());
    }
  }
}

TEST_F(player_fighter_test, TheDeckStartMessageLeavesTheDeckAndAnImpactNeverDropsAPlaneFromIt) {
  player_fighter_c& deck = plane("start_on_boat = true");
  level.gameTime = 12.5;
  game_object_c::sendObjectMessage(&deck, player_fighter_c::MSG_IMPACT, 0, nullptr);
  EXPECT_EQ(player_fighter_c::FS_ON_DECK, deck.getFlightState());
  EXPECT_EQ(12.5, deck.getImpactTime());
  game_object_c::sendObjectMessage(&deck, player_fighter_c::MSG_START, 0, nullptr);
  EXPECT_EQ(player_fighter_c::FS_STOPPED, deck.getFlightState());
  game_object_c::sendObjectMessage(&deck, player_fighter_c::MSG_IMPACT, 0, nullptr);
  EXPECT_EQ(player_fighter_c::FS_FALLING, deck.getFlightState());

  // Airborne planes ignore both.
  player_fighter_c& flying = plane();
  game_object_c::sendObjectMessage(&flying, player_fighter_c::MSG_START, 0, nullptr);
  game_object_c::sendObjectMessage(&flying, player_fighter_c::MSG_IMPACT, 0, nullptr);
  EXPECT_EQ(player_fighter_c::FS_FLYING, flying.getFlightState());
  EXPECT_EQ(12.5f, flying.getAirborneTime());
}

TEST_F(player_fighter_test, AFlightStateChangeRefillsTheBoostAndSetsColliderCameraListAndMaterial) {
  player_fighter_c& p = plane("start_on_boat = true boost_points = 30 material = 1 slow_material = 7");
  level.viewObject = &p;
  level.session = true;
  shape_c* collider = p.getBody().getCollider();
  ASSERT_NE(nullptr, collider);
  level.flightLog.clear();
  level.gameTime = 20.0;

  // Refused on the deck, yet the boost is refilled and stopped.
  p.getParams().boost_points = 2.0f;
  p.getParams().boosting = true;
  p.setFlightState(player_fighter_c::FS_FALLING);
  EXPECT_EQ(player_fighter_c::FS_ON_DECK, p.getFlightState());
  EXPECT_EQ(30.0f, p.getParams().boost_points);
  EXPECT_FALSE(p.getParams().boosting);
  EXPECT_TRUE(level.flightLog.empty());

  struct row {
    int state;
    float speed;
    unsigned material;
    bool levelHorizon;
    const char* list;
    float airborne;
  };
  const row rows[] = {
      {player_fighter_c::FS_STOPPED, 0.0f, 7, true, "unregister", 0.0f},
      {player_fighter_c::FS_FLYING, 150.0f, 1, false, "register", 20.0f},
      {player_fighter_c::FS_FLYING, 79.0f, 7, false, "register", 20.0f},  // below 0.8 x min_speed
      {player_fighter_c::FS_FALLING, 150.0f, 7, true, "unregister", 0.0f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.state);
    level.flightLog.clear();
    collider->setCategoryBits(0x10);
    p.setLinearVelocity(vec3_c(0, 0, r.speed));
    p.setFlightState(r.state);
    EXPECT_EQ(r.state, p.getFlightState());
    // Standing and rolling planes get the ground category at once; flying ones get theirs back later.
    EXPECT_EQ(r.state == player_fighter_c::FS_STOPPED ? 0x1000u : 0x10u, collider->getCategoryBits());
    EXPECT_EQ(r.material, collider->material);
    EXPECT_EQ(r.levelHorizon, level.camera.levelHorizon);
    EXPECT_EQ(r.levelHorizon ? 1 : 0, level.hud.onGround);
    EXPECT_EQ((std::vector<std::string>{r.list, "send " + std::to_string(r.state)}), level.flightLog);
    EXPECT_EQ(r.airborne, p.getAirborneTime());
  }

  // Helicopter-style planes always fly, so the camera is told they are airborne.
  player_fighter_c& heli = plane("steers_heli = true start_on_ground = true");
  EXPECT_EQ(player_fighter_c::FS_FLYING, heli.getFlightState());
  level.viewObject = &heli;
  level.camera.levelHorizon = true;
  heli.setFlightState(player_fighter_c::FS_ROLLING);
  EXPECT_EQ(player_fighter_c::FS_FLYING, heli.getFlightState());
  EXPECT_FALSE(level.camera.levelHorizon);
}

TEST_F(player_fighter_test, KeysWithSharedReadsClampsAndInvertedTimes) {
  const player_fighter_params_c& plain = plane().getParams();
  EXPECT_EQ(100.0f, plain.water_acc);
  EXPECT_EQ(25.0f, plain.water_dec);
  EXPECT_NEAR(0.075f, plain.heat_rate_slow, 1e-6);
  EXPECT_EQ(0.5f, plain.overheat_time_fraction);
  EXPECT_EQ(plain.min_speed, plain.berserk_speed_border);

  const player_fighter_params_c& water = plane("water_acc = 40").getParams();
  EXPECT_EQ(40.0f, water.water_acc);
  EXPECT_EQ(40.0f, water.water_dec);

  const player_fighter_params_c& slow = plane("flaps_slow_percent = 0.8 wheels_slow_percent = 0.6").getParams();
  EXPECT_NEAR(0.5714286f, slow.flaps_slow_percent, 1e-6);
  EXPECT_NEAR(0.4285714f, slow.wheels_slow_percent, 1e-6);

  const player_fighter_params_c& instant = plane("max_overheat_time = 0").getParams();
  EXPECT_EQ(1000000.0f, instant.heat_rate_slow);
  EXPECT_EQ(0.0f, instant.overheat_time_fraction);
  const player_fighter_params_c& long_ = plane("max_overheat_time = 10 min_cooling_time = 4").getParams();
  EXPECT_NEAR(0.1f, long_.heat_rate_slow, 1e-7);
  EXPECT_EQ(1.0f, long_.overheat_time_fraction);
  EXPECT_EQ(0.25f, long_.cool_rate_fast);

  const player_fighter_params_c& rates =
      plane("air_yaw = 1 air_pitch = 2 air_roll = 3 boost_points = 30 min_speed = 70 blur_coeff = 500").getParams();
  EXPECT_EQ(1.0f, rates.yaw_rate);
  EXPECT_EQ(2.0f, rates.pitch_rate);
  EXPECT_EQ(3.0f, rates.roll_rate);
  EXPECT_EQ(30.0f, rates.boost_capacity);
  EXPECT_EQ(70.0f, rates.berserk_speed_border);
  EXPECT_EQ(100.0f, rates.blur_coeff);
}

TEST_F(player_fighter_test, TheStartViewComesFromTheSettingWithoutACockpitView) {
  struct row {
    int setting;
    const char* keys;
    int view;
  };
  const row rows[] = {
      {0, "", player_fighter_c::VIEW_TPP},
      {0, "cockpit = { model = 'cockpit.vo' }", player_fighter_c::VIEW_FPP_COCKPIT},
      {7, "", player_fighter_c::VIEW_FPP_GLASSES},
      {4, "", player_fighter_c::VIEW_FLYBY},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.setting);
    app->getSettings().general.playerView = r.setting;
    player_fighter_c& p = plane(r.keys);
    EXPECT_EQ(r.view, p.getView());
    EXPECT_EQ(r.view, p.getAppliedView());
  }
}

TEST_F(player_fighter_test, GunLightsComeForTheFirstTwoGunsWithDynamicLightsAndDetailOnly) {
  saveThreeGunModel();
  struct row {
    bool dynamic;
    int lod;
    size_t lights;
  };
  const row rows[] = {{false, 2, 0}, {true, 0, 0}, {true, 1, 2}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.lod);
    level.dynamicLights = r.dynamic;
    level.lodQuality = r.lod;
    player_fighter_c& p = plane("model = 'guns.vo'");
    ASSERT_EQ(3u, p.getWeapons().getBarrels().size());
    ASSERT_EQ(r.lights, p.getGunLights().size());
    for (const auto& light : p.getGunLights()) {
      EXPECT_EQ(light_c::TYPE_POINT, light->getType());
      EXPECT_EQ(10.0f, light->getFalloffNominalDistance());
      EXPECT_EQ(3.0f, std::fabs(light->getTranslation().x));
    }
    // A killed plane keeps no lights.
    p.kill();
    EXPECT_TRUE(p.getGunLights().empty());
  }
}

TEST_F(player_fighter_test, EffectHandlesAreMadeReadyWithForceAndSavedAndRemovedInTheirOrder) {
  saveThreeGunModel();
  recording_fx_c fx;
  level.effects = &fx;
  for (const char* name : {"fx_kolowanie", "fx_plywanie", "fx_ladowanie_na_terenie", "fx_ladowanie_na_lotniskowcu",
                           "fx_ladowanie_na_wodzie", "fx_ogniki_luski", "fx_dym_gracza"}) {
    level.visuals[name].effect_file = std::string(name) + ".fx";
    level.sounds[name].sound_file = std::string(name) + ".wav";
  }
  player_fighter_c& p = plane("model = 'guns.vo'");
  // Nothing plays yet: every handle is only made, skipping the camera's range and view.
  EXPECT_EQ((std::vector<std::string>{
                "create fx_kolowanie.fx 1", "create fx_plywanie.fx 1", "create fx_ladowanie_na_terenie.fx 1",
                "create fx_ladowanie_na_lotniskowcu.fx 1", "create fx_ladowanie_na_wodzie.fx 1",
                "create sound fx_ladowanie_na_terenie.wav 1", "create sound fx_ladowanie_na_lotniskowcu.wav 1",
                "create sound fx_ladowanie_na_wodzie.wav 1", "create fx_ogniki_luski.fx 1",
                "create fx_ogniki_luski.fx 1", "create fx_ogniki_luski.fx 1", "create sound fx_ogniki_luski.wav 1",
                "create sound fx_ogniki_luski.wav 1", "create fx_dym_gracza.fx 1"}),
            fx.log);
  EXPECT_EQ(100, p.getRollingEffect());
  EXPECT_EQ((std::vector<int>{108, 109, 110}), p.getGunSparks());

  // The record after the base: the flight state, ten run-time values, the sensors, the touchdown
  // time, then the handles with each touchdown visual followed by its sound, and the flying
  // plane's pending collider restore.
  std::ostringstream base, whole;
  p.game_object_c::saveState(base, 0);
  p.saveState(whole, 0);
  ASSERT_EQ(0u, whole.str().find(base.str()));
  std::istringstream rest(whole.str().substr(base.str().size()));
  std::vector<std::string> tokens;
  for (std::string token; tokens.size() < 35 && rest >> token;) tokens.push_back(token);
  ASSERT_EQ(35u, tokens.size());
  const std::vector<std::string> handles(tokens.begin() + 14, tokens.end());
  EXPECT_EQ((std::vector<std::string>{"100", "101", "102", "105", "103", "106", "104", "107", "1", "150", "0", "1",
                                      "1", "3", "108", "109", "110", "111", "112", "113", "1"}),
            handles);

  // Without an effects manager the handles stay 0, and the record still counts the three guns.
  level.effects = nullptr;
  player_fighter_c& bare = plane("model = 'guns.vo'");
  EXPECT_TRUE(bare.getGunSparks().empty());
  std::ostringstream bareBase, bareWhole;
  bare.game_object_c::saveState(bareBase, 0);
  bare.saveState(bareWhole, 0);
  std::istringstream bareRest(bareWhole.str().substr(bareBase.str().size()));
  std::vector<std::string> bareTokens;
  for (std::string token; bareTokens.size() < 35 && bareRest >> token;) bareTokens.push_back(token);
  ASSERT_EQ(35u, bareTokens.size());
  EXPECT_EQ((std::vector<std::string>{"3", "0", "0", "0", "0", "0", "0"}),
            std::vector<std::string>(bareTokens.begin() + 27, bareTokens.begin() + 34));
  // ... and reads back to the same record.
  std::istringstream bareIn(bareWhole.str());
  player_fighter_c bareCopy(950, OBJ_PLAYER_FIGHTER, "copy", nullptr, &bareIn, 0, &objects);
  std::ostringstream copyBase, bareAgain;
  bareCopy.game_object_c::saveState(copyBase, 0);
  bareCopy.saveState(bareAgain, 0);
  EXPECT_EQ(bareWhole.str().substr(bareBase.str().size()), bareAgain.str().substr(copyBase.str().size()));
  level.effects = &fx;

  fx.log.clear();
  p.kill();
  EXPECT_EQ((std::vector<std::string>{"remove 100", "remove 101", "remove 102", "remove 103", "remove 104",
                                      "remove 113", "remove 108", "remove 109", "remove 110", "remove sound 105",
                                      "remove sound 106", "remove sound 107", "remove sound 111",
                                      "remove sound 112"}),
            fx.log);
  EXPECT_EQ(0, p.getRollingEffect());
  EXPECT_TRUE(p.getGunSparks().empty());
  level.effects = nullptr;
}

// --- The parameter block's record.

// The defaults of the table, written in the record's order.
TEST(player_fighter_params, TheDefaultsAreWrittenInTheRecordOrder) {
  std::ostringstream out;
  player_fighter_params_c().save(out);
  EXPECT_EQ(
      "100000 0.5 0 100 200 200 0.523599 0.523599 0.523599 1.0472 0.10472 1.74533 0.10472 100 25 100 25 "
      "100 25 0.523599 0.523599 0.523599 0.523599 0.523599 0.523599 0.523599 0.523599 0.523599 1 0 0 5 15 "
      "0 0.5 0 1 -0.15 0 100 30 30 1.0472 0.19635 0.392699 100 20 50 3.14159 1.5708 1.5708 20 7 0 0 0 0 6 "
      "-20 0 0 0 0 6 -10 178.2 178.2 0 \"\" \"\" 1.13446 \"\" \"\" 0 0 0 0 0 0 0 0 \"\" 0.523599 1.0472 "
      "1.74533 0.075 0.5 0.2 0.5 0.5 0.7 0.5 0.2 0.6 0.25 0.6 0.5 0.75 100 0.09 0.09 0.2 5.5 0.9 ",
      out.str());
}

// Every field with its own value, so a field written or read out of its place shows.
TEST(player_fighter_params, EachFieldHasItsOwnPlaceInTheRecordAndReadsBackFromIt) {
  player_fighter_params_c p;
  p.aim_distance = 1;
  p.steers_amp = 2;
  p.sight_in_sim_mode = true;
  p.min_speed = 4;
  p.max_speed_init = 5;
  p.max_speed = 6;
  p.air_yaw = 7;
  p.grnd_yaw = 8;
  p.water_yaw = 9;
  p.air_pitch = 10;
  p.water_pitch = 11;
  p.air_roll = 12;
  p.water_roll = 13;
  p.air_acc = 14;
  p.air_dec = 15;
  p.grnd_acc = 16;
  p.grnd_dec = 17;
  p.water_acc = 18;
  p.water_dec = 19;
  p.air_ang_acc = vec3_c(20, 20.25f, -20);
  p.grnd_ang_acc = vec3_c(21, 21.25f, -21);
  p.water_ang_acc = vec3_c(22, 22.25f, -22);
  p.boost_coefficient = 23;
  p.boost_capacity = 24;
  p.boost_points = 25;
  p.boost_lower_border = 26;
  p.boost_higher_border = 27;
  p.boosting = false;
  p.boost_recharge = 29;
  p.can_land_on_water = true;
  p.placement_y = 31;
  p.placement_a = 32;
  p.steers_heli = false;
  p.steers_heli_max_vel_forward = 34;
  p.steers_heli_max_vel_up = 35;
  p.steers_heli_max_vel_strafe = 36;
  p.steers_heli_head_vel = 37;
  p.steers_heli_pitch_amp = 38;
  p.steers_heli_bank_amp = 39;
  p.steers_heli_max_acc = vec3_c(40, 40.25f, -40);
  p.steers_heli_max_ang_acc = vec3_c(41, 41.25f, -41);
  p.steers_heli_min_alt = 42;
  p.camera_speed = 43;
  p.fpp_camera_pivot = vec3_c(44, 44.25f, -44);
  p.tpp_camera_shift = vec3_c(45, 45.25f, -45);
  p.tpp_camera_dynamic_shift = vec3_c(46, 46.25f, -46);
  p.tpp2_camera_shift = vec3_c(47, 47.25f, -47);
  p.look_amp = hpb_c(48 * DEG_TO_RAD_F, 30 * DEG_TO_RAD_F, -10 * DEG_TO_RAD_F);
  p.hud_script = "s 49";
  p.cockpit_model = "s 50";
  p.cockpit_fov = 51;
  p.replace_texture_from = "s 52";
  p.replace_texture_to = "s 53";
  p.fx_offset = vec3_c(54, 54.25f, -54);
  p.map_screen_o = vec3_c(55, 55.25f, -55);
  p.map_screen_halfsize = 56;
  p.map_arrows_sca = 57;
  p.glasses_model = "s 58";
  p.yaw_rate = 59;
  p.pitch_rate = 60;
  p.roll_rate = 61;
  p.heat_rate_slow = 62;
  p.heat_rate_fast = 63;
  p.cool_rate_slow = 64;
  p.cool_rate_fast = 65;
  p.overheat_time_fraction = 66;
  p.swing_max_power = 67;
  p.swing_frequency = 68;
  p.shock_max_pow = 69;
  p.shock_damage_influence = 70;
  p.shock_speed_influence = 71;
  p.shock_guns_influence = 72;
  p.shock_boost_influence = 73;
  p.berserk_speed_max = 74;
  p.berserk_speed_border = 75;
  p.flaps_slow_percent = 76;
  p.wheels_slow_percent = 77;
  p.flaps_stabilize_coeff = 78;
  p.blur_coeff = 79;
  p.blur_start = 80;
  const std::string expected =
      "1 2 1 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 20.25 -20 21 21.25 -21 22 22.25 -22 23 24 25 26 "
      "27 0 29 1 31 32 0 34 35 36 37 38 39 40 40.25 -40 41 41.25 -41 42 43 44 44.25 -44 45 45.25 -45 46 "
      "46.25 -46 47 47.25 -47 48 30 -10 \"s 49\" \"s 50\" 51 \"s 52\" \"s 53\" 54 54.25 -54 55 55.25 -55 "
      "56 57 \"s 58\" 59 60 61 62 63 64 65 66 67 68 69 70 71 72 73 74 75 76 77 78 79 80 ";
  std::ostringstream out;
  p.save(out);
  EXPECT_EQ(expected, out.str());

  player_fighter_params_c back;
  std::istringstream in(expected);
  ASSERT_TRUE(back.load(in));
  std::ostringstream again;
  back.save(again);
  EXPECT_EQ(expected, again.str());
  EXPECT_EQ("s 58", back.glasses_model);

  // A record cut inside its last string is refused.
  player_fighter_params_c cut;
  std::istringstream shortened(expected.substr(0, expected.rfind("s 58")));
  EXPECT_FALSE(cut.load(shortened));
}

// The cockpit's field of view is a key of the "cockpit" table; a top-level "cockpit_fov" is no key.
TEST_F(player_fighter_test, TheCockpitFieldOfViewComesFromTheCockpitTable) {
  EXPECT_NEAR(1.2f, plane("cockpit = { fov = 1.2 }").getParams().cockpit_fov, 1e-6f);
  EXPECT_NEAR(1.134464f, plane("cockpit_fov = 1.2").getParams().cockpit_fov, 1e-6f);
}

// --- Saves.

TEST_F(player_fighter_test, ASaveRestoresTheWholeBlockAndTheRunTimeFields) {
  player_fighter_c& p = plane(
      "hud_script = 'huds/my \"best\" hud.lua' glasses_model = 'glasses and more.vo' look_amp = { 90, 45, 10 }\n"
      "cockpit = { model = 'c k.vo', replace_texture_from = 'a b', replace_texture_to = '\\\\x' }\n"
      "air_ang_acc = { 1, 2, 3 } steers_heli_min_alt = 33 bombfire_coeff = 2.5 player_area_margin = 99\n");
  p.activateWeapon(5);
  std::ostringstream first;
  p.saveState(first, 0);
  std::istringstream in(first.str());
  player_fighter_c copy(900, OBJ_PLAYER_FIGHTER, "copy", nullptr, &in, 0, &objects);
  std::ostringstream again;
  copy.saveState(again, 0);
  EXPECT_EQ(first.str(), again.str());
  EXPECT_EQ("huds/my \"best\" hud.lua", copy.getParams().hud_script);
  EXPECT_EQ("c k.vo", copy.getParams().cockpit_model);
  EXPECT_EQ("\\x", copy.getParams().replace_texture_to);
  EXPECT_EQ(5, copy.getActiveWeapon());
  EXPECT_EQ(2.5f, copy.getBombfireCoeff());
  EXPECT_EQ(99.0f, copy.getPlayerAreaMargin());
  EXPECT_TRUE(copy.isGearUp());
  EXPECT_EQ(player_fighter_c::FS_FLYING, copy.getFlightState());

  // A record that ends early is refused, not half read.
  std::istringstream cut(first.str().substr(0, first.str().size() / 2));
  EXPECT_THROW(player_fighter_c(901, OBJ_PLAYER_FIGHTER, "cut", nullptr, &cut, 0, &objects), std::runtime_error);
}

TEST_F(player_fighter_test, TheHookedDeckComesBackFromItsUidOrNotAtAll) {
  player_fighter_c& p = plane("start_on_boat = true");
  test_object_c& deck = object<test_object_c>("deck");
  deck.setEnergy(100, 0);
  p.setHookedObject(&deck);
  EXPECT_EQ((std::vector<int>{player_fighter_c::MSG_HOLD_DECK}), deck.messages);
  std::ostringstream links;
  p.saveLinks(links, 0);

  player_fighter_c& restored = plane("start_on_boat = true");
  std::istringstream in(links.str());
  restored.loadLinks(in, 0);
  EXPECT_EQ(&deck, restored.getHookedObject());

  // The deck is gone when the links are read.
  std::string text = links.str();
  player_fighter_c& orphan = plane("start_on_boat = true");
  delete &deck;
  std::istringstream gone(text);
  orphan.loadLinks(gone, 0);
  EXPECT_EQ(nullptr, orphan.getHookedObject());
}

// A deck object that is dead when the links are written is saved as none: the plane comes back
// free even while the dead object is still there.
TEST_F(player_fighter_test, ADeadDeckIsSavedAsNone) {
  player_fighter_c& p = plane("start_on_boat = true");
  test_object_c& deck = object<test_object_c>("deck");
  deck.setEnergy(100, 0);
  p.setHookedObject(&deck);
  deck.setEnergy(0, 0);
  ASSERT_EQ(&deck, p.getHookedObject());
  std::ostringstream links;
  p.saveLinks(links, 0);
  player_fighter_c& restored = plane("start_on_boat = true");
  std::istringstream in(links.str());
  restored.loadLinks(in, 0);
  EXPECT_EQ(nullptr, restored.getHookedObject());
}

// The plane's target is the display's first target when it is an enemy (the product of the two
// IFF values below 0); a friend or a neutral is no target.
TEST_F(player_fighter_test, TheTargetIsTheDisplaysFirstTargetWhenItIsAnEnemy) {
  player_fighter_c& p = plane();
  test_object_c& other = object<test_object_c>("other");
  level.hud.first = &other;
  // Sides of any size a script may give: a product past the int range is taken by its signs.
  struct row {
    int iff;
    bool target;
    int own = 1;
  } const rows[] = {{-1, true},
                    {1, false},
                    {0, false},
                    {-2, true},
                    {-65536, true, 65536},
                    {65536, false, 65536},
                    {INT_MIN, true, INT_MAX},
                    {INT_MIN, false, INT_MIN},
                    {0, false, INT_MIN}};
  for (const row& r : rows) {
    p.setIFF(r.own);
    other.setIFF(r.iff);
    EXPECT_EQ(r.target ? &other : nullptr, p.getTarget()) << r.iff << ' ' << r.own;
  }
  p.setIFF(1);
  level.hud.first = nullptr;
  EXPECT_EQ(nullptr, p.getTarget());
}

TEST_F(player_fighter_test, APeerTransferCarriesNoDeckLinkAndReadsBackWhatItWrote) {
  player_fighter_c& p = plane("start_on_boat = true");
  test_object_c& deck = object<test_object_c>("deck");
  deck.setEnergy(100, 0);
  p.setHookedObject(&deck);
  std::ostringstream links;
  p.saveLinks(links, game_object_c::NETWORK_FLAGS);
  links << "42";
  player_fighter_c& peer = plane("start_on_boat = true");
  std::istringstream in(links.str());
  peer.loadLinks(in, game_object_c::NETWORK_FLAGS);
  EXPECT_EQ(nullptr, peer.getHookedObject());
  int next = 0;
  in >> next;
  EXPECT_EQ(42, next);
}

TEST_F(player_fighter_test, AKilledPlaneHoldsNoSensorsAndLetsGoOfItsDeck) {
  player_fighter_c& p = plane("start_on_boat = true");
  test_object_c& deck = object<test_object_c>("deck");
  deck.setEnergy(100, 0);
  p.setHookedObject(&deck);
  p.updateSensors();
  EXPECT_EQ(2u, level.sensors.size());
  p.kill();
  EXPECT_TRUE(level.sensors.empty());
  EXPECT_EQ(0, p.getGroundSensor());
  EXPECT_EQ(nullptr, p.getHookedObject());
  EXPECT_EQ((std::vector<int>{player_fighter_c::MSG_HOLD_DECK, player_fighter_c::MSG_RELEASE_DECK}), deck.messages);
  EXPECT_EQ(player_fighter_c::FS_FLYING, p.getFlightState());
}

// --- Placement slots.

TEST_F(player_fighter_test, TheSlotsPushTheTransformationAndVelocitiesIntoTheRigidBodyAndReadThemBack) {
  player_fighter_c& p = plane("dynamics = { shape = 'box', mass = 1000, size = { 6, 2, 8 } }\n");
  rigid_body_c* body = p.getBody().getBody();
  ASSERT_NE(nullptr, body);
  body->setGravityMode(false);
  mat4x3_c placement;
  placement.setRotation(hpb_c(0.5f, 0.0f, 0.0f));
  placement.getTranslation() = vec3_c(10, 200, 30);
  p.setTransformation(placement);
  p.setLinearVelocity(vec3_c(0, 0, 50));
  p.setAngularVelocity(vec3_c(0, 0.25f, 0));
  p.applyTransformation();
  EXPECT_TRUE(body->isEnabled());
  EXPECT_EQ(vec3_c(10, 200, 30), body->getTransformation().getTranslation());
  EXPECT_NEAR(50.0f, body->getLinearVelocity().z, 1e-4);
  EXPECT_NEAR(0.25f, body->getAngularVelocity().y, 1e-4);

  world.step(world.getLastTime() + 0.1);
  p.syncTransform();
  EXPECT_GT(p.getPosition().z, 31.0f);
  EXPECT_NEAR(body->getTransformation().getTranslation().z, p.getPosition().z, 1e-4);
  EXPECT_NEAR(50.0f, p.getLinearVelocity().z, 1e-3);
  EXPECT_NEAR(50.0f, p.getLinearSpeed(), 1e-3);
  EXPECT_NEAR(0.25f, p.getAngularVelocity().y, 1e-3);
}

// --- Hits.

TEST_F(player_fighter_test, HitsCallBackAtMostEveryFourSecondsAndShakeByTheDamage) {
  player_fighter_c& p = plane("energy = 1000");
  EXPECT_TRUE(p.hit(10, nullptr, nullptr));
  level.gameTime = 12.0;
  EXPECT_TRUE(p.hit(10, nullptr, nullptr));
  EXPECT_EQ((std::vector<std::string>{"onPlayerFighterHit"}), level.callNames());
  EXPECT_EQ((std::vector<float>{1.5f, 1.5f}), level.shakes);
  level.gameTime = 14.0;
  EXPECT_TRUE(p.hit(100, nullptr, nullptr));
  EXPECT_EQ(2u, level.calls().size());
  EXPECT_EQ(9.0f, level.shakes.back());
  // Four or less shakes nothing.
  EXPECT_TRUE(p.hit(4, nullptr, nullptr));
  EXPECT_EQ(3u, level.shakes.size());
  EXPECT_FALSE(p.isKilled());
  // The first hit calls back even within the mission's first four seconds.
  level.gameTime = 1.0;
  player_fighter_c& early = plane("energy = 1000");
  EXPECT_TRUE(early.hit(10, nullptr, nullptr));
  EXPECT_EQ(3u, level.calls().size());
}

TEST_F(player_fighter_test, TheDifficultyScalesAllButTheUnstoppableDamageAndImmortalityRefuses) {
  level.multiplier = 2.0f;
  player_fighter_c& p = plane("energy = 20000000");
  EXPECT_TRUE(p.hit(10, nullptr, nullptr));
  EXPECT_FLOAT_EQ(20000000.0f - 20.0f, p.getEnergy());
  EXPECT_TRUE(p.hit(9999999, nullptr, nullptr));
  EXPECT_TRUE(p.isAlive());
  EXPECT_NEAR(20000000.0f - 20.0f - 9999999.0f, p.getEnergy(), 2.0f);

  app->getSettings().debug.immortal = true;
  const float before = p.getEnergy();
  EXPECT_FALSE(p.hit(10, nullptr, nullptr));
  EXPECT_EQ(before, p.getEnergy());
}

TEST_F(player_fighter_test, DamageSlotsOneAndThreeSetTopSpeedAndGunHeatRates) {
  player_fighter_c& p = plane("energy = 1000 max_overheat_time = 10 min_overheat_time = 2 "
                              "min_cooling_time = 2 max_cooling_time = 5");
  p.getDamageModel()->ratios[1] = 0.5f;
  p.getDamageModel()->ratios[3] = 0.25f;
  EXPECT_TRUE(p.hit(1, nullptr, nullptr));
  EXPECT_FLOAT_EQ(100.0f, p.getParams().max_speed);
  EXPECT_NEAR(0.1 + (0.5 - 0.1) * 0.25, p.getHeatRate(), 1e-6);
  EXPECT_NEAR(0.5 + (0.2 - 0.5) * 0.25, p.getCoolRate(), 1e-6);
}

TEST_F(player_fighter_test, AKillingHitClearsThePostEffectsAndKillsThePlane) {
  player_fighter_c& p = plane();
  level.berserk = level.blur = 0.7f;
  EXPECT_TRUE(p.hit(1000, nullptr, nullptr));
  EXPECT_EQ(0.0f, level.berserk);
  EXPECT_EQ(0.0f, level.blur);
  EXPECT_TRUE(p.isKilled());
  EXPECT_TRUE(level.calls().empty());
  EXPECT_TRUE(level.shakes.empty());
}

// --- Views.

TEST_F(player_fighter_test, TheCameraActionCyclesTheViewsAndEveryChangeIsWrittenToTheRegistry) {
  player_fighter_c& p = plane();
  level.viewObject = &p;
  bindActions({"camera", "f1", "f2", "f3", "f4", "f5"});
  struct row {
    const char* action;
    int view;
  };
  const row rows[] = {
      {"camera", player_fighter_c::VIEW_FPP_GLASSES},
      {"camera", player_fighter_c::VIEW_TPP},  // no cockpit: the cockpit view is skipped
      {"f4", player_fighter_c::VIEW_TPP2},
      {"camera", player_fighter_c::VIEW_TPP},
      {"f1", player_fighter_c::VIEW_TPP},  // no cockpit: f1 does nothing
      {"f5", player_fighter_c::VIEW_FLYBY},
      {"f3", player_fighter_c::VIEW_FPP_GLASSES},
      {"f2", player_fighter_c::VIEW_TPP},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.action);
    press(r.action);
    p.selectView(actions);
    release();
    EXPECT_EQ(r.view, p.getView());
    EXPECT_EQ(r.view, p.getAppliedView());
    EXPECT_EQ(r.view, app->getSettings().general.playerView);
  }
  uint32_t stored = 99;
  ASSERT_TRUE(getDword(nullptr, "player_view", stored));
  EXPECT_EQ(uint32_t(player_fighter_c::VIEW_TPP), stored);
  EXPECT_EQ((std::vector<std::string>{"follow", "follow", "follow", "follow", "track", "follow", "follow"}),
            level.views);
}

TEST_F(player_fighter_test, AttachingTheCameraFillsTheFollowRecordAndLoadsTheHudScript) {
  player_fighter_c& ground =
      plane("start_on_ground = true hud_script = 'huds/plane.lua' camera_speed = 10 tpp_camera_shift = { 1, 7, -30 }"
            " fpp_camera_pivot = { 0, 1, 2 }");
  level.viewObject = &ground;
  ground.attachCamera(&level.camera);
  EXPECT_EQ(vec3_c(1, 7, -30), level.camera.shift);
  EXPECT_NEAR(3.0f, level.camera.speed, 1e-6);  // x 0.3 while not airborne
  EXPECT_EQ(200.0f, level.camera.maxSpeed);
  EXPECT_TRUE(level.camera.levelHorizon);
  EXPECT_EQ("hud huds/plane.lua", level.hud.log[level.hud.log.size() - 2]);
  // A third-person view keeps the camera's noise and shake.
  EXPECT_EQ(0.06f, level.camera.noise[1]);
  EXPECT_EQ(0.2f, level.camera.shakeAmounts[1]);

  // In the air, a second after take-off, from the glasses view.
  app->getSettings().general.playerView = player_fighter_c::VIEW_FPP_GLASSES;
  player_fighter_c& air = plane("camera_speed = 10 fpp_camera_pivot = { 0, 1, 2 }");
  level.viewObject = &air;
  level.gameTime = 11.5;
  level.camera.shift = vec3_c(-1, -1, -1);
  air.attachCamera(&level.camera);
  EXPECT_EQ(vec3_c(0, 0, 0), level.camera.shift);
  EXPECT_EQ(vec3_c(0, 1, 2), level.camera.pivot);
  EXPECT_NEAR(10.0f, level.camera.speed, 1e-6);
  EXPECT_FALSE(level.camera.levelHorizon);
  EXPECT_FALSE(air.getBody().getModel()->isVisible());
  // From inside the plane only the position parts go: hits still turn the view.
  EXPECT_EQ(0.5f, level.camera.noise[0]);
  EXPECT_EQ(0.0f, level.camera.noise[1]);
  EXPECT_EQ(0.7f, level.camera.shakeAmounts[0]);
  EXPECT_EQ(0.0f, level.camera.shakeAmounts[1]);

  // Not the view player: the record is left alone.
  level.viewObject = nullptr;
  level.camera.speed = -1.0f;
  air.attachCamera(&level.camera);
  EXPECT_EQ(-1.0f, level.camera.speed);
  EXPECT_TRUE(air.getBody().getModel()->isVisible());
}

TEST_F(player_fighter_test, TheCockpitPartsOfTheModelShowOnlyInTheCockpitViewOfTheViewPlayer) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  aggregate_c model("fighter");
  model.addObject(geom_object_c::createBox("body", vec3_c(6, 2, 8), &grey));
  model.addObject(geom_object_c::createBox("invisible_canopy", vec3_c(1, 1, 1), &grey));
  model.save("canopy.vo", vfs_c::getCurrent());
  app->getSettings().general.playerView = player_fighter_c::VIEW_FPP_COCKPIT;
  player_fighter_c& p = plane("model = 'canopy.vo' cockpit = { model = 'cockpit.scn' }");
  ASSERT_EQ(player_fighter_c::VIEW_FPP_COCKPIT, p.getView());
  auto* canopy = dynamic_cast<null_object_c*>(findEntityByPath(p.getEntity(), "invisible_canopy"));
  ASSERT_NE(nullptr, canopy);
  p.attachCamera(&level.camera);  // not the view player
  EXPECT_FALSE(canopy->isVisible());
  level.viewObject = &p;
  p.attachCamera(&level.camera);
  EXPECT_TRUE(canopy->isVisible());
  EXPECT_EQ("cockpit 'cockpit.scn'", level.hud.log.back());
  p.detachCamera(&level.camera);
  EXPECT_FALSE(canopy->isVisible());
  EXPECT_TRUE(p.getBody().getModel()->isVisible());
}

TEST_F(player_fighter_test, SecondaryWeaponsAreChosenOnlyAmongTheInstalledKinds) {
  player_fighter_c& p = plane();
  level.viewObject = &p;
  bindActions({"change-secondary", "weapon1", "weapon2", "weapon3"});
  press("weapon2");
  p.selectSecondaryWeapon(actions);
  release();
  EXPECT_EQ(player_fighter_c::KIND_MISSILE, p.getActiveWeapon());  // no bombs: nothing changes
  press("change-secondary");
  p.selectSecondaryWeapon(actions);
  release();
  EXPECT_EQ(player_fighter_c::KIND_MISSILE, p.getActiveWeapon());
  EXPECT_EQ(0, level.hud.slot);
}

// At set-up the display's weapon slot is 0 for a plane with missiles (kind 1), else 1 with bombs
// (kind 5), else 2 with torpedoes (kind 6), else 0; the top speed starts at max_speed_init.
TEST_F(player_fighter_test, TheSetUpChoosesTheFirstWeaponSlotAndTheTopSpeed) {
  writeFile("p_round.lua", "max_speed_init = 100 time_to_live = 10 range = 5\n");
  script_c data;
  data.load("levels/initialize.lua", nullptr,
            "aa = {type = 1, kind = 1, missile = 'p_round.lua', load_time = 1, ammo_medium = 2}\n"
            "bomb = {type = 5, kind = 5, missile = 'p_round.lua', load_time = 1, ammo_medium = 2}\n"
            "torp = {type = 6, kind = 6, missile = 'p_round.lua', load_time = 1, ammo_medium = 2}\n"
            "weapons = {'aa', 'bomb', 'torp'}\n");
  data.call(nullptr, 0);
  weapon_library_c library;
  library.readScript(data, 1);
  level.library = &library;
  struct row {
    const char* weapons;
    int slot;
  } const rows[] = {
      {"weapons = {5, 1, 6}", 0}, {"weapons = {1}", 0}, {"weapons = {6, 5}", 1},
      {"weapons = {6}", 2},       {"", 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.weapons);
    objects.clear();
    level.hud.slot = -1;
    player_fighter_c& p = plane(r.weapons);
    EXPECT_EQ(r.slot, p.getHudWeaponSlot());
    EXPECT_EQ(r.slot, level.hud.slot);
  }
  objects.clear();
  level.library = nullptr;
  EXPECT_FLOAT_EQ(300.0f, plane("max_speed_init = 300").getParams().max_speed);
  EXPECT_FLOAT_EQ(200.0f, plane().getParams().max_speed);
}

TEST_F(player_fighter_test, ChangeSecondaryStepsMissileBombTorpedoOverTheInstalledKinds) {
  // Weapon types 1, 5 and 6 fill the slots of kinds 1, 5 and 6.
  writeFile("p_round.lua", "max_speed_init = 100 time_to_live = 10 range = 5\n");
  script_c data;
  data.load("levels/initialize.lua", nullptr,
            "aa = {type = 1, kind = 1, missile = 'p_round.lua', load_time = 1, ammo_medium = 2}\n"
            "bomb = {type = 5, kind = 5, missile = 'p_round.lua', load_time = 1, ammo_medium = 2}\n"
            "torp = {type = 6, kind = 6, missile = 'p_round.lua', load_time = 1, ammo_medium = 2}\n"
            "weapons = {'aa', 'bomb', 'torp'}\n");
  data.call(nullptr, 0);
  weapon_library_c library;
  library.readScript(data, 1);
  level.library = &library;
  bindActions({"change-secondary", "weapon1", "weapon2", "weapon3"});
  struct row {
    std::vector<int> kinds;
    int active;
    const char* action;
    int chosen;  // 0: nothing changes
  };
  const row rows[] = {
      {{1, 5, 6}, 1, "change-secondary", 5},
      {{1, 5, 6}, 5, "change-secondary", 6},
      {{1, 5, 6}, 6, "change-secondary", 1},
      {{1, 6}, 1, "change-secondary", 1},
      {{1, 6}, 5, "change-secondary", 6},
      {{1, 5}, 5, "change-secondary", 1},
      {{5, 6}, 1, "change-secondary", 5},
      {{5, 6}, 6, "change-secondary", 0},
      {{5}, 5, "change-secondary", 0},
      {{1, 5, 6}, 1, "weapon3", 6},
      {{1, 5, 6}, 6, "weapon2", 5},
      {{1, 5, 6}, 5, "weapon1", 1},
      {{1, 6}, 1, "weapon2", 0},
  };
  for (const row& r : rows) {
    std::string trace = r.action + std::string(" from ") + std::to_string(r.active) + " with";
    for (int kind : r.kinds) trace += " " + std::to_string(kind);
    SCOPED_TRACE(trace);
    objects.clear();
    player_fighter_c& p = plane();
    for (int kind : r.kinds) p.installWeapon(kind);
    p.activateWeapon(r.active);
    level.hud.slot = -1;
    press(r.action);
    p.selectSecondaryWeapon(actions);
    release();
    EXPECT_EQ(r.chosen ? r.chosen : r.active, p.getActiveWeapon());
    const int slot = r.chosen == 5 ? 1 : r.chosen == 6 ? 2 : r.chosen == 1 ? 0 : -1;
    EXPECT_EQ(slot, level.hud.slot);
    if (slot >= 0) EXPECT_EQ(slot, p.getHudWeaponSlot());
  }
  objects.clear();
  level.library = nullptr;
}

TEST_F(player_fighter_test, AnAreaHitLandsOnTheElementOfItsSlotOrElseAtThePlane) {
  // Area 3 covers the left front corner of the plan, area 4 the rest, the plane's centre too.
  const char* parts = "energy = 100000 parts = { corner = { size = { 0, 0, 0.25, 0.25 }, bind = 3 },"
                      " rest = { size = { 0.25, 0.25, 1, 1 }, bind = 4 } }";
  struct row {
    int slot;
    bool cornerHit;
  };
  for (const row& r : {row{3, true}, row{4, false}, row{14, false}, row{-1, false}}) {
    SCOPED_TRACE(r.slot);
    objects.clear();
    player_fighter_c& p = plane(parts, vec3_c(100, 50, -20));
    damage_model_c& damage = *p.getDamageModel();
    ASSERT_NE(nullptr, damage.slotElements[3]);
    ASSERT_NE(nullptr, damage.slotElements[4]);
    EXPECT_TRUE(p.hit_area(50, nullptr, r.slot));
    EXPECT_EQ(r.cornerHit, damage.ratios[3] < 1.0f);
    EXPECT_EQ(!r.cornerHit, damage.ratios[4] < 1.0f);
  }
}

// --- Wingmen.

class wingman_test : public player_fighter_test {
protected:
  void SetUp() override
  {
    player_fighter_test::SetUp();
    p = &plane("", vec3_c(100, 500, -200));
    level.viewObject = p;
    bindActions({"attack", "help", "follow", "patrol"});
    a = &object<fake_jet_c>("a");
    b = &object<fake_jet_c>("b");
    enemy = &object<test_object_c>("enemy");
    p->addWingman(a);
    p->addWingman(b);
  }
  void command(const char* _action)
  {
    press(_action);
    p->handleWingmanCommands(actions);
    release();
  }
  player_fighter_c* p = nullptr;
  fake_jet_c* a = nullptr;
  fake_jet_c* b = nullptr;
  test_object_c* enemy = nullptr;
};

TEST_F(wingman_test, AttackOrdersEveryWingmanAgainstTheHudTargetOrLeavesTheOrdersWithoutOne) {
  EXPECT_EQ(p, a->leader);
  command("attack");
  EXPECT_TRUE(a->orders.empty());
  level.hud.second = enemy;
  command("attack");
  const std::string attack = "attack " + std::to_string(enemy->getUID()) + " 0";
  EXPECT_EQ((std::vector<std::string>{"clear", attack}), a->orders);
  EXPECT_EQ((std::vector<std::string>{"clear", attack}), b->orders);
  EXPECT_EQ((std::vector<std::string>{"onCommandAttack 0", "onCommandAttack " + std::to_string(enemy->getUID())}),
            level.calls());
}

TEST_F(wingman_test, HelpAndFollowGiveTheSameGuardOrdersAndPatrolPassesThePosition) {
  command("help");
  command("follow");
  command("patrol");
  const std::string guard = "guard " + std::to_string(p->getUID()) + " 300 600";
  EXPECT_EQ((std::vector<std::string>{"clear", guard, "clear", guard, "clear", "patrol 100 500 -200 900"}), a->orders);
  EXPECT_EQ(a->orders, b->orders);
  EXPECT_EQ((std::vector<std::string>{"onCommandHelp", "onCommandFollow", "onCommandPatrol 100 500 -200"}),
            level.calls());
}

// A script listing a wingman in a loop: the list holds at most 512 entries (duplicates count), one
// more is not listed and goes to the level's line.
TEST_F(wingman_test, TheListHoldsAtMost512EntriesAndTellsTheLevelOfOneMore) {
  // The set-up listed a and b.
  for (int i = 0; i < 600; ++i) p->addWingman(a);
  EXPECT_EQ(512, p->getWingmenNumber());
  ASSERT_EQ(90u, level.refusals.size());
  EXPECT_EQ("addWingman: the player's plane already lists 512 wingmen, the most it keeps", level.refusals.front());
  // Room made, a jet is listed again.
  p->removeWingman(b);
  p->addWingman(b);
  EXPECT_EQ(512, p->getWingmenNumber());
  EXPECT_EQ(p, b->leader);
}

TEST_F(wingman_test, TheListKeepsDuplicatesUntilRemovedAndWithoutWingmenNothingIsCalled) {
  p->addWingman(a);
  EXPECT_EQ(3, p->getWingmenNumber());
  p->removeWingman(a);
  EXPECT_EQ(1, p->getWingmenNumber());
  EXPECT_EQ(nullptr, a->leader);
  // Only planes that can fly as wingmen join.
  p->addWingman(enemy);
  EXPECT_EQ(1, p->getWingmenNumber());
  p->eraseWingmen();
  EXPECT_EQ(0, p->getWingmenNumber());
  EXPECT_EQ(nullptr, b->leader);
  command("help");
  command("attack");
  EXPECT_TRUE(level.calls().empty());
  EXPECT_TRUE(b->orders.empty());
}

// --- The deck reset.

TEST_F(player_fighter_test, ResetPositionPutsThePlaneOnTheDeckUnderItsGroundSensor) {
  deck_object_c& deck = object<deck_object_c>("carrier");
  deck.setEnergy(100, 0);
  deck.centre = vec3_c(5, 20, 7);
  const std::string name = "#" + std::to_string(deck.getUID());
  aa_box_c box;
  box.min = vec3_c(-50, -1, -50);
  box.max = vec3_c(50, 10, 50);
  shape_c deckShape(name.c_str(), box, &world, nullptr);
  deckShape.setCategoryBits(0x2000);
  deckShape.setCollideBits(0x80000000u);
  deckShape.enable(true);

  player_fighter_c& p = plane("dynamics = { shape = 'box', mass = 1000, size = { 6, 2, 8 } }", vec3_c(3, 11, 4));
  p.setLinearVelocity(vec3_c(0, 0, 80));
  // No sensor yet: nothing happens.
  p.resetPosition();
  EXPECT_EQ(vec3_c(3, 11, 4), p.getPosition());

  p.updateSensors();
  ASSERT_NE(0, p.getGroundSensor());
  ASSERT_NE(0, p.getApproachSensor());
  world.step(world.getLastTime() + 0.02);
  ASSERT_TRUE(level.sensorHasHit(p.getGroundSensor()));
  p.resetPosition();
  const float lift = p.getModelSize().y * 0.5f + 0.05f;
  EXPECT_EQ(vec3_c(5, 20 + lift, 7), p.getPosition());
  EXPECT_EQ(vec3_c(0, 0, 0), p.getLinearVelocity());
  EXPECT_EQ(vec3_c(5, 20 + lift, 7), p.getBody().getBody()->getTransformation().getTranslation());
  EXPECT_EQ((std::vector<std::string>{"onPlaneResetPosition " + std::to_string(p.getUID())}), level.calls());
  deckShape.enable(false);
}

TEST_F(player_fighter_test, ResetPositionOverTerrainDoesNothing) {
  aa_box_c box;
  box.min = vec3_c(-50, -1, -50);
  box.max = vec3_c(50, 10, 50);
  shape_c terrain("terrain", box, &world, nullptr);
  terrain.setCategoryBits(0x1);
  terrain.setCollideBits(0x80000000u);
  terrain.enable(true);
  player_fighter_c& p = plane("", vec3_c(3, 11, 4));
  p.updateSensors();
  world.step(world.getLastTime() + 0.02);
  ASSERT_TRUE(level.sensorHasHit(p.getGroundSensor()));
  p.resetPosition();
  EXPECT_EQ(vec3_c(3, 11, 4), p.getPosition());
  EXPECT_TRUE(level.calls().empty());
  terrain.enable(false);
}

// --- Flight: the update on the real physics world in 0.04 s sub-steps.

class player_flight_test : public player_fighter_test {
protected:
  void SetUp() override
  {
    player_fighter_test::SetUp();
    // The world's clock starts at the level's game time: the first sub-step integrates 0.04 s.
    world.step(level.gameTime);
  }
  static constexpr const char* DYNAMICS = "dynamics = { shape = 'box', mass = 1000, size = { 6, 2, 8 } }\n";
  static constexpr double STEP = 0.04;

  // A static terrain part whose top is at _top, wide enough for any run; a name "#uid" makes it
  // the surface of that object.
  void addGround(float _top, const std::string& _name = "ground")
  {
    ground.reset(new shape_c(_name.c_str(), aa_box_c(vec3_c(-3000, _top - 10, -3000), vec3_c(3000, _top, 3000)), &world,
                             nullptr));
    ground->setCategoryBits(1);
    ground->enable(true);
  }
  // One sub-step: the input, the plane's update, the physics.
  void step(player_fighter_c& _p, const std::vector<std::string>& _held = {})
  {
    update(_p, _held);
    world.step(level.gameTime);
  }
  // The input and the plane's update without the physics: the body keeps the velocities the
  // update set.
  void update(player_fighter_c& _p, const std::vector<std::string>& _held = {})
  {
    level.gameTime += STEP;
    ++level.tickCount;
    for (auto& k : keys)
      keyboard->press(k.second, std::find(_held.begin(), _held.end(), k.first) != _held.end());
    actions.updateActions(inputTime += float(STEP));
    _p.update(level.gameTime, std::min(level.tickCount, 100));
  }
  player_fighter_c& flying(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 500, 0))
  {
    player_fighter_c& p = plane(std::string(DYNAMICS) + _keys, _at);
    level.viewObject = &p;
    return p;
  }
  // "gear.vo": a hull with a wheel and a flap, so the gear and flaps have animations that can
  // leave their start (a model without them keeps both at the start: extended).
  static void saveGearModel()
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    aggregate_c model("fighter");
    model.addObject(geom_object_c::createBox("hull", vec3_c(6, 2, 8), &grey));
    model.addObject(geom_object_c::createBox("wheel_main", vec3_c(0.5f, 0.5f, 0.5f), &grey));
    model.addObject(geom_object_c::createBox("flap_main", vec3_c(2, 0.2f, 0.5f), &grey));
    model.save("gear.vo", vfs_c::getCurrent());
  }
  // The local angular velocity of the plane's rigid body: pitch, yaw and roll rates.
  static vec3_c localRates(player_fighter_c& _p)
  {
    const mat3x3_c& r = _p.getOrientation();
    const vec3_c w = _p.getBody().getBody()->getAngularVelocity();
    return vec3_c(dot(w, r.getRow(0)), dot(w, r.getRow(1)), dot(w, r.getRow(2)));
  }
  std::unique_ptr<shape_c> ground;
};

// A held key bound alone to "thrust up" reads as the axis at -1 (thrust 0); a plane without
// controls keeps its last thrust, 1 from the start, once the level has run more than 3 ticks.
TEST_F(player_flight_test, AGroundStartRollsAndTakesOffAtTheSubStepItsAccelerationGives) {
  bindActions({"thrust up"});
  addGround(-0.3f);
  level.tickCount = 10;
  player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5\n", vec3_c(0, 0, 0));
  level.viewObject = nullptr;
  ASSERT_EQ(player_fighter_c::FS_STOPPED, p.getFlightState());
  std::vector<int> states;
  int takeoff = 0;
  for (int n = 1; n <= 60 && !takeoff; ++n) {
    step(p);
    if (n == 1) EXPECT_NEAR(1.0f, p.getLastInputs().thrust, 1e-6f);
    if (p.getFlightState() == player_fighter_c::FS_FLYING) takeoff = n;
    states.push_back(p.getFlightState());
  }
  EXPECT_EQ(player_fighter_c::FS_ROLLING, states.front());
  // Speed grows by grnd_acc x 0.04 = 4 per sub-step from the second one on (the sensor sees the
  // ground from then) toward 1.15 x min_speed and must pass 110: the update after the 28th
  // model step with ground under it takes off.
  EXPECT_EQ(30, takeoff);
  // The take-off sets the orientation's up.y to 1 and raises the plane by 1.1 above its place on
  // the ground.
  EXPECT_EQ(1.0f, p.getOrientation().getRow(1).y);
  EXPECT_NEAR(-0.3f + 1.5f + 1.1f, p.getPosition().y, 1e-3f);
  EXPECT_EQ(std::vector<std::string>{"onPlaneStarted " + std::to_string(p.getUID())}, level.calls());
  EXPECT_NEAR(level.gameTime, p.getTakeoffTime(), 1e-9);
}

TEST_F(player_flight_test, WithoutThrustThePlaneStaysStoppedAndWithoutGroundItFallsOnTheSecondUpdate) {
  bindActions({"thrust up"});
  addGround(-0.3f);
  player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5\n", vec3_c(0, 0, 0));
  for (int n = 0; n < 20; ++n) step(p, {"thrust up"});
  EXPECT_EQ(0.0f, p.getLastInputs().thrust);
  EXPECT_EQ(player_fighter_c::FS_STOPPED, p.getFlightState());
  EXPECT_LT(p.getLinearSpeed(), 0.01f);

  player_fighter_c& q = flying("start_on_ground = true\n", vec3_c(1000, 300, 1000));
  level.viewObject = nullptr;
  step(q);
  EXPECT_NE(player_fighter_c::FS_FALLING, q.getFlightState());
  step(q);
  EXPECT_EQ(player_fighter_c::FS_FALLING, q.getFlightState());
}

// The run of one held key: the game time the predicate first fails after holding started.
TEST_F(player_flight_test, ContinuousFireOverheatsAndCoolsAtTheRatesOfTheDamage) {
  struct row {
    bool hit;
    double overheat, silence;
  };
  for (const row& r : {row{false, 13.3333, 1.0}, row{true, 2.0, 2.5}}) {
    SCOPED_TRACE(r.hit);
    bindActions({"fire"});
    player_fighter_c& p = flying("swing_max_power = 0\n");
    if (r.hit) {
      p.hit(1.0f, nullptr, nullptr);
      ASSERT_NEAR(0.5, p.getHeatRate(), 1e-6);
      ASSERT_NEAR(0.2, p.getCoolRate(), 1e-6);
    }
    step(p, {"fire"});
    ASSERT_TRUE(p.isFiring());
    const double start = level.gameTime;
    while (p.isFiring() && level.gameTime < start + 20) step(p, {"fire"});
    EXPECT_NEAR(r.overheat, level.gameTime - start, STEP);
    EXPECT_LT(p.getHeat(), 0.0);
    const double stop = level.gameTime;
    while (!p.isFiring() && level.gameTime < stop + 20) step(p, {"fire"});
    EXPECT_NEAR(r.silence, level.gameTime - stop, 2 * STEP);
    objects.clear();
  }
}

TEST_F(player_flight_test, BoostRunsFromItsCapacityToTheLowerBorderAndRestartsOnlyAtTheHigherOne) {
  bindActions({"boost"});
  player_fighter_c& p = flying("swing_max_power = 0 boost_capacity = 20 boost_points = 20 boost_lower_border = 5 "
                               "boost_higher_border = 15 boost_recharge = 1\n",
                               vec3_c(0, 1500, 0));
  step(p, {"boost"});
  ASSERT_TRUE(p.getParams().boosting);
  const double start = level.gameTime;
  while (p.getParams().boosting && level.gameTime < start + 30) step(p, {"boost"});
  EXPECT_NEAR(15.0, level.gameTime - start, 2 * STEP);
  // Released for 4 s the points climb to about 9: holding again does not start it.
  for (int n = 0; n < 100; ++n) step(p);
  step(p, {"boost"});
  EXPECT_FALSE(p.getParams().boosting);
  // The recharge stops at the capacity only after the step that passes it (at 0.7 per second
  // the steps do not meet 20 exactly).
  p.getParams().boost_recharge = 0.7f;
  while (p.getParams().boost_points < 20.0f) step(p);
  EXPECT_GT(p.getParams().boost_points, 20.0f);
  EXPECT_LT(p.getParams().boost_points, 20.0f + 0.7f * float(STEP));
  p.getParams().boost_recharge = 1.0f;
  // Boosted down below 15 again, it starts only back at 15, and held it goes on down to 5.
  step(p, {"boost"});
  while (p.getParams().boost_points > 10.0f) step(p, {"boost"});
  step(p);
  step(p, {"boost"});
  EXPECT_FALSE(p.getParams().boosting);
  while (p.getParams().boost_points < 15.0f) step(p);
  step(p, {"boost"});
  EXPECT_TRUE(p.getParams().boosting);
  for (int n = 0; n < 100; ++n) step(p, {"boost"});
  EXPECT_TRUE(p.getParams().boosting);
  EXPECT_LT(p.getParams().boost_points, 12.0f);
}

TEST_F(player_flight_test, BelowTheSeaThePlaneIsDestroyedThroughItsHitPath) {
  player_fighter_c& p = flying("", vec3_c(0, -1, 0));
  step(p);
  EXPECT_TRUE(p.isKilled());
  EXPECT_EQ(0.0f, level.berserk);
  EXPECT_EQ(0.0f, level.blur);
}

TEST_F(player_flight_test, OnlyTheViewPlayerReadsTheControls) {
  bindActions({"up", "left"});
  player_fighter_c& a = flying("swing_max_power = 0\n", vec3_c(0, 500, 0));
  player_fighter_c& b = flying("swing_max_power = 0\n", vec3_c(0, 800, 0));
  level.viewObject = &a;
  step(a, {"up", "left"});
  step(b, {"up", "left"});
  EXPECT_EQ(1.0f, a.getLastInputs().pitch);
  EXPECT_EQ(1.0f, a.getLastInputs().yaw);
  EXPECT_EQ(0.0f, b.getLastInputs().pitch);
  EXPECT_EQ(0.0f, b.getLastInputs().yaw);
}

// Automatic mode: the gear comes down low over land, over a deck or when the approach ray sees a
// surface; over open sea it stays up at any height.
TEST_F(player_flight_test, TheGearAutomaticsFollowLandAltitudeAndTheApproachRay) {
  struct row {
    const char* name;
    float terrain, y;
    bool surfaceAhead, deck;
    bool down;
  };
  const row rows[] = {
      {"low over land", 5, 25, false, false, true},
      {"high over land", 5, 100, false, false, false},
      {"low over sea", 0, 20, false, false, false},
      {"sea with a surface ahead", 0, 300, true, false, true},
      {"low over land at 0.1", 0.1f, 20, false, false, true},
      {"low over sea just below 0.1", 0.09f, 20, false, false, false},
      {"high over sea on a deck", 0, 300, false, true, true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    level.terrainHeight = r.terrain;
    ground.reset();
    if (r.surfaceAhead) addGround(r.y - 25);
    // A deck right under the plane that the approach ray passes over.
    if (r.deck) {
      ground.reset(new shape_c("deck", aa_box_c(vec3_c(-5, r.y - 5, -3), vec3_c(5, r.y - 1.3f, 3)), &world, nullptr));
      ground->setCategoryBits(player_fighter_c::SURFACE_DECK);
      ground->enable(true);
    }
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, r.y, 0));
    ASSERT_TRUE(p.isGearUp());
    if (r.deck) p.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 0));
    for (int n = 0; n < 3; ++n) step(p);
    if (r.deck) EXPECT_EQ(player_fighter_c::SURFACE_DECK, p.getLastInputs().surface);
    EXPECT_EQ(!r.down, p.isGearUp());
    objects.clear();
  }
}

// In the first second after take-off the stick neither pushes the nose down nor rolls the plane,
// and the strafe input reads 0; afterwards they work.
TEST_F(player_flight_test, TheStickCannotPitchDownOrRollInTheFirstSecondAfterTakeOff) {
  bindActions({"up", "left", "strafe_left"});
  addGround(-0.3f);
  level.tickCount = 10;
  player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5 swing_max_power = 0\n", vec3_c(0, 0, 0));
  level.viewObject = nullptr;
  for (int n = 0; n < 60 && p.getFlightState() != player_fighter_c::FS_FLYING; ++n) step(p);
  ASSERT_EQ(player_fighter_c::FS_FLYING, p.getFlightState());
  level.viewObject = &p;
  // A plane that crashes loses its body: that reads as a fault, not as a rate.
  auto local = [&] {
    if (!p.getBody().getBody()) {
      ADD_FAILURE() << "the plane lost its body";
      return vec3_c(1, 1, 1);
    }
    const mat3x3_c& r = p.getOrientation();
    const vec3_c w = p.getBody().getBody()->getAngularVelocity();
    return vec3_c(dot(w, r.getRow(0)), dot(w, r.getRow(1)), dot(w, r.getRow(2)));
  };
  // The pitch rate left from the ground run only decays toward 0; the stick adds nothing.
  float previous = local().x;
  for (int n = 0; n < 10; ++n) {
    step(p, {"up", "left", "strafe_left"});
    EXPECT_LE(local().x, std::max(previous, 0.0f) + 1e-4f);
    EXPECT_NEAR(0.0f, local().z, 1e-3f);
    EXPECT_EQ(0.0f, p.getLastInputs().strafe);
    previous = local().x;
  }
  EXPECT_LE(local().x, 1e-3f);
  while (level.gameTime < p.getTakeoffTime() + 1.1) step(p, {"up", "left"});
  step(p, {"up", "left", "strafe_left"});
  EXPECT_EQ(1.0f, p.getLastInputs().strafe);
  EXPECT_GT(local().x, 0.01f);
  EXPECT_GT(std::fabs(local().z), 0.01f);
}

// The ceiling steers the nose down with a strength growing from 0 at 100 units below the top of
// the player game area to 1 at it: the torque of one sub-step turns a level plane at 5 x the
// sine between the nose and (0, -0.5, 1) times the strength per second. The floor, the area's
// bottom, steers the nose up the same way.
TEST_F(player_flight_test, TheCeilingSteersTheNoseDownHalfStrongFiftyBelowTheTopAndFullyAtIt) {
  struct row {
    float y, pitch;  // pitch: the strength, signed nose-down
  };
  level.withArea = true;
  level.areaMin.y = 1000.0f;
  const float perStrength = 5.0f * 0.5f / std::sqrt(1.25f) * float(STEP);
  const float top = level.areaMax.y, bottom = level.areaMin.y;
  for (const row& r : {row{top - 150, 0}, row{top - 105, 0}, row{top - 95, 0.05f}, row{top - 50, 0.5f}, row{top, 1},
                       row{bottom + 150, 0}, row{bottom + 105, 0}, row{bottom + 95, -0.05f}, row{bottom + 50, -0.5f},
                       row{bottom, -1}}) {
    SCOPED_TRACE(r.y);
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, r.y, 0));
    step(p);
    EXPECT_NEAR(r.pitch * perStrength, localRates(p).x, 0.02f * perStrength);
    EXPECT_NEAR(0.0f, localRates(p).y, 1e-4f);
    objects.clear();
  }
}

// Outside the play-area rectangle the plane turns back toward the centre with strength 3 and
// keeps level; inside it flies straight on.
TEST_F(player_flight_test, OutsideThePlayAreaRectangleThePlaneTurnsBackAtStrengthThree) {
  struct row {
    const char* name;
    float x, z;
    vec3_c turn;  // the angular velocity one sub-step gives, per second
    const char* keys;
  };
  // Toward (-1, 0.2, 0) normalised from a nose along z: a yaw about -y by its x share and a
  // pitch up by 5 x its y share. Behind the nose, toward -z, the turn is a pitch grown to
  // 2 - its size.
  const float side = 3.0f / std::sqrt(1.04f);
  const float back = std::hypot(6000.0f, 550.0f) / 6000.0f;
  const float up = 0.2f / std::sqrt(0.04f + 1.0f / (back * back));
  const row rows[] = {{"inside", 4000, 0, vec3_c(0, 0, 0), ""},
                      {"beyond x", 6000, 0, vec3_c(-5 * 0.2f * side, -side, 0), ""},
                      {"beyond z", 0, 6000, vec3_c(-5 * 3 * (2 - up), 0, 0), ""},
                      {"helicopter-style beyond x", 6000, 0, vec3_c(-5 * 0.2f * side, -side, 0), "steers_heli = true "}};
  level.withArea = true;
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    player_fighter_c& p = flying(std::string(r.keys) + "swing_max_power = 0\n", vec3_c(r.x, 500, r.z));
    step(p);
    const vec3_c w = p.getBody().getBody()->getAngularVelocity() * (1.0f / float(STEP));
    const float tolerance = 0.02f * std::max(1.0f, r.turn.getMagnitude());
    expectNear(r.turn, w, tolerance);
    objects.clear();
  }
}

// The turn back into the play area aims 50 above the plane: past x = 50 at (60, 100, 0) the
// direction is normalize(-60, 150, 0) = (-0.3713907, 0.9284767, 0), kept level at 0.2 up:
// normalize(-0.3713907, 0.2, 0) = (-0.8804509, 0.4741370, 0); the turn (-0.4741370, -0.8804509, 0)
// x 3, its pitch x 5: (-7.1120550, -2.6413527, 0).
TEST_F(player_flight_test, TheTurnBackIntoThePlayAreaAimsFiftyAboveThePlane) {
  level.withArea = true;
  level.areaMin = vec3_c(-50, -1000, -50);
  level.areaMax = vec3_c(50, 3000, 50);
  player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(60, 100, 0));
  step(p);
  const vec3_c w = p.getBody().getBody()->getAngularVelocity() * (1.0f / float(STEP));
  expectNear(vec3_c(-7.1120550f, -2.6413527f, 0), w, 0.02f * 7.6f);
  objects.clear();
}

// A running boost forces full thrust once the level has run more than 3 ticks: before that the
// thrust 0.5 aims at 100 + (300 - 100) x 0.5 = 200 and a plane at 250 slows by air_dec x 0.04 = 1;
// from the fourth tick on it aims at 300 and speeds up by air_acc x 1.5 x 0.04 = 6.
TEST_F(player_flight_test, ABoostForcesFullThrustOnlyAfterTheThirdTick) {
  // The gear and flaps go up from the start, so they take nothing off the top speed.
  saveGearModel();
  bindActions({"thrust up", "boost"});
  struct row {
    int tick;
    float speed;
  } const rows[] = {{1, 249}, {3, 249}, {4, 256}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.tick);
    level.tickCount = r.tick - 1;
    player_fighter_c& p = flying("model = 'gear.vo' swing_max_power = 0 boost_coefficient = 1.5 boost_capacity = 20 "
                                 "boost_points = 20\n",
                                 vec3_c(0, 1500, 0));
    rigid_body_c* body = p.getBody().getBody();
    const vec3_c fast = p.getOrientation().getRow(2) * 250.0f;
    p.setLinearVelocity(fast);
    body->setLinearVelocity(fast);
    step(p, {"boost"});
    ASSERT_EQ(r.tick, level.tickCount);
    ASSERT_TRUE(p.getParams().boosting);
    EXPECT_NEAR(0.5f, p.getLastInputs().thrust, 1e-6f);
    EXPECT_NEAR(r.speed, body->getLinearVelocity().getMagnitude(), 2e-3f);
    objects.clear();
  }
}

// Below min_speed gravity pulls the plane, yet every update turns its velocity back along the nose.
TEST_F(player_flight_test, SlowerThanMinSpeedThePlaneGetsGravityButFliesAlongItsNose) {
  struct row {
    float speed;
    bool gravity;
  };
  for (const row& r : {row{50, true}, row{150, false}}) {
    SCOPED_TRACE(r.speed);
    player_fighter_c& p = flying("swing_max_power = 0\n");
    rigid_body_c* body = p.getBody().getBody();
    // The first step brings the world up to the game time.
    body->setLinearVelocity(p.getOrientation().getRow(2) * 150.0f);
    step(p);
    for (int n = 0; n < 3; ++n) {
      body->setLinearVelocity(p.getOrientation().getRow(2) * r.speed);
      level.gameTime += STEP;
      ++level.tickCount;
      p.update(level.gameTime, level.tickCount);
      const vec3_c v = body->getLinearVelocity();
      EXPECT_NEAR(0.0f, cross(v, p.getOrientation().getRow(2)).getMagnitude(), 1e-3f);
      const float before = v.y;
      world.step(level.gameTime);
      EXPECT_NEAR(r.gravity ? -9.81f * float(STEP) : 0.0f, body->getLinearVelocity().y - before, 1e-3f);
    }
    objects.clear();
  }
}

// Grounded while the gear is not fully down, every update scrapes 10 off damage slot 10.
TEST_F(player_flight_test, ABellyLandingCostsTenOnDamageSlotTenPerUpdate) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  aggregate_c model("fighter");
  model.addObject(geom_object_c::createBox("hull", vec3_c(6, 2, 8), &grey));
  model.addObject(geom_object_c::createBox("wheel_main", vec3_c(0.5f, 0.5f, 0.5f), &grey));
  model.save("wheeled.vo", vfs_c::getCurrent());
  addGround(-1.3f);
  player_fighter_c& p = flying("model = 'wheeled.vo' swing_max_power = 0 wheels_time = 100\n", vec3_c(0, 0, 0));
  ASSERT_NE(object_body_c::PARTS_AT_START, p.getBody().getWheelsState());
  // Slow enough to land, the plane still never touches down on its belly.
  const vec3_c slow = p.getOrientation().getRow(2) * p.getParams().min_speed;
  p.getBody().getBody()->setLinearVelocity(slow);
  step(p);  // the sensors are made
  std::vector<float> energy;
  for (int n = 0; n < 3; ++n) {
    p.getBody().getBody()->setLinearVelocity(slow);
    step(p);
    energy.push_back(p.getEnergy());
    // The scrape pushes the nose up toward (0, 1, 0) with strength 2: 5 x 2 per second.
    if (n == 0) EXPECT_NEAR(-10.0f * float(STEP), localRates(p).x, 0.05f * 10.0f * float(STEP));
    EXPECT_EQ(0.0, p.getTouchdownTime());
  }
  EXPECT_EQ((std::vector<float>{90, 80, 70}), energy);
  objects.clear();

  // With damage areas, slot 10 (the front half of the plan here) takes the scrape, slot 11 (the
  // back half) does not.
  player_fighter_c& q = flying("model = 'wheeled.vo' swing_max_power = 0 wheels_time = 100 parts = { front = { size "
                               "= { 0, 0, 1, 0.5 }, bind = 10 }, back = { size = { 0, 0.5, 1, 1 }, bind = 11 } }\n",
                               vec3_c(0, 0, 0));
  damage_model_c& damage = *q.getDamageModel();
  ASSERT_TRUE(damage.slotElements[10] && damage.slotElements[11]);
  step(q);
  step(q);
  EXPECT_LT(damage.ratios[10], 1.0f);
  EXPECT_EQ(1.0f, damage.ratios[11]);
}

// Slow over a surface that names an object, the plane starts its landing run only on a friendly
// or neutral one; a hostile one never calls "onPlaneStartLand".
TEST_F(player_flight_test, ATouchdownOnAHostileObjectNeverStartsTheLandingRun) {
  // Sides of any size a script may give: a product past the int range is taken by its signs.
  struct row {
    int iff;
    bool killed, lands;
    int own = 1;
  };
  bindActions({"thrust up"});
  for (const row& r : {row{1, false, true}, row{0, false, true}, row{-1, false, false}, row{1, true, false},
                       row{65536, false, true, 65536}, row{INT_MIN, false, false, INT_MAX}}) {
    SCOPED_TRACE(std::to_string(r.iff) + (r.killed ? " killed" : "") + " own " + std::to_string(r.own));
    test_object_c& under = object<test_object_c>("carrier");
    under.setIFF(r.iff);
    if (r.killed) under.kill();
    addGround(-1.3f, "#" + std::to_string(under.getUID()));
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 0, 0));
    p.setIFF(r.own);
    const size_t before = level.calls().size();
    double touchdown = 0.0, runStart = 0.0;
    for (int n = 0; n < 25; ++n) {
      p.getBody().getBody()->setLinearVelocity(p.getOrientation().getRow(2) * p.getParams().min_speed);
      step(p);
      if (!touchdown) touchdown = p.getTouchdownTime();
      if (!runStart && p.getFlightState() == player_fighter_c::FS_ROLLING) runStart = level.gameTime;
    }
    // The run starts with the first update more than half a second after the touchdown.
    if (r.lands) {
      EXPECT_GT(runStart - touchdown, 0.5);
      EXPECT_LE(runStart - touchdown, 0.5 + STEP);
    }
    const std::vector<std::string> landing{"onPlaneStartLand " + std::to_string(p.getUID()) + " " +
                                           std::to_string(under.getUID())};
    const std::vector<std::string> all = level.calls();
    EXPECT_EQ(r.lands ? landing : std::vector<std::string>{}, std::vector<std::string>(all.begin() + before, all.end()));
    EXPECT_EQ(r.lands ? player_fighter_c::FS_ROLLING : player_fighter_c::FS_FLYING, p.getFlightState());
    ground.reset();
    objects.clear();
  }
}

// On land with the thrust axis at one half, a stopped plane settles on placement_y with its
// standing pitch and a level bank, starts when the thrust rises above the last one, and rolls at
// 1.15 x min_speed x thrust with the standing pitch faded by the speed. With the thrust cut it
// slows by grnd_dec while the flaps are down (over land), by 0.35 of it while they go up (over
// the sea, where the rolling plane raises them), and stops below 2 with "onPlaneLanded" and no
// speed left.
TEST_F(player_flight_test, AtHalfThrustThePlaneRollsAtItsShareOfTheTargetAndStopsBelowTwo) {
  struct row {
    const char* name;
    float terrain, slowing;
  };
  saveGearModel();
  bindActions({"thrust up"});
  for (const row& r : {row{"land", 0.2f, 25.0f}, row{"sea", 0.0f, 25.0f * 0.35f}}) {
    SCOPED_TRACE(r.name);
    level.terrainHeight = r.terrain;
    addGround(0.2f);
    player_fighter_c& p = flying("model = 'gear.vo' start_on_ground = true placement_y = 1.5 swing_max_power = 0\n",
                                 vec3_c(0, 0, 0));
    rigid_body_c* body = p.getBody().getBody();
    // Level and banked by 10 degrees at first.
    mat3x3_c banked;
    banked.setRotation(hpb_c(0, 0, 10 * DEG_TO_RAD_F));
    p.setOrientation(banked);
    p.applyTransformation();
    // Held, the key reads as thrust 0.
    for (int n = 0; n < 75; ++n) step(p, {"thrust up"});
    ASSERT_EQ(player_fighter_c::FS_STOPPED, p.getFlightState());
    EXPECT_NEAR(1.7f, body->getTransformation().getTranslation().y, 1e-3f);
    EXPECT_NEAR(-0.15f, hpb_c(p.getOrientation()).p, 3e-3f);
    EXPECT_NEAR(0.0f, hpb_c(p.getOrientation()).b, 3e-3f);
    // Released it reads 0.5, above the last thrust, though below 0.9.
    step(p);
    EXPECT_EQ(0.5f, p.getLastInputs().thrust);
    ASSERT_EQ(player_fighter_c::FS_ROLLING, p.getFlightState());
    for (int n = 0; n < 100; ++n) step(p);
    const float speed = 1.15f * 100.0f * 0.5f;
    EXPECT_NEAR(speed, body->getLinearVelocity().getMagnitude(), 1e-3f);
    const float fade = speed / 100.0f * 0.952381f;
    EXPECT_NEAR((1.0f - fade * fade * fade * fade) * -0.15f, hpb_c(p.getOrientation()).p, 3e-3f);

    const size_t before = level.calls().size();
    std::vector<float> speeds{body->getLinearVelocity().getMagnitude()};
    while (p.getFlightState() == player_fighter_c::FS_ROLLING && speeds.size() < 500) {
      step(p, {"thrust up"});
      speeds.push_back(body->getLinearVelocity().getMagnitude());
    }
    ASSERT_EQ(player_fighter_c::FS_STOPPED, p.getFlightState());
    EXPECT_NEAR(r.slowing * float(STEP), speeds[5] - speeds[6], 1e-3f);
    // The update that stops saw a speed below 2; the one before it did not.
    const size_t last = speeds.size() - 1;
    EXPECT_LT(speeds[last - 1], 2.0f);
    EXPECT_GE(speeds[last - 2], 2.0f);
    EXPECT_EQ(0.0f, speeds[last]);
    const std::vector<std::string> all = level.calls();
    EXPECT_EQ(std::vector<std::string>{"onPlaneLanded " + std::to_string(p.getUID()) + " 0"},
              std::vector<std::string>(all.begin() + before, all.end()));
    objects.clear();
  }
}

// One update of the ground model: on water it accelerates and slows by water_acc (the script's
// "water_acc" sets both), turns at water_yaw with
// water_ang_acc, rolls against the yaw input by water_roll and floats at placement_y x the speed's
// share of min_speed; on land it uses the ground values and stands at placement_y. Only a rolling
// plane turns, and faster than 0.8 x min_speed the take-off protection drops a nose-down pitch
// target and any roll. A plane on a deck is left to the deck.
TEST_F(player_flight_test, TheGroundModelUsesTheWaterOrGroundValuesAndTurnsOnlyWhileRolling) {
  struct row {
    const char* name;
    bool water;
    int state;
    float speed;
    std::vector<std::string> held;
    float forward, height;
    vec3_c rates;
  };
  const float dt = float(STEP);
  const int rolling = player_fighter_c::FS_ROLLING, stopped = player_fighter_c::FS_STOPPED;
  const row rows[] = {
      {"land, rolling, left", false, rolling, 50, {"left"}, 50 + 100 * dt, 1.5f, vec3_c(dt, 0.3f, 0)},
      {"water, rolling, left", true, rolling, 50, {"left"}, 50 + 50 * dt, 1.5f * 0.5f, vec3_c(0, 0.4f, -1 * dt)},
      {"land, rolling fast", false, rolling, 90, {}, 90 - 25 * dt, 1.5f, vec3_c(0, 0, 0)},
      {"water, rolling fast, left", true, rolling, 90, {"left"}, 90 - 50 * dt, 1.5f * 0.9f, vec3_c(0, 0.4f, 0)},
      // The speed's share of min_speed stops at 1.05.
      {"water, rolling at 108", true, rolling, 108, {}, 108 - 50 * dt, 1.5f * 1.05f, vec3_c(0, 0, 0)},
      {"land, stopped, left", false, stopped, 0, {"left"}, 0, 1.5f, vec3_c(dt, 0, 0)},
      // On a deck the model leaves the body alone: still at the origin, still moving.
      {"land, on a deck", false, player_fighter_c::FS_ON_DECK, 5, {}, 5, 0.3f, vec3_c(0, 0, 0)},
  };
  bindActions({"left"});
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    addGround(-0.3f);
    if (r.water) ground->setCategoryBits(0x20);
    // A nose-down standing pitch, which the protection must drop when fast.
    player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5 placement_a = 0.1 swing_max_power = 0 "
                                 "can_land_on_water = true grnd_yaw = 0.3 water_yaw = 0.4 water_roll = 0.5 "
                                 "water_acc = 50 grnd_ang_acc = { 1, 100, 2 } "
                                 "water_ang_acc = { 1, 100, 1 }\n",
                                 vec3_c(0, 0, 0));
    step(p, {"left"});  // the sensors are made
    ASSERT_EQ(player_fighter_c::FS_STOPPED, p.getFlightState());
    p.setFlightState(r.state);
    rigid_body_c* body = p.getBody().getBody();
    mat3x3_c upright;
    upright.setIdentity();
    p.setOrientation(upright);
    p.applyTransformation();
    body->setLinearVelocity(vec3_c(0, 0, r.speed));
    body->setAngularVelocity(vec3_c(0, 0, 0));
    // The protection reads the speed the plane had at the end of the last update.
    p.syncTransform();
    update(p, r.held);
    ASSERT_TRUE(p.getLastInputs().grounded);
    EXPECT_NEAR(r.forward, body->getLinearVelocity().z, 1e-3f);
    EXPECT_NEAR(-0.3f + r.height, body->getTransformation().getTranslation().y, 1e-3f);
    const vec3_c w = body->getAngularVelocity();
    expectNear(r.rates, w, 1e-5f);
    objects.clear();
  }
}

// The air model's speed target at thrust 0.5 lies halfway between min_speed and the top speed,
// both scaled by the dive factor that follows the nose's downward share at a quarter per second;
// the top speed loses flaps_slow_percent and wheels_slow_percent while those parts are not going
// up, and a running boost multiplies it by boost_coefficient with full thrust. The speed moves
// toward it by air_acc (times the boost) or air_dec per second. The debug super speed drops the
// lowest speed to 0 and multiplies the top speed by 10 and the rates by 100.
TEST_F(player_flight_test, TheAirSpeedFollowsThrustDiveLossesAndBoost) {
  struct row {
    const char* name;
    const char* keys;
    float terrain, y;
    bool boost, super, lifted;
    float first, last;
  };
  const int steps = 150;
  const float dive = 0.5f * (1.0f - std::pow(1.0f - float(STEP) * 0.25f, float(steps)));
  const row rows[] = {
      {"cruise", "", 0, 1500, false, false, false, 150, 150},
      {"gear and flaps down", "", 5, 25, false, false, false, 149, (200 * (1 - 0.09f - 0.09f) - 100) * 0.5f + 100},
      // A plane from the ground put in the air: its gear and flaps go up slowly, without loss.
      {"gear and flaps going up", "start_on_ground = true wheels_time = 100 ", 0, 1500, false, false, true, 150, 150},
      {"boost", "boost_coefficient = 1.5 boost_capacity = 20 boost_points = 20 ", 0, 1500, true, false, false, 156,
       300},
      {"dive", "start_rotation = { 0, 30, 0 } ", 0, 1500, false, false, false,
       150 * (1 + 0.15f * 0.5f * float(STEP) * 0.25f), 150 * (1 + 0.15f * dive)},
      {"super speed", "", 0, 1500, false, true, false, 150 + 100 * 100 * float(STEP), 200 * 10 * 0.5f},
      // Diving past a small boost coefficient: the boost factor is the dive factor itself, not their
      // product.
      {"boost in a dive", "boost_coefficient = 1.02 boost_capacity = 20 boost_points = 20 start_rotation = { 0, 30, 0 } ",
       0, 1500, true, false, false, 150 + 100 * 1.02f * float(STEP), 200 * (1 + 0.15f * dive)},
  };
  saveGearModel();
  bindActions({"thrust up", "boost"});
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    level.terrainHeight = r.terrain;
    app_c::getInstance()->getSettings().debug.superSpeed = r.super;
    player_fighter_c& p =
        flying(std::string("model = 'gear.vo' swing_max_power = 0 ") + r.keys + "\n", vec3_c(0, r.y, 0));
    rigid_body_c* body = p.getBody().getBody();
    if (r.lifted) {
      p.setFlightState(player_fighter_c::FS_FLYING);
      mat4x3_c placement;
      placement.setIdentity();
      placement.getTranslation() = vec3_c(0, r.y, 0);
      p.setTransformation(placement);
      p.applyTransformation();
      body->setLinearVelocity(vec3_c(0, 0, 150));
    }
    const std::vector<std::string> held = r.boost ? std::vector<std::string>{"boost"} : std::vector<std::string>{};
    step(p, held);
    EXPECT_NEAR(r.first, body->getLinearVelocity().getMagnitude(), 2e-3f);
    for (int n = 1; n < steps; ++n) step(p, held);
    EXPECT_NEAR(0.5f, p.getLastInputs().thrust, 1e-6f);
    EXPECT_NEAR(r.last, body->getLinearVelocity().getMagnitude(), 2e-2f);
    objects.clear();
  }
  app_c::getInstance()->getSettings().debug.superSpeed = false;
}

// With the stick, the air model turns at air_pitch, air_yaw and air_roll (the roll against the
// yaw input); a released stick brings a bank back at air_roll x bank, less as the pitch input
// grows, and not at all with the nose 0.4 or more up or down.
TEST_F(player_flight_test, TheStickTurnsAtTheAirRatesAndAReleasedStickLevelsTheBank) {
  struct row {
    const char* name;
    const char* rotation;
    std::vector<std::string> held;
    vec3_c rates;
  };
  const float bank = 30.0f * DEG_TO_RAD_F, air_pitch = 1.0471976f, air_yaw = 0.5235988f, air_roll = 1.7453293f;
  const row rows[] = {
      {"left", "0, 0, 0", {"left"}, vec3_c(0, air_yaw, -air_roll)},
      {"up", "0, 0, 0", {"up"}, vec3_c(air_pitch, 0, 0)},
      {"strafe", "0, 0, 0", {"strafe_left"}, vec3_c(0, 0, -air_roll)},
      {"banked", "0, 0, 30", {}, vec3_c(0, 0, -air_roll * bank)},
      {"banked 20 up", "0, -20, 30", {}, vec3_c(0, 0, -air_roll * bank)},
      {"banked 30 up", "0, -30, 30", {}, vec3_c(0, 0, 0)},
      // The levelling stops where the nose's height share reaches 0.4 (about 23.6 degrees).
      {"banked 23 up", "0, -23, 30", {}, vec3_c(0, 0, -air_roll * bank)},
      {"banked 24 up", "0, -24, 30", {}, vec3_c(0, 0, 0)},
      {"banked 24 down", "0, 24, 30", {}, vec3_c(0, 0, 0)},
      {"banked with up", "0, 0, 30", {"up"}, vec3_c(air_pitch, 0, 0)},
  };
  bindActions({"up", "left", "strafe_left"});
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    player_fighter_c& p = flying(std::string("swing_max_power = 0 air_ang_acc = { 100, 100, 100 } start_rotation = { ") +
                                 r.rotation + " }\n");
    update(p, r.held);
    const vec3_c w = localRates(p);
    expectNear(r.rates, w, 1e-4f);
    objects.clear();
  }
}

// The swing adds noise of the game time to the yaw input (damage slot 11 drives its negative half,
// slot 12 the positive one) and to the pitch input (slot 13), each by the slot's lost share; an
// absent slot counts as lost, an intact one does not swing.
TEST_F(player_flight_test, TheSwingGrowsWithTheDamageOfSlotsElevenToThirteen) {
  struct row {
    const char* name;
    bool parts, flaps;
    float s11, s12, s13;
  };
  const float power = 0.7f, frequency = 0.5f, air_pitch = 1.0471976f, air_yaw = 0.5235988f, air_roll = 1.7453293f;
  // Two game times with the yaw noise on either side of 0.
  double times[2] = {0, 0};
  for (double t = 10.0; !times[0] || !times[1]; t += STEP) {
    const float n1 = perlinNoise(frequency * float(t), 2);
    if (n1 < -0.05f && !times[0]) times[0] = t;
    if (n1 > 0.05f && !times[1]) times[1] = t;
  }
  const char* parts = " parts = { a = { size = { 0, 0, 0.3, 0.3 }, bind = 11 }, b = { size = { 0.3, 0.3, 0.6, 0.6 },"
                      " bind = 12 }, c = { size = { 0.6, 0.6, 1, 1 }, bind = 13 } }";
  // The gear model's flaps go up in flight; a model without flaps keeps them at the start
  // (extended), where flaps_stabilize_coeff (0.2) calms the swing.
  const row rows[] = {{"no slots", false, true, 0, 0, 0},
                      {"no slots, flaps extended", false, false, 0, 0, 0},
                      {"intact", true, true, 1, 1, 1},
                      {"slot 13 half", true, true, 1, 1, 0.5f},
                      {"slot 11 lost", true, true, 0, 1, 1},
                      {"slot 12 lost", true, true, 1, 0, 1}};
  saveGearModel();
  for (const row& r : rows) {
    for (double t : times) {
      SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(t));
      player_fighter_c& p = flying(std::string("air_ang_acc = { 100, 100, 100 }") + (r.flaps ? " model = 'gear.vo'" : "") +
                                   (r.parts ? parts : "") + "\n");
      damage_model_c& damage = *p.getDamageModel();
      ASSERT_EQ(r.parts, damage.slotElements[11] && damage.slotElements[12] && damage.slotElements[13]);
      damage.ratios[11] = r.s11;
      damage.ratios[12] = r.s12;
      damage.ratios[13] = r.s13;
      level.gameTime = t - STEP;
      update(p);
      const float n1 = perlinNoise(frequency * float(t), 2), n2 = perlinNoise(frequency * float(t) + 23.0f, 2);
      const float a = power * (r.flaps ? 1.0f : 0.8f);
      const float yaw = a * n1 * (1.0f - (n1 < 0.0f ? r.s11 : r.s12));
      const float pitch = a * n2 * (1.0f - r.s13);
      const vec3_c w = localRates(p);
      EXPECT_NEAR(air_pitch * pitch, w.x, 1e-4f);
      EXPECT_NEAR(air_yaw * yaw, w.y, 1e-4f);
      EXPECT_NEAR(-air_roll * yaw, w.z, 1e-4f);
      objects.clear();
    }
  }
}

// The first update slow over a surface plays that surface's touchdown visual at the ground hit
// point with the plane's horizontal velocity, and its sound there at full volume.
TEST_F(player_flight_test, ATouchdownPlaysTheVisualAndSoundOfTheSurface) {
  struct sound_fx_c : recording_fx_c {
    void playSound(int _uid, const mat4x3_c* _placement, float _volume) override
    {
      char text[64];
      std::snprintf(text, sizeof text, " %g", _volume);
      log.push_back("play sound " + std::to_string(_uid) + place(*_placement) + text);
    }
  };
  struct row {
    uint32_t category;
    const char* name;
  };
  const char* names[] = {"fx_ladowanie_na_terenie", "fx_ladowanie_na_lotniskowcu", "fx_ladowanie_na_wodzie"};
  sound_fx_c fx;
  level.effects = &fx;
  for (const char* name : names) {
    level.visuals[name].effect_file = std::string(name) + ".fx";
    level.sounds[name].sound_file = std::string(name) + ".wav";
  }
  for (const row& r : {row{0x1, names[0]}, row{0x2000, names[1]}, row{0x20, names[2]}}) {
    SCOPED_TRACE(r.name);
    addGround(-1.3f);
    ground->setCategoryBits(r.category);
    fx.log.clear();
    player_fighter_c& p = flying("swing_max_power = 0 can_land_on_water = true\n", vec3_c(0, 0, 0));
    // Every handle is made in turn, so its uid follows from its place in the log.
    auto handle = [&](const std::string& _line) {
      return int(std::find(fx.log.begin(), fx.log.end(), _line) - fx.log.begin()) + fx.nextUid - int(fx.log.size());
    };
    const int visual = handle("create " + std::string(r.name) + ".fx 1");
    const int sound = handle("create sound " + std::string(r.name) + ".wav 1");
    const vec3_c velocity = p.getOrientation().getRow(2) * p.getParams().min_speed;
    p.getBody().getBody()->setLinearVelocity(velocity);
    step(p);  // the sensors are made
    fx.log.clear();
    p.getBody().getBody()->setLinearVelocity(velocity);
    step(p);
    ASSERT_NE(0.0, p.getTouchdownTime());
    const vec3_c hit = p.getLastInputs().groundPoint;
    EXPECT_NEAR(-1.3f, hit.y, 1e-4f);
    char where[64];
    std::snprintf(where, sizeof where, " %g %g %g", hit.x, hit.y, hit.z);
    char moving[64];
    std::snprintf(moving, sizeof moving, " velocity %g 0 %g", p.getLinearVelocity().x, p.getLinearVelocity().z);
    EXPECT_EQ((std::vector<std::string>{"play " + std::to_string(visual) + where + moving,
                                        "play sound " + std::to_string(sound) + where + " 1"}),
              fx.log);
    // Faster again, the plane forgets the touchdown.
    p.getBody().getBody()->setLinearVelocity(velocity * 1.5f);
    step(p);
    EXPECT_EQ(0.0, p.getTouchdownTime());
    objects.clear();
  }
  level.effects = nullptr;
}

// Helicopter-style flight: forward speed steers_heli_max_vel_forward x (1.1 x thrust - 0.1),
// strafe and climb from the strafe and "up" inputs (the climb scaled by the forward share), a
// climb forced up to steers_heli_max_vel_up below steers_heli_min_alt by the fourth power of the
// height missing, a turn at steers_heli_head_vel, and pitch and bank always brought back to level;
// the "boost" key runs the boost.
TEST_F(player_flight_test, HelicopterStyleFlightFollowsItsVelocityTargetsAndLevelsItself) {
  struct row {
    const char* name;
    const char* rotation;
    float y;
    std::vector<std::string> held;
    vec3_c velocity, rates;
  };
  const float l = 1.1f * 0.5f - 0.1f;
  const row rows[] = {
      {"cruise", "0, 0, 0", 500, {}, vec3_c(0, 0, 100 * l), vec3_c(0, 0, 0)},
      {"boost", "0, 0, 0", 500, {"boost"}, vec3_c(0, 0, 100 * l), vec3_c(0, 0, 0)},
      {"strafe, sink and turn", "0, 0, 0", 500, {"strafe_left", "up", "left"}, vec3_c(30, -30 * l, 100 * l),
       vec3_c(0, 1.0471976f, 0)},
      {"half a unit low", "0, 0, 0", 19.5f, {}, vec3_c(0, 0.0625f, 100 * l), vec3_c(0, 0, 0)},
      {"ten units low", "0, 0, 0", 10, {}, vec3_c(0, 30, 100 * l), vec3_c(0, 0, 0)},
      {"tilted", "0, 10, 20", 500, {}, vec3_c(0, 0, 100 * l), vec3_c(-2 * float(STEP), 0, -float(STEP))},
  };
  bindActions({"thrust up", "strafe_left", "up", "left", "boost"});
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    player_fighter_c& p = flying(std::string("steers_heli = true steers_heli_max_acc = { 10000, 10000, 10000 } "
                                             "steers_heli_max_ang_acc = { 2, 100, 1 } boost_capacity = 20 boost_points = 20 "
                                             "start_rotation = { ") +
                                     r.rotation + " }\n",
                                 vec3_c(0, r.y, 0));
    rigid_body_c* body = p.getBody().getBody();
    update(p, r.held);
    // The heading is 0: the heading frame is the world's.
    const vec3_c v = body->getLinearVelocity(), w = body->getAngularVelocity();
    expectNear(r.velocity, v, 1e-3f);
    expectNear(r.rates, w, 1e-4f);
    // The boost runs as in the air model, without changing these targets.
    EXPECT_EQ(r.held == std::vector<std::string>{"boost"}, p.getParams().boosting);
    objects.clear();
  }
}

// steerTowards adds the torque c x the body's inertia, so one physics step changes the angular
// velocity by c x dt: c is the turn toward the direction (grown to 2 - its size when the direction
// is 90 degrees or more away) times the strength, less the angular velocity, with its pitch part
// x 5 and its roll part damped by the yaw rate x 15.
TEST_F(player_flight_test, SteerTowardsTurnsByTheDirectionStrengthAndDampingOfTheRates) {
  struct row {
    const char* name;
    vec3_c direction;
    bool keepLevel;
    float strength;
    vec3_c rates, change;
  };
  const float away = 2.0f - std::sqrt(0.5f), flat = 1.0f / std::sqrt(1.04f);
  const row rows[] = {
      {"135 degrees away", vec3_c(1, 0, -1), false, 1, vec3_c(0, 0, 0), vec3_c(0, away, 0)},
      {"135 degrees away, twice", vec3_c(1, 0, -1), false, 2, vec3_c(0, 0, 0), vec3_c(0, 2 * away, 0)},
      {"kept level", vec3_c(1, 0, 0), true, 1, vec3_c(0, 0, 0), vec3_c(-5 * 0.2f * flat, flat, 0)},
      {"pitching", vec3_c(0, 0, 1), false, 1, vec3_c(0.2f, 0, 0), vec3_c(-1, 0, 0)},
      {"slow yaw", vec3_c(0, 0, 1), false, 1, vec3_c(0, 0.05f, 0), vec3_c(0, -0.05f, -0.5f * 0.05f * 15)},
      {"fast yaw", vec3_c(0, 0, 1), false, 1, vec3_c(0, 0.2f, 0), vec3_c(0, -0.2f, -0.2f * 15)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    player_fighter_c& p = flying("swing_max_power = 0\n");
    step(p);  // the world catches up with the game time
    rigid_body_c* body = p.getBody().getBody();
    ASSERT_NEAR(0.0f, body->getAngularVelocity().getMagnitude(), 1e-6f);
    body->setAngularVelocity(r.rates);
    p.syncTransform();
    p.steerTowards(r.direction, r.keepLevel, r.strength);
    world.step(level.gameTime += STEP);
    const vec3_c change = (body->getAngularVelocity() - r.rates) * (1.0f / float(STEP));
    const float tolerance = 0.02f * std::max(1.0f, r.change.getMagnitude());
    expectNear(r.change, change, tolerance);
    objects.clear();
  }
}

// Boosting widens view 0 from 60 to 70 degrees at 0.25 rad/s and the cockpit with it; afterwards
// it narrows at 0.3 rad/s. The berserk level fades in with the boost and out after it.
TEST_F(player_flight_test, TheBoostWidensTheViewAndFadesTheBerserkLevelInAndOut) {
  bindActions({"boost"});
  level.berserk = 0.0f;
  player_fighter_c& p = flying("swing_max_power = 0 boost_capacity = 20 boost_points = 20 "
                               "berserk_speed_border = 10000\n",
                               vec3_c(0, 1500, 0));
  step(p, {"boost"});
  ASSERT_TRUE(p.getParams().boosting);
  EXPECT_NEAR(1.0471976f + 0.25f * float(STEP), level.camera.fov, 1e-5f);
  EXPECT_NEAR(level.camera.fov + p.getParams().cockpit_fov - 1.0471976f, level.hud.cockpitFov, 1e-5f);
  EXPECT_NEAR(0.5f * float(STEP), level.berserk, 1e-5f);
  for (int n = 0; n < 60; ++n) step(p, {"boost"});
  EXPECT_NEAR(1.2217305f, level.camera.fov, 1e-5f);
  EXPECT_NEAR(1.0f, level.berserk, 1e-5f);
  step(p);
  EXPECT_NEAR(1.2217305f - 0.3f * float(STEP), level.camera.fov, 1e-5f);
  EXPECT_NEAR(1.0f - 0.25f * float(STEP), level.berserk, 1e-5f);
  for (int n = 0; n < 40; ++n) step(p);
  EXPECT_NEAR(1.0471976f, level.camera.fov, 1e-5f);
}

// Past blur_start x max_speed_init the radial blur grows with the speed; below it is cleared.
// Past the berserk speed border the berserk level follows the speed even without boost.
TEST_F(player_flight_test, SpeedDrivesTheRadialBlurAndTheBerserkLevel) {
  struct row {
    float speed, blur, berserk;
  };
  // max_speed_init 200: the blur starts at 100, the berserk speed share at 150.
  for (const row& r : {row{90, 0, 0}, row{150, 0.5f, 0}, row{175, 0.75f, 0.4f}}) {
    SCOPED_TRACE(r.speed);
    level.blur = 0.3f;
    level.berserk = 0.0f;
    player_fighter_c& p = flying("swing_max_power = 0 blur_start = 0.5 blur_coeff = 1 berserk_speed_border = 150 "
                                 "berserk_speed_max = 0.8\n");
    step(p);
    p.getBody().getBody()->setLinearVelocity(p.getOrientation().getRow(2) * r.speed);
    p.getBody().getBody()->setGravityMode(false);
    p.syncTransform();
    ASSERT_NEAR(r.speed, p.getLinearSpeed(), 1e-3f);
    level.gameTime += STEP;
    p.update(level.gameTime, ++level.tickCount);
    EXPECT_NEAR(r.blur, level.blur, 1e-3f);
    EXPECT_NEAR(r.berserk, level.berserk, 1e-3f);
    objects.clear();
  }
}

// The shock shakes view 0's camera by position only from outside, and pulses the cockpit views.
TEST_F(player_flight_test, ShockShakesTheOutsideCameraOrPulsesTheCockpit) {
  bindActions({"fire"});
  player_fighter_c& p = flying("swing_max_power = 0 shock_max_pow = 2 shock_guns_influence = 0.25 "
                               "shock_speed_influence = 0 shock_damage_influence = 0 shock_boost_influence = 0\n");
  step(p);
  EXPECT_EQ(0.0f, level.camera.noise[1]);
  EXPECT_EQ(0.0f, level.camera.noise[0]);
  step(p, {"fire"});
  ASSERT_TRUE(p.isFiring());
  EXPECT_NEAR(2.0f * 0.25f, level.camera.noise[1], 1e-6f);
  EXPECT_EQ(0.0f, level.camera.noise[0]);
  EXPECT_TRUE(level.hud.pulses.empty());
}

// The gun lights join the level scene under the plane's model only while the guns fire, and
// flicker there with one brightness for all.
TEST_F(player_flight_test, GunLightsShineInTheSceneOnlyWhileTheGunsFire) {
  saveThreeGunModel();
  bindActions({"fire"});
  level.dynamicLights = true;
  level.lodQuality = 1;
  player_fighter_c& p = flying("model = 'guns.vo' swing_max_power = 0\n");
  ASSERT_EQ(2u, p.getGunLights().size());
  step(p);
  EXPECT_EQ(0, scene.countLights());
  step(p, {"fire"});
  ASSERT_TRUE(p.isFiring());
  ASSERT_EQ(2, scene.countLights());
  const color_c& c = p.getGunLights()[0]->getColor();
  EXPECT_EQ(c.r, c.g);
  EXPECT_EQ(c.r, p.getGunLights()[1]->getColor().r);
  // The brightness is |noise(game time x 10)| of two octaves.
  EXPECT_FLOAT_EQ(std::fabs(perlinNoise(float(level.gameTime) * 10.0f, 2)), c.r);
  EXPECT_EQ(p.getBody().getModel(), p.getGunLights()[0]->getParent());
  step(p, {"fire"});
  EXPECT_EQ(2, scene.countLights());
  EXPECT_FLOAT_EQ(std::fabs(perlinNoise(float(level.gameTime) * 10.0f, 2)), p.getGunLights()[0]->getColor().b);
  step(p);
  EXPECT_EQ(0, scene.countLights());
  EXPECT_EQ(nullptr, p.getGunLights()[0]->getOwner());
}

// --- The player's plane on a carrier deck.

// A carrier that records the messages it gets.
class logging_carrier_c : public boat_c {
public:
  using boat_c::boat_c;
  int onMessage(int _code, float _value, game_object_c* _data) override
  {
    messages.push_back(_code);
    return boat_c::onMessage(_code, _value, _data);
  }
  std::vector<int> messages;
};

class deck_start_test : public player_flight_test {
protected:
  void SetUp() override
  {
    player_flight_test::SetUp();
    static bool registered = false;
    registerObjectTypeOnce(registered, "logging_carrier_c", OBJ_BOAT, makeGameObject<logging_carrier_c>);
  }
  // A carrier whose flat deck (top at y = 0 of the model) is 40 wide and 300 long, with one
  // carriage node at z = -100 turned by _heading; the plane script "player" gives is _plane.
  logging_carrier_c& carrier(float _heading, const vec3_c& _at, const std::string& _plane)
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    aggregate_c model("carrier");
    geom_object_c* hull = geom_object_c::createBox("hull", vec3_c(40, 10, 300), &grey);
    hull->setTranslation(vec3_c(0, -5, 0));
    model.addObject(hull);
    null_object_c* carriage = model.addObject(new null_object_c("carriage"));
    carriage->setTranslation(vec3_c(0, 0, -100));
    carriage->setRotation(hpb_c(_heading, 0, 0));
    model.save("carrier.vo", vfs_c::getCurrent());
    writeFile("deck_fighter.lua", std::string(PLANE) + DYNAMICS + _plane);
    level.selectedPlane = "deck_fighter";
    const std::string text = "type = 'logging_carrier_c' category = 0x2000 model = 'carrier.vo' model_coll = 'box' "
                             "material = 1 energy = 1000 max_speed_init = 10 carriages = {'carriage'}\n";
    return *static_cast<logging_carrier_c*>(
        objects.spawnObject("c", "c.lua", text.c_str(), &_at, nullptr, nullptr, 1));
  }
  player_fighter_c* deckPlane(boat_c& _carrier)
  {
    return dynamic_cast<player_fighter_c*>(objects.getObject(_carrier.getDeck().carriages[0]->plane));
  }
};

TEST_F(deck_start_test, ThePlayersPlaneStandsOnItsNodeAtThePlacementPitchMovingWithTheBoat) {
  const float heading = 0.5f, pitch = 0.1f;
  logging_carrier_c& c = carrier(heading, vec3_c(10, 0, 20), "placement_a = 0.1\n");
  c.setLinearVelocity(vec3_c(0, 0, 4));
  c.setAngularVelocity(vec3_c(0, 0.02f, 0));
  c.aiAddPlanes("player", 1);
  player_fighter_c* p = deckPlane(c);
  ASSERT_NE(nullptr, p);
  EXPECT_EQ("player", p->getName());
  EXPECT_EQ(player_fighter_c::FS_ON_DECK, p->getFlightState());
  // The node's heading and the plane's own placement pitch.
  const hpb_c angles(p->getOrientation());
  EXPECT_NEAR(heading, angles.h, 1e-4f);
  EXPECT_NEAR(pitch, angles.p, 1e-4f);
  EXPECT_NEAR(0.0f, angles.b, 1e-4f);
  // Raised by half its height and 0.01, moved back along its nose by half its length.
  const vec3_c size = p->getModelSize();
  const vec3_c nose = p->getOrientation().getRow(2);
  const vec3_c expected = vec3_c(10, 0, 20 - 100) + vec3_c(0, size.y * 0.5f + 0.01f, 0) - nose * (size.z * 0.5f);
  expectNear(expected, p->getPosition(), 1e-3f);
  EXPECT_EQ(vec3_c(0, 0, 4), p->getLinearVelocity());
  EXPECT_EQ(vec3_c(0, 0.02f, 0), p->getAngularVelocity());
  expectNear(expected, p->getBody().getBody()->getTransformation().getTranslation(), 1e-3f);
}

TEST_F(deck_start_test, AStationaryCarrierLaunchesThePlayersPlaneAtFullThrust) {
  bindActions({"thrust up"});
  level.tickCount = 10;
  // Take-off at 1.1 x 20: a run of a few units on a deck of 300.
  logging_carrier_c& c = carrier(0.0f, vec3_c(0, 0, 0), "min_speed = 20 grnd_acc = 100\n");
  c.aiAddPlanes("player", 1);
  player_fighter_c* p = deckPlane(c);
  ASSERT_NE(nullptr, p);
  c.aiStartPlanes(1);
  std::vector<int> states;
  int flying = 0;
  for (int n = 1; n <= 400 && !flying; ++n) {
    level.gameTime += STEP;
    ++level.tickCount;
    actions.updateActions(inputTime += float(STEP));
    auto note = [&] {
      if (states.empty() || states.back() != p->getFlightState()) states.push_back(p->getFlightState());
    };
    c.update(level.gameTime, 1);
    note();
    p->update(level.gameTime, std::min(level.tickCount, 100));
    note();
    world.step(level.gameTime);
    if (p->getFlightState() == player_fighter_c::FS_FLYING) flying = n;
  }
  ASSERT_NE(0, flying);
  // On the deck through the 5 s stroke, then stopped by the start message, rolling, flying.
  EXPECT_EQ((std::vector<int>{player_fighter_c::FS_ON_DECK, player_fighter_c::FS_STOPPED, player_fighter_c::FS_ROLLING,
                              player_fighter_c::FS_FLYING}),
            states);
  EXPECT_GT(flying * STEP, 5.0);
  // It left from the deck and over it: the run fits.
  EXPECT_LT(p->getPosition().z, 150.0f);
  EXPECT_GT(p->getPosition().y, 0.0f);
  // The plane held the deck while it rolled on it and let go once it flew.
  EXPECT_EQ((std::vector<int>{boat_c::MSG_HOLD_ON, boat_c::MSG_HOLD_OFF}), c.messages);
  EXPECT_FALSE(c.isHolding());
}

// --- Controls gating, network and aiming.

TEST_F(player_flight_test, TheInGameMenuTakesTheControlsButNotTheSideSwitch) {
  bindActions({"up", "left", "fire", "objective"});
  player_fighter_c& p = flying("swing_max_power = 0\n");
  level.menuShown = true;
  step(p, {"up", "left", "fire"});
  EXPECT_FALSE(p.getLastInputs().controls);
  EXPECT_EQ(0.0f, p.getLastInputs().pitch);
  EXPECT_EQ(0.0f, p.getLastInputs().yaw);
  EXPECT_FALSE(p.isFiring());
  // "objective" moves the pilot to the other side in a network game only, menu or not.
  step(p, {"objective"});
  EXPECT_EQ(0, level.sideSwitches);
  level.session = true;
  step(p);
  step(p, {"objective"});
  EXPECT_EQ(1, level.sideSwitches);
  level.menuShown = false;
  step(p, {"up", "left"});
  EXPECT_TRUE(p.getLastInputs().controls);
  EXPECT_EQ(1.0f, p.getLastInputs().pitch);
  EXPECT_EQ(1.0f, p.getLastInputs().yaw);
}

// With the menu open the view player's camera still follows: look pitch and follow speed come
// every update; the rotors of the body and the cockpit turn with the speed share.
TEST_F(player_flight_test, TheCameraFollowsAndTheRotorsTurnWhileTheMenuIsOpen) {
  bindActions({"up"});
  player_fighter_c& p = flying("swing_max_power = 0 max_speed_init = 300\n");
  level.menuShown = true;
  level.camera.speed = -1.0f;
  const float speed = p.getLinearSpeed();
  step(p, {"up"});
  EXPECT_NE(-1.0f, level.camera.speed);
  EXPECT_EQ(0.0f, level.camera.look.p);
  EXPECT_NEAR(speed / 300.0f, level.hud.rotorThrottle, 1e-5f);
}

TEST_F(player_flight_test, ANetworkGameSendsTheMotionAtMostEveryNinetyMillisecondsAndEachTriggerChange) {
  bindActions({"fire"});
  player_fighter_c& p = flying("swing_max_power = 0\n");
  for (int n = 0; n < 5; ++n) step(p, {"fire"});
  EXPECT_TRUE(level.unitStates.empty());
  EXPECT_TRUE(level.triggers.empty());

  level.session = true;
  for (int n = 0; n < 30; ++n) step(p, n < 10 ? std::vector<std::string>{"fire"} : std::vector<std::string>{});
  // Sub-steps of 0.04 s: every third one sends.
  ASSERT_EQ(10u, level.unitStates.size());
  for (size_t i = 1; i < level.unitStates.size(); ++i)
    EXPECT_NEAR(0.12, level.unitStates[i] - level.unitStates[i - 1], 1e-9);
  // The trigger was already on when the session began: only its release is sent.
  EXPECT_EQ(std::vector<bool>{false}, level.triggers);
  step(p, {"fire"});
  step(p, {"fire"});
  EXPECT_EQ((std::vector<bool>{false, true}), level.triggers);
}

// The guns' target and the limited lead of the sight, from the plane's own eye (the level gives
// no camera): a target 150 ahead crossing at 100 is met at 30 aside by rounds of speed 500.
class player_aim_test : public player_flight_test {
protected:
  void SetUp() override
  {
    player_flight_test::SetUp();
    script_c data;
    data.load("levels/initialize.lua", nullptr,
              "gb = {type = 1, mask = 16, power = 10, speed = 500, range = 600}\n"
              "bullet_types = {'gb'}\n"
              "mg = {type = 1, bullet = 1, period = 0.5}\n"
              "machine_guns = {'mg'}\n");
    data.call(nullptr, 0);
    library.readScript(data, 1);
    bullets.readConfig(data);
    level.library = &library;
    level.bullets = &bullets;
    level.givesViewCamera = false;
    bindActions({"look", "fire"});
  }
  void TearDown() override
  {
    level.library = nullptr;
    level.bullets = nullptr;
    player_flight_test::TearDown();
  }
  // An enemy at _at crossing along x.
  test_object_c& enemy(const vec3_c& _at)
  {
    test_object_c& t = object<test_object_c>("enemy");
    t.setCategory(0x2);
    t.setIFF(-1);
    t.setEnergy(100, 0);
    t.setPosition(_at);
    t.setLinearVelocity(vec3_c(100, 0, 0));
    // The radius queries see it from the next grid fill on.
    objects.setObjTable();
    return t;
  }
  weapon_library_c library;
  bullet_manager_c bullets{level};
};

TEST_F(player_aim_test, TheAimLeadsTheGunTargetAtMostTheSightCorrectionOffTheAimingLine) {
  struct row {
    float correction;
    float offLine;  // distance of the aim point from the aiming line
    int flags;
  };
  const row rows[] = {
      {100.0f, -1.0f, 4},  // within reach: the intercept point itself
      {20.0f, 20.0f, 4},   // cut to the correction, more than half of the lead kept
      {10.0f, 10.0f, 5},   // less than half kept: the limit flag
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.correction);
    level.sightCorrection = r.correction;
    player_fighter_c& p = flying("machine_gun = 1 swing_max_power = 0\n");
    test_object_c& t = enemy(vec3_c(0, 500, 150));
    step(p);
    const player_fighter_c::flight_inputs_s& in = p.getLastInputs();
    ASSERT_EQ(t.getUID(), in.gunTarget);
    const vec3_c c = in.camera;
    vec3_c intercept;
    const float time = (t.getPosition() - c).getMagnitude() / 500.0f;
    intercept = t.getPosition() + t.getLinearVelocity() * time;
    const vec3_c onLine = c + in.freeAimDirection * (intercept - c).getMagnitude();
    if (r.offLine < 0.0f)
      EXPECT_NEAR(0.0f, (in.aimPoint - intercept).getMagnitude(), 1e-3f);
    else
      EXPECT_NEAR(r.offLine, (in.aimPoint - onLine).getMagnitude(), 1e-3f);
    EXPECT_EQ(r.flags, in.aimFlags);
    // The display gets the steering mode, the flags, the three points and the lock.
    EXPECT_EQ(0, level.hud.frame.mode);
    EXPECT_EQ(r.flags, level.hud.frame.flags);
    EXPECT_EQ(in.freeAimPoint, level.hud.frame.freeAim);
    EXPECT_EQ(in.noseAimPoint, level.hud.frame.nose);
    EXPECT_EQ(in.aimPoint, level.hud.frame.aim);
    EXPECT_EQ(&t, level.hud.frame.lock);
    // The aiming lines are 100000 long.
    EXPECT_NEAR(100000.0f, (in.noseAimPoint - c).getMagnitude(), 1.0f);
    objects.clear();
  }
}

TEST_F(player_aim_test, WithoutFreeAimTheGunsAimAlongTheNoseAndNoTargetIsChosen) {
  player_fighter_c& p = flying("machine_gun = 1 swing_max_power = 0\n");
  enemy(vec3_c(0, 500, 150));
  step(p, {"look"});
  const player_fighter_c::flight_inputs_s& in = p.getLastInputs();
  EXPECT_FALSE(in.freeAim);
  EXPECT_EQ(0u, in.gunTarget);
  EXPECT_EQ(player_fighter_c::AIM_NOSE, in.aimFlags);
  EXPECT_EQ(in.noseAimPoint, in.aimPoint);
  EXPECT_EQ(nullptr, level.hud.frame.lock);
}

TEST_F(player_aim_test, TheGunTargetStaysLockedAQuarterSecondAfterItIsLost) {
  player_fighter_c& p = flying("machine_gun = 1 swing_max_power = 0\n");
  test_object_c& t = enemy(vec3_c(0, 500, 150));
  step(p);
  ASSERT_EQ(&t, p.getLockTarget());
  const double seen = level.gameTime;
  // Far behind the plane it is no gun target any more; the lock still leads the sight to it.
  t.setPosition(vec3_c(0, 500, -1500));
  int held = 0;
  while (p.getLockTarget() && level.gameTime < seen + 1.0) {
    step(p);
    if (p.getLockTarget()) {
      ++held;
      EXPECT_EQ(0u, p.getLastInputs().gunTarget);
      EXPECT_TRUE(p.getLastInputs().aimFlags & player_fighter_c::AIM_INTERCEPT);
    }
  }
  // 0.04 s steps: held through 0.24 s, dropped at 0.28 s.
  EXPECT_EQ(6, held);
  EXPECT_EQ(0, p.getLastInputs().aimFlags & player_fighter_c::AIM_INTERCEPT);
}

TEST_F(player_flight_test, ACollisionContactDestroysAFragilePlaneThroughItsHitPath) {
  for (bool handler : {false, true}) {
    SCOPED_TRACE(handler);
    object_collisions_c collisions(&level);
    level.collisions = handler ? &collisions : nullptr;
    level.berserk = level.blur = -1.0f;
    player_fighter_c& p = flying("swing_max_power = 0\n");
    p.setFragile(true);
    shape_c block("block", aa_box_c(vec3_c(-20, 480, -20), vec3_c(20, 520, 20)), &world, nullptr);
    block.setCategoryBits(0x2);
    block.enable(true);
    step(p);
    step(p);
    EXPECT_EQ(handler, p.isKilled());
    if (handler) {
      EXPECT_EQ(0.0f, level.berserk);
      EXPECT_EQ(0.0f, level.blur);
    }
    level.collisions = nullptr;
    objects.clear();
  }
}

// --- The heads-up display feed.

// Every update hands the display the altitude over the terrain, the speed, the boost share and
// the text panel, also when the plane is not in view 0; a plane without a boost shows it full.
TEST_F(player_flight_test, TheHudGetsAltitudeSpeedBoostAndTheTextPanelEachUpdate) {
  struct row {
    float capacity, points;
  };
  for (const row& r : {row{20.0f, 5.0f}, row{0.0f, 0.0f}}) {
    SCOPED_TRACE(r.capacity);
    level.hud = fighter_hud_c();
    level.terrainHeight = 120.0f;
    player_fighter_c& p = flying("swing_max_power = 0 boost_recharge = 1\n", vec3_c(0, 500, 0));
    level.viewObject = nullptr;
    p.getParams().boost_capacity = r.capacity;
    p.getParams().boost_points = r.points;
    step(p);
    step(p);
    EXPECT_EQ(2, level.hud.panels);
    EXPECT_EQ(p.getLastInputs().altitude, level.hud.altitude);
    EXPECT_NEAR(380.0f, level.hud.altitude, 2.0f);
    ASSERT_GT(level.hud.speed, 1.0f);
    EXPECT_NEAR(p.getLinearSpeed(), level.hud.speed, 1.0f);
    // The boost recharged by one update before the display saw it.
    const float share = r.capacity != 0.0f ? p.getParams().boost_points / r.capacity : 1.0f;
    EXPECT_FLOAT_EQ(share, level.hud.boost);
    if (r.capacity != 0.0f) EXPECT_NEAR(0.25f + 2 * 0.04f / 20.0f, level.hud.boost, 1e-5f);
    EXPECT_TRUE(level.hud.boostLocked);
    // The panel's numbers are the same values truncated.
    EXPECT_EQ(100, level.hud.data.energy);
    EXPECT_EQ(int(level.hud.speed), level.hud.data.speed);
    EXPECT_EQ(int(level.hud.altitude), level.hud.data.altitude);
    EXPECT_EQ(p.getActiveWeapon(), level.hud.data.weaponKind);
    EXPECT_EQ(0, level.hud.data.ammo);
    objects.clear();
  }
}

// The heat gauge climbs at the heat rate while the guns fire and is lit; an overheat shows 1 with
// the lamp dark, the heat then falls at the cooling rate until the guns are free again at 0.5.
TEST_F(player_flight_test, TheHeatGaugeClimbsWhileFiringAndShowsTheOverheatUntilHalfCooled) {
  bindActions({"fire"});
  player_fighter_c& p = flying("swing_max_power = 0\n");
  step(p);
  EXPECT_EQ(0.0f, level.hud.heat);
  EXPECT_TRUE(level.hud.heatLocked);
  // The first firing update starts the count: the gauge shows the heat of the updates after it.
  for (int n = 0; n < 50; ++n) step(p, {"fire"});
  EXPECT_NEAR(p.getHeatRate() * 49 * STEP, level.hud.heat, 1e-4);
  EXPECT_TRUE(level.hud.heatLocked);
  while (p.isFiring()) step(p, {"fire"});
  EXPECT_EQ(1.0f, level.hud.heat);
  EXPECT_FALSE(level.hud.heatLocked);
  step(p, {"fire"});
  EXPECT_NEAR(1.0 - p.getCoolRate() * STEP, level.hud.heat, 1e-4);
  EXPECT_FALSE(level.hud.heatLocked);
  while (!level.hud.heatLocked) step(p, {"fire"});
  EXPECT_EQ(0.5f, level.hud.heat);
  EXPECT_FALSE(p.isFiring());
  // The update that fires again still cools from the silent one before it.
  step(p, {"fire"});
  EXPECT_TRUE(p.isFiring());
  EXPECT_NEAR(0.5 - p.getCoolRate() * STEP, level.hud.heat, 1e-4);
  EXPECT_TRUE(level.hud.heatLocked);
}

// The weapon indicator and the counters show the active weapon as the update found it before
// firing: ready with its rounds, then reloading with one round less, ready again after the load
// time, and empty.
TEST_F(player_flight_test, TheWeaponIndicatorAndCountersShowTheActiveWeaponBeforeTheShot) {
  static bool registered = false;
  registerObjectTypeOnce(registered, "hud_round_c", 64, makeGameObject<test_object_c>);
  writeFile("p_round.lua", "type = 'hud_round_c' max_speed_init = 100 time_to_live = 10 range = 5\n");
  script_c data;
  data.load("levels/initialize.lua", nullptr,
            "aa = {type = 1, kind = 1, missile = 'p_round.lua', load_time = 1, ammo_medium = 2}\n"
            "weapons = {'aa'}\n");
  data.call(nullptr, 0);
  weapon_library_c library;
  library.readScript(data, 1);
  level.library = &library;
  bindActions({"fire secondary"});
  player_fighter_c& p = flying("swing_max_power = 0\n");
  step(p);
  EXPECT_EQ(0, level.hud.weaponState);  // nothing installed
  EXPECT_EQ(0, level.hud.ammo);
  p.installWeapon(1);
  p.activateWeapon(1);
  struct row {
    std::vector<std::string> held;
    int updates, state, ammo;
  };
  const row rows[] = {
      {{}, 1, 2, 2},
      {{"fire secondary"}, 1, 2, 2},  // fires after the display got the state
      {{}, 1, 1, 1},
      {{}, 25, 2, 1},
      {{"fire secondary"}, 1, 2, 1},
      {{}, 1, 0, 0},
  };
  for (const row& r : rows) {
    for (int n = 0; n < r.updates; ++n) step(p, r.held);
    SCOPED_TRACE(level.gameTime);
    EXPECT_EQ(r.state, level.hud.weaponState);
    EXPECT_EQ(r.ammo, level.hud.ammo);
    EXPECT_EQ(r.ammo, level.hud.data.ammo);
    EXPECT_EQ(1, level.hud.data.weaponKind);
  }
  objects.clear();
  level.library = nullptr;
}

// With the object stats on for the plane's type, the plane queues its engine and boost sound
// inputs at its screen point in view 0, only when it lies more than 1 in front of the camera.
TEST_F(player_flight_test, TheDebugOverlayShowsTheEngineInputsOnlyForItsTypeInFrontOfTheCamera) {
  struct reset_s {
    ~reset_s() { level_services_c::setCurrent(nullptr); }
  } reset;
  level_services_c::setCurrent(&level);
  struct row {
    uint32_t types;
    vec3_c at;
    bool shown;
  };
  const row rows[] = {
      {OBJ_PLAYER_FIGHTER, vec3_c(20, 40, 300), true},
      {OBJ_PLAYER_FIGHTER | OBJ_BUILDING, vec3_c(-20, 10, 300), true},
      {OBJ_BUILDING, vec3_c(20, 40, 300), false},
      {OBJ_PLAYER_FIGHTER, vec3_c(0, 40, -300), false},  // behind
      {OBJ_PLAYER_FIGHTER, vec3_c(0, 10, 0.5f), false},  // in front, but not beyond 1
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.at.z);
    level.statsTypes = r.types;
    level.debugLines.clear();
    player_fighter_c& p = flying("swing_max_power = 0\n", r.at);
    // Without the physics step the plane stays where the overlay saw it.
    level.gameTime += STEP;
    p.update(level.gameTime, 10);
    if (!r.shown) {
      EXPECT_TRUE(level.debugLines.empty());
    } else {
      ASSERT_EQ(1u, level.debugLines.size());
      const player_fighter_params_c& q = p.getParams();
      const float engine = (p.getLinearSpeed() - q.min_speed) / q.max_speed * 1.15f + 0.4f;
      char text[64];
      std::snprintf(text, sizeof text, "spd: %.2f\nboost_spd: %.2f", engine, 0.0f);
      EXPECT_EQ(text, level.debugLines[0].second);
      const vec4_c v = vec4_c(p.getPosition(), 1.0f) * level.viewCamera.getViewProjectionMatrix();
      EXPECT_FLOAT_EQ((v.x / v.w + 1.0f) / 2.0f, level.debugLines[0].first.x);
      EXPECT_FLOAT_EQ(0.5f - v.y / v.w / 2.0f, level.debugLines[0].first.y);
    }
    objects.clear();
  }
}

// --- The steps the update runs, one by one.

// The crash test: below -0.5 (the sea) or more than 2 under the terrain height the plane is hit
// with 10000000 and dies; just above either limit it flies on.
TEST_F(player_flight_test, TheCrashTestHitsBelowTheSeaOrTwoUnderTheTerrain) {
  struct row {
    float terrain, y;
    bool crashes;
  };
  for (const row& r : {row{0, -0.45f, false}, row{0, -0.55f, true}, row{100, 98.05f, false}, row{100, 97.95f, true}}) {
    SCOPED_TRACE(r.y);
    level.terrainHeight = r.terrain;
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, r.y, 0));
    p.getBody().getBody()->setGravityMode(false);
    level.gameTime += STEP;
    p.update(level.gameTime, ++level.tickCount);
    EXPECT_EQ(r.crashes, p.isKilled());
    objects.clear();
  }
}

// A collision impact drops a standing plane: it falls for half a second with the flight models
// skipped, and rolls at the first update after that, still upright over the ground.
TEST_F(player_flight_test, AnImpactDropsTheStandingPlaneWhichRollsAgainHalfASecondLater) {
  addGround(-0.3f);
  level.tickCount = 10;
  player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5 swing_max_power = 0\n", vec3_c(0, 0, 0));
  level.viewObject = nullptr;
  p.getParams().can_land_on_water = false;
  step(p);
  step(p);
  const double impact = level.gameTime;
  game_object_c::sendObjectMessage(&p, player_fighter_c::MSG_IMPACT, 0, nullptr);
  ASSERT_EQ(player_fighter_c::FS_FALLING, p.getFlightState());
  for (int n = 1; n <= 13; ++n) {
    step(p);
    SCOPED_TRACE(level.gameTime - impact);
    EXPECT_EQ(level.gameTime - impact < 0.5 ? player_fighter_c::FS_FALLING : player_fighter_c::FS_ROLLING,
              p.getFlightState());
  }
}

// A plane that falls onto a surface named "#uid" holds that object with message 108.
TEST_F(player_flight_test, AFallingPlaneHoldsTheObjectItsGroundRayNames) {
  sized_object_c& deck = object<sized_object_c>("deck");
  deck.setEnergy(100, 0);
  deck.setExtent(100);  // the plane stays within its reach of 60
  addGround(-1.3f, "#" + std::to_string(deck.getUID()));
  player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 0, 0));
  level.viewObject = nullptr;
  step(p);  // the sensors are made
  EXPECT_EQ(nullptr, p.getHookedObject());
  p.setFlightState(player_fighter_c::FS_FALLING);
  // Slow, so that the roll it turns to does not take off at once.
  p.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 0));
  level.gameTime += STEP;
  p.update(level.gameTime, ++level.tickCount);
  EXPECT_EQ(&deck, p.getHookedObject());
  EXPECT_EQ(std::vector<int>{player_fighter_c::MSG_HOLD_DECK}, deck.messages);
  // Farther than 0.6 x the extent from the deck the plane lets go; nearer it holds on.
  for (float away : {55.0f, 65.0f}) {
    SCOPED_TRACE(away);
    deck.messages.clear();
    deck.setPosition(p.getPosition() + vec3_c(0, 0, away));
    step(p);
    EXPECT_EQ(away < 60.0f ? &deck : nullptr, p.getHookedObject());
    EXPECT_EQ(away < 60.0f ? std::vector<int>{} : std::vector<int>{player_fighter_c::MSG_RELEASE_DECK}, deck.messages);
  }
  deck.setPosition(p.getPosition());
  step(p);
  ASSERT_EQ(&deck, p.getHookedObject());
  deck.messages = {player_fighter_c::MSG_HOLD_DECK};
  // Flying, it lets go of the deck.
  p.setFlightState(player_fighter_c::FS_FLYING);
  p.getParams().steers_heli = true;  // no ground under a helicopter-style plane: no new hold
  level.gameTime += STEP;
  p.update(level.gameTime, ++level.tickCount);
  EXPECT_EQ(nullptr, p.getHookedObject());
  EXPECT_EQ((std::vector<int>{player_fighter_c::MSG_HOLD_DECK, player_fighter_c::MSG_RELEASE_DECK}), deck.messages);
}

// A new hold lets go of the old deck with message 109, but a deck destroyed meanwhile is only
// forgotten.
TEST_F(player_flight_test, ANewHoldReleasesTheOldDeckUnlessItWasDestroyed) {
  player_fighter_c& p = flying("swing_max_power = 0\n");
  for (bool destroyed : {false, true}) {
    SCOPED_TRACE(destroyed);
    test_object_c& a = object<test_object_c>("a");
    test_object_c& b = object<test_object_c>("b");
    a.setEnergy(100, 0);
    b.setEnergy(100, 0);
    p.setHookedObject(&a);
    p.setHookedObject(&a);
    if (destroyed) a.setEnergy(0, 0);
    p.setHookedObject(&b);
    EXPECT_EQ(&b, p.getHookedObject());
    const std::vector<int> released{player_fighter_c::MSG_HOLD_DECK, player_fighter_c::MSG_RELEASE_DECK};
    EXPECT_EQ(destroyed ? std::vector<int>{player_fighter_c::MSG_HOLD_DECK} : released, a.messages);
    EXPECT_EQ(std::vector<int>{player_fighter_c::MSG_HOLD_DECK}, b.messages);
    p.releaseHookedObject();
  }
  // A destroyed object is never held: no message, no hold, and the old hold is let go.
  test_object_c& held = object<test_object_c>("held");
  test_object_c& wreck = object<test_object_c>("wreck");
  held.setEnergy(100, 0);
  wreck.setEnergy(0, 0);
  p.setHookedObject(&held);
  p.setHookedObject(&wreck);
  EXPECT_EQ(nullptr, p.getHookedObject());
  EXPECT_EQ(std::vector<int>{}, wreck.messages);
  EXPECT_EQ((std::vector<int>{player_fighter_c::MSG_HOLD_DECK, player_fighter_c::MSG_RELEASE_DECK}), held.messages);
}

// After take-off the collider keeps the ground category for a second, then gets the flying one
// with its collision mask.
TEST_F(player_flight_test, TheFlyingCategoryReturnsOneSecondAfterTakeOff) {
  addGround(-0.3f);
  level.tickCount = 10;
  player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5 swing_max_power = 0\n", vec3_c(0, 0, 0));
  level.viewObject = nullptr;
  for (int n = 0; n < 60 && p.getFlightState() != player_fighter_c::FS_FLYING; ++n) step(p);
  ASSERT_EQ(player_fighter_c::FS_FLYING, p.getFlightState());
  const double takeoff = p.getTakeoffTime();
  shape_c* collider = p.getBody().getCollider();
  EXPECT_EQ(player_fighter_c::GROUND_CATEGORY, collider->getCategoryBits());
  for (int n = 0; n < 30; ++n) {
    step(p);
    SCOPED_TRACE(level.gameTime - takeoff);
    const uint32_t category = level.gameTime > takeoff + 1.0 ? 0x10u : player_fighter_c::GROUND_CATEGORY;
    EXPECT_EQ(category, collider->getCategoryBits());
    EXPECT_EQ(collisionMaskForCategory(category), collider->getCollideBits());
  }
}

// The radar filter leaves out player fighters, objects without collision damage, attached parts
// of category 0x10 and non-hostile objects outside categories 0x10, 0x200, 0x400 and 0x1000.
TEST_F(player_flight_test, TheRadarFilterKeepsHostilesAndTheListedCategories) {
  player_fighter_c& p = flying("swing_max_power = 0\n");
  test_object_c& parent = object<test_object_c>("parent");
  struct row {
    const char* name;
    uint32_t category;
    int iff;
    bool attached;
    int damageOff;
    bool candidate;
  };
  const row rows[] = {
      {"hostile ground unit", 0x2, -1, false, 0, true},
      {"friendly ground unit", 0x2, 1, false, 0, false},
      {"neutral ground unit", 0x2, 0, false, 0, false},
      {"friendly plane", 0x10, 1, false, 0, true},
      {"friendly 0x200", 0x200, 1, false, 0, true},
      {"friendly 0x400", 0x400, 1, false, 0, true},
      {"friendly 0x1000", 0x1000, 1, false, 0, true},
      {"attached plane part", 0x10, -1, true, 0, false},
      {"attached ground part", 0x2, -1, true, 0, true},
      {"no collision damage", 0x2, -1, false, 1, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    test_object_c& o = object<test_object_c>("o");
    o.setCategory(r.category);
    o.setIFF(r.iff);
    o.setParent(r.attached ? &parent : nullptr);
    o.setCollisionDamageOff(r.damageOff);
    EXPECT_EQ(r.candidate, p.isRadarCandidate(&o));
  }
  player_fighter_c& other = flying("swing_max_power = 0\n");
  other.setIFF(-1);
  EXPECT_FALSE(p.isRadarCandidate(&other));
}

// The display gets the objects within 1900 of the plane whose category is in 0x375E.
TEST_F(player_flight_test, TheNearbyObjectsAreTheRadarCandidatesWithin1900InTheRadarCategories) {
  player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 500, 0));
  p.getBody().getBody()->setGravityMode(false);
  auto enemy = [&](uint32_t _category, const vec3_c& _at) -> test_object_c& {
    test_object_c& o = object<test_object_c>("enemy");
    o.setCategory(_category);
    o.setIFF(-1);
    o.setEnergy(100, 0);
    o.setPosition(_at);
    return o;
  };
  test_object_c& near = enemy(0x2, vec3_c(0, 500, 1890));
  enemy(0x2, vec3_c(0, 500, -1910));
  enemy(0x1, vec3_c(0, 500, 100));
  test_object_c& plane = enemy(0x10, vec3_c(100, 500, 0));
  objects.setObjTable();
  level.gameTime += STEP;
  p.update(level.gameTime, ++level.tickCount);
  std::vector<game_object_c*> seen = level.hud.units;
  std::sort(seen.begin(), seen.end());
  std::vector<game_object_c*> expected{&near, &plane};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, seen);
}

// The engine sound input by flight state, and the boost sound level that follows it at 4 per
// second while boosting; the debug overlay shows both.
TEST_F(player_flight_test, TheEngineSoundInputFollowsTheFlightStateAndTheBoost) {
  struct reset_s {
    ~reset_s() { level_services_c::setCurrent(nullptr); }
  } reset;
  level_services_c::setCurrent(&level);
  level.statsTypes = OBJ_PLAYER_FIGHTER;
  bindActions({"boost"});
  struct row {
    const char* keys;
    bool boost;
    int state;
  };
  const row rows[] = {
      {"", false, player_fighter_c::FS_FLYING},
      {"boost_capacity = 20 boost_points = 20", true, player_fighter_c::FS_FLYING},
      {"start_on_ground = true", false, player_fighter_c::FS_STOPPED},
      {"start_on_boat = true", false, player_fighter_c::FS_ON_DECK},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.keys);
    level.debugLines.clear();
    player_fighter_c& p = flying(std::string("swing_max_power = 0 ") + r.keys + "\n");
    ASSERT_EQ(r.state, p.getFlightState());
    // Put in front of view 0's camera; without the physics step it stays there.
    p.setPosition(vec3_c(0, 40, 300));
    p.applyTransformation();
    const bool airborne = r.state == player_fighter_c::FS_FLYING;
    p.getBody().getBody()->setLinearVelocity(p.getOrientation().getRow(2) * (airborne ? 150.0f : 0.0f));
    p.syncTransform();
    if (r.boost) {
      keyboard->press(keys["boost"], true);
      actions.updateActions(inputTime += float(STEP));
    }
    level.gameTime += STEP;
    p.update(level.gameTime, 10);
    keyboard->press(keys["boost"], false);
    ASSERT_EQ(r.boost, p.getParams().boosting);
    ASSERT_EQ(1u, level.debugLines.size());
    const player_fighter_params_c& q = p.getParams();
    float engine = 0.0f;
    if (airborne) engine = (p.getLinearSpeed() - q.min_speed) / q.max_speed * 1.15f + 0.4f;
    if (r.state == player_fighter_c::FS_STOPPED) engine = 0.1f;
    const float boost = r.boost ? engine * float(STEP) * 4.0f : 0.0f;
    char text[64];
    std::snprintf(text, sizeof text, "spd: %.2f\nboost_spd: %.2f", engine, boost);
    EXPECT_EQ(text, level.debugLines[0].second);
    objects.clear();
  }
}

// The guns fire once the sound set reports the barrels at full speed, with or without gun sounds:
// at once without a barrel speed, after 0.2 s of spin-up (10 per second to 1.9) with one. Every
// volley shakes view 0 for 0.25 s with strength 1.
TEST_F(player_flight_test, TheGunsFireOnceTheBarrelsTurnAtFullSpeed) {
  bindActions({"fire"});
  struct row {
    const char* keys;
    int firstShot;
  };
  for (const row& r : {row{"", 1}, row{"machine_gun_sounds = { barrels_rotation_max_speed = 1.9 }", 5}}) {
    SCOPED_TRACE(r.keys);
    level.shakes.clear();
    level.shakeDurations.clear();
    player_fighter_c& p = flying(std::string("swing_max_power = 0 ") + r.keys + "\n");
    ASSERT_FALSE(p.getSounds().hasGunSounds());
    int first = 0;
    for (int n = 1; n <= 8 && !first; ++n) {
      step(p, {"fire"});
      if (!level.shakes.empty()) first = n;
    }
    EXPECT_EQ(r.firstShot, first);
    EXPECT_EQ(std::vector<float>{1.0f}, level.shakes);
    EXPECT_EQ(std::vector<float>{0.25f}, level.shakeDurations);
    EXPECT_EQ(1, level.hud.frame.firing);
    objects.clear();
  }
}

// A rolling plane without thrust slows down and stops below speed 2 with its velocities zeroed;
// "onPlaneLanded" gets the plane and the object the ground names, or 0.
TEST_F(player_flight_test, ARollingPlaneWithoutThrustStopsBelowSpeedTwoAndTellsTheLevel) {
  bindActions({"thrust up"});
  level.tickCount = 10;
  for (bool named : {false, true}) {
    SCOPED_TRACE(named);
    test_object_c& deck = object<test_object_c>("deck");
    deck.setEnergy(100, 0);
    addGround(-0.3f, named ? "#" + std::to_string(deck.getUID()) : "ground");
    player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5 swing_max_power = 0\n", vec3_c(0, 0, 0));
    level.viewObject = nullptr;
    // Without controls the plane keeps its full thrust: it rolls up to some speed.
    for (int n = 0; n < 10; ++n) step(p);
    ASSERT_EQ(player_fighter_c::FS_ROLLING, p.getFlightState());
    ASSERT_GT(p.getLinearSpeed(), 20.0f);
    // The held key alone reads as thrust 0.
    level.viewObject = &p;
    const size_t before = level.calls().size();
    float last = p.getBody().getBody()->getLinearVelocity().getMagnitude(), before_last = last;
    int n = 0;
    while (p.getFlightState() == player_fighter_c::FS_ROLLING && n++ < 200) {
      before_last = last;
      last = p.getBody().getBody()->getLinearVelocity().getMagnitude();
      step(p, {"thrust up"});
    }
    ASSERT_EQ(player_fighter_c::FS_STOPPED, p.getFlightState());
    // The update that stopped read a speed below 2, the one before it did not.
    EXPECT_LT(last, 2.0f);
    EXPECT_GE(before_last, 2.0f);
    EXPECT_LT(p.getBody().getBody()->getLinearVelocity().getMagnitude(), 1e-3f);
    const std::vector<std::string> all = level.calls();
    EXPECT_EQ(std::vector<std::string>{"onPlaneLanded " + std::to_string(p.getUID()) + " " +
                                       std::to_string(named ? deck.getUID() : 0)},
              std::vector<std::string>(all.begin() + before, all.end()));
    ground.reset();
    objects.clear();
  }
  // Without ground under it the stopping plane tells the level nothing.
  addGround(-0.3f);
  player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5 swing_max_power = 0\n", vec3_c(0, 0, 0));
  level.viewObject = nullptr;
  for (int n = 0; n < 10; ++n) step(p);
  ASSERT_EQ(player_fighter_c::FS_ROLLING, p.getFlightState());
  ground->enable(false);
  level.gameTime += STEP;
  world.step(level.gameTime);
  p.getBody().getBody()->setLinearVelocity(p.getOrientation().getRow(2));
  level.viewObject = &p;
  const size_t before = level.calls().size();
  step(p, {"thrust up"});
  EXPECT_EQ(player_fighter_c::FS_STOPPED, p.getFlightState());
  EXPECT_EQ(before, level.calls().size());
}

// A plane tilted beyond up.y 0.9 is not grounded, but the surface under it still counts.
TEST_F(player_flight_test, ATiltedPlaneIsNotGroundedButKeepsTheSurfaceUnderIt) {
  struct row {
    float bank;
    bool grounded;
  };
  for (const row& r : {row{0.35f, true}, row{0.52f, false}}) {  // up.y 0.94 and 0.87
    SCOPED_TRACE(r.bank);
    addGround(-0.9f);
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 0, 0));
    level.viewObject = nullptr;
    p.getParams().steers_heli = false;
    mat3x3_c tilted;
    tilted.setRotation(hpb_c(0, 0, r.bank));
    p.setOrientation(tilted);
    p.applyTransformation();
    p.getBody().getBody()->setAngularVelocity(vec3_c(0, 0, 0));
    level.gameTime += STEP;
    p.update(level.gameTime, ++level.tickCount);  // the sensors are made
    world.step(level.gameTime);
    p.getBody().getBody()->setAngularVelocity(vec3_c(0, 0, 0));
    level.gameTime += STEP;
    p.update(level.gameTime, ++level.tickCount);
    ASSERT_NEAR(std::cos(r.bank), p.getOrientation().getRow(1).y, 0.02f);
    EXPECT_EQ(r.grounded, p.getLastInputs().grounded);
    EXPECT_EQ(player_fighter_c::SURFACE_TERRAIN, p.getLastInputs().surface);
    ground.reset();
    objects.clear();
  }
}

// A falling plane over the ground turns to rolling only while upright (up.y above 0.9).
TEST_F(player_flight_test, AFallingPlaneRollsOnlyWhenUpright) {
  struct row {
    float bank;
    int state;
  };
  for (const row& r : {row{0.35f, player_fighter_c::FS_ROLLING}, row{0.52f, player_fighter_c::FS_FALLING}}) {
    SCOPED_TRACE(r.bank);  // up.y 0.94 and 0.87
    addGround(-0.9f);
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 0, 0));
    level.viewObject = nullptr;
    mat3x3_c tilted;
    tilted.setRotation(hpb_c(0, 0, r.bank));
    p.setOrientation(tilted);
    p.applyTransformation();
    p.getBody().getBody()->setAngularVelocity(vec3_c(0, 0, 0));
    level.gameTime += STEP;
    p.update(level.gameTime, ++level.tickCount);  // the sensors are made
    world.step(level.gameTime);
    p.setFlightState(player_fighter_c::FS_FALLING);
    // Rolling at 10: neither stopping (below 2) nor taking off (above 1.1 x min_speed).
    p.getBody().getBody()->setLinearVelocity(p.getOrientation().getRow(2) * 10.0f);
    p.getBody().getBody()->setAngularVelocity(vec3_c(0, 0, 0));
    level.gameTime += STEP;
    p.update(level.gameTime, ++level.tickCount);
    ASSERT_TRUE(p.getLastInputs().groundHit);
    EXPECT_EQ(r.state, p.getFlightState());
    ground.reset();
    objects.clear();
  }
}

// The take-off time is that of a take-off more than a second after the one it records: a plane
// that touches down and takes off again within the second keeps the first time.
TEST_F(player_flight_test, TheTakeoffTimeKeepsATakeoffWithinTheSecondAfterIt) {
  player_fighter_c& p = flying("swing_max_power = 0\n");
  level.viewObject = nullptr;
  const float fast = 1.2f * p.getParams().min_speed;
  auto takeOffAt = [&](double _now) {
    p.setFlightState(player_fighter_c::FS_ROLLING);
    p.getBody().getBody()->setLinearVelocity(p.getOrientation().getRow(2) * fast);
    level.gameTime = _now - STEP;
    update(p);
    EXPECT_EQ(player_fighter_c::FS_FLYING, p.getFlightState());
  };
  takeOffAt(10.0);
  EXPECT_DOUBLE_EQ(10.0, p.getTakeoffTime());
  const struct {
    double now, takeoff;
  } rows[] = {{10.5, 10.0}, {10.96, 10.0}, {11.04, 11.04}, {11.5, 11.04}, {12.1, 12.1}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.now);
    takeOffAt(r.now);
    EXPECT_DOUBLE_EQ(r.takeoff, p.getTakeoffTime());
  }
}

// Both rays start at the top of the model: the ground ray reaches 1.8 model heights down and
// sees terrain and decks (and water for a plane that lands on it), the approach ray looks 90
// ahead and 30 down for terrain and decks; both follow the plane every update.
TEST_F(player_flight_test, TheSensorsStartAtTheModelTopWithTheirMasksAndFollowThePlane) {
  for (bool water : {false, true}) {
    SCOPED_TRACE(water);
    level.sensors.clear();
    player_fighter_c& p =
        flying(std::string("swing_max_power = 0 can_land_on_water = ") + (water ? "true" : "false") + "\n");
    step(p);
    ASSERT_NE(0, p.getGroundSensor());
    ASSERT_NE(0, p.getApproachSensor());
    sensor_c& groundRay = *level.sensors.at(p.getGroundSensor());
    sensor_c& approachRay = *level.sensors.at(p.getApproachSensor());
    EXPECT_EQ(water ? 0x2021u : 0x2001u, groundRay.getCollideBits());
    EXPECT_EQ(0x2001u, approachRay.getCollideBits());
    step(p);
    const mat3x3_c& r = p.getOrientation();
    const float h = p.getModelSize().y;
    ASSERT_GT(h, 0.0f);
    const vec3_c top = p.getPosition() + r.getRow(1) * h;
    vec3_c origin, direction;
    groundRay.getRay(origin, direction);
    EXPECT_NEAR(0.0f, (origin - top).getMagnitude(), 1e-3f);
    EXPECT_NEAR(0.0f, (direction - r.getRow(1) * (h * -1.8f)).getMagnitude(), 1e-3f);
    approachRay.getRay(origin, direction);
    EXPECT_NEAR(0.0f, (origin - top).getMagnitude(), 1e-3f);
    EXPECT_NEAR(0.0f, (direction - (r.getRow(1) * -30.0f + r.getRow(2) * 90.0f)).getMagnitude(), 1e-3f);
    objects.clear();
  }
}

// --- Pins of the update's gates.

// A plane without controls takes over its last thrust only once the level has run more than 3
// ticks; until then its thrust input stays as it was.
TEST_F(player_flight_test, WithoutControlsTheLastThrustCountsFromTheFourthTick) {
  struct row {
    int ticks;  // the level's tick count in the update
    float thrust;
  };
  for (const row& r : {row{2, 0.0f}, row{3, 0.0f}, row{4, 1.0f}}) {
    SCOPED_TRACE(r.ticks);
    player_fighter_c& p = flying("swing_max_power = 0\n");
    level.viewObject = nullptr;
    level.tickCount = r.ticks - 1;
    step(p);
    EXPECT_EQ(r.thrust, p.getLastInputs().thrust);
    objects.clear();
  }
}

// Free aim needs one of the first three views: cockpit, behind the plane, or glasses.
TEST_F(player_aim_test, FreeAimOnlyInTheFirstThreeViews) {
  for (int view : {1, 2, 3, 4}) {
    SCOPED_TRACE(view);
    app->getSettings().general.playerView = view;
    player_fighter_c& p = flying("machine_gun = 1 swing_max_power = 0\n");
    ASSERT_EQ(view, p.getView());
    enemy(vec3_c(0, 500, 150));
    step(p);
    const player_fighter_c::flight_inputs_s& in = p.getLastInputs();
    EXPECT_EQ(view <= 2, in.freeAim);
    EXPECT_EQ(view <= 2, in.gunTarget != 0u);
    if (view > 2) EXPECT_EQ(player_fighter_c::AIM_NOSE, in.aimFlags);
    objects.clear();
  }
  app->getSettings().general.playerView = player_fighter_c::VIEW_TPP;
}

// The limit flag comes when the correction keeps less than half of the lead.
TEST_F(player_aim_test, TheLimitFlagMeansLessThanHalfTheLeadKept) {
  // The lead off the aiming line, from a sight that reaches any intercept point.
  level.sightCorrection = 100000.0f;
  float lead = 0.0f;
  {
    player_fighter_c& p = flying("machine_gun = 1 swing_max_power = 0\n");
    enemy(vec3_c(0, 500, 150));
    step(p);
    const player_fighter_c::flight_inputs_s& in = p.getLastInputs();
    const vec3_c onLine = in.camera + in.freeAimDirection * (in.aimPoint - in.camera).getMagnitude();
    lead = (in.aimPoint - onLine).getMagnitude();
    ASSERT_GT(lead, 10.0f);
    objects.clear();
  }
  struct row {
    float kept;
    int flags;
  };
  for (const row& r : {row{0.45f, 5}, row{0.55f, 4}, row{0.9f, 4}}) {
    SCOPED_TRACE(r.kept);
    level.sightCorrection = lead * r.kept;
    player_fighter_c& p = flying("machine_gun = 1 swing_max_power = 0\n");
    enemy(vec3_c(0, 500, 150));
    step(p);
    EXPECT_EQ(r.flags, p.getLastInputs().aimFlags);
    objects.clear();
  }
}

// Manual steering: the "wheels" key works only in the air (flying or falling); "flaps" in any state.
TEST_F(player_flight_test, ManualGearOnlyInTheAirFlapsInAnyState) {
  saveGearModel();
  bindActions({"wheels", "flaps"});
  app->getSettings().general.steersMode = 1;
  struct row {
    int state;
    bool gearToggles;
  };
  for (const row& r : {row{player_fighter_c::FS_FLYING, true}, row{player_fighter_c::FS_FALLING, true},
                       row{player_fighter_c::FS_ROLLING, false}, row{player_fighter_c::FS_STOPPED, false}}) {
    SCOPED_TRACE(r.state);
    player_fighter_c& p = flying("model = 'gear.vo' swing_max_power = 0\n");
    ASSERT_TRUE(p.isGearUp());
    const int wheels = p.getBody().getWheelsState();
    const int flaps = p.getBody().getFlapsState();
    p.setFlightState(r.state);
    release();  // the keys were held in the last row: a new press
    update(p, {"wheels", "flaps"});
    EXPECT_EQ(!r.gearToggles, p.isGearUp());
    EXPECT_EQ(r.gearToggles, p.getBody().getWheelsState() != wheels);
    EXPECT_NE(flaps, p.getBody().getFlapsState());
    objects.clear();
  }
  app->getSettings().general.steersMode = 0;
}

// The ground ray's object is held only while the plane stands, rolls or falls on it.
TEST_F(player_flight_test, TheGroundRaysObjectIsHeldOnlyStandingRollingOrFalling) {
  struct row {
    int state;
    bool holds;
  };
  for (const row& r : {row{player_fighter_c::FS_STOPPED, true}, row{player_fighter_c::FS_ROLLING, true},
                       row{player_fighter_c::FS_FALLING, true}, row{player_fighter_c::FS_FLYING, false},
                       row{player_fighter_c::FS_ON_DECK, false}}) {
    SCOPED_TRACE(r.state);
    sized_object_c& deck = object<sized_object_c>("deck");
    deck.setEnergy(100, 0);
    deck.setExtent(100);
    addGround(-1.3f, "#" + std::to_string(deck.getUID()));
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 0, 0));
    level.viewObject = nullptr;
    step(p);  // the sensors are made
    ASSERT_EQ(nullptr, p.getHookedObject());
    p.setFlightState(r.state);
    p.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 0));
    update(p);
    EXPECT_EQ(r.holds ? &deck : nullptr, p.getHookedObject());
    EXPECT_EQ(r.holds ? std::vector<int>{player_fighter_c::MSG_HOLD_DECK} : std::vector<int>{}, deck.messages);
    p.releaseHookedObject();
    objects.clear();
  }
}

// The rolling dust runs over terrain only faster than 3.
TEST_F(player_flight_test, TheRollingDustNeedsMoreThanThreeOverTerrain) {
  recording_fx_c fx;
  level.effects = &fx;
  level.visuals["fx_kolowanie"].effect_file = "roll.fx";
  struct row {
    uint32_t surface;
    float speed;
    bool plays;
  };
  for (const row& r : {row{0x1, 3.1f, true}, row{0x1, 3.0f, false}, row{0x1, 2.9f, false}, row{0x2000, 10.0f, false}}) {
    SCOPED_TRACE(r.speed);
    addGround(-0.3f);
    ground->setCategoryBits(r.surface);
    fx.log.clear();
    player_fighter_c& p = flying("start_on_ground = true placement_y = 1.5 swing_max_power = 0\n", vec3_c(0, 0, 0));
    level.viewObject = nullptr;
    const auto created = std::find(fx.log.begin(), fx.log.end(), "create roll.fx 1");
    ASSERT_NE(fx.log.end(), created);
    const int uid = int(created - fx.log.begin()) + fx.nextUid - int(fx.log.size());
    step(p);  // the sensors are made
    // An impact leaves the body to its velocities for half a second.
    game_object_c::sendObjectMessage(&p, player_fighter_c::MSG_IMPACT, 0, nullptr);
    p.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, r.speed));
    fx.log.clear();
    update(p);
    ASSERT_EQ(r.surface, p.getLastInputs().surface);
    ASSERT_FLOAT_EQ(r.speed, p.getLinearSpeed());
    const std::string played = "play " + std::to_string(uid) + " ", stopped = "stop " + std::to_string(uid);
    bool play = false, stop = false;
    for (const std::string& line : fx.log) {
      play = play || line.rfind(played, 0) == 0;
      stop = stop || line == stopped;
    }
    EXPECT_EQ(r.plays, play);
    EXPECT_EQ(!r.plays, stop);
    // Stopped, the dust fades out: the effect is let finish.
    for (const auto& s : fx.stops) {
      if (s.first == uid) {
        EXPECT_TRUE(s.second);
      }
    }
    fx.stops.clear();
    objects.clear();
  }
  level.effects = nullptr;
}

// A plane that lands on water floats with its effect over water only (whatever its speed); over
// terrain or a deck the effect fades out. A plane that cannot land on water never runs it.
TEST_F(player_flight_test, TheFloatingEffectRunsOverWaterOnly) {
  recording_fx_c fx;
  level.effects = &fx;
  level.visuals["fx_plywanie"].effect_file = "float.fx";
  struct row {
    uint32_t surface;
    bool canLandOnWater, plays, stops;
  };
  for (const row& r : {row{0x20, true, true, false}, row{0x1, true, false, true}, row{0x2000, true, false, true},
                       row{0x20, false, false, false}}) {
    SCOPED_TRACE(std::to_string(r.surface) + (r.canLandOnWater ? " lands on water" : ""));
    addGround(-0.3f);
    ground->setCategoryBits(r.surface);
    fx.log.clear();
    player_fighter_c& p = flying(std::string("start_on_ground = true placement_y = 1.5 swing_max_power = 0 ") +
                                     "can_land_on_water = " + (r.canLandOnWater ? "true" : "false") + "\n",
                                 vec3_c(0, 0, 0));
    level.viewObject = nullptr;
    const auto created = std::find(fx.log.begin(), fx.log.end(), "create float.fx 1");
    ASSERT_NE(fx.log.end(), created);
    const int uid = int(created - fx.log.begin()) + fx.nextUid - int(fx.log.size());
    step(p);  // the sensors are made
    // An impact leaves the body to its velocities for half a second.
    game_object_c::sendObjectMessage(&p, player_fighter_c::MSG_IMPACT, 0, nullptr);
    p.getBody().getBody()->setLinearVelocity(vec3_c(0, 0, 1));
    fx.log.clear();
    fx.stops.clear();
    update(p);
    // A plane that cannot land on water does not see it: its ray passes through.
    ASSERT_EQ(r.canLandOnWater || r.surface != 0x20 ? r.surface : 0u, p.getLastInputs().surface);
    const std::string played = "play " + std::to_string(uid) + " ";
    bool play = false;
    for (const std::string& line : fx.log) play = play || line.rfind(played, 0) == 0;
    EXPECT_EQ(r.plays, play);
    const std::vector<std::pair<int, bool>> faded = {{uid, true}};
    std::vector<std::pair<int, bool>> stops;
    for (const auto& s : fx.stops)
      if (s.first == uid) stops.push_back(s);
    const std::vector<std::pair<int, bool>> none;
    EXPECT_EQ(r.stops ? faded : none, stops);
    objects.clear();
  }
  level.effects = nullptr;
}

// In automatic mode the gear comes down over land strictly below an altitude of 30.
TEST_F(player_flight_test, TheGearComesDownStrictlyBelowThirty) {
  level.terrainHeight = 5.0f;
  for (const float altitude : {29.5f, 30.0f, 30.5f}) {
    SCOPED_TRACE(altitude);
    player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 5 + altitude, 0));
    ASSERT_TRUE(p.isGearUp());
    update(p);
    ASSERT_FLOAT_EQ(altitude, p.getLastInputs().altitude);
    EXPECT_EQ(altitude >= 30.0f, p.isGearUp());
    objects.clear();
  }
  level.terrainHeight = 0.0f;
}

// Overheated guns fire again only once the heat has fallen below one half: at exactly one half
// they stay silent.
TEST_F(player_flight_test, OverheatedGunsWaitUntilTheHeatIsBelowOneHalf) {
  bindActions({"fire"});
  // Cooling at 0.25 a second: from 1 to 0.5 in exactly 2 s.
  player_fighter_c& p = flying("swing_max_power = 0 min_cooling_time = 4\n");
  ASSERT_EQ(0.25, p.getCoolRate());
  step(p, {"fire"});
  while (p.isFiring() && level.gameTime < 100.0) step(p, {"fire"});
  ASSERT_LT(p.getHeat(), 0.0);
  const double overheated = level.gameTime;  // the time the overheat was noted
  const auto updateAt = [&](double _time) {
    level.gameTime = _time;
    ++level.tickCount;
    keyboard->press(keys["fire"], true);
    actions.updateActions(inputTime += float(STEP));
    p.update(level.gameTime, std::min(level.tickCount, 100));
  };
  updateAt(overheated + 1.5);
  EXPECT_LT(p.getHeat(), 0.0);
  updateAt(overheated + 2.0);  // h is exactly 0.5
  EXPECT_LT(p.getHeat(), 0.0);
  EXPECT_FALSE(p.isFiring());
  updateAt(overheated + 2.125);
  EXPECT_EQ(0.5, p.getHeat());
}

// A running boost goes on while its points are at least the lower border; a new one starts at the
// higher border itself.
TEST_F(player_flight_test, TheBoostBordersIncludeTheirOwnValue) {
  struct row {
    bool boosting;
    float points;
    bool after;
  };
  bindActions({"boost"});
  for (const row& r : {row{true, 5.0f, true}, row{true, 4.99f, false}, row{false, 15.0f, true},
                       row{false, 14.99f, false}}) {
    SCOPED_TRACE(testing::Message() << r.boosting << " " << r.points);
    player_fighter_c& p = flying("swing_max_power = 0 boost_capacity = 20 boost_points = 20 boost_lower_border = 5 "
                                 "boost_higher_border = 15\n",
                                 vec3_c(0, 1500, 0));
    p.getParams().boosting = r.boosting;
    p.getParams().boost_points = r.points;
    update(p, {"boost"});
    EXPECT_EQ(r.after, p.getParams().boosting);
    objects.clear();
  }
}

// A belly landing scrapes damage slot 10, whatever other slots the plane has: 10 off the 400 of its
// area. In the last layout the plane's centre, where a hit without an area lands, lies in slot
// 11's area, so a scrape of any slot but 10 shows.
TEST_F(player_flight_test, ABellyLandingScrapesSlotTenOnly) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  aggregate_c model("fighter");
  model.addObject(geom_object_c::createBox("hull", vec3_c(6, 2, 8), &grey));
  model.addObject(geom_object_c::createBox("wheel_main", vec3_c(0.5f, 0.5f, 0.5f), &grey));
  model.save("wheeled.vo", vfs_c::getCurrent());
  addGround(-1.3f);
  const struct {
    const char* parts;
    std::vector<int> others;
  } rows[] = {
      {"front = { size = { 0, 0, 1, 0.5 }, bind = 10 }, back = { size = { 0, 0.5, 1, 1 }, bind = 9 }", {9}},
      {"front = { size = { 0, 0, 1, 0.5 }, bind = 10 }, back = { size = { 0, 0.5, 1, 1 }, bind = 11 }", {11}},
      {"front = { size = { 0, 0, 1, 0.3 }, bind = 9 }, middle = { size = { 0, 0.3, 1, 0.7 }, bind = 11 }, "
       "back = { size = { 0, 0.7, 1, 1 }, bind = 10 }",
       {9, 11}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.parts);
    player_fighter_c& q = flying(
        std::string("model = 'wheeled.vo' swing_max_power = 0 wheels_time = 100 parts = { ") + row.parts + " }\n",
        vec3_c(0, 0, 0));
    damage_model_c& damage = *q.getDamageModel();
    ASSERT_TRUE(damage.slotElements[10]);
    const vec3_c slow = q.getOrientation().getRow(2) * q.getParams().min_speed;
    q.getBody().getBody()->setLinearVelocity(slow);
    step(q);  // the sensors are made
    q.getBody().getBody()->setLinearVelocity(slow);
    step(q);
    EXPECT_FLOAT_EQ(390.0f / 400.0f, damage.ratios[10]);
    for (int other : row.others) {
      ASSERT_TRUE(damage.slotElements[other]) << other;
      EXPECT_EQ(1.0f, damage.ratios[other]) << other;
    }
    objects.clear();
  }
}

// The ground model on land, rolling at _speed with the body upright and the angular velocity
// _rates: the update with the inputs the actions give.
class player_ground_test : public player_flight_test {
protected:
  player_fighter_c& rollingAt(float _share, const vec3_c& _rates, const std::string& _keys)
  {
    addGround(-0.3f);
    player_fighter_c& p =
        flying("start_on_ground = true placement_y = 1.5 swing_max_power = 0 " + _keys + "\n", vec3_c(0, 0, 0));
    step(p);  // the sensors are made
    p.setFlightState(player_fighter_c::FS_ROLLING);
    mat3x3_c upright;
    upright.setIdentity();
    p.setOrientation(upright);
    p.applyTransformation();
    rigid_body_c* body = p.getBody().getBody();
    body->setLinearVelocity(vec3_c(0, 0, _share * p.getParams().min_speed));
    body->setAngularVelocity(_rates);
    p.syncTransform();
    return p;
  }
};

// Rolling on land the yaw rate aims at yaw x |yaw| x grnd_yaw: half the stick turns a quarter as
// fast as the whole.
TEST_F(player_ground_test, TheGroundYawTargetGrowsWithTheSquareOfTheStick) {
  std::shared_ptr<fake_device_s> stick = bindStickAxis("left");
  for (const int32_t raw : {25, 75, 0}) {
    SCOPED_TRACE(raw);
    stick->axes[0] = raw;
    player_fighter_c& p = rollingAt(0.5f, vec3_c(0, 0, 0), "grnd_yaw = 0.3 grnd_ang_acc = { 1, 100, 2 }");
    update(p);
    const float yaw = p.getLastInputs().yaw;
    ASSERT_NEAR(raw == 0 ? 1.0f : 0.5f, std::fabs(yaw), 1e-6f);
    EXPECT_NEAR(yaw * std::fabs(yaw) * 0.3f, localRates(p).y, 1e-5f);
    objects.clear();
  }
}

// Flying helicopter-style the yaw rate aims at yaw x |yaw| x steers_heli_head_vel: half the stick
// turns a quarter as fast as the whole.
TEST_F(player_ground_test, TheHelicopterYawTargetGrowsWithTheSquareOfTheStick) {
  std::shared_ptr<fake_device_s> stick = bindStickAxis("left");
  for (const int32_t raw : {25, 75, 0}) {
    SCOPED_TRACE(raw);
    stick->axes[0] = raw;
    player_fighter_c& p = flying("steers_heli = true steers_heli_head_vel = 0.3 "
                                 "steers_heli_max_ang_acc = { 2, 100, 1 }\n");
    update(p);
    const float yaw = p.getLastInputs().yaw;
    ASSERT_NEAR(raw == 0 ? 1.0f : 0.5f, std::fabs(yaw), 1e-6f);
    EXPECT_NEAR(yaw * std::fabs(yaw) * 0.3f, p.getBody().getBody()->getAngularVelocity().y, 1e-5f);
    objects.clear();
  }
}

// The standing pitch fades with the fourth power of the speed's share times 0.952381 (so it is gone
// at 1.05 x min_speed). Seen through the braking rule: a pitch rate r brakes while the angle to the
// standing pitch is below r x r / acceleration, so rates on both sides of the root of the standing
// pitch at half min_speed (0.1 x (1 - (0.5 x 0.952381)^4) = 0.0948581) accelerate and brake.
TEST_F(player_ground_test, TheStandingPitchFadesByTheSpeedsShareOfOnePointZeroFive) {
  struct row {
    float squaredRate;
    bool brakes;
  };
  for (const row& r : {row{0.09480f, false}, row{0.09490f, true}}) {
    SCOPED_TRACE(r.squaredRate);
    const float rate = std::sqrt(r.squaredRate);
    player_fighter_c& p = rollingAt(0.5f, vec3_c(rate, 0, 0), "placement_a = 0.1 grnd_ang_acc = { 1, 100, 2 }");
    update(p);
    ASSERT_FALSE(p.getLastInputs().takeoffProtect);
    EXPECT_NEAR(rate + (r.brakes ? -1.0f : 1.0f) * float(STEP), localRates(p).x, 1e-5f);
    objects.clear();
  }
}

// Rolling faster than 0.8 x min_speed protects the take-off as the first second after one does:
// the strafe input reads 0.
TEST_F(player_ground_test, RollingAboveEightTenthsOfMinSpeedProtectsTheTakeOff) {
  bindActions({"strafe_left"});
  for (const float share : {0.79f, 0.81f}) {
    SCOPED_TRACE(share);
    player_fighter_c& p = rollingAt(share, vec3_c(0, 0, 0), "");
    ASSERT_GT(level.gameTime, p.getTakeoffTime() + 1.0);
    update(p, {"strafe_left"});
    const bool protect = share > 0.8f;
    EXPECT_EQ(protect, p.getLastInputs().takeoffProtect);
    EXPECT_EQ(protect ? 0.0f : 1.0f, p.getLastInputs().strafe);
    objects.clear();
  }
}

// In automatic mode the gear sounds swap, lowering or raising the gear, only while the gear-down
// sound is not playing. (The sources here have no sound data; looping keeps them playing once
// started.)
TEST_F(player_flight_test, TheGearSoundsSwapOnlyWhileTheGearDownSoundIsSilent) {
  level.terrainHeight = 5.0f;
  for (const bool lowering : {true, false})
    for (const bool downPlaying : {true, false}) {
      SCOPED_TRACE(testing::Message() << "lowering " << lowering << ", down playing " << downPlaying);
      player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 25, 0));
      sound_source_c* down = p.getGearSound(0);
      sound_source_c* up = p.getGearSound(1);
      if (!down || !up) GTEST_SKIP() << "no sound system";
      if (!lowering) {
        update(p);  // low over land: the gear comes down
        ASSERT_FALSE(p.isGearUp());
        p.setPosition(vec3_c(0, 500, 0));  // then high up: it goes up again
        p.applyTransformation();
      }
      ASSERT_EQ(lowering, p.isGearUp());
      down->setLooping(true);
      up->setLooping(true);
      down->stop();
      up->stop();
      if (lowering) up->play();  // the sound of the last raise
      if (downPlaying) down->play();
      update(p);
      EXPECT_EQ(!lowering, p.isGearUp());
      // While the gear-down sound plays nothing changes; else the other sound takes over.
      if (downPlaying) {
        EXPECT_TRUE(down->isPlaying());
        EXPECT_EQ(lowering, up->isPlaying());
      } else {
        EXPECT_EQ(lowering, down->isPlaying());
        EXPECT_EQ(!lowering, up->isPlaying());
      }
      objects.clear();
    }
  level.terrainHeight = 0.0f;
}

// The ghost of this fighter on another machine sounds its engine with its speed times 0.005 as
// the input of the envelope: at 100, 0.5, where the envelope (pitch 1 at 0, 2 at 1) gives the
// pitch 1.5.
TEST_F(player_flight_test, AGhostOfTheFighterSoundsItsEngineWithItsSpeed) {
  using namespace sound_fixtures;
  const bytes_t wav = monoWav(sine(440.0, 22050, 2205, 0.25), 22050);
  writeFile("engine.wav", std::string(wav.begin(), wav.end()));
  const std::string engine = "engine_layers = { 'engine' }\n"
                             "engine = { snd = 'engine.wav', i0 = 0, g0 = 1, p0 = 1, i1 = 1, g1 = 1, p1 = 2,"
                             " snd_cut_dist = 1000 }\n";
  player_fighter_c& p = flying(engine);
  // The ghost reads the plane's script file again.
  std::filesystem::create_directories(dir / "work" / "planes");
  writeFile("planes/p.lua", std::string(PLANE) + DYNAMICS + engine);
  std::ostringstream record;
  p.saveState(record, game_object_c::NETWORK_FLAGS);
  std::istringstream in(record.str());
  const uint32_t uid = objects.getNextUid();
  objects.setNextUid(uid + 1);
  auto* ghost = new shadow_fighter_c(uid, OBJ_SHADOW_FIGHTER, nullptr, nullptr, &in, game_object_c::NETWORK_FLAGS,
                                     &objects);
  ghost->setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 500, 100));
  ghost->setLinearVelocity(vec3_c(0, 0, 100));
  ghost->setAngularVelocity(vec3_c(0, 0, 0));
  ghost->applyTransformation();
  level.hasCamera = true;
  level.recording_level_c::camera = vec3_c(0, 500, 0);
  ghost->update(level.gameTime, 1);
  const object_sound_set_c* sounds = nullptr;
  for (const object_sound_set_c* set : object_sound_set_c::getLiveSets())
    if (set->getOwner() == ghost) sounds = set;
  ASSERT_NE(nullptr, sounds);
  ASSERT_EQ(1u, sounds->getEngineLayers().size());
  const sound_source_c* source = sounds->getEngineLayers()[0]->getSource();
  ASSERT_NE(nullptr, source);
  EXPECT_NEAR(1.5f, source->getPitch(), 1e-6f);
}

// A missile's ghost sounds its engine at the fixed input 0.5 whatever its speed: the envelope
// (pitch 1 at 0, 2 at 1) gives 1.5 at 300, where the speed x 0.005 would give the end, 2. The
// fighter's body and sound set stand in for a missile's in the record.
TEST_F(player_flight_test, AMissileGhostSoundsItsEngineAtHalfWhateverItsSpeed) {
  using namespace sound_fixtures;
  const bytes_t wav = monoWav(sine(440.0, 22050, 2205, 0.25), 22050);
  writeFile("engine.wav", std::string(wav.begin(), wav.end()));
  const std::string engine = "engine_layers = { 'engine' }\n"
                             "engine = { snd = 'engine.wav', i0 = 0, g0 = 1, p0 = 1, i1 = 1, g1 = 1, p1 = 2,"
                             " snd_cut_dist = 1000 }\n";
  player_fighter_c& p = flying(engine);
  std::filesystem::create_directories(dir / "work" / "planes");
  writeFile("planes/p.lua", std::string(PLANE) + DYNAMICS + engine);
  std::ostringstream record;
  p.game_object_c::saveState(record, game_object_c::NETWORK_FLAGS);
  p.getBody().save(record, game_object_c::NETWORK_FLAGS);
  p.getSounds().save(record, game_object_c::NETWORK_FLAGS);
  std::istringstream in(record.str());
  const uint32_t uid = objects.getNextUid();
  objects.setNextUid(uid + 1);
  auto* ghost = new shadow_missile_c(uid, OBJ_SHADOW_MISSILE, nullptr, nullptr, &in, game_object_c::NETWORK_FLAGS,
                                     &objects);
  ghost->setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 500, 100));
  ghost->setLinearVelocity(vec3_c(0, 0, 300));
  ghost->setAngularVelocity(vec3_c(0, 0, 0));
  ghost->applyTransformation();
  level.hasCamera = true;
  level.recording_level_c::camera = vec3_c(0, 500, 0);
  ghost->update(level.gameTime, 1);
  const object_sound_set_c* sounds = nullptr;
  for (const object_sound_set_c* set : object_sound_set_c::getLiveSets())
    if (set->getOwner() == ghost) sounds = set;
  ASSERT_NE(nullptr, sounds);
  ASSERT_EQ(1u, sounds->getEngineLayers().size());
  const sound_source_c* source = sounds->getEngineLayers()[0]->getSource();
  ASSERT_NE(nullptr, source);
  EXPECT_NEAR(1.5f, source->getPitch(), 1e-6f);
}


// --- Rules of the update pinned by their numbers.

// The shock: guns, boost by (1.5 - its share), speed and damage, clamped to 1; the cockpit views
// pulse the display at 0.03 of the shock power, the others shake view 0's camera by position.
TEST_F(player_flight_test, TheShockAddsTheBoostByOneAndAHalfLessItsShareAndPulsesTheCockpitAtThreeHundredths) {
  struct row {
    int view;
    float share;
    bool boost, firing;
    float noise, pulse;  // -1: none
  };
  const row rows[] = {
      {player_fighter_c::VIEW_TPP, 1.0f, true, false, 2.0f * 0.5f * 0.5f, -1.0f},
      {player_fighter_c::VIEW_TPP, 0.2f, true, false, 2.0f * 0.5f * 1.3f, -1.0f},
      {player_fighter_c::VIEW_TPP, 0.2f, false, false, 0.0f, -1.0f},
      {player_fighter_c::VIEW_TPP, 0.0f, true, true, 2.0f, -1.0f},  // 0.25 + 0.75 = 1: at the cap
      {player_fighter_c::VIEW_FPP_GLASSES, 0.2f, true, false, -1.0f, 2.0f * 0.5f * 1.3f * 0.03f},
      {player_fighter_c::VIEW_FPP_GLASSES, 1.0f, false, true, -1.0f, 2.0f * 0.25f * 0.03f},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "view " << r.view << " share " << r.share);
    app->getSettings().general.playerView = r.view;
    player_fighter_c& p = flying("swing_max_power = 0 shock_max_pow = 2 shock_guns_influence = 0.25 "
                                 "shock_speed_influence = 0 shock_damage_influence = 0 shock_boost_influence = 0.5\n");
    ASSERT_EQ(r.view, p.getView());
    level.camera.noise[1] = -1.0f;
    level.hud.pulses.clear();
    p.updateShock(r.share, r.boost, r.firing);
    EXPECT_NEAR(r.noise, level.camera.noise[1], 1e-6f);
    if (r.pulse < 0.0f) {
      EXPECT_TRUE(level.hud.pulses.empty());
    } else {
      ASSERT_EQ(1u, level.hud.pulses.size());
      EXPECT_NEAR(r.pulse, level.hud.pulses[0], 1e-7f);
    }
    objects.clear();
  }
  app->getSettings().general.playerView = player_fighter_c::VIEW_TPP;
}

// The moving units of the model: parameters 1 and 2 follow strafe and yaw together, 3 the yaw
// alone and 4 the pitch, each as (value + 1) / 2.
TEST_F(player_flight_test, TheMovingUnitsTakeStrafeAndYawTheYawAloneAndThePitch) {
  const color_c grey(0.5f, 0.5f, 0.5f);
  aggregate_c model("fighter");
  model.addObject(geom_object_c::createBox("hull", vec3_c(6, 2, 8), &grey));
  for (const char* name : {"n1", "n2", "n3", "n4"}) model.addObject(new null_object_c(name));
  model.save("units.vo", vfs_c::getCurrent());
  bindActions({"strafe_left", "left", "up"});
  const std::string units =
      "u1 = {null = 'n1', param_name = 1, min_rot = {0, 0, 0}, max_rot = {90, 0, 0}}\n"
      "u2 = {null = 'n2', param_name = 2, min_rot = {0, 0, 0}, max_rot = {90, 0, 0}}\n"
      "u3 = {null = 'n3', param_name = 3, min_rot = {0, 0, 0}, max_rot = {90, 0, 0}}\n"
      "u4 = {null = 'n4', param_name = 4, min_rot = {0, 0, 0}, max_rot = {0, 60, 0}}\n"
      "mov_units = {'u1', 'u2', 'u3', 'u4'}\n";
  struct row {
    const char* held;
    float left, right, tail, pitch;  // degrees
  };
  const row rows[] = {
      {"strafe_left", 90, 0, 45, 30},
      {"left", 90, 0, 90, 30},
      {"up", 45, 45, 45, 60},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.held);
    player_fighter_c& p = flying("model = 'units.vo' swing_max_power = 0\n" + units);
    ASSERT_EQ(4u, p.getBody().getMovUnits().size());
    update(p, {r.held});
    const auto angles = [&](int _unit) {
      return hpb_c(p.getBody().getMovUnits()[size_t(_unit)]->node->getLocalTransformation().getRotationPart());
    };
    EXPECT_NEAR(r.left, angles(0).h / DEG_TO_RAD_F, 1e-3f);
    EXPECT_NEAR(r.right, angles(1).h / DEG_TO_RAD_F, 1e-3f);
    EXPECT_NEAR(r.tail, angles(2).h / DEG_TO_RAD_F, 1e-3f);
    EXPECT_NEAR(r.pitch, angles(3).p / DEG_TO_RAD_F, 1e-2f);
    objects.clear();
  }
}

// The free-aim direction: (yaw x steers_amp x 1.333333, -pitch x steers_amp, 1), normalised and
// turned by view 0's camera (here looking along +z).
TEST_F(player_flight_test, TheFreeAimLeadsTheYawByOneAndAThird) {
  bindActions({"left", "up"});
  struct row {
    const char* held;
    vec3_c local;
  };
  const row rows[] = {
      {"left", vec3_c(0.5f * 1.333333f, 0, 1)},
      {"up", vec3_c(0, -0.5f, 1)},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.held);
    player_fighter_c& p = flying("swing_max_power = 0 steers_amp = 0.5\n");
    update(p, {r.held});
    const player_fighter_c::flight_inputs_s& in = p.getLastInputs();
    expectNear(normalizedVec3(r.local), in.freeAimDirection, 1e-5f);
    expectNear(in.camera + normalizedVec3(r.local) * 100000.0f, in.freeAimPoint, 0.05f);
    objects.clear();
  }
}

// The collider takes its slow material in the update while the plane flies below 0.8 x min_speed.
TEST_F(player_flight_test, TheUpdateGivesTheSlowMaterialBelowEightTenthsOfMinSpeed) {
  struct row {
    float speed;
    unsigned material;
  };
  for (const row& r : {row{85.0f, 1}, row{75.0f, 7}, row{150.0f, 1}}) {
    SCOPED_TRACE(r.speed);
    player_fighter_c& p = flying("swing_max_power = 0 material = 1 slow_material = 7\n");
    ASSERT_EQ(100.0f, p.getParams().min_speed);
    shape_c* collider = p.getBody().getCollider();
    ASSERT_NE(nullptr, collider);
    p.getBody().getBody()->setLinearVelocity(p.getOrientation().getRow(2) * r.speed);
    update(p);
    ASSERT_EQ(player_fighter_c::FS_FLYING, p.getFlightState());
    EXPECT_EQ(r.material, collider->material);
    objects.clear();
  }
}

// Each update moves the effects of the damaged areas with the plane.
TEST_F(player_flight_test, EachUpdateMovesTheDamageEffectsWithThePlane) {
  recording_fx_c fx;
  level.effects = &fx;
  player_fighter_c& p = flying("swing_max_power = 0 energy = 100 parts = { wing = { size = { 0, 0, 1, 1 } } }\n",
                               vec3_c(30, 500, 40));
  damage_model_c& damage = *p.getDamageModel();
  ASSERT_EQ(1u, damage.areas.size());
  damage_area_c& area = *damage.areas[0];
  area.effectThreshold = 50;
  area.energy = 10;
  area.effectUids = {7};
  area.effectOffsets = {vec3_c(0, 0, 0)};
  for (int n = 0; n < 2; ++n) {
    fx.log.clear();
    update(p);
    const std::string expected = "play 7" + recording_fx_c::place(p.getTransformation());
    EXPECT_EQ(1, std::count(fx.log.begin(), fx.log.end(), expected)) << n;
    world.step(level.gameTime);
  }
  objects.clear();
  level.effects = nullptr;
}

// The flaps sounds change only when the flaps change side: lowering plays the flaps-down sound
// after flaps up, raising the flaps-up sound after flaps down; staying leaves both alone.
TEST_F(player_flight_test, TheFlapsSoundsPlayOnlyWhenTheFlapsChangeSide) {
  level.terrainHeight = 5.0f;
  player_fighter_c& p = flying("swing_max_power = 0\n", vec3_c(0, 500, 0));
  sound_source_c* down = p.getGearSound(2);
  sound_source_c* up = p.getGearSound(3);
  if (!down || !up) GTEST_SKIP() << "no sound system";
  down->setLooping(true);
  up->setLooping(true);
  ASSERT_TRUE(p.areFlapsUp());
  struct row {
    float height;
    bool upBefore;  // which of the two sounds plays before the update
    bool flapsUp;
    bool downPlays, upPlays;
  };
  const row rows[] = {
      {25.0f, true, false, true, false},    // lowered: the flaps-down sound takes over
      {25.0f, true, false, false, true},    // still down: nothing changes
      {500.0f, false, true, false, true},   // raised: the flaps-up sound takes over
      {500.0f, false, true, true, false},   // still up: nothing changes
  };
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << r.height << " " << r.downPlays);
    p.setPosition(vec3_c(0, r.height, 0));
    p.applyTransformation();
    down->stop();
    up->stop();
    (r.upBefore ? up : down)->play();
    update(p);
    EXPECT_EQ(r.flapsUp, p.areFlapsUp());
    EXPECT_EQ(r.downPlays, down->isPlaying());
    EXPECT_EQ(r.upPlays, up->isPlaying());
  }
  level.terrainHeight = 0.0f;
}

// The fire trigger needs the "fire" value exactly 1: a fire axis part of the way does not fire.
TEST_F(player_flight_test, TheFireTriggerNeedsTheFireValueExactlyOne) {
  std::shared_ptr<fake_device_s> stick = bindStickAxis("fire");
  player_fighter_c& p = flying("swing_max_power = 0\n");
  struct row {
    int32_t raw;
    float value;
    bool trigger;
  };
  for (const row& r : {row{25, 0.5f, false}, row{1, 0.98f, false}, row{0, 1.0f, true}, row{50, 0.0f, false}}) {
    SCOPED_TRACE(r.raw);
    stick->axes[0] = r.raw;
    step(p);
    ASSERT_NEAR(r.value, actions.getActionValue(action_fire), 1e-6f);
    EXPECT_EQ(r.trigger, p.getLastInputs().trigger);
  }
}

// A projectile that records the target it was given.
class aimed_round_c : public test_object_c, public missile_target_c {
public:
  using test_object_c::test_object_c;
  static inline game_object_c* lastTarget = nullptr;
  static inline bool hadPoint = false;
  static inline vec3_c lastPoint{0, 0, 0};
  void setTargetObject(game_object_c* _target) override { lastTarget = _target; }
  void setTargetPoint(const vec3_c& _point) override
  {
    hadPoint = true;
    lastPoint = _point;
  }
  bool scaleTimeToLive(float) override { return true; }
};

// A weapon library with the guns of the aiming tests and a kind-1 weapon firing aimed rounds.
class player_missile_aim_test : public player_aim_test {
protected:
  void SetUp() override
  {
    player_aim_test::SetUp();
    static bool registered = false;
    registerObjectTypeOnce(registered, "aimed_round_c", 64, makeGameObject<aimed_round_c>);
    writeFile("aimed_round.lua", "type = 'aimed_round_c' max_speed_init = 100 time_to_live = 10\n");
    script_c data;
    data.load("levels/initialize.lua", nullptr,
              "mg = {type = 1, bullet = 1, period = 0.5}\n"
              "machine_guns = {'mg'}\n"
              "aa = {type = 1, kind = 1, missile = 'aimed_round.lua', load_time = 0.01, ammo_medium = 9}\n"
              "weapons = {'aa'}\n");
    data.call(nullptr, 0);
    missiles.readScript(data, 1);
    level.library = &missiles;
    bindActions({"look", "fire", "fire secondary", "thrust up"});
  }
  player_fighter_c& armed(const std::string& _keys = "", const vec3_c& _at = vec3_c(0, 500, 0))
  {
    player_fighter_c& p = flying("machine_gun = 1 swing_max_power = 0\n" + _keys, _at);
    p.installWeapon(1);
    p.activateWeapon(1);
    return p;
  }
  weapon_library_c missiles;
};

// Secondary fire with free aim hands the weapon the target chosen for it, or else the free-aim
// point; without free aim the weapon gets neither and flies along the nose.
TEST_F(player_missile_aim_test, SecondaryFireWithFreeAimGivesTheTargetOrTheFreeAimPoint) {
  struct row {
    const char* what;
    bool look, enemyAhead;
  };
  for (const row& r : {row{"free aim at a target", false, true}, row{"free aim, nothing ahead", false, false},
                       row{"looking around", true, true}}) {
    SCOPED_TRACE(r.what);
    player_fighter_c& p = armed();
    test_object_c& t = enemy(r.enemyAhead ? vec3_c(0, 500, 150) : vec3_c(0, 500, -1500));
    std::vector<std::string> held{"fire secondary"};
    if (r.look) held.push_back("look");
    aimed_round_c::lastTarget = nullptr;
    aimed_round_c::hadPoint = false;
    step(p, held);
    const player_fighter_c::flight_inputs_s& in = p.getLastInputs();
    ASSERT_EQ(!r.look, in.freeAim);
    if (!r.look && r.enemyAhead) {
      ASSERT_EQ(t.getUID(), in.weaponTarget);
      EXPECT_EQ(&t, aimed_round_c::lastTarget);
      EXPECT_FALSE(aimed_round_c::hadPoint);
    } else if (!r.look) {
      ASSERT_EQ(0u, in.weaponTarget);
      EXPECT_EQ(nullptr, aimed_round_c::lastTarget);
      ASSERT_TRUE(aimed_round_c::hadPoint);
      expectNear(in.freeAimPoint, aimed_round_c::lastPoint, 1e-2f);
    } else {
      EXPECT_EQ(nullptr, aimed_round_c::lastTarget);
      ASSERT_TRUE(aimed_round_c::hadPoint);
      // Straight along the nose from the plane.
      const vec3_c along = normalizedVec3(aimed_round_c::lastPoint - p.getPosition());
      expectNear(p.getOrientation().getRow(2), along, 1e-3f);
    }
    objects.clear();
  }
}

// The target of the active weapon is chosen in flight whatever its kind, and also on the ground
// for kind 1.
TEST_F(player_missile_aim_test, AKindOneTargetIsChosenOnTheGroundToo) {
  addGround(-0.3f);
  struct row {
    const char* what;
    const char* keys;
    vec3_c at, enemyAt;
  };
  for (const row& r : {row{"flying", "", vec3_c(0, 500, 0), vec3_c(0, 500, 150)},
                       row{"on the ground", "start_on_ground = true placement_y = 1.5\n", vec3_c(0, 0, 0),
                           vec3_c(0, 2, 150)}}) {
    SCOPED_TRACE(r.what);
    player_fighter_c& p = armed(r.keys, r.at);
    test_object_c& t = enemy(r.enemyAt);
    step(p, {"thrust up"});
    ASSERT_EQ(r.at.y > 0.0f, p.getFlightState() == player_fighter_c::FS_FLYING);
    ASSERT_TRUE(p.getLastInputs().freeAim);
    EXPECT_EQ(t.getUID(), p.getLastInputs().weaponTarget);
    objects.clear();
  }
}

// The effects of a burst take the cockpit's fx_offset in the cockpit view only.
TEST_F(player_aim_test, TheGunEffectsTakeTheCockpitOffsetInTheCockpitViewOnly) {
  saveThreeGunModel();
  struct placing_fx_c : recording_fx_c {
    std::vector<vec3_c> soundPlaces;
    void playSound(int, const mat4x3_c* _placement, float) override
    {
      if (_placement) soundPlaces.push_back(_placement->getTranslation());
    }
  } fx;
  level.effects = &fx;
  level.visuals["fx_ogniki_luski"].effect_file = "sparks.fx";
  level.sounds["fx_ogniki_luski"].sound_file = "sparks.wav";
  std::vector<vec3_c> firstPlaces[2];
  const int views[2] = {player_fighter_c::VIEW_FPP_COCKPIT, player_fighter_c::VIEW_TPP};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(views[i]);
    app->getSettings().general.playerView = views[i];
    player_fighter_c& p = flying("model = 'guns.vo' machine_gun = 1 swing_max_power = 0 "
                                 "cockpit = { model = 'cockpit.vo', fx_offset = {1, 2, 3} }\n");
    ASSERT_EQ(views[i], p.getView());
    expectNear(vec3_c(1, 2, 3), p.getParams().fx_offset, 0.0f);
    fx.soundPlaces.clear();
    step(p, {"fire"});
    ASSERT_FALSE(fx.soundPlaces.empty());
    firstPlaces[i] = fx.soundPlaces;
    objects.clear();
  }
  app->getSettings().general.playerView = player_fighter_c::VIEW_TPP;
  level.effects = nullptr;
  ASSERT_EQ(firstPlaces[0].size(), firstPlaces[1].size());
  for (size_t n = 0; n < firstPlaces[0].size(); ++n) expectNear(vec3_c(1, 2, 3), firstPlaces[0][n] - firstPlaces[1][n], 1e-3f);
}

// Every fighter hands the display its targeting frame, whether it is the view player or not.
TEST_F(player_flight_test, TheDisplayGetsTheTargetingFrameOfAPlaneThatIsNotTheViewPlayer) {
  player_fighter_c& p = flying("swing_max_power = 0\n");
  level.viewObject = nullptr;
  const int frames = level.hud.frames;
  update(p);
  EXPECT_EQ(frames + 1, level.hud.frames);
  // Without controls there is no free aim: the nose aims.
  EXPECT_EQ(player_fighter_c::AIM_NOSE, level.hud.frame.flags);
  EXPECT_EQ(p.getLastInputs().noseAimPoint, level.hud.frame.aim);
}


// Plane data whose flight rates would run the body's velocities away from their targets, or whose
// values are not finite (which the physics library cannot integrate), is reported with the file,
// the key, the range and the value, and flies on the default: a minute of manoeuvres leaves the
// plane somewhere finite, and the physics is never handed anything it has to refuse. Values in
// range, however large, are kept and say nothing.
TEST_F(player_flight_test, FlightRatesOutOfRangeAreReportedAndTheDefaultFliesOn) {
  struct row {
    const char* name;
    const char* start;  // the keys of the plane flown on the defaults
    const char* keys;   // the values tried on top
    const char* line;   // empty: nothing reported, the values are kept
  };
  const char* const air = "";
  const char* const ground = "start_on_ground = true placement_y = 1.5 ";
  const row rows[] = {
      {"angular accelerations not a number", air, "air_ang_acc = { 0/0, 0/0, 0/0 }",
       "\"air_ang_acc\" should be a table of finite numbers of at least 0, not { nan, nan, nan }; the default "
       "{ 0.523599, 0.523599, 0.523599 } is used"},
      {"a negative angular acceleration", air, "air_ang_acc = { 0.52, -0.52, 0.52 }",
       "\"air_ang_acc\" should be a table of finite numbers of at least 0, not { 0.52, -0.52, 0.52 }; the default "
       "{ 0.523599, 0.523599, 0.523599 } is used"},
      {"large angular accelerations", air, "air_ang_acc = { 0.52, 5, 1e6 }", ""},
      {"an infinite roll rate", air, "air_roll = 1/0",
       "\"air_roll\" should be a finite number, not inf; the default 1.74533 is used"},
      {"a negative acceleration", air, "air_acc = -100",
       "\"air_acc\" should be a finite number of at least 0, not -100; the default 100 is used"},
      {"a stabilising share not a number", air, "flaps_stabilize_coeff = 0/0",
       "\"flaps_stabilize_coeff\" should be a finite number, not nan; the default 0.2 is used"},
      {"ground angular accelerations infinite", ground, "grnd_ang_acc = { 1/0, -1/0, 1 }",
       "\"grnd_ang_acc\" should be a table of finite numbers of at least 0, not { inf, -inf, 1 }; the default "
       "{ 0.523599, 0.523599, 0.523599 } is used"},
      {"helicopter angular accelerations negative", "steers_heli = true ", "steers_heli_max_ang_acc = { -1e6, 1, 1 }",
       "\"steers_heli_max_ang_acc\" should be a table of finite numbers of at least 0, not { -1e+06, 1, 1 }; the "
       "default { 3.14159, 1.5708, 1.5708 } is used"},
  };
  // The stick pitches and rolls half way each way, every turn taken back so that the nose and the
  // bank come back where they were: X and Y raw 50 are the centre, 25 and 75 half way.
  std::shared_ptr<fake_device_s> stick = bindStickAxes({"up", "left"});
  const int32_t phases[][2] = {{25, 50}, {75, 50}, {75, 50}, {25, 50}, {50, 25}, {50, 75}, {50, 75}, {50, 25}};
  addGround(-0.3f);
  // The game area's floor and walls turn the plane back as in a level.
  level.withArea = true;
  auto spawn = [&](const std::string& _file, const std::string& _keys, const vec3_c& _at) -> player_fighter_c& {
    const std::string text = std::string(PLANE) + DYNAMICS + "swing_max_power = 0 " + _keys + "\n";
    return *static_cast<player_fighter_c*>(
        objects.spawnObject("hostile", _file.c_str(), text.c_str(), &_at, nullptr, nullptr, 1));
  };
  for (size_t n = 0; n < std::size(rows); ++n) {
    const row& r = rows[n];
    SCOPED_TRACE(r.name);
    const bool onGround = r.start == ground;
    const vec3_c at = onGround ? vec3_c(0, 0, 0) : vec3_c(0, 1500, 0);
    std::ostringstream defaults, read;
    spawn("planes/defaults.lua", r.start, at).getParams().save(defaults);
    objects.clear();
    // A file of its own: each report comes once per file and key in the process.
    const std::string file = "planes/hostile_" + std::to_string(n) + ".lua";
    error_capture_c errors;
    log_capture_c log;
    player_fighter_c& p = spawn(file, std::string(r.start) + r.keys, at);
    p.getParams().save(read);
    if (*r.line) {
      EXPECT_EQ(file + ", object \"hostile\": " + r.line + "\n", errors.str());
      EXPECT_EQ(defaults.str(), read.str());
    } else {
      EXPECT_EQ("", errors.str());
      EXPECT_NE(defaults.str(), read.str());
    }
    // On the ground nobody holds the controls: thrust 1, and the plane takes off.
    level.viewObject = onGround ? nullptr : &p;
    for (int i = 0; i < 1500 && p.isAlive(); ++i) {
      stick->axes[0] = phases[(i / 25) % 8][0];
      stick->axes[4] = phases[(i / 25) % 8][1];
      step(p);
      const vec3_c now = p.getPosition();
      ASSERT_TRUE(std::isfinite(now.x) && std::isfinite(now.y) && std::isfinite(now.z)) << "after " << i << " steps";
    }
    // The defaults fly the whole minute; other values may fly into the ground, but nowhere else.
    if (*r.line) EXPECT_TRUE(p.isAlive());
    EXPECT_EQ(log.str().find("physics: body"), std::string::npos) << log.str();
    level.viewObject = nullptr;
    objects.clear();
  }
}

}  // namespace player_fighter_cases
}  // namespace
