/*
 * Points descriptor 2 at a temporary file and later puts the original back. The constructor takes
 * the process-wide turn and redirects; release() and replay() each call restore(), read the file
 * from its start and call finish(). The destructor runs the same two steps, which do nothing once
 * they have been done.
 */
#include "app/sound/stderr_capture.h"

#include <unistd.h>

#include <cerrno>

namespace {

// One capture at a time in the process: descriptor 2 is shared by every thread.
std::recursive_mutex& captureTurn() {
  // Recursive, so that a capture begun inside another on the same thread does not wait for itself.
  static std::recursive_mutex turn;
  return turn;
}

int dup2Retrying(int _from, int _to) {
  int result;
  do {
    result = dup2(_from, _to);
  } while (result < 0 && errno == EINTR);
  return result;
}

}  // namespace

stderr_capture_c::stderr_capture_c() : turn_(captureTurn()) {
  // Text already buffered belongs to the real stream, so it goes out before the switch.
  std::fflush(stderr);
  held_ = std::tmpfile();
  if (held_ != nullptr) {
    saved_ = dup(STDERR_FILENO);
    if (saved_ >= 0 && dup2Retrying(fileno(held_), STDERR_FILENO) >= 0) return;
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    std::fclose(held_);
    held_ = nullptr;
  }
  // Nothing was redirected: the turn goes back at once, so that other threads need not wait for
  // this object to end.
  turn_.unlock();
}

stderr_capture_c::~stderr_capture_c() {
  restore();
  finish();
}

void stderr_capture_c::restore() noexcept {
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2Retrying(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
}

void stderr_capture_c::finish() noexcept {
  if (held_ != nullptr) {
    std::fclose(held_);
    held_ = nullptr;
  }
  if (turn_.owns_lock()) turn_.unlock();
}

std::string stderr_capture_c::release() {
  restore();
  std::string text;
  if (held_ != nullptr) {
    std::rewind(held_);
    char buffer[4096];
    size_t n;
    while (text.size() < maxKept && (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) text.append(buffer, n);
    if (text.size() > maxKept) text.resize(maxKept);
  }
  finish();
  return text;
}

void stderr_capture_c::replay() {
  restore();
  if (held_ != nullptr) {
    // Copied piece by piece, so nothing is cut and nothing large is held in memory.
    std::rewind(held_);
    char buffer[4096];
    size_t n;
    bool open = true;
    while (open && (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) {
      for (size_t written = 0; written < n;) {
        // A write may take only part of the piece, so the rest is offered again; a failed write
        // ends the replay.
        const ssize_t w = write(STDERR_FILENO, buffer + written, n - written);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          open = false;
          break;
        }
        written += size_t(w);
      }
    }
  }
  finish();
}
