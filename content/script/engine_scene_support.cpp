/*
 * Carries script calls to scenes, aggregates, geometry, models, flares, emitters and terrains, and
 * settles null objects, indices and ownership on the way. Adding an object takes three steps:
 * refuse null, note the member with the state, then let the container add it. Removing runs the
 * other way: the container lets go first, and only a successful removal is reported to the state.
 * The state's list of made objects relies on this order to know what it may destroy. Loaders go
 * through the data-file helpers, and most remaining functions convert arguments or results for a
 * single engine call.
 */
#include "content/script/engine_scene_support.h"

#include <stdexcept>

#include "content/script/engine_objects.h"
#include "foundation/fs/data_file.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/object_stream.h"
#include "scene/shader.h"

// The limit is spelled out in this text, so a change of engineMaximumParticles needs a change here
// too. engineSetParticleCount throws it.
const char* const engineParticleCountText = "setParticleCount: the count must be 0 to 1000000";

namespace {

// True when _held is _flare or one of its secondaries at any depth.
bool flareHolds(const flare_c* _flare, const flare_c* _held)
{
  // Counting a flare as holding itself is what lets engineAddSecondary refuse a flare added to
  // itself.
  if (_flare == _held) return true;
  for (int n = 0; n < _flare->countSecondaries(); ++n) {
    // A secondary that is null or not a flare is skipped. The descent ends only because the tree
    // has no loops, which engineAddSecondary preserves. With A holding B and B holding C, the
    // search for C from A compares A, then B, then C and returns true.
    const flare_c* secondary = dynamic_cast<const flare_c*>(_flare->getSecondary(n));
    if (secondary && flareHolds(secondary, _held)) return true;
  }
  return false;
}

// A patch below the root of a terrain's tree: its parent patch owns it.
bool isTerrainPatch(null_object_c* _object)
{
  const terrain_c* terrain = dynamic_cast<const terrain_c*>(_object);
  // False for an object that is no terrain, for a terrain without a root, and for the root patch
  // itself, whose getRoot is its own address. These may be added to an aggregate; lower patches
  // may not.
  return terrain && terrain->getRoot() && terrain->getRoot() != terrain;
}

}  // namespace

null_object_c* engineLoadNullObject(const char* _path) { return loadDataObject<null_object_c>(_path); }
null_object_c* engineImportNullObject(const char* _path)
{
  // Null becomes empty text because a std::string cannot be built from it. import is called
  // directly and not through loadDataObject, so the path has to be checked here, before the file
  // is touched.
  const std::string path = _path ? _path : "";
  requireDataPath(path);
  return null_object_c::import(path);
}
aggregate_c* engineLoadAggregate(const char* _path) { return loadDataObject<aggregate_c>(_path); }
scene_c* engineLoadScene(const char* _path) { return loadDataObject<scene_c>(_path); }
geom_object_c* engineLoadGeomObject(const char* _path) { return loadDataObject<geom_object_c>(_path); }
rigged_object_c* engineLoadRiggedObject(const char* _path) { return loadDataObject<rigged_object_c>(_path); }
sprite_c* engineLoadSprite(const char* _path) { return loadDataObject<sprite_c>(_path); }
flare_c* engineLoadFlare(const char* _path) { return loadDataObject<flare_c>(_path); }
emitter_c* engineLoadEmitter(const char* _path) { return loadDataObject<emitter_c>(_path); }

// Returned by value, so the script's box is a copy that later changes of the object do not reach.
aa_box_c engineBoundingBox(null_object_c* _self) { return _self->getBoundingBox(); }

bool engineAddCamera(aggregate_c* _self, camera_c* _camera, lua_State* _state)
{
  // A null camera ends here with false, before the state is asked to note it. The other add
  // functions follow the same pattern.
  if (!_camera) return false;
  engineNoteProgramMember(_state, _camera);
  return _self->addCamera(_camera);
}

bool engineAddLight(aggregate_c* _self, light_c* _light, lua_State* _state)
{
  if (!_light) return false;
  engineNoteProgramMember(_state, _light);
  return _self->addLight(_light);
}

bool engineAddObject(aggregate_c* _self, null_object_c* _object, lua_State* _state)
{
  // A patch below the root already belongs to its parent patch; an aggregate taking it as well
  // would give it two owners. It is refused before the note, so nothing is recorded for it.
  if (!_object || isTerrainPatch(_object)) return false;
  engineNoteProgramMember(_state, _object);
  return _self->addObject(_object);
}

bool engineRemoveCamera(aggregate_c* _self, camera_c* _camera, lua_State* _state)
{
  // The order of the tests matters: null never reaches removeCamera, and a camera this aggregate
  // does not contain returns false without reaching engineNoteRemoved. Otherwise the state could
  // list, and destroy at its close, an object that something else still holds.
  if (!_camera || !_self->removeCamera(_camera)) return false;
  engineNoteRemoved(_state, _self, _camera);
  return true;
}

bool engineRemoveLight(aggregate_c* _self, light_c* _light, lua_State* _state)
{
  if (!_light || !_self->removeLight(_light)) return false;
  engineNoteRemoved(_state, _self, _light);
  return true;
}

bool engineRemoveObject(aggregate_c* _self, null_object_c* _object, lua_State* _state)
{
  if (!_object || !_self->removeObject(_object)) return false;
  engineNoteRemoved(_state, _self, _object);
  return true;
}

bool engineSetReflectionMap(scene_c* _self, std::string& _fileName) { return _self->setReflectionMap(_fileName.c_str()); }
bool engineSetEnvironmentMap(scene_c* _self, std::string& _fileName)
{
  return _self->setEnvironmentMap(_fileName.c_str());
}

bool engineAddPreprocess(scene_c* _self, shader_c* _shader, lua_State* _state)
{
  if (!_shader) return false;
  engineNoteProgramMember(_state, _shader);
  return _self->addPreprocess(_shader);
}

bool engineAddPostprocess(scene_c* _self, shader_c* _shader, lua_State* _state)
{
  if (!_shader) return false;
  engineNoteProgramMember(_state, _shader);
  return _self->addPostprocess(_shader);
}

// The file variants need no state: the chunk passes a name and not a shader value, so there is no
// member to note.
bool engineAddPreprocessFile(scene_c* _self, std::string& _fileName) { return _self->addPreprocess(_fileName.c_str()); }
bool engineAddPostprocessFile(scene_c* _self, std::string& _fileName) { return _self->addPostprocess(_fileName.c_str()); }
bool engineRemovePreprocess(scene_c* _self, shader_c* _shader, lua_State* _state)
{
  // The scene passes itself as the container, so the state can tell from the containers above it
  // whether the removed shader becomes its own.
  if (!_shader || !_self->removePreprocess(_shader)) return false;
  engineNoteRemoved(_state, _self, _shader);
  return true;
}

bool engineRemovePostprocess(scene_c* _self, shader_c* _shader, lua_State* _state)
{
  if (!_shader || !_self->removePostprocess(_shader)) return false;
  engineNoteRemoved(_state, _self, _shader);
  return true;
}

void engineRenderScene(scene_c* _self, camera_c* _camera) { _self->render(_camera); }

geom_object_c* engineCreateQuad(const char* _name, float _size, int _grid, const color_c& _color)
{
  // The factory takes the colour by pointer, while the script form takes a reference, so a colour
  // is passed in every call. The other shapes below do the same.
  return geom_object_c::createQuad(_name, _size, _grid, &_color);
}

geom_object_c* engineCreateBox(const char* _name, const vec3_c& _extent, const color_c& _color)
{
  return geom_object_c::createBox(_name, _extent, &_color);
}

geom_object_c* engineCreateSphere(const char* _name, float _radius, int _segments, int _rings, const color_c& _color)
{
  return geom_object_c::createSphere(_name, _radius, _segments, _rings, &_color);
}

geom_object_c* engineCreateCylinder(const char* _name, float _radius, float _height, int _segments, int _sections,
                                    const color_c& _color)
{
  return geom_object_c::createCylinder(_name, _radius, _height, _segments, _sections, &_color);
}

geom_object_c* engineCreateCone(const char* _name, float _radius, float _height, int _segments, int _sections,
                                const color_c& _color)
{
  return geom_object_c::createCone(_name, _radius, _height, _segments, _sections, &_color);
}

geom_object_c* engineCreateTorus(const char* _name, float _inner, float _outer, int _segments, int _sides,
                                 const color_c& _color)
{
  return geom_object_c::createTorus(_name, _inner, _outer, _segments, _sides, &_color);
}

geom_object_c* engineCreateTeapot(const char* _name, int _s, int _t, const color_c& _color)
{
  return geom_object_c::createTeapot(_name, _s, _t, &_color);
}

surface_c* engineGeomSurface(geom_object_c* _self, int _index)
{
  // The sign is tested before the cast: with a 32-bit unsigned, -1 would turn into 4294967295 and
  // be taken as a huge index. A negative index gives nil instead.
  return _index < 0 ? nullptr : _self->getSurface(unsigned(_index));
}

model_c* engineGeomModel(geom_object_c* _self, int _index) { return _index < 0 ? nullptr : _self->getModel(unsigned(_index)); }
bool engineAddSurface(geom_object_c* _self, surface_c* _surface, lua_State* _state)
{
  if (!_surface) return false;
  engineNoteProgramMember(_state, _surface);
  return _self->addSurface(_surface);
}

bool engineRemoveSurface(geom_object_c* _self, surface_c* _surface, lua_State* _state)
{
  if (!_surface || !_self->removeSurface(_surface)) return false;
  engineNoteRemoved(_state, _self, _surface);
  return true;
}

bool engineAddModel(geom_object_c* _self, model_c* _model, lua_State* _state)
{
  if (!_model) return false;
  engineNoteProgramMember(_state, _model);
  return _self->addModel(_model);
}

bool engineRemoveModel(geom_object_c* _self, model_c* _model, lua_State* _state)
{
  if (!_model || !_self->removeModel(_model)) return false;
  engineNoteRemoved(_state, _self, _model);
  return true;
}

model_c* engineCreateShadowVolume(const char* _name, const model_c* _model)
{
  // Without a source model there is nothing to build from, so the script gets nil and the factory
  // is not called.
  return _model ? model_c::createShadowVolume(_name, _model) : nullptr;
}

// The copy is a new heap object that no geometry object holds yet. By the rules in
// engine_objects.h the state lists clones and destroys those still unheld when it closes.
model_c* engineCloneModel(model_c* _self) { return new model_c(*_self); }
void engineFlushModel(model_c* _self) { _self->flush(); }
// The cast gives null when the slot holds something other than a bone_c, so the script sees nil
// and not a value of the wrong class.
bone_c* engineModelBone(model_c* _self, int _index) { return dynamic_cast<bone_c*>(_self->getBone(_index)); }
void engineSetModelBone(model_c* _self, int _index, bone_c* _bone) { _self->setBone(_index, _bone); }

bool engineAddBone(rigged_object_c* _self, bone_c* _bone, lua_State* _state)
{
  if (!_bone) return false;
  engineNoteProgramMember(_state, _bone);
  return _self->addBone(_bone);
}

bool engineRemoveBone(rigged_object_c* _self, bone_c* _bone, lua_State* _state)
{
  if (!_bone || !_self->removeBone(_bone)) return false;
  engineNoteRemoved(_state, _self, _bone);
  return true;
}

void engineSetSpriteAlphaThreshold(sprite_c* _self, float _threshold) { _self->setAlphaThreshold(_threshold); }
bool engineSetSpriteColorMap(sprite_c* _self, std::string& _fileName)
{
  return _self->setColorMap(_fileName.c_str()) != nullptr;
}

void engineSetNominalDistance(flare_c* _self, float _distance) { _self->setNominalDistance(_distance); }
flare_c* engineSecondary(flare_c* _self, int _index) { return dynamic_cast<flare_c*>(_self->getSecondary(_index)); }

bool engineAddSecondary(flare_c* _self, flare_c* _flare, lua_State* _state)
{
  // The question is whether the new child already holds this flare, hence the argument order. If A
  // holds B, adding A to B asks flareHolds(A, B), finds B among A's secondaries and refuses.
  // Accepting it would close a loop in which each flare owns the other, and flareHolds would then
  // recurse without end.
  if (!_flare || flareHolds(_flare, _self)) return false;
  engineNoteProgramMember(_state, _flare);
  return _self->addSecondary(_flare);
}

bool engineRemoveSecondary(flare_c* _self, flare_c* _flare, lua_State* _state)
{
  if (!_flare || !_self->removeSecondary(_flare)) return false;
  engineNoteRemoved(_state, _self, _flare);
  return true;
}

void engineSetParticleCount(emitter_c* _self, int _count)
{
  // Both ends of the range are accepted, so 0 is a valid count. The test must precede the cast, as
  // -1 would become 4294967295 particles. std::out_of_range is a std::logic_error, the same family
  // the refusals of delete use.
  if (_count < 0 || _count > engineMaximumParticles) throw std::out_of_range(engineParticleCountText);
  _self->setParticleCount(uint32_t(_count));
}

// Chunks find the values for this and the next two setters as the MODE_, TYPE_ and CS_ constants
// of emitter_c, registered in engine_package.cpp.
void engineSetMode(emitter_c* _self, int _mode) { _self->setMode(uint32_t(_mode)); }
void engineSetEmitterType(emitter_c* _self, int _type) { _self->setType(uint32_t(_type)); }
void engineSetCoordinateSystem(emitter_c* _self, int _system) { _self->setCoordinateSystem(uint32_t(_system)); }
// Both arguments are outputs: the caller supplies the two colours and getParticleColor fills them
// through the references. engineSpin works the same way with vectors.
void engineParticleColor(emitter_c* _self, color_c& _start, color_c& _end) { _self->getParticleColor(_start, _end); }
void engineSpin(emitter_c* _self, vec3_c& _min, vec3_c& _max) { _self->getSpin(_min, _max); }

bool engineSetEmitterColorMap(emitter_c* _self, std::string& _fileName)
{
  return _self->setColorMap(_fileName.c_str()) != nullptr;
}

bool engineSetTerrainColorMap(terrain_c* _self, int _slot, std::string& _fileName, float _factor)
{
  // COLOR_MAP_SLOTS is the first slot refused, and COLOR_MAP_SLOTS - 1 the last one accepted. A
  // terrain without a root is turned away before setColorMap is called.
  if (_slot < 0 || _slot >= terrain_c::COLOR_MAP_SLOTS || !_self->getRoot()) return false;
  _self->setColorMap(_slot, _fileName.c_str(), _factor);
  // Success is read back from the slot: true means that it holds a map after the call.
  return _self->getColorMap(_slot) != nullptr;
}

terrain_c* engineTerrainQuad(terrain_c* _self, int _index)
{
  // Indices 0 to 3 match QUAD_FRONT_LEFT to QUAD_BACK_RIGHT of the script constants; -1 or 4 gives
  // nil without asking the terrain.
  return _index >= 0 && _index < 4 ? _self->getQuad(_index) : nullptr;
}
