// Visual effects: starting in range and view, fading out, the uid counter, the cache pool,
// debris and water splashes.

#include "tests/game/mission/fx/fx_fixture.h"

#include <cmath>

#include "foundation/math/random.h"
#include "scene/emitter.h"
#include "scene/physics/rigid_body.h"
#include "scene/physics/shape.h"
#include "tests/foundation/stream_capture.h"

class fx_visuals_test : public fx_fixture_c {};

TEST_F(fx_visuals_test, AnEndlessVisualFadesOverASecondAfterAFinishingStop)
{
  for (const bool unload : {true, false}) {
    SCOPED_TRACE(unload);
    vfx_def_c def = visual();
    def.time = 0.0f;
    def.unload_on_finish = unload;
    const int uid = fx->startVisual(def, 0);
    ASSERT_NE(uid, 0);
    vfx_instance_c* instance = fx->findVisual(uid);
    EXPECT_EQ(instance->entity->getOwner(), &scene);
    advance(100.0);
    EXPECT_TRUE(instance->isStarted());

    fx->stopVisual(uid, true);
    advance(0.5);
    EXPECT_FLOAT_EQ(instance->entity->getDissolve(), 0.5f);
    fx->stopVisual(uid, true);  // a second stop keeps the first stop time
    advance(0.25);
    EXPECT_FLOAT_EQ(instance->entity->getDissolve(), 0.75f);
    advance(0.25);
    if (unload) {
      EXPECT_EQ(fx->findVisual(uid), nullptr);
    } else {
      ASSERT_EQ(fx->findVisual(uid), instance);
      EXPECT_FALSE(instance->isStarted());
      EXPECT_EQ(instance->stop_time, -1.0);
      EXPECT_EQ(instance->entity->getOwner(), nullptr);
      EXPECT_EQ(instance->entity->getDissolve(), 0.0f);
      // Ready to be played again.
      fx->playVisual(uid, nullptr, nullptr, nullptr, nullptr);
      EXPECT_TRUE(instance->isStarted());
      fx->removeVisual(uid);
    }
    EXPECT_EQ(scene.countObjects(), 0);
  }
}

TEST_F(fx_visuals_test, AVisualWithALifetimeEndsByItself)
{
  const int uid = fx->startVisual(visual(), 0);
  advance(1.9);
  EXPECT_NE(fx->findVisual(uid), nullptr);
  advance(0.1);
  EXPECT_EQ(fx->findVisual(uid), nullptr);
}

TEST_F(fx_visuals_test, AFadeOutlastsTheLifetimeAndTheAnimationCountsFromTheStart)
{
  level->gameTime = 7.0;
  const int uid = fx->startVisual(visual(), 0);  // a lifetime of 2 s
  vfx_instance_c* instance = fx->findVisual(uid);
  advance(1.5);
  EXPECT_FLOAT_EQ(instance->entity->getTime(), 1.5f);
  fx->stopVisual(uid, true);
  // Fading, it ends one second after the stop, not at the end of its lifetime.
  advance(0.75);
  ASSERT_EQ(fx->findVisual(uid), instance);
  EXPECT_FLOAT_EQ(instance->entity->getTime(), 2.25f);
  EXPECT_FLOAT_EQ(instance->entity->getDissolve(), 0.75f);
  advance(0.25);
  EXPECT_EQ(fx->findVisual(uid), nullptr);
}

TEST_F(fx_visuals_test, ThePlaceDecidesWhetherAVisualIsMade)
{
  struct case_s {
    const char* what;
    float x, z, cut;
    bool force, made;
  } cases[] = {
      {"ahead", 0, 50, 1000, false, true},
      {"behind", 0, -50, 1000, false, false},
      {"behind, forced", 0, -50, 1000, true, true},
      {"beyond the cut distance", 0, 1500, 1000, false, false},
      {"at the cut distance", 0, 1000, 1000, false, false},
      {"just within it", 0, 999, 1000, false, true},
      {"behind without culling", 0, -50, 0, false, true},
      {"closer than the near plane", 0, 0.5f, 1000, false, false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    vfx_def_c def = visual();
    def.transformation = at(c.x, 0, c.z);
    def.cut_dist = c.cut;
    EXPECT_EQ(fx->createVisual(def, c.force, 0) != 0, c.made);
  }
  EXPECT_EQ(fx->createVisual(visual(""), true, 0), 0);
}

TEST_F(fx_visuals_test, APlayOutOfViewRemovesOrKeepsTheVisual)
{
  vfx_def_c def = visual();
  const int removed = fx->createVisual(def, false, 0);
  def.unload_on_finish = false;
  const int kept = fx->createVisual(def, false, 0);
  const mat4x3_c behind = at(0, 0, -20);
  fx->playVisual(removed, &behind, nullptr, nullptr, nullptr);
  fx->playVisual(kept, &behind, nullptr, nullptr, nullptr);
  EXPECT_EQ(fx->findVisual(removed), nullptr);
  ASSERT_NE(fx->findVisual(kept), nullptr);
  EXPECT_FALSE(fx->findVisual(kept)->isStarted());
}

TEST_F(fx_visuals_test, AnUnparentedVisualDriftsWithItsVelocity)
{
  const int uid = fx->startVisual(visual(), 0);
  const vec3_c velocity(10, 0, 0);
  fx->playVisual(uid, nullptr, &velocity, nullptr, nullptr);
  advance(0.5);
  EXPECT_FLOAT_EQ(fx->findVisual(uid)->entity->getWorldPosition().x, 5.0f);
  // A velocity whose squared length is not above 0.01 leaves it where it is.
  const vec3_c creeping(0.09f, 0, 0);
  fx->playVisual(uid, nullptr, &creeping, nullptr, nullptr);
  advance(0.5);
  EXPECT_FLOAT_EQ(fx->findVisual(uid)->entity->getWorldPosition().x, 5.0f);
}

TEST_F(fx_visuals_test, UidsCountFromTenForBothKindsAndStartOverAfterClear)
{
  EXPECT_EQ(fx->startVisual(visual(), 0), 10);
  EXPECT_EQ(fx->startSound(sound("loop.wav", true), 0, 1.0f), 11);
  EXPECT_EQ(fx->startVisual(visual(), 0), 12);
  // A uid given is taken as it is, and the counter steps over it.
  EXPECT_EQ(fx->createVisual(visual(), false, 13), 13);
  EXPECT_EQ(fx->createVisual(visual(), false, 13), 0);
  EXPECT_EQ(fx->startVisual(visual(), 0), 14);
  fx->clear();
  EXPECT_TRUE(fx->getVisuals().empty());
  EXPECT_TRUE(fx->getSounds().empty());
  EXPECT_EQ(scene.countObjects(), 0);
  EXPECT_EQ(fx->startVisual(visual(), 0), 10);
}

TEST_F(fx_visuals_test, ThePoolHandsOutPreparedVisualsAndTakesThemBack)
{
  vfx_def_c def = visual();
  def.name = "Fx_Boom";
  EXPECT_FALSE(fx->precache(def, 0));
  EXPECT_FALSE(fx->precache(visual(""), 2));
  EXPECT_TRUE(fx->precache(def, 2));
  EXPECT_TRUE(fx->hasCached(def));
  EXPECT_EQ(fx->getCachePool().size(), 2u);

  EXPECT_EQ(fx->takeCachedByName("nothing"), 0);
  const int uid = fx->takeCachedByName("fX_bOOM");
  ASSERT_NE(uid, 0);
  EXPECT_EQ(fx->getCachePool().size(), 1u);
  EXPECT_FALSE(fx->findVisual(uid)->isStarted());
  fx->playVisual(uid, nullptr, nullptr, nullptr, nullptr);
  advance(2.0);
  // Finished: back in the pool, not started and in no container.
  EXPECT_EQ(fx->findVisual(uid), nullptr);
  ASSERT_EQ(fx->getCachePool().size(), 2u);
  EXPECT_FALSE(fx->getCachePool().back()->isStarted());
  EXPECT_EQ(fx->getCachePool().back()->entity->getOwner(), nullptr);

  // takeCached makes one when the pool has none of the kind.
  vfx_def_c other = visual();
  other.name = "other";
  const int made = fx->takeCached(other);
  EXPECT_NE(made, 0);
  EXPECT_EQ(fx->getCachePool().size(), 2u);
  fx->removeVisual(made);
  EXPECT_EQ(fx->getCachePool().size(), 3u);
}

TEST_F(fx_visuals_test, AGroupThrowsItsQualifyingPartsAsDebris)
{
  giveWorld();
  writeDebris("debris.q7e", 2);
  vfx_def_c def = visual("debris.q7e");
  def.material = 5;
  def.impulse = 2.0f;
  def.twist = 3.0f;
  def.velocity_to_body = 0.5f;
  globalRandom().seed(77);
  mersenne_twister_c draws(77);
  const vec3_c carrier(0, 0, 4);
  const int uid = fx->createVisual(def, false, 0);
  fx->playVisual(uid, nullptr, nullptr, nullptr, &carrier);
  vfx_instance_c* instance = fx->findVisual(uid);
  ASSERT_EQ(instance->debris_bodies.size(), 2u);
  ASSERT_EQ(instance->debris_positions.size(), 2u);

  world->step(0.02);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    rigid_body_c* body = instance->debris_bodies[size_t(i)];
    ASSERT_EQ(body->getShapeCount(), 1u);
    shape_c* shape = body->getShape(0);
    EXPECT_EQ(shape->getCategoryBits(), 0x800u);
    EXPECT_EQ(shape->getCollideBits(), 0x2043u);
    EXPECT_EQ(shape->material, 5u);
    EXPECT_EQ(body->getMass(), 1.0f);
    EXPECT_EQ(body->getEntity(), instance->entity->asAggregate()->getObject(i));
    // Pieces of edge 2 are thrown as if they were 10 across.
    const float pitch = draws.uniform(3.14159265358979f, 2.0f * 3.14159265358979f);
    const float heading = draws.uniform(0.0f, 2.0f * 3.14159265358979f);
    const float k = draws.uniform(1.0f, 2.0f);
    const float r1 = draws.uniform(-0.5f, 0.5f);
    const float r2 = draws.uniform(-0.5f, 1.0f);
    const float r3 = draws.uniform(-0.5f, 1.0f);
    const vec3_c expected = vec3_c(hpb_c(heading, pitch, 0)) * (k * 2.0f * 10.0f) + carrier * 0.5f;
    const vec3_c velocity = body->getLinearVelocity();
    EXPECT_NEAR(velocity.x, expected.x, 0.01f);
    EXPECT_NEAR(velocity.y, expected.y, 0.01f);
    EXPECT_NEAR(velocity.z, expected.z, 0.01f);
    EXPECT_GE(velocity.y, 0.0f);
    // The spin impulse twist x (r3, r2, r1) over the inertia of a unit-mass box of edge 2.
    const vec3_c spin = vec3_c(r3, r2, r1) * (def.twist * 1.5f);
    const vec3_c turning = body->getAngularVelocity();
    EXPECT_NEAR(turning.x, spin.x, 0.01f);
    EXPECT_NEAR(turning.y, spin.y, 0.01f);
    EXPECT_NEAR(turning.z, spin.z, 0.01f);
  }
  fx->removeVisual(uid);
  EXPECT_TRUE(world->getBodies().empty());
}

TEST_F(fx_visuals_test, APieceFallingThroughTheWaterPlaneSplashesOnceAtHeightZero)
{
  giveWorld();
  world->setGravity(vec3_c(0, -40, 0));
  writeDebris("debris.q7e", 1);
  writeBox("splash.q7e");
  vfx_def_c def = visual("debris.q7e");
  def.transformation = at(3, 4.9f, 50);
  def.impulse = 0.0f;
  def.twist = 0.0f;
  def.time = 0.0f;
  def.cut_dist = 900.0f;
  def.velocity_to_body = 1.0f;
  def.water_splash = "splash.q7e";
  // Carried sideways while it falls, so that the crossing lies between two known positions (not
  // halfway: it starts at 4.9).
  const vec3_c carrier(30, 0, 0);
  const int uid = fx->createVisual(def, false, 0);
  fx->playVisual(uid, nullptr, nullptr, nullptr, &carrier);
  ASSERT_EQ(fx->findVisual(uid)->debris_bodies.size(), 1u);
  const rigid_body_c* body = fx->findVisual(uid)->debris_bodies[0];

  vec3_c last = fx->findVisual(uid)->debris_positions[0];
  vec3_c expected(0, 0, 0);
  for (int i = 0; i < 100; ++i) {
    const vec3_c now = body->getTransformation().getTranslation();
    const size_t before = fx->getVisuals().size();
    advance(0.02);
    if (fx->getVisuals().size() != before) expected = last + (now - last) * (last.y / (last.y - now.y));
    last = now;
    world->step(level->gameTime);
  }
  int splashes = 0;
  for (const auto& entry : fx->getVisuals()) {
    if (entry.second->effect_file != "splash.q7e") continue;
    ++splashes;
    EXPECT_EQ(entry.second->time, 4.0f);
    EXPECT_EQ(entry.second->cut_dist, 900.0f);
    const vec3_c at = entry.second->transformation.getTranslation();
    EXPECT_EQ(at.y, 0.0f);
    EXPECT_NEAR(at.x, expected.x, 0.001f);
    EXPECT_GT(at.x, 10.0f);
    EXPECT_NEAR(at.z, 50.0f, 0.001f);
  }
  EXPECT_EQ(splashes, 1);
  EXPECT_LT(fx->findVisual(uid)->debris_positions[0].y, -10.0f);
}

TEST_F(fx_visuals_test, WaterReflectionAndDistanceFadeFollowTheDefinition)
{
  vfx_def_c def = visual();
  def.water_active = true;
  def.distance_dissolve = true;
  def.min_dissolve = 10.0f;
  def.max_dissolve = 20.0f;
  const int uid = fx->startVisual(def, 0);
  null_object_c* entity = fx->findVisual(uid)->entity.get();
  EXPECT_TRUE(entity->isDistanceDissolveEnabled());
  float nearDistance = 0, farDistance = 0;
  entity->getDissolveDistance(nearDistance, farDistance);
  EXPECT_EQ(nearDistance, 10.0f);
  EXPECT_EQ(farDistance, 20.0f);
  EXPECT_EQ(level->reflected.count(entity), 1u);
  fx->stopVisual(uid, false);
  EXPECT_TRUE(level->reflected.empty());
}

TEST_F(fx_visuals_test, AttachingPutsTheVisualUnderItsParent)
{
  null_object_c* parent = scene.addObject(new null_object_c("plane"));
  parent->setTranslation(vec3_c(0, 0, 60));
  vfx_def_c def = visual();
  def.unload_on_finish = false;
  const int uid = fx->createVisual(def, false, 0);
  fx->attachVisual(uid, parent);
  vfx_instance_c* instance = fx->findVisual(uid);
  EXPECT_TRUE(instance->isStarted());
  EXPECT_EQ(instance->entity->getParent(), parent);
  EXPECT_EQ(instance->transformation.getTranslation().z, 60.0f);
  // A parent in no container takes nothing.
  null_object_c loose("loose");
  fx->attachVisual(uid, &loose);
  EXPECT_EQ(instance->entity->getParent(), parent);
  // Playing takes it off the parent again.
  fx->playVisual(uid, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(instance->entity->getParent(), nullptr);

  // Under a parent behind the camera a new visual does not start: it is removed, or kept
  // unstarted when it outlives its end.
  null_object_c* behind = scene.addObject(new null_object_c("behind"));
  behind->setTranslation(vec3_c(0, 0, -60));
  for (const bool unload : {true, false}) {
    SCOPED_TRACE(unload);
    def.unload_on_finish = unload;
    const int late = fx->createVisual(def, false, 0);
    fx->attachVisual(late, behind);
    if (unload) {
      EXPECT_EQ(fx->findVisual(late), nullptr);
    } else {
      ASSERT_NE(fx->findVisual(late), nullptr);
      EXPECT_FALSE(fx->findVisual(late)->isStarted());
      EXPECT_EQ(fx->findVisual(late)->entity->getParent(), nullptr);
    }
  }
}

TEST_F(fx_visuals_test, AMissingEffectFileFailsAsTheLoaderDoes)
{
  EXPECT_ANY_THROW(fx->createVisual(visual("missing.q7e"), true, 0));
  EXPECT_ANY_THROW(fx->createVisual(visual("../box.q7e"), true, 0));
  EXPECT_TRUE(fx->getVisuals().empty());
}

TEST_F(fx_visuals_test, ALevelHolds2048VisualsRunningAndPooledAndRefusesMoreWithOneLine)
{
  log_capture_c log;
  // 2000 prepared in the pool and 48 running make the bound.
  ASSERT_TRUE(fx->precache(visual(), 2000));
  ASSERT_EQ(fx->getCachePool().size(), 2000u);
  std::vector<int> running;
  for (int i = 0; i < 48; ++i) {
    running.push_back(fx->startVisual(visual(), 0));
    ASSERT_NE(running.back(), 0) << "visual " << i;
  }
  EXPECT_EQ(fx->getVisuals().size() + fx->getCachePool().size(), 2048u);
  EXPECT_EQ(log.lines(), 0);

  // Past it: nothing is made, however it is asked for, and one line names the first file refused.
  vfx_def_c other = visual();
  other.name = "fx_other";
  EXPECT_EQ(fx->startVisual(visual(), 0), 0);
  EXPECT_EQ(fx->createVisual(visual(), true, 0), 0);
  EXPECT_FALSE(fx->precache(visual(), 1));
  EXPECT_EQ(fx->takeCached(other), 0);
  EXPECT_EQ(fx->getVisuals().size() + fx->getCachePool().size(), 2048u);
  EXPECT_EQ(log.str(),
            "fx: \"box.q7e\" is not started: the level already holds 2048 visual effects, the most it keeps\n");

  // A pooled one is still handed out (it is no new instance), and an ended one makes room.
  EXPECT_NE(fx->takeCached(visual()), 0);
  fx->removeVisual(running.front());
  EXPECT_NE(fx->startVisual(visual(), 0), 0);
  EXPECT_EQ(fx->startVisual(visual(), 0), 0);
  EXPECT_EQ(log.lines(), 1);

  // A new level starts counting afresh, and its first refusal is named again.
  fx->clear();
  EXPECT_TRUE(fx->precache(visual(), 2048));
  EXPECT_EQ(fx->startVisual(visual(), 0), 0);
  EXPECT_EQ(log.lines(), 2);
}

TEST_F(fx_visuals_test, AScriptAtItsBoundOfVisualsLeavesTheUnitsTheirExplosions)
{
  log_capture_c log;
  // The script fills its own share: 1024 running, one more is refused with one line.
  std::vector<int> script;
  for (int i = 0; i < 1024; ++i) {
    script.push_back(fx->startScriptVisual(visual()));
    ASSERT_NE(script.back(), 0) << "script visual " << i;
  }
  EXPECT_EQ(fx->countScriptVisuals(), 1024u);
  EXPECT_EQ(log.lines(), 0);
  EXPECT_EQ(fx->startScriptVisual(visual()), 0);
  EXPECT_EQ(fx->startScriptVisual(visual("debris.q7e")), 0);
  EXPECT_EQ(log.str(),
            "fx: \"box.q7e\" is not started: the level's script already runs 1024 visual effects, the most it may\n");

  // The game's own still find their 2048: a unit's blow-up from the pool, a new explosion, a smoke.
  vfx_def_c boom = visual();
  boom.name = "fx_boom";
  ASSERT_TRUE(fx->precache(boom, 2000));
  EXPECT_NE(fx->takeCached(boom), 0);
  for (int i = 0; i < 48; ++i) ASSERT_NE(fx->startVisual(visual(), nullptr), 0) << "game visual " << i;
  EXPECT_EQ(fx->getVisuals().size() + fx->getCachePool().size(), 1024u + 2048u);
  EXPECT_EQ(fx->startVisual(visual(), nullptr), 0);
  EXPECT_EQ(log.lines(), 2);

  // A script effect that ends gives its room back to the script only.
  fx->removeVisual(script.front());
  EXPECT_EQ(fx->countScriptVisuals(), 1023u);
  EXPECT_EQ(fx->startVisual(visual(), nullptr), 0);
  EXPECT_NE(fx->startScriptVisual(visual()), 0);
  EXPECT_EQ(fx->startScriptVisual(visual()), 0);
  EXPECT_EQ(log.lines(), 2);

  // Effects with a lifetime leave the count when they end by themselves; a new level starts afresh.
  fx->clear();
  EXPECT_EQ(fx->countScriptVisuals(), 0u);
  vfx_def_c brief = visual();
  brief.time = 1.0f;
  for (int i = 0; i < 1024; ++i) ASSERT_NE(fx->startScriptVisual(brief), 0);
  EXPECT_EQ(fx->startScriptVisual(brief), 0);
  EXPECT_EQ(log.lines(), 3);
  advance(1.5);
  EXPECT_EQ(fx->countScriptVisuals(), 0u);
  EXPECT_NE(fx->startScriptVisual(brief), 0);
}

TEST_F(fx_visuals_test, TheSplashesOfAScriptEffectCountAsTheScriptsAndThoseOfTheGamesDoNot)
{
  giveWorld();
  world->setGravity(vec3_c(0, -40, 0));
  writeDebris("debris.q7e", 1);
  writeBox("splash.q7e");
  vfx_def_c def = visual("debris.q7e");
  def.transformation = at(3, 4.9f, 50);
  def.impulse = 0.0f;
  def.twist = 0.0f;
  def.time = 0.0f;
  def.cut_dist = 900.0f;
  def.water_splash = "splash.q7e";
  for (bool byScript : {true, false}) {
    SCOPED_TRACE(byScript);
    fx->clear();
    const int uid = byScript ? fx->startScriptVisual(def) : fx->startVisual(def, nullptr);
    ASSERT_NE(uid, 0);
    ASSERT_EQ(fx->findVisual(uid)->debris_bodies.size(), 1u);
    for (int i = 0; i < 100 && fx->getVisuals().size() < 2; ++i) {
      advance(0.02);
      world->step(level->gameTime);
    }
    ASSERT_EQ(fx->getVisuals().size(), 2u) << "no splash";
    EXPECT_EQ(fx->countScriptVisuals(), byScript ? 2u : 0u);
  }
}

// The effects of the machine hold at most 262144 particles in their emitters: two effects of two
// 65536-particle emitters take all of them; an effect of one particle more runs without any, with
// one line naming its file (once however many follow, until the next level), and one fits again
// when an effect goes.
TEST_F(fx_visuals_test, EffectsHoldAtMost262144LiveParticles)
{
  ASSERT_EQ(fx_manager_c::MAX_LIVE_PARTICLES, 262144u);
  auto writeSpray = [this](const std::string& _name, std::initializer_list<uint32_t> _counts) {
    aggregate_c group("spray");
    int n = 0;
    for (uint32_t count : _counts) {
      emitter_c* emitter = new emitter_c(("jet" + std::to_string(n++)).c_str());
      emitter->setParticleCount(count);
      group.addObject(emitter);
    }
    group.save(_name, &files);
  };
  auto emitted = [](const vfx_instance_c& _instance) {
    // The file's group holds the emitters.
    const aggregate_c* group = dynamic_cast<const aggregate_c*>(_instance.entity.get());
    uint32_t count = 0;
    for (int i = 0; group && i < group->countObjects(); ++i)
      if (const emitter_c* emitter = dynamic_cast<const emitter_c*>(group->getObject(i)))
        count += emitter->countParticles();
    return count;
  };
  writeSpray("spray.q7e", {65536, 65536});
  writeSpray("drop.q7e", {1});
  const uint64_t before = fx_manager_c::countLiveParticles();
  ASSERT_EQ(before, 0u);
  log_capture_c log;
  const int first = fx->startVisual(visual("spray.q7e"), 0), second = fx->startVisual(visual("spray.q7e"), 0);
  ASSERT_NE(fx->findVisual(second), nullptr);
  EXPECT_EQ(emitted(*fx->findVisual(second)), 131072u);
  EXPECT_EQ(fx_manager_c::countLiveParticles(), 262144u);
  const int over = fx->startVisual(visual("drop.q7e"), 0);
  fx->startVisual(visual("drop.q7e"), 0);
  ASSERT_NE(fx->findVisual(over), nullptr);  // it runs, without particles
  EXPECT_EQ(emitted(*fx->findVisual(over)), 0u);
  EXPECT_EQ(fx_manager_c::countLiveParticles(), 262144u);
  EXPECT_EQ(log.str(),
            "fx: \"drop.q7e\" emits none of its 1 particles: the effects already hold 262144 of the 262144 particles "
            "live at once\n");
  // The effect refused its particles ends as any other and gives back none it did not hold.
  fx->removeVisual(over);
  EXPECT_EQ(fx->findVisual(over), nullptr);
  EXPECT_EQ(fx_manager_c::countLiveParticles(), 262144u);
  fx->removeVisual(first);
  EXPECT_EQ(fx_manager_c::countLiveParticles(), 131072u);
  const int fits = fx->startVisual(visual("drop.q7e"), 0);
  EXPECT_EQ(emitted(*fx->findVisual(fits)), 1u);
  EXPECT_EQ(fx_manager_c::countLiveParticles(), 131073u);
  // A new level gives every particle back and names its first refusal again.
  fx->clear();
  EXPECT_EQ(fx_manager_c::countLiveParticles(), 0u);
  fx->startVisual(visual("spray.q7e"), 0);
  fx->startVisual(visual("spray.q7e"), 0);
  fx->startVisual(visual("drop.q7e"), 0);
  EXPECT_EQ(log.lines(), 2);
  fx.reset();
  EXPECT_EQ(fx_manager_c::countLiveParticles(), 0u);
}
