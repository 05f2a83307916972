// Loading object layers as engine objects: names, models and meshes, normals, texture
// coordinates, colours, bone weights, morph models, and the messages of bad content.

#include <gtest/gtest.h>

#include <cmath>

#include "content/lightwave/lwo2_build.h"
#include "content/lightwave/lwo2_object.h"
#include "foundation/fs/fs_file.h"
#include "foundation/text/string.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/texture_map.h"
#include "tests/content/lightwave/lwo2_seeds.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"

namespace {

typedef lwo2_writer_c W;

std::string layerChunk(unsigned _number, const std::string& _name, const vec3_c& _pivot = vec3_c(0, 0, 0)) {
  return W().chunk("LAYR").u2(_number).u2(0).vec12(_pivot).s0(_name).end().str();
}

std::string pointsChunk(const std::vector<vec3_c>& _points) {
  W w;
  w.chunk("PNTS");
  for (const vec3_c& p : _points) w.vec12(p);
  return w.end().str();
}

std::string facesChunk(const std::vector<std::vector<uint32_t>>& _polygons) {
  W w;
  w.chunk("POLS").id4("FACE");
  for (const std::vector<uint32_t>& p : _polygons) {
    w.u2(uint32_t(p.size()));
    for (uint32_t i : p) w.vx(i);
  }
  return w.end().str();
}

std::string tagsChunk(const std::vector<std::string>& _tags) {
  W w;
  w.chunk("TAGS");
  for (const std::string& t : _tags) w.s0(t);
  return w.end().str();
}

// "PTAG" of a type: polygon i gets tag _tags[i].
std::string polygonTags(const char* _type, const std::vector<uint32_t>& _tags) {
  W w;
  w.chunk("PTAG").id4(_type);
  for (size_t i = 0; i < _tags.size(); ++i) w.vx(uint32_t(i)).u2(_tags[i]);
  return w.end().str();
}

// A "VMAP" of a type and dimension: (point, values) entries.
std::string vertexMap(const char* _type, unsigned _dimension, const std::string& _name,
                      const std::vector<std::pair<uint32_t, std::vector<float>>>& _entries) {
  W w;
  w.chunk("VMAP").id4(_type).u2(_dimension).s0(_name);
  for (const auto& e : _entries) {
    w.vx(e.first);
    for (float f : e.second) w.f4(f);
  }
  return w.end().str();
}

const std::vector<vec3_c> SQUARE = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};

// One surface "A" on the first _count polygons.
std::string tagged(size_t _count) {
  return tagsChunk({"A"}) + polygonTags("SURF", std::vector<uint32_t>(_count, 0));
}

// A loaded object and what the load wrote to the log stream.
struct loaded_c {
  geom_object_c object;
  std::string log;

  explicit loaded_c(const std::string& _chunks, int _layer = 0, const char* _name = "jet.lwo") {
    load(_chunks, _layer, _name);
  }
  void load(const std::string& _chunks, int _layer = 0, const char* _name = "jet.lwo") {
    const std::string file = W::form(_chunks);
    stream_capture_c capture(std::clog);
    stream_capture_c quiet(std::cerr);
    loadLwo2Layer(reinterpret_cast<const uint8_t*>(file.data()), file.size(), _name, _layer, &object);
    log = capture.str();
  }
  const q7e::mesh_c& mesh(int _model, int _mesh) const {
    return *object.getModel(unsigned(_model))->getGeometrySource().getMeshes().at(size_t(_mesh));
  }
};

TEST(Lwo2ObjectTest, NamesOfObjectsModelsAndSources) {
  const std::string body = layerChunk(0, "Body") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}});
  loaded_c l(body);
  EXPECT_EQ(l.object.getName(), "jet:Body");
  ASSERT_EQ(l.object.countModels(), 1);
  const model_c* model = l.object.getModel(0);
  EXPECT_EQ(model->getName(), "(base)");
  EXPECT_EQ(model->getGeometrySource().getName(), "jet.lwo:Body:(base)");
  EXPECT_EQ(model->getType(), model_c::TYPE_GEOMETRY_DATA);
  EXPECT_EQ(l.object.countSurfaces(), 0);  // no polygon carries a surface
  EXPECT_EQ(l.log, "");

  // A file opened through a file system is named by its native path.
  memory_fs_c fs;
  fs.files["models\\jet.lwo"] = W::form(body + layerChunk(2, "Gear") + pointsChunk(SQUARE));
  const ifs_file_c file("models/jet.lwo", &fs);
  geom_object_c object;
  loadLwo2Layer(file, 0, &object);
  EXPECT_EQ(object.getName(), "jet:Body");
  EXPECT_EQ(object.getModel(0)->getGeometrySource().getName(), "models\\jet.lwo:Body:(base)");
  loadLwo2Layer(file, 0, nullptr);  // nothing happens

  aggregate_c aggregate("old");
  aggregate.addObject(new geom_object_c("stale"));
  aggregate.addCamera(new camera_c("stale"));
  aggregate.addLight(new light_c("stale"));
  stream_capture_c log(std::clog);
  loadLwo2Layers(file, &aggregate);
  EXPECT_EQ(aggregate.getName(), "jet");
  EXPECT_EQ(aggregate.countCameras(), 0);
  EXPECT_EQ(aggregate.countLights(), 0);
  ASSERT_EQ(aggregate.countObjects(), 2);
  EXPECT_EQ(aggregate.getObject(0)->getName(), "Body");
  EXPECT_EQ(aggregate.getObject(1)->getName(), "Gear");
  EXPECT_EQ(log.str(), "[models\\jet.lwo] List of polygons not found\n");  // Gear has points only

  // Without any "LAYR" nothing is loaded into the aggregate.
  const std::string bare = W::form(pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}));
  loadLwo2Layers(reinterpret_cast<const uint8_t*>(bare.data()), bare.size(), "bare.lwo", &aggregate);
  EXPECT_EQ(aggregate.getName(), "bare");
  EXPECT_EQ(aggregate.countObjects(), 0);
  // ... but the layer load takes its chunks as layer 0.
  loaded_c layer0(pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}), 0, "bare.lwo");
  EXPECT_EQ(layer0.object.getName(), "bare");
  EXPECT_EQ(layer0.object.getModel(0)->getGeometrySource().getName(), "bare.lwo::(base)");
}

TEST(Lwo2ObjectTest, LayerFiltersAndReaderMessages) {
  // Layer 0 has its own points; layer 1 the requested geometry, a quad, and polygon tags after a
  // patch chunk; the surface, clip and envelope of layer 2 still count.
  const std::string chunks =
      layerChunk(0, "A") + pointsChunk({{9, 9, 9}}) + vertexMap("WGHT", 1, "Other layer", {{0, {1}}}) +
      layerChunk(1, "B") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}, {0, 1, 2, 3}}) + tagsChunk({"Hull", "Other"}) +
      polygonTags("SURF", {0}) + W().chunk("POLS").id4("PTCH").u2(3).vx(0).vx(1).vx(2).end().str() +
      polygonTags("SURF", {1}) + W().chunk("VMAD").id4("WGHT").u2(1).s0("After patches").vx(0).vx(0).f4(1).end().str() +
      layerChunk(2, "C") + pointsChunk({{5, 5, 5}}) + W::clip(1, W::sub("STIL", W::s0s("Images\\hull.png"))) +
      W::envelope(3, W::sub("SPAN", W().id4("LINE").str())) +
      W::surface("Hull", W::block("IMAP", W::channel("COLR"), W::sub("IMAG", W::u2s(1)) + W::sub("AXIS", W::u2s(2))));
  loaded_c l(chunks, 1);
  EXPECT_EQ(l.log, "[jet.lwo] All >3 vertices polygons passed over\n[jet.lwo] Key not found\n");
  EXPECT_EQ(l.object.getName(), "jet:B");
  ASSERT_EQ(l.object.countSurfaces(), 1);
  const surface_c* hull = l.object.getSurface(0);
  EXPECT_EQ(hull->getName(), "Hull");
  ASSERT_NE(hull->getColorMap(0), nullptr);
  EXPECT_EQ(hull->getColorMap(0)->getSource(0.0f).getName(), "hull.png");
  const q7e::mesh_c& mesh = l.mesh(0, 0);
  EXPECT_EQ(mesh.positions.size(), 3u);
  for (const vec3_c& p : mesh.positions) EXPECT_LE(p.x, 1.0f);
  EXPECT_EQ(mesh.uvs[0].size(), 3u);
  EXPECT_EQ(l.object.getModel(0)->getGeometrySource().getFormat().weights, 0);  // neither weight map was read
}

TEST(Lwo2ObjectTest, TheSurfacedSeedLoadsWhole) {
  std::string file;
  for (const auto& seed : lwo2_seeds::all())
    if (seed.first == "surfaces.lwo") file = seed.second;
  ASSERT_FALSE(file.empty());
  geom_object_c object;
  stream_capture_c log(std::clog);
  loadLwo2Layer(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "models\\surfaces.lwo", 0, &object);
  EXPECT_EQ(log.str(), "[models\\surfaces.lwo] All >3 vertices polygons passed over\n");
  ASSERT_EQ(object.countModels(), 2);  // the base and "Smile"
  const surface_c* hull = object.getSurface(0);
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->getName(), "Hull");
  EXPECT_FLOAT_EQ(hull->getOpacity(), 0.5f);  // from the comment script
  ASSERT_NE(hull->getColorMap(0), nullptr);
  EXPECT_EQ(hull->getColorMap(0)->getSource(0.0f).getName(), "models\\hull.png");
  EXPECT_NE(dynamic_cast<const sequent_map_c*>(hull->getColorMap(1)), nullptr);
  ASSERT_NE(hull->getNormalMap(), nullptr);
  EXPECT_EQ(hull->getNormalMap()->getSource(0.0f).getName(), "models\\normal.png");
  EXPECT_EQ(hull->countControllers(), 3);  // the red envelope on luminosity, ambience and diffusion
  const vertex_format_c& format = object.getModel(0)->getGeometrySource().getFormat();
  EXPECT_EQ(format, vertex_format_c(1, 1, 1, 1, 3, 1, 1));
}

TEST(Lwo2ObjectTest, MeshesPerSurfaceAndTheSharingWarnings) {
  // Surface A: triangle, point and line; B: line and point; C: points only; D: a triangle of another layer.
  const std::string chunks = layerChunk(0, "Body", vec3_c(0, 1, 0)) + pointsChunk(SQUARE) +
                             facesChunk({{0, 1, 2}, {3}, {0, 3}, {1, 2}, {2}, {0}, {1}}) +
                             tagsChunk({"A", "B", "C"}) + polygonTags("SURF", {0, 0, 0, 1, 1, 2, 2});
  loaded_c l(chunks);
  EXPECT_EQ(l.log,
            "[jet.lwo] 1 and 3 vertex polygons share the same surface - 1 vertex polygons passed over\n"
            "[jet.lwo] 2 and 3 vertex polygons share the same surface - 2 vertex polygons passed over\n"
            "[jet.lwo] 1 and 2 vertex polygons share the same surface - 1 vertex polygons passed over\n");
  ASSERT_EQ(l.object.countSurfaces(), 3);
  EXPECT_EQ(l.object.getSurface(0)->getName(), "A");
  const model_c* model = l.object.getModel(0);
  EXPECT_EQ(model->getSurface(2), l.object.getSurface(2));
  const q7e::mesh_c& a = l.mesh(0, 0);
  const q7e::mesh_c& b = l.mesh(0, 1);
  const q7e::mesh_c& c = l.mesh(0, 2);
  EXPECT_EQ(a.type, PRIMITIVE_TRIANGLES);
  EXPECT_EQ(a.countPrimitives(), 1);
  EXPECT_EQ(b.type, PRIMITIVE_LINES);
  EXPECT_EQ(b.countPrimitives(), 1);
  EXPECT_EQ(c.type, PRIMITIVE_POINTS);
  EXPECT_EQ(c.positions.size(), 2u);
  // Every mesh carries the normals the triangles need; the pivot lowers the points by 1.
  EXPECT_EQ(b.normals.size(), b.positions.size());
  for (const vec3_c& n : b.normals) EXPECT_EQ(n, vec3_c(0, 0, 0));
  ASSERT_EQ(a.countPrimitives(), 1);
  for (int corner = 0; corner < 3; ++corner)  // the triangle 0 1 2, each point one lower
    EXPECT_EQ(a.positions[a.getVertexIndex(0, corner)], SQUARE[size_t(corner)] - vec3_c(0, 1, 0)) << corner;
  EXPECT_EQ(model->getGeometrySource().getFormat(), vertex_format_c(1, 0, 1, 0, 0));
}

// A planar z-axis block that takes a texture-coordinate slot without an image.
std::string slotBlock() { return W::block("IMAP", W::channel("COLR"), W::sub("AXIS", W::u2s(2))); }

TEST(Lwo2ObjectTest, TextureCoordinatesAndColours) {
  // A: two triangles with a planar projection; B: a line with the same projection and a vertex colour map.
  const std::string chunks =
      layerChunk(0, "Body") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}, {0, 2, 3}, {0, 1}}) +
      tagsChunk({"A", "B"}) + polygonTags("SURF", {0, 0, 1}) +
      vertexMap("RGB ", 3, "Paint", {{0, {1, 0, 0}}, {1, {0, 1, 0}}}) + vertexMap("TXUV", 2, "uv", {{0, {0.5f, 0.5f}}, {1, {0.5f, 0.5f}}}) +
      W::surface("A", slotBlock()) +
      W::surface("B", W::block("IMAP", W::channel("COLR"), W::sub("PROJ", W::u2s(5)) + W::sub("VMAP", W::s0s("uv"))) +
                          W::sub("VCOL", W().f4(1).u2(0).id4("RGB ").s0("PAINT").str()));
  loaded_c l(chunks);
  EXPECT_EQ(l.log, "");
  const vertex_format_c& format = l.object.getModel(0)->getGeometrySource().getFormat();
  EXPECT_EQ(format.uvSets, 1);
  EXPECT_EQ(format.colors, 1);
  const q7e::mesh_c& a = l.mesh(0, 0);
  const q7e::mesh_c& b = l.mesh(0, 1);
  ASSERT_EQ(a.uvs[0].size(), a.positions.size());
  for (size_t v = 0; v < a.positions.size(); ++v) {
    EXPECT_FLOAT_EQ(a.uvs[0][v].x, a.positions[v].x + 0.5f);
    EXPECT_FLOAT_EQ(a.uvs[0][v].y, 0.5f - a.positions[v].y);
    EXPECT_EQ(a.colors[v], 0u);  // A has no colour map
  }
  ASSERT_EQ(b.uvs[0].size(), 2u);
  for (const vec2_c& uv : b.uvs[0]) EXPECT_EQ(uv, vec2_c(0, 0));  // lines get none, even from a UV map
  ASSERT_EQ(b.colors.size(), 2u);
  for (size_t v = 0; v < 2; ++v)
    EXPECT_EQ(b.colors[v], b.positions[v].x == 0.0f ? 0x00FF0000u : 0x0000FF00u) << v;  // alpha 0 of "RGB "
}

TEST(Lwo2ObjectTest, UvMapsAndTheirMessages) {
  std::vector<lwo2_polygon_c> polygons(2);
  polygons[0].vertexCount = 3;
  polygons[0].points[0] = 0, polygons[0].points[1] = 1, polygons[0].points[2] = 2;
  polygons[1] = polygons[0];
  lwo2_surface_c surface("A"), other("B");
  polygons[0].surface = &surface;
  polygons[1].surface = &other;
  surface.slotCount = 2;
  surface.uvMapNames[0] = "uv";
  surface.uvMapNames[1] = "missing";
  std::vector<lwo2_uv_map_c> maps(1, lwo2_uv_map_c("UV"));
  maps[0].continuous = {{1, 0, 0.5f, 0.25f}, {7, 0, 1, 1}};
  maps[0].discontinuous = {{1, 0, 0.9f, 0.9f}, {2, 1, 0.1f, 0.1f}, {2, 9, 0, 0}};
  const std::vector<vec3_c> points(3, vec3_c(0, 0, 0));
  auto apply = [&]() {
    lwo2_map_indices_c indices;
    return applyUvMaps(points, polygons, {0}, surface, maps, indices);
  };
  EXPECT_STREQ(apply(), "UV mapping coordinates not found");
  EXPECT_EQ(polygons[0].uvs[0][0], vec2_c(0, 0));
  EXPECT_EQ(polygons[0].uvs[0][1], vec2_c(0.9f, 0.9f));  // the discontinuous entry of polygon 0
  EXPECT_EQ(polygons[0].uvs[0][2], vec2_c(0, 0));        // polygon 1's entry is not for this surface
  surface.slotCount = 1;
  EXPECT_STREQ(apply(), "Polygon not found");
  maps[0].discontinuous.pop_back();
  EXPECT_STREQ(apply(), "Point not found!");
}

TEST(Lwo2ObjectTest, WeightsAreTheFourLargestNormalised) {
  const std::vector<vec3_c> points(3, vec3_c(0, 0, 0));
  std::vector<lwo2_polygon_c> polygons(1);
  polygons[0].vertexCount = 3;
  polygons[0].points[0] = 0, polygons[0].points[1] = 1, polygons[0].points[2] = 2;
  std::vector<lwo2_weight_map_c> maps;
  const float five[] = {0.1f, 0.5f, 0.3f, 0.2f, 0.4f};
  for (int m = 0; m < 5; ++m) {
    maps.emplace_back("m");
    maps.back().continuous.push_back({0, 0, five[m]});
  }
  maps[0].continuous.push_back({1, 0, 0.0f});      // no positive weight at point 1
  maps[1].discontinuous.push_back({2, 0, 0.7f});   // polygon 0 only
  const char* message = nullptr;
  EXPECT_EQ(applyWeightMaps(points, polygons, maps, message), 4);
  EXPECT_EQ(message, nullptr);
  const lwo2_polygon_c& p = polygons[0];
  const uint32_t bones[] = {2, 5, 3, 4};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(p.boneIndices[k][0], bones[k]) << k;
    EXPECT_NEAR(p.boneWeights[k][0], five[bones[k] - 1] / 1.4f, 1e-6f) << k;
    EXPECT_EQ(p.boneIndices[k][1], 0u) << k;
  }
  EXPECT_FLOAT_EQ(p.boneWeights[0][2], 1.0f);
  EXPECT_EQ(p.boneIndices[0][2], 2u);

  maps[0].continuous.push_back({5, 0, 1.0f});
  applyWeightMaps(points, polygons, maps, message);
  EXPECT_STREQ(message, "Point not found");

  // Through a file: 0.6 and 0.2 become 0.75 and 0.25 on bones 1 and 2, packed into the low bytes.
  loaded_c l(layerChunk(0, "Body") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagged(1) +
             vertexMap("WGHT", 1, "Spine", {{0, {0.6f}}}) + vertexMap("WGHT", 1, "Arm", {{0, {0.2f}}}));
  const q7e::mesh_c& mesh = l.mesh(0, 0);
  EXPECT_EQ(l.object.getModel(0)->getGeometrySource().getFormat().weights, 2);
  bool found = false;
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    if (mesh.positions[v] != vec3_c(0, 0, 0)) continue;
    found = true;
    EXPECT_FLOAT_EQ(mesh.weights[v].w[0], 0.75f);
    EXPECT_FLOAT_EQ(mesh.weights[v].w[1], 0.25f);
    EXPECT_EQ(mesh.weights[v].bones, 0x0201);
  }
  EXPECT_TRUE(found);
}

// A unit cube of twelve outward triangles with one surface and the given "SMAN" (none when negative).
std::string cube(float _degrees) {
  std::vector<vec3_c> corners;
  for (int i = 0; i < 8; ++i) corners.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
  std::vector<std::vector<uint32_t>> triangles;
  for (int axis = 0; axis < 3; ++axis)
    for (int side = 0; side < 2; ++side) {
      std::vector<uint32_t> face;
      for (uint32_t i = 0; i < 8; ++i)
        if (int((i >> axis) & 1) == side) face.push_back(i);
      // face holds a square's corners in binary order: 0 1 3 2 go round it.
      const uint32_t ring[4] = {face[0], face[1], face[3], face[2]};
      for (int t = 0; t < 2; ++t) {
        std::vector<uint32_t> tri = {ring[0], ring[1 + t], ring[2 + t]};
        const vec3_c n = cross(corners[tri[1]] - corners[tri[0]], corners[tri[2]] - corners[tri[0]]);
        const vec3_c out = corners[tri[0]] + corners[tri[1]] + corners[tri[2]] - vec3_c(1.5f, 1.5f, 1.5f);
        if (dot(n, out) < 0) std::swap(tri[1], tri[2]);
        triangles.push_back(tri);
      }
    }
  std::string surface = _degrees < 0 ? "" : W::surface("Box", W::sub("SMAN", W::f4s(_degrees * 3.14159265f / 180.0f)));
  return layerChunk(0, "Box") + pointsChunk(corners) + facesChunk(triangles) + tagsChunk({"Box"}) +
         polygonTags("SURF", std::vector<uint32_t>(12, 0)) + surface;
}

TEST(Lwo2ObjectTest, CubeNormalsBySmoothingAngle) {
  for (float degrees : {-1.0f, 89.5f}) {
    loaded_c l(cube(degrees));
    const q7e::mesh_c& mesh = l.mesh(0, 0);
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
    EXPECT_EQ(mesh.positions.size(), 24u) << degrees;
    for (const vec3_c& n : mesh.normals)
      EXPECT_NEAR(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1.0f, 1e-5f) << degrees;
  }
  loaded_c l(cube(91.0f));
  const q7e::mesh_c& mesh = l.mesh(0, 0);
  EXPECT_EQ(mesh.positions.size(), 8u);
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    const vec3_c& p = mesh.positions[v];
    const vec3_c& n = mesh.normals[v];
    EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
    EXPECT_GT(n.x * (p.x - 0.5f), 0.0f);
    EXPECT_GT(n.y * (p.y - 0.5f), 0.0f);
    EXPECT_GT(n.z * (p.z - 0.5f), 0.0f);
  }
}

TEST(Lwo2ObjectTest, SmoothingTakesANeighbourOfAnotherSurface) {
  // Two triangles folded by 90 degrees along the edge 0-1; only A smooths, up to 91 degrees.
  const std::vector<vec3_c> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const std::string chunks = layerChunk(0, "L") + pointsChunk(points) + facesChunk({{0, 1, 2}, {0, 3, 1}}) +
                             tagsChunk({"A", "B"}) + polygonTags("SURF", {0, 1}) +
                             W::surface("A", W::sub("SMAN", W::f4s(91.0f * 3.14159265f / 180.0f)));
  loaded_c l(chunks);
  const q7e::mesh_c& a = l.mesh(0, 0);
  const q7e::mesh_c& b = l.mesh(0, 1);
  const float h = 1.0f / std::sqrt(2.0f);
  for (size_t v = 0; v < a.positions.size(); ++v) {
    const bool onEdge = a.positions[v].y == 0.0f;
    const vec3_c expected = onEdge ? vec3_c(0, h, h) : vec3_c(0, 0, 1);
    EXPECT_NEAR(a.normals[v].y, expected.y, 1e-5f) << v;
    EXPECT_NEAR(a.normals[v].z, expected.z, 1e-5f) << v;
  }
  for (const vec3_c& n : b.normals) EXPECT_NEAR(n.y, 1.0f, 1e-5f);  // B does not smooth
}

TEST(Lwo2ObjectTest, SmoothingKeepsToTheGroupAndTheClampedAngle) {
  // Two triangles on the edge 0-1, the second folded up by _fold degrees from the plane of the first.
  struct case_c {
    const char* what;
    float fold, degrees;
    std::vector<uint32_t> groups;  // "SMGP" tags, none when empty
    bool smoothed;
  } cases[] = {
      {"one group within the angle", 60.0f, 70.0f, {}, true},
      {"two groups", 60.0f, 70.0f, {0, 1}, false},
      {"beyond 90 degrees the cosine is clamped to 0", 120.0f, 150.0f, {}, false},
  };
  for (const case_c& c : cases) {
    const float fold = c.fold * 3.14159265f / 180.0f;
    const std::vector<vec3_c> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -std::cos(fold), std::sin(fold)}};
    const vec3_c faces[] = {{0, 0, 1}, {0, std::sin(fold), std::cos(fold)}};
    const std::string chunks = layerChunk(0, "L") + pointsChunk(points) + facesChunk({{0, 1, 2}, {0, 3, 1}}) +
                               tagsChunk({"A", "B"}) + polygonTags("SURF", {0, 0}) +
                               (c.groups.empty() ? "" : polygonTags("SMGP", c.groups)) +
                               W::surface("A", W::sub("SMAN", W::f4s(c.degrees * 3.14159265f / 180.0f)));
    loaded_c l(chunks);
    const q7e::mesh_c& mesh = l.mesh(0, 0);
    ASSERT_EQ(mesh.positions.size(), mesh.normals.size()) << c.what;
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
      const vec3_c& n = mesh.normals[v];
      bool faceNormal = false;
      for (const vec3_c& f : faces) faceNormal |= std::fabs(n.x - f.x) + std::fabs(n.y - f.y) + std::fabs(n.z - f.z) < 1e-4f;
      const bool onEdge = mesh.positions[v].y == 0.0f && mesh.positions[v].z == 0.0f;
      EXPECT_EQ(faceNormal, !(onEdge && c.smoothed)) << c.what << " vertex " << v;
    }
  }
}

// A layer of points and triangles for computeLwo2Normals; each triangle names its surface and
// smoothing group.
struct smoothing_layer_c {
  struct triangle_s {
    uint32_t a, b, c;
    size_t surface;
    int32_t group;
  };

  smoothing_layer_c(const std::vector<vec3_c>& _points, const std::vector<float>& _degrees,
                    const std::vector<triangle_s>& _triangles)
      : layer("jet.lwo", "", 0) {
    layer.pointGroups[0].points = _points;
    for (float degrees : _degrees) {
      layer.surfaces.emplace_back(new lwo2_surface_c("S"));
      layer.surfaces.back()->enableSmoothing(true);
      layer.surfaces.back()->smoothingCosine = std::cos(degrees * 3.14159265f / 180.0f);
    }
    for (const triangle_s& t : _triangles) {
      lwo2_polygon_c p;
      p.vertexCount = 3;
      p.points[0] = t.a, p.points[1] = t.b, p.points[2] = t.c;
      p.surface = layer.surfaces[t.surface].get();
      p.smoothingGroup = t.group;
      layer.polygonGroups[0].polygons.push_back(p);
    }
  }
  const lwo2_polygon_c& polygon(size_t _index) const { return layer.polygonGroups[0].polygons[_index]; }

  lwo2_layer_c layer;
};

void expectNormal(const vec3_c& _n, const vec3_c& _expected, const std::string& _what) {
  EXPECT_NEAR(_n.x, _expected.x, 1e-4f) << _what;
  EXPECT_NEAR(_n.y, _expected.y, 1e-4f) << _what;
  EXPECT_NEAR(_n.z, _expected.z, 1e-4f) << _what;
}

TEST(Lwo2ObjectTest, CornersAtABusyPointSmoothByGroupAndAngle) {
  // A = 0 1 2 lies in z = 0, normal (0, 0, 1); B = 0 3 1 is folded up by 60 degrees along the edge
  // 0-1, normal (0, sin 60, cos 60). Where they smooth, the corners on the edge take the
  // bisector (0, sin 30, cos 30) = (0, 0.5, 0.8660254); the corners off the edge keep their face's.
  const float s60 = 0.8660254f;
  const std::vector<vec3_c> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -0.5f, s60}};
  // Two A for each B: 2 nA + nB = (0, sin 60, 2.5), of length sqrt(7) = 2.6457513.
  const vec3_c nA(0, 0, 1), nB(0, s60, 0.5f), bisector(0, 0.5f, s60), twoToOne(0, 0.3273268f, 0.9449112f);
  struct kind_s {
    bool b;          // triangle B, else A
    size_t surface;  // 0: 70 degrees, 1: 30 degrees
    int32_t group;
    vec3_c edge;     // its normal at points 0 and 1
  };
  const struct {
    const char* what;
    std::vector<kind_s> kinds;
  } cases[] = {
      // A of group 0 has no neighbour of its group at another angle; A and B of group 1 smooth.
      {"groups", {{false, 0, 0, nA}, {false, 0, 1, bisector}, {true, 0, 1, bisector}}},
      // A of the 30-degree surface does not take B (60 degrees away); at 70 degrees it does, and
      // both kinds take every A whatever its surface.
      {"angles", {{false, 0, -1, twoToOne}, {false, 1, -1, nA}, {true, 0, -1, twoToOne}}},
  };
  // Two copies of each kind share points 0 and 1 with six polygons; twenty copies with sixty
  // (where equal corners share one sum): the normals are the same.
  for (const auto& c : cases)
    for (size_t copies : {2, 20}) {
      std::vector<smoothing_layer_c::triangle_s> triangles;
      for (size_t n = 0; n < copies; ++n)
        for (const kind_s& k : c.kinds)
          triangles.push_back(k.b ? smoothing_layer_c::triangle_s{0, 3, 1, k.surface, k.group}
                                  : smoothing_layer_c::triangle_s{0, 1, 2, k.surface, k.group});
      smoothing_layer_c l(points, {70.0f, 30.0f}, triangles);
      EXPECT_EQ(computeLwo2Normals(l.layer), nullptr);
      for (size_t t = 0; t < triangles.size(); ++t) {
        const kind_s& k = c.kinds[t % c.kinds.size()];
        const std::string what = std::string(c.what) + " copies " + std::to_string(copies) + " triangle " + std::to_string(t);
        const lwo2_polygon_c& p = l.polygon(t);
        for (int v = 0; v < 3; ++v) {
          const bool onEdge = p.points[v] <= 1;
          expectNormal(p.vertexNormals[v], onEdge ? k.edge : k.b ? nB : nA, what + " corner " + std::to_string(v));
        }
      }
    }
}

TEST(Lwo2ObjectTest, AFanTooLargeForTheSmoothingBudgetKeepsFaceNormals) {
  // n triangles round point 0 on a shallow cone, each with its own normal: the corners at the
  // centre look at n x n neighbours. With no fixed budget, 256 per corner allows 768 n: a fan of
  // 500 (250,000) smooths, a fan of 1,000 (1,000,000) keeps its face normals.
  for (uint32_t n : {500u, 1000u}) {
    std::vector<vec3_c> points = {{0, 0, 0.3f}};
    std::vector<smoothing_layer_c::triangle_s> triangles;
    for (uint32_t i = 0; i < n; ++i) {
      const float a = 6.2831853f * float(i) / float(n);
      points.emplace_back(std::cos(a), std::sin(a), 0.0f);
      triangles.push_back({0, 1 + i, 1 + (i + 1) % n, 0, -1});
    }
    smoothing_layer_c l(points, {89.0f}, triangles);
    const bool smoothed = n == 500;
    const char* message = computeLwo2Normals(l.layer, 0);
    if (smoothed) EXPECT_EQ(message, nullptr);
    else EXPECT_STREQ(message, "Too many polygons share a point - smoothing passed over");
    for (uint32_t t = 0; t < n; t += 97) {
      const lwo2_polygon_c& p = l.polygon(t);
      // Smoothed, the centre's normal is the cone's axis; otherwise each corner has the face's.
      expectNormal(p.vertexNormals[0], smoothed ? vec3_c(0, 0, 1) : p.faceNormal, std::to_string(n));
      if (!smoothed) expectNormal(p.vertexNormals[1], p.faceNormal, std::to_string(n));
      EXPECT_LT(p.faceNormal.z, 0.96f);
    }
  }
}

TEST(Lwo2ObjectTest, EqualWeightsKeepMapOrderAndTinyOnesAreDropped) {
  const std::vector<vec3_c> points(2, vec3_c(0, 0, 0));
  std::vector<lwo2_polygon_c> polygons(1);
  polygons[0].vertexCount = 2;
  polygons[0].points[0] = 0, polygons[0].points[1] = 1;
  std::vector<lwo2_weight_map_c> maps(3, lwo2_weight_map_c("m"));
  maps[0].continuous = {{0, 0, 0.25f}, {1, 0, 1.0f}};
  maps[1].continuous = {{0, 0, 0.5f}, {1, 0, 1e-8f}};
  maps[2].continuous = {{0, 0, 0.25f}};
  maps[2].discontinuous = {{0, 0, 0.5f}};  // overrides the continuous 0.25 for polygon 0
  const char* message = nullptr;
  EXPECT_EQ(applyWeightMaps(points, polygons, maps, message), 3);
  const lwo2_polygon_c& p = polygons[0];
  const uint32_t bones[] = {2, 3, 1};  // 0.5 of map 2 before the equal 0.5 of map 3
  const float weights[] = {0.4f, 0.4f, 0.2f};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(p.boneIndices[k][0], bones[k]) << k;
    EXPECT_FLOAT_EQ(p.boneWeights[k][0], weights[k]) << k;
  }
  // At point 1 the second weight normalises to less than FLT_EPSILON: one weight only.
  EXPECT_EQ(p.boneIndices[0][1], 1u);
  EXPECT_FLOAT_EQ(p.boneWeights[0][1], 1.0f);
  EXPECT_EQ(p.boneIndices[1][1], 0u);
  EXPECT_EQ(p.boneWeights[1][1], 0.0f);
}

// Two triangles on the edge 0-1: A = 0 1 2 in z = 0 (normal (0, 0, 1)) and B = 0 3 1 folded up by
// 60 degrees (normal (0, sin 60, cos 60)); they meet at 60 degrees.
const float S60 = 0.8660254f;
const std::vector<vec3_c> FOLD = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -0.5f, S60}};
const vec3_c FOLD_A(0, 0, 1), FOLD_B(0, S60, 0.5f), FOLD_BISECTOR(0, 0.5f, S60);

// A bump layer over the still image of clip 1, projected along z: the surface gets a normal map.
std::string bumpBlock() {
  return W::block("IMAP", W::channel("BUMP"), W::sub("IMAG", W::u2s(1)) + W::sub("AXIS", W::u2s(2)));
}
const std::string BUMP_CLIP = W::clip(1, W::sub("STIL", W::s0s("bump.png")));

std::string smoothing(float _degrees) { return W::sub("SMAN", W::f4s(_degrees * 3.14159265f / 180.0f)); }

bool near(const vec3_c& _a, const vec3_c& _b, float _tolerance) {
  return std::fabs(_a.x - _b.x) < _tolerance && std::fabs(_a.y - _b.y) < _tolerance && std::fabs(_a.z - _b.z) < _tolerance;
}

TEST(Lwo2ObjectTest, NormalMappedTrianglesCreaseAtTheSmoothingAngle) {
  // The tangent space of a normal-mapped surface joins the normals of faces that meet within the
  // smoothing angle: at 70 degrees the edge's corners take the bisector, at 30 each keeps its face's.
  for (float degrees : {70.0f, 30.0f}) {
    loaded_c l(layerChunk(0, "L") + pointsChunk(FOLD) + facesChunk({{0, 1, 2}, {0, 3, 1}}) + tagged(2) + BUMP_CLIP +
               W::surface("A", smoothing(degrees) + bumpBlock()));
    ASSERT_EQ(l.object.countModels(), 1) << degrees;
    EXPECT_NE(l.object.getSurface(0)->getNormalMap(), nullptr) << degrees;
    const q7e::mesh_c& mesh = l.mesh(0, 0);
    ASSERT_EQ(mesh.normals.size(), mesh.positions.size()) << degrees;
    size_t edgeCorners = 0;
    for (size_t v = 0; v < mesh.positions.size(); ++v) {
      const vec3_c& n = mesh.normals[v];
      if (mesh.positions[v].y != 0.0f || mesh.positions[v].z != 0.0f) continue;
      ++edgeCorners;
      if (degrees > 60.0f) EXPECT_TRUE(near(n, FOLD_BISECTOR, 1e-3f)) << v << ": " << n.x << " " << n.y << " " << n.z;
      else EXPECT_TRUE(near(n, FOLD_A, 1e-3f) || near(n, FOLD_B, 1e-3f)) << v << ": " << n.x << " " << n.y << " " << n.z;
    }
    EXPECT_EQ(edgeCorners, degrees > 60.0f ? 2u : 4u) << degrees;
  }
}

TEST(Lwo2ObjectTest, ANormalMappedNeighbourIsLeftOutOfTheSmoothing) {
  // A smooths at 70 degrees; its neighbour B at 60 degrees has a normal map: A keeps its own normal.
  loaded_c l(layerChunk(0, "L") + pointsChunk(FOLD) + facesChunk({{0, 1, 2}, {0, 3, 1}}) + tagsChunk({"A", "N"}) +
             polygonTags("SURF", {0, 1}) + BUMP_CLIP + W::surface("A", smoothing(70.0f)) +
             W::surface("N", smoothing(70.0f) + bumpBlock()));
  const q7e::mesh_c& a = l.mesh(0, 0);
  ASSERT_EQ(a.normals.size(), 3u);
  for (const vec3_c& n : a.normals) EXPECT_TRUE(near(n, FOLD_A, 1e-5f)) << n.x << " " << n.y << " " << n.z;
}

TEST(Lwo2ObjectTest, ASurfaceWithoutSmoothingKeepsItsFaceNormals) {
  // A tilted quad of two triangles in the plane z = (x + y) / 2, without "SMAN": every corner has
  // exactly the face normal, although the neighbour's normal is the same.
  const std::vector<vec3_c> quad = {{0, 0, 0}, {1, 0, 0.5f}, {1, 1, 1}, {0, 1, 0.5f}};
  loaded_c l(layerChunk(0, "L") + pointsChunk(quad) + facesChunk({{0, 1, 2}, {0, 2, 3}}) + tagged(2));
  const vec3_c face = computeTriangleNormal(quad[0], quad[1], quad[2]);
  EXPECT_NEAR(face.z, 0.8164966f, 1e-3f);  // (-0.5, -0.5, 1) / sqrt(1.5)
  const q7e::mesh_c& mesh = l.mesh(0, 0);
  ASSERT_EQ(mesh.normals.size(), mesh.positions.size());
  for (const vec3_c& n : mesh.normals) {
    EXPECT_EQ(n.x, face.x);
    EXPECT_EQ(n.y, face.y);
    EXPECT_EQ(n.z, face.z);
  }

  // The fold read with "SMAN" 80 degrees and then again without: the second reading turns the
  // smoothing off (its angle stays). The faces meet at 60 degrees but keep their own normals.
  loaded_c fold(layerChunk(0, "L") + pointsChunk(FOLD) + facesChunk({{0, 1, 2}, {0, 3, 1}}) + tagged(2) +
                W::surface("A", smoothing(80.0f)) + W::surface("A", ""));
  EXPECT_FALSE(fold.object.getSurface(0)->isSmoothingEnabled());
  const q7e::mesh_c& folded = fold.mesh(0, 0);
  ASSERT_EQ(folded.normals.size(), folded.positions.size());
  EXPECT_EQ(folded.positions.size(), 6u);  // the edge's corners differ in their normals
  for (const vec3_c& n : folded.normals)
    EXPECT_TRUE(near(n, FOLD_A, 1e-5f) || near(n, FOLD_B, 1e-5f)) << n.x << " " << n.y << " " << n.z;
}

TEST(Lwo2ObjectTest, TrianglesBecomeStripsAndLinesCarryNoNormals) {
  // A row of four quads as eight triangles welds to ten vertices and becomes one strip. (Each
  // triangle starts where its face normal comes out as (+0, +0, 1): a -0 would keep its corners
  // from welding.)
  std::vector<vec3_c> row;
  for (int x = 0; x <= 4; ++x) row.insert(row.end(), {vec3_c(float(x), 0, 0), vec3_c(float(x), 1, 0)});
  std::vector<std::vector<uint32_t>> triangles;
  for (uint32_t x = 0; x < 4; ++x) {
    triangles.push_back({2 * x, 2 * x + 2, 2 * x + 1});
    triangles.push_back({2 * x + 3, 2 * x + 1, 2 * x + 2});
  }
  loaded_c strip(layerChunk(0, "L") + pointsChunk(row) + facesChunk(triangles) + tagged(8));
  const q7e::mesh_c& mesh = strip.mesh(0, 0);
  EXPECT_EQ(mesh.type, PRIMITIVE_TRIANGLE_STRIP);
  EXPECT_EQ(mesh.positions.size(), 10u);
  EXPECT_LT(mesh.indices.size(), 24u);

  // A layer of lines only: no normals in its vertex format.
  loaded_c lines(layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1}, {1, 2}, {2, 3}}) + tagged(3));
  EXPECT_EQ(lines.object.getModel(0)->getGeometrySource().getFormat(), vertex_format_c(1, 0, 0, 0, 0));
  EXPECT_TRUE(lines.mesh(0, 0).normals.empty());
  EXPECT_EQ(lines.mesh(0, 0).type, PRIMITIVE_LINES);
}

TEST(Lwo2ObjectTest, UvMapValuesKeepTheirOrder) {
  // The file's (u, v) becomes (u, 1 - v): point 1 (0.25, 0.125) gives (0.25, 0.875).
  const std::string chunks =
      layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagged(1) +
      vertexMap("TXUV", 2, "uv", {{0, {0.0f, 0.0f}}, {1, {0.25f, 0.125f}}, {2, {0.5f, 0.25f}}}) +
      W::surface("A", W::block("IMAP", W::channel("COLR"), W::sub("PROJ", W::u2s(5)) + W::sub("VMAP", W::s0s("uv"))));
  loaded_c l(chunks);
  const q7e::mesh_c& mesh = l.mesh(0, 0);
  const vec2_c expected[] = {{0.0f, 1.0f}, {0.25f, 0.875f}, {0.5f, 0.75f}};
  ASSERT_EQ(mesh.uvs[0].size(), mesh.positions.size());
  for (size_t v = 0; v < mesh.positions.size(); ++v) {
    size_t point = 0;
    while (point < 3 && SQUARE[point] != mesh.positions[v]) ++point;
    ASSERT_LT(point, 3u);
    EXPECT_EQ(mesh.uvs[0][v], expected[point]) << point;
  }
}

TEST(Lwo2ObjectTest, AWeightOfExactlyFltEpsilonIsDropped) {
  // Weights 2 - 2^-k and 2^-k sum to 2: the second normalises to 2^-(k+1). At k = 22 that is
  // FLT_EPSILON (2^-23), not above it: one weight. At k = 21 it is 2^-22: two weights.
  const std::vector<vec3_c> points(1, vec3_c(0, 0, 0));
  for (int k : {22, 21}) {
    std::vector<lwo2_polygon_c> polygons(1);
    polygons[0].vertexCount = 1;
    std::vector<lwo2_weight_map_c> maps(2, lwo2_weight_map_c("m"));
    const float small = std::ldexp(1.0f, -k);
    maps[0].continuous = {{0, 0, 2.0f - small}};
    maps[1].continuous = {{0, 0, small}};
    const char* message = nullptr;
    const int count = applyWeightMaps(points, polygons, maps, message);
    const lwo2_polygon_c& p = polygons[0];
    EXPECT_EQ(p.boneIndices[0][0], 1u) << k;
    EXPECT_EQ(p.boneWeights[0][0], 1.0f - std::ldexp(1.0f, -k - 1)) << k;
    if (k == 22) {
      EXPECT_EQ(count, 1);
      EXPECT_EQ(p.boneIndices[1][0], 0u);
      EXPECT_EQ(p.boneWeights[1][0], 0.0f);
    } else {
      EXPECT_EQ(count, 2);
      EXPECT_EQ(p.boneIndices[1][0], 2u);
      EXPECT_EQ(p.boneWeights[1][0], std::ldexp(1.0f, -22));
    }
  }
}

TEST(Lwo2ObjectTest, AShaderSetsTheModelsSecondFlag) {
  const std::string base = layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}, {0, 2, 3}}) +
                           tagsChunk({"A", "B"}) + polygonTags("SURF", {0, 1});
  loaded_c plain(base);
  EXPECT_FALSE(plain.object.getModel(0)->getSecondFlag());
  loaded_c shaded(base + W::surface("B", W::sub("CMNT", W::s0s("setShader(\"fx/b.fx\")"))));
  EXPECT_EQ(shaded.log, "");
  EXPECT_TRUE(shaded.object.getModel(0)->getSecondFlag());
  ASSERT_NE(shaded.object.getSurface(1)->getShader(), nullptr);  // the copy keeps the shader
}

TEST(Lwo2ObjectTest, MorphMapsGiveSecondaryModels) {
  const std::string chunks = layerChunk(0, "Face") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}, {0, 2, 3}}) + tagged(2) +
                             vertexMap("MORF", 3, "Smile", {{3, {0, 0, 1}}}) + vertexMap("MORF", 3, "Empty", {}) +
                             vertexMap("SPOT", 3, "Far", {{9, {0, 0, 0}}});
  loaded_c l(chunks);
  EXPECT_EQ(l.log, "[jet.lwo] Point not found\n");
  ASSERT_EQ(l.object.countModels(), 3);
  const model_c* smile = l.object.getModel(1);
  EXPECT_EQ(smile->getName(), "Smile");
  EXPECT_EQ(smile->getType(), model_c::TYPE_SECONDARY_DATA);
  EXPECT_FALSE(smile->getSecondFlag());
  EXPECT_EQ(smile->getGeometrySource().getName(), "jet.lwo:Face:Smile");
  EXPECT_EQ(smile->getGeometrySource().getFormat(), vertex_format_c(1, 0, 1, 0, 0));  // no weights, colours or uvs
  EXPECT_EQ(smile->getSurface(0), nullptr);
  const q7e::mesh_c& moved = l.mesh(1, 0);
  size_t raised = 0;
  for (const vec3_c& p : moved.positions) raised += p == vec3_c(0, 1, 1);
  EXPECT_GE(raised, 1u);
  for (const vec3_c& p : l.mesh(0, 0).positions) EXPECT_EQ(p.z, 0.0f);
  EXPECT_EQ(l.object.getModel(2)->getName(), "Far");

  // An absolute ("SPOT") map replaces the point.
  loaded_c absolute(layerChunk(0, "Face") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagged(1) +
                    vertexMap("SPOT", 3, "Moved", {{2, {0, 0, 1}}}));
  ASSERT_EQ(absolute.object.countModels(), 2);
  const q7e::mesh_c& spot = absolute.mesh(1, 0);
  ASSERT_EQ(spot.countPrimitives(), 1);
  EXPECT_EQ(spot.positions[spot.getVertexIndex(0, 2)], vec3_c(0, 0, 1));
}

TEST(Lwo2ObjectTest, LoadingAgainReplacesSurfacesAndModels) {
  const std::string chunks = layerChunk(0, "Body") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagsChunk({"A"}) +
                             polygonTags("SURF", {0});
  loaded_c l(chunks);
  ASSERT_EQ(l.object.countSurfaces(), 1);
  l.load(chunks);
  EXPECT_EQ(l.object.countSurfaces(), 1);
  EXPECT_EQ(l.object.countModels(), 1);
  l.load(layerChunk(0, "Empty"));
  EXPECT_EQ(l.object.getName(), "jet:Empty");
  EXPECT_EQ(l.object.countSurfaces(), 0);
  EXPECT_EQ(l.object.countModels(), 0);
}

TEST(Lwo2ObjectTest, BadContentGivesMessagesAndNeverReachesAMesh) {
  struct case_c {
    const char* what;
    std::string chunks;
    const char* log;
    int triangles;  // in the base model, -1 for no model
  } cases[] = {
      {"polygons without points", layerChunk(0, "L") + facesChunk({{0, 1, 2}}), "[jet.lwo] List of points not found\n", -1},
      {"points without polygons", layerChunk(0, "L") + pointsChunk(SQUARE), "[jet.lwo] List of polygons not found\n", -1},
      {"point index outside the list", layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}, {0, 1, 70000}}) + tagged(2),
       "[jet.lwo] Point not found\n[jet.lwo] Point not found\n", 1},  // the normals, then the mesh
      {"polygon tag outside the list",
       layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagsChunk({"A"}) +
           W().chunk("PTAG").id4("SURF").vx(0).u2(0).vx(5).u2(0).end().str(),
       "[jet.lwo] Polygon not found\n", 1},
      {"truncated polygon", layerChunk(0, "L") + pointsChunk(SQUARE) + W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).end().str(),
       "[jet.lwo] List of polygons not found\n", -1},
      {"absurd vertex count", layerChunk(0, "L") + pointsChunk(SQUARE) + W().chunk("POLS").id4("FACE").u2(1023).vx(0).end().str(),
       "[jet.lwo] List of polygons not found\n", -1},
      {"uv entry outside the list",
       layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagsChunk({"A"}) + polygonTags("SURF", {0}) +
           vertexMap("TXUV", 2, "uv", {{40000, {0, 0}}}) +
           W::surface("A", W::block("IMAP", W::channel("COLR"), W::sub("PROJ", W::u2s(5)) + W::sub("VMAP", W::s0s("uv")))),
       "[jet.lwo] Point not found!\n", 1},
      {"colour entry outside the list",
       layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagsChunk({"A"}) + polygonTags("SURF", {0}) +
           vertexMap("RGB ", 3, "paint", {{40000, {1, 1, 1}}}) +
           W::surface("A", W::sub("VCOL", W().f4(1).u2(0).id4("RGB ").s0("paint").str())),
       "[jet.lwo] Point not found\n", 1},
      {"colour map missing",
       layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagsChunk({"A"}) + polygonTags("SURF", {0}) +
           W::surface("A", W::sub("VCOL", W().f4(1).u2(0).id4("RGB ").s0("none").str())),
       "[jet.lwo] Color mapping coordinates not found\n", 1},
      {"weight outside the list",
       layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagged(1) +
           vertexMap("WGHT", 1, "w", {{0x123456, {1}}}),
       "[jet.lwo] Point not found\n", 1},
      {"chunk overrunning the form", layerChunk(0, "L") + pointsChunk(SQUARE) + facesChunk({{0, 1, 2}}) + tagged(1) + "POLS\x7f\xff\xff\xff",
       "", 1},
  };
  for (const case_c& c : cases) {
    loaded_c l(c.chunks);
    EXPECT_EQ(l.log, c.log) << c.what;
    if (c.triangles < 0) {
      EXPECT_EQ(l.object.countModels(), 0) << c.what;
      continue;
    }
    ASSERT_EQ(l.object.countModels(), 1) << c.what;
    int triangles = 0;
    for (const auto& mesh : l.object.getModel(0)->getGeometrySource().getMeshes()) {
      EXPECT_TRUE(mesh->hasValidIndices()) << c.what;
      triangles += mesh->countPrimitives();
    }
    EXPECT_EQ(triangles, c.triangles) << c.what;
  }
}

}  // namespace

namespace {

// The triangle count and first positions of every mesh of every model, with the model names.
std::string describe(const geom_object_c& _object) {
  std::string d = _object.getName() + std::string(" surfaces ") + std::to_string(_object.countSurfaces());
  for (int m = 0; m < _object.countModels(); ++m) {
    const model_c* model = _object.getModel(unsigned(m));
    d += std::string(" | ") + model->getName() + " " + model->getGeometrySource().getName();
    for (const auto& mesh : model->getGeometrySource().getMeshes()) {
      d += " " + std::to_string(mesh->countPrimitives()) + ":";
      for (const vec3_c& p : mesh->positions) d += formatString("(%g %g %g)", p.x, p.y, p.z);
    }
  }
  return d;
}

}  // namespace

TEST(Lwo2ObjectTest, EachLayerOfTheAggregateIsTheLayerLoadedAlone) {
  // Layers interleaved with shared chunks: tags after the first layer, a surface read between
  // the layers, a layer number given twice and chunks before the first "LAYR" (layer 0).
  const std::string chunks =
      pointsChunk({{5, 5, 5}, {6, 5, 5}, {5, 6, 5}}) + tagsChunk({"A"}) + layerChunk(1, "Wing", {0, 1, 0}) +
      pointsChunk(SQUARE) + facesChunk({{0, 1, 2}, {0, 2, 3}}) + tagsChunk({"B"}) + polygonTags("SURF", {0, 1}) +
      W::surface("B", W::sub("SMAN", W::f4s(1.0f))) + layerChunk(0, "Body") + facesChunk({{0, 1, 2}}) + polygonTags("SURF", {0}) +
      vertexMap("MORF", 3, "Bend", {{1, {0, 0, 1}}}) + layerChunk(3, "Gear") + pointsChunk(SQUARE) +
      facesChunk({{0, 1, 2}}) + layerChunk(1, "Flap") + facesChunk({{1, 2, 3}}) + W::surface("A", W::sub("SIDE", W::u2s(3)));
  const std::string file = W::form(chunks);
  aggregate_c aggregate;
  stream_capture_c quiet(std::clog);
  loadLwo2Layers(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "jet.lwo", &aggregate);
  ASSERT_EQ(aggregate.countObjects(), 3);
  EXPECT_EQ(aggregate.getObject(1)->getName(), "Flap");  // the later name of layer 1
  const int numbers[] = {0, 1, 3};
  for (int i = 0; i < 3; ++i) {
    loaded_c alone(chunks, numbers[i]);
    geom_object_c* layered = dynamic_cast<geom_object_c*>(aggregate.getObject(i));
    ASSERT_NE(layered, nullptr);
    layered->rename(alone.object.getName().c_str());  // the aggregate names its objects by the layer
    EXPECT_EQ(describe(*layered), describe(alone.object)) << numbers[i];
  }
}

TEST(Lwo2ObjectTest, ManyLayersAndMorphMapsAreBounded) {
  // 20,000 named layers: the load reads each layer's own chunks, not the whole file per layer.
  W many;
  for (unsigned n = 0; n < 20000; ++n) many.chunk("LAYR").u2(n).u2(0).vec12(0, 0, 0).s0("").end();
  const std::string manyLayers = many.str() + tagsChunk({"A"});
  {
    const std::string file = W::form(manyLayers);
    aggregate_c aggregate;
    stream_capture_c log(std::clog);
    loadLwo2Layers(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "many.lwo", &aggregate);
    EXPECT_EQ(aggregate.countObjects(), 20000);
    EXPECT_EQ(aggregate.getObject(19999)->getName(), "Layer20000");
    EXPECT_EQ(log.str(), "");
  }
  // With 60 kB of shared chunks every layer would read again, the file is refused.
  {
    W tags;
    tags.chunk("TAGS");
    for (int t = 0; t < 6000; ++t) tags.s0("abcdefgh");
    const std::string file = W::form(manyLayers + tags.end().str());
    aggregate_c aggregate;
    stream_capture_c log(std::clog);
    loadLwo2Layers(reinterpret_cast<const uint8_t*>(file.data()), file.size(), "many.lwo", &aggregate);
    EXPECT_EQ(log.str(), "[many.lwo] Too many layers\n");
    EXPECT_EQ(aggregate.getName(), "many");
    EXPECT_EQ(aggregate.countObjects(), 0);
  }

  // 2,100 one-entry morph maps over 4,096 triangles would copy the polygons 2,100 times: the
  // layer loads without morph models.
  std::vector<std::vector<uint32_t>> triangles(4096, {0, 1, 2});
  std::string morphs;
  for (int m = 0; m < 2100; ++m) morphs += vertexMap("MORF", 3, formatString("m%d", m), {{1, {0, 0, 1}}});
  loaded_c l(layerChunk(0, "Face") + pointsChunk(SQUARE) + facesChunk(triangles) + morphs);
  EXPECT_EQ(l.log, "[jet.lwo] Too many morph map copies\n");
  ASSERT_EQ(l.object.countModels(), 1);
  EXPECT_EQ(l.object.getModel(0)->getName(), "(base)");
}
