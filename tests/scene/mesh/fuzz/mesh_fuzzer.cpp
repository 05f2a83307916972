// Reads arbitrary bytes as a shared "MESH" reference and runs every mesh operation on what loads.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "scene/mesh.h"
#include "tests/foundation/fs/memory_fs.h"

// Loads the input bytes as a mesh through an in-memory file, then drives the counting, bounds,
// ray, weld, strip, tangent and append code with whatever came out. A std::exception from reading
// or from an operation ends the run quietly, so what surfaces is crashes and other hard failures.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  // Lives across runs; each run overwrites the one "mesh" entry.
  static memory_fs_c* fs = new memory_fs_c;
  fs->files["mesh"] = std::string(reinterpret_cast<const char*>(_data), _size);
  ifs_file_c in("mesh", fs);
  registerObjectClasses(in);
  try {
    boost::shared_ptr<q7e::mesh_c> mesh = readSharedObject<q7e::mesh_c>(in, meshClassId);
    if (!mesh) return 0;
    mesh->countPrimitives(0);
    mesh->computeBoundingBox();
    vec3_c normal;
    int corners[3];
    mesh->intersectRay(vec3_c(0.1f, 0.2f, 5.0f), vec3_c(0.0f, 0.0f, -1.0f), &normal, &corners);
    q7e::mesh_c copy = *mesh;
    copy.weld();
    copy.stripify();
    // Starts again from the loaded mesh, since copy has been welded and perhaps turned into a
    // strip by now.
    q7e::mesh_c tangent = *mesh;
    tangent.buildTangentSpace(0, 1.0f, 1.0f, 1.0f, 0.5f, false, true);
    copy.append(tangent);
  } catch (const std::exception&) {
  }
  discardReadObjects(in);
  return 0;
}
