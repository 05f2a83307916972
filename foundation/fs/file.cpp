/*
 * Holds a normalised path and one handle of a file system, and passes calls on while both the file
 * system and a nonzero handle are there; otherwise they give 0 or do nothing. The public reading
 * and writing constructors open at once, while those taking no_open_t leave the handle 0 for a
 * derived class.
 */
#include "foundation/fs/file.h"

#include "foundation/fs/path.h"

void (*ifile_c::readProgressHook)(int _bytes) = nullptr;
void (*ifile_c::openHook)() = nullptr;
void (*ifile_c::openedHook)(const char*) = nullptr;

file_c::file_c(const char* _path, vfs_c* _fs) : fs_(_fs) {
  // A null or empty path leaves both stored paths empty.
  if (_path && *_path) {
    path_ = normalizePath(_path);
    nativePath_ = toNativePath(path_);
  }
}

file_c::file_c(const std::string& _path, vfs_c* _fs) : file_c(_path.c_str(), _fs) {}
file_c::file_c(const boost::filesystem::path& _path, vfs_c* _fs) : file_c(_path.string().c_str(), _fs) {}

file_c::~file_c() {
  // After close() the handle is 0, so it is not closed twice. This also closes the file when a
  // hook throws in the constructor of ifile_c.
  if (fs_ && handle_) fs_->close(handle_);
}

int file_c::size() const { return fs_ && handle_ ? fs_->size(handle_) : 0; }
int file_c::tell() const { return fs_ && handle_ ? fs_->tell(handle_) : 0; }
int file_c::seek(int _offset, int _origin) { return fs_ && handle_ ? fs_->seek(handle_, _offset, _origin) : 0; }

void file_c::close() {
  if (fs_ && handle_) fs_->close(handle_);
  handle_ = 0;
}

void file_c::openWith(int _mode) {
  if (fs_) handle_ = fs_->open(nativePath_.c_str(), _mode);
}

ifile_c::ifile_c(const char* _path, vfs_c* _fs) : file_c(_path, _fs) {
  openWith(mode_read);
  if (openHook) openHook();
  if (openedHook) openedHook(_path);
}
// Delegates rather than opening itself, so the hooks run once per file.
ifile_c::ifile_c(const std::string& _path, vfs_c* _fs) : ifile_c(_path.c_str(), _fs) {}
ifile_c::ifile_c(const boost::filesystem::path& _path, vfs_c* _fs) : ifile_c(_path.string().c_str(), _fs) {}
ifile_c::ifile_c(const char* _path, vfs_c* _fs, no_open_t) : file_c(_path, _fs) {}

int ifile_c::read(void* _buffer, int _count) {
  int n = fs_ && handle_ ? fs_->read(handle_, _buffer, _count) : 0;
  // The hook is also called with 0, at the end of the file or without a handle.
  if (readProgressHook) readProgressHook(n);
  return n;
}

ofile_c::ofile_c(const char* _path, vfs_c* _fs) : file_c(_path, _fs) { openWith(mode_write); }
ofile_c::ofile_c(const std::string& _path, vfs_c* _fs) : ofile_c(_path.c_str(), _fs) {}
ofile_c::ofile_c(const boost::filesystem::path& _path, vfs_c* _fs) : ofile_c(_path.string().c_str(), _fs) {}
ofile_c::ofile_c(const char* _path, vfs_c* _fs, no_open_t) : file_c(_path, _fs) {}

int ofile_c::write(const void* _buffer, int _count) {
  return fs_ && handle_ ? fs_->write(handle_, _buffer, _count) : 0;
}

void ofile_c::flush() {
  if (fs_ && handle_) fs_->flush(handle_);
}

bool fileExists(const char* _path, vfs_c* _fs) {
  if (!_fs || !_path || !*_path) return false;
  try {
    // This is a real opening, so the open hooks run too; the file is closed on leaving the block.
    ifile_c file(_path, _fs);
    return file.isOpen();
  } catch (const boost::filesystem::filesystem_error&) {
    return false;
  }
}
