/*
 * Carries script calls on game units over to the unit methods, turning the references a script
 * passes into the pointers those methods take. Wrappers for placement, motion, radii and flight
 * settings first hand the numbers to takes() under the script's name for the call, and the unit is
 * touched only when the answer is true. Fire requests, attack orders and group changes carry no
 * such numbers and go straight through. Apart from these, gameRegisterUnitDowncast picks a type id
 * test from a fixed table for classes that scripts may cast down to.
 */
#include "game/script/game_package_support.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include <lua.hpp>

#include "game/ai/boat.h"
#include "game/ai/creature.h"
#include "game/ai/helicopter.h"
#include "game/ai/jet_plane.h"
#include "game/ai/player_fighter.h"
#include "game/ai/missile.h"
#include "game/ai/vehicle.h"
#include "game/mission/script_values.h"
#include "game/mission/state_game.h"
#include "game/objects/units/building.h"

namespace {

// Argument 1: a light userdata holding a game_object_c*.
template <uint32_t Type>
int isUnitOfType(lua_State* _state)
{
  // lua_touserdata gives null for a value that is no userdata, so such an argument answers false
  // below. For a full userdata it would give the address of Lua's own block and not the unit's,
  // which is why the argument has to be a light one.
  const game_object_c* unit = static_cast<const game_object_c*>(lua_touserdata(_state, 1));
  lua_pushboolean(_state, unit != nullptr && unit->getType() == Type);
  return 1;
}

// Pairs a script class name with the test that recognises its units. A lua_CFunction has no room
// for a type id among its parameters, so each id gets its own instance of the template.
struct unit_class_s {
  const char* name;
  lua_CFunction test;
};

// The names are compared by strcmp, so each must be spelled exactly as the class is registered
// with Lua.
const unit_class_s unitClasses[] = {
    {"parachute_c", &isUnitOfType<OBJ_PARACHUTE>},
    {"ww2bomb_c", &isUnitOfType<OBJ_WW2BOMB>},
    {"torpedo_c", &isUnitOfType<OBJ_TORPEDO>},
};

}  // namespace

namespace {

// The level's check of a script's values (every level's refusals told once); outside a level the
// same check, silent.
bool takes(const char* _call, std::initializer_list<script_value_c> _values)
{
  // The braces at the call build one script_value_c per argument, so a single check can mix a
  // vector and a float, as in {_point, _radius}.
  return state_game_c::levelTakesValues(_call, _values);
}

}  // namespace

bool creatureRequestFire(creature_c* _unit, int _kind, game_object_c& _target)
{
  // The unit's own answer goes back to the script unchanged.
  return _unit->requestFire(_kind, &_target);
}

void helicopterAiGuard(helicopter_c* _unit, game_object_c& _object, float _radius, float _guardRadius)
{
  // Both radii stand in one check: when either is refused the order is not given at all, and the
  // unit keeps the one it had.
  if (takes("aiGuard", {_radius, _guardRadius})) _unit->aiGuard(&_object, _radius, _guardRadius);
}

void helicopterAiAttack(helicopter_c* _unit, game_object_c& _object, bool _clear) { _unit->aiAttack(&_object, _clear); }

bool helicopterRequestFire(helicopter_c* _unit, int _kind, game_object_c& _target)
{
  return _unit->requestFire(_kind, &_target);
}

void jetAiGuard(jet_plane_c* _jet, game_object_c& _object, float _radius1, float _radius2)
{
  if (takes("aiGuard", {_radius1, _radius2})) _jet->aiGuard(&_object, _radius1, _radius2);
}

// The script's _clear is accepted and has no effect: a jet's attack order always lasts.
void jetAiAttack(jet_plane_c* _jet, game_object_c& _object, bool _clear) { _jet->aiAttack(&_object, _clear); }

void jetSetSpeed(jet_plane_c* _jet, float _fraction)
{
  // The text names the call in the refusal, so it has to match what the script author wrote and
  // not this wrapper's name.
  if (takes("setSpeed", {_fraction})) _jet->setSpeed(_fraction);
}

void jetSetGroundMargin(jet_plane_c* _jet, float _margin)
{
  if (takes("setGroundMargin", {_margin})) _jet->setGroundMargin(_margin);
}

void jetSetSkyMargin(jet_plane_c* _jet, float _margin)
{
  if (takes("setSkyMargin", {_margin})) _jet->setSkyMargin(_margin);
}

void jetSetRadarRange(jet_plane_c* _jet, float _range)
{
  if (takes("setRadarRange", {_range})) _jet->setRadarRange(_range);
}

void jetAiGuardWithPriority(jet_plane_c* _jet, game_object_c& _object, float _radius1, float _radius2, int _priority)
{
  // Only the radii are checked; the priority is an integer and goes to the jet as given.
  if (takes("aiGuardWithPriority", {_radius1, _radius2})) _jet->aiGuardWithPriority(&_object, _radius1, _radius2, _priority);
}

void jetAiAttackWithPriority(jet_plane_c* _jet, game_object_c& _object, int _priority)
{
  _jet->aiAttackWithPriority(&_object, _priority);
}

bool jetRequestFire(jet_plane_c* _jet, int _kind, game_object_c& _target) { return _jet->requestFire(_kind, &_target); }

void jetAddSubordinate(jet_plane_c* _jet, jet_plane_c& _subordinate) { _jet->addSubordinate(&_subordinate); }

void jetRemoveSubordinate(jet_plane_c* _jet, jet_plane_c& _subordinate) { _jet->removeSubordinate(&_subordinate); }

void fighterAddWingman(player_fighter_c* _plane, jet_plane_c& _jet) { _plane->addWingman(&_jet); }

void fighterRemoveWingman(player_fighter_c* _plane, jet_plane_c& _jet) { _plane->removeWingman(&_jet); }
bool buildingRequestFire(building_c* _unit, int _kind, game_object_c& _target)
{
  return _unit->requestFire(_kind, &_target);
}

bool vehicleRequestFire(vehicle_c* _unit, int _kind, game_object_c& _target)
{
  return _unit->requestFire(_kind, &_target);
}

void vehicleJoinConvoy(vehicle_c* _unit, vehicle_c& _other) { _unit->joinConvoy(&_other); }

bool boatRequestFire(boat_c* _unit, int _kind, game_object_c& _target) { return _unit->requestFire(_kind, &_target); }

void missileAiAttack(missile_c* _unit, game_object_c& _object, bool _clear) { _unit->setTargetObject(&_object, _clear); }

// The text is not copied here: the pointer is good only while the string behind it lives
// unchanged.
const char* gameObjectDetailedCategory(game_object_c* _unit) { return _unit->getDetailedCategory().c_str(); }


void gameObjectSetTransformation(game_object_c* _unit, const mat4x3_c& _m)
{
  // The matrix is taken or refused as a whole, so a bad position never leaves the unit with just
  // the new rotation.
  if (takes("setTransformation", {_m})) _unit->setTransformation(_m);
}

void gameObjectSetOrientation(game_object_c* _unit, const mat3x3_c& _m)
{
  if (takes("setOrientation", {_m})) _unit->setOrientation(_m);
}

void gameObjectSetPosition(game_object_c* _unit, const vec3_c& _p)
{
  if (takes("setPosition", {_p})) _unit->setPosition(_p);
}

void gameObjectSetLinearVelocity(game_object_c* _unit, const vec3_c& _v)
{
  if (takes("setLinearVelocity", {_v})) _unit->setLinearVelocity(_v);
}

void gameObjectSetAngularVelocity(game_object_c* _unit, const vec3_c& _v)
{
  if (takes("setAngularVelocity", {_v})) _unit->setAngularVelocity(_v);
}

void gameObjectHit(game_object_c* _unit, float _damage, game_object_c* _by, const vec3_c* _point)
{
  // The check gets the pointer itself and not *_point, so this wrapper does not read through it;
  // the same pointer then goes on to hit.
  if (takes("hit", {_point})) _unit->hit(_damage, _by, _point);
}

void boatAiGoto(boat_c* _unit, const vec3_c& _point)
{
  if (takes("aiGoto", {_point})) _unit->aiGoto(_point);
}

void creatureAiGoto(creature_c* _unit, const vec3_c& _point, bool _run)
{
  if (takes("aiGoto", {_point})) _unit->aiGoto(_point, _run);
}

void helicopterAiGoto(helicopter_c* _unit, const vec3_c& _point)
{
  if (takes("aiGoto", {_point})) _unit->aiGoto(_point);
}

void helicopterAiPatrol(helicopter_c* _unit, const vec3_c& _point, float _radius)
{
  // The point and the radius are judged together: a good point with a refused radius does not send
  // the helicopter anywhere.
  if (takes("aiPatrol", {_point, _radius})) _unit->aiPatrol(_point, _radius);
}

void jetAiGoto(jet_plane_c* _jet, const vec3_c& _point, float _radius)
{
  if (takes("aiGoto", {_point, _radius})) _jet->aiGoto(_point, _radius);
}

void jetAiPatrol(jet_plane_c* _jet, const vec3_c& _point, float _radius)
{
  if (takes("aiPatrol", {_point, _radius})) _jet->aiPatrol(_point, _radius);
}

void jetAiGotoWithPriority(jet_plane_c* _jet, const vec3_c& _point, float _radius, int _priority)
{
  if (takes("aiGotoWithPriority", {_point, _radius})) _jet->aiGotoWithPriority(_point, _radius, _priority);
}

void jetAiPatrolWithPriority(jet_plane_c* _jet, const vec3_c& _point, float _radius, int _priority)
{
  if (takes("aiPatrolWithPriority", {_point, _radius})) _jet->aiPatrolWithPriority(_point, _radius, _priority);
}

void creatureSetMovingRandomly(creature_c* _unit, bool _moving, bool _run, float _radius)
{
  // The radius is checked whatever _moving says, so a call that switches the wandering off needs
  // an acceptable radius too.
  if (takes("setMovingRandomly", {_radius})) _unit->setMovingRandomly(_moving, _run, _radius);
}

void missileAiGoto(missile_c* _unit, const vec3_c& _point)
{
  // A refusal is told as aiGoto, the script's name for the order, although the missile's method is
  // called setTargetPoint.
  if (takes("aiGoto", {_point})) _unit->setTargetPoint(_point);
}

void gameRegisterUnitDowncast(lua_State* _state, const char* _derived, const char* _base)
{
  // The tests read their argument as a game_object_c*, so they fit a cast from exactly that base;
  // a pair with another base is left without a test.
  if (std::strcmp(_base, "game_object_c") != 0) return;
  for (const unit_class_s& unitClass : unitClasses) {
    // For example, "torpedo_c" with the base "game_object_c" matches the third entry and registers
    // the OBJ_TORPEDO test.
    if (std::strcmp(unitClass.name, _derived) == 0) scriptSetDowncastTest(_state, _derived, _base, unitClass.test);
  }
}
