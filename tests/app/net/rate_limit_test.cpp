#include "app/net/net_rate_limit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

const uint64_t frequency = 1000;  // counter ticks a second

// Requests the bucket lets through out of _asked, all at one moment.
int allowed(net_rate_limit_c& _bucket, uint64_t _now, int _asked) {
  int n = 0;
  for (int i = 0; i < _asked; ++i) n += _bucket.take(4.0, 8.0, _now, frequency);
  return n;
}

}  // namespace

TEST(NetRateLimit, BurstThenRateAndNeverMoreThanTheBurst) {
  // Each step: the counter at that moment, requests made then, requests let through.
  struct step_c {
    uint64_t now;
    int asked, expected;
  };
  const std::vector<step_c> steps = {
      {5000, 20, 8},   // starts full: the burst, no more
      {5000, 5, 0},    // same moment: nothing refilled
      {5250, 5, 1},    // a quarter second at 4 a second
      {6250, 10, 4},   // one second later
      {60000, 20, 8},  // a long silence refills to the burst, not beyond
  };
  net_rate_limit_c bucket;
  for (const step_c& s : steps) EXPECT_EQ(allowed(bucket, s.now, s.asked), s.expected) << s.now;
}

TEST(NetRateLimit, TimeGoingBackwardsOrWrappingGivesNothingExtra) {
  net_rate_limit_c bucket;
  EXPECT_EQ(allowed(bucket, 10000, 8), 8);
  // A counter that steps back (or one that wrapped around) must not read as a huge gap.
  EXPECT_EQ(allowed(bucket, 9000, 8), 0);
  EXPECT_EQ(allowed(bucket, 0, 8), 0);
  // Time counts again from where it was before the step back.
  EXPECT_EQ(allowed(bucket, 10250, 8), 1);

  net_rate_limit_c late;
  const uint64_t top = std::numeric_limits<uint64_t>::max();
  EXPECT_EQ(allowed(late, top - 10, 8), 8);
  EXPECT_EQ(allowed(late, top, 8), 0);  // 10 ticks: a hundredth of a second
  EXPECT_EQ(allowed(late, 5, 8), 0);
}
