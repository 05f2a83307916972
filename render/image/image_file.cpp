// Recognition of image files by content and the choice of a writer.

#include <cctype>
#include <cstring>
#include <stdexcept>

#include "render/image/dds_file.h"
#include "render/image/image_codecs.h"
#include "render/image/image_file.h"
#include "foundation/script/script_watchdog.h"

namespace {

// Needs 11 bytes because the second comparison covers bytes 6 to 10: the four letters and the
// literal's closing zero. Bytes 4 and 5, the segment length, vary between files and are not
// compared.
bool isJfif(const uint8_t* _data, size_t _size) {
  static const uint8_t start[4] = {0xFF, 0xD8, 0xFF, 0xE0};
  return _size > 10 && std::memcmp(_data, start, 4) == 0 && std::memcmp(_data + 6, "JFIF", 5) == 0;
}

}  // namespace

// Each test checks the size before it reads, so short or empty data falls through to TYPE_NONE.
image_base_c::type_e recogniseImageFile(const uint8_t* _data, size_t _size) {
  if (_size > 13 && _data[0] == 'B' && _data[1] == 'M') return image_base_c::TYPE_BMP;
  if (_size > 3 && std::memcmp(_data, "8BPS", 4) == 0) return image_base_c::TYPE_PSD;
  if (isPngSignature(_data, _size)) return image_base_c::TYPE_PNG;
  if (isJfif(_data, _size)) return image_base_c::TYPE_JPEG;
  if (isDdsSignature(_data, _size)) return image_base_c::TYPE_DDS;
  return image_base_c::TYPE_NONE;
}

image_base_c::type_e imageTypeOfPath(const std::string& _path) {
  const size_t dot = _path.rfind('.');
  if (dot == std::string::npos) return image_base_c::TYPE_PNG;
  std::string extension = _path.substr(dot);
  // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
  // be.
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".bmp") return image_base_c::TYPE_BMP;
  if (extension == ".psd") return image_base_c::TYPE_PSD;
  if (extension == ".jpg" || extension == ".jpeg") return image_base_c::TYPE_JPEG;
  if (extension == ".dds") return image_base_c::TYPE_DDS;
  return image_base_c::TYPE_PNG;
}

// Returns either _image itself or _copy, so both must outlive the result. The source is never
// changed; _copy is filled only when the format is not in _direct.
const image_c& writableImage(const image_c& _image, image_c& _copy, std::initializer_list<format_e> _direct,
                             bool _keepAlpha) {
  for (format_e f : _direct) {
    if (f == _image.getFormat()) return _image;
  }
  // An invalid image cannot be converted and comes back as it is, so a writer must still check the
  // result, as writeJpeg does.
  if (!_image.isValid()) return _image;
  const format_e target = _keepAlpha && _image.hasAlpha() ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8;
  _copy = image_c(_image, target, 0.75f);
  return _copy;
}

// The content alone picks the reader: a PNG named "a.bmp" loads as PNG, and the returned type says
// so.
image_base_c::type_e image_c::loadFromMemory(const uint8_t* _data, size_t _size, const std::string& _path) {
  byte_reader_c in(_data, _size, _path);
  busy_with_c busy("decoding", _path.c_str());
  const type_e type = recogniseImageFile(_data, _size);
  switch (type) {
    case TYPE_BMP: readBmp(in, *this); break;
    case TYPE_PSD: readPsd(in, *this); break;
    case TYPE_PNG: readPng(in, *this); break;
    case TYPE_JPEG: readJpeg(in, *this); break;
    case TYPE_DDS: readDds(in, *this); break;
    // Releases first, so that a refused file does not leave the previous picture in place.
    default: release(); in.fail(FILE_BAD_FORMAT);
  }
  return type;
}

void image_c::saveToMemory(std::vector<uint8_t>& _out, type_e _type, float _quality, const std::string& _path) const {
  // imageTypeOfPath never returns TYPE_NONE, so a writer is always found here; "shot.JPG" gives
  // JPEG.
  if (_type == TYPE_NONE) _type = imageTypeOfPath(_path);
  switch (_type) {
    case TYPE_BMP: writeBmp(*this, _out); break;
    case TYPE_PSD: writePsd(*this, _out); break;
    case TYPE_PNG: writePng(*this, _out, _path); break;
    case TYPE_JPEG: writeJpeg(*this, _out, _quality, _path); break;
    case TYPE_DDS: writeDds(*this, _out); break;
    default: break;
  }
}

void image_c::savePngToMemory(std::vector<uint8_t>& _out, const std::string& _path,
                              const std::function<void()>& _everyBand) const {
  writePng(*this, _out, _path, _everyBand);
}
