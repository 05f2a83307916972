#pragma once
// A block of memory as a file system whose file names are byte ranges: "offset,size".

#include <cstdint>
#include <map>

#include "foundation/fs/vfs.h"

class mem_fs_c : public vfs_c {
public:
  // A writable block; the block is not owned and must outlive every open range.
  mem_fs_c(uint8_t* _block, uint32_t _size);
  // A constant block: writes give 0.
  mem_fs_c(const uint8_t* _block, uint32_t _size);
  ~mem_fs_c() override;

  // _name is "offset,size", each an unsigned number in decimal, 0x hexadecimal or 0 octal; the
  // range is cut at the block's end. Throws not_found for a name without a number on each side of
  // the comma, seek_error for an offset beyond the block. The mode is ignored.
  int open(const char* _name, int _mode) override;
  void close(int _handle) override;
  int size(int _handle) override;
  int tell(int _handle) override;
  // Origin 0, 1, 2 (any other: absolute); the result is clamped to the range.
  int seek(int _handle, int _offset, int _origin) override;
  int read(int _handle, void* _buffer, int _count) override;
  // Never beyond the range's length; 0 on a constant block.
  int write(int _handle, const void* _buffer, int _count) override;

  bool isReadOnly() const { return readOnly_; }

private:
  struct range_s {
    uint8_t* start;
    uint32_t length;
    uint32_t position;
  };
  range_s* find(int _handle);

  uint8_t* block_;
  uint32_t size_;
  bool readOnly_;
  std::map<int, range_s> open_;
};
