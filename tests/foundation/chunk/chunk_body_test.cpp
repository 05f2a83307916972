// Reading sibling chunks that share a tag one after another, and a chunk's body handed out as a
// file of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/chunk/chunk_saver.h"
#include "tests/foundation/chunk/chunk_bytes.h"

namespace {

using namespace chunk_bytes;

struct reader_s {
  explicit reader_s(const std::string& _bytes) : bytes(_bytes) {
    EXPECT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, bytes.data(), static_cast<uint32_t>(bytes.size())));
  }
  std::string bytes;
  CChunkSaver saver;
};

// The values of the "item" chunks read with beginNextChunk, at most _tries of them.
std::vector<uint32_t> items(CChunkSaver& _saver, int _tries) {
  std::vector<uint32_t> values;
  for (int i = 0; i < _tries; ++i) {
    const bool found = _saver.beginNextChunk("item");
    if (found) {
      uint32_t v = 0;
      _saver.valueOf("valu", v);
      values.push_back(v);
    }
    _saver.endChunk();
  }
  return values;
}

std::string item(uint32_t _v) { return chunk("item", chunk("valu", u32(_v)) + chunk("pad ", "xyz")); }

}  // namespace

TEST(ChunkSiblings, ChunksOfOneTagAreTakenOnceEachInOrder) {
  reader_s r(chunk("list", chunk("cnt ", u32(3)) + item(1) + chunk("note", "n") + item(2) + item(3)));
  ASSERT_TRUE(r.saver.beginChunk("list"));
  EXPECT_EQ(items(r.saver, 10), (std::vector<uint32_t>{1, 2, 3}));
  r.saver.endChunk();
  EXPECT_EQ(r.saver.getDepth(), -1);
}

TEST(ChunkSiblings, AValueReadShortOfItsChunkDoesNotHideTheNextSibling) {
  // "cnt " holds eight bytes of which four are read: the stream stands inside it.
  reader_s r(chunk("list", chunk("cnt ", u32(2) + u32(0xABCDEF)) + item(7) + item(8)));
  ASSERT_TRUE(r.saver.beginChunk("list"));
  uint32_t count = 0;
  r.saver.valueOf("cnt ", count);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(items(r.saver, 3), (std::vector<uint32_t>{7, 8}));
  r.saver.endChunk();
}

TEST(ChunkSiblings, NothingIsFoundInsideAMissingChunkOrOutsideTheParent) {
  reader_s r(chunk("list", item(1)) + item(99));
  EXPECT_FALSE(r.saver.beginChunk("none"));
  EXPECT_FALSE(r.saver.beginNextChunk("item"));
  r.saver.endChunk();
  r.saver.endChunk();
  ASSERT_TRUE(r.saver.beginChunk("list"));
  EXPECT_EQ(items(r.saver, 5), (std::vector<uint32_t>{1}));
  r.saver.endChunk();
  EXPECT_EQ(r.saver.getDepth(), -1);
}

TEST(ChunkSiblings, WritingIsBeginChunk) {
  CChunkSaver w;
  ASSERT_TRUE(w.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
  EXPECT_TRUE(w.beginNextChunk("item"));
  w.endChunk();
  ofs_file_c* out = w.getOutputFile();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->data()), out->size()), chunk("item", ""));
  EXPECT_EQ(w.openChunkBody(), nullptr);
}

TEST(ChunkBody, HoldsTheBodyAndNothingAfterIt) {
  // The body starts at offset 17: an aligned int32 read there is padded to offset 20, as in the
  // stream.
  const std::string lead = chunk("hdr ", "x");
  {
    reader_s r(lead + chunk("blob", std::string(3, '\0') + u32(0x11223344)) + chunk("next", u32(5)));
    ASSERT_TRUE(r.saver.beginChunk("blob"));
    std::unique_ptr<ifs_file_c> body = r.saver.openChunkBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->tell() % 8, 17 % 8);
    int32_t value = 0;
    *body >> value;
    EXPECT_EQ(value, 0x11223344);
    r.saver.endChunk();
  }
  {
    // Here the padded int32 would take its last byte from the next chunk: it reads as zero.
    reader_s r(lead + chunk("blob", std::string(3, '\0') + "abc") + chunk("next", u32(5)));
    ASSERT_TRUE(r.saver.beginChunk("blob"));
    std::unique_ptr<ifs_file_c> body = r.saver.openChunkBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->size() - body->tell(), 6);
    int32_t value = -1;
    *body >> value;
    EXPECT_EQ(value, 0);
    r.saver.endChunk();
    // The stream itself goes on after the chunk.
    uint32_t next = 0;
    r.saver.valueOf("next", next);
    EXPECT_EQ(next, 5u);
  }
}

TEST(ChunkBody, KeepsTheStreamAlignment) {
  for (size_t lead = 0; lead < 8; ++lead) {
    SCOPED_TRACE(lead);
    const std::string blob = chunk("blob", u32(42) + u32(43));
    reader_s r(lead == 0 ? blob : chunk("pad ", std::string(lead, '\0')) + blob);
    ASSERT_TRUE(r.saver.beginChunk("blob"));
    std::unique_ptr<ifs_file_c> body = r.saver.openChunkBody();
    ASSERT_NE(body, nullptr);
    const uint32_t start = static_cast<uint32_t>(lead == 0 ? 8 : 16 + lead);
    EXPECT_EQ(uint32_t(body->tell()) % 8, start % 8);
    // Bytes up to the body's length are the body's.
    std::string copy(8, '\0');
    EXPECT_EQ(body->read(&copy[0], 100), 8);
    EXPECT_EQ(copy, u32(42) + u32(43));
    r.saver.endChunk();
  }
}

TEST(ChunkBody, ALengthPastTheFileIsCutAtItsEnd) {
  std::string bytes = "blob" + u32(1000) + "abc";
  reader_s r(bytes);
  ASSERT_TRUE(r.saver.beginChunk("blob"));
  std::unique_ptr<ifs_file_c> body = r.saver.openChunkBody();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->size() - body->tell(), 3);
  r.saver.endChunk();
}

TEST(ChunkBody, NoneOutsideAFoundChunk) {
  reader_s r(chunk("blob", "") + chunk("more", "x"));
  EXPECT_EQ(r.saver.openChunkBody(), nullptr);
  EXPECT_FALSE(r.saver.beginChunk("none"));
  EXPECT_EQ(r.saver.openChunkBody(), nullptr);
  r.saver.endChunk();
  ASSERT_TRUE(r.saver.beginChunk("blob"));
  std::unique_ptr<ifs_file_c> empty = r.saver.openChunkBody();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->tell(), empty->size());
  r.saver.endChunk();
}
