#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "foundation/fs/multi_fs.h"
#include "foundation/fs/win32_fs.h"
#include "tests/foundation/fs/test_support.h"
#include "tests/foundation/stream_capture.h"

namespace {

// A file system with nothing of its own, to see what the base class does.
class bare_fs_c : public vfs_c {
public:
  int open(const char*, int) override { return 1; }
  void close(int) override {}
  int tell(int) override { return 7; }
};

TEST(CurrentFileSystem, FirstConstructedBecomesCurrentUntilDeleted) {
  vfs_c::setCurrent(nullptr);
  auto first = std::make_unique<memory_fs_c>();
  EXPECT_EQ(vfs_c::getCurrent(), first.get());
  {
    memory_fs_c second;
    EXPECT_EQ(vfs_c::getCurrent(), first.get());
    vfs_c::setCurrent(&second);
    EXPECT_EQ(vfs_c::getCurrent(), &second);
  }
  // Deleting the current one leaves none, even though another still exists.
  EXPECT_EQ(vfs_c::getCurrent(), nullptr);
  vfs_c::setCurrent(first.get());
  first.reset();
  EXPECT_EQ(vfs_c::getCurrent(), nullptr);
  memory_fs_c third;
  EXPECT_EQ(vfs_c::getCurrent(), &third);
  vfs_c::setCurrent(nullptr);
}

TEST(FsError, KindsCarryTheirSystemCodes) {
  const struct {
    fs_error_e kind;
    int code;
  } table[] = {{unknown_error, -1}, {already_exists, 183}, {not_found, 2},     {too_many_open_files, 4},
               {access_denied, 5},  {path_not_found, 3},   {invalid_handle, 6}, {seek_error, 25},
               {directory_not_empty, 145}, {disk_full, 39}, {end_of_file, 38}, {bad_format, 11},
               {invalid_data, 13}};
  for (const auto& row : table) {
    boost::filesystem::filesystem_error e = makeFsError("levels/a.lua", row.kind);
    EXPECT_EQ(e.code().value(), row.code) << row.kind;
    EXPECT_EQ(&e.code().category(), &fsErrorCategory());
    EXPECT_EQ(e.path1().string(), "levels/a.lua");
    EXPECT_NE(std::string(e.what()).find("filesystem_error"), std::string::npos);
  }
}

TEST(FsError, MessagesSayWhatTheWindowsCodesMean) {
  // The standard system category would read 3 as "No such process" and 38 as something else.
  EXPECT_NE(makeFsError("x", path_not_found).code().message().find("path"), std::string::npos);
  EXPECT_NE(makeFsError("x", end_of_file).code().message().find("end of the file"), std::string::npos);
  EXPECT_NE(makeFsError("x", bad_format).code().message().find("format"), std::string::npos);
  EXPECT_NE(std::string(makeFsError("data2", end_of_file).what()).find("data2"), std::string::npos);

  // An error in its own words says them, and the file, with no system text that says nothing; also
  // when caught as a file-system error.
  try {
    throw makeFsErrorText("menu/a.png", "not loaded: the game is closing");
  } catch (const boost::filesystem::filesystem_error& text) {
    EXPECT_STREQ("filesystem_error: not loaded: the game is closing: \"menu/a.png\"", text.what());
    EXPECT_EQ("menu/a.png", text.path1().string());
  }
  EXPECT_EQ(makeFsErrorSys("a", 5).code().value(), 5);
}

// The game names files with backslashes between folders; a line the player reads names them as the
// system does.
TEST(FsError, ErrorsNameTheirPathsAsTheSystemDoes) {
  const char* const font = "\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";
  const char* const named = "\"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\"";
  EXPECT_EQ(std::string("filesystem_error: not loaded: the game is closing: ") + named,
            makeFsErrorText(font, "not loaded: the game is closing").what());
  const std::string missing = makeFsError("menu\\a.png", not_found).what();
  EXPECT_NE(std::string::npos, missing.find("\"menu/a.png\"")) << missing;
  EXPECT_EQ(std::string::npos, missing.find('\\')) << missing;
}

// Lines about files not loaded: each once while the game runs; once the game is closing, the first
// refusal for it stands for all.
TEST(LoadLines, EachLineOnceAndOneLineForTheClosingGame) {
  const std::string closing = std::string("filesystem_error: ") + LOAD_STOPPED_TEXT + ": ";
  const struct {
    const char* what;
    std::vector<std::string> lines;
    std::string written;
  } cases[] = {
      {"the same line again", {"a.ttf: a font of 900 pixels is drawn at 512", "a.ttf: a font of 900 pixels is drawn at 512"},
       "a.ttf: a font of 900 pixels is drawn at 512\n"},
      {"two lines", {"x: \"a.png\"", "x: \"b.png\"", "x: \"a.png\""}, "x: \"a.png\"\nx: \"b.png\"\n"},
      {"files refused as the game closes",
       {closing + "\"menu/a.png\"", closing + "\"/usr/share/fonts/b.ttf\"", "y", closing + "\"menu/a.png\""},
       closing + "\"menu/a.png\"\ny\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    forgetLoadLines();
    error_capture_c errors;
    for (const std::string& line : c.lines) writeLoadLine(line);
    EXPECT_EQ(c.written, errors.str());
  }
  // A line of more than 4096 bytes is cut to 4096, before a character, ending in "..."; lines that
  // differ only past the cut are one line.
  forgetLoadLines();
  {
    error_capture_c errors;
    writeLoadLine(std::string(4096, 'x'));
    writeLoadLine(std::string(4092, 'y') + "\xC3\xA9" + std::string(1 << 20, 'z'));
    writeLoadLine(std::string(4092, 'y') + "\xC3\xA9" + std::string(1 << 20, 'w'));
    EXPECT_EQ(std::string(4096, 'x') + "\n" + std::string(4092, 'y') + "...\n", errors.str());
  }
  // Past LOAD_LINES_REMEMBERED lines remembered, a new line is written each time it comes (on a
  // clock on which a second passes at each line, within the rate).
  forgetLoadLines();
  {
    static double seconds = 0;
    getLoadLines().setClock([] { return seconds += 1; });
    error_capture_c errors;
    for (size_t i = 0; i < LOAD_LINES_REMEMBERED; ++i) writeLoadLine("a" + std::to_string(i));
    writeLoadLine("a0");
    writeLoadLine("a65535");
    writeLoadLine("past the bound");
    writeLoadLine("past the bound");
    const std::string written = errors.str();
    EXPECT_EQ("a65534\na65535\npast the bound\npast the bound\n", written.substr(written.size() - 44));
    getLoadLines().setClock(nullptr);
  }
  // The lines of files the game does not load, all at once: 2048 are told (a cache's 1024 missing
  // names and its one line fit), then one line says that more are not told while they come so fast.
  forgetLoadLines();
  {
    static double seconds = 0;
    getLoadLines().setClock([] { return seconds; });
    error_capture_c errors;
    for (int i = 0; i < 100000; ++i) writeLoadLine("b" + std::to_string(i) + ": not found");
    const std::string written = errors.str();
    EXPECT_EQ(2049, std::count(written.begin(), written.end(), '\n'));
    EXPECT_NE(std::string::npos, written.find("\nb2047: not found\nlines about files: further lines of this kind are "
                                              "not told while they come faster than 4 a second\n"))
        << written.substr(written.size() - 300);
    getLoadLines().setClock(nullptr);
  }
  forgetLoadLines();
}

TEST(FsError, ErrnoMapsToTheCodesOfTheKinds) {
  EXPECT_EQ(fsErrorCodeFromErrno(ENOENT), 2);
  EXPECT_EQ(fsErrorCodeFromErrno(ENOTDIR), 3);
  EXPECT_EQ(fsErrorCodeFromErrno(EACCES), 5);
  EXPECT_EQ(fsErrorCodeFromErrno(EPERM), 5);
  EXPECT_EQ(fsErrorCodeFromErrno(EMFILE), 4);
  EXPECT_EQ(fsErrorCodeFromErrno(ENOSPC), 39);
  EXPECT_EQ(fsErrorCodeFromErrno(EEXIST), 183);
}

TEST(BaseFileSystem, DefaultsOfTheOptionalSlots) {
  bare_fs_c fs;
  char buffer[4];
  EXPECT_EQ(fs.seek(1, 100, 0), 7);  // does not move; answers tell
  EXPECT_EQ(fs.read(1, buffer, 4), 0);
  EXPECT_EQ(fs.write(1, buffer, 4), 0);
  fs.flush(1);
}

TEST(BaseFileSystem, SizeLeavesThePositionWhereItWas) {
  memory_fs_c fs;
  fs.files["a"] = "0123456789";
  int h = fs.open("a", mode_read);
  EXPECT_EQ(fs.seek(h, 3, 0), 3);
  EXPECT_EQ(fs.size(h), 10);
  EXPECT_EQ(fs.tell(h), 3);
  fs.close(h);
}

// ---- folder file system ----------------------------------------------------------------------

TEST(FolderFileSystem, ReadsAndWritesPlainFiles) {
  scratch_folder_c dir;
  win32_fs_c fs;
  int w = fs.open(dir.path("out.bin").c_str(), mode_write);
  EXPECT_EQ(fs.write(w, "hello", 5), 5);
  fs.flush(w);
  fs.close(w);
  EXPECT_EQ(dir.readFile("out.bin"), "hello");

  int r = fs.open(dir.path("out.bin").c_str(), mode_read | mode_sequential);
  char buffer[8] = {};
  EXPECT_EQ(fs.size(r), 5);
  EXPECT_EQ(fs.seek(r, 1, 0), 1);
  EXPECT_EQ(fs.read(r, buffer, 8), 4);  // fewer than asked at the end, no error
  EXPECT_EQ(std::string(buffer), "ello");
  EXPECT_EQ(fs.read(r, buffer, 8), 0);
  EXPECT_EQ(fs.tell(r), 5);
  EXPECT_EQ(fs.seek(r, -2, 2), 3);
  fs.close(r);
}

TEST(FolderFileSystem, ModeWithReadAndWriteBitsOpensForReading) {
  scratch_folder_c dir;
  dir.writeFile("keep.txt", "content");
  win32_fs_c fs;
  int h = fs.open(dir.path("keep.txt").c_str(), mode_read | mode_write);
  EXPECT_EQ(fs.write(h, "xx", 2), 0);
  fs.close(h);
  EXPECT_EQ(dir.readFile("keep.txt"), "content");
}

TEST(FolderFileSystem, RefusedOpensCarryTheSystemCode) {
  scratch_folder_c dir;
  dir.writeFile("a.txt", "a");
  win32_fs_c fs;
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open(dir.path("missing.txt").c_str(), mode_read); }), 2);
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open(dir.path("nofolder/missing.txt").c_str(), mode_read); }), 3);
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open(dir.path("nofolder/new.txt").c_str(), mode_write); }), 3);
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open(dir.path("a.txt").c_str(), mode_sequential); }), -1);
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open(dir.path().c_str(), mode_read); }), 5);
}

// Sizes are 32-bit: a file of 2 GB or more (sparse here) is refused for reading with a message,
// never read with its size cut to the low 32 bits; a file just below 2 GB gives its size.
TEST(FolderFileSystem, FilesOf2GBOrMoreAreRefusedForReading) {
  scratch_folder_c dir;
  win32_fs_c fs;
  for (int64_t size : {int64_t(INT_MAX), int64_t(1) << 31, int64_t(3) << 30, (int64_t(1) << 32) + 10}) {
    SCOPED_TRACE(size);
    const std::string path = dir.path("save000.bin");
    dir.writeFile("save000.bin", "");
    ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
    if (size <= INT_MAX) {
      const int handle = fs.open(path.c_str(), mode_read);
      EXPECT_EQ(fs.size(handle), INT_MAX);
      fs.close(handle);
      continue;
    }
    try {
      fs.open(path.c_str(), mode_read);
      ADD_FAILURE() << "opened";
    } catch (const boost::filesystem::filesystem_error& e) {
      EXPECT_NE(std::string(e.what()).find(win32_fs_c::TOO_LARGE_TEXT), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("save000.bin"), std::string::npos) << e.what();
    }
    // A file open for writing that grows past 2 GB gives INT_MAX, not its size cut to 32 bits.
    const int handle = fs.open(path.c_str(), mode_write);
    ASSERT_EQ(::truncate(path.c_str(), off_t(size)), 0);
    EXPECT_EQ(fs.size(handle), INT_MAX);
    fs.close(handle);
  }
}

// A named pipe is no file: opening it for reading or writing is refused at once as access denied
// (code 5, as for a folder), never left waiting for the pipe's other end. Should an open wait
// after all, the test opens the other end itself after ten seconds to release it, and fails.
TEST(FolderFileSystem, ANamedPipeIsRefusedWithoutWaiting) {
  scratch_folder_c dir;
  const std::string pipe = dir.path("save001.bin");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  win32_fs_c fs;
  for (int mode : {int(mode_read), int(mode_write)}) {
    SCOPED_TRACE(mode);
    std::future<int> code = std::async(std::launch::async, [&] {
      return fsErrorCodeOf([&] { fs.close(fs.open(pipe.c_str(), mode)); });
    });
    if (code.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "the open waits for the pipe's other end";
      ::close(::open(pipe.c_str(), O_RDWR | O_NONBLOCK));
    }
    EXPECT_EQ(code.get(), 5);
  }
}

TEST(FolderFileSystem, DeniedAccessIsCode5) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may open any file";
  scratch_folder_c dir;
  dir.writeFile("locked.txt", "x");
  boost::filesystem::permissions(dir.path("locked.txt"), boost::filesystem::no_perms);
  win32_fs_c fs;
  EXPECT_EQ(fsErrorCodeOf([&] { fs.open(dir.path("locked.txt").c_str(), mode_read); }), 5);
}

TEST(FolderFileSystem, NamesFindFilesWithEitherSeparatorAndAnyCase) {
  scratch_folder_c dir;
  dir.writeFile("Levels/Textures.lua", "tex");
  win32_fs_c fs;
  const char* names[] = {"Levels/Textures.lua", "levels/textures.lua", "LEVELS\\TEXTURES.LUA", "levels\\Textures.lua"};
  for (const char* name : names) {
    std::string path = dir.path() + "\\" + name;
    int h = fs.open(path.c_str(), mode_read);
    char buffer[3];
    EXPECT_EQ(fs.read(h, buffer, 3), 3) << name;
    EXPECT_EQ(std::string(buffer, 3), "tex") << name;
    fs.close(h);
  }
}

TEST(FolderFileSystem, WriteOpenOfAnExistingNameInOtherCaseReplacesThatFile) {
  scratch_folder_c dir;
  dir.writeFile("Saves/Slot1.sav", "old content");
  win32_fs_c fs;
  int h = fs.open((dir.path() + "\\saves\\SLOT1.SAV").c_str(), mode_write);
  fs.write(h, "new", 3);
  fs.close(h);
  EXPECT_EQ(dir.readFile("Saves/Slot1.sav"), "new");
  EXPECT_FALSE(boost::filesystem::exists(dir.path("saves")));
}

TEST(FolderFileSystem, NewFilesAreFoundAtOnceInAnyCase) {
  scratch_folder_c dir;
  dir.writeFile("Data/first.txt", "1");
  win32_fs_c fs;
  fs.close(fs.open((dir.path() + "/DATA/FIRST.TXT").c_str(), mode_read));
  int w = fs.open((dir.path() + "/data/Second.txt").c_str(), mode_write);
  fs.close(w);
  EXPECT_TRUE(boost::filesystem::exists(dir.path("Data/Second.txt")));
  fs.close(fs.open((dir.path() + "/DATA/SECOND.TXT").c_str(), mode_read));
}

TEST(FolderFileSystem, EachOpeningGetsItsOwnHandle) {
  scratch_folder_c dir;
  dir.writeFile("a", "abc");
  win32_fs_c fs;
  memory_fs_c mem;
  mem.files["a"] = "x";
  std::set<int> seen;
  std::vector<int> handles;
  for (int i = 0; i < 3; ++i) {
    handles.push_back(fs.open(dir.path("a").c_str(), mode_read));
    handles.push_back(mem.open("a", mode_read));
  }
  for (int h : handles) {
    EXPECT_NE(h, 0);
    EXPECT_TRUE(seen.insert(h).second) << "handle " << h << " issued twice";
  }
  // Positions are per opening.
  char c;
  fs.read(handles[0], &c, 1);
  EXPECT_EQ(fs.tell(handles[0]), 1);
  EXPECT_EQ(fs.tell(handles[2]), 0);
  for (size_t i = 0; i < handles.size(); i += 2) fs.close(handles[i]);
  for (size_t i = 1; i < handles.size(); i += 2) mem.close(handles[i]);
}

TEST(FolderFileSystem, UnknownHandlesGiveZero) {
  win32_fs_c fs;
  char c;
  EXPECT_EQ(fs.size(12345), 0);
  EXPECT_EQ(fs.tell(12345), 0);
  EXPECT_EQ(fs.seek(12345, 1, 0), 0);
  EXPECT_EQ(fs.read(12345, &c, 1), 0);
  EXPECT_EQ(fs.write(12345, &c, 1), 0);
  fs.close(12345);
}

// ---- union -------------------------------------------------------------------------------------

class UnionTest : public ::testing::Test {
protected:
  memory_fs_c pack2, pack1;
  win32_fs_c folders;
  scratch_folder_c dir;

  void SetUp() override {
    pack2.files["both"] = "from data2";
    pack1.files["both"] = "from data";
    pack1.files["only-data"] = "data";
    dir.writeFile("only-folder", "folder");
    pack2.readOnly = pack1.readOnly = true;
  }

  std::string readAll(vfs_c& _fs, const std::string& _name) {
    int h = _fs.open(_name.c_str(), mode_read);
    std::string out(static_cast<size_t>(_fs.size(h)), '\0');
    _fs.read(h, &out[0], static_cast<int>(out.size()));
    _fs.close(h);
    return out;
  }
};

TEST_F(UnionTest, FirstMemberThatOpensWins) {
  vfs_c* members[] = {&pack2, &pack1, &folders};
  multi_fs_c all(members, 3);
  EXPECT_EQ(readAll(all, "both"), "from data2");
  EXPECT_EQ(readAll(all, "only-data"), "data");
  EXPECT_EQ(readAll(all, dir.path("only-folder")), "folder");
}

TEST_F(UnionTest, MissingNamesReportCode2ForReadingAnd3ForWriting) {
  vfs_c* members[] = {&pack2, &pack1, &folders};
  multi_fs_c all(members, 3);
  EXPECT_EQ(fsErrorCodeOf([&] { all.open("nothing", mode_read); }), 2);
  EXPECT_EQ(fsErrorCodeOf([&] { all.open(dir.path("no/such/folder/x").c_str(), mode_write); }), 3);
  multi_fs_c none(nullptr, 0);
  // Any mode with the read bit is a read, whatever hint or write bit comes with it.
  const struct {
    int mode, code;
  } cases[] = {{mode_read, 2},
               {mode_read | mode_write, 2},
               {mode_read | mode_sequential, 2},
               {mode_read | mode_random_access, 2},
               {mode_write, 3},
               {mode_write | mode_sequential, 3}};
  for (const auto& c : cases)
    EXPECT_EQ(fsErrorCodeOf([&] { none.open("x", c.mode); }), c.code) << "mode " << c.mode;
}

TEST_F(UnionTest, ForeignExceptionStopsTheSearch) {
  pack1.throwForeign = true;
  vfs_c* members[] = {&pack2, &pack1, &folders};
  multi_fs_c all(members, 3);
  // The folder member would open this name; the foreign failure must reach the caller first.
  try {
    all.open(dir.path("only-folder").c_str(), mode_read);
    ADD_FAILURE() << "the union went past the member that threw";
  } catch (const boost::filesystem::filesystem_error&) {
    ADD_FAILURE() << "the foreign failure became a file-system error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "foreign failure");
  }
  EXPECT_EQ(readAll(all, "both"), "from data2");  // found before the throwing member
}

TEST_F(UnionTest, HandlesReachTheirMemberAndCloseTwiceDoesNothing) {
  vfs_c* members[] = {&pack2, &pack1};
  multi_fs_c all(members, 2);
  int a = all.open("both", mode_read);
  int b = all.open("only-data", mode_read);
  EXPECT_NE(a, b);
  EXPECT_EQ(all.size(a), 10);
  EXPECT_EQ(all.size(b), 4);
  EXPECT_EQ(all.seek(a, 5, 0), 5);
  EXPECT_EQ(all.tell(a), 5);
  all.close(a);
  all.close(a);
  EXPECT_EQ(pack2.openCount(), 0);
  EXPECT_EQ(pack1.openCount(), 1);
  char c;
  EXPECT_EQ(all.read(a, &c, 1), 0);
  EXPECT_EQ(all.size(a), 0);
  EXPECT_EQ(all.tell(a), 0);
  EXPECT_EQ(all.seek(a, 1, 0), 0);
  EXPECT_EQ(all.write(a, &c, 1), 0);
  all.flush(a);
  all.close(b);
}
}  // namespace
