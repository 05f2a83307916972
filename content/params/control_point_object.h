#pragma once
// Control points: named activation zones of a level, a sphere, an upright cylinder or a ring to
// pass through, with an activation order, counter, speed, angle tolerance, id and script that
// level loading and its scripts read. Reading builds no scene object.
//
// Chunks: "name", "posi", "rota", "scal", "acOr", "acTy", "acSz", "acCo", "acSp", "acAT", "iden",
// "scrp", "prms".

#include "content/params/editing_aid.h"
#include "content/params/parameter_object.h"

// The texts of "Type", by index.
extern const char* const CONTROL_POINT_TYPE_ITEMS[];

class control_point_object_c : public parameter_object_c {
public:
  enum type_e { SPHERE = 0, CYLINDER = 1, PASSING_RING = 2 };

  explicit control_point_object_c(renderer_c* _context = nullptr);

  // A control point of the same context and name, at the built scene object's placement (this
  // one's own when none is built), with the extra parameters and own settings copied.
  parameter_object_c* clone() override;
  uint32_t getType() const override { return 7; }
  const char* getTypeName() const override { return "Control Point"; }
  // Writing first takes the placement back from a built scene object.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  // "Type", "Size", "Activation speed", "Activation order", "Activation counter",
  // "Activation angle tolerance", "ID", "Script"; applying rebuilds.
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // The editing aid is built again when the built scene object lies in a scene.
  void rebuild() override;
  // The editing aid in _scene: the outline of the activation volume and a box model in a group
  // placed at the point. A built group is emptied and refilled; without one a group is made.
  void buildVisualisation(aggregate_c* _scene) override;

  // Sphere: _a within the size of the position. Cylinder: the same in x and z only. Passing ring:
  // the segment from _a to _b crosses the point's local z = 0 plane from front (z > 0) to back
  // (z < 0) less than the size from its centre. Any other type never activates.
  bool testActivation(const vec3_c& _a, const vec3_c& _b) const;

  int32_t activationOrder = -1;
  int32_t type = SPHERE;
  float size = 1.0f;
  int32_t activationCounter = 1;
  float activationSpeed = -1.0f;
  float angleTolerance = 0.0f;
  int32_t id = 0;
  string_c script;

private:
  uint32_t aidId_ = nextEditingAidId();  // the "%x" of the aid's names
};
