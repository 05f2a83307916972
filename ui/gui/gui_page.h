#pragma once
// One screen of a GUI application: named top-level widgets over an optional background image,
// the widget under the mouse with its enter and leave events, and the scripts run when the page
// is about to be shown, is shown and is hidden.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/string.h"

class gui_application_c;
class shared_image_c;
class texture_res_c;
class widget_c;

class gui_page_c {
public:
  // Script indices and their event names "On Preload", "On Show", "On Hide".
  enum script_e { SCRIPT_PRELOAD = 0, SCRIPT_SHOW = 1, SCRIPT_HIDE = 2 };
  static const char* const PRELOAD_EVENT;
  static const char* const SHOW_EVENT;
  static const char* const HIDE_EVENT;
  // The name of the background's texture source: "(page)".
  static const char* const BACKGROUND_TEXTURE_NAME;

  // Joins the application, which makes it current when it has none. A null name is empty; a
  // null application throws std::invalid_argument.
  gui_page_c(const char* _name, gui_application_c* _application);
  // Leaves the application, then deletes its widgets. The application deletes the pages it
  // holds; a page taken out with removePage belongs to the caller and must go before the
  // application does.
  ~gui_page_c();
  gui_page_c(const gui_page_c&) = delete;
  gui_page_c& operator=(const gui_page_c&) = delete;

  gui_application_c* getApplication() const { return application_; }
  const string_c& getName() const { return name_; }
  void setName(const char* _name) { name_ = _name; }

  // Makes this the application's current page.
  void activate();

  int getWidgetCount() const { return int(widgets_.size()); }
  // The widget at that place of the list; null for an index outside it.
  widget_c* getWidget(int _index) const;
  // Takes a widget of this page out of the list (forgetting it as hovered); null for a null
  // widget, one of another page or one that is not in the list.
  widget_c* removeWidget(widget_c* _widget);
  // The first widget of the list whose name equals _name ignoring case (as equalsNoCase) and, when
  // _className is given, whose class name is exactly that; null when none. Found through an index
  // of the names, so that a script naming widgets one after another on a page of thousands costs
  // no scan of the list each time.
  widget_c* findWidget(const char* _name, const char* _className = nullptr) const;
  // The top-level widget under the mouse; null when none.
  widget_c* getHovered() const { return hovered_; }

  // Scripts; a missing index reads as empty text.
  const string_c& getScript(int _index) const;
  void setScript(int _index, const char* _text);

  // Page events.
  void onPreload();
  void onShow();
  void onHide();

  // Input in screen pixels, passed on by the application.
  void mouseMove(int _x, int _y);
  void mouseWheel(int _notches);
  void mouseUp(int _button);

  // The background: an image of the shared cache and, with a renderer, its texture "(page)".
  // A null or empty path drops both.
  void setBackgroundImage(const char* _path);
  const shared_image_c* getBackgroundImage() const { return backgroundImage_.get(); }
  texture_res_c* getBackgroundTexture() const { return backgroundTexture_.get(); }

private:
  friend class widget_c;

  // Called by a new top-level widget.
  void appendWidget(widget_c* _widget);
  // Called by a top-level widget named anew: its name was _old.
  void renameWidget(widget_c* _widget, const std::string& _old);

  // The widgets of the list by name ignoring case. Each keeps the count of widgets appended before
  // it, its place in the list's order (a widget is only ever appended), and those of one name stand
  // in that order: the first is the one a lookup finds.
  struct named_s {
    uint64_t order;
    widget_c* widget;
  };
  typedef std::multimap<std::string, named_s, nocase_less_c> names_t;
  // The index entry of _widget under _name; end() when it has none.
  names_t::iterator findNamed(const widget_c* _widget, const std::string& _name);

  gui_application_c* application_;
  string_c name_;
  std::unique_ptr<shared_image_c> backgroundImage_;
  boost::shared_ptr<texture_res_c> backgroundTexture_;
  std::vector<widget_c*> widgets_;
  names_t named_;
  uint64_t appended_ = 0;
  widget_c* hovered_ = nullptr;
  std::map<int, string_c> scripts_;
};
