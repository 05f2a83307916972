#include "app/startup/game_shell.h"

#include <iostream>
#include <new>

#include "app/core/app_state.h"
#include "app/core/application.h"
#include "app/core/startup_values.h"
#include "app/startup/command_line.h"
#include "app/startup/file_systems.h"
#include "app/startup/startup_config.h"
#include "foundation/fs/load_limits.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/told_line.h"
#include "platform/window/message_box.h"
#include "platform/window/message_pump.h"

const char* const game_shell_c::exceptionCaption = "Exception";
const char* const game_shell_c::criticalErrorText = " critical error: ";

namespace {

constexpr uintptr_t keyWasDownBit = uintptr_t(1) << 30;
constexpr uintptr_t charReleasedBit = uintptr_t(1) << 31;
constexpr uintptr_t altContextBit = uintptr_t(1) << 29;
constexpr uintptr_t vkF4 = 0x73;
constexpr uintptr_t systemCommandMask = 0xFFF0;

// The close request of the window system (a closed window, SIGTERM); once it is seen, the watchdog
// counts its grace from it, a closed window as well as a signal.
bool closeRequested() {
  if (!closeRequestPending()) return false;
  script_watchdog_c::noteEndRequest();
  return true;
}

window_message_c makeMessage(uint32_t _id, uintptr_t _wParam = 0, intptr_t _lParam = 0) {
  window_message_c m;
  m.id = _id;
  m.wParam = _wParam;
  m.lParam = _lParam;
  return m;
}

}  // namespace

game_shell_c::game_shell_c(startup_services_c& _services) : services_(_services) {}

game_shell_c::~game_shell_c() {
  // The window procedure's objects go first, the file systems last.
  {
    shutting_down_c down;
    releaseStates();
    forgetWindow();
    busy_with_c files("the file systems");
    fileSystems_.reset();
  }
  // The states closed above ran their finalisers under the watchdog's eye. Inside a shutdown that
  // goes on past the shell, its owner stops the watchdog after the rest.
  if (!shutting_down_c::inside()) script_watchdog_c::stop();
}

void game_shell_c::releaseStates() {
  // Each step names itself for the watchdog: a shutdown held past the end request says which.
  {
    busy_with_c step("the level");
    levelState_.reset();
  }
  {
    busy_with_c step("the menu");
    menuState_.reset();
  }
  busy_with_c step("the application");
  core_.reset();
}

int game_shell_c::run(const std::string& _commandLine) {
  int status = 0;
  try {
    startUp(_commandLine);
    messageLoop();
  } catch (const script_stopped_c& stopped) {
    // Asked to end while a script ran: the game ends as when asked between frames.
    std::cerr << toldText(stopped.what(), CRITICAL_ERROR_BYTES, true) << std::endl;
    quitOnDestroy_ = false;
    destroyWindow();
    posted_.clear();
  } catch (const std::exception& error) {
    if (loadStopRequested()) {
      // Asked to end while loading: a file the loaders no longer read (a height map, a model) may
      // fail the load on its way out. The game ends as when asked between frames.
      std::cerr << toldText(error.what(), CRITICAL_ERROR_BYTES, true) << std::endl;
      quitOnDestroy_ = false;
      destroyWindow();
      posted_.clear();
    } else {
      handleError(error);
      // The error is on the error stream; the status tells a calling script that the game failed.
      status = CRITICAL_ERROR_STATUS;
    }
  }
  shutDown();
  return status;
}

void game_shell_c::startUp(const std::string& _commandLine) {
  fileSystems_.reset(new startup_file_systems_c());

  startup_config_c& config = startup_config_c::get();
  config.reset();
  config.read(services_);

  services_.registerObjectTypes();

  window_ = services_.createMainWindow(config.getAppName());
  if (!window_) return;
  // A script that runs while the window is closed or the process is told to end is stopped; one
  // held where the stop cannot reach it (a library call, a finaliser) is ended by the watchdog.
  script_c::setCloseCheck(closeRequested);
  // Loading stops reading images and sounds as well, so that a level or menu of many large files
  // cannot hold the game past the request.
  setLoadStopCheck(closeRequested);
  script_watchdog_c::watchSignals();
  script_watchdog_c::start();
  window_shell_c::setCurrent(window_.get());
  application_c::resetTopmost();
  window_->show();
  window_->setForeground();

  command_line_c line(_commandLine);
  startup_values_c& values = startup_values_c::get();
  values.skipMovies = line.skipMovies();
  if (!values.skipMovies && !line.hasMission()) {
    playStartMovie(START_MOVIE);
    if (!values.skipMovies) playStartMovie(INTRO_MOVIE);
  }

  commandLine_ = _commandLine;
  windowProc(makeMessage(WM_CREATE_CORE, 0, reinterpret_cast<intptr_t>(commandLine_.c_str())));
}

void game_shell_c::playStartMovie(const char* _path) {
  application_c::setTopmost(false);
  window_->playMovie(_path, MOVIE_MODE);
  application_c::setTopmost(true);
  window_->setForeground();
}

bool game_shell_c::takeMessage(window_message_c& _message) {
  if (!posted_.empty()) {
    _message = posted_.front();
    posted_.pop_front();
    return true;
  }
  return window_ && window_->peekMessage(_message);
}

void game_shell_c::messageLoop() {
  while (true) {
    window_message_c message;
    if (takeMessage(message)) {
      if (message.id == wm_quit) return;
      windowProc(message);
    } else if (window_) {
      windowProc(makeMessage(WM_FRAME));
    } else {
      return;  // no window left and nothing posted: nothing could ever arrive
    }
  }
}

void game_shell_c::postQuit(int _exitCode) {
  posted_.push_back(makeMessage(wm_quit, static_cast<uintptr_t>(_exitCode)));
}

void game_shell_c::destroyWindow() {
  // The scripts that run while the game ends are its own farewell, not to be cut short.
  script_c::setCloseCheck(nullptr);
  if (!window_) return;
  windowProc(makeMessage(wm_destroy));
  forgetWindow();
}

void game_shell_c::forgetWindow() {
  if (window_shell_c::getCurrent() == window_.get()) window_shell_c::setCurrent(nullptr);
  window_.reset();
}

void game_shell_c::handleError(const std::exception& _error) {
  // Memory that ran out names what the game was making and the file it read last, so that the
  // modder knows which file asked for too much.
  std::string what = _error.what();
  if (dynamic_cast<const std::bad_alloc*>(&_error)) {
    const std::string work = script_watchdog_c::outOfMemoryText();
    if (!work.empty()) what = work;
  }
  // Told once: the game ends.
  std::string text = startup_config_c::get().getAppName() + criticalErrorText + toldText(what, CRITICAL_ERROR_BYTES, true) + "\n";
  std::cerr << text << std::flush;
  quitOnDestroy_ = false;
  destroyWindow();
  {
    // The box waits for the player; the end request (SIGTERM, SIGINT) closes it, and a watchdog
    // line written meanwhile names it.
    watched_turn_c turn("the error box");
    message_box_c::show(exceptionCaption, text, [] { return script_watchdog_c::endRequested() || closeRequested(); });
  }
  posted_.clear();  // no further messages are processed
}

void game_shell_c::shutDown() {
  shutting_down_c down;
  script_c::setCloseCheck(nullptr);
  setLoadStopCheck(nullptr);
  {
    busy_with_c step("the window");
    forgetWindow();
  }
  busy_with_c step("the file systems");
  fileSystems_.reset();
}

void game_shell_c::createCore(const char* _commandLine) {
  command_line_c line(_commandLine ? _commandLine : "");
  core_.reset(new application_c(services_.getCoreServices(), line.safemode()));
  application_c::setTopmost(true);
  if (app_services_c* appObject = core_->getAppObject()) appObject->blackFrame();
  levelState_ = services_.createLevelState();
  menuState_ = services_.createMenuState();
  if (line.hasMission()) {
    pilot_profiles_c* profiles = core_->getPilotProfiles();
    if (line.hasPlane() && profiles) {
      profiles->selectPlane(line.wordAfter(command_line_c::PLANE).c_str());
    }
    missionName_ = line.wordAfter(command_line_c::MISSION);
    core_->changeState(LEVEL_STATE, const_cast<char*>(missionName_.c_str()));
  } else {
    core_->changeState(MENU_STATE, const_cast<char*>(_commandLine ? _commandLine : ""));
  }
  core_->setInactive(!active_);
}

intptr_t game_shell_c::defaultProc(const window_message_c& _message) {
  if (_message.id == wm_close) {
    // A closed window tells the game to end as SIGTERM does: from here the watchdog holds what is
    // left, the shutdown too, to its cap.
    script_watchdog_c::noteEndRequest();
    destroyWindow();
  } else if (_message.id == wm_syskeydown && _message.wParam == vkF4 && (_message.lParam & altContextBit)) {
    windowProc(makeMessage(wm_close));
  }
  return 0;
}

intptr_t game_shell_c::windowProc(const window_message_c& _message) {
  // A turn that does not come back in time once the game is told to end is ended by the watchdog.
  watched_turn_c turn(_message.id == WM_FRAME ? "a frame" : "a window message");
  const uintptr_t lParam = static_cast<uintptr_t>(_message.lParam);
  switch (_message.id) {
    case wm_destroy: {
      shutting_down_c down;
      releaseStates();
      if (quitOnDestroy_) postQuit(0);
      return 0;
    }
    case wm_erasebkgnd:
      return 0;
    case wm_activateapp:
      active_ = _message.wParam == 1;
      if (core_) core_->setInactive(!active_);
      application_c::setTopmost(active_);
      return 0;
    case wm_setcursor:
      if (active_ && core_) {
        core_->setCursor(core_->getCursorKind());
        return 1;
      }
      return defaultProc(_message);
    case wm_displaychange:
      if (window_) window_->move(0, 0, loWord(lParam), hiWord(lParam));
      return defaultProc(_message);
    case wm_keydown:
      if (core_) core_->pushKeyDown(int(_message.wParam), loWord(lParam), (lParam & keyWasDownBit) != 0);
      return 0;
    case wm_keyup:
      if (core_) core_->pushKeyUp(int(_message.wParam));
      return 0;
    case wm_char:
      if (core_ && !(lParam & charReleasedBit)) core_->pushChar(int(_message.wParam));
      return 0;
    case wm_syscommand: {
      uintptr_t command = _message.wParam & systemCommandMask;
      if (command == SC_MONITORPOWER || command == SC_SCREENSAVE) return 0;
      return defaultProc(_message);
    }
    case wm_mousemove:
      if (core_) core_->mouseMove(loWord(lParam), hiWord(lParam));
      return 0;
    case wm_lbuttondown:
      if (core_) core_->leftButtonDown();
      return 0;
    case wm_rbuttondown:
      if (core_) core_->rightButtonDown();
      return 0;
    case wm_mbuttondown:
      if (core_) core_->middleButtonDown();
      return 0;
    case wm_lbuttonup:
      if (core_) core_->leftButtonUp();
      return 0;
    case wm_rbuttonup:
      if (core_) core_->rightButtonUp();
      return 0;
    case wm_mbuttonup:
      if (core_) core_->middleButtonUp();
      return 0;
    case wm_mousewheel:
      if (core_) core_->mouseWheel(float(int16_t(hiWord(_message.wParam))) * WHEEL_NOTCH_SCALE);
      return 0;
    case WM_CREATE_CORE:
      createCore(reinterpret_cast<const char*>(_message.lParam));
      return 0;
    case WM_FRAME:
      if (core_) {
        core_->tick();
        if (core_ && core_->getStatus() == application_c::STATUS_QUIT) destroyWindow();
      }
      return 0;
    default:
      return defaultProc(_message);
  }
}
