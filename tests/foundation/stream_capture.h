#pragma once
// Test helpers: everything written to a standard stream while they live. log_capture_c takes the
// log stream (std::clog), error_capture_c the error stream (std::cerr).

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>

// The lines the game tells once and a few a second (foundation/text/told_line.h); present only in
// programs that link the text library.
extern "C" void forgetAllToldLines() __attribute__((weak));

// A capture starts as a process of its own would: the lines told before it are told again, so a
// row of a table finds its line whatever the rows before it wrote. A test of telling a line once
// keeps one capture over the repeats.
class stream_capture_c {
public:
  explicit stream_capture_c(std::ostream& _stream) : stream_(_stream), old_(_stream.rdbuf(text_.rdbuf())) {
    if (forgetAllToldLines) forgetAllToldLines();
  }
  ~stream_capture_c() { stream_.rdbuf(old_); }
  stream_capture_c(const stream_capture_c&) = delete;
  stream_capture_c& operator=(const stream_capture_c&) = delete;

  std::string str() const { return text_.str(); }
  // The number of complete lines written so far.
  int lines() const {
    const std::string s = text_.str();
    return int(std::count(s.begin(), s.end(), '\n'));
  }

private:
  std::ostringstream text_;
  std::ostream& stream_;
  std::streambuf* old_;
};

class log_capture_c : public stream_capture_c {
public:
  log_capture_c() : stream_capture_c(std::clog) {}
};

class error_capture_c : public stream_capture_c {
public:
  error_capture_c() : stream_capture_c(std::cerr) {}
};
