#pragma once
// A file system in memory for the tests, benchmarks and fuzz targets of the file systems.

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "foundation/fs/vfs.h"

// A file system of named byte blocks. Writes can be cut short and opens can throw a foreign
// exception, so the failure paths of the callers can be seen.
class memory_fs_c : public vfs_c {
public:
  std::map<std::string, std::string> files;
  int writeLimit = -1;         // at most this many bytes per write when not negative
  bool throwForeign = false;   // open throws std::runtime_error
  bool readOnly = false;       // opens for writing fail as a pack's would
  int opens = 0;

  int open(const char* _path, int _mode) override {
    ++opens;
    if (throwForeign) throw std::runtime_error("foreign failure");
    std::string name = _path ? _path : "";
    if (readOnly && !(_mode & mode_read)) throw makeFsError(name, not_found);
    if (!(_mode & mode_read) && (_mode & mode_write)) {
      files[name].clear();
    } else if (!files.count(name)) {
      throw makeFsError(name, not_found);
    }
    int handle = allocateHandle();
    open_[handle] = {name, 0};
    return handle;
  }
  void close(int _handle) override {
    if (open_.erase(_handle)) releaseHandle(_handle);
  }
  int tell(int _handle) override { return open_.count(_handle) ? open_[_handle].position : 0; }
  int seek(int _handle, int _offset, int _origin) override {
    if (!open_.count(_handle)) return 0;
    entry_s& e = open_[_handle];
    int base = _origin == 1 ? e.position : _origin == 2 ? static_cast<int>(files[e.name].size()) : 0;
    e.position = base + _offset < 0 ? 0 : base + _offset;
    return e.position;
  }
  int read(int _handle, void* _buffer, int _count) override {
    if (!open_.count(_handle)) return 0;
    entry_s& e = open_[_handle];
    const std::string& data = files[e.name];
    int n = std::max(0, std::min(_count, static_cast<int>(data.size()) - e.position));
    if (n) std::memcpy(_buffer, data.data() + e.position, static_cast<size_t>(n));
    e.position += n;
    return n;
  }
  int write(int _handle, const void* _buffer, int _count) override {
    if (!open_.count(_handle)) return 0;
    entry_s& e = open_[_handle];
    int n = writeLimit >= 0 ? std::min(writeLimit, _count) : _count;
    std::string& data = files[e.name];
    if (data.size() < static_cast<size_t>(e.position + n)) data.resize(static_cast<size_t>(e.position + n));
    data.replace(static_cast<size_t>(e.position), static_cast<size_t>(n), static_cast<const char*>(_buffer), static_cast<size_t>(n));
    e.position += n;
    return n;
  }
  int openCount() const { return static_cast<int>(open_.size()); }

private:
  struct entry_s {
    std::string name;
    int position;
  };
  std::map<int, entry_s> open_;
};

// Makes a file system the current one while it lives; the previous one is current again after.
class current_fs_guard_c {
public:
  explicit current_fs_guard_c(vfs_c* _fs) : previous_(vfs_c::getCurrent()) { vfs_c::setCurrent(_fs); }
  ~current_fs_guard_c() { vfs_c::setCurrent(previous_); }
  current_fs_guard_c(const current_fs_guard_c&) = delete;
  current_fs_guard_c& operator=(const current_fs_guard_c&) = delete;

private:
  vfs_c* previous_;
};
