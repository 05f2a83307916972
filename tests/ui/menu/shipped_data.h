#pragma once
// Reading the shipped game data (data/ of the source tree) for the tests of the menus that ship:
// its files as text and the strings of strings.txt by id.

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace shipped_data {

// The shipped data folder, with a trailing slash.
inline std::string folder() { return std::string(VO_TEST_SOURCE_DIR) + "/../../../data/"; }

// The file _name of the shipped data as text; empty when it cannot be read.
inline std::string readText(const std::string& _name) {
  std::ifstream in(folder() + _name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The strings of strings.txt ("[name,id]text" lines) by id.
inline std::map<int, std::string> shippedStrings() {
  std::map<int, std::string> strings;
  std::istringstream in(readText("strings.txt"));
  const std::regex line(R"(^\[[A-Za-z0-9_]+,(\d+)\](.*)$)");
  std::string text;
  while (std::getline(in, text)) {
    std::smatch match;
    if (std::regex_match(text, match, line)) strings[std::stoi(match[1])] = match[2];
  }
  return strings;
}

}  // namespace shipped_data
