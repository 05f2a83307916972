#pragma once
// Reading an image or texture from an open file without moving its read position.

#include <cstddef>

#include "foundation/fs/buf_file.h"

// Calls `_read(data, size, path)` on the whole file and puts the read position back where it was,
// also when the call throws.
template <typename read_t>
auto readWholeFile(ibuf_file_c& _file, read_t _read) -> decltype(_read(_file.data(), size_t(0), _file.getPath())) {
  const int position = _file.tell();
  try {
    auto result = _read(_file.data(), size_t(_file.size()), _file.getPath());
    _file.seek(position, 0);
    return result;
  } catch (...) {
    _file.seek(position, 0);
    throw;
  }
}
