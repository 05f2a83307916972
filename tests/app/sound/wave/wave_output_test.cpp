// What the sound system plays, as OpenAL-soft's wave writer records it: frequencies, gains,
// panning, the cut-off and the choice of voices.

#include "app/sound/openal_sound_system.h"
#include "app/sound/pcm_decoders.h"
#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"

#include "tests/app/sound/sound_fixtures.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/scratch_home.h"

using namespace sound_fixtures;

namespace {

const unsigned output_rate = 44100;

std::string scratch(const std::string& _name) {
  return std::string(testScratchDir()) + "/" + _name + "-" + std::to_string(getpid());
}

const std::string& waveFile() {
  static const std::string name = scratch("mix") + ".wav";
  return name;
}

// Points OpenAL-soft at its wave writer before anything loads it; one file per process, so that
// tests running side by side never share one.
class wave_output_c : public ::testing::Environment {
public:
  void SetUp() override {
    const std::string conf = scratch("alsoft") + ".conf";
    std::ofstream out(conf);
    out << "[general]\ndrivers = wave\nfrequency = " << output_rate
        << "\nchannels = stereo\nsample-type = int16\nhrtf = false\noutput-limiter = false\n"
           "dither = false\n[wave]\nfile = "
        << waveFile() << "\n";
    out.close();
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    config = conf;
  }
  void TearDown() override {
    std::remove(config.c_str());
    std::remove(waveFile().c_str());
  }

private:
  std::string config;
};

::testing::Environment* const output = ::testing::AddGlobalTestEnvironment(new wave_output_c());

// The recorded mix: interleaved 16-bit stereo.
struct mix_c {
  std::vector<int16_t> samples;

  size_t frames() const { return samples.size() / 2; }
  double seconds() const { return double(frames()) / output_rate; }

  // When the first sound appears, in seconds; the length of the mix when it stays silent.
  double onset() const {
    for (size_t i = 0; i < samples.size(); ++i) {
      if (std::abs(int(samples[i])) > 300) {
        return double(i / 2) / output_rate;
      }
    }
    return seconds();
  }

  // Amplitude of a frequency in a steady stretch after the onset.
  double steady(double _hertz, int _channel) const {
    return amplitude(_hertz, _channel, onset() + 0.1, onset() + 0.4);
  }

  // Amplitude (fraction of full scale) of one frequency in one channel over [_from, _to) seconds.
  double amplitude(double _hertz, int _channel, double _from, double _to) const {
    const size_t first = std::min(frames(), size_t(_from * output_rate));
    const size_t last = std::min(frames(), size_t(_to * output_rate));
    if (last <= first) {
      return 0.0;
    }
    double re = 0.0;
    double im = 0.0;
    for (size_t f = first; f < last; ++f) {
      const double phase = 2.0 * M_PI * _hertz * double(f) / output_rate;
      const double v = samples[2 * f + size_t(_channel)] / 32768.0;
      re += v * std::cos(phase);
      im += v * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / double(last - first);
  }
};

mix_c readMix() {
  std::ifstream in(waveFile(), std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  mix_c mix;
  // Walk the RIFF chunks to "data"; the writer may leave its size unpatched, so read to the end.
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at) + 4);
    const uint32_t size = uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 |
                          uint32_t(bytes[at + 6]) << 16 | uint32_t(bytes[at + 7]) << 24;
    if (id == "data") {
      for (size_t i = at + 8; i + 1 < bytes.size(); i += 2) {
        mix.samples.push_back(int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8)));
      }
      break;
    }
    at += 8 + size + (size & 1);
  }
  return mix;
}

std::unique_ptr<audio_decoder_c> tone(double _hertz, double _amplitude = 0.25) {
  return std::unique_ptr<audio_decoder_c>(new wav_decoder_c(
      asData(monoWav(sine(_hertz, output_rate, 3 * output_rate, _amplitude), output_rate))));
}

// One sound system recording to the wave file for as long as it lives.
class WaveOutput : public ::testing::Test {
protected:
  void start(unsigned _voices) {
    openal_params_c params;
    params.maxVoices = _voices;
    params.library = openal_primary_library;
    system.reset(new openal_sound_system_c(params));
    environment = new environment_c();
    listener = new sound_listener_c();
    environment->addListener(listener);
  }

  sound_source_c* source(double _hertz, float _gain, bool _twoDimensional) {
    sound_source_c* s = new sound_source_c(tone(_hertz), _twoDimensional, false);
    environment->addSource(s);
    s->setGain(_gain);
    return s;
  }

  // Plays for a while, then closes the device so that the file is complete. Sound starts at the
  // first update after the sources were set up; the analysis starts from there.
  mix_c record(double _seconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(int(_seconds * 1000)));
    delete environment;
    environment = nullptr;
    system.reset();
    mix_c mix = readMix();
    EXPECT_LE(mix.onset() + 0.4, mix.seconds()) << "no steady stretch recorded";
    return mix;
  }

  void TearDown() override {
    delete environment;
    system.reset();
  }

  std::unique_ptr<openal_sound_system_c> system;
  environment_c* environment = nullptr;
  sound_listener_c* listener = nullptr;
};

}  // namespace

TEST_F(WaveOutput, PlaysATwoDimensionalToneAtItsFrequencyAndGain) {
  start(8);
  {
    // Set up at once: the update thread sees all sources or none.
    sound_lock_c guard(system.get());
    source(440.0, 1.0f, true)->play();
    source(660.0, 0.5f, true)->play();
  }
  const mix_c mix = record(1.0);
  ASSERT_GT(mix.frames(), size_t(0.6 * output_rate));

  const double full = mix.steady(440.0, 0);
  const double half = mix.steady(660.0, 0);
  // A centred source reaches each channel of a stereo mix at most at its own amplitude.
  EXPECT_GT(full, 0.25 * 0.5);
  EXPECT_LT(full, 0.25 * 1.05);
  EXPECT_NEAR(0.5, half / full, 0.03);
  EXPECT_NEAR(full, mix.steady(440.0, 1), 0.01);
  EXPECT_LT(mix.steady(550.0, 0), 0.01 * full);
}

TEST_F(WaveOutput, SourceBeyondItsCutoffIsSilent) {
  start(8);
  {
    sound_lock_c guard(system.get());
    sound_source_c* near = source(440.0, 1.0f, false);
    near->setReferenceDistance(10.0f);
    near->setPosition(vec3_c(20.0f, 0.0f, 0.0f));  // to the listener's right, gain 1/2
    near->play();
    sound_source_c* far = source(660.0, 1.0f, false);
    far->setReferenceDistance(10.0f);
    far->setPosition(vec3_c(-150.0f, 0.0f, 0.0f));  // the cut-off is at 100
    far->play();
  }
  const mix_c mix = record(1.0);

  const double left = mix.steady(440.0, 0);
  const double right = mix.steady(440.0, 1);
  // Inverse distance: half the gain at twice the reference distance, all of it on the right.
  EXPECT_NEAR(0.25 * 0.5, right, 0.006);
  EXPECT_LT(left, 0.01 * right);
  EXPECT_LT(mix.amplitude(660.0, 0, 0.0, mix.seconds()), 0.001);
  EXPECT_LT(mix.amplitude(660.0, 1, 0.0, mix.seconds()), 0.001);
}

TEST_F(WaveOutput, MoreSourcesThanVoicesKeepsTheMostAudible) {
  start(2);
  const struct {
    double hertz;
    float gain;
    bool heard;
  } tones[] = {{300.0, 0.2f, false}, {500.0, 0.8f, true}, {700.0, 0.4f, false}, {900.0, 0.6f, true}};
  {
    sound_lock_c guard(system.get());
    for (const auto& t : tones) {
      sound_source_c* s = source(t.hertz, t.gain, true);
      s->setPriority(0.0f);
      s->play();
    }
  }
  const mix_c mix = record(1.0);
  for (const auto& t : tones) {
    if (t.heard) {
      EXPECT_GT(mix.steady(t.hertz, 0), 0.25 * t.gain * 0.5) << t.hertz;
    } else {
      EXPECT_LT(mix.amplitude(t.hertz, 0, 0.0, mix.seconds()), 0.001) << t.hertz;
    }
  }
}

namespace {

// A mono stream of _first Hz for three seconds, then _second Hz for _rest seconds.
std::unique_ptr<audio_decoder_c> changingTone(double _first, double _second, double _rest) {
  std::vector<int16_t> samples = sine(_first, output_rate, 3 * output_rate, 0.25);
  const std::vector<int16_t> later = sine(_second, output_rate, size_t(_rest * output_rate), 0.25);
  samples.insert(samples.end(), later.begin(), later.end());
  return std::unique_ptr<audio_decoder_c>(new wav_decoder_c(asData(monoWav(samples, output_rate))));
}

}  // namespace

// A streamed sound is played from buffers refilled as they run out: what comes after the first
// buffers is heard too.
TEST_F(WaveOutput, StreamedSoundsAreRefilledFromTheDecoder) {
  start(8);
  {
    sound_lock_c guard(system.get());
    sound_source_c* s = new sound_source_c(changingTone(440.0, 660.0, 2.0), true, true);
    environment->addSource(s);
    s->play();
  }
  const mix_c mix = record(4.3);
  const double start = mix.onset();
  ASSERT_GE(mix.seconds(), start + 3.8) << "too little recorded";
  EXPECT_GT(mix.amplitude(440.0, 0, start + 0.5, start + 2.5), 0.25 * 0.5);
  EXPECT_LT(mix.amplitude(660.0, 0, start + 0.5, start + 2.5), 0.01);
  EXPECT_GT(mix.amplitude(660.0, 0, start + 3.2, start + 3.8), 0.25 * 0.5);
  EXPECT_LT(mix.amplitude(440.0, 0, start + 3.2, start + 3.8), 0.01);
}

// A looping stream is refilled past its first buffers and, at its end, from its loop start: it is
// still heard after its three seconds.
TEST_F(WaveOutput, LoopingStreamsGoOnPastTheirFirstBuffers) {
  start(8);
  {
    sound_lock_c guard(system.get());
    sound_source_c* s = new sound_source_c(tone(550.0), true, true);  // three seconds
    environment->addSource(s);
    s->setLooping(true);
    s->play();
  }
  const mix_c mix = record(4.8);
  const double start = mix.onset();
  ASSERT_GE(mix.seconds(), start + 4.3) << "too little recorded";
  EXPECT_GT(mix.amplitude(550.0, 0, start + 3.5, start + 4.1), 0.25 * 0.5);
}

// Positions cross into the audio library with z negated, the listener's too: a listener turned
// round to face -z hears a source at +x on its left, at the distance the game gives.
TEST_F(WaveOutput, ATurnedListenerHearsSourcesOnTheRightSide) {
  start(8);
  {
    sound_lock_c guard(system.get());
    listener->setPosition(vec3_c(0.0f, 0.0f, 5.0f));
    listener->setOrientation(mat3x3_c(-1, 0, 0, 0, 1, 0, 0, 0, -1));
    sound_source_c* s = source(440.0, 1.0f, false);
    s->setReferenceDistance(10.0f);
    s->setPosition(vec3_c(20.0f, 0.0f, 5.0f));
    s->play();
  }
  const mix_c mix = record(1.0);
  const double left = mix.steady(440.0, 0);
  const double right = mix.steady(440.0, 1);
  EXPECT_NEAR(0.25 * 0.5, left, 0.006);
  EXPECT_LT(right, 0.01 * left);
}
