#pragma once
// A square grid of heights: a one-channel (L8) image spread over an extent box. Column i lies at
// x = min.x + i (max.x - min.x) / (n - 1), row j at z = max.z - j (max.z - min.z) / (n - 1) (row 0
// is the maximum-z edge), and a sample v means the height min.y + v (max.y - min.y) / 255.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "render/image/image.h"
#include "scene/box.h"

namespace q7e {
class mesh_c;
}

// The largest side of a height field a terrain takes: 64 unit cells of 16 x 16 height cells a side,
// a patch tree of seven levels (5461 patches of 289 vertices each in its drawn model). Each
// doubling of the side would take four times the memory of the model, its normal map and the
// collision ground, for detail no one sees from the air.
constexpr int MAX_HEIGHT_FIELD_SIDE = 1025;

// The widest or highest height-map image a terrain or a garden takes. A height field is built at
// side p(n - 1) + 1, p the power of two nearest n - 1 (a tie goes down): every image up to 1537
// pixels a side builds at most MAX_HEIGHT_FIELD_SIDE, and a wider one would build 2049.
constexpr int MAX_HEIGHT_MAP_SIDE = 1537;

// The refusal of a height-map file whose image is larger than its user takes: the file's name,
// its width and height, and the largest side twice.
extern const char* const heightMapTooLargeText;  // "height map %s is %lld x %lld pixels, more than the %d x %d a height map may have"

// Reads the height-map image a scene file names: a name outside the data root is a missing file
// (requireDataPath), and an image wider or higher than _maxSide (MAX_HEIGHT_MAP_SIDE for a height
// field; a level border, which makes a quad of every pixel, takes MAX_HEIGHT_FIELD_SIDE) is refused
// from its header, before its pixels are read, with makeFsErrorText(path, heightMapTooLargeText ...).
image_c loadHeightMap(const std::string& _path, int _maxSide = MAX_HEIGHT_MAP_SIDE);

class height_field_c {
public:
  aa_box_c extent;
  // Shared between copies of the height field.
  boost::shared_ptr<image_c> heights;

  // Empty extent, no image.
  height_field_c();
  // Copies the extent, makes a private copy of the image, then conforms both.
  height_field_c(const aa_box_c& _extent, const image_c& _image);

  // Valid extent with equal x and z sizes, and a valid square L8 image whose side n is at least 3
  // with n - 1 a power of two.
  bool isValid() const;
  // Makes the extent square in x-z (growing the smaller side about its centre) and the image L8
  // of side p(w - 1) + 1, p the nearest power of two (bicubic scaling), at most
  // MAX_HEIGHT_FIELD_SIDE whatever the image.
  void conform();
  // Halves the grid to side (n - 1) / 2 + 1 with a [1 2 1] filter that leaves the border samples
  // unmixed. False, changing nothing, unless valid with a side above 4.
  bool halve();
  // The bilinearly interpolated height at a world position, clamped into the grid; 0 without pixels.
  float getHeight(float _x, float _z) const;
  // The grid as an indexed triangle list (eight triangles fanned around the centre of every
  // 2 x 2-cell block), with normals from the heights' normal map when asked. The mesh is emptied
  // first; false, leaving it empty, when the height field is not valid.
  bool buildMesh(q7e::mesh_c& _mesh, bool _withNormals) const;
};

// The halving of height_field_c::halve for any square L8 image whose side n > 4 has n - 1 a power
// of two; false, unchanged, for any other image.
bool halveHeightImage(image_c& _image);
// Bilinear sample of an L8 image at (u, v) in sample units, clamped just inside the last sample,
// mapped to a height within _extent's y range; 0 without pixels or for another format.
float sampleHeightImage(const image_c& _image, const aa_box_c& _extent, float _u, float _v);
// The height a sample value (0..255) stands for: min.y + v (max.y - min.y) / 255, evaluated in
// that order so that mesh vertices and sampled heights agree to the last bit.
inline float sampleToHeight(float _value, const aa_box_c& _extent) {
  return _value * (_extent.max.y - _extent.min.y) / 255.0f + _extent.min.y;
}
// The normal a signed-byte normal-map pixel (u, v, w) stands for: (-u / 127, w / 127, v / 127).
vec3_c normalFromMapPixel(const uint8_t* _pixel);

// Appends the eight triangles fanned around the centre of the 2 x 2-cell block whose top-left
// vertex is _topLeft in a grid with _stride vertices per row. The _stitch bits (1 top, 2 left,
// 4 right, 8 bottom) replace the two triangles along an edge with one from its first corner to
// its second corner and the centre, meeting a grid of half the resolution there.
void appendBlockFan(std::vector<uint32_t>& _indices, uint32_t _topLeft, uint32_t _stride, int _stitch);

// _n coordinates from _start to _end by running sums of (_end - _start) / (_n - 1), with the
// middle one ((_n - 1) / 2) exactly halfway and the last one exactly _end.
void gridCoordinates(float _start, float _end, int _n, std::vector<float>& _out);

enum block_edge_e { BLOCK_EDGE_TOP = 1, BLOCK_EDGE_LEFT = 2, BLOCK_EDGE_RIGHT = 4, BLOCK_EDGE_BOTTOM = 8 };
