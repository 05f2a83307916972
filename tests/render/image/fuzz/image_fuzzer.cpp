// Feeds arbitrary bytes to the image readers: every input must load or fail with a file error.

#include <boost/filesystem/exception.hpp>
#include <cstddef>
#include <cstdint>
#include <new>

#include "render/image/image.h"
#include "render/image/image_file_error.h"
#include "render/image/texture_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* _data, size_t _size) {
  // The game's own bound (256 MB of pixels) is in force: the run's malloc limit is set at it, so
  // that any allocation a header sizes past it fails the target.
  image_c image;
  try {
    image.loadFromMemory(_data, _size, "fuzz");
    // What the engine does next with a loaded image must hold up too.
    image_c copy(image, FORMAT_A8R8G8B8, 0.75f);
    copy.scale(7, 5, RESAMPLE_BICUBIC);
  } catch (const boost::filesystem::filesystem_error&) {
  } catch (const std::invalid_argument&) {
    // Formats without a conversion to 32 bits (A8, V8U8) refuse it.
  }
  texture_image_c texture;
  try {
    texture.loadFromMemory(_data, _size, "fuzz");
  } catch (const boost::filesystem::filesystem_error&) {
  }
  return 0;
}
