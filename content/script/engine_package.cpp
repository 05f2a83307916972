#include "content/script/engine_package.h"

#include <cstring>
#include <string>

#include <lua.hpp>
#include <tolua++.h>

#include "content/script/engine_objects.h"
#include "foundation/script/script_binding.h"
#include "scene/animation.h"
#include "scene/light.h"
#include "scene/model.h"
#include "scene/particle_emission.h"

// The generated package (engine_package.pkg).
int tolua_engine_package_open(lua_State* _state);

namespace {

const char* const userTypes[] = {
  "vec2_c", "hpb_c", "renderer_c", "vec4_c", "material_c", "emitter_c", "flare_c", "sprite_c",
  "vec3_c", "aggregate_c", "rigged_object_c", "shader_c", "bone_c", "color_c", "animation_c",
  "quat_c", "light_c", "mat3x3_c", "null_object_c", "aa_box_c", "surface_c", "camera_c",
  "scene_c", "model_c", "projector_c", "mat4x3_c", "terrain_c", "mat4x4_c", "geom_object_c",
  "entity_c",
};

// The classes whose objects the state may make; their collector is engineCollect.
const char* const trackedClasses[] = {
  "animation_c", "entity_c", "projector_c", "camera_c", "light_c", "material_c", "shader_c",
  "surface_c", "model_c", "null_object_c", "aggregate_c", "scene_c", "geom_object_c", "bone_c",
  "rigged_object_c", "sprite_c", "flare_c", "emitter_c", "terrain_c",
};

struct constant_s {
  const char* className;
  const char* name;
  double value;
};

// The terrain's quadrants and map channels have no C++ constants of their own.
const constant_s constants[] = {
  {"light_c", "TYPE_DISTANT", light_c::TYPE_DISTANT},
  {"light_c", "TYPE_POINT", light_c::TYPE_POINT},
  {"light_c", "TYPE_SPOT", light_c::TYPE_SPOT},
  {"model_c", "TYPE_GEOMETRY_DATA", model_c::TYPE_GEOMETRY_DATA},
  {"model_c", "TYPE_INSTANCE_DATA", model_c::TYPE_INSTANCE_DATA},
  {"model_c", "TYPE_SECONDARY_DATA", model_c::TYPE_SECONDARY_DATA},
  {"model_c", "TYPE_SHADOW_VOLUME", model_c::TYPE_SHADOW_VOLUME},
  {"emitter_c", "MODE_ERUPTION", EMITTER_ERUPTION},
  {"emitter_c", "MODE_EXPLOSION", EMITTER_EXPLOSION},
  {"emitter_c", "TYPE_DISC", EMITTER_DISC},
  {"emitter_c", "TYPE_CIRCLE", EMITTER_CIRCLE},
  {"emitter_c", "TYPE_SPHERE", EMITTER_SPHERE},
  {"emitter_c", "CS_WORLD", EMITTER_WORLD},
  {"emitter_c", "CS_LOCAL", EMITTER_LOCAL},
  {"terrain_c", "QUAD_FRONT_LEFT", 0},
  {"terrain_c", "QUAD_FRONT_RIGHT", 1},
  {"terrain_c", "QUAD_BACK_LEFT", 2},
  {"terrain_c", "QUAD_BACK_RIGHT", 3},
  {"terrain_c", "MAP_COLOR_Y", 0},
  {"terrain_c", "MAP_DETAIL_Y", 1},
  {"terrain_c", "MAP_DETAIL_X", 2},
  {"terrain_c", "MAP_DETAIL_Z", 3},
};

// The collector of the class's metatable (guarded by the runtime guard of the foundation, whose
// closure keeps the collector as its first upvalue) becomes engineCollect.
void useEngineCollector(lua_State* _state, const std::string& _type)
{
  luaL_getmetatable(_state, _type.c_str());
  if (lua_istable(_state, -1)) {
    lua_pushliteral(_state, ".collector");
    lua_rawget(_state, -2);
    if (lua_iscfunction(_state, -1)) {
      lua_pushcfunction(_state, engineCollect);
      if (!lua_setupvalue(_state, -2, 1)) {
        // Not a guarded closure: the collector itself is replaced.
        lua_pop(_state, 1);
        lua_pushliteral(_state, ".collector");
        lua_pushcfunction(_state, engineCollect);
        lua_rawset(_state, -4);
      }
    }
    lua_pop(_state, 1);
  }
  lua_pop(_state, 1);
}

// Everything of the runtime's tolua table but type goes: takeownership would hand the importer's
// item to the collector, cast retypes any object, setpeer and getpeer reach the table that keeps
// a view's object alive, releaseownership and inherit change what the state owns and is.
void keepOnlyType(lua_State* _state)
{
  lua_getglobal(_state, "tolua");
  if (lua_istable(_state, -1)) {
    lua_pushliteral(_state, "type");
    lua_rawget(_state, -2);
    lua_newtable(_state);
    lua_pushliteral(_state, "type");
    lua_pushvalue(_state, -3);
    lua_rawset(_state, -3);
    lua_setglobal(_state, "tolua");
    lua_pop(_state, 1);
  }
  lua_pop(_state, 1);
}

}  // namespace

void registerEngineTypes(lua_State* _state)
{
  for (const char* type : userTypes) tolua_usertype(_state, type);
}

int registerEngineBindings(lua_State* _state)
{
  tolua_open(_state);
  engineInstallObjects(_state);
  registerEngineTypes(_state);
  tolua_engine_package_open(_state);
  for (const char* type : trackedClasses) {
    useEngineCollector(_state, type);
    useEngineCollector(_state, std::string("const ") + type);
  }
  for (const constant_s& constant : constants) {
    lua_getglobal(_state, constant.className);
    if (lua_istable(_state, -1)) {
      lua_pushstring(_state, constant.name);
      lua_pushnumber(_state, constant.value);
      lua_rawset(_state, -3);
    }
    lua_pop(_state, 1);
  }
  keepOnlyType(_state);
  return 1;
}

void pushEngineItem(lua_State* _state, animation_c* _item)
{
  if (!_item) {
    lua_pushnil(_state);
    return;
  }
  const char* name = _item->getClassName();
  bool known = false;
  for (const char* type : trackedClasses) known = known || std::strcmp(type, name) == 0;
  scriptPushUsertype(_state, _item, known && std::strcmp(name, "shader_c") != 0 && std::strcmp(name, "model_c") != 0
                                        ? name
                                        : "animation_c");
}
