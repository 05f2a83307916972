#pragma once
// Holds back what is written to the standard error stream (file descriptor 2) for a short while,
// so that the chatter of an outside library during one call can be kept or replaced. Audio
// libraries that find no device print a page of errors while the device is opened; the sound
// system turns that into one line of its own.

#include <cstdio>
#include <string>

class stderr_capture_c {
public:
  // Starts holding back. When the stream cannot be redirected (no descriptor or temporary file
  // left), nothing is held back and release() answers an empty text.
  stderr_capture_c();
  // Ends the capture; the text held back is dropped.
  ~stderr_capture_c();
  stderr_capture_c(const stderr_capture_c&) = delete;
  stderr_capture_c& operator=(const stderr_capture_c&) = delete;

  // Ends the capture and answers what was written meanwhile (at most a bounded amount).
  std::string release();
  // Ends the capture and writes what was held back to the standard error stream after all.
  void replay();

  // The most text kept; a library that writes more is cut there.
  static constexpr size_t maxKept = 64 * 1024;

private:
  int saved_ = -1;            // the original descriptor 2, while capturing
  std::FILE* held_ = nullptr;  // where descriptor 2 points meanwhile
};
