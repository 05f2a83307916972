/*
 * Answers input setting queries through one process-wide pointer, which selects the installed
 * query or, while null, the built-in one that reports each setting unreadable.
 */
#include "platform/window/input_settings.h"

namespace {

const input_settings_c systemQuery;
const input_settings_c* installed = nullptr;

}  // namespace

// SDL has no query for any of these settings.
bool input_settings_c::getKeyboardDelay(int&) const { return false; }
bool input_settings_c::getKeyboardSpeed(int&) const { return false; }
bool input_settings_c::getWheelScrollLines(int&) const { return false; }
bool input_settings_c::getCaretBlinkTime(int&) const { return false; }

const input_settings_c& input_settings_c::get() { return installed ? *installed : systemQuery; }

void input_settings_c::install(const input_settings_c* _query) { installed = _query; }

// The initializer saves the old pointer before the body replaces it, so scopes can nest but must
// end in reverse order.
input_settings_scope_c::input_settings_scope_c(const input_settings_c& _query) : previous_(installed) {
  input_settings_c::install(&_query);
}

input_settings_scope_c::~input_settings_scope_c() { input_settings_c::install(previous_); }
