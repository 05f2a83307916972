#pragma once
// The particle emitter's parameters and emission work, apart from the drawable node that carries
// them: the setter rules, the flag groups, the emitter's own time, random emission of particles,
// the particle mesh with its streams and the re-emission of dead particles in the world system.
// Every random number comes from the process-wide generator (randomRange).

#include <cfloat>
#include <cstdint>
#include <string>

#include "foundation/math/color.h"
#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "scene/box.h"

namespace q7e {
class mesh_c;
}

// The emitter's bits in the drawable node's flag word.
enum emitter_flag_e : uint32_t {
  EMITTER_ADDITIVE = 0x10000,
  EMITTER_ERUPTION = 0x20000,
  EMITTER_EXPLOSION = 0x40000,
  EMITTER_DISC = 0x80000,
  EMITTER_CIRCLE = 0x100000,
  EMITTER_SPHERE = 0x200000,
  EMITTER_CAMERA_FACING = 0x1000000,
  EMITTER_PATH_ALIGN = 0x2000000,
  EMITTER_WORLD = 0x4000000,
  EMITTER_LOCAL = 0x8000000,
  EMITTER_BOUNDS_DIRTY = 0x10000000,
  EMITTER_MODEL_DIRTY = 0x20000000,
};

constexpr uint32_t EMITTER_MODE_MASK = EMITTER_ERUPTION | EMITTER_EXPLOSION;
constexpr uint32_t EMITTER_TYPE_MASK = EMITTER_DISC | EMITTER_CIRCLE | EMITTER_SPHERE;
constexpr uint32_t EMITTER_SYSTEM_MASK = EMITTER_WORLD | EMITTER_LOCAL;
// A change of any of these bits rebuilds the particle model.
constexpr uint32_t EMITTER_MODEL_MASK = 0x0C3E0000;
// Visible, depth test, fog, eruption, disc, camera facing, world.
constexpr uint32_t EMITTER_DEFAULT_FLAGS = 0x050A0015;

// The flag word after enabling _bits: the bits are set, then the other members of each group they
// touch are cleared (eruption clears explosion, a type clears the other types, path align clears
// camera facing, one system clears the other).
uint32_t enableEmitterFlags(uint32_t _flags, uint32_t _bits);
// The flag word after disabling _bits, empty groups taking their defaults (eruption, disc, world).
uint32_t disableEmitterFlags(uint32_t _flags, uint32_t _bits);
// The flag word with the group _mask cleared and the bits of _value inside it set, then the rules
// of enableEmitterFlags and disableEmitterFlags (setMode, setType, setCoordinateSystem).
uint32_t setEmitterFlagGroup(uint32_t _flags, uint32_t _mask, uint32_t _value);
// True when the particle model must be rebuilt after the flags changed from _old to _new.
inline bool emitterModelChanged(uint32_t _old, uint32_t _new) { return ((_old ^ _new) & EMITTER_MODEL_MASK) != 0; }

// One emitted particle.
struct particle_s {
  vec3_c position;
  vec3_c velocity;
  vec3_c spin;
  float lifetime;
};

class emitter_settings_c {
public:
  uint32_t particleCount = 0;
  hpb_c particleRotation{0.0f, 0.0f, 0.0f};
  float particleSize[2] = {1.0f, 1.0f};
  color_c particleColor[2] = {color_c(1.0f, 1.0f, 1.0f), color_c(1.0f, 1.0f, 1.0f)};
  float particleOpacity[2] = {1.0f, 0.0f};
  float velocity[2] = {0.0f, 0.0f};
  vec3_c spin[2] = {vec3_c(0.0f, 0.0f, 0.0f), vec3_c(0.0f, 0.0f, 0.0f)};
  float angle[2] = {0.0f, 0.0f};
  float lifetime[2] = {0.0f, 0.0f};
  vec3_c gravity{0.0f, 0.0f, 0.0f};
  float emissionRadius = 0.0f;
  float emitterTime = 0.0f;
  float lastTime = 0.0f;
  float eruptionPeriod = 0.1f;
  float lastEmission = -FLT_MAX;

  // The setters' rules. The caller drops the model where the emitter's table says so.
  void setEmissionRadius(float _r);
  float getEruptionFrequency() const { return 1.0f / eruptionPeriod; }
  // Clamped to 2^-23..30; the period is its inverse.
  void setEruptionFrequency(float _f);
  void setParticleSize(float _start, float _end);
  void setParticleOpacity(float _start, float _end);
  void setVelocity(float _a, float _b);
  void setSpin(const vec3_c& _a, const vec3_c& _b);
  void setAngle(float _a, float _b);
  void setLifetime(float _a, float _b);

  // Advances the emitter's time to the local time _t; a time going back restarts the emitter's
  // time there and forgets the last emission. Returns the emitter's time.
  float advanceTime(float _t);

  // The cube every particle stays in: R = (maximum lifetime * g * 0.5 + maximum speed) *
  // maximum lifetime + max(sizes) * 0.5 + radius, g the largest gravity component.
  aa_box_c computeBounds() const;

  // One particle from the emitter at _world (its world matrix) under the flags; the spin is drawn
  // only with _withSpin, else zero.
  particle_s emitParticle(uint32_t _flags, const mat4x3_c& _world, bool _withSpin) const;

  // The particle mesh: four vertices and six indices per particle with the streams the particle
  // drawer reads. In the local system every particle is emitted now; in the world system the
  // particle data stays zero so that every particle is dead at the first update.
  void buildParticleMesh(uint32_t _flags, const mat4x3_c& _world, q7e::mesh_c& _mesh) const;
  // The name of the particle mesh's geometry source.
  std::string getSourceName(uint32_t _flags) const;

  // World-system re-emission on drawing; true when particles were written (the mesh then needs
  // to reach its GPU resource again).
  bool updateEruption(uint32_t _flags, const mat4x3_c& _world, q7e::mesh_c& _mesh);
  bool updateExplosion(uint32_t _flags, const mat4x3_c& _world, q7e::mesh_c& _mesh);

private:
  bool hasSpin() const;
  // Writes particle _i's data into its four vertices.
  static void writeParticle(q7e::mesh_c& _mesh, size_t _i, const particle_s& _p, float _birth, float _period);
};
