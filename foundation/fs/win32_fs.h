#pragma once
// The folder file system: plain files of the operating system. Paths may separate folders with
// `\` or `/`, and a name finds its file whatever the case of its letters.

#include <map>

#include "foundation/fs/vfs.h"

class win32_fs_c : public vfs_c {
public:
  win32_fs_c();
  ~win32_fs_c() override;

  // With mode_write: the file is created new; a file or link already there under the name is
  // refused (kind already_exists) instead of being truncated or followed.
  static constexpr int mode_new_file = 16;

  // mode_read (also with mode_write): existing file, shared for reading. Otherwise mode_write:
  // create or truncate (see mode_new_file). Neither: kind unknown_error. A refusal carries the
  // system code (2 missing file, 3 missing folder, 5 access denied).
  int open(const char* _path, int _mode) override;
  void close(int _handle) override;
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
