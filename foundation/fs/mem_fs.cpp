/*
 * Serves byte ranges of one memory block as files. Opening parses the range from the name and
 * stores it under a new handle with its own position; the other calls look that handle up and give
 * 0 for an unknown one. Several ranges may overlap, as they all point into the same block.
 */
#include "foundation/fs/mem_fs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// A null block counts as size 0, so only offset 0 opens, as an empty range.
mem_fs_c::mem_fs_c(uint8_t* _block, uint32_t _size) : block_(_block), size_(_block ? _size : 0), readOnly_(false) {}

// The const is cast away only to share the field; readOnly_ makes write() refuse before it touches
// the block.
mem_fs_c::mem_fs_c(const uint8_t* _block, uint32_t _size)
    : block_(const_cast<uint8_t*>(_block)), size_(_block ? _size : 0), readOnly_(true) {}

mem_fs_c::~mem_fs_c() {
  for (auto& o : open_) releaseHandle(o.first);
}

int mem_fs_c::open(const char* _name, int) {
  std::string name = _name ? _name : "";
  size_t comma = name.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 == name.size()) throw makeFsError(name, not_found);

  // Numbers wider than 32 bits stand for "beyond anything the block holds".
  unsigned long long offset = std::strtoull(name.substr(0, comma).c_str(), nullptr, 0);
  unsigned long long length = std::strtoull(name.c_str() + comma + 1, nullptr, 0);
  // An offset equal to the size passes and gives an empty range.
  if (offset > size_) throw makeFsError(name, seek_error);

  uint32_t first = static_cast<uint32_t>(offset);
  range_s range;
  range.start = block_ ? block_ + first : nullptr;
  // The minimum is taken before narrowing, so a huge length is cut, not wrapped: in a block of
  // 100, "90,20" gives min(10, 20) = 10 bytes.
  range.length = static_cast<uint32_t>(std::min<unsigned long long>(size_ - first, length));
  range.position = 0;
  int handle = allocateHandle();
  open_[handle] = range;
  return handle;
}

void mem_fs_c::close(int _handle) {
  if (open_.erase(_handle)) releaseHandle(_handle);
}

mem_fs_c::range_s* mem_fs_c::find(int _handle) {
  auto it = open_.find(_handle);
  return it == open_.end() ? nullptr : &it->second;
}

int mem_fs_c::size(int _handle) {
  range_s* r = find(_handle);
  return r ? static_cast<int>(r->length) : 0;
}

int mem_fs_c::tell(int _handle) {
  range_s* r = find(_handle);
  return r ? static_cast<int>(r->position) : 0;
}

int mem_fs_c::seek(int _handle, int _offset, int _origin) {
  range_s* r = find(_handle);
  if (!r) return 0;
  int64_t base = _origin == 1 ? r->position : _origin == 2 ? r->length : 0;
  // The sum is made in 64 bits so it cannot overflow. From position 4, an offset of -6 with origin
  // 1 gives -2, clamped to 0.
  int64_t target = std::max<int64_t>(0, std::min<int64_t>(base + _offset, r->length));
  r->position = static_cast<uint32_t>(target);
  return static_cast<int>(target);
}

int mem_fs_c::read(int _handle, void* _buffer, int _count) {
  range_s* r = find(_handle);
  if (!r || _count <= 0) return 0;
  // The position never passes the length, so this difference cannot wrap; at the end it is 0.
  uint32_t n = std::min(r->length - r->position, static_cast<uint32_t>(_count));
  if (n) std::memcpy(_buffer, r->start + r->position, n);
  r->position += n;
  return static_cast<int>(n);
}

int mem_fs_c::write(int _handle, const void* _buffer, int _count) {
  range_s* r = find(_handle);
  if (!r || readOnly_ || _count <= 0) return 0;
  uint32_t n = std::min(r->length - r->position, static_cast<uint32_t>(_count));
  if (n) std::memcpy(r->start + r->position, _buffer, n);
  r->position += n;
  return static_cast<int>(n);
}
