#pragma once
// The effects manager of a level: every running visual and sound effect by uid (one counter for
// both, from FIRST_UID), the visual and sound definitions of the level's effect list, a pool of
// visual effects prepared ahead of use, and the names of the one-shot sounds started in the last
// ONE_SHOT_GAP seconds, so that the same sound is not started twice at once.
//
// A visual instance owns a scene entity loaded from its effect file; while it runs the entity is
// in the level scene (or under a parent entity), follows the time since the start, may drift,
// fades out over FADE_TIME when stopped with finish, and an aggregate entity throws its parts as
// physics debris that splash where they cross the water plane. A sound instance owns a positional
// sound source handed to the application's sound environment. Both are culled by their cut
// distance from the camera of view 0.

#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text/string.h"
#include "game/mission/fx/fx_level.h"
#include "game/mission/once_line.h"
#include "game/objects/effect_defs.h"
#include "game/objects/level_effects.h"

class entity_c;
class null_object_c;
class rigid_body_c;
class save_archive_c;
class script_c;
class shape_c;
class sound_source_c;

// One running or cached visual effect: a copy of its definition plus its run-time state.
class vfx_instance_c : public vfx_def_c {
public:
  explicit vfx_instance_c(const vfx_def_c& _def);
  // The debris must have been unloaded (the manager does so); the entity is deleted.
  ~vfx_instance_c();
  vfx_instance_c(const vfx_instance_c&) = delete;
  vfx_instance_c& operator=(const vfx_instance_c&) = delete;

  bool isStarted() const { return start_time != -1.0; }

  std::unique_ptr<null_object_c> entity;
  double start_time = -1.0;
  double stop_time = -1.0;
  // One body per debris piece, each with one box shape; owned.
  std::vector<rigid_body_c*> debris_bodies;
  std::vector<shape_c*> debris_shapes;
  // The last known position of each body, in the same order.
  std::vector<vec3_c> debris_positions;
  bool precached = false;
  // The particles of the entity's emitters, counted among the live ones until it goes.
  uint64_t particles = 0;
  // Started by the level's script (or splashed by such an effect): counted against
  // MAX_SCRIPT_VISUALS rather than the game's own MAX_VISUALS.
  bool by_script = false;
};

// One sound effect: a copy of its definition plus its source.
class sfx_instance_c : public sfx_def_c {
public:
  explicit sfx_instance_c(const sfx_def_c& _def);
  ~sfx_instance_c();
  sfx_instance_c(const sfx_instance_c&) = delete;
  sfx_instance_c& operator=(const sfx_instance_c&) = delete;

  bool isStarted() const { return start_time != -1.0; }

  // Null after the level let its sources go for a sound-system change, until it is needed again.
  std::unique_ptr<sound_source_c> source;
  double start_time = -1.0;
  bool in_name_map = false;
  // The gain factor of the last play, kept for a source made again.
  float volume = 1.0f;
  // Started by the level's script: counted against MAX_SCRIPT_SOUNDS.
  bool by_script = false;
};

class fx_manager_c : public level_effects_c {
public:
  static constexpr int FIRST_UID = 10;
  // A one-shot sound of a file started less than this long ago keeps the file from starting again.
  static constexpr double ONE_SHOT_GAP = 0.08;
  // A visual stopped with finish fades out over this long.
  static constexpr double FADE_TIME = 1.0;
  // The lifetime of a water splash.
  static constexpr float SPLASH_TIME = 4.0f;
  // The category of debris colliders.
  static constexpr uint32_t DEBRIS_CATEGORY = 0x800;
  // Velocities whose squared length is at most this do not move an effect.
  static constexpr float DRIFT_THRESHOLD = 0.01f;
  // The smallest size that sets a debris piece's launch impulse.
  static constexpr float MIN_DEBRIS_SIZE = 10.0f;
  // The save stream's name and its words.
  static constexpr const char* STREAM_NAME = "fx.txt";
  static constexpr const char* VFX_WORD = "VFX";
  static constexpr const char* SFX_WORD = "SFX";
  static constexpr const char* NEXT_UID_WORD = "NEXT_FX_UID";
  static constexpr const char* CACHE_WORD = "CACHE";
  // The log line of a saved instance whose uid is already taken (followed by the uid).
  static constexpr const char* DUPLICATE_UID_TEXT = "fx: skipped a saved effect under a uid in use: ";
  // A level holds at most this many visual effects of its own, running and pooled together (its
  // units, their blow-ups, a save): one more is not made, with one line per level naming the
  // effect file (TOO_MANY_VISUALS_TEXT, the file and the bound).
  static constexpr size_t MAX_VISUALS = 2048;
  static constexpr const char* TOO_MANY_VISUALS_TEXT =
      "fx: \"%s\" is not started: the level already holds %zu visual effects, the most it keeps";
  // The visual effects the level's script starts (and the splashes of their debris) are held
  // apart, at most MAX_SCRIPT_VISUALS running at once, so that a script flooding effects never
  // takes the room of the units' explosions and hits; one more is not started (0 to the script),
  // with one line per level naming the file.
  static constexpr size_t MAX_SCRIPT_VISUALS = 1024;
  // The visual effects of the machine hold at most MAX_LIVE_PARTICLES particles in their emitters
  // at once (the shipped effects have 12 to 40 each, 122880 at the bounds of effects above); an
  // effect whose particles would pass it runs without them, with one line per level naming its
  // file (TOO_MANY_PARTICLES_TEXT: the file, its particles, those live and the bound).
  static constexpr uint64_t MAX_LIVE_PARTICLES = 262144;
  static constexpr const char* TOO_MANY_PARTICLES_TEXT =
      "fx: \"%s\" emits none of its %llu particles: the effects already hold %llu of the %llu particles live at once";
  static uint64_t countLiveParticles();
  static constexpr const char* TOO_MANY_SCRIPT_VISUALS_TEXT =
      "fx: \"%s\" is not started: the level's script already runs %zu visual effects, the most it may";
  // The same for the sound effects the level's script starts, at most MAX_SCRIPT_SOUNDS at once
  // (ended sounds that are not deleted on ending still count until the script removes them).
  static constexpr size_t MAX_SCRIPT_SOUNDS = 256;
  static constexpr const char* TOO_MANY_SCRIPT_SOUNDS_TEXT =
      "fx: sound \"%s\" is not started: the level's script already holds %zu sound effects, the most it may";

  explicit fx_manager_c(std::unique_ptr<fx_level_c> _level);
  ~fx_manager_c() override;
  fx_manager_c(const fx_manager_c&) = delete;
  fx_manager_c& operator=(const fx_manager_c&) = delete;

  // --- Visual effects (a uid of 0 takes the next uid).
  // The new instance's uid, or 0 when nothing was made (no effect file, culled unless forced, the
  // uid in use, or MAX_VISUALS held). A missing effect file throws as the object-stream loader does.
  int createVisual(const vfx_def_c& _def, bool _force, int _uid) override;
  // Places the instance (every argument may be null) and starts it unless it has started; one
  // out of range or view is removed (unload_on_finish) or kept unstarted.
  void playVisual(int _uid, const mat4x3_c* _transform, const vec3_c* _velocity, const vec3_c* _aux,
                  const vec3_c* _carrierVelocity);
  // createVisual without force, then playVisual without placement.
  int startVisual(const vfx_def_c& _def, int _uid);
  // Puts the instance under _parent (which must be in a container) and starts it when it has not
  // started and is in range and view.
  void attachVisual(int _uid, entity_c* _parent) override;
  void stopVisual(int _uid, bool _finish) override;
  void removeVisual(int _uid) override;
  bool precache(const vfx_def_c& _def, int _count) override;
  bool hasCached(const vfx_def_c& _def) const override;
  // A free pool instance equal to _def (one more is made when none is free) under _uid, or the
  // next uid when 0; 0 when nothing could be made or _uid is in use.
  int takeCached(const vfx_def_c& _def, int _uid = 0) override;
  int takeCachedByName(const std::string& _name) override;

  // --- Sound effects.
  int createSound(const sfx_def_c& _def, bool _force, int _uid) override;
  void playSound(int _uid, const mat4x3_c* _placement, float _volume) override;
  int startSound(const sfx_def_c& _def, int _uid, float _volume) override;
  void stopSound(int _uid) override;
  void removeSound(int _uid) override;
  // 0: no such instance, 1: not started, 2: started.
  int getSoundState(int _uid) const override;

  // --- The whole manager.
  // Replaces the definitions and the pool with the lists of the script state (either name may
  // be null).
  void loadDefinitions(script_c& _script, const char* _visualList, const char* _soundList);
  void update() override;
  void fx_save(std::ostream& _out) const;
  void fx_load(std::istream& _in);
  void save(std::ostream& _out) const override { fx_save(_out); }
  void load(std::istream& _in) override { fx_load(_in); }
  // The same through the STREAM_NAME entry of a save archive (a missing entry throws the
  // archive's load error).
  void fx_save(save_archive_c& _archive) const;
  void fx_load(save_archive_c& _archive);
  // Deletes every instance, the definitions and the pool; the next uid becomes FIRST_UID.
  void clear();
  void releaseSounds() override;

  // --- level_effects_c (objects and the level state).
  int startVisual(const vfx_def_c& _def, game_object_c* _parent) override;
  int startScriptVisual(const vfx_def_c& _def) override;
  int startScriptSound(const sfx_def_c& _def) override;
  void playVisual(int _uid, const mat4x3_c& _transform, const vec3_c* _velocity, game_object_c* _parent) override;

  // --- Read access.
  const std::map<int, std::unique_ptr<vfx_instance_c>>& getVisuals() const { return visuals_; }
  const std::map<int, std::unique_ptr<sfx_instance_c>>& getSounds() const { return sounds_; }
  vfx_instance_c* findVisual(int _uid) const;
  sfx_instance_c* findSound(int _uid) const;
  const std::list<std::unique_ptr<vfx_instance_c>>& getCachePool() const { return pool_; }
  const std::vector<vfx_def_c>& getVisualDefinitions() const { return visualDefs_; }
  const std::vector<sfx_def_c>& getSoundDefinitions() const { return soundDefs_; }
  // The visual and sound effects of the level's script held now.
  size_t countScriptVisuals() const { return scriptVisuals_; }
  size_t countScriptSounds() const { return scriptSounds_; }
  bool isNamePlaying(const std::string& _file) const { return playing_.count(_file) != 0; }
  int getNextUid() const { return nextUid_; }
  fx_level_c& getLevel() const { return *level_; }

  void updateVisuals();
  void updateSounds();
  void unloadVisual(vfx_instance_c& _instance);

private:
  // Whether a point is within cut distance _cut of the camera of view 0 (always for 0).
  bool isInRange(const vec3_c& _point, float _cut);
  // Whether a point lies in front of the camera of view 0.
  bool isInView(const vec3_c& _point);
  // Whether one more visual instance may be made (for the script while forScript_); logs the
  // refusal of _file once per level and owner.
  bool hasRoomForVisual(const std::string& _file);
  // Takes an erased instance out of the script's count when it was the script's.
  void forgetVisual(const vfx_instance_c& _instance);
  // The uid to enter a new instance under: _uid, or the next free one for 0; 0 when _uid is in use.
  int chooseUid(int _uid);
  bool isUidUsed(int _uid) const { return visuals_.count(_uid) != 0 || sounds_.count(_uid) != 0; }
  std::unique_ptr<vfx_instance_c> buildVisual(const vfx_def_c& _def);
  void throwDebris(vfx_instance_c& _instance, const vec3_c* _carrierVelocity);
  void setDissolve(vfx_instance_c& _instance, float _dissolve);
  // Unloaded, times reset and back at the end of the pool.
  void returnToPool(std::unique_ptr<vfx_instance_c> _instance);
  void destroyVisual(std::unique_ptr<vfx_instance_c> _instance);
  void splash(const vfx_instance_c& _instance, const vec3_c& _point);
  // The instance's source, made again when the level let it go; null without a sound system.
  sound_source_c* ensureSource(sfx_instance_c& _instance);
  void leaveNameMap(sfx_instance_c& _instance, int _uid);
  void deleteSound(int _uid);
  void endSound(sfx_instance_c& _instance);
  void clearDefinitions();

  std::unique_ptr<fx_level_c> level_;
  std::map<int, std::unique_ptr<vfx_instance_c>> visuals_;
  std::map<int, std::unique_ptr<sfx_instance_c>> sounds_;
  // The sound file of each one-shot started in the last ONE_SHOT_GAP seconds, with its uid.
  std::map<std::string, int, nocase_less_c> playing_;
  int nextUid_ = FIRST_UID;
  std::vector<vfx_def_c> visualDefs_;
  std::vector<sfx_def_c> soundDefs_;
  std::list<std::unique_ptr<vfx_instance_c>> pool_;
  once_line_c visualsRefused_;
  // Set while an effect of the level's script (or of its effects' debris) is being made.
  bool forScript_ = false;
  size_t scriptVisuals_ = 0;
  size_t scriptSounds_ = 0;
  once_line_c scriptVisualsRefused_;
  once_line_c scriptSoundsRefused_;
  once_line_c particlesRefused_;
};
