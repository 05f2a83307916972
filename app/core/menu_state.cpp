/*
 * Runs the main menu as an application state. Entering it loads, starts and connects the menu
 * behind a loading bar, then picks what to show first: the credits dialog or the page the player
 * last left, with a waiting notice on top. Each tick updates the menu and draws a frame only when
 * the update asks for one, and leaving records the page before unloading. The credits flag and the
 * notice are set from outside beforehand, and an activation that finds a menu uses them up.
 */
#include "app/core/menu_state.h"

#include <stdexcept>

#include "app/core/application.h"
#include "app/core/loading_step.h"
#include "foundation/math/color.h"
#include "foundation/script/script_watchdog.h"

namespace {

// Points to the state constructed last.
state_menu_c* menuState = nullptr;

// Progress added after each loading step of an activation.
constexpr float STEP_PROGRESS = 0.1f;
// A full activation adds 0.1 five times and then this, 0.51 in sum, besides what the loading-step
// callback adds.
constexpr float FINAL_PROGRESS = 0.01f;

// Pages that only make sense before a mission: returning to them shows RETURN_PAGE instead.
const char* const PRE_MISSION_PAGES[] = {"WyborSamolotu", "Briefing", "Load"};

// Removes the loading-step callback however the activation ends.
class loading_step_guard_c {
public:
  loading_step_guard_c() { setLoadingStepCallback(addLoadingStep); }
  ~loading_step_guard_c() { remove(); }
  // Runs twice on a normal activation, once by hand and once from the destructor; clearing an
  // empty callback changes nothing.
  void remove() { setLoadingStepCallback(nullptr); }
};

}  // namespace

state_menu_c::state_menu_c(const char* _name) : app_state_c(_name) { menuState = this; }

state_menu_c::~state_menu_c() {
  // A state constructed later may have taken the pointer over, and must keep it.
  if (menuState == this)
    menuState = nullptr;
  // Leave while this state's own deactivate can still run.
  leaveApplication();
}

state_menu_c* state_menu_c::instance() { return menuState; }

void state_menu_c::showCreditsDialog() {
  menu_->showDialog(CREDITS_DIALOG_PAGE, CREDITS_TEXT_1, CREDITS_TEXT_2, CREDITS_BUTTON, 0,
                    CREDITS_SCRIPT);
  // Cleared here so that the dialog comes once per request.
  creditsRequested_ = false;
}

void state_menu_c::showLoadRefused(refusal_e _refusal) {
  if (!menu_)
    return;
  // Any reason other than the two named here falls through to the damaged text.
  const int text = _refusal == REFUSED_FOREIGN_KEY     ? LOAD_REFUSED_FOREIGN_KEY_TEXT
                   : _refusal == REFUSED_OTHER_VERSION ? LOAD_REFUSED_OTHER_VERSION_TEXT
                                                       : LOAD_REFUSED_DAMAGED_TEXT;
  menu_->showDialog(MESSAGE_DIALOG_PAGE, LOAD_REFUSED_TITLE, text, MESSAGE_BUTTON, 0, "");
}

void state_menu_c::showDeleteRefused(bool _notMoved, const char* _detail) {
  if (!menu_)
    return;
  menu_->showNotice(DELETE_REFUSED_TITLE, _notMoved ? DELETE_NOT_MOVED_TEXT : DELETE_NOT_REMOVED_TEXT,
                    _detail ? _detail : "", DELETE_REFUSED_REMEDY);
}

void state_menu_c::showKeyRefused(const char* _keyFile, int _whyText, int _remedyText) {
  if (!menu_)
    return;
  menu_->showNotice(LOAD_REFUSED_TITLE, _whyText, _keyFile ? _keyFile : "", _remedyText);
}

void state_menu_c::activate(void* _parameter) {
  application_c* core = application_c::getInstance();
  // Thrown before anything has changed, so the state is not entered halfway.
  if (!core)
    throw std::logic_error(NO_APPLICATION_ERROR);
  core->setCursor(application_c::CURSOR_HOURGLASS);
  app_state_c::activate(_parameter);
  menu_ = core->getMainMenu();
  if (!menu_)
    return;
  // Kept in a local so that beginLoading and endLoading get the same name.
  const string_c loadingScreen = menu_->getLoadingScreenName();
  core->beginLoading(loadingScreen.c_str(), true);
  loading_step_guard_c stepCallback;
  menu_->loadMenu(0);
  core->addLoadingProgress(STEP_PROGRESS);
  menu_->startMenu();
  core->addLoadingProgress(STEP_PROGRESS);
  menu_->connectNetwork();
  core->addLoadingProgress(STEP_PROGRESS);
  // Must come before the test of creditsRequested_, because a finished campaign may request the
  // credits from here.
  if (pilot_profiles_c* profiles = core->getPilotProfiles())
    profiles->updateMissionProgression();
  core->addLoadingProgress(STEP_PROGRESS);

  if (creditsRequested_) {
    showCreditsDialog();
  } else {
    if (!lastPage_.empty()) {
      // These pages are replaced whatever their case: a last page of "briefing" reopens as
      // "StatusEskadry". An empty last page, as on the first activation, makes no jump at all.
      for (const char* page : PRE_MISSION_PAGES) {
        if (equalsNoCase(lastPage_, page)) {
          lastPage_ = RETURN_PAGE;
          break;
        }
      }
      menu_->goToPage(lastPage_.c_str());
    }
    // The flag was clear above, so this catches a request made while goToPage ran.
    if (creditsRequested_)
      showCreditsDialog();
  }
  // Shown last, so that the page jump or the credits dialog does not come after it, then reset so
  // that it appears only once.
  if (notice_.title != 0) {
    menu_->showNotice(notice_.title, notice_.text, notice_.detail.c_str(), notice_.remedy);
    notice_ = notice_s();
  }

  core->addLoadingProgress(STEP_PROGRESS);
  core->setCursor(application_c::CURSOR_ARROW);
  stepCallback.remove();
  core->addLoadingProgress(FINAL_PROGRESS);
  core->endLoading(loadingScreen.c_str(), true);
}

void state_menu_c::deactivate() {
  application_c* core = application_c::getInstance();
  if (core)
    core->setCursor(application_c::CURSOR_HOURGLASS);
  if (menu_) {
    // Read before the page sets are hidden and the menu is unloaded. Null is stored as an empty
    // name, which makes the next activation skip the jump.
    const char* page = menu_->getCurrentPageName();
    lastPage_ = page ? page : "";
    menu_->hidePageSets();
    menu_->disconnectNetwork();
  }
  // Asks the core again instead of using menu_, so nothing is unloaded once the core is gone.
  if (menu_controller_c* mainMenu = core ? core->getMainMenu() : nullptr)
    mainMenu->unloadMenu();
  app_state_c::deactivate();
}

void state_menu_c::tick(double _time) {
  if (!menu_)
    return;
  {
    // The inner block ends this label before the drawing one starts.
    busy_with_c busy("updating the menu");
    if (!menu_->update(_time))
      return;
  }
  application_c* core = application_c::getInstance();
  app_services_c* app = core ? core->getAppObject() : nullptr;
  frame_renderer_c* renderer = app ? app->getRenderer() : nullptr;
  if (!renderer)
    return;
  renderer->setViewport(0, 0, 1, 1, 1);
  renderer->clearBuffers(color_c(0, 0, 0), 0, true, true, true);
  app->setFullViewport();
  busy_with_c busy("drawing the menu");
  renderer->beginRendering();
  menu_->draw();
  renderer->endRendering();
  renderer->swapBuffers(true);
}

void state_menu_c::onDeviceLost() {
  application_c* core = application_c::getInstance();
  if (menu_controller_c* menu = core ? core->getMainMenu() : nullptr)
    menu->unloadMenu();
}

// Loads and starts the menu again without a loading bar, and does not return to the last page or
// look at waiting notices.
void state_menu_c::onDeviceReset() {
  application_c* core = application_c::getInstance();
  if (menu_controller_c* menu = core ? core->getMainMenu() : nullptr) {
    menu->loadMenu(0);
    menu->startMenu();
  }
}
