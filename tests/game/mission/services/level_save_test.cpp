// The level's save stream: a running level written into a save archive and restored into a fresh
// activation, field by field; the network image; tags in any case, truncated and refused input;
// and the save entry points' failures.

#include "tests/game/mission/services/service_fakes.h"

#include <lua.hpp>

#include <algorithm>
#include <sstream>

#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/save/save_archive.h"
#include "foundation/math/random.h"
#include "game/mission/profile/save_failure.h"
#include "game/mission/ray_sensors.h"
#include "game/mission/sky/border.h"
#include "game/mission/sky/clouds.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "render/image/image.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "tests/foundation/save/loaded_archive.h"
#include "tests/foundation/stream_capture.h"

namespace {

// The number of units of the running level, as the restored services see it.
std::string unitCount()
{
  // A missing level or object manager counts as 0 units, so a service called before either exists
  // logs "0 units" instead of reading through a null pointer.
  object_manager_c* objects = state_game_c::instance ? state_game_c::instance->getObjects() : nullptr;
  return std::to_string(objects ? objects->getObjects().size() : 0) + " units";
}

// The log that the script function probe() writes to: what the level holds when the restored
// script's private_init runs.
call_log_t* probeLog = nullptr;
// Lua calls this as the global probe, which extendBridges registers and probe.lua's private_init
// uses. It reads probeLog and the current level unchecked, so it must run while a fixture is set
// up and a level is active.
int probe(lua_State*)
{
  // The sensor count is logged beside the unit count because the two come back at different points
  // of the load: private_init sees 2 units but 0 sensors, although the level has its sensor once
  // loadGame returns.
  probeLog->push_back("private_init sees " + unitCount() + " and " +
                      std::to_string(state_game_c::instance->getSensors().size()) + " sensors");
  // A Lua C function returns how many results it pushed, and this one pushes none.
  return 0;
}

// A display that writes and reads one line of its own.
class saving_hud_c : public service_hud_c {
public:
  using service_hud_c::service_hud_c;
  // The flags follow the state on the line, so a full save with state 42 gives "HUDSTATE 42 0".
  // That lets the test see which flags reached the display; restore reads the tag and the state
  // and leaves the flags unread.
  void save(std::ostream& _out, int _flags) override { _out << "HUDSTATE " << state << ' ' << _flags << '\n'; }
  void restore(std::istream& _in, int) override
  {
    std::string tag;
    // On an empty stream the tag stays empty and state keeps the value it had, because a failed
    // extraction stops the ones after it. The tests that give an empty "hud.txt" need no special
    // case here.
    _in >> tag >> state;
    log.push_back("hud restore " + tag + " " + std::to_string(state));
    log.push_back("hud sees " + unitCount());
  }
  int state = 0;
};

// Clouds reduced to one number, enough to show that the stream went out and came back. The two log
// entries of load place the clouds in the order of the restore: they see 0 units, since the
// objects return after them.
class saving_clouds_c : public recording_clouds_c {
public:
  using recording_clouds_c::recording_clouds_c;
  void save(std::ostream& _out) const override { _out << "LAYERS " << layers << '\n'; }
  void load(std::istream& _in) override
  {
    std::string tag;
    _in >> tag >> layers;
    log.push_back("clouds load " + std::to_string(layers));
    log.push_back("clouds see " + unitCount());
  }
  int layers = 0;
};

// Effects with a fixed text. They hold no state, so the proof that they were restored is the log
// entry, which quotes the stream as it was received.
class saving_effects_c : public service_effects_c {
public:
  using service_effects_c::service_effects_c;
  void save(std::ostream& _out) const override { _out << "FX 3\n"; }
  void load(std::istream& _in) override
  {
    // Takes the rest of the stream, whitespace included, so the entry ends in a line break and
    // tests must look for "fx load FX 3\n". The extra parentheses round the first iterator keep
    // the line from being parsed as a function declaration.
    std::string all((std::istreambuf_iterator<char>(_in)), std::istreambuf_iterator<char>());
    log.push_back("fx load " + all);
    log.push_back("fx sees " + unitCount());
  }
};

// Logs the terrain calls instead of building anything. The log is held by reference and must
// outlive the terrain; the tests use "terrain clear" and "build patch" to place the terrain in the
// restore.
class saving_terrain_c : public level_terrain_c {
public:
  explicit saving_terrain_c(call_log_t& _log) : log(_log) {}
  void buildPatch(const placed_patch_s& _patch) override { log.push_back("build patch " + _patch.definition.name); }
  void clear() noexcept override { log.push_back("terrain clear"); }
  call_log_t& log;
};

// A border of one null object. The border owns the piece and getParts hands out a bare pointer, so
// a part is valid only as long as its border lives.
class saving_border_c : public level_border_c {
public:
  saving_border_c() : piece(new null_object_c("piece")) {}
  std::vector<entity_c*> getParts() const override { return {piece.get()}; }
  std::unique_ptr<null_object_c> piece;
};

class saving_images_c : public level_terrain_images_c {
public:
  explicit saving_images_c(call_log_t& _log) : log(_log) {}
  void createPassabilityMap(const char*, int, int) override {}
  void loadPassabilityMap(const char* _image, int _blockSize) override
  {
    log.push_back(std::string("passability ") + _image + " " + std::to_string(_blockSize));
    // Hands the level the name and block size with no map behind them. The PASSMAP line is made of
    // these two values, so a level restored through this service can write "PASSMAP
    // "maps/pass.png" 8" again.
    state_game_c::instance->setPassabilityMap(nullptr, _image, _blockSize);
  }
  void burnShadowsForObject(const char*, const char*, float) override {}
  call_log_t& log;
};

class level_save_test : public services_fixture_c {
protected:
  void SetUp() override
  {
    // The object types are reset before the building type is registered and again in TearDown, so
    // the registration lasts for one test and meets no entry left by an earlier one.
    resetObjectTypesForTests();
    registerObjectType("building_c", OBJ_BUILDING, makeGameObject<view_unit_c>);
    services_fixture_c::SetUp();
    // The scripts live in the fixture's file table, not on disk. Both mission scripts set the
    // global "restored" in private_init, which is how a test tells that the load ran that
    // function; probe.lua also logs what the level holds at that moment.
    fs.files["levels\\initialize.lua"] = "";
    fs.files["empty.lua"] = "function private_init() restored = true end\n";
    fs.files["probe.lua"] = "function private_init() restored = true probe() end\n";
    probeLog = &log;
    // An empty scene is enough: loadAmbientScene in buildLevel and the AMBIENTSCENE line of a load
    // need a readable file, not its contents. It is stored with a backslash in the name, while the
    // tests ask for it with a slash.
    scene_c ambient("ambient");
    ofs_file_c out("scenes\\ambient.scn", &fs);
    writeObject(out, &ambient);
    out.close();
  }
  void TearDown() override
  {
    // The base tears down first, while the object types and the log pointer are still in place.
    // probeLog is cleared last so that it does not go on pointing at the log of a finished test.
    services_fixture_c::TearDown();
    resetObjectTypesForTests();
    probeLog = nullptr;
  }
  void extendBridges(level_bridges_s& _bridges) override
  {
    // The base fills in its fakes first; the assignments after it then replace the ones this
    // fixture needs. Called last, the base could overwrite them again.
    services_fixture_c::extendBridges(_bridges);
    _bridges.openPackage = [](script_c& _script) { lua_register(_script.getState(), "probe", probe); };
    // The level owns the display and savingHud only watches it. The pointer is set anew whenever a
    // display is made, so after freshLevel and a load it names the new level's display, not the
    // one whose state was saved.
    _bridges.makeHud = [this] {
      auto made = std::make_unique<saving_hud_c>(log);
      savingHud = made.get();
      return made;
    };
    _bridges.makeEffects = [this] { return std::make_unique<saving_effects_c>(log); };
    // The raw pointer is taken before the move, because afterwards the local unique_ptr is empty.
    // Ownership lies with the bridges' services.
    auto clouds = std::make_unique<saving_clouds_c>(log);
    savingClouds = clouds.get();
    _bridges.services.clouds = std::move(clouds);
    _bridges.terrain = std::make_unique<saving_terrain_c>(log);
    _bridges.services.terrainImages = std::make_unique<saving_images_c>(log);
    // Two kinds of failure can be switched on. The plain runtime_error has a text alone, while
    // save_failure_c also carries a folder and a reason, which the level is expected to log in
    // place of the text. With both flags set the plain one wins, being checked first. The call is
    // logged before either throw, so a failed attempt still counts.
    _bridges.quickSave = [this](state_game_c&) {
      log.push_back("quick save");
      if (failQuickSave) throw std::runtime_error("Can't save game! Critical error!");
      if (quickSaveFolderFails)
        throw save_failure_c("Can't save game! Critical error!", "/docs/saves", "Permission denied");
    };
    _bridges.services.makeBorder = [this](const char* _image, const vec3_c&, const vec3_c&, const char* _texture) {
      log.push_back(std::string("make border ") + _image + " " + _texture);
      return std::make_unique<saving_border_c>();
    };
  }
  // Points have to be added before a load, since a POINT line fills a point the level already has
  // and an unknown name fails the load. The trigger count of 3 is the first number after the name
  // in the saved line; the number of units inside follows it.
  control_area_c* area(const char* _name)
  {
    control_point_c point;
    point.name = _name;
    point.radius = 50.0f;
    point.triggerCount = 3;
    return level->addControlArea(point);
  }
  // A running level with something in every line of "sg.txt".
  void buildLevel()
  {
    // Each value set below differs from what a fresh level holds or can be recognised in the text,
    // and the literal lines expected by the full-save test are built from them. Changing one here
    // means changing it there and in the restore test.
    start(mission);
    level->gameArea(vec3_c(-2000, -100, -3000), vec3_c(2000, 1500, 3000), 4);
    level->playerGameArea(vec3_c(-1500, 0, -1500), vec3_c(1500, 1000, 1500));
    level->setMinimalHeight(12.5f);
    level->setLightMap("maps/light.png", "maps/light2.png", -1000, 1000, -2000, 2000);
    level->loadAmbientScene("scenes/ambient.scn", 1.25f);
    level->loadHUD("hud/level.lua");
    level->setHUDMap("hud/map.png", 5000.0f);
    level->addBorderOrSomething("maps/border.png", vec3_c(-10, 0, -10), vec3_c(10, 5, 10), "textures/fence.png");
    level->setPassabilityMap(nullptr, "maps/pass.png", 8);
    patch_definition_s airfield;
    airfield.name = "airfield";
    airfield.fx = "fx/patch.fx";
    level->placeTerrainPatch(airfield, vec3_c(100, 0, 200), 0.5f);
    // The clock must be set before the events are added, because their delays count from it: 321.5
    // + 10 is saved as 331.5 and 321.5 + 20 as 341.5.
    level->getClock().gameTime = 321.5;
    level->timeEvent("onLater", 10.0, 4);
    level->timeEvent("onSkip", 20.0, state_game_c::SKIPPABLE_EVENT_VALUE);
    first = unit("first", OBJ_BUILDING, vec3_c(5, 0, 5));
    second = unit("second", OBJ_BUILDING, vec3_c(7, 0, 7));
    gone = unit("gone", OBJ_BUILDING, vec3_c(9, 0, 9));
    control_area_c* alpha = area("Alpha");
    // The unit that is about to be removed stands between the other two on purpose. The save must
    // then write a 0 in the middle of the list, and the load must drop that entry and still read
    // the one behind it.
    for (game_object_c* object : {first, gone, second})
      alpha->inside.push_back(control_area_c::entry_s{object->getUID(), object->getName(), true});
    area("beta");
    // This unit's uid becomes the last number of the TIMEANDSTATE line.
    level->setControlPointsDefault(second);
    // The bool after the unit picks the view: false is view 0, true is view 1. Once the target is
    // set below, view 0 follows first with no return unit or target, while view 1 follows nothing,
    // returns to first and looks at second. The save then writes "first 0 0 320" and "0 first
    // second 300", with uids for the names.
    level->setFollowCamera(first, false, true);
    level->setFollowCamera(first, true, true);
    level->cameraSetTarget(second, true);
    level->setViewUpdateTime(0, 320.0);
    level->setViewUpdateTime(1, 300.0);
    level->enableDynamicLights(1);
    // The fakes start at 0, so 42 and 3 cannot be mistaken for the state of a new display or new
    // clouds after a load.
    savingHud->state = 42;
    savingClouds->layers = 3;
    sensor = level->createSensor(vec3_c(0, 10, 0), vec3_c(0, -20, 0), 5, false);
    // Killed only now, after it was put into Alpha's list, so the list keeps an entry whose uid no
    // longer leads to a unit. The tick completes the removal, and the object stream then holds two
    // units, not three.
    gone->kill();
    level->getObjects()->tick(321.5, 1);  // the killed unit leaves for the pool
  }
  // The saved level's archive text of one stream.
  std::string text(const char* _stream) { return archive.getText(_stream); }
  std::vector<std::string> lines(const char* _stream)
  {
    std::vector<std::string> result;
    std::istringstream in(text(_stream));
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  // The first word of each line. A line without a space is taken whole, as find then returns npos.
  // Tags further along a line do not show here: BERSERK, RBLUR and CAMERAANDANIM hide behind
  // TERRAIN_PATCHES.
  std::vector<std::string> tags(const char* _stream)
  {
    std::vector<std::string> result;
    for (const std::string& line : lines(_stream)) result.push_back(line.substr(0, line.find(' ')));
    return result;
  }
  // Leaves the running level and activates a fresh one with the empty mission script.
  void freshLevel()
  {
    // Leaving for the menu ends the running level before another is made. From here on the units
    // that buildLevel stored in first, second and gone belong to a level that is over, so tests
    // read their uids beforehand.
    core->changeState("menu", nullptr);
    makeLevel();
    start(mission);
    // The same two points as in buildLevel, without which the POINT lines of a saved level would
    // fail the load.
    area("Alpha");
    area("beta");
    // Cleared last, so that the log starts with the load that follows and positions in it count
    // from there.
    log.clear();
  }

  // The mission script of the saved and of the restored level.
  const char* mission = "empty.lua";
  save_archive_c archive;
  // Both pointers only observe: the level's display and its clouds are owned elsewhere and
  // replaced with the level.
  saving_hud_c* savingHud = nullptr;
  saving_clouds_c* savingClouds = nullptr;
  // Units of the level made by buildLevel, not owned here and not to be used once that level has
  // been left.
  view_unit_c* first = nullptr;
  view_unit_c* second = nullptr;
  view_unit_c* gone = nullptr;
  int sensor = 0;
  bool failQuickSave = false;
  bool quickSaveFolderFails = false;
};

TEST_F(level_save_test, AFullSaveWritesEveryLineInOrderAndEveryStream)
{
  buildLevel();
  level->saveGame(archive, 0);
  EXPECT_EQ(archive.getTextNames(),
            (std::vector<std::string>{"sg.txt", "clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt",
                                      "lua_funs.txt", "lua_globals.txt"}));
  // The patches, berserk and blur values end in a space: the next tag follows on their line.
  EXPECT_EQ(tags("sg.txt"), (std::vector<std::string>{"TIMEANDSTATE", "GAMEAREA", "LIGHTMAP", "AMBIENTSCENE", "RAIN",
                                                       "HUD", "HUDMAP", "ADDBORDER", "PASSMAP", "TERRAIN_PATCHES",
                                                       "MUSICSTATE", "EVENT", "EVENT", "POINT", "POINT", "DLIGHTS"}))
      << text("sg.txt");
  const std::vector<std::string> sg = lines("sg.txt");
  // The fields are the mission-over flag, the mission-won flag, the end time, the game time and
  // the uid of the default control point object. A running mission has zeros in the first three.
  EXPECT_EQ(sg[0], "TIMEANDSTATE 0 0 0 321.5 " + std::to_string(second->getUID()));
  // The order is the game area's two corners, its integer, the player area's two corners and the
  // minimal height. gameArea, playerGameArea and setMinimalHeight thus share one line, and a line
  // that stops after the first corners lacks the other values.
  EXPECT_EQ(sg[1], "GAMEAREA -2000 -100 -3000 2000 1500 3000 4 -1500 0 -1500 1500 1000 1500 12.5");
  EXPECT_EQ(sg[2], "LIGHTMAP \"maps/light.png\" \"maps/light2.png\" -1000 1000 -2000 2000");
  EXPECT_EQ(sg[3], "AMBIENTSCENE \"scenes/ambient.scn\" 1.25");
  EXPECT_EQ(sg[5], "HUD \"hud/level.lua\"");
  EXPECT_EQ(sg[6], "HUDMAP \"hud/map.png\" 5000");
  EXPECT_EQ(sg[7], "ADDBORDER \"maps/border.png\" -10 0 -10 10 5 10 \"textures/fence.png\"");
  EXPECT_EQ(sg[8], "PASSMAP \"maps/pass.png\" 8");
  // One patch: its name, its fx file, three names left empty, the position 100 0 200, then numbers
  // of which buildLevel gave only the 0.5. Behind it on the same line come the berserk and blur
  // values and the cameras: per view the followed, return and target uids and the update time,
  // with the animation flag at the end.
  EXPECT_EQ(sg[9], "TERRAIN_PATCHES 1 \"airfield\" \"fx/patch.fx\" \"\" \"\" \"\" 100 0 200 50 50 0.5 1 1 1 1 BERSERK 0 "
                   "RBLUR 0 CAMERAANDANIM " +
                       std::to_string(first->getUID()) + " 0 0 320 0 " + std::to_string(first->getUID()) + " " +
                       std::to_string(second->getUID()) + " 300 0 ");
  EXPECT_EQ(sg[10], "MUSICSTATE -1 1");
  EXPECT_EQ(sg[11], "EVENT 331.5 \"onLater\" 4");
  EXPECT_EQ(sg[12], "EVENT 341.5 \"onSkip\" 106676");
  // The points in name order, whatever the case; a removed unit inside is written as 0.
  EXPECT_EQ(sg[13], "POINT \"Alpha\" 3 3 " + std::to_string(first->getUID()) + " 0 " +
                        std::to_string(second->getUID()) + " ");
  EXPECT_EQ(sg[14], "POINT \"beta\" 3 0 ");
  EXPECT_EQ(sg[15], "DLIGHTS 1");
  EXPECT_EQ(text("clouds.txt"), "LAYERS 3\n");
  EXPECT_EQ(text("fx.txt"), "FX 3\n");
  EXPECT_EQ(text("hud.txt"), "HUDSTATE 42 0\n");
  // The two OBJ lines come before the two OBJ2 lines, one of each kind per living unit. The killed
  // unit has neither, which is also why its uid in the point's list must be written as 0.
  EXPECT_EQ(tags("gom.txt"), (std::vector<std::string>{"NOUID", "OBJ", "OBJ", "OBJ2", "OBJ2"}));
  EXPECT_EQ(text("sens.txt").substr(0, 6), "1 1 1 ");
}

TEST_F(level_save_test, ARestoredLevelHasEveryValueBackAndSavesTheSameText)
{
  buildLevel();
  level->saveGame(archive, 0);
  // Read before freshLevel, which ends the level that owns these units. The uids are what ties the
  // old units to the restored ones.
  const uint32_t firstUid = first->getUID(), secondUid = second->getUID();
  const std::string saved = text("sg.txt");

  freshLevel();
  // Through the archive's byte image, as a save file carries it.
  std::vector<uint8_t> image(archive.getImageSize());
  // The buffer is sized by getImageSize and then cut to the length writeImage returns, so
  // readImage is handed just the bytes that were written.
  image.resize(archive.writeImage(image.data()));
  save_archive_c reloaded;
  reloaded.readImage(image.data(), image.size());
  level->loadGame(reloaded, 0);

  EXPECT_TRUE(level->getContent().restoring == false);
  EXPECT_DOUBLE_EQ(level->getCurrentTime(), 321.5);
  EXPECT_DOUBLE_EQ(level->getClock().timeOffset, 321.5);
  EXPECT_EQ(level->getGameAreaValue(), 4);
  EXPECT_FLOAT_EQ(level->getGameAreaMax().z, 3000.0f);
  EXPECT_FLOAT_EQ(level->getPlayerGameAreaMin().x, -1500.0f);
  EXPECT_FLOAT_EQ(level->getMinimalHeight(), 12.5f);
  EXPECT_EQ(level->getContent().lightMap.secondName, "maps/light2.png");
  EXPECT_EQ(level->getAmbientSceneName(), "scenes/ambient.scn");
  EXPECT_FLOAT_EQ(level->getAmbientValue(), 1.25f);
  EXPECT_EQ(level->getHudScriptName(), "hud/level.lua");
  EXPECT_EQ(level->getHudMapName(), "hud/map.png");
  EXPECT_FLOAT_EQ(level->getHudMapValue(), 5000.0f);
  ASSERT_EQ(level->getBorderRecords().size(), 1u);
  EXPECT_EQ(level->getBorderRecords()[0].texture, "textures/fence.png");
  EXPECT_EQ(level->getPassabilityName(), "maps/pass.png");
  EXPECT_EQ(level->getPassabilityBlockSize(), 8);
  ASSERT_EQ(level->getContent().placedPatches.size(), 1u);
  EXPECT_FLOAT_EQ(level->getContent().placedPatches[0].position.z, 200.0f);
  ASSERT_EQ(level->getTimeEvents().size(), 2u);
  EXPECT_TRUE(level->hasSkippableEvent());
  EXPECT_EQ(level->getTimeEvents().back().name, "onSkip");
  EXPECT_EQ(level->getDynamicLights(), 1);
  EXPECT_EQ(savingHud->state, 42);
  EXPECT_EQ(savingClouds->layers, 3);
  EXPECT_TRUE(scriptFlag("restored"));

  // Objects, references and views.
  ASSERT_NE(level->getGameObject(firstUid), nullptr);
  EXPECT_EQ(level->getControlPointObject(), level->getGameObject(secondUid));
  EXPECT_EQ(level->getViewObject(0), level->getGameObject(firstUid));
  EXPECT_EQ(level->getViewReturnObject(1), level->getGameObject(firstUid));
  // The views are saved as uids, so these comparisons show that the links were resolved to the
  // restored units and did not stay bare numbers.
  EXPECT_EQ(level->getViewTarget(1), level->getGameObject(secondUid));
  EXPECT_DOUBLE_EQ(level->getViewUpdateTime(0), 320.0);
  control_area_c* alpha = level->findControlArea("alpha");
  ASSERT_EQ(alpha->inside.size(), 2u);  // the removed unit is dropped
  EXPECT_EQ(alpha->inside[1].uid, secondUid);
  // The POINT line carries uids and no unit names, so the name here can only have come from the
  // restored unit.
  EXPECT_EQ(alpha->inside[1].name, "second");
  EXPECT_EQ(alpha->point.triggerCount, 3);
  EXPECT_EQ(level->getSensors().size(), 1u);

  // The order of the restore: terrain first, the tag loop, then clouds, effects and display.
  const auto at = [&](const std::string& _entry) {
    return std::find(log.begin(), log.end(), _entry) - log.begin();
  };
  // Position 0 means the first thing logged since freshLevel cleared the log: the old terrain goes
  // before any line builds a new patch.
  EXPECT_EQ(at("terrain clear"), 0);
  EXPECT_LT(at("build patch airfield"), at("clouds load 3"));
  EXPECT_LT(at("clouds load 3"), at("fx load FX 3\n"));
  EXPECT_LT(at("fx load FX 3\n"), at("hud restore HUDSTATE 42"));
  EXPECT_LT(at("hud load hud/level.lua"), at("hud restore HUDSTATE 42"));

  // Saved again: the same level text, but for the removed unit dropped from the point's list.
  save_archive_c again;
  level->saveGame(again, 0);
  // With uids 11 and 12, for example, "3 3 11 0 12" becomes "3 2 11 12": the count drops by one
  // and the 0 disappears. Apart from that the second save must equal the first character by
  // character, so a value lost or rounded in the load shows up here.
  std::string expected = saved;
  const std::string before = "POINT \"Alpha\" 3 3 " + std::to_string(firstUid) + " 0 " + std::to_string(secondUid);
  ASSERT_NE(expected.find(before), std::string::npos);
  expected.replace(expected.find(before), before.size(),
                   "POINT \"Alpha\" 3 2 " + std::to_string(firstUid) + " " + std::to_string(secondUid));
  EXPECT_EQ(again.getText("sg.txt"), expected);
}

TEST_F(level_save_test, ANetworkImageLeavesOutTheFullSaveOnlyLinesAndThreeStreamsStayEmpty)
{
  buildLevel();
  // Taken before the save, because the image is expected to hold this number plus 10. The joining
  // level then hands out uids from there, leaving a gap of ten after the host's next one.
  const uint32_t nextUid = level->getObjects()->getNextUid();
  level->saveGame(archive, state_game_c::SAVE_NETWORK);
  EXPECT_EQ(tags("sg.txt"), (std::vector<std::string>{"TIMEANDSTATE", "GAMEAREA", "LIGHTMAP", "AMBIENTSCENE", "RAIN",
                                                       "HUD", "HUDMAP", "ADDBORDER", "PASSMAP", "POINT", "POINT",
                                                       "DLIGHTS"}));
  // These streams are written empty rather than left out. The load counts some streams as required
  // and restores nothing when they are missing, so an entry has to exist even when a network image
  // has nothing to put in it.
  for (const char* stream : {"fx.txt", "hud.txt", "sens.txt"}) {
    EXPECT_TRUE(archive.hasTextEntry(stream)) << stream;
    EXPECT_EQ(text(stream), "") << stream;
  }
  EXPECT_FALSE(archive.hasTextEntry("lua_globals.txt"));
  // A network image names no units at all; the object stream is the uid line and nothing else.
  EXPECT_EQ(text("gom.txt"), "NOUID " + std::to_string(nextUid + 10) + "\n");

  freshLevel();
  level->loadGame(*loadedCopy(archive), state_game_c::SAVE_NETWORK);
  EXPECT_EQ(level->getObjects()->getNextUid(), nextUid + 10);
  EXPECT_EQ(level->getHudScriptName(), "hud/level.lua");
  EXPECT_TRUE(level->getTimeEvents().empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "hud restore HUDSTATE 42"), 0);
}

TEST_F(level_save_test, TagsMatchInAnyCaseAndATruncatedStreamKeepsTheDefaults)
{
  start("empty.lua");
  area("Alpha");
  // The other streams are present but empty. Absent ones could make the load fail before "sg.txt"
  // is read, and empty ones leave the level's own lines as the only thing under test.
  for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
    archive.setText(stream, "");
  // "junk" is an unknown word and is passed over, after which the lower-case tag is still found on
  // the same line. The point gets trigger count 7 and two entries, 999 and 0; neither leads to a
  // unit, so its list ends up empty. The last line breaks off after the end time 5, so the game
  // time stays 0.
  archive.setText("sg.txt", "junk gamearea -1000 -100 -1000 1000 1000 1000 5 -800 0 -800 800 600 800 3\n"
                            "dlights 1\nBerserk 0.5 \nEVENT 12 \"onX\" 106676\nPOINT \"alpha\" 7 2 999 0\n"
                            "TIMEANDSTATE 1 0 5");
  level->loadGame(*loadedCopy(archive), 0);
  EXPECT_EQ(level->getGameAreaValue(), 5);
  EXPECT_FLOAT_EQ(level->getMinimalHeight(), 3.0f);
  EXPECT_EQ(level->getDynamicLights(), 1);
  EXPECT_FLOAT_EQ(level->getBerserkLevel(), 0.5f);
  EXPECT_TRUE(level->hasSkippableEvent());
  EXPECT_EQ(level->findControlArea("Alpha")->point.triggerCount, 7);
  EXPECT_TRUE(level->findControlArea("Alpha")->inside.empty());
  // The truncated last line: the flags read, the times keep their defaults.
  EXPECT_TRUE(level->isMissionOver());
  EXPECT_DOUBLE_EQ(level->getEndTime(), 5.0);
  EXPECT_DOUBLE_EQ(level->getCurrentTime(), 0.0);
}

// A line cut short at the end of the stream keeps the defaults of what it lacks: the game area's
// integer 6 (the area is set with it; the player area it lacks then fails the load), the map value
// 7000.
TEST_F(level_save_test, ALineCutShortAtTheEndKeepsTheAreaAndMapDefaults)
{
  // areaValue does double duty: a value other than 0 is the expected integer and also marks the
  // case whose load must throw, while 0 marks a load that succeeds and is checked for its map.
  struct case_s {
    const char* sg;
    int areaValue;
    float mapValue;
  };
  const case_s cases[] = {
      {"GAMEAREA -1000 -100 -1000 1000 1000 1000", 6, 7000.0f},
      {"HUDMAP \"hud/map.png\"", 0, 7000.0f},
      {"HUDMAP \"hud/map.png\" 5000", 0, 5000.0f},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.sg);
    freshLevel();
    // Sets a map value that is neither 7000 nor 5000. Reading 7000 afterwards shows that the short
    // line put the default in place, and reading 1234 in the game area case shows that the map was
    // left alone.
    level->setHUDMap("hud/other.png", 1234.0f);
    save_archive_c cut;
    for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
      cut.setText(stream, "");
    cut.setText("sg.txt", std::string("DLIGHTS 1\n") + c.sg);
    if (c.areaValue)
      EXPECT_THROW(level->loadGame(*loadedCopy(cut), 0), std::logic_error);
    else
      level->loadGame(*loadedCopy(cut), 0);
    if (c.areaValue) EXPECT_EQ(level->getGameAreaValue(), c.areaValue);
    if (!c.areaValue) EXPECT_EQ(level->getHudMapName(), "hud/map.png");
    EXPECT_FLOAT_EQ(level->getHudMapValue(), c.areaValue ? 1234.0f : c.mapValue);
  }
}

// A view's return and target units that name no live unit are none after the load, even when a
// unit made later takes that uid.
TEST_F(level_save_test, ViewLinksToNoLiveUnitStayNone)
{
  start("empty.lua");
  save_archive_c saved;
  // "gom.txt" is missing from this list because it gets a text of its own below.
  for (const char* stream : {"clouds.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
    saved.setText(stream, "");
  // Makes 700 the next uid to be given out, so the first unit made after the load takes the very
  // number that the views were saved with. If the load kept the bare uid for a later lookup, both
  // views would suddenly find that unit.
  saved.setText("gom.txt", "NOUID 700\n");
  // View 0 and view 1: followed unit 0, return unit 700, target 700, last time 0; no animation.
  saved.setText("sg.txt", "CAMERAANDANIM 0 700 700 0 0 700 700 0 0 \n");
  level->loadGame(*loadedCopy(saved), 0);
  view_unit_c* later = unit("later");
  ASSERT_EQ(later->getUID(), 700u);
  for (int view : {0, 1}) {
    EXPECT_EQ(level->getViewReturnObject(view), nullptr) << view;
    EXPECT_EQ(level->getViewTarget(view), nullptr) << view;
  }
}

// A network image carries no timed events: one that does comes from a peer and could name any
// function of the level script. Its events are not taken (one log line says so); a full save's are.
TEST_F(level_save_test, ANetworkImagesTimedEventsAreNotTaken)
{
  for (int mode : {state_game_c::SAVE_NETWORK, 0}) {
    SCOPED_TRACE(mode);
    freshLevel();
    save_archive_c image;
    for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
      image.setText(stream, "");
    // The same text is loaded in both modes, so the mode alone decides the outcome. DLIGHTS stands
    // last to show that the arguments of refused events are still consumed and do not upset the
    // reading of what follows.
    image.setText("sg.txt", "EVENT 1 \"os_exit\" 0\nEVENT 2 \"onSkip\" 106676\nDLIGHTS 1\n");
    log_capture_c logged;
    level->loadGame(*loadedCopy(image), mode);
    const bool network = mode == state_game_c::SAVE_NETWORK;
    EXPECT_EQ(level->getTimeEvents().size(), network ? 0u : 2u);
    EXPECT_EQ(level->hasSkippableEvent(), !network);
    EXPECT_EQ(level->getDynamicLights(), 1);  // the lines after them are read
    // Two refused events give a single log line, not one each, and a full save logs nothing.
    EXPECT_EQ(logged.lines(), network ? 1 : 0) << logged.str();
  }
}

// A saved game's time events are kept within the bounds a script's are: 4096 events load, one more
// fails the load with the bound's error, and so does a name past 256 bytes.
TEST_F(level_save_test, ASavedGamesTimeEventsAreKeptWithinTheLevelsBounds)
{
  // Rows come in pairs, one on the bound and one just past it. A null error means that the load
  // must succeed.
  const struct {
    int events;
    size_t nameLength;
    const char* error;
  } rows[] = {
      {4096, 7, nullptr},
      {4097, 7, "timeEvent: 4096 events are waiting, the most a level keeps"},
      {1, 256, nullptr},
      {1, 257, "timeEvent: a function name of 257 bytes is longer than 256"},
  };
  for (const auto& row : rows) {
    const std::string name(row.nameLength, 'n');
    SCOPED_TRACE(std::to_string(row.events) + " events named with " + std::to_string(name.size()) + " bytes");
    // A new level for each row, so that events loaded by an earlier row do not count towards the
    // 4096 of the next.
    freshLevel();
    save_archive_c image;
    for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
      image.setText(stream, "");
    std::string events;
    for (int n = 0; n < row.events; ++n) events += "EVENT 1 \"" + name + "\" 0\n";
    image.setText("sg.txt", events);
    std::string error;
    try {
      level->loadGame(*loadedCopy(image), 0);
    } catch (const std::exception& _error) {
      error = _error.what();
    }
    // The text stays empty when nothing was thrown, so one comparison covers both kinds of row.
    EXPECT_EQ(error, row.error ? row.error : "");
    if (!row.error) EXPECT_EQ(level->getTimeEvents().size(), size_t(row.events));
  }
}

namespace {
// The writer that lua_dump calls with successive pieces of the byte code. It appends, because a
// dump may arrive in several calls, and returns 0 to ask for more; another value would stop the
// dump.
int appendPiece(lua_State*, const void* _piece, size_t _size, void* _out)
{
  static_cast<std::string*>(_out)->append(static_cast<const char*>(_piece), _size);
  return 0;
}
}  // namespace

// Byte code comes into a level script only from this machine's own full save: a network image (the
// host's level image) that carries a precompiled function and its globals, as a full save does,
// brings neither into the script; a full save restores both.
TEST_F(level_save_test, ANetworkImageBringsNoSavedFunctionIntoTheScript)
{
  std::string dump;
  {
    // The function is compiled in a state of its own, so that nothing of it can reach the level's
    // script except through the archive. luaL_loadstring leaves it on top of the stack, where
    // lua_dump takes it from, without running it. The bytes in the string outlive the closed
    // state.
    lua_State* state = luaL_newstate();
    ASSERT_EQ(0, luaL_loadstring(state, "injected_ran = true"));
    lua_dump(state, appendPiece, &dump);
    lua_close(state);
  }
  for (int mode : {state_game_c::SAVE_NETWORK, 0}) {
    SCOPED_TRACE(mode);
    freshLevel();
    save_archive_c image;
    for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt"}) image.setText(stream, "");
    image.setText("sg.txt", "DLIGHTS 1\n");
    // "lua_funs.txt" lists names, and the code of a function lies in a binary entry of the same
    // name. Both are needed for the full save to restore it.
    image.setText("lua_funs.txt", "injected\n");
    image.getBinaryEntry("injected").append(dump.data(), dump.size());
    image.setText("lua_globals.txt", "injected_value = 7\n");
    level->loadGame(*loadedCopy(image), mode);
    const bool network = mode == state_game_c::SAVE_NETWORK;
    lua_State* state = level->getScript()->getState();
    // Pushes the global, or nil when there is none; the pop after the check keeps the script's
    // stack as it was found.
    lua_getglobal(state, "injected");
    EXPECT_EQ(lua_type(state, -1), network ? LUA_TNIL : LUA_TFUNCTION);
    lua_pop(state, 1);
    EXPECT_EQ(level->getScript()->getInt("injected_value", 0), network ? 0 : 7);
    // private_init sets this flag and starting the level does not, so the line also shows that a
    // network load leaves private_init uncalled while a full load runs it.
    EXPECT_EQ(scriptFlag("restored"), !network);
  }
}

TEST_F(level_save_test, AMissingStreamRestoresNothingAndAnUnknownPointIsACriticalError)
{
  start("empty.lua");
  // The line itself is valid, and the other streams are what is lacking. The lights still at 0
  // afterwards show that the streams are checked before any line is applied.
  archive.setText("sg.txt", "DLIGHTS 1\n");
  try {
    level->loadGame(*loadedCopy(archive), 0);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Can't load game! Critical error!");
  }
  EXPECT_EQ(level->getDynamicLights(), 0);

  // The second half goes on with the same level and archive, now with the streams in place. No
  // point was added in this test, so any name in a POINT line is unknown; the error text differs
  // from the one for a missing stream.
  for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
    archive.setText(stream, "");
  archive.setText("sg.txt", "POINT \"nowhere\" 0 0\n");
  try {
    level->loadGame(*loadedCopy(archive), 0);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Critical error");
  }
}

TEST_F(level_save_test, NamesOutsideTheDataRootActAsMissingFiles)
{
  start("empty.lua");
  for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
    archive.setText(stream, "");
  // The refused names take three forms: absolute, climbing with "../", and climbing with
  // backslashes. The numbers around them are complete, so the refusal rests on the name and not on
  // a line cut short.
  archive.setText("sg.txt", "HUD \"/etc/hud.lua\"\nHUDMAP \"../map.png\" 100\nPASSMAP \"..\\\\pass.png\" 4\n"
                            "ADDBORDER \"/b.png\" 0 0 0 1 1 1 \"t.png\"\nLIGHTMAP \"ok.png\" \"../x.png\" 0 1 0 1\n"
                            "AMBIENTSCENE \"/tmp/a.scn\" 2\nTERRAIN_PATCHES 1 \"p\" \"/fx.fx\" \"\" \"\" \"\" 0 0 0 1 1 0 0 0 "
                            "1 3 \nNOOBJSCENE \"../../s.scn\"\nLOADMUSIC \"/m.ogg\"\nADDWATER \"/w.png\" 50 \"w.fx\"\n");
  testing::internal::CaptureStderr();
  level->loadGame(*loadedCopy(archive), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(level->getHudScriptName(), "");
  EXPECT_EQ(level->getHudMapName(), "");
  EXPECT_EQ(level->getPassabilityName(), "");
  EXPECT_TRUE(level->getBorderRecords().empty());
  // The first light map name, "ok.png", is acceptable, yet the pair is dropped as a whole because
  // the second is refused.
  EXPECT_EQ(level->getContent().lightMap.name, "");
  EXPECT_EQ(level->getAmbientSceneName(), "");
  EXPECT_TRUE(level->getContent().placedPatches.empty());
  EXPECT_TRUE(level->getContent().sceneFiles.empty());
  EXPECT_EQ(std::count(log.begin(), log.end(), "hud load /etc/hud.lua"), 0);
  // One log line for each refused name, as for a missing file.
  size_t refused = 0;
  for (size_t at = errors.find(dataPathRefusedText); at != std::string::npos;
       at = errors.find(dataPathRefusedText, at + 1))
    ++refused;
  // The ten are the display script, its map, the passability map, the border image, the second
  // light map, the ambient scene, the patch's fx file, the scene file, the music and the water
  // mask. Names that pass, such as "t.png" and "w.fx", add nothing.
  EXPECT_EQ(refused, 10u) << errors;
}

// A failed save is no critical error: one line names what failed, with the folder and the reason
// when the error has them. A failed save (here: no save service) answers false to its caller, the
// script, and throws nothing. The level goes on either way.
TEST_F(level_save_test, AFailedSaveIsLoggedAndTheLevelGoesOn)
{
  start("empty.lua");
  level->setCampaignMission(true);
  // plain and folder select what the fake quick save throws, and quick selects the entry point:
  // quickSave or save. line is the whole expected error output, so an additional message would
  // fail the case as well.
  struct case_s {
    const char* what;
    bool plain, folder, quick;
    const char* line;
  };
  const case_s cases[] = {
      {"plain", true, false, true, "quick save not written: Can't save game! Critical error!\n"},
      {"folder", false, true, true, "quick save not written: /docs/saves: Permission denied\n"},
      {"save", false, false, false, "game not saved: save: the pilot profile's save service is not installed\n"},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    failQuickSave = c.plain;
    quickSaveFolderFails = c.folder;
    log.clear();
    testing::internal::CaptureStderr();
    if (c.quick)
      EXPECT_NO_THROW(level->quickSave());
    else
      EXPECT_FALSE(level->save(0));
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.line, errors);
    // The third case goes through save and must not end up in the quick save.
    EXPECT_EQ(std::count(log.begin(), log.end(), "quick save"), c.quick ? 1 : 0);
    EXPECT_EQ(currentState(), "level");
  }
}

TEST_F(level_save_test, TheRestoreBringsTheObjectsBeforeTheEffectsDisplayAndScriptAndTheSensorsLast)
{
  // Set before buildLevel, because both buildLevel and freshLevel start whatever script this
  // names, and the saved and restored level should run the same one.
  mission = "probe.lua";
  buildLevel();
  level->saveGame(archive, 0);
  freshLevel();
  level->loadGame(*loadedCopy(archive), 0);
  // Picks out the entries containing " see", which the fakes and probe write when they report what
  // the level holds. Entries from building the level are gone, as freshLevel cleared the log.
  std::vector<std::string> seen;
  for (const std::string& entry : log)
    if (entry.find(" see") != std::string::npos) seen.push_back(entry);
  // The clouds come before the objects; the script rebuilds itself before the sensors return.
  EXPECT_EQ(seen, (std::vector<std::string>{"clouds see 0 units", "fx sees 2 units", "hud sees 2 units",
                                             "private_init sees 2 units and 0 sensors"}));
  EXPECT_EQ(level->getSensors().size(), 1u);
}

TEST_F(level_save_test, TheMissionsEndRainAndPostEffectValuesComeBack)
{
  struct case_s {
    const char* name;
    bool failed;
    bool defaultObject;
  };
  // Inside this test the name means the flag and hides the fixture's unit of the same name. The
  // first case uses the level that SetUp made; the later one needs a new level, because the
  // mission of the previous one has already ended.
  bool first = true;
  for (const case_s& c : {case_s{"won", false, true}, case_s{"failed", true, false}}) {
    SCOPED_TRACE(c.name);
    if (!first) {
      core->changeState("menu", nullptr);
      makeLevel();
    }
    first = false;
    buildLevel();
    level->rain(true);
    // The effect number is taken from the level and not fixed here. It must not be 0, or a load
    // that ignored the RAIN line would pass unnoticed.
    const int rain = level->getRainEffect();
    ASSERT_NE(rain, 0);
    level->setBerserkLevel(0.25f);
    level->setRadialBlur(0.5f);
    level->setCameraAnimation(true);
    if (!c.defaultObject) level->setControlPointsDefault(nullptr);
    if (c.failed)
      level->missionFailed();
    else
      level->missionSucceeded();
    save_archive_c saved;
    level->saveGame(saved, 0);

    std::vector<std::string> sg;
    std::istringstream in(saved.getText("sg.txt"));
    for (std::string line; std::getline(in, line);) sg.push_back(line);
    ASSERT_GE(sg.size(), 10u);
    const uint32_t secondUid = second->getUID();
    const std::string uid = c.defaultObject ? std::to_string(secondUid) : "0";
    // A failed mission gets an end time 8 after the current one, 321.5 + 8 = 329.5, and a won
    // mission keeps 0. The uid is 0 when no default object is set.
    EXPECT_EQ(sg[0], std::string("TIMEANDSTATE ") + (c.failed ? "1 0 329.5" : "0 1 0") + " 321.5 " + uid);
    EXPECT_EQ(sg[4], "RAIN " + std::to_string(rain));
    EXPECT_NE(sg[9].find(" 0.5 1 1 1 1 BERSERK 0.25 RBLUR 0.5 CAMERAANDANIM "), std::string::npos) << sg[9];
    // The last seven characters are view 1's update time, the animation flag, now 1, and the
    // closing space.
    EXPECT_EQ(sg[9].substr(sg[9].size() - 7), " 300 1 ");
    // A mission that is over keeps no script state.
    EXPECT_EQ(saved.hasTextEntry("lua_funs.txt"), !c.failed);
    EXPECT_EQ(saved.hasTextEntry("lua_globals.txt"), !c.failed);

    freshLevel();
    ASSERT_NO_THROW(level->loadGame(*loadedCopy(saved), 0));
    EXPECT_EQ(level->isMissionOver(), c.failed);
    EXPECT_EQ(level->isMissionWon(), !c.failed);
    EXPECT_DOUBLE_EQ(level->getEndTime(), c.failed ? 329.5 : 0.0);
    EXPECT_EQ(scriptFlag("restored"), !c.failed);
    EXPECT_EQ(level->getRainEffect(), rain);
    EXPECT_FLOAT_EQ(level->getBerserkLevel(), 0.25f);
    EXPECT_FLOAT_EQ(level->getRadialBlur(), 0.5f);
    EXPECT_TRUE(level->isCameraAnimation());
    EXPECT_EQ(level->getControlPointObject(), c.defaultObject ? level->getGameObject(secondUid) : nullptr);
  }
}

TEST_F(level_save_test, AWaterSheetIsAFullSaveLineAndComesBackFromIt)
{
  image_c mask(2, 2, FORMAT_L8);
  std::fill(mask.getPixels(), mask.getPixels() + 4, uint8_t(255));
  {
    // The block closes the file before addWater reads it. The mask has four pixels of one byte
    // each, all 255.
    ofs_file_c out("maps\\water.png", &fs);
    mask.save(out, image_c::TYPE_PNG, 1.0f);
  }
  buildLevel();
  level->addWater("maps/water.png", 100.0f, "fx/water.fx");
  ASSERT_EQ(level->getWaters().size(), 1u);
  const std::string water = "ADDWATER \"maps/water.png\" 100 \"fx/water.fx\"";
  for (int mode : {0, state_game_c::SAVE_NETWORK}) {
    SCOPED_TRACE(mode);
    save_archive_c saved;
    level->saveGame(saved, mode);
    std::vector<std::string> sg;
    std::istringstream in(saved.getText("sg.txt"));
    for (std::string line; std::getline(in, line);) sg.push_back(line);
    // Guards the index 7 used for the full save; the network image, shorter as it is, still has at
    // least eight lines.
    ASSERT_GE(sg.size(), 8u);
    // After the display's map, before the borders; a network image leaves it out.
    if (mode == 0)
      EXPECT_EQ(sg[7], water);
    else
      EXPECT_EQ(saved.getText("sg.txt").find("ADDWATER"), std::string::npos);
  }
  level->saveGame(archive, 0);

  freshLevel();
  level->loadGame(*loadedCopy(archive), 0);
  ASSERT_EQ(level->getWaters().size(), 1u);
  EXPECT_EQ(level->getWaters()[0].mask, "maps/water.png");
  EXPECT_FLOAT_EQ(level->getWaters()[0].size, 100.0f);
  EXPECT_EQ(level->getWaters()[0].effect, "fx/water.fx");
}

TEST_F(level_save_test, ALevelThatHasTickedGoesOnFromTheSavedGameTimeAfterALoad)
{
  // A joining client ticks while it waits for the host's level image.
  buildLevel();
  level->saveGame(archive, state_game_c::SAVE_NETWORK);
  freshLevel();
  runFirstTicks(10.0);
  // Makes sure that the ticks left a step behind; otherwise the 0 expected after the load would
  // prove nothing.
  ASSERT_NE(level->getClock().step, 0.0);
  level->loadGame(*loadedCopy(archive), state_game_c::SAVE_NETWORK);
  EXPECT_EQ(level->getClock().step, 0.0);
  // The clock counts on from the application's time at the load.
  level->tick(core->getTime() + 0.05);
  // The restored 321.5 plus the 0.05 that passed since the load. The time of the ten earlier ticks
  // must not be added.
  EXPECT_NEAR(level->getCurrentTime(), 321.55, 1e-6);
}

TEST_F(level_save_test, ALevelWithoutAmbientSceneOrDisplayWritesAnEmptySceneNameAndLoadsWithoutOne)
{
  start(mission);
  level->gameArea(vec3_c(-2000, -100, -3000), vec3_c(2000, 1500, 3000), 4);
  level->saveGame(archive, 0);
  // Without a display script or map the level writes neither line.
  EXPECT_EQ(tags("sg.txt"), (std::vector<std::string>{"TIMEANDSTATE", "GAMEAREA", "LIGHTMAP", "AMBIENTSCENE", "RAIN",
                                                       "PASSMAP", "TERRAIN_PATCHES", "MUSICSTATE", "DLIGHTS"}))
      << text("sg.txt");
  // The scene line is written even without a scene, with an empty name and 0. The load must take
  // that as no scene and not as a file it cannot find, which is why the error output has to stay
  // empty.
  EXPECT_EQ(lines("sg.txt")[3], "AMBIENTSCENE \"\" 0");
  freshLevel();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(level->loadGame(*loadedCopy(archive), 0));
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(level->getAmbientSceneName(), "");
  EXPECT_EQ(errors, "");
}

}  // namespace

namespace {

// The level save with the game's own clouds and borders in place of the recording ones.
class level_sky_save_test : public level_save_test {
protected:
  void extendBridges(level_bridges_s& _bridges) override
  {
    // Everything from the base fixture stays except the clouds and the borders. The recording
    // clouds are replaced here, so savingClouds must not be used; buildLevel writes through it,
    // and the tests of this class therefore set up their levels themselves.
    level_save_test::extendBridges(_bridges);
    auto made = std::make_unique<clouds_c>([] { return 3; }, &seeds);
    clouds = made.get();
    _bridges.services.clouds = std::move(made);
    _bridges.services.makeBorder = [](const char* _image, const vec3_c& _centre, const vec3_c& _size,
                                      const char* _texture) -> std::unique_ptr<level_border_c> {
      return std::make_unique<border_c>(_image, _centre, _size, _texture);
    };
  }
  void SetUp() override
  {
    level_save_test::SetUp();
    // Replaces the empty script that the base stored under this name, so the cloud pattern "wide"
    // exists. It refers to its parts list by name, and that list refers to the part "w1".
    fs.files["levels\\initialize.lua"] =
        "cloud_patterns = { 'wide' }\n"
        "wide = { name = 'wide', shader = 'fx/cloud.fx', parts = 'wide_parts' }\n"
        "wide_parts = { 'w1' }\n"
        "w1 = { count = 12, pos_min = {-400, -300, 0}, pos_max = {400, 300, 0}, sca_min = 10, sca_max = 20 }\n";
    // A 16-wide mask, bright on its left half, and a border image of one grey.
    image_c mask(16, 4, FORMAT_X8R8G8B8);
    // Rows advance by getRowSize and pixels by 4 bytes, with the four bytes of a pixel set alike:
    // 255 for x from 0 to 7 and 0 from 8 to 15.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 16; ++x)
        std::fill_n(mask.getPixels() + size_t(y) * mask.getRowSize() + size_t(x) * 4, 4, uint8_t(x < 8 ? 255 : 0));
    writePng("maps\\mask.png", mask);
    image_c border(9, 9, FORMAT_X8R8G8B8);
    std::fill(border.getPixels(), border.getPixels() + border.getDataSize(), uint8_t(200));
    writePng("maps\\border.png", border);
  }
  void writePng(const std::string& _name, const image_c& _image)
  {
    std::vector<uint8_t> bytes;
    _image.saveToMemory(bytes, image_c::TYPE_PNG, 1.0f, _name);
    fs.files[_name] = std::string(bytes.begin(), bytes.end());
  }
  // The layers as their saved values.
  std::vector<std::string> layerValues()
  {
    std::vector<std::string> result;
    // The mask's width and height are part of the text although the saved line lacks them. Equal
    // texts before and after a load therefore show that the mask image was read again.
    for (const auto& layer : clouds->getLayers()) {
      std::ostringstream out;
      out << layer->pattern << ' ' << layer->count << ' ' << layer->min_height << ' ' << layer->max_height << ' '
          << layer->mask << ' ' << layer->mask_size << ' ' << layer->mask_width << 'x' << layer->mask_height << ' '
          << layer->seed;
      result.push_back(out.str());
    }
    return result;
  }

  // A fixed start value makes the drawn cloud seeds the same in each run.
  mersenne_twister_c seeds{5u};
  clouds_c* clouds = nullptr;
};

}  // namespace

TEST_F(level_sky_save_test, ACloudLayerAndABorderComeBackFromTheSaveAndSaveTheSameText)
{
  start(mission);
  level->gameArea(vec3_c(-2000, -100, -3000), vec3_c(2000, 1500, 3000), 4);
  level->addCloudsLayer("wide", 4, 800, 1200, nullptr, 0.0f, 99);
  // A drawn seed and a mask: the saved line carries both, so the layer has the same clouds again.
  level->addCloudsLayer("WIDE", 6, -50.5f, 300.25f, "maps/mask.png", 4000.0f, 0);
  level->addBorderOrSomething("maps/border.png", vec3_c(-10, 2.5f, 30), vec3_c(400, 50.5f, 300), "textures/fence.png");
  ASSERT_EQ(clouds->getLayers().size(), 2u);
  ASSERT_EQ(level->getBorders().size(), 1u);
  const int drawnSeed = clouds->getLayers()[1]->seed;
  EXPECT_NE(drawnSeed, 0);
  // A layer asked for with seed 0 gets a drawn one, which is a multiple of 111. The layer above
  // keeps the 99 it was given.
  EXPECT_EQ(drawnSeed % 111, 0);
  const std::vector<std::string> layers = layerValues();
  std::ostringstream borderLine;
  // The cast relies on this fixture's makeBorder, which creates border_c objects. The border's own
  // line is compared with the one in the archive, so the two ways of writing it cannot drift
  // apart.
  static_cast<const border_c&>(*level->getBorders()[0]).saveLine(borderLine);
  level->saveGame(archive, 0);

  // The pattern name is saved as it was passed, "WIDE" included, although the script defines it in
  // lower case. A layer without a mask is written with an empty name and size 0.
  EXPECT_EQ(text("clouds.txt"), "ADDCLOUDSLAYER \"wide\" 4 800 1200 \"\" 0 99\n"
                                "ADDCLOUDSLAYER \"WIDE\" 6 -50.5 300.25 \"maps/mask.png\" 4000 " +
                                    std::to_string(drawnSeed) + "\n");
  const std::vector<std::string> sg = lines("sg.txt");
  const auto border = std::find_if(sg.begin(), sg.end(), [](const std::string& _line) { return _line.rfind("ADDBORDER ", 0) == 0; });
  ASSERT_NE(border, sg.end()) << text("sg.txt");
  EXPECT_EQ(*border + "\n", borderLine.str());
  EXPECT_EQ(*border, "ADDBORDER \"maps/border.png\" -10 2.5 30 400 50.5 300 \"textures/fence.png\"");
  const std::string savedClouds = text("clouds.txt"), savedBorder = *border;

  freshLevel();
  level->loadGame(*loadedCopy(archive), 0);
  EXPECT_EQ(layerValues(), layers);
  ASSERT_EQ(level->getBorders().size(), 1u);
  const border_c& loaded = static_cast<const border_c&>(*level->getBorders()[0]);
  EXPECT_FALSE(loaded.getPieces().empty());
  std::ostringstream loadedLine;
  loaded.saveLine(loadedLine);
  EXPECT_EQ(loadedLine.str(), savedBorder + "\n");

  save_archive_c again;
  level->saveGame(again, 0);
  EXPECT_EQ(again.getText("clouds.txt"), savedClouds);
  EXPECT_NE(again.getText("sg.txt").find(savedBorder + "\n"), std::string::npos);
}

// A save naming six borders (more than a level holds) loads the first four and says so in one line;
// the level goes on.
TEST_F(level_sky_save_test, ASaveOfSixBordersLoadsFourWithOneLine)
{
  start(mission);
  for (const char* stream : {"clouds.txt", "gom.txt", "fx.txt", "hud.txt", "sens.txt", "lua_funs.txt", "lua_globals.txt"})
    archive.setText(stream, "");
  std::string sg;
  // The borders differ in their first x: 0, 100, 200, 300, 400 and 500. That tells which ones were
  // kept: the last record has 300, so the first four stay and the later two are turned away.
  for (int i = 0; i < 6; ++i)
    sg += "ADDBORDER \"maps/border.png\" " + std::to_string(i * 100) + " 0 0 400 50 300 \"textures/fence.png\"\n";
  archive.setText("sg.txt", sg);
  freshLevel();
  log_capture_c captured;
  level->loadGame(*loadedCopy(archive), 0);
  ASSERT_EQ(level->getBorders().size(), 4u);
  EXPECT_FLOAT_EQ(level->getBorderRecords().back().corner1.x, 300.0f);
  EXPECT_EQ(captured.str(),
            "addBorderOrSomething: \"maps/border.png\" is not made: a level holds at most 4 borders\n");
}

// A 9 x 9 border has 8 x 8 quads; quad column q lies in tile column 8q / 9, so the first tile column
// takes two quad columns, the next six one each and the last none: 15 x 15 shared corners of 44
// bytes (20 in the mesh, 24 drawn) and 6 x 64 indices of 6 bytes (4 and 2), 12204 bytes, besides
// its decoded image (324 bytes at 32 bits a pixel). A level with it, left and started again twenty
// times, spends the same each time.
TEST_F(level_sky_save_test, ALevelWithABorderStartedTwentyTimesSpendsTheSameOfTheDecodedBudget)
{
  uint64_t first = 0;
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    freshLevel();
    // Read after the new level has started, so the difference below covers the border alone.
    // Comparing it with the first round's value shows that leaving the previous level gave back
    // all that its border had spent.
    const uint64_t before = getDecodedSpent();
    level->addBorderOrSomething("maps/border.png", vec3_c(0, 0, 0), vec3_c(400, 50, 300), "textures/fence.png");
    ASSERT_EQ(level->getBorders().size(), 1u);
    // The corners take 15 x 15 x 44 = 9900 bytes and the indices 6 x 64 x 6 = 2304, together
    // 12204; the 9 x 9 image adds 81 x 4 = 324. The border's own charge, checked next, leaves the
    // image out.
    EXPECT_EQ(getDecodedSpent() - before, 12204u + 324u);
    EXPECT_EQ(static_cast<const border_c&>(*level->getBorders()[0]).getCharge(), 12204u);
    if (i == 0) first = before;
    EXPECT_EQ(before, first);
  }
}
