// A running game level saved by its script's save into the pilot profile's save file and loaded
// back through the profile and the level's activation: the objects, the level's values and the
// heads-up display come back. A changed save file is refused, and a quick save that cannot be
// written costs the save, not the mission.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/application.h"
#include "app/startup/startup_config.h"
#include "foundation/script/script.h"
#include "game/mission/profile/players.h"
#include "game/mission/profile/save_mac.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "main/hooks/game_hooks.h"
#include "tests/app/core/fakes.h"
#include "tests/app/core/test_state.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/platform/system/environment_guard.h"
#include "render/image/image.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "ui/hud/hud.h"

namespace {

class probe_c : public game_object_c {
public:
  using game_object_c::game_object_c;
};

class game_level_save_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    resetObjectTypesForTests();
    registerObjectType("building_c", OBJ_BUILDING, makeGameObject<probe_c>);
    window_shell_c::setCurrent(&shell);
    fs.files["m.lua"] = "function private_init() restored = true end\nkept = 17\n";
    fs.files["levels\\initialize.lua"] = "";
    fs.files["probe.lua"] = "type = 'building_c'\nenergy = 30\n";
    fs.files["hud.lua"] = "fonts = {'f'}\nf = {'DejaVu Sans', 12}\npanels = {'p'}\np = {{0.1, 0.1}, {0.9, 0.3}}\n";
    previous = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
    core = std::make_unique<application_c>(services, false);
    menu = std::make_unique<test_state_c>("menu", log);
    state = createGameLevelState();
    level = dynamic_cast<state_game_c*>(state.get());
    players.createProfile(u"Ace", "campaign1", 1);
  }
  void TearDown() override
  {
    if (core->getCurrentState()) core->changeState("menu", nullptr);
    state.reset();
    menu.reset();
    core.reset();
    vfs_c::setCurrent(previous);
    window_shell_c::setCurrent(nullptr);
    resetObjectTypesForTests();
  }
  void enterLevel() { core->changeState("level", const_cast<char*>("m.lua")); }
  // Runs a chunk in the level's script state.
  void run(const char* _text)
  {
    level->getScript()->load("chunk.lua", nullptr, _text);
    level->getScript()->call(nullptr, 0);
  }
  // A level with a unit, a time event and a queued objective at game time 250.
  game_object_c* buildLevel()
  {
    enterLevel();
    level->gameArea(vec3_c(-1000, -100, -1000), vec3_c(1000, 1000, 1000), 6);
    level->loadHUD("hud.lua");
    level->getClock().gameTime = 250.0;
    const vec3_c at(10, 20, 30);
    game_object_c* probe = level->createObject("probe", "probe.lua", &at, nullptr, nullptr, -1, -1.0f, nullptr, nullptr);
    level->message(0, "Destroy the probe", 0, 0, 0, nullptr, 3.0f, hud_c::KIND_OBJECTIVE);
    level->timeEvent("onLater", 30.0, 2);
    return probe;
  }
  hud_c* hud() const { return dynamic_cast<hud_c*>(level->getHud()); }

  environment_guard_c folders;
  call_log_t log;
  fake_core_services_c services{log};
  fake_shell_c shell{log};
  memory_fs_c fs;
  vfs_c* previous = nullptr;
  players_c players;
  std::unique_ptr<application_c> core;
  std::unique_ptr<test_state_c> menu;
  std::unique_ptr<app_state_c> state;
  state_game_c* level = nullptr;
};

TEST_F(game_level_save_test, TheScriptsSaveWritesTheLevelAndALoadBringsItBack)
{
  game_object_c* probe = buildLevel();
  const uint32_t uid = probe->getUID();
  run("state_game_c:instance():save(0)");
  ASSERT_TRUE(std::filesystem::exists(players.getSavePath(1)));
  EXPECT_TRUE(players.isSaveInMission(0));
  // The profile's archive was only borrowed for the save.
  EXPECT_FALSE(players.getProfile()->hasArchive());

  core->changeState("menu", nullptr);
  players.loadGame(0);
  ASSERT_TRUE(players.getProfile()->hasArchive());
  enterLevel();
  EXPECT_FALSE(players.getProfile()->hasArchive());

  EXPECT_DOUBLE_EQ(level->getCurrentTime(), 250.0);
  game_object_c* back = level->getGameObject(uid);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back->getNameA()), "probe");
  EXPECT_FLOAT_EQ(back->getPosition().z, 30.0f);
  EXPECT_FLOAT_EQ(back->getEnergy(), 30.0f);
  EXPECT_EQ(level->getHudScriptName(), "hud.lua");
  ASSERT_EQ(level->getTimeEvents().size(), 1u);
  EXPECT_DOUBLE_EQ(level->getTimeEvents().front().time, 280.0);
  ASSERT_NE(hud(), nullptr);
  ASSERT_EQ(hud()->getObjectives().size(), 1u);
  EXPECT_EQ(hud()->getObjectives().front().text, u"Destroy the probe");
  EXPECT_TRUE(level->getScript()->getBool("restored", false));
  EXPECT_EQ(level->getScript()->getInt("kept", 0), 17);
  // New units take uids beyond the saved ones.
  EXPECT_GT(level->getObjects()->getNextUid(), uid + 10);
}

TEST_F(game_level_save_test, ASaveFileWithOneByteChangedIsRefused)
{
  buildLevel();
  run("state_game_c:instance():save(0)");
  core->changeState("menu", nullptr);
  const std::string path = players.getSavePath(1);
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  ASSERT_GT(bytes.size(), 100u);
  // The file is a zip archive; the change lands inside its one entry's stored bytes near the end.
  bytes[bytes.size() - 60] ^= 0x20;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  EXPECT_THROW(players.loadGame(0), std::runtime_error);
  EXPECT_FALSE(players.getProfile()->hasArchive());
}

TEST_F(game_level_save_test, ASaveSealedUnderAnotherKeyIsRefused)
{
  buildLevel();
  run("state_game_c:instance():save(0)");
  core->changeState("menu", nullptr);
  // Another installation's key: the seal no longer matches.
  const std::string key = save_mac_c::keyPath();
  ASSERT_TRUE(std::filesystem::exists(key));
  std::ofstream(key, std::ios::binary | std::ios::trunc) << std::string(save_mac_c::KEY_SIZE, 'k');
  try {
    players.loadGame(0);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), players_c::foreignSaveText);
  }
  EXPECT_FALSE(players.getProfile()->hasArchive());
  // The level starts from its script, not from the refused save.
  enterLevel();
  EXPECT_DOUBLE_EQ(level->getCurrentTime(), 0.0);
  EXPECT_EQ(level->getHudScriptName(), "");
}

// A quick save that cannot be written: one line names the folder and the reason, the message panel
// tells the player, and the level ticks on.
TEST_F(game_level_save_test, AQuickSaveThatCannotBeWrittenIsLoggedAndTheLevelTicksOn)
{
  buildLevel();
  level->setCampaignMission(true);
  // The save folder's name is taken by a plain file.
  const std::string folder = players.getSaveFolder();
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(level->quickSave());
  const std::string errors = testing::internal::GetCapturedStderr();
  // The player goes on flying: the line is no critical error.
  EXPECT_NE(errors.find("quick save not written: " + folder + ": it is a file, not a folder"), std::string::npos)
      << errors;
  EXPECT_EQ(errors.find("critical"), std::string::npos) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
  EXPECT_FALSE(players.getProfile()->hasArchive());
  EXPECT_EQ(std::string(core->getCurrentState()->getName()), "level");
  // The player sees it: the display's message panel gets the message, the folder and the reason
  // on lines of their own.
  ASSERT_NE(hud(), nullptr);
  const std::u16string folderText(folder.begin(), folder.end());
  bool found = false;
  for (const hud_message_c& message : hud()->getMessages()) {
    const std::u16string text(message.text.c_str());
    found = found || (text.rfind(u"Game not saved:\n", 0) == 0 && text.find(folderText) != std::u16string::npos &&
                      text.find(u"it is a file, not a folder") != std::u16string::npos && message.panel == 0);
  }
  EXPECT_TRUE(found);
}

// A save the level's script asks for that cannot be written: one line, no critical error, names
// the folder and the reason; the script's call, unprotected as in a time event, answers false and
// the script goes on; the level goes on.
TEST_F(game_level_save_test, AScriptsSaveThatCannotBeWrittenAnswersFalseAndTheLevelGoesOn)
{
  buildLevel();
  const std::string folder = players.getSaveFolder();
  std::filesystem::remove_all(folder);
  std::ofstream(folder) << "not a folder";
  testing::internal::CaptureStderr();
  run("saved = state_game_c:instance():save(0) after = true");
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ("game not saved: " + folder + ": it is a file, not a folder\n", errors);
  EXPECT_FALSE(level->getScript()->getBool("saved", true));
  EXPECT_TRUE(level->getScript()->getBool("after", false));
  EXPECT_FALSE(players.getProfile()->hasArchive());
  EXPECT_EQ(std::string(core->getCurrentState()->getName()), "level");
}

// The level's objects whose names begin with _prefix.
int countNamed(state_game_c& _level, const std::string& _prefix)
{
  int count = 0;
  if (scene_c* scene = _level.getScene())
    for (int i = 0; i < scene->countObjects(); ++i)
      if (null_object_c* object = scene->getObject(i))
        if (object->getName().rfind(_prefix, 0) == 0) ++count;
  return count;
}

// The game's clouds, trails and borders in a running level: the script adds a cloud layer, the
// tick fills the cells, grows the ribbons and fades the border's pieces; the save carries the
// layer and the border and a load brings both back; leaving the level takes all of them out of
// its scene, and the next activation starts without them.
TEST_F(game_level_save_test, TheSkyOfTheGamesLevelTicksSavesLoadsAndLeavesWithTheScene)
{
  fs.files["levels\\initialize.lua"] =
      "cloud_patterns = { 'wide' }\n"
      "wide = { name = 'wide', shader = 'fx/cloud.fx', parts = 'wide_parts' }\n"
      "wide_parts = { 'w1' }\n"
      "w1 = { count = 12, pos_min = {-400, -300, 0}, pos_max = {400, 300, 0}, sca_min = 10, sca_max = 20 }\n";
  image_c image(9, 9, FORMAT_X8R8G8B8);
  std::fill(image.getPixels(), image.getPixels() + image.getDataSize(), uint8_t(200));
  std::vector<uint8_t> bytes;
  image.saveToMemory(bytes, image_c::TYPE_PNG, 1.0f, "border.png");
  fs.files["maps\\border.png"] = std::string(bytes.begin(), bytes.end());

  enterLevel();
  level->gameArea(vec3_c(-2000, -100, -3000), vec3_c(2000, 1500, 3000), 4);
  run("state_game_c:instance():addCloudsLayer('wide', 4, 800, 1200, '', 0, 99)");
  level->addBorderOrSomething("maps/border.png", vec3_c(0, 0, 0), vec3_c(2000, 50, 2000), "fence.dds");
  ASSERT_EQ(level->getBorders().size(), 1u);
  null_object_c* null =
      static_cast<null_object_c*>(level->getScene()->addObject(new null_object_c("[Trail 8 1 2 5 t.dds fx#trail.fx]")));
  EXPECT_EQ(level->createTrails(null), 7);
  ASSERT_NE(level->getViewCamera(0), nullptr);
  level->getViewCamera(0)->setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  EXPECT_EQ(countNamed(*level, "[Cloud]"), 0);
  for (int i = 0; i < 20; ++i) level->tick(10.0 + 0.05 * i);
  EXPECT_GT(countNamed(*level, "[Cloud]"), 0);
  EXPECT_EQ(countNamed(*level, "(trail)"), 2);
  const int pieces = countNamed(*level, "(borderorsomething");
  EXPECT_GT(pieces, 0);
  for (int i = 0; i < level->getScene()->countObjects(); ++i) {
    null_object_c* object = level->getScene()->getObject(i);
    if (object->getName().rfind("(borderorsomething", 0) != 0) continue;
    shader_c* shader = static_cast<geom_object_c*>(object)->getSurface(0)->getShader();
    EXPECT_NE(shader->findParameter("fade_out"), nullptr) << object->getName();
  }

  run("state_game_c:instance():save(0)");
  core->changeState("menu", nullptr);
  EXPECT_EQ(level->getScene(), nullptr);

  // Started afresh from the script, nothing of the sky is left.
  enterLevel();
  level->gameArea(vec3_c(-2000, -100, -3000), vec3_c(2000, 1500, 3000), 4);
  level->getViewCamera(0)->setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  for (int i = 0; i < 20; ++i) level->tick(10.0 + 0.05 * i);
  EXPECT_EQ(countNamed(*level, "[Cloud]"), 0);
  EXPECT_EQ(countNamed(*level, "(trail)"), 0);
  EXPECT_EQ(countNamed(*level, "(borderorsomething"), 0);
  core->changeState("menu", nullptr);

  // Loaded: the layer and the border come back.
  players.loadGame(0);
  enterLevel();
  ASSERT_EQ(level->getBorders().size(), 1u);
  EXPECT_EQ(countNamed(*level, "(borderorsomething"), pieces);
  ASSERT_EQ(level->getBorderRecords().size(), 1u);
  EXPECT_EQ(level->getBorderRecords()[0].image, "maps/border.png");
  EXPECT_FLOAT_EQ(level->getBorderRecords()[0].corner2.x, 2000.0f);
  level->getViewCamera(0)->setProjection(1.0f, 0.75f, 1.0f, 7000.0f);
  for (int i = 0; i < 20; ++i) level->tick(10.0 + 0.05 * i);
  EXPECT_GT(countNamed(*level, "[Cloud]"), 0);
}

}  // namespace
