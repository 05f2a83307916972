// The terrain object: its chunks and defaults, whole-number placement, the square box of its height
// field, colour textures over the patch tree, detail maps and the reduce flag of a scene file.

#include <gtest/gtest.h>

#include <zlib.h>

#include <boost/filesystem/exception.hpp>
#include <memory>
#include <string>

#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/height_field.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/terrain.h"
#include "scene/terrain_patch.h"
#include "scene/texture_map.h"
#include "tests/content/params/chunk_bytes.h"
#include "tests/content/params/setting_rows.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/stream_capture.h"
#include "tests/peak_memory.h"

using namespace bytes;

namespace {

// Whatever the saver does decides the direction: serialize is the same call that readBytes uses
// for loading. Writing is not free of effects on the object: the tests below expect a whole-number
// size and a reset transform of the built entity afterwards.
std::string writeObject(parameter_object_c& _object) {
  return writtenBytes([&](CChunkSaver& _s) { _object.serialize(_s, nullptr, nullptr); });
}

// A memory file system, current while it lives, with a 33 x 33 grey height map "h.png" rising
// from 0 on the left to 128 on the right.
class terrain_files_c {
public:
  // The old file system is remembered before this one takes its place, so the order matters: taken
  // afterwards, previous_ would point at fs itself and the destructor would leave a dead object
  // current.
  terrain_files_c() : previous_(vfs_c::getCurrent()) {
    vfs_c::setCurrent(&fs);
    image_c image(33, 33, FORMAT_L8);
    // Rows are stepped by getRowSize and not by 33, as a row may hold more bytes than pixels. The
    // last column gets 32 * 4 = 128, so no value overflows its byte.
    for (int y = 0; y < 33; ++y)
      for (int x = 0; x < 33; ++x) image.getPixels()[y * image.getRowSize() + x] = uint8_t(x * 4);
    std::vector<uint8_t> png;
    image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, "h.png");
    // Built from the iterator pair because PNG data holds NUL bytes, at which a C string would
    // end.
    fs.files["h.png"] = std::string(png.begin(), png.end());
  }
  // The body runs before the members are destroyed, so fs is no longer current by the time it goes
  // away.
  ~terrain_files_c() { vfs_c::setCurrent(previous_); }
  memory_fs_c fs;

private:
  // Not owned, only put back. It has to outlive this object.
  vfs_c* previous_;
};

// The file name behind a patch's slot, or "-" for a missing patch or an empty slot. Callers can
// thus pass getQuad's result straight in, and a missing child fails as a text mismatch instead of
// a null access.
std::string texture(const terrain_c* _patch, int _slot) {
  map_c* map = _patch ? _patch->getColorMap(_slot) : nullptr;
  return map ? map->getSource(0.0f).getName() : "-";
}

// Whether the map in the patch's slot repeats every _tileSize units over the patch.
::testing::AssertionResult tiledBy(const terrain_c* _patch, int _slot, float _tileSize) {
  // A map without a transformation fails here as well, since it would not be projected over the
  // terrain at all.
  const map_c* map = _patch ? _patch->getColorMap(_slot) : nullptr;
  if (!map || !map->getTransformation()) return ::testing::AssertionFailure() << "no projected map";
  mat4x3_c expected;
  // The expected matrix depends on the slot and on the patch's own extent besides the tile size,
  // so a root and its child can have different matrices for the same tile.
  terrainColorMapTransform(_slot, _patch->extent, _tileSize, expected);
  // The four rows are compared exactly, without a tolerance. This holds as long as the terrain
  // gets its matrix from the same function and the same inputs.
  for (int r = 0; r < 4; ++r)
    if (!(map->getTransformation()->getRow(r) == expected.getRow(r)))
      return ::testing::AssertionFailure() << "row " << r << " differs from a tile of " << _tileSize;
  return ::testing::AssertionSuccess();
}

// A PNG file of _side x _side grey pixels, all 0.
std::string flatPng(int _side) {
  // Encodes a complete, readable PNG, in contrast to pngHeader. The fill covers getDataSize bytes,
  // and so any row padding too.
  image_c image(_side, _side, FORMAT_L8);
  std::fill(image.getPixels(), image.getPixels() + image.getDataSize(), uint8_t(0));
  std::vector<uint8_t> png;
  image.saveToMemory(png, image_c::TYPE_PNG, 1.0f, "flat.png");
  return std::string(png.begin(), png.end());
}

// The start of a PNG file whose header says _width x _height grey pixels, followed by a few bytes
// of image data: a reader that took the header at its word would decode gigabytes.
std::string pngHeader(uint32_t _width, uint32_t _height) {
  // This u32 and the chunk below hide the helpers of the same names from bytes. PNG numbers are
  // stored with the high byte first: 1537, which is 0x601, becomes 00 00 06 01.
  auto u32 = [](uint32_t _v) {
    return std::string{char(_v >> 24), char(_v >> 16), char(_v >> 8), char(_v)};
  };
  // In a PNG chunk the length counts the body alone, while the checksum covers the type and the
  // body. Both have to be right, or a reader may reject the file for its damage before it looks at
  // the size.
  auto chunk = [&](const std::string& _type, const std::string& _body) {
    const std::string typed = _type + _body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    return u32(uint32_t(_body.size())) + typed + u32(uint32_t(crc));
  };
  // IHDR takes 13 bytes: two sizes of four bytes, then 8 bits a sample, colour type 0 for grey,
  // and zeros for compression, filter and no interlacing.
  const std::string header = u32(_width) + u32(_height) + std::string{8, 0, 0, 0, 0};
  // The 64 bytes of IDAT are filler and no IEND follows, so nothing past the header can be
  // decoded.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", std::string(64, '\x78'));
}

}  // namespace

TEST(TerrainObject, ANewObjectWritesItsDefaults) {
  terrain_object_c terrain;
  const std::string file = writeObject(terrain);
  // The part of the stream that comes before the terrain's own chunks: name, placement and an
  // empty parameter block whose count is 0.
  const std::string base = text("name", "") + chunk("posi", f32x3(0, 0, 0)) + chunk("rota", f32x3(0, 0, 0)) +
                           chunk("scal", f32x3(1, 1, 1)) + chunk("prms", chunk("nuop", u32(0)));
  const std::string own = chunk("exte", f32x3(100, 100, 100)) + text("heiM", "") + chunk("accu", f32(1)) +
                          chunk("deSX", f32(1)) + chunk("deSY", f32(1)) + chunk("deSZ", f32(1)) + text("coTe", "") +
                          text("deTX", "") + text("deTY", "") + text("deTZ", "") + chunk("dSiX", f32(50)) +
                          chunk("dSiY", f32(50)) + chunk("dSiZ", f32(50));
  // The whole stream is compared, so an added, missing or reordered chunk fails as much as a
  // changed default.
  EXPECT_EQ(file, base + own);
  EXPECT_EQ(terrain.getType(), 9u);
  EXPECT_STREQ(terrain.getTypeName(), "Terrain");

  parameter_list_c list;
  terrain.exchangeParameters(list, false);
  // The order of the list is not that of the file: Size is written first but offered next to last.
  // The 14 entries are the 13 chunks of own plus Position; name, rotation and scale are not among
  // them.
  const char* names[] = {"Height map", "Texture#multi", "Accuracy", "Detail Strength X", "Detail Strength Y",
                         "Detail Strength Z", "Detail Size X", "Detail Size Y", "Detail Size Z", "Detail Texture X",
                         "Detail Texture Y", "Detail Texture Z", "Size", "Position"};
  // Has to be an ASSERT, because the loop below indexes 14 entries.
  ASSERT_EQ(list.size(), 14u);
  for (size_t i = 0; i < 14; ++i) EXPECT_EQ(list[i]->getName(), names[i]);
}

TEST(TerrainObject, TheBoxIsSquareAndPlacementsAreWholeNumbers) {
  terrain_object_c terrain;
  // The width serves as the side of the square in both directions, but the box starts at half the
  // given depth: z runs from -100 / 2 = -50 to -50 + 200 = 150. The height of 50 stands on y = 0
  // and is not centred.
  terrain.size = vec3_c(200, 50, 100);
  aa_box_c box = terrain.getBox();
  EXPECT_EQ(box.min.x, -100.0f);
  EXPECT_EQ(box.min.y, 0.0f);
  EXPECT_EQ(box.min.z, -50.0f);
  EXPECT_EQ(box.max.x, 100.0f);
  EXPECT_EQ(box.max.y, 50.0f);
  EXPECT_EQ(box.max.z, 150.0f);

  // Fractions are cut towards zero, not rounded down: -3.9 becomes -3, where a floor would give
  // -4.
  terrain.setPosition(vec3_c(10.7f, -3.9f, 2.2f));
  terrain.size = vec3_c(100.6f, 20.2f, 100.9f);
  const std::string file = writeObject(terrain);
  EXPECT_NE(file.find(chunk("posi", f32x3(10, -3, 2))), std::string::npos);
  // The size goes into the file with its fraction, unlike the position. The object's own size is
  // whole only after the write, as the check of size.x below shows.
  EXPECT_NE(file.find(chunk("exte", f32x3(100.6f, 20.2f, 100.9f))), std::string::npos);
  EXPECT_EQ(terrain.getPosition().x, 10.0f);
  EXPECT_EQ(terrain.size.x, 100.0f);

  terrain_object_c back;
  readBytes(file, [&](CChunkSaver& _s) { back.serialize(_s, nullptr, nullptr); });
  // The file still says 100.9 here, so it is reading that cuts the size to 100.
  EXPECT_EQ(back.size.z, 100.0f);
  EXPECT_EQ(back.getPosition().y, -3.0f);
}

TEST(TerrainObject, WithoutAHeightMapTheTerrainIsVisibleAndEmpty) {
  terrain_object_c object;
  object.detailStrength = vec3_c(2, 3, 4);
  object.accuracy = 5;
  object.colorTextures = "a.png|b.png";
  // An empty height map name is not an error: rebuild returns normally and leaves a terrain
  // without a height field. A name that cannot be read makes it throw.
  object.rebuild();
  terrain_c* terrain = object.getTerrain();
  ASSERT_NE(terrain, nullptr);
  EXPECT_TRUE(terrain->isVisible());
  // The detail strength reaches the terrain even without a height map. The colour textures and the
  // accuracy do not: no map is set, and getAccuracy gives 1 although the object holds 5.
  EXPECT_EQ(terrain->getDetailStrength().z, 4.0f);
  EXPECT_FALSE(terrain->getHeightField().isValid());
  EXPECT_EQ(terrain->countColorMaps(), 0);
  EXPECT_EQ(terrain->getAccuracy(), 1.0f);
}

TEST(TerrainObject, AHeightMapOutsideTheDataRootFailsAsAMissingFile) {
  // The height map's name comes from a scene file. Each refused name stands in the file system
  // under its own spelling, so only the refusal keeps it from being read.
  terrain_files_c files;
  // The spellings cover a direct step up, a step up hidden behind a folder, the backslash form, a
  // path from the root and one with a drive letter.
  for (const std::string name : {"../h.png", "maps/../../h.png", "..\\h.png", "/h.png", "c:\\h.png"}) {
    SCOPED_TRACE(name);
    files.fs.files[name] = files.fs.files["h.png"];
    terrain_object_c object;
    object.heightMap = name.c_str();
    // Noted after the file is planted and compared after the failure, so the refusal has to come
    // before any attempt to open the file.
    const int opens = files.fs.opens;
    // Made anew for each name, so that the log compared below holds the one line of this round.
    log_capture_c log;
    try {
      object.rebuild();
      ADD_FAILURE() << "built";
    } catch (const boost::filesystem::filesystem_error& e) {
      // The caller sees the same code as for a file that does not exist; only the log tells a
      // refusal from a missing file.
      EXPECT_EQ(e.code().value(), fsErrorCode(not_found));
    }
    EXPECT_EQ(log.str(), std::string(dataPathRefusedText) + name + "\n");
    EXPECT_EQ(files.fs.opens, opens);
    // The terrain of step 2 stays, without a height field, as for a missing file.
    ASSERT_NE(object.getTerrain(), nullptr);
    EXPECT_FALSE(object.getTerrain()->getHeightField().isValid());
  }
}

// A height map wider or higher than 1537 pixels is refused from its header with an error naming
// the file, before its pixels are read: one whose header says 16383 x 16383 (as a 298 kB file of
// that size does, which would decode to 268 MB and build gigabytes of terrain) costs no memory. The terrain stays without a height field,
// as for a missing file.
TEST(TerrainObject, AHeightMapLargerThanATerrainTakesIsRefusedByItsSize) {
  terrain_files_c files;
  struct case_s {
    const char* name;
    std::string file;
    const char* size;
  };
  // The first case is a real image one pixel over the limit on both sides. In the second only the
  // width is too large, in the third only the height, by one pixel and with the width exactly at
  // 1537, so each side is checked by itself.
  const case_s cases[] = {
      {"levels/big/height.png", flatPng(1538), "1538 x 1538"},
      {"wide.png", pngHeader(2049, 1025), "2049 x 1025"},
      {"high.png", pngHeader(1537, 1538), "1537 x 1538"},
      {"huge.png", pngHeader(16383, 16383), "16383 x 16383"},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    // Files are stored under the native spelling, while the object is given the name with slashes.
    // The message below has to repeat the name as the object was given it.
    files.fs.files[toNativePath(c.name)] = c.file;
    terrain_object_c object;
    object.heightMap = c.name;
    // Starts after the cases are built, so the images encoded for them do not count.
    const peak_memory_c memory;
    try {
      object.rebuild();
      ADD_FAILURE() << "built";
    } catch (const boost::filesystem::filesystem_error& e) {
      const std::string what = e.what();
      // The size in the message comes from the file's header, so a match also shows that the
      // header was read correctly.
      EXPECT_NE(what.find(std::string("height map ") + c.name + " is " + c.size +
                          " pixels, more than the 1537 x 1537 a height map may have"),
                std::string::npos)
          << what;
    }
    // The bound tells most for huge.png, whose pixels alone would take 16383 * 16383 bytes, about
    // 268 MB. The pixels of a 1538 x 1538 grey image are only some 2.4 MB and would fit below it.
    EXPECT_LT(memory.used(), 16L << 20);
    ASSERT_NE(object.getTerrain(), nullptr);
    EXPECT_FALSE(object.getTerrain()->getHeightField().isValid());
  }
}

// The largest height map, 1025 x 1025, builds the whole terrain: its drawn model and the collision
// ground of half its grid together stay within the 256 MB the terrain is allowed.
TEST(TerrainObject, TheLargestHeightMapBuildsWithinItsMemoryBound) {
  terrain_files_c files;
  // The key has backslashes and the object asks with slashes, so the file is found only through
  // the conversion to the native spelling.
  files.fs.files["levels\\big\\height.png"] = flatPng(1025);
  terrain_object_c object;
  object.heightMap = "levels/big/height.png";
  // Placed after flatPng, which needs memory of its own, and before rebuild, whose peak is what
  // counts.
  const peak_memory_c memory;
  object.rebuild();
  terrain_c* terrain = object.getTerrain();
  ASSERT_NE(terrain, nullptr);
  ASSERT_TRUE(terrain->getHeightField().isValid());
  EXPECT_EQ(terrain->cellSize, 64);
  ASSERT_NE(terrain->getModel(), nullptr);
  height_field_c ground = terrain->getHeightField();
  // Halving keeps the samples at both edges: 1025 samples become 1024 / 2 + 1 = 513.
  ASSERT_TRUE(ground.halve());
  q7e::mesh_c mesh;
  ASSERT_TRUE(ground.buildMesh(mesh, false));
  // One vertex for each sample of the halved grid, none doubled.
  EXPECT_EQ(mesh.positions.size(), 513u * 513u);
  // Read while the terrain, the halved field and the mesh are all still alive, so the figure
  // includes the three together.
  const long used = memory.used();
  std::cout << "terrain of a 1025 x 1025 height map: " << (used >> 20) << " MB at its peak\n";
  EXPECT_LT(used, 256L << 20);
}

// What is built is capped, not the image: 1100, 1280 and 1537 pixels a side build the same
// 1025-sample field as 1025 does, within the terrain's memory bound; 800 builds 1025 as well
// (799 is nearer 1024 than 512) and 700 builds 513.
TEST(TerrainObject, HeightMapsUpTo1537PixelsBuildAFieldOf1025) {
  terrain_files_c files;
  // What counts is the number of steps between samples, one less than the side. 700 pixels give
  // 699 steps, 187 above 512 and 325 below 1024, hence 513 samples. 1537 pixels give 1536 steps,
  // exactly midway between 1024 and 2048, and have to end at 1024.
  for (const auto& c : {std::make_pair(1100, 1025), std::make_pair(1280, 1025), std::make_pair(1537, 1025),
                        std::make_pair(800, 1025), std::make_pair(700, 513)}) {
    SCOPED_TRACE(c.first);
    files.fs.files["levels\\big\\height.png"] = flatPng(c.first);
    terrain_object_c object;
    object.heightMap = "levels/big/height.png";
    const peak_memory_c memory;
    object.rebuild();
    terrain_c* terrain = object.getTerrain();
    ASSERT_NE(terrain, nullptr);
    ASSERT_TRUE(terrain->getHeightField().isValid());
    // Both sides are checked, as the field has to stay square.
    EXPECT_EQ(c.second, terrain->getHeightField().heights->getWidth());
    EXPECT_EQ(c.second, terrain->getHeightField().heights->getHeight());
    EXPECT_LT(memory.used(), 256L << 20);
  }
}

TEST(TerrainObject, ColourTexturesGoToTheRootAndThenChildrenRowByRow) {
  terrain_files_c files;
  terrain_object_c object;
  object.heightMap = "h.png";
  // None of these textures exists in the memory file system, which holds only h.png. The maps
  // still carry their names, so a texture that is absent does not stop the build.
  object.colorTextures = "root.png|c0.png|c1.png";
  object.detailTextures[0] = "dx.png";
  object.detailTextures[1] = "dy.png";
  object.detailSize = vec3_c(10, 20, 30);
  // With a height map the accuracy does reach the terrain, in contrast to the test without one.
  object.accuracy = 0.5f;
  object.rebuild();
  terrain_c* root = object.getTerrain();
  ASSERT_TRUE(root->getHeightField().isValid());
  EXPECT_EQ(texture(root, 0), "root.png");
  EXPECT_EQ(texture(root->getQuad(0), 0), "c0.png");
  EXPECT_EQ(texture(root->getQuad(1), 0), "c1.png");
  EXPECT_EQ(texture(root->getQuad(2), 0), "root.png");  // the root's, projected over the tree
  // Slots do not follow the order of the axes: detail texture X sits in slot 2 and Y in slot 1,
  // with slot 0 taken by the colour texture.
  EXPECT_EQ(texture(root, 2), "dx.png");
  EXPECT_EQ(texture(root, 1), "dy.png");
  EXPECT_EQ(root->getAccuracy(), 0.5f);
}

TEST(TerrainObject, NamesOfDeeperLevelsFollowInRowsOfTheirLevel) {
  // 85 names fill four levels of the tree exactly: 1 + 4 + 16 + 64.
  std::vector<string_c> names;
  for (int i = 0; i < 85; ++i) names.push_back(string_c(std::to_string(i).c_str()));
  // The arguments after the names are the level, the column and the row within that level. A
  // level's names start after those of the levels above it, so child (1, 1) is 1 + 1 * 2 + 1 = 4.
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 0, 0, 0), "0");
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 1, 1, 1), "4");
  // Grandchild (i, j) of child (x, y): 5 + (2y + j) * 4 + (2x + i).
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 2, 2 * 1 + 0, 2 * 0 + 1), "11");
  // Level 3 starts at 1 + 4 + 16 = 21 and has 8 names a row: 21 + 7 * 8 + 7 = 84, the last one.
  EXPECT_EQ(*terrain_object_c::colorTextureAt(names, 3, 7, 7), "84");
  // With the last name gone, the same patch gets null and not the name of some other patch.
  names.resize(84);
  EXPECT_EQ(terrain_object_c::colorTextureAt(names, 3, 7, 7), nullptr);
}

TEST(TerrainObject, AReducingSceneFileHalvesTheHeightField) {
  terrain_files_c files;
  parameter_scene_c source;
  auto* object = static_cast<terrain_object_c*>(source.addObject(new terrain_object_c));
  object->setName("ground");
  object->heightMap = "h.png";
  files.fs.files["t.sce"] = writtenBytes([&](CChunkSaver& _s) { source.serialize(nullptr, _s, nullptr); });

  // The same file is loaded both ways, so the difference comes from the flag alone and not from
  // anything stored.
  for (bool reduce : {false, true}) {
    aggregate_c scene("scene");
    parameter_scene_c doc;
    // Has to come before load, which already builds the terrain and its height field.
    doc.setReduce(reduce);
    doc.load(&scene, "t.sce", nullptr);
    auto* terrain = dynamic_cast<terrain_c*>(doc.getObject(0)->getSceneObject());
    ASSERT_NE(terrain, nullptr);
    // Loading also places the built terrain in the given aggregate, without a call to addObject
    // here.
    EXPECT_EQ(scene.getObject(0), terrain);
    EXPECT_EQ(terrain->getName(), "ground");
    // Halving 33 samples keeps both edges: 32 / 2 + 1 = 17.
    EXPECT_EQ(terrain->getHeightField().heights->getWidth(), reduce ? 17 : 33);
  }
}

TEST(TerrainObject, OffersItsSettingsUnderTheirNamesAndRanges) {
  // Needed although the rows are only settings: applying the list to a fresh object rebuilds its
  // terrain, which reads h.png and would throw if it were missing.
  terrain_files_c files;
  // The size is made of whole numbers because a fraction would be cut on reading and the display
  // text would no longer match the chunk. The three detail strengths and the three detail sizes
  // all differ, so a swapped axis shows.
  const std::vector<setting_s> rows = {
      valueSetting("exte", "Size", f32x3(64, 10, 32), "64.000000, 10.000000, 32.000000"),
      valueSetting("heiM", "Height map", textBody("h.png"), "h.png"),
      rangedSetting("accu", "Accuracy", f32(0.5f), "0.500000", -FLT_MAX, FLT_MAX),
      rangedSetting("deSX", "Detail Strength X", f32(2), "2.000000", -FLT_MAX, FLT_MAX),
      rangedSetting("deSY", "Detail Strength Y", f32(3), "3.000000", -FLT_MAX, FLT_MAX),
      rangedSetting("deSZ", "Detail Strength Z", f32(4), "4.000000", -FLT_MAX, FLT_MAX),
      valueSetting("coTe", "Texture#multi", textBody("a.png|b.png"), "a.png|b.png"),
      valueSetting("deTX", "Detail Texture X", textBody("dx.png"), "dx.png"),
      valueSetting("deTY", "Detail Texture Y", textBody("dy.png"), "dy.png"),
      valueSetting("deTZ", "Detail Texture Z", textBody("dz.png"), "dz.png"),
      rangedSetting("dSiX", "Detail Size X", f32(10), "10.000000", -FLT_MAX, FLT_MAX),
      rangedSetting("dSiY", "Detail Size Y", f32(20), "20.000000", -FLT_MAX, FLT_MAX),
      rangedSetting("dSiZ", "Detail Size Z", f32(30), "30.000000", -FLT_MAX, FLT_MAX),
  };
  // No row is a bool, so the check runs a single round. The last argument is null, so the bytes
  // written are not compared here; the test of the defaults covers the layout of the stream.
  expectSettings<terrain_object_c>(rows, nullptr, nullptr);

  // Applied size and position are whole numbers too.
  terrain_object_c object;
  parameter_list_c list;
  object.exchangeParameters(list, false);
  // The cut is towards zero here too: -32.5 becomes -32 and -2.5 becomes -2, while 3.99 becomes 3.
  static_cast<parameter_vector_c*>(list.find("Size"))->setValue(vec3_c(64.9f, 10.5f, -32.5f));
  static_cast<parameter_vector_c*>(list.find("Position"))->setValue(vec3_c(1.5f, -2.5f, 3.99f));
  object.exchangeParameters(list, true);
  EXPECT_EQ(object.size, vec3_c(64, 10, -32));
  EXPECT_EQ(object.getPosition(), vec3_c(1, -2, 3));
}

TEST(TerrainObject, DetailMapsTileByTheirOwnSizesAndColourTexturesBySizeX) {
  terrain_files_c files;
  terrain_object_c object;
  object.heightMap = "h.png";
  // Width and depth differ so that the tile of the colour textures can be told apart: it has to be
  // 64, from x, and not 32, from z.
  object.size = vec3_c(64, 10, 32);
  object.colorTextures = "root.png|c0.png";
  object.detailTextures[0] = "dx.png";
  object.detailTextures[1] = "dy.png";
  object.detailTextures[2] = "dz.png";
  object.detailSize = vec3_c(10, 20, 30);
  object.rebuild();
  terrain_c* root = object.getTerrain();
  ASSERT_TRUE(root->getHeightField().isValid());
  EXPECT_EQ(texture(root, 3), "dz.png");
  // Slots 2, 1 and 3 stand for the detail axes X, Y and Z. Three different sizes make any mix-up
  // between slot and axis fail.
  EXPECT_TRUE(tiledBy(root, 2, 10));
  EXPECT_TRUE(tiledBy(root, 1, 20));
  EXPECT_TRUE(tiledBy(root, 3, 30));
  EXPECT_TRUE(tiledBy(root, 0, 64));
  // The child's own texture still repeats by the width of the whole terrain, not by that of the
  // smaller patch it lies on.
  EXPECT_TRUE(tiledBy(root->getQuad(0), 0, 64));
}

TEST(TerrainObject, WritingStoresItsOwnPlacementAndLeavesTheTerrainUnmoved) {
  terrain_files_c files;
  terrain_object_c object;
  object.setName("ground");
  object.heightMap = "h.png";
  object.setPosition(vec3_c(10, 5, -20));
  object.setScale(vec3_c(2, 2, 2));
  object.rebuild();
  entity_c* built = object.getSceneObject();
  // Moves the built entity away from where the object says it is, so that the file shows which of
  // the two placements is stored.
  built->setTranslation(vec3_c(1, 2, 3));
  built->setRotation(hpb_c(0.5f, 0, 0));
  const std::string file = writeObject(object);
  // The object's position and scale are expected, with a rotation of zero. Neither the entity's
  // (1, 2, 3) nor its turn of 0.5 may appear.
  const std::string placed = text("name", "ground") + chunk("posi", f32x3(10, 5, -20)) +
                             chunk("rota", f32x3(0, 0, 0)) + chunk("scal", f32x3(2, 2, 2));
  EXPECT_EQ(file.substr(0, placed.size()), placed);
  // Writing must not build a new terrain, as others may hold a pointer to this one.
  EXPECT_EQ(object.getSceneObject(), built);
  // The entity ends at the origin with no rotation and a scale of 1, and takes over neither the
  // moves made above nor the object's own position and scale.
  EXPECT_EQ(built->getTranslation(), vec3_c(0, 0, 0));
  EXPECT_EQ(built->getRotation().h, 0.0f);
  EXPECT_EQ(built->getScale(), vec3_c(1, 1, 1));
}

TEST(TerrainObject, RebuildingReplacesTheTerrainInItsContainer) {
  terrain_files_c files;
  aggregate_c scene("scene");
  terrain_object_c object;
  object.heightMap = "h.png";
  object.rebuild();
  scene.addObject(object.getTerrain());
  parameter_list_c list;
  object.exchangeParameters(list, false);
  static_cast<parameter_float_c*>(list.find("Accuracy"))->setValue(0.25f);
  // Applying the list rebuilds the terrain, so a pointer taken from getTerrain before this call
  // must not be used after it. The checks below ask for it again.
  object.exchangeParameters(list, true);
  // A count of 2 would mean that the old terrain stayed beside the new one, and 0 that the new one
  // was not put in its place.
  ASSERT_EQ(scene.countObjects(), 1);
  EXPECT_EQ(scene.getObject(0), object.getTerrain());
  EXPECT_EQ(object.getTerrain()->getAccuracy(), 0.25f);
}

TEST(TerrainObject, ACloneHasTheSettingsAndItsOwnBuiltTerrain) {
  terrain_files_c files;
  terrain_object_c object;
  object.heightMap = "h.png";
  object.size = vec3_c(64, 10, 64);
  object.setPosition(vec3_c(8, 0, 4));
  object.colorTextures = "root.png";
  object.accuracy = 0.5f;
  // A parameter added from outside and not one of the terrain's settings, to see that a clone
  // takes over this list as well.
  object.getParameters().append(new parameter_bool_c("patch_only"));
  object.rebuild();
  // The caller owns the clone, hence the unique_ptr.
  std::unique_ptr<terrain_object_c> copy(static_cast<terrain_object_c*>(object.clone()));
  EXPECT_EQ(copy->heightMap, "h.png");
  EXPECT_EQ(copy->size, object.size);
  EXPECT_EQ(copy->getPosition(), object.getPosition());
  ASSERT_EQ(copy->getParameters().size(), 1u);
  // There is no call to rebuild on the copy: clone has to return it with its terrain already
  // built.
  terrain_c* terrain = copy->getTerrain();
  ASSERT_NE(terrain, nullptr);
  EXPECT_NE(terrain, object.getTerrain());
  EXPECT_TRUE(terrain->getHeightField().isValid());
  EXPECT_EQ(texture(terrain, 0), "root.png");
  EXPECT_EQ(terrain->getAccuracy(), 0.5f);
}

namespace {

// Every kind of image a height map may be is refused from its header when one side is longer
// than 1537, whatever the case of its extension; a .png name over the bytes of another kind is
// judged by the bytes read.
TEST(TerrainObject, AHeightMapOfAnyImageKindIsBoundedByItsSides) {
  terrain_files_c files;
  const struct {
    const char* name;
    image_c::type_e type;
    int width, height;
    format_e format;
  } cases[] = {
      {"a.bmp", image_c::TYPE_BMP, 1538, 4, FORMAT_L8},         {"a.jpg", image_c::TYPE_JPEG, 8, 1538, FORMAT_X8R8G8B8},
      {"a.dds", image_c::TYPE_DDS, 1540, 4, FORMAT_X8R8G8B8},   {"a.psd", image_c::TYPE_PSD, 1538, 2, FORMAT_L8},
      {"a.PNG", image_c::TYPE_PNG, 1538, 2, FORMAT_L8},          {"b.png", image_c::TYPE_BMP, 1538, 4, FORMAT_L8},
  };
  // Each image is over the limit on one side only; a.jpg is the one that is too high, the others
  // are too wide.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    image_c image(c.width, c.height, c.format);
    std::fill(image.getPixels(), image.getPixels() + image.getDataSize(), uint8_t(0));
    std::vector<uint8_t> bytes;
    // The kind of the bytes is taken from the case and not from the name, which is how b.png comes
    // to hold a BMP.
    image.saveToMemory(bytes, c.type, 1.0f, c.name);
    files.fs.files[c.name] = std::string(bytes.begin(), bytes.end());
    terrain_object_c object;
    object.heightMap = c.name;
    try {
      object.rebuild();
      ADD_FAILURE() << "built";
    } catch (const boost::filesystem::filesystem_error& e) {
      const std::string what = e.what();
      // The sizes expected are those the image was made with, so each kind's header has to be read
      // with width and height in the right order.
      EXPECT_NE(what.find(std::string("height map ") + c.name + " is " + std::to_string(c.width) + " x " +
                          std::to_string(c.height) + " pixels, more than the 1537 x 1537 a height map may have"),
                std::string::npos)
          << what;
    }
    ASSERT_NE(object.getTerrain(), nullptr);
    EXPECT_FALSE(object.getTerrain()->getHeightField().isValid());
  }
}

}  // namespace
