#pragma once
// The folder file system: plain files of the operating system. Paths may separate folders with
// `\` or `/`, and a name finds its file whatever the case of its letters.

#include <cstdint>
#include <map>

#include "foundation/fs/vfs.h"

class win32_fs_c : public vfs_c {
public:
  win32_fs_c();
  ~win32_fs_c() override;

  // With mode_write: the file is created new; a file or link already there under the name is
  // refused (kind already_exists) instead of being truncated or followed.
  static constexpr int mode_new_file = 16;

  // Sizes and positions are 32-bit: a file of this many bytes or more is refused for reading
  // (TOO_LARGE_TEXT, with the path), so that no reader sees a size cut to its low bits.
  static constexpr int64_t too_large_size = int64_t(1) << 31;
  static constexpr const char* TOO_LARGE_TEXT = "The file is 2 GB or larger, more than the game reads";

  // mode_read (also with mode_write): existing file, shared for reading. Otherwise mode_write:
  // create or truncate (see mode_new_file). Neither: kind unknown_error. A refusal carries the
  // system code (2 missing file, 3 missing folder, 5 access denied).
  int open(const char* _path, int _mode) override;
  void close(int _handle) override;
  // The file's size; a file written past 2 GB reports INT_MAX, never its size cut to 32 bits.
  int size(int _handle) override;
  int tell(int _handle) override;
  int seek(int _handle, int _offset, int _origin) override;
  int read(int _handle, void* _buffer, int _count) override;
  int write(int _handle, const void* _buffer, int _count) override;
  void flush(int _handle) override;

private:
  int descriptor(int _handle) const;

  std::map<int, int> files_;  // handle -> descriptor
};
