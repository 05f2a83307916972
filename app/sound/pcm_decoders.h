#pragma once
// Decoders of uncompressed PCM files: RIFF WAVE, AIFF and uncompressed AIFC, Sun AU.

#include "app/sound/audio_decoder.h"

// What the three PCM formats share: the format fields found by the parser, the samples as a
// range of the file's bytes and a read position in bytes. Valid when channels, rate, bits,
// samples and length are all set.
class pcm_decoder_c : public audio_decoder_c {
public:
  bool isValid() const override;
  size_t tell() const override;
  void seek(size_t _frame) override;
  size_t read(int16_t* _buffer, size_t _frames) override;
  unsigned getChannels() const override { return channels; }
  size_t getFrames() const override;
  unsigned getRate() const override { return rate; }

  unsigned getBitsPerSample() const { return bits; }

protected:
  // How samples are stored: WAV is little-endian with unsigned 8-bit samples, AIFF and AU are
  // big-endian with signed samples.
  enum byte_order_e { little_endian_e, big_endian_e };

  pcm_decoder_c(audio_data_ptr_t _data, byte_order_e _order);

  // Sets the format; the data length is cut to whole frames. Leaves the decoder invalid
  // (all fields zero) when a field is zero.
  void setFormat(unsigned _channels, unsigned _rate, unsigned _bits, size_t _sampleOffset,
                 size_t _dataBytes);
  size_t frameSize() const { return size_t(channels) * bits / 8; }

private:
  byte_order_e order;
  unsigned channels = 0;
  unsigned rate = 0;
  unsigned bits = 0;
  size_t sampleOffset = 0;  // first sample byte within the file data; 0 when invalid
  size_t length = 0;        // bytes, always a whole number of frames
  size_t position = 0;      // bytes
};

// RIFF WAVE, PCM format tag 1, 8 or 16 bits.
class wav_decoder_c : public pcm_decoder_c {
public:
  explicit wav_decoder_c(audio_data_ptr_t _data);
  std::unique_ptr<audio_decoder_c> clone() const override;
};

// AIFF, and AIFC with compression "NONE"; 8 to 32 bits.
class aiff_decoder_c : public pcm_decoder_c {
public:
  explicit aiff_decoder_c(audio_data_ptr_t _data);
  std::unique_ptr<audio_decoder_c> clone() const override;
};

// Sun AU with linear PCM encodings 2 to 5 (8 to 32 bits).
class au_decoder_c : public pcm_decoder_c {
public:
  explicit au_decoder_c(audio_data_ptr_t _data);
  std::unique_ptr<audio_decoder_c> clone() const override;
};

// The 80-bit IEEE 754 extended value at _bytes (big-endian) as a double; the sign is ignored.
double readExtended80(const unsigned char* _bytes);
