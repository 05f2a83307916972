#pragma once
// The sprite object: a textured billboard of the scene graph with its settings, stored in chunks
// and offered as parameters. Affected by fog is offered but not stored: a sprite read from a
// file is always affected by fog.

#include "content/params/parameter_object.h"

class sprite_object_c : public parameter_object_c {
public:
  explicit sprite_object_c(renderer_c* _context = nullptr);

  // The base channels and the dissolve.
  void applyChannel(int _index) override;
  // A sprite object with the same context, a clone of the built sprite and the same placement;
  // its own settings, name and extra parameters are the defaults.
  parameter_object_c* clone() override;
  // The nine base channels and ".Dissolve" (29).
  void createChannels() override;
  void exportChannels(animation_c* _target) override;
  uint32_t getType() const override { return 3; }
  const char* getTypeName() const override { return "Sprite"; }
  // Reading ends with a new sprite_c built, placed and rebuilt.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // Applies the settings to the built sprite; an empty texture name keeps its colour map.
  void rebuild() override;

  bool additive = true;
  float alphaThreshold = 0.0f;
  bool affectedByFog = true;
  bool depthTest = true;
  float dissolve = 0.0f;
  string_c texture;
  bool facingCamera = false;
  bool alphaBlending = true;
};
