#include "foundation/fs/win32_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "foundation/fs/native_path.h"

namespace {

// The system code of a refused open: a missing file in a missing folder is "path not found".
int openFailureCode(int _errno, const std::string& _path) {
  // A pipe opened for writing that nobody reads, or a device with no device behind it: no file.
  if (_errno == ENXIO) return fsErrorCode(access_denied);
  if (_errno == ENOENT) {
    std::string::size_type slash = _path.rfind('/');
    if (slash != std::string::npos && slash != 0) {
      struct stat st;
      std::string folder = _path.substr(0, slash);
      if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fsErrorCode(path_not_found);
    }
  }
  return fsErrorCodeFromErrno(_errno);
}

}  // namespace

win32_fs_c::win32_fs_c() = default;

win32_fs_c::~win32_fs_c() {
  for (const auto& f : files_) {
    ::close(f.second);
    releaseHandle(f.first);
  }
}

int win32_fs_c::open(const char* _path, int _mode) {
  std::string given = _path ? _path : "";
  if (!(_mode & (mode_read | mode_write))) throw makeFsError(given, unknown_error);

  std::string path = resolveNativePath(given);
  int fd;
  // Opened without waiting (a named pipe would hold the open until its other end is opened), and
  // then only a plain file is kept: a folder, a pipe or a device is no file (the system refuses a
  // folder with "access denied").
  if (_mode & mode_read) {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } else if (_mode & win32_fs_c::mode_new_file) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } else {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  }
  if (fd < 0) throw makeFsErrorSys(given, openFailureCode(errno, path));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw makeFsErrorSys(given, fsErrorCode(access_denied));
  }
  if ((_mode & mode_read) && int64_t(st.st_size) >= too_large_size) {
    ::close(fd);
    throw makeFsErrorText(given, TOO_LARGE_TEXT);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  if (_mode & mode_sequential) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  if (_mode & mode_random_access) ::posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);

  int handle = allocateHandle();
  files_[handle] = fd;
  return handle;
}

void win32_fs_c::close(int _handle) {
  auto it = files_.find(_handle);
  if (it == files_.end()) return;
  ::close(it->second);
  files_.erase(it);
  releaseHandle(_handle);
}

int win32_fs_c::descriptor(int _handle) const {
  auto it = files_.find(_handle);
  return it == files_.end() ? -1 : it->second;
}

int win32_fs_c::size(int _handle) {
  struct stat st;
  int fd = descriptor(_handle);
  if (fd < 0 || ::fstat(fd, &st) != 0) return 0;
  return st.st_size >= too_large_size ? INT_MAX : static_cast<int>(st.st_size);
}

int win32_fs_c::tell(int _handle) {
  int fd = descriptor(_handle);
  if (fd < 0) return 0;
  off_t p = ::lseek(fd, 0, SEEK_CUR);
  return p < 0 ? 0 : static_cast<int>(p);
}

int win32_fs_c::seek(int _handle, int _offset, int _origin) {
  int fd = descriptor(_handle);
  if (fd < 0) return 0;
  int whence = _origin == 1 ? SEEK_CUR : _origin == 2 ? SEEK_END : SEEK_SET;
  off_t p = ::lseek(fd, _offset, whence);
  return p < 0 ? 0 : static_cast<int>(p);
}

int win32_fs_c::read(int _handle, void* _buffer, int _count) {
  int fd = descriptor(_handle);
  if (fd < 0 || _count <= 0) return 0;
  // One request, completed when the system hands out less than asked before the end.
  int done = 0;
  while (done < _count) {
    ssize_t n = ::read(fd, static_cast<char*>(_buffer) + done, static_cast<size_t>(_count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

int win32_fs_c::write(int _handle, const void* _buffer, int _count) {
  int fd = descriptor(_handle);
  if (fd < 0 || _count <= 0) return 0;
  int done = 0;
  while (done < _count) {
    ssize_t n = ::write(fd, static_cast<const char*>(_buffer) + done, static_cast<size_t>(_count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<int>(n);
  }
  return done;
}

void win32_fs_c::flush(int _handle) {
  int fd = descriptor(_handle);
  if (fd >= 0) ::fsync(fd);
}
