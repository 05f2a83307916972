/*
 * Opens the working folder, then the packs "data2" and "data" through it, and lays them together
 * in one union. openPack() turns an exception into a null pointer, and writes a load line only
 * when packFileOpens() shows that the file itself can be opened. The file system made current last
 * stays so: with "data2" alone that is the pack, with neither pack the folder, and in both cases
 * there is no union.
 */
#include "app/startup/file_systems.h"

#include <exception>
#include <iostream>
#include <vector>

#include <boost/filesystem/exception.hpp>

#include "foundation/fs/dpk_fs.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/multi_fs.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

namespace {

// Whether the file is there to be read at all: a pack the data does not ship is no news.
bool packFileOpens(const char* _name, vfs_c* _base) {
  try {
    _base->close(_base->open(_name, mode_read));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// What the pack's failure says about the file, in the player's words.
std::string packDamage(const std::exception& _error) {
  const auto* fsError = dynamic_cast<const boost::filesystem::filesystem_error*>(&_error);
  // An error number has a meaning only within its category, so a code from another category
  // becomes -1 instead of being compared as a pack error.
  const int code = fsError && fsError->code().category() == fsErrorCategory() ? fsError->code().value() : -1;
  if (code == fsErrorCode(end_of_file)) return "it is cut short: the file is smaller than its header says";
  if (code == fsErrorCode(bad_format)) return "it is not a DPK4 pack, or its directory is damaged";
  if (code == fsErrorCode(not_found)) return "its directory is empty or cut short";
  return _error.what();
}

std::unique_ptr<dpk_fs_c> openPack(const char* _name, vfs_c* _base) {
  try {
    std::unique_ptr<dpk_fs_c> pack(new dpk_fs_c(_name, _base));
    vfs_c::setCurrent(pack.get());
    return pack;
  } catch (const std::exception& e) {
    // The game goes on without a missing or damaged pack; a damaged one is named.
    if (packFileOpens(_name, _base))
      writeLoadLine(formatString(startup_file_systems_c::DAMAGED_PACK_LINE, toldText(_name).c_str(), packDamage(e).c_str())
                        .c_str());
    return nullptr;
  }
}

}  // namespace

startup_file_systems_c::startup_file_systems_c() : folder_(new win32_fs_c()) {
  vfs_c::setCurrent(folder_.get());
  data2_ = openPack(DATA2_PACK, folder_.get());
  data_ = openPack(DATA_PACK, folder_.get());
  if (data_) {
    // The union is handed plain pointers; the unique_ptr members stay the owners.
    std::vector<vfs_c*> members;
    if (data2_) members.push_back(data2_.get());
    members.push_back(data_.get());
    members.push_back(folder_.get());
    union_.reset(new multi_fs_c(members.data(), int(members.size())));
    vfs_c::setCurrent(union_.get());
  }
}

startup_file_systems_c::~startup_file_systems_c() {
  // The union goes first because it was built over pointers to the others, and the folder last
  // because both packs were opened through it.
  union_.reset();
  data_.reset();
  data2_.reset();
  folder_.reset();
}

vfs_c* startup_file_systems_c::getFolder() const { return folder_.get(); }
vfs_c* startup_file_systems_c::getData2() const { return data2_.get(); }
vfs_c* startup_file_systems_c::getData() const { return data_.get(); }
vfs_c* startup_file_systems_c::getUnion() const { return union_.get(); }
