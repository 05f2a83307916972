#pragma once
// Text on the screen at a position given as fractions of the viewport, with an optional drop
// shadow and background texture. The font resource is fetched from the current renderer's font
// cache on demand, so a screen text survives renderer changes and cache flushes.

#include <boost/shared_ptr.hpp>
#include <string>

#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/font/font_source.h"

class font_res_c;
class still_map_c;

class screen_text_c {
 public:
  explicit screen_text_c(const font_source_c& _font);
  ~screen_text_c();
  screen_text_c(const screen_text_c&) = delete;
  screen_text_c& operator=(const screen_text_c&) = delete;

  // Draws with the pen (the text's top-left corner) at the viewport fractions (_x, _y).
  // Pixels the shadow lies right and below the text for a line height: ceil(h × offset), the
  // product taken in float (20 × 0.05f is exactly 1 there, a hair above 1 in double).
  static int shadowDistance(int _lineHeight, float _offset);

  void draw(const std::u16string& _text, float _x, float _y);
  // UTF-8 text, converted to UTF-16.
  void draw(const std::string& _text, float _x, float _y);
  void draw(const char* _text, float _x, float _y);

  // The text's size as fractions of the viewport; 0 x 0 without a renderer, text or font.
  void measure(const std::u16string& _text, float& _width, float& _height);
  float getWidth(const std::u16string& _text);
  float getHeight(const std::u16string& _text);

  // Replaces the background with a still map of the image file; an empty name removes it.
  // Returns the new map (owned by this text) or null.
  still_map_c* setBackground(const std::string& _fileName);
  still_map_c* getBackground() const { return background_; }

  const font_source_c& getFont() const { return font_; }
  // The font resource held now (fetched by measure and draw); may be null.
  const boost::shared_ptr<font_res_c>& getFontResource() const { return fontResource_; }

  color_c color = color_c(1.0f, 1.0f, 1.0f);
  // 0 or less draws nothing.
  float opacity = 1.0f;
  color_c shadowColor = color_c(0.0f, 0.0f, 0.0f);
  // The shadow is drawn only when above 0.
  float shadowOpacity = 0.0f;
  // Shadow displacement right and down as a fraction of the line height.
  float shadowOffset = 0.05f;

 private:
  void fetchFont();

  font_source_c font_;
  boost::shared_ptr<font_res_c> fontResource_;
  still_map_c* background_ = nullptr;
};
