// Keys of the hud scripts that must be complete or well-typed to count, and the camera shake that
// ends with the cockpit.

#include "tests/ui/hud/hud_fixture.h"

namespace {

class hud_keys_test : public hud_fixture_c {};

// Two of the four horizon names build no horizon (and nothing reads past the two).
TEST_F(hud_keys_test, AHorizonNeedsAllFourNames)
{
  writeScene("frames.scn", {surfaced("h1", "s1"), surfaced("h2", "s2")});
  writeHud("frames_scene = 'frames.scn'\nhoriz = {'h1', 's1'}\n");
  hud->load("hud.lua");
  ASSERT_NE(hud->getFramesScene(), nullptr);
  for (int part = 0; part < 2; ++part) {
    EXPECT_EQ(hud->getHorizonNode(part), nullptr) << part;
    EXPECT_EQ(hud->getHorizonSurface(part), nullptr) << part;
  }
}

// Within a damage row only the names under number keys are nodes; a name under a text key is not.
TEST_F(hud_keys_test, DamageRowsTakeOnlyTheNamesUnderNumberKeys)
{
  writeScene("plane.scn", {new null_object_c("wing"), new null_object_c("tail")});
  writeFile("plane_hud.lua", "hud = 'plane.scn'\nenergy = {[0] = {'wing', x = 'tail'}}\n");
  writeScene("cockpit.scn", {new null_object_c("wing"), new null_object_c("tail")});
  writeFile("cockpit.lua", "cocpit_destro = {[1] = {x = 'wing', 'tail'}}\n");
  hud->loadCockpit("plane_hud.lua");
  ASSERT_EQ(hud->getDamageNodes(0).size(), 1u);
  EXPECT_EQ(static_cast<null_object_c*>(hud->getDamageNodes(0)[0])->getName(), "wing");
  const float placement[5] = {0, 0, 0, 1, 1};
  hud->loadCockpitScene("cockpit.scn", 1.0f, placement, "cockpit.lua");
  ASSERT_EQ(hud->getCockpitDamageNodes(1).size(), 1u);
  EXPECT_EQ(static_cast<null_object_c*>(hud->getCockpitDamageNodes(1)[0])->getName(), "tail");
}

// An endless shake stops when the cockpit is released.
TEST_F(hud_keys_test, ReleasingTheCockpitEndsTheShake)
{
  level->getClock().gameTime = 20.0;
  hud->startPulse(-1.0f, 0.4f);
  ASSERT_FLOAT_EQ(hud->getPulse(), 0.4f);
  hud->releaseCockpitScene();
  EXPECT_EQ(hud->getPulse(), 0.0f);
}

}  // namespace
