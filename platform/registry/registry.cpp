/*
 * Keeps per-user settings as folders and small text files, behind calls shaped like the Windows
 * registry functions. Opening a key resolves its backslash path to a folder and returns a handle
 * holding that folder and a write permission; the value calls then work from the handle. Setting a
 * value takes the store's lock, parses the values file into a list, edits the list, checks it
 * against the bounds and replaces the file by a rename. No values are kept in memory between
 * calls, so a change by another process shows at the next read.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

// What a reg_key_t points to. The folder is resolved once at opening, so later calls do not search
// for the key again. regOpenKey allocates it and the caller must release it through regCloseKey.
struct reg_key_s {
  fs::path folder;
  // Set from the _create argument of regOpenKey; without it, setting and deleting values give
  // reg_access_denied.
  bool writable = false;
};

namespace {

const char* const valuesFileName = ".values";
const char* const lockFileName = ".lock";
const char* const storeSubfolder = "vazodiz/registry";
const char* const rootOverride = "VO_REGISTRY_DIR";
const char* const damagedSuffix = "-damaged";

// One parsed line of a values file. The data holds the raw bytes of the value: a reg_dword as four
// bytes, low byte first, a string with its terminating NUL when it was stored with one.
struct value_s {
  std::string name;
  uint32_t type = reg_none;
  std::vector<uint8_t> data;
};

// Names compare without regard to the case of ASCII letters, which is what the program's key
// and value names use.
bool sameName(const std::string& _a, const std::string& _b) {
  if (_a.size() != _b.size()) return false;
  for (size_t i = 0; i < _a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(_a[i])) != std::tolower(static_cast<unsigned char>(_b[i]))) return false;
  return true;
}

// A key name as a folder name: '%' and '/' are escaped, and so is a leading '.' (keeps the names
// "." and ".." and the store's own files apart from keys).
std::string folderName(const std::string& _key) {
  std::string out;
  for (size_t i = 0; i < _key.size(); ++i) {
    char c = _key[i];
    if (c == '%' || c == '/' || (c == '.' && i == 0)) {
      // Exactly '%', two digits and the NUL: ".a" becomes "%2Ea" and "a/b" becomes "a%2Fb".
      // Escaping '%' itself keeps a key really named "%2Ea" apart from ".a".
      char hex[4];
      std::snprintf(hex, sizeof(hex), "%%%02X", static_cast<unsigned char>(c));
      out += hex;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Empty elements are dropped, so leading, trailing and doubled backslashes do not matter. A null
// or empty subkey gives no elements, which stands for the root key.
std::vector<std::string> splitKey(const char* _subkey) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = _subkey ? _subkey : ""; *p; ++p) {
    if (*p == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part.push_back(*p);
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

// The folder of a key: each element is found in its parent without regard to case; missing
// elements keep the spelling given. _exists tells whether every element was there.
fs::path keyFolder(reg_root_e _root, const char* _subkey, bool& _exists) {
  fs::path folder = regRootFolder(_root);
  _exists = fs::is_directory(folder);
  for (const std::string& element : splitKey(_subkey)) {
    std::string name = folderName(element);
    fs::path next = folder / name;
    // The exact spelling is tried first, and the folder is scanned only when that fails. With
    // "software" on disk, "Software\App" resolves to software/App. Once an element is missing, the
    // rest are appended without looking at the disk.
    if (_exists && !fs::is_directory(next)) {
      _exists = false;
      std::error_code ec;
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && sameName(it->path().filename().string(), name)) {
          next = it->path();
          _exists = true;
          break;
        }
      }
    }
    folder = next;
  }
  return folder;
}

// ---- the values file ------------------------------------------------------------------------

std::string escape(const std::string& _text, bool _name) {
  std::string out;
  for (char c : _text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\0': out += "\\0"; break;
      case '=': out += _name ? "\\=" : "="; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// Reads escaped text up to an unescaped _stop (or the end); _pos moves past the stop.
std::string unescape(const std::string& _line, size_t& _pos, char _stop) {
  std::string out;
  while (_pos < _line.size() && _line[_pos] != _stop) {
    char c = _line[_pos++];
    if (c == '\\' && _pos < _line.size()) {
      char e = _line[_pos++];
      // A character with no special meaning after the backslash stands for itself, which covers
      // the escaped backslash and equals sign. From "a\=b=dword:1" the name is "a=b", and _pos
      // ends at the "dword:1".
      out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e == '0' ? '\0' : e);
    } else {
      out.push_back(c);
    }
  }
  if (_pos < _line.size()) ++_pos;
  return out;
}

std::string toHex(const std::vector<uint8_t>& _data) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : _data) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

// On false, _data may hold the bytes read so far, so the caller must drop the value.
bool fromHex(const std::string& _text, std::vector<uint8_t>& _data) {
  if (_text.size() % 2) return false;
  _data.clear();
  for (size_t i = 0; i < _text.size(); i += 2) {
    // The digit test comes first because std::stoi throws on text that is not a number.
    int hi = std::isxdigit(static_cast<unsigned char>(_text[i])) ? std::stoi(_text.substr(i, 1), nullptr, 16) : -1;
    int lo = std::isxdigit(static_cast<unsigned char>(_text[i + 1])) ? std::stoi(_text.substr(i + 1, 1), nullptr, 16) : -1;
    if (hi < 0 || lo < 0) return false;
    _data.push_back(static_cast<uint8_t>(hi << 4 | lo));
  }
  return true;
}

// The short forms are used only when they can give back the same bytes. The bytes 50 00 00 00 of a
// reg_dword become "dword:80"; a reg_dword of another length, or a string without its NUL, falls
// through to "hex(N):", which keeps both type and bytes.
std::string formatValue(const value_s& _v) {
  std::string line = escape(_v.name, true) + "=";
  const std::vector<uint8_t>& d = _v.data;
  if (_v.type == reg_dword && d.size() == 4) {
    uint32_t v = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
    return line + "dword:" + std::to_string(v);
  }
  if (_v.type == reg_sz && !d.empty() && d.back() == 0)
    return line + "sz:" + escape(std::string(d.begin(), d.end() - 1), false);
  if (_v.type == reg_binary) return line + "hex:" + toHex(d);
  return line + "hex(" + std::to_string(_v.type) + "):" + toHex(d);
}

// A malformed line is skipped: a damaged file loses that value only.
bool parseValue(const std::string& _line, value_s& _v) {
  if (_line.empty() || _line[0] == ';' || _line[0] == '#') return false;
  size_t pos = 0;
  _v.name = unescape(_line, pos, '=');
  std::string rest = _line.substr(pos);
  _v.data.clear();
  if (rest.compare(0, 6, "dword:") == 0) {
    char* end = nullptr;
    // Base 0 also takes hexadecimal with 0x, and reads a leading 0 as octal. The whole rest of the
    // line must be a number that fits 32 bits, or the value is skipped.
    unsigned long long v = std::strtoull(rest.c_str() + 6, &end, 0);
    if (end == rest.c_str() + 6 || *end || v > 0xFFFFFFFFull) return false;
    _v.type = reg_dword;
    for (int i = 0; i < 4; ++i) _v.data.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return true;
  }
  if (rest.compare(0, 3, "sz:") == 0) {
    size_t p = 3;
    // The line comes from getline and holds no raw line break, so this stop makes unescape read to
    // the end of the line.
    std::string text = unescape(rest, p, '\n');
    _v.type = reg_sz;
    _v.data.assign(text.begin(), text.end());
    // Puts back the terminating NUL that formatValue leaves out.
    _v.data.push_back(0);
    return true;
  }
  if (rest.compare(0, 4, "hex:") == 0) {
    _v.type = reg_binary;
    return fromHex(rest.substr(4), _v.data);
  }
  if (rest.compare(0, 4, "hex(") == 0) {
    size_t close = rest.find("):");
    if (close == std::string::npos) return false;
    char* end = nullptr;
    unsigned long t = std::strtoul(rest.c_str() + 4, &end, 10);
    // The digits must reach right up to the closing bracket, so "hex(7x):" is refused.
    if (end != rest.c_str() + close) return false;
    _v.type = static_cast<uint32_t>(t);
    return fromHex(rest.substr(close + 2), _v.data);
  }
  return false;
}

// Moves a values file past its bound to the first free name of ".values-damaged", "-2" ... and
// names it on the error stream; false when it could not be moved.
bool keepAside(const fs::path& _file) {
  for (int n = 1; n <= REG_DAMAGED_NAMES; ++n) {
    fs::path kept = _file;
    kept += damagedSuffix;
    if (n > 1) kept += "-" + std::to_string(n);
    std::error_code ec;
    // symlink_status looks at the name itself, so even a dangling link counts as taken. A taken
    // name must be passed over, because the rename would replace the file there.
    if (fs::exists(fs::symlink_status(kept, ec))) continue;
    fs::rename(_file, kept, ec);
    if (ec) break;
    std::fprintf(stderr, REG_DAMAGED_VALUES_LINE, _file.c_str(), REG_MAX_VALUES_FILE, kept.c_str());
    std::fputc('\n', stderr);
    return true;
  }
  // A file that stays is met at every read: it is named once in the process.
  static std::set<std::string> named;
  // The size test bounds the memory of this set; once it is full, further files go unreported.
  if (named.size() < REG_MAX_KEYS && named.insert(_file.string()).second) {
    std::fprintf(stderr, REG_DAMAGED_KEPT_LINE, _file.c_str(), REG_MAX_VALUES_FILE);
    std::fputc('\n', stderr);
  }
  return false;
}

// The values of a key's folder; a file past its bound is kept aside and reads as none. _stuck
// (when given) tells that such a file is still in place. Called under the store's lock.
std::vector<value_s> loadValues(const fs::path& _folder, bool* _stuck = nullptr) {
  std::vector<value_s> values;
  if (_stuck) *_stuck = false;
  const fs::path file = _folder / valuesFileName;
  std::error_code ec;
  // For a key without a values file this sets ec, the stream below does not open, and the list
  // comes back empty.
  const uintmax_t size = fs::file_size(file, ec);
  if (!ec && size > REG_MAX_VALUES_FILE) {
    const bool kept = keepAside(file);
    if (_stuck) *_stuck = !kept;
    return values;
  }
  std::ifstream in(file, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    value_s v;
    if (parseValue(line, v)) values.push_back(std::move(v));
  }
  return values;
}

// Replaces the values file whole: a temporary file renamed over the old one.
bool saveValues(const fs::path& _folder, const std::vector<value_s>& _values) {
  fs::path target = _folder / valuesFileName;
  // The temporary file lies in the same folder, so the rename stays within one file system and
  // readers see either the old file or the new one. The process id keeps two processes from
  // sharing a temporary name.
  fs::path temp = _folder / (std::string(valuesFileName) + ".tmp." + std::to_string(::getpid()));
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    for (const value_s& v : _values) out << formatValue(v) << '\n';
    // Flushing makes a failed write, such as on a full disk, show before the old file is replaced.
    // The enclosing block then closes the stream ahead of the rename.
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

// Holds the store's lock file while a values file is read, changed and replaced.
class store_lock_c {
public:
  explicit store_lock_c(const fs::path& _root) {
    fd_ = ::open((_root / lockFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~store_lock_c() {
    if (fd_ >= 0) {
      ::flock(fd_, LOCK_UN);
      ::close(fd_);
    }
  }
  // A copy would unlock and close the same descriptor twice.
  store_lock_c(const store_lock_c&) = delete;
  store_lock_c& operator=(const store_lock_c&) = delete;

private:
  int fd_ = -1;
};

// Whether the folders missing on the way to _folder can be made within REG_MAX_KEYS keys of the
// store. Called under the store's lock.
bool roomForKeys(const fs::path& _folder) {
  const fs::path root = regRootFolder(hkey_current_user);
  std::error_code ec;
  size_t missing = 0;
  // Climbs from the wanted key towards the root, counting folders still to be made: for a\b\c with
  // only a present, two. The root itself is not counted.
  for (fs::path at = _folder; !at.empty() && at != root && !fs::is_directory(at, ec); at = at.parent_path()) {
    ++missing;
    if (at == at.parent_path()) break;
  }
  size_t keys = 0;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec)) ++keys;
    // Stops the walk as soon as the answer is known. With 255 keys present and two missing, 257 is
    // over the bound of 256.
    if (keys + missing > REG_MAX_KEYS) return false;
  }
  return keys + missing <= REG_MAX_KEYS;
}

// The pointer leads into _values and holds only until that vector grows or loses an element.
value_s* findValue(std::vector<value_s>& _values, const std::string& _name) {
  for (value_s& v : _values)
    if (sameName(v.name, _name)) return &v;
  return nullptr;
}

}  // namespace

std::string regRootFolder(reg_root_e) {
  if (const char* dir = std::getenv(rootOverride); dir && *dir) return dir;
  std::string config;
  // A relative path is treated like an unset variable.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    config = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw ? pw->pw_dir : "/tmp";
    }
    config = std::string(home) + "/.config";
  }
  return config + "/" + storeSubfolder;
}

long regOpenKey(reg_root_e _root, const char* _subkey, bool _create, reg_key_t* _key) {
  if (!_key || _root != hkey_current_user) return reg_invalid_parameter;
  *_key = nullptr;
  bool exists = false;
  fs::path folder = keyFolder(_root, _subkey, exists);
  if (!exists) {
    if (!_create) return reg_not_found;
    std::error_code ec;
    // Held through both the count and the creation, so that two processes cannot each find room
    // for the last key.
    store_lock_c lock(regRootFolder(hkey_current_user));
    if (!roomForKeys(folder)) return reg_quota;
    fs::create_directories(folder, ec);
    if (ec) return reg_access_denied;
  }
  *_key = new reg_key_s{folder, _create};
  return reg_ok;
}

long regCloseKey(reg_key_t _key) {
  if (!_key) return reg_invalid_handle;
  delete _key;
  return reg_ok;
}

// _size is the buffer's capacity on the way in and the value's size on the way out. For a 4-byte
// value and a capacity of 2, it becomes 4, the result is reg_more_data and nothing is copied; the
// type is filled in by then.
long regQueryValue(reg_key_t _key, const char* _name, uint32_t* _type, void* _data, uint32_t* _size) {
  if (!_key) return reg_invalid_handle;
  std::vector<value_s> values;
  {
    store_lock_c lock(regRootFolder(hkey_current_user));
    values = loadValues(_key->folder);
  }
  const value_s* v = findValue(values, _name ? _name : "");
  if (!v) return reg_not_found;
  if (_type) *_type = v->type;
  uint32_t size = static_cast<uint32_t>(v->data.size());
  if (_data) {
    if (!_size) return reg_invalid_parameter;
    if (*_size < size) {
      *_size = size;
      return reg_more_data;
    }
    if (size) std::memcpy(_data, v->data.data(), size);
  }
  if (_size) *_size = size;
  return reg_ok;
}

long regSetValue(reg_key_t _key, const char* _name, uint32_t _type, const void* _data, uint32_t _size) {
  if (!_key) return reg_invalid_handle;
  if (!_key->writable) return reg_access_denied;
  if (_size && !_data) return reg_invalid_parameter;
  // Refuses early what cannot fit, since no written form of a value is shorter than its data.
  if (_size > REG_MAX_VALUES_FILE) return reg_quota;
  store_lock_c lock(regRootFolder(hkey_current_user));
  std::error_code ec;
  // The key may have been deleted since the handle was opened; its folder is then made again,
  // within the same bound on keys.
  if (!fs::is_directory(_key->folder, ec)) {
    if (!roomForKeys(_key->folder)) return reg_quota;
    fs::create_directories(_key->folder, ec);
  }
  bool stuck = false;
  std::vector<value_s> values = loadValues(_key->folder, &stuck);
  // The list is empty here although a file is in place, and saving would overwrite that file.
  if (stuck) return reg_access_denied;
  std::string name = _name ? _name : "";
  value_s* v = findValue(values, name);
  if (!v) {
    // Only a new name counts against this bound; an existing value can still be changed in a full
    // file.
    if (values.size() >= REG_MAX_VALUES) return reg_quota;
    values.push_back(value_s());
    v = &values.back();
    v->name = name;
  }
  // Type and data are replaced, but the name keeps its first spelling.
  v->type = _type;
  const uint8_t* bytes = static_cast<const uint8_t*>(_data);
  v->data.assign(bytes, bytes + _size);
  size_t fileSize = 0;
  // Measures the file as it will be written, with one byte a line for the line break. Text can be
  // much longer than data: 200000 binary bytes take 400000 hex digits, over the bound of 262144.
  for (const value_s& each : values) fileSize += formatValue(each).size() + 1;
  if (fileSize > REG_MAX_VALUES_FILE) return reg_quota;
  return saveValues(_key->folder, values) ? reg_ok : reg_access_denied;
}

long regDeleteValue(reg_key_t _key, const char* _name) {
  if (!_key) return reg_invalid_handle;
  if (!_key->writable) return reg_access_denied;
  store_lock_c lock(regRootFolder(hkey_current_user));
  bool stuck = false;
  std::vector<value_s> values = loadValues(_key->folder, &stuck);
  if (stuck) return reg_access_denied;
  std::string name = _name ? _name : "";
  for (auto it = values.begin(); it != values.end(); ++it) {
    if (sameName(it->name, name)) {
      values.erase(it);
      // Returns at once, as erase has made the iterator invalid.
      return saveValues(_key->folder, values) ? reg_ok : reg_access_denied;
    }
  }
  return reg_not_found;
}

long regDeleteTree(reg_root_e _root, const char* _subkey) {
  // A subkey without elements would mean the root, and deleting that would take the whole store
  // and its lock file along.
  if (_root != hkey_current_user || splitKey(_subkey).empty()) return reg_invalid_parameter;
  bool exists = false;
  fs::path folder = keyFolder(_root, _subkey, exists);
  if (!exists) return reg_not_found;
  store_lock_c lock(regRootFolder(hkey_current_user));
  std::error_code ec;
  fs::remove_all(folder, ec);
  return ec ? reg_access_denied : reg_ok;
}
