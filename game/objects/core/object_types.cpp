/*
 * Maps class names to factories and type ids and builds game objects through that map. An object
 * script supplies the class name directly, while a saved record supplies a type id that is first
 * turned into a name, so both paths end in the same lookup and factory call. A class must be
 * registered before an object of it is made, or the lookup throws.
 */
#include "game/objects/core/object_types.h"

#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/objects/core/game_object.h"

// Also thrown for a saved record whose type or uid can't be read, or whose type id has no name.
const char* const noTypeError = "No 'type' in object script";
const char* const typeNotRegisteredError = "Object type not registered: %s";
const char* const cannotRegisterError = "Can't register object type: %s";

namespace {

struct object_type_s {
  object_factory_t factory;
  uint32_t type;
};

// Ordered byte by byte: names are case-sensitive.
std::map<std::string, object_type_s>& registry()
{
  // Built on the first call, so registration works even from static initialisers that run in any
  // order.
  static std::map<std::string, object_type_s> types;
  return types;
}

// The name must not be null. The reference points into a map node, so later registrations leave it
// valid; emptying the registry does not.
const object_type_s& lookUp(const char* _name)
{
  auto found = registry().find(_name);
  if (found == registry().end()) throw std::runtime_error(formatString(typeNotRegisteredError, _name));
  return found->second;
}

}  // namespace

void registerObjectType(const char* _name, uint32_t _type, object_factory_t _factory)
{
  const std::string name = _name ? _name : "";
  // Checked before the assignment below, which would silently replace the existing entry.
  if (registry().count(name)) throw std::runtime_error(formatString(cannotRegisterError, name.c_str()));
  registry()[name] = object_type_s{_factory, _type};
}

void registerObjectTypeOnce(bool& _done, const char* _name, uint32_t _type, object_factory_t _factory)
{
  if (_done) return;
  registerObjectType(_name, _type, _factory);
  // Set last: if registration throws, the flag stays false and the next call tries again.
  _done = true;
}

bool isObjectTypeRegistered(const char* _name) { return _name && registry().count(_name) != 0; }

// The flags given to registerObjectTypeOnce are not reset, so a class whose flag is already set
// stays absent afterwards.
void resetObjectTypesForTests() { registry().clear(); }

// createObjectFromSave looks these strings up in the registry, so they must match the registered
// names exactly; an id without a case here can't be loaded from a save.
const char* objectTypeName(uint32_t _type)
{
  switch (_type) {
    case OBJ_JET_PLANE: return "jet_plane_c";
    case OBJ_HELICOPTER: return "helicopter_c";
    case OBJ_PLAYER_FIGHTER: return "player_fighter_c";
    case OBJ_VEHICLE: return "vehicle_c";
    case OBJ_BUILDING: return "building_c";
    case OBJ_BOAT: return "boat_c";
    case OBJ_MISSILE: return "missile_c";
    case OBJ_WW2BOMB: return "ww2bomb_c";
    case OBJ_TORPEDO: return "torpedo_c";
    case OBJ_CREATURE: return "creature_c";
    case OBJ_PARACHUTE: return "parachute_c";
    case OBJ_SHADOW_FIGHTER: return "shadow_fighter_c";
    case OBJ_SHADOW_MISSILE: return "shadow_missile_c";
    case OBJ_SHADOW_WW2BOMB: return "shadow_ww2bomb_c";
    case OBJ_SHADOW_TORPEDO: return "shadow_torpedo_c";
    default: return nullptr;
  }
}

const char* objectClassName(uint32_t _type, int _flags)
{
  // A peer's fighter and projectiles are its ghosts here: their owner's machine alone flies them,
  // and only its messages move and end them.
  if (_flags & game_object_c::NETWORK_FLAGS) {
    switch (_type) {
      case OBJ_PLAYER_FIGHTER:
      case OBJ_MISSILE:
      case OBJ_WW2BOMB:
      case OBJ_TORPEDO:
        // Relies on each ghost id being the plain id with OBJ_GHOST_BIT set. Ids that are already
        // ghosts take the default branch and keep their name.
        return objectTypeName(_type | OBJ_GHOST_BIT);
      default:
        break;
    }
  }
  return objectTypeName(_type);
}

std::string objectReader(const char* _name)
{
  return _name && *_name ? std::string("object \"") + _name + "\"" : std::string("an unnamed object");
}

bool isObjectTypeName(uint32_t _type, const char* _text)
{
  const char* name = objectTypeName(_type);
  return name && _text && std::strcmp(name, _text) == 0;
}

game_object_c* createObjectFromScript(const char* _name, script_c& _script, uint32_t _uid, object_manager_c* _manager)
{
  // A value of the wrong type in the unit's script is named with the object it was read for.
  _script.setReader(objectReader(_name));
  const char* type = _script.getString("type", nullptr);
  if (!type) throw std::runtime_error(noTypeError);
  const object_type_s& entry = lookUp(type);
  return entry.factory(_uid, entry.type, _name, &_script, nullptr, 0, _manager);
}

game_object_c* createObjectFromSave(std::istream& _in, int _flags, object_manager_c* _manager)
{
  uint32_t type = 0, uid = 0;
  if (!(_in >> type >> uid)) throw std::runtime_error(noTypeError);
  const char* name = objectClassName(type, _flags);
  if (!name) throw std::runtime_error(noTypeError);
  const object_type_s& entry = lookUp(name);
  // Passes the registered id, not the one read: under the network flags a record of OBJ_MISSILE is
  // built as shadow_missile_c with that class's id.
  return entry.factory(uid, entry.type, nullptr, nullptr, &_in, _flags, _manager);
}
