/*
 * Looks up collision masks in a fixed table and copies the level script's surface pairs into the
 * physics world. The two jobs share no state. The second walks a script array of table names,
 * fills one contact record from each named table and hands it to the world at once, so array order
 * decides which record of a repeated pair stays.
 */
#include "game/objects/collision_masks.h"

#include <string>

#include "foundation/script/script.h"
#include "scene/physics/world.h"

namespace {

struct mask_row_s {
  uint32_t category;
  uint32_t mask;
};

// A bit may be named from one side only: 0x8000 names 0x80, but the mask of 0x80 (0x27CF) lacks
// 0x8000.
const mask_row_s MASKS[] = {
    {0x1, 0x890},     {0x2, 0x1890},   {0x4, 0x1090},  {0x8, 0x490},     {0x10, 0x357F},
    {0x20, 0x10},     {0x40, 0x1990},  {0x80, 0x27CF}, {0x100, 0x30D0},  {0x200, 0x480},
    {0x400, 0x1298},  {0x800, 0x2043}, {0x1000, 0x1556}, {0x2000, 0x990}, {0x8000, 0x80},
};

}  // namespace

uint32_t collisionMaskForCategory(uint32_t _category)
{
  // Rows match on equality, not on shared bits, so 0x3 finds neither 0x1 nor 0x2 and gives 0.
  for (const mask_row_s& row : MASKS)
    if (row.category == _category) return row.mask;
  return 0;
}

void readCollisionResponse(script_c& _script, world_c& _world)
{
  for (int i = 0;; ++i) {
    const char* entry = _script.getArrayString(COLLISION_RESPONSE_GLOBAL, i, nullptr);
    if (!entry) break;
    // The text lives in the script's array; keep a copy while the reads below run.
    const std::string name = entry;
    const char* table = name.c_str();

    // A new record for each entry, with every field passed as its own default: a key missing here
    // cannot inherit the previous entry's value.
    surface_parameters_c record;
    const int mat1 = _script.getTableInt(table, "mat1", 0);
    const int mat2 = _script.getTableInt(table, "mat2", 0);
    record.mu = _script.getTableFloat(table, "friction_coeff_0", record.mu);
    record.mu2 = _script.getTableFloat(table, "friction_coeff_1", record.mu2);
    record.bounce = _script.getTableFloat(table, "bouncyness", record.bounce);
    record.bounceVel = _script.getTableFloat(table, "min_bounce_velocity", record.bounceVel);
    record.softErp = _script.getTableFloat(table, "soft_erp", record.softErp);
    record.softCfm = _script.getTableFloat(table, "soft_cfm", record.softCfm);
    record.motion1 = _script.getTableFloat(table, "surface_velocity_0", record.motion1);
    record.motion2 = _script.getTableFloat(table, "surface_velocity_1", record.motion2);
    record.slip1 = _script.getTableFloat(table, "fds_coeff_0", record.slip1);
    record.slip2 = _script.getTableFloat(table, "fds_coeff_1", record.slip2);
    record.pyramidApprox1 = _script.getTableBool(table, "pyramid_approx_0", record.pyramidApprox1);
    record.pyramidApprox2 = _script.getTableBool(table, "pyramid_approx_1", record.pyramidApprox2);
    _world.setSurfaceParameters(static_cast<unsigned>(mat1), static_cast<unsigned>(mat2), record);
  }
}
