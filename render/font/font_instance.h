#pragma once
// Font files registered under their family and style, and font instances: a family, style, size
// and resolution sharing one open face with every instance of the same key. Text is measured,
// laid out for a renderer, or blended into a 32-bit image.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>

#include "render/font/font_face.h"

class image_c;

// The font faces open at once. A face without its atlas takes little (its glyphs' metrics); the
// atlases, which grow with the pixel size, count against the budget of the level or menu. The
// bound leaves room for every font of a large menu: the shipped menus use about 15.
constexpr size_t MAX_FONT_FACES = 256;
constexpr const char* FONT_FACES_FULL =
    "%s at %g points is not opened: 256 font faces are in use, the most the game keeps";
// The faces kept now (tests).
size_t getFontFaceCount();

// Registers a font file under the family and style it names. True when the file is registered
// now or was already; false when it cannot be opened as a font, names no family, or its family
// and style came from another file. A file whose style is a synonym of a standard style name
// ("Book" for "Regular", "Oblique" for "Italic", "Bold Oblique" for "Bold Italic") is found under
// that name as well, unless another file registered it. Never throws.
bool registerFont(const std::string& _path);
// Forgets every registered font (for tests; faces already open stay cached).
void clearRegisteredFonts();

class font_instance_c {
 public:
  // Shares the face cached under the key; otherwise opens the file registered for the family and
  // style. At most MAX_FONT_FACES faces are kept: when the cache is full the faces nothing else
  // holds are dropped, and when all are in use the new one is refused with FONT_FACES_FULL (the
  // family and style, the size) as a filesystem_error naming the font file. An unregistered family and style writes its name on the error stream and takes the
  // first registered font; with none registered it throws boost::filesystem::filesystem_error of
  // kind not_found naming it. Unusable font files throw as font_face_c does.
  font_instance_c(const std::string& _family, const std::string& _style, float _width, float _height, int _dpiX,
                  int _dpiY);

  const boost::shared_ptr<font_face_c>& getFace() const { return face_; }

  void measureText(const char16_t* _text, size_t _length, int& _width, int& _height, const int* _tabStops = nullptr,
                   int _tabCount = 0) const;
  void measureText(const std::u16string& _text, int& _width, int& _height, const int* _tabStops = nullptr,
                   int _tabCount = 0) const {
    measureText(_text.data(), _text.size(), _width, _height, _tabStops, _tabCount);
  }
  void drawGlyphs(const std::u16string& _text, int _x, int _y, uint32_t _color, glyph_callback_t _callback,
                  void* _target, const int* _tabStops = nullptr, int _tabCount = 0,
                  const glyph_clip_s* _clip = nullptr) const;
  // Blends the text into an X8R8G8B8 or A8R8G8B8 image; other images are left unchanged. The
  // colour is packed with blue in the lowest byte, then green, red and alpha. Only the part of the
  // text the image shows is laid out (drawGlyphs with the image as the clip).
  void drawText(const std::u16string& _text, int _x, int _y, uint32_t _color, image_c& _target,
                const int* _tabStops = nullptr, int _tabCount = 0) const;

 private:
  boost::shared_ptr<font_face_c> face_;
};

// The glyph callback of drawText: blends the coverage of the glyph's atlas cell in the colour
// into the image given as the target (image_c*), clipped to the image.
void blendGlyph(int _x, int _y, int _atlasX, int _atlasY, int _width, int _height, const image_c& _atlas,
                uint32_t _color, void* _target);
