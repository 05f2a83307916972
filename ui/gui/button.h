#pragma once
// The push or toggle button of GUI pages: six visual states, each with an image, a text colour
// and a text offset; a line of text placed by alignment and centre with an optional drop shadow;
// transparent pixels of the state's image are not part of the button.

#include <boost/shared_ptr.hpp>

#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/font/font_source.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/widget.h"

class font_res_c;

class button_c : public widget_c {
public:
  enum state_e {
    STATE_NORMAL = 0,
    STATE_NORMAL_PUSHED = 1,
    STATE_FOCUSED = 2,
    STATE_FOCUSED_PUSHED = 3,
    STATE_INACTIVE = 4,
    STATE_INACTIVE_PUSHED = 5,
  };
  static constexpr int STATE_COUNT = 6;
  enum style_e { STYLE_PUSH = 0, STYLE_TOGGLE = 1 };
  enum align_e { ALIGN_LEFT = 0, ALIGN_CENTRE = 1, ALIGN_RIGHT = 2 };
  // The cut of the alpha hit test: alpha >= trunc(0.78431 x 255) = 199.
  static constexpr float DEFAULT_HIT_THRESHOLD = 0.78431f;
  static constexpr float DEFAULT_SHADOW_DEPTH = 0.05f;
  // The name of the state textures' source, "(button)".
  static const char* const TEXTURE_NAME;

  button_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  ~button_c() override;

  const char* getClassName() const override;
  uint32_t getTypeId() const override;
  widget_c* clone(gui_page_c* _page, widget_c* _parent) const override;
  // With auto size, the average size of the state images present replaces width and height.
  void setRect(int _left, int _top, int _right, int _bottom) override;
  bool mouseMove(int _x, int _y) override;
  void mouseUp(int _button) override;
  void mouseDown(int _button) override;
  void draw() override;

  // The state drawn now.
  state_e getState() const;

  const wstring_c& getText() const { return text_; }
  // Keeps a widget's text of _text (2 bytes a code unit of the menu's budget); a text past the
  // budget is not taken and the button keeps the one it had.
  void setText(const wstring_c& _text);
  // The times the text was measured: once after each new text or font (or face), not every frame.
  size_t getMeasures() const { return measured_.getMeasures(); }
  bool isAutoSize() const { return autoSize_; }
  void setAutoSize(bool _autoSize) { autoSize_ = _autoSize; }
  int getStyle() const { return style_; }
  // Only bit 0 is kept; a push button is never left pushed.
  void setStyle(int _style);
  // Only a toggle button takes and reports the toggle state.
  void setToggleState(bool _on);
  bool getToggleState() const { return style_ == STYLE_TOGGLE && pushed_; }
  // Held down, or a toggle button switched on.
  bool isPushed() const { return pushed_; }

  // The font of the renderer's cache; none without renderer or for an invalid description.
  void setFont(const font_source_c& _source);
  // The description of the font, or an empty one without font.
  font_source_c getFontSource() const;
  font_res_c* getFont() const { return font_.get(); }

  int getAlign() const { return align_; }
  void setAlign(int _align) { align_ = _align; }
  // Fractions of the width and height.
  void setTextCenter(float _x, float _y);
  float getTextCenterX() const { return textCenterX_; }
  float getTextCenterY() const { return textCenterY_; }
  // Out-of-range states are ignored.
  void setTextOffset(int _state, float _x, float _y);
  float getTextOffsetX(int _state) const;
  float getTextOffsetY(int _state) const;
  void setColor(int _state, const color_c& _color);
  color_c getColor(int _state) const;
  const color_c& getShadowColor() const { return shadowColor_; }
  void setShadowColor(const color_c& _color) { shadowColor_ = _color; }
  float getShadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(float _opacity) { shadowOpacity_ = _opacity; }
  float getShadowDepth() const { return shadowDepth_; }
  void setShadowDepth(float _depth) { shadowDepth_ = _depth; }

  // Loads a state's image and its texture (none for an empty path), then with auto size applies
  // the rectangle again.
  void setImage(int _state, const char* _path);
  const image_c* getImage(int _state) const;
  texture_res_c* getTexture(int _state) const;
  std::string getImageName(int _state) const;

  float getHitThreshold() const { return hitThreshold_; }
  void setHitThreshold(float _threshold) { hitThreshold_ = _threshold; }

protected:
  button_c(const button_c& _source, gui_page_c* _page, widget_c* _parent);

private:
  static bool validState(int _state) { return _state >= 0 && _state < STATE_COUNT; }

  wstring_c text_;
  bool autoSize_ = true;
  int style_ = STYLE_PUSH;
  boost::shared_ptr<font_res_c> font_;
  int align_ = ALIGN_CENTRE;
  float textCenterX_ = 0.5f;
  float textCenterY_ = 0.5f;
  float offsetX_[STATE_COUNT] = {};
  float offsetY_[STATE_COUNT] = {};
  color_c colors_[STATE_COUNT];
  color_c shadowColor_{0.0f, 0.0f, 0.0f};
  float shadowOpacity_ = 0.0f;
  float shadowDepth_ = DEFAULT_SHADOW_DEPTH;
  control_drawing::widget_image_c images_[STATE_COUNT] = {TEXTURE_NAME, TEXTURE_NAME, TEXTURE_NAME,
                                                       TEXTURE_NAME, TEXTURE_NAME, TEXTURE_NAME};
  float hitThreshold_ = DEFAULT_HIT_THRESHOLD;
  bool pushed_ = false;
  control_drawing::measured_text_c measured_;
};
