#include "render/font/font_instance.h"

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "foundation/fs/load_limits.h"
#include "foundation/fs/path.h"
#include "foundation/fs/vfs.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "render/image/image.h"

namespace {

const char* const FACE_KEY_FORMAT = "%s %s %gx%g %dx%d";
// A font the data asks for that no registered file has, and the one drawn instead.
const char* const SUBSTITUTE_LINE = "font \"%s\" is not on this machine; \"%s %s\" stands in for it";
// Size and resolution a file is opened at to read its names.
const float REGISTER_POINTS = 10.0f;
const int REGISTER_DPI = 96;

typedef std::pair<std::string, std::string> family_style_t;

struct family_style_less_c {
  bool operator()(const family_style_t& _a, const family_style_t& _b) const {
    if (lessNoCase(_a.first, _b.first)) return true;
    if (lessNoCase(_b.first, _a.first)) return false;
    return lessNoCase(_a.second, _b.second);
  }
};

struct registered_font_c {
  std::string file;
  // Registered under a synonym of the file's own style; a file of that very style replaces it.
  bool synonym = false;
};

// (family, style) -> file.
std::map<family_style_t, registered_font_c, family_style_less_c>& registeredFonts() {
  static std::map<family_style_t, registered_font_c, family_style_less_c> fonts;
  return fonts;
}

// The names of missing fonts the error stream has told of; no more than MAX_SUBSTITUTES_TOLD,
// however many names the data asks for.
const size_t MAX_SUBSTITUTES_TOLD = 64;
std::set<std::string, nocase_less_c>& substitutesTold() {
  static std::set<std::string, nocase_less_c> names;
  return names;
}

// Every face opened for an instance, kept while there is room (MAX_FONT_FACES).
std::map<std::string, boost::shared_ptr<font_face_c>, nocase_less_c>& faceCache() {
  static std::map<std::string, boost::shared_ptr<font_face_c>, nocase_less_c> faces;
  return faces;
}

// Style names that font files give their faces in place of the names font descriptions ask for
// ("Regular", "Bold", "Italic", "Bold Italic"), as the common free fonts do.
const char* const STYLE_SYNONYMS[][2] = {
    {"Book", "Regular"}, {"Normal", "Regular"}, {"Roman", "Regular"}, {"Oblique", "Italic"},
    {"Bold Oblique", "Bold Italic"},
};

}  // namespace

bool registerFont(const std::string& _path) {
  try {
    const std::string file = toNativePath(normalizePath(_path));
    for (const auto& entry : registeredFonts())
      if (!entry.second.synonym && equalsNoCase(entry.second.file, file)) return true;
    font_face_c face(file, REGISTER_POINTS, REGISTER_POINTS, REGISTER_DPI, REGISTER_DPI);
    const std::string family = face.getFamilyName();
    if (family.empty()) return false;
    const std::string style = face.getStyleName();
    auto inserted = registeredFonts().emplace(family_style_t(family, style), registered_font_c{file, false});
    if (!inserted.second) {
      if (!inserted.first->second.synonym) return false;
      inserted.first->second = registered_font_c{file, false};
    }
    // The file also answers to the standard name of its style unless another file has it.
    for (const auto& synonym : STYLE_SYNONYMS)
      if (equalsNoCase(style, synonym[0]))
        registeredFonts().emplace(family_style_t(family, synonym[1]), registered_font_c{file, true});
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void clearRegisteredFonts() {
  registeredFonts().clear();
  substitutesTold().clear();
}

font_instance_c::font_instance_c(const std::string& _family, const std::string& _style, float _width,
                                 float _height, int _dpiX, int _dpiY) {
  const std::string key =
      formatString(FACE_KEY_FORMAT, _family.c_str(), _style.c_str(), double(_width), double(_height), _dpiX, _dpiY);
  auto cached = faceCache().find(key);
  if (cached != faceCache().end()) {
    face_ = cached->second;
    return;
  }
  const auto& fonts = registeredFonts();
  auto found = fonts.find(family_style_t(_family, _style));
  if (found == fonts.end()) {
    // The name is the menu file's or the configuration's, of any length: a line shows its start.
    const std::string name = toldText(_style.empty() ? _family : _family + " " + _style);
    if (fonts.empty()) throw makeFsError(name, not_found);
    found = fonts.begin();
    // The missing name goes to the error stream with the font that stands in for it, once for each
    // name asked: a menu that asks for the same missing font every frame writes one line, not one
    // a frame.
    if (substitutesTold().size() < MAX_SUBSTITUTES_TOLD && substitutesTold().insert(name).second)
      writeLoadLine(formatString(SUBSTITUTE_LINE, name.c_str(), found->first.first.c_str(), found->first.second.c_str()));
  }
  auto& faces = faceCache();
  if (faces.size() >= MAX_FONT_FACES) {
    // Only the cache holds these: no font resource draws with them now.
    for (auto at = faces.begin(); at != faces.end();) at = at->second.use_count() == 1 ? faces.erase(at) : std::next(at);
    if (faces.size() >= MAX_FONT_FACES)
      throw makeFsErrorText(found->second.file,
                            formatString(FONT_FACES_FULL, (_family + " " + _style).c_str(), double(_height)));
  }
  face_.reset(new font_face_c(found->second.file, _width, _height, _dpiX, _dpiY));
  faces.emplace(key, face_);
}

size_t getFontFaceCount() { return faceCache().size(); }

void font_instance_c::measureText(const char16_t* _text, size_t _length, int& _width, int& _height,
                                  const int* _tabStops, int _tabCount) const {
  _width = _height = 0;
  if (face_) face_->measureText(_text, _length, _width, _height, _tabStops, _tabCount);
}

void font_instance_c::drawGlyphs(const std::u16string& _text, int _x, int _y, uint32_t _color,
                                 glyph_callback_t _callback, void* _target, const int* _tabStops,
                                 int _tabCount, const glyph_clip_s* _clip) const {
  if (face_)
    face_->drawGlyphs(_text.data(), _text.size(), _x, _y, _color, _callback, _target, _tabStops, _tabCount, _clip);
}

void font_instance_c::drawText(const std::u16string& _text, int _x, int _y, uint32_t _color, image_c& _target,
                               const int* _tabStops, int _tabCount) const {
  const format_e format = _target.getFormat();
  if (format != FORMAT_X8R8G8B8 && format != FORMAT_A8R8G8B8) return;
  if (!_target.getPixels()) return;
  // Nothing is blended outside the image: only what it shows is laid out.
  glyph_clip_s clip;
  clip.right = _target.getWidth();
  clip.bottom = _target.getHeight();
  drawGlyphs(_text, _x, _y, _color, blendGlyph, &_target, _tabStops, _tabCount, &clip);
}

void blendGlyph(int _x, int _y, int _atlasX, int _atlasY, int _width, int _height, const image_c& _atlas,
                uint32_t _color, void* _target) {
  image_c& target = *static_cast<image_c*>(_target);
  uint8_t* pixels = target.getPixels();
  const uint8_t* coverage = _atlas.getPixels();
  if (!pixels || !coverage) return;
  const uint8_t colour[4] = {uint8_t(_color), uint8_t(_color >> 8), uint8_t(_color >> 16), uint8_t(_color >> 24)};
  const size_t targetRow = target.getRowSize();
  const size_t atlasRow = _atlas.getRowSize();
  for (int r = 0; r < _height; ++r) {
    const int ty = _y + r;
    if (ty < 0 || ty >= target.getHeight() || _atlasY + r >= _atlas.getHeight()) continue;
    for (int c = 0; c < _width; ++c) {
      const int tx = _x + c;
      if (tx < 0 || tx >= target.getWidth() || _atlasX + c >= _atlas.getWidth()) continue;
      const unsigned t = coverage[size_t(_atlasY + r) * atlasRow + size_t(_atlasX + c)];
      const unsigned v = t + (t >> 7);
      const unsigned w = 256 - v;
      uint8_t* p = pixels + size_t(ty) * targetRow + size_t(tx) * 4;
      for (int k = 0; k < 4; ++k) p[k] = uint8_t((colour[k] * v + p[k] * w) >> 8);
    }
  }
}
