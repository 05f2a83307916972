#pragma once
// Buffered files: a whole file read into memory, or built in memory and written in one piece,
// with typed values on aligned positions. Reading past the end yields zeros, never an error.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/fs/file.h"

class ibuf_file_c : public ifile_c {
public:
  // Opens, loads the whole file and closes it; afterwards the object is a memory copy.
  ibuf_file_c(const char* _path, vfs_c* _fs = vfs_c::getCurrent());
  ibuf_file_c(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent());
  ibuf_file_c(const boost::filesystem::path& _path, vfs_c* _fs = vfs_c::getCurrent());
  // The same for a reader that takes at most _maxSize bytes of a file of its _kind ("script"):
  // a larger file is refused from its size before any of it is read, with std::runtime_error
  // TOO_LARGE_TEXT (the path, the file's size, the bound, the kind).
  ibuf_file_c(const char* _path, vfs_c* _fs, uint32_t _maxSize, const char* _kind);
  static constexpr const char* TOO_LARGE_TEXT = "%s holds %u bytes, more than the %u bytes a %s may hold";
  ~ibuf_file_c() override;

  int size() const override { return static_cast<int>(size_); }
  int tell() const override { return static_cast<int>(position_); }
  // Origin 0, 1, 2 (any other: absolute); the result is clamped to [0, size].
  int seek(int _offset, int _origin) override;
  // Copies min(size - position, count) bytes; no alignment.
  int read(void* _buffer, int _count) override;

  const uint8_t* data() const { return data_; }
  // True once a read wanted more bytes than the file had left (it got zeros or fewer bytes): a
  // record that runs past the end, as in a file cut short.
  bool ranPastEnd() const { return ranPastEnd_; }
  uint32_t getAlignment() const { return alignment_; }
  // The smallest power of two not below max(n, 1); the position moves up to a multiple of it.
  void setAlignment(uint32_t _n);

  ibuf_file_c& operator>>(uint8_t& _value);
  ibuf_file_c& operator>>(int8_t& _value);
  ibuf_file_c& operator>>(int32_t& _value);
  ibuf_file_c& operator>>(uint32_t& _value);
  ibuf_file_c& operator>>(float& _value);
  ibuf_file_c& operator>>(std::string& _value);

protected:
  // The aligned position of a value of natural size _size, or null at the end (position to end).
  const uint8_t* take(uint32_t _size);

  std::unique_ptr<uint64_t[]> buffer_;
  const uint8_t* data_ = nullptr;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
  uint32_t alignment_ = 1;
  bool ranPastEnd_ = false;

private:
  void load(uint32_t _maxSize = UINT32_MAX, const char* _kind = nullptr);
};

class obuf_file_c : public ofile_c {
public:
  // Creates the file now; the image starts empty and is written when the object is closed or
  // destroyed.
  obuf_file_c(const char* _path, vfs_c* _fs = vfs_c::getCurrent());
  obuf_file_c(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent());
  obuf_file_c(const boost::filesystem::path& _path, vfs_c* _fs = vfs_c::getCurrent());
  // An image in memory only, read back through data and size.
  obuf_file_c();
  // Writes the image like close; a failure goes to the error stream.
  ~obuf_file_c() override;

  int size() const override { return static_cast<int>(size_); }
  int tell() const override { return static_cast<int>(position_); }
  // Origin 1 relative, 2 from the size, else absolute; negative gives 0; beyond the size grows.
  int seek(int _offset, int _origin) override;
  int write(const void* _buffer, int _count) override;
  void flush() override {}
  // Writes the image [0, size) with one write and closes the file. Throws filesystem_error when
  // the write comes up short; the handle is closed either way.
  void close() override;

  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(storage_.data()); }
  uint8_t* data() { return reinterpret_cast<uint8_t*>(storage_.data()); }
  uint32_t getAlignment() const { return alignment_; }
  void setAlignment(uint32_t _n);

  obuf_file_c& operator<<(uint8_t _value);
  obuf_file_c& operator<<(int8_t _value);
  obuf_file_c& operator<<(int32_t _value);
  obuf_file_c& operator<<(uint32_t _value);
  obuf_file_c& operator<<(float _value);
  obuf_file_c& operator<<(const std::string& _value);
  obuf_file_c& operator<<(const char* _value);

protected:
  // Moves to the aligned position of a value of natural size _size, grows the image and returns
  // where to store it.
  uint8_t* place(uint32_t _size);

  std::vector<uint64_t> storage_;
  uint32_t position_ = 0;
  uint32_t size_ = 0;
  uint32_t alignment_ = 1;

private:
  void grow(uint32_t _size);
};

// Every byte of a loaded file as text.
inline std::string toText(const ibuf_file_c& _file) {
  return _file.data() ? std::string(reinterpret_cast<const char*>(_file.data()), _file.size()) : std::string();
}
