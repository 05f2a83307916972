#pragma once
// The tracker that moves a boat on the water plane without physics: it turns the owner object
// toward its target point at a limited yaw rate, drives its speed along the bow toward the top
// speed and sets the object's transformation itself; the height never changes.

#include "game/ai/tracker.h"

class tracker_boat_c : public tracker_c {
public:
  // Without a stream a new tracker is idle, with _owner as the object it moves; with one the save
  // line is read (throws "Damaged object record" when it is cut short) and the owner comes back
  // with loadLinks.
  tracker_boat_c(game_object_c* _owner, std::istream* _in);

  void order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius) override;
  tracker_event_e update() override;
  void adjustWaypoint(waypoint_c& /*_waypoint*/) override {}
  void saveState(std::ostream& _out) const override;
  // The owner's uid (0 for none).
  void saveLinks(std::ostream& _out) const override;
  // The owner is the live object of the saved uid, null when there is none; throws "Damaged
  // object record" when the uid is missing.
  void loadLinks(std::istream& _in) override;

  void goTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);
  // One step of moving the owner toward the target point.
  void steer();

  game_object_c* getOwner() const { return owner; }

  vec3_c velocity{0, 0, 0};
  bool arrived = true;
  float reserved_value = 0.0f;
  game_object_c* owner = nullptr;
  float yaw_rate = 0.0f;
  float last_update = 0.0f;
};
