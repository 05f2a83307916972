// The chunk cursor: opening the file chunk, walking children of both widths, big-endian
// primitives, VX, S0 and image names, and what a read past the end of a chunk does.

#include <gtest/gtest.h>

#include <cmath>

#include "content/lightwave/lwo2_chunk.h"
#include "foundation/fs/vfs.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/stream_capture.h"

namespace {
namespace lwo2_chunk_cases {

// Exercises the cursor lwo2_chunk_c on small byte strings held in memory, the well-formed ones
// built by lwo2_writer_c and malformed ones written by hand. A test opens an outer chunk, takes
// children or values from it in file order, and checks what is left. Two kinds of bad input are
// kept apart: a child that does not fit gives an empty cursor, silently, and leaves the parent
// where it was, while a value that does not fit marks the cursor failed, uses it up and writes one
// line to std::cerr.
const char* const FILE_NAME = "objects/test.lwo";

// Passes on the string's own buffer and length without copying them, so the string has to outlive
// the cursor and stay unchanged while the cursor is read.
lwo2_chunk_c open(const std::string& _bytes) {
  return lwo2_chunk_c::openFile(reinterpret_cast<const uint8_t*>(_bytes.data()), _bytes.size(), FILE_NAME);
}

// A cursor over a "TEST" chunk holding _body.
struct body_c {
  // Kept as a member because chunk is opened on this buffer; the text made by the writer would
  // otherwise be gone once the constructor returns.
  std::string bytes;
  lwo2_chunk_c chunk;
  explicit body_c(const std::string& _body) {
    lwo2_writer_c w;
    w.chunk("TEST").bytes(_body).end();
    bytes = w.str();
    // Has to follow the assignment to bytes: the cursor is opened on the member's buffer, not on
    // the writer's temporary string.
    chunk = open(bytes);
  }
};

// Builds the expected line from the same makeFsError call the code under test is expected to
// match, so a change of the message's wording does not break these tests.
std::string endOfFileLine() { return std::string(makeFsError(FILE_NAME, end_of_file).what()) + "\n"; }

TEST(Lwo2ChunkTest, OpensTheFirstChunkOnlyWhenItFitsTheFile) {
  const std::string form = lwo2_writer_c::form("");
  lwo2_chunk_c file = open(form);
  EXPECT_EQ(file.getTag(), lwo2Tag("FORM"));
  // The size counts what follows the 8-byte header. An empty form still holds its 4-byte type, so
  // the size is 4 in a file of 12 bytes.
  EXPECT_EQ(file.getSize(), 4u);
  EXPECT_EQ(file.readID4(), lwo2Tag("LWO2"));

  // Lengths are given because the literals hold zero bytes. Size 5 needs 8 + 5 = 13 bytes and a
  // pad byte, 14 in all, so 12 and 13 both fall short. For 0xFFFFFFFF, adding header and pad in 32
  // bits would wrap round to 8 and seem to fit, so the check must not overflow.
  struct case_c {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", std::string("FORM\0\0\0", 7)},
      {"size one byte too large", std::string("FORM\0\0\0\x05LWO2", 12)},
      {"odd size without its pad byte", std::string("FORM\0\0\0\x05LWO2x", 13)},
      {"size near 4 GiB", std::string("FORM\xFF\xFF\xFF\xFFLWO2", 12)},
  };
  for (const case_c& c : cases) {
    stream_capture_c err(std::cerr);
    lwo2_chunk_c chunk = open(c.bytes);
    EXPECT_EQ(chunk.getTag(), 0u) << c.what;
    EXPECT_EQ(chunk.getSize(), 0u) << c.what;
    EXPECT_FALSE(chunk.hasLeft()) << c.what;
    EXPECT_EQ(err.str(), "") << c.what;
  }
  // The pad byte present makes the odd size fit.
  EXPECT_EQ(open(std::string("FORM\0\0\0\x05LWO2x\0", 14)).getSize(), 5u);
  // A null pointer with length 0 is accepted and gives the same empty cursor, so an empty file
  // needs no special case in the caller.
  EXPECT_EQ(lwo2_chunk_c::openFile(nullptr, 0, FILE_NAME).getSize(), 0u);
}

TEST(Lwo2ChunkTest, WalksChildrenPastTheirPadBytes) {
  lwo2_writer_c w;
  w.chunk("PARN");
  w.chunk("ODD1").u1(7).end();
  w.chunk("EVEN").u2(0x1234).end();
  w.subChunk("SUB3").bytes("abc").end();
  w.subChunk("SUB2").u2(9).end();
  w.end();
  const std::string bytes = w.str();
  // The parent's size is 38: ODD1 takes 8 + 1 + 1 pad, EVEN 8 + 2, SUB3 6 + 3 + 1 pad, and SUB2 6
  // + 2. Forgetting a pad byte would put the next header one byte off and change its tag.
  lwo2_chunk_c parent = open(bytes);

  lwo2_chunk_c odd = parent.nextChunk();
  EXPECT_EQ(odd.getTag(), lwo2Tag("ODD1"));
  EXPECT_EQ(odd.getSize(), 1u);
  EXPECT_EQ(odd.readU1(), 7u);
  lwo2_chunk_c even = parent.nextChunk();
  EXPECT_EQ(even.getTag(), lwo2Tag("EVEN"));
  EXPECT_EQ(even.readU2(), 0x1234u);
  lwo2_chunk_c sub = parent.nextSubChunk();
  EXPECT_EQ(sub.getTag(), lwo2Tag("SUB3"));
  EXPECT_EQ(sub.getSize(), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sub.read(3)), 3), "abc");
  lwo2_chunk_c sub2 = parent.nextSubChunk();
  EXPECT_EQ(sub2.getTag(), lwo2Tag("SUB2"));
  EXPECT_EQ(sub2.readU2(), 9u);
  EXPECT_FALSE(parent.hasLeft());
  // Taking a child from a used-up parent is allowed and gives size 0, which is what a walking loop
  // stops on.
  EXPECT_EQ(parent.nextChunk().getSize(), 0u);
  // The file name reaches every child, for its messages.
  EXPECT_EQ(sub2.getFileName(), FILE_NAME);
}

TEST(Lwo2ChunkTest, SubChunkSizesUseBothBytes) {
  // A 2-byte size of 0x0103: the high byte counts, and the odd size brings its pad byte.
  lwo2_writer_c w;
  w.chunk("PARN");
  // 0x0103 is 259, so this child fills 6 + 259 + 1 = 266 bytes. Read as the low byte alone, the
  // size would be 3 and the next header would be looked for among the x's.
  w.subChunk("BIG ").bytes(std::string(0x103, 'x')).end();
  w.subChunk("NEXT").u2(5).end();
  w.end();
  const std::string bytes = w.str();
  lwo2_chunk_c parent = open(bytes);
  lwo2_chunk_c big = parent.nextSubChunk();
  EXPECT_EQ(big.getTag(), lwo2Tag("BIG "));
  EXPECT_EQ(big.getSize(), 0x103u);
  // Nothing was read from big, yet the parent already stands at NEXT: taking a child moves the
  // parent past all of it, whatever is later read from the child.
  lwo2_chunk_c next = parent.nextSubChunk();
  EXPECT_EQ(next.getTag(), lwo2Tag("NEXT"));
  EXPECT_EQ(next.readU2(), 5u);
}

TEST(Lwo2ChunkTest, AZeroLengthChildIsAChildOfSizeZero) {
  // A header that fits exactly is a child of its own tag and size 0, and the parent moves past it;
  // walks stop there all the same.
  struct case_c {
    const char* what;
    bool wide;
  } cases[] = {{"4-byte size", true}, {"2-byte size", false}};
  for (const case_c& c : cases) {
    lwo2_writer_c w;
    w.chunk("PARN");
    if (c.wide)
      w.chunk("NONE").end();
    else
      w.subChunk("NONE").end();
    w.end();
    const std::string bytes = w.str();
    lwo2_chunk_c parent = open(bytes);
    lwo2_chunk_c child = c.wide ? parent.nextChunk() : parent.nextSubChunk();
    // The tag is what tells this child from the cursor given when no child fits, since that one
    // has size 0 as well but tag 0.
    EXPECT_EQ(child.getTag(), lwo2Tag("NONE")) << c.what;
    EXPECT_EQ(child.getSize(), 0u) << c.what;
    EXPECT_FALSE(parent.hasLeft()) << c.what;
  }
}

TEST(Lwo2ChunkTest, AChildOverrunningItsParentEndsTheWalkSilently) {
  // Four bytes follow the 8-byte header where 16 are claimed. In the pad case the body is 11 bytes
  // and the child needs 12; the outer chunk's own pad byte comes next in the buffer but lies
  // outside the parent's size. The literals are split before "abcd" because those letters are hex
  // digits and would be swallowed by the escape.
  struct case_c {
    const char* what;
    std::string body;
    bool wide;
  } cases[] = {
      {"size beyond the parent", std::string("KID1\0\0\0\x10" "abcd", 12), true},
      {"pad byte beyond the parent", std::string("KID1\0\0\0\x03" "abc", 11), true},
      {"header cut short", std::string("KID1\0\0", 6), true},
      {"sub-chunk size beyond the parent", std::string("KID2\0\x09" "abcd", 10), false},
      {"sub-chunk header cut short", std::string("KID2\0", 5), false},
  };
  for (const case_c& c : cases) {
    stream_capture_c err(std::cerr);
    body_c b(c.body);
    const uint32_t left = b.chunk.getLeft();
    lwo2_chunk_c child = c.wide ? b.chunk.nextChunk() : b.chunk.nextSubChunk();
    EXPECT_EQ(child.getSize(), 0u) << c.what;
    EXPECT_EQ(child.getTag(), 0u) << c.what;
    EXPECT_EQ(b.chunk.getLeft(), left) << c.what << ": nothing is consumed";
    // A child that does not fit is not a failed read: the parent stays usable, unlike after a
    // value read past the end.
    EXPECT_FALSE(b.chunk.hasFailed()) << c.what;
    EXPECT_EQ(err.str(), "") << c.what;
  }
}

TEST(Lwo2ChunkTest, ReadsBigEndianPrimitives) {
  lwo2_writer_c w;
  // The one-byte value first puts the later ones at odd offsets, so the readers cannot rely on
  // alignment. The values add up to 29 bytes; the pad byte the writer adds is outside the size,
  // and hasLeft() is false without reading it.
  w.u1(0xAB).u2(0x1234).i2(-2).u4(0xDEADBEEF).f4(-1.5f).vec12(1.0f, 2.0f, 3.0f).id4("SURF");
  body_c b(w.str());
  EXPECT_EQ(b.chunk.readU1(), 0xABu);
  EXPECT_EQ(b.chunk.readU2(), 0x1234u);
  EXPECT_EQ(b.chunk.readI2(), -2);
  EXPECT_EQ(b.chunk.readU4(), 0xDEADBEEFu);
  EXPECT_EQ(b.chunk.readF4(), -1.5f);
  const vec3_c v = b.chunk.readVEC12();
  EXPECT_EQ(v.x, 1.0f);
  EXPECT_EQ(v.y, 2.0f);
  EXPECT_EQ(v.z, 3.0f);
  EXPECT_EQ(b.chunk.readID4(), lwo2Tag("SURF"));
  EXPECT_FALSE(b.chunk.hasLeft());
  EXPECT_FALSE(b.chunk.hasFailed());
  // The tag of "FORM" is its bytes as they stand.
  const uint8_t form[] = {0x46, 0x4F, 0x52, 0x4D};
  uint32_t inMemory;
  // The tag is compared in the machine's own byte order: on a little-endian machine "FORM" is
  // 0x4D524F46. Tags are therefore compared with lwo2Tag results, not with numbers written out by
  // hand.
  std::memcpy(&inMemory, form, 4);
  EXPECT_EQ(lwo2Tag("FORM"), inMemory);
}

TEST(Lwo2ChunkTest, ReadsVxIndicesOfBothWidths) {
  // A first byte of 0xFF marks the 4-byte form, whose index is the low 24 bits: FF 01 23 45 gives
  // 0x012345. The 2-byte form therefore ends at 0xFEFF.
  struct case_c {
    std::string bytes;
    uint32_t index;
    uint32_t width;
  } cases[] = {
      {std::string("\x00\x05", 2), 5, 2},
      {std::string("\xFE\xFF", 2), 0xFEFF, 2},
      {std::string("\xFF\x00\x00\x07", 4), 7, 4},
      {std::string("\xFF\x01\x23\x45", 4), 0x012345, 4},
      {std::string("\xFF\xFF\xFF\xFF", 4), 0xFFFFFF, 4},
  };
  for (const case_c& c : cases) {
    // Two spare bytes follow the index, so a reader that took the wrong width would leave a count
    // other than 2.
    body_c b(c.bytes + "zz");
    EXPECT_EQ(b.chunk.readVX(), c.index) << c.index;
    EXPECT_EQ(b.chunk.getLeft(), 2u) << c.index << ": read " << c.width << " bytes";
  }
  lwo2_writer_c w;
  // 0xFF00 has to be written in the 4-byte form, as its own first byte would be taken for the
  // marker. The 3 after it shows that the reader consumed all four bytes.
  w.vx(0xFF00).vx(3);
  body_c b(w.str());
  EXPECT_EQ(b.chunk.readVX(), 0xFF00u);
  EXPECT_EQ(b.chunk.readVX(), 3u);
}

TEST(Lwo2ChunkTest, ReadsTextsToTheirEvenLength) {
  // The length of 12 takes in the literal's own terminator after 'z'. The texts use 4, 4 and 2
  // bytes, leaving 8, 4 and 2: "ab" needs a pad byte after its terminator, "abc" does not, and an
  // empty text still takes two.
  body_c b(std::string("ab\0\0abc\0\0\0z", 12));
  EXPECT_EQ(b.chunk.readS0(), "ab");
  EXPECT_EQ(b.chunk.getLeft(), 8u);
  EXPECT_EQ(b.chunk.readS0(), "abc");
  EXPECT_EQ(b.chunk.getLeft(), 4u);
  EXPECT_EQ(b.chunk.readS0(), "");
  EXPECT_EQ(b.chunk.getLeft(), 2u);
  EXPECT_EQ(b.chunk.readU1(), 'z');

  // A text whose pad byte would be the chunk's own pad byte ends the chunk.
  stream_capture_c err(std::cerr);
  // Text and terminator make 5 bytes, and the sixth lies outside the chunk's size. The reader has
  // to stop at the end here instead of failing.
  body_c odd(std::string("name\0", 5));
  EXPECT_EQ(odd.chunk.readS0(), "name");
  EXPECT_FALSE(odd.chunk.hasLeft());
  EXPECT_FALSE(odd.chunk.hasFailed());
  EXPECT_EQ(err.str(), "");
}

TEST(Lwo2ChunkTest, ImageFileNamesLoseTheirVolumeAndUseBackslashes) {
  // The name is cut after its first colon only, so "a:b:c/d" keeps "b:c". A slash after the colon
  // stays and becomes a leading backslash.
  struct case_c {
    const char* stored;
    const char* read;
  } cases[] = {
      {"C:/maps/wood.png", "\\maps\\wood.png"},
      {"Images/wood.png", "Images\\wood.png"},
      {"Textures:skin/a.tga", "skin\\a.tga"},
      {"a:b:c/d", "b:c\\d"},
      {"plain.png", "plain.png"},
      {"", ""},
  };
  for (const case_c& c : cases) {
    lwo2_writer_c w;
    // The number after the name checks that the whole stored text was consumed, including the part
    // dropped from the result.
    w.s0(c.stored).u2(0x7777);
    body_c b(w.str());
    EXPECT_EQ(b.chunk.readImageFileName(), c.read) << c.stored;
    EXPECT_EQ(b.chunk.readU2(), 0x7777u) << c.stored;
  }
}

TEST(Lwo2ChunkTest, AReadPastTheEndWritesOneLineAndSpendsTheChunk) {
  // Lambdas without captures convert to plain function pointers, which lets each row choose its
  // own read. The VX starts with 0xFF and so wants 4 bytes of the 3 there; the vector wants 12 of
  // 10.
  struct case_c {
    const char* what;
    std::string body;
    void (*read)(lwo2_chunk_c&);
  } cases[] = {
      {"U4 of three bytes", "abc", [](lwo2_chunk_c& _c) { _c.readU4(); }},
      {"second word of a VX", std::string("\xFF\x01\x23", 3), [](lwo2_chunk_c& _c) { _c.readVX(); }},
      {"S0 without a terminator", "abcd", [](lwo2_chunk_c& _c) { _c.readS0(); }},
      {"S0 with nothing left", "ab", [](lwo2_chunk_c& _c) { _c.readU2(); _c.readS0(); }},
      {"VEC12 cut short", std::string(10, '\0'), [](lwo2_chunk_c& _c) { _c.readVEC12(); }},
      {"skip beyond the end", "ab", [](lwo2_chunk_c& _c) { _c.skip(3); }},
  };
  for (const case_c& c : cases) {
    stream_capture_c err(std::cerr);
    body_c b(c.body);
    c.read(b.chunk);
    EXPECT_TRUE(b.chunk.hasFailed()) << c.what;
    EXPECT_FALSE(b.chunk.hasLeft()) << c.what;
    // Later reads yield nothing and write nothing more.
    EXPECT_EQ(b.chunk.readU2(), 0u) << c.what;
    EXPECT_EQ(b.chunk.readS0(), "") << c.what;
    EXPECT_EQ(b.chunk.nextChunk().getSize(), 0u) << c.what;
    // Compared after the extra reads, so the single line also proves that a failed cursor stays
    // quiet.
    EXPECT_EQ(err.str(), endOfFileLine()) << c.what;
  }
  // The values read past the end are zero, not bytes beyond the chunk.
  stream_capture_c err(std::cerr);
  // The chunk's size is 2 but four bytes follow the header. A reader that checked against the
  // buffer instead of the chunk would return 0x12345678.
  const std::string bytes = std::string("TEST\0\0\0\x02\x12\x34\x56\x78", 12);
  lwo2_chunk_c c = open(bytes);
  EXPECT_EQ(c.readU4(), 0u);
  EXPECT_EQ(c.readVEC12().x, 0.0f);
  EXPECT_EQ(err.str(), endOfFileLine());

  // A VEC12 that ends past the chunk yields no part of the vector either.
  stream_capture_c err2(std::cerr);
  lwo2_writer_c w;
  // Ten bytes hold two whole floats, yet x and y must come out as 0: the vector is read whole or
  // not at all.
  w.f4(1.5f).f4(2.5f).u2(0x4040);
  body_c cut(w.str());
  const vec3_c v = cut.chunk.readVEC12();
  EXPECT_EQ(v.x, 0.0f);
  EXPECT_EQ(v.y, 0.0f);
  EXPECT_EQ(v.z, 0.0f);
  EXPECT_EQ(err2.str(), endOfFileLine());
}

}  // namespace lwo2_chunk_cases
}  // namespace
