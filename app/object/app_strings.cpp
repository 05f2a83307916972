#include "app/object/app_strings.h"

#include <climits>
#include <cstdint>
#include <iostream>
#include <stdexcept>

#include "foundation/fs/vfs.h"
#include "foundation/text/told_line.h"
#include "foundation/text/wide_stream.h"

namespace {

bool isBlank(char16_t _c) { return _c == u' ' || (_c >= u'\t' && _c <= u'\r'); }

// The decimal number at the start of the text as the C library reads it: leading blanks, an
// optional sign, then digits up to the first other unit; no digits give 0. Values beyond the
// int range are held at its ends.
int readId(const std::u16string& _text) {
  size_t i = 0;
  while (i < _text.size() && isBlank(_text[i])) ++i;
  bool negative = false;
  if (i < _text.size() && (_text[i] == u'+' || _text[i] == u'-')) negative = _text[i++] == u'-';
  int64_t value = 0;
  for (; i < _text.size() && _text[i] >= u'0' && _text[i] <= u'9'; ++i) {
    if (value <= int64_t(INT_MAX) + 1) value = value * 10 + (_text[i] - u'0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

}  // namespace

bool app_strings_c::parseLine(const std::u16string& _line, int& _id, wstring_c& _text) {
  if (_line.empty()) return false;
  const size_t open = _line.find(u'[');
  if (open == std::u16string::npos) return false;
  const size_t comma = _line.find(u',', open + 1);
  if (comma == std::u16string::npos) return false;
  const size_t close = _line.find(u']', comma + 1);
  if (close == std::u16string::npos) return false;
  _id = readId(_line.substr(comma + 1, close - comma - 1));
  _text = _line.substr(close + 1);
  return true;
}

void app_strings_c::load(vfs_c* _fs, const char* _path) {
  clear();
  path_ = _path ? _path : "";
  if (_fs && _path) {
    long long bytes = 0;
    try {
      const int handle = _fs->open(_path, mode_read);
      bytes = _fs->size(handle);
      _fs->close(handle);
    } catch (const std::exception&) {
      // A file that does not open is read as before: the stream finds it missing.
    }
    if (bytes > 0 && uint64_t(bytes) > maxFileBytes) {
      std::cerr << formatString(tooLargeLine, path_.c_str(), bytes).c_str() << std::endl;
      return;
    }
  }
  w_ifs_stream_c in(_path, _fs);
  wstring_c line;
  while (in && in.getline(line)) {
    int id = 0;
    wstring_c text;
    if (!parseLine(line, id, text) || id <= 0) continue;
    if (!strings_.emplace(id, text).second)
      throw std::runtime_error(formatString(notUniqueError, id).c_str());
  }
}

const wstring_c& app_strings_c::getStr(int _id) const {
  auto it = strings_.find(_id);
  if (it == strings_.end()) {
    reportMissing(_id);
    throw std::runtime_error(wrongIdError);
  }
  return it->second;
}

const char16_t* app_strings_c::findString(int _id) const {
  auto it = strings_.find(_id);
  if (it != strings_.end()) return it->second.c_str();
  reportMissing(_id);
  return nullptr;
}

void app_strings_c::reportMissing(int _id) const {
  // Id 0 and below is how the data says "no text".
  if (_id <= 0 || reported_.count(_id) != 0) return;
  if (reported_.size() >= maxReportedIds) {
    if (!tooManyTold_) {
      tooManyTold_ = true;
      std::cerr << formatString(tooManyMissingLine, toldText(path_).c_str(), unsigned(maxReportedIds)).c_str() << std::endl;
    }
    return;
  }
  reported_.insert(_id);
  std::cerr << formatString(missingLine, toldText(path_).c_str(), _id).c_str() << std::endl;
}
