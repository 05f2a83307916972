/*
 * Runs the shared game menu controller as a pause menu inside a level and turns exit requests into
 * a change of application state. open fetches the controller and loads its menu, show and hide
 * start and stop it together with the cursor, and close unloads it. update drives the controller
 * first and only then acts on a pending exit. The level gets here through the link class, which
 * forwards to the registered instance if there is one.
 */
#include "ui/menu/ingame_menu.h"

#include "app/core/application.h"
#include "ui/menu/game_menu.h"

ingame_menu_c* ingame_menu_c::instance_ = nullptr;

ingame_menu_c::ingame_menu_c() {
  // The first object made becomes the shared instance; a later one stays unregistered, and its
  // destructor leaves the pointer alone.
  if (!instance_) instance_ = this;
}

ingame_menu_c::~ingame_menu_c() {
  if (instance_ == this) instance_ = nullptr;
}

void ingame_menu_c::open() {
  exitToMainRequested_ = false;
  exitPage_.clear();
  menu_ = game_menu_c::instance();
  if (menu_) menu_->loadMenu(1);
}

void ingame_menu_c::close() {
  shown_ = false;
  // The controller may be gone at shutdown, before the level state is deleted.
  if (menu_ && menu_ == game_menu_c::instance()) menu_->unloadMenu();
}

void ingame_menu_c::show() {
  exitToMainRequested_ = false;
  exitPage_.clear();
  shown_ = true;
  if (menu_) {
    menu_->startMenu();
    menu_->goToPage(PAGE);
  }
  if (application_c* core = application_c::getInstance()) core->setCursor(application_c::CURSOR_ARROW);
}

void ingame_menu_c::hide() {
  shown_ = false;
  if (menu_) menu_->shutdownMenus();
  if (application_c* core = application_c::getInstance()) core->setCursor(application_c::CURSOR_NONE);
}

bool ingame_menu_c::isDefiningAction() const { return menu_ && menu_->definingAction; }

bool ingame_menu_c::update(double _time) {
  // A false from the controller returns before the exit checks, so a pending request waits for a
  // later update.
  if (menu_ && !menu_->update(_time)) return false;
  application_c* core = application_c::getInstance();
  // Tested before the page: when both requests are set, the page is ignored.
  if (exitToMainRequested_) {
    if (core) core->changeState(MENU_STATE, nullptr);
    return false;
  }
  if (!exitPage_.empty()) {
    if (core) core->changeState(MENU_STATE, nullptr);
    if (menu_) menu_->goToPage(exitPage_.c_str());
    return false;
  }
  return true;
}

void ingame_menu_c::draw() {
  if (menu_) menu_->draw();
}

namespace {
ingame_menu_c* one() { return ingame_menu_c::instance(); }
}  // namespace

void level_ingame_menu_link_c::load() {
  if (one()) one()->load();
}
void level_ingame_menu_link_c::unload() {
  if (one()) one()->unload();
}
void level_ingame_menu_link_c::show() {
  if (one()) one()->show();
}
void level_ingame_menu_link_c::hide() {
  if (one()) one()->hide();
}
bool level_ingame_menu_link_c::isShown() const { return one() && one()->isShown(); }
bool level_ingame_menu_link_c::isActive() const { return one() && one()->isActive(); }
// Without an in-game menu the answer is true, since false would end the level's frame.
bool level_ingame_menu_link_c::update(double _time) { return !one() || one()->update(_time); }
void level_ingame_menu_link_c::draw() {
  if (one()) one()->draw();
}
