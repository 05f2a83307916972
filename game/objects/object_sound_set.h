#pragma once
// The continuous sounds of a unit, read from keys of its own object script:
// - sound layers: looping positional sounds that follow the unit, whose gain and pitch follow a
//   16-point envelope of an input value the owner passes every frame (one value for all
//   "engine_layers", another for all "boost_layers");
// - the machine-gun group: five non-positional sounds "snd1" to "snd5" driven by a barrel-spin
//   model, and one positional loop played through the level's effects manager that fades out
//   after the last shot.
// Every set is listed while it exists, so that the level can make all of them let their sources
// go before the application deletes its sound environment; they are made again when needed.

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "game/objects/effect_defs.h"

class game_object_c;
class level_effects_c;
class level_services_c;
class script_c;
class sound_source_c;

class sound_layer_c {
public:
  static constexpr int POINTS = 16;
  // Envelope points closer than this in input hold the lower point's values.
  static constexpr float MIN_SPAN = 0.0001f;
  static constexpr float DEFAULT_NOMINAL = 50.0f;
  static constexpr float CUT_DIST_PER_NOMINAL = 10.0f;
  static constexpr float DEFAULT_PRIORITY = 0.5f;

  struct point_s {
    float input, gain, pitch;
  };

  sound_layer_c();
  ~sound_layer_c();
  sound_layer_c(const sound_layer_c&) = delete;
  sound_layer_c& operator=(const sound_layer_c&) = delete;

  // Reads the keys of the global table _table and, with a sound system, makes the source.
  void read(script_c& _script, const char* _table);
  // Follows the owner: the placement is the shift within the owner's frame.
  void place(const mat4x3_c& _transformation, const vec3_c& _velocity);
  // Out of range of the camera (null: none) the source stops; otherwise the envelope at _x sets
  // its gain and pitch and it plays.
  void update(float _x, const vec3_c* _camera);
  void stop();
  // The envelope's gain and pitch at input _x.
  void evaluate(float _x, float& _gain, float& _pitch) const;
  // Deletes the source (made again by the next update when there is a sound system).
  void releaseSource();

  const std::string& getSoundFile() const { return soundFile_; }
  const point_s& getPoint(int _k) const { return points_[_k]; }
  float getInverseSpan(int _k) const { return inverseSpans_[_k]; }
  float getCutDistance() const { return cutDist_; }
  const mat4x3_c& getPlacement() const { return placement_; }
  sound_source_c* getSource() const { return source_.get(); }

private:
  sound_source_c* ensureSource();

  std::string soundFile_;
  bool ambient_ = false;
  point_s points_[POINTS];
  float nominal_ = DEFAULT_NOMINAL;
  float cutDist_ = DEFAULT_NOMINAL * CUT_DIST_PER_NOMINAL;
  float priority_ = DEFAULT_PRIORITY;
  vec3_c shift_{0, 0, 0};
  std::unique_ptr<sound_source_c> source_;
  mat4x3_c placement_{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  float inverseSpans_[POINTS - 1] = {};
};

class object_sound_set_c {
public:
  static constexpr int GUN_SOUNDS = 5;
  // The values before any script is read.
  static constexpr float DEFAULT_SND2_FADEOUT = 0.2f;
  static constexpr float DEFAULT_SND3_TRIGGER = 0.8f;
  static constexpr float DEFAULT_SND5_FADEOUT = 0.2f;
  static constexpr float DEFAULT_MAX_BARREL_SPEED = 500.0f;
  static constexpr float DEFAULT_SND_FADEOUT = 0.2f;
  // Barrel spin-up and spin-down per second.
  static constexpr float BARREL_ACCELERATION = 10.0f;
  static constexpr float BARREL_DECELERATION = 2.5f;
  // The positional loop stays silent until a shot later than this game time.
  static constexpr float FIRST_SHOT_TIME = 0.1f;
  // The script keys.
  static constexpr const char* ENGINE_LAYERS = "engine_layers";
  static constexpr const char* BOOST_LAYERS = "boost_layers";
  static constexpr const char* GUN_TABLE = "machine_gun_sounds";
  static constexpr const char* GUN_3D_TABLE = "machine_gun_sounds_3d";
  // The log line of a saved script that does not run (followed by the script's error).
  static constexpr const char* SCRIPT_FAILED_TEXT = "sound set: the saved script does not run: ";

  object_sound_set_c();
  // Releases everything and leaves the list of live sets.
  ~object_sound_set_c();
  object_sound_set_c(const object_sound_set_c&) = delete;
  object_sound_set_c& operator=(const object_sound_set_c&) = delete;

  // Binds the set to its owner and reads it from the owner's object script; _uid is the
  // effects-manager uid of the positional loop (0 for a new unit, the saved one when loading).
  // A set that already has an owner only resets the gun sounds' gains.
  void readScript(game_object_c* _owner, script_c& _script, int _uid);
  // Once per frame from the owner's update; returns whether the barrels turn at full speed.
  // Settings of 0 divide nothing: without a positive barrels_rotation_max_speed the barrels are at
  // full speed while firing (spin ratio 1, else 0) and each spin-up from rest starts snd4 once;
  // without a positive snd_fadeout_time the positional loop is heard only in the update of a shot.
  bool update(bool _firing, float _engineInput, float _boostInput);
  void mute(bool _on);
  void silence() { mute(true); }
  // Stops and frees everything and keeps nothing of the script.
  void release();
  void save(std::ostream& _out, int _flags) const;
  // Reads a saved record; the saved script file is read again (through the checked opening of
  // data files) when it can be, else the set keeps only its owner and the script name.
  void load(game_object_c* _owner, std::istream& _in, int _flags);
  // Lets every source go (made again when needed).
  void releaseSources();

  // Every set that exists, in the order they were made.
  static const std::vector<object_sound_set_c*>& getLiveSets();
  // releaseSources of every live set: the level's step before the application deletes its
  // sound environment.
  static void releaseAllSources();

  game_object_c* getOwner() const { return owner_; }
  const std::vector<std::unique_ptr<sound_layer_c>>& getEngineLayers() const { return engineLayers_; }
  const std::vector<std::unique_ptr<sound_layer_c>>& getBoostLayers() const { return boostLayers_; }
  bool hasGunSounds() const { return hasGunSounds_; }
  // Source 0..4 of snd1..snd5; null when its file name is empty or it was let go.
  sound_source_c* getGunSource(int _index) const { return gunSources_[_index].get(); }
  bool isAtFullSpeed() const { return atFullSpeed_; }
  float getBarrelSpeed() const { return barrelSpeed_; }
  float getSnd2Level() const { return snd2Level_; }
  float getSnd5Level() const { return snd5Level_; }
  int getGunEffectUid() const { return gunEffectUid_; }
  const std::string& getScriptName() const { return scriptName_; }
  const sfx_def_c& getGunDefinition() const { return gunDef_; }
  float getMaxBarrelSpeed() const { return maxBarrelSpeed_; }

private:
  level_services_c* level() const;
  level_effects_c* effects() const;
  void readLayers(script_c& _script, const char* _list, std::vector<std::unique_ptr<sound_layer_c>>& _layers);
  // Makes the gun source _index when it has a file name and none (with a sound system).
  sound_source_c* ensureGunSource(int _index);
  void setGunGain(int _index, float _gain);
  void resetValues();

  game_object_c* owner_ = nullptr;
  std::vector<std::unique_ptr<sound_layer_c>> engineLayers_;
  std::vector<std::unique_ptr<sound_layer_c>> boostLayers_;
  bool hasGunSounds_ = false;
  std::unique_ptr<sound_source_c> gunSources_[GUN_SOUNDS];
  bool atFullSpeed_ = false;
  bool firing_ = false;
  bool startEvent_ = false;
  bool stopEvent_ = false;
  float snd2Level_ = 0.0f;
  float snd5Level_ = 0.0f;
  float barrelSpeed_ = 0.0f;
  int gunEffectUid_ = 0;
  float lastShotTime_ = 0.0f;
  std::string scriptName_;
  std::string gunFiles_[GUN_SOUNDS];
  float snd2FadeoutTime_ = DEFAULT_SND2_FADEOUT;
  float snd3GainTrigger_ = DEFAULT_SND3_TRIGGER;
  float snd5FadeoutTime_ = DEFAULT_SND5_FADEOUT;
  float maxBarrelSpeed_ = DEFAULT_MAX_BARREL_SPEED;
  sfx_def_c gunDef_;
  float sndFadeoutTime_ = DEFAULT_SND_FADEOUT;
};
