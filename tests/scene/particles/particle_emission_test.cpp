/*
 * Tests the emission code beneath the emitter: the settings' setters, the flag group helpers, the
 * drawing of single particles, and the mesh that carries them. A mesh is built once from settings
 * and flags; afterwards the time is advanced and the eruption or explosion update rewrites the
 * streams of particles that are due. Both updates depend on the time set by the advance and on the
 * last emission kept in the settings, so build, advance and update run in that order. Emission
 * involves random values, so many checks test ranges rather than exact results.
 */
#include "scene/particle_emission.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/mesh.h"

namespace {

const float twoPi = 6.2831855f;
const uint32_t worldEruption = EMITTER_DEFAULT_FLAGS;
// Local particles stay in the emitter's own space, so the world matrix passed along must not
// affect them.
const uint32_t localEruption = setEmitterFlagGroup(EMITTER_DEFAULT_FLAGS, EMITTER_SYSTEM_MASK, EMITTER_LOCAL);

mat4x3_c identity()
{
  mat4x3_c m;
  m.setIdentity();
  return m;
}

// Pairs are sorted before they are clamped: a lifetime of (3, -1) becomes (-1, 3) and then (0, 3).
// Clamping works on both ends, so a velocity of (-3, -1) collapses to (0, 0).
TEST(EmitterSettings, SetterClamps)
{
  emitter_settings_c s;
  EXPECT_FLOAT_EQ(s.eruptionPeriod, 0.1f);
  s.setEruptionFrequency(100);
  // Frequencies are capped at 30 per second, so 100 gives a period of 1/30 rather than 1/100.
  EXPECT_FLOAT_EQ(s.eruptionPeriod, 1.0f / 30.0f);
  s.setEruptionFrequency(0);
  // A frequency of 0 yields a huge but finite period (2^23), so no infinity enters the time
  // arithmetic.
  EXPECT_EQ(s.eruptionPeriod, 8388608.0f);
  s.setEruptionFrequency(4);
  EXPECT_FLOAT_EQ(s.getEruptionFrequency(), 4.0f);

  s.setVelocity(5, 2);
  EXPECT_EQ(s.velocity[0], 2.0f);
  EXPECT_EQ(s.velocity[1], 5.0f);
  s.setVelocity(-3, -1);
  EXPECT_EQ(s.velocity[0], 0.0f);
  EXPECT_EQ(s.velocity[1], 0.0f);
  s.setAngle(-1, 10);
  EXPECT_EQ(s.angle[0], 0.0f);
  EXPECT_EQ(s.angle[1], twoPi);
  s.setLifetime(3, -1);
  EXPECT_EQ(s.lifetime[0], 0.0f);
  EXPECT_EQ(s.lifetime[1], 3.0f);
  s.setParticleOpacity(-1, 2);
  EXPECT_EQ(s.particleOpacity[0], 0.0f);
  EXPECT_EQ(s.particleOpacity[1], 1.0f);
  s.setParticleSize(-2, 3);
  EXPECT_EQ(s.particleSize[0], 0.0f);
  s.setEmissionRadius(-1);
  EXPECT_EQ(s.emissionRadius, 0.0f);
  s.setSpin(vec3_c(1, -2, 3), vec3_c(-1, 2, 0));
  // Spin is sorted per component and not clamped, since a negative value is a turn the other way:
  // x gives (-1, 1), y (-2, 2) and z (0, 3).
  EXPECT_EQ(s.spin[0], vec3_c(-1, -2, 0));
  EXPECT_EQ(s.spin[1], vec3_c(1, 2, 3));
}

// The bits of a group exclude each other: enabling one clears its siblings, and clearing the whole
// group brings back the group's default, so a group is not left empty.
TEST(EmitterFlags, GroupsExcludeAndRestoreDefaults)
{
  uint32_t f = EMITTER_DEFAULT_FLAGS;
  EXPECT_TRUE(f & EMITTER_CAMERA_FACING);
  f = enableEmitterFlags(f, EMITTER_PATH_ALIGN);
  EXPECT_FALSE(f & EMITTER_CAMERA_FACING);
  EXPECT_TRUE(f & EMITTER_PATH_ALIGN);

  f = enableEmitterFlags(f, EMITTER_SPHERE);
  f = enableEmitterFlags(f, EMITTER_CIRCLE);
  EXPECT_EQ(f & EMITTER_TYPE_MASK, uint32_t(EMITTER_CIRCLE));
  f = enableEmitterFlags(f, EMITTER_SPHERE);
  f = enableEmitterFlags(f, EMITTER_DISC);
  EXPECT_EQ(f & EMITTER_TYPE_MASK, uint32_t(EMITTER_DISC));
  f = enableEmitterFlags(f, EMITTER_CIRCLE);
  f = disableEmitterFlags(f, EMITTER_TYPE_MASK);
  EXPECT_EQ(f & EMITTER_TYPE_MASK, uint32_t(EMITTER_DISC));

  f = setEmitterFlagGroup(f, EMITTER_MODE_MASK, EMITTER_EXPLOSION);
  EXPECT_EQ(f & EMITTER_MODE_MASK, uint32_t(EMITTER_EXPLOSION));
  f = enableEmitterFlags(f, EMITTER_ERUPTION);
  EXPECT_EQ(f & EMITTER_MODE_MASK, uint32_t(EMITTER_ERUPTION));
  // Setting a group to 0 falls back to the default as well, here the world system.
  f = setEmitterFlagGroup(f, EMITTER_SYSTEM_MASK, 0);
  EXPECT_EQ(f & EMITTER_SYSTEM_MASK, uint32_t(EMITTER_WORLD));
  EXPECT_EQ(localEruption & EMITTER_SYSTEM_MASK, uint32_t(EMITTER_LOCAL));

  // Only mode, type and system rebuild the model.
  const uint32_t d = EMITTER_DEFAULT_FLAGS;
  EXPECT_FALSE(emitterModelChanged(d, enableEmitterFlags(d, EMITTER_ADDITIVE)));
  EXPECT_FALSE(emitterModelChanged(d, disableEmitterFlags(d, EMITTER_CAMERA_FACING)));
  EXPECT_TRUE(emitterModelChanged(d, enableEmitterFlags(d, EMITTER_SPHERE)));
  EXPECT_TRUE(emitterModelChanged(d, localEruption));
}

TEST(EmitterSettings, TimeRestartsWhenItGoesBack)
{
  emitter_settings_c s;
  EXPECT_EQ(s.advanceTime(1), 1.0f);
  EXPECT_EQ(s.advanceTime(3), 3.0f);
  s.lastEmission = 2.5f;
  EXPECT_EQ(s.advanceTime(2), 2.0f);
  // Going from 3 back to 2 would leave the last emission at 2.5, ahead of the clock, so it is
  // reset and the next update starts afresh.
  EXPECT_EQ(s.lastEmission, -FLT_MAX);
  EXPECT_EQ(s.advanceTime(2.5f), 2.5f);
}

TEST(EmitterSettings, BoundsFormula)
{
  emitter_settings_c s;
  s.setLifetime(1, 2);
  s.setVelocity(1, 3);
  s.setParticleSize(1, 4);
  s.setEmissionRadius(0.5f);
  s.gravity.set(0, -9.81f, 0);  // the largest component is 0: gravity downwards does not grow it
  EXPECT_EQ(s.computeBounds().max, vec3_c(3 * 2 + 2 + 0.5f, 8.5f, 8.5f));
  EXPECT_EQ(s.computeBounds().min, vec3_c(-8.5f, -8.5f, -8.5f));
  s.gravity.set(0, 2, -5);
  // Gravity counts with its largest signed component, 2, and not with the -5: (2 · 2 · 0.5 + 3) ·
  // 2 = 10, plus half the largest size, 2, and the radius 0.5, gives 12.5.
  EXPECT_EQ(s.computeBounds().max.x, (2 * 2 * 0.5f + 3) * 2 + 2 + 0.5f);
}

TEST(EmitterEmission, PositionsAndDirections)
{
  emitter_settings_c s;
  s.setVelocity(2, 4);
  s.setLifetime(1, 3);
  mat4x3_c world;
  world.setRotation(vec3_c::Y, 1.5707964f);  // local +z turns to world +x
  world.getTranslation().set(10, 20, 30);

  for (int k = 0; k < 50; ++k) {
    const particle_s p = s.emitParticle(worldEruption, world, false);
    // With the radius still 0, each particle starts exactly at the matrix's translation.
    EXPECT_EQ(p.position, vec3_c(10, 20, 30));
    const float speed = p.velocity.getMagnitude();
    EXPECT_GE(speed, 2.0f - 1e-5f);
    EXPECT_LE(speed, 4.0f + 1e-5f);
    EXPECT_NEAR(p.velocity.x, speed, 1e-4f);  // a zero cone angle emits straight along the axis
    EXPECT_GE(p.lifetime, 1.0f);
    EXPECT_LE(p.lifetime, 3.0f);
    EXPECT_EQ(p.spin, vec3_c(0, 0, 0));
  }

  s.setEmissionRadius(2);
  for (int k = 0; k < 50; ++k) {
    // In the local system positions lie around the origin despite the translation of (10, 20, 30).
    // A circle emits on its rim, a disc anywhere up to the radius, and the world-system sphere
    // further down is measured from the translation.
    const particle_s circle = s.emitParticle(enableEmitterFlags(localEruption, EMITTER_CIRCLE), world, false);
    EXPECT_NEAR(circle.position.getMagnitude(), 2.0f, 1e-5f);
    EXPECT_NEAR(circle.position.z, 0.0f, 1e-6f);
    const particle_s disc = s.emitParticle(localEruption, world, false);
    EXPECT_LE(disc.position.getMagnitude(), 2.0f + 1e-5f);
    const particle_s sphere = s.emitParticle(enableEmitterFlags(worldEruption, EMITTER_SPHERE), world, false);
    EXPECT_LE((sphere.position - vec3_c(10, 20, 30)).getMagnitude(), 2.0f + 1e-4f);
  }

  s.setSpin(vec3_c(1, 1, 1), vec3_c(2, 2, 2));
  const particle_s spun = s.emitParticle(localEruption, world, true);
  EXPECT_GE(spun.spin.x, 1.0f);
  EXPECT_LE(spun.spin.z, 2.0f);
}

TEST(EmitterMesh, StreamsAndIndices)
{
  emitter_settings_c s;
  s.particleCount = 2;
  s.setLifetime(1, 2);
  q7e::mesh_c mesh;
  s.buildParticleMesh(worldEruption, identity(), mesh);
  ASSERT_EQ(mesh.positions.size(), 8u);
  // Particle i uses the vertices from 4i on, in the pattern 0, 1, 2, 2, 3, 0; for i = 1 that gives
  // 4, 5, 6, 6, 7, 4.
  EXPECT_EQ(mesh.indices, (std::vector<uint32_t>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
  EXPECT_EQ(mesh.uvs[0][6], vec2_c(1, 1));
  EXPECT_EQ(mesh.uvs[0][7], vec2_c(0, 1));
  EXPECT_TRUE(mesh.isConsistent());
  EXPECT_EQ(mesh.uvs[1][0], vec2_c(0, 0));  // world system: all dead until the first update

  s.emitterTime = 5;
  s.buildParticleMesh(localEruption, identity(), mesh);
  for (size_t v = 0; v < 8; ++v) {
    const vec2_c life = mesh.uvs[1][v];
    // The second stream holds birth time and lifetime. Local births are spread over one lifetime
    // before the current time, so the emitter looks as if it had been running already.
    EXPECT_GE(life.x, 5.0f - life.y);
    EXPECT_LE(life.x, 5.0f);
    EXPECT_EQ(mesh.uvs[2][v].x, life.y);  // the period is the particle's lifetime
    // v - v % 4 is the first vertex of the quad, 4 for v = 6; the four corners must agree or the
    // quad would tear apart.
    EXPECT_EQ(mesh.uvs[1][v], mesh.uvs[1][v - v % 4]);
  }
  s.buildParticleMesh(setEmitterFlagGroup(localEruption, EMITTER_MODE_MASK, EMITTER_EXPLOSION), identity(), mesh);
  EXPECT_EQ(mesh.uvs[1][0].x, 5.0f);
  // An explosion repeats as a whole, so its period is the upper lifetime limit even for particles
  // that live shorter.
  EXPECT_EQ(mesh.uvs[2][0].x, 2.0f);  // the longest lifetime
  // With both mode bits the explosion bit wins, as it does for the update and the source name.
  const uint32_t bothModes = localEruption | EMITTER_MODE_MASK;
  s.buildParticleMesh(bothModes, identity(), mesh);
  for (size_t v = 0; v < 8; ++v) {
    EXPECT_EQ(mesh.uvs[1][v].x, 5.0f) << v;
    EXPECT_EQ(mesh.uvs[2][v].x, 2.0f) << v;
  }
  EXPECT_NE(s.getSourceName(bothModes).find("m:(explosion)"), std::string::npos);

  s.particleCount = 0;
  s.buildParticleMesh(worldEruption, identity(), mesh);
  // The mesh still held 8 vertices from the earlier builds, so building has to clear the old
  // streams even for a count of 0.
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_EQ(s.getSourceName(worldEruption),
            "[Emitter] p:0 v:0-0 s:(0,0,0)-(0,0,0) a:0-0 lt:1-2 er:0 m:(eruption) t:(disc) cs:(world)");
}

TEST(EmitterMesh, EruptionSpreadsBirthsAndReplacesOnlyTheDead)
{
  emitter_settings_c s;
  s.particleCount = 400;
  s.setLifetime(2, 2);
  s.setEruptionFrequency(10);
  q7e::mesh_c mesh;
  s.buildParticleMesh(worldEruption, identity(), mesh);

  s.advanceTime(100);
  ASSERT_TRUE(s.updateEruption(worldEruption, identity(), mesh));
  float first = FLT_MAX, last = -FLT_MAX;
  for (size_t i = 0; i < 400; ++i) {
    const vec2_c life = mesh.uvs[1][4 * i];
    first = std::min(first, life.x);
    last = std::max(last, life.x);
    // A period of -1 marks particles that do not repeat by themselves; in the world system the
    // update re-emits them.
    EXPECT_EQ(mesh.uvs[2][4 * i].x, -1.0f);
  }
  EXPECT_GE(first, 98.0f);
  EXPECT_LE(last, 100.0f);
  EXPECT_LT(first, 98.2f);  // spread over the last two seconds
  EXPECT_GT(last, 99.8f);
  EXPECT_EQ(s.lastEmission, 100.0f);
  EXPECT_FALSE(s.updateEruption(worldEruption, identity(), mesh));  // within one period

  // A particle born after the emitter's time is emitted again; one born exactly at it lives on.
  mesh.uvs[1][0] = vec2_c(150, 2);
  mesh.uvs[1][4] = vec2_c(100.25f, 2);
  // The copy keeps the births from before the update, including the two planted ones, so that each
  // particle can be judged by its old state.
  const std::vector<vec2_c> before = mesh.uvs[1];
  s.advanceTime(100.25f);
  ASSERT_TRUE(s.updateEruption(worldEruption, identity(), mesh));
  // From 100 to 100.25 two whole periods of 0.1 have passed, so the last emission moves to 100.2
  // and the remaining 0.05 counts towards the next one.
  EXPECT_NEAR(s.lastEmission, 100.2f, 1e-4f);
  int replaced = 0;
  for (size_t i = 0; i < 400; ++i) {
    const vec2_c old = before[4 * i], now = mesh.uvs[1][4 * i];
    // Alive means younger than its lifetime and not born in the future. At 100.25 a particle born
    // at 98.3 has age 1.95 and stays; one born at 98.1 has age 2.15 and is replaced.
    if (old.y > 100.25f - old.x && old.x <= 100.25f) {
      EXPECT_EQ(now.x, old.x);  // still alive: untouched
    } else {
      ++replaced;
      EXPECT_GE(now.x, 100.1f - 1e-4f);  // one period before the newest eruption at most
      EXPECT_LE(now.x, 100.2f + 1e-4f);
    }
  }
  EXPECT_NE(mesh.uvs[1][0].x, 150.0f);
  EXPECT_EQ(mesh.uvs[1][4].x, 100.25f);
  // Births were spread over 2 seconds and those of the first 0.25 have expired, so about 400 ·
  // 0.25 / 2 = 50 are expected; the limits leave wide room for chance.
  EXPECT_GT(replaced, 10);
  EXPECT_LT(replaced, 100);
}

TEST(EmitterMesh, ExplosionRestartsAllTogether)
{
  emitter_settings_c s;
  s.particleCount = 5;
  s.setLifetime(1, 2);
  const uint32_t flags = setEmitterFlagGroup(worldEruption, EMITTER_MODE_MASK, EMITTER_EXPLOSION);
  q7e::mesh_c mesh;
  s.buildParticleMesh(flags, identity(), mesh);
  s.advanceTime(10);
  ASSERT_TRUE(s.updateExplosion(flags, identity(), mesh));
  for (size_t v = 0; v < 20; ++v) EXPECT_EQ(mesh.uvs[1][v].x, 10.0f);
  s.advanceTime(11.5f);
  // After 1.5 seconds short-lived particles may be dead already, yet nothing restarts until the
  // longest lifetime of 2 has passed.
  EXPECT_FALSE(s.updateExplosion(flags, identity(), mesh));
  s.advanceTime(12.5f);
  ASSERT_TRUE(s.updateExplosion(flags, identity(), mesh));
  // The update comes at 12.5, but the births are set to 10 + 2 = 12, so late frames do not make
  // the beat drift.
  EXPECT_FLOAT_EQ(mesh.uvs[1][0].x, 12.0f);  // on the two-second beat
}

}  // namespace
