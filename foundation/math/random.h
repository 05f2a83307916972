#pragma once
// Pseudo-random numbers: the MT19937 generator (one process-wide instance serves the scripts,
// the noise tables and the game's random ranges), the small minimal-standard generator of the
// scattered scenery and the 15-bit linear congruential generator of the classic C library.
// Unit-interval draws of the Mersenne Twister are closed: [0, 1].

#include <cstdint>

class mersenne_twister_c {
 public:
  static constexpr int STATE_WORDS = 624;
  // Index value of a generator that was never seeded: the first draw seeds it with 5489.
  static constexpr int32_t UNSEEDED = 625;
  static constexpr uint32_t DEFAULT_SEED = 5489u;

  // Unseeded (see UNSEEDED); constant-initialised, so usable before any static initializer.
  constexpr mersenne_twister_c() noexcept : state_{}, index_(UNSEEDED) {}
  explicit mersenne_twister_c(uint32_t _seed) noexcept : state_{}, index_(UNSEEDED) { seed(_seed); }

  // Reference single-word initialisation.
  void seed(uint32_t _seed) noexcept;
  // Reference key-array initialisation.
  void seedByArray(const uint32_t* _key, int _length) noexcept;
  // Reference 32-bit draw.
  uint32_t nextU32() noexcept;
  // _a when _a >= _b, else a value in [_a, _b].
  float uniform(float _a, float _b) noexcept;
  double uniform(double _a, double _b) noexcept;
  // _a when _a >= _b, else a value in [_a, _b]; the two end values have half the weight of the others.
  int32_t uniformInt(int32_t _a, int32_t _b) noexcept;
  uint32_t uniformUint(uint32_t _a, uint32_t _b) noexcept;

 private:
  void regenerate() noexcept;

  uint32_t state_[STATE_WORDS];
  int32_t index_;
};

// The process-wide generator, seeded with the key 0x123, 0x234, 0x345, 0x456 during static
// initialisation and never reseeded.
mersenne_twister_c& globalRandom() noexcept;

// Draws from the process-wide generator.
float random01() noexcept;                    // in [0, 1]
float randomRange(float _a, float _b) noexcept;
double randomRange(double _a, double _b) noexcept;
int32_t randomInt(int32_t _a, int32_t _b) noexcept;
uint32_t randomUint(uint32_t _a, uint32_t _b) noexcept;

// Minimal-standard generator (multiplier 16807, modulus 2^31 - 1) storing its state XORed with
// a mask. A seed equal to the mask makes it return 0 for ever.
class minstd_random_c {
 public:
  static constexpr int32_t MASK = 123459876;

  explicit minstd_random_c(int32_t _seed = 0) noexcept { seed(_seed); }

  // Stores _seed with the sign bit cleared.
  void seed(int32_t _seed) noexcept;
  // A value in [0, 1).
  double next() noexcept;
  // _a when _a >= _b, else _a + next() * (_b - _a).
  float uniform(float _a, float _b) noexcept;

 private:
  int32_t value_;
};

// The 15-bit generator of the classic C library's rand(): state x := x * 214013 + 2531011
// (modulo 2^32), result (x >> 16) & 0x7fff. Each instance has its own state, so seeding or drawing
// from one never disturbs the process-wide generator or another instance.
class rand15_c {
 public:
  static constexpr int32_t MAX = 0x7fff;  // the largest result, 32767

  // Seed 1, as the C library starts.
  constexpr rand15_c() noexcept : state_(1u) {}
  explicit constexpr rand15_c(uint32_t _seed) noexcept : state_(_seed) {}

  void seed(uint32_t _seed) noexcept { state_ = _seed; }
  // A value in [0, MAX].
  int32_t next() noexcept
  {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int32_t>((state_ >> 16) & 0x7fffu);
  }
  // next() / MAX: a value in [0, 1], both ends included.
  float nextUnit() noexcept { return static_cast<float>(next()) / static_cast<float>(MAX); }

 private:
  uint32_t state_;
};

// The process-wide 15-bit generator of the game's chance draws (aircraft subsystem hits), seeded
// with 1 as the C library starts. A test seeds it, or assigns it a generator of its own.
rand15_c& globalRand15() noexcept;
