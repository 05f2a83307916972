/*
 * Pairs the name of each demo data group with the function that writes its files, in one table
 * that can be walked without naming the groups elsewhere.
 */
#include "tools/demodata/generators.h"

const std::vector<data_generator_s>& dataGenerators()
{
  // Built on the first call and shared by later ones; being static, it outlives the call, so the
  // returned reference does not dangle. Each entry follows the field order of data_generator_s,
  // name then function.
  static const std::vector<data_generator_s> list = {
      {"milestone_a", generateMilestoneA},
      {"menus", generateMenus},
      {"interface", generateInterface},
      {"demo_level", generateDemoLevel},
      {"player_fighter", generatePlayerFighter},
      {"demo_soldier", generateDemoSoldier},
      {"demo_jet", generateDemoJet},
      {"ordnance", generateOrdnance},
      {"demo_helicopter", generateDemoHelicopter},
      {"sky", generateSky},
      {"demo_boats", generateDemoBoats},
      {"dogfight", generateDogfightLevel},
      {"demo_vehicle", generateDemoVehicle},
      {"forest_scenery", generateForestScenery},
      {"world_level", generateWorldLevel},
      {"menu_scene", generateMenuScene},
      {"arena_level", generateArenaLevel},
  };
  return list;
}
