// The level state's and the manoeuvre library's script classes in a running level's script state:
// the refusals of the binding rules with their exact texts, read-only manoeuvres, manoeuvres a
// script keeps across removeManeuvre and clear, boxed AI categories, and a mission script that
// builds a level headless through state_game_c (play area, scene file, units, messages, mission
// end, camera paths, formations, the bridges of services still to come and the script's save), the
// defaults of left-out arguments and nil where a unit or an optional value is taken.

#include "tests/game/mission/level_app_fixture.h"
#include "tests/game/script/unit_fixture.h"
#include "tests/foundation/script/bare_proxy.h"
#include "tests/foundation/stream_capture.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "content/params/control_point_object.h"
#include "content/params/parameter_scene.h"
#include "content/params/vob_object.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/fs_file.h"
#include "foundation/save/save_archive.h"
#include "content/params/walk_path.h"
#include "game/ai/creature.h"
#include "game/ai/creature_formation.h"
#include "game/ai/maneuvres_library.h"
#include "game/mission/game_camera.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/state_game.h"
#include "game/mission/profile/level_save_bridges.h"
#include "game/mission/profile/players.h"
#include "app/startup/startup_config.h"
#include "foundation/fs/win32_fs.h"
#include "tests/app/startup/quiet_startup_services.h"
#include "tests/platform/system/environment_guard.h"
#include "game/script/level_package_support.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "tests/game/mission/services/service_fakes.h"

namespace {
namespace level_classes {

const char* const HANGAR_SCRIPT =
    "type = 'building_c' category = 16 model = 'units/hangar.vo' material = 1 energy = 100 iff = 5\n";
// A jet of the hangar's model.
const char* const JET_SCRIPT =
    "type = 'jet_plane_c' category = 16 model = 'units/hangar.vo' model_coll = 'box' material = 1 energy = 100 "
    "min_speed = 50 max_speed_init = 200 dynamics = { shape = 'box', mass = 1, size = {4, 4, 4} }\n";

// The level tables: one manoeuvre and one AI category.
const char* const LEVEL_TABLES = R"(
maneuvres = { { name = "loop", hpb = {90, 0, 0}, startspeed = 0.5, endspeed_difference = -2, type = 1, id = 3,
                category = 2, maxtime = 4 } }
ai_categories = { {"fighter", 6} }
)";

// The heads-up display's messages: every queued one is logged and gets id 7.
class message_hud_c : public level_hud_c {
public:
  explicit message_hud_c(std::vector<std::string>& _log) : log(_log) {}
  void update() override {}
  void render(bool, bool) override {}
  void nextColour() override {}
  void repeatObjectives(bool _force) override
  {
    calls.push_back(std::string("repeat ") + (_force ? "forced" : "plain"));
  }
  void pauseTimers() override {}
  void resumeTimers() override {}
  int message(int, const char* _text, int, int, int, const char*, float, int _kind, int _repeatLimit,
              const char* _endEvent, double _waitLimit, game_object_c* _speaker) override
  {
    log.push_back(_text ? _text : "(null)");
    std::ostringstream call;
    call << "message " << (_text ? _text : "(null)") << " kind " << _kind << " repeat " << _repeatLimit << " end "
         << (_endEvent ? _endEvent : "(none)") << " wait " << std::setprecision(17) << _waitLimit << " speaker "
         << (_speaker ? std::to_string(_speaker->getUID()) : "(none)");
    calls.push_back(call.str());
    return 7;
  }
  std::vector<std::string>& log;
  // Every message and objectives repeat with the arguments that reached the display.
  std::vector<std::string> calls;
};

class recording_terrain_images_c : public level_terrain_images_c {
public:
  explicit recording_terrain_images_c(std::vector<std::string>& _log) : log(_log) {}
  void createPassabilityMap(const char* _output, int _width, int _height) override
  {
    log.push_back(std::string("create ") + _output + " " + std::to_string(_width) + "x" + std::to_string(_height));
  }
  void loadPassabilityMap(const char* _image, int _blockSize) override
  {
    log.push_back(std::string("load ") + _image + " " + std::to_string(_blockSize));
  }
  void burnShadowsForObject(const char* _scene, const char* _object, float _cellSize) override
  {
    log.push_back(std::string("burn ") + _scene + " " + _object + " " + std::to_string(int(_cellSize)));
  }
  std::vector<std::string>& log;
};

std::string argumentError(const std::string& _name, int _position, const std::string& _given,
                          const std::string& _declared)
{
  return "error in function '" + _name + "'.\n     argument #" + std::to_string(_position) + " is '" + _given + "'; '" +
         _declared + "' expected.\n";
}

class level_classes_test : public level_app_fixture_c {
protected:
  void SetUp() override
  {
    level_app_fixture_c::SetUp();
    registerObjectTypes();
    std::filesystem::create_directories(dir / "work" / "units");
    writeFile("levels/initialize.lua", LEVEL_TABLES);
    writeFile("units/hangar.lua", HANGAR_SCRIPT);
    writeFile("units/jet.lua", JET_SCRIPT);
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<geom_object_c> box(geom_object_c::createBox("hangar", vec3_c(4, 4, 4), &grey));
    ofs_file_c out("units/hangar.vo");
    writeObject(out, box.get());
    out.close();
    // A scene file of two hangars.
    parameter_scene_c doc;
    for (const char* name : {"north", "south"}) {
      auto* vob = static_cast<vob_object_c*>(doc.addObject(new vob_object_c));
      vob->setName(name);
      vob->setFileName("units/hangar.lwo");
      vob->setPosition(vec3_c(name[0] == 'n' ? 100.0f : -100.0f, 0, 0));
    }
    // And a control point.
    auto* gate = static_cast<control_point_object_c*>(doc.addObject(new control_point_object_c));
    gate->setName("Gate");
    gate->setPosition(vec3_c(7, 8, 9));
    gate->size = 30.5f;
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
    doc.serialize(nullptr, saver, nullptr);
    ofs_file_c* bytes = saver.getOutputFile();
    writeFile("units.sce", std::string(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->size())));
    saver.close();
  }

  // Runs _body on an active level whose mission script is _mission, with the game package in its
  // script state, a display that logs its messages and the bridges _extend adds.
  void withMission(const std::string& _mission, const std::function<void(state_game_c&)>& _body,
                   const std::function<void(level_bridges_s&)>& _extend = nullptr)
  {
    writeFile("m.lua", _mission);
    withLevel(_body, [&](level_bridges_s& _bridges) {
      _bridges.openPackage = [](script_c& _script) { openGamePackage(_script); };
      _bridges.makeHud = [this] {
        auto hud = std::make_unique<message_hud_c>(messages);
        hud_ = hud.get();
        return hud;
      };
      if (_extend) _extend(_bridges);
    });
  }

  // Runs _code in the level's script state: empty on success, else the error without Lua's
  // "chunk:line: " prefix.
  static std::string run(state_game_c& _level, const std::string& _code)
  {
    std::string message = runLua(_level.getLuaState(), _code);
    const std::string prefix = "test:";
    if (message.compare(0, prefix.size(), prefix) == 0) {
      const size_t end = message.find(": ", prefix.size());
      if (end != std::string::npos) message.erase(0, end + 2);
    }
    return message;
  }

  // Runs the foundation's case runner and then the case file _name in the level's script state.
  static void runCaseFile(state_game_c& _level, const char* _name)
  {
    runScriptCaseFile(*_level.getScript(), _name);
  }

  // The category mask in the boxed value held by the global _name.
  static int boxedCategory(state_game_c& _level, const char* _name)
  {
    lua_State* state = _level.getLuaState();
    lua_getglobal(state, _name);
    const auto* box = static_cast<const ai_category_e*>(tolua_tousertype(state, -1, nullptr));
    lua_pop(state, 1);
    return box ? int(*box) : -1;
  }

  // The text of the name that the global _name holds, a view into its manoeuvre.
  static std::string heldName(state_game_c& _level, const char* _name)
  {
    lua_State* state = _level.getLuaState();
    lua_getglobal(state, _name);
    const auto* name = static_cast<const string_c*>(tolua_tousertype(state, -1, nullptr));
    lua_pop(state, 1);
    return name ? name->c_str() : "(none)";
  }

  std::vector<std::string> messages;
  // The display of the running level (null outside withMission).
  message_hud_c* hud_ = nullptr;
};

TEST_F(level_classes_test, EveryFunctionOfTheThreeClassesChecksItsSelfAndArguments)
{
  withMission("game = state_game_c:instance()\n"
              "game:gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000))\n"
              "lib = game:getManeuvresLibrary()\n"
              "readOnlyManeuvre = lib:getManeuvre(3)\n"
              "m = lib:addManeuvre()\n",
              [&](state_game_c& _level) {
                runCaseFile(_level, "level_class_signature_cases.lua");
                // Nothing refused reached the level or the library.
                EXPECT_EQ(_level.getManeuvresLibrary()->size(), 2);
                EXPECT_FALSE(_level.isMissionOver());
                EXPECT_TRUE(messages.empty());
              });
}

TEST_F(level_classes_test, RefusedCallsGiveTheExactTexts)
{
  withMission("game = state_game_c:instance()\n", [&](state_game_c& _level) {
    EXPECT_EQ(run(_level, "state_game_c.instance()"), argumentError("instance", 1, "[no object]", "state_game_c"));
    EXPECT_EQ(run(_level, "assert(state_game_c:instance() == game)"), "");
    EXPECT_EQ(run(_level, "state_game_c.pause(nil, true)"), "invalid 'self' in function 'pause'");
    // A number is not a boolean; a missing argument is not nil; nil reads as false.
    EXPECT_EQ(run(_level, "game:pause(1)"), argumentError("pause", 2, "number", "boolean"));
    EXPECT_EQ(run(_level, "game:pause()"), argumentError("pause", 2, "[no object]", "boolean"));
    EXPECT_FALSE(_level.isPaused());
    EXPECT_EQ(run(_level, "game:pause(true)"), "");
    EXPECT_TRUE(_level.isPaused());
    EXPECT_EQ(run(_level, "game:pause(nil)"), "");
    EXPECT_FALSE(_level.isPaused());
    // An optional argument given as nil is checked; left out it takes its default.
    EXPECT_EQ(run(_level, "game:gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000), nil)"),
              argumentError("gameArea", 4, "nil", "number"));
    EXPECT_EQ(_level.getPhysicsWorld(), nullptr);
    EXPECT_EQ(run(_level, "game:gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000))"), "");
    EXPECT_EQ(_level.getGameAreaValue(), 6);
    // The operation's own errors arrive with their texts.
    EXPECT_EQ(run(_level, "game:gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000))"), "gameArea() called 2nd time!");
    EXPECT_EQ(run(_level, "game:playerGameArea(vec3_c(1000, 1000, 1000), vec3_c(0, 0, 0))"), "Wrong player game area");
    EXPECT_EQ(run(_level, "game:getPointPosition('nowhere')"),
              "Attempt to get position of not existing point (nowhere)");
    // Reading functions return through the read-only twin; the corners cannot be written.
    EXPECT_EQ(run(_level, "game:getGameAreaMin():set(1, 2, 3)"), argumentError("set", 1, "const vec3_c", "vec3_c"));
    const std::string fieldError =
        "error in accessing variable 'x'.\n     argument #1 is 'const vec3_c'; 'vec3_c' expected.\n";
    EXPECT_EQ(run(_level, "game:getGameAreaMin().x = 7"), fieldError);
    EXPECT_EQ(run(_level, "local corner = game:getPlayerGameAreaMax(); vec3_c['.set'].x(corner, 7)"), fieldError);
    EXPECT_TRUE(_level.getGameAreaMin() == vec3_c(0, 0, 0));
    EXPECT_TRUE(_level.getGameAreaMax() == vec3_c(1000, 1000, 1000));
    EXPECT_TRUE(_level.getPlayerGameAreaMax() == vec3_c(1000, 1000, 1000));
    // A read-only part of a value the script owns (the imaginary part of its quaternion) stays writable.
    EXPECT_EQ(run(_level, "local q = quat_c(); local im = q:getIm(); im.x = 7; assert(q:getIm().x == 7)"), "");
    EXPECT_EQ(run(_level, "assert(game:getMinimalHeight() == 0 and game:getCurrentTime() == 0)"), "");
    // Fractions pass where the level takes and gives floats.
    EXPECT_EQ(run(_level, "game:setMinimalHeight(0.25)\n"
                          "assert(game:getMinimalHeight() == 0.25 and game:getTerrainHeightAt(0.5, 0.5) == 0.25)\n"
                          "assert(game:randomize(2.5, 0) == 2.5)\n"
                          "assert(game:distance(vec3_c(0, 0, 0), vec3_c(0, 0.5, 0)) == 0.5)\n"),
              "");
  });
}

TEST_F(level_classes_test, ManoeuvresFromTheTablesAreReadOnlyAndOnesAScriptMadeStayWritable)
{
  withMission("game = state_game_c:instance()\n"
              "game:gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000))\n"
              "lib = game:getManeuvresLibrary()\n",
              [&](state_game_c& _level) {
                maneuvres_library_c& library = *_level.getManeuvresLibrary();
                ASSERT_EQ(library.size(), 1);
                // First met through getManeuvre: a getter and a setter both fail the self check.
                EXPECT_EQ(run(_level, "loop = lib:getManeuvre(3) assert(loop and tolua.type(loop) == 'const maneuvre_c')"),
                          "");
                EXPECT_EQ(run(_level, "loop:getID()"), argumentError("getID", 1, "const maneuvre_c", "maneuvre_c"));
                EXPECT_EQ(run(_level, "loop:setMaxTime(9)"),
                          argumentError("setMaxTime", 1, "const maneuvre_c", "maneuvre_c"));
                EXPECT_EQ(run(_level, "lib:removeManeuvre(loop)"),
                          argumentError("removeManeuvre", 2, "const maneuvre_c", "maneuvre_c"));
                // Nor can a cast make it writable.
                EXPECT_EQ(run(_level, "assert(tolua.cast(loop, 'maneuvre_c') == nil)\n"
                                      "assert(tolua.type(loop) == 'const maneuvre_c')\n"),
                          "");
                EXPECT_EQ(library.getAt(0)->getMaxTime(), 4.0f);
                EXPECT_EQ(run(_level, "assert(lib:getManeuvre(99) == nil and lib:size() == 1)"), "");

                // A manoeuvre the script made: the defaults, and one script value per manoeuvre, so
                // getManeuvre hands back the writable value.
                EXPECT_EQ(run(_level, "m = lib:addManeuvre()\n"
                                      "assert(m:getID() == 8 and m:getMaxTime() == 1 and m:getStartSpeed() == 0)\n"
                                      "assert(m:getEndSpeedDifference() == 0 and m:getManeuvreType() == 0)\n"
                                      "local t = m:getHPBTurn() assert(t.h == 0 and t.p == 0 and t.b == 0)\n"
                                      "m:setID(-1) assert(m:getID() == 4294967295)\n"
                                      "m:setID(5) m:setHPBTurn(hpb_c(1, 2, 3)) m:setName(nil) m:setManeuvreType(-1)\n"
                                      "assert(lib:getManeuvre(5) == m and m:getManeuvreType() == 4294967295)\n"
                                      "lib:getManeuvre(5):setMaxTime(2.5)\n"
                                      "assert(t.h == 1 and t.p == 2 and t.b == 3, 'the turn is a live view')\n"),
                          "");
                EXPECT_EQ(run(_level, "m:getHPBTurn():set(0, 0, 0)"), argumentError("set", 1, "const hpb_c", "hpb_c"));
                maneuvre_c* made = library.getAt(1);
                EXPECT_EQ(made->getMaxTime(), 2.5f);
                EXPECT_STREQ(made->getName(), "");
                EXPECT_EQ(made->turn.b, 3.0f);

                // Two manoeuvres of one id: the later one.
                EXPECT_EQ(run(_level, "a = lib:addManeuvre() a:setID(7) b = lib:addManeuvre() b:setID(7)\n"
                                      "assert(lib:getManeuvre(7) == b and lib:size() == 4)\n"),
                          "");
                // Weights.
                EXPECT_EQ(run(_level, "lib:setLinearWeight(2) lib:setAngularWeight(3) lib:setTimeWeight(4)\n"
                                      "lib:setThreshold(5)\n"
                                      "assert(lib:getLinearWeight() == 2 and lib:getAngularWeight() == 3)\n"
                                      "assert(lib:getTimeWeight() == 4 and lib:getThreshold() == 5)\n"),
                          "");
              });
}

TEST_F(level_classes_test, ManoeuvresAScriptHoldsStayReadableAfterRemoveAndClear)
{
  withMission("game = state_game_c:instance()\n"
              "game:gameArea(vec3_c(0, 0, 0), vec3_c(1000, 1000, 1000))\n"
              "lib = game:getManeuvresLibrary()\n"
              "loop = lib:getManeuvre(3)\n"
              "removed = lib:addManeuvre() removed:setID(20)\n"
              "held = lib:addManeuvre() held:setID(21) held:setHPBTurn(hpb_c(0.5, 0, 0))\n"
              "turn = held:getHPBTurn() name = held:getName()\n",
              [&](state_game_c& _level) {
                EXPECT_EQ(run(_level, "assert(lib:removeManeuvre(removed) == true)\n"
                                      "assert(lib:removeManeuvre(removed) == false)\n"
                                      "assert(removed:getID() == 20 and lib:size() == 2)\n"),
                          "");
                EXPECT_EQ(run(_level, "lib:clear()\n"
                                      "assert(lib:size() == 0 and lib:getManeuvre(21) == nil and lib:getManeuvre(3) == nil)\n"
                                      "assert(held:getID() == 21 and turn.h == 0.5 and removed:getID() == 20)\n"
                                      "held:setMaxTime(6) removed:setMaxTime(7)\n"
                                      "assert(held:getMaxTime() == 6 and removed:getMaxTime() == 7)\n"
                                      "assert(lib:removeManeuvre(held) == false)\n"
                                      "assert(not tolua.takeownership(held) and not tolua.takeownership(removed))\n"
                                      "collectgarbage('collect')\n"),
                          "");
                // The name is a read-only view into the record, one value per record.
                EXPECT_EQ(run(_level, "held:setName('kept')\n"
                                      "assert(tolua.type(name) == 'const string_c' and held:getName() == name)\n"),
                          "");
                EXPECT_EQ(heldName(_level, "name"), "kept");
                // A finalizer that runs while the level closes the script state still reads both
                // records: the state goes before the library.
                registerTestNewproxy(_level.getLuaState());
                EXPECT_EQ(run(_level, "closing = newproxy(true)\n"
                                      "getmetatable(closing).__gc = function()\n"
                                      "  print('closing ' .. held:getID() .. ' ' .. removed:getMaxTime())\n"
                                      "end\n"),
                          "");
                testing::internal::CaptureStdout();
              });
  EXPECT_NE(testing::internal::GetCapturedStdout().find("closing 21 7\n"), std::string::npos);
}

TEST_F(level_classes_test, AICategoriesComeOutBoxedAndAreCollected)
{
  withMission("game = state_game_c:instance()\n"
              "game:gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000))\n"
              "lib = game:getManeuvresLibrary()\n"
              "unit = game:createObject('tank', 'units/hangar.lua', vec3_c(0, 0, 0), nil, nil, 0, -1, nil, nil)\n",
              [&](state_game_c& _level) {
                EXPECT_EQ(run(_level, "m = lib:addManeuvre() m:setAICategory(12)\n"
                                      "mask = m:getAICategory() again = m:getAICategory()\n"
                                      "assert(tolua.type(mask) == 'ai_category_e' and mask ~= again)\n"
                                      "none = lib:getAICategory(nil)\n"
                                      "unit:setDetailedCategory('FIGHTER') fighter = lib:getAICategory(unit)\n"
                                      "lib:addAICategory(9, nil)\n"
                                      "unit:setDetailedCategory('') unnamed = lib:getAICategory(unit)\n"
                                      "assert(mask.value == nil)\n"),
                          "");
                EXPECT_EQ(boxedCategory(_level, "mask"), 12);
                EXPECT_EQ(boxedCategory(_level, "none"), 0);
                EXPECT_EQ(boxedCategory(_level, "fighter"), 6);
                EXPECT_EQ(boxedCategory(_level, "unnamed"), 9);
                // A script cannot set a category from a box, only from a number.
                EXPECT_EQ(run(_level, "m:setAICategory(mask)"),
                          argumentError("setAICategory", 2, "ai_category_e", "number"));
                // Boxes nobody holds are freed by the collector (the leak check sees the rest freed with
                // the state).
                EXPECT_EQ(run(_level, "for i = 1, 200 do local box = m:getAICategory() end\n"
                                      "mask, again = nil, nil\n"
                                      "collectgarbage('collect')\n"),
                          "");
              });
}

TEST_F(level_classes_test, AHeadlessMissionBuildsTheLevelThroughTheScriptClass)
{
  const char* const mission = R"(
game = state_game_c:instance()
local low, high = game:getGameAreaMin(), game:getGameAreaMax()
before = {low.x, low.y, low.z, high.x, high.y, high.z}
minimalHeight = game:getMinimalHeight()
game:gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000))
after = {low.x, low.y, low.z, high.x, high.y, high.z}
playerLow, playerHigh = game:getPlayerGameAreaMin(), game:getPlayerGameAreaMax()
game:playerGameArea(vec3_c(-1500, 0, -1500), vec3_c(1500, 1500, 1500))
corners = {low, high, playerLow, playerHigh}
first = game:loadSceAndGetFirstObject("units.sce", nil, nil, nil, 2, true)
second = game:getNextObjectFromLastLoadedSce()
third = game:getNextObjectFromLastLoadedSce()
kept = game:createObject("kept", "units/hangar.lua", vec3_c(10, 0, 10), nil, nil, 0, -1, nil, nil)
given = game:createObject("given", "units/hangar.lua", vec3_c(20, 0, 10), nil, hpb_c(1, 0, 0), 3, 40, nil, nil)
emptyMessage = game:message(1, "", 0, 0, 0, nil, 2)
missingMessage = game:message(1, nil, 0, 0, 0, nil, 2)
message = game:message(1, "go", 0, 0, 0, nil, 2)
f1, f2, f3 = game:createFormation(), game:createFormation(), game:createFormation()
deleted, unknown = game:deleteFormation(1), game:deleteFormation(9)
f4 = game:createFormation()
game:addToFormation(nil, 1) game:updateFormation(1) game:formationFollowPath(2, "road") game:updateFormation(7)
fov = game:cameraGetFOV(false)
game:cameraClearPaths(true, true, true, false)
clearedFov = game:cameraGetFOV(false)
game:cameraAddMovePath(vec3_c(1, 0, 0), 1, 9, false)
game:cameraAddMovePath(vec3_c(2, 0, 0), 1, 9, false)
game:cameraAddMovePath(vec3_c(3, 0, 0), 1, 2, false)
game:cameraStartMovePath(false, false, false)
game:cameraAddRotationPath(hpb_c(0.25, 0.5, 0.75), 1, 0, false)
)";
  call_log_t groups;
  withMission(mission, [&](state_game_c& _level) {
    EXPECT_EQ(run(_level, "assert(table.concat(before, ' ') == '-100 -100 -100 100 100 100', table.concat(before, ' '))\n"
                          "assert(table.concat(after, ' ') == '-2000 -10 -2000 2000 2000 2000', table.concat(after, ' '))\n"
                          "assert(minimalHeight == 0)\n"
                          "assert(playerLow.x == -1500 and playerLow.y == 0 and playerHigh.z == 1500)\n"
                          "for _, corner in ipairs(corners) do assert(tolua.type(corner) == 'const vec3_c') end\n"),
              "");
    // The scene file's units on the script's side; its list forgotten past the end.
    EXPECT_EQ(run(_level, "assert(first and second and third == nil)\n"
                          "assert(first:getIFF() == 2 and second:getIFF() == 2)\n"
                          "assert(game:getNextObjectFromLastLoadedSce() == nil)\n"
                          "assert(game:getGameObject(first:getUID()) == first and game:getGameObject(123456) == nil)\n"),
              "");
    // Side 0 and energy -1 keep the object script's values; others replace them.
    EXPECT_EQ(run(_level, "assert(kept:getIFF() == 5 and kept:getNormalizedEnergy() == 1)\n"
                          "assert(given:getIFF() == 3 and abs(given:getNormalizedEnergy() - 0.4) < 1e-6)\n"),
              "");
    // A control point of the scene file, by any case of its name: a read-only position.
    EXPECT_EQ(run(_level, "local p = game:getPointPosition('GATE')\n"
                          "assert(tolua.type(p) == 'const vec3_c' and p.x == 7 and p.y == 8 and p.z == 9)\n"
                          "assert(game:pointExists('gate') and game:getPointRadius('Gate') == 30.5)\n"
                          "assert(not game:pointExists('north'))\n"),
              "");
    // A timed event lies at the game time plus the delay, kept as a double.
    EXPECT_EQ(run(_level, "game:timeEvent('later', 0.1, 4)"), "");
    ASSERT_FALSE(_level.getTimeEvents().empty());
    EXPECT_EQ(_level.getTimeEvents().back().time, _level.getCurrentTime() + 0.1);
    EXPECT_EQ(_level.getTimeEvents().back().name, "later");
    EXPECT_EQ(_level.getTimeEvents().back().value, 4);
    // A message without text queues nothing and returns 0.
    EXPECT_EQ(run(_level, "assert(emptyMessage == 0 and missingMessage == 0 and message == 7)"), "");
    EXPECT_EQ(messages, std::vector<std::string>{"go"});
    // Formations count from 1 and close up after a deletion.
    EXPECT_EQ(run(_level, "assert(f1 == 1 and f2 == 2 and f3 == 3 and deleted and not unknown and f4 == 3, "
                          "table.concat({f1, f2, f3, tostring(deleted), tostring(unknown), f4}, ' '))"),
              "");
    EXPECT_EQ(groups, (call_log_t{"new formation rigid", "new formation rigid", "new formation rigid",
                                  "formation1 deleted", "new formation rigid", "formation2 update",
                                  "formation3 follow road"}));

    // An emptied field-of-view path keeps the field of view until a new one comes.
    EXPECT_EQ(run(_level, "assert(fov > 0 and clearedFov == fov)\n"
                          "game:cameraSetFOV(0.5, false) assert(game:cameraGetFOV(false) == 0.5)\n"
                          "game:cameraClearPaths(false, false, true, false) assert(game:cameraGetFOV(false) == 0.5)\n"
                          "game:cameraAddFOVPath(0.75, 1, 0, false) assert(game:cameraGetFOV(false) == 0.75)\n"),
              "");

    // Curve 9 is curve 1; the path runs to its last key.
    level_camera_c* view = _level.getView(0);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(view->getGameCamera(), nullptr);
    const camera_track_c& path = view->getGameCamera()->getMoveTrack();
    ASSERT_EQ(path.keys.size(), 3u);
    EXPECT_EQ(path.keys[0].curve, 1);
    EXPECT_EQ(path.keys[1].curve, 1);
    EXPECT_EQ(path.keys[2].curve, 2);
    EXPECT_EQ(path.keys[2].time, 3.0f);
    // A rotation key keeps heading, pitch and bank in that order.
    const camera_track_c& turns = view->getGameCamera()->getRotationTrack();
    ASSERT_EQ(turns.keys.size(), 1u);
    EXPECT_EQ(turns.keys[0].value.x, 0.25f);
    EXPECT_EQ(turns.keys[0].value.y, 0.5f);
    EXPECT_EQ(turns.keys[0].value.z, 0.75f);
    ASSERT_TRUE(path.playing);
    double time = 0.0;
    for (int n = 0; n < 40 && path.playing; ++n) _level.updateView(time += 0.25, 0, false);
    EXPECT_FALSE(path.playing);
    EXPECT_EQ(path.value.x, 3.0f);
    // Started again without emptying: the clock stays past the end, so each update jumps one key.
    EXPECT_EQ(run(_level, "game:cameraStartMovePath(false, false, false)"), "");
    EXPECT_TRUE(path.playing);
    EXPECT_EQ(path.value.x, 1.0f);
    _level.updateView(time += 0.01, 0, false);
    EXPECT_EQ(path.value.x, 2.0f);
    EXPECT_TRUE(path.playing);
    _level.updateView(time += 0.01, 0, false);
    EXPECT_EQ(path.value.x, 3.0f);
    EXPECT_FALSE(path.playing);
    _level.updateView(time += 0.01, 0, false);
    EXPECT_EQ(path.value.x, 3.0f);
  }, [&](level_bridges_s& _bridges) { _bridges.services.groups = std::make_unique<service_groups_c>(groups); });
}

TEST_F(level_classes_test, TheFirstEndRequestKeepsItsDelay)
{
  const struct {
    const char* calls;
    double endTime;
    bool won;
  } cases[] = {
      // At game time 0: 8 s after a failure, 3 s after an exit; a success schedules nothing.
      {"game:missionFailed()", 8.0, false},
      {"game:exitMission()", 3.0, false},
      {"game:missionFailed() game:exitMission()", 8.0, false},
      {"game:exitMission() game:missionFailed()", 3.0, false},
      {"game:missionSucceeded()", 0.0, true},
      {"game:missionSucceeded() game:exitMission()", 3.0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.calls);
    withMission(std::string("game = state_game_c:instance()\n") + c.calls, [&](state_game_c& _level) {
      EXPECT_EQ(_level.getEndTime(), c.endTime);
      EXPECT_EQ(_level.isMissionOver(), c.endTime != 0.0);
      EXPECT_EQ(_level.isMissionWon(), c.won);
    });
  }
}

TEST_F(level_classes_test, OptionalArgumentsLeftOutTakeTheirDefaults)
{
  const char* const mission = R"(
game = state_game_c:instance()
game:gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000))
first = game:createObject("first", "units/hangar.lua", vec3_c(10, 0, 10), nil, nil, 0, -1, nil, nil)
second = game:createObject("second", "units/hangar.lua", vec3_c(20, 0, 10), nil, nil, 0, -1, nil, nil)
firstUid = first:getUID()
)";
  call_log_t services;
  withMission(mission, [&](state_game_c& _level) {
    // Left out: kind 0, repeat limit 0, no end event, a wait limit of 5 s and no speaker; force false.
    // The wait limit arrives as a double.
    EXPECT_EQ(run(_level, "game:message(1, 'short', 0, 0, 0, nil, 2)\n"
                          "game:message(1, 'full', 0, 0, 0, nil, 2, 3, 4, 'onEnd', 6.1, firstUid)\n"
                          "game:repeatObjectives() game:repeatObjectives(true)\n"),
              "");
    ASSERT_NE(hud_, nullptr);
    EXPECT_EQ(hud_->calls, (std::vector<std::string>{
                               "message short kind 0 repeat 0 end (none) wait 5 speaker (none)",
                               "message full kind 3 repeat 4 end onEnd wait 6.0999999999999996 speaker " +
                                   std::to_string(_level.getScript()->getInt("firstUid", -1)),
                               "repeat plain", "repeat forced"}));
    // A cloud layer without mask image, mask scale and seed.
    EXPECT_EQ(run(_level, "game:addCloudsLayer('cumulus', 3, 100, 200)\n"
                          "game:addCloudsLayer('stratus', 2, 300, 400, 'mask', 2.5, 11)\n"),
              "");
    EXPECT_EQ(services,
              (call_log_t{"clouds layer cumulus 3 100 200 0 - 0", "clouds layer stratus 2 300 400 2.5 mask 11"}));
    // A view that follows a unit takes the next one only when forced, and force is true when left out.
    auto followed = [&] {
      const game_object_c* unit = _level.getViewObject(0);
      return unit ? int(unit->getUID()) : 0;
    };
    EXPECT_EQ(run(_level, "game:setFollowCamera(first, false, true) game:setFollowCamera(second, false, false)"), "");
    EXPECT_EQ(followed(), _level.getScript()->getInt("firstUid", -1));
    EXPECT_EQ(run(_level, "game:setFollowCamera(second, false)"), "");
    EXPECT_NE(followed(), _level.getScript()->getInt("firstUid", -1));
    EXPECT_NE(followed(), 0);
  }, [&](level_bridges_s& _bridges) { _bridges.services.clouds = std::make_unique<recording_clouds_c>(services); });
}

TEST_F(level_classes_test, NilWhereAUnitOrAnOptionalValueIsTakenIsNoObject)
{
  const char* const calls[] = {
      "game:createBullet(1, vec3_c(0, 50, 0), nil, nil, nil)",
      "assert(game:getObjectAltitude(nil) == 0 and game:isObjectOverWater(nil) == false)",
      "game:setControlPointsDefault(nil)",
      "game:setFollowCamera(nil, false) game:setFollowCamera(nil, true, false)",
      "game:setTrackCamera(nil, vec3_c(1, 2, 3), false)",
      "game:cameraSetTarget(nil, true)",
      ("game:cameraAnimate(nil, hpb_c(0, 0, 0), hpb_c(1, 0, 0), vec3_c(0, 0, 0), vec3_c(0, 10, 0), 2, true, false)\n"
       "game:stopAnimation(false)"),
      "game:addToFormation(nil, 1)",
      "assert(game:markObjective(nil) == 0)",
      "game:playVisualFx('fx/none.fx', 1, 0, vec3_c(0, 0, 0), nil, nil, 10)",
      "game:playSoundFx('none.wav', false, false, false, 1, 1, 1, 10, 1, nil, nil, nil)",
      "assert(game:createObject('bare', 'units/hangar.lua', nil, nil, nil, 0, -1, nil, nil))",
  };
  withMission("game = state_game_c:instance()\n"
              "game:gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000))\n"
              "game:createFormation()\n",
              [&](state_game_c& _level) {
                for (const char* call : calls) EXPECT_EQ(run(_level, call), "") << call;
                EXPECT_EQ(_level.getViewObject(0), nullptr);
                EXPECT_FALSE(_level.isCameraAnimation());
              });
}

// What the level keeps for a script's time events is bounded: a function name of 256 bytes is
// kept, one of 257 is a script error that schedules nothing, and a 16 MB name in a loop is refused
// each time without a copy; 4096 events wait at most, the next is a script error.
TEST_F(level_classes_test, TimeEventsAreBoundedInSizeAndCountWithAScriptError)
{
  withMission("game = state_game_c:instance()\n", [&](state_game_c& _level) {
    const size_t before = _level.getTimeEvents().size();
    EXPECT_EQ(run(_level, "game:timeEvent(string.rep('n', 256), 1, 0)"), "");
    ASSERT_EQ(_level.getTimeEvents().size(), before + 1);
    EXPECT_EQ(_level.getTimeEvents().back().name, std::string(256, 'n'));
    EXPECT_EQ(run(_level, "game:timeEvent(string.rep('n', 257), 1, 0)"),
              "timeEvent: a function name of 257 bytes is longer than 256");
    EXPECT_EQ(run(_level, "local name = string.rep('n', 2^24) local refused = 0\n"
                          "for n = 1, 64 do if not pcall(game.timeEvent, game, name, 1, 0) then refused = refused + 1 end end\n"
                          "assert(refused == 64, refused)"),
              "");
    EXPECT_EQ(_level.getTimeEvents().size(), before + 1);

    const std::string fill = "for n = 1, " + std::to_string(4096 - (before + 1)) + " do game:timeEvent('later', 1, n) end";
    EXPECT_EQ(run(_level, fill), "");
    EXPECT_EQ(_level.getTimeEvents().size(), 4096u);
    EXPECT_EQ(run(_level, "game:timeEvent('later', 1, 0)"), "timeEvent: 4096 events are waiting, the most a level keeps");
    EXPECT_EQ(_level.getTimeEvents().size(), 4096u);
  });
}

// What the program keeps for a level script's calls beside the script's own capped memory is
// bounded: a call past a bound takes nothing and the script goes on (no script error), and the
// level tells the first refusal of each call in one line naming its script. Each row runs in a
// fresh level twice over, and the second time tells nothing more.
TEST_F(level_classes_test, KeepingServicesPastTheirBoundsRefuseWithOneLineAndTheScriptGoesOn)
{
  struct case_s {
    const char* what;
    std::string code;
    std::string check;
    std::string line;
  };
  const case_s cases[] = {
      {"1025 manoeuvres made", "for i = 1, 1025 do made = lib:addManeuvre() end",
       "assert(made == nil and lib:size() == 1024)",
       "m.lua: addManeuvre: the manoeuvre library already made 1024 manoeuvres in this level, the most it keeps; no "
       "manoeuvre is added"},
      {"257 AI categories", "for i = 1, 257 do lib:addAICategory(i, 'C' .. i) end",
       "",
       "m.lua: addAICategory: the manoeuvre library already holds 256 AI categories, the most it keeps; \"C"},
      {"an AI category named with 257 bytes", "lib:addAICategory(5, string.rep('c', 257))", "",
       "m.lua: addAICategory: a name of 257 bytes is longer than the 256 a manoeuvre's or an AI category's name may "
       "have; it is not taken"},
      {"a manoeuvre named with 257 bytes",
       "m = m or lib:addManeuvre() m:setName('short') m:setName(string.rep('n', 257)) name = m:getName()",
       "assert(tolua.type(name) == 'const string_c')",
       "m.lua: setName: a name of 257 bytes is longer than the 256 a manoeuvre's or an AI category's name may have; "
       "it is not taken"},
      {"a detailed category of 257 bytes",
       "unit:setDetailedCategory(string.rep('t', 256)) took256 = unit:getDetailedCategory() == string.rep('t', 256) "
       "unit:setDetailedCategory('tank') unit:setDetailedCategory(string.rep('d', 257))",
       "assert(took256 and unit:getDetailedCategory() == 'tank')",
       "m.lua: setDetailedCategory: a unit's detailed category of 257 bytes is longer than the 256 it may have; it is "
       "not taken"},
  };
  for (const case_s& c : cases) {
    withMission("game = state_game_c:instance()\n"
                "game:gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000))\n"
                "lib = game:getManeuvresLibrary()\n"
                "unit = game:createObject('tank', 'units/hangar.lua', vec3_c(0, 0, 0), nil, nil, 0, -1, nil, nil)\n",
                [&](state_game_c& _level) {
                  log_capture_c lines;
                  EXPECT_EQ(run(_level, c.code), "") << c.what;
                  EXPECT_EQ(run(_level, c.code), "") << c.what;
                  if (!c.check.empty()) EXPECT_EQ(run(_level, c.check), "") << c.what;
                  if (c.check.find("string_c") != std::string::npos) EXPECT_EQ(heldName(_level, "name"), "short");
                  const std::string told = lines.str();
                  EXPECT_EQ(0u, told.find(c.line)) << c.what << ": " << told;
                  EXPECT_EQ(1, std::count(told.begin(), told.end(), '\n')) << c.what;
                });
  }
}

// A manoeuvre's numbers, the library's weights, a jet's flight settings and a time event's delay
// are checked where the script hands them: the world's bound (1e6) is taken, a number not finite or
// past it leaves the manoeuvre, the library, the jet and the waiting events as they were, and the
// level tells the first refusal in one line naming its script and the call.
TEST_F(level_classes_test, NumbersOfManoeuvresJetsAndTimeEventsNotFiniteOrPastTheWorldAreNotTaken)
{
  struct row_s {
    const char* call;
    const char* set;    // "%v" stands for the value
    const char* read;   // the value as the script reads it back (empty: the waiting events count)
    const char* taken;  // a value taken, at the bound where the setter takes it
  };
  const row_s rows[] = {
      {"setHPBTurn", "m:setHPBTurn(hpb_c(0, %v, 0))", "m:getHPBTurn().p", "-1e6"},
      {"setStartSpeed", "m:setStartSpeed(%v)", "m:getStartSpeed()", "-1e6"},
      {"setEndSpeedDifference", "m:setEndSpeedDifference(%v)", "m:getEndSpeedDifference()", "-1e6"},
      {"setMaxTime", "m:setMaxTime(%v)", "m:getMaxTime()", "-1e6"},
      {"setLinearWeight", "lib:setLinearWeight(%v)", "lib:getLinearWeight()", "-1e6"},
      {"setAngularWeight", "lib:setAngularWeight(%v)", "lib:getAngularWeight()", "-1e6"},
      {"setTimeWeight", "lib:setTimeWeight(%v)", "lib:getTimeWeight()", "-1e6"},
      {"setThreshold", "lib:setThreshold(%v)", "lib:getThreshold()", "-1e6"},
      // The speed is a fraction of the jet's range: one outside 0 to 1 is ignored without a line.
      {"setSpeed", "j:setSpeed(%v)", "j:getSpeed()", "0.25"},
      {"setGroundMargin", "j:setGroundMargin(%v)", "j:getGroundMargin()", "-1e6"},
      {"setSkyMargin", "j:setSkyMargin(%v)", "j:getSkyMargin()", "1e6"},
      {"setRadarRange", "j:setRadarRange(%v)", "j:getRadarRange()", "1e6"},
      {"timeEvent", "game:timeEvent('later', %v, 0)", "", "-1e6"},
  };
  const auto with = [](std::string _code, const char* _value) {
    return _code.replace(_code.find("%v"), 2, _value);
  };
  for (const row_s& row : rows) {
    withMission("game = state_game_c:instance()\n"
                "lib = game:getManeuvresLibrary()\n"
                "m = lib:addManeuvre()\n"
                "j = tolua.cast(game:createObject('j', 'units/jet.lua', vec3_c(0, 1000, 0), nil, nil, 0, -1, nil, "
                "nil), 'jet_plane_c')\n",
                [&](state_game_c& _level) {
                  SCOPED_TRACE(row.call);
                  ASSERT_EQ(run(_level, "assert(j)"), "");
                  const size_t events = _level.getTimeEvents().size();
                  const std::string holds =
                      *row.read ? std::string("assert(") + row.read + " == " + row.taken + ", " + row.read + ")" : "";
                  log_capture_c lines;
                  EXPECT_EQ(run(_level, with(row.set, row.taken) + "\n" + holds), "");
                  EXPECT_EQ(lines.str(), "");
                  for (const char* bad : {"0/0", "1/0", "-1/0", "1e300", "1.000001e6", "-2e6"}) {
                    EXPECT_EQ(run(_level, with(row.set, bad) + "\n" + holds), "") << bad;
                  }
                  EXPECT_EQ(_level.getTimeEvents().size(), events + (*row.read ? 0 : 1));
                  EXPECT_EQ(lines.str(), std::string("m.lua: ") + row.call +
                                             ": a number not finite or past 1e+06, or a turn that is not a "
                                             "rotation, is not taken; the call does nothing\n");
                });
  }
}

// The level tells each refusal once for its call and its reason: the same call refused again tells
// nothing, another call or another reason of the same call its own line.
TEST_F(level_classes_test, ARefusalIsToldOnceALevelForEachCallAndReason)
{
  const std::string calls = "m:setStartSpeed(0/0) m:setMaxTime(1/0)\n"
                            "game:createObject('t', 'units/hangar.lua', vec3_c(0/0, 0, 0), nil, nil, 0, -1, nil, nil)\n"
                            "game:createObject(string.rep('n', 257), 'units/hangar.lua', nil, nil, nil, 0, -1, nil, nil)\n"
                            "game:createObject('t', 'units/' .. string.rep('./', 124) .. 'hangar.lua', nil, nil, nil, 0, "
                            "-1, nil, nil)\n"
                            "game:cameraAddMovePath(vec3_c(1/0, 0, 0), 1, 1, false)\n";
  const std::string value = ": a number not finite or past 1e+06, or a turn that is not a rotation, is not taken; "
                            "the call does nothing\n";
  const std::string told = "m.lua: setStartSpeed" + value + "m.lua: setMaxTime" + value + "m.lua: createObject" +
                           value +
                           "m.lua: createObject: a unit's name of 257 bytes is longer than the 256 it may have; it "
                           "is not taken; no unit is made\n"
                           "m.lua: createObject: a unit's script file of 264 bytes is longer than the 256 it may "
                           "have; it is not taken; no unit is made\n"
                           "m.lua: cameraAddMovePath" + value;
  withMission("game = state_game_c:instance()\n"
              "game:gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000))\n"
              "m = game:getManeuvresLibrary():addManeuvre()\n",
              [&](state_game_c& _level) {
                log_capture_c lines;
                EXPECT_EQ(run(_level, calls), "");
                EXPECT_EQ(run(_level, calls), "");
                EXPECT_EQ(lines.str(), told);
              });
}

TEST_F(level_classes_test, ServicesStillToComeRaiseAScriptErrorNamingThemUntilInstalled)
{
  withMission("game = state_game_c:instance()\n", [&](state_game_c& _level) {
    EXPECT_EQ(run(_level, "game:createPassabilityMap('pass', 64, 32)"),
              "createPassabilityMap: the terrain's image service is not installed");
    EXPECT_EQ(run(_level, "game:loadPassabilityMap('pass', 8)"),
              "loadPassabilityMap: the terrain's image service is not installed");
    EXPECT_EQ(run(_level, "game:burnShadowsForObject('a.sce', 'roof', 2)"),
              "burnShadowsForObject: the terrain's image service is not installed");
    EXPECT_EQ(run(_level, "game:addCloudsLayer('cumulus', 3, 100, 200)"), state_game_c::NO_CLOUDS_ERROR);
  });
  std::vector<std::string> log;
  withMission(
      "game = state_game_c:instance()\n"
      "game:createPassabilityMap('pass', 64, 32) game:loadPassabilityMap(nil, 8)\n"
      "game:burnShadowsForObject('a.sce', 'roof', 2)\n",
      [&](state_game_c&) {
        EXPECT_EQ(log, (std::vector<std::string>{"create pass 64x32", "load  8", "burn a.sce roof 2"}));
      },
      [&](level_bridges_s& _bridges) {
        _bridges.services.terrainImages = std::make_unique<recording_terrain_images_c>(log);
      });
}

// A failed save is one line on the error stream and no error of the script: the call answers
// false (true for a save written), so that an unprotected call in a time event leaves the mission
// running; the mission goes on.
TEST_F(level_classes_test, AFailedSaveIsLoggedAndTheScriptGetsFalse)
{
  std::vector<int> slots;
  bool fail = false;
  withMission(
      "game = state_game_c:instance()\n",
      [&](state_game_c& _level) {
        error_capture_c errors;
        EXPECT_EQ(run(_level, "saved = game:save(2)"), "");
        EXPECT_EQ(slots, std::vector<int>{2});
        EXPECT_EQ(errors.str(), "");
        EXPECT_TRUE(_level.getScript()->getBool("saved", false));
        fail = true;
        EXPECT_EQ(run(_level, "saved = game:save(3) after = true"), "");
        EXPECT_EQ(slots, (std::vector<int>{2, 3}));
        EXPECT_EQ(errors.str(), "game not saved: disk full\n");
        EXPECT_FALSE(_level.getScript()->getBool("saved", true));
        EXPECT_TRUE(_level.getScript()->getBool("after", false));
      },
      [&](level_bridges_s& _bridges) {
        _bridges.save = [&](state_game_c&, int _slot) {
          slots.push_back(_slot);
          if (fail) throw std::runtime_error("disk full");
        };
      });
  // Without a save bridge the line names the missing service.
  withMission("game = state_game_c:instance()\n", [&](state_game_c& _level) {
    error_capture_c errors;
    EXPECT_EQ(run(_level, "saved = game:save(1)"), "");
    EXPECT_FALSE(_level.getScript()->getBool("saved", true));
    EXPECT_EQ(errors.str(), "game not saved: save: the pilot profile's save service is not installed\n");
  });
}

// A disk on which a write can run short, as on a full disk: every write of more than one byte
// loses one.
class filling_disk_c : public win32_fs_c {
public:
  int write(int _handle, const void* _buffer, int _count) override
  {
    if (full && _count > 1) _count -= 1;
    return win32_fs_c::write(_handle, _buffer, _count);
  }
  bool full = false;
};

// The start-up configuration with these save and quick-save slot counts (the default names kept).
void configureSlots(int _saves, int _quickSaves)
{
  call_log_t log;
  fake_core_services_c core{log};
  quiet_startup_services_c startup(core);
  script_c config;
  const std::string text = std::string("app_name = '") + startup_config_c::DEFAULT_APP_NAME + "' reg_key = 'x' " +
                           "save_slots_max = " + std::to_string(_saves) +
                           " quicksave_slots_max = " + std::to_string(_quickSaves) + "\n";
  config.load("config.lua", nullptr, text.c_str());
  config.call(nullptr, 0);
  startup_config_c::get().readFrom(config, startup);
}

// Every file of a folder with its bytes.
std::map<std::string, std::string> folderFiles(const std::string& _folder)
{
  std::map<std::string, std::string> files;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(_folder, ignored)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return files;
}

// A level script's save, called unprotected as from a time event, through the pilot profile's
// save service into real files: a save that cannot be written (a full disk, a save folder that is
// a file, a script past the save's bound) answers false with one line on the error stream and one
// message on the screen however often the script asks; a slot outside the save list answers false
// with one line a level naming the script and nothing on the screen; the script goes on and the
// mission with it. A slot outside the list writes nothing at all, least of all over the profile
// (file 0), and is refused before the level's save is built. A save written answers true, silently. Each case is a level of its own whose script
// asks CALLS times in a row, as a time event would every frame.
TEST_F(level_classes_test, ALevelSaveAnswersTrueOrFalseAndTheMissionGoesOn)
{
  environment_guard_c home;
  filling_disk_c disk;
  players_hooks_s hooks;
  hooks.campaignMission = [] { return true; };
  hooks.levelCanSave = [] { return true; };
  hooks.numberOfLevels = [](const char*) { return 1; };
  hooks.requestCredits = [] {};
  hooks.loadRefused = [](const load_refusal_s&) {};
  hooks.deleteRefused = [](bool, const std::string&) {};
  players_c players(hooks, &disk);
  players.initialize();
  const std::string folder = players.getSaveFolder();
  enum trouble_e { NONE, DISK_FULL, FOLDER_IS_A_FILE, PAST_THE_BOUND };
  struct case_s {
    const char* what;
    int slots;  // save_slots_max
    const char* slot;
    trouble_e trouble;
    bool saved;
    std::string line;   // the error stream's one line, or its beginning
    const char* file;   // the file written, if any
  };
  const std::string outside = "m.lua: save: Can't save game! Slot ";
  static constexpr int CALLS = 5;
  const case_s cases[] = {
      {"a slot of the list", 20, "19", NONE, true, "", "save020.bin"},
      {"the first slot", 20, "0", NONE, true, "", "save001.bin"},
      // The reason is the zip writer's.
      {"a full disk", 20, "3", DISK_FULL, false, "game not saved: " + folder + ": ", nullptr},
      {"a folder that cannot be written", 20, "3", FOLDER_IS_A_FILE, false,
       "game not saved: " + folder + ": it is a file, not a folder\n", nullptr},
      {"a save past its bound", 20, "3", PAST_THE_BOUND, false,
       "game not saved: Can't save game! The level script's values need more than 64 MB.\n", nullptr},
      {"the profile's own file", 20, "-1", NONE, false,
       outside + "-1 is outside the save list (20 slots, counted from 0).\n", nullptr},
      {"one past the list", 20, "20", NONE, false, outside + "20 is outside the save list (20 slots, counted from 0).\n",
       nullptr},
      {"the largest int", 20, "2147483647", NONE, false,
       outside + "2147483647 is outside the save list (20 slots, counted from 0).\n", nullptr},
      {"the smallest int", 20, "-2147483648", NONE, false,
       outside + "-2147483648 is outside the save list (20 slots, counted from 0).\n", nullptr},
      {"slot 0 of an empty list", 0, "0", NONE, false, outside + "0 is outside the save list (0 slots, counted from 0).\n",
       nullptr},
      {"the last slot of a list of 5", 5, "4", NONE, true, "", "save005.bin"},
      {"one past a list of 5", 5, "5", NONE, false, outside + "5 is outside the save list (5 slots, counted from 0).\n",
       nullptr},
      // Refused before the level is written: the save past its bound is never built.
      {"an outside slot with a save past its bound", 20, "20", PAST_THE_BOUND, false,
       outside + "20 is outside the save list (20 slots, counted from 0).\n", nullptr},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    withMission(
        "game = state_game_c:instance()\n"
        "function onSave() saved = game:save(slot) after = true end\n",
        [&](state_game_c& _level) {
          configureSlots(c.slots, 3);
          std::error_code ignored;
          std::filesystem::remove_all(folder, ignored);
          std::filesystem::create_directories(folder);
          players.writeProfile();
          if (c.trouble == FOLDER_IS_A_FILE) {
            std::filesystem::remove_all(folder, ignored);
            std::ofstream(folder) << "a file where the save folder was";
          }
          if (c.trouble == PAST_THE_BOUND)
            ASSERT_EQ(run(_level, "local big = string.rep('x', 2^24) shared = {} for i = 1, 2^20 do shared[i] = big end"),
                      "");
          disk.full = c.trouble == DISK_FULL;
          const std::map<std::string, std::string> before = folderFiles(folder);
          messages.clear();
          ASSERT_EQ(run(_level, std::string("saved = nil after = false slot = ") + c.slot), "");
          std::string said;
          {
            error_capture_c errors;
            log_capture_c lines;
            for (int call = 0; call < CALLS; ++call) EXPECT_NO_THROW(_level.getScript()->call("onSave"));
            said = errors.str() + lines.str();
          }
          // One line, which begins with c.line (is c.line when that ends the line).
          EXPECT_EQ(said.compare(0, c.line.size(), c.line), 0) << said;
          EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), c.line.empty() ? 0 : 1) << said;
          disk.full = false;
          EXPECT_EQ(_level.getScript()->getBool("saved", !c.saved), c.saved);
          EXPECT_TRUE(_level.getScript()->getBool("after", false));
          EXPECT_TRUE(_level.isLevelActive());
          // The player is told on the screen of a save that failed, once; a slot outside the list
          // is the script's fault and shows nothing.
          const bool outsideSlot = c.line.compare(0, outside.size(), outside) == 0;
          EXPECT_EQ(messages.size(), c.saved || outsideSlot ? 0u : 1u);
          // Nothing else is written: the profile stays as it was, byte for byte.
          std::map<std::string, std::string> after = folderFiles(folder);
          if (c.file) {
            EXPECT_EQ(after.count(c.file), 1u);
            after.erase(c.file);
          }
          EXPECT_EQ(after, before);
          if (c.trouble == PAST_THE_BOUND) ASSERT_EQ(run(_level, "shared = nil collectgarbage()"), "");
          if (c.trouble == FOLDER_IS_A_FILE) std::filesystem::remove(folder, ignored);
        },
        [&](level_bridges_s& _bridges) { _bridges.save = saveLevelIntoSlot; });
  }
  startup_config_c::get().reset();
}

// A level script puts a soldier into a formation, measures it and sends it along a path of the
// level: the soldier stands on the path, walking, its formation the level's first.
TEST_F(level_classes_test, ALevelScriptSendsACreatureAlongAPathInAFormation)
{
  writeFile("units/soldier.lua", "type = 'creature_c' category = 4 model = 'units/hangar.vo' material = 1 energy = 10 "
                                 "max_speed = 4 acc = 2 soldier = 1\n");
  parameter_scene_c doc;
  auto* path = static_cast<walk_path_c*>(doc.addObject(new walk_path_c));
  path->setName("march");
  const vec3_c points[] = {vec3_c(0, 0, 0), vec3_c(0, 0, 200)};
  for (size_t k = 0; k < 2; ++k) {
    path->getAxis(0)->setKey(k, envelope_key_c(points[k].x, float(k + 1), envelope_key_c::linear));
    path->getAxis(1)->setKey(k, envelope_key_c(points[k].y, float(k + 1), envelope_key_c::linear));
    path->getAxis(2)->setKey(k, envelope_key_c(points[k].z, float(k + 1), envelope_key_c::linear));
  }
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
  doc.serialize(nullptr, saver, nullptr);
  ofs_file_c* bytes = saver.getOutputFile();
  writeFile("march.sce", std::string(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->size())));
  saver.close();

  const char* const mission = R"(
game = state_game_c:instance()
game:gameArea(vec3_c(-2000, -10, -2000), vec3_c(2000, 2000, 2000))
game:loadSceAndGetFirstObject("march.sce", nil, nil, nil, 1, true)
unit = game:createObject("s", "units/soldier.lua", vec3_c(3, 0, 50), nil, nil, 1, -1, nil, nil)
soldier = tolua.cast(unit, "creature_c")
soldier:setMovingRandomly(false)
f = game:createFormation()
game:addToFormation(soldier, f)
game:updateFormation(f)
game:formationFollowPath(f, "march")
)";
  withMission(mission, [&](state_game_c& _level) {
    EXPECT_EQ(run(_level, "assert(f == 1 and soldier ~= nil)"), "");
    ASSERT_EQ(_level.getObjectManager()->getFormationCount(), 1);
    auto* formation = dynamic_cast<creature_formation_c*>(_level.getObjectManager()->getFormation(0));
    ASSERT_NE(formation, nullptr);
    ASSERT_EQ(formation->getMembers().size(), 1u);
    creature_c* soldier = formation->getMembers()[0];
    EXPECT_EQ(soldier->getFormation(), formation);
    EXPECT_EQ(formation->getPathName(), "march");
    EXPECT_EQ(soldier->getMoveState(), creature_c::STATE_WALKING);
    // On the path next to where it stood, facing along it.
    EXPECT_NEAR(soldier->getPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(soldier->getPosition().z, 50.0f, 1.0f);
    EXPECT_NEAR(soldier->getOrientation().getRow(2).z, 1.0f, 1e-4f);
    // An unknown path reaches the script as the level's error.
    EXPECT_EQ(run(_level, "game:formationFollowPath(f, 'nowhere')"), "There is no such path (nowhere)");
  }, [&](level_bridges_s& _bridges) { _bridges.services.groups = std::make_unique<unit_group_factory_c>(); });
}

}  // namespace level_classes
}  // namespace
