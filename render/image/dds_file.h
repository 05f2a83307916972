#pragma once
// The building blocks of DDS files, shared by the image reader and writer and by texture images.

#include <cstdint>
#include <vector>

#include "render/image/byte_reader.h"
#include "render/image/image.h"

struct dds_header_c {
  int width = 0;
  int height = 0;
  format_e format = FORMAT_NONE;
  int storedBits = 0;  // bits per pixel as stored (24 for X8R8G8B8 files of 24 bits)
  bool mipChain = false;
  bool cube = false;
  int levelCount = 1;  // levels per face
};

// Reads the magic and the header; the position moves past them.
dds_header_c readDdsHeader(byte_reader_c& _in);
// Reads one level into `_image`, which already has the level's size and format.
void readDdsLevel(byte_reader_c& _in, image_c& _image, int _storedBits);
// Bytes that readDdsLevel consumes for a level of this shape.
uint64_t getDdsLevelBytes(int _width, int _height, format_e _format, int _storedBits);
// Appends the magic and the header of an image with `_levelCount` levels per face.
void writeDdsHeader(std::vector<uint8_t>& _out, const image_c& _image, int _levelCount, bool _cube);
// Appends the pixels of one level: rows padded with zero bytes to a multiple of 4.
void writeDdsLevel(std::vector<uint8_t>& _out, const image_c& _image);
// True when a file in memory starts like a DDS file.
bool isDdsSignature(const uint8_t* _data, size_t _size);
