/*
 * Checks how visual and sound effect definitions travel between three forms: script tables,
 * objects in memory and one-line text records. Script text is run first, then read looks a table
 * up by its global name and fills a definition, with defaults for keys it lacks. writeRecord and
 * readRecord take a definition to text and back, and the tests pin both the exact text and the
 * values that return. The visual tests also pin which fields equality compares.
 */
#include "game/objects/effect_defs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "foundation/script/script.h"

namespace {

// A script state holding the globals of _text.
class effect_script_c {
 public:
  explicit effect_script_c(const char* _text)
  {
    script.load("fx.lua", nullptr, _text);
    // Loading a Lua chunk does not run it. The globals such as fx_empty exist only after this
    // call, so it must come before a definition reads from the script.
    script.call(nullptr, 0);
  }
  script_c script;
};

// Known defaults are avoided here (material 3 not 8, time 0.5 not 2, cut distance 0 not 1000), so
// a field lost in a round trip shows up. The quotes inside the name make the text form escape
// them.
vfx_def_c sampleVisual()
{
  vfx_def_c def;
  def.name = "fx_smoke \"big\"";
  def.effect_file = "effects/smoke.q7e";
  def.material = 3;
  def.impulse = 1.5f;
  def.twist = 0.25f;
  def.water_active = true;
  def.water_splash = "effects/splash.q7e";
  def.time = 0.5f;
  def.shock = 7;
  def.cut_dist = 0.0f;
  def.unload_on_finish = false;
  // Neither the in-code default 0 nor the read default 0.8, and exact in binary, so it prints and
  // parses back unchanged.
  def.velocity_to_body = 0.625f;
  def.transformation = mat4x3_c(0, 1, 0, -1, 0, 0, 0, 0, 1, 10.5f, -2, 300);
  def.velocity = vec3_c(1, 2, 3);
  def.aux_vector = vec3_c(-4, 0.5f, 6);
  def.distance_dissolve = true;
  def.min_dissolve = 20;
  def.max_dissolve = 80;
  def.precache_count = 4;
  return def;
}

// Compares field by field because operator== skips placement, dissolve, precache count and letter
// case. Strings must match exactly here.
void expectSameVisual(const vfx_def_c& _a, const vfx_def_c& _b)
{
  EXPECT_EQ(_a.name, _b.name);
  EXPECT_EQ(_a.effect_file, _b.effect_file);
  EXPECT_EQ(_a.water_splash, _b.water_splash);
  EXPECT_EQ(_a.material, _b.material);
  EXPECT_FLOAT_EQ(_a.impulse, _b.impulse);
  EXPECT_FLOAT_EQ(_a.twist, _b.twist);
  EXPECT_EQ(_a.water_active, _b.water_active);
  EXPECT_FLOAT_EQ(_a.time, _b.time);
  EXPECT_EQ(_a.shock, _b.shock);
  EXPECT_FLOAT_EQ(_a.cut_dist, _b.cut_dist);
  EXPECT_EQ(_a.unload_on_finish, _b.unload_on_finish);
  EXPECT_FLOAT_EQ(_a.velocity_to_body, _b.velocity_to_body);
  EXPECT_TRUE(_a.transformation == _b.transformation);
  EXPECT_TRUE(_a.velocity == _b.velocity);
  EXPECT_TRUE(_a.aux_vector == _b.aux_vector);
  EXPECT_EQ(_a.distance_dissolve, _b.distance_dissolve);
  EXPECT_FLOAT_EQ(_a.min_dissolve, _b.min_dissolve);
  EXPECT_FLOAT_EQ(_a.max_dissolve, _b.max_dissolve);
  EXPECT_EQ(_a.precache_count, _b.precache_count);
}

}  // namespace

TEST(vfx_def_test, MadeInCodeAndReadFromAnEmptyTableDifferOnlyInTheVelocityShare)
{
  const vfx_def_c code;
  EXPECT_EQ(code.material, 8);
  EXPECT_FLOAT_EQ(code.time, 2.0f);
  EXPECT_FLOAT_EQ(code.cut_dist, 1000.0f);
  EXPECT_TRUE(code.unload_on_finish);
  EXPECT_FLOAT_EQ(code.velocity_to_body, 0.0f);
  EXPECT_TRUE(code.transformation == mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));
  EXPECT_TRUE(code.velocity == vec3_c(0, 0, 0));

  effect_script_c lua("fx_empty = {}");
  vfx_def_c read;
  read.read(lua.script, "fx_empty");
  EXPECT_FLOAT_EQ(read.velocity_to_body, 0.8f);
  // The share is the one expected difference (0.8 after a read, 0 in code). Levelling it lets the
  // comparison below cover all the other fields at once.
  read.velocity_to_body = 0.0f;
  expectSameVisual(read, code);

  // A missing table reads like an empty one; a mistyped key takes its default.
  effect_script_c other("fx_bad = { q7e = {}, time = 'soon', material = true }");
  vfx_def_c missing, mistyped;
  missing.read(other.script, "fx_nowhere");
  mistyped.read(other.script, "fx_bad");
  EXPECT_EQ(missing.effect_file, "");
  EXPECT_FLOAT_EQ(missing.velocity_to_body, 0.8f);
  EXPECT_EQ(mistyped.effect_file, "");
  EXPECT_FLOAT_EQ(mistyped.time, 2.0f);
  EXPECT_EQ(mistyped.material, 8);
}

TEST(vfx_def_test, ReadsEveryKeyAndKeepsNameAndPlacement)
{
  effect_script_c lua(
      "fx_all = { q7e = 'a.q7e', material = 5, impulse = 2, twist = 3, water_active = true,"
      " water_splash = 'w.q7e', time = 0, shock = 9, q7e_cut_dist = 250, unload_on_finish = false,"
      " velocity_to_body = 0.3, distance_dissolve = true, min_dissolve = 5, max_dissolve = 6,"
      " precache_count = 2 }");
  vfx_def_c def;
  // Name, transformation and velocity are given before the read, with values unlike the defaults,
  // to show that read leaves them alone.
  def.name = "kept";
  def.transformation = mat4x3_c(0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3);
  def.velocity = vec3_c(4, 5, 6);
  def.read(lua.script, "fx_all");
  EXPECT_EQ(def.name, "kept");
  EXPECT_TRUE(def.transformation == mat4x3_c(0, 1, 0, -1, 0, 0, 0, 0, 1, 1, 2, 3));
  EXPECT_TRUE(def.velocity == vec3_c(4, 5, 6));
  EXPECT_EQ(def.effect_file, "a.q7e");
  EXPECT_EQ(def.material, 5);
  EXPECT_FLOAT_EQ(def.impulse, 2);
  EXPECT_FLOAT_EQ(def.twist, 3);
  EXPECT_TRUE(def.water_active);
  EXPECT_EQ(def.water_splash, "w.q7e");
  // An explicit zero is a value, not a missing key: it must not turn into the default of 2.
  EXPECT_FLOAT_EQ(def.time, 0);
  EXPECT_EQ(def.shock, 9);
  // The key is q7e_cut_dist while the field is cut_dist; likewise effect_file is filled from q7e.
  EXPECT_FLOAT_EQ(def.cut_dist, 250);
  EXPECT_FALSE(def.unload_on_finish);
  EXPECT_FLOAT_EQ(def.velocity_to_body, 0.3f);
  EXPECT_TRUE(def.distance_dissolve);
  EXPECT_FLOAT_EQ(def.min_dissolve, 5);
  EXPECT_FLOAT_EQ(def.max_dissolve, 6);
  EXPECT_EQ(def.precache_count, 2);
}

TEST(vfx_def_test, VelocityShareIsClampedWhenRead)
{
  // Shares are held to 0..1: 1.7 becomes 1 and -2 becomes 0. In Lua 0/0 is NaN, which fails every
  // ordered comparison, so a simple clamp could let it through; it must come out as 0. Only an
  // absent key gives 0.8.
  const struct {
    const char* table;
    float expected;
  } rows[] = {
      {"t = { velocity_to_body = 1.7 }", 1.0f},
      {"t = { velocity_to_body = -2 }", 0.0f},
      {"t = { velocity_to_body = 1 }", 1.0f},
      {"t = { velocity_to_body = 0 }", 0.0f},
      {"t = { velocity_to_body = 0/0 }", 0.0f},
      {"t = {}", 0.8f},
  };
  for (const auto& row : rows) {
    effect_script_c lua(row.table);
    vfx_def_c def;
    def.read(lua.script, "t");
    EXPECT_FLOAT_EQ(def.velocity_to_body, row.expected) << row.table;
  }
}

TEST(vfx_def_test, EqualityIgnoresPlacementDissolvePrecacheAndCase)
{
  const vfx_def_c base = sampleVisual();
  vfx_def_c other = base;
  // All the ignored fields are changed together, so the equality below fails if even one of them
  // is compared.
  other.transformation = mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
  other.velocity = vec3_c(9, 9, 9);
  other.aux_vector = vec3_c(8, 8, 8);
  other.distance_dissolve = false;
  other.min_dissolve = 1;
  other.max_dissolve = 2;
  other.precache_count = 0;
  other.effect_file = "EFFECTS/Smoke.Q7E";
  other.name = "FX_SMOKE \"BIG\"";
  other.water_splash = "Effects/Splash.q7e";
  EXPECT_TRUE(base == other);

  // Each behaviour field takes part.
  const auto differs = [&](void (*_change)(vfx_def_c&)) {
    // A fresh copy for each change keeps the changes from adding up, so each expectation below
    // tests a single field.
    vfx_def_c changed = base;
    _change(changed);
    return base != changed;
  };
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.name = "fx_other"; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.effect_file = "other.q7e"; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.water_splash.clear(); }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.material = 4; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.impulse = 1.0f; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.twist = 1.0f; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.water_active = false; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.time = 2.0f; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.shock = 0; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.cut_dist = 1.0f; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.unload_on_finish = true; }));
  EXPECT_TRUE(differs([](vfx_def_c& d) { d.velocity_to_body = 0.5f; }));
}

TEST(vfx_def_test, TextFormRoundTripsWithTheVelocityShareLast)
{
  const vfx_def_c written = sampleVisual();
  std::ostringstream out;
  // Strings are quoted with inner quotes escaped, flags are 1 or 0, and a space follows every
  // item, the last included. The transformation takes sixteen numbers: each axis is followed by 0
  // and the position by 1, so the position 10.5, -2, 300 ends as "10.5 -2 300 1".
  written.writeRecord(out);
  const std::string text = out.str();
  // Every item in its place, the velocity share after the precache count.
  EXPECT_EQ(text,
            "\"fx_smoke \\\"big\\\"\" \"effects/smoke.q7e\" 3 1.5 0.25 1 \"effects/splash.q7e\" 0.5 7 0 0 "
            "0 1 0 0 -1 0 0 0 0 0 1 0 10.5 -2 300 1 1 2 3 -4 0.5 6 1 20 80 4 0.625 ");

  std::istringstream in(text);
  vfx_def_c read;
  read.readRecord(in);
  EXPECT_FALSE(in.fail());
  expectSameVisual(read, written);

  // A record cut short fails the stream and keeps what was read before the cut.
  std::istringstream cut(text.substr(0, text.find("\"effects/splash")));
  // The cut falls just before the opening quote of the splash file, so water_active is the last
  // whole item and the next string cannot be read.
  vfx_def_c partial;
  partial.readRecord(cut);
  EXPECT_TRUE(cut.fail());
  EXPECT_EQ(partial.effect_file, "effects/smoke.q7e");
  EXPECT_TRUE(partial.water_active);
}

TEST(sfx_def_test, CutDistanceDefaultsFromNominalAndGain)
{
  // The default of 500 agrees with the first row below, where a table without distance keys is
  // read.
  const sfx_def_c code;
  EXPECT_FLOAT_EQ(code.snd_cut_dist, 500.0f);
  EXPECT_TRUE(code.auto_delete);

  const struct {
    const char* table;
    // Without its own key the cut distance is ten times nominal times gain: 10 * 50 * 1 = 500, and
    // 10 * 20 * 0.5 = 100. An explicit 0 in the last row stays 0 and is not replaced by 100.
    float gain, nominal, cut;
  } rows[] = {
      {"t = { snd = 'a.wav' }", 1.0f, 50.0f, 500.0f},
      {"t = { snd = 'a.wav', nominal = 20, gain = 0.5 }", 0.5f, 20.0f, 100.0f},
      {"t = { snd = 'a.wav', nominal = 20, gain = 0.5, snd_cut_dist = 0 }", 0.5f, 20.0f, 0.0f},
  };
  for (const auto& row : rows) {
    effect_script_c lua(row.table);
    sfx_def_c def;
    def.read(lua.script, "t");
    EXPECT_EQ(def.sound_file, "a.wav") << row.table;
    EXPECT_FLOAT_EQ(def.gain, row.gain) << row.table;
    EXPECT_FLOAT_EQ(def.nominal, row.nominal) << row.table;
    EXPECT_FLOAT_EQ(def.snd_cut_dist, row.cut) << row.table;
    EXPECT_FLOAT_EQ(def.priority, 0.5f) << row.table;
    EXPECT_FLOAT_EQ(def.pitch, 1.0f) << row.table;
    EXPECT_FALSE(def.loop) << row.table;
    EXPECT_FALSE(def.stream) << row.table;
    EXPECT_FALSE(def.ambient) << row.table;
  }
}

TEST(sfx_def_test, ReadKeepsPlacementAndAutoDeleteAndTextFormRoundTrips)
{
  effect_script_c lua(
      "s = { snd = 'x.ogg', ambient = true, stream = true, gain = 0.5, pitch = 1.25, nominal = 20, priority = 0.9 }");
  sfx_def_c def;
  def.name = "s";
  // Opposite to the default of true, so a read that reset it would be noticed.
  def.auto_delete = false;
  def.orientation = mat3x3_c(0, 1, 0, -1, 0, 0, 0, 0, 1);
  def.position = vec3_c(7, 8, 9);
  def.read(lua.script, "s");
  EXPECT_FALSE(def.auto_delete);
  EXPECT_TRUE(def.position == vec3_c(7, 8, 9));
  EXPECT_TRUE(def.ambient && !def.loop && def.stream);

  // Every item in its place: ambient, loop, stream, gain, pitch, nominal, cut distance, priority,
  // auto_delete, then orientation and position as one matrix.
  std::ostringstream out;
  def.writeRecord(out);
  // The 100 was not in the table: read worked it out from nominal 20 and gain 0.5, and the record
  // stores the result. The 0 after priority 0.9 is auto_delete, and the matrix ends with the
  // position 7 8 9 and a closing 1.
  EXPECT_EQ(out.str(), "\"s\" \"x.ogg\" 1 0 1 0.5 1.25 20 100 0.9 0 0 1 0 0 -1 0 0 0 0 0 1 0 7 8 9 1 ");
  std::istringstream in(out.str());
  // Starts with auto_delete true, so the false expected below can only come from the record.
  sfx_def_c read;
  read.readRecord(in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(read.name, "s");
  EXPECT_EQ(read.sound_file, "x.ogg");
  EXPECT_TRUE(read.ambient && !read.loop && read.stream);
  EXPECT_FALSE(read.auto_delete);
  EXPECT_FLOAT_EQ(read.gain, 0.5f);
  EXPECT_FLOAT_EQ(read.pitch, 1.25f);
  EXPECT_FLOAT_EQ(read.nominal, 20.0f);
  EXPECT_FLOAT_EQ(read.priority, 0.9f);
  EXPECT_FLOAT_EQ(read.snd_cut_dist, 100.0f);
  // Exact comparison works because the entries are 0, 1 and -1, which lose nothing as text.
  EXPECT_TRUE(read.orientation == def.orientation);
  EXPECT_TRUE(read.position == vec3_c(7, 8, 9));
}
