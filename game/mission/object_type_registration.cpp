/*
 * Ties each kind of game object to a type name, an OBJ_ identifier and a factory, so that objects
 * can be made by type. One function does it in a straight run of calls, each with a static flag of
 * its own that outlives the call and lets start-up come through here again.
 */
#include "game/mission/object_type_registration.h"

#include "game/ai/boat.h"
#include "game/ai/creature.h"
#include "game/ai/helicopter.h"
#include "game/ai/jet_plane.h"
#include "game/ai/missile.h"
#include "game/ai/parachute.h"
#include "game/ai/player_fighter.h"
#include "game/ai/shadow_fighter.h"
#include "game/ai/torpedo.h"
#include "game/ai/vehicle.h"
#include "game/ai/ww2bomb.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_types.h"
#include "game/objects/units/building.h"

// A new class needs its own flag, name, identifier and factory here, and its full definition
// included above, since makeGameObject is instantiated for it.
void registerObjectTypes()
{
  // The classes join here in this order as they are built, each with its own once-flag:
  // building_c, helicopter_c, jet_plane_c, vehicle_c, player_fighter_c, boat_c, missile_c,
  // ww2bomb_c, torpedo_c, creature_c, parachute_c, shadow_fighter_c, shadow_missile_c, and the
  // projectile ghost again as shadow_ww2bomb_c and shadow_torpedo_c.
  static bool building = false;
  // The factory is handed over as a function, not called: no building is made here.
  registerObjectTypeOnce(building, "building_c", OBJ_BUILDING, makeGameObject<building_c>);
  static bool helicopter = false;
  registerObjectTypeOnce(helicopter, "helicopter_c", OBJ_HELICOPTER, makeGameObject<helicopter_c>);
  static bool jetPlane = false;
  registerObjectTypeOnce(jetPlane, "jet_plane_c", OBJ_JET_PLANE, makeGameObject<jet_plane_c>);
  static bool vehicle = false;
  registerObjectTypeOnce(vehicle, "vehicle_c", OBJ_VEHICLE, makeGameObject<vehicle_c>);
  static bool playerFighter = false;
  registerObjectTypeOnce(playerFighter, "player_fighter_c", OBJ_PLAYER_FIGHTER, makeGameObject<player_fighter_c>);
  static bool boat = false;
  registerObjectTypeOnce(boat, "boat_c", OBJ_BOAT, makeGameObject<boat_c>);
  static bool missile = false;
  registerObjectTypeOnce(missile, "missile_c", OBJ_MISSILE, makeGameObject<missile_c>);
  static bool ww2bomb = false;
  registerObjectTypeOnce(ww2bomb, "ww2bomb_c", OBJ_WW2BOMB, makeGameObject<ww2bomb_c>);
  static bool torpedo = false;
  registerObjectTypeOnce(torpedo, "torpedo_c", OBJ_TORPEDO, makeGameObject<torpedo_c>);
  static bool creature = false;
  registerObjectTypeOnce(creature, "creature_c", OBJ_CREATURE, makeGameObject<creature_c>);
  static bool parachute = false;
  registerObjectTypeOnce(parachute, "parachute_c", OBJ_PARACHUTE, makeGameObject<parachute_c>);
  static bool shadowFighter = false;
  registerObjectTypeOnce(shadowFighter, "shadow_fighter_c", OBJ_SHADOW_FIGHTER, makeGameObject<shadow_fighter_c>);
  static bool shadowMissile = false;
  registerObjectTypeOnce(shadowMissile, "shadow_missile_c", OBJ_SHADOW_MISSILE, makeGameObject<shadow_missile_c>);
  // A peer's bomb and torpedo have the projectile ghost as well.
  static bool shadowBomb = false;
  // Three identifiers share the factory of shadow_missile_c, so the C++ class alone does not tell
  // a bomb's ghost from a missile's; the name and identifier do. The flag must still be separate:
  // with shadowMissile, already used by the call before, this entry would be passed over.
  registerObjectTypeOnce(shadowBomb, "shadow_ww2bomb_c", OBJ_SHADOW_WW2BOMB, makeGameObject<shadow_missile_c>);
  static bool shadowTorpedo = false;
  registerObjectTypeOnce(shadowTorpedo, "shadow_torpedo_c", OBJ_SHADOW_TORPEDO, makeGameObject<shadow_missile_c>);
}
