#pragma once
// The application core: the registered application states and the current one, switching by
// name (with a script-requested movie played between engine-service teardown and rebuild), one
// frame per frame message, the focus pause, the background music, the per-frame window input,
// cursors, the network object, the menus, the pilot profiles, the loading bar and the texture
// filter lists. One instance, made by the window's creation message.

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/app_services.h"
#include "app/core/core_services.h"
#include "foundation/script/loading_progress.h"
#include "foundation/text/string.h"

class app_state_c;

class application_c : public loading_progress_c {
public:
  static constexpr const char* NO_SUCH_STATE_ERROR =
      "Attempt to switch to not existing application state";
  static constexpr const char* LOADER_WEIGHTS_FILE = "levels\\loaders.lua";
  static constexpr const char* TEXTURE_FILTER_FILE = "levels/textures.lua";
  static constexpr const char* NO_LOADING_SCREEN_LOG = "error: no loading screen for level '";
  // Per-frame capacity of each input buffer.
  static constexpr int INPUT_BUFFER_SIZE = 20;
  // The loading bar is redrawn at most this often.
  static constexpr uint32_t LOADING_REDRAW_MS = 100;
  // A loading without a learned weight counts to this.
  static constexpr float DEFAULT_LOADING_TOTAL = 100.0f;
  static constexpr float LOADING_STEP = 0.2f;
  static constexpr int DEFAULT_MAX_RESOLUTION = 65536;

  enum status_e { STATUS_CONSTRUCTED = 0, STATUS_NO_STATE = 1, STATUS_RUNNING = 2, STATUS_QUIT = 3 };
  enum cursor_e { CURSOR_NONE = 0, CURSOR_ARROW = 1, CURSOR_HOURGLASS = 2 };

  struct key_down_c {
    int key;
    int repeat;
    bool wasDown;
  };

  // A change of the pointer in the order the window told it: a move to (x, y), or a press or a
  // release of a button (0 left, 1 right, 2 middle) where the pointer was then. The counts of key
  // releases, key presses and characters buffered before it place it among the keyboard's input,
  // so that a letter typed just before a click reaches the box that has the focus until the click.
  struct pointer_event_c {
    enum kind_e { MOVE = 0, BUTTON_DOWN = 1, BUTTON_UP = 2 };
    int kind;
    int button;
    int x;
    int y;
    int keyUpsBefore;
    int keyDownsBefore;
    int charsBefore;
  };

  // The game start record of the menus; the core only stores it and clears it at each switch.
  struct game_start_c {
    bool oneShot = false;
    int counter = 0;
    string_c texts[5];
    int maxPlayers = 0;
    int gameMode = 0;
    int gameLimit = 0;
  };

  // The network game the menus set up: whether one is set, the mode (0 none, 1 host, 2 client),
  // the server (session) name, the player limit, the game name (the server name as the players
  // see it), game type, limit type, limit and its index in the menu's list, the fourth value of
  // the menu's record, the password, the address to join and the level file.
  struct network_settings_c {
    bool flag = false;
    int mode = 0;
    string_c sessionName;
    int maxPlayers = 0;
    string_c gameName;
    int gameType = 0;
    int limitType = 0;
    int limit = 0;
    int limitIndex = 0;
    int fourth = 0;
    string_c password;
    string_c address;
    string_c levelFile;
  };

  // Creates the application object, the pilot profiles, the intermission data and both menus
  // through _services (which must outlive the core); on a failure the application object is
  // deleted and the exception goes on.
  application_c(core_services_c& _services, bool _safemode);
  ~application_c() override;
  application_c(const application_c&) = delete;
  application_c& operator=(const application_c&) = delete;

  // The one core, or null.
  static application_c* getInstance();

  // State registry and switching.
  void addState(app_state_c* _state);
  void removeState(app_state_c* _state);
  // Leaves the current state and enters the one of exactly that name (null: none). Throws
  // std::logic_error NO_SUCH_STATE_ERROR when no state has the name.
  void changeState(const char* _name, void* _parameter);
  void quit();
  // The movie played at the next change of state. A name is kept by at most MOST_MOVIE_NAME bytes
  // and one more: a longer one (a menu script may hand any text) names no file, and the shell
  // tells it by its start and looks for none.
  static constexpr size_t MOST_MOVIE_NAME = 4096;
  void setMovieToPlay(const char* _name);
  const string_c& getMovieToPlay() const { return movieToPlay_; }

  // One frame.
  void tick();
  void setInactive(bool _inactive);
  bool isInactive() const { return inactive_; }
  double getFrameStep() const { return step_; }
  double getTime() const { return time_; }
  int getStatus() const { return status_; }
  app_state_c* getCurrentState() const { return current_; }

  // Music.
  void playMusic(const char* _name);
  void setMusicGain(music_stream_c* _stream, float _factor);
  const string_c& getMusicName() const { return musicName_; }

  // Window input of the current frame.
  void mouseMove(int _x, int _y);
  void leftButtonDown() { buttonDown(0); }
  void rightButtonDown() { buttonDown(1); }
  void middleButtonDown() { buttonDown(2); }
  void leftButtonUp() { buttonUp(0); }
  void rightButtonUp() { buttonUp(1); }
  void middleButtonUp() { buttonUp(2); }
  void mouseWheel(float _notches);
  void pushKeyDown(int _key, int _repeat, bool _wasDown);
  void pushKeyUp(int _key);
  void pushChar(int _codeUnit);
  bool isAnyInput() const { return anyInput_; }
  std::pair<int, int> getMousePosition() const { return {mouseX_, mouseY_}; }
  bool isMouseMoved() const { return mouseMoved_; }
  bool isWheelMoved() const { return wheelMoved_; }
  float getWheelNotches() const { return wheelNotches_; }
  // -1: any button; 0, 1, 2: left, right, middle.
  bool isButtonChanged(int _index) const;
  bool isButtonDown(int _index) const;
  int getKeyDownCount() const { return keyDownCount_; }
  int getKeyUpCount() const { return keyUpCount_; }
  int getCharCount() const { return charCount_; }
  // The key of entry _index with its repeat count and was-down flag; 0 past the count.
  int getKeyDown(int _index, int* _repeat = nullptr, bool* _wasDown = nullptr) const;
  int getKeyUp(int _index) const;
  int getChar(int _index) const;
  int countKeyDown(int _key) const;
  // The first entry of _key among the frame's key-downs; -1 when it did not go down.
  int findKeyDown(int _key) const;
  // The frame's moves, presses and releases in their order: moves in a row are one entry (the
  // last position). Up to INPUT_BUFFER_SIZE entries; what comes later is left out, while the
  // flags, states and position above still take it.
  int getPointerEventCount() const { return pointerEventCount_; }
  // Entry _index; past the count, a move to the current position after all the keyboard's input.
  pointer_event_c getPointerEvent(int _index) const;

  // Cursor and window.
  void setCursor(int _kind);
  int getCursorKind() const { return cursorKind_; }
  // The topmost rule: the window is topmost only for the active side while the application
  // object exists and its always-on-top setting is on. The style last given is recorded; asking
  // for the same style again does nothing, so the setting takes effect as soon as the core
  // exists even when the start movies already asked for the active side.
  static void setTopmost(bool _active);
  // Forgets the recorded side (for a new window).
  static void resetTopmost();

  // Network.
  network_object_c* getNetwork();
  // The network object when one was made; never makes one.
  network_object_c* findNetwork() const { return network_.get(); }
  void closeNetwork();
  network_settings_c& getNetworkSettings() { return networkSettings_; }

  // Loading.
  string_c getLoadingScreen(const char* _level) const;
  void beginLoading(const char* _name, bool _flag);
  void endLoading(const char* _name, bool _learn);
  void addLoadingProgress(float _amount) override;
  void readTextureFilter();
  void readLoaderWeights();
  bool isLoading() const { return loadingBar_ != nullptr; }
  float getLoadingProgress() const { return loadingProgress_; }
  float getLoadingTotal() const { return loadingTotal_; }
  const std::map<string_c, float, nocase_less_c>& getLoaderWeights() const { return loaderWeights_; }
  const std::vector<string_c>& getTextureExcludeList() const { return excludeTextures_; }
  const std::vector<string_c>& getTextureIncludeList() const { return includeTextures_; }

  // Owned services.
  app_services_c* getAppObject() const { return appObject_.get(); }
  pilot_profiles_c* getPilotProfiles() const { return profiles_.get(); }
  menu_controller_c* getMainMenu() const { return mainMenu_.get(); }
  core_part_c* getIngameMenu() const { return ingameMenu_.get(); }
  game_start_c& getGameStart() { return gameStart_; }

private:
  void buttonDown(int _index);
  void buttonUp(int _index);
  void pushPointerEvent(int _kind, int _button);
  void stopMusic();
  void resetFrameInput();
  void playPendingMovie();

  core_services_c& services_;
  double time_ = 0;
  double step_ = 0;
  bool inactive_ = false;
  string_c musicName_;
  std::unique_ptr<music_stream_c> music_;
  string_c movieToPlay_;
  int status_ = STATUS_CONSTRUCTED;
  std::vector<app_state_c*> states_;
  app_state_c* current_ = nullptr;

  std::unique_ptr<app_services_c> appObject_;
  std::unique_ptr<pilot_profiles_c> profiles_;
  std::unique_ptr<core_part_c> intermission_;
  std::unique_ptr<menu_controller_c> mainMenu_;
  std::unique_ptr<core_part_c> ingameMenu_;

  bool anyInput_ = false;
  bool mouseMoved_ = false;
  int mouseX_ = 0;
  int mouseY_ = 0;
  bool anyButtonChanged_ = false;
  bool buttonChanged_[3] = {false, false, false};
  bool buttonDown_[3] = {false, false, false};
  bool wheelMoved_ = false;
  float wheelNotches_ = 0;
  key_down_c keyDown_[INPUT_BUFFER_SIZE] = {};
  int keyDownCount_ = 0;
  int keyUp_[INPUT_BUFFER_SIZE] = {};
  int keyUpCount_ = 0;
  int chars_[INPUT_BUFFER_SIZE] = {};
  int charCount_ = 0;
  pointer_event_c pointerEvents_[INPUT_BUFFER_SIZE] = {};
  int pointerEventCount_ = 0;

  int cursorKind_ = CURSOR_NONE;
  std::unique_ptr<network_object_c> network_;
  game_start_c gameStart_;
  network_settings_c networkSettings_;
  std::vector<string_c> excludeTextures_;
  std::vector<string_c> includeTextures_;

  std::unique_ptr<loading_bar_c> loadingBar_;
  float loadingProgress_ = 0;
  float loadingTotal_ = 0;
  uint32_t lastRedraw_ = 0;
  std::map<string_c, float, nocase_less_c> loaderWeights_;
};

// Adds LOADING_STEP to the core's loading progress: the menu state's loading-step callback.
void addLoadingStep();
