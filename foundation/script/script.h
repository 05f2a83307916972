#pragma once
// The Lua script host: one interpreter state with the libraries the game data needs, script
// files loaded through the current file system, protected calls that turn script errors into
// exceptions, and typed reads and writes of globals and table fields with defaults.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/euler.h"
#include "foundation/math/vector.h"
#include "foundation/script/script_watchdog.h"

struct lua_State;
class save_archive_c;

class script_c {
public:
  // Stack room ensured for a new state.
  static constexpr int STACK_SLOTS = 2000;
  // Loading progress added on every function return inside a call with a progress bar.
  static constexpr float PROGRESS_PER_RETURN = 0.005f;
  // Degrees in script tables, radians inside: 57.295776 (0x42652EE0) and 0.017453292 (0x3C8EFA35).
  static constexpr float DEGREES_PER_RADIAN = 57.295776f;
  static constexpr float RADIANS_PER_DEGREE = 0.017453292f;
  // Colour components above 1 are scaled by 1/255.
  static constexpr float COLOR_BYTE_SCALE = 0.003921569f;
  // Every loader of a state (load, dofile and those a script reaches: dofile, loadfile,
  // loadstring, load) takes Lua source only; a precompiled chunk is a script error with this text
  // and the chunk's name.
  static constexpr const char* PRECOMPILED_REFUSED = "%s: a precompiled chunk is not loaded; scripts are Lua source";
  // The longest pattern string.find, match, gmatch (gfind) and gsub take (bytes); a longer one is a
  // script error of PATTERN_TOO_LONG (its length, the bound).
  static constexpr size_t MAX_PATTERN_LENGTH = 4096;
  static constexpr const char* PATTERN_TOO_LONG = "pattern of %d bytes is longer than %d";
  // A call runs under a watch of wall time (a monotonic clock), checked every HOOK_INSTRUCTIONS
  // interpreter instructions: the outermost call of a thread that runs longer than
  // CALL_TIME_LIMIT seconds (SET_UP_TIME_LIMIT for a call with a progress bar, the level's set-up)
  // is stopped with a script error of RUNAWAY_TEXT (the file and line where it was, the function
  // called, the limit). A frame takes hundredths of a second; the limits leave a busy machine
  // many times what the longest legitimate script needs.
  static constexpr double CALL_TIME_LIMIT = 10.0;
  static constexpr double SET_UP_TIME_LIMIT = 120.0;
  static constexpr int HOOK_INSTRUCTIONS = 10000;
  static constexpr const char* RUNAWAY_TEXT = "%s: the call of %s ran longer than %d s and was stopped";
  // While a call runs, the close check (setCloseCheck) is asked at most every CLOSE_CHECK_MS; when
  // it answers true the call is stopped with script_stopped_c and CLOSING_TEXT.
  static constexpr int CLOSE_CHECK_MS = 100;
  static constexpr const char* CLOSING_TEXT = "%s: the call of %s was stopped: the game is closing";
  static void setCloseCheck(bool (*_check)());
  // The two limits above, in seconds (tests shorten them).
  static void setTimeLimits(double _call, double _setUp);
  // The limits in force, in seconds.
  static double callTimeLimit();
  static double setUpTimeLimit();
  // Every state the host makes holds at most MEMORY_LIMIT bytes (script_memory.h): an allocation
  // past it fails the call with a script error of MEMORY_TEXT (the script, the function called,
  // the limit in MB).
  static constexpr size_t MEMORY_LIMIT = size_t(128) << 20;
  static constexpr const char* MEMORY_TEXT = "%s: the call of %s needed more than %d MB of script memory and was stopped";
  // Message of a call without a name and without a function to call: the operation's signature.
  static const char* const nothingToCallText;

  // A new state with the base (and coroutine), table and string libraries, the math package and
  // the math functions, and a dofile that reads through the current file system. Owned.
  script_c();
  // Wraps an existing state without owning it.
  explicit script_c(lua_State* _state);
  // Closes the state when owned.
  ~script_c();
  script_c(const script_c&) = delete;
  script_c& operator=(const script_c&) = delete;

  lua_State* getState() const { return state_; }
  // The file last loaded ("" before any): it names the state's work in the watchdog's line.
  const std::string& getFileName() const { return fileName_; }
  bool ownsState() const { return owns_; }

  // Names who reads the script's values, for example an object: "object \"hangar_1\"". While a
  // reader is named, a value that a typed read passes over because it has the wrong type is
  // reported on the error stream with MISTYPED_LINE (the script file, the reader, the key, the
  // type expected and the type found), once per script file and key in the process.
  static constexpr const char* MISTYPED_LINE = "%s, %s: \"%s\" should be a %s, not %s; it is passed over";
  void setReader(const std::string& _reader) { reader_ = _reader; }
  // "<script file>: \"<global>\" should be a <_expected>, not a <type found>" when the global
  // holds a value of another type than the Lua type _expected ("string", "number", ...); empty
  // when it holds that type or nothing.
  std::string describeMistyped(const char* _global, const char* _expected);

  // Writes the script's functions and plain globals into the save archive.
  void save(save_archive_c& _archive);
  // Loads them back into this state (which has run the level script again) and calls the
  // script's "private_init".
  void restore(save_archive_c& _archive);

  // Compiles _text (when given and not empty) or the file read through the current file system,
  // with the file name as chunk name. With a chunk name the chunk becomes the global of that
  // name; otherwise it stays on the stack for call. Sets the global "script_file" to the file
  // name. A syntax error throws std::runtime_error, a memory error bad_allocation_c, a missing
  // file the file system's error.
  void load(const char* _fileName, const char* _chunkName = nullptr, const char* _text = nullptr);
  // Calls the global _name without arguments, or without a name the function on the stack below
  // its _argCount arguments, in protected mode with no results kept. While a non-null
  // _progressBar is given, every function return adds PROGRESS_PER_RETURN to the loading
  // progress. Errors throw as in load; a call without a name and without a function on the
  // stack below _argCount arguments throws std::logic_error with nothingToCallText. A call that
  // runs too long, or while the game is asked to close, is stopped (see CALL_TIME_LIMIT).
  // Returns 0.
  int call(const char* _name, int _argCount = 0, void* _progressBar = nullptr);

  // Globals. A missing or mistyped value gives the default.
  const char* getString(const char* _name, const char* _default);
  float getFloat(const char* _name, float _default);
  int getInt(const char* _name, int _default);
  bool getBool(const char* _name, bool _default);
  bool isTable(const char* _name);
  vec3_c getVec3(const char* _name, const vec3_c& _default);
  hpb_c getHpb(const char* _name, const hpb_c& _default);
  // As getFloat and getVec3, for a value that must lie within [_min, _max] (-FLT_MAX and FLT_MAX
  // for any finite value; the default itself is not checked): one outside, a component outside, or
  // one that is not finite gives _default, reported with OUT_OF_RANGE_LINE (the script file, the reader, the key, the range, the
  // value found and the default) like a mistyped value: while a reader is named, once per script
  // file and key in the process.
  static constexpr const char* OUT_OF_RANGE_LINE = "%s, %s: \"%s\" should be %s, not %s; the default %s is used";
  float getFloatWithin(const char* _name, float _default, float _min, float _max);
  vec3_c getVec3Within(const char* _name, const vec3_c& _default, float _min, float _max);
  // The same for a field of the global table _table.
  float getTableFloatWithin(const char* _table, const char* _field, float _default, float _min, float _max);
  vec3_c getTableVec3Within(const char* _table, const char* _field, const vec3_c& _default, float _min, float _max);
  void setFloat(const char* _name, float _value);
  void setInt(const char* _name, int _value);
  void setBool(const char* _name, bool _value);
  void setVec3(const char* _name, const vec3_c& _value);
  void setHpb(const char* _name, const hpb_c& _value);

  // Fields of the global table _table, by name or by 0-based index (the Lua entry index + 1).
  const char* getTableString(const char* _table, const char* _field, const char* _default);
  const char* getArrayString(const char* _table, int _index, const char* _default);
  // The string entries of the global list _table, from its first entry up to its first missing
  // one; entries of other types are passed over. Empty when _table is no table.
  std::vector<std::string> getArrayStrings(const char* _table);
  float getTableFloat(const char* _table, const char* _field, float _default);
  float getArrayFloat(const char* _table, int _index, float _default);
  int getTableInt(const char* _table, const char* _field, int _default);
  int getArrayInt(const char* _table, int _index, int _default);
  bool getTableBool(const char* _table, const char* _field, bool _default);
  bool getArrayBool(const char* _table, int _index, bool _default);
  vec3_c getTableVec3(const char* _table, const char* _field, const vec3_c& _default);
  vec3_c getArrayVec3(const char* _table, int _index, const vec3_c& _default);
  vec2_c getArrayVec2(const char* _table, int _index, const vec2_c& _default);
  vec4_c getTableVec4(const char* _table, const char* _field, const vec4_c& _default);
  // {r, g, b} with each component above 1 scaled by 1/255.
  color_c getArrayColor(const char* _table, int _index, const color_c& _default);
  // {r, g, b, a} of 0 to 255 packed as 0xAARRGGBB (bytes blue, green, red, alpha in memory).
  uint32_t getTableColor32(const char* _table, const char* _field, uint32_t _default);
  hpb_c getTableHpb(const char* _table, const char* _field, const hpb_c& _default);

  // Where a typed read looks: a global, or an entry of a global table.
  struct place_s {
    const char* global;
    const char* field;  // the entry's name, or null for the number index
    int index;          // 1-based Lua index when field is null
    bool inTable;
  };

private:
  // What a typed read found at its place when that was neither nil nor the type it wanted.
  struct mistyped_s {
    int type = -1;       // the Lua type found; -1: nothing to report
    char preview[48]{};  // a string's first characters, or a number's text
  };
  // Notes the value on top of the stack as mistyped; runs inside a protected call.
  static void noteMistyped(lua_State* _state, mistyped_s& _found);
  // Reports a mistyped value when a reader is named (MISTYPED_LINE).
  void reportMistyped(const place_s& _place, const char* _expected, const mistyped_s& _found);
  // Reports a value out of range when a reader is named (OUT_OF_RANGE_LINE).
  void reportOutOfRange(const place_s& _place, const std::string& _expected, const std::string& _found,
                        const std::string& _default);
  float readFloatWithin(const place_s& _place, float _default, float _min, float _max);
  vec3_c readVec3Within(const place_s& _place, const vec3_c& _default, float _min, float _max);
  // True the first time in the process that a report names _place of this script's file while a
  // reader is named; gives the file and the key text.
  bool firstReport(const place_s& _place, std::string& _file, std::string& _key);
  // The global "script_file" as it stands, without any report.
  std::string scriptFileName();

  // Runs _read on the value at _place (on top of the stack) in protected mode; _read is not
  // called when the place holds nothing (a missing table). Interpreter errors throw.
  template <class F>
  void read(const place_s& _place, F&& _read);

  template <int N>
  void readVector(const place_s& _place, float* _components);
  const char* readString(const place_s& _place, const char* _default);
  float readFloat(const place_s& _place, float _default);
  int readInt(const place_s& _place, int _default);
  bool readBool(const place_s& _place, bool _default);
  hpb_c readHpb(const place_s& _place, const hpb_c& _default);
  // Sets the global _name to the value _push leaves on the stack, in protected mode.
  template <class F>
  void setGlobal(const char* _name, F&& _push);

  lua_State* state_;
  bool owns_;
  std::string reader_;
  // The file last loaded: names the state in the watchdog's line.
  std::string fileName_;
};

// The outcome of scriptWatchedCall.
struct script_call_s {
  int status = 0;
  // The call was stopped because the game is closing (script_stopped_c).
  bool stoppedForClose = false;
  // Not empty when the call failed for the state's memory limit: the MEMORY_TEXT message, which
  // stands for the error value left on the stack.
  std::string memoryText;
};

// Calls the function on the stack below its _argCount arguments in protected mode with no results
// kept, under the call watch of script_c::call: a call that runs too long, or while the game is
// asked to close, is stopped, and the watchdog (script_watchdog.h) watches it. _function names
// what is called (null: where the function is defined). With _progress every function return
// moves the loading bar. On failure the error value is on top of the stack.
script_call_s scriptWatchedCall(lua_State* _state, int _argCount, const char* _function, bool _progress = false);

// The hook's check where the hook cannot reach: the interpreter runs the hook only every
// script_c::HOOK_INSTRUCTIONS instructions, and a thousand calls of a service that each take a
// while fit between two runs. Called on entry to such a service (a C function the script called),
// it stops the script as the hook would when the outermost call of the thread is past its time
// limit (script_c::RUNAWAY_TEXT) or was stopped because the game is closing (CLOSING_TEXT), with
// the line of the script that called the service, and does not return; otherwise it does nothing.
// It raises an interpreter error: call it before any object with a destructor is made.
void scriptStopIfDue(lua_State* _state);

// Script work outside a call (compiling, reading values, closing a state), named by _text, watched
// by the watchdog with the limit of a call.
script_section_c scriptWorkSection(const char* _text);

// Raises the error the call watch raises for a script past its time limit (script_c::RUNAWAY_TEXT:
// where the script called the running C function, the function the outermost call runs, the
// limit) and from now on stops the script at its next instruction, as the watch does. For a
// service the script called that stopped its work past the limit (script_past_limit_c); does not
// return.
int scriptStopPastLimit(lua_State* _state);

// Opens the libraries of a new host state into _state: base (with coroutines), table, string,
// the math package with the math functions, and the file-system dofile. Runs unprotected: call it
// in protected mode.
void openScriptLibraries(lua_State* _state);
// The kind of the lines a script's print writes (tests set its clock): each line cut to
// TOLD_LINE_BYTES, 64 at once and 8 a second after that.
class told_lines_c;
told_lines_c& scriptPrintLines();

// luaL_loadbuffer for Lua source only: a precompiled chunk is not compiled; the status is a
// syntax error with script_c::PRECOMPILED_REFUSED on the stack instead.
int scriptLoadSource(lua_State* _state, const char* _text, size_t _size, const char* _chunkName);

// The dofile of host states: runs the named file read through the current file system; a name
// outside the data root is a missing file (openDataFile). A compile or run error becomes a script
// error carrying the message. Returns nothing to the script. loadfile reads the same way and keeps
// Lua's answer to a missing file or a compile error (nil and the message); the base library's
// loadfile, loadstring and load are replaced by ones that refuse precompiled chunks.
int luaDofile(lua_State* _state);
