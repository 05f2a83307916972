#pragma once
// What the AI asks of the running level that the object services do not give: the level's
// manoeuvre library. The level state implements it and makes itself current while it exists, as
// it does with its object services.

class maneuvres_library_c;

class ai_level_c {
public:
  virtual ~ai_level_c() = default;
  // The level's manoeuvre library; null when the level has none.
  virtual maneuvres_library_c* getManeuvresLibrary() const = 0;

  // The running level; null when none.
  static ai_level_c* getCurrent() { return current_; }
  static void setCurrent(ai_level_c* _level) { current_ = _level; }

private:
  static inline ai_level_c* current_ = nullptr;
};
