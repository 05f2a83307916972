#pragma once
// The damage model of a unit: its box in model space, hit areas and aircraft subsystems it owns,
// the energy sums and the state table (one ratio and one bound element per slot) that the
// heads-up display shows. This holds the storage, clearing, saving, the per-frame area update and
// the searches; the set-up from the object script, the hits and the loading build on it.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "game/objects/damage/damage_elements.h"
#include "scene/box.h"

class entity_c;
class geom_object_c;
class level_effects_c;
class level_services_c;

class damage_model_c {
public:
  static constexpr int SLOT_COUNT = damage_element_c::SLOT_COUNT;

  // _level gives the effects manager the areas place their effects with; may be null (no effects).
  explicit damage_model_c(level_services_c* _level = nullptr);
  // Deletes every element.
  ~damage_model_c();
  damage_model_c(const damage_model_c&) = delete;
  damage_model_c& operator=(const damage_model_c&) = delete;

  // An empty box, both area sums 0, the non-player flag set, every ratio 1 and no bound element;
  // every area and subsystem deleted. The total energy stays.
  void clear();
  // The box, the non-player flag (0 or 1), the total energy, then the counted subsystem and area
  // records; each value followed by a space.
  void save(std::ostream& _out) const;
  // The update of every area, in list order.
  void updateAreas(double _time, const mat4x3_c& _transformation);
  // The index of the first subsystem named _name (case ignored), -1 when there is none.
  int findSubsystem(const std::string& _name) const;
  // Depth first through the groups of _tree (a group's members before the group itself): the first
  // geometry object whose name equals _name ignoring case (_exact) or holds _name as a
  // case-sensitive part (not _exact); null when there is none.
  static geom_object_c* findGeometryByName(entity_c* _tree, const std::string& _name, bool _exact);

  // Takes an element into the model (it becomes the owner).
  damage_area_c* addArea(std::unique_ptr<damage_area_c> _area);
  plane_subsystem_c* addSubsystem(std::unique_ptr<plane_subsystem_c> _subsystem);

  // The effects manager of the level, null when there is none.
  level_effects_c* getEffects() const;
  level_services_c* getLevel() const { return level_; }

  aa_box_c box;
  bool nonPlayer = true;
  std::vector<std::unique_ptr<damage_area_c>> areas;
  std::vector<std::unique_ptr<plane_subsystem_c>> subsystems;
  float totalEnergy = 0.0f;
  float areasEnergyMax = 0.0f;
  float areasEnergy = 0.0f;
  float ratios[SLOT_COUNT];
  damage_element_c* slotElements[SLOT_COUNT];

private:
  level_services_c* level_;
};
