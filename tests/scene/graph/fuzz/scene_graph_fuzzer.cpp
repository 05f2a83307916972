// Loads arbitrary bytes as an object-stream file; a group, scene or geometry object at the root is
// animated, flushed and rendered through a renderer without a device, then everything is freed.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/render/fake/recording_renderer.h"

namespace {

// A null root, or one that is not a null_object_c, fails the cast and is left alone. The time is
// changed again after rendering, so invalidate and freeResources run on a node that has already
// been drawn and then moved on.
void exercise(stream_object_c* _root) {
  null_object_c* node = dynamic_cast<null_object_c*>(_root);
  if (!node) return;
  node->setTime(0.75f);
  node->flush();
  node->getBoundingBox();
  if (scene_c* scene = dynamic_cast<scene_c*>(node)) scene->render();
  render_layers_c layers;
  render_options_c options;
  aggregate_c* group = node->asAggregate();
  // Stays null for a root that is no group or a group without cameras, so items are also collected
  // without a camera.
  camera_c* camera = group ? group->getCamera(0) : nullptr;
  node->collectRenderItems(camera, nullptr, &options, layers);
  if (rigged_object_c* rigged = dynamic_cast<rigged_object_c*>(node)) {
    std::vector<mat4x3_c> palette;
    for (int i = 0; i < rigged->countModels(); ++i) rigged->getBonePalette(rigged->getModel(i), palette);
  }
  node->setTime(123.5f);
  node->invalidate();
  node->freeResources();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static memory_fs_c* fs = new memory_fs_c;
  static recording_renderer_c* renderer = [] {
    recording_renderer_c* r = new recording_renderer_c;
    r->setScreenSize(64, 48);
    r->becomeCurrent();
    return r;
  }();
  fs->files["scene"] = std::string(reinterpret_cast<const char*>(_data), _size);
  ifs_file_c in("scene", fs);
  try {
    exercise(loadObject(in));
  } catch (const std::exception&) {
  }
  // Placed after the catch so that objects read before a failed load are freed as well.
  discardReadObjects(in);
  renderer->flushAll();
  // The renderer is static and outlives each run, so its recorded calls would pile up from input
  // to input.
  renderer->calls.clear();
  return 0;
}
