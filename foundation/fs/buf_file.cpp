/*
 * Holds a whole file in memory and moves typed values in and out of it at aligned positions. On
 * input, the constructor loads the file and closes its handle, so seeks, reads and the extraction
 * operators work on the memory copy alone. On output, the insertion operators and raw writes grow
 * an image that reaches the file system only on close, or on destruction if nobody closed it. Both
 * sides pick a value's alignment by the same rule, the smaller of the current alignment and the
 * value's size, so a stream reads back as written only if both set the same alignments at the same
 * points.
 */
#include "foundation/fs/buf_file.h"

#include <cstdint>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "foundation/fs/load_limits.h"
#include "foundation/text/string.h"

namespace {

// Rounds _value up to a multiple of the power of two _alignment.
uint32_t alignUp(uint32_t _value, uint32_t _alignment) {
  // The mask works only for powers of two: 5 with alignment 4 gives (5 + 3) & ~3 = 8, and 8 stays
  // 8.
  return (_value + _alignment - 1) & ~(_alignment - 1);
}

// Gives 8 for 5 and 1 for 0. The bound on the loop stops at the top bit; one more shift would make
// the value 0 and the loop endless.
uint32_t powerOfTwoAtLeast(uint32_t _n) {
  uint32_t a = 1;
  while (a < _n && a < 0x80000000u) a <<= 1;
  return a;
}

// Where a seek lands: origin 1 from the position, 2 from the size, anything else absolute.
int64_t seekTarget(int _offset, int _origin, uint32_t _position, uint32_t _size) {
  // The sum is formed in 64 bits, so a large offset cannot wrap before the caller clamps it.
  return (_origin == 1 ? int64_t(_position) : _origin == 2 ? int64_t(_size) : 0) + _offset;
}

const char* const finalWriteFailed = "Could not write the whole file ";

}  // namespace

// ---- input ----------------------------------------------------------------------------------

ibuf_file_c::ibuf_file_c(const char* _path, vfs_c* _fs) : ifile_c(_path, _fs) { load(); }
ibuf_file_c::ibuf_file_c(const std::string& _path, vfs_c* _fs) : ibuf_file_c(_path.c_str(), _fs) {}
ibuf_file_c::ibuf_file_c(const boost::filesystem::path& _path, vfs_c* _fs) : ibuf_file_c(_path.string().c_str(), _fs) {}
ibuf_file_c::ibuf_file_c(const char* _path, vfs_c* _fs, uint32_t _maxSize, const char* _kind) : ifile_c(_path, _fs) {
  load(_maxSize, _kind);
}
ibuf_file_c::~ibuf_file_c() = default;

void ibuf_file_c::load(uint32_t _maxSize, const char* _kind) {
  if (!fs_ || !handle_) return;
  position_ = 0;
  int size = fs_->size(handle_);
  size_ = size > 0 ? static_cast<uint32_t>(size) : 0;
  // The handle is closed by the file's destructor when the constructor leaves with the error.
  if (size_ > _maxSize)
    throw std::runtime_error(formatString(TOO_LARGE_TEXT, path_.c_str(), size_, _maxSize, _kind ? _kind : "file").c_str());
  if (size_ > 0) {
    // Whole 64-bit words keep the block aligned for 8-byte access; 9 bytes take (9 + 7) / 8 = 2
    // words.
    buffer_.reset(new uint64_t[(static_cast<size_t>(size_) + 7) / 8]());
    data_ = reinterpret_cast<const uint8_t*>(buffer_.get());
    int got = fs_->read(handle_, buffer_.get(), static_cast<int>(size_));
    // A short or failed read shrinks the size to what arrived, so every later bounds check covers
    // only bytes really loaded.
    size_ = got > 0 ? static_cast<uint32_t>(got) : 0;
  }
  fs_->close(handle_);
  handle_ = 0;
}

int ibuf_file_c::seek(int _offset, int _origin) {
  int64_t p = seekTarget(_offset, _origin, position_, size_);
  if (p < 0) p = 0;
  if (p > size_) p = size_;
  position_ = static_cast<uint32_t>(p);
  return static_cast<int>(position_);
}

int ibuf_file_c::read(void* _buffer, int _count) {
  if (_count <= 0) return 0;
  // Cannot wrap, because every move keeps the position at or below the size.
  uint32_t n = size_ - position_;
  if (static_cast<uint32_t>(_count) < n)
    n = static_cast<uint32_t>(_count);
  else if (static_cast<uint32_t>(_count) > n)
    ranPastEnd_ = true;
  if (n) std::memcpy(_buffer, data_ + position_, n);
  position_ += n;
  return static_cast<int>(n);
}

void ibuf_file_c::setAlignment(uint32_t _n) {
  // Asking for 3 at position 5 sets alignment 4 and moves to 8, or to the end if the file is
  // shorter than that.
  alignment_ = powerOfTwoAtLeast(_n < 1 ? 1 : _n);
  uint64_t p = (uint64_t(position_) + alignment_ - 1) & ~uint64_t(alignment_ - 1);
  position_ = p > size_ ? size_ : static_cast<uint32_t>(p);
}

// The mask needs a power of two, so sizes must be powers of two as well; callers pass 1 and 4.
// With alignment 8 at position 5, a 4-byte value is taken from 8 and a single byte from 5. A value
// that does not fit uses up the rest of the file, so later values fail too instead of reading from
// a wrong place.
const uint8_t* ibuf_file_c::take(uint32_t _size) {
  uint32_t a = alignment_ < _size ? alignment_ : _size;
  uint64_t p = (uint64_t(position_) + a - 1) & ~uint64_t(a - 1);
  if (p + _size > size_) {
    position_ = size_;
    ranPastEnd_ = true;
    return nullptr;
  }
  position_ = static_cast<uint32_t>(p + _size);
  return data_ + p;
}

ibuf_file_c& ibuf_file_c::operator>>(uint8_t& _value) {
  const uint8_t* p = take(1);
  _value = p ? *p : 0;
  return *this;
}

ibuf_file_c& ibuf_file_c::operator>>(int8_t& _value) {
  uint8_t v;
  *this >> v;
  _value = static_cast<int8_t>(v);
  return *this;
}

ibuf_file_c& ibuf_file_c::operator>>(uint32_t& _value) {
  const uint8_t* p = take(4);
  // Assembled byte by byte, lowest first, so the result does not depend on the machine's byte
  // order.
  _value = p ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24 : 0;
  return *this;
}

ibuf_file_c& ibuf_file_c::operator>>(int32_t& _value) {
  uint32_t v;
  *this >> v;
  _value = static_cast<int32_t>(v);
  return *this;
}

ibuf_file_c& ibuf_file_c::operator>>(float& _value) {
  uint32_t v;
  *this >> v;
  std::memcpy(&_value, &v, 4);
  return *this;
}

// An aligned 32-bit length, then the text and its NUL without alignment; a zero length has nothing
// after it. "abc" at position 0 takes 4 + 3 + 1 = 8 bytes. A length that could not be read arrives
// as 0 and gives an empty string, with ranPastEnd_ already set.
ibuf_file_c& ibuf_file_c::operator>>(std::string& _value) {
  int32_t n;
  *this >> n;
  _value.clear();
  if (n == 0) return *this;
  // The text and its NUL must fit, and the NUL must be there.
  if (n < 0 || uint64_t(position_) + uint32_t(n) + 1 > size_ || data_[position_ + uint32_t(n)] != 0) {
    position_ = size_;
    ranPastEnd_ = true;
    return *this;
  }
  _value.assign(reinterpret_cast<const char*>(data_ + position_), static_cast<size_t>(n));
  position_ += uint32_t(n) + 1;
  return *this;
}

// ---- output ---------------------------------------------------------------------------------

obuf_file_c::obuf_file_c(const char* _path, vfs_c* _fs) : ofile_c(_path, _fs) {}
obuf_file_c::obuf_file_c(const std::string& _path, vfs_c* _fs) : obuf_file_c(_path.c_str(), _fs) {}
obuf_file_c::obuf_file_c(const boost::filesystem::path& _path, vfs_c* _fs) : obuf_file_c(_path.string().c_str(), _fs) {}
obuf_file_c::obuf_file_c() : ofile_c(nullptr, nullptr, no_open_t()) {}

// An exception must not leave a destructor, so a failed final write is only logged here; call
// close directly to receive the error.
obuf_file_c::~obuf_file_c() {
  try {
    close();
  } catch (const std::exception& e) {
    writeLoadLine(e.what());
  }
}

void obuf_file_c::close() {
  if (!fs_ || !handle_) return;
  int written = size_ > 0 ? fs_->write(handle_, data(), static_cast<int>(size_)) : 0;
  // Closed before the check, so the handle is released even when the short write throws.
  file_c::close();
  if (written != static_cast<int>(size_)) throw makeFsErrorText(path_, std::string(finalWriteFailed) + std::to_string(written) + " of " + std::to_string(size_) + " bytes written");
}

// The image never shrinks. New words are zero, so gaps left by alignment or by a seek past the end
// are written as zeros.
void obuf_file_c::grow(uint32_t _size) {
  if (_size <= size_) return;
  size_t blocks = (static_cast<size_t>(_size) + 7) / 8;
  if (blocks > storage_.size()) storage_.resize(blocks, 0);
  size_ = _size;
}

int obuf_file_c::seek(int _offset, int _origin) {
  int64_t p = seekTarget(_offset, _origin, position_, size_);
  if (p < 0) p = 0;
  if (p > INT32_MAX) p = INT32_MAX;
  grow(static_cast<uint32_t>(p));
  position_ = static_cast<uint32_t>(p);
  return static_cast<int>(position_);
}

int obuf_file_c::write(const void* _buffer, int _count) {
  if (_count <= 0) return _count < 0 ? 0 : _count;
  uint32_t p = position_;
  // Files stay below 2 GB.
  if (uint64_t(p) + uint32_t(_count) > INT32_MAX) return 0;
  // Seeking first makes room for the bytes; growing may move the storage, so data() is taken only
  // afterwards, and the start is kept in p because the position has moved on.
  seek(static_cast<int>(p + uint32_t(_count)), 0);
  std::memcpy(data() + p, _buffer, static_cast<size_t>(_count));
  return _count;
}

// Only the setting changes here; the position moves up when the next typed value is placed.
void obuf_file_c::setAlignment(uint32_t _n) { alignment_ = powerOfTwoAtLeast(_n < 1 ? 1 : _n); }

// The returned pointer holds only until the image grows again, so the value must be stored at
// once.
uint8_t* obuf_file_c::place(uint32_t _size) {
  uint32_t a = alignment_ < _size ? alignment_ : _size;
  uint32_t p = alignUp(position_, a);
  if (uint64_t(p) + _size > INT32_MAX) {
    // Beyond the largest file: the value goes nowhere.
    static uint64_t sink;
    // The position and size stay as they were, and the 8 bytes of the sink are enough for the 1-
    // and 4-byte values stored through it.
    return reinterpret_cast<uint8_t*>(&sink);
  }
  seek(static_cast<int>(p + _size), 0);
  return data() + p;
}

obuf_file_c& obuf_file_c::operator<<(uint8_t _value) {
  *place(1) = _value;
  return *this;
}

obuf_file_c& obuf_file_c::operator<<(int8_t _value) { return *this << static_cast<uint8_t>(_value); }

obuf_file_c& obuf_file_c::operator<<(uint32_t _value) {
  uint8_t* p = place(4);
  p[0] = uint8_t(_value);
  p[1] = uint8_t(_value >> 8);
  p[2] = uint8_t(_value >> 16);
  p[3] = uint8_t(_value >> 24);
  return *this;
}

obuf_file_c& obuf_file_c::operator<<(int32_t _value) { return *this << static_cast<uint32_t>(_value); }

obuf_file_c& obuf_file_c::operator<<(float _value) {
  uint32_t v;
  std::memcpy(&v, &_value, 4);
  return *this << v;
}

obuf_file_c& obuf_file_c::operator<<(const std::string& _value) {
  *this << static_cast<int32_t>(_value.size());
  // The extra byte is the NUL that c_str() guarantees. An empty string is its zero length alone,
  // as the reader expects.
  if (!_value.empty()) write(_value.c_str(), static_cast<int>(_value.size()) + 1);
  return *this;
}

obuf_file_c& obuf_file_c::operator<<(const char* _value) { return *this << std::string(_value ? _value : ""); }
