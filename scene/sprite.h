#pragma once
// Sprites and lens flares. A sprite is one textured 2 x 2 square, usually turned towards the
// camera. A flare is a sprite whose brightness and apparent size follow from its place in the
// camera's view; it fades near the border of the view and places its secondary flares along the
// line from the centre of the view through itself.

#include "scene/flare_view.h"
#include "scene/null_object.h"

class aggregate_c;
class map_c;

class sprite_c : public null_object_c {
public:
  explicit sprite_c(const char* _name = nullptr);
  // The drawable-node copy, an attached clone of the colour map and the threshold.
  sprite_c(const sprite_c& _other);
  // Deletes the colour map.
  ~sprite_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "sprite_c"; }
  uint32_t getClassId() const override { return fourCC("SPRT"); }
  sprite_c* clone() const override { return new sprite_c(*this); }
  void flush() override;
  void uploadResources() override;
  void freeResources() override;
  // The shared box of half-diagonal sqrt(2) in every direction.
  const aa_box_c& getBoundingBox() override;
  void setBoundingBox(const aa_box_c&) override {}
  // Layer 7 when additive, alpha blended or dissolving, else layer 3.
  void collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                          render_layers_c& _layers) override;
  void dropStreamLinks() override;

  map_c* getColorMap() const { return colorMap_; }
  // The old map is deleted; a null or already attached map leaves none and gives null. The map
  // taken is attached and clamped (its wrap option cleared).
  map_c* setColorMap(map_c* _map);
  // A still map on the file; an empty name leaves none.
  map_c* setColorMap(const char* _fileName);
  float getAlphaThreshold() const { return alphaThreshold_; }
  void setAlphaThreshold(float _t) { alphaThreshold_ = clampAlphaThreshold(_t); }

  bool isAdditive() const { return (getRenderFlags() & SPRITE_ADDITIVE) != 0; }
  void setAdditivity(bool _on) { setFlags(SPRITE_ADDITIVE, _on); }
  bool isAlphaBlendingEnabled() const { return (getRenderFlags() & SPRITE_ALPHA_BLENDING) != 0; }
  void enableAlphaBlending(bool _on) { setFlags(SPRITE_ALPHA_BLENDING, _on); }
  bool isCameraFacingEnabled() const { return (getRenderFlags() & SPRITE_CAMERA_FACING) != 0; }
  void enableCameraFacing(bool _on) { setFlags(SPRITE_CAMERA_FACING, _on); }

private:
  map_c* colorMap_ = nullptr;
  float alphaThreshold_ = 0.0f;
};

class flare_c : public sprite_c {
public:
  explicit flare_c(const char* _name = nullptr);
  // The sprite copy, intensity, nominal distance, a deep copy of the secondaries and the offset.
  flare_c(const flare_c& _other);
  // Deletes the secondaries group.
  ~flare_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "flare_c"; }
  uint32_t getClassId() const override { return fourCC("FLRE"); }
  flare_c* clone() const override { return new flare_c(*this); }
  void flush() override;
  void uploadResources() override;
  void freeResources() override;
  // Nothing when dark for the camera; else the secondaries, then the flare into layer 7.
  void collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                          render_layers_c& _layers) override;
  float* getChannelMember(int _channel) override;
  // The dissolve as for every node, else the flare's intensity.
  int findChannel(const float* _member) override;
  void dropStreamLinks() override;
  void checkStreamLinks() const override;

  float getIntensity() const { return intensity_; }
  void setIntensity(float _x) { intensity_ = _x; }
  float getNominalDistance() const { return nominalDistance_; }
  void setNominalDistance(float _d) { nominalDistance_ = clampNominalDistance(_d); }
  float getSecondaryOffset() const { return secondaryOffset_; }
  void setSecondaryOffset(float _f) { secondaryOffset_ = _f; }

  int countSecondaries() const;
  // The group that holds the secondary flares (null until the first addSecondary).
  aggregate_c* getSecondaryGroup() const { return secondaries_; }
  null_object_c* getSecondary(int _index) const;
  // Makes the group on first use (named like the flare) and adds the flare by the group's rules;
  // the flare when added, else null.
  flare_c* addSecondary(flare_c* _flare);
  flare_c* removeSecondary(flare_c* _flare);

  bool isFadingOffScreen() const { return (getRenderFlags() & FLARE_FADING_OFF_SCREEN) != 0; }
  void enableFadingOffScreen(bool _on) { setFlags(FLARE_FADING_OFF_SCREEN, _on); }
  bool isFadingWithDistance() const { return (getRenderFlags() & FLARE_FADING_WITH_DISTANCE) != 0; }
  void enableFadingWithDistance(bool _on) { setFlags(FLARE_FADING_WITH_DISTANCE, _on); }

  // The view position of the flare for the camera and the camera's projection (a camera that is
  // not a projector has the default projection).
  vec3_c getViewPosition(entity_c* _camera);
  float getBrightness(entity_c* _camera);
  float getCurrentSize(entity_c* _camera);

private:
  void collectSecondaries(entity_c* _camera, const vec4_c* _clipPlane, float _brightness, const vec3_c& _view,
                          const render_options_c* _options, render_layers_c& _layers);

  float intensity_ = 1.0f;
  float nominalDistance_ = 1.0f;
  aggregate_c* secondaries_ = nullptr;
  float secondaryOffset_ = 0.0f;
};
