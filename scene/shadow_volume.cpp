/*
 * Flattens the source meshes into one triangle list without shared vertices, then compares each
 * pair of triangles edge by edge and adds a joining quad where two edges coincide. The first pass
 * must finish before the second, which relies on triangle t owning vertices 3t to 3t + 2. The work
 * of the pairwise search grows with the square of the triangle count.
 */
#include "scene/shadow_volume.h"

#include <cfloat>
#include <cmath>

namespace {

bool samePosition(const vec3_c& _a, const vec3_c& _b) {
  return std::fabs(_a.x - _b.x) <= FLT_EPSILON && std::fabs(_a.y - _b.y) <= FLT_EPSILON &&
         std::fabs(_a.z - _b.z) <= FLT_EPSILON;
}

}  // namespace

boost::shared_ptr<q7e::mesh_c> buildShadowVolumeMesh(const std::vector<boost::shared_ptr<q7e::mesh_c>>& _meshes) {
  boost::shared_ptr<q7e::mesh_c> volume(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  for (const auto& mesh : _meshes) {
    if (!mesh || !mesh->hasValidIndices()) continue;
    const int triangles = mesh->countPrimitives(3);
    for (int t = 0; t < triangles; ++t) {
      const uint32_t a = mesh->getVertexIndex(t, 0), b = mesh->getVertexIndex(t, 1), c = mesh->getVertexIndex(t, 2);
      const size_t n = mesh->positions.size();
      // Drops just this triangle; the others of the mesh still go in.
      if (a >= n || b >= n || c >= n) continue;
      const vec3_c& pa = mesh->positions[a];
      const vec3_c& pb = mesh->positions[b];
      const vec3_c& pc = mesh->positions[c];
      const vec3_c normal = computeTriangleNormal(pa, pb, pc);
      const uint32_t v = uint32_t(volume->positions.size());
      volume->positions.insert(volume->positions.end(), {pa, pb, pc});
      volume->normals.insert(volume->normals.end(), {normal, normal, normal});
      volume->indices.insert(volume->indices.end(), {v, v + 1, v + 2});
    }
  }
  if (volume->positions.empty()) return boost::shared_ptr<q7e::mesh_c>();

  const std::vector<vec3_c>& p = volume->positions;
  const uint32_t triangles = uint32_t(p.size() / 3);
  static const int edges[3][2] = {{0, 1}, {1, 2}, {2, 0}};
  for (uint32_t ta = 0; ta < triangles; ++ta)
    for (uint32_t tb = ta + 1; tb < triangles; ++tb)
      for (const auto& ea : edges)
        for (const auto& eb : edges) {
          const uint32_t a0 = 3 * ta + ea[0], a1 = 3 * ta + ea[1];
          const uint32_t b0 = 3 * tb + eb[0], b1 = 3 * tb + eb[1];
          // Neighbours of the same winding run along a shared edge in opposite directions, hence
          // b1 against a0. For triangles 0 and 1 with edges {0, 1} and {1, 2}, the vertices are 0,
          // 1 and 4, 5, and the quad is 1, 0, 4 and 5, 4, 0.
          if (samePosition(p[b1], p[a0]) && samePosition(p[b0], p[a1]))
            volume->indices.insert(volume->indices.end(), {a1, a0, b0, b1, b0, a0});
        }
  return volume;
}
