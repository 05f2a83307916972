#pragma once
// Helpers of the file-system tests: a scratch folder per test and a file system in memory.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/fs/vfs.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/scratch_home.h"

// A fresh folder below the test's binary folder, removed when the test ends.
class scratch_folder_c {
public:
  scratch_folder_c() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = boost::filesystem::path(testScratchDir()) / "scratch" /
            (std::string(info->test_suite_name()) + "." + info->name());
    boost::filesystem::remove_all(path_);
    boost::filesystem::create_directories(path_);
  }
  ~scratch_folder_c() {
    boost::system::error_code ec;
    boost::filesystem::remove_all(path_, ec);
  }

  std::string path(const std::string& _relative = "") const {
    return _relative.empty() ? path_.string() : (path_ / _relative).string();
  }

  void writeFile(const std::string& _relative, const std::string& _bytes) const {
    boost::filesystem::path p = path_ / _relative;
    boost::filesystem::create_directories(p.parent_path());
    std::ofstream(p.string(), std::ios::binary) << _bytes;
  }

  std::string readFile(const std::string& _relative) const {
    std::ifstream in((path_ / _relative).string(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

private:
  boost::filesystem::path path_;
};

// A data root of the test's own, the current folder while this lives: "data" in a scratch folder,
// with the folder "outside" beside it for links inside the data folder to point to.
class scratch_data_root_c {
public:
  scratch_data_root_c() : previous_(boost::filesystem::current_path()) {
    boost::filesystem::create_directories(dir.path("data"));
    boost::filesystem::create_directories(dir.path("outside"));
    boost::filesystem::current_path(dir.path("data"));
  }
  ~scratch_data_root_c() {
    boost::system::error_code ec;
    boost::filesystem::current_path(previous_, ec);
  }
  // Writes a file below the data root.
  void writeFile(const std::string& _relative, const std::string& _bytes) const { dir.writeFile("data/" + _relative, _bytes); }
  // A symbolic link at _link below the data root, to _target as given (relative to the link's folder).
  void link(const std::string& _target, const std::string& _link) const {
    boost::filesystem::create_directories(boost::filesystem::path(dir.path("data/" + _link)).parent_path());
    boost::filesystem::create_symlink(_target, dir.path("data/" + _link));
  }
  // A path of the folder beside the data root.
  std::string outside(const std::string& _relative = "") const { return dir.path("outside/" + _relative); }

  scratch_folder_c dir;

private:
  boost::filesystem::path previous_;
};

// The system code that an error object carries, or 0 when the call did not throw one.
template <class F>
int fsErrorCodeOf(F _call) {
  try {
    _call();
  } catch (const boost::filesystem::filesystem_error& e) {
    return e.code().value();
  }
  return 0;
}
