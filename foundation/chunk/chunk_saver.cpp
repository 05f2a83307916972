#include "foundation/chunk/chunk_saver.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/fs/mem_fs.h"

namespace {

const uint32_t headerSize = 8;

uint32_t makeTag(const char* _tag) {
  uint32_t tag = 0;
  for (int i = 0; i < 4 && _tag && _tag[i]; ++i) tag |= uint32_t(static_cast<uint8_t>(_tag[i])) << (8 * i);
  return tag;
}

void putU32(uint8_t* _out, uint32_t _value) {
  for (int i = 0; i < 4; ++i) _out[i] = static_cast<uint8_t>(_value >> (8 * i));
}

uint32_t getU32(const uint8_t* _in) {
  return uint32_t(_in[0]) | uint32_t(_in[1]) << 8 | uint32_t(_in[2]) << 16 | uint32_t(_in[3]) << 24;
}

int clampPosition(uint64_t _position) { return static_cast<int>(std::min<uint64_t>(_position, INT_MAX)); }

}  // namespace

CChunkSaver::CChunkSaver() = default;

CChunkSaver::~CChunkSaver() { close(); }

bool CChunkSaver::open(int _mode, const char* _path) {
  close();
  path_ = _path ? _path : "";
  depth_ = -1;
  skipped_ = 0;
  // Without a file system the file would silently be neither written nor read.
  if (!vfs_c::getCurrent()) return false;
  try {
    if (_mode == chunk_write) {
      output_.reset(new ofs_file_c(path_, vfs_c::getCurrent()));
    } else if (_mode == chunk_read) {
      input_.reset(new ifs_file_c(path_, vfs_c::getCurrent()));
    } else {
      return false;
    }
  } catch (const boost::filesystem::filesystem_error&) {
    return false;
  }
  mode_ = _mode;
  return true;
}

bool CChunkSaver::openBuffer(int _mode, const void* _block, uint32_t _size) {
  close();
  path_.clear();
  depth_ = -1;
  skipped_ = 0;
  if (_mode == chunk_write) {
    output_.reset(new ofs_file_c());
  } else if (_mode == chunk_read) {
    if (!_block || _size == 0) return false;
    try {
      mem_fs_c block(static_cast<const uint8_t*>(_block), _size);
      input_.reset(new ifs_file_c(formatString("0,%u", _size), &block));
    } catch (const boost::filesystem::filesystem_error&) {
      return false;
    }
  } else {
    return false;
  }
  mode_ = _mode;
  return true;
}

void CChunkSaver::close() {
  endRecords();
  output_.reset();
  input_.reset();
  mode_ = chunk_closed;
}

bool CChunkSaver::beginChunk(const char* _tag) { return process(op_begin, _tag); }

void CChunkSaver::endChunk() { process(op_end); }

void CChunkSaver::beginRecords(const char* _tag) {
  recordTag_ = mode_ == chunk_read && skipped_ == 0 && !insideMissing() ? makeTag(_tag) : 0;
  recordDepth_ = depth_;
  recordStart_ = noRecord;
}

void CChunkSaver::endRecords() {
  recordTag_ = 0;
  recordStart_ = noRecord;
}

void CChunkSaver::value(const char* _tag, uint32_t _size, void* _data) { process(op_value, _tag, _size, _data); }

void CChunkSaver::stringValue(const char* _tag, std::string& _string) {
  process(op_value, _tag, 0, &_string, string_std);
}

void CChunkSaver::textValue(const char* _tag, string_c& _string) {
  process(op_value, _tag, 0, &_string, string_engine);
}

bool CChunkSaver::process(int _operation, const char* _tag, uint32_t _size, void* _data, int _stringMode) {
  return apply(_operation, makeTag(_tag), _size, _data, _stringMode);
}

bool CChunkSaver::apply(int _operation, uint32_t _tag, uint32_t _size, void* _data, int _stringMode) {
  if (mode_ == chunk_closed) return true;

  if (_operation == op_end) {
    if (skipped_ > 0) {
      --skipped_;
    } else if (depth_ >= 0) {
      if (mode_ == chunk_write) writeEnd();
      else readEnd();
      --depth_;
    }
    return true;
  }

  if (_operation == op_begin) {
    // Inside a missing chunk, or beyond the level table, a begin opens nothing; its end closes
    // nothing, so the depth stays balanced.
    if (skipped_ > 0 || (mode_ == chunk_read && insideMissing()) || depth_ + 1 >= maxLevels) {
      ++skipped_;
      return false;
    }
    if (mode_ == chunk_write) {
      writeBegin(_tag);
      return true;
    }
    return readBegin(_tag);
  }

  if (_operation == op_value && skipped_ == 0) {
    if (_stringMode != string_none) {
      // Both string kinds are standard strings underneath.
      std::string& text = _stringMode == string_engine ? *static_cast<string_c*>(_data) : *static_cast<std::string*>(_data);
      if (mode_ == chunk_write) writeValue(_tag, static_cast<uint32_t>(text.size() + 1), text.c_str());
      else readText(_tag, text);
    } else if (mode_ == chunk_write) {
      writeValue(_tag, _size, _data);
    } else {
      readValue(_tag, _size, _data);
    }
  }
  return true;
}

void CChunkSaver::writeBegin(uint32_t _tag) {
  uint8_t header[headerSize];
  putU32(header, _tag);
  putU32(header + 4, lengthPlaceholder);
  output_->write(header, headerSize);
  ++depth_;
  levels_[depth_] = level_s{static_cast<uint32_t>(output_->tell()) - 4, false, 0};
}

void CChunkSaver::writeEnd() {
  int end = output_->tell();
  uint32_t start = levels_[depth_].start;
  uint8_t length[4];
  putU32(length, static_cast<uint32_t>(end) - start - 4);
  output_->seek(static_cast<int>(start), 0);
  output_->write(length, 4);
  output_->seek(end, 0);
}

void CChunkSaver::writeValue(uint32_t _tag, uint32_t _size, const void* _data) {
  uint8_t header[headerSize];
  putU32(header, _tag);
  putU32(header + 4, _size);
  output_->write(header, headerSize);
  if (_size > 0 && _data) {
    output_->write(_data, static_cast<int>(_size));
  } else if (_size > 0) {
    // No data given: the body is zeros, so the length stays true.
    output_->seek(static_cast<int>(_size), 1);
  }
}

bool CChunkSaver::findChunk(uint32_t _tag) {
  uint64_t rangeStart, rangeEnd;
  parentRange(rangeStart, rangeEnd);
  bool inRecord = false;
  if (findInRecords(_tag, rangeEnd, inRecord)) return inRecord;

  // The chunks are normally read in the order they were written: look where the stream stands,
  // but only inside the parent's body. After a group's last child the stream stands on the header
  // of the group's next sibling, which must not be taken for a child of the group.
  return locateChunk(_tag, static_cast<uint32_t>(input_->tell()), 0);
}

void CChunkSaver::parentRange(uint64_t& _start, uint64_t& _end) const {
  const uint64_t fileSize = static_cast<uint32_t>(input_->size());
  _start = 0;
  _end = fileSize;
  if (depth_ >= 0) {
    _start = levels_[depth_].start;
    _end = std::min<uint64_t>(_start + levels_[depth_].length, fileSize);
  }
}

bool CChunkSaver::enterChunkAt(uint64_t _at) {
  pendingLength_ = getU32(input_->data() + _at + 4);
  input_->seek(clampPosition(_at + headerSize), 0);
  return true;
}

bool CChunkSaver::locateChunk(uint32_t _tag, uint64_t _hint, uint64_t _notBefore) {
  // Headers are looked at in the memory copy; the file's position moves only when a chunk is found.
  const uint8_t* data = input_->data();
  uint64_t rangeStart, rangeEnd;
  parentRange(rangeStart, rangeEnd);
  if (_hint >= rangeStart && _hint + headerSize <= rangeEnd && getU32(data + _hint) == _tag) return enterChunkAt(_hint);

  // Otherwise scan the parent's body. Every step moves at least one header forward, so a damaged
  // length ends the scan instead of holding it in place.
  for (uint64_t at = rangeStart; at + headerSize <= rangeEnd; at += uint64_t(headerSize) + getU32(data + at + 4)) {
    if (at >= _notBefore && getU32(data + at) == _tag) return enterChunkAt(at);
  }
  return false;
}

bool CChunkSaver::findInRecords(uint32_t _tag, uint64_t _rangeEnd, bool& _found) {
  if (recordTag_ == 0 || depth_ != recordDepth_) return false;
  if (recordStart_ == noRecord && _tag != recordTag_) return false;  // before the first record: as usual
  const uint8_t* data = input_->data();
  auto next = [&](uint64_t _at) { return _at + headerSize + getU32(data + _at + 4); };
  auto take = [&](uint64_t _at) { return _found = enterChunkAt(_at); };
  _found = false;
  if (recordStart_ == pastRecords) return true;
  if (_tag != recordTag_) {
    // Inside the current record: from its first chunk up to the next record.
    for (uint64_t at = next(recordStart_); at + headerSize <= _rangeEnd && getU32(data + at) != recordTag_; at = next(at))
      if (getU32(data + at) == _tag) return take(at);
    return true;
  }
  // The next record: the first chunk of the record tag after the current record's first chunk.
  uint64_t at = recordStart_ == noRecord ? (depth_ >= 0 ? levels_[depth_].start : 0) : next(recordStart_);
  for (; at + headerSize <= _rangeEnd; at = next(at))
    if (getU32(data + at) == _tag) {
      recordStart_ = at;
      return take(at);
    }
  recordStart_ = pastRecords;
  return true;
}

bool CChunkSaver::enterLevel(bool _found) {
  ++depth_;
  levels_[depth_] = _found ? level_s{static_cast<uint32_t>(input_->tell()), false, pendingLength_} : level_s{0, true, 0};
  return _found;
}

bool CChunkSaver::readBegin(uint32_t _tag) {
  return enterLevel(findChunk(_tag));
}

void CChunkSaver::readEnd() {
  if (depth_ == recordDepth_) endRecords();
  const level_s& level = levels_[depth_];
  if (!level.missing) input_->seek(clampPosition(uint64_t(level.start) + level.length), 0);
}

void CChunkSaver::readValue(uint32_t _tag, uint32_t _size, void* _data) {
  if (insideMissing() || !findChunk(_tag)) return;
  const uint32_t n = std::min(_size, pendingLength_);
  if (n == 0 || !_data) return;
  // A chunk cut short by the end of the file: the bytes it lacks read as zeros, as every read of
  // the buffered file past its end does, instead of leaving the destination's old bytes behind.
  const uint32_t available = static_cast<uint32_t>(input_->size()) - static_cast<uint32_t>(input_->tell());
  const uint32_t present = std::min(n, available);
  if (present > 0) input_->read(_data, static_cast<int>(present));
  std::memset(static_cast<uint8_t*>(_data) + present, 0, n - present);
}

void CChunkSaver::readText(uint32_t _tag, std::string& _text) {
  if (insideMissing() || !findChunk(_tag)) return;
  // The text ends at its NUL, and never beyond its chunk or the file.
  const uint32_t position = static_cast<uint32_t>(input_->tell());
  const uint32_t n = std::min(pendingLength_, static_cast<uint32_t>(input_->size()) - position);
  const char* text = reinterpret_cast<const char*>(input_->data()) + position;
  _text.assign(text, std::find(text, text + n, '\0'));
  input_->seek(static_cast<int>(position + n), 0);
}

bool CChunkSaver::beginNextChunk(const char* _tag) {
  if (mode_ != chunk_read) return beginChunk(_tag);
  if (skipped_ > 0 || insideMissing() || depth_ + 1 >= maxLevels) {
    ++skipped_;
    return false;
  }
  // After the previous sibling the stream stands on the next header. A value read short of its
  // chunk leaves the position inside that chunk: then the first match at or after it is taken.
  const uint64_t from = static_cast<uint32_t>(input_->tell());
  const bool found = locateChunk(makeTag(_tag), from, from);
  return enterLevel(found);
}

std::unique_ptr<ifs_file_c> CChunkSaver::openChunkBody() {
  if (mode_ != chunk_read || skipped_ > 0 || depth_ < 0 || levels_[depth_].missing) return nullptr;
  const uint64_t fileSize = static_cast<uint32_t>(input_->size());
  const uint64_t start = std::min<uint64_t>(levels_[depth_].start, fileSize);
  const uint64_t end = std::min<uint64_t>(start + levels_[depth_].length, fileSize);
  // Filler in front of the body puts it at the same offset modulo the alignment as in the stream;
  // a whole filler block stands in for none, so that the copy is never empty.
  const uint32_t alignment = input_->getAlignment();
  uint32_t filler = static_cast<uint32_t>(start % alignment);
  if (filler == 0) filler = alignment;
  std::vector<uint8_t> block(filler + (end - start), 0);
  std::memcpy(block.data() + filler, input_->data() + start, static_cast<size_t>(end - start));
  mem_fs_c blockFs(static_cast<const uint8_t*>(block.data()), static_cast<uint32_t>(block.size()));
  std::unique_ptr<ifs_file_c> body(new ifs_file_c(formatString("0,%u", static_cast<uint32_t>(block.size())), &blockFs));
  body->seek(static_cast<int>(filler), 0);
  return body;
}
