/*
 * Supplies the fighter's tuning values and carries them through a saved game. The values start
 * from setDefaults; read then lays a script's values over them, mostly using the current value as
 * the fallback, so the defaults have to be in place first. Along the way it bounds some inputs and
 * derives linked values, such as turn rates, boost capacity and heating rates. Saving and loading
 * walk one shared field list with a writer or a reader, which keeps both directions in the same
 * order.
 */
#include "game/ai/player_fighter_params.h"

#include <algorithm>
#include <cfloat>
#include <istream>
#include <ostream>

#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float DEGREE = PI / 180.0f;
// Turns a saved angle, held in degrees, back into radians: 90 becomes about 1.5708.
constexpr float SAVED_DEGREE = 1.0f / 57.295776f;
constexpr const char* COCKPIT = "cockpit";

// 1 / the time read for _key (default 1 / _rate), the time kept within [MIN_TIME, MAX_TIME].
float readInverseTime(script_c& _script, const char* _key, float _rate)
{
  // _rate must not be zero, because it is inverted to form the default time: 0.075 becomes about
  // 13.3. Clamping before the second inversion keeps the result between 1 / MAX_TIME and 1 /
  // MIN_TIME.
  const float time = _script.getFloat(_key, 1.0f / _rate);
  return 1.0f / std::clamp(time, player_fighter_params_c::MIN_TIME, player_fighter_params_c::MAX_TIME);
}

// The rates at which the flight models move a velocity toward its target: finite and not negative,
// or the velocity runs away from the target. Out of range: reported, and the default is kept.
float readRate(script_c& _script, const char* _key, float _default)
{
  return _script.getFloatWithin(_key, _default, 0.0f, FLT_MAX);
}
vec3_c readRates(script_c& _script, const char* _key, const vec3_c& _default)
{
  return _script.getVec3Within(_key, _default, 0.0f, FLT_MAX);
}
// The speeds, turn rates and shares the flight models turn into velocities: finite.
float readFinite(script_c& _script, const char* _key, float _default)
{
  // Negative values are accepted here, unlike in readRate; the bounds exclude infinities.
  return _script.getFloatWithin(_key, _default, -FLT_MAX, FLT_MAX);
}

// The order of the saved record: a writer and a reader per field kind, applied to the same list.
template <class V>
void visitFields(player_fighter_params_c& _p, V&& _v)
{
  // The record holds bare values with no names, so a field's place in this list is its only
  // identity. Adding, removing or moving one shifts what every later value of an existing save is
  // read into. The comma operator guarantees left-to-right calls.
  _v(_p.aim_distance), _v(_p.steers_amp), _v(_p.sight_in_sim_mode), _v(_p.min_speed), _v(_p.max_speed_init);
  _v(_p.max_speed), _v(_p.air_yaw), _v(_p.grnd_yaw), _v(_p.water_yaw), _v(_p.air_pitch), _v(_p.water_pitch);
  _v(_p.air_roll), _v(_p.water_roll), _v(_p.air_acc), _v(_p.air_dec), _v(_p.grnd_acc), _v(_p.grnd_dec);
  _v(_p.water_acc), _v(_p.water_dec), _v(_p.air_ang_acc), _v(_p.grnd_ang_acc), _v(_p.water_ang_acc);
  _v(_p.boost_coefficient), _v(_p.boost_capacity), _v(_p.boost_points), _v(_p.boost_lower_border);
  _v(_p.boost_higher_border), _v(_p.boosting), _v(_p.boost_recharge), _v(_p.can_land_on_water), _v(_p.placement_y);
  _v(_p.placement_a), _v(_p.steers_heli), _v(_p.steers_heli_max_vel_forward), _v(_p.steers_heli_max_vel_up);
  _v(_p.steers_heli_max_vel_strafe), _v(_p.steers_heli_head_vel), _v(_p.steers_heli_pitch_amp);
  _v(_p.steers_heli_bank_amp), _v(_p.steers_heli_max_acc), _v(_p.steers_heli_max_ang_acc), _v(_p.steers_heli_min_alt);
  _v(_p.camera_speed), _v(_p.fpp_camera_pivot), _v(_p.tpp_camera_shift), _v(_p.tpp_camera_dynamic_shift);
  _v(_p.tpp2_camera_shift), _v(_p.look_amp), _v(_p.hud_script), _v(_p.cockpit_model), _v(_p.cockpit_fov);
  _v(_p.replace_texture_from), _v(_p.replace_texture_to), _v(_p.fx_offset), _v(_p.map_screen_o);
  _v(_p.map_screen_halfsize), _v(_p.map_arrows_sca), _v(_p.glasses_model), _v(_p.yaw_rate), _v(_p.pitch_rate);
  _v(_p.roll_rate), _v(_p.heat_rate_slow), _v(_p.heat_rate_fast), _v(_p.cool_rate_slow), _v(_p.cool_rate_fast);
  _v(_p.overheat_time_fraction), _v(_p.swing_max_power), _v(_p.swing_frequency), _v(_p.shock_max_pow);
  _v(_p.shock_damage_influence), _v(_p.shock_speed_influence), _v(_p.shock_guns_influence);
  _v(_p.shock_boost_influence), _v(_p.berserk_speed_max), _v(_p.berserk_speed_border), _v(_p.flaps_slow_percent);
  _v(_p.wheels_slow_percent), _v(_p.flaps_stabilize_coeff), _v(_p.blur_coeff), _v(_p.blur_start);
}

// The overload is picked by the field's type. The space after each value is what lets the reader's
// extraction tell neighbouring numbers apart.
struct writer_s {
  std::ostream& out;
  void operator()(float _v) { writeFloat(out, _v) << ' '; }
  void operator()(bool _v) { out << (_v ? 1 : 0) << ' '; }
  void operator()(const vec3_c& _v) { writeVec3(out, _v) << ' '; }
  void operator()(const hpb_c& _v) { writeHpbDegrees(out, _v) << ' '; }
  // Quoting keeps a text with spaces in one piece and lets an empty one still hold its place in
  // the record.
  void operator()(const std::string& _v) { writeQuotedString(out, _v) << ' '; }
};

struct reader_s {
  std::istream& in;
  // A value that cannot be parsed fails the stream, and from then on the remaining fields keep
  // what they had.
  void operator()(float& _v) { in >> _v; }
  void operator()(bool& _v)
  {
    // Going through an int accepts any nonzero number as true; extracting straight into a bool
    // would fail on anything but 0 or 1.
    int flag = 0;
    if (in >> flag) _v = flag != 0;
  }
  void operator()(vec3_c& _v) { in >> _v.x >> _v.y >> _v.z; }
  void operator()(hpb_c& _v)
  {
    // The locals make this all or nothing: the angles change only when all three numbers were
    // read. The vector reader above can stop after changing some components.
    float h = 0, p = 0, b = 0;
    if (in >> h >> p >> b) _v = hpb_c(h * SAVED_DEGREE, p * SAVED_DEGREE, b * SAVED_DEGREE);
  }
  void operator()(std::string& _v)
  {
    if (in) readQuotedString(in, _v);
  }
};

}  // namespace

void player_fighter_params_c::setDefaults()
{
  aim_distance = 100000.0f;
  steers_amp = 0.5f;
  sight_in_sim_mode = false;
  max_speed_init = 200.0f;
  max_speed = max_speed_init;
  min_speed = 100.0f;
  air_acc = grnd_acc = water_acc = 100.0f;
  air_dec = grnd_dec = water_dec = 25.0f;
  air_yaw = grnd_yaw = water_yaw = DEFAULT_ANGLE_RATE;
  air_pitch = 1.0471976f;
  water_pitch = 0.10471976f;
  air_roll = 1.7453293f;
  water_roll = 0.10471976f;
  yaw_rate = air_yaw;
  pitch_rate = air_pitch;
  roll_rate = air_roll;
  boost_coefficient = 1.0f;
  // Zero capacity stands for a plane without a boost: its gauge shows full and its view does not
  // widen.
  boost_points = boost_capacity = 0.0f;
  boost_lower_border = 5.0f;
  boost_higher_border = 15.0f;
  boosting = false;
  boost_recharge = 0.5f;
  air_ang_acc = grnd_ang_acc = water_ang_acc = vec3_c(DEFAULT_ANGLE_RATE, DEFAULT_ANGLE_RATE, DEFAULT_ANGLE_RATE);
  can_land_on_water = false;
  placement_y = 1.0f;
  placement_a = -0.15f;
  steers_heli = false;
  steers_heli_max_vel_forward = 100.0f;
  steers_heli_max_vel_up = 30.0f;
  steers_heli_max_vel_strafe = 30.0f;
  steers_heli_head_vel = 1.0471976f;
  // These limits come to 11.25 degrees of pitch and 22.5 degrees of bank.
  steers_heli_pitch_amp = PI / 16.0f;
  steers_heli_bank_amp = PI / 8.0f;
  steers_heli_max_acc = vec3_c(100, 20, 50);
  steers_heli_max_ang_acc = vec3_c(PI, PI / 2.0f, PI / 2.0f);
  steers_heli_min_alt = 20.0f;
  camera_speed = 7.0f;
  fpp_camera_pivot = vec3_c(0, 0, 0);
  tpp_camera_shift = vec3_c(0, 6, -20);
  tpp_camera_dynamic_shift = vec3_c(0, 0, 0);
  tpp2_camera_shift = vec3_c(0, 6, -10);
  look_amp = hpb_c(178.2f * DEGREE, 178.2f * DEGREE, 0.0f);
  hud_script.clear();
  cockpit_model.clear();
  cockpit_fov = DEFAULT_COCKPIT_FOV;
  replace_texture_from.clear();
  replace_texture_to.clear();
  fx_offset = vec3_c(0, 0, 0);
  map_screen_o = vec3_c(0, 0, 0);
  map_screen_halfsize = 0.0f;
  map_arrows_sca = 0.0f;
  glasses_model.clear();
  // The heat and cooling rates are inverse times: 0.075 corresponds to a time of about 13.3, 0.5
  // to 2 and 0.2 to 5.
  heat_rate_slow = 0.075f;
  heat_rate_fast = 0.5f;
  cool_rate_slow = 0.2f;
  cool_rate_fast = 0.5f;
  overheat_time_fraction = 0.5f;
  swing_max_power = 0.7f;
  swing_frequency = 0.5f;
  shock_max_pow = 0.2f;
  shock_damage_influence = 0.6f;
  shock_speed_influence = 0.25f;
  shock_guns_influence = 0.6f;
  shock_boost_influence = 0.5f;
  berserk_speed_max = 0.75f;
  berserk_speed_border = min_speed;
  flaps_slow_percent = 0.09f;
  wheels_slow_percent = 0.09f;
  flaps_stabilize_coeff = 0.2f;
  blur_coeff = 5.5f;
  blur_start = 0.9f;
}

// A missing numeric key generally leaves the field as it was. aim_distance and boosting have no
// key here and are left untouched.
void player_fighter_params_c::read(script_c& _s)
{
  steers_amp = _s.getFloat("steers_amp", steers_amp);
  sight_in_sim_mode = _s.getBool("sight_in_sim_mode", sight_in_sim_mode);
  max_speed_init = readFinite(_s, "max_speed_init", max_speed_init);
  max_speed = max_speed_init;
  min_speed = readFinite(_s, "min_speed", min_speed);
  air_acc = readRate(_s, "air_acc", air_acc);
  grnd_acc = readRate(_s, "grnd_acc", grnd_acc);
  air_dec = readRate(_s, "air_dec", air_dec);
  grnd_dec = readRate(_s, "grnd_dec", grnd_dec);
  // One key gives both water values.
  water_acc = readRate(_s, "water_acc", water_acc);
  // A script value of 60 sets both to 60. Without the key each falls back to its own current
  // value, 100 and 25 after setDefaults.
  water_dec = readRate(_s, "water_acc", water_dec);
  air_yaw = readFinite(_s, "air_yaw", air_yaw);
  grnd_yaw = readFinite(_s, "grnd_yaw", grnd_yaw);
  water_yaw = readFinite(_s, "water_yaw", water_yaw);
  air_pitch = readFinite(_s, "air_pitch", air_pitch);
  water_pitch = readFinite(_s, "water_pitch", water_pitch);
  air_roll = readFinite(_s, "air_roll", air_roll);
  water_roll = readFinite(_s, "water_roll", water_roll);
  // The current turn rates restart from the air values, so this has to follow their reading.
  yaw_rate = air_yaw;
  pitch_rate = air_pitch;
  roll_rate = air_roll;
  boost_coefficient = readFinite(_s, "boost_coefficient", boost_coefficient);
  boost_points = _s.getFloat("boost_points", boost_points);
  // The script gives only the points, and they also become the capacity, so the boost starts full.
  boost_capacity = boost_points;
  boost_lower_border = _s.getFloat("boost_lower_border", boost_lower_border);
  boost_higher_border = _s.getFloat("boost_higher_border", boost_higher_border);
  boost_recharge = _s.getFloat("boost_recharge", boost_recharge);
  air_ang_acc = readRates(_s, "air_ang_acc", air_ang_acc);
  grnd_ang_acc = readRates(_s, "grnd_ang_acc", grnd_ang_acc);
  water_ang_acc = readRates(_s, "water_ang_acc", water_ang_acc);
  can_land_on_water = _s.getBool("can_land_on_water", can_land_on_water);
  placement_y = readFinite(_s, "placement_y", placement_y);
  placement_a = readFinite(_s, "placement_a", placement_a);
  steers_heli = _s.getBool("steers_heli", steers_heli);
  steers_heli_max_vel_forward = readFinite(_s, "steers_heli_max_vel_forward", steers_heli_max_vel_forward);
  steers_heli_max_vel_up = readFinite(_s, "steers_heli_max_vel_up", steers_heli_max_vel_up);
  steers_heli_max_vel_strafe = readFinite(_s, "steers_heli_max_vel_strafe", steers_heli_max_vel_strafe);
  steers_heli_head_vel = readFinite(_s, "steers_heli_head_vel", steers_heli_head_vel);
  steers_heli_pitch_amp = _s.getFloat("steers_heli_pitch_amp", steers_heli_pitch_amp);
  steers_heli_bank_amp = _s.getFloat("steers_heli_bank_amp", steers_heli_bank_amp);
  steers_heli_max_acc = readRates(_s, "steers_heli_max_acc", steers_heli_max_acc);
  steers_heli_max_ang_acc = readRates(_s, "steers_heli_max_ang_acc", steers_heli_max_ang_acc);
  steers_heli_min_alt = readFinite(_s, "steers_heli_min_alt", steers_heli_min_alt);
  camera_speed = _s.getFloat("camera_speed", camera_speed);
  fpp_camera_pivot = _s.getVec3("fpp_camera_pivot", fpp_camera_pivot);
  tpp_camera_shift = _s.getVec3("tpp_camera_shift", tpp_camera_shift);
  tpp_camera_dynamic_shift = _s.getVec3("tpp_camera_dynamic_shift", tpp_camera_dynamic_shift);
  tpp2_camera_shift = _s.getVec3("tpp2_camera_shift", tpp2_camera_shift);
  look_amp = _s.getHpb("look_amp", look_amp);
  // Texts fall back to empty rather than to their current value, so a second read clears any that
  // the new script omits.
  hud_script = _s.getString("hud_script", "");
  cockpit_model = _s.getTableString(COCKPIT, "model", "");
  cockpit_fov = _s.getTableFloat(COCKPIT, "fov", cockpit_fov);
  replace_texture_from = _s.getTableString(COCKPIT, "replace_texture_from", "");
  replace_texture_to = _s.getTableString(COCKPIT, "replace_texture_to", "");
  fx_offset = _s.getTableVec3(COCKPIT, "fx_offset", fx_offset);
  map_screen_o = _s.getTableVec3(COCKPIT, "map_screen_o", map_screen_o);
  map_screen_halfsize = _s.getTableFloat(COCKPIT, "map_screen_halfsize", map_screen_halfsize);
  map_arrows_sca = _s.getTableFloat(COCKPIT, "map_arrows_sca", map_arrows_sca);
  glasses_model = _s.getString("glasses_model", "");
  // The longest time gives the slowest rate, so the max and min keys cross over to slow and fast:
  // a max_overheat_time of 10 yields a heat_rate_slow of 0.1, if the time limits allow it.
  heat_rate_slow = readInverseTime(_s, "max_overheat_time", heat_rate_slow);
  heat_rate_fast = readInverseTime(_s, "min_overheat_time", heat_rate_fast);
  cool_rate_fast = readInverseTime(_s, "min_cooling_time", cool_rate_fast);
  cool_rate_slow = readInverseTime(_s, "max_cooling_time", cool_rate_slow);
  overheat_time_fraction = std::clamp(_s.getFloat("max_overheat_time", 0.5f), 0.0f, 1.0f);
  swing_max_power = readFinite(_s, "swing_max_power", swing_max_power);
  swing_frequency = readFinite(_s, "swing_frequency", swing_frequency);
  shock_max_pow = _s.getFloat("shock_max_pow", shock_max_pow);
  shock_damage_influence = _s.getFloat("shock_damage_influence", shock_damage_influence);
  shock_speed_influence = _s.getFloat("shock_speed_influence", shock_speed_influence);
  shock_guns_influence = _s.getFloat("shock_guns_influence", shock_guns_influence);
  shock_boost_influence = _s.getFloat("shock_boost_influence", shock_boost_influence);
  berserk_speed_max = _s.getFloat("berserk_speed_max", berserk_speed_max);
  // The fallback is the min_speed read above, not the border's current value: a script that sets
  // only min_speed to 120 also moves the border to 120.
  berserk_speed_border = _s.getFloat("berserk_speed_border", min_speed);
  flaps_slow_percent = std::clamp(readFinite(_s, "flaps_slow_percent", flaps_slow_percent), 0.0f, 1.0f);
  wheels_slow_percent = std::clamp(readFinite(_s, "wheels_slow_percent", wheels_slow_percent), 0.0f, 1.0f);
  flaps_stabilize_coeff = std::clamp(readFinite(_s, "flaps_stabilize_coeff", flaps_stabilize_coeff), 0.0f, 1.0f);
  blur_coeff = std::clamp(_s.getFloat("blur_coeff", blur_coeff), 0.0f, 100.0f);
  blur_start = std::clamp(_s.getFloat("blur_start", blur_start), 0.0f, 10.0f);
  // The two slow-downs together take at most the whole top speed.
  const float slow = flaps_slow_percent + wheels_slow_percent;
  // Both shares shrink by the same factor, which keeps their ratio: 0.9 and 0.6 add up to 1.5 and
  // become 0.6 and 0.4. The sum is taken beforehand, so changing the first share does not affect
  // the second.
  if (slow > 1.0f) {
    flaps_slow_percent *= 1.0f / slow;
    wheels_slow_percent *= 1.0f / slow;
  }
}

void player_fighter_params_c::save(std::ostream& _out) const
{
  // The cast is needed because the shared list takes a mutable object for the reader's sake. The
  // writer takes its arguments by value or const reference, so nothing is modified.
  visitFields(const_cast<player_fighter_params_c&>(*this), writer_s{_out});
}

// Fields are overwritten as they are read, so a false result leaves the object partly loaded, with
// the values before the failure already replaced.
bool player_fighter_params_c::load(std::istream& _in)
{
  visitFields(*this, reader_s{_in});
  // Reaching the end of the stream just after the last value is not a failure; only a read that
  // did not succeed is.
  return !_in.fail();
}
