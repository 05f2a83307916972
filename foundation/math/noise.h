#pragma once
// One-dimensional gradient noise summed over octaves. The permutation and gradient tables are
// filled from the process-wide random generator on the first call with at least one octave.

#include <cstdint>


// Octave sum with alpha = beta = 2: each octave doubles the frequency and halves the amplitude.
float perlinNoise(float _x, int _octaves);
// Sum over _n octaves of noise(x) / scale, scale *= _alpha and x *= _beta after each octave.
float perlinNoiseOctaves(int _n, float _x, float _alpha, float _beta);
// Fills the tables (draws 1536 numbers then 255 shuffle draws from the process-wide generator).
void initPerlinTables();

// The process-wide tables: 256 entries followed by a copy of the first 258.
class perlin_tables_c {
 public:
  static constexpr int SIZE = 256;
  static constexpr int TOTAL = SIZE + SIZE + 2;

  int32_t p[TOTAL];
  float g1[TOTAL];
  float g2[TOTAL][2];
  float g3[TOTAL][3];
  bool unfilled = true;
};

const perlin_tables_c& perlinTables();
