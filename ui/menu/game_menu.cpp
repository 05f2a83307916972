#include "ui/menu/game_menu.h"

#include <cmath>
#include <iostream>
#include <stdexcept>
#include <utility>

#include <lua.hpp>

#include "app/core/application.h"
#include "app/core/menu_state.h"
#include "app/input/advanced_controllers.h"
#include "app/object/app_object.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/text/told_line.h"
#include "foundation/text/utf.h"
#include "game/mission/state_game.h"
#include "game/script/game_package.h"
#include "scene/scene.h"
#include "render/font/font_source.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/menu_file.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"
#include "ui/gui/widget_texts.h"
#include "ui/menu/menu_profile.h"

game_menu_c* game_menu_c::instance_ = nullptr;

const color_c game_menu_c::BORDER_COLOR(70.0f / 255.0f, 78.0f / 255.0f, 86.0f / 255.0f);
const char* const game_menu_c::START_MISSION_SCRIPT =
    "local players = players_c:instance()\nlocal campaign = players:getCampaign2()\n"
    "game_menu_c:instance():startLevel( campaign, true )";
const char* const game_menu_c::CHOOSE_PLANE_SCRIPT =
    "game_menu_c:instance():playBackAnim('bat_briefing_to_planes')\nPage.Jump( 'WyborSamolotu' )";

namespace {

constexpr float DEGREES_TO_RADIANS = 0.017453292f;
constexpr const char* CAMPAIGN_GROUP = "campaign1";
constexpr const char* BRIEFING_PAGE = "Briefing";
constexpr const char* MULTIPLAYER_PAGE = "Multiplayer";
constexpr const char* PLANES_BUTTON = "planes";
constexpr const char* IP_BOX = "ip";
constexpr const char* PLANE_VIEW_BOX = "planeview";
constexpr size_t PREFIX_LENGTH = 5;

// The GUI's button ids of the mouse buttons 0, 1, 2.
constexpr int GUI_BUTTONS[3] = {widget_c::LEFT_BUTTON, widget_c::RIGHT_BUTTON, widget_c::MIDDLE_BUTTON};

// Every top-level widget of every page of the application whose class name is exactly _class.
template <class T, class F>
void forEachWidget(gui_application_c& _app, const char* _class, F&& _call) {
  for (int p = 0; p < _app.getPageCount(); ++p) {
    gui_page_c* page = _app.getPage(p);
    for (int w = 0; page && w < page->getWidgetCount(); ++w) {
      widget_c* widget = page->getWidget(w);
      if (widget && string_c(widget->getClassName()) == _class) _call(static_cast<T*>(widget));
    }
  }
}

// Numbers of the global array from index 1 up to the first missing entry or -1.
std::vector<int> readNumbers(script_c& _script, const char* _table) {
  std::vector<int> result;
  for (int i = 0;; ++i) {
    const int value = _script.getArrayInt(_table, i, -1);
    if (value == -1) break;
    result.push_back(value);
  }
  return result;
}

color_c colorFromInt(int _value) {
  const uint32_t v = uint32_t(_value);
  return color_c(float((v >> 16) & 255) / 255.0f, float((v >> 8) & 255) / 255.0f, float(v & 255) / 255.0f);
}

int openInProtectedMode(lua_State* _state) {
  return scriptGuard(_state, [&] {
    openGamePackage(_state);
    return 0;
  });
}

}  // namespace

double menuTime() {
  application_c* core = application_c::getInstance();
  return core ? core->getTime() : 0.0;
}

wstring_c menuString(int _id) {
  app_c* app = app_c::getInstance();
  const char16_t* text = app ? app->findString(_id) : nullptr;
  return text ? wstring_c(text, gui_text::widgetTextLength(text)) : wstring_c();
}

void addMenuLoadingProgress(float _amount) {
  if (application_c* core = application_c::getInstance()) core->addLoadingProgress(_amount);
}

// --- Construction.

game_menu_c::game_menu_c(menu_bridges_s _bridges) : bridges_(std::move(_bridges)) {
  instance_ = this;
  try {
    configLua.reset(new script_c());
    openGamePackage(*configLua);
    configLua->load(CONFIG_FILE);
    configLua->call(nullptr, 0);
    readConfig();
  } catch (...) {
    instance_ = nullptr;
    throw;
  }
}

game_menu_c::~game_menu_c() {
  try {
    unloadMenu();
  } catch (...) {
    // A failing shutdown script must not stop the destruction.
  }
  if (instance_ == this) instance_ = nullptr;
  briefingSpeech.reset();
  planePreviews.clear();
  resetBackground();
  configLua.reset();
}

void game_menu_c::readConfig() {
  script_c& s = *configLua;
  const auto text = [&](const char* _key) { return string_c(s.getString(_key, "")); };
  menuFile = text("menu_file");
  ingameMenuFile = text("ingame_menu_file");
  dialogsFile = text("dialogs_file");
  scrollerImageFile = text("scroller_image_file");
  gradientSmallFile = text("gradient_small_file");
  gradientLargeFile = text("gradient_large_file");
  defaultMissionPreview = text("default_mission_preview");
  actionDarkColor = colorFromInt(s.getInt("action_dark", 0));
  actionHighlightColor = colorFromInt(s.getInt("action_highlight", 0));
  levelGroups.read(s);
  fontYScale = s.getFloat("font_y_scale", 1.0f);
  trainingMission = text("training_mission");
  if (bridges_.readPlaneParams)
    bridges_.readPlaneParams(*this, s);
  else
    readPlaneParams(s);
  jetRotSpeed = s.getFloat("jet_rot_speed", 0.5f);
  jetAngle = s.getFloat("jet_angle", 5.0f) * DEGREES_TO_RADIANS;
  jetScale = s.getFloat("jet_scale", 30.0f);
  jetFov = s.getFloat("fov", 45.0f) * DEGREES_TO_RADIANS;
  ambientScene = text("ambient_scene");
  minPlayers = s.getInt("min_players", 2);
  maxPlayers = s.getInt("max_players", 32);
  defPlayers = s.getInt("def_players", 16);
  maxBots = s.getInt("max_bots", 32);
  const int serverNameId = s.getInt("default_server_name", -1);
  defaultServerName = serverNameId == -1 ? wstring_c() : menuString(serverNameId);
  sessionServerName = string_c(defaultServerName);
  defGameLimit = s.getInt("def_game_limit", 1);
  defGameMode = s.getInt("def_game_mode", 0);
  // The defaults are the core's session settings until a server is created.
  if (application_c* core = application_c::getInstance()) {
    application_c::network_settings_c& settings = core->getNetworkSettings();
    settings.maxPlayers = defPlayers;
    settings.sessionName = sessionServerName;
    settings.limitIndex = defGameLimit;
    settings.gameType = defGameMode;
  }
  multiModes = readNumbers(s, "multi_modes");
  multiLimits = readNumbers(s, "multi_limits");
  serverListTabStops = readNumbers(s, "serverlist_tabstops");
  loadingScreen = text("loading_screen");
  creditsInterval = s.getFloat("credits_interval", 4.0f);
  barImages = {text("bar_min"), text("bar_med"), text("bar_max")};
  for (int i = 0;; ++i) {
    const string_c movie = s.getArrayString("movies", i, "");
    const int mission = s.getArrayInt("movie_missions", i, -1);
    if (movie.empty() || mission == -1) break;
    missionMovies[mission] = movie;
  }
  serverNameMaxLength = DEFAULT_SERVER_NAME_LENGTH;
  if (bridges_.readBackgroundConfig)
    bridges_.readBackgroundConfig(*this, s);
  else
    readBackgroundConfig(s);
}

// --- Loading.

void game_menu_c::openPackage(lua_State* _state) {
  if (!_state) return;
  const int status = lua_cpcall(_state, openInProtectedMode, nullptr);
  if (status != 0) scriptThrowError(_state, status);
}

void game_menu_c::styleButtons(gui_application_c& _app) {
  forEachWidget<button_c>(_app, "button_c", [](button_c* _b) { _b->setHitThreshold(BUTTON_HIT_THRESHOLD); });
}

void game_menu_c::styleLabels(gui_application_c& _app) {
  if (gradientSmallFile.empty() && gradientLargeFile.empty()) return;
  forEachWidget<label_c>(_app, "label_c", [this](label_c* _label) {
    string_c name = _label->getName();
    for (;;) {
      const string_c prefix = name.left(int(PREFIX_LENGTH));
      if (equalsNoCase(prefix, "shdw_"))
        _label->setShadowOpacity(LABEL_SHADOW_OPACITY);
      else if (equalsNoCase(prefix, "grds_"))
        _label->setTextImage(gradientSmallFile.c_str());
      else if (equalsNoCase(prefix, "grdb_"))
        _label->setTextImage(gradientLargeFile.c_str());
      else
        break;
      name.erase(0, PREFIX_LENGTH);
    }
  });
}

void game_menu_c::styleEditBoxes(gui_application_c& _app) {
  forEachWidget<edit_box_c>(_app, "edit_box_c", [](edit_box_c* _box) {
    _box->setBorder(true);
    _box->setBorderColor(BORDER_COLOR);
  });
}

void game_menu_c::styleListBoxes(gui_application_c& _app) {
  forEachWidget<list_box_c>(_app, "list_box_c", [](list_box_c* _box) {
    _box->setBgOpacity(LIST_BG_OPACITY);
    _box->setBorder(true);
    _box->setBorderColor(BORDER_COLOR);
  });
}

void game_menu_c::styleSliders(gui_application_c& _app) {
  forEachWidget<slider_c>(_app, "slider_c", [](slider_c* _slider) { _slider->setStyle(SLIDER_STYLE); });
}

void game_menu_c::styleButtonFonts(gui_application_c& _app) {
  forEachWidget<button_c>(_app, "button_c", [this](button_c* _button) {
    // A button without a font has nothing to scale.
    if (!_button->getFont()) return;
    font_source_c font = _button->getFontSource();
    font.heightScale = fontYScale;
    _button->setFont(font);
  });
}

void game_menu_c::loadMenu(int _mode) {
  quitRequested = levelStartRequested = dialogOpen = planeViewActive = creditsRunning = definingAction =
      videoSettingsChanged = false;
  currentCredit = 0;
  pendingVideoMode = pendingSoundLibrary = -1;
  inGame = _mode == 1;
  // Before anything of the pilot's plane is loaded (the background shows it).
  checkedPlane.clear();
  replaceMissingPlane();
  const string_c& file = inGame ? ingameMenuFile : menuFile;
  addMenuLoadingProgress(LOAD_STEP);
  app_c* app = app_c::getInstance();

  if (!menuApp && !file.empty()) {
    // Without its pages the menu would leave the player before a black screen with no way out:
    // a menu file that cannot be read or parsed ends the game with the reader's report, which
    // names the file and the place. (The dialogs may be missing: the menus then work without.)
    std::string error;
    menuApp = loadMenuFile(file.c_str(), &error);
    if (!menuApp && !error.empty()) throw std::runtime_error(error);
  }
  if (menuApp) {
    gui_application_c& m = *menuApp;
    styleButtons(m);
    addMenuLoadingProgress(LOAD_STEP);
    styleLabels(m);
    addMenuLoadingProgress(LOAD_STEP);
    localizeTexts(m);
    addMenuLoadingProgress(LOAD_STEP);
    m.setDefaultSliderImage(scrollerImageFile.c_str());
    addMenuLoadingProgress(LOAD_STEP);
    styleEditBoxes(m);
    addMenuLoadingProgress(LOAD_STEP);
    styleListBoxes(m);
    addMenuLoadingProgress(LOAD_STEP);
    styleSliders(m);
    addMenuLoadingProgress(LOAD_STEP);
    styleButtonFonts(m);
    addMenuLoadingProgress(LOAD_STEP);
    credits = bridges_.collectCredits ? bridges_.collectCredits(*this, m) : collectCredits(m);
    addMenuLoadingProgress(LOAD_STEP);
    hideCredits();
    addMenuLoadingProgress(LOAD_STEP);
    menuLua = m.getScriptState();
    openPackage(menuLua);
    if (app) {
      m.setMusicGain(app->getMusicVolume());
      m.setSoundGain(app->getSoundVolume());
    }
    addMenuLoadingProgress(LOAD_STEP);
  }

  addMenuLoadingProgress(LOAD_STEP);
  if (!dialogApp && !dialogsFile.empty()) dialogApp = loadMenuFile(dialogsFile.c_str());
  if (dialogApp) {
    addMenuLoadingProgress(LOAD_STEP);
    gui_application_c& d = *dialogApp;
    styleButtons(d);
    addMenuLoadingProgress(LOAD_STEP);
    styleLabels(d);
    addMenuLoadingProgress(LOAD_STEP);
    localizeTexts(d);
    addMenuLoadingProgress(LOAD_STEP);
    d.setDefaultSliderImage(scrollerImageFile.c_str());
    addMenuLoadingProgress(LOAD_STEP);
    styleEditBoxes(d);
    addMenuLoadingProgress(LOAD_STEP);
    styleListBoxes(d);
    addMenuLoadingProgress(LOAD_STEP);
    styleButtonFonts(d);
    addMenuLoadingProgress(LOAD_STEP);
    dialogLua = d.getScriptState();
    openPackage(dialogLua);
    if (app) d.setSoundGain(app->getSoundVolume());
    addMenuLoadingProgress(LOAD_STEP);
  }
  addMenuLoadingProgress(LOAD_STEP);
  if (bridges_.chooseBackground)
    bridges_.chooseBackground(*this);
  else
    chooseBackgroundScene();
}

void game_menu_c::unloadMenu() {
  choosers.clear();
  chooserRefusalTold = false;
  // The rows' widgets go with the page set; its next load sets them up again.
  actionRows.clear();
  creditsRunning = false;
  currentCredit = 0;
  credits.clear();
  // Detach before deleting, so that nothing reaches a page set being taken apart.
  std::unique_ptr<gui_application_c> menu = std::move(menuApp);
  std::unique_ptr<gui_application_c> dialog = std::move(dialogApp);
  menuLua = dialogLua = nullptr;
  if (menu) {
    if (menu->isStarted()) menu->shutdown();
    menu.reset();
  }
  if (dialog) {
    if (dialog->isStarted()) dialog->shutdown();
    dialog.reset();
  }
  // The browser's widgets went with the page set.
  serverList = nullptr;
  chosenServer.clear();
  addressBoxSeen = nullptr;
  addressSeen.clear();
  refreshButton = nullptr;
  if (bridges_.clearPlanePreviews)
    bridges_.clearPlanePreviews(*this);
  else
    clearPlanePreviews();
  planeViewActive = false;
  if (bridges_.releaseBackground)
    bridges_.releaseBackground(*this);
  else
    releaseBackground();
  stopBriefing();
}

void game_menu_c::startMenu() {
  if (menuApp) menuApp->start();
  if (application_c* core = application_c::getInstance())
    for (int b = 0; b < 3; ++b) pressUnseen[b] = core->isButtonDown(b);
  if (dialogApp && dialogApp->isStarted()) dialogApp->shutdown();
  dialogOpen = false;
  syncMouse();
  if (application_c* core = application_c::getInstance()) core->setCursor(application_c::CURSOR_ARROW);
  // A pilot profile that could not be read at start-up (kept aside and replaced, or left where it
  // is), or a save folder that cannot be used: the player hears of it once, over the first page.
  players_c* players = menu_profile::profilePlayers();
  if (!players) return;
  if (const std::unique_ptr<players_c::damaged_profile_s> damaged = players->takeDamagedProfile()) {
    if (!damaged->keptAs.empty())
      showDialog(state_menu_c::MESSAGE_DIALOG_PAGE, state_menu_c::DAMAGED_PROFILE_TITLE,
                 state_menu_c::DAMAGED_PROFILE_TEXT, state_menu_c::MESSAGE_BUTTON, 0, nullptr, nullptr);
    else
      showNotice(state_menu_c::DAMAGED_PROFILE_TITLE, state_menu_c::PROFILE_NOT_KEPT_TEXT, damaged->file.c_str(),
                 state_menu_c::PROFILE_NOT_KEPT_REMEDY);
    return;
  }
  if (const std::unique_ptr<players_c::saving_off_s> off = players->takeSavingOff())
    showNotice(state_menu_c::SAVING_OFF_TITLE, state_menu_c::SAVING_OFF_TEXT, (off->folder + ": " + off->reason).c_str(),
               state_menu_c::SAVING_OFF_REMEDY);
}

void game_menu_c::showNotice(int _title, int _text, const char* _detail, int _remedy) {
  showDialog(NOTICE_PAGE, _title, 0, state_menu_c::MESSAGE_BUTTON, 0, nullptr, nullptr);
  if (!dialogOpen) return;
  text_box_c* box = static_cast<text_box_c*>(findWidget(dialogApp.get(), "text_box_c", NOTICE_TEXT_BOX));
  if (!box) return;
  wstring_c text = menuString(_text);
  text += u"\n\n";
  text += formatWide(u"%hs", _detail ? _detail : "");
  text += u"\n\n";
  text += menuString(_remedy);
  box->setText(text);
}

void game_menu_c::shutdownMenus() {
  if (menuApp && menuApp->isStarted()) menuApp->shutdown();
  if (dialogApp && dialogApp->isStarted()) dialogApp->shutdown();
  dialogOpen = false;
}

void game_menu_c::connectNetwork() {
  if (bridges_.connectNetwork) bridges_.connectNetwork();
}

void game_menu_c::clearNetworkCallback() {
  if (bridges_.clearNetworkCallback) bridges_.clearNetworkCallback();
}

const char* game_menu_c::currentPageName() const {
  if (!menuApp) return nullptr;
  gui_page_c* page = menuApp->getCurrentPage();
  return page ? page->getName().c_str() : nullptr;
}

// --- Pages, widgets and dialogs.

widget_c* game_menu_c::findWidget(gui_application_c* _app, const char* _className, const char* _name) const {
  if (!_app || !_className || !*_className || !_name || !*_name) return nullptr;
  gui_page_c* page = _app->getCurrentPage();
  return page ? page->findWidget(_name, _className) : nullptr;
}

widget_c* game_menu_c::findActiveWidget(const char* _className, const char* _name) const {
  return findWidget(dialogOpen ? dialogApp.get() : menuApp.get(), _className, _name);
}

void game_menu_c::jumpToPage(gui_application_c* _app, const char* _name) {
  if (!_app) return;
  const string_c name(_name);
  for (int p = 0; p < _app->getPageCount(); ++p) {
    gui_page_c* page = _app->getPage(p);
    if (page && equalsNoCase(page->getName(), name)) {
      _app->jumpToPage(page);
      return;
    }
  }
}

void game_menu_c::goToPage(const char* _page) { jumpToPage(menuApp.get(), _page ? _page : ""); }

void game_menu_c::showDialog(const char* _page, int _text1, int _text2, int _button1, int _button2,
                             const char* _script) {
  showDialog(_page, _text1, _text2, _button1, _button2, _script, nullptr);
}

void game_menu_c::showDialog(const char* _page) { showDialog(_page, 0, 0, 0, 0, nullptr, nullptr); }

void game_menu_c::showDialog(const char* _page, int _text1, int _text2, int _button1, int _button2,
                             const char* _script1, const char* _script2) {
  if (equalsNoCase(string_c(_page), PASSWORD_PAGE)) {
    joinNetworkGame("ip", "password");
    return;
  }
  // Without a dialog page set there is nothing to open (and nothing that could close it).
  if (!dialogApp) return;
  dialogOpen = true;
  jumpToPage(dialogApp.get(), _page);
  const std::pair<const char*, int> texts[] = {{"text1", _text1}, {"text2", _text2}, {"Button1", _button1},
                                               {"Button2", _button2}};
  for (const auto& text : texts)
    if (text.second > 0) setDialogText(text.first, text.second);
  // A message label draws a line feed as a new line: the texts it was given are laid out in lines
  // within its width, and as many as its height holds, so that a long message stays inside the
  // dialog.
  for (int t = 0; t < 2; ++t) {
    gui_page_c* page = texts[t].second > 0 ? dialogApp->getCurrentPage() : nullptr;
    widget_c* widget = page ? page->findWidget(texts[t].first) : nullptr;
    if (widget && string_c(widget->getClassName()) == "label_c") wrapLabelToRect(static_cast<label_c*>(widget));
  }
  dialogScript1 = keptScript("showDialog", _script1);
  dialogScript2 = keptScript("showDialog", _script2);
  dialogCloseTime = _text1 == DIALOG_AUTO_CLOSE_TEXT ? menuTime() + DIALOG_AUTO_CLOSE_SECONDS : 0.0;
  syncMouse();
  dialogApp->start();
}

void game_menu_c::exitDialog() {
  dialogOpen = false;
  if (dialogApp && dialogApp->isStarted()) dialogApp->shutdown();
  syncMouse();
}

void game_menu_c::dialogB1() {
  exitDialog();
  if (!dialogScript1.empty() && menuApp) menuApp->runScript(dialogScript1.c_str());
}

void game_menu_c::dialogB2() {
  exitDialog();
  if (!dialogScript2.empty() && menuApp) menuApp->runScript(dialogScript2.c_str());
}

void game_menu_c::beginDefiningAction(const char* _action) {
  definingAction = true;
  actionBeingDefined = string_c(_action);
}

// --- Input.

void game_menu_c::feedGuiInput(gui_application_c* _app) {
  application_c* core = application_c::getInstance();
  if (!_app || !core) return;
  // The pointer's moves and the buttons' presses and releases go in the order the window told
  // them, each press and release where the pointer was then: a click made as the pointer arrives on
  // a widget (the move, the press and the release in one frame) is that widget's. Once what the
  // input did leaves the page set without the input (a click opened a dialog over it, or closed
  // the dialog), the rest of the frame's input is not its.
  const auto takesInput = [&] { return !definingAction && (dialogOpen ? dialogApp.get() : menuApp.get()) == _app; };
  typedef application_c::pointer_event_c pointer_event_t;
  bool moveFed = false;
  std::pair<int, int> fedAt;
  // The state each button was last given in this frame: -1 none, 0 up, 1 down.
  int fedButton[3] = {-1, -1, -1};
  const auto move = [&](int _x, int _y) {
    _app->mouseMove(_x, _y);
    moveFed = true;
    fedAt = {_x, _y};
  };
  const auto button = [&](int _button, bool _down) {
    fedButton[_button] = _down ? 1 : 0;
    if (pressUnseen[_button]) {
      // The press from before the menus opened, then its release, which clicks nothing.
      if (!_down) pressUnseen[_button] = false;
      return;
    }
    if (_down)
      _app->mouseDown(GUI_BUTTONS[_button]);
    else
      _app->mouseUp(GUI_BUTTONS[_button]);
  };
  // The keyboard's input goes in its place among the pointer's: the releases, presses and
  // characters buffered before a pointer event go before it. A letter typed as the last of a name
  // and a click on "Join" in the same slow frame leave the letter in the name box, not on the
  // button the click gave the focus to.
  int keyUpsFed = 0, keyDownsFed = 0, charsFed = 0;
  const auto keyboard = [&](int _keyUps, int _keyDowns, int _chars) {
    for (; keyUpsFed < _keyUps && takesInput(); ++keyUpsFed) _app->keyUp(core->getKeyUp(keyUpsFed));
    for (; keyDownsFed < _keyDowns && takesInput(); ++keyDownsFed) {
      widget_c::key_down_t key{};
      key.key = core->getKeyDown(keyDownsFed, &key.repeat, &key.wasDown);
      _app->keyDown(key);
    }
    for (; charsFed < _chars && takesInput(); ++charsFed) _app->charInput(char16_t(core->getChar(charsFed)));
  };
  for (int i = 0; i < core->getPointerEventCount(); ++i) {
    const pointer_event_t event = core->getPointerEvent(i);
    keyboard(event.keyUpsBefore, event.keyDownsBefore, event.charsBefore);
    if (!takesInput()) return;
    if (event.kind == pointer_event_t::MOVE)
      move(event.x, event.y);
    else if (event.button >= 0 && event.button < 3)
      button(event.button, event.kind == pointer_event_t::BUTTON_DOWN);
  }
  // A frame of more changes than the buffer holds: the widgets end where the pointer and the
  // buttons are.
  const std::pair<int, int> at = core->getMousePosition();
  if (core->isMouseMoved() && (!moveFed || fedAt != at) && takesInput()) move(at.first, at.second);
  for (int b = 0; b < 3; ++b) {
    const bool down = core->isButtonDown(b);
    if (core->isButtonChanged(b) && fedButton[b] != (down ? 1 : 0) && takesInput()) button(b, down);
  }
  if (core->isWheelMoved() && takesInput()) _app->mouseWheel(int(std::trunc(core->getWheelNotches())));
  keyboard(core->getKeyUpCount(), core->getKeyDownCount(), core->getCharCount());
}

void game_menu_c::syncMouse() {
  application_c* core = application_c::getInstance();
  if (!core) return;
  const std::pair<int, int> at = core->getMousePosition();
  if (menuApp) menuApp->mouseMove(at.first, at.second);
  if (dialogApp) dialogApp->mouseMove(at.first, at.second);
}

// --- The frame.

void game_menu_c::updateBriefingPage() {
  const char* page = currentPageName();
  if (!page) return;
  if (equalsNoCase(page, BRIEFING_PAGE)) {
    button_c* button = static_cast<button_c*>(findActiveWidget("button_c", PLANES_BUTTON));
    if (button) {
      const char* anim = getMissionSpecialBackAnim(CAMPAIGN_GROUP);
      const bool special = anim && *anim;
      button->setText(menuString(special ? STRING_START_MISSION : STRING_CHOOSE_PLANE));
      button->setScript(widget_c::EVENT_CLICK, special ? START_MISSION_SCRIPT : CHOOSE_PLANE_SCRIPT);
    }
  } else if (equalsNoCase(page, MULTIPLAYER_PAGE)) {
    if (edit_box_c* ip = static_cast<edit_box_c*>(findActiveWidget("edit_box_c", IP_BOX))) {
      ip->setMaxLength(IP_MAX_LENGTH);
      noteTypedAddress(ip);
    }
  }
}

void game_menu_c::updateCredits(double _now) {
  if (!creditsRunning || credits.empty()) return;
  if (currentCredit < 0 || size_t(currentCredit) >= credits.size()) currentCredit = 0;
  if (_now > creditStartTime + creditsInterval) {
    credits[size_t(currentCredit)]->setOpacity(0);
    credits[size_t(currentCredit)]->setVisible(false);
    currentCredit = size_t(currentCredit + 1) < credits.size() ? currentCredit + 1 : 0;
    creditStartTime = _now;
  }
  text_box_c* credit = credits[size_t(currentCredit)];
  credit->setVisible(true);
  const double phase = creditsInterval > 0 ? (_now - creditStartTime) / creditsInterval : 0.0;
  float opacity = float(std::sin(phase * M_PI));
  credit->setOpacity(opacity < 0 ? 0 : opacity > 1 ? 1 : opacity);
}

void game_menu_c::updateDialog(double _now) {
  if (dialogOpen) {
    if (dialogCloseTime > 0 && _now > dialogCloseTime) {
      exitDialog();
      if (!dialogScript2.empty() && menuApp) menuApp->runScript(dialogScript2.c_str());
    } else if (dialogApp) {
      dialogApp->update();
      if (!definingAction) feedGuiInput(dialogApp.get());
    }
  } else if (!definingAction) {
    feedGuiInput(menuApp.get());
  }
}

void game_menu_c::endCapture() {
  dialogOpen = false;
  if (dialogApp && dialogApp->isStarted()) dialogApp->shutdown();
  syncMouse();
  definingAction = false;
  refreshAction(actionBeingDefined.c_str());
  if (bridges_.saveBindings) {
    bridges_.saveBindings();
  } else if (app_c* app = app_c::getInstance()) {
    app->saveSettings(false, true);
  }
}

bool game_menu_c::update(double) {
  application_c* core = application_c::getInstance();
  if (bridges_.tickNetwork) bridges_.tickNetwork(core ? core->getFrameStep() : 0.0);
  if (!pendingApplyScript.empty()) applyPendingSettings();

  if (menuApp && menuApp->isStarted()) {
    const double now = menuTime();
    menuApp->update();
    // A pilot chosen or a save loaded by the page scripts may fly a plane the data lacks.
    replaceMissingPlane();
    if (bridges_.chooseBackground)
      bridges_.chooseBackground(*this);
    else
      chooseBackgroundScene();
    if (!inGame) {
      if (core) core->playMusic(MENU_MUSIC);
      updateBriefingPage();
    }
    updateCredits(now);
    updateDialog(now);
    if (definingAction) {
      bool bound = false;
      if (bridges_.pollCapture) {
        bound = bridges_.pollCapture();
      } else if (app_c* app = app_c::getInstance()) {
        bound = app->getControllers() && app->getControllers()->pollCapture();
      }
      if (bound || (core && core->countKeyDown(ESCAPE_KEY) > 0)) endCapture();
    }
    if (planeViewActive && !findWidget(menuApp.get(), "picture_box_c", PLANE_VIEW_BOX)) planeViewActive = false;
  }

  if (quitRequested) {
    if (core) core->quit();
    return false;
  }
  if (levelStartRequested) {
    // A click or a dialog's script of this frame (run after the check above) may have chosen a
    // pilot or loaded a save and asked for a level, a hosted or a joined game at once.
    replaceMissingPlane();
    // An unknown group writes its line and starts the level state with an empty parameter. A
    // joined game has no group: the host sends the level.
    const bool joining = levelToStart.empty() && core && core->getNetworkSettings().mode == NETWORK_CLIENT;
    const string_c level(joining ? nullptr : getCurrentLevelFile(levelToStart.c_str()));
    if (core) core->changeState(LEVEL_STATE, const_cast<char*>(level.c_str()));
    return false;
  }
  return true;
}

void game_menu_c::draw() {
  if (!menuApp) return;
  if (bridges_.drawBackground)
    bridges_.drawBackground(*this);
  else
    drawBackground();
  menuApp->draw();
  if (planeViewActive) {
    if (bridges_.drawPlanePreview)
      bridges_.drawPlanePreview(*this);
    else
      drawPlanePreview();
  }
  if (dialogOpen && dialogApp) dialogApp->draw();
}

// --- Levels.

string_c game_menu_c::keptScript(const char* _call, const char* _script) {
  bool cut = false;
  const size_t bytes = keptUtf8Bytes(_script, MAX_KEPT_SCRIPT_TEXT, &cut);
  if (!cut) return string_c(_script, bytes);
  menuLogLines().tell(formatString(SCRIPT_NOT_KEPT_LINE, _call));
  return string_c();
}

string_c game_menu_c::keptName(const char* _name) { return string_c(_name, keptUtf8Bytes(_name, MAX_KEPT_SCRIPT_TEXT)); }

void game_menu_c::startLevel(const char* _group, bool _legal) {
  if (state_game_c::instance) state_game_c::instance->setCampaignMission(_legal);
  if (bridges_.setSinglePlay) bridges_.setSinglePlay();
  levelToStart = keptName(_group);
  replaceMissingPlane();
  levelStartRequested = true;
}

void game_menu_c::legalLevel() {
  if (state_game_c::instance) state_game_c::instance->setCampaignMission(true);
}

bool game_menu_c::shouldAskForSkipLevel() { return bridges_.takeAskForSkipLevel && bridges_.takeAskForSkipLevel(); }

const char* game_menu_c::getMissionSpecialBackAnim(const char* _group) const {
  return levelGroups.getMissionSpecialBackAnim(_group, bridges_.currentMission ? bridges_.currentMission() : 0);
}

void game_menu_c::showLevelImage(const char* _group, int _index, const char* _pictureBox) {
  const char* image = levelGroups.getLevelImage(_group, _index);
  if (!image) return;
  if (picture_box_c* box = static_cast<picture_box_c*>(findActiveWidget("picture_box_c", _pictureBox)))
    box->setImage(image);
}

void game_menu_c::showSaveImage(const char* _pictureBox, int _kind, int _number) {
  picture_box_c* box = static_cast<picture_box_c*>(findActiveWidget("picture_box_c", _pictureBox));
  const char* image = nullptr;
  std::vector<uint8_t> header;
  save_header_level_s level;
  if (bridges_.readSaveHeader && bridges_.readSaveHeader(_kind, _number, header) &&
      level.read(header.data(), header.size()))
    image = levelGroups.getSaveImage(level.group.c_str(), level.levelIndex);
  if (box) box->setImage(image ? image : defaultMissionPreview.c_str());
}

void game_menu_c::showLevelImageFromSave(const char* _pictureBox, int _slot) { showSaveImage(_pictureBox, 0, _slot); }

void game_menu_c::showLevelImageFromHistorySave(const char* _pictureBox, int _mission) {
  showSaveImage(_pictureBox, 1, _mission);
}

void game_menu_c::showLevelImageFromQuickSave(const char* _pictureBox, int _slot) {
  showSaveImage(_pictureBox, 2, _slot);
}

// --- Credits and briefings.

void game_menu_c::hideCredits() {
  for (text_box_c* credit : credits) credit->setVisible(false);
}

void game_menu_c::startCredits() {
  hideCredits();
  currentCredit = 0;
  creditsRunning = true;
  creditStartTime = menuTime();
}

void game_menu_c::stopCredits() {
  creditsRunning = false;
  currentCredit = 0;
  hideCredits();
}

void game_menu_c::stopBriefing() {
  // The spoken briefing ends; it stays counted as spoken.
  briefingSpeech.reset();
}

int game_menu_c::mod(int _a, int _b) {
  if (_b == 0) throw std::domain_error("mod: division by zero");
  // INT_MIN % -1 overflows in the division; its remainder is 0.
  if (_b == -1) return 0;
  return _a % _b;
}
