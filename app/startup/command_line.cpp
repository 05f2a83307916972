#include "app/startup/command_line.h"

#include <cctype>
#include <algorithm>
#include <cstring>

// Finds the key as a plain substring and cuts out the word behind it: with "mission ", the line
// "mission  m1 safemode" gives "m1".
std::string command_line_c::wordAfter(const char* _key) const {
  size_t at = line_.find(_key);
  if (at == std::string::npos) return std::string();
  at += std::strlen(_key);
  auto blank = [](char _c) { return std::isspace(static_cast<unsigned char>(_c)) != 0; };
  while (at < line_.size() && blank(line_[at])) ++at;
  size_t end = at;
  while (end < line_.size() && !blank(line_[end])) ++end;
  return line_.substr(at, std::min(end - at, WORD_MAX));
}
