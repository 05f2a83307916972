#pragma once
// The physics world of a level: the root collision space, the library's dynamics world, the
// rigid bodies, the contact parameters of surface pairs and the contact joints of one step.

#include <ode/ode.h>

#include <limits>
#include <map>
#include <set>
#include <utility>

#include "foundation/math/vector.h"
#include "scene/physics/collider.h"

class rigid_body_c;

// The contact behaviour of one pair of surface ids.
class surface_parameters_c {
public:
  float mu = std::numeric_limits<float>::infinity();
  float mu2 = std::numeric_limits<float>::infinity();
  float bounce = 0.0f;
  float bounceVel = 0.0f;
  float softErp = 0.0f;
  float softCfm = 0.0f;
  float motion1 = 0.0f;
  float motion2 = 0.0f;
  float slip1 = 0.0f;
  float slip2 = 0.0f;
  bool pyramidApprox1 = false;
  bool pyramidApprox2 = false;

  bool operator==(const surface_parameters_c& _o) const;
  bool operator!=(const surface_parameters_c& _o) const { return !(*this == _o); }
  // The library's contact surface: mode flags and clamped values.
  void fillSurface(dSurfaceParameters& _out) const;
};

class world_c : public space_c {
public:
  static constexpr int CONTACT_BUFFER = 4;

  // Starts disabled like every collider: it collides nothing until enabled.
  world_c(const char* _name, int _minLevel, int _maxLevel);
  // Deletes the bodies, then every collider of the space.
  ~world_c() override;

  void setGravity(const vec3_c& _g);
  vec3_c getGravity() const;
  // Pairs at the default parameters have no entry, and pairs without an entry get no joints.
  void setSurfaceParameters(unsigned _id1, unsigned _id2, const surface_parameters_c& _p);
  // The entry of the pair, or null.
  const surface_parameters_c* getSurfaceParameters(unsigned _id1, unsigned _id2) const;
  // Advances to the absolute time; false, changing nothing, when less than 0.001 s passed.
  bool step(double _time);

  double getLastTime() const { return lastTime_; }
  double getStepLength() const { return stepLength_; }
  const std::set<rigid_body_c*>& getBodies() const { return bodies_; }
  dWorldID getWorldId() const { return world_; }

private:
  friend class rigid_body_c;
  static void nearCallback(void* _data, dGeomID _g1, dGeomID _g2);
  void collidePair(dGeomID _g1, dGeomID _g2);
  void applyForces(double _dt);
  void syncBodies();

  dWorldID world_;
  std::map<std::pair<unsigned, unsigned>, surface_parameters_c> surfaceTable_;
  dJointGroupID contactGroup_;
  dContact contactBuffer_[CONTACT_BUFFER];
  // The ray cast again beside a sensor's ray that the library let through a triangle mesh's
  // seam (findRayHitOnMeshSeam); in no space.
  dGeomID seamProbe_;
  std::set<rigid_body_c*> bodies_;
  double lastTime_ = 0.0;
  double stepLength_ = 0.05;
  // The kinds of refused body values already reported in this world (rigid_body_c::REFUSED_LINE).
  unsigned reportedRefusals_ = 0;
};
