#pragma once
// The look the edit, list and text boxes share: text colour, background colour and opacity,
// border colour and the border itself, and (list and text boxes) the alignment of the text. Each
// change of value tells the box, which renders again and, when the border comes or goes, lays
// its text out again in its own way.

#include "foundation/math/color.h"

class panel_appearance_c {
public:
  const color_c& getColor() const { return color_; }
  void setColor(const color_c& _color);
  const color_c& getBgColor() const { return bgColor_; }
  void setBgColor(const color_c& _color);
  float getBgOpacity() const { return bgOpacity_; }
  // Clamped to 0..1; not a number counts as 0.
  void setBgOpacity(float _opacity);
  const color_c& getBorderColor() const { return borderColor_; }
  void setBorderColor(const color_c& _color);
  bool hasBorder() const { return border_; }
  void setBorder(bool _border);

protected:
  panel_appearance_c() = default;
  panel_appearance_c(const panel_appearance_c&) = default;
  panel_appearance_c& operator=(const panel_appearance_c&) = default;
  virtual ~panel_appearance_c() = default;

  // A value changed: the box must render again; with _layout the room left for text changed too.
  virtual void appearanceChanged(bool _layout) = 0;

  color_c color_{0.0f, 0.0f, 0.0f};
  color_c bgColor_{1.0f, 1.0f, 1.0f};
  float bgOpacity_ = 1.0f;
  color_c borderColor_{0.0f, 0.0f, 0.0f};
  bool border_ = false;

private:
  void changeColor(color_c& _field, const color_c& _value);
};

// The look of the boxes that align their lines.
class aligned_panel_appearance_c : public panel_appearance_c {
public:
  enum align_e { ALIGN_LEFT = 0, ALIGN_CENTRE = 1, ALIGN_RIGHT = 2 };

  int getAlign() const { return align_; }
  void setAlign(int _align);

protected:
  int align_ = ALIGN_LEFT;
};
