#pragma once
// Classes bound by the probe package of the script package tests: a base and a derived class,
// integer parameters and fields of several widths, an enumeration and a class the package does
// not declare (both boxed when returned by value).

#include <cstdint>

#include "foundation/math/vector.h"

enum probe_kind_e { probe_kind_none = 0, probe_kind_small = 1, probe_kind_large = 2 };

// Counts its live instances, so the test sees whether a boxed one is destroyed.
class probe_token_c {
public:
  explicit probe_token_c(int _value) : value(_value) { ++live; }
  probe_token_c(const probe_token_c& _other) : value(_other.value) { ++live; }
  ~probe_token_c() { --live; }
  probe_token_c& operator=(const probe_token_c&) = default;

  int value;
  static int live;
};

// Counts its live instances (derived ones included), so the test sees which ones are deleted.
class probe_base_c {
public:
  probe_base_c() { ++live; }
  probe_base_c(const probe_base_c& _other) : count(_other.count), packed(_other.packed) { ++live; }
  virtual ~probe_base_c() { --live; }
  probe_base_c& operator=(const probe_base_c&) = default;

  static int live;

  int baseValue() const { return count * 10; }
  void setCount(int _n) { count = _n; }

  int count = 0;
  unsigned int packed = 0;
};

class probe_c : public probe_base_c {
public:
  void takeInt(int _v) { lastInt = _v; }
  void takeUnsigned(unsigned int _v) { lastUnsigned = _v; }
  void takeShort(short _v) { lastShort = _v; }
  int sum(int _a, int _b) const { return static_cast<int>(static_cast<int64_t>(_a) + _b); }
  probe_kind_e kindOf(int _n) const { return _n > 3 ? probe_kind_large : _n > 0 ? probe_kind_small : probe_kind_none; }
  probe_token_c token(int _value) const { return probe_token_c(_value); }
  vec3_c position() const { return vec3_c(1, 2, 3); }

  int lastInt = 0;
  unsigned int lastUnsigned = 0;
  short lastShort = 0;
  int values[4] = {0, 0, 0, 0};
};

int probeKindValue(probe_kind_e _kind);
int probeTokenValue(const probe_token_c& _token);

// Bound by the probe package of a library in release mode.
class probe_holder_c {
public:
  void takeInt(int _v) { lastInt = _v; }
  vec3_c here() const { return vec3_c(4, 5, 6); }
  float whereX() const { return where.x; }

  vec3_c where{0, 0, 0};
  int lastInt = -1;
};
