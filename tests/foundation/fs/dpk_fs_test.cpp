#include <gtest/gtest.h>


#include <cstring>
#include <random>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/dpk_fs.h"
#include "foundation/fs/multi_fs.h"
#include "foundation/fs/win32_fs.h"
#include "tests/foundation/fs/pack_builder.h"
#include "tests/foundation/fs/test_support.h"
#include "tests/foundation/stream_capture.h"
#include "tests/peak_memory.h"

namespace {

std::string noise(size_t _size, unsigned _seed) {
  std::mt19937 gen(_seed);
  std::string out(_size, '\0');
  // Text-like bytes compress well but not to nothing.
  for (char& c : out) c = static_cast<char>('a' + gen() % 7);
  return out;
}

std::string readWhole(vfs_c& _fs, const char* _name) {
  int h = _fs.open(_name, mode_read);
  std::string out(static_cast<size_t>(_fs.size(h)), '\0');
  int got = out.empty() ? 0 : _fs.read(h, &out[0], static_cast<int>(out.size()));
  _fs.close(h);
  out.resize(static_cast<size_t>(got));
  return out;
}

class PackTest : public ::testing::Test {
protected:
  memory_fs_c base;
  const std::string big = noise(100000, 1);
  const std::string other = noise(50000, 2);

  void SetUp() override {
    pack_builder_c b;
    b.add("config.lua", "app_name = 'x'\n")
        .add("levels\\Loaders.lua", big, true, 3)
        .add("levels\\LOADERS.lua", "second of that name")
        .add("models\\jet.bin", other, true)
        .add("empty.txt", "")
        .add("empty.z", "", true, 7);
    base.files["data"] = b.build();
  }
};

TEST_F(PackTest, EntriesReadByteExact) {
  dpk_fs_c pack("data", &base);
  EXPECT_EQ(pack.getEntryCount(), 6);
  EXPECT_EQ(readWhole(pack, "config.lua"), "app_name = 'x'\n");
  EXPECT_TRUE(readWhole(pack, "levels\\Loaders.lua") == big);
  EXPECT_TRUE(readWhole(pack, "models/jet.bin") == other);
  EXPECT_EQ(readWhole(pack, "empty.txt"), "");
  EXPECT_EQ(readWhole(pack, "empty.z"), "");
}

TEST_F(PackTest, NamesIgnoreCaseAndSeparatorsAndTheFirstMatchWins) {
  dpk_fs_c pack("data", &base);
  for (const char* name : {"levels/loaders.lua", "LEVELS\\LOADERS.LUA", "./levels/x/../Loaders.lua"})
    EXPECT_TRUE(readWhole(pack, name) == big) << name;
  EXPECT_EQ(fsErrorCodeOf([&] { pack.open("levels/missing.lua", mode_read); }), 2);
}

TEST_F(PackTest, OpenWithWriteModeStillReads) {
  dpk_fs_c pack("data", &base);
  int h = pack.open("config.lua", mode_write);
  char buffer[4];
  EXPECT_EQ(pack.write(h, "abcd", 4), 0);
  EXPECT_EQ(pack.read(h, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "app_");
  pack.close(h);
}

TEST_F(PackTest, SizeTellSeekAndReadingBeyondTheContent) {
  dpk_fs_c pack("data", &base);
  int h = pack.open("models/jet.bin", mode_read);
  EXPECT_EQ(pack.size(h), 50000);  // the content length, not the stored size
  std::string out(60000, '\0');
  EXPECT_EQ(pack.read(h, &out[0], 10), 10);
  EXPECT_EQ(pack.tell(h), 10);
  EXPECT_EQ(pack.seek(h, 0, 0), 10);  // no movement
  EXPECT_EQ(pack.read(h, &out[10], 60000 - 10), 50000 - 10);
  EXPECT_TRUE(out.substr(0, 50000) == other);
  EXPECT_EQ(pack.read(h, &out[0], 10), 0);
  EXPECT_EQ(pack.read(h, &out[0], 0), 0);
  pack.close(h);
  pack.close(h);  // unknown handles are ignored
  EXPECT_EQ(pack.size(h), 0);
  EXPECT_EQ(pack.tell(h), 0);
  EXPECT_EQ(pack.read(h, &out[0], 1), 0);
}

// A stored entry counts what it has delivered, as a compressed one does.
TEST_F(PackTest, TellOfAStoredEntry) {
  dpk_fs_c pack("data", &base);
  int h = pack.open("config.lua", mode_read);
  EXPECT_EQ(pack.tell(h), 0);
  char buffer[64];
  EXPECT_EQ(pack.read(h, buffer, 4), 4);
  EXPECT_EQ(pack.tell(h), 4);
  EXPECT_EQ(pack.read(h, buffer, 64), 11);
  EXPECT_EQ(pack.tell(h), 15);
  EXPECT_EQ(pack.read(h, buffer, 64), 0);
  EXPECT_EQ(pack.tell(h), 15);
  pack.close(h);
}

TEST_F(PackTest, PiecesAndAlternatingEntriesStayCorrect) {
  dpk_fs_c pack("data", &base);
  int a = pack.open("levels/loaders.lua", mode_read);
  int b = pack.open("models/jet.bin", mode_read);
  int c = pack.open("models/jet.bin", mode_read);  // a second opening has its own state
  EXPECT_NE(b, c);
  std::string ra, rb, rc;
  const int pieces[] = {1, 7, 333, 4096, 16384, 20000, 3};
  for (int round = 0; round < 40; ++round) {
    int n = pieces[round % 7];
    std::string buffer(static_cast<size_t>(n), '\0');
    ra.append(buffer.data(), static_cast<size_t>(pack.read(a, &buffer[0], n)));
    rb.append(buffer.data(), static_cast<size_t>(pack.read(b, &buffer[0], n)));
    if (round % 3 == 0) rc.append(buffer.data(), static_cast<size_t>(pack.read(c, &buffer[0], n)));
  }
  std::string rest(100000, '\0');
  rc.append(rest.data(), static_cast<size_t>(pack.read(c, &rest[0], 100000)));
  EXPECT_TRUE(ra == big);
  EXPECT_TRUE(rb == other);
  EXPECT_TRUE(rc == other);
  pack.close(a);
  pack.close(b);
  pack.close(c);
}

TEST_F(PackTest, StoredEntriesReadInPieces) {
  dpk_fs_c pack("data", &base);
  int h = pack.open("config.lua", mode_read);
  std::string out;
  char buffer[4];
  int n;
  while ((n = pack.read(h, buffer, 4)) > 0) out.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(out, "app_name = 'x'\n");
  pack.close(h);
}

TEST_F(PackTest, UnionOfPacksAndFoldersReadsFromTheFirstThatHasTheName) {
  scratch_folder_c dir;
  pack_builder_c second;
  second.add("config.lua", "from data2", true);
  base.files["data2"] = second.build();
  dpk_fs_c data2("data2", &base);
  dpk_fs_c data("data", &base);
  win32_fs_c folders;
  dir.writeFile("Levels/Extra.lua", "from folder");
  vfs_c* members[] = {&data2, &data, &folders};
  multi_fs_c all(members, 3);
  EXPECT_EQ(readWhole(all, "config.lua"), "from data2");
  EXPECT_TRUE(readWhole(all, "levels\\loaders.lua") == big);
  EXPECT_EQ(readWhole(all, (dir.path() + "\\levels\\extra.lua").c_str()), "from folder");

  ibuf_file_c whole("Models\\Jet.bin", &all);
  EXPECT_TRUE(toText(whole) == other);
}

TEST(PackHeader, ErrorsGiveTheirKinds) {
  pack_builder_c b;
  b.add("a", "content");
  const std::string good = b.build();
  memory_fs_c base;
  auto codeOf = [&](const std::string& _image) {
    base.files["p"] = _image;
    return fsErrorCodeOf([&] { dpk_fs_c pack("p", &base); });
  };

  EXPECT_EQ(codeOf(good), 0);
  EXPECT_EQ(codeOf(good.substr(0, 15)), 38);  // short header
  std::string wrongMagic = good;
  wrongMagic[3] = '3';
  EXPECT_EQ(codeOf(wrongMagic), 11);
  std::string claimsMore = good;
  pack_builder_c::putU32(claimsMore, 4, static_cast<uint32_t>(good.size() + 1));
  EXPECT_EQ(codeOf(claimsMore), 38);
  EXPECT_EQ(codeOf(good + "trailing bytes"), 0);  // a file longer than the pack is accepted
  std::string noDirectory = good;
  pack_builder_c::putU32(noDirectory, 8, 0);
  EXPECT_EQ(codeOf(noDirectory), 2);
  std::string noEntries = good;
  pack_builder_c::putU32(noEntries, 12, 0);
  EXPECT_EQ(codeOf(noEntries), 2);
  std::string shortDirectory = good;
  pack_builder_c::putU32(shortDirectory, 4, 16);
  pack_builder_c::putU32(shortDirectory, 8, 0x7FFFFFF0);
  EXPECT_EQ(codeOf(shortDirectory), 2);
  EXPECT_EQ(fsErrorCodeOf([&] { dpk_fs_c pack("missing", &base); }), 2);
  EXPECT_EQ(fsErrorCodeOf([&] { dpk_fs_c pack("p", nullptr); }), -1);
  EXPECT_EQ(base.openCount(), 0);  // the pack is closed after every failure
}

// A header may claim less than the file holds: the pack opens and its entries read whole, since
// their data is bounded by the file, not by the claim. Data past the file is still refused.
TEST(PackHeader, ShortClaimsAreAcceptedAndEntriesBoundedByTheFile) {
  pack_builder_c b;
  b.add("a", "content").add("b", noise(3000, 7), true);
  const std::string good = b.build();
  memory_fs_c base;
  for (uint32_t claim : {uint32_t(good.size() - 1), uint32_t(16), uint32_t(0)}) {
    std::string image = good;
    pack_builder_c::putU32(image, 4, claim);
    base.files["p"] = image;
    EXPECT_EQ(fsErrorCodeOf([&] {
                dpk_fs_c pack("p", &base);
                EXPECT_EQ(readWhole(pack, "a"), "content");
                EXPECT_TRUE(readWhole(pack, "b") == noise(3000, 7));
              }),
              0)
        << claim;
  }
  std::string cut = good.substr(0, good.size() - 1);
  pack_builder_c::putU32(cut, 4, 16);
  base.files["p"] = cut;
  EXPECT_EQ(fsErrorCodeOf([&] { dpk_fs_c pack("p", &base); }), 11);
  EXPECT_EQ(base.openCount(), 0);
}

TEST(PackDirectory, DamageIsBadFormatNeverAnOutOfBoundsRead) {
  pack_builder_c b;
  b.add("first", "1234").add("second", "abcdef", true);
  const std::string good = b.build();
  const size_t second = 16 + 16 + 6;  // offset of the second entry
  memory_fs_c base;
  auto codeOf = [&](size_t _at, uint32_t _value) {
    std::string image = good;
    pack_builder_c::putU32(image, _at, _value);
    base.files["p"] = image;
    return fsErrorCodeOf([&] { dpk_fs_c pack("p", &base); });
  };
  EXPECT_EQ(codeOf(16, 0), 11);                         // entry length 0 would never advance
  EXPECT_EQ(codeOf(16, 10), 11);                        // shorter than an entry header
  EXPECT_EQ(codeOf(second, 1000), 11);                  // runs past the directory
  EXPECT_EQ(codeOf(12, 3), 11);                         // more entries than the directory holds
  EXPECT_EQ(codeOf(second + 12, 0xFFFFFFF0u), 11);      // data offset outside the pack
  EXPECT_EQ(codeOf(second + 8, 0x7FFFFFFFu), 11);       // stored size outside the pack
  std::string noNul = good;
  for (size_t i = second + 16; i < good.size(); ++i)
    if (i < 16 + 38 + 23) noNul[i] = 'x';
  base.files["p"] = noNul;
  EXPECT_EQ(fsErrorCodeOf([&] { dpk_fs_c pack("p", &base); }), 11);  // name without its NUL
}

TEST(PackData, DamagedCompressedEntryDeliversWhatInflatedBeforeTheDamage) {
  const std::string content = noise(200000, 3);
  pack_builder_c b;
  b.add("x", content, true, 0, 0);  // level 0: a zlib stream of stored blocks
  std::string image = b.build();
  const size_t dataStart = 16 + 16 + 2;
  // Break the length check of the second block: zlib reports the damage there.
  auto u16 = [&](size_t _at) { return size_t(uint8_t(image[_at])) | size_t(uint8_t(image[_at + 1])) << 8; };
  const size_t firstBlock = u16(dataStart + 2 + 1);
  const size_t second = dataStart + 2 + 5 + firstBlock;
  ASSERT_LT(second + 5, image.size());
  image[second + 3] ^= 0x55;
  memory_fs_c base;
  base.files["p"] = image;
  dpk_fs_c pack("p", &base);
  int h = pack.open("x", mode_read);
  std::string out(content.size(), '\0');
  int got = pack.read(h, &out[0], static_cast<int>(out.size()));
  EXPECT_EQ(got, static_cast<int>(firstBlock));
  EXPECT_TRUE(out.compare(0, firstBlock, content, 0, firstBlock) == 0);
  EXPECT_EQ(pack.read(h, &out[0], 100), 0);
  pack.close(h);

  // The whole-file load keeps the delivered length.
  ibuf_file_c whole("x", &pack);
  EXPECT_EQ(whole.size(), got);
}

TEST(PackData, TruncatedStreamDeliversAShortRead) {
  const std::string content = noise(50000, 4);
  pack_builder_c b;
  b.add("x", content, true);
  std::string image = b.build();
  // The entry claims its full stored size, but the pack ends early: the directory check refuses.
  memory_fs_c base;
  base.files["p"] = image.substr(0, image.size() - 100);
  pack_builder_c::putU32(base.files["p"], 4, static_cast<uint32_t>(image.size() - 100));
  EXPECT_EQ(fsErrorCodeOf([&] { dpk_fs_c pack("p", &base); }), 11);
}

// A pack name in generic form (`/` between folders).
std::string toGenericForTest(std::string _name) {
  for (char& c : _name)
    if (c == '\\') c = '/';
  return _name;
}

// A pack of one compressed entry whose directory claims _claim bytes of content.
std::string claimingPack(const std::string& _content, uint32_t _claim, int _level = 6,
                         const std::string& _name = "levels\\xy.lua") {
  pack_builder_c b;
  b.add(_name, _content, true, 0, _level);
  std::string image = b.build();
  pack_builder_c::putU32(image, 16 + 4, _claim);
  return image;
}

// A 60-byte pack whose one entry claims almost 2 GB: the entry is left out with a line naming the
// pack and the entry, and loading it whole costs no memory; the file system goes on to its next
// member.
TEST(PackClaims, AnEntryClaimingMoreThanItsStoredBytesCanHoldIsLeftOut) {
  memory_fs_c base;
  base.files["data"] = claimingPack("x = 1\n", 0x7FFFFFF0u);
  ASSERT_EQ(base.files["data"].size(), 60u);
  base.files["levels\\xy.lua"] = "from the folder";
  const peak_memory_c memory;
  error_capture_c errors;
  dpk_fs_c pack("data", &base);
  EXPECT_EQ(errors.str(),
            "data: entry \"levels\\xy.lua\" claims 2147483632 bytes, more than its 14 stored bytes can hold; it is "
            "left out\n");
  EXPECT_EQ(fsErrorCodeOf([&] { ibuf_file_c whole("levels/xy.lua", &pack); }), 2);
  vfs_c* members[] = {&pack, &base};
  multi_fs_c both(members, 2);
  ibuf_file_c whole("levels/xy.lua", &both);
  EXPECT_EQ(toText(whole), "from the folder");
  EXPECT_LT(memory.used(), 300L << 20);
}

// The bound is the stored size times 1032 (the most a deflate stream inflates to per byte) and the
// largest read: 14 stored bytes may claim 14448 but not 14449. A megabyte of zeros compressed at
// level 9 (about 1000 to 1) is a real entry and reads whole.
TEST(PackClaims, TheBoundIsWhatTheStoredBytesCanInflateTo) {
  for (uint32_t claim : {14448u, 14449u, 0x80000000u}) {
    SCOPED_TRACE(claim);
    memory_fs_c base;
    base.files["data"] = claimingPack("x = 1\n", claim);
    error_capture_c errors;
    dpk_fs_c pack("data", &base);
    const bool kept = claim <= 14448u;
    EXPECT_EQ(errors.lines(), kept ? 0 : 1) << errors.str();
    if (kept) {
      ibuf_file_c whole("levels/xy.lua", &pack);
      EXPECT_EQ(toText(whole), "x = 1\n");  // what the stream inflates to, not the claim
    } else {
      EXPECT_EQ(fsErrorCodeOf([&] { pack.open("levels/xy.lua", mode_read); }), 2);
    }
  }
  const std::string zeros(1000000, '\0');
  memory_fs_c base;
  base.files["data"] = claimingPack(zeros, uint32_t(zeros.size()), 9);
  dpk_fs_c pack("data", &base);
  EXPECT_EQ(toText(ibuf_file_c("levels/xy.lua", &pack)), zeros);
}

// Stored bytes enough to inflate past 2 GB (2.1 MB that do not compress): a claim of 2 GB is
// within the ratio but beyond what one read can deliver, and the entry is left out all the same.
TEST(PackClaims, AClaimBeyondTheLargestReadIsLeftOut) {
  std::string noise(2100000, '\0');
  std::mt19937 random(117);
  for (char& c : noise) c = static_cast<char>(random());
  memory_fs_c base;
  base.files["data"] = claimingPack(noise, 0x80000000u);
  error_capture_c errors;
  dpk_fs_c pack("data", &base);
  EXPECT_NE(std::string::npos, errors.str().find("data: entry \"levels\\xy.lua\" claims 2147483648 bytes")) << errors.str();
  EXPECT_EQ(fsErrorCodeOf([&] { pack.open("levels/xy.lua", mode_read); }), 2);
}

// Bytes that do not compress: their stored size is their size.
std::string randomBytes(size_t _size, unsigned _seed) {
  std::string out(_size, '\0');
  std::mt19937 random(_seed);
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

// A claim within what the stored bytes can inflate to is still bounded by what the game reads of
// that kind: 16 MB for a script, 384 MB for an image, 64 MB for anything else. The 2 MB pack whose
// "config.lua" claims 2 GB is left out with a line naming the bound, and loading the name whole
// costs no memory; each bound itself is kept (it opens), one byte more is left out.
TEST(PackClaims, WhatAnEntryMayClaimIsBoundedByItsKind) {
  struct case_s {
    const char* name;
    size_t stored;
    uint32_t claim;
    bool kept;
  };
  const case_s cases[] = {
      {"config.lua", 2100000, 2000000000u, false},
      {"levels\\a.LUA", 20000, 16u << 20, true},
      {"levels\\a.lua", 20000, (16u << 20) + 1, false},
      {"t.PNG", 400000, 384u << 20, true},
      {"t.dds", 400000, (384u << 20) + 1, false},
      // Level music of 6 min 20 s and more, stereo at 44.1 kHz: a sound may be 256 MB.
      {"s.wav", 70000, (64u << 20) + 1, true},
      {"sounds\\s.WAV", 270000, 256u << 20, true},
      {"s.ogg", 270000, (256u << 20) + 1, false},
      {"s.aiff", 270000, 256u << 20, true},
      {"s.aif", 270000, (256u << 20) + 1, false},
      {"s.aifc", 270000, (256u << 20) + 1, false},
      {"s.au", 270000, (256u << 20) + 1, false},
      {"levels\\x.png.lua", 70000, (16u << 20) + 1, false},
      {"s.bin", 70000, 64u << 20, true},
      {"s.wav.bin", 70000, (64u << 20) + 1, false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " claiming " + std::to_string(c.claim));
    memory_fs_c base;
    base.files["data"] = claimingPack(randomBytes(c.stored, 5), c.claim, 0, c.name);
    const peak_memory_c memory;
    error_capture_c errors;
    dpk_fs_c pack("data", &base);
    const std::string generic = toGenericForTest(c.name);
    if (c.kept) {
      EXPECT_EQ(errors.lines(), 0) << errors.str();
      const int handle = pack.open(generic.c_str(), mode_read);
      EXPECT_EQ(pack.size(handle), int(c.claim));
      pack.close(handle);
      continue;
    }
    const uint32_t bound = dpk_fs_c::maxEntryClaim(c.name);
    EXPECT_EQ(errors.str(), "data: entry \"" + std::string(c.name) + "\" claims " + std::to_string(c.claim) +
                                " bytes, more than the " + std::to_string(bound) +
                                " bytes a file of its kind may hold; it is left out\n");
    EXPECT_EQ(fsErrorCodeOf([&] { ibuf_file_c whole(generic, &pack); }), 2);
    EXPECT_LT(memory.used(), 300L << 20);
  }
}

// Many refused entries: eight lines name them, one line counts the rest.
TEST(PackClaims, RefusalLinesAreBounded) {
  pack_builder_c b;
  for (int i = 0; i < 20; ++i) b.add("e" + std::to_string(i), "abc", true);
  std::string image = b.build();
  size_t at = 16;
  for (int i = 0; i < 20; ++i) {
    pack_builder_c::putU32(image, at + 4, 0x10000000u);
    at += 16 + (i < 10 ? 3 : 4);
  }
  memory_fs_c base;
  base.files["p"] = image;
  error_capture_c errors;
  dpk_fs_c pack("p", &base);
  EXPECT_EQ(errors.lines(), 9) << errors.str();
  EXPECT_NE(std::string::npos, errors.str().find("p: entry \"e7\" claims 268435456 bytes")) << errors.str();
  EXPECT_EQ(std::string::npos, errors.str().find("\"e8\"")) << errors.str();
  EXPECT_NE(std::string::npos, errors.str().find("p: 12 more entries claim more than they can hold")) << errors.str();
}

}  // namespace

namespace {

// A pack of _count empty stored entries named "e0", "e1" ... (directories of 19 bytes and more):
// built here rather than with the builder, which would hold a string per entry.
std::string packOfEmptyEntries(uint32_t _count, size_t _nameBytes = 0) {
  std::string directory;
  for (uint32_t n = 0; n < _count; ++n) {
    std::string name = "e" + std::to_string(n);
    if (name.size() < _nameBytes) name.resize(_nameBytes, 'x');
    const size_t length = 16 + name.size() + 1;
    const size_t at = directory.size();
    directory.resize(at + length, '\0');
    pack_builder_c::putU32(directory, at, uint32_t(length));
    directory.replace(at + 16, name.size(), name);
  }
  std::string out(16, '\0');
  pack_builder_c::putU32(out, 0, dpk_fs_c::magic);
  pack_builder_c::putU32(out, 4, uint32_t(16 + directory.size()));
  pack_builder_c::putU32(out, 8, uint32_t(directory.size()));
  pack_builder_c::putU32(out, 12, _count);
  // Every entry's data: none, at the end of the directory.
  for (size_t at = 0, n = 0; n < _count; ++n) {
    pack_builder_c::putU32(directory, at + 12, uint32_t(16 + directory.size()));
    at += size_t(uint8_t(directory[at])) | size_t(uint8_t(directory[at + 1])) << 8 |
          size_t(uint8_t(directory[at + 2])) << 16;
  }
  return out + directory;
}

}  // namespace

// The directory is kept as entries and an index of their names, several times its bytes: a pack of
// at most 262144 entries and a directory of at most 16 MiB is read; one past either is refused
// whole from its header, before its directory is read, with an error naming the pack and the
// bound. 262144 entries of 24 bytes (up to "e262143") open and read.
TEST(PackDirectory, EntriesAndDirectoryBytesAreBounded) {
  ASSERT_EQ(262144u, dpk_fs_c::maxEntries);
  ASSERT_EQ(uint32_t(16) << 20, dpk_fs_c::maxDirectoryBytes);
  memory_fs_c base;
  base.files["p"] = packOfEmptyEntries(262144);
  {
    const peak_memory_c peak;
    dpk_fs_c pack("p", &base);
    EXPECT_EQ(readWhole(pack, "e262143"), "");
    EXPECT_LT(peak.used(), 128L << 20);
  }
  struct row_s {
    uint32_t count;
    size_t nameBytes;
    const char* bound;
  } const rows[] = {
      {262145, 0, "262145 entries, more than the 262144"},
      // Four entries of 4 MiB names: 16 MiB and 68 bytes of directory.
      {4, size_t(4) << 20, "16777284 bytes of directory, more than the 16777216"},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.count);
    base.files["p"] = packOfEmptyEntries(row.count, row.nameBytes);
    try {
      dpk_fs_c pack("p", &base);
      ADD_FAILURE() << "the pack opened";
    } catch (const boost::filesystem::filesystem_error& _error) {
      const std::string text = _error.what();
      EXPECT_NE(std::string::npos, text.find(row.bound)) << text;
      EXPECT_NE(std::string::npos, text.find("\"p\"")) << text;
    }
    EXPECT_EQ(base.openCount(), 0);
  }
}
