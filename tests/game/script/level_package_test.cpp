// The game package in the level's script state: activation opens it beside the math package, and
// a binding error in the mission script reaches the level's caller as std::runtime_error.

#include "tests/game/mission/fakes.h"

#include "game/script/game_package.h"

namespace {

class level_package_test : public level_fixture_c {
protected:
  void SetUp() override
  {
    level_fixture_c::SetUp();
    level.reset();
    level_bridges_s bridges;
    bridges.input = std::make_unique<recording_input_c>();
    bridges.openPackage = [](script_c& _script) { openGamePackage(_script); };
    level = std::make_unique<state_game_c>(std::move(bridges));
  }
};

TEST_F(level_package_test, TheMissionScriptSeesTheGamePackageBesideTheMathPackage)
{
  fs.files["m.lua"] = "units = type(game_object_c) == 'table' and type(tolua.cast) == 'function'\n"
                      "math_package = type(vec3_c.set) == 'function'\n";
  start();
  EXPECT_TRUE(scriptFlag("units"));
  EXPECT_TRUE(scriptFlag("math_package"));
}

TEST_F(level_package_test, ABindingErrorOfTheMissionReachesTheLevelsCaller)
{
  fs.files["m.lua"] = "game_object_c.getUID(5)\n";
  try {
    start();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& _error) {
    EXPECT_NE(std::string(_error.what()).find("error in function 'getUID'.\n     argument #1 is 'number'; "
                                              "'const game_object_c' expected.\n"),
              std::string::npos)
        << _error.what();
  }
  EXPECT_EQ(level->getScript(), nullptr);
}

}  // namespace
