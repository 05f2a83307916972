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
// A file whose layers would together re-read more of the shared chunks than one load may.
extern const char* const LWO2_TOO_MANY_LAYERS;  // "Too many layers"

// Bytes of shared chunks ("TAGS", "SURF", "CLIP", "ENVL", which every layer's walk reads again)
// that the layers of one load may read together: 1 GiB, ten times what 100 layers sharing a
// megabyte of surfaces read, while a small file of thousands of layers and large shared chunks
// could otherwise take hours.
constexpr size_t LWO2_LAYER_WALK_BUDGET = size_t(1) << 30;

// Loads every named layer as a geometry object named by the layer into the aggregate (nothing for
// a null aggregate), which is named after the file and emptied first. One pass over the file
// lists the layers and indexes its chunks; each layer then reads its own chunks and the shared
// ones. When the named layers times the bytes of shared chunks exceed LWO2_LAYER_WALK_BUDGET,
// no layer loads and the message is LWO2_TOO_MANY_LAYERS.
void loadLwo2Layers(const uint8_t* _data, size_t _size, const std::string& _fileName, aggregate_c* _aggregate);
void loadLwo2Layers(const ifs_file_c& _file, aggregate_c* _aggregate);

// The walk over the file for one layer, then the build into the object.
void readLwo2Chunks(const lwo2_context_c& _context, geom_object_c& _object, int _layer);
