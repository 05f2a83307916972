#pragma once
// What a visual or sound effect is before it runs. Both records are read from a named global table
// of a script state, copied by value into every running instance (whose placement fields are then
// its own), and written to and read from the saved text streams.

#include <istream>
#include <ostream>
#include <string>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class script_c;

// A visual effect: a scene entity loaded from an object-stream file, placed for a limited time,
// optionally throwing its parts as debris that splash where they cross the water plane.
class vfx_def_c {
 public:
  // A record made in code holds the defaults below.
  static constexpr int DEFAULT_MATERIAL = 8;
  static constexpr float DEFAULT_TIME = 2.0f;
  static constexpr float DEFAULT_CUT_DIST = 1000.0f;
  static constexpr float DEFAULT_MIN_DISSOLVE = 100.0f;
  static constexpr float DEFAULT_MAX_DISSOLVE = 400.0f;
  // The share of the carrier's velocity when the table does not say; a record made in code holds 0.
  static constexpr float SCRIPT_VELOCITY_TO_BODY = 0.8f;


  // Fills every keyed field from the global table _table; missing or mistyped keys give the
  // defaults. The name, the placement and the velocities keep their values.
  void read(script_c& _script, const char* _table);

  // Equal names, effect files and splash files (ignoring case) and equal behaviour fields;
  // placement, dissolve settings and the precache count do not take part.
  bool operator==(const vfx_def_c& _o) const;
  bool operator!=(const vfx_def_c& _o) const { return !(*this == _o); }

  // The text form: every item followed by one space, the share of the carrier's velocity last.
  void writeRecord(std::ostream& _out) const;
  // Reads the same items in the same order; a malformed form leaves the remaining fields as the
  // stream's readers leave them (the stream failed).
  void readRecord(std::istream& _in);

  std::string name;
  std::string effect_file;
  int material = DEFAULT_MATERIAL;
  float impulse = 1.0f;
  float twist = 1.0f;
  bool water_active = false;
  std::string water_splash;
  float time = DEFAULT_TIME;
  int shock = 0;
  float cut_dist = DEFAULT_CUT_DIST;
  bool unload_on_finish = true;
  float velocity_to_body = 0.0f;
  mat4x3_c transformation{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  vec3_c velocity{0, 0, 0};
  vec3_c aux_vector{0, 0, 0};
  bool distance_dissolve = false;
  float min_dissolve = DEFAULT_MIN_DISSOLVE;
  float max_dissolve = DEFAULT_MAX_DISSOLVE;
  int precache_count = 0;
};

// A sound effect: a sound file played through a positional source. An empty file makes the
// definition inert.
class sfx_def_c {
 public:
  static constexpr float DEFAULT_NOMINAL = 50.0f;
  static constexpr float DEFAULT_PRIORITY = 0.5f;
  // The cut distance a table without one gets: nominal x gain x this.
  static constexpr float CUT_DIST_PER_NOMINAL_GAIN = 10.0f;


  // Fills every keyed field from the global table _table ("gain" before the cut distance, whose
  // default comes from the nominal distance and gain just read). The name, the placement and
  // auto_delete keep their values.
  void read(script_c& _script, const char* _table);

  // The text form: every item followed by one space; orientation and position as one 4x3 matrix.
  void writeRecord(std::ostream& _out) const;
  void readRecord(std::istream& _in);

  std::string name;
  std::string sound_file;
  bool ambient = false;
  bool loop = false;
  bool stream = false;
  float gain = 1.0f;
  float pitch = 1.0f;
  float nominal = DEFAULT_NOMINAL;
  float snd_cut_dist = DEFAULT_NOMINAL * 1.0f * CUT_DIST_PER_NOMINAL_GAIN;
  float priority = DEFAULT_PRIORITY;
  bool auto_delete = true;
  mat3x3_c orientation{1, 0, 0, 0, 1, 0, 0, 0, 1};
  vec3_c position{0, 0, 0};
};
