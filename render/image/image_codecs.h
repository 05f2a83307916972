#pragma once
// Readers and writers of the image file kinds, over files held in memory. Each reader releases the
// image first and leaves it empty when it fails.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "render/image/byte_reader.h"
#include "render/image/image.h"

void readBmp(byte_reader_c& _in, image_c& _image);
void writeBmp(const image_c& _image, std::vector<uint8_t>& _out);

void readPsd(byte_reader_c& _in, image_c& _image);
void writePsd(const image_c& _image, std::vector<uint8_t>& _out);

bool isPngSignature(const uint8_t* _data, size_t _size);
void readPng(byte_reader_c& _in, image_c& _image);
// _everyBand, when given, is called before each band of ROWS_PER_STOP_CHECK rows is encoded; what
// it throws stops the encoding and leaves writePng (what _out holds then is to be dropped).
void writePng(const image_c& _image, std::vector<uint8_t>& _out, const std::string& _path,
              const std::function<void()>& _everyBand = nullptr);

void readJpeg(byte_reader_c& _in, image_c& _image);
void writeJpeg(const image_c& _image, std::vector<uint8_t>& _out, float _quality, const std::string& _path);

void readDds(byte_reader_c& _in, image_c& _image);
void writeDds(const image_c& _image, std::vector<uint8_t>& _out);

// The image itself when it has one of the formats a writer takes, else a converted copy in
// `_copy` (A8R8G8B8 for formats with alpha, else X8R8G8B8, quality 0.75).
const image_c& writableImage(const image_c& _image, image_c& _copy, std::initializer_list<format_e> _direct,
                             bool _keepAlpha = true);

// Little- and big-endian appending.
inline void putU8(std::vector<uint8_t>& _out, uint32_t _v) { _out.push_back(uint8_t(_v)); }
inline void putU16le(std::vector<uint8_t>& _out, uint32_t _v) {
  _out.push_back(uint8_t(_v));
  _out.push_back(uint8_t(_v >> 8));
}
inline void putU32le(std::vector<uint8_t>& _out, uint32_t _v) {
  for (int i = 0; i < 4; ++i) _out.push_back(uint8_t(_v >> (8 * i)));
}
inline void putU16be(std::vector<uint8_t>& _out, uint32_t _v) {
  _out.push_back(uint8_t(_v >> 8));
  _out.push_back(uint8_t(_v));
}
inline void putU32be(std::vector<uint8_t>& _out, uint32_t _v) {
  for (int i = 3; i >= 0; --i) _out.push_back(uint8_t(_v >> (8 * i)));
}

// Releases the image when a reader fails after creating it.
class release_on_failure_c {
 public:
  explicit release_on_failure_c(image_c& _image) : image(_image) {}
  ~release_on_failure_c() {
    if (done) return;
    try {
      image.release();
    } catch (...) {
    }
  }
  void keep() { done = true; }

 private:
  image_c& image;
  bool done = false;
};
