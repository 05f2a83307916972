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
class lua_table_iterator_c;
class script_c;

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

  // Builds the model from the object script: the box of _model (its own transformation left out,
  // trail geometry too) grown by 0.1, one area per entry of the global table "parts" (or one
  // "default" area over the whole box holding _objectEnergy), their subsystems, and the
  // non-player flag from the global "player". _names is where "size" texts and area names find
  // their geometry; may be null.
  void initFromScript(entity_c* _model, entity_c* _names, float _objectEnergy, script_c& _script);
  // Gives _damage to the nearest area of _point (model space) and turns it into the damage of the
  // whole object: the share of all areas' energy it took, scaled to the object energy (the object
  // energy when the area was destroyed, then true; at least 0.001 for a damage above 0). Without
  // any area energy to share the damage stays as given.
  bool hitNearestArea(const vec3_c& _point, float& _damage);
  // The index of the first area nearest to _point (model space); -1 without areas.
  int nearestArea(const vec3_c& _point) const;
  // The damage of the whole object for _lost of the areas' energy taken by a hit of _incoming: its
  // share of the areas' maxima scaled to the object energy, at least MIN_OBJECT_DAMAGE for a hit
  // above 0; _incoming itself without any area maximum to share it by.
  float objectDamage(float _lost, float _incoming) const;
  // The index of the subsystem _name (case ignored); a new one read from the script when there is
  // none, bound to its slot.
  int addSubsystem(const std::string& _name, script_c& _script);
  // Reads the record save writes into a cleared model. Throws std::runtime_error (the object
  // record error) for a record the stream cannot give.
  void load(std::istream& _in, int _flags);
  // Sets the ratio of _element's slot and binds it there; an element without slot binds nothing.
  void bindSlot(damage_element_c* _element);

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

  // Hit areas start this full.
  static constexpr float DEFAULT_AREA_ENERGY = 400.0f;
  static constexpr float DEFAULT_EFFECT_THRESHOLD = 100.0f;
  // The box of the model reaches this far past its geometry on every side.
  static constexpr float BOX_MARGIN = 0.1f;
  // The least damage a hit above 0 passes on to its object.
  static constexpr float MIN_OBJECT_DAMAGE = 0.001f;
  static constexpr const char* PARTS_TABLE = "parts";
  static constexpr const char* DEFAULT_AREA_NAME = "default";

private:
  // Reads the part the iterator stands on (a table) into a new area named _name.
  void readArea(const std::string& _name, lua_table_iterator_c& _iterator, entity_c* _model, entity_c* _names,
                script_c& _script);
  // Whether the areas read their effects: a detail of 2 or more, or 1 for the player's model.
  bool readsEffects() const;

  level_services_c* level_;
};
