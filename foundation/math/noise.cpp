#include "foundation/math/noise.h"

#include <cmath>
#include <utility>

#include "foundation/math/random.h"

namespace {

perlin_tables_c& tables()
{
  static perlin_tables_c instance;
  return instance;
}

// A gradient component: a draw from [0, 511] moved to [-1, 1) in steps of 1/256.
float gradientDraw()
{
  return static_cast<float>(randomInt(0, 511) - 256) / 256.0f;
}

// Divides the vector by its length; a zero vector stays zero instead of becoming undefined.
void normalizeGradient(float* _g, int _count)
{
  float sum = 0.0f;
  for (int n = 0; n < _count; ++n) sum += _g[n] * _g[n];
  if (sum == 0.0f) return;
  const float inverseLength = 1.0f / std::sqrt(sum);
  for (int n = 0; n < _count; ++n) _g[n] *= inverseLength;
}

// Gradient noise of one octave; 0 at every integer.
float noise1(const perlin_tables_c& _t, float _x)
{
  const float t = _x + 4096.0f;
  const float whole = std::trunc(t);
  const float r0 = t - whole;
  const float r1 = r0 - 1.0f;
  // Only the low eight bits of the lattice index matter. Arguments too large (or not a number)
  // for an integer conversion give lattice 0: their fraction is 0 or undefined anyway.
  const int64_t i0 = std::fabs(whole) < 4.0e18f ? static_cast<int64_t>(whole) : 0;
  const int b0 = static_cast<int>(i0 & 255);
  const int b1 = static_cast<int>((i0 + 1) & 255);
  const float u = r0 * _t.g1[_t.p[b0]];
  const float v = r1 * _t.g1[_t.p[b1]];
  const float s = r0 * r0 * (3.0f - 2.0f * r0);
  return u + s * (v - u);
}

}  // namespace

const perlin_tables_c& perlinTables() { return tables(); }

void initPerlinTables()
{
  perlin_tables_c& t = tables();
  t.unfilled = false;
  constexpr int SIZE = perlin_tables_c::SIZE;
  for (int i = 0; i < SIZE; ++i) {
    t.p[i] = i;
    t.g1[i] = gradientDraw();
    for (int n = 0; n < 2; ++n) t.g2[i][n] = gradientDraw();
    normalizeGradient(t.g2[i], 2);
    for (int n = 0; n < 3; ++n) t.g3[i][n] = gradientDraw();
    normalizeGradient(t.g3[i], 3);
  }
  for (int i = SIZE - 1; i > 0; --i) std::swap(t.p[i], t.p[randomInt(0, SIZE - 1)]);
  for (int i = 0; i < SIZE + 2; ++i) {
    t.p[SIZE + i] = t.p[i];
    t.g1[SIZE + i] = t.g1[i];
    for (int n = 0; n < 2; ++n) t.g2[SIZE + i][n] = t.g2[i][n];
    for (int n = 0; n < 3; ++n) t.g3[SIZE + i][n] = t.g3[i][n];
  }
}

float perlinNoiseOctaves(int _n, float _x, float _alpha, float _beta)
{
  perlin_tables_c& t = tables();
  float sum = 0.0f;
  float scale = 1.0f;
  for (int octave = 0; octave < _n; ++octave) {
    if (t.unfilled) initPerlinTables();
    sum += noise1(t, _x) / scale;
    scale *= _alpha;
    _x *= _beta;
  }
  return sum;
}

float perlinNoise(float _x, int _octaves) { return perlinNoiseOctaves(_octaves, _x, 2.0f, 2.0f); }
