#pragma once
// What the player's plane asks of an AI plane that flies as its wingman: the four orders of the
// wingman commands, the radii they use and the link back to the leader. The AI jet implements it.

#include "foundation/math/vector.h"

class game_object_c;

class wingman_c {
public:
  virtual ~wingman_c() = default;
  virtual void aiClearOrders() = 0;
  // Attacks _target; _untilDestroyed as the script method's second argument.
  virtual void aiAttack(game_object_c* _target, bool _untilDestroyed) = 0;
  virtual void aiGuard(game_object_c* _object, float _radius1, float _radius2) = 0;
  virtual void aiPatrol(const vec3_c& _centre, float _radius) = 0;
  virtual float getGuardRadius1() const = 0;
  virtual float getGuardRadius2() const = 0;
  virtual float getPatrolRadius() const = 0;
  // The player's plane that leads this one; null for none.
  virtual void setPlayerLeader(game_object_c* _leader) = 0;
};
