// The GUI application: page history, lifecycle, event scripts, sounds, registry values, input
// settings and the conversion between screen pixels and page coordinates.

#include "tests/ui/gui/gui_fixture.h"

#include <cmath>
#include <limits>
#include <optional>

#include "app/sound/sound_source.h"
#include "foundation/script/script.h"
#include "platform/window/input_settings.h"
#include "render/font/font_instance.h"
#include "foundation/text/registry_key.h"
#include "render/image/bgra.h"
#include "render/image/shared_image.h"
#include "render/image/texture_image.h"
#include "tests/app/clock/fake_counter.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/render/font/font_test_support.h"

using namespace gui_test;

namespace {

// Checks the GUI application from outside: each test drives it by calls, input and scripts, then
// compares its state, its notes or its log. Scripts and probe widgets append to one notes list in
// the order they run, and takeNotes hands that list over and empties it, so an expected list
// covers just what ran since the last call. The fixtures add what a group needs: pages with noting
// scripts, registry names, or a recording renderer whose viewport sets the conversion between
// screen and page. Font registration, script time limits and the sound counter outlive a test, so
// a test that changes them puts them back.
class GuiApplication : public gui_test_c {};

// --- Page history.

TEST_F(GuiApplication, HistoryGoesBackAndForwardOverPagesLeftByJumps) {
  // The constructor adds the page to the application, which then owns it, so the tests make pages
  // with new and delete only those they take away.
  gui_page_c* a = new gui_page_c("A", app_.get());
  gui_page_c* b = new gui_page_c("B", app_.get());
  gui_page_c* c = new gui_page_c("C", app_.get());
  gui_page_c* d = new gui_page_c("D", app_.get());
  ASSERT_EQ(a, app_->getCurrentPage());  // the first page added becomes current
  app_->jumpToPage(b);
  app_->jumpToPage(c);
  // A jump records the page it leaves, not the one it goes to: A and B are in the list, while C is
  // current and not recorded. The position is the index where the next page left goes in.
  ASSERT_EQ((std::vector<gui_page_c*>{a, b}), app_->getHistory());
  ASSERT_EQ(2, app_->getHistoryPosition());

  // The state expected after one step. The steps build on each other, so a new one changes what
  // all later ones must expect.
  struct step_s {
    const char* what;
    gui_page_c* current;
    std::vector<gui_page_c*> history;
    int position;
  };
  // Back and forward move the position by one and show the entry found there, and do nothing at
  // either end. A jump inserts the page it leaves at the position and moves the position past it.
  // From B at position 1 in {A, B}, the jump to D gives {A, B, B} and position 2.
  const step_s steps[] = {
      {"back", b, {a, b}, 1},
      {"back", a, {a, b}, 0},
      {"back", a, {a, b}, 0},  // nothing before the first entry
      {"forward", b, {a, b}, 1},
      {"forward", b, {a, b}, 1},  // C was never recorded
      {"jump D", d, {a, b, b}, 2},  // inserted at the position; the entry behind it stays
      {"jump D", d, {a, b, b}, 2},  // the current page is not recorded again
      {"back", b, {a, b, b}, 1},
      {"back", a, {a, b, b}, 0},
      {"jump C", c, {a, a, b, b}, 1},  // in front of every entry
      {"forward", b, {a, a, b, b}, 2},
      {"forward", b, {a, a, b, b}, 3},
      {"forward", b, {a, a, b, b}, 3},
      {"jump none", nullptr, {a, a, b, b, b}, 4},
      {"back", b, {a, a, b, b, b}, 3},
  };
  for (const step_s& step : steps) {
    const std::string what = step.what;
    if (what == "back") app_->goBack();
    if (what == "forward") app_->goForward();
    if (what == "jump C") app_->jumpToPage(c);
    if (what == "jump D") app_->jumpToPage(d);
    if (what == "jump none") app_->jumpToPage(nullptr);
    EXPECT_EQ(step.current, app_->getCurrentPage()) << what;
    EXPECT_EQ(step.history, app_->getHistory()) << what;
    EXPECT_EQ(step.position, app_->getHistoryPosition()) << what;
  }
}

// The history keeps the last 256 pages left: a menu script jumping between two pages a million
// times a click kept 16 MB more at each click. The oldest goes, also when a jump records a page
// in front of entries it went back over.
TEST_F(GuiApplication, TheHistoryKeepsTheLast256PagesLeft) {
  // The numbers below are worked out for a limit of 256, so the test stops here if the limit
  // changes.
  ASSERT_EQ(256u, gui_application_c::MAX_PAGE_HISTORY);
  gui_page_c* a = new gui_page_c("A", app_.get());
  gui_page_c* b = new gui_page_c("B", app_.get());
  gui_page_c* c = new gui_page_c("C", app_.get());
  // 1000 jumps from A: the pages left are A, B, A, B, ..., of which the last 256 stay.
  for (int i = 0; i < 500; ++i) {
    app_->jumpToPage(b);
    app_->jumpToPage(a);
  }
  // The last jump left B, so the 256 entries kept are 128 pairs of A and B, with A at the even
  // indices.
  std::vector<gui_page_c*> expected;
  for (int i = 0; i < 128; ++i) expected.insert(expected.end(), {a, b});
  EXPECT_EQ(expected, app_->getHistory());
  // The position stands behind the last entry, as after any jump made at the end of the history.
  EXPECT_EQ(256, app_->getHistoryPosition());
  // Ten back, then a jump: C enters at the position and the oldest entry goes.
  for (int i = 0; i < 10; ++i) app_->goBack();
  // Ten steps back lead from position 256 to 246, an even index, hence A.
  EXPECT_EQ(a, app_->getCurrentPage());
  app_->jumpToPage(c);
  // The same two steps on the expected list: A, the page left, goes in at 246 and makes 257
  // entries, then the first one is dropped.
  expected.insert(expected.begin() + 246, a);
  expected.erase(expected.begin());
  EXPECT_EQ(expected, app_->getHistory());
  // The insertion moves the position to 247, and dropping an entry in front of it brings it back
  // to 246.
  EXPECT_EQ(246, app_->getHistoryPosition());
  // Back over all of it: the first entry kept is the last one reached.
  for (int i = 0; i < 300; ++i) app_->goBack();
  // The first A was dropped, so the list now begins with B. Going back 300 times is more than the
  // 246 steps there are, and the rest do nothing.
  EXPECT_EQ(b, app_->getCurrentPage());
  EXPECT_EQ(0, app_->getHistoryPosition());
}

TEST_F(GuiApplication, PagesOfAnotherApplicationAreRefused) {
  gui_application_c other("Other");
  gui_page_c* mine = new gui_page_c("Mine", app_.get());
  // This page belongs to the other application, which adds it to its own list and deletes it.
  gui_page_c* theirs = new gui_page_c("Theirs", &other);
  EXPECT_EQ(nullptr, app_->addPage(theirs));
  EXPECT_EQ(nullptr, app_->removePage(theirs));
  EXPECT_EQ(nullptr, app_->addPage(nullptr));
  // A refused jump leaves the current page as it was.
  app_->jumpToPage(theirs);
  EXPECT_EQ(mine, app_->getCurrentPage());
  EXPECT_EQ(1, app_->getPageCount());
  // Adding a page twice keeps one entry, so the application deletes it once.
  EXPECT_EQ(mine, app_->addPage(mine));
  EXPECT_EQ(1, app_->getPageCount());
  EXPECT_EQ(mine, app_->getPage(0));
  EXPECT_EQ(nullptr, app_->getPage(1));
  EXPECT_EQ(nullptr, app_->getPage(-1));
}

TEST_F(GuiApplication, DeletingAPageTakesItOutOfTheListAndTheHistory) {
  gui_page_c* a = new gui_page_c("A", app_.get());
  gui_page_c* b = new gui_page_c("B", app_.get());
  new gui_page_c("C", app_.get());
  app_->jumpToPage(b);
  delete a;  // recorded in the history
  // The jump to B had recorded A alone. Its entry goes with the page, or going back would show a
  // deleted page, and the position falls from 1 to 0 with it.
  EXPECT_TRUE(app_->getHistory().empty());
  EXPECT_EQ(0, app_->getHistoryPosition());
  EXPECT_EQ(2, app_->getPageCount());
  delete b;  // the current page
  // No other page takes the place of a deleted current page, although C is still in the list.
  EXPECT_EQ(nullptr, app_->getCurrentPage());
  EXPECT_TRUE(app_->getHistory().empty());
  app_->goBack();
  EXPECT_EQ(nullptr, app_->getCurrentPage());
}

// --- Lifecycle.

class GuiLifecycle : public gui_test_c {
protected:
  // Each script and the probe widget write to the notes, so the tests can read the order of all
  // events from one list. Main is made first and is therefore the current page, and the widget
  // covers (20, 20), the point most tests move the mouse to.
  void SetUp() override {
    gui_test_c::SetUp();
    app_->setScript(gui_application_c::SCRIPT_STARTUP, "note(this, 'startup')");
    app_->setScript(gui_application_c::SCRIPT_SHUTDOWN, "note(this, 'shutdown')");
    main_ = new gui_page_c("Main", app_.get());
    notePageEvents(main_);
    go_ = new probe_widget_c("Go", main_, nullptr, &notes_);
    go_->setRect(10, 10, 50, 30);
    noteWidgetEvents(go_);
    other_ = new gui_page_c("Other", app_.get());
    notePageEvents(other_);
    app_->setMusic(writeSound("music.wav").c_str());
    for (int i = 0; i < 3; ++i) app_->setSound(i, writeSound("sound" + std::to_string(i) + ".wav").c_str());
  }

  gui_page_c* main_ = nullptr;
  gui_page_c* other_ = nullptr;
  probe_widget_c* go_ = nullptr;
};

TEST_F(GuiLifecycle, InputBeforeTheStartIsIgnoredButTheMousePositionIsKept) {
  app_->mouseMove(20, 20);
  app_->mouseDown(1);
  app_->mouseUp(1);
  app_->mouseWheel(2);
  app_->keyDown({65, 1, false});
  app_->keyUp(65);
  app_->charInput(u'a');
  app_->update();
  app_->playSound(widget_c::SOUND_CLICK);
  EXPECT_EQ(notes_t(), takeNotes());
  EXPECT_EQ(20, app_->getLastMouseX());
  EXPECT_EQ(20, app_->getLastMouseY());
  EXPECT_FALSE(app_->getMusic()->isPlaying());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(app_->getSound(i)->isPlaying()) << i;
  // The position is stored before the start, but no widget is looked up for it yet.
  EXPECT_EQ(nullptr, main_->getHovered());

  app_->start();
  // The start plays the music, runs "On Startup", shows the current page and finds the widget
  // under the position kept.
  EXPECT_TRUE(app_->getMusic()->isPlaying());
  EXPECT_EQ((notes_t{"Menu startup", "Main preload", "Main show", "Go enter"}), takeNotes());
  EXPECT_EQ(go_, main_->getHovered());
  EXPECT_TRUE(app_->getSound(widget_c::SOUND_ENTER)->isPlaying());
}

// The mouse is moved after the start here, so the enter event comes from the move and not from the
// start.
TEST_F(GuiLifecycle, InputAfterTheStartReachesTheTopLevelWidgets) {
  app_->start();
  takeNotes();
  app_->mouseMove(20, 20);
  app_->mouseWheel(-1);
  app_->keyDown({65, 1, false});
  app_->keyUp(65);
  app_->charInput(u'a');
  app_->update();
  app_->mouseDown(2);
  app_->mouseUp(2);  // the right button clicks nothing
  app_->mouseDown(1);
  // Asked between press and release: the click sound already plays on the press, while the click
  // event comes with the release.
  EXPECT_TRUE(app_->getSound(widget_c::SOUND_CLICK)->isPlaying());
  app_->mouseUp(1);
  EXPECT_EQ((notes_t{"Go enter", "Go wheel -1", "Go key down 65", "Go key up 65", "Go char 97", "Go update",
                     "Go down 2", "Go down 1", "Go click"}),
            takeNotes());
}

TEST_F(GuiLifecycle, ShutdownHidesStopsTheMusicAndForgetsTheHistory) {
  app_->start();
  app_->jumpToPage(other_);
  app_->jumpToPage(main_);
  takeNotes();
  // Main was left by the first jump and Other by the second, which makes two entries for the
  // shutdown to drop.
  ASSERT_EQ(2u, app_->getHistory().size());

  app_->shutdown();
  // The page is hidden before the application's own script runs.
  EXPECT_EQ((notes_t{"Main hide", "Menu shutdown"}), takeNotes());
  EXPECT_FALSE(app_->getMusic()->isPlaying());
  EXPECT_TRUE(app_->getHistory().empty());
  EXPECT_EQ(0, app_->getHistoryPosition());
  EXPECT_FALSE(app_->isStarted());
  EXPECT_EQ(main_, app_->getCurrentPage());  // a later start shows it again

  app_->shutdown();  // not started: nothing
  EXPECT_EQ(notes_t(), takeNotes());
  // A point outside the widget, so that the second start brings no enter event into the notes.
  app_->mouseMove(100, 100);
  app_->start();
  EXPECT_TRUE(app_->getMusic()->isPlaying());
  EXPECT_EQ((notes_t{"Menu startup", "Main preload", "Main show"}), takeNotes());
  app_->start();  // already started: nothing
  EXPECT_EQ(notes_t(), takeNotes());
}

TEST_F(GuiLifecycle, JumpsWhileStartedHideThenPreloadAndShow) {
  app_->mouseMove(20, 20);
  app_->start();
  takeNotes();
  app_->jumpToPage(other_);
  // The widget under the mouse gets no leave event when its page is hidden.
  EXPECT_EQ((notes_t{"Main hide", "Other preload", "Other show"}), takeNotes());
  app_->goBack();
  // The mouse has not moved. Showing the page looks for the widget under the stored position
  // again, hence the new enter event.
  EXPECT_EQ((notes_t{"Other hide", "Main preload", "Main show", "Go enter"}), takeNotes());
  // The page that is current runs its events again.
  app_->jumpToPage(main_);
  // Hiding also forgets the hovered widget, so the same page shown again enters it once more.
  EXPECT_EQ((notes_t{"Main hide", "Main preload", "Main show", "Go enter"}), takeNotes());
}

TEST_F(GuiLifecycle, BeforeTheStartPageSwitchesRunNoScripts) {
  app_->mouseMove(20, 20);
  // The jump records Main and going back returns to it. Going forward finds nothing, since Other
  // was not recorded. The jump to no page records Main again, so the last step back reaches Main
  // and not a null page.
  app_->jumpToPage(other_);
  app_->goBack();
  app_->goForward();
  app_->jumpToPage(nullptr);
  app_->goBack();
  EXPECT_EQ(notes_t(), takeNotes());
  EXPECT_EQ(main_, app_->getCurrentPage());
  EXPECT_EQ(nullptr, main_->getHovered());
}

TEST_F(GuiLifecycle, RemovingTheCurrentPageWhileStartedHidesIt) {
  app_->start();
  app_->jumpToPage(other_);
  takeNotes();
  EXPECT_EQ(other_, app_->removePage(other_));
  EXPECT_EQ((notes_t{"Other hide"}), takeNotes());
  EXPECT_EQ(nullptr, app_->getCurrentPage());
  // The jump had recorded Main, so taking out the current page while started empties the whole
  // history and not just its own entries.
  EXPECT_TRUE(app_->getHistory().empty());
  EXPECT_EQ(1, app_->getPageCount());
  // It was hidden when it was removed, and deleting it runs no second hide event.
  delete other_;  // removed pages belong to the caller
  EXPECT_EQ(notes_t(), takeNotes());
}

TEST_F(GuiLifecycle, TheDestructorShutsDown) {
  app_->start();
  takeNotes();
  // The notes belong to the fixture, so they can still be read after the application is gone. The
  // page pointers of the fixture can't be used from here on.
  app_.reset();
  EXPECT_EQ((notes_t{"Main hide", "Menu shutdown"}), takeNotes());
}

// state(): notes what a script sees of its application, as "started <0|1> music <0|1> history <n>".
int noteApplicationState(lua_State* _state) {
  return scriptGuard(_state, [&] {
    // The application and the notes list come as the two values bound to the function, in the
    // order in which the test pushes them. Both are plain pointers and must outlive the script
    // state's use of the function.
    gui_application_c* app = static_cast<gui_application_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
    notes_t* notes = static_cast<notes_t*>(lua_touserdata(_state, lua_upvalueindex(2)));
    // An application without music has no source, which counts as not playing.
    const bool music = app->getMusic() && app->getMusic()->isPlaying();
    notes->push_back(std::string("started ") + (app->isStarted() ? "1" : "0") + " music " + (music ? "1" : "0") +
                     " history " + std::to_string(app->getHistory().size()));
    // The number of results handed to the script: none.
    return 0;
  });
}

TEST_F(GuiLifecycle, ScriptsSeeTheMusicPlayingFromTheStartToTheEndOfTheShutdown) {
  lua_State* state = app_->getScriptState();
  lua_pushlightuserdata(state, app_.get());
  lua_pushlightuserdata(state, &notes_);
  // Takes both pointers off the stack and binds them to the function, the application as value 1
  // and the notes as value 2. Setting the global then takes the function off as well, so the stack
  // is as before.
  lua_pushcclosure(state, noteApplicationState, 2);
  lua_setglobal(state, "state");
  app_->setScript(gui_application_c::SCRIPT_STARTUP, "note(this, 'startup') state()");
  app_->setScript(gui_application_c::SCRIPT_SHUTDOWN, "note(this, 'shutdown') state()");
  // Replaces the noting script of the fixture, so this event writes two notes: its name and the
  // state it sees.
  other_->setScript(gui_page_c::SCRIPT_HIDE, "note('Other hide') state()");

  // The music starts before "On Startup".
  app_->start();
  // The application already counts as started while its startup script runs, and no jump was made,
  // so the history is empty.
  EXPECT_EQ((notes_t{"Menu startup", "started 1 music 1 history 0", "Main preload", "Main show"}), takeNotes());
  app_->jumpToPage(other_);
  takeNotes();
  // The shutdown hides the page and runs "On Shutdown" while still started, with the music on and
  // the history kept; only then it stops the music and forgets the history.
  app_->shutdown();
  EXPECT_EQ((notes_t{"Other hide", "started 1 music 1 history 1", "Menu shutdown", "started 1 music 1 history 1"}),
            takeNotes());
  EXPECT_FALSE(app_->isStarted());
  EXPECT_FALSE(app_->getMusic()->isPlaying());
  EXPECT_TRUE(app_->getHistory().empty());
}

// --- Sounds.

TEST_F(GuiApplication, SoundsAreTwoDimensionalWithTheirGainsAndMixLevels) {
  // The gains are set before there are any sources, so this also checks that they are kept and
  // given to sources made later. They are limited to 0 to 1: 1.5 becomes 1 and -1 becomes 0.
  app_->setMusicGain(1.5f);
  app_->setSoundGain(-1.0f);
  app_->setMusic(writeSound("music.wav").c_str());
  app_->setSound(widget_c::SOUND_LEAVE, writeSound("leave.wav").c_str());
  sound_source_c* music = app_->getMusic();
  sound_source_c* leave = app_->getSound(widget_c::SOUND_LEAVE);
  ASSERT_NE(nullptr, music);
  ASSERT_NE(nullptr, leave);
  EXPECT_TRUE(music->isTwoDimensional());
  EXPECT_TRUE(music->isStreamed());
  EXPECT_TRUE(music->isLooping());
  EXPECT_EQ(1.0f, music->getGain());
  EXPECT_EQ(1.0f, music->getPriority());
  EXPECT_TRUE(leave->isTwoDimensional());
  EXPECT_FALSE(leave->isStreamed());
  EXPECT_FALSE(leave->isLooping());
  EXPECT_EQ(0.0f, leave->getGain());
  EXPECT_EQ(0.9f, leave->getPriority());
  EXPECT_EQ(nullptr, app_->getSound(widget_c::SOUND_ENTER));

  app_->setSoundGain(0.25f);
  // Not a number fails every comparison, so a plain limit to 0 to 1 could let it through. It must
  // end as silence. The sources already exist here, so the new gains have to reach them too.
  app_->setMusicGain(std::nanf(""));
  EXPECT_EQ(0.25f, leave->getGain());
  EXPECT_EQ(0.0f, music->getGain());

  // Out-of-range indices and empty paths.
  app_->setSound(3, writeSound("extra.wav").c_str());
  app_->setSound(-1, writeSound("extra.wav").c_str());
  EXPECT_EQ(nullptr, app_->getSound(3));
  app_->start();
  // Asked after the start, since before it no sound plays whatever the index is.
  app_->playSound(3);
  app_->playSound(-1);
  app_->setSound(widget_c::SOUND_LEAVE, "");
  EXPECT_EQ(nullptr, app_->getSound(widget_c::SOUND_LEAVE));
  app_->setMusic(nullptr);
  EXPECT_EQ(nullptr, app_->getMusic());
}

TEST_F(GuiApplication, PlayingASoundAgainStartsItFromItsStart) {
  // A sound counter the test moves by hand, in microseconds; sources made from now on read it.
  fake_counter_c hand(1000000, 1000000);
  // Must come before setSound, as a source reads the counter that is set when it is made.
  setSoundCounter(&hand);
  app_->setSound(widget_c::SOUND_CLICK, writeSound("click.wav").c_str());  // one second long
  sound_source_c* click = app_->getSound(widget_c::SOUND_CLICK);
  app_->start();
  app_->playSound(widget_c::SOUND_CLICK);
  hand.counter += 600000;
  ASSERT_TRUE(click->isPlaying());
  EXPECT_NEAR(0.6, click->getPlayPosition(), 1e-9);
  // Played again while it still plays: back to the start, so it plays a whole second more.
  app_->playSound(widget_c::SOUND_CLICK);
  // The steps show the restart: 0.6 s after the second play the sound still runs, though 1.2 s
  // have passed since the first and the file lasts 1 s. After another 0.6 s the second play is
  // over as well.
  EXPECT_TRUE(click->isPlaying());
  EXPECT_NEAR(0.0, click->getPlayPosition(), 1e-9);
  hand.counter += 600000;
  EXPECT_TRUE(click->isPlaying());
  hand.counter += 600000;
  EXPECT_FALSE(click->isPlaying());
  // The source reads the hand counter: release it before the counter goes.
  app_->setSound(widget_c::SOUND_CLICK, "");
  // The counter set here is shared by all sources made later, and the local one ends with the
  // test.
  setSoundCounter(&frozenClock);
}

TEST_F(GuiApplication, MusicSetWhileStartedPlaysAtOnce) {
  app_->start();
  app_->setMusic(writeSound("music.wav").c_str());
  EXPECT_TRUE(app_->getMusic()->isPlaying());
}

TEST_F(GuiApplication, AnUnreadableSoundFileLogsOneLineAndPlaysNothing) {
  const std::string path = writeFile("noise.wav", {'n', 'o', 't', ' ', 'a', ' ', 's', 'o', 'u', 'n', 'd'});
  log_capture_c log;
  app_->setSound(widget_c::SOUND_CLICK, path.c_str());
  // The line is written when the sound is set, not when it is played.
  EXPECT_EQ(1, log.lines()) << log.str();
  EXPECT_NE(std::string::npos, log.str().find("noise.wav")) << log.str();
  app_->start();
  app_->playSound(widget_c::SOUND_CLICK);
  sound_source_c* sound = app_->getSound(widget_c::SOUND_CLICK);
  // The source is kept even though its file can't be read. It just has no decoder, so a sound that
  // is not null is no sign that it can be heard.
  ASSERT_NE(nullptr, sound);
  EXPECT_EQ(nullptr, sound->getDecoder());
  EXPECT_EQ(1, log.lines()) << log.str();
}

TEST_F(GuiApplication, AMissingSoundFileLogsOneLineAndPlaysNothing) {
  const std::string path = (folder_ / "missing.wav").string();
  log_capture_c log;
  app_->setSound(widget_c::SOUND_ENTER, path.c_str());
  app_->setMusic((folder_ / "missing music.ogg").string().c_str());
  EXPECT_EQ(2, log.lines()) << log.str();
  EXPECT_NE(std::string::npos, log.str().find("missing.wav")) << log.str();
  app_->start();
  app_->playSound(widget_c::SOUND_ENTER);
  for (sound_source_c* sound : {app_->getSound(widget_c::SOUND_ENTER), app_->getMusic()}) {
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(nullptr, sound->getDecoder());
  }
  // Neither the start, which plays the music, nor playing the sound adds a line to the two written
  // when the paths were set.
  EXPECT_EQ(2, log.lines()) << log.str();
}

// --- Event scripts.

TEST_F(GuiApplication, AScriptRunsWithThisAndTheChunkNamedByObjectAndEvent) {
  // No function named stop exists, so the script fails at its second statement, after the first
  // has noted its object name.
  EXPECT_FALSE(app_->runEventScript("Main", "On Show", "note(this); stop()"));
  EXPECT_EQ((notes_t{"Main"}), takeNotes());

  log_capture_c log;
  // The chunk name joins object and event with a colon. If one of them is empty or null, the other
  // stands alone, and a script run without either gets the application's name.
  EXPECT_FALSE(app_->runEventScript("Start", "On Click", "stop()"));
  EXPECT_FALSE(app_->runEventScript("", "On Preload", "stop()"));
  EXPECT_FALSE(app_->runEventScript("Options", nullptr, "stop()"));
  EXPECT_FALSE(app_->runScript("stop()"));
  EXPECT_EQ("[string \"Start:On Click\"]:1: attempt to call global 'stop' (a nil value)\n"
            "[string \"On Preload\"]:1: attempt to call global 'stop' (a nil value)\n"
            "[string \"Options\"]:1: attempt to call global 'stop' (a nil value)\n"
            "[string \"Menu\"]:1: attempt to call global 'stop' (a nil value)\n",
            log.str());
}

// A menu file's script that is a precompiled chunk (its header, cut at the first NUL as the menu
// keeps its scripts) is refused before the interpreter reads it: the menus run Lua source only.
TEST_F(GuiApplication, APrecompiledEventScriptIsRefused) {
  log_capture_c log;
  // Lua marks a precompiled chunk by an escape character and the letters Lua, followed by the
  // version byte, 0x51 for 5.1. The message has no [string "..."] part, as the interpreter never
  // gets to load the text.
  EXPECT_FALSE(app_->runEventScript("Start", "On Click", "\x1bLua\x51"));
  EXPECT_EQ("Start:On Click: a precompiled chunk is not loaded; scripts are Lua source\n", log.str());
}

TEST_F(GuiLifecycle, EveryEventScriptRunsUnderItsObjectAndEventName) {
  // Each script fails, so the log holds its chunk name.
  for (int i = 0; i < 2; ++i) app_->setScript(i, "stop()");
  for (int i = 0; i < 3; ++i) {
    main_->setScript(i, "stop()");
    go_->setScript(i, "stop()");
  }
  log_capture_c log;
  app_->start();
  app_->mouseMove(20, 20);
  // Still over the same widget, so the log must not hold a second enter event.
  app_->mouseMove(21, 21);
  // The release alone makes the click. No press comes before it.
  app_->mouseUp(1);
  app_->mouseMove(0, 0);
  app_->shutdown();
  // All eight messages end alike, so the expected log differs only in the chunk names and their
  // order.
  const std::string error = "]:1: attempt to call global 'stop' (a nil value)\n";
  EXPECT_EQ("[string \"Menu:On Startup\"" + error + "[string \"Main:On Preload\"" + error +
                "[string \"Main:On Show\"" + error + "[string \"Go:On Enter\"" + error +
                "[string \"Go:On Click\"" + error + "[string \"Go:On Leave\"" + error +
                "[string \"Main:On Hide\"" + error + "[string \"Menu:On Shutdown\"" + error,
            log.str());
  EXPECT_STREQ("On Startup", gui_application_c::STARTUP_EVENT);
  EXPECT_STREQ("On Shutdown", gui_application_c::SHUTDOWN_EVENT);
  EXPECT_STREQ("On Preload", gui_page_c::PRELOAD_EVENT);
  EXPECT_STREQ("On Show", gui_page_c::SHOW_EVENT);
  EXPECT_STREQ("On Hide", gui_page_c::HIDE_EVENT);
  EXPECT_STREQ("On Enter", widget_c::ENTER_EVENT);
  EXPECT_STREQ("On Leave", widget_c::LEAVE_EVENT);
  EXPECT_STREQ("On Click", widget_c::CLICK_EVENT);
}

TEST_F(GuiApplication, ASyntaxErrorIsLoggedAndLeavesThisNil) {
  log_capture_c log;
  // The closing parenthesis is missing, so the script is not compiled and none of it runs.
  EXPECT_FALSE(app_->runEventScript("Main", "On Show", "note(this"));
  EXPECT_EQ(1, log.lines());
  EXPECT_EQ(0u, log.str().find("[string \"Main:On Show\"]:1: ")) << log.str();
  // An empty object name doesn't touch the global, so the script reads what the failed one left
  // behind: nil, not Main.
  EXPECT_TRUE(app_->runEventScript("", "On Show", "note(this)"));
  EXPECT_EQ((notes_t{"nil"}), takeNotes());
}

TEST_F(GuiApplication, AnEmptyObjectNameLeavesThisAlone) {
  // Set by a script here, to tell a value left alone from one that is cleared.
  EXPECT_TRUE(app_->runEventScript("", "", "this = 'kept'"));
  EXPECT_TRUE(app_->runEventScript("", "On Preload", "note(this)"));
  EXPECT_TRUE(app_->runEventScript(nullptr, nullptr, "note(this)"));
  EXPECT_EQ((notes_t{"kept", "kept"}), takeNotes());
  // An object name sets it for its script and clears it afterwards.
  EXPECT_TRUE(app_->runEventScript("Go", "On Enter", "note(this)"));
  EXPECT_TRUE(app_->runEventScript("", "On Preload", "note(this)"));
  EXPECT_EQ((notes_t{"Go", "nil"}), takeNotes());
}

// All events share one script state, so a global set by one event is seen by the next: 1 from A,
// raised to 2 by B and read by C.
TEST_F(GuiApplication, GlobalsPersistBetweenEventsAndAnEmptyScriptSucceeds) {
  EXPECT_TRUE(app_->runEventScript("A", "On Show", "count = 1"));
  EXPECT_TRUE(app_->runEventScript("B", "On Hide", "count = count + 1"));
  EXPECT_TRUE(app_->runEventScript("C", "On Click", "note(count)"));
  EXPECT_EQ((notes_t{"2"}), takeNotes());
  log_capture_c log;
  // An empty or missing script counts as success and logs nothing, so callers need not ask first
  // whether an event has one.
  EXPECT_TRUE(app_->runEventScript("C", "On Click", ""));
  EXPECT_TRUE(app_->runEventScript("C", "On Click", nullptr));
  EXPECT_EQ("", log.str());
}

TEST_F(GuiApplication, AnExceptionOfARegisteredFunctionIsLoggedAndTheNextEventRuns) {
  lua_State* state = app_->getScriptState();
  // The height of the stack before the failing call. It must be the same afterwards, or each
  // failing event would leave values on a state that lives as long as the application.
  const int top = lua_gettop(state);
  log_capture_c log;
  // The registered function throws a C++ exception. It ends the script there, so the last note is
  // not written, and its text becomes the one line in the log.
  EXPECT_FALSE(app_->runEventScript("Go", "On Click", "note('before'); fail(); note('after')"));
  EXPECT_NE(std::string::npos, log.str().find("the widget list is gone")) << log.str();
  EXPECT_EQ(1, log.lines());
  EXPECT_EQ(top, lua_gettop(state));
  EXPECT_TRUE(app_->runEventScript("Go", "On Click", "note(this, 'next')"));
  EXPECT_EQ((notes_t{"before", "Go next"}), takeNotes());
  EXPECT_EQ(top, lua_gettop(state));
}

// The state's own allocator, refusing blocks above one megabyte while installed.
struct capped_allocator_s {
  // The allocator the state had before, which does the real work.
  lua_Alloc allocate;
  // The data pointer that allocator expects as its first argument.
  void* data;
};

// Follows the contract of a Lua allocator: null means that the block can't be had, and a new size
// of 0 frees it. Frees are below the cap and so always reach the state's own allocator, which must
// release the blocks it gave out.
void* cappedAllocate(void* _data, void* _block, size_t _oldSize, size_t _newSize) {
  const capped_allocator_s* own = static_cast<const capped_allocator_s*>(_data);
  if (_newSize > (size_t(1) << 20)) return nullptr;
  return own->allocate(own->data, _block, _oldSize, _newSize);
}

TEST_F(GuiApplication, AMemoryErrorLogsTheInterpretersMessage) {
  lua_State* state = app_->getScriptState();
  capped_allocator_s own{};
  // The call returns the present allocator and stores its data pointer through the second
  // argument. Both are needed to forward calls and to put it back.
  own.allocate = lua_getallocf(state, &own.data);
  lua_setallocf(state, cappedAllocate, &own);
  {
    log_capture_c log;
    // Eight bytes doubled 17 times make 1 MB, which together with the string's header is above the
    // cap, so the loop fails before its 20 rounds are over. That is far below the host's own
    // memory limit, so the message is the interpreter's.
    EXPECT_FALSE(app_->runEventScript("Go", "On Click", "local s = 'xxxxxxxx' for i = 1, 20 do s = s .. s end"));
    EXPECT_EQ("not enough memory\n", log.str());
    EXPECT_TRUE(app_->runEventScript("Go", "On Click", "note(this, 'next')"));
    EXPECT_EQ((notes_t{"Go next"}), takeNotes());
  }
  // The cap's data is a local of this test while the state lives on, so the old allocator must be
  // back before the function ends. The checks above are all EXPECT for that reason to hold: a
  // failing ASSERT would return before this line.
  lua_setallocf(state, own.allocate, own.data);
}

// Event scripts run under the call watch of the script host: one that never returns is stopped
// after the call limit, or at once while the game is asked to close, and logged with its object
// and event; the next event runs.
TEST_F(GuiApplication, AnEventScriptThatNeverReturnsIsStoppedAndLogged) {
  // Shortens the limits for this test and restores them in the destructor, so later tests get the
  // usual ones even if this one returns early.
  struct limits_s {
    limits_s() { script_c::setTimeLimits(0.5, 0.5); }
    ~limits_s() {
      script_c::setTimeLimits(script_c::CALL_TIME_LIMIT, script_c::SET_UP_TIME_LIMIT);
      script_c::setCloseCheck(nullptr);
    }
  } limits;
  // Static because the check below is a lambda without captures, which can't reach an ordinary
  // local.
  static bool closing = false;
  // A static is initialised once only, so a repeated run of the test needs this to begin with
  // false.
  closing = false;
  {
    log_capture_c log;
    // The half second set above appears as 1 s in the message.
    EXPECT_FALSE(app_->runEventScript("Main", "On Startup", "while true do end"));
    EXPECT_NE(std::string::npos,
              log.str().find("[string \"Main:On Startup\"]:1: the call of Main:On Startup ran longer than 1 s and was stopped"))
        << log.str();
  }
  // Back to the full limit, so that the next endless script is stopped by the close check and not
  // by the short time limit.
  script_c::setTimeLimits(script_c::CALL_TIME_LIMIT, script_c::SET_UP_TIME_LIMIT);
  script_c::setCloseCheck([] { return closing; });
  closing = true;
  {
    log_capture_c log;
    EXPECT_FALSE(app_->runEventScript("Go", "On Click", "while true do end"));
    EXPECT_NE(std::string::npos, log.str().find("the call of Go:On Click was stopped: the game is closing")) << log.str();
  }
  closing = false;
  EXPECT_TRUE(app_->runEventScript("Go", "On Click", "note(this, 'next')"));
  EXPECT_EQ((notes_t{"Go next"}), takeNotes());
}

// The start-up and shut-down scripts of a menu read from a file name the file in every line about
// them, a call stopped at its time limit among them: the modder knows which file to open. Without
// a file the name stays the application's.
TEST_F(GuiApplication, TheStartUpScriptOfAMenuFileNamesTheFile) {
  // The same guard as in the test before, here for the time limits alone.
  struct limits_s {
    limits_s() { script_c::setTimeLimits(0.5, 0.5); }
    ~limits_s() { script_c::setTimeLimits(script_c::CALL_TIME_LIMIT, script_c::SET_UP_TIME_LIMIT); }
  } limits;
  // With the name empty, the path stands for the object. The event follows after a colon and a
  // blank, as in "menu/main.xml: On Startup", while a page's chunk has no blank, as in "Main:On
  // Click".
  app_->setName("");
  app_->setFileName("menu/main.xml");
  app_->setScript(gui_application_c::SCRIPT_STARTUP, "while true do end");
  app_->setScript(gui_application_c::SCRIPT_SHUTDOWN, "stop()");
  log_capture_c log;
  app_->start();
  EXPECT_NE(std::string::npos, log.str().find("[string \"menu/main.xml: On Startup\"]:1: the call of menu/main.xml: On "
                                              "Startup ran longer than 1 s and was stopped"))
      << log.str();
  // The shutdown script runs only in a started application, so this also shows that a startup
  // script stopped halfway doesn't undo the start.
  app_->shutdown();
  EXPECT_NE(std::string::npos,
            log.str().find("[string \"menu/main.xml: On Shutdown\"]:1: attempt to call global 'stop' (a nil value)"))
      << log.str();
  // A page's event is no script of the application: named by its page as before.
  EXPECT_FALSE(app_->runEventScript("Main", "On Click", "stop()"));
  EXPECT_NE(std::string::npos, log.str().find("[string \"Main:On Click\"]:1: attempt to call global 'stop'")) << log.str();
}

// The state holds at most the host's memory limit: a script that builds more is stopped with a
// line naming it, and the next event runs.
TEST_F(GuiApplication, AnEventScriptPastTheMemoryLimitIsStoppedAndLogged) {
  log_capture_c log;
  // The loop has no end of its own. Eight bytes doubled 24 times are 128 MB, so it meets the limit
  // after 24 rounds at the latest.
  EXPECT_FALSE(app_->runEventScript("Go", "On Click", "local s = 'xxxxxxxx' while true do s = s .. s end"));
  EXPECT_EQ("[string \"Go:On Click\"]: the call of Go:On Click needed more than 128 MB of script memory and was "
            "stopped\n",
            log.str());
  EXPECT_TRUE(app_->runEventScript("Go", "On Click", "note(this, 'next')"));
  EXPECT_EQ((notes_t{"Go next"}), takeNotes());
}

TEST_F(GuiApplication, TheScriptStateIsBare) {
  // Ten names of Lua's standard library in one call, each of them nil. Menu scripts have just what
  // the host registers, such as the note function used here.
  EXPECT_TRUE(app_->runEventScript("", "", "note(print, string, table, math, io, os, require, pcall, pairs, coroutine)"));
  EXPECT_EQ((notes_t{"nil nil nil nil nil nil nil nil nil nil"}), takeNotes());
}

TEST_F(GuiApplication, StoredScriptsReadBackAndMissingOnesAreEmpty) {
  app_->setScript(gui_application_c::SCRIPT_STARTUP, "x = 1");
  // A null script is stored as an empty one.
  app_->setScript(gui_application_c::SCRIPT_SHUTDOWN, nullptr);
  EXPECT_EQ("x = 1", app_->getScript(gui_application_c::SCRIPT_STARTUP));
  EXPECT_EQ("", app_->getScript(gui_application_c::SCRIPT_SHUTDOWN));
  // An index outside the two scripts reads as empty.
  EXPECT_EQ("", app_->getScript(7));
}

// --- Input settings.

TEST(GuiInputSettings, SystemSettingsAreConvertedAndUnreadableOnesKeepTheDefaults) {
  // The values the system reports. An empty optional stands for a setting that can't be read.
  struct case_s {
    std::optional<int> delay, speed, lines, blink;
    double repeatDelay, repeatRate;
    int wheelLines;
    double caretBlink;
  };
  // The delay goes from 0 to 3 in steps of a quarter second: 1 gives 0.5 s. The speed goes from 0
  // to 31 and gives 2.5 to 30 repeats a second. The blink time comes in milliseconds. Zero wheel
  // lines are a valid setting and are kept, while a blink time of 0 is not.
  const case_s cases[] = {
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 0.25, 30.0, 3, 0.53},
      {0, 0, 0, 250, 0.25, 2.5, 0, 0.25},
      {1, 15, 5, 530, 0.5, 15 * 0.8870967741935484 + 2.5, 5, 0.53},
      {3, 31, 12, 1200, 1.0, 31 * 0.8870967741935484 + 2.5, 12, 1.2},
      // Values no system means keep the defaults.
      {-1, -5, -1, -1, 0.25, 30.0, 3, 0.53},
      {std::nullopt, std::nullopt, std::nullopt, 0, 0.25, 30.0, 3, 0.53},
  };
  for (const case_s& c : cases) {
    fake_input_settings_c fake;
    fake.keyboardDelay = c.delay;
    fake.keyboardSpeed = c.speed;
    fake.wheelScrollLines = c.lines;
    fake.caretBlinkTime = c.blink;
    // Opened before the application is made, so that the application sees the faked settings, and
    // closed after it is gone.
    input_settings_scope_c scope(fake);
    gui_application_c app;
    EXPECT_DOUBLE_EQ(c.repeatDelay, app.getKeyRepeatDelay()) << c.repeatDelay;
    EXPECT_DOUBLE_EQ(c.repeatRate, app.getKeyRepeatRate()) << c.repeatRate;
    EXPECT_EQ(c.wheelLines, app.getWheelLines());
    EXPECT_DOUBLE_EQ(c.caretBlink, app.getCaretBlinkTime());
  }
  // The factor used in the table brings the highest speed, 31, to the default rate of 30.
  EXPECT_DOUBLE_EQ(30.0, 31 * 0.8870967741935484 + 2.5);
  // The real layer tells nothing: the defaults.
  gui_application_c real;
  EXPECT_DOUBLE_EQ(0.25, real.getKeyRepeatDelay());
  EXPECT_DOUBLE_EQ(30.0, real.getKeyRepeatRate());
  EXPECT_EQ(3, real.getWheelLines());
  EXPECT_DOUBLE_EQ(0.53, real.getCaretBlinkTime());
}

// --- Registry values.

class GuiRegistry : public gui_test_c {
protected:
  void SetUp() override {
    gui_test_c::SetUp();
    // Both names are part of the registry key, which is Software, company, application and section
    // in this order. Without them nothing can be saved.
    app_->setCompanyName("Marsh Orbit Labs");
    app_->setAppName("Vaz Odiz");
  }
  // Every file below a folder.
  static std::vector<std::filesystem::path> filesBelow(const std::filesystem::path& _folder) {
    std::vector<std::filesystem::path> files;
    // The folder must exist, as the iterator throws otherwise. Folders are not listed.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(_folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
    return files;
  }
};

TEST_F(GuiRegistry, AValueRoundTrips) {
  EXPECT_TRUE(app_->saveValue("Options", "volume", "75"));
  EXPECT_EQ("75", app_->loadValue("Options", "volume"));
  EXPECT_TRUE(app_->saveValue("Options", "volume", nullptr));  // stored empty
  // A value stored empty, a missing value and a missing section all read the same, so a script
  // can't tell them apart.
  EXPECT_EQ("", app_->loadValue("Options", "volume"));
  EXPECT_EQ("", app_->loadValue("Options", "missing"));
  EXPECT_EQ("", app_->loadValue("Missing", "volume"));

  // Another application with the same names reads the same value, from the same key.
  EXPECT_TRUE(app_->saveValue("Pilot", "name", "Ada"));
  gui_application_c other("Other");
  other.setCompanyName("Marsh Orbit Labs");
  // The key is made from these two names. The name given to the constructor has no part in it.
  other.setAppName("Vaz Odiz");
  EXPECT_EQ("Ada", other.loadValue("Pilot", "name"));
  // Read past the application, to pin the key itself: both applications would also agree on a
  // wrong one.
  registry_reader_c key(hkey_current_user, "Software\\Marsh Orbit Labs\\Vaz Odiz\\Pilot");
  std::string text;
  EXPECT_TRUE(key.readString("name", text));
  EXPECT_EQ("Ada", text);
}

TEST_F(GuiRegistry, AValueOfAnotherTypeReadsEmpty) {
  registry_writer_c key(hkey_current_user, "Software\\Marsh Orbit Labs\\Vaz Odiz\\Options");
  // A number is not turned into text: the result is empty and not "75".
  ASSERT_TRUE(key.writeDword("volume", 75));
  EXPECT_EQ("", app_->loadValue("Options", "volume"));
}

TEST_F(GuiRegistry, AnEmptyPartSavesNothing) {
  struct case_s {
    const char* company;
    const char* app;
    const char* section;
    const char* name;
  };
  // Each of the four parts is left out once, as an empty string or as null, while the other three
  // are valid.
  const case_s cases[] = {
      {"", "Vaz Odiz", "Options", "volume"},
      {nullptr, "Vaz Odiz", "Options", "volume"},
      {"Marsh Orbit Labs", "", "Options", "volume"},
      {"Marsh Orbit Labs", "Vaz Odiz", "", "volume"},
      {"Marsh Orbit Labs", "Vaz Odiz", nullptr, "volume"},
      {"Marsh Orbit Labs", "Vaz Odiz", "Options", ""},
      {"Marsh Orbit Labs", "Vaz Odiz", "Options", nullptr},
  };
  for (const case_s& c : cases) {
    app_->setCompanyName(c.company);
    app_->setAppName(c.app);
    EXPECT_FALSE(app_->saveValue(c.section, c.name, "75"));
    EXPECT_EQ("", app_->loadValue(c.section, c.name));
  }
  EXPECT_TRUE(filesBelow(folder_ / "registry").empty());
  // The list above holds files only, so this catches a save that fails but has already made
  // folders for its key.
  EXPECT_TRUE(std::filesystem::is_empty(folder_ / "registry"));
}

TEST_F(GuiRegistry, SectionsMadeOfScriptTextStayInsideTheStore) {
  // The store lies in its own folder, so anything written beside it would show up there.
  const std::filesystem::path store = folder_ / "registry" / "store";
  // Moves the store one folder down from here on. The last argument replaces a value that is
  // already set.
  setenv("VO_REGISTRY_DIR", store.c_str(), 1);
  // Parent steps with either kind of slash, bare dots, dots in percent form and an absolute path.
  // Each must work as an ordinary section name and read back its own value.
  const char* sections[] = {"..\\..\\x", "../../y", "..", "%2E%2E", "/etc"};
  for (const char* section : sections) {
    EXPECT_TRUE(app_->saveValue(section, "value", section)) << section;
    EXPECT_EQ(section, app_->loadValue(section, "value")) << section;
  }
  std::vector<std::filesystem::path> outside;
  // Collects files whose path does not begin with the store's. The slash added to the prefix keeps
  // a neighbour such as "store2" from passing as part of the store.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_))
    if (entry.is_regular_file() && entry.path().string().rfind(store.string() + "/", 0) != 0)
      outside.push_back(entry.path());
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(outside.empty()) << outside.front();
  // The extra parentheses around the first argument are needed: without them the line would
  // declare a function. This looks at one level only but includes folders, which the search above
  // leaves out.
  const std::vector<std::filesystem::path> beside((std::filesystem::directory_iterator(folder_ / "registry")),
                                                  std::filesystem::directory_iterator());
  EXPECT_EQ(std::vector<std::filesystem::path>{store}, beside);
  // The dots did not climb out of the application's key either.
  registry_reader_c climbed(hkey_current_user, "Software\\Marsh Orbit Labs\\x");
  EXPECT_FALSE(climbed.isOpen());
}

// --- Coordinates.

class GuiCoordinates : public gui_test_c {
protected:
  void SetUp() override {
    gui_test_c::SetUp();
    renderer_.reset(new recording_renderer_c);
    // The conversions read the viewport from the current renderer, so it must be current before a
    // test converts a point.
    renderer_->becomeCurrent();
    renderer_->setScreenSize(1600, 1200);
  }
  void TearDown() override {
    // The reverse of the set-up: the renderer goes first, while the application still exists.
    renderer_.reset();
    gui_test_c::TearDown();
  }
  std::unique_ptr<recording_renderer_c> renderer_;
};

TEST_F(GuiCoordinates, ScreenPixelsToPageUnitsAndBack) {
  struct case_s {
    bool fit;
    int vx, vy, vw, vh;
    int sx, sy;  // screen
    int px, py;  // page
  };
  // Fitted, a point is taken relative to the viewport and scaled by page size over viewport size,
  // and halves go to the even number: (741 - 100) x 640 / 1280 = 320.5 becomes 320. Unfitted, only
  // the offset of the centred page is taken off. For a viewport 320 wide that is (320 - 640) / 2 =
  // -160, so screen 0 is page 160.
  const case_s toPage[] = {
      {true, 0, 0, 1280, 960, 641, 481, 320, 240},   // 320.5 and 240.5 to even
      {true, 0, 0, 1280, 960, 643, 483, 322, 242},   // 321.5 and 241.5 to even
      {true, 0, 0, 1280, 960, 642, 482, 321, 241},
      {true, 100, 50, 1280, 960, 741, 531, 320, 240},
      {true, 0, 0, 1280, 480, 641, 481, 320, 481},   // the axes scale apart
      {false, 0, 0, 1280, 960, 641, 481, 321, 241},  // centred: x - 320, y - 240
      {false, 100, 50, 1280, 960, 741, 531, 321, 241},
      {false, 0, 0, 641, 481, 0, 0, 0, 0},           // (641 - 640) / 2 truncates to 0
      {true, 20, 30, 640, 480, 20, 30, 0, 0},        // same size: only the offset
      {false, 0, 0, 320, 240, 0, 0, 160, 120},       // a page larger than the viewport
  };
  for (const case_s& c : toPage) {
    app_->setFitPage(c.fit);
    renderer_->setViewportPixels(c.vx, c.vy, c.vw, c.vh, 1.0f);
    int x = c.sx, y = c.sy;
    app_->screenToPage(x, y);
    EXPECT_EQ(c.px, x) << c.fit << " " << c.vw << " " << c.sx;
    EXPECT_EQ(c.py, y) << c.fit << " " << c.vh << " " << c.sy;
  }

  // The same columns with their roles swapped: the page point goes in and the screen point is
  // expected. With a viewport of 960 the scale is 960 / 640 = 1.5, so page 1 gives 1.5, rounded to
  // 2. Unfitted in the viewport at (100, 50), page (0, 0) lands at 100 + 320 and 50 + 240.
  const case_s toScreen[] = {
      {true, 0, 0, 1280, 960, 640, 480, 320, 240},
      {true, 0, 0, 1280, 960, 2, 2, 1, 1},
      {true, 0, 0, 960, 720, 2, 2, 1, 1},  // 1.5 to even
      {true, 0, 0, 960, 720, 3, 3, 2, 2},  // 3 exactly
      {true, 100, 50, 1280, 960, 740, 530, 320, 240},
      {false, 0, 0, 1280, 960, 640, 480, 320, 240},
      {false, 100, 50, 1280, 960, 420, 290, 0, 0},
      {true, 20, 30, 640, 480, 20, 30, 0, 0},
  };
  for (const case_s& c : toScreen) {
    app_->setFitPage(c.fit);
    renderer_->setViewportPixels(c.vx, c.vy, c.vw, c.vh, 1.0f);
    int x = c.px, y = c.py;
    app_->pageToScreen(x, y);
    EXPECT_EQ(c.sx, x) << c.fit << " " << c.vw << " " << c.px;
    EXPECT_EQ(c.sy, y) << c.fit << " " << c.vh << " " << c.py;
  }
}

TEST_F(GuiCoordinates, AnEmptyViewportOrExtremePointsDoNotOverflow) {
  // A viewport without size gives no scale to divide by, so the point must stay as it is.
  renderer_->setViewportPixels(0, 0, 0, 0, 1.0f);
  int x = 5, y = 7;
  app_->screenToPage(x, y);
  EXPECT_EQ(5, x);
  EXPECT_EQ(7, y);
  renderer_->setViewportPixels(100, 100, 1280, 960, 1.0f);
  for (bool fit : {true, false}) {
    app_->setFitPage(fit);
    // Subtracting the viewport's offset of 100 from the smallest int already leaves the range.
    // These two calls have no expected result and must only run without overflow.
    x = std::numeric_limits<int>::min();
    y = std::numeric_limits<int>::max();
    app_->screenToPage(x, y);
    app_->pageToScreen(x, y);
    x = std::numeric_limits<int>::max();
    y = std::numeric_limits<int>::max();
    app_->pageToScreen(x, y);
    // Fitted, the point would be doubled and moved by 100, unfitted it would be moved by 420
    // across. Both are beyond the largest int, so the result stops there.
    EXPECT_EQ(std::numeric_limits<int>::max(), x);
    EXPECT_EQ(std::numeric_limits<int>::max(), y);
  }
}

TEST_F(GuiApplication, WithoutARendererBothConversionsLeaveThePoint) {
  // The test means nothing if an earlier one left a renderer current, so this is checked first.
  ASSERT_EQ(nullptr, renderer_c::getCurrent());
  for (bool fit : {true, false}) {
    app_->setFitPage(fit);
    int x = 641, y = 481;
    app_->screenToPage(x, y);
    EXPECT_EQ(641, x);
    EXPECT_EQ(481, y);
    app_->pageToScreen(x, y);
    EXPECT_EQ(641, x);
    EXPECT_EQ(481, y);
  }
}

TEST_F(GuiApplication, PageSizesBelowOneBecomeOne) {
  int w = 0, h = 0;
  app_->getPageSize(w, h);
  EXPECT_EQ(640, w);
  EXPECT_EQ(480, h);
  // Zero and a negative size both become 1. A page of size 0 would leave no scale from page to
  // screen, which divides by it.
  app_->setPageSize(0, -20);
  app_->getPageSize(w, h);
  EXPECT_EQ(1, w);
  EXPECT_EQ(1, h);
}

// --- Drawing through a renderer that records the background rectangle.

class rect_renderer_c : public recording_renderer_c {
public:
  struct rect_s {
    texture_res_c* texture;
    int x, y, w, h;
    float opacity;
    bool blend;
  };
  // The rectangles in the order they were drawn. The list is not cleared between draws, so the
  // tests count on from earlier ones.
  std::vector<rect_s> rects;
  // Records the call and draws nothing. The two flags without names are not kept.
  void drawTexturedRect(texture_res_c* _texture, int _x, int _y, int _w, int _h, float _opacity, bool, bool,
                        bool _blend) override {
    rects.push_back({_texture, _x, _y, _w, _h, _opacity, _blend});
  }
};

TEST_F(GuiApplication, TheBackgroundIsDrawnOverThePageRectangleWithItsTexture) {
  // One format without alpha and one with it. The format decides below whether the page is drawn
  // with blending.
  image_c opaque(8, 6, FORMAT_X8R8G8B8);
  image_c seeThrough(8, 6, FORMAT_A8R8G8B8);
  opaque.fill(bgra_c{10, 20, 30, 255});
  seeThrough.fill(bgra_c{10, 20, 30, 128});
  opaque.save((folder_ / "opaque.png").c_str(), image_c::TYPE_PNG, 1.0f);
  seeThrough.save((folder_ / "alpha.png").c_str(), image_c::TYPE_PNG, 1.0f);

  gui_page_c* page = new gui_page_c("Main", app_.get());
  page->setBackgroundImage((folder_ / "opaque.png").c_str());
  EXPECT_NE(nullptr, page->getBackgroundImage());
  EXPECT_EQ(nullptr, page->getBackgroundTexture());  // no renderer, no texture
  {
    rect_renderer_c renderer;
    renderer.becomeCurrent();
    renderer.setScreenSize(1024, 768);
    renderer.setViewportPixels(64, 0, 960, 720, 1.0f);
    // The renderer came after the image was set. Drawing does not make up for the missing texture,
    // so the image has to be set again.
    app_->draw();  // the page has no texture yet
    EXPECT_TRUE(renderer.rects.empty());

    page->setBackgroundImage((folder_ / "opaque.png").c_str());
    ASSERT_NE(nullptr, page->getBackgroundTexture());
    EXPECT_EQ("(page)", page->getBackgroundTexture()->getSource().getName());
    EXPECT_EQ(8, page->getBackgroundTexture()->getSource().getImage()->getWidth());
    EXPECT_EQ(FORMAT_X8R8G8B8, page->getBackgroundTexture()->getSource().getImage()->getFormat());
    app_->draw();  // drawn before the start too
    ASSERT_EQ(1u, renderer.rects.size());
    EXPECT_EQ(page->getBackgroundTexture(), renderer.rects[0].texture);
    // A fitted page covers the whole viewport, including its offset of 64, whatever the size of
    // the image.
    EXPECT_EQ(64, renderer.rects[0].x);
    EXPECT_EQ(0, renderer.rects[0].y);
    EXPECT_EQ(960, renderer.rects[0].w);
    EXPECT_EQ(720, renderer.rects[0].h);
    EXPECT_EQ(1.0f, renderer.rects[0].opacity);
    EXPECT_FALSE(renderer.rects[0].blend);

    page->setBackgroundImage((folder_ / "alpha.png").c_str());
    EXPECT_EQ(FORMAT_A8R8G8B8, page->getBackgroundTexture()->getSource().getImage()->getFormat());
    app_->setFitPage(false);
    app_->draw();
    ASSERT_EQ(2u, renderer.rects.size());
    // Unfitted, the page keeps its 640 x 480 and is centred: (960 - 640) / 2 = 160 across and (720
    // - 480) / 2 = 120 down.
    EXPECT_EQ(64 + 160, renderer.rects[1].x);
    EXPECT_EQ(120, renderer.rects[1].y);
    EXPECT_EQ(640, renderer.rects[1].w);
    EXPECT_EQ(480, renderer.rects[1].h);
    EXPECT_TRUE(renderer.rects[1].blend);

    // Drops image and texture while the renderer still exists. The draw that follows must add no
    // third rectangle.
    page->setBackgroundImage("");
    EXPECT_EQ(nullptr, page->getBackgroundImage());
    EXPECT_EQ(nullptr, page->getBackgroundTexture());
    app_->draw();
    EXPECT_EQ(2u, renderer.rects.size());
    // The renderer ends with this block, so it must not stay the current one.
    renderer_c::makeCurrent(nullptr);
  }
}

TEST_F(GuiApplication, AnUnreadableBackgroundLeavesThePlaceholder) {
  // The eight bytes of the PNG signature and two more, so the file begins as a PNG but holds no
  // image.
  const std::string path = writeFile("broken.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0});
  gui_page_c* page = new gui_page_c("Main", app_.get());
  // Keeps the expected error messages out of the test's output. The text is not checked.
  testing::internal::CaptureStderr();
  page->setBackgroundImage(path.c_str());
  page->setBackgroundImage((folder_ / "missing.png").c_str());
  testing::internal::GetCapturedStderr();
  // The image is never null after a failed load, so the caller sees the placeholder, 64 pixels
  // wide, and not an absent background.
  ASSERT_NE(nullptr, page->getBackgroundImage());
  EXPECT_EQ(64, page->getBackgroundImage()->getImage().getWidth());
}

TEST_F(GuiApplication, TheDefaultSliderImageIsScaledToTheSkinSize) {
  image_c skin(30, 4, FORMAT_X8R8G8B8);
  skin.fill(bgra_c{10, 20, 30, 255});
  skin.save((folder_ / "skin.png").c_str(), image_c::TYPE_PNG, 1.0f);
  app_->setDefaultSliderImage((folder_ / "skin.png").c_str());
  ASSERT_NE(nullptr, app_->getDefaultSliderImage());
  // The image is stretched to the fixed size on both axes, without keeping its 30 to 4
  // proportions.
  EXPECT_EQ(304, app_->getDefaultSliderImage()->getImage().getWidth());
  EXPECT_EQ(16, app_->getDefaultSliderImage()->getImage().getHeight());
  app_->setDefaultSliderImage(nullptr);
  EXPECT_EQ(nullptr, app_->getDefaultSliderImage());
}

TEST_F(GuiApplication, FontFilesAreRegisteredWithTheFontSystem) {
  // The list of registered fonts is shared by the whole process, so it is emptied before, to make
  // the first call a real registration, and again afterwards for the tests that follow.
  clearRegisteredFonts();
  EXPECT_TRUE(app_->addFont(dejaVuFile("DejaVuSans.ttf").c_str()));
  EXPECT_TRUE(app_->addFont(dejaVuFile("DejaVuSans.ttf").c_str()));  // known already
  clearRegisteredFonts();
}

TEST_F(GuiApplication, AFontFileThatIsNoFontIsNotRegistered) {
  const std::string path = writeFile("font.ttf", {'n', 'o', 'p', 'e'});
  // A file that isn't a font, a null path and an empty one are all refused by the return value.
  EXPECT_FALSE(app_->addFont(path.c_str()));
  EXPECT_FALSE(app_->addFont(nullptr));
  EXPECT_FALSE(app_->addFont(""));
}

}  // namespace

namespace {

// Unfitted, the page sits at half the viewport's spare size, truncated toward zero both ways: a
// page point goes to the screen the way a screen point comes back.
TEST_F(GuiCoordinates, UnfittedPagePointsMoveByHalfTheSpareSizeTruncated) {
  // Odd differences show the rounding. For a viewport 321 wide, -319 / 2 truncates to -159, so
  // page 160 lands on screen 1, while rounding down would give -160 and screen 0. Each point is
  // then converted back and must return unchanged, which holds only if both directions use the
  // same offset.
  const struct {
    int vw, vh;
    int px, py;
    int sx, sy;
  } cases[] = {
      {641, 481, 0, 0, 0, 0},          // (641 - 640) / 2 = 0
      {643, 483, 0, 0, 1, 1},          // (643 - 640) / 2 = 1
      {321, 241, 160, 120, 1, 1},      // (321 - 640) / 2 = -159, (241 - 480) / 2 = -119
      {1281, 961, 10, 20, 330, 260},   // 320 and 240
  };
  app_->setFitPage(false);
  for (const auto& c : cases) {
    renderer_->setViewportPixels(0, 0, c.vw, c.vh, 1.0f);
    int x = c.px, y = c.py;
    app_->pageToScreen(x, y);
    EXPECT_EQ(c.sx, x) << c.vw;
    EXPECT_EQ(c.sy, y) << c.vh;
    app_->screenToPage(x, y);
    EXPECT_EQ(c.px, x) << c.vw;
    EXPECT_EQ(c.py, y) << c.vh;
  }
}

}  // namespace
