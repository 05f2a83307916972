#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"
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

}  // namespace
