// The menu state: loading its pages, the page shown on return, the credits and drawing.

#include "app/core/loading_step.h"
#include "app/core/menu_state.h"
#include "tests/app/core/fakes.h"

namespace {

class MenuState : public core_fixture_c {
protected:
  void makeMenu() {
    makeCore();
    menu = std::make_unique<state_menu_c>("menu");
  }
  void TearDown() override {
    menu.reset();
    core_fixture_c::TearDown();
  }
  std::unique_ptr<state_menu_c> menu;
};

TEST_F(MenuState, ActivationLoadsThePagesBehindTheLoadingBar) {
  makeMenu();
  EXPECT_EQ(state_menu_c::instance(), menu.get());
  core->changeState("menu", nullptr);
  const call_log_t expected = {
      "cancel pilots", "cancel globals", "black frame", "flush", "brightness 0.000000 1",
      "cursor 14", "bar menu_screen 1", "menu load 0", "bar 0.001000", "menu start",
      "menu connect", "profiles progression", "cursor 2", "bar released"};
  EXPECT_EQ(log, expected);
  EXPECT_EQ(getLoadingStepCallback(), nullptr);
  EXPECT_EQ(menu->getTickCount(), 0);
  // The whole run was learned as the menu's loading weight.
  EXPECT_NEAR(core->getLoaderWeights().at("menu_screen"), 0.51f, 1e-5);
}

TEST_F(MenuState, LoadersAdvanceTheBarThroughTheStepCallbackWhileLoading) {
  makeMenu();
  services.menu->stepsOnLoad = 3;
  core->changeState("menu", nullptr);
  EXPECT_NEAR(core->getLoaderWeights().at("menu_screen"), 0.51f + 3 * 0.2f, 1e-5);
  EXPECT_EQ(getLoadingStepCallback(), nullptr);
  reportLoadingStep();  // nothing installed: nothing happens
}

TEST_F(MenuState, ReturnPageTable) {
  struct case_s {
    const char* left;
    const char* shown;  // null: no jump
  };
  const case_s cases[] = {{nullptr, nullptr},          {"briefing", "StatusEskadry"},
                          {"BRIEFING", "StatusEskadry"}, {"wyborsamolotu", "StatusEskadry"},
                          {"Load", "StatusEskadry"},     {"Options", "Options"},
                          {"Loading", "Loading"}};
  makeMenu();
  for (const auto& c : cases) {
    core->changeState("menu", nullptr);
    services.menu->currentPage = c.left;
    log.clear();
    core->changeState(nullptr, nullptr);  // leaves the menu and remembers the page
    EXPECT_EQ(calls("menu"), (call_log_t{"menu hide", "menu disconnect", "menu unload"}));
    log.clear();
    core->changeState("menu", nullptr);
    EXPECT_EQ(calls("menu page"),
              c.shown ? call_log_t{std::string("menu page ") + c.shown} : call_log_t{})
        << (c.left ? c.left : "(none)");
    core->changeState(nullptr, nullptr);
  }
}

// A save that cannot be loaded: the message dialog says so and why (damaged, sealed with another
// key, or saved by another version), and a refused key file is named in the notice with why and
// what to do; a save that Delete left where it is is named in the notice with why (not moved
// aside, or not removed) and what to do; all while the menu runs: before its first activation
// there is no menu to tell.
TEST_F(MenuState, ARefusedLoadOrDeleteShowsItsReason) {
  makeMenu();
  menu->showLoadRefused(state_menu_c::REFUSED_DAMAGED);
  menu->showKeyRefused("/k/save.key", 1107, 1109);
  menu->showDeleteRefused(true, "/s/save002.bin: full");
  EXPECT_TRUE(calls("menu dialog").empty());
  EXPECT_TRUE(calls("menu notice").empty());
  core->changeState("menu", nullptr);
  log.clear();
  menu->showLoadRefused(state_menu_c::REFUSED_DAMAGED);
  menu->showLoadRefused(state_menu_c::REFUSED_FOREIGN_KEY);
  menu->showLoadRefused(state_menu_c::REFUSED_OTHER_VERSION);
  menu->showKeyRefused("/k/save.key", 1107, 1109);
  menu->showDeleteRefused(true, "/s/save002.bin: full");
  menu->showDeleteRefused(false, "/s/save003.bin: busy");
  EXPECT_EQ(calls("menu dialog"), (call_log_t{"menu dialog Message 1102 1103 47 0 ", "menu dialog Message 1102 1104 47 0 ",
                                              "menu dialog Message 1102 1116 47 0 "}));
  EXPECT_EQ(calls("menu notice"),
            (call_log_t{"menu notice 1102 1107 /k/save.key 1109", "menu notice 1117 1118 /s/save002.bin: full 1120",
                        "menu notice 1117 1119 /s/save003.bin: busy 1120"}));
}

TEST_F(MenuState, CampaignEndShowsTheCreditsDialogOnce) {
  makeMenu();
  services.profiles->campaignComplete = true;
  services.menu->currentPage = "Briefing";
  core->changeState("menu", nullptr);
  const call_log_t dialog = {"menu dialog Decoration 573 574 47 0 Page.Jump('Credits')"};
  EXPECT_EQ(calls("menu dialog"), dialog);
  EXPECT_TRUE(calls("menu page").empty());  // first activation: no page to return to

  // A request made before the activation shows the dialog instead of the return page.
  services.profiles->campaignComplete = false;
  core->changeState(nullptr, nullptr);
  menu->requestCredits();
  log.clear();
  core->changeState("menu", nullptr);
  EXPECT_EQ(calls("menu dialog"), dialog);
  EXPECT_TRUE(calls("menu page").empty());

  // Asked for by the page jump: the return page first, then the dialog.
  services.menu->creditsOnJump = true;
  core->changeState(nullptr, nullptr);
  log.clear();
  core->changeState("menu", nullptr);
  EXPECT_EQ(calls("menu dialog"), dialog);
  EXPECT_EQ(calls("menu page"), call_log_t{"menu page StatusEskadry"});

  services.menu->creditsOnJump = false;
  core->changeState(nullptr, nullptr);
  log.clear();
  core->changeState("menu", nullptr);
  EXPECT_TRUE(calls("menu dialog").empty());
}

TEST_F(MenuState, TickDrawsOnlyWhenTheMenuAsks) {
  makeMenu();
  core->changeState("menu", nullptr);
  log.clear();
  services.counter.counter += 1500000;
  core->tick();
  const call_log_t drawn = {
      "menu update 1.500000", "viewport 0.000000 0.000000 1.000000 1.000000 1.000000",
      "clear 0.000000 0.000000 111", "full viewport", "begin", "menu draw", "end", "swap 1"};
  EXPECT_EQ(log, drawn);
  EXPECT_EQ(menu->getTickCount(), 0);  // the menu never counts its ticks
  EXPECT_DOUBLE_EQ(core->getFrameStep(), 0.0);

  log.clear();
  services.menu->drawFrames = false;
  core->tick();
  EXPECT_EQ(log, call_log_t{"menu update 1.500000"});
}

TEST_F(MenuState, DeviceLostAndResetUnloadAndReload) {
  makeMenu();
  core->changeState("menu", nullptr);
  log.clear();
  menu->onDeviceLost();
  menu->onDeviceReset();
  EXPECT_EQ(log, (call_log_t{"menu unload", "menu load 0", "menu start"}));
}

TEST_F(MenuState, DeletingTheCurrentMenuStateRunsItsOwnDeactivate) {
  makeMenu();
  core->changeState("menu", nullptr);
  log.clear();
  menu.reset();
  EXPECT_EQ(calls("menu"), (call_log_t{"menu hide", "menu disconnect", "menu unload"}));
  EXPECT_EQ(state_menu_c::instance(), nullptr);
  EXPECT_EQ(core->getCurrentState(), nullptr);
}

}  // namespace
