/*
 * Checks how the math types travel through binary file streams, using an in-memory file system in
 * place of a disk. Values are written as their floats in member order, without any header, and
 * reading uses the same order and the same alignment of 4. Each writer lives in its own block, so
 * the file is examined or reopened only after the writer has been destroyed.
 */
#include "foundation/math/file_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/math/values/test_util.h"

namespace {

// Builds expected file contents from the floats' bytes as they lie in memory, hence in the byte
// order of the machine running the test.
std::string floatBytes(std::initializer_list<float> _values)
{
  std::string out;
  for (float f : _values) out.append(reinterpret_cast<const char*>(&f), sizeof f);
  return out;
}

TEST(MathFileStream, WritesAlignedFloatsInMemberOrder)
{
  memory_fs_c fs;
  {
    obuf_file_c out("values.bin", &fs);
    out.setAlignment(4);
    out << uint8_t(7) << vec3_c(1, 2, 3) << color_c(0.5f, 0.25f, 1) << quat_c(1, 0, 0, 0);
  }
  // The single byte 7 is padded with three zeros so that the first float starts at offset 4; ten
  // floats follow, 44 bytes in all.
  const std::string expected = std::string("\x07\0\0\0", 4) + floatBytes({1, 2, 3, 0.5f, 0.25f, 1, 1, 0, 0, 0});
  EXPECT_EQ(fs.files["values.bin"], expected);
}

TEST(MathFileStream, RoundTripOfEveryType)
{
  memory_fs_c fs;
  const vec2_c v2(1, 2);
  const vec3_c v3(3, 4, 5);
  const vec4_c v4(6, 7, 8, 9);
  const mat3x3_c m3(1, 2, 3, 4, 5, 6, 7, 8, 9);
  const mat4x3_c m43(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
  const mat4x4_c m44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const hpb_c angles(0.1f, 0.2f, 0.3f);
  const quat_c q(0.5f, 0.5f, -0.5f, 0.5f);
  const color_c c(0.1f, 0.9f, 0.4f);
  {
    obuf_file_c out("all.bin", &fs);
    out.setAlignment(4);
    out << v2 << v3 << v4 << m3 << m43 << m44 << angles << q << c;
  }
  EXPECT_EQ(fs.files["all.bin"].size(), sizeof(float) * (2 + 3 + 4 + 9 + 12 + 16 + 3 + 4 + 3));

  ibuf_file_c in("all.bin", &fs);
  in.setAlignment(4);
  vec2_c rv2;
  vec3_c rv3;
  vec4_c rv4;
  mat3x3_c rm3;
  mat4x3_c rm43;
  mat4x4_c rm44;
  hpb_c rangles;
  quat_c rq;
  color_c rc;
  in >> rv2 >> rv3 >> rv4 >> rm3 >> rm43 >> rm44 >> rangles >> rq >> rc;
  EXPECT_TRUE(near(rv2, v2, 0));
  EXPECT_TRUE(near(rv3, v3, 0));
  EXPECT_TRUE(near(rv4, v4, 0));
  EXPECT_TRUE(near(rm3, m3, 0));
  EXPECT_TRUE(near(rm43, m43, 0));
  EXPECT_TRUE(near(rm44, m44, 0));
  EXPECT_TRUE(near(rangles, angles, 0));
  EXPECT_TRUE(near(rq, q, 0));
  EXPECT_TRUE(near(rc, c, 0));
}

TEST(MathFileStream, ReadingPastTheEndGivesZeros)
{
  memory_fs_c fs;
  fs.files["short.bin"] = floatBytes({4, 5}) + std::string("\x01\x02", 2);
  ibuf_file_c in("short.bin", &fs);
  in.setAlignment(4);
  // Filled with 9 so that a component left unwritten would show. Only two bytes remain for the
  // third one, which must become 0 and not a partly read value.
  vec4_c v(9, 9, 9, 9);
  in >> v;
  EXPECT_TRUE(near(v, vec4_c(4, 5, 0, 0), 0));
  mat3x3_c m(9, 9, 9, 9, 9, 9, 9, 9, 9);
  in >> m;
  EXPECT_TRUE(near(m, mat3x3_c(0, 0, 0, 0, 0, 0, 0, 0, 0), 0));
}

}  // namespace
