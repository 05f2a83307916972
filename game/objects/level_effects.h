#pragma once
// The visual effects of a level as the level state and the objects drive them: instances started
// from a definition, moved, and stopped by uid.

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class game_object_c;
class sfx_def_c;
class vfx_def_c;

class level_effects_c {
public:
  virtual ~level_effects_c() = default;
  // Starts an instance of _def (its transformation places it), attached to _parent when given;
  // returns its uid, 0 when none was started.
  virtual int startVisual(const vfx_def_c& _def, game_object_c* _parent) = 0;
  // Moves the running instance _uid to _transform, with _velocity and attached to _parent when
  // they are given; an unknown uid does nothing.
  virtual void playVisual(int _uid, const mat4x3_c& _transform, const vec3_c* _velocity, game_object_c* _parent) = 0;
  // Stops the instance _uid, at once or letting it finish; an unknown uid does nothing.
  virtual void stopVisual(int _uid, bool _letFinish) = 0;

  // The cache of ready instances that bodies fill for their blow-up effects. The plain versions
  // hold nothing and start nothing.
  // Whether an instance of a definition equal to _def is held ready.
  virtual bool hasCached(const vfx_def_c& _def) const { return false; }
  // Makes _count instances of _def ready.
  virtual void precache(const vfx_def_c& _def, int _count) {}
  // Hands out a ready instance equal to _def (making one more when none is free) under a new uid,
  // or _uid when not 0; returns the uid, 0 when nothing could be made.
  virtual int takeCached(const vfx_def_c& _def, int _uid = 0) { return 0; }
  // Starts a sound of _def at its placement, attached to _parent when given, with _gain; returns
  // its uid, 0 when nothing started.
  virtual int startSound(const sfx_def_c& _def, game_object_c* _parent, float _gain) { return 0; }
  // 0 once the sound _uid has ended (its uid is no longer known), not 0 while it exists.
  virtual int getSoundState(int _uid) const { return 0; }

  // Takes the running sounds' sources off the application's sound environment before the
  // application deletes it (a change of the sound settings); the plain version has none.
  virtual void releaseSounds() {}
};
