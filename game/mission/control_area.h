#pragma once
// A named area of the level that watches which objects are inside and tells the level script
// when named objects enter or leave it.

#include <cstdint>
#include <string>
#include <vector>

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

  control_point_c point;
  std::vector<entry_s> inside;
};
