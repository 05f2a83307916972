/*
 * Decodes Ogg Vorbis data held in memory by giving vorbisfile four callbacks that behave like a
 * file over the shared bytes. Two positions are kept apart: bytePosition is moved by the
 * callbacks, while currentFrame is taken from vorbisfile after each seek or read. Once
 * construction is over, the handle is used only if opened is set, which seeking and the destructor
 * test directly and reading tests through isValid.
 */
#include "app/sound/ogg_decoder.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

ogg_decoder_c::ogg_decoder_c(audio_data_ptr_t _data)
    : audio_decoder_c(std::move(_data)), file(new OggVorbis_File()) {
  if (!data) {
    return;
  }
  // The fields stand in the order ov_callbacks declares them: read, seek, close, tell.
  const ov_callbacks callbacks = {&ogg_decoder_c::readCallback, &ogg_decoder_c::seekCallback,
                                  &ogg_decoder_c::closeCallback, &ogg_decoder_c::tellCallback};
  // vorbisfile keeps this pointer for its callbacks, so the object must stay at its address; the
  // base class forbids copying.
  if (ov_open_callbacks(this, file.get(), nullptr, 0, callbacks) != 0) {
    return;  // vorbisfile has cleared the handle itself
  }
  opened = true;
  // ov_pcm_total answers a negative code on failure; as 0 frames it makes isValid false.
  totalFrames = std::max<ogg_int64_t>(ov_pcm_total(file.get(), -1), 0);
  if (const vorbis_info* info = ov_info(file.get(), -1)) {
    channels = info->channels > 0 ? unsigned(info->channels) : 0;
    rate = info->rate > 0 ? unsigned(info->rate) : 0;
  }
}

ogg_decoder_c::~ogg_decoder_c() {
  if (opened) {
    ov_clear(file.get());
  }
}

std::unique_ptr<audio_decoder_c> ogg_decoder_c::clone() const {
  return std::unique_ptr<audio_decoder_c>(new ogg_decoder_c(data));
}

bool ogg_decoder_c::isValid() const {
  return opened && totalFrames != 0 && channels != 0 && rate != 0;
}

void ogg_decoder_c::seek(size_t _frame) {
  if (!opened) {
    return;
  }
  ov_pcm_seek(file.get(), ogg_int64_t(_frame));
  // Asked back instead of taken from _frame, so that it tells where the stream really stands even
  // when the seek failed.
  currentFrame = std::max<ogg_int64_t>(ov_pcm_tell(file.get()), 0);
}

size_t ogg_decoder_c::read(int16_t* _buffer, size_t _frames) {
  if (!isValid() || _buffer == nullptr || _frames == 0) {
    return 0;
  }
  // Two bytes for each 16-bit sample of a frame.
  const size_t frameBytes = size_t(channels) * 2;
  const size_t wanted = _frames * frameBytes;
  char* out = reinterpret_cast<char*>(_buffer);
  size_t got = 0;
  while (got < wanted) {
    // A later bitstream may carry more channels: never ask for more than the buffer holds, and
    // keep whole frames of this decoder's layout.
    const size_t ask = std::min<size_t>(wanted - got, 1 << 20);
    // The flags 0, 2, 1 ask for little-endian, 16-bit, signed samples. ov_read may deliver far
    // less than it is asked for, hence the loop.
    const long n = ov_read(file.get(), out + got, int(ask), 0, 2, 1, &bitstream);
    if (n <= 0) {
      break;
    }
    got += size_t(n);
  }
  currentFrame = std::max<ogg_int64_t>(ov_pcm_tell(file.get()), 0);
  return got / frameBytes;
}

// Follows the contract of fread: the answer counts whole items, not bytes, and 0 means the end of
// the data.
size_t ogg_decoder_c::readCallback(void* _buffer, size_t _size, size_t _count, void* _self) {
  ogg_decoder_c* self = static_cast<ogg_decoder_c*>(_self);
  if (_size == 0) {
    return 0;
  }
  const size_t size = self->data->getSize();
  // The min keeps the subtraction from wrapping around should the position ever lie past the end.
  const size_t remaining = size - std::min(self->bytePosition, size);
  const size_t bytes = std::min(remaining, _size * _count);
  if (bytes == 0) {
    return 0;
  }
  std::memcpy(_buffer, self->data->getBytes() + self->bytePosition, bytes);
  self->bytePosition += bytes;
  return bytes / _size;
}

int ogg_decoder_c::seekCallback(void* _self, int64_t _offset, int _whence) {
  ogg_decoder_c* self = static_cast<ogg_decoder_c*>(_self);
  const int64_t size = int64_t(self->data->getSize());
  int64_t base = 0;
  if (_whence == SEEK_SET) {
    base = 0;
  } else if (_whence == SEEK_CUR) {
    base = int64_t(self->bytePosition);
  } else if (_whence == SEEK_END) {
    base = size;
  } else {
    return -1;
  }
  // Offsets are bounded by the file size before they are added, so the sum cannot overflow.
  if (_offset < -size || _offset > size) {
    return -1;
  }
  const int64_t target = base + _offset;
  // A target equal to the size is allowed: vorbisfile seeks to the end to learn how long the data
  // is.
  if (target < 0 || target > size) {
    return -1;
  }
  self->bytePosition = size_t(target);
  return 0;
}

// There is nothing to close, as the bytes belong to the shared audio data.
int ogg_decoder_c::closeCallback(void*) { return 0; }

long ogg_decoder_c::tellCallback(void* _self) {
  return long(static_cast<ogg_decoder_c*>(_self)->bytePosition);
}
