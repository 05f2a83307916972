#pragma once
// The members of one zip archive as files: reading an existing archive, or writing a new one a
// member at a time. The archive file itself goes through another file system.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fs/vfs.h"

class zip_fs_c : public vfs_c {
public:
  enum zip_mode_e {
    zip_read = 1,   // read the members of an existing archive
    zip_write = 2   // create a new archive (an old file of the name is truncated)
  };

  // Opens the archive at _archivePath on _base, or creates it. _password (null or empty for none)
  // is used when reading members; writing with a password is refused by open. Throws
  // filesystem_error unknown_error with the archive's path without a base, for another mode, or
  // when the archive cannot be opened or created.
  zip_fs_c(const char* _archivePath, int _mode, const char* _password, vfs_c* _base);
  // Closes every member and archive instance (as finish does, without reporting); in writing
  // mode this writes the central directory, so the archive is complete only after destruction
  // or finish.
  ~zip_fs_c() override;

  // Closes every member and archive instance now. Throws filesystem_error unknown_error with the
  // archive's path when the library could not complete a member or the archive, or when a
  // member open for writing was not closed (an incomplete save must not pass for a good one).
  // Afterwards no member can be opened.
  void finish();

  // The member of that name (normalised, `/` separators, letter case ignored when reading). The
  // mode argument is ignored: the archive's mode decides. Reading opens one archive instance per
  // member open at the same time. Throws not_found for a missing member, too_many_open_files for
  // a second member to write while one is open, unknown_error for what the library refuses.
  int open(const char* _name, int _mode) override;
  void close(int _handle) override;
  // Reading: the member's uncompressed size; writing: the bytes written so far.
  int size(int _handle) override;
  int tell(int _handle) override;
  // Reading mode only. The read that reaches the member's end checks its CRC and gives 0 when it
  // does not match.
  int read(int _handle, void* _buffer, int _count) override;
  int write(int _handle, const void* _buffer, int _count) override;

  const std::string& getPath() const { return path_; }
  int getMode() const { return mode_; }
  // Archive instances opened so far (each serves one member at a time).
  int getInstanceCount() const { return static_cast<int>(slots_.size()); }

private:
  struct slot_s {
    void* archive;       // the library's handle of one open archive instance
    bool inUse;
    bool ended;          // reading: the member was read to its end and closed in the library
    uint32_t position;   // bytes read or written in the member open in this slot
    int handle;          // the handle that names this slot
  };

  // A new archive instance through the file-function table; null when the library refuses.
  void* openArchive();
  slot_s* find(int _handle);
  // Closes every slot, the last first; false when the library reported a failure.
  bool closeAll();

  std::string path_;
  int mode_;
  std::string password_;
  vfs_c* base_;
  std::vector<slot_s> slots_;
  bool failed_ = false;    // a member could not be completed
  bool finished_ = false;
};
