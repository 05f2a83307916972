#include "render/font/font_face.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "foundation/fs/win32_fs.h"
#include "foundation/text/string.h"

namespace {

// FreeType's own texts for its error codes.
struct freetype_error_c {
  int code;
  const char* message;
};

#undef FTERRORS_H_
#undef __FTERRORS_H__
#define FT_ERRORDEF(e, v, s) {v, s},
#define FT_ERROR_START_LIST {
#define FT_ERROR_END_LIST {0, nullptr}};
const freetype_error_c freetypeErrors[] =
#include FT_ERRORS_H

// The text FreeType gives an error code; empty when the code is not in its table.
std::string freetypeMessage(FT_Error _code) {
  for (const freetype_error_c* e = freetypeErrors; e->message; ++e)
    if (e->code == _code) return e->message;
  return std::string();
}

// The library handle shared by every face: opened with the first face, closed with the last.
FT_Library library = nullptr;
int liveFaces = 0;

void acquireLibrary(const std::string& _file) {
  if (liveFaces == 0) {
    FT_Error error = FT_Init_FreeType(&library);
    if (error) {
      library = nullptr;
      throw makeFsErrorText(_file, freetypeMessage(error));
    }
  }
  ++liveFaces;
}

void releaseLibrary() {
  if (--liveFaces == 0) {
    FT_Done_FreeType(library);
    library = nullptr;
  }
}

// Gives the library use back unless the face that took it opened.
struct library_guard_c {
  bool kept = false;
  ~library_guard_c() {
    if (!kept) releaseLibrary();
  }
};

// Points in 26.6 fixed point, held inside the range FreeType accepts.
FT_F26Dot6 toFixedPoints(float _points) {
  const double v = double(_points) * 64.0;
  if (!(v > 0.0)) return 0;
  return v > 2147483647.0 ? FT_F26Dot6(2147483647) : FT_F26Dot6(v);
}

// A 26.6 fixed-point value in whole pixels, rounded down.
int32_t toPixels(FT_Pos _value) { return int32_t(_value >> 6); }

// A position held inside the int range.
int saturate(int64_t _value) { return int(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, _value))); }

int nextPowerOfTwo(int _value) {
  int p = 1;
  while (p < _value) p <<= 1;
  return p;
}

typedef std::shared_ptr<const std::vector<uint8_t>> font_bytes_t;

// The bytes of every font file an open face holds, by file: the faces of one file at any number of
// sizes and styles share one copy.
font_bytes_t readFontFile(const std::string& _file) {
  static std::mutex lock;
  static std::map<std::string, std::weak_ptr<const std::vector<uint8_t>>> files;
  std::lock_guard<std::mutex> held(lock);
  auto found = files.find(_file);
  if (found != files.end()) {
    if (font_bytes_t bytes = found->second.lock()) return bytes;
  }
  // Font files come from the folders, never from packs. The reading file system stays private:
  // it must not become the process's current one.
  vfs_c* current = vfs_c::getCurrent();
  win32_fs_c folders;
  vfs_c::setCurrent(current);
  const int handle = folders.open(_file.c_str(), mode_read);
  const long long size = folders.size(handle);
  folders.close(handle);
  if (size < 0 || uint64_t(size) > MAX_FONT_FILE_BYTES)
    throw makeFsErrorText(_file, formatString(FONT_FILE_TOO_LARGE, size).c_str());
  ibuf_file_c file(_file, &folders);
  const uint8_t* data = file.data();
  font_bytes_t bytes = std::make_shared<const std::vector<uint8_t>>(data, data + (data ? std::max(file.size(), 0) : 0));
  // The files no face holds any more are forgotten as others are read.
  for (auto at = files.begin(); at != files.end();) at = at->second.expired() ? files.erase(at) : std::next(at);
  files[_file] = bytes;
  return bytes;
}

// The character size in points that gives at most MAX_FONT_PIXELS at the resolution; the pixels
// asked for in _pixels.
float clampPoints(float _points, int _dpi, double& _pixels) {
  _pixels = double(_points) * double(std::max(_dpi, 0)) / 72.0;
  if (!(_pixels > MAX_FONT_PIXELS)) return _points;
  return float(double(MAX_FONT_PIXELS) * 72.0 / double(_dpi));
}

// Walks the text as it is laid out, taking each character's record from _find (null: the
// character is passed over). _onGlyph(record, x) is called for every drawn character with the pen
// x (from 0) after kerning; _onLineEnd(x) at every line feed and at the end, and the walk stops
// when it answers false. Once the pen passes _lineEndX the rest of the line is passed over (the pen
// only moves on, but for kerning). Measuring counts TABs over the whole text; drawing restarts the
// tab stops on every line.
template <class F, class G, class L>
void walkText(F&& _find, const font_face_c& _face, const char16_t* _text, size_t _length, const int* _tabStops,
              int _tabCount, bool _restartTabsPerLine, G&& _onGlyph, L&& _onLineEnd, int _lineEndX = INT_MAX) {
  int x = 0;
  int32_t previous = 0;
  int tab = 0;
  for (size_t i = 0; i < _length; ++i) {
    char16_t c = _text[i];
    if (c == u'\n') {
      if (!_onLineEnd(x)) return;
      x = 0;
      previous = 0;
      if (_restartTabsPerLine) tab = 0;
      continue;
    }
    if (c == u'\t') {
      const bool stop = _tabStops && tab < _tabCount && x < _tabStops[tab];
      if (stop) {
        x = _tabStops[tab];
        previous = 0;
      }
      ++tab;
      if (stop) continue;
      c = u' ';
    } else if (c < 32) {
      continue;
    }
    const glyph_record_c* glyph = _find(c);
    if (!glyph) continue;
    if (previous && glyph->index) x += _face.getKerning(previous, glyph->index);
    _onGlyph(*glyph, x);
    x += glyph->advance;
    previous = glyph->index;
    if (x > _lineEndX)
      while (i + 1 < _length && _text[i + 1] != u'\n') ++i;
  }
  _onLineEnd(x);
}

}  // namespace

font_face_c::font_face_c(const std::string& _file, float _width, float _height, int _dpiX, int _dpiY)
    : fileName_(_file), width_(_width), height_(_height) {
  // Once the game is closing no face is opened: a menu of many font sizes stops making them as
  // its images and sounds stop loading.
  if (loadStopRequested()) throw makeFsErrorText(_file, LOAD_STOPPED_TEXT);
  fileData_ = readFontFile(_file);
  dpiX_ = _dpiX > 0 ? _dpiX : _dpiY;
  dpiY_ = _dpiY >= 1 ? _dpiY : dpiX_;
  // The glyphs, and so the atlas, grow with the square of the pixel size: past the largest the
  // face is opened at it, and the text still shows.
  double pixelsX = 0.0, pixelsY = 0.0;
  const float pointsX = clampPoints(_width, dpiX_, pixelsX), pointsY = clampPoints(_height, dpiY_, pixelsY);
  if (pointsX != _width || pointsY != _height)
    writeLoadLine(formatString(FONT_SIZE_CLAMPED, systemNamed(_file).c_str(),
                               static_cast<long long>(std::min(std::max(pixelsX, pixelsY), 9.0e18))));

  acquireLibrary(_file);
  library_guard_c guard;
  FT_Face face = nullptr;
  FT_Error error = FT_New_Memory_Face(library, fileData_->data(), FT_Long(fileData_->size()), 0, &face);
  if (error) throw makeFsErrorText(_file, freetypeMessage(error));
  std::unique_ptr<FT_FaceRec_, FT_Error (*)(FT_Face)> owned(face, FT_Done_Face);
  if (!FT_IS_SCALABLE(face)) throw makeFsError(_file, bad_format);
  if (!face->charmap) throw makeFsError(_file, invalid_data);
  error = FT_Set_Char_Size(face, toFixedPoints(pointsX), toFixedPoints(pointsY), FT_UInt(dpiX_ > 0 ? dpiX_ : 0),
                           FT_UInt(dpiY_ > 0 ? dpiY_ : 0));
  if (error) throw makeFsErrorText(_file, freetypeMessage(error));
  face_ = owned.release();
  guard.kept = true;
}

font_face_c::~font_face_c() {
  if (!face_) return;
  FT_Done_Face(face_);
  face_ = nullptr;
  releaseLibrary();
}

std::string font_face_c::getFamilyName() const {
  return face_ && face_->family_name ? std::string(face_->family_name) : std::string();
}

std::string font_face_c::getStyleName() const {
  return face_ && face_->style_name ? std::string(face_->style_name) : std::string();
}

int font_face_c::getLineHeight() const { return face_ ? int((face_->size->metrics.height + 63) >> 6) : 0; }

int font_face_c::getAscender() const { return face_ ? int((face_->size->metrics.ascender + 32) >> 6) : 0; }

// --- Glyph records.

const glyph_record_c* font_face_c::prepareGlyph(char16_t _code) {
  auto at = std::lower_bound(glyphs_.begin(), glyphs_.end(), _code,
                             [](const glyph_record_c& _g, char16_t _c) { return _g.code < _c; });
  if (at != glyphs_.end() && at->code == _code) return &*at;
  glyph_record_c record;
  record.code = _code;
  const FT_UInt index = FT_Get_Char_Index(face_, _code);
  if (index != 0 && FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) == 0) {
    const FT_Glyph_Metrics& m = face_->glyph->metrics;
    record.index = int32_t(index);
    record.width = toPixels(m.width);
    record.height = toPixels(m.height);
    record.left = toPixels(m.horiBearingX);
    record.top = toPixels(m.horiBearingY);
    record.advance = toPixels(m.horiAdvance);
  }
  atlas_.release();
  return &*glyphs_.insert(at, record);
}

void font_face_c::prepareGlyphs(const char16_t* _text, size_t _length) {
  if (!face_ || !_text) return;
  bool tab = false;
  for (size_t i = 0; i < _length; ++i) {
    if (_text[i] == u'\n') continue;
    tab = tab || _text[i] == u'\t';
    prepareGlyph(_text[i]);
  }
  if (tab) prepareGlyph(u' ');
}

const glyph_record_c* font_face_c::findGlyph(char16_t _code) const {
  auto at = std::lower_bound(glyphs_.begin(), glyphs_.end(), _code,
                             [](const glyph_record_c& _g, char16_t _c) { return _g.code < _c; });
  return at != glyphs_.end() && at->code == _code ? &*at : nullptr;
}

int font_face_c::getKerning(int32_t _previous, int32_t _index) const {
  if (!face_ || !FT_HAS_KERNING(face_) || !_previous || !_index) return 0;
  FT_Vector delta;
  if (FT_Get_Kerning(face_, FT_UInt(_previous), FT_UInt(_index), FT_KERNING_DEFAULT, &delta)) return 0;
  return toPixels(delta.x);
}

// --- The atlas.

void font_face_c::buildAtlas() {
  if (!face_ || atlas_.isValid() || atlasRefused_) return;
  int x = 0, y = 0, rowHeight = 0, widest = 0;
  for (glyph_record_c& g : glyphs_) {
    g.atlasX = g.atlasY = -1;
    if (x + g.width > MAX_ATLAS_SIDE) {
      y += rowHeight;
      x = 0;
      rowHeight = 0;
    }
    // A glyph wider than the atlas could only be placed by widening it past its limit.
    if (y + g.height > MAX_ATLAS_SIDE || g.width > MAX_ATLAS_SIDE) continue;
    g.atlasX = x;
    g.atlasY = y;
    x += g.width;
    rowHeight = std::max(rowHeight, g.height);
    widest = std::max(widest, x);
  }
  const int width = nextPowerOfTwo(widest), height = nextPowerOfTwo(y + rowHeight);
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * ATLAS_BYTES_PER_PIXEL;
  if (bytes > atlasCharged_) {
    std::string refusal;
    if (!chargeDecoded(bytes - atlasCharged_, refusal)) {
      atlasRefused_ = true;
      for (glyph_record_c& g : glyphs_) g.atlasX = g.atlasY = -1;
      writeLoadLine(systemNamed(fileName_) + " (the glyphs of a font of " + std::to_string(getLineHeight()) +
                    " pixels) " + refusal);
      return;
    }
    atlasCharged_ = bytes;
  }
  atlas_.create(width, height, FORMAT_A8);
  uint8_t* pixels = atlas_.getPixels();
  std::memset(pixels, 0, atlas_.getRowSize() * size_t(atlas_.getHeight()));
  for (const glyph_record_c& g : glyphs_)
    if (g.index && g.width > 0 && g.height > 0 && g.atlasX >= 0) renderIntoAtlas(g);
}

void font_face_c::renderIntoAtlas(const glyph_record_c& _glyph) {
  if (FT_Load_Glyph(face_, FT_UInt(_glyph.index), FT_LOAD_RENDER)) return;
  const FT_Bitmap& bitmap = face_->glyph->bitmap;
  const bool grey = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY;
  if (!grey && bitmap.pixel_mode != FT_PIXEL_MODE_MONO) return;
  // The cell is as large as the glyph's metrics; a bitmap that differs is cut to it.
  const int rows = std::min(int(bitmap.rows), _glyph.height);
  const int columns = std::min(int(bitmap.width), _glyph.width);
  const size_t rowSize = atlas_.getRowSize();
  uint8_t* cell = atlas_.getPixels() + size_t(_glyph.atlasY) * rowSize + size_t(_glyph.atlasX);
  for (int r = 0; r < rows; ++r) {
    const uint8_t* source = bitmap.buffer + std::ptrdiff_t(r) * bitmap.pitch;
    uint8_t* target = cell + size_t(r) * rowSize;
    if (grey) {
      std::memcpy(target, source, size_t(columns));
    } else {
      for (int c = 0; c < columns; ++c) target[c] = (source[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
    }
  }
}

// --- Layout.

void font_face_c::measureText(const char16_t* _text, size_t _length, int& _width, int& _height,
                              const int* _tabStops, int _tabCount) {
  _width = _height = 0;
  if (!face_ || !_text || _length == 0) return;
  prepareGlyphs(_text, _length);
  int widest = 0, lines = 1;
  walkText(
      [this](char16_t _code) { return findGlyph(_code); }, *this, _text, _length, _tabStops, _tabCount, false,
      [](const glyph_record_c&, int) {},
      [&](int _x) {
        widest = std::max(widest, _x);
        ++lines;
        return true;
      });
  _width = widest;
  // The end of the text closed one line more than there are line feeds.
  _height = getLineHeight() * (lines - 1);
}

void font_face_c::drawGlyphs(const char16_t* _text, size_t _length, int _x, int _y, uint32_t _color,
                             glyph_callback_t _callback, void* _target, const int* _tabStops, int _tabCount,
                             const glyph_clip_s* _clip) {
  linesLaidOut_ = 0;
  if (!face_ || !_text || _length == 0) return;
  if (_clip && (_clip->right <= _clip->left || _clip->bottom <= _clip->top || _y >= _clip->bottom)) return;
  const int lineHeight = getLineHeight();
  // With a clip only what can show is prepared and laid out: the lines that start above its bottom,
  // each as far as its pen passes the clip's right edge by a line's height (more than any glyph
  // reaches back to the left), however long the text.
  const int lineEndX = _clip ? saturate(int64_t(_clip->right) - _x + lineHeight) : INT_MAX;
  int baseline = _y + getAscender();
  const auto nextLine = [&](int) {
    baseline = saturate(int64_t(baseline) + lineHeight);
    // The next line starts below the clip: nothing more can show.
    return !_clip || int64_t(baseline) - getAscender() < _clip->bottom;
  };
  if (_clip) {
    walkText([this](char16_t _code) { return prepareGlyph(_code); }, *this, _text, _length, _tabStops, _tabCount, true,
             [](const glyph_record_c&, int) {}, nextLine, lineEndX);
    baseline = _y + getAscender();
  } else {
    prepareGlyphs(_text, _length);
  }
  buildAtlas();
  walkText(
      [this](char16_t _code) { return findGlyph(_code); }, *this, _text, _length, _tabStops, _tabCount, true,
      [&](const glyph_record_c& _g, int _penX) {
        if (!_g.index || _g.width <= 0 || _g.height <= 0 || _g.atlasX < 0 || !_callback) return;
        const int64_t left = int64_t(_x) + _penX + _g.left, top = int64_t(baseline) - _g.top;
        if (_clip && (left >= _clip->right || left + _g.width <= _clip->left || top >= _clip->bottom ||
                      top + _g.height <= _clip->top))
          return;
        _callback(saturate(left), saturate(top), _g.atlasX, _g.atlasY, _g.width, _g.height, atlas_, _color,
                  _target);
      },
      [&](int _lineX) {
        ++linesLaidOut_;
        return nextLine(_lineX);
      },
      lineEndX);
}
