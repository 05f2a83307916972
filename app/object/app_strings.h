#pragma once
// The program's localised texts, looked up by numeric id. "strings.txt" holds one entry a line:
//     [key,id]text
// The key is ignored; the text runs from the first "]" after the comma to the end of the line.

#include <map>
#include <set>
#include <string>

#include "foundation/text/string.h"

class vfs_c;

class app_strings_c {
public:
  static constexpr const char* fileName = "strings.txt";
  static constexpr const char* notUniqueError = "app_c::loadAppStrings() not unique ID: %d";
  static constexpr const char* wrongIdError = "app_c::getStr() wrong _id";
  // The texts are kept as wide strings in a table, several times the bytes of their lines: a
  // larger file is refused from its size with tooLargeLine (the file, its bytes) and read as a
  // missing one.
  static constexpr size_t maxFileBytes = size_t(16) << 20;
  static constexpr const char* tooLargeLine =
      "%s: the file holds %lld bytes, more than the 16777216 a strings file may hold; its texts are not read";

  // Re-reads the file through _fs, starting from an empty table. A file that cannot be opened, or
  // one larger than maxFileBytes, leaves the table empty; malformed lines and ids of 0 or below are skipped; an id met twice
  // throws std::runtime_error notUniqueError.
  void load(vfs_c* _fs, const char* _path = fileName);
  // One line of the file: false when it is malformed.
  static bool parseLine(const std::u16string& _line, int& _id, wstring_c& _text);

  // Throws std::runtime_error wrongIdError for an id not in the table.
  const wstring_c& getStr(int _id) const;
  // Null for an id not in the table.
  const char16_t* findString(int _id) const;
  // Both write one line to the error stream the first time they are asked for an id above 0
  // that the table lacks (missingLine with the file and the id), so that a blank text on screen
  // can be traced to the file. A script may ask for any int: at most maxReportedIds ids are
  // remembered and named (some 48 KiB); past them one line (tooManyMissingLine) says that further
  // ones are not named, and they are not remembered.
  static constexpr const char* missingLine = "%s: no text with id %d";
  static constexpr size_t maxReportedIds = 1024;
  static constexpr const char* tooManyMissingLine =
      "%s: more than %u text ids the file lacks were asked for; further ones are not named";

  const std::map<int, wstring_c>& getStrings() const { return strings_; }
  void clear() {
    strings_.clear();
    reported_.clear();
    tooManyTold_ = false;
  }

private:
  void reportMissing(int _id) const;

  std::map<int, wstring_c> strings_;
  std::string path_ = fileName;
  mutable std::set<int> reported_;
  mutable bool tooManyTold_ = false;
};
