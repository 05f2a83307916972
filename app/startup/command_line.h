#pragma once
// The words of the game's command line: "skipmovies", "safemode", "mission " and "plane ",
// each found anywhere in the line.

#include <string>

class command_line_c {
public:
  static constexpr const char* SKIP_MOVIES = "skipmovies";
  static constexpr const char* SAFEMODE = "safemode";
  static constexpr const char* MISSION = "mission ";
  static constexpr const char* PLANE = "plane ";
  // Longest word kept after "mission " or "plane ".
  static constexpr size_t WORD_MAX = 99;

  explicit command_line_c(const std::string& _line) : line_(_line) {}

  const std::string& getLine() const { return line_; }
  bool contains(const char* _text) const { return line_.find(_text) != std::string::npos; }
  bool skipMovies() const { return contains(SKIP_MOVIES); }
  bool safemode() const { return contains(SAFEMODE); }
  bool hasMission() const { return contains(MISSION); }
  bool hasPlane() const { return contains(PLANE); }
  // The first whitespace-delimited word after the first _key, cut to WORD_MAX characters;
  // empty when the key is missing or nothing follows it.
  std::string wordAfter(const char* _key) const;

private:
  std::string line_;
};
