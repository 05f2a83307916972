// The shipped hangar model cut short at every tenth length: each cut file fails to load with an
// error that names the file, whatever record the cut falls in. (A cut that leaves only records of
// zeros behind once loaded without a word, as an empty, invisible model.)

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
