// The type registry: case-sensitive names, the script and save factories, the network ghosts and
// the refusals, each with its message.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "tests/game/objects/fakes.h"

namespace {

// Holds the arguments of the latest factory call, with pointers reduced to whether they were
// given. The flags start at -1, which no test passes, so an untouched record can't look like a
// call with flags 0.
struct made_s {
  uint32_t type = 0;
  uint32_t uid = 0;
  bool script = false;
  bool stream = false;
  int flags = -1;
  std::string factory;
};
// A refused creation never reaches a factory and leaves the previous call's values here, so read
// this only after a creation that returned "made".
made_s lastMade;

// The number makes every instantiation a separate function with the same signature, so a test can
// tell from lastMade.factory which registered entry was used.
template <int N>
game_object_c* recordingFactory(uint32_t _uid, uint32_t _type, const char* _name, script_c* _script, std::istream* _in,
                                int _flags, object_manager_c* _manager)
{
  lastMade = made_s{_type, _uid, _script != nullptr, _in != nullptr, _flags, "factory " + std::to_string(N)};
  return new test_object_c(_uid, _type, _name, _script, _in, _flags, _manager);
}

class object_types_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The registry is shared by the whole test program, so it is emptied before and after each
    // test; a leftover "building_c" would make the registration below throw.
    resetObjectTypesForTests();
    registerObjectType("building_c", OBJ_BUILDING, recordingFactory<1>);
    registerObjectType("player_fighter_c", OBJ_PLAYER_FIGHTER, recordingFactory<2>);
    registerObjectType("shadow_fighter_c", OBJ_SHADOW_FIGHTER, recordingFactory<3>);
  }
  void TearDown() override { resetObjectTypesForTests(); }

  // Turns the outcome into a string, either "made" or the message of the runtime_error, so
  // refusals and successes fit one table. Another exception type would pass through and fail the
  // test.
  std::string fromScript(const char* _text)
  {
    script_c script;
    script.load("objects/x.lua", nullptr, _text);
    script.call(nullptr, 0);
    try {
      createObjectFromScript("x", script, 10, &manager);
      return "made";
    } catch (const std::runtime_error& error) {
      return error.what();
    }
  }
  std::string fromSave(const std::string& _text, int _flags)
  {
    std::istringstream in(_text);
    try {
      createObjectFromSave(in, _flags, &manager);
      return "made";
    } catch (const std::runtime_error& error) {
      return error.what();
    }
  }

  object_manager_c manager;
};

std::string savedRecord(uint32_t _type, uint32_t _uid)
{
  // The sample object lives in a manager of its own, which keeps it out of the fixture's manager,
  // where the record is loaded later.
  object_manager_c scratch;
  test_object_c object(_uid, _type, "saved", nullptr, nullptr, 0, &scratch);
  std::ostringstream out;
  // Type and uid come first because the loader has to pick the factory before any object exists to
  // read the rest.
  out << _type << ' ' << _uid << ' ';
  object.saveState(out, 0);
  return out.str();
}

TEST_F(object_types_test, ScriptTypes) {
  // The number 16 is the building's type id, yet a script must give the name. "jet_plane_c" is a
  // known class name, but it isn't registered in SetUp, so it is refused too.
  const struct {
    const char* text;
    const char* result;
  } rows[] = {
      {"type = 'building_c'", "made"},
      {"type = 'Building_c'", "Object type not registered: Building_c"},
      {"", "No 'type' in object script"},
      {"type = 16", "No 'type' in object script"},
      {"type = 'jet_plane_c'", "Object type not registered: jet_plane_c"},
  };
  for (const auto& row : rows) EXPECT_EQ(row.result, fromScript(row.text)) << row.text;
  fromScript("type = 'building_c'");
  EXPECT_EQ(OBJ_BUILDING, lastMade.type);
  EXPECT_TRUE(lastMade.script);
  EXPECT_FALSE(lastMade.stream);
  EXPECT_EQ(0, lastMade.flags);
}

TEST_F(object_types_test, SavedTypesAndGhosts) {
  // Flag 1 marks a record from the network: type 4 gains the top bit and becomes 0x80000004, so
  // the ghost's factory is called although the record names the real fighter.
  EXPECT_EQ("made", fromSave(savedRecord(OBJ_PLAYER_FIGHTER, 40), 1));
  EXPECT_EQ(OBJ_SHADOW_FIGHTER, lastMade.type);
  EXPECT_EQ(0x80000004u, lastMade.type);
  EXPECT_EQ("factory 3", lastMade.factory);
  EXPECT_EQ(40u, lastMade.uid);
  EXPECT_EQ(1, lastMade.flags);
  // The factory is given no usable name here, so "saved" shows that the object read its state from
  // the rest of the stream.
  EXPECT_EQ("saved", manager.getObject(40)->getName());

  EXPECT_EQ("made", fromSave(savedRecord(OBJ_PLAYER_FIGHTER, 41), 0));
  EXPECT_EQ(OBJ_PLAYER_FIGHTER, lastMade.type);
  EXPECT_EQ("factory 2", lastMade.factory);
  EXPECT_TRUE(lastMade.stream);

  // Type 3 has no name at all, which counts as a missing type. A missile has a name but no factory
  // here, and the message gives the name after the ghost rule was applied.
  EXPECT_EQ("No 'type' in object script", fromSave(savedRecord(3, 42), 0));
  EXPECT_EQ("Object type not registered: missile_c", fromSave(savedRecord(OBJ_MISSILE, 43), 0));
  EXPECT_EQ("Object type not registered: shadow_missile_c", fromSave(savedRecord(OBJ_MISSILE, 44), 1));
  EXPECT_EQ("No 'type' in object script", fromSave("", 0));
  // The type alone is readable and even registered, but the record ends before the uid, so it is
  // refused as well.
  EXPECT_EQ("No 'type' in object script", fromSave("16", 0));
}

TEST_F(object_types_test, NamesOfTypeIds) {
  EXPECT_STREQ("creature_c", objectTypeName(512));
  EXPECT_STREQ("shadow_missile_c", objectTypeName(0x80000040u));
  EXPECT_EQ(nullptr, objectTypeName(3));
  // Type 1 has no ghost, so setting the top bit gives no name, and a network record of it keeps
  // the real class, as the jet plane further down shows.
  EXPECT_EQ(nullptr, objectTypeName(0x80000001u));
  EXPECT_STREQ("shadow_missile_c", objectClassName(64, 1));
  EXPECT_STREQ("missile_c", objectClassName(64, 0));
  // A peer's bomb and torpedo are their ghosts as well; saved ones are the real classes.
  EXPECT_STREQ("shadow_ww2bomb_c", objectClassName(128, 1));
  EXPECT_STREQ("shadow_torpedo_c", objectClassName(256, 1));
  EXPECT_STREQ("ww2bomb_c", objectClassName(128, 0));
  EXPECT_STREQ("torpedo_c", objectClassName(256, 0));
  EXPECT_STREQ("shadow_ww2bomb_c", objectTypeName(0x80000080u));
  EXPECT_STREQ("shadow_torpedo_c", objectTypeName(0x80000100u));
  EXPECT_STREQ("parachute_c", objectClassName(1024, 1));
  EXPECT_STREQ("jet_plane_c", objectClassName(1, 1));
  EXPECT_TRUE(isObjectTypeName(16, "building_c"));
  EXPECT_FALSE(isObjectTypeName(16, "Building_c"));
  EXPECT_FALSE(isObjectTypeName(3, "building_c"));
  EXPECT_FALSE(isObjectTypeName(16, nullptr));
}

TEST_F(object_types_test, RegisteringTwice) {
  try {
    // The type differs from the first registration, so it is the name alone that clashes. The
    // refusal leaves the first factory in place.
    registerObjectType("building_c", OBJ_VEHICLE, recordingFactory<4>);
    FAIL();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ("Can't register object type: building_c", error.what());
  }
  fromScript("type = 'building_c'");
  EXPECT_EQ("factory 1", lastMade.factory);

  bool once = false;
  registerObjectTypeOnce(once, "test_once_c", 8, recordingFactory<5>);
  // The flag set by the first call skips this one; without it the repeated name would throw as
  // above.
  registerObjectTypeOnce(once, "test_once_c", 8, recordingFactory<6>);  // changes nothing, no error
  EXPECT_TRUE(once);
  fromScript("type = 'test_once_c'");
  EXPECT_EQ("factory 5", lastMade.factory);
}

}  // namespace
