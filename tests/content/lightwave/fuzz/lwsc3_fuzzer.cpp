// Reads arbitrary bytes as a LightWave scene through the model-file dispatcher, over a file system
// holding the scene and a small object file the scene may load.

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "content/import/model_file.h"
#include "foundation/fs/fs_file.h"
#include "scene/null_object.h"
#include "tests/content/lightwave/lwo2_writer.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

std::string smallObject() {
  typedef lwo2_writer_c W;
  std::string chunks = W().chunk("TAGS").s0("A").end().str();
  chunks += W().chunk("LAYR").u2(0).u2(0).vec12(0, 0, 0).s0("Body").end().str();
  chunks += W().chunk("PNTS").vec12(0, 0, 0).vec12(1, 0, 0).vec12(0, 1, 0).end().str();
  chunks += W().chunk("POLS").id4("FACE").u2(3).vx(0).vx(1).vx(2).end().str();
  chunks += W().chunk("PTAG").id4("SURF").vx(0).u2(0).end().str();
  chunks += W().chunk("VMAP").id4("WGHT").u2(1).s0("Arm").vx(0).f4(1.0f).end().str();
  return W::form(chunks);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  static const std::string object = smallObject();
  static bool quiet = false;
  if (!quiet) {
    std::clog.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
    quiet = true;
  }
  memory_fs_c fs;
  fs.files["box.lwo"] = object;
  // The scene header is given, so every input reaches the scene reader.
  fs.files["scene.lws"] = "LWSC\n3\n" + std::string(reinterpret_cast<const char*>(_data), _size);
  current_fs_guard_c current(&fs);
  ifs_file_c file("scene.lws");
  std::unique_ptr<null_object_c> scene(loadModelFile(file));
  return 0;
}
