#pragma once
// The peak of the process's resident memory, measured from a point of a test on: the system's
// high-water mark is lowered to what is resident now, so a peak reached by an earlier test does
// not hide this one's.

#include <sys/resource.h>

#include <fstream>
#include <string>

// Lowers the high-water mark to the memory resident now (where the system allows it).
inline void resetPeakMemory() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// The high-water mark of resident memory in bytes.
inline long peakMemory() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::stol(line.substr(6)) * 1024L;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss * 1024L;
}

// The memory taken at the peak since the mark was lowered: the peak less what was resident then.
class peak_memory_c {
public:
  peak_memory_c() {
    resetPeakMemory();
    start_ = peakMemory();
  }
  long used() const { return peakMemory() - start_; }

private:
  long start_;
};
