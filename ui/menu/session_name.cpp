/*
 * Packs a name and four integers into one session string and reads them back. encode joins the
 * cleaned name and the numbers with separators; serverName and parse both cut the name at the
 * first separator. cutCharacters stands apart and shortens UTF-8 text.
 */
#include "ui/menu/session_name.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace session_name {

namespace {

constexpr size_t SEPARATOR_SIZE = 2;

// Scans one "%i" integer at _text; false when there is none. Values beyond an int are held to
// its range.
bool scanInteger(const char* _text, const char** _end, int& _out) {
  errno = 0;
  char* end = nullptr;
  // Base 0 accepts prefixes as "%i" does: "0x1F" gives 31 and "010" gives 8.
  const long value = std::strtol(_text, &end, 0);
  if (end == _text) return false;
  *_end = end;
  if (value > INT_MAX) _out = INT_MAX;
  else if (value < INT_MIN) _out = INT_MIN;
  else _out = int(value);
  return true;
}

}  // namespace

std::string clean(const std::string& _name) {
  std::string out;
  out.reserve(_name.size());
  for (size_t i = 0; i < _name.size(); ++i) {
    if (_name.compare(i, SEPARATOR_SIZE, SEPARATOR) == 0) {
      out += ' ';
      // Together with the loop's own step this passes both separator bytes, so one space replaces
      // the pair.
      ++i;
    } else {
      out += _name[i];
    }
  }
  return out;
}

std::string cutCharacters(const std::string& _text, size_t _count) {
  size_t characters = 0;
  for (size_t i = 0; i < _text.size(); ++i) {
    // A byte that does not continue a character starts the next one.
    if ((static_cast<unsigned char>(_text[i]) & 0xC0) != 0x80) {
      // Cutting only where a character starts keeps multi-byte characters whole: with _count 1, a
      // two-byte letter followed by "a" returns both bytes of the letter.
      if (characters == _count) return _text.substr(0, i);
      ++characters;
    }
  }
  return _text;
}

std::string encode(const std::string& _name, const values_s& _values) {
  std::string out = clean(_name);
  // This order must match the fields array in parse, since the numbers carry no labels.
  for (int value : {_values.level, _values.mode, _values.limit, _values.fourth}) {
    out += SEPARATOR;
    out += std::to_string(value);
  }
  return out;
}

std::string serverName(const std::string& _session) {
  const size_t at = _session.find(SEPARATOR);
  return at == std::string::npos ? _session : _session.substr(0, at);
}

std::string parse(const std::string& _session, values_s& _values) {
  const size_t at = _session.find(SEPARATOR);
  if (at == std::string::npos) return std::string();
  int* const fields[] = {&_values.level, &_values.mode, &_values.limit, &_values.fourth};
  const char* p = _session.c_str() + at + SEPARATOR_SIZE;
  for (size_t i = 0; i < sizeof(fields) / sizeof(fields[0]); ++i) {
    if (i > 0) {
      if (std::strncmp(p, SEPARATOR, SEPARATOR_SIZE) != 0) break;
      p += SEPARATOR_SIZE;
    }
    const char* end = nullptr;
    // A failed scan leaves this field and the later ones at the caller's values; earlier ones stay
    // read.
    if (!scanInteger(p, &end, *fields[i])) break;
    p = end;
  }
  return _session.substr(0, at);
}

}  // namespace session_name
