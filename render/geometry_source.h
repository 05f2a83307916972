#pragma once
// The device-independent description of a GPU geometry: a vertex format, a name and a list of
// shared meshes. Its key (name and format, no mesh identity) is the geometry cache's key, so names
// of geometry sources must be unique per mesh content.

#include <boost/shared_ptr.hpp>
#include <string>
#include <vector>

#include "render/vertex_format.h"

class ifs_file_c;
class ofs_file_c;

namespace q7e {
class mesh_c;
}

class geometry_source_c {
 public:
  typedef std::vector<boost::shared_ptr<q7e::mesh_c>> mesh_list_t;

  geometry_source_c() = default;
  explicit geometry_source_c(const std::string& _name) : name_(_name) {}
  // A null name counts as empty.
  explicit geometry_source_c(const char* _name) : name_(_name ? _name : "") {}

  const vertex_format_c& getFormat() const { return format_; }
  void setFormat(const vertex_format_c& _format) { format_ = _format; }
  const std::string& getName() const { return name_; }
  void setName(const std::string& _name) { name_ = _name; }
  const mesh_list_t& getMeshes() const { return meshes_; }
  mesh_list_t& getMeshes() { return meshes_; }
  void addMesh(const boost::shared_ptr<q7e::mesh_c>& _mesh) { meshes_.push_back(_mesh); }

  // Zero format, empty name, no meshes.
  void clear();

  // "\"name\" p:%d t:%d b:%d n:%d w:%d c:%d uv:%d"; "(unnamed)" stands for an empty name.
  std::string getKey() const;

  // The format, the name, the count and one mesh reference per mesh (a mesh met before in the
  // stream is written as its index). Meshes are objects of the scene's object stream, so these
  // two are defined by the scene library (scene/geometry_source_stream.cpp).
  void write(ofs_file_c& _out) const;
  // Throws std::out_of_range "invalid key" for an index of no mesh read before.
  void read(ifs_file_c& _in);

 private:
  vertex_format_c format_;
  std::string name_;
  mesh_list_t meshes_;
};
