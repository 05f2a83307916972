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

class app_settings_store_c {
public:
  static constexpr unsigned settingsVersion = 80;
  static constexpr const char* versionValue = "version";
  static constexpr const char* rootKeyFormat = "Software\\%s";
  static constexpr const char* sectionKeyFormat = "Software\\%s\\%s";
  static constexpr const char* renderKey = "render";
  static constexpr const char* soundKey = "sound";
  static constexpr const char* debugKey = "debug";
  // The far planes of the view distances 0 and 1 that the options pages set.
  static constexpr float nearestFarPlane = 4500.0f;
  static constexpr float farthestFarPlane = 9000.0f;

  // Reads the stored settings over _settings. A missing key or "version" changes nothing; another
  // version deletes the whole key tree and changes nothing. A missing DWORD keeps the field, a
  // missing float reads 0, also when its whole section key is missing; the camera planes and
  // zooms, the cut-off volume and the roll-off factor, unusable at 0, keep theirs instead.
  static void load(app_settings_s& _settings, const std::string& _path);
  // Holds every value to what the options pages can set: the shares (gamma, the volumes, the
  // mouse sensitivity, the trees factor) to 0..1, the far plane to the view distances 4500..9000,
  // the steering mode to 0, 1 or 2 (else 0). A value the game cannot use (a negative size or
  // level, a count or rate not above 0, a camera plane or zoom not above 0, a negative factor,
  // a float that is not a number) takes its default. Returns one line per value changed, naming
  // it, what it was and what it is now. load runs it over what it read and writes the lines to
  // the error stream.
  static std::vector<std::string> hold(app_settings_s& _settings);
  // Writes "version" and every value.
  static void write(const app_settings_s& _settings, const std::string& _path);

  // A float as the registry keeps it ("%g" in the C locale), and back (the C library's
  // text-to-number conversion in the C locale; no number reads 0).
  static std::string formatFloat(float _value);
  static float parseFloat(const std::string& _text);
};
