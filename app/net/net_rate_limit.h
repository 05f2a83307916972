// A token bucket: requests of one kind from one player may come in bursts, but on average no
// faster than a fixed rate. Times are network-clock counters.
#pragma once

#include <algorithm>
#include <cstdint>

class net_rate_limit_c {
 public:
  // Answers whether one more request is allowed now (and counts it when it is). The bucket holds
  // at most _burst requests and refills by _perSecond requests a second; it starts full.
  bool take(double _perSecond, double _burst, uint64_t _now, uint64_t _frequency) {
    if (!started) {
      started = true;
      tokens = _burst;
      last = _now;
    } else if (_now > last) {
      if (_frequency > 0) tokens = std::min(_burst, tokens + double(_now - last) / double(_frequency) * _perSecond);
      last = _now;
    }
    if (tokens < 1.0) return false;
    tokens -= 1.0;
    return true;
  }

 private:
  bool started = false;
  double tokens = 0.0;
  uint64_t last = 0;
};
