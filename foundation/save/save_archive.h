#pragma once
// The archive of named entries of a save game: text entries written and read as streams, and
// byte entries. Entry names compare ignoring case. The mission state stores the archive in its
// save files; the script host and the game objects fill and read the entries.

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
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

  save_archive_c() = default;
  virtual ~save_archive_c() = default;
  save_archive_c(const save_archive_c&) = delete;
  save_archive_c& operator=(const save_archive_c&) = delete;

  // The stream that writes the text entry of that name; the entry is created empty on first use
  // and what is written is added to its end.
  std::ostream& getOutputStream(const std::string& _name);
  // The stream that reads the text entry of that name from its start; throws std::runtime_error
  // with loadErrorText when there is no such entry.
  std::istream& getInputStream(const std::string& _name);
  // The byte entry of that name, created empty on first use.
  save_binary_entry_c& getBinaryEntry(const std::string& _name);

  // Whole entries, for the code that stores the archive in a file and loads it back.
  bool hasTextEntry(const std::string& _name) const { return texts_.count(_name) != 0; }
  bool hasBinaryEntry(const std::string& _name) const { return binaries_.count(_name) != 0; }
  // The text of an entry (empty when there is none).
  std::string getText(const std::string& _name) const;
  // Replaces the text of an entry, creating it.
  void setText(const std::string& _name, const std::string& _text);
  std::vector<std::string> getTextNames() const;
  std::vector<std::string> getBinaryNames() const;
  void clear();

private:
  std::map<std::string, std::stringstream, nocase_less_c> texts_;
  std::map<std::string, std::unique_ptr<save_binary_entry_c>, nocase_less_c> binaries_;
};
