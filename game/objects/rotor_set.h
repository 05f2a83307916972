#pragma once
// The rotors or propellers of a model. Started, the set spins up over `starting_time` seconds:
// the rotor nodes turn ever faster during the slow phase, with the "slow" nodes shown; at
// `slow_frac` of the spin-up the blurred "fast" nodes replace them and the rotors turn slowly
// backwards, the faster the lower the throttle. Every object body carries one for its model and
// the heads-up display one for the cockpit model; the node lists point into the owner's model and
// own nothing, so the owner frees them (unbind) before the model goes.

#include <istream>
#include <ostream>
#include <string>
#include <vector>

class entity_c;
class script_c;

class rotor_set_c {
public:
  static constexpr float DEFAULT_MAX_SLOW_SPEED = 16.0f;
  static constexpr float DEFAULT_FAST_SPEED1 = 15.0f;
  static constexpr float DEFAULT_FAST_SPEED2 = 1.1f;
  static constexpr float DEFAULT_VARIATION = 4.0f;
  static constexpr float DEFAULT_STARTING_TIME = 14.0f;
  static constexpr float DEFAULT_SLOW_FRAC = 0.7f;
  // The node names in their saved order: slowx, fastx, slowy, fasty, slowz, fastz, rotorx,
  // rotory, rotorz.
  static constexpr int NAME_COUNT = 9;
  static const char* const DEFAULT_NAMES[NAME_COUNT];
  static const char* const NAME_KEYS[NAME_COUNT];

  // Default keys, no nodes.
  rotor_set_c() { setDefaultNames(); }

  // Resets the state, frees the node lists and reads the "rotors" and "rotor" keys.
  void readScript(script_c& _script);
  // Fills the node lists from the model under _model: every node whose name contains the
  // configured name. Null leaves them empty.
  void bindNodes(entity_c* _model);
  // Frees the node lists (the model is going).
  void unbind();
  // _atOnce: full speed now; else the spin-up begins at game time _time.
  void start(bool _atOnce, float _time);
  // 0..1 (clamped): full throttle turns the fast phase at `fast_speed2`, none `variation` faster.
  void setThrottle(float _throttle);
  // One frame: _time the game time, _step the simulation step it advanced.
  void update(float _time, float _step);
  // Stops the set, zeroes its speeds (`starting_time` 1) and frees the node lists.
  void release();
  // _flags are the object manager's save flags (unused by the record).
  void save(std::ostream& _out, int _flags) const;
  // Reads a record save wrote; the owner binds the nodes again afterwards. A truncated record
  // leaves the stream failed.
  void load(std::istream& _in, int _flags);

  bool isRunning() const;
  float getSpin() const { return spin; }
  float getAngle() const { return angle; }
  float getStartTime() const { return startTime; }
  float getFastSpeed() const { return fastSpeed; }
  float getStartingTime() const { return starting_time; }
  const std::string& getName(int _index) const { return names_[_index]; }

private:
  void clearNodes();
  void setDefaultNames();

  std::vector<entity_c*> fast[3];
  std::vector<entity_c*> slow[3];
  std::vector<entity_c*> rotorNodes[3];
  float spin = 0.0f;
  float angle = 0.0f;
  float startTime = -1.0f;
  float fastSpeed = DEFAULT_FAST_SPEED2;
  float max_slow_speed = DEFAULT_MAX_SLOW_SPEED;
  float fast_speed1 = DEFAULT_FAST_SPEED1;
  float fast_speed2 = DEFAULT_FAST_SPEED2;
  float variation = DEFAULT_VARIATION;
  float starting_time = DEFAULT_STARTING_TIME;
  float slow_frac = DEFAULT_SLOW_FRAC;
  std::string names_[NAME_COUNT];
};
