#pragma once
// What the generated bindings of the game package call besides the game classes themselves.

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "foundation/script/script_binding.h"
#include "game/objects/core/game_object.h"

struct lua_State;
class boat_c;
class building_c;
class creature_c;
class helicopter_c;
class missile_c;
class vehicle_c;

// The unit's detailed category as the text scripts get.
const char* gameObjectDetailedCategory(game_object_c* _unit);

// requestFire of a creature: the target is a reference, so scripts cannot pass nil.
bool creatureRequestFire(creature_c* _unit, int _kind, game_object_c& _target);
// The helicopter's orders and fire request on a unit: references, so scripts cannot pass nil.
void helicopterAiGuard(helicopter_c* _unit, game_object_c& _object, float _radius, float _guardRadius);
void helicopterAiAttack(helicopter_c* _unit, game_object_c& _object, bool _clear);
bool helicopterRequestFire(helicopter_c* _unit, int _kind, game_object_c& _target);
// The fire requests of buildings, vehicles and boats, the convoy of two vehicles and a missile's
// attack order: the units are references, so scripts cannot pass nil.
bool buildingRequestFire(building_c* _unit, int _kind, game_object_c& _target);
bool vehicleRequestFire(vehicle_c* _unit, int _kind, game_object_c& _target);
void vehicleJoinConvoy(vehicle_c* _unit, vehicle_c& _other);
bool boatRequestFire(boat_c* _unit, int _kind, game_object_c& _target);
void missileAiAttack(missile_c* _unit, game_object_c& _object, bool _clear);

// The downcast test of a unit class that binds no function of its own (and has no C++ class to
// test with): a unit typed as _base is of the class _derived when its type id is the class's. A
// class the game does not know gets no test, so nothing is cast down to it.
void gameRegisterUnitDowncast(lua_State* _state, const char* _derived, const char* _base);
