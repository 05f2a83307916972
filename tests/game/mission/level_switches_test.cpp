// Settings the level reads while it builds its scenery: the detail quality below which placed
// patches keep one level of detail, the terrain switch that hides static terrain parts, and the
// secondary camera whose target each frame clears.

#include "tests/game/mission/level_app_fixture.h"

#include <algorithm>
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

// With the secondary camera on, a frame whose secondary view is active clears that view's target
// of its depth only: the picture drawn into it covers the whole target.
TEST_F(level_switches_test, TheSecondaryViewsTargetIsClearedOfDepthOnly)
{
  for (const bool active : {true, false}) {
    SCOPED_TRACE(active);
    start();
    render().secondaryCam = true;
    withLevel([&](state_game_c& _level) {
      for (int i = 1; i <= 5; ++i) _level.tick(10.0 + 0.01 * i);
      ASSERT_NE(nullptr, platform.lastRenderer);
      platform.lastRenderer->clearedBuffers.clear();
      _level.setSecondaryActive(active);
      _level.tick(10.1);
      const auto& cleared = platform.lastRenderer->clearedBuffers;
      EXPECT_EQ(active ? 1 : 0, std::count(cleared.begin(), cleared.end(), "010"));
    });
  }
}
