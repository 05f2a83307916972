/*
 * Forwards script calls to the engine, skipping the two that act on an object when that object is
 * null.
 */
#include "ui/menu/ui_package_support.h"

#include "app/core/application.h"
#include "foundation/script/script_binding.h"
#include "game/objects/core/object_types.h"

const char* typeToName(int _type) { return objectTypeName(uint32_t(_type)); }

// The app_c argument is ignored; a null path becomes an empty string.
void appSetMovieToPlay(app_c*, const char* _path) {
  if (application_c* core = application_c::getInstance()) core->setMovieToPlay(_path ? _path : "");
}

void intermissionPushBack(intermission_data_c* _data, lua_State* _state, const char* _key, const char* _value) {
  if (_data) _data->push_back(_key, _value, scriptCallerName(_state));
}
