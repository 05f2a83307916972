// Geometry sources: key texts, the stream body with shared meshes, and the geometry cache.

#include <gtest/gtest.h>

#include "foundation/fs/fs_file.h"
#include "render/geometry_source.h"
#include "scene/mesh.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/render/image/memory_files.h"

namespace {

// The key joins the quoted name with the vertex format's counts, and a source without a name shows
// as "(unnamed)".
TEST(geometry_source_test, KeyTexts) {
  geometry_source_c unnamed;
  unnamed.setFormat(vertex_format_c(1, 0, 1, 0, 1));
  EXPECT_EQ(unnamed.getKey(), "\"(unnamed)\" p:1 t:0 b:0 n:1 w:0 c:0 uv:1");

  // The format's arguments stand in another order than the key: the second, 4, comes out as w, and
  // the fifth, 2, as uv.
  geometry_source_c named("ship/hull#0");
  named.setFormat(vertex_format_c(1, 4, 1, 1, 2, 1, 1));
  EXPECT_EQ(named.getKey(), "\"ship/hull#0\" p:1 t:1 b:1 n:1 w:4 c:1 uv:2");
  EXPECT_EQ(geometry_source_c(static_cast<const char*>(nullptr)).getName(), "");

  // A mesh is added first so that the empty list below proves clear() dropped it, along with the
  // name and format.
  named.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c));
  named.clear();
  EXPECT_EQ(named.getKey(), "\"(unnamed)\" p:0 t:0 b:0 n:0 w:0 c:0 uv:0");
  EXPECT_TRUE(named.getMeshes().empty());
}

boost::shared_ptr<q7e::mesh_c> triangle() {
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  mesh->positions = {vec3_c(0, 0, 0), vec3_c(1, 0, 0), vec3_c(0, 1, 0)};
  return mesh;
}

TEST(geometry_source_test, ASharedMeshIsWrittenOnceAndReadBackShared) {
  memory_files_c files;
  geometry_source_c source("wing");
  source.setFormat(vertex_format_c(1, 0, 0, 0, 0));
  const auto mesh = triangle();
  source.addMesh(mesh);
  source.addMesh(mesh);
  // The list now holds one mesh twice and a null, so reading must restore three entries but only
  // one object.
  source.addMesh(boost::shared_ptr<q7e::mesh_c>());
  {
    ofs_file_c out("geometry.bin", &files);
    source.write(out);
    out.close();
  }
  ifs_file_c in("geometry.bin", &files);
  registerObjectClasses(in);
  // The first reference is the class id "MESH"; the second, the index 0 of the written table.
  geometry_source_c back;
  back.read(in);
  EXPECT_EQ(back.getName(), "wing");
  EXPECT_EQ(back.getFormat(), source.getFormat());
  ASSERT_EQ(back.getMeshes().size(), 3u);
  // Two null pointers would also compare equal, so this check has to come before the identity
  // check on the next line.
  ASSERT_TRUE(back.getMeshes()[0]);
  EXPECT_EQ(back.getMeshes()[0], back.getMeshes()[1]);
  EXPECT_FALSE(back.getMeshes()[2]);
  EXPECT_EQ(back.getMeshes()[0]->positions.size(), 3u);
}

TEST(geometry_source_test, AnIndexOfNoMeshIsRefused) {
  memory_files_c files;
  {
    ofs_file_c out("bad.bin", &files);
    vertex_format_c().write(out);
    // Written by hand after the format: the name, a count of one mesh, then index 5, though no
    // mesh has been read yet that an index could name.
    out << std::string("x") << int32_t(1) << int32_t(5);
    out.close();
  }
  ifs_file_c in("bad.bin", &files);
  registerObjectClasses(in);
  geometry_source_c back;
  EXPECT_THROW(back.read(in), std::out_of_range);
}

TEST(geometry_source_test, GeometryIsCachedByNameAndFormat) {
  recording_renderer_c renderer;
  geometry_source_c a("hull");
  a.setFormat(vertex_format_c(1, 0, 1, 0, 1));
  a.addMesh(triangle());
  // This source differs in letter case and has no meshes, yet finds the same entry: neither is
  // part of the cache's match.
  geometry_source_c b("HULL");
  b.setFormat(a.getFormat());
  auto first = renderer.getGeometry(a);
  EXPECT_EQ(renderer.getGeometry(b), first);
  b.setFormat(vertex_format_c(1, 0, 1, 1, 1));
  EXPECT_NE(renderer.getGeometry(b), first);
  // createGeometry() makes a new resource outside the cache, so three are made while two stay
  // cached.
  const auto dynamic = renderer.createGeometry(a, true);
  EXPECT_TRUE(static_cast<fake_geometry_c*>(dynamic.get())->dynamic);
  EXPECT_EQ(renderer.getGeometryCache().size(), 2u);
  EXPECT_EQ(renderer.count("newGeometry"), 3);
  // Only the geometry held by first survives, since nothing outside the cache kept the one made
  // for b.
  renderer.flushGeometryCache();
  EXPECT_EQ(renderer.getGeometryCache().size(), 1u);
  first.reset();
  renderer.flushAll();
  EXPECT_TRUE(renderer.getGeometryCache().empty());
  renderer_c::makeCurrent(nullptr);
}

}  // namespace
