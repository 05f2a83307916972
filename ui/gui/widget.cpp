/*
 * Implements the widget tree: ownership, hover tracking, event passing and rectangle arithmetic. A
 * widget enters its parent's or page's list when constructed and leaves it when destroyed, so the
 * lists hold the ownership and deletion keeps them current. Mouse moves set hovered_ at each
 * level, and later button events act on that stored child. Scripts run from these handlers can
 * change the tree, which is why removal also clears hovered_ and the loops go by index. Edges are
 * stored relative to the parent, and absolute ones are summed on demand.
 */
#include "ui/gui/widget.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"

const char* const widget_c::ENTER_EVENT = "On Enter";
const char* const widget_c::LEAVE_EVENT = "On Leave";
const char* const widget_c::CLICK_EVENT = "On Click";

namespace {

// Menu files may hold any 32-bit edges; sums of them saturate instead of overflowing.
int saturate(int64_t _value) {
  // Both bounds are applied in 64 bits before the cast, so 2147483648 becomes 2147483647 instead
  // of wrapping to a negative edge.
  return int(std::min<int64_t>(std::max<int64_t>(_value, std::numeric_limits<int>::min()),
                               std::numeric_limits<int>::max()));
}

// Runs in the constructors' initialiser lists, so a missing page throws before texts_ goes through
// page_ and before the widget is in a list.
gui_page_c* pageOf(gui_page_c* _page, widget_c* _parent) {
  // A child lives on its parent's page, whatever page was named.
  gui_page_c* page = _parent ? _parent->getPage() : _page;
  if (!page) throw std::invalid_argument("widget_c: a widget needs a page");
  return page;
}

using gui_text::emptyText;

}  // namespace

widget_c::widget_c(const char* _name, gui_page_c* _page, widget_c* _parent)
    : page_(pageOf(_page, _parent)),
      parent_(_parent),
      name_(_name),
      texts_(page_->getApplication()->getWidgetTexts()) {
  attach();
}

// The hovered child is not copied, and texts_ starts a charge of its own instead of taking over
// the source's bytes.
widget_c::widget_c(const widget_c& _source, gui_page_c* _page, widget_c* _parent)
    : page_(pageOf(_page, _parent)),
      parent_(_parent),
      name_(_source.name_),
      enabled_(_source.enabled_),
      visible_(_source.visible_),
      opacity_(_source.opacity_),
      left_(_source.left_),
      top_(_source.top_),
      right_(_source.right_),
      bottom_(_source.bottom_),
      scripts_(_source.scripts_),
      texts_(page_->getApplication()->getWidgetTexts()) {
  std::copy(_source.sounds_, _source.sounds_ + SOUND_COUNT, sounds_);
  // The source's list is copied first: the new parent may be the source or one of its children.
  const std::vector<widget_c*> sourceChildren = _source.children_;
  try {
    // The virtual clone keeps each child's own type, and the copy appends itself to this widget
    // through attach, which preserves the order.
    for (widget_c* child : sourceChildren) child->clone(page_, this);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the children cloned
    // so far are deleted here.
    deleteChildren();
    throw;
  }
  // Attaching last means a failed copy leaves the parent's or page's list untouched.
  attach();
}

// The widget is unlinked before its children go. They are deleted in the body because each child's
// destructor calls back into removeChild, which needs children_ and hovered_ still alive.
widget_c::~widget_c() {
  if (parent_) {
    parent_->removeChild(this);
  } else {
    page_->removeWidget(this);
  }
  deleteChildren();
}

void widget_c::setName(const char* _name) {
  // The old name is copied first because the page needs it after name_ has been overwritten.
  const std::string old = name_;
  name_ = _name;
  if (!parent_) page_->renameWidget(this, old);
}

void widget_c::attach() {
  if (parent_) {
    parent_->children_.push_back(this);
  } else {
    page_->appendWidget(this);
  }
}

void widget_c::removeChild(widget_c* _child) {
  children_.erase(std::remove(children_.begin(), children_.end(), _child), children_.end());
  // Without this, mouseUp and mouseDown would call into a deleted child, and mouseMove could not
  // tell that the child about to be entered is gone.
  if (hovered_ == _child) hovered_ = nullptr;
}

void widget_c::deleteChildren() {
  // Each child's destructor takes it out of the list.
  while (!children_.empty()) delete children_.back();
}

const char* widget_c::getClassName() const { return "widget_c"; }

uint32_t widget_c::getTypeId() const { return makeWidgetTypeId("WDGT"); }

// A derived class has to override this to keep its type, since copying a parent clones its
// children through it.
widget_c* widget_c::clone(gui_page_c* _page, widget_c* _parent) const { return new widget_c(*this, _page, _parent); }

void widget_c::setRect(int _left, int _top, int _right, int _bottom) {
  left_ = _left;
  top_ = _top;
  // setRect(10, 0, 5, 20) stores a right edge of 10, so the width is 0.
  right_ = std::max(_left, _right);
  bottom_ = std::max(_top, _bottom);
}

void widget_c::onShow() {
  hovered_ = nullptr;
  // The size is read anew on each pass and no iterator is held, so a handler that changes the list
  // does not invalidate the loop.
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->onShow();
}

void widget_c::onHide() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->onHide();
  hovered_ = nullptr;
}

void widget_c::onEnter() { runEvent(EVENT_ENTER, ENTER_EVENT); }

void widget_c::onLeave() { runEvent(EVENT_LEAVE, LEAVE_EVENT); }

void widget_c::onClick() { runEvent(EVENT_CLICK, CLICK_EVENT); }

void widget_c::runEvent(int _index, const char* _event) {
  if (!isActive()) return;
  const string_c& script = getScript(_index);
  if (script.empty()) return;
  // The script may change this widget's scripts: run a copy.
  const string_c text = script;
  getApplication()->runEventScript(name_.c_str(), _event, text.c_str());
}

void widget_c::toPage(int& _x, int& _y) const { getApplication()->screenToPage(_x, _y); }

// hovered_ is cleared and found afresh on each move, then compared with the previous child. If
// this widget is missed or inactive the result is null, so the previous child is left.
bool widget_c::mouseMove(int _x, int _y) {
  widget_c* const previous = hovered_;
  hovered_ = nullptr;
  bool hit = false;

  int px = _x, py = _y;
  toPage(px, py);
  if (isActive() && px >= getAbsoluteX() && px < getAbsoluteRight() && py >= getAbsoluteY() &&
      py < getAbsoluteBottom()) {
    hit = true;
    // Every child gets the move; the last one hit lies on top and wins.
    for (size_t i = 0; i < children_.size(); ++i) {
      widget_c* child = children_[i];
      // Children receive the original screen point, not px and py, because each converts it
      // itself.
      if (child->mouseMove(_x, _y)) hovered_ = child;
    }
  }

  if (hovered_ == previous) return hit;
  widget_c* const entered = hovered_;
  if (previous) {
    // Leave comes before enter, so when the mouse crosses from one child to another the old
    // child's script runs first.
    previous->playSound(SOUND_LEAVE);
    previous->onLeave();
  }
  // A leave script may have deleted the new child: only a child still in the list enters.
  if (entered && entered == hovered_) {
    entered->playSound(SOUND_ENTER);
    entered->onEnter();
  }
  return hit;
}

void widget_c::mouseWheel(int _notches) {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->mouseWheel(_notches);
}

// Children are served first, so a click reaches the innermost hovered widget before its ancestors.
// hovered_ is read after the loop because a script run there may have deleted that child. The
// press is not remembered: the child hovered at release gets the click.
void widget_c::mouseUp(int _button) {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->mouseUp(_button);
  if (_button == LEFT_BUTTON && hovered_) hovered_->onClick();
}

void widget_c::mouseDown(int _button) {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->mouseDown(_button);
  if (_button == LEFT_BUTTON && hovered_) hovered_->playSound(SOUND_CLICK);
}

void widget_c::keyUp(int _key) {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->keyUp(_key);
}

void widget_c::keyDown(const key_down_t& _key) {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->keyDown(_key);
}

void widget_c::charInput(char16_t _character) {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->charInput(_character);
}

void widget_c::update() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->update();
}

void widget_c::draw() {
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->draw();
}

gui_application_c* widget_c::getApplication() const { return page_->getApplication(); }

widget_c* widget_c::getChild(int _index) const {
  // The negative test comes first, since the cast would turn -1 into a huge index.
  if (_index < 0 || size_t(_index) >= children_.size()) return nullptr;
  return children_[size_t(_index)];
}

bool widget_c::isHovered() const { return (parent_ ? parent_->hovered_ : page_->getHovered()) == this; }

bool widget_c::isEnabled() const {
  for (const widget_c* w = this; w; w = w->parent_)
    if (!w->enabled_) return false;
  return true;
}

bool widget_c::isVisible() const {
  for (const widget_c* w = this; w; w = w->parent_)
    if (!w->visible_) return false;
  return true;
}

float widget_c::getOpacity() const { return parent_ ? opacity_ * parent_->getOpacity() : opacity_; }

// Edges of -2000000000 and 2000000000 are 4000000000 apart, which saturates to 2147483647.
int widget_c::getWidth() const { return saturate(int64_t(right_) - left_); }

int widget_c::getHeight() const { return saturate(int64_t(bottom_) - top_); }

int widget_c::getAbsoluteX() const {
  // Saturating only the final sum lets large offsets of opposite sign cancel out along the chain.
  int64_t x = 0;
  for (const widget_c* w = this; w; w = w->parent_) x += w->left_;
  return saturate(x);
}

int widget_c::getAbsoluteY() const {
  int64_t y = 0;
  for (const widget_c* w = this; w; w = w->parent_) y += w->top_;
  return saturate(y);
}

int widget_c::getAbsoluteRight() const {
  // right_ is relative to the parent, so the parent's position is added and not the widget's own.
  // Parent at 100, left 10 and right 60 give 160, with the widget starting at 110.
  return parent_ ? saturate(int64_t(parent_->getAbsoluteX()) + right_) : right_;
}

int widget_c::getAbsoluteBottom() const {
  return parent_ ? saturate(int64_t(parent_->getAbsoluteY()) + bottom_) : bottom_;
}

void widget_c::setPos(int _x, int _y) {
  // The size is read before setRect replaces the edges it is computed from.
  setRect(_x, _y, saturate(int64_t(_x) + getWidth()), saturate(int64_t(_y) + getHeight()));
}

void widget_c::setSize(int _width, int _height) {
  setRect(left_, top_, saturate(int64_t(left_) + _width), saturate(int64_t(top_) + _height));
}

const string_c& widget_c::getScript(int _index) const {
  // find, unlike operator[], adds no entry for an index that was only asked about.
  const std::map<int, string_c>::const_iterator found = scripts_.find(_index);
  return found != scripts_.end() ? found->second : emptyText();
}

void widget_c::setScript(int _index, const char* _text) { scripts_[_index] = _text; }

void widget_c::setSoundFlag(int _index, bool _on) {
  if (_index >= 0 && _index < SOUND_COUNT) sounds_[_index] = _on;
}

bool widget_c::getSoundFlag(int _index) const { return _index >= 0 && _index < SOUND_COUNT && sounds_[_index]; }

void widget_c::playSound(int _index) const {
  if (!getSoundFlag(_index) || !isActive()) return;
  getApplication()->playSound(_index);
}

// _bytes is the new total for the widget, not an addition to what it holds.
bool widget_c::textsFit(size_t _bytes, const char* _kind, const char* _item, size_t _itemBytes) {
  if (texts_.fits(_bytes)) return true;
  texts_.tellRefusal(getApplication()->getFileName(), _kind, name_, _item, _itemBytes);
  return false;
}

bool widget_c::holdTexts(size_t _bytes, const char* _kind, const char* _item, size_t _itemBytes) {
  // hold is reached only when the total fits, so a refusal leaves the charge as it was.
  return textsFit(_bytes, _kind, _item, _itemBytes) && texts_.hold(_bytes);
}

bool widget_c::keepText(wstring_c& _kept, const wstring_c& _text, const char* _kind) {
  // A text of 70000 units is cut to 65536, or 131072 bytes, and one unit less if the cut would
  // split a surrogate pair. The budget is settled before _kept changes.
  const size_t length = gui_text::widgetTextLength(_text.data(), _text.size());
  const size_t bytes = length * sizeof(char16_t);
  if (!holdTexts(bytes, _kind, "a text", bytes)) return false;
  // A string of its own length, made afresh: a copy into the old one would keep its room.
  _kept = wstring_c(_text.data(), length);
  return true;
}
