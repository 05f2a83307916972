#pragma once
// The placement steps that every flown unit shares: the object's transformation and velocities
// handed to its body (and its rigid body), and taken back from them after a physics step.

class game_object_c;
class object_body_c;
class object_children_c;

namespace flight_body {
// The transformation into the body and the velocities into its rigid body, which is enabled.
void applyTransformation(game_object_c& _object, object_body_c& _body);
// With a model, rigid body or collider the transformation comes back from the body; with a rigid
// body the velocities too (and the cached speed); then the children are placed at their nulls.
void syncTransform(game_object_c& _object, object_body_c& _body, object_children_c& _children);
// The same for a unit without children.
void syncTransform(game_object_c& _object, object_body_c& _body);
}  // namespace flight_body
