/*
 * Turns WAV, AIFF/AIFC and AU files held in memory into interleaved 16-bit samples. Each
 * constructor checks its header against the size of the file and, if the format is one it can
 * play, hands the position and layout of the samples to setFormat(); nothing is decoded at that
 * point. A file that is turned down leaves the format fields unset, so isValid() is false and the
 * shared read(), seek(), tell() and getFrames() do nothing or answer 0. Otherwise read() converts
 * straight from the file's bytes and moves a byte position that seek() and tell() share.
 */
#include "app/sound/pcm_decoders.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Building values byte by byte gives the same result on any host and needs no alignment, which
// matters because chunk fields can start at any even offset.
uint32_t le16(const unsigned char* _p) { return uint32_t(_p[0]) | uint32_t(_p[1]) << 8; }
uint32_t le32(const unsigned char* _p) { return le16(_p) | le16(_p + 2) << 16; }
uint32_t be16(const unsigned char* _p) { return uint32_t(_p[0]) << 8 | uint32_t(_p[1]); }
uint32_t be32(const unsigned char* _p) { return be16(_p) << 16 | be16(_p + 2); }

bool hasId(const unsigned char* _p, const char* _id) { return std::memcmp(_p, _id, 4) == 0; }

// The file's bytes with bounds-checked views, so that no header value can lead a read outside.
struct bytes_view_c {
  const unsigned char* data;
  uint64_t size;

  explicit bytes_view_c(const audio_data_c& _file) : data(_file.getBytes()), size(_file.getSize()) {}
  bool holds(uint64_t _offset, uint64_t _count) const {
    // Comparing with size - _offset, after _offset is known to fit, avoids a sum that could wrap.
    return _offset <= size && _count <= size - _offset;
  }
};

// One chunk of a RIFF or IFF file: id, declared body size and where the body starts.
struct chunk_c {
  const unsigned char* id;
  uint64_t body;
  uint64_t size;
};

// Walks the chunks from offset 12 while the chunk start is below _end; calls _visit for each and
// stops when it answers false. The next chunk starts at body + size rounded up to even.
template <class Visit>
void walkChunks(const bytes_view_c& _file, uint64_t _end, bool _bigEndian, Visit _visit) {
  uint64_t at = 12;
  // Only the 8 header bytes are known to be inside the file here; a visitor must check the body
  // itself before reading it.
  while (at < _end && _file.holds(at, 8)) {
    const unsigned char* header = _file.data + at;
    chunk_c chunk{header, at + 8, _bigEndian ? be32(header + 4) : le32(header + 4)};
    if (!_visit(chunk)) {
      return;
    }
    // The pad byte is not part of the declared size: a body at 20 with size 5 puts the next chunk
    // at 26. The sum is 64-bit, so a size near 4 GB cannot wrap and send the walk backwards.
    at = chunk.body + chunk.size + (chunk.size & 1);
  }
}

// The end of the chunks of a RIFF or IFF container: its size word at offset 4 plus 8. 0 when the
// file is too short, has another container id or claims more than it holds.
uint64_t containerEnd(const bytes_view_c& _file, const char* _container, bool _bigEndian) {
  // Twelve bytes cover the id, the size word and the form type, so callers may test offset 8 once
  // the result is non-zero.
  if (_file.size <= 11 || !hasId(_file.data, _container)) {
    return 0;
  }
  const uint64_t end = uint64_t(_bigEndian ? be32(_file.data + 4) : le32(_file.data + 4)) + 8;
  return end > _file.size ? 0 : end;
}

}  // namespace

double readExtended80(const unsigned char* _bytes) {
  // The mask drops the sign bit. The mantissa carries its integer bit explicitly, hence the extra
  // 63: for 44100 the exponent is 16398 and the mantissa 0xAC44 shifted left by 48, and the scale
  // of 2^-48 gives 44100 back.
  const int exponent = int(be16(_bytes) & 0x7fff);
  const uint64_t mantissa = uint64_t(be32(_bytes + 2)) << 32 | be32(_bytes + 6);
  return std::ldexp(double(mantissa), exponent - 16383 - 63);
}

pcm_decoder_c::pcm_decoder_c(audio_data_ptr_t _data, byte_order_e _order)
    : audio_decoder_c(std::move(_data)), order(_order) {}

void pcm_decoder_c::setFormat(unsigned _channels, unsigned _rate, unsigned _bits,
                              size_t _sampleOffset, size_t _dataBytes) {
  channels = _channels;
  rate = _rate;
  bits = _bits;
  sampleOffset = _sampleOffset;
  length = 0;
  // With zero channels or bits the division is skipped and length stays 0, which makes the
  // isValid() test below clear the rest. A trailing partial frame is cut off, so length is a whole
  // number of frames.
  if (channels != 0 && bits != 0) {
    length = frameSize() * (_dataBytes / frameSize());
  }
  if (!isValid()) {
    channels = rate = bits = 0;
    sampleOffset = length = 0;
  }
}

bool pcm_decoder_c::isValid() const {
  return channels != 0 && rate != 0 && bits != 0 && sampleOffset != 0 && length != 0;
}

size_t pcm_decoder_c::tell() const { return isValid() ? position / frameSize() : 0; }

size_t pcm_decoder_c::getFrames() const { return isValid() ? length / frameSize() : 0; }

void pcm_decoder_c::seek(size_t _frame) {
  if (!isValid()) {
    return;
  }
  // Comparing in frames before multiplying keeps a huge _frame from overflowing; anything at or
  // past the end lands on length, where read() returns 0.
  position = _frame >= length / frameSize() ? length : _frame * frameSize();
}

size_t pcm_decoder_c::read(int16_t* _buffer, size_t _frames) {
  if (!isValid() || _buffer == nullptr || _frames == 0) {
    return 0;
  }
  const size_t frameBytes = frameSize();
  // Clipped to what is left: with 4-byte frames and 10 remaining, a request for 4096 gives 40
  // bytes and a return value of 10. _buffer needs room for one value per channel in each frame
  // asked for.
  const size_t wanted = std::min(_frames, (length - position) / frameBytes) * frameBytes;
  const unsigned char* in = data->getBytes() + sampleOffset + position;
  const size_t sampleBytes = bits / 8;
  const size_t samples = wanted / sampleBytes;

  if (order == little_endian_e) {
    if (sampleBytes == 1) {
      for (size_t i = 0; i < samples; ++i) {
        // 8-bit WAV samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512.
        _buffer[i] = int16_t((int(in[i]) - 128) * 256);
      }
    } else {
      for (size_t i = 0; i < samples; ++i) {
        _buffer[i] = int16_t(le16(in + 2 * i));
      }
    }
  } else if (sampleBytes == 1) {
    for (size_t i = 0; i < samples; ++i) {
      // Here 8-bit samples are already signed, so they are only scaled.
      _buffer[i] = int16_t(int(int8_t(in[i])) * 256);
    }
  } else {
    // Big-endian samples of 16 bits or more keep their two most significant bytes.
    for (size_t i = 0; i < samples; ++i) {
      // The stride is the full sample size, so the 24-bit bytes 12 34 56 (hex) give 0x1234.
      _buffer[i] = int16_t(be16(in + i * sampleBytes));
    }
  }
  position += wanted;
  return wanted / frameBytes;
}

wav_decoder_c::wav_decoder_c(audio_data_ptr_t _data)
    : pcm_decoder_c(std::move(_data), little_endian_e) {
  // Tests the member, because the parameter has been moved from.
  if (!data) {
    return;
  }
  const bytes_view_c file(*data);
  const uint64_t end = containerEnd(file, "RIFF", false);
  if (end == 0 || !hasId(file.data + 8, "WAVE")) {
    return;
  }

  const unsigned char* fmt = nullptr;
  uint64_t dataOffset = 0;
  uint64_t dataBytes = 0;
  bool broken = false;
  walkChunks(file, end, false, [&](const chunk_c& _chunk) {
    if (fmt == nullptr && hasId(_chunk.id, "fmt ")) {
      // The fields read reach offset 16 of the body; a shorter chunk at the end of the file
      // would have them outside it.
      if (_chunk.size < 14 || !file.holds(_chunk.body, 16)) {
        broken = true;
        return false;
      }
      fmt = file.data + _chunk.body;
    } else if (dataOffset == 0 && hasId(_chunk.id, "data")) {
      dataOffset = _chunk.body;
      dataBytes = std::min(_chunk.size, file.size - std::min(file.size, _chunk.body));
    }
    // Goes on until both chunks are found, in either order; the first of each kind wins.
    return fmt == nullptr || dataOffset == 0;
  });
  if (broken || fmt == nullptr || dataOffset == 0) {
    return;
  }

  const unsigned tag = le16(fmt);
  const unsigned bits = le16(fmt + 14);
  if (tag != 1 || (bits != 8 && bits != 16)) {
    return;
  }
  setFormat(le16(fmt + 2), le32(fmt + 4), bits, size_t(dataOffset), size_t(dataBytes));
}

std::unique_ptr<audio_decoder_c> wav_decoder_c::clone() const {
  return std::unique_ptr<audio_decoder_c>(new wav_decoder_c(data));
}

aiff_decoder_c::aiff_decoder_c(audio_data_ptr_t _data)
    : pcm_decoder_c(std::move(_data), big_endian_e) {
  if (!data) {
    return;
  }
  const bytes_view_c file(*data);
  const uint64_t end = containerEnd(file, "FORM", true);
  if (end == 0) {
    return;
  }
  const bool compressedForm = hasId(file.data + 8, "AIFC");
  if (!compressedForm && !hasId(file.data + 8, "AIFF")) {
    return;
  }

  const unsigned char* comm = nullptr;
  uint64_t sampleOffset = 0;
  uint64_t available = 0;
  bool broken = false;
  walkChunks(file, end, true, [&](const chunk_c& _chunk) {
    if (sampleOffset == 0 && hasId(_chunk.id, "SSND")) {
      if (_chunk.size < 8 || !file.holds(_chunk.body, 4)) {
        broken = true;
        return false;
      }
      const uint64_t offset = be32(file.data + _chunk.body);
      // The sample data starts after two 4-byte words plus the offset given in the first; both the
      // chunk and the file must reach that far, or the subtractions below would wrap.
      if (8 + offset > _chunk.size || _chunk.body + 8 + offset > file.size) {
        broken = true;
        return false;
      }
      sampleOffset = _chunk.body + 8 + offset;
      // A chunk that claims more than the file holds is cut to the file.
      available = std::min(_chunk.size - 8 - offset, file.size - sampleOffset);
    } else if (comm == nullptr && hasId(_chunk.id, "COMM")) {
      // AIFC adds a 4-byte compression id at offset 18, read below.
      const uint64_t needed = compressedForm ? 22 : 18;
      if (_chunk.size < needed || !file.holds(_chunk.body, needed)) {
        broken = true;
        return false;
      }
      comm = file.data + _chunk.body;
    }
    return comm == nullptr || sampleOffset == 0;
  });
  if (broken || comm == nullptr || sampleOffset == 0) {
    return;
  }

  if (compressedForm && !hasId(comm + 18, "NONE")) {
    return;
  }
  const uint64_t channels = be16(comm);
  const uint64_t frames = be32(comm + 2);
  // Sample widths are stored in whole bytes, so 12 bits count as 16 and 20 as 24.
  const uint64_t bits = (uint64_t(be16(comm + 6)) + 7) / 8 * 8;
  const double rate = readExtended80(comm + 8);
  // Testing bits first bounds the product well within 64 bits. Unlike WAV, a frame count that
  // exceeds the available bytes is refused, not shortened. The rate must be below 2^32 because
  // converting a larger double to unsigned is undefined; infinity fails the test too.
  if (bits > 32 || frames * bits / 8 * channels > available || !(rate < 4294967296.0)) {
    return;
  }
  setFormat(unsigned(channels), unsigned(rate), unsigned(bits), size_t(sampleOffset),
            size_t(frames * bits / 8 * channels));
}

std::unique_ptr<audio_decoder_c> aiff_decoder_c::clone() const {
  // The copy shares the file data and parses the header again; the current position is not passed
  // on.
  return std::unique_ptr<audio_decoder_c>(new aiff_decoder_c(data));
}

au_decoder_c::au_decoder_c(audio_data_ptr_t _data)
    : pcm_decoder_c(std::move(_data), big_endian_e) {
  if (!data) {
    return;
  }
  const bytes_view_c file(*data);
  if (file.size < 24 || !hasId(file.data, ".snd")) {
    return;
  }
  const uint64_t offset = be32(file.data + 4);
  uint64_t size = be32(file.data + 8);
  if (offset <= 23 || offset > file.size) {
    return;
  }
  // An all-ones size means the length is unknown, so the samples run to the end of the file.
  if (size == 0xFFFFFFFFu) {
    size = file.size - offset;
  }
  if (offset + size > file.size) {
    return;
  }
  const uint32_t encoding = be32(file.data + 12);
  // Encodings 2 to 5 are linear PCM of 8, 16, 24 and 32 bits, which is what (encoding - 1) * 8
  // yields below.
  if (encoding < 2 || encoding > 5) {
    return;
  }
  setFormat(be32(file.data + 20), be32(file.data + 16), (encoding - 1) * 8, size_t(offset),
            size_t(size));
}

std::unique_ptr<audio_decoder_c> au_decoder_c::clone() const {
  return std::unique_ptr<audio_decoder_c>(new au_decoder_c(data));
}
