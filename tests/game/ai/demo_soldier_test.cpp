// The shipped demo soldier: its script and model from the data folder walk it round the wall of
// its generated passability map.

#include "tests/game/ai/creature_fixture.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "render/image/image.h"
#include "tools/demodata/demo_soldier.h"

namespace {

std::string readDataFile(const char* _name)
{
  std::ifstream in(std::filesystem::path(VO_GAME_DATA_DIR) / _name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class demo_soldier_test : public creature_fixture_c {
protected:
  void SetUp() override
  {
    for (const char* name : {"units/demo_soldier.lua", demo_soldier::MODEL, demo_soldier::PASSABILITY}) {
      fs.files[name] = readDataFile(name);
      ASSERT_FALSE(fs.files[name].empty()) << name;
      // Data files are opened by their program names, with back slashes.
      std::string programName = name;
      for (char& c : programName)
        if (c == '/') c = '\\';
      fs.files[programName] = fs.files[name];
    }
    readLibrary("gb = {type = 1, mask = 16, power = 10, speed = 500, range = 300}\n"
                "bullet_types = {'gb'}\n"
                "mg = {type = 1, bullet = 1, period = 0.1}\n"
                "machine_guns = {'mg'}\n");
    // The field's image as the level reads it: one byte per cell, rows from the far edge.
    auto file = openDataFile<ibuf_file_c>(demo_soldier::PASSABILITY);
    image_c image(*file);
    image.changeFormat(FORMAT_L8, 0.75f);
    const int side = demo_soldier::FIELD_CELLS;
    ASSERT_EQ(side, image.getWidth());
    ASSERT_EQ(side, image.getHeight());
    std::vector<uint8_t> pixels(size_t(side) * side);
    for (int row = 0; row < side; ++row)
      std::memcpy(pixels.data() + size_t(row) * side, image.getPixels() + size_t(row) * image.getRowSize(), side);
    map = std::make_unique<passability_map_c>(side, side, 8, vec3_c(0, 0, 0), vec3_c(float(side), 0, float(side)));
    map->loadFromImage(pixels.data());
    walkers.map = map.get();
  }
};

TEST_F(demo_soldier_test, TheShippedSoldierWalksRoundTheWallOfItsField)
{
  // The wall stands where the generator put it.
  EXPECT_FALSE(map->isCellSet(demo_soldier::WALL_COLUMN, 0));
  EXPECT_FALSE(map->isCellSet(demo_soldier::WALL_COLUMN, demo_soldier::WALL_END - 1));
  EXPECT_TRUE(map->isCellSet(demo_soldier::WALL_COLUMN, demo_soldier::WALL_END));

  const vec3_c start(13.5f, 1, 4.5f);
  auto& c = *static_cast<creature_c*>(
      walkerObjects.spawnObject("rifleman", "units/demo_soldier.lua", nullptr, &start, nullptr, nullptr, 1));
  EXPECT_TRUE(c.isSoldier());
  EXPECT_TRUE(c.usesPassability());
  EXPECT_TRUE(c.usesAstar());
  EXPECT_TRUE(c.getWeapons().hasMachineGun());
  const float expected[6] = {10.0f / 30, 119.0f / 30, 121.0f / 30, 149.0f / 30, 151.0f / 30, 173.0f / 30};
  for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(expected[k], c.getAnimationTimes()[k]) << k;

  c.setMovingRandomly(false);
  c.aiGoto(vec3_c(19.5f, 0, 6.5f), true);
  ASSERT_FALSE(c.getWaypoints().empty());
  bool arrived = false;
  for (int k = 0; k < 3000 && !arrived; ++k) {
    run(c, 1);
    // Crossing the wall's column only at its end: the walk may clip the end cell's corner, as
    // waypoints are left once within half a cell's diagonal.
    int i = 0, j = 0;
    map->worldToCell(c.getPosition(), i, j);
    if (i == demo_soldier::WALL_COLUMN) ASSERT_GE(j, demo_soldier::WALL_END - 1) << "through the wall at step " << k;
    arrived = kind(c) != AI_GOTO;
  }
  EXPECT_TRUE(arrived);
  EXPECT_LT((c.getPosition() - vec3_c(19.5f, 1, 6.5f)).getMagnitude(), 2.0f);
  EXPECT_EQ(creature_c::STATE_STANDING, c.getMoveState());
}

}  // namespace
