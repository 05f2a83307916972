// Reads arbitrary bytes as a Cal3D model through the model-file dispatcher: the configuration and
// the files it may name, cut from the input at each line "==file==". The first part follows the
// configuration header; the others become, in order, the skeleton "hero.csf", the animation
// "hero.caf", the meshes "hero.cmf" and "more.cmf", and the materials "hero.crf" and "hero.xrf",
// beside it in "models". The model that comes back is played for a moment, so the animations meet
// the bones they name (or miss).

#include <boost/filesystem/exception.hpp>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "content/import/model_file.h"
#include "foundation/fs/fs_file.h"
#include "scene/rig_animation.h"
#include "scene/rigged_object.h"
#include "tests/foundation/fs/memory_fs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  // The refusals and bad-format lines are expected; keep them out of the fuzzer's output.
  static bool quiet = [] {
    std::clog.setstate(std::ios::badbit);
    std::cerr.setstate(std::ios::badbit);
    return true;
  }();
  (void)quiet;

  static const char* const NAMES[] = {"models\\hero.cfg", "models\\hero.csf", "models\\hero.caf", "models\\hero.cmf",
                                      "models\\more.cmf", "models\\hero.crf", "models\\hero.xrf"};
  const std::string input(reinterpret_cast<const char*>(_data), _size);
  const std::string cut = "\n==file==\n";
  memory_fs_c fs;
  size_t start = 0;
  for (const char* name : NAMES) {
    if (start > input.size()) break;
    size_t end = input.find(cut, start);
    if (end == std::string::npos) end = input.size();
    fs.files[name] = input.substr(start, end - start);
    start = end + cut.size();
  }
  fs.files["models\\hero.cfg"] = "#\n# cal3d model configuration file\n#\n" + fs.files["models\\hero.cfg"];
  current_fs_guard_c current(&fs);

  std::unique_ptr<null_object_c> model;
  try {
    ifs_file_c file("models/hero.cfg");
    model.reset(loadModelFile(file));
  } catch (const boost::filesystem::filesystem_error&) {
    return 0;  // a named file is missing or outside the data root
  }
  rigged_object_c* rigged = dynamic_cast<rigged_object_c*>(model.get());
  if (!rigged) return 0;
  for (int a = 0; a < rigged->countAnimations(); ++a) rigged->getAnimation(a)->setWeight(1.0f);
  rigged->setTime(0.25f);
  return 0;
}
