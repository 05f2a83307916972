// The object manager: uids, the wrapping grid and its queries, spawning with the start globals
// and from the pool, the tick's phases, groups, generators and clear.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/script/script.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "tests/game/objects/fakes.h"

namespace {

class object_manager_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    resetObjectTypesForTests();
    registerObjectType("building_c", OBJ_BUILDING, makeGameObject<test_object_c>);
    registerObjectType("missile_c", OBJ_MISSILE, makeGameObject<test_object_c>);
  }
  void TearDown() override { resetObjectTypesForTests(); }

  test_object_c* at(float _x, float _z, int _iff = 1, uint32_t _category = 1, uint32_t _type = OBJ_VEHICLE)
  {
    auto* object = new test_object_c(manager.getNextUid(), _type, nullptr, nullptr, nullptr, 0, &manager);
    manager.setNextUid(manager.getNextUid() + 1);
    object->setPosition(vec3_c(_x, 0, _z));
    object->setIFF(_iff);
    object->setCategory(_category);
    return object;
  }
  test_object_c* spawn(const char* _name, const char* _file, const char* _type, const vec3_c* _position = nullptr)
  {
    const std::string text = std::string("type = '") + _type + "'";
    return static_cast<test_object_c*>(manager.spawnObject(_name, _file, text.c_str(), _position));
  }

  recording_level_c level;
  recording_group_factory_c groups;
  object_manager_c manager{&level, &groups};
};

TEST_F(object_manager_test, GridCellsWrapEveryTenThousandUnits) {
  const struct {
    float x, z;
    int cell;
  } rows[] = {
      {0, 0, 0},       {999, 0, 0},     {1000, 0, 1},   {9500, 0, 9},   {10100, 0, 0},
      {-500, 0, 9},    {-10500, 0, 9},  {0, 2500, 20},  {25000, 31000, 15}, {-0.5f, -0.5f, 99},
  };
  for (const auto& row : rows)
    EXPECT_EQ(row.cell, object_manager_c::cellIndex(vec3_c(row.x, 0, row.z))) << row.x << " " << row.z;
  EXPECT_EQ(0, object_manager_c::cellIndex(vec3_c(std::nanf(""), 0, 1e30f)));
}

TEST_F(object_manager_test, QueriesWalkTheWrappedCellsAndFindEachObjectOnce) {
  test_object_c* col8 = at(8600, 0);
  test_object_c* col9 = at(9900, 0);
  test_object_c* col0 = at(10100, 0);  // column 0 by the wrap
  at(10600, 0);                        // too far
  at(9600, 0, 0);                      // neutral: never in the grid
  test_object_c* otherCategory = at(9400, 0, 1, 2);
  manager.setObjTable();
  std::vector<game_object_c*> found{otherCategory};
  manager.findObjectsXZ(found, vec3_c(9500, 0, 0), 1000, 1, false);
  EXPECT_EQ((std::vector<game_object_c*>{otherCategory, col8, col9, col0}), found);

  // Twelve cells wide: each object once.
  manager.findObjectsXZ(found, vec3_c(0, 0, 0), 6000, 1, true);
  EXPECT_TRUE(found.empty());
  test_object_c* near = at(100, 100);
  manager.setObjTable();
  for (float radius : {6000.0f, 11000.0f, 1e30f}) {
    manager.findObjectsXZ(found, vec3_c(0, 0, 0), radius, ~0u, true);
    EXPECT_EQ(1, std::count(found.begin(), found.end(), near)) << radius;
    EXPECT_EQ(radius > 10100 ? 1 : 0, std::count(found.begin(), found.end(), col0)) << radius;
  }
  // Wider than ten cells, the objects come in the order the walk first meets their cells: from
  // column -15 (cell 5) on: column 8, then 0, then 2.
  test_object_c* column2 = at(2500, 0);
  test_object_c* column8 = at(-1500, 0);
  manager.setObjTable();
  manager.findObjectsXZ(found, vec3_c(-5500, 0, 0), 9000, 1, true);
  EXPECT_EQ((std::vector<game_object_c*>{column8, near, column2}), found);
  column2->kill();
  column8->kill();
  manager.setObjTable();

  for (float bad : {std::nanf(""), -5.0f}) {
    manager.findObjectsXZ(found, vec3_c(0, 0, 0), bad, ~0u, true);
    EXPECT_TRUE(found.empty()) << bad;
  }

  // The radius is strict, and an object killed since the rebuild is skipped.
  test_object_c* edge = at(9500, 1000);
  test_object_c* dying = at(9500, 100);
  manager.setObjTable();
  manager.findObjectsXZ(found, vec3_c(9500, 0, 0), 1000, 1, true);
  EXPECT_TRUE(std::find(found.begin(), found.end(), edge) == found.end());
  EXPECT_TRUE(std::find(found.begin(), found.end(), dying) != found.end());
  dying->kill();
  manager.findObjectsXZ(found, vec3_c(9500, 0, 0), 1000, 1, true);
  EXPECT_TRUE(std::find(found.begin(), found.end(), dying) == found.end());

  // Three dimensions count the height; the predicate filters.
  near->setPosition(vec3_c(100, 900, 100));
  manager.findObjects(found, vec3_c(0, 0, 0), 800, ~0u, true);
  EXPECT_TRUE(std::find(found.begin(), found.end(), near) == found.end());
  manager.findObjectsXZ(found, vec3_c(0, 0, 0), 800, ~0u, true,
                        [&](const game_object_c& _o) { return object_manager_c::withinRadiusXZ(_o, vec3_c(0, 0, 0), 100.0f); });
  EXPECT_TRUE(found.empty());

  // No energy: still found until the grid is rebuilt.
  near->setPosition(vec3_c(100, 0, 100));
  near->setEnergy(0, 0);
  manager.findObjectsXZ(found, vec3_c(0, 0, 0), 800, ~0u, true);
  EXPECT_EQ((std::vector<game_object_c*>{near}), found);
  manager.setObjTable();
  manager.findObjectsXZ(found, vec3_c(0, 0, 0), 800, ~0u, true);
  EXPECT_TRUE(found.empty());
}

// The near grid follows every registered object as it moves, with no tick in between: killed and
// neutral objects too (the caller filters), an object gone or pooled no more.
TEST_F(object_manager_test, TheNearGridFollowsTheRegisteredObjects) {
  test_object_c* moved = at(20000, 20000);
  test_object_c* neutral = at(100, 100, 0);
  test_object_c* carried = at(30000, -30000);
  test_object_c* killed = at(-100, 50);
  killed->kill();
  moved->setPosition(vec3_c(300, 5000, -200));
  mat4x3_c place;
  place.setIdentity();
  place.getTranslation() = vec3_c(-400, 0, 350);
  carried->setTransformation(place);
  test_object_c* unseen = at(1200, 0);

  const auto near = [&](const vec3_c& _centre, float _radius) {
    std::vector<game_object_c*> found{unseen};  // appended to, not cleared
    manager.findRegisteredNear(found, _centre, _radius);
    return found;
  };
  const auto has = [](const std::vector<game_object_c*>& _found, const game_object_c* _object) {
    return std::count(_found.begin(), _found.end(), _object);
  };
  const struct {
    vec3_c centre;
    float radius;
    int moved, neutral, carried, killed, unseen;  // times found (unseen: once for the list's own)
  } rows[] = {
      {vec3_c(0, 0, 0), 500, 1, 1, 1, 1, 1},
      {vec3_c(0, 0, 0), std::numeric_limits<float>::infinity(), 1, 1, 1, 1, 2},
      {vec3_c(20000, 0, 20000), 500, 0, 0, 0, 0, 1},    // where moved was made
      {vec3_c(30000, 0, -30000), 500, 0, 0, 0, 0, 1},  // where carried was made
      {vec3_c(1200, 0, 0), 10, 0, 0, 0, 0, 2},
      {vec3_c(0, 0, 0), -1, 0, 0, 0, 0, 1},
      {vec3_c(0, 0, 0), std::nanf(""), 0, 0, 0, 0, 1},
  };
  for (const auto& row : rows) {
    const std::vector<game_object_c*> found = near(row.centre, row.radius);
    EXPECT_EQ(row.moved, has(found, moved)) << row.centre.x << " " << row.radius;
    EXPECT_EQ(row.neutral, has(found, neutral)) << row.centre.x << " " << row.radius;
    EXPECT_EQ(row.carried, has(found, carried)) << row.centre.x << " " << row.radius;
    EXPECT_EQ(row.killed, has(found, killed)) << row.centre.x << " " << row.radius;
    EXPECT_EQ(row.unseen, has(found, unseen)) << row.centre.x << " " << row.radius;
  }

  // Gone into the pool at the tick, or deleted: neither found nor registered, by address alone.
  EXPECT_TRUE(manager.isRegistered(killed));
  manager.tick(1.0, 1);
  EXPECT_EQ(0, has(near(vec3_c(0, 0, 0), 500), killed));
  EXPECT_FALSE(manager.isRegistered(killed));
  const game_object_c* address = neutral;
  delete neutral;
  EXPECT_EQ(0, has(near(vec3_c(0, 0, 0), 500), address));
  EXPECT_FALSE(manager.isRegistered(address));
  EXPECT_TRUE(manager.isRegistered(moved));
}

TEST_F(object_manager_test, SpawnSetsTheStartGlobals) {
  const vec3_c position(1, 2, 3), linear(0, 0, 5), angular(0, 1, 0);
  const hpb_c rotation(1.5707964f, 0, 0);
  game_object_c* object = manager.spawnObject("tank", "objects/tank.lua", "type = 'building_c' energy = 40", &position,
                                              nullptr, &rotation, -2, 15.0f, &linear, &angular);
  EXPECT_EQ(10u, object->getUID());
  EXPECT_EQ(11u, manager.getNextUid());
  EXPECT_EQ("tank", object->getName());
  EXPECT_EQ("objects/tank.lua", object->getScriptFile());
  EXPECT_TRUE(object->getPosition() == position);
  EXPECT_NEAR(1.0f, object->getOrientation().i, 1e-6);
  EXPECT_EQ(-2, object->getIFF());
  EXPECT_EQ(15.0f, object->getEnergy());
  EXPECT_EQ(5.0f, object->getLinearSpeed());
  EXPECT_TRUE(object->getAngularVelocity() == angular);

  // Rows that are not the rotation: the rows win.
  const mat3x3_c rows(0, 1, 0, 0, 0, 1, 1, 0, 0);
  game_object_c* turned =
      manager.spawnObject(nullptr, "objects/t.lua", "type = 'building_c'", nullptr, &rows, &rotation);
  EXPECT_TRUE(turned->getOrientation() == rows);
  EXPECT_EQ(10.0f, turned->getEnergy());
  EXPECT_EQ(0, turned->getIFF());

  // Creation failures pass through with the uid spent; a script that does not compile spends none.
  EXPECT_THROW(manager.spawnObject("x", "objects/none.lua", "energy = 1"), std::runtime_error);
  EXPECT_EQ(13u, manager.getNextUid());
  EXPECT_THROW(manager.spawnObject("x", "objects/bad.lua", "type = "), std::runtime_error);
  EXPECT_EQ(13u, manager.getNextUid());
  EXPECT_TRUE(manager.getPool("objects/none.lua") == nullptr);
  // A script file outside the data root is refused as a missing file.
  EXPECT_ANY_THROW(manager.spawnObject("x", "../outside.lua", nullptr));
}

TEST_F(object_manager_test, TickUpdatesInUidOrderAndPoolsTheKilled) {
  test_object_c* a = spawn("a", "objects/a.lua", "building_c");
  test_object_c* b = spawn("b", "objects/b.lua", "missile_c");
  std::vector<uint32_t> order;
  test_object_c* born = nullptr;
  a->onUpdate = [&](test_object_c& _self) {
    order.push_back(_self.getUID());
    if (!born) born = spawn("born", "objects/c.lua", "missile_c");
    born->onUpdate = [&](test_object_c& _o) { order.push_back(_o.getUID()); };
  };
  b->onUpdate = [&](test_object_c& _self) {
    order.push_back(_self.getUID());
    _self.kill();
  };
  manager.tick(2.5, 7);
  EXPECT_EQ((std::vector<uint32_t>{10, 11, 12}), order);
  EXPECT_EQ((std::vector<std::pair<double, int>>{{2.5, 7}}), born->updates);

  EXPECT_EQ(nullptr, manager.getObject(11));
  EXPECT_EQ(nullptr, manager.findRegistered(11));
  ASSERT_NE(nullptr, manager.getPool("OBJECTS/B.LUA"));  // script files compare ignoring case
  EXPECT_EQ(b, manager.getPool("objects/b.lua")->at(11));

  // Killed during a tick: not in getObject at once, still registered until the tick ends.
  a->kill();
  EXPECT_EQ(nullptr, manager.getObject(10));
  EXPECT_EQ(a, manager.findRegistered(10));
  std::vector<game_object_c*> alive;
  manager.getAliveObjects(alive);
  EXPECT_EQ((std::vector<game_object_c*>{born}), alive);

  // Without energy but not killed: still registered and updated.
  born->setEnergy(0, 0);
  manager.tick(2.6, 8);
  EXPECT_EQ(born, manager.getObject(12));
  EXPECT_EQ(2u, born->updates.size());
}

// The spawn's energy replaces the script's unless it is -1 (0 included); its iff only when not 0.
TEST_F(object_manager_test, SpawnEnergyAndIffOverTheScripts) {
  const vec3_c position(0, 0, 0);
  const struct {
    int iff;
    float energy;
    int expectedIff;
    float expectedEnergy;
  } rows[] = {
      {0, 0.0f, 5, 0.0f},
      {0, -1.0f, 5, 40.0f},
      {-2, 15.0f, -2, 15.0f},
  };
  for (const auto& row : rows) {
    game_object_c* object = manager.spawnObject("u", "objects/u.lua", "type = 'building_c' energy = 40 iff = 5",
                                                &position, nullptr, nullptr, row.iff, row.energy);
    EXPECT_EQ(row.expectedIff, object->getIFF()) << row.iff << " " << row.energy;
    EXPECT_EQ(row.expectedEnergy, object->getEnergy()) << row.iff << " " << row.energy;
  }
}

// The grid is built before the updates: a unit whose update takes its energy to 0 is still found
// until the next tick; the alive list leaves it out at once.
TEST_F(object_manager_test, TheGridOfATickIsBuiltBeforeItsUpdates) {
  test_object_c* unit = at(100, 100);
  test_object_c* other = at(200, 100);
  unit->setEnergy(10, 0);
  other->setEnergy(10, 0);
  unit->onUpdate = [](test_object_c& _self) { _self.setEnergy(0, 0); };
  manager.tick(1.0, 1);
  ASSERT_FALSE(unit->isKilled());
  std::vector<game_object_c*> found;
  manager.findObjectsXZ(found, vec3_c(100, 0, 100), 50, ~0u, true);
  EXPECT_EQ((std::vector<game_object_c*>{unit}), found);
  std::vector<game_object_c*> alive;
  manager.getAliveObjects(alive);
  EXPECT_EQ((std::vector<game_object_c*>{other}), alive);
  manager.tick(1.1, 2);
  manager.findObjectsXZ(found, vec3_c(100, 0, 100), 50, ~0u, true);
  EXPECT_TRUE(found.empty());
}

TEST_F(object_manager_test, PooledBuildingsComeBackPooledMissilesDoNot) {
  test_object_c* building = spawn("house", "objects/house.lua", "building_c");
  test_object_c* missile = spawn("m", "objects/m.lua", "missile_c");
  building->kill();
  missile->kill();
  manager.tick(0, 0);
  const vec3_c place(100, 0, 200);
  game_object_c* again = manager.spawnObject("barn", "Objects/House.lua", "type = 'building_c'", &place, nullptr,
                                             nullptr, 3, 4.0f);
  EXPECT_EQ(building, again);
  EXPECT_EQ("barn", again->getName());
  EXPECT_TRUE(again->getPosition() == place);
  EXPECT_EQ(3, again->getIFF());
  EXPECT_EQ(4.0f, again->getEnergy());
  EXPECT_EQ(building, manager.getObject(10));
  EXPECT_EQ(nullptr, manager.getPool("objects/house.lua"));

  game_object_c* fresh = spawn("m2", "objects/m.lua", "missile_c");
  EXPECT_NE(missile, fresh);
  EXPECT_EQ(12u, fresh->getUID());
  EXPECT_EQ(missile, manager.getPool("objects/m.lua")->at(11));  // kept until clear
}

// A test object that counts the ones alive.
class counted_object_c : public test_object_c {
public:
  static inline int alive = 0;
  counted_object_c(uint32_t _uid, object_manager_c* _manager, uint32_t _type = OBJ_MISSILE)
      : test_object_c(_uid, _type, nullptr, nullptr, nullptr, 0, _manager)
  {
    ++alive;
  }
  ~counted_object_c() override { --alive; }
};

// A uid used again after its unit went down, as a peer's announcements may: the pool keeps the
// later unit under it and lets go of the earlier one, which nothing else holds; clear lets go of
// the later one.
TEST_F(object_manager_test, AUidPooledAgainLetsGoOfTheUnitPooledUnderItBefore) {
  counted_object_c::alive = 0;
  auto* first = new counted_object_c(500, &manager);
  first->kill();
  manager.tick(0, 0);
  ASSERT_NE(nullptr, manager.getPool(""));
  EXPECT_EQ(first, manager.getPool("")->at(500));
  auto* second = new counted_object_c(500, &manager);
  EXPECT_EQ(second, manager.findRegistered(500));
  second->kill();
  manager.tick(0, 0);
  EXPECT_EQ(second, manager.getPool("")->at(500));
  EXPECT_EQ(1u, manager.getPool("")->size());
  EXPECT_EQ(1, counted_object_c::alive);
  manager.clear();
  EXPECT_EQ(0, counted_object_c::alive);
}

// Units made and killed for ever: the pool keeps at most 512 killed units of the kinds never made
// again, and one more lets go of the one that has waited longest (not the lowest uid: the units
// are killed in another order than they were made), the first one let go of staying as its class's
// remains; units still alive are never let go of, nor are killed vehicles, buildings and people on
// foot, which wait to be made again whatever their number.
TEST_F(object_manager_test, ThePoolKeepsAtMost512KilledUnitsNeverMadeAgainAndLetsGoOfTheLongestWaiting) {
  counted_object_c::alive = 0;
  ASSERT_EQ(512u, object_manager_c::MAX_POOLED);
  // 600 missiles, killed from the last one made to the first, one tick apart, and 600 units of
  // each kind made again, killed with them.
  std::vector<counted_object_c*> made;
  std::vector<counted_object_c*> reused;
  // Their uids, read while they live: a unit wrongly freed is then never read.
  std::vector<uint32_t> reusedUids;
  for (uint32_t uid = 100; uid < 700; ++uid) {
    made.push_back(new counted_object_c(uid, &manager));
    for (uint32_t type : {OBJ_VEHICLE, OBJ_BUILDING, OBJ_CREATURE}) {
      reusedUids.push_back(uid * 4 + 10000 + reused.size() % 3);
      reused.push_back(new counted_object_c(reusedUids.back(), &manager, type));
    }
  }
  auto* living = new counted_object_c(5000, &manager);
  for (size_t i = 0; i < made.size(); ++i) {
    made[made.size() - 1 - i]->kill();
    for (size_t k = 0; k < 3; ++k) reused[3 * i + k]->kill();
    manager.tick(0, 0);
  }
  EXPECT_EQ(512u, manager.getPooledCount());
  EXPECT_EQ(1u, manager.getRemainsCount());
  EXPECT_EQ(1 + 512 + 1 + 1800, counted_object_c::alive);
  // The level was told of each unit freed, so that it let go of the views and frames on it, in the
  // order they went; the first, kept as remains, is not freed.
  EXPECT_EQ((std::vector<const game_object_c*>(made.rbegin() + 1, made.rbegin() + 88)), level.forgotten);
  // The first 88 killed (uids 699 down to 612) went, 699 staying as remains; 611 down to 100 wait.
  EXPECT_EQ(made[599], manager.findKept(699));
  EXPECT_EQ(nullptr, manager.findKept(698));
  EXPECT_EQ(nullptr, manager.findKept(612));
  EXPECT_EQ(made[511], manager.findKept(611));
  EXPECT_EQ(made[0], manager.findKept(100));
  EXPECT_EQ(living, manager.getObject(5000));
  for (size_t i = 0; i < reused.size(); ++i) EXPECT_EQ(reused[i], manager.findKept(reusedUids[i]));
  // A unit brought back from the pool leaves it.
  game_object_c* house = spawn("h", "objects/house.lua", "building_c");
  house->kill();
  manager.tick(0, 0);
  EXPECT_EQ(house, manager.getPool("objects/house.lua")->begin()->second);
  EXPECT_EQ(house, spawn("h2", "objects/house.lua", "building_c"));
  EXPECT_EQ(nullptr, manager.getPool("objects/house.lua"));
  manager.clear();
  EXPECT_EQ(0u, manager.getPooledCount());
  EXPECT_EQ(0u, manager.getRemainsCount());
  EXPECT_EQ(0, counted_object_c::alive);
}

// Killed vehicles, buildings and people on foot wait until the level ends; a script naming ever new
// script files (or the same file in ever new ways) would pool them without end, never making them
// again. Past 2048 of them waiting, those killed in the tick that has not ended counted, a new one
// is not made, whichever way (a spawn or a scene's state), and the level is told how many wait;
// a unit taken from the pool and the kinds never made again are still made, and one taken frees a
// place.
TEST_F(object_manager_test, ANewVehicleBuildingOrPersonIsMadeOnlyWhileFewerThan2048WaitInThePool) {
  ASSERT_EQ(2048u, object_manager_c::MAX_POOLED_REUSED);
  const auto told = [](size_t _waiting) {
    return std::string(object_manager_c::POOL_FULL_CALL) + ": the pool already keeps " + std::to_string(_waiting) +
           " killed vehicles, buildings and people on foot, and no new one is made while it keeps 2048 or more";
  };
  // Made and killed in one tick: they have not entered the pool yet. Ten live ones are made among
  // them.
  std::vector<game_object_c*> living;
  for (size_t i = 0; i < object_manager_c::MAX_POOLED_REUSED; ++i) {
    spawn("h", ("objects/./h" + std::to_string(i) + ".lua").c_str(), "building_c")->kill();
    if (i == 1000)
      for (int k = 0; k < 10; ++k) living.push_back(spawn("l", "objects/living.lua", "building_c"));
  }
  EXPECT_EQ(0u, manager.getPooledReusedCount());
  EXPECT_TRUE(level.refusals.empty());
  EXPECT_EQ(nullptr, spawn("new", "objects/new.lua", "building_c"));
  EXPECT_EQ((std::vector<std::string>{told(2048)}), level.refusals);
  manager.tick(0, 0);
  EXPECT_EQ(2048u, manager.getPooledReusedCount());
  script_c scene;
  scene.load("objects/scene.lua", nullptr, "type = 'building_c'");
  scene.call(nullptr, 0);
  const uint32_t next = manager.getNextUid();
  EXPECT_EQ(nullptr, manager.createObject("placed", scene));
  EXPECT_EQ(next, manager.getNextUid());
  EXPECT_EQ((std::vector<std::string>{told(2048), told(2048)}), level.refusals);
  // The live ones go down: the pool keeps more than the bound, and says so.
  for (game_object_c* unit : living) unit->kill();
  EXPECT_EQ(nullptr, manager.createObject("placed", scene));
  EXPECT_EQ(told(2058), level.refusals.back());
  manager.tick(0, 0);
  EXPECT_EQ(2058u, manager.getPooledReusedCount());
  // A missile is made; pooled buildings made again free places for a new one.
  ASSERT_NE(nullptr, spawn("m", "objects/m.lua", "missile_c"));
  for (int k = 0; k < 10; ++k) ASSERT_NE(nullptr, spawn("again", "objects/living.lua", "building_c"));
  EXPECT_EQ(nullptr, manager.createObject("placed", scene));
  ASSERT_NE(nullptr, spawn("again", "objects/./h7.lua", "building_c"));
  EXPECT_EQ(2047u, manager.getPooledReusedCount());
  EXPECT_NE(nullptr, manager.createObject("placed", scene));
  EXPECT_EQ(4u, level.refusals.size());
}

// More units than the pool keeps go down in one tick: the ones freed at once were in the grid the
// tick began with, which answers the queries until the next tick; a query then never meets them
// (under the address sanitizer, a freed unit read is a failure).
TEST_F(object_manager_test, UnitsFreedFromThePoolInTheirOwnTickLeaveTheGrid) {
  std::vector<test_object_c*> made;
  for (size_t i = 0; i < object_manager_c::MAX_POOLED + 8; ++i) {
    test_object_c* unit = at(100, 100, 1, 1, OBJ_MISSILE);
    unit->onUpdate = [](test_object_c& _self) { _self.kill(); };
    made.push_back(unit);
  }
  test_object_c* standing = at(120, 100);
  manager.tick(0, 0);
  EXPECT_EQ(object_manager_c::MAX_POOLED, manager.getPooledCount());
  // Eight let go of, the first kept as remains.
  EXPECT_EQ(7u, level.forgotten.size());
  std::vector<game_object_c*> found;
  manager.findObjectsXZ(found, vec3_c(100, 0, 100), 500, ~0u, true);
  EXPECT_EQ((std::vector<game_object_c*>{standing}), found);
  manager.findObjects(found, vec3_c(100, 0, 100), 500, ~0u, true);
  EXPECT_EQ((std::vector<game_object_c*>{standing}), found);
}

TEST_F(object_manager_test, ThePoolGivesBackItsLowestUidOfTheReusedClasses) {
  registerObjectType("creature_c", OBJ_CREATURE, makeGameObject<test_object_c>);
  registerObjectType("vehicle_c", OBJ_VEHICLE, makeGameObject<test_object_c>);
  for (const char* type : {"building_c", "creature_c", "vehicle_c"}) {
    const std::string file = std::string("objects/") + type + ".lua";
    game_object_c* first = spawn("a", file.c_str(), type);
    game_object_c* second = spawn("b", file.c_str(), type);
    second->kill();
    first->kill();
    manager.tick(0, 0);
    EXPECT_EQ(first, spawn("c", file.c_str(), type)) << type;
    EXPECT_EQ(second, spawn("d", file.c_str(), type)) << type;
    EXPECT_EQ(nullptr, manager.getPool(file)) << type;
  }
}

// Every spelling of a script file's name shares its pool: a building killed under one spelling is
// made again under another, so a script cannot keep one file's units in a pool for each spelling.
TEST_F(object_manager_test, EverySpellingOfAScriptFileSharesItsPool) {
  const struct {
    const char *killed, *made;
  } rows[] = {
      {"objects/house.lua", "objects/./house.lua"},        {"objects/house.lua", "./objects/house.lua"},
      {"objects/house.lua", "objects//house.lua"},         {"objects/house.lua", "objects\\house.lua"},
      {"objects/house.lua", "objects/x/../house.lua"},     {"objects/./house.lua", "OBJECTS/HOUSE.LUA"},
      {"objects/x/../x/../house.lua", "objects/house.lua"},
  };
  for (const auto& row : rows) {
    game_object_c* house = spawn("h", row.killed, "building_c");
    house->kill();
    manager.tick(0, 0);
    ASSERT_NE(nullptr, manager.getPool(row.made)) << row.killed << " " << row.made;
    EXPECT_EQ(house, spawn("h2", row.made, "building_c")) << row.killed << " " << row.made;
    EXPECT_EQ(nullptr, manager.getPool(row.killed)) << row.killed << " " << row.made;
  }
  // Another file keeps a pool of its own.
  game_object_c* house = spawn("h", "objects/house.lua", "building_c");
  house->kill();
  manager.tick(0, 0);
  EXPECT_NE(house, spawn("b", "objects/barn.lua", "building_c"));
  EXPECT_EQ(house, manager.getPool("objects/house.lua")->begin()->second);
}

TEST_F(object_manager_test, GeneratorsRunNearTheCameraUnlessThereIsNone) {
  std::vector<std::string> log;
  manager.addGenerator("objects/trees.lua", std::make_unique<recording_generator_c>(log));
  EXPECT_TRUE(manager.hasGenerator("OBJECTS/trees.lua"));
  manager.tick(0, 0);
  EXPECT_TRUE(log.empty());
  level.hasCamera = true;
  level.camera = vec3_c(300, 0, 0);
  manager.tick(0, 1);
  EXPECT_EQ((std::vector<std::string>{"spawn 300", "fold 300"}), log);
}

TEST_F(object_manager_test, OwnersGroupsAndClear) {
  test_object_c* mine = at(0, 0);
  mine->setOwnerID(3);
  auto* ghost = new test_object_c(50, OBJ_SHADOW_FIGHTER, nullptr, nullptr, nullptr, 0, &manager);
  ghost->setOwnerID(3);
  test_object_c* theirs = at(0, 0);
  theirs->setOwnerID(4);
  auto* firstGhost = new test_object_c(49, OBJ_SHADOW_FIGHTER, nullptr, nullptr, nullptr, 0, &manager);
  firstGhost->setOwnerID(3);
  auto* deadGhost = new test_object_c(51, OBJ_SHADOW_FIGHTER, nullptr, nullptr, nullptr, 0, &manager);
  deadGhost->setOwnerID(3);
  deadGhost->setEnergy(0, 0);
  EXPECT_EQ(ghost, manager.killObjectsOfOwner(3));  // the last live one
  EXPECT_TRUE(firstGhost->isKilled());
  EXPECT_FALSE(deadGhost->isKilled());
  EXPECT_TRUE(mine->isKilled());
  EXPECT_FALSE(theirs->isKilled());
  EXPECT_EQ(nullptr, manager.killObjectsOfOwner(3));

  formation_c* loose = manager.createFormation(false);
  formation_c* rigid = manager.createFormation(true);
  convoy_c* convoy = manager.createConvoy();
  EXPECT_EQ(2, manager.getFormationCount());
  EXPECT_EQ(rigid, manager.getFormation(1));
  EXPECT_TRUE(manager.getFormation(1)->isRigid());
  EXPECT_EQ(nullptr, manager.getFormation(2));
  EXPECT_EQ(nullptr, manager.getFormation(-1));
  manager.removeFormation(loose);
  EXPECT_EQ(rigid, manager.getFormation(0));
  manager.removeConvoy(convoy);

  spawn("p", "objects/p.lua", "missile_c")->kill();
  manager.tick(0, 0);
  // A convoy left at the end goes with the level's objects.
  manager.createConvoy();
  manager.clear();
  EXPECT_TRUE(manager.getObjects().empty());
  EXPECT_EQ(nullptr, manager.getPool("objects/p.lua"));
  EXPECT_EQ(10u, manager.getNextUid());
  EXPECT_EQ(0, manager.getFormationCount());
  EXPECT_EQ((std::vector<std::string>{"formation loose", "formation rigid", "convoy", "formation deleted",
                                      "convoy deleted", "convoy", "convoy deleted", "formation deleted"}),
            groups.log);
  EXPECT_EQ(10u, spawn("again", "objects/p.lua", "missile_c")->getUID());

  object_manager_c bare;
  EXPECT_EQ(nullptr, bare.createConvoy());
  EXPECT_EQ(nullptr, bare.createFormation(true));
}

}  // namespace

// Another machine's announcement makes an object under the uid it names, which may be one this
// manager has not handed out yet: creation passes over every uid that is taken (live, killed or
// pooled) and counts on after it, so that no announcement can make this machine's own creation
// fail.
TEST_F(object_manager_test, CreationPassesOverUidsThatAreTaken) {
  new test_object_c(10, OBJ_VEHICLE, nullptr, nullptr, nullptr, 0, &manager);
  new test_object_c(11, OBJ_VEHICLE, nullptr, nullptr, nullptr, 0, &manager);
  ASSERT_EQ(10u, manager.getNextUid());
  test_object_c* first = spawn("a", "objects/a.lua", "building_c");
  EXPECT_EQ(12u, first->getUID());
  EXPECT_EQ(13u, manager.getNextUid());

  // 13 goes to the pool; 14 is killed and still registered until the tick ends.
  spawn("m", "objects/m.lua", "missile_c")->kill();
  manager.tick(1.0, 1);
  ASSERT_NE(nullptr, manager.findKept(13));
  test_object_c* killed = spawn("k", "objects/k.lua", "missile_c");
  ASSERT_EQ(14u, killed->getUID());
  killed->kill();
  manager.setNextUid(13);
  script_c script;
  script.load("objects/b.lua", nullptr, "type = 'building_c'");
  script.call(nullptr, 0);
  EXPECT_EQ(15u, manager.createObject("b", script)->getUID());
  EXPECT_EQ(16u, manager.getNextUid());
}

// Uid 0 stands for no object: a counter that stands at 0, or comes round to it, hands out the next
// uid that is free instead.
TEST_F(object_manager_test, UidZeroIsNeverHandedOut) {
  script_c script;
  script.load("objects/b.lua", nullptr, "type = 'building_c'");
  script.call(nullptr, 0);
  manager.setNextUid(0);
  EXPECT_EQ(1u, manager.createObject("b", script)->getUID());
  manager.setNextUid(0xFFFFFFFFu);
  EXPECT_EQ(0xFFFFFFFFu, manager.createObject("c", script)->getUID());
  EXPECT_EQ(0u, manager.getNextUid());
  // 0 is passed over, and 1 is taken.
  EXPECT_EQ(2u, manager.createObject("d", script)->getUID());
  EXPECT_EQ(nullptr, manager.findKept(0));
}
