#include "game/script/level_package_support.h"

#include "game/ai/creature.h"
#include "game/objects/core/game_object.h"

state_game_c* stateGameInstance() { return state_game_c::instance; }

void stateGameAddToFormation(state_game_c* _level, creature_c* _unit, int _formation)
{
  _level->addToFormation(static_cast<game_object_c*>(_unit), _formation);
}

void stateGameAddRotationPath(state_game_c* _level, const hpb_c& _angles, float _step, int _curve, bool _view)
{
  _level->cameraAddRotationPath(vec3_c(_angles.h, _angles.p, _angles.b), _step, _curve, _view);
}

const hpb_c& maneuvreTurn(maneuvre_c* _maneuvre) { return _maneuvre->turn; }

const string_c& maneuvreName(maneuvre_c* _maneuvre) { return _maneuvre->name; }

ai_category_e maneuvreCategory(maneuvre_c* _maneuvre) { return ai_category_e(_maneuvre->getAICategory()); }

const maneuvre_c* maneuvresLibraryFind(maneuvres_library_c* _library, int _id)
{
  return _library->getManeuvre(_id, nullptr);
}

ai_category_e maneuvresLibraryCategory(maneuvres_library_c* _library, const game_object_c* _unit)
{
  return ai_category_e(_library->getAICategory(_unit));
}
