#include "game/mission/terrain/terrain_cutter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "scene/terrain.h"

namespace {

// A node's vertex mesh: an n x n grid over [0, n - 1] on x and z at height _height (no colours,
// no texture coordinates), and its index list.
q7e::mesh_c gridNode(int _n, float _height, std::vector<uint32_t>& _indices)
{
  q7e::mesh_c mesh(PRIMITIVE_TRIANGLES);
  for (int z = 0; z < _n; ++z)
    for (int x = 0; x < _n; ++x) mesh.positions.emplace_back(float(x), _height, float(z));
  _indices.clear();
  for (int z = 0; z + 1 < _n; ++z)
    for (int x = 0; x + 1 < _n; ++x) {
      const uint32_t a = uint32_t(z * _n + x), b = a + 1, c = a + uint32_t(_n), d = c + 1;
      _indices.insert(_indices.end(), {a, c, b, b, c, d});
    }
  return mesh;
}

const aa_box_c PART_BOX(vec3_c(0, -10, 0), vec3_c(16, 10, 16));

}  // namespace

TEST(TerrainPartTable, TwentySlotsFromTheFirstEmpty)
{
  terrain_part_table_c table;
  std::vector<terrain_c> parts(21);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(table.registerPart(&parts[size_t(i)]));
  EXPECT_FALSE(table.registerPart(&parts[20]));
  EXPECT_EQ(table.getPart(19), &parts[19]);
  EXPECT_EQ(table.getPart(20), nullptr);
  EXPECT_EQ(table.getPart(-1), nullptr);
  table.clear();
  EXPECT_EQ(table.getPart(0), nullptr);
  EXPECT_TRUE(table.getBuildParts().empty());
}

TEST(TerrainCut, PatchInsideKeepsAndSharesSourceVertices)
{
  std::vector<uint32_t> indices;
  const q7e::mesh_c node = gridNode(17, 5.0f, indices);
  terrain_cut_c cut;
  // 4 x 4 around (8, 8): the cells from 6 to 10 lie fully inside.
  cut.setPatch(vec3_c(8, 0, 8), 4.0f, 4.0f, 0.0f, true, 1.0f);
  terrain_output_s out;
  cut.collectNode(node, indices, 0, PART_BOX, out);
  // The 32 triangles of the cells from 6 to 10 are whole; the grid vertices strictly inside the
  // rectangle are each added once and shared.
  int whole = 0;
  for (size_t t = 0; t < out.mesh.indices.size(); t += 3) {
    const vec3_c& a = out.mesh.positions[out.mesh.indices[t]];
    const vec3_c& b = out.mesh.positions[out.mesh.indices[t + 1]];
    const vec3_c& c = out.mesh.positions[out.mesh.indices[t + 2]];
    whole += std::fabs((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) > 1e-6f;
  }
  EXPECT_EQ(whole, 32);
  for (float x = 7; x <= 9; ++x)
    for (float z = 7; z <= 9; ++z) {
      int copies = 0;
      for (const vec3_c& p : out.mesh.positions) copies += p.x == x && p.z == z;
      EXPECT_EQ(copies, 1) << x << "," << z;
    }
  for (const vec3_c& p : out.mesh.positions) {
    EXPECT_GE(p.x, 6.0f - 1e-4f);
    EXPECT_LE(p.x, 10.0f + 1e-4f);
  }
  // No colours in the node: white at level 0, red at 1 (B, G, R, A), green at 2.
  EXPECT_EQ(out.mesh.colors[0], 0xffffffffu);
  EXPECT_EQ(lodColor(1), 0xffff0000u);
  EXPECT_EQ(lodColor(2), 0xff00ff00u);
  // Own projection: the corner (6, 6) at u 0, v 1.
  for (size_t i = 0; i < out.mesh.positions.size(); ++i)
    if (out.mesh.positions[i].x == 6.0f && out.mesh.positions[i].z == 6.0f) {
      EXPECT_FLOAT_EQ(out.mesh.uvs[0][i].x, 0.0f);
      EXPECT_FLOAT_EQ(out.mesh.uvs[0][i].y, 1.0f);
      // Second set: tile 1 over the part box: (x - 0) / 1, (16 - z) / 1.
      EXPECT_FLOAT_EQ(out.mesh.uvs[1][i].x, 6.0f);
      EXPECT_FLOAT_EQ(out.mesh.uvs[1][i].y, 10.0f);
    }
}

TEST(TerrainCut, ClippedPatchMergesItsCutVerticesAndRaisesTheGround)
{
  std::vector<uint32_t> indices;
  const q7e::mesh_c node = gridNode(17, -3.0f, indices);
  terrain_cut_c cut;
  // Rotated by 45 degrees: every cut edge crosses triangles.
  cut.setPatch(vec3_c(8, 0, 8), 6.0f, 3.0f, 0.7853982f, false, 1000.0f);
  terrain_output_s out;
  cut.collectNode(node, indices, 0, PART_BOX, out);
  ASSERT_FALSE(out.mesh.indices.empty());
  for (const vec3_c& p : out.mesh.positions) EXPECT_EQ(p.y, 0.0f);
  // Clip vertices merge with any vertex within 0.001 on x and z; source vertices are added once.
  for (size_t i = 0; i < out.mesh.positions.size(); ++i)
    for (size_t j = i + 1; j < out.mesh.positions.size(); ++j) {
      const vec3_c& a = out.mesh.positions[i];
      const vec3_c& b = out.mesh.positions[j];
      EXPECT_FALSE(std::fabs(a.x - b.x) <= 0.001f && std::fabs(a.z - b.z) <= 0.001f) << i << " " << j;
    }
  // Area of the cut: width x height.
  double area = 0.0;
  for (size_t t = 0; t < out.mesh.indices.size(); t += 3) {
    const vec3_c& a = out.mesh.positions[out.mesh.indices[t]];
    const vec3_c& b = out.mesh.positions[out.mesh.indices[t + 1]];
    const vec3_c& c = out.mesh.positions[out.mesh.indices[t + 2]];
    area += std::fabs(double((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z))) * 0.5;
  }
  EXPECT_NEAR(area, 18.0, 1e-3);
  // A tile larger than the part's box: the second set spans the box once.
  EXPECT_NEAR(out.mesh.uvs[1][0].x, out.mesh.positions[0].x / 16.0f, 1e-5f);
}

// The region reaches the patch's whole width and height from its centre, so a turned patch keeps
// its corners: a 4 x 4 patch at (8, 8) turned by 45 degrees reaches x 8 + 2 sqrt 2 = 10.83, past
// 8 + 4 / 2.
TEST(TerrainCut, ATurnedPatchMeetsWhatItsCornerReaches)
{
  terrain_cut_c cut;
  cut.setPatch(vec3_c(8, 0, 8), 4.0f, 4.0f, 0.7853982f, false, 1.0f);
  EXPECT_TRUE(cut.meetsRegion(aa_box_c(vec3_c(10.5f, -1, 7.5f), vec3_c(10.7f, 1, 8.5f))));
  EXPECT_FALSE(cut.meetsRegion(aa_box_c(vec3_c(12.5f, -1, 7.5f), vec3_c(13, 1, 8.5f))));
}

// Clip vertices merge by x and z alone: at a cliff, where two quads meet at one x with their own
// vertices 5 apart in height, the cut across both makes one vertex there (the first one's).
TEST(TerrainCut, ClipVerticesMergeByXAndZAlone)
{
  q7e::mesh_c node(PRIMITIVE_TRIANGLES);
  for (const vec3_c& p : {vec3_c(0, 0, 0), vec3_c(1, 0, 0), vec3_c(0, 0, 1), vec3_c(1, 0, 1), vec3_c(1, 5, 0),
                          vec3_c(2, 5, 0), vec3_c(1, 5, 1), vec3_c(2, 5, 1)})
    node.positions.push_back(p);
  const std::vector<uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
  terrain_cut_c cut;
  // x 0..2, z 0.5..1: the near edge z = 0.5 cuts both quads.
  cut.setPatch(vec3_c(1, 0, 0.75f), 2.0f, 0.5f, 0.0f, false, 1.0f);
  terrain_output_s out;
  cut.collectNode(node, indices, 0, PART_BOX, out);
  int atCliff = 0;
  for (const vec3_c& p : out.mesh.positions) atCliff += std::fabs(p.x - 1.0f) < 1e-5f && std::fabs(p.z - 0.5f) < 1e-5f;
  EXPECT_EQ(atCliff, 1);
  for (const vec3_c& p : out.mesh.positions)
    if (std::fabs(p.x - 1.0f) < 1e-5f && std::fabs(p.z - 0.5f) < 1e-5f) EXPECT_EQ(p.y, 0.0f);
  // Vertices apart in x or in z stay apart. The edges that cross z = 0.5 give clip vertices at x 0,
  // 0.5 and 1 on the first quad (height 0) and at 1.5 and 2 on the second (height 5); the corners
  // at z = 1 are source vertices, the two at x = 1 kept apart by the remap: nine vertices.
  const vec3_c expected[] = {vec3_c(0, 0, 0.5f), vec3_c(0, 0, 1),   vec3_c(0.5f, 0, 0.5f),
                             vec3_c(1, 0, 0.5f), vec3_c(1, 0, 1),   vec3_c(1, 5, 1),
                             vec3_c(1.5f, 5, 0.5f), vec3_c(2, 5, 0.5f), vec3_c(2, 5, 1)};
  std::vector<vec3_c> got = out.mesh.positions;
  std::sort(got.begin(), got.end(), [](const vec3_c& _a, const vec3_c& _b) {
    return std::make_tuple(_a.x, _a.z, _a.y) < std::make_tuple(_b.x, _b.z, _b.y);
  });
  ASSERT_EQ(std::size(expected), got.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(expected[i].x, got[i].x, 1e-5f);
    EXPECT_NEAR(expected[i].y, got[i].y, 1e-5f);
    EXPECT_NEAR(expected[i].z, got[i].z, 1e-5f);
  }
}

// Clip vertices merge only when both x and z are within 0.001: two quads (heights 0 and 5) with a
// gap between them along x or along z, cut across the gap. A gap of 0.0005 leaves one clip vertex
// there, a gap of 0.0015 two, whichever axis the gap lies on.
TEST(TerrainCut, ClipVerticesMergeWithinAThousandthOnBothAxes)
{
  struct case_s {
    bool alongZ;
    float gap;
    int atGap;
  };
  for (const case_s& c : {case_s{false, 0.0005f, 1}, case_s{false, 0.0015f, 2}, case_s{true, 0.0005f, 1},
                          case_s{true, 0.0015f, 2}}) {
    SCOPED_TRACE(std::to_string(c.alongZ) + " " + std::to_string(c.gap));
    // (a, b): a along the gap's axis, b across it.
    auto at = [&](float _a, float _y, float _b) { return c.alongZ ? vec3_c(_b, _y, _a) : vec3_c(_a, _y, _b); };
    // The first quad ends at 1.0003, so that both clip vertices by the gap of 0.0015 (at 1.0003 and
    // 1.0018) lie in neighbouring thousandths, where the merge looks for a vertex to reuse.
    const float e = 1.0003f, g = c.gap;
    q7e::mesh_c node(PRIMITIVE_TRIANGLES);
    for (const vec3_c& p : {at(0, 0, 0), at(e, 0, 0), at(0, 0, 1), at(e, 0, 1), at(e + g, 5, 0), at(2 + g, 5, 0),
                            at(e + g, 5, 1), at(2 + g, 5, 1)})
      node.positions.push_back(p);
    const std::vector<uint32_t> indices = {0, 2, 1, 1, 2, 3, 4, 6, 5, 5, 6, 7};
    terrain_cut_c cut;
    // 0..2 along the gap's axis, 0.5..1 across it: the edge at 0.5 cuts both quads.
    const vec3_c centre = at(1, 0, 0.75f);
    cut.setPatch(centre, c.alongZ ? 0.5f : 2.0f, c.alongZ ? 2.0f : 0.5f, 0.0f, false, 1.0f);
    terrain_output_s out;
    cut.collectNode(node, indices, 0, PART_BOX, out);
    int atGap = 0;
    for (const vec3_c& p : out.mesh.positions) {
      const float a = c.alongZ ? p.z : p.x, b = c.alongZ ? p.x : p.z;
      atGap += a > 0.999f && a < 1.003f && std::fabs(b - 0.5f) < 1e-5f;
    }
    EXPECT_EQ(c.atGap, atGap);
  }
}

TEST(TerrainCut, TriangleOutsideAPlaneAddsNothing)
{
  std::vector<uint32_t> indices;
  const q7e::mesh_c node = gridNode(17, 0.0f, indices);
  terrain_cut_c cut;
  cut.setPatch(vec3_c(100, 0, 100), 4.0f, 4.0f, 0.0f, false, 1.0f);
  terrain_output_s out;
  cut.collectNode(node, indices, 0, PART_BOX, out);
  EXPECT_TRUE(out.mesh.positions.empty());
  EXPECT_TRUE(out.mesh.indices.empty());
  EXPECT_FALSE(cut.meetsRegion(PART_BOX));
}

TEST(TerrainCut, SecondCoordinatesTileThePartBox)
{
  // A part box twice as wide (x) as deep (z); the vertex at x = 8, z = 4.
  const aa_box_c wide(vec3_c(0, -10, 0), vec3_c(16, 10, 8));
  struct {
    float tile, u2, v2;
  } cases[] = {
      {2.0f, 4.0f, 2.0f},     // (x - min x) / tile, (max z - z) / tile
      {16.0f, 0.5f, 0.5f},    // the tile is the box's x size: each axis by its own size
      {1000.0f, 0.5f, 0.5f},  // limited to the box's x size
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tile);
    q7e::mesh_c node(PRIMITIVE_TRIANGLES);
    node.positions = {{8, 0, 4}, {8, 0, 5}, {9, 0, 4}};
    terrain_cut_c cut;
    cut.setPatch(vec3_c(8, 0, 4), 10.0f, 10.0f, 0.0f, false, c.tile);
    terrain_output_s out;
    cut.collectNode(node, {0, 1, 2}, 0, wide, out);
    ASSERT_EQ(out.mesh.uvs[1].size(), 3u);
    EXPECT_FLOAT_EQ(out.mesh.uvs[1][0].x, c.u2);
    EXPECT_FLOAT_EQ(out.mesh.uvs[1][0].y, c.v2);
  }
}

TEST(TerrainCut, ClipInterpolatesEveryAttribute)
{
  clip_vertex_s a, b, c;
  a.position = vec3_c(-1, 0, 0);
  b.position = vec3_c(3, 0, 0);
  c.position = vec3_c(-1, 0, 2);
  a.color[2] = 0;
  b.color[2] = 255;
  a.uv0 = vec2_c(0, 0);
  b.uv0 = vec2_c(4, 8);
  a.source = 0;
  b.source = 1;
  c.source = 2;
  std::vector<clip_vertex_s> polygon{a, b, c};
  clipPolygon(polygon, clip_plane_s{vec3_c(-1, 0, 0), 0.0f, true});  // keep x <= 0
  ASSERT_EQ(polygon.size(), 4u);
  EXPECT_EQ(polygon[0].source, 0);
  EXPECT_EQ(polygon[1].source, -1);
  EXPECT_FLOAT_EQ(polygon[1].position.x, 0.0f);
  EXPECT_FLOAT_EQ(polygon[1].uv0.x, 1.0f);
  EXPECT_EQ(polygon[1].color[2], 63);  // 0.25 x 255 truncated
  clipPolygon(polygon, clip_plane_s{vec3_c(1, 0, 0), 5.0f, true});
  EXPECT_EQ(polygon.size(), 4u);
  clipPolygon(polygon, clip_plane_s{vec3_c(1, 0, 0), -50.0f, true});
  EXPECT_TRUE(polygon.empty());
}

namespace {

// A straight road along x from the origin; the chunk ends of a road of _length.
std::vector<float> chunkEnds(float _length, float _width, int* _quads = nullptr)
{
  road_strip_s strip;
  strip.pointAt = [](float _d) { return vec3_c(_d, 0, 0); };
  strip.length = _length;
  strip.width = _width;
  strip.vScale = 10.0f;
  terrain_cut_c cut;
  std::vector<float> ends;
  int quads = 0;
  float s = 0.0f;
  while (s < strip.length) {
    s = strip.buildChunk(s, cut, [&quads](terrain_cut_c&) { ++quads; });
    ends.push_back(s);
  }
  if (_quads) *_quads = quads;
  return ends;
}

}  // namespace

TEST(RoadStrip, ChunksOf1999Units)
{
  int quads = 0;
  const std::vector<float> ends = chunkEnds(5000.0f, 8.0f, &quads);
  ASSERT_EQ(ends.size(), 3u);
  EXPECT_NEAR(ends[0], 1999.0f, 0.01f);
  EXPECT_NEAR(ends[1], 3998.0f, 0.01f);
  EXPECT_NEAR(ends[2], 5000.0f, 0.01f);
  EXPECT_EQ(quads, 80 + 80 + 41);
  EXPECT_EQ(chunkEnds(300.0f, 8.0f).size(), 1u);
  // A huge width on a bend-free path changes nothing and never passes the end.
  EXPECT_NEAR(chunkEnds(100.0f, 1e9f).back(), 100.0f, 0.01f);
}

TEST(RoadStrip, BendsLengthenTheSegmentUpToTheWidth)
{
  road_strip_s strip;
  // Along x to 50, then along z.
  strip.pointAt = [](float _d) { return _d <= 50.0f ? vec3_c(_d, 0, 0) : vec3_c(50, 0, _d - 50.0f); };
  strip.length = 200.0f;
  strip.width = 40.0f;
  terrain_cut_c cut;
  std::vector<float> reach;
  const float end = strip.buildChunk(0.0f, cut, [&reach](terrain_cut_c& _cut) { reach.push_back(_cut.getRegion().max.z); });
  EXPECT_NEAR(end, 200.0f, 0.01f);
  // 0-25, 25-50 along x; at the turn the segment grows from 25 to the width, 40; then 25s to 200.
  ASSERT_EQ(reach.size(), 8u);
  EXPECT_NEAR(reach[2], 40.0f, 1e-3f);
  EXPECT_NEAR(reach[3], 65.0f, 1e-3f);
}

TEST(RoadStrip, OnlyBendsSharperThanTheLimitLengthenTheSegment)
{
  // Along x to 50, then turned by the angle; a road 40 wide and 190 long. A lengthened bend
  // segment (50 to 90) leaves 4 more quads of 25, an unlengthened one 6.
  struct {
    float degrees;
    size_t quads;
  } cases[] = {{90.0f, 7u}, {30.0f, 7u}, {10.0f, 8u}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.degrees);
    const float a = c.degrees * 3.14159265f / 180.0f;
    road_strip_s strip;
    strip.pointAt = [a](float _d) {
      return _d <= 50.0f ? vec3_c(_d, 0, 0) : vec3_c(50.0f + (_d - 50.0f) * std::cos(a), 0, (_d - 50.0f) * std::sin(a));
    };
    strip.length = 190.0f;
    strip.width = 40.0f;
    terrain_cut_c cut;
    size_t quads = 0;
    EXPECT_NEAR(strip.buildChunk(0.0f, cut, [&quads](terrain_cut_c&) { ++quads; }), 190.0f, 0.01f);
    EXPECT_EQ(quads, c.quads);
  }
}

TEST(RoadStrip, FadeAtBothEnds)
{
  q7e::mesh_c mesh;
  const float distances[] = {0, 25, 50, 500, 975, 1000};
  for (float d : distances) {
    mesh.positions.emplace_back(d, 0, 0);
    mesh.colors.push_back(0xff102030u);
    mesh.uvs[0].emplace_back(0.0f, d / 10.0f);
  }
  q7e::mesh_c opaque = mesh;
  fadeRoadEnds(opaque, 0.0f, 1000.0f, 10.0f);
  EXPECT_EQ(opaque.colors, mesh.colors);

  q7e::mesh_c faded = mesh;
  fadeRoadEnds(faded, 50.0f, 1000.0f, 10.0f);
  const uint32_t alphas[] = {0, 127, 255, 255, 127, 0};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(faded.colors[i] >> 24, alphas[i]) << i;
    EXPECT_EQ(faded.colors[i] & 0xffffffu, 0x102030u);
  }
  // Longer than half the road: the fades meet in the middle, each over f = 500. At 25 and 975
  // the alpha is 25 / 500 = 0.05 (12.75 truncated), at 50 it is 0.1 (25.5), at 500 exactly 1.
  q7e::mesh_c meeting = mesh;
  fadeRoadEnds(meeting, 5000.0f, 1000.0f, 10.0f);
  const uint32_t met[] = {0, 12, 25, 255, 12, 0};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(meeting.colors[i] >> 24, met[i]) << i;
}

// The road's direction is taken on the ground (y = 0) even where the path climbs: on flat ground
// under a path rising 1 in 2 along z, every vertex's v is its z (v_scale 1: z less the quad's
// start, plus the start's distance).
TEST(RoadStrip, ASlopedPathGivesTheDirectionOnTheGround)
{
  std::vector<uint32_t> indices;
  const q7e::mesh_c node = gridNode(17, 0.0f, indices);
  road_strip_s strip;
  strip.pointAt = [](float _d) { return vec3_c(8, 0.5f * _d, _d); };
  strip.length = 16.0f;
  strip.width = 4.0f;
  strip.vScale = 1.0f;
  terrain_cut_c cut;
  terrain_output_s out;
  strip.buildChunk(0.0f, cut, [&](terrain_cut_c& _quad) { _quad.collectNode(node, indices, 0, PART_BOX, out); });
  ASSERT_FALSE(out.mesh.positions.empty());
  for (size_t i = 0; i < out.mesh.positions.size(); ++i)
    EXPECT_NEAR(out.mesh.uvs[0][i].y, out.mesh.positions[i].z, 1e-4f) << i;
}
