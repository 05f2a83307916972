#pragma once
// The brain of an AI jet: the script commands and radar contacts it knows, the command state it
// flies, its tuning parameters (from the object script, an "ai_specifics" table and pilot
// profiles, scaled by the pilot's skill) and the plane tracker that steers the jet. It is owned by
// its jet and ticked once per simulation step.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <unordered_map>
#include <vector>

#include "foundation/math/vector.h"
#include "foundation/text/string.h"
#include "game/ai/ai_orders.h"
#include "game/ai/waypoint.h"

class game_object_c;
class jet_plane_c;
class level_services_c;
class maneuvres_library_c;
class object_manager_c;
class walk_path_c;
class script_c;
class tracker_plane_c;
class weapon_system_c;

// An object the brain knows about. Objects are kept as uids, so a contact whose object is gone
// reads as none.
class jet_contact_c {
public:
  // Empty: every field zero (a contact being loaded).
  jet_contact_c() = default;
  // Made now: seen at _time, with what the object aims at.
  jet_contact_c(game_object_c* _object, double _time);

  uint32_t object = 0;
  double last_seen = 0.0;
  uint32_t target = 0;
  bool attacked_me = false;
};

class jet_ai_c {
public:
  // An interval left at this never elapses (FLT_MAX held in a double).
  static constexpr double NEVER = 3.4028234663852886e38;
  // The radius of the first patrol around the place the jet was made.
  static constexpr float INITIAL_PATROL_RADIUS = 1000.0f;
  // The default skill.
  static constexpr float DEFAULT_SKILLS = 0.5f;
  // A saved list longer than this is taken as damaged.
  static constexpr unsigned MAX_SAVED_ENTRIES = 4096;
  // A jet holds at most MAX_COMMANDS script commands (orders stand until done; a level gives a jet
  // a few), a path named as any unit's (level_services_c::acceptPathName): one more, or a longer
  // name, is not taken, told once a level (level_services_c::tellRefused).
  static constexpr size_t MAX_COMMANDS = 256;
  static constexpr const char* TOO_MANY_COMMANDS =
      "the jet \"%s\" already holds %zu commands, the most it keeps; the order is not taken";
  // The reach radius and kind of the waypoints a loaded path is rebuilt with.
  static constexpr int PATH_WAYPOINT_KIND = 1;
  // The dodge countdown while no dodge runs.
  static constexpr double DODGE_IDLE = -2.0;
  // Below this the wing waggle has run out.
  static constexpr double FLAP_EPSILON = 1.1920929e-07;
  // What a shot test ray hits when the machine gun has no bullet type.
  static constexpr unsigned SHOT_TEST_MASK = 0x1013;
  // The reach radius of a path waypoint, and below its square a path counts as closed.
  static constexpr float PATH_WAYPOINT_RADIUS = 75.0f;
  static constexpr float CLOSED_PATH_GAP2 = 5625.0f;
  // About one path waypoint per 150 units of the path's length.
  static constexpr float PATH_WAYPOINTS_PER_UNIT = 0.0066666668f;
  // The candidates the brain offers itself when nothing else is there.
  static constexpr float WINGMAN_GUARD_RADIUS_1 = 400.0f;
  static constexpr float WINGMAN_GUARD_RADIUS_2 = 600.0f;
  static constexpr float DEFAULT_PATROL_RADIUS = 500.0f;
  // Categories: what the decision treats as an air unit, what counts as a moving attacker, which
  // contacts expire after dynamic_expiration and which after static_expiration.
  static constexpr uint32_t AIR_CATEGORIES = 0x18;
  static constexpr uint32_t DYNAMIC_ATTACKER_CATEGORIES = 0x54;
  static constexpr uint32_t DYNAMIC_CONTACT_CATEGORIES = 0x54;
  static constexpr uint32_t STATIC_CONTACT_CATEGORIES = 0x10A;
  // Units of these exact categories are left off the radar while they have a not-colliding object.
  static constexpr uint32_t CARRIED_CATEGORY_A = 0x8, CARRIED_CATEGORY_B = 0x10, CARRIED_CATEGORY_C = 0x1000;
  // The weapon messages: none chosen, and the score above which a choice is sent and from which it
  // is repeated between choices.
  static constexpr int MSG_NO_WEAPON = 300;
  static constexpr float SEND_WEAPON_SCORE = 0.5f;
  static constexpr float REPEAT_WEAPON_SCORE = 0.1f;
  // The manoeuvres of a fleeing target and of a ground target behind.
  static constexpr int CHASE_MANEUVRE_ID = 7;
  static constexpr int TURN_AROUND_MANEUVRE_ID = 3;
  // AI category bits: flies straight at targets; drops bombs and torpedoes.
  static constexpr int AI_CATEGORY_DIRECT = 0x1;
  static constexpr int AI_CATEGORY_BOMBER = 0x2;
  // Cosines between the jet's and its target's noses: head-on, and a target flying away.
  static constexpr float HEAD_ON_COSINE = -0.8f;
  static constexpr float FLEEING_COSINE = 0.5f;
  // The time a guard point leads the guarded object.
  static constexpr float GUARD_LEAD_TIME = 100.0f;
  // Limits of the height over a ground target: the ground margin and the sky margin scaled.
  static constexpr float BOMB_RUN_LOW = 1.1f;
  static constexpr float BOMB_RUN_HIGH = 0.9090909f;
  // The dodge offset in units of the jet's speed: sideways and up, and forward.
  static constexpr float DODGE_SIDE = 5.0f;
  static constexpr float DODGE_FORWARD = 2.0f;
  // The shot-test ray starts this many times the largest radius of the jet's genealogy out.
  static constexpr float SHOT_RAY_OFFSET_SCALE = 1.5f;

  // From the object script (null: no keys).
  jet_ai_c(jet_plane_c* _owner, weapon_system_c* _weapons, script_c* _script);
  // From a save stream; throws "Damaged object record" for a record the stream cannot give.
  jet_ai_c(jet_plane_c* _owner, weapon_system_c* _weapons, std::istream& _in, int _flags);
  ~jet_ai_c();
  jet_ai_c(const jet_ai_c&) = delete;
  jet_ai_c& operator=(const jet_ai_c&) = delete;

  void init(script_c* _script);
  void loadState(std::istream& _in, int _flags);
  void reset();
  // Re-reads every parameter (object script or pilot profile) and scales it by the skill.
  void readParams(script_c& _script);
  // The first state: patrolling around the jet's place along its nose.
  void startPatrolHere();
  void addCommand(int _kind, game_object_c* _object, const vec3_c& _point, float _radius1, float _radius2,
                  int _priority, const char* _pathName);
  void clearCommands();

  void saveState(std::ostream& _out, int _flags) const;
  void saveLinks(std::ostream& _out, int _flags) const;
  void loadLinks(std::istream& _in, int _flags);

  // --- One step of the brain.
  void tick();

  // --- The decision.
  bool isDecisionDue() const;
  // Drops the commands that are done; a used-up closed path is built again. Throws the level's
  // error for a path name it does not know.
  void pruneCommands();
  // Refreshes the contacts (a radar query when the jet has no commander but itself, else the known
  // contacts and the commander's) and forgets the ones not seen for too long.
  void scanContacts();
  // The shooter's contact is refreshed and marked as an attacker, or a new one is made.
  void noteAttacker(game_object_c* _shooter);
  // Scores every candidate and copies the best into _out.
  void decide(jet_command_c& _out);
  // Makes the record the current state; throws the level's error for an unknown path name.
  void switchState(const jet_command_c& _record);
  // _uid's contact, null when there is none.
  jet_contact_c* findContact(uint32_t _uid) const;
  // Wraps a score term into 32 bits: truncated toward zero, modulo 2^32, 0 when not finite.
  static uint32_t wrapScore(double _value);

  // --- The execution.
  bool isExecutionDue() const;
  // Turns the state into a destination for the tracker.
  void executeState();
  // The tracker's order to fly to _point (moved into the flight envelope).
  void flyTo(const vec3_c& _point, const vec3_c& _direction, float _speed, float _radius);
  // Moves _point into the play area, above the terrain plus the ground margin or below the sky margin.
  void clampToEnvelope(vec3_c& _point) const;
  // The next destination of a patrol or guard state.
  void patrolStep(vec3_c& _point, vec3_c& _direction, float& _speed, float& _radius);
  // The waypoints along _path from the point of it nearest the jet to its end.
  void buildPathWaypoints(const walk_path_c& _path);
  // Starts the dodge countdown unless a dodge is counting down or flying.
  void armDodge();
  // Flies off to a random point around the jet when an enemy aims at it.
  void startDodge();
  // The gun shot test toward _point, unless one is pending; the guns aim there.
  void aimGuns(const vec3_c& _point);
  // A shot test toward _target for weapon kind _kind, unless a test or a request is pending.
  void requestFire(int _kind, game_object_c* _target);
  // The burst ends; the next waits a pause and a burst length.
  void endGunRound();
  // A burst longer than round_period ends and a pause is drawn.
  void updateGunRound();
  // Fires what the shot tests cleared: the guns at the aim point, a requested weapon at its target.
  void fireWeapons();
  // Rates the weapons against the state's target and sends the best one's message to the jet.
  void chooseWeapon();
  // Reads and ends the shot test of _sensor: a clear line or an enemy's part passes.
  bool shotTestResult(int _sensor);
  // Forgets the fire request and ends its shot test.
  void dropRequest();
  // The shot test of _sensor, refused first for a friendly target, one outside the firing cone or
  // one beyond radar range.
  bool targetTest(int _sensor);
  // Whether the guns may fire now: during a burst, or when a pause has passed and a new burst starts.
  bool canFireGuns();
  // Between the end of the countdown and the end of the dodge.
  bool isDodging() const { return dodge_timer > DODGE_IDLE && dodge_timer <= 0.0; }

  // The state's target when it is an attack, else null.
  game_object_c* getAttackTarget() const;
  jet_plane_c* getOwner() const { return owner; }
  tracker_plane_c* getTracker() const { return tracker.get(); }
  const std::vector<std::unique_ptr<jet_contact_c>>& getContacts() const { return contacts; }
  const std::vector<std::unique_ptr<jet_command_c>>& getCommands() const { return commands; }
  const std::vector<waypoint_c>& getPath() const { return path; }
  ai_state_c& getState() { return *state; }
  const ai_state_c& getState() const { return *state; }

  // --- Members.
  jet_plane_c* owner = nullptr;
  std::unique_ptr<tracker_plane_c> tracker;
  weapon_system_c* weapons = nullptr;
  float shot_ray_offset = -1.0f;
  std::vector<std::unique_ptr<jet_contact_c>> contacts;
  std::vector<std::unique_ptr<jet_command_c>> commands;
  std::vector<waypoint_c> path;
  bool path_closed = false;
  double last_decision_time = 0.0;
  double last_execution_time = 0.0;
  double last_tracker_time = 0.0;
  double last_scan_time = 0.0;
  double dodge_timer = DODGE_IDLE;
  double last_weapon_time = 0.0;
  double last_tick_time = 0.0;
  double pause = 0.0;
  vec3_c last_target_position{0, 0, 0};
  bool state_switched = false;
  bool orders_changed = false;
  double flap_time = 0.0;
  bool gun_fired = false;
  bool firing_enabled = true;
  bool dodge_enabled = true;
  double burst_start = 0.0;
  bool burst_active = true;
  float burst_pause = 0.0f;
  int gun_sensor = 0;
  int request_sensor = 0;
  vec3_c aim_point{0, 0, 0};
  uint32_t request_target = 0;
  int request_kind = 0;

  // Parameters, in reading order.
  float round_period = 0.0f;
  float round_pause_min = 0.0f;
  float round_pause_max = 0.0f;
  bool beginning_pause = false;
  double dynamic_expiration = 0.0;
  double static_expiration = 0.0;
  float max_target_shift = 0.0f;
  double decision_making_interval = NEVER;
  double track_finding_interval = NEVER;
  double tracker_process_interval = NEVER;
  double max_flap_wings_time = 0.0;
  double prepare_dodge_time = NEVER;
  float radar_range = 0.0f;
  double radar_scan_period = NEVER;
  uint32_t target_category_mask = 0xffffffffu;
  double shot_test_delay = NEVER;
  uint32_t priority_score = 0;
  uint32_t guard_radius_1_score = 0;
  uint32_t guard_radius_2_score = 0;
  uint32_t attack_score = 0;
  uint32_t patrol_score = 0;
  uint32_t guard_score = 0;
  uint32_t land_score = 0;
  uint32_t goto_score = 0;
  uint32_t follow_path_score = 0;
  uint32_t dynamic_attacks_me_score = 0;
  uint32_t attacks_guarded_score = 0;
  uint32_t attacks_friendly_score = 0;
  uint32_t static_attacks_me_score_range = 0;
  uint32_t persistency_score = 0;
  uint32_t player_score = 0;
  double player_score_frequency = 0.0;

  std::unique_ptr<ai_state_c> state;

  float air_mg = 0.0f, air_missile = 0.0f, air_ww2bomb = 0.0f, air_torpedo = 0.0f;
  float water_mg = 0.0f, water_missile = 0.0f, water_ww2bomb = 0.0f, water_torpedo = 0.0f;
  float ground_mg = 0.0f, ground_missile = 0.0f, ground_ww2bomb = 0.0f, ground_torpedo = 0.0f;

  string_c debug_text;

private:
  // The contacts by object uid (the first contact of a uid), for the lookups of every scan; valid
  // while the list holds indexedContacts_ entries starting with indexedFront_.
  mutable std::unordered_map<uint32_t, jet_contact_c*> contactIndex_;
  mutable size_t indexedContacts_ = SIZE_MAX;
  mutable const jet_contact_c* indexedFront_ = nullptr;
  // Kept between decisions so that they allocate nothing once warm.
  std::vector<jet_command_c> candidates_;
  std::vector<size_t> tied_;

  object_manager_c* objects() const;
  level_services_c* level() const;
  double now() const;
  game_object_c* lookUp(uint32_t _uid) const;
  // The interval and range keys in order, each read from the global (_table null) or from the
  // named table with the current value as default; a table cannot set prepare_dodge_time.
  void readKeys(script_c& _script, const char* _table);
  void resetParams();
  // The running level's manoeuvre library; null without one.
  static maneuvres_library_c* maneuvres();
  // The unit the object manager lists under _uid (killed or not), else null: command records hold
  // uids, as a command may outlive its unit.
  game_object_c* listed(uint32_t _uid) const;
  // Appends a contact of _object seen at _time and indexes it.
  void addContact(game_object_c* _object, double _time);
  // The contact index, rebuilt from the list when the list no longer matches it (the list is
  // public: a save's links replace it, and it can be filled from outside).
  void syncContactIndex() const;
  void dropContactIndex() const { indexedContacts_ = SIZE_MAX; }
  // Scores one candidate (see decide).
  void scoreCandidate(jet_command_c& _candidate) const;
  // x and z into the player game area.
  void clampToArea(vec3_c& _point) const;
  // A manoeuvre's prediction as the destination: point (clamped), direction and speed.
  void takePrediction(const waypoint_c& _prediction, vec3_c& _point, vec3_c& _direction, float& _speed) const;
  // The cheapest manoeuvre toward _point (reference u(_point - jet)) for the tracker, or none.
  void chooseManeuvre(vec3_c& _point, vec3_c& _direction, float& _speed);
  // The manoeuvre _id for the tracker with its prediction, or none.
  void useManeuvre(int _id, vec3_c& _point, vec3_c& _direction, float& _speed);
  void executeGuard(vec3_c& _point, vec3_c& _direction, float& _speed, float& _radius);
  void executeAttack(vec3_c& _point, vec3_c& _direction, float& _speed);
  void executeAttackGround(vec3_c& _point, vec3_c& _direction, float& _speed);
  void executeFollowPath(vec3_c& _point, vec3_c& _direction, float& _speed, float& _radius);
  // Re-aims (or creates) the ray sensor _sensor from just outside the jet toward _point and
  // activates it.
  void castShotTestRay(int& _sensor, const vec3_c& _point);
  // The weapon preferences in their saved order.
  std::vector<float*> weaponPreferences();
};
