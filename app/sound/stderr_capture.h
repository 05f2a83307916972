#pragma once
// Holds back what is written to the standard error stream (file descriptor 2) for a short while,
// so that the chatter of an outside library during one call can be kept or replaced. Audio
// libraries that find no device print a page of errors while the device is opened; the sound
// system turns that into one line of its own.

#include <cstdio>
#include <mutex>
#include <string>

class stderr_capture_c {
public:
  // Starts holding back. When the stream cannot be redirected (no descriptor or temporary file
  // left), nothing is held back and release() answers an empty text. Captures on different
  // threads take turns: a second one waits until the first has ended, so the descriptor is always
  // put back in the order it was taken. A capture ends on the thread that started it.
  stderr_capture_c();
  // Ends the capture; the text held back is dropped. Never throws.
  ~stderr_capture_c();
  stderr_capture_c(const stderr_capture_c&) = delete;
  stderr_capture_c& operator=(const stderr_capture_c&) = delete;

  // Ends the capture and answers what was written meanwhile (at most maxKept bytes of it).
  std::string release();
  // Ends the capture and writes everything that was held back to the standard error stream after
  // all, however long it is.
  void replay();

  // The most text release() answers; a library that writes more is cut there.
  static constexpr size_t maxKept = 64 * 1024;

private:
  // Points descriptor 2 back where it pointed before; the held text stays in held_.
  void restore() noexcept;
  // Closes the held text and lets the next capture start.
  void finish() noexcept;

  std::unique_lock<std::recursive_mutex> turn_;  // held while capturing
  int saved_ = -1;                              // the original descriptor 2, while capturing
  std::FILE* held_ = nullptr;                   // where descriptor 2 points meanwhile
};
