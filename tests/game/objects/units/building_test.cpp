// Buildings: the blast of a destroyed building, fragile buildings, turrets against a recording
// brain, the pool's respawn with the weapons back, and the save and links records.

#include <gtest/gtest.h>

#include <sstream>

#include "game/objects/units/building.h"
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
  bool canFireBurst() const override { return burst; }
  void resetGunRound() override { log.push_back("reset round"); }
  void requestShotAtPoint(const vec3_c&) override { log.push_back("shot at point"); }
  void requestShotAtObject(int _kind, game_object_c*) override { log.push_back("shot kind " + std::to_string(_kind)); }
  void reset() override { log.push_back("reset"); }
  void setDefaultOrder() override { log.push_back("default order"); }
};

class building_level_c : public weapon_level_c {
public:
  using weapon_level_c::weapon_level_c;
  std::vector<fake_brain_c*> brains;
  std::unique_ptr<ai_brain_c> createBrain(game_object_c*, script_c*) override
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

class building_test : public ::testing::Test, public weapon_fixture_c {
protected:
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
