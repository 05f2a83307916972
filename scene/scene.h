#pragma once
// The group at the root of a rendered world: ambient light, a reflection and an environment map,
// a fog record and the effects run before and after the scene. It renders itself through a
// camera: effects before, collection into the layer lists, the renderer's layer pass, effects after.

#include <vector>

#include "foundation/math/color.h"
#include "scene/aggregate.h"

class map_c;
class shader_c;

// The fog of a scene; mode 0 none, 1 linear, 2 exponential, 3 exponential squared.
class fog_c {
public:
  uint8_t mode = 0;
  color_c color{0, 0, 0};
  float start = 0.0f;
  float end = 0.0f;
  float density = 0.0f;
};

class scene_c : public aggregate_c {
public:
  explicit scene_c(const char* _name = nullptr);
  // The group copy, ambient light, fog, clones of both maps and copies of every effect, attached.
  scene_c(const scene_c& _other);
  // Deletes both maps and every effect.
  ~scene_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "scene_c"; }
  uint32_t getClassId() const override { return fourCC("SCNE"); }
  scene_c* clone() const override { return new scene_c(*this); }
  void flush() override;
  void uploadResources() override;
  void freeResources() override;
  float* getChannelMember(int _channel) override;
  // The dissolve as for every node, else the ambient colour and intensity.
  int findChannel(const float* _member) override;

  const color_c& getAmbientColor() const { return ambientColor_; }
  void setAmbientColor(const color_c& _color) { ambientColor_ = _color; }
  float getAmbientIntensity() const { return ambientIntensity_; }
  void setAmbientIntensity(float _intensity) { ambientIntensity_ = _intensity; }
  // Ambient colour × ambient intensity.
  color_c getCompleteAmbientColor() const;

  map_c* getReflectionMap() const { return reflectionMap_; }
  map_c* getEnvironmentMap() const { return environmentMap_; }
  // Deletes the current map and takes the new one unless it is null or held elsewhere. Setting
  // the current map again leaves it in place.
  map_c* setReflectionMap(map_c* _map);
  map_c* setEnvironmentMap(map_c* _map);
  // A still map on the texture file; an empty name only deletes the current map. True when a map
  // was set.
  bool setReflectionMap(const char* _fileName);
  bool setEnvironmentMap(const char* _fileName);

  fog_c& getFog() { return fog_; }
  const fog_c& getFog() const { return fog_; }

  int countPreprocesses() const { return int(preprocesses_.size()); }
  int countPostprocesses() const { return int(postprocesses_.size()); }
  shader_c* getPreprocess(int _index) const;
  shader_c* getPostprocess(int _index) const;
  // Takes a shader no one holds; null for a null or held one.
  shader_c* addPreprocess(shader_c* _shader);
  shader_c* addPostprocess(shader_c* _shader);
  // A new shader on the effect file; an empty name adds nothing. True when one was added.
  bool addPreprocess(const char* _fileName);
  bool addPostprocess(const char* _fileName);
  // Hands back a shader of this list; null for any other.
  shader_c* removePreprocess(shader_c* _shader);
  shader_c* removePostprocess(shader_c* _shader);

  // Draws the scene through the camera (the first camera when null), which must be a member of
  // this scene, with the current renderer. Nothing is drawn without a renderer or viewport.
  void render(camera_c* _camera = nullptr, const vec4_c* _clipPlane = nullptr,
              const render_options_c* _options = nullptr);

  void dropStreamLinks() override;

private:
  // The maps' and effects' uploads.
  void uploadHeldResources();
  map_c* setHeldMap(map_c*& _slot, map_c* _map);
  bool setHeldMap(map_c*& _slot, const char* _fileName);

  color_c ambientColor_{0, 0, 0};
  float ambientIntensity_ = 1.0f;
  map_c* reflectionMap_ = nullptr;
  map_c* environmentMap_ = nullptr;
  fog_c fog_;
  std::vector<shader_c*> preprocesses_;
  std::vector<shader_c*> postprocesses_;
};
