#pragma once
// Materials and surfaces. A material holds the lighting parameters of a surface: four animatable
// colours, four factors, up to four colour maps and a flag word. A surface is a material bound to
// one geometry object, with an alpha threshold, a normal map and an optional shader parameter
// set; it decides in which render layers it draws.

#include "foundation/math/color.h"
#include "scene/animation.h"

class map_c;
class shader_c;
class surface_c;

// What a surface needs of the geometry object that holds it.
class surface_owner_c {
 public:
  virtual ~surface_owner_c() = default;
  // Takes the surface out of the owner's list and clears its owner; the caller owns it then.
  // Null when the surface is not the owner's.
  virtual surface_c* removeSurface(surface_c* _surface) = 0;
  // True when the surface is in the owner's list.
  virtual bool holdsSurface(const surface_c* _surface) const = 0;
};

extern const char* const SURFACE_OWNER_ERROR;  // "Surface links disagree in object stream"

class material_c : public animation_c {
 public:
  // Bits of the flag word (shared with surfaces).
  static constexpr uint32_t ADDITIVE = 0x1;
  static constexpr uint32_t DOUBLE_SIDED = 0x10000;
  static constexpr uint32_t VERTEX_COLOR = 0x20000;
  static constexpr uint32_t SMOOTHING = 0x80000;
  static constexpr uint32_t LIGHTING = 0x100000;
  static constexpr uint32_t ALPHA_BLENDING = 0x200000;
  static constexpr int COLOR_MAP_SLOTS = 4;

  explicit material_c(const char* _name = nullptr);
  // The animation copy, colours, factors and flags; each colour map replaced by an attached clone.
  material_c(const material_c& _other);
  // Detaches and deletes the colour maps.
  ~material_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "material_c"; }
  uint32_t getClassId() const override { return fourCC("MTRL"); }
  material_c* clone() const override { return new material_c(*this); }
  virtual void uploadResources();
  virtual void freeResources();

  const color_c& getLuminosity() const { return luminosity_; }
  void setLuminosity(const color_c& _c) { luminosity_ = _c; }
  const color_c& getAmbience() const { return ambience_; }
  void setAmbience(const color_c& _c) { ambience_ = _c; }
  const color_c& getDiffusion() const { return diffusion_; }
  void setDiffusion(const color_c& _c) { diffusion_ = _c; }
  const color_c& getSpecularity() const { return specularity_; }
  void setSpecularity(const color_c& _c) { specularity_ = _c; }
  float getShininess() const { return shininess_; }
  // Negative values are stored as 0.
  void setShininess(float _value);
  float getOpacity() const { return opacity_; }
  // Clamped to 0..1.
  void setOpacity(float _value);
  float getReflectivity() const { return reflectivity_; }
  // Clamped to 0..1.
  void setReflectivity(float _value);
  float getBumpiness() const { return bumpiness_; }
  void setBumpiness(float _value) { bumpiness_ = _value; }

  uint32_t getFlags() const { return flags_; }
  bool isAdditive() const { return (flags_ & ADDITIVE) != 0; }
  void setAdditivity(bool _on) { setFlag(ADDITIVE, _on); }

  int countColorMaps() const;
  // Null for a slot outside 0..3.
  map_c* getColorMap(int _slot) const;
  // Deletes the slot's map, then takes the new one unless it is null or held elsewhere. A slot
  // outside 0..3 gives null and changes nothing; the map the slot already holds stays.
  map_c* setColorMap(int _slot, map_c* _map);
  // A new still map on the texture file; an empty name empties the slot.
  map_c* setColorMap(int _slot, const char* _fileName);

  float* getChannelMember(int _channel) override;
  int findChannel(const float* _member) override;
  void dropStreamLinks() override;

 protected:
  void setFlag(uint32_t _bit, bool _on) { flags_ = _on ? flags_ | _bit : flags_ & ~_bit; }
  // A map reference of a stream, claimed for this holder.
  static map_c* readHeldMap(ifs_file_c& _in);

 private:
  color_c luminosity_{0, 0, 0};
  color_c ambience_{0, 0, 0};
  color_c diffusion_{0, 0, 0};
  color_c specularity_{0, 0, 0};
  float shininess_ = 0.0f;
  float opacity_ = 1.0f;
  float reflectivity_ = 0.0f;
  float bumpiness_ = 0.0f;
  map_c* colorMaps_[COLOR_MAP_SLOTS] = {nullptr, nullptr, nullptr, nullptr};
  uint32_t flags_ = 0;
};

class surface_c : public material_c {
 public:
  // A material with the lighting bit set.
  explicit surface_c(const char* _name = nullptr);
  // The material copy and threshold; no owner; the normal map and shader cloned and attached.
  surface_c(const surface_c& _other);
  // Leaves the owner's list first, then deletes the normal map and the shader.
  ~surface_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "surface_c"; }
  uint32_t getClassId() const override { return fourCC("SURF"); }
  surface_c* clone() const override { return new surface_c(*this); }
  void uploadResources() override;
  void freeResources() override;

  surface_owner_c* getOwner() const { return owner_; }
  // Set by the geometry object that adds or removes the surface.
  void setOwner(surface_owner_c* _owner) { owner_ = _owner; }
  float getAlphaThreshold() const { return alphaThreshold_; }
  // Clamped to 0..1.
  void setAlphaThreshold(float _value);

  bool isDoubleSided() const { return (getFlags() & DOUBLE_SIDED) != 0; }
  void enableDoubleSidedness(bool _on) { setFlag(DOUBLE_SIDED, _on); }
  bool isVertexColorEnabled() const { return (getFlags() & VERTEX_COLOR) != 0; }
  void enableVertexColor(bool _on) { setFlag(VERTEX_COLOR, _on); }
  bool isSmoothingEnabled() const { return (getFlags() & SMOOTHING) != 0; }
  void enableSmoothing(bool _on) { setFlag(SMOOTHING, _on); }
  bool isLightingEnabled() const { return (getFlags() & LIGHTING) != 0; }
  void enableLighting(bool _on) { setFlag(LIGHTING, _on); }
  bool isAlphaBlendingEnabled() const { return (getFlags() & ALPHA_BLENDING) != 0; }
  void enableAlphaBlending(bool _on) { setFlag(ALPHA_BLENDING, _on); }

  map_c* getNormalMap() const { return normalMap_; }
  map_c* setNormalMap(map_c* _map);
  map_c* setNormalMap(const char* _fileName);
  shader_c* getShader() const { return shader_; }
  // Deletes the held shader, then takes the new one unless it is null or held elsewhere; the
  // shader already held stays.
  shader_c* setShader(shader_c* _shader);
  // A new shader on the effect file; an empty name removes the shader.
  shader_c* setShader(const char* _fileName);

  // With a shader, whether its effect draws in the layer. Without one, a transparent surface
  // (additive, alpha-blended, not fully opaque or dissolving) draws in layer 7 only, any other in
  // layer 3 only.
  bool isInLayer(int _layer, float _dissolve) const;

  void dropStreamLinks() override;
  void checkStreamLinks() const override;

 private:
  surface_owner_c* owner_ = nullptr;
  float alphaThreshold_ = 0.0f;
  map_c* normalMap_ = nullptr;
  shader_c* shader_ = nullptr;
};
