// The chunk stream: the bytes it writes, tolerant reading in any order, missing chunks, damaged
// lengths and nesting limits.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/chunk/chunk_saver.h"
#include "tests/foundation/chunk/chunk_bytes.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

using namespace chunk_bytes;

// Runs _write on a stream writing to memory and returns the bytes.
template <class F>
std::string written(F _write) {
  CChunkSaver saver;
  EXPECT_TRUE(saver.openBuffer(CChunkSaver::chunk_write, nullptr, 0));
  _write(saver);
  EXPECT_EQ(saver.getDepth(), -1);
  ofs_file_c* out = saver.getOutputFile();
  std::string bytes(reinterpret_cast<const char*>(out->data()), static_cast<size_t>(out->size()));
  saver.close();
  return bytes;
}

// The current file system of a test: files in memory.
class ChunkFile : public ::testing::Test {
protected:
  ChunkFile() { vfs_c::setCurrent(&fs_); }
  ~ChunkFile() override { vfs_c::setCurrent(nullptr); }
  memory_fs_c fs_;
};

// A scene with a name, a vector and a group of parameters, as a loader would write and read it.
struct scene_s {
  std::string name = "default";
  string_c author = "nobody";
  float position[3] = {0, 0, 0};
  int32_t count = -1;
  int32_t extra = -1;
};

void serialise(CChunkSaver& _saver, scene_s& _scene) {
  if (_saver.beginChunk("scne")) {
    _saver.stringValue("name", _scene.name);
    _saver.value("posi", sizeof _scene.position, _scene.position);
    if (_saver.beginChunk("prms")) {
      _saver.valueOf("cnt ", _scene.count);
      _saver.textValue("auth", _scene.author);
    }
    _saver.endChunk();
  }
  _saver.endChunk();
}

}  // namespace

TEST(ChunkSaver, WritesTaggedLengthsAndValues) {
  float x = 1.5f;
  std::string acac = written([&](CChunkSaver& s) {
    EXPECT_TRUE(s.beginChunk("acac"));
    s.value("musS", 4, &x);
    s.endChunk();
  });
  std::string xBytes(reinterpret_cast<const char*>(&x), 4);
  EXPECT_EQ(acac.size(), 20u);
  EXPECT_EQ(acac, "acac" + u32(12) + "musS" + u32(4) + xBytes);

  std::string ab = "ab", empty;
  EXPECT_EQ(written([&](CChunkSaver& s) { s.stringValue("text", ab); }), "text" + u32(3) + std::string("ab\0", 3));
  EXPECT_EQ(written([&](CChunkSaver& s) { s.stringValue("text", empty); }), "text" + u32(1) + std::string(1, '\0'));

  // Nested groups: each length covers exactly the body.
  int32_t v = 7;
  EXPECT_EQ(written([&](CChunkSaver& s) {
              s.beginChunk("outr");
              s.beginChunk("innr");
              s.valueOf("int ", v);
              s.endChunk();
              s.beginChunk("empt");
              s.endChunk();
              s.endChunk();
            }),
            chunk("outr", chunk("innr", chunk("int ", u32(7))) + chunk("empt", "")));
}

TEST_F(ChunkFile, FileRoundTripInAnyOrder) {
  scene_s saved;
  saved.name = "harbour";
  saved.author = "editor";
  saved.position[0] = 1;
  saved.position[2] = -3;
  saved.count = 42;
  {
    CChunkSaver saver;
    ASSERT_TRUE(saver.open(CChunkSaver::chunk_write, "levels/harbour.scn"));
    serialise(saver, saved);
  }  // the file is written when the stream closes
  ASSERT_TRUE(fs_.files.count("levels\\harbour.scn"));

  scene_s loaded;
  CChunkSaver saver;
  ASSERT_TRUE(saver.open(CChunkSaver::chunk_read, "levels/harbour.scn"));
  EXPECT_EQ(saver.getPath(), "levels/harbour.scn");
  // Read in another order than written, and with a value that was never written.
  ASSERT_TRUE(saver.beginChunk("scne"));
  if (saver.beginChunk("prms")) {
    saver.textValue("auth", loaded.author);
    saver.valueOf("xtra", loaded.extra);
    saver.valueOf("cnt ", loaded.count);
  }
  saver.endChunk();
  saver.value("posi", sizeof loaded.position, loaded.position);
  saver.stringValue("name", loaded.name);
  saver.endChunk();
  EXPECT_EQ(saver.getDepth(), -1);

  EXPECT_EQ(loaded.name, "harbour");
  EXPECT_EQ(loaded.author, "editor");
  EXPECT_EQ(loaded.count, 42);
  EXPECT_EQ(loaded.extra, -1);
  EXPECT_EQ(loaded.position[2], -3.0f);
}

TEST(ChunkSaver, MissingChunksLeaveDefaults) {
  const std::string file = chunk("scne", chunk("name", std::string("ship\0", 5)) + chunk("unkn", "xyz")) +
                           chunk("tail", u32(9));
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));

  // A chunk that is not there at the top level, then the one that is.
  EXPECT_FALSE(saver.beginChunk("prms"));
  int32_t untouched = 5;
  saver.valueOf("cnt ", untouched);  // inside the missing chunk: nothing
  EXPECT_FALSE(saver.beginChunk("deep"));  // a pair nested in the missing chunk
  saver.endChunk();
  saver.endChunk();
  EXPECT_EQ(saver.getDepth(), -1);
  EXPECT_EQ(untouched, 5);

  scene_s scene;
  serialise(saver, scene);
  EXPECT_EQ(scene.name, "ship");
  EXPECT_EQ(scene.count, -1);
  EXPECT_EQ(scene.author, "nobody");
  EXPECT_EQ(saver.getDepth(), -1);

  // After the end of "scne" the stream stands right after it, though "unkn" was never read.
  int32_t tail = 0;
  saver.valueOf("tail", tail);
  EXPECT_EQ(tail, 9);
}

TEST(ChunkSaver, ValueLengthsDifferingFromTheDestination) {
  const std::string file = chunk("shrt", std::string("\x01\x02", 2)) + chunk("long", "abcdefgh") + chunk("next", "Z");
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));
  uint8_t shortValue[4] = {9, 9, 9, 9};
  saver.value("shrt", 4, shortValue);
  EXPECT_EQ(shortValue[0], 1);
  EXPECT_EQ(shortValue[1], 2);
  EXPECT_EQ(shortValue[2], 9);  // only the chunk's bytes are read
  char longValue[3] = {};
  saver.value("long", 2, longValue);
  EXPECT_EQ(std::string(longValue, 2), "ab");
  char next = 0;
  saver.value("next", 1, &next);  // the rest of "long" is skipped by the search
  EXPECT_EQ(next, 'Z');
}

TEST(ChunkSaver, ATextValueLeavesTheStreamRightAfterItsBytes) {
  // The text "size" followed by the value "size" = 7. Read in order, the search for the value
  // starts where the text left the stream: at its end, the value's own header. From the text's
  // first byte on, the text itself would look like the header asked for, with the length
  // "\0siz" = 0x7A697300.
  const std::string file = chunk("name", std::string("size\0", 5)) + chunk("size", u32(7));
  struct case_s {
    const char* what;
    void (*readText)(CChunkSaver&);
  } cases[] = {
      {"standard string", [](CChunkSaver& s) {
         std::string name;
         s.stringValue("name", name);
         EXPECT_EQ(name, "size");
       }},
      {"engine string", [](CChunkSaver& s) {
         string_c name;
         s.textValue("name", name);
         EXPECT_EQ(name, "size");
       }},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));
    c.readText(saver);
    int32_t size = -1;
    saver.valueOf("size", size);
    EXPECT_EQ(size, 7);
  }
}

TEST(ChunkSaver, DamagedInputEndsWithoutHangOrOverrun) {
  struct damage_s {
    const char* what;
    std::string bytes;
  } cases[] = {
      // A length so large that the next header would lie far beyond the file.
      {"huge length", "junk" + u32(0xFFFFFFF0u) + chunk("name", std::string("ok\0", 3))},
      // Lengths that would wrap the scan around in signed arithmetic.
      {"wrapping length", "junk" + u32(0xFFFFFFF8u) + "junk" + u32(0xFFFFFFF7u)},
      // A text value whose length runs past the file and has no NUL.
      {"text past the end", chunk("aaaa", "") + "name" + u32(0x7FFFFFFF) + "abc"},
      // A group whose length claims more than the file.
      {"group past the end", "scne" + u32(1000) + chunk("name", "x")},
      {"header cut short", "sc"},
  };
  for (const damage_s& d : cases) {
    SCOPED_TRACE(d.what);
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, d.bytes.data(), static_cast<uint32_t>(d.bytes.size())));
    scene_s scene;
    serialise(saver, scene);
    std::string name;
    saver.stringValue("name", name);
    EXPECT_LE(name.size(), d.bytes.size());
    EXPECT_EQ(saver.getDepth(), -1);
  }

  // A text without its NUL is read no further than its chunk.
  const std::string file = chunk("name", "abc") + chunk("more", std::string("def\0", 4));
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));
  std::string name;
  saver.stringValue("name", name);
  EXPECT_EQ(name, "abc");
}

TEST(ChunkSaver, NestingBeyondTheLevelTableIsRefused) {
  const int deep = CChunkSaver::maxLevels + 10;
  int32_t inner = 77;
  std::string bytes = written([&](CChunkSaver& s) {
    for (int i = 0; i < deep; ++i) EXPECT_EQ(s.beginChunk("nest"), i < CChunkSaver::maxLevels) << i;
    s.valueOf("lost", inner);  // inside a refused level: not written
    for (int i = 0; i < deep; ++i) s.endChunk();
    EXPECT_EQ(s.getDepth(), -1);
    s.valueOf("last", inner);
  });
  EXPECT_EQ(bytes.size(), CChunkSaver::maxLevels * 8u + 12u);
  EXPECT_EQ(bytes.substr(bytes.size() - 12), chunk("last", u32(77)));

  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, bytes.data(), static_cast<uint32_t>(bytes.size())));
  for (int i = 0; i < deep; ++i) EXPECT_EQ(saver.beginChunk("nest"), i < CChunkSaver::maxLevels) << i;
  for (int i = 0; i < deep; ++i) saver.endChunk();
  EXPECT_EQ(saver.getDepth(), -1);
  int32_t last = 0;
  saver.valueOf("last", last);
  EXPECT_EQ(last, 77);
}

TEST(ChunkSaver, NoFileSystemNoFile) {
  vfs_c::setCurrent(nullptr);
  CChunkSaver saver;
  EXPECT_FALSE(saver.open(CChunkSaver::chunk_write, "scene.chk"));
  EXPECT_FALSE(saver.open(CChunkSaver::chunk_read, "scene.chk"));
  EXPECT_EQ(saver.getMode(), CChunkSaver::chunk_closed);
}

TEST_F(ChunkFile, FailedOpensAndTheClosedStream) {
  CChunkSaver saver;
  EXPECT_FALSE(saver.open(CChunkSaver::chunk_read, "missing.chk"));
  EXPECT_EQ(saver.getMode(), CChunkSaver::chunk_closed);
  EXPECT_FALSE(saver.openBuffer(CChunkSaver::chunk_read, "x", 0));
  EXPECT_FALSE(saver.openBuffer(CChunkSaver::chunk_read, nullptr, 4));
  EXPECT_FALSE(saver.open(5, "any.chk"));
  fs_.readOnly = true;
  EXPECT_FALSE(saver.open(CChunkSaver::chunk_write, "new.chk"));
  fs_.readOnly = false;

  // In the closed mode every operation does nothing.
  int32_t v = 3;
  EXPECT_TRUE(saver.beginChunk("scne"));
  saver.valueOf("cnt ", v);
  saver.endChunk();
  EXPECT_EQ(v, 3);
  EXPECT_EQ(saver.getOutputFile(), nullptr);

  // A path longer than any fixed field.
  std::string longPath = std::string(300, 'd') + "/" + std::string(300, 'f') + ".chk";
  ASSERT_TRUE(saver.open(CChunkSaver::chunk_write, longPath.c_str()));
  EXPECT_EQ(saver.getPath(), longPath);
  saver.valueOf("cnt ", v);
  saver.close();
  EXPECT_EQ(fs_.files.at(std::string(300, 'd') + "\\" + std::string(300, 'f') + ".chk"), chunk("cnt ", u32(3)));
}

TEST(ChunkSaver, ValueCutShortByTheEndOfTheFileReadsZeros) {
  // The last chunk claims 8 bytes but the file ends after 3 of them.
  const std::string file = chunk("head", u32(1)) + "valu" + u32(8) + "\x11\x22\x33";
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));
  uint8_t value[10];
  std::memset(value, 0xAA, sizeof value);
  saver.value("valu", 8, value);
  const uint8_t expected[10] = {0x11, 0x22, 0x33, 0, 0, 0, 0, 0, 0xAA, 0xAA};
  EXPECT_EQ(0, std::memcmp(value, expected, sizeof value));

  // A value whose whole body lies past the end reads as zeros too.
  const std::string headerOnly = chunk("head", u32(1)) + "valu" + u32(4);
  ASSERT_TRUE(
      saver.openBuffer(CChunkSaver::chunk_read, headerOnly.data(), static_cast<uint32_t>(headerOnly.size())));
  int32_t number = -7;
  saver.valueOf("valu", number);
  EXPECT_EQ(number, 0);
}

TEST(ChunkSaver, LookUpStaysInsideTheParentsBody) {
  // After the last child of "grup" the stream stands on the header of "next", the group's own
  // sibling. Asked for inside the group, it is missing there; it is found once the group ends.
  const std::string file = chunk("grup", chunk("frst", u32(1))) + chunk("next", u32(2) + chunk("innr", u32(3)));
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));
  ASSERT_TRUE(saver.beginChunk("grup"));
  int32_t first = 0, inside = -1;
  saver.valueOf("frst", first);
  EXPECT_EQ(first, 1);
  saver.valueOf("next", inside);  // the stream stands right on it, yet it is not a child
  EXPECT_EQ(inside, -1);
  EXPECT_FALSE(saver.beginChunk("next"));
  saver.endChunk();
  saver.endChunk();
  EXPECT_EQ(saver.getDepth(), -1);
  int32_t outside = -1;
  saver.valueOf("next", outside);
  EXPECT_EQ(outside, 2);
}

TEST(ChunkSaver, ListsOfSameTagSiblingsAreReadInOrderWhateverEachBodyReads) {
  // A list as scene descriptions keep it: a count, then that many chunks with the same tag, then
  // more of the parent. Each object's body is read differently; every end must leave the stream
  // right after its chunk, so the next begin finds the next sibling and not the first again.
  struct object_s {
    std::string name;
    int32_t size;
    int32_t deep;
  };
  const object_s stored[] = {{"tower", 10, 100}, {"bridge", 20, 200}, {"depot", 30, 300}};
  std::string objects;
  for (const object_s& o : stored) {
    const std::string extra = chunk("xtra", chunk("deep", u32(o.deep)) + chunk("unkn", "zz"));
    objects += chunk(std::string("obj\0", 4), chunk("name", o.name + '\0') + chunk("size", u32(o.size)) + extra);
  }
  const std::string file =
      chunk("parO", chunk("objN", u32(3)) + objects + chunk("tail", u32(77))) + chunk("last", u32(88));

  struct case_s {
    const char* what;
    // Reads one object's body; the stream stands inside its chunk.
    void (*body)(CChunkSaver&, object_s&);
    bool readsName, readsSize, readsDeep;
  } cases[] = {
      {"every value in order",
       [](CChunkSaver& s, object_s& o) {
         s.stringValue("name", o.name);
         s.valueOf("size", o.size);
         if (s.beginChunk("xtra")) s.valueOf("deep", o.deep);
         s.endChunk();
       },
       true, true, true},
      {"nothing", [](CChunkSaver&, object_s&) {}, false, false, false},
      {"only the first value", [](CChunkSaver& s, object_s& o) { s.stringValue("name", o.name); }, true, false,
       false},
      {"values in reverse order",
       [](CChunkSaver& s, object_s& o) {
         if (s.beginChunk("xtra")) s.valueOf("deep", o.deep);
         s.endChunk();
         s.valueOf("size", o.size);
         s.stringValue("name", o.name);
       },
       true, true, true},
      {"a nested group left half read",
       [](CChunkSaver& s, object_s& o) {
         s.beginChunk("xtra");  // entered, its "deep" never read
         s.endChunk();
         s.valueOf("size", o.size);
       },
       false, true, false},
      {"absent chunks only",
       [](CChunkSaver& s, object_s& o) {
         int32_t absent = 0;
         s.valueOf("gone", absent);
         if (s.beginChunk("miss")) s.valueOf("size", o.size);
         s.endChunk();
       },
       false, false, false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.what);
    CChunkSaver saver;
    ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));
    ASSERT_TRUE(saver.beginChunk("parO"));
    int32_t count = 0;
    saver.valueOf("objN", count);
    ASSERT_EQ(count, 3);
    for (int i = 0; i < count; ++i) {
      object_s read{"-", -1, -1};
      EXPECT_TRUE(saver.beginChunk(std::string("obj\0", 4).c_str())) << i;
      c.body(saver, read);
      saver.endChunk();
      EXPECT_EQ(saver.getDepth(), 0);
      EXPECT_EQ(read.name, c.readsName ? stored[i].name : "-") << i;
      EXPECT_EQ(read.size, c.readsSize ? stored[i].size : -1) << i;
      EXPECT_EQ(read.deep, c.readsDeep ? stored[i].deep : -1) << i;
    }
    int32_t tail = 0;
    saver.valueOf("tail", tail);
    EXPECT_EQ(tail, 77);
    saver.endChunk();
    int32_t last = 0;
    saver.valueOf("last", last);
    EXPECT_EQ(last, 88);
    EXPECT_EQ(saver.getDepth(), -1);
  }
}

TEST(ChunkSaver, RecordsKeepEachLookupInsideItsOwnRecord) {
  // Three records of "item": the second lacks "size", the third has its chunks in another order;
  // "head" lies before the first record and "foot" after the last.
  const std::string body = chunk("head", u32(1)) + chunk("item", u32(10)) + chunk("size", u32(11)) +
                           chunk("kind", u32(12)) + chunk("item", u32(20)) + chunk("kind", u32(22)) +
                           chunk("item", u32(30)) + chunk("kind", u32(32)) + chunk("size", u32(31)) +
                           chunk("foot", u32(4));
  const std::string file = chunk("list", body);
  CChunkSaver saver;
  ASSERT_TRUE(saver.openBuffer(CChunkSaver::chunk_read, file.data(), static_cast<uint32_t>(file.size())));
  ASSERT_TRUE(saver.beginChunk("list"));
  int32_t head = 0;
  saver.valueOf("head", head);
  EXPECT_EQ(head, 1);
  saver.beginRecords("item");
  int32_t items[3], sizes[3] = {-1, -1, -1}, kinds[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    saver.valueOf("item", items[i]);
    saver.valueOf("size", sizes[i]);
    saver.valueOf("kind", kinds[i]);
  }
  // Records are over: a fourth has nothing to read, and nothing leaks from earlier records.
  int32_t fourth = -1, fourthSize = -1;
  saver.valueOf("item", fourth);
  saver.valueOf("size", fourthSize);
  saver.endRecords();
  int32_t foot = 0;
  saver.valueOf("foot", foot);
  saver.endChunk();
  EXPECT_EQ(std::vector<int32_t>(items, items + 3), (std::vector<int32_t>{10, 20, 30}));
  EXPECT_EQ(std::vector<int32_t>(sizes, sizes + 3), (std::vector<int32_t>{11, -1, 31}));
  EXPECT_EQ(std::vector<int32_t>(kinds, kinds + 3), (std::vector<int32_t>{12, 22, 32}));
  EXPECT_EQ(fourth, -1);
  EXPECT_EQ(fourthSize, -1);
  EXPECT_EQ(foot, 4);

  // Writing ignores records.
  const std::string bytes = written([](CChunkSaver& _s) {
    _s.beginRecords("item");
    int32_t v = 7;
    _s.valueOf("item", v);
    _s.endRecords();
  });
  EXPECT_EQ(bytes, chunk("item", u32(7)));
}
