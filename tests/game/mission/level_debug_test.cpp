// The level's hidden debug mode on a running level: the access code typed while paused, the debug
// keys and what they store, the terrain, statics and border switches with the water's pass, the
// win key, the overlays' texts and places and the frame statistics' window.

#include "tests/app/object/app_fixture.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/clock/profiler.h"
#include "content/params/vegetation.h"
#include "foundation/fs/fs_file.h"
#include "game/mission/game_level_debug.h"
#include "game/mission/profile/players.h"
#include "game/mission/state_game.h"
#include "render/image/image.h"
#include "scene/geom_object.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/game/mission/fakes.h"
#include "tests/platform/system/environment_guard.h"
#include "tests/render/font/font_test_support.h"

namespace {

// A renderer that keeps every text drawn in the text's own colour (shadows left out) with its
// place.
class text_renderer_c : public recording_renderer_c {
public:
  struct text_s {
    std::string text;
    int x, y;
  };
  void drawText(const font_res_c&, const wstring_c& _text, int _x, int _y, const color_c& _color, float,
                texture_res_c*) override
  {
    if (_color.r < 0.5f) return;
    const std::u16string wide = _text;
    texts.push_back(text_s{std::string(wide.begin(), wide.end()), _x, _y});
  }
  std::vector<text_s> texts;
};

class text_platform_c : public fake_platform_c {
public:
  std::unique_ptr<renderer_c> createRenderer(const renderer_params_s&) override
  {
    auto made = std::make_unique<text_renderer_c>();
    made->setScreenSize(640, 480);
    renderer = made.get();
    return made;
  }
  text_renderer_c* renderer = nullptr;
};

// A forest that only counts.
class counting_forest_c : public vegetation_c {
public:
  void setVisible(bool _visible) override { visible = _visible; }
  void setFadeDistances(float, float _far) override { farDistance = _far; }
  bool hasTreeGroups() const override { return true; }
  void update(entity_c*) override {}
  int getInstanceCount() const override { return trees; }
  int getBatchCount() const override { return objects; }
  bool visible = true;
  float farDistance = -1.0f;
  int trees = 0, objects = 0;
};

// A border made of pieces the test owns.
class pieces_border_c : public level_border_c {
public:
  explicit pieces_border_c(std::vector<entity_c*> _pieces) : pieces(std::move(_pieces)) {}
  std::vector<entity_c*> getParts() const override { return pieces; }
  void show(bool _shown) override { shown = _shown; }
  std::vector<entity_c*> pieces;
  bool shown = true;
};

}  // namespace

class level_debug_test : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    registerDejaVu();
    std::filesystem::create_directories(dir / "work" / "levels");
    writeFile("m.lua", "x = 1\n");
    writeFile("levels/initialize.lua", "");
    beforeApplication();
    app.reset(new app_c(textPlatform, nullptr, path, false));
    window_shell_c::setCurrent(&shell);
    core = std::make_unique<application_c>(services, false);
    menu = std::make_unique<test_state_c>("menu", log);
    // The code's progress and the statistics are process-wide: each test starts them afresh.
    game_level_debug_c::statistics() = game_level_debug_c::statistics_s();
    game_level_debug_c::setMatchedKeys(0);
    advance(10.0);
  }
  void TearDown() override
  {
    level.reset();
    menu.reset();
    core.reset();
    window_shell_c::setCurrent(nullptr);
    if (textPlatform.renderer) textPlatform.renderer->flushAll();
    app_fixture_c::TearDown();
  }

  // What a fixture prepares before the application object is made.
  virtual void beforeApplication() {}
  // Starts the level with the real debug mode (and the bridges of _extend) and runs its first ticks.
  void startLevel(const std::function<void(level_bridges_s&)>& _extend = nullptr)
  {
    level_bridges_s bridges;
    installRecordingCameras(bridges, log, cameras);
    bridges.debug = std::make_unique<game_level_debug_c>();
    if (_extend) _extend(bridges);
    level = std::make_unique<state_game_c>(std::move(bridges));
    core->changeState("level", const_cast<char*>("m.lua"));
    for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) frame();
  }
  void advance(double _seconds) { services.counter.counter += uint64_t(_seconds * 1e6 + 0.5); }
  // One frame of _seconds of real time in which the keys went down.
  void frame(std::initializer_list<int> _keys = {}, double _seconds = 0.05)
  {
    for (int key : _keys) core->pushKeyDown(key, 1, false);
    advance(_seconds);
    core->tick();
  }
  // The access code, one key a frame.
  void typeCode()
  {
    for (int key : game_level_debug_c::ACCESS_CODE) frame({key});
  }
  void unlock()
  {
    level->pause(true);
    typeCode();
    ASSERT_TRUE(debug().cheatsUnlocked);
  }
  debug_settings_s& debug() { return app->getSettings().debug; }
  // A debug value as the registry holds it (-1 when missing).
  static int64_t stored(const char* _name)
  {
    uint32_t value = 0;
    return getDword("debug", _name, value) ? int64_t(value) : -1;
  }
  std::string currentState() const
  {
    return core->getCurrentState() ? std::string(core->getCurrentState()->getName()) : std::string();
  }
  // A water mask of one water cell.
  void writeWaterMask(const char* _name)
  {
    image_c image(1, 1, FORMAT_X8R8G8B8);
    for (int c = 0; c < 4; ++c) image.getPixels()[c] = 255;
    image.save(_name, image_c::TYPE_PNG, 1.0f);
  }
  // Starts the level with a border of _pieces, which _border points at once it is made.
  void startLevelWithBorder(std::vector<entity_c*> _pieces, pieces_border_c*& _border)
  {
    startLevel([&](level_bridges_s& _bridges) {
      _bridges.services.makeBorder = [&_border, _pieces](const char*, const vec3_c&, const vec3_c&, const char*) {
        auto made = std::make_unique<pieces_border_c>(_pieces);
        _border = made.get();
        return made;
      };
    });
  }
  // Loads an ambient scene of one grey box, the level's one static; returns it (nullptr when the
  // level holds another number of statics).
  null_object_c* loadAmbientHouse()
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    {
      scene_c file("ambient");
      file.addObject(geom_object_c::createBox("house", vec3_c(1, 1, 1), &grey));
      ofs_file_c out("ambient.scn");
      writeObject(out, &file);
      out.close();
    }
    level->loadAmbientScene("ambient.scn", 0.0f);
    EXPECT_EQ(level->getStatics().size(), 1u);
    return level->getStatics().size() == 1 ? level->getStatics()[0] : nullptr;
  }
  std::vector<text_renderer_c::text_s> drawnOverlays()
  {
    textPlatform.renderer->texts.clear();
    game_level_debug_c overlays;
    overlays.drawOverlays(*level);
    return textPlatform.renderer->texts;
  }

  text_platform_c textPlatform;
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  std::unique_ptr<application_c> core;
  std::unique_ptr<test_state_c> menu;
  std::unique_ptr<state_game_c> level;
  recording_camera_c* cameras[2] = {nullptr, nullptr};
};

TEST_F(level_debug_test, TheCodeUnlocksOnlyWhilePausedAndAWrongKeyRestartsIt)
{
  startLevel();
  // Running: the code does nothing.
  typeCode();
  EXPECT_FALSE(debug().cheatsUnlocked);
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 0);

  level->pause(true);
  const int* code = game_level_debug_c::ACCESS_CODE;
  frame({code[0]});
  frame();  // a frame without a key keeps the progress
  frame({code[1]});
  frame({code[2]});
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 3);
  frame({'Z'});
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 0);
  for (int i = 3; i < game_level_debug_c::ACCESS_CODE_LENGTH; ++i) frame({code[i]});
  EXPECT_FALSE(debug().cheatsUnlocked);

  // The whole code unlocks, re-applies the water and the vegetation and stores the settings.
  writeWaterMask("lake.png");
  level->addWater("lake.png", 50.0f, "fx/water.fx");
  ASSERT_EQ(level->getWaters().size(), 1u);
  counting_forest_c forest;
  level->addVegetation(&forest, false);
  debug().noWater = true;
  debug().noTrees = true;
  typeCode();
  EXPECT_TRUE(debug().cheatsUnlocked);
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 0);
  EXPECT_FALSE(level->getWaters()[0].object->isVisible());
  EXPECT_FALSE(forest.visible);
  EXPECT_EQ(stored("cheats_unlocked"), 1);
  EXPECT_EQ(stored("no_water"), 1);

  // Typed again it locks and sets every debug setting back, stored and re-applied.
  debug().showFps = debug().lethalBullets = debug().wireframe = true;
  debug().noHud = 7;
  debug().debugObjectTypes = 3;
  typeCode();
  EXPECT_FALSE(debug().cheatsUnlocked);
  EXPECT_FALSE(debug().showFps || debug().lethalBullets || debug().wireframe || debug().noWater || debug().noTrees);
  EXPECT_EQ(debug().noHud, 15);
  EXPECT_EQ(debug().debugObjectTypes, 65535);
  EXPECT_TRUE(level->getWaters()[0].object->isVisible());
  EXPECT_TRUE(forest.visible);
  EXPECT_EQ(stored("cheats_unlocked"), 0);
  EXPECT_EQ(stored("show_fps"), 0);
  EXPECT_EQ(stored("no_hud"), 15);
  level->deactivate();
}

// A slow frame gathers several keys: each key of the frame counts in the order it went down, as if
// it had had a frame of its own, and "D" in the frame that completes the code already acts.
TEST_F(level_debug_test, KeysOfOneFrameCountInTheOrderTheyWentDown)
{
  startLevel();
  level->pause(true);
  const int* code = game_level_debug_c::ACCESS_CODE;
  frame({code[0], code[1]});
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 2);
  frame({code[2], code[3], code[4]});
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 5);
  frame({code[5], 'D'});
  EXPECT_TRUE(debug().cheatsUnlocked);
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 0);
  EXPECT_TRUE(debug().showFps);

  // Out of order within a frame is a wrong key: the second key restarts the count, and a key that
  // begins the code again counts as its first.
  frame({code[1], code[0]});
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 1);
  frame({code[1], 'Z', code[2]});
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 0);

  // The whole code in one frame locks the mode again.
  frame({code[0], code[1], code[2], code[3], code[4], code[5]});
  EXPECT_FALSE(debug().cheatsUnlocked);
  EXPECT_FALSE(debug().showFps);
  level->deactivate();
}

// A slow frame over the paused level may gather the code's last key, a switch and the Escape that
// resumes the level: the keys typed before the Escape find the level paused and act, those after
// it find it running and do nothing. The other way round, keys before an Escape that pauses the
// level found it running. The Pause and win keys likewise pause or resume the level for the keys
// after them, not for those before.
TEST_F(level_debug_test, EachKeyOfAFrameFindsThePauseOfItsPlaceAmongTheEscapeThePauseAndTheWinKey)
{
  startLevel();
  level->pause(true);
  const int* code = game_level_debug_c::ACCESS_CODE;
  const int escape = state_game_c::KEY_ESCAPE;
  frame({code[0], code[1], code[2], code[3], code[4]});
  frame({code[5], 'D', escape, 'B', '7'});
  EXPECT_TRUE(debug().cheatsUnlocked);
  EXPECT_TRUE(debug().showFps);
  EXPECT_FALSE(debug().showProfilerStats);
  EXPECT_EQ(stored("show_fps"), 1);
  EXPECT_FALSE(debug().showBbox || debug().lethalBullets);
  EXPECT_FALSE(level->isPaused());

  // The code typed over the running level up to an Escape that pauses it counts only after it.
  frame({code[0], code[1], 'D', escape, 'H', code[0]});
  EXPECT_TRUE(level->isPaused());
  EXPECT_FALSE(debug().showProfilerStats);
  EXPECT_EQ(debug().noHud, 0);
  EXPECT_EQ(game_level_debug_c::getMatchedKeys(), 1);
  game_level_debug_c::setMatchedKeys(0);

  // Two presses of a switch in one frame are two presses.
  frame({'8', '8', '9'});
  EXPECT_FALSE(debug().superSpeed);
  EXPECT_TRUE(debug().immortal);

  // The Pause key resumes and pauses the level at its place.
  frame({'W', game_level_debug_c::KEY_PAUSE, 'F', 'T'});
  EXPECT_TRUE(debug().noWater);
  EXPECT_FALSE(debug().noTrees || debug().noTerrain);
  EXPECT_FALSE(level->isPaused());
  frame({'Y', game_level_debug_c::KEY_PAUSE, 'A'});
  EXPECT_FALSE(debug().noStatics);
  EXPECT_TRUE(debug().unstored);
  EXPECT_TRUE(level->isPaused());

  // The win key resumes the level: "D" before it steps the overlays, "B" after it does nothing.
  frame({'D', '0', 'B'});
  EXPECT_TRUE(debug().showProfilerStats);
  EXPECT_FALSE(debug().showBbox);
  EXPECT_TRUE(level->isMissionWon());
  EXPECT_FALSE(level->isPaused());
  level->deactivate();
}

// Each switch toggles only while unlocked and paused; those marked store the settings.
TEST_F(level_debug_test, SwitchKeysToggleOnlyWhileUnlockedAndPaused)
{
  const struct {
    int key;
    bool debug_settings_s::*flag;
    const char* stored;
  } cases[] = {{'7', &debug_settings_s::lethalBullets, "lethal_bullets"},
               {'8', &debug_settings_s::superSpeed, "super_speed"},
               {'9', &debug_settings_s::immortal, "immortal"},
               {'W', &debug_settings_s::noWater, "no_water"},
               {'F', &debug_settings_s::noTrees, "no_trees"},
               {'T', &debug_settings_s::noTerrain, "no_terrain"},
               {'Y', &debug_settings_s::noStatics, "no_statics"},
               {'A', &debug_settings_s::unstored, nullptr}};
  startLevel();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.key)));
    // Locked: nothing, also while paused.
    level->pause(true);
    frame({c.key});
    EXPECT_FALSE(debug().*c.flag);
  }
  unlock();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.key)));
    level->pause(false);
    frame({c.key});
    EXPECT_FALSE(debug().*c.flag);
    level->pause(true);
    // "A" stores nothing: a value changed in memory only stays out of the registry.
    debug().showMarkers = false;
    app->saveSettings(true, false);
    debug().showMarkers = true;
    frame({c.key});
    EXPECT_TRUE(debug().*c.flag);
    if (c.stored) EXPECT_EQ(stored(c.stored), 1);
    EXPECT_EQ(stored("show_markers"), c.stored ? 1 : 0);
    frame({c.key});
    EXPECT_FALSE(debug().*c.flag);
    if (c.stored) EXPECT_EQ(stored(c.stored), 0);
    debug().showMarkers = false;
  }
  level->deactivate();
}

TEST_F(level_debug_test, OverlayBoxesAndHudKeysStepThroughTheirStates)
{
  startLevel();
  unlock();
  // "D" five times from all off comes back to all off, one more overlay each time.
  const bool overlays[][4] = {{true, false, false, false},
                              {true, true, false, false},
                              {true, true, true, false},
                              {true, true, true, true},
                              {false, false, false, false}};
  for (const auto& expected : overlays) {
    frame({'D'});
    const bool got[4] = {debug().showFps, debug().showProfilerStats, debug().showObjectStats, debug().showMarkers};
    EXPECT_TRUE(std::equal(got, got + 4, expected));
  }
  EXPECT_EQ(stored("show_fps"), 0);
  // From a level with flags set out of order, "D" counts them: two set make level three.
  debug().showMarkers = debug().showFps = true;
  frame({'D'});
  EXPECT_TRUE(debug().showFps && debug().showProfilerStats && debug().showObjectStats && !debug().showMarkers);
  EXPECT_EQ(stored("show_object_stats"), 1);

  // "B": boxes, wire frame, both, neither; each step stored.
  const bool boxes[][2] = {{true, false}, {false, true}, {true, true}, {false, false}};
  for (const auto& expected : boxes) {
    frame({'B'});
    EXPECT_EQ(debug().showBbox, expected[0]);
    EXPECT_EQ(debug().wireframe, expected[1]);
    EXPECT_EQ(stored("show_bbox"), expected[0] ? 1 : 0);
    EXPECT_EQ(stored("wireframe"), expected[1] ? 1 : 0);
  }

  // "H": 15, 0, 1, 15; any other value stays.
  for (int expected : {0, 1, 15}) {
    frame({'H'});
    EXPECT_EQ(debug().noHud, expected);
    EXPECT_EQ(stored("no_hud"), expected);
  }
  debug().noHud = 7;
  frame({'H'});
  EXPECT_EQ(debug().noHud, 7);

  // Unpaused, these keys and the win key do nothing.
  debug().noHud = 15;
  debug().showFps = debug().showProfilerStats = debug().showObjectStats = debug().showMarkers = false;
  level->pause(false);
  frame({'D', 'B', 'H', '0'});
  EXPECT_FALSE(debug().showFps || debug().showBbox || debug().wireframe);
  EXPECT_EQ(debug().noHud, 15);
  EXPECT_FALSE(level->isMissionWon() || level->isMissionOver());
  EXPECT_EQ(level->getEndTime(), 0.0);
  level->deactivate();
}

// "W" and "F" re-apply the water and the vegetation at once; typing the code again to lock the
// mode brings back all that the switches hid: water, trees, terrain, statics and borders.
TEST_F(level_debug_test, SwitchesApplyAtOnceAndLockingShowsEverythingAgain)
{
  null_object_c piece("piece");
  pieces_border_c* border = nullptr;
  startLevelWithBorder({&piece}, border);
  null_object_c* house = loadAmbientHouse();
  ASSERT_NE(nullptr, house);
  const color_c grey(0.5f, 0.5f, 0.5f);
  level->addBorderOrSomething("border.png", vec3_c(0, 0, 0), vec3_c(100, 100, 100), "border.dds");
  ASSERT_NE(border, nullptr);
  level->addTerrainPart(geom_object_c::createBox("rock", vec3_c(4, 4, 4), &grey), "rock");
  null_object_c* rock = level->getContent().terrainParts.at(0).node.get();
  writeWaterMask("lake.png");
  level->addWater("lake.png", 50.0f, "fx/water.fx");
  ASSERT_EQ(level->getWaters().size(), 1u);
  null_object_c* lake = level->getWaters()[0].object;
  counting_forest_c forest;
  level->addVegetation(&forest, false);
  const auto inPass = [&](entity_c* _entity) { return level->getWaterPassEntities().count(_entity) != 0; };

  unlock();
  frame({'W'});
  EXPECT_FALSE(lake->isVisible());
  frame({'F'});
  EXPECT_FALSE(forest.visible);
  frame({'T'});
  frame({'Y'});
  ASSERT_FALSE(rock->isVisible() || house->isVisible() || border->shown);
  ASSERT_FALSE(inPass(rock));

  typeCode();
  EXPECT_FALSE(debug().cheatsUnlocked);
  EXPECT_TRUE(lake->isVisible());
  EXPECT_TRUE(forest.visible);
  EXPECT_TRUE(rock->isVisible());
  EXPECT_TRUE(inPass(rock));
  EXPECT_TRUE(house->isVisible());
  EXPECT_TRUE(border->shown);
  level->deactivate();
}

TEST_F(level_debug_test, PauseKeyTogglesThePauseOnlyWithoutTheInGameMenu)
{
  recording_ingame_menu_c* ingameMenu = nullptr;
  startLevel([&](level_bridges_s& _bridges) {
    _bridges.makeIngameMenu = [&] {
      auto made = std::make_unique<recording_ingame_menu_c>(log);
      ingameMenu = made.get();
      return made;
    };
  });
  ASSERT_NE(ingameMenu, nullptr);
  // Locked: nothing.
  frame({game_level_debug_c::KEY_PAUSE});
  EXPECT_FALSE(level->isPaused());
  unlock();
  frame({game_level_debug_c::KEY_PAUSE});
  EXPECT_FALSE(level->isPaused());
  EXPECT_FALSE(ingameMenu->shown);
  frame({game_level_debug_c::KEY_PAUSE});
  EXPECT_TRUE(level->isPaused());
  EXPECT_FALSE(ingameMenu->shown);
  ingameMenu->shown = true;
  frame({game_level_debug_c::KEY_PAUSE});
  EXPECT_TRUE(level->isPaused());
  level->deactivate();
}

// "0" wins the mission: a campaign mission is recorded as won in the pilot profile, any mission
// ends 0.1 s of game time later, and the game runs on until then. The level asks its own flag: a
// profile manager that would take any mission as a campaign one is not told of another.
TEST_F(level_debug_test, TheWinKeyEndsTheMissionATenthOfASecondLater)
{
  const struct {
    bool campaign, managerTakesAny;
  } rows[] = {{true, false}, {false, false}, {false, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.campaign << " " << row.managerTakesAny);
    environment_guard_c folders;
    players_hooks_s hooks;
    if (row.managerTakesAny) hooks.campaignMission = [] { return true; };
    players_c players(hooks);
    players.createProfile(u"Ace", "campaign1", 1);
    startLevel();
    level->setCampaignMission(row.campaign);
    unlock();
    const double wonAt = level->getGameTime();
    frame({'0'});
    EXPECT_EQ(players.getProfile()->getMissionSucceeded(), row.campaign);
    EXPECT_TRUE(level->isMissionWon());
    EXPECT_TRUE(level->isMissionOver());
    EXPECT_FALSE(level->isPaused());
    EXPECT_NEAR(level->getEndTime(), wonAt + game_level_debug_c::WIN_END_DELAY, 1e-9);
    double before = level->getGameTime();
    for (int i = 0; i < 10 && currentState() == "level"; ++i) {
      before = level->getGameTime();
      frame();
    }
    EXPECT_EQ(currentState(), "menu");
    EXPECT_LE(before, level->getEndTime());
    EXPECT_GT(level->getGameTime(), level->getEndTime());
    level.reset();
  }
}

// An end already scheduled stays where it is.
TEST_F(level_debug_test, TheWinKeyKeepsAnEndAlreadyScheduled)
{
  startLevel();
  unlock();
  level->missionFailed();
  const double end = level->getEndTime();
  ASSERT_GT(end, level->getGameTime() + 1.0);
  frame({'0'});
  EXPECT_TRUE(level->isMissionWon());
  EXPECT_EQ(level->getEndTime(), end);
  level->deactivate();
}

// "T" shows and hides the terrain parts with the water's pass; "Y" hides the statics and the
// borders and takes them out of the pass, and showing them again does not put them back.
TEST_F(level_debug_test, TerrainAndStaticsSwitchesKeepTheWaterPassInStep)
{
  null_object_c piece1("piece1"), piece2("piece2");
  pieces_border_c* border = nullptr;
  startLevelWithBorder({&piece1, &piece2}, border);
  null_object_c* house = loadAmbientHouse();
  ASSERT_NE(nullptr, house);
  const color_c grey(0.5f, 0.5f, 0.5f);
  level->addWaterPassEntity(house);
  level->addBorderOrSomething("border.png", vec3_c(0, 0, 0), vec3_c(100, 100, 100), "border.dds");
  ASSERT_NE(border, nullptr);
  level->addWaterPassEntity(&piece1);
  level->addWaterPassEntity(&piece2);
  level->addTerrainPart(geom_object_c::createBox("rock", vec3_c(4, 4, 4), &grey), "rock");
  geom_object_c* hiddenRock = geom_object_c::createBox("hidden", vec3_c(4, 4, 4), &grey);
  hiddenRock->setVisibility(false);
  level->addTerrainPart(hiddenRock, "hidden");
  ASSERT_EQ(level->getContent().terrainParts.size(), 2u);
  null_object_c* rock = level->getContent().terrainParts[0].node.get();
  const auto inPass = [&](entity_c* _entity) { return level->getWaterPassEntities().count(_entity) != 0; };
  ASSERT_TRUE(inPass(rock));

  unlock();
  frame({'T'});
  EXPECT_FALSE(rock->isVisible());
  EXPECT_FALSE(inPass(rock));
  frame({'T'});
  EXPECT_TRUE(rock->isVisible());
  EXPECT_TRUE(inPass(rock));
  // A part hidden in its scene file stays hidden and out of the pass.
  EXPECT_FALSE(hiddenRock->isVisible());
  EXPECT_FALSE(inPass(hiddenRock));

  frame({'Y'});
  EXPECT_FALSE(house->isVisible());
  EXPECT_FALSE(border->shown);
  EXPECT_FALSE(inPass(house) || inPass(&piece1) || inPass(&piece2));
  // The terrain is no static.
  EXPECT_TRUE(rock->isVisible());
  EXPECT_TRUE(inPass(rock));
  frame({'Y'});
  EXPECT_TRUE(house->isVisible());
  EXPECT_TRUE(border->shown);
  EXPECT_FALSE(inPass(house) || inPass(&piece1) || inPass(&piece2));
  level->deactivate();
}

TEST_F(level_debug_test, OverlaysDrawTheirLinesAtTheirPlaces)
{
  startLevel();
  counting_forest_c forest;
  forest.trees = 120;
  forest.objects = 7;
  level->addVegetation(&forest, false);
  level->updateVegetation();
  game_level_debug_c::statistics_s& stats = game_level_debug_c::statistics();
  stats.current = 59.994;
  stats.shownAverage = 61.5;
  stats.shownWorst = 30.126;
  game_level_debug_c::sample_s tick, render;
  tick.name = "level.tick";
  tick.time = 0.004;
  tick.worst = 0.0125;
  tick.share = 100.0;
  render.name = "render";
  render.time = 0.0015;
  render.worst = 0.002;
  render.share = 37.5;
  render.depth = 1;
  stats.lists[stats.shown] = {tick, render};
  level->addDebugText(0.3f, 0.4f, "unit 7");

  int vx, vy, vw, vh;
  float aspect;
  textPlatform.renderer->getViewportPixels(vx, vy, vw, vh, aspect);
  const auto at = [&](const text_renderer_c::text_s& _text, float _x, float _y) {
    EXPECT_EQ(_text.x, vx + int(std::lround(vw * double(_x)))) << _text.text;
    EXPECT_EQ(_text.y, vy + int(std::lround(vh * double(_y)))) << _text.text;
  };
  // Nothing while every overlay is off.
  EXPECT_TRUE(drawnOverlays().empty());

  debug().showFps = true;
  auto texts = drawnOverlays();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "FPS: 59.99 average: 61.50 worst: 30.13)");
  at(texts[0], 0.01f, 0.02f);

  debug().showFps = false;
  debug().showProfilerStats = true;
  texts = drawnOverlays();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].text, "trees: 120, tree_objects: 7");
  at(texts[0], 0.01f, 0.02f);
  EXPECT_EQ(texts[1].text, "level.tick: 4.000ms (100.000%); worst=12.500ms");
  at(texts[1], 0.01f, 0.035f);
  EXPECT_EQ(texts[2].text, "render: 1.500ms (37.500%); worst=2.000ms");
  at(texts[2], 0.06f, 0.05f);

  // With the frame rate shown too, the profiler's lines start one line lower, below it.
  debug().showFps = true;
  texts = drawnOverlays();
  ASSERT_EQ(texts.size(), 4u);
  EXPECT_EQ(texts[0].text, "FPS: 59.99 average: 61.50 worst: 30.13)");
  at(texts[0], 0.01f, 0.02f);
  EXPECT_EQ(texts[1].text, "trees: 120, tree_objects: 7");
  at(texts[1], 0.01f, 0.035f);
  EXPECT_EQ(texts[2].text, "level.tick: 4.000ms (100.000%); worst=12.500ms");
  at(texts[2], 0.01f, 0.05f);
  EXPECT_EQ(texts[3].text, "render: 1.500ms (37.500%); worst=2.000ms");
  at(texts[3], 0.06f, 0.065f);
  debug().showFps = false;

  debug().showProfilerStats = false;
  debug().showObjectStats = true;
  texts = drawnOverlays();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "unit 7");
  at(texts[0], 0.3f, 0.4f);

  // Without the debug fonts (a level no longer active) nothing is drawn.
  level->deactivate();
  debug().showFps = debug().showProfilerStats = true;
  level->addDebugText(0.3f, 0.4f, "unit 7");
  EXPECT_TRUE(drawnOverlays().empty());
}

// The shown average and worst frame rate turn over once every 20 samples, one sample a tenth of a
// second at most, and no sample is taken before game time 0.1; the tick draws the line.
TEST_F(level_debug_test, FrameStatisticsTurnOverEveryTwentySamples)
{
  startLevel();
  const game_level_debug_c::statistics_s& stats = game_level_debug_c::statistics();
  ASSERT_LE(level->getGameTime(), game_level_debug_c::FIRST_SAMPLE_GAME_TIME);
  EXPECT_EQ(stats.current, 0.0);
  EXPECT_EQ(stats.count, 0.0);

  // 8 frames a second: one sample a frame. The first window turns over on its 20th sample.
  int samples = 0;
  while (samples < 19) {
    frame({}, 0.125);
    if (stats.current != 0.0) ++samples;
  }
  EXPECT_EQ(stats.count, 19.0);
  EXPECT_EQ(stats.shownAverage, 0.0);
  EXPECT_EQ(stats.shownWorst, 0.0);
  frame({}, 0.125);
  EXPECT_NEAR(stats.shownAverage, 8.0, 1e-9);
  EXPECT_NEAR(stats.shownWorst, 8.0, 1e-9);

  // Frames closer than a tenth of a second take no sample.
  frame({}, 0.04);
  frame({}, 0.04);
  EXPECT_NEAR(stats.current, 8.0, 1e-9);
  frame({}, 0.04);
  EXPECT_NEAR(stats.current, 25.0, 1e-9);

  // A window of 8 and 4 frames a second: the shown values wait for its 20th sample.
  for (int i = 0; i < 9; ++i) frame({}, 0.125);
  for (int i = 0; i < 9; ++i) frame({}, 0.25);
  EXPECT_EQ(stats.count, 19.0);
  EXPECT_NEAR(stats.shownAverage, 8.0, 1e-9);
  debug().showFps = true;
  frame({}, 0.25);
  EXPECT_NEAR(stats.shownAverage, (25.0 + 9 * 8.0 + 10 * 4.0) / 20.0, 1e-9);
  EXPECT_NEAR(stats.shownWorst, 4.0, 1e-9);
  // The line is drawn before the frame's own sample: the rate of the frame before.
  textPlatform.renderer->texts.clear();
  frame({}, 0.125);
  ASSERT_EQ(textPlatform.renderer->texts.size(), 1u);
  EXPECT_EQ(textPlatform.renderer->texts[0].text, "FPS: 4.00 average: 6.85 worst: 4.00)");
  EXPECT_NEAR(stats.current, 8.0, 1e-9);
  // Each window has its own worst: one of 8 frames a second only shows 8, not the 4 before.
  for (int i = 0; i < 19; ++i) frame({}, 0.125);
  EXPECT_NEAR(stats.shownAverage, 8.0, 1e-9);
  EXPECT_NEAR(stats.shownWorst, 8.0, 1e-9);

  // The shown samples are the profiler's sections of a sampled frame, the tick first.
  const auto& shown = stats.lists[stats.shown];
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0].name, "level.tick");
  EXPECT_EQ(shown[0].depth, 0u);
  bool render = false;
  for (const auto& sample : shown) {
    EXPECT_GE(sample.worst, sample.time) << sample.name;
    EXPECT_GE(sample.share, 0.0) << sample.name;
    EXPECT_LE(sample.share, 100.0 + 1e-9) << sample.name;
    if (sample.name == "render") render = sample.depth == 1;
  }
  EXPECT_TRUE(render);
  // The level's end drops the samples; the rates stay for the next level.
  core->changeState("menu", nullptr);
  EXPECT_TRUE(stats.lists[0].empty() && stats.lists[1].empty());
  EXPECT_NEAR(stats.shownWorst, 8.0, 1e-9);
  EXPECT_NEAR(stats.current, 8.0, 1e-9);
}

// The first sample waits for game time to pass 0.1 s, even long after the real time of the next
// sample has come.
TEST_F(level_debug_test, NoSampleBeforeGameTimePassesATenth)
{
  startLevel();
  const game_level_debug_c::statistics_s& stats = game_level_debug_c::statistics();
  frame({}, 0.05);
  ASSERT_LT(level->getGameTime(), game_level_debug_c::FIRST_SAMPLE_GAME_TIME);
  EXPECT_EQ(stats.current, 0.0);
  EXPECT_EQ(stats.count, 0.0);
  frame({}, 0.03);
  ASSERT_GT(level->getGameTime(), game_level_debug_c::FIRST_SAMPLE_GAME_TIME);
  EXPECT_NEAR(stats.current, 1.0 / 0.03, 1e-6);
  EXPECT_EQ(stats.count, 1.0);
  level->deactivate();
}

// The samples are the profiler's sections of the frame: time, share of the outermost sections'
// sum, depth and the worst time of the window; a frame between samples only updates the worst.
TEST_F(level_debug_test, SamplesComeFromTheProfilersSections)
{
  startLevel();
  for (int i = 0; i < 4; ++i) frame({}, 0.05);
  ASSERT_GT(level->getGameTime(), game_level_debug_c::FIRST_SAMPLE_GAME_TIME);
  profiler_c& profiler = *app->getProfiler();
  profiler_c::section_c& outer = profiler.addSection("outer", 0);
  profiler_c::section_c& inner = profiler.addSection("inner", 1);
  profiler_c::section_c& other = profiler.addSection("other", 0);
  const game_level_debug_c::statistics_s& stats = game_level_debug_c::statistics();
  game_level_debug_c statistics;
  const auto find = [&](const char* _name) {
    for (const auto& sample : stats.lists[stats.shown])
      if (sample.name == _name) return sample;
    ADD_FAILURE() << _name;
    return game_level_debug_c::sample_s();
  };
  const auto count = [&](const char* _name) {
    const auto& shown = stats.lists[stats.shown];
    return std::count_if(shown.begin(), shown.end(), [&](const auto& _sample) { return _sample.name == _name; });
  };

  // A frame with no sample due keeps the shown list but counts its times for the worst.
  outer.frame[0] = 0.009;
  inner.frame[0] = 0.002;
  other.frame[0] = 0.001;
  statistics.updateStatistics(*level, level->getNextFpsSample());
  EXPECT_EQ(count("outer"), 0);
  EXPECT_EQ(outer.frame[0], 0.0);  // the profiler's frame is reset

  double now = level->getNextFpsSample() + 1.0;
  outer.frame[0] = 0.006;
  inner.frame[0] = 0.0015;
  other.frame[0] = 0.002;
  statistics.updateStatistics(*level, now);
  EXPECT_EQ(count("outer"), 1);
  EXPECT_EQ(count("inner"), 1);
  const auto o = find("outer"), i = find("inner"), t = find("other");
  EXPECT_EQ(o.depth, 0u);
  EXPECT_EQ(i.depth, 1u);
  EXPECT_EQ(t.depth, 0u);
  EXPECT_DOUBLE_EQ(o.time, 0.006);
  EXPECT_DOUBLE_EQ(i.time, 0.0015);
  EXPECT_NEAR(o.share, 75.0, 1e-9);
  EXPECT_NEAR(i.share, 18.75, 1e-9);
  EXPECT_NEAR(t.share, 25.0, 1e-9);
  EXPECT_DOUBLE_EQ(o.worst, 0.009);
  EXPECT_DOUBLE_EQ(t.worst, 0.002);

  // The next sample has each section once, with the worst kept through the window.
  now += 1.0;
  outer.frame[0] = 0.004;
  statistics.updateStatistics(*level, now);
  EXPECT_EQ(count("outer"), 1);
  EXPECT_DOUBLE_EQ(find("outer").time, 0.004);
  EXPECT_DOUBLE_EQ(find("outer").worst, 0.009);
  EXPECT_EQ(find("inner").time, 0.0);

  // A new window starts its worst afresh.
  while (stats.count != 0.0) {
    now += 1.0;
    statistics.updateStatistics(*level, now);
  }
  now += 1.0;
  outer.frame[0] = 0.003;
  statistics.updateStatistics(*level, now);
  EXPECT_DOUBLE_EQ(find("outer").worst, 0.003);
  level->deactivate();
}

// With controllers present: what the debug keys store leaves the controller bindings out.
class level_debug_controls_test : public level_debug_test {
protected:
  void beforeApplication() override
  {
    std::filesystem::copy_file(std::filesystem::path(VO_TEST_SOURCE_DIR) / "../../../data/actions.accfg",
                               dir / "work" / "actions.accfg");
    textPlatform.devices = true;
  }
};

TEST_F(level_debug_controls_test, StoringTheSettingsLeavesTheBindingsOut)
{
  ASSERT_NE(app->getControllers(), nullptr);
  startLevel();
  drop(nullptr, advanced_controllers_c::registrySize);
  unlock();
  frame({'7'});
  EXPECT_EQ(stored("cheats_unlocked"), 1);
  EXPECT_EQ(stored("lethal_bullets"), 1);
  uint32_t size = 0;
  EXPECT_FALSE(getDword(nullptr, advanced_controllers_c::registrySize, size));
  level->deactivate();
}
