#pragma once
// The deck of an aircraft carrier: planes made from plane scripts wait on carriages (deck places
// with an animated node) or come up on the lift, and leave one at a time when the level script
// asks for launches. Every plane made on the deck is announced to the level script through
// "onCreatePlane_<boat>", every launched one gets message 106 and "onStartPlane_<boat>".
// The lift's and carriages' node animations run over 0..1: the first half is the up or launch
// stroke, the second half the way back.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class entity_c;
class game_object_c;
class script_c;

class deck_carriage_c {
public:
  entity_c* node = nullptr;
  std::string nodeName;
  float upTime = 5.0f;
  float downTime = 5.0f;
  // 0 idle, 1 launching, 2 returning.
  int state = 0;
  uint32_t plane = 0;
  float stateStart = 0.0f;
};

class carrier_deck_c {
public:
  static constexpr float STROKE_TIME = 5.0f;
  // The pause after a launch before the next one may start.
  static constexpr float LAUNCH_PAUSE = 1.0f;
  static constexpr int MSG_START = 106;
  // The damage that destroys the planes of a sunk carrier, immortal ones too.
  static constexpr float LETHAL_DAMAGE = 10000000.0f;
  static constexpr const char* PLANE_NAME = "%s_plane_%d";
  static constexpr const char* PLAYER = "player";
  // What a refusal of a plane for the level's bound of units names.
  static constexpr const char* DECK_ROUTE = "a carrier's deck";
  static constexpr const char* CREATE_CALLBACK = "onCreatePlane_%s";
  static constexpr const char* START_CALLBACK = "onStartPlane_%s";

  // What the deck keeps of a level script's orders: at most MAX_ORDERS orders queued, each naming a
  // plane script of at most MAX_SCRIPT_NAME bytes (a file name); an order of the same script as the
  // last one queued adds its planes to it (at most INT_MAX), so a script ordering one plane at a
  // time in a loop keeps one order. An order past them is not queued, told once a level (see
  // level_services_c::tellRefused). The shipped carriers take a few orders of one or two scripts.
  static constexpr size_t MAX_ORDERS = 64;
  static constexpr size_t MAX_SCRIPT_NAME = 260;
  static constexpr const char* ORDER_CALL = "aiAddPlanes";
  static constexpr const char* TOO_MANY_ORDERS =
      "the carrier \"%s\" already holds %zu orders of planes, the most it keeps; %d planes of \"%s\" are not "
      "ordered";
  static constexpr const char* NAME_TOO_LONG =
      "a plane script's name of %zu bytes is longer than the %zu a name may have; its planes are not ordered";

  struct order_s {
    std::string script;
    int count = 0;
  };

  carrier_deck_c() = default;
  ~carrier_deck_c();
  carrier_deck_c(const carrier_deck_c&) = delete;
  carrier_deck_c& operator=(const carrier_deck_c&) = delete;

  // Binds the deck to _boat and reads "lift" and "carriages" (':'-separated node paths of the
  // boat's model); a path that finds no node makes no lift or no carriage.
  void readScript(game_object_c* _boat, script_c& _script);
  // Queues _count planes of _script; unless _queueOnly the free carriages take planes at once.
  // A plane script that fails to load throws to the caller. Nothing for an empty name or a count
  // below 1; false, with the level's line, for an order past the bounds above.
  bool addPlanes(const std::string& _script, int _count, bool _queueOnly);
  // The pending launches grow by _count, any int a script gives: the sum is held at the ends of the
  // int range rather than passing them.
  void startPlanes(int _count)
  {
    pendingLaunches = int(std::clamp<long long>(static_cast<long long>(pendingLaunches) + _count, INT_MIN, INT_MAX));
  }
  // Makes the next queued plane on _node; null when the queue is empty.
  game_object_c* createPlane(entity_c* _node);
  void startPlane(game_object_c* _plane);
  void update(float _time);
  // Every plane on the lift or a carriage stands on its node.
  void placePlanes();
  // The boat died: the planes on deck are destroyed, the lift and carriages forgotten.
  void destroy();
  // The boat is reset or destroyed: the planes on deck are killed and everything forgotten.
  void clear();
  void setHold(bool _hold) { hold = _hold; }
  // One line: see the loader.
  void save(std::ostream& _out) const;
  // Throws game_object_c::badRecordError for a line cut short; counts stop at the first failed
  // read and reserve nothing. The deck is bound to _boat when the line's uid names it, else to no
  // boat.
  void load(std::istream& _in, game_object_c* _boat);

  bool hasLift() const { return liftNode != nullptr; }
  game_object_c* getBoat() const { return boat; }
  game_object_c* planeOf(uint32_t _uid) const;
  // The plane of _uid while it is alive (not killed, energy above 0), else null.
  game_object_c* livePlane(uint32_t _uid) const;
  // Stands _plane on _node: the node's heading, raised by half its height and 0.01, moved back
  // by half its length, moving with the boat.
  void placeOnNode(game_object_c* _plane, entity_c* _node) const;

  game_object_c* boat = nullptr;
  int planeCounter = 1;
  std::deque<order_s> queue;
  entity_c* liftNode = nullptr;
  std::string liftName;
  float liftUpTime = STROKE_TIME;
  float liftDownTime = STROKE_TIME;
  // 0 idle, 1 going up, 2 going down.
  int liftState = 0;
  uint32_t liftPlane = 0;
  float liftStateStart = 0.0f;
  std::vector<std::unique_ptr<deck_carriage_c>> carriages;
  int pendingLaunches = 0;
  float nextLaunchTime = 0.0f;
  bool hold = false;

private:
  entity_c* findNode(const std::string& _path) const;
  void resetLift();
  // Forgets a plane that is gone, killed or at energy 0.
  void forgetDead(uint32_t& _plane) const;
};
