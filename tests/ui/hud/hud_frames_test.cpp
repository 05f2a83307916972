// Target frames, edge arrows, map markers, the candidate and lock, area marks, the colour of new
// frames, and the gauges and readouts of the heads-up model.

#include "tests/ui/hud/hud_fixture.h"

#include <cmath>

#include "app/object/app_object.h"
#include "app/startup/startup_config.h"
#include "scene/material.h"
#include "scene/texture_map.h"

namespace {

class hud_frames_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    writeScene("frames.scn");
    std::unique_ptr<geom_object_c>(surfaced("frame", "f", "green.png"))->save("frame.vo");
    std::string kinds;
    for (const char* key : hud_c::FRAME_KEYS)
      kinds += std::string(key) + " = {'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', 'frame.vo', "
                                  "'frame.vo'}\n";
    writeHud("frames_scene = 'frames.scn'\nreplace_textures = {'pair'}\npair = {'green.png', 'amber.png'}\n" + kinds);
    hudColorAlternate = false;
    hud->load("hud.lua");
    ASSERT_NE(hud->getFramesScene(), nullptr);
    camera = cameras[0]->getCamera();
    camera->setFOV(vec2_c(1.2f, 0.9f));
  }
  // A unit at _position; category 16 is a flying one.
  view_unit_c* unit(const vec3_c& _position, int _iff, uint32_t _category = 8)
  {
    script_c script;
    script.load("o.lua", nullptr, "energy = 10");
    script.call(nullptr, 0);
    auto* made = new view_unit_c(nextUid++, 8, "u", &script, nullptr, 0, level->getObjects());
    made->setPosition(_position);
    made->setIFF(_iff);
    made->setCategory(_category);
    return made;
  }
  void report(std::vector<game_object_c*> _units, const vec3_c& _aim = vec3_c(0, 0, 1000), game_object_c* _target = nullptr,
              bool _lock = false)
  {
    hud->update(_units, 0, 0, _lock, _aim, _aim, _aim, _target, 0, nullptr);
  }
  static std::string textureOf(null_object_c* _node)
  {
    geom_object_c* geometry = dynamic_cast<geom_object_c*>(_node);
    map_c* map = geometry && geometry->countSurfaces() ? geometry->getSurface(0)->getColorMap(0) : nullptr;
    return map ? map->getSource(0.0f).getName() : std::string("<none>");
  }
  camera_c* camera = nullptr;
  uint32_t nextUid = 100;
};

TEST_F(hud_frames_test, EdgeArrowsFollowTheTableInFrontAndBehind)
{
  struct row_s {
    float x, y;
    bool behind;
    float px, py, roll;
    bool beyond;
  };
  const float pi = 3.14159265f;
  const row_s rows[] = {
      {0, 5.7f, false, 0, 2.85f, std::atan2(-0.0f, 5.7f), true},        // top, beyond
      {1, 2, false, 1.425f, 2.85f, std::atan2(-1.0f, 2.0f), false},      // top, on screen
      {7.6f, 1.9f, false, 3.8f, 0.95f, std::atan2(-7.6f, 1.9f), true},  // right
      {2, -5.7f, false, -(-1.0f), -2.85f, std::atan2(-2.0f, -5.7f), true},  // bottom: (-2.85 X / Y, -2.85)
      {-7.6f, 1.9f, false, -3.8f, 0.95f, std::atan2(7.6f, 1.9f), true},  // left
      // Behind: the mirrored edge point, roll atan2(X, -Y), always beyond.
      {1, 2, true, -1.425f, -2.85f, std::atan2(1.0f, -2.0f), true},
      {-7.6f, 1.9f, true, 3.8f, -0.95f, std::atan2(-7.6f, -1.9f), true},
      // On the axis: the bottom edge centre, never NaN.
      {0, 0, false, 0, -2.85f, pi, false},
      {0, 0, true, 0, -2.85f, pi, true},
  };
  for (const row_s& row : rows) {
    const hud_edge_s edge = hud_c::edgeArrow(row.x, row.y, row.behind);
    SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << (row.behind ? " behind" : ""));
    EXPECT_NEAR(edge.point.x, row.px, 1e-5f);
    EXPECT_NEAR(edge.point.y, row.py, 1e-5f);
    EXPECT_NEAR(edge.roll, row.roll, 1e-5f);
    EXPECT_EQ(edge.beyond, row.beyond);
  }
}

TEST_F(hud_frames_test, FramesSitAtTheProjectionAndTargetsBehindShowTheirArrow)
{
  view_unit_c* ahead = unit(vec3_c(0, 0, 100), -1, 16);
  view_unit_c* behind = unit(vec3_c(10, 0, -100), -1, 16);
  view_unit_c* straightBehind = unit(vec3_c(0, 0, -100), -1, 16);
  report({ahead, behind, straightBehind});
  ASSERT_EQ(hud->getFrames().size(), 3u);
  const hud_frame_c& front = *hud->findFrame(int(ahead->getUID()));
  EXPECT_EQ(front.kind, hud_c::KIND_AIR_ENEMY);
  EXPECT_EQ(front.variant, 1);
  EXPECT_NEAR(front.model->getTranslation().x, 0.0f, 1e-4f);
  EXPECT_NEAR(front.model->getTranslation().y, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(front.model->getTranslation().z, 5.2f);
  EXPECT_TRUE(front.model->isVisible());
  EXPECT_FALSE(front.arrow->isVisible());

  const hud_frame_c& back = *hud->findFrame(int(behind->getUID()));
  EXPECT_FALSE(back.model->isVisible());
  ASSERT_TRUE(back.arrow->isVisible());
  const vec3_c projected = hud->project(behind->getPosition());
  const hud_edge_s expected = hud_c::edgeArrow(4 * projected.x, 3 * projected.y, true);
  EXPECT_NEAR(back.arrow->getTranslation().x, expected.point.x, 1e-5f);
  EXPECT_NEAR(back.arrow->getTranslation().y, expected.point.y, 1e-5f);
  EXPECT_NEAR(back.arrow->getRotation().b, expected.roll, 1e-5f);

  const hud_frame_c& axis = *hud->findFrame(int(straightBehind->getUID()));
  EXPECT_TRUE(axis.arrow->isVisible());
  EXPECT_FALSE(std::isnan(axis.arrow->getTranslation().x));
  EXPECT_NEAR(axis.arrow->getTranslation().y, -2.85f, 1e-5f);
}

TEST_F(hud_frames_test, MapMarkersAreHeadingUpAndClampedToTheMapReach)
{
  struct row_s {
    float heading;
    vec3_c offset;
    float mx, mz;
  };
  const row_s rows[] = {
      {0, vec3_c(5000, 0, 1000), 2500, 500},
      {0, vec3_c(-3000, 0, -6000), -1250, -2500},
      {0, vec3_c(100, 0, 200), 100, 200},
      // Facing +x: a unit ahead (at +x) is drawn straight up.
      {3.14159265f / 2, vec3_c(1000, 0, 0), 0, 1000},
  };
  for (const row_s& row : rows) {
    camera->setRotation(hpb_c(row.heading, 0, 0));
    view_unit_c* target = unit(row.offset, -1, 16);
    report({target});
    const hud_frame_c& frame = *hud->findFrame(int(target->getUID()));
    const float k = 0.0004f * hud->getMapScale();
    SCOPED_TRACE(row.offset.x);
    EXPECT_NEAR(frame.marker->getTranslation().x, hud->getMapCentre().x + row.mx * k, 1e-3f);
    EXPECT_NEAR(frame.marker->getTranslation().y, hud->getMapCentre().y + row.mz * k, 1e-3f);
    EXPECT_TRUE(frame.marker->isVisible());
  }
}

TEST_F(hud_frames_test, AFarGroundUnitShowsNothingUntilItBecomesTheCandidate)
{
  view_unit_c* far = unit(vec3_c(0, 0, 300), -1);
  report({far}, vec3_c(0, 0, 1000));
  const hud_frame_c& frame = *hud->findFrame(int(far->getUID()));
  EXPECT_EQ(frame.kind, hud_c::KIND_GROUND_ENEMY);
  EXPECT_FALSE(frame.model->isVisible());
  EXPECT_FALSE(frame.arrow->isVisible());
  EXPECT_FALSE(frame.marker->isVisible());
  // The model sits under the gunsight, so it becomes the candidate and shows.
  hud->updateSights();
  EXPECT_EQ(hud->getCandidateId(), int(far->getUID()));
  EXPECT_EQ(frame.variant, 2);
  EXPECT_TRUE(frame.model->isVisible());
  EXPECT_TRUE(frame.marker->isVisible());
}

TEST_F(hud_frames_test, AreaFramesShowOnlyBeyondTheirRadiusAndTakeFreshIds)
{
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 50), 60), -1);
  EXPECT_FALSE(hud->findFrame(-1)->model->isVisible());
  hud->markOff(-1);
  EXPECT_EQ(hud->findFrame(-1), nullptr);
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 50), 40), -2);
  EXPECT_TRUE(hud->findFrame(-2)->model->isVisible());
  EXPECT_EQ(hud->findFrame(-2)->kind, hud_c::KIND_AREA);
  // Areas stay when the reports change.
  report({});
  EXPECT_NE(hud->findFrame(-2), nullptr);

  hud->load(nullptr);
  EXPECT_EQ(hud->markArea(vec3_c(0, 0, 50), 40), 0);
  EXPECT_TRUE(hud->getFrames().empty());
}

TEST_F(hud_frames_test, MarkedUnitsKeepTheirKindAndLockedAutomaticFramesOutliveTheirReport)
{
  view_unit_c* marked = unit(vec3_c(50, 0, 100), -1);
  view_unit_c* friendUnit = unit(vec3_c(-50, 0, 100), 0, 16);
  report({marked, friendUnit});
  EXPECT_EQ(hud->markObjective(marked), int(marked->getUID()));
  EXPECT_EQ(hud->markObjective(friendUnit), int(friendUnit->getUID()));
  report({marked});
  EXPECT_EQ(hud->findFrame(int(marked->getUID()))->kind, hud_c::KIND_OBJECTIVE_GROUND);
  EXPECT_EQ(hud->findFrame(int(friendUnit->getUID()))->kind, hud_c::KIND_FRIEND);

  // An automatic frame under the sight is locked while the trigger is held.
  view_unit_c* target = unit(vec3_c(0, 0, 100), -1, 16);
  report({target}, vec3_c(0, 0, 1000), nullptr, true);
  hud->updateSights();  // candidate
  hud->updateSights();  // locked
  EXPECT_EQ(hud->getLockedId(), int(target->getUID()));
  EXPECT_EQ(hud->findFrame(int(target->getUID()))->variant, 3);
  report({});
  ASSERT_NE(hud->findFrame(int(target->getUID())), nullptr);

  // A dead unit's frame goes at the next sights update; marking it is refused.
  target->setEnergy(0.0f, 0.0f);
  hud->updateSights();
  EXPECT_EQ(hud->findFrame(int(target->getUID())), nullptr);
  EXPECT_EQ(hud->getLockedId(), 0);
  EXPECT_EQ(hud->markObjective(target), 0);
  EXPECT_EQ(hud->markObjective(nullptr), 0);
}

TEST_F(hud_frames_test, FramesMadeAfterToggleColorShowTheAlternateTextures)
{
  view_unit_c* first = unit(vec3_c(0, 0, 100), -1, 16);
  report({first});
  EXPECT_EQ(textureOf(hud->findFrame(int(first->getUID()))->model.get()), "green.png");
  hud->toggleColor();
  view_unit_c* later = unit(vec3_c(10, 0, 100), -1, 16);
  report({first, later});
  const hud_frame_c& made = *hud->findFrame(int(later->getUID()));
  EXPECT_EQ(textureOf(made.model.get()), "amber.png");
  EXPECT_EQ(textureOf(made.arrow.get()), "amber.png");
  EXPECT_EQ(textureOf(made.marker.get()), "amber.png");
  hud->toggleColor();
}

class hud_gauges_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    std::vector<null_object_c*> nodes;
    for (const char* name : {"tens", "units", "coarse", "fine", "needle", "wing"})
      nodes.push_back(new null_object_c(name));
    // Shown and hidden nodes must be drawable: a plain null object is never visible.
    for (const char* name : {"g1", "g1on", "g1alt"}) nodes.push_back(surfaced(name, "s"));
    writeScene("plane.scn", nodes);
    writeFile("plane_hud.lua", "hud = 'plane.scn'\nammo_x_ = 'tens'\nammo__x = 'units'\naltitude_gruba = 'coarse'\n"
                               "altitude_chuda = 'fine'\nspeed = 'needle'\nenergy = {[3] = {'wing'}}\n"
                               "weapons = {'w1'}\nw1 = {'g1', 'g1on', 'g1alt'}\n" +
                                   more);
    hud->loadCockpit("plane_hud.lua");
    ASSERT_NE(hud->getHudScene(), nullptr);
  }
  entity_c* node(const char* _name)
  {
    for (int i = 0; i < hud->getHudScene()->countObjects(); ++i)
      if (hud->getHudScene()->getObject(i)->getName() == _name) return hud->getHudScene()->getObject(i);
    return nullptr;
  }
  std::string more;
};

TEST_F(hud_gauges_test, CountersAltitudeAndDamageRowsSetTheirNodes)
{
  struct ammo_s {
    int count;
    float tens, units;
  };
  for (const ammo_s& row : {ammo_s{7, 0.0f, 0.7f}, ammo_s{123, 0.2f, 0.3f}}) {
    hud->setAmmoCounter(row.count);
    EXPECT_NEAR(node("tens")->getTime(), row.tens, 1e-6f) << row.count;
    EXPECT_NEAR(node("units")->getTime(), row.units, 1e-6f) << row.count;
  }
  hud->setAltitudeGauge(2450);
  EXPECT_NEAR(node("coarse")->getTime(), 0.45f, 1e-5f);
  EXPECT_NEAR(node("fine")->getTime(), 0.5f, 1e-5f);

  hud->setDamageIndicator(3, 0.25f);
  EXPECT_NEAR(node("wing")->getTime(), 0.75f, 1e-6f);
  hud->setDamageIndicator(14, 0.0f);
  hud->setDamageIndicator(-1, 0.0f);
  EXPECT_NEAR(node("wing")->getTime(), 0.75f, 1e-6f);

  // No `speed_max`: the needle stays at its start instead of dividing by 0.
  hud->setSpeedGauge(300);
  EXPECT_EQ(node("needle")->getTime(), 0.0f);
}

TEST_F(hud_gauges_test, ASlotBeyondTheLastIsStoredAndChangesNoNode)
{
  hud->selectWeapon(0);
  EXPECT_TRUE(static_cast<null_object_c*>(node("g1on"))->isVisible());
  hud->selectWeapon(4);
  EXPECT_EQ(hud->getSelectedWeapon(), 4);
  EXPECT_TRUE(static_cast<null_object_c*>(node("g1on"))->isVisible());
  hud->setWeaponState(2);
  EXPECT_FALSE(static_cast<null_object_c*>(node("g1alt"))->isVisible());
  hud->selectWeapon(0);
  hud->setWeaponState(2);
  EXPECT_TRUE(static_cast<null_object_c*>(node("g1alt"))->isVisible());
  EXPECT_FALSE(static_cast<null_object_c*>(node("g1on"))->isVisible());
}

TEST_F(hud_gauges_test, APulseFadesAndAnEndlessOneKeepsItsStrength)
{
  level->getClock().gameTime = 20.0;
  hud->startPulse(-1.0f, 0.4f);
  level->getClock().gameTime = 500.0;
  EXPECT_FLOAT_EQ(hud->getPulse(), 0.4f);
  hud->startPulse(2.0f, 1.0f);
  level->getClock().gameTime = 501.0;
  EXPECT_NEAR(hud->getPulse(), 0.25f, 1e-5f);
  level->getClock().gameTime = 503.0;
  EXPECT_EQ(hud->getPulse(), 0.0f);
  level->getClock().gameTime = 501.0;
  EXPECT_EQ(hud->getPulse(), 0.0f);  // ended for good
}

TEST_F(hud_gauges_test, ReadoutsAreFormattedFromTheStringTable)
{
  writeFile("strings.txt", "[e,615]Energy\n[v,611]km/h\n[h,612]m\n[w,613]Weapon\n[g,602]Gun\n[a,614]Ammo\n");
  app_c::getInstance()->loadAppStrings();
  hud_c::flight_data_s data;
  data.energy = 80;
  data.speed = 300;
  data.altitude = 1200;
  data.weaponKind = 2;
  data.ammo = 55;
  hud->setFlightData(data);
  const float vel = startup_config_c::get().getPlayerVel(), alt = startup_config_c::get().getPlayerAlt();
  EXPECT_EQ(hud->getFlightText(), wstring_c("Energy 80\n" + std::to_string(int(300 * vel)) + " km/h\n" +
                                            std::to_string(int(1200 * alt)) + " m"));
  EXPECT_EQ(hud->getWeaponText(), wstring_c(std::string("Weapon Gun\nAmmo 55")));
}

TEST_F(hud_gauges_test, ReadoutsAreDrawnOnlyWithProfilerStatsAndNothingWithNoLayers)
{
  writeHud();  // one text style
  hud->load("hud.lua");
  hud_c::flight_data_s data;
  data.energy = 80;
  hud->setFlightData(data);
  app_settings_s& settings = app_c::getInstance()->getSettings();
  const auto drawn = [&](bool _displayOn) {
    textPlatform.renderer->texts.clear();
    hud->render(false, _displayOn);
    return textPlatform.renderer->texts.size();
  };
  settings.debug.showProfilerStats = false;
  EXPECT_EQ(drawn(true), 0u);
  settings.debug.showProfilerStats = true;
  EXPECT_GT(drawn(true), 0u);  // flight and weapon readouts (with their shadows)
  settings.debug.noHud = 0;
  EXPECT_EQ(drawn(true), 0u);
  EXPECT_EQ(drawn(false), 0u);
  settings.debug.noHud = 15;
  settings.debug.showProfilerStats = false;
}

}  // namespace
