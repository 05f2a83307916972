#pragma once
// The application clock's counter as the time of the sound system and of the network layer, so
// that every part of the game reads one clock. Installed for the lifetime of the object.

#include "app/net/net_clock.h"

class timer_counter_c;

class game_clocks_c {
public:
  // The counter must outlive the object; the system counter by default.
  game_clocks_c();
  explicit game_clocks_c(const timer_counter_c& _counter);
  // Puts the sound and network layers back on their own clocks.
  ~game_clocks_c();
  game_clocks_c(const game_clocks_c&) = delete;
  game_clocks_c& operator=(const game_clocks_c&) = delete;


private:
  // The network clock over the counter.
  class counter_net_clock_c : public net_clock_c {
  public:
    explicit counter_net_clock_c(const timer_counter_c& _counter) : counter_(_counter) {}
    uint64_t counter() const override;
    uint64_t frequency() const override;

  private:
    const timer_counter_c& counter_;
  };

  counter_net_clock_c netClock_;
};
