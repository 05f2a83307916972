/*
 * Stores file contents by normalised name and gives each handle its own name and position, so
 * several handles can read one file independently. Construction installs the object and
 * destruction puts back the one it replaced, so nested objects must end in reverse order.
 */
#pragma once
// A file system held in memory for the image tests: names compare without regard to case or slash
// direction, as the game's file systems do. It becomes the current file system while it lives.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/fs/vfs.h"

class memory_files_c : public vfs_c {
 public:
  memory_files_c() : previous(vfs_c::getCurrent()) { vfs_c::setCurrent(this); }
  ~memory_files_c() override { vfs_c::setCurrent(previous); }

  void add(const std::string& _name, const std::vector<uint8_t>& _bytes) { files[key(_name)] = _bytes; }

  int open(const char* _path, int _mode) override {
    const std::string name = key(_path);
    // Opening without mode_read creates or empties the file. A missing file throws before a handle
    // is allocated.
    if (!(_mode & mode_read)) {
      files[name].clear();
    } else if (!files.count(name)) {
      throw makeFsError(_path, not_found);
    }
    const int handle = allocateHandle();
    open_[handle] = {name, 0};
    return handle;
  }
  void close(int _handle) override {
    open_.erase(_handle);
    releaseHandle(_handle);
  }
  int size(int _handle) override { return int(files[open_[_handle].name].size()); }
  int tell(int _handle) override { return int(open_[_handle].position); }
  int read(int _handle, void* _buffer, int _count) override {
    entry_c& e = open_[_handle];
    const std::vector<uint8_t>& bytes = files[e.name];
    // Limiting the position first keeps the subtraction from wrapping if the file was emptied
    // meanwhile. With 10 bytes, position 8 and count 4, it reads 2.
    const size_t n = std::min(size_t(_count), bytes.size() - std::min(bytes.size(), e.position));
    if (n) std::memcpy(_buffer, bytes.data() + e.position, n);
    e.position += n;
    return int(n);
  }
  int write(int _handle, const void* _buffer, int _count) override {
    entry_c& e = open_[_handle];
    std::vector<uint8_t>& bytes = files[e.name];
    // Data goes to the end of the file, whatever the position.
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(_buffer), static_cast<const uint8_t*>(_buffer) + _count);
    e.position += size_t(_count);
    return _count;
  }

 private:
  struct entry_c {
    std::string name;
    size_t position;
  };
  static std::string key(std::string _name) {
    // The cast is needed because tolower is undefined for negative char values.
    for (char& c : _name) c = c == '\\' ? '/' : char(std::tolower(static_cast<unsigned char>(c)));
    return _name;
  }
  vfs_c* previous;
  std::map<std::string, std::vector<uint8_t>> files;
  std::map<int, entry_c> open_;
};
