#pragma once
// Opening a file whose name came from outside the program (a save, a peer, a scene or object
// file, a script). Every reader and writer of such a name opens it through openDataFile, so a name
// that climbs out of the data root is refused the same way everywhere: as a missing file.

#include <memory>
#include <string>

#include "foundation/fs/vfs.h"

extern const char* const dataPathRefusedText;  // "refused a path outside the data root: "

// True when isDataRelativePath(_path) holds. Otherwise writes one log line (the text above and the
// path, its control bytes shown as '?') and returns false: for a reader that leaves out what such a
// name would give (a texture map of a model) instead of failing.
bool acceptDataPath(const std::string& _path);

// Returns when acceptDataPath(_path) holds; otherwise (after its log line) throws
// makeFsError(_path, not_found).
void requireDataPath(const std::string& _path);

// The file of class F (ifile_c, ofile_c, ibuf_file_c, obuf_file_c, ifs_file_c, ofs_file_c) over
// _fs, once the path has passed requireDataPath; the file's own open errors pass unchanged.
template <class F>
std::unique_ptr<F> openDataFile(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent())
{
  requireDataPath(_path);
  return std::unique_ptr<F>(new F(_path, _fs));
}
