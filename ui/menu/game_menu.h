#pragma once
// The one controller of the game's menus. It reads "menu/menu.lua", owns the menu page set (the
// main-menu file, or the in-game menu file inside a level) and the dialog page set shown over it,
// styles their widgets after loading, feeds them the frame's input, runs the per-frame menu logic
// (music, the briefing and multiplayer pages, credits, dialogs, key-binding capture), keeps the
// menu data the page scripts query (level groups, multiplayer defaults) and starts levels by
// switching the application state.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/core_services.h"
#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/d3d9/device_settings.h"
#include "app/object/app_settings.h"
#include "ui/gui/widget_texts.h"
#include "ui/menu/level_groups.h"
#include "ui/menu/menu_bridges.h"

struct lua_State;
class button_c;
class camera_c;
class entity_c;
class null_object_c;
class scene_c;
class sound_source_c;
class edit_box_c;
class net_message_c;
class gui_application_c;
class list_box_c;
class script_c;
class text_box_c;
class widget_c;
class label_c;

class game_menu_c : public menu_controller_c {
public:
  static constexpr const char* CONFIG_FILE = "menu/menu.lua";
  static constexpr const char* MENU_MUSIC = "music/menu.ogg";
  static constexpr const char* LEVEL_STATE = "level";
  static constexpr const char* NO_GROUP_LINE = "menu error: no description for level group '";
  static constexpr int DEFAULT_SERVER_NAME_LENGTH = 12;
  static constexpr int IP_MAX_LENGTH = 16;
  static constexpr int ESCAPE_KEY = 27;
  static constexpr int DIALOG_AUTO_CLOSE_TEXT = 571;
  static constexpr double DIALOG_AUTO_CLOSE_SECONDS = 20.0;
  static constexpr const char* PASSWORD_PAGE = "Password";
  // A script's text the controller keeps outside the widgets (a dialog's two button scripts, the
  // script run after the settings are applied, the level group to start) is at most
  // MAX_KEPT_SCRIPT_TEXT bytes. A longer group name is cut there, before a character (no group has
  // such a name: the start finds none, as for any unknown name); a longer script is not kept (cut,
  // it would be another script): the button or the apply runs none, told with SCRIPT_NOT_KEPT_LINE
  // (the call) on the log stream.
  static constexpr size_t MAX_KEPT_SCRIPT_TEXT = 65536;
  static constexpr const char* SCRIPT_NOT_KEPT_LINE =
      "%s: a script of more than the 65536 bytes the menu keeps of one is not kept; none runs";
  // The script's text as the controller keeps it: empty for a longer one, after the line naming _call.
  static string_c keptScript(const char* _call, const char* _script);
  // The name as the controller keeps it: cut to MAX_KEPT_SCRIPT_TEXT bytes before a character.
  static string_c keptName(const char* _name);
  // The level group of network games and the name a server gets without a name box.
  static constexpr const char* MULTIPLAYER_GROUP = "multiplayer";
  static constexpr const char* SERVER_NAME_SUFFIX = " server";
  static constexpr const char* BAD_GAME_LIMIT_LINE = "menu error: no game limit of index ";
  // Network message types the server browser handles.
  static constexpr int HOST_FOUND_MESSAGE = 9;
  static constexpr int SEARCH_ENDED_MESSAGE = 10;
  // The message of a Join with no game chosen in the list and no address typed.
  static constexpr int JOIN_NOTHING_TITLE = 1130;
  static constexpr int JOIN_NOTHING_TEXT = 1131;
  // Network modes of the application core's session settings.
  static constexpr int NETWORK_HOST = 1;
  static constexpr int NETWORK_CLIENT = 2;
  // Styles given to the widgets of a loaded page set.
  static constexpr float BUTTON_HIT_THRESHOLD = 0.8f;
  static constexpr float LABEL_SHADOW_OPACITY = 0.8f;
  static constexpr float LIST_BG_OPACITY = 0.1f;
  static constexpr int SLIDER_STYLE = 1;
  static const color_c BORDER_COLOR;
  // Loading progress of each step of loadMenu.
  static constexpr float LOAD_STEP = 0.1f;
  // Application strings of the briefing page's plane button.
  static constexpr int STRING_START_MISSION = 18;
  static constexpr int STRING_CHOOSE_PLANE = 76;
  static const char* const START_MISSION_SCRIPT;
  static const char* const CHOOSE_PLANE_SCRIPT;

  // Makes the controller the instance, opens a script state with the game package, runs
  // "menu/menu.lua" and reads its keys. Errors of the script propagate.
  explicit game_menu_c(menu_bridges_s _bridges = menu_bridges_s());
  ~game_menu_c() override;
  game_menu_c(const game_menu_c&) = delete;
  game_menu_c& operator=(const game_menu_c&) = delete;

  static game_menu_c* instance() { return instance_; }

  // menu_controller_c
  void loadMenu(int _mode) override;
  void startMenu() override;
  void unloadMenu() override;
  void goToPage(const char* _page) override;
  // The dialog without a second script.
  void showDialog(const char* _page, int _text1, int _text2, int _button1, int _button2,
                  const char* _script) override;
  // The dialog page NOTICE_PAGE: the title in "text1", the text, the detail and the remedy as
  // paragraphs of their own (an empty line between them) in its text box NOTICE_TEXT_BOX, and the
  // OK button.
  void showNotice(int _title, int _text, const char* _detail, int _remedy) override;
  static constexpr const char* NOTICE_PAGE = "Notice";
  static constexpr const char* NOTICE_TEXT_BOX = "notice";
  bool update(double _time) override;
  void draw() override;
  const char* getCurrentPageName() override { return currentPageName(); }
  void hidePageSets() override { shutdownMenus(); }
  void connectNetwork() override;
  void disconnectNetwork() override { clearNetworkCallback(); }
  string_c getLoadingScreenName() override { return loadingScreen; }

  void shutdownMenus();
  void clearNetworkCallback();
  const char* currentPageName() const;

  // Input: the frame's pointer changes in their order, the wheel, key releases, key presses and
  // characters, to one page set.
  void feedGuiInput(gui_application_c* _app);
  void syncMouse();

  // Dialogs. The page "Password" (any case) opens nothing: it joins the network game instead.
  // Texts of ids above 0 go to the dialog page's "text1", "text2", "Button1", "Button2"; labels
  // "text1" and "text2" so filled are wrapped to their width and cut to their height
  // (wrapLabelToRect): a long message stops within its label, inside the dialog's panel. The
  // first text id DIALOG_AUTO_CLOSE_TEXT closes the dialog after DIALOG_AUTO_CLOSE_SECONDS and
  // runs the second script.
  void showDialog(const char* _page, int _text1, int _text2, int _button1, int _button2, const char* _script1,
                  const char* _script2);
  void showDialog(const char* _page);
  void exitDialog();
  void dialogB1();
  void dialogB2();
  void Quit() { quitRequested = true; }

  // Levels.
  void startLevel(const char* _group, bool _legal);
  void legalLevel();
  bool shouldAskForSkipLevel();
  bool selectedServerNeedsPassword() const { return false; }

  // Widget texts. Strings of unknown ids are empty texts.
  void setLabelText(const char* _label, int _id);
  void setLabelWideText(const char* _label, const wstring_c& _text);
  void showPlayersName(const char* _label);
  void setDialogText(const char* _widget, int _id);
  static void setButtonText(button_c* _button, const wstring_c* _text);
  static void setWidgetText(widget_c* _widget, const wstring_c& _text);
  // The pixel width of a run of characters as a font draws it on one line.
  using text_measure_f = std::function<int(const char16_t*, size_t)>;
  // _text with line feeds at word boundaries, so that no line is wider than _width: where the
  // next word would cross the width, the spaces before it become one line feed. Line feeds of
  // _text stay; a word wider than _width keeps a line of its own.
  static wstring_c wrapToWidth(const wstring_c& _text, int _width, const text_measure_f& _measure);
  // The width and height in pixels of a run of characters, line feeds starting new lines.
  using text_size_f = std::function<void(const char16_t*, size_t, int&, int&)>;
  // The lines of the wrapped _text that a box _height pixels tall shows, the first at least: when
  // lines are left out, the last one kept ends in DIALOG_CUT_MARK, its last characters dropped
  // until it fits _width with it. Measures a few times, however many lines there are.
  static constexpr const char16_t* DIALOG_CUT_MARK = u"...";
  static wstring_c cutToHeight(const wstring_c& _text, int _width, int _height, const text_size_f& _measure);
  // The label's text wrapped to the width of its screen rectangle with its font (a label draws a
  // line feed as a new line) and cut to the rectangle's height; nothing without a font that can
  // measure.
  static void wrapLabelToRect(label_c* _label);
  // The "#" text pass over the top-level widgets of every page of the page set.
  void localizeTexts(gui_application_c& _app);

  // Choosers: edit boxes used as spin controls over texts (kind 1) or a range of numbers (kind 0).
  // A chooser holds at most MAX_CHOOSER_TEXTS texts (the longest shipped list, the screen modes, a
  // few dozen): one more is not added, told once while the menus are loaded in one line naming the
  // menu file and the chooser.
  static constexpr size_t MAX_CHOOSER_TEXTS = 1024;
  static constexpr const char* CHOOSER_FULL =
      "%s: addChooserText: the chooser \"%s\" already holds %zu texts, the most it keeps; no more are added";
  bool chooserRefusalTold = false;
  // A chooser's texts are charged, as chooserTextBytes (a text's record and 2 bytes a code unit),
  // to the budget the widget texts of its edit box's menu share (gui_text::MAX_MENU_TEXT_BYTES): a
  // text past it is not added (a new chooser is not made), told once for the menu in its one line
  // naming the menu file, the chooser and the text's bytes. The shipped menus' choosers hold a few
  // dozen short texts, some kilobytes; the bytes come back when the menus are unloaded.
  static constexpr size_t chooserTextBytes(size_t _length) { return sizeof(wstring_c) + _length * sizeof(char16_t); }
  struct chooser_s {
    int kind = 0;
    int count = 0;
    int current = 0;
    std::vector<wstring_c> texts;
    int min = 0;
    int max = 0;
    // What the texts hold of the menu's budget.
    gui_text::text_charge_c charge;
  };
  edit_box_c* findEditBox(const char* _name) const;
  void addChooserText(const char* _chooser, int _id);
  void addChooserWideText(const char* _chooser, const wstring_c& _text);
  // Charges a text of the chooser _chooser of _box to its menu's budget (true), or tells the refusal
  // once for the menu (false).
  bool chargeChooserText(edit_box_c& _box, gui_text::text_charge_c& _charge, const char* _chooser,
                         const wstring_c& _text);
  void setChooserMin(const char* _chooser, int _value);
  void setChooserMax(const char* _chooser, int _value);
  void setChooserState(const char* _chooser, int _state);
  void setChooserNext(const char* _chooser);
  void setChooserPrev(const char* _chooser);
  int getChooserState(const char* _chooser) const;
  int getChooserNumStates(const char* _chooser) const;
  bool isChooserUndefined(const char* _chooser) const;

  // Other widget operations on the active page.
  void setEditBoxText(const char* _box, int _id);
  void setPictureBoxImage(const char* _box, const char* _file);
  // Every "|" becomes a line break; the vertical scroll bar shows when the lines do not fit.
  void setTextBoxText(const char* _box, const wstring_c& _text);
  void setTextBoxString(const char* _box, int _id);
  void updateScrollBar(const char* _widget);
  // The vertical scroll bar exactly when the rows are taller than the list.
  static void fitListBoxScrollBar(list_box_c& _box);
  // The selected row of the list box on the menu page set's current page; -1 without it.
  int getListBoxSelected(const char* _box) const;
  // The three bar pictures of the chooser's state 0..2; other states change nothing.
  void setupPaski(const char* _picture1, const char* _picture2, const char* _picture3, const char* _chooser);

  // Network games, over the application core's session settings and network object.
  // A server found on the network.
  struct server_s {
    string_c name;
    int maxPlayers = 0;
    int players = 0;
    string_c address;
    int level = 0;
    int mode = 0;
    int limit = 0;
    int fourth = 0;
    bool password = false;
  };
  int getMinPlayers() const { return minPlayers; }
  int getMaxPlayers() const { return maxPlayers; }
  int getMaxBots() const { return maxBots; }
  // The session's player limit, game mode and game-limit index (0 without a core).
  int getCurrentMaxPlayers() const;
  int getGameMode() const;
  int getGameLimit() const;
  // The edit box shows the session's server name without the groups.
  void insertServerName(const char* _box);
  void insertServerPassword(const char* _box) { static_cast<void>(_box); }
  // Empties the list, sets its tab stops and starts the search; the button is disabled until the
  // search ends. The search's errors go through.
  void refreshServers(const char* _list, const char* _button);
  // Joins the server selected in the server list, else the address of the edit box with the
  // network port; nothing without an address.
  void joinNetworkGame(const char* _addressBox, const char* _ignored);
  // The player's last act wins: an address typed into _box since it was last seen drops the game
  // chosen in the list (its row and the choice a search would select again), so that Join takes
  // the address; a game chosen after that is joined.
  void noteTypedAddress(const edit_box_c* _box);
  // Hosts a network game of the level group's current level. A limit index outside the core's
  // game limits hosts nothing (one log line); the player limit is held to minPlayers..maxPlayers.
  void createServer(const char* _nameBox, int _maxPlayers, int _mode, int _limit, int _fourth, const char* _ignored,
                    const char* _group);
  // A message of the network object: a server found (a row and a record), the search ended.
  void onNetworkMessage(int _type, net_message_c& _message);
  // The row text of a server; empty when its level, mode or limit has no name.
  wstring_c serverRowText(const server_s& _server) const;

  // Switches the background animation (nothing in game). Without _force a request is ignored
  // while the current animation was switched and has not run yet.
  void playBackAnim(const char* _name, bool _force);
  // Speaks the briefing "spicze/<id>.ogg" once until resetBriefings; a missing file counts as
  // spoken (the sound system logs it).
  void playBriefing(int _id);

  // Widget and page look-ups.
  widget_c* findWidget(gui_application_c* _app, const char* _className, const char* _name) const;
  widget_c* findActiveWidget(const char* _className, const char* _name) const;
  void jumpToPage(gui_application_c* _app, const char* _name);

  // Credits and briefings.
  void startCredits();
  void stopCredits();
  void stopBriefing();
  void resetBriefings() {
    playedBriefings.clear();
    briefingsFullTold = false;
  }

  // A key-binding capture of the named action has begun (the dialog page set is shown over it).
  void beginDefiningAction(const char* _action);

  // Options. The settings belong to the application object and change in memory only; percent
  // options exchange 0..100 with the pages and store a hundredth of it. Re-applying to the running
  // level happens only while a level is loaded. Without an application object the setters do
  // nothing and the getters answer 0 (false).
  void setGamma(float _percent);
  float getGamma() const;
  // 0..100 maps to the view distances 4500..9000.
  void setFCP(float _percent);
  float getFCP() const;
  void setTreesDist(float _percent);
  float getTreesDist() const;
  void setObjectsLOD(int _level);
  int getObjectsLOD() const;
  void setTexturesLOD(int _level);
  int getTexturesLOD() const;
  void setWaterLOD(int _level);
  int getWaterLOD() const;
  void setTerrainLOD(int _level);
  int getTerrainLOD() const;
  void setMusicVolume(float _percent);
  float getMusicVolume() const;
  void setSoundsVolume(float _percent);
  float getSoundsVolume() const;
  void setSpeechVolume(float _percent);
  float getSpeechVolume() const;
  void setVerticalSync(bool _on);
  bool getVerticalSync() const;
  void setBerserk(bool _on);
  bool getBerserk() const;
  void setGlow(bool _on);
  bool getGlow() const;
  void setBlur(bool _on);
  bool getBlur() const;
  void setHeat(bool _on);
  bool getHeat() const;
  void setShadows(bool _on);
  bool getShadows() const;
  void setAntialias(int _level);
  int getAntialias() const;
  void setWeaponCamera(bool _on);
  bool getWeaponCamera() const;
  // The controllers' mouse scale follows: (1 - 2s) * 400 + 500 for the sensitivity s in 0..1.
  void setMouseSensitivity(float _percent);
  float getMouseSensitivity() const;
  void setFlipX(bool _on);
  bool getFlipX() const;
  void setFlipY(bool _on);
  bool getFlipY() const;
  // Steering mode 2 for (1, true), 1 for (1, false), 0 for any other mode; 2 reads as 1.
  void setSteersMode(int _mode, bool _second);
  int getSteersMode() const;
  bool getSteersSMC() const;
  bool isSystemOpenAL() const;
  // The sound library of the next apply; the one in force cancels the choice (-1).
  void setOpenAL(int _library);
  bool isOpenALchanged() const;
  bool isVideoSettingChanged() const { return videoSettingsChanged; }

  // Display modes and the pending apply.
  static constexpr const char* VIDEO_MODE_FORMAT = "%ix%ix%i";
  static constexpr const char* RESTORE_SCRIPT = "local nop=nil";
  // Appends the adapter's modes to videoModes (the list is kept) and one text per listed mode to
  // the chooser.
  void setupVideoModeChooser(const char* _chooser);
  // The first listed mode of the settings' width, height and bits; -1 when none.
  int getCurrentVideoMode() const;
  // An index outside videoModes other than -1 is refused: nothing is stored.
  void changeVideoMode(int _index);
  // Back to the mode of the last change with a script that does nothing; nothing before a change.
  void restoreVideoMode();
  // A non-empty script makes the next update apply the pending settings, then run it.
  void changeSpecialSettings(const char* _script);
  void setDefaultOptions(bool _all = true);
  void saveOptions();
  void setDefaultActions();
  void saveActions();
  // The gain of a spoken sound scaled by the speech volume.
  static void setSpeechGain(sound_source_c& _source, float _gain);
  // The pending display mode and sound library applied, run by update.
  void applyPendingSettings();

  // Key-binding rows: a plain widget per action with the labels "label_", "device_" and "value_"
  // followed by its name.
  struct action_row_s {
    label_c* nameLabel = nullptr;
    label_c* deviceLabel = nullptr;
    label_c* valueLabel = nullptr;
    int actionIndex = -1;
  };
  static constexpr const char* ROW_CLASS = "widget_c";
  static constexpr const char* CAPTURE_PAGE = "NoButtons";
  static constexpr int CAPTURE_TEXT1 = 188;
  static constexpr int CAPTURE_TEXT2 = 189;
  // The row's three labels on the current page of the menu page set (missing ones null).
  action_row_s lookupActionRow(widget_c* _row) const;
  // The record of the active plain widget of that name; null without one.
  action_row_s* findActionRow(const char* _row);
  void setupAction(const char* _row, int _action);
  void setActionHighlight(const char* _row, bool _on);
  void defineAction(const char* _row);
  void refreshAction(const char* _row);
  // The index of the binding of that name ignoring case; -1 when there is none.
  int getAction(const char* _name) const;

  // Level groups.
  level_groups_c& getLevelGroups() { return levelGroups; }
  int getNumberOfLevels(const char* _group) const { return levelGroups.getNumberOfLevels(_group); }
  int getCurrentLevel(const char* _group) const { return levelGroups.getCurrentLevel(_group); }
  void setCurrentLevel(const char* _group, int _index) { levelGroups.setCurrentLevel(_group, _index); }
  const char* getCurrentLevelFile(const char* _group) const { return levelGroups.getCurrentLevelFile(_group); }
  const char* getMissionSpecialBackAnim(const char* _group) const;
  int getLevelNameId(const char* _group, int _index) const { return levelGroups.getLevelNameId(_group, _index); }
  void showLevelImage(const char* _group, int _index, const char* _pictureBox);
  void showLevelImageFromSave(const char* _pictureBox, int _slot);
  void showLevelImageFromHistorySave(const char* _pictureBox, int _mission);
  void showLevelImageFromQuickSave(const char* _pictureBox, int _slot);

  // Plane parameters of "menu/menu.lua" (the global array `plane_params` of table names), keyed
  // by the plane's file name ignoring case; the angles in radians.
  struct plane_params_s {
    int nameId = 0;
    int descriptionId = 0;
    float angle = 0;
    float scale = 15;
    float rotationSpeed = 0;
    float fov = 35 * 0.017453292f;
    string_c object;
  };
  static constexpr const char* NO_PLANE_DESCRIPTION_LINE = "menu error: no description for plane ";
  static constexpr const char* NO_PLANE_FILE_LINE = "menu error: no file name key for plane params ";
  // The controller's own reader of `plane_params` (used when no bridge reads them).
  void readPlaneParams(script_c& _script);
  // Reads one plane table; a later table of the same file replaces the earlier record.
  void readPlaneTable(script_c& _script, const char* _table);
  const plane_params_s* findPlaneParams(const char* _plane) const;

  // The planes of the group's current mission: the group's list of the profile's mission modulo
  // the number of lists. Null for an unknown group (after its line) or a group without lists.
  const std::vector<string_c>* getMissionPlanes(const char* _group) const;
  // The plane's position (ignoring case) in the mission's list; a plane not offered is repaired:
  // the profile selects the list's first plane. Null is the empty name.
  int getMenuPlaneIndex(const char* _group, const string_c* _plane);
  int getCurrentPlaneIndex(const char* _group);
  // A selected plane whose script ("<plane>.lua") the data does not hold (a plane removed or
  // renamed, or chosen with another data set) gives way to the first plane of the pilot's plane
  // list: the current mission's list of the profile's campaign group, or of the first group (by
  // name) with plane lists when the campaign has none. One line (MISSING_PLANE_LINE) names both;
  // the profile is written. Run before the menus load anything of the plane, after each frame's
  // page scripts (a pilot chosen or a save loaded may bring such a plane) and before a level
  // starts; a plane name already checked is not looked up again.
  static constexpr const char* MISSING_PLANE_LINE =
      "pilot profile: the plane \"%s\" is not in the data (no \"%s\"); the first plane of the list, \"%s\", is "
      "flown instead";
  void replaceMissingPlane();
  // Null when the mission offers no plane.
  const char* getCurrentPlane(const char* _group);
  // The planes of the mission's list the profile does not disable for the mission.
  int getPlanesNumber(const char* _group);
  void showPlaneDescription(const char* _textBox, const char* _plane);
  void showPlaneBigImage(const char* _pictureBox, const char* _plane) {
    static_cast<void>(_pictureBox), static_cast<void>(_plane);
  }
  void showPlaneSmallImage(const char* _pictureBox, const char* _plane) {
    static_cast<void>(_pictureBox), static_cast<void>(_plane);
  }

  // The plane display and the level texts of the pages.
  void showPlaneName(const char* _label, const char* _plane);
  void planeBig_Refresh(const char* _pictureBox, const char* _textBox, const char* _label, const char* _plane);
  void planeSmall_Refresh(const char* _pictureBox, const char* _textBox, const char* _label, const char* _plane) {
    planeBig_Refresh(_pictureBox, _textBox, _label, _plane);
  }
  void plane_Prev(const char* _group);
  void plane_Next(const char* _group);
  void plane_Refresh(const char* _group);
  void plane_PrevDecal();
  void plane_NextDecal();
  bool plane_isPrevDecal();
  bool plane_isNextDecal();
  void showLevelName(const char* _group, int _index, const char* _label);
  void showLevelBriefing(const char* _group, int _index, const char* _textBox);
  // showLevelImage, showLevelBriefing, then showLevelName.
  void levelRefresh(const char* _group, int _index, const char* _pictureBox, const char* _textBox,
                    const char* _label);
  void refreshKillboard();
  static constexpr const char* BRIEFING_SPEECH_FORMAT = "spicze/%i.ogg";
  // The briefings remembered as spoken (a campaign has a few dozen); past them a briefing not yet
  // spoken is not spoken, told once (naming the first such briefing) until resetBriefings.
  static constexpr size_t MOST_BRIEFINGS_REMEMBERED = 1024;
  static constexpr const char* BRIEFINGS_FULL_LINE =
      "playBriefing: the menu already remembers 1024 briefings spoken, the most it keeps; briefing %d is not spoken";
  static constexpr const char* NO_GROUP_NAMES_LINE = "menu error: no names for level group '";
  static constexpr const char* NO_GROUP_BRIEFINGS_LINE = "menu error: no briefings for level group '";
  static constexpr const char* NO_LEVEL_NAME_LINE = "menu error: no name for level ";
  static constexpr const char* NO_LEVEL_BRIEFING_LINE = "menu error: no briefing for level ";
  static constexpr int BOARD_ROWS = 20;
  static constexpr int BOARD_PILOT_STRING = 929;
  static constexpr int BOARD_RANK_STRING = 911;
  static constexpr int BOARD_STATUS_STRING = 628;
  static constexpr float BOARD_GREY = 0.35f;
  // The non-empty text boxes of the page set whose names begin with "Credit" (any case), page by
  // page in list order.
  std::vector<text_box_c*> collectCredits(gui_application_c& _app) const;

  // Background animations of "menu/menu.lua": mode 2 loops, 3 swings back and forth, any other
  // holds the end; the segments are time ranges of the background scene played in turn.
  struct background_animation_s {
    int mode = 0;
    std::vector<std::pair<float, float>> segments;
    float duration = 0;
  };
  static constexpr const char* DEFAULT_SELECT_PLANE = "select_plane";
  static constexpr const char* PLANE_MARKER = "ho ho ho bzyla w zoo";
  static constexpr const char* FAST_ROTOR = "fastrotor";
  // Animation clocks: just switched, starting at the next frame, otherwise the start time.
  static constexpr double CLOCK_SWITCHED = -2;
  static constexpr double CLOCK_ARMED = -1;
  // The scene time of the animation _t seconds after it started.
  static float animationSceneTime(const background_animation_s& _animation, float _t);
  void readBackgroundConfig(script_c& _script);
  // Advances the animation and the objects' clock and renders the background scene.
  void drawBackground();
  void releaseBackground();
  void resetBackground();
  void chooseBackgroundScene();
  // The selected plane's name (empty without a profile).
  string_c selectedPlaneName() const;

  // The rotating preview of a plane and the plane shown in the background scene.
  struct scene_delete_s {
    void operator()(scene_c* _scene) const;
  };
  using scene_ptr_t = std::unique_ptr<scene_c, scene_delete_s>;
  struct plane_preview_s {
    scene_ptr_t scene;
    null_object_c* model = nullptr;
    camera_c* camera = nullptr;
    int decalCategory = -1;
    string_c currentDecal;
    float placementHeight = 1;
    float placementPitch = -0.15f;
  };
  // The plane's preview, loaded on first use, its decal kept in step with the profile. Null for
  // an empty plane name.
  plane_preview_s* getPlanePreview(const char* _plane);
  void loadPlanePreview(plane_preview_s& _preview, const char* _file);
  // The preview camera at the plane's viewing distance and angle (the defaults without
  // parameters), looking at the model.
  void placePreviewCamera(plane_preview_s& _preview, const plane_params_s* _params) const;
  void drawPlanePreview();
  void clearPlanePreviews();
  void showPlaneInBackground(const char* _plane);
  // Places the copy (taken over) as the marked plane under the anchor, replacing the marked one.
  void attachMarkedPlane(const char* _anchor, null_object_c* _copy);

  // Save and pilot lists, over the pilot-profile manager (nothing without one). The lists are
  // list boxes of the menu page set's current page.
  static constexpr int EMPTY_SAVE_TEXT = 126;
  static constexpr int EMPTY_HISTORY_TEXT = 127;
  // A save slot holding a save of another version of the game, which this one cannot load.
  static constexpr int OTHER_VERSION_SAVE_TEXT = 128;
  // The hidden data text of such a slot's row, which the page's script reads (ListBox.GetItemData)
  // to tell it from an empty slot: Load on it calls the load, which tells the player why it cannot
  // load. Every other row carries no data.
  static constexpr const char16_t* OTHER_VERSION_ROW_DATA = u"other version";
  static constexpr int PILOT_NAME_MAX = 12;
  static constexpr const char* PILOT_STATUS_PAGE = "StatusEskadry";
  static constexpr const char* INITIALIZE_GAME = "InitializeGame";
  // The save slots (an empty row for a new save below the slot limit) and the quick-save slots.
  void refreshSaves(const char* _saves, const char* _quickSaves);
  // The history saves of missions 1 up to the last one there is.
  void refreshHistory(const char* _history);
  // The save selected in the saves list, else the history save selected in the history list.
  void deleteSelectedSave(const char* _saves, const char* _history);
  // A new profile from the name box (12 characters), the campaign and the difficulty chooser,
  // set up by "InitializeGame" of "menu/menu.lua" when it is a function; then the page
  // "StatusEskadry".
  void createNewPilot(const char* _nameBox, const char* _campaign, const char* _difficulty);
  void setPlayersName(const char* _editBox);
  void insertPlayersName(const char* _editBox);
  // The row of a save list: pilot name, saving time and level name.
  wstring_c saveRowText(const uint8_t* _header, size_t _size) const;
  // The level name text of the save's group and level; empty without one.
  wstring_c saveLevelText(const uint8_t* _header, size_t _size) const;

  // a modulo b with the sign of a; b = 0 throws std::domain_error (a script error to scripts).
  static int mod(int _a, int _b);

  menu_bridges_s& getBridges() { return bridges_; }

  // The controller's data, read by the parts of the menus built beside it.
  std::unique_ptr<gui_application_c> menuApp;
  std::unique_ptr<gui_application_c> dialogApp;
  lua_State* menuLua = nullptr;
  lua_State* dialogLua = nullptr;
  std::unique_ptr<script_c> configLua;
  bool quitRequested = false;
  bool levelStartRequested = false;
  string_c levelToStart;
  std::string checkedPlane;  // the selected plane replaceMissingPlane last found in the data
  bool definingAction = false;
  string_c actionBeingDefined;
  // Mouse buttons (0 left, 1 right, 2 middle) that were already down when the menus opened, as the
  // fire button held through the end of a mission: the pages never saw their press, so their
  // release is no click. Each is ignored until it has been seen up once.
  bool pressUnseen[3] = {false, false, false};
  int pendingVideoMode = -1;
  int previousVideoMode = -1;
  // Whether changeVideoMode has remembered a mode for restoreVideoMode.
  bool previousVideoModeKnown = false;
  string_c pendingApplyScript;
  string_c pageAfterApply;
  int pendingSoundLibrary = -1;
  bool videoSettingsChanged = false;
  bool dialogOpen = false;
  double dialogCloseTime = 0;
  bool planeViewActive = false;
  int minPlayers = 2;
  int maxPlayers = 32;
  int defPlayers = 16;
  int maxBots = 32;
  wstring_c defaultServerName;
  string_c sessionServerName;
  int defGameLimit = 1;
  int defGameMode = 0;
  float creditsInterval = 4;
  string_c dialogScript1;
  string_c dialogScript2;
  std::vector<int> playedBriefings;
  // Whether the line of a briefing past MOST_BRIEFINGS_REMEMBERED was told since the last reset.
  bool briefingsFullTold = false;
  struct sound_delete_s {
    void operator()(sound_source_c* _source) const;
  };
  std::unique_ptr<sound_source_c, sound_delete_s> briefingSpeech;
  scene_ptr_t backgroundScene;
  std::map<string_c, background_animation_s, nocase_less_c> backgroundAnimations;
  const background_animation_s* currentAnimation = nullptr;
  double animationStart = CLOCK_SWITCHED;
  std::vector<entity_c*> backgroundObjects;
  double objectsStart = CLOCK_SWITCHED;
  string_c backgroundAnimationsFile;
  string_c selectPlaneEntity;
  std::vector<string_c> backgroundObjectNames;
  string_c loadedBackground;
  std::map<string_c, plane_preview_s, nocase_less_c> planePreviews;
  std::map<edit_box_c*, chooser_s> choosers;
  std::map<string_c, plane_params_s, nocase_less_c> planeParams;
  bool inGame = false;
  string_c menuFile, ingameMenuFile, dialogsFile, scrollerImageFile, gradientSmallFile, gradientLargeFile,
      defaultMissionPreview, trainingMission;
  std::vector<int> multiModes, multiLimits, serverListTabStops;
  list_box_c* serverList = nullptr;
  std::vector<server_s> servers;
  // The address of the server the player last chose in the list: a new search selects its row again
  // when it answers, so a choice made as a search refills the list is not lost.
  string_c chosenServer;
  // The address box as last seen (a frame of the page "Multiplayer", or a Join): its text changed
  // since then is an address the player typed.
  const edit_box_c* addressBoxSeen = nullptr;
  wstring_c addressSeen;
  button_c* refreshButton = nullptr;
  float jetRotSpeed = 0.5f;
  float jetAngle = 0;
  float jetScale = 30;
  float jetFov = 0;
  string_c ambientScene;
  string_c loadingScreen;
  color_c actionDarkColor{0, 0, 0};
  color_c actionHighlightColor{0, 0, 0};
  std::vector<string_c> barImages;
  std::map<int, string_c> missionMovies;
  level_groups_c levelGroups;
  float fontYScale = 1;
  int serverNameMaxLength = DEFAULT_SERVER_NAME_LENGTH;
  std::vector<display_mode_c> videoModes;
  std::map<widget_c*, action_row_s> actionRows;
  std::vector<text_box_c*> credits;
  int currentCredit = 0;
  bool creditsRunning = false;
  double creditStartTime = 0;

private:
  void readConfig();
  // The styles of a loaded page set; each step adds LOAD_STEP to the loading progress.
  void styleButtons(gui_application_c& _app);
  void styleLabels(gui_application_c& _app);
  void styleEditBoxes(gui_application_c& _app);
  void styleListBoxes(gui_application_c& _app);
  void styleSliders(gui_application_c& _app);
  void styleButtonFonts(gui_application_c& _app);
  void openPackage(lua_State* _state);
  void updateBriefingPage();
  // The plane choosers: _step -1 the previous enabled plane, 1 the next, 0 the index kept inside
  // the list; the choice is written to the profile and shown in the background.
  void choosePlane(const char* _group, int _step);
  void stepDecal(bool _next);
  const std::vector<int>* levelTextIds(const char* _group, int _index, bool _briefings) const;
  void updateCredits(double _now);
  void updateDialog(double _now);
  void endCapture();
  void showSaveImage(const char* _pictureBox, int _kind, int _number);
  void hideCredits();
  chooser_s* findChooser(const char* _name, edit_box_c** _box = nullptr);
  const chooser_s* findChooser(const char* _name) const;
  void showChooserState(edit_box_c* _box, const chooser_s& _chooser);
  // A post-effect flag of the render settings; a running level rebuilds its post effects.
  void setPostEffect(bool render_settings_s::*_flag, bool _on);
  static bool getRenderFlag(bool render_settings_s::*_flag);

  static game_menu_c* instance_;
  menu_bridges_s bridges_;
};

// The application's time in seconds (0 without an application core).
double menuTime();
// The application string of that id as far as a widget keeps it (its first
// gui_text::MAX_WIDGET_TEXT code units), read no further: every string the menus show goes to a
// widget, and a line of millions of letters costs them no more than a widget's text. Empty when
// unknown.
wstring_c menuString(int _id);
// Adds to the core's loading progress.
void addMenuLoadingProgress(float _amount);
