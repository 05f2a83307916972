// The model-file dispatcher.

#include "content/import/model_file.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "content/cal3d/cal3d_files.h"
#include "content/lightwave/lwo2_layers.h"
#include "content/lightwave/lwo2_object.h"
#include "content/lightwave/lwsc3_reader.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"

const char* const modelFileRefusedText = "refused to load a model file within itself: ";
const char* const modelFileBudgetText = "refused to load more model files within one load of ";

namespace {

// The files being loaded right now, outermost first. Loads run on the main thread only.
std::vector<std::string>& filesInProgress() {
  // Being a function-local static, the list is built on the first call and then shared by the
  // loads that follow. Its size is the current nesting depth, and an empty list means no load is
  // running.
  static std::vector<std::string> files;
  return files;
}

// Lists a file as being loaded while it lives.
class in_progress_c {
public:
  explicit in_progress_c(const std::string& _path) { filesInProgress().push_back(_path); }
  ~in_progress_c() { filesInProgress().pop_back(); }
  in_progress_c(const in_progress_c&) = delete;
  in_progress_c& operator=(const in_progress_c&) = delete;
};

// The loads made within the current top-level load, and whether its refusal was written.
struct load_budget_s {
  int nested = 0;
  bool reported = false;
};

load_budget_s& currentBudget() {
  static load_budget_s budget;
  return budget;
}

// Must be asked before the in_progress_c guard is made. Afterwards the list would hold the path
// itself, so a top-level load would look nested and be refused as its own repeat.
bool mayLoad(const std::string& _path) {
  const std::vector<std::string>& files = filesInProgress();
  load_budget_s& budget = currentBudget();
  if (files.empty()) {
    // A top-level load starts with a fresh count and may report again, whatever the previous one
    // used up.
    budget = load_budget_s();
    return true;
  }
  bool again = false;
  for (const std::string& file : files) again = again || file == _path;
  // With MAX_NESTED_MODEL_FILES at 8, eight files in progress refuse a ninth. Neither refusal here
  // uses up the budget.
  if (again || int(files.size()) >= MAX_NESTED_MODEL_FILES) {
    writeLoadLogLine(modelFileRefusedText + toldText(_path));
    return false;
  }
  // The count goes up when a load is granted and does not come down when it ends, so siblings and
  // deeper loads draw on the same 256. The top-level file itself is not counted.
  if (budget.nested < MAX_MODEL_FILES_PER_LOAD) {
    ++budget.nested;
    return true;
  }
  if (!budget.reported) {
    writeLoadLogLine(modelFileBudgetText + toldText(files.front()) + " (" + std::to_string(MAX_MODEL_FILES_PER_LOAD) +
                     " files loaded within it): " + toldText(_path));
    budget.reported = true;
  }
  return false;
}

null_object_c* loadLightwaveObject(ifs_file_c& _file) {
  std::vector<std::string> names;
  const unsigned layers = listLwo2Layers(_file, names);
  int named = -1;
  // Keeps the index of the last name that isn't empty: names "", "", "Hull" give 2. The index
  // matters only when the file has a single layer.
  for (size_t n = 0; n < names.size(); ++n)
    if (!names[n].empty()) named = int(n);
  if (layers == 1 && named >= 0) {
    geom_object_c* object = new geom_object_c();
    loadLwo2Layer(_file, named, object);
    return object;
  }
  aggregate_c* aggregate = new aggregate_c();
  loadLwo2Layers(_file, aggregate);
  return aggregate;
}

}  // namespace

null_object_c* loadModelFile(ifs_file_c& _file) {
  if (isLwo2File(_file)) {
    if (!mayLoad(_file.getPath())) return nullptr;
    in_progress_c guard(_file.getPath());
    return loadLightwaveObject(_file);
  }
  if (isLightwaveScene(_file)) {
    if (!mayLoad(_file.getPath())) return nullptr;
    in_progress_c guard(_file.getPath());
    // The unique_ptr deletes the half-filled scene if the import throws, and release() hands it
    // over only once the import has returned.
    std::unique_ptr<scene_c> scene(new scene_c());
    importLightwaveScene(_file, scene.get());
    return scene.release();
  }
  if (isCal3dModelConfig(_file)) {
    if (!mayLoad(_file.getPath())) return nullptr;
    in_progress_c guard(_file.getPath());
    std::unique_ptr<rigged_object_c> object(new rigged_object_c());
    loadCal3dModel(_file, object.get());
    return object.release();
  }
  return nullptr;
}
