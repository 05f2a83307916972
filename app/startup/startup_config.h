#pragma once
// The process-wide start-up values: the application name and registry path, and everything
// else "config.lua" gives the game (fonts, difficulty tables, save slots, the default plane,
// the network port and limits). Set once before the window exists, read through the getters
// afterwards. The loading screens, the cursors and the skip-movies flag, which the application
// core reads, go to startup_values_c.

#include <string>
#include <vector>


class script_c;
class startup_services_c;

class startup_config_c {
public:
  static constexpr const char* DEFAULT_APP_NAME = "Vaz Odiz";
  // The environment variable that replaces "network_port".
  static constexpr const char* NETWORK_PORT_VARIABLE = "VO_NET_PORT";
  static constexpr const char* COMPANY_NAME = "Marsh Orbit Labs";
  static constexpr const char* WINDOW_CLASS_NAME = "Vaz Odiz";
  static constexpr const char* CONFIG_FILE = "config.lua";
  static constexpr const char* DEFAULT_PLAYER_PLANE = "planes/tornado";
  static constexpr int DEFAULT_SAVE_SLOTS_MAX = 20;
  static constexpr int DEFAULT_QUICKSAVE_SLOTS_MAX = 3;
  // The most save slots "config.lua" may give (`save_slots_max`): slot n is file n + 1, named
  // "save%03d.bin", and file 0 is the pilot profile, so the three digits name slots 0 to 998, files
  // 1 to 999. Every list of the saves probes each slot's file (a missing one costs a failed open, a
  // present one its 3138-byte header). A value outside 0 to this is clamped to it with
  // SAVE_SLOTS_CLAMPED_LINE.
  static constexpr int SAVE_SLOTS_BOUND = 999;
  static constexpr const char* SAVE_SLOTS_CLAMPED_LINE =
      "config.lua: save_slots_max %d is outside 0 to %d, the save slots the game keeps; it keeps %d";
  // The most quick-save slots (`quicksave_slots_max`): quick save n is file n + 1 of
  // "quicksave%03d.bin", files 1 to 999. The quick-save list and the choice of the next quick-save
  // file read each slot's file. A value outside 0 to this is clamped to it with
  // QUICKSAVE_SLOTS_CLAMPED_LINE; fewer than 1 still means file 1 alone.
  static constexpr int QUICKSAVE_SLOTS_BOUND = 999;
  static constexpr const char* QUICKSAVE_SLOTS_CLAMPED_LINE =
      "config.lua: quicksave_slots_max %d is outside 0 to %d, the quick-save slots the game keeps; it keeps %d";
  static constexpr int DEFAULT_NETWORK_PORT = 20202;
  // Longest texts kept (the rest is cut).
  static constexpr size_t APP_NAME_MAX = 127;
  static constexpr size_t REGISTRY_PATH_MAX = 255;
  static constexpr size_t CS_BARS_MAX = 127;
  // Cursor hot spots.
  static constexpr int ARROW_HOT_X = 2, ARROW_HOT_Y = 3;
  static constexpr int HOURGLASS_HOT_X = 11, HOURGLASS_HOT_Y = 14;

  static const char* const dataCorruptedError;  // "Game data corrupted."
  static const char* const fontNotFoundError;   // "Font not found in system fonts (%s)"
  // The environment variable that names the system fonts folder, and its default.
  static const char* const fontsFolderVariable;  // "VO_FONTS_DIR"
  static const char* const defaultFontsFolder;   // "/usr/share/fonts/truetype"

  // The one instance the game reads.
  static startup_config_c& get();

  // Back to the values before "config.lua": the default name and registry path, no loading
  // screens, no cursors, movies not skipped.
  void reset();

  // Runs "config.lua" through the current file system in a transient script state and reads
  // its keys; registers the fonts and builds the cursors through the services. Throws
  // std::runtime_error with fontNotFoundError when the first font cannot be registered and
  // with dataCorruptedError when `app_name` or `reg_key` is not a text; script errors
  // (a missing or broken file) arrive as the script host throws them.
  void read(startup_services_c& _services);
  // The same for a script already run (used by read).
  void readFrom(script_c& _script, startup_services_c& _services);

  // The system fonts folder: the environment variable above, else the default.
  static std::string getFontsFolder();

  const std::string& getAppName() const { return appName_; }
  const std::string& getRegistryPath() const { return registryPath_; }
  float getEnemyGunsSpread(int _index) const { return byDifficulty(enemyGunsSpread_, _index); }
  float getPlayerHitMul(int _index) const { return byDifficulty(playerHitMul_, _index); }
  float getGunSightCorrection(int _index) const { return byDifficulty(gunSightCorrection_, _index); }
  float getGunOptimalTargetFilter() const { return gunOptimalTargetFilter_; }
  float getWeaponOptimalTargetFilter() const { return weaponOptimalTargetFilter_; }
  int getSaveSlotsMax() const { return saveSlotsMax_; }
  int getQuickSaveSlotsMax() const { return quickSaveSlotsMax_; }
  const std::string& getDefaultPlayerPlane() const { return defaultPlayerPlane_; }
  float getPlayerVel() const { return playerVel_; }
  float getPlayerAlt() const { return playerAlt_; }
  // Null when the text is empty.
  const char* getCsBars() const { return csBars_.empty() ? nullptr : csBars_.c_str(); }
  int getNetworkPort() const { return networkPort_; }
  int getNetGameLimit(int _index) const { return byIndex(netGameLimits_, _index); }
  int getNetGameLimitType(int _index) const { return byIndex(netGameLimitTypes_, _index); }
  const std::vector<int>& getNetGameLimits() const { return netGameLimits_; }
  const std::vector<int>& getNetGameLimitTypes() const { return netGameLimitTypes_; }
  const std::vector<std::string>& getFonts() const { return fonts_; }

private:
  static float byDifficulty(const float (&_table)[3], int _index) {
    return _index >= 0 && _index < 3 ? _table[_index] : 0.0f;
  }
  static int byIndex(const std::vector<int>& _list, int _index) {
    return _index >= 0 && size_t(_index) < _list.size() ? _list[size_t(_index)] : 0;
  }
  void readDifficulty(script_c& _script, const char* _table, float (&_out)[3]);
  static void readLoadingScreens(script_c& _script);
  static void readLimits(script_c& _script, const char* _table, std::vector<int>& _out);
  void registerFonts(startup_services_c& _services) const;

  std::string appName_ = DEFAULT_APP_NAME;
  std::string registryPath_ = std::string(COMPANY_NAME) + "\\" + DEFAULT_APP_NAME;
  std::vector<std::string> fonts_;
  float enemyGunsSpread_[3] = {0, 0, 0};
  float playerHitMul_[3] = {0, 0, 0};
  float gunSightCorrection_[3] = {0, 0, 0};
  float gunOptimalTargetFilter_ = 0;
  float weaponOptimalTargetFilter_ = 0;
  int saveSlotsMax_ = DEFAULT_SAVE_SLOTS_MAX;
  int quickSaveSlotsMax_ = DEFAULT_QUICKSAVE_SLOTS_MAX;
  float playerVel_ = 0;
  float playerAlt_ = 0;
  std::string csBars_;
  std::string defaultPlayerPlane_ = DEFAULT_PLAYER_PLANE;
  int networkPort_ = DEFAULT_NETWORK_PORT;
  std::vector<int> netGameLimits_;
  std::vector<int> netGameLimitTypes_;
};
