#pragma once
// Scene files of the generated levels: a placement document written as the chunked scene file the
// level's loader reads.

#include "foundation/math/vector.h"

class data_writer_c;
class parameter_scene_c;
class vob_object_c;

// The document's bytes as the scene file _file.
void writeSceneFile(data_writer_c& _writer, const char* _file, parameter_scene_c& _doc);
// A placement named _name of the model _model at _at, added to _doc.
vob_object_c* addPlacement(parameter_scene_c& _doc, const char* _name, const char* _model, const vec3_c& _at);
