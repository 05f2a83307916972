#pragma once
// The parts of a damage model: aircraft subsystems with their hit and death chances, and hit
// areas, rectangles on the model's ground plan that take hits, show damage effects below an
// energy threshold and feed the heads-up display through the model's state table.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class damage_model_c;
class lua_table_iterator_c;
class script_c;

namespace damage_script {
// Lua's number type code as the table iterator reports it.
inline constexpr int NUMBER_TYPE = 3;
}  // namespace damage_script

class damage_element_c {
public:
  // Slots of the damage model's state table; bind is one of them or NO_SLOT.
  static constexpr int SLOT_COUNT = 14;
  static constexpr int NO_SLOT = -1;

  explicit damage_element_c(const std::string& _name = std::string()) : name(_name) {}
  virtual ~damage_element_c() = default;
  damage_element_c(const damage_element_c&) = delete;
  damage_element_c& operator=(const damage_element_c&) = delete;

  // The point the element stands for, in model space; the origin here.
  virtual vec3_c getCentre() const { return vec3_c(0, 0, 0); }
  // Per-frame work with the game time and the object's transformation; nothing here.
  virtual void update(double _time, const mat4x3_c& _transformation) {}

  // For a subsystem also the name of its global script table.
  std::string name;
  float energy = 0.0f;
  float energyMax = 0.0f;
  int bind = NO_SLOT;
  damage_model_c* owner = nullptr;
};

class plane_subsystem_c : public damage_element_c {
public:
  static constexpr float DEFAULT_HIT_CHANCE = 0.05f;
  static constexpr float DEFAULT_DEATH_CHANCE = 0.0f;
  static constexpr float DEFAULT_ENERGY_MAX = 400.0f;
  static constexpr float DEFAULT_ENERGY_MIN = 100.0f;

  explicit plane_subsystem_c(const std::string& _name = std::string()) : damage_element_c(_name) {}

  // Reads "hit_chance", "death_chance", "energy_max", "energy_min" and "bind" of the global table
  // named like the subsystem; the energy starts full. A bind that is no slot becomes NO_SLOT.
  void readConfig(script_c& _script);
  // name, hit chance, death chance, energy, energy maximum, energy minimum, bind.
  void save(std::ostream& _out) const;
  // Reads that record into an emptied subsystem; throws std::runtime_error (the object record
  // error) for a record the stream cannot give.
  void load(std::istream& _in);

  float hitChance = 0.0f;
  float deathChance = 0.0f;
  float energyMin = 0.0f;
};

class damage_area_c : public damage_element_c {
public:
  // The rectangle in model space: x minimum, z front (the larger z), x maximum, z back.
  enum rect_e { X_MIN = 0, Z_FRONT = 1, X_MAX = 2, Z_BACK = 3, RECT_SIZE = 4 };
  // The share of the box height at which the centre sits.
  static constexpr float CENTRE_HEIGHT = 0.3f;

  explicit damage_area_c(const std::string& _name = std::string()) : damage_element_c(_name) {}

  // The iterator stands on a value that is a table: its numbers, in iteration order, fill the
  // rectangle (at most four; other values are skipped), then each pair is put in order
  // (x minimum <= x maximum, z front <= z back: the fractions of the script). False when the
  // value is no table (the rectangle is unchanged).
  bool readRectangle(lua_table_iterator_c& _iterator);

  // The middle of the rectangle at 0.3 of the owner's box height (y 0 without an owner).
  vec3_c getCentre() const override;
  // Below the effect threshold, places every running effect at its offset on the object.
  void update(double _time, const mat4x3_c& _transformation) override;
  // 0 for a point over the rectangle, whatever its height; else the smallest squared x-z distance
  // to one of the four corners.
  float getDistance(const vec3_c& _point) const;
  // name, energy, energy maximum, the rectangle, the effect threshold, bind, then the counted
  // lists of systems, effect names, effect uids and effect offsets.
  void save(std::ostream& _out) const;
  // Takes _damage off the energy (the bound slot's ratio follows), lets each linked subsystem take
  // it by chance (a draw of the process-wide 15-bit generator, never below the subsystem's
  // minimum), starts the effects once the energy falls below the threshold (once per area), and
  // answers whether the energy reached 0 (it stays at 0).
  bool hit(float _damage);
  // Stops and forgets the running effects, then reads the record save writes. Throws
  // std::runtime_error (the object record error) for a record the stream cannot give.
  void load(std::istream& _in);

  float rect[RECT_SIZE] = {0, 0, 0, 0};
  float effectThreshold = 0.0f;
  std::vector<int> systems;
  std::vector<std::string> effectNames;
  std::vector<int> effectUids;
  std::vector<vec3_c> effectOffsets;
};
