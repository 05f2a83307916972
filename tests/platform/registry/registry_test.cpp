/*
 * Exercises a registry kept on disk, where a key is a folder and its values are lines of text in a
 * file named ".values" inside it. The fixture points the store at a scratch folder of the running
 * test through an environment variable, so it has to be set before a key is opened. Tests write
 * through the registry calls and then read the files directly, or plant files and see what the
 * calls make of them. They cover the size protocol, name escaping, damaged files, writers in
 * several processes and the store's bounds.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/registry/registry.h"
#include "tests/scratch_home.h"

namespace {

namespace bfs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string readFile(const bfs::path& _path) {
  std::ifstream in(_path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test an empty store in a folder named after the test, so keys left by one cannot
// count against the bounds of another.
class RegistryStoreTest : public ::testing::Test {
protected:
  bfs::path root;

  void SetUp() override {
    root = bfs::path(testScratchDir()) / "store" / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    bfs::remove_all(root);
    setenv("VO_REGISTRY_DIR", root.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VO_REGISTRY_DIR");
    // The overload with an error code does not throw when the folder cannot be removed, so
    // tear-down reports nothing.
    std::error_code ec;
    bfs::remove_all(root, ec);
  }

  // Opens _subkey with the create flag set; the caller closes the key. The check is an EXPECT
  // because a gtest ASSERT returns without a value and cannot stand in a function that returns
  // one.
  reg_key_t create(const char* _subkey) {
    reg_key_t key = nullptr;
    EXPECT_EQ(regOpenKey(hkey_current_user, _subkey, true, &key), reg_ok);
    return key;
  }
};

// Stands outside the fixture, since VO_REGISTRY_DIR must be unset for the root to come from
// XDG_CONFIG_HOME or, without that, from HOME.
TEST(RegistryRoot, FollowsTheConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copies are taken because the pointers from getenv may no longer hold the old text once setenv
  // or unsetenv has run.
  std::string keep = saved ? saved : "", keepHome = savedHome ? savedHome : "";
  unsetenv("VO_REGISTRY_DIR");
  setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
  EXPECT_EQ(regRootFolder(hkey_current_user), "/tmp/cfg/vazodiz/registry");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/pilot", 1);
  EXPECT_EQ(regRootFolder(hkey_current_user), "/home/pilot/.config/vazodiz/registry");
  if (saved) setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
  if (savedHome) setenv("HOME", keepHome.c_str(), 1);
}

// With a null buffer the query answers type and size; with one too small it answers reg_more_data
// and the size needed; otherwise it fills the buffer. Value names match in any case.
TEST_F(RegistryStoreTest, QueryFollowsTheSizeProtocol) {
  reg_key_t key = create("Software\\App");
  // The size counts the terminating NUL: 5 letters and 1.
  ASSERT_EQ(regSetValue(key, "name", reg_sz, "hello", 6), reg_ok);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(regQueryValue(key, "NAME", &type, nullptr, &size), reg_ok);
  EXPECT_EQ(type, static_cast<uint32_t>(reg_sz));
  EXPECT_EQ(size, 6u);
  char small[3];
  // The size is read and written by the call, so it is set to the buffer's capacity again before
  // each query.
  size = 3;
  EXPECT_EQ(regQueryValue(key, "name", &type, small, &size), reg_more_data);
  EXPECT_EQ(size, 6u);
  char buffer[8];
  size = 8;
  EXPECT_EQ(regQueryValue(key, "name", &type, buffer, &size), reg_ok);
  EXPECT_EQ(std::string(buffer), "hello");
  EXPECT_EQ(regQueryValue(key, "missing", &type, nullptr, &size), reg_not_found);
  EXPECT_EQ(regDeleteValue(key, "Name"), reg_ok);
  EXPECT_EQ(regDeleteValue(key, "name"), reg_not_found);
  EXPECT_EQ(regCloseKey(key), reg_ok);
}

// A slash and a percent sign become %2F and %25, and a leading dot becomes %2E. Without the last,
// a key named ".values" would collide with the values file and ".." would name the parent folder.
TEST_F(RegistryStoreTest, KeyNamesAreEscapedIntoFolderNames) {
  reg_key_t key = create("Software\\a/b%c\\.values\\..");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(regSetValue(key, "v", reg_dword, "\x01\x00\x00\x00", 4), reg_ok);
  regCloseKey(key);
  EXPECT_TRUE(bfs::exists(root / "Software" / "a%2Fb%25c" / "%2Evalues" / "%2E." / ".values"));
  reg_key_t again = nullptr;
  // Opened without the create flag, so success shows that the differently cased path finds the
  // existing key.
  EXPECT_EQ(regOpenKey(hkey_current_user, "SOFTWARE\\A/B%C\\.VALUES\\..", false, &again), reg_ok);
  uint32_t type = 0, size = 4, value = 0;
  EXPECT_EQ(regQueryValue(again, "V", &type, &value, &size), reg_ok);
  EXPECT_EQ(value, 1u);
  regCloseKey(again);
}

TEST_F(RegistryStoreTest, ReadableFileAndDamagedLinesSkipped) {
  reg_key_t key = create("K");
  // The 5 bytes are x, CR, LF, y and NUL. The file shows no NUL, yet the query further down gets
  // all 5 bytes back.
  regSetValue(key, "a=b", reg_sz, "x\r\ny\0", 5);
  // A type without a text form of its own is written as hex with the type number in brackets.
  regSetValue(key, "odd", 7, "\x01\x02", 2);
  regCloseKey(key);
  std::string file = readFile(root / "K" / ".values");
  EXPECT_EQ(file, "a\\=b=sz:x\\r\\ny\nodd=hex(7):0102\n");

  // Three lines that cannot be parsed come before a good one: no equals sign, then digits that are
  // not hexadecimal. Only "ok" may be read, which shows that a bad line does not end the reading.
  std::ofstream(root / "K" / ".values", std::ios::app) << "broken line\nnum=dword:zz\nbin=hex:0g\nok=dword:5\n";
  reg_key_t reader = nullptr;
  ASSERT_EQ(regOpenKey(hkey_current_user, "k", false, &reader), reg_ok);
  uint32_t type = 0, size = 4, value = 0;
  EXPECT_EQ(regQueryValue(reader, "ok", &type, &value, &size), reg_ok);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(regQueryValue(reader, "num", &type, nullptr, &size), reg_not_found);
  EXPECT_EQ(regQueryValue(reader, "bin", &type, nullptr, &size), reg_not_found);
  char text[8] = {};
  size = 8;
  EXPECT_EQ(regQueryValue(reader, "A=B", &type, text, &size), reg_ok);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(std::string(text), "x\r\ny");
  // A key opened without the create flag refuses writes.
  EXPECT_EQ(regSetValue(reader, "x", reg_dword, "\0\0\0\0", 4), reg_access_denied);
  regCloseKey(reader);
}

// Four processes add 25 values each to the same key, and so to the same file. A writer that saved
// an outdated view of the file would lose the others' values, and some of the 100 names would be
// missing at the end.
TEST_F(RegistryStoreTest, ProcessesWritingAtOnceLoseNothing) {
  reg_key_t key = create("Shared");
  regCloseKey(key);
  const int children = 4, values = 25;
  for (int c = 0; c < children; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child opens its own key after the fork, so no open key is shared with the parent.
      reg_key_t k = nullptr;
      regOpenKey(hkey_current_user, "Shared", true, &k);
      for (int i = 0; i < values; ++i) {
        std::string name = "c" + std::to_string(c) + "_" + std::to_string(i);
        regSetValue(k, name.c_str(), reg_dword, &i, 4);
      }
      regCloseKey(k);
      // _exit leaves without running the parent's exit handlers or flushing its copied stream
      // buffers, and the child never goes on into the rest of the test.
      _exit(0);
    }
  }
  // One wait for each child, so all writing is over before the reading starts. The children do not
  // check their own writes; the loop below does.
  for (int c = 0; c < children; ++c) {
    int status = 0;
    wait(&status);
    EXPECT_EQ(status, 0);
  }
  reg_key_t reader = nullptr;
  ASSERT_EQ(regOpenKey(hkey_current_user, "Shared", false, &reader), reg_ok);
  for (int c = 0; c < children; ++c)
    for (int i = 0; i < values; ++i) {
      std::string name = "c" + std::to_string(c) + "_" + std::to_string(i);
      // 99 lies outside the 0 to 24 that were written, so a value the query left alone is noticed.
      uint32_t type = 0, size = 4, value = 99;
      EXPECT_EQ(regQueryValue(reader, name.c_str(), &type, &value, &size), reg_ok) << name;
      EXPECT_EQ(value, static_cast<uint32_t>(i));
    }
  regCloseKey(reader);
}

}  // namespace

namespace {

// Sets the string value _name of _key to _length bytes of 'x' (stored with its NUL).
long setText(reg_key_t _key, const char* _name, size_t _length) {
  const std::string text(_length, 'x');
  return regSetValue(_key, _name, reg_sz, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

}  // namespace

// The store's bounds: a values file of 262,144 bytes (256 KiB) is written, one byte more is refused
// and leaves the file as it was; a line "a=sz:<text>\n" is the text and 6 bytes. A key keeps 1024
// values and the store 256 keys; past either, reg_quota and nothing made.
TEST_F(RegistryStoreTest, WritesPastTheStoresBoundsAreRefusedAndChangeNothing) {
  EXPECT_EQ(REG_MAX_VALUES_FILE, size_t(262144));
  reg_key_t key = create("K");
  // 262138 + 6 = 262144 bytes, exactly the bound; the next call makes it 262145.
  EXPECT_EQ(setText(key, "a", 262138), reg_ok);
  EXPECT_EQ(bfs::file_size(root / "K" / ".values"), 262144u);
  EXPECT_EQ(setText(key, "a", 262139), reg_quota);
  EXPECT_EQ(bfs::file_size(root / "K" / ".values"), 262144u);
  EXPECT_EQ(setText(key, "a", size_t(32) << 20), reg_quota);
  EXPECT_EQ(setText(key, "b", 0), reg_quota);  // "b=sz:\n" is 6 bytes more
  regCloseKey(key);

  reg_key_t many = create("Many");
  for (uint32_t n = 0; n < 1024; ++n) {
    const std::string name = "v" + std::to_string(n);
    ASSERT_EQ(regSetValue(many, name.c_str(), reg_dword, &n, 4), reg_ok) << name;
  }
  const uint32_t value = 7;
  EXPECT_EQ(regSetValue(many, "v1024", reg_dword, &value, 4), reg_quota);
  // Replacing a value adds none, so it succeeds in a full key; the name matches v1023 despite its
  // case.
  EXPECT_EQ(regSetValue(many, "V1023", reg_dword, &value, 4), reg_ok);
  uint32_t type = 0, size = 4, read = 0;
  EXPECT_EQ(regQueryValue(many, "v1024", &type, nullptr, &size), reg_not_found);
  EXPECT_EQ(regQueryValue(many, "v1023", &type, &read, &size), reg_ok);
  EXPECT_EQ(read, 7u);
  regCloseKey(many);

  // "K" and "Many" are two keys; 254 more fill the store.
  for (int n = 0; n < 254; ++n) regCloseKey(create(("Key" + std::to_string(n)).c_str()));
  reg_key_t past = nullptr;
  // The path would need two new keys. Not even its first folder may be left behind by the refusal.
  EXPECT_EQ(regOpenKey(hkey_current_user, "One\\More", true, &past), reg_quota);
  EXPECT_EQ(past, nullptr);
  EXPECT_FALSE(bfs::exists(root / "One"));
  // The create flag does no harm in a full store when the key already exists.
  EXPECT_EQ(regOpenKey(hkey_current_user, "Key0", true, &past), reg_ok);
  regCloseKey(past);
}

// A values file larger than the store writes is kept aside under the first free damaged name,
// named once on the error stream, and the key reads as empty; a new value starts a new file. When
// every damaged name is taken it stays where it is, unread and never overwritten.
TEST_F(RegistryStoreTest, AValuesFilePastItsBoundIsKeptAsideAndNeverOverwritten) {
  regCloseKey(create("Software\\Big"));
  const bfs::path folder = root / "Software" / "Big";
  // The first line is valid on its own, so a store that read just the part within the bound would
  // find v.
  const std::string damaged = "v=dword:1\n" + std::string(262144, '#');
  // The second round finds the first damaged name taken by the round before and has to move on to
  // the next.
  for (const char* kept : {".values-damaged", ".values-damaged-2"}) {
    SCOPED_TRACE(kept);
    std::ofstream(folder / ".values", std::ios::binary) << damaged;
    reg_key_t key = nullptr;
    ASSERT_EQ(regOpenKey(hkey_current_user, "Software\\Big", true, &key), reg_ok);
    // Capturing starts after the open and before the query, the first call that needs the values.
    testing::internal::CaptureStderr();
    uint32_t type = 0, size = 4;
    EXPECT_EQ(regQueryValue(key, "v", &type, nullptr, &size), reg_not_found);
    const std::string line = testing::internal::GetCapturedStderr();
    EXPECT_EQ(line, "settings file \"" + (folder / ".values").string() + "\" is larger than 262144 bytes, more than "
                    "the store writes; it is kept as \"" + (folder / kept).string() + "\" and its values are not read\n");
    EXPECT_EQ(readFile(folder / kept), damaged);
    EXPECT_EQ(regSetValue(key, "w", reg_dword, "\x02\x00\x00\x00", 4), reg_ok);
    EXPECT_EQ(readFile(folder / ".values"), "w=dword:2\n");
    regCloseKey(key);
  }

  // The rounds above took the first two names; empty files take the remaining ones, up to
  // REG_DAMAGED_NAMES.
  for (int n = 3; n <= REG_DAMAGED_NAMES; ++n) std::ofstream(folder / (".values-damaged-" + std::to_string(n)));
  std::ofstream(folder / ".values", std::ios::binary) << damaged;
  reg_key_t key = nullptr;
  ASSERT_EQ(regOpenKey(hkey_current_user, "Software\\Big", true, &key), reg_ok);
  testing::internal::CaptureStderr();
  uint32_t type = 0, size = 4;
  EXPECT_EQ(regQueryValue(key, "v", &type, nullptr, &size), reg_not_found);
  // With the large file still in place, writing or deleting would have to replace it, so both are
  // refused.
  EXPECT_EQ(regSetValue(key, "w", reg_dword, "\x02\x00\x00\x00", 4), reg_access_denied);
  EXPECT_EQ(regDeleteValue(key, "v"), reg_access_denied);
  const std::string lines = testing::internal::GetCapturedStderr();
  // One message for three calls: the refused write and delete do not repeat it.
  EXPECT_EQ(lines, "settings file \"" + (folder / ".values").string() + "\" is larger than 262144 bytes, more than "
                   "the store writes, and cannot be kept aside; its values are not read\n");
  EXPECT_EQ(readFile(folder / ".values"), damaged);
  regCloseKey(key);
}
