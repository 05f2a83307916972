// The geometry-object builders of simple shapes over the primitive meshes.
#include <memory>

#include "render/geometry_source.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/primitive_meshes.h"

namespace {

// Positions and normals; the quad adds tangents, binormals and one uv set.
vertex_format_c primitiveFormat(bool _withTangentSpace)
{
  // buildQuadMesh is the one builder that fills tangents, binormals and uvs, so createQuad alone
  // passes true here; the format has to match the arrays the mesh holds.
  return _withTangentSpace ? vertex_format_c(1, 0, 1, 0, 1, 1, 1) : vertex_format_c(1, 0, 1, 0, 0);
}

// Moves the mesh into a model and gives it one surface. Object, model and surface each sit in a
// unique_ptr until they are handed over, so an exception on the way leaks none of them. The caller
// owns the returned object.
geom_object_c* wrapMesh(const char* _name, const color_c& _color, q7e::mesh_c&& _mesh, const std::string& _sourceName,
                        bool _tangentSpace, bool _smoothing)
{
  std::unique_ptr<geom_object_c> object(new geom_object_c(_name));

  geometry_source_c source(_sourceName);
  source.setFormat(primitiveFormat(_tangentSpace));
  source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(std::move(_mesh))));
  std::unique_ptr<model_c> model(new model_c(_sourceName.c_str(), source, false, false));
  model_c* held = object->addModel(model.get());
  // Released only after addModel has returned, so that the model has an owner if the call throws;
  // the surface below is handled the same way. From here on the code uses the pointer that
  // addModel gave back.
  model.release();

  std::unique_ptr<surface_c> surface(new surface_c(_name));
  surface->setAmbience(_color);
  surface->setDiffusion(_color);
  surface->enableLighting(true);
  surface->enableSmoothing(_smoothing);
  surface_c* bound = object->addSurface(surface.get());
  surface.release();
  held->setSurface(0, bound);
  return object.release();
}

// Builds the mesh with _fill (false: refused) and wraps it; null without a colour or when refused.
template <class F>
geom_object_c* buildPrimitive(const char* _name, const color_c* _color, bool _tangentSpace, bool _smoothing, F&& _fill)
{
  q7e::mesh_c mesh;
  std::string source;
  // Without a colour _fill is not even run, and a refusal ends here before any scene object is
  // created.
  if (!_color || !_fill(mesh, source)) return nullptr;
  return wrapMesh(_name, *_color, std::move(mesh), source, _tangentSpace, _smoothing);
}

}  // namespace

geom_object_c* geom_object_c::createQuad(const char* _name, float _size, int _segments, const color_c* _color)
{
  // Tangent space on and smoothing off, as the quad is flat.
  return buildPrimitive(_name, _color, true, false, [&](q7e::mesh_c& _m, std::string& _n) {
    return buildQuadMesh(_size, _segments, _m, _n);
  });
}

geom_object_c* geom_object_c::createBox(const char* _name, const vec3_c& _extent, const color_c* _color)
{
  // No smoothing: the box repeats its corners for each face, with that face's normal.
  return buildPrimitive(_name, _color, false, false,
                        [&](q7e::mesh_c& _m, std::string& _n) { return buildBoxMesh(_extent, _m, _n); });
}

geom_object_c* geom_object_c::createSphere(const char* _name, float _radius, int _s, int _t, const color_c* _color)
{
  // Smoothing is on for this and the other curved shapes, whose normals vary from vertex to
  // vertex.
  return buildPrimitive(_name, _color, false, true,
                        [&](q7e::mesh_c& _m, std::string& _n) { return buildSphereMesh(_radius, _s, _t, _m, _n); });
}

geom_object_c* geom_object_c::createCylinder(const char* _name, float _radius, float _height, int _s, int _t,
                                             const color_c* _color)
{
  return buildPrimitive(_name, _color, false, true, [&](q7e::mesh_c& _m, std::string& _n) {
    return buildCylinderMesh(_radius, _height, _s, _t, _m, _n);
  });
}

geom_object_c* geom_object_c::createCone(const char* _name, float _radius, float _height, int _s, int _t,
                                         const color_c* _color)
{
  return buildPrimitive(_name, _color, false, true, [&](q7e::mesh_c& _m, std::string& _n) {
    return buildConeMesh(_radius, _height, _s, _t, _m, _n);
  });
}

geom_object_c* geom_object_c::createTorus(const char* _name, float _tubeRadius, float _ringRadius, int _s, int _t,
                                          const color_c* _color)
{
  // A tube radius greater than the ring radius is refused and gives null.
  return buildPrimitive(_name, _color, false, true, [&](q7e::mesh_c& _m, std::string& _n) {
    return buildTorusMesh(_tubeRadius, _ringRadius, _s, _t, _m, _n);
  });
}

geom_object_c* geom_object_c::createTeapot(const char* _name, int _s, int _t, const color_c* _color)
{
  // Takes no size: the teapot keeps the dimensions of its patch data.
  return buildPrimitive(_name, _color, false, true,
                        [&](q7e::mesh_c& _m, std::string& _n) { return buildTeapotMesh(_s, _t, _m, _n); });
}
