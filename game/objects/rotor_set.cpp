// The rotor animation: spin-up, the slow and fast phases and the node visibility that follows
// them, and the rotor record of the body's and the display's saves.

#include "game/objects/rotor_set.h"

#include <algorithm>
#include <cmath>

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"
#include "game/objects/util/scene_tree.h"
#include "scene/entity.h"
#include "scene/null_object.h"

namespace {
// The set runs at full speed when its spin is this close to 1.
constexpr float FULL_SPIN_EPSILON = 1.1920929e-7f;
}  // namespace

// The index ties everything together: bindNodes takes 2 * axis as the slow name, 2 * axis + 1 as
// the fast one and 6 + axis as the rotor one, and save writes the names in this order. Reordering
// breaks the binding and existing records.
const char* const rotor_set_c::DEFAULT_NAMES[NAME_COUNT] = {"slowrotorx", "fastrotorx", "slowrotory",
                                                            "fastrotory", "slowrotorz", "fastrotorz",
                                                            "rotorx",     "rotory",     "rotorz"};
// Parallel to DEFAULT_NAMES, since readScript pairs key and default by index.
const char* const rotor_set_c::NAME_KEYS[NAME_COUNT] = {"name_slowx", "name_fastx", "name_slowy",
                                                        "name_fasty", "name_slowz", "name_fastz",
                                                        "name_rotorx", "name_rotory", "name_rotorz"};

void rotor_set_c::clearNodes()
{
  for (int axis = 0; axis < 3; ++axis) {
    fast[axis].clear();
    slow[axis].clear();
    rotorNodes[axis].clear();
  }
}

void rotor_set_c::setDefaultNames()
{
  for (int i = 0; i < NAME_COUNT; ++i) names_[i] = DEFAULT_NAMES[i];
}

void rotor_set_c::readScript(script_c& _script)
{
  startTime = -1.0f;
  spin = angle = 0.0f;
  // The nodes were found by the old names, so bindNodes has to run again after the names are read.
  clearNodes();
  starting_time = _script.getTableFloat("rotors", "starting_time", DEFAULT_STARTING_TIME);
  slow_frac = _script.getTableFloat("rotors", "slow_frac", DEFAULT_SLOW_FRAC);
  max_slow_speed = _script.getTableFloat("rotors", "max_slow_speed", DEFAULT_MAX_SLOW_SPEED);
  fast_speed1 = _script.getTableFloat("rotors", "fast_speed1", DEFAULT_FAST_SPEED1);
  fast_speed2 = _script.getTableFloat("rotors", "fast_speed2", DEFAULT_FAST_SPEED2);
  variation = _script.getTableFloat("rotors", "variation", DEFAULT_VARIATION);
  for (int i = 0; i < NAME_COUNT; ++i) {
    const char* name = _script.getTableString("rotor", NAME_KEYS[i], DEFAULT_NAMES[i]);
    // A std::string must not be assigned a null pointer, hence the fallback.
    names_[i] = name ? name : DEFAULT_NAMES[i];
  }
  // Full-throttle speed until setThrottle is called.
  fastSpeed = fast_speed2;
}

void rotor_set_c::bindNodes(entity_c* _model)
{
  clearNodes();
  if (!_model) return;
  for (int axis = 0; axis < 3; ++axis) {
    findEntitiesContaining(slow[axis], _model, names_[2 * axis], true);
    findEntitiesContaining(fast[axis], _model, names_[2 * axis + 1], true);
    // The default "rotorx" is also part of "slowrotorx" and "fastrotorx", so such nodes land in
    // this list too. That is what turns them, because update rotates only rotorNodes.
    findEntitiesContaining(rotorNodes[axis], _model, names_[6 + axis], true);
  }
}

void rotor_set_c::unbind() { clearNodes(); }

void rotor_set_c::start(bool _atOnce, float _time)
{
  if (_atOnce) {
    spin = 1.0f;
  } else {
    startTime = _time;
  }
}

void rotor_set_c::setThrottle(float _throttle)
{
  const float t = std::min(std::max(_throttle, 0.0f), 1.0f);
  // With the defaults, throttle 0.25 gives 0.75 * 4 + 1.1 = 4.1.
  fastSpeed = (1.0f - t) * variation + fast_speed2;
}

// A startTime of -1 means no spin-up is under way; once one completes, spin at 1 alone keeps the
// set running.
bool rotor_set_c::isRunning() const { return startTime >= 0.0f || std::fabs(1.0f - spin) < FULL_SPIN_EPSILON; }

void rotor_set_c::update(float _time, float _step)
{
  if (isRunning()) {
    float w;
    if (spin < 1.0f) {
      // A spin-up of no length (a script's zero) ends at once rather than dividing by zero.
      if (_time > startTime + starting_time || starting_time <= 0.0f) {
        spin = 1.0f;
        startTime = -1.0f;
      } else {
        // Begun at time 10 with a starting_time of 14, time 17 gives 0.5. The min guards against
        // rounding above 1.
        spin = std::min(1.0f, (_time - startTime) / starting_time);
      }
      if (spin == 0.0f) {
        w = 0.0f;
      } else if (spin < slow_frac) {
        // Rises linearly from 0 to max_slow_speed: with the defaults, spin 0.35 gives 16 * 0.35 /
        // 0.7 = 8.
        w = max_slow_speed * spin / slow_frac;
      } else if (spin < 1.0f) {
        // Here slow_frac <= spin < 1, so the divisor is positive. The speed blends from
        // fast_speed1 to fastSpeed: with the defaults, spin 0.85 gives -(15 + 0.5 * (1.1 - 15)) =
        // -8.05.
        w = -(fast_speed1 + (spin - slow_frac) / (1.0f - slow_frac) * (fastSpeed - fast_speed1));
      } else {
        w = -fastSpeed;
      }
    } else {
      w = -fastSpeed;
    }
    angle += _step * w;
  }

  // Also evaluated for a stopped set; the first test keeps its slow nodes shown even when
  // slow_frac is 0.
  const bool slowPhase = spin <= 0.0f || spin < slow_frac;
  for (int axis = 0; axis < 3; ++axis) {
    for (entity_c* node : fast[axis]) {
      if (auto* shown = dynamic_cast<null_object_c*>(node)) shown->setVisibility(!slowPhase);
    }
    for (entity_c* node : slow[axis]) {
      if (auto* shown = dynamic_cast<null_object_c*>(node)) shown->setVisibility(slowPhase);
    }
    if (spin <= 0.0f) continue;
    // Successive nodes of one axis turn in opposite directions, so the list order decides which
    // way each goes.
    float sign = 1.0f;
    for (entity_c* node : rotorNodes[axis]) {
      const float a = sign * angle;
      node->setRotation(axis == 0 ? hpb_c(a, 0.0f, 0.0f) : axis == 1 ? hpb_c(0.0f, a, 0.0f) : hpb_c(0.0f, 0.0f, a));
      sign = -sign;
    }
  }
}

void rotor_set_c::release()
{
  startTime = -1.0f;
  spin = angle = 0.0f;
  starting_time = 1.0f;
  slow_frac = fastSpeed = max_slow_speed = fast_speed1 = fast_speed2 = variation = 0.0f;
  clearNodes();
}

void rotor_set_c::save(std::ostream& _out, int /*_flags*/) const
{
  // Derived from spin and startTime; load reads it only to step past it. The floats that follow
  // must keep the same order in both methods.
  _out << isRunning() << ' ';
  for (float value : {spin, angle, startTime, fastSpeed, max_slow_speed, fast_speed1, fast_speed2, variation,
                      starting_time, slow_frac}) {
    writeFloat(_out, value) << ' ';
  }
  bool named = false;
  // Names differing from the defaults only in case count as defaults and come back in the default
  // spelling.
  for (int i = 0; i < NAME_COUNT; ++i) named = named || !equalsNoCase(names_[i], DEFAULT_NAMES[i]);
  _out << named << ' ';
  if (!named) return;
  for (const std::string& name : names_) writeQuotedString(_out, name) << ' ';
}

void rotor_set_c::load(std::istream& _in, int /*_flags*/)
{
  bool running = false, named = false;
  _in >> running;
  for (float* value : {&spin, &angle, &startTime, &fastSpeed, &max_slow_speed, &fast_speed1, &fast_speed2,
                       &variation, &starting_time, &slow_frac}) {
    _in >> *value;
  }
  _in >> named;
  // After a failed read the names stay as they were.
  if (!_in) return;
  if (!named) {
    setDefaultNames();
    return;
  }
  for (std::string& name : names_) readQuotedString(_in, name);
}
