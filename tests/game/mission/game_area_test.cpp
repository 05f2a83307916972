// The level's play area: the box checks, the physics world and its sub-step, the shared tables of
// "levels/initialize.lua" read by the level's services in their order, the fixed effects, roads
// and terrain patches, and the screen post-effect chain built from "global_effects".

#include "tests/game/mission/level_app_fixture.h"

#include <cmath>
#include <functional>
#include <stdexcept>

#include "content/params/forest_object.h"
#include "content/params/parameter.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/fs_file.h"
#include "game/mission/object_type_registration.h"
#include "game/objects/core/object_generator.h"
#include "game/objects/core/object_manager.h"
#include "render/image/image.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "scene/terrain.h"
#include "content/params/forest_segment.h"
#include "content/params/vegetation.h"
#include "foundation/script/script.h"
#include "game/ai/maneuvres_library.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/fx/state_game_fx_level.h"
#include "game/mission/game_level_frame.h"
#include "game/mission/level_tables.h"
#include "game/mission/state_game.h"
#include "game/objects/bullet_manager.h"
#include "scene/physics/world.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/content/params/vegetation_files.h"

namespace {

// Records the cloud patterns it is given to read (reading the global marks it in the fixture).
class reading_clouds_c : public level_clouds_c {
public:
  void readPatterns(script_c& _tables) override { patterns = _tables.getArrayStrings("cloud_patterns"); }
  std::vector<std::string> patterns;
};

// Stands in for a forest and keeps the last values the level handed to it; the counts and `groups`
// are set by the tests as input.
class recording_vegetation_c : public vegetation_c {
public:
  void setVisible(bool _visible) override { visible = _visible; }
  void setFadeDistances(float _near, float _far) override
  {
    nearDistance = _near;
    farDistance = _far;
  }
  // Set to false, it makes the level pass this vegetation over when it hands out fade distances.
  bool hasTreeGroups() const override { return groups; }
  void update(entity_c* _camera) override { camera = _camera; }
  int getInstanceCount() const override { return instances; }
  int getBatchCount() const override { return batches; }
  bool groups = true;
  entity_c* camera = nullptr;
  int instances = 0, batches = 0;
  bool visible = true;
  // -1 marks distances that were not set, since the level hands out positive ones.
  float nearDistance = -1, farDistance = -1;
};

// Every global the services read goes through __index; the first read of each watched table is
// logged, and "berserk_texture" (read last) hands the log back to the level.
const char* const ORDERED_TABLES = R"(
local data = {
  bullet_types = {}, collision_response = {"cr"}, cr = { mat1 = 1, mat2 = 2, friction_coeff_0 = 0.5 },
  collision_effects = {}, machine_guns = {}, cloud_patterns = {"cumulus"},
  maneuvres = { { name = "loop", id = 3 } }, ai_categories = { {"fighter", 1} }, vfx_cache = {},
  fx_terrain_dust = { time = 5 }, fx_kolowanie = { time = 5, unload_on_finish = true },
  fx_ogniki_gun = { time = 7, snd = "gun.wav" }, fx_rain = {},
  global_effects = {}, roads = {"r1", "r2", "r3"}, r1 = { lod = 0 }, r2 = { lod = 50 }, r3 = { width = 4 },
  terrain_patches = {"p1", "p2"}, p1 = { lod = 500, center = {1, 2, 3} }, p2 = {},
}
local watched = { bullet_types = 1, collision_response = 1, collision_effects = 1, machine_guns = 1,
  cloud_patterns = 1, maneuvres = 1, vfx_cache = 1, fx_terrain_dust = 1, fx_rain = 1, global_effects = 1,
  roads = 1, terrain_patches = 1 }
local logged, seen = {}, {}
setmetatable(_G, { __index = function(_, k)
  if k == "berserk_texture" then return table.concat(logged, ",") end
  if watched[k] and not seen[k] then seen[k] = true; logged[#logged + 1] = k end
  return data[k]
end })
)";

}  // namespace

class game_area_test : public level_app_fixture_c {};

TEST_F(game_area_test, BoxesShorterThan1000OnAnyAxisAreRefusedAndASecondCallToo)
{
  withLevel([](state_game_c& _level) {
    // The first three boxes are short on one axis each, the last is too long on z. NAN needs its
    // own case because a comparison with it is false, so a plain "shorter than 1000" test would
    // let it through.
    for (const vec3_c& max : {vec3_c(999.9f, 1000, 1000), vec3_c(1000, 999.9f, 1000), vec3_c(1000, 1000, 999.9f),
                              vec3_c(NAN, 1000, 1000), vec3_c(INFINITY, 1000, 1000), vec3_c(1000, 1000, 2.0e6f)}) {
      try {
        _level.gameArea(vec3_c(0, 0, 0), max);
        ADD_FAILURE() << "accepted";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Wrong game area");
      }
      // A refused box leaves no physics world and does not use up the single call a level is
      // allowed: the good box below is still accepted.
      EXPECT_EQ(_level.getPhysicsWorld(), nullptr);
    }
    // Each side is exactly 1000 long, for example 900 - (-100) on y, so this box sits on the limit
    // and must pass. The 4 is the area value read back below.
    _level.gameArea(vec3_c(-500, -100, -500), vec3_c(500, 900, 500), 4);
    EXPECT_NE(_level.getPhysicsWorld(), nullptr);
    EXPECT_EQ(_level.getGameAreaValue(), 4);
    vec3_c min, max;
    // The outer area adds 1000 on x and z and 500 on y: -500 - 1000 = -1500, -100 - 500 = -600,
    // 900 + 500 = 1400 and 500 + 1000 = 1500.
    ASSERT_TRUE(_level.getOuterArea(min, max));
    EXPECT_EQ(min.x, -1500.0f);
    EXPECT_EQ(min.y, -600.0f);
    EXPECT_EQ(max.y, 1400.0f);
    EXPECT_EQ(max.z, 1500.0f);
    // The player area is the box as it was given, without the margin.
    ASSERT_TRUE(_level.getPlayerArea(min, max));
    EXPECT_EQ(max.x, 500.0f);
    // The same valid box is refused now, so the error comes from the repeated call and not from
    // the size.
    try {
      _level.gameArea(vec3_c(-500, -100, -500), vec3_c(500, 900, 500));
      ADD_FAILURE() << "accepted twice";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "gameArea() called 2nd time!");
    }
  });
}

TEST_F(game_area_test, SubStepLengthFollowsThePhysicsRate)
{
  start();
  // Rates of zero or below give no sub-step length, a huge rate is held at 200 steps per second
  // (0.005 s), and 25 gives 0.04 s.
  const struct {
    int perSecond;
    double length;
  } cases[] = {{0, 0.0}, {-5, 0.0}, {1000000, 1.0 / 200}, {25, 1.0 / 25}};
  for (const auto& c : cases) {
    // Written before the level is entered. Each case gets a new `withLevel` run because `gameArea`
    // is accepted once per stay in a level.
    app->getSettings().general.physicsPf = c.perSecond;
    withLevel([&](state_game_c& _level) {
      _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
      EXPECT_DOUBLE_EQ(_level.getSubStepLength(), c.length) << c.perSecond;
    });
  }
}

// A stored physics_pf of 0 reaches the level as it is: no sub-step length, and a frame of 0.1 s
// runs as one sub-step of 0.1 s (with 25 it would be floor(0.1 x 25) + 1 = 3).
TEST_F(game_area_test, AStoredPhysicsRateOfZeroTurnsSubSteppingOff)
{
  start();
  // The value is only stored here; the second `start()` reads it into the settings, which the
  // assertion after it confirms.
  putDword(nullptr, "physics_pf", 0);
  start();
  ASSERT_EQ(app->getSettings().general.physicsPf, 0);
  withLevel([&](state_game_c& _level) {
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    EXPECT_EQ(_level.getSubStepLength(), 0.0);
    // This is a copy, so the values set below and the planning leave the level's own clock alone.
    level_clock_c clock = _level.getClock();
    clock.clockOrigin = 0.0;
    clock.gameTime = 10.0;
    clock.swallowedTime = 0.0;
    clock.timeOffset = 0.0;
    clock.paused = clock.cameraAnimation = clock.resumePending = false;
    // With origin, swallowed time and offset at zero, 10.1 is also the game time to reach, so the
    // frame lasts 10.1 - 10.0 = 0.1 s.
    const level_clock_c::frame_s frame = clock.plan(10.1);
    EXPECT_EQ(frame.subSteps, 1);
    // Compared with a tolerance because 10.1 - 10.0 is not exactly 0.1 in binary floating point.
    EXPECT_NEAR(frame.subStep, 0.1, 1e-9);
  });
}

// The integration of the real services: bullets, world, collisions, weapons, effects manager and
// manoeuvre library of a level activated by the application core.
TEST_F(game_area_test, TheTablesReachTheServicesInOrder)
{
  writeFile("levels/initialize.lua", ORDERED_TABLES);
  // Filled by the second lambda, which sets up the bridges before the level runs. The level owns
  // the object, so the pointer is good only inside the first lambda.
  reading_clouds_c* clouds = nullptr;
  withLevel(
      [&](state_game_c& _level) {
        _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
        // The twelve watched tables, each listed once at its first read however often it is read
        // later. `ai_categories` is served by the script but not watched, so it is missing here.
        EXPECT_EQ(_level.getBerserkTexture(),
                  "bullet_types,collision_response,collision_effects,machine_guns,cloud_patterns,maneuvres,"
                  "vfx_cache,fx_terrain_dust,fx_rain,global_effects,roads,terrain_patches");
        world_c* world = _level.getPhysicsWorld();
        ASSERT_NE(world, nullptr);
        EXPECT_FLOAT_EQ(world->getGravity().y, -9.81f);
        // `collision_response` names the table "cr", whose `mat1` and `mat2` give the pair 1 and 2
        // and whose `friction_coeff_0` of 0.5 arrives as `mu`.
        const surface_parameters_c* contact = world->getSurfaceParameters(1, 2);
        ASSERT_NE(contact, nullptr);
        EXPECT_FLOAT_EQ(contact->mu, 0.5f);
        EXPECT_EQ(clouds->patterns, std::vector<std::string>{"cumulus"});
        ASSERT_NE(_level.getManeuvresLibrary(), nullptr);
        EXPECT_EQ(_level.getManeuvresLibrary()->size(), 1);
        EXPECT_NE(_level.getWeaponLibrary(), nullptr);

        // The overrides of the fixed effects.
        EXPECT_EQ(_level.getFixedVisual(state_game_c::FX_TERRAIN_DUST).time, 1000.0f);
        EXPECT_EQ(_level.getFixedVisual(state_game_c::FX_TERRAIN_DUST).name, "fx_terrain_dust");
        // Effect 4 ends with time 0 and without unloading, whatever its table asks for, whereas
        // effect 10 below keeps the 7 from its table.
        EXPECT_EQ(_level.getFixedVisual(4).time, 0.0f);
        EXPECT_FALSE(_level.getFixedVisual(4).unload_on_finish);
        EXPECT_EQ(_level.getFixedVisual(10).time, 7.0f);
        EXPECT_FALSE(_level.getFixedVisual(10).unload_on_finish);
        // Sounds have their own numbering, which starts at the first effect that has one, so the
        // effect number 10 has to be converted before the lookup.
        const sfx_def_c& gun = _level.getFixedSound(state_game_c::fixedSoundIndex(10));
        EXPECT_EQ(gun.sound_file, "gun.wav");
        EXPECT_FALSE(gun.auto_delete);
        EXPECT_TRUE(_level.getFixedVisual(state_game_c::FX_RAIN).unload_on_finish == false);

        // Roads and patches with their lod held in range (the default lod_quality is 2).
        ASSERT_EQ(_level.getRoads().size(), 3u);
        // Roads are held to 1..10 and patches to at most 100: the scripted 0 becomes 1, 50 becomes
        // 10, and the patch's 500 becomes 100.
        EXPECT_EQ(_level.getRoads()[0].lod, 1);
        EXPECT_EQ(_level.getRoads()[1].lod, 10);
        EXPECT_EQ(_level.getRoads()[2].width, 4.0f);
        // "r3" gives only a width, so its fadeout is the default, and the empty "p2" takes width
        // 50 and `alt_lm2` in the same way.
        EXPECT_EQ(_level.getRoads()[2].fadeout, 50.0f);
        ASSERT_EQ(_level.getPatchDefinitions().size(), 2u);
        EXPECT_EQ(_level.getPatchDefinitions()[0].lod, 100);
        EXPECT_EQ(_level.getPatchDefinitions()[0].center.z, 3.0f);
        EXPECT_EQ(_level.getPatchDefinitions()[1].width, 50.0f);
        EXPECT_TRUE(_level.getPatchDefinitions()[1].alt_lm2);
      },
      [&](level_bridges_s& _bridges) {
        auto made = std::make_unique<reading_clouds_c>();
        // The pointer is taken before the move, because `made` is empty afterwards.
        clouds = made.get();
        _bridges.services.clouds = std::move(made);
        _bridges.makeEffects = [] {
          return std::make_unique<fx_manager_c>(std::make_unique<state_game_fx_level_c>(*state_game_c::instance));
        };
      });
}

// Each of the 14 fixed effects keeps or loses its own "time" and "unload_on_finish".
TEST_F(game_area_test, EveryFixedEffectTakesItsOverrides)
{
  std::string tables;
  // Every effect gets the same table, so any difference between the results comes from the level's
  // overrides and not from the script.
  for (const char* name : state_game_c::FIXED_EFFECT_NAMES)
    tables += std::string(name) + " = { time = 5, unload_on_finish = true, snd = 's.wav' }\n";
  writeFile("levels/initialize.lua", tables);
  withLevel([](state_game_c& _level) {
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    // Effects 0 to 3 get time 1000 and keep their unloading, 4, 5 and 11 to 13 get time 0 and lose
    // it, and 6 to 10 keep the scripted 5 but lose it too.
    const struct {
      int index;
      float time;
      bool unload;
    } cases[] = {{0, 1000, true}, {1, 1000, true}, {2, 1000, true}, {3, 1000, true}, {4, 0, false},
                 {5, 0, false},   {6, 5, false},   {7, 5, false},   {8, 5, false},   {9, 5, false},
                 {10, 5, false},  {11, 0, false},  {12, 0, false},  {13, 0, false}};
    for (const auto& c : cases) {
      const vfx_def_c& visual = _level.getFixedVisual(c.index);
      EXPECT_EQ(visual.name, state_game_c::FIXED_EFFECT_NAMES[c.index]);
      EXPECT_EQ(visual.time, c.time) << visual.name;
      EXPECT_EQ(visual.unload_on_finish, c.unload) << visual.name;
    }
    // Sound `n` belongs to effect `FX_FIRST_WITH_SOUND + n` and is read from the same table as the
    // visual. `auto_delete` is off for each of them.
    for (int n = 0; n < state_game_c::FIXED_SOUND_EFFECTS; ++n) {
      EXPECT_EQ(_level.getFixedSound(n).name, state_game_c::FIXED_EFFECT_NAMES[state_game_c::FX_FIRST_WITH_SOUND + n]);
      EXPECT_EQ(_level.getFixedSound(n).sound_file, "s.wav") << n;
      EXPECT_FALSE(_level.getFixedSound(n).auto_delete) << n;
    }
  });
}

// Every key of a road and of a terrain patch, given and missing.
TEST(level_tables, RoadsAndPatchesReadEveryKeyWithItsDefault)
{
  // No level is needed here: the two `read` functions work on any script whose chunk has been run.
  // Their last argument is the lod quality.
  script_c tables;
  tables.load("t", nullptr,
              "r = { fx = 'road.fx', color1 = 'a.dds', color2 = 'b.dds', v_scale = 2, width = 3, y = 4,"
              " alt_lm = true, ccw = true, fadeout = 5, waves_speed = 6, waves_speed2 = 7, waves_phase = 8,"
              " waves_offset = 9, waves_scaling = 10, waves_scale_factor = 11, threshold = 12, lod = 3 }\n"
              "p = { fx = 'patch.fx', color1 = 'c.dds', color2 = 'd.dds', detail_map = 'e.dds', center = {1, 2, 3},"
              " width = 4, height = 5, rotation = 6, alt_lm = false, detail_scale = 7, lod = 8 }\n"
              "empty = {}\n");
  tables.call(nullptr);

  const road_definition_s road = road_definition_s::read(tables, "r", 2);
  EXPECT_EQ(road.name, "r");
  EXPECT_EQ(road.fx, "road.fx");
  EXPECT_EQ(road.color1, "a.dds");
  EXPECT_EQ(road.color2, "b.dds");
  // The list follows the order of the values in the script, 2 to 11, so entry `n` must equal `n +
  // 2`. A key read into the wrong field shows up with its index.
  const float roadFloats[] = {road.v_scale,     road.width,        road.y,           road.fadeout,
                              road.waves_speed, road.waves_speed2, road.waves_phase, road.waves_offset,
                              road.waves_scaling, road.waves_scale_factor};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(roadFloats[n], float(n + 2)) << n;
  EXPECT_TRUE(road.alt_lm);
  EXPECT_TRUE(road.ccw);
  EXPECT_EQ(road.threshold, 12);
  EXPECT_EQ(road.lod, 3);

  // The table exists but has no keys, so each field shows its own default.
  const road_definition_s bare = road_definition_s::read(tables, "empty", 2);
  EXPECT_EQ(bare.fx, "");
  EXPECT_EQ(bare.color1, "");
  EXPECT_EQ(bare.color2, "");
  const float bareFloats[] = {bare.v_scale,     bare.width,        bare.y,           bare.fadeout,
                              bare.waves_speed, bare.waves_speed2, bare.waves_phase, bare.waves_offset,
                              bare.waves_scaling, bare.waves_scale_factor};
  // Same order as `bareFloats`, from `v_scale` to `waves_scale_factor`; a new entry has to go into
  // both lists at the same place.
  const float defaults[] = {0, 0, -1, 50, 0.1f, 0.2f, 0.7f, 0.5f, 0, 2};
  for (int n = 0; n < 10; ++n) EXPECT_EQ(bareFloats[n], defaults[n]) << n;
  EXPECT_FALSE(bare.alt_lm);
  EXPECT_FALSE(bare.ccw);
  EXPECT_EQ(bare.threshold, 0);
  EXPECT_EQ(bare.lod, 1);

  const patch_definition_s patch = patch_definition_s::read(tables, "p", 2);
  EXPECT_EQ(patch.name, "p");
  EXPECT_EQ(patch.fx, "patch.fx");
  EXPECT_EQ(patch.color1, "c.dds");
  EXPECT_EQ(patch.color2, "d.dds");
  EXPECT_EQ(patch.detail_map, "e.dds");
  EXPECT_EQ(patch.center.x, 1.0f);
  EXPECT_EQ(patch.center.y, 2.0f);
  EXPECT_EQ(patch.center.z, 3.0f);
  EXPECT_EQ(patch.width, 4.0f);
  EXPECT_EQ(patch.height, 5.0f);
  EXPECT_EQ(patch.rotation, 6.0f);
  // The script gives only `alt_lm`, yet `alt_lm2` turns false with it. When the key is missing,
  // both are true, as the empty patch below shows.
  EXPECT_FALSE(patch.alt_lm);
  EXPECT_FALSE(patch.alt_lm2);
  EXPECT_EQ(patch.detail_scale, 7.0f);
  EXPECT_EQ(patch.lod, 8);

  const patch_definition_s plain = patch_definition_s::read(tables, "empty", 2);
  EXPECT_EQ(plain.fx, "");
  EXPECT_EQ(plain.color1, "");
  EXPECT_EQ(plain.color2, "");
  EXPECT_EQ(plain.detail_map, "");
  EXPECT_EQ(plain.center.x, 0.0f);
  EXPECT_EQ(plain.center.y, 0.0f);
  EXPECT_EQ(plain.center.z, 0.0f);
  // A patch without keys is 50 by 50 around the origin, unrotated and with a detail scale of 1.
  EXPECT_EQ(plain.width, 50.0f);
  EXPECT_EQ(plain.height, 50.0f);
  EXPECT_EQ(plain.rotation, 0.0f);
  EXPECT_TRUE(plain.alt_lm);
  EXPECT_TRUE(plain.alt_lm2);
  EXPECT_EQ(plain.detail_scale, 1.0f);
  // The missing lod gives 1 because the quality passed in is 2; a higher quality gives another
  // default.
  EXPECT_EQ(plain.lod, 1);
}

TEST_F(game_area_test, LowDetailMakesEveryRoadAndPatchLod1)
{
  writeFile("levels/initialize.lua",
            "roads = {'r'} r = { lod = 7 } terrain_patches = {'p'} p = { lod = 40 }\n");
  // Quality 1 overrides the scripted lod with 1, while quality 3 leaves 7 and 40 as they are,
  // since both lie within their ranges.
  for (int quality : {1, 3}) {
    start();
    // Set after `start()` and before the level is entered, so that the value is in place when
    // `gameArea` reads the roads and patches.
    app->getSettings().render.lodQuality = quality;
    withLevel([&](state_game_c& _level) {
      _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
      EXPECT_EQ(_level.getRoads().at(0).lod, quality == 1 ? 1 : 7);
      EXPECT_EQ(_level.getPatchDefinitions().at(0).lod, quality == 1 ? 1 : 40);
    });
  }
  // A patch without "lod" gets 2 under quality 3.
  script_c tables;
  tables.load("t", nullptr, "p = {}\n");
  tables.call(nullptr);
  EXPECT_EQ(patch_definition_s::read(tables, "p", 3).lod, 2);
  EXPECT_EQ(patch_definition_s::read(tables, "p", 2).lod, 1);
}

// Scene files follow two settings of the application: below lod quality 1 a terrain loads with
// its grid halved (33 x 33 heights give 17 x 17), and the debug generating option 2 makes every
// unit at once, also one whose script asks for a generator.
TEST_F(game_area_test, LowDetailHalvesLoadedTerrainAndGeneratingOption2MakesUnitsAtOnce)
{
  // The tower's script names its class by text, so the object types have to be registered before a
  // scene creates units.
  registerObjectTypes();
  // The folder must be there before the box model is written into it.
  std::filesystem::create_directories(dir / "work" / "units");
  {
    image_c image(33, 33, FORMAT_L8);
    // A ramp along x from 0 to 255, for example 16 * 255 / 32 = 127 in the middle column. Rows are
    // stepped by the image's row size, which need not equal its width.
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 33; ++x) image.getPixels()[y * image.getRowSize() + x] = uint8_t(x * 255 / 32);
    std::vector<uint8_t> png;
    image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, "slope.png");
    writeFile("slope.png", std::string(png.begin(), png.end()));
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<geom_object_c> box(geom_object_c::createBox("hangar", vec3_c(4, 4, 4), &grey));
    ofs_file_c out("units/hangar.vo");
    writeObject(out, box.get());
    // Closed here so that the whole model is in the file before a level loads it.
    out.close();
  }
  writeFile("units/tower.lua", "type = 'building_c' category = 16 model = 'units/hangar.vo' max_camera_distance = 700\n");
  // Serialises a scene document into a memory buffer and writes the bytes out as a scene file, so
  // the level later loads it by the ordinary path.
  const auto writeScene = [this](const char* _path, parameter_scene_c& _doc) {
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
    _doc.serialize(nullptr, saver, nullptr);
    // The bytes belong to the saver, so they are copied into the file before `close()`.
    ofs_file_c* bytes = saver.getOutputFile();
    writeFile(_path, std::string(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->size())));
    saver.close();
  };
  {
    parameter_scene_c doc;
    // The object is created with `new` and handed to the document, which returns it for filling
    // in; the test does not delete it.
    auto* ground = static_cast<terrain_object_c*>(doc.addObject(new terrain_object_c));
    ground->setName("ground");
    ground->heightMap = "slope.png";
    ground->size = vec3_c(1000, 200, 1000);
    writeScene("ground.sce", doc);
    parameter_scene_c units;
    auto* tower = static_cast<vob_object_c*>(units.addObject(new vob_object_c));
    tower->setName("t1");
    // The unit is placed under a ".lwo" name, while the generator is looked up below as
    // "units/tower.lua": the level finds the script beside the named model.
    tower->setFileName("units/tower.lwo");
    tower->setPosition(vec3_c(10, 0, 20));
    writeScene("towers.sce", units);
  }
  // The two settings change together. Quality 1 with option 0 keeps 33 heights and registers a
  // generator; quality 0 with option 2 gives (33 - 1) / 2 + 1 = 17 heights and the unit itself.
  const struct {
    int quality, generating;
    int heights;
    bool generated;
  } cases[] = {{1, 0, 33, true}, {0, 2, 17, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    start();
    render().lodQuality = c.quality;
    withLevel([&](state_game_c& _level) {
      // Set once the level runs: its start restores the debug settings' defaults.
      app->getSettings().debug.generatingOptions = c.generating;
      _level.gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000));
      // A scene holding only terrain yields no game object, so null is the expected answer here;
      // the load is proved by the terrain part checked next.
      EXPECT_EQ(_level.loadSceAndGetFirstObject("ground.sce", nullptr, nullptr, nullptr, 1, false), nullptr);
      ASSERT_EQ(_level.getContent().terrainParts.size(), 1u);
      ASSERT_NE(_level.getContent().terrainParts[0].terrain, nullptr);
      const height_field_c& field = _level.getContent().terrainParts[0].terrain->getHeightField();
      ASSERT_TRUE(field.isValid());
      EXPECT_EQ(field.heights->getWidth(), c.heights);
      game_object_c* made = _level.loadSceAndGetFirstObject("towers.sce", nullptr, nullptr, nullptr, 1, false);
      EXPECT_EQ(_level.getObjects()->hasGenerator("units/tower.lua"), c.generated);
      if (c.generated) {
        // With a generator registered, no unit has been made yet, so there is no first object to
        // return.
        EXPECT_EQ(made, nullptr);
      } else {
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->getName(), "t1");
      }
    });
  }
}

// --- The post-effect chain.

class post_effects_test : public game_area_test {
protected:
  // The base is set up first, then the table of effects is written for the levels to read.
  // "FX/Berserk.fx" is spelled in mixed case on purpose of the lookups, which find it as
  // "fx/berserk.fx".
  void SetUp() override
  {
    game_area_test::SetUp();
    writeFile("levels/initialize.lua",
              "global_effects = {'fx/glow.fx', 'FX/Berserk.fx', 'fx/radial_blur.fx', 'fx/heat.fx'}\n"
              "berserk_texture = 'hud/b.dds'\n");
  }
  // A missing parameter gives -1, which lies outside the 0..1 values the tests expect, so it
  // cannot pass for a real one. A parameter that holds another type makes `any_cast` throw.
  static float floatParameter(const shader_c& _effect, const char* _name)
  {
    const shader_parameter_c* parameter = _effect.findParameter(_name);
    return parameter ? boost::any_cast<float>(parameter->value) : -1.0f;
  }
  // Lists the scene's post-effects in the order the scene holds them, so comparing two lists
  // checks the order as well as the members.
  static std::vector<shader_c*> chain(state_game_c& _level)
  {
    std::vector<shader_c*> effects;
    for (int n = 0; n < _level.getScene()->countPostprocesses(); ++n)
      effects.push_back(_level.getScene()->getPostprocess(n));
    return effects;
  }
};

TEST_F(post_effects_test, BerserkOffIsNeverCreatedAndTheLevelOnlyStored)
{
  start();
  render().berserk = false;
  withLevel([](state_game_c& _level) {
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    EXPECT_EQ(_level.findPostEffect("fx/berserk.fx"), nullptr);
    // With no berserk effect to drive, the setter still stores the value for its getter and leaves
    // the chain alone.
    _level.setBerserkLevel(0.5f);
    EXPECT_EQ(_level.getBerserkLevel(), 0.5f);
    // Glow only: heat is off by default, blur waits for its setter.
    EXPECT_EQ(chain(_level), std::vector<shader_c*>{_level.findPostEffect("FX/GLOW.FX")});
  });
}

TEST_F(post_effects_test, BerserkJoinsOnceBeforeGlowAndLeavesAtZero)
{
  withLevel([](state_game_c& _level) {
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    shader_c* glow = _level.findPostEffect("fx/glow.fx");
    shader_c* berserk = _level.findPostEffect("fx/berserk.fx");
    ASSERT_NE(berserk, nullptr);
    const shader_parameter_c* texture = berserk->findParameter("berserk_texture");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(boost::any_cast<map_c*>(texture->value)->getSource(0).getName(), "hud/b.dds");
    // The berserk effect has been created with its texture, but at level 0 it is not part of the
    // chain.
    EXPECT_EQ(chain(_level), std::vector<shader_c*>{glow});
    _level.setBerserkLevel(0.5f);
    // The repeated call must not add the effect a second time.
    _level.setBerserkLevel(0.5f);
    EXPECT_EQ(chain(_level), (std::vector<shader_c*>{berserk, glow}));
    EXPECT_EQ(floatParameter(*berserk, "berserk_level"), 0.5f);
    // Levels are held to 0..1: 1.5 is stored and handed to the shader as 1, and the -3 below
    // becomes 0, which takes the effect out.
    _level.setBerserkLevel(1.5f);
    EXPECT_EQ(_level.getBerserkLevel(), 1.0f);
    EXPECT_EQ(floatParameter(*berserk, "berserk_level"), 1.0f);
    EXPECT_EQ(chain(_level), (std::vector<shader_c*>{berserk, glow}));
    _level.setBerserkLevel(-3.0f);
    EXPECT_EQ(_level.getBerserkLevel(), 0.0f);
    EXPECT_EQ(chain(_level), std::vector<shader_c*>{glow});

    // Blur is clamped in the same way, 7 to 1, but it joins after glow, where berserk goes before
    // it.
    _level.setRadialBlur(7.0f);
    EXPECT_EQ(_level.getRadialBlur(), 1.0f);
    shader_c* blur = _level.findPostEffect("fx/radial_blur.fx");
    EXPECT_EQ(chain(_level), (std::vector<shader_c*>{glow, blur}));
    _level.setRadialBlur(7.0f);
    EXPECT_EQ(chain(_level).size(), 2u);
    EXPECT_EQ(floatParameter(*blur, "blur_amount"), 1.0f);
    // At zero the blur leaves the chain, and its parameter is still written, so the shader does
    // not keep the old amount.
    _level.setRadialBlur(0.0f);
    EXPECT_EQ(chain(_level), std::vector<shader_c*>{glow});
    EXPECT_EQ(floatParameter(*blur, "blur_amount"), 0.0f);
    _level.setRadialBlur(0.25f);
    EXPECT_EQ(floatParameter(*blur, "blur_amount"), 0.25f);

    // A rebuilt chain holds neither berserk nor blur, whatever their values.
    _level.setBerserkLevel(0.5f);
    _level.setupPostEffects();
    // Glow is looked up again instead of using the pointer from the start of the test, because the
    // rebuild makes new effects.
    EXPECT_EQ(chain(_level), std::vector<shader_c*>{_level.findPostEffect("fx/glow.fx")});
    // The rebuild empties the chain of blur but keeps the stored amount.
    EXPECT_EQ(_level.getRadialBlur(), 0.25f);
    // Left with berserk in the chain: the deactivation takes it out before deleting it.
    _level.setBerserkLevel(0.7f);
    // Setting a new level after the rebuild brings berserk back beside glow, which gives the two
    // entries.
    EXPECT_EQ(chain(_level).size(), 2u);
  });
}

TEST_F(post_effects_test, SwitchedOffSettingsLeaveTheirEffectsOut)
{
  start();
  render().glow = false;
  render().heat = true;
  render().blur = false;
  withLevel([](state_game_c& _level) {
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    EXPECT_EQ(_level.findPostEffect("fx/glow.fx"), nullptr);
    EXPECT_EQ(_level.findPostEffect("fx/radial_blur.fx"), nullptr);
    // Heat is the one effect left that joins without a setter; berserk is still on but waits for
    // its level.
    EXPECT_EQ(chain(_level), std::vector<shader_c*>{_level.findPostEffect("fx/heat.fx")});
    // Blur was not created, so its setter adds nothing. Berserk joins even without glow, and with
    // heat that makes two.
    _level.setRadialBlur(0.5f);
    _level.setBerserkLevel(0.5f);
    EXPECT_EQ(chain(_level).size(), 2u);
  });
}

TEST_F(game_area_test, VegetationFollowsTheTreesFactor)
{
  start();
  withLevel([&](state_game_c& _level) {
    recording_vegetation_c forest, grass, empty;
    empty.groups = false;
    _level.addVegetation(&forest, false);
    _level.addVegetation(&grass, true);
    _level.addVegetation(&empty, false);
    // At 0.2 the trees fade from 0.001, not from a share of the far distance, and the grass is
    // hidden although its distances are still set.
    render().treesFactor = 0.2f;
    _level.applyForestSettings();
    EXPECT_TRUE(forest.visible);
    EXPECT_FLOAT_EQ(forest.farDistance, 600.0f);
    EXPECT_FLOAT_EQ(forest.nearDistance, 0.001f);
    EXPECT_FALSE(grass.visible);
    EXPECT_FLOAT_EQ(grass.farDistance, 100.0f);
    // Still the starting value: vegetation without tree groups gets no distances.
    EXPECT_EQ(empty.farDistance, -1.0f);
    render().treesFactor = 1.0f;
    _level.applyForestSettings();
    EXPECT_TRUE(grass.visible);
    // From a factor of 0.7 up, the near distance is the factor times a base, 600 for forests and
    // 150 for grass, so 1.0 gives the bases themselves.
    EXPECT_FLOAT_EQ(grass.nearDistance, 150.0f);
    EXPECT_FLOAT_EQ(forest.nearDistance, 600.0f);
    // Forests go below 0.05.
    render().treesFactor = 0.05f;
    _level.applyForestSettings();
    EXPECT_TRUE(forest.visible);
    render().treesFactor = 0.04f;
    _level.applyForestSettings();
    EXPECT_FALSE(forest.visible);
    render().treesFactor = 1.0f;
    // The debug switch hides the forest even at the full factor.
    app->getSettings().debug.noTrees = true;
    _level.applyForestSettings();
    EXPECT_FALSE(forest.visible);
  });
}

// Forests built over a terrain take the detail: the trees factor 0.2 gives the forest 0.001 and
// 600 and hides the grass; no_trees hides both, and the tick's sums then read 0.
TEST_F(game_area_test, BuiltForestsTakeTheVegetationDetail)
{
  start();
  withLevel([&](state_game_c& _level) {
    vegetation_files_c files;
    files.writePlant("tree.vo", 2);
    files.writeFlatImage("woods.png", 32, 32, 128);
    vegetation_scene_c world;
    world.look(0, 0);
    // Density map, models, scene and terrain are all set before `rebuild()`, which makes the trees
    // from them. The assertion inside ends only this lambda, not the test.
    auto build = [&](forest_object_c& _forest) {
      _forest.densityMap = "woods.png";
      _forest.highDetailModel = _forest.lowDetailModel = "tree.vo";
      _forest.setSceneAggregate(&world.scene);
      _forest.setTerrain(world.terrain);
      _forest.rebuild();
      // Without tree groups the level would pass the forest over, and the distance checks below
      // would prove nothing.
      ASSERT_TRUE(_forest.hasTreeGroups());
    };
    forest_object_c forest, grass;
    build(forest);
    build(grass);
    _level.addVegetation(&forest, false);
    _level.addVegetation(&grass, true);
    render().treesFactor = 0.2f;
    _level.applyForestSettings();
    // The values are read from a segment and not from the forest, which shows that the forest
    // hands them on to its parts.
    EXPECT_FLOAT_EQ(forest.getSegment(0)->getNearDistance(), 0.001f);
    EXPECT_FLOAT_EQ(forest.getSegment(0)->getFarDistance(), 600.0f);
    EXPECT_TRUE(forest.getSegment(0)->isVisible());
    EXPECT_FALSE(grass.getSegment(0)->isVisible());
    // The counts are made by `update`, so it has to run before they are read. The hidden grass
    // then counts nothing.
    forest.update(nullptr);
    grass.update(nullptr);
    EXPECT_GT(forest.getInstanceCount(), 0);
    EXPECT_EQ(grass.getInstanceCount(), 0);

    app->getSettings().debug.noTrees = true;
    _level.applyForestSettings();
    EXPECT_FALSE(forest.getSegment(0)->isVisible());
    // Updated again, as the count from the previous update would otherwise still be there.
    forest.update(nullptr);
    EXPECT_EQ(forest.getInstanceCount(), 0);
    EXPECT_EQ(forest.getBatchCount(), 0);
    // The settings belong to the application and outlast the level, so the switch is put back.
    app->getSettings().debug.noTrees = false;
  });
}

// The trees section of the tick updates every forest for view 0's camera and sums their counts.
TEST_F(game_area_test, TheTreesSectionUpdatesTheVegetationForViewZero)
{
  start();
  withLevel([&](state_game_c& _level) {
    recording_vegetation_c forest, grass;
    // The numbers differ so that the sums can be told apart: 5 + 7 = 12 trees and 2 + 1 = 3
    // batches.
    forest.instances = 5;
    forest.batches = 2;
    grass.instances = 7;
    grass.batches = 1;
    _level.addVegetation(&forest, false);
    _level.addVegetation(&grass, true);
    _level.updateVegetation();
    // A null camera would equal the recorders' starting value, and the checks below would pass
    // without any update.
    ASSERT_NE(_level.getViewCamera(0), nullptr);
    // The two views must have different cameras, or matching view 0 would say nothing about which
    // view was used.
    ASSERT_NE(_level.getViewCamera(0), _level.getViewCamera(1));
    EXPECT_EQ(forest.camera, _level.getViewCamera(0));
    EXPECT_EQ(grass.camera, _level.getViewCamera(0));
    EXPECT_EQ(_level.getTreeCount(), 12);
    EXPECT_EQ(_level.getTreeObjectCount(), 3);
  });
}

// A trees factor changed in play comes to the level through the dynamic-light re-apply of the
// game's frame services, and the vegetation takes it.
TEST_F(game_area_test, ATreesFactorChangedInPlayReachesTheVegetation)
{
  start();
  recording_vegetation_c forest, grass;
  withLevel(
      [&](state_game_c& _level) {
        _level.addVegetation(&forest, false);
        _level.addVegetation(&grass, true);
        // The test does not call `applyForestSettings` itself; the application's setter has to
        // bring the change to the level. The expected numbers are those of a direct call.
        app->setTreesFactor(0.2f);
        EXPECT_FLOAT_EQ(forest.farDistance, 600.0f);
        EXPECT_FLOAT_EQ(forest.nearDistance, 0.001f);
        EXPECT_FALSE(grass.visible);
        app->setTreesFactor(1.0f);
        EXPECT_TRUE(grass.visible);
        EXPECT_FLOAT_EQ(grass.nearDistance, 150.0f);
      },
      [](level_bridges_s& _bridges) { _bridges.frame = std::make_unique<game_level_frame_c>(); });
}

TEST_F(game_area_test, BerserkSettingsTakeTheirDefaults)
{
  // An empty script shows the defaults; the second one gives other values for all three settings.
  const struct {
    const char* tables;
    float fadeIn, fadeOut;
    const char* texture;
  } cases[] = {
      {"", 0.3f, 0.5f, "hud/maska.dds"},
      {"berserk_fadein_speed = 2 berserk_fadeout_speed = 4 berserk_texture = 'hud/red.dds'\n", 2.0f, 4.0f,
       "hud/red.dds"},
  };
  for (const auto& c : cases) {
    // Rewritten before each level, because the tables are read anew when that level calls
    // `gameArea`.
    writeFile("levels/initialize.lua", c.tables);
    withLevel([&](state_game_c& _level) {
      _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
      EXPECT_FLOAT_EQ(_level.getBerserkFadeinSpeed(), c.fadeIn) << c.tables;
      EXPECT_FLOAT_EQ(_level.getBerserkFadeoutSpeed(), c.fadeOut) << c.tables;
      EXPECT_EQ(_level.getBerserkTexture(), c.texture) << c.tables;
    });
  }
}

// A level whose script opens the game area late starts its physics world at the game time, so the
// first sub-step integrates one step, not the whole time that passed.
TEST_F(game_area_test, TheWorldStartsAtTheGameTimeOfALateGameArea)
{
  withLevel([](state_game_c& _level) {
    // Written through the reference to the level's own clock, so the level is at 100 s before its
    // world exists.
    _level.getClock().gameTime = 100.0;
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    world_c* world = _level.getPhysicsWorld();
    ASSERT_NE(world, nullptr);
    EXPECT_DOUBLE_EQ(world->getLastTime(), 100.0);
    // From 100.0 the step is 0.05 s. A world that began at 0 would integrate 100.05 s in this one
    // step.
    ASSERT_TRUE(world->step(100.05));
    EXPECT_NEAR(world->getStepLength(), 0.05, 1e-9);
  });
}

// Before gameArea reads the tables (and in a level that never calls it) the play-area value is 6,
// the HUD map value 7000, the berserk fade-out 1.0 and the berserk texture empty; the tables' own
// defaults are 0.5 and "hud/maska.dds". Leaving the level brings the values back for the next
// mission.
TEST_F(game_area_test, LevelValuesBeforeGameAreaAndAfterLeaving)
{
  start();
  // Built by hand instead of through `withLevel`, because one level object has to be checked
  // before it is entered, after it is left and when it is entered again.
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  window_shell_c::setCurrent(&shell);
  {
    // The inner scope destroys the level, the menu and the core, in that order, before the shell
    // pointer is cleared below.
    application_c core(services, false);
    test_state_c menu("menu", log);
    state_game_c level{level_bridges_s()};
    // The five values that must be the same at each stage; `_when` names the stage in a failure
    // message.
    const auto expectFresh = [&](const char* _when) {
      EXPECT_EQ(level.getGameAreaValue(), 6) << _when;
      EXPECT_EQ(level.getHudMapValue(), 7000.0f) << _when;
      EXPECT_EQ(level.getBerserkFadeinSpeed(), 0.3f) << _when;
      EXPECT_EQ(level.getBerserkFadeoutSpeed(), 1.0f) << _when;
      EXPECT_EQ(level.getBerserkTexture(), "") << _when;
    };
    expectFresh("constructed");
    core.changeState("level", const_cast<char*>("m.lua"));
    expectFresh("activated");
    // Reading the tables, even without berserk entries, replaces the fade-out of 1.0 by 0.5 and
    // fills in the texture name.
    level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000), 3);
    EXPECT_EQ(level.getGameAreaValue(), 3);
    EXPECT_EQ(level.getBerserkFadeoutSpeed(), 0.5f);
    EXPECT_EQ(level.getBerserkTexture(), "hud/maska.dds");
    core.changeState("menu", nullptr);
    expectFresh("left");
    core.changeState("level", const_cast<char*>("m.lua"));
    expectFresh("activated again");
    // Accepted although this object has opened an area before: leaving the level also ends the
    // one-call limit. With no third argument the area value is 6.
    level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    EXPECT_EQ(level.getGameAreaValue(), 6);
    core.changeState("menu", nullptr);
  }
  window_shell_c::setCurrent(nullptr);
}

// Below a trees factor of 0.7 the trees fade in from 0.001: 0.65 is below it.
TEST_F(game_area_test, TreesFadeInFromNearlyZeroBelowAFactorOf07)
{
  start();
  withLevel([&](state_game_c& _level) {
    recording_vegetation_c forest, grass;
    _level.addVegetation(&forest, false);
    _level.addVegetation(&grass, true);
    // 0.7 itself already counts as the upper range: 0.7 x 600 = 420 for the forest and 0.7 x 150 =
    // 105 for the grass.
    const struct {
      float factor, forestNear, grassNear;
    } cases[] = {{0.65f, 0.001f, 0.001f}, {0.7f, 420.0f, 105.0f}};
    for (const auto& c : cases) {
      render().treesFactor = c.factor;
      _level.applyForestSettings();
      EXPECT_FLOAT_EQ(forest.nearDistance, c.forestNear) << c.factor;
      EXPECT_FLOAT_EQ(grass.nearDistance, c.grassNear) << c.factor;
    }
  });
}

// A chain rebuilt outside gameArea gives its new berserk effect the level's berserk texture.
TEST_F(post_effects_test, ARebuiltChainGivesTheNewBerserkItsTexture)
{
  withLevel([](state_game_c& _level) {
    _level.gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000));
    // Called directly, so the tables are not read again by `gameArea`; the texture has to come
    // from what the level kept.
    _level.setupPostEffects();
    // Looked up after the rebuild, so this is the new effect and not the one `gameArea` made.
    shader_c* berserk = _level.findPostEffect("fx/berserk.fx");
    ASSERT_NE(berserk, nullptr);
    const shader_parameter_c* texture = berserk->findParameter("berserk_texture");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(boost::any_cast<map_c*>(texture->value)->getSource(0).getName(), "hud/b.dds");
  });
}
