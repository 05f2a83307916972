// The shipped fighter's secondary weapon on the shipped data and bindings, in-process: the dogfight's
// level start (enemies still far ahead), on the medium difficulty. The fighter carries the level's
// guided missile, bomb and torpedo (6, 4 and 2 rounds), the missile chosen at the start; the right
// mouse button fires the chosen one, Tab takes the next (missile, bomb, torpedo, missile), 1, 2 and 3
// choose the missile, the bomb and the torpedo. The heads-up display shows the chosen slot's word
// alone, and its ammunition dials, tens and units, count the chosen weapon's rounds as the readout
// does.

// The fixture brings the read-back helpers, which name the device layer's surfaces before any
// scene header names its own.
#include "tests/game/mission/demo_level/demo_level_fixture.h"

#include <sstream>
#include <string>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "foundation/text/string.h"
#include "game/mission/level_clock.h"
#include "main/hooks/game_hooks.h"
#include "tests/game/mission/fakes.h"
#include "ui/hud/hud.h"

namespace {
namespace secondary_weapon_cases {

constexpr double SUB_STEP = 0.04;

class secondary_weapon_test : public demo_level_fixture_c {};

// What the display shows of the secondary weapon: the chosen slot, the slots whose word shows, the
// readout's weapon and rounds, and the rounds the two dials point at.
struct shown_s {
  int slot = -1;
  std::string words, weapon;
  int readoutAmmo = -1, dialAmmo = -1;
};

shown_s shown(const hud_c& _hud)
{
  shown_s s;
  s.slot = _hud.getSelectedWeapon();
  const auto visible = [](entity_c* _node) { return _node && static_cast<null_object_c*>(_node)->isVisible(); };
  const auto& slots = _hud.getWeaponNodes();
  for (size_t i = 0; i < slots.size(); ++i)
    if (visible(slots[i].idle) || visible(slots[i].selected) || visible(slots[i].alternate)) s.words += std::to_string(i);
  // "Weapon: <name>\nAmmo: <rounds>"
  std::istringstream in(std::string(string_c(_hud.getWeaponText())));
  std::string line;
  std::getline(in, line);
  s.weapon = line.substr(line.find(' ') + 1);
  std::getline(in, line);
  s.readoutAmmo = std::stoi(line.substr(line.find(' ') + 1));
  const auto digit = [](entity_c* _node) { return int(_node->getTime() * 10.0f + 0.5f); };
  s.dialAmmo = 10 * digit(_hud.getAmmoTensNode()) + digit(_hud.getAmmoUnitsNode());
  return s;
}

TEST_F(secondary_weapon_test, TheRightButtonFiresTabAndOneTwoThreeChooseAndTheDialsCountTheRounds)
{
  useShippedMission();
  devicePlatform.devices = true;
  // The fake mouse's buttons beside its first: the shipped bindings fire the secondary weapon with
  // the second (the right button).
  devicePlatform.mouse->objects.push_back({13, di_obj_pshbutton | diMakeInstance(4), 0, "Button 1"});
  devicePlatform.mouse->objects.push_back({14, di_obj_pshbutton | diMakeInstance(5), 0, "Button 2"});
  shipped_app_s app(devicePlatform);
  application_c& core = app.core;
  app_c* application = app_c::getInstance();
  ASSERT_NE(application, nullptr);
  ASSERT_NE(application->getControllers(), nullptr);
  // Each action's control as the shipped bindings set it: a key or a mouse button.
  const auto press = [&](int _action, bool _down) {
    const int index = application->getActions().getBindingIndex(_action);
    ASSERT_GE(index, 0) << _action;
    const controller_binding_c& binding = application->getControllers()->getBindings()[size_t(index)];
    ASSERT_NE(binding.device, nullptr) << _action;
    (binding.device->isSystemMouse() ? devicePlatform.mouse : devicePlatform.keyboard)->press(binding.objectKey, _down);
  };

  startRandomAt(1);
  const std::unique_ptr<app_state_c> state = createGameLevelState();
  auto& level = static_cast<state_game_c&>(*state);
  core.changeState("level", const_cast<char*>("levels/dogfight/dogfight.lua"));
  ASSERT_EQ(core.getCurrentState(), &level);
  ASSERT_EQ(1, level.getDifficultyLevel());
  game_object_c* player = level.getPlayerObject();
  ASSERT_NE(player, nullptr);
  auto* hud = dynamic_cast<hud_c*>(level.getHud());
  ASSERT_NE(hud, nullptr);
  ASSERT_EQ(3u, hud->getWeaponNodes().size());
  ASSERT_NE(hud->getAmmoTensNode(), nullptr);
  ASSERT_NE(hud->getAmmoUnitsNode(), nullptr);

  double now = 10.0;
  for (int i = 0; i < level_clock_c::FIRST_TICKS; ++i) level.tick(now += 0.01);
  const auto flyFor = [&](double _seconds) {
    const double until = level.getGameTime() + _seconds;
    int steps = int(2.0 * _seconds / SUB_STEP);
    while (steps-- > 0 && core.getCurrentState() == &level && level.getGameTime() < until) level.tick(now += SUB_STEP);
    return core.getCurrentState() == &level && player->isAlive() && level.getGameTime() >= until;
  };
  // A control held for a moment and let go, then the display given a moment to show it.
  const auto use = [&](int _action) {
    press(_action, true);
    const bool held = flyFor(0.5);
    press(_action, false);
    return held && flyFor(0.1);
  };
  // Past the first launch's wait (a tenth of the 2 s, 3 s and 5 s load times).
  ASSERT_TRUE(flyFor(1.0));

  const struct {
    const char* what;
    int action;
    int slot;
    const char* weapon;
    int rounds;
  } steps[] = {
      {"at the start", -1, 0, "Missile", 6},
      {"right button", action_fire_secondary, 0, "Missile", 5},
      {"Tab", action_change_secondary, 1, "Bomb", 4},
      {"Tab again", action_change_secondary, 2, "Torpedo", 2},
      {"Tab from the last", action_change_secondary, 0, "Missile", 5},
      {"3", action_weapon3, 2, "Torpedo", 2},
      {"2", action_weapon2, 1, "Bomb", 4},
      {"right button on the bomb", action_fire_secondary, 1, "Bomb", 3},
      {"1", action_weapon1, 0, "Missile", 5},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.action >= 0) ASSERT_TRUE(use(step.action));
    const shown_s s = shown(*hud);
    EXPECT_EQ(step.slot, s.slot);
    EXPECT_EQ(std::to_string(step.slot), s.words);
    EXPECT_EQ(step.weapon, s.weapon);
    EXPECT_EQ(step.rounds, s.readoutAmmo);
    EXPECT_EQ(step.rounds, s.dialAmmo);
  }
  core.changeState("menu", nullptr);
}

}  // namespace secondary_weapon_cases
}  // namespace
