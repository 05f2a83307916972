// Collisions: damage by closing speed and mass share with its period, resting contacts, the
// contact-explosive rules, obstacle and head-on boosts, buildings met by a unit of either uid, water
// entry and water-only contacts, the effects table and its pairs, and relatives.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "game/objects/core/object_manager.h"
#include "game/objects/object_collisions.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "tests/game/objects/fakes.h"

namespace {

constexpr uint32_t UNIT = 0x10;  // a category the handler takes

class collisions_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    level.effects = &fx;
    level.gameTime = 10.0;
  }

  hit_log_object_c* make(uint32_t _uid, uint32_t _type = OBJ_VEHICLE, uint32_t _category = UNIT)
  {
    script_c script;
    script.load("e.lua", nullptr, "energy = 100000000");
    script.call(nullptr, 0);
    objects.push_back(std::make_unique<hit_log_object_c>(_uid, _type, nullptr, &script, nullptr, 0, &manager));
    hit_log_object_c* object = objects.back().get();
    object->setCategory(_category);
    return object;
  }
  // A box collider of the object (named by its uid, or scenery for none) with a body of _mass, or
  // without a body (and so without mass) for a negative _mass.
  shape_c* collider(game_object_c* _object, float _mass, unsigned _material = 0)
  {
    const std::string name = _object ? "#" + std::to_string(_object->getUID()) : "ground";
    rigid_body_c* body = _mass >= 0 ? new rigid_body_c(name.c_str(), &world) : nullptr;
    const aa_box_c cube(vec3_c(-1, -1, -1), vec3_c(1, 1, 1));
    shapes.push_back(std::make_unique<shape_c>(name.c_str(), cube, nullptr, body));
    if (body) body->setMass(_mass);
    shapes.back()->material = _material;
    return shapes.back().get();
  }
  // Both objects move along z toward each other: _a at +_speedA, _b at -_speedB; the normal on
  // _a's side points back at _a.
  void approach(hit_log_object_c* _a, float _speedA, hit_log_object_c* _b, float _speedB)
  {
    _a->setPrevLinearVelocity(vec3_c(0, 0, _speedA));
    _a->setLinearVelocity(vec3_c(0, 0, _speedA));
    if (_b) _b->setPrevLinearVelocity(vec3_c(0, 0, -_speedB));
  }
  void touch(shape_c* _a, shape_c* _b, const vec3_c& _point = vec3_c(0, 0, 1))
  {
    _a->recordContact(_b, 0.01f, _point, vec3_c(0, 0, -1));
  }
  void readEffects(const char* _text)
  {
    script_c script;
    script.load("init.lua", nullptr, _text);
    script.call(nullptr, 0);
    collisions.readCollisionEffects(script);
  }

  // The world outlives the colliders (declared first, deleted last) and deletes the bodies.
  world_c world{"world", 0, 0};
  recording_level_c level;
  recording_fx_c fx;
  object_manager_c manager{&level};
  object_collisions_c collisions{&level};
  std::vector<std::unique_ptr<hit_log_object_c>> objects;
  std::vector<std::unique_ptr<shape_c>> shapes;
};

TEST_F(collisions_test, EqualMassesHeadOnTakeHalfTheClosingSpeedEachAtMostEveryDamagePeriod) {
  auto* a = make(10);
  auto* b = make(11);
  shape_c* sa = collider(a, 1.0f);
  shape_c* sb = collider(b, 1.0f);
  approach(a, 10, b, 10);
  touch(sa, sb, vec3_c(0, 0, 1));

  EXPECT_TRUE(collisions.collide(nullptr, a, sa));
  EXPECT_EQ(std::vector<float>{10.0f}, a->damages());
  EXPECT_EQ(std::vector<float>{10.0f}, b->damages());
  EXPECT_EQ(nullptr, a->hits[0].by);
  EXPECT_FLOAT_EQ(1.0f, a->hits[0].point.z);
  // Each damage is followed by message 107 to the damaged object.
  EXPECT_EQ(std::vector<int>{107}, a->messages);
  EXPECT_EQ(std::vector<int>{107}, b->messages);

  EXPECT_EQ(nullptr, b->hits[0].by);
  // Still in contact: nothing within the period, for either side, damage again after it.
  for (const double step : {0.2, 0.3, 0.32}) {
    level.gameTime = 10.0 + step;
    collisions.collide(nullptr, a, sa);
    EXPECT_EQ(1u, a->hits.size()) << step;
    EXPECT_EQ(1u, b->hits.size()) << step;
  }
  level.gameTime = 10.34;
  collisions.collide(nullptr, a, sa);
  EXPECT_EQ((std::vector<float>{10.0f, 10.0f}), a->damages());
  EXPECT_EQ((std::vector<float>{10.0f, 10.0f}), b->damages());
}

TEST_F(collisions_test, TheMassShareSplitsTheDamage) {
  const struct {
    float ma, mb;  // a negative mass: a collider without a body
    float k;
  } rows[] = {
      {1, 1, 0.5f},
      {-1, 5, 5.0f / 505.0f},  // massless against 5 counts as 500
      {5, -1, 500.0f / 505.0f},
      {-1, -1, 0.5f},  // neither has mass
      {3, 1, 0.25f},
  };
  uint32_t uid = 10;
  for (const auto& row : rows) {
    auto* a = make(uid++);
    auto* b = make(uid++);
    shape_c* sa = collider(a, row.ma);
    shape_c* sb = collider(b, row.mb);
    approach(a, 10, b, 10);
    touch(sa, sb);
    collisions.collide(nullptr, a, sa);
    ASSERT_EQ(1u, a->hits.size()) << row.ma << " " << row.mb;
    ASSERT_EQ(1u, b->hits.size()) << row.ma << " " << row.mb;
    EXPECT_NEAR(20.0f * row.k, a->hits[0].damage, 1e-4f) << row.ma << " " << row.mb;
    EXPECT_NEAR(20.0f * (1.0f - row.k), b->hits[0].damage, 1e-4f) << row.ma << " " << row.mb;
  }
}

TEST_F(collisions_test, ImmunityScalesEachSideAndTheMinimalSpeedGatesIt) {
  auto* a = make(10);
  auto* b = make(11);
  a->setCollision(0.5f, 20.0f);  // exactly the closing speed: enough
  b->setCollision(3.0f, 25.0f);  // the faster limit holds the effect back, and b's own damage
  shape_c* sa = collider(a, 1.0f);
  shape_c* sb = collider(b, 1.0f);
  readEffects("crash = {mat1 = 4, mat2 = 4, q7e = 'crash.q7e'}\ncollision_effects = {'crash'}\n");
  sa->material = sb->material = 4;
  approach(a, 10, b, 10);
  touch(sa, sb);
  collisions.collide(nullptr, a, sa);
  EXPECT_EQ(std::vector<float>{5.0f}, a->damages());
  EXPECT_TRUE(b->hits.empty());
  EXPECT_TRUE(fx.log.empty());
  EXPECT_EQ(0.0, a->getLastCollisionEffectTime());
}

TEST_F(collisions_test, AnObjectRestingOnAnotherTakesNothingAndPlaysNothing) {
  readEffects("rest = {mat1 = 1, mat2 = 3, q7e = 'dust.q7e', snd = 'thud.wav'}\ncollision_effects = {'rest'}\n");
  auto* a = make(10);
  auto* b = make(11);
  shape_c* sa = collider(a, 1.0f, 3);
  shape_c* sb = collider(b, 1.0f, 1);
  for (const float vz : {0.0f, -5.0f}) {  // still, or moving away along the normal
    a->setPrevLinearVelocity(vec3_c(0, 0, vz));
    touch(sa, sb);
    EXPECT_TRUE(collisions.collide(nullptr, a, sa));
  }
  EXPECT_TRUE(a->hits.empty());
  EXPECT_TRUE(b->hits.empty());
  EXPECT_TRUE(fx.log.empty());
}

TEST_F(collisions_test, ContactExplosiveRules) {
  const float E = 10000000.0f;
  const struct {
    bool fragileA, fragileB;
    int iffA, iffB;
    std::vector<float> a, b;
  } rows[] = {
      {true, false, 0, 0, {E}, {30}},    // the other gets the explosive object's power
      {true, false, 0, 1, {E}, {}},      // ... only with iff 0
      {false, true, 0, 0, {40}, {E}},
      {false, true, 1, 0, {}, {E}},
      {true, true, 1, 1, {E}, {E}},
  };
  uint32_t uid = 10;
  for (const auto& row : rows) {
    auto* a = make(uid++);
    auto* b = make(uid++, OBJ_VEHICLE, 2);
    auto* launcherA = make(uid++);
    auto* launcherB = make(uid++);
    a->setNotCollidingObject(launcherA);
    b->setNotCollidingObject(launcherB);
    a->setFragile(row.fragileA);
    b->setFragile(row.fragileB);
    a->setIFF(row.iffA);
    b->setIFF(row.iffB);
    a->setRamDamage(30);
    b->setRamDamage(40);
    shape_c* sa = collider(a, 1.0f);
    shape_c* sb = collider(b, 1.0f);
    touch(sa, sb);  // no speed at all: the explosive rules do not need one
    collisions.collide(nullptr, a, sa);
    EXPECT_EQ(row.a, a->damages()) << row.fragileA << row.fragileB << row.iffA << row.iffB;
    EXPECT_EQ(row.b, b->damages()) << row.fragileA << row.fragileB << row.iffA << row.iffB;
    // Each is credited to the not-colliding object (the launcher) of the other side.
    if (!a->hits.empty()) EXPECT_EQ(launcherB, a->hits[0].by);
    if (!b->hits.empty()) EXPECT_EQ(launcherA, b->hits[0].by);
    EXPECT_TRUE(a->messages.empty());
  }
}

TEST_F(collisions_test, AContactExplosiveObjectDiesOnScenery) {
  auto* a = make(10);
  a->setFragile(true);
  a->setRamDamage(30);
  shape_c* sa = collider(a, 1.0f);
  touch(sa, collider(nullptr, -1));
  EXPECT_TRUE(collisions.collide(nullptr, a, sa));
  EXPECT_EQ(std::vector<float>{10000000.0f}, a->damages());
  EXPECT_EQ(nullptr, a->hits[0].by);
}

TEST_F(collisions_test, TheObstacleBoostIsCappedAndNeedsSpeedAndAngle) {
  const struct {
    float immunity;
    vec3_c velocity;
    float expected;  // 0: no damage; else at least this much
    bool capped;
    bool massless = false;  // the unit's collider has no body either: both masses are 0
  } rows[] = {
      {1.0f, vec3_c(0, 0, 20), 100000.0f, false},
      {200.0f, vec3_c(0, 0, 20), 9999999.0f, true},
      {1.0f, vec3_c(0, 0, 9), 0.0f, false},   // not faster than 10: the plain damage only
      {1.0f, vec3_c(20, 0, 5), 0.0f, false},  // too oblique
      {1.0f, vec3_c(20 * 0.66144f, 0, 20 * 0.75f), 100000.0f, false},  // cosine 0.75
      {1.0f, vec3_c(20 * 0.75993f, 0, 20 * 0.65f), 0.0f, false},       // cosine 0.65
      {1.0f, vec3_c(0, 0, 20), 100000.0f, false, true},  // an even share, and the boost
  };
  uint32_t uid = 10;
  for (const auto& row : rows) {
    auto* a = make(uid++);
    a->setCollision(row.immunity, 2.0f);
    shape_c* sa = collider(a, row.massless ? -1.0f : 1.0f);
    a->setPrevLinearVelocity(row.velocity);
    touch(sa, collider(nullptr, -1, 1));  // surface 1: an obstacle
    collisions.collide(nullptr, a, sa);
    ASSERT_EQ(1u, a->hits.size()) << row.immunity << " " << row.velocity.x;
    const float plain = row.immunity * (row.massless ? 0.5f : 100.0f / 101.0f) * row.velocity.z;
    if (row.capped)
      EXPECT_EQ(9999999.0f, a->hits[0].damage);
    else if (row.expected > 0)
      EXPECT_NEAR(plain + row.expected, a->hits[0].damage, 0.01f);
    else
      EXPECT_NEAR(plain, a->hits[0].damage, 1e-4f);
  }
}

TEST_F(collisions_test, AHeavyObjectIsAnObstacle) {
  auto* a = make(10);
  auto* b = make(11, OBJ_VEHICLE, 2 | UNIT);
  shape_c* sa = collider(a, 1.0f);
  shape_c* sb = collider(b, 1.0f);
  approach(a, 20, b, 0);
  touch(sa, sb);
  collisions.collide(nullptr, a, sa);
  ASSERT_EQ(1u, a->hits.size());
  EXPECT_NEAR(10.0f + 100000.0f, a->hits[0].damage, 0.01f);
  EXPECT_EQ(std::vector<float>{10.0f}, b->damages());
}

TEST_F(collisions_test, AHeavyObjectBoostsOnlyWhenItWeighsMoreThanAFifthOfTheUnit) {
  const struct {
    float mb;
    bool boosted;
  } rows[] = {{0.1f, false}, {0.19f, false}, {0.25f, true}};
  uint32_t uid = 10;
  for (const auto& row : rows) {
    auto* a = make(uid++);
    auto* b = make(uid++, OBJ_VEHICLE, 2 | UNIT);
    shape_c* sa = collider(a, 1.0f);
    shape_c* sb = collider(b, row.mb);
    approach(a, 20, b, 0);
    touch(sa, sb);
    collisions.collide(nullptr, a, sa);
    ASSERT_EQ(1u, a->hits.size()) << row.mb;
    const float plain = 20.0f * row.mb / (1.0f + row.mb);
    EXPECT_NEAR(plain + (row.boosted ? 100000.0f : 0.0f), a->hits[0].damage, 0.01f) << row.mb;
  }
}

TEST_F(collisions_test, ThePlayersFighterIsBoostedOnlyWhenTrulyHeadOn) {
  // The other's velocity at an angle to the reversed own one: cosine 0.99 boosts, 0.97 does not.
  const struct {
    float cosine;
    bool boosted;
  } rows[] = {{0.99f, true}, {0.97f, false}};
  uint32_t uid = 10;
  for (const auto& row : rows) {
    auto* a = make(uid++, OBJ_PLAYER_FIGHTER);
    auto* b = make(uid++);
    shape_c* sa = collider(a, 1.0f);
    shape_c* sb = collider(b, 1.0f);
    const float sine = std::sqrt(1.0f - row.cosine * row.cosine);
    a->setPrevLinearVelocity(vec3_c(0, 0, 10));
    b->setPrevLinearVelocity(vec3_c(10 * sine, 0, -10 * row.cosine));
    touch(sa, sb);
    collisions.collide(sa->getBody(), a, nullptr);
    ASSERT_EQ(1u, a->hits.size()) << row.cosine;
    const float plain = 0.5f * (10.0f + 10.0f * row.cosine);
    EXPECT_NEAR(plain + (row.boosted ? 100000.0f : 0.0f), a->hits[0].damage, 0.01f) << row.cosine;
  }
}

TEST_F(collisions_test, ThePlayersFighterHeadOnBoostsBothAndLosesItsSpin) {
  auto* a = make(10, OBJ_PLAYER_FIGHTER);
  auto* b = make(11);
  b->setCollision(2.0f, 2.0f);
  shape_c* sa = collider(a, 1.0f);
  shape_c* sb = collider(b, 1.0f);
  rigid_body_c* body = sa->getBody();
  body->setAngularVelocity(vec3_c(0, 3, 0));
  approach(a, 10, b, 10);
  touch(sa, sb);
  collisions.collide(body, a, nullptr);
  EXPECT_NEAR(10.0f + 100000.0f, a->hits.at(0).damage, 0.01f);
  EXPECT_NEAR(20.0f + 200000.0f, b->hits.at(0).damage, 0.01f);
  EXPECT_EQ(0.0f, body->getAngularVelocity().getMagnitude());

  // Damage already past the cap is left alone on its side, the fighter's or the other's; the
  // other side is still boosted.
  uint32_t uid = 15;
  for (const bool fighterOverCap : {true, false}) {
    auto* f = make(uid++, OBJ_PLAYER_FIGHTER);
    auto* g = make(uid++);
    (fighterOverCap ? f : g)->setCollision(2000000.0f, 2.0f);
    shape_c* sf = collider(f, 1.0f);
    shape_c* sg = collider(g, 1.0f);
    approach(f, 10, g, 10);
    touch(sf, sg);
    collisions.collide(sf->getBody(), f, nullptr);
    hit_log_object_c* over = fighterOverCap ? f : g;
    hit_log_object_c* under = fighterOverCap ? g : f;
    EXPECT_EQ(20000000.0f, over->hits.at(0).damage) << fighterOverCap;  // 2000000 x 1/2 x 20
    EXPECT_NEAR(10.0f + 100000.0f, under->hits.at(0).damage, 0.01f) << fighterOverCap;
  }

  // Not head-on: no boost; any unit still takes the spin away.
  auto* c = make(12, OBJ_PLAYER_FIGHTER);
  auto* d = make(13);
  shape_c* sc = collider(c, 1.0f);
  shape_c* sd = collider(d, 1.0f);
  sc->getBody()->setAngularVelocity(vec3_c(0, 3, 0));
  c->setPrevLinearVelocity(vec3_c(0, 0, 10));
  d->setPrevLinearVelocity(vec3_c(10, 0, 0));
  touch(sc, sd);
  collisions.collide(sc->getBody(), c, nullptr);
  EXPECT_NEAR(5.0f, c->hits.at(0).damage, 1e-4f);
  EXPECT_EQ(0.0f, sc->getBody()->getAngularVelocity().getMagnitude());

  // Scenery: the spin stays.
  auto* e = make(14, OBJ_PLAYER_FIGHTER);
  shape_c* se = collider(e, 1.0f);
  se->getBody()->setAngularVelocity(vec3_c(0, 3, 0));
  e->setPrevLinearVelocity(vec3_c(0, 0, 10));
  touch(se, collider(nullptr, 1.0f));
  collisions.collide(se->getBody(), e, nullptr);
  EXPECT_EQ(1u, e->hits.size());
  EXPECT_NEAR(3.0f, se->getBody()->getAngularVelocity().y, 1e-4f);
}

TEST_F(collisions_test, TheUnitHandlesABuildingItMeetsWhateverTheirUids) {
  // A building never runs the collision step itself: a unit made after it (a missile fired at it)
  // must still hit it and be hit.
  const struct {
    uint32_t unitUid, otherType, otherCategory;
    bool fragile;
  } rows[] = {
      {12, OBJ_BUILDING, UNIT, false},     // the building was made first
      {10, OBJ_BUILDING, UNIT, false},     // the unit was made first
      {12, OBJ_BUILDING, UNIT, true},      // a contact-explosive unit made after the building
      {12, OBJ_VEHICLE, UNIT, false},      // not a building
      {12, OBJ_BUILDING, 0x8, false},      // a building of no unit category
  };
  for (const auto& row : rows) {
    objects.clear();
    auto* other = make(11, row.otherType, row.otherCategory);
    auto* unit = make(row.unitUid);
    unit->setFragile(row.fragile);
    shape_c* su = collider(unit, 1.0f);
    shape_c* so = collider(other, 1.0f);
    approach(unit, 10, other, 0);
    touch(su, so);
    EXPECT_TRUE(collisions.collide(nullptr, unit, su));
    const float expected = row.fragile ? object_collisions_c::EXPLOSIVE_DAMAGE : 5.0f;
    EXPECT_EQ(std::vector<float>{expected}, unit->damages()) << row.unitUid << " " << row.otherType << " " << row.otherCategory;
    // The other side takes its share as well (nothing from a fragile unit of no power).
    EXPECT_EQ(row.fragile ? 0u : 1u, other->hits.size()) << row.unitUid << " " << row.otherType;
    shapes.clear();
  }
}

TEST_F(collisions_test, RelativesAndNotCollidingObjectsAreSkipped) {
  auto* missile = make(10, OBJ_MISSILE);
  auto* launcher = make(11);
  auto* stranger = make(12);
  auto* target = make(13);
  missile->setParent(launcher);
  stranger->setNotCollidingObject(missile);
  target->setNotCollidingObject(nullptr);
  missile->setNotCollidingObject(target);
  shape_c* sm = collider(missile, 1.0f);
  approach(missile, 10, nullptr, 0);
  touch(sm, collider(launcher, 1.0f));
  touch(sm, collider(stranger, 1.0f));
  touch(sm, collider(target, 1.0f));
  EXPECT_FALSE(collisions.collide(nullptr, missile, sm));
  EXPECT_TRUE(missile->hits.empty());

  EXPECT_TRUE(object_collisions_c::areRelated(missile, launcher));
  EXPECT_TRUE(object_collisions_c::areRelated(launcher, missile));
  EXPECT_FALSE(object_collisions_c::areRelated(missile, stranger));
  EXPECT_FALSE(object_collisions_c::areRelated(missile, nullptr));
  EXPECT_FALSE(object_collisions_c::areRelated(nullptr, nullptr));
}

TEST_F(collisions_test, SceneryIsNotSkippedForAnObjectWithoutANotCollidingObject) {
  auto* a = make(10);
  shape_c* sa = collider(a, 1.0f);
  approach(a, 10, nullptr, 0);
  touch(sa, collider(nullptr, 1.0f));
  EXPECT_TRUE(collisions.collide(nullptr, a, sa));
  EXPECT_EQ(1u, a->hits.size());
}

TEST_F(collisions_test, TheSameColliderTwiceCountsOnce) {
  // The explosive rules have no period of their own: only the one-per-collider rule keeps the
  // second contact from hitting again.
  auto* a = make(10);
  auto* b = make(11);
  a->setFragile(true);
  a->setRamDamage(30);
  shape_c* sa = collider(a, 1.0f);
  shape_c* sb = collider(b, 1.0f);
  touch(sa, sb);
  touch(sa, sb);
  collisions.collide(nullptr, a, sa);
  EXPECT_EQ(std::vector<float>{30.0f}, b->damages());
}

TEST_F(collisions_test, OnlyWaterContactsGiveFalse) {
  auto* a = make(10);
  shape_c* sa = collider(a, 1.0f);
  touch(sa, collider(nullptr, -1, 2));
  touch(sa, collider(nullptr, -1, 2));
  EXPECT_FALSE(collisions.collide(nullptr, a, sa));
  touch(sa, collider(nullptr, -1, 0));
  EXPECT_TRUE(collisions.collide(nullptr, a, sa));
}

TEST_F(collisions_test, AnObjectFallingIntoOrRisingOutOfTheWaterSplashesWhereItCrossedTheSurface) {
  readEffects(
      "splash = {mat1 = 2, mat2 = 5, q7e = 'splash.q7e', snd = 'splash.wav'}\n"
      "collision_effects = {'splash'}\n");
  auto* a = make(10, OBJ_VEHICLE, 0x80);
  shape_c* sa = collider(a, 1.0f, 5);
  rigid_body_c* body = sa->getBody();
  a->setPrevPosition(vec3_c(0, 3, 0));
  body->setPosition(vec3_c(4, -1, 0));
  a->setPosition(vec3_c(4, -1, 0));
  collisions.collide(body, a, nullptr);
  // A quarter of the way from the lower point (4, -1) to the upper one (0, 3).
  EXPECT_EQ((std::vector<std::string>{"visual splash.q7e 3 0 0", "sound splash.wav 3 0 0 1"}), fx.log);
  EXPECT_FLOAT_EQ(-1.0f, a->getPrevPosition().y);

  // Under water from then on: no second splash.
  body->setPosition(vec3_c(4, -2, 0));
  collisions.collide(body, a, nullptr);
  EXPECT_EQ(2u, fx.log.size());

  // Rising out of it splashes as well: from (4, -1, 0), where the object stayed, up to (0, 3, 8),
  // crossing a quarter of the way along.
  body->setPosition(vec3_c(0, 3, 8));
  collisions.collide(body, a, nullptr);
  EXPECT_EQ((std::vector<std::string>{"visual splash.q7e 3 0 0", "sound splash.wav 3 0 0 1", "visual splash.q7e 3 0 2",
                                      "sound splash.wav 3 0 2 1"}),
            fx.log);
}

TEST_F(collisions_test, CollisionEffectsPlayAtMostEveryEffectPeriodForBoth) {
  readEffects(
      "metal = {mat1 = 7, mat2 = 3, q7e = 'sparks.q7e'}\n"
      "collision_effects = {'metal'}\n");
  auto* a = make(10);
  auto* b = make(11);
  shape_c* sa = collider(a, 1.0f, 3);
  shape_c* sb = collider(b, 1.0f, 7);
  approach(a, 10, b, 10);
  for (const double t : {10.0, 10.4, 10.6}) {
    level.gameTime = t;
    a->setPrevLinearVelocity(vec3_c(0, 0, 10));
    touch(sa, sb, vec3_c(1, 2, 3));
    collisions.collide(nullptr, a, sa);
  }
  EXPECT_EQ((std::vector<std::string>{"visual sparks.q7e 1 2 3", "visual sparks.q7e 1 2 3"}), fx.log);
  EXPECT_EQ(10.6, b->getLastCollisionEffectTime());
}

TEST_F(collisions_test, TheEffectsTableHoldsUnorderedPairsThatAccumulate) {
  readEffects(
      "a = {mat1 = 3, mat2 = 5, q7e = 'a.q7e'}\n"
      "b = {mat1 = 5, mat2 = 3, q7e = 'b.q7e', snd = 'b.wav'}\n"
      "zero = {mat1 = 0, mat2 = 5, q7e = 'zero.q7e'}\n"
      "nothing = {mat1 = 6, mat2 = 6}\n"
      "c = {mat1 = 6, mat2 = 1, snd = 'c.wav'}\n"
      "late = {mat1 = 9, mat2 = 9, q7e = 'late.q7e'}\n"
      "collision_effects = {'a', 'b', 'zero', 'nothing', 'c', 42, 'late'}\n");
  const collision_effects_c* pair = collisions.getEffects(5, 3);
  ASSERT_NE(nullptr, pair);
  EXPECT_EQ(pair, collisions.getEffects(3, 5));
  ASSERT_EQ(2u, pair->visuals.size());
  EXPECT_EQ("a.q7e", pair->visuals[0].effect_file);
  EXPECT_EQ("b.q7e", pair->visuals[1].effect_file);
  ASSERT_EQ(1u, pair->sounds.size());
  EXPECT_EQ("b.wav", pair->sounds[0].sound_file);
  // Each definition carries the name of its table, the visual and the sound alike.
  EXPECT_EQ("a", pair->visuals[0].name);
  EXPECT_EQ("b", pair->visuals[1].name);
  EXPECT_EQ("b", pair->sounds[0].name);
  EXPECT_EQ(nullptr, collisions.getEffects(0, 5));
  EXPECT_EQ(nullptr, collisions.getEffects(6, 6));
  ASSERT_NE(nullptr, collisions.getEffects(1, 6));
  EXPECT_TRUE(collisions.getEffects(1, 6)->visuals.empty());
  EXPECT_EQ(nullptr, collisions.getEffects(9, 9));  // after the element that is not a string

  collisions.playEffect(1, 6, vec3_c(1, 1, 1));
  EXPECT_EQ(std::vector<std::string>{"sound c.wav 1 1 1 1"}, fx.log);
  collisions.playEffect(4, 4, vec3_c(1, 1, 1));
  EXPECT_EQ(1u, fx.log.size());

  collisions.clear();
  EXPECT_EQ(nullptr, collisions.getEffects(3, 5));
}

TEST_F(collisions_test, NothingHappensForAnEndedMissionAGhostOrAnotherCategory) {
  auto* a = make(10);
  auto* ghost = make(11, OBJ_SHADOW_FIGHTER);
  auto* scenery = make(12, OBJ_VEHICLE, 0x1);
  auto* b = make(13);
  shape_c* sb = collider(b, 1.0f);
  for (hit_log_object_c* object : {a, ghost, scenery}) {
    shape_c* s = collider(object, 1.0f);
    approach(object, 10, b, 10);
    touch(s, sb);
  }
  EXPECT_FALSE(collisions.collide(nullptr, ghost, shapes[2].get()));
  EXPECT_FALSE(collisions.collide(nullptr, scenery, shapes[3].get()));
  level.missionOver = true;
  EXPECT_FALSE(collisions.collide(nullptr, a, shapes[1].get()));
  level.missionOver = false;
  level.withScript = false;
  EXPECT_FALSE(collisions.collide(nullptr, a, shapes[1].get()));
  EXPECT_FALSE(collisions.collide(nullptr, nullptr, shapes[1].get()));
  EXPECT_FALSE(collisions.collide(nullptr, a, nullptr));
  EXPECT_TRUE(b->hits.empty());
  // Nothing ran: the previous velocity is as it was.
  EXPECT_EQ(10.0f, a->getPrevLinearVelocity().z);
}

TEST_F(collisions_test, OnlyUnitCategoriesCollide) {
  uint32_t uid = 10;
  for (int bit = 0; bit < 16; ++bit) {
    const uint32_t category = 1u << bit;
    auto* a = make(uid++, OBJ_VEHICLE, category);
    shape_c* sa = collider(a, 1.0f);
    approach(a, 10, nullptr, 0);
    touch(sa, collider(nullptr, 1.0f));
    EXPECT_EQ((category & 0x34d0) != 0, collisions.collide(nullptr, a, sa)) << std::hex << category;
  }
}

TEST_F(collisions_test, TheColliderNameGivesTheLiveObject) {
  auto* a = make(10);
  struct row_s {
    const char* name;
    game_object_c* object;
  };
  for (const row_s& row : {row_s{"#10", a}, row_s{"#10abc", a}, row_s{"#", nullptr}, row_s{"#0", nullptr},
                           row_s{"#11", nullptr}, row_s{"#-10", nullptr}, row_s{"#99999999999999999999", nullptr},
                           row_s{"10", nullptr}}) {
    shape_c shape(row.name, aa_box_c(vec3_c(0, 0, 0), vec3_c(1, 1, 1)), nullptr, nullptr);
    EXPECT_EQ(row.object, object_collisions_c::findColliderObject(&shape, &manager)) << row.name;
  }
  a->kill();
  shape_c shape("#10", aa_box_c(vec3_c(0, 0, 0), vec3_c(1, 1, 1)), nullptr, nullptr);
  EXPECT_EQ(nullptr, object_collisions_c::findColliderObject(&shape, &manager));
}

TEST_F(collisions_test, AnEffectWaitsForTheOthersEffectPeriodToo) {
  readEffects("metal = {mat1 = 7, mat2 = 3, q7e = 'sparks.q7e'}\ncollision_effects = {'metal'}\n");
  auto* a = make(10);
  auto* b = make(11);
  shape_c* sa = collider(a, 1.0f, 3);
  shape_c* sb = collider(b, 1.0f, 7);
  b->setLastCollisionEffectTime(9.8);  // b showed one lately, a long ago
  approach(a, 10, b, 10);
  touch(sa, sb);
  collisions.collide(nullptr, a, sa);
  EXPECT_TRUE(fx.log.empty());
  EXPECT_EQ(0.0, a->getLastCollisionEffectTime());
  EXPECT_EQ(1u, a->hits.size());  // the damage has no such wait
}

TEST_F(collisions_test, ThePreviousVelocityAndPositionAreTheCurrentOnesAfterwards) {
  auto* a = make(10);
  shape_c* sa = collider(a, 1.0f);
  a->setPrevLinearVelocity(vec3_c(0, 0, 10));
  a->setLinearVelocity(vec3_c(1, 2, 3));
  a->setPosition(vec3_c(4, 5, 6));
  touch(sa, collider(nullptr, 1.0f));
  collisions.collide(nullptr, a, sa);
  EXPECT_EQ(1u, a->hits.size());  // the previous velocity was used
  EXPECT_EQ(vec3_c(1, 2, 3), a->getPrevLinearVelocity());
  EXPECT_EQ(vec3_c(4, 5, 6), a->getPrevPosition());
}

// An object that its own hit removes while its energy stays.
class removed_by_hit_c : public hit_log_object_c {
public:
  using hit_log_object_c::hit_log_object_c;
  bool hit(float _damage, game_object_c* _shooter, const vec3_c* _point) override
  {
    hits.push_back(hit_s{_damage, _shooter, _point ? *_point : vec3_c(0, 0, 0)});
    kill();
    return true;
  }
};

TEST_F(collisions_test, TheContactsStopOnceTheObjectIsDeadOrRemoved) {
  // Destroyed by its energy: a contact-explosive object with little energy touching two rocks.
  {
    script_c script;
    script.load("e.lua", nullptr, "energy = 100");
    script.call(nullptr, 0);
    hit_log_object_c weak(10, OBJ_VEHICLE, nullptr, &script, nullptr, 0, &manager);
    weak.setCategory(UNIT);
    weak.setFragile(true);
    shape_c* s = collider(&weak, 1.0f);
    touch(s, collider(nullptr, -1));
    touch(s, collider(nullptr, -1));
    collisions.collide(nullptr, &weak, s);
    EXPECT_EQ(1u, weak.hits.size());
    EXPECT_EQ(0.0f, weak.getEnergy());
  }
  // Removed with its energy left.
  {
    script_c script;
    script.load("e.lua", nullptr, "energy = 100000000");
    script.call(nullptr, 0);
    removed_by_hit_c removed(11, OBJ_VEHICLE, nullptr, &script, nullptr, 0, &manager);
    removed.setCategory(UNIT);
    removed.setFragile(true);
    shape_c* s = collider(&removed, 1.0f);
    touch(s, collider(nullptr, -1));
    touch(s, collider(nullptr, -1));
    collisions.collide(nullptr, &removed, s);
    EXPECT_EQ(1u, removed.hits.size());
    EXPECT_GT(removed.getEnergy(), 0.0f);
  }
}

TEST_F(collisions_test, AnOtherWithoutEnergyIsNeitherExplosiveNorDamagedNorCredited) {
  // A plain unit meeting a contact-explosive one that has no energy left: the impact rules, and
  // only the live side takes damage.
  auto* a = make(10);
  auto* b = make(11);
  b->setFragile(true);
  b->setRamDamage(40);
  b->setEnergy(0.0f, 0.0f);
  shape_c* sa = collider(a, 1.0f);
  shape_c* sb = collider(b, 1.0f);
  approach(a, 10, b, 10);
  touch(sa, sb);
  EXPECT_TRUE(collisions.collide(nullptr, a, sa));
  EXPECT_EQ(std::vector<float>{10.0f}, a->damages());
  EXPECT_TRUE(b->hits.empty());

  // A contact-explosive unit meeting it dies, credited to nobody (not the other's launcher).
  auto* c = make(12);
  auto* launcher = make(13);
  b->setNotCollidingObject(launcher);
  c->setFragile(true);
  shape_c* sc = collider(c, 1.0f);
  touch(sc, sb);
  collisions.collide(nullptr, c, sc);
  ASSERT_EQ(std::vector<float>{10000000.0f}, c->damages());
  EXPECT_EQ(nullptr, c->hits[0].by);
  EXPECT_TRUE(b->hits.empty());
}

TEST_F(collisions_test, TheFirstCallAfterCreationDoesNotSplash) {
  // The previous position is zero then: the product of the heights is 0, not below -epsilon.
  readEffects("splash = {mat1 = 2, mat2 = 5, q7e = 'splash.q7e'}\ncollision_effects = {'splash'}\n");
  auto* a = make(10, OBJ_VEHICLE, 0x80);
  shape_c* sa = collider(a, 1.0f, 5);
  sa->getBody()->setPosition(vec3_c(4, -1, 2));
  collisions.collide(sa->getBody(), a, nullptr);
  EXPECT_TRUE(fx.log.empty());
}

// The no-collision-damage flag keeps the contact-explosive hit off the flagged side only.
TEST_F(collisions_test, TheNoCollisionDamageFlagSparesItsSideOfAContactExplosiveHit) {
  const float E = 10000000.0f;
  const struct {
    bool offA, offB;
    std::vector<float> a, b;
  } rows[] = {
      {false, false, {E}, {E}},
      {true, false, {}, {E}},
      {false, true, {E}, {}},
      {true, true, {}, {}},
  };
  uint32_t uid = 10;
  for (const auto& row : rows) {
    auto* a = make(uid++);
    auto* b = make(uid++);
    a->setFragile(true);
    b->setFragile(true);
    a->setCollisionDamageOff(row.offA);
    b->setCollisionDamageOff(row.offB);
    shape_c* sa = collider(a, 1.0f);
    touch(sa, collider(b, 1.0f));
    collisions.collide(nullptr, a, sa);
    EXPECT_EQ(row.a, a->damages()) << row.offA << row.offB;
    EXPECT_EQ(row.b, b->damages()) << row.offA << row.offB;
  }
}

// The object's own effect wait is 0.5 s, with another object and with scenery alike.
TEST_F(collisions_test, AnEffectWaitsForTheObjectsOwnEffectPeriod) {
  readEffects("metal = {mat1 = 7, mat2 = 3, q7e = 'sparks.q7e'}\ncollision_effects = {'metal'}\n");
  const struct {
    bool scenery;
    double since;  // seconds since the object's last effect
    bool plays;
  } rows[] = {
      {false, 0.4, false}, {false, 0.45, false}, {false, 0.55, true},
      {true, 0.4, false},  {true, 0.45, false},  {true, 0.55, true},
  };
  uint32_t uid = 10;
  for (const auto& row : rows) {
    fx.log.clear();
    auto* a = make(uid++);
    hit_log_object_c* b = row.scenery ? nullptr : make(uid++);
    shape_c* sa = collider(a, 1.0f, 3);
    shape_c* sb = collider(b, b ? 1.0f : -1.0f, 7);
    a->setLastCollisionEffectTime(level.gameTime - row.since);  // b's lies long ago
    approach(a, 10, b, 10);
    touch(sa, sb);
    collisions.collide(nullptr, a, sa);
    EXPECT_EQ(row.plays ? 1u : 0u, fx.log.size()) << row.scenery << " " << row.since;
  }
}

// The water entry is seen from the previous position to the body's present one, which may
// differ from the object's own position (the object follows its body only after the update).
TEST_F(collisions_test, TheSplashIsWhereThePathToTheBodysPositionCrossesTheSurface) {
  readEffects("splash = {mat1 = 2, mat2 = 5, q7e = 'splash.q7e'}\ncollision_effects = {'splash'}\n");
  auto* a = make(10, OBJ_VEHICLE, 0x80);
  shape_c* sa = collider(a, 1.0f, 5);
  rigid_body_c* body = sa->getBody();
  a->setPrevPosition(vec3_c(0, 3, 0));
  a->setPosition(vec3_c(0, 5, 8));  // still above the water
  body->setPosition(vec3_c(4, -1, 0));
  collisions.collide(body, a, nullptr);
  EXPECT_EQ(std::vector<std::string>{"visual splash.q7e 3 0 0"}, fx.log);

  // The other way round: the object is under water, its body is not.
  fx.log.clear();
  auto* b = make(11, OBJ_VEHICLE, 0x80);
  shape_c* sb = collider(b, 1.0f, 5);
  b->setPrevPosition(vec3_c(0, 3, 0));
  b->setPosition(vec3_c(4, -1, 0));
  sb->getBody()->setPosition(vec3_c(0, 1, 0));
  collisions.collide(sb->getBody(), b, nullptr);
  EXPECT_TRUE(fx.log.empty());
}

// The obstacle boost only raises damage below the cap: an impact already past it keeps its size.
TEST_F(collisions_test, TheObstacleBoostLeavesDamagePastTheCapAlone) {
  const struct {
    float immunity;
    float expected;
  } rows[] = {
      {400000.0f, 400000.0f * (100.0f / 101.0f) * 20.0f},  // about 7.9e6: raised to the cap
      {1000000.0f, 1000000.0f * (100.0f / 101.0f) * 20.0f},  // about 1.98e7: already past it
  };
  uint32_t uid = 10;
  for (const auto& row : rows) {
    auto* a = make(uid++);
    a->setCollision(row.immunity, 2.0f);
    shape_c* sa = collider(a, 1.0f);
    a->setPrevLinearVelocity(vec3_c(0, 0, 20));
    touch(sa, collider(nullptr, -1, 1));
    collisions.collide(nullptr, a, sa);
    ASSERT_EQ(1u, a->hits.size()) << row.immunity;
    if (row.expected < 9999999.0f)
      EXPECT_EQ(9999999.0f, a->hits[0].damage);
    else
      EXPECT_NEAR(row.expected, a->hits[0].damage, row.expected * 1e-6f);
  }
}

}  // namespace
