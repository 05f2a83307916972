/*
 * Runs registry_reader_c, registry_writer_c and the reg* functions below them against a store kept
 * in plain folders and files on disk. The fixture points VO_REGISTRY_DIR at an empty folder before
 * each test and removes it afterwards, so a test sees only the keys it wrote itself. Values mostly
 * go in through a writer and come back through a reader or the same writer. Where the classes
 * cannot produce a case, such as a DWORD of two bytes, the test sets it through a raw key handle.
 */
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>

#include "foundation/text/registry_key.h"
#include "tests/scratch_home.h"

namespace {

// Every test has a store of its own below the test's binary folder.
class RegistryKeyTest : public ::testing::Test {
protected:
  // Folder the store lives in during one test; also used to look at a stored file directly.
  boost::filesystem::path root;

  void SetUp() override {
    // The running test's name is part of the path, so two tests never share a folder.
    root = boost::filesystem::path(testScratchDir()) / "registry" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Leftovers of a run that ended before TearDown would otherwise show up as existing keys. This
    // overload throws on failure, so a test does not start on an old store.
    boost::filesystem::remove_all(root);
    // The variable belongs to the whole process and must be set before the test opens its first
    // key; the 1 replaces a value inherited from the environment.
    setenv("VO_REGISTRY_DIR", root.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VO_REGISTRY_DIR");
    // With an error code the removal does not throw, so a failed cleanup does not fail the test.
    boost::system::error_code ec;
    boost::filesystem::remove_all(root, ec);
  }
};

TEST_F(RegistryKeyTest, ReaderOfAMissingKeyStaysClosed) {
  registry_reader_c reader(hkey_current_user, "Software\\Marsh Orbit Labs\\Vaz Odiz");
  EXPECT_FALSE(reader.isOpen());
  // The outputs start with recognisable values to show that a failed read leaves them untouched.
  uint32_t v = 7;
  std::string s = "keep";
  EXPECT_FALSE(reader.readDword("version", v));
  EXPECT_FALSE(reader.readString("gamma", s));
  EXPECT_EQ(v, 7u);
  EXPECT_EQ(s, "keep");
  EXPECT_EQ(reader.close(), 0);
}

TEST_F(RegistryKeyTest, ValuesRoundTripAndNamesIgnoreCase) {
  {
    // The inner scope destroys the writer before the reader opens the key, so the values must
    // outlive the object that wrote them.
    registry_writer_c writer(hkey_current_user, "Software\\Marsh Orbit Labs\\Vaz Odiz");
    ASSERT_TRUE(writer.isOpen());
    EXPECT_EQ(writer.getAccess(), registry_key_c::keyWrite);
    EXPECT_TRUE(writer.writeDword("version", 80));
    EXPECT_TRUE(writer.writeString("mouse_sensitivity", "0.5"));
    EXPECT_TRUE(writer.writeString("Odd", "line\nbreak = \\ back"));
    const uint8_t block[3] = {1, 0, 255};
    EXPECT_TRUE(writer.writeBinary("ac_data", block, 3));
    EXPECT_TRUE(writer.writeDword("VERSION", 81));  // same value, first spelling kept
  }
  registry_reader_c reader(hkey_current_user, "software\\MARSH ORBIT LABS\\vaz odiz");
  ASSERT_TRUE(reader.isOpen());
  EXPECT_EQ(reader.getAccess(), registry_key_c::keyRead);
  uint32_t v = 0;
  EXPECT_TRUE(reader.readDword("Version", v));
  EXPECT_EQ(v, 81u);
  std::string s;
  EXPECT_TRUE(reader.readString("MOUSE_SENSITIVITY", s));
  EXPECT_EQ(s, "0.5");
  EXPECT_TRUE(reader.readString("odd", s));
  EXPECT_EQ(s, "line\nbreak = \\ back");
  uint8_t block[3] = {};
  EXPECT_TRUE(reader.readBinary("AC_DATA", block, 3));
  EXPECT_EQ(block[2], 255);
  std::vector<uint8_t> whole;
  EXPECT_TRUE(reader.readBinary("ac_data", whole));
  EXPECT_EQ(whole.size(), 3u);
  EXPECT_FALSE(const_cast<registry_reader_c&>(reader).writeDword("version", 1));  // read access only

  // The folders carry the spelling the key was created with. The DWORD is stored in decimal under
  // its first name, "version", with the later value 81; the bytes 1, 0, 255 become 0100ff.
  std::string file;
  std::ifstream in((root / "Software" / "Marsh Orbit Labs" / "Vaz Odiz" / ".values").string());
  file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  EXPECT_NE(file.find("version=dword:81"), std::string::npos);
  EXPECT_NE(file.find("ac_data=hex:0100ff"), std::string::npos);
}

TEST_F(RegistryKeyTest, TypesMustMatch) {
  registry_writer_c writer(hkey_current_user, "Software\\T");
  const uint8_t four[4] = {1, 2, 3, 4};
  writer.writeBinary("bin4", four, 4);
  writer.writeBinary("bin2", four, 2);
  writer.writeString("text", "5");
  writer.writeDword("dword", 5);
  // DWORD values of another size than 4, as another program may leave them.
  reg_key_t key = nullptr;
  // A second handle to the key the writer still holds; the writer must see what is set through it.
  ASSERT_EQ(regOpenKey(hkey_current_user, "Software\\T", true, &key), reg_ok);
  ASSERT_EQ(regSetValue(key, "dword2", reg_dword, "\x05\x00", 2), reg_ok);
  ASSERT_EQ(regSetValue(key, "dword0", reg_dword, nullptr, 0), reg_ok);
  regCloseKey(key);
  uint32_t v = 9;
  EXPECT_FALSE(writer.readDword("bin4", v));  // a 4-byte binary is not a DWORD
  EXPECT_FALSE(writer.readDword("bin2", v));
  EXPECT_FALSE(writer.readDword("dword2", v));
  EXPECT_FALSE(writer.readDword("dword0", v));
  EXPECT_FALSE(writer.readDword("text", v));
  EXPECT_FALSE(writer.readDword("missing", v));
  EXPECT_EQ(v, 9u);
  std::string s = "keep";
  EXPECT_FALSE(writer.readString("dword", s));
  EXPECT_EQ(s, "keep");
  uint8_t block[4];
  EXPECT_FALSE(writer.readBinary("bin2", block, 4));  // wrong size
  EXPECT_FALSE(writer.readBinary("dword", block, 4));
  // The matching reads succeed, so the refusals above come from type or size and not from values
  // that were never stored.
  EXPECT_TRUE(writer.readBinary("bin4", block, 4));
  EXPECT_TRUE(writer.readDword("dword", v));
  EXPECT_EQ(v, 5u);
}

TEST_F(RegistryKeyTest, StringWithoutTerminatorIsBoundedByItsSize) {
  registry_writer_c writer(hkey_current_user, "Software\\T");
  ASSERT_EQ(regSetValue(nullptr, "x", reg_sz, "ab", 2), reg_invalid_handle);
  reg_key_t key = nullptr;
  ASSERT_EQ(regOpenKey(hkey_current_user, "Software\\T", true, &key), reg_ok);
  EXPECT_EQ(regSetValue(key, "raw", reg_sz, "abc", 3), reg_ok);
  // Six bytes: a, b, zero, c, d and the literal's own terminator. Reading ends at the first zero
  // and gives "ab".
  EXPECT_EQ(regSetValue(key, "inner", reg_sz, "ab\0cd", 6), reg_ok);
  regCloseKey(key);
  std::string s;
  EXPECT_TRUE(writer.readString("raw", s));
  EXPECT_EQ(s, "abc");
  EXPECT_TRUE(writer.readString("inner", s));
  EXPECT_EQ(s, "ab");
}

TEST_F(RegistryKeyTest, DeleteTreeRemovesSubkeys) {
  {
    registry_writer_c a(hkey_current_user, "Software\\Co\\App");
    a.writeDword("version", 79);
    registry_writer_c b(hkey_current_user, "Software\\Co\\App\\render");
    b.writeString("gamma", "1");
    registry_writer_c other(hkey_current_user, "Software\\Co\\Other");
    other.writeDword("x", 1);
  }
  // The path differs in case from the one created, and the subkey "render" must go too while the
  // sibling "Other" stays.
  EXPECT_TRUE(registry_key_c::deleteTree(hkey_current_user, "software\\co\\APP"));
  EXPECT_FALSE(registry_reader_c(hkey_current_user, "Software\\Co\\App").isOpen());
  EXPECT_FALSE(registry_reader_c(hkey_current_user, "Software\\Co\\App\\render").isOpen());
  EXPECT_TRUE(registry_reader_c(hkey_current_user, "Software\\Co\\Other").isOpen());
  EXPECT_FALSE(registry_key_c::deleteTree(hkey_current_user, "Software\\Co\\App"));
  EXPECT_FALSE(registry_key_c::deleteTree(hkey_current_user, ""));  // never the whole store
}

TEST_F(RegistryKeyTest, ReopeningClosesTheOldKey) {
  registry_writer_c writer(hkey_current_user, "Software\\A");
  writer.writeDword("a", 1);
  // The same object moves to another key; "a" was written to Software\A, so reading it from B
  // fails until A is opened again.
  writer.create(hkey_current_user, "Software\\B");
  uint32_t v = 0;
  EXPECT_FALSE(writer.readDword("a", v));
  writer.open(hkey_current_user, "Software\\A");
  EXPECT_TRUE(writer.readDword("a", v));
  EXPECT_EQ(writer.close(), 0);
  EXPECT_FALSE(writer.isOpen());
  EXPECT_EQ(writer.getAccess(), 0u);

  // The open key is closed first, so a key that cannot be opened leaves none open.
  writer.open(hkey_current_user, "Software\\A");
  ASSERT_TRUE(writer.isOpen());
  // Unlike the writer's constructor, which made Software\A in an empty store, open does not create
  // a missing key.
  writer.open(hkey_current_user, "Software\\Missing");
  EXPECT_FALSE(writer.isOpen());
  EXPECT_FALSE(writer.readDword("a", v));
  EXPECT_EQ(writer.getAccess(), 0u);
}

}  // namespace
