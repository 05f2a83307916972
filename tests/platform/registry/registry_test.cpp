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

std::string readFile(const bfs::path& _path) {
  std::ifstream in(_path.string(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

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
    std::error_code ec;
    bfs::remove_all(root, ec);
  }

  reg_key_t create(const char* _subkey) {
    reg_key_t key = nullptr;
    EXPECT_EQ(regOpenKey(hkey_current_user, _subkey, true, &key), reg_ok);
    return key;
  }
};

TEST(RegistryRoot, FollowsTheConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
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

TEST_F(RegistryStoreTest, QueryFollowsTheSizeProtocol) {
  reg_key_t key = create("Software\\App");
  ASSERT_EQ(regSetValue(key, "name", reg_sz, "hello", 6), reg_ok);
  uint32_t type = 0, size = 0;
  EXPECT_EQ(regQueryValue(key, "NAME", &type, nullptr, &size), reg_ok);
  EXPECT_EQ(type, static_cast<uint32_t>(reg_sz));
  EXPECT_EQ(size, 6u);
  char small[3];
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

TEST_F(RegistryStoreTest, KeyNamesAreEscapedIntoFolderNames) {
  reg_key_t key = create("Software\\a/b%c\\.values\\..");
  ASSERT_NE(key, nullptr);
  ASSERT_EQ(regSetValue(key, "v", reg_dword, "\x01\x00\x00\x00", 4), reg_ok);
  regCloseKey(key);
  EXPECT_TRUE(bfs::exists(root / "Software" / "a%2Fb%25c" / "%2Evalues" / "%2E." / ".values"));
  reg_key_t again = nullptr;
  EXPECT_EQ(regOpenKey(hkey_current_user, "SOFTWARE\\A/B%C\\.VALUES\\..", false, &again), reg_ok);
  uint32_t type = 0, size = 4, value = 0;
  EXPECT_EQ(regQueryValue(again, "V", &type, &value, &size), reg_ok);
  EXPECT_EQ(value, 1u);
  regCloseKey(again);
}

TEST_F(RegistryStoreTest, ReadableFileAndDamagedLinesSkipped) {
  reg_key_t key = create("K");
  regSetValue(key, "a=b", reg_sz, "x\r\ny\0", 5);
  regSetValue(key, "odd", 7, "\x01\x02", 2);
  regCloseKey(key);
  std::string file = readFile(root / "K" / ".values");
  EXPECT_EQ(file, "a\\=b=sz:x\\r\\ny\nodd=hex(7):0102\n");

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
  EXPECT_EQ(regSetValue(reader, "x", reg_dword, "\0\0\0\0", 4), reg_access_denied);
  regCloseKey(reader);
}

TEST_F(RegistryStoreTest, ProcessesWritingAtOnceLoseNothing) {
  reg_key_t key = create("Shared");
  regCloseKey(key);
  const int children = 4, values = 25;
  for (int c = 0; c < children; ++c) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      reg_key_t k = nullptr;
      regOpenKey(hkey_current_user, "Shared", true, &k);
      for (int i = 0; i < values; ++i) {
        std::string name = "c" + std::to_string(c) + "_" + std::to_string(i);
        regSetValue(k, name.c_str(), reg_dword, &i, 4);
      }
      regCloseKey(k);
      _exit(0);
    }
  }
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
      uint32_t type = 0, size = 4, value = 99;
      EXPECT_EQ(regQueryValue(reader, name.c_str(), &type, &value, &size), reg_ok) << name;
      EXPECT_EQ(value, static_cast<uint32_t>(i));
    }
  regCloseKey(reader);
}

}  // namespace
