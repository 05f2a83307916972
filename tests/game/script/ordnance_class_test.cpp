// The bomb, torpedo and parachute script classes: a level script casts a unit of each to its class
// by its type id, and to no other.

#include "game/ai/parachute.h"
#include "game/ai/torpedo.h"
#include "game/ai/ww2bomb.h"
#include "game/mission/object_type_registration.h"
#include "tests/game/ai/ordnance_fixture.h"
#include "tests/game/script/unit_fixture.h"

#include <string>

namespace {

constexpr const char* BODY =
    "model = 'round.vo' material = 1 energy = 0.5 dynamics = {shape = 'box', mass = 1, size = {1, 1, 1}}\n";

class ordnance_class_test : public ordnance_fixture_c {
protected:
  ordnance_class_test() : ordnance_fixture_c({})
  {
    // The game's own registration (bombs, torpedoes and parachutes among them), as the other
    // fixtures of this program make it: a type registered here first would make theirs fail.
    registerObjectTypes();
    openGamePackage(script);
  }
  game_object_c* make(const char* _type, const char* _file)
  {
    const vec3_c at(0, 100, 0);
    const std::string text = std::string("type = '") + _type + "' category = 8 " + BODY;
    return objects_.spawnObject(_type, _file, text.c_str(), &at, nullptr, nullptr, 1);
  }

  script_c script;
};

TEST_F(ordnance_class_test, EachCastsToItsOwnClassOnly)
{
  struct case_s {
    const char* type;
    const char* file;
    const char* other;
  };
  for (const case_s& c : {case_s{"ww2bomb_c", "b.lua", "torpedo_c"}, case_s{"torpedo_c", "t.lua", "parachute_c"},
                          case_s{"parachute_c", "p.lua", "ww2bomb_c"}}) {
    game_object_c* unit = make(c.type, c.file);
    ASSERT_NE(unit, nullptr) << c.type;
    publishUnit(script.getState(), "unit", unit);
    EXPECT_EQ("", runLua(script.getState(), std::string("local x = tolua.cast(unit, '") + c.type +
                                                "')\n"
                                                "assert(x and x:getUID() == unit:getUID())\n"
                                                "assert(tolua.type(x) == '" +
                                                c.type + "')\n"))
        << c.type;
    EXPECT_EQ("", runLua(script.getState(),
                         std::string("assert(tolua.cast(unit, '") + c.other + "') == nil)\n"))
        << c.type << " as " << c.other;
  }
}

}  // namespace
