#pragma once
// The ordinary drawable node: owns a list of surfaces and a list of models, picks one model by
// type and camera distance when drawn, and appends itself to the render layers in which the
// surfaces bound to that model draw. Its bounds are the union of its models' bounds.

#include <vector>

#include "scene/material.h"
#include "scene/model.h"
#include "scene/null_object.h"

class geom_object_c : public null_object_c, public surface_owner_c {
public:
  explicit geom_object_c(const char* _name = nullptr);
  // The drawable-node copy and the bounds; copies of every surface and model, each model's
  // surface slots bound to the copies at the same list positions.
  geom_object_c(const geom_object_c& _other);
  // Deletes the surfaces and the models.
  ~geom_object_c() override;

  void write(ofs_file_c& _out, int _version) const override;
  void read(ifs_file_c& _in, int _version) override;
  const char* getClassName() const override { return "geom_object_c"; }
  uint32_t getClassId() const override { return fourCC("GEOM"); }
  geom_object_c* clone() const override { return new geom_object_c(*this); }
  // The entity's time; every surface follows the local time.
  float setTime(float _time) override;
  void flush() override;
  void uploadResources() override;
  void freeResources() override;
  const aa_box_c& getBoundingBox() override;
  void setBoundingBox(const aa_box_c& _box) override;
  void collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                          render_layers_c& _layers) override;
  void childChanged() override;

  int countSurfaces() const { return int(surfaces_.size()); }
  surface_c* getSurface(unsigned _index) const { return _index < surfaces_.size() ? surfaces_[_index] : nullptr; }
  // Takes a free surface; its animation starts now.
  surface_c* addSurface(surface_c* _surface);
  // Hands back a surface of this object, unbound from every model.
  surface_c* removeSurface(surface_c* _surface) override;
  bool holdsSurface(const surface_c* _surface) const override;

  int countModels() const { return int(models_.size()); }
  model_c* getModel(unsigned _index) const { return _index < models_.size() ? models_[_index] : nullptr; }
  model_c* addModel(model_c* _model);
  // Hands back a model of this object with its surface and bone slots emptied.
  model_c* removeModel(model_c* _model);
  bool holdsModel(const model_c* _model) const;

  // The first model of the type whose LOD range (scaled) holds the camera's distance from the
  // bounds' centre; without a camera the first of the type whose range starts at 0.
  model_c* getCurrentModel(int _type = model_c::TYPE_GEOMETRY_DATA, entity_c* _camera = nullptr, float _scale = 1.0f);

  void dropStreamLinks() override;
  void checkStreamLinks() const override;

  // Ready-to-draw objects of simple shapes (scene/primitive_builders.cpp): one mesh, one model
  // named like its geometry source and one surface of the colour. Null, building nothing, for
  // refused sizes or counts or a missing colour.
  static geom_object_c* createQuad(const char* _name, float _size, int _segments, const color_c* _color);
  static geom_object_c* createBox(const char* _name, const vec3_c& _extent, const color_c* _color);
  static geom_object_c* createSphere(const char* _name, float _radius, int _s, int _t, const color_c* _color);
  static geom_object_c* createCylinder(const char* _name, float _radius, float _height, int _s, int _t,
                                       const color_c* _color);
  static geom_object_c* createCone(const char* _name, float _radius, float _height, int _s, int _t,
                                   const color_c* _color);
  static geom_object_c* createTorus(const char* _name, float _tubeRadius, float _ringRadius, int _s, int _t,
                                    const color_c* _color);
  static geom_object_c* createTeapot(const char* _name, int _s, int _t, const color_c* _color);

protected:
  // The position of a surface in the list; -1 when it is not there.
  int findSurface(const surface_c* _surface) const;

private:
  aa_box_c bounds_;
  std::vector<surface_c*> surfaces_;
  std::vector<model_c*> models_;
};
