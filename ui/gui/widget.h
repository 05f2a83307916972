#pragma once
// The base of every control on a GUI page: a node of the page's widget tree with a name, enabled
// and visible flags, an opacity, a rectangle relative to its parent, event scripts and sound
// switches. It hit-tests the mouse, tracks the child under it, turns changes of that child into
// enter and leave events, completes clicks on release, passes keys, characters, the wheel and
// updates down the tree, and draws its children in list order. The plain widget is the
// rectangular hot spot of the menu files and draws nothing of its own.

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

#include "app/core/application.h"
#include "foundation/text/string.h"
#include "foundation/text/utf.h"
#include "ui/gui/widget_texts.h"
#include "ui/gui/widget_types.h"

namespace gui_text {

// The empty text that getters hand out by reference when they have none.
inline const string_c& emptyText() {
  static const string_c empty;
  return empty;
}

// The most UTF-16 code units a widget's text holds: a longer text keeps its first MAX_WIDGET_TEXT,
// wherever it is set (a menu file, a script, the menu controller), so that laying it out and
// drawing it stay cheap.
constexpr size_t MAX_WIDGET_TEXT = 65536;

// The code units of a text of _length that a widget keeps: at most MAX_WIDGET_TEXT, without the
// first half of a surrogate pair the cut would split.
inline size_t widgetTextLength(const char16_t* _text, size_t _length) {
  return keptUtf16Units(_text, _length, MAX_WIDGET_TEXT);
}

// The code units a widget keeps of the zero-terminated _text (a line of the application's strings),
// read no further than that: a line of millions of letters costs no more than a widget's text. 0
// for null.
inline size_t widgetTextLength(const char16_t* _text) { return keptUtf16Units(_text, MAX_WIDGET_TEXT); }

// Whether the text a widget keeps of _text is _kept.
inline bool keptAs(const wstring_c& _kept, const wstring_c& _text) {
  return widgetTextLength(_text.data(), _text.size()) == _kept.size() &&
         std::equal(_kept.begin(), _kept.end(), _text.begin());
}

}  // namespace gui_text

class gui_application_c;
class gui_page_c;

class widget_c {
public:
  // Event script indices.
  enum event_e { EVENT_ENTER = 0, EVENT_LEAVE = 1, EVENT_CLICK = 2, EVENT_VALUE = 3 };
  // Sound indices, the same as the application's interface sounds.
  enum sound_e { SOUND_ENTER = 0, SOUND_LEAVE = 1, SOUND_CLICK = 2 };
  static constexpr int SOUND_COUNT = 3;
  // Mouse buttons as the application passes them on.
  static constexpr int LEFT_BUTTON = 1;
  static constexpr int RIGHT_BUTTON = 2;
  static constexpr int MIDDLE_BUTTON = 4;

  // "On Enter", "On Leave", "On Click": the event names of the scripts 0, 1 and 2.
  static const char* const ENTER_EVENT;
  static const char* const LEAVE_EVENT;
  static const char* const CLICK_EVENT;

  // The key-down event as the application core buffers it.
  typedef application_c::key_down_c key_down_t;

  // Appends itself to the parent's children, or to the page's widgets when there is no parent.
  // A null name is empty. Without a page the parent's page is taken; a widget without either
  // throws std::invalid_argument.
  widget_c(const char* _name, gui_page_c* _page, widget_c* _parent);
  // Leaves its parent or page (which forget it as the hovered widget), then deletes its children.
  virtual ~widget_c();
  widget_c(const widget_c&) = delete;
  widget_c& operator=(const widget_c&) = delete;

  virtual const char* getClassName() const;
  virtual uint32_t getTypeId() const;
  // A deep copy of this widget and its children, appended to the parent's children (or to the
  // page's widgets without a parent) after the ones there.
  virtual widget_c* clone(gui_page_c* _page, widget_c* _parent) const;
  // Right and bottom are exclusive; a negative width or height becomes 0.
  virtual void setRect(int _left, int _top, int _right, int _bottom);
  virtual void onShow();
  virtual void onHide();
  virtual void onEnter();
  virtual void onLeave();
  virtual void onClick();
  // Hit test of a point in screen pixels and hover tracking among the children; true when the
  // widget is hit.
  virtual bool mouseMove(int _x, int _y);
  virtual void mouseWheel(int _notches);
  virtual void mouseUp(int _button);
  virtual void mouseDown(int _button);
  virtual void keyUp(int _key);
  virtual void keyDown(const key_down_t& _key);
  virtual void charInput(char16_t _character);
  virtual void update();
  virtual void draw();

  // Name, page, tree.
  const string_c& getName() const { return name_; }
  // A top-level widget is found by its new name from now on (gui_page_c::findWidget).
  void setName(const char* _name);
  gui_page_c* getPage() const { return page_; }
  widget_c* getParent() const { return parent_; }
  gui_application_c* getApplication() const;
  int getChildCount() const { return int(children_.size()); }
  // The child at that place of the list; null for an index outside it.
  widget_c* getChild(int _index) const;
  // The child under the mouse; null when none.
  widget_c* getHovered() const { return hovered_; }
  // True when the parent (the page for a top-level widget) holds this widget as hovered.
  bool isHovered() const;

  // Own flags, and the flags with every ancestor's.
  void setEnabled(bool _enabled) { enabled_ = _enabled; }
  void setVisible(bool _visible) { visible_ = _visible; }
  bool isSelfEnabled() const { return enabled_; }
  bool isSelfVisible() const { return visible_; }
  bool isEnabled() const;
  bool isVisible() const;
  // Enabled and visible with every ancestor: the condition of the enter, leave, click and value
  // events.
  bool isActive() const { return isEnabled() && isVisible(); }
  void setOpacity(float _opacity) { opacity_ = _opacity; }
  float getSelfOpacity() const { return opacity_; }
  // The own opacity times every ancestor's.
  float getOpacity() const;

  // The rectangle relative to the parent, and in page units.
  int getLeft() const { return left_; }
  int getTop() const { return top_; }
  int getRight() const { return right_; }
  int getBottom() const { return bottom_; }
  int getWidth() const;
  int getHeight() const;
  int getAbsoluteX() const;
  int getAbsoluteY() const;
  int getAbsoluteRight() const;
  int getAbsoluteBottom() const;
  // Both keep the size or the place and go through setRect.
  void setPos(int _x, int _y);
  void setSize(int _width, int _height);

  // Event scripts; a missing index reads as empty text.
  const string_c& getScript(int _index) const;
  void setScript(int _index, const char* _text);

  // Sound switches 0 enter, 1 leave, 2 click; other indices are ignored (and read as off).
  void setSoundFlag(int _index, bool _on);
  bool getSoundFlag(int _index) const;
  // Plays the application's sound of that index when the switch is on and the widget is active.
  void playSound(int _index) const;

  // The bytes the widget's texts hold of its menu's budget (gui_text::MAX_MENU_TEXT_BYTES); 0 for
  // a widget that keeps no text.
  size_t getTextBytes() const { return texts_.getBytes(); }
  // The bytes the menu's budget has left, and whether its refusal was told.
  size_t getTextRoom() const { return texts_.getRoom(); }
  bool textRefusalTold() const { return texts_.refusalTold(); }

protected:
  // The copy of clone: every field but the tree, then a copy of each child under the new widget,
  // then the new widget appended under the given parent or page.
  widget_c(const widget_c& _source, gui_page_c* _page, widget_c* _parent);

  // Runs an event script under the active condition.
  void runEvent(int _index, const char* _event);
  // Whether the widget's texts may hold _bytes from now on; when not, the refusal of _item ("a
  // text", "a row") of _itemBytes is told once for the menu, naming the menu file, the widget as
  // _kind ("label") and its name.
  bool textsFit(size_t _bytes, const char* _kind, const char* _item, size_t _itemBytes);
  // The same, and the widget's texts then hold _bytes.
  bool holdTexts(size_t _bytes, const char* _kind, const char* _item, size_t _itemBytes);
  // The widget's texts hold _bytes fewer.
  void releaseTexts(size_t _bytes) { texts_.hold(texts_.getBytes() - std::min(_bytes, texts_.getBytes())); }
  // _text cut to a widget's text replaces _kept, the widget's one text, which its texts then hold
  // (2 bytes a code unit), when the budget has room for it; false, with _kept as it was, when not.
  bool keepText(wstring_c& _kept, const wstring_c& _text, const char* _kind);
  // The page point of a screen point.
  void toPage(int& _x, int& _y) const;

private:
  friend class gui_page_c;

  void attach();
  void removeChild(widget_c* _child);
  void deleteChildren();

  gui_page_c* page_;
  widget_c* parent_;
  string_c name_;
  bool enabled_ = true;
  bool visible_ = true;
  float opacity_ = 1.0f;
  int left_ = 0;
  int top_ = 0;
  int right_ = 0;
  int bottom_ = 0;
  std::map<int, string_c> scripts_;
  bool sounds_[SOUND_COUNT] = {true, true, true};
  std::vector<widget_c*> children_;
  widget_c* hovered_ = nullptr;
  gui_text::text_charge_c texts_;
};
