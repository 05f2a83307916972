#pragma once
// The object-stream files: buffered files with alignment 8 and the tables of the object stream.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <vector>

#include "foundation/fs/buf_file.h"

class ifs_file_c : public ibuf_file_c {
public:
  // A creator makes a new default object of one class and returns it as a pointer to its root
  // class converted to void*; the object stream converts it back.
  typedef void* (*creator_t)();

  ifs_file_c(const char* _path, vfs_c* _fs = vfs_c::getCurrent());
  ifs_file_c(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent());
  ifs_file_c(const boost::filesystem::path& _path, vfs_c* _fs = vfs_c::getCurrent());

  // A second registration of an id replaces the first.
  void registerClass(uint32_t _classId, creator_t _creator);
  // A new object of the class; null when the id is not registered.
  void* createObject(uint32_t _classId) const;

  std::vector<void*>& getReadTable() { return readTable_; }
  std::map<uint32_t, boost::shared_ptr<void>>& getSharedTable() { return sharedTable_; }

private:
  std::vector<void*> readTable_;
  std::map<uint32_t, boost::shared_ptr<void>> sharedTable_;
  std::map<uint32_t, creator_t> registry_;
};

class ofs_file_c : public obuf_file_c {
public:
  ofs_file_c(const char* _path, vfs_c* _fs = vfs_c::getCurrent());
  ofs_file_c(const std::string& _path, vfs_c* _fs = vfs_c::getCurrent());
  ofs_file_c(const boost::filesystem::path& _path, vfs_c* _fs = vfs_c::getCurrent());
  ofs_file_c();

  std::vector<const void*>& getWrittenTable() { return writtenTable_; }

private:
  std::vector<const void*> writtenTable_;
};
