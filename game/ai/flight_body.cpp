/*
 * Copies placement between a game object and its body, into the body when the object is placed and
 * back out of it later, so that the two agree.
 */
#include "game/ai/flight_body.h"

#include "game/objects/body/object_body.h"
#include "game/objects/core/game_object.h"
#include "game/objects/object_children.h"

void flight_body::applyTransformation(game_object_c& _object, object_body_c& _body)
{
  _body.setTransformation(_object.getTransformation());
  _body.setPhysicsVelocities(_object.getLinearVelocity(), _object.getAngularVelocity());
}

void flight_body::syncTransform(game_object_c& _object, object_body_c& _body, object_children_c& _children)
{
  syncTransform(_object, _body);
  _children.update();
}

void flight_body::syncTransform(game_object_c& _object, object_body_c& _body)
{
  if (_body.getModel() || _body.getBody() || _body.getCollider()) _object.setTransformation(_body.getWorldTransform());
  // Without a rigid body the object keeps the velocities it already had.
  if (_body.getBody()) {
    _object.setLinearVelocity(_body.getLinearVelocity());
    _object.setAngularVelocity(_body.getAngularVelocity());
  }
}
