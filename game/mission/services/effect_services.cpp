// Level services of one-off effects, the heads-up display's script and map, the music switch,
// play-area borders, the ground-effect entries, the water pass, the AI brains and the ray sensors.

#include <iostream>
#include <stdexcept>

#include "app/object/app_object.h"
#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "game/ai/ai.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/effect_defs.h"
#include "game/objects/level_effects.h"
#include "scene/physics/world.h"
#include "scene/scene.h"

namespace {

// Building a std::string from a null pointer is undefined, so null becomes an empty text here.
std::string text(const char* _s) { return _s ? _s : ""; }

// The rotation of a one-off effect: the matrix when given, else the angles when given, else none.
bool placementRotation(const mat3x3_c* _orientation, const hpb_c* _rotation, mat3x3_c& _out)
{
  // The matrix wins when both are given. With neither, _out is left untouched and the result is
  // false.
  if (_orientation) {
    _out = *_orientation;
    return true;
  }
  if (_rotation) {
    _out.setRotation(*_rotation);
    return true;
  }
  return false;
}

}  // namespace

int state_game_c::playVisualFx(const char* _file, float _time, int _shock, const vec3_c& _position,
                               const mat3x3_c* _orientation, const hpb_c* _rotation, float _cutDistance)
{
  // The check runs before anything is built. A refused call returns 0, the same as a call made
  // while there is no fx_.
  if (!takesValues("playVisualFx", {_time, _position, _orientation, _rotation, _cutDistance})) return 0;
  vfx_def_c def;
  def.effect_file = text(_file);
  def.time = _time;
  def.shock = _shock;
  def.cut_dist = _cutDistance;
  mat3x3_c turn;
  if (placementRotation(_orientation, _rotation, turn)) def.transformation.getRotationPart() = turn;
  def.transformation.getTranslation() = _position;
  return fx_ ? fx_->startScriptVisual(def) : 0;
}

int state_game_c::playSoundFx(const char* _file, bool _ambient, bool _loop, bool _stream, float _gain, float _pitch,
                              float _nominal, float _cutDistance, float _priority, const vec3_c* _position,
                              const mat3x3_c* _orientation, const hpb_c* _rotation)
{
  if (!takesValues("playSoundFx",
                   {_gain, _pitch, _nominal, _cutDistance, _priority, _position, _orientation, _rotation}))
    return 0;
  sfx_def_c def;
  def.sound_file = text(_file);
  def.ambient = _ambient;
  def.loop = _loop;
  def.stream = _stream;
  def.gain = _gain;
  def.pitch = _pitch;
  def.nominal = _nominal;
  def.snd_cut_dist = _cutDistance;
  def.priority = _priority;
  // The result can be ignored: with no rotation given, def.orientation keeps the value it was
  // constructed with.
  placementRotation(_orientation, _rotation, def.orientation);
  if (_position) def.position = *_position;
  return fx_ ? fx_->startScriptSound(def) : 0;
}

void state_game_c::loadHUD(const char* _file)
{
  // The name is kept even while there is no hud_ to load it.
  hudScript_ = text(_file);
  if (hud_) hud_->load(hudScript_.c_str());
}

void state_game_c::setHUDMap(const char* _image, float _value)
{
  // A refused value leaves the former map and its number in place.
  if (!takesValues("setHUDMap", {_value})) return;
  hudMap_ = text(_image);
  hudMapValue_ = _value;
  if (hud_) hud_->setMap(hudMap_.c_str(), _value);
}

// Changes tracks by a crossfade: the current track becomes the fading one, the new one starts
// silent, and both fades are stamped with the same moment. This function sets no gain beyond that
// starting zero.
void state_game_c::playMusic(int _id, bool _looping)
{
  const music_track_s* entry = nullptr;
  for (const music_track_s& music : musicTracks_)
    if (music.id == _id) {
      entry = &music;
      break;
    }
  // Asking for the track that is already current does nothing, so its looping flag stays as it was
  // too.
  if (!entry || !entry->track || entry->track.get() == music_) return;
  const double now = clockNow();
  if (music_) {
    // Only one track fades at a time: with A fading and B playing, starting C stops A and lets B
    // fade. Stopping comes before the new track's play, so going back from B to A stops the fading
    // A and then starts it afresh.
    if (fadingMusic_) fadingMusic_->stop();
    fadingMusic_ = music_;
    musicFadeOutStart_ = now;
  }
  level_music_source_c* track = entry->track.get();
  music_ = track;
  track->setGain(0.0f);
  track->setLooping(_looping);
  track->play();
  musicFadeInStart_ = now;
}

void state_game_c::addBorderOrSomething(const char* _image, const vec3_c& _corner1, const vec3_c& _corner2,
                                        const char* _texture)
{
  if (!takesValues("addBorderOrSomething", {_corner1, _corner2})) return;
  if (!bridges_.services.makeBorder) return;
  // Checked before the image is read: each border of a large image takes some eighty megabytes.
  // A refusal is a line, not a script error: a time event's error would end the game.
  if (borders_.size() >= MAX_BORDERS) {
    bordersRefused_.say(
        [&] { return std::string(formatString(TOO_MANY_BORDERS, toldText(_image).c_str(), MAX_BORDERS).c_str()); });
    return;
  }
  std::unique_ptr<level_border_c> border;
  // Only a refusal by the decoding budget becomes a line here; other exceptions go on to the
  // caller.
  try {
    border = bridges_.services.makeBorder(text(_image).c_str(), _corner1, _corner2, text(_texture).c_str());
  } catch (const decoded_budget_error_c& refusal) {
    borderBudgetRefused_.say([&] { return std::string("addBorderOrSomething: ") + refusal.what(); });
    return;
  }
  // A border without parts is dropped before it is stored, so it does not count towards
  // MAX_BORDERS.
  if (!border || border->getParts().empty()) return;
  if (scene_) border->addToScene(*scene_);
  const app_c* app = app_c::getInstance();
  const bool noStatics = app && app->getSettings().debug.noStatics;
  border->show(!noStatics);
  // With statics switched off the border itself is hidden, and its parts are entered in the water
  // pass instead.
  if (noStatics)
    for (entity_c* part : border->getParts()) addWaterPassEntity(part);
  // The border and its record are appended together, so the same index means the same border in
  // both lists. Code that removes from one must remove from the other.
  borders_.push_back(std::move(border));
  borderRecords_.push_back(border_record_s{text(_image), _corner1, _corner2, text(_texture)});
}

void state_game_c::removeGroundEffects(game_object_c* _object)
{
  if (!_object) return;
  // Entries name their object by uid, so they are matched by number and one object may have
  // several.
  const uint32_t uid = _object->getUID();
  for (auto it = groundEffects_.begin(); it != groundEffects_.end();) {
    if (it->object != uid) {
      ++it;
      continue;
    }
    if (fx_)
      for (int effect : {it->dust, it->objectDust, it->splash, it->objectSplash})
        if (effect != 0) fx_->stopVisual(effect, true);
    // erase returns the next entry, which is why the loop head does not advance the iterator.
    it = groundEffects_.erase(it);
  }
}

// The water pass is handed a bare pointer and takes no ownership here, so an entity must be taken
// out before it is deleted.
void state_game_c::addWaterPassEntity(entity_c* _entity)
{
  if (_entity) waterPass_.insert(_entity);
}

void state_game_c::removeWaterPassEntity(entity_c* _entity)
{
  if (_entity) waterPass_.erase(_entity);
}

// --- AI brains and ray sensors.

std::unique_ptr<ai_brain_c> state_game_c::createBrain(game_object_c* _owner, weapon_system_c* _weapons,
                                                      script_c* _script)
{
  return std::make_unique<ai_c>(_owner, _weapons, _script);
}

int state_game_c::createSensor(const vec3_c& _origin, const vec3_c& _direction, unsigned _collideBits,
                               bool _closestHit)
{
  // The world is passed on at each creation, so a new sensor never lands in a former one. Without
  // a world, create returns 0.
  sensors_.setSpace(getPhysicsWorld());
  return sensors_.create(_origin, _direction, _collideBits, _closestHit, clock_.gameTime);
}

void state_game_c::setSensorRay(int _id, const vec3_c& _origin, const vec3_c& _direction)
{
  sensors_.setRay(_id, _origin, _direction);
}

void state_game_c::activateSensor(int _id) { sensors_.activate(_id, clock_.gameTime); }

// Creation, activation and this test read the same game clock, so a result cannot become ready
// while game time stands still.
bool state_game_c::isSensorResultReady(int _id) const { return sensors_.isResultReady(_id, clock_.gameTime); }

void state_game_c::deactivateSensor(int _id) { sensors_.deactivate(_id); }

bool state_game_c::isSensorActive(int _id) const { return sensors_.isActive(_id); }

bool state_game_c::sensorHasHit(int _id) const { return sensors_.hasHit(_id); }

collider_c* state_game_c::getSensorHit(int _id) const { return sensors_.getHit(_id); }

vec3_c state_game_c::getSensorHitPoint(int _id) const { return sensors_.getHitPoint(_id); }

vec3_c state_game_c::getSensorHitNormal(int _id) const { return sensors_.getHitNormal(_id); }

void state_game_c::deleteSensor(int _id) { sensors_.remove(_id); }
