// Runs level scripts made from arbitrary bytes against a freshly activated game level with the
// game's own bridges (effects manager, heads-up display, clouds, borders, terrain images, music,
// the save bridge), on a small level held in a memory file system.
//
// The first byte picks the mode. With its top bit set the rest of the input is Lua text, run as a
// chunk of the level's script. Otherwise the rest is read as calls: one byte picks a service of
// the table below, one byte how often it runs in a loop (so the level's bounds are reached within
// a few calls) and then one byte per argument picks the argument from its kind's list. Every call
// runs as a chunk of its own; a script error ends that chunk and the next one runs. Each input ends
// the level for the menu, so the next starts clean.
//
// Whatever an input asks, the level keeps at most its bounds of units, timed events, cloud layers,
// waters, borders, music tracks, queued messages, objectives, marked areas and camera path keys,
// and its cameras stay within the world; and what the program keeps for the script beside the
// script's own capped memory stays within its bounds too: the pool of killed units, the
// intermission data, the manoeuvre library, a carrier's orders of planes and the player's wingmen.
// With VO_FUZZ_VERBOSE the largest of these met so far are told after each input.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <streambuf>
#include <string>

#include "foundation/script/script.h"
#include "game/mission/object_type_registration.h"
#include "game/mission/fx/fx_manager.h"
#include "game/mission/game_camera.h"
#include "game/mission/sky/clouds.h"
#include "game/ai/boat.h"
#include "game/ai/maneuvres_library.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/script/game_package.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "foundation/fs/fs_file.h"
#include "scene/camera.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "tests/main/fuzz/fuzz_level.h"
#include "scene/geom_object.h"
#include "ui/menu/intermission_data.h"
#include "ui/menu/ui_package_support.h"
#include "ui/hud/hud.h"

namespace {

// Swallows the log and error streams: most refused calls write a line.
class null_buffer_c : public std::streambuf {
protected:
  int overflow(int _c) override { return _c == traits_type::eof() ? 0 : _c; }
};

// The argument lists, by kind; a byte of the input picks one entry (modulo the list's length).
const char* const INTS[] = {"0", "1", "-1", "3", "64", "255", "513", "4097", "65536", "65537", "2147483647",
                            "-2147483648"};
const char* const FLOATS[] = {"0", "0.5", "-1", "10", "1000", "1e9", "-1e9", "1e38", "0/0", "1/0", "-1/0"};
const char* const BOOLS[] = {"false", "true", "nil"};
// Files of the level (present), files that are not there, and names of odd length and text.
const char* const FILES[] = {"'units/u.lua'", "'hud.lua'", "'m.lua'", "'missing.lua'", "''", "nil",
                             "string.rep('a', 300)", "string.rep('x', 70000)", "'..\\\\..\\\\up'", "'mask.tga'",
                             "'music.ogg'"};
const char* const FUNCTIONS[] = {"'onTick'", "'missing'", "''", "string.rep('f', 256)", "string.rep('f', 257)"};
const char* const VECTORS[] = {"vec3_c(0, 0, 0)", "vec3_c(10, 20, 30)", "vec3_c(-1e9, 0, 1e9)", "vec3_c(0/0, 0, 0)",
                               "vec3_c(1/0, 1/0, 1/0)", "nil"};
const char* const ANGLES[] = {"hpb_c(0, 0, 0)", "hpb_c(1, -1, 0.5)", "hpb_c(0/0, 1/0, 0)"};
const char* const PATTERNS[] = {"'p'", "'missing'", "''", "nil"};
// Texts a service keeps or shows: short, at a bound, past it, and large (a message's text past its
// bound, and long enough to have taken seconds before the bound).
const char* const TEXTS[] = {"'k'", "''", "nil", "string.rep('t', 256)", "string.rep('t', 257)", "string.rep('t', 70000)",
                             "string.rep('t', 600000)", "'plane.lua'", "tostring(i)", "'Go'", "string.rep('ab ', 400)",
                             "string.rep('x', 1025)", "string.rep('y', 1048576)"};
// Units of the level to call a unit's service on (the script's own units and none).
const char* const UNITS[] = {"level:createObject('u' .. i, 'units/u.lua', nil, nil, nil, 0, -1, nil, nil)", "level:createObject('b', 'units/boat.lua', nil, nil, nil, 0, -1, nil, nil)",
                             "level:getGameObject(10)", "nil"};
// The most calls an input makes.
constexpr int MAX_CALLS = 16;
// How often a call runs, at most its service's own count (service_s::most) and within the input's
// budget of calls (CALL_BUDGET): CI runs the targets side by side, so the slowest input counts.
const int REPEATS[] = {1, 2, 17, 600};
// The count of a service that makes nothing the level bounds: repeating it more finds nothing new
// and some calls (a heads-up display, a scene) take milliseconds each.
constexpr int FEW = 17;
// The time a chunk may run, in seconds: MAX_CALLS chunks stopped at it stay well under a second
// alone.
constexpr double CHUNK_TIME_LIMIT = 0.05;

template <size_t N>
const char* pick(const char* const (&_list)[N], uint8_t _byte)
{
  return _list[_byte % N];
}

class reader_c {
public:
  reader_c(const uint8_t* _data, size_t _size) : data_(_data), size_(_size) {}
  uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
  bool more() const { return at_ < size_; }

private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The services a level script calls, with the kind of each argument: i int, f float, b bool,
// s file name, e function name, v vector, h angles, p cloud pattern, t text, u unit;
// - nil. most is the largest count the service runs in a loop: one past the level's bound of what
// it makes (so the bound is reached and then refused), 600 where a few calls reach it (timed
// events, effects), 100 for units (CALL_BUDGET), FEW for the rest. self is what the service is
// called on: the level, or another of the script's services (the intermission data, the
// manoeuvre library, a unit the script made).
// The seeds' bytes pick services by their place in this table (modulo its length), so the seeds
// are made anew when a service is added.
struct service_s {
  const char* name;
  const char* arguments;
  int most = FEW;
  const char* self = "level";
};
const char* const INTERMISSION = "intermission_data_c:instance()";
const char* const MANEUVRES = "level:getManeuvresLibrary()";
const char* const MANEUVRE = "(level:getManeuvresLibrary():addManeuvre() or level)";
const char* const UNIT = "(level:createObject('u' .. i, 'units/u.lua', nil, nil, nil, 0, -1, nil, nil) or level)";
const char* const BOAT = "(tolua.cast(level:createObject('b', 'units/boat.lua', nil, nil, nil, 0, -1, nil, nil), 'boat_c') or level)";

const service_s SERVICES[] = {
    {"createObject", "ssv--ifvv", 100},
    {"playVisualFx", "sfiv--f", 600},
    {"playSoundFx", "sbbbfffffv--", int(fx_manager_c::MAX_SCRIPT_SOUNDS) + 1},
    {"stopVisualFx", "i"},
    {"stopSoundFx", "i"},
    {"addCloudsLayer", "piffsfi", int(clouds_c::MAX_LAYERS) + 1},
    {"addWater", "sfs", int(state_game_c::MAX_WATERS) + 1},
    {"addBorderOrSomething", "svvs", int(state_game_c::MAX_BORDERS) + 1},
    {"loadMusic", "s", int(state_game_c::MAX_MUSIC_TRACKS) + 1},
    {"playMusic", "ib"},
    {"fadeoutMusic", ""},
    {"timeEvent", "efi", 600},
    {"loadHUD", "s", 2},
    {"setHUDMap", "sf"},
    {"message", "itiiisfiiefi", int(hud_c::MAX_QUEUED_MESSAGES) + 1},
    {"clearCurrentMessages", ""},
    {"repeatObjectives", "b", 5},
    {"removeObjective", "i"},
    {"removeAllObjectives", ""},
    {"markArea", "vf", int(hud_c::MAX_AREA_MARKS) + 1},
    {"markOff", "i"},
    {"save", "i"},
    {"rain", "b"},
    {"enableDynamicLights", "b"},
    {"pause", "b"},
    {"gameArea", "vvi"},
    {"playerGameArea", "vv"},
    {"setMinimalHeight", "f"},
    {"createFormation", ""},
    {"deleteFormation", "i"},
    {"updateFormation", "i"},
    {"formationFollowPath", "is"},
    {"loadPassabilityMap", "si"},
    {"loadAmbientScene", "sf"},
    {"loadSceAndGetFirstObject", "s---ib"},
    {"getNextObjectFromLastLoadedSce", ""},
    {"setLightMap", "ssffff"},
    {"getGameObject", "i"},
    {"setFollowCamera", "-bb"},
    {"cameraAddMovePath", "vfib", int(camera_track_c::MAX_KEYS) + 1},
    {"cameraAddFOVPath", "ffib", int(camera_track_c::MAX_KEYS) + 1},
    {"cameraAddRotationPath", "hfib", int(camera_track_c::MAX_KEYS) + 1},
    {"cameraClearPaths", "bbbb"},
    {"cameraStartMovePath", "bbb"},
    {"cameraSetFOV", "fb"},
    {"missionFailed", ""},
    {"missionSucceeded", ""},
    {"exitMission", ""},
    {"createBullet", "iv--u", int(state_game_c::MAX_SCRIPT_BULLETS) + 1},
    {"markObjective", "u", 600},
    {"setTrackCamera", "uvb"},
    {"setFPPCamera", "vvb"},
    {"setStationaryCamera", "vvb"},
    {"cameraAnimate", "uhhvvfbb"},
    {"cameraAnimateCurrent", "hhvvfbb"},
    {"stopAnimation", "b"},
    {"cameraSetTarget", "ub"},
    {"cameraStartRotationPath", "ibbb"},
    {"cameraStartFOVPath", "bbb"},
    {"addToFormation", "ui"},
    {"setControlPointsDefault", "u"},
    {"push_back", "tt", intermission_data_c::MAX_ENTRIES + 1, INTERMISSION},
    {"remove", "t", FEW, INTERMISSION},
    {"clear", "", 1, INTERMISSION},
    {"addManeuvre", "", int(maneuvres_library_c::MAX_MANEUVRES) + 1, MANEUVRES},
    {"addAICategory", "it", int(maneuvres_library_c::MAX_CATEGORIES) + 1, MANEUVRES},
    {"setName", "t", FEW, MANEUVRE},
    {"setDetailedCategory", "t", FEW, UNIT},
    {"kill", "", 100, UNIT},
    {"aiAddPlanes", "tib", int(carrier_deck_c::MAX_ORDERS) + 1, BOAT},
};

std::string callText(reader_c& _in)
{
  const service_s& service = SERVICES[_in.next() % (sizeof SERVICES / sizeof SERVICES[0])];
  const int repeats = std::min(REPEATS[_in.next() % (sizeof REPEATS / sizeof REPEATS[0])], service.most);
  // A self that names the loop's counter (a new unit each time) is found anew in every turn, any
  // other once before the loop.
  const bool eachTurn = std::string(service.self).find(".. i") != std::string::npos;
  std::string text = std::string("local self = ") + (eachTurn ? "nil" : service.self) + " for i = 1, " +
                     std::to_string(repeats) + " do " + (eachTurn ? service.self : std::string("self")) + ":" +
                     service.name + "(";
  for (const char* kind = service.arguments; *kind; ++kind) {
    if (kind != service.arguments) text += ", ";
    const uint8_t byte = _in.next();
    switch (*kind) {
      case 'i': text += pick(INTS, byte); break;
      case 'f': text += pick(FLOATS, byte); break;
      case 'b': text += pick(BOOLS, byte); break;
      case 's': text += pick(FILES, byte); break;
      case 't': text += pick(TEXTS, byte); break;
      case 'e': text += pick(FUNCTIONS, byte); break;
      case 'v': text += pick(VECTORS, byte); break;
      case 'h': text += pick(ANGLES, byte); break;
      case 'p': text += pick(PATTERNS, byte); break;
      case 'u': text += pick(UNITS, byte); break;
      default: text += "nil"; break;
    }
  }
  return text + ") end";
}

// Runs _text as a chunk of the level's script; a script error is the script's own.
void run(script_c& _script, const std::string& _text)
{
  static const bool verbose = std::getenv("VO_FUZZ_VERBOSE") != nullptr;
  if (verbose) std::clog << "run: " << _text << '\n';
  try {
    _script.load("fuzz.lua", nullptr, _text.c_str());
    _script.call(nullptr);
  } catch (const std::exception& error) {
    if (verbose) std::clog << "error: " << error.what() << '\n';
  }
}

// Every service of the level costs a share of one budget per input (a heads-up display or a scene
// that is read takes milliseconds, a unit up to 8), and one more per kilobyte of text it is passed
// (a unit named with 70000 characters takes some 50 ms here): past it a call is a script error. A
// script's loop of a few instructions a turn is stopped by the time limit only every
// script_c::HOOK_INSTRUCTIONS instructions, so without the budget a loop of loads in raw Lua could
// run for seconds. The worst input stays near a second alone, so an input makes at most 100 units
// (the unit bound is the level's own tests' business).
const char* const CALL_BUDGET = R"(
local left = 1200
local costs = { createObject = 12, loadHUD = 100, setHUDMap = 10, loadPassabilityMap = 10, loadAmbientScene = 20,
                loadSceAndGetFirstObject = 20, setLightMap = 10 }
local function textBytes(...)
  local bytes = 0
  for i = 1, select('#', ...) do
    local value = select(i, ...)
    if type(value) == 'string' then bytes = bytes + #value end
  end
  return bytes
end
for name, service in pairs(state_game_c) do
  if type(service) == 'function' then
    local cost = costs[name] or 1
    state_game_c[name] = function(...)
      local bytes = textBytes(...)
      left = left - cost - (bytes - bytes % 1024) / 1024
      if left < 0 then error('the input spent its budget of calls') end
      return service(...)
    end
  end
end
)";

// The most the program kept for the scripts of the inputs so far.
struct kept_s {
  size_t pooled = 0;
  size_t intermissionBytes = 0;
  size_t maneuvres = 0;
  size_t orders = 0;
};
kept_s& mostKept()
{
  static kept_s kept;
  return kept;
}

// A unit of no model, so that a script's units are made up to the level's bound.
class probe_c : public game_object_c {
public:
  using game_object_c::game_object_c;
};

struct fixture_s : fuzz_level_s {
  fixture_s()
  {
    // VO_FUZZ_VERBOSE keeps the lines, to look into one input.
    static null_buffer_c sink;
    if (!std::getenv("VO_FUZZ_VERBOSE")) {
      std::clog.rdbuf(&sink);
      std::cerr.rdbuf(&sink);
    }
    // A script stuck in a loop is stopped well within the fuzzer's own time limit (a chunk runs as
    // the set-up of the level's script).
    script_c::setTimeLimits(CHUNK_TIME_LIMIT, CHUNK_TIME_LIMIT);
    registerObjectTypes();
    registerObjectType("probe_c", OBJ_BUILDING, makeGameObject<probe_c>);
    // The intermission data, which the level script reaches through the interface's package.
    intermission_data_c::create();
    addGamePackageOpener(tolua_ui_package_open);
    start();
    // A box for the boat's hull, kept to be put back for every input.
    const color_c grey(0.5f, 0.5f, 0.5f);
    std::unique_ptr<null_object_c> hull(geom_object_c::createBox("hull", vec3_c(4, 2, 10), &grey));
    hull->save("boat.vo", &fs);
    boatModel = fs.files["boat.vo"];
  }
  std::string boatModel;
  // The level's files, anew for every input (a script may write into the file system).
  void resetFiles()
  {
    fs.files.clear();
    fs.files["m.lua"] = "level = state_game_c:instance()\nfunction onTick(v) end\n";
    fs.files["levels\\initialize.lua"] =
        "cloud_patterns = { 'p' }\np = { name = 'p', shader = 'fx/cloud.fx', seed = 3, parts = 'list' }\n"
        "part = { count = 64, pos_min = {-50, -20, -50}, pos_max = {50, 20, 50}, sca_min = 1, sca_max = 2 }\n"
        "list = { 'part' }\n";
    // The display has a frames scene (an empty scene with its camera), so that areas are marked.
    static const std::string framesScene = [this] {
      scene_c scene("frames");
      scene.addCamera(new camera_c("eye"));
      ofs_file_c out("frames.scn", &fs);
      writeObject(out, &scene);
      out.close();
      return fs.files["frames.scn"];
    }();
    fs.files["frames.scn"] = framesScene;
    fs.files["hud.lua"] = "fonts = {'f'}\nf = {'DejaVu Sans', 12}\npanels = {'p'}\np = {{0.1, 0.1}, {0.9, 0.3}}\n"
                          "frames_scene = 'frames.scn'\n";
    // A unit's script is named with either separator.
    fs.files["units/u.lua"] = fs.files["units\\u.lua"] = "type = 'probe_c'\nenergy = 20\n";
    // A boat without a model, for the carrier's orders; a plane script it may order.
    fs.files["units/boat.lua"] = fs.files["units\\boat.lua"] =
        "type = 'boat_c' category = 4 model = 'boat.vo' model_coll = 'box' material = 1 energy = 20 max_speed_init = 10 "
        "water_acc = 5 water_yaw = 1\n";
    fs.files["boat.vo"] = boatModel;
    fs.files["plane.lua"] = "type = 'probe_c'\nenergy = 20\n";
    // A file of no format the loaders know, for the masks, maps and music.
    fs.files["mask.tga"] = fs.files["music.ogg"] = "not an image";
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size)
{
  static fixture_s* fixture = new fixture_s;
  if (_size < 1) return 0;
  fixture->resetFiles();
  fixture->core->changeState("level", const_cast<char*>("m.lua"));
  state_game_c* level = state_game_c::instance;
  script_c* script = level ? level->getScript() : nullptr;
  if (script) {
    // The authoring tools write images of up to 16384 x 16384 cells, far past what a level in play
    // makes; they are left out.
    run(*script, "state_game_c.createPassabilityMap = nil\nstate_game_c.burnShadowsForObject = nil\n");
    run(*script, CALL_BUDGET);
    reader_c in(_data + 1, _size - 1);
    if (_data[0] & 0x80) {
      run(*script, std::string(reinterpret_cast<const char*>(_data + 1), _size - 1));
    } else {
      // At most MAX_CALLS chunks, each stopped after CHUNK_TIME_LIMIT: an input ends well within
      // the time the fuzzer gives it.
      for (int calls = 0; calls < MAX_CALLS && in.more(); ++calls) {
        run(*script, callText(in));
        // Now and then a frame, so that timed events, music and effects move on.
        if (in.next() & 1) fixture->core->tick();
      }
    }
    if (state_game_c::instance == level) {
      // What the program keeps for the script beside the script's capped memory.
      size_t orders = 0;
      for (const auto& entry : level->getObjects()->getObjects())
        if (const auto* boat = dynamic_cast<const boat_c*>(entry.second))
          orders = std::max(orders, boat->getDeck().queue.size());
      const maneuvres_library_c* maneuvres = level->getManeuvresLibrary();
      const intermission_data_c* data = intermission_data_c::instance();
      kept_s& most = mostKept();
      most.pooled = std::max(most.pooled, level->getObjects()->getPooledCount());
      most.intermissionBytes = std::max(most.intermissionBytes, data ? data->bytes() : 0);
      most.maneuvres = std::max(most.maneuvres, maneuvres ? maneuvres->getMadeCount() : 0);
      most.orders = std::max(most.orders, orders);
      if (std::getenv("VO_FUZZ_VERBOSE"))
        std::cout << "kept: " << most.pooled << " pooled units, " << most.intermissionBytes
                  << " bytes of intermission data, " << most.maneuvres << " manoeuvres, " << most.orders
                  << " orders of planes\n";
      if (level->getObjects()->getPooledCount() > object_manager_c::MAX_POOLED ||
          (data && (data->size() > intermission_data_c::MAX_ENTRIES || data->bytes() > intermission_data_c::MAX_BYTES)) ||
          (maneuvres && (maneuvres->getMadeCount() > maneuvres_library_c::MAX_MANEUVRES ||
                         maneuvres->getCategoryCount() > maneuvres_library_c::MAX_CATEGORIES)) ||
          orders > carrier_deck_c::MAX_ORDERS)
        __builtin_trap();
      if (level->getObjects()->getObjects().size() > state_game_c::MAX_LEVEL_OBJECTS ||
          level->getTimeEvents().size() > state_game_c::MAX_TIME_EVENTS ||
          level->getWaters().size() > state_game_c::MAX_WATERS ||
          level->getBorders().size() > state_game_c::MAX_BORDERS ||
          level->getMusicTracks().size() > state_game_c::MAX_MUSIC_TRACKS)
        __builtin_trap();
      if (const hud_c* hud = dynamic_cast<const hud_c*>(level->getHud()))
        if (hud->countAreaMarks() > hud_c::MAX_AREA_MARKS || hud->getMessages().size() > hud_c::MAX_QUEUED_MESSAGES ||
            hud->getObjectives().size() > hud_c::MAX_OBJECTIVES || hud->getQueuedBytes() > hud_c::MAX_QUEUED_BYTES ||
            hud->getObjectiveBytes() > hud_c::MAX_OBJECTIVE_BYTES)
          __builtin_trap();
      for (int view = 0; view < 2; ++view)
        if (game_camera_c* camera = dynamic_cast<game_camera_c*>(level->getView(view))) {
          if (camera->getMoveTrack().keys.size() > camera_track_c::MAX_KEYS ||
              camera->getRotationTrack().keys.size() > camera_track_c::MAX_KEYS ||
              camera->getFovTrack().keys.size() > camera_track_c::MAX_KEYS)
            __builtin_trap();
          // No value a script hands reaches the camera unchecked.
          const vec3_c at = camera->getCamera()->getWorldPosition();
          if (!std::isfinite(at.x) || !std::isfinite(at.y) || !std::isfinite(at.z)) __builtin_trap();
        }
    }
  }
  fixture->core->changeState("menu", nullptr);
  fixture->log.clear();
  if (intermission_data_c* data = intermission_data_c::instance()) data->clear();
  return 0;
}
