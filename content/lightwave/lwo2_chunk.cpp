/*
 * Cuts an in-memory file into nested, size-prefixed chunks and decodes big-endian values from
 * them. openFile checks the outer chunk against the file length, and nextChild then cuts each
 * child from what its parent has left. Fixed-width reads go through skip, which keeps position
 * plus bytes left equal to the size. A read past the end spends that cursor and later reads give
 * zero, so a caller can decode a whole record and test hasFailed once afterwards.
 */
#include "content/lightwave/lwo2_chunk.h"

#include <cstring>
#include <iostream>

#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "foundation/text/told_line.h"

namespace {

// Static because getFileName returns a reference, and a default-made cursor has no shared name to
// refer to.
const std::string& emptyName() {
  static const std::string empty;
  return empty;
}

// The four bytes in file order, the same value lwo2Tag gives for their characters.
uint32_t tagAt(const uint8_t* _p) {
  return uint32_t(_p[0]) | uint32_t(_p[1]) << 8 | uint32_t(_p[2]) << 16 | uint32_t(_p[3]) << 24;
}

}  // namespace

lwo2_chunk_c::lwo2_chunk_c(std::shared_ptr<const std::string> _fileName, uint32_t _tag, const uint8_t* _body,
                           uint32_t _size)
    : fileName_(std::move(_fileName)), tag_(_tag), body_(_body), size_(_size), left_(_size) {}

lwo2_chunk_c lwo2_chunk_c::openFile(const uint8_t* _data, size_t _size, const std::string& _fileName) {
  if (!_data || _size < CHUNK_HEADER) return lwo2_chunk_c();
  // Read the header through a cursor over the whole file, then check that the chunk fits.
  lwo2_chunk_c whole(std::make_shared<const std::string>(_fileName), 0, _data,
                     _size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(_size));
  const uint32_t tag = whole.readID4();
  const uint32_t size = whole.readU4();
  // Summed in 64 bits, since a declared size near the 32-bit maximum would wrap and seem to fit. A
  // size of 5 needs 8 + 5 + 1 = 14 bytes.
  const uint64_t needed = uint64_t(CHUNK_HEADER) + size + (size & 1u);
  if (needed > _size) return lwo2_chunk_c();
  return lwo2_chunk_c(whole.fileName_, tag, _data + CHUNK_HEADER, size);
}

size_t lwo2FileSize(const ifs_file_c& _file) { return _file.size() < 0 ? 0 : size_t(_file.size()); }

lwo2_chunk_c lwo2_chunk_c::openFile(const ifs_file_c& _file) {
  return openFile(_file.data(), _file.size() < 0 ? 0 : size_t(_file.size()), _file.getPath());
}

const std::string& lwo2_chunk_c::getFileName() const { return fileName_ ? *fileName_ : emptyName(); }

lwo2_chunk_c lwo2_chunk_c::nextChunk() { return nextChild(CHUNK_HEADER); }

lwo2_chunk_c lwo2_chunk_c::nextSubChunk() { return nextChild(SUB_CHUNK_HEADER); }

lwo2_chunk_c lwo2_chunk_c::nextChild(uint32_t _headerSize) {
  if (left_ < _headerSize) return lwo2_chunk_c();
  const uint8_t* header = body_ + position_;
  const uint32_t tag = tagAt(header);
  uint32_t size;
  if (_headerSize == CHUNK_HEADER)
    size = uint32_t(header[4]) << 24 | uint32_t(header[5]) << 16 | uint32_t(header[6]) << 8 | header[7];
  else
    size = uint32_t(header[4]) << 8 | header[5];
  const uint64_t whole = uint64_t(_headerSize) + size + (size & 1u);
  // Returning before the position moves leaves the parent as it was; the empty child's size of 0
  // ends the caller's loop.
  if (whole > left_) return lwo2_chunk_c();
  // The child gets the size without the pad byte, while the parent steps over both: a sub-chunk of
  // size 3 advances it by 6 + 3 + 1 = 10.
  lwo2_chunk_c child(fileName_, tag, header + _headerSize, size);
  position_ += static_cast<uint32_t>(whole);
  left_ -= static_cast<uint32_t>(whole);
  return child;
}

void lwo2_chunk_c::fail() {
  if (!failed_) {
    failed_ = true;
    writeLoadLine(makeFsError(toldText(getFileName()), end_of_file).what());
  }
  // Only this cursor is spent. Its parent moved past it when handing it out, so the following
  // siblings can still be read.
  position_ = size_;
  left_ = 0;
}

const uint8_t* lwo2_chunk_c::skip(uint32_t _count) {
  if (_count > left_) {
    fail();
    return nullptr;
  }
  const uint8_t* at = body_ + position_;
  position_ += _count;
  left_ -= _count;
  return at;
}

uint8_t lwo2_chunk_c::readU1() {
  const uint8_t* p = read(1);
  return p ? p[0] : 0;
}

uint16_t lwo2_chunk_c::readU2() {
  const uint8_t* p = read(2);
  return p ? uint16_t(p[0] << 8 | p[1]) : 0;
}

int16_t lwo2_chunk_c::readI2() { return static_cast<int16_t>(readU2()); }

uint32_t lwo2_chunk_c::readU4() {
  const uint8_t* p = read(4);
  return p ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3] : 0;
}

uint32_t lwo2_chunk_c::readID4() {
  const uint8_t* p = read(4);
  return p ? tagAt(p) : 0;
}

float lwo2_chunk_c::readF4() {
  // The bits are copied unchanged, so NaN and infinity from the file reach the caller.
  const uint32_t bits = readU4();
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

uint32_t lwo2_chunk_c::readVX() {
  const uint32_t first = readU2();
  // Bytes 00 05 give 5; bytes FF 01 00 00 take the long form and give 0x010000, or 65536.
  if (first < 0xFF00u) return first;
  const uint32_t second = readU2();
  // Without this, a long index cut off after its first half would pass for a valid number.
  if (failed_) return 0;
  return (first << 16 | second) & 0x00FFFFFFu;
}

vec3_c lwo2_chunk_c::readVEC12() {
  const float x = readF4();
  const float y = readF4();
  const float z = readF4();
  if (failed_) return vec3_c(0.0f, 0.0f, 0.0f);
  return vec3_c(x, y, z);
}

std::string lwo2_chunk_c::readS0() {
  if (left_ == 0) {
    fail();
    return std::string();
  }
  const uint8_t* start = body_ + position_;
  const void* end = std::memchr(start, 0, left_);
  if (!end) {
    fail();
    return std::string();
  }
  const uint32_t length = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - start);
  std::string text(reinterpret_cast<const char*>(start), length);
  // Text and terminator, rounded up to an even count; the pad may be the chunk's own pad byte,
  // which lies outside the body, so the advance stops at the end of the chunk.
  uint32_t advance = length + 1;
  // "AB" takes 3 bytes with its terminator and advances 4; "ABC" takes exactly 4.
  if (advance & 1u) ++advance;
  if (advance > left_) advance = left_;
  position_ += advance;
  left_ -= advance;
  return text;
}

std::string lwo2_chunk_c::readImageFileName() {
  std::string name = readS0();
  const std::string::size_type colon = name.find(':');
  if (colon != std::string::npos) name.erase(0, colon + 1);
  // lwo2BareFileName looks for backslashes only and relies on this conversion.
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}
