#include "app/sound/stderr_capture.h"

#include <unistd.h>

stderr_capture_c::stderr_capture_c() {
  std::fflush(stderr);
  held_ = std::tmpfile();
  if (held_ == nullptr) return;
  saved_ = dup(STDERR_FILENO);
  if (saved_ < 0 || dup2(fileno(held_), STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    std::fclose(held_);
    held_ = nullptr;
  }
}

stderr_capture_c::~stderr_capture_c() { release(); }

std::string stderr_capture_c::release() {
  std::string text;
  if (held_ == nullptr) return text;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  std::rewind(held_);
  char buffer[4096];
  size_t n;
  while (text.size() < maxKept && (n = std::fread(buffer, 1, sizeof buffer, held_)) > 0) text.append(buffer, n);
  if (text.size() > maxKept) text.resize(maxKept);
  std::fclose(held_);
  held_ = nullptr;
  return text;
}

void stderr_capture_c::replay() {
  const std::string text = release();
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(STDERR_FILENO, text.data() + written, text.size() - written);
    if (n <= 0) break;
    written += size_t(n);
  }
}
