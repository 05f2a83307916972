#include "content/script/engine_objects.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/script/script_binding.h"
#include "foundation/script/script_error.h"
#include "render/renderer.h"
#include "scene/aggregate.h"
#include "scene/box.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "scene/sprite.h"
#include "scene/terrain.h"
#include "scene/entity.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/shader.h"

const char* const engineDeleteNotMadeText = "delete refused: the object was not made by this script";
const char* const engineDeleteHeldText = "delete refused: the object is held by another object";
const char* const engineDeleteRendererText = "delete refused: the renderer belongs to the program";

namespace {

// Its address is the registry key of the state's list.
const char objectsKey = 0;
// Its address is the registry key of a table with weak keys: each view (a value that reads an
// object's storage) to the object it reads, as a light userdata.
const char viewsKey = 0;

// How an object is destroyed and asked whether something holds it.
enum class kind_e { animation, shader, model, box };

struct made_s {
  kind_e kind;
  bool local;    // made by new_local or the class call, still the state's to collect
  bool deleted;  // deleted by the script while a view read it; destroyed when the state closes
};

typedef std::map<void*, made_s> made_map_t;

typedef std::set<void*> member_set_t;

// The full userdata in the registry; objects is null once the state closed. programMembers are
// the objects the state did not make that a chunk put into a container (see releaseProgramMembers).
struct holder_s {
  made_map_t* objects;
  member_set_t* programMembers;
};

holder_s* findHolder(lua_State* _state)
{
  lua_pushlightuserdata(_state, const_cast<char*>(&objectsKey));
  lua_rawget(_state, LUA_REGISTRYINDEX);
  holder_s* holder = lua_type(_state, -1) == LUA_TUSERDATA ? static_cast<holder_s*>(lua_touserdata(_state, -1)) : nullptr;
  lua_pop(_state, 1);
  return holder && holder->objects ? holder : nullptr;
}

made_map_t* findObjects(lua_State* _state)
{
  holder_s* holder = findHolder(_state);
  return holder ? holder->objects : nullptr;
}

// The root class whose cache of values holds the values of a kind's objects.
const char* rootClass(kind_e _kind)
{
  switch (_kind) {
    case kind_e::shader: return "shader_c";
    case kind_e::model: return "model_c";
    case kind_e::box: return "aa_box_c";
    case kind_e::animation: break;
  }
  return "animation_c";
}

bool isHeld(void* _object, kind_e _kind)
{
  switch (_kind) {
    case kind_e::shader: return static_cast<shader_c*>(_object)->isAttached();
    case kind_e::model: return static_cast<model_c*>(_object)->getOwner() != nullptr;
    case kind_e::box: return false;
    case kind_e::animation: break;
  }
  animation_c* animation = static_cast<animation_c*>(_object);
  if (const entity_c* entity = dynamic_cast<const entity_c*>(animation)) return holderOf(entity) != nullptr;
  if (const surface_c* surface = dynamic_cast<const surface_c*>(animation)) return surface->getOwner() != nullptr;
  return false;
}

typedef std::vector<std::pair<void*, kind_e>> object_list_t;

void collectDependents(void* _object, kind_e _kind, object_list_t& _out);

void addDependent(animation_c* _member, object_list_t& _out)
{
  if (!_member) return;
  _out.emplace_back(_member, kind_e::animation);
  collectDependents(_member, kind_e::animation, _out);
}

// The objects of the package's classes that the engine destroys together with _object: an
// entity's children, the members of every container (an aggregate's cameras, lights and objects,
// a scene's shaders, a geometry object's surfaces and models, a skinned object's bones, a flare's
// group of secondaries), a surface's shader and the patches of a terrain's tree, at any depth.
void collectDependents(void* _object, kind_e _kind, object_list_t& _out)
{
  if (_kind != kind_e::animation) return;
  animation_c* animation = static_cast<animation_c*>(_object);
  if (surface_c* surface = dynamic_cast<surface_c*>(animation)) {
    if (shader_c* shader = surface->getShader()) _out.emplace_back(shader, kind_e::shader);
  }
  entity_c* entity = dynamic_cast<entity_c*>(animation);
  if (!entity) return;
  for (int n = 0; n < entity->countChildren(); ++n) addDependent(entity->getChild(n), _out);
  if (aggregate_c* group = dynamic_cast<aggregate_c*>(entity)) {
    for (int n = 0; n < group->countCameras(); ++n) addDependent(group->getCamera(n), _out);
    for (int n = 0; n < group->countLights(); ++n) addDependent(group->getLight(n), _out);
    for (int n = 0; n < group->countObjects(); ++n) addDependent(group->getObject(n), _out);
  }
  if (scene_c* scene = dynamic_cast<scene_c*>(entity)) {
    for (int n = 0; n < scene->countPreprocesses(); ++n) _out.emplace_back(scene->getPreprocess(n), kind_e::shader);
    for (int n = 0; n < scene->countPostprocesses(); ++n) _out.emplace_back(scene->getPostprocess(n), kind_e::shader);
  }
  if (geom_object_c* geometry = dynamic_cast<geom_object_c*>(entity)) {
    for (int n = 0; n < geometry->countSurfaces(); ++n) addDependent(geometry->getSurface(unsigned(n)), _out);
    for (int n = 0; n < geometry->countModels(); ++n) _out.emplace_back(geometry->getModel(unsigned(n)), kind_e::model);
  }
  if (rigged_object_c* rigged = dynamic_cast<rigged_object_c*>(entity)) {
    for (int n = 0; n < rigged->countBones(); ++n) addDependent(rigged->getBone(n), _out);
  }
  if (flare_c* flare = dynamic_cast<flare_c*>(entity)) addDependent(flare->getSecondaryGroup(), _out);
  if (terrain_c* terrain = dynamic_cast<terrain_c*>(entity)) {
    for (int n = 0; n < 4; ++n) addDependent(terrain->getQuad(n), _out);
  }
}

// Takes out of a container the state is about to destroy every member that a chunk moved into it
// from the program (the importer may still use it), at any depth: also out of the groups inside it
// and the flares' groups of secondaries, since they die with it. Only what the state made, and
// what that made itself (a builder's model and surface), dies with the container.
void releaseProgramMembers(lua_State* _state, void* _object, kind_e _kind)
{
  holder_s* holder = findHolder(_state);
  if (_kind != kind_e::animation || !holder || !holder->programMembers || holder->programMembers->empty()) return;
  const member_set_t& members = *holder->programMembers;
  entity_c* entity = dynamic_cast<entity_c*>(static_cast<animation_c*>(_object));
  if (!entity) return;
  auto unmade = [&](void* _member) { return _member && members.count(_member) != 0; };
  if (aggregate_c* group = dynamic_cast<aggregate_c*>(entity)) {
    for (int n = group->countCameras(); n-- > 0;)
      if (unmade(static_cast<animation_c*>(group->getCamera(n)))) group->removeCamera(group->getCamera(n));
    for (int n = group->countLights(); n-- > 0;)
      if (unmade(static_cast<animation_c*>(group->getLight(n)))) group->removeLight(group->getLight(n));
    for (int n = group->countObjects(); n-- > 0;)
      if (unmade(static_cast<animation_c*>(group->getObject(n)))) group->removeObject(group->getObject(n));
  }
  if (scene_c* scene = dynamic_cast<scene_c*>(entity)) {
    for (int n = scene->countPreprocesses(); n-- > 0;)
      if (unmade(scene->getPreprocess(n))) scene->removePreprocess(scene->getPreprocess(n));
    for (int n = scene->countPostprocesses(); n-- > 0;)
      if (unmade(scene->getPostprocess(n))) scene->removePostprocess(scene->getPostprocess(n));
  }
  if (geom_object_c* geometry = dynamic_cast<geom_object_c*>(entity)) {
    for (int n = geometry->countSurfaces(); n-- > 0;) {
      surface_c* surface = geometry->getSurface(unsigned(n));
      if (unmade(static_cast<animation_c*>(surface))) geometry->removeSurface(surface);
    }
    for (int n = geometry->countModels(); n-- > 0;)
      if (unmade(geometry->getModel(unsigned(n)))) geometry->removeModel(geometry->getModel(unsigned(n)));
  }
  if (rigged_object_c* rigged = dynamic_cast<rigged_object_c*>(entity)) {
    for (int n = rigged->countBones(); n-- > 0;)
      if (unmade(static_cast<animation_c*>(rigged->getBone(n)))) rigged->removeBone(rigged->getBone(n));
  }
  if (flare_c* flare = dynamic_cast<flare_c*>(entity)) {
    for (int n = flare->countSecondaries(); n-- > 0;) {
      flare_c* secondary = dynamic_cast<flare_c*>(flare->getSecondary(n));
      if (secondary && unmade(static_cast<animation_c*>(secondary))) flare->removeSecondary(secondary);
    }
  }
  // Then inside the containers that stay: the groups among the members and a flare's secondaries.
  if (aggregate_c* group = dynamic_cast<aggregate_c*>(entity)) {
    for (int n = 0; n < group->countObjects(); ++n)
      releaseProgramMembers(_state, static_cast<animation_c*>(group->getObject(n)), kind_e::animation);
  }
  if (flare_c* flare = dynamic_cast<flare_c*>(entity)) {
    if (aggregate_c* secondaries = flare->getSecondaryGroup())
      releaseProgramMembers(_state, static_cast<animation_c*>(secondaries), kind_e::animation);
  }
}

void destroyObject(void* _object, kind_e _kind) noexcept
{
  switch (_kind) {
    case kind_e::animation: delete static_cast<animation_c*>(_object); break;
    case kind_e::shader: delete static_cast<shader_c*>(_object); break;
    case kind_e::model: delete static_cast<model_c*>(_object); break;
    case kind_e::box: delete static_cast<aa_box_c*>(_object); break;
  }
}

// Forgets that the state owns the value of _object (the collector never runs for it).
void forgetOwnership(lua_State* _state, void* _object)
{
  lua_pushliteral(_state, "tolua_gc");
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (lua_istable(_state, -1)) {
    lua_pushlightuserdata(_state, _object);
    lua_pushnil(_state);
    lua_rawset(_state, -3);
  }
  lua_pop(_state, 1);
}

bool isOwned(lua_State* _state, void* _object)
{
  lua_pushliteral(_state, "tolua_gc");
  lua_rawget(_state, LUA_REGISTRYINDEX);
  bool owned = false;
  if (lua_istable(_state, -1)) {
    lua_pushlightuserdata(_state, _object);
    lua_rawget(_state, -2);
    owned = !lua_isnil(_state, -1);
    lua_pop(_state, 1);
  }
  lua_pop(_state, 1);
  return owned;
}

// Makes the script value of _object dead, wherever it is: its box is cleared (a use is a script
// error), the runtime's cache forgets the address and the collector will not run for it.
// A chunk can replace the cache table of a class table (animation_c.tolua_ubox = {}), so the value
// is found through scriptPushUsertype, which puts the runtime's own cache back first and gives
// the value that holds the object (a fresh one when the script has none, cleared all the same).
void killValue(lua_State* _state, void* _object, kind_e _kind)
{
  scriptPushUsertype(_state, _object, rootClass(_kind));
  if (lua_type(_state, -1) == LUA_TUSERDATA) *static_cast<void**>(lua_touserdata(_state, -1)) = nullptr;
  lua_pop(_state, 1);
  luaL_getmetatable(_state, rootClass(_kind));
  if (lua_istable(_state, -1)) {
    lua_pushliteral(_state, "tolua_ubox");
    lua_rawget(_state, -2);
    if (lua_istable(_state, -1)) {
      lua_pushlightuserdata(_state, _object);
      lua_pushnil(_state);
      lua_rawset(_state, -3);
    }
    lua_pop(_state, 1);
  }
  lua_pop(_state, 1);
  forgetOwnership(_state, _object);
}

// Destroys a listed object now, with what it owns; all of it leaves the list and every value of
// it becomes dead.
void destroyListed(lua_State* _state, made_map_t& _objects, void* _object, kind_e _kind)
{
  object_list_t dependents;
  try {
    releaseProgramMembers(_state, _object, _kind);
    collectDependents(_object, _kind, dependents);
  } catch (...) {
    // Out of memory while listing: the values of what dies with the object are left as they are
    // rather than the object kept; its own list entry still goes.
  }
  for (const auto& dependent : dependents) {
    _objects.erase(dependent.first);
    killValue(_state, dependent.first, dependent.second);
  }
  _objects.erase(_object);
  killValue(_state, _object, _kind);
  destroyObject(_object, _kind);
}

// An object the engine destroyed by itself while the state runs (a replaced shader): it leaves
// the list and every value of it is dead.
void objectDestroyedByEngine(lua_State* _state, void* _object, kind_e _kind)
{
  if (made_map_t* objects = findObjects(_state)) objects->erase(_object);
  killValue(_state, _object, _kind);
}

// The holder's __gc, run when the state closes: every listed object that is deleted or not held
// is destroyed once; destroying one may release another, so passes repeat until none goes.
int closeObjects(lua_State* _state)
{
  holder_s* holder = static_cast<holder_s*>(lua_touserdata(_state, 1));
  if (!holder || !holder->objects) return 0;
  made_map_t* objects = holder->objects;
  std::vector<void*> keys;
  for (bool destroyed = true; destroyed;) {
    destroyed = false;
    keys.clear();
    try {
      keys.reserve(objects->size());
    } catch (...) {
      break;  // out of memory at close: what is left is leaked, never freed twice
    }
    for (const auto& entry : *objects) keys.push_back(entry.first);
    for (void* key : keys) {
      auto it = objects->find(key);
      if (it == objects->end()) continue;
      const made_s made = it->second;
      if (made.deleted || !isHeld(key, made.kind)) {
        destroyListed(_state, *objects, key, made.kind);
        destroyed = true;
      }
    }
  }
  holder->objects = nullptr;
  delete objects;
  delete holder->programMembers;
  holder->programMembers = nullptr;
  return 0;
}

// The registered name of the value's class without a "const " prefix; null when it has none.
const char* className(lua_State* _state, int _index)
{
  if (!lua_getmetatable(_state, _index)) return nullptr;
  lua_rawget(_state, LUA_REGISTRYINDEX);
  const char* name = lua_type(_state, -1) == LUA_TSTRING ? lua_tostring(_state, -1) : nullptr;
  lua_pop(_state, 1);  // the string stays alive: the registry keeps it
  if (name && std::strncmp(name, "const ", 6) == 0) name += 6;
  return name;
}

bool kindOfClass(const char* _name, kind_e& _kind)
{
  if (!_name || std::strcmp(_name, "aa_box_c") == 0 || std::strcmp(_name, "renderer_c") == 0) return false;
  if (std::strcmp(_name, "shader_c") == 0) {
    _kind = kind_e::shader;
  } else if (std::strcmp(_name, "model_c") == 0) {
    _kind = kind_e::model;
  } else {
    _kind = kind_e::animation;
  }
  return true;
}

// True when a live view reads _object or an object that would die with it. A view the collector
// has not yet taken counts as live.
bool viewedWithDependents(lua_State* _state, void* _object, kind_e _kind)
{
  lua_pushlightuserdata(_state, const_cast<char*>(&viewsKey));
  lua_rawget(_state, LUA_REGISTRYINDEX);
  if (!lua_istable(_state, -1)) {
    lua_pop(_state, 1);
    return false;
  }
  const int top = lua_gettop(_state);
  std::set<void*> read;
  bool viewed = false;
  try {
    lua_pushnil(_state);
    while (lua_next(_state, -2) != 0) {
      if (lua_type(_state, -1) == LUA_TLIGHTUSERDATA) read.insert(lua_touserdata(_state, -1));
      lua_pop(_state, 1);
    }
    if (!read.empty()) {
      viewed = read.count(_object) != 0;
      object_list_t dependents;
      if (!viewed) collectDependents(_object, _kind, dependents);
      for (const auto& dependent : dependents) viewed = viewed || read.count(dependent.first) != 0;
    }
  } catch (...) {
    viewed = true;  // out of memory while looking: kept to the close, as if viewed
    lua_settop(_state, top);
  }
  lua_pop(_state, 1);
  return viewed;
}

// The value at index 1 is deleted: see engine_objects.h.
void deleteValue(lua_State* _state)
{
  void** box = static_cast<void**>(lua_touserdata(_state, 1));
  made_map_t* objects = findObjects(_state);
  auto it = objects && box && *box ? objects->find(*box) : made_map_t::iterator();
  if (!objects || !box || !*box || it == objects->end() || it->second.deleted)
    throw std::logic_error(engineDeleteNotMadeText);
  void* const object = *box;
  const kind_e kind = it->second.kind;
  if (isHeld(object, kind)) throw std::logic_error(engineDeleteHeldText);
  if (!viewedWithDependents(_state, object, kind)) {
    destroyListed(_state, *objects, object, kind);
    return;
  }
  // A view still reads it (or what it owns): it waits for the close, its value dead from now on.
  it->second.deleted = true;
  it->second.local = false;
  killValue(_state, object, kind);
}

}  // namespace

void engineInstallObjects(lua_State* _state)
{
  lua_pushlightuserdata(_state, const_cast<char*>(&objectsKey));
  lua_rawget(_state, LUA_REGISTRYINDEX);
  const bool present = !lua_isnil(_state, -1);
  lua_pop(_state, 1);
  if (present) return;
  holder_s* holder = static_cast<holder_s*>(lua_newuserdata(_state, sizeof(holder_s)));
  holder->objects = nullptr;
  holder->programMembers = nullptr;
  lua_newtable(_state);
  lua_pushcfunction(_state, closeObjects);
  lua_setfield(_state, -2, "__gc");
  lua_setmetatable(_state, -2);
  holder->programMembers = new member_set_t;
  holder->objects = new made_map_t;
  lua_pushlightuserdata(_state, const_cast<char*>(&objectsKey));
  lua_insert(_state, -2);
  lua_rawset(_state, LUA_REGISTRYINDEX);
}

int engineIsLiveUsertype(lua_State* _state, int _index, const char* _type, int _def, tolua_Error* _err)
{
  if (!tolua_isusertype(_state, _index, _type, _def, _err)) return 0;
  if (lua_type(_state, _index) == LUA_TUSERDATA && !*static_cast<void**>(lua_touserdata(_state, _index))) {
    _err->index = _index;
    _err->array = 0;
    _err->type = "live value";
    return 0;
  }
  return 1;
}

int engineIsStringValue(lua_State* _state, int _index, int _def, tolua_Error* _err)
{
  if (_def && lua_gettop(_state) < std::abs(_index)) return 1;
  if (lua_type(_state, _index) == LUA_TSTRING) return 1;
  _err->index = _index;
  _err->array = 0;
  _err->type = "string";
  return 0;
}

void engineScriptMade(lua_State* _state, int _index)
{
  if (lua_type(_state, _index) != LUA_TUSERDATA) return;
  void* const object = *static_cast<void**>(lua_touserdata(_state, _index));
  // From here on this function answers for the object, also when it fails.
  scriptReleaseHeld(_state, object);
  kind_e kind;
  if (!object || !kindOfClass(className(_state, _index), kind)) return;
  made_map_t* objects = findObjects(_state);
  if (!objects) return;
  const bool local = isOwned(_state, object);
  script_failure_s failure;
  try {
    (*objects)[object] = made_s{kind, local, false};
    // A program object that was destroyed while the chunk ran may have left its address to this one.
    if (holder_s* holder = findHolder(_state)) holder->programMembers->erase(object);
  } catch (...) {
    scriptCatchCurrent(failure);
  }
  if (failure.raised) {
    // Not listed, so not kept: the object goes now and its value is dead.
    killValue(_state, object, kind);
    destroyObject(object, kind);
    scriptRaiseFailure(_state, failure);
  }
}

void engineKeepOwnerAlive(lua_State* _state, int _view, int _owner)
{
  scriptKeepOwnerAlive(_state, _view, _owner);
  if (lua_type(_state, _owner) != LUA_TUSERDATA) return;
  void* const object = *static_cast<void**>(lua_touserdata(_state, _owner));
  if (object) {
    // What delete asks before it destroys an object at once.
    lua_pushlightuserdata(_state, const_cast<char*>(&viewsKey));
    lua_rawget(_state, LUA_REGISTRYINDEX);
    if (!lua_istable(_state, -1)) {
      lua_pop(_state, 1);
      lua_newtable(_state);
      lua_createtable(_state, 0, 1);
      lua_pushliteral(_state, "__mode");
      lua_pushliteral(_state, "k");
      lua_rawset(_state, -3);
      lua_setmetatable(_state, -2);
      lua_pushlightuserdata(_state, const_cast<char*>(&viewsKey));
      lua_pushvalue(_state, -2);
      lua_rawset(_state, LUA_REGISTRYINDEX);
    }
    lua_pushvalue(_state, _view);
    lua_pushlightuserdata(_state, object);
    lua_rawset(_state, -3);
    lua_pop(_state, 1);
  }
  made_map_t* objects = findObjects(_state);
  if (!object || !objects || !isOwned(_state, object)) return;
  const char* name = className(_state, _owner);
  kind_e kind = kind_e::box;
  if (!name || (std::strcmp(name, "aa_box_c") != 0 && !kindOfClass(name, kind))) return;
  script_failure_s failure;
  try {
    made_s& made = (*objects)[object];
    made.kind = kind;
    made.local = false;
    made.deleted = false;
  } catch (...) {
    scriptCatchCurrent(failure);
  }
  if (failure.raised) scriptRaiseFailure(_state, failure);
  forgetOwnership(_state, object);
}

int engineCollect(lua_State* _state)
{
  void** box = lua_type(_state, 1) == LUA_TUSERDATA ? static_cast<void**>(lua_touserdata(_state, 1)) : nullptr;
  made_map_t* objects = findObjects(_state);
  if (!box || !*box || !objects) return 0;
  auto it = objects->find(*box);
  if (it == objects->end() || it->second.deleted || !it->second.local) return 0;
  if (isHeld(*box, it->second.kind)) {
    it->second.local = false;  // its holder decides from now on
    return 0;
  }
  destroyListed(_state, *objects, *box, it->second.kind);
  return 0;
}

void engineScriptDelete(animation_c*, lua_State* _state) { deleteValue(_state); }
void engineScriptDelete(shader_c*, lua_State* _state) { deleteValue(_state); }
void engineScriptDelete(model_c*, lua_State* _state) { deleteValue(_state); }
void engineScriptDelete(renderer_c*, lua_State*) { throw std::logic_error(engineDeleteRendererText); }

void engineSetShader(surface_c* _self, shader_c* _shader, lua_State* _state)
{
  shader_c* const previous = _self->getShader();
  if (_shader && _shader == previous) return;  // the engine would keep it; nothing changes
  _self->setShader(_shader);
  if (previous) objectDestroyedByEngine(_state, previous, kind_e::shader);
  if (_shader && _self->getShader() == _shader) {
    made_map_t* objects = findObjects(_state);
    auto it = objects ? objects->find(_shader) : made_map_t::iterator();
    if (objects && it != objects->end() && it->second.local) {
      it->second.local = false;
      forgetOwnership(_state, _shader);
    }
  }
}

void engineSetShaderFile(surface_c* _self, std::string& _fileName, lua_State* _state)
{
  shader_c* const previous = _self->getShader();
  _self->setShader(_fileName.c_str());
  if (previous) objectDestroyedByEngine(_state, previous, kind_e::shader);
}

namespace {

// An out-of-memory exception leaves to the binding's boundary, which makes it a script error.
void noteProgramMember(lua_State* _state, void* _member)
{
  holder_s* holder = findHolder(_state);
  if (!_member || !holder || !holder->programMembers || holder->objects->count(_member)) return;
  holder->programMembers->insert(_member);
}

}  // namespace

void engineNoteProgramMember(lua_State* _state, animation_c* _member) { noteProgramMember(_state, _member); }
void engineNoteProgramMember(lua_State* _state, shader_c* _member) { noteProgramMember(_state, _member); }
void engineNoteProgramMember(lua_State* _state, model_c* _member) { noteProgramMember(_state, _member); }

namespace {

// After a remove: a member that the state neither made nor was given by the program (what a
// builder, a load or a clone put inside an object the state made) becomes the state's when its
// former container belongs to the state, directly or through the containers above it, so that it
// dies at the close unless something takes it again.
void noteRemoved(lua_State* _state, animation_c* _container, void* _member, kind_e _kind)
{
  holder_s* holder = findHolder(_state);
  if (!_member || !holder || holder->objects->count(_member) || holder->programMembers->count(_member)) return;
  // Up through the containers, and from a flare's group of secondaries to the flare.
  const bool stateHolds = walkHolders(dynamic_cast<entity_c*>(_container), [holder](const entity_c* _level) {
    return holder->objects->count(static_cast<animation_c*>(const_cast<entity_c*>(_level))) != 0;
  });
  if (stateHolds) (*holder->objects)[_member] = made_s{_kind, false, false};
}

}  // namespace

void engineNoteRemoved(lua_State* _state, animation_c* _container, animation_c* _member)
{
  noteRemoved(_state, _container, _member, kind_e::animation);
}

void engineNoteRemoved(lua_State* _state, animation_c* _container, shader_c* _member)
{
  noteRemoved(_state, _container, _member, kind_e::shader);
}

void engineNoteRemoved(lua_State* _state, animation_c* _container, model_c* _member)
{
  noteRemoved(_state, _container, _member, kind_e::model);
}
