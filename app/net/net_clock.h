// The network clock: a counter and its frequency. The process-wide one is a monotonic clock in
// nanoseconds until the application (or a test) puts another in its place.
#pragma once

#include <cstdint>

class net_clock_c {
 public:
  virtual ~net_clock_c() = default;
  virtual uint64_t counter() const = 0;
  virtual uint64_t frequency() const = 0;
  // Whether the counter follows the real time: only then can a reading be put back by a time that
  // passed in the real world (a packet that waited to be read).
  virtual bool followsRealTime() const { return true; }
  double seconds() const { return double(counter()) / double(frequency()); }
};

class monotonic_net_clock_c : public net_clock_c {
 public:
  uint64_t counter() const override;
  uint64_t frequency() const override { return 1000000000ull; }
};

// A clock that moves only when told to; for tests.
class manual_net_clock_c : public net_clock_c {
 public:
  uint64_t counter() const override { return ticks; }
  uint64_t frequency() const override { return 1000000ull; }
  bool followsRealTime() const override { return false; }
  void advance(double _seconds) { ticks += uint64_t(_seconds * 1e6); }

 private:
  uint64_t ticks = 1;
};

net_clock_c& netClock();
// Replaces the process-wide clock (the caller keeps ownership); null restores the monotonic one.
void setNetClock(net_clock_c* _clock);
