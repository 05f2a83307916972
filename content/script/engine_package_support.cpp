/*
 * Turns script arguments into calls on entities, materials, surfaces, shaders and the renderer,
 * and their results into values a chunk can use. Paths arrive as C strings that may be null; file
 * names arrive as string references and go on as C strings. The functions keep no state between
 * calls.
 */
#include "content/script/engine_package_support.h"

#include <stdexcept>

#include "foundation/fs/data_file.h"
#include "scene/object_stream.h"

void engineSaveEntity(entity_c* _self, const char* _path)
{
  // A std::string must not be built from a null pointer, so null becomes empty text first. The
  // path check comes before save, so a path it refuses by throwing is never written.
  const std::string path = _path ? _path : "";
  requireDataPath(path);
  _self->save(path);
}

camera_c* engineLoadCamera(const char* _path) { return loadDataObject<camera_c>(_path); }
light_c* engineLoadLight(const char* _path) { return loadDataObject<light_c>(_path); }

bool engineSetParent(entity_c* _self, entity_c* _parent)
{
  // Detaching with null gives false: null == null alone would report a parent that is not there.
  return _self->setParent(_parent) == _parent && _parent != nullptr;
}

const vec3_c& engineLocalPosition(entity_c* _self) { return _self->getLocalTransformation().getRow(3); }
const vec3_c& engineLocalDirection(entity_c* _self) { return _self->getLocalTransformation().getRow(2); }
const vec3_c& engineWorldPosition(entity_c* _self) { return _self->getWorldTransformation().getRow(3); }
const vec3_c& engineWorldDirection(entity_c* _self) { return _self->getWorldOrientation().getRow(2); }

bool engineSetColorMap(material_c* _self, int _slot, std::string& _fileName)
{
  return _self->setColorMap(_slot, _fileName.c_str()) != nullptr;
}

geom_object_c* engineSurfaceOwner(surface_c* _self) { return dynamic_cast<geom_object_c*>(_self->getOwner()); }

void engineSetNormalMap(surface_c* _self, std::string& _fileName) { _self->setNormalMap(_fileName.c_str()); }

void engineSetColorParameter(shader_c* _self, const char* _name, const color_c& _color, float _w)
{
  // Only r, g and b are read from the colour; the fourth component comes from _w.
  _self->setParameter(_name, vec3_c(_color.r, _color.g, _color.b), _w);
}

bool engineSetTextureParameter(shader_c* _self, const char* _name, std::string& _fileName)
{
  return _self->setParameter(_name, _fileName.c_str()) != nullptr;
}

void engineMakeCurrent(renderer_c* _self) { renderer_c::makeCurrent(_self); }

void engineSetDPI(renderer_c* _self, int _dpi) { _self->setDPI(_dpi); }
