#pragma once
// Ogg Vorbis decoder over the cached file bytes, through vorbisfile with our own callbacks.

#include "app/sound/audio_decoder.h"

#include <memory>

struct OggVorbis_File;

class ogg_decoder_c : public audio_decoder_c {
public:
  explicit ogg_decoder_c(audio_data_ptr_t _data);
  ~ogg_decoder_c() override;

  std::unique_ptr<audio_decoder_c> clone() const override;
  bool isValid() const override;
  size_t tell() const override { return size_t(currentFrame); }
  void seek(size_t _frame) override;
  // Stops early at a hole or an error in the stream and answers the frames read so far.
  size_t read(int16_t* _buffer, size_t _frames) override;
  unsigned getChannels() const override { return channels; }
  size_t getFrames() const override { return size_t(totalFrames); }
  unsigned getRate() const override { return rate; }

private:
  static size_t readCallback(void* _buffer, size_t _size, size_t _count, void* _self);
  static int seekCallback(void* _self, int64_t _offset, int _whence);
  static int closeCallback(void* _self);
  static long tellCallback(void* _self);

  std::unique_ptr<OggVorbis_File> file;
  bool opened = false;
  size_t bytePosition = 0;  // of the callbacks, within the file data
  int bitstream = 0;
  int64_t currentFrame = 0;
  int64_t totalFrames = 0;
  unsigned channels = 0;
  unsigned rate = 0;
};
