#pragma once
// Tangent space for indexed triangle lists: per-triangle frames from the texture-coordinate
// gradients, smoothed around each vertex within crease angles, with vertices split where the
// frames around them diverge.
//
// What callers rely on: a vertex keeps its index unless it is split; new vertices are appended
// after the old ones; the new-to-old mapping names the source vertex of every vertex (an old
// vertex maps to itself); the index list keeps its length and triangle order.

#include <cstdint>
#include <vector>

namespace meshmender {

struct vertex_s {
  float pos[3];
  float normal[3];
  float s, t;
  float tangent[3];
  float binormal[3];
};

enum normal_calc_e { keep_normals = 0, calculate_normals = 1 };
enum existing_splits_e { ignore_splits = 0, respect_splits = 1 };
enum cylindrical_e { keep_wrapping = 0, fix_cylindrical = 1 };

// Computes tangent frames in place. The crease arguments are cosines: faces whose frames meet at
// a cosine of at least the value are smoothed together at a shared vertex, others split it.
// _normalWeightByArea (clamped to [0, 1]) blends face normals from equal weights (0) to weights
// by triangle area (1).
// With respect_splits, only the triangles of one vertex are smoothed together; without it, face
// normals are smoothed over every vertex at the same position (texture seams stay smooth).
// With fix_cylindrical, a triangle mapped against the mesh's prevailing texture winding whose s or
// t spans more than one half is taken as crossing a wrap seam: its corners on the low side get
// duplicates with the coordinate raised by 1.
// Returns false, changing nothing, when an index is not below the vertex count or the index
// count is not a multiple of three.
bool mend(std::vector<vertex_s>& _vertices, std::vector<uint32_t>& _indices,
          std::vector<uint32_t>& _newToOld, float _normalCreaseCos, float _tangentCreaseCos,
          float _binormalCreaseCos, float _normalWeightByArea, normal_calc_e _normals,
          existing_splits_e _splits, cylindrical_e _cylindrical);

}  // namespace meshmender
