/*
 * Turns the globals of a Lua script into the game's start-up settings. One shared instance holds
 * most of them, while cursors and loading screens go straight into the startup_values_c singleton
 * that the core reads. A read runs the script, copies key after key with a default for missing
 * ones, then registers the fonts and only at the end rejects a script without its two names. Since
 * an error can therefore leave settings half replaced, reset puts both singletons back to their
 * defaults.
 */
#include "app/startup/startup_config.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "app/core/startup_values.h"
#include "app/startup/startup_services.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"

const char* const startup_config_c::dataCorruptedError = "Game data corrupted.";
const char* const startup_config_c::fontNotFoundError = "Font not found in system fonts (%s)";
const char* const startup_config_c::fontsFolderVariable = "VO_FONTS_DIR";
const char* const startup_config_c::defaultFontsFolder = "/usr/share/fonts/truetype";

namespace {

// The order fixes the index the difficulty getters take: 0 is easy, 1 medium, 2 hard.
const char* const difficultyKeys[3] = {"easy", "medium", "hard"};

// Cuts by bytes, not characters. The text must not be null, so callers test it first or ask the
// script for a "" default.
std::string cut(const char* _text, size_t _max) {
  std::string text(_text);
  if (text.size() > _max) text.resize(_max);
  return text;
}

}  // namespace

startup_config_c& startup_config_c::get() {
  static startup_config_c instance;
  return instance;
}

// Assigning a fresh object brings back the member initialisers of the header. The values in
// startup_values_c lie outside this object and have to be cleared one by one.
void startup_config_c::reset() {
  *this = startup_config_c();
  startup_values_c& values = startup_values_c::get();
  values.loadingScreens.clear();
  values.loadingScreensMap.clear();
  values.arrowCursor.reset();
  values.hourglassCursor.reset();
  values.skipMovies = false;
}

// A variable that is set but empty gives an empty folder, not the default one.
std::string startup_config_c::getFontsFolder() {
  const char* folder = std::getenv(fontsFolderVariable);
  return folder ? std::string(folder) : std::string(defaultFontsFolder);
}

void startup_config_c::read(startup_services_c& _services) {
  script_c script;
  script.load(CONFIG_FILE);
  // The script has to run before its globals exist for readFrom.
  script.call(nullptr);
  readFrom(script, _services);
}

void startup_config_c::readFrom(script_c& _script, startup_services_c& _services) {
  const char* appName = _script.getString("app_name", nullptr);
  // An empty text keeps the default name yet still counts as present below; only a null one leads
  // to the error at the end.
  if (appName && *appName) appName_ = cut(appName, APP_NAME_MAX);
  const char* regKey = _script.getString("reg_key", nullptr);
  if (regKey && *regKey) registryPath_ = cut(regKey, REGISTRY_PATH_MAX);
  bool namesPresent = appName && regKey;

  fonts_.clear();
  for (int i = 0;; ++i) {
    const char* font = _script.getArrayString("fonts", i, nullptr);
    // The first missing or empty entry ends the list, so fonts after a gap are not seen.
    if (!font || !*font) break;
    fonts_.push_back(font);
  }

  const char* arrow = _script.getTableString("cursors", "arrow", nullptr);
  if (arrow && *arrow) {
    startup_values_c::get().arrowCursor = _services.createCursor(arrow, ARROW_HOT_X, ARROW_HOT_Y);
  }
  const char* hourglass = _script.getTableString("cursors", "hourglass", nullptr);
  if (hourglass && *hourglass) {
    startup_values_c::get().hourglassCursor = _services.createCursor(hourglass, HOURGLASS_HOT_X, HOURGLASS_HOT_Y);
  }

  readDifficulty(_script, "enemy_guns_spread", enemyGunsSpread_);
  readDifficulty(_script, "player_hit_mul", playerHitMul_);
  gunOptimalTargetFilter_ = _script.getFloat("gun_optimal_target_filter", 0.0f);
  weaponOptimalTargetFilter_ = _script.getFloat("weapon_optimal_target_filter", 0.0f);
  readDifficulty(_script, "gun_sight_correction", gunSightCorrection_);
  saveSlotsMax_ = _script.getInt("save_slots_max", DEFAULT_SAVE_SLOTS_MAX);
  // For example 1500 becomes 999 and -5 becomes 0. The line is logged before the member is
  // overwritten because it names the rejected value too.
  if (saveSlotsMax_ < 0 || saveSlotsMax_ > SAVE_SLOTS_BOUND) {
    const int kept = saveSlotsMax_ < 0 ? 0 : SAVE_SLOTS_BOUND;
    std::clog << formatString(SAVE_SLOTS_CLAMPED_LINE, saveSlotsMax_, SAVE_SLOTS_BOUND, kept).c_str() << std::endl;
    saveSlotsMax_ = kept;
  }
  quickSaveSlotsMax_ = _script.getInt("quicksave_slots_max", DEFAULT_QUICKSAVE_SLOTS_MAX);
  playerVel_ = _script.getFloat("player_vel", 0.0f);
  playerAlt_ = _script.getFloat("player_alt", 0.0f);
  readLoadingScreens(_script);
  csBars_ = cut(_script.getString("cs_bars", ""), CS_BARS_MAX);
  defaultPlayerPlane_ = _script.getString("default_player_plane", DEFAULT_PLAYER_PLANE);
  networkPort_ = _script.getInt("network_port", DEFAULT_NETWORK_PORT);
  // A port in the environment replaces the configured one (tests and several games on one
  // machine); a value that is no port is ignored.
  if (const char* port = std::getenv(NETWORK_PORT_VARIABLE)) {
    char* end = nullptr;
    const long value = std::strtol(port, &end, 10);
    // The whole text must be a number from 1 to 65535: "20300" is taken, while "20300x", "0",
    // "70000" and an empty text leave the configured port.
    if (end != port && *end == 0 && value > 0 && value <= 0xFFFF) networkPort_ = int(value);
  }
  readLimits(_script, "net_game_limits", netGameLimits_);
  readLimits(_script, "net_game_limit_types", netGameLimitTypes_);

  registerFonts(_services);
  // Checked last, so a first font that fails to register is reported ahead of missing names.
  if (!namesPresent) {
    throw std::runtime_error(dataCorruptedError);
  }
}

void startup_config_c::readDifficulty(script_c& _script, const char* _table, float (&_out)[3]) {
  for (int i = 0; i < 3; ++i) {
    _out[i] = _script.getTableFloat(_table, difficultyKeys[i], 0.0f);
  }
}

// Both lists are added to, not replaced; reset is what empties them.
void startup_config_c::readLoadingScreens(script_c& _script) {
  startup_values_c& values = startup_values_c::get();
  for (int i = 0;; ++i) {
    const char* screen = _script.getArrayString("loading_screens", i, nullptr);
    if (!screen || !*screen) break;
    values.loadingScreens.push_back(screen);
  }
  for (int i = 0;; ++i) {
    const char* entry = _script.getArrayString("loading_screens_map", i, nullptr);
    if (!entry || !*entry) break;
    // Each map entry is itself the name of a table holding "level" and "screen". One without a
    // level is skipped and the scan goes on; when a level is repeated, the later screen wins.
    string_c level = _script.getTableString(entry, "level", "");
    if (level.empty()) continue;
    values.loadingScreensMap[level] = _script.getTableInt(entry, "screen", -1);
  }
}

void startup_config_c::readLimits(script_c& _script, const char* _table, std::vector<int>& _out) {
  _out.clear();
  for (int i = 0;; ++i) {
    // A missing element reads as -1 and ends the list, as does a negative one, while zero is kept:
    // 10, 0, -1, 5 gives 10 and 0.
    int limit = _script.getArrayInt(_table, i, -1);
    if (limit < 0) break;
    _out.push_back(limit);
  }
}

namespace {

// Whether a relative name has a ".." component. The file layer takes a backslash for a separator
// as well, so a name splits at either.
bool climbsOut(const std::string& _name) {
  size_t start = 0;
  while (start <= _name.size()) {
    size_t end = _name.find_first_of("/\\", start);
    if (end == std::string::npos) end = _name.size();
    // Only a whole component counts: "a/../b" splits into "a", "..", "b" and matches, "a..b" does
    // not.
    if (_name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void startup_config_c::registerFonts(startup_services_c& _services) const {
  std::string folder = getFontsFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  for (size_t i = 0; i < fonts_.size(); ++i) {
    // A font is a file of the fonts folder or of a folder below it: a name that climbs out of it
    // ("..") is not looked up, whatever file it would reach.
    bool registered = !folder.empty() && !climbsOut(fonts_[i]) && _services.registerFont(folder + fonts_[i]);
    // Only the first font is required; later ones that fail are passed over silently. An empty
    // fonts folder makes every font fail, and an empty font list raises no error.
    if (!registered && i == 0) {
      throw std::runtime_error(formatString(fontNotFoundError, fonts_[i].c_str()));
    }
  }
}
