/*
 * Keeps the menus' three kinds of log line and does the byte accounting for widget texts. Charges
 * that share a budget add to one total; hold asks fits first, so a refused size changes nothing. A
 * move hands over budget and bytes together, and the first refusal told sets a flag that silences
 * later ones on that budget.
 */
#include "ui/gui/widget_texts.h"

#include <algorithm>
#include <iostream>

#include "foundation/text/string.h"
#include "foundation/text/told_line.h"

told_lines_c& menuLogLines() {
  static told_lines_c lines("menu", std::clog);
  return lines;
}

told_lines_c& menuRefusalLines() {
  static told_lines_c lines("menu refusals", std::clog, [] {
    told_lines_c::rules_s rules;
    rules.once = false;
    return rules;
  }());
  return lines;
}

told_lines_c& menuScriptErrorLines() {
  static told_lines_c lines("menu script errors", std::clog);
  return lines;
}

namespace gui_text {

text_charge_c::text_charge_c(text_charge_c&& _other) noexcept
    : budget_(std::move(_other.budget_)), bytes_(_other.bytes_) {
  _other.bytes_ = 0;
}

text_charge_c& text_charge_c::operator=(text_charge_c&& _other) noexcept {
  if (this != &_other) {
    // Gives the bytes held so far back to the old budget before its pointer is replaced; later
    // they could no longer be subtracted there.
    hold(0);
    budget_ = std::move(_other.budget_);
    bytes_ = _other.bytes_;
    _other.bytes_ = 0;
  }
  return *this;
}

bool text_charge_c::fits(size_t _bytes) const {
  if (_bytes <= bytes_) return true;
  if (!budget_) return false;
  const size_t more = _bytes - bytes_;
  // Subtracting from the limit keeps the unsigned sum from overflowing. With 16777000 held,
  // growing from 100 to 400 bytes needs 300 more; 16777216 - 300 = 16776916 is below what is held,
  // so it is refused.
  return more <= MAX_MENU_TEXT_BYTES && budget_->held <= MAX_MENU_TEXT_BYTES - more;
}

bool text_charge_c::hold(size_t _bytes) {
  if (!fits(_bytes)) return false;
  if (budget_) budget_->held = budget_->held - std::min(bytes_, budget_->held) + _bytes;
  bytes_ = _bytes;
  return true;
}

size_t text_charge_c::getRoom() const {
  return budget_ ? MAX_MENU_TEXT_BYTES - std::min(budget_->held, MAX_MENU_TEXT_BYTES) : 0;
}

void text_charge_c::tellRefusal(const std::string& _file, const char* _kind, const std::string& _name,
                                const char* _item, size_t _bytes) const {
  if (!budget_ || budget_->refusalTold) return;
  budget_->refusalTold = true;
  menuRefusalLines().tell(formatString(MENU_TEXTS_FULL, _file.empty() ? "a menu" : toldText(_file).c_str(), _kind,
                                   toldText(_name).c_str(), _item, _bytes, budget_->held, MAX_MENU_TEXT_BYTES));
}

}  // namespace gui_text
