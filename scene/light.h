#pragma once
// A projector used as a light: distant, point or spot, with colour, intensity, distance falloff,
// cone angles and shadow settings. Exactly one type bit is set at any time.

#include "foundation/math/color.h"
#include "scene/projector.h"

class light_c : public projector_c {
public:
  // Bits of the flag word.
  static constexpr uint32_t TYPE_DISTANT = 0x1;
  static constexpr uint32_t TYPE_POINT = 0x2;
  static constexpr uint32_t TYPE_SPOT = 0x4;
  static constexpr uint32_t DIFFUSE = 0x8;
  static constexpr uint32_t SPECULAR = 0x10;
  static constexpr uint32_t FALLOFF_LINEAR = 0x20;
  static constexpr uint32_t FALLOFF_SQUARED = 0x40;
  static constexpr uint32_t SHADOWS = 0x80;
  static constexpr uint32_t TYPE_MASK = TYPE_DISTANT | TYPE_POINT | TYPE_SPOT;
  // The range of a light that never fades: the square root of FLT_MAX.
  static constexpr float unlimitedRange = 1.8446743e19f;

  explicit light_c(const char* _name = nullptr);
  light_c(const light_c& _other) = default;
  // Leaves the owning group first.
  ~light_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "light_c"; }
  uint32_t getClassId() const override { return fourCC("LGHT"); }
  light_c* clone() const override { return new light_c(*this); }
  float* getChannelMember(int _channel) override;
  // Only the colour and the intensity: entity members get their channel at construction.
  int findChannel(const float* _member) override {
    return searchChannels(_member, channel_light_r, channel_light_intensity);
  }

  uint32_t getLightFlags() const { return lightFlags_; }
  // Sets the bits; then distant clears point and spot, point clears spot, linear falloff clears
  // squared falloff.
  void enableLightFlags(uint32_t _bits);
  // Clears the bits; with no type left the light is distant.
  void disableLightFlags(uint32_t _bits);

  uint32_t getType() const { return lightFlags_ & TYPE_MASK; }
  // The type bits of _type, the highest-priority one kept; none gives a distant light.
  void setType(uint32_t _type);
  bool isAffectingDiffuse() const { return lightFlags_ & DIFFUSE; }
  void enableDiffuseAffection(bool _on) { _on ? enableLightFlags(DIFFUSE) : disableLightFlags(DIFFUSE); }
  bool isAffectingSpecular() const { return lightFlags_ & SPECULAR; }
  void enableSpecularAffection(bool _on) { _on ? enableLightFlags(SPECULAR) : disableLightFlags(SPECULAR); }
  bool isProducingShadows() const { return lightFlags_ & SHADOWS; }
  void enableShadowsProducing(bool _on) { _on ? enableLightFlags(SHADOWS) : disableLightFlags(SHADOWS); }

  const color_c& getColor() const { return color_; }
  void setColor(const color_c& _color) { color_ = _color; }
  float getIntensity() const { return intensity_; }
  void setIntensity(float _intensity) { intensity_ = _intensity; }
  // Colour × intensity.
  color_c getCompleteColor() const;
  // The complete colour while the light affects diffuse (specular) shading, else black.
  color_c getDiffuseColor() const;
  color_c getSpecularColor() const;

  // (enabled, squared); a distant light never falls off.
  void getIntensityFalloff(bool& _enabled, bool& _squared) const;
  void setIntensityFalloff(bool _enabled, bool _squared);
  float getFalloffNominalDistance() const { return falloffDistance_; }
  // Negative distances are stored as 0.
  void setFalloffNominalDistance(float _distance);
  // The distance beyond which the light is ignored.
  float getFalloffRange() const;

  void getConeAngles(float& _inner, float& _outer) const { _inner = innerCone_; _outer = outerCone_; }
  // The outer angle clamped to 0..pi, then the inner one to 0..outer.
  void setConeAngles(float _inner, float _outer);

  const color_c& getShadowColor() const { return shadowColor_; }
  void setShadowColor(const color_c& _color) { shadowColor_ = _color; }
  float getShadowIntensity() const { return shadowIntensity_; }
  // Negative intensities are stored as 0.
  void setShadowIntensity(float _intensity);

private:
  void applyPriority();

  color_c color_{0, 0, 0};
  float intensity_ = 1.0f;
  float falloffDistance_ = 0.0f;
  float innerCone_ = 0.0f;
  float outerCone_ = 0.0f;
  color_c shadowColor_{0, 0, 0};
  float shadowIntensity_ = 1.0f;
  uint32_t lightFlags_ = TYPE_DISTANT | DIFFUSE | SPECULAR;
};
