/*
 * Implements three independent generators and the process-wide instances of two of them. The
 * Mersenne Twister produces its words in blocks of N: seeding only fills the state and marks the
 * block as used up, and the next draw regenerates it in place before handing out scrambled words.
 * The ranged draws scale one such word in double precision, and the free functions forward to the
 * shared instance. That instance carries no lock, and every caller advances the same sequence, so
 * an added or removed draw shifts all later results.
 */
#include "foundation/math/random.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int N = mersenne_twister_c::STATE_WORDS;
constexpr int M = 397;
constexpr uint32_t MATRIX_A = 0x9908B0DFu;
constexpr uint32_t UPPER_MASK = 0x80000000u;
constexpr uint32_t LOWER_MASK = 0x7FFFFFFFu;
constexpr uint32_t ARRAY_BASE_SEED = 19650218u;
// 2^32 - 1: unit-interval draws include both ends.
constexpr double WORD_RANGE = 4294967295.0;

// Offset from _a of a draw over the span [0, _span], rounded to the nearest integer (ties to
// even, the default rounding mode).
double roundedOffset(uint32_t _u, double _span)
{
  // A span of 2 gives 0 for the lowest quarter of the words, 1 for the middle half and 2 for the
  // top quarter, which is why end values are half as likely.
  return std::nearbyint(static_cast<double>(_u) * _span / WORD_RANGE);
}

}  // namespace

void mersenne_twister_c::seed(uint32_t _seed) noexcept
{
  state_[0] = _seed;
  for (int n = 1; n < N; ++n)
    state_[n] = 1812433253u * (state_[n - 1] ^ (state_[n - 1] >> 30)) + static_cast<uint32_t>(n);
  // Marks the block as used up, so the next draw regenerates before reading any word.
  index_ = N;
}

void mersenne_twister_c::seedByArray(const uint32_t* _key, int _length) noexcept
{
  // An empty key contributes zeros instead of reading outside it.
  const bool haveKey = _key != nullptr && _length > 0;
  seed(ARRAY_BASE_SEED);
  int i = 1, j = 0;
  // Runs at least N steps to touch the whole state, and longer for a longer key so that each key
  // word is mixed in.
  for (int k = std::max(N, _length); k > 0; --k) {
    const uint32_t keyWord = haveKey ? _key[j] : 0u;
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1664525u)) + keyWord + static_cast<uint32_t>(j);
    ++i;
    ++j;
    // Word 0 takes a copy of the last word so that state_[i - 1] still reads the latest mixed
    // value when i restarts at 1.
    if (i >= N) {
      state_[0] = state_[N - 1];
      i = 1;
    }
    if (j >= _length) j = 0;
  }
  for (int k = N - 1; k > 0; --k) {
    state_[i] = (state_[i] ^ ((state_[i - 1] ^ (state_[i - 1] >> 30)) * 1566083941u)) - static_cast<uint32_t>(i);
    ++i;
    if (i >= N) {
      state_[0] = state_[N - 1];
      i = 1;
    }
  }
  // Guarantees a state that is not all zero, which the recurrence could never leave.
  state_[0] = 0x80000000u;
  index_ = N;
}

void mersenne_twister_c::regenerate() noexcept
{
  static const uint32_t MAG01[2] = {0u, MATRIX_A};
  int kk = 0;
  // Updates in ascending order in place: these first 227 words combine with words of the old
  // block.
  for (; kk < N - M; ++kk) {
    const uint32_t y = (state_[kk] & UPPER_MASK) | (state_[kk + 1] & LOWER_MASK);
    state_[kk] = state_[kk + M] ^ (y >> 1) ^ MAG01[y & 1u];
  }
  // From here the partner word, 227 places back, already belongs to the new block, so the loops
  // cannot be reordered.
  for (; kk < N - 1; ++kk) {
    const uint32_t y = (state_[kk] & UPPER_MASK) | (state_[kk + 1] & LOWER_MASK);
    state_[kk] = state_[kk + (M - N)] ^ (y >> 1) ^ MAG01[y & 1u];
  }
  const uint32_t y = (state_[N - 1] & UPPER_MASK) | (state_[0] & LOWER_MASK);
  state_[N - 1] = state_[M - 1] ^ (y >> 1) ^ MAG01[y & 1u];
  index_ = 0;
}

uint32_t mersenne_twister_c::nextU32() noexcept
{
  if (index_ >= N) {
    // UNSEEDED is N + 1, so it passes the same test as a used-up block and needs seeding before
    // the regeneration.
    if (index_ == UNSEEDED) seed(DEFAULT_SEED);
    regenerate();
  }
  // The scrambling below works on a copy; the stored word must stay raw for the next regeneration.
  uint32_t y = state_[index_++];
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

float mersenne_twister_c::uniform(float _a, float _b) noexcept
{
  // An empty range returns without drawing, so it leaves the sequence where it was.
  if (_a >= _b) return _a;
  const double span = static_cast<double>(_b) - static_cast<double>(_a);
  return static_cast<float>(_a + static_cast<double>(nextU32()) * span / WORD_RANGE);
}

double mersenne_twister_c::uniform(double _a, double _b) noexcept
{
  if (_a >= _b) return _a;
  return _a + static_cast<double>(nextU32()) * (_b - _a) / WORD_RANGE;
}

int32_t mersenne_twister_c::uniformInt(int32_t _a, int32_t _b) noexcept
{
  if (_a >= _b) return _a;
  // Widened to 64 bits because the full int32_t range has a span of 4294967295, too large for
  // 32-bit signed arithmetic.
  const double span = static_cast<double>(static_cast<int64_t>(_b) - static_cast<int64_t>(_a));
  return static_cast<int32_t>(_a + static_cast<int64_t>(roundedOffset(nextU32(), span)));
}

uint32_t mersenne_twister_c::uniformUint(uint32_t _a, uint32_t _b) noexcept
{
  if (_a >= _b) return _a;
  return _a + static_cast<uint32_t>(roundedOffset(nextU32(), static_cast<double>(_b - _a)));
}

// The process-wide generator is constant-initialised (unseeded) and seeded by the initializer
// below, before the program's own start-up code runs.
namespace {
mersenne_twister_c g_processRandom;

// The flag exists only to run the seeding. seedByArray rewrites the complete state, so draws made
// earlier do not affect the sequence that follows.
[[maybe_unused]] const bool g_processRandomSeeded = [] {
  static const uint32_t KEY[4] = {0x123u, 0x234u, 0x345u, 0x456u};
  g_processRandom.seedByArray(KEY, 4);
  return true;
}();
}  // namespace

mersenne_twister_c& globalRandom() noexcept { return g_processRandom; }

float random01() noexcept { return static_cast<float>(static_cast<double>(g_processRandom.nextU32()) / WORD_RANGE); }

float randomRange(float _a, float _b) noexcept { return g_processRandom.uniform(_a, _b); }

double randomRange(double _a, double _b) noexcept { return g_processRandom.uniform(_a, _b); }

int32_t randomInt(int32_t _a, int32_t _b) noexcept { return g_processRandom.uniformInt(_a, _b); }

uint32_t randomUint(uint32_t _a, uint32_t _b) noexcept { return g_processRandom.uniformUint(_a, _b); }

// ---- minstd_random_c ----

namespace {
constexpr int32_t MINSTD_MODULUS = 2147483647;  // 2^31 - 1
constexpr int32_t MINSTD_MULTIPLIER = 16807;
constexpr int32_t SCHRAGE_QUOTIENT = 127773;  // modulus / multiplier
constexpr int32_t SCHRAGE_REMAINDER = 2836;   // modulus % multiplier
}  // namespace

// Clearing the sign bit keeps the unmasked state in next() non-negative, as MASK is positive.
void minstd_random_c::seed(int32_t _seed) noexcept { value_ = _seed & 0x7FFFFFFF; }

double minstd_random_c::next() noexcept
{
  int32_t k = value_ ^ MASK;
  // Splitting k this way computes k * 16807 modulo 2^31 - 1 without leaving 32 bits. For k =
  // 200000, hi = 1 and the remainder 72227 gives 1213919189 - 2836 = 1213916353, the same as
  // 3361400000 - 2147483647.
  const int32_t hi = k / SCHRAGE_QUOTIENT;
  k = MINSTD_MULTIPLIER * (k - hi * SCHRAGE_QUOTIENT) - SCHRAGE_REMAINDER * hi;
  if (k < 0) k += MINSTD_MODULUS;
  value_ = k ^ MASK;
  return k * (1.0 / MINSTD_MODULUS);
}

float minstd_random_c::uniform(float _a, float _b) noexcept
{
  if (_a >= _b) return _a;
  // next() stays below 1, but the conversion to float can still round the result up to _b.
  return static_cast<float>(_a + next() * (_b - _a));
}

namespace {
rand15_c g_processRand15;
}  // namespace

rand15_c& globalRand15() noexcept { return g_processRand15; }
