// The script library of the pages: eleven tables through which event scripts switch pages, query
// and change the widgets of the current page by name, fill list boxes, keep registry values and
// do arithmetic, the constants the scripts pass to them, and the global `_menu` that ties the
// state to its application.
//
// Every function reads and checks its arguments first (an argument error leaves the function with
// a long jump, so nothing with a destructor may live yet), then does its work inside scriptGuard.

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>

#include <lua.hpp>

#include "foundation/fs/bad_allocation.h"
#include "foundation/math/random.h"
#include "foundation/script/script.h"
#include "foundation/script/script_binding.h"
#include "foundation/script/script_error.h"
#include "foundation/script/script_number.h"
#include "foundation/text/told_line.h"
#include "foundation/text/utf.h"
#include "render/image/shared_image.h"
#include "ui/gui/button.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/gui_page.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/picture_box.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"
#include "ui/gui/widget_texts.h"
#include "ui/gui/widget_types.h"

namespace {

constexpr const char* MENU_GLOBAL = "_menu";

// Object types reported by Page.GetObjectType.
constexpr int OBJECT_BUTTON = 0;
constexpr int OBJECT_LABEL = 1;
constexpr int OBJECT_PARAGRAPH = 2;
constexpr int OBJECT_IMAGE = 3;
constexpr int OBJECT_INPUT = 7;
constexpr int OBJECT_HOTSPOT = 8;
constexpr int OBJECT_LISTBOX = 9;
constexpr int OBJECT_PLUGIN = 40;

// Codes of Page.Navigate.
constexpr int PAGE_FIRST = 0;
constexpr int PAGE_LAST = 1;
constexpr int PAGE_NEXT = 2;
constexpr int PAGE_PREVIOUS = 3;
constexpr int PAGE_BACKWARD = 4;
constexpr int PAGE_FORWARD = 5;

// List-box item numbers in scripts count from 1; this one means all items or the last.
constexpr int LB_ALLITEMS = -1;

// Math.Random: the draw of the C library's generator scaled to [0, 1).
constexpr int RANDOM_RANGE = 32767;

// A script past its time limit is stopped on entry, before the function does any work: the hook
// that stops it runs only every few thousand instructions, and that many calls of long texts
// (a list call converts up to a widget's text) would hold the script far past its limit.
template <lua_CFunction F>
int guarded(lua_State* _state) {
  scriptStopIfDue(_state);
  return scriptGuard(_state, [_state] { return F(_state); });
}

// The application of the state: the light userdata in `_menu`, null when it holds anything else.
gui_application_c* application(lua_State* _state) {
  lua_getglobal(_state, MENU_GLOBAL);
  void* pointer = lua_islightuserdata(_state, -1) ? lua_touserdata(_state, -1) : nullptr;
  lua_pop(_state, 1);
  return static_cast<gui_application_c*>(pointer);
}

// The first top-level widget of the current page whose name equals _name ignoring case.
widget_c* findObject(lua_State* _state, const char* _name) {
  gui_application_c* app = application(_state);
  gui_page_c* page = app ? app->getCurrentPage() : nullptr;
  return page ? page->findWidget(_name) : nullptr;
}

// The named object when it is a T (or derived from it).
template <class T>
T* findObjectOf(lua_State* _state, const char* _name) {
  return dynamic_cast<T*>(findObject(_state, _name));
}

int integer(lua_State* _state, int _index) { return scriptTruncate(luaL_checknumber(_state, _index)); }

// An optional flag in Lua truth; true when absent.
bool optionalFlag(lua_State* _state, int _index) {
  return lua_gettop(_state) < _index || lua_toboolean(_state, _index) != 0;
}

void pushText(lua_State* _state, const wstring_c& _text) {
  const string_c narrow(_text);
  lua_pushlstring(_state, narrow.data(), narrow.size());
}

void setField(lua_State* _state, const char* _key, double _value) {
  lua_pushnumber(_state, _value);
  lua_setfield(_state, -2, _key);
}

// A table {1 = name, 2 = name, ...}; nothing for an empty list.
template <class F>
int pushNames(lua_State* _state, int _count, F&& _nameAt) {
  if (_count <= 0) return 0;
  lua_createtable(_state, _count, 0);
  for (int i = 0; i < _count; ++i) {
    const string_c& name = _nameAt(i);
    lua_pushlstring(_state, name.data(), name.size());
    lua_rawseti(_state, -2, i + 1);
  }
  return 1;
}

// --- Functions shared by the widget tables.

size_t leastRowLength(lua_State* _state, int _index, size_t _most);
wstring_c rowText(lua_State* _state, int _index);

// Whether the widget may still take the script's text at _index as its one text, which the widget
// converts no further than a widget's text (rowText) and counts where it is set. Once the menu's
// refusal is told, a text whose least length at 2 bytes a code unit passes what the budget has left
// and the widget holds is refused before it is converted, so that a script's loop of long texts
// costs no conversion.
bool roomForText(lua_State* _state, const widget_c& _widget, int _index) {
  if (!_widget.textRefusalTold()) return true;
  const size_t room = _widget.getTextRoom() + _widget.getTextBytes();
  return leastRowLength(_state, _index, room / sizeof(char16_t) + 1) * sizeof(char16_t) <= room;
}

int getPos(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  widget_c* widget = findObject(_state, name);
  if (!widget) return 0;
  lua_createtable(_state, 0, 2);
  setField(_state, "X", widget->getAbsoluteX());
  setField(_state, "Y", widget->getAbsoluteY());
  return 1;
}

int getSize(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  widget_c* widget = findObject(_state, name);
  if (!widget) return 0;
  lua_createtable(_state, 0, 2);
  // In doubles: the rectangle of a menu file may span more than the integers.
  setField(_state, "Width", double(widget->getRight()) - widget->getLeft());
  setField(_state, "Height", double(widget->getBottom()) - widget->getTop());
  return 1;
}

int isEnabled(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  widget_c* widget = findObject(_state, name);
  lua_pushboolean(_state, widget && widget->isEnabled());
  return 1;
}

int isVisible(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  widget_c* widget = findObject(_state, name);
  lua_pushboolean(_state, widget && widget->isVisible());
  return 1;
}

int setEnabled(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const bool flag = optionalFlag(_state, 2);
  if (widget_c* widget = findObject(_state, name)) widget->setEnabled(flag);
  return 0;
}

int setVisible(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const bool flag = optionalFlag(_state, 2);
  if (widget_c* widget = findObject(_state, name)) widget->setVisible(flag);
  return 0;
}

int setPos(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int x = integer(_state, 2);
  const int y = integer(_state, 3);
  if (widget_c* widget = findObject(_state, name)) widget->setPos(x, y);
  return 0;
}

int setSize(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int width = integer(_state, 2);
  const int height = integer(_state, 3);
  if (widget_c* widget = findObject(_state, name)) widget->setSize(width, height);
  return 0;
}

#define VO_SHARED_PLACE {"GetPos", guarded<getPos>}, {"GetSize", guarded<getSize>}, \
    {"IsEnabled", guarded<isEnabled>}, {"SetEnabled", guarded<setEnabled>}, {"SetPos", guarded<setPos>}, \
    {"SetSize", guarded<setSize>}
#define VO_SHARED_ALL VO_SHARED_PLACE, {"IsVisible", guarded<isVisible>}, {"SetVisible", guarded<setVisible>}

// --- Application.

int appExit(lua_State* _state) {
  if (gui_application_c* app = application(_state)) app->shutdown();
  return 0;
}

int appGetCurrentPage(lua_State* _state) {
  gui_application_c* app = application(_state);
  gui_page_c* page = app ? app->getCurrentPage() : nullptr;
  const string_c name = page ? page->getName() : string_c();
  lua_pushlstring(_state, name.data(), name.size());
  return 1;
}

int appGetPages(lua_State* _state) {
  gui_application_c* app = application(_state);
  if (!app) return 0;
  return pushNames(_state, app->getPageCount(), [app](int _i) -> const string_c& { return app->getPage(_i)->getName(); });
}

int appSaveValue(lua_State* _state) {
  const char* section = luaL_checkstring(_state, 1);
  const char* name = luaL_checkstring(_state, 2);
  const char* value = luaL_checkstring(_state, 3);
  if (gui_application_c* app = application(_state)) app->saveValue(section, name, value);
  return 0;
}

int appLoadValue(lua_State* _state) {
  const char* section = luaL_checkstring(_state, 1);
  const char* name = luaL_checkstring(_state, 2);
  gui_application_c* app = application(_state);
  const string_c value = app ? app->loadValue(section, name) : string_c();
  lua_pushlstring(_state, value.data(), value.size());
  return 1;
}

const luaL_Reg applicationFunctions[] = {{"Exit", guarded<appExit>},
                                         {"GetCurrentPage", guarded<appGetCurrentPage>},
                                         {"GetPages", guarded<appGetPages>},
                                         {"LoadValue", guarded<appLoadValue>},
                                         {"SaveValue", guarded<appSaveValue>},
                                         {nullptr, nullptr}};

// --- Button.

int buttonGetState(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  button_c* button = findObjectOf<button_c>(_state, name);
  lua_pushnumber(_state, !button ? -1 : button->getToggleState() ? 1 : 0);
  return 1;
}

int buttonSetState(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  // Only a state reading as the number 1 (a numeric text included) pushes; an absent state, another
  // number or a value that is no number releases.
  const bool down = scriptTruncate(lua_tonumber(_state, 2)) == 1;
  if (button_c* button = findObjectOf<button_c>(_state, name)) button->setToggleState(down);
  return 0;
}

int buttonGetText(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  button_c* button = findObjectOf<button_c>(_state, name);
  pushText(_state, button ? button->getText() : wstring_c());
  return 1;
}

int buttonSetText(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  luaL_checkstring(_state, 2);
  button_c* button = findObjectOf<button_c>(_state, name);
  if (button && roomForText(_state, *button, 2)) button->setText(rowText(_state, 2));
  return 0;
}

const luaL_Reg buttonFunctions[] = {VO_SHARED_ALL,
                                    {"GetState", guarded<buttonGetState>},
                                    {"SetState", guarded<buttonSetState>},
                                    {"GetText", guarded<buttonGetText>},
                                    {"SetText", guarded<buttonSetText>},
                                    {nullptr, nullptr}};

const luaL_Reg hotspotFunctions[] = {VO_SHARED_PLACE, {nullptr, nullptr}};

// --- Image.

int imageGetFilename(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  picture_box_c* box = findObjectOf<picture_box_c>(_state, name);
  const std::string file = box ? box->getFilename() : std::string();
  lua_pushlstring(_state, file.data(), file.size());
  return 1;
}

int imageLoad(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const char* file = luaL_checkstring(_state, 2);
  if (picture_box_c* box = findObjectOf<picture_box_c>(_state, name)) box->setImage(file);
  return 0;
}

int imageGetOpacity(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  picture_box_c* box = findObjectOf<picture_box_c>(_state, name);
  lua_pushnumber(_state, box ? double(box->getOpacity()) * 100.0 : -1.0);
  return 1;
}

int imageSetOpacity(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const double percent = luaL_optnumber(_state, 2, 100.0);
  if (picture_box_c* box = findObjectOf<picture_box_c>(_state, name))
    box->setOpacity(float(std::min(1.0, std::max(0.0, percent * 0.01))));
  return 0;
}

int imageGetFileInfo(lua_State* _state) {
  const char* file = luaL_checkstring(_state, 1);
  // A file that cannot be read gives the cache's placeholder, which is reported like any image.
  const shared_image_c image(file);
  lua_createtable(_state, 0, 3);
  setField(_state, "Width", image.getImage().getWidth());
  setField(_state, "Height", image.getImage().getHeight());
  setField(_state, "BitDepth", image.getImage().getBitsPerPixel());
  return 1;
}

const luaL_Reg imageFunctions[] = {VO_SHARED_ALL,
                                   {"GetFileInfo", guarded<imageGetFileInfo>},
                                   {"GetFilename", guarded<imageGetFilename>},
                                   {"GetOpacity", guarded<imageGetOpacity>},
                                   {"SetOpacity", guarded<imageSetOpacity>},
                                   {"Load", guarded<imageLoad>},
                                   {nullptr, nullptr}};

// --- Label, Paragraph, Input: the text of their own class.

template <class T>
int getTextOf(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  T* widget = findObjectOf<T>(_state, name);
  pushText(_state, widget ? widget->getText() : wstring_c());
  return 1;
}

template <class T>
int setTextOf(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  luaL_checkstring(_state, 2);
  T* widget = findObjectOf<T>(_state, name);
  if (widget && roomForText(_state, *widget, 2)) widget->setText(rowText(_state, 2));
  return 0;
}

const luaL_Reg labelFunctions[] = {VO_SHARED_ALL,
                                   {"GetText", guarded<getTextOf<label_c>>},
                                   {"SetText", guarded<setTextOf<label_c>>},
                                   {nullptr, nullptr}};
const luaL_Reg paragraphFunctions[] = {VO_SHARED_ALL,
                                       {"GetText", guarded<getTextOf<text_box_c>>},
                                       {"SetText", guarded<setTextOf<text_box_c>>},
                                       {nullptr, nullptr}};
const luaL_Reg inputFunctions[] = {VO_SHARED_ALL,
                                   {"GetText", guarded<getTextOf<edit_box_c>>},
                                   {"SetText", guarded<setTextOf<edit_box_c>>},
                                   {nullptr, nullptr}};

// --- Math: the standard functions under capitalised names, and the C library's generator.

template <double (*F)(double)>
int unaryMath(lua_State* _state) {
  lua_pushnumber(_state, F(luaL_checknumber(_state, 1)));
  return 1;
}

template <double (*F)(double, double)>
int binaryMath(lua_State* _state) {
  const double a = luaL_checknumber(_state, 1);
  lua_pushnumber(_state, F(a, luaL_checknumber(_state, 2)));
  return 1;
}

double absolute(double _x) { return std::fabs(_x); }
double sine(double _x) { return std::sin(_x); }
double cosine(double _x) { return std::cos(_x); }
double tangent(double _x) { return std::tan(_x); }
double arcSine(double _x) { return std::asin(_x); }
double arcCosine(double _x) { return std::acos(_x); }
double arcTangent(double _x) { return std::atan(_x); }
double arcTangent2(double _y, double _x) { return std::atan2(_y, _x); }
double ceiling(double _x) { return std::ceil(_x); }
double flooring(double _x) { return std::floor(_x); }
double remainderOf(double _a, double _b) { return std::fmod(_a, _b); }
double squareRoot(double _x) { return std::sqrt(_x); }
double naturalLog(double _x) { return std::log(_x); }
double log10Of(double _x) { return std::log10(_x); }
double exponential(double _x) { return std::exp(_x); }
double power(double _x, double _y) { return std::pow(_x, _y); }
// As the standard library does: degrees divide by the radians of a degree, radians multiply.
constexpr double RADIANS_PER_DEGREE = M_PI / 180.0;
double toDegrees(double _x) { return _x / RADIANS_PER_DEGREE; }
double toRadians(double _x) { return _x * RADIANS_PER_DEGREE; }

int mathFrexp(lua_State* _state) {
  int exponent = 0;
  lua_pushnumber(_state, std::frexp(luaL_checknumber(_state, 1), &exponent));
  lua_pushnumber(_state, exponent);
  return 2;
}

int mathLdexp(lua_State* _state) {
  const double mantissa = luaL_checknumber(_state, 1);
  lua_pushnumber(_state, std::ldexp(mantissa, integer(_state, 2)));
  return 1;
}

template <bool Greater>
int extreme(lua_State* _state) {
  const int count = lua_gettop(_state);
  double best = luaL_checknumber(_state, 1);
  for (int i = 2; i <= count; ++i) {
    const double value = luaL_checknumber(_state, i);
    if (Greater ? value > best : value < best) best = value;
  }
  lua_pushnumber(_state, best);
  return 1;
}

int mathRandom(lua_State* _state) {
  const double r = double(globalRand15().next() % RANDOM_RANGE) / double(RANDOM_RANGE);
  switch (lua_gettop(_state)) {
    case 0:
      lua_pushnumber(_state, r);
      return 1;
    case 1: {
      const int upper = integer(_state, 1);
      luaL_argcheck(_state, upper >= 1, 1, "interval is empty");
      lua_pushnumber(_state, std::floor(r * upper) + 1);
      return 1;
    }
    case 2: {
      const int lower = integer(_state, 1);
      const int upper = integer(_state, 2);
      luaL_argcheck(_state, lower <= upper, 2, "interval is empty");
      lua_pushnumber(_state, std::floor(r * (double(upper) - lower + 1)) + lower);
      return 1;
    }
    default:
      return luaL_error(_state, "wrong number of arguments");
  }
}

int mathRandomSeed(lua_State* _state) {
  globalRand15().seed(uint32_t(integer(_state, 1)));
  return 0;
}

const luaL_Reg mathFunctions[] = {{"Abs", guarded<unaryMath<absolute>>},
                                  {"Sin", guarded<unaryMath<sine>>},
                                  {"Cos", guarded<unaryMath<cosine>>},
                                  {"Tan", guarded<unaryMath<tangent>>},
                                  {"Asin", guarded<unaryMath<arcSine>>},
                                  {"Acos", guarded<unaryMath<arcCosine>>},
                                  {"Atan", guarded<unaryMath<arcTangent>>},
                                  {"Atan2", guarded<binaryMath<arcTangent2>>},
                                  {"Ceil", guarded<unaryMath<ceiling>>},
                                  {"Floor", guarded<unaryMath<flooring>>},
                                  {"Mod", guarded<binaryMath<remainderOf>>},
                                  {"Frexp", guarded<mathFrexp>},
                                  {"Ldexp", guarded<mathLdexp>},
                                  {"Sqrt", guarded<unaryMath<squareRoot>>},
                                  {"Min", guarded<extreme<false>>},
                                  {"Max", guarded<extreme<true>>},
                                  {"Log", guarded<unaryMath<naturalLog>>},
                                  {"Log10", guarded<unaryMath<log10Of>>},
                                  {"Exp", guarded<unaryMath<exponential>>},
                                  {"Deg", guarded<unaryMath<toDegrees>>},
                                  {"Pow", guarded<binaryMath<power>>},
                                  {"Rad", guarded<unaryMath<toRadians>>},
                                  {"Random", guarded<mathRandom>},
                                  {"RandomSeed", guarded<mathRandomSeed>},
                                  {nullptr, nullptr}};

// --- Page.

int pageClickObject(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  if (widget_c* widget = findObject(_state, name)) widget->onClick();
  return 0;
}

int pageEnumerateObjects(lua_State* _state) {
  gui_application_c* app = application(_state);
  gui_page_c* page = app ? app->getCurrentPage() : nullptr;
  if (!page) return 0;
  return pushNames(_state, page->getWidgetCount(),
                   [page](int _i) -> const string_c& { return page->getWidget(_i)->getName(); });
}

int pageGetObjectType(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  static const struct {
    const char* id;
    int type;
  } types[] = {{"BTTN", OBJECT_BUTTON}, {"LABL", OBJECT_LABEL}, {"TEXT", OBJECT_PARAGRAPH}, {"PCTR", OBJECT_IMAGE},
               {"EDIT", OBJECT_INPUT},  {"LIST", OBJECT_LISTBOX}, {"SLDR", OBJECT_PLUGIN}};
  int type = OBJECT_HOTSPOT;
  if (widget_c* widget = findObject(_state, name))
    for (const auto& t : types)
      if (widget->getTypeId() == makeWidgetTypeId(t.id)) type = t.type;
  lua_pushnumber(_state, type);
  return 1;
}

int pageJump(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  gui_application_c* app = application(_state);
  for (int i = 0; app && i < app->getPageCount(); ++i) {
    gui_page_c* page = app->getPage(i);
    if (page && equalsNoCase(page->getName(), name)) {
      app->jumpToPage(page);
      break;
    }
  }
  return 0;
}

int pageNavigate(lua_State* _state) {
  const int code = integer(_state, 1);
  gui_application_c* app = application(_state);
  if (!app) return 0;
  const int count = app->getPageCount();
  int current = -1;
  for (int i = 0; i < count; ++i)
    if (app->getPage(i) == app->getCurrentPage()) current = i;
  int target = -1;
  switch (code) {
    case PAGE_FIRST:
      if (count > 0 && current != 0) target = 0;
      break;
    case PAGE_LAST:
      if (count > 0 && current != count - 1) target = count - 1;
      break;
    case PAGE_NEXT:
      if (count >= 2 && current >= 0 && current < count - 1) target = current + 1;
      break;
    case PAGE_PREVIOUS:
      if (count >= 2 && current > 0) target = current - 1;
      break;
    case PAGE_BACKWARD:
      app->goBack();
      break;
    case PAGE_FORWARD:
      app->goForward();
      break;
    default:
      break;
  }
  if (target >= 0) app->jumpToPage(app->getPage(target));
  return 0;
}

const luaL_Reg pageFunctions[] = {{"ClickObject", guarded<pageClickObject>},
                                  {"EnumerateObjects", guarded<pageEnumerateObjects>},
                                  {"GetObjectType", guarded<pageGetObjectType>},
                                  {"Jump", guarded<pageJump>},
                                  {"Navigate", guarded<pageNavigate>},
                                  {nullptr, nullptr}};

// --- Slider.

int sliderGetRange(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  slider_c* slider = findObjectOf<slider_c>(_state, name);
  if (!slider) return 0;
  lua_createtable(_state, 0, 2);
  setField(_state, "Minimum", slider->getMinimum());
  setField(_state, "Maximum", slider->getMaximum());
  return 1;
}

int sliderSetRange(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int minimum = integer(_state, 2);
  const int maximum = integer(_state, 3);
  if (slider_c* slider = findObjectOf<slider_c>(_state, name)) {
    // Stored as given: no check, no event, the thumb stays.
    slider->setMinimum(minimum);
    slider->setMaximum(maximum);
  }
  return 0;
}

int sliderGetPos(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  slider_c* slider = findObjectOf<slider_c>(_state, name);
  lua_pushnumber(_state, slider ? slider->getPosition() : 0);
  return 1;
}

int sliderSetPos(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int value = integer(_state, 2);
  if (slider_c* slider = findObjectOf<slider_c>(_state, name)) slider->setPosition(value);
  return 0;
}

const luaL_Reg sliderFunctions[] = {{"GetRange", guarded<sliderGetRange>},
                                    {"SetRange", guarded<sliderSetRange>},
                                    {"GetSliderPos", guarded<sliderGetPos>},
                                    {"SetSliderPos", guarded<sliderSetPos>},
                                    {nullptr, nullptr}};

// --- ListBox. Item numbers count from 1; the list box's own indices from 0.

// The list box's index of an item number (numbers below every index stay out of range).
int zeroBased(int _number) { return _number > INT_MIN ? _number - 1 : INT_MIN; }

// The index of an item number where -1 means the last item.
int itemIndex(const list_box_c& _box, int _number) {
  return _number == LB_ALLITEMS ? _box.getItemCount() - 1 : zeroBased(_number);
}

// A row past list_box_c::MAX_ITEMS: one line for each list box, naming the script that asked. A row
// past the menu's byte budget the list box has told itself.
void tellListFull(lua_State* _state, const char* _function, list_box_c& _box) {
  if (_box.getItemCount() < list_box_c::MAX_ITEMS || !_box.firstRefusal()) return;
  const std::string script = scriptCallerName(_state);
  const std::string call = std::string("ListBox.") + _function;
  menuRefusalLines().tell(formatString(list_box_c::TOO_MANY_ITEMS, script.empty() ? "a menu script" : toldText(script).c_str(),
                                   call.c_str(), toldText(_box.getName()).c_str(), list_box_c::MAX_ITEMS));
}

// At least the UTF-16 code units a row keeps of the text at _index (up to its first zero byte, at
// most a widget's text): a cut keeps a widget's text less one only where a four-byte sequence made
// a pair. Counted without a conversion (leastUtf16Units), so that a row the menu's budget refuses
// costs a script's loop none; once the budget's refusal has been told, the count stops (within
// 4096 bytes) once it passes _most, the units the budget has room for.
size_t leastRowLength(lua_State* _state, int _index, size_t _most) {
  size_t bytes = 0;
  const char* text = lua_tolstring(_state, _index, &bytes);
  if (!text) return 0;
  bool pairs = false;
  const size_t units = leastUtf16Units(text, strnlen(text, bytes), std::min(gui_text::MAX_WIDGET_TEXT, _most), &pairs);
  return std::min(units, gui_text::MAX_WIDGET_TEXT - (pairs ? 1 : 0));
}

// The script's text at _index as far as a row keeps it: only the first bytes that can make a
// widget's text are converted (a code point takes at most 4 bytes and gives at least one unit, so
// 4 x (MAX_WIDGET_TEXT + 2) bytes hold more whole code points than a row keeps), so a text of
// millions of letters costs a row no more than a widget's text. The row cuts the rest.
wstring_c rowText(lua_State* _state, int _index) {
  size_t bytes = 0;
  const char* text = lua_tolstring(_state, _index, &bytes);
  if (!text) return wstring_c();
  constexpr size_t most = 4 * (gui_text::MAX_WIDGET_TEXT + 2);
  return wstring_c(std::string(text, strnlen(text, std::min(bytes, most))));
}

// Whether the list box may still take a row of the script's text at _text and datum at _data.
bool roomForRow(lua_State* _state, list_box_c& _box, int _text, int _data) {
  if (_box.getItemCount() >= list_box_c::MAX_ITEMS) return true;
  // Until the first refusal is told the texts are counted whole, so that its line gives the row's size.
  const size_t most = _box.rowRefusalTold() ? _box.getRowRoom() / sizeof(char16_t) + 1 : SIZE_MAX;
  return _box.hasRoomFor(leastRowLength(_state, _text, most),
                         lua_isnoneornil(_state, _data) ? 0 : leastRowLength(_state, _data, most));
}

// Whether the row at _index may still take the script's text (or datum) at _text as far as its
// least length shows: a longer one must fit the growth in the menu's budget, told as for a row.
bool roomForChange(lua_State* _state, list_box_c& _box, int _index, bool _data, int _text) {
  if (_index < 0 || _index >= _box.getItemCount()) return true;
  const size_t kept = _box.getItemLength(_index, _data);
  const size_t least =
      leastRowLength(_state, _text, _box.rowRefusalTold() ? kept + _box.getRowRoom() / sizeof(char16_t) + 1 : SIZE_MAX);
  return least <= kept || _box.hasRoomForGrowth((least - kept) * sizeof(char16_t));
}

int listAddItem(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  luaL_checkstring(_state, 2);
  luaL_optstring(_state, 3, "");
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  if (box && roomForRow(_state, *box, 2, 3) &&
      !box->addItem(rowText(_state, 2).c_str(), rowText(_state, 3).c_str()))
    tellListFull(_state, "AddItem", *box);
  lua_pushnumber(_state, box ? box->getItemCount() : -1);
  return 1;
}

int listInsertItem(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int number = integer(_state, 2);
  luaL_checkstring(_state, 3);
  luaL_optstring(_state, 4, "");
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  if (!box) {
    lua_pushnumber(_state, -1);
    return 1;
  }
  if (!roomForRow(_state, *box, 3, 4)) {
    lua_pushnumber(_state, number == LB_ALLITEMS ? box->getItemCount()
                                                 : std::min(std::max(number, 1), box->getItemCount()));
    return 1;
  }
  if (number == LB_ALLITEMS) {
    if (!box->addItem(rowText(_state, 3).c_str(), rowText(_state, 4).c_str()))
      tellListFull(_state, "InsertItem", *box);
    lua_pushnumber(_state, box->getItemCount());
    return 1;
  }
  if (!box->insertItem(zeroBased(number), rowText(_state, 3).c_str(),
                       rowText(_state, 4).c_str()))
    tellListFull(_state, "InsertItem", *box);
  lua_pushnumber(_state, std::min(std::max(number, 1), box->getItemCount()));
  return 1;
}

int listDeleteItem(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int number = integer(_state, 2);
  if (list_box_c* box = findObjectOf<list_box_c>(_state, name)) {
    if (number == LB_ALLITEMS)
      box->clear();
    else
      box->deleteItem(zeroBased(number));
  }
  return 0;
}

int listGetCount(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  lua_pushnumber(_state, box ? box->getItemCount() : -1);
  return 1;
}

template <bool Data>
int listGetItem(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int number = integer(_state, 2);
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  if (!box) {
    lua_pushliteral(_state, "");
    return 1;
  }
  const int index = itemIndex(*box, number);
  pushText(_state, Data ? box->getItemData(index) : box->getItemText(index));
  return 1;
}

template <bool Data>
int listSetItem(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int number = integer(_state, 2);
  luaL_checkstring(_state, 3);
  if (list_box_c* box = findObjectOf<list_box_c>(_state, name)) {
    const int index = itemIndex(*box, number);
    // A missing row takes nothing: its text is neither counted nor converted.
    if (index < 0 || index >= box->getItemCount() || !roomForChange(_state, *box, index, Data, 3)) return 0;
    if (Data)
      box->setItemData(index, rowText(_state, 3).c_str());
    else
      box->setItemText(index, rowText(_state, 3).c_str());
  }
  return 0;
}

int listSelectItem(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int number = integer(_state, 2);
  if (list_box_c* box = findObjectOf<list_box_c>(_state, name)) box->select(number == LB_ALLITEMS ? -1 : zeroBased(number));
  return 0;
}

int listDeselectItem(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int number = integer(_state, 2);
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  if (box && (number == LB_ALLITEMS || number == box->getSelected() + 1)) box->select(-1);
  return 0;
}

int listIsItemSelected(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  const int number = integer(_state, 2);
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  lua_pushboolean(_state, box && number == box->getSelected() + 1);
  return 1;
}

int listGetSelected(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  if (!box || !box->isSelectionValid()) return 0;
  lua_createtable(_state, 1, 0);
  lua_pushnumber(_state, box->getSelected() + 1);
  lua_rawseti(_state, -2, 1);
  return 1;
}

int listGetSelectedCount(lua_State* _state) {
  const char* name = luaL_checkstring(_state, 1);
  list_box_c* box = findObjectOf<list_box_c>(_state, name);
  lua_pushnumber(_state, !box ? -1 : box->isSelectionValid() ? 1 : 0);
  return 1;
}

const luaL_Reg listBoxFunctions[] = {VO_SHARED_ALL,
                                     {"AddItem", guarded<listAddItem>},
                                     {"DeleteItem", guarded<listDeleteItem>},
                                     {"DeselectItem", guarded<listDeselectItem>},
                                     {"GetCount", guarded<listGetCount>},
                                     {"GetItemData", guarded<listGetItem<true>>},
                                     {"GetItemText", guarded<listGetItem<false>>},
                                     {"GetSelected", guarded<listGetSelected>},
                                     {"GetSelectedCount", guarded<listGetSelectedCount>},
                                     {"InsertItem", guarded<listInsertItem>},
                                     {"IsItemSelected", guarded<listIsItemSelected>},
                                     {"SelectItem", guarded<listSelectItem>},
                                     {"SetItemData", guarded<listSetItem<true>>},
                                     {"SetItemText", guarded<listSetItem<false>>},
                                     {nullptr, nullptr}};

#undef VO_SHARED_ALL
#undef VO_SHARED_PLACE

// --- Registration.

struct library_s {
  const char* name;
  const luaL_Reg* functions;
};

const library_s libraries[] = {{"Application", applicationFunctions}, {"Button", buttonFunctions},
                               {"Hotspot", hotspotFunctions},         {"Image", imageFunctions},
                               {"Label", labelFunctions},             {"Math", mathFunctions},
                               {"Page", pageFunctions},               {"Slider", sliderFunctions},
                               {"Paragraph", paragraphFunctions},     {"ListBox", listBoxFunctions},
                               {"Input", inputFunctions}};

const struct {
  const char* name;
  int value;
} constants[] = {{"BTN_UP", 0},
                 {"BTN_DOWN", 1},
                 {"OBJECT_BUTTON", OBJECT_BUTTON},
                 {"OBJECT_LABEL", OBJECT_LABEL},
                 {"OBJECT_PARAGRAPH", OBJECT_PARAGRAPH},
                 {"OBJECT_IMAGE", OBJECT_IMAGE},
                 {"OBJECT_INPUT", OBJECT_INPUT},
                 {"OBJECT_HOTSPOT", OBJECT_HOTSPOT},
                 {"OBJECT_LISTBOX", OBJECT_LISTBOX},
                 {"OBJECT_PLUGIN", OBJECT_PLUGIN},
                 {"PAGE_FIRST", PAGE_FIRST},
                 {"PAGE_LAST", PAGE_LAST},
                 {"PAGE_NEXT", PAGE_NEXT},
                 {"PAGE_PREVIOUS", PAGE_PREVIOUS},
                 {"PAGE_BACKWARD", PAGE_BACKWARD},
                 {"PAGE_FORWARD", PAGE_FORWARD},
                 {"LB_ALLITEMS", LB_ALLITEMS},
                 {"LB_BYTEXT", 0},
                 {"LB_BYDATA", 1},
                 {"LB_BYTEXTDATA", 2}};

int registerAll(lua_State* _state) {
  void* app = lua_touserdata(_state, 1);
  for (const library_s& library : libraries) {
    luaL_register(_state, library.name, library.functions);
    lua_pop(_state, 1);
  }
  lua_getglobal(_state, "Math");
  lua_getfield(_state, -1, "Pow");
  lua_setglobal(_state, "__pow");
  lua_pop(_state, 1);
  lua_pushlightuserdata(_state, app);
  lua_setglobal(_state, MENU_GLOBAL);
  for (const auto& constant : constants) {
    lua_pushnumber(_state, constant.value);
    lua_setglobal(_state, constant.name);
  }
  return 0;
}

}  // namespace

void registerGuiLibraries(lua_State* _state, gui_application_c* _application) {
  if (!_state) return;
  const int status = lua_cpcall(_state, registerAll, _application);
  if (status != 0) scriptThrowError(_state, status);
}
