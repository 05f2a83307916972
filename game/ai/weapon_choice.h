#pragma once
// The weapon an AI brain would use against a target: guns, missile, bomb or torpedo rated by the
// weapon system, weighed by the target's kind (air, water or ground) and the best one taken.

#include <array>
#include <cstdint>

class game_object_c;
class weapon_system_c;

// Weights in the order guns, missile, bomb, torpedo.
using weapon_weights_t = std::array<float, 4>;

struct weapon_choice_s {
  float score = 0.0f;
  // 101 guns, 102 missile, 104 bomb, 105 torpedo.
  int message = 0;
};

// The guns score the cosine between _owner's nose and the direction to _target (0 outside the
// firing cone or with the machine gun not ready); missile, bomb and torpedo get the weapon system's
// rating, bomb and torpedo -1 against targets they are not made for. Targets of categories 2 and 4
// use _ground, 8, 16 and 0x1000 _air, 0x40, 0x100 and 0x2000 _water; others stay unweighted. The
// guns are taken first and a later weapon only when it scores strictly more.
weapon_choice_s chooseBestWeapon(game_object_c& _owner, const weapon_system_c* _weapons, game_object_c& _target,
                                 const weapon_weights_t& _air, const weapon_weights_t& _water,
                                 const weapon_weights_t& _ground);
