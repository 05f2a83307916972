#pragma once
// The visual effects of a level as the level state and the objects drive them: instances started
// from a definition, moved, and stopped by uid.

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class game_object_c;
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
  // Stops and forgets the instance _uid; an unknown uid does nothing.
  virtual void removeVisual(int /*_uid*/) {}
  // Stops the sound instance _uid; an unknown uid does nothing.
  virtual void stopSound(int /*_uid*/) {}
  // Takes the running sounds' sources off the application's sound environment before the
  // application deletes it (a change of the sound settings); the plain version has none.
  virtual void releaseSounds() {}
};
