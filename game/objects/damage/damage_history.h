#pragma once
// The hit points a body remembers so that its damage marks can be painted again after a saved
// game is loaded: the first hits always, then only every n-th, up to a maximum.

#include <istream>
#include <ostream>
#include <vector>

#include "foundation/math/vector.h"

class script_c;

class damage_history_c {
public:
  static constexpr int DEFAULT_MAX = 100;
  static constexpr int DEFAULT_THRESHOLD = 10;
  static constexpr int DEFAULT_SKIP = 10;
  // The most points a body keeps, whatever its unit file asks: 48 KiB of points a body. The shipped
  // units keep the default 100.
  static constexpr int MOST_POINTS = 4096;

  damage_history_c(int _max, int _threshold, int _skip) : max_(_max), threshold_(_threshold), skip_(_skip) {}

  // Forgets the points and reads "damage_history_max", "damage_history_threshold" and
  // "damage_history_skip" (defaults 100, 10, 10); the counter starts at 0. A maximum above
  // MOST_POINTS is held at it.
  void readConfig(script_c& _script);
  // Keeps _point by the rule: nothing once max points are held; every point below the threshold;
  // after it one of every skip offers.
  void add(const vec3_c& _point);
  // No points, and max, threshold, skip and counter 0.
  void clear();

  // max, threshold, skip, counter, the number of points and the points, each followed by a space.
  void save(std::ostream& _out) const;
  // Reads that record; the points are exactly those read, whatever the limits say, and a counter
  // outside 0 to skip - 1 is held at the nearer end (0 for a skip below 2). Throws
  // std::runtime_error (the object record error) for a record the stream cannot give.
  void load(std::istream& _in);

  const std::vector<vec3_c>& getPoints() const { return points_; }
  int getMax() const { return max_; }
  int getThreshold() const { return threshold_; }
  int getSkip() const { return skip_; }
  int getCounter() const { return counter_; }

private:
  std::vector<vec3_c> points_;
  int max_;
  int threshold_;
  int skip_;
  int counter_ = 0;
};
