/*
 * Turns numbers into complete sound files so that tests need no files on disk. Samples usually
 * start in `sine`, become bytes in `samples16Le`, get their headers from a container builder such
 * as `wavFile`, and reach a decoder through `asData`. The put helpers append to the caller's
 * vector, so the order of the calls is the layout of the file. Header fields are written as
 * passed, which leaves the caller to keep them in step with the sample bytes.
 */
#pragma once
// Sound files built in memory for the sound tests: WAV, AIFF/AIFC, AU and Ogg Vorbis.

#include "app/sound/audio_data.h"

#include <boost/make_shared.hpp>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sound_fixtures {

typedef std::vector<unsigned char> bytes_t;

// Low byte first: 0x1234 in 2 bytes is appended as 34 12. `_bytes` may be at most 4, the width of
// the value being shifted.
inline void putLe(bytes_t& _out, uint32_t _value, int _bytes) {
  for (int i = 0; i < _bytes; ++i) {
    _out.push_back(static_cast<unsigned char>(_value >> (8 * i)));
  }
}

inline void putBe(bytes_t& _out, uint32_t _value, int _bytes) {
  for (int i = _bytes - 1; i >= 0; --i) {
    _out.push_back(static_cast<unsigned char>(_value >> (8 * i)));
  }
}

// Copies exactly four characters and no terminator, so the id must have at least four.
inline void putId(bytes_t& _out, const char* _id) { _out.insert(_out.end(), _id, _id + 4); }

// Overwrites four bytes that must already be there; the vector does not grow.
inline void putLe32At(bytes_t& _out, size_t _at, uint32_t _value) {
  for (int i = 0; i < 4; ++i) {
    _out[_at + i] = static_cast<unsigned char>(_value >> (8 * i));
  }
}

// A mono or stereo sine of 16-bit samples, amplitude as a fraction of full scale.
inline std::vector<int16_t> sine(double _hertz, unsigned _rate, size_t _frames, double _amplitude,
                                 unsigned _channels = 1) {
  std::vector<int16_t> samples;
  for (size_t f = 0; f < _frames; ++f) {
    // Scaling by 32767 keeps both peaks of an amplitude of 1 within int16_t.
    const double v = _amplitude * 32767.0 * std::sin(2.0 * M_PI * _hertz * double(f) / _rate);
    for (unsigned c = 0; c < _channels; ++c) {
      samples.push_back(static_cast<int16_t>(std::lround(v)));
    }
  }
  return samples;
}

inline bytes_t samples16Le(const std::vector<int16_t>& _samples) {
  bytes_t out;
  for (int16_t s : _samples) {
    putLe(out, uint16_t(s), 2);
  }
  return out;
}

// The body of a 16-byte WAV "fmt " chunk.
inline bytes_t fmtChunkBody(unsigned _tag, unsigned _channels, unsigned _rate, unsigned _bits) {
  bytes_t body;
  putLe(body, _tag, 2);
  putLe(body, _channels, 2);
  putLe(body, _rate, 4);
  // Multiplying before dividing keeps widths below a byte: 4-bit mono at 8000 Hz gives 4000, where
  // `_bits / 8` alone would give 0.
  putLe(body, _rate * _channels * _bits / 8, 4);
  putLe(body, _channels * _bits / 8, 2);
  putLe(body, _bits, 2);
  return body;
}

// A RIFF WAVE file: "fmt " then "data", with optional chunks before them.
inline bytes_t wavFile(unsigned _channels, unsigned _rate, unsigned _bits, const bytes_t& _data,
                       const bytes_t& _leadingChunks = bytes_t(), unsigned _tag = 1) {
  bytes_t out;
  putId(out, "RIFF");
  putLe(out, 0, 4);
  putId(out, "WAVE");
  out.insert(out.end(), _leadingChunks.begin(), _leadingChunks.end());
  putId(out, "fmt ");
  putLe(out, 16, 4);
  const bytes_t fmt = fmtChunkBody(_tag, _channels, _rate, _bits);
  out.insert(out.end(), fmt.begin(), fmt.end());
  putId(out, "data");
  // The chunk size leaves out the pad byte below, but the RIFF size counts it: 3 data bytes give 3
  // here, a 48-byte file and a RIFF size of 40.
  putLe(out, uint32_t(_data.size()), 4);
  out.insert(out.end(), _data.begin(), _data.end());
  if (_data.size() & 1) {
    out.push_back(0);
  }
  putLe32At(out, 4, uint32_t(out.size() - 8));
  return out;
}

inline bytes_t monoWav(const std::vector<int16_t>& _samples, unsigned _rate = 22050) {
  return wavFile(1, _rate, 16, samples16Le(_samples));
}

// An 80-bit extended value of an integer sample rate.
inline void putExtended(bytes_t& _out, uint32_t _rate) {
  // The rate starts with its bit 31 at the mantissa's top, worth 2^31; each shift that brings the
  // leading one up lowers the exponent by one. 8000 takes 19 shifts, giving exponent 16383 + 12
  // and a mantissa starting FA 00.
  int exponent = 16383 + 31;
  uint64_t mantissa = uint64_t(_rate) << 32;
  // The zero test ends the loop for a rate of 0, which has no leading bit to find.
  while (mantissa != 0 && !(mantissa & (uint64_t(1) << 63))) {
    mantissa <<= 1;
    --exponent;
  }
  putBe(_out, uint32_t(exponent), 2);
  putBe(_out, uint32_t(mantissa >> 32), 4);
  putBe(_out, uint32_t(mantissa), 4);
}

// An AIFF (or AIFC with the given compression) file with big-endian sample bytes.
inline bytes_t aiffFile(unsigned _channels, uint32_t _frames, unsigned _sampleSize, uint32_t _rate,
                        const bytes_t& _samples, const char* _compression = nullptr) {
  bytes_t out;
  putId(out, "FORM");
  putBe(out, 0, 4);
  putId(out, _compression ? "AIFC" : "AIFF");
  putId(out, "COMM");
  // 18 is 2 + 4 + 2 + 10 bytes; the compression id adds 4.
  putBe(out, _compression ? 22 : 18, 4);
  putBe(out, _channels, 2);
  putBe(out, _frames, 4);
  putBe(out, _sampleSize, 2);
  putExtended(out, _rate);
  if (_compression) {
    putId(out, _compression);
  }
  putId(out, "SSND");
  // The 8 covers the two zero words, offset and block size, that precede the samples.
  putBe(out, uint32_t(8 + _samples.size()), 4);
  putBe(out, 0, 4);
  putBe(out, 0, 4);
  out.insert(out.end(), _samples.begin(), _samples.end());
  if (out.size() & 1) {
    out.push_back(0);
  }
  // Taken after padding, since the form size includes the pad byte.
  const uint32_t form = uint32_t(out.size() - 8);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<unsigned char>(form >> (24 - 8 * i));
  }
  return out;
}

// A Sun AU file; _size overrides the data size word.
inline bytes_t auFile(uint32_t _encoding, uint32_t _rate, uint32_t _channels, const bytes_t& _data,
                      uint32_t _size) {
  bytes_t out;
  putId(out, ".snd");
  // The samples start at byte 24, after six 4-byte header words.
  putBe(out, 24, 4);
  putBe(out, _size, 4);
  putBe(out, _encoding, 4);
  putBe(out, _rate, 4);
  putBe(out, _channels, 4);
  out.insert(out.end(), _data.begin(), _data.end());
  return out;
}

inline audio_data_ptr_t asData(const bytes_t& _bytes, const std::string& _name = "memory") {
  return boost::make_shared<const audio_data_c>(_name, _bytes);
}

}  // namespace sound_fixtures
