#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/script/script.h"
#include "tests/foundation/fs/test_support.h"
#include "tests/foundation/stream_capture.h"

namespace {

using namespace std::string_literals;

TEST(DataPath, StaysInsideTheDataRoot) {
  const struct {
    std::string path;
    bool accepted;
  } table[] = {
      {"levels/demo.lua", true},
      {"levels\\demo.lua", true},
      {"./a/../b.lua", true},
      {"a/b/../../c.lua", true},
      {"levels\\..\\x.lua", true},
      {"/etc/passwd", false},
      {"\\x", false},
      {"C:x", false},
      {"c:\\windows\\win.ini", false},
      {"levels/demo.lua:stream", false},
      {"../x.lua", false},
      {"..\\x.lua", false},
      {"a/../../x", false},
      {"a\\..\\..\\x", false},
      {"./../x", false},
      {"..", false},
      {"", false},
      {".", false},
      {"a/..", false},
      {"levels/demo.lua\0/../../../etc/passwd"s, false},
  };
  for (const auto& row : table) EXPECT_EQ(isDataRelativePath(row.path), row.accepted) << row.path;
}

TEST(DataPath, OpeningARefusedPathIsAMissingFileWithOneLogLine) {
  memory_fs_c fs;
  fs.files["levels\\demo.lua"] = "x = 1";
  fs.files["..\\secret.txt"] = "never read";

  for (const char* refused : {"../secret.txt", "/etc/passwd", "C:x"}) {
    log_capture_c log;
    try {
      openDataFile<ibuf_file_c>(refused, &fs);
      ADD_FAILURE() << refused << " was opened";
    } catch (const boost::filesystem::filesystem_error& e) {
      EXPECT_EQ(e.code().value(), fsErrorCode(not_found)) << refused;
      EXPECT_EQ(&e.code().category(), &fsErrorCategory());
      EXPECT_EQ(e.path1().string(), refused);
    }
    const std::string text = log.str();
    EXPECT_EQ(text, dataPathRefusedText + std::string(refused) + "\n");
  }
  EXPECT_EQ(fs.opens, 0);  // the file system never saw a refused name

  // Control bytes of a name are logged as '?': one line, nothing forged or recoloured.
  const struct {
    std::string path;
    std::string shown;
  } controls[] = {
      {"../a\nforged line", "../a?forged line"},
      {"../a\r\n", "../a??"},
      {"/x\x1b[2Kclean", "/x?[2Kclean"},
      {"levels/demo.lua\0/../../../etc/passwd"s, "levels/demo.lua?/../../../etc/passwd"},
      {"C:\x7f\t", "C:??"},
  };
  for (const auto& row : controls) {
    log_capture_c log;
    EXPECT_THROW(openDataFile<ibuf_file_c>(row.path, &fs), boost::filesystem::filesystem_error) << row.shown;
    EXPECT_EQ(log.str(), dataPathRefusedText + row.shown + "\n");
  }
}

TEST(DataPath, AnAcceptedPathOpensForReadingAndWriting) {
  memory_fs_c fs;
  fs.files["levels\\demo.lua"] = "x = 1";
  log_capture_c log;

  std::unique_ptr<ibuf_file_c> in = openDataFile<ibuf_file_c>("levels/./demo.lua", &fs);
  ASSERT_EQ(in->size(), 5);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(in->data()), 5), "x = 1");

  {
    std::unique_ptr<obuf_file_c> out = openDataFile<obuf_file_c>("saves\\slot1.sav", &fs);
    out->write("abc", 3);
  }
  EXPECT_EQ(fs.files["saves\\slot1.sav"], "abc");

  // A missing file inside the root is the file system's own error, and nothing is logged.
  EXPECT_THROW(openDataFile<ibuf_file_c>("levels/none.lua", &fs), boost::filesystem::filesystem_error);
  EXPECT_EQ(log.str(), "");
}

// A data folder with links in it: a folder and a script that lead outside the data root (one into
// "data-mod", a sibling whose name starts with the root's), a link that leads nowhere, a loop, and
// a link that stays inside. Only what resolves inside the root is
// accepted, whatever the case of the name (the folder file system finds names in any case).
class DataLinks : public ::testing::Test {
protected:
  DataLinks() {
    root.writeFile("levels/good.lua", "good = 1");
    boost::filesystem::create_directories(root.outside("out"));
    std::ofstream(root.outside("secret.lua")) << "pwned = 1";
    root.link("../../outside", "levels/evil");
    root.link("../../outside/secret.lua", "levels/evil.lua");
    root.link("../../outside/nothing.png", "levels/dangling.png");
    root.link("loop.lua", "levels/loop.lua");
    root.link("good.lua", "levels/inner.lua");
    root.link("../levels", "maps/levels");
    // The root's name followed by more letters is another folder, not a place inside the root.
    boost::filesystem::create_directories(root.dir.path("data-mod/sub"));
    std::ofstream(root.dir.path("data-mod/mod.lua")) << "pwned = 1";
    root.link("../../data-mod", "levels/mod");
    root.link("../../data-mod/mod.lua", "levels/mod.lua");
  }
  scratch_data_root_c root;
};

TEST_F(DataLinks, OnlyWhatResolvesInsideTheDataRootIsAccepted) {
  const struct {
    const char* path;
    bool accepted;
  } table[] = {
      {"levels/good.lua", true},
      {"levels/inner.lua", true},
      {"maps/levels/good.lua", true},
      {"levels/new/file.png", true},
      {"levels/evil.lua", false},
      {"levels/evil/secret.lua", false},
      {"LEVELS\\EVIL\\SECRET.LUA", false},
      {"levels/evil/out/pwned.png", false},
      {"levels/evil/new/pwned.png", false},
      {"maps/levels/evil/secret.lua", false},
      {"levels/dangling.png", false},
      {"levels/loop.lua", false},
      {"levels/mod.lua", false},
      {"levels/mod/mod.lua", false},
      {"levels/mod/sub", false},
      {"levels/mod/new/pwned.png", false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.path);
    log_capture_c log;
    EXPECT_EQ(acceptDataPath(row.path), row.accepted);
    EXPECT_EQ(log.str(), row.accepted ? "" : dataPathRefusedText + std::string(row.path) + "\n");
  }
}

// Reading through a link out of the data root fails as a missing file; writing through one
// (a folder link, or a link that leads nowhere yet) creates nothing outside.
TEST_F(DataLinks, FilesAreNeitherReadNorWrittenThroughLinksOutOfTheDataRoot) {
  win32_fs_c fs;
  log_capture_c log;
  EXPECT_EQ(fsErrorCodeOf([&] { openDataFile<ibuf_file_c>("levels/evil.lua", &fs); }), fsErrorCode(not_found));
  EXPECT_EQ(fsErrorCodeOf([&] { openDataFile<ibuf_file_c>("levels/evil/secret.lua", &fs); }), fsErrorCode(not_found));
  for (const char* written : {"levels/evil/out/pwned.png", "levels/dangling.png"}) {
    SCOPED_TRACE(written);
    EXPECT_EQ(fsErrorCodeOf([&] { openDataFile<ofile_c>(written, &fs); }), fsErrorCode(not_found));
  }
  EXPECT_FALSE(boost::filesystem::exists(root.outside("out/pwned.png")));
  EXPECT_FALSE(boost::filesystem::exists(root.outside("nothing.png")));
  std::unique_ptr<ibuf_file_c> inner = openDataFile<ibuf_file_c>("levels/inner.lua", &fs);
  EXPECT_EQ(inner->size(), 8);
}

// A script's dofile through a link out of the data root runs nothing and raises the missing
// file's error; through a link that stays inside it runs the file.
TEST_F(DataLinks, DofileRunsNoScriptThroughALinkOutOfTheDataRoot) {
  win32_fs_c fs;
  vfs_c* previous = vfs_c::getCurrent();
  vfs_c::setCurrent(&fs);
  {
    script_c script;
    auto run = [&](const std::string& _text) {
      script.load("links.lua", nullptr, _text.c_str());
      script.call(nullptr);
    };
    log_capture_c log;
    for (const char* name : {"levels/evil.lua", "levels/evil/secret.lua"}) {
      SCOPED_TRACE(name);
      EXPECT_THROW(run(std::string("dofile('") + name + "')"), std::exception);
    }
    EXPECT_EQ(script.getInt("pwned", 0), 0);
    run("dofile('levels/inner.lua')");
    EXPECT_EQ(script.getInt("good", 0), 1);
  }
  vfs_c::setCurrent(previous);
}

}  // namespace
