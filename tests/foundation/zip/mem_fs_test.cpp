// A memory block as a file system of byte ranges.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/fs/mem_fs.h"
#include "tests/foundation/fs/test_support.h"

namespace {

// Checks a file system whose file names are "offset,length" ranges of one memory block. The block
// holds the letters 'a' to 'p', so a byte read back tells its own offset. The tests go from
// parsing names, through seeking within an opened range, to writing, where the block itself is
// inspected afterwards.
struct block_s {
  uint8_t bytes[16];
  block_s() {
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<uint8_t>('a' + i);
  }
};

}  // namespace

TEST(MemFs, RangeNames) {
  block_s block;
  mem_fs_c fs(block.bytes, 16);
  struct range_case_s {
    const char* name;
    int length;
    const char* content;
  } cases[] = {
      {"0,16", 16, "abcdefghijklmnop"},
      {"0x4,4", 4, "efgh"},
      {"010,2", 2, "ij"},   // leading zero: octal 8
      {"8,100", 8, "ijklmnop"},
      {"16,5", 0, ""},
      {"3,0", 0, ""},
  };
  for (const range_case_s& c : cases) {
    SCOPED_TRACE(c.name);
    int h = fs.open(c.name, mode_read);
    EXPECT_EQ(fs.size(h), c.length);
    std::string out(32, '\0');
    // Asking for 32 bytes, more than any range here holds, shows that the range and not the
    // request limits the read.
    EXPECT_EQ(fs.read(h, &out[0], 32), c.length);
    EXPECT_EQ(out.substr(0, static_cast<size_t>(c.length)), c.content);
    EXPECT_EQ(fs.tell(h), c.length);
    fs.close(h);
  }

  const char* notFound[] = {"16", ",4", "4,", "", nullptr};
  for (const char* name : notFound) {
    SCOPED_TRACE(name ? name : "(null)");
    EXPECT_EQ(fsErrorCodeOf([&] { fs.open(name, mode_read); }), fsErrorCode(not_found));
  }
  // Offset 16 opens as an empty range because it is exactly the end of the block; 17 lies beyond
  // it and is an error.
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open("17,1", mode_read); }), fsErrorCode(seek_error));
  // This offset is 2 to the power 32, which would turn into a valid 0 if it were cut to 32 bits.
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open("0x100000000,1", mode_read); }), fsErrorCode(seek_error));
}

TEST(MemFs, SeekIsClampedToTheRange) {
  block_s block;
  mem_fs_c fs(block.bytes, 16);
  int h = fs.open("4,8", mode_read);
  EXPECT_EQ(fs.seek(h, 3, 0), 3);
  EXPECT_EQ(fs.seek(h, 2, 1), 5);
  EXPECT_EQ(fs.seek(h, -1, 2), 7);
  // From position 7, going back 20 would give -13, which is clamped to 0.
  EXPECT_EQ(fs.seek(h, -20, 1), 0);
  EXPECT_EQ(fs.seek(h, 20, 0), 8);
  EXPECT_EQ(fs.seek(h, 6, 9), 6);  // any other origin is absolute
  char c = 0;
  EXPECT_EQ(fs.read(h, &c, 1), 1);
  // Position 6 in a range that starts at 4 is block offset 10, the letter 'k'.
  EXPECT_EQ(c, 'k');
  EXPECT_EQ(fs.read(h, &c, -1), 0);
  fs.close(h);
  EXPECT_EQ(fs.size(h), 0);
  EXPECT_EQ(fs.read(h, &c, 1), 0);
}

TEST(MemFs, WritesStayInsideTheRangeAndNeverTouchAConstantBlock) {
  block_s block;
  {
    mem_fs_c fs(block.bytes, 16);
    int h = fs.open("14,8", mode_write);
    // Only offsets 14 and 15 remain in the block, so two of the three bytes fit and the next write
    // gets nothing.
    EXPECT_EQ(fs.write(h, "XYZ", 3), 2);
    EXPECT_EQ(fs.write(h, "XYZ", 3), 0);
  }
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block.bytes), 16), "abcdefghijklmnXY");

  const uint8_t* constant = block.bytes;
  mem_fs_c fs(constant, 16);
  EXPECT_TRUE(fs.isReadOnly());
  // Opening for writing does not throw here; the refusal shows as a write of 0 bytes.
  int h = fs.open("0,16", mode_write);
  EXPECT_EQ(fs.write(h, "123", 3), 0);
  EXPECT_EQ(block.bytes[0], 'a');
}
