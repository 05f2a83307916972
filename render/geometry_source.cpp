/*
 * Empties a geometry description and spells its name and vertex format into the cache key.
 */
#include "render/geometry_source.h"

#include "foundation/fs/fs_file.h"
#include "foundation/text/string.h"

namespace {

const char* const GEOMETRY_KEY_FORMAT = "\"%s\" p:%d t:%d b:%d n:%d w:%d c:%d uv:%d";
const char* const UNNAMED_GEOMETRY = "(unnamed)";

}  // namespace

void geometry_source_c::clear() {
  format_ = vertex_format_c();
  name_.clear();
  meshes_.clear();
}

std::string geometry_source_c::getKey() const {
  // A source with an empty name and one actually named "(unnamed)" get the same key when their
  // formats agree.
  return formatString(GEOMETRY_KEY_FORMAT, name_.empty() ? UNNAMED_GEOMETRY : name_.c_str(), int(format_.position),
                      int(format_.tangent), int(format_.binormal), int(format_.normal), int(format_.weights),
                      int(format_.colors), int(format_.uvSets));
}
