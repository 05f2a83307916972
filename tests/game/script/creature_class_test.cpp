// The creature script class: its 17 functions, the binding's refusals, and level scripts that
// command people on foot, one alone and a formation of them.

#include "tests/game/ai/creature_fixture.h"
#include "tests/game/script/unit_fixture.h"

#include <string>

namespace {
namespace creature_class {

class creature_class_test : public creature_fixture_c {
protected:
  // Level scripts of this program register every class at once.
  creature_class_test() : creature_fixture_c(true) {}
  void SetUp() override
  {
    openGamePackage(script);
    level_services_c::setCurrent(&walkers);
  }
  void TearDown() override { level_services_c::setCurrent(nullptr); }
  lua_State* state() const { return script.getState(); }
  std::string lua(const std::string& _code) { return runLua(state(), _code); }
  // The creature as a script gets it: a unit, cast to its class.
  creature_c& scripted(const vec3_c& _at, const char* _global = "c")
  {
    creature_c& made = creature(SOLDIER, _at);
    publishUnit(state(), "unit", &made);
    EXPECT_EQ("", lua(std::string(_global) + " = tolua.cast(unit, 'creature_c')"));
    return made;
  }

  script_c script;
};

std::string argumentError(const char* _name, int _position, const char* _given, const char* _declared)
{
  return std::string("error in function '") + _name + "'.\n     argument #" + std::to_string(_position) + " is '" +
         _given + "'; '" + _declared + "' expected.\n";
}

TEST_F(creature_class_test, TheClassHoldsSeventeenFunctionsOnTheUnitClass)
{
  scripted(vec3_c(0, 0, 0));
  EXPECT_EQ("", lua("local names = {}\n"
                    "for name, value in pairs(creature_c) do\n"
                    "  if type(value) == 'function' and not string.find(name, '^[_.]') then names[#names + 1] = name end\n"
                    "end\n"
                    "table.sort(names)\n"
                    "local expected = 'aiFollowPath aiGoto aiStop deleteCommand disableFiring enableFiring freeze '\n"
                    "  .. 'getCommandRadius isFiringDisabled isMovingRandomly panic requestFire setCommandRadius '\n"
                    "  .. 'setCommander setMaxSpeed setMovingRandomly stand'\n"
                    "assert(table.concat(names, ' ') == expected, table.concat(names, ' '))\n"
                    "assert(c.getUID == game_object_c.getUID and c:getUID() == unit:getUID())\n"));
}

TEST_F(creature_class_test, WrongAndNilArgumentsAreRefusedWithThePackagesTexts)
{
  creature_c& c = scripted(vec3_c(0, 0, 0));
  const std::string prefix = "test:1: ";
  // A point and a target are references: nil is refused.
  EXPECT_EQ(prefix + argumentError("aiGoto", 2, "nil", "value"), lua("c:aiGoto(nil, true)"));
  EXPECT_EQ(prefix + argumentError("requestFire", 3, "nil", "value"), lua("c:requestFire(1, nil)"));
  EXPECT_EQ(prefix + argumentError("aiGoto", 2, "number", "const vec3_c"), lua("c:aiGoto(1, true)"));
  EXPECT_EQ(prefix + argumentError("panic", 2, "string", "number"), lua("c:panic('x')"));
  EXPECT_EQ(prefix + argumentError("setCommander", 2, "number", "boolean"), lua("c:setCommander(1)"));
  EXPECT_EQ(prefix + "invalid 'self' in function 'freeze'", lua("c.freeze(nil)"));
  // nil reads as false.
  EXPECT_EQ("", lua("c:setMovingRandomly(false, nil)"));
  EXPECT_FALSE(c.isMovingRandomly());
}

TEST_F(creature_class_test, ScriptsWanderFreezeStandAndCommand)
{
  creature_c& c = scripted(vec3_c(50, 1, 50));
  EXPECT_EQ("", lua("c:setMovingRandomly(true) assert(c:isMovingRandomly())"));
  EXPECT_EQ(25.0f, c.getRandomMoveRadius());
  EXPECT_LE((c.getTargetPoint() - c.getHomePoint()).getMagnitude(), 25.0f);
  // A wander radius not finite or past the world changes nothing.
  const vec3_c target = c.getTargetPoint();
  EXPECT_EQ("", lua("c:setMovingRandomly(true, true, 0/0) c:setMovingRandomly(true, false, 1/0)"));
  EXPECT_EQ(25.0f, c.getRandomMoveRadius());
  EXPECT_TRUE(c.getTargetPoint() == target);
  EXPECT_EQ("", lua("c:freeze()"));
  EXPECT_EQ(creature_c::STATE_FROZEN, c.getMoveState());
  EXPECT_EQ("", lua("c:stand()"));
  EXPECT_EQ(creature_c::STATE_STANDING, c.getMoveState());
  // Without the second argument (and no random move to start) it walks rather than runs.
  EXPECT_EQ("", lua("c:setMovingRandomly(false) assert(not c:isMovingRandomly())"));
  EXPECT_EQ(creature_c::STATE_WALKING, c.getMoveState());
  EXPECT_EQ("", lua("c:setCommandRadius(3) assert(c:getCommandRadius() == 3)\n"
                    "c:setCommander(true) assert(c:getCommandRadius() == 1)\n"
                    "c:setMaxSpeed(4) c:deleteCommand()\n"
                    "assert(not c:isFiringDisabled(1)) c:disableFiring(1) assert(c:isFiringDisabled(1))\n"
                    "c:enableFiring(1) assert(not c:isFiringDisabled(1))\n"
                    "assert(c:requestFire(1, unit) == false)\n"));
  EXPECT_EQ(4.0f, c.getMaxSpeed());
}

// A fire request with a ready slot hands the target to the brain and answers true; a slot without
// a weapon answers false.
TEST_F(creature_class_test, AFireRequestAnswersWhetherTheSlotWasReady)
{
  readLibrary("aa = {type = 1, kind = 1, missile = 'p_missile.lua', load_time = 0.1, ammo_medium = 4}\n"
              "weapons = {'aa'}\n");
  creature_c& gunner = creature(std::string(SOLDIER) + "weapons = {1}\n", vec3_c(0, 1, 0), "gunner");
  creature_c& target = creature(SOLDIER, vec3_c(0, 1, 40), "target");
  publishUnit(state(), "unit", &gunner);
  publishUnit(state(), "t", &target);
  EXPECT_EQ("", lua("g = tolua.cast(unit, 'creature_c')"));
  ASSERT_TRUE(gunner.getWeapons().hasWeapon(1));
  run(gunner, 5);
  EXPECT_EQ("", lua("assert(g:requestFire(1, t) == true)"));
  EXPECT_EQ(&target, gunner.getAI()->getShotTarget());
  EXPECT_EQ(1u, gunner.getAI()->shotSlot);
  EXPECT_EQ("", lua("assert(g:requestFire(2, t) == false)"));
}

TEST_F(creature_class_test, OrdersInAFormationChangeNothing)
{
  creature_c& c = scripted(vec3_c(50, 1, 50));
  openMap(100);
  c.setUsePassability(true);
  c.setMovingRandomly(false);
  formations.push_back(std::make_unique<creature_formation_c>(true));
  formations.back()->addMember(&c);
  const vec3_c target = c.getTargetPoint();
  const int before = kind(c);
  EXPECT_EQ("", lua("c:aiGoto(vec3_c(60, 0, 60), true) c:panic(10) c:aiFollowPath('nowhere')"));
  EXPECT_EQ(target, c.getTargetPoint());
  EXPECT_EQ(0.0f, c.getPanicTime());
  EXPECT_EQ(before, kind(c));
}

TEST_F(creature_class_test, ALevelScriptMovesACreatureInAFormationAlongAPath)
{
  walk_path_c path;
  makeWalkPath(path, {vec3_c(50, 0, 50), vec3_c(50, 0, 250)});
  walkers.paths["march"] = &path;
  unit_group_factory_c factory;
  object_manager_c manager(&walkers, &factory);
  formation_c* made = manager.createFormation(true);
  ASSERT_NE(nullptr, made);
  creature_c& c = scripted(vec3_c(52, 1, 60));
  c.setMovingRandomly(false);
  c.setOrientation(walkingOrientation(vec3_c(0, 0, 1)));
  // What the level's addToFormation, updateFormation and formationFollowPath reach.
  made->addMember(&c);
  made->update();
  made->followPath("march");
  const vec3_c start = c.getPosition();
  run(c, 30);
  EXPECT_GT(c.getPosition().z, start.z + 1.0f);
  // The only member stands at the centre: on the path.
  EXPECT_NEAR(50.0f, c.getPosition().x, 1e-3f);
  made->removeMember(&c);
}

}  // namespace creature_class
}  // namespace
