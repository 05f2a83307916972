// Shared pieces of the editing aids of walk paths and control points.

#include "content/params/editing_aid.h"

#include <boost/filesystem/exception.hpp>
#include <iostream>
#include <memory>

#include "content/import/model_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "render/geometry_source.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"

const char* const editingAidModelMissingText = "editing aid model not loaded: ";

// A control point draws its number when constructed and serialize does not write it, so names made
// from it can differ from one run to the next.
uint32_t nextEditingAidId() {
  static uint32_t next = 0;
  return next++;
}

null_object_c* loadEditingAidModel(const char* _fileName) {
  null_object_c* model = nullptr;
  try {
    std::unique_ptr<ifs_file_c> file = openDataFile<ifs_file_c>(_fileName);
    model = loadModelFile(*file);
  } catch (const boost::filesystem::filesystem_error&) {
    // Only file system errors are turned into a null model; any other exception passes on to the
    // caller. A control point without its box still shows the outline.
    model = nullptr;
  }
  if (!model) writeLoadLogLine(editingAidModelMissingText + toldText(_fileName));
  return model;
}

geom_object_c* makeEditingAidLines(const std::string& _name, const std::string& _sourceName, const std::string& _modelName,
                                   const std::string& _surfaceName, const boost::shared_ptr<q7e::mesh_c>& _lines,
                                   const color_c& _luminosity, const color_c& _diffusion) {
  geometry_source_c source(_sourceName);
  vertex_format_c format;
  format.position = 1;
  source.setFormat(format);
  source.addMesh(_lines);

  std::unique_ptr<geom_object_c> object(new geom_object_c(_name.c_str()));
  std::unique_ptr<model_c> model(new model_c(_modelName.c_str(), source, false, false));
  // The unique_ptr lets go only after addModel has returned, so a throw on the way still frees the
  // model. The surface below follows the same order.
  model_c* held = object->addModel(model.get());
  model.release();
  std::unique_ptr<surface_c> surface(new surface_c(_surfaceName.c_str()));
  surface->setLuminosity(_luminosity);
  surface->setDiffusion(_diffusion);
  surface_c* bound = object->addSurface(surface.get());
  surface.release();
  held->setSurface(0, bound);
  return object.release();
}

void addEditingAidLine(q7e::mesh_c& _lines, const vec3_c& _a, const vec3_c& _b) {
  // Must be read before the two vertices go in. With two lines present there are 4 positions, so
  // the third line gets indices 4 and 5; lines share no vertices, even where their ends meet.
  const uint32_t first = uint32_t(_lines.positions.size());
  _lines.positions.push_back(_a);
  _lines.positions.push_back(_b);
  _lines.indices.push_back(first);
  _lines.indices.push_back(first + 1);
}
