#pragma once
// The level script's state in a save game: its Lua functions as the interpreter's precompiled
// chunks (one byte entry each, listed in "lua_funs.txt") and its plain globals as Lua source
// ("lua_globals.txt") that assigns them again.
//
// Precompiled chunks are executable code: they are loaded only from the player's own save files,
// each one is checked against the running interpreter's chunk header first, and nothing received
// from a network peer ever reaches loadScriptState.

#include <cstddef>
#include <string>

class save_archive_c;
struct lua_State;

extern const char* const luaFunctionsEntry;  // "lua_funs.txt"
extern const char* const luaGlobalsEntry;    // "lua_globals.txt"
extern const char* const luaGlobalsChunk;    // "set_vars"
extern const char* const privateInitFunction;  // "private_init"
// Written to the error stream for a table entry whose key is a table (the entry is not saved).
extern const char* const tableKeyErrorText;  // "Error! Tabela uzyta jako klucz"

// What a save writes for a script (the bytes of its function entries, of the function list and of
// the globals' text) is at most MAX_SCRIPT_SAVE bytes, the most a save file's entry holds: the
// writer stops before it would write more and the save fails with std::runtime_error and
// scriptSaveTooLargeText (the bound in MB). A string shared by many tables is written once for
// each of them, so a small script state can ask for a text of any size.
constexpr size_t MAX_SCRIPT_SAVE = size_t(64) << 20;
extern const char* const scriptSaveTooLargeText;  // "Can't save game! The level script's values need more than %d MB."

// Writes the functions and the savable globals of _state into the archive. Nothing happens
// without a state. Throws when the archive cannot take the data (out of memory) or the data is
// larger than MAX_SCRIPT_SAVE.
void saveScriptState(lua_State* _state, save_archive_c& _archive);
// Loads the saved functions and runs the saved globals' source in _state. A missing entry throws
// the archive's std::runtime_error; a damaged or foreign function entry, or a globals text that
// does not compile, std::runtime_error with the reason; a failure while assigning the globals
// std::runtime_error with an empty message; a memory error bad_allocation_c.
void loadScriptState(lua_State* _state, save_archive_c& _archive);

// A string as a Lua literal: double quotes, NUL as \000, LF, CR, double quote and backslash
// escaped, every other byte as it is.
std::string quoteLuaString(const char* _text, size_t _length);
// A number as the save writes it: "%.6f"; infinities and NaN as expressions that make them.
std::string luaNumberSource(double _value);
