/*
 * Drives a unit's sounds: engine and boost layers whose gain and pitch follow an input, five gun
 * sounds tied to a simulated barrel spin, and one gun loop held by the level's effects manager.
 * readScript, called directly or at the end of load, binds the set to its owner and reads the
 * definitions; update then runs once a frame and moves gains, pitches and positions. Sources can
 * be dropped at any time and are made again by a later update, because files and curves are stored
 * apart from them. All sets register in one shared list so that their sources can be released
 * together.
 */
#include "game/objects/object_sound_set.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <istream>
#include <ostream>
#include <stdexcept>

#include "app/sound/sound_source.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/file.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/game_sound.h"
#include "game/objects/level_effects.h"

namespace {

// The gun sounds that loop (snd1, snd2, snd5) and the one-shots (snd3, snd4), by index.
constexpr int SND1 = 0, SND2 = 1, SND3 = 2, SND4 = 3, SND5 = 4;

// These run all the time and are shaped by gain alone; the other two are started by events.
bool isLoopingGunSound(int _index) { return _index == SND1 || _index == SND2 || _index == SND5; }

// The globals a reloaded script sees set to true.
const char* const PLAYER_GLOBAL = "player";
const char* const SHADOW_GLOBAL = "shadow_object";
// Read from the script rather than set: it is the name that save writes and load opens again.
const char* const SCRIPT_FILE_GLOBAL = "script_file";

std::vector<object_sound_set_c*>& liveSets()
{
  // Built on first use, so a set constructed during static initialisation already finds the list.
  static std::vector<object_sound_set_c*> sets;
  return sets;
}

float clampUnit(float _value) { return _value < 0.0f ? 0.0f : (_value > 1.0f ? 1.0f : _value); }

// The level falls by _step / _fadeout (at once without a positive fade-out time), not below 0.
float fadeLevel(float _level, float _step, float _fadeout)
{
  // The negated test also catches a fade-out time that is not a number. With a fade-out of 0.5 and
  // a step of 0.1, a level of 1 falls to 0.8 and reaches 0 after five steps.
  if (!(_fadeout > 0.0f)) return 0.0f;
  return std::max(_level - _step / _fadeout, 0.0f);
}

}  // namespace

// --- sound_layer_c.

sound_layer_c::sound_layer_c()
{
  points_[0] = point_s{0.0f, 0.0f, 1.0f};
  // The later points start out alike, so the spans between them are empty unless the script moves
  // them.
  for (int k = 1; k < POINTS; ++k) points_[k] = point_s{1.0f, 1.0f, 1.0f};
}

sound_layer_c::~sound_layer_c() = default;

// Reads the curve from keys such as "i0", "g0" and "p0". A missing key keeps the value the point
// already has.
void sound_layer_c::read(script_c& _script, const char* _table)
{
  soundFile_ = _script.getTableString(_table, "snd", "");
  ambient_ = _script.getTableBool(_table, "ambient", false);
  char key[16];
  for (int k = 0; k < POINTS; ++k) {
    point_s& point = points_[k];
    std::snprintf(key, sizeof key, "i%d", k);
    point.input = _script.getTableFloat(_table, key, point.input);
    std::snprintf(key, sizeof key, "g%d", k);
    point.gain = _script.getTableFloat(_table, key, point.gain);
    std::snprintf(key, sizeof key, "p%d", k);
    point.pitch = _script.getTableFloat(_table, key, point.pitch);
  }
  nominal_ = _script.getTableFloat(_table, "nominal", DEFAULT_NOMINAL);
  // nominal_ has to be read first, as the default cut distance is derived from it.
  cutDist_ = _script.getTableFloat(_table, "snd_cut_dist", nominal_ * CUT_DIST_PER_NOMINAL);
  priority_ = _script.getTableFloat(_table, "priority", DEFAULT_PRIORITY);
  shift_ = _script.getTableVec3(_table, "shift", vec3_c(0, 0, 0));
  for (int k = 0; k + 1 < POINTS; ++k) {
    const float span = points_[k + 1].input - points_[k].input;
    // An empty or backward span gets 0 instead of a division by zero, and evaluate then holds the
    // lower point's values. Inputs 0.2 and 0.7 give 1 / 0.5 = 2.
    inverseSpans_[k] = span > MIN_SPAN ? 1.0f / span : 0.0f;
  }
  placement_.setTranslation(shift_);
  // ensureSource returns an existing source as it is, so the old one must go for a changed file or
  // priority to take effect. It also reads placement_, which is why that is set first.
  source_.reset();
  if (!soundFile_.empty()) ensureSource();
}

// The source is fully set up before it is handed to the sound system. A failed creation stores
// nothing, so the next call tries again.
sound_source_c* sound_layer_c::ensureSource()
{
  if (source_) return source_.get();
  source_ = makeGameSoundSource(soundFile_, ambient_, false);
  if (!source_) return nullptr;
  source_->setLooping(true);
  source_->setGain(points_[0].gain * getGameSoundVolume());
  source_->setPitch(points_[0].pitch);
  source_->setReferenceDistance(nominal_);
  source_->setPriority(priority_);
  source_->setPosition(placement_.getTranslation());
  source_->setOrientation(placement_.getRotationPart());
  handToSoundSystem(*source_);
  return source_.get();
}

void sound_layer_c::place(const mat4x3_c& _transformation, const vec3_c& _velocity)
{
  // placement_ is kept up even without a source, since the range test in update and a source made
  // later both read it.
  if (shift_.x != 0.0f || shift_.y != 0.0f || shift_.z != 0.0f) {
    mat4x3_c shift;
    shift.setTranslation(shift_);
    placement_ = shift * _transformation;
  } else {
    placement_ = _transformation;
  }
  if (!source_) return;
  source_->setPosition(placement_.getTranslation());
  source_->setOrientation(placement_.getRotationPart());
  source_->setVelocity(_velocity);
}

void sound_layer_c::evaluate(float _x, float& _gain, float& _pitch) const
{
  // Written as a negation so that an input that is not a number also gets the first point's
  // values.
  if (!(_x > points_[0].input)) {
    _gain = points_[0].gain;
    _pitch = points_[0].pitch;
    return;
  }
  for (int k = 1; k < POINTS; ++k) {
    // Stops at the first point above the input; the one before it is then not above it, so t needs
    // no clamp. Between input 0.2 with gain 0 and input 0.7 with gain 1, an input of 0.45 gives t
    // = 0.25 * 2 = 0.5 and a gain of 0.5. Past the last point its values are held.
    if (!(points_[k].input > _x)) continue;
    const point_s& low = points_[k - 1];
    const point_s& high = points_[k];
    const float t = (_x - low.input) * inverseSpans_[k - 1];
    _gain = low.gain + (high.gain - low.gain) * t;
    _pitch = low.pitch + (high.pitch - low.pitch) * t;
    return;
  }
  _gain = points_[POINTS - 1].gain;
  _pitch = points_[POINTS - 1].pitch;
}

void sound_layer_c::update(float _x, const vec3_c* _camera)
{
  // A cut distance of 0 keeps a layer out of range for good.
  bool inRange = false;
  // Without a camera the layer counts as out of range.
  if (_camera && cutDist_ != 0.0f) {
    const vec3_c offset = placement_.getTranslation() - *_camera;
    inRange = offset.getSquareMagnitude() < cutDist_ * cutDist_;
  }
  // Out of range the source is stopped but kept, and a missing one is not created until the camera
  // comes near.
  if (!inRange) {
    if (source_ && source_->isPlaying()) source_->stop();
    return;
  }
  sound_source_c* source = ensureSource();
  if (!source) return;
  float gain = 0.0f, pitch = 1.0f;
  evaluate(_x, gain, pitch);
  source->setPosition(placement_.getTranslation());
  source->setGain(gain * getGameSoundVolume());
  source->setPitch(pitch);
  // Starts the loop again after a return into range, and equally after stop.
  if (!source->isPlaying()) source->play();
}

void sound_layer_c::stop()
{
  if (source_) source_->stop();
}

void sound_layer_c::releaseSource() { source_.reset(); }

// --- object_sound_set_c.

object_sound_set_c::object_sound_set_c() { liveSets().push_back(this); }

object_sound_set_c::~object_sound_set_c()
{
  // Nothing may escape here: the set still has to leave the shared list below, or
  // releaseAllSources would later follow a dead pointer.
  try {
    release();
  } catch (...) {
  }
  std::vector<object_sound_set_c*>& sets = liveSets();
  sets.erase(std::remove(sets.begin(), sets.end(), this), sets.end());
}

const std::vector<object_sound_set_c*>& object_sound_set_c::getLiveSets() { return liveSets(); }

void object_sound_set_c::releaseAllSources()
{
  for (object_sound_set_c* set : liveSets()) set->releaseSources();
}

// Frees just the sources. Files, curves, fade levels and barrel speed stay, so the next update
// carries on from where the sounds were.
void object_sound_set_c::releaseSources()
{
  for (auto& layer : engineLayers_) layer->releaseSource();
  for (auto& layer : boostLayers_) layer->releaseSource();
  for (auto& source : gunSources_) source.reset();
}

level_services_c* object_sound_set_c::level() const
{
  object_manager_c* manager = owner_ ? owner_->getManager() : nullptr;
  return manager ? manager->getLevel() : nullptr;
}

level_effects_c* object_sound_set_c::effects() const
{
  level_services_c* services = level();
  return services ? services->getEffects() : nullptr;
}

void object_sound_set_c::setGunGain(int _index, float _gain)
{
  if (gunSources_[_index]) gunSources_[_index]->setGain(_gain);
}

// Gun sources are created with the ambient flag set and are given no position. A loop starts
// playing at once with gain 0, so update can bring it up without restarting it; a one-shot gets
// the full volume and waits for its event.
sound_source_c* object_sound_set_c::ensureGunSource(int _index)
{
  if (gunSources_[_index] || gunFiles_[_index].empty()) return gunSources_[_index].get();
  std::unique_ptr<sound_source_c> source = makeGameSoundSource(gunFiles_[_index], true, false);
  if (!source) return nullptr;
  const bool looping = isLoopingGunSound(_index);
  source->setLooping(looping);
  handToSoundSystem(*source);
  source->setGain(looping ? 0.0f : getGameSoundVolume());
  if (looping) source->play();
  gunSources_[_index] = std::move(source);
  return gunSources_[_index].get();
}

void object_sound_set_c::readLayers(script_c& _script, const char* _list,
                                    std::vector<std::unique_ptr<sound_layer_c>>& _layers)
{
  for (const std::string& name : _script.getArrayStrings(_list)) {
    auto layer = std::make_unique<sound_layer_c>();
    layer->read(_script, name.c_str());
    // A layer that names no sound file is dropped here.
    if (!layer->getSoundFile().empty()) _layers.push_back(std::move(layer));
  }
}

void object_sound_set_c::readScript(game_object_c* _owner, script_c& _script, int _uid)
{
  // A set that already has an owner takes neither the script nor the uid: its gun gains go back to
  // their resting values and nothing else happens. Binding it anew needs release first.
  if (owner_) {
    for (int i : {SND1, SND2, SND5}) setGunGain(i, 0.0f);
    for (int i : {SND3, SND4}) setGunGain(i, getGameSoundVolume());
    return;
  }
  owner_ = _owner;
  scriptName_ = _script.getString(SCRIPT_FILE_GLOBAL, "");
  // Without a sound system no layer or source is made, but the gun values are still read, because
  // the result of update depends on the maximum barrel speed.
  const bool sound = hasGameSoundSystem();
  if (sound) {
    readLayers(_script, ENGINE_LAYERS, engineLayers_);
    readLayers(_script, BOOST_LAYERS, boostLayers_);
  }
  char key[8];
  for (int i = 0; i < GUN_SOUNDS; ++i) {
    std::snprintf(key, sizeof key, "snd%d", i + 1);
    gunFiles_[i] = _script.getTableString(GUN_TABLE, key, "");
  }
  snd2FadeoutTime_ = _script.getTableFloat(GUN_TABLE, "snd2_fadeout_time", 0.0f);
  snd3GainTrigger_ = _script.getTableFloat(GUN_TABLE, "snd3_gain_trigger", 0.0f);
  snd5FadeoutTime_ = _script.getTableFloat(GUN_TABLE, "snd5_fadeout_time", 0.0f);
  maxBarrelSpeed_ = _script.getTableFloat(GUN_TABLE, "barrels_rotation_max_speed", 0.0f);

  gunDef_.name = GUN_3D_TABLE;
  gunDef_.read(_script, GUN_3D_TABLE);
  gunDef_.loop = true;
  // The set owns a lasting sound: muting stops the loop, and only release removes it.
  gunDef_.auto_delete = false;
  // An absent key keeps the value already held, whereas the gun table's numbers above fall to 0.
  sndFadeoutTime_ = _script.getTableFloat(GUN_3D_TABLE, "snd_fadeout_time", sndFadeoutTime_);
  if (owner_) {
    gunDef_.orientation = owner_->getOrientation();
    gunDef_.position = owner_->getPosition();
  }
  gunEffectUid_ = _uid;

  if (!sound) return;
  for (int i = 0; i < GUN_SOUNDS; ++i)
    if (ensureGunSource(i)) hasGunSounds_ = true;
  // A nonzero uid, handed over by load, refers to a loop the effects manager already has, so a
  // second one is not started.
  if (!gunDef_.sound_file.empty() && gunEffectUid_ == 0)
    if (level_effects_c* fx = effects()) gunEffectUid_ = fx->startSound(gunDef_, 0, 0.0f);
}

// Returns whether the barrels are at full speed, which is worked out with or without sound. The
// spin and the fades advance by the frame step, so a second call in one frame would run them twice
// as fast.
bool object_sound_set_c::update(bool _firing, float _engineInput, float _boostInput)
{
  level_services_c* services = level();
  const double now = services ? services->getGameTime() : 0.0;
  const float step = services ? float(services->getFrameStep()) : 0.0f;
  const float volume = getGameSoundVolume();

  if (owner_) {
    vec3_c cameraPosition;
    const bool hasCamera = services && services->getViewCameraPosition(cameraPosition);
    const vec3_c* camera = hasCamera ? &cameraPosition : nullptr;
    for (auto& layer : engineLayers_) {
      layer->place(owner_->getTransformation(), owner_->getLinearVelocity());
      layer->update(_engineInput, camera);
    }
    for (auto& layer : boostLayers_) {
      layer->place(owner_->getTransformation(), owner_->getLinearVelocity());
      layer->update(_boostInput, camera);
    }
  }
  if (_firing) lastShotTime_ = float(now);
  if (gunEffectUid_ != 0 && owner_) {
    float loudness = 0.0f;
    // The loop stays at loudness 0 until a shot later than FIRST_SHOT_TIME. After that it fades
    // from the last shot: with a fade-out of 2, half a second gives 1 - 0.25 = 0.75.
    if (lastShotTime_ > FIRST_SHOT_TIME) {
      const float since = float(now) - lastShotTime_;
      // Without a positive fade-out time the loop is heard only in the update of a shot.
      loudness = sndFadeoutTime_ > 0.0f ? 1.0f - clampUnit(since / sndFadeoutTime_) : (since > 0.0f ? 0.0f : 1.0f);
    }
    if (level_effects_c* fx = effects()) fx->playSound(gunEffectUid_, &owner_->getTransformation(), loudness);
  }

  // Saved before the branches below change it: snd3 sounds in the very update that leaves full
  // speed.
  const bool wasAtFullSpeed = atFullSpeed_;
  if (_firing) {
    // With no maximum speed the barrels are at full speed at once; each spin-up still starts once.
    if (barrelSpeed_ == 0.0f && (maxBarrelSpeed_ > 0.0f || !firing_)) startEvent_ = true;
    firing_ = true;
    barrelSpeed_ = std::min(barrelSpeed_ + BARREL_ACCELERATION * step, maxBarrelSpeed_);
    if (barrelSpeed_ >= maxBarrelSpeed_) atFullSpeed_ = true;
  } else {
    if (firing_) stopEvent_ = true;
    firing_ = false;
    barrelSpeed_ = std::max(barrelSpeed_ - BARREL_DECELERATION * step, 0.0f);
    // Full speed ends with the first update without firing, however fast the barrels still turn.
    atFullSpeed_ = false;
  }
  if (!hasGunSounds_) return atFullSpeed_;

  // Makes again what releaseSources dropped. New loops begin at gain 0 and get their real gain
  // further down in this same call.
  for (int i = 0; i < GUN_SOUNDS; ++i) ensureGunSource(i);
  // Runs from 0 to 1. With no maximum speed there is nothing to divide by, so it follows the
  // full-speed flag.
  const float spin = maxBarrelSpeed_ > 0.0f ? barrelSpeed_ / maxBarrelSpeed_ : (atFullSpeed_ ? 1.0f : 0.0f);
  setGunGain(SND1, spin * volume);
  if (startEvent_) {
    if (gunSources_[SND4]) gunSources_[SND4]->play();
    startEvent_ = false;
  }
  // snd3 needs the spin to reach its trigger still and the barrels to have just left full speed. A
  // burst that ends before full speed uses up the event in silence.
  if (stopEvent_ && spin >= snd3GainTrigger_) {
    if (wasAtFullSpeed && !atFullSpeed_ && gunSources_[SND3]) gunSources_[SND3]->play();
    stopEvent_ = false;
  }
  // snd2 and snd5 hold at 1 during full speed and differ afterwards in their fade-out times alone.
  snd2Level_ = atFullSpeed_ ? 1.0f : fadeLevel(snd2Level_, step, snd2FadeoutTime_);
  setGunGain(SND2, snd2Level_ * volume);
  snd5Level_ = atFullSpeed_ ? 1.0f : fadeLevel(snd5Level_, step, snd5FadeoutTime_);
  setGunGain(SND5, snd5Level_ * volume);
  return atFullSpeed_;
}

// The layers stay silent just until the next update within range, which starts them again, so a
// set meant to stay muted must not be updated.
void object_sound_set_c::mute(bool _on)
{
  if (_on) {
    for (auto& layer : engineLayers_) layer->stop();
    for (auto& layer : boostLayers_) layer->stop();
  }
  // The loops go to 0 when unmuting too; update raises them again from the barrel state. One-shots
  // return to full volume here, as update does not touch their gain.
  for (int i : {SND1, SND2, SND5}) setGunGain(i, 0.0f);
  for (int i : {SND3, SND4}) setGunGain(i, _on ? 0.0f : getGameSoundVolume());
  if (_on && gunEffectUid_ != 0)
    if (level_effects_c* fx = effects()) fx->stopSound(gunEffectUid_);
}

// Forgets the loop's uid without removing the sound, so release has to remove it first.
void object_sound_set_c::resetValues()
{
  hasGunSounds_ = atFullSpeed_ = firing_ = startEvent_ = stopEvent_ = false;
  snd2Level_ = snd5Level_ = barrelSpeed_ = lastShotTime_ = 0.0f;
  gunEffectUid_ = 0;
  scriptName_.clear();
  for (std::string& file : gunFiles_) file.clear();
  snd2FadeoutTime_ = DEFAULT_SND2_FADEOUT;
  snd3GainTrigger_ = DEFAULT_SND3_TRIGGER;
  snd5FadeoutTime_ = DEFAULT_SND5_FADEOUT;
  maxBarrelSpeed_ = DEFAULT_MAX_BARREL_SPEED;
  gunDef_ = sfx_def_c();
  sndFadeoutTime_ = DEFAULT_SND_FADEOUT;
}

void object_sound_set_c::release()
{
  // The loop is the set's own: it leaves the effects manager with the set.
  if (gunEffectUid_ != 0)
    if (level_effects_c* fx = effects()) fx->removeSound(gunEffectUid_);
  // effects() reaches the manager through the owner, so this has to follow the removal above.
  // Afterwards the set is unbound, and readScript reads a script in full again.
  owner_ = nullptr;
  engineLayers_.clear();
  boostLayers_.clear();
  for (auto& source : gunSources_) source.reset();
  resetValues();
}

void object_sound_set_c::save(std::ostream& _out, int _flags) const
{
  writeQuotedString(_out, scriptName_) << ' ';
  _out << (owner_ ? owner_->getType() : 0u) << ' ';
  // Left out of network records; load tests the same flags and must skip it in step.
  if (!(_flags & game_object_c::NETWORK_FLAGS)) _out << gunEffectUid_ << ' ';
}

void object_sound_set_c::load(game_object_c* _owner, std::istream& _in, int _flags)
{
  std::string name;
  uint32_t type = 0;
  int uid = 0;
  // Fields come in the order save writes them. A network record leaves uid at 0, which makes
  // readScript start a loop of its own.
  readQuotedString(_in, name);
  _in >> type;
  const bool network = (_flags & game_object_c::NETWORK_FLAGS) != 0;
  if (!network) _in >> uid;

  // The name comes from the save: it is read through the checked opening of data files, and a
  // refused or missing file, or one that is no script that runs, leaves a silent set.
  const auto keepSilent = [&] {
    // Having an owner also turns a later readScript into a mere reset of gains. The name is kept
    // so that save can write it out again.
    owner_ = _owner;
    scriptName_ = name;
  };
  std::string text;
  try {
    std::unique_ptr<ifile_c> file = openDataFile<ifile_c>(name);
    // A negative size or read result counts as 0, since as a size_t it would become an enormous
    // length. The second resize trims the text to what was actually read.
    text.resize(size_t(std::max(file->size(), 0)));
    if (!text.empty()) text.resize(size_t(std::max(file->read(&text[0], int(text.size())), 0)));
  } catch (const boost::filesystem::filesystem_error&) {
    keepSilent();
    return;
  }
  script_c script;
  // The globals have to be in place before the script runs below, or its code could not see them.
  if (type == OBJ_PLAYER_FIGHTER) script.setBool(PLAYER_GLOBAL, true);
  if (network) script.setBool(SHADOW_GLOBAL, true);
  try {
    script.load(name.c_str(), nullptr, text.c_str());
    script.call(nullptr, 0);
  } catch (const std::runtime_error& _error) {
    static told_lines_c lines("sound set scripts", std::clog);
    lines.tell(SCRIPT_FAILED_TEXT + std::string(_error.what()));
    keepSilent();
    return;
  }
  // Reached once the script has run without an error; readScript sets the owner and takes over the
  // saved uid.
  readScript(_owner, script, uid);
}
