/*
 * Builds, checks, converts and loads the mip chains of a texture held in memory, where each face
 * is a vector of levels from largest to smallest. Loading ends in loadFromMemory, which sends DDS
 * data to loadDds and hands anything else to the image class as a single level. The resolution
 * limit and the two name lists are process-wide and are consulted only while loading, so they must
 * be set before it. width, height and format describe level 0, and isValid checks each level
 * against them; the operations that rework existing levels do nothing when it fails.
 */
#include "render/image/texture_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "render/image/dds_file.h"
#include "render/image/file_position.h"

const char* const TEXTURE_CREATE_ERROR =
    "void texture_image_c::create(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic)";
const char* const TEXTURE_MIPMAPS_ERROR = "void texture_image_c::createMipmaps()";
// The two warnings end in a colon and a space because the path of the file is appended to them.
const char* const NOT_DDS_WARNING = "WARNING: Nie moge pomniejszyc tekstury (format to nie DDS): ";
const char* const NO_MIPMAPS_WARNING = "WARNING: Nie moge pomniejszyc tekstury (brak mipmap): ";

namespace {

// The largest int, so until a limit is set no side exceeds it and no level is dropped for size.
unsigned maxTextureResolution = 2147483647u;
const texture_name_list_t* excludeList = nullptr;
const texture_name_list_t* includeList = nullptr;

// Both separators name the same file (the file systems split paths at either), so list entries
// are matched with one spelling of them; beyond that, names are equal when they differ only in case.
std::string withForwardSlashes(std::string _name) {
  std::replace(_name.begin(), _name.end(), '\\', '/');
  return _name;
}

// A null list holds no name. Each lookup scans the whole list and respells each entry, which is
// done for DDS files with a mip chain.
bool listHolds(const texture_name_list_t* _list, const std::string& _name) {
  if (!_list) return false;
  const std::string name = withForwardSlashes(_name);
  for (const std::string& entry : *_list) {
    if (equalsNoCase(withForwardSlashes(entry), name)) return true;
  }
  return false;
}

// Side of a level, halved once per level and held at 1: a side of 4 gives 4, 2, 1, 1, so a 16 x 4
// chain still runs on to 1 x 1.
int levelSide(int _side, int _level) { return std::max(1, _side >> _level); }

// Smallest n with 2^n not below the side, exact for powers of two. A full chain has this many
// levels plus one: 16 gives 4, hence five levels.
int log2Exact(int _side) {
  int n = 0;
  while ((1 << n) < _side) ++n;
  return n;
}

bool exceeds(int _side) { return unsigned(_side) > maxTextureResolution; }

// One pixel of the 2 x 2 block of a source level; a side of 1 repeats its pixel.
const uint8_t* sourcePixel(const image_c& _level, int _x, int _y, int _bytes) {
  // The filters ask for pixel 2x + 1, which lies outside a source that is 1 wide; clamping returns
  // pixel 0 again, and rows work the same way.
  const int x = std::min(_x, _level.getWidth() - 1), y = std::min(_y, _level.getHeight() - 1);
  return _level.getPixels() + y * _level.getRowSize() + size_t(x) * _bytes;
}

// Halves a level by averaging each byte channel on its own, rounding down: 10, 11, 12 and 14 sum
// to 47 and give 11. Only formats with whole bytes per channel work here, which createMipmaps
// ensures.
void boxFilter(const image_c& _src, image_c& _dst) {
  const format_e format = _src.getFormat();
  const int bytes = _src.getBitsPerPixel() / 8;
  const int channels = format == FORMAT_X8R8G8B8 ? 3 : format == FORMAT_A8R8G8B8 ? 4 : 1;
  const bool oneWide = _src.getWidth() == 1, oneHigh = _src.getHeight() == 1;
  uint8_t* out = _dst.getPixels();
  for (int y = 0; y < _dst.getHeight(); ++y) {
    for (int x = 0; x < _dst.getWidth(); ++x) {
      const uint8_t* a = sourcePixel(_src, 2 * x, 2 * y, bytes);
      const uint8_t* b = sourcePixel(_src, 2 * x + 1, 2 * y, bytes);
      const uint8_t* c = sourcePixel(_src, 2 * x, 2 * y + 1, bytes);
      const uint8_t* d = sourcePixel(_src, 2 * x + 1, 2 * y + 1, bytes);
      uint8_t* o = out + y * _dst.getRowSize() + size_t(x) * bytes;
      for (int ch = 0; ch < channels; ++ch) {
        if (oneWide) {
          o[ch] = uint8_t((a[ch] + c[ch]) >> 1);
        } else if (oneHigh) {
          o[ch] = uint8_t((a[ch] + b[ch]) >> 1);
        } else {
          o[ch] = uint8_t((a[ch] + b[ch] + c[ch] + d[ch]) >> 2);
        }
      }
      // The fourth byte of X8R8G8B8 is not averaged, so it is set to a fixed value.
      if (channels == 3) o[3] = 0;
    }
  }
}

// Averages normals weighted by their lengths (Q); the result's Q carries the averaged length.
void normalFilter(const image_c& _src, image_c& _dst) {
  uint8_t* out = _dst.getPixels();
  for (int y = 0; y < _dst.getHeight(); ++y) {
    for (int x = 0; x < _dst.getWidth(); ++x) {
      // The four bytes of a pixel are signed here, hence the int8_t casts: byte 255 counts as -1,
      // not 255.
      const uint8_t* block[4] = {sourcePixel(_src, 2 * x, 2 * y, 4), sourcePixel(_src, 2 * x + 1, 2 * y, 4),
                                 sourcePixel(_src, 2 * x, 2 * y + 1, 4),
                                 sourcePixel(_src, 2 * x + 1, 2 * y + 1, 4)};
      float sum[3] = {0, 0, 0};
      for (const uint8_t* p : block) {
        const float q = float(int8_t(p[3]));
        for (int i = 0; i < 3; ++i) sum[i] += float(int8_t(p[i])) * q;
      }
      uint8_t* o = out + y * _dst.getRowSize() + size_t(x) * 4;
      // 64516 is 4 x 127 x 127: four pixels whose component and Q are both 127 sum to that, so the
      // scaled result is about 1.
      const float scale = 1.0f / 64516.0f;
      const float vx = sum[0] * scale, vy = sum[1] * scale, vz = sum[2] * scale;
      const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
      // Opposite normals can cancel and Q can be zero throughout; the division by length below
      // would then fail, so the pixel becomes all zero.
      if (length == 0.0f) {
        std::memset(o, 0, 4);
        continue;
      }
      o[0] = uint8_t(int8_t(std::trunc(vx * 127.0f / length)));
      o[1] = uint8_t(int8_t(std::trunc(vy * 127.0f / length)));
      o[2] = uint8_t(int8_t(std::trunc(vz * 127.0f / length)));
      // Components large on several axes can make the length exceed 1, and without the cap the
      // value would wrap to a negative signed byte.
      o[3] = uint8_t(std::min(127, int(std::trunc(length * 127.0f))));
    }
  }
}

}  // namespace

void setMaxTextureResolution(unsigned _resolution) { maxTextureResolution = _resolution; }
unsigned getMaxTextureResolution() { return maxTextureResolution; }
// Only the pointer is kept, so the list must stay alive until it is replaced or cleared here.
void setTextureExcludeFilter(const texture_name_list_t* _names) { excludeList = _names; }
void setTextureIncludeFilter(const texture_name_list_t* _names) { includeList = _names; }
void clearTextureFilters() { excludeList = includeList = nullptr; }
bool isTextureExcluded(const std::string& _name) { return listHolds(excludeList, _name); }
bool isTextureIncluded(const std::string& _name) { return listHolds(includeList, _name); }

texture_image_c::texture_image_c() { faces[0].resize(1); }

texture_image_c::texture_image_c(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic) {
  create(_width, _height, _format, _mipmaps, _cubic);
}

// Leaves even face 0 without levels, so getImage throws until levels are made again. Emptying face
// 1 also makes the texture non-cubic.
void texture_image_c::clear() {
  for (std::vector<image_c>& face : faces) face.clear();
  width = height = 0;
  format = FORMAT_NONE;
}

void texture_image_c::create(int _width, int _height, format_e _format, bool _mipmaps, bool _cubic) {
  // A texture that already has the requested shape keeps its levels and their pixels; do not count
  // on create to blank them.
  if (_width == width && _height == height && _format == format && hasMipmaps() == _mipmaps &&
      isCubic() == _cubic) {
    return;
  }
  clear();
  if (_width <= 0 || _height <= 0 || _format == FORMAT_NONE) return;
  // Runs after clear, so a refused request leaves the texture empty. Mip chains and compressed
  // formats need power-of-two sides, and cube faces must be square.
  if (((_mipmaps || ::isCompressed(_format)) && (!isPowerOfTwo(_width) || !isPowerOfTwo(_height))) ||
      (_cubic && _width != _height)) {
    throw std::invalid_argument(TEXTURE_CREATE_ERROR);
  }
  width = _width;
  height = _height;
  format = _format;
  const int faceCount = _cubic ? MAX_FACES : 1;
  for (int f = 0; f < faceCount; ++f) {
    faces[f].reserve(_mipmaps ? size_t(log2Exact(std::max(_width, _height))) + 1 : 1);
    for (int level = 0;; ++level) {
      const int w = levelSide(_width, level), h = levelSide(_height, level);
      faces[f].emplace_back(w, h, _format);
      if (!_mipmaps || (w == 1 && h == 1)) break;
    }
  }
}

image_c& texture_image_c::getImage(int _level, int _face) {
  // The faces are a plain array and need their own check. A negative level turns into a huge
  // size_t, which at() refuses.
  if (_face < 0 || _face >= MAX_FACES) throw std::out_of_range("texture_image_c::getImage");
  return faces[_face].at(size_t(_level));
}

const image_c& texture_image_c::getImage(int _level, int _face) const {
  return const_cast<texture_image_c*>(this)->getImage(_level, _face);
}

bool texture_image_c::isValid() const {
  if (faces[0].empty() || (isCubic() && width != height)) return false;
  if ((faces[0].size() > 1 || ::isCompressed(format)) && (!isPowerOfTwo(width) || !isPowerOfTwo(height))) {
    return false;
  }
  for (int f = 0; f < getFaceCount(); ++f) {
    const std::vector<image_c>& levels = faces[f];
    if (levels.empty()) return false;
    for (size_t n = 0; n < levels.size(); ++n) {
      const image_c& level = levels[n];
      if (!level.isValid() || level.getPadding() != 0 || level.getFormat() != format ||
          level.getWidth() != levelSide(width, int(n)) || level.getHeight() != levelSide(height, int(n))) {
        return false;
      }
      // Nothing may follow a 1 x 1 level.
      if (level.getWidth() == 1 && level.getHeight() == 1 && n + 1 != levels.size()) return false;
    }
    const image_c& last = levels.back();
    // A chain may stop early, but not before both sides are at most 2: 16 x 16 may end at 2 x 2,
    // not at 4 x 4.
    if (levels.size() > 1 && (last.getWidth() > 2 || last.getHeight() > 2)) return false;
  }
  return true;
}

void texture_image_c::changeFormat(format_e _format, float _quality) {
  if (!isValid() || _format == format) return;
  for (std::vector<image_c>& face : faces) {
    for (image_c& level : face) level.changeFormat(_format, _quality);
  }
  format = _format;
}

// Rescales each level from the old level of the same index. When the new chain is longer, as from
// 4 x 4 to 16 x 16, levels 0 to 2 are rescaled and levels 3 and 4 are each made from a copy of the
// one before.
void texture_image_c::scale(int _width, int _height, resample_e _resample) {
  if (!isValid() || (_width == width && _height == height)) return;
  for (int f = 0; f < getFaceCount(); ++f) {
    std::vector<image_c>& levels = faces[f];
    levels[0].scale(_width, _height, _resample);
    if (levels.size() < 2) continue;
    levels.reserve(size_t(log2Exact(std::max(_width, _height))) + 1);
    // Down to the new 1 x 1 level, which is level 0 itself when the new size is 1 x 1.
    size_t n = 0;
    while (levelSide(_width, int(n)) > 1 || levelSide(_height, int(n)) > 1) {
      ++n;
      const int w = levelSide(_width, int(n)), h = levelSide(_height, int(n));
      if (n < levels.size()) {
        levels[n].scale(w, h, _resample);
      } else {
        levels.push_back(levels[n - 1]);
        levels.back().scale(w, h, _resample);
      }
    }
    // Cuts the levels left over when the size shrinks: 16 x 16 to 4 x 4 keeps three of five.
    levels.resize(n + 1);
  }
  width = _width;
  height = _height;
}

void texture_image_c::dropMipmaps() {
  for (std::vector<image_c>& face : faces) {
    // The size test matters: resizing an empty face to 1 would add a level to faces 1 to 5 and
    // turn a flat texture into a cubic one.
    if (face.size() > 1) face.resize(1);
  }
}

void texture_image_c::createMipmaps() {
  if (!isValid()) return;
  // The filters average whole bytes, so compressed and other packed formats are refused, before
  // any existing level is dropped.
  if (!isPowerOfTwo(width) || !isPowerOfTwo(height) ||
      (format != FORMAT_L8 && format != FORMAT_A8 && format != FORMAT_X8R8G8B8 && format != FORMAT_A8R8G8B8 &&
       format != FORMAT_Q8W8V8U8)) {
    throw std::invalid_argument(TEXTURE_MIPMAPS_ERROR);
  }
  dropMipmaps();
  for (int f = 0; f < getFaceCount(); ++f) {
    std::vector<image_c>& levels = faces[f];
    // Room for the whole chain first: a vector that grows would copy every level's pixels.
    levels.reserve(size_t(log2Exact(std::max(width, height))) + 1);
    while (levels.back().getWidth() > 1 || levels.back().getHeight() > 1) {
      const int w = std::max(1, levels.back().getWidth() / 2), h = std::max(1, levels.back().getHeight() / 2);
      levels.emplace_back(w, h, format);
      // Taken after emplace_back, since adding to a vector may move its elements.
      const image_c& previous = levels[levels.size() - 2];
      if (previous.hasPixels()) {
        if (format == FORMAT_Q8W8V8U8) {
          normalFilter(previous, levels.back());
        } else {
          boxFilter(previous, levels.back());
        }
      }
    }
  }
}

image_base_c::type_e texture_image_c::load(const char* _path) {
  ibuf_file_c file(_path);
  return load(file);
}

image_base_c::type_e texture_image_c::load(ibuf_file_c& _file) {
  return readWholeFile(_file, [this](const uint8_t* _data, size_t _size, const std::string& _path) {
    return loadFromMemory(_data, _size, _path);
  });
}

image_base_c::type_e texture_image_c::loadFromMemory(const uint8_t* _data, size_t _size, const std::string& _path) {
  try {
    if (isDdsSignature(_data, _size)) {
      loadDds(_data, _size, _path);
      return image_base_c::TYPE_DDS;
    }
    clear();
    // clear removed the level that the image is about to be read into.
    faces[0].resize(1);
    const image_base_c::type_e type = faces[0][0].loadFromMemory(_data, _size, _path);
    width = faces[0][0].getWidth();
    height = faces[0][0].getHeight();
    format = faces[0][0].getFormat();
    // A file that is not DDS is loaded as one level, so there is nothing smaller to fall back on;
    // it stays at full size and is only logged.
    if (exceeds(width) || exceeds(height)) writeLoadLogLine(NOT_DDS_WARNING + toldText(_path));
    return type;
  } catch (...) {
    // A failed load leaves no half-read levels behind, and the caller still gets the exception.
    clear();
    throw;
  }
}

void texture_image_c::loadDds(const uint8_t* _data, size_t _size, const std::string& _path) {
  clear();
  byte_reader_c in(_data, _size, _path);
  const dds_header_c header = readDdsHeader(in);
  const int last = header.mipChain ? log2Exact(std::max(header.width, header.height)) : 0;
  int skip = 0;
  int w = header.width, h = header.height;
  if (header.mipChain && !isTextureExcluded(_path)) {
    // A listed texture already within the limit gives up exactly one level, so 256 x 128 loads as
    // 128 x 64. One above the limit is only brought down to it.
    if (isTextureIncluded(_path) && !exceeds(w) && !exceeds(h)) {
      if (w >= 2 || h >= 2) skip = 1;
    } else {
      // With a limit of 256, 1024 x 512 skips two levels and loads as 256 x 128. Stopping at last
      // keeps the 1 x 1 level even under a limit of 0.
      while ((exceeds(levelSide(header.width, skip)) || exceeds(levelSide(header.height, skip))) && skip < last) {
        ++skip;
      }
    }
    w = levelSide(header.width, skip);
    h = levelSide(header.height, skip);
  } else if (exceeds(w) || exceeds(h)) {
    writeLoadLogLine(NO_MIPMAPS_WARNING + toldText(_path));
  }

  // Made at the reduced size, the chain has last - skip + 1 levels, which is what the indexing
  // below relies on.
  create(w, h, header.format, header.mipChain, header.cube);
  for (int f = 0; f < getFaceCount(); ++f) {
    for (int level = 0; level <= last; ++level) {
      const int lw = levelSide(header.width, level), lh = levelSide(header.height, level);
      if (level < skip) {
        // The data holds the complete chain of one face after another, so dropped levels must be
        // stepped over, sized from the unreduced header, to reach the next one.
        in.skip(getDdsLevelBytes(lw, lh, header.format, header.storedBits));
      } else {
        readDdsLevel(in, faces[f][size_t(level - skip)], header.storedBits);
      }
    }
  }
}
