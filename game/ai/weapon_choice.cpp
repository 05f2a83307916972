/*
 * Rates four ways of attacking one target, scales each rating by a weight picked from the target's
 * category and returns the best with its message code. Scores, weights and MESSAGES share one slot
 * order, so a change to one must be made in the others.
 */
#include "game/ai/weapon_choice.h"

#include "game/objects/core/game_object.h"
#include "game/objects/weapons/weapon_system.h"

namespace {

constexpr uint32_t BOMB_CATEGORIES = 0x2146;
constexpr uint32_t TORPEDO_CATEGORIES = 0x2140;
constexpr std::array<int, 4> MESSAGES{101, 102, 104, 105};

}  // namespace

weapon_choice_s chooseBestWeapon(game_object_c& _owner, const weapon_system_c* _weapons, game_object_c& _target,
                                 const weapon_weights_t& _air, const weapon_weights_t& _water,
                                 const weapon_weights_t& _ground)
{
  const vec3_c u = normalizedVec3(_target.getPosition() - _owner.getPosition());
  const float c = dot(_owner.getOrientation().getRow(2), u);
  std::array<float, 4> scores{0.0f, 0.0f, -1.0f, -1.0f};
  // The fire cone is a cosine limit: at 0.9, a target with c = 0.8 scores 0 and one with c = 0.95
  // scores 0.95.
  scores[0] = _owner.getFireCone() > c || !_weapons || !_weapons->isMachineGunReady() ? 0.0f : c;
  const uint32_t category = _target.getCategory();
  if (_weapons) {
    launch_info_c info;
    _weapons->getLaunchInfo(info, &_owner);
    info.target = &_target;
    scores[1] = _weapons->rateShotKind1(info);
    // Category 0x4 is in the bomb mask but not in the torpedo mask, so its torpedo score stays -1.
    if (category & BOMB_CATEGORIES) scores[2] = _weapons->rateShotKind5(info, nullptr);
    if (category & TORPEDO_CATEGORIES) scores[3] = _weapons->rateShotKind6(info);
  }
  weapon_weights_t weights{1.0f, 1.0f, 1.0f, 1.0f};
  // Compares the whole value, unlike the bit tests above: a category with two bits set keeps the
  // weights of 1.
  switch (category) {
    case 0x2:
    case 0x4: weights = _ground; break;
    case 0x8:
    case 0x10:
    case 0x1000: weights = _air; break;
    case 0x40:
    case 0x100:
    case 0x2000: weights = _water; break;
    default: break;
  }
  weapon_choice_s best{scores[0] * weights[0], MESSAGES[0]};
  for (size_t i = 1; i < scores.size(); ++i) {
    const float score = scores[i] * weights[i];
    if (score > best.score) best = {score, MESSAGES[i]};
  }
  return best;
}
