#pragma once
// One line of text on a GUI page: aligned in its rectangle, with a drop shadow, four state colours
// and an optional image laid over the glyphs.

#include <boost/shared_ptr.hpp>

#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/font/font_source.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/widget.h"

class font_res_c;

class label_c : public widget_c {
public:
  enum state_e { STATE_NORMAL = 0, STATE_PUSHED = 1, STATE_FOCUSED = 2, STATE_INACTIVE = 3 };
  static constexpr int STATE_COUNT = 4;
  enum align_e { ALIGN_LEFT = 0, ALIGN_CENTRE = 1, ALIGN_RIGHT = 2 };
  static constexpr float DEFAULT_SHADOW_DEPTH = 0.05f;
  // The name of the text image's texture source, "(label)".
  static const char* const TEXTURE_NAME;

  label_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  ~label_c() override;

  const char* getClassName() const override;
  uint32_t getTypeId() const override;
  widget_c* clone(gui_page_c* _page, widget_c* _parent) const override;
  bool mouseMove(int _x, int _y) override;
  void mouseUp(int _button) override;
  void mouseDown(int _button) override;
  void draw() override;

  state_e getState() const;

  const wstring_c& getText() const { return text_; }
  // Keeps a widget's text of _text (2 bytes a code unit of the menu's budget); a text past the
  // budget is not taken and the label keeps the one it had.
  void setText(const wstring_c& _text);
  int getAlign() const { return align_; }
  void setAlign(int _align) { align_ = _align; }
  void setFont(const font_source_c& _source);
  font_source_c getFontSource() const;
  font_res_c* getFont() const { return font_.get(); }
  // All four state colours at once.
  void setColor(const color_c& _color);
  void setStateColor(int _state, const color_c& _color);
  color_c getStateColor(int _state) const;
  const color_c& getShadowColor() const { return shadowColor_; }
  void setShadowColor(const color_c& _color) { shadowColor_ = _color; }
  float getShadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(float _opacity) { shadowOpacity_ = _opacity; }
  float getShadowDepth() const { return shadowDepth_; }
  void setShadowDepth(float _depth) { shadowDepth_ = _depth; }
  // The image laid over the glyphs; an empty path clears it.
  void setTextImage(const char* _path);
  const image_c* getTextImage() const { return textImage_.getImage(); }
  std::string getTextImageName() const { return textImage_.getName(); }
  texture_res_c* getTextTexture() const { return textImage_.getTexture(); }
  bool isPressed() const { return pressed_; }
  // The times the text was measured: once after each new text or font (or face), not every frame.
  size_t getMeasures() const { return measured_.getMeasures(); }

protected:
  label_c(const label_c& _source, gui_page_c* _page, widget_c* _parent);

private:
  wstring_c text_;
  int align_ = ALIGN_LEFT;
  boost::shared_ptr<font_res_c> font_;
  color_c colors_[STATE_COUNT];
  color_c shadowColor_{0.0f, 0.0f, 0.0f};
  float shadowOpacity_ = 0.0f;
  float shadowDepth_ = DEFAULT_SHADOW_DEPTH;
  control_drawing::widget_image_c textImage_{TEXTURE_NAME};
  bool pressed_ = false;
  control_drawing::measured_text_c measured_;
};
