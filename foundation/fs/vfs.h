#pragma once
// The abstract file system with integer handles, its open modes and its errors.

#include <boost/filesystem/exception.hpp>
#include <boost/system/error_code.hpp>
#include <string>

enum file_mode_e {
  mode_read = 1,           // open an existing file for reading
  mode_write = 2,          // create the file, or truncate an existing one, for writing
  mode_sequential = 4,     // hint: read from start to end
  mode_random_access = 8   // hint: read at random positions
};

// Kinds of file-system failure; each carries a fixed Windows system code (fsErrorCode).
enum fs_error_e {
  unknown_error = 0,
  already_exists = 1,
  not_found = 2,
  too_many_open_files = 3,
  access_denied = 4,
  path_not_found = 5,
  invalid_handle = 6,
  seek_error = 7,
  directory_not_empty = 8,
  disk_full = 9,
  end_of_file = 10,
  bad_format = 11,
  invalid_data = 12
};

// The Windows system code of a kind: 2 not found, 3 path not found, 5 access denied, ...
int fsErrorCode(fs_error_e _kind);
// The category of the codes above, with messages that say what those codes mean.
const boost::system::error_category& fsErrorCategory();
// Maps an errno value to the Windows system code of the matching kind (-1 when none matches).
int fsErrorCodeFromErrno(int _errno);

// Who-text of every error built below.
extern const char* const fsErrorWho;  // "filesystem_error"

// A path as the system names it, for a line the player reads: the game's own names separate folders
// with backslashes. The errors below name their paths so.
std::string systemNamed(std::string _path);

boost::filesystem::filesystem_error makeFsError(const std::string& _path, fs_error_e _kind);
boost::filesystem::filesystem_error makeFsErrorSys(const std::string& _path, int _systemCode);
// An error that says in its own words what went wrong with a file (a bound it met, a library's
// message): its text is "filesystem_error: <message>: \"<path>\"", with no system text between (its
// code, unknown_error unless another kind is given, says nothing a player or modder could act on).
class fs_text_error_c : public boost::filesystem::filesystem_error {
public:
  fs_text_error_c(const std::string& _path, const std::string& _message, fs_error_e _kind = unknown_error);
  const char* what() const noexcept override { return text_.c_str(); }

private:
  std::string text_;
};
fs_text_error_c makeFsErrorText(const std::string& _path, const std::string& _message,
                                fs_error_e _kind = unknown_error);

class vfs_c {
public:
  vfs_c();
  virtual ~vfs_c();
  vfs_c(const vfs_c&) = delete;
  vfs_c& operator=(const vfs_c&) = delete;

  // Opens a file with the bits of file_mode_e; returns a handle other than 0 or throws
  // boost::filesystem::filesystem_error.
  virtual int open(const char* _path, int _mode) = 0;
  virtual void close(int _handle) = 0;
  // Base: the end position found by seeking, the position restored.
  virtual int size(int _handle);
  virtual int tell(int _handle) = 0;
  // _origin: 0 from the start, 1 from the current position, 2 from the end. Base: no move, tell.
  virtual int seek(int _handle, int _offset, int _origin);
  // Base: 0.
  virtual int read(int _handle, void* _buffer, int _count);
  // Base: 0.
  virtual int write(int _handle, const void* _buffer, int _count);
  // Base: nothing.
  virtual void flush(int _handle);

  // The process-wide current file system; the first one constructed becomes current.
  static vfs_c* getCurrent();
  static void setCurrent(vfs_c* _fs);

protected:
  // Handles come from one process-wide pool so that the members of a union never issue the same
  // value: allocateHandle gives a positive value not in use; releaseHandle returns it. Every file
  // system takes the handle of each opening from here and gives it back when it is closed.
  static int allocateHandle();
  static void releaseHandle(int _handle);
};
