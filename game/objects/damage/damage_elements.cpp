/*
 * Tracks the energy of a unit's damage areas and of the subsystems linked to them. A hit drains
 * the area, may pass the same damage on to linked subsystems, and reports changes to the owner
 * through bindSlot. Once the area's energy drops below its effect threshold, the hit takes the
 * named effects, and later updates play them at the unit's current placement. Areas and subsystems
 * save themselves as space-separated values that load reads back in the same order, so the two
 * sides must change together.
 */
#include "game/objects/damage/damage_elements.h"

#include <algorithm>
#include <stdexcept>

#include "foundation/math/random.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/script/table_iterator.h"
#include "game/objects/core/game_object.h"
#include "game/objects/damage/damage_model.h"
#include "game/objects/level_effects.h"

namespace {

using damage_script::NUMBER_TYPE;

// A slot number of the script or a save: anything outside the state table binds nothing, so no
// later use can index past the table.
int checkedSlot(int _bind) { return _bind >= 0 && _bind < damage_element_c::SLOT_COUNT ? _bind : damage_element_c::NO_SLOT; }

// The trailing space keeps neighbouring values apart: without it 1.5 followed by 2 would read back
// as 1.52.
void writeSpacedFloat(std::ostream& _out, float _value) { writeFloat(_out, _value) << ' '; }

}  // namespace

// The name must be set beforehand, since it selects the script table to read. Energy starts full,
// at energyMax.
void plane_subsystem_c::readConfig(script_c& _script)
{
  const char* table = name.c_str();
  hitChance = _script.getTableFloat(table, "hit_chance", DEFAULT_HIT_CHANCE);
  deathChance = _script.getTableFloat(table, "death_chance", DEFAULT_DEATH_CHANCE);
  energyMax = _script.getTableFloat(table, "energy_max", DEFAULT_ENERGY_MAX);
  energy = energyMax;
  energyMin = _script.getTableFloat(table, "energy_min", DEFAULT_ENERGY_MIN);
  bind = checkedSlot(_script.getTableInt(table, "bind", NO_SLOT));
}

void plane_subsystem_c::save(std::ostream& _out) const
{
  writeQuotedString(_out, name) << ' ';
  writeSpacedFloat(_out, hitChance);
  writeSpacedFloat(_out, deathChance);
  writeSpacedFloat(_out, energy);
  writeSpacedFloat(_out, energyMax);
  writeSpacedFloat(_out, energyMin);
  _out << bind << ' ';
}

void plane_subsystem_c::load(std::istream& _in)
{
  name.clear();
  // Cleared first so that a record that fails part way leaves no values of the previous state
  // behind.
  hitChance = deathChance = energy = energyMax = energyMin = 0.0f;
  bind = NO_SLOT;
  int slot = NO_SLOT;
  readQuotedString(_in, name);
  _in >> hitChance >> deathChance >> energy >> energyMax >> energyMin >> slot;
  if (!_in) throw std::runtime_error(game_object_c::badRecordError);
  // The slot goes through a local, so an out-of-range number from the stream never reaches bind.
  bind = checkedSlot(slot);
}

// Returns false and leaves the rectangle untouched when the iterator can't enter the value.
bool damage_area_c::readRectangle(lua_table_iterator_c& _iterator)
{
  if (_iterator.enter() != 0) return false;
  int stored = 0;
  int keyType = 0, valueType = 0;
  while (_iterator.next(keyType, valueType) != -1) {
    // Entries that aren't numbers are skipped without using up a place, and numbers after the
    // first RECT_SIZE are ignored. With fewer numbers, the remaining places keep their earlier
    // values.
    if (valueType != NUMBER_TYPE || stored == RECT_SIZE) continue;
    rect[stored++] = static_cast<float>(_iterator.valueNumber());
  }
  _iterator.leave();
  if (rect[X_MIN] > rect[X_MAX]) std::swap(rect[X_MIN], rect[X_MAX]);
  if (rect[Z_FRONT] > rect[Z_BACK]) std::swap(rect[Z_FRONT], rect[Z_BACK]);
  return true;
}

// The centre in the unit's own frame. The rectangle has no height, so y is taken at the share
// CENTRE_HEIGHT of the owner's box, or 0 without an owner. An x range of -2 to 4 gives x = 1.
vec3_c damage_area_c::getCentre() const
{
  float y = 0.0f;
  if (owner) y = owner->box.min.y + (owner->box.max.y - owner->box.min.y) * CENTRE_HEIGHT;
  return vec3_c((rect[X_MIN] + rect[X_MAX]) * 0.5f, y, (rect[Z_FRONT] + rect[Z_BACK]) * 0.5f);
}

void damage_area_c::update(double _time, const mat4x3_c& _transformation)
{
  // The comparison is strict: an area whose energy equals the threshold still shows nothing. The
  // uid list stays empty until hit or load fills it.
  if (!(effectThreshold > energy) || effectUids.empty()) return;
  level_effects_c* effects = owner ? owner->getEffects() : nullptr;
  if (!effects) return;
  for (size_t i = 0; i < effectUids.size(); ++i) {
    // A saved area may list fewer offsets than uids: such an effect sits at the object's origin.
    const vec3_c offset = i < effectOffsets.size() ? effectOffsets[i] : vec3_c(0, 0, 0);
    mat4x3_c placement;
    placement.setTranslation(offset);
    // The offset is applied before the unit's transformation, so the effect moves and turns with
    // the unit.
    effects->playVisual(effectUids[i], placement * _transformation, nullptr, nullptr);
  }
}

float damage_area_c::getDistance(const vec3_c& _point) const
{
  const float x = _point.x, z = _point.z;
  if (x >= rect[X_MIN] && x <= rect[X_MAX] && z >= rect[Z_BACK] && z <= rect[Z_FRONT]) return 0.0f;
  // Negative means no corner has been measured yet; squared distances can't be negative.
  float best = -1.0f;
  for (float cx : {rect[X_MIN], rect[X_MAX]}) {
    for (float cz : {rect[Z_BACK], rect[Z_FRONT]}) {
      const float d = (x - cx) * (x - cx) + (z - cz) * (z - cz);
      if (best < 0.0f || d < best) best = d;
    }
  }
  // The squared distance to the nearest corner, with no root taken: a corner 3 away in x and 4 in
  // z gives 25, so compare it with a squared radius.
  return best;
}

// Each list is preceded by its length, which load needs to know where the list ends.
void damage_area_c::save(std::ostream& _out) const
{
  writeQuotedString(_out, name) << ' ';
  writeSpacedFloat(_out, energy);
  writeSpacedFloat(_out, energyMax);
  for (float value : rect) writeSpacedFloat(_out, value);
  writeSpacedFloat(_out, effectThreshold);
  _out << bind << ' ';
  _out << systems.size() << ' ';
  for (int system : systems) _out << system << ' ';
  _out << effectNames.size() << ' ';
  for (const std::string& effect : effectNames) writeQuotedString(_out, effect) << ' ';
  _out << effectUids.size() << ' ';
  for (int uid : effectUids) _out << uid << ' ';
  _out << effectOffsets.size() << ' ';
  for (const vec3_c& offset : effectOffsets) writeVec3(_out, offset) << ' ';
}

// Returns true when the area has no energy left, and does so again for further hits on an
// exhausted area.
bool damage_area_c::hit(float _damage)
{
  energy -= _damage;
  if (owner) owner->bindSlot(this);
  if (owner) {
    for (int index : systems) {
      // A saved index may name no subsystem: it links nothing.
      if (index < 0 || static_cast<size_t>(index) >= owner->subsystems.size()) continue;
      plane_subsystem_c& subsystem = *owner->subsystems[static_cast<size_t>(index)];
      // Drawn before the energy test, so a subsystem already at its minimum still uses up a random
      // number.
      const float draw = globalRand15().nextUnit();
      if (subsystem.hitChance > draw && subsystem.energy > subsystem.energyMin) {
        // Damage stops at energyMin: energy 10 with minimum 2 and damage 15 gives 2, and later
        // hits then skip this subsystem.
        subsystem.energy = std::max(subsystem.energy - _damage, subsystem.energyMin);
        owner->bindSlot(&subsystem);
      }
    }
  }
  // Effects are taken only while no uid is held, so further hits don't take a second set. If none
  // could be had, the next hit below the threshold tries again.
  if (!effectNames.empty() && effectUids.empty() && effectThreshold > energy) {
    if (level_effects_c* effects = owner ? owner->getEffects() : nullptr) {
      for (const std::string& effect : effectNames) {
        const int uid = effects->takeCachedByName(effect);
        if (uid != 0) effectUids.push_back(uid);
      }
    }
  }
  if (energy <= 0.0f) {
    energy = 0.0f;
    // Reported a second time because the first call may have seen a negative energy; the owner now
    // sees exactly 0.
    if (owner) owner->bindSlot(this);
    return true;
  }
  return false;
}

void damage_area_c::load(std::istream& _in)
{
  // The effects held so far are removed before their uids are cleared, since nothing here could
  // name them afterwards.
  if (level_effects_c* effects = owner ? owner->getEffects() : nullptr) {
    for (int uid : effectUids) effects->removeVisual(uid);
  }
  systems.clear();
  effectNames.clear();
  effectUids.clear();
  effectOffsets.clear();

  name.clear();
  readQuotedString(_in, name);
  int slot = NO_SLOT;
  // The rectangle is read in the order save walks the array, and its bounds are taken as stored,
  // without the swaps of readRectangle.
  _in >> energy >> energyMax >> rect[X_MIN] >> rect[Z_FRONT] >> rect[X_MAX] >> rect[Z_BACK] >> effectThreshold >> slot;
  if (!_in) throw std::runtime_error(game_object_c::badRecordError);
  bind = checkedSlot(slot);
  // Each count is followed by that many values; a record that ends early is refused, so a
  // damaged count cannot make more than the stream holds.
  size_t count = 0;
  const auto readCount = [&]() {
    if (!(_in >> count)) throw std::runtime_error(game_object_c::badRecordError);
  };
  readCount();
  for (size_t i = 0; i < count; ++i) {
    int system = 0;
    if (!(_in >> system)) throw std::runtime_error(game_object_c::badRecordError);
    systems.push_back(system);
  }
  readCount();
  for (size_t i = 0; i < count; ++i) {
    std::string effect;
    readQuotedString(_in, effect);
    if (!_in) throw std::runtime_error(game_object_c::badRecordError);
    effectNames.push_back(effect);
  }
  readCount();
  for (size_t i = 0; i < count; ++i) {
    unsigned uid = 0;
    if (!(_in >> uid)) throw std::runtime_error(game_object_c::badRecordError);
    // Saved as a signed number but read as unsigned; the cast restores it, so -1 is read as
    // 4294967295 and becomes -1 again.
    effectUids.push_back(static_cast<int>(uid));
  }
  // This count is independent of the number of uids; update copes with a shorter list.
  readCount();
  for (size_t i = 0; i < count; ++i) {
    vec3_c offset;
    if (!(_in >> offset.x >> offset.y >> offset.z)) throw std::runtime_error(game_object_c::badRecordError);
    effectOffsets.push_back(offset);
  }
}
