/*
 * Finds the user's folders from the environment, the password database and the user-dirs file, and
 * converts between the C library's calendar fields and local_time_s. The documents folder lookup
 * goes through the settings folder, where the user-dirs file lies, and both fall back on the home
 * folder. A caller's folder string is written only on success.
 */
#include "platform/system/system.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

// A HOME that is unset, empty or relative is passed over for the password database's entry of the
// real user id.
bool getHome(std::string& _home) {
  const char* home = std::getenv("HOME");
  if (home && *home == '/') {
    _home = home;
    return true;
  }
  const passwd* pw = ::getpwuid(::getuid());
  if (pw && pw->pw_dir && *pw->pw_dir == '/') {
    _home = pw->pw_dir;
    return true;
  }
  return false;
}

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: one line XDG_DOCUMENTS_DIR="...", the
// value an absolute path or one starting with $HOME/. Empty when the file does not set it.
std::string readUserDirsEntry(const std::string& _file, const std::string& _home) {
  std::ifstream in(_file);
  std::string line, found;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    // The key must come first after any blanks, so a line commented out with # does not match.
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = line.substr(start + key.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    // With the home /home/u, $HOME/Docs becomes /home/u/Docs; $HOMES/Docs stays unexpanded and
    // fails the absolute path test below.
    if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
      if (_home.empty()) continue;
      value = _home + value.substr(5);
    }
    // The last usable line wins; a malformed later one leaves the earlier value standing.
    if (!value.empty() && value.front() == '/') found = value;
  }
  return found;
}

// Creates the folder and any missing parent.
bool makeFolders(const std::string& _path) {
  struct stat st;
  if (::stat(_path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // For /a/b/c with only /a present, the call first recurses to make /a/b. A slash at position 0
  // ends the recursion, as the parent is then the root.
  const size_t slash = _path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !makeFolders(_path.substr(0, slash))) return false;
  // Another process may create the folder after the first stat, so EEXIST is accepted if a
  // directory is there now.
  if (::mkdir(_path.c_str(), 0755) == 0 || errno == EEXIST) return ::stat(_path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
}

}  // namespace

local_time_s getLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  local_time_s t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  return t;
}

long long localTimeToSeconds(const local_time_s& _time) {
  std::tm parts{};
  parts.tm_year = _time.year - 1900;
  parts.tm_mon = _time.month - 1;
  parts.tm_mday = _time.day;
  parts.tm_hour = _time.hour;
  parts.tm_min = _time.minute;
  parts.tm_sec = _time.second;
  // A negative value lets mktime work out whether daylight saving time applies; 0 would declare it
  // off.
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  return seconds == std::time_t(-1) ? -1 : static_cast<long long>(seconds);
}

bool getConfigFolder(std::string& _folder) {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') {
    _folder = xdg;
    return true;
  }
  std::string home;
  if (!getHome(home)) return false;
  _folder = home + "/.config";
  return true;
}

bool getDocumentsFolder(std::string& _folder) {
  std::string home;
  const bool hasHome = getHome(home);  // home stays empty without one
  std::string folder;
  std::string config;
  // An absolute XDG_CONFIG_HOME lets this file be read even without a home; entries starting with
  // $HOME are then skipped.
  if (getConfigFolder(config)) folder = readUserDirsEntry(config + "/user-dirs.dirs", home);
  if (folder.empty()) {
    const char* variable = std::getenv("XDG_DOCUMENTS_DIR");
    if (variable && *variable == '/') folder = variable;
  }
  if (folder.empty()) {
    if (!hasHome) return false;
    folder = home + "/Documents";
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (!makeFolders(folder)) return false;
  _folder = folder;
  return true;
}
