// The sounds of the player's fighter: the engine loop its engine layer plays, and the gear and
// flaps motors running down and up.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"

namespace {

constexpr int SAMPLE_RATE = 22050;
constexpr float PI = 3.14159265f;

// A motor whine gliding from _from to _to hertz over _seconds, with a soft start and end and a
// rattle of _rattle hertz on top.
std::vector<float> motor(float _seconds, float _from, float _to, float _rattle)
{
  const int count = static_cast<int>(_seconds * SAMPLE_RATE);
  std::vector<float> samples(static_cast<size_t>(count));
  float phase = 0.0f;
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    const float share = t / _seconds;
    phase += 2.0f * PI * (_from + (_to - _from) * share) / SAMPLE_RATE;
    const float envelope = std::min(1.0f, std::min(t, _seconds - t) * 10.0f);
    const float rattle = 0.5f + 0.5f * std::sin(2.0f * PI * _rattle * t);
    samples[size_t(i)] = 0.35f * envelope * std::sin(phase) * (0.7f + 0.3f * rattle);
  }
  return samples;
}

// A steady engine drone that loops without a click: whole periods of every partial.
std::vector<float> engineLoop()
{
  const int count = SAMPLE_RATE;  // one second: 1 Hz divides every partial below
  std::vector<float> samples(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i) / SAMPLE_RATE;
    samples[size_t(i)] = 0.3f * std::sin(2.0f * PI * 90.0f * t) + 0.15f * std::sin(2.0f * PI * 180.0f * t) +
                         0.08f * std::sin(2.0f * PI * 271.0f * t) + 0.05f * std::sin(2.0f * PI * 37.0f * t);
  }
  return samples;
}

}  // namespace

void generatePlayerFighter(data_writer_c& _writer)
{
  _writer.writeWave("sounds/engine.wav", engineLoop(), SAMPLE_RATE);
  _writer.writeWave("sounds/podwozie_dol.wav", motor(1.2f, 320.0f, 220.0f, 14.0f), SAMPLE_RATE);
  _writer.writeWave("sounds/podwozie_gora.wav", motor(1.2f, 220.0f, 320.0f, 14.0f), SAMPLE_RATE);
  _writer.writeWave("sounds/flaps_dol.wav", motor(0.8f, 420.0f, 360.0f, 22.0f), SAMPLE_RATE);
  _writer.writeWave("sounds/flaps_gora.wav", motor(0.8f, 360.0f, 420.0f, 22.0f), SAMPLE_RATE);
}
