#pragma once
// Audio decoders: one sound file turned into 16-bit signed PCM frames on demand.

#include "app/sound/audio_data.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The base is the null decoder: not valid, no channels, no frames, reads nothing.
// Frames are interleaved by channel; positions and lengths count frames.
class audio_decoder_c {
public:
  audio_decoder_c() = default;
  explicit audio_decoder_c(audio_data_ptr_t _data);
  virtual ~audio_decoder_c();

  audio_decoder_c(const audio_decoder_c&) = delete;
  audio_decoder_c& operator=(const audio_decoder_c&) = delete;

  // A new decoder of the same kind on the same data, its read position at the start.
  virtual std::unique_ptr<audio_decoder_c> clone() const;
  virtual bool isValid() const;
  virtual size_t tell() const;
  virtual void seek(size_t _frame);
  // Reads up to _frames frames into _buffer (channels x _frames samples); returns the frames read.
  virtual size_t read(int16_t* _buffer, size_t _frames);
  virtual unsigned getChannels() const;
  virtual size_t getFrames() const;
  virtual unsigned getRate() const;

  // Length in seconds; 0 when the rate is 0.
  double getLength() const;
  // The shared bytes of the file (null for a decoder made without data).
  const audio_data_ptr_t& getData() const { return data; }

protected:
  audio_data_ptr_t data;
};

// Picks a decoder by content: WAV, then AIFF/AIFC, then AU, then Ogg Vorbis; the first valid one.
// Null when none understands the file (one line naming the file goes to the log stream).
// A missing or unreadable file throws the file system's exception.
std::unique_ptr<audio_decoder_c> chooseAudioDecoder(const std::string& _fileName);

// The same choice over bytes already in memory; logs nothing.
std::unique_ptr<audio_decoder_c> chooseAudioDecoder(const audio_data_ptr_t& _data);

// A sound played whole (not streamed) is decoded into one buffer of at most this many bytes of
// 16-bit samples: 64 MiB, 6 min 20 s of stereo sound at 44.1 kHz. Music and speech are streamed.
constexpr size_t max_whole_sound_bytes = size_t(64) << 20;

// The line naming a sound played whole that holds more than it may: the file, the bound.
extern const char* const WHOLE_SOUND_TOO_LONG_LINE;
// The line naming a sound whose buffer could not be had: the file.
extern const char* const WHOLE_SOUND_NO_MEMORY_LINE;

enum class whole_sound_e { decoded, too_long, no_memory };

// Decodes the sound from its start into _samples (interleaved, channels x frames), taking what the
// stream really holds: the length a header claims never sizes the buffer, which grows as frames
// arrive and never past _maxBytes. too_long when the sound holds more than that, no_memory when
// the buffer cannot be had; _samples is then empty. A decoder that is not valid decodes nothing.
whole_sound_e decodeWholeSound(audio_decoder_c& _decoder, std::vector<int16_t>& _samples,
                               size_t _maxBytes = max_whole_sound_bytes);
