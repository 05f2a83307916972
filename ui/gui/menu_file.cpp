/*
 * Turns an XML menu file into an application object with its pages and widgets. Loading checks the
 * size and nesting of the text, has TinyXML parse it, then walks the tree from the root through
 * pages to widgets, calling setters on the objects as it goes. The small value readers report
 * whether an element was there, and their callback forms call a setter only then, so an absent
 * element leaves the object's own default alone. A thread-local record of the current file and
 * widget lets the display text reader name the place when it cuts a text. Failures return null,
 * mostly with one line of explanation.
 */
#include "ui/gui/menu_file.h"

#include <boost/filesystem/exception.hpp>
#include <locale.h>
#include <stdlib.h>
#include <strings.h>
#include <tinyxml.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <iostream>
#include <vector>

#include "foundation/fs/buf_file.h"
#include "foundation/fs/vfs.h"
#include "foundation/math/color.h"
#include "foundation/script/scene_services.h"
#include "foundation/script/script_watchdog.h"
#include "foundation/text/told_line.h"
#include "foundation/text/utf.h"
#include "foundation/text/xml_nesting.h"
#include "render/font/font_source.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"
#include "ui/gui/widget.h"
#include "ui/gui/widget_texts.h"

namespace {

// The smallest shadow depth: 2^-23.
const float MIN_SHADOW_DEPTH = 1.0f / 8388608.0f;
// Documents nested deeper than this are refused before the parser, whose recursion would run out
// of stack on them; menu files nest six levels deep (menu, page, widget, font, scale, x).
const int MAX_NESTING = 256;

// Plain comparisons do not depend on the locale and accept any char: UTF-8 bytes above 0x7F,
// negative where char is signed, simply compare false, while isspace is undefined for them.
bool isSpace(char _c) { return _c == ' ' || _c == '\t' || _c == '\n' || _c == '\v' || _c == '\f' || _c == '\r'; }
bool isDigit(char _c) { return _c >= '0' && _c <= '9'; }

// --- values

// The text of the first child element _name when its first node is text; null otherwise.
const char* valueText(const TiXmlElement* _parent, const char* _name) {
  // Only the first child of that name counts; a duplicate later on is ignored. An empty element,
  // or one that starts with a comment or another element, gives null just like a missing one. The
  // returned pointer belongs to the document and is valid only as long as the tree lives.
  const TiXmlElement* element = _parent->FirstChildElement(_name);
  if (!element) return nullptr;
  const TiXmlNode* first = element->FirstChild();
  if (!first || !first->ToText()) return nullptr;
  return first->Value();
}

// Optional white space, an optional sign and decimal digits, held inside the int range.
int parseInteger(const char* _text) {
  while (isSpace(*_text)) ++_text;
  bool negative = false;
  if (*_text == '+' || *_text == '-') negative = *_text++ == '-';
  // The sum is held at 2147483648 after each digit, so the next multiplication stays far inside 64
  // bits however long the number is. That limit is one above INT_MAX so that "-2147483648"
  // survives; without a minus the last line brings it down to 2147483647. Reading stops at the
  // first other character: "12px" gives 12, and "abc" gives 0.
  int64_t value = 0;
  for (; isDigit(*_text); ++_text) {
    value = value * 10 + (*_text - '0');
    if (value > int64_t(INT_MAX) + 1) value = int64_t(INT_MAX) + 1;
  }
  if (negative) value = -value;
  return int(std::max<int64_t>(INT_MIN, std::min<int64_t>(INT_MAX, value)));
}

// The plain strtod takes its decimal separator from the process locale, so under one that uses a
// comma "0.5" would read as 0. The locale object is made once, on first use, and kept for the life
// of the process. It is null if newlocale fails, and parseReal then gives 0.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

// Optional white space, then a decimal number with optional fraction and exponent (no
// hexadecimal, infinity or NaN), held inside the float range.
float parseReal(const char* _text) {
  while (isSpace(*_text)) ++_text;
  const char* start = _text;
  const char* p = _text;
  if (*p == '+' || *p == '-') ++p;
  const char* digits = p;
  while (isDigit(*p)) ++p;
  // Digits on either side of the point are enough: ".5" and "5." are numbers, while "." and "-"
  // are not and give 0.
  bool any = p > digits;
  if (*p == '.') {
    const char* fraction = ++p;
    while (isDigit(*p)) ++p;
    any = any || p > fraction;
  }
  if (!any) return 0.0f;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '+' || *q == '-') ++q;
    // An exponent counts only with at least one digit after it. Otherwise p stays on the letter,
    // so "2e" and "2e+" both read as 2.
    if (isDigit(*q)) {
      while (isDigit(*q)) ++q;
      p = q;
    }
  }
  // Only the span checked above reaches strtod_l, which by itself would also accept "0x10", "inf"
  // and "nan". From "0x10" just the "0" is copied.
  const std::string number(start, p);
  const double value = cLocale() ? strtod_l(number.c_str(), nullptr, cLocale()) : 0.0;
  // An overflow such as "1e400" comes back from strtod_l as infinity, and "1e39" fits a double but
  // not a float; both become FLT_MAX, or -FLT_MAX with a minus. The check has to come before the
  // cast, which is undefined for a finite double outside the float range.
  if (!(std::fabs(value) <= double(FLT_MAX))) return value < 0.0 ? -FLT_MAX : FLT_MAX;
  return float(value);
}

// False leaves _value as the caller set it, so a default put there beforehand holds; the other
// readers below keep the same rule. True means only that there was text: a text that is no number
// still gives true, with the value 0.
bool readInteger(const TiXmlElement* _parent, const char* _name, int& _value) {
  const char* text = valueText(_parent, _name);
  if (!text) return false;
  _value = parseInteger(text);
  return true;
}

bool readReal(const TiXmlElement* _parent, const char* _name, float& _value) {
  const char* text = valueText(_parent, _name);
  if (!text) return false;
  _value = parseReal(text);
  return true;
}

// Goes through the integer reader, so "1" and "-1" are true and "0" is false. A word is no number
// and reads as 0: "true" gives false.
bool readBoolean(const TiXmlElement* _parent, const char* _name, bool& _value) {
  int value = 0;
  if (!readInteger(_parent, _name, value)) return false;
  _value = value != 0;
  return true;
}

bool readText(const TiXmlElement* _parent, const char* _name, string_c& _value) {
  const char* text = valueText(_parent, _name);
  if (!text) return false;
  _value = text;
  return true;
}

// The file being read and the widget whose elements are read (its kind as the file names it), for
// the line that tells of a cut text, and whether it was told.
struct reading_s {
  // Not owned: it points at the caller's string, which must outlive the reading_scope_c that set
  // it. Null means that no file is being read, and then no cut is told.
  const std::string* path = nullptr;
  bool textCutTold = false;
  const widget_c* widget = nullptr;
  const char* kind = "";
};
// One record for each thread, so files read at the same time on different threads do not mix up
// their paths and widgets. It spares passing both through every reader and callback.
thread_local reading_s reading;

// Marks the file being read for as long as it lives.
struct reading_scope_c {
  // Starts a fresh record, with no widget and nothing told yet, so each file can tell of a cut
  // text once. Scopes on one thread must not nest: the end of one clears the record and does not
  // bring back an outer one.
  explicit reading_scope_c(const std::string& _path) { reading = reading_s{&_path, false}; }
  ~reading_scope_c() { reading = reading_s(); }
};

bool readDisplayText(const TiXmlElement* _parent, const char* _name, wstring_c& _value) {
  const char* text = valueText(_parent, _name);
  if (!text) return false;
  // Only the start a widget keeps is converted (never more code units than bytes).
  const size_t bytes = std::strlen(text);
  // The one unit beyond the limit is what shows that a text was too long: more units than the
  // widget keeps get converted, and the comparison of kept with converted below notices it. A
  // short text needs only its own byte count.
  std::vector<char16_t> buffer(std::min(bytes, gui_text::MAX_WIDGET_TEXT + 1));
  const char* source = text;
  char16_t* target = buffer.data();
  // The result is not looked at. Where the converter stopped shows in target, and what it wrote up
  // to there is the text.
  utf8ToUtf16(&source, text + bytes, &target, buffer.data() + buffer.size(), strict_conversion);
  const size_t converted = size_t(target - buffer.data());
  const size_t kept = gui_text::widgetTextLength(buffer.data(), converted);
  // Only the first cut text of a file is told; later ones are cut silently. Outside a reading
  // scope the path is null and the cut goes untold.
  if (kept < converted && reading.path && !reading.textCutTold) {
    reading.textCutTold = true;
    std::string kind = reading.kind;
    // The type name from the file is made readable for the line: "list_box" becomes "list box".
    std::replace(kind.begin(), kind.end(), '_', ' ');
    menuRefusalLines().tell(formatString(MENU_TEXT_CUT, toldText(*reading.path).c_str(), kind.c_str(),
                                     reading.widget ? toldText(reading.widget->getName()).c_str() : ""));
  }
  _value = wstring_c(buffer.data(), kept);
  return true;
}

float clamp01(float _value) { return std::max(0.0f, std::min(_value, 1.0f)); }

// Calls _apply with the value when the element holds one.
template <class F>
void withInteger(const TiXmlElement* _parent, const char* _name, F&& _apply) {
  // The callback runs before this returns, and only if the element held text. So the callers'
  // lambdas may capture locals by reference, and a missing element never passes the 0 set here to
  // a setter. The helpers below work alike.
  int value = 0;
  if (readInteger(_parent, _name, value)) _apply(value);
}
template <class F>
void withReal(const TiXmlElement* _parent, const char* _name, F&& _apply) {
  float value = 0.0f;
  if (readReal(_parent, _name, value)) _apply(value);
}
template <class F>
void withBoolean(const TiXmlElement* _parent, const char* _name, F&& _apply) {
  bool value = false;
  if (readBoolean(_parent, _name, value)) _apply(value);
}
template <class F>
void withText(const TiXmlElement* _parent, const char* _name, F&& _apply) {
  string_c value;
  // The pointer handed over lives only as long as the local value, that is, during the call.
  if (readText(_parent, _name, value)) _apply(value.c_str());
}
template <class F>
void withDisplayText(const TiXmlElement* _parent, const char* _name, F&& _apply) {
  wstring_c value;
  if (readDisplayText(_parent, _name, value)) _apply(value);
}
template <class F>
void withColor(const TiXmlElement* _parent, const char* _name, F&& _apply) {
  color_c value(0.0f, 0.0f, 0.0f);
  if (readMenuColor(_name, _parent, value)) _apply(value);
}
template <class F>
void withFont(const TiXmlElement* _parent, const char* _name, F&& _apply) {
  font_source_c value;
  if (readMenuFont(_name, _parent, value)) _apply(value);
}

// Each child element of that name in file order.
template <class F>
void forEach(const TiXmlElement* _parent, const char* _name, F&& _visit) {
  for (const TiXmlElement* e = _parent->FirstChildElement(_name); e; e = e->NextSiblingElement(_name)) _visit(e);
}

// --- widgets

void readCommon(const TiXmlElement* _e, widget_c* _w) {
  // The name comes first, and readWidget runs this function before the widget's own elements, so a
  // line about a cut text can already name the widget.
  withText(_e, "name", [&](const char* _v) { _w->setName(_v); });
  withBoolean(_e, "enabled", [&](bool _v) { _w->setEnabled(_v); });
  withBoolean(_e, "visible", [&](bool _v) { _w->setVisible(_v); });
  withReal(_e, "opacity", [&](float _v) { _w->setOpacity(clamp01(_v)); });
  int left = 0, top = 0, right = 0, bottom = 0;
  // All four sides are read, and the rectangle is set only when each is there. With one missing
  // the other three are dropped, and the widget keeps the rectangle it had.
  const bool l = readInteger(_e, "left", left), t = readInteger(_e, "top", top);
  const bool r = readInteger(_e, "right", right), b = readInteger(_e, "bottom", bottom);
  if (l && t && r && b) _w->setRect(left, top, right, bottom);
  withBoolean(_e, "enter_sound", [&](bool _v) { _w->setSoundFlag(widget_c::SOUND_ENTER, _v); });
  withBoolean(_e, "leave_sound", [&](bool _v) { _w->setSoundFlag(widget_c::SOUND_LEAVE, _v); });
  withBoolean(_e, "click_sound", [&](bool _v) { _w->setSoundFlag(widget_c::SOUND_CLICK, _v); });
  withText(_e, "enter_script", [&](const char* _v) { _w->setScript(widget_c::EVENT_ENTER, _v); });
  withText(_e, "leave_script", [&](const char* _v) { _w->setScript(widget_c::EVENT_LEAVE, _v); });
  withText(_e, "click_script", [&](const char* _v) { _w->setScript(widget_c::EVENT_CLICK, _v); });
}

void readButton(const TiXmlElement* _e, button_c* _w) {
  // The three tables run in parallel: entry i of each names the element for state i. Their order
  // must follow button_c's numbering of its states, or a colour, offset or image lands on another
  // state.
  static const char* const offsets[button_c::STATE_COUNT] = {
      "normal_text_offset",  "normal_pushed_text_offset",  "focused_text_offset",
      "focused_pushed_text_offset", "inactive_text_offset", "inactive_pushed_text_offset"};
  static const char* const colors[button_c::STATE_COUNT] = {"normal_color",  "normal_pushed_color",
                                                            "focused_color", "focused_pushed_color",
                                                            "inactive_color", "inactive_pushed_color"};
  static const char* const images[button_c::STATE_COUNT] = {"normal_image",  "normal_pushed_image",
                                                            "focused_image", "focused_pushed_image",
                                                            "inactive_image", "inactive_pushed_image"};
  withDisplayText(_e, "text", [&](const wstring_c& _v) { _w->setText(_v); });
  withBoolean(_e, "auto_size", [&](bool _v) { _w->setAutoSize(_v); });
  withInteger(_e, "style", [&](int _v) { _w->setStyle(_v); });
  withBoolean(_e, "toggle_state", [&](bool _v) { _w->setToggleState(_v); });
  withInteger(_e, "align", [&](int _v) { _w->setAlign(_v); });
  // The start values fill in for a coordinate the element leaves out: a text_center with only x =
  // 0.2 gives (0.2, 0.5).
  float x = 0.5f, y = 0.5f;
  if (readMenuVector("text_center", _e, x, y)) _w->setTextCenter(x, y);
  for (int state = 0; state < button_c::STATE_COUNT; ++state) {
    // Reset for each state, since readMenuVector leaves a missing coordinate untouched; otherwise
    // it would carry over from the state before, or from the text centre.
    x = y = 0.0f;
    if (readMenuVector(offsets[state], _e, x, y)) _w->setTextOffset(state, x, y);
  }
  withFont(_e, "font", [&](const font_source_c& _v) { _w->setFont(_v); });
  for (int state = 0; state < button_c::STATE_COUNT; ++state)
    withColor(_e, colors[state], [&](const color_c& _v) { _w->setColor(state, _v); });
  withColor(_e, "shadow_color", [&](const color_c& _v) { _w->setShadowColor(_v); });
  withReal(_e, "shadow_opacity", [&](float _v) { _w->setShadowOpacity(clamp01(_v)); });
  // Held between 2^-23 and 1, so the depth never becomes zero or negative: 0 and -3 both give
  // 2^-23, and 2 gives 1.
  withReal(_e, "shadow_depth", [&](float _v) { _w->setShadowDepth(std::max(MIN_SHADOW_DEPTH, std::min(_v, 1.0f))); });
  for (int state = 0; state < button_c::STATE_COUNT; ++state)
    withText(_e, images[state], [&](const char* _v) { _w->setImage(state, _v); });
  withReal(_e, "hit_threshold", [&](float _v) { _w->setHitThreshold(clamp01(_v)); });
}

void readSlider(const TiXmlElement* _e, slider_c* _w) {
  withText(_e, "value_change_script", [&](const char* _v) { _w->setScript(widget_c::EVENT_VALUE, _v); });
  withBoolean(_e, "auto_size", [&](bool _v) { _w->setAutoSize(_v); });
  withInteger(_e, "style", [&](int _v) { _w->setStyle(_v); });
  withText(_e, "image", [&](const char* _v) { _w->setImage(_v); });
  withReal(_e, "slider_size", [&](float _v) { _w->setSliderSize(_v); });
  // The value is placed with the range the slider has now; the range read after it applies to
  // everything later.
  withInteger(_e, "value", [&](int _v) { _w->setPosition(_v); });
  withInteger(_e, "minimum", [&](int _v) { _w->setMinimum(_v); });
  withInteger(_e, "maximum", [&](int _v) { _w->setMaximum(_v); });
}

void readLabel(const TiXmlElement* _e, label_c* _w) {
  // Indexed by label_c's state numbers, so the order matters here as it does for the button's
  // tables. A label has no separate pushed variants of its focused and inactive states.
  static const char* const colors[label_c::STATE_COUNT] = {"normal_color", "pushed_color", "focused_color",
                                                           "inactive_color"};
  withDisplayText(_e, "text", [&](const wstring_c& _v) { _w->setText(_v); });
  withInteger(_e, "align", [&](int _v) { _w->setAlign(_v); });
  withFont(_e, "font", [&](const font_source_c& _v) { _w->setFont(_v); });
  for (int state = 0; state < label_c::STATE_COUNT; ++state)
    withColor(_e, colors[state], [&](const color_c& _v) { _w->setStateColor(state, _v); });
  withColor(_e, "shadow_color", [&](const color_c& _v) { _w->setShadowColor(_v); });
  withReal(_e, "shadow_opacity", [&](float _v) { _w->setShadowOpacity(clamp01(_v)); });
  withReal(_e, "shadow_depth", [&](float _v) { _w->setShadowDepth(std::max(MIN_SHADOW_DEPTH, std::min(_v, 1.0f))); });
  withText(_e, "text_image", [&](const char* _v) { _w->setTextImage(_v); });
}

// The look the edit, list and text boxes share.
void readAppearance(const TiXmlElement* _e, panel_appearance_c* _w) {
  // Works on the appearance base class alone, so one function serves the three kinds of box, and
  // each passes itself.
  withColor(_e, "color", [&](const color_c& _v) { _w->setColor(_v); });
  withColor(_e, "bg_color", [&](const color_c& _v) { _w->setBgColor(_v); });
  withReal(_e, "bg_opacity", [&](float _v) { _w->setBgOpacity(_v); });
  withColor(_e, "border_color", [&](const color_c& _v) { _w->setBorderColor(_v); });
  withBoolean(_e, "border", [&](bool _v) { _w->setBorder(_v); });
}

void readTextBox(const TiXmlElement* _e, text_box_c* _w) {
  withDisplayText(_e, "text", [&](const wstring_c& _v) { _w->setText(_v); });
  withInteger(_e, "align", [&](int _v) { _w->setAlign(_v); });
  withFont(_e, "font", [&](const font_source_c& _v) { _w->setFont(_v); });
  readAppearance(_e, _w);
  withInteger(_e, "scroll_bars", [&](int _v) { _w->setScrollBars(_v); });
  withText(_e, "scroll_bar_image", [&](const char* _v) { _w->setScrollBarImage(_v); });
}

void readListBox(const TiXmlElement* _e, list_box_c* _w) {
  // The list's selection script goes into the same event slot as a slider's value change script.
  withText(_e, "select_script", [&](const char* _v) { _w->setScript(widget_c::EVENT_VALUE, _v); });
  forEach(_e, "item", [&](const TiXmlElement* _item) {
    // Declared inside the callback so that each row starts empty: an item without a text or a
    // value gets an empty one, not that of the row before.
    wstring_c text, value;
    readDisplayText(_item, "text", text);
    readDisplayText(_item, "value", value);
    // The result is not used: a row the list refuses, being past MAX_ITEMS or over the menu's text
    // budget, is left out and reading goes on with the next element.
    _w->addItem(text.c_str(), value.c_str());
  });
  withInteger(_e, "align", [&](int _v) { _w->setAlign(_v); });
  // Only the stops that hold text take an index.
  int index = 0;
  // With the stops 100, an empty one and 200, stop 0 becomes 100 and stop 1 becomes 200; the empty
  // one leaves no gap.
  forEach(_e, "tab_stop", [&](const TiXmlElement* _stop) {
    const TiXmlNode* first = _stop->FirstChild();
    if (!first || !first->ToText()) return;
    _w->setTabStop(index++, parseInteger(first->Value()));
  });
  withFont(_e, "font", [&](const font_source_c& _v) { _w->setFont(_v); });
  readAppearance(_e, _w);
  withInteger(_e, "scroll_bars", [&](int _v) { _w->setScrollBars(_v); });
  withText(_e, "scroll_bar_image", [&](const char* _v) { _w->setScrollBarImage(_v); });
}

void readEditBox(const TiXmlElement* _e, edit_box_c* _w) {
  withDisplayText(_e, "text", [&](const wstring_c& _v) { _w->setText(_v); });
  withInteger(_e, "style", [&](int _v) { _w->setStyle(_v); });
  withFont(_e, "font", [&](const font_source_c& _v) { _w->setFont(_v); });
  readAppearance(_e, _w);
}

void readPictureBox(const TiXmlElement* _e, picture_box_c* _w) {
  withBoolean(_e, "auto_size", [&](bool _v) { _w->setAutoSize(_v); });
  withText(_e, "image", [&](const char* _v) { _w->setImage(_v); });
  withReal(_e, "hit_threshold", [&](float _v) { _w->setHitThreshold(clamp01(_v)); });
}

// Makes the widget of the element's type on the page and reads it; nothing for an element
// without a known type.
void readWidget(const TiXmlElement* _e, gui_page_c* _page) {
  // The null parent given to each constructor puts the widget directly on the page. Widget
  // elements inside another widget element are not visited. No pointer is kept here after the
  // reading; the page is the link to the new widget.
  const char* typeAttribute = _e->Attribute("type");
  if (!typeAttribute) return;
  const std::string type = typeAttribute;
  // Each kind: make it, read the common elements, then its own.
  auto build = [&](auto* _widget, auto _readOwn) {
    readCommon(_e, _widget);
    reading.widget = _widget;
    // Points into the document's attribute, which outlives the reading of the widget.
    reading.kind = typeAttribute;
    _readOwn(_e, _widget);
    // Cleared so that the record does not go on pointing at a widget whose reading is over.
    reading.widget = nullptr;
  };
  if (type == "widget") {
    // A plain widget has no elements of its own and no display text, so it needs neither a second
    // reader nor the record.
    readCommon(_e, new widget_c("", _page, nullptr));
  } else if (type == "button") {
    build(new button_c("", _page, nullptr), readButton);
  } else if (type == "slider") {
    build(new slider_c("", _page, nullptr), readSlider);
  } else if (type == "label") {
    build(new label_c("", _page, nullptr), readLabel);
  } else if (type == "text_box") {
    build(new text_box_c("", _page, nullptr), readTextBox);
  } else if (type == "list_box") {
    build(new list_box_c("", _page, nullptr), readListBox);
  } else if (type == "edit_box") {
    build(new edit_box_c("", _page, nullptr), readEditBox);
  } else if (type == "picture_box") {
    build(new picture_box_c("", _page, nullptr), readPictureBox);
  }
}

void readPage(const TiXmlElement* _e, gui_application_c* _application) {
  gui_page_c* page = new gui_page_c("", _application);
  withText(_e, "name", [&](const char* _v) { page->setName(_v); });
  // Any text activates, "0" as well.
  if (valueText(_e, "active")) page->activate();
  withText(_e, "bg_image", [&](const char* _v) { page->setBackgroundImage(_v); });
  forEach(_e, "widget", [&](const TiXmlElement* _widget) { readWidget(_widget, page); });
  withText(_e, "load_script", [&](const char* _v) { page->setScript(gui_page_c::SCRIPT_PRELOAD, _v); });
  withText(_e, "show_script", [&](const char* _v) { page->setScript(gui_page_c::SCRIPT_SHOW, _v); });
  withText(_e, "hide_script", [&](const char* _v) { page->setScript(gui_page_c::SCRIPT_HIDE, _v); });
}

}  // namespace

// Converts the whole text, without the length limit and the message of readDisplayText. The early
// return keeps an empty vector, whose data may be null, away from the converter.
wstring_c utf8ToWide(const std::string& _text) {
  if (_text.empty()) return wstring_c();
  // Never more code units than bytes.
  std::vector<char16_t> buffer(_text.size());
  const char* source = _text.data();
  char16_t* target = buffer.data();
  utf8ToUtf16(&source, _text.data() + _text.size(), &target, buffer.data() + buffer.size(), strict_conversion);
  return wstring_c(buffer.data(), size_t(target - buffer.data()));
}

// True means that the element exists, even when it holds neither x nor y. Missing coordinates keep
// what the caller put in, so both must be set before the call. A null parent gives false.
bool readMenuVector(const char* _name, const TiXmlElement* _parent, float& _x, float& _y) {
  const TiXmlElement* element = _parent ? _parent->FirstChildElement(_name) : nullptr;
  if (!element) return false;
  readReal(element, "x", _x);
  readReal(element, "y", _y);
  return true;
}

bool readMenuColor(const char* _name, const TiXmlElement* _parent, color_c& _color) {
  const TiXmlElement* element = _parent ? _parent->FirstChildElement(_name) : nullptr;
  if (!element) return false;
  // Unlike the vector above, a missing component becomes 0 and does not keep the caller's: an
  // element with only r = 1 gives (1, 0, 0). Without the element the caller's colour stays as it
  // was.
  float r = 0.0f, g = 0.0f, b = 0.0f;
  readReal(element, "r", r);
  readReal(element, "g", g);
  readReal(element, "b", b);
  _color.set(r, g, b);
  return true;
}

bool readMenuFont(const char* _name, const TiXmlElement* _parent, font_source_c& _font) {
  const TiXmlElement* element = _parent ? _parent->FirstChildElement(_name) : nullptr;
  if (!element) return false;
  string_c family;
  // Each part is replaced only if the file gives it, so the rest of the description keeps the
  // caller's values. An empty font element still gives true, with _font unchanged.
  if (readText(element, "name", family)) _font.family = family;
  readReal(element, "size", _font.size);
  readMenuVector("scale", element, _font.widthScale, _font.heightScale);
  // One variable can serve the three flags, because it is used only right after a read that
  // succeeded and so set it.
  bool flag = false;
  if (readBoolean(element, "bold", flag)) _font.bold = flag;
  if (readBoolean(element, "italic", flag)) _font.italic = flag;
  if (readBoolean(element, "scalable", flag)) _font.scaled = flag;
  return true;
}

namespace {

// The parser's report of a fault at a row and column (both from 1): logged, and kept for the
// caller when it asks for it.
void reportMenuError(const std::string& _path, int64_t _row, int64_t _column, const char* _description,
                     std::string* _error) {
  // The format prints int, so the 64-bit row and column are held at INT_MAX first; a plain cast
  // could turn a huge one negative.
  const std::string line = formatString("[file: \"%s\", row: %d, column: %d] %s", toldText(_path).c_str(),
                                        int(std::min<int64_t>(_row, INT_MAX)), int(std::min<int64_t>(_column, INT_MAX)),
                                        _description);
  // A caller that takes the line reports it itself: written here too, it would be read twice.
  if (_error) *_error = line;
  else menuLogLines().tell(line);
}

// The same at a byte offset of the text.
void reportMenuErrorAt(const std::string& _path, const std::string& _text, size_t _offset, const char* _description,
                       std::string* _error) {
  _offset = std::min(_offset, _text.size());
  // The search starts one before the offset, so a fault at a line break belongs to the line which
  // that break ends. Offset 0 is handled apart, since 0 - 1 would wrap around and search the whole
  // text.
  const size_t lineStart = _offset == 0 ? std::string::npos : _text.rfind('\n', _offset - 1);
  const int64_t row = 1 + std::count(_text.begin(), _text.begin() + int64_t(_offset), '\n');
  // Counted in bytes, so a character of several UTF-8 bytes moves the column by more than one. In
  // the text "ab", line break, "cd", the offset 4 has its line break at 2: row 2, column 1 + 4 - 3
  // = 2.
  const int64_t column = 1 + int64_t(_offset) - (lineStart == std::string::npos ? 0 : int64_t(lineStart) + 1);
  reportMenuError(_path, row, column, _description, _error);
}

}  // namespace

// The caller owns the result. With _error given, a refusal's line goes there and not to the log.
// Only filesystem errors are caught; other exceptions pass through to the caller.
std::unique_ptr<gui_application_c> loadMenuFile(const char* _path, std::string* _error) {
  const std::string path = _path ? _path : "";
  busy_with_c busy("loading the menu", path.c_str());
  std::string text;
  try {
    // Refused from its size before any of it is read: the parser's tree takes several times it.
    if (vfs_c* fs = vfs_c::getCurrent()) {
      // Opened just for the size and closed before the decision, so the early return leaves no
      // handle behind; ibuf_file_c opens the file again to read it. Without a current vfs_c this
      // check is skipped.
      const int handle = fs->open(path.c_str(), mode_read);
      const long long bytes = fs->size(handle);
      fs->close(handle);
      if (bytes < 0 || uint64_t(bytes) > MAX_MENU_FILE_BYTES) {
        const std::string line = formatString(MENU_FILE_TOO_LARGE, toldText(path).c_str(), bytes).c_str();
        if (_error) *_error = line;
        else menuLogLines().tell(line);
        return nullptr;
      }
    }
    ibuf_file_c file(path);
    readTextWithoutCr(file, text);
  } catch (const boost::filesystem::filesystem_error& e) {
    if (_error) *_error = e.what();
    else menuLogLines().tell(e.what());
    return nullptr;
  }

  // Process-wide: another reader may have switched it on.
  TiXmlBase::SetCondenseWhiteSpace(false);
  // The path only names the document. Nothing is loaded from it, as Parse works on the text read
  // above.
  TiXmlDocument document(path);
  const size_t tooDeep = findTooDeepNesting(text, MAX_NESTING);
  if (tooDeep != std::string::npos) {
    // Reported like the parser's own errors, at the tag that goes too deep.
    reportMenuErrorAt(path, text, tooDeep, "Elements nest too deeply.", _error);
    return nullptr;
  }
  // Kept from before the padding: it marks the end of the file's own text, which is the place told
  // for a fault the parser cannot locate.
  const size_t textSize = text.size();
  // The parser takes a UTF-8 lead byte with the bytes it announces even past the end of the
  // text: the padding keeps it inside the buffer, where it stops at the first NUL.
  text.append(4, '\0');
  document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
  if (document.Error()) {
    // TinyXML counts rows from 1 and gives 0 when it has recorded no place.
    if (document.ErrorRow() > 0) {
      reportMenuError(path, document.ErrorRow(), document.ErrorCol(), document.ErrorDesc(), _error);
    } else {
      // The parser gives no place for a fault it meets at the end of the text (a file cut short):
      // the end is the place.
      text.resize(textSize);
      reportMenuErrorAt(path, text, textSize, document.ErrorDesc(), _error);
    }
    return nullptr;
  }
  const TiXmlElement* root = document.RootElement();
  // Well-formed XML with another root is not a menu: null goes back without a line, and _error
  // keeps what it held.
  if (!root || std::string(root->Value()) != "menu") return nullptr;

  // From here on cut texts can be told with the path. The string was declared earlier and so
  // outlives the scope, which clears the record on every way out, exceptions included.
  const reading_scope_c scope(path);
  // Owned from the start, so an exception while reading releases the half-built application. The
  // plain pointer beside it is only for the callbacks.
  std::unique_ptr<gui_application_c> application(new gui_application_c());
  gui_application_c* app = application.get();
  app->setFileName(path);
  withText(root, "name", [&](const char* _v) { app->setName(_v); });
  withText(root, "app_name", [&](const char* _v) { app->setAppName(_v); });
  withText(root, "company_name", [&](const char* _v) { app->setCompanyName(_v); });
  int width = 0, height = 0;
  // Both are read before the test, and a width or height on its own is ignored.
  const bool hasWidth = readInteger(root, "page_width", width), hasHeight = readInteger(root, "page_height", height);
  if (hasWidth && hasHeight) app->setPageSize(width, height);
  withBoolean(root, "fit_page", [&](bool _v) { app->setFitPage(_v); });

  forEach(root, "page", [&](const TiXmlElement* _page) { readPage(_page, app); });

  // After the pages, and before the start: no script runs and no sound plays while reading.
  withText(root, "bg_music", [&](const char* _v) { app->setMusic(_v); });
  withReal(root, "music_gain", [&](float _v) { app->setMusicGain(_v); });
  withText(root, "enter_sound", [&](const char* _v) { app->setSound(gui_application_c::SOUND_ENTER, _v); });
  withText(root, "leave_sound", [&](const char* _v) { app->setSound(gui_application_c::SOUND_LEAVE, _v); });
  withText(root, "click_sound", [&](const char* _v) { app->setSound(gui_application_c::SOUND_CLICK, _v); });
  withReal(root, "sound_gain", [&](float _v) { app->setSoundGain(_v); });
  withText(root, "startup_script", [&](const char* _v) { app->setScript(gui_application_c::SCRIPT_STARTUP, _v); });
  withText(root, "shutdown_script",
           [&](const char* _v) { app->setScript(gui_application_c::SCRIPT_SHUTDOWN, _v); });
  // These font elements are direct children of the root and hold a plain text, unlike a widget's
  // font with its child elements. One without text at its start is skipped.
  forEach(root, "font", [&](const TiXmlElement* _font) {
    const TiXmlNode* first = _font->FirstChild();
    if (first && first->ToText()) app->addFont(first->Value());
  });
  withText(root, "default_slider_image", [&](const char* _v) { app->setDefaultSliderImage(_v); });
  return application;
}
