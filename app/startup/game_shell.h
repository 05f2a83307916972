#pragma once
// The program's outer frame: mounting the data, reading "config.lua", registering the object
// types, the main window with its start movies, the window procedure that feeds the
// application core and creates it with its states, the message loop that runs a frame whenever
// the queue is empty, the shutdown order and the one top-level error handler.

#include <deque>
#include <memory>
#include <string>

#include "app/startup/startup_services.h"

class app_state_c;
class application_c;
class startup_file_systems_c;

class game_shell_c {
public:
  static constexpr uint32_t WM_CREATE_CORE = wm_user;      // lParam: the command line
  static constexpr uint32_t WM_FRAME = wm_user + 2;
  static constexpr const char* START_MOVIE = "movies\\start.mpg";
  static constexpr const char* INTRO_MOVIE = "movies\\intro.mpg";
  static constexpr int MOVIE_MODE = 2;
  // The exit status after a critical error (0 otherwise).
  static constexpr int CRITICAL_ERROR_STATUS = 1;
  // The bytes of an error that ends the game the error stream and its box are given: a script's
  // error of megabytes is shown by its start (the box shows less still).
  static constexpr size_t CRITICAL_ERROR_BYTES = 65536;
  static constexpr const char* LEVEL_STATE = "level";
  static constexpr const char* MENU_STATE = "menu";
  // The caption of the error box and the text between the application name and the message.
  static const char* const exceptionCaption;    // "Exception"
  static const char* const criticalErrorText;   // " critical error: "
  // Mouse wheel: notches per unit of the wheel delta (one notch of 120 gives 1).
  static constexpr float WHEEL_NOTCH_SCALE = 0.008333334f;
  // System commands swallowed: monitor power-off and the screen saver.
  static constexpr uintptr_t SC_MONITORPOWER = 0xF170;
  static constexpr uintptr_t SC_SCREENSAVE = 0xF140;

  explicit game_shell_c(startup_services_c& _services);
  ~game_shell_c();
  game_shell_c(const game_shell_c&) = delete;
  game_shell_c& operator=(const game_shell_c&) = delete;

  // Start-up, the message loop and shutdown; any exception ends in the error handler, unless the
  // game was asked to end (a script stopped, or a load that failed once the loaders stopped reading
  // files): it then ends as when asked between frames. Returns the exit code: 0, or
  // CRITICAL_ERROR_STATUS when the error handler ran.
  int run(const std::string& _commandLine);

  // The window procedure; the result as a Windows procedure gives it.
  intptr_t windowProc(const window_message_c& _message);
  // DestroyWindow: the procedure gets wm_destroy, then the window is gone.
  void destroyWindow();

  bool isActive() const { return active_; }
  application_c* getCore() const { return core_.get(); }
  shell_window_c* getWindow() const { return window_.get(); }

private:
  void startUp(const std::string& _commandLine);
  void playStartMovie(const char* _path);
  void messageLoop();
  bool takeMessage(window_message_c& _message);
  void createCore(const char* _commandLine);
  void handleError(const std::exception& _error);
  void shutDown();
  intptr_t defaultProc(const window_message_c& _message);
  void postQuit(int _exitCode);
  // Uninstalls the window as the core's shell and deletes it.
  void forgetWindow();
  // Frees the level state, the menu state and the application, each under its own label.
  void releaseStates();

  startup_services_c& services_;
  std::unique_ptr<startup_file_systems_c> fileSystems_;
  std::unique_ptr<shell_window_c> window_;
  std::unique_ptr<application_c> core_;
  std::unique_ptr<app_state_c> levelState_;
  std::unique_ptr<app_state_c> menuState_;
  std::deque<window_message_c> posted_;  // the thread's own messages (the quit message)
  bool active_ = false;
  bool quitOnDestroy_ = true;
  // The texts handed to changeState, kept as long as the window lives.
  std::string commandLine_;
  std::string missionName_;
};
