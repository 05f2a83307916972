#pragma once
// What the generated engine package calls besides the scene classes' own operations: the script
// forms that read or return differently from the C++ ones (file names as modifiable text, results
// the binding computes, rows of matrices as views) and the checks of outside input (data-relative
// paths, the resolution limit).

#include <string>

#include "content/script/engine_objects.h"
#include "content/script/engine_scene_support.h"
#include "foundation/math/color.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "render/renderer.h"
#include "scene/aggregate.h"
#include "scene/bone.h"
#include "scene/box.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/entity.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/null_object.h"
#include "scene/projector.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/sprite.h"
#include "scene/terrain.h"

// entity_c:save. The path must be data-relative (no leading separator or drive, no ".." at its
// start): otherwise, or when the file system refuses the write, a script error.
void engineSaveEntity(entity_c* _self, const char* _path);
// camera_c:load and light_c:load: a data-relative path (as above), an object-stream file whose
// root is of the class; nil for a null root.
camera_c* engineLoadCamera(const char* _path);
light_c* engineLoadLight(const char* _path);

// entity_c:setParent: true when the entity is now a child of _parent.
bool engineSetParent(entity_c* _self, entity_c* _parent);
// Rows of the refreshed matrices as views: translation (row 3) and z axis (row 2).
const vec3_c& engineLocalPosition(entity_c* _self);
const vec3_c& engineLocalDirection(entity_c* _self);
const vec3_c& engineWorldPosition(entity_c* _self);
const vec3_c& engineWorldDirection(entity_c* _self);

// material_c:setColorMap: true when a map is now in the slot.
bool engineSetColorMap(material_c* _self, int _slot, std::string& _fileName);
// surface_c:getOwner: the geometry object that holds the surface, or null.
geom_object_c* engineSurfaceOwner(surface_c* _self);
void engineSetNormalMap(surface_c* _self, std::string& _fileName);

// shader_c:setParameter variant 3, (r, g, b, _w), and variant 10: true when a map was stored.
void engineSetColorParameter(shader_c* _self, const char* _name, const color_c& _color, float _w);
bool engineSetTextureParameter(shader_c* _self, const char* _name, std::string& _fileName);

// renderer_c:makeCurrent and renderer_c:setDPI (values below 1 become 1).
void engineMakeCurrent(renderer_c* _self);
void engineSetDPI(renderer_c* _self, int _dpi);
