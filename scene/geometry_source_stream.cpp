// The object-stream body of a geometry source. It lives with the scene, which owns the stream's
// shared objects and the mesh class, so that the renderer's sources need not know meshes.

#include "foundation/fs/fs_file.h"
#include "render/geometry_source.h"
#include "scene/mesh.h"
#include "scene/object_stream.h"

void geometry_source_c::write(ofs_file_c& _out) const {
  format_.write(_out);
  _out << name_ << int32_t(meshes_.size());
  for (const auto& mesh : meshes_) writeSharedObject(_out, mesh, meshClassId);
}

void geometry_source_c::read(ifs_file_c& _in) {
  format_.read(_in);
  _in >> name_;
  meshes_.clear();
  meshes_.resize(size_t(readStreamCount(_in, 4)));
  for (auto& mesh : meshes_) mesh = readSharedObject<q7e::mesh_c>(_in, meshClassId);
}
