// What a unit's engine layer sounds like, as OpenAL-soft's wave writer records it: the envelope's
// gain reaches the mix.

#include "tests/app/object/app_fixture.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/sound/openal_api.h"
#include "app/sound/openal_sound_system.h"
#include "app/sound/sound_source.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/object_sound_set.h"
#include "tests/app/sound/sound_fixtures.h"
#include "tests/game/objects/fakes.h"
#include "tests/app/sound/wave_output.h"

namespace {

// Plays a 440 Hz tone as a unit's engine layer through a real OpenAL sound system, then measures
// how loud that tone is in the recorded wave file. The fixture writes the tone and the unit
// script, and each recording builds a new app, drives the layer at one throttle, and tears
// everything down before the file is read. The test compares an idle and a full-throttle
// recording, so the envelope's gain is checked both on the source and in the mix.
const unsigned output_rate = wave_output::OUTPUT_RATE;

wave_output::environment_c* const output =
    static_cast<wave_output::environment_c*>(::testing::AddGlobalTestEnvironment(new wave_output::environment_c("layer-")));
const std::string& waveFile() { return output->waveFile(); }

// Amplitude (fraction of full scale) of one frequency in the left channel of the recorded mix,
// over a steady stretch after the first sound.
double steadyAmplitude(double _hertz)
{
  const std::vector<int16_t> samples = wave_output::readSamples(waveFile());
  const size_t frames = samples.size() / 2;
  // Stays at the frame count when the recording is silent, which leaves the window below empty and
  // fails the expectation.
  size_t onset = frames;
  for (size_t f = 0; f < frames; ++f)
    if (std::abs(int(samples[2 * f])) > 100) {
      onset = f;
      break;
    }
  // The window runs from 0.1 s to 0.4 s after the onset; its 0.3 s hold 132 whole cycles of 440
  // Hz, so the sums below are not skewed by a partial cycle.
  const size_t first = onset + output_rate / 10, last = std::min(frames, onset + output_rate * 4 / 10);
  EXPECT_LT(first, last) << "no steady stretch recorded";
  if (first >= last) return 0.0;
  double re = 0.0, im = 0.0;
  for (size_t f = first; f < last; ++f) {
    const double phase = 2.0 * M_PI * _hertz * double(f) / output_rate;
    const double v = samples[2 * f] / 32768.0;
    re += v * std::cos(phase);
    im += v * std::sin(phase);
  }
  // Combining the cosine and sine sums makes the result independent of the tone's phase; the
  // factor 2 / N turns a sine of amplitude 0.25 back into 0.25.
  return 2.0 * std::sqrt(re * re + im * im) / double(last - first);
}

class wave_platform_c : public fake_platform_c {
public:
  std::unique_ptr<sound_system_c> createSoundSystem(const openal_params_c& _params) override
  {
    openal_params_c params = _params;
    params.library = openal_primary_library;
    params.fallbackLibrary.clear();
    params.maxVoices = 8;
    return std::make_unique<openal_sound_system_c>(params);
  }
};

class layer_level_c : public recording_level_c {
public:
  double getFrameStep() const override { return 0.02; }
};

}  // namespace

class layer_wave_test : public app_fixture_c {
protected:
  void SetUp() override
  {
    app_fixture_c::SetUp();
    using namespace sound_fixtures;
    const bytes_t wav = monoWav(sine(440.0, output_rate, 3 * output_rate, 0.25), output_rate);
    writeFile("tone.wav", std::string(wav.begin(), wav.end()));
    writeFile("unit.lua",
              "engine_layers = { 'engine' }\n"
              "engine = { snd = 'tone.wav', ambient = true, i0 = 0, g0 = 0.25, i1 = 1, g1 = 1, snd_cut_dist = 100 }\n");
    level.hasCamera = true;
    level.camera = vec3_c(0, 0, 50);
  }

  // The left channel's amplitude of the engine at _throttle, heard for a while; and the gain
  // its source was given.
  double record(float _throttle, float& _gain)
  {
    app.reset(new app_c(waves, nullptr, path, false));
    app->getSettings().sound.soundVolume = 1.0f;
    {
      // The manager, sounds and script live in this block so that they are gone before the app is
      // reset.
      object_manager_c manager(&level);
      auto* owner = new test_object_c(20, OBJ_VEHICLE, "unit", nullptr, nullptr, 0, &manager);
      object_sound_set_c sounds;
      script_c script;
      script.load("unit.lua");
      script.call(nullptr, 0);
      sounds.readScript(owner, script, 0);
      EXPECT_EQ(sounds.getEngineLayers().size(), 1u);
      if (sounds.getEngineLayers().empty()) return 0.0;
      sounds.update(false, _throttle, 0.0f);
      _gain = sounds.getEngineLayers()[0]->getSource()->getGain();
      // Mixing runs in real time, so the wait must outlast the 0.4 s after the onset that the
      // measurement needs.
      std::this_thread::sleep_for(std::chrono::milliseconds(800));
      sounds.release();
    }
    // Closing the device completes the file.
    app.reset();
    return steadyAmplitude(440.0);
  }

  wave_platform_c waves;
  layer_level_c level;
};

TEST_F(layer_wave_test, AnEngineLayerIsLouderAtFullThrottleByTheEnvelopesRatio)
{
  float idleGain = 0.0f, fullGain = 0.0f;
  const double idle = record(0.0f, idleGain);
  const double full = record(1.0f, fullGain);
  EXPECT_FLOAT_EQ(idleGain, 0.25f);
  EXPECT_FLOAT_EQ(fullGain, 1.0f);
  // The tone's 0.25 times the idle gain 0.25 is 0.0625; half of it, 0.03125, is the floor, which
  // also rules out a silent recording.
  EXPECT_GT(idle, 0.25 * 0.25 * 0.5);
  // Any attenuation common to both recordings cancels in the ratio, leaving 1 / 0.25 = 4.
  EXPECT_NEAR(full / idle, 4.0, 0.2);
}
