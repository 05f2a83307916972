// The helicopter script class: its eight functions and their refusals, and level scripts that
// reach a helicopter through tolua.cast and command it.

#include "tests/game/ai/helicopter_fixture.h"
#include "tests/game/script/unit_fixture.h"

#include <string>

#include "game/ai/ai.h"

namespace {

class helicopter_class_test : public helicopter_fixture_c {
protected:
  void SetUp() override { openGamePackage(script); }
  lua_State* state() const { return script.getState(); }
  std::string lua(const std::string& _code) { return runLua(state(), _code); }
  // A helicopter as a script gets it: a unit, cast to its class, and a target unit t.
  helicopter_c& scripted()
  {
    helicopter_c& made = heli();
    publishUnit(state(), "unit", &made);
    publishUnit(state(), "t", &target(vec3_c(0, 100, 400)));
    EXPECT_EQ("", lua("h = tolua.cast(unit, 'helicopter_c')"));
    return made;
  }

  script_c script;
};

TEST_F(helicopter_class_test, EveryFunctionChecksItsSelfAndArguments)
{
  helicopter_c& h = scripted();
  runScriptCaseFile(script, "helicopter_cases.lua");
  // Refused calls gave no order.
  EXPECT_FALSE(h.isScriptOrdered());
}

TEST_F(helicopter_class_test, LevelScriptsOrderTheHelicopterAndSwitchItsWeapons)
{
  helicopter_c& h = scripted();
  EXPECT_EQ("", lua("h:aiGoto(vec3_c(100, 20, 300))"));
  const ai_state_c* order = h.getBrain()->getCurrentOrder();
  EXPECT_EQ(AI_GOTO, order->kind);
  EXPECT_TRUE(order->point == vec3_c(100, 20, 300));
  EXPECT_EQ(ai_c::SCRIPT_GOTO, h.getBrain()->scriptOrder);

  EXPECT_EQ("", lua("h:aiAttack(t) h:aiAttack(t, false)"));
  EXPECT_EQ(2u, h.getBrain()->getOrderCount());
  EXPECT_EQ(2, h.getBrain()->attackCount);
  EXPECT_EQ("", lua("h:aiGuard(t, 50, 300)"));
  EXPECT_EQ(AI_GUARD, h.getBrain()->getCurrentOrder()->kind);
  EXPECT_EQ(300.0f, h.getBrain()->getCurrentOrder()->AreaRadius);
  // A guard radius not finite or past the world gives no order.
  EXPECT_EQ("", lua("h:aiGuard(t, 0/0, 300) h:aiGuard(t, 50, 1/0) h:aiGuard(t, 50, 2e6)"));
  EXPECT_EQ(300.0f, h.getBrain()->getCurrentOrder()->AreaRadius);
  EXPECT_EQ(1u, h.getBrain()->getOrderCount());

  EXPECT_EQ("", lua("h:disableFiring(1) assert(h:isFiringDisabled(1) == true)\n"
                    "h:enableFiring(1) assert(h:isFiringDisabled(1) == false)\n"
                    "h:enableFiring(1, false) assert(h:isFiringDisabled(1))\n"
                    "assert(h:requestFire(3, t) == false)"));
}

}  // namespace
