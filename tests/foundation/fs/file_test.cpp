/*
 * Checks the file objects that sit on top of a file system: their path spelling, the plain files
 * that pass calls on, the buffered files that hold their content in memory, and the typed values
 * moved by the shift operators. Most tests put bytes into the map of a memory_fs_c, open an object
 * on a name in it, and compare values, positions and the map afterwards. Inner blocks matter,
 * because closing and the final write of a buffered output happen when the object is destroyed.
 * Two tests use win32_fs_c in a scratch folder, so real files and links take part.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/path.h"
#include "foundation/fs/win32_fs.h"
#include "tests/foundation/fs/test_support.h"

namespace {

// Takes ints so that values such as 0xFF can be listed without a cast. Appending one by one keeps
// zero bytes, where a plain literal would end at the first.
std::string bytes(std::initializer_list<int> _values) {
  std::string out;
  for (int v : _values) out.push_back(static_cast<char>(v));
  return out;
}

// The size goes along with the pointer because an image holds zero bytes in its padding.
std::string imageOf(const obuf_file_c& _file) {
  return std::string(reinterpret_cast<const char*>(_file.data()), static_cast<size_t>(_file.size()));
}

// Each ".." removes the folder before it: in a\b\..\..\c the first takes b, the second a, and c is
// left. A leading ".." has nothing to remove and stays.
TEST(FilePath, NormalisedWithBothSeparators) {
  const struct {
    const char* given;
    const char* generic;
    const char* native;
  } table[] = {
      {"levels/textures.lua", "levels/textures.lua", "levels\\textures.lua"},
      {"levels\\loaders.lua", "levels/loaders.lua", "levels\\loaders.lua"},
      {"./levels/./a.lua", "levels/a.lua", "levels\\a.lua"},
      {"levels/x/../a.lua", "levels/a.lua", "levels\\a.lua"},
      {"a\\b\\..\\..\\c", "c", "c"},
      {"../up.txt", "../up.txt", "..\\up.txt"},
      {"", "", ""},
  };
  memory_fs_c fs;
  for (const auto& row : table) {
    file_c f(row.given, &fs);
    EXPECT_EQ(f.getPath(), row.generic) << row.given;
    EXPECT_EQ(f.getNativePath(), row.native) << row.given;
  }
  // A null name gives the empty path, the same as "".
  file_c null(static_cast<const char*>(nullptr), &fs);
  EXPECT_EQ(null.getPath(), "");
  EXPECT_EQ(fs.opens, 0);  // the base class opens nothing
}

TEST(FilePath, Helpers) {
  EXPECT_EQ(joinPath("levels", "a.lua"), "levels\\a.lua");
  EXPECT_EQ(joinPath("levels/", "a.lua"), "levels\\a.lua");
  // Only the last extension is cut, so "jet.v1.lwo" keeps its inner dot.
  EXPECT_EQ(getFileStem("models\\jet.v1.lwo"), "jet.v1");
  EXPECT_EQ(getFileStem("a/b/noext"), "noext");
}

TEST(PlainFiles, PassCallsToTheFileSystemAndCloseOnDestruction) {
  memory_fs_c fs;
  // The memory file system compares names byte for byte, so the open of "dir/a.bin" below finds
  // this key only because the file hands over the native path.
  fs.files["dir\\a.bin"] = "abcdef";
  {
    ifile_c in("dir/a.bin", &fs);
    EXPECT_TRUE(in.isOpen());
    EXPECT_EQ(in.size(), 6);
    char buffer[4] = {};
    EXPECT_EQ(in.read(buffer, 3), 3);
    EXPECT_EQ(in.tell(), 3);
    EXPECT_EQ(in.seek(1, 0), 1);
    EXPECT_EQ(fs.openCount(), 1);
  }
  EXPECT_EQ(fs.openCount(), 0);
  {
    ofile_c out("dir/b.bin", &fs);
    EXPECT_EQ(out.write("xyz", 3), 3);
    out.flush();
  }
  EXPECT_EQ(fs.files["dir\\b.bin"], "xyz");
  EXPECT_EQ(fsErrorCodeOf([&] { ifile_c missing("nope", &fs); }), 2);

  // The name exists in fs, yet a null file system gives a file with nothing to read rather than an
  // exception.
  ifile_c none("dir/a.bin", nullptr);
  char c;
  EXPECT_EQ(none.read(&c, 1), 0);
  EXPECT_EQ(none.size(), 0);
  EXPECT_FALSE(fileExists("nope", &fs));
  EXPECT_TRUE(fileExists("dir\\a.bin", &fs));
}

// The hook receives a byte count and no context, so the sum has to live in a global that the test
// resets first.
int hookTotal = 0;
void countBytes(int _bytes) { hookTotal += _bytes; }

TEST(PlainFiles, ProgressHookSeesPlainReadsOnly) {
  memory_fs_c fs;
  fs.files["a"] = "0123456789";
  hookTotal = 0;
  ifile_c::readProgressHook = countBytes;
  {
    ibuf_file_c whole("a", &fs);  // the whole-file load does not call the hook
    char buffer[4];
    whole.read(buffer, 4);
    EXPECT_EQ(hookTotal, 0);
    ifile_c plain("a", &fs);
    plain.read(buffer, 4);
    plain.read(buffer, 4);
    plain.read(buffer, 4);
  }
  // The hook is static and would go on counting for later tests if left set.
  ifile_c::readProgressHook = nullptr;
  // Three reads of 4 from 10 bytes deliver 4, 4 and 2. The hook is told what was delivered, which
  // makes 10, not the 12 asked for.
  EXPECT_EQ(hookTotal, 10);
}

int openCount = 0;
void countOpen() { ++openCount; }

TEST(PlainFiles, OpenHookSeesEveryOpenedInputFileOnce) {
  memory_fs_c fs;
  fs.files["a"] = "0123456789";
  openCount = 0;
  ifile_c::openHook = countOpen;
  {
    ibuf_file_c whole("a", &fs);  // a whole-file load opens once
    ifile_c plain("a", &fs);
    char buffer[4];
    plain.read(buffer, 4);
    plain.read(buffer, 4);
    EXPECT_ANY_THROW(ifile_c missing("nope", &fs));  // a failed open is not counted
    ofile_c written("b", &fs);                       // nor is a file opened for writing
  }
  ifile_c::openHook = nullptr;
  // One for the whole-file load and one for the plain file, whose two reads add nothing.
  EXPECT_EQ(openCount, 2);
}

TEST(BufferedInput, LoadsTheWholeFileAndClosesIt) {
  memory_fs_c fs;
  fs.files["a"] = "hello";
  fs.files["empty"] = "";
  ibuf_file_c in("a", &fs);
  // The constructor has copied the content and given the handle back, so reading works although
  // isOpen() is false.
  EXPECT_EQ(fs.openCount(), 0);
  EXPECT_FALSE(in.isOpen());
  EXPECT_EQ(in.size(), 5);
  EXPECT_EQ(std::memcmp(in.data(), "hello", 5), 0);
  EXPECT_EQ(toText(in), "hello");
  ibuf_file_c empty("empty", &fs);
  EXPECT_EQ(empty.size(), 0);
  // An empty file has no buffer at all, so a caller must look at size() before using the pointer.
  EXPECT_EQ(empty.data(), nullptr);
  uint8_t b = 9;
  empty >> b;
  EXPECT_EQ(b, 0);
}

TEST(BufferedInput, SeekIsClampedAndReadStopsAtTheEnd) {
  memory_fs_c fs;
  fs.files["a"] = "0123456789";
  ibuf_file_c in("a", &fs);
  // Rows depend on their order, since origin 1 counts from where the previous row ended: after 4,
  // an offset of 2 gives 6. Origin 2 counts from the end, so -3 gives 7, and the unknown origin 9
  // counts from the start.
  const struct {
    int offset, origin, expected;
  } table[] = {{-5, 0, 0}, {20, 0, 10}, {4, 0, 4}, {2, 1, 6}, {-100, 1, 0}, {-3, 2, 7}, {10, 2, 10}, {3, 9, 3}};
  for (const auto& row : table) EXPECT_EQ(in.seek(row.offset, row.origin), row.expected) << row.offset << "," << row.origin;
  in.seek(7, 0);
  char buffer[8];
  EXPECT_EQ(in.read(buffer, 8), 3);
  EXPECT_EQ(in.read(buffer, 8), 0);
  EXPECT_EQ(in.tell(), 10);
}

TEST(TypedValues, Alignment8PlacesIntegersOn4ByteBoundaries) {
  ofs_file_c out;
  out << uint8_t(0xAB) << int32_t(-2) << uint8_t(1) << uint8_t(2) << 1.5f << std::string() << std::string("abc");
  // The byte 0xAB is padded to offset 4 for the integer, which ends at 8. The bytes 1 and 2 follow
  // without a gap, then two zeros bring the float to 12. The empty string is its length alone at
  // 16, and "abc" has its length at 20 and its text at 24, 28 bytes in total.
  const std::string expected = bytes({0xAB, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 2, 0, 0, 0x00, 0x00, 0xC0, 0x3F,
                                      0, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0});
  EXPECT_EQ(imageOf(out), expected);

  memory_fs_c fs;
  fs.files["f"] = expected;
  ifs_file_c in("f", &fs);
  uint8_t a, c, d;
  int32_t b;
  float e;
  std::string empty = "x", text;
  in >> a >> b >> c >> d >> e >> empty >> text;
  EXPECT_EQ(a, 0xAB);
  EXPECT_EQ(b, -2);
  EXPECT_EQ(c, 1);
  EXPECT_EQ(d, 2);
  EXPECT_EQ(e, 1.5f);
  EXPECT_EQ(empty, "");
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(in.tell(), in.size());
}

// A string is a 4-byte length, the text, and a NUL that the length does not count: 4 + 3 + 1 = 8
// for "abc".
TEST(TypedValues, StringSizes) {
  ofs_file_c empty;
  empty << std::string();
  EXPECT_EQ(empty.size(), 4);
  ofs_file_c abc;
  abc << "abc";
  EXPECT_EQ(abc.size(), 8);
}

TEST(TypedValues, ReadsPastTheEndYieldZeros) {
  memory_fs_c fs;
  fs.files["three"] = bytes({1, 2, 3});
  ifs_file_c in("three", &fs);
  int32_t i = 99;
  uint8_t b = 99;
  float f = 1;
  std::string s = "x";
  in >> i;
  // The three bytes present are not made into a partial number. The position still moves to the
  // end, so the reads that follow find nothing either.
  EXPECT_EQ(i, 0);
  EXPECT_EQ(in.tell(), 3);
  in >> b >> f >> s;
  EXPECT_EQ(b, 0);
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(s, "");
}

// A length that cannot be believed gives no way to find the next value, so the rest of the file is
// given up. With length 2 and the text "abc", the byte where the NUL belongs is 'c'.
TEST(TypedValues, DamagedStringsReadEmptyAndMoveToTheEnd) {
  const std::string cases[] = {
      bytes({9, 0, 0, 0, 'a', 'b', 0}),             // length runs past the end
      bytes({2, 0, 0, 0, 'a', 'b', 'c', 0}),        // no NUL after the text
      bytes({2, 0, 0, 0, 'a', 'b'}),                // the NUL does not fit
      bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}),      // negative length
  };
  memory_fs_c fs;
  for (const std::string& c : cases) {
    fs.files["s"] = c;
    ifs_file_c in("s", &fs);
    std::string s = "x";
    in >> s;
    EXPECT_EQ(s, "");
    EXPECT_EQ(in.tell(), in.size());
  }
}

TEST(TypedValues, SetAlignmentRoundsToAPowerOfTwoAndMovesThePosition) {
  memory_fs_c fs;
  fs.files["f"] = std::string(20, '\0');
  ibuf_file_c in("f", &fs);
  EXPECT_EQ(in.getAlignment(), 1u);  // plain buffered files start unaligned
  const struct {
    uint32_t n, alignment;
  } table[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {8, 8}, {9, 16}};
  for (const auto& row : table) {
    in.setAlignment(row.n);
    EXPECT_EQ(in.getAlignment(), row.alignment) << row.n;
  }
  in.seek(3, 0);
  in.setAlignment(8);
  EXPECT_EQ(in.tell(), 8);
  in.seek(19, 0);
  // The next multiple of 16 after 19 is 32, which lies past the 20 bytes.
  in.setAlignment(16);
  EXPECT_EQ(in.tell(), 20);  // clamped to the size
}

TEST(BufferedOutput, SeekGrowsWithZerosAndNeverShrinks) {
  memory_fs_c fs;
  {
    obuf_file_c out("o", &fs);
    EXPECT_EQ(out.getAlignment(), 1u);
    out << uint8_t(1);
    EXPECT_EQ(out.seek(5, 0), 5);
    out << uint8_t(2);
    EXPECT_EQ(out.seek(-100, 1), 0);
    EXPECT_EQ(out.seek(-2, 2), 4);
    EXPECT_EQ(out.size(), 6);
    // The position is 4, so these four bytes cover the 2 written at offset 5 and extend the size
    // from 6 to 8. The low byte comes first in the file.
    out << int32_t(0x01020304);  // unaligned in a plain buffered file
    EXPECT_EQ(out.size(), 8);
    EXPECT_EQ(out.write("", 0), 0);
  }
  EXPECT_EQ(fs.files["o"], bytes({1, 0, 0, 0, 4, 3, 2, 1}));
}

TEST(BufferedOutput, ContentIsWrittenOnDestructionAndAnUnwrittenFileIsEmpty) {
  memory_fs_c fs;
  fs.files["old"] = "previous";
  {
    obuf_file_c out("old", &fs);
    EXPECT_EQ(fs.files["old"], "");  // created at construction
    out.write("new", 3);
    EXPECT_EQ(fs.files["old"], "");
  }
  EXPECT_EQ(fs.files["old"], "new");
  { obuf_file_c untouched("untouched", &fs); }
  // Looked up with count() first, because operator[] on the map would itself create the entry.
  ASSERT_TRUE(fs.files.count("untouched"));
  EXPECT_EQ(fs.files["untouched"], "");
  EXPECT_EQ(fs.openCount(), 0);
}

TEST(BufferedOutput, AShortFinalWriteIsReported) {
  memory_fs_c fs;
  // The file system takes 2 bytes of a write, so the single final write of 5 falls short.
  fs.writeLimit = 2;
  {
    obuf_file_c out("o", &fs);
    out.write("hello", 5);
    EXPECT_THROW(out.close(), boost::filesystem::filesystem_error);
    // The file counts as closed even though close() threw, and its handle is released.
    EXPECT_FALSE(out.isOpen());
  }
  EXPECT_EQ(fs.openCount(), 0);

  // Without an explicit close the destructor reports it on the error stream.
  std::stringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  {
    obuf_file_c out("p", &fs);
    out.write("hello", 5);
  }
  // Restored after the block, so the destructor's message is captured, and before the captured
  // stream goes away, which would leave cerr with a dead buffer.
  std::cerr.rdbuf(old);
  EXPECT_NE(captured.str().find("p"), std::string::npos);
  EXPECT_NE(captured.str().find("2 of 5"), std::string::npos);
}

TEST(BufferedOutput, ThroughTheFolderFileSystem) {
  scratch_folder_c dir;
  win32_fs_c fs;
  {
    ofs_file_c out(dir.path("asset.bin"), &fs);
    out << uint8_t(7) << std::string("jet");
    // The position is 12 after the string, so the seek fills 12 to 19 with zeros and the last byte
    // lands at 20, giving 21 bytes.
    out.seek(20, 0);
    out << uint8_t(1);
  }
  std::string written = dir.readFile("asset.bin");
  ASSERT_EQ(written.size(), 21u);
  EXPECT_EQ(written.substr(0, 12), bytes({7, 0, 0, 0, 3, 0, 0, 0, 'j', 'e', 't', 0}));
  EXPECT_EQ(written.substr(12, 8), std::string(8, '\0'));

  ifs_file_c in(dir.path("asset.bin"), &fs);
  uint8_t b;
  std::string s;
  in >> b >> s;
  EXPECT_EQ(b, 7);
  EXPECT_EQ(s, "jet");
}

// A file opened for writing as new is made by this call: a file, a link or a dangling link
// already under the name is refused, and what a link points to is neither written nor created.
TEST(FolderFiles, ANewFileIsNeverAnExistingFileOrALink) {
  scratch_folder_c dir;
  dir.writeFile("target.txt", "the user's");
  boost::filesystem::create_symlink(dir.path("target.txt"), dir.path("link.tmp"));
  boost::filesystem::create_symlink(dir.path("absent.txt"), dir.path("dangling.tmp"));
  dir.writeFile("old.tmp", "old");
  win32_fs_c fs;
  const int newFile = mode_write | win32_fs_c::mode_new_file;
  for (const char* name : {"link.tmp", "dangling.tmp", "old.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(fs.open(dir.path(name).c_str(), newFile), boost::filesystem::filesystem_error);
  }
  EXPECT_EQ(dir.readFile("target.txt"), "the user's");
  // Shows that the open did not create the missing target through the dangling link.
  EXPECT_FALSE(boost::filesystem::exists(dir.path("absent.txt")));
  EXPECT_EQ(dir.readFile("old.tmp"), "old");

  // The same mode succeeds on a free name, so the refusals above come from the names and not from
  // the mode.
  const int handle = fs.open(dir.path("fresh.tmp").c_str(), newFile);
  EXPECT_EQ(fs.write(handle, "new", 3), 3);
  fs.close(handle);
  EXPECT_EQ(dir.readFile("fresh.tmp"), "new");
}

void* makeSeven() { return new int(7); }
void* makeEight() { return new int(8); }

TEST(ObjectStreamTables, RegistryCreatesAndReplaces) {
  memory_fs_c fs;
  fs.files["f"] = "";
  ifs_file_c in("f", &fs);
  EXPECT_EQ(in.getAlignment(), 8u);
  EXPECT_EQ(in.createObject(0x4D455348), nullptr);
  in.registerClass(0x4D455348, makeSeven);
  // The created object belongs to the caller and comes back as void*, so it is cast to its real
  // type before it can be deleted.
  std::unique_ptr<int> a(static_cast<int*>(in.createObject(0x4D455348)));
  EXPECT_EQ(*a, 7);
  in.registerClass(0x4D455348, makeEight);
  std::unique_ptr<int> b(static_cast<int*>(in.createObject(0x4D455348)));
  EXPECT_EQ(*b, 8);
  // Creating objects through the registry leaves no trace in the tables of objects read or shared.
  EXPECT_TRUE(in.getReadTable().empty());
  EXPECT_TRUE(in.getSharedTable().empty());
  ofs_file_c out;
  EXPECT_EQ(out.getAlignment(), 8u);
  EXPECT_TRUE(out.getWrittenTable().empty());
}

}  // namespace
