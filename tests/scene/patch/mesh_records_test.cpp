/*
 * Checks the comparison of skin weight records and their binary form, by writing records to an
 * in-memory file and reading them back in the same order.
 */
#include "scene/mesh_records.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/fs/buf_file.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

TEST(SkinWeightRecords, EqualityTolerance)
{
  const skin_weight_c base{{0.25f, 0.5f, 0.125f, 0.125f}, 7};
  struct {
    int weight;
    float delta;
    int32_t bones;
    bool equal;
  } cases[] = {
      {0, 0.0f, 7, true},    {1, 1e-8f, 7, true},  {3, -1e-8f, 7, true},
      {2, 1e-6f, 7, false},  {0, 0.0f, 8, false},
  };
  // Weights compare with a tolerance, bones exactly: 0.125 - 1e-8 is a different float from 0.125
  // and still counts as equal, while 1e-6 does not.
  for (const auto& c : cases) {
    skin_weight_c other = base;
    other.w[c.weight] += c.delta;
    other.bones = c.bones;
    EXPECT_EQ(skinWeightsEqual(base, other), c.equal) << c.weight << " " << c.delta << " " << c.bones;
  }
}

TEST(SkinWeightRecords, RoundTripOnAlignedPositions)
{
  memory_fs_c fs;
  const skin_weight_c record{{0.5f, 0.25f, 0.125f, 0.0625f}, -3};
  {
    obuf_file_c out("weights.bin", &fs);
    out.setAlignment(4);
    out << uint8_t(9);
    writeSkinWeight(out, record);
    writeVec2(out, vec2_c(1.5f, -2.0f));
  }
  // The lead byte is padded to 4, then come four floats and an integer (20) and two floats (8).
  ASSERT_EQ(fs.files["weights.bin"].size(), 4u + 20u + 8u);

  ibuf_file_c in("weights.bin", &fs);
  // The reader needs the writer's alignment, or it would look for the weights right after the lead
  // byte.
  in.setAlignment(4);
  uint8_t lead = 0;
  in >> lead;
  skin_weight_c back{};
  vec2_c v(0, 0);
  readSkinWeight(in, back);
  readVec2(in, v);
  EXPECT_TRUE(skinWeightsEqual(record, back));
  EXPECT_EQ(v, vec2_c(1.5f, -2.0f));

  // Past the end every value reads as zero.
  skin_weight_c tail{{1, 1, 1, 1}, 1};
  readSkinWeight(in, tail);
  EXPECT_TRUE(skinWeightsEqual(tail, skin_weight_c{{0, 0, 0, 0}, 0}));
}

}  // namespace
