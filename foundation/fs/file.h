#pragma once
// Files as objects over a file system: the plain classes pass every call on to it.

#include <boost/filesystem/path.hpp>
#include <string>

#include "foundation/fs/vfs.h"

class file_c {
public:
  // The path is normalised (both separators, "." and ".." elements); nothing is opened.
  file_c(const char* _path, vfs_c* _fs);
  file_c(const std::string& _path, vfs_c* _fs);
  file_c(const boost::filesystem::path& _path, vfs_c* _fs);
  virtual ~file_c();
  file_c(const file_c&) = delete;
  file_c& operator=(const file_c&) = delete;

  // The file system's answer for the handle; 0 without a file system or handle.
  virtual int size() const;
  virtual int tell() const;
  virtual int seek(int _offset, int _origin);
  // Closes the handle when one is open.
  virtual void close();

  // The normalised path with `/` separators.
  const std::string& getPath() const { return path_; }
  // The same path with `\` separators: the name handed to the file system.
  const std::string& getNativePath() const { return nativePath_; }
  vfs_c* getFileSystem() const { return fs_; }
  int getHandle() const { return handle_; }
  bool isOpen() const { return handle_ != 0; }

protected:
  // Opens the native path with the mode when there is a file system; throws its error.
  void openWith(int _mode);

  std::string path_;
  std::string nativePath_;
  vfs_c* fs_;
  int handle_ = 0;
};

class ifile_c : public file_c {
public:
  // Opens for reading (mode 1); throws the file system's error when it cannot.
  ifile_c(const char* _path, vfs_c* _fs = vfs_c::getCurrent());
  ifile_c(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent());
  ifile_c(const boost::filesystem::path& _path, vfs_c* _fs = vfs_c::getCurrent());

  // The file system's read; the progress hook then gets the count read.
  virtual int read(void* _buffer, int _count);

  // Called with the bytes just read by every plain read; null when unset.
  static void (*readProgressHook)(int _bytes);
  // Called once by every file opened for reading (after the open succeeded); null when unset.
  static void (*openHook)();
  // The same with the name the file was opened by (the script watchdog names the file a piece of
  // script work opened last); null when unset.
  static void (*openedHook)(const char* _path);

protected:
  struct no_open_t {};
  ifile_c(const char* _path, vfs_c* _fs, no_open_t);
};

class ofile_c : public file_c {
public:
  // Opens for writing (mode 2): the file is created or truncated now.
  ofile_c(const char* _path, vfs_c* _fs = vfs_c::getCurrent());
  ofile_c(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent());
  ofile_c(const boost::filesystem::path& _path, vfs_c* _fs = vfs_c::getCurrent());

  virtual int write(const void* _buffer, int _count);
  virtual void flush();

protected:
  struct no_open_t {};
  ofile_c(const char* _path, vfs_c* _fs, no_open_t);
};

// True when the file can be opened for reading through the file system.
bool fileExists(const char* _path, vfs_c* _fs = vfs_c::getCurrent());
