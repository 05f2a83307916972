#pragma once
// One target frame of the heads-up display: the unit or area it points at, its models in the
// frames scene (frame, edge arrow, map marker) and where its label goes.

#include <memory>

#include "foundation/math/vector.h"
#include "scene/null_object.h"

class entity_c;
class game_object_c;

struct hud_frame_c {
  // 1..7, the frame kinds of the hud script.
  int kind = 0;
  // 1 normal, 2 under the gunsight, 3 locked; 0 before the first placement.
  int variant = 0;
  // The framed unit; null for an area.
  game_object_c* object = nullptr;
  // An area's centre and radius; the radius is also the least view depth the frame shows at.
  vec3_c position{0, 0, 0};
  float radius = 0.0f;
  // Clones in the frames scene; deleting one takes it out of the scene.
  std::unique_ptr<null_object_c> model;
  // The node "energy" inside the model, scaled in x by the unit's energy.
  entity_c* energyNode = nullptr;
  std::unique_ptr<null_object_c> arrow;
  std::unique_ptr<null_object_c> marker;
  // From view 0's camera to the frame's point at the last placement.
  float distance = 0.0f;
  bool showLabel = false;
  // Viewport fractions.
  vec2_c labelPosition{0, 0};
};

// Where the edge arrow of a frame goes: the point on the edge of the visible rectangle of the
// frames scene, the arrow's roll and whether the frame's point lies beyond that edge.
struct hud_edge_s {
  vec2_c point{0, 0};
  float roll = 0.0f;
  bool beyond = false;
};
