#include "foundation/script/script.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

#include <time.h>

#include <lua.hpp>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/dpk_fs.h"
#include "foundation/script/loading_progress.h"
#include "foundation/script/math_package.h"
#include "foundation/script/scene_services.h"
#include "foundation/script/script_memory.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_number.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

namespace {

const char* const scriptFileGlobal = "script_file";

// A piece of C++ run inside lua_cpcall. It may only make interpreter calls and plain copies:
// an interpreter error leaves it by a long jump.
class protected_task_c {
public:
  virtual void run(lua_State* _state) = 0;

protected:
  ~protected_task_c() = default;
};

template <class F>
class task_c final : public protected_task_c {
public:
  explicit task_c(F& _body) : body_(_body) {}
  void run(lua_State* _state) override { body_(_state); }

private:
  F& body_;
};

int runTask(lua_State* _state)
{
  static_cast<protected_task_c*>(lua_touserdata(_state, 1))->run(_state);
  return 0;
}

template <class F>
void runProtected(lua_State* _state, F&& _body)
{
  task_c<F> task(_body);
  const int status = lua_cpcall(_state, runTask, &task);
  if (status != 0) scriptThrowError(_state, status);
}

// The outermost script call running on this thread: when it must end, and what it called. A call
// made from inside it (another state's included) runs under the same deadline: the frame waits
// for all of them.
struct call_watch_s {
  int depth = 0;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::steady_clock::time_point nextCloseCheck;
  int limitSeconds = 0;
  bool stopped = false;     // the call was stopped because the game is closing
  char function[64] = {};
};

thread_local call_watch_s callWatch;
double callLimitSeconds = script_c::CALL_TIME_LIMIT;
double setUpLimitSeconds = script_c::SET_UP_TIME_LIMIT;
std::atomic<bool (*)()> closeCheck{nullptr};

// Writes the name of a global that holds the value at _index (a function pushed as a value) to
// _name; false when none does. A raw walk of the globals: no script code runs, nothing is made.
bool findGlobalName(lua_State* _state, int _index, char* _name, size_t _size)
{
  const int value = _index < 0 ? lua_gettop(_state) + _index + 1 : _index;
  if (!lua_checkstack(_state, 2)) return false;
  lua_pushnil(_state);
  while (lua_next(_state, LUA_GLOBALSINDEX)) {
    if (lua_type(_state, -2) == LUA_TSTRING && lua_rawequal(_state, -1, value)) {
      std::snprintf(_name, _size, "%s", lua_tostring(_state, -2));
      lua_pop(_state, 2);
      return true;
    }
    lua_pop(_state, 1);
  }
  return false;
}

// The name of the function the outermost call of the script runs: the name it was called by, or
// the global that holds the function at the bottom of the interpreter's stack (an event handler is
// pushed as a value), or where that function is defined.
void calledFunction(lua_State* _state, char* _name, size_t _size)
{
  if (callWatch.function[0]) {
    std::snprintf(_name, _size, "%s", callWatch.function);
    return;
  }
  lua_Debug frame;
  int outermost = -1;
  for (int level = 0; lua_getstack(_state, level, &frame); ++level) {
    lua_getinfo(_state, "S", &frame);
    if (frame.what[0] != 'C') outermost = level;
  }
  std::snprintf(_name, _size, "?");
  if (outermost < 0 || !lua_getstack(_state, outermost, &frame) || !lua_checkstack(_state, 3)) return;
  lua_getinfo(_state, "fS", &frame);
  std::snprintf(_name, _size, "function at %s:%d", frame.short_src, frame.linedefined);
  findGlobalName(_state, -1, _name, _size);
  lua_pop(_state, 1);
}

// Stops the running script with an error that names where it was and what was called. From now
// on the hook runs before every instruction, so a script that catches the error with pcall is
// stopped at its next instruction outside the protected call.
int stopScript(lua_State* _state, lua_Debug* _event, const char* _format)
{
  lua_getinfo(_state, "Sl", _event);
  char where[LUA_IDSIZE + 16];
  std::snprintf(where, sizeof where, "%s:%d", _event->short_src, _event->currentline);
  char function[LUA_IDSIZE + 64];
  calledFunction(_state, function, sizeof function);
  lua_sethook(_state, lua_gethook(_state), lua_gethookmask(_state), 1);
  return luaL_error(_state, _format, where, function, callWatch.limitSeconds);
}

// The stop of stopScript for a C function at level 0, the service the script called: the error
// names the script's line that called it (level 1) and, as the hook's does, the place of what
// called that script (level 2).
int stopScriptInCall(lua_State* _state, const char* _format)
{
  lua_Debug caller;
  char where[LUA_IDSIZE + 16] = "?";
  if (lua_getstack(_state, 1, &caller) && lua_getinfo(_state, "Sl", &caller))
    std::snprintf(where, sizeof where, "%s:%d", caller.short_src, caller.currentline);
  char function[LUA_IDSIZE + 64];
  calledFunction(_state, function, sizeof function);
  const int limit = callWatch.depth > 0 ? callWatch.limitSeconds : script_section_c::openLimitSeconds();
  lua_sethook(_state, lua_gethook(_state), lua_gethookmask(_state), 1);
  luaL_where(_state, 2);
  lua_pushfstring(_state, _format, where, function, limit);
  lua_concat(_state, 2);
  return lua_error(_state);
}

void scriptCallHook(lua_State* _state, lua_Debug* _event)
{
  if (_event->event == LUA_HOOKCOUNT) {
    if (callWatch.depth == 0) return;
    const auto now = std::chrono::steady_clock::now();
    bool (*check)() = closeCheck.load();
    if (check && now >= callWatch.nextCloseCheck) {
      callWatch.nextCloseCheck = now + std::chrono::milliseconds(script_c::CLOSE_CHECK_MS);
      bool closing = false;
      scriptGuard(_state, [&] {
        closing = check();
        return 0;
      });
      if (closing) {
        callWatch.stopped = true;
        stopScript(_state, _event, script_c::CLOSING_TEXT);
      }
    }
    if (callWatch.stopped) stopScript(_state, _event, script_c::CLOSING_TEXT);
    if (now >= callWatch.deadline) stopScript(_state, _event, script_c::RUNAWAY_TEXT);
    scriptKeepCollectorAhead(_state);
    return;
  }
  // Return events come only while a call with a progress bar runs in this state.
  if (_event->event != LUA_HOOKRET && _event->event != LUA_HOOKTAILRET) return;
  scriptGuard(_state, [] {
    addLoadingProgress(script_c::PROGRESS_PER_RETURN);
    return 0;
  });
}

}  // namespace

int scriptStopPastLimit(lua_State* _state) { return stopScriptInCall(_state, script_c::RUNAWAY_TEXT); }

namespace {

// The steady clock's coarse reading (the same monotonic clock, as of the system's last tick): a
// few nanoseconds where the exact reading costs some thirty, which every call of a bound function
// would pay. It lags the exact clock by a tick at most; two are allowed for.
struct coarse_clock_s {
  coarse_clock_s()
  {
    timespec resolution{};
    if (::clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) == 0)
      lag = 2 * (std::chrono::seconds(resolution.tv_sec) + std::chrono::nanoseconds(resolution.tv_nsec));
  }
  // false when there is no coarse clock: the exact one is read instead.
  bool read(std::chrono::steady_clock::time_point& _now) const
  {
    timespec now{};
    if (lag.count() == 0 || ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0) return false;
    _now = std::chrono::steady_clock::time_point(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
    return true;
  }
  std::chrono::nanoseconds lag{0};
};
const coarse_clock_s coarseClock;

}  // namespace

void scriptStopIfDue(lua_State* _state)
{
  if (callWatch.depth == 0) return;
  if (callWatch.stopped) stopScriptInCall(_state, script_c::CLOSING_TEXT);
  // A call far from its deadline, as nearly every call is, is told by the coarse clock alone; near
  // it, the exact clock decides, as the hook's does.
  std::chrono::steady_clock::time_point coarse;
  if (coarseClock.read(coarse) && coarse + coarseClock.lag < callWatch.deadline) return;
  if (std::chrono::steady_clock::now() >= callWatch.deadline) stopScriptInCall(_state, script_c::RUNAWAY_TEXT);
}

namespace {

// Return events are asked for only while loading progress is counted.
void watchState(lua_State* _state, bool _progress = false)
{
  lua_sethook(_state, scriptCallHook, LUA_MASKCOUNT | (_progress ? LUA_MASKRET : 0), script_c::HOOK_INSTRUCTIONS);
}

// One script call under the watch: the outermost arms the deadline and is the piece of work the
// watchdog watches; each restores the hook it found. Progress is counted in the state of a call
// with a progress bar and in calls made inside it on that state.
class call_watch_c {
public:
  call_watch_c(lua_State* _state, const char* _function, const char* _text, bool _progress)
      : state_(_state), hook_(lua_gethook(_state)), mask_(lua_gethookmask(_state)),
        count_(lua_gethookcount(_state)), section_(arm(_function, _text, _progress))
  {
    watchState(_state, _progress || (hook_ == scriptCallHook && (mask_ & LUA_MASKRET)));
  }
  ~call_watch_c()
  {
    lua_sethook(state_, hook_, mask_, count_);
    --callWatch.depth;
  }
  call_watch_c(const call_watch_c&) = delete;
  call_watch_c& operator=(const call_watch_c&) = delete;

  // True when the call was stopped because the game is closing.
  bool stoppedForClose() const { return callWatch.stopped; }

private:
  static script_section_c arm(const char* _function, const char* _text, bool _progress)
  {
    if (callWatch.depth++ == 0) {
      const double limit = _progress ? setUpLimitSeconds : callLimitSeconds;
      const auto now = std::chrono::steady_clock::now();
      callWatch.deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(limit));
      callWatch.nextCloseCheck = now;
      callWatch.limitSeconds = static_cast<int>(std::ceil(limit));
      callWatch.stopped = false;
      std::snprintf(callWatch.function, sizeof callWatch.function, "%s", _function ? _function : "");
    }
    return script_section_c(_text, callWatch.deadline, callWatch.limitSeconds);
  }

  lua_State* state_;
  lua_Hook hook_;
  int mask_;
  int count_;
  script_section_c section_;
};

int collectTask(lua_State* _state)
{
  scriptKeepCollectorAhead(_state);
  return 0;
}

int openLibrariesTask(lua_State* _state)
{
  lua_checkstack(_state, script_c::STACK_SLOTS);
  openScriptLibraries(_state);
  watchState(_state);
  return 0;
}

// The most a script file may hold, and its kind in the error of a larger one.
constexpr uint32_t MAX_SCRIPT_SIZE = dpk_fs_c::maxScriptEntry;
constexpr const char* SCRIPT_KIND = "script";

// The script text of a file: every byte read through the current file system, carriage returns
// dropped and NUL bytes turned into spaces. A script is read whole, so it is bounded as a script
// entry of a pack is, whatever its name and file system: a pack bounds an entry by the kind its
// name says (a script named ".png" as an image), and a folder's file has no bound of its own.
std::string readScriptFile(const char* _fileName)
{
  ibuf_file_c file(_fileName, vfs_c::getCurrent(), MAX_SCRIPT_SIZE, SCRIPT_KIND);
  std::string text;
  readTextWithoutCr(file, text);
  return text;
}

// The same for a file a script names: a name outside the data root is a missing file.
std::string readScriptDataFile(const char* _fileName)
{
  requireDataPath(_fileName);
  return readScriptFile(_fileName);
}

bool isPrecompiled(const char* _text, size_t _size) { return _size > 0 && _text[0] == LUA_SIGNATURE[0]; }

// Raises the script error of a precompiled chunk handed to a loader.
int refusePrecompiled(lua_State* _state, const char* _chunkName)
{
  return luaL_error(_state, script_c::PRECOMPILED_REFUSED, _chunkName);
}

// The reader of load: the pieces the script's function (argument 1) returns, kept alive in the
// reserved stack slot 3 while the interpreter reads them. A precompiled first piece ends the chunk
// there (it compiles as nothing) and is refused after the load.
struct load_reader_s {
  bool first;
  bool precompiled;
};

const char* loadPieceReader(lua_State* _state, void* _reader, size_t* _size)
{
  load_reader_s* reader = static_cast<load_reader_s*>(_reader);
  luaL_checkstack(_state, 2, "too many nested functions");
  lua_pushvalue(_state, 1);
  lua_call(_state, 0, 1);
  if (lua_isnil(_state, -1)) {
    *_size = 0;
    return nullptr;
  }
  if (!lua_isstring(_state, -1)) luaL_error(_state, "reader function must return a string");
  lua_replace(_state, 3);
  const char* piece = lua_tolstring(_state, 3, _size);
  if (reader->first && *_size > 0) {
    reader->first = false;
    if (isPrecompiled(piece, *_size)) {
      reader->precompiled = true;
      *_size = 0;
      return nullptr;
    }
  }
  return piece;
}

// The result of a loader: the function, or nil and the message of a compile error.
int loadResult(lua_State* _state, int _status)
{
  if (_status == 0) return 1;
  lua_pushnil(_state);
  lua_insert(_state, -2);
  return 2;
}

int luaLoadstring(lua_State* _state)
{
  size_t size = 0;
  const char* text = luaL_checklstring(_state, 1, &size);
  // A precompiled text is not shown as its own name.
  if (isPrecompiled(text, size)) return refusePrecompiled(_state, luaL_optstring(_state, 2, "(loadstring)"));
  return loadResult(_state, luaL_loadbuffer(_state, text, size, luaL_optstring(_state, 2, text)));
}

int luaLoad(lua_State* _state)
{
  luaL_checktype(_state, 1, LUA_TFUNCTION);
  const char* chunkName = luaL_optstring(_state, 2, "=(load)");
  lua_settop(_state, 3);  // slot 3 keeps the piece being read
  load_reader_s reader{true, false};
  const int status = lua_load(_state, loadPieceReader, &reader, chunkName);
  if (reader.precompiled) return refusePrecompiled(_state, chunkName);
  return loadResult(_state, status);
}

int luaLoadfile(lua_State* _state)
{
  const char* fileName = luaL_checkstring(_state, 1);
  script_failure_s missing;
  int status = 0;
  scriptGuard(_state, [&] {
    std::string text;
    try {
      text = readScriptDataFile(fileName);
    } catch (const boost::filesystem::filesystem_error&) {
      scriptCatchCurrent(missing);
      return 0;
    }
    if (isPrecompiled(text.data(), text.size()))
      throw std::runtime_error(formatString(script_c::PRECOMPILED_REFUSED, fileName).c_str());
    // A compile error comes back as the status with its message on the stack.
    status = luaL_loadbuffer(_state, text.data(), text.size(), fileName);
    return 0;
  });
  if (missing.raised) {
    lua_pushnil(_state);
    lua_pushstring(_state, missing.message);
    return 2;
  }
  return loadResult(_state, status);
}

// print as the base library's (each value's text by tostring, a tab between them, a line feed
// after them), the line told as a line of the game's log: a script may print a text of megabytes at
// every call, so the line is cut to TOLD_LINE_BYTES (its line feeds kept) and a script's lines are
// told 64 at once and 8 a second after that, then one line saying the rest are not.
int luaPrint(lua_State* _state)
{
  told_lines_c& lines = scriptPrintLines();
  const int count = lua_gettop(_state);
  lua_getglobal(_state, "tostring");
  // Read no further than the cut line needs.
  constexpr size_t MOST = 2 * TOLD_LINE_BYTES + 8;
  std::string line;
  for (int i = 1; i <= count; ++i) {
    lua_pushvalue(_state, -1);
    lua_pushvalue(_state, i);
    lua_call(_state, 1, 1);
    size_t length = 0;
    const char* text = lua_tolstring(_state, -1, &length);
    if (!text) return luaL_error(_state, LUA_QL("tostring") " must return a string to " LUA_QL("print"));
    if (i > 1 && line.size() < MOST) line += '\t';
    line.append(text, std::min(length, MOST - std::min(MOST, line.size())));
    lua_pop(_state, 1);
  }
  lines.tell(line);
  return 0;
}

// xpcall whose handler is called after the failed call has unwound, as an ordinary protected
// call: the interpreter runs an error handler where no hook reaches it, so a handler that never
// returned would escape the watch of the running call. Answers as the base library's: true and
// the results, or false and the handler's result; a failing handler gives "error in error
// handling", and a memory error its message without the handler.
int luaXpcall(lua_State* _state)
{
  luaL_checkany(_state, 2);
  lua_settop(_state, 2);
  lua_pushvalue(_state, 1);
  const int status = lua_pcall(_state, 0, LUA_MULTRET, 0);
  if (status == 0) {
    lua_pushboolean(_state, 1);
    lua_replace(_state, 2);
    return lua_gettop(_state) - 1;
  }
  if (status != LUA_ERRMEM) {
    lua_pushvalue(_state, 2);
    lua_insert(_state, -2);
    if (lua_pcall(_state, 1, 1, 0) != 0) {
      lua_pop(_state, 1);
      lua_pushliteral(_state, "error in error handling");
    }
  }
  lua_pushboolean(_state, 0);
  lua_insert(_state, -2);
  return 2;
}

// string.find, match, gmatch (and its older name gfind) and gsub (the original is upvalue 1) with a bounded pattern: the
// matcher recurses once per item of the pattern on the machine's stack, so a pattern of some
// hundred thousand items would overflow it. A plain find (argument 4 true; upvalue 2 is true for
// find only: gsub's argument 4 is its count) matches no pattern.
int boundedPatternCall(lua_State* _state)
{
  size_t length = 0;
  const bool plain = lua_toboolean(_state, lua_upvalueindex(2)) && lua_toboolean(_state, 4);
  if (lua_type(_state, 2) == LUA_TSTRING && !plain) lua_tolstring(_state, 2, &length);
  if (length > script_c::MAX_PATTERN_LENGTH)
    return luaL_error(_state, script_c::PATTERN_TOO_LONG, length > INT_MAX ? INT_MAX : static_cast<int>(length),
                      static_cast<int>(script_c::MAX_PATTERN_LENGTH));
  lua_pushvalue(_state, lua_upvalueindex(1));
  lua_insert(_state, 1);
  lua_call(_state, lua_gettop(_state) - 1, LUA_MULTRET);
  return lua_gettop(_state);
}

}  // namespace

namespace {

script_c::place_s globalPlace(const char* _name)
{
  return {_name, nullptr, 0, false};
}

script_c::place_s fieldPlace(const char* _table, const char* _field)
{
  return {_table, _field, 0, true};
}

script_c::place_s indexPlace(const char* _table, int _index)
{
  return {_table, nullptr, _index + 1, true};
}

vec4_c unpackColor32(uint32_t _color)
{
  return vec4_c(static_cast<float>((_color >> 16) & 0xFF), static_cast<float>((_color >> 8) & 0xFF),
                static_cast<float>(_color & 0xFF), static_cast<float>(_color >> 24));
}

uint32_t colorByte(float _component)
{
  return static_cast<uint32_t>(scriptTruncate(_component)) & 0xFFu;
}

}  // namespace

told_lines_c& scriptPrintLines()
{
  static told_lines_c lines("script print", std::cout, [] {
    told_lines_c::rules_s rules;
    rules.once = false;
    rules.perSecond = 8;
    rules.multiline = true;
    return rules;
  }());
  return lines;
}

void openScriptLibraries(lua_State* _state)
{
  const lua_CFunction libraries[] = {luaopen_base, luaopen_table, luaopen_string};
  for (lua_CFunction open : libraries) {
    lua_pushcfunction(_state, open);
    lua_call(_state, 0, 0);
  }
  openMathPackage(_state);
  lua_register(_state, "dofile", luaDofile);
  lua_register(_state, "loadfile", luaLoadfile);
  lua_register(_state, "loadstring", luaLoadstring);
  lua_register(_state, "load", luaLoad);
  lua_register(_state, "xpcall", luaXpcall);
  lua_register(_state, "print", luaPrint);
  lua_getglobal(_state, "string");
  // gfind is the library's older name of gmatch, present when the library keeps it.
  for (const char* name : {"find", "match", "gmatch", "gfind", "gsub"}) {
    lua_getfield(_state, -1, name);
    if (!lua_isfunction(_state, -1)) {
      lua_pop(_state, 1);
      continue;
    }
    lua_pushboolean(_state, std::strcmp(name, "find") == 0);
    lua_pushcclosure(_state, boundedPatternCall, 2);
    lua_setfield(_state, -2, name);
  }
  lua_pop(_state, 1);
  // A userdata with a metatable of its own would let a script set a finaliser, which the
  // interpreter runs with hooks off, out of the call watch's reach.
  lua_pushnil(_state);
  lua_setglobal(_state, "newproxy");
}

int scriptLoadSource(lua_State* _state, const char* _text, size_t _size, const char* _chunkName)
{
  if (isPrecompiled(_text, _size)) {
    lua_pushfstring(_state, script_c::PRECOMPILED_REFUSED, _chunkName);
    return LUA_ERRSYNTAX;
  }
  return luaL_loadbuffer(_state, _text, _size, _chunkName);
}

int luaDofile(lua_State* _state)
{
  const char* fileName = luaL_checkstring(_state, 1);
  return scriptGuard(_state, [&] {
    const std::string text = readScriptDataFile(fileName);
    int status = scriptLoadSource(_state, text.data(), text.size(), fileName);
    if (status == 0) status = lua_pcall(_state, 0, 0, 0);
    if (status != 0) scriptThrowError(_state, status);
    return 0;
  });
}

script_c::script_c() : state_(scriptNewState(MEMORY_LIMIT)), owns_(true)
{
  if (!state_) throw bad_allocation_c();
  const int status = lua_cpcall(state_, openLibrariesTask, nullptr);
  if (status != 0) {
    try {
      scriptThrowError(state_, status);
    } catch (...) {
      scriptCloseState(state_, "");
      state_ = nullptr;
      throw;
    }
  }
}

script_c::script_c(lua_State* _state) : state_(_state), owns_(false) {}

script_c::~script_c()
{
  if (owns_ && state_) scriptCloseState(state_, fileName_.c_str());
  state_ = nullptr;
}

void script_c::load(const char* _fileName, const char* _chunkName, const char* _text)
{
  const char* fileName = _fileName ? _fileName : "";
  std::string fileText;
  const char* source = _text;
  size_t length = _text ? std::char_traits<char>::length(_text) : 0;
  if (length == 0) {
    fileText = readScriptFile(fileName);
    source = fileText.data();
    length = fileText.size();
  }

  fileName_ = fileName;
  int status = 0;
  {
    script_section_c section = scriptWorkSection(fileName);
    status = scriptLoadSource(state_, source, length, fileName);
  }
  if (status != 0) scriptThrowError(state_, status);

  if (_chunkName) {
    lua_pushcfunction(state_, scriptStoreGlobal);
    lua_pushstring(state_, _chunkName);
    lua_pushvalue(state_, -3);
    const int stored = lua_pcall(state_, 2, 0, 0);
    lua_remove(state_, stored != 0 ? -2 : -1);  // the chunk leaves the stack either way
    if (stored != 0) scriptThrowError(state_, stored);
  }
  setGlobal(scriptFileGlobal, [&](lua_State* _state) { lua_pushstring(_state, fileName); });
}

const char* const script_c::nothingToCallText = "int script_c::call(const char* _name, int _argCount, void* _progressBar)";

int script_c::call(const char* _name, int _argCount, void* _progressBar)
{
  int arguments = _argCount;
  if (!_name && (arguments < 0 || lua_gettop(state_) < arguments + 1)) throw std::logic_error(nothingToCallText);
  if (_name) {
    scriptPushGlobal(state_, _name);
    arguments = 0;
  }

  const script_call_s result = scriptWatchedCall(state_, arguments, _name, _progressBar != nullptr);
  if (result.stoppedForClose) {
    const std::string text = scriptScalarText(state_, -1);
    lua_pop(state_, 1);
    throw script_stopped_c(text);
  }
  if (!result.memoryText.empty()) {
    lua_pop(state_, 1);
    throw std::runtime_error(result.memoryText);
  }
  if (result.status != 0) scriptThrowError(state_, result.status);
  return 0;
}

script_call_s scriptWatchedCall(lua_State* _state, int _argCount, const char* _function, bool _progress)
{
  // Where the function is defined, and its name: the text of the watchdog's and the memory
  // limit's messages.
  char source[LUA_IDSIZE] = "?";
  char function[LUA_IDSIZE + 32];
  std::snprintf(function, sizeof function, "%s", _function ? _function : "?");
  const int functionIndex = lua_gettop(_state) - _argCount;
  if (lua_isfunction(_state, functionIndex)) {
    // Naming the function reads the state (a walk of the globals, which a script can make as large
    // as its memory allows): script work the watchdog watches as it does the call.
    char naming[sizeof function + 16];
    std::snprintf(naming, sizeof naming, "the call of %s", function);
    script_section_c section = scriptWorkSection(naming);
    lua_Debug info;
    lua_pushvalue(_state, functionIndex);
    lua_getinfo(_state, ">S", &info);
    std::snprintf(source, sizeof source, "%s", info.short_src);
    // A function pushed as a value (an event handler) is named by the global that holds it.
    if (!_function && !findGlobalName(_state, functionIndex, function, sizeof function))
      std::snprintf(function, sizeof function, "function at %s:%d", info.short_src, info.linedefined);
  }
  char text[sizeof source + sizeof function + 32];
  std::snprintf(text, sizeof text, "%s: the call of %s", source, function);

  script_memory_s* memory = scriptMemoryOf(_state);
  if (memory) memory->refused = false;
  script_call_s result;
  {
    call_watch_c watch(_state, _function, text, _progress);
    result.status = lua_pcall(_state, _argCount, 0, 0);
    result.stoppedForClose = result.status != 0 && watch.stoppedForClose();
  }
  // Short calls never reach the hook: the garbage of many of them is collected here.
  if (result.status == 0 && scriptCollectionDue(_state)) {
    script_section_c section = scriptWorkSection(text);
    if (lua_cpcall(_state, collectTask, nullptr) != 0) lua_pop(_state, 1);
  }
  if (result.status == LUA_ERRMEM && memory && memory->refused)
    result.memoryText = formatString(script_c::MEMORY_TEXT, source, function,
                                     static_cast<int>(memory->limit >> 20)).c_str();
  return result;
}

script_section_c scriptWorkSection(const char* _text)
{
  const int limit = static_cast<int>(std::ceil(callLimitSeconds));
  return script_section_c(_text,
                          std::chrono::steady_clock::now() +
                              std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                  std::chrono::duration<double>(callLimitSeconds)),
                          limit);
}

void script_c::setCloseCheck(bool (*_check)()) { closeCheck.store(_check); }

void script_c::setTimeLimits(double _call, double _setUp)
{
  callLimitSeconds = _call;
  setUpLimitSeconds = _setUp;
}

double script_c::callTimeLimit() { return callLimitSeconds; }
double script_c::setUpTimeLimit() { return setUpLimitSeconds; }

template <class F>
void script_c::read(const place_s& _place, F&& _read)
{
  script_section_c section = scriptWorkSection(fileName_.c_str());
  runProtected(state_, [&](lua_State* _state) {
    lua_getglobal(_state, _place.global);
    if (_place.inTable) {
      if (!lua_istable(_state, -1)) return;
      if (_place.field)
        lua_getfield(_state, -1, _place.field);
      else {
        lua_pushinteger(_state, _place.index);
        lua_gettable(_state, -2);
      }
    }
    _read(_state);
  });
}

template <int N>
void script_c::readVector(const place_s& _place, float* _components)
{
  mistyped_s found;
  read(_place, [&](lua_State* _state) {
    if (!lua_istable(_state, -1)) {
      noteMistyped(_state, found);
      return;
    }
    for (int n = 0; n < N; ++n) {
      lua_pushinteger(_state, n + 1);
      lua_gettable(_state, -2);
      if (lua_type(_state, -1) == LUA_TNUMBER)
        _components[n] = static_cast<float>(lua_tonumber(_state, -1));
      else
        noteMistyped(_state, found);
      lua_pop(_state, 1);
    }
  });
  reportMistyped(_place, "table of numbers", found);
}

const char* script_c::readString(const place_s& _place, const char* _default)
{
  const char* result = _default;
  mistyped_s found;
  read(_place, [&](lua_State* _state) {
    if (lua_type(_state, -1) == LUA_TSTRING)
      result = lua_tostring(_state, -1);
    else
      noteMistyped(_state, found);
  });
  reportMistyped(_place, "string", found);
  return result;
}

float script_c::readFloat(const place_s& _place, float _default)
{
  float result = _default;
  mistyped_s found;
  read(_place, [&](lua_State* _state) {
    if (lua_type(_state, -1) == LUA_TNUMBER)
      result = static_cast<float>(lua_tonumber(_state, -1));
    else
      noteMistyped(_state, found);
  });
  reportMistyped(_place, "number", found);
  return result;
}

int script_c::readInt(const place_s& _place, int _default)
{
  return scriptTruncate(readFloat(_place, static_cast<float>(_default)));
}

bool script_c::readBool(const place_s& _place, bool _default)
{
  bool result = _default;
  mistyped_s found;
  read(_place, [&](lua_State* _state) {
    const int type = lua_type(_state, -1);
    if (type == LUA_TBOOLEAN)
      result = lua_toboolean(_state, -1) != 0;
    else if (type == LUA_TNUMBER)
      result = lua_tonumber(_state, -1) != 0;
    else
      noteMistyped(_state, found);
  });
  reportMistyped(_place, "boolean", found);
  return result;
}

void script_c::noteMistyped(lua_State* _state, mistyped_s& _found)
{
  const int type = lua_type(_state, -1);
  if (type == LUA_TNIL || type == LUA_TNONE || _found.type >= 0) return;
  _found.type = type;
  if (type == LUA_TSTRING) {
    size_t length = 0;
    const char* text = lua_tolstring(_state, -1, &length);
    std::snprintf(_found.preview, sizeof _found.preview, "\"%.*s%s\"", int(length > 32 ? 32 : length), text,
                  length > 32 ? "..." : "");
  } else if (type == LUA_TNUMBER) {
    std::snprintf(_found.preview, sizeof _found.preview, "%.14g", double(lua_tonumber(_state, -1)));
  }
}

namespace {

// The most places (a script file and a key) whose bad value is remembered as told.
constexpr size_t MAX_PLACES_REPORTED = 4096;

// The lines of a script's mistyped or out-of-range values, on the error stream.
told_lines_c& valueReportLines()
{
  static told_lines_c lines("script value reports", std::cerr);
  return lines;
}

}  // namespace

bool script_c::firstReport(const place_s& _place, std::string& _file, std::string& _key)
{
  if (reader_.empty()) return false;
  // The names are a data file's: a line shows their start, and so does the memory of what was told.
  _key = toldText(_place.global);
  if (_place.inTable) _key += _place.field ? "." + toldText(_place.field) : "[" + std::to_string(_place.index) + "]";
  _file = toldText(scriptFileName());
  static std::mutex guard;
  static std::set<std::string> reported;
  std::lock_guard<std::mutex> lock(guard);
  // Past the places remembered, the lines' own kind keeps them to a few a second.
  if (reported.size() >= MAX_PLACES_REPORTED) return reported.count(_file + '\n' + _key) == 0;
  return reported.insert(_file + '\n' + _key).second;
}

void script_c::reportMistyped(const place_s& _place, const char* _expected, const mistyped_s& _found)
{
  std::string file, key;
  if (_found.type < 0 || !firstReport(_place, file, key)) return;
  std::string found = std::string("a ") + lua_typename(state_, _found.type);
  if (_found.preview[0]) found += std::string(" ") + _found.preview;
  valueReportLines().tell(formatString(MISTYPED_LINE, file.c_str(), toldText(reader_).c_str(), key.c_str(), _expected,
                                       found.c_str()));
}

namespace {

bool within(float _v, float _min, float _max) { return _v >= _min && _v <= _max; }

// "nan" whatever its sign bit.
std::string numberText(float _v) { return std::isnan(_v) ? "nan" : formatString("%g", double(_v)).c_str(); }

std::string vectorText(const vec3_c& _v)
{
  return "{ " + numberText(_v.x) + ", " + numberText(_v.y) + ", " + numberText(_v.z) + " }";
}

// "a finite number", "a finite number of at least 0", "a number from 0 to 10", with "table of"
// and a plural for a vector.
std::string rangeText(float _min, float _max, bool _vector)
{
  std::string text = _vector ? "a table of " : "a ";
  const bool low = _min > -FLT_MAX, high = _max < FLT_MAX;
  if (low && high) return text + (_vector ? "numbers" : "number") + " from " + numberText(_min) + " to " + numberText(_max);
  text += _vector ? "finite numbers" : "finite number";
  if (low) text += " of at least " + numberText(_min);
  if (high) text += " of at most " + numberText(_max);
  return text;
}

}  // namespace

void script_c::reportOutOfRange(const place_s& _place, const std::string& _expected, const std::string& _found,
                                const std::string& _default)
{
  std::string file, key;
  if (!firstReport(_place, file, key)) return;
  valueReportLines().tell(formatString(OUT_OF_RANGE_LINE, file.c_str(), toldText(reader_).c_str(), key.c_str(),
                                       _expected.c_str(), _found.c_str(), _default.c_str()));
}

float script_c::readFloatWithin(const place_s& _place, float _default, float _min, float _max)
{
  // A missing or mistyped value gives the default, which is not checked.
  const float value = readFloat(_place, _default);
  if (value == _default || within(value, _min, _max)) return value;
  reportOutOfRange(_place, rangeText(_min, _max, false), numberText(value), numberText(_default));
  return _default;
}

vec3_c script_c::readVec3Within(const place_s& _place, const vec3_c& _default, float _min, float _max)
{
  vec3_c value = _default;
  readVector<3>(_place, value.data());
  auto kept = [&](int _n) { return value.data()[_n] == _default.data()[_n] || within(value.data()[_n], _min, _max); };
  if (kept(0) && kept(1) && kept(2)) return value;
  reportOutOfRange(_place, rangeText(_min, _max, true), vectorText(value), vectorText(_default));
  return _default;
}

float script_c::getFloatWithin(const char* _name, float _default, float _min, float _max)
{
  return readFloatWithin(globalPlace(_name), _default, _min, _max);
}

vec3_c script_c::getVec3Within(const char* _name, const vec3_c& _default, float _min, float _max)
{
  return readVec3Within(globalPlace(_name), _default, _min, _max);
}

float script_c::getTableFloatWithin(const char* _table, const char* _field, float _default, float _min, float _max)
{
  return readFloatWithin(fieldPlace(_table, _field), _default, _min, _max);
}

vec3_c script_c::getTableVec3Within(const char* _table, const char* _field, const vec3_c& _default, float _min,
                                    float _max)
{
  return readVec3Within(fieldPlace(_table, _field), _default, _min, _max);
}

std::string script_c::scriptFileName()
{
  // The text stays alive in the global after the read.
  const char* name = nullptr;
  read(globalPlace(scriptFileGlobal), [&](lua_State* _state) {
    if (lua_type(_state, -1) == LUA_TSTRING) name = lua_tostring(_state, -1);
  });
  return name ? name : "";
}

std::string script_c::describeMistyped(const char* _global, const char* _expected)
{
  int type = LUA_TNIL;
  read(globalPlace(_global), [&](lua_State* _state) { type = lua_type(_state, -1); });
  if (type == LUA_TNIL || type == LUA_TNONE || std::strcmp(lua_typename(state_, type), _expected) == 0) return "";
  return scriptFileName() + ": \"" + _global + "\" should be a " + _expected + ", not a " + lua_typename(state_, type);
}

hpb_c script_c::readHpb(const place_s& _place, const hpb_c& _default)
{
  float degrees[3] = {_default.h * DEGREES_PER_RADIAN, _default.p * DEGREES_PER_RADIAN,
                      _default.b * DEGREES_PER_RADIAN};
  readVector<3>(_place, degrees);
  return hpb_c(degrees[0] * RADIANS_PER_DEGREE, degrees[1] * RADIANS_PER_DEGREE, degrees[2] * RADIANS_PER_DEGREE);
}

template <class F>
void script_c::setGlobal(const char* _name, F&& _push)
{
  script_section_c section = scriptWorkSection(fileName_.c_str());
  runProtected(state_, [&](lua_State* _state) {
    _push(_state);
    lua_setglobal(_state, _name);
  });
}

namespace {
void pushNumberTable(lua_State* _state, const float* _values, int _count)
{
  lua_createtable(_state, _count, 0);
  for (int n = 0; n < _count; ++n) {
    lua_pushnumber(_state, _values[n]);
    lua_rawseti(_state, -2, n + 1);
  }
}
}  // namespace

const char* script_c::getString(const char* _name, const char* _default) { return readString(globalPlace(_name), _default); }
float script_c::getFloat(const char* _name, float _default) { return readFloat(globalPlace(_name), _default); }
int script_c::getInt(const char* _name, int _default) { return readInt(globalPlace(_name), _default); }
bool script_c::getBool(const char* _name, bool _default) { return readBool(globalPlace(_name), _default); }

bool script_c::isTable(const char* _name)
{
  bool result = false;
  read(globalPlace(_name), [&](lua_State* _state) { result = lua_istable(_state, -1); });
  return result;
}

vec3_c script_c::getVec3(const char* _name, const vec3_c& _default)
{
  vec3_c result = _default;
  readVector<3>(globalPlace(_name), result.data());
  return result;
}

hpb_c script_c::getHpb(const char* _name, const hpb_c& _default) { return readHpb(globalPlace(_name), _default); }

void script_c::setFloat(const char* _name, float _value)
{
  setGlobal(_name, [&](lua_State* _state) { lua_pushnumber(_state, _value); });
}

void script_c::setInt(const char* _name, int _value)
{
  setGlobal(_name, [&](lua_State* _state) { lua_pushnumber(_state, _value); });
}

void script_c::setBool(const char* _name, bool _value)
{
  setGlobal(_name, [&](lua_State* _state) { lua_pushboolean(_state, _value); });
}

void script_c::setVec3(const char* _name, const vec3_c& _value)
{
  setGlobal(_name, [&](lua_State* _state) { pushNumberTable(_state, _value.data(), 3); });
}

void script_c::setHpb(const char* _name, const hpb_c& _value)
{
  const float degrees[3] = {_value.h * DEGREES_PER_RADIAN, _value.p * DEGREES_PER_RADIAN, _value.b * DEGREES_PER_RADIAN};
  setGlobal(_name, [&](lua_State* _state) { pushNumberTable(_state, degrees, 3); });
}

const char* script_c::getTableString(const char* _table, const char* _field, const char* _default)
{
  return readString(fieldPlace(_table, _field), _default);
}

const char* script_c::getArrayString(const char* _table, int _index, const char* _default)
{
  return readString(indexPlace(_table, _index), _default);
}

std::vector<std::string> script_c::getArrayStrings(const char* _table)
{
  std::vector<std::string> names;
  read(globalPlace(_table), [&](lua_State* _state) {
    if (!lua_istable(_state, -1)) return;
    for (int index = 1;; ++index) {
      lua_pushinteger(_state, index);
      lua_gettable(_state, -2);
      const int type = lua_type(_state, -1);
      if (type == LUA_TSTRING) names.emplace_back(lua_tostring(_state, -1), lua_objlen(_state, -1));
      lua_pop(_state, 1);
      if (type == LUA_TNIL) break;
    }
  });
  return names;
}

float script_c::getTableFloat(const char* _table, const char* _field, float _default)
{
  return readFloat(fieldPlace(_table, _field), _default);
}

float script_c::getArrayFloat(const char* _table, int _index, float _default)
{
  return readFloat(indexPlace(_table, _index), _default);
}

int script_c::getTableInt(const char* _table, const char* _field, int _default)
{
  return readInt(fieldPlace(_table, _field), _default);
}

int script_c::getArrayInt(const char* _table, int _index, int _default)
{
  return readInt(indexPlace(_table, _index), _default);
}

bool script_c::getTableBool(const char* _table, const char* _field, bool _default)
{
  return readBool(fieldPlace(_table, _field), _default);
}

bool script_c::getArrayBool(const char* _table, int _index, bool _default)
{
  return readBool(indexPlace(_table, _index), _default);
}

vec3_c script_c::getTableVec3(const char* _table, const char* _field, const vec3_c& _default)
{
  vec3_c result = _default;
  readVector<3>(fieldPlace(_table, _field), result.data());
  return result;
}

vec3_c script_c::getArrayVec3(const char* _table, int _index, const vec3_c& _default)
{
  vec3_c result = _default;
  readVector<3>(indexPlace(_table, _index), result.data());
  return result;
}

vec2_c script_c::getArrayVec2(const char* _table, int _index, const vec2_c& _default)
{
  vec2_c result = _default;
  readVector<2>(indexPlace(_table, _index), result.data());
  return result;
}

vec4_c script_c::getTableVec4(const char* _table, const char* _field, const vec4_c& _default)
{
  vec4_c result = _default;
  readVector<4>(fieldPlace(_table, _field), result.data());
  return result;
}

color_c script_c::getArrayColor(const char* _table, int _index, const color_c& _default)
{
  float channels[3] = {_default.r, _default.g, _default.b};
  readVector<3>(indexPlace(_table, _index), channels);
  for (float& c : channels)
    if (c > 1.0f) c *= COLOR_BYTE_SCALE;
  return color_c(channels[0], channels[1], channels[2]);
}

uint32_t script_c::getTableColor32(const char* _table, const char* _field, uint32_t _default)
{
  vec4_c rgba = unpackColor32(_default);
  readVector<4>(fieldPlace(_table, _field), rgba.data());
  return (colorByte(rgba.w) << 24) | (colorByte(rgba.x) << 16) | (colorByte(rgba.y) << 8) | colorByte(rgba.z);
}

hpb_c script_c::getTableHpb(const char* _table, const char* _field, const hpb_c& _default)
{
  return readHpb(fieldPlace(_table, _field), _default);
}
