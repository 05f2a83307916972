#pragma once
// Captures what is written to a standard stream (the error or the log stream) while it lives.

#include <iostream>
#include <sstream>
#include <string>

class stream_capture_c {
 public:
  explicit stream_capture_c(std::ostream& _stream) : stream(_stream), old(_stream.rdbuf(text.rdbuf())) {}
  ~stream_capture_c() { stream.rdbuf(old); }
  std::string str() const { return text.str(); }

 private:
  std::ostream& stream;
  std::stringstream text;
  std::streambuf* old;
};
