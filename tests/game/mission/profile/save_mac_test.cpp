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

#include "game/mission/profile/save_failure.h"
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
    save_mac_c::key_state_e state;
  };
  const case_s cases[] = {
      {"readable by everybody", 0644, 32, false, "others may read or change it", save_mac_c::KEY_SHARED},
      {"readable by the group", 0640, 32, false, "others may read or change it", save_mac_c::KEY_SHARED},
      {"writable by others", 0602, 32, false, "others may read or change it", save_mac_c::KEY_SHARED},
      {"owned by another user", 0600, 32, true, "another user owns it", save_mac_c::KEY_NOT_OWNED},
      {"33 bytes", 0600, 33, false, "it is not a key of 32 bytes", save_mac_c::KEY_WRONG_SIZE},
      {"31 bytes", 0600, 31, false, "it is not a key of 32 bytes", save_mac_c::KEY_WRONG_SIZE},
      {"empty", 0600, 0, false, "it is not a key of 32 bytes", save_mac_c::KEY_WRONG_SIZE},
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
    save_mac_c::key_state_e state = save_mac_c::KEY_READ;
    EXPECT_FALSE(save_mac_c::check(data.data(), data.size(), &state));
    EXPECT_EQ(c.state, state);
    EXPECT_TRUE(save_mac_c::isRefused(state));
    // A seal refused names the key file and why.
    try {
      sealed();
      ADD_FAILURE() << "sealed";
    } catch (const save_failure_c& e) {
      EXPECT_EQ(key, e.place());
      EXPECT_NE(std::string::npos, e.reason().find(c.why)) << e.reason();
    }
    EXPECT_EQ(bytes, readBytes(key));
    EXPECT_EQ(c.mode, modeOf(key));
    if (c.why) {
      // One line for each use, naming the file, never its bytes.
      EXPECT_EQ(2, log.lines()) << log.str();
      EXPECT_NE(std::string::npos, log.str().find(key)) << log.str();
      EXPECT_NE(std::string::npos, log.str().find(c.why)) << log.str();
      if (!bytes.empty()) EXPECT_EQ(std::string::npos, log.str().find(bytes.substr(0, 8)));
    }
  }
}

// A folder or a pipe at the key's place is no key: refused at once with its line (a pipe is not
// waited on for a writer), left where it is, and no key is made beside it.
TEST(SaveMac, AKeyPlaceThatIsNoPlainFileIsRefusedAndKept) {
  struct case_s {
    const char* name;
    int (*make)(const char*);
  };
  const case_s cases[] = {
      {"a folder", [](const char* _path) { return ::mkdir(_path, 0700); }},
      {"a pipe", [](const char* _path) { return ::mkfifo(_path, 0600); }},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    environment_guard_c guard;
    const std::vector<uint8_t> data = sealed();
    const std::string key = save_mac_c::keyPath();
    ASSERT_EQ(0, ::unlink(key.c_str()));
    ASSERT_EQ(0, c.make(key.c_str()));
    log_capture_c log;
    save_mac_c::key_state_e state = save_mac_c::KEY_READ;
    EXPECT_FALSE(save_mac_c::check(data.data(), data.size(), &state));
    EXPECT_EQ(save_mac_c::KEY_NOT_PLAIN, state);
    EXPECT_THROW(sealed(), std::runtime_error);
    EXPECT_EQ(2, log.lines()) << log.str();
    EXPECT_NE(std::string::npos, log.str().find(key + " is refused: it is not a plain file")) << log.str();
    struct stat st;
    ASSERT_EQ(0, ::lstat(key.c_str(), &st));
    EXPECT_FALSE(S_ISREG(st.st_mode));
    ::rmdir(key.c_str());
    ::unlink(key.c_str());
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
  // A tag that does not match is no fault of the key: it was read.
  save_mac_c::key_state_e state = save_mac_c::KEY_MISSING;
  std::vector<uint8_t> other = data;
  other[tagAt] ^= 0x01;
  EXPECT_FALSE(save_mac_c::check(other.data(), other.size(), &state));
  EXPECT_EQ(save_mac_c::KEY_READ, state);
  std::vector<uint8_t> bad = data;
  bad[10] ^= 0x80;
  EXPECT_FALSE(save_mac_c::check(bad.data(), bad.size())) << "a data byte";
  EXPECT_FALSE(save_mac_c::check(data.data(), data.size() - 1)) << "a byte short";
  EXPECT_FALSE(save_mac_c::check(data.data(), save_mac_c::TAG_SIZE - 1)) << "shorter than a tag";
}
