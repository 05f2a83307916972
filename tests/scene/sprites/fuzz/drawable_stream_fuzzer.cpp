// Loads arbitrary bytes as an object-stream file and runs the drawing operations of every sprite,
// flare and emitter read (on a copy): time, bounds, particle model, render collection for a camera.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/object_stream.h"
#include "scene/sprite.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

// An emitter's particle mesh grows with its count by design; larger counts are left alone here so
// that the run measures the code, not the allocator.
const uint32_t particleLimit = 100000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static memory_fs_c* fs = new memory_fs_c;
  static camera_c* camera = new camera_c("camera");
  fs->files["object"] = std::string(reinterpret_cast<const char*>(_data), _size);
  ifs_file_c in("object", fs);
  render_layers_c layers;
  render_options_c options;
  try {
    loadObject(in);
    for (void* p : in.getReadTable()) {
      auto* node = dynamic_cast<null_object_c*>(static_cast<stream_entry_c*>(p));
      auto* emitter = dynamic_cast<emitter_c*>(node);
      auto* sprite = dynamic_cast<sprite_c*>(node);
      if (!sprite && !emitter) continue;
      if (emitter && emitter->countParticles() > particleLimit) continue;
      // The drawing operations run on a copy: the objects read stay as the stream made them, so
      // that discarding the read table frees them all.
      node->getBoundingBox();
      std::unique_ptr<null_object_c> copy(node->clone());
      copy->setTime(1.5f);
      copy->getBoundingBox();
      copy->collectRenderItems(camera, nullptr, &options, layers);
      copy->setTime(0.5f);
      copy->collectRenderItems(camera, nullptr, &options, layers);
    }
  } catch (const std::exception&) {
  }
  discardReadObjects(in);
  return 0;
}
