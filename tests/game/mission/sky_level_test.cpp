// The sky in a running level: the clouds, borders and trails that main/ installs, made through the
// level's script methods, moved by its tick and gone with its scene.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "game/mission/game_level_frame.h"
#include "game/mission/sky/border.h"
#include "game/mission/sky/clouds.h"
#include "game/mission/sky/managed_trails.h"
#include "game/mission/state_game.h"
#include "render/image/image.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "tests/game/mission/fakes.h"

namespace {

// Installs the sky's real pieces in the fixture's level: clouds, a trail manager and a border
// maker, next to the game's own frame services. The tests act through the level's methods and read
// the results through the two pointers kept here.
class sky_level_test : public level_fixture_c {
protected:
  void extendBridges(level_bridges_s& _bridges) override
  {
    // The game's frame services fade the borders.
    _bridges.frame = std::make_unique<game_level_frame_c>();
    // The plain pointer is taken before the move, because the bridges own the object afterwards;
    // the trail manager below is handled the same way.
    auto made = std::make_unique<clouds_c>([] { return 3; });
    clouds = made.get();
    _bridges.services.clouds = std::move(made);
    auto manager = std::make_unique<trail_manager_c>();
    trails = manager.get();
    _bridges.services.trails = std::move(manager);
    // Borders come from a maker, not a ready object, so one level can hold several. Since it
    // builds border_c, the tests may cast what getBorders() holds down to that type.
    _bridges.services.makeBorder = [](const char* _image, const vec3_c& _centre, const vec3_c& _size,
                                      const char* _texture) -> std::unique_ptr<level_border_c> {
      return std::make_unique<border_c>(_image, _centre, _size, _texture);
    };
  }
  // Encodes an image of one byte value as a PNG in memory and puts it into the fake file system
  // under its name, so a border finds its picture without a file on disk.
  void writeImage(const char* _name, int _width, int _height, uint8_t _value)
  {
    image_c image(_width, _height, FORMAT_X8R8G8B8);
    std::fill(image.getPixels(), image.getPixels() + image.getDataSize(), _value);
    std::vector<uint8_t> bytes;
    image.saveToMemory(bytes, image_c::TYPE_PNG, 1.0f, _name);
    // The iterator pair carries the length, so zero bytes inside the PNG do not cut the string
    // short.
    fs.files[_name] = std::string(bytes.begin(), bytes.end());
  }

  // Not owned; null until extendBridges() has run.
  clouds_c* clouds = nullptr;
  trail_manager_c* trails = nullptr;
};

}  // namespace

TEST_F(sky_level_test, TheTickMovesCloudsTrailsAndBordersAndTheSceneLeavesWithNothingOfThem)
{
  // The tables refer to each other by name: cloud_patterns lists 'wide', whose parts field names
  // 'wide_parts', which lists 'w1'.
  fs.files["levels\\initialize.lua"] =
      "cloud_patterns = { 'wide' }\n"
      "wide = { name = 'wide', shader = 'fx/cloud.fx', parts = 'wide_parts' }\n"
      "wide_parts = { 'w1' }\n"
      "w1 = { count = 12, pos_min = {-400, -300, 0}, pos_max = {400, 300, 0}, sca_min = 10, sca_max = 20 }\n";
  writeImage("border.png", 9, 9, 200);
  start();
  level->gameArea(vec3_c(-2000, -100, -3000), vec3_c(2000, 1500, 3000), 4);
  ASSERT_EQ(clouds->getPatterns().size(), 1u);
  level->addCloudsLayer("wide", 4, 800, 1200, nullptr, 0.0f, 99);
  ASSERT_EQ(clouds->getLayers().size(), 1u);
  level->addBorderOrSomething("border.png", vec3_c(0, 0, 0), vec3_c(2000, 50, 2000), "fence.dds");
  ASSERT_EQ(level->getBorders().size(), 1u);
  scene_c* scene = level->getScene();
  ASSERT_NE(scene, nullptr);
  // The name holds the trail's parameters: 8 samples, width 1, lifetime 2, distance 5, then
  // texture and shader, with '#' read as '/'. The scene owns the null.
  null_object_c* null = static_cast<null_object_c*>(scene->addObject(new null_object_c("[Trail 8 1 2 5 t.dds fx#trail.fx]")));
  // A new manager numbers its trails from 7.
  EXPECT_EQ(level->createTrails(null), 7);

  camera_c* camera = cameras[0]->getCamera();
  camera->setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  runFirstTicks();
  // Steps of 0.05 s stay below the 0.2 s at which the level's clock caps a frame.
  for (int i = 0; i < 5; ++i) level->tick(10.1 + 0.05 * i);
  EXPECT_FALSE(clouds->getLayers()[0]->cells.empty());
  ASSERT_EQ(trails->getTrails().count(7), 1u);
  // Ribbons exist only after an update with the camera less than 500 units from the null.
  EXPECT_NE(trails->getTrails().at(7)->getRibbons(), nullptr);
  const border_c& border = static_cast<const border_c&>(*level->getBorders()[0]);
  ASSERT_FALSE(border.getPieces().empty());
  EXPECT_NE(border.getPieces()[0]->getSurface(0)->getShader()->findParameter("fade_out"), nullptr);

  // The level's save carries the layer and the border.
  std::ostringstream saved;
  clouds->save(saved);
  // The null pointer passed as the layer's fifth argument is written as an empty string.
  EXPECT_EQ(saved.str(), "ADDCLOUDSLAYER \"wide\" 4 800 1200 \"\" 0 99\n");

  // The level's "ADDBORDER " line, from the values it kept, is the border's own.
  ASSERT_EQ(level->getBorderRecords().size(), 1u);
  const state_game_c::border_record_s& record = level->getBorderRecords()[0];
  std::ostringstream levelLine, borderLine;
  // Despite their names, corner1 and corner2 hold the centre and size given to
  // addBorderOrSomething(), as the literal line below shows.
  writeBorderLine(levelLine, record.image, record.corner1, record.corner2, record.texture);
  border.saveLine(borderLine);
  EXPECT_EQ(levelLine.str(), borderLine.str());
  EXPECT_EQ(borderLine.str(), "ADDBORDER \"border.png\" 0 0 0 2000 50 2000 \"fence.dds\"\n");

  // Leaving the level empties the cloud and trail services but does not destroy them, so both
  // pointers can still be read. The references to the border and its record are not used past this
  // point.
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getScene(), nullptr);
  EXPECT_TRUE(clouds->getLayers().empty());
  EXPECT_TRUE(trails->getTrails().empty());
}

TEST_F(sky_level_test, WithoutAnInstalledCloudServiceAddingALayerStillFails)
{
  // These bridges do not pass through extendBridges(), so they carry no cloud service.
  level_bridges_s bridges;
  state_game_c bare(std::move(bridges));
  EXPECT_THROW(bare.addCloudsLayer("wide", 4, 800, 1200, nullptr, 0.0f, 99), std::runtime_error);
}

// Paused, neither clouds nor trails move; under a camera animation the clouds go on and the
// trails wait; the borders follow the camera every frame.
TEST_F(sky_level_test, PauseStopsCloudsAndTrailsACameraAnimationOnlyTrailsAndBordersAlwaysFade)
{
  fs.files["levels\\initialize.lua"] =
      "cloud_patterns = { 'wide' }\n"
      "wide = { name = 'wide', shader = 'fx/cloud.fx', parts = 'wide_parts' }\n"
      "wide_parts = { 'w1' }\n"
      "w1 = { count = 12, pos_min = {-400, -300, 0}, pos_max = {400, 300, 0}, sca_min = 10, sca_max = 20 }\n";
  writeImage("border.png", 9, 9, 200);
  start();
  level->gameArea(vec3_c(-2000, -100, -3000), vec3_c(2000, 1500, 3000), 4);
  cameras[0]->getCamera()->setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  runFirstTicks();
  scene_c* scene = level->getScene();
  // The first two flags are set on the level, the last two are what must have moved. Borders have
  // no column because they are expected to fade in all three rows.
  const struct {
    const char* what;
    bool paused, animation, clouds, trails;
  } cases[] = {
      {"paused", true, false, false, false},
      {"camera animation", false, true, true, false},
      {"running", false, false, true, true},
  };
  // Declared outside the loop so that real time keeps rising from row to row: 11.05 to 11.15, then
  // 11.20 to 11.30, then 11.35 to 11.45.
  double now = 11.0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    level->pause(c.paused);
    level->setCameraAnimation(c.animation);
    // A fresh layer, trail and border, seen by nothing yet.
    level->addCloudsLayer("wide", 4, 800, 1200, nullptr, 0.0f, 99);
    // The layers of earlier rows stay in the list, so the last one is taken; an older one may
    // already have cells.
    const cloud_layer_c& layer = *clouds->getLayers().back();
    null_object_c* null = static_cast<null_object_c*>(scene->addObject(new null_object_c("[Trail 8 1 2 5 t.dds fx#trail.fx]")));
    const int id = level->createTrails(null);
    level->addBorderOrSomething("border.png", vec3_c(0, 0, 0), vec3_c(2000, 50, 2000), "fence.dds");
    const border_c& border = static_cast<const border_c&>(*level->getBorders().back());
    // One tick would not do: the first after a pause swallows the paused time and leaves the game
    // clock standing.
    for (int i = 0; i < 3; ++i) level->tick(now += 0.05);
    EXPECT_EQ(!layer.cells.empty(), c.clouds);
    ASSERT_EQ(trails->getTrails().count(id), 1u);
    EXPECT_EQ(trails->getTrails().at(id)->getRibbons() != nullptr, c.trails);
    EXPECT_NE(border.getPieces()[0]->getSurface(0)->getShader()->findParameter("fade_out"), nullptr);
    // The trail lets go of its null first, as the null is deleted on the next line; removeObject()
    // only hands it back to the caller.
    trails->removeTrail(id);
    delete scene->removeObject(null);
  }
  level->pause(false);
  level->setCameraAnimation(false);
}
