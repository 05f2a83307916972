/*
 * Directs input, updates, drawing and event scripts at one current page, with a started flag
 * deciding what takes effect. start sets that flag, runs the start-up script and shows the page;
 * shutdown hides the page, runs the closing script and clears the flag. A jump records the page
 * being left in the history, while goBack and goForward only move a position through it, and each
 * of them ends in showCurrent. Event scripts meet in runScriptOf on one shared Lua state, whose
 * stack height is restored after a run. Because a script can switch pages, methods that continue
 * after one hold the page in a local.
 */
#include "ui/gui/gui_application.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <string>

#include "app/sound/sound_source.h"
#include "foundation/fs/bad_allocation.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_memory.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/registry_key.h"
#include "foundation/text/told_line.h"
#include "platform/window/input_settings.h"
#include "render/font/font_instance.h"
#include "render/image/shared_image.h"
#include "render/renderer.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/widget_texts.h"

const char* const gui_application_c::STARTUP_EVENT = "On Startup";
const char* const gui_application_c::SHUTDOWN_EVENT = "On Shutdown";
const char* const gui_application_c::REGISTRY_KEY_FORMAT = "Software\\%s\\%s\\%s";

namespace {

const char* const thisGlobal = "this";

// The coordinate sums are made in 64 bits and narrowed here, so a result beyond int stops at the
// nearest limit instead of wrapping: 2147483647 + 10 stays 2147483647.
int saturate(int64_t _value) {
  return int(std::min<int64_t>(std::max<int64_t>(_value, std::numeric_limits<int>::min()),
                               std::numeric_limits<int>::max()));
}

// To the nearest integer, ties to even, held inside the int range.
int roundToInt(double _value) {
  // NaN fails every comparison below and would reach the cast, so it is turned into 0 first.
  if (std::isnan(_value)) return 0;
  const double rounded = std::nearbyint(_value);
  // The limits are tested while the value is still a double, because converting a double outside
  // the int range to int is undefined behaviour.
  if (rounded <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  if (rounded >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  return int(rounded);
}

// One axis of the viewport at _origin with _size pixels over a page of _page units.
int screenToPageAxis(int _screen, int _origin, int _size, int _page, bool _fit) {
  // Both operands can lie near the int limits, so the subtraction is done in 64 bits.
  const int64_t inside = int64_t(_screen) - _origin;
  // An empty viewport axis would divide by zero below, and one as long as the page needs no
  // scaling or centring; both only lose the origin.
  if (_size < 1 || _size == _page) return saturate(inside);
  // Fitted, with 1280 pixels over 640 units: pixel 400 gives 200, and pixel 401 gives 200.5, which
  // rounds to the even 200.
  if (_fit) return roundToInt(double(inside) * _page / _size);
  // Centred, half the spare room lies before the page: with 1280 pixels over 640 units that is
  // 320, so pixel 400 gives 80. On a viewport smaller than the page the margin is negative and the
  // page overhangs.
  return saturate(inside - (int64_t(_size) - _page) / 2);
}

// The reverse of screenToPageAxis: with 1280 pixels over 640 units and origin 0, unit 80 becomes
// pixel 160 when fitted and 400 when centred. The product is rounded before the origin is added,
// so moving the viewport shifts points without changing their rounding. The page size must not be
// 0; setPageSize keeps it at 1 or more.
int pageToScreenAxis(int _page, int _origin, int _size, int _pageSize, bool _fit) {
  if (_size == _pageSize) return saturate(int64_t(_page) + _origin);
  if (_fit) return saturate(int64_t(_origin) + roundToInt(double(_page) * _size / _pageSize));
  return saturate(int64_t(_page) + (int64_t(_size) - _pageSize) / 2 + _origin);
}

// The comparison is false for NaN, so NaN ends as 0 like a negative gain; 1.5 becomes 1.
float clampGain(float _gain) { return _gain > 0.0f ? std::min(_gain, 1.0f) : 0.0f; }

using gui_text::emptyText;

// Writes the error value on top of the stack, with a line feed, to the log stream and pops it.
void logScriptError(lua_State* _state, int _status) {
  // A memory error of the interpreter carries its own message ("not enough memory"): that is
  // the line to write, not the exception it would become.
  if (_status == LUA_ERRMEM && lua_type(_state, -1) == LUA_TSTRING) {
    menuScriptErrorLines().tell(toldText(lua_tostring(_state, -1), TOLD_LINE_BYTES));
    lua_pop(_state, 1);
    return;
  }
  // Other errors are turned into exceptions to get their message, and the exception ends here, so
  // a failing script does not unwind into the frame code.
  try {
    scriptThrowError(_state, _status);
  } catch (const std::exception& e) {
    menuScriptErrorLines().tell(e.what());
  }
}

// Sets or clears (null text) a global inside a protected call, so that running out of memory is
// an error to log and not a panic.
struct global_text_s {
  const char* name;
  const char* text;
};

// Runs inside lua_cpcall, which passes the pointer as a light userdata at index 1. Pushing the
// text may allocate and raise a Lua error, which leaves by this function's protected call.
int setGlobalText(lua_State* _state) {
  const global_text_s* global = static_cast<const global_text_s*>(lua_touserdata(_state, 1));
  if (global->text) {
    lua_pushstring(_state, global->text);
  } else {
    lua_pushnil(_state);
  }
  lua_setglobal(_state, global->name);
  return 0;
}

void setGlobal(lua_State* _state, const char* _name, const char* _text) {
  global_text_s global{_name, _text};
  // The struct may live on this stack frame because the call finishes before the function returns.
  // On failure lua_cpcall leaves an error value on the stack, which logScriptError takes off.
  const int status = lua_cpcall(_state, setGlobalText, &global);
  if (status != 0) logScriptError(_state, status);
}

}  // namespace

gui_application_c::gui_application_c(const char* _name) : name_(_name) {
  state_ = scriptNewState(script_c::MEMORY_LIMIT);
  if (!state_) throw bad_allocation_c();
  // The destructor does not run for an object whose constructor throws, so the state is closed
  // here before the exception goes on.
  try {
    registerGuiLibraries(state_, this);
  } catch (...) {
    scriptCloseState(state_, name_.c_str());
    throw;
  }
  readInputSettings();
}

// The order matters: the shut-down script runs while pages, sounds and state all exist, and the
// state is closed only after the pages and sounds are gone.
gui_application_c::~gui_application_c() {
  try {
    shutdown();
  } catch (...) {
    // A destructor never throws; the pages are deleted all the same.
  }
  while (!pages_.empty()) {
    gui_page_c* page = pages_.back();
    // Taken off the list before the delete, so the list holds no deleted page while that page's
    // destructor runs. Pages go in reverse order of adding.
    pages_.pop_back();
    try {
      delete page;
    } catch (...) {
    }
  }
  currentPage_ = nullptr;
  history_.clear();
  for (std::unique_ptr<sound_source_c>& sound : sounds_) sound.reset();
  music_.reset();
  scriptCloseState(state_, name_.c_str());
  defaultSliderImage_.reset();
}

void gui_application_c::readInputSettings() {
  // Values the system could not mean (negative ones, a caret that never blinks) keep the
  // defaults like unreadable ones.
  const input_settings_c& settings = input_settings_c::get();
  int value = 0;
  // A delay setting of 3 gives (3 + 1) x 0.25 = 1 second; 0 is valid and gives 0.25.
  if (settings.getKeyboardDelay(value) && value >= 0) keyRepeatDelay_ = (double(value) + 1.0) * KEY_DELAY_STEP;
  if (settings.getKeyboardSpeed(value) && value >= 0) keyRepeatRate_ = double(value) * KEY_SPEED_FACTOR + KEY_SPEED_BASE;
  if (settings.getWheelScrollLines(value) && value >= 0) wheelLines_ = value;
  // The system's blink time is in milliseconds: 530 becomes 0.53 seconds.
  if (settings.getCaretBlinkTime(value) && value > 0) caretBlinkTime_ = double(value) * 0.001;
}

void gui_application_c::getPageSize(int& _width, int& _height) const {
  _width = pageWidth_;
  _height = pageHeight_;
}

void gui_application_c::setPageSize(int _width, int _height) {
  // A page of at least one unit keeps the division in pageToScreenAxis defined.
  pageWidth_ = std::max(_width, 1);
  pageHeight_ = std::max(_height, 1);
}

// An added page belongs to the application, whose destructor deletes it. Adding a page twice keeps
// one entry, which prevents a double delete. The first page becomes current at once, but is not
// shown until start.
gui_page_c* gui_application_c::addPage(gui_page_c* _page) {
  if (!_page || _page->getApplication() != this) return nullptr;
  if (std::find(pages_.begin(), pages_.end(), _page) == pages_.end()) pages_.push_back(_page);
  if (!currentPage_) jumpToPage(_page);
  return _page;
}

// The page leaves the list without being deleted, so from here the caller has to delete it or add
// it again.
gui_page_c* gui_application_c::removePage(gui_page_c* _page) {
  if (!_page || _page->getApplication() != this) return nullptr;
  pages_.erase(std::remove(pages_.begin(), pages_.end(), _page), pages_.end());
  // The jump puts the page being removed into the history, so the history is cleared after it, not
  // before; otherwise a deleted page could be reached by going back.
  if (currentPage_ == _page) jumpToPage(nullptr);
  history_.clear();
  historyPosition_ = 0;
  return _page;
}

gui_page_c* gui_application_c::getPage(int _index) const {
  if (_index < 0 || size_t(_index) >= pages_.size()) return nullptr;
  return pages_[size_t(_index)];
}

// A jump to the page already current hides and shows it again without a history entry. A null page
// leaves no page current.
void gui_application_c::jumpToPage(gui_page_c* _page) {
  if (_page && _page->getApplication() != this) return;
  if (started_ && currentPage_) currentPage_->onHide();
  if (_page != currentPage_) {
    if (currentPage_) {
      // Inserted at the position: after going back the entries behind it stay.
      historyPosition_ = std::min(std::max(historyPosition_, 0), int(history_.size()));
      history_.insert(history_.begin() + historyPosition_, currentPage_);
      ++historyPosition_;
      // The 257th entry pushes out the oldest. All entries then move down by one, so the position
      // moves with them and still stands behind the page just inserted.
      if (history_.size() > MAX_PAGE_HISTORY) {
        history_.erase(history_.begin());
        --historyPosition_;
      }
    }
    currentPage_ = _page;
  }
  showCurrent();
}

// Jumps from A to B to C leave the history A, B with position 2. Going back shows B at position 1,
// then A at position 0, and a third call does nothing. The entries stay in the list and the page
// being left is not recorded.
void gui_application_c::goBack() {
  if (historyPosition_ <= 0 || size_t(historyPosition_) > history_.size()) return;
  --historyPosition_;
  switchTo(history_[size_t(historyPosition_)]);
}

void gui_application_c::goForward() {
  if (historyPosition_ < 0 || size_t(historyPosition_) + 1 >= history_.size()) return;
  ++historyPosition_;
  switchTo(history_[size_t(historyPosition_)]);
}

// Changes the page as jumpToPage does, but leaves the history alone, since its callers have
// already moved the position.
void gui_application_c::switchTo(gui_page_c* _page) {
  if (started_ && currentPage_) currentPage_->onHide();
  currentPage_ = _page;
  showCurrent();
}

void gui_application_c::showCurrent() {
  if (!started_ || !currentPage_) return;
  // Held in a local because the preload and show scripts can change currentPage_.
  gui_page_c* page = currentPage_;
  page->onPreload();
  page->onShow();
  // The widget under the mouse is found at once. A show script may have moved on to another page.
  if (page == currentPage_) page->mouseMove(lastMouseX_, lastMouseY_);
}

void gui_application_c::start() {
  if (started_) return;
  // Set before the script runs, so that a page jump or a sound it asks for takes effect.
  started_ = true;
  if (music_) music_->play();
  // A copy, because getScript returns a reference into scripts_ and the running script's entry
  // could be replaced by setScript.
  const string_c script = getScript(SCRIPT_STARTUP);
  runScriptOf(fileName_.c_str(), name_.c_str(), STARTUP_EVENT, script.c_str());
  showCurrent();
}

// Hiding and the closing script come while the application still counts as started, so sounds
// played from them are heard. The current page is kept, and a later start shows it again.
void gui_application_c::shutdown() {
  if (!started_) return;
  if (currentPage_) currentPage_->onHide();
  const string_c script = getScript(SCRIPT_SHUTDOWN);
  runScriptOf(fileName_.c_str(), name_.c_str(), SHUTDOWN_EVENT, script.c_str());
  if (music_) music_->stop();
  history_.clear();
  historyPosition_ = 0;
  started_ = false;
}

bool gui_application_c::runEventScript(const char* _object, const char* _event, const char* _script) {
  return runScriptOf(nullptr, _object, _event, _script);
}

bool gui_application_c::runScriptOf(const char* _file, const char* _object, const char* _event, const char* _script) {
  if (!_script || !*_script) return true;
  const std::string object = _object ? _object : "";
  const std::string event = _event ? _event : "";
  // Object "Main" and event "On Show" give "Main:On Show", with a file "a.xml" before it "a.xml:
  // Main:On Show". An absent part drops out together with its separator.
  std::string chunkName = object;
  if (!event.empty()) chunkName = object.empty() ? event : object + ":" + event;
  if (_file && *_file) chunkName = chunkName.empty() ? std::string(_file) : std::string(_file) + ": " + chunkName;

  // The whole event is script work the watchdog watches; the chunk runs under the call watch, so
  // a script that runs too long, or while the game is asked to close, is stopped and logged.
  script_section_c section = scriptWorkSection(chunkName.c_str());
  // Whatever loading, running or logging leaves on the stack is cut back to this height at the
  // end, so repeated events do not let it grow.
  const int top = lua_gettop(state_);
  if (!object.empty()) setGlobal(state_, thisGlobal, object.c_str());
  int status = scriptLoadSource(state_, _script, std::strlen(_script), chunkName.c_str());
  if (status == 0) {
    const script_call_s call = scriptWatchedCall(state_, 0, chunkName.c_str());
    status = call.status;
    // Here the text to log comes with the call's result, so the error value on the stack is
    // dropped unread.
    if (!call.memoryText.empty()) {
      lua_pop(state_, 1);
      menuScriptErrorLines().tell(call.memoryText);
    } else if (status != 0) {
      logScriptError(state_, status);
    }
  } else {
    logScriptError(state_, status);
  }
  if (!object.empty()) setGlobal(state_, thisGlobal, nullptr);
  lua_settop(state_, top);
  return status == 0;
}

bool gui_application_c::runScript(const char* _script) { return runEventScript(name_.c_str(), nullptr, _script); }

// An index without a script gives the shared empty text and adds no entry. The reference holds
// only until that index is set again.
const string_c& gui_application_c::getScript(int _index) const {
  const std::map<int, string_c>::const_iterator found = scripts_.find(_index);
  return found != scripts_.end() ? found->second : emptyText();
}

void gui_application_c::setScript(int _index, const char* _text) { scripts_[_index] = _text; }

bool gui_application_c::saveValue(const char* _section, const char* _name, const char* _value) {
  // An empty company, application or section would leave a hole in the registry path, so nothing
  // is saved or logged.
  if (companyName_.empty() || appName_.empty() || !_section || !*_section || !_name || !*_name) return false;
  // The lengths are taken before any copy: the texts may be a script's strings of any size.
  const struct {
    const char* what;
    const char* text;
    size_t bound;
  } parts[] = {{"section name", _section, MAX_SAVED_NAME}, {"value name", _name, MAX_SAVED_NAME},
               {"value text", _value ? _value : "", MAX_SAVED_VALUE}};
  // The first refusal of each kind goes to the log stream.
  auto refuse = [this](unsigned _kind, const string_c& _line) {
    // Flushed at once: the log stream is buffered, and a modder watching it must see the refusal
    // while the game runs.
    if (!(refusalsLogged_ & (1u << _kind))) menuRefusalLines().tell(_line);
    // The kind picks the bit: an overlong section name sets bit 0, a value name bit 1, a value
    // text bit 2 and a full store bit 3. A later refusal of the same kind still returns false, but
    // silently.
    refusalsLogged_ |= 1u << _kind;
    return false;
  };
  for (unsigned kind = 0; kind < 3; ++kind) {
    const size_t length = std::strlen(parts[kind].text);
    if (length > parts[kind].bound)
      return refuse(kind, formatString(SAVED_VALUE_TOO_LONG, parts[kind].what, length, parts[kind].bound));
  }
  long result = reg_ok;
  try {
    const string_c key = formatString(REGISTRY_KEY_FORMAT, companyName_.c_str(), appName_.c_str(), _section);
    registry_writer_c writer(hkey_current_user, key.c_str());
    // A failed opening hands on its own result, so a store that is full when the key is opened is
    // reported below like one that is full when the value is written.
    result = writer.isOpen() ? writer.writeStringResult(_name, _value ? _value : "") : writer.getOpenResult();
  } catch (const std::exception& e) {
    menuLogLines().tell(e.what());
    return false;
  }
  if (result == reg_quota) return refuse(3, formatString(SETTINGS_FULL, toldText(_name).c_str()));
  return result == reg_ok;
}

// A missing value, a failed read and a stored empty text all come back empty, so a caller cannot
// tell them apart.
string_c gui_application_c::loadValue(const char* _section, const char* _name) {
  if (companyName_.empty() || appName_.empty() || !_section || !*_section || !_name || !*_name) return string_c();
  try {
    const string_c key = formatString(REGISTRY_KEY_FORMAT, companyName_.c_str(), appName_.c_str(), _section);
    registry_reader_c reader(hkey_current_user, key.c_str());
    std::string value;
    if (reader.readString(_name, value)) return string_c(value);
  } catch (const std::exception& e) {
    menuLogLines().tell(e.what());
  }
  return string_c();
}

void gui_application_c::setMusic(const char* _path) {
  // The old music is released before the new one is made. musicGain_ outlives both, so a gain set
  // while there was no music applies to the next.
  music_.reset();
  if (!_path || !*_path) return;
  music_.reset(new sound_source_c(_path, true, true));
  music_->setGain(musicGain_);
  music_->setPriority(MUSIC_MIX_LEVEL);
  music_->setLooping(true);
  // Before the start the music only waits; start plays it.
  if (started_) music_->play();
}

void gui_application_c::setMusicGain(float _gain) {
  musicGain_ = clampGain(_gain);
  if (music_) music_->setGain(musicGain_);
}

void gui_application_c::setSound(int _index, const char* _path) {
  if (_index < 0 || _index >= SOUND_COUNT) return;
  sounds_[_index].reset();
  if (!_path || !*_path) return;
  sounds_[_index].reset(new sound_source_c(_path, true, false));
  // A new sound takes over the gain last set, so setSound and setSoundGain may come in either
  // order.
  sounds_[_index]->setGain(soundGain_);
  sounds_[_index]->setPriority(SOUND_MIX_LEVEL);
  sounds_[_index]->setLooping(false);
}

void gui_application_c::setSoundGain(float _gain) {
  soundGain_ = clampGain(_gain);
  for (std::unique_ptr<sound_source_c>& sound : sounds_)
    if (sound) sound->setGain(soundGain_);
}

void gui_application_c::playSound(int _index) {
  sound_source_c* sound = getSound(_index);
  if (!started_ || !sound) return;
  // From the start, also while it still plays.
  sound->stop();
  sound->play();
}

sound_source_c* gui_application_c::getSound(int _index) const {
  if (_index < 0 || _index >= SOUND_COUNT) return nullptr;
  return sounds_[_index].get();
}

bool gui_application_c::addFont(const char* _path) { return _path && *_path && registerFont(_path); }

void gui_application_c::setDefaultSliderImage(const char* _path) {
  defaultSliderImage_.reset();
  if (!_path || !*_path) return;
  defaultSliderImage_.reset(
      new shared_image_c(_path, SLIDER_IMAGE_WIDTH, SLIDER_IMAGE_HEIGHT, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8));
}

template <class F>
void gui_application_c::forEachTopWidget(F&& _call) {
  if (!started_ || !currentPage_) return;
  gui_page_c* page = currentPage_;
  // By index: a script run by one widget may change the list.
  for (int i = 0; i < page->getWidgetCount(); ++i) _call(page->getWidget(i));
}

void gui_application_c::mouseMove(int _x, int _y) {
  // Noted even before the start, because showCurrent uses the position to find the widget under a
  // mouse that has not moved since.
  lastMouseX_ = _x;
  lastMouseY_ = _y;
  if (started_ && currentPage_) currentPage_->mouseMove(_x, _y);
}

void gui_application_c::mouseWheel(int _notches) {
  if (started_ && currentPage_) currentPage_->mouseWheel(_notches);
}

void gui_application_c::mouseUp(int _button) {
  if (started_ && currentPage_) currentPage_->mouseUp(_button);
}

void gui_application_c::mouseDown(int _button) {
  if (!started_ || !currentPage_) return;
  // A press can run a script that changes the page. The remaining widgets of the old page still
  // get the press, but the click sound is left out, since the hovered widget belongs to a page no
  // longer current.
  gui_page_c* page = currentPage_;
  forEachTopWidget([&](widget_c* _widget) { _widget->mouseDown(_button); });
  // The press only sounds; the click is completed on release.
  if (_button == widget_c::LEFT_BUTTON && page == currentPage_ && page->getHovered())
    page->getHovered()->playSound(widget_c::SOUND_CLICK);
}

void gui_application_c::keyUp(int _key) {
  forEachTopWidget([&](widget_c* _widget) { _widget->keyUp(_key); });
}

// Every top-level widget gets the key; none is singled out here, and a widget such as edit_box_c
// keeps its own focus flag.
void gui_application_c::keyDown(const widget_c::key_down_t& _key) {
  forEachTopWidget([&](widget_c* _widget) { _widget->keyDown(_key); });
}

void gui_application_c::charInput(char16_t _character) {
  forEachTopWidget([&](widget_c* _widget) { _widget->charInput(_character); });
}

void gui_application_c::update() {
  forEachTopWidget([&](widget_c* _widget) { _widget->update(); });
}

// Unlike input and update, drawing does not ask whether the application is started.
void gui_application_c::draw() {
  gui_page_c* page = currentPage_;
  if (!page) return;
  // A drawing that does not end is named by the menu file whose pages it draws.
  busy_with_c busy(fileName_.empty() ? "drawing a menu's pages" : "drawing the pages of",
                   fileName_.empty() ? nullptr : fileName_.c_str());
  renderer_c* renderer = renderer_c::getCurrent();
  if (renderer && page->getBackgroundImage() && page->getBackgroundTexture()) {
    // Both corners are converted and the size is their difference, so the background follows the
    // same mapping as the widgets' points. A 640-unit page on 1280 pixels runs from 0 to 1280 when
    // fitted and from 320 to 960 when centred.
    int left = 0, top = 0, right = pageWidth_, bottom = pageHeight_;
    pageToScreen(left, top);
    pageToScreen(right, bottom);
    renderer->drawTexturedRect(page->getBackgroundTexture(), left, top, saturate(int64_t(right) - left),
                               saturate(int64_t(bottom) - top), 1.0f, false, false,
                               page->getBackgroundImage()->getImage().hasAlpha());
  }
  // Drawn after the background and in list order, so later widgets cover earlier ones.
  for (int i = 0; i < page->getWidgetCount(); ++i) page->getWidget(i)->draw();
}

void gui_application_c::screenToPage(int& _x, int& _y) const {
  const renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;
  int x = 0, y = 0, width = 0, height = 0;
  float aspect = 1.0f;
  renderer->getViewportPixels(x, y, width, height, aspect);
  // Each axis is scaled by itself, so a fitted page is stretched: 640 x 480 units on 1280 x 480
  // pixels double in width only.
  _x = screenToPageAxis(_x, x, width, pageWidth_, fitPage_);
  _y = screenToPageAxis(_y, y, height, pageHeight_, fitPage_);
}

void gui_application_c::pageToScreen(int& _x, int& _y) const {
  const renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;
  int x = 0, y = 0, width = 0, height = 0;
  float aspect = 1.0f;
  renderer->getViewportPixels(x, y, width, height, aspect);
  _x = pageToScreenAxis(_x, x, width, pageWidth_, fitPage_);
  _y = pageToScreenAxis(_y, y, height, pageHeight_, fitPage_);
}
