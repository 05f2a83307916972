/*
 * Joins several file systems into one: opening tries the members in order, and the first that
 * succeeds gets every later call for that handle. The members are held as plain pointers, not
 * deleted here, and must outlive their use through this object.
 */
#include "foundation/fs/multi_fs.h"

multi_fs_c::multi_fs_c(vfs_c* const* _members, int _count) {
  for (int i = 0; i < _count; ++i) members_.push_back(_members[i]);
}

multi_fs_c::~multi_fs_c() = default;

int multi_fs_c::open(const char* _path, int _mode) {
  for (vfs_c* member : members_) {
    int handle;
    try {
      handle = member->open(_path, _mode);
    } catch (const boost::filesystem::filesystem_error&) {
      // Only a file system error moves on to the next member; any other exception reaches the
      // caller.
      continue;
    }
    // The key is the member's own handle number, so members must not give out the same number
    // while both files are open.
    handles_[handle] = member;
    return handle;
  }
  // Reached when every member failed or there are none.
  throw makeFsError(_path ? _path : "", (_mode & mode_read) ? not_found : path_not_found);
}

vfs_c* multi_fs_c::find(int _handle) const {
  auto it = handles_.find(_handle);
  return it == handles_.end() ? nullptr : it->second;
}

void multi_fs_c::close(int _handle) {
  auto it = handles_.find(_handle);
  if (it == handles_.end()) return;
  vfs_c* member = it->second;
  // The member is copied first because erasing invalidates the iterator; the entry is gone even if
  // the member's close throws.
  handles_.erase(it);
  member->close(_handle);
}

int multi_fs_c::size(int _handle) {
  vfs_c* m = find(_handle);
  return m ? m->size(_handle) : 0;
}

int multi_fs_c::tell(int _handle) {
  vfs_c* m = find(_handle);
  return m ? m->tell(_handle) : 0;
}

int multi_fs_c::seek(int _handle, int _offset, int _origin) {
  vfs_c* m = find(_handle);
  return m ? m->seek(_handle, _offset, _origin) : 0;
}

int multi_fs_c::read(int _handle, void* _buffer, int _count) {
  vfs_c* m = find(_handle);
  return m ? m->read(_handle, _buffer, _count) : 0;
}

int multi_fs_c::write(int _handle, const void* _buffer, int _count) {
  vfs_c* m = find(_handle);
  return m ? m->write(_handle, _buffer, _count) : 0;
}

void multi_fs_c::flush(int _handle) {
  if (vfs_c* m = find(_handle)) m->flush(_handle);
}
