/*
 * Runs the program's modes: registered states sit in a list, at most one is current, and a switch
 * stops the music, leaves the old state, plays a pending movie and activates the next state by
 * name. Window events gather in buffers that the current state can read during its tick, after
 * which they are emptied. Around this the core owns the application object, menus, profiles,
 * network and loading bar, built by the services handed to the constructor. Loaders report
 * progress through a free function that finds the core by one global pointer.
 */
#include "app/core/application.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "app/clock/timer.h"
#include "app/core/app_state.h"
#include "app/core/startup_values.h"
#include "app/core/window_shell.h"
#include "foundation/fs/load_limits.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/script/script.h"
#include "foundation/script/table_iterator.h"
#include "foundation/text/told_line.h"
#include "platform/system/heap.h"

namespace {

application_c* instance = nullptr;

// The heap's written free space after a state has loaded: the software rasterizer alone makes a
// new 1 MB upload buffer every second or so of a busy level.
constexpr size_t STATE_HEAP_RESERVE = size_t(64) << 20;

// The topmost style last given to the window: none yet, off, on.
enum topmost_e { TOPMOST_UNSET, TOPMOST_OFF, TOPMOST_ON };
// Shared by the whole process and compared before the window is touched, so repeated requests for
// the same style make no window call.
topmost_e topmostState = TOPMOST_UNSET;

// Lua type codes of the table walk.
constexpr int LUA_NUMBER_TYPE = 3;
constexpr int LUA_STRING_TYPE = 4;
constexpr int LUA_TABLE_TYPE = 5;

// Progress totals at or below this do not draw a bar.
constexpr float MIN_LOADING_TOTAL = 1.0f / 8388608.0f;
constexpr float WEIGHT_TOLERANCE = 0.001f;

string_c textOrEmpty(const char* _text) { return _text ? string_c(_text) : string_c(); }

// The errors of steps that must not throw (a state leaving, the shutdown): each told once, a few
// a second; what they say may hold a script's text.
told_lines_c& quietErrorLines() {
  static told_lines_c lines("errors of the game's steps", std::cerr);
  return lines;
}

// Runs _step; an exception is written to the error stream instead of leaving a destructor.
template <class F>
void runQuietly(const char* _what, F&& _step) noexcept {
  // Building the message can itself throw, for instance when memory runs out, and an exception
  // leaving this noexcept function would end the program. The inner try blocks stop that.
  try {
    _step();
  } catch (const std::exception& e) {
    try {
      quietErrorLines().tell(std::string(_what) + ": " + e.what());
    } catch (...) {
    }
  } catch (...) {
    try {
      quietErrorLines().tell(std::string(_what) + ": unknown error");
    } catch (...) {
    }
  }
}

}  // namespace

application_c::application_c(core_services_c& _services, bool _safemode) : services_(_services) {
  // Set before the services build anything, so code they run can already find the core through
  // getInstance().
  instance = this;
  // The frames' buffers (the software rasterizer's above all) reuse the memory the process frees
  // instead of faulting in fresh pages in the middle of a frame.
  keepFreedHeapMemory();
  setCursor(CURSOR_HOURGLASS);
  try {
    appObject_ = services_.createAppObject(_safemode);
    profiles_ = services_.createPilotProfiles();
    if (profiles_)
      profiles_->initialize();
    intermission_ = services_.createIntermissionData();
    mainMenu_ = services_.createMainMenu();
    ingameMenu_ = services_.createIngameMenu();
    loading_progress_c::setCurrent(this);
    readTextureFilter();
  } catch (...) {
    // Nothing may point at a core that was never finished.
    if (loading_progress_c::getCurrent() == this)
      loading_progress_c::setCurrent(nullptr);
    // A constructor that throws gets no destructor call, so what was built is released here, with
    // the application object, made first, going last.
    ingameMenu_.reset();
    mainMenu_.reset();
    profiles_.reset();
    intermission_.reset();
    appObject_.reset();
    instance = nullptr;
    throw;
  }
}

// Each step is shielded on its own, so one failing release does not keep the next from running.
// The music goes before the application object, whose sound system made the stream.
application_c::~application_c() {
  if (loading_progress_c::getCurrent() == this)
    loading_progress_c::setCurrent(nullptr);
  runQuietly("loading bar", [&] { loadingBar_.reset(); });
  runQuietly("main menu", [&] { mainMenu_.reset(); });
  runQuietly("in-game menu", [&] { ingameMenu_.reset(); });
  runQuietly("network", [&] { closeNetwork(); });
  network_.reset();
  runQuietly("pilot profiles", [&] { profiles_.reset(); });
  runQuietly("intermission data", [&] { intermission_.reset(); });
  runQuietly("music", [&] { music_.reset(); });
  runQuietly("application object", [&] { appObject_.reset(); });
  startup_values_c& startup = startup_values_c::get();
  runQuietly("cursors", [&] {
    startup.arrowCursor.reset();
    startup.hourglassCursor.reset();
  });
  // From here on, a state that outlives the core finds no instance and skips its removal.
  instance = nullptr;
  // The filters were given the addresses of this object's name lists, which still exist while the
  // destructor body runs.
  runQuietly("texture filters", [&] { services_.clearTextureFilters(); });
}

application_c* application_c::getInstance() { return instance; }

// ---- states ----

void application_c::addState(app_state_c* _state) { states_.push_back(_state); }

void application_c::removeState(app_state_c* _state) {
  // Also drops the state as current, which is still needed when its deactivate threw and
  // changeState() never reached the line that clears it.
  auto forget = [&] {
    states_.erase(std::remove(states_.begin(), states_.end(), _state), states_.end());
    if (current_ == _state) {
      current_ = nullptr;
      status_ = STATUS_NO_STATE;
    }
  };
  try {
    // A state destroyed during its own activate is not current yet, so it leaves the list without
    // a switch.
    if (status_ == STATUS_RUNNING && current_ == _state)
      changeState(nullptr, nullptr);
  } catch (...) {
    // The state is going away: the list must not keep it even when leaving it failed.
    forget();
    throw;
  }
  forget();
}

// A null or empty name leaves the old state without a successor. When a step after the old state's
// deactivate throws, the core stays without a current state.
void application_c::changeState(const char* _name, void* _parameter) {
  stopMusic();
  if (profiles_) {
    profiles_->cancelPilotsChanges();
    profiles_->cancelGlobalsChanges();
  }
  // Copied before the old state's deactivate runs, so the lookup below does not depend on the
  // caller's text surviving that call.
  const string_c newName = textOrEmpty(_name);
  if (appObject_)
    appObject_->blackFrame();
  if (current_)
    current_->deactivate();
  current_ = nullptr;
  status_ = STATUS_NO_STATE;
  // Comes after deactivate, so that cache entries the old state let go of can be dropped before
  // the next state loads its own.
  if (appObject_)
    appObject_->flushResources();
  // A one-shot start keeps its counter through one switch: the first switch clears the flag, the
  // second sets the counter to 0.
  if (gameStart_.oneShot)
    gameStart_.oneShot = false;
  else
    gameStart_.counter = 0;
  if (frame_renderer_c* renderer = appObject_ ? appObject_->getRenderer() : nullptr)
    renderer->setBrightness(0, true);
  // Runs before the name is examined, so a movie set before quit() still plays. It can tear down
  // and rebuild the renderer, so no renderer pointer may be kept across this call.
  playPendingMovie();
  if (newName.empty())
    return;
  // When two states share a name, the one registered first is taken.
  const auto found = std::find_if(states_.begin(), states_.end(),
                                  [&](app_state_c* _state) { return _state->getName() == newName; });
  if (found == states_.end())
    throw std::logic_error(NO_SUCH_STATE_ERROR);
  // The images and sounds the state loads share a budget of their own.
  startDecodedBudget();
  {
    busy_with_c busy("loading the state", newName.c_str());
    (*found)->activate(_parameter);
  }
  // What the state's loading left free is kept; the reserve brings the heap's free space, written
  // once, to a size that covers the buffers its frames make, while the screen is still black.
  reserveHeap(STATE_HEAP_RESERVE);
  // Reached only when activate returned normally; if it throws, tick() has no state to run.
  current_ = *found;
  status_ = STATUS_RUNNING;
}

void application_c::playPendingMovie() {
  if (movieToPlay_.empty())
    return;
  // Cleared first: the movie plays once even when playing it fails.
  const string_c movie = movieToPlay_;
  movieToPlay_.clear();
  if (startup_values_c::get().skipMovies)
    return;
  playMusic(nullptr);
  if (appObject_) {
    if (frame_renderer_c* renderer = appObject_->getRenderer())
      renderer->syncBuffers();
    // The movie plays with the renderer, sound and input devices torn down; restartServices()
    // below is the other half of this call.
    appObject_->shutdownServices();
  }
  window_shell_c* shell = window_shell_c::getCurrent();
  setTopmost(false);
  if (shell)
    shell->playMovie(movie.c_str(), window_shell_c::MOVIE_MODE);
  // Asks for the style again, but setTopmost() grants it only if the always-on-top setting is on.
  setTopmost(true);
  if (shell)
    shell->setForeground();
  if (appObject_)
    appObject_->restartServices(false);
}

void application_c::quit() {
  changeState(nullptr, nullptr);
  // Has to follow the switch, which would otherwise overwrite it with the no-state status.
  status_ = STATUS_QUIT;
}

void application_c::setMovieToPlay(const char* _name)
{
  // At most MOST_MOVIE_NAME + 1 characters are read and kept, however long the text is. Null
  // cancels a pending movie.
  movieToPlay_ = _name ? string_c(_name, strnlen(_name, MOST_MOVIE_NAME + 1)) : string_c();
}

// ---- frame and focus ----

void application_c::tick() {
  // Without an application object the time stands still and the step is 0.
  const double now = appObject_ ? appObject_->getTimer().getSeconds() : time_;
  step_ = now - time_;
  time_ = now;
  if (status_ == STATUS_RUNNING && current_) {
    // The first tick after activation gets a step of 0; otherwise the time spent loading the state
    // would count as one huge step. The count is still 0 here because the state raises it inside
    // its own tick.
    if (current_->getTickCount() == 0)
      step_ = 0;
    if (!inactive_ || current_->tickWhileInactive()) {
      busy_with_c busy("the state", current_->getName().c_str());
      current_->tick(now);
    }
  }
  // Set on every tick, so a changed volume setting reaches music that is already playing.
  setMusicGain(music_.get(), 1.0f);
  // Comes after the state's tick, which is where the input is read. Input that arrives while the
  // state is not ticked is dropped here too.
  resetFrameInput();
}

void application_c::setInactive(bool _inactive) {
  // A repeated notice must not reach the state or the sound system twice.
  if (_inactive == inactive_)
    return;
  inactive_ = _inactive;
  // The state hears of the change before the clock stops or starts again.
  if (current_)
    current_->setInactive(_inactive);
  if (!appObject_)
    return;
  sound_services_c* sound = appObject_->getSound();
  if (_inactive) {
    appObject_->getTimer().pause();
    if (sound) {
      sound->pause();
      sound->update();
    }
  } else {
    appObject_->getTimer().resume();
    if (sound) {
      sound->resume();
      sound->update();
    }
  }
}

// ---- music ----

void application_c::stopMusic() {
  music_.reset();
  musicName_.clear();
}

void application_c::playMusic(const char* _name) {
  const string_c name = textOrEmpty(_name);
  // Asking for the track already playing, in whatever letter case, lets it run on instead of
  // starting over.
  if (equalsNoCase(name, musicName_))
    return;
  stopMusic();
  if (name.empty() || !appObject_)
    return;
  sound_services_c* sound = appObject_->getSound();
  if (!sound)
    return;
  std::unique_ptr<music_stream_c> stream = sound->createMusic(name);
  if (!stream)
    return;
  // Set before play(), so the first notes already have the user's volume.
  setMusicGain(stream.get(), 1.0f);
  stream->play();
  music_ = std::move(stream);
  // Recorded only on success, so a track that could not be created is tried again on the next
  // request.
  musicName_ = name;
}

void application_c::setMusicGain(music_stream_c* _stream, float _factor) {
  // A factor of 1.0 with a volume setting of 0.4 gives a gain of 0.4.
  if (_stream && appObject_)
    _stream->setGain(_factor * appObject_->getMusicVolume());
}

// ---- window input ----

void application_c::mouseMove(int _x, int _y) {
  anyInput_ = mouseMoved_ = true;
  // The position is stored first because pushPointerEvent() reads it from these members.
  mouseX_ = _x;
  mouseY_ = _y;
  pushPointerEvent(pointer_event_c::MOVE, 0);
}

void application_c::buttonDown(int _index) {
  // The changed flag lasts until the end of the tick, while the down flag holds until the release.
  // A press and release between two ticks therefore leaves changed true and down false.
  anyInput_ = anyButtonChanged_ = buttonChanged_[_index] = true;
  buttonDown_[_index] = true;
  pushPointerEvent(pointer_event_c::BUTTON_DOWN, _index);
}

void application_c::buttonUp(int _index) {
  anyInput_ = anyButtonChanged_ = buttonChanged_[_index] = true;
  buttonDown_[_index] = false;
  pushPointerEvent(pointer_event_c::BUTTON_UP, _index);
}

void application_c::pushPointerEvent(int _kind, int _button) {
  // Consecutive moves collapse into one entry with the newest position, but a button event in
  // between keeps them apart: move, move, press, move takes three entries. This keeps fast mouse
  // motion from filling the buffer, and each click keeps the position it happened at.
  if (_kind == pointer_event_c::MOVE && pointerEventCount_ > 0 &&
      pointerEvents_[pointerEventCount_ - 1].kind == pointer_event_c::MOVE) {
    pointerEvents_[pointerEventCount_ - 1].x = mouseX_;
    pointerEvents_[pointerEventCount_ - 1].y = mouseY_;
    return;
  }
  // Each entry also notes how many key and character events had arrived by then, so a reader can
  // put pointer and keyboard input in order. With the buffer full, the event is dropped.
  if (pointerEventCount_ < INPUT_BUFFER_SIZE)
    pointerEvents_[pointerEventCount_++] =
        pointer_event_c{_kind, _button, mouseX_, mouseY_, keyUpCount_, keyDownCount_, charCount_};
}

application_c::pointer_event_c application_c::getPointerEvent(int _index) const {
  // An index out of range yields a move at the current position, so a caller gets usable
  // coordinates even when nothing was recorded.
  if (_index < 0 || _index >= pointerEventCount_)
    return pointer_event_c{pointer_event_c::MOVE, 0, mouseX_, mouseY_, keyUpCount_, keyDownCount_, charCount_};
  return pointerEvents_[_index];
}

void application_c::mouseWheel(float _notches) {
  // Further turns before the next tick add up: 1 and then 0.5 read as 1.5.
  if (wheelMoved_) {
    wheelNotches_ += _notches;
    return;
  }
  anyInput_ = wheelMoved_ = true;
  wheelNotches_ = _notches;
}

void application_c::pushKeyDown(int _key, int _repeat, bool _wasDown) {
  // Once the buffer is full, later keys are dropped and the earliest ones stay.
  if (keyDownCount_ < INPUT_BUFFER_SIZE)
    keyDown_[keyDownCount_++] = key_down_c{_key, _repeat, _wasDown};
}

void application_c::pushKeyUp(int _key) {
  if (keyUpCount_ < INPUT_BUFFER_SIZE)
    keyUp_[keyUpCount_++] = _key;
}

void application_c::pushChar(int _codeUnit) {
  if (charCount_ < INPUT_BUFFER_SIZE)
    chars_[charCount_++] = _codeUnit;
}

bool application_c::isButtonChanged(int _index) const {
  // -1 asks about any button; other indexes outside 0 to 2 answer false.
  if (_index == -1)
    return anyButtonChanged_;
  return _index >= 0 && _index < 3 && buttonChanged_[_index];
}

bool application_c::isButtonDown(int _index) const {
  return _index >= 0 && _index < 3 && buttonDown_[_index];
}

int application_c::getKeyDown(int _index, int* _repeat, bool* _wasDown) const {
  // Returns 0 for an index out of range and leaves both outputs untouched, so callers must test
  // the result before using them.
  if (_index < 0 || _index >= keyDownCount_)
    return 0;
  if (_repeat)
    *_repeat = keyDown_[_index].repeat;
  if (_wasDown)
    *_wasDown = keyDown_[_index].wasDown;
  return keyDown_[_index].key;
}

int application_c::getKeyUp(int _index) const {
  return _index >= 0 && _index < keyUpCount_ ? keyUp_[_index] : 0;
}

int application_c::getChar(int _index) const {
  return _index >= 0 && _index < charCount_ ? chars_[_index] : 0;
}

int application_c::countKeyDown(int _key) const {
  // Counts entries, so a key that was pushed several times since the last tick counts several
  // times.
  return int(std::count_if(keyDown_, keyDown_ + keyDownCount_,
                           [&](const key_down_c& _entry) { return _entry.key == _key; }));
}

int application_c::findKeyDown(int _key) const {
  const key_down_c* found = std::find_if(keyDown_, keyDown_ + keyDownCount_,
                                         [&](const key_down_c& _entry) { return _entry.key == _key; });
  // Gives the index of the earliest matching entry, usable with getKeyDown(), or -1 when there is
  // none.
  return found == keyDown_ + keyDownCount_ ? -1 : int(found - keyDown_);
}

void application_c::resetFrameInput() {
  anyInput_ = mouseMoved_ = anyButtonChanged_ = wheelMoved_ = false;
  buttonChanged_[0] = buttonChanged_[1] = buttonChanged_[2] = false;
  // Zeroing the counts is enough, as the getters do not read past them. Held buttons and the mouse
  // position are kept, since they describe a lasting condition and not an event.
  keyDownCount_ = keyUpCount_ = charCount_ = pointerEventCount_ = 0;
  wheelNotches_ = 0;
}

// ---- cursor and window ----

void application_c::setCursor(int _kind) {
  window_shell_c* shell = window_shell_c::getCurrent();
  const startup_values_c& startup = startup_values_c::get();
  // A cursor object loaded at startup wins over the system cursor; with neither object nor window
  // shell, nothing is shown differently.
  auto apply = [&](app_cursor_c* _cursor, int _systemIndex) {
    if (_cursor)
      _cursor->apply();
    else if (shell)
      shell->setSystemCursor(_systemIndex);
  };
  switch (_kind) {
  case CURSOR_NONE:
    apply(nullptr, window_shell_c::CURSOR_HIDDEN);
    break;
  case CURSOR_ARROW:
    apply(startup.arrowCursor.get(), window_shell_c::CURSOR_ARROW);
    break;
  case CURSOR_HOURGLASS:
    apply(startup.hourglassCursor.get(), window_shell_c::CURSOR_HOURGLASS);
    break;
  // An unknown kind changes neither the cursor nor the remembered kind.
  default:
    return;
  }
  cursorKind_ = _kind;
}

void application_c::setTopmost(bool _active) {
  // Turning the style on takes a live core, its application object and the user's setting; if one
  // is missing, the request counts as off.
  const bool topmost = _active && instance && instance->appObject_ &&
                       instance->appObject_->getAlwaysOnTop();
  const topmost_e wanted = topmost ? TOPMOST_ON : TOPMOST_OFF;
  if (wanted == topmostState)
    return;
  topmostState = wanted;
  if (window_shell_c* shell = window_shell_c::getCurrent())
    shell->setTopmost(topmost);
}

// Forgets the last style, so the next setTopmost() call gets past the comparison whatever it asks
// for.
void application_c::resetTopmost() { topmostState = TOPMOST_UNSET; }

// ---- network ----

network_object_c* application_c::getNetwork() {
  if (!network_) {
    std::unique_ptr<network_object_c> network = services_.createNetwork();
    // Opened while still held locally: if open() throws, network_ stays empty and the next call
    // starts afresh.
    if (network)
      network->open(1);
    network_ = std::move(network);
  }
  return network_.get();
}

void application_c::closeNetwork() {
  if (!network_)
    return;
  // Moved out first, so the member is already empty while the connection closes, and the object is
  // destroyed on return even if close() throws.
  std::unique_ptr<network_object_c> network = std::move(network_);
  network->clearMessageCallback();
  network->close();
}

// ---- loading ----

string_c application_c::getLoadingScreen(const char* _level) const {
  const startup_values_c& startup = startup_values_c::get();
  const string_c level = textOrEmpty(_level);
  // A level that is not in the map falls back to the first screen.
  int index = 0;
  const auto found = startup.loadingScreensMap.find(level);
  if (found != startup.loadingScreensMap.end()) {
    index = found->second;
  } else {
    // The level is a script's or the host's name: told by its start, once.
    static told_lines_c lines("loading screens", std::clog);
    lines.tell(NO_LOADING_SCREEN_LOG + toldText(level) + "'");
  }
  // A map entry may name a screen the list does not have.
  if (index < 0 || size_t(index) >= startup.loadingScreens.size())
    return string_c();
  return startup.loadingScreens[size_t(index)];
}

void application_c::beginLoading(const char* _name, bool _flag) {
  const string_c name = textOrEmpty(_name);
  // The old bar is destroyed before its successor is created, so two never exist at once.
  loadingBar_.reset();
  loadingBar_ = services_.createLoadingBar(name, _flag);
  readLoaderWeights();
  // Looking up an unknown name inserts it with 0, which the next line turns into the default
  // total.
  loadingTotal_ = loaderWeights_[name];
  if (loadingTotal_ <= 0)
    loadingTotal_ = DEFAULT_LOADING_TOTAL;
  loadingProgress_ = 0;
  lastRedraw_ = 0;
}

void application_c::addLoadingProgress(float _amount) {
  if (!loadingBar_)
    return;
  // Added before the time check, so steps that arrive too soon for a redraw are still included in
  // the next one.
  loadingProgress_ += _amount;
  const uint32_t now = shellTickMilliseconds();
  if (now - lastRedraw_ < LOADING_REDRAW_MS)
    return;
  lastRedraw_ = now;
  // Guards the division; with a total of 200, progress of 50 draws as 0.25.
  if (loadingTotal_ > MIN_LOADING_TOTAL)
    loadingBar_->setProgress(loadingProgress_ / loadingTotal_);
}

// Lets loading code report a step without holding the core; with no core it does nothing.
void addLoadingStep() {
  if (application_c* core = application_c::getInstance())
    core->addLoadingProgress(application_c::LOADING_STEP);
}

void application_c::endLoading(const char* _name, bool _learn) {
  loadingBar_.reset();
  if (_learn) {
    float& weight = loaderWeights_[textOrEmpty(_name)];
    // A difference within the tolerance keeps the stored weight: 120 stays when the loading
    // reached 120.0005.
    if (std::fabs(weight - loadingProgress_) > WEIGHT_TOLERANCE)
      weight = loadingProgress_;
  }
  loadingProgress_ = 0;
}

void application_c::readLoaderWeights() {
  // Cleared first, so the map holds just what the file gives, even when reading stops early.
  loaderWeights_.clear();
  try {
    script_c script;
    script.load(LOADER_WEIGHTS_FILE);
    script.call(nullptr);
    lua_table_iterator_c walk(script.getState());
    if (walk.open("cnt") != 0)
      return;
    int keyType = 0;
    int valueType = 0;
    while (walk.next(keyType, valueType) != -1) {
      // enter() is tried last, on table values alone. Each successful enter() needs the leave()
      // below, or the walk would not return to the outer table.
      if (keyType != LUA_NUMBER_TYPE || valueType != LUA_TABLE_TYPE || walk.enter() != 0)
        continue;
      string_c name;
      float weight = 0;
      while (walk.next(keyType, valueType) != -1) {
        // The value's type decides its role and the inner key is ignored, so {"name", 140} and
        // {140, "name"} read the same.
        if (valueType == LUA_STRING_TYPE)
          name = walk.valueString();
        else if (valueType == LUA_NUMBER_TYPE)
          weight = float(walk.valueNumber());
      }
      walk.leave();
      // Entries without a name or with a weight of 0 or less are skipped; a repeated name keeps
      // its last weight.
      if (!name.empty() && weight > 0)
        loaderWeights_[name] = weight;
    }
  } catch (...) {
    // A missing or broken file leaves whatever was read; every loading then counts to 100.
  }
}

void application_c::readTextureFilter() {
  // The filter is read only at texture quality 0; at other settings the services get no reduction
  // or lists from here.
  if (!appObject_ || appObject_->getTextureQuality() != 0)
    return;
  try {
    script_c script;
    // The inner try lets the reads below go ahead after a script error, so values the script had
    // set before failing still count.
    try {
      script.load(TEXTURE_FILTER_FILE);
      script.call(nullptr);
    } catch (...) {
      // What was read so far stands.
    }
    // The first missing index ends the list, so names after a gap are not read.
    for (int i = 0;; ++i) {
      const char* name = script.getArrayString("exclude_tex", i, nullptr);
      if (!name)
        break;
      excludeTextures_.push_back(name);
    }
    for (int i = 0;; ++i) {
      const char* name = script.getArrayString("include_tex", i, nullptr);
      if (!name)
        break;
      includeTextures_.push_back(name);
    }
    services_.setTextureReduction(script.getInt("max_resolution", DEFAULT_MAX_RESOLUTION));
  } catch (...) {
    // The filter is optional; a script host failure leaves it as far as it got.
  }
  // The services receive the address of the member list, so it must not go away before
  // clearTextureFilters() has run. An empty list is not handed over at all.
  if (!excludeTextures_.empty())
    services_.setTextureExcludeFilter(&excludeTextures_);
  if (!includeTextures_.empty())
    services_.setTextureIncludeFilter(&includeTextures_);
}
