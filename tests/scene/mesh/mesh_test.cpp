#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/math/matrix.h"
#include "render/image/image.h"
#include "scene/height_field.h"
#include "scene/mesh.h"
#include "tests/scene/stream_fixture.h"

namespace {

using q7e::mesh_c;

const float inf = std::numeric_limits<float>::infinity();

mesh_c makeMesh(int32_t _type, int _vertices, std::vector<uint32_t> _indices = {}) {
  mesh_c m(_type);
  for (int n = 0; n < _vertices; ++n) m.positions.push_back(vec3_c(float(n), 0.0f, 0.0f));
  m.indices = std::move(_indices);
  return m;
}

TEST(Mesh, PrimitiveCountsByTypeAndClass) {
  struct row_s {
    int32_t type;
    int corners;
    int primitives;
  };
  const row_s rows[] = {{PRIMITIVE_POINTS, 5, 5},         {PRIMITIVE_LINES, 5, 2},          {PRIMITIVE_LINE_STRIP, 0, 0},
                        {PRIMITIVE_LINE_STRIP, 1, 0},     {PRIMITIVE_LINE_STRIP, 4, 3},     {PRIMITIVE_TRIANGLES, 7, 2},
                        {PRIMITIVE_TRIANGLE_STRIP, 0, 0}, {PRIMITIVE_TRIANGLE_STRIP, 2, 0}, {PRIMITIVE_TRIANGLE_STRIP, 5, 3},
                        {7, 9, 0}};
  for (const row_s& r : rows) {
    mesh_c m = makeMesh(r.type, r.corners);
    EXPECT_EQ(m.countPrimitives(0), r.primitives) << r.type << " " << r.corners;
    EXPECT_EQ(m.countPrimitives(m.getVerticesPerPrimitive()), r.type == 7 ? 0 : r.primitives);
  }
  // The index count wins over the vertex count, and another class counts nothing.
  mesh_c m = makeMesh(PRIMITIVE_TRIANGLES, 3, {0, 1, 2, 2, 1, 0});
  EXPECT_EQ(m.countPrimitives(3), 2);
  EXPECT_EQ(m.countPrimitives(2), 0);
}

TEST(Mesh, VertexIndexOfCorners) {
  mesh_c lines = makeMesh(PRIMITIVE_LINES, 6);
  EXPECT_EQ(lines.getVertexIndex(2, 1), 5u);
  mesh_c strip = makeMesh(PRIMITIVE_TRIANGLE_STRIP, 4, {9, 8, 7, 6});
  EXPECT_EQ(strip.getVertexIndex(1, 0), 8u);
  EXPECT_EQ(strip.getVertexIndex(1, 2), 6u);  // no winding flip
  mesh_c tris = makeMesh(PRIMITIVE_TRIANGLES, 6);
  EXPECT_EQ(tris.getVertexIndex(1, 2), 5u);
  EXPECT_EQ(makeMesh(9, 6).getVertexIndex(1, 1), 0u);
}

TEST(Mesh, WeldMergesOnlyEqualVertices) {
  // Every vertex distinct: nothing happens and the mesh stays unindexed.
  mesh_c distinct = makeMesh(PRIMITIVE_TRIANGLES, 6);
  EXPECT_FALSE(distinct.weld());
  EXPECT_TRUE(distinct.indices.empty());
  EXPECT_EQ(distinct.positions.size(), 6u);

  // One duplicate (vertex 4 equals vertex 1 in position and uv): one vertex less, indexed.
  mesh_c m = makeMesh(PRIMITIVE_TRIANGLES, 6);
  m.positions[4] = m.positions[1];
  m.uvs[0] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {1, 1}, {5, 5}};
  m.colors = {1, 2, 3, 4, 2, 6};
  ASSERT_TRUE(m.weld());
  EXPECT_EQ(m.positions.size(), 5u);
  EXPECT_EQ(m.uvs[0].size(), 5u);
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 3, 1, 4}));
  EXPECT_EQ(m.colors, (std::vector<uint32_t>{1, 2, 3, 4, 6}));

  // Differing in one attribute (colour) keeps vertices apart; so does -0 against +0.
  mesh_c colored = makeMesh(PRIMITIVE_TRIANGLES, 3);
  colored.positions[2] = colored.positions[0];
  colored.colors = {1, 2, 3};
  EXPECT_FALSE(colored.weld());
  // -0 against +0 in any component of any stream: the raw words differ, so do the hashes.
  enum stream_e { position, tangent, binormal, normal, uv0, uv7, weight };
  const struct {
    stream_e stream;
    int component;
  } zeroCases[] = {{position, 0}, {position, 1}, {position, 2}, {tangent, 1}, {binormal, 2},
                   {normal, 0},   {normal, 2},   {uv0, 0},      {uv7, 1},     {weight, 3}};
  for (const auto& c : zeroCases) {
    mesh_c zeros = makeMesh(PRIMITIVE_TRIANGLES, 3);
    zeros.positions[0].set(0.0f, 0.0f, 0.0f);
    zeros.positions[2].set(0.0f, 0.0f, 0.0f);
    float* component = nullptr;
    switch (c.stream) {
      case position: component = &zeros.positions[2].x; break;
      case tangent: zeros.tangents.assign(3, vec3_c(0, 0, 0)); component = &zeros.tangents[2].x; break;
      case binormal: zeros.binormals.assign(3, vec3_c(0, 0, 0)); component = &zeros.binormals[2].x; break;
      case normal: zeros.normals.assign(3, vec3_c(0, 0, 0)); component = &zeros.normals[2].x; break;
      case uv0: zeros.uvs[0].assign(3, vec2_c(0, 0)); component = &zeros.uvs[0][2].x; break;
      case uv7: zeros.uvs[7].assign(3, vec2_c(0, 0)); component = &zeros.uvs[7][2].x; break;
      case weight: zeros.weights.resize(3); component = &zeros.weights[2].w[0]; break;
    }
    component[c.component] = -0.0f;
    EXPECT_FALSE(zeros.weld()) << "stream " << c.stream << " component " << c.component;
  }
}

TEST(Mesh, WeldRefusals) {
  mesh_c strip = makeMesh(PRIMITIVE_TRIANGLE_STRIP, 4);
  strip.positions[3] = strip.positions[0];
  EXPECT_FALSE(strip.weld());
  mesh_c inconsistent = makeMesh(PRIMITIVE_TRIANGLES, 3);
  inconsistent.positions[2] = inconsistent.positions[0];
  inconsistent.normals.resize(2, vec3_c(0, 0, 1));
  EXPECT_FALSE(inconsistent.weld());
  mesh_c single = makeMesh(PRIMITIVE_LINES, 1);
  EXPECT_FALSE(single.weld());
  mesh_c badIndex = makeMesh(PRIMITIVE_TRIANGLES, 3, {0, 1, 7});
  badIndex.positions[2] = badIndex.positions[0];
  EXPECT_FALSE(badIndex.weld());
  EXPECT_EQ(badIndex.indices, (std::vector<uint32_t>{0, 1, 7}));
}

// A grid of w x h quads as an indexed triangle list.
mesh_c makeGrid(int _w, int _h) {
  mesh_c m(PRIMITIVE_TRIANGLES);
  for (int y = 0; y <= _h; ++y)
    for (int x = 0; x <= _w; ++x) m.positions.push_back(vec3_c(float(x), float(y), 0.0f));
  for (int y = 0; y < _h; ++y)
    for (int x = 0; x < _w; ++x) {
      const uint32_t a = y * (_w + 1) + x, b = a + 1, c = a + _w + 1, d = c + 1;
      m.indices.insert(m.indices.end(), {a, b, d, a, d, c});
    }
  return m;
}

// Two bands of _a and _b quads (as makeGrid), the second 10 above the first, sharing no vertex.
mesh_c twoBands(int _a, int _b) {
  mesh_c m = makeGrid(_a, 1);
  mesh_c other = makeGrid(_b, 1);
  for (vec3_c& p : other.positions) p.y += 10;
  m.append(other);
  return m;
}

TEST(Mesh, StripifyKeepsOnlyAWorthwhileStrip) {
  mesh_c grid = makeGrid(4, 1);
  const std::vector<uint32_t> list = grid.indices;
  ASSERT_TRUE(grid.stripify());
  EXPECT_EQ(grid.type, PRIMITIVE_TRIANGLE_STRIP);
  EXPECT_LT(grid.indices.size(), list.size());
  EXPECT_LT(float(grid.indices.size() - 2) / 8.0f, 1.2f);
  // Every non-degenerate strip triangle is an input triangle with the same winding.
  for (size_t k = 0; k + 2 < grid.indices.size(); ++k) {
    uint32_t a = grid.indices[k], b = grid.indices[k + 1], c = grid.indices[k + 2];
    if (a == b || b == c || a == c) continue;
    if (k % 2) std::swap(b, c);
    EXPECT_EQ(cross(grid.positions[b] - grid.positions[a], grid.positions[c] - grid.positions[a]).z, 1.0f);
  }

  // Separate triangles save nothing: the list stays.
  mesh_c apart = makeMesh(PRIMITIVE_TRIANGLES, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8});
  EXPECT_FALSE(apart.stripify());
  EXPECT_EQ(apart.type, PRIMITIVE_TRIANGLES);

  // Two bands apart: a strip of 2a + 2 indices each, joined by two repeated indices. Bands of 5
  // and 5 quads give 26 indices for 20 triangles, (26 - 2) / 20 = 1.2, not below 1.2: refused;
  // 5 and 6 give 28 for 22, 1.18: kept.
  const struct {
    int a, b;
    bool kept;
    size_t length;
  } bands[] = {{5, 5, false, 0}, {5, 6, true, 28}};
  for (const auto& c : bands) {
    mesh_c m = twoBands(c.a, c.b);
    const std::vector<uint32_t> before = m.indices;
    EXPECT_EQ(m.stripify(), c.kept) << c.a << " " << c.b;
    EXPECT_EQ(m.indices.size(), c.kept ? c.length : before.size()) << c.a << " " << c.b;
  }

  mesh_c five = makeMesh(PRIMITIVE_TRIANGLES, 5, {0, 1, 2, 2, 3});
  EXPECT_FALSE(five.stripify());
  mesh_c big = makeGrid(4, 1);
  big.positions.resize(65536, vec3_c(0, 0, 0));
  EXPECT_FALSE(big.stripify());
  mesh_c bad = makeGrid(4, 1);
  bad.indices[3] = 99;
  EXPECT_FALSE(bad.stripify());
}

TEST(Mesh, RayHitsFrontFacesOnly) {
  // Normal (b - a) x (c - a) = +z: seen from above.
  mesh_c m = makeMesh(PRIMITIVE_TRIANGLES, 0);
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  vec3_c normal(9, 9, 9);
  int corners[3] = {-1, -1, -1};
  EXPECT_FLOAT_EQ(m.intersectRay({0.25f, 0.25f, 2}, {0, 0, -1}, &normal, &corners), 2.0f);
  EXPECT_EQ(normal, vec3_c(0, 0, 1));
  EXPECT_EQ(corners[0], 0);
  EXPECT_EQ(corners[2], 2);

  normal.set(9, 9, 9);
  EXPECT_EQ(m.intersectRay({0.25f, 0.25f, -2}, {0, 0, 1}, &normal), inf);
  EXPECT_EQ(normal, vec3_c(9, 9, 9));
  EXPECT_EQ(m.intersectRay({0.25f, 0.25f, 0}, {0, 0, -1}), 0.0f);
  EXPECT_EQ(m.intersectRay({2, 2, 2}, {0, 0, -1}), inf);
  EXPECT_EQ(m.intersectRay({0.25f, 0.25f, -1}, {0, 0, -1}), inf);  // behind the origin

  // The nearer of two stacked triangles wins.
  mesh_c two = m;
  two.positions.insert(two.positions.end(), {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}});
  EXPECT_FLOAT_EQ(two.intersectRay({0.25f, 0.25f, 5}, {0, 0, -1}, nullptr, &corners), 4.0f);
  EXPECT_EQ(corners[0], 3);
  // Of two triangles at the same distance the first keeps the hit.
  mesh_c twins = m;
  twins.positions.insert(twins.positions.end(), m.positions.begin(), m.positions.end());
  EXPECT_FLOAT_EQ(twins.intersectRay({0.25f, 0.25f, 5}, {0, 0, -1}, nullptr, &corners), 5.0f);
  EXPECT_EQ(corners[0], 0);

  // A strip's odd triangle is flipped: the quad (0,0) (1,0) (0,1) (1,1) faces +z throughout.
  mesh_c strip(PRIMITIVE_TRIANGLE_STRIP);
  strip.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  EXPECT_FLOAT_EQ(strip.intersectRay({0.75f, 0.75f, 1}, {0, 0, -1}), 1.0f);
  mesh_c lines = makeMesh(PRIMITIVE_LINES, 4);
  EXPECT_EQ(lines.intersectRay({0, 0, 1}, {0, 0, -1}), inf);
}

// Rays straight down through the seams of a terrain's collision mesh (a 9 x 9 height field over
// 800, fanned in 2 x 2-cell blocks, uneven heights), turned about the vertical: through every
// corner and through points along every edge each ray meets the surface where the seam lies,
// however the turned coordinates round. (The outer edges only unturned: turned, a point on one
// may round off the mesh.)
TEST(Mesh, RaysThroughSharedEdgesAndCornersMeetTheSurface) {
  image_c image(9, 9, FORMAT_L8);
  for (int j = 0; j < 9; ++j)
    for (int i = 0; i < 9; ++i) image.getPixels()[size_t(j) * image.getRowSize() + size_t(i)] = uint8_t((i * 37 + j * 11) % 200);
  const height_field_c field(aa_box_c(vec3_c(-400, 1, -400), vec3_c(400, 101, 400)), image);
  mesh_c flat;
  ASSERT_TRUE(field.buildMesh(flat, false));
  std::vector<vec3_c> seams = flat.positions;
  for (size_t n = 0; n < flat.indices.size(); n += 3)
    for (size_t k = 0; k < 3; ++k)
      for (float share : {0.5f, 0.3f, 0.77f})
        seams.push_back(flat.positions[flat.indices[n + k]] * share +
                        flat.positions[flat.indices[n + (k + 1) % 3]] * (1.0f - share));
  for (float angle : {0.0f, 0.3f, 0.5f, 1.1f}) {
    SCOPED_TRACE(angle);
    mat3x3_c turn;
    turn.setRotation(1, angle);
    mesh_c mesh = flat;
    mesh.transform(turn, false);
    int missed = 0, cast = 0;
    for (const vec3_c& seam : seams) {
      if (angle != 0.0f && (std::fabs(seam.x) == 400.0f || std::fabs(seam.z) == 400.0f)) continue;
      vec3_c point;
      point.setProduct(seam, turn);
      ++cast;
      const float t = mesh.intersectRay(point + vec3_c(0, 300, 0), {0, -1, 0});
      if (t == inf) {
        ++missed;
        continue;
      }
      EXPECT_NEAR(t, 300.0f, 1e-3f);
    }
    EXPECT_EQ(0, missed) << "of " << cast;
  }
}

TEST(Mesh, TransformAppendAndBounds) {
  mesh_c m(PRIMITIVE_TRIANGLES);
  m.positions = {{1, 1, 1}, {-1, 2, 0}};
  m.normals = {{1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(m.computeBoundingBox().min, vec3_c(-1, 1, 0));
  EXPECT_EQ(m.computeBoundingBox().max, vec3_c(1, 2, 1));
  EXPECT_FALSE(mesh_c().computeBoundingBox().isValid());
  // A position with a NaN component leaves that component of the box to the other positions.
  mesh_c withNaN = m;
  withNaN.positions.push_back({std::nanf(""), 5, std::nanf("")});
  EXPECT_EQ(withNaN.computeBoundingBox().min, vec3_c(-1, 1, 0));
  EXPECT_EQ(withNaN.computeBoundingBox().max, vec3_c(1, 5, 1));
  withNaN.positions.insert(withNaN.positions.begin(), {std::nanf(""), -3, 0});
  EXPECT_EQ(withNaN.computeBoundingBox().min, vec3_c(-1, -3, 0));

  mat3x3_c scale;
  scale.setScale(vec3_c(2, 1, 1));
  m.transform(scale, false);
  EXPECT_EQ(m.positions[0], vec3_c(2, 1, 1));
  EXPECT_EQ(m.normals[0], vec3_c(0.5f, 0, 0));  // inverse transpose
  m.transform(scale, true);
  EXPECT_EQ(m.normals[0], vec3_c(1, 0, 0));

  mesh_c a = makeMesh(PRIMITIVE_TRIANGLES, 3, {0, 1, 2});
  a.append(makeMesh(PRIMITIVE_TRIANGLES, 3, {2, 1, 0}));
  EXPECT_EQ(a.positions.size(), 6u);
  EXPECT_EQ(a.indices, (std::vector<uint32_t>{0, 1, 2, 5, 4, 3}));
  mesh_c empty(PRIMITIVE_TRIANGLES);
  empty.append(makeMesh(PRIMITIVE_TRIANGLES, 3, {2, 1, 0}));
  EXPECT_EQ(empty.indices, (std::vector<uint32_t>{2, 1, 0}));
}

TEST(Mesh, MatchesFormatNamesExactStreams) {
  mesh_c m = makeMesh(PRIMITIVE_TRIANGLES, 3);
  m.normals.resize(3, vec3_c(0, 0, 1));
  m.uvs[0].resize(3, vec2_c(0, 0));
  EXPECT_TRUE(m.matchesFormat(vertex_format_c(1, 0, 1, 0, 1)));
  EXPECT_FALSE(m.matchesFormat(vertex_format_c(1, 0, 1, 0, 2)));  // uv set 1 missing
  EXPECT_FALSE(m.matchesFormat(vertex_format_c(1, 0, 0, 0, 1)));  // normals not named
  EXPECT_FALSE(m.matchesFormat(vertex_format_c(0, 0, 1, 0, 1)));  // positions not named
  m.normals.pop_back();
  EXPECT_FALSE(m.matchesFormat(vertex_format_c(1, 0, 1, 0, 1)));
  EXPECT_EQ(vertex_format_c(1, 4, 1, 1, 2, 1, 1).getCode(), 1 + 2 + 4 + 8 + 16 + 256 * 4 + 4096 * 2);
}

class MeshStream : public stream_files_c {};

TEST_F(MeshStream, RoundTripKeepsEveryStream) {
  q7e::mesh_c m(PRIMITIVE_TRIANGLE_STRIP);
  m.positions = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  m.tangents = m.positions;
  m.normals = {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
  m.weights = {{{0.5f, 0.5f, 0, 0}, 0x0102}, {{1, 0, 0, 0}, 3}, {{0, 1, 0, 0}, -1}};
  m.colors = {0xff00ff00u, 1, 2};
  m.uvs[3] = {{0.5f, 1}, {2, 3}, {4, 5}};
  m.indices = {2, 1, 0, 1};
  {
    ofs_file_c out(path("mesh.bin"), fs());
    writeTypedObject(out, &m, meshClassId);
    out.close();
  }
  const std::vector<uint8_t> bytes = readBytes(path("mesh.bin"));
  // Id, version, the type byte padded to four bytes, then the position count.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "MESH");
  EXPECT_EQ(bytes[8], PRIMITIVE_TRIANGLE_STRIP);
  EXPECT_EQ(bytes[12], 3);

  ifs_file_c in(path("mesh.bin"), fs());
  registerObjectClasses(in);
  boost::shared_ptr<q7e::mesh_c> back = readSharedObject<q7e::mesh_c>(in, meshClassId);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->type, PRIMITIVE_TRIANGLE_STRIP);
  EXPECT_EQ(back->positions, m.positions);
  EXPECT_EQ(back->tangents, m.tangents);
  EXPECT_TRUE(back->binormals.empty());
  EXPECT_EQ(back->normals, m.normals);
  ASSERT_EQ(back->weights.size(), 3u);
  EXPECT_EQ(back->weights[0].w[1], 0.5f);
  EXPECT_EQ(back->weights[2].bones, -1);
  EXPECT_EQ(back->colors, m.colors);
  EXPECT_EQ(back->uvs[3], m.uvs[3]);
  EXPECT_TRUE(back->uvs[0].empty());
  EXPECT_EQ(back->indices, m.indices);
}

TEST_F(MeshStream, BadBodiesAreRefused) {
  q7e::mesh_c m = makeMesh(PRIMITIVE_TRIANGLES, 3, {0, 1, 3});
  {
    ofs_file_c out(path("badindex.bin"), fs());
    writeTypedObject(out, &m, meshClassId);
    out.close();
  }
  {
    ifs_file_c in(path("badindex.bin"), fs());
    registerObjectClasses(in);
    try {
      readSharedObject<q7e::mesh_c>(in, meshClassId);
      FAIL() << "index past the vertices accepted";
    } catch (const stream_error_c& e) {
      EXPECT_STREQ(e.what(), meshIndexError);
    }
  }
  // A body cut off inside the positions: the count runs past the end.
  std::vector<uint8_t> bytes = readBytes(path("badindex.bin"));
  bytes.resize(24);
  writeBytes(path("cut.bin"), bytes);
  ifs_file_c in(path("cut.bin"), fs());
  registerObjectClasses(in);
  EXPECT_THROW(readSharedObject<q7e::mesh_c>(in, meshClassId), stream_error_c);
}

TEST_F(MeshStream, BoxAndVertexFormatBodies) {
  const aa_box_c box(vec3_c(-1, -2, -3), vec3_c(4, 5, 6));
  const vertex_format_c format(1, 2, 1, 1, 3, 0, 1);
  {
    ofs_file_c out(path("parts.bin"), fs());
    out << uint8_t(7);
    box.write(out);
    format.write(out);
    out.close();
  }
  const std::vector<uint8_t> bytes = readBytes(path("parts.bin"));
  // The byte, padding to four, six floats, four flag bytes, weights, colours byte, padding, uv sets.
  EXPECT_EQ(bytes.size(), 4u + 24u + 4u + 4u + 4u + 4u);
  EXPECT_EQ(findFloats(bytes, {-1, -2, -3, 4, 5, 6}), 4u);
  ifs_file_c in(path("parts.bin"), fs());
  uint8_t first;
  in >> first;
  aa_box_c back;
  back.read(in);
  vertex_format_c formatBack;
  formatBack.read(in);
  EXPECT_EQ(back.min, box.min);
  EXPECT_EQ(back.max, box.max);
  EXPECT_EQ(formatBack, format);
  EXPECT_EQ(formatBack.getCode(), format.getCode());
}

void expectNear(const vec3_c& _v, float _x, float _y, float _z) {
  EXPECT_NEAR(_v.x, _x, 1e-5f);
  EXPECT_NEAR(_v.y, _y, 1e-5f);
  EXPECT_NEAR(_v.z, _z, 1e-5f);
}

TEST(MeshTangentSpace, FlatQuad) {
  mesh_c m(PRIMITIVE_TRIANGLES);
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  m.uvs[1] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  m.colors = {1, 2, 3, 4};
  m.indices = {0, 1, 2, 0, 2, 3};
  ASSERT_TRUE(m.buildTangentSpace(1, 1.0f, 1.0f, 1.0f, 0.0f, true, false));
  ASSERT_EQ(m.positions.size(), 4u);
  ASSERT_TRUE(m.isConsistent());
  for (int n = 0; n < 4; ++n) {
    expectNear(m.tangents[n], 1, 0, 0);
    expectNear(m.binormals[n], 0, 1, 0);
    expectNear(m.normals[n], 0, 0, 1);
  }
  // The kit's index list equals the mesh's; an unindexed mesh stays unindexed.
  EXPECT_EQ(m.indices.size(), 6u);
  mesh_c flat(PRIMITIVE_TRIANGLES);
  flat.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  flat.uvs[0] = {{0, 0}, {1, 0}, {1, 1}};
  ASSERT_TRUE(flat.buildTangentSpace(0, 1.0f, 1.0f, 1.0f, 0.0f, true, false));
  EXPECT_TRUE(flat.indices.empty());
}

TEST(MeshTangentSpace, CubeSplitsAtCreases) {
  mesh_c m(PRIMITIVE_TRIANGLES);
  for (int n = 0; n < 8; ++n) {
    const float x = (n & 1) ? 1.0f : -1.0f, y = (n & 2) ? 1.0f : -1.0f, z = (n & 4) ? 1.0f : -1.0f;
    m.positions.push_back({x, y, z});
    m.uvs[0].push_back({x + z, y + z});
    m.colors.push_back(uint32_t(n));
  }
  m.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
               2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  ASSERT_TRUE(m.buildTangentSpace(0, 1.0f, 1.0f, 1.0f, 1.0f, true, false));  // creases of 57 degrees
  ASSERT_EQ(m.positions.size(), 24u);
  ASSERT_TRUE(m.isConsistent());
  for (size_t tri = 0; tri < m.indices.size(); tri += 3) {
    const vec3_c face = computeTriangleNormal(m.positions[m.indices[tri]], m.positions[m.indices[tri + 1]],
                                              m.positions[m.indices[tri + 2]]);
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = m.indices[tri + c];
      expectNear(m.normals[v], face.x, face.y, face.z);
      // Split vertices keep the colour of their source corner, found again by position.
      const vec3_c& p = m.positions[v];
      EXPECT_EQ(m.colors[v], uint32_t((p.x > 0) | (p.y > 0) << 1 | (p.z > 0) << 2));
    }
  }
}

TEST(MeshTangentSpace, CylinderSeamIsDuplicated) {
  mesh_c m(PRIMITIVE_TRIANGLES);
  const int segments = 8;
  for (int ring = 0; ring < 2; ++ring)
    for (int n = 0; n < segments; ++n) {
      const float a = 6.2831853f * n / segments;
      m.positions.push_back({std::cos(a), float(ring), std::sin(a)});
      m.uvs[0].push_back({float(n) / segments, float(ring)});
    }
  for (int n = 0; n < segments; ++n) {
    const uint32_t a = n, b = (n + 1) % segments, c = b + segments, d = a + segments;
    m.indices.insert(m.indices.end(), {a, d, c, a, c, b});
  }
  ASSERT_TRUE(m.buildTangentSpace(0, 1.0f, 1.0f, 1.0f, 0.0f, true, true));
  ASSERT_EQ(m.positions.size(), 18u);
  // The seam copies sit where the first column sits, with u = 1.
  for (size_t v = 16; v < 18; ++v) {
    EXPECT_NEAR(m.positions[v].x, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(m.uvs[0][v].x, 1.0f);
  }
}

TEST(MeshTangentSpace, Refusals) {
  mesh_c m(PRIMITIVE_TRIANGLES);
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  m.uvs[0] = {{0, 0}, {1, 0}, {1, 1}};
  EXPECT_FALSE(m.buildTangentSpace(8, 1, 1, 1, 0, true, false));
  EXPECT_FALSE(m.buildTangentSpace(1, 1, 1, 1, 0, true, false));  // no such uv set
  m.type = PRIMITIVE_TRIANGLE_STRIP;
  EXPECT_FALSE(m.buildTangentSpace(0, 1, 1, 1, 0, true, false));
  m.type = PRIMITIVE_TRIANGLES;
  m.indices = {0, 1, 5};
  EXPECT_FALSE(m.buildTangentSpace(0, 1, 1, 1, 0, true, false));
  EXPECT_TRUE(m.normals.empty());
}

}  // namespace

TEST(MeshWeld, AnIndexedMeshKeepsItsTrianglesThroughTheMerge) {
  // Vertex 3 repeats vertex 1; the triangles refer to the vertices out of order.
  q7e::mesh_c m(PRIMITIVE_TRIANGLES);
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}};
  m.indices = {4, 2, 0, 2, 3, 4, 0, 1, 2};
  ASSERT_TRUE(m.weld());
  // Kept vertices move down in order (4 becomes 3); 3 becomes its partner 1.
  EXPECT_EQ(m.positions, (std::vector<vec3_c>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}));
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{3, 2, 0, 2, 1, 3, 0, 1, 2}));
}
