#pragma once
// A read-only paragraph of text broken into lines at line feeds and, unless it has a horizontal
// scroll bar, between words to fit its width; runs of spaces and tabs become one space. Optional
// scroll bars (slider children, as the list box's) and the wheel scroll it. The paragraph renders
// its text area into a texture of the area's size in screen pixels, again only when something
// changed.

#include <boost/shared_ptr.hpp>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/font/font_source.h"
#include "ui/gui/panel_appearance.h"
#include "ui/gui/scroll_panel.h"
#include "ui/gui/text_panel.h"
#include "ui/gui/widget.h"

class font_instance_c;
class slider_c;
class texture_res_c;

// One laid-out line and its measured width in screen pixels.
struct text_line_c {
  wstring_c text;
  int width = 0;
};

class text_box_c : public widget_c, public aligned_panel_appearance_c, public scroll_panel_c {
public:
  // Page units: the margin around the text.
  static constexpr int MARGIN = 4;
  // The texture source "(text box)".
  static const char* const TEXTURE_NAME;

  text_box_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  ~text_box_c() override;

  const char* getClassName() const override;
  uint32_t getTypeId() const override;
  widget_c* clone(gui_page_c* _page, widget_c* _parent) const override;
  void setRect(int _left, int _top, int _right, int _bottom) override;
  void mouseWheel(int _notches) override;
  void draw() override;

  // Replaces the text with a widget's text of _text and lays it out again, back at the top. The
  // text holds textBytes of the menu's budget; a text past it is not taken and the box keeps its
  // own.
  void setText(const wstring_c& _text);
  // The lines a text of _length code units can make at most: one at each line feed and one for
  // each word, whatever the width and font.
  static size_t mostLines(const char16_t* _text, size_t _length);
  // What a text of _length code units that makes at most _lines lines holds: the text and the
  // lines' texts at 2 bytes a code unit each, and LINE_RECORD_BYTES for every line.
  static constexpr size_t LINE_RECORD_BYTES = sizeof(text_line_c);
  static constexpr size_t textBytes(size_t _length, size_t _lines) {
    return 2 * _length * sizeof(char16_t) + _lines * LINE_RECORD_BYTES;
  }
  const wstring_c& getText() const { return text_; }
  // A font as the edit box makes it, then a new layout.
  void setFont(const font_source_c& _source);
  const font_source_c& getFontSource() const { return fontSource_; }
  const font_instance_c* getFont() const { return font_.get(); }

  // The layout, measurements in screen pixels.
  const std::vector<text_line_c>& getLines() const { return lines_; }
  int getContentWidth() const { return contentWidth_; }
  int getLineHeight() const { return lineHeight_; }
  int getViewWidth() const { return viewWidth_; }
  int getViewHeight() const { return viewHeight_; }

  texture_res_c* getTexture() const { return texture_.get(); }

protected:
  text_box_c(const text_box_c& _source, gui_page_c* _page, widget_c* _parent);

private:
  void appearanceChanged(bool _layout) override;
  void scrollBarsChanged() override;
  void computeView(int& _width, int& _height) const;
  void updateView();
  void layoutText();
  void updateScrollBars();
  // View, layout and bars again, and a new rendering.
  void relayout();
  void render(int _width, int _height);
  // Keeps a widget's text of _text when the budget has room for it, its lines to be laid out.
  bool keep(const wstring_c& _text);

  wstring_c text_;
  size_t mostLines_ = 0;
  font_source_c fontSource_;
  boost::shared_ptr<font_instance_c> font_;
  std::vector<text_line_c> lines_;
  int contentWidth_ = 0;
  int lineHeight_ = 0;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  text_panel::panel_texture_c texture_{TEXTURE_NAME};
  bool dirty_ = true;
};
