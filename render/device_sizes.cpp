/*
 * Sizes vertices and indices by arithmetic alone, without touching a device.
 */
#include "render/device_sizes.h"

#include <initializer_list>

int storedBlendWeights(int _weights) {
  if (_weights <= 0) return 0;
  return _weights == 1 ? 1 : _weights - 1;
}

int rawVertexSize(const vertex_format_c& _f) {
  // Starts with all the fixed parts and subtracts the absent ones: unskinned position, normal,
  // colours and one UV set give 64 - 24 - 4 = 36.
  int size = 56 + 4 * storedBlendWeights(_f.weights) + 8 * _f.uvSets;
  for (bool present : {bool(_f.position), bool(_f.normal), bool(_f.tangent), bool(_f.binormal)})
    if (!present) size -= 12;
  if (!_f.colors) size -= 4;
  if (_f.weights <= 0) size -= 4;
  return size;
}

int paddedVertexSize(int _raw) {
  if (_raw <= 16) return 16;
  if (_raw <= 24) return 24;
  // Rounds up to a multiple of 32, so 36 becomes 64.
  return (_raw + 31) / 32 * 32;
}

int deviceIndexSize(uint64_t _vertices) { return _vertices > 65535 ? 4 : 2; }
