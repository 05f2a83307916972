// Points, polygons, tags and polygon tags of one layer.

#include <gtest/gtest.h>

#include <list>

#include "content/lightwave/lwo2_geometry.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/stream_capture.h"

namespace {
namespace lwo2_geometry_cases {

// Feeds hand-written PNTS, POLS, TAGS and PTAG chunks to the four geometry readers and checks the
// lists they fill. The fixture holds those lists as one layer's state, and successive reads append
// to them or update them. Order matters: polygon tags refer to polygons and tags by position, so a
// test reads faces and tags first. The readers return null or a message text for content they pass
// over, while a chunk cut short is reported on std::cerr and leaves the lists as they were.
const char* const FILE_NAME = "geometry.lwo";

// The lists of one layer and a reader call per chunk written with lwo2_writer_c.
class Lwo2GeometryTest : public testing::Test {
protected:
  lwo2_group_c points;
  lwo2_group_c polygons;
  // Addressed by position from polygon tags, so no entry may be dropped or reordered once read.
  // Its surface pointer stays null until a "SURF" entry names the tag.
  std::vector<lwo2_tag_c> tags;
  // Owns the surfaces; tags and polygons hold plain pointers into it. The elements are smart
  // pointers, so a surface keeps its address when the list grows.
  lwo2_surface_list_t surfaces;
  // Set by readPolygons to the type of the chunk last read, even when that type's polygons are not
  // taken.
  uint32_t polygonType = 0;

  // Cursor over the single chunk written in _w; the bytes live in the fixture.
  lwo2_chunk_c chunkOf(const lwo2_writer_c& _w) {
    // The cursor is opened on the stored copy, not on the writer's temporary string, which would
    // be gone before the read.
    held_.push_back(_w.str());
    const std::string& b = held_.back();
    return lwo2_chunk_c::openFile(reinterpret_cast<const uint8_t*>(b.data()), b.size(), FILE_NAME);
  }
  // Like the three helpers below, opens a fresh cursor on the written chunk and passes on the
  // reader's result: null when there is nothing to tell, otherwise a message.
  const char* readPoints(const lwo2_writer_c& _w) {
    lwo2_chunk_c c = chunkOf(_w);
    return readLwo2Points(c, points);
  }
  const char* readPolygons(const lwo2_writer_c& _w) {
    lwo2_chunk_c c = chunkOf(_w);
    return readLwo2Polygons(c, polygons, polygonType);
  }
  const char* readTags(const lwo2_writer_c& _w) {
    lwo2_chunk_c c = chunkOf(_w);
    return readLwo2Tags(c, tags);
  }
  const char* readPolygonTags(const lwo2_writer_c& _w) {
    lwo2_chunk_c c = chunkOf(_w);
    return readLwo2PolygonTags(c, polygons, tags, surfaces);
  }

  // Tags named by the texts.
  void setTags(std::initializer_list<const char*> _texts) {
    lwo2_writer_c w;
    w.chunk("TAGS");
    for (const char* t : _texts) w.s0(t);
    w.end();
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with whatever tags there are.
    ASSERT_EQ(readTags(w), nullptr);
  }

  // "POLS" of type "FACE" with polygons given by their point lists.
  const char* readFaces(std::initializer_list<std::vector<uint32_t>> _faces) {
    lwo2_writer_c w;
    w.chunk("POLS").id4("FACE");
    for (const std::vector<uint32_t>& f : _faces) {
      // The count shares its 16 bits with six flag bits at the top, so a list given here must stay
      // below 1024 points for the count to survive.
      w.u2(uint32_t(f.size()));
      for (uint32_t p : f) w.vx(p);
    }
    w.end();
    return readPolygons(w);
  }

  // "PTAG" of a type with (polygon, tag) entries.
  const char* tagPolygons(const char* _type, std::initializer_list<std::pair<uint32_t, uint32_t>> _entries) {
    lwo2_writer_c w;
    w.chunk("PTAG").id4(_type);
    // An entry is the polygon's index in its variable width followed by a 2-byte tag index, so
    // polygon numbers above 0xFEFF can be written too.
    for (const auto& e : _entries) w.vx(e.first).u2(e.second);
    w.end();
    return readPolygonTags(w);
  }

private:
  // A list and not a vector: adding a string never moves the earlier ones, so cursors already
  // opened on them stay valid. Growing a vector could move short strings together with their
  // bytes.
  std::list<std::string> held_;
};

TEST_F(Lwo2GeometryTest, PointsAreSizeOverTwelveAndAppend) {
  lwo2_writer_c w;
  // Two vectors and three stray bytes make 27 bytes, and 27 / 12 gives 2 points; the remainder is
  // ignored without a message. The second chunk's point then becomes number 2.
  w.chunk("PNTS").vec12(1, 2, 3).vec12(-4, 5.5f, 6).bytes("xyz").end();
  EXPECT_EQ(readPoints(w), nullptr);
  lwo2_writer_c second;
  second.chunk("PNTS").vec12(7, 8, 9).end();
  EXPECT_EQ(readPoints(second), nullptr);
  ASSERT_EQ(points.points.size(), 3u);
  EXPECT_EQ(points.points[1].x, -4.0f);
  EXPECT_EQ(points.points[1].y, 5.5f);
  EXPECT_EQ(points.points[2].z, 9.0f);
  EXPECT_EQ(points.name, "(base)");
}

TEST_F(Lwo2GeometryTest, AQuadBetweenTrianglesIsPassedOverAsAnEmptyPolygon) {
  // No points are loaded in this test, yet index 0x12345 is kept as read. Checking indices against
  // the point list is left to later steps, so code that uses these polygons must do it.
  EXPECT_STREQ(readFaces({{0, 1, 2}, {0, 1, 2, 3}, {1, 2, 0x12345}}), "All >3 vertices polygons passed over");
  EXPECT_EQ(polygonType, lwo2Tag("FACE"));
  ASSERT_EQ(polygons.polygons.size(), 3u);
  const lwo2_polygon_c& first = polygons.polygons[0];
  EXPECT_EQ(first.vertexCount, 3u);
  EXPECT_EQ(first.points[2], 2u);
  EXPECT_EQ(first.smoothingGroup, -1);
  EXPECT_EQ(first.surface, nullptr);
  // The quad keeps its place with a vertex count of 0. Dropping it would shift the polygons after
  // it, and polygon tags would land on the wrong ones.
  const lwo2_polygon_c& quad = polygons.polygons[1];
  EXPECT_EQ(quad.vertexCount, 0u);
  EXPECT_EQ(quad.points[0], 0u);
  EXPECT_EQ(quad.smoothingGroup, -1);
  const lwo2_polygon_c& last = polygons.polygons[2];
  EXPECT_EQ(last.vertexCount, 3u);
  EXPECT_EQ(last.points[0], 1u);
  EXPECT_EQ(last.points[2], 0x12345u);

  // Polygon numbers stay aligned: polygon 2 is the second triangle.
  setTags({"Hull"});
  EXPECT_EQ(tagPolygons("SURF", {{2, 0}}), nullptr);
  EXPECT_EQ(polygons.polygons[0].surface, nullptr);
  EXPECT_EQ(polygons.polygons[1].surface, nullptr);
  ASSERT_NE(polygons.polygons[2].surface, nullptr);
  EXPECT_EQ(polygons.polygons[2].surface->getName(), "Hull");
}

TEST_F(Lwo2GeometryTest, VertexCountsKeepOneToThreeAndIgnoreTheFlagBits) {
  lwo2_writer_c w;
  w.chunk("POLS").id4("FACE");
  // 0xFC00 | 3 is 0xFC03; masked with 0x3FF it leaves 3.
  w.u2(0xFC00 | 3).vx(4).vx(5).vx(6);  // flags over a triangle
  w.u2(0x0400 | 1).vx(7);              // a flag over a point
  w.u2(2).vx(8).vx(9);
  w.u2(0);                             // no vertices
  // The five indices of a polygon that is passed over still have to be consumed, or the next count
  // would be read from the middle of them.
  w.u2(0x8000 | 5).vx(1).vx(2).vx(3).vx(4).vx(5);
  w.end();
  EXPECT_STREQ(readPolygons(w), "All >3 vertices polygons passed over");
  ASSERT_EQ(polygons.polygons.size(), 5u);
  const uint32_t counts[] = {3, 1, 2, 0, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(polygons.polygons[i].vertexCount, counts[i]) << i;
  EXPECT_EQ(polygons.polygons[0].points[2], 6u);
  EXPECT_EQ(polygons.polygons[1].points[0], 7u);
  // Point slots beyond the vertex count stay 0, so a reader of the polygon has to go by
  // vertexCount, not by the values.
  EXPECT_EQ(polygons.polygons[1].points[1], 0u);
  EXPECT_EQ(polygons.polygons[2].points[1], 9u);

  // Triangles only: no message.
  EXPECT_EQ(readFaces({{0, 1, 2}}), nullptr);
  // The new triangle joins the five entries already there. The null result shows that the message
  // belongs to one read and is not carried over from the last.
  EXPECT_EQ(polygons.polygons.size(), 6u);
}

TEST_F(Lwo2GeometryTest, TheCountIsAllTenLowBits) {
  // 0x0203 is 515 vertices, not a triangle: all of them are read and the polygon is passed over.
  lwo2_writer_c w;
  w.chunk("POLS").id4("FACE");
  // The low byte of 0x0203 is 3. With an 8-bit mask this would pass for the triangle 0 1 2, and
  // index 3 would then be taken for the next count.
  w.u2(0x0203);
  for (uint32_t i = 0; i < 0x203; ++i) w.vx(i);
  w.u2(3).vx(7).vx(8).vx(9);
  w.end();
  EXPECT_STREQ(readPolygons(w), "All >3 vertices polygons passed over");
  ASSERT_EQ(polygons.polygons.size(), 2u);
  EXPECT_EQ(polygons.polygons[0].vertexCount, 0u);
  EXPECT_EQ(polygons.polygons[1].vertexCount, 3u);
  EXPECT_EQ(polygons.polygons[1].points[0], 7u);
}

TEST_F(Lwo2GeometryTest, APolygonWithoutVerticesGivesTheMessage) {
  // The message is raised for a count of 0 as well, in spite of its wording, and the empty polygon
  // keeps its place in the list like a quad.
  EXPECT_STREQ(readFaces({{0, 1, 2}, {}, {2, 1, 0}}), "All >3 vertices polygons passed over");
  ASSERT_EQ(polygons.polygons.size(), 3u);
  EXPECT_EQ(polygons.polygons[1].vertexCount, 0u);
  EXPECT_EQ(polygons.polygons[2].points[0], 2u);
}

TEST_F(Lwo2GeometryTest, PolygonsOfOtherTypesAreNotRead) {
  lwo2_writer_c w;
  // A chunk of another type is no error: its type is reported, its polygons are not read and no
  // message is returned.
  w.chunk("POLS").id4("CURV").u2(3).vx(0).vx(1).vx(2).end();
  EXPECT_EQ(readPolygons(w), nullptr);
  EXPECT_EQ(polygonType, lwo2Tag("CURV"));
  EXPECT_TRUE(polygons.polygons.empty());

  lwo2_writer_c typeOnly;
  // A chunk with the type and nothing after it is valid and adds nothing, without a message.
  typeOnly.chunk("POLS").id4("FACE").end();
  EXPECT_EQ(readPolygons(typeOnly), nullptr);
  EXPECT_EQ(polygonType, lwo2Tag("FACE"));
  EXPECT_TRUE(polygons.polygons.empty());
}

TEST_F(Lwo2GeometryTest, AChunkEndingInsideAnEntryKeepsNothing) {
  stream_capture_c err(std::cerr);
  ASSERT_EQ(readFaces({{0, 1, 2}}), nullptr);
  setTags({"Keep"});

  lwo2_writer_c pols;
  // The triangle is complete, but the polygon after it claims 4 points and has 2. The triangle
  // must not be added either, so polygons are gathered apart and appended once the chunk has been
  // read through.
  pols.chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).u2(4).vx(0).vx(1).end();
  EXPECT_EQ(readPolygons(pols), nullptr);
  EXPECT_EQ(polygons.polygons.size(), 1u);

  lwo2_writer_c tagsChunk;
  tagsChunk.chunk("TAGS").s0("Lost").bytes("NoEnd").end();
  EXPECT_EQ(readTags(tagsChunk), nullptr);
  EXPECT_EQ(tags.size(), 1u);

  lwo2_writer_c ptag;
  // The first entry is whole and would set group 0 on polygon 0; the second lacks its tag. The
  // group staying -1 shows that entries are applied only after the chunk has been read to its end.
  ptag.chunk("PTAG").id4("SMGP").vx(0).u2(0).vx(0).end();
  EXPECT_EQ(readPolygonTags(ptag), nullptr);
  EXPECT_EQ(polygons.polygons[0].smoothingGroup, -1);

  // The same line is told once.
  const std::string line = std::string(makeFsError(FILE_NAME, end_of_file).what()) + "\n";
  // One capture covers all three cut chunks, and a single line is expected, not three.
  EXPECT_EQ(err.str(), line);
}

TEST_F(Lwo2GeometryTest, TagsAppendTheirTexts) {
  // The empty text takes a place of its own. Skipping it would turn "Long name" into tag 1 and
  // misdirect the polygon tags that use its index.
  setTags({"A", "", "Long name"});
  setTags({"B"});
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(tags[1].text, "");
  EXPECT_EQ(tags[2].text, "Long name");
  EXPECT_EQ(tags[3].text, "B");
  EXPECT_EQ(tags[3].surface, nullptr);
}

TEST_F(Lwo2GeometryTest, AnUndescribedSurfaceIsGrey) {
  ASSERT_EQ(readFaces({{0, 1, 2}}), nullptr);
  setTags({"Paint"});
  // The surface comes into being here, on the first "SURF" entry that names the tag; reading the
  // tags alone creates none.
  EXPECT_EQ(tagPolygons("SURF", {{0, 0}}), nullptr);
  ASSERT_EQ(surfaces.size(), 1u);
  const lwo2_surface_c& s = *surfaces[0];
  EXPECT_EQ(s.getName(), "Paint");
  for (const color_c& c : {s.getAmbience(), s.getDiffusion()}) {
    EXPECT_FLOAT_EQ(c.r, 0.78431f);
    EXPECT_FLOAT_EQ(c.g, 0.78431f);
    EXPECT_FLOAT_EQ(c.b, 0.78431f);
  }
  // The remaining properties are compared with a default surface_c instead of fixed numbers, so
  // the test follows a change of those defaults.
  const surface_c plain;
  EXPECT_EQ(s.getSpecularity(), plain.getSpecularity());
  EXPECT_EQ(s.getLuminosity(), plain.getLuminosity());
  EXPECT_EQ(s.getFlags(), plain.getFlags());
  // A reader's surface is a plain surface to everything that asks its class.
  EXPECT_STREQ(s.getClassName(), "surface_c");
  EXPECT_EQ(s.slotCount, 0);
  EXPECT_EQ(s.projections[7], lwo2_projection_c());
  EXPECT_EQ(s.smoothingCosine, 1.0f);
  EXPECT_EQ(tags[0].surface, &s);
}

TEST_F(Lwo2GeometryTest, TagsDifferingInCaseShareOneSurfaceAndItsCounts) {
  // Gives a point, a line, a triangle, a quad stored with no vertices, and a triangle, so that
  // each of the three counters can be told apart.
  ASSERT_STREQ(readFaces({{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {3, 4, 5}}), "All >3 vertices polygons passed over");
  setTags({"Metal", "METAL", "Glass"});
  EXPECT_EQ(tagPolygons("SURF", {{0, 0}, {1, 1}, {2, 0}, {3, 1}, {4, 2}}), nullptr);
  ASSERT_EQ(surfaces.size(), 2u);
  const lwo2_surface_c& metal = *surfaces[0];
  // The first spelling met names the shared surface; "METAL" finds it regardless of case, and its
  // tag points to the same object.
  EXPECT_EQ(metal.getName(), "Metal");
  EXPECT_EQ(tags[1].surface, &metal);
  EXPECT_EQ(polygons.polygons[1].surface, &metal);
  EXPECT_EQ(polygons.polygons[3].surface, &metal);
  EXPECT_EQ(metal.pointCount, 1u);
  EXPECT_EQ(metal.lineCount, 1u);
  // Polygon 3, the quad, takes the surface but adds to none of the counters, because its stored
  // vertex count is 0.
  EXPECT_EQ(metal.triangleCount, 1u);
  EXPECT_EQ(surfaces[1]->triangleCount, 1u);

}

TEST_F(Lwo2GeometryTest, APolygonTaggedAgainTakesTheNewSurfaceAndEveryTagCounts) {
  // Each surface entry adds its polygon to the count of the surface it names; an earlier surface
  // of the polygon keeps the count it had, as the layer builder expects.
  ASSERT_EQ(readFaces({{0, 1, 2}, {1, 2, 3}}), nullptr);
  setTags({"Metal", "Glass"});
  EXPECT_EQ(tagPolygons("SURF", {{0, 0}, {1, 0}}), nullptr);
  EXPECT_EQ(tagPolygons("SURF", {{0, 1}}), nullptr);
  ASSERT_EQ(surfaces.size(), 2u);
  EXPECT_EQ(polygons.polygons[0].surface, surfaces[1].get());
  EXPECT_EQ(polygons.polygons[1].surface, surfaces[0].get());
  EXPECT_EQ(surfaces[0]->triangleCount, 2u);
  EXPECT_EQ(surfaces[1]->triangleCount, 1u);
  // The same entry twice counts twice.
  EXPECT_EQ(tagPolygons("SURF", {{1, 1}, {1, 1}}), nullptr);
  // One from the earlier entry and two from the repeated one make 3. The two surfaces now count 5
  // triangles for 2 polygons, so the counters tell how often a surface was named, not how many
  // polygons hold it.
  EXPECT_EQ(surfaces[1]->triangleCount, 3u);
  EXPECT_EQ(surfaces[0]->triangleCount, 2u);
}

TEST_F(Lwo2GeometryTest, SmoothingGroupsAndMissingTargets) {
  ASSERT_EQ(readFaces({{0, 1, 2}, {1, 2, 3}}), nullptr);
  setTags({"a", "b", "c"});
  // For "SMGP" the tag's index itself becomes the group number: tag 2, "c", gives group 2. No
  // surface is made for it, though the tag must exist.
  EXPECT_EQ(tagPolygons("SMGP", {{0, 2}}), nullptr);
  EXPECT_EQ(polygons.polygons[0].smoothingGroup, 2);
  EXPECT_EQ(polygons.polygons[0].surface, nullptr);

  // There are tags 0 to 2 and polygons 0 and 1, so the indices 3 and 2 are the first ones out of
  // range.
  struct case_c {
    const char* type;
    std::pair<uint32_t, uint32_t> entry;
    const char* message;
  } cases[] = {
      {"SMGP", {1, 3}, "Tag not found"},
      {"SURF", {1, 3}, "Tag not found"},
      {"SMGP", {2, 0}, "Polygon not found"},
      {"SURF", {0x10000, 0}, "Polygon not found"},
  };
  for (const case_c& c : cases) {
    EXPECT_STREQ(tagPolygons(c.type, {c.entry}), c.message) << c.type << " " << c.entry.first;
    EXPECT_EQ(polygons.polygons[1].smoothingGroup, -1);
    EXPECT_EQ(polygons.polygons[1].surface, nullptr);
    // Both indices are checked before a surface is made; otherwise a bad entry would leave behind
    // a surface that no polygon uses.
    EXPECT_TRUE(surfaces.empty());
  }
  // An entry whose polygon and tag are both missing is a missing polygon.
  EXPECT_STREQ(tagPolygons("SURF", {{7, 9}}), "Polygon not found");
  EXPECT_STREQ(tagPolygons("SMGP", {{7, 9}}), "Polygon not found");
  EXPECT_TRUE(surfaces.empty());
  // The last message raised wins; good entries around bad ones still apply.
  EXPECT_STREQ(tagPolygons("SMGP", {{5, 0}, {1, 1}, {1, 9}}), "Tag not found");
  EXPECT_EQ(polygons.polygons[1].smoothingGroup, 1);
  EXPECT_STREQ(tagPolygons("SMGP", {{1, 9}, {5, 0}}), "Polygon not found");
}

TEST_F(Lwo2GeometryTest, OtherPolygonTagTypesArePassedOver) {
  ASSERT_EQ(readFaces({{0, 1, 2}}), nullptr);
  setTags({"part"});
  // The entry (9, 9) would be out of range for both lists, but a type that is not handled is never
  // looked up, so no message comes back.
  EXPECT_EQ(tagPolygons("PART", {{0, 0}, {9, 9}}), nullptr);
  EXPECT_EQ(tagPolygons("SURF", {}), nullptr);
  EXPECT_EQ(polygons.polygons[0].surface, nullptr);
  EXPECT_TRUE(surfaces.empty());
}

}  // namespace lwo2_geometry_cases
}  // namespace
