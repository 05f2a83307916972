#pragma once
// The files and the layout of the demo soldier's generated data, shared with the tests that walk
// the soldier over its map.

namespace demo_soldier {

constexpr const char* MODEL = "models/demo_soldier.ent";
constexpr const char* PASSABILITY = "units/demo_soldier_field.png";
// The field: FIELD_CELLS x FIELD_CELLS cells; column WALL_COLUMN is blocked from row 0 up to (not
// including) row WALL_END.
constexpr int FIELD_CELLS = 32;
constexpr int WALL_COLUMN = 16;
constexpr int WALL_END = 8;

}  // namespace demo_soldier
