// Decoding speed of the PCM and Ogg Vorbis decoders, and the cost of one update pass of the
// OpenAL sound system with more sources than voices.

#include "app/sound/ogg_decoder.h"
#include "app/sound/openal_sound_system.h"
#include "app/sound/pcm_decoders.h"
#include "app/sound/room.h"
#include "app/sound/sound_listener.h"
#include "app/sound/sound_source.h"

#include "tests/app/sound/ogg_fixture.h"
#include "tests/app/sound/sound_fixtures.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace sound_fixtures;

namespace {

const unsigned rate = 44100;

// Frames per second of decoding: ten seconds of stereo, read one second at a time.
template <class Decoder>
void decodeAll(benchmark::State& _state, const audio_data_ptr_t& _data) {
  Decoder decoder(_data);
  std::vector<int16_t> buffer(size_t(rate) * decoder.getChannels());
  int64_t frames = 0;
  for (auto _ : _state) {
    decoder.seek(0);
    while (size_t n = decoder.read(buffer.data(), rate)) {
      frames += int64_t(n);
    }
    benchmark::DoNotOptimize(buffer.data());
  }
  _state.SetItemsProcessed(frames);
}

void BM_WavDecode(benchmark::State& _state) {
  static const audio_data_ptr_t data =
      asData(wavFile(2, rate, 16, samples16Le(sine(440.0, rate, 10 * rate, 0.5, 2))));
  decodeAll<wav_decoder_c>(_state, data);
}
BENCHMARK(BM_WavDecode);

void BM_OggDecode(benchmark::State& _state) {
  static const audio_data_ptr_t data = asData(oggFile(sine(440.0, rate, 10 * rate, 0.5, 2), 2, rate));
  decodeAll<ogg_decoder_c>(_state, data);
}
BENCHMARK(BM_OggDecode);

// One update with 70 playing sources competing for 64 voices, on OpenAL-soft's silent output.
void BM_UpdateSeventySources(benchmark::State& _state) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  openal_params_c params;
  params.library = openal_primary_library;
  params.refresh = 1;
  openal_sound_system_c system(params);
  environment_c* environment = new environment_c();
  sound_listener_c* listener = new sound_listener_c();
  environment->addListener(listener);
  const audio_data_ptr_t data = asData(monoWav(sine(440.0, rate, rate, 0.2), rate));
  for (int i = 0; i < 70; ++i) {
    sound_source_c* source =
        new sound_source_c(std::unique_ptr<audio_decoder_c>(new wav_decoder_c(data)), false, false);
    environment->addSource(source);
    source->setReferenceDistance(10.0f);
    source->setPosition(vec3_c(float(i), 0.0f, 5.0f));
    source->setLooping(true);
    source->play();
  }
  system.update();
  for (auto _ : _state) {
    system.update();
  }
  delete environment;
}
BENCHMARK(BM_UpdateSeventySources);

}  // namespace
