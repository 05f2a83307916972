#include "foundation/script/script_save.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <clocale>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

#include <lua.hpp>

#include "foundation/fs/bad_allocation.h"
#include "foundation/save/save_archive.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

const char* const luaFunctionsEntry = "lua_funs.txt";
const char* const luaGlobalsEntry = "lua_globals.txt";
const char* const luaGlobalsChunk = "set_vars";
const char* const privateInitFunction = "private_init";
const char* const tableKeyErrorText = "Error! Tabela uzyta jako klucz";
const char* const scriptSaveTooLargeText = "Can't save game! The level script's values need more than %d MB.";

namespace {

const char* const foreignChunkText = "Saved function \"%s\" was not made by this interpreter.";
const char* const binaryGlobalsText = "The saved globals are not Lua source.";
const char* const unknownFunctionLine = "*** unknown function";
const char* const unsupportedTypeLine = "*** unsupported global type";

// Pieces fed to the interpreter while loading.
const size_t loadPiece = 512;
// The interpreter's precompiled-chunk header: signature, version, format, byte order and the
// sizes of its int, size_t, instruction and number types, and whether numbers are integral.
const size_t chunkHeaderSize = 12;
// Stack slots one level of table traversal needs.
const int slotsPerLevel = 4;

bool isReservedWord(const std::string& _name) {
  static const std::set<std::string> words = {"and",   "break",  "do",   "else", "elseif", "end",   "false",
                                              "for",   "function", "if", "in",   "local",  "nil",   "not",
                                              "or",    "repeat", "return", "then", "true",  "until", "while"};
  return words.count(_name) != 0;
}

// Only globals whose names can stand on the left of an assignment in the saved source are saved.
bool isLuaName(const std::string& _name) {
  if (_name.empty() || std::isdigit(static_cast<unsigned char>(_name[0]))) return false;
  for (char c : _name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_') || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return !isReservedWord(_name);
}

std::string stringAt(lua_State* _state, int _index) {
  size_t length = 0;
  const char* text = lua_tolstring(_state, _index, &length);
  return std::string(text ? text : "", length);
}

// What is left of MAX_SCRIPT_SAVE for one save.
class save_room_c {
public:
  // Takes _bytes from the room, or throws the save's error when they are not left.
  void take(size_t _bytes) {
    if (_bytes > left_) {
      left_ = 0;
      throw std::runtime_error(formatString(scriptSaveTooLargeText, int(MAX_SCRIPT_SAVE >> 20)).c_str());
    }
    left_ -= _bytes;
  }

private:
  size_t left_ = MAX_SCRIPT_SAVE;
};

// Appends each piece of a dumped function to its byte entry. Runs inside the interpreter: it
// reports a failure by its result and keeps the exception for later.
struct dump_target_s {
  save_binary_entry_c* entry;
  save_room_c* room;
  std::exception_ptr failure;
};

int luaChunkWriter(lua_State*, const void* _piece, size_t _size, void* _target) {
  dump_target_s& target = *static_cast<dump_target_s*>(_target);
  try {
    target.room->take(_size);
    target.entry->append(_piece, _size);
    return 0;
  } catch (...) {
    target.failure = std::current_exception();
    return 1;
  }
}

// Feeds a byte entry to the interpreter in pieces.
struct buffer_source_s {
  const char* data;
  size_t size;
  size_t position;
};

const char* bufferChunkReader(lua_State*, void* _source, size_t* _size) {
  buffer_source_s& source = *static_cast<buffer_source_s*>(_source);
  size_t n = std::min(loadPiece, source.size - source.position);
  *_size = n;
  if (n == 0) return nullptr;
  const char* piece = source.data + source.position;
  source.position += n;
  return piece;
}

// Feeds a text stream to the interpreter in pieces.
struct stream_source_s {
  std::istream* stream;
  char piece[loadPiece];
};

const char* streamChunkReader(lua_State*, void* _source, size_t* _size) {
  stream_source_s& source = *static_cast<stream_source_s*>(_source);
  *_size = 0;
  if (!*source.stream) return nullptr;
  source.stream->read(source.piece, loadPiece);
  *_size = static_cast<size_t>(source.stream->gcount());
  return *_size ? source.piece : nullptr;
}

int dumpToString(lua_State*, const void* _piece, size_t _size, void* _text) {
  static_cast<std::string*>(_text)->append(static_cast<const char*>(_piece), _size);
  return 0;
}

// The header this interpreter writes in front of every precompiled chunk.
std::string interpreterChunkHeader(lua_State* _state) {
  const int status = luaL_loadbuffer(_state, "", 0, "=header");
  if (status != 0) scriptThrowError(_state, status);
  std::string dump;
  lua_dump(_state, dumpToString, &dump);
  lua_pop(_state, 1);
  return dump.substr(0, chunkHeaderSize);
}

// Sets the global _name to the value on top of the stack and pops it.
void setGlobalFromTop(lua_State* _state, const std::string& _name) {
  lua_pushcfunction(_state, scriptStoreGlobal);
  lua_pushlstring(_state, _name.data(), _name.size());
  lua_pushvalue(_state, -3);
  const int status = lua_pcall(_state, 2, 0, 0);
  lua_remove(_state, status != 0 ? -2 : -1);
  if (status != 0) scriptThrowError(_state, status);
}

// One save: the functions dumped and the tables written so far, by identity.
class state_writer_c {
public:
  state_writer_c(lua_State* _state, save_archive_c& _archive) : state_(_state), archive_(_archive) {}

  void saveFunctions() {
    lua_pushnil(state_);
    while (lua_next(state_, LUA_GLOBALSINDEX)) {
      if (lua_type(state_, -2) == LUA_TSTRING && lua_type(state_, -1) == LUA_TFUNCTION && !lua_iscfunction(state_, -1)) {
        std::string name = stringAt(state_, -2);
        const void* function = lua_topointer(state_, -1);
        if (isLuaName(name) && !functions_.count(function) && !collidesWithSavedName(name)) {
          functions_[function] = name;
          entryNames_[name] = name;
          order_.push_back(name);
          dump(name);
        }
      }
      lua_pop(state_, 1);
    }

    archive_.setText(luaFunctionsEntry, "");
    std::ostream& out = archive_.getOutputStream(luaFunctionsEntry);
    for (const std::string& name : order_) {
      room_.take(name.size() + 1);
      out << name << '\n';
    }
  }

  void saveGlobals() {
    archive_.setText(luaGlobalsEntry, "");
    std::ostream& out = archive_.getOutputStream(luaGlobalsEntry);
    lua_pushnil(state_);
    while (lua_next(state_, LUA_GLOBALSINDEX)) {
      const int value = lua_gettop(state_);
      if (lua_type(state_, value - 1) == LUA_TSTRING) {
        std::string name = stringAt(state_, value - 1);
        if (isLuaName(name) && isSavedGlobal(value - 1, value)) writeGlobal(out, name, value);
      }
      lua_pop(state_, 1);
    }
  }

private:
  // Byte entries are named ignoring case, so a second function whose name differs from a saved
  // one only in case would overwrite its dump: the first one met keeps the entry, the other is
  // left out (as an unsaved function) with one line on the error stream.
  bool collidesWithSavedName(const std::string& _name) const {
    auto saved = entryNames_.find(_name);
    if (saved == entryNames_.end()) return false;
    static told_lines_c lines("functions not saved", std::cerr);
    lines.tell("Function \"" + toldText(_name) + "\" not saved: its entry name is taken by \"" +
               toldText(saved->second) + "\".");
    return true;
  }

  void dump(const std::string& _name) {
    save_binary_entry_c& entry = archive_.getBinaryEntry(_name);
    entry.resize(0);
    dump_target_s target{&entry, &room_, nullptr};
    lua_dump(state_, luaChunkWriter, &target);
    if (target.failure) std::rethrow_exception(target.failure);
  }

  // Whether the entry (_key, _value) can be written as source that restores it.
  bool isSavedGlobal(int _key, int _value) {
    if (lua_type(state_, _key) == LUA_TSTRING) {
      std::string key = stringAt(state_, _key);
      if (key.size() == 2 && (key[0] == '_') && (key[1] == 'G' || key[1] == 'g')) return false;
    }
    switch (lua_type(state_, _value)) {
      case LUA_TBOOLEAN:
      case LUA_TNUMBER:
      case LUA_TSTRING:
        return true;
      case LUA_TFUNCTION: {
        // Only aliases of saved functions: the function itself comes back from its dump.
        auto saved = functions_.find(lua_topointer(state_, _value));
        if (saved == functions_.end()) return false;
        return !(lua_type(state_, _key) == LUA_TSTRING && stringAt(state_, _key) == saved->second);
      }
      case LUA_TTABLE:
        return isSavedTable(_value);
      default:
        return false;
    }
  }

  // Every entry of the table must be savable. A table met again while it is being examined (it
  // contains itself) counts as savable: its own answer decides.
  bool isSavedTable(int _table) {
    const void* table = lua_topointer(state_, _table);
    if (examining_.count(table)) return true;
    if (!lua_checkstack(state_, slotsPerLevel)) return false;
    examining_.insert(table);
    bool savable = true;
    lua_pushnil(state_);
    while (lua_next(state_, _table)) {
      const int value = lua_gettop(state_);
      if (!isSavedGlobal(value - 1, value)) {
        savable = false;
        lua_pop(state_, 2);
        break;
      }
      lua_pop(state_, 1);
    }
    examining_.erase(table);
    return savable;
  }

  // The source of a value used as a table key; false when the key cannot be written.
  bool keySource(int _key, std::string& _source) {
    switch (lua_type(state_, _key)) {
      case LUA_TNUMBER:
        _source = luaNumberSource(lua_tonumber(state_, _key));
        return true;
      case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(state_, _key, &length);
        _source = quoteLuaString(text, length);
        return true;
      }
      case LUA_TBOOLEAN:
        _source = lua_toboolean(state_, _key) ? "true" : "false";
        return true;
      case LUA_TFUNCTION: {
        auto saved = functions_.find(lua_topointer(state_, _key));
        if (saved == functions_.end()) return false;
        _source = saved->second;
        return true;
      }
      default:
        return false;
    }
  }

  // Writes the line "_name = _source" within the room.
  void writeLine(std::ostream& _out, const std::string& _name, const std::string& _source) {
    room_.take(_name.size() + 3 + _source.size() + 1);
    _out << _name << " = " << _source << '\n';
  }

  void writeGlobal(std::ostream& _out, const std::string& _name, int _value) {
    switch (lua_type(state_, _value)) {
      case LUA_TNUMBER:
        writeLine(_out, _name, luaNumberSource(lua_tonumber(state_, _value)));
        return;
      case LUA_TBOOLEAN:
        writeLine(_out, _name, lua_toboolean(state_, _value) ? "true" : "false");
        return;
      case LUA_TSTRING: {
        size_t length = 0;
        const char* text = lua_tolstring(state_, _value, &length);
        writeLine(_out, _name, quoteLuaString(text, length));
        return;
      }
      case LUA_TFUNCTION: {
        auto saved = functions_.find(lua_topointer(state_, _value));
        if (saved == functions_.end()) {
          room_.take(std::strlen(unknownFunctionLine) + 1);
          _out << unknownFunctionLine << '\n';
        } else {
          writeLine(_out, _name, saved->second);
        }
        return;
      }
      case LUA_TTABLE:
        writeTable(_out, _name, _value);
        return;
      default:
        room_.take(std::strlen(unsupportedTypeLine) + 1);
        _out << unsupportedTypeLine << '\n';
        return;
    }
  }

  void writeTable(std::ostream& _out, const std::string& _name, int _table) {
    const void* table = lua_topointer(state_, _table);
    auto written = tables_.find(table);
    if (written != tables_.end()) {
      writeLine(_out, _name, written->second);
      return;
    }
    writeLine(_out, _name, "{}");
    tables_[table] = _name;
    if (!lua_checkstack(state_, slotsPerLevel)) return;
    lua_pushnil(state_);
    while (lua_next(state_, _table)) {
      const int value = lua_gettop(state_);
      std::string key;
      if (lua_type(state_, value - 1) == LUA_TTABLE) {
        // A table key has no source form; the entry is left out so the save still restores.
        static told_lines_c lines("script state saves", std::cerr);
        lines.tell(tableKeyErrorText);
      } else if (keySource(value - 1, key)) {
        writeGlobal(_out, _name + "[" + key + "]", value);
      }
      lua_pop(state_, 1);
    }
  }

  lua_State* state_;
  save_archive_c& archive_;
  std::map<const void*, std::string> functions_;  // saved function -> its global's name
  std::vector<std::string> order_;                // the saved functions' names in saving order
  std::map<std::string, std::string, nocase_less_c> entryNames_;  // byte entry names taken, ignoring case
  std::map<const void*, std::string> tables_;     // written table -> the name it was written as
  std::set<const void*> examining_;               // tables the filter is looking into
  save_room_c room_;                              // what is left of MAX_SCRIPT_SAVE
};

void loadFunction(lua_State* _state, save_archive_c& _archive, const std::string& _name, const std::string& _header) {
  save_binary_entry_c& entry = _archive.getBinaryEntry(_name);
  const size_t size = entry.getSize() > 0 ? static_cast<size_t>(entry.getSize()) : 0;
  const char* data = reinterpret_cast<const char*>(entry.getData());
  // An empty entry loads as an empty function; anything else must be this interpreter's chunk.
  if (size > 0 && (size < chunkHeaderSize || std::memcmp(data, _header.data(), chunkHeaderSize) != 0))
    throw std::runtime_error(formatString(foreignChunkText, _name.c_str()));

  buffer_source_s source{data, size, 0};
  const int status = lua_load(_state, bufferChunkReader, &source, _name.c_str());
  if (status != 0) scriptThrowError(_state, status);
  setGlobalFromTop(_state, _name);
}

}  // namespace

std::string quoteLuaString(const char* _text, size_t _length) {
  std::string out;
  out.reserve(_length + 2);
  out += '"';
  for (size_t i = 0; i < _length; ++i) {
    const char c = _text[i];
    switch (c) {
      case '\0': out += "\\000"; break;
      case '\n': out += "\\\n"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += c; break;
    }
  }
  out += '"';
  return out;
}

std::string luaNumberSource(double _value) {
  if (std::isnan(_value)) return "0/0";
  if (std::isinf(_value)) return _value > 0 ? "1/0" : "-1/0";
  // Lua source always has a decimal point, whatever the process's locale uses.
  std::string text = formatString("%.6f", _value);
  const char* point = std::localeconv()->decimal_point;
  if (point && point[0] && !point[1] && point[0] != '.') std::replace(text.begin(), text.end(), point[0], '.');
  return text;
}

void saveScriptState(lua_State* _state, save_archive_c& _archive) {
  if (!_state) return;
  const int top = lua_gettop(_state);
  try {
    state_writer_c writer(_state, _archive);
    writer.saveFunctions();
    writer.saveGlobals();
  } catch (...) {
    lua_settop(_state, top);
    throw;
  }
}

void loadScriptState(lua_State* _state, save_archive_c& _archive) {
  if (!_state) return;
  const std::string header = interpreterChunkHeader(_state);

  std::istream& functions = _archive.getInputStream(luaFunctionsEntry);
  std::string name;
  while (functions && std::getline(functions, name)) {
    if (name.empty()) break;
    loadFunction(_state, _archive, name, header);
  }

  std::istream& globals = _archive.getInputStream(luaGlobalsEntry);
  if (globals.peek() == LUA_SIGNATURE[0]) throw std::runtime_error(binaryGlobalsText);
  globals.clear();
  std::unique_ptr<stream_source_s> source(new stream_source_s);
  source->stream = &globals;
  const int loaded = lua_load(_state, streamChunkReader, source.get(), luaGlobalsChunk);
  if (loaded != 0) scriptThrowError(_state, loaded);
  // The saved text is a script like any other: it runs under the call watch.
  const script_call_s ran = scriptWatchedCall(_state, 0, luaGlobalsChunk);
  if (ran.status != 0) {
    const std::string text = ran.stoppedForClose ? scriptScalarText(_state, -1) : std::string();
    lua_pop(_state, 1);
    if (ran.stoppedForClose) throw script_stopped_c(text);
    if (!ran.memoryText.empty()) throw std::runtime_error(ran.memoryText);
    if (ran.status == LUA_ERRMEM) throw bad_allocation_c();
    throw std::runtime_error("");
  }
}

void script_c::save(save_archive_c& _archive) {
  script_section_c section = scriptWorkSection(fileName_.c_str());
  saveScriptState(state_, _archive);
}

void script_c::restore(save_archive_c& _archive) {
  if (!state_) return;
  {
    script_section_c section = scriptWorkSection(fileName_.c_str());
    loadScriptState(state_, _archive);
  }
  call(privateInitFunction, 0, nullptr);
}
