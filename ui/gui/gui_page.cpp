/*
 * Keeps the widgets of one page and passes the page's events and the mouse on to them. The same
 * widgets stand in two structures: widgets_, in the order they were appended, and named_, an index
 * by name whose equal entries keep that order; appending, renaming and removing hold the two in
 * step, so a lookup by name finds the first of the list. mouseMove picks hovered_ from the list, a
 * left mouseUp clicks it, and removeWidget clears it. Preloading, showing and hiding run the
 * page's scripts through the application.
 */
#include "ui/gui/gui_page.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "render/image/shared_image.h"
#include "render/image/texture_image.h"
#include "render/renderer.h"
#include "render/resource_source.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/widget.h"

const char* const gui_page_c::PRELOAD_EVENT = "On Preload";
const char* const gui_page_c::SHOW_EVENT = "On Show";
const char* const gui_page_c::HIDE_EVENT = "On Hide";
const char* const gui_page_c::BACKGROUND_TEXTURE_NAME = "(page)";

namespace {

// Checked inside the initializer list, so that a null application throws before the constructor
// body calls addPage on it.
gui_application_c* ownerOf(gui_application_c* _application) {
  if (!_application) throw std::invalid_argument("gui_page_c: a page needs an application");
  return _application;
}

using gui_text::emptyText;

}  // namespace

gui_page_c::gui_page_c(const char* _name, gui_application_c* _application)
    : application_(ownerOf(_application)), name_(_name) {
  application_->addPage(this);
}

gui_page_c::~gui_page_c() {
  application_->removePage(this);
  // Each widget's destructor takes it out of the list.
  while (!widgets_.empty()) delete widgets_.back();
}

void gui_page_c::activate() { application_->jumpToPage(this); }

widget_c* gui_page_c::getWidget(int _index) const {
  if (_index < 0 || size_t(_index) >= widgets_.size()) return nullptr;
  return widgets_[size_t(_index)];
}

// The order number only grows and is not reused: after widgets 0, 1 and 2, removing 1 gives the
// next one 3, so comparing numbers still compares places in the list.
void gui_page_c::appendWidget(widget_c* _widget) {
  widgets_.push_back(_widget);
  // Last in the list, it goes last among those of its name.
  named_.insert(names_t::value_type(_widget->getName(), named_s{appended_++, _widget}));
}

gui_page_c::names_t::iterator gui_page_c::findNamed(const widget_c* _widget, const std::string& _name) {
  // From the last of the name: a page deletes its widgets from the end of the list.
  const std::pair<names_t::iterator, names_t::iterator> range = named_.equal_range(_name);
  for (names_t::iterator at = range.second; at != range.first;)
    if ((--at)->second.widget == _widget) return at;
  return named_.end();
}

// The widget already answers to its new name here, so its entry can only be found under _old. It
// keeps its order number: with "x" entries 0 and 2, widget 1 renamed to "x" goes between them.
void gui_page_c::renameWidget(widget_c* _widget, const std::string& _old) {
  const names_t::iterator entry = findNamed(_widget, _old);
  if (entry == named_.end()) return;
  const uint64_t order = entry->second.order;
  // Erased before the new range is taken: when only the case changes, the old entry lies in that
  // same range, and an iterator to it would be left dangling.
  named_.erase(entry);
  // Before the first of the new name that came after it in the list.
  const std::pair<names_t::iterator, names_t::iterator> range = named_.equal_range(_widget->getName());
  names_t::iterator before = range.first;
  while (before != range.second && before->second.order < order) ++before;
  named_.insert(before, names_t::value_type(_widget->getName(), named_s{order, _widget}));
}

widget_c* gui_page_c::removeWidget(widget_c* _widget) {
  if (!_widget || _widget->getPage() != this) return nullptr;
  // Searched from the back, where the page's destructor deletes, so that emptying a long list
  // finds each widget at once.
  const std::vector<widget_c*>::reverse_iterator found = std::find(widgets_.rbegin(), widgets_.rend(), _widget);
  if (found == widgets_.rend()) return nullptr;
  // A reverse iterator's base() is one past its element; stepping on first makes base() point at
  // the element itself. For the last of three widgets it gives index 2.
  widgets_.erase(std::next(found).base());
  const names_t::iterator entry = findNamed(_widget, _widget->getName());
  if (entry != named_.end()) named_.erase(entry);
  // The caller may delete the widget next, so hovered_ must not go on pointing at it.
  if (hovered_ == _widget) hovered_ = nullptr;
  return _widget;
}

widget_c* gui_page_c::findWidget(const char* _name, const char* _className) const {
  if (!_name) return nullptr;
  const std::pair<names_t::const_iterator, names_t::const_iterator> range = named_.equal_range(_name);
  for (names_t::const_iterator at = range.first; at != range.second; ++at)
    if (!_className || std::strcmp(at->second.widget->getClassName(), _className) == 0) return at->second.widget;
  return nullptr;
}

const string_c& gui_page_c::getScript(int _index) const {
  const std::map<int, string_c>::const_iterator found = scripts_.find(_index);
  return found != scripts_.end() ? found->second : emptyText();
}

void gui_page_c::setScript(int _index, const char* _text) { scripts_[_index] = _text; }

void gui_page_c::onPreload() {
  // A copy, so that the text outlives the run even if the script replaces it through setScript.
  const string_c script = getScript(SCRIPT_PRELOAD);
  application_->runEventScript(name_.c_str(), PRELOAD_EVENT, script.c_str());
}

void gui_page_c::onShow() {
  // The first mouse move after showing then enters the widget under the mouse afresh.
  hovered_ = nullptr;
  for (size_t i = 0; i < widgets_.size(); ++i) widgets_[i]->onShow();
  const string_c script = getScript(SCRIPT_SHOW);
  application_->runEventScript(name_.c_str(), SHOW_EVENT, script.c_str());
}

void gui_page_c::onHide() {
  // The script still sees the widgets as they were shown.
  const string_c script = getScript(SCRIPT_HIDE);
  application_->runEventScript(name_.c_str(), HIDE_EVENT, script.c_str());
  for (size_t i = 0; i < widgets_.size(); ++i) widgets_[i]->onHide();
  // Cleared last and without a leave event, so getHovered still answers while the hide script
  // runs.
  hovered_ = nullptr;
}

void gui_page_c::mouseMove(int _x, int _y) {
  widget_c* const previous = hovered_;
  hovered_ = nullptr;
  // Every widget gets the move; the last one hit lies on top and wins.
  for (size_t i = 0; i < widgets_.size(); ++i) {
    widget_c* widget = widgets_[i];
    if (widget->mouseMove(_x, _y)) hovered_ = widget;
  }

  if (hovered_ == previous) return;
  // Kept apart from hovered_, which removeWidget nulls when that widget leaves the list; the
  // comparison after the leave event then fails and the old pointer is not used.
  widget_c* const entered = hovered_;
  if (previous) {
    previous->playSound(widget_c::SOUND_LEAVE);
    previous->onLeave();
  }
  // A leave script may have deleted the new widget: only one still in the list enters.
  if (entered && entered == hovered_) {
    entered->playSound(widget_c::SOUND_ENTER);
    entered->onEnter();
  }
}

void gui_page_c::mouseWheel(int _notches) {
  for (size_t i = 0; i < widgets_.size(); ++i) widgets_[i]->mouseWheel(_notches);
}

void gui_page_c::mouseUp(int _button) {
  for (size_t i = 0; i < widgets_.size(); ++i) widgets_[i]->mouseUp(_button);
  if (_button == widget_c::LEFT_BUTTON && hovered_) hovered_->onClick();
}

void gui_page_c::setBackgroundImage(const char* _path) {
  // Both go first, so each early return below leaves no texture of an earlier image behind.
  backgroundTexture_.reset();
  backgroundImage_.reset();
  if (!_path || !*_path) return;

  backgroundImage_.reset(new shared_image_c(_path, 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8));
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;

  const image_c& image = backgroundImage_->getImage();
  boost::shared_ptr<texture_image_c> copy(
      new texture_image_c(image.getWidth(), image.getHeight(), image.getFormat(), false, false));
  if (copy->getLevelCount() == 0) return;  // an image the device cannot hold stays without texture
  copy->getImage(0, 0) = image;
  texture_source_c source(BACKGROUND_TEXTURE_NAME);
  source.setImage(copy);
  backgroundTexture_ = renderer->createTexture(source);
}
