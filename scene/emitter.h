#pragma once
// The particle emitter node: a fixed number of particles drawn as camera-facing or path-aligned
// quads. The particles carry their emission data in the vertex streams of one particle model, and
// the renderer's particle drawer moves them; the node chooses that data at random, once when the
// model is built (local system: particles move with the emitter) or again whenever particles die
// (world system: particles stay where they were emitted).

#include "scene/null_object.h"
#include "scene/particle_emission.h"

class map_c;
class model_c;

class emitter_c : public null_object_c {
public:
  explicit emitter_c(const char* _name = nullptr);
  // The drawable-node copy and every parameter, no particle model (rebuilt on demand), an
  // attached clone of the colour map; the copy's time continues from the source's emitter time.
  emitter_c(const emitter_c& _other);
  // Deletes the particle model and the colour map.
  ~emitter_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "emitter_c"; }
  uint32_t getClassId() const override { return fourCC("EMIT"); }
  emitter_c* clone() const override { return new emitter_c(*this); }
  float getTime() const override { return settings_.emitterTime; }
  float setTime(float _time) override;
  void flush() override;
  void uploadResources() override;
  void freeResources() override;
  // The flag groups' rules; a change of mode, type or system drops the particle model.
  void enableFlags(uint32_t _bits) override;
  void disableFlags(uint32_t _bits) override;
  const aa_box_c& getBoundingBox() override;
  void setBoundingBox(const aa_box_c&) override {}
  void collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                          render_layers_c& _layers) override;
  void childChanged() override;
  void dropStreamLinks() override;
  void checkStreamLinks() const override;

  // The particle model, rebuilt first when dirty; null with no particles.
  model_c* getParticleModel();
  const emitter_settings_c& getSettings() const { return settings_; }

  bool isAdditive() const { return (getRenderFlags() & EMITTER_ADDITIVE) != 0; }
  void setAdditivity(bool _on) { setFlags(EMITTER_ADDITIVE, _on); }
  uint32_t getMode() const { return getRenderFlags() & EMITTER_MODE_MASK; }
  void setMode(uint32_t _mode) { setGroup(EMITTER_MODE_MASK, _mode); }
  uint32_t getType() const { return getRenderFlags() & EMITTER_TYPE_MASK; }
  void setType(uint32_t _type) { setGroup(EMITTER_TYPE_MASK, _type); }
  uint32_t getCoordinateSystem() const { return getRenderFlags() & EMITTER_SYSTEM_MASK; }
  void setCoordinateSystem(uint32_t _system) { setGroup(EMITTER_SYSTEM_MASK, _system); }
  bool isCameraFacingEnabled() const { return (getRenderFlags() & EMITTER_CAMERA_FACING) != 0; }
  void enableCameraFacing(bool _on) { setFlags(EMITTER_CAMERA_FACING, _on); }
  bool isPathAlignEnabled() const { return (getRenderFlags() & EMITTER_PATH_ALIGN) != 0; }
  void enablePathAlign(bool _on) { setFlags(EMITTER_PATH_ALIGN, _on); }

  uint32_t countParticles() const { return settings_.particleCount; }
  void setParticleCount(uint32_t _n);
  float getEmissionRadius() const { return settings_.emissionRadius; }
  void setEmissionRadius(float _r);
  float getEruptionFrequency() const { return settings_.getEruptionFrequency(); }
  void setEruptionFrequency(float _f) { settings_.setEruptionFrequency(_f); }
  const hpb_c& getParticleRotation() const { return settings_.particleRotation; }
  void setParticleRotation(const hpb_c& _r) { settings_.particleRotation = _r; }
  void getParticleSize(float& _start, float& _end) const { _start = settings_.particleSize[0], _end = settings_.particleSize[1]; }
  void setParticleSize(float _start, float _end);
  void getParticleColor(color_c& _start, color_c& _end) const
  {
    _start = settings_.particleColor[0];
    _end = settings_.particleColor[1];
  }
  void setParticleColor(const color_c& _start, const color_c& _end);
  void getParticleOpacity(float& _start, float& _end) const
  {
    _start = settings_.particleOpacity[0];
    _end = settings_.particleOpacity[1];
  }
  void setParticleOpacity(float _start, float _end) { settings_.setParticleOpacity(_start, _end); }
  void getVelocity(float& _min, float& _max) const { _min = settings_.velocity[0], _max = settings_.velocity[1]; }
  void setVelocity(float _a, float _b);
  void getSpin(vec3_c& _min, vec3_c& _max) const { _min = settings_.spin[0], _max = settings_.spin[1]; }
  void setSpin(const vec3_c& _a, const vec3_c& _b);
  void getAngle(float& _min, float& _max) const { _min = settings_.angle[0], _max = settings_.angle[1]; }
  void setAngle(float _a, float _b);
  void getLifetime(float& _min, float& _max) const { _min = settings_.lifetime[0], _max = settings_.lifetime[1]; }
  void setLifetime(float _a, float _b);
  const vec3_c& getGravity() const { return settings_.gravity; }
  void setGravity(const vec3_c& _g);

  map_c* getColorMap() const { return colorMap_; }
  // The old map is deleted; a null or attached map leaves none and gives null; the map taken is
  // attached and clamped.
  map_c* setColorMap(map_c* _map);
  map_c* setColorMap(const char* _fileName);

private:
  void setGroup(uint32_t _mask, uint32_t _value);
  // Sets the flag word to _flags through the base operations, dropping the model when needed.
  void applyFlags(uint32_t _flags);
  void dropModel();

  aa_box_c bounds_;
  model_c* particleModel_ = nullptr;
  emitter_settings_c settings_;
  map_c* colorMap_ = nullptr;
};
