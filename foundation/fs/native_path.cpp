#include "foundation/fs/native_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <vector>

#include "foundation/text/string.h"

namespace {

bool exists(const std::string& _path) {
  struct stat st;
  return ::lstat(_path.c_str(), &st) == 0;
}

// The name in the folder that equals _name ignoring case; empty when there is none. Names are
// listed afresh each time, so a file created a moment ago is found at once.
std::string findInFolder(const std::string& _folder, const std::string& _name) {
  DIR* dir = ::opendir(_folder.empty() ? "." : _folder.c_str());
  if (!dir) return std::string();
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    if (equalsNoCase(_name, entry->d_name)) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string toPosixSeparators(const std::string& _path) {
  std::string out(_path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

std::string resolveNativePath(const std::string& _path) {
  std::string path = toPosixSeparators(_path);
  if (path.empty() || exists(path)) return path;

  // Walk the elements; each one that does not exist as spelled is looked up without case.
  std::string resolved;
  size_t pos = 0;
  if (path[0] == '/') {
    resolved = "/";
    pos = 1;
  }
  bool found = true;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    std::string element = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (element.empty()) continue;

    std::string folder = resolved;
    std::string candidate = folder.empty() || folder.back() == '/' ? folder + element : folder + "/" + element;
    if (found && element != "." && element != ".." && !exists(candidate)) {
      std::string match = findInFolder(folder, element);
      if (match.empty()) {
        found = false;
      } else {
        candidate = folder.empty() || folder.back() == '/' ? folder + match : folder + "/" + match;
      }
    }
    resolved = candidate;
  }
  if (!path.empty() && path.back() == '/' && resolved.back() != '/') resolved.push_back('/');
  return resolved;
}
