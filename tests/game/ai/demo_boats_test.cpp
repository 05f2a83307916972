// The shipped demo boat and demo carrier: built from their scripts over the generated models, the
// boat has its turret, gun, launcher and target masks, and the carrier's lift and carriages are
// found and move through their strokes as the deck sets their times.

#include "tests/game/ai/boat_fixture.h"
#include "tests/game/ai/ai_fixture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "foundation/script/script.h"
#include "game/objects/collision_masks.h"
#include "game/objects/util/scene_tree.h"
#include "scene/physics/collider.h"
#include "scene/physics/sensor.h"
#include "scene/physics/world.h"
#include "tools/demodata/demo_boats.h"

namespace {

class demo_boats_test : public boat_fixture_c {
protected:
  void SetUp() override
  {
    for (const char* name :
         {"units/demo_boat.lua", "units/demo_carrier.lua", "units/demo_missile.lua", "units/demo_bomb.lua",
          "units/demo_torpedo.lua", "levels/initialize.lua", demo_boats::BOAT_MODEL, demo_boats::BOAT_WRECK_MODEL,
          demo_boats::CARRIER_MODEL, demo_boats::CARRIER_WRECK_MODEL, demo_boats::CARRIER_COLLISION_MODEL,
          demo_boats::BOAT_ENGINE_SOUND,
          demo_boats::CARRIER_ENGINE_SOUND}) {
      const std::string bytes = shippedFile(name);
      ASSERT_FALSE(bytes.empty()) << name;
      // Data files are opened by their program names too, with back slashes.
      std::string programName = name;
      std::replace(programName.begin(), programName.end(), '/', '\\');
      fs.files[name] = bytes;
      fs.files[programName] = bytes;
    }
    readLibrary(fs.files["levels/initialize.lua"]);
  }
  boat_c& shipped(const char* _script, const vec3_c& _at, const char* _name)
  {
    const std::string& text = fs.files[_script];
    game_object_c* made = boats.spawnObject(_name, _script, text.c_str(), &_at, nullptr, nullptr, 1);
    EXPECT_NE(nullptr, made) << _script;
    return *static_cast<boat_c*>(made);
  }
  // The world position of _node of _b's model at the animation time _time.
  static vec3_c nodeAt(boat_c& _b, entity_c* _node, float _time)
  {
    _node->setTime(_time);
    _b.getEntity()->flush();
    return _node->getWorldPosition();
  }
};

}  // namespace

TEST_F(demo_boats_test, TheShippedBoatCarriesItsTurretGunAndSlotOneLauncher)
{
  boat_c& b = shipped("units/demo_boat.lua", vec3_c(0, 0, 0), "patrol");
  ASSERT_NE(nullptr, b.getEntity());
  ASSERT_NE(nullptr, b.getAI());
  ASSERT_NE(nullptr, b.getTracker());
  weapon_system_c& weapons = b.getWeapons();
  EXPECT_TRUE(weapons.hasMachineGun());
  EXPECT_NE(nullptr, weapons.getHorizontalNode());
  EXPECT_NE(nullptr, weapons.getVerticalNode());
  EXPECT_FALSE(weapons.getBarrels().empty());
  ASSERT_NE(nullptr, weapons.getSlot(boat_c::MISSILE_SLOT));
  EXPECT_FALSE(weapons.getSlot(boat_c::MISSILE_SLOT)->launchers.empty());
  // Armed: the masks of its script, and their union for the brain.
  EXPECT_EQ(0x1010, b.getGunMask());
  EXPECT_EQ(0x18, b.getMissileMask());
  EXPECT_EQ(0x1018u, b.getAI()->target_category_mask);
  EXPECT_FALSE(b.getDeck().hasLift());
  EXPECT_TRUE(b.getDeck().carriages.empty());
  EXPECT_GT(b.getTracker()->max_speed, 0.0f);
}

TEST_F(demo_boats_test, TheShippedCarriersLiftAndCarriagesRunTheirStrokes)
{
  boat_c& c = shipped("units/demo_carrier.lua", vec3_c(0, 0, 0), "carrier");
  ASSERT_NE(nullptr, c.getEntity());
  EXPECT_EQ(0x2000u, c.getCategory());
  carrier_deck_c& deck = c.getDeck();
  ASSERT_TRUE(deck.hasLift());
  ASSERT_EQ(2u, deck.carriages.size());
  EXPECT_EQ(demo_boats::CARRIAGE_NODES[0], deck.carriages[0]->nodeName);
  EXPECT_EQ(demo_boats::CARRIAGE_NODES[1], deck.carriages[1]->nodeName);

  // The lift rests in the deck at 0 and 1 and is down in the hangar at 0.5.
  const vec3_c liftTop = nodeAt(c, deck.liftNode, 0.0f);
  EXPECT_NEAR(demo_boats::DECK_HEIGHT, liftTop.y, 1e-3f);
  EXPECT_NEAR(demo_boats::DECK_HEIGHT - demo_boats::LIFT_DEPTH, nodeAt(c, deck.liftNode, 0.5f).y, 1e-3f);
  EXPECT_NEAR(demo_boats::DECK_HEIGHT - demo_boats::LIFT_DEPTH * 0.5f, nodeAt(c, deck.liftNode, 0.75f).y, 1e-3f);
  EXPECT_NEAR(liftTop.y, nodeAt(c, deck.liftNode, 1.0f).y, 1e-3f);
  // Each carriage runs forward over the first half and comes back over the second.
  for (const auto& carriage : deck.carriages) {
    const vec3_c rest = nodeAt(c, carriage->node, 0.0f);
    EXPECT_NEAR(demo_boats::DECK_HEIGHT, rest.y, 1e-3f);
    const vec3_c far = nodeAt(c, carriage->node, 0.5f);
    EXPECT_NEAR(rest.z + demo_boats::CARRIAGE_RUN, far.z, 1e-3f) << carriage->nodeName;
    EXPECT_NEAR(rest.x, far.x, 1e-3f);
    EXPECT_NEAR(rest.z, nodeAt(c, carriage->node, 1.0f).z, 1e-3f);
  }
  EXPECT_LT(deck.carriages[0]->node->getWorldPosition().x, deck.carriages[1]->node->getWorldPosition().x);
  // Unarmed: no masks read.
  EXPECT_FALSE(c.getWeapons().hasAnyWeapon());
}

TEST_F(demo_boats_test, PlanesStandOnTheShippedCarriersFlightDeck)
{
  boat_c& c = shipped("units/demo_carrier.lua", vec3_c(0, 0, 0), "carrier");
  // A ray down over the deck, aft of the island, meets the deck's top.
  sensor_c ray("sensor", vec3_c(0, 40, -30), vec3_c(0, -80, 0), &world, nullptr);
  ray.setCategoryBits(0x80000000u);
  ray.setCollideBits(0xffffffffu);
  ray.setClosestHit(true);
  ray.enable(true);
  world.step(world.getLastTime() + 0.02);
  ASSERT_NE(nullptr, ray.getHitCollider());
  EXPECT_EQ("#" + std::to_string(c.getUID()), ray.getHitCollider()->getName());
  EXPECT_NEAR(demo_boats::DECK_HEIGHT, ray.getHitPosition().y, 1e-3f);
}

// The shipped contact table lets the carrier's flight deck hold the shipped planes parked on it:
// the jet's and the fighter's material meet the deck's without friction, so a plane keeps the
// speed of a deck under way.
TEST_F(demo_boats_test, TheShippedContactsHoldPlanesOnTheCarriersDeckWithoutFriction)
{
  const auto material = [](const char* _file) {
    const std::string text = shippedFile(_file);
    EXPECT_FALSE(text.empty()) << _file;
    script_c script;
    script.load(_file, nullptr, text.c_str());
    script.call(nullptr, 0);
    return script.getInt("material", 0);
  };
  script_c level;
  level.load("levels/initialize.lua", nullptr, fs.files["levels/initialize.lua"].c_str());
  level.call(nullptr, 0);
  world_c contacts("contacts", -3, 8);
  readCollisionResponse(level, contacts);
  const int deck = material("units/demo_carrier.lua");
  for (const char* plane : {"units/demo_jet.lua", "planes/demo_fighter.lua"}) {
    SCOPED_TRACE(plane);
    const surface_parameters_c* p = contacts.getSurfaceParameters(unsigned(material(plane)), unsigned(deck));
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0.0f, p->mu);
    EXPECT_EQ(0.0f, p->mu2);
  }
}
