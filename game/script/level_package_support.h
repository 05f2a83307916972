#pragma once
// What the generated bindings of the level state's and the manoeuvre library's script classes call
// besides the classes' own operations.

#include <cstdint>

#include "foundation/math/euler.h"
#include "foundation/text/string.h"
#include "game/ai/maneuvre.h"
#include "game/ai/maneuvres_library.h"
#include "game/mission/state_game.h"

class game_object_c;
// The script class of people on foot, the units that walk in formations.
class creature_c;

// An AI category mask as scripts get it: a boxed value the script state owns, which scripts can
// hold and pass but not read.
enum ai_category_e : int32_t {};

// The one level state (nil outside its lifetime).
state_game_c* stateGameInstance();
// addToFormation for a unit of the creature class.
void stateGameAddToFormation(state_game_c* _level, creature_c* _unit, int _formation);
// cameraAddRotationPath: the key's three values (heading, pitch, bank, or a point or direction in
// the rotation modes that read them so) as the camera's rotation track keeps them.
void stateGameAddRotationPath(state_game_c* _level, const hpb_c& _angles, float _step, int _curve, bool _view);

// What the manoeuvre library keeps for scripts is bounded (maneuvres_library_c::MAX_MANEUVRES,
// MAX_CATEGORIES, MAX_NAME): a call past a bound takes nothing (addManeuvre gives nil, a name too
// long leaves the old one) and the level tells its first refusal of each call.
void maneuvreSetName(maneuvre_c* _maneuvre, const char* _name);
maneuvre_c* maneuvresLibraryAdd(maneuvres_library_c* _library);
void maneuvresLibraryAddCategory(maneuvres_library_c* _library, int _mask, const char* _name);

// A manoeuvre's turn, speeds and time and the library's weights and threshold as a script sets
// them: each value is checked where it enters (state_game_c::levelTakesValues), and one not finite
// or past the world leaves the manoeuvre or the library as it was, told in one line a level.
void maneuvreSetHPBTurn(maneuvre_c* _maneuvre, const hpb_c& _turn);
void maneuvreSetStartSpeed(maneuvre_c* _maneuvre, float _speed);
void maneuvreSetEndSpeedDifference(maneuvre_c* _maneuvre, float _difference);
void maneuvreSetMaxTime(maneuvre_c* _maneuvre, float _time);
void maneuvresLibrarySetLinearWeight(maneuvres_library_c* _library, float _weight);
void maneuvresLibrarySetAngularWeight(maneuvres_library_c* _library, float _weight);
void maneuvresLibrarySetTimeWeight(maneuvres_library_c* _library, float _weight);
void maneuvresLibrarySetThreshold(maneuvres_library_c* _library, float _threshold);

// The manoeuvre's own turn and name, read-only views into it.
const hpb_c& maneuvreTurn(maneuvre_c* _maneuvre);
const string_c& maneuvreName(maneuvre_c* _maneuvre);
ai_category_e maneuvreCategory(maneuvre_c* _maneuvre);
// The last listed manoeuvre of the id, for any unit (null when none).
const maneuvre_c* maneuvresLibraryFind(maneuvres_library_c* _library, int _id);
ai_category_e maneuvresLibraryCategory(maneuvres_library_c* _library, const game_object_c* _unit);
