// The save archive's named text and byte entries.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "foundation/save/save_archive.h"

TEST(SaveArchive, TextEntriesByNameIgnoringCase) {
  save_archive_c archive;
  archive.getOutputStream("Lua_Globals.txt") << "x = 1\n";
  archive.getOutputStream("LUA_GLOBALS.TXT") << "y = 2\n";
  EXPECT_TRUE(archive.hasTextEntry("lua_globals.txt"));
  EXPECT_EQ(archive.getText("lua_globals.txt"), "x = 1\ny = 2\n");

  std::string line;
  std::istream& in = archive.getInputStream("lua_globals.TXT");
  std::getline(in, line);
  EXPECT_EQ(line, "x = 1");
  // Every request reads from the start again.
  std::getline(archive.getInputStream("lua_globals.txt"), line);
  EXPECT_EQ(line, "x = 1");

  archive.setText("loaded.txt", "from a file");
  std::getline(archive.getInputStream("Loaded.txt"), line);
  EXPECT_EQ(line, "from a file");
  archive.getOutputStream("loaded.txt") << " and more";
  EXPECT_EQ(archive.getText("loaded.txt"), "from a file and more");

  try {
    archive.getInputStream("missing.txt");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Can't load game! Critical error!");
  }
  EXPECT_FALSE(archive.hasTextEntry("missing.txt"));
}

TEST(SaveArchive, ByteEntriesResizeAndAppend) {
  save_archive_c archive;
  save_binary_entry_c& entry = archive.getBinaryEntry("Func");
  EXPECT_EQ(&archive.getBinaryEntry("FUNC"), &entry);
  EXPECT_EQ(entry.getSize(), 0);
  EXPECT_EQ(entry.getData(), nullptr);

  entry.append("abc", 3);
  entry.append("de", 2);
  ASSERT_EQ(entry.getSize(), 5);
  EXPECT_EQ(std::memcmp(entry.getData(), "abcde", 5), 0);

  entry.resize(2);
  ASSERT_EQ(entry.getSize(), 2);
  EXPECT_EQ(std::memcmp(entry.getData(), "ab", 2), 0);
  entry.resize(4);  // grows keeping the old bytes
  EXPECT_EQ(std::memcmp(entry.getData(), "ab", 2), 0);
  entry.resize(0);
  EXPECT_EQ(entry.getData(), nullptr);
  entry.resize(-3);
  EXPECT_EQ(entry.getData(), nullptr);
  EXPECT_EQ(entry.getSize(), -3);

  EXPECT_EQ(archive.getBinaryNames(), std::vector<std::string>{"Func"});
  archive.clear();
  EXPECT_FALSE(archive.hasBinaryEntry("func"));
}
