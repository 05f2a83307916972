#pragma once
// An ordered union of file systems: the first member that opens a file wins.

#include <map>
#include <vector>

#include "foundation/fs/vfs.h"

class multi_fs_c : public vfs_c {
public:
  // Members in search order; they are not owned.
  multi_fs_c(vfs_c* const* _members, int _count);
  ~multi_fs_c() override;

  int open(const char* _path, int _mode) override;
  void close(int _handle) override;
  int size(int _handle) override;
  int tell(int _handle) override;
  int seek(int _handle, int _offset, int _origin) override;
  int read(int _handle, void* _buffer, int _count) override;
  int write(int _handle, const void* _buffer, int _count) override;
  void flush(int _handle) override;

  const std::vector<vfs_c*>& getMembers() const { return members_; }

private:
  vfs_c* find(int _handle) const;

  std::vector<vfs_c*> members_;
  std::map<int, vfs_c*> handles_;
};
