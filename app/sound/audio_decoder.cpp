/*
 * Supplies the null decoder that the real ones derive from, picks a decoder by trying them on the
 * data, and decodes whole sounds into a bounded buffer. The choice builds one decoder after
 * another over the same shared bytes and keeps the first that calls itself valid. decodeWholeSound
 * works through the virtual methods alone and relies on a read of 0 frames meaning the end of the
 * sound.
 */
#include "app/sound/audio_decoder.h"

#include "app/sound/ogg_decoder.h"
#include "app/sound/pcm_decoders.h"

#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "foundation/text/told_line.h"

#include <algorithm>
#include <iostream>
#include <new>

namespace {

// The one report of a sound file that no decoder understands: the file system's "bad format"
// error text for the file.
void logUnknownSoundFile(const std::string& _fileName) {
  writeLoadLogLine(makeFsError(toldText(_fileName), bad_format).what());
}

}  // namespace

audio_decoder_c::audio_decoder_c(audio_data_ptr_t _data) : data(std::move(_data)) {}

audio_decoder_c::~audio_decoder_c() = default;

std::unique_ptr<audio_decoder_c> audio_decoder_c::clone() const {
  // A derived class has to override this, or its clone would be a null decoder.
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
  // 66150 frames at a rate of 44100 give 1.5 seconds.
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
    // An invalid last candidate is dropped, so callers test for null and need not ask isValid
    // again.
    decoder.reset();
  }
  return decoder;
}

std::unique_ptr<audio_decoder_c> chooseAudioDecoder(const std::string& _fileName) {
  // A file that cannot be read throws from getAudioData and passes through here; the log line is
  // for files that were read but not understood.
  std::unique_ptr<audio_decoder_c> decoder = chooseAudioDecoder(getAudioData(_fileName));
  if (!decoder) {
    logUnknownSoundFile(_fileName);
  }
  return decoder;
}

const char* const WHOLE_SOUND_TOO_LONG_LINE =
    "%s: a sound played whole may decode to at most %zu bytes and this one holds more; it is not played";
const char* const WHOLE_SOUND_NO_MEMORY_LINE =
    "%s: no memory for the sound; it is not played";

whole_sound_e decodeWholeSound(audio_decoder_c& _decoder, std::vector<int16_t>& _samples,
                               size_t _maxBytes) {
  _samples.clear();
  const size_t channels = _decoder.getChannels();
  if (!_decoder.isValid() || channels == 0) {
    // Nothing to decode still counts as decoded, so a caller has to be ready for an empty
    // _samples.
    return whole_sound_e::decoded;
  }
  const size_t frameSamples = channels;
  // Rounds down to whole frames: a bound of 10 bytes holds 2 stereo frames of 4 bytes.
  const size_t maxFrames = _maxBytes / (frameSamples * sizeof(int16_t));
  // Read in steps of this many frames; the buffer at least doubles when it grows, so that a long
  // sound is copied a few times only, and never holds room past the bound.
  const size_t step = size_t(1) << 15;
  size_t frames = 0;
  try {
    // The decoder may have been read before; without this the start of the sound would be missing.
    _decoder.seek(0);
    for (;;) {
      size_t room = std::min(_samples.capacity() / frameSamples, maxFrames);
      if (frames == room) {
        if (room >= maxFrames) {
          // Full at the bound: one frame more means the sound is too long.
          std::vector<int16_t> probe(frameSamples);
          if (_decoder.read(probe.data(), 1) == 0) break;
          _samples.clear();
          _samples.shrink_to_fit();
          return whole_sound_e::too_long;
        }
        // With a large bound the room goes 0, 32768, 65536, 131072 frames, and the last step is
        // cut to maxFrames.
        room = std::min(maxFrames, std::max(room * 2, frames + step));
        std::vector<int16_t> larger;
        // Reserving in a fresh vector asks for just this room; a resize left to grow by itself
        // might ask for more than the bound.
        larger.reserve(room * frameSamples);
        larger.assign(_samples.begin(), _samples.end());
        _samples.swap(larger);
      }
      const size_t want = std::min(step, room - frames);
      _samples.resize((frames + want) * frameSamples);
      const size_t got = _decoder.read(_samples.data() + frames * frameSamples, want);
      // The min keeps the count within the room even if a decoder answers more than it was asked
      // for.
      frames += std::min(got, want);
      _samples.resize(frames * frameSamples);
      // A short read does not end the loop; only a read of nothing does.
      if (got == 0) break;
    }
  } catch (const std::bad_alloc&) {
    _samples.clear();
    // Emptying alone would keep the capacity, just when memory has run out.
    _samples.shrink_to_fit();
    return whole_sound_e::no_memory;
  }
  return whole_sound_e::decoded;
}
