// Reads arbitrary bytes as a LightWave object file: the probe, both listings, every top-level
// chunk through its reader, a projection (taken from the input's last bytes) over the points, and
// both loads through the whole build.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "content/lightwave/lwo2_geometry.h"
#include "content/lightwave/lwo2_layers.h"
#include "content/lightwave/lwo2_object.h"
#include "content/lightwave/lwo2_projection.h"
#include "content/lightwave/lwo2_vertex_map.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"

namespace {

// Floats and small numbers from the end of the input.
class tail_c {
public:
  tail_c(const uint8_t* _data, size_t _size) : data_(_data), left_(_size) {}
  uint8_t byte() { return left_ ? data_[--left_] : 0; }
  float real() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f;
  }
  vec3_c vec() {
    const float x = real(), y = real(), z = real();
    return vec3_c(x, y, z);
  }

private:
  const uint8_t* data_;
  size_t left_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  // The end-of-file lines of truncated chunks are expected; keep them out of the fuzzer's output.
  static bool quiet = [] {
    std::cerr.setstate(std::ios::badbit);
    std::clog.setstate(std::ios::badbit);
    return true;
  }();
  (void)quiet;

  const std::string name = "fuzz.lwo";
  isLwo2File(_data, _size, name);
  std::vector<std::string> names;
  listLwo2Layers(_data, _size, name, names);
  listLwo2WeightMaps(_data, _size, name, names);

  // The lists of one layer, filled by every chunk of the file in order.
  lwo2_group_c points, polygons;
  std::vector<lwo2_tag_c> tags;
  lwo2_surface_list_t surfaces;
  lwo2_vertex_maps_c maps;
  uint32_t type = 0;

  lwo2_chunk_c file = lwo2_chunk_c::openFile(_data, _size, name);
  file.skip(4);
  for (lwo2_chunk_c chunk = file.nextChunk(); chunk.getSize() != 0; chunk = file.nextChunk()) {
    const uint32_t tag = chunk.getTag();
    if (tag == lwo2Tag("LAYR")) {
      std::string layerName;
      vec3_c pivot;
      readLwo2Layer(chunk, layerName, pivot);
    } else if (tag == lwo2Tag("PNTS")) {
      readLwo2Points(chunk, points);
    } else if (tag == lwo2Tag("POLS")) {
      readLwo2Polygons(chunk, polygons, type);
    } else if (tag == lwo2Tag("TAGS")) {
      readLwo2Tags(chunk, tags);
    } else if (tag == lwo2Tag("PTAG")) {
      readLwo2PolygonTags(chunk, polygons, tags, surfaces);
    } else if (tag == lwo2Tag("VMAP") || tag == lwo2Tag("VMAD")) {
      readLwo2VertexMap(chunk, tag == lwo2Tag("VMAD"), maps);
    }
  }

  tail_c tail(_data, _size);
  lwo2_projection_c projection;
  projection.kind = tail.byte() % 6;
  projection.axis = tail.byte() % 4;
  projection.centre = tail.vec();
  projection.rotation = tail.vec();
  projection.size = tail.vec();
  projection.wrapWidth = tail.real();
  projection.wrapHeight = tail.real();

  std::vector<vec2_c> uvs(points.points.size(), vec2_c(0.0f, 0.0f));
  projectTextureCoordinates(projection, points.points.data(), points.points.size(), uvs.data());
  q7e::mesh_c mesh;
  mesh.positions = points.points;
  projectTriangles(mesh, tail.byte() % 10 - 1, projection);

  geom_object_c object;
  loadLwo2Layer(_data, _size, name, tail.byte() % 3, &object);
  aggregate_c aggregate;
  loadLwo2Layers(_data, _size, name, &aggregate);
  return 0;
}
