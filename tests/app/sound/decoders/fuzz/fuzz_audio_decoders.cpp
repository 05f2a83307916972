// Feeds arbitrary bytes to every audio decoder: parse, read everything, seek and read again.

#include "app/sound/ogg_decoder.h"
#include "app/sound/pcm_decoders.h"

#include <boost/make_shared.hpp>

#include <cstdint>
#include <vector>

namespace {

void exercise(audio_decoder_c& _decoder) {
  if (!_decoder.isValid()) {
    return;
  }
  const unsigned channels = _decoder.getChannels();
  if (channels == 0 || channels > 64) {
    return;
  }
  std::vector<int16_t> buffer(size_t(channels) * 4096);
  size_t total = 0;
  // Bounded so that a huge declared length cannot make a run slow.
  for (int i = 0; i < 64; ++i) {
    const size_t n = _decoder.read(buffer.data(), 4096);
    if (n == 0) {
      break;
    }
    total += n;
  }
  (void)total;
  _decoder.seek(_decoder.getFrames() / 2);
  _decoder.read(buffer.data(), 1000);
  _decoder.seek(_decoder.getFrames() + 10);
  _decoder.read(buffer.data(), 10);
  std::unique_ptr<audio_decoder_c> copy = _decoder.clone();
  copy->read(buffer.data(), 100);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  const audio_data_ptr_t data =
      boost::make_shared<const audio_data_c>("fuzz", std::vector<unsigned char>(_data, _data + _size));
  wav_decoder_c wav(data);
  exercise(wav);
  aiff_decoder_c aiff(data);
  exercise(aiff);
  au_decoder_c au(data);
  exercise(au);
  ogg_decoder_c ogg(data);
  exercise(ogg);
  // The load of a sound played whole, at its own bound: the run's malloc limit is that bound.
  if (std::unique_ptr<audio_decoder_c> chosen = chooseAudioDecoder(data)) {
    std::vector<int16_t> samples;
    decodeWholeSound(*chosen, samples);
  }
  return 0;
}
