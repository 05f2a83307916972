#pragma once
// What the player interface's script package binds: the intermission data, the in-game menu, the
// application object's movie request and the class names of the unit types.

#include "app/object/app_object.h"
#include "ui/menu/game_menu.h"
#include "ui/menu/ingame_menu.h"
#include "ui/menu/intermission_data.h"

struct lua_State;

// The open function of the generated package; main() adds it to the game package's openers.
int tolua_ui_package_open(lua_State* _state);

// intermission_data_c:push_back: an entry past the data's bounds is refused with a line naming the
// script that asked.
void intermissionPushBack(intermission_data_c* _data, lua_State* _state, const char* _key, const char* _value);

// The class name of the unit type, null (nil to scripts) for any number that is not one type.
const char* typeToName(int _type);

// app_c:setMovieToPlay: the movie played at the next switch of application state.
void appSetMovieToPlay(app_c* _app, const char* _path);
