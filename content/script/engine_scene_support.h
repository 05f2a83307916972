#pragma once
// The script forms of the placeable objects and their containers: the adds and removes that answer
// with a boolean, the loads of data-relative object files, the builders with a required colour,
// and the checks that keep a script from building a double free or an endless recursion.

#include <string>

struct lua_State;

#include "foundation/fs/data_file.h"
#include "scene/aggregate.h"
#include "scene/bone.h"
#include "scene/emitter.h"
#include "scene/geom_object.h"
#include "scene/model.h"
#include "scene/null_object.h"
#include "scene/object_stream.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "scene/sprite.h"
#include "scene/terrain.h"

// The largest particle count setParticleCount takes from a script (a larger or negative count is
// a script error): it keeps the particle model of one emitter within a few hundred megabytes.
constexpr int engineMaximumParticles = 1000000;
extern const char* const engineParticleCountText;  // "setParticleCount: the count must be 0 to 1000000"

// Loads the object-stream file at the data-relative path (a null path is the empty one) with its
// root as class T. A path outside the data folder or a faulty file throws.
template <class T>
T* loadDataObject(const char* _path)
{
  const std::string path = _path ? _path : "";
  requireDataPath(path);
  return loadObjectFile<T>(path);
}

// Loads of one object-stream file whose root is of the class; the path must be data-relative.
null_object_c* engineLoadNullObject(const char* _path);
// Any supported model file through the installed dispatcher (null_object_c::import); the path must
// be data-relative. Null for a file of no supported kind.
null_object_c* engineImportNullObject(const char* _path);
aggregate_c* engineLoadAggregate(const char* _path);
scene_c* engineLoadScene(const char* _path);
geom_object_c* engineLoadGeomObject(const char* _path);
rigged_object_c* engineLoadRiggedObject(const char* _path);
sprite_c* engineLoadSprite(const char* _path);
flare_c* engineLoadFlare(const char* _path);
emitter_c* engineLoadEmitter(const char* _path);

// null_object_c:getBoundingBox: a copy of the bounds (plain null objects and sprites share one
// static box, which a writable view would change for all of them).
aa_box_c engineBoundingBox(null_object_c* _self);

// Every add notes a member the state did not make (engineNoteProgramMember) before adding it;
// every remove tells the state (engineNoteRemoved).
// aggregate_c. addObject also refuses a patch of a terrain's tree: its parent patch owns it.
bool engineAddCamera(aggregate_c* _self, camera_c* _camera, lua_State* _state);
bool engineAddLight(aggregate_c* _self, light_c* _light, lua_State* _state);
bool engineAddObject(aggregate_c* _self, null_object_c* _object, lua_State* _state);
bool engineRemoveCamera(aggregate_c* _self, camera_c* _camera, lua_State* _state);
bool engineRemoveLight(aggregate_c* _self, light_c* _light, lua_State* _state);
bool engineRemoveObject(aggregate_c* _self, null_object_c* _object, lua_State* _state);

// scene_c.
bool engineSetReflectionMap(scene_c* _self, std::string& _fileName);
bool engineSetEnvironmentMap(scene_c* _self, std::string& _fileName);
bool engineAddPreprocess(scene_c* _self, shader_c* _shader, lua_State* _state);
bool engineAddPostprocess(scene_c* _self, shader_c* _shader, lua_State* _state);
bool engineAddPreprocessFile(scene_c* _self, std::string& _fileName);
bool engineAddPostprocessFile(scene_c* _self, std::string& _fileName);
bool engineRemovePreprocess(scene_c* _self, shader_c* _shader, lua_State* _state);
bool engineRemovePostprocess(scene_c* _self, shader_c* _shader, lua_State* _state);
void engineRenderScene(scene_c* _self, camera_c* _camera);

// geom_object_c: the builders (nil for what the engine refuses), members by position.
geom_object_c* engineCreateQuad(const char* _name, float _size, int _grid, const color_c& _color);
geom_object_c* engineCreateBox(const char* _name, const vec3_c& _extent, const color_c& _color);
geom_object_c* engineCreateSphere(const char* _name, float _radius, int _segments, int _rings, const color_c& _color);
geom_object_c* engineCreateCylinder(const char* _name, float _radius, float _height, int _segments, int _sections,
                                    const color_c& _color);
geom_object_c* engineCreateCone(const char* _name, float _radius, float _height, int _segments, int _sections,
                                const color_c& _color);
geom_object_c* engineCreateTorus(const char* _name, float _inner, float _outer, int _segments, int _sides,
                                 const color_c& _color);
geom_object_c* engineCreateTeapot(const char* _name, int _s, int _t, const color_c& _color);
surface_c* engineGeomSurface(geom_object_c* _self, int _index);
model_c* engineGeomModel(geom_object_c* _self, int _index);
bool engineAddSurface(geom_object_c* _self, surface_c* _surface, lua_State* _state);
bool engineRemoveSurface(geom_object_c* _self, surface_c* _surface, lua_State* _state);
bool engineAddModel(geom_object_c* _self, model_c* _model, lua_State* _state);
bool engineRemoveModel(geom_object_c* _self, model_c* _model, lua_State* _state);

// model_c.
model_c* engineCreateShadowVolume(const char* _name, const model_c* _model);
model_c* engineCloneModel(model_c* _self);
void engineFlushModel(model_c* _self);
bone_c* engineModelBone(model_c* _self, int _index);
void engineSetModelBone(model_c* _self, int _index, bone_c* _bone);

// rigged_object_c.
bool engineAddBone(rigged_object_c* _self, bone_c* _bone, lua_State* _state);
bool engineRemoveBone(rigged_object_c* _self, bone_c* _bone, lua_State* _state);

// sprite_c and flare_c. addSecondary refuses the flare itself and any flare that holds it among
// its secondaries at any depth (the flare's flush and drawing would recurse without end).
void engineSetSpriteAlphaThreshold(sprite_c* _self, float _threshold);
bool engineSetSpriteColorMap(sprite_c* _self, std::string& _fileName);
void engineSetNominalDistance(flare_c* _self, float _distance);
flare_c* engineSecondary(flare_c* _self, int _index);
bool engineAddSecondary(flare_c* _self, flare_c* _flare, lua_State* _state);
bool engineRemoveSecondary(flare_c* _self, flare_c* _flare, lua_State* _state);

// emitter_c.
void engineSetParticleCount(emitter_c* _self, int _count);
void engineSetMode(emitter_c* _self, int _mode);
void engineSetEmitterType(emitter_c* _self, int _type);
void engineSetCoordinateSystem(emitter_c* _self, int _system);
void engineParticleColor(emitter_c* _self, color_c& _start, color_c& _end);
void engineSpin(emitter_c* _self, vec3_c& _min, vec3_c& _max);
bool engineSetEmitterColorMap(emitter_c* _self, std::string& _fileName);

// terrain_c.
bool engineSetTerrainColorMap(terrain_c* _self, int _slot, std::string& _fileName, float _factor);
terrain_c* engineTerrainQuad(terrain_c* _self, int _index);
