/*
 * Turns a script table of parts, or a saved record, into hit areas and subsystems, and spreads
 * each hit over them. Both set-up paths clear the model first, then append elements through
 * addArea and addSubsystem, which set the owner, and register them with bindSlot, so that slots
 * and energy sums are derived from the elements. A hit goes to the nearest area, and the energy
 * that area loses is scaled to damage for the whole object. The slots hold plain pointers into the
 * owned lists, so elements may only go away together with their slot entries.
 */
#include "game/objects/damage/damage_model.h"

#include <stdexcept>

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/script/table_iterator.h"
#include "foundation/text/string.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/level_services.h"
#include "game/objects/util/scene_tree.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"

namespace {

// Lua's type codes as the table iterator reports them.
using damage_script::NUMBER_TYPE;
constexpr int STRING_TYPE = 4;
constexpr int TABLE_TYPE = 5;

// The texts of the table the iterator stands on, in iteration order; only string values count.
std::vector<std::string> readTexts(lua_table_iterator_c& _iterator, bool _numberKeysOnly)
{
  std::vector<std::string> texts;
  // A failed enter needs no leave; after a successful one, leave must bring the iterator back to
  // the outer table, or the caller's walk would go on in the wrong place.
  if (_iterator.enter() != 0) return texts;
  int keyType = 0, valueType = 0;
  while (_iterator.next(keyType, valueType) != -1) {
    if (valueType != STRING_TYPE || (_numberKeysOnly && keyType != NUMBER_TYPE)) continue;
    texts.push_back(_iterator.valueString().c_str());
  }
  _iterator.leave();
  return texts;
}

// The first node of the tree named _name (any letter case), the node itself first, then the
// members of its groups depth first.
entity_c* findNodeByName(entity_c* _node, const std::string& _name)
{
  if (!_node) return nullptr;
  // A node is tested before its members, the reverse of findGeometryByName, so a group wins over a
  // child of the same name.
  if (equalsNoCase(_node->getName(), _name)) return _node;
  if (aggregate_c* group = _node->asAggregate()) {
    for (int i = 0; i < group->countObjects(); ++i) {
      if (entity_c* found = findNodeByName(group->getObject(i), _name)) return found;
    }
  }
  return nullptr;
}

// The x and z range of a box as an area rectangle.
void rectangleOfBox(const aa_box_c& _box, float* _rect)
{
  _rect[damage_area_c::X_MIN] = _box.min.x;
  _rect[damage_area_c::Z_FRONT] = _box.max.z;
  _rect[damage_area_c::X_MAX] = _box.max.x;
  _rect[damage_area_c::Z_BACK] = _box.min.z;
}

// The rectangle of a geometry node of the names tree (carried by its place in the model), or of
// the model box when there is none or it holds no geometry.
void rectangleOfNode(geom_object_c* _node, const aa_box_c& _modelBox, float* _rect)
{
  // Without a node the bounds are never computed; the fallback relies on a fresh box being
  // invalid.
  aa_box_c bounds;
  if (_node) computeModelBounds(bounds, _node, true);
  rectangleOfBox(bounds.isValid() ? bounds : _modelBox, _rect);
}

}  // namespace

damage_model_c::damage_model_c(level_services_c* _level) : level_(_level)
{
  // Also gives the slot arrays their first values, since they have no initialisers of their own.
  clear();
}

damage_model_c::~damage_model_c() = default;

void damage_model_c::clear()
{
  box.invalidate();
  areasEnergyMax = 0.0f;
  areasEnergy = 0.0f;
  nonPlayer = true;
  for (int slot = 0; slot < SLOT_COUNT; ++slot) {
    ratios[slot] = 1.0f;
    // The slots do not own their elements; they are emptied here because the lists below delete
    // what they point to.
    slotElements[slot] = nullptr;
  }
  areas.clear();
  subsystems.clear();
}

// Slots and area sums are not written, because load rebuilds them from the elements. The order of
// the fields and of the two lists must match load.
void damage_model_c::save(std::ostream& _out) const
{
  writeVec3(_out, box.min) << ' ';
  writeVec3(_out, box.max) << ' ';
  _out << (nonPlayer ? 1 : 0) << ' ';
  writeFloat(_out, totalEnergy) << ' ';
  _out << subsystems.size() << ' ';
  for (const auto& subsystem : subsystems) subsystem->save(_out);
  _out << areas.size() << ' ';
  for (const auto& area : areas) area->save(_out);
}

void damage_model_c::updateAreas(double _time, const mat4x3_c& _transformation)
{
  for (const auto& area : areas) area->update(_time, _transformation);
}

int damage_model_c::findSubsystem(const std::string& _name) const
{
  for (size_t i = 0; i < subsystems.size(); ++i) {
    if (equalsNoCase(subsystems[i]->name, _name)) return static_cast<int>(i);
  }
  return -1;
}

geom_object_c* damage_model_c::findGeometryByName(entity_c* _tree, const std::string& _name, bool _exact)
{
  if (!_tree) return nullptr;
  if (aggregate_c* group = _tree->asAggregate()) {
    for (int i = 0; i < group->countObjects(); ++i) {
      if (geom_object_c* found = findGeometryByName(group->getObject(i), _name, _exact)) return found;
    }
  }
  geom_object_c* geometry = dynamic_cast<geom_object_c*>(_tree);
  if (!geometry) return nullptr;
  const std::string& name = geometry->getName();
  // The part search takes the first geometry whose name contains the text, so "wing" finds
  // "left_wing_01" but not "Wing".
  const bool matches = _exact ? equalsNoCase(name, _name) : name.find(_name) != std::string::npos;
  return matches ? geometry : nullptr;
}

damage_area_c* damage_model_c::addArea(std::unique_ptr<damage_area_c> _area)
{
  _area->owner = this;
  // The list holds pointers, so the address handed back stays valid when the list grows; the slots
  // depend on this.
  areas.push_back(std::move(_area));
  return areas.back().get();
}

plane_subsystem_c* damage_model_c::addSubsystem(std::unique_ptr<plane_subsystem_c> _subsystem)
{
  _subsystem->owner = this;
  subsystems.push_back(std::move(_subsystem));
  return subsystems.back().get();
}

level_effects_c* damage_model_c::getEffects() const { return level_ ? level_->getEffects() : nullptr; }

void damage_model_c::bindSlot(damage_element_c* _element)
{
  const int slot = _element->bind;
  if (slot < 0 || slot >= SLOT_COUNT) return;
  // An element with 300 of 400 energy shows 0.75; a maximum of 0 gives 0 instead of a division by
  // zero. A later element with the same slot replaces the earlier one.
  ratios[slot] = _element->energyMax != 0.0f ? _element->energy / _element->energyMax : 0.0f;
  slotElements[slot] = _element;
}

bool damage_model_c::readsEffects() const
{
  const int quality = level_ ? level_->getLodQuality() : level_services_c::DEFAULT_LOD_QUALITY;
  // At quality 1 only the player's model passes, at 0 none, from 2 on every one. nonPlayer must
  // therefore be set before any part is read.
  return quality > 1 || (quality > 0 && !nonPlayer);
}

void damage_model_c::initFromScript(entity_c* _model, entity_c* _names, float _objectEnergy, script_c& _script)
{
  clear();
  areasEnergy = 0.0f;
  computeModelBounds(box, _model, false);
  if (box.isValid()) {
    box.min -= vec3_c(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN);
    box.max += vec3_c(BOX_MARGIN, BOX_MARGIN, BOX_MARGIN);
  }
  totalEnergy = _objectEnergy;
  nonPlayer = !_script.getBool("player", false);

  lua_table_iterator_c parts(_script.getState());
  // Without the table, a single area takes the whole object energy, so the area sum equals the
  // total and damage passes on at scale 1.
  if (parts.open(PARTS_TABLE) != 0) {
    auto area = std::make_unique<damage_area_c>(DEFAULT_AREA_NAME);
    if (box.isValid()) rectangleOfBox(box, area->rect);
    area->energy = area->energyMax = _objectEnergy;
    addArea(std::move(area));
    areasEnergy = areasEnergyMax = _objectEnergy;
    return;
  }
  int keyType = 0, valueType = 0;
  while (parts.next(keyType, valueType) != -1) {
    // Only named parts count; entries with number keys or values other than tables are skipped.
    if (keyType != STRING_TYPE || valueType != TABLE_TYPE) continue;
    readArea(parts.keyString().c_str(), parts, _model, _names, _script);
  }
  parts.close();
  // readArea has summed the maxima, and every area starts full.
  areasEnergy = areasEnergyMax;
}

void damage_model_c::readArea(const std::string& _name, lua_table_iterator_c& _iterator, entity_c* _model,
                              entity_c* _names, script_c& _script)
{
  auto area = std::make_unique<damage_area_c>(_name);
  area->energy = area->energyMax = DEFAULT_AREA_ENERGY;
  area->effectThreshold = DEFAULT_EFFECT_THRESHOLD;
  // An invalid model box becomes a point at the origin, so fractions of it collapse to that point.
  const aa_box_c modelBox = box.isValid() ? box : aa_box_c(vec3_c(0, 0, 0), vec3_c(0, 0, 0));
  const bool effects = readsEffects();
  bool sized = false;
  std::vector<std::string> systems, effectNames, offsetNodes;

  if (_iterator.enter() != 0) return;
  int keyType = 0, valueType = 0;
  while (_iterator.next(keyType, valueType) != -1) {
    if (keyType != STRING_TYPE) continue;
    const std::string key = _iterator.keyString().c_str();
    if (key == "energy" && valueType == NUMBER_TYPE) {
      area->energy = area->energyMax = static_cast<float>(_iterator.valueNumber());
    } else if (key == "size") {
      // Set for a "size" of any type, which turns off the search by area name further down.
      sized = true;
      if (valueType == TABLE_TYPE) {
        area->readRectangle(_iterator);
        const float width = modelBox.max.x - modelBox.min.x;
        const float depth = modelBox.max.z - modelBox.min.z;
        float* r = area->rect;
        // The script gives fractions of the model box, with z counted from the front backwards.
        // For x from -5 to 5 and z from -10 to 10, the size 0.25, 0, 0.75, 0.5 becomes x -2.5 to
        // 2.5, front 10 and back 0.
        r[damage_area_c::X_MIN] = modelBox.min.x + width * r[damage_area_c::X_MIN];
        r[damage_area_c::X_MAX] = modelBox.min.x + width * r[damage_area_c::X_MAX];
        r[damage_area_c::Z_FRONT] = modelBox.max.z - depth * r[damage_area_c::Z_FRONT];
        r[damage_area_c::Z_BACK] = modelBox.max.z - depth * r[damage_area_c::Z_BACK];
      } else if (valueType == STRING_TYPE) {
        rectangleOfNode(findGeometryByName(_names, _iterator.valueString().c_str(), true), modelBox, area->rect);
      } else if (_names) {
        rectangleOfBox(modelBox, area->rect);
      }
    } else if (key == "systems" && valueType == TABLE_TYPE) {
      systems = readTexts(_iterator, true);
    } else if (key == "bind" && valueType == NUMBER_TYPE) {
      const int slot = _iterator.valueInt();
      area->bind = slot >= 0 && slot < SLOT_COUNT ? slot : damage_element_c::NO_SLOT;
    } else if (key == "energy_vfx" && valueType == NUMBER_TYPE) {
      area->effectThreshold = static_cast<float>(_iterator.valueNumber());
    } else if (key == "effects" && valueType == TABLE_TYPE && effects) {
      effectNames = readTexts(_iterator, false);
    } else if (key == "vfx_offset" && valueType == TABLE_TYPE && effects) {
      offsetNodes = readTexts(_iterator, false);
    }
  }
  _iterator.leave();

  // The subsystems read their own tables: only once the walk of the part is over.
  for (const std::string& system : systems) area->systems.push_back(addSubsystem(system, _script));
  area->effectNames = effectNames;
  if (_model) {
    // World positions times the inverse of the model's transformation give offsets in model space,
    // independent of where the model stands during set-up.
    mat4x3_c toModel = _model->getWorldTransformation();
    toModel.invert();
    for (const std::string& nodeName : offsetNodes) {
      if (entity_c* node = findNodeByName(_model, nodeName)) {
        area->effectOffsets.push_back(node == _model ? vec3_c(0, 0, 0) : node->getWorldPosition() * toModel);
      }
    }
  }
  if (!sized && _names) rectangleOfNode(findGeometryByName(_names, _name, false), modelBox, area->rect);
  // The area must have its owner before the centre is asked for, as the centre's height comes from
  // the owner's box. Effects without an offset get that centre: three names and one offset add two
  // centres.
  damage_area_c* added = addArea(std::move(area));
  while (added->effectOffsets.size() < added->effectNames.size()) added->effectOffsets.push_back(added->getCentre());
  areasEnergyMax += added->energyMax;
  // Bound after its new subsystems, so the area keeps a slot that one of them also names.
  bindSlot(added);
}

int damage_model_c::addSubsystem(const std::string& _name, script_c& _script)
{
  const int found = findSubsystem(_name);
  // Parts that name the same subsystem share one element and its energy; its table is read only
  // once.
  if (found >= 0) return found;
  auto subsystem = std::make_unique<plane_subsystem_c>(_name);
  subsystem->readConfig(_script);
  bindSlot(addSubsystem(std::move(subsystem)));
  return static_cast<int>(subsystems.size()) - 1;
}

bool damage_model_c::hitNearestArea(const vec3_c& _point, float& _damage)
{
  // The stored sum is the baseline of the hit: whatever the fresh sum lacks against it counts as
  // lost energy too.
  const float previous = areasEnergy;
  areasEnergy = 0.0f;
  for (const auto& area : areas) areasEnergy += area->energy;
  const int index = nearestArea(_point);
  if (index >= 0) {
    damage_area_c& nearest = *areas[size_t(index)];
    const float before = nearest.energy;
    const bool destroyed = nearest.hit(_damage);
    // Counts what the area really lost, which is less than the hit when its energy runs out: 30
    // left under a hit of 100 loses 30.
    areasEnergy -= before - nearest.energy;
    if (destroyed) {
      // A destroyed area costs the object its full energy, whatever the area's share was.
      _damage = totalEnergy;
      return true;
    }
  }
  _damage = objectDamage(previous - areasEnergy, _damage);
  return false;
}

int damage_model_c::nearestArea(const vec3_c& _point) const
{
  int nearest = -1;
  float nearestDistance = 0.0f;
  for (size_t i = 0; i < areas.size(); ++i) {
    const float distance = areas[i]->getDistance(_point);
    // The strict comparison keeps the earlier area on a tie, so where areas overlap, both at
    // distance 0, the first in the list takes the hit.
    if (nearest < 0 || distance < nearestDistance) {
      nearest = int(i);
      nearestDistance = distance;
    }
  }
  return nearest;
}

float damage_model_c::objectDamage(float _lost, float _incoming) const
{
  // No area energy to share the damage by: it stays as given rather than becoming NaN.
  if (!(areasEnergyMax > 0.0f)) return _incoming;
  // With two areas of 400 and an object energy of 200, a loss of 100 gives 100 / 800 * 200 = 25.
  const float damage = _lost / areasEnergyMax * totalEnergy;
  return damage == 0.0f && _incoming > 0.0f ? MIN_OBJECT_DAMAGE : damage;
}

void damage_model_c::load(std::istream& _in, int /*_flags*/)
{
  // Elements are added as they are read, so a throw part-way leaves the model holding those read
  // so far.
  clear();
  int nonPlayerFlag = 1;
  _in >> box.min.x >> box.min.y >> box.min.z >> box.max.x >> box.max.y >> box.max.z >> nonPlayerFlag >> totalEnergy;
  if (!_in) throw std::runtime_error(game_object_c::badRecordError);
  nonPlayer = nonPlayerFlag != 0;

  size_t count = 0;
  if (!(_in >> count)) throw std::runtime_error(game_object_c::badRecordError);
  // The count comes from the record and nothing is reserved for it; one that is too large ends in
  // the throw of an element's load.
  for (size_t i = 0; i < count; ++i) {
    auto subsystem = std::make_unique<plane_subsystem_c>();
    subsystem->load(_in);
    bindSlot(addSubsystem(std::move(subsystem)));
  }
  areasEnergy = areasEnergyMax = 0.0f;
  if (!(_in >> count)) throw std::runtime_error(game_object_c::badRecordError);
  for (size_t i = 0; i < count; ++i) {
    auto area = std::make_unique<damage_area_c>();
    // Owned before reading: a failed read leaves no running effect behind the model's back.
    area->owner = this;
    area->load(_in);
    damage_area_c* added = addArea(std::move(area));
    bindSlot(added);
    // Energy and maximum are summed apart because saved areas may be damaged: 150 of 400 and 400
    // of 400 give 550 and 800.
    areasEnergy += added->energy;
    areasEnergyMax += added->energyMax;
  }
}
