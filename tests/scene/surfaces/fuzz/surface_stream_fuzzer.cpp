// Loads arbitrary bytes as an object-stream file and works every surface, material, shader and
// map read: layers, copies with their owned maps and shaders, resources through a recording
// renderer. Frees everything the load made.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/shader.h"
#include "scene/texture_map.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/render/fake/recording_renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static memory_fs_c* fs = new memory_fs_c;
  static recording_renderer_c* renderer = new recording_renderer_c;
  renderer_c::makeCurrent(renderer);
  fs->files["object"] = std::string(reinterpret_cast<const char*>(_data), _size);
  ifs_file_c in("object", fs);
  try {
    loadObject(in);
    for (void* p : in.getReadTable()) {
      auto* entry = static_cast<stream_entry_c*>(p);
      if (auto* surface = dynamic_cast<surface_c*>(entry)) {
        for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer) surface->isInLayer(layer, 0.5f);
        surface_c* copy = surface->clone();
        copy->uploadResources();
        delete copy;
      } else if (auto* material = dynamic_cast<material_c*>(entry)) {
        delete material->clone();
      } else if (auto* map = dynamic_cast<map_c*>(entry)) {
        map->getTexture(1.5f);
        map->getSource(-2.0f);
        map->freeResources();
      } else if (auto* shader = dynamic_cast<shader_c*>(entry)) {
        shader->setParameter("probe", 1.0f);
        shader->clearParameter("probe");
      } else if (auto* node = dynamic_cast<null_object_c*>(entry)) {
        node->getCompleteDissolve(node, 2.0f);
      }
    }
  } catch (const std::exception&) {
  }
  discardReadObjects(in);
  renderer->flushAll();
  return 0;
}
