#pragma once
// A test helper: everything written to the log stream (std::clog) while it lives.

#include <iostream>
#include <sstream>
#include <string>

class log_capture_c {
public:
  log_capture_c() : old_(std::clog.rdbuf(text_.rdbuf())) {}
  ~log_capture_c() { std::clog.rdbuf(old_); }
  std::string text() const { return text_.str(); }

private:
  std::ostringstream text_;
  std::streambuf* old_;
};
