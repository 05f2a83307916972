// The script classes of the AI jet and the player's plane: their functions and refusals, and level
// scripts that reach them through tolua.cast and command them.

#include "tests/game/ai/jet_fixture.h"
#include "tests/game/script/unit_fixture.h"

#include <string>
#include <utility>

#include "game/ai/ai_orders.h"
#include "game/objects/weapons/weapon_system.h"

namespace {

// Every test talks to the aircraft twice: through Lua chunks run by lua(), and through the C++
// objects the fixture made, so a script call can be checked by its effect on the real unit. lua()
// gives back the error text, empty on success, which is why a Lua assert inside a chunk surfaces
// as a failed EXPECT_EQ("", ...).
class aircraft_class_test : public jet_fixture_c {
protected:
  void SetUp() override { openGamePackage(script); }
  lua_State* state() const { return script.getState(); }
  std::string lua(const std::string& _code) { return runLua(state(), _code); }
  // Hands _unit to the state as a unit and as its class under _name.
  void publish(const char* _name, game_object_c& _unit, const char* _class)
  {
    // The global must exist as a plain unit first, because the chunk below reads it and then
    // overwrites it with the cast value: for "j" it runs j = tolua.cast(j, 'jet_plane_c').
    publishUnit(state(), _name, &_unit);
    EXPECT_EQ("", lua(std::string(_name) + " = tolua.cast(" + _name + ", '" + _class + "')"));
  }

  // Globals set by one chunk stay visible to later chunks of the same test; googletest builds a
  // new fixture for each test, so none carry over to the next.
  script_c script;
};

TEST_F(aircraft_class_test, EveryFunctionChecksItsSelfAndArguments)
{
  jet_plane_c& j = jet();
  jet_plane_c& k = jet();
  player_fighter_c& p = fighter();
  publish("j", j, "jet_plane_c");
  publish("k", k, "jet_plane_c");
  publish("p", p, "player_fighter_c");
  // These two stay uncast, so the case file also has plain units to pass, one of them really a
  // jet.
  publishUnit(state(), "t", &unit(8));
  publishUnit(state(), "jetUnit", &jet());
  // Compared as a before and after count, so orders the jet may already hold do not matter.
  const size_t before = commands(j).size();
  runScriptCaseFile(script, "aircraft_cases.lua");
  // Refused calls changed nothing.
  EXPECT_EQ(before, commands(j).size());
  EXPECT_EQ(nullptr, k.getAICommander());
  EXPECT_EQ(0, p.getWingmenNumber());
}

TEST_F(aircraft_class_test, OrdersGoToTheBrainWithTheirKindAndPriority)
{
  jet_plane_c& j = jet();
  publish("j", j, "jet_plane_c");
  publishUnit(state(), "air", &unit(16));
  publishUnit(state(), "sea", &unit(8));
  // The result is 0x2146, which shares no bit with the 16 and 8 used above; that is what makes
  // aiAttack choose AI_ATTACKGROUND for this unit.
  publishUnit(state(), "ground", &unit(0x2146u & ~0x18u));
  // Starting from an empty list lets index i below match the i-th order of the script.
  EXPECT_EQ("", lua("j:aiClearOrders()"));
  ASSERT_TRUE(commands(j).empty());
  EXPECT_EQ("", lua("j:aiAttack(air) j:aiAttack(sea, false) j:aiAttack(ground)\n"
                    "j:aiAttackWithPriority(ground, 2.9)\n"
                    "j:aiGotoWithPriority(vec3_c(1, 2, 3), 50, -2.9)\n"
                    "j:aiGuard(air, 10, 20)"));
  // An ASSERT, since the lines below index up to commands(j)[5].
  ASSERT_EQ(6u, commands(j).size());
  // Fractional priorities are cut toward zero: 2.9 becomes 2 and -2.9 becomes -2, where rounding
  // down would give -3. Without a given priority an attack gets 1 and a guard 0.
  const struct {
    unsigned kind;
    int priority;
  } expected[] = {{AI_ATTACK, 1}, {AI_ATTACK, 1}, {AI_ATTACKGROUND, 1}, {AI_ATTACKGROUND, 2}, {AI_GOTO, -2}, {AI_GUARD, 0}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(expected[i].kind, commands(j)[i]->kind) << i;
    EXPECT_EQ(expected[i].priority, commands(j)[i]->param) << i;
  }
  EXPECT_EQ(10.0f, commands(j)[5]->radius1);
  EXPECT_EQ(20.0f, commands(j)[5]->radius2);
  // A guard radius not finite or past the world gives no order.
  EXPECT_EQ("", lua("j:aiGuard(air, 0/0, 20) j:aiGuard(air, 10, 1/0) j:aiGuardWithPriority(air, -1e7, 20, 1)\n"
                    "j:aiGuardWithPriority(air, 10, 0/0, 1)"));
  EXPECT_EQ(6u, commands(j).size());

  // A jet without energy takes no order.
  j.setEnergy(0.0f, 0.0f);
  // The brain still exists, so the unchanged count below comes from the missing energy and not
  // from a missing brain.
  ASSERT_NE(nullptr, j.getBrain());
  EXPECT_EQ("", lua("j:aiGoto(vec3_c(0, 0, 0), 10) j:aiFollowPath('nope')"));
  EXPECT_EQ(6u, commands(j).size());
}

TEST_F(aircraft_class_test, AnUnknownPathIsAcceptedAndRaisedByTheNextDecision)
{
  jet_plane_c& j = jet("decision_making_interval = 1");
  j.getBrain()->pause = 0.0;
  publish("j", j, "jet_plane_c");
  // Only the order is stored here; the name is not looked up until the jet's update, so the script
  // call itself succeeds.
  EXPECT_EQ("", lua("j:aiClearOrders() j:aiFollowPath('nope')"));
  ASSERT_EQ(1u, commands(j).size());
  EXPECT_EQ(static_cast<unsigned>(AI_FOLLOW_PATH), commands(j)[0]->kind);
  try {
    jetLevel.gameTime += 0.04;
    j.update(jetLevel.gameTime, 1);
    // Reached only if update returns without throwing.
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& _error) {
    EXPECT_STREQ("There is no such path (nope)", _error.what());
  }
}

TEST_F(aircraft_class_test, TheTrackerSettingsAndTheProfile)
{
  jet_plane_c& j = jet("radar_range = 300");
  publish("j", j, "jet_plane_c");
  // Speed is clamped to 0..1, so 1.5 reads back as 1 and -0.5 as 0, while the margins and the
  // radar range are kept as given. The 77 and 999 set here are the values the loop below expects
  // to survive.
  EXPECT_EQ("", lua("j:setSpeed(1.5) assert(j:getSpeed() == 1)\n"
                    "j:setSpeed(0) assert(j:getSpeed() == 0)\n"
                    "j:setSpeed(-0.5) assert(j:getSpeed() == 0)\n"
                    "j:setGroundMargin(77) assert(j:getGroundMargin() == 77)\n"
                    "j:setSkyMargin(1234) assert(j:getSkyMargin() == 1234)\n"
                    "j:setRadarRange(999) assert(j:getRadarRange() == 999)\n"
                    "assert(j:isAce() == false)"));
  // A setting not finite or past the world (1e6) leaves the jet as it was; the world's bound is
  // taken.
  EXPECT_EQ("", lua("j:setSpeed(0.5) j:setSkyMargin(1e6) assert(j:getSkyMargin() == 1e6)"));
  const char* const settings[] = {"j:setSpeed(%v)", "j:setGroundMargin(%v)", "j:setSkyMargin(%v)", "j:setRadarRange(%v)"};
  for (std::string setting : settings) {
    // Not a number, both infinities, a huge finite value and one just past the lower bound. With
    // speed at 0.5, clamping instead of refusing would show up as 0 or 1.
    for (const char* bad : {"0/0", "1/0", "-1/0", "1e300", "-1.000001e6"}) {
      const std::string code = std::string(setting).replace(setting.find("%v"), 2, bad);
      // All four settings are read back after each bad call, so a refused value that leaks into
      // another setting is caught too.
      EXPECT_EQ("", lua(code + "\nlocal s = j:getSpeed() assert(s > 0.499999 and s < 0.500001, 'speed ' .. s)\n"
                               "assert(j:getGroundMargin() == 77, 'ground ' .. j:getGroundMargin())\n"
                               "assert(j:getSkyMargin() == 1e6, 'sky ' .. j:getSkyMargin())\n"
                               "assert(j:getRadarRange() == 999, 'radar ' .. j:getRadarRange())"))
          << code;
    }
  }
  fs.files["ace.lua"] = "ace = true radar_range = 5000\n";
  const std::string missing = lua("j:setPilotProfile('pilots/missing.lua')");
  EXPECT_NE("", missing);
  // The failed load must leave radar range and ace flag alone before the good profile is applied.
  EXPECT_EQ("", lua("assert(j:getRadarRange() == 999 and j:isAce() == false)\n"
                    "j:setPilotProfile('ace.lua') assert(j:isAce() == true)"));
}

TEST_F(aircraft_class_test, CommandGroupsThroughScripts)
{
  jet_plane_c& top = jet();
  jet_plane_c& boss = jet();
  jet_plane_c& j = jet();
  publish("top", top, "jet_plane_c");
  publish("boss", boss, "jet_plane_c");
  publish("j", j, "jet_plane_c");
  // A jet cannot command itself. Removing boss's only subordinate also takes boss out of top's
  // command, so boss is added again before deleteCommand releases both jets at once.
  EXPECT_EQ("", lua("assert(j:getAICommander() == nil)\n"
                    "j:addSubordinate(j) assert(j:getAICommander() == nil)\n"
                    "top:addSubordinate(boss) boss:addSubordinate(j)\n"
                    "assert(rawequal(j:getAICommander(), boss) and rawequal(boss:getAICommander(), top))\n"
                    "assert(tolua.type(j:getAICommander()) == 'jet_plane_c')\n"
                    "boss:removeSubordinate(j)\n"
                    "assert(j:getAICommander() == nil and boss:getAICommander() == nil)\n"
                    "top:addSubordinate(boss) top:addSubordinate(j) top:deleteCommand()\n"
                    "assert(j:getAICommander() == nil and boss:getAICommander() == nil)"));
  EXPECT_TRUE(top.getSubordinates().empty());
}

TEST_F(aircraft_class_test, ThePlayersWeaponsPositionAndWingmen)
{
  player_fighter_c& p = fighter();
  jet_plane_c& w = jet();
  publish("p", p, "player_fighter_c");
  publish("w", w, "jet_plane_c");
  ASSERT_NE(nullptr, p.getWeapons().getSlot(1));
  // Nothing to reload yet, so the answer is false; once the slot is emptied the first call refills
  // it to 5 and answers true, and the second finds it full again.
  EXPECT_EQ("", lua("assert(p:reloadWeapon() == false)"));
  p.getWeapons().getSlot(1)->ammo = 0;
  EXPECT_EQ("", lua("assert(p:reloadWeapon() == true) assert(p:reloadWeapon() == false)"));
  EXPECT_EQ(5u, p.getWeapons().getSlot(1)->ammo);

  // Any kind becomes the active one, truncated toward zero; 0 (none) too.
  const std::pair<const char*, int> kinds[] = {{"p:activateWeapon(6)", 6},   {"p:activateWeapon(0)", 0},
                                               {"p:activateWeapon(5.7)", 5}, {"p:activateWeapon(1.9)", 1},
                                               {"p:activateWeapon(1)", 1},   {"p:activateWeapon(-0.5)", 0}};
  // Both calls that end in 0 follow a nonzero kind, so they prove a real change and not a leftover
  // value.
  for (const auto& k : kinds) {
    EXPECT_EQ("", lua(k.first)) << k.first;
    EXPECT_EQ(k.second, p.getActiveWeapon()) << k.first;
  }

  // No deck under the plane: it stays where it is.
  p.setPosition(vec3_c(10, 500, 20));
  EXPECT_EQ("", lua("p:resetPosition()"));
  EXPECT_TRUE(p.getPosition() == vec3_c(10, 500, 20));

  // Adding the same jet twice counts it twice, and a single removal drops both entries, taking the
  // number from 2 to 0. The last add sets up the erase below.
  EXPECT_EQ("", lua("p:addWingman(w) p:addWingman(w) assert(p:getWingmenNumber() == 2)\n"
                    "p:removeWingman(w) assert(p:getWingmenNumber() == 0)\n"
                    "p:addWingman(w)"));
  EXPECT_EQ(&p, w.getPlayerLeader());
  EXPECT_EQ("", lua("p:eraseWingmen() assert(p:getWingmenNumber() == 0)"));
  // Erasing must also clear the wingman's own link back to the leader, not just the player's list.
  EXPECT_EQ(nullptr, w.getPlayerLeader());
}

}  // namespace
