#pragma once
// OpenAL-soft's wave writer as the sound output of a test process: the environment points the
// library at a configuration of its own before anything loads it, and the recorded mix is read
// back as interleaved 16-bit stereo samples.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scratch_home.h"

namespace wave_output {

constexpr unsigned OUTPUT_RATE = 44100;

// A file name in the test's binary folder, one per process.
inline std::string scratch(const std::string& _name)
{
  return std::string(testScratchDir()) + "/" + _name + "-" + std::to_string(getpid());
}

// Sends the process's sound to the wave file _prefix-mix-<pid>.wav; removes it at the end.
class environment_c : public ::testing::Environment {
public:
  explicit environment_c(std::string _prefix) : prefix(std::move(_prefix)) {}
  const std::string& waveFile() const { return wave; }

  void SetUp() override
  {
    config = scratch(prefix + "alsoft") + ".conf";
    std::ofstream out(config);
    out << "[general]\ndrivers = wave\nfrequency = " << OUTPUT_RATE
        << "\nchannels = stereo\nsample-type = int16\nhrtf = false\noutput-limiter = false\ndither = false\n"
           "[wave]\nfile = "
        << wave << "\n";
    out.close();
    setenv("ALSOFT_CONF", config.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
  }
  void TearDown() override
  {
    std::remove(config.c_str());
    std::remove(wave.c_str());
  }

private:
  std::string prefix;
  std::string wave = scratch(prefix + "mix") + ".wav";
  std::string config;
};

// The samples of a wave file's "data" chunk (empty when there is none).
inline std::vector<int16_t> readSamples(const std::string& _file)
{
  std::ifstream in(_file, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<int16_t> samples;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at) + 4);
    const uint32_t size = uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 | uint32_t(bytes[at + 6]) << 16 |
                          uint32_t(bytes[at + 7]) << 24;
    if (id == "data") {
      for (size_t i = at + 8; i + 1 < bytes.size(); i += 2)
        samples.push_back(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)));
      break;
    }
    at += 8 + size + (size & 1);
  }
  return samples;
}

}  // namespace wave_output

namespace wave_output {

// Amplitude (fraction of full scale) of one frequency in one channel of an interleaved stereo mix,
// over the frames [_first, _last) (Goertzel's recurrence).
inline double amplitude(const std::vector<int16_t>& _mix, double _hertz, int _channel, size_t _first, size_t _last)
{
  _last = std::min(_last, _mix.size() / 2);
  if (_last <= _first) return 0.0;
  const double coefficient = 2.0 * std::cos(2.0 * M_PI * _hertz / OUTPUT_RATE);
  double s1 = 0.0, s2 = 0.0;
  for (size_t f = _first; f < _last; ++f) {
    const double s0 = _mix[2 * f + size_t(_channel)] / 32768.0 + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2);
  return 2.0 * std::sqrt(power) / double(_last - _first);
}

// Frames recorded so far: the wave writer appends as it plays, so the file's size is the mix's clock.
// A test that notes when something happened reads this then, instead of the wall clock, which runs
// ahead of the mix when a busy machine holds the writer back.
inline size_t recordedFrames(const std::string& _file)
{
  std::ifstream in(_file, std::ios::binary);
  std::vector<unsigned char> head(256, 0);
  in.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
  const size_t got = size_t(in.gcount());
  size_t at = 12;
  while (at + 8 <= got) {
    const std::string id(head.begin() + std::ptrdiff_t(at), head.begin() + std::ptrdiff_t(at) + 4);
    const uint32_t size = uint32_t(head[at + 4]) | uint32_t(head[at + 5]) << 8 | uint32_t(head[at + 6]) << 16 |
                          uint32_t(head[at + 7]) << 24;
    if (id == "data") {
      struct stat info;
      if (stat(_file.c_str(), &info) != 0 || size_t(info.st_size) < at + 8) return 0;
      return (size_t(info.st_size) - at - 8) / 4;
    }
    at += 8 + size + (size & 1);
  }
  return 0;
}

}  // namespace wave_output
