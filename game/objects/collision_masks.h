#pragma once
// Which physical things touch and how their surfaces react: the collision mask of every category
// bit a collider gets, and the contact parameters of surface pairs that the level's
// initialisation script lists in "collision_response".

#include <cstdint>

class script_c;
class world_c;

// The categories a collider of category _category collides with; 0 (nothing) for a value that is
// not one of the known single bits. The table is not symmetric: the collision library tests both
// sides' bits for each pair.
uint32_t collisionMaskForCategory(uint32_t _category);

// The global array of table names that collisionResponse reads.
constexpr const char* COLLISION_RESPONSE_GLOBAL = "collision_response";

// Reads every entry of the global array "collision_response" in order, up to the first that is
// missing or not a string; each names a global table holding "mat1", "mat2" and the contact
// record's keys (missing keys keep their defaults). Each record goes to the world's surface table
// for the pair; later entries replace earlier ones, and a record at the defaults removes the pair.
void readCollisionResponse(script_c& _script, world_c& _world);
