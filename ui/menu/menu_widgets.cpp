// The menu controller's widget access for page scripts: localised texts of labels, buttons and
// text boxes (the "#" text pass, dialog texts, the pilot's name), the choosers kept per edit box,
// picture and text-box setters, scroll bars, the bar pictures, and the requests that other parts
// of the menus carry out (background animations, briefing speech).

#include <algorithm>
#include <climits>
#include <iostream>

#include "foundation/text/told_line.h"
#include "render/font/font_instance.h"
#include "render/font/font_res.h"
#include "ui/gui/button.h"
#include "ui/gui/control_drawing.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/text_box.h"
#include "ui/gui/widget_texts.h"
#include "ui/menu/game_menu.h"

namespace {

constexpr char16_t TEXT_ID_MARK = u'#';
constexpr char16_t LINE_MARK = u'|';
constexpr char16_t LINE_BREAK = u'\n';
constexpr int BAR_PICTURES = 3;

// The number of the leading decimal digits of _text from _start; 0 without digits. Too many
// digits stop growing at INT_MAX.
int leadingNumber(const wstring_c& _text, size_t _start) {
  long long value = 0;
  for (size_t i = _start; i < _text.size() && _text[i] >= u'0' && _text[i] <= u'9'; ++i) {
    value = value * 10 + (_text[i] - u'0');
    if (value > INT_MAX) return INT_MAX;
  }
  return int(value);
}

// The number of states of a range chooser; the widest ranges stop at INT_MAX states.
int rangeCount(int _min, int _max) {
  const long long count = (long long)_max - _min + 1;
  return count > INT_MAX ? INT_MAX : int(count);
}

// Makes the chooser a range of its bounds. A state kept from before that the new range does not
// hold (a list's, or a wider range's) becomes the range's last: the number a range shows is its
// minimum plus its state, so a state past the count would show a number past the maximum, and
// past the int range where the minimum is large.
void takeRange(game_menu_c::chooser_s& _chooser) {
  _chooser.count = rangeCount(_chooser.min, _chooser.max);
  if (_chooser.current >= _chooser.count) _chooser.current = _chooser.count - 1;
  _chooser.kind = 0;
}

wstring_c withLineBreaks(wstring_c _text) {
  for (char16_t& c : _text)
    if (c == LINE_MARK) c = LINE_BREAK;
  return _text;
}

// The vertical scroll bar exactly when the content is taller than the widget.
void fitTextBoxScrollBar(text_box_c& _box) {
  const long long content = (long long)_box.getLines().size() * _box.getLineHeight();
  _box.setScrollBar(scroll_panel_c::SCROLL_VERTICAL, content > _box.getHeight());
}

}  // namespace

void game_menu_c::fitListBoxScrollBar(list_box_c& _box) {
  const long long content = (long long)_box.getItemCount() * _box.getRowHeight();
  _box.setScrollBar(scroll_panel_c::SCROLL_VERTICAL, content > _box.getHeight());
}

// --- Texts.

void game_menu_c::setLabelWideText(const char* _label, const wstring_c& _text) {
  if (label_c* label = static_cast<label_c*>(findActiveWidget("label_c", _label))) label->setText(_text);
}

void game_menu_c::setLabelText(const char* _label, int _id) { setLabelWideText(_label, menuString(_id)); }

void game_menu_c::showPlayersName(const char* _label) {
  if (!bridges_.pilotName) return;
  setLabelWideText(_label, bridges_.pilotName());
}

void game_menu_c::setButtonText(button_c* _button, const wstring_c* _text) {
  if (_button) _button->setText(_text ? *_text : wstring_c());
}

void game_menu_c::setWidgetText(widget_c* _widget, const wstring_c& _text) {
  if (!_widget) return;
  const string_c className(_widget->getClassName());
  if (className == "label_c")
    static_cast<label_c*>(_widget)->setText(_text);
  else if (className == "button_c")
    static_cast<button_c*>(_widget)->setText(_text);
}

void game_menu_c::setDialogText(const char* _widget, int _id) {
  gui_page_c* page = dialogApp ? dialogApp->getCurrentPage() : nullptr;
  // The first widget of that name is the one; only labels and buttons take a text.
  widget_c* widget = page ? page->findWidget(_widget) : nullptr;
  if (!widget) return;
  const string_c className(widget->getClassName());
  const wstring_c text = menuString(_id);
  if (className == "label_c")
    static_cast<label_c*>(widget)->setText(text);
  else if (className == "button_c")
    setButtonText(static_cast<button_c*>(widget), &text);
}

wstring_c game_menu_c::wrapToWidth(const wstring_c& _text, int _width, const text_measure_f& _measure) {
  wstring_c out;
  out.reserve(_text.size());
  size_t lineStart = 0;  // where the line being filled starts in out
  // The width of out from lineStart to measuredEnd, and the last letter of it that is drawn (a
  // control character is not; 0 when there is none), the only one what follows it kerns with: the
  // line with the spaces and the word after it is as wide as the line and what they add to that
  // letter, so that a line of thousands of words costs their letters rather than their square.
  size_t measuredEnd = 0;
  int64_t lineWidth = 0;
  char16_t lastDrawn = 0;
  const auto lastDrawnOf = [&out](size_t _from, char16_t _before) {
    for (size_t k = out.size(); k > _from; --k)
      if (out[k - 1] >= 32) return out[k - 1];
    return _before;
  };
  size_t i = 0;
  while (i < _text.size()) {
    if (_text[i] == LINE_BREAK) {
      out += LINE_BREAK;
      lineStart = measuredEnd = out.size();
      lineWidth = 0;
      lastDrawn = 0;
      ++i;
      continue;
    }
    if (_text[i] == u' ') {
      out += u' ';
      ++i;
      continue;
    }
    // A word: it goes on the line when the line stays within the width, else the space before it
    // becomes a line break. A word wider than the width alone keeps a line of its own.
    size_t end = i;
    while (end < _text.size() && _text[end] != u' ' && _text[end] != LINE_BREAK) ++end;
    const size_t wordAt = out.size();
    out.append(_text, i, end - i);
    std::u16string joint;
    if (lastDrawn) joint += lastDrawn;
    joint.append(out, measuredEnd, std::u16string::npos);
    const int64_t lastWidth = lastDrawn ? _measure(joint.data(), 1) : 0;
    const int64_t candidate = lineWidth + _measure(joint.data(), joint.size()) - lastWidth;
    if (wordAt > lineStart && out[wordAt - 1] == u' ' && candidate > _width) {
      // Spaces before the word end the line; the word starts the next one.
      size_t cut = wordAt;
      while (cut > lineStart && out[cut - 1] == u' ') --cut;
      if (cut > lineStart) {
        out.erase(cut, wordAt - cut);
        out.insert(out.begin() + std::ptrdiff_t(cut), LINE_BREAK);
        lineStart = cut + 1;
        measuredEnd = out.size();
        lineWidth = _measure(out.data() + lineStart, out.size() - lineStart);
        lastDrawn = lastDrawnOf(lineStart, 0);
        i = end;
        continue;
      }
    }
    lastDrawn = lastDrawnOf(measuredEnd, lastDrawn);
    measuredEnd = out.size();
    lineWidth = candidate;
    i = end;
  }
  return out;
}

wstring_c game_menu_c::cutToHeight(const wstring_c& _text, int _width, int _height, const text_size_f& _measure) {
  const size_t firstEnd = _text.find(u'\n');
  if (firstEnd == wstring_c::npos) return _text;
  // The height of one line and the step to the next: the lines a box holds follow from them.
  int w = 0, one = 0, two = 0;
  _measure(_text.data(), firstEnd, w, one);
  _measure(_text.data(), std::min(_text.find(u'\n', firstEnd + 1), _text.size()), w, two);
  const int step = two - one;
  const size_t lines = step > 0 && _height > one ? 1 + size_t((int64_t(_height) - one) / step) : 1;
  // The line feed that ends the last line kept; none when every line fits.
  size_t end = firstEnd;
  for (size_t n = 1; n < lines; ++n) {
    end = _text.find(u'\n', end + 1);
    if (end == wstring_c::npos) return _text;
  }
  const size_t start = lines == 1 ? 0 : _text.rfind(u'\n', end - 1) + 1;
  // The last line kept takes the mark: its characters are dropped from the end (never half a pair)
  // until it fits, the length found by halving, so that a long line costs a few measures.
  const wstring_c mark(DIALOG_CUT_MARK);
  const auto fits = [&](size_t _length) {
    const wstring_c line = _text.substr(start, _length) + mark;
    int lineWidth = 0, lineHeight = 0;
    _measure(line.data(), line.size(), lineWidth, lineHeight);
    return lineWidth <= _width;
  };
  size_t kept = end - start;
  if (!fits(kept)) {
    size_t low = 0, high = kept;
    while (high - low > 1) {
      const size_t middle = low + (high - low) / 2;
      (fits(middle) ? low : high) = middle;
    }
    kept = low;
  }
  if (kept > 0 && _text[start + kept - 1] >= 0xD800 && _text[start + kept - 1] <= 0xDBFF) --kept;
  return _text.substr(0, start + kept) + mark;
}

void game_menu_c::wrapLabelToRect(label_c* _label) {
  font_res_c* font = _label ? _label->getFont() : nullptr;
  const font_instance_c* instance = font ? font->getInstance() : nullptr;
  if (!instance) return;
  const control_drawing::screen_rect_s rect = control_drawing::screenRect(*_label);
  const wstring_c wrapped = wrapToWidth(_label->getText(), rect.width, [instance](const char16_t* _s, size_t _n) {
    int w = 0, h = 0;
    instance->measureText(_s, _n, w, h);
    return w;
  });
  _label->setText(cutToHeight(wrapped, rect.width, rect.height, [instance](const char16_t* _s, size_t _n, int& _w, int& _h) {
    instance->measureText(_s, _n, _w, _h);
  }));
}

void game_menu_c::localizeTexts(gui_application_c& _app) {
  for (int p = 0; p < _app.getPageCount(); ++p) {
    gui_page_c* page = _app.getPage(p);
    for (int w = 0; page && w < page->getWidgetCount(); ++w) {
      widget_c* widget = page->getWidget(w);
      if (!widget) continue;
      const string_c className(widget->getClassName());
      if (className == "button_c" || className == "label_c") {
        const wstring_c& text = className == "button_c" ? static_cast<button_c*>(widget)->getText()
                                                         : static_cast<label_c*>(widget)->getText();
        if (text.empty() || text[0] != TEXT_ID_MARK) continue;
        setWidgetText(widget, menuString(leadingNumber(text, 1)));
      } else if (className == "text_box_c") {
        text_box_c* box = static_cast<text_box_c*>(widget);
        if (box->getText().empty() || box->getText()[0] != TEXT_ID_MARK) continue;
        box->setText(withLineBreaks(menuString(leadingNumber(box->getText(), 1))));
      }
    }
  }
}

// --- Choosers.

edit_box_c* game_menu_c::findEditBox(const char* _name) const {
  return static_cast<edit_box_c*>(findActiveWidget("edit_box_c", _name));
}

game_menu_c::chooser_s* game_menu_c::findChooser(const char* _name, edit_box_c** _box) {
  edit_box_c* box = findEditBox(_name);
  if (_box) *_box = box;
  auto found = box ? choosers.find(box) : choosers.end();
  return found == choosers.end() ? nullptr : &found->second;
}

const game_menu_c::chooser_s* game_menu_c::findChooser(const char* _name) const {
  edit_box_c* box = findEditBox(_name);
  auto found = box ? choosers.find(box) : choosers.end();
  return found == choosers.end() ? nullptr : &found->second;
}

void game_menu_c::showChooserState(edit_box_c* _box, const chooser_s& _chooser) {
  if (_chooser.kind == 1) {
    if (_chooser.current >= 0 && size_t(_chooser.current) < _chooser.texts.size())
      _box->setText(_chooser.texts[size_t(_chooser.current)]);
  } else {
    _box->setText(formatWide(u"%i", _chooser.min + _chooser.current));
  }
}

bool game_menu_c::chargeChooserText(edit_box_c& _box, gui_text::text_charge_c& _charge, const char* _chooser,
                                    const wstring_c& _text) {
  // A record made by a range bound holds nothing yet: it takes the menu's budget now.
  if (!_charge.hasBudget()) _charge = gui_text::text_charge_c(_box.getApplication()->getWidgetTexts());
  const size_t bytes = chooserTextBytes(_text.size());
  if (_charge.hold(_charge.getBytes() + bytes)) return true;
  _charge.tellRefusal(_box.getApplication()->getFileName(), "chooser", _chooser, "a text", bytes);
  return false;
}

void game_menu_c::addChooserText(const char* _chooser, int _id) { addChooserWideText(_chooser, menuString(_id)); }

void game_menu_c::addChooserWideText(const char* _chooser, const wstring_c& _text) {
  edit_box_c* box = findEditBox(_chooser);
  if (!box) return;
  // A chooser keeps what a widget keeps of a text, as the box it shows the text in.
  const wstring_c text(_text.data(), gui_text::widgetTextLength(_text.data(), _text.size()));
  auto found = choosers.find(box);
  if (found != choosers.end()) {
    chooser_s& chooser = found->second;
    if (chooser.texts.size() >= MAX_CHOOSER_TEXTS) {
      if (!chooserRefusalTold) {
        chooserRefusalTold = true;
        const string_c& file = inGame ? ingameMenuFile : menuFile;
        menuRefusalLines().tell(formatString(CHOOSER_FULL, toldText(file).c_str(), toldText(_chooser).c_str(),
                                         MAX_CHOOSER_TEXTS));
      }
      return;
    }
    if (!chargeChooserText(*box, chooser.charge, _chooser, text)) return;
    chooser.texts.push_back(text);
    chooser.count = int(chooser.texts.size());
    chooser.kind = 1;
    return;
  }
  gui_text::text_charge_c charge;
  if (!chargeChooserText(*box, charge, _chooser, text)) return;
  chooser_s& chooser = choosers[box];
  chooser.charge = std::move(charge);
  chooser.texts.push_back(text);
  chooser.count = 1;
  chooser.current = 0;
  chooser.kind = 1;
  showChooserState(box, chooser);
}

void game_menu_c::setChooserMin(const char* _chooser, int _value) {
  edit_box_c* box = findEditBox(_chooser);
  if (!box) return;
  // A new record starts with every number 0, so current is 0 either way.
  chooser_s& chooser = choosers[box];
  chooser.min = _value;
  if (chooser.max < _value) chooser.max = _value;
  takeRange(chooser);
}

void game_menu_c::setChooserMax(const char* _chooser, int _value) {
  edit_box_c* box = findEditBox(_chooser);
  if (!box) return;
  chooser_s& chooser = choosers[box];
  chooser.max = _value;
  if (_value < chooser.min) chooser.min = _value;
  takeRange(chooser);
}

void game_menu_c::setChooserState(const char* _chooser, int _state) {
  edit_box_c* box = nullptr;
  chooser_s* chooser = findChooser(_chooser, &box);
  if (!chooser || _state < 0 || _state >= chooser->count) return;
  chooser->current = _state;
  showChooserState(box, *chooser);
}

void game_menu_c::setChooserNext(const char* _chooser) {
  if (const chooser_s* chooser = findChooser(_chooser))
    if (chooser->current < INT_MAX) setChooserState(_chooser, chooser->current + 1);
}

void game_menu_c::setChooserPrev(const char* _chooser) {
  if (const chooser_s* chooser = findChooser(_chooser))
    if (chooser->current > INT_MIN) setChooserState(_chooser, chooser->current - 1);
}

int game_menu_c::getChooserState(const char* _chooser) const {
  const chooser_s* chooser = findChooser(_chooser);
  if (!chooser) return -1;
  return chooser->kind == 1 ? chooser->current : chooser->min + chooser->current;
}

int game_menu_c::getChooserNumStates(const char* _chooser) const {
  const chooser_s* chooser = findChooser(_chooser);
  return chooser ? chooser->count : -1;
}

bool game_menu_c::isChooserUndefined(const char* _chooser) const { return !findChooser(_chooser); }

// --- Other widgets.

void game_menu_c::setEditBoxText(const char* _box, int _id) {
  if (edit_box_c* box = findEditBox(_box)) box->setText(menuString(_id));
}

void game_menu_c::setPictureBoxImage(const char* _box, const char* _file) {
  if (picture_box_c* box = static_cast<picture_box_c*>(findActiveWidget("picture_box_c", _box)))
    box->setImage(_file ? _file : "");
}

void game_menu_c::setTextBoxText(const char* _box, const wstring_c& _text) {
  text_box_c* box = static_cast<text_box_c*>(findActiveWidget("text_box_c", _box));
  if (!box) return;
  box->setText(withLineBreaks(_text));
  fitTextBoxScrollBar(*box);
}

void game_menu_c::setTextBoxString(const char* _box, int _id) { setTextBoxText(_box, menuString(_id)); }

void game_menu_c::updateScrollBar(const char* _widget) {
  gui_application_c* app = dialogOpen ? dialogApp.get() : menuApp.get();
  gui_page_c* page = app ? app->getCurrentPage() : nullptr;
  widget_c* widget = page ? page->findWidget(_widget) : nullptr;
  if (!widget) return;
  const string_c className(widget->getClassName());
  if (className == "list_box_c")
    fitListBoxScrollBar(*static_cast<list_box_c*>(widget));
  else if (className == "text_box_c")
    fitTextBoxScrollBar(*static_cast<text_box_c*>(widget));
}

int game_menu_c::getListBoxSelected(const char* _box) const {
  const list_box_c* box = static_cast<list_box_c*>(findWidget(menuApp.get(), "list_box_c", _box));
  return box ? box->getSelected() : -1;
}

void game_menu_c::setupPaski(const char* _picture1, const char* _picture2, const char* _picture3,
                             const char* _chooser) {
  const int state = getChooserState(_chooser);
  if (state < 0 || state >= BAR_PICTURES || barImages.size() < size_t(BAR_PICTURES)) return;
  const std::pair<const char*, int> pictures[] = {
      {_picture1, state}, {_picture2, BAR_PICTURES - 1 - state}, {_picture3, state}};
  for (const auto& picture : pictures)
    if (picture_box_c* box = static_cast<picture_box_c*>(findActiveWidget("picture_box_c", picture.first)))
      box->setImage(barImages[size_t(picture.second)].c_str());
}

