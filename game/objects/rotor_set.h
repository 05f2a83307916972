#pragma once
// The rotors of a unit's model as its body holds them: read from the object script, bound to the
// model's nodes, spun by the throttle and saved with the body. This plain set has no rotors: every
// operation does nothing and its record is empty, until the units that fly with rotors give it
// nodes to turn.

#include <istream>
#include <ostream>

class entity_c;
class script_c;

class rotor_set_c {
public:
  void readScript(script_c& _script) {}
  // Finds the rotor nodes in _model.
  void bind(entity_c* _model) {}
  void unbind() {}
  void reset()
  {
    fullSpeed = 0.0f;
    spinUpStart = 0.0;
  }
  void update(double _time) {}
  // 0..1: the rotors run between their two fast speeds by the throttle.
  void setThrottle(float _throttle) {}
  // _flags are the object manager's save flags.
  void save(std::ostream& _out, int _flags) const {}
  void load(std::istream& _in, int _flags) {}

  // 1 makes the rotors run at full speed at once.
  float fullSpeed = 0.0f;
  double spinUpStart = 0.0;
};
