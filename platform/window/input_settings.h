#pragma once
// The desktop's input settings that controls follow: how soon and how fast a held key repeats,
// how many lines a wheel notch scrolls, how fast a caret blinks. SDL offers none of them, so the
// system's query reports each one unreadable and callers keep their own defaults. Tests install
// a query that answers what they give it.

#include <optional>

class input_settings_c {
public:
  virtual ~input_settings_c() = default;

  // Each query writes the value and returns true, or returns false and leaves it alone when the
  // system does not tell.
  // The keyboard repeat delay setting, 0 (shortest) to 3 (longest).
  virtual bool getKeyboardDelay(int& _delay) const;
  // The keyboard repeat speed setting, 0 (slowest) to 31 (fastest).
  virtual bool getKeyboardSpeed(int& _speed) const;
  // Lines scrolled by one wheel notch.
  virtual bool getWheelScrollLines(int& _lines) const;
  // The caret blink time in milliseconds.
  virtual bool getCaretBlinkTime(int& _milliseconds) const;

  // The query in use: the one installed, else the system's.
  static const input_settings_c& get();
  // Installs a query (null: the system's again). The query must outlive its installation.
  static void install(const input_settings_c* _query);
};

// A query that answers the values it holds; an empty value is unreadable.
class fake_input_settings_c : public input_settings_c {
public:
  std::optional<int> keyboardDelay;
  std::optional<int> keyboardSpeed;
  std::optional<int> wheelScrollLines;
  std::optional<int> caretBlinkTime;

  bool getKeyboardDelay(int& _delay) const override { return answer(keyboardDelay, _delay); }
  bool getKeyboardSpeed(int& _speed) const override { return answer(keyboardSpeed, _speed); }
  bool getWheelScrollLines(int& _lines) const override { return answer(wheelScrollLines, _lines); }
  bool getCaretBlinkTime(int& _milliseconds) const override { return answer(caretBlinkTime, _milliseconds); }

private:
  static bool answer(const std::optional<int>& _held, int& _value) {
    if (!_held) return false;
    _value = *_held;
    return true;
  }
};

// Installs a query for the lifetime of this object, then puts back the one before.
class input_settings_scope_c {
public:
  explicit input_settings_scope_c(const input_settings_c& _query);
  ~input_settings_scope_c();
  input_settings_scope_c(const input_settings_scope_c&) = delete;
  input_settings_scope_c& operator=(const input_settings_scope_c&) = delete;

private:
  const input_settings_c* previous_;
};
