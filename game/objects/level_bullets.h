#pragma once
// The gun rounds of a level as the level's simulation step drives them: one update per sub-step,
// after the objects and the script events.

class level_bullets_c {
public:
  virtual ~level_bullets_c() = default;
  // Flies every round to _gameTime, _step seconds after the last update.
  virtual void update(double _gameTime, double _step) = 0;
};
