// Texture-coordinate, colour, weight and morph maps from "VMAP" and "VMAD" chunks.

#include <gtest/gtest.h>

#include "content/lightwave/lwo2_vertex_map.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/stream_capture.h"

namespace {
namespace lwo2_vertex_map_cases {

// Checks how vertex map chunks are turned into named maps. Each test writes chunks in memory with
// lwo2_writer_c, and the fixture's read() hands one chunk at a time to readLwo2VertexMap. The
// results gather in the fixture's shared maps, so in tests with several chunks the order of the
// reads decides list order, kept name and flags. A null result means that no message was returned,
// which covers stored, skipped and cut chunks alike; the map lists tell these apart.
const char* const FILE_NAME = "maps.lwo";

class Lwo2VertexMapTest : public testing::Test {
protected:
  lwo2_vertex_maps_c maps;

  // Reads the one chunk written in _w ("VMAP" or "VMAD" by its tag).
  const char* read(const lwo2_writer_c& _w) {
    // str() asserts that every opened chunk is closed, so a test must call end() before it reads.
    const std::string& b = _w.str();
    lwo2_chunk_c c = lwo2_chunk_c::openFile(reinterpret_cast<const uint8_t*>(b.data()), b.size(), FILE_NAME);
    return readLwo2VertexMap(c, c.getTag() == lwo2Tag("VMAD"), maps);
  }

  // Adds up all four lists, so a count of 0 also rules out a map filed under the wrong kind.
  size_t mapCount() const {
    return maps.uvMaps.size() + maps.colorMaps.size() + maps.weightMaps.size() + maps.morphMaps.size();
  }
};

TEST_F(Lwo2VertexMapTest, TextureCoordinatesStoreOneMinusV) {
  lwo2_writer_c w;
  // The index 0x20000 is not below 0xFF00, so vx() writes it in four bytes, FF 02 00 00, and the
  // reader has to drop the leading FF. V is stored as 1 - v without clamping: 0.25 becomes 0.75
  // and 1.5 becomes -0.5.
  w.chunk("VMAP").id4("TXUV").u2(2).s0("Wings").vx(3).f4(0.5f).f4(0.25f).vx(0x20000).f4(-1.0f).f4(1.5f).end();
  EXPECT_EQ(read(w), nullptr);
  ASSERT_EQ(maps.uvMaps.size(), 1u);
  const lwo2_uv_map_c& m = maps.uvMaps[0];
  EXPECT_EQ(m.name, "Wings");
  ASSERT_EQ(m.continuous.size(), 2u);
  EXPECT_TRUE(m.discontinuous.empty());
  EXPECT_EQ(m.continuous[0].point, 3u);
  // A "VMAP" entry names no polygon, so the field stays 0.
  EXPECT_EQ(m.continuous[0].polygon, 0u);
  EXPECT_EQ(m.continuous[0].u, 0.5f);
  EXPECT_EQ(m.continuous[0].v, 0.75f);
  EXPECT_EQ(m.continuous[1].point, 0x20000u);
  EXPECT_EQ(m.continuous[1].v, -0.5f);
}

TEST_F(Lwo2VertexMapTest, NamesDifferingInCaseFillOneMap) {
  lwo2_writer_c first, second, perPolygon;
  first.chunk("VMAP").id4("TXUV").u2(2).s0("Skin").vx(0).f4(0).f4(0).end();
  second.chunk("VMAP").id4("TXUV").u2(2).s0("SKIN").vx(1).f4(1).f4(1).end();
  // A "VMAD" entry holds the point first and then the polygon: here point 2, polygon 7. Its V of 0
  // is stored as 1.
  perPolygon.chunk("VMAD").id4("TXUV").u2(2).s0("skin").vx(2).vx(7).f4(0.5f).f4(0.0f).end();
  EXPECT_EQ(read(first), nullptr);
  EXPECT_EQ(read(second), nullptr);
  EXPECT_EQ(read(perPolygon), nullptr);
  ASSERT_EQ(maps.uvMaps.size(), 1u);
  const lwo2_uv_map_c& m = maps.uvMaps[0];
  // The first chunk's spelling stays; later chunks are matched to it without regard to case.
  EXPECT_EQ(m.name, "Skin");
  ASSERT_EQ(m.continuous.size(), 2u);
  EXPECT_EQ(m.continuous[1].point, 1u);
  ASSERT_EQ(m.discontinuous.size(), 1u);
  EXPECT_EQ(m.discontinuous[0].point, 2u);
  EXPECT_EQ(m.discontinuous[0].polygon, 7u);
  EXPECT_EQ(m.discontinuous[0].v, 1.0f);
}

TEST_F(Lwo2VertexMapTest, ColourMapsShareOneListAndRgbHasAlphaZero) {
  lwo2_writer_c rgb, rgba;
  // Two entries on purpose: an "RGB " entry has three floats, so reading a fourth for alpha would
  // run into the index of the second entry.
  rgb.chunk("VMAP").id4("RGB ").u2(3).s0("Paint").vx(0).f4(0.1f).f4(0.2f).f4(0.3f).vx(1).f4(1).f4(1).f4(1).end();
  rgba.chunk("VMAD").id4("RGBA").u2(4).s0("Glow").vx(4).vx(5).f4(0.5f).f4(0.6f).f4(0.7f).f4(0.8f).end();
  EXPECT_EQ(read(rgb), nullptr);
  EXPECT_EQ(read(rgba), nullptr);
  ASSERT_EQ(maps.colorMaps.size(), 2u);
  const lwo2_color_map_c& paint = maps.colorMaps[0];
  ASSERT_EQ(paint.continuous.size(), 2u);
  for (const lwo2_color_entry_c& e : paint.continuous) EXPECT_EQ(e.a, 0.0f);
  EXPECT_EQ(paint.continuous[0].g, 0.2f);
  EXPECT_EQ(paint.continuous[0].b, 0.3f);
  const lwo2_color_map_c& glow = maps.colorMaps[1];
  ASSERT_EQ(glow.discontinuous.size(), 1u);
  EXPECT_EQ(glow.discontinuous[0].polygon, 5u);
  EXPECT_EQ(glow.discontinuous[0].point, 4u);
  EXPECT_EQ(glow.discontinuous[0].r, 0.5f);
  EXPECT_EQ(glow.discontinuous[0].g, 0.6f);
  EXPECT_EQ(glow.discontinuous[0].b, 0.7f);
  EXPECT_EQ(glow.discontinuous[0].a, 0.8f);
  EXPECT_EQ(paint.continuous[0].r, 0.1f);
}

TEST_F(Lwo2VertexMapTest, WeightAndMorphMaps) {
  lwo2_writer_c bone, morph, spot;
  bone.chunk("VMAP").id4("WGHT").u2(1).s0("Arm").vx(2).f4(0.75f).end();
  morph.chunk("VMAP").id4("MORF").u2(3).s0("Smile").vx(6).vec12(1, 2, 3).end();
  // Built here but read only at the end, after the state left by the "MORF" chunk has been
  // checked.
  spot.chunk("VMAP").id4("SPOT").u2(3).s0("smile").vx(7).vec12(4, 5, 6).end();
  EXPECT_EQ(read(bone), nullptr);
  EXPECT_EQ(read(morph), nullptr);
  ASSERT_EQ(maps.weightMaps.size(), 1u);
  EXPECT_EQ(maps.weightMaps[0].continuous[0].point, 2u);
  EXPECT_EQ(maps.weightMaps[0].continuous[0].weight, 0.75f);
  // Per-polygon weights carry their polygon; they join the map of the same name.
  lwo2_writer_c perPolygon;
  // The polygon index 0x10000 takes the four-byte form, while the point index before it takes two
  // bytes.
  perPolygon.chunk("VMAD").id4("WGHT").u2(1).s0("ARM").vx(2).vx(0x10000).f4(0.25f).end();
  EXPECT_EQ(read(perPolygon), nullptr);
  ASSERT_EQ(maps.weightMaps.size(), 1u);
  ASSERT_EQ(maps.weightMaps[0].discontinuous.size(), 1u);
  EXPECT_EQ(maps.weightMaps[0].discontinuous[0].point, 2u);
  EXPECT_EQ(maps.weightMaps[0].discontinuous[0].polygon, 0x10000u);
  EXPECT_EQ(maps.weightMaps[0].discontinuous[0].weight, 0.25f);
  ASSERT_EQ(maps.morphMaps.size(), 1u);
  EXPECT_TRUE(maps.morphMaps[0].relative);
  EXPECT_EQ(maps.morphMaps[0].entries[0].offset.y, 2.0f);
  // A later chunk of the other type for the same name changes the flag and appends.
  EXPECT_EQ(read(spot), nullptr);
  ASSERT_EQ(maps.morphMaps.size(), 1u);
  EXPECT_FALSE(maps.morphMaps[0].relative);
  ASSERT_EQ(maps.morphMaps[0].entries.size(), 2u);
  EXPECT_EQ(maps.morphMaps[0].entries[1].point, 7u);
  EXPECT_EQ(maps.morphMaps[0].entries[1].offset.z, 6.0f);
}

TEST_F(Lwo2VertexMapTest, AMapIsMadeEvenWithoutEntries) {
  lwo2_writer_c w;
  // The chunk stops right after its name, which is a complete header with zero entries and not a
  // cut chunk.
  w.chunk("VMAP").id4("WGHT").u2(1).s0("Empty").end();
  EXPECT_EQ(read(w), nullptr);
  ASSERT_EQ(maps.weightMaps.size(), 1u);
  EXPECT_TRUE(maps.weightMaps[0].continuous.empty());
}

// For "VMAD" the type is judged before the dimension: "SPOT" with dimension 1 gives the type
// message. Types are compared with case, so "txuv" counts as unknown and is skipped.
TEST_F(Lwo2VertexMapTest, WrongDimensionsAndTypesGiveTheirMessageAndNoMap) {
  struct case_c {
    const char* tag;
    const char* type;
    unsigned dimension;
    // Null marks a type that is skipped without a message; it makes no map either.
    const char* message;
  } cases[] = {
      {"VMAP", "TXUV", 3, "Invalid UV mapping dimension"},
      {"VMAP", "RGB ", 4, "Invalid RGB mapping dimension"},
      {"VMAD", "RGBA", 3, "Invalid RGBA mapping dimension"},
      {"VMAP", "WGHT", 2, "Invalid weight mapping dimension"},
      {"VMAP", "MORF", 2, "Invalid vertex displacement mapping dimension"},
      {"VMAP", "SPOT", 1, "Invalid vertex displacement mapping dimension"},
      // Above the dimension a type takes is as wrong as below it.
      {"VMAP", "RGBA", 5, "Invalid RGBA mapping dimension"},
      {"VMAP", "MORF", 4, "Invalid vertex displacement mapping dimension"},
      {"VMAP", "SPOT", 4, "Invalid vertex displacement mapping dimension"},
      {"VMAD", "MORF", 3, "Invalid discontinuous vertex mapping type"},
      {"VMAD", "SPOT", 1, "Invalid discontinuous vertex mapping type"},
      {"VMAP", "PICK", 0, nullptr},
      {"VMAP", "txuv", 2, nullptr},
  };
  for (const case_c& c : cases) {
    lwo2_writer_c w;
    // The body is the same for every row, one index and two floats, whatever dimension the header
    // states. The expected result therefore has to come from the header.
    w.chunk(c.tag).id4(c.type).u2(c.dimension).s0("Name").vx(0).f4(1).f4(1).end();
    if (c.message)
      EXPECT_STREQ(read(w), c.message) << c.tag << " " << c.type;
    else
      EXPECT_EQ(read(w), nullptr) << c.tag << " " << c.type;
    // maps is not cleared between rows, so the total must still be 0 after each of them.
    EXPECT_EQ(mapCount(), 0u) << c.tag << " " << c.type;
  }
}

TEST_F(Lwo2VertexMapTest, AChunkEndingInsideAnEntryAddsNothing) {
  stream_capture_c err(std::cerr);
  lwo2_writer_c entryCut, nameCut, headerCut;
  // The first entry is whole and the second lacks its V. Even the whole entry must not be kept.
  entryCut.chunk("VMAP").id4("TXUV").u2(2).s0("Cut").vx(0).f4(1).f4(1).vx(1).f4(1).end();
  // bytes() adds no terminator, and the body of 4 + 2 + 12 = 18 bytes is even, so no pad byte
  // follows that could pass for one.
  nameCut.chunk("VMAP").id4("WGHT").u2(1).bytes("NoTerminator").end();
  // Only one of the two dimension bytes is there. The chunk ends before the type can be refused,
  // so the read gives null and not the type message.
  headerCut.chunk("VMAD").id4("MORF").u1(3).end();
  EXPECT_EQ(read(entryCut), nullptr);
  EXPECT_EQ(read(nameCut), nullptr);
  EXPECT_EQ(read(headerCut), nullptr);
  EXPECT_EQ(mapCount(), 0u);
  // The same line is told once.
  const std::string line = std::string(makeFsError(FILE_NAME, end_of_file).what()) + "\n";
  EXPECT_EQ(err.str(), line);
}

// The flag follows the last chunk of the name in either order: an absolute ("SPOT") map that a
// relative ("MORF") chunk of the same name follows becomes relative, and back.
TEST_F(Lwo2VertexMapTest, TheLastChunkOfANameSetsTheRelativeFlag) {
  lwo2_writer_c spot, morph, spotAgain;
  spot.chunk("VMAP").id4("SPOT").u2(3).s0("Wing").vx(1).vec12(1, 2, 3).end();
  morph.chunk("VMAP").id4("MORF").u2(3).s0("WING").vx(2).vec12(4, 5, 6).end();
  spotAgain.chunk("VMAP").id4("SPOT").u2(3).s0("wing").vx(3).vec12(7, 8, 9).end();
  const struct {
    lwo2_writer_c* chunk;
    bool relative;
  } steps[] = {{&spot, false}, {&morph, true}, {&spotAgain, false}};
  size_t count = 0;
  for (const auto& step : steps) {
    EXPECT_EQ(read(*step.chunk), nullptr);
    ASSERT_EQ(maps.morphMaps.size(), 1u);
    // count is still the zero-based step here; the next check raises it to the number of entries
    // expected, 1, 2 and then 3.
    EXPECT_EQ(maps.morphMaps[0].relative, step.relative) << count;
    EXPECT_EQ(maps.morphMaps[0].entries.size(), ++count);
  }
}

}  // namespace lwo2_vertex_map_cases
}  // namespace
