#pragma once
// A save that could not be written. what() is the game's own message; the file or folder in the
// way and the reason, in words, are kept beside it for the message the player sees.

#include <stdexcept>
#include <string>
#include <utility>

class save_failure_c : public std::runtime_error {
public:
  save_failure_c(const char* _what, std::string _place, std::string _reason)
      : std::runtime_error(_what), place_(std::move(_place)), reason_(std::move(_reason)) {}
  const std::string& place() const { return place_; }
  const std::string& reason() const { return reason_; }

private:
  std::string place_;
  std::string reason_;
};
