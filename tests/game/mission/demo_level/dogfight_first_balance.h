#pragma once
// The dogfight's first balance, for the tests of a fight the wingmen win on their own: the enemies
// 1000 ahead of the player, the wingmen 500 behind it, so that the wingmen meet the enemies head-on
// right after the enemies' pass at the player; seasoned wingmen fond of their missiles, recruits
// for enemies. The shipped level leaves the fight to the player instead. A test writes the two
// pilots over the shipped ones in its copy of the data and appends the layout to its copy of the
// level script, which moves the script's units once it has built the level.

namespace dogfight_first_balance {

constexpr const char* WINGMAN_PROFILE =
    "ace = true\nskills = 0.8\nradar_range = 3000\ndecision_making_interval = 1\nround_period = 1.6\n"
    "round_pause_min = 0.4\nround_pause_max = 1\nguard_radius_1 = 150\nguard_radius_2 = 350\npatrol_radius = 600\n"
    "air_missile = 1.5\nguard_score = 60\n";
constexpr const char* ENEMY_PROFILE =
    "skills = 0.3\ndecision_making_interval = 3\nround_period = 0.3\nround_pause_min = 1.2\nround_pause_max = 2\n"
    "air_missile = 0\n";
constexpr const char* LAYOUT =
    "\nfor i, enemy in ipairs(enemies) do\n"
    "  enemy:setPosition(vec3_c(i == 1 and -100 or 100, 720, 400)) enemy:applyTransformation()\n"
    "end\n"
    "for i, wingman in ipairs(wingmen) do\n"
    "  wingman:setPosition(vec3_c(i == 1 and -80 or 80, 700, -1100)) wingman:applyTransformation()\n"
    "end\n";

}  // namespace dogfight_first_balance
