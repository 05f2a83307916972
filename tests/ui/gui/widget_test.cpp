// The widget tree on a started page: hit testing, hover tracking with enter and leave, clicks on
// release, the rules of disabled and invisible parents, the tree queries, cloning and deletion.
// Without a renderer screen pixels are page units.

#include "tests/ui/gui/gui_fixture.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "app/sound/sound_source.h"
#include "ui/gui/label.h"

using namespace gui_test;

namespace {

class WidgetTree : public gui_test_c {
protected:
  void SetUp() override {
    gui_test_c::SetUp();
    page_ = new gui_page_c("Main", app_.get());
    for (int i = 0; i < 3; ++i) app_->setSound(i, writeSound("sound" + std::to_string(i) + ".wav").c_str());
  }

  widget_c* add(const char* _name, widget_c* _parent, int _l, int _t, int _r, int _b) {
    widget_c* w = new probe_widget_c(_name, page_, _parent, &notes_);
    w->setRect(_l, _t, _r, _b);
    noteWidgetEvents(w);
    return w;
  }
  void start() {
    app_->start();
    takeNotes();
    stopSounds();
  }
  void stopSounds() {
    for (int i = 0; i < 3; ++i) app_->getSound(i)->stop();
  }
  // Which of the enter, leave and click sounds play, as "ELC" letters.
  std::string soundsPlaying() {
    std::string playing;
    const char letters[] = "ELC";
    for (int i = 0; i < 3; ++i)
      if (app_->getSound(i)->isPlaying()) playing += letters[i];
    return playing;
  }

  gui_page_c* page_ = nullptr;
};

TEST_F(WidgetTree, HoverAndClickTable) {
  // A and B overlap at 40..60; B comes later and lies on top. C is a child of B.
  widget_c* a = add("A", nullptr, 0, 0, 60, 20);
  widget_c* b = add("B", nullptr, 40, 0, 100, 20);
  widget_c* c = add("C", b, 30, 5, 50, 15);  // page 70..90 x 5..15
  start();

  struct step_s {
    const char* action;
    int x, y;
    notes_t notes;
    std::string sounds;
  };
  const step_s steps[] = {
      {"move", 10, 10, {"A enter"}, "E"},
      {"move", 11, 12, {}, ""},                           // within the same widget
      {"move", 50, 10, {"A leave", "B enter"}, "EL"},     // the later sibling wins; leave first
      {"down", 0, 0, {"A down 1", "B down 1", "C down 1"}, "C"},  // pressing only sounds
      {"move", 120, 10, {"B leave"}, "L"},
      {"up", 0, 0, {}, ""},                               // released over nothing
      {"down", 0, 0, {"A down 1", "B down 1", "C down 1"}, ""},  // pressed outside
      {"move", 75, 10, {"C enter", "B enter"}, "E"},      // a child's events run inside its parent's move
      {"up", 0, 0, {"C click", "B click"}, ""},  // the click is completed on release, though pressed outside
      {"down", 0, 0, {"A down 1", "B down 1", "C down 1"}, "C"},  // pressing the nested C only sounds too
      {"move", 45, 18, {"C leave"}, "L"},                 // B still under the mouse
      {"right down", 0, 0, {"A down 2", "B down 2", "C down 2"}, ""},
      {"right up", 0, 0, {}, ""},
  };
  for (const step_s& step : steps) {
    const std::string action = step.action;
    stopSounds();
    if (action == "move") app_->mouseMove(step.x, step.y);
    if (action == "down") app_->mouseDown(1);
    if (action == "up") app_->mouseUp(1);
    if (action == "right down") app_->mouseDown(2);
    if (action == "right up") app_->mouseUp(2);
    EXPECT_EQ(step.notes, takeNotes()) << action << " " << step.x << "," << step.y;
    EXPECT_EQ(step.sounds, soundsPlaying()) << action << " " << step.x << "," << step.y;
  }
  EXPECT_FALSE(a->isHovered());
  EXPECT_TRUE(b->isHovered());
  EXPECT_FALSE(c->isHovered());
}

TEST_F(WidgetTree, OverlappingChildrenHoverTheLaterOne) {
  widget_c* parent = add("P", nullptr, 0, 0, 100, 100);
  widget_c* low = add("L", parent, 0, 0, 60, 60);
  widget_c* high = add("H", parent, 40, 40, 100, 100);
  start();
  app_->mouseMove(50, 50);
  EXPECT_EQ((notes_t{"H enter", "P enter"}), takeNotes());
  EXPECT_EQ(high, parent->getHovered());
  app_->mouseMove(30, 30);
  EXPECT_EQ((notes_t{"H leave", "L enter"}), takeNotes());
  EXPECT_EQ(low, parent->getHovered());
  app_->mouseUp(1);
  EXPECT_EQ((notes_t{"L click", "P click"}), takeNotes());
}

// heard(): notes which interface sounds play at that moment, as "heard" and "ELC" letters.
int noteSoundsHeard(lua_State* _state) {
  return scriptGuard(_state, [&] {
    gui_application_c* app = static_cast<gui_application_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
    notes_t* notes = static_cast<notes_t*>(lua_touserdata(_state, lua_upvalueindex(2)));
    std::string heard = "heard ";
    const char letters[] = "ELC";
    for (int i = 0; i < 3; ++i)
      if (app->getSound(i)->isPlaying()) heard += letters[i];
    notes->push_back(heard);
    return 0;
  });
}

TEST_F(WidgetTree, EachSoundStartsBeforeItsScript) {
  lua_State* state = app_->getScriptState();
  lua_pushlightuserdata(state, app_.get());
  lua_pushlightuserdata(state, &notes_);
  lua_pushcclosure(state, noteSoundsHeard, 2);
  lua_setglobal(state, "heard");
  // A and B side by side on the page, C and D side by side inside B.
  widget_c* b = nullptr;
  for (widget_c* w : {add("A", nullptr, 0, 0, 50, 50), b = add("B", nullptr, 50, 0, 100, 50), add("C", b, 0, 0, 20, 50),
                      add("D", b, 20, 0, 40, 50)}) {
    w->setScript(widget_c::EVENT_ENTER, "note(this, 'enter') heard()");
    w->setScript(widget_c::EVENT_LEAVE, "note(this, 'leave') heard()");
  }
  start();

  struct step_s {
    int x;
    notes_t notes;
  };
  const step_s steps[] = {
      {10, {"A enter", "heard E"}},
      {95, {"A leave", "heard L", "B enter", "heard EL"}},
      {60, {"C enter", "heard E"}},
      {80, {"C leave", "heard L", "D enter", "heard EL"}},
  };
  for (const step_s& step : steps) {
    stopSounds();
    app_->mouseMove(step.x, 10);
    EXPECT_EQ(step.notes, takeNotes()) << step.x;
  }
}

TEST_F(WidgetTree, ReleasesTravelDownBeforeEachLevelClicks) {
  widget_c* top = add("T", nullptr, 0, 0, 100, 100);
  widget_c* middle = add("M", top, 10, 10, 90, 90);
  add("L", middle, 10, 10, 50, 50);
  start();
  app_->mouseMove(30, 30);
  takeNotes();
  // Each level first passes the release to its children, then clicks its own hovered child.
  app_->mouseUp(1);
  EXPECT_EQ((notes_t{"L click", "M click", "T click"}), takeNotes());
  // Only the left button clicks or sounds, at any depth.
  for (int button : {2, 4}) {
    stopSounds();
    app_->mouseDown(button);
    app_->mouseUp(button);
    const std::string down = " down " + std::to_string(button);
    EXPECT_EQ((notes_t{"T" + down, "M" + down, "L" + down}), takeNotes()) << button;
    EXPECT_EQ("", soundsPlaying()) << button;
  }
}

TEST_F(WidgetTree, DrawingFollowsTheTreeInListOrder) {
  widget_c* a = add("A", nullptr, 0, 0, 10, 10);
  add("A1", a, 0, 0, 5, 5);
  add("A2", a, 5, 5, 10, 10);
  add("B", nullptr, 0, 0, 10, 10);
  // Drawn whether started or not: each widget before its children, later ones over earlier ones.
  app_->draw();
  EXPECT_EQ((notes_t{"A draw", "A1 draw", "A2 draw", "B draw"}), takeNotes());
  start();
  app_->draw();
  EXPECT_EQ((notes_t{"A draw", "A1 draw", "A2 draw", "B draw"}), takeNotes());
  app_->jumpToPage(nullptr);
  app_->draw();
  EXPECT_EQ(notes_t(), takeNotes());
}

TEST_F(WidgetTree, ChildrenAreHitInTheirParentsFrame) {
  widget_c* parent = add("P", nullptr, 100, 100, 200, 200);
  widget_c* child = add("C", parent, 10, 10, 20, 20);
  widget_c* grandchild = add("G", child, 2, 3, 4, 5);
  EXPECT_EQ(110, child->getAbsoluteX());
  EXPECT_EQ(110, child->getAbsoluteY());
  EXPECT_EQ(120, child->getAbsoluteRight());
  EXPECT_EQ(120, child->getAbsoluteBottom());
  EXPECT_EQ(112, grandchild->getAbsoluteX());
  EXPECT_EQ(113, grandchild->getAbsoluteY());
  EXPECT_EQ(114, grandchild->getAbsoluteRight());
  EXPECT_EQ(115, grandchild->getAbsoluteBottom());
  start();
  app_->mouseMove(112, 113);
  EXPECT_EQ((notes_t{"G enter", "C enter", "P enter"}), takeNotes());
  app_->mouseMove(114, 113);  // right edges are exclusive
  EXPECT_EQ((notes_t{"G leave"}), takeNotes());
  app_->mouseMove(109, 113);
  EXPECT_EQ((notes_t{"C leave"}), takeNotes());
  app_->mouseMove(200, 150);
  EXPECT_EQ((notes_t{"P leave"}), takeNotes());
}

TEST_F(WidgetTree, APartOfAChildOutsideItsParentIsNeverHit) {
  widget_c* parent = add("P", nullptr, 0, 0, 50, 50);
  add("C", parent, 40, 10, 80, 20);  // page 40..80: half of it beyond the parent's right edge
  start();
  app_->mouseMove(60, 15);  // over the child only: the parent is missed, so its children are not asked
  EXPECT_EQ(notes_t(), takeNotes());
  app_->mouseMove(45, 15);
  EXPECT_EQ((notes_t{"C enter", "P enter"}), takeNotes());
  app_->mouseMove(60, 15);
  EXPECT_EQ((notes_t{"C leave", "P leave"}), takeNotes());
}

TEST_F(WidgetTree, ADisabledOrInvisibleParentSilencesItsChildren) {
  for (const char* rule : {"disabled", "invisible"}) {
    SCOPED_TRACE(rule);
    widget_c* parent = add("P", nullptr, 0, 0, 100, 100);
    widget_c* child = add("C", parent, 10, 10, 50, 50);
    parent->setScript(widget_c::EVENT_ENTER, "");
    parent->setScript(widget_c::EVENT_LEAVE, "");
    parent->setScript(widget_c::EVENT_CLICK, "");
    app_->mouseMove(-1, -1);
    start();
    app_->mouseMove(20, 20);
    EXPECT_EQ((notes_t{"C enter"}), takeNotes());
    stopSounds();

    if (std::strcmp(rule, "disabled") == 0) parent->setEnabled(false);
    else parent->setVisible(false);
    EXPECT_TRUE(child->isSelfEnabled());
    EXPECT_TRUE(child->isSelfVisible());
    EXPECT_FALSE(child->isActive());
    // The widget stays hovered until the mouse moves: direct events do nothing.
    child->onClick();
    child->onEnter();
    child->playSound(widget_c::SOUND_CLICK);
    app_->mouseDown(1);
    app_->mouseUp(1);
    EXPECT_EQ((notes_t{"P down 1", "C down 1"}), takeNotes());
    EXPECT_EQ("", soundsPlaying());

    // Moving on: the parent is not hit, so the child leaves silently and is never entered.
    app_->mouseMove(21, 21);
    app_->mouseMove(30, 30);
    EXPECT_EQ(notes_t(), takeNotes());
    EXPECT_EQ("", soundsPlaying());
    EXPECT_EQ(nullptr, page_->getHovered());
    EXPECT_EQ(nullptr, parent->getHovered());

    // Keys, characters, the wheel and updates still reach the children.
    app_->keyDown({13, 1, false});
    app_->charInput(u'x');
    app_->mouseWheel(1);
    app_->update();
    EXPECT_EQ((notes_t{"P key down 13", "C key down 13", "P char 120", "C char 120", "P wheel 1", "C wheel 1",
                       "P update", "C update"}),
              takeNotes());
    delete parent;
    app_->shutdown();
  }
}

TEST_F(WidgetTree, FlagsAndOpacityCombineWithEveryAncestor) {
  widget_c* top = add("T", nullptr, 0, 0, 10, 10);
  widget_c* middle = add("M", top, 0, 0, 10, 10);
  widget_c* leaf = add("L", middle, 0, 0, 10, 10);
  top->setOpacity(0.5f);
  middle->setOpacity(0.5f);
  EXPECT_FLOAT_EQ(0.25f, middle->getOpacity());
  EXPECT_FLOAT_EQ(0.25f, leaf->getOpacity());
  leaf->setOpacity(0.5f);
  EXPECT_FLOAT_EQ(0.125f, leaf->getOpacity());
  EXPECT_FLOAT_EQ(0.5f, leaf->getSelfOpacity());

  top->setEnabled(false);
  EXPECT_FALSE(leaf->isEnabled());
  EXPECT_TRUE(leaf->isVisible());
  top->setEnabled(true);
  middle->setVisible(false);
  EXPECT_TRUE(leaf->isEnabled());
  EXPECT_FALSE(leaf->isVisible());
  EXPECT_TRUE(top->isVisible());
}

TEST_F(WidgetTree, AZeroWidthWidgetIsNeverHit) {
  widget_c* flat = add("F", nullptr, 10, 10, 5, 30);
  EXPECT_EQ(10, flat->getRight());
  EXPECT_EQ(0, flat->getWidth());
  EXPECT_EQ(20, flat->getHeight());
  flat->setPos(40, 40);
  EXPECT_EQ(40, flat->getLeft());
  EXPECT_EQ(40, flat->getRight());
  EXPECT_EQ(60, flat->getBottom());
  start();
  for (int x = 38; x <= 42; ++x) app_->mouseMove(x, 50);
  EXPECT_EQ(notes_t(), takeNotes());
  flat->setSize(1, -5);
  EXPECT_EQ(41, flat->getRight());
  EXPECT_EQ(40, flat->getBottom());
  app_->mouseMove(40, 40);
  EXPECT_EQ(notes_t(), takeNotes());
  flat->setSize(1, 1);
  app_->mouseMove(40, 40);
  EXPECT_EQ((notes_t{"F enter"}), takeNotes());
}

TEST_F(WidgetTree, ExtremeRectanglesSaturateInsteadOfOverflowing) {
  const int high = std::numeric_limits<int>::max(), low = std::numeric_limits<int>::min();
  widget_c* wide = add("W", nullptr, low, low, high, high);
  widget_c* child = add("C", wide, high, high, high, high);
  EXPECT_EQ(high, wide->getWidth());
  EXPECT_EQ(-1, child->getAbsoluteX());
  EXPECT_EQ(-1, child->getAbsoluteRight());
  wide->setPos(high, high);
  EXPECT_EQ(high, wide->getRight());
  start();
  app_->mouseMove(high, low);
  app_->mouseMove(low, high);
}

TEST_F(WidgetTree, ShowingAPageClearsTheHoverSoTheNextMoveEnters) {
  widget_c* a = add("A", nullptr, 0, 0, 50, 50);
  widget_c* child = add("C", a, 0, 0, 10, 10);
  gui_page_c* other = new gui_page_c("Other", app_.get());
  app_->mouseMove(5, 5);
  start();
  EXPECT_EQ(a, page_->getHovered());
  EXPECT_EQ(child, a->getHovered());
  app_->jumpToPage(other);
  EXPECT_EQ(nullptr, page_->getHovered());
  EXPECT_EQ(nullptr, a->getHovered());
  takeNotes();
  app_->goBack();
  EXPECT_EQ((notes_t{"C enter", "A enter"}), takeNotes());
  // Showing alone, without a hide before, forgets the hover as well.
  ASSERT_EQ(child, a->getHovered());
  page_->onShow();
  EXPECT_EQ(nullptr, page_->getHovered());
  EXPECT_EQ(nullptr, a->getHovered());
}

TEST_F(WidgetTree, AClonedTreeIsIndependentAndAppendedAfterTheNewParentsChildren) {
  widget_c* source = add("S", nullptr, 10, 10, 60, 60);
  widget_c* first = add("S1", source, 1, 2, 3, 4);
  add("S2", source, 5, 6, 7, 8);
  add("S1a", first, 0, 0, 1, 1);
  source->setOpacity(0.75f);
  source->setSoundFlag(widget_c::SOUND_LEAVE, false);
  source->setEnabled(false);
  source->setVisible(false);
  widget_c* host = add("H", nullptr, 100, 100, 200, 200);
  widget_c* existing = add("H1", host, 0, 0, 10, 10);

  widget_c* copy = source->clone(page_, host);
  ASSERT_EQ(2, host->getChildCount());
  EXPECT_EQ(existing, host->getChild(0));
  EXPECT_EQ(copy, host->getChild(1));
  EXPECT_EQ(host, copy->getParent());
  EXPECT_EQ("S", copy->getName());
  EXPECT_EQ(10, copy->getLeft());
  EXPECT_EQ(60, copy->getBottom());
  EXPECT_EQ(0.75f, copy->getSelfOpacity());
  EXPECT_FALSE(copy->isSelfEnabled());
  EXPECT_FALSE(copy->isSelfVisible());
  EXPECT_FALSE(copy->getSoundFlag(widget_c::SOUND_LEAVE));
  EXPECT_TRUE(copy->getSoundFlag(widget_c::SOUND_ENTER));
  EXPECT_EQ(source->getScript(widget_c::EVENT_CLICK), copy->getScript(widget_c::EVENT_CLICK));
  ASSERT_EQ(2, copy->getChildCount());
  EXPECT_EQ("S1", copy->getChild(0)->getName());
  EXPECT_EQ("S2", copy->getChild(1)->getName());
  EXPECT_EQ(7, copy->getChild(1)->getRight());
  ASSERT_EQ(1, copy->getChild(0)->getChildCount());
  EXPECT_EQ("S1a", copy->getChild(0)->getChild(0)->getName());
  EXPECT_EQ(copy->getChild(0), copy->getChild(0)->getChild(0)->getParent());
  EXPECT_NE(first, copy->getChild(0));

  // Independent: changing or deleting the source leaves the copy.
  first->setScript(widget_c::EVENT_CLICK, "note('changed')");
  EXPECT_EQ("note(this, 'click')", copy->getChild(0)->getScript(widget_c::EVENT_CLICK));
  delete source;
  EXPECT_EQ(1, page_->getWidgetCount());
  EXPECT_EQ(2, copy->getChildCount());

  // A clone without parent goes to the end of the page's list; one into its own source too.
  widget_c* top = copy->clone(page_, nullptr);
  EXPECT_EQ(top, page_->getWidget(1));
  EXPECT_EQ(nullptr, top->getParent());
  widget_c* inner = top->clone(page_, top);
  EXPECT_EQ(3, top->getChildCount());
  EXPECT_EQ(inner, top->getChild(2));
  EXPECT_EQ(2, inner->getChildCount());

  // A clone onto another application's page lives there.
  gui_application_c other("Other");
  gui_page_c* far = new gui_page_c("Far", &other);
  widget_c* moved = copy->clone(far, nullptr);
  EXPECT_EQ(far, moved->getPage());
  EXPECT_EQ(&other, moved->getChild(0)->getApplication());
  EXPECT_EQ(moved, far->getWidget(0));
}

TEST_F(WidgetTree, DeletingTheHoveredWidgetClearsTheHover) {
  widget_c* a = add("A", nullptr, 0, 0, 50, 50);
  widget_c* child = add("C", a, 0, 0, 10, 10);
  add("D", a, 20, 20, 30, 30);
  start();
  app_->mouseMove(5, 5);
  takeNotes();
  ASSERT_EQ(child, a->getHovered());
  delete child;
  EXPECT_EQ(nullptr, a->getHovered());
  EXPECT_EQ(1, a->getChildCount());
  app_->mouseMove(25, 25);
  EXPECT_EQ((notes_t{"D enter"}), takeNotes());

  delete a;
  EXPECT_EQ(nullptr, page_->getHovered());
  EXPECT_EQ(0, page_->getWidgetCount());
  EXPECT_EQ(nullptr, page_->getWidget(0));  // the index equal to the count, where A was
  app_->mouseMove(26, 26);
  app_->mouseUp(1);
  EXPECT_EQ(notes_t(), takeNotes());
}

TEST_F(WidgetTree, SoundSwitchesAndIndicesOutOfRange) {
  widget_c* a = add("A", nullptr, 0, 0, 50, 50);
  a->setSoundFlag(widget_c::SOUND_ENTER, false);
  a->setSoundFlag(3, false);
  a->setSoundFlag(-1, false);
  EXPECT_FALSE(a->getSoundFlag(3));
  start();
  app_->mouseMove(5, 5);
  EXPECT_EQ((notes_t{"A enter"}), takeNotes());
  EXPECT_EQ("", soundsPlaying());
  a->playSound(3);
  a->playSound(widget_c::SOUND_CLICK);
  EXPECT_EQ("C", soundsPlaying());
  EXPECT_EQ("", a->getScript(widget_c::EVENT_VALUE));
  EXPECT_EQ(nullptr, a->getChild(0));
  EXPECT_EQ(nullptr, a->getChild(-1));
  EXPECT_EQ(nullptr, page_->getWidget(1));  // the index equal to the count
  EXPECT_EQ(a, page_->getWidget(0));
}

TEST_F(WidgetTree, EventsRunOnlyWhileTheApplicationIsStarted) {
  widget_c* a = add("A", nullptr, 0, 0, 50, 50);
  a->onClick();  // direct calls run their script: the application does not send input before the start
  EXPECT_EQ((notes_t{"A click"}), takeNotes());
  app_->mouseMove(5, 5);
  app_->mouseUp(1);
  EXPECT_EQ(notes_t(), takeNotes());
}

TEST_F(WidgetTree, AFailingScriptDoesNotStopTheOtherEvents) {
  widget_c* a = add("A", nullptr, 0, 0, 50, 50);
  widget_c* b = add("B", nullptr, 60, 0, 100, 50);
  a->setScript(widget_c::EVENT_LEAVE, "fail()");
  b->setScript(widget_c::EVENT_ENTER, "note(this, 'enter'");
  start();
  log_capture_c log;
  app_->mouseMove(5, 5);
  app_->mouseMove(70, 5);
  app_->mouseMove(5, 5);
  EXPECT_EQ((notes_t{"A enter", "B leave", "A enter"}), takeNotes());
  EXPECT_EQ(2, log.lines()) << log.str();
  EXPECT_NE(std::string::npos, log.str().find("[string \"B:On Enter\"]")) << log.str();
}

TEST_F(WidgetTree, PagesRefuseWidgetsOfOtherPages) {
  gui_page_c* other = new gui_page_c("Other", app_.get());
  widget_c* mine = add("A", nullptr, 0, 0, 1, 1);
  widget_c* theirs = new widget_c("B", other, nullptr);
  EXPECT_EQ(nullptr, page_->removeWidget(theirs));
  EXPECT_EQ(nullptr, page_->removeWidget(nullptr));
  EXPECT_EQ(1, other->getWidgetCount());
  EXPECT_EQ(mine, page_->removeWidget(mine));
  EXPECT_EQ(nullptr, page_->removeWidget(mine));
  EXPECT_EQ(0, page_->getWidgetCount());
  delete mine;  // removed already: the page forgets nothing more
  // A child takes its parent's page, whatever page was named.
  widget_c* child = new widget_c("C", page_, theirs);
  EXPECT_EQ(other, child->getPage());
  EXPECT_THROW(widget_c("orphan", nullptr, nullptr), std::invalid_argument);
  EXPECT_THROW(gui_page_c("orphan", nullptr), std::invalid_argument);
}

// Notes its own show and hide.
class shown_widget_c : public widget_c {
public:
  shown_widget_c(const char* _name, gui_page_c* _page, widget_c* _parent, notes_t* _notes)
      : widget_c(_name, _page, _parent), notes_(_notes) {}
  void onShow() override {
    notes_->push_back(getName() + " shown");
    widget_c::onShow();
  }
  void onHide() override {
    notes_->push_back(getName() + " hidden");
    widget_c::onHide();
  }

private:
  notes_t* notes_;
};

TEST_F(WidgetTree, PageEventsRunInOrderAroundTheWidgetsOwnShowAndHide) {
  notePageEvents(page_);
  widget_c* a = new shown_widget_c("A", page_, nullptr, &notes_);
  a->setRect(0, 0, 50, 50);
  noteWidgetEvents(a);
  new shown_widget_c("B", page_, a, &notes_);
  app_->mouseMove(5, 5);
  start();
  ASSERT_EQ(a, page_->getHovered());
  // The hide script runs while the widgets are still shown; the show script after they are.
  page_->onHide();
  EXPECT_EQ((notes_t{"Main hide", "A hidden", "B hidden"}), takeNotes());
  EXPECT_EQ(nullptr, page_->getHovered());
  page_->activate();
  EXPECT_EQ((notes_t{"Main hide", "A hidden", "B hidden", "Main preload", "A shown", "B shown", "Main show",
                     "A enter"}),
            takeNotes());
  EXPECT_EQ(page_->getScript(gui_page_c::SCRIPT_PRELOAD), "note('Main preload')");
  EXPECT_EQ("", page_->getScript(9));
}

TEST(WidgetTypes, ClassNamesTypeIdsAndTheTable) {
  gui_application_c app;
  gui_page_c* page = new gui_page_c("P", &app);
  widget_c* hotspot = new widget_c(nullptr, page, nullptr);
  EXPECT_EQ("", hotspot->getName());
  EXPECT_STREQ("widget_c", hotspot->getClassName());
  const uint32_t id = hotspot->getTypeId();
  EXPECT_EQ(0, std::memcmp(&id, "WDGT", 4));

  int count = 0;
  const widget_type_s* types = getWidgetTypes(count);
  ASSERT_EQ(8, count);
  const char* const expected[8][4] = {
      {"widget", "widget_c", "WDGT", "Hotspot"},          {"button", "button_c", "BTTN", "Button"},
      {"label", "label_c", "LABL", "Label"},               {"picture_box", "picture_box_c", "PCTR", "Image"},
      {"edit_box", "edit_box_c", "EDIT", "Input"},         {"list_box", "list_box_c", "LIST", "ListBox"},
      {"slider", "slider_c", "SLDR", "Slider"},            {"text_box", "text_box_c", "TEXT", "Paragraph"},
  };
  for (int i = 0; i < count; ++i) {
    EXPECT_STREQ(expected[i][0], types[i].fileType);
    EXPECT_STREQ(expected[i][1], types[i].className);
    EXPECT_STREQ(expected[i][2], types[i].typeId);
    EXPECT_STREQ(expected[i][3], types[i].scriptTable);
    EXPECT_EQ(&types[i], findWidgetTypeByFileType(expected[i][0]));
    EXPECT_EQ(&types[i], findWidgetTypeByClassName(expected[i][1]));
    EXPECT_EQ(&types[i], findWidgetTypeById(makeWidgetTypeId(expected[i][2])));
  }
  EXPECT_EQ(&types[0], findWidgetTypeById(hotspot->getTypeId()));
  EXPECT_EQ(nullptr, findWidgetTypeByFileType("Widget"));  // exact text
  EXPECT_EQ(nullptr, findWidgetTypeByFileType(nullptr));
  EXPECT_EQ(nullptr, findWidgetTypeByClassName(""));
  EXPECT_EQ(makeWidgetTypeId("AB\0\0"), makeWidgetTypeId("AB"));
}

// A name finds the first top-level widget of the page that bears it, ignoring case, as a walk
// along the page's list does, whatever came before: widgets made, cloned, named anew, taken out of
// the list and deleted, twin names among them, and children, which are never found. With a class
// name, the first of that name and class.
TEST_F(WidgetTree, ANameFindsTheFirstWidgetOfThePageThatBearsIt) {
  const char* const names[] = {"", "a", "A", "b", "\xC3\x84rger", "\xC3\xA4RGER", "long name", "LONG NAME"};
  const auto walk = [&](const char* _name, const char* _className) -> widget_c* {
    for (int i = 0; i < page_->getWidgetCount(); ++i) {
      widget_c* widget = page_->getWidget(i);
      const bool ofClass = !_className || std::strcmp(widget->getClassName(), _className) == 0;
      if (equalsNoCase(widget->getName(), _name) && ofClass) return widget;
    }
    return nullptr;
  };
  std::vector<widget_c*> made;  // every widget made and not deleted, in the list or not
  std::mt19937 random(156);
  const auto below = [&](size_t _n) { return size_t(random() % _n); };
  for (int step = 0; step < 2000; ++step) {
    const size_t action = below(7);
    widget_c* some = made.empty() ? nullptr : made[below(made.size())];
    const char* name = names[below(std::size(names))];
    if (action <= 1 || !some) {
      widget_c* parent = some && below(3) == 0 ? some : nullptr;
      made.push_back(below(2) ? new widget_c(name, page_, parent) : new label_c(name, page_, parent));
    } else if (action == 2) {
      some->setName(name);
    } else if (action == 3) {
      // A copy under the page, or under the widget itself.
      if (!some->getParent()) made.push_back(some->clone(page_, below(4) == 0 ? some : nullptr));
    } else if (action == 4) {
      page_->removeWidget(some);
    } else {
      // Its children go with it.
      std::vector<widget_c*> kept;
      for (widget_c* widget : made) {
        bool inside = false;
        for (widget_c* up = widget; up && !inside; up = up->getParent()) inside = up == some;
        if (!inside) kept.push_back(widget);
      }
      made.swap(kept);
      delete some;
    }
    for (const char* probe : names)
      for (const char* className : {static_cast<const char*>(nullptr), "label_c", "widget_c"})
        ASSERT_EQ(walk(probe, className), page_->findWidget(probe, className))
            << "step " << step << ": \"" << probe << "\" " << (className ? className : "any class");
  }
  EXPECT_EQ(nullptr, page_->findWidget(nullptr));
  // Widgets taken off the page belong to nobody: the page deletes only those it still lists.
  std::vector<widget_c*> removed;
  for (widget_c* widget : made) {
    bool listed = false;
    for (int i = 0; i < page_->getWidgetCount() && !listed; ++i) listed = page_->getWidget(i) == widget;
    if (!widget->getParent() && !listed) removed.push_back(widget);
  }
  for (widget_c* widget : removed) delete widget;
}

}  // namespace
