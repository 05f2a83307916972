#include "render/image/shared_image.h"

#include <boost/filesystem/exception.hpp>
#include <boost/weak_ptr.hpp>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

#include "foundation/fs/load_limits.h"
#include "foundation/fs/path.h"
#include "foundation/fs/vfs.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/string.h"
#include "render/image/image_file_error.h"

namespace {

// An entry of a file that could not be loaded holds its own share of the placeholder, so that a
// purge sees whether a handle still holds that name.
struct cache_entry_s {
  boost::shared_ptr<image_c> image;
  bool missing;
};

typedef std::map<std::string, cache_entry_s, nocase_less_c> image_cache_t;

image_cache_t& cache() {
  static image_cache_t entries;
  return entries;
}

missing_names_c& missingNames() {
  static missing_names_c names;
  return names;
}

size_t missingEntryBytes(const std::string& _key) { return _key.size() + shared_image_c::MISSING_ENTRY_BYTES; }

// The placeholders, one for each size and format asked for (a few: the callers fix them), alive
// while a handle or an entry holds them.
std::map<std::string, boost::weak_ptr<image_c>>& placeholders() {
  static std::map<std::string, boost::weak_ptr<image_c>> shared;
  return shared;
}

std::string normalisedName(const char* _path) {
  const std::string path = _path ? _path : "";
  try {
    return toNativePath(normalizePath(path));
  } catch (const boost::filesystem::filesystem_error&) {
    return path;
  }
}

const int PLACEHOLDER_SIDE = 64;
const int PLACEHOLDER_SQUARE = 8;

// The placeholder in the form asked for, as a picture that loaded would be.
void placeholderAsAsked(image_c& _image, int _width, int _height, format_e _format, format_e _alphaFormat) {
  makePlaceholderImage(_image);
  if (_width > 0 || _height > 0)
    _image.scale(_width > 0 ? _width : _image.getWidth(), _height > 0 ? _height : _image.getHeight(),
                 RESAMPLE_BICUBIC);
  if (_format != FORMAT_NONE) _image.changeFormat(_format, 0.75f);
  else if (_alphaFormat != FORMAT_NONE) _image.changeFormat(_alphaFormat, 0.75f);
}

boost::shared_ptr<image_c> sharedPlaceholder(int _width, int _height, format_e _format, format_e _alphaFormat) {
  boost::weak_ptr<image_c>& slot = placeholders()[makeImageCacheKey("", _width, _height, _format, _alphaFormat)];
  boost::shared_ptr<image_c> image = slot.lock();
  if (!image) {
    image.reset(new image_c);
    placeholderAsAsked(*image, _width, _height, _format, _alphaFormat);
    slot = image;
  }
  return image;
}

// The image of the file, or none when the file could not be loaded (the error's text in _failure).
boost::shared_ptr<image_c> loadForCache(const char* _path, int _width, int _height, format_e _format,
                                        format_e _alphaFormat, std::string& _failure) {
  boost::shared_ptr<image_c> image(new image_c);
  const std::string path = _path ? _path : "";
  // The picture is scaled and converted after the decode, each step a second or more for a large
  // one on a busy machine: a closing game stops between them as the decode stops between bands of
  // rows (the placeholder stands in), and each step names itself to the watchdog.
  const auto step = [&](const char* _what) {
    if (loadStopRequested()) throw makeFsErrorText(path, LOAD_STOPPED_TEXT);
    return std::unique_ptr<busy_with_c>(new busy_with_c(_what, path.c_str()));
  };
  try {
    // Inside a step, the scaling and the conversion stop every band of rows as well.
    const load_stop_scope_c stopScope(path);
    image->load(_path);
    const bool sized = _width > 0 || _height > 0;
    bool scaleFailed = false;
    auto scaleAsAsked = [&] {
      const auto busy = step("scaling");
      image->scale(_width > 0 ? _width : image->getWidth(), _height > 0 ? _height : image->getHeight(),
                   RESAMPLE_BICUBIC);
    };
    if (sized) {
      try {
        scaleAsAsked();
      } catch (const std::invalid_argument&) {
        scaleFailed = true;  // a format that cannot be scaled: tried again after the conversion
      }
    }
    if (_format != FORMAT_NONE || _alphaFormat != FORMAT_NONE) {
      const auto busy = step("converting");
      if (_format != FORMAT_NONE) {
        image->changeFormat(_alphaFormat != FORMAT_NONE && image->hasAlpha() ? _alphaFormat : _format, 0.75f);
      } else {
        image->changeFormat(_alphaFormat, 0.75f);
      }
    }
    if (scaleFailed) scaleAsAsked();
  } catch (const boost::filesystem::filesystem_error& e) {
    _failure = e.what();
    image.reset();
  }
  return image;
}

}  // namespace

std::string makeImageCacheKey(const std::string& _name, int _width, int _height, format_e _format,
                              format_e _alphaFormat) {
  std::string key = "\"" + _name + "\"";
  if (_width > 0) key += " w:" + std::to_string(_width);
  if (_height > 0) key += " h:" + std::to_string(_height);
  if (_format != FORMAT_NONE) key += " f:" + std::to_string(int(_format));
  if (_alphaFormat != FORMAT_NONE) key += " af:" + std::to_string(int(_alphaFormat));
  return key;
}

void makePlaceholderImage(image_c& _image) {
  _image.create(PLACEHOLDER_SIDE, PLACEHOLDER_SIDE, FORMAT_X8R8G8B8);
  uint8_t* p = _image.getPixels();
  for (int y = 0; y < PLACEHOLDER_SIDE; ++y) {
    for (int x = 0; x < PLACEHOLDER_SIDE; ++x, p += 4) {
      const bool light = ((y / PLACEHOLDER_SQUARE) & 1) != ((x / PLACEHOLDER_SQUARE) & 1);
      p[0] = p[1] = p[2] = light ? 255 : 204;
      p[3] = 255;
    }
  }
}

shared_image_c::shared_image_c(const char* _path, int _width, int _height, format_e _format, format_e _alphaFormat) {
  if (_path && std::strlen(_path) > MAX_NAME) {
    size_t shown = NAME_SHOWN;
    while (shown > 0 && (static_cast<unsigned char>(_path[shown]) & 0xC0) == 0x80) --shown;
    writeLoadLine(std::string(_path, shown) + NAME_TOO_LONG_TEXT);
    image = sharedPlaceholder(_width, _height, _format, _alphaFormat);
    return;
  }
  name = normalisedName(_path);
  const std::string key = makeImageCacheKey(name, _width, _height, _format, _alphaFormat);
  image_cache_t& entries = cache();
  const image_cache_t::iterator found = entries.find(key);
  if (found != entries.end()) {
    image = found->second.image;
    return;
  }
  std::string failure;
  image = loadForCache(_path ? _path : "", _width, _height, _format, _alphaFormat, failure);
  if (image) {
    entries.emplace(key, cache_entry_s{image, false});
    return;
  }
  const boost::shared_ptr<image_c> placeholder = sharedPlaceholder(_width, _height, _format, _alphaFormat);
  missing_names_c& missing = missingNames();
  if (missing.admit(key)) {
    writeLoadLine(failure);
    // The entry's own share of the one placeholder, which it keeps alive.
    image = boost::shared_ptr<image_c>(placeholder.get(), [placeholder](image_c*) {});
    entries.emplace(key, cache_entry_s{image, true});
    return;
  }
  if (missing.tellFurther()) writeLoadLine(FURTHER_MISSING_TEXT);
  image = placeholder;
}

void purgeImageCache() {
  image_cache_t& entries = cache();
  missing_names_c& missing = missingNames();
  for (image_cache_t::iterator i = entries.begin(); i != entries.end();) {
    if (i->second.image.use_count() == 1) {
      if (i->second.missing) missing.forget(i->first);
      i = entries.erase(i);
    } else {
      ++i;
    }
  }
  std::map<std::string, boost::weak_ptr<image_c>>& shared = placeholders();
  for (auto i = shared.begin(); i != shared.end();) i = i->second.expired() ? shared.erase(i) : std::next(i);
}

size_t getImageCacheSize() { return cache().size(); }

missing_image_names_s getMissingImageNames() { return missingNames().kept(); }

bool missing_names_c::admit(const std::string& _key) {
  const size_t bytes = missingEntryBytes(_key);
  if (kept_.names >= shared_image_c::MAX_MISSING_NAMES || bytes > shared_image_c::MAX_MISSING_BYTES - kept_.bytes)
    return false;
  ++kept_.names;
  kept_.bytes += bytes;
  return true;
}

bool missing_names_c::tellFurther() {
  if (furtherTold_) return false;
  furtherTold_ = true;
  return true;
}

void missing_names_c::forget(const std::string& _key) {
  --kept_.names;
  kept_.bytes -= missingEntryBytes(_key);
  furtherTold_ = false;  // room made again: a later name past the bound is told of again
}
