#pragma once
// The emitter object: a particle emitter of the scene graph with its settings, stored in chunks
// and offered as parameters. Affected by fog is offered but not stored; the emitter offers no
// scale.

#include "content/params/parameter_object.h"

// The texts of "Type": the emitter shapes by index.
extern const char* const EMITTER_SHAPE_ITEMS[];  // "DISC", "CIRCLE", "SPHERE"

class emitter_object_c : public parameter_object_c {
public:
  explicit emitter_object_c(renderer_c* _context = nullptr);

  // The base channels and the dissolve.
  void applyChannel(int _index) override;
  // An emitter object with the same context, a clone of the built emitter and the same placement;
  // its own settings, name and extra parameters are the defaults.
  parameter_object_c* clone() override;
  // The nine base channels and ".Dissolve" (29).
  void createChannels() override;
  // Position, rotation and dissolve; the scale channels are not exported.
  void exportChannels(animation_c* _target) override;
  uint32_t getType() const override { return 2; }
  const char* getTypeName() const override { return "Emitter"; }
  // Reading ends with a new emitter_c built, placed and rebuilt.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // Applies the settings to the built emitter; an empty texture name keeps its colour map.
  void rebuild() override;

  // The particle count the emitter gets: the count rounded half up; a count below 0.5, NaN or
  // beyond the int32 range gives none.
  uint32_t roundedParticleCount() const;

  float particleCount = 10.0f;
  bool explosion = false;
  float eruptionFrequency = 10.0f;
  bool additive = false;
  float transparencyStart = 0.0f;
  float transparencyEnd = 1.0f;
  float sizeStart = 1.0f;
  float sizeEnd = 1.0f;
  color_c colorStart{0.0f, 0.0f, 0.0f};
  color_c colorEnd{0.0f, 0.0f, 0.0f};
  float velocityMin = 0.0f;
  float velocityMax = 0.0f;
  float angleMin = 0.0f;
  float angleMax = 0.0f;
  float emissionRadius = 0.0f;
  float lifetimeMin = 0.5f;
  float lifetimeMax = 1.0f;
  vec3_c gravity{0.0f, 0.0f, 0.0f};
  float dissolve = 0.0f;
  bool depthTest = true;
  bool affectedByFog = true;
  string_c texture;
  bool localSystem = false;
  bool facingCamera = true;
  bool selfTargeting = false;
  vec3_c particleRotation{0.0f, 0.0f, 0.0f};
  vec3_c minimumSpin{0.0f, 0.0f, 0.0f};
  vec3_c maximumSpin{0.0f, 0.0f, 0.0f};
  int32_t shape = 0;
};
