/*
 * Measures each frame's real time against gameTime, which plan leaves unchanged and advance moves
 * as the caller runs the planned sub-steps.
 */
#include "game/mission/level_clock.h"

#include <algorithm>

#include "app/object/app_object.h"

void level_clock_c::reset() { *this = level_clock_c(); }

bool level_clock_c::startTick(int _tickCount, double _now)
{
  if (_tickCount > FIRST_TICKS) return false;
  clockOrigin = _now - _tickCount * FIRST_TICK_STEP;
  return true;
}

level_clock_c::frame_s level_clock_c::plan(double _now)
{
  frame_s frame;
  double t = _now - clockOrigin - swallowedTime + timeOffset;
  if (!isFrozen()) {
    const double dt = t - gameTime;
    if (resumePending) {
      // The time spent paused is swallowed whole.
      resumePending = false;
      // Nothing is swallowed while frozen, so dt spans the whole pause and this frame's step
      // becomes 0.
      swallowedTime += dt;
      t = gameTime;
    } else if (dt > MAX_FRAME_STEP) {
      // A 0.5 s gap swallows 0.3 and advances 0.2, so later readings continue from the capped
      // time.
      swallowedTime += dt - MAX_FRAME_STEP;
      t = gameTime + MAX_FRAME_STEP;
    } else if (dt < MIN_FRAME_STEP) {
      // Nothing is swallowed here, so while gameTime stays put the short gap counts toward the
      // next frame.
      frame.tooShort = true;
    }
  } else {
    t = gameTime;
  }
  frame.clock = t;
  frame.step = t - gameTime;
  if (subStepLength != 0.0) frame.subSteps = std::max(1, app_c::countPhysicsSubSteps(frame.step, 1.0 / subStepLength));
  frame.subStep = frame.step / frame.subSteps;
  return frame;
}

void level_clock_c::setPaused(bool _paused, double _now)
{
  if (!_paused && paused) {
    if (clockOrigin == 0.0) clockOrigin = _now;
    resumePending = true;
  }
  paused = _paused;
}

float level_clock_c::brightness(int _tickCount, double _clock, double _endTime) const
{
  if (_endTime != 0.0) {
    // With 0.5 s left the result is -0.75; past the end the clamp holds it at -1.
    const double left = std::clamp(_endTime - gameTime, 0.0, END_FADE);
    return float(left * (1.0 / END_FADE) - 1.0);
  }
  if (_tickCount <= 1) return -1.0f;
  if (_clock < FADE_IN_TIME) return float(_clock * (1.0 / FADE_IN_TIME) - 1.0);
  return 0.0f;
}
