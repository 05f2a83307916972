#pragma once
// A pack of scripts in a scratch folder, opened through the union of the pack and the folder
// file system, which is the current file system while the fixture lives.

#include <gtest/gtest.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/fs/dpk_fs.h"
#include "foundation/fs/multi_fs.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/script/loading_progress.h"
#include "tests/foundation/fs/pack_builder.h"
#include "tests/scratch_home.h"

class script_pack_c {
public:
  explicit script_pack_c(const pack_builder_c& _pack)
  {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ = boost::filesystem::path(testScratchDir()) / "scratch" /
              (std::string(info->test_suite_name()) + "." + info->name());
    boost::filesystem::remove_all(folder_);
    boost::filesystem::create_directories(folder_);
    const std::string image = _pack.build();
    std::ofstream((folder_ / "data.dpk").string(), std::ios::binary).write(image.data(), image.size());

    previous_ = vfs_c::getCurrent();
    pack_.reset(new dpk_fs_c((folder_ / "data.dpk").string().c_str(), &disk_));
    vfs_c* members[] = {pack_.get(), &disk_};
    union_.reset(new multi_fs_c(members, 2));
    vfs_c::setCurrent(union_.get());
  }

  ~script_pack_c()
  {
    vfs_c::setCurrent(previous_);
    union_.reset();
    pack_.reset();
    boost::system::error_code ec;
    boost::filesystem::remove_all(folder_, ec);
  }

  // A plain file beside the pack, reached through the folder file system.
  std::string writeFile(const std::string& _name, const std::string& _content)
  {
    const std::string path = (folder_ / _name).string();
    std::ofstream(path, std::ios::binary).write(_content.data(), _content.size());
    return path;
  }

private:
  boost::filesystem::path folder_;
  vfs_c* previous_;
  win32_fs_c disk_;
  std::unique_ptr<dpk_fs_c> pack_;
  std::unique_ptr<multi_fs_c> union_;
};

// Counts the progress it receives while installed.
class progress_counter_c : public loading_progress_c {
public:
  progress_counter_c() { loading_progress_c::setCurrent(this); }
  ~progress_counter_c() override { loading_progress_c::setCurrent(nullptr); }
  void addLoadingProgress(float _amount) override
  {
    ++calls;
    total += _amount;
    last = _amount;
  }

  int calls = 0;
  double total = 0;
  float last = 0;
};
