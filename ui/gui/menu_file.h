#pragma once
// The XML menu file: one GUI application with its names, page size, pages, the widgets of every
// page with their looks and event scripts, music, interface sounds, application scripts, font
// files and the default slider skin. The root element is "menu"; every value is the text of a
// child element, which counts only when its first node is text, and the first of several
// elements of one name counts, except for the repeated "page", "widget", "item", "tab_stop" and
// the application's "font". Numbers are read in the "C" locale; a text without a number reads
// as 0. Booleans are integers (so "true" reads as false). Texts that widgets show are UTF-8 in
// the file.

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/text/string.h"

class TiXmlElement;
class color_c;
class font_source_c;
class gui_application_c;

// The largest menu file read: a larger one is refused from its size, before any of it is read,
// with MENU_FILE_TOO_LARGE (the file, its bytes) as its error.
constexpr uint64_t MAX_MENU_FILE_BYTES = uint64_t(32) << 20;
constexpr const char* MENU_FILE_TOO_LARGE =
    "%s: the menu file holds %lld bytes, more than the 33554432 a menu file may have; it is not read";
// A widget's text past gui_text::MAX_WIDGET_TEXT keeps its start, told once for the file on the
// log stream with MENU_TEXT_CUT (the file, the widget's kind as the file names it and its name): the
// first widget of the file with such a text is named.
constexpr const char* MENU_TEXT_CUT =
    "%s: the %s \"%s\" has a text longer than the 65536 characters a widget may show; it is cut there (and so "
    "is any other such text of the file)";

// Reads the file through the current file system and builds a new application, not started,
// with every page and widget in file order. Null when the file cannot be read (its error goes to
// the log stream), when the parser refuses it (the line
// "[file: \"<path>\", row: <row>, column: <column>] <description>" goes to the log stream) and,
// silently, when the root element is not "menu". A parser fault without a place of its own (the
// text ends inside an element) is reported at the end of the text. With _error, that line (or the
// file error's message) is written there instead of the log, for the caller to report.
std::unique_ptr<gui_application_c> loadMenuFile(const char* _path, std::string* _error = nullptr);

// The first child element _name of _parent as a font: "name" (text), "size" (real), "scale"
// (vector: width and height scale), "bold", "italic" and "scalable" (booleans) fill the fields
// they are present for. False, with the font untouched, when there is no such element.
bool readMenuFont(const char* _name, const TiXmlElement* _parent, font_source_c& _font);
// The first child element _name as a vector of "x" and "y" reals; a missing component keeps the
// value the caller put in. False, untouched, when there is no such element.
bool readMenuVector(const char* _name, const TiXmlElement* _parent, float& _x, float& _y);
// The first child element _name as a colour of "r", "g" and "b" reals; a missing component
// becomes 0. False, untouched, when there is no such element.
bool readMenuColor(const char* _name, const TiXmlElement* _parent, color_c& _color);

// UTF-8 to UTF-16 (surrogate pairs above U+FFFF), up to the first malformed or truncated
// sequence.
wstring_c utf8ToWide(const std::string& _text);
