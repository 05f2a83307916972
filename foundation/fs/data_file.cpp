#include "foundation/fs/data_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <memory>

#include "foundation/fs/native_path.h"
#include "foundation/fs/path.h"
#include "foundation/text/told_line.h"

const char* const dataPathRefusedText = "refused a path outside the data root: ";

namespace {

// The resolved path of an existing file or folder, empty when it cannot be resolved.
std::string resolvedPath(const std::string& _path)
{
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(_path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

bool resolvesInsideDataRoot(const std::string& _path)
{
  // Without a current folder (removed while the game runs) no relative name opens at all.
  const std::string root = resolvedPath(".");
  if (root.empty()) return true;
  // The longest part of the path that exists, as the folder file system finds it.
  std::string probe = resolveNativePath(toPosixSeparators(normalizePath(_path)));
  for (;;) {
    struct stat st;
    if (probe.empty() || probe == ".") return true;
    if (::lstat(probe.c_str(), &st) == 0) break;
    const std::string::size_type slash = probe.rfind('/');
    probe = slash == std::string::npos ? std::string() : probe.substr(0, slash);
  }
  const std::string resolved = resolvedPath(probe);
  if (resolved.empty()) return false;  // a link that leads nowhere, or a loop of links
  if (root == "/" || resolved == root) return true;
  return resolved.size() > root.size() && resolved.compare(0, root.size(), root) == 0 && resolved[root.size()] == '/';
}

bool acceptDataPath(const std::string& _path)
{
  if (isDataRelativePath(_path) && resolvesInsideDataRoot(_path)) return true;
  // The path may hold any bytes: control bytes (NUL, line breaks, terminal escapes) are logged as
  // '?', so the log keeps one line per refusal that nobody outside can forge or recolour; a script's
  // name of megabytes is shown by its start, each refusal once and a few a second.
  std::string shown = _path.substr(0, 2 * TOLD_TEXT_BYTES + 8);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  static told_lines_c lines("refused data paths", std::clog);
  lines.tell(dataPathRefusedText + toldText(shown));
  return false;
}

void requireDataPath(const std::string& _path)
{
  if (!acceptDataPath(_path)) throw makeFsError(_path, not_found);
}
