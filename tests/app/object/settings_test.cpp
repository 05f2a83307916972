// Settings in the registry: defaults, the version rule, missing values, safemode and resets.

#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "app/sound/room.h"
#include "tests/app/object/app_fixture.h"
#include "tests/foundation/stream_capture.h"

namespace {

struct dword_case_s {
  const char* section;
  const char* name;
  uint32_t value;
};

struct text_case_s {
  const char* section;
  const char* name;
  const char* text;
};

// The value names of a key in the order the store holds them.
std::vector<std::string> valueNames(const std::filesystem::path& _keyFolder) {
  std::vector<std::string> names;
  std::ifstream in(_keyFolder / ".values");
  std::string line;
  while (std::getline(in, line)) names.push_back(line.substr(0, line.find('=')));
  return names;
}

}  // namespace

using settings_test = app_fixture_c;

TEST_F(settings_test, EmptyStoreGetsVersionAndEveryDefault) {
  start();
  const dword_case_s dwords[] = {
      {nullptr, "version", 80}, {nullptr, "always_on_top", 1}, {nullptr, "steers_mode", 0},
      {nullptr, "invert_x_axis", 0}, {nullptr, "player_view", 1}, {nullptr, "physics_pf", 25},
      {nullptr, "no_advctrl", 0}, {nullptr, "no_ss", 0},
      // 0 meant the desktop's mode, which the renderer's creation put in.
      {"render", "width", 1920}, {"render", "height", 1080}, {"render", "bpp", 32},
      {"render", "frequency", 0}, {"render", "vertical_sync", 0}, {"render", "stencil_buffer", 1},
      {"render", "antialiasing", 0}, {"render", "texture_quality", 1}, {"render", "lod_quality", 2},
      {"render", "secondary_cam", 1}, {"render", "only_win", 0}, {"render", "glow", 1},
      {"render", "heat", 0}, {"render", "berserk", 1}, {"render", "blur", 1}, {"render", "water", 1},
      {"render", "terrain", 3}, {"render", "shadows", 1},
      {"sound", "system_dll", 0}, {"sound", "max_voices", 64}, {"sound", "frequency", 44100},
      {"sound", "refresh_frequency", 20},
      {"debug", "cheats_unlocked", 0}, {"debug", "debug_object_types", 65535}, {"debug", "no_hud", 15},
      {"debug", "generating_options", 0}, {"debug", "profiler_saves", 0}};
  for (const dword_case_s& c : dwords) {
    uint32_t v = 12345;
    EXPECT_TRUE(getDword(c.section, c.name, v)) << c.name;
    EXPECT_EQ(c.value, v) << c.name;
  }
  const text_case_s texts[] = {
      {nullptr, "mouse_sensitivity", "0.33"}, {"render", "gamma", "0.333333"},
      {"render", "camera_ncp", "0.6"}, {"render", "camera_fcp", "7000"},
      {"render", "camera_zoom_min", "1.5"}, {"render", "camera_zoom_max", "1.5"},
      {"render", "trees_factor", "0.75"}, {"sound", "music_volume", "0.4"},
      {"sound", "sound_volume", "0.6"}, {"sound", "speach_volume", "0.9"},
      {"sound", "cut_off_volume", "-20"}, {"sound", "roll_off_factor", "1"},
      {"sound", "doppler_factor", "1"}, {"sound", "camera_doppler_factor", "1"}};
  for (const text_case_s& c : texts) EXPECT_EQ(c.text, getString(c.section, c.name)) << c.name;

  const std::filesystem::path root = dir / "registry" / "Software" / "Test Maker" / "Test Game";
  EXPECT_EQ(10u, valueNames(root).size());  // version and the general section
  EXPECT_EQ(30u, valueNames(root / "render").size());
  EXPECT_EQ(20u, valueNames(root / "debug").size());  // one field has no value
  const std::vector<std::string> sound = valueNames(root / "sound");
  ASSERT_EQ(11u, sound.size());
  EXPECT_EQ("music_volume", sound[4]);
  EXPECT_EQ("speach_volume", sound[5]);
  EXPECT_EQ("sound_volume", sound[6]);
}

TEST_F(settings_test, AnotherVersionRebuildsTheTree) {
  putDword(nullptr, "version", 79);
  putString("render", "gamma", "0.9");
  putDword("render", "stray", 1);
  putDword("debug", "no_hud", 3);
  app_c& a = start();
  EXPECT_FLOAT_EQ(0.333333f, a.getGamma());
  EXPECT_EQ(15, a.getSettings().debug.noHud);
  uint32_t v = 0;
  EXPECT_FALSE(getDword("render", "stray", v));
  ASSERT_TRUE(getDword(nullptr, "version", v));
  EXPECT_EQ(80u, v);
  EXPECT_EQ("0.333333", getString("render", "gamma"));
}

TEST_F(settings_test, StoredValuesAreReadBack) {
  start();
  putString("sound", "music_volume", "0.25");
  putString("sound", "speach_volume", "0.5");
  putString("sound", "sound_volume", "0.75");
  putDword("render", "glow", 7);  // any non-zero value is true
  putDword("render", "heat", 2);
  putString("render", "bpp", "16");  // not a DWORD: the field keeps its value
  putDword(nullptr, "steers_mode", 1);
  putDword("debug", "no_hud", 0xFFFFFFFF);
  app_c& a = start();
  EXPECT_FLOAT_EQ(0.25f, a.getMusicVolume());
  EXPECT_FLOAT_EQ(0.5f, a.getSpeechVolume());
  EXPECT_FLOAT_EQ(0.75f, a.getSoundVolume());
  EXPECT_TRUE(a.getSettings().render.glow);
  EXPECT_TRUE(a.getSettings().render.heat);
  EXPECT_EQ(32, a.getSettings().render.bpp);
  EXPECT_EQ(1, a.getSettings().general.steersMode);
  EXPECT_EQ(-1, a.getSettings().debug.noHud);
  uint32_t glow = 0;
  ASSERT_TRUE(getDword("render", "glow", glow));
  EXPECT_EQ(1u, glow);  // written back as 0 or 1
}

TEST_F(settings_test, MissingFloatReadsZeroWhileMissingIntegerKeepsItsDefault) {
  start();
  drop("render", "gamma");
  drop("render", "width");
  platform.desktop = display_mode_s{1280, 1024, 32, 60};
  app_c& a = start();
  EXPECT_EQ(0.0f, a.getGamma());
  EXPECT_FLOAT_EQ(0.5f, a.getRendererObject()->getGamma());
  // width stayed 0, so both sides come from the display mode in use.
  EXPECT_EQ(1280, a.getSettings().render.width);
  EXPECT_EQ(1024, a.getSettings().render.height);
  EXPECT_EQ("0", getString("render", "gamma"));
}

TEST_F(settings_test, MissingSectionKeyReadsItsFloatsAsZeroUnlessZeroIsUnusable) {
  // A version-80 store whose "sound" and "render" keys are gone: their floats read 0 as missing
  // values do, their integers and flags keep the defaults, and the floats that 0 would make
  // unusable keep their values too.
  start();
  registry_key_c::deleteTree(hkey_current_user, key("sound").c_str());
  registry_key_c::deleteTree(hkey_current_user, key("render").c_str());
  app_c& a = start();
  const app_settings_s& s = a.getSettings();
  const struct {
    const char* name;
    float value;
    float expected;
  } floats[] = {
      {"music_volume", s.sound.musicVolume, 0.0f},
      {"sound_volume", s.sound.soundVolume, 0.0f},
      {"speach_volume", s.sound.speechVolume, 0.0f},
      {"doppler_factor", s.sound.dopplerFactor, 0.0f},
      {"camera_doppler_factor", s.sound.cameraDopplerFactor, 0.0f},
      {"gamma", s.render.gamma, 0.0f},
      {"trees_factor", s.render.treesFactor, 0.0f},
      // 0 dB would silence positional sound beyond its reference distance, roll-off 0 would take
      // distance out of hearing, and a camera plane or zoom of 0 gives no usable projection.
      {"cut_off_volume", s.sound.cutOffVolume, -20.0f},
      {"roll_off_factor", s.sound.rollOffFactor, 1.0f},
      {"camera_ncp", s.render.cameraNcp, 0.6f},
      {"camera_fcp", s.render.cameraFcp, 7000.0f},
      {"camera_zoom_min", s.render.cameraZoomMin, 1.5f},
      {"camera_zoom_max", s.render.cameraZoomMax, 1.5f},
  };
  for (const auto& f : floats) EXPECT_EQ(f.expected, f.value) << f.name;
  EXPECT_EQ(64, s.sound.maxVoices);
  EXPECT_EQ(20, s.sound.refreshFrequency);
  EXPECT_EQ(2, s.render.lodQuality);
  EXPECT_TRUE(s.render.shadows);
  EXPECT_FLOAT_EQ(0.1f, a.getEnvironment()->getCutoffGain());
  EXPECT_EQ("0", getString("sound", "music_volume"));  // and written back so
  EXPECT_EQ("0.6", getString("render", "camera_ncp"));

  // The same rule for a single missing value, next to a stored one.
  putString("render", "camera_fcp", "9000");
  drop("render", "camera_ncp");
  drop("sound", "roll_off_factor");
  app_c& b = start();
  EXPECT_EQ(9000.0f, b.getSettings().render.cameraFcp);
  EXPECT_EQ(0.6f, b.getSettings().render.cameraNcp);
  EXPECT_EQ(1.0f, b.getSettings().sound.rollOffFactor);
}

TEST_F(settings_test, SafemodeKeepsControlsAndResetsTheRest) {
  start();
  putDword(nullptr, "invert_x_axis", 1);
  putDword(nullptr, "invert_y_axis", 1);
  putString(nullptr, "mouse_sensitivity", "0.7");
  putDword(nullptr, "player_view", 3);
  putDword(nullptr, "steers_mode", 1);
  putDword(nullptr, "always_on_top", 0);
  putDword("render", "width", 800);
  putDword("render", "height", 600);
  putDword("render", "antialiasing", 4);
  putString("render", "gamma", "0.9");
  putString("sound", "music_volume", "0.1");
  putDword("debug", "cheats_unlocked", 1);
  app_c& a = start(true);
  const app_settings_s& s = a.getSettings();
  EXPECT_TRUE(s.general.invertXAxis);
  EXPECT_TRUE(s.general.invertYAxis);
  EXPECT_FLOAT_EQ(0.7f, s.general.mouseSensitivity);
  EXPECT_EQ(3, s.general.playerView);
  EXPECT_EQ(0, s.general.steersMode);
  EXPECT_TRUE(s.general.alwaysOnTop);
  EXPECT_EQ(1920, s.render.width);
  EXPECT_EQ(1080, s.render.height);
  EXPECT_EQ(0, s.render.antialiasing);
  EXPECT_FLOAT_EQ(0.333333f, s.render.gamma);
  EXPECT_FLOAT_EQ(0.4f, s.sound.musicVolume);
  EXPECT_FALSE(s.debug.cheatsUnlocked);
  EXPECT_EQ("0.7", getString(nullptr, "mouse_sensitivity"));
  uint32_t width = 0;
  ASSERT_TRUE(getDword("render", "width", width));
  EXPECT_EQ(1920u, width);
}

TEST_F(settings_test, ResetWithoutVideoKeepsTheMode) {
  app_c& a = start();
  app_settings_s& s = a.getSettings();
  s.render.width = 800;
  s.render.antialiasing = 2;
  s.render.gamma = 0.9f;
  s.general.invertXAxis = true;
  a.resetSettings(true, false, false);
  EXPECT_EQ(800, s.render.width);
  EXPECT_EQ(2, s.render.antialiasing);
  EXPECT_FLOAT_EQ(0.333333f, s.render.gamma);
  EXPECT_TRUE(s.general.invertXAxis);

  a.resetSettings(false, true, false);
  EXPECT_FLOAT_EQ(0.5f, s.general.mouseSensitivity);
  EXPECT_FALSE(s.general.invertXAxis);
  EXPECT_EQ(0, s.general.playerView);
}

TEST(settings_store_test, FloatTextsInTheCLocale) {
  const std::pair<float, const char*> formats[] = {
      {0.333333f, "0.333333"}, {-20.0f, "-20"}, {7000.0f, "7000"}, {1e-5f, "1e-05"},
      {1234567.0f, "1.23457e+06"}, {0.0f, "0"}};
  for (const auto& f : formats) EXPECT_EQ(f.second, app_settings_store_c::formatFloat(f.first));
  const std::pair<const char*, float> parses[] = {
      {"0.5", 0.5f}, {"  2.5xyz", 2.5f}, {"", 0.0f}, {"abc", 0.0f}, {"-1e2", -100.0f}, {"0,5", 0.0f}};
  for (const auto& p : parses) EXPECT_FLOAT_EQ(p.second, app_settings_store_c::parseFloat(p.first)) << p.first;
}

TEST_F(settings_test, KeyAndValueNamesIgnoreCase) {
  {
    registry_writer_c root(hkey_current_user, "SOFTWARE\\test maker\\TEST GAME");
    root.writeDword("VERSION", 80);
    registry_writer_c render(hkey_current_user, "software\\Test Maker\\test game\\RENDER");
    render.writeString("Gamma", "0.125");
    render.writeDword("TERRAIN", 1);
  }
  app_c& a = start();
  EXPECT_FLOAT_EQ(0.125f, a.getGamma());
  EXPECT_EQ(1, a.getSettings().render.terrain);
  EXPECT_EQ("0.125", getString("render", "gamma"));
}

namespace {

// A settings record with one value stored, held: the value it then has, and the lines named.
template <class T>
struct held_case_s {
  const char* name;
  std::function<T&(app_settings_s&)> field;
  T stored;
  T held;  // what the value becomes; equal to stored when it is in range
};

std::string valueText(float _value) { return app_settings_store_c::formatFloat(_value); }
std::string valueText(int _value) { return std::to_string(_value); }

template <class T>
void expectHeld(const std::vector<held_case_s<T>>& _cases) {
  for (const held_case_s<T>& c : _cases) {
    app_settings_s s;
    c.field(s) = c.stored;
    const std::vector<std::string> lines = app_settings_store_c::hold(s);
    const std::string what = std::string(c.name) + " " + valueText(c.stored);
    EXPECT_EQ(c.held, c.field(s)) << what;
    if (c.held == c.stored) {
      EXPECT_TRUE(lines.empty()) << what;
      continue;
    }
    ASSERT_EQ(1u, lines.size()) << what;
    EXPECT_EQ(0u, lines[0].find("\"" + std::string(c.name) + "\" " + valueText(c.stored) + " ")) << lines[0];
    EXPECT_NE(std::string::npos, lines[0].find("; " + valueText(c.held) + " is used")) << lines[0];
  }
}

template <class T>
held_case_s<T> held(const char* _name, T& (*_field)(app_settings_s&), T _stored, T _held) {
  return held_case_s<T>{_name, _field, _stored, _held};
}

float& gamma(app_settings_s& _s) { return _s.render.gamma; }
float& musicVolume(app_settings_s& _s) { return _s.sound.musicVolume; }
float& soundVolume(app_settings_s& _s) { return _s.sound.soundVolume; }
float& speechVolume(app_settings_s& _s) { return _s.sound.speechVolume; }
float& mouseSensitivity(app_settings_s& _s) { return _s.general.mouseSensitivity; }
float& treesFactor(app_settings_s& _s) { return _s.render.treesFactor; }
float& cameraFcp(app_settings_s& _s) { return _s.render.cameraFcp; }
float& cameraNcp(app_settings_s& _s) { return _s.render.cameraNcp; }
float& cameraZoomMin(app_settings_s& _s) { return _s.render.cameraZoomMin; }
float& cameraZoomMax(app_settings_s& _s) { return _s.render.cameraZoomMax; }
float& rollOffFactor(app_settings_s& _s) { return _s.sound.rollOffFactor; }
float& dopplerFactor(app_settings_s& _s) { return _s.sound.dopplerFactor; }
float& cameraDopplerFactor(app_settings_s& _s) { return _s.sound.cameraDopplerFactor; }
float& cutOffVolume(app_settings_s& _s) { return _s.sound.cutOffVolume; }
int& steersMode(app_settings_s& _s) { return _s.general.steersMode; }
int& width(app_settings_s& _s) { return _s.render.width; }
int& height(app_settings_s& _s) { return _s.render.height; }
int& bpp(app_settings_s& _s) { return _s.render.bpp; }
int& renderFrequency(app_settings_s& _s) { return _s.render.frequency; }
int& antialiasing(app_settings_s& _s) { return _s.render.antialiasing; }
int& textureQuality(app_settings_s& _s) { return _s.render.textureQuality; }
int& lodQuality(app_settings_s& _s) { return _s.render.lodQuality; }
int& water(app_settings_s& _s) { return _s.render.water; }
int& terrain(app_settings_s& _s) { return _s.render.terrain; }
int& physicsPf(app_settings_s& _s) { return _s.general.physicsPf; }
int& maxVoices(app_settings_s& _s) { return _s.sound.maxVoices; }
int& soundFrequency(app_settings_s& _s) { return _s.sound.frequency; }
int& refreshFrequency(app_settings_s& _s) { return _s.sound.refreshFrequency; }

}  // namespace

// Only what the game cannot use is held. The shares, kept as 0..1 (gamma, the volumes, the mouse
// sensitivity, the trees factor), go to the nearer end; a size, count or rate below what the game
// can use, a negative sound factor, a steering mode other than 0, 1, 2 and a float that is not a
// number take their defaults. Everything else stays as stored: the far plane of any view distance,
// physics_pf 0 (sub-stepping off), quality levels and antialiasing outside what the pages offer.
TEST(settings_store_test, OnlyValuesTheGameCannotUseAreHeld) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  expectHeld<float>({
      held("gamma", gamma, -7.0f, 0.0f),
      held("gamma", gamma, 1.5f, 1.0f),
      held("gamma", gamma, 0.0f, 0.0f),
      held("gamma", gamma, 1.0f, 1.0f),
      held("gamma", gamma, nan, 0.333333f),
      held("gamma", gamma, inf, 0.333333f),
      held("music_volume", musicVolume, -5.0f, 0.0f),
      held("music_volume", musicVolume, 2.0f, 1.0f),
      held("music_volume", musicVolume, -inf, 0.4f),
      held("sound_volume", soundVolume, -5.0f, 0.0f),
      held("sound_volume", soundVolume, 1.01f, 1.0f),
      held("speach_volume", speechVolume, -0.01f, 0.0f),
      held("speach_volume", speechVolume, 100.0f, 1.0f),
      held("mouse_sensitivity", mouseSensitivity, -1.0f, 0.0f),
      held("mouse_sensitivity", mouseSensitivity, 3.0f, 1.0f),
      held("trees_factor", treesFactor, -0.5f, 0.0f),
      held("trees_factor", treesFactor, 7.0f, 1.0f),
      // Any far plane is a view distance: the pages show 3000 as 0 and 12000 as 100.
      held("camera_fcp", cameraFcp, 3000.0f, 3000.0f),
      held("camera_fcp", cameraFcp, 12000.0f, 12000.0f),
      held("camera_fcp", cameraFcp, 10000.0f, 10000.0f),
      held("camera_fcp", cameraFcp, 0.5f, 0.5f),
      held("camera_fcp", cameraFcp, 0.0f, 7000.0f),
      held("camera_fcp", cameraFcp, -4500.0f, 7000.0f),
      held("camera_fcp", cameraFcp, nan, 7000.0f),
      held("camera_ncp", cameraNcp, 0.0f, 0.6f),
      held("camera_ncp", cameraNcp, -1.0f, 0.6f),
      held("camera_ncp", cameraNcp, 0.01f, 0.01f),
      held("camera_zoom_min", cameraZoomMin, -2.0f, 1.5f),
      held("camera_zoom_max", cameraZoomMax, 0.0f, 1.5f),
      held("camera_zoom_max", cameraZoomMax, 40.0f, 40.0f),
      held("roll_off_factor", rollOffFactor, -1.0f, 1.0f),
      held("roll_off_factor", rollOffFactor, 0.0f, 0.0f),
      held("doppler_factor", dopplerFactor, -3.0f, 1.0f),
      held("doppler_factor", dopplerFactor, 5.0f, 5.0f),
      held("camera_doppler_factor", cameraDopplerFactor, -3.0f, 1.0f),
      held("cut_off_volume", cutOffVolume, nan, -20.0f),
      held("cut_off_volume", cutOffVolume, -60.0f, -60.0f),
  });
  expectHeld<int>({
      held("steers_mode", steersMode, 3, 0),
      held("steers_mode", steersMode, -1, 0),
      held("steers_mode", steersMode, 2, 2),
      // 0 is the desktop's size and refresh rate, a negative size none at all.
      held("width", width, -5, 0),
      held("width", width, 0, 0),
      held("height", height, -768, 0),
      held("bpp", bpp, 0, 32),
      held("bpp", bpp, -16, 32),
      held("frequency", renderFrequency, -60, 0),
      held("frequency", renderFrequency, 0, 0),
      // Levels the game reads by comparison: any number is a level.
      held("antialiasing", antialiasing, -1, -1),
      held("texture_quality", textureQuality, -1, -1),
      held("lod_quality", lodQuality, 7, 7),
      held("water", water, -1, -1),
      held("terrain", terrain, 9, 9),
      // 0 turns sub-stepping off; a negative rate is none.
      held("physics_pf", physicsPf, 0, 0),
      held("physics_pf", physicsPf, -1, 25),
      held("physics_pf", physicsPf, 1000, 1000),
      held("max_voices", maxVoices, -4, 64),
      held("max_voices", maxVoices, 0, 64),
      held("frequency", soundFrequency, 0, 44100),
      held("refresh_frequency", refreshFrequency, 0, 20),
      held("refresh_frequency", refreshFrequency, -20, 20),
  });
  app_settings_s defaults;
  EXPECT_TRUE(app_settings_store_c::hold(defaults).empty());
}

namespace {

// Every file of the store under _folder, by its path, with its bytes.
std::map<std::string, std::string> storeFiles(const std::filesystem::path& _folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(_folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[std::filesystem::relative(entry.path(), _folder).string()] = bytes.str();
  }
  return files;
}

}  // namespace

// A start reads what is stored and leaves the store as it was: physics_pf 0 is kept (sub-stepping
// off), a far plane of 10000 is kept and reads as view distance (10000 - 4500) x 0.00022222222 =
// 1.22, held to 1, and 12000 as 1 too ((12000 - 4500) / 4500 = 1.67). Values the game cannot use
// (a gamma that is not a number, a negative near plane, a negative voice count, volumes outside
// 0..1) are held for the run, one line each, and stay in the store as they were.
TEST_F(settings_test, AStartKeepsTheStoreAsItWas) {
  start();
  putDword(nullptr, "physics_pf", 0);
  putString("render", "camera_fcp", "10000");
  putString("render", "trees_factor", "0.5");
  putString("render", "gamma", "nan");
  putString("render", "camera_ncp", "-1");
  putDword("sound", "max_voices", uint32_t(-4));
  putString("sound", "music_volume", "-5");
  putString("sound", "sound_volume", "2");
  const std::filesystem::path store = dir / "registry";
  const std::map<std::string, std::string> before = storeFiles(store);
  ASSERT_FALSE(before.empty());

  error_capture_c errors;
  app_c& a = start();
  EXPECT_EQ(0, a.getSettings().general.physicsPf);
  EXPECT_EQ(10000.0f, a.getSettings().render.cameraFcp);
  EXPECT_EQ(1.0f, a.getViewDistance());
  EXPECT_EQ(0.5f, a.getTreesFactor());
  EXPECT_EQ(0.333333f, a.getGamma());
  EXPECT_FLOAT_EQ(1.5f * 0.333333f + 0.5f, a.getRendererObject()->getGamma());
  EXPECT_EQ(0.6f, a.getSettings().render.cameraNcp);
  EXPECT_EQ(64, a.getSettings().sound.maxVoices);
  EXPECT_EQ(0.0f, a.getMusicVolume());
  EXPECT_EQ(1.0f, a.getSoundVolume());
  const std::string lines[] = {
      "settings: \"gamma\" nan is not a number; 0.333333 is used",
      "settings: \"camera_ncp\" -1 is not above 0; 0.6 is used",
      "settings: \"max_voices\" -4 is not above 0; 64 is used",
      "settings: \"music_volume\" -5 is outside 0..1; 0 is used",
      "settings: \"sound_volume\" 2 is outside 0..1; 1 is used",
  };
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  EXPECT_EQ(expected, errors.str());
  EXPECT_EQ(before, storeFiles(store));

  a.getSettings().render.cameraFcp = 12000.0f;
  EXPECT_EQ(1.0f, a.getViewDistance());
}

// A held value goes to the store once the player changes it, and with every other value when the
// player asks for the defaults. The render and sound sections both have a "frequency": the render
// one, held to 0, stays held beside the sound one's 44100.
TEST_F(settings_test, AHeldValueIsStoredOnceChanged) {
  start();
  putString("sound", "music_volume", "-5");
  putString("sound", "sound_volume", "2");
  putString("render", "gamma", "nan");
  putDword("render", "frequency", uint32_t(-60));
  app_c& a = start();
  EXPECT_EQ(0, a.getSettings().render.frequency);
  a.setMusicVolume(0.25f);
  a.saveSettings(true, false);
  EXPECT_EQ("0.25", getString("sound", "music_volume"));
  EXPECT_EQ("2", getString("sound", "sound_volume"));
  EXPECT_EQ("nan", getString("render", "gamma"));
  a.saveSettings(true, false);
  uint32_t frequency = 0;
  EXPECT_TRUE(getDword("render", "frequency", frequency));
  EXPECT_EQ(uint32_t(-60), frequency);
  // Set back to 0, what -5 was held to: stored as the player set it, not left at 0.25.
  a.setMusicVolume(0.0f);
  a.saveSettings(true, false);
  EXPECT_EQ("0", getString("sound", "music_volume"));
  EXPECT_EQ("2", getString("sound", "sound_volume"));
  a.resetSettings(true, false, false);
  a.saveSettings(true, false);
  EXPECT_EQ("0.6", getString("sound", "sound_volume"));
  EXPECT_EQ("0.333333", getString("render", "gamma"));
}
