#pragma once
// The low-level pilot of a unit: the owner gives it orders (go to a point, take off, stop) and
// steps it; it keeps a path of waypoints toward the destination, looks ahead along the path with
// ray probes of the level and inserts detours around terrain and moving traffic. The subclasses
// supply the order handling and the steering of their kind of unit.

#include <iosfwd>
#include <memory>
#include <vector>

#include "foundation/math/vector.h"
#include "game/ai/waypoint.h"
#include "scene/box.h"

class game_object_c;
class level_services_c;
class maneuvre_c;
class rigid_body_c;
class script_c;

enum tracker_state_e { TS_GROUNDED = 0, TS_IDLE = 1, TS_STARTING = 2, TS_GOING = 3, TS_STOPPING = 4, TS_ONCARRIER = 5 };
enum tracker_order_e { TO_GOTO = 0, TO_START = 1, TO_STOP = 2, TO_GROUND = 3, TO_CARRIER = 4, TO_FLAP_WINGS = 5 };
enum tracker_event_e { TE_NONE = 0, TE_IDLE_ENTERED = 1, TE_TAKEOFF_BEGUN = 2, TE_ARRIVED = 3 };

// The debug overlay line of a state ("tracker_state: TS_IDLE"); "tracker_state: ?" for another value.
const char* trackerStateText(int _state);

class tracker_c {
public:
  // Below this a squared length (or a speed) counts as zero.
  static constexpr float EPSILON = 1.1920929e-7f;
  // Waypoint tags: a destination, a terrain detour or leg split, a traffic detour.
  static constexpr float TAG_DESTINATION = 0.0f, TAG_DETOUR = 1.0f, TAG_TRAFFIC = 2.0f;
  // Traffic: the objects looked at (category mask), the least query radius, and the factor on the
  // own speed that gives the radius.
  static constexpr uint32_t TRAFFIC_MASK = 0x1010;
  static constexpr float TRAFFIC_MIN_RANGE = 50.0f;
  // Detours stay at least this high.
  static constexpr float DETOUR_MIN_HEIGHT = 100.0f;
  // A saved path of more waypoints than this is taken as damaged.
  static constexpr int MAX_SAVED_WAYPOINTS = 4096;
  // The radius of an object met in traffic: its extent (the unit's size), the same measure the
  // owners give setRadius, so both sides of the clearance test are alike.
  static float objectRadius(const game_object_c& _object);

  // Without a stream the tuning fields take their defaults and the rest reset's values; with one
  // the save line is read (throws "Damaged object record" when it is cut short or unreadable).
  tracker_c(rigid_body_c* _body, std::istream* _in);
  virtual ~tracker_c();
  tracker_c(const tracker_c&) = delete;
  tracker_c& operator=(const tracker_c&) = delete;

  // --- The virtual operations, in slot order after the destructor.
  virtual void order(int _mode, const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius) = 0;
  virtual tracker_event_e update() = 0;
  virtual void readParams(script_c& _script);
  virtual void rereadParams(script_c& _script);
  virtual void adjustWaypoint(waypoint_c& /*_waypoint*/) {}
  virtual bool isTimeToBrake(float _targetSpeed) const;
  virtual void saveState(std::ostream& _out) const;
  virtual void saveLinks(std::ostream& /*_out*/) const {}
  virtual void loadLinks(std::istream& /*_in*/) {}

  void setRadius(float _radius) { own_radius = _radius; }
  // Frees the probes and the path and puts the limits to their plain values (zero speeds).
  void reset();
  int getState() const { return state; }
  rigid_body_c* getBody() const { return body; }

  // --- Shared operations.
  float clampSpeed(float _speed) const;
  float waypointRadiusForSpeed() const;
  static bool isBrakingDistanceReached(float _excess, float _deceleration, float _distance);
  void applyAcceleration(const vec3_c& _a);
  void applyAngularAcceleration(const vec3_c& _alpha);
  void dampAngularVelocity(float _k);
  void dampLinearVelocity(float _k);
  vec3_c clampToBox(const vec3_c& _p) const;
  static double smoothStep(double _a, double _b, double _t);
  // Whether a yaw from heading _current toward _wanted must start braking now: the squared yaw
  // rate over a deceleration of min(air_yaw, max(distance, 12 degrees)) reaches the distance left
  // less 0.05.
  bool isTimeToStopTurning(float _current, float _wanted) const;
  // The largest of the turn components toward _direction, each over 0.85 of its rate.
  float turnTimeEstimate(const vec3_c& _nose, const vec3_c& _direction) const;

  // --- Destinations and the path.
  void addDestination(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);
  void goTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);
  void retargetDestination(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);
  void setBox(const vec3_c& _min, const vec3_c& _max);
  const vec3_c& getBoxMin() const { return box.min; }
  const vec3_c& getBoxMax() const { return box.max; }
  bool isBoxEnabled() const { return box_enabled; }
  // The manoeuvre to fly, with the reference direction it holds now: the library's record is shared
  // by every plane of the level and its reference changes whenever another plane looks it up.
  void setManeuvre(maneuvre_c* _maneuvre);
  maneuvre_c* getManeuvre() const { return maneuvre; }
  // The reference direction the manoeuvre was given to this tracker with.
  const vec3_c& getManeuvreReference() const { return maneuvre_reference; }
  float getCurrentWaypointSpeed() const;
  void clearPath() { path.clear(); }
  const std::vector<std::unique_ptr<waypoint_c>>& getPath() const { return path; }
  // The current waypoint (the last of the path), the one after it, the destination; null when none.
  waypoint_c* current() const { return path.empty() ? nullptr : path.back().get(); }
  waypoint_c* next() const { return path.size() < 2 ? nullptr : path[path.size() - 2].get(); }
  waypoint_c* destination() const { return path.empty() ? nullptr : path.front().get(); }

  // --- Path maintenance: arrival, reached waypoints, traffic, probes and leg checks.
  void stepPath();
  void checkLeg(const vec3_c& _from, const vec3_c& _to, const vec3_c& _direction, bool _after);
  void castProbes(const vec3_c& _origin, const vec3_c& _ray);
  void readSingleProbe();
  void readTwoProbes();
  void flagLegProbed();
  void avoidFromSensor(int _probe, const vec3_c& _offset);
  vec3_c sidestepVector(const vec3_c& _v) const;
  vec3_c detourPoint(const vec3_c& _p, const vec3_c& _side) const;
  void blendWaypointDirection(const vec3_c& _nose, const waypoint_c& _next, waypoint_c& _w) const;
  void insertTerrainAvoidance(const vec3_c& _p, const vec3_c& _away, const vec3_c& _offset);
  void checkTraffic();
  void insertTrafficAvoidance(const vec3_c& _x, const vec3_c& _v, const vec3_c& _offset);

  // --- The body as the tracker reads it (zero without a body).
  vec3_c bodyPosition() const;
  vec3_c bodyVelocity() const;
  float bodySpeed() const { return bodyVelocity().getMagnitude(); }
  // The body's forward and up axes (the third and second rows of its rotation).
  vec3_c bodyNose() const;
  vec3_c bodyUp() const;

  // --- Fields (the owner and the subclasses set the tuning ones directly).
  float max_speed_init = 0.0f;
  float max_speed = 0.0f;
  float min_speed = 0.0f;
  float air_acc = 0.0f, grnd_acc = 0.0f, water_acc = 0.0f;
  float air_dec = 0.0f, grnd_dec = 0.0f, water_dec = 0.0f;
  float air_yaw = 0.0f, grnd_yaw = 0.0f, water_yaw = 0.0f;
  float air_pitch = 0.0f, water_pitch = 0.0f;
  float air_roll = 0.0f, water_roll = 0.0f;
  float emergency_coefficient = 0.0f, emergency_duration = 0.0f;
  float emergency_time = 0.0f;
  int state = TS_IDLE;
  int last_order = -1;
  int no_destination = -1;
  vec3_c target_point{0, 0, 0};
  vec3_c target_direction{0, 0, 0};
  float target_speed = 0.0f;
  float arrival_radius = 0.0f;
  rigid_body_c* body = nullptr;
  float own_radius = 0.0f;
  bool first_update = true;
  float min_waypoint_radius = 15.0f;
  float full_speed_waypoint_radius = 30.0f;
  float traffic_clearance_factor = 1.0f;
  float sidestep_min = 30.0f, sidestep_max = 120.0f;
  float max_leg_length = 700.0f;
  bool two_probes = false;
  float low_probe_pitch = 0.01745329f;
  float climb_offset = 80.0f;
  float probe_lookahead = 80.0f;
  int probe_collide_mask = 3;
  bool ground_waypoints = false;
  bool fast_start = false;
  bool collision_avoidance = true;
  aa_box_c box;
  bool box_enabled = false;
  std::vector<std::unique_ptr<waypoint_c>> path;
  maneuvre_c* maneuvre = nullptr;
  vec3_c maneuvre_reference{0, 0, 0};
  int forward_probe = 0, low_probe = 0;
  std::vector<game_object_c*> nearby_objects;
  float sidestep_tilt = -1.0f;
  bool traffic_avoided = false;

protected:
  static level_services_c* level();
  // Deactivates the forward probe, and in two-probe mode the low one, when active.
  void deactivateProbes();
  // Removes the traffic detours (tag 2) at the end of the path.
  void removeTrafficDetours();
  // A waypoint the tracker makes: tag and kind ground_waypoints.
  std::unique_ptr<waypoint_c> makeWaypoint(const vec3_c& _position, const vec3_c& _direction, float _speed,
                                           float _radius, float _tag) const;
  // Sets the limits reset gives, without touching probes or path.
  void resetValues();

private:
  void load(std::istream& _in);
  void deleteProbe(int& _probe);
  void aimProbe(int& _probe, const vec3_c& _origin, const vec3_c& _ray);
};
