// Settings the level reads while it builds its scenery: the detail quality below which placed
// patches keep one level of detail, and the terrain switch that hides static terrain parts.

#include "tests/game/mission/level_app_fixture.h"

#include <memory>

#include "game/mission/level_tables.h"
#include "game/mission/state_game.h"
#include "scene/geom_object.h"

class level_switches_test : public level_app_fixture_c {};

TEST_F(level_switches_test, APlacedPatchKeepsItsDetailFromQualityTwoOn)
{
  const struct {
    int quality, lod;
  } cases[] = {{0, 1}, {1, 1}, {2, 40}, {3, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    start();
    render().lodQuality = c.quality;
    withLevel([&](state_game_c& _level) {
      patch_definition_s definition;
      definition.lod = 40;
      _level.placeTerrainPatch(definition, vec3_c(0, 0, 0), 0.0f);
      ASSERT_EQ(_level.getContent().placedPatches.size(), 1u);
      EXPECT_EQ(_level.getContent().placedPatches.back().definition.lod, c.lod);
    });
  }
}

// A model taken as terrain follows no_terrain only; no_statics leaves it shown.
TEST_F(level_switches_test, AStaticTerrainPartFollowsTheTerrainSwitchOnly)
{
  const struct {
    bool noTerrain, noStatics, shown;
  } cases[] = {{false, false, true}, {false, true, true}, {true, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.noTerrain) + " " + std::to_string(c.noStatics));
    start();
    withLevel([&](state_game_c& _level) {
      // Activation resets the debug settings: set them now.
      app->getSettings().debug.noTerrain = c.noTerrain;
      app->getSettings().debug.noStatics = c.noStatics;
      const color_c grey(0.5f, 0.5f, 0.5f);
      _level.addTerrainPart(geom_object_c::createBox("rock", vec3_c(4, 4, 4), &grey), "rock");
      ASSERT_EQ(_level.getContent().terrainParts.size(), 1u);
      EXPECT_EQ(_level.getContent().terrainParts[0].node->isVisible(), c.shown);
    });
  }
}
