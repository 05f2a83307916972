/*
 * Sets up buffered files for the object stream: each constructor sets the alignment to 8 once the
 * base is built, and the input side makes objects through creators registered by class id.
 * Creators must be registered before the stream asks for their classes.
 */
#include "foundation/fs/fs_file.h"

namespace {
const uint32_t streamAlignment = 8;
}

ifs_file_c::ifs_file_c(const char* _path, vfs_c* _fs) : ibuf_file_c(_path, _fs) { alignment_ = streamAlignment; }
ifs_file_c::ifs_file_c(const std::string& _path, vfs_c* _fs) : ifs_file_c(_path.c_str(), _fs) {}
ifs_file_c::ifs_file_c(const boost::filesystem::path& _path, vfs_c* _fs) : ifs_file_c(_path.string().c_str(), _fs) {}

void ifs_file_c::registerClass(uint32_t _classId, creator_t _creator) { registry_[_classId] = _creator; }

void* ifs_file_c::createObject(uint32_t _classId) const {
  auto it = registry_.find(_classId);
  // An id registered with a null creator gives null, just as an unknown id does.
  return it == registry_.end() || !it->second ? nullptr : it->second();
}

ofs_file_c::ofs_file_c(const char* _path, vfs_c* _fs) : obuf_file_c(_path, _fs) { alignment_ = streamAlignment; }
ofs_file_c::ofs_file_c(const std::string& _path, vfs_c* _fs) : ofs_file_c(_path.c_str(), _fs) {}
ofs_file_c::ofs_file_c(const boost::filesystem::path& _path, vfs_c* _fs) : ofs_file_c(_path.string().c_str(), _fs) {}
ofs_file_c::ofs_file_c() { alignment_ = streamAlignment; }
