#pragma once
// The running form of one menu file: pages of which one is current, the history of pages left,
// a script state of its own in which every script of its pages and widgets runs, background
// music and three interface sounds, per-user values in the registry, the frame's input routed to
// the current page, and the conversion between screen pixels and page coordinates.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/string.h"
#include "ui/gui/widget.h"

struct lua_State;
class gui_page_c;
class shared_image_c;
class sound_source_c;

class gui_application_c {
public:
  // Script indices and their event names "On Startup", "On Shutdown".
  enum script_e { SCRIPT_STARTUP = 0, SCRIPT_SHUTDOWN = 1 };
  static const char* const STARTUP_EVENT;
  static const char* const SHUTDOWN_EVENT;
  // Sound indices.
  enum sound_e { SOUND_ENTER = 0, SOUND_LEAVE = 1, SOUND_CLICK = 2 };
  static constexpr int SOUND_COUNT = 3;
  // The registry key of a section: "Software\%s\%s\%s" with company, application and section.
  static const char* const REGISTRY_KEY_FORMAT;

  static constexpr int DEFAULT_PAGE_WIDTH = 640;
  static constexpr int DEFAULT_PAGE_HEIGHT = 480;
  // Defaults of the input settings, kept when the system does not tell.
  static constexpr double DEFAULT_KEY_REPEAT_DELAY = 0.25;
  static constexpr double DEFAULT_KEY_REPEAT_RATE = 30.0;
  static constexpr int DEFAULT_WHEEL_LINES = 3;
  static constexpr double DEFAULT_CARET_BLINK_TIME = 0.53;
  // Conversions of the system's settings: delay setting d gives (d + 1) x 0.25 s, speed setting s
  // gives s x 0.8870967741935484 + 2.5 repeats per second (0..31 gives 2.5..30).
  static constexpr double KEY_DELAY_STEP = 0.25;
  static constexpr double KEY_SPEED_FACTOR = 0.8870967741935484;
  static constexpr double KEY_SPEED_BASE = 2.5;
  // The size of slider skins.
  static constexpr int SLIDER_IMAGE_WIDTH = 304;
  static constexpr int SLIDER_IMAGE_HEIGHT = 16;
  // Mix levels of the music and of the interface sounds.
  static constexpr float MUSIC_MIX_LEVEL = 1.0f;
  static constexpr float SOUND_MIX_LEVEL = 0.9f;

  // A bare script state (no library opened) with the GUI libraries for this application; the
  // input settings of the system. A null name is empty. Throws bad_allocation_c when no script
  // state can be made.
  explicit gui_application_c(const char* _name = nullptr);
  // Shuts down, deletes every page, releases the sounds and closes the script state.
  ~gui_application_c();
  gui_application_c(const gui_application_c&) = delete;
  gui_application_c& operator=(const gui_application_c&) = delete;

  // Names; null is empty.
  const string_c& getName() const { return name_; }
  const string_c& getAppName() const { return appName_; }
  const string_c& getCompanyName() const { return companyName_; }
  void setName(const char* _name) { name_ = _name; }
  void setAppName(const char* _name) { appName_ = _name; }
  void setCompanyName(const char* _name) { companyName_ = _name; }
  // The menu file the application was read from (loadMenuFile); empty for one built in code.
  const std::string& getFileName() const { return fileName_; }
  void setFileName(const std::string& _path) { fileName_ = _path; }

  lua_State* getScriptState() const { return state_; }

  // Every text the menu's widgets keep shares one budget of gui_text::MAX_MENU_TEXT_BYTES: a
  // label's, a button's and an edit box's text at 2 bytes a code unit, a text box's text with its
  // laid-out lines (text_box_c::textBytes), the rows of the list boxes (list_box_c::rowBytes) and
  // the texts of the choosers of its edit boxes. A text past it is not taken, told once for the
  // menu in one line naming the menu file (gui_text::MENU_TEXTS_FULL). The shipped menus' texts,
  // even a list of 999 saves, take well under a megabyte. Each widget keeps the count it charged
  // and gives it back when its texts go, also after the application is gone.
  const std::shared_ptr<gui_text::text_budget_s>& getWidgetTexts() const { return widgetTexts_; }

  // Page size in page units; values below 1 become 1.
  void getPageSize(int& _width, int& _height) const;
  void setPageSize(int _width, int _height);
  // Pages stretched over the viewport (true) or centred at 1:1 (false).
  bool isFitPage() const { return fitPage_; }
  void setFitPage(bool _fit) { fitPage_ = _fit; }

  // Pages. Add and remove refuse (null) a null page and one of another application.
  gui_page_c* addPage(gui_page_c* _page);
  gui_page_c* removePage(gui_page_c* _page);
  int getPageCount() const { return int(pages_.size()); }
  gui_page_c* getPage(int _index) const;
  gui_page_c* getCurrentPage() const { return currentPage_; }

  // Page switching and the history of pages left. The history keeps the last MAX_PAGE_HISTORY
  // pages left; a jump past them forgets the oldest, so that a script jumping between pages for
  // ever keeps a short list (the shipped menus go a few pages deep).
  static constexpr size_t MAX_PAGE_HISTORY = 256;
  void jumpToPage(gui_page_c* _page);
  void goBack();
  void goForward();
  const std::vector<gui_page_c*>& getHistory() const { return history_; }
  int getHistoryPosition() const { return historyPosition_; }

  // Lifecycle.
  void start();
  void shutdown();
  bool isStarted() const { return started_; }

  // Scripts. An event script runs with the global `this` naming its object and the chunk name
  // "object:event"; errors go to the log stream and give false. An empty script succeeds. The
  // application's start-up and shut-down scripts read from a menu file have the file before
  // their chunk name ("menu/main.xml: On Startup"), so that a line about one of them
  // (an error, a call stopped at its time limit) names the file to open.
  bool runEventScript(const char* _object, const char* _event, const char* _script);
  bool runScript(const char* _script);
  const string_c& getScript(int _index) const;
  void setScript(int _index, const char* _text);

  // Per-user values under "Software\company\application\section"; every part must be non-empty.
  // What a menu keeps there is bounded (a script saves it): a section or value name longer than
  // MAX_SAVED_NAME bytes or a value text longer than MAX_SAVED_VALUE bytes is refused with
  // SAVED_VALUE_TOO_LONG (what, its length, the bound), and a value the settings store refuses past
  // its own bounds (platform/registry/registry.h) with SETTINGS_FULL (the value's name): nothing is
  // written, the result is false and the line goes to the log stream, once for each of the four
  // refusals in the application's life (a script that saves every frame does not fill the log). A section is a folder of the store: 64 bytes, each
  // escaped into at most three, stay within the 255 a file name may have.
  static constexpr size_t MAX_SAVED_NAME = 64;
  static constexpr size_t MAX_SAVED_VALUE = 4096;
  static constexpr const char* SAVED_VALUE_TOO_LONG = "SaveValue: a %s of %zu bytes is longer than %zu";
  static constexpr const char* SETTINGS_FULL = "SaveValue: \"%s\" is not saved: the settings store holds the most it keeps";
  bool saveValue(const char* _section, const char* _name, const char* _value);
  string_c loadValue(const char* _section, const char* _name);

  // Music and interface sounds; an empty path releases.
  void setMusic(const char* _path);
  void setMusicGain(float _gain);
  void setSound(int _index, const char* _path);
  void setSoundGain(float _gain);
  // Plays a sound from its start when started.
  void playSound(int _index);
  sound_source_c* getMusic() const { return music_.get(); }
  sound_source_c* getSound(int _index) const;
  float getMusicGain() const { return musicGain_; }
  float getSoundGain() const { return soundGain_; }

  // Registers a font file so that widgets can name its family.
  bool addFont(const char* _path);
  // The skin of sliders without their own, scaled to 304 x 16; null or empty clears it.
  void setDefaultSliderImage(const char* _path);
  const shared_image_c* getDefaultSliderImage() const { return defaultSliderImage_.get(); }

  // Input settings.
  double getKeyRepeatDelay() const { return keyRepeatDelay_; }
  double getKeyRepeatRate() const { return keyRepeatRate_; }
  int getWheelLines() const { return wheelLines_; }
  double getCaretBlinkTime() const { return caretBlinkTime_; }

  // The frame's input, in screen pixels; only the mouse position is taken before the start.
  void mouseMove(int _x, int _y);
  void mouseWheel(int _notches);
  void mouseUp(int _button);
  void mouseDown(int _button);
  void keyUp(int _key);
  void keyDown(const widget_c::key_down_t& _key);
  void charInput(char16_t _character);
  int getLastMouseX() const { return lastMouseX_; }
  int getLastMouseY() const { return lastMouseY_; }

  void update();
  // Draws the current page's background and widgets; while it does, what the game is busy with
  // (busy_with_c) names the menu file, so that a drawing that never ends is told by its file.
  void draw();

  // Conversion in place; without a renderer the point stays.
  void screenToPage(int& _x, int& _y) const;
  void pageToScreen(int& _x, int& _y) const;

private:
  friend class gui_page_c;

  void readInputSettings();
  // runEventScript with the file _file (none when null or empty) before the chunk name.
  bool runScriptOf(const char* _file, const char* _object, const char* _event, const char* _script);
  void switchTo(gui_page_c* _page);
  void showCurrent();
  // The current page's top-level widgets, for input routing.
  template <class F>
  void forEachTopWidget(F&& _call);

  string_c name_;
  string_c appName_;
  string_c companyName_;
  std::string fileName_;
  lua_State* state_ = nullptr;
  std::shared_ptr<gui_text::text_budget_s> widgetTexts_ = std::make_shared<gui_text::text_budget_s>();
  int pageWidth_ = DEFAULT_PAGE_WIDTH;
  int pageHeight_ = DEFAULT_PAGE_HEIGHT;
  bool fitPage_ = true;
  std::unique_ptr<sound_source_c> music_;
  float musicGain_ = 1.0f;
  std::unique_ptr<sound_source_c> sounds_[SOUND_COUNT];
  float soundGain_ = 1.0f;
  std::vector<gui_page_c*> pages_;
  gui_page_c* currentPage_ = nullptr;
  std::vector<gui_page_c*> history_;
  int historyPosition_ = 0;
  std::map<int, string_c> scripts_;
  unsigned refusalsLogged_ = 0;  // a bit for each kind of saveValue refusal already written
  std::unique_ptr<shared_image_c> defaultSliderImage_;
  double keyRepeatDelay_ = DEFAULT_KEY_REPEAT_DELAY;
  double keyRepeatRate_ = DEFAULT_KEY_REPEAT_RATE;
  int wheelLines_ = DEFAULT_WHEEL_LINES;
  double caretBlinkTime_ = DEFAULT_CARET_BLINK_TIME;
  bool started_ = false;
  int lastMouseX_ = -1;
  int lastMouseY_ = -1;
};

// Opens the GUI script library for the application in its script state.
void registerGuiLibraries(lua_State* _state, gui_application_c* _application);
