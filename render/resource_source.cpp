#include "render/resource_source.h"

#include <algorithm>
#include <atomic>
#include <boost/weak_ptr.hpp>
#include <iterator>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <boost/filesystem.hpp>
#include <iostream>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/script/scene_services.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "render/image/image_file_error.h"
#include "render/image/texture_image.h"

const char* const TEXTURE_COMPRESSED_LOG = "[%s] compressed to DXT%d\n";

namespace {

const char* const KEY_FORMAT = "\"%s\" (0x%08llx)";
const char* const LINE_DIRECTIVE = "#line 1 \"%s\"\n";

std::atomic<uint64_t> lastDataId{0};

std::string makeKey(const std::string& _name, uint64_t _id) {
  return formatString(KEY_FORMAT, _name.c_str(), static_cast<unsigned long long>(_id));
}

// The side of a texture made from a plain image: a power of two within 1..2048.
int textureSide(int _side) {
  const bool powerOfTwo = _side > 0 && (_side & (_side - 1)) == 0;
  if (!powerOfTwo) _side = nearestPowerOfTwo(_side);
  return std::min(std::max(_side, 1), MAX_TEXTURE_SIDE);
}

void reportFileError(const boost::filesystem::filesystem_error& _error) {
  writeLoadLine(_error.what());
}

// The name after the last folder separator of either kind.
std::string leafName(const std::string& _path) {
  const size_t slash = _path.find_last_of("/\\");
  return slash == std::string::npos ? _path : _path.substr(slash + 1);
}

}  // namespace

uint64_t newSourceDataId() { return ++lastDataId; }

namespace {

// The id of each image handed to a source, so that one image set into several sources gives
// them one key (and the renderer one resource). An entry whose image has died is never matched
// again: a new image at the same address gets an id of its own.
struct image_id_s {
  boost::weak_ptr<texture_image_c> image;
  uint64_t id;
};
std::mutex imageIdLock;
std::unordered_map<const texture_image_c*, image_id_s> imageIds;
size_t imageIdSweepAt = 64;

uint64_t imageDataId(const boost::shared_ptr<texture_image_c>& _image) {
  std::lock_guard<std::mutex> hold(imageIdLock);
  auto found = imageIds.find(_image.get());
  if (found != imageIds.end() && !found->second.image.expired() && found->second.image.lock() == _image)
    return found->second.id;
  if (imageIds.size() >= imageIdSweepAt) {
    for (auto i = imageIds.begin(); i != imageIds.end();) i = i->second.image.expired() ? imageIds.erase(i) : std::next(i);
    imageIdSweepAt = std::max<size_t>(64, imageIds.size() * 2);
  }
  const uint64_t id = newSourceDataId();
  imageIds[_image.get()] = image_id_s{_image, id};
  return id;
}

}  // namespace

int nearestPowerOfTwo(int _a) {
  if (_a < 2) return 1;
  int64_t down = 1;
  while (down * 2 <= _a) down *= 2;
  const int64_t up = down == _a ? down : down * 2;
  const int64_t result = up - _a < _a - down ? up : down;
  return result > 0x40000000 ? 0x40000000 : int(result);
}

void fillCheckerboard(image_c& _image) {
  const int width = _image.getWidth();
  const int height = _image.getHeight();
  if (_image.getBitsPerPixel() != 32) return;
  uint8_t* pixels = _image.getPixels();
  if (!pixels) return;
  const size_t rowSize = _image.getRowSize();
  for (int i = 0; i < height; ++i) {
    uint8_t* row = pixels + rowSize * size_t(i);
    for (int j = 0; j < width; ++j) {
      const uint8_t grey = ((i / 8) & 1) != ((j / 8) & 1) ? 255 : 204;
      row[4 * j + 0] = grey;
      row[4 * j + 1] = grey;
      row[4 * j + 2] = grey;
      row[4 * j + 3] = 255;
    }
  }
}

// --- texture_source_c

void texture_source_c::setImage(const boost::shared_ptr<texture_image_c>& _image) {
  image_ = _image;
  dataId_ = _image ? imageDataId(_image) : 0;
}

void texture_source_c::releaseData() {
  image_.reset();
  dataId_ = 0;
}

bool texture_source_c::hasData() const { return image_ && image_->isValid(); }

std::string texture_source_c::getKey() const { return makeKey(name_, dataId_); }

boost::shared_ptr<texture_image_c> makePlaceholderTextureImage() {
  boost::shared_ptr<texture_image_c> image(new texture_image_c);
  image->create(PLACEHOLDER_SIZE, PLACEHOLDER_SIZE, FORMAT_X8R8G8B8, false, false);
  fillCheckerboard(image->getImage(0, 0));
  image->createMipmaps();
  return image;
}

void texture_source_c::load(std::string* _failure) {
  if (hasData() || name_.empty()) return;
  setImage(boost::shared_ptr<texture_image_c>(new texture_image_c));
  texture_image_c& image = *image_;
  bool alpha = false;
  try {
    // The name may come from a model, scene or script: one outside the data root is missing.
    if (image.load(*openDataFile<ibuf_file_c>(name_)) == image_base_c::TYPE_DDS) return;
    // The texture is made in steps after the decode, each of a second or more for a large picture
    // on a busy machine: a closing game stops between them as the decode stops between bands of
    // rows, and each step names itself to the watchdog.
    const auto step = [&](const char* _what) {
      if (loadStopRequested()) throw makeFsErrorText(name_, LOAD_STOPPED_TEXT);
      return std::unique_ptr<busy_with_c>(new busy_with_c(_what, name_.c_str()));
    };
    alpha = image.hasAlpha();
    // Inside a step, the scaling and the compression stop every band of rows as well.
    const load_stop_scope_c stopScope(name_);
    {
      const auto busy = step("converting");
      image.changeFormat(alpha ? FORMAT_A8R8G8B8 : FORMAT_X8R8G8B8, 0.75f);
    }
    {
      const auto busy = step("scaling");
      image.scale(textureSide(image.getWidth()), textureSide(image.getHeight()), RESAMPLE_BICUBIC);
    }
    {
      const auto busy = step("making the mip levels of");
      image.createMipmaps();
    }
    {
      const auto busy = step("compressing");
      image.changeFormat(alpha ? FORMAT_DXT3 : FORMAT_DXT1, 0.0f);
    }
  } catch (const boost::filesystem::filesystem_error& _error) {
    if (_failure) {
      *_failure = _error.what();
      releaseData();
      return;
    }
    reportFileError(_error);
    setImage(makePlaceholderTextureImage());
    return;
  }
  writeLoadLogLine(formatString(TEXTURE_COMPRESSED_LOG, toldText(name_).c_str(), alpha ? 3 : 1));
}

// --- shader_source_c

void shader_source_c::setText(const boost::shared_ptr<std::string>& _text) {
  text_ = _text;
  dataId_ = _text ? newSourceDataId() : 0;
}

void shader_source_c::releaseData() {
  text_.reset();
  dataId_ = 0;
}

std::string shader_source_c::getKey() const { return makeKey(name_, dataId_); }

void shader_source_c::load() {
  if (hasData() || name_.empty()) return;
  setText(boost::shared_ptr<std::string>(new std::string));
  try {
    std::unique_ptr<ibuf_file_c> file = openDataFile<ibuf_file_c>(name_);
    std::string text;
    readTextWithoutCr(*file, text);
    *text_ = formatString(LINE_DIRECTIVE, leafName(name_).c_str()) + text;
  } catch (const boost::filesystem::filesystem_error& _error) {
    reportFileError(_error);
  }
}

// --- stream form

namespace {

template <class S>
void readName(ifs_file_c& _in, S& _source) {
  _source.releaseData();
  std::string name;
  _in >> name;
  _source.setName(name);
}

}  // namespace

void writeSourceName(ofs_file_c& _out, const texture_source_c& _source) { _out << _source.getName(); }
void writeSourceName(ofs_file_c& _out, const shader_source_c& _source) { _out << _source.getName(); }
void readSourceName(ifs_file_c& _in, texture_source_c& _source) { readName(_in, _source); }
void readSourceName(ifs_file_c& _in, shader_source_c& _source) { readName(_in, _source); }
