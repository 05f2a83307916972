// Construction and destruction, music, window input, cursors and the network object.

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/app/core/test_state.h"

namespace {

// Tests that check what construction logs build application_c themselves; those that start from an
// existing core call makeCore, which empties the log first.
class Core : public core_fixture_c {};

TEST_F(Core, ConstructionBuildsServicesAndDestructionReleasesThemInOrder) {
  core = std::make_unique<application_c>(services, true);
  EXPECT_EQ(application_c::getInstance(), core.get());
  EXPECT_EQ(loading_progress_c::getCurrent(), core.get());
  // Entry "cursor 14" is the system hourglass, applied because SetUp cleared the configured one.
  // The 1 after "app object" is the safemode flag passed to the constructor.
  EXPECT_EQ(log, (call_log_t{"cursor 14", "app object 1", "profiles init"}));
  EXPECT_EQ(core->getCursorKind(), application_c::CURSOR_HOURGLASS);

  // The network object, the music stream and the loading bar exist only on demand. They are made
  // here so that destruction has something of each kind to release.
  core->getNetwork();
  core->playMusic("a.ogg");
  core->beginLoading("x", false);
  log.clear();
  core.reset();
  // The music stream goes before the application object that owns the sound services it came from,
  // and the network loses its callback before it is closed and deleted. Comparing the whole log
  // also fails on an extra or repeated release.
  const call_log_t expected = {"bar released",  "menu deleted", "in-game menu deleted",
                               "network callback cleared", "network close", "network deleted",
                               "profiles deleted", "intermission deleted", "music stop a.ogg",
                               "app object deleted", "filters cleared"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(application_c::getInstance(), nullptr);
  EXPECT_EQ(loading_progress_c::getCurrent(), nullptr);
}

TEST_F(Core, FailedConstructionDeletesTheApplicationObjectAndForgetsTheCore) {
  // The menu factory throws after the application object has been made, so the constructor is left
  // halfway. C++ then runs no application_c destructor, only those of the parts already built, yet
  // the instance pointer must still end up null.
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
  // With no core left, constructing a state has to throw, which shows that the failed core is no
  // longer reachable.
  EXPECT_THROW(test_state_c("menu", stateLog), std::logic_error);
}

TEST_F(Core, MusicByNameIgnoringCaseWithItsGainAfterEachTick) {
  makeCore();
  core->playMusic("Music/Theme.ogg");
  // The gain is set before playback starts, so the stream never begins at a wrong volume. 0.400000
  // is the fake application object's default musicVolume.
  EXPECT_EQ(log, (call_log_t{"music create Music/Theme.ogg", "music gain 0.400000",
                             "music play Music/Theme.ogg"}));
  log.clear();
  // The same name in another case is the same track: the stream keeps playing and is neither
  // recreated nor restarted.
  core->playMusic("MUSIC/THEME.OGG");
  EXPECT_TRUE(log.empty());

  services.appObject->musicVolume = 0.8f;
  core->tick();
  EXPECT_EQ(log, call_log_t{"music gain 0.800000"});

  log.clear();
  core->playMusic("music/battle.ogg");
  // The old stream is released before the new one is created, so its stop entry is the first in
  // the log.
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
  // The 21 passes try one entry more than fits. Pass 19 fills the last slot with key 0x41 + 19,
  // repeat 20 and wasDown true because 19 is odd; pass 20 is dropped.
  for (int i = 0; i < 21; ++i) {
    core->pushKeyDown(0x41 + i, 1 + i, i % 2 == 1);
    core->pushKeyUp(0x41 + i);
    core->pushChar(u'a' + i);
  }
  // If this press were stored, countKeyDown(0x41) below would give 2 instead of 1.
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
  EXPECT_EQ(core->findKeyDown(0x41 + 7), 7);
  EXPECT_EQ(core->findKeyDown(0x41 + 20), -1);
  EXPECT_FALSE(core->isAnyInput());  // keys do not count as window input

  core->tick();
  EXPECT_EQ(core->getKeyDownCount(), 0);
  EXPECT_EQ(core->getKeyUpCount(), 0);
  EXPECT_EQ(core->getCharCount(), 0);
  core->pushKeyDown(0x42, 1, false);
  core->pushKeyDown(0x42, 1, true);
  EXPECT_EQ(core->countKeyDown(0x42), 2);
  // With duplicates in one frame, findKeyDown gives the index of the first entry, while
  // countKeyDown counts both.
  EXPECT_EQ(core->findKeyDown(0x42), 0);
}

TEST_F(Core, MouseFlagsResetPerFrameButButtonStatesAndPositionStay) {
  makeCore();
  core->mouseMove(10, 20);
  core->rightButtonDown();
  core->mouseWheel(1.0f);
  core->mouseWheel(-0.5f);
  EXPECT_TRUE(core->isAnyInput());
  EXPECT_TRUE(core->isMouseMoved());
  // Index -1 asks about any button, 0 is the left and 1 the right. Wheel steps within a frame add
  // up: 1.0 - 0.5 = 0.5 notches.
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
  // An index beyond the known buttons answers false for both queries.
  EXPECT_FALSE(core->isButtonDown(3));
  EXPECT_FALSE(core->isButtonChanged(3));
}

// The frame's moves, presses and releases are kept in their order, each press and release with the
// position of the pointer then; moves in a row are one entry, the last position. The buffer holds
// INPUT_BUFFER_SIZE entries; later ones are left out while the flags and states still take them.
// The next frame starts empty.
TEST_F(Core, PointerEventsAreKeptInTheirOrderForOneFrame) {
  makeCore();
  typedef application_c::pointer_event_c event_t;
  // Writes each entry as "kind button x,y". Kind 0 is a move, 1 a press and 2 a release; button 0
  // is left, 1 right and 2 middle, and moves carry button 0.
  const auto entries = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < core->getPointerEventCount(); ++i) {
      const event_t e = core->getPointerEvent(i);
      out.push_back(std::to_string(e.kind) + " " + std::to_string(e.button) + " " + std::to_string(e.x) + "," +
                    std::to_string(e.y));
    }
    return out;
  };
  core->mouseMove(1, 2);
  core->mouseMove(3, 4);
  core->leftButtonDown();
  core->leftButtonUp();
  core->mouseMove(5, 6);
  core->middleButtonDown();
  core->rightButtonDown();
  core->mouseMove(7, 8);
  // Seven entries come from eight calls: the moves to 1,2 and 3,4 merge, but 5,6 and 7,8 stay
  // apart because button events lie between them.
  EXPECT_EQ((std::vector<std::string>{"0 0 3,4", "1 0 3,4", "2 0 3,4", "0 0 5,6", "1 2 5,6", "1 1 5,6", "0 0 7,8"}),
            entries());
  // Past the count: a move to where the pointer is.
  EXPECT_EQ(event_t::MOVE, core->getPointerEvent(7).kind);
  EXPECT_EQ(7, core->getPointerEvent(-1).x);

  core->tick();
  EXPECT_EQ(0, core->getPointerEventCount());
  // Even passes press and odd ones release, so a full buffer ends with BUTTON_UP as long as its
  // size is even. The button is then up, so isButtonDown(0) below can only be true through the
  // press that no longer fitted.
  for (int i = 0; i < application_c::INPUT_BUFFER_SIZE; ++i) i % 2 ? core->leftButtonUp() : core->leftButtonDown();
  core->mouseMove(9, 9);
  core->leftButtonDown();
  EXPECT_EQ(application_c::INPUT_BUFFER_SIZE, core->getPointerEventCount());
  EXPECT_EQ(event_t::BUTTON_UP, core->getPointerEvent(application_c::INPUT_BUFFER_SIZE - 1).kind);
  EXPECT_TRUE(core->isButtonDown(0));
  EXPECT_EQ(core->getMousePosition(), std::make_pair(9, 9));
}

TEST_F(Core, CursorKindsUseConfiguredCursorsOrSystemOnes) {
  makeCore();
  struct case_s {
    int kind;
    const char* expected;  // null: nothing applied
    int remembered;
  };
  // The order of the cases matters: the unknown kinds 7 and -1 apply nothing and leave the 2
  // remembered from the case before them.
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
  // Only kinds 1 and 2 have a configurable image; kind 0 still goes to the system cursor.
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
  // Closing again without a network object is allowed and does nothing.
  core->closeNetwork();
  EXPECT_TRUE(log.empty());
}

}  // namespace
