#pragma once
// Small L8 height images for the terrain tests.

#include <functional>

#include "render/image/image.h"

// An L8 image of the size whose sample (column, row) is _value(column, row).
inline image_c makeHeightImage(int _width, int _height, const std::function<int(int, int)>& _value)
{
  image_c image(_width, _height, FORMAT_L8);
  for (int r = 0; r < _height; ++r)
    for (int c = 0; c < _width; ++c) image.getPixels()[r * image.getRowSize() + c] = uint8_t(_value(c, r));
  return image;
}

inline int sampleAt(const image_c& _image, int _column, int _row)
{
  return _image.getPixels()[_row * _image.getRowSize() + _column];
}
