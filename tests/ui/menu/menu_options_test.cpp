// The options pages through the controller: the settings of the application object in percent
// and plain form, re-applied to a running level only, written to the registry only when saved;
// the display-mode chooser and the pending display and sound-library apply; the key-binding rows
// with their generated scripts, highlight, capture prompt and refreshed texts.

#include <algorithm>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <lua.hpp>

#include "app/core/menu_state.h"
#include "app/core/window_shell.h"
#include "app/input/advanced_controllers.h"
#include "app/input/advanced_controllers_device.h"
#include "app/sound/sound_source.h"
#include "content/params/vegetation.h"
#include "foundation/text/registry_key.h"
#include "game/mission/state_game.h"
#include "game/script/game_package.h"
#include "render/d3d9/device_settings.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "tests/app/input/fake_input.h"
#include "tests/app/object/app_fixture.h"
#include "tests/render/font/font_test_support.h"
#include "tests/ui/menu/menu_fixture.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/label.h"
#include "ui/menu/ui_package_support.h"

using namespace menu_test;

namespace {

// Each app_c of these tests is built on this path, and the registry helpers of the fixture put
// "Software\" before it to read the same keys back. Both sides have to use the one constant.
constexpr const char* REGISTRY_PATH = "Test Maker\\Test Game";
// The same colour as action_dark = 0x102030 in the menu.lua that SetUp writes: the bytes 0x10,
// 0x20 and 0x30, each divided by 255. Change the two together.
const color_c DARK(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f);
// Matches action_highlight = 0xFFEE00 of the same script: 0xFF / 255 = 1, 0xEE / 255 = 0.93 and 0.
const color_c BRIGHT(1.0f, 0xEE / 255.0f, 0.0f);

// A row name that needs every kind of escape inside a double-quoted script string.
const char* const ODD_ROW = "Say \"hi\" \\ now\t!";

// The platform's controllers see a keyboard and a mouse the test holds.
class options_platform_c : public fake_platform_c {
public:
  // Every controllers object gets the same two devices, so a test can go on pressing keys on the
  // devices it holds even after the application has been built anew.
  std::unique_ptr<advanced_controllers_c> createControllers(void* _window) override {
    ++controllersMade;
    return std::make_unique<advanced_controllers_c>(_window, fakeFactory({keyboard, mouse}));
  }
  // Shared ownership: the factory and the test hold the device together, and neither has to
  // outlive the other.
  std::shared_ptr<fake_device_s> keyboard = fakeKeyboard();
  std::shared_ptr<fake_device_s> mouse = fakeMouse();
};

// The level state with its re-apply calls recorded instead of run; "running" while activated as a
// plain state (its own activation, which loads a mission, is not needed here).
class recording_level_c : public state_game_c {
public:
  explicit recording_level_c(call_log_t& _log) : state_game_c(level_bridges_s()), log(_log) {}
  ~recording_level_c() override {
    // The tick count serves as the sign that run() was called. The qualified call leaves out the
    // level's own deactivation, just as run() left out its activation, so nothing is torn down
    // that was never loaded.
    if (getTickCount() >= 0) app_state_c::deactivate();
  }
  // The qualified name makes this a non-virtual call: the state counts as activated, yet no
  // mission is loaded.
  void run() { app_state_c::activate(nullptr); }
  // This override and the four after it do no work but log a text that starts with "level", the
  // word by which the test picks its entries out of the shared log.
  void setupPostEffects() override { log.push_back("level post effects"); }
  void applyViewDistance() override { log.push_back("level view distance"); }
  void rebuildClouds() override { log.push_back("level clouds"); }
  void applyWaterSettings() override { log.push_back("level water"); }
  void applyMusicVolume() override { log.push_back("level volume"); }
  // A reference to the fixture's log, which must outlive the level.
  call_log_t& log;
};

// A forest of the level that logs the distances the level gives it.
class logging_forest_c : public vegetation_c {
public:
  explicit logging_forest_c(call_log_t& _log) : log(_log) {}
  void setVisible(bool) override {}
  // Only the far distance is logged, rounded to a whole number, so that float noise cannot change
  // the text that a test compares.
  void setFadeDistances(float, float _far) override { log.push_back("level forest " + std::to_string(std::lround(_far))); }
  bool hasTreeGroups() const override { return true; }
  call_log_t& log;
};

// The menu state with the device loss and reset it passes on to the controller logged.
class logging_menu_state_c : public state_menu_c {
public:
  // The name given to the base is the one entered() passes to changeState().
  logging_menu_state_c(call_log_t& _log) : state_menu_c("menu"), log(_log) {}
  void onDeviceLost() override {
    // Logged before the base runs, so this entry stands ahead of whatever the unloading itself
    // logs.
    log.push_back("device lost");
    state_menu_c::onDeviceLost();
  }
  void onDeviceReset() override {
    log.push_back("device reset");
    // The base call has to come before the registration below. It reloads the page set with a new
    // script state, and a function registered earlier would be lost with the old one.
    state_menu_c::onDeviceReset();
    // The reloaded page set's scripts can ask what is still pending.
    if (game_menu_c* menu = game_menu_c::instance())
      if (menu->menuLua) lua_register(menu->menuLua, "pendingFields", pendingFields);
  }
  // Gives a script one string: the pending mode, the pending library and whether the video
  // settings are marked as changed. "-1 -1 kept" means that nothing is pending. It uses the
  // controller without a null check, so it may run only while a menu exists.
  static int pendingFields(lua_State* _lua) {
    const game_menu_c* menu = game_menu_c::instance();
    // Lua copies the string, so the temporary may die at the end of the statement.
    lua_pushstring(_lua, (std::to_string(menu->pendingVideoMode) + " " + std::to_string(menu->pendingSoundLibrary) +
                          (menu->videoSettingsChanged ? " changed" : " kept"))
                             .c_str());
    return 1;
  }
  call_log_t& log;
};

// The name goes into the XML as it is, so the caller escapes it, as the last row of the Controls
// page does. Every row gets the same rectangle, because the tests find widgets by name and not by
// place.
std::string rowXml(const std::string& _type, const std::string& _name, const std::string& _extra = "") {
  return "<widget type='" + _type + "'><name>" + _name + "</name>" + rect(0, 0, 100, 20) + _extra + "</widget>";
}

// Builds the application over the fake platform, with small page files and two known bindings. A
// test then takes its controller from loaded(), or from entered() when a device change has to pass
// through the menu state.
class menu_options_test : public menu_fixture_c {
protected:
  void SetUp() override {
    menu_fixture_c::SetUp();
    registerDejaVu();
    write("config.lua", "decals = {}\n");
    // The two texts that the capture prompt shows in its labels text1 and text2.
    write("strings.txt", "[PRESS,188]Press the new key\n[CANCEL,189]Escape keeps the old one\n");
    // The shipped bindings are copied in binary mode, byte for byte. setDefaultActions() goes back
    // to them, and the tests count on an action "Fire" in them and on none called "Zoom".
    std::ifstream shipped(std::filesystem::path(VO_TEST_SOURCE_DIR) / "../../../data/actions.accfg", std::ios::binary);
    write("actions.accfg", std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()));
    write("menu/menu.lua",
          "menu_file = 'menu/main.xml'\ndialogs_file = 'menu/dialogs.xml'\n"
          "action_dark = 0x102030\naction_highlight = 0xFFEE00\n");
    // Each row of the Controls page stands for one case. "Fire" has labels in mixed case, so that
    // finding them shows case is ignored; "scripted" brings its own enter script; "partial" lacks
    // a device label; "knob" is a button and no plain widget; the last is ODD_ROW in XML escapes.
    write("menu/main.xml",
          "<menu><page><name>Main</name></page>"
          "<page><name>Options</name>" + rowXml("edit_box", "modes") + "</page>"
          "<page><name>Controls</name>" +
          rowXml("widget", "Fire") + rowXml("label", "LABEL_fire") + rowXml("label", "device_FIRE") +
          rowXml("label", "value_fire") +
          rowXml("widget", "scripted", "<enter_script>x = 1</enter_script>") + rowXml("label", "label_scripted") +
          rowXml("label", "value_scripted") +
          rowXml("widget", "partial") + rowXml("label", "label_partial") + rowXml("label", "value_partial") +
          rowXml("button", "knob") + rowXml("label", "label_knob") +
          rowXml("widget", "Say &quot;hi&quot; \\ now&#9;!") + rowXml("label", "value_Say &quot;hi&quot; \\ now&#9;!") +
          "</page></menu>");
    // "NoButtons" is the page that defineAction() opens while it waits for a key, so its name and
    // its two labels have to stay.
    write("menu/dialogs.xml",
          "<menu><page><name>Decoration</name></page>"
          "<page><name>NoButtons</name>" + rowXml("label", "text1") + rowXml("label", "text2") +
          "</page></menu>");
    platform.devices = true;
    app.reset(new app_c(platform, nullptr, REGISTRY_PATH, false));
    controllers = app->getControllers();
    ASSERT_NE(nullptr, controllers);
    // Two actions of the test's own: "Fire" on the A key, "Zoom" unbound.
    std::vector<controller_binding_c>& bindings = controllers->getBindings();
    // This empties the list in memory only. The registry still holds the bindings stored when the
    // application was built, and the tests that compare storedBindings() before and after a save
    // rely on that difference.
    bindings.clear();
    controller_binding_c fire;
    fire.name = "Fire";
    // The index is looked up by the device's identifier and not assumed, since the order of the
    // list belongs to the controllers.
    fire.device = controllers->getDeviceList().find(platform.keyboard->info.instanceGuid);
    fire.deviceGuid = platform.keyboard->info.instanceGuid;
    fire.objectKey = keyA;
    fire.objectName = "A";
    bindings.push_back(fire);
    // Index 1, without device or key: the binding that tells a row's own action from the first
    // one.
    controller_binding_c zoom;
    zoom.name = "Zoom";
    bindings.push_back(zoom);
  }
  void TearDown() override {
    // The order matters: the state goes first, then the core with its controller, then the
    // application they work on. Left to the destructors, the application would go before the core,
    // which is a member of the base fixture.
    menuState.reset();
    core.reset();
    app.reset();
    menu_fixture_c::TearDown();
  }

  // The controller run by the menu state, as the game runs it: a device change unloads and
  // reloads its page sets.
  game_menu_c& entered(const char* _page) {
    game_menu_c& menu = makeCore();
    // The state has to exist before changeState() asks for it by name, and the core before the
    // state.
    menuState = std::make_unique<logging_menu_state_c>(log);
    core->changeState("menu", nullptr);
    menu.goToPage(_page);
    return menu;
  }

  // The controller without a menu state around it. That is enough for settings and rows; a test
  // that applies a new display mode takes entered() instead.
  game_menu_c& loaded(const char* _page = "Main") {
    game_menu_c& menu = startedMenu();
    menu.goToPage(_page);
    return menu;
  }
  label_c* label(game_menu_c& _menu, const char* _name) {
    // The cast relies on the class name passed to the search. Only the page set of the menu is
    // searched, so labels of an open dialog are fetched with findActiveWidget() instead.
    return static_cast<label_c*>(_menu.findWidget(_menu.menuApp.get(), "label_c", _name));
  }
  widget_c* row(game_menu_c& _menu, const char* _name) {
    return _menu.findWidget(_menu.menuApp.get(), "widget_c", _name);
  }
  static std::string registryString(const char* _section, const char* _name) {
    // A new reader for each call, so the answer is what the registry holds now and not a copy kept
    // by the application.
    registry_reader_c key(hkey_current_user, (std::string("Software\\") + REGISTRY_PATH + "\\" + _section).c_str());
    // The start value tells a value that could not be read from one stored as an empty text.
    std::string value = "<missing>";
    key.readString(_name, value);
    return value;
  }
  // The raw bytes, compared only as a whole: the tests ask whether the stored bindings changed,
  // not what is in them. The result stays empty when nothing is stored.
  static std::vector<uint8_t> storedBindings() {
    registry_reader_c key(hkey_current_user, (std::string("Software\\") + REGISTRY_PATH).c_str());
    std::vector<uint8_t> data;
    key.readBinary(advanced_controllers_c::registryData, data);
    return data;
  }

  // Declared before the application, which is given a reference to it, so that it is destroyed
  // after the application.
  options_platform_c platform;
  std::unique_ptr<app_c> app;
  advanced_controllers_c* controllers = nullptr;
  std::unique_ptr<logging_menu_state_c> menuState;
};

// Compares red, green and blue with a small tolerance, since the bytes became fractions on two
// separate ways; alpha is left out.
bool sameColor(const color_c& _a, const color_c& _b) {
  return std::fabs(_a.r - _b.r) < 1e-6f && std::fabs(_a.g - _b.g) < 1e-6f && std::fabs(_a.b - _b.b) < 1e-6f;
}

// --- Options.

// A far plane stored beyond what the page sets stays as it is: the page shows 12000 as
// ((12000 - 4500) / 4500 = 1.67, clamped to 1) x 100 = 100 and 3000 as 0, and the store keeps it.
TEST_F(menu_options_test, AStoredFarPlaneIsShownClampedAndKept) {
  const struct {
    const char* stored;
    float shown;
  } cases[] = {{"12000", 100.0f}, {"3000", 0.0f}};
  for (const auto& c : cases) {
    // The old application is gone before the value is written, and the new one finds it when it is
    // built. The controllers pointer of the fixture still belongs to the first application, so
    // this test must not use it.
    app.reset();
    {
      // The inner block closes the key before the new application reads it.
      registry_writer_c key(hkey_current_user, (std::string("Software\\") + REGISTRY_PATH + "\\render").c_str());
      key.writeString("camera_fcp", c.stored);
    }
    app.reset(new app_c(platform, nullptr, REGISTRY_PATH, false));
    game_menu_c& menu = loaded();
    EXPECT_FLOAT_EQ(c.shown, menu.getFCP()) << c.stored;
    EXPECT_EQ(std::stof(c.stored), app->getSettings().render.cameraFcp);
    EXPECT_EQ(c.stored, registryString("render", "camera_fcp"));
    // The controller works on the application that the next pass replaces, so the core that holds
    // it has to go first.
    core.reset();
  }
}

TEST_F(menu_options_test, PercentOptionsMapOntoTheSettings) {
  game_menu_c& menu = loaded();
  app_settings_s& s = app->getSettings();

  // The percentage spans 4500 to 9000: 0 gives 4500 + 0 x 4500 and 100 gives 4500 + 1 x 4500.
  menu.setFCP(0);
  EXPECT_FLOAT_EQ(4500.0f, s.render.cameraFcp);
  menu.setFCP(100);
  EXPECT_FLOAT_EQ(9000.0f, s.render.cameraFcp);
  EXPECT_FLOAT_EQ(100.0f, menu.getFCP());
  // Written past the setter to get a value below the range: (3000 - 4500) / 4500 = -0.33, which is
  // clamped to 0.
  s.render.cameraFcp = 3000;
  EXPECT_FLOAT_EQ(0.0f, menu.getFCP());
  s.render.cameraFcp = 12000;
  EXPECT_FLOAT_EQ(100.0f, menu.getFCP());

  menu.setGamma(50);
  EXPECT_FLOAT_EQ(0.5f, s.render.gamma);
  // The renderer has the new gamma at once, without an apply, and on a scale of its own: the
  // stored 0.5 arrives there as 1.25.
  EXPECT_FLOAT_EQ(1.25f, app->getRendererObject()->getGamma());
  EXPECT_FLOAT_EQ(50.0f, menu.getGamma());

  // The scale falls as the sensitivity rises, by 8 for each percent from 900: 50 gives 900 - 400 =
  // 500 and 100 gives 900 - 800 = 100. The getter has to turn this round again.
  const struct {
    float percent, scale;
  } mouse[] = {{50, 500}, {0, 900}, {100, 100}};
  for (const auto& c : mouse) {
    menu.setMouseSensitivity(c.percent);
    EXPECT_FLOAT_EQ(c.scale, controllers->getMouseSpeed()) << c.percent;
    EXPECT_FLOAT_EQ(c.percent, menu.getMouseSensitivity());
  }

  menu.setTreesDist(40);
  EXPECT_FLOAT_EQ(0.4f, s.render.treesFactor);
  menu.setMusicVolume(20);
  EXPECT_FLOAT_EQ(0.2f, s.sound.musicVolume);
  // The volume goes to two places, the settings and the interface that is playing now, so both are
  // checked.
  EXPECT_FLOAT_EQ(0.2f, menu.menuApp->getMusicGain());
  menu.setSoundsVolume(30);
  EXPECT_FLOAT_EQ(0.3f, s.sound.soundVolume);
  EXPECT_FLOAT_EQ(30.0f, menu.getSoundsVolume());
  EXPECT_FLOAT_EQ(0.3f, menu.menuApp->getSoundGain());
  // Read once more after the sound volume was set: the two gains must not overwrite each other.
  EXPECT_FLOAT_EQ(0.2f, menu.menuApp->getMusicGain());
}

TEST_F(menu_options_test, PlainOptionsAndTheSteeringTable) {
  game_menu_c& menu = loaded();
  app_settings_s& s = app->getSettings();

  // The second flag matters for mode 1 only: with it 2 is stored, without it 1, and both read back
  // as 1. Mode 3 is out of range and stored as 0. getSteersSMC() is true for a stored 0 or 2 and
  // false for 1.
  const struct {
    int mode;
    bool second;
    int stored, read;
    bool smc;
  } steering[] = {{1, true, 2, 1, true}, {1, false, 1, 1, false}, {3, true, 0, 0, true}, {0, false, 0, 0, true}};
  for (const auto& c : steering) {
    menu.setSteersMode(c.mode, c.second);
    EXPECT_EQ(c.stored, s.general.steersMode) << c.mode << c.second;
    EXPECT_EQ(c.read, menu.getSteersMode());
    EXPECT_EQ(c.smc, menu.getSteersSMC());
  }

  // The four levels get four different numbers, so a setter that wrote into a neighbour's field
  // would be noticed.
  menu.setObjectsLOD(0);
  menu.setTexturesLOD(2);
  menu.setWaterLOD(3);
  menu.setTerrainLOD(1);
  menu.setWeaponCamera(false);
  menu.setFlipX(true);
  menu.setFlipY(true);
  menu.setGlow(false);
  menu.setHeat(true);
  EXPECT_EQ(0, s.render.lodQuality);
  EXPECT_EQ(2, menu.getTexturesLOD());
  EXPECT_EQ(3, s.render.water);
  EXPECT_EQ(1, menu.getTerrainLOD());
  EXPECT_FALSE(menu.getWeaponCamera());
  EXPECT_TRUE(s.general.invertXAxis && s.general.invertYAxis);
  EXPECT_FALSE(menu.getGlow());
  EXPECT_TRUE(s.render.heat);

  // Each post-effect flag is its own setting.
  const struct {
    void (game_menu_c::*set)(bool);
    bool (game_menu_c::*get)() const;
    bool render_settings_s::*field;
  } flags[] = {{&game_menu_c::setGlow, &game_menu_c::getGlow, &render_settings_s::glow},
               {&game_menu_c::setHeat, &game_menu_c::getHeat, &render_settings_s::heat},
               {&game_menu_c::setBerserk, &game_menu_c::getBerserk, &render_settings_s::berserk},
               {&game_menu_c::setBlur, &game_menu_c::getBlur, &render_settings_s::blur},
               {&game_menu_c::setShadows, &game_menu_c::getShadows, &render_settings_s::shadows},
               {&game_menu_c::setWeaponCamera, &game_menu_c::getWeaponCamera, &render_settings_s::secondaryCam},
               {&game_menu_c::setVerticalSync, &game_menu_c::getVerticalSync, &render_settings_s::verticalSync}};
  for (size_t i = 0; i < std::size(flags); ++i) {
    // All fields are cleared before each setter runs, so afterwards exactly the field with the
    // setter's own index may be true. This finds both a setter and a getter tied to the wrong
    // field.
    for (const auto& f : flags) (s.render.*f.field) = false;
    (menu.*flags[i].set)(true);
    for (size_t j = 0; j < std::size(flags); ++j) {
      EXPECT_EQ(i == j, s.render.*flags[j].field) << i << " " << j;
      EXPECT_EQ(i == j, (menu.*flags[j].get)()) << i << " " << j;
    }
  }
  // The loop above also called setVerticalSync(), which marks the video settings as changed, so
  // the mark is cleared before it is tested.
  menu.videoSettingsChanged = false;

  // Vertical sync and antialiasing wait for the apply.
  EXPECT_FALSE(menu.isVideoSettingChanged());
  menu.setVerticalSync(true);
  EXPECT_TRUE(s.render.verticalSync);
  EXPECT_TRUE(menu.isVideoSettingChanged());
  // Cleared again, so that the next mark can come only from the antialiasing.
  menu.videoSettingsChanged = false;
  menu.setAntialias(3);
  EXPECT_EQ(3, menu.getAntialias());
  EXPECT_TRUE(menu.isVideoSettingChanged());
}

TEST_F(menu_options_test, OptionsReachARunningLevelOnly) {
  game_menu_c& menu = loaded();
  recording_level_c level(log);
  logging_forest_c forest(log);
  level.addVegetation(&forest, false);
  // The one call each option should cause in a running level; null means that the value is only
  // stored. Shadows log nothing here because they go to a light of the scene, which the next test
  // covers.
  const struct {
    std::function<void()> set;
    const char* call;
  } cases[] = {
      {[&] { menu.setFCP(10); }, "level view distance"},
      {[&] { menu.setObjectsLOD(1); }, "level clouds"},
      {[&] { menu.setWaterLOD(2); }, "level water"},
      {[&] { menu.setGlow(true); }, "level post effects"},
      {[&] { menu.setHeat(true); }, "level post effects"},
      {[&] { menu.setBerserk(false); }, "level post effects"},
      {[&] { menu.setBlur(false); }, "level post effects"},
      {[&] { menu.setMusicVolume(10); }, "level volume"},
      {[&] { menu.setSoundsVolume(10); }, "level volume"},
      {[&] { menu.setSpeechVolume(10); }, "level volume"},
      {[&] { menu.setTexturesLOD(0); }, nullptr},
      {[&] { menu.setTerrainLOD(0); }, nullptr},
      {[&] { menu.setTreesDist(10); }, "level forest 300"},
      {[&] { menu.setShadows(false); }, nullptr},
      {[&] { menu.setWeaponCamera(true); }, nullptr},
  };
  // The idle pass has to come first, as nothing in the loop stops the level once it runs.
  for (bool running : {false, true}) {
    if (running) level.run();
    for (size_t i = 0; i < std::size(cases); ++i) {
      log.clear();
      cases[i].set();
      // The whole list is compared, so a second call for the same option fails as well as a
      // missing one.
      const call_log_t expected = running && cases[i].call ? call_log_t{cases[i].call} : call_log_t{};
      EXPECT_EQ(expected, calls("level")) << i << (running ? " running" : " idle");
    }
  }
  // The value is stored whether or not the level has anything to re-apply.
  EXPECT_FALSE(app->getSettings().render.shadows);
}

// Shadows are re-applied to the first light of a level that runs a mission.
TEST_F(menu_options_test, ShadowsReachTheFirstLightOfARunningLevel) {
  game_menu_c& menu = loaded();
  write("m.lua", "x = 1\n");
  // A real level and not the recording one, whose run() loads no mission and so gives no scene
  // with lights.
  state_game_c level{level_bridges_s()};
  menu.setShadows(false);
  // The argument is the path of the mission script; it is passed as a pointer to non-const data,
  // hence the cast.
  core->changeState("level", const_cast<char*>("m.lua"));
  ASSERT_TRUE(level.isLevelActive());
  ASSERT_NE(nullptr, level.getScene());
  light_c* light = new light_c();
  level.getScene()->addLight(light);
  // On, off and on again, so each direction is seen as a change, whatever the light started with.
  for (bool on : {true, false, true}) {
    menu.setShadows(on);
    EXPECT_EQ(on, light->isProducingShadows());
  }
}

TEST_F(menu_options_test, SpeechVolumeReachesASpeakingBriefing) {
  game_menu_c& menu = loaded();
  // Set before the briefing starts: the speech has to begin at the stored volume. The second call
  // below then reaches it while it speaks.
  menu.setSpeechVolume(40);
  menu.playBriefing(3);
  ASSERT_TRUE(menu.briefingSpeech);
  EXPECT_FLOAT_EQ(0.4f, menu.briefingSpeech->getGain());
  menu.setSpeechVolume(70);
  EXPECT_FLOAT_EQ(0.7f, menu.briefingSpeech->getGain());
  EXPECT_FLOAT_EQ(70.0f, menu.getSpeechVolume());
  // A spoken message of the display: its own gain times the speech volume.
  game_menu_c::setSpeechGain(*menu.briefingSpeech, 0.5f);
  // 0.5 x 0.7 = 0.35, with the 0.7 left from the last setSpeechVolume().
  EXPECT_FLOAT_EQ(0.35f, menu.briefingSpeech->getGain());
}

TEST_F(menu_options_test, NothingReachesTheRegistryBeforeItIsSaved) {
  game_menu_c& menu = loaded();
  // The application stored its settings and bindings when it was built, so there is something to
  // compare with from the start.
  const std::string gamma = registryString("render", "gamma");
  const std::vector<uint8_t> bindings = storedBindings();
  ASSERT_NE("<missing>", gamma);
  ASSERT_FALSE(bindings.empty());

  menu.setGamma(90);
  menu.setMusicVolume(5);
  menu.setMouseSensitivity(80);
  menu.setDefaultOptions(false);
  // Set again because the defaults have just reset it. Without this the later check for "0.9"
  // would have nothing to find.
  menu.setGamma(90);
  EXPECT_EQ(gamma, registryString("render", "gamma"));
  menu.saveActions();
  EXPECT_EQ(gamma, registryString("render", "gamma"));
  // The bytes differ because saveActions() replaced the shipped bindings in the registry with the
  // two of the test.
  EXPECT_NE(bindings, storedBindings());
  const std::vector<uint8_t> saved = storedBindings();
  // Changed in memory only, so that saveOptions() would be caught if it wrote the bindings too.
  controllers->getBindings()[0].objectName = "Q";
  controllers->getBindings()[0].objectKey = keySpace;
  menu.saveOptions();
  EXPECT_EQ("0.9", registryString("render", "gamma"));
  EXPECT_EQ(saved, storedBindings());

  // Defaults of the controls are the shipped bindings (which the reload keeps in the registry).
  menu.setDefaultActions();
  // The reload replaces the whole list, so the test's own "Zoom" is gone, while "Fire" is found
  // again in the shipped file.
  EXPECT_EQ(-1, menu.getAction("Zoom"));
  EXPECT_LE(0, menu.getAction("FIRE"));
  EXPECT_EQ(bindings, storedBindings());
}

TEST_F(menu_options_test, DefaultOptionsWithoutArgumentResetTheVideoAndTheSoundLibrary) {
  game_menu_c& menu = loaded();
  app_settings_s& s = app->getSettings();
  for (bool all : {false, true}) {
    // 640 and 0.9 differ from the defaults, so a reset can be told from a value left alone.
    s.render.width = 640;
    s.render.gamma = 0.9f;
    menu.videoSettingsChanged = false;
    menu.pendingSoundLibrary = -1;
    // Two separate calls, since it is the default argument itself that is tested and true is not
    // passed.
    if (all)
      menu.setDefaultOptions();
    else
      menu.setDefaultOptions(false);
    EXPECT_FLOAT_EQ(render_settings_s().gamma, s.render.gamma);
    EXPECT_EQ(all ? platform.desktop.width : 640, s.render.width);
    EXPECT_EQ(all, menu.videoSettingsChanged);
    // The full reset asks for a library, 1 for the system's and 0 for the other, so that the next
    // apply re-creates the sound; the short one leaves -1, no choice.
    EXPECT_EQ(all ? (s.sound.systemDll ? 1 : 0) : -1, menu.pendingSoundLibrary);
  }
}

TEST_F(menu_options_test, ChoosingTheSoundLibraryInForceCancelsTheChoice) {
  game_menu_c& menu = entered("Options");
  // The system library is in force, which is choice 1. Choosing 1 therefore leaves nothing to do
  // and the pending value goes back to -1.
  app->getSettings().sound.systemDll = true;
  EXPECT_TRUE(menu.isSystemOpenAL());
  menu.setOpenAL(1);
  EXPECT_EQ(-1, menu.pendingSoundLibrary);
  EXPECT_FALSE(menu.isOpenALchanged());
  menu.setOpenAL(0);
  EXPECT_EQ(0, menu.pendingSoundLibrary);
  // A pending 0 is not reported as a change, although it will be applied. Only a value above 0 is,
  // as the 2 at the end shows.
  EXPECT_FALSE(menu.isOpenALchanged());

  // A pending 0 still re-creates the sound system, now without the system library.
  const size_t made = platform.soundSystems.size();
  const size_t renderers = platform.renderers.size();
  // This call only stores the script. The work is done in the next update(), and the script must
  // not be empty for that to happen.
  menu.changeSpecialSettings("local done = true");
  menu.update(0);
  EXPECT_EQ(made + 1, platform.soundSystems.size());
  // Only the sound system was made anew; a change of library must not cost a new renderer.
  EXPECT_EQ(renderers, platform.renderers.size());
  EXPECT_FALSE(app->getSettings().sound.systemDll);
  EXPECT_EQ(-1, menu.pendingSoundLibrary);
  EXPECT_TRUE(menu.pendingApplyScript.empty());

  menu.setOpenAL(2);
  EXPECT_TRUE(menu.isOpenALchanged());
}

// --- Display modes.

std::vector<display_mode_c> adapterModes() {
  display_mode_c a, b, c, d;
  a.width = 800, a.height = 600, a.bits = 32, a.refreshRate = 60;
  b.width = 1024, b.height = 768, b.bits = 32, b.refreshRate = 60;
  // The same size at another refresh rate is one entry of the list; other bits are another.
  c = b;
  c.refreshRate = 75;
  d = c;
  d.bits = 16;
  return {a, b, c, d};
}

class menu_modes_test : public menu_options_test {
protected:
  void SetUp() override {
    menu_options_test::SetUp();
    // Replaced before the test makes its controller, so that the first setup of a chooser already
    // sees these modes.
    services.bridges.enumerateModes = [](std::vector<display_mode_c>& _modes) {
      _modes = adapterModes();
      return true;
    };
  }
  int chooserTexts(game_menu_c& _menu) {
    edit_box_c* box = _menu.findEditBox("modes");
    // The entry is looked for with count() first, because operator[] would add an empty chooser
    // for the box and change what is being tested.
    return box && _menu.choosers.count(box) ? _menu.choosers[box].count : 0;
  }
};

TEST_F(menu_modes_test, EachChooserSetupAppendsTheModesAgain) {
  game_menu_c& menu = loaded("Options");
  menu.setupVideoModeChooser("modes");
  ASSERT_EQ(3u, menu.videoModes.size());
  EXPECT_EQ(3, chooserTexts(menu));
  edit_box_c* box = menu.findEditBox("modes");
  EXPECT_EQ(u"800x600x32", menu.choosers[box].texts[0]);
  EXPECT_EQ(u"1024x768x32", menu.choosers[box].texts[1]);
  EXPECT_EQ(u"1024x768x16", menu.choosers[box].texts[2]);
  // Of the two modes that differ in the refresh rate the first one listed is kept, so 60 and not
  // 75.
  EXPECT_EQ(60, menu.videoModes[1].refreshRate);
  menu.setupVideoModeChooser("modes");
  // Twins are dropped within one call, not across calls: the same three modes are added again as
  // indexes 3 to 5.
  ASSERT_EQ(6u, menu.videoModes.size());
  EXPECT_EQ(800, menu.videoModes[3].width);
  EXPECT_EQ(16, menu.videoModes[5].bits);
  // The second call adds a text for every mode of the longer list.
  EXPECT_EQ(3 + 6, chooserTexts(menu));
  EXPECT_EQ(u"800x600x32", menu.choosers[box].texts[3]);
}

TEST_F(menu_modes_test, TheCurrentModeAndRefusedIndexes) {
  game_menu_c& menu = loaded("Options");
  app_settings_s& s = app->getSettings();
  s.render.width = 1024, s.render.height = 768, s.render.bpp = 32;
  // The search goes through the list that the chooser fills, so before the first setup no mode can
  // be found.
  EXPECT_EQ(-1, menu.getCurrentVideoMode());
  menu.setupVideoModeChooser("modes");
  EXPECT_EQ(1, menu.getCurrentVideoMode());
  s.render.bpp = 16;
  EXPECT_EQ(2, menu.getCurrentVideoMode());
  s.render.bpp = 24;
  EXPECT_EQ(-1, menu.getCurrentVideoMode());
  s.render.bpp = 32;
  // The first of the listed twins.
  menu.setupVideoModeChooser("modes");
  // After the second setup 1024x768x32 stands at 1 and at 4, and the lower index is the answer.
  EXPECT_EQ(1, menu.getCurrentVideoMode());

  // Before any change there is nothing to restore.
  menu.restoreVideoMode();
  EXPECT_TRUE(menu.pendingApplyScript.empty());
  EXPECT_EQ(-1, menu.pendingVideoMode);

  // The list holds six modes, so 6 is the first index past its end. -1 is missing here because it
  // is accepted and withdraws the choice.
  for (int index : {6, 9, -2, INT_MIN}) {
    menu.changeVideoMode(index);
    EXPECT_EQ(-1, menu.pendingVideoMode) << index;
    EXPECT_TRUE(menu.pageAfterApply.empty());
  }
  menu.changeVideoMode(0);
  EXPECT_EQ(0, menu.pendingVideoMode);
  // The mode in use, 1, is remembered as soon as another one is chosen. The withdrawal below does
  // not clear it, so the restore can still ask for it.
  EXPECT_EQ(1, menu.previousVideoMode);
  EXPECT_EQ("Options", menu.pageAfterApply);
  menu.changeVideoMode(-1);
  EXPECT_EQ(-1, menu.pendingVideoMode);
  // The apply returns to the page the restore was asked from.
  menu.goToPage("Main");
  menu.restoreVideoMode();
  EXPECT_EQ(1, menu.pendingVideoMode);
  EXPECT_EQ(game_menu_c::RESTORE_SCRIPT, menu.pendingApplyScript);
  EXPECT_EQ("Main", menu.pageAfterApply);
}

TEST_F(menu_modes_test, TheApplyChangesTheModeAndComesBackToThePage) {
  // The menu state is needed here, because the new device makes it unload and reload the page set.
  game_menu_c& menu = entered("Options");
  menu.setupVideoModeChooser("modes");
  menu.update(0);
  menu.playBriefing(3);
  ASSERT_TRUE(menu.briefingSpeech);

  app_settings_s& s = app->getSettings();
  // Makes index 1 the current mode, the one that the restore at the end should return to.
  s.render.width = 1024, s.render.height = 768, s.render.bpp = 32;
  menu.changeVideoMode(0);
  EXPECT_EQ(1, menu.previousVideoMode);
  menu.setOpenAL(1);
  menu.videoSettingsChanged = true;
  // Leaves the page on which the mode was chosen, so that the return to "Options" is the work of
  // the apply.
  menu.goToPage("Main");
  // The change waits for its script.
  menu.update(0);
  EXPECT_EQ(0, menu.pendingVideoMode);
  // The script leaves traces for the checks below: how often it ran, which widgets its page holds
  // and what was still pending. pendingFields() exists in the reloaded script state because the
  // logging state registers it after the reset.
  menu.changeSpecialSettings("applied = (applied or 0) + 1\nobjects = Page.EnumerateObjects()\n"
                             "pending = pendingFields()");
  // Cleared so that only the entries of the apply remain.
  log.clear();
  menu.update(0);

  const std::string hourglass = "cursor " + std::to_string(window_shell_c::CURSOR_HOURGLASS);
  const std::string arrow = "cursor " + std::to_string(window_shell_c::CURSOR_ARROW);
  // Keeps only the entries whose order matters, so that other logged calls do not break the
  // comparison.
  call_log_t order;
  for (const std::string& entry : log)
    if (entry == "music stop music/menu.ogg" || entry.compare(0, 7, "device ") == 0 || entry == hourglass ||
        entry == arrow)
      order.push_back(entry);
  // The reloaded menu shows the arrow itself when it starts; the apply's own arrow comes last.
  EXPECT_EQ((call_log_t{"music stop music/menu.ogg", hourglass, "device lost", "device reset", arrow, arrow}), order);
  EXPECT_FALSE(menu.briefingSpeech);
  EXPECT_EQ(800, s.render.width);
  // The last renderer is the one the apply made; its height of 600 shows that mode 0 reached the
  // device.
  EXPECT_EQ(600, platform.renderers.back().mode.height);
  EXPECT_TRUE(s.sound.systemDll);
  EXPECT_EQ(-1, menu.pendingVideoMode);
  EXPECT_EQ(-1, menu.pendingSoundLibrary);
  EXPECT_FALSE(menu.videoSettingsChanged);
  EXPECT_STREQ("Options", menu.currentPageName());
  EXPECT_TRUE(menu.pendingApplyScript.empty());
  // The script state is taken from the controller again, since the reload replaced the old one. A
  // count of 1 means that the script ran after the reload and just once.
  lua_getglobal(menu.menuLua, "applied");
  EXPECT_EQ(1, lua_tointeger(menu.menuLua, -1));
  lua_pop(menu.menuLua, 1);
  // By the time the script runs the page is back and nothing is pending.
  ASSERT_EQ(0, luaL_dostring(menu.menuLua, "return objects[1], pending"));
  // The two results were pushed in order, so the first lies at -2 and the second at -1.
  EXPECT_STREQ("modes", lua_tostring(menu.menuLua, -2));
  EXPECT_STREQ("-1 -1 kept", lua_tostring(menu.menuLua, -1));
  lua_pop(menu.menuLua, 2);
  // One more turn shows that the script was dropped after its run and is not repeated.
  menu.update(0);
  lua_getglobal(menu.menuLua, "applied");
  EXPECT_EQ(1, lua_tointeger(menu.menuLua, -1));
  lua_pop(menu.menuLua, 1);

  // Restoring goes back to the mode in use before the change, with a script that does nothing.
  menu.restoreVideoMode();
  menu.update(0);
  EXPECT_EQ(1024, s.render.width);
  EXPECT_TRUE(menu.pendingApplyScript.empty());
}

TEST_F(menu_modes_test, ChangedVideoSettingsWithoutAModeReapplyTheCurrentOne) {
  game_menu_c& menu = entered("Options");
  app_settings_s& s = app->getSettings();
  const size_t renderers = platform.renderers.size();
  const size_t sounds = platform.soundSystems.size();

  // Changed settings of a mode not listed and a negative library choice apply nothing, yet the
  // script finds nothing pending.
  menu.setVerticalSync(true);
  menu.setOpenAL(-2);
  // Registered by hand, because without a device reset the logging state does not do it.
  lua_register(menu.menuLua, "pendingFields", logging_menu_state_c::pendingFields);
  menu.changeSpecialSettings("pending = pendingFields()");
  menu.update(0);
  EXPECT_EQ(renderers, platform.renderers.size());
  EXPECT_EQ(sounds, platform.soundSystems.size());
  ASSERT_EQ(0, luaL_dostring(menu.menuLua, "return pending"));
  EXPECT_STREQ("-1 -1 kept", lua_tostring(menu.menuLua, -1));
  lua_pop(menu.menuLua, 1);

  menu.setupVideoModeChooser("modes");
  // Now the current mode is in the list at index 0, which the last part of the test needs to get a
  // new device.
  s.render.width = 800, s.render.height = 600, s.render.bpp = 32;

  // Nothing changed: no device is touched, yet the music stops and a speaking briefing ends.
  menu.update(0);
  menu.playBriefing(3);
  ASSERT_TRUE(menu.briefingSpeech);
  log.clear();
  menu.changeSpecialSettings("x = 1");
  menu.update(0);
  EXPECT_EQ(renderers, platform.renderers.size());
  EXPECT_EQ(sounds, platform.soundSystems.size());
  EXPECT_FALSE(menu.briefingSpeech);
  EXPECT_EQ(1u, std::count(log.begin(), log.end(), std::string("music stop music/menu.ogg")));

  menu.setVerticalSync(true);
  menu.changeSpecialSettings("x = 2");
  menu.update(0);
  // With a listed mode the mark alone is enough: one new renderer with the same width, and the
  // sound system is left as it is.
  ASSERT_EQ(renderers + 1, platform.renderers.size());
  EXPECT_EQ(800, platform.renderers.back().mode.width);
  EXPECT_EQ(sounds, platform.soundSystems.size());
  EXPECT_FALSE(menu.isVideoSettingChanged());
}

// --- Key-binding rows.

TEST_F(menu_options_test, SetupGivesTheRowItsScriptsOnceAndRefreshesItEachTime) {
  game_menu_c& menu = loaded("Controls");
  // The name is given in lower case while the row is called "Fire"; the number is the index of the
  // binding that the row shows.
  menu.setupAction("fire", 0);
  widget_c* fire = row(menu, "Fire");
  ASSERT_EQ(1u, menu.actionRows.count(fire));
  // The row's own name, as its file writes it.
  EXPECT_EQ("game_menu_c:instance():setActionHighlight( \"Fire\", true)", fire->getScript(widget_c::EVENT_ENTER));
  EXPECT_EQ("game_menu_c:instance():setActionHighlight( \"Fire\", false)", fire->getScript(widget_c::EVENT_LEAVE));
  EXPECT_EQ("game_menu_c:instance():defineAction( \"Fire\" )", fire->getScript(widget_c::EVENT_CLICK));
  EXPECT_EQ(u"Keyboard", label(menu, "device_fire")->getText());
  EXPECT_EQ(u"A", label(menu, "value_fire")->getText());
  // The setup fills the device and value labels only. The row's own label is coloured, but its
  // text is left to the page.
  EXPECT_TRUE(label(menu, "label_fire")->getText().empty());
  for (const char* name : {"label_fire", "device_fire", "value_fire"})
    EXPECT_TRUE(sameColor(DARK, label(menu, name)->getStateColor(0))) << name;

  // Again: the scripts stay as they are, the texts follow the binding.
  fire->setScript(widget_c::EVENT_CLICK, "kept = true");
  controllers->getBindings()[0].objectName = "B";
  menu.setupAction("FIRE", 1);
  EXPECT_EQ("kept = true", fire->getScript(widget_c::EVENT_CLICK));
  // The index of the second call is ignored: the row stays with binding 0 and shows "B", the new
  // name of that binding's key.
  EXPECT_EQ(0, menu.actionRows[fire].actionIndex);
  EXPECT_EQ(u"B", label(menu, "value_fire")->getText());

  // A row scripted by its file is never registered, coloured or filled.
  menu.setupAction("scripted", 0);
  EXPECT_EQ(1u, menu.actionRows.size());
  EXPECT_TRUE(label(menu, "value_scripted")->getText().empty());
  EXPECT_FALSE(sameColor(DARK, label(menu, "label_scripted")->getStateColor(0)));
  // Only plain widgets are rows; unknown names and bad indexes change nothing.
  menu.setupAction("knob", 0);
  menu.setupAction("nowhere", 0);
  menu.setupAction(nullptr, 0);
  EXPECT_EQ(1u, menu.actionRows.size());
  // Only two bindings exist, so 7 is past the end and the value label stays empty.
  menu.setupAction("partial", 7);
  EXPECT_TRUE(label(menu, "value_partial")->getText().empty());

  // A new page set starts without rows.
  menu.unloadMenu();
  EXPECT_TRUE(menu.actionRows.empty());
}

TEST_F(menu_options_test, HighlightColoursTheLabelsThatExist) {
  game_menu_c& menu = loaded("Controls");
  // This row has no device label; the colouring has to pass over it and still reach the other two.
  menu.setupAction("partial", 1);
  menu.setupAction("Fire", 0);
  menu.setActionHighlight("PARTIAL", true);
  EXPECT_TRUE(sameColor(BRIGHT, label(menu, "label_partial")->getStateColor(0)));
  // Another state than the 0 above: the highlight must not be lost when the widget changes its
  // state.
  EXPECT_TRUE(sameColor(BRIGHT, label(menu, "value_partial")->getStateColor(3)));
  EXPECT_TRUE(sameColor(DARK, label(menu, "label_fire")->getStateColor(0)));
  menu.setActionHighlight("partial", false);
  EXPECT_TRUE(sameColor(DARK, label(menu, "label_partial")->getStateColor(0)));
  // A button is no row.
  menu.setActionHighlight("knob", true);
  EXPECT_FALSE(sameColor(BRIGHT, label(menu, "label_knob")->getStateColor(0)));
}

TEST_F(menu_options_test, ActionsAreFoundByNameIgnoringCase) {
  game_menu_c& menu = loaded();
  const struct {
    const char* name;
    // The whole name is compared: "Zoom " with a space at its end is not "Zoom". An empty or null
    // name gives -1.
    int index;
  } cases[] = {{"Fire", 0}, {"fIRE", 0}, {"zoom", 1}, {"Zoom ", -1}, {"", -1}, {nullptr, -1}, {"nothing", -1}};
  // A second binding of the same name is never the answer.
  controller_binding_c twin;
  // It stands at index 2, while "Fire" still has to give 0.
  twin.name = "FIRE";
  controllers->getBindings().push_back(twin);
  for (const auto& c : cases) EXPECT_EQ(c.index, menu.getAction(c.name)) << (c.name ? c.name : "null");
}

TEST_F(menu_options_test, AClickedRowCapturesTheNextKeyAndSavesIt) {
  game_menu_c& menu = loaded("Controls");
  menu.setupAction("Fire", 0);
  const std::vector<uint8_t> stored = storedBindings();
  menu.defineAction("fire");
  EXPECT_TRUE(menu.dialogOpen);
  EXPECT_STREQ("NoButtons", menu.dialogApp->getCurrentPage()->getName().c_str());
  // The prompt lies in the dialog's own page set, which label() does not search.
  EXPECT_EQ(u"Press the new key", static_cast<label_c*>(menu.findActiveWidget("label_c", "text1"))->getText());
  EXPECT_EQ(u"Escape keeps the old one", static_cast<label_c*>(menu.findActiveWidget("label_c", "text2"))->getText());
  EXPECT_TRUE(menu.definingAction);
  EXPECT_EQ("fire", menu.actionBeingDefined);
  // The capture is aimed at the binding's index, here 0 for "Fire", and not at its name.
  EXPECT_EQ(0u, controllers->getCaptureTarget());

  platform.keyboard->press(keySpace);
  menu.update(0);
  // Pressing the key does not end the capture; only its release does, so the test needs an
  // update() after each of the two.
  EXPECT_TRUE(menu.definingAction);
  platform.keyboard->press(keySpace, false);
  menu.update(0);
  EXPECT_FALSE(menu.definingAction);
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_EQ(keySpace, controllers->getBindings()[0].objectKey);
  EXPECT_EQ(u"Space", label(menu, "value_fire")->getText());
  // The new binding is stored as soon as it is captured, without a call of saveActions() here.
  EXPECT_NE(stored, storedBindings());

  // A name that is no set-up row opens nothing.
  menu.defineAction("partial");
  menu.defineAction("knob");
  EXPECT_FALSE(menu.dialogOpen);
  EXPECT_FALSE(menu.definingAction);
}

// A click on a row (its generated click script, run as the page runs it) begins the capture for
// the row's own action: the next key binds that action, and only that one.
TEST_F(menu_options_test, ClickingARowCapturesABindingForItsAction) {
  // The page sets run their scripts with the interface's classes, as the game opens them.
  addGamePackageOpener(tolua_ui_package_open);
  // Takes the opener out again at the end of the test, also when an ASSERT leaves it early, so the
  // next tests do not inherit it.
  struct opener_s {
    ~opener_s() { removeGamePackageOpener(tolua_ui_package_open); }
  } opener;
  game_menu_c& menu = loaded("Controls");
  menu.setupAction("Fire", 1);  // the row shows the second action, "Zoom"
  widget_c* fire = row(menu, "Fire");
  ASSERT_NE(nullptr, fire);
  fire->onClick();
  EXPECT_TRUE(menu.definingAction);
  EXPECT_TRUE(menu.dialogOpen);
  platform.keyboard->press(keySpace);
  menu.update(0);
  platform.keyboard->press(keySpace, false);
  menu.update(0);
  EXPECT_FALSE(menu.definingAction);
  // Row and action have different names here. A capture that went by the row's name would have
  // changed binding 0, "Fire", instead of binding 1.
  EXPECT_EQ(keySpace, controllers->getBindings()[1].objectKey);
  EXPECT_EQ(keyA, controllers->getBindings()[0].objectKey);
  EXPECT_EQ(u"Space", label(menu, "value_fire")->getText());
}

// The default controls reset the controls and the bindings only: the display, detail and sound
// settings stay as they are.
TEST_F(menu_options_test, DefaultControlsLeaveTheDisplayDetailAndSoundSettings) {
  game_menu_c& menu = loaded();
  app_settings_s& s = app->getSettings();
  // Values chosen by hand, so that a reset going too far would show in one of the checks below.
  s.render.width = 640;
  s.render.gamma = 0.9f;
  s.render.textureQuality = 0;
  s.render.cameraFcp = 4500.0f;
  s.sound.soundVolume = 0.25f;
  s.sound.musicVolume = 0.1f;
  s.general.mouseSensitivity = 0.9f;
  s.general.invertYAxis = true;
  // This change is in memory only; the reload of the shipped bindings replaces it together with
  // the rest of the list.
  controllers->getBindings()[0].objectKey = keySpace;
  menu.setDefaultActions();
  EXPECT_EQ(640, s.render.width);
  EXPECT_FLOAT_EQ(0.9f, s.render.gamma);
  EXPECT_EQ(0, s.render.textureQuality);
  EXPECT_FLOAT_EQ(4500.0f, s.render.cameraFcp);
  EXPECT_FLOAT_EQ(0.25f, s.sound.soundVolume);
  EXPECT_FLOAT_EQ(0.1f, s.sound.musicVolume);
  // The controls are back at their defaults.
  EXPECT_FLOAT_EQ(0.5f, s.general.mouseSensitivity);
  EXPECT_FALSE(s.general.invertYAxis);
  EXPECT_LE(0, menu.getAction("FIRE"));
  EXPECT_EQ(-1, menu.getAction("Zoom"));
}

// The generated scripts name the row exactly, whatever characters its name holds: run against a
// stand-in of the controller they hand back the row's name and flag.
TEST_F(menu_options_test, GeneratedScriptsQuoteAnyRowName) {
  game_menu_c& menu = loaded("Controls");
  // The C++ name has the real quotes, backslash and tab. The page file writes the same name in XML
  // escapes, and the two must agree for the row to be found.
  menu.setupAction(ODD_ROW, 0);
  widget_c* odd = row(menu, ODD_ROW);
  ASSERT_NE(nullptr, odd);
  ASSERT_EQ(1u, menu.actionRows.count(odd));
  EXPECT_EQ(u"A", label(menu, (std::string("value_") + ODD_ROW).c_str())->getText());

  // A script state of its own, so that the table game_menu_c can be put in place without touching
  // the one the menu uses.
  lua_State* lua = luaL_newstate();
  // The stub keeps what it is called with in "seen". instance() ignores the table that the colon
  // call passes and returns the stub, so the generated scripts run unchanged.
  ASSERT_EQ(0, luaL_dostring(lua,
                             "seen = {}\n"
                             "local stub = {}\n"
                             "function stub:setActionHighlight(name, on) seen.name = name; seen.on = on end\n"
                             "function stub:defineAction(name) seen.define = name end\n"
                             "game_menu_c = { instance = function() return stub end }\n"));
  // The order counts: the click script does not write "on", so its check for false reads what the
  // leave script left there.
  const struct {
    int event;
    const char* field;
  } scripts[] = {{widget_c::EVENT_ENTER, "name"}, {widget_c::EVENT_LEAVE, "name"}, {widget_c::EVENT_CLICK, "define"}};
  for (const auto& s : scripts) {
    ASSERT_EQ(0, luaL_dostring(lua, odd->getScript(s.event).c_str())) << odd->getScript(s.event);
    lua_getglobal(lua, "seen");
    lua_getfield(lua, -1, s.field);
    EXPECT_STREQ(ODD_ROW, lua_tostring(lua, -1)) << s.event;
    // The table now lies at -2, under the field just read. Together with this value three entries
    // are on the stack, and all three are popped below.
    lua_getfield(lua, -2, "on");
    EXPECT_EQ(s.event == widget_c::EVENT_ENTER, bool(lua_toboolean(lua, -1)));
    lua_pop(lua, 3);
  }
  lua_close(lua);
}

}  // namespace
