#pragma once
// The process-wide registry of game-object classes: class names (case-sensitive) to a factory
// and a type id. Object scripts name their class in the global "type", saved records by type id.
// Filled once at start-up and never emptied while the game runs.

#include <cstdint>
#include <istream>
#include <string>

class game_object_c;
class object_manager_c;
class script_c;

// Builds the class with the seven constructor arguments of game_object_c.
using object_factory_t = game_object_c* (*)(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script,
                                            std::istream* _in, int _flags, object_manager_c* _manager);

template <class T>
game_object_c* makeGameObject(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                              int _flags, object_manager_c* _manager)
{
  return new T(_uid, _type, _name, _script, _in, _flags, _manager);
}

extern const char* const noTypeError;            // "No 'type' in object script"
extern const char* const typeNotRegisteredError; // "Object type not registered: %s"
extern const char* const cannotRegisterError;    // "Can't register object type: %s"

// Adds the class; a name already present throws std::runtime_error cannotRegisterError.
void registerObjectType(const char* _name, uint32_t _type, object_factory_t _factory);
// Registers the class the first time it is called with this flag; later calls change nothing.
void registerObjectTypeOnce(bool& _done, const char* _name, uint32_t _type, object_factory_t _factory);
bool isObjectTypeRegistered(const char* _name);
// Empties the registry. Only tests call it; the game never empties the registry.
void resetObjectTypesForTests();

// The class name of a type id, null for an id of no class.
const char* objectTypeName(uint32_t _type);
// The name of the network ghost for fighters and projectiles (missiles, bombs, torpedoes) under the
// network flags.
const char* objectClassName(uint32_t _type, int _flags);
// True when the id has a name equal to _text (case-sensitive).
bool isObjectTypeName(uint32_t _type, const char* _text);

// How the reports of a unit script's mistyped values name the object: object "<name>".
std::string objectReader(const char* _name);
// The class of the script's global "type", made with flags 0 and no stream; the script's reader
// becomes the object (objectReader). Throws std::runtime_error noTypeError or
// typeNotRegisteredError.
game_object_c* createObjectFromScript(const char* _name, script_c& _script, uint32_t _uid, object_manager_c* _manager);
// The type id and uid of an object line, then the class reads the rest of the record.
game_object_c* createObjectFromSave(std::istream& _in, int _flags, object_manager_c* _manager);
