#include "app/startup/file_systems.h"

#include <exception>
#include <vector>

#include "foundation/fs/dpk_fs.h"
#include "foundation/fs/multi_fs.h"
#include "foundation/fs/win32_fs.h"

namespace {

std::unique_ptr<dpk_fs_c> openPack(const char* _name, vfs_c* _base) {
  try {
    std::unique_ptr<dpk_fs_c> pack(new dpk_fs_c(_name, _base));
    vfs_c::setCurrent(pack.get());
    return pack;
  } catch (const std::exception&) {
    return nullptr;  // a missing or damaged pack is not an error
  }
}

}  // namespace

startup_file_systems_c::startup_file_systems_c() : folder_(new win32_fs_c()) {
  vfs_c::setCurrent(folder_.get());
  data2_ = openPack(DATA2_PACK, folder_.get());
  data_ = openPack(DATA_PACK, folder_.get());
  if (data_) {
    std::vector<vfs_c*> members;
    if (data2_) members.push_back(data2_.get());
    members.push_back(data_.get());
    members.push_back(folder_.get());
    union_.reset(new multi_fs_c(members.data(), int(members.size())));
    vfs_c::setCurrent(union_.get());
  }
}

startup_file_systems_c::~startup_file_systems_c() {
  union_.reset();
  data_.reset();
  data2_.reset();
  folder_.reset();
}

vfs_c* startup_file_systems_c::getFolder() const { return folder_.get(); }
vfs_c* startup_file_systems_c::getData2() const { return data2_.get(); }
vfs_c* startup_file_systems_c::getData() const { return data_.get(); }
vfs_c* startup_file_systems_c::getUnion() const { return union_.get(); }
