/*
 * Turns one-channel images into square height grids, and grids into heights, coarser grids and
 * triangle meshes. The constructor conforms the extent and image to the shape isValid asks for,
 * and halving and meshing refuse anything else; point sampling only needs L8 pixels. Meshing and
 * sampling both map a sample through sampleToHeight, so a vertex and a query at the same spot
 * agree. Copies share one image, so halving swaps in a new image, while conform edits the shared
 * one in place.
 */
#include "scene/height_field.h"

#include <algorithm>
#include <cmath>

#include "foundation/fs/data_file.h"
#include "foundation/text/string.h"
#include "render/image/image_file_error.h"
#include "render/resource_source.h"
#include "scene/mesh.h"

namespace {


// Side of a square L8 image that can be halved or sampled as a grid, or 0.
int gridSide(const image_c& _image)
{
  if (!_image.isValid() || _image.getFormat() != FORMAT_L8 || _image.getWidth() != _image.getHeight()) return 0;
  return _image.getWidth();
}

// Halves one line of n samples read at _in with the step _inStep into _out with _outStep. With
// _plain every kept sample is copied; otherwise the interior ones are filtered [1 2 1] / 4.
void halveLine(const uint8_t* _in, ptrdiff_t _inStep, int _n, uint8_t* _out, ptrdiff_t _outStep, bool _plain)
{
  // For odd n both ends are kept: n = 5 gives m = 3, taken from samples 0, 2 and 4.
  const int m = (_n - 1) / 2 + 1;
  for (int k = 0; k < m; ++k) {
    // Only interior samples look at their neighbours. With n = 5, k = 1 centres on sample 2 and
    // reads 1 to 3; the copied ends would otherwise read outside the line.
    const uint8_t* centre = _in + 2 * k * _inStep;
    if (_plain || k == 0 || k == m - 1) {
      _out[k * _outStep] = *centre;
    } else {
      // Adding 2 before the shift rounds to nearest: 10, 20, 31 gives (81 + 2) >> 2 = 20. The sum
      // is at most 1022 and is formed in int, so it cannot wrap.
      _out[k * _outStep] = uint8_t((centre[-_inStep] + 2 * centre[0] + centre[_inStep] + 2) >> 2);
    }
  }
}

}  // namespace

const char* const heightMapTooLargeText = "height map %s is %lld x %lld pixels, more than the %d x %d a height map may have";

image_c loadHeightMap(const std::string& _path, int _maxSide)
{
  requireDataPath(_path);
  // The limit is a named local so that it lives until the image below is constructed; a temporary
  // would be gone before loading starts.
  const image_side_limit_c limit(_maxSide, [_maxSide](const std::string& _file, int64_t _width, int64_t _height) {
    throw makeFsErrorText(_file, formatString(heightMapTooLargeText, _file.c_str(), static_cast<long long>(_width),
                                              static_cast<long long>(_height), _maxSide, _maxSide)
                                     .c_str());
  });
  return image_c(_path.c_str());
}

bool halveHeightImage(image_c& _image)
{
  const int n = gridSide(_image);
  // The smallest side accepted is 5, which becomes 3, the least that isValid allows.
  if (n <= 4 || !isPowerOfTwo(n - 1)) return false;
  const int m = (n - 1) / 2 + 1;
  const size_t stride = _image.getRowSize();
  const uint8_t* in = _image.getPixels();

  // Rows first (n rows of m samples), then the columns of that result.
  std::vector<uint8_t> rows(size_t(n) * m);
  // The top and bottom rows are copied, not filtered, and the column pass carries them through as
  // its end samples. Border heights therefore depend on border samples alone.
  for (int r = 0; r < n; ++r) halveLine(in + r * stride, 1, n, &rows[size_t(r) * m], 1, r == 0 || r == n - 1);

  image_c result(m, m, FORMAT_L8);
  uint8_t* out = result.getPixels();
  const size_t outStride = result.getRowSize();
  // Columns are read from the packed buffer with step m but written with the result's own row
  // size, which is not assumed to equal m. The outer columns stay plain for the same reason as the
  // outer rows.
  for (int c = 0; c < m; ++c)
    halveLine(&rows[c], m, n, out + c, ptrdiff_t(outStride), c == 0 || c == m - 1);

  // Assigned last, because the input pointer refers to the old pixels during the row pass.
  _image = result;
  return true;
}

float sampleHeightImage(const image_c& _image, const aa_box_c& _extent, float _u, float _v)
{
  const uint8_t* pixels = _image.getPixels();
  if (!pixels || !_image.isValid() || _image.getFormat() != FORMAT_L8) return 0.0f;

  // The negated comparisons also send a NaN to 0.
  const float maxU = float(_image.getWidth() - 1) - 0.00001f;
  // With 5 rows the limit is just under 4, so j stops at 3 and j + 1 is the last row. From 512
  // upwards the margin vanishes in float rounding and j can reach the last row itself; the clamp
  // in s then keeps j + 1 inside.
  const float maxV = float(_image.getHeight() - 1) - 0.00001f;
  const float u = !(_u > 0.0f) ? 0.0f : std::min(_u, maxU);
  const float v = !(_v > 0.0f) ? 0.0f : std::min(_v, maxV);
  const int i = int(u), j = int(v);
  const float fu = u - float(i), fv = v - float(j);

  const size_t stride = _image.getRowSize();
  auto s = [&](int _column, int _row) {
    // A one-sample-wide image has no neighbour to the right or below.
    _column = std::min(_column, _image.getWidth() - 1);
    _row = std::min(_row, _image.getHeight() - 1);
    return float(pixels[size_t(_row) * stride + size_t(_column)]);
  };
  // The four weights sum to one. Halfway between samples 10 and 20 on one row, fu = 0.5 and fv = 0
  // give 15.
  const float value = s(i + 1, j + 1) * fu * fv + s(i + 1, j) * fu * (1.0f - fv) + s(i, j + 1) * (1.0f - fu) * fv +
                      s(i, j) * (1.0f - fu) * (1.0f - fv);
  return sampleToHeight(value, _extent);
}

vec3_c normalFromMapPixel(const uint8_t* _pixel)
{
  // The bytes are reread as signed, so 129 means -127. Bytes 0, 0, 127 give a normal pointing
  // straight up.
  const float u = float(int8_t(_pixel[0])), v = float(int8_t(_pixel[1])), w = float(int8_t(_pixel[2]));
  return vec3_c(-u / 127.0f, w / 127.0f, v / 127.0f);
}

void appendBlockFan(std::vector<uint32_t>& _indices, uint32_t _topLeft, uint32_t _stride, int _stitch)
{
  // For _topLeft 0 and _stride 5 the rows are 0 1 2, 5 6 7 and 10 11 12, with c = 6.
  const uint32_t tl = _topLeft, tm = tl + 1, tr = tl + 2;
  const uint32_t ml = tl + _stride, c = ml + 1, mr = ml + 2;
  const uint32_t bl = ml + _stride, bm = bl + 1, br = bl + 2;
  auto add = [&](uint32_t _a, uint32_t _b, uint32_t _c) { _indices.insert(_indices.end(), {_a, _b, _c}); };

  // All variants wind the same way, clockwise with columns going right and rows down; a new case
  // must keep that order or its triangle faces the other way. A stitched edge skips its middle
  // vertex, which the coarser neighbour lacks.
  if (_stitch & BLOCK_EDGE_TOP) {
    add(tl, tr, c);
  } else {
    add(tl, tm, c);
  }
  if (_stitch & BLOCK_EDGE_LEFT) {
    add(tl, c, bl);
  } else {
    add(tl, c, ml);
  }
  // The second triangle of an edge exists only where the edge is not stitched. No bits give 24
  // indices, all four bits give 12.
  if (!(_stitch & BLOCK_EDGE_TOP)) add(tm, tr, c);
  if (_stitch & BLOCK_EDGE_RIGHT) {
    add(tr, br, c);
  } else {
    add(tr, mr, c);
  }
  if (!(_stitch & BLOCK_EDGE_LEFT)) add(ml, c, bl);
  if (_stitch & BLOCK_EDGE_BOTTOM) {
    add(c, br, bl);
  } else {
    add(c, bm, bl);
  }
  if (!(_stitch & BLOCK_EDGE_RIGHT)) add(c, mr, br);
  if (!(_stitch & BLOCK_EDGE_BOTTOM)) add(c, br, bm);
}

void gridCoordinates(float _start, float _end, int _n, std::vector<float>& _out)
{
  _out.resize(size_t(_n));
  // Needs _n of at least 2, since one coordinate would divide by zero.
  const float step = (_end - _start) / float(_n - 1);
  const int middle = (_n - 1) / 2;
  float v = _start;
  for (int k = 0; k < _n; ++k) {
    // Resetting the middle drops the rounding error summed so far, and later values run on from
    // it. From -8 to 8 with _n = 5 the step is 4 and the middle is set to 0.
    if (k == middle) v = (_start + _end) * 0.5f;
    if (k == _n - 1) v = _end;
    _out[size_t(k)] = v;
    v += step;
  }
}

height_field_c::height_field_c() = default;

height_field_c::height_field_c(const aa_box_c& _extent, const image_c& _image)
    : extent(_extent), heights(new image_c(_image))
{
  conform();
}

bool height_field_c::isValid() const
{
  if (!extent.isValid() || !heights) return false;
  const vec3_c size = extent.getExtent();
  // conform uses the same tolerance, so an extent it leaves alone as square enough also passes
  // here.
  if (!nearlyEqual(size.x, size.z)) return false;
  const int n = gridSide(*heights);
  return n >= 3 && isPowerOfTwo(n - 1);
}

void height_field_c::conform()
{
  if (extent.isValid()) {
    const float dx = extent.max.x - extent.min.x;
    const float dz = extent.max.z - extent.min.z;
    if (!nearlyEqual(dx, dz)) {
      // Both differences were taken before any edge moves, so the two sides grow equally: x 0..10
      // with z 0..6 makes z -2..8.
      if (dz < dx) {
        extent.min.z -= (dx - dz) / 2.0f;
        extent.max.z += (dx - dz) / 2.0f;
      } else {
        extent.min.x -= (dz - dx) / 2.0f;
        extent.max.x += (dz - dx) / 2.0f;
      }
    }
  }
  if (heights && heights->isValid()) {
    heights->changeFormat(FORMAT_L8, 0.75f);
    // The smaller side decides: 300 x 150 gives 257 and 129, so the grid becomes 129 x 129. The
    // lower bound of 3 leaves a tiny image one full 2 x 2-cell block.
    const int side = std::max(3, std::min({nearestPowerOfTwo(heights->getWidth() - 1) + 1,
                                           nearestPowerOfTwo(heights->getHeight() - 1) + 1, MAX_HEIGHT_FIELD_SIDE}));
    if (heights->getWidth() != side || heights->getHeight() != side) heights->scale(side, side, RESAMPLE_BICUBIC);
  }
}

bool height_field_c::halve()
{
  if (!isValid()) return false;
  // Copies of this height field keep the grid they share.
  boost::shared_ptr<image_c> halved(new image_c(*heights));
  // A valid grid of side 3 is refused here, before heights is replaced.
  if (!halveHeightImage(*halved)) return false;
  heights = halved;
  return true;
}

float height_field_c::getHeight(float _x, float _z) const
{
  if (!heights) return 0.0f;
  const float n1 = float(heights->getWidth() - 1);
  const float u = (_x - extent.min.x) * n1 / (extent.max.x - extent.min.x);
  // Rows count down from the maximum z. With n = 5 and z from 0 to 8, z = 6 gives v = 1.
  const float v = n1 * (extent.max.z - _z) / (extent.max.z - extent.min.z);
  return sampleHeightImage(*heights, extent, u, v);
}

bool height_field_c::buildMesh(q7e::mesh_c& _mesh, bool _withNormals) const
{
  _mesh.clear(PRIMITIVE_TRIANGLES);
  if (!isValid()) return false;

  const image_c& image = *heights;
  const int n = image.getWidth();
  image_c normals;
  if (_withNormals) {
    // The normal map is made on a copy, because the heights are still read from the original
    // below.
    normals = image;
    normals.makeNormalMap(FORMAT_Q8W8V8U8, false);
  }

  std::vector<float> xs, zs;
  gridCoordinates(extent.min.x, extent.max.x, n, xs);
  gridCoordinates(extent.max.z, extent.min.z, n, zs);
  const uint8_t* samples = image.getPixels();
  const size_t stride = image.getRowSize();

  _mesh.positions.reserve(size_t(n) * n);
  // Row by row order gives vertex r * n + c, the numbering appendBlockFan relies on.
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const float y = sampleToHeight(samples[size_t(r) * stride + size_t(c)], extent);
      _mesh.positions.push_back(vec3_c(xs[c], y, zs[r]));
      if (_withNormals)
        _mesh.normals.push_back(normalFromMapPixel(normals.getPixels() + size_t(r) * normals.getRowSize() + 4u * c));
    }
  }

  // n is odd, so the blocks cover the grid exactly. n = 5 gives 2 x 2 blocks and 96 indices, and
  // the last block starts at vertex 2 * 5 + 2 = 12.
  const uint32_t m = uint32_t(n - 1) / 2;
  _mesh.indices.reserve(size_t(m) * m * 24);
  for (uint32_t br = 0; br < m; ++br)
    for (uint32_t bc = 0; bc < m; ++bc) appendBlockFan(_mesh.indices, 2 * br * uint32_t(n) + 2 * bc, uint32_t(n), 0);
  return true;
}
