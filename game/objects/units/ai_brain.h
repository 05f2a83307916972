#pragma once
// What an armed unit of this subsystem asks of its AI brain. The brains themselves live with the
// aircraft and AI; the level makes one for a unit (level_services_c::createBrain).

#include <cstdint>
#include <istream>
#include <ostream>

#include "foundation/math/vector.h"

class game_object_c;

class ai_brain_c {
public:
  virtual ~ai_brain_c() = default;
  // One step of the brain at game time _gameTime: radar, orders, weapon choice (which sends the
  // unit messages 101 and 102).
  virtual void update(double _gameTime) = 0;
  // Whether the brain's weapon logic wants the guns firing.
  virtual bool isShooting() const = 0;
  // Ends a gun burst whose time is over.
  virtual void endFinishedGunRound() {}
  // The target of the current order, and setting it.
  virtual game_object_c* getOrderTarget() const = 0;
  virtual void setOrderTarget(game_object_c* _target) = 0;
  virtual float getRadarRange() const = 0;
  virtual game_object_c* getRadarTarget() = 0;
  // The categories the brain looks for.
  virtual uint32_t getTargetMask() const = 0;
  // Whether the burst timer allows a gun burst now; starts the burst when a pause is over.
  virtual bool canFireBurst() = 0;
  virtual void resetGunRound() = 0;
  // Asks for a shot test toward a point with the guns, or at an object with weapon kind _kind.
  virtual void requestShotAtPoint(const vec3_c& _point) = 0;
  virtual void requestShotAtObject(int _kind, game_object_c* _target) = 0;
  // Clears the orders, sensors and targets.
  virtual void reset() = 0;
  // Gives the brain its default order.
  virtual void setDefaultOrder() = 0;
  virtual void save(std::ostream& /*_out*/) const {}
  virtual void load(std::istream& /*_in*/) {}
  virtual void saveLinks(std::ostream& /*_out*/) const {}
  virtual void loadLinks(std::istream& /*_in*/) {}
};
