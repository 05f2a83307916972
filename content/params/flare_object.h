#pragma once
// The flare object: a lens flare of the scene graph with its settings, stored in chunks and
// offered as parameters. The flare description (colours, sizes, powers and ray counts of an
// editing tool's flare generator) is stored and offered; the built flare uses the other settings.

#include "content/params/parameter_object.h"

// The flare description: "flDe" with one sub-chunk per value, tagged "0000" to "0027".
struct flare_description_s {
  color_c color{0.0f, 0.0f, 0.0f};
  float brightness = 1.0f;
  float size = 1.0f;
  color_c glowColor{0.0f, 0.0f, 0.0f};
  float glowSize = 1.0f;
  float glowPower = 6.0f;
  color_c dotColor{0.0f, 0.0f, 0.0f};
  float dotSize = 1.0f;
  float dotPower = 2.0f;
  color_c ringColor{0.0f, 0.0f, 0.0f};
  float ringSize = 0.22f;
  float ringThickness = 0.02f;
  color_c discColor{0.0f, 0.0f, 0.0f};
  float discSize = 0.97f;
  float discRim = 0.06f;
  float rotation = 1.5707964f;
  int32_t primaryRays = 0;
  float primaryRaySize = 1.0f;
  float primaryRayThickness = 0.07f;
  float primaryRayBrightness = 0.18f;
  int32_t secondaryRays = 0;
  float secondaryRaySize = 0.5f;
  float secondaryRayThickness = 0.07f;
  float secondaryRayBrightness = 0.1f;
  int32_t streaks = 0;
  float streakSize = 1.0f;
  float streakThickness = 0.016666668f;
  float streakBrightness = 0.03f;

  // The sub-chunks in order.
  void serialize(CChunkSaver& _stream);
  // The 28 parameters in order, after the flare's own.
  void exchangeParameters(parameter_list_c& _list, bool _apply);
};

class flare_object_c : public parameter_object_c {
public:
  explicit flare_object_c(renderer_c* _context = nullptr);

  // The base channels, the intensity (a flare_c's) and the dissolve.
  void applyChannel(int _index) override;
  // A flare object with the same context, a clone of the built flare and the same placement;
  // its own settings, name and extra parameters are the defaults.
  parameter_object_c* clone() override;
  // The nine base channels, ".Intensity" (34), ".Dissolve" (29).
  void createChannels() override;
  void exportChannels(animation_c* _target) override;
  uint32_t getType() const override { return 4; }
  const char* getTypeName() const override { return "Flare"; }
  // Reading ends with a new flare_c built and placed; a set fade behind objects sets glow behind
  // objects too.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // Replaces the built flare by a new one in the same group, with the settings applied.
  void rebuild() override;

  flare_description_s description;
  bool additive = false;
  bool affectedByFog = true;
  bool fadeOffScreen = false;
  bool fadeWithDistance = false;
  bool fadeInFog = false;
  bool fadeBehindObjects = false;
  bool glowBehindObjects = false;
  float nominalDistance = 0.0f;
  float distortionFactor = 0.0f;
  float intensity = 0.0f;
  float dissolve = 0.0f;
  float alphaThreshold = 0.0f;
  bool generateTexture = false;
  int32_t textureSize = 128;
  float inLinkOffset = 0.0f;
  bool linkWithOthers = false;
  bool firstInLink = false;
  string_c texture;
};
