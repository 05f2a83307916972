// The seal of in-mission saves: where its key is made and with which rights, the key files that
// are refused (one line in the log, the file kept), and the tag compared in full.

#include "game/mission/profile/save_mac.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/foundation/stream_capture.h"
#include "tests/platform/system/environment_guard.h"

namespace {

std::string readBytes(const std::string& _path)
{
  std::ifstream in(_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

mode_t modeOf(const std::string& _path)
{
  struct stat st;
  return ::stat(_path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Some bytes and their seal under the key there is (made on first use).
std::vector<uint8_t> sealed()
{
  std::vector<uint8_t> data;
  for (int i = 0; i < 200; ++i) data.push_back(uint8_t(i * 7));
  const std::vector<uint8_t> tag = save_mac_c::seal(data.data(), data.size());
  data.insert(data.end(), tag.begin(), tag.end());
  return data;
}

}  // namespace

TEST(SaveMac, TheKeyIsMadeForTheUserAlone) {
  environment_guard_c guard;
  const std::string key = save_mac_c::keyPath();
  ASSERT_EQ(guard.root + "/config/vazodiz/save.key", key);
  const std::vector<uint8_t> data = sealed();
  EXPECT_EQ(0700u, modeOf(guard.root + "/config/vazodiz"));
  EXPECT_EQ(0600u, modeOf(key));
  EXPECT_EQ(save_mac_c::KEY_SIZE, readBytes(key).size());
  EXPECT_TRUE(save_mac_c::check(data.data(), data.size()));
  // A second seal uses the same key.
  EXPECT_EQ(data, sealed());
}

// A key file that is not this user's secret (others may read or change it, another user owns it,
// it is no plain file) or that is not 32 bytes is refused: nothing is sealed or accepted with it,
// the log says which file and why, and the file stays as it was.
TEST(SaveMac, KeyFilesNotTheUsersAloneOrNot32BytesAreRefusedAndKept) {
  struct case_s {
    const char* name;
    mode_t mode;
    size_t size;
    bool otherOwner;
    const char* why;
  };
  const case_s cases[] = {
      {"readable by everybody", 0644, 32, false, "others may read or change it"},
      {"readable by the group", 0640, 32, false, "others may read or change it"},
      {"writable by others", 0602, 32, false, "others may read or change it"},
      {"owned by another user", 0600, 32, true, "another user owns it"},
      {"33 bytes", 0600, 33, false, nullptr},
      {"31 bytes", 0600, 31, false, nullptr},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    environment_guard_c guard;
    const std::vector<uint8_t> data = sealed();
    const std::string key = save_mac_c::keyPath();
    std::string bytes = readBytes(key);
    bytes.resize(c.size, 'x');
    {
      std::ofstream(key, std::ios::binary | std::ios::trunc) << bytes;
    }
    ASSERT_EQ(0, ::chmod(key.c_str(), c.mode));
    if (c.otherOwner && ::chown(key.c_str(), 65534, 65534) != 0) {
      // Only the system's administrator can give a file away.
      continue;
    }
    log_capture_c log;
    EXPECT_FALSE(save_mac_c::check(data.data(), data.size()));
    EXPECT_THROW(sealed(), std::runtime_error);
    EXPECT_EQ(bytes, readBytes(key));
    EXPECT_EQ(c.mode, modeOf(key));
    if (c.why) {
      // One line for each use, naming the file, never its bytes.
      EXPECT_EQ(2, log.lines()) << log.str();
      EXPECT_NE(std::string::npos, log.str().find(key)) << log.str();
      EXPECT_NE(std::string::npos, log.str().find(c.why)) << log.str();
      EXPECT_EQ(std::string::npos, log.str().find(bytes.substr(0, 8)));
    }
  }
}

// The whole 32-byte tag is compared: a change in any byte, the second half's included, or a tag cut
// short, is refused.
TEST(SaveMac, EveryByteOfTheTagCounts) {
  environment_guard_c guard;
  const std::vector<uint8_t> data = sealed();
  ASSERT_TRUE(save_mac_c::check(data.data(), data.size()));
  const size_t tagAt = data.size() - save_mac_c::TAG_SIZE;
  for (size_t byte : {size_t(0), size_t(15), size_t(16), size_t(19), size_t(31)}) {
    std::vector<uint8_t> bad = data;
    bad[tagAt + byte] ^= 0x01;
    EXPECT_FALSE(save_mac_c::check(bad.data(), bad.size())) << "tag byte " << byte + 1;
  }
  std::vector<uint8_t> bad = data;
  bad[10] ^= 0x80;
  EXPECT_FALSE(save_mac_c::check(bad.data(), bad.size())) << "a data byte";
  EXPECT_FALSE(save_mac_c::check(data.data(), data.size() - 1)) << "a byte short";
  EXPECT_FALSE(save_mac_c::check(data.data(), save_mac_c::TAG_SIZE - 1)) << "shorter than a tag";
}
