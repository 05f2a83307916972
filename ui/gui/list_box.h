#pragma once
// Rows of text, each with a hidden data text, of which the left button selects one; tab stops
// align columns; optional horizontal and vertical scroll bars (slider children) and the wheel
// scroll it. The list renders its text area into a texture of the area's size in screen pixels,
// again only when something changed.

#include <boost/shared_ptr.hpp>
#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/text/string.h"
#include "render/font/font_source.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/panel_appearance.h"
#include "ui/gui/scroll_panel.h"
#include "ui/gui/text_panel.h"
#include "ui/gui/widget.h"

class font_instance_c;
class slider_c;
class texture_image_c;
class texture_res_c;

struct list_box_item_c {
  wstring_c text;
  wstring_c data;
};

class list_box_c : public widget_c, public aligned_panel_appearance_c, public scroll_panel_c {
public:
  // Page units: the margin around the text.
  static constexpr int MARGIN = 4;
  // Tab stops beyond this index are refused.
  static constexpr int MAX_TAB_STOPS = 1024;
  // The largest side of the rendered text area; a larger one is not drawn.
  static constexpr int MAX_RENDER_SIDE = text_panel::MAX_RENDER_SIDE;
  // The value event "On Select", the texture source "(list box)".
  static const char* const SELECT_EVENT;
  static const char* const TEXTURE_NAME;

  list_box_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  ~list_box_c() override;

  const char* getClassName() const override;
  uint32_t getTypeId() const override;
  widget_c* clone(gui_page_c* _page, widget_c* _parent) const override;
  void setRect(int _left, int _top, int _right, int _bottom) override;
  bool mouseMove(int _x, int _y) override;
  void mouseWheel(int _notches) override;
  void mouseDown(int _button) override;
  void draw() override;
  // Runs "On Select" while the application is started and the list active.
  virtual void valueChanged();

  // Rows. Null texts are empty. A list holds at most MAX_ITEMS rows (the menus' lists of levels,
  // pilots, saves and servers hold dozens to a thousand), each text and datum cut to a widget's
  // MAX_WIDGET_TEXT: one more row is not added and false goes back.
  static constexpr int MAX_ITEMS = 4096;
  static constexpr const char* TOO_MANY_ITEMS =
      "%s: %s: the list box \"%s\" already holds %d items, the most it keeps; no more are added";
  // The rows are charged to the budget the menu's widget texts share (gui_text::MAX_MENU_TEXT_BYTES):
  // a row counts its text and datum at 2 bytes a character and ROW_RECORD_BYTES for its record and
  // its measured width. A row, or a longer text or datum, that would pass the budget is not taken
  // (false), told once for the menu (gui_text::MENU_TEXTS_FULL: "a row" and the row's bytes).
  // Deleting or clearing rows, and deleting the list box, gives their bytes back.
  static constexpr size_t ROW_RECORD_BYTES = sizeof(list_box_item_c) + sizeof(int);
  static constexpr size_t rowBytes(size_t _textLength, size_t _dataLength) {
    return ROW_RECORD_BYTES + (_textLength + _dataLength) * sizeof(char16_t);
  }
  size_t getRowBytes() const { return getTextBytes(); }
  // Whether a row of at least these text and datum lengths (each at most MAX_WIDGET_TEXT) could
  // still be taken; when it could not, the refusal is told as for the row. A script's row is
  // refused so before its text is converted.
  bool hasRoomFor(size_t _textLength, size_t _dataLength);
  // Whether _bytes more could still be taken (told as for a row when not), and the bytes the
  // menu's rows have left; a script's longer text is so refused before it is converted.
  bool hasRoomForGrowth(size_t _bytes) { return rowsFit(_bytes); }
  bool rowRefusalTold() const { return textRefusalTold(); }
  size_t getRowRoom() const { return getTextRoom(); }
  // The code units of a row's text (or datum with _data); 0 for a bad index.
  size_t getItemLength(int _index, bool _data) const {
    if (_index < 0 || _index >= getItemCount()) return 0;
    return _data ? items_[size_t(_index)].data.size() : items_[size_t(_index)].text.size();
  }
  bool addItem(const char16_t* _text, const char16_t* _data);
  bool insertItem(int _index, const char16_t* _text, const char16_t* _data);
  // The refusal of a row past MAX_ITEMS is told once for each list box: true the first time.
  bool firstRefusal()
  {
    const bool first = !refusalTold_;
    refusalTold_ = true;
    return first;
  }
  bool deleteItem(int _index);
  void clear();
  int getItemCount() const { return int(items_.size()); }
  wstring_c getItemText(int _index) const;
  wstring_c getItemData(int _index) const;
  bool setItemText(int _index, const char16_t* _text);
  bool setItemData(int _index, const char16_t* _data);

  // Selection; -1 none.
  bool select(int _index);
  int getSelected() const { return selected_; }
  bool isSelectionValid() const { return selected_ >= 0 && selected_ < getItemCount(); }

  // A font of the family, style and size of the description at the renderer's resolution; none
  // without renderer, for an invalid description or when the face cannot be opened.
  void setFont(const font_source_c& _source);
  const font_source_c& getFontSource() const { return fontSource_; }
  const font_instance_c* getFont() const { return font_.get(); }

  // Tab stops in page units; trailing zero stops are dropped.
  void setTabStop(int _index, int _position);
  const std::vector<int>& getTabStops() const { return tabStops_; }

  // Measurements in screen pixels.
  int getContentWidth() const { return contentWidth_; }
  int getRowHeight() const { return rowHeight_; }
  int getViewWidth() const { return viewWidth_; }
  int getViewHeight() const { return viewHeight_; }
  const std::vector<int>& getItemWidths() const { return itemWidths_; }
  // The rows measured so far: an added or changed row measures itself alone; a new font or tab
  // stop measures every row.
  size_t getRowsMeasured() const { return rowsMeasured_; }

  texture_res_c* getTexture() const { return texture_.get(); }

protected:
  list_box_c(const list_box_c& _source, gui_page_c* _page, widget_c* _parent);

private:
  void appearanceChanged(bool _layout) override;
  void scrollBarsChanged() override;
  struct area_s {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The text area in screen pixels.
  area_s screenTextArea() const;
  // The margins in screen pixels.
  void margins(int& _x, int& _y) const;
  void computeView(int& _width, int& _height) const;
  void updateView();
  // The room for text changed: view and bars again, and a new rendering.
  void viewChanged();
  void measureItems();
  // The row's width, and the row height when it is the last row.
  int measureRow(size_t _index);
  // The widest row again, after a row went or narrowed.
  void rewidenContent();
  void updateScrollBars();
  void itemsChanged();
  // Charges _bytes more to the menu's rows (true), or tells the refusal once for the menu (false).
  bool chargeRows(size_t _bytes);
  // Whether _bytes more fit the menu's rows; tells the refusal once for the menu when not.
  bool rowsFit(size_t _bytes);
  void releaseRows(size_t _bytes);
  // A row of _text and _data, charged: false when the budget refuses it.
  bool makeRow(const char16_t* _text, const char16_t* _data, list_box_item_c& _row);
  void render(int _width, int _height);

  size_t rowsMeasured_ = 0;
  std::vector<list_box_item_c> items_;
  int selected_ = -1;
  std::vector<int> tabStops_;
  font_source_c fontSource_;
  boost::shared_ptr<font_instance_c> font_;
  std::vector<int> itemWidths_;
  std::vector<int> screenTabStops_;
  int contentWidth_ = 0;
  int rowHeight_ = 0;
  int viewWidth_ = 0;
  int viewHeight_ = 0;
  text_panel::panel_texture_c texture_{TEXTURE_NAME};
  bool dirty_ = true;
  int lastMouseX_ = INT_MIN;
  int lastMouseY_ = INT_MIN;
  bool refusalTold_ = false;
};
