// Reads arbitrary bytes as each character file: skeleton, animation, mesh and material (CRF, or
// the XML material when the bytes lack its magic).

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "content/cal3d/cal3d_files.h"
#include "foundation/fs/fs_file.h"
#include "scene/bone.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/rig_animation.h"
#include "tests/foundation/fs/memory_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  // The bad-format lines of refused files are expected; keep them out of the fuzzer's output.
  static bool quiet = [] {
    std::cerr.setstate(std::ios::badbit);
    return true;
  }();
  (void)quiet;

  memory_fs_c fs;
  fs.files["fuzz"] = std::string(reinterpret_cast<const char*>(_data), _size);
  const ifs_file_c file("fuzz", &fs);

  cal3d_bone_list_t bones;
  loadCal3dSkeleton(file, bones);
  for (auto& bone : bones) delete bone.second;

  std::vector<rig_animation_c*> animations;
  loadCal3dAnimation(file, animations);
  for (rig_animation_c* animation : animations) delete animation;

  cal3d_mesh_list_t meshes;
  std::set<uint32_t> used;
  int uvSets = 0, influences = 0;
  loadCal3dMesh(file, meshes, used, uvSets, influences);
  for (auto& mesh : meshes) {
    mesh.second->weld();
    mesh.second->stripify();
  }

  std::vector<surface_c*> surfaces;
  loadCal3dMaterial(file, surfaces);
  for (surface_c* surface : surfaces) delete surface;
  return 0;
}
