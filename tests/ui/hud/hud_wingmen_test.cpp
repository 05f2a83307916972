// The player's wingmen commands with real jets and the real display in a running level: "attack"
// orders both wingmen against the display's first target, else its second, and leaves their orders
// alone without one; "help" and "follow" give each jet the same guard order with its own radii;
// "patrol" a patrol at the plane's position with each jet's radius. Each command calls its level
// callback.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/input/advanced_controllers.h"
#include "app/input/input_actions.h"
#include "game/ai/ai_orders.h"
#include "game/ai/jet_ai.h"
#include "game/ai/jet_plane.h"
#include "game/ai/player_fighter.h"
#include "game/mission/object_type_registration.h"
#include "game/objects/core/object_manager.h"
#include "tests/app/input/fake_input.h"
#include "tests/ui/hud/hud_fixture.h"

namespace {

// Drives wingman commands from a key press to the orders held by each jet's brain and to the calls
// made into the level script. The fixture builds a level with a plane, two jets and two targets,
// then binds one key per command. A test first gives the display its targets where the command
// needs them, presses a key through the input actions and lets the plane handle the result. It
// then compares two texts: the jets' orders written out field by field, and a log that the script
// callbacks append to. Both are compared whole, so an extra order or callback fails the test too.
constexpr const char* JET = "type = 'jet_plane_c' category = 16 model = 'plane.vo' energy = 100 min_speed = 50 "
                            "max_speed_init = 200 dynamics = { shape = 'box', mass = 1, size = {6, 2, 8} }\n";

// The two jets differ in every radius, so an order built with the other jet's values shows up in
// the text.
class hud_wingmen_test : public hud_fixture_c {
protected:
  void SetUp() override
  {
    hud_fixture_c::SetUp();
    registerObjectTypes();
    const color_c grey(0.5f, 0.5f, 0.5f);
    // The model file has to exist before the spawns below, whose scripts name plane.vo.
    std::unique_ptr<null_object_c> box(geom_object_c::createBox("plane", vec3_c(6, 2, 8), &grey));
    box->save("plane.vo");
    // The level's callbacks note what they were given.
    script_c* script = level->getScript();
    // A failed ASSERT leaves SetUp at once and gtest skips the test body, but TearDown still runs.
    ASSERT_NE(script, nullptr);
    script->load("calls.lua", nullptr,
                 "calls = ''\n"
                 "local function note(text) calls = calls .. text .. ';' end\n"
                 "function onCommandAttack(t) note('attack ' .. t) end\n"
                 "function onCommandHelp() note('help') end\n"
                 "function onCommandFollow() note('follow') end\n"
                 "function onCommandPatrol(x, y, z) note(string.format('patrol %g %g %g', x, y, z)) end\n");
    // Running the loaded chunk is what defines the calls string and the callbacks.
    script->call(nullptr, 0);

    const vec3_c at(100, 500, -200);
    // The cast gives null if the script's type produced another class, which the next line
    // catches.
    p = dynamic_cast<player_fighter_c*>(spawn("p", "type = 'player_fighter_c' category = 16 model = 'plane.vo'\n", at, 1));
    ASSERT_NE(p, nullptr);
    a = dynamic_cast<jet_plane_c*>(spawn("a", std::string(JET) + "GUARD_RADIUS_1 = 210 GUARD_RADIUS_2 = 420 "
                                                              "PATROL_RADIUS = 830\n", vec3_c(80, 500, -260), 1));
    b = dynamic_cast<jet_plane_c*>(spawn("b", std::string(JET) + "GUARD_RADIUS_1 = 150 GUARD_RADIUS_2 = 350 "
                                                              "PATROL_RADIUS = 600\n", vec3_c(120, 500, -260), 1));
    // The targets are on side -1, the plane and its jets on side 1.
    first = spawn("e1", JET, vec3_c(100, 520, 400), -1);
    second = spawn("e2", JET, vec3_c(300, 520, 500), -1);
    ASSERT_TRUE(a && b && first && second);
    p->addWingman(a);
    p->addWingman(b);

    controllers.reset(new advanced_controllers_c(nullptr, fakeFactory({keyboard})));
    // The keys count up from 0x40 in list order: attack 0x40, help 0x41, follow 0x42, patrol 0x43.
    uint32_t key = 0x40;
    for (const char* name : {"attack", "help", "follow", "patrol"}) {
      controller_binding_c binding;
      binding.name = name;
      binding.device = controllers->getDeviceList().find(keyboard->info.instanceGuid);
      binding.deviceGuid = keyboard->info.instanceGuid;
      binding.objectKey = key;
      controllers->getBindings().push_back(binding);
      keys[name] = key++;
    }
    // The bindings are complete before the actions are mapped to them.
    actions.setControllers(controllers.get());
    actions.mapActions();
  }
  void TearDown() override
  {
    // The actions hold a plain pointer to the controllers, so it is dropped before the level and
    // the fixture's members go.
    actions.setControllers(nullptr);
    hud_fixture_c::TearDown();
  }

  game_object_c* spawn(const char* _name, const std::string& _script, const vec3_c& _at, int _side)
  {
    return level->getObjectManager()->spawnObject(_name, (std::string(_name) + ".lua").c_str(), _script.c_str(), &_at,
                                                  nullptr, nullptr, _side);
  }
  // The display's targeting input of a frame with these targets.
  void targets(game_object_c* _first, game_object_c* _second)
  {
    const vec3_c aim(0, 0, 100);
    // Both enemies stay in the unit list whatever the arguments; only _first and _second change,
    // and either may be null.
    hud->update({first, second}, 0, 0, false, aim, aim, aim, _first, 0, _second);
  }
  // The command _name pressed for one update of the actions and handed to the plane.
  void command(const char* _name)
  {
    // Every key is written, so exactly the named one is down; an unknown name presses none.
    for (auto& k : keys) keyboard->press(k.second, k.first == _name);
    actions.updateActions(inputTime += 0.04f);
    // The plane reads the actions while the key is still down.
    p->handleWingmanCommands(actions);
    for (auto& k : keys) keyboard->press(k.second, false);
    // A second update with all keys up lets the same command be pressed afresh next time, as the
    // attack test does three times. inputTime keeps growing across commands, 0.08 s for each.
    actions.updateActions(inputTime += 0.04f);
  }
  // A jet's script orders: kind, target uid, point, radii.
  static std::string orders(jet_plane_c* _jet)
  {
    // Orders are joined in list order, each closed by a semicolon, so a jet with two orders gives
    // a longer text than one with a single order.
    std::string text;
    for (const auto& order : _jet->getBrain()->getCommands()) {
      char line[160];
      std::snprintf(line, sizeof line, "%u %u %g %g %g %g %g %d;", order->kind, order->target,
                    order->point.x, order->point.y, order->point.z, order->radius1, order->radius2, order->param);
      text += line;
    }
    return text;
  }
  std::string calls() { return level->getScript()->getString("calls", ""); }
  std::string attackOn(game_object_c* _target)
  {
    // An attack carries the target's uid, a zero point, two zero radii and a param of 1.
    return std::to_string(AI_ATTACK) + " " + std::to_string(_target->getUID()) + " 0 0 0 0 0 1;";
  }

  player_fighter_c* p = nullptr;
  jet_plane_c* a = nullptr;
  jet_plane_c* b = nullptr;
  game_object_c* first = nullptr;
  game_object_c* second = nullptr;
  std::shared_ptr<fake_device_s> keyboard = fakeKeyboard();
  std::unique_ptr<advanced_controllers_c> controllers;
  input_settings_s settings;
  // Built from settings, which must stay declared above it because members are initialised in
  // declaration order.
  input_actions_c actions{settings};
  std::map<std::string, uint32_t> keys;
  float inputTime = 0.0f;
};

TEST_F(hud_wingmen_test, AttackGoesAtTheFirstTargetElseTheSecondAndWithoutOneTheOrdersStay)
{
  // A goto order beforehand shows that attack replaces what a jet was doing instead of adding to
  // it.
  a->aiGoto(vec3_c(1, 2, 3), 50.0f);
  b->aiGoto(vec3_c(1, 2, 3), 50.0f);
  targets(first, second);
  command("attack");
  EXPECT_EQ(attackOn(first), orders(a));
  EXPECT_EQ(attackOn(first), orders(b));

  targets(nullptr, second);
  command("attack");
  EXPECT_EQ(attackOn(second), orders(a));
  EXPECT_EQ(attackOn(second), orders(b));

  // With no target the jets keep the attack on the second enemy, yet the callback still runs and
  // gets 0.
  targets(nullptr, nullptr);
  command("attack");
  EXPECT_EQ(attackOn(second), orders(a));
  EXPECT_EQ(attackOn(second), orders(b));
  EXPECT_EQ("attack " + std::to_string(first->getUID()) + ";attack " + std::to_string(second->getUID()) +
                ";attack 0;",
            calls());
}

TEST_F(hud_wingmen_test, HelpAndFollowGuardThePlaneWithEachJetsRadiiAndPatrolCirclesItsPosition)
{
  const std::string guardA = std::to_string(AI_GUARD) + " " + std::to_string(p->getUID()) + " 0 0 0 210 420 0;";
  const std::string guardB = std::to_string(AI_GUARD) + " " + std::to_string(p->getUID()) + " 0 0 0 150 350 0;";
  command("help");
  EXPECT_EQ(guardA, orders(a));
  EXPECT_EQ(guardB, orders(b));
  // Only the first jet is given another order, so follow has to restore its guard, while the
  // second must still end with one guard order and not two.
  a->aiGoto(vec3_c(1, 2, 3), 50.0f);
  command("follow");
  EXPECT_EQ(guardA, orders(a));
  EXPECT_EQ(guardB, orders(b));
  const vec3_c at = p->getPosition();
  command("patrol");
  char where[64];
  // The same %g format as in the script callback and in orders(), so one text serves all three
  // comparisons.
  std::snprintf(where, sizeof where, "%g %g %g", at.x, at.y, at.z);
  // A patrol has target 0 and puts its radius in the first radius field, leaving the second at 0.
  EXPECT_EQ(std::to_string(AI_PATROL) + " 0 " + where + " 830 0 0;", orders(a));
  EXPECT_EQ(std::to_string(AI_PATROL) + " 0 " + where + " 600 0 0;", orders(b));
  EXPECT_EQ(std::string("help;follow;patrol ") + where + ";", calls());
}

}  // namespace
