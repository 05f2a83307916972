#pragma once
// The bytes the texts of one menu's widgets take together: every text a widget keeps (a label's, a
// button's, a text box's with its laid-out lines, an edit box's, the rows of a list box, the texts
// of the choosers driven by an edit box) is charged to the budget of the menu it belongs to,
// whichever way it came (the menu file, a menu script, the menu controller with a line of
// "strings.txt"). A text that would pass the budget is not taken, told once for the menu.

#include <cstddef>
#include <memory>
#include <string>

class told_lines_c;

// The menus' lines on the log stream (a text refused or cut, a font or file not loaded, a refusal
// of a script's call): one kind of told line (foundation/text/told_line.h), each line once and a
// few a second; the names a script or a menu file handed them cut with toldText where they are
// made.
told_lines_c& menuLogLines();
// The menus' refusals that are told once until something resets them (a menu's budget, a list
// box's, the intermission data's): told each time they are said, a few a second.
told_lines_c& menuRefusalLines();
// A menu script's error (the interpreter's message, which holds the script's own text): its own
// kind of told line on the log stream, each message once and a few a second.
told_lines_c& menuScriptErrorLines();

namespace gui_text {

// The bytes the widget texts of one menu may take together. The shipped menus' texts, list rows and
// choosers take some hundred kilobytes; 16 MiB holds 127 widget texts of 65536 characters.
constexpr size_t MAX_MENU_TEXT_BYTES = size_t(16) << 20;
// The one line of a refused text (the menu file, what the widget is, its name, "a text" or "a row",
// the bytes refused, the bytes held, the budget).
constexpr const char* MENU_TEXTS_FULL =
    "%s: the %s \"%s\" does not take %s of %zu bytes: the widgets of the menu already hold %zu of the %zu bytes "
    "their texts may take";

// One menu's budget: what its widgets hold and whether its refusal was told. Shared by the widgets
// and the choosers, so that what they give back when they go after the menu is counted right.
struct text_budget_s {
  size_t held = 0;
  bool refusalTold = false;
};

// What one holder of texts (a widget, a chooser) holds of its menu's budget; given back when it
// goes. Without a budget (one moved from) it holds nothing and takes nothing.
class text_charge_c {
public:
  text_charge_c() = default;
  explicit text_charge_c(std::shared_ptr<text_budget_s> _budget) : budget_(std::move(_budget)) {}
  text_charge_c(text_charge_c&& _other) noexcept;
  text_charge_c& operator=(text_charge_c&& _other) noexcept;
  ~text_charge_c() { hold(0); }
  text_charge_c(const text_charge_c&) = delete;
  text_charge_c& operator=(const text_charge_c&) = delete;

  size_t getBytes() const { return bytes_; }
  bool hasBudget() const { return budget_ != nullptr; }
  // Whether what is held may become _bytes: always when it does not grow.
  bool fits(size_t _bytes) const;
  // Holds _bytes from now on when they fit (true); false, with nothing changed, when not.
  bool hold(size_t _bytes);
  // The bytes the budget has left.
  size_t getRoom() const;
  bool refusalTold() const { return budget_ && budget_->refusalTold; }
  // Tells a refusal once for the budget, as MENU_TEXTS_FULL on the log stream: the menu file (a menu
  // when empty), what the holder is (_kind) and its name, what it did not take (_item) and its bytes.
  void tellRefusal(const std::string& _file, const char* _kind, const std::string& _name, const char* _item,
                   size_t _bytes) const;

private:
  std::shared_ptr<text_budget_s> budget_;
  size_t bytes_ = 0;
};

}  // namespace gui_text
