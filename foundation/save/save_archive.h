#pragma once
// The archive of named entries of a save game: text entries written and read as streams, and
// byte entries. Entry names compare ignoring case. The archive flattens into one byte image (the
// body of a save file or of a network message) and an image read back gives input streams. The
// script host, the game objects and the level fill and read the entries.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "foundation/text/string.h"

// A byte entry: a block owned by the entry and its signed 32-bit size.
class save_binary_entry_c {
public:
  explicit save_binary_entry_c(const std::string& _name) : name_(_name) {}
  save_binary_entry_c(const save_binary_entry_c&) = delete;
  save_binary_entry_c& operator=(const save_binary_entry_c&) = delete;

  const std::string& getName() const { return name_; }
  uint8_t* getData() { return data_.get(); }
  const uint8_t* getData() const { return data_.get(); }
  int32_t getSize() const { return size_; }

  // A new block of _size bytes (none when _size < 1) holding the first min(old size, _size)
  // bytes of the old one; the size becomes _size.
  void resize(int32_t _size);
  // Grows the entry by _count bytes copied from _bytes. Throws std::length_error when the entry
  // would pass the 32-bit size.
  void append(const void* _bytes, size_t _count);

private:
  std::string name_;
  std::unique_ptr<uint8_t[]> data_;
  int32_t size_ = 0;
};

class save_archive_c {
public:
  // The message of a text entry asked for but not in the archive.
  static const char* const loadErrorText;  // "Can't load game! Critical error!"
  // The message of an image that does not hold what its counts and lengths promise.
  static const char* const badImageText;   // "Can't load game!"
  // Longest entry name an image may carry, in bytes.
  static constexpr size_t MAX_IMAGE_NAME = 511;

  save_archive_c();
  virtual ~save_archive_c();
  save_archive_c(const save_archive_c&) = delete;
  save_archive_c& operator=(const save_archive_c&) = delete;

  // The output stream of that name; the entry is created empty on first use and what is written
  // is added to its end. An input stream of the same name (read from an image) is another entry.
  std::ostream& getOutputStream(const std::string& _name);
  // The input stream of that name: the first one read from an image (or added), which goes on
  // where its last reader stopped. An output stream is never read back through it. Throws
  // std::runtime_error with loadErrorText when there is no input stream of that name.
  std::istream& getInputStream(const std::string& _name);
  // Appends an input stream over _data (which the archive now owns, _length bytes); an entry of
  // the same name is not looked for.
  void addInputStream(const std::string& _name, std::unique_ptr<char[]> _data, size_t _length);
  // The byte entry of that name, created empty on first use.
  save_binary_entry_c& getBinaryEntry(const std::string& _name);
  // The entry's resize.
  static void resizeBinaryEntry(save_binary_entry_c& _entry, int32_t _size) { _entry.resize(_size); }

  // An upper bound of the image's size: 8 plus 28 + N + floor(1.001 L) for every output stream
  // and byte entry (N its name's length, L its text length or size).
  size_t getImageSize() const;
  // Writes the image of the output streams and the byte entries, in the order they were made,
  // into _buffer (at least getImageSize bytes); returns the bytes written.
  size_t writeImage(uint8_t* _buffer) const;
  // Appends the entries of an image of _size bytes: each stream as a new input stream, each byte
  // entry into the entry of its name. Throws std::runtime_error with badImageText, and adds
  // nothing, when a count or length runs past the end or a name is longer than MAX_IMAGE_NAME.
  void readImage(const uint8_t* _image, size_t _size);

  // Whole entries, for tests and the code that copies archives.
  bool hasTextEntry(const std::string& _name) const;
  bool hasBinaryEntry(const std::string& _name) const { return findBinary(_name) != nullptr; }
  // The text of an output stream, else of an input stream (empty when there is none).
  std::string getText(const std::string& _name) const;
  // Replaces the text of an output stream, creating it.
  void setText(const std::string& _name, const std::string& _text);
  // Output streams, then input streams, each in the order made.
  std::vector<std::string> getTextNames() const;
  std::vector<std::string> getBinaryNames() const;
  void clear();

private:
  struct output_s {
    std::string name;
    std::stringstream text;
  };
  // Reads the entry's own block in place.
  class block_buffer_c : public std::streambuf {
  public:
    block_buffer_c(char* _data, size_t _length) { setg(_data, _data, _data + _length); }
  };
  struct input_s {
    input_s(const std::string& _name, std::unique_ptr<char[]> _data, size_t _length)
        : name(_name), data(std::move(_data)), length(_length), buffer(data.get(), length), stream(&buffer) {}
    std::string name;
    std::unique_ptr<char[]> data;
    size_t length;
    block_buffer_c buffer;
    std::istream stream;
  };

  output_s* findOutput(const std::string& _name) const;
  input_s* findInput(const std::string& _name) const;
  save_binary_entry_c* findBinary(const std::string& _name) const;

  std::vector<std::unique_ptr<output_s>> outputs_;
  std::vector<std::unique_ptr<input_s>> inputs_;
  std::vector<std::unique_ptr<save_binary_entry_c>> binaries_;
};
