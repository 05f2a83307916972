// The level's surroundings: the ambient scene file taken apart into the level scene, water sheets
// cut out of a mask image, the music tracks with their ids and their sound sources, and the game's
// frame services keeping that scenery on the game time and the sun's flares and the rain with the
// camera.

#include "tests/game/mission/level_app_fixture.h"

#include <boost/filesystem/exception.hpp>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/sound/room.h"
#include "app/sound/sound_source.h"
#include "app/sound/sound_system.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "game/mission/game_level_frame.h"
#include "game/objects/level_effects.h"
#include "render/image/image.h"
#include "render/image/texture_image.h"
#include "render/scene_drawing/water_surface.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/mesh.h"
#include "scene/object_stream.h"
#include "scene/shader.h"
#include "scene/sprite.h"
#include "scene/texture_map.h"
#include "tests/foundation/stream_capture.h"

namespace {

constexpr float DEGREE = 3.14159265f / 180.0f;

}  // namespace

class ambient_scene_test : public level_app_fixture_c {
protected:
  static void writeScene(const char* _name, const scene_c& _scene)
  {
    ofs_file_c out(_name);
    writeObject(out, &_scene);
    out.close();
  }
  // A mask image: '#' is white (water), 'h' grey 128 (water), 'l' grey 127 (dry), any other
  // character black; rows top down.
  static void writeMask(const char* _name, const std::vector<std::string>& _rows)
  {
    image_c image(int(_rows[0].size()), int(_rows.size()), FORMAT_X8R8G8B8);
    uint8_t* pixels = image.getPixels();
    for (size_t y = 0; y < _rows.size(); ++y)
      for (size_t x = 0; x < _rows[y].size(); ++x)
        for (int c = 0; c < 4; ++c) pixels[y * image.getRowSize() + x * 4 + c] = grey(_rows[y][x]);
    image.save(_name, image_c::TYPE_PNG, 1.0f);
  }
  static uint8_t grey(char _c) { return _c == '#' ? 255 : _c == 'h' ? 128 : _c == 'l' ? 127 : 0; }
  static const q7e::mesh_c& sheetMesh(const state_game_c& _level, size_t _index)
  {
    const geom_object_c* sheet = dynamic_cast<const geom_object_c*>(_level.getWaters().at(_index).object);
    return *sheet->getModel(0)->getGeometrySource().getMeshes().at(0);
  }
};

// --- Music tracks.

TEST_F(ambient_scene_test, MusicIdsStartAt10AndAgainAfterTheLevelIsLeft)
{
  withLevel([&](state_game_c& _level) {
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(_level.loadMusic("music/a.ogg"), 10);
      EXPECT_EQ(_level.loadMusic("music/b.ogg"), 11);
      EXPECT_EQ(_level.loadMusic(""), 0);
      EXPECT_EQ(_level.loadMusic(nullptr), 0);
      ASSERT_EQ(_level.getMusicTracks().size(), 2u);
      EXPECT_EQ(_level.getMusicTracks()[1].path, "music/b.ogg");
      // Silent, looping, streamed and mixed in the application's environment until played.
      const sound_source_c* source = _level.getMusicTrack(11)->getSource();
      EXPECT_TRUE(source->isLooping());
      EXPECT_TRUE(source->isStreamed());
      EXPECT_EQ(source->getGain(), 0.0f);
      EXPECT_EQ(source->getPriority(), 1.0f);
      EXPECT_EQ(source->getRoom(), app->getEnvironment());
      EXPECT_EQ(_level.getMusicTrack(12), nullptr);
      _level.deactivate();
      EXPECT_TRUE(_level.getMusicTracks().empty());
      _level.activate(const_cast<char*>("m.lua"));
    }
  });
}

TEST_F(ambient_scene_test, WithoutSoundNoTrackIsLoaded)
{
  platform.soundMissing = true;
  start();
  ASSERT_EQ(app->getEnvironment(), nullptr);
  withLevel([](state_game_c& _level) {
    EXPECT_EQ(_level.loadMusic("music/a.ogg"), 0);
    EXPECT_TRUE(_level.getMusicTracks().empty());
  });
}

// The application deletes its environment with whatever sources are left in it: the level takes
// its tracks back first and deletes them itself when it is left.
TEST_F(ambient_scene_test, ChangingTheSoundSystemWithTracksLoadedLeavesThemToTheLevel)
{
  withLevel([&](state_game_c& _level) {
    _level.loadMusic("music/a.ogg");
    _level.loadMusic("music/b.ogg");
    _level.setMusic(_level.getMusicTrack(10));
    app->changeVideoAndSound(nullptr, 0);
    EXPECT_EQ(_level.getMusicTrack(10)->getSource()->getRoom(), nullptr);
    _level.getMusicTrack(10)->setGain(0.5f);
    EXPECT_EQ(_level.loadMusic("music/c.ogg"), 12);
  });
}

// --- Water sheets.

TEST_F(ambient_scene_test, WaterNeedsBothPathsAndASizeOfAtLeast10)
{
  writeMask("mask.png", {"#"});
  withLevel([](state_game_c& _level) {
    const int objects = _level.getScene()->countObjects();
    _level.addWater("mask.png", 9.9f, "fx/water.fx");
    _level.addWater("mask.png", NAN, "fx/water.fx");
    _level.addWater("mask.png", 100.0f, "");
    _level.addWater("", 100.0f, "fx/water.fx");
    _level.addWater(nullptr, 100.0f, nullptr);
    EXPECT_TRUE(_level.getWaters().empty());
    EXPECT_EQ(_level.getScene()->countObjects(), objects);
    _level.addWater("mask.png", 10.0f, "fx/water.fx");
    EXPECT_EQ(_level.getWaters().size(), 1u);
  });
}

TEST_F(ambient_scene_test, ASeventeenthWaterSheetIsAScriptErrorBeforeItsMaskIsRead)
{
  writeMask("mask.png", {"#"});
  withLevel([](state_game_c& _level) {
    for (int i = 0; i < 16; ++i) _level.addWater("mask.png", 10.0f, "fx/water.fx");
    ASSERT_EQ(_level.getWaters().size(), 16u);
    const int objects = _level.getScene()->countObjects();
    // The mask is missing: a bound checked after the read would fail as a missing file instead.
    try {
      _level.addWater("missing.png", 10.0f, "fx/water.fx");
      ADD_FAILURE() << "a seventeenth sheet was taken";
    } catch (const std::length_error& _error) {
      EXPECT_STREQ(_error.what(), "addWater: a level holds at most 16 water sheets");
    }
    EXPECT_EQ(_level.getWaters().size(), 16u);
    EXPECT_EQ(_level.getScene()->countObjects(), objects);
  });
}

TEST_F(ambient_scene_test, ASixtyFifthMusicTrackIsAScriptErrorAndAFreshLevelLoadsAgain)
{
  withLevel([&](state_game_c& _level) {
    for (int i = 0; i < 64; ++i) ASSERT_EQ(_level.loadMusic("music/a.ogg"), 10 + i);
    try {
      _level.loadMusic("music/b.ogg");
      ADD_FAILURE() << "a 65th track was taken";
    } catch (const std::length_error& _error) {
      EXPECT_STREQ(_error.what(), "loadMusic: a level holds at most 64 music tracks");
    }
    EXPECT_EQ(_level.getMusicTracks().size(), 64u);
    _level.deactivate();
    _level.activate(const_cast<char*>("m.lua"));
    EXPECT_EQ(_level.loadMusic("music/a.ogg"), 10);
  });
}

TEST_F(ambient_scene_test, AMaskNamedOutsideTheDataRootFailsAsAMissingFile)
{
  // The mask is there, but named by a path that leads out of the data root (as a level script or
  // a save could name it): refused with one log line, as a missing file, and no sheet is made.
  writeMask("mask.png", {"#"});
  const std::string absolute = std::filesystem::absolute("mask.png").string();
  withLevel([&](state_game_c& _level) {
    const int objects = _level.getScene()->countObjects();
    for (const std::string& name : {absolute, std::string("levels/../../mask.png")}) {
      SCOPED_TRACE(name);
      log_capture_c log;
      try {
        _level.addWater(name.c_str(), 50.0f, "fx/water.fx");
        ADD_FAILURE() << "a sheet was made";
      } catch (const boost::filesystem::filesystem_error& _error) {
        EXPECT_EQ(_error.code().value(), fsErrorCode(not_found));
      }
      EXPECT_EQ(log.str(), std::string(dataPathRefusedText) + name + "\n");
    }
    EXPECT_TRUE(_level.getWaters().empty());
    EXPECT_EQ(_level.getScene()->countObjects(), objects);
  });
}

TEST_F(ambient_scene_test, AMaskWithoutWaterGivesAnEmptySheetThatIsStillRecorded)
{
  writeMask("dry.png", {"...", "..."});
  withLevel([](state_game_c& _level) {
    _level.addWater("dry.png", 50.0f, "fx/water.fx");
    ASSERT_EQ(_level.getWaters().size(), 1u);
    const state_game_c::water_record_s& record = _level.getWaters()[0];
    EXPECT_EQ(record.mask, "dry.png");
    EXPECT_EQ(record.size, 50.0f);
    EXPECT_EQ(record.effect, "fx/water.fx");
    ASSERT_NE(record.object, nullptr);
    EXPECT_EQ(record.object->getOwner(), _level.getScene());
    EXPECT_EQ(record.object->getName(), "(water dry.png 50 fx/water.fx)");
    EXPECT_TRUE(sheetMesh(_level, 0).positions.empty());
    EXPECT_TRUE(sheetMesh(_level, 0).indices.empty());
  });
}

TEST_F(ambient_scene_test, AMaskPixelOf128IsWaterAnd127IsNot)
{
  writeMask("edge.png", {"hl"});
  withLevel([](state_game_c& _level) {
    _level.addWater("edge.png", 20.0f, "fx/water.fx");
    const q7e::mesh_c& mesh = sheetMesh(_level, 0);
    ASSERT_EQ(mesh.indices.size(), 6u);
    for (const vec3_c& p : mesh.positions) EXPECT_LE(p.x, 0.0f);
  });
}

TEST_F(ambient_scene_test, WaterCellsShareCornersAndTheLastRowLiesAtTheLowestZ)
{
  // Water in the top-left cell and the two left cells of the bottom row.
  writeMask("lake.png", {"#..", "##."});
  withLevel([&](state_game_c& _level) {
    _level.addWater("lake.png", 30.0f, "fx/water.fx");
    const q7e::mesh_c& mesh = sheetMesh(_level, 0);
    EXPECT_EQ(mesh.positions.size(), 8u);
    EXPECT_EQ(mesh.indices.size(), 18u);
    const aa_box_c box = mesh.computeBoundingBox();
    EXPECT_FLOAT_EQ(box.min.x, -15.0f);
    EXPECT_FLOAT_EQ(box.max.x, 5.0f);
    EXPECT_FLOAT_EQ(box.min.z, -15.0f);
    EXPECT_FLOAT_EQ(box.max.z, 15.0f);
    EXPECT_EQ(box.max.y, 0.0f);
    // The cell (1, 1) of the image's top row is dry: no vertex at its far corner (5, 15).
    for (const vec3_c& p : mesh.positions) EXPECT_FALSE(p.x == 5.0f && p.z == 15.0f);
    // Every triangle faces up like the engine's flat quads.
    for (size_t t = 0; t < mesh.indices.size(); t += 3) {
      const vec3_c a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                   c = mesh.positions[mesh.indices[t + 2]];
      const float crossY = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
      EXPECT_GT(crossY, 0.0f) << t;
    }
    app->getSettings().debug.noWater = true;
    _level.applyWaterSettings();
    EXPECT_FALSE(_level.getWaters()[0].object->isVisible());
  });
}

// --- The ambient scene.

class ambient_file_test : public ambient_scene_test {
protected:
  void SetUp() override
  {
    ambient_scene_test::SetUp();
    scene_c file("ambient");
    file.setAmbientColor(color_c(0.1f, 0.2f, 0.3f));
    file.setAmbientIntensity(0.5f);
    file.getFog().mode = 1;
    file.getFog().color = color_c(0.5f, 0.6f, 0.7f);
    file.getFog().start = 100.0f;
    file.getFog().end = 900.0f;
    file.setFlags(null_object_c::FOG, true);
    file.addPreprocess("fx/sky.fx");
    file.setEnvironmentMap("sky/env.dds");
    file.setReflectionMap("sky/refl.dds");
    for (const char* name : {"sun", "moon"}) {
      light_c* light = file.addLight(new light_c(name));
      light->setColor(color_c(1.0f, 0.5f, 0.25f));
      light->enableShadowsProducing(true);
      light->setShadowColor(color_c(1, 1, 1));
      light->setShadowIntensity(1.0f);
    }
    file.getLight(0)->setRotation(hpb_c(0.0f, 5.0f * DEGREE, 0.0f));
    file.getLight(1)->setRotation(hpb_c(0.0f, 40.0f * DEGREE, 0.0f));
    const color_c blue(0, 0, 1);
    geom_object_c* water = geom_object_c::createQuad("WATER_sea", 100.0f, 2, &blue);
    water->getSurface(0)->setShader("fx/water.fx");
    file.addObject(water);
    file.addObject(new null_object_c("waterfall"));
    file.addObject(new flare_c("sun_flare"));
    file.addObject(geom_object_c::createBox("house", vec3_c(1, 1, 1), &blue));
    writeScene("ambient.scn", file);
  }
};

TEST_F(ambient_file_test, LightsKeepTheirColourWithSoftShadowsAndTheSunNotBelow15Degrees)
{
  start();
  render().shadows = true;
  withLevel([](state_game_c& _level) {
    scene_c& scene = *_level.getScene();
    scene.addLight(new light_c("old"));
    _level.loadAmbientScene("ambient.scn", 0.0f);
    EXPECT_EQ(_level.getAmbientSceneName(), "ambient.scn");
    ASSERT_EQ(scene.countLights(), 2);
    for (int n = 0; n < 2; ++n) {
      const light_c& light = *scene.getLight(n);
      EXPECT_EQ(light.getColor().r, 1.0f);
      EXPECT_EQ(light.getColor().g, 0.5f);
      EXPECT_EQ(light.getColor().b, 0.25f);
      EXPECT_EQ(light.getShadowColor().r, 0.0f);
      EXPECT_EQ(light.getShadowColor().g, 0.0f);
      EXPECT_EQ(light.getShadowColor().b, 0.0f);
      EXPECT_FLOAT_EQ(light.getShadowIntensity(), 0.3f);
      EXPECT_EQ(light.isProducingShadows(), n == 0) << n;
    }
    EXPECT_EQ(scene.getLight(0)->getName(), "sun");
    EXPECT_FLOAT_EQ(scene.getLight(0)->getRotation().p, 0.2617994f);
    EXPECT_NEAR(scene.getLight(1)->getRotation().p, 40.0f * DEGREE, 1e-5f);
    // The sun's direction as the file gave it.
    EXPECT_NEAR(_level.getSunDirection().y, -std::sin(5.0f * DEGREE), 1e-5f);
    vec3_c direction;
    ASSERT_TRUE(_level.getLightDirection(direction));
    EXPECT_NEAR(direction.y, -std::sin(15.0f * DEGREE), 1e-5f);
    // Statics are shown while no_statics is off.
    ASSERT_EQ(_level.getStatics().size(), 1u);
    EXPECT_TRUE(_level.getStatics()[0]->isVisible());
  });
}

TEST_F(ambient_file_test, ObjectsWaterFlaresAndFogGoToTheLevel)
{
  start();
  render().cameraFcp = 4500.0f;
  render().water = 2;
  withLevel([&](state_game_c& _level) {
    // Activation resets the debug settings.
    app->getSettings().debug.noStatics = true;
    scene_c& scene = *_level.getScene();
    const int before = scene.countObjects();
    _level.loadAmbientScene("ambient.scn", 0.5f);
    // The water, the flare and the house; the water-named null object is dropped.
    EXPECT_EQ(scene.countObjects(), before + 3);
    ASSERT_EQ(_level.getSunObjects().size(), 1u);
    EXPECT_EQ(_level.getSunObjects()[0]->getName(), "sun_flare");
    ASSERT_EQ(_level.getStatics().size(), 1u);
    EXPECT_EQ(_level.getStatics()[0]->getName(), "house");
    EXPECT_FALSE(_level.getStatics()[0]->isVisible());
    EXPECT_EQ(scene.countPreprocesses(), 1);
    ASSERT_NE(scene.getEnvironmentMap(), nullptr);
    EXPECT_EQ(scene.getEnvironmentMap()->getSource(0).getName(), "sky/env.dds");
    ASSERT_NE(scene.getReflectionMap(), nullptr);
    EXPECT_EQ(scene.getReflectionMap()->getSource(0).getName(), "sky/refl.dds");
    EXPECT_FLOAT_EQ(scene.getAmbientColor().b, 0.3f);
    EXPECT_FLOAT_EQ(scene.getAmbientIntensity(), 0.5f);
    EXPECT_EQ(scene.getFog().mode, 1);
    EXPECT_FLOAT_EQ(scene.getFog().color.g, 0.6f);
    EXPECT_FLOAT_EQ(scene.getFog().start, 50.0f);
    EXPECT_FLOAT_EQ(scene.getFog().end, 450.0f);
    EXPECT_FLOAT_EQ(_level.getFog().end, 900.0f);
    EXPECT_TRUE(scene.getRenderFlags() & null_object_c::FOG);

    // Water quality 2: a reflection only; 1: neither target.
    water_surface_c* water = _level.getWaterSurface();
    ASSERT_NE(water, nullptr);
    EXPECT_EQ(water->getWaterObject()->getName(), "WATER_sea");
    const shader_parameter_c* heading =
        water->getWaterObject()->getSurface(0)->getShader()->findParameter("waves_heading");
    ASSERT_NE(heading, nullptr);
    mat4x4_c turned;
    turned.setRotation(2, 0.5f);
    EXPECT_EQ(boost::any_cast<mat4x4_c>(heading->value), turned);
    EXPECT_NE(water->getReflectionTarget(), nullptr);
    EXPECT_EQ(water->getRefractionTarget(), nullptr);
    render().water = 1;
    _level.applyWaterSettings();
    EXPECT_EQ(water->getReflectionTarget(), nullptr);
    EXPECT_EQ(water->getRefractionTarget(), nullptr);
    // The water debug switch hides the surface and shows it again.
    EXPECT_TRUE(water->isVisible());
    app->getSettings().debug.noWater = true;
    _level.applyWaterSettings();
    EXPECT_FALSE(water->isVisible());
    app->getSettings().debug.noWater = false;
    _level.applyWaterSettings();
    EXPECT_TRUE(water->isVisible());

    // A second ambient scene replaces the water. The old surface's address may be reused, so the
    // new one shows itself by what only it has: the new waves heading and, at quality 2 again, a
    // reflection target that the old one had dropped at quality 1.
    render().water = 2;
    _level.loadAmbientScene("ambient.scn", 1.25f);
    water = _level.getWaterSurface();
    ASSERT_NE(water, nullptr);
    const shader_parameter_c* replaced =
        water->getWaterObject()->getSurface(0)->getShader()->findParameter("waves_heading");
    ASSERT_NE(replaced, nullptr);
    mat4x4_c turnedAgain;
    turnedAgain.setRotation(2, 1.25f);
    EXPECT_EQ(boost::any_cast<mat4x4_c>(replaced->value), turnedAgain);
    EXPECT_NE(water->getReflectionTarget(), nullptr);

    // A third one without water leaves the level without any.
    writeScene("dry.scn", scene_c("dry"));
    _level.loadAmbientScene("dry.scn", 0.0f);
    EXPECT_EQ(_level.getAmbientSceneName(), "dry.scn");
    EXPECT_EQ(_level.getWaterSurface(), nullptr);
  });
}

// --- The game's frame services over the ambient scene.

namespace {

// Effects that start every visual under uid 7 and keep where the last one was moved.
class placing_effects_c : public level_effects_c {
public:
  int startVisual(const vfx_def_c&, game_object_c*) override { return 7; }
  void playVisual(int _uid, const mat4x3_c& _transform, const vec3_c*, game_object_c*) override
  {
    movedUid = _uid;
    moved = _transform;
  }
  void stopVisual(int, bool) override {}
  int movedUid = 0;
  mat4x3_c moved;
};

// A border of one piece that keeps the camera and time of its last update.
class following_border_c : public level_border_c {
public:
  std::vector<entity_c*> getParts() const override { return {piece.get()}; }
  void update(entity_c* _camera, double _time) override
  {
    camera = _camera;
    time = _time;
  }
  std::unique_ptr<null_object_c> piece = std::make_unique<null_object_c>("piece");
  entity_c* camera = nullptr;
  double time = -1.0;
};

bool flag(const shader_c* _shader, const char* _name)
{
  const shader_parameter_c* parameter = _shader ? _shader->findParameter(_name) : nullptr;
  return parameter && boost::any_cast<bool>(parameter->value);
}

}  // namespace

class ambient_frame_test : public ambient_file_test {
protected:
  // Runs _body on a level served by the game's frame services, with placing effects and borders
  // that follow the camera.
  void withFramedLevel(const std::function<void(state_game_c&)>& _body)
  {
    withLevel(_body, [this](level_bridges_s& _bridges) {
      auto made = std::make_unique<game_level_frame_c>();
      frame = made.get();
      _bridges.frame = std::move(made);
      _bridges.makeEffects = [this] {
        auto made = std::make_unique<placing_effects_c>();
        effects = made.get();
        return made;
      };
      _bridges.services.makeBorder = [this](const char*, const vec3_c&, const vec3_c&, const char*) {
        auto made = std::make_unique<following_border_c>();
        border = made.get();
        return made;
      };
    });
  }
  game_level_frame_c* frame = nullptr;
  placing_effects_c* effects = nullptr;
  following_border_c* border = nullptr;
};

TEST_F(ambient_frame_test, SceneryWaterSheetsBordersAndPostEffectsFollowTheGameTime)
{
  start();
  writeMask("mask.png", {"##", "##"});
  withFramedLevel([&](state_game_c& _level) {
    _level.loadAmbientScene("ambient.scn", 0.0f);
    _level.addWater("mask.png", 100.0f, "fx/water.fx");
    _level.addBorderOrSomething("edge.png", vec3_c(0, 0, 0), vec3_c(10, 0, 10), "edge.dds");
    ASSERT_NE(border, nullptr);
    ASSERT_TRUE(_level.getScene()->addPostprocess("fx/glow.fx"));
    ASSERT_EQ(_level.getStatics().size(), 1u);
    ASSERT_EQ(_level.getWaters().size(), 1u);
    ASSERT_NE(_level.getWaterSurface(), nullptr);

    frame->updateScenery(12.5);
    EXPECT_FLOAT_EQ(_level.getStatics()[0]->getTime(), 12.5f);
    EXPECT_FLOAT_EQ(_level.getWaterSurface()->getWaterObject()->getTime(), 12.5f);
    EXPECT_FLOAT_EQ(_level.getWaters()[0].object->getTime(), 12.5f);
    EXPECT_EQ(border->camera, _level.getViewCamera(0));
    EXPECT_DOUBLE_EQ(border->time, 12.5);
    const shader_parameter_c* time = _level.getScene()->getPostprocess(0)->findParameter("time");
    ASSERT_NE(time, nullptr);
    EXPECT_FLOAT_EQ(boost::any_cast<float>(time->value), 12.5f);
  });
}

TEST_F(ambient_frame_test, FlaresStandTowardTheSunAndTheRainBeforeTheCamera)
{
  start();
  withFramedLevel([&](state_game_c& _level) {
    camera_c* camera = _level.getViewCamera(0);
    ASSERT_NE(camera, nullptr);
    camera->setTranslation(vec3_c(10, 20, 30));
    camera->setRotation(hpb_c(0.5f, 0.0f, 0.0f));

    // No rain and no flares yet: nothing is placed.
    frame->placeRain();
    EXPECT_EQ(effects->movedUid, 0);
    frame->placeSunObjects();

    _level.loadAmbientScene("ambient.scn", 0.0f);
    ASSERT_EQ(_level.getSunObjects().size(), 1u);
    frame->placeSunObjects();
    const vec3_c flare = _level.getSunObjects()[0]->getWorldPosition();
    const vec3_c expected = vec3_c(10, 20, 30) - _level.getSunDirection() * 1000.0f;
    EXPECT_NEAR(flare.x, expected.x, 1e-2f);
    EXPECT_NEAR(flare.y, expected.y, 1e-2f);
    EXPECT_NEAR(flare.z, expected.z, 1e-2f);
    // Without a light in the scene the flares stay where they are.
    while (_level.getScene()->countLights() > 0) delete _level.getScene()->removeLight(_level.getScene()->getLight(0));
    camera->setTranslation(vec3_c(0, 0, 0));
    frame->placeSunObjects();
    EXPECT_NEAR(_level.getSunObjects()[0]->getWorldPosition().x, expected.x, 1e-2f);

    camera->setTranslation(vec3_c(10, 20, 30));
    _level.rain(true);
    ASSERT_EQ(_level.getRainEffect(), 7);
    frame->placeRain();
    EXPECT_EQ(effects->movedUid, 7);
    const vec3_c forward = camera->getWorldDirection();
    const vec3_c ahead = vec3_c(10, 20, 30) + forward * 35.0f;
    EXPECT_NEAR(effects->moved.getTranslation().x, ahead.x, 1e-3f);
    EXPECT_NEAR(effects->moved.getTranslation().y, ahead.y, 1e-3f);
    EXPECT_NEAR(effects->moved.getTranslation().z, ahead.z, 1e-3f);
    for (int row = 0; row < 3; ++row) {
      const vec3_c placed = effects->moved.getRow(row), turned = camera->getWorldOrientation().getRow(row);
      EXPECT_NEAR(placed.x, turned.x, 1e-6f) << row;
      EXPECT_NEAR(placed.y, turned.y, 1e-6f) << row;
      EXPECT_NEAR(placed.z, turned.z, 1e-6f) << row;
    }
  });
}

TEST_F(ambient_frame_test, TheWaterMapsAreOnInTheFrameAsFarAsTheSettingMadeTargetsAndOffForTheSecondView)
{
  start();
  const struct {
    int water;
    bool reflection, refraction;
  } rows[] = {{3, true, true}, {2, true, false}, {1, false, false}};
  for (const auto& row : rows) {
    render().water = row.water;
    withFramedLevel([&](state_game_c& _level) {
      _level.loadAmbientScene("ambient.scn", 0.0f);
      water_surface_c* water = _level.getWaterSurface();
      ASSERT_NE(water, nullptr);
      const shader_c* shader = water->getWaterObject()->getSurface(0)->getShader();
      frame->switchWaterMapsOff();
      frame->renderWaterPass();
      EXPECT_EQ(flag(shader, "reflection"), row.reflection) << row.water;
      EXPECT_EQ(flag(shader, "refraction"), row.refraction) << row.water;
      frame->switchWaterMapsOff();
      EXPECT_FALSE(flag(shader, "reflection")) << row.water;
      EXPECT_FALSE(flag(shader, "refraction")) << row.water;
    });
  }
}

// The sound environment leaves the sound system while the level starts and is back from the
// second tick on, or when the level is left before it.
TEST_F(ambient_frame_test, TheSoundEnvironmentIsAttachedAgainOnTheSecondTickOrWhenTheLevelIsLeft)
{
  start();
  ASSERT_NE(app->getEnvironment(), nullptr);
  sound_system_c* system = app->getEnvironment()->getSystem();
  ASSERT_NE(system, nullptr);
  ASSERT_EQ(system->getEnvironment(), app->getEnvironment());
  withFramedLevel([&](state_game_c& _level) {
    EXPECT_EQ(system->getEnvironment(), nullptr);
    _level.tick(10.0);
    EXPECT_EQ(system->getEnvironment(), nullptr);
    _level.tick(10.01);
    EXPECT_EQ(system->getEnvironment(), app->getEnvironment());
  });
  withFramedLevel([&](state_game_c& _level) {
    _level.tick(10.0);
    EXPECT_EQ(system->getEnvironment(), nullptr);
  });
  EXPECT_EQ(system->getEnvironment(), app->getEnvironment());
}

namespace {

// The sun below 15 degrees is raised to 15: a sun at 13 degrees is below that, one at 16 is left.
TEST_F(ambient_file_test, ASunAt13DegreesIsRaisedTo15)
{
  start();
  for (const float degrees : {13.0f, 16.0f}) {
    SCOPED_TRACE(degrees);
    scene_c file("low");
    file.addLight(new light_c("sun"))->setRotation(hpb_c(0.0f, degrees * DEGREE, 0.0f));
    writeScene("low.scn", file);
    withLevel([&](state_game_c& _level) {
      _level.loadAmbientScene("low.scn", 0.0f);
      ASSERT_EQ(_level.getScene()->countLights(), 1);
      const float pitch = _level.getScene()->getLight(0)->getRotation().p;
      if (degrees < 15.0f)
        EXPECT_EQ(pitch, 0.2617994f);
      else
        EXPECT_NEAR(pitch, degrees * DEGREE, 1e-5f);
    });
  }
}

// Any water quality above 0 makes the targets 512 wide; quality 3 adds the refraction at 32 bits.
TEST_F(ambient_file_test, WaterTargetsAre512Wide)
{
  start();
  render().water = 3;
  withLevel([&](state_game_c& _level) {
    _level.loadAmbientScene("ambient.scn", 0.0f);
    water_surface_c* water = _level.getWaterSurface();
    ASSERT_NE(water, nullptr);
    for (render_target_c* target : {water->getReflectionTarget(), water->getRefractionTarget()}) {
      ASSERT_NE(target, nullptr);
      ASSERT_NE(target->getSource().getImage(), nullptr);
      EXPECT_EQ(target->getSource().getImage()->getWidth(), 512);
    }
    EXPECT_EQ(water->getRefractionTarget()->getSource().getImage()->getFormat(), FORMAT_X8R8G8B8);
  });
}

}  // namespace

namespace {

// The scene takes the fog flag (16) from the ambient file, off as well as on.
TEST_F(ambient_file_test, TheFogFlagComesFromTheFile)
{
  start();
  for (const bool fog : {false, true, false}) {
    SCOPED_TRACE(fog);
    scene_c file("weather");
    file.setFlags(null_object_c::FOG, fog);
    writeScene("weather.scn", file);
    withLevel([&](state_game_c& _level) {
      _level.loadAmbientScene("weather.scn", 0.0f);
      EXPECT_EQ((_level.getScene()->getRenderFlags() & null_object_c::FOG) != 0, fog);
    });
  }
}

}  // namespace
