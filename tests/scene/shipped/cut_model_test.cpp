// The shipped hangar model cut short at every tenth length: each cut file fails to load with an
// error that names the file, whatever record the cut falls in. (A cut that leaves only records of
// zeros behind once loaded without a word, as an empty, invisible model.)

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "scene/null_object.h"
#include "scene/object_stream.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

constexpr const char* HANGAR = "models/demo_hangar.ent";

std::string shippedFile(const char* _name) {
  std::ifstream in(std::string(VO_GAME_DATA_DIR) + "/" + _name, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The error of loading the bytes as the file _name; empty when it loads.
std::string loadError(const std::string& _bytes, const char* _name) {
  memory_fs_c fs;
  // The file classes open names in their native form.
  std::string native = _name;
  std::replace(native.begin(), native.end(), '/', '\\');
  fs.files[native] = _bytes;
  try {
    std::unique_ptr<null_object_c> model(loadObjectFile<null_object_c>(_name, &fs));
    return model ? "" : "no model";
  } catch (const stream_error_c& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("not a stream error: ") + e.what();
  }
}

TEST(shipped_model_test, TheHangarCutAtAnyLengthIsANamedStreamError) {
  const std::string whole = shippedFile(HANGAR);
  ASSERT_GT(whole.size(), 1000u) << "the build writes " << HANGAR;
  EXPECT_EQ("", loadError(whole, HANGAR));
  for (size_t length = 0; length < whole.size(); length += 10) {
    const std::string error = loadError(whole.substr(0, length), HANGAR);
    EXPECT_EQ(0u, error.find(std::string(HANGAR) + ": ")) << "cut to " << length << " bytes: " << error;
  }
}

// Every object-stream file the build writes into data/ loads whole: none of them leaves a record
// short of the end of its file.
TEST(shipped_model_test, EveryShippedObjectStreamLoads) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(VO_GAME_DATA_DIR)) {
    const std::string extension = entry.path().extension().string();
    if (extension != ".ent" && extension != ".scn") continue;
    ++files;
    const std::string name = std::filesystem::relative(entry.path(), VO_GAME_DATA_DIR).string();
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    memory_fs_c fs;
    fs.files["file"] = bytes;
    ifs_file_c file("file", &fs);
    try {
      loadObject(file);
    } catch (const std::exception& e) {
      ADD_FAILURE() << name << ": " << e.what();
    }
    EXPECT_FALSE(file.ranPastEnd()) << name;
    discardReadObjects(file);
  }
  EXPECT_GT(files, 20);
}

}  // namespace
