/*
 * Pure text work on paths; nothing here looks at the disk. Splitting and normalising produce the
 * `/` form used for comparing and checking, while toNativePath and joinPath produce the `\` form.
 * The check for data-relative paths rests on normalizePath, so a change to how ".." is folded also
 * changes which paths are accepted.
 */
#include "foundation/fs/path.h"

#include <vector>

namespace {

// Empty elements are dropped, so doubled and trailing separators vanish: "a//b\" gives "a", "b".
std::vector<std::string> splitElements(const std::string& _path) {
  std::vector<std::string> elements;
  std::string element;
  for (char c : _path) {
    if (c == '/' || c == '\\') {
      if (!element.empty()) elements.push_back(element);
      element.clear();
    } else {
      element.push_back(c);
    }
  }
  if (!element.empty()) elements.push_back(element);
  return elements;
}

}  // namespace

std::string normalizePath(const std::string& _path) {
  std::vector<std::string> kept;
  for (const std::string& e : splitElements(_path)) {
    if (e == ".") continue;
    // A ".." cancels the element before it unless that is itself a kept "..": "a/../../b" becomes
    // "../b".
    if (e == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
      continue;
    }
    kept.push_back(e);
  }
  std::string out;
  if (!_path.empty() && (_path[0] == '/' || _path[0] == '\\')) out.push_back('/');
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i) out.push_back('/');
    out += kept[i];
  }
  return out;
}

bool isDataRelativePath(const std::string& _path) {
  if (_path.empty()) return false;
  if (_path[0] == '/' || _path[0] == '\\') return false;
  // "C:x" is relative to a drive's current folder, "CON:" a device, "a.lua:s" a stream.
  if (_path.find(':') != std::string::npos) return false;
  // Text handed on as C text would stop at a NUL byte and name another file.
  if (_path.find('\0') != std::string::npos) return false;
  const std::string normal = normalizePath(_path);
  if (normal.empty()) return false;
  // Comparing with "../" rather than ".." keeps a name such as "..a" acceptable.
  return !(normal == ".." || normal.compare(0, 3, "../") == 0);
}

std::string toNativePath(const std::string& _genericPath) {
  std::string out(_genericPath);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

std::string joinPath(const std::string& _directory, const std::string& _name) {
  if (_directory.empty()) return toNativePath(_name);
  std::string out = toNativePath(_directory);
  if (out.back() != '\\' && !_name.empty() && _name[0] != '/' && _name[0] != '\\') out.push_back('\\');
  return out + toNativePath(_name);
}

std::string getFileStem(const std::string& _path) {
  size_t slash = _path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? _path : _path.substr(slash + 1);
  if (name == "." || name == "..") return name;
  size_t dot = name.rfind('.');
  // A dot in first place starts the name, not an extension: ".cfg" stays whole, "a.tar.gz" gives
  // "a.tar".
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}
