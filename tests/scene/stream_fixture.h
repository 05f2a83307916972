#pragma once
// Files for object-stream tests: a folder file system over the test's scratch folder.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/fs/win32_fs.h"
#include "scene/object_stream.h"
#include "tests/scratch_home.h"

class stream_files_c : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!fs_) fs_ = new win32_fs_c;
  }

  static vfs_c* fs() { return fs_; }
  // Each test has a folder of its own: ctest runs the tests of one binary side by side, and
  // equal file names in a shared folder would let one test read another's half-written file.
  static std::string path(const std::string& _name) {
    std::string folder = std::string(testScratchDir()) + "/stream-scratch";
    if (const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info())
      folder += std::string("/") + test->test_suite_name() + "." + test->name();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder + "/" + _name;
  }

  static std::vector<uint8_t> readBytes(const std::string& _path) {
    std::ifstream in(_path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void writeBytes(const std::string& _path, const std::vector<uint8_t>& _bytes) {
    std::ofstream out(_path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(_bytes.data()), std::streamsize(_bytes.size()));
  }
  // Writes one reference of the object to a new file and returns its bytes.
  static std::vector<uint8_t> writeFile(const std::string& _name, const stream_object_c* _object) {
    {
      ofs_file_c out(path(_name), fs_);
      writeObject(out, _object);
      out.close();
    }
    return readBytes(path(_name));
  }

  static void put32(std::vector<uint8_t>& _bytes, int32_t _value) {
    for (int i = 0; i < 4; ++i) _bytes.push_back(uint8_t(uint32_t(_value) >> (8 * i)));
  }
  // The position of the first occurrence of the floats at or after _from, or npos.
  static size_t findFloats(const std::vector<uint8_t>& _bytes, std::initializer_list<float> _values, size_t _from = 0) {
    std::vector<uint8_t> pattern;
    for (float f : _values) {
      int32_t v;
      std::memcpy(&v, &f, 4);
      put32(pattern, v);
    }
    for (size_t i = _from; i + pattern.size() <= _bytes.size(); ++i)
      if (std::equal(pattern.begin(), pattern.end(), _bytes.begin() + i)) return i;
    return std::string::npos;
  }

private:
  static inline vfs_c* fs_ = nullptr;
};
