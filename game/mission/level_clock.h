#pragma once
// The game clock of a running level: game time follows the real clock from an origin, minus the
// real time it swallowed (pauses, long frames) plus an offset restored from a save. A frame is cut
// into physics sub-steps of at most the sub-step length.

class level_clock_c {
public:
  // A frame advances game time by at most this; the rest of a longer frame is swallowed.
  static constexpr double MAX_FRAME_STEP = 0.2;
  // A frame shorter than this runs no simulation.
  static constexpr double MIN_FRAME_STEP = 0.005;
  // The first ticks advance game time by this each, whatever the real frame time.
  static constexpr int FIRST_TICKS = 4;
  static constexpr double FIRST_TICK_STEP = 0.01;
  // The picture fades in over this much game time and to black over the last END_FADE seconds.
  static constexpr double FADE_IN_TIME = 0.25;
  static constexpr double END_FADE = 2.0;

  struct frame_s {
    double clock = 0.0;     // the clock reading of the frame (after caps and pauses)
    double step = 0.0;      // game time the frame advances
    int subSteps = 1;
    double subStep = 0.0;   // step / subSteps
    bool tooShort = false;  // no simulation this frame
  };

  void reset();

  // The first ticks (_tickCount 1 to FIRST_TICKS) put the origin so that game time reads
  // _tickCount x FIRST_TICK_STEP. Returns whether the tick was one of them.
  bool startTick(int _tickCount, double _now);
  // Reads the clock for the frame at real time _now and plans its sub-steps.
  frame_s plan(double _now);
  // One sub-step of _length seconds.
  void advance(double _length)
  {
    gameTime += _length;
    step = _length;
  }
  // The clock part of pausing: resuming stamps the origin when it was never set and lets the
  // next frame swallow the paused time.
  void setPaused(bool _paused, double _now);
  bool isFrozen() const { return paused || cameraAnimation; }

  // The sub-step length: 0 turns sub-stepping off (one sub-step a frame).
  void setSubStepLength(double _length) { subStepLength = _length > 0.0 ? _length : 0.0; }

  // The screen brightness of the frame: a fade to black over the last END_FADE seconds before
  // _endTime (when set), -1 on the first tick, a fade-in while the clock is under FADE_IN_TIME.
  float brightness(int _tickCount, double _clock, double _endTime) const;

  double clockOrigin = 0.0;
  double gameTime = 0.0;
  double step = 0.0;
  bool resumePending = false;
  bool paused = false;
  bool cameraAnimation = false;
  double swallowedTime = 0.0;
  double timeOffset = 0.0;
  double subStepLength = 0.0;
};
