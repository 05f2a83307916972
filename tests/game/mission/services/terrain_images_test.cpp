// The level's terrain images: the passability map loaded from an image, and the passability and
// shadow images written for level designers. The level's default game area (-100..100 on x and z)
// is used throughout.

#include "game/mission/terrain/terrain_images.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "content/params/parameter_scene.h"
#include "content/params/vob_object.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/buf_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/script/script.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/string.h"
#include "game/mission/state_game.h"
#include "game/objects/core/passability.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "scene/terrain.h"
#include "tests/foundation/fs/test_support.h"
#include "tests/foundation/stream_capture.h"
#include "tests/game/mission/services/service_fakes.h"
#include "tests/scene/height_field/terrain_images.h"

namespace {

const color_c GREY(0.5f, 0.5f, 0.5f);

class terrain_images_test : public services_fixture_c {
protected:
  void TearDown() override
  {
    services_fixture_c::TearDown();
    for (null_object_c* node : nodes) delete node;
  }
  // The file system keeps names with backslashes.
  static std::string key(std::string _name)
  {
    for (char& c : _name)
      if (c == '/') c = '\\';
    return _name;
  }
  // A PNG of the L8 image in the file system.
  void writeImage(const std::string& _name, const image_c& _image)
  {
    std::vector<uint8_t> bytes;
    _image.saveToMemory(bytes, image_base_c::TYPE_PNG, 1.0f, _name);
    fs.files[key(_name)].assign(bytes.begin(), bytes.end());
  }
  // The L8 image the file system holds under _name.
  image_c readImage(const std::string& _name)
  {
    const std::string& data = fs.files.at(key(_name));
    image_c image;
    image.loadFromMemory(reinterpret_cast<const uint8_t*>(data.data()), data.size(), _name);
    image.changeFormat(FORMAT_L8, 1.0f);
    return image;
  }
  static int at(const image_c& _image, int _column, int _row)
  {
    return _image.getPixels()[size_t(_row) * _image.getRowSize() + size_t(_column)];
  }
  // Flat terrain at height _height from a box over x in [_x0, _x1] and z in [-100, 100] (the part
  // lays its field around the box's centre: the test asks where it ends).
  void flatPart(float _x0, float _x1, float _height)
  {
    const aa_box_c box(vec3_c(_x0, _height - 10.0f, -100), vec3_c(_x1, _height, 100));
    terrains.push_back(std::make_unique<terrain_c>("ground"));
    terrains.back()->setHeightField(height_field_c(box, makeHeightImage(17, 17, [](int, int) { return 255; })));
    level->addTerrainPart(terrains.back().get());
  }
  // A building whose entity is a group at the origin (the building stands there too) of two boxes
  // 4 wide and 30 deep, centred at _at.x - 5 and _at.x + 15, z _at.z: its box spans both, with open
  // ground between them.
  view_unit_c* building(const vec3_c& _at)
  {
    auto* group = new aggregate_c("house");
    nodes.push_back(group);
    geom_object_c* left = geom_object_c::createBox("left", vec3_c(4, 4, 30), &GREY);
    geom_object_c* right = geom_object_c::createBox("right", vec3_c(4, 4, 30), &GREY);
    left->setTranslation(_at + vec3_c(-5, 0, 0));
    right->setTranslation(_at + vec3_c(15, 0, 0));
    group->addObject(left);
    group->addObject(right);
    view_unit_c* made = unit("house", OBJ_BUILDING, vec3_c(0, 0, 0));
    made->entity = group;
    return made;
  }
  // "maps/sub/yard.sce": the placements "Slab" (a box 40 x 2 x 40 at the origin), "lamp" (a null)
  // and "other" (another slab); with _slabAgain, one more "SLAB" last (each later match's image
  // takes the file's place).
  void writeYardScene(bool _slabAgain = false)
  {
    const color_c grey(0.5f, 0.5f, 0.5f);
    {
      std::unique_ptr<geom_object_c> slab(geom_object_c::createBox("slab", vec3_c(40, 2, 40), &grey));
      ofs_file_c out("models/slab.vo");
      writeObject(out, slab.get());
      out.close();
      std::unique_ptr<null_object_c> lamp(new null_object_c("lamp"));
      ofs_file_c lampOut("models/lamp.vo");
      writeObject(lampOut, lamp.get());
      lampOut.close();
    }
    parameter_scene_c doc;
    const struct {
      const char* name;
      const char* file;
    } placements[] = {{"Slab", "models/slab.vo"}, {"lamp", "models/lamp.vo"}, {"other", "models/slab.vo"},
                      {"SLAB", "models/slab.vo"}};
    for (const auto& p : placements) {
      if (!_slabAgain && std::string(p.name) == "SLAB") continue;
      auto* vob = static_cast<vob_object_c*>(doc.addObject(new vob_object_c));
      vob->setName(p.name);
      vob->setFileName(p.file);
    }
    {
      CChunkSaver saver;
      ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
      doc.serialize(nullptr, saver, nullptr);
      ofs_file_c* bytes = saver.getOutputFile();
      fs.files[key("maps/sub/yard.sce")].assign(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->size()));
      saver.close();
    }
  }
  std::vector<std::unique_ptr<terrain_c>> terrains;
  std::vector<null_object_c*> nodes;
};

// The watchdog's clock stands still in the tests below: a deadline before it is past, one after
// it is not, and the watchdog never reaches its grace.
std::chrono::steady_clock::time_point standingClock()
{
  return std::chrono::steady_clock::time_point(std::chrono::hours(1000));
}

// A clock that moves on a millisecond at each reading by the test's thread (the watched one), and
// stands for the watchdog's: the n-th check of a deadline n milliseconds after the first reading is
// the first one past it.
std::atomic<long> clockReadings{0};
std::thread::id countedThread;
std::chrono::steady_clock::time_point countingClock()
{
  const bool counted = std::this_thread::get_id() == countedThread;
  return standingClock() + std::chrono::milliseconds(counted ? clockReadings++ : clockReadings.load());
}

}  // namespace

TEST_F(terrain_images_test, LoadsThePassabilityMapKeepingTheNameAsGiven)
{
  start();
  EXPECT_EQ(level->getPassabilityMap(), nullptr);
  // 4 x 2 cells: the top row (high z) passable on the left, the bottom row passable on the right.
  image_c image = makeHeightImage(4, 2, [](int _c, int _r) { return _r == 0 ? (_c < 2 ? 255 : 0) : (_c < 2 ? 0 : 200); });
  writeImage("maps/walk.png", image);
  writeImage("maps/walk.img", image);
  terrain_images_c images(level.get());

  images.loadPassabilityMap("maps/walk", 2);
  const passability_c* map = level->getPassabilityMap();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(level->getPassabilityName(), "maps/walk");
  EXPECT_EQ(level->getPassabilityBlockSize(), 2);
  EXPECT_EQ(map->getWidth(), 4);
  EXPECT_EQ(map->getHeight(), 2);
  EXPECT_TRUE(map->isCellSet(0, 1));
  EXPECT_FALSE(map->isCellSet(3, 1));
  EXPECT_TRUE(map->isCellSet(3, 0));
  EXPECT_FALSE(map->isCellSet(0, 0));
  // Over the game area: cell (0, 0) is centred half a cell in from the minimum corner.
  vec3_c p(0, 0, 0);
  map->cellToWorld(0, 0, p, false);
  EXPECT_FLOAT_EQ(p.x, -75.0f);
  EXPECT_FLOAT_EQ(p.z, -50.0f);

  // A name with an extension loads as given.
  images.loadPassabilityMap("maps/walk.img", 1);
  EXPECT_EQ(level->getPassabilityName(), "maps/walk.img");
  ASSERT_NE(level->getPassabilityMap(), nullptr);

  // Block sizes outside 1..1024 are refused and keep the map.
  for (int block : {0, -4, 1025, 2000}) {
    EXPECT_THROW(images.loadPassabilityMap("maps/walk", block), std::runtime_error) << block;
    EXPECT_NE(level->getPassabilityMap(), nullptr);
  }
  // Names outside the data root and missing files raise the missing file's error.
  for (const char* name : {"../x", "/x", "c:x", "maps/none"}) {
    EXPECT_THROW(images.loadPassabilityMap(name, 4), std::runtime_error) << name;
    EXPECT_EQ(level->getPassabilityMap(), nullptr);
  }
}

TEST_F(terrain_images_test, CreatesThePassabilityImageFromBuildingsAndTerrain)
{
  start();
  flatPart(-100, 60, 20);
  building(vec3_c(-40, 0, 5));
  // Reaching past the area's left edge: its right box covers cell column 0.
  building(vec3_c(-110, 0, -65));
  terrain_images_c images(level.get());
  images.createPassabilityMap("maps/made", 20, 20);
  EXPECT_EQ(level->getTerrainHeightAt(-75, -75), 20.0f);

  ASSERT_EQ(fs.files.count(key("maps/made.png")), 1u);
  const image_c image = readImage("maps/made.png");
  ASSERT_EQ(image.getWidth(), 20);
  ASSERT_EQ(image.getHeight(), 20);
  // Cells are 10 x 10, centred at -95, -85 ...; image row r holds cell row 19 - r.
  const struct {
    int column, row, value;
  } cells[] = {
      {7, 10, 0},     // under the right box's roof (centre x -25, z 5)
      {6, 10, 255},   // inside the building's box, between its walls
      {2, 2, 255},    // open ground at height 20
      {18, 2, 0},     // beyond the terrain (its box ends at x 80): the minimal height, exactly 0
      {19, 10, 0},
      {0, 3, 0},      // under the second building, whose box starts left of the area
      {1, 3, 255},
  };
  for (const auto& c : cells) EXPECT_EQ(at(image, c.column, 19 - c.row), c.value) << c.column << "," << c.row;
  // The level's own map stays as it was.
  EXPECT_EQ(level->getPassabilityMap(), nullptr);

  // Refused names and sizes write nothing.
  const size_t files = fs.files.size();
  for (const char* name : {"../x", "/x", "c:x"}) EXPECT_THROW(images.createPassabilityMap(name, 4, 4), std::runtime_error);
  images.createPassabilityMap("maps/zero", 0, 4);
  images.createPassabilityMap("maps/huge", 4, 16385);
  EXPECT_EQ(fs.files.size(), files);
}

// A level script's output name that leads out of the data root through a link inside the data
// folder is refused as a missing file: nothing is written where the link points. A name inside
// the root is written on the disk as usual.
TEST_F(terrain_images_test, ThePassabilityImageIsNeverWrittenThroughALinkOutOfTheDataRoot)
{
  start();
  flatPart(-100, 60, 20);
  terrain_images_c images(level.get());
  scratch_data_root_c root;
  root.link("../../outside", "levels/evil");
  boost::filesystem::create_directories(root.outside("out"));
  boost::filesystem::create_directories(root.dir.path("data/maps"));
  win32_fs_c disk;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&disk);
  EXPECT_THROW(images.createPassabilityMap("levels/evil/out/pwned", 8, 8), std::runtime_error);
  images.createPassabilityMap("maps/made", 8, 8);
  vfs_c::setCurrent(previous);
  EXPECT_FALSE(boost::filesystem::exists(root.outside("out/pwned.png")));
  EXPECT_TRUE(boost::filesystem::exists(root.dir.path("data/maps/made.png")));
}

TEST_F(terrain_images_test, OverlappingBuildingsKeepEachOthersRoofs)
{
  start();
  flatPart(-100, 60, 20);
  // Boxes at x -47..-43 and -27..-23 (z -10..20), and a second building's at x -57..-53 and
  // -37..-33 whose box (x -57..-33) overlaps the first one's roofs.
  building(vec3_c(-40, 0, 5));
  building(vec3_c(-50, 0, 5));
  terrain_images_c images(level.get());
  images.createPassabilityMap("maps/towns", 20, 20);
  const image_c image = readImage("maps/towns.png");
  // Cells are 10 x 10, centred at -95, -85 ...; row 10 is centred at z 5.
  const struct {
    int column, value;
  } cells[] = {
      {4, 0},    // centre -55: the second building's left box
      {5, 0},    // centre -45: the first building's left box, its box starting in this cell
      {6, 0},    // centre -35: the second building's right box
      {7, 0},    // centre -25: the first building's right box, inside the second one's box
      {3, 255},  // centre -65: open ground
      {8, 255},  // centre -15: open ground inside the first building's box range
  };
  for (const auto& c : cells) EXPECT_EQ(at(image, c.column, 19 - 10), c.value) << c.column;
}

TEST_F(terrain_images_test, BurnsTheShadowsOfBuildingsBesideTheSceneFile)
{
  start();
  writeYardScene();
  // The sun shines straight down; a building's two boxes hang above the slab.
  auto* sun = new light_c("sun");
  sun->setRotation(hpb_c(0, 1.5707964f, 0));
  level->getScene()->addLight(sun);
  building(vec3_c(0, 10, 0));

  terrain_images_c images(level.get());
  images.burnShadowsForObject("maps/sub/yard.sce", "slab", 4.0f);
  ASSERT_EQ(fs.files.count(key("maps/sub/yard_slab.png")), 1u);
  const image_c image = readImage("maps/sub/yard_slab.png");
  ASSERT_EQ(image.getWidth(), 10);
  ASSERT_EQ(image.getHeight(), 10);
  // Cell centres -18, -14 ... 18; the boxes cover x -7..-3 and 13..17, z -15..15.
  const struct {
    int column, row, value;
  } cells[] = {{3, 5, 0}, {8, 2, 0}, {4, 5, 255}, {3, 0, 255}, {3, 9, 255}, {0, 5, 255}};
  for (const auto& c : cells) EXPECT_EQ(at(image, c.column, 9 - c.row), c.value) << c.column << "," << c.row;

  // A match that is not a geometry object writes nothing; so do refused names and cell sizes.
  const size_t files = fs.files.size();
  images.burnShadowsForObject("maps/sub/yard.sce", "lamp", 4.0f);
  for (float size : {0.0f, -1.0f, std::nanf("")}) images.burnShadowsForObject("maps/sub/yard.sce", "slab", size);
  // 40 / 0.001 cells on a side is over the limit.
  images.burnShadowsForObject("maps/sub/yard.sce", "slab", 0.001f);
  for (const char* name : {"../x.sce", "/x.sce", "c:x.sce"})
    EXPECT_THROW(images.burnShadowsForObject(name, "slab", 4.0f), std::runtime_error);
  // The object name is part of the output name: one that climbs out of the data folder is refused.
  EXPECT_THROW(images.burnShadowsForObject("maps/sub/yard.sce", "x/../../../../slab", 4.0f), std::runtime_error);
  EXPECT_EQ(fs.files.size(), files);

  // A second building further along z (10..40) shades the far rows only: image rows run from high
  // z down.
  building(vec3_c(0, 10, 25));
  images.burnShadowsForObject("maps/sub/yard.sce", "slab", 4.0f);
  const image_c again = readImage("maps/sub/yard_slab.png");
  EXPECT_EQ(at(again, 3, 9 - 9), 0);
  EXPECT_EQ(at(again, 3, 9 - 0), 255);
}

// A matching placement whose model cannot be loaded (the shipped scenes' "player", a stand-in the
// pilot's plane replaces, names a model no file has) is passed over with one line naming the script,
// the call, the object, the scene and the model, as one that is no geometry object: the call goes
// on with the other matches ("PLAYER" here), and with none left writes no file. Each line is told
// once.
TEST_F(terrain_images_test, APlacementWhoseModelIsMissingIsPassedOverWithOneLine)
{
  start();
  writeYardScene();
  parameter_scene_c doc;
  const struct {
    const char* name;
    const char* file;
  } placements[] = {{"player", "planes/demo_player.lwo"}, {"lonely", "planes/demo_player.lwo"},
                    {"PLAYER", "models/slab.vo"}};
  for (const auto& p : placements) {
    auto* vob = static_cast<vob_object_c*>(doc.addObject(new vob_object_c));
    vob->setName(p.name);
    vob->setFileName(p.file);
  }
  {
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
    doc.serialize(nullptr, saver, nullptr);
    ofs_file_c* bytes = saver.getOutputFile();
    fs.files[key("maps/sub/field.sce")].assign(reinterpret_cast<const char*>(bytes->data()), size_t(bytes->size()));
    saver.close();
  }
  terrain_images_c images(level.get());
  log_capture_c log;
  for (int n = 0; n < 3; ++n) {
    EXPECT_NO_THROW(images.burnShadowsForObject("maps/sub/field.sce", "player", 4.0f));
    EXPECT_NO_THROW(images.burnShadowsForObject("maps/sub/field.sce", "lonely", 4.0f));
  }
  EXPECT_EQ(fs.files.count(key("maps/sub/field_player.png")), 1u);
  EXPECT_EQ(readImage("maps/sub/field_player.png").getWidth(), 10);
  EXPECT_EQ(fs.files.count(key("maps/sub/field_lonely.png")), 0u);
  const std::string lines = log.str();
  const std::string missing = "m.lua: burnShadowsForObject: the object \"player\" of maps/sub/field.sce is passed over: "
                              "its model planes/demo_player.lwo cannot be loaded (";
  // One line for each object, however often it is asked for.
  EXPECT_EQ(2, std::count(lines.begin(), lines.end(), '\n')) << lines;
  EXPECT_EQ(0u, lines.find(missing)) << lines;
  EXPECT_NE(std::string::npos, lines.find("\nm.lua: burnShadowsForObject: the object \"lonely\" of")) << lines;
}

// Each cell's point lies on the top of the object's box (the slab's top, y 1), and the segment
// from the sun stops 0.1 short of it. With the sun straight down over a building whose left box
// (4 high) covers cell (3, 5): its top at -3 (under the slab), at 0.5 (inside the slab's
// thickness) or at 1.05 (within the last 0.1) casts no shadow there; at 1.15 it does.
TEST_F(terrain_images_test, TheShadowPointIsOnTopOfTheBoxAndTheSegmentStopsATenthShort)
{
  start();
  writeYardScene();
  auto* sun = new light_c("sun");
  sun->setRotation(hpb_c(0, 1.5707964f, 0));
  level->getScene()->addLight(sun);
  terrain_images_c images(level.get());
  const struct {
    float top;
    int value;
  } cases[] = {{-3.0f, 255}, {0.5f, 255}, {1.05f, 255}, {1.15f, 0}};
  for (const auto& c : cases) {
    view_unit_c* house = building(vec3_c(0, c.top - 2.0f, 0));
    images.burnShadowsForObject("maps/sub/yard.sce", "slab", 4.0f);
    EXPECT_EQ(at(readImage("maps/sub/yard_slab.png"), 3, 9 - 5), c.value) << c.top;
    house->kill();
  }
}

// The two writers, called by a script whose time limit is already past (the piece of script work
// the watched thread is in ran out of its deadline), stop with the error of a script past its
// limit and write nothing, leaving a file of the name as it was; called in time, they write their
// image over it.
TEST_F(terrain_images_test, TheWritersStopAtTheScriptsTimeLimit)
{
  start();
  flatPart(-100, 60, 20);
  writeYardScene();
  auto* sun = new light_c("sun");
  sun->setRotation(hpb_c(0, 1.5707964f, 0));
  level->getScene()->addLight(sun);
  building(vec3_c(0, 10, 0));
  terrain_images_c images(level.get());

  const struct {
    const char* what;
    std::function<void()> call;
    const char* file;
    const char* service;
    int width;
  } writers[] = {
      {"passability", [&] { images.createPassabilityMap("maps/made", 64, 64); }, "maps/made.png",
       terrain_images_c::PASSABILITY_SERVICE, 64},
      {"shadows", [&] { images.burnShadowsForObject("maps/sub/yard.sce", "slab", 1.0f); }, "maps/sub/yard_slab.png",
       terrain_images_c::SHADOW_SERVICE, 40},
  };
  const struct {
    const char* what;
    std::chrono::seconds deadline;  // from the standing clock
    bool stopped;
  } limits[] = {
      {"past the deadline", std::chrono::seconds(-1), true},
      {"at the deadline", std::chrono::seconds(0), true},
      {"in time", std::chrono::seconds(5), false},
  };
  script_watchdog_c::useClock(standingClock);
  script_watchdog_c::start();
  for (const auto& writer : writers)
    for (const auto& limit : limits) {
      SCOPED_TRACE(std::string(writer.what) + ", " + limit.what);
      fs.files[key(writer.file)] = "an earlier image";
      bool stopped = false;
      std::string text;
      {
        script_section_c work("levels/x.lua: the call of make", standingClock() + limit.deadline, 7);
        try {
          writer.call();
        } catch (const script_past_limit_c& e) {
          stopped = true;
          text = e.what();
          EXPECT_EQ(e.limitSeconds(), 7);
        }
      }
      EXPECT_EQ(stopped, limit.stopped);
      EXPECT_EQ(fs.files.at(key(writer.file)) == "an earlier image", limit.stopped);
      if (limit.stopped)
        EXPECT_EQ(text, std::string(formatString(script_c::RUNAWAY_TEXT, writer.service, writer.service, 7).c_str()));
      else
        EXPECT_EQ(readImage(writer.file).getWidth(), writer.width);
    }
  script_watchdog_c::stop();
  script_watchdog_c::useClock(nullptr);
}

// Wherever the limit passes, from the start of a call to the file's opening, the call stops and the
// file keeps what it held: the writers check it before they start, every row of cells (a column
// of the shadows), every band of 64 rows of the PNG encoding and before the file is opened. An
// 8 x 640 passability image over no building: 1 + 640 + 10 + 1 checks; the 40 x 40 shadows of the
// slab, matched twice (only the last image is written): 1 + 2 x 40 + 1 + 1, and three more
// readings of the clock where the scene file and the slab's model (twice) are opened (the
// watchdog notes each file opened).
TEST_F(terrain_images_test, AWriterPastItsLimitAtAnyCheckLeavesTheFileAsItWas)
{
  start();
  flatPart(-100, 60, 20);
  writeYardScene(true);
  auto* sun = new light_c("sun");
  sun->setRotation(hpb_c(0, 1.5707964f, 0));
  level->getScene()->addLight(sun);
  terrain_images_c images(level.get());
  const struct {
    const char* what;
    std::function<void()> call;
    const char* file;
    long readings;  // of the clock by the call
  } writers[] = {
      {"passability", [&] { images.createPassabilityMap("maps/made", 8, 640); }, "maps/made.png", 652},
      {"shadows", [&] { images.burnShadowsForObject("maps/sub/yard.sce", "slab", 1.0f); }, "maps/sub/yard_slab.png",
       86},
  };
  countedThread = std::this_thread::get_id();
  script_watchdog_c::useClock(countingClock);
  script_watchdog_c::start();
  for (const auto& writer : writers) {
    SCOPED_TRACE(writer.what);
    // The n-th reading is the first past a deadline of n milliseconds; the section's own is the 0th.
    long finished = 0;
    for (long deadline = 1; deadline <= writer.readings + 1 && !finished; ++deadline) {
      fs.files[key(writer.file)] = "an earlier image";
      clockReadings = 0;
      bool stopped = false;
      {
        script_section_c work("levels/x.lua: the call of make", standingClock() + std::chrono::milliseconds(deadline), 7);
        try {
          writer.call();
        } catch (const script_past_limit_c&) {
          stopped = true;
        }
      }
      ASSERT_EQ("an earlier image" == fs.files.at(key(writer.file)), stopped) << deadline;
      if (!stopped) finished = deadline;
    }
    EXPECT_EQ(writer.readings + 1, finished);
    EXPECT_GT(readImage(writer.file).getHeight(), 0);
  }
  script_watchdog_c::stop();
  script_watchdog_c::useClock(nullptr);
}
