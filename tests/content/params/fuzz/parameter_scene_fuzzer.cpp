// Reads arbitrary bytes as a scene-description file, then writes what was read and reads that
// back. The seed corpus holds files written by the document itself (walk paths, flares, sprites,
// emitters, extra parameters of every kind, an object of unknown type, a terrain with a forest, a
// grass forest and a garden).

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <stdexcept>

#include "content/params/parameter_scene.h"
#include "foundation/chunk/chunk_saver.h"
#include "scene/aggregate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  // The skipped-object lines would drown the fuzzer's own output.
  static const bool quiet = (std::clog.rdbuf(nullptr), true);
  (void)quiet;
  aggregate_c scene("scene");
  parameter_scene_c document;
  CChunkSaver in;
  if (!in.openBuffer(CChunkSaver::chunk_read, _data, static_cast<uint32_t>(_size))) return 0;
  try {
    document.serialize(&scene, in, nullptr);
  } catch (const std::exception&) {
    // A damaged object stream inside a chunk is reported by an exception.
    return 0;
  }
  CChunkSaver out;
  out.openBuffer(CChunkSaver::chunk_write, nullptr, 0);
  document.serialize(&scene, out, nullptr);
  ofs_file_c* file = out.getOutputFile();
  CChunkSaver again;
  if (again.openBuffer(CChunkSaver::chunk_read, file->data(), static_cast<uint32_t>(file->size()))) {
    parameter_scene_c copy;
    copy.serialize(&scene, again, nullptr);
  }
  return 0;
}
