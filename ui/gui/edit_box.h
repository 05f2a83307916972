#pragma once
// The one-line text input of GUI pages: a left click inside it takes the keyboard focus and places
// the caret before the character under the mouse; typed characters go in at the caret up to a
// maximum length; Backspace, Delete, Home, End and the arrow keys edit and move. A blinking block
// caret shows where the next character goes. The box renders background, border and text into a
// texture of its own size in screen pixels, again only when something changed.

#include <boost/shared_ptr.hpp>
#include <climits>
#include <memory>

#include "app/clock/timer.h"
#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/font/font_source.h"
#include "ui/gui/panel_appearance.h"
#include "ui/gui/text_panel.h"
#include "ui/gui/widget.h"

class font_instance_c;
class texture_res_c;

class edit_box_c : public widget_c, public panel_appearance_c {
public:
  // Style bit 0: the box is read-only and never takes the focus.
  static constexpr int STYLE_READ_ONLY = 1;
  static constexpr int DEFAULT_MAX_LENGTH = 12;
  // Page units kept free between the text and the box's edges.
  static constexpr int MARGIN = 2;
  // Virtual-key codes of the editing keys.
  static constexpr int KEY_END = 0x23;
  static constexpr int KEY_HOME = 0x24;
  static constexpr int KEY_LEFT = 0x25;
  static constexpr int KEY_RIGHT = 0x27;
  static constexpr int KEY_DELETE = 0x2E;
  // The texture source "(edit box)".
  static const char* const TEXTURE_NAME;

  edit_box_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  ~edit_box_c() override;

  const char* getClassName() const override;
  uint32_t getTypeId() const override;
  widget_c* clone(gui_page_c* _page, widget_c* _parent) const override;
  bool mouseMove(int _x, int _y) override;
  void mouseDown(int _button) override;
  void keyDown(const key_down_t& _key) override;
  void charInput(char16_t _character) override;
  void update() override;
  void draw() override;

  // Replaces the text with a widget's text of _text (2 bytes a code unit of the menu's budget; a
  // text past it is not taken and the box keeps its own); a caret beyond the new end moves to it.
  void setText(const wstring_c& _text);
  const wstring_c& getText() const { return text_; }
  // Only bit 0 is kept; becoming read-only drops the focus.
  void setStyle(int _style);
  int getStyle() const { return style_; }
  bool isReadOnly() const { return (style_ & STYLE_READ_ONLY) != 0; }
  // A font of the description's family, style and size at the renderer's resolution; none
  // without renderer, for an invalid description or when the face cannot be opened.
  void setFont(const font_source_c& _source);
  const font_source_c& getFontSource() const { return fontSource_; }
  const font_instance_c* getFont() const { return font_.get(); }

  // Characters the text may hold; typing stops there (negative counts as 0). A text set by
  // setText is kept as far as a widget's text goes.
  void setMaxLength(int _length) { maxLength_ = _length < 0 ? 0 : _length; }
  int getMaxLength() const { return maxLength_; }

  bool isFocused() const { return focused_; }
  // Drops the focus (redrawn when it had it).
  void unfocus();
  // The caret stands before the character of this index, 0..length.
  int getCaret() const { return caret_; }
  bool isCaretVisible() const { return caretVisible_; }
  // The texture must be rendered again.
  bool isDirty() const { return dirty_; }

  // The rendered box; null before the first drawing.
  texture_res_c* getTexture() const { return texture_.get(); }
  // Reads the blink time from this counter from now on (tests drive it by hand).
  void setBlinkCounter(const timer_counter_c& _counter);

protected:
  edit_box_c(const edit_box_c& _source, gui_page_c* _page, widget_c* _parent);

private:
  void appearanceChanged(bool _layout) override;
  void margins(int& _x, int& _y) const;
  void focusAt(int _x);
  void restartBlink();
  void render(int _width, int _height);

  wstring_c text_;
  int style_ = 0;
  font_source_c fontSource_;
  boost::shared_ptr<font_instance_c> font_;
  bool focused_ = false;
  int caret_ = 0;
  int maxLength_ = DEFAULT_MAX_LENGTH;
  text_panel::panel_texture_c texture_{TEXTURE_NAME};
  bool dirty_ = true;
  int lastMouseX_ = INT_MIN;
  int lastMouseY_ = INT_MIN;
  std::unique_ptr<timer_c> blinkTimer_;
  double blinkStart_ = 0.0;
  bool caretVisible_ = true;
};
