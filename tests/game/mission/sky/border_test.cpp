// The play-area border: quads where the height image rises above the hole level, tiles and their
// pieces, the fade test, visibility and the save line.

#include "game/mission/sky/border.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "foundation/script/loading_progress.h"
#include "foundation/save/text_stream.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

class border_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    previous_ = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
  }
  void TearDown() override { vfs_c::setCurrent(previous_); }

  // A grey image, rows top down.
  void writeImage(const std::string& _name, const std::vector<std::vector<uint8_t>>& _rows)
  {
    image_c image(int(_rows[0].size()), int(_rows.size()), FORMAT_X8R8G8B8);
    uint8_t* pixels = image.getPixels();
    for (size_t y = 0; y < _rows.size(); ++y)
      for (size_t x = 0; x < _rows[y].size(); ++x)
        for (int c = 0; c < 4; ++c) pixels[y * image.getRowSize() + x * 4 + c] = _rows[y][x];
    std::vector<uint8_t> bytes;
    image.saveToMemory(bytes, image_c::TYPE_PNG, 1.0f, _name);
    // The file layer names files with backslashes.
    std::string key = _name;
    std::replace(key.begin(), key.end(), '/', '\\');
    fs.files[key] = std::string(bytes.begin(), bytes.end());
  }
  static const q7e::mesh_c& mesh(const geom_object_c& _piece)
  {
    return *_piece.getModel(0)->getGeometrySource().getMeshes().at(0);
  }
  static size_t quads(const border_c& _border)
  {
    size_t count = 0;
    for (const auto& piece : _border.getPieces()) count += mesh(*piece).indices.size() / 6;
    return count;
  }

  memory_fs_c fs;

private:
  vfs_c* previous_ = nullptr;
};

}  // namespace

TEST_F(border_test, AQuadIsMadeOnlyWhereItsFirstCornerPixelExceedsThree)
{
  // 3 x 3: the grid has 2 x 2 quads; a quad's first corner is its lower left (row r, column q).
  writeImage("b.png", {{9, 9, 9},  //
                       {3, 4, 9},  //
                       {0, 200, 9}});
  border_c border("b.png", vec3_c(0, 0, 0), vec3_c(30, 256, 30), "t.dds");
  // Bottom row (m = 0, image row 2): 0 is a hole, 200 makes a quad; next row (image row 1): 3 is
  // a hole, 4 makes a quad.
  EXPECT_EQ(quads(border), 2u);
}

TEST_F(border_test, AWholeImageGivesOneQuadPerGridCellWithTheBottomRowAtTheNearEdge)
{
  const int w = 5, h = 4;
  std::vector<std::vector<uint8_t>> rows(size_t(h), std::vector<uint8_t>(size_t(w), 128));
  rows[size_t(h - 1)][0] = 255;  // the bottom-left pixel
  writeImage("b.png", rows);
  const vec3_c centre(100, 10, -50), size(50, 512, 40);
  border_c border("b.png", centre, size, "t.dds");
  EXPECT_EQ(quads(border), size_t((w - 1) * (h - 1)));
  float minZ = 1e9f, maxZ = -1e9f, topAtCorner = -1;
  for (const auto& piece : border.getPieces())
    for (const vec3_c& p : mesh(*piece).positions) {
      minZ = std::min(minZ, p.z);
      maxZ = std::max(maxZ, p.z);
      if (p.x == centre.x - size.x / 2 && p.z == centre.z - size.z / 2) topAtCorner = p.y;
    }
  EXPECT_FLOAT_EQ(minZ, centre.z - size.z / 2);
  EXPECT_FLOAT_EQ(maxZ, centre.z - size.z / 2 + float(h - 1) * size.z / float(h));
  // The bottom image row lies at z0: its white pixel stands 255 / 256 of the size above y0.
  EXPECT_FLOAT_EQ(topAtCorner, centre.y + 255.0f / 256.0f * size.y);
}

TEST_F(border_test, PiecesFollowTheEightByEightTilingAndAreNamedMadeAndFlagged)
{
  std::vector<std::vector<uint8_t>> rows(17, std::vector<uint8_t>(17, 255));
  writeImage("edge.png", rows);
  border_c border("edge.png", vec3_c(0, 0, 0), vec3_c(170, 10, 170), "tex/wall.dds");
  // 16 x 16 quads over 17 x 17 pixels: columns 0..15 fall in tiles 8q / 17, which is 0..7.
  ASSERT_EQ(border.getPieces().size(), 64u);
  const geom_object_c& first = *border.getPieces()[0];
  EXPECT_EQ(std::string(first.getName()), "(borderorsomething0 edge.png 170 tex/wall.dds)");
  EXPECT_EQ(std::string(border.getPieces()[63]->getName()), "(borderorsomething63 edge.png 170 tex/wall.dds)");
  EXPECT_EQ(first.getModel(0)->getGeometrySource().getName(), "(borderorsomething0 edge.png 170 tex/wall.dds)");
  EXPECT_TRUE(first.isAffectedByFog());
  EXPECT_TRUE(first.isVisible());
  const surface_c* surface = first.getSurface(0);
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(surface->isLightingEnabled());
  ASSERT_NE(surface->getColorMap(0), nullptr);
  EXPECT_EQ(surface->getColorMap(0)->getTransformation(), nullptr);
  // Welded: the shared corners of neighbouring quads are one vertex.
  EXPECT_LT(mesh(first).positions.size(), mesh(first).indices.size() / 6 * 4);
}

TEST_F(border_test, EmptyNamesOrAnExtentBelowTenGiveNoBorder)
{
  writeImage("b.png", {{9, 9}, {9, 9}});
  const struct {
    const char* image;
    vec3_c size;
    const char* texture;
  } cases[] = {
      {"", vec3_c(20, 1, 20), "t.dds"},
      {"b.png", vec3_c(20, 1, 20), ""},
      {"b.png", vec3_c(9.9f, 1, 20), "t.dds"},
      {"b.png", vec3_c(20, 1, 9.9f), "t.dds"},
  };
  for (const auto& c : cases) {
    border_c border(c.image, vec3_c(0, 0, 0), c.size, c.texture);
    EXPECT_TRUE(border.getPieces().empty()) << c.image << " " << c.texture;
    EXPECT_TRUE(border.getParts().empty());
  }
  border_c made("b.png", vec3_c(0, 0, 0), vec3_c(10, 1, 10), "t.dds");
  EXPECT_EQ(made.getPieces().size(), 1u);
}

TEST_F(border_test, AnImageThatCannotBeOpenedThrowsToTheCaller)
{
  EXPECT_THROW(border_c("missing.png", vec3_c(0, 0, 0), vec3_c(20, 1, 20), "t.dds"), std::exception);
  // A name that climbs out of the data root is refused as a missing file is.
  writeImage("../b.png", {{9, 9}, {9, 9}});
  EXPECT_THROW(border_c("../b.png", vec3_c(0, 0, 0), vec3_c(20, 1, 20), "t.dds"), std::exception);
}

// Each pixel of a border's height map may make a quad: an image wider or higher than 1025 pixels
// is refused with an error naming the file, and no border is made; 1025 pixels a side is taken.
TEST_F(border_test, AHeightMapLargerThanAnyMayBeIsRefused)
{
  writeImage("levels/wide.png", {std::vector<uint8_t>(1026, 9), std::vector<uint8_t>(1026, 9)});
  try {
    border_c border("levels/wide.png", vec3_c(0, 0, 0), vec3_c(20, 1, 20), "t.dds");
    ADD_FAILURE() << "made";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("height map levels/wide.png is 1026 x 2 pixels, more than the 1025 x 1025"),
              std::string::npos)
        << e.what();
  }
  writeImage("levels/largest.png", {std::vector<uint8_t>(1025, 9), std::vector<uint8_t>(1025, 9)});
  border_c largest("levels/largest.png", vec3_c(0, 0, 0), vec3_c(20, 1, 20), "t.dds");
  EXPECT_EQ(quads(largest), 1024u);
}

TEST_F(border_test, APieceFadesBeyondTheHalfFarDistanceLessItsWidth)
{
  // One quad 100 wide: x from -100 to 0, centre x -50; z from -50 to 0.
  writeImage("b.png", {{9, 9}, {9, 9}});
  border_c border("b.png", vec3_c(0, 0, 0), vec3_c(200, 1, 100), "t.dds");
  ASSERT_EQ(border.getPieces().size(), 1u);
  geom_object_c& piece = *border.getPieces()[0];
  const aa_box_c& box = piece.getBoundingBox();
  ASSERT_FLOAT_EQ(box.max.x - box.min.x, 100.0f);
  const vec3_c centre = (box.min + box.max) * 0.5f;
  shader_c* shader = piece.getSurface(0)->getShader();
  ASSERT_NE(shader, nullptr);
  // sqrt(1000^2 / 4 - 100^2) is about 489.9.
  const struct {
    float distance;
    bool faded;
  } cases[] = {{0.0f, false}, {489.0f, false}, {490.5f, true}, {2000.0f, true}};
  for (const auto& c : cases) {
    border.fade(12.5f, centre + vec3_c(0, 300, c.distance), 1000.0f);
    const shader_parameter_c* fade = shader->findParameter("fade_out");
    ASSERT_NE(fade, nullptr);
    ASSERT_EQ(fade->tag, shader_tag::BOOL);
    EXPECT_EQ(boost::any_cast<bool>(fade->value), c.faded) << c.distance;
  }
}

TEST_F(border_test, VisibilitySceneMembershipAndRemovalFromASet)
{
  writeImage("b.png", {{9, 9, 9}, {9, 9, 9}});
  border_c border("b.png", vec3_c(0, 0, 0), vec3_c(200, 1, 100), "t.dds");
  ASSERT_FALSE(border.getPieces().empty());
  border.setVisible(false);
  for (const auto& piece : border.getPieces()) EXPECT_FALSE(piece->isVisible());
  border.show(true);
  for (const auto& piece : border.getPieces()) EXPECT_TRUE(piece->isVisible());
  const std::vector<entity_c*> parts = border.getParts();
  std::set<entity_c*> kept(parts.begin(), parts.end());
  kept.insert(nullptr);
  border.removeFromSet(kept);
  EXPECT_EQ(kept, std::set<entity_c*>{nullptr});
  {
    aggregate_c scene("scene");
    border.addToScene(scene);
    EXPECT_EQ(scene.countObjects(), int(border.getPieces().size()));
    // The pieces are the border's: clearing them leaves the scene without them.
    border.clearPieces();
    EXPECT_EQ(scene.countObjects(), 0);
  }
}

TEST_F(border_test, TheSaveLineReadsBackAsTheFourConstructionValues)
{
  writeImage("maps/b.png", {{9, 9}, {9, 9}});
  border_c border("maps/b.png", vec3_c(-10.5f, 2, 3), vec3_c(100, 25.25f, 40), "tex/my wall.dds");
  std::ostringstream out;
  border.saveLine(out);
  EXPECT_EQ(out.str(), "ADDBORDER \"maps/b.png\" -10.5 2 3 100 25.25 40 \"tex/my wall.dds\"\n");
  std::istringstream in(out.str());
  std::string tag, image, texture;
  vec3_c centre, size;
  in >> tag;
  readQuotedString(in, image);
  in >> centre >> size;
  readQuotedString(in, texture);
  EXPECT_EQ(tag, "ADDBORDER");
  EXPECT_EQ(image, border.getImageName());
  EXPECT_EQ(texture, border.getTextureName());
  EXPECT_EQ(centre, border.getCentre());
  EXPECT_EQ(size, border.getSize());
  border_c again(image, centre, size, texture);
  std::ostringstream second;
  again.saveLine(second);
  EXPECT_EQ(second.str(), out.str());
}

// One quad from a 2 x 2 image: each corner takes its own pixel's height and texture coordinates,
// rows counted from the bottom, and its two triangles are corners 0, 2, 1 and 0, 3, 2.
TEST_F(border_test, EachCornerTakesItsOwnPixelAndTheQuadsTrianglesTurnOneWay)
{
  writeImage("b.png", {{40, 80},  //
                       {120, 160}});
  // Heights equal the pixel values; the quad spans x -10..0 and z -15..0.
  border_c border("b.png", vec3_c(0, 0, 0), vec3_c(20, 256, 30), "t.dds");
  ASSERT_EQ(border.getPieces().size(), 1u);
  const q7e::mesh_c& quad = mesh(*border.getPieces()[0]);
  ASSERT_EQ(quad.indices.size(), 6u);
  const struct {
    vec3_c position;
    vec2_c uv;
  } corners[4] = {
      {vec3_c(-10, 120, -15), vec2_c(0, 1)},
      {vec3_c(0, 160, -15), vec2_c(1, 1)},
      {vec3_c(0, 80, 0), vec2_c(1, 0)},
      {vec3_c(-10, 40, 0), vec2_c(0, 0)},
  };
  const int order[6] = {0, 2, 1, 0, 3, 2};
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const uint32_t index = quad.indices[i];
    EXPECT_EQ(quad.positions[index], corners[order[i]].position);
    EXPECT_EQ(quad.uvs[0][index], corners[order[i]].uv);
  }
}

namespace {

class counting_progress_c : public loading_progress_c {
public:
  void addLoadingProgress(float _amount) override
  {
    ++calls;
    total += _amount;
  }
  int calls = 0;
  float total = 0.0f;
};

}  // namespace

// Building moves the loading bar by 0.01 after every grid row and after every fourth of the 64 tiles.
TEST_F(border_test, BuildingAdvancesTheLoadingBarPerRowAndPerFourthTile)
{
  std::vector<std::vector<uint8_t>> rows(4, std::vector<uint8_t>(5, 128));
  writeImage("b.png", rows);
  counting_progress_c progress;
  loading_progress_c::setCurrent(&progress);
  border_c border("b.png", vec3_c(0, 0, 0), vec3_c(50, 10, 40), "t.dds");
  loading_progress_c::setCurrent(nullptr);
  EXPECT_EQ(progress.calls, 3 + 16);
  EXPECT_NEAR(progress.total, 0.19f, 1e-5f);
}

// The level's per-frame step passes the time to every piece and fades with its camera's far plane.
TEST_F(border_test, TheFrameStepSetsThePiecesTimeAndFadesByTheCamerasFarPlane)
{
  writeImage("b.png", {{9, 9}, {9, 9}});
  border_c border("b.png", vec3_c(0, 0, 0), vec3_c(200, 1, 100), "t.dds");
  ASSERT_EQ(border.getPieces().size(), 1u);
  geom_object_c& piece = *border.getPieces()[0];
  const aa_box_c& box = piece.getBoundingBox();
  const vec3_c centre = (box.min + box.max) * 0.5f;
  camera_c camera("view");
  camera.setProjection(1.0f, 0.75f, 1.0f, 1000.0f);
  const struct {
    float distance;
    bool faded;
  } cases[] = {{489.0f, false}, {490.5f, true}};
  for (const auto& c : cases) {
    camera.setTranslation(centre + vec3_c(c.distance, -40, 0));
    border.update(&camera, 7.25);
    EXPECT_FLOAT_EQ(piece.getTime(), 7.25f);
    const shader_parameter_c* fade = piece.getSurface(0)->getShader()->findParameter("fade_out");
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(boost::any_cast<bool>(fade->value), c.faded) << c.distance;
  }
}

// Pieces come in tile order (8q / W) x 8 + 8m / H, the column's tile first, and are named with
// size.z: on a 170 x 300 area a quad in column 3, grid row 0 (tile (1, 0), index 8) comes after
// one in column 0, grid row 3 (tile (0, 1), index 1).
TEST_F(border_test, PiecesFollowTheColumnTileFirstAndAreNamedWithTheDepth)
{
  std::vector<std::vector<uint8_t>> rows(17, std::vector<uint8_t>(17, 0));
  rows[16 - 3][0] = 255;  // grid row m = 3 is image row 16 - 3
  rows[16 - 0][3] = 255;
  writeImage("two.png", rows);
  border_c border("two.png", vec3_c(0, 0, 0), vec3_c(170, 10, 300), "tex/wall.dds");
  ASSERT_EQ(border.getPieces().size(), 2u);
  EXPECT_EQ(std::string(border.getPieces()[0]->getName()), "(borderorsomething0 two.png 300 tex/wall.dds)");
  // x0 = -85 with columns 10 apart, z0 = -150 with grid rows 300 / 17 apart.
  const vec3_c first = mesh(*border.getPieces()[0]).positions[0], second = mesh(*border.getPieces()[1]).positions[0];
  EXPECT_FLOAT_EQ(first.x, -85.0f);
  EXPECT_FLOAT_EQ(first.z, -150.0f + 3.0f * 300.0f / 17.0f);
  EXPECT_FLOAT_EQ(second.x, -85.0f + 3.0f * 10.0f);
  EXPECT_FLOAT_EQ(second.z, -150.0f);
}

// A border is charged to the budget of decoded images its meshes (20 bytes a vertex, 4 an index)
// and their drawn copies (24 bytes a vertex, 2 an index under 65536 vertices), before they are
// made: 3 x 3 white pixels give 2 x 2 quads, one in each of four tiles, of 4 vertices and 6
// indices: 4 x (4 x 44 + 6 x 6) = 848 bytes. A 1025 x 1025 image gives 1024 x 1024 quads whose
// tiles take 129, 128 (six times) and 127 quad columns and rows: (1024 + 8)^2 shared vertices and
// 6 x 1024^2 indices, 1065024 x 44 + 6291456 x 6 = 84609792 bytes.
TEST_F(border_test, ABorderIsChargedItsMeshesAndTheirDrawnCopies)
{
  const struct {
    int side;
    uint64_t charge;
    size_t vertices;
  } cases[] = {{3, 848, 16}, {1025, 84609792, 1065024}};
  for (const auto& c : cases) {
    writeImage("b.png", std::vector<std::vector<uint8_t>>(size_t(c.side), std::vector<uint8_t>(size_t(c.side), 255)));
    startDecodedBudget();
    border_c border("b.png", vec3_c(0, 0, 0), vec3_c(100, 10, 100), "t.dds");
    const uint64_t spent = getDecodedSpent();
    stopDecodedBudget();
    EXPECT_EQ(border.getCharge(), c.charge) << c.side;
    size_t vertices = 0;
    for (const auto& piece : border.getPieces()) {
      vertices += mesh(*piece).positions.size();
      // Made at their final size.
      EXPECT_EQ(mesh(*piece).positions.capacity(), mesh(*piece).positions.size());
      EXPECT_EQ(mesh(*piece).indices.capacity(), mesh(*piece).indices.size());
    }
    EXPECT_EQ(vertices, c.vertices) << c.side;
    EXPECT_EQ(quads(border), size_t(c.side - 1) * size_t(c.side - 1));
    // The decoded image is charged besides, at 32 bits a pixel.
    EXPECT_EQ(spent, c.charge + uint64_t(c.side) * uint64_t(c.side) * 4) << c.side;
  }
}

// Past the budget a border is refused with an error naming its file and the budget, and nothing is
// made; one that just fits is made. Its charge is given back when it goes, but not to a budget
// started after it was charged.
TEST_F(border_test, ABorderPastTheBudgetIsRefusedAndOneThatGoesGivesItsChargeBack)
{
  writeImage("levels/b.png", {{255, 255, 255}, {255, 255, 255}, {255, 255, 255}});
  const uint64_t needed = 848 + 3 * 3 * 4;
  std::string refusal;
  startDecodedBudget();
  ASSERT_TRUE(chargeDecoded(DECODED_BUDGET - needed + 1, refusal));
  try {
    border_c border("levels/b.png", vec3_c(0, 0, 0), vec3_c(100, 10, 100), "t.dds");
    ADD_FAILURE() << "made";
  } catch (const decoded_budget_error_c& e) {
    EXPECT_EQ(std::string(e.what()),
              "levels/b.png: the border built from it decodes to 848 bytes, and the images and sounds of this level "
              "or menu already take " + std::to_string(DECODED_BUDGET - 848 + 1) + " of the " +
                  std::to_string(DECODED_BUDGET) + " bytes they may share; it is not loaded");
  }
  // Only the image was charged.
  EXPECT_EQ(getDecodedSpent(), DECODED_BUDGET - needed + 1 + 36);

  startDecodedBudget();
  ASSERT_TRUE(chargeDecoded(DECODED_BUDGET - needed, refusal));
  {
    border_c border("levels/b.png", vec3_c(0, 0, 0), vec3_c(100, 10, 100), "t.dds");
    EXPECT_EQ(border.getPieces().size(), 4u);
    EXPECT_EQ(getDecodedSpent(), DECODED_BUDGET);
    border.clearPieces();
    EXPECT_EQ(getDecodedSpent(), DECODED_BUDGET - 848);
  }
  EXPECT_EQ(getDecodedSpent(), DECODED_BUDGET - 848);
  startDecodedBudget();
  {
    border_c border("levels/b.png", vec3_c(0, 0, 0), vec3_c(100, 10, 100), "t.dds");
    EXPECT_EQ(getDecodedSpent(), needed);
    // The next level's budget keeps its own count.
    startDecodedBudget();
    ASSERT_TRUE(chargeDecoded(100, refusal));
  }
  EXPECT_EQ(getDecodedSpent(), 100u);
  stopDecodedBudget();
}

namespace {

// The loaders' close check: counts the questions and answers true from question closeFrom on (never
// when 0).
int closeQuestions = 0, closeFrom = 0;
bool closingFrom()
{
  ++closeQuestions;
  return closeFrom > 0 && closeQuestions >= closeFrom;
}

}  // namespace

// Told to end once the image is decoded, while the border counts its tiles' quads or while it
// makes their rows, the build stops with the loaders' closing error naming the image, makes no
// piece and keeps no charge.
TEST_F(border_test, ABuildStopsWhenTheGameIsToldToEnd)
{
  writeImage("levels/b.png", std::vector<std::vector<uint8_t>>(40, std::vector<uint8_t>(40, 200)));
  startDecodedBudget();
  closeQuestions = closeFrom = 0;
  setLoadStopCheck(closingFrom);
  const uint64_t imageBytes = [] {
    const image_c image = loadHeightMap("levels/b.png", MAX_HEIGHT_FIELD_SIDE);
    return getDecodedSpent();
  }();
  const int decodeQuestions = closeQuestions;
  // The tiles' count asks once a tile, 8 x 8 of them.
  for (const int after : {1, border_c::TILES * border_c::TILES + 1}) {
    SCOPED_TRACE(after);
    startDecodedBudget();
    closeQuestions = 0;
    closeFrom = decodeQuestions + after;
    setLoadStopCheck(closingFrom);
    try {
      border_c border("levels/b.png", vec3_c(0, 0, 0), vec3_c(100, 10, 100), "t.dds");
      ADD_FAILURE() << "made, " << border.getPieces().size() << " pieces";
    } catch (const boost::filesystem::filesystem_error& e) {
      EXPECT_EQ(std::string(e.what()), std::string("filesystem_error: ") + LOAD_STOPPED_TEXT + ": \"levels/b.png\"");
    }
    EXPECT_EQ(closeQuestions, closeFrom);
    EXPECT_EQ(getDecodedSpent(), imageBytes);
  }
  setLoadStopCheck(nullptr);
  stopDecodedBudget();
}

// Each piece is the tile's quads, four corners and six indices each in grid order, with the corners
// they share welded: the first of equal corners kept in the place it came, the others dropped and
// their indices turned to it. Built here the long way for images with holes and ragged tiles, the
// pieces agree to the vertex and the index.
TEST_F(border_test, PiecesAreTheirTilesQuadsWithTheSharedCornersWelded)
{
  const struct {
    int width, height;
    uint32_t seed;
  } cases[] = {{3, 3, 7}, {2, 9, 11}, {13, 5, 5}, {23, 17, 3}, {70, 65, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    // Every third pixel or so a hole (0 to 3), the rest any height.
    std::vector<std::vector<uint8_t>> rows(size_t(c.height), std::vector<uint8_t>(size_t(c.width)));
    uint32_t state = c.seed;
    for (auto& row : rows)
      for (uint8_t& p : row) {
        state = state * 1103515245u + 12345u;
        const uint32_t draw = (state >> 16) & 0x7FFF;
        p = draw % 3 == 0 ? uint8_t(draw % 4) : uint8_t(draw % 256);
      }
    writeImage("b.png", rows);
    const vec3_c centre(5, -2, 7), size(130, 50, 90);
    border_c border("b.png", centre, size, "t.dds");

    const int width = c.width, height = c.height, tiles = border_c::TILES;
    auto pixel = [&](int _column, int _row) { return rows[size_t(_row)][size_t(_column)]; };
    std::vector<q7e::mesh_c> expected(size_t(tiles * tiles));
    const float x0 = centre.x - size.x / 2, z0 = centre.z - size.z / 2, y0 = centre.y;
    const float stepX = size.x / float(width), stepZ = size.z / float(height);
    for (int m = 0; m <= height - 2; ++m) {
      const int r = height - 1 - m;
      for (int q = 0; q <= width - 2; ++q) {
        if (pixel(q, r) <= border_c::HOLE_LEVEL) continue;
        q7e::mesh_c& tile = expected[size_t((q * tiles / width) * tiles + m * tiles / height)];
        const uint32_t n = uint32_t(tile.positions.size());
        const int corners[4][3] = {{q, m, r}, {q + 1, m, r}, {q + 1, m + 1, r - 1}, {q, m + 1, r - 1}};
        for (const auto& k : corners) {
          tile.positions.emplace_back(x0 + float(k[0]) * stepX, y0 + float(pixel(k[0], k[2])) / 256.0f * size.y,
                                      z0 + float(k[1]) * stepZ);
          tile.uvs[0].emplace_back(float(k[0]) / float(width - 1), float(k[2]) / float(height - 1));
        }
        for (uint32_t index : {n, n + 2, n + 1, n, n + 3, n + 2}) tile.indices.push_back(index);
      }
    }
    size_t piece = 0;
    for (q7e::mesh_c& tile : expected) {
      if (tile.indices.empty()) continue;
      tile.weld();
      ASSERT_LT(piece, border.getPieces().size());
      const q7e::mesh_c& made = mesh(*border.getPieces()[piece++]);
      ASSERT_EQ(made.positions.size(), tile.positions.size()) << "piece " << piece - 1;
      ASSERT_EQ(made.uvs[0].size(), tile.uvs[0].size());
      EXPECT_EQ(made.indices, tile.indices) << "piece " << piece - 1;
      for (size_t v = 0; v < tile.positions.size(); ++v) {
        EXPECT_FLOAT_EQ(made.positions[v].x, tile.positions[v].x);
        EXPECT_FLOAT_EQ(made.positions[v].y, tile.positions[v].y);
        EXPECT_FLOAT_EQ(made.positions[v].z, tile.positions[v].z);
        EXPECT_FLOAT_EQ(made.uvs[0][v].x, tile.uvs[0][v].x);
        EXPECT_FLOAT_EQ(made.uvs[0][v].y, tile.uvs[0][v].y);
      }
    }
    EXPECT_EQ(piece, border.getPieces().size());
    EXPECT_GT(piece, 0u);
  }
}
