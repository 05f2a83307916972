/*
 * Adapts script calls on the level, its maneuvres and their library to the types the game classes
 * take and return. Numeric settings of maneuvres and the library pass
 * state_game_c::levelTakesValues first, and a refused one leaves the former value in place. Names
 * and additions past the library's limits are told through tellLevel instead, which stays silent
 * while no level exists.
 */
#include "game/script/level_package_support.h"

#include <cstring>
#include <string>

#include "game/ai/creature.h"
#include "game/objects/core/game_object.h"

// The result can be null, as tellLevel below allows for.
state_game_c* stateGameInstance() { return state_game_c::instance; }

void stateGameAddToFormation(state_game_c* _level, creature_c* _unit, int _formation)
{
  _level->addToFormation(static_cast<game_object_c*>(_unit), _formation);
}

void stateGameAddRotationPath(state_game_c* _level, const hpb_c& _angles, float _step, int _curve, bool _view)
{
  // The angles are packed in the order h, p, b without conversion: h 90, p 10, b 0 becomes the
  // vector (90, 10, 0).
  _level->cameraAddRotationPath(vec3_c(_angles.h, _angles.p, _angles.b), _step, _curve, _view);
}

namespace {

void tellLevel(const char* _call, const std::string& _why)
{
  // Only the telling depends on a level; the callers refuse the value with or without one.
  if (state_game_c::instance) state_game_c::instance->tellRefused(_call, _why);
}

}  // namespace

void maneuvreSetName(maneuvre_c* _maneuvre, const char* _name)
{
  // strlen must not see a null pointer, so a null name counts as length 0, passes the limit and
  // reaches setName as null.
  const size_t length = _name ? std::strlen(_name) : 0;
  // A name of exactly MAX_NAME characters is still taken; one more is refused and the maneuvre
  // keeps its old name.
  if (length > maneuvres_library_c::MAX_NAME) {
    tellLevel("setName", formatString(maneuvres_library_c::NAME_TOO_LONG, length, maneuvres_library_c::MAX_NAME).c_str());
    return;
  }
  _maneuvre->setName(_name);
}

void maneuvreSetHPBTurn(maneuvre_c* _maneuvre, const hpb_c& _turn)
{
  if (state_game_c::levelTakesValues("setHPBTurn", {_turn})) _maneuvre->setHPBTurn(_turn);
}

void maneuvreSetStartSpeed(maneuvre_c* _maneuvre, float _speed)
{
  if (state_game_c::levelTakesValues("setStartSpeed", {_speed})) _maneuvre->setStartSpeed(_speed);
}

void maneuvreSetEndSpeedDifference(maneuvre_c* _maneuvre, float _difference)
{
  if (state_game_c::levelTakesValues("setEndSpeedDifference", {_difference}))
    _maneuvre->setEndSpeedDifference(_difference);
}

void maneuvreSetMaxTime(maneuvre_c* _maneuvre, float _time)
{
  if (state_game_c::levelTakesValues("setMaxTime", {_time})) _maneuvre->setMaxTime(_time);
}

void maneuvresLibrarySetLinearWeight(maneuvres_library_c* _library, float _weight)
{
  if (state_game_c::levelTakesValues("setLinearWeight", {_weight})) _library->setLinearWeight(_weight);
}

void maneuvresLibrarySetAngularWeight(maneuvres_library_c* _library, float _weight)
{
  if (state_game_c::levelTakesValues("setAngularWeight", {_weight})) _library->setAngularWeight(_weight);
}

void maneuvresLibrarySetTimeWeight(maneuvres_library_c* _library, float _weight)
{
  if (state_game_c::levelTakesValues("setTimeWeight", {_weight})) _library->setTimeWeight(_weight);
}

void maneuvresLibrarySetThreshold(maneuvres_library_c* _library, float _threshold)
{
  if (state_game_c::levelTakesValues("setThreshold", {_threshold})) _library->setThreshold(_threshold);
}

maneuvre_c* maneuvresLibraryAdd(maneuvres_library_c* _library)
{
  // A null result means the library takes no more maneuvres. It is told and still returned, so the
  // caller has to test for it before setting anything.
  maneuvre_c* made = _library->addManeuvre();
  if (!made)
    tellLevel("addManeuvre", formatString(maneuvres_library_c::TOO_MANY_MANEUVRES, _library->getMadeCount()).c_str());
  return made;
}

void maneuvresLibraryAddCategory(maneuvres_library_c* _library, int _mask, const char* _name)
{
  // A false result does not say why, so the reason is worked out afterwards. The length is tested
  // first: a name one character past MAX_NAME is told as too long even when the categories are
  // full as well.
  if (_library->addAICategory(_mask, _name)) return;
  const size_t length = _name ? std::strlen(_name) : 0;
  if (length > maneuvres_library_c::MAX_NAME) {
    tellLevel("addAICategory",
              formatString(maneuvres_library_c::NAME_TOO_LONG, length, maneuvres_library_c::MAX_NAME).c_str());
  } else {
    // The name fills a text placeholder of the message, which cannot take null, so an empty text
    // stands in for it.
    tellLevel("addAICategory", formatString(maneuvres_library_c::TOO_MANY_CATEGORIES, _library->getCategoryCount(),
                                            _name ? _name : "")
                                   .c_str());
  }
}

// This refers to the maneuvre's own field, so it is valid only as long as the maneuvre is and
// shows later changes.
const hpb_c& maneuvreTurn(maneuvre_c* _maneuvre) { return _maneuvre->turn; }

const string_c& maneuvreName(maneuvre_c* _maneuvre) { return _maneuvre->name; }

// The category is built anew and returned by value, unlike the turn and the name above.
ai_category_e maneuvreCategory(maneuvre_c* _maneuvre) { return ai_category_e(_maneuvre->getAICategory()); }

const maneuvre_c* maneuvresLibraryFind(maneuvres_library_c* _library, int _id)
{
  return _library->getManeuvre(_id, nullptr);
}

ai_category_e maneuvresLibraryCategory(maneuvres_library_c* _library, const game_object_c* _unit)
{
  return ai_category_e(_library->getAICategory(_unit));
}
