#pragma once
// The tuning of the player's plane from its object script: flight model, boost, camera and
// cockpit, gun heat, shock, berserk and blur. Read once from the script, kept and saved with the
// plane in a fixed order.

#include <iosfwd>
#include <string>

#include "foundation/math/euler.h"
#include "foundation/math/vector.h"

class script_c;

class player_fighter_params_c {
public:
  static constexpr float DEFAULT_ANGLE_RATE = 0.5235988f;  // 30 degrees
  static constexpr float DEFAULT_COCKPIT_FOV = 1.134464f;  // 65 degrees
  // The overheating and cooling times are kept within these before they are inverted.
  static constexpr float MIN_TIME = 0.000001f, MAX_TIME = 1000000.0f;

  player_fighter_params_c() { setDefaults(); }

  void setDefaults();
  // The keys of the plane's object script; a missing key or one of the wrong type keeps the default.
  void read(script_c& _script);
  void save(std::ostream& _out) const;
  // Reads what save wrote; false when the stream ends early or holds something else.
  bool load(std::istream& _in);

  float aim_distance;
  float steers_amp;
  bool sight_in_sim_mode;
  float max_speed_init;
  float max_speed;
  float min_speed;
  float air_acc, grnd_acc, water_acc;
  float air_dec, grnd_dec, water_dec;
  float yaw_rate;
  float air_yaw, grnd_yaw, water_yaw;
  float pitch_rate;
  float air_pitch;
  float water_pitch;
  float roll_rate;
  float air_roll;
  float water_roll;
  float boost_coefficient;
  float boost_points;
  float boost_capacity;
  float boost_lower_border;
  float boost_higher_border;
  bool boosting;
  float boost_recharge;
  vec3_c air_ang_acc, grnd_ang_acc, water_ang_acc;
  bool can_land_on_water;
  float placement_y;
  float placement_a;
  bool steers_heli;
  float steers_heli_max_vel_forward, steers_heli_max_vel_up, steers_heli_max_vel_strafe;
  float steers_heli_head_vel;
  float steers_heli_pitch_amp;
  float steers_heli_bank_amp;
  vec3_c steers_heli_max_acc;
  vec3_c steers_heli_max_ang_acc;
  float steers_heli_min_alt;
  float camera_speed;
  vec3_c fpp_camera_pivot;
  vec3_c tpp_camera_shift;
  vec3_c tpp_camera_dynamic_shift;
  vec3_c tpp2_camera_shift;
  hpb_c look_amp;
  std::string hud_script;
  std::string cockpit_model;
  float cockpit_fov;
  std::string replace_texture_from, replace_texture_to;
  vec3_c fx_offset;
  vec3_c map_screen_o;
  float map_screen_halfsize;
  float map_arrows_sca;
  std::string glasses_model;
  float heat_rate_slow, heat_rate_fast;
  float cool_rate_slow, cool_rate_fast;
  float overheat_time_fraction;
  float swing_max_power;
  float swing_frequency;
  float shock_max_pow;
  float shock_damage_influence;
  float shock_speed_influence;
  float shock_guns_influence;
  float shock_boost_influence;
  float berserk_speed_max;
  float berserk_speed_border;
  float flaps_slow_percent;
  float wheels_slow_percent;
  float flaps_stabilize_coeff;
  float blur_coeff;
  float blur_start;
};
