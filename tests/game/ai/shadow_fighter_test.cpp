// The ghosts of remote units: what they animate, sound and smoke, the owner's events, and the hits
// they hand on to the owner instead of taking them.
#include "game/ai/shadow_fighter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "game/ai/missile.h"
#include "game/ai/torpedo.h"
#include "game/ai/ww2bomb.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/net/game_messages.h"
#include "game/objects/object_sound_set.h"
#include "scene/physics/shape.h"
#include "tests/game/ai/ordnance_fixture.h"
#include "tests/game/mission/multiplayer/session_fakes.h"

namespace {

// A rocket body: model, rigid body and a box collider.
constexpr const char* ROCKET =
    "type = 'missile_c' category = 64 model = 'round.vo' model_coll = 'box' material = 1 slow_material = 5 energy = 0.5\n"
    "dynamics = {shape = 'box', mass = 1, size = {0.4, 0.4, 2}}\n"
    "time_to_live = 5 power = 100 range = 50 min_speed = 50 max_speed_init = 300\n"
    "boom = {q7e = 'fx/boom.vo', snd = 'boom.wav'}\n";

class shadow_test : public ordnance_fixture_c {
protected:
  shadow_test() : ordnance_fixture_c({})
  {
    registerTestType<missile_c>("missile_c", OBJ_MISSILE);
    fs.files["units/rocket.lua"] = ROCKET;
    level_.fixedVisualName = "fx_dym";
    level_.fixedVisual.effect_file = "effects/smoke.ent";
    level_.net = &net;
  }

  missile_c& rocket(float _energy)
  {
    const vec3_c at(0, 100, 0);
    auto* m = dynamic_cast<missile_c*>(objects_.spawnObject("r", "units/rocket.lua", ROCKET, &at, nullptr, nullptr, 1));
    EXPECT_NE(nullptr, m);
    m->setEnergy(_energy, 0.0f);
    return *m;
  }
  // The owner's network record of a fighter: base record, flight state, body, sounds, damage
  // model and the display's weapon slot (a rocket's body stands in for the plane's).
  shadow_fighter_c& ghost(int16_t _owner, float _energy = 0.5f, int _mode = 0)
  {
    std::istringstream in(record(rocket(_energy), _mode));
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    auto* made = new shadow_fighter_c(uid, OBJ_SHADOW_FIGHTER, nullptr, nullptr, &in, 1, &objects_);
    made->setOwnerID(_owner);
    return *made;
  }
  // The ghost of a rocket as its owner sends it, with uid _uid.
  shadow_missile_c& missileGhost(uint32_t _uid)
  {
    std::ostringstream out;
    rocket(0.5f).saveState(out, game_object_c::NETWORK_FLAGS);
    std::istringstream in(out.str());
    return *new shadow_missile_c(_uid, OBJ_SHADOW_MISSILE, nullptr, nullptr, &in, 1, &objects_);
  }
  // _real's record as its owner sends it, the body's record edited by _editBody.
  static std::string record(missile_c& _real, int _mode,
                            const std::function<std::string(std::string)>& _editBody = nullptr)
  {
    std::ostringstream out, body;
    _real.game_object_c::saveState(out, game_object_c::NETWORK_FLAGS);
    out << _mode << ' ';
    _real.getBody().save(body, game_object_c::NETWORK_FLAGS);
    out << (_editBody ? _editBody(body.str()) : body.str());
    _real.getSounds().save(out, game_object_c::NETWORK_FLAGS);
    damage_model_c().save(out);
    out << 3 << ' ';
    return out.str();
  }
  size_t count(const std::string& _prefix) const
  {
    return size_t(std::count_if(fx.log.begin(), fx.log.end(),
                                [&](const std::string& _line) { return _line.rfind(_prefix, 0) == 0; }));
  }

  recording_net_c net{1};
};

}  // namespace

TEST_F(shadow_test, AGhostIsBuiltFromTheOwnersRecordWithItsSmoke) {
  shadow_fighter_c& g = ghost(7, 0.5f, 4);
  EXPECT_EQ(4, g.getMode());
  EXPECT_FLOAT_EQ(0.5f, g.getEnergy());
  EXPECT_NE(nullptr, g.getEntity());
  EXPECT_NE(0, g.getSmokeEffect());
  EXPECT_EQ(1u, count("create effects/smoke.ent 1"));
  // Its own record reads back the same way.
  std::ostringstream out;
  g.saveState(out, game_object_c::NETWORK_FLAGS);
  std::istringstream in(out.str());
  shadow_fighter_c copy(900, OBJ_SHADOW_FIGHTER, nullptr, nullptr, &in, 1, nullptr);
  EXPECT_EQ(4, copy.getMode());
  EXPECT_NE(nullptr, copy.getEntity());
}

TEST_F(shadow_test, ItSmokesBelowThreeTenthsAndNotAtAll) {
  struct case_s {
    float energy;
    size_t plays;
  };
  for (const case_s c : {case_s{0.145f, 1}, case_s{0.15f, 0}, case_s{0.0f, 0}}) {
    fx.log.clear();
    shadow_fighter_c& g = ghost(7, c.energy);
    g.update(1.0, 1);
    EXPECT_EQ(c.plays, count("play " + std::to_string(g.getSmokeEffect()))) << c.energy;
  }
}

TEST_F(shadow_test, TheOwnersEventsFireModeAndDestruction) {
  shadow_fighter_c& g = ghost(7);
  g.onMessage(network_ghost::MSG_FIRING, 1.0f, nullptr);
  EXPECT_TRUE(g.isFiring());
  g.onMessage(network_ghost::MSG_FIRING, -1.0f, nullptr);
  EXPECT_FALSE(g.isFiring());
  // Firing means a value above 0.
  g.onMessage(network_ghost::MSG_FIRING, 1.0f, nullptr);
  g.onMessage(network_ghost::MSG_FIRING, 0.0f, nullptr);
  EXPECT_FALSE(g.isFiring());
  g.onMessage(network_ghost::MSG_FLIGHT_STATE, 2.0f, nullptr);
  EXPECT_EQ(2, g.getMode());
  // Destroyed while firing.
  g.onMessage(network_ghost::MSG_FIRING, 1.0f, nullptr);
  ASSERT_TRUE(g.isFiring());
  const int smoke = g.getSmokeEffect();
  g.onMessage(network_ghost::MSG_DESTROYED, 0.0f, nullptr);
  EXPECT_TRUE(g.isKilled());
  // Killed, the ghost's state is released: flying, not firing.
  EXPECT_EQ(0, g.getMode());
  EXPECT_FALSE(g.isFiring());
  EXPECT_EQ(0.0f, g.getEnergy());
  EXPECT_EQ(0, g.getSmokeEffect());
  EXPECT_EQ(1u, count("remove " + std::to_string(smoke)));
}

TEST_F(shadow_test, HitsGoToTheOwnerAndNeverLowerTheGhostsEnergy) {
  net.host("s", 4, 0, 0);
  net_player_c* owner = net.addPeer(7);
  (void)owner;
  shadow_fighter_c& g = ghost(7);
  script_c script;
  script.load("e.lua", nullptr, "energy = 100");
  script.call(nullptr, 0);
  auto* shooter = new game_object_c(objects_.getNextUid(), OBJ_VEHICLE, "s", &script, nullptr, 0, &objects_);
  objects_.setNextUid(shooter->getUID() + 1);

  const vec3_c point(1, 2, 3);
  EXPECT_TRUE(g.hit(25.0f, shooter, &point));
  EXPECT_FLOAT_EQ(0.5f, g.getEnergy());
  // The host: a hit delivery to the owner.
  ASSERT_EQ(1u, net.sent.size());
  EXPECT_EQ(0x110A, net.sent[0].word);
  EXPECT_EQ(7, net.sent[0].to);
  ASSERT_EQ(26u, net.sent[0].body.size());
  EXPECT_EQ(shooter->getUID(), getU32(net.sent[0].body.data() + 10));

  // A dead shooter is sent as none; a client asks the host.
  shooter->setEnergy(0.0f, 0.0f);
  net.connect("127.0.0.1");
  g.hit(5.0f, shooter, &point);
  ASSERT_EQ(2u, net.sent.size());
  EXPECT_EQ(0x1109, net.sent[1].word);
  EXPECT_EQ(-1, net.sent[1].to);
  EXPECT_EQ(0u, getU32(net.sent[1].body.data() + 10));

  // Without an owner nothing goes out.
  g.setOwnerID(0);
  g.hit(5.0f, nullptr, &point);
  EXPECT_EQ(2u, net.sent.size());
  EXPECT_FLOAT_EQ(0.5f, g.getEnergy());
}

// A rocket's blast by a ghost: a client names its own rocket to the host, where only a live
// projectile of the sender deals a blast's damage; a rocket of another player's, and any blast the
// host forwards to the owner itself, names the rocket's fighter, as before.
TEST_F(shadow_test, AClientNamesItsOwnRocketsBlastToTheHost) {
  script_c script;
  script.load("e.lua", nullptr, "energy = 100");
  script.call(nullptr, 0);
  auto* launcher = new game_object_c(objects_.getNextUid(), OBJ_VEHICLE, "s", &script, nullptr, 0, &objects_);
  objects_.setNextUid(launcher->getUID() + 1);
  struct case_s {
    const char* name;
    bool client;
    int16_t roundOwner;
    bool namesRound;
    uint16_t word;
  } const cases[] = {
      {"a client's own rocket", true, 1, true, 0x1109},
      {"another player's rocket on a client", true, 5, false, 0x1109},
      {"the host's own rocket", false, 1, false, 0x110A},
  };
  float x = 0.0f;
  for (const case_s& c : cases) {
    if (c.client)
      net.connect("127.0.0.1");
    else {
      net.host("s", 4, 0, 0);
      net.addPeer(7);
    }
    // The rocket goes off 3 away from the ghost, far from the others.
    x += 1000.0f;
    shadow_fighter_c& g = ghost(7);
    g.setPosition(vec3_c(x, 100, 0));
    missile_c& r = rocket(0.5f);
    r.setPosition(vec3_c(x, 100, 3));
    r.setParent(launcher);
    r.setOwnerID(c.roundOwner);
    objects_.setObjTable();
    const size_t sent = net.sent.size();
    r.hit(1.0f, nullptr, nullptr);
    ASSERT_EQ(sent + 1, net.sent.size()) << c.name;
    EXPECT_EQ(c.word, net.sent.back().word) << c.name;
    EXPECT_EQ(c.namesRound ? r.getUID() : launcher->getUID(), getU32(net.sent.back().body.data() + 10)) << c.name;
  }
}

// The category and material need a collider; a ghost whose body has none keeps just the mode.
TEST_F(shadow_test, AGhostWithoutColliderKeepsOnlyTheFlightState) {
  shadow_fighter_c& g = ghost(7);
  if (g.getBody().getCollider()) GTEST_SKIP() << "this body has a collider";
  for (int mode : {4, 0, 2}) {
    g.setMode(mode);
    EXPECT_EQ(mode, g.getMode());
  }
}

// The owner's motion message writes the ghost's place and velocities and applies them: the body,
// its collider with it, goes there, so the ghost's next update keeps the new place instead of
// copying the old one back, and bullets find the ghost where its owner is.
TEST_F(shadow_test, TheOwnersMotionMovesTheGhostsBody) {
  fs.files["units\\rocket.lua"] = ROCKET;
  shadow_fighter_c& fighter = ghost(7);
  shadow_missile_c* missile = &missileGhost(800);
  const vec3_c to(40, 250, -300), speed(0, 0, 12);
  for (game_object_c* g : {static_cast<game_object_c*>(&fighter), static_cast<game_object_c*>(missile)}) {
    ASSERT_NE(nullptr, g->getEntity());
    mat4x3_c placed(1, 0, 0, 0, 1, 0, 0, 0, 1, to.x, to.y, to.z);
    g->setTransformation(placed);
    g->setLinearVelocity(speed);
    g->setAngularVelocity(vec3_c(0, 0, 0));
    g->applyTransformation();
    g->update(1.0, 1);
    const vec3_c at = g->getPosition();
    EXPECT_NEAR(to.x, at.x, 0.01f) << g->getType();
    EXPECT_NEAR(to.y, at.y, 0.01f) << g->getType();
    EXPECT_NEAR(to.z, at.z, 0.01f) << g->getType();
    EXPECT_NEAR(12.0f, g->getLinearVelocity().z, 0.01f) << g->getType();
  }
  // The physics body that carries the collider went there too.
  ASSERT_NE(nullptr, fighter.getBody().getBody());
  EXPECT_NEAR(to.z, fighter.getBody().getBody()->getTransformation().getTranslation().z, 0.01f);
}

TEST_F(shadow_test, AMissileGhostMirrorsTheOwnersMissile) {
  shadow_missile_c* g = &missileGhost(800);
  EXPECT_NE(nullptr, g->getEntity());
  net.connect("127.0.0.1");
  g->setOwnerID(7);
  const vec3_c point(0, 0, 0);
  EXPECT_TRUE(g->hit(1.0f, nullptr, &point));
  ASSERT_EQ(1u, net.sent.size());
  EXPECT_EQ(0x1109, net.sent[0].word);
  EXPECT_FLOAT_EQ(0.5f, g->getEnergy());
  g->onMessage(network_ghost::MSG_DESTROYED, 0.0f, nullptr);
  EXPECT_TRUE(g->isKilled());
  EXPECT_EQ(nullptr, g->getEntity());
}
// The rocket's script where the ghost's body reads it again (the store's native form of the
// name): its collider, materials 1 and 5.
TEST_F(shadow_test, TheFlightStateSetsTheCollidersCategoryAndMaterial) {
  fs.files["units\\rocket.lua"] = ROCKET;
  shadow_fighter_c& g = ghost(7);
  shape_c* collider = g.getBody().getCollider();
  ASSERT_NE(nullptr, collider);
  struct case_s {
    int mode;
    float speed;
    uint32_t category;
    unsigned material;
  } const cases[] = {
      {4, 50.0f, 0x10, 5},   {0, 50.0f, 0x10, 1},     {0, 22.4f, 0x10, 1}, {0, 22.3f, 0x10, 5},
      {2, 50.0f, 0x1000, 5}, {1, 50.0f, 0x1000, 5}, {3, 0.0f, 0x1000, 5}, {0, 0.0f, 0x10, 5},
  };
  for (const case_s& c : cases) {
    g.setLinearVelocity(vec3_c(0, 0, c.speed));
    g.setMode(c.mode);
    EXPECT_EQ(c.mode, g.getMode()) << c.mode << " at " << c.speed;
    EXPECT_EQ(c.category, collider->getCategoryBits()) << c.mode << " at " << c.speed;
    EXPECT_EQ(collisionMaskForCategory(c.category), collider->getCollideBits()) << c.mode << " at " << c.speed;
    EXPECT_EQ(c.material, collider->material) << c.mode << " at " << c.speed;
  }
  // The owner's 271 reaches setMode as message 203.
  g.setLinearVelocity(vec3_c(0, 0, 80.0f));
  g.onMessage(network_ghost::MSG_FLIGHT_STATE, 2.0f, nullptr);
  EXPECT_EQ(0x1000u, collider->getCategoryBits());
  g.onMessage(network_ghost::MSG_FLIGHT_STATE, 0.0f, nullptr);
  EXPECT_EQ(0x10u, collider->getCategoryBits());
  EXPECT_EQ(1u, collider->material);
}

// A peer's record whose body names a script or model outside the data root builds nothing: no
// building stands in for it, as it would for a save game's record.
TEST_F(shadow_test, APeersRecordNamingAFileOutsideTheDataRootFails) {
  fs.files["units\\rocket.lua"] = ROCKET;
  missile_c& real = rocket(0.5f);
  const std::string script = "\"units/rocket.lua\"", model = "\"round.vo\"";
  struct case_s {
    const char* name;
    std::string from, to;
    bool built;
  } const cases[] = {
      {"the script climbs out", script, "\"../x.lua\"", false},
      {"an absolute script", script, "\"/etc/x.lua\"", false},
      {"a drive's script", script, "\"C:x.lua\"", false},
      {"the model climbs out", model, "\"../../x.vo\"", false},
      {"the names as sent", script, script, true},
  };
  for (const case_s& c : cases) {
    const std::string text = record(real, 0, [&](std::string _body) {
      const size_t at = _body.find(c.from);
      EXPECT_NE(std::string::npos, at) << c.name << ": " << _body;
      if (at != std::string::npos) _body.replace(at, c.from.size(), c.to);
      return _body;
    });
    std::istringstream in(text);
    const uint32_t uid = objects_.getNextUid();
    objects_.setNextUid(uid + 1);
    if (c.built) {
      auto* made = new shadow_fighter_c(uid, OBJ_SHADOW_FIGHTER, nullptr, nullptr, &in, 1, &objects_);
      EXPECT_NE(nullptr, made->getBody().getCollider()) << c.name;
    } else {
      EXPECT_THROW(new shadow_fighter_c(uid, OBJ_SHADOW_FIGHTER, nullptr, nullptr, &in, 1, &objects_),
                   std::runtime_error)
          << c.name;
      EXPECT_EQ(nullptr, objects_.getObject(uid)) << c.name;
    }
  }
}

// The flight state arrives as a float: one past the integers, or not a number, leaves the mode.
TEST_F(shadow_test, AFlightStateNoIntegerHoldsLeavesTheMode) {
  shadow_fighter_c& g = ghost(7, 0.5f, 2);
  for (float value : {3e9f, -3e9f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    g.onMessage(network_ghost::MSG_FLIGHT_STATE, value, nullptr);
    EXPECT_EQ(2, g.getMode()) << value;
  }
  g.onMessage(network_ghost::MSG_FLIGHT_STATE, 4.0f, nullptr);
  EXPECT_EQ(4, g.getMode());
}

namespace {

// The ghost's own sound set, among every live one.
object_sound_set_c* soundsOf(game_object_c& _owner)
{
  for (object_sound_set_c* set : object_sound_set_c::getLiveSets())
    if (set->getOwner() == &_owner) return set;
  return nullptr;
}

}  // namespace

// A hit on the fighter ghost is marked on its body and taken by the damage area nearest the point
// in the model's own frame, then goes to the owner with that point; a shooter that is killed goes
// as none, though its energy is left.
TEST_F(shadow_test, AHitIsMarkedOnTheBodyAndItsNearestAreaAndGoesToTheOwnerWithItsPoint) {
  shadow_fighter_c& g = ghost(7);
  ASSERT_NE(nullptr, g.getEntity());
  g.setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1000, 100, 0));
  g.setLinearVelocity(vec3_c(0, 0, 0));
  g.setAngularVelocity(vec3_c(0, 0, 0));
  g.applyTransformation();
  g.update(10.0, 1);
  // Two areas: one round x = 4 of the model's frame, one round x = 1005, where the hit point lies
  // in the world's frame.
  damage_model_c& damage = g.getDamage();
  auto area = [&](const char* _name, float _xMin, float _xMax) {
    auto made = std::make_unique<damage_area_c>(_name);
    made->energy = made->energyMax = 100.0f;
    made->rect[damage_area_c::X_MIN] = _xMin;
    made->rect[damage_area_c::X_MAX] = _xMax;
    made->rect[damage_area_c::Z_FRONT] = -1.0f;
    made->rect[damage_area_c::Z_BACK] = 1.0f;
    return damage.addArea(std::move(made));
  };
  damage_area_c* near = area("near", 3.0f, 5.0f);
  damage_area_c* far = area("far", 1000.0f, 1010.0f);
  damage.areasEnergy = damage.areasEnergyMax = 200.0f;
  damage.totalEnergy = 1.0f;

  script_c script;
  script.load("e.lua", nullptr, "energy = 100");
  script.call(nullptr, 0);
  auto* shooter = new game_object_c(objects_.getNextUid(), OBJ_VEHICLE, "s", &script, nullptr, 0, &objects_);
  objects_.setNextUid(shooter->getUID() + 1);
  shooter->kill();
  ASSERT_GT(shooter->getEnergy(), 0.0f);

  net.connect("127.0.0.1");
  const int marks = g.getBody().getDamageMarkCounter();
  const vec3_c point(1004, 100, 0);
  EXPECT_TRUE(g.hit(10.0f, shooter, &point));
  EXPECT_EQ(marks + 1, g.getBody().getDamageMarkCounter());
  EXPECT_FLOAT_EQ(90.0f, near->energy);
  EXPECT_FLOAT_EQ(100.0f, far->energy);
  EXPECT_FLOAT_EQ(0.5f, g.getEnergy());

  ASSERT_EQ(1u, net.sent.size());
  const std::vector<uint8_t>& body = net.sent[0].body;
  ASSERT_EQ(26u, body.size());
  EXPECT_EQ(0u, getU32(body.data() + 10));
  float sent[3];
  std::memcpy(sent, body.data() + 14, sizeof sent);
  EXPECT_EQ(1004.0f, sent[0]);
  EXPECT_EQ(100.0f, sent[1]);
  EXPECT_EQ(0.0f, sent[2]);
}

// Each update plays the effects of the damage areas below their threshold where the ghost is.
TEST_F(shadow_test, TheUpdatePlaysTheEffectsOfItsDamagedAreasAtTheGhost) {
  shadow_fighter_c& g = ghost(7);
  g.setTransformation(mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 1000, 100, 0));
  g.setLinearVelocity(vec3_c(0, 0, 0));
  g.setAngularVelocity(vec3_c(0, 0, 0));
  g.applyTransformation();
  auto made = std::make_unique<damage_area_c>("wing");
  made->energyMax = 100.0f;
  made->energy = 10.0f;
  made->effectThreshold = 50.0f;
  made->effectUids = {77};
  made->effectOffsets = {vec3_c(0, 0, 2)};
  g.getDamage().addArea(std::move(made));
  fx.log.clear();
  g.update(10.0, 1);
  EXPECT_EQ(1u, count("play 77 1000 100 2"));
}

// The owner's unit destroyed (object message 201): both ghosts explode, boom and sound, where they
// are, and are killed.
TEST_F(shadow_test, TheOwnersDestructionExplodesTheGhosts) {
  fs.files["units\\rocket.lua"] = ROCKET;
  shadow_fighter_c& fighter = ghost(7);
  shadow_missile_c* missile = &missileGhost(800);
  for (game_object_c* g : {static_cast<game_object_c*>(&fighter), static_cast<game_object_c*>(missile)}) {
    fx.log.clear();
    g->onMessage(network_ghost::MSG_DESTROYED, 0.0f, nullptr);
    EXPECT_EQ(1u, count("take fx/boom.vo")) << g->getType();
    EXPECT_EQ(1u, count("sound boom.wav")) << g->getType();
    EXPECT_TRUE(g->isKilled()) << g->getType();
  }
}

// A ghost starts with its rotors at full speed, whatever the record; their throttle is the
// ghost's speed times 0.01: at 50, half, so the fast phase turns at 1.1 + 4 x (1 - 0.5) = 3.1.
TEST_F(shadow_test, AGhostsRotorsRunAtOnceWithAThrottleOfItsSpeed) {
  missile_c& real = rocket(0.5f);
  ASSERT_NE(1.0f, real.getBody().getRotorSet().getSpin());
  shadow_fighter_c& g = ghost(7);
  EXPECT_EQ(1.0f, g.getBody().getRotorSet().getSpin());
  EXPECT_TRUE(g.getBody().getRotorSet().isRunning());
  g.setLinearVelocity(vec3_c(0, 0, 50));
  g.applyTransformation();
  g.update(10.0, 1);
  EXPECT_FLOAT_EQ(3.1f, g.getBody().getRotorSet().getFastSpeed());
}

// The owner's gun trigger reaches the ghost's gun sounds: a set without a barrel speed runs at
// full speed while the ghost fires, and not after.
TEST_F(shadow_test, TheGhostsGunSoundsFollowTheOwnersTrigger) {
  fs.files["units\\rocket.lua"] = ROCKET;
  shadow_fighter_c& g = ghost(7);
  object_sound_set_c* sounds = soundsOf(g);
  ASSERT_NE(nullptr, sounds);
  ASSERT_EQ(0.0f, sounds->getMaxBarrelSpeed());
  g.onMessage(network_ghost::MSG_FIRING, 1.0f, nullptr);
  g.update(10.0, 1);
  EXPECT_TRUE(sounds->isAtFullSpeed());
  g.onMessage(network_ghost::MSG_FIRING, -1.0f, nullptr);
  g.update(10.1, 1);
  EXPECT_FALSE(sounds->isAtFullSpeed());
}

namespace {

// The rounds the shipped fighter fires (missile, bomb, torpedo), as the machine that launched them
// sends them in a network game.
class peer_round_test : public ordnance_fixture_c {
protected:
  peer_round_test() : ordnance_fixture_c({})
  {
    registerTestType<missile_c>("missile_c", OBJ_MISSILE);
    registerTestType<ww2bomb_c>("ww2bomb_c", OBJ_WW2BOMB);
    registerTestType<torpedo_c>("torpedo_c", OBJ_TORPEDO);
    registerTestType<shadow_missile_c>("shadow_missile_c", OBJ_SHADOW_MISSILE);
    registerTestType<shadow_missile_c>("shadow_ww2bomb_c", OBJ_SHADOW_WW2BOMB);
    registerTestType<shadow_missile_c>("shadow_torpedo_c", OBJ_SHADOW_TORPEDO);
    shipWeaponScripts();
    shipFiles({"models/demo_missile.ent", "models/demo_bomb.ent", "models/demo_torpedo.ent", "effects/wake.ent",
               "effects/explosion.ent"});
  }
  // The round of _script launched at _at on its owner's machine, made here from the record that
  // machine announces it with (type id, uid, then the round's network record).
  game_object_c* announced(const char* _script, const vec3_c& _at)
  {
    game_object_c* real = objects_.spawnObject("round", _script, nullptr, &_at, nullptr, nullptr, -1);
    if (!real) return nullptr;
    std::ostringstream out;
    out << real->getType() << ' ' << real->getUID() + 1000 << ' ';
    real->saveState(out, game_object_c::NETWORK_FLAGS);
    // The owner's round flies on the owner's machine only.
    real->kill();
    std::istringstream in(out.str());
    return objects_.createObjectFromSave(in, game_object_c::NETWORK_FLAGS);
  }
  // The level's objects updated at game time _time.
  void tickAt(double _time)
  {
    level_.gameTime = _time;
    objects_.tick(_time, 1);
  }
  size_t booms() const
  {
    return size_t(std::count_if(fx.log.begin(), fx.log.end(), [](const std::string& _line) {
      return _line.rfind("take effects/explosion.ent", 0) == 0;
    }));
  }
};

}  // namespace

// A peer's round announced 3 from a unit of the other side is the round's ghost here: it goes off
// by itself neither at once (as a round whose record carries no launch time and no life would) nor
// later, nor where it stands; without its owner's kill it ends quietly once its weapon's time to
// live (missile 6 s, bomb 20 s, torpedo 40 s) and 10 s more have passed since it came. Its owner's
// kill ends it at once with its explosion, and no blast.
TEST_F(peer_round_test, APeersRoundOfEachClassIsAGhostThatGoesOffNowhereAndEndsAtItsLife) {
  struct case_s {
    const char* script;
    uint32_t ghost;
    float timeToLive;
  } const cases[] = {
      {"units/demo_missile.lua", OBJ_SHADOW_MISSILE, 6.0f},
      {"units/demo_bomb.lua", OBJ_SHADOW_WW2BOMB, 20.0f},
      {"units/demo_torpedo.lua", OBJ_SHADOW_TORPEDO, 40.0f},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.script);
    level_.gameTime = 10.0;
    const vec3_c at(0, 200, 0);
    hit_log_object_c& victim = unitAt(at + vec3_c(3, 0, 0), 1, 10.0f);
    fx.log.clear();
    game_object_c* round = announced(c.script, at);
    ASSERT_NE(nullptr, round);
    ASSERT_EQ(c.ghost, round->getType());
    auto* ghost = dynamic_cast<shadow_missile_c*>(round);
    ASSERT_NE(nullptr, ghost);
    EXPECT_FLOAT_EQ(c.timeToLive, ghost->getTimeToLive());
    const double end = 10.0 + c.timeToLive + shadow_missile_c::LIFE_MARGIN;
    EXPECT_DOUBLE_EQ(end, ghost->getEndTime());
    for (const double t : {10.02, 10.0 + c.timeToLive + 0.02, end - 0.01}) {
      tickAt(t);
      EXPECT_FALSE(round->isKilled()) << t;
    }
    tickAt(end + 0.01);
    EXPECT_TRUE(round->isKilled());
    EXPECT_EQ(0u, booms());
    EXPECT_TRUE(victim.hits.empty());

    // The owner's kill: its explosion shows here, and nothing is hit.
    level_.gameTime = 70.0;
    game_object_c* next = announced(c.script, at);
    ASSERT_NE(nullptr, next);
    tickAt(70.02);
    next->onMessage(network_ghost::MSG_DESTROYED, 0.0f, nullptr);
    EXPECT_TRUE(next->isKilled());
    EXPECT_EQ(1u, booms());
    EXPECT_TRUE(victim.hits.empty());
    victim.kill();
  }
}

// A peer's round whose owner's states keep coming lives on here as it does on its owner's busy
// machine: its ghost ends 10 s after a state interval (0.09 s) past the last state, when that is
// later than its weapon's life, never past four lives (then the 10 s). A state lengthens its life
// only when it comes within 1.3 s of its life's end or of the state before. Made at 10 s, a state
// each second until the row's last:
//   missile (6 s):  last at 13 -> life, 10 + 6 + 10 = 26; last at 22 -> 22.09 + 10 = 32.09;
//                   last at 40 -> four lives, 10 + 24 + 10 = 44
//   bomb (20 s):    last at 60 -> 70.09; last at 110 -> 10 + 80 + 10 = 100
//   torpedo (40 s): last at 110 -> 120.09; last at 210 -> 10 + 160 + 10 = 180
// or silent, then one state: the missile's at 17.2 -> 17.29 + 10 = 27.29; at 17.5 -> 26.
TEST_F(peer_round_test, APeersRoundLivesOnWhileItsStatesKeepComingUpToFourLives) {
  struct case_s {
    const char* script;
    bool everySecond;
    double lastState;
    double end;
  } const cases[] = {
      {"units/demo_missile.lua", true, 13.0, 26.0},    {"units/demo_missile.lua", true, 22.0, 32.09},
      {"units/demo_missile.lua", true, 40.0, 44.0},    {"units/demo_bomb.lua", true, 60.0, 70.09},
      {"units/demo_bomb.lua", true, 110.0, 100.0},     {"units/demo_torpedo.lua", true, 110.0, 120.09},
      {"units/demo_torpedo.lua", true, 210.0, 180.0},  {"units/demo_missile.lua", false, 17.2, 27.29},
      {"units/demo_missile.lua", false, 17.5, 26.0},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(std::string(c.script) + " last state at " + std::to_string(c.lastState));
    level_.gameTime = 10.0;
    game_object_c* round = announced(c.script, vec3_c(0, 200, 0));
    ASSERT_NE(nullptr, round);
    auto* ghost = dynamic_cast<shadow_missile_c*>(round);
    ASSERT_NE(nullptr, ghost);
    for (double t = c.everySecond ? 11.0 : c.lastState; t <= c.lastState; t += 1.0) {
      tickAt(t);
      ASSERT_EQ(t > c.end, round->isKilled()) << t;
      if (round->isKilled()) break;
      ghost->stateCame();
    }
    if (!round->isKilled()) {
      EXPECT_NEAR(c.end, ghost->getEndTime(), 1e-9);
      tickAt(c.end - 0.01);
      EXPECT_FALSE(round->isKilled());
      tickAt(c.end + 0.01);
      EXPECT_TRUE(round->isKilled());
    }
    EXPECT_EQ(0u, booms());
  }
}

// In a network game the owner's round of each class sends its state to the other machines at the
// missile's pace, at most every 0.09 s (10.1, 10.2 and 10.3 here, not 10.15 or 10.19), where its
// ghost follows it; outside one it sends nothing.
TEST_F(peer_round_test, TheOwnersRoundOfEachClassSendsItsStateEveryNinetyMilliseconds) {
  for (const char* script : {"units/demo_missile.lua", "units/demo_bomb.lua", "units/demo_torpedo.lua"}) {
    SCOPED_TRACE(script);
    for (const bool session : {false, true}) {
      level_.session = session;
      level_.unitStates.clear();
      level_.gameTime = 10.0;
      const vec3_c at(0, 500, 0);
      game_object_c* round = objects_.spawnObject("round", script, nullptr, &at, nullptr, nullptr, 1);
      ASSERT_NE(nullptr, round);
      for (const double t : {10.1, 10.15, 10.19, 10.2, 10.25, 10.3}) {
        level_.gameTime = t;
        round->update(t, 1);
      }
      const uint32_t uid = round->getUID();
      const std::vector<uint32_t> sent = session ? std::vector<uint32_t>(3, uid) : std::vector<uint32_t>();
      EXPECT_EQ(sent, level_.unitStates);
      round->kill();
    }
  }
}
