#include "app/sound/audio_decoder.h"

#include "app/sound/ogg_decoder.h"
#include "app/sound/pcm_decoders.h"

#include "foundation/fs/vfs.h"

#include <iostream>

namespace {

// The one report of a sound file that no decoder understands: the file system's "bad format"
// error text for the file.
void logUnknownSoundFile(const std::string& _fileName) {
  std::clog << makeFsError(_fileName, bad_format).what() << '\n';
  std::clog.flush();
}

}  // namespace

audio_decoder_c::audio_decoder_c(audio_data_ptr_t _data) : data(std::move(_data)) {}

audio_decoder_c::~audio_decoder_c() = default;

std::unique_ptr<audio_decoder_c> audio_decoder_c::clone() const {
  return std::unique_ptr<audio_decoder_c>(new audio_decoder_c(data));
}

bool audio_decoder_c::isValid() const { return false; }

size_t audio_decoder_c::tell() const { return 0; }

void audio_decoder_c::seek(size_t) {}

size_t audio_decoder_c::read(int16_t*, size_t) { return 0; }

unsigned audio_decoder_c::getChannels() const { return 0; }

size_t audio_decoder_c::getFrames() const { return 0; }

unsigned audio_decoder_c::getRate() const { return 0; }

double audio_decoder_c::getLength() const {
  const unsigned rate = getRate();
  return rate == 0 ? 0.0 : double(getFrames()) / rate;
}

std::unique_ptr<audio_decoder_c> chooseAudioDecoder(const audio_data_ptr_t& _data) {
  std::unique_ptr<audio_decoder_c> decoder(new wav_decoder_c(_data));
  if (!decoder->isValid()) {
    decoder.reset(new aiff_decoder_c(_data));
  }
  if (!decoder->isValid()) {
    decoder.reset(new au_decoder_c(_data));
  }
  if (!decoder->isValid()) {
    decoder.reset(new ogg_decoder_c(_data));
  }
  if (!decoder->isValid()) {
    decoder.reset();
  }
  return decoder;
}

std::unique_ptr<audio_decoder_c> chooseAudioDecoder(const std::string& _fileName) {
  std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(getAudioData(_fileName));
  if (!decoder) {
    logUnknownSoundFile(_fileName);
  }
  return decoder;
}
