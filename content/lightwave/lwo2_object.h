#pragma once
// Loading LightWave object layers as engine objects: one layer into a geometry object, or every
// named layer into an aggregate of geometry objects.

#include <string>

#include "content/lightwave/lwo2_chunk.h"

class aggregate_c;
class geom_object_c;
class ifs_file_c;

// The reading context of a file: the cursor over its first chunk (normally "FORM") and the
// directory of the object file, where image files are looked for.
// The directory is the file name without its last element (either separator).
class lwo2_context_c {
public:
  lwo2_context_c(const uint8_t* _data, size_t _size, const std::string& _fileName);

  lwo2_chunk_c form;
  std::string directory;
};

// Loads layer _layer into the object (nothing for a null object), replacing its surfaces and
// models. A file is named by the path handed to the file system (backslashes), as it was opened.
void loadLwo2Layer(const uint8_t* _data, size_t _size, const std::string& _fileName, int _layer,
                   geom_object_c* _object);
void loadLwo2Layer(const ifs_file_c& _file, int _layer, geom_object_c* _object);
// Loads every named layer as a geometry object named by the layer into the aggregate (nothing for
// a null aggregate), which is named after the file and emptied first.
void loadLwo2Layers(const uint8_t* _data, size_t _size, const std::string& _fileName, aggregate_c* _aggregate);
void loadLwo2Layers(const ifs_file_c& _file, aggregate_c* _aggregate);

// The walk over the file for one layer, then the build into the object.
void readLwo2Chunks(const lwo2_context_c& _context, geom_object_c& _object, int _layer);
