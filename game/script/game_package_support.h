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
class jet_plane_c;
class player_fighter_c;
class missile_c;
class vehicle_c;

// The unit's detailed category as the text scripts get.
const char* gameObjectDetailedCategory(game_object_c* _unit);

// A unit's placement, motion, hit point, orders to a point and the radii of its guard and wander
// orders as a script sets them: each value is checked where it enters (state_game_c::takesValues),
// and one not finite, past the world or not a rotation leaves the unit as it was, told in one line
// a level.
void gameObjectSetTransformation(game_object_c* _unit, const mat4x3_c& _m);
void gameObjectSetOrientation(game_object_c* _unit, const mat3x3_c& _m);
void gameObjectSetPosition(game_object_c* _unit, const vec3_c& _p);
void gameObjectSetLinearVelocity(game_object_c* _unit, const vec3_c& _v);
void gameObjectSetAngularVelocity(game_object_c* _unit, const vec3_c& _v);
void gameObjectHit(game_object_c* _unit, float _damage, game_object_c* _by, const vec3_c* _point);
void boatAiGoto(boat_c* _unit, const vec3_c& _point);
void creatureAiGoto(creature_c* _unit, const vec3_c& _point, bool _run);
void helicopterAiGoto(helicopter_c* _unit, const vec3_c& _point);
void helicopterAiPatrol(helicopter_c* _unit, const vec3_c& _point, float _radius);
void jetAiGoto(jet_plane_c* _jet, const vec3_c& _point, float _radius);
void jetAiPatrol(jet_plane_c* _jet, const vec3_c& _point, float _radius);
void jetAiGotoWithPriority(jet_plane_c* _jet, const vec3_c& _point, float _radius, int _priority);
void jetAiPatrolWithPriority(jet_plane_c* _jet, const vec3_c& _point, float _radius, int _priority);
void creatureSetMovingRandomly(creature_c* _unit, bool _moving, bool _run, float _radius);
void missileAiGoto(missile_c* _unit, const vec3_c& _point);
// A jet's flight settings as a script sets them, checked as above: its cruise speed, its margins
// to the ground and the sky and its radar's range.
void jetSetSpeed(jet_plane_c* _jet, float _fraction);
void jetSetGroundMargin(jet_plane_c* _jet, float _margin);
void jetSetSkyMargin(jet_plane_c* _jet, float _margin);
void jetSetRadarRange(jet_plane_c* _jet, float _range);

// requestFire of a creature: the target is a reference, so scripts cannot pass nil.
bool creatureRequestFire(creature_c* _unit, int _kind, game_object_c& _target);
// The helicopter's orders and fire request on a unit: references, so scripts cannot pass nil.
void helicopterAiGuard(helicopter_c* _unit, game_object_c& _object, float _radius, float _guardRadius);
void helicopterAiAttack(helicopter_c* _unit, game_object_c& _object, bool _clear);
bool helicopterRequestFire(helicopter_c* _unit, int _kind, game_object_c& _target);
// The jet's orders and fire request on a unit, and its command group: references, so scripts
// cannot pass nil.
void jetAiGuard(jet_plane_c* _jet, game_object_c& _object, float _radius1, float _radius2);
void jetAiAttack(jet_plane_c* _jet, game_object_c& _object, bool _clear);
void jetAiGuardWithPriority(jet_plane_c* _jet, game_object_c& _object, float _radius1, float _radius2, int _priority);
void jetAiAttackWithPriority(jet_plane_c* _jet, game_object_c& _object, int _priority);
bool jetRequestFire(jet_plane_c* _jet, int _kind, game_object_c& _target);
void jetAddSubordinate(jet_plane_c* _jet, jet_plane_c& _subordinate);
void jetRemoveSubordinate(jet_plane_c* _jet, jet_plane_c& _subordinate);
// The player's wingmen: references, so scripts cannot pass nil.
void fighterAddWingman(player_fighter_c* _plane, jet_plane_c& _jet);
void fighterRemoveWingman(player_fighter_c* _plane, jet_plane_c& _jet);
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
