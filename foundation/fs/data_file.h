#pragma once
// Opening a file whose name came from outside the program (a save, a peer, a scene or object
// file, a script). Every reader and writer of such a name opens it through openDataFile, so a name
// that climbs out of the data root, by its spelling or through a link inside the data folder, is
// refused the same way everywhere: as a missing file.

#include <memory>
#include <string>

#include "foundation/fs/vfs.h"

extern const char* const dataPathRefusedText;  // "refused a path outside the data root: "

// True when the folder file system would reach the file of _path (a data-relative name) inside the
// data root, the current folder, once every link on the way is followed: the part of the path
// that exists (found ignoring case, as the folder file system finds it) must resolve below the
// root's own resolved path, and a link that leads nowhere is refused, since creating a file
// through it would create it wherever it points. A name with nothing of it on disk (a pack's file,
// a missing file) stays inside.
bool resolvesInsideDataRoot(const std::string& _path);

// True when isDataRelativePath(_path) and resolvesInsideDataRoot(_path) hold. Otherwise writes one
// log line (the text above and the path, its control bytes shown as '?') and returns false: for a
// reader that leaves out what such a name would give (a texture map of a model) instead of failing.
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
