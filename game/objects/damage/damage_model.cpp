#include "game/objects/damage/damage_model.h"

#include "foundation/save/text_stream.h"
#include "foundation/text/string.h"
#include "game/objects/core/level_services.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"

damage_model_c::damage_model_c(level_services_c* _level) : level_(_level)
{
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
    slotElements[slot] = nullptr;
  }
  areas.clear();
  subsystems.clear();
}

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
  const bool matches = _exact ? equalsNoCase(name, _name) : name.find(_name) != std::string::npos;
  return matches ? geometry : nullptr;
}

damage_area_c* damage_model_c::addArea(std::unique_ptr<damage_area_c> _area)
{
  _area->owner = this;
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
