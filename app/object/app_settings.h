#pragma once
// The user's settings in four sections, their defaults, and their place in the registry: the key
// "Software\<path>" holds "version" and the general section, its subkeys "render", "sound" and
// "debug" the other three. Integers and flags are DWORD values, floats "%g" texts.

#include <string>
#include <vector>

struct render_settings_s {
  int width = 0;             // full-screen width; 0 = the desktop's
  int height = 0;            // full-screen height; 0 = the desktop's
  int bpp = 32;
  int frequency = 0;
  bool verticalSync = false;
  bool stencilBuffer = true;
  int antialiasing = 0;      // n > 0: multisample type n - 1
  float gamma = 0.333333f;   // the renderer's gamma is 1.5 x + 0.5
  int textureQuality = 1;
  int lodQuality = 2;
  float cameraNcp = 0.6f;
  float cameraFcp = 7000.0f;  // the view distance
  float cameraZoomMin = 1.5f;
  float cameraZoomMax = 1.5f;
  bool secondaryCam = true;
  bool performanceAnalysis = false;
  bool referenceDevice = false;
  bool softwareProcessing = false;
  bool debugVs = false;
  bool debugPs = false;
  bool onlyWin = false;
  bool onlyFs = false;
  bool glow = true;
  bool heat = false;
  bool berserk = true;
  bool blur = true;
  float treesFactor = 0.75f;
  int water = 1;
  int terrain = 3;
  bool shadows = true;
};

struct sound_section_s {
  bool systemDll = false;
  int maxVoices = 64;
  int frequency = 44100;
  int refreshFrequency = 20;
  float musicVolume = 0.4f;
  float soundVolume = 0.6f;
  float speechVolume = 0.9f;
  float cutOffVolume = -20.0f;  // decibels
  float rollOffFactor = 1.0f;
  float dopplerFactor = 1.0f;
  float cameraDopplerFactor = 1.0f;
};

struct debug_settings_s {
  bool cheatsUnlocked = false;
  bool showFps = false;
  bool showProfilerStats = false;
  int debugObjectTypes = 65535;
  bool showObjectStats = false;
  bool showMarkers = false;
  int noHud = 15;
  bool trackFloatProblems = false;
  bool noWater = false;
  bool noTrees = false;
  bool noTerrain = false;
  bool noStatics = false;
  bool noClouds = false;
  bool unstored = false;  // kept in the record only, never in the registry
  bool lethalBullets = false;
  bool superSpeed = false;
  bool immortal = false;
  bool showBbox = false;
  bool wireframe = false;
  int generatingOptions = 0;
  bool profilerSaves = false;
};

struct general_settings_s {
  bool alwaysOnTop = true;
  float mouseSensitivity = 0.33f;
  int steersMode = 0;
  bool invertXAxis = false;
  bool invertYAxis = false;
  int playerView = 1;
  int physicsPf = 25;  // physics sub-steps per second of the level
  bool noAdvctrl = false;
  bool noSs = false;
};

struct app_settings_s {
  render_settings_s render;
  sound_section_s sound;
  debug_settings_s debug;
  general_settings_s general;
};

// A stored value that the game could not use and held: its section key (empty for the general
// values), its name, and the value it was held to as the registry would keep it ("%g" text for a
// float, the decimal number for an integer).
struct held_setting_s {
  std::string section;
  std::string name;
  std::string value;
};
using held_settings_t = std::vector<held_setting_s>;

class app_settings_store_c {
public:
  static constexpr unsigned settingsVersion = 80;
  static constexpr const char* versionValue = "version";
  static constexpr const char* rootKeyFormat = "Software\\%s";
  static constexpr const char* sectionKeyFormat = "Software\\%s\\%s";
  static constexpr const char* renderKey = "render";
  static constexpr const char* soundKey = "sound";
  static constexpr const char* debugKey = "debug";
  // The far plane of the view distance 0 that the options pages set.
  static constexpr float nearestFarPlane = 4500.0f;

  // Reads the stored settings over _settings. A missing key or "version" changes nothing; another
  // version deletes the whole key tree and changes nothing. A missing DWORD keeps the field, a
  // missing float reads 0, also when its whole section key is missing; the camera planes and
  // zooms, the cut-off volume and the roll-off factor, unusable at 0, keep theirs instead. Then
  // holds what it read (hold), writes one line to the error stream for each value held and
  // returns the values held.
  static held_settings_t load(app_settings_s& _settings, const std::string& _path);
  // Holds the values the game cannot use; every other value stays as it is. The shares (gamma, the
  // volumes, the mouse sensitivity, the trees factor), kept as 0..1, go to the nearer end; a size,
  // count or rate that is negative (the screen's size and refresh rate, where 0 is the desktop's,
  // and physics_pf, where 0 turns sub-stepping off) or not above 0 (bpp, the camera planes and
  // zooms, the sound's voices and rates), a negative sound factor, a steering mode other than 0,
  // 1 or 2, and a float that is not a number take their defaults. Returns one line per value
  // held, naming it, what it was and what it is now; _held, when given, gets the values held.
  static std::vector<std::string> hold(app_settings_s& _settings, held_settings_t* _held = nullptr);
  // Writes "version" and every value, except a value of _held that still has the value it was held
  // to: the store keeps what it had until the value is changed. A value of _held that has changed
  // is written and leaves _held, so that a later write stores it whatever it is then.
  static void write(const app_settings_s& _settings, const std::string& _path, held_settings_t* _held = nullptr);

  // A float as the registry keeps it ("%g" in the C locale), and back (the C library's
  // text-to-number conversion in the C locale; no number reads 0).
  static std::string formatFloat(float _value);
  static float parseFloat(const std::string& _text);
};
