#pragma once
// Shared pieces of the editing aids that walk paths and control points build in the scene: the
// numbers that keep the aids' names apart, the small models they show and the line objects.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"

class geom_object_c;
class null_object_c;
class renderer_c;
namespace q7e {
class mesh_c;
}

extern const char* const editingAidModelMissingText;  // "editing aid model not loaded: "

// A new number each call, process-wide: the "%x" that keeps the names of one object's aid apart
// from another's.
uint32_t nextEditingAidId();

// The model file (e.g. "kulka.lwo") loaded through the model-file dispatcher from the current file
// system; the caller owns it. Null, with one log line, when it cannot be opened or is of no
// supported kind.
null_object_c* loadEditingAidModel(const char* _fileName);

// A geometry object named _name holding one model named _modelName over a positions-only
// geometry source named _sourceName with the line-list mesh, and a surface named _surfaceName of
// the two colours bound to the model's mesh 0.
geom_object_c* makeEditingAidLines(const std::string& _name, const std::string& _sourceName, const std::string& _modelName,
                                   const std::string& _surfaceName, const boost::shared_ptr<q7e::mesh_c>& _lines,
                                   const color_c& _luminosity, const color_c& _diffusion);

// Appends the line from _a to _b: two vertices and two indices.
void addEditingAidLine(q7e::mesh_c& _lines, const vec3_c& _a, const vec3_c& _b);
