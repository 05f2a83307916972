// Loads arbitrary bytes as an object-stream file, runs every animated object and entity read,
// and frees everything the load made. A load that succeeds must have read records only inside the
// file: one that ran past its end read zeros in place of the missing bytes (a file cut short).
// The seeds include a model (the shipped hangar: geometry object, surface, model and mesh).

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "scene/controller.h"
#include "scene/entity.h"
#include "scene/object_stream.h"
#include "tests/foundation/fs/memory_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static memory_fs_c* fs = new memory_fs_c;
  fs->files["object"] = std::string(reinterpret_cast<const char*>(_data), _size);
  ifs_file_c in("object", fs);
  try {
    loadObject(in);
    if (in.ranPastEnd()) __builtin_trap();
    for (void* p : in.getReadTable()) {
      auto* entry = static_cast<stream_entry_c*>(p);
      if (auto* e = dynamic_cast<entity_c*>(entry)) {
        e->setTime(0.75f);
        e->getWorldTransformation();
        e->getInverseWorldOrientation();
      } else if (auto* a = dynamic_cast<animation_c*>(entry)) {
        a->setTime(-3.5f);
      } else if (auto* c = dynamic_cast<controller_c*>(entry)) {
        c->getValue(12.25f);
      }
    }
  } catch (const std::exception&) {
  }
  discardReadObjects(in);
  return 0;
}
