#include "game/ai/maneuvres_library.h"

#include <algorithm>
#include <cstring>

#include <lua.hpp>

#include "foundation/script/script.h"
#include "foundation/script/script_number.h"
#include "foundation/text/string.h"
#include "game/objects/core/game_object.h"

namespace {

// Raw reads of the table on top of the stack, so that the data cannot run code.
void pushField(lua_State* _state, const char* _key)
{
  lua_pushstring(_state, _key);
  lua_rawget(_state, -2);
}

float numberField(lua_State* _state, const char* _key, float _default)
{
  pushField(_state, _key);
  const float value = lua_type(_state, -1) == LUA_TNUMBER ? float(lua_tonumber(_state, -1)) : _default;
  lua_pop(_state, 1);
  return value;
}

// A whole number at _key as the script's int arguments are read: truncated toward zero, and
// INT32_MIN for NaN and anything past the int range, whose plain conversion is undefined.
int intField(lua_State* _state, const char* _key)
{
  pushField(_state, _key);
  const int value = lua_type(_state, -1) == LUA_TNUMBER ? scriptTruncate(lua_tonumber(_state, -1)) : 0;
  lua_pop(_state, 1);
  return value;
}

std::string textField(lua_State* _state, const char* _key)
{
  pushField(_state, _key);
  std::string value;
  if (lua_type(_state, -1) == LUA_TSTRING) value.assign(lua_tostring(_state, -1), lua_objlen(_state, -1));
  lua_pop(_state, 1);
  return value;
}

// Heading, pitch and bank in degrees at _key: an array of three numbers (missing ones 0).
hpb_c anglesField(lua_State* _state, const char* _key)
{
  float degrees[3] = {0, 0, 0};
  pushField(_state, _key);
  if (lua_istable(_state, -1)) {
    for (int n = 0; n < 3; ++n) {
      lua_rawgeti(_state, -1, n + 1);
      if (lua_type(_state, -1) == LUA_TNUMBER) degrees[n] = float(lua_tonumber(_state, -1));
      lua_pop(_state, 1);
    }
  }
  lua_pop(_state, 1);
  return hpb_c(degrees[0] * script_c::RADIANS_PER_DEGREE, degrees[1] * script_c::RADIANS_PER_DEGREE,
               degrees[2] * script_c::RADIANS_PER_DEGREE);
}

// Calls _each with every table element of the global array _name, from 1 up to the first nil.
template <class F>
void forEachElement(lua_State* _state, const char* _name, F&& _each)
{
  lua_getglobal(_state, _name);
  if (lua_istable(_state, -1)) {
    for (int index = 1;; ++index) {
      lua_rawgeti(_state, -1, index);
      if (lua_isnil(_state, -1)) {
        lua_pop(_state, 1);
        break;
      }
      if (lua_istable(_state, -1)) _each();
      lua_pop(_state, 1);
    }
  }
  lua_pop(_state, 1);
}

}  // namespace

void maneuvres_library_c::load(script_c& _script)
{
  clear();
  lua_State* state = _script.getState();
  forEachElement(state, MANEUVRES_GLOBAL, [&] {
    maneuvre_c* m = addManeuvre();
    if (!m) return;
    m->name = textField(state, "name");
    if (m->name.size() > MAX_NAME) m->name.clear();
    m->turn = anglesField(state, "hpb");
    m->startspeed = numberField(state, "startspeed", 0.0f);
    m->endspeed_difference = numberField(state, "endspeed_difference", 0.0f);
    m->maxtime = numberField(state, "maxtime", 0.0f);
    m->type = intField(state, "type");
    m->id = intField(state, "id");
    m->category = intField(state, "category");
  });
  forEachElement(state, CATEGORIES_GLOBAL, [&] {
    std::string name;
    int bits = 0;
    lua_rawgeti(state, -1, 1);
    if (lua_type(state, -1) == LUA_TSTRING) name = lua_tostring(state, -1);
    lua_pop(state, 1);
    lua_rawgeti(state, -1, 2);
    if (lua_type(state, -1) == LUA_TNUMBER) bits = scriptTruncate(lua_tonumber(state, -1));
    lua_pop(state, 1);
    addAICategory(bits, name.c_str());
  });
}

void maneuvres_library_c::clear()
{
  // A script may still hold any record it met, listed or taken out by removeManeuvre: every record
  // stays alive, out of the list, until the library goes with the level (after the level's script
  // state).
  maneuvres_.clear();
  categories_.clear();
}

maneuvre_c* maneuvres_library_c::addManeuvre()
{
  if (owned_.size() >= MAX_MANEUVRES) return nullptr;
  owned_.push_back(std::make_unique<maneuvre_c>());
  maneuvres_.push_back(owned_.back().get());
  return maneuvres_.back();
}

bool maneuvres_library_c::removeManeuvre(maneuvre_c* _maneuvre)
{
  for (auto it = maneuvres_.begin(); it != maneuvres_.end(); ++it) {
    if (*it == _maneuvre) {
      maneuvres_.erase(it);
      return true;
    }
  }
  return false;
}

bool maneuvres_library_c::addAICategory(int _bits, const char* _name)
{
  if (categories_.size() >= MAX_CATEGORIES || (_name && std::strlen(_name) > MAX_NAME)) return false;
  categories_.emplace_back(_bits, _name ? _name : "");
  return true;
}

int maneuvres_library_c::getAICategory(const game_object_c* _object) const
{
  if (!_object) return 0;
  for (const auto& category : categories_)
    if (equalsNoCase(category.second, _object->getDetailedCategory().c_str())) return category.first;
  return 0;
}

maneuvre_c* maneuvres_library_c::getManeuvre(int _id, const game_object_c* _object)
{
  maneuvre_c* found = nullptr;
  for (maneuvre_c* m : maneuvres_) {
    if (m->id != _id) continue;
    m->reference = reference_;
    found = m;
  }
  if (found && _object && !(getAICategory(_object) & found->category)) return nullptr;
  return found;
}

maneuvre_c* maneuvres_library_c::getManeuvreByName(const char* _name, const game_object_c* _object)
{
  const std::string name = _name ? _name : "";
  for (maneuvre_c* m : maneuvres_) {
    if (!equalsNoCase(name, m->name.c_str())) continue;
    if (!_object) return m;
    if (!(getAICategory(_object) & m->category)) return nullptr;
    m->reference = reference_;
    return m;
  }
  return nullptr;
}

float maneuvres_library_c::cost(const waypoint_c& _prediction, const vec3_c& _targetPosition,
                                const vec3_c& _targetDirection) const
{
  return linearWeight_ * (_prediction.position - _targetPosition).getMagnitude() +
         angularWeight_ * (_prediction.direction - _targetDirection).getMagnitude() + timeWeight_ * _prediction.tag;
}

bool maneuvres_library_c::chooseBest(const game_object_c* _plane, const maneuvre_tracker_c& _tracker,
                                     const vec3_c& _targetPosition, const vec3_c& _targetDirection,
                                     maneuvre_candidate_c& _result)
{
  const int categories = getAICategory(_plane);
  if (categories == 0) return false;
  const float minSpeed = _tracker.getMinSpeed();
  const float range = _tracker.getInitialMaxSpeed() - minSpeed;
  const float speed = _plane->getLinearVelocity().getMagnitude();
  // Without a speed range the plane is either at full relative speed or below its minimum.
  const float relative = range > 0.0f ? (speed - minSpeed) / range : (speed >= minSpeed ? 1.0f : 0.0f);

  const maneuvre_candidate_c* best = nullptr;
  std::vector<maneuvre_candidate_c> candidates(maneuvres_.size());
  for (size_t n = 0; n < maneuvres_.size(); ++n) {
    maneuvre_candidate_c& candidate = candidates[n];
    maneuvre_c* m = maneuvres_[n];
    candidate.cost = UNPREDICTED_COST;
    if (!(m->category & categories) || m->startspeed > relative) continue;
    m->predict(_tracker, candidate);
    candidate.maneuvre = m;
    candidate.cost = cost(candidate, _targetPosition, _targetDirection);
    if (!best || candidate.cost < best->cost) best = &candidate;
  }
  if (!best) return false;
  _result = *best;
  _result.maneuvre->reference = reference_;
  return true;
}
