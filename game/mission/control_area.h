#pragma once
// A named area of the level that watches which objects are inside and tells the level script
// when named objects enter or leave it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/params/control_point_object.h"
#include "foundation/math/vector.h"

// The control point of a scene file as the level reads it.
class control_point_c {
public:
  enum shape_e { SPHERE = 0, CYLINDER = 1 };

  std::string name;
  bool enabled = true;
  vec3_c position{0, 0, 0};
  int shape = SPHERE;
  float radius = 0.0f;
  // -1: disabled; 0: fires on every entry; N > 0: fires N entries, then disables the area.
  int triggerCount = 0;
  // Object categories watched; below 1 only the level's default control-point object.
  int categoryMask = 0;

  // The extra parameters of a scene file's control point that give the flag and the mask.
  static constexpr const char* ENABLED_PARAMETER = "enabled";
  static constexpr const char* CATEGORY_MASK_PARAMETER = "category_mask";
  // The point as the level reads a control point of a scene file: its name, position, shape (a
  // passing ring is watched as a sphere), size as the radius, activation counter as the trigger
  // count, and the bool "enabled" (true when absent) and int "category_mask" (0 when absent).
  static control_point_c fromObject(const control_point_object_c& _object);
};

class control_area_c {
public:
  // An object inside, by uid, with the name it had when it entered (a blank entry has no uid).
  struct entry_s {
    uint32_t uid = 0;
    std::string name;
    bool present = false;
  };

  explicit control_area_c(control_point_c _point) : point(std::move(_point)) {}
  // The area of a scene file's control point, which it keeps.
  explicit control_area_c(std::unique_ptr<control_point_object_c> _source)
      : point(control_point_c::fromObject(*_source)), source(std::move(_source))
  {
  }

  control_point_c point;
  // The control point of the scene file (null for an area made without one).
  std::unique_ptr<control_point_object_c> source;
  std::vector<entry_s> inside;
};
