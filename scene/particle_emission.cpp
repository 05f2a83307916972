/*
 * Turns emitter parameters into particles kept in a quad mesh, where birth time, lifetime,
 * velocity and spin are stored as vertex data. The setters for velocity, spin, angle and lifetime
 * put the smaller value first, giving emitParticle ordered ranges to draw from. buildParticleMesh
 * has to run before updateEruption or updateExplosion, which overwrite particles in existing
 * streams. advanceTime drives both updates: they compare emitterTime with lastEmission to see
 * whether an emission is due, then move lastEmission forward.
 */
#include "scene/particle_emission.h"

#include <algorithm>
#include <cmath>

#include "foundation/math/random.h"
#include "foundation/text/string.h"
#include "scene/mesh.h"

namespace {

const char* const emitterSourceFormat =
    "[Emitter] p:%d v:%g-%g s:(%g,%g,%g)-(%g,%g,%g) a:%g-%g lt:%g-%g er:%g m:%s t:%s cs:%s";
const float twoPi = 6.2831855f;
const float radiansToDegrees = 57.295776f;
const float maxEruptionFrequency = 30.0f;

// Groups whose members exclude each other: setting a bit of `set` clears `clears`.
struct exclusion_s {
  uint32_t set;
  uint32_t clears;
};
const exclusion_s exclusions[] = {
    {EMITTER_ERUPTION, EMITTER_EXPLOSION},
    {EMITTER_DISC, EMITTER_CIRCLE | EMITTER_SPHERE},
    {EMITTER_CIRCLE, EMITTER_DISC | EMITTER_SPHERE},
    {EMITTER_PATH_ALIGN, EMITTER_CAMERA_FACING},
    {EMITTER_WORLD, EMITTER_LOCAL},
};

uint32_t restoreDefaults(uint32_t _flags)
{
  if (!(_flags & EMITTER_MODE_MASK)) _flags |= EMITTER_ERUPTION;
  if (!(_flags & EMITTER_TYPE_MASK)) _flags |= EMITTER_DISC;
  if (!(_flags & EMITTER_SYSTEM_MASK)) _flags |= EMITTER_WORLD;
  return _flags;
}

// The smaller into _low and the larger into _high.
void ordered(float _a, float _b, float& _low, float& _high)
{
  _low = std::min(_a, _b);
  _high = std::max(_a, _b);
}

const uint32_t cornerCount = 4;
const vec2_c corners[cornerCount] = {vec2_c(0, 0), vec2_c(1, 0), vec2_c(1, 1), vec2_c(0, 1)};

}  // namespace

uint32_t enableEmitterFlags(uint32_t _flags, uint32_t _bits)
{
  _flags |= _bits;
  // The tests look at _bits, not at the merged word, so a bit that was set before clears nothing.
  for (const exclusion_s& e : exclusions)
    if (_bits & e.set) _flags &= ~e.clears;
  return _flags;
}

uint32_t disableEmitterFlags(uint32_t _flags, uint32_t _bits) { return restoreDefaults(_flags & ~_bits); }

uint32_t setEmitterFlagGroup(uint32_t _flags, uint32_t _mask, uint32_t _value)
{
  // Emptying the group first keeps an old member from surviving beside the new one. For the type
  // group, a _value of 0 ends as disc.
  return restoreDefaults(enableEmitterFlags(_flags & ~_mask, _value & _mask));
}

void emitter_settings_c::setEmissionRadius(float _r) { emissionRadius = std::max(_r, 0.0f); }

void emitter_settings_c::setEruptionFrequency(float _f)
{
  // The lower bound keeps the division finite. A request for 60 is cut to 30 and gives a period of
  // 1/30.
  const float f = std::min(std::max(_f, FLT_EPSILON), maxEruptionFrequency);
  eruptionPeriod = 1.0f / f;
}

void emitter_settings_c::setParticleSize(float _start, float _end)
{
  particleSize[0] = std::max(_start, 0.0f);
  particleSize[1] = std::max(_end, 0.0f);
}

void emitter_settings_c::setParticleOpacity(float _start, float _end)
{
  particleOpacity[0] = std::min(std::max(_start, 0.0f), 1.0f);
  particleOpacity[1] = std::min(std::max(_end, 0.0f), 1.0f);
}

void emitter_settings_c::setVelocity(float _a, float _b)
{
  // Clamping both ends after ordering keeps the order: (2, -3) becomes -3..2 and then 0..2.
  ordered(_a, _b, velocity[0], velocity[1]);
  velocity[0] = std::max(velocity[0], 0.0f);
  velocity[1] = std::max(velocity[1], 0.0f);
}

void emitter_settings_c::setSpin(const vec3_c& _a, const vec3_c& _b)
{
  ordered(_a.x, _b.x, spin[0].x, spin[1].x);
  ordered(_a.y, _b.y, spin[0].y, spin[1].y);
  ordered(_a.z, _b.z, spin[0].z, spin[1].z);
}

void emitter_settings_c::setAngle(float _a, float _b)
{
  ordered(_a, _b, angle[0], angle[1]);
  // A full turn is the limit because emitParticle tilts by half the angle: twoPi reaches straight
  // backwards.
  for (float& a : angle) a = std::min(std::max(a, 0.0f), twoPi);
}

void emitter_settings_c::setLifetime(float _a, float _b)
{
  ordered(_a, _b, lifetime[0], lifetime[1]);
  lifetime[0] = std::max(lifetime[0], 0.0f);
  lifetime[1] = std::max(lifetime[1], 0.0f);
}

float emitter_settings_c::advanceTime(float _t)
{
  const float d = _t - lastTime;
  lastTime = _t;
  if (d >= 0.0f) {
    emitterTime += d;
  } else {
    // Without forgetting lastEmission, a jump from 50 back to 2 would make the elapsed time
    // negative and hold emission back until 50 had passed again.
    emitterTime = _t;
    lastEmission = -FLT_MAX;
  }
  return emitterTime;
}

aa_box_c emitter_settings_c::computeBounds() const
{
  const float g = std::max(gravity.x, std::max(gravity.y, gravity.z));
  // The first term is v*t + g*t*t/2 with t factored out. Lifetime 2, g 10, speed 3, sizes 1 and 0,
  // radius 1: (10 + 3) * 2 + 0.5 + 1 = 27.5.
  const float r = (lifetime[1] * g * 0.5f + velocity[1]) * lifetime[1] +
                  std::max(particleSize[0], particleSize[1]) * 0.5f + emissionRadius;
  return aa_box_c(vec3_c(-r, -r, -r), vec3_c(r, r, r));
}

bool emitter_settings_c::hasSpin() const
{
  const vec3_c zero(0.0f, 0.0f, 0.0f);
  return spin[0] != zero || spin[1] != zero;
}

particle_s emitter_settings_c::emitParticle(uint32_t _flags, const mat4x3_c& _world, bool _withSpin) const
{
  const bool world = (_flags & EMITTER_WORLD) != 0;
  particle_s p;

  if (emissionRadius > 0.0f) {
    // A unit vector turned about Z lies on a ring in the XY plane; for a sphere the turn about X
    // tips it out. Radius and translation follow, in that order, so the emitter's position is not
    // scaled.
    vec3_c v(1.0f, 0.0f, 0.0f);
    v.rotate(vec3_c::Z, randomRange(0.0f, twoPi));
    if (_flags & EMITTER_SPHERE) v.rotate(vec3_c::X, randomRange(0.0f, twoPi));
    if (world) v.setProduct(v, _world.getRotationPart());
    v *= (_flags & EMITTER_CIRCLE) ? emissionRadius : randomRange(0.0f, emissionRadius);
    if (world) v += _world.getTranslation();
    p.position = v;
  } else {
    p.position = world ? _world.getTranslation() : vec3_c(0.0f, 0.0f, 0.0f);
  }

  vec3_c direction(0.0f, 0.0f, 1.0f);
  // The angles span the whole cone, hence the halves: pi/2 at both ends tilts by pi/4. The turn
  // about Z then spreads directions round the cone.
  direction.rotate(vec3_c::X, randomRange(angle[0] * 0.5f, angle[1] * 0.5f));
  direction.rotate(vec3_c::Z, randomRange(0.0f, twoPi));
  if (world) direction.setProduct(direction, _world.getRotationPart());
  p.velocity = direction * randomRange(velocity[0], velocity[1]);
  p.lifetime = randomRange(lifetime[0], lifetime[1]);

  p.spin.setZero();
  if (_withSpin) {
    p.spin.set(randomRange(spin[0].x, spin[1].x), randomRange(spin[0].y, spin[1].y), randomRange(spin[0].z, spin[1].z));
  }
  return p;
}

void emitter_settings_c::writeParticle(q7e::mesh_c& _mesh, size_t _i, const particle_s& _p, float _birth, float _period)
{
  // All four vertices get the same data, so only uvs[0], left alone here, tells the corners apart.
  // Particle 2 owns vertices 8 to 11.
  for (size_t v = cornerCount * _i; v < cornerCount * (_i + 1); ++v) {
    _mesh.positions[v] = _p.position;
    _mesh.normals[v] = _p.velocity;
    _mesh.uvs[1][v].set(_birth, _p.lifetime);
    _mesh.uvs[2][v].set(_period, _p.spin.x);
    _mesh.uvs[3][v].set(_p.spin.y, _p.spin.z);
  }
}

void emitter_settings_c::buildParticleMesh(uint32_t _flags, const mat4x3_c& _world, q7e::mesh_c& _mesh) const
{
  _mesh.clear(PRIMITIVE_TRIANGLES);
  const size_t vertices = size_t(particleCount) * cornerCount;
  const vec3_c zero(0.0f, 0.0f, 0.0f);
  _mesh.positions.assign(vertices, zero);
  _mesh.normals.assign(vertices, zero);
  _mesh.uvs[0].resize(vertices);
  for (size_t v = 0; v < vertices; ++v) _mesh.uvs[0][v] = corners[v % cornerCount];
  for (int set = 1; set < 4; ++set) _mesh.uvs[set].assign(vertices, vec2_c(0.0f, 0.0f));
  _mesh.indices.reserve(size_t(particleCount) * 6);
  for (uint32_t i = 0; i < particleCount; ++i) {
    const uint32_t b = 4 * i;
    _mesh.indices.insert(_mesh.indices.end(), {b, b + 1, b + 2, b + 2, b + 3, b});
  }

  if (!(_flags & EMITTER_LOCAL)) return;
  // The explosion bit decides the mode wherever the mode is read, so both bits set mean explosion.
  const bool eruption = !(_flags & EMITTER_EXPLOSION);
  for (size_t i = 0; i < particleCount; ++i) {
    const particle_s p = emitParticle(_flags, _world, true);
    // An eruption starts as if already running: at time 10, a particle with lifetime 2 is born
    // somewhere in 8..10. An explosion gives all particles one birth and one period.
    const float birth = eruption ? randomRange(emitterTime - p.lifetime, emitterTime) : emitterTime;
    writeParticle(_mesh, i, p, birth, eruption ? p.lifetime : lifetime[1]);
  }
}

std::string emitter_settings_c::getSourceName(uint32_t _flags) const
{
  const char* mode = (_flags & EMITTER_EXPLOSION) ? "(explosion)" : "(eruption)";
  const char* type = (_flags & EMITTER_SPHERE) ? "(sphere)" : (_flags & EMITTER_CIRCLE) ? "(circle)" : "(disc)";
  const char* system = (_flags & EMITTER_LOCAL) ? "(local)" : "(world)";
  return formatString(emitterSourceFormat, int(particleCount), double(velocity[0]), double(velocity[1]),
                      double(spin[0].x * radiansToDegrees), double(spin[0].y * radiansToDegrees),
                      double(spin[0].z * radiansToDegrees), double(spin[1].x * radiansToDegrees),
                      double(spin[1].y * radiansToDegrees), double(spin[1].z * radiansToDegrees), double(angle[0]),
                      double(angle[1]), double(lifetime[0]), double(lifetime[1]), double(emissionRadius), mode, type,
                      system);
}

bool emitter_settings_c::updateEruption(uint32_t _flags, const mat4x3_c& _world, q7e::mesh_c& _mesh)
{
  const float d = emitterTime - lastEmission;
  if (!(d >= eruptionPeriod)) return false;
  // True for the first emission too, since lastEmission is then -FLT_MAX and the gap is huge.
  const bool longGap = d >= lifetime[1];
  const bool withSpin = hasSpin();
  // Keeps emissions on the period's grid when updates come late: with period 0.1, last emission
  // 1.0 and time 1.25, the remainder is 0.05 and newest is 1.2.
  const float newest = lastEmission >= 0.0f ? emitterTime - std::fmod(d, eruptionPeriod) : emitterTime;
  lastEmission = newest;

  const size_t count = std::min<size_t>(particleCount, _mesh.positions.size() / cornerCount);
  for (size_t i = 0; i < count; ++i) {
    const vec2_c& life = _mesh.uvs[1][cornerCount * i];  // (birth, lifetime)
    // A living particle keeps its slot. A birth later than emitterTime, possible after time went
    // back, counts as dead, and so do the zeros of a fresh mesh.
    if (life.y > emitterTime - life.x && life.x <= emitterTime) continue;
    const particle_s p = emitParticle(_flags, _world, withSpin);
    // After a long gap births spread over the particle's own lifetime, so ages are mixed;
    // otherwise they fall within the last period.
    const float birth = randomRange(newest - (longGap ? p.lifetime : eruptionPeriod), newest);
    writeParticle(_mesh, i, p, birth, -1.0f);
  }
  return true;
}

bool emitter_settings_c::updateExplosion(uint32_t _flags, const mat4x3_c& _world, q7e::mesh_c& _mesh)
{
  const float d = emitterTime - lastEmission;
  if (!(d >= lifetime[1])) return false;
  const bool withSpin = hasSpin();
  // A zero longest lifetime has no remainder to take: every update is a new explosion.
  const float newest = lastEmission >= 0.0f && lifetime[1] > 0.0f ? emitterTime - std::fmod(d, lifetime[1]) : emitterTime;
  // With longest lifetime 2, last explosion at 1 and time 5.5, the new one is dated 5.0, so a late
  // update does not shift the rhythm.
  lastEmission = newest;

  const size_t count = std::min<size_t>(particleCount, _mesh.positions.size() / cornerCount);
  for (size_t i = 0; i < count; ++i) writeParticle(_mesh, i, emitParticle(_flags, _world, withSpin), newest, -1.0f);
  return true;
}
