#pragma once
// A recording renderer made current for each test, and object-stream files in the scratch folder.

#include <gtest/gtest.h>

#include "tests/render/fake/recording_renderer.h"
#include "tests/foundation/stream_capture.h"
#include "tests/scene/stream_fixture.h"

class surface_fixture_c : public stream_files_c {
 protected:
  void SetUp() override { renderer.becomeCurrent(); }
  void TearDown() override {
    renderer.flushAll();
    renderer_c::makeCurrent(nullptr);
  }

  // Writes the object to a file and loads it back as T.
  template <class T>
  T* roundTrip(const std::string& _name, const stream_object_c* _object) {
    writeFile(_name, _object);
    return loadObjectFile<T>(path(_name), fs());
  }

  recording_renderer_c renderer;
};
