// Construction and destruction, music, window input, cursors and the network object.

#include <stdexcept>

#include "tests/app/core/test_state.h"

namespace {

class Core : public core_fixture_c {};

TEST_F(Core, ConstructionBuildsServicesAndDestructionReleasesThemInOrder) {
  core = std::make_unique<application_c>(services, true);
  EXPECT_EQ(application_c::getInstance(), core.get());
  EXPECT_EQ(loading_progress_c::getCurrent(), core.get());
  EXPECT_EQ(log, (call_log_t{"cursor 14", "app object 1", "profiles init"}));
  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_HOURGLASS);

  core->getNetwork();
  core->playMusic("a.ogg");
  core->beginLoading("x", false);
  log.clear();
  core.reset();
  const call_log_t expected = {"bar released",  "menu deleted", "in-game menu deleted",
                               "network callback cleared", "network close", "network deleted",
                               "profiles deleted", "intermission deleted", "music stop a.ogg",
                               "app object deleted", "filters cleared"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(application_c::getInstance(), nullptr);
  EXPECT_EQ(loading_progress_c::getCurrent(), nullptr);
}

TEST_F(Core, FailedConstructionDeletesTheApplicationObjectAndForgetsTheCore) {
  services.failMenu = true;
  try {
    application_c failed(services, false);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "menu failed");
  }
  EXPECT_EQ(calls("app object deleted").size(), 1u);
  EXPECT_EQ(application_c::getInstance(), nullptr);
  call_log_t stateLog;
  EXPECT_THROW(test_state_c("menu", stateLog), std::logic_error);
}

TEST_F(Core, MusicByNameIgnoringCaseWithItsGainAfterEachTick) {
  makeCore();
  core->playMusic("Music/Theme.ogg");
  EXPECT_EQ(log, (call_log_t{"music create Music/Theme.ogg", "music gain 0.400000",
                             "music play Music/Theme.ogg"}));
  log.clear();
  core->playMusic("MUSIC/THEME.OGG");
  EXPECT_TRUE(log.empty());

  services.appObject->musicVolume = 0.8f;
  core->tick();
  EXPECT_EQ(log, call_log_t{"music gain 0.800000"});

  log.clear();
  core->playMusic("music/battle.ogg");
  EXPECT_EQ(log.front(), "music stop Music/Theme.ogg");
  EXPECT_EQ(core->getMusicName(), "music/battle.ogg");

  log.clear();
  core->playMusic(nullptr);
  EXPECT_EQ(log, call_log_t{"music stop music/battle.ogg"});
  EXPECT_TRUE(core->getMusicName().empty());

  // Without a sound system nothing plays and nothing is remembered.
  services.appObject->sound.reset();
  core->playMusic("music/theme.ogg");
  EXPECT_TRUE(core->getMusicName().empty());
}

TEST_F(Core, InputBuffersKeepTwentyEntriesPerFrame) {
  makeCore();
  for (int i = 0; i < 21; ++i) {
    core->pushKeyDown(0x41 + i, 1 + i, i % 2 == 1);
    core->pushKeyUp(0x41 + i);
    core->pushChar(u'a' + i);
  }
  core->pushKeyDown(0x41, 1, false);  // beyond the cap as well
  EXPECT_EQ(core->getKeyDownCount(), 20);
  EXPECT_EQ(core->getKeyUpCount(), 20);
  EXPECT_EQ(core->getCharCount(), 20);
  int repeat = 0;
  bool wasDown = false;
  EXPECT_EQ(core->getKeyDown(19, &repeat, &wasDown), 0x41 + 19);
  EXPECT_EQ(repeat, 20);
  EXPECT_TRUE(wasDown);
  EXPECT_EQ(core->getKeyDown(20), 0);
  EXPECT_EQ(core->getKeyUp(19), 0x41 + 19);
  EXPECT_EQ(core->getKeyUp(20), 0);
  EXPECT_EQ(core->getChar(19), u'a' + 19);
  EXPECT_EQ(core->getChar(-1), 0);
  EXPECT_EQ(core->countKeyDown(0x41), 1);
  EXPECT_FALSE(core->isAnyInput());  // keys do not count as window input

  core->tick();
  EXPECT_EQ(core->getKeyDownCount(), 0);
  EXPECT_EQ(core->getKeyUpCount(), 0);
  EXPECT_EQ(core->getCharCount(), 0);
  core->pushKeyDown(0x42, 1, false);
  core->pushKeyDown(0x42, 1, true);
  EXPECT_EQ(core->countKeyDown(0x42), 2);
}

TEST_F(Core, MouseFlagsResetPerFrameButButtonStatesAndPositionStay) {
  makeCore();
  core->mouseMove(10, 20);
  core->rightButtonDown();
  core->mouseWheel(1.0f);
  core->mouseWheel(-0.5f);
  EXPECT_TRUE(core->isAnyInput());
  EXPECT_TRUE(core->isMouseMoved());
  EXPECT_TRUE(core->isButtonChanged(-1));
  EXPECT_TRUE(core->isButtonChanged(1));
  EXPECT_FALSE(core->isButtonChanged(0));
  EXPECT_TRUE(core->isButtonDown(1));
  EXPECT_TRUE(core->isWheelMoved());
  EXPECT_FLOAT_EQ(core->getWheelNotches(), 0.5f);

  core->tick();
  EXPECT_FALSE(core->isAnyInput());
  EXPECT_FALSE(core->isMouseMoved());
  EXPECT_FALSE(core->isButtonChanged(-1));
  EXPECT_FALSE(core->isButtonChanged(1));
  EXPECT_FALSE(core->isWheelMoved());
  EXPECT_FLOAT_EQ(core->getWheelNotches(), 0.0f);
  EXPECT_TRUE(core->isButtonDown(1));
  EXPECT_EQ(core->getMousePosition(), std::make_pair(10, 20));

  core->rightButtonUp();
  EXPECT_TRUE(core->isButtonChanged(1));
  EXPECT_FALSE(core->isButtonDown(1));
  EXPECT_FALSE(core->isButtonDown(3));
  EXPECT_FALSE(core->isButtonChanged(3));
}

TEST_F(Core, CursorKindsUseConfiguredCursorsOrSystemOnes) {
  makeCore();
  struct case_s {
    int kind;
    const char* expected;  // null: nothing applied
    int remembered;
  };
  const case_s systemCases[] = {{0, "cursor 0", 0}, {1, "cursor 2", 1}, {2, "cursor 14", 2},
                                {7, nullptr, 2}, {-1, nullptr, 2}};
  for (const auto& c : systemCases) {
    log.clear();
    core->setCursor(c.kind);
    EXPECT_EQ(log, c.expected ? call_log_t{c.expected} : call_log_t{}) << c.kind;
    EXPECT_EQ(core->getCursorKind(), c.remembered);
  }
  startup_values_c::get().arrowCursor = std::make_unique<fake_cursor_c>(log, "arrow image");
  startup_values_c::get().hourglassCursor = std::make_unique<fake_cursor_c>(log, "hourglass image");
  log.clear();
  core->setCursor(1);
  core->setCursor(2);
  core->setCursor(0);
  EXPECT_EQ(log, (call_log_t{"cursor arrow image", "cursor hourglass image", "cursor 0"}));
  core.reset();  // the core deletes the configured cursors
  EXPECT_EQ(startup_values_c::get().arrowCursor, nullptr);
  EXPECT_EQ(startup_values_c::get().hourglassCursor, nullptr);
}

TEST_F(Core, NetworkIsMadeOnFirstUseAndClosedOnRequest) {
  makeCore();
  network_object_c* first = core->getNetwork();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(core->getNetwork(), first);
  EXPECT_EQ(log, call_log_t{"network open 1"});
  log.clear();
  core->closeNetwork();
  EXPECT_EQ(log, (call_log_t{"network callback cleared", "network close", "network deleted"}));
  log.clear();
  core->closeNetwork();
  EXPECT_TRUE(log.empty());
}

}  // namespace
