// The game's own registration of its unit classes, as a level makes it.

#include <gtest/gtest.h>

#include "game/mission/object_type_registration.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_types.h"

TEST(object_type_registration_test, GroundVehiclesJoinBesideBoatsAndPeopleOnFootUnderTheirNameAndTypeId)
{
  registerObjectTypes();
  // Registering again is harmless: each class joins once.
  registerObjectTypes();
  struct case_s {
    const char* name;
    uint32_t type;
  };
  for (const case_s& test : {case_s{"vehicle_c", OBJ_VEHICLE}, case_s{"boat_c", OBJ_BOAT},
                             case_s{"creature_c", OBJ_CREATURE}}) {
    EXPECT_TRUE(isObjectTypeRegistered(test.name)) << test.name;
    EXPECT_STREQ(test.name, objectTypeName(test.type)) << test.name;
  }
  EXPECT_EQ(8u, static_cast<uint32_t>(OBJ_VEHICLE));
}
