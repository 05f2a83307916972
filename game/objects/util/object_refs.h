#pragma once
// Object references of the save streams: an object is written as its uid (0 for none) and read
// back through the object manager.

#include <cstdint>
#include <istream>

class game_object_c;
class object_manager_c;

// 0 for null or a killed object, else its uid.
uint32_t objectUID(const game_object_c* _object);
// Reads a signed uid: 0, a failed read and a uid of no live object give null.
game_object_c* readObjectRef(std::istream& _in, const object_manager_c& _manager);
