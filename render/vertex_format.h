#pragma once
// The vertex format of a geometry: which per-vertex streams a GPU vertex carries. A plain value,
// shared by the meshes (to check that a mesh fits) and by the renderer's geometry sources.

#include <cstdint>

class ifs_file_c;
class ofs_file_c;

class vertex_format_c {
public:
  uint8_t position = 0;
  uint8_t tangent = 0;
  uint8_t binormal = 0;
  uint8_t normal = 0;
  int32_t weights = 0;  // blend weights per vertex, 0 when not skinned
  uint8_t colors = 0;   // vertex colours, 0 or 1 in practice
  int32_t uvSets = 0;   // two-component texture-coordinate sets, 0 to 8

  vertex_format_c() = default;
  vertex_format_c(uint8_t _position, int32_t _weights, uint8_t _normal, uint8_t _colors, int32_t _uvSets,
                  uint8_t _tangent = 0, uint8_t _binormal = 0)
      : position(_position), tangent(_tangent), binormal(_binormal), normal(_normal), weights(_weights),
        colors(_colors), uvSets(_uvSets) {}

  // position + 2 tangent + 4 binormal + 8 normal + 16 colours + 256 (weights & 15) + 4096 (uv sets & 15).
  int getCode() const {
    return position + 2 * tangent + 4 * binormal + 8 * normal + 16 * colors + 256 * (weights & 15) +
           4096 * (uvSets & 15);
  }

  // The four flag bytes, weights as int32, colours as a byte, uv sets as int32.
  void write(ofs_file_c& _out) const;
  void read(ifs_file_c& _in);

  bool operator==(const vertex_format_c& _o) const {
    return position == _o.position && tangent == _o.tangent && binormal == _o.binormal && normal == _o.normal &&
           weights == _o.weights && colors == _o.colors && uvSets == _o.uvSets;
  }
  bool operator!=(const vertex_format_c& _o) const { return !(*this == _o); }
};
