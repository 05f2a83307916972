/*
 * Holds what the file systems share: the error codes and exceptions they throw, the current file
 * system, the pool of handles, and the fallback behaviour of vfs_c. A failure starts as a kind or
 * an errno value, is turned into a system code, and travels in a boost filesystem_error whose
 * category supplies the message. The handle pool and the current pointer are process-wide state.
 */
#include "foundation/fs/vfs.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>

const char* const fsErrorWho = "filesystem_error";

namespace {

// Indexed by fs_error_e, so the order must follow the enumerators: path_not_found is 5, and entry
// 5 holds code 3. A new kind needs its entry at the same place.
const int systemCodes[] = {-1, 183, 2, 4, 5, 3, 6, 25, 145, 39, 38, 11, 13};

class fs_error_category_c : public boost::system::error_category {
public:
  const char* name() const noexcept override { return "vfs"; }

  std::string message(int _code) const override {
    switch (_code) {
      case -1: return "Unknown error";
      case 2: return "The system cannot find the file specified";
      case 3: return "The system cannot find the path specified";
      case 4: return "The system cannot open the file (too many open files)";
      case 5: return "Access is denied";
      case 6: return "The handle is invalid";
      case 11: return "An attempt was made to load a program with an incorrect format";
      case 13: return "The data is invalid";
      case 25: return "The drive cannot locate a specific area or track on the disk";
      case 38: return "Reached the end of the file";
      case 39: return "The disk is full";
      case 145: return "The directory is not empty";
      case 183: return "Cannot create a file when that file already exists";
      default: return "System error " + std::to_string(_code);
    }
  }
};

vfs_c* current = nullptr;

// Guards handlesInUse and nextHandle, which must change together.
std::mutex handleLock;
std::set<int> handlesInUse;
int nextHandle = 1;

}  // namespace

int fsErrorCode(fs_error_e _kind) {
  int k = static_cast<int>(_kind);
  // A value outside the table gives the unknown code instead of reading past the array.
  if (k < 0 || k >= static_cast<int>(sizeof(systemCodes) / sizeof(systemCodes[0]))) return -1;
  return systemCodes[k];
}

const boost::system::error_category& fsErrorCategory() {
  // One instance for the whole process, because an error_code keeps a pointer to its category and
  // categories are compared by address.
  static const fs_error_category_c category;
  return category;
}

int fsErrorCodeFromErrno(int _errno) {
  switch (_errno) {
    case ENOENT: return fsErrorCode(not_found);
    case ENOTDIR: return fsErrorCode(path_not_found);
    case EACCES: case EPERM: case EISDIR: case EROFS: case ETXTBSY: return fsErrorCode(access_denied);
    case EMFILE: case ENFILE: return fsErrorCode(too_many_open_files);
    case EEXIST: return fsErrorCode(already_exists);
    case ENOSPC: case EDQUOT: return fsErrorCode(disk_full);
    case EBADF: return fsErrorCode(invalid_handle);
    case ESPIPE: case EOVERFLOW: return fsErrorCode(seek_error);
    case ENOTEMPTY: return fsErrorCode(directory_not_empty);
    case ENAMETOOLONG: case ELOOP: return fsErrorCode(path_not_found);
    default: return fsErrorCode(unknown_error);
  }
}

std::string systemNamed(std::string _path) {
  std::replace(_path.begin(), _path.end(), '\\', '/');
  return _path;
}

boost::filesystem::filesystem_error makeFsError(const std::string& _path, fs_error_e _kind) {
  return makeFsErrorSys(_path, fsErrorCode(_kind));
}

boost::filesystem::filesystem_error makeFsErrorSys(const std::string& _path, int _systemCode) {
  return boost::filesystem::filesystem_error(fsErrorWho, boost::filesystem::path(systemNamed(_path)),
                                             boost::system::error_code(_systemCode, fsErrorCategory()));
}

// The base class would append the system message to its own text, so the full line is built once
// into text_. what() can then return a pointer that stays valid as long as the error object,
// without allocating.
fs_text_error_c::fs_text_error_c(const std::string& _path, const std::string& _message, fs_error_e _kind)
    : boost::filesystem::filesystem_error(std::string(fsErrorWho) + ": " + _message,
                                          boost::filesystem::path(systemNamed(_path)),
                                          boost::system::error_code(fsErrorCode(_kind), fsErrorCategory())),
      text_(std::string(fsErrorWho) + ": " + _message + ": \"" + systemNamed(_path) + "\"") {}

fs_text_error_c makeFsErrorText(const std::string& _path, const std::string& _message, fs_error_e _kind) {
  return fs_text_error_c(_path, _message, _kind);
}

vfs_c::vfs_c() {
  if (!current) current = this;
}

vfs_c::~vfs_c() {
  // When the current file system goes, no other one takes its place; the next one constructed, or
  // a call of setCurrent, fills the gap.
  if (current == this) current = nullptr;
}

int vfs_c::size(int _handle) {
  int position = tell(_handle);
  // Depends on seek returning the new position. With the base seek, which does not move, the
  // result is simply the present position.
  int end = seek(_handle, 0, 2);
  if (end != position) seek(_handle, position, 0);
  return end;
}

int vfs_c::seek(int _handle, int, int) { return tell(_handle); }
int vfs_c::read(int, void*, int) { return 0; }
int vfs_c::write(int, const void*, int) { return 0; }
void vfs_c::flush(int) {}

vfs_c* vfs_c::getCurrent() { return current; }
void vfs_c::setCurrent(vfs_c* _fs) { current = _fs; }

int vfs_c::allocateHandle() {
  std::lock_guard<std::mutex> lock(handleLock);
  while (handlesInUse.count(nextHandle)) nextHandle = nextHandle == INT32_MAX ? 1 : nextHandle + 1;
  int handle = nextHandle;
  handlesInUse.insert(handle);
  // Moving on after each issue delays the reuse of a released value until the counter comes round
  // again. The wrap from INT32_MAX to 1 keeps 0 and negative values out of the pool.
  nextHandle = nextHandle == INT32_MAX ? 1 : nextHandle + 1;
  return handle;
}

void vfs_c::releaseHandle(int _handle) {
  std::lock_guard<std::mutex> lock(handleLock);
  handlesInUse.erase(_handle);
}
