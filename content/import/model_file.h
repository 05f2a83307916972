#pragma once
// The model-file dispatcher: one entry point that turns a model file of any supported kind into
// an engine object, the kind told by the file's first bytes and never by its name.

class ifs_file_c;
class null_object_c;

// Most model files that may be in the middle of being loaded at once (a scene's scripts can load
// further files); a deeper load is refused.
constexpr int MAX_NESTED_MODEL_FILES = 8;

// Most model files one top-level load may load within itself, at any depth (scene scripts that
// import several scenes that import several more would otherwise multiply); further loads are
// refused until that load ends.
constexpr int MAX_MODEL_FILES_PER_LOAD = 256;

extern const char* const modelFileRefusedText;  // "refused to load a model file within itself: "
extern const char* const modelFileBudgetText;   // "refused to load more model files within one load of "

// A new object the caller owns, or null for a file of no supported kind:
//  - a LightWave object: one layer with a name gives a geom_object_c of that layer, anything else
//    an aggregate_c holding all its layers;
//  - a LightWave scene: a scene_c named after the file;
//  - a Cal3D model configuration: a rigged_object_c.
// The object comes back with what its reader managed to fill. A file that is already being loaded
// further up (a scene whose script loads that scene), or a load nested deeper than
// MAX_NESTED_MODEL_FILES, gives null and one log line. Once a top-level load has loaded
// MAX_MODEL_FILES_PER_LOAD files within itself, every further load within it gives null; the first
// refusal writes one log line (the top-level file, the refused one).
// A Cal3D configuration naming a file that cannot be opened (or one outside the data root) throws
// the file system's error, as its reader does; the object is then deleted.
null_object_c* loadModelFile(ifs_file_c& _file);
