// The generated trees (high and low detail, and the grass tufts of the same shape) are drawn with
// their back faces culled, so they must be closed and face outwards: every triangle's front (the
// side its corners turn anticlockwise to, as on the ground's quads) looks away from the tree's
// axis, the discs under the cones look down, and every edge of the crown is shared by two
// triangles that run it in opposite directions. Only the trunk stays open, at the ground and
// under the crown.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "tools/demodata/forest_scenery.h"

namespace {

using corner_t = std::tuple<long, long, long>;

corner_t key(const vec3_c& _p)
{
  return corner_t(std::lround(_p.x * 1000.0f), std::lround(_p.y * 1000.0f), std::lround(_p.z * 1000.0f));
}

}  // namespace

TEST(forest_scenery_test, TreesAreClosedAndFaceOutwards)
{
  struct row_s {
    int sides;
    float height, radius, trunkHeight;
  } rows[] = {{8, 14.0f, 4.0f, 3.0f}, {3, 14.0f, 4.0f, 3.0f}, {3, 1.2f, 0.8f, 0.05f}};
  for (const row_s& r : rows) {
    const std::string what = std::to_string(r.sides) + " sides, " + std::to_string(r.height) + " tall";
    std::unique_ptr<geom_object_c> tree(forest_scenery::makeTree("tree", r.sides, r.height, r.radius, r.trunkHeight));
    const q7e::mesh_c& mesh = *tree->getModel(0)->getGeometrySource().getMeshes()[0];
    ASSERT_EQ(mesh.type, PRIMITIVE_TRIANGLES) << what;
    ASSERT_TRUE(mesh.indices.empty()) << what;
    ASSERT_EQ(mesh.positions.size() % 3, 0u) << what;
    const float trunk = r.radius * 0.12f;
    // Directed edges, each counted once per triangle that runs it.
    std::map<std::pair<corner_t, corner_t>, int> edges;
    int downward = 0;
    for (size_t t = 0; t < mesh.positions.size(); t += 3) {
      const vec3_c& a = mesh.positions[t];
      const vec3_c& b = mesh.positions[t + 1];
      const vec3_c& c = mesh.positions[t + 2];
      const vec3_c u = b - a, v = c - a;
      const vec3_c normal(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
      const float length = std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z);
      ASSERT_GT(length, 0.0f) << what << ", triangle " << t / 3;
      const vec3_c centre = (a + b + c) * (1.0f / 3.0f);
      if (std::fabs(normal.y) > 0.999f * length) {
        EXPECT_LT(normal.y, 0.0f) << what << ", disc triangle " << t / 3 << " faces up";
        ++downward;
      } else {
        EXPECT_GT(normal.x * centre.x + normal.z * centre.z, 0.0f) << what << ", triangle " << t / 3 << " faces in";
      }
      ++edges[{key(a), key(b)}];
      ++edges[{key(b), key(c)}];
      ++edges[{key(c), key(a)}];
    }
    EXPECT_EQ(downward, 2 * (r.sides - 2)) << what;
    for (const auto& edge : edges) {
      const auto reverse = edges.find({edge.first.second, edge.first.first});
      const int back = reverse == edges.end() ? 0 : reverse->second;
      if (back == 1 && edge.second == 1) continue;
      // An open edge: the trunk's rim at the ground or under the crown.
      for (const corner_t& end : {edge.first.first, edge.first.second}) {
        const float x = float(std::get<0>(end)) / 1000.0f, y = float(std::get<1>(end)) / 1000.0f,
                    z = float(std::get<2>(end)) / 1000.0f;
        EXPECT_NEAR(std::hypot(x, z), trunk, 0.002f) << what << ", open edge off the trunk";
        EXPECT_TRUE(std::fabs(y) < 0.002f || std::fabs(y - r.trunkHeight) < 0.002f) << what << ", open edge at " << y;
      }
    }
  }
}
