/*
 * Fills the visual and sound effect definitions from script tables and moves them to and from a
 * text stream. Values from a table come in through read, which supplies a default for each key;
 * values from a saved stream come in through readRecord, which supplies none. The text form
 * carries no field names, so position alone tells the items apart: the writeRecord and readRecord
 * of a type must list the same fields in the same order, and a field added to one has to be added
 * to the other at the same place.
 */
#include "game/objects/effect_defs.h"

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/string.h"

namespace {

// 0 or 1, as the text form writes booleans.
void writeFlag(std::ostream& _out, bool _value) { _out << (_value ? 1 : 0) << ' '; }

// Ints go straight to the stream instead: passed here, they would convert to float and be written
// in writeFloat's form.
void writeSpaced(std::ostream& _out, float _value) { writeFloat(_out, _value) << ' '; }

void writeSpaced(std::ostream& _out, const std::string& _value) { writeQuotedString(_out, _value) << ' '; }

}  // namespace

void vfx_def_c::read(script_c& _script, const char* _table)
{
  effect_file = _script.getTableString(_table, "q7e", "");
  material = _script.getTableInt(_table, "material", DEFAULT_MATERIAL);
  impulse = _script.getTableFloat(_table, "impulse", 1.0f);
  twist = _script.getTableFloat(_table, "twist", 1.0f);
  water_active = _script.getTableBool(_table, "water_active", false);
  water_splash = _script.getTableString(_table, "water_splash", "");
  time = _script.getTableFloat(_table, "time", DEFAULT_TIME);
  shock = _script.getTableInt(_table, "shock", 0);
  cut_dist = _script.getTableFloat(_table, "q7e_cut_dist", DEFAULT_CUT_DIST);
  unload_on_finish = _script.getTableBool(_table, "unload_on_finish", true);
  // Written so that NaN falls to 0 as well as any value below 0.
  const float share = _script.getTableFloat(_table, "velocity_to_body", SCRIPT_VELOCITY_TO_BODY);
  // Limits the share to 0..1: 1.5 gives 1, -0.2 gives 0, and the script default of 0.8 passes
  // unchanged.
  velocity_to_body = share > 1.0f ? 1.0f : (share >= 0.0f ? share : 0.0f);
  distance_dissolve = _script.getTableBool(_table, "distance_dissolve", false);
  min_dissolve = _script.getTableFloat(_table, "min_dissolve", DEFAULT_MIN_DISSOLVE);
  max_dissolve = _script.getTableFloat(_table, "max_dissolve", DEFAULT_MAX_DISSOLVE);
  precache_count = _script.getTableInt(_table, "precache_count", 0);
}

bool vfx_def_c::operator==(const vfx_def_c& _o) const
{
  // Floats are compared without tolerance, so impulses of 1.0 and 1.0001 make two different
  // definitions, and a record holding NaN does not even equal itself.
  return equalsNoCase(name, _o.name) && equalsNoCase(effect_file, _o.effect_file) &&
         equalsNoCase(water_splash, _o.water_splash) && material == _o.material && impulse == _o.impulse &&
         twist == _o.twist && water_active == _o.water_active && time == _o.time && shock == _o.shock &&
         cut_dist == _o.cut_dist && unload_on_finish == _o.unload_on_finish &&
         velocity_to_body == _o.velocity_to_body;
}

void vfx_def_c::writeRecord(std::ostream& _out) const
{
  writeSpaced(_out, name);
  writeSpaced(_out, effect_file);
  _out << material << ' ';
  writeSpaced(_out, impulse);
  writeSpaced(_out, twist);
  writeFlag(_out, water_active);
  writeSpaced(_out, water_splash);
  writeSpaced(_out, time);
  _out << shock << ' ';
  writeSpaced(_out, cut_dist);
  writeFlag(_out, unload_on_finish);
  writeMat4x3(_out, transformation) << ' ';
  writeVec3(_out, velocity) << ' ';
  writeVec3(_out, aux_vector) << ' ';
  writeFlag(_out, distance_dissolve);
  writeSpaced(_out, min_dissolve);
  writeSpaced(_out, max_dissolve);
  _out << precache_count << ' ';
  writeSpaced(_out, velocity_to_body);
}

void vfx_def_c::readRecord(std::istream& _in)
{
  readQuotedString(_in, name);
  readQuotedString(_in, effect_file);
  // With the stream's default flags a bool is extracted from 0 or 1 only, the form writeFlag puts
  // out; another number fails the stream.
  _in >> material >> impulse >> twist >> water_active;
  // Quoted strings have their own reader, so the chain of extractions stops here and resumes with
  // time.
  readQuotedString(_in, water_splash);
  _in >> time >> shock >> cut_dist >> unload_on_finish >> transformation >> velocity >> aux_vector >>
      distance_dissolve >> min_dissolve >> max_dissolve >> precache_count >> velocity_to_body;
}

void sfx_def_c::read(script_c& _script, const char* _table)
{
  sound_file = _script.getTableString(_table, "snd", "");
  ambient = _script.getTableBool(_table, "ambient", false);
  loop = _script.getTableBool(_table, "loop", false);
  stream = _script.getTableBool(_table, "stream", false);
  gain = _script.getTableFloat(_table, "gain", 1.0f);
  pitch = _script.getTableFloat(_table, "pitch", 1.0f);
  nominal = _script.getTableFloat(_table, "nominal", DEFAULT_NOMINAL);
  // nominal and gain must already hold this table's values, because the default is worked out
  // before the lookup: nominal 50 and gain 0.5 give 50 * 0.5 * 10 = 250. A distance given in the
  // table is taken as it is, without scaling by gain.
  snd_cut_dist = _script.getTableFloat(_table, "snd_cut_dist", nominal * gain * CUT_DIST_PER_NOMINAL_GAIN);
  priority = _script.getTableFloat(_table, "priority", DEFAULT_PRIORITY);
}

void sfx_def_c::writeRecord(std::ostream& _out) const
{
  writeSpaced(_out, name);
  writeSpaced(_out, sound_file);
  writeFlag(_out, ambient);
  writeFlag(_out, loop);
  writeFlag(_out, stream);
  writeSpaced(_out, gain);
  writeSpaced(_out, pitch);
  writeSpaced(_out, nominal);
  writeSpaced(_out, snd_cut_dist);
  writeSpaced(_out, priority);
  // Part of the saved form although read takes it from no table key.
  writeFlag(_out, auto_delete);
  mat4x3_c placement(orientation);
  placement.getTranslation() = position;
  writeMat4x3(_out, placement) << ' ';
}

void sfx_def_c::readRecord(std::istream& _in)
{
  readQuotedString(_in, name);
  readQuotedString(_in, sound_file);
  _in >> ambient >> loop >> stream >> gain >> pitch >> nominal >> snd_cut_dist >> priority >> auto_delete;
  // Starts as the current placement and is copied back only when the extraction succeeds. A stream
  // that failed on this matrix or on an earlier item therefore leaves orientation and position as
  // they were.
  mat4x3_c placement(orientation);
  placement.getTranslation() = position;
  if (_in >> placement) {
    orientation = mat3x3_c(placement);
    position = placement.getTranslation();
  }
}
