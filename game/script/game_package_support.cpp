#include "game/script/game_package_support.h"

#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "game/ai/boat.h"
#include "game/ai/creature.h"
#include "game/ai/helicopter.h"
#include "game/ai/missile.h"
#include "game/ai/vehicle.h"
#include "game/objects/units/building.h"

namespace {

// Argument 1: a light userdata holding a game_object_c*.
template <uint32_t Type>
int isUnitOfType(lua_State* _state)
{
  const game_object_c* unit = static_cast<const game_object_c*>(lua_touserdata(_state, 1));
  lua_pushboolean(_state, unit != nullptr && unit->getType() == Type);
  return 1;
}

struct unit_class_s {
  const char* name;
  lua_CFunction test;
};

const unit_class_s unitClasses[] = {
    {"parachute_c", &isUnitOfType<OBJ_PARACHUTE>},
    {"ww2bomb_c", &isUnitOfType<OBJ_WW2BOMB>},
    {"torpedo_c", &isUnitOfType<OBJ_TORPEDO>},
};

}  // namespace

bool creatureRequestFire(creature_c* _unit, int _kind, game_object_c& _target)
{
  return _unit->requestFire(_kind, &_target);
}

void helicopterAiGuard(helicopter_c* _unit, game_object_c& _object, float _radius, float _guardRadius)
{
  _unit->aiGuard(&_object, _radius, _guardRadius);
}

void helicopterAiAttack(helicopter_c* _unit, game_object_c& _object, bool _clear) { _unit->aiAttack(&_object, _clear); }

bool helicopterRequestFire(helicopter_c* _unit, int _kind, game_object_c& _target)
{
  return _unit->requestFire(_kind, &_target);
}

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

const char* gameObjectDetailedCategory(game_object_c* _unit) { return _unit->getDetailedCategory().c_str(); }

void gameRegisterUnitDowncast(lua_State* _state, const char* _derived, const char* _base)
{
  if (std::strcmp(_base, "game_object_c") != 0) return;
  for (const unit_class_s& unitClass : unitClasses) {
    if (std::strcmp(unitClass.name, _derived) == 0) scriptSetDowncastTest(_state, _derived, _base, unitClass.test);
  }
}
