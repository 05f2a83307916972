#include "render/image/image_file_error.h"

#include <boost/filesystem/exception.hpp>
#include <cstdint>
#include <utility>

#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "foundation/text/string.h"

const char* const IMAGE_SIDES_TEXT = "is %lld x %lld pixels; an image is 1 to %lld pixels a side; it is not loaded";
const char* const IMAGE_BYTES_TEXT =
    "is %lld x %lld pixels, %llu bytes once decoded, more than the %llu bytes an image may take; it is not loaded";

namespace {

// Sides above this are refused whatever the byte limit.
const int64_t MAX_SIDE = 65536;
size_t maxImageBytes = size_t(256) << 20;  // an 8192 x 8192 image of 32 bits
// The innermost side limit in force on this thread, or null: a limit set for one load never
// touches an image read on another thread.
thread_local image_side_limit_c* sideLimit = nullptr;
// The innermost load stop scope of this thread, or null.
thread_local load_stop_scope_c* stopScope = nullptr;

}  // namespace

void throwImageFileError(const std::string& _path, file_error_kind_e _kind) {
  throw makeFsError(_path, static_cast<fs_error_e>(_kind));
}

void throwImageFileErrorText(const std::string& _path, const std::string& _message) {
  throw makeFsErrorText(_path, _message);
}

size_t getMaxImageBytes() { return maxImageBytes; }
void setMaxImageBytes(size_t _bytes) { maxImageBytes = _bytes; }

image_side_limit_c::image_side_limit_c(int64_t _maxSide, refuse_f _refuse)
    : maxSide_(_maxSide), refuse_(std::move(_refuse)), outer_(sideLimit) {
  sideLimit = this;
}

image_side_limit_c::~image_side_limit_c() { sideLimit = outer_; }

void checkLoadStop(const std::string& _path) {
  if (loadStopRequested()) throwImageFileErrorText(_path, LOAD_STOPPED_TEXT);
}

load_stop_scope_c::load_stop_scope_c(std::string _path) : path_(std::move(_path)), outer_(stopScope) {
  stopScope = this;
}

load_stop_scope_c::~load_stop_scope_c() { stopScope = outer_; }

void load_stop_scope_c::check() {
  if (stopScope) checkLoadStop(stopScope->path_);
}

void checkImageSize(const std::string& _path, int64_t _width, int64_t _height, int _bitsPerPixel,
                    uint64_t _workingBytes) {
  if (sideLimit && (_width > sideLimit->maxSide_ || _height > sideLimit->maxSide_)) {
    if (sideLimit->refuse_) sideLimit->refuse_(_path, _width, _height);
    throwImageFileError(_path, FILE_INVALID_DATA);
  }
  const bool sidesValid = _width > 0 && _height > 0 && _width <= MAX_SIDE && _height <= MAX_SIDE;
  if (!sidesValid) {
    throw makeFsErrorText(_path, formatString(IMAGE_SIDES_TEXT, static_cast<long long>(_width),
                                              static_cast<long long>(_height), static_cast<long long>(MAX_SIDE)).c_str(),
                          invalid_data);
  }
  const uint64_t bytes =
      static_cast<uint64_t>(_width) * static_cast<uint64_t>(_height) * static_cast<uint64_t>(_bitsPerPixel) / 8;
  if (bytes > maxImageBytes) {
    throw makeFsErrorText(_path, formatString(IMAGE_BYTES_TEXT, static_cast<long long>(_width),
                                              static_cast<long long>(_height), static_cast<unsigned long long>(bytes),
                                              static_cast<unsigned long long>(maxImageBytes)).c_str(),
                          invalid_data);
  }
  // Before any pixel is decoded: a closing game reads no more images, and a level or menu holds no
  // more decoded images and sounds than their shared budget.
  checkLoadStop(_path);
  std::string refusal;
  if (!chargeDecoded(bytes + _workingBytes, refusal)) throwImageFileErrorText(_path, refusal);
}
