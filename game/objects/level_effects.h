#pragma once
// The visual and sound effects of a level as the level state and the objects drive them:
// instances started from a definition, moved, and stopped by uid. The level's effects manager
// implements it; the plain sound and update calls do nothing.

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

#include <istream>
#include <ostream>
#include <string>

class entity_c;
class game_object_c;
class sfx_def_c;
class vfx_def_c;

class level_effects_c {
public:
  virtual ~level_effects_c() = default;
  // Starts an instance of _def (its transformation places it), attached to _parent when given;
  // returns its uid, 0 when none was started.
  virtual int startVisual(const vfx_def_c& _def, game_object_c* _parent) = 0;
  // startVisual for the level's script, held apart from the game's own effects (unattached).
  virtual int startScriptVisual(const vfx_def_c& _def) { return startVisual(_def, nullptr); }
  // Makes an instance of _def under _uid (0: the next uid) without playing it; with _force the
  // range and view tests are skipped. Returns its uid, 0 when none was made.
  virtual int createVisual(const vfx_def_c& /*_def*/, bool /*_force*/, int /*_uid*/) { return 0; }
  // Moves the running instance _uid to _transform, with _velocity and attached to _parent when
  // they are given; an unknown uid does nothing.
  virtual void playVisual(int _uid, const mat4x3_c& _transform, const vec3_c* _velocity, game_object_c* _parent) = 0;
  // Stops the instance _uid, at once or letting it finish; an unknown uid does nothing.
  virtual void stopVisual(int _uid, bool _letFinish) = 0;
  // Hangs the instance _uid under the scene node _parent (which must be in a container), taking
  // the node's world matrix, and starts it when it has not started; callers stop it first. A null
  // parent or an unknown uid does nothing.
  virtual void attachVisual(int /*_uid*/, entity_c* /*_parent*/) {}

  // The cache of ready instances that bodies fill for their blow-up effects. The plain versions
  // hold nothing and start nothing.
  // Whether an instance of a definition equal to _def is held ready.
  virtual bool hasCached(const vfx_def_c& _def) const { return false; }
  // Makes _count instances of _def ready; whether any was made.
  virtual bool precache(const vfx_def_c& _def, int _count) { return false; }
  // Hands out a ready instance equal to _def (making one more when none is free) under a new uid,
  // or _uid when not 0; returns the uid, 0 when nothing could be made.
  virtual int takeCached(const vfx_def_c& _def, int _uid = 0) { return 0; }
  // Hands out a ready instance of the definition named _name (any letter case) under a new uid;
  // 0 when none is ready.
  virtual int takeCachedByName(const std::string& /*_name*/) { return 0; }
  // 0 once the sound _uid has ended (its uid is no longer known), not 0 while it exists.
  virtual int getSoundState(int _uid) const { return 0; }

  // Creates and plays a sound instance of _def under _uid (0: the next uid) with its gain scaled
  // by _volume; returns its uid, 0 when none was made.
  virtual int startSound(const sfx_def_c& /*_def*/, int /*_uid*/, float /*_volume*/) { return 0; }
  // startSound (next uid, full volume) for the level's script, held apart from the game's own.
  virtual int startScriptSound(const sfx_def_c& _def) { return startSound(_def, 0, 1.0f); }
  // Makes a sound instance of _def under _uid (0: the next uid) without playing it; with _force the
  // range and repeat tests are skipped. Returns its uid, 0 when none was made.
  virtual int createSound(const sfx_def_c& /*_def*/, bool /*_force*/, int /*_uid*/) { return 0; }
  // Places the sound _uid (when _placement is given), sets its volume and starts it when it has
  // not started; an unknown uid does nothing.
  virtual void playSound(int /*_uid*/, const mat4x3_c* /*_placement*/, float /*_volume*/) {}
  // Stops the sound _uid (deleting it when it deletes itself on stopping).
  virtual void stopSound(int /*_uid*/) {}
  // Deletes the sound _uid whatever it is doing.
  virtual void removeSound(int /*_uid*/) {}

  // Stops and forgets the instance _uid; an unknown uid does nothing.
  virtual void removeVisual(int /*_uid*/) {}

  // Runs the effects once per frame.
  virtual void update() {}
  // Takes the running sounds' sources off the application's sound environment before the
  // application deletes it (a change of the sound settings); they are made again when needed.
  virtual void releaseSounds() {}

  // The effects' share of a saved level ("fx.txt"); the plain versions write and read nothing.
  virtual void save(std::ostream& /*_out*/) const {}
  virtual void load(std::istream& /*_in*/) {}
};
