// Loading and saving images through the file classes of the current file system.

#include "foundation/fs/buf_file.h"
#include "render/image/file_position.h"
#include "render/image/image.h"

image_c::image_c(const char* _path) { load(_path); }

image_c::image_c(ibuf_file_c& _file) { load(_file); }

image_base_c::type_e image_c::load(const char* _path) {
  ibuf_file_c file(_path);
  return load(file);
}

// The object is filled inside the callback, while the file's bytes are at hand; the type found
// there is passed back as the result.
image_base_c::type_e image_c::load(ibuf_file_c& _file) {
  return readWholeFile(_file, [this](const uint8_t* _data, size_t _size, const std::string& _path) {
    return loadFromMemory(_data, _size, _path);
  });
}

void image_c::save(const char* _path, type_e _type, float _quality) const {
  obuf_file_c file(_path);
  save(file, _type, _quality);
}

void image_c::save(obuf_file_c& _file, type_e _type, float _quality) const {
  // Encoding goes to memory first, so if it throws, no partial image has been written to _file.
  std::vector<uint8_t> bytes;
  saveToMemory(bytes, _type, _quality, _file.getPath());
  if (!bytes.empty()) _file.write(bytes.data(), int(bytes.size()));
}

void image_c::saveDDS(obuf_file_c& _file) const {
  std::vector<uint8_t> bytes;
  // The explicit type overrides the path's extension, and the quality is a filler: saveToMemory
  // passes it to the JPEG writer only.
  saveToMemory(bytes, TYPE_DDS, 0.0f, _file.getPath());
  if (!bytes.empty()) _file.write(bytes.data(), int(bytes.size()));
}
