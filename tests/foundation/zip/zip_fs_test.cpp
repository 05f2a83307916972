// Zip archives as file systems: members written one at a time through another file system and
// read back several at once; damaged archives; archives on a base that cannot seek.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/dpk_fs.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/fs/zip_fs.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/foundation/fs/pack_builder.h"
#include "tests/foundation/fs/test_support.h"

namespace {

// Exercises zip archives that live on another file system, mostly one in memory so that tests can
// inspect or damage the archive's bytes. The usual path is to write members through a zip opened
// for writing, let its destructor or finish() complete the archive, then open it again for reading
// and compare. Members are written strictly one after another, so this helper closes its handle
// before returning, whereas several can be open at once for reading. Failures are compared as file
// system error codes, or as short reads once a member is open.
void writeMember(zip_fs_c& _zip, const char* _name, const std::string& _content) {
  int h = _zip.open(_name, mode_write);
  ASSERT_NE(h, 0);
  ASSERT_EQ(_zip.write(h, _content.data(), static_cast<int>(_content.size())), static_cast<int>(_content.size()));
  _zip.close(h);
}

// Makes one read of the member's full size from the current position and keeps only what was
// delivered. A member already partly read therefore gives its remainder, and a failed read gives
// an empty string.
std::string readAll(vfs_c& _fs, int _handle) {
  std::string out(static_cast<size_t>(_fs.size(_handle)), '\0');
  int got = out.empty() ? 0 : _fs.read(_handle, &out[0], static_cast<int>(out.size()));
  out.resize(static_cast<size_t>(got > 0 ? got : 0));
  return out;
}

// An archive "save.zip" in _base holding the given members.
void buildArchive(memory_fs_c& _base, const std::vector<std::pair<std::string, std::string>>& _members) {
  zip_fs_c zip("save.zip", zip_fs_c::zip_write, nullptr, &_base);
  for (const auto& m : _members) writeMember(zip, m.first.c_str(), m.second);
}

const std::string longText(5000, 'q');

// Bytes that do not compress, so that damage lands inside the member's data.
std::string noise(size_t _size) {
  std::string out(_size, '\0');
  // The fixed start value makes the bytes the same in every run, so a failure can be repeated.
  uint32_t x = 12345;
  for (char& c : out) {
    x = x * 1103515245u + 12345u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(x >> 24);
  }
  return out;
}

}  // namespace

TEST(ZipFs, MembersWrittenOneAtATimeAreReadBackTogetherIgnoringCase) {
  memory_fs_c base;
  buildArchive(base, {{"Game/State.txt", "state text"}, {"game\\script.bin", longText}});
  // The zip object inside buildArchive is gone by now, and its destructor must have closed the
  // base file.
  EXPECT_EQ(base.openCount(), 0);

  zip_fs_c zip("save.zip", zip_fs_c::zip_read, nullptr, &base);
  int a = zip.open("GAME/STATE.TXT", mode_read);
  // The "." drops out and "other/.." cancels itself, leaving game/Script.bin, which matches the
  // member written with a backslash and a small 's'.
  int b = zip.open("game/./other/../Script.bin", mode_read);
  EXPECT_NE(a, b);
  EXPECT_EQ(zip.getInstanceCount(), 2);
  EXPECT_EQ(zip.size(a), 10);
  EXPECT_EQ(zip.size(b), 5000);

  // Reading the two members in turn keeps each one's position.
  char piece[4];
  EXPECT_EQ(zip.read(a, piece, 4), 4);
  EXPECT_EQ(std::string(piece, 4), "stat");
  EXPECT_EQ(zip.read(b, piece, 4), 4);
  EXPECT_EQ(std::string(piece, 4), "qqqq");
  EXPECT_EQ(zip.tell(a), 4);
  // The size is still 10, but four characters were already read, so only the last six arrive.
  EXPECT_EQ(readAll(zip, a).substr(0, 6), "e text");
  EXPECT_EQ(zip.tell(a), 10);
  zip.close(a);
  zip.close(b);

  // A third member reuses the first instance and its handle.
  int c = zip.open("game/state.txt", mode_read);
  EXPECT_EQ(c, a);
  // The count stays at 2 although both members were closed: instances are kept for reuse, not
  // destroyed.
  EXPECT_EQ(zip.getInstanceCount(), 2);
  EXPECT_EQ(readAll(zip, c), "state text");
  zip.close(c);
  zip.close(c);  // a second close does nothing
  EXPECT_EQ(zip.read(c, piece, 4), 0);
  EXPECT_EQ(zip.size(c), 0);
}

TEST(ZipFs, BufferedFilesOverTheArchive) {
  memory_fs_c base;
  {
    zip_fs_c zip("profiles/pilot.zip", zip_fs_c::zip_write, nullptr, &base);
    {
      // The inner scope closes this file before the second is opened, since two members cannot be
      // written at the same time.
      obuf_file_c first("Pilot\\Profile.txt", &zip);
      first << std::string("rank");
    }
    obuf_file_c second("pilot/medals.bin", &zip);
    second.write("\x01\x02\x03", 3);
  }
  // The archive was named with a forward slash, yet the base knows it by the backslash form.
  ASSERT_TRUE(base.files.count("profiles\\pilot.zip"));

  zip_fs_c zip("profiles/pilot.zip", zip_fs_c::zip_read, nullptr, &base);
  ibuf_file_c profile("pilot/profile.TXT", &zip);
  std::string rank;
  profile >> rank;
  EXPECT_EQ(rank, "rank");
  ibuf_file_c medals("PILOT\\MEDALS.BIN", &zip);
  EXPECT_EQ(toText(medals), "\x01\x02\x03");
}

TEST(ZipFs, WritingIsOneMemberAtATime) {
  memory_fs_c base;
  {
    zip_fs_c zip("save.zip", zip_fs_c::zip_write, nullptr, &base);
    int h = zip.open("a.txt", mode_write);
    // The refusal leaves the first member usable: the writes that follow still go into a.txt.
    EXPECT_EQ(fsErrorCodeOf([&] { zip.open("b.txt", mode_write); }), fsErrorCode(too_many_open_files));
    EXPECT_EQ(zip.size(h), 0);
    EXPECT_EQ(zip.write(h, "abc", 3), 3);
    // While a member is being written, its size is the number of bytes accepted so far: 0, then 3,
    // then 5.
    EXPECT_EQ(zip.size(h), 3);
    EXPECT_EQ(zip.write(h, "de", 2), 2);
    EXPECT_EQ(zip.size(h), 5);
    EXPECT_EQ(zip.tell(h), 5);
    EXPECT_EQ(zip.write(h, "x", 0), 0);
    char c;
    EXPECT_EQ(zip.read(h, &c, 1), 0);
    zip.close(h);
    writeMember(zip, "b.txt", "second");
  }
  zip_fs_c zip("save.zip", zip_fs_c::zip_read, nullptr, &base);
  int a = zip.open("a.txt", mode_read);
  EXPECT_EQ(readAll(zip, a), "abcde");
  EXPECT_EQ(zip.write(a, "x", 1), 0);
  int b = zip.open("b.txt", mode_read);
  EXPECT_EQ(readAll(zip, b), "second");
}

TEST(ZipFs, RefusedConstructionAndOpens) {
  memory_fs_c base;
  buildArchive(base, {{"a.txt", "a"}});
  const int unknown = fsErrorCode(unknown_error);
  EXPECT_EQ(fsErrorCodeOf([&] { zip_fs_c("save.zip", zip_fs_c::zip_read, nullptr, nullptr); }), unknown);
  EXPECT_EQ(fsErrorCodeOf([&] { zip_fs_c("save.zip", 3, nullptr, &base); }), unknown);
  EXPECT_EQ(fsErrorCodeOf([&] { zip_fs_c("missing.zip", zip_fs_c::zip_read, nullptr, &base); }), unknown);

  zip_fs_c zip("save.zip", zip_fs_c::zip_read, nullptr, &base);
  EXPECT_EQ(fsErrorCodeOf([&] { zip.open("b.txt", mode_read); }), fsErrorCode(not_found));

  zip_fs_c locked("locked.zip", zip_fs_c::zip_write, "secret", &base);
  // With a non-null third argument construction succeeds, and the refusal comes only when a member
  // is opened.
  EXPECT_EQ(fsErrorCodeOf([&] { locked.open("a.txt", mode_write); }), unknown);

  // A base that cannot create files.
  base.readOnly = true;
  EXPECT_EQ(fsErrorCodeOf([&] { zip_fs_c("new.zip", zip_fs_c::zip_write, nullptr, &base); }), unknown);
}

TEST(ZipFs, DamagedArchivesGiveTheFileSystemError) {
  memory_fs_c base;
  const std::string content = noise(5000);
  buildArchive(base, {{"a.txt", content}});
  const std::string good = base.files["save.zip"];
  const int unknown = fsErrorCode(unknown_error);

  struct damage_s {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"garbage", std::string(300, '\x5a')},
      {"cut before the central directory", good.substr(0, good.size() / 2)},
      {"end record only", good.substr(good.size() - 22)},
  };
  for (const damage_s& d : cases) {
    SCOPED_TRACE(d.what);
    base.files["bad.zip"] = d.bytes;
    EXPECT_EQ(fsErrorCodeOf([&] { zip_fs_c("bad.zip", zip_fs_c::zip_read, nullptr, &base); }), unknown);
    // A constructor that throws runs no destructor of its own class, so the base file must be
    // released on the failure path too.
    EXPECT_EQ(base.openCount(), 0);
  }

  // Damaged member data: the read stops short instead of failing loudly or crashing.
  std::string bytes = good;
  // XOR with a nonzero value changes every byte it touches. The 5000 noise bytes keep the archive
  // large enough for offsets 100 to 1999 to fall inside the member's data, leaving the directory
  // at the end intact, so the constructor below still succeeds.
  for (size_t i = 100; i < 2000; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0xA5);
  base.files["bad.zip"] = bytes;
  zip_fs_c zip("bad.zip", zip_fs_c::zip_read, nullptr, &base);
  int h = 0;
  int code = fsErrorCodeOf([&] { h = zip.open("a.txt", mode_read); });
  // Either outcome is accepted, an error on opening or a read that differs; only delivering the
  // original content would be wrong.
  if (code == 0) {
    EXPECT_NE(readAll(zip, h), content);
  } else {
    EXPECT_EQ(code, unknown);
  }
}

TEST(ZipFs, ContentThatFailsItsChecksumIsNotDelivered) {
  std::ifstream in(VO_TEST_SOURCE_DIR "/stored.zip", std::ios::binary);
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The text can be found in the raw archive because the member is stored without compression.
  const size_t at = good.find("hello stored member");
  ASSERT_NE(at, std::string::npos);

  memory_fs_c base;
  base.files["stored.zip"] = good;
  base.files["flipped.zip"] = good;
  // Offset 6 is the 's' of "stored". The length stays 19 while the recorded checksum no longer
  // matches.
  base.files["flipped.zip"][at + 6] = 'S';

  zip_fs_c intact("stored.zip", zip_fs_c::zip_read, nullptr, &base);
  int h = intact.open("a.txt", mode_read);
  char piece[8];
  EXPECT_EQ(intact.read(h, piece, 8), 8);  // reading in pieces: the last one checks
  // The member has 19 bytes, so after the first 8 the remaining 11 come in this read.
  EXPECT_EQ(readAll(intact, h).size(), 11u);
  EXPECT_EQ(intact.read(h, piece, 8), 0);
  intact.close(h);
  EXPECT_EQ(readAll(intact, intact.open("A.TXT", mode_read)), "hello stored member");

  zip_fs_c flipped("flipped.zip", zip_fs_c::zip_read, nullptr, &base);
  h = flipped.open("a.txt", mode_read);
  EXPECT_EQ(flipped.size(h), 19);
  // The size is still reported, but a single read covering the whole member reaches the checksum
  // and delivers nothing.
  EXPECT_EQ(readAll(flipped, h), "");
  flipped.close(h);
}

TEST(ZipFs, ArchiveInsideAPackIsReadFromMemory) {
  memory_fs_c base;
  buildArchive(base, {{"inner/a.txt", "from the pack"}, {"b.txt", longText}});
  pack_builder_c builder;
  builder.add("saves\\save.zip", base.files["save.zip"], true);
  base.files["data"] = builder.build();

  dpk_fs_c pack("data", &base);
  zip_fs_c zip("saves/save.zip", zip_fs_c::zip_read, nullptr, &pack);
  int a = zip.open("inner/a.txt", mode_read);
  int b = zip.open("b.txt", mode_read);
  EXPECT_EQ(readAll(zip, a), "from the pack");
  EXPECT_EQ(readAll(zip, b), longText);
  // Each instance copied the archive and let go of the pack entry.
  EXPECT_EQ(base.openCount(), 1);
}

// A writable file system whose seek only reports the position, as a pack's does.
class no_seek_fs_c : public memory_fs_c {
public:
  // It ignores the offset and returns a valid position, so a caller sees the failure only by
  // comparing that position with the one it asked for.
  int seek(int _handle, int, int) override { return tell(_handle); }
};

TEST(ZipFs, FinishReportsAnArchiveThatCouldNotBeCompleted) {
  memory_fs_c base;
  {
    zip_fs_c zip("save.zip", zip_fs_c::zip_write, nullptr, &base);
    writeMember(zip, "a.txt", "complete");
    zip.finish();
    // The base file is closed by finish() itself, while the zip object is still alive.
    EXPECT_EQ(base.openCount(), 0);
    EXPECT_EQ(fsErrorCodeOf([&] { zip.open("b.txt", mode_write); }), fsErrorCode(unknown_error));
    zip.finish();  // a second finish does nothing
  }
  zip_fs_c check("save.zip", zip_fs_c::zip_read, nullptr, &base);
  EXPECT_EQ(readAll(check, check.open("a.txt", mode_read)), "complete");

  // The library's seek back to a member's header fails on a base that cannot seek.
  no_seek_fs_c stream;
  zip_fs_c unseekable("save.zip", zip_fs_c::zip_write, nullptr, &stream);
  // Writing and closing the member raise no error here; the loss comes to light only in finish(),
  // which is why a caller that must know whether the save worked calls it instead of relying on
  // the destructor.
  writeMember(unseekable, "a.txt", "lost");
  EXPECT_EQ(fsErrorCodeOf([&] { unseekable.finish(); }), fsErrorCode(unknown_error));

  // A member left open is an incomplete save.
  zip_fs_c open("other.zip", zip_fs_c::zip_write, nullptr, &base);
  int h = open.open("a.txt", mode_write);
  open.write(h, "cut", 3);
  // The handle is deliberately still open, so finish() must throw even though the write before it
  // was accepted.
  EXPECT_EQ(fsErrorCodeOf([&] { open.finish(); }), fsErrorCode(unknown_error));
}

TEST(ZipFs, ArchiveInAFolderOfTheDisk) {
  scratch_folder_c folder;
  win32_fs_c disk;
  std::string path = folder.path("Slot1.zip");
  {
    // The scope ends before the archive is read, because the destructor is what completes it on
    // disk.
    zip_fs_c zip(path.c_str(), zip_fs_c::zip_write, nullptr, &disk);
    writeMember(zip, "profile.txt", "pilot");
  }
  zip_fs_c zip(path.c_str(), zip_fs_c::zip_read, nullptr, &disk);
  int h = zip.open("PROFILE.TXT", mode_read);
  EXPECT_EQ(readAll(zip, h), "pilot");
}
