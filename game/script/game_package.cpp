#include "game/script/game_package.h"

#include <algorithm>
#include <vector>

#include <lua.hpp>
#include <tolua++.h>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "foundation/script/script_error.h"
#include "foundation/text/string.h"

// The generated package (game_package.pkg).
int tolua_game_package_open(lua_State* _state);

namespace {

const char* const userTypes[] = {
    "missile_c", "hpb_c", "ww2bomb_c", "game_menu_c", "creature_c", "string_c", "vec3_c",
    "maneuvres_library_c", "game_object_c", "building_c", "app_c", "ingame_menu_c", "boat_c",
    "jet_plane_c", "helicopter_c", "player_fighter_c", "intermission_data_c", "ai_category_e",
    "players_c", "state_game_c", "maneuvre_c", "parachute_c", "mat4x3_c", "mat3x3_c", "torpedo_c",
    "vehicle_c",
};

std::vector<game_package_opener_t>& openers()
{
  static std::vector<game_package_opener_t> list;
  return list;
}

int openInProtectedMode(lua_State* _state)
{
  return scriptGuard(_state, [&] {
    openGamePackage(_state);
    return 0;
  });
}

}  // namespace

void registerGameTypes(lua_State* _state)
{
  for (const char* type : userTypes) tolua_usertype(_state, type);
  // Values returned by value are boxed as the type they were made as; in a state without the math
  // package these types have no class table, and the runtime's default collector would free()
  // them.
  scriptEnsureTypeCollector(_state, "vec3_c", &scriptDeleteBoxed<vec3_c>);
  scriptEnsureTypeCollector(_state, "hpb_c", &scriptDeleteBoxed<hpb_c>);
  scriptEnsureTypeCollector(_state, "mat3x3_c", &scriptDeleteBoxed<mat3x3_c>);
  scriptEnsureTypeCollector(_state, "mat4x3_c", &scriptDeleteBoxed<mat4x3_c>);
  scriptEnsureTypeCollector(_state, "string_c", &scriptDeleteBoxed<string_c>);
  // The types without a class table in this package keep one value per address in a cache of their
  // own, as the math package's classes do: a unit's transformation and its rotation part share an
  // address and stay two values in a state without the math package too.
  for (const char* type : {"hpb_c", "string_c", "vec3_c", "ai_category_e", "mat4x3_c", "mat3x3_c"})
    scriptEnsureTypeCache(_state, type);
}

int openGamePackage(lua_State* _state)
{
  tolua_open(_state);
  registerGameTypes(_state);
  tolua_game_package_open(_state);
  // Scripts get the runtime's type, cast, takeownership and releaseownership; the runtime's peer
  // tables (script fields stored beside a program object) stay out of their reach.
  lua_getglobal(_state, "tolua");
  if (lua_istable(_state, -1)) {
    lua_pushliteral(_state, "getpeer");
    lua_pushnil(_state);
    lua_rawset(_state, -3);
  }
  lua_pop(_state, 1);
  // An opener may raise a script error, which leaves this frame by a long jump: nothing here may
  // need a destructor, so the list is walked by index (an opener that adds one runs it too).
  for (size_t i = 0; i < openers().size(); ++i) openers()[i](_state);
  return 1;
}

void openGamePackage(script_c& _script)
{
  lua_State* state = _script.getState();
  const int status = lua_cpcall(state, openInProtectedMode, nullptr);
  if (status != 0) scriptThrowError(state, status);
}

void addGamePackageOpener(game_package_opener_t _opener)
{
  std::vector<game_package_opener_t>& list = openers();
  if (_opener && std::find(list.begin(), list.end(), _opener) == list.end()) list.push_back(_opener);
}

void removeGamePackageOpener(game_package_opener_t _opener)
{
  std::vector<game_package_opener_t>& list = openers();
  list.erase(std::remove(list.begin(), list.end(), _opener), list.end());
}
