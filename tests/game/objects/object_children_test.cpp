// The children a unit carries: names, sides and nodes from the parent's script, following the
// parent, the live ones, killing and destroying them with the parent, and the links record.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "foundation/math/color.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "game/objects/object_children.h"
#include "scene/aggregate.h"
#include "scene/geom_object.h"
#include "tests/foundation/fs/memory_fs.h"
#include "tests/game/objects/fakes.h"

namespace {

// A parent with a model of a group holding the box "turret" at (0, 2, 3).
class parent_object_c : public hit_log_object_c {
public:
  using hit_log_object_c::hit_log_object_c;
  // Stays null until the fixture's parent() sets it, so getEntity() returns null for a parent
  // built by hand. It is a borrowed pointer: this class does not delete the model.
  aggregate_c* model = nullptr;
  entity_c* getEntity() override { return model; }
};

// Each test gets its own in-memory file system, level, manager and model. The manager and the type
// table are set up before the first spawn, since a child is made from its script's type name.
class object_children_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    resetObjectTypesForTests();
    // The type name has to match the one in gun.lua below. It also fixes the class of each spawned
    // child, which the static_cast in a later test relies on.
    registerObjectType("child_c", OBJ_VEHICLE, makeGameObject<hit_log_object_c>);
    previousFs = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
    // The key has a backslash while the tests ask for "units/gun.lua"; the spawns work only if the
    // lookup treats the two separators alike.
    fs.files["units\\gun.lua"] = "type = 'child_c' energy = 10\n";
    model.addObject(turret);
    mat4x3_c at;
    at.setIdentity();
    at.getTranslation() = vec3_c(0, 2, 3);
    turret->setLocalTransformation(at, true, true);
  }
  void TearDown() override
  {
    // The objects go first, while the file system, the types and the model they refer to still
    // exist. The previous file system must be put back because fs dies with the fixture.
    manager.clear();
    vfs_c::setCurrent(previousFs);
    resetObjectTypesForTests();
  }

  // The object is made on the heap and given to the manager, so a test keeps only the reference
  // and does not delete it. Parents made here share the one model.
  parent_object_c& parent(const char* _name = "convoy1", int _iff = -1)
  {
    auto* made = new parent_object_c(manager.getNextUid(), OBJ_BOAT, _name, nullptr, nullptr, 0, &manager);
    // Calling the constructor directly does not take the uid, so the counter is moved on by hand;
    // otherwise the next spawned child would get the parent's uid.
    manager.setNextUid(manager.getNextUid() + 1);
    made->setIFF(_iff);
    made->model = &model;
    mat4x3_c place;
    place.setIdentity();
    // The model is not moved along with the object. A child that follows the parent is therefore
    // expected at (100, 0, 50) and one pinned to "turret" at (0, 2, 3), which lets the tests tell
    // the two cases apart.
    place.getTranslation() = vec3_c(100, 0, 50);
    made->setTransformation(place);
    return *made;
  }
  // The script is also called, because its tables exist only after the text has run. The caller
  // must keep the returned pointer while the children are read from it.
  std::unique_ptr<script_c> run(const std::string& _text)
  {
    auto script = std::make_unique<script_c>();
    const std::string text = "-- parent\n" + _text;
    script->load("parent.lua", nullptr, text.c_str());
    script->call(nullptr, 0);
    return script;
  }

  memory_fs_c fs;
  vfs_c* previousFs = nullptr;
  recording_level_c level;
  object_manager_c manager{&level};
  aggregate_c model{"ship"};
  const color_c grey{0.5f, 0.5f, 0.5f};
  geom_object_c* turret = geom_object_c::createBox("turret", vec3_c(1, 1, 1), &grey);
  // Takes ownership of the raw pointer above. Members are initialized in the order of declaration,
  // so turret has to stay before this one and grey before turret.
  std::unique_ptr<null_object_c> ownedTurret{turret};
};

TEST_F(object_children_test, ChildrenAreNamedAfterTheParentOnItsSideAndStopAtAnIncompleteTable) {
  parent_object_c& ship = parent();
  // The second table is incomplete and ends the walk, so "late" is not made although its own table
  // is complete: one child out of three.
  auto script = run(
      "gun = {name = 'gun', script = 'units/gun.lua', null = 'turret'}\n"
      "bad = {name = 'second', script = ''}\n"
      "late = {name = 'late', script = 'units/gun.lua'}\n"
      "children = {'gun', 'bad', 'late'}\n");
  object_children_c children;
  children.createFromScript(&ship, *script);

  ASSERT_EQ(1u, children.size());
  game_object_c* gun = children.getChildren().at(0);
  EXPECT_EQ("convoy1_gun", gun->getName());
  EXPECT_EQ(-1, gun->getIFF());
  EXPECT_EQ(&ship, gun->getParent());
  // Pinned to the node: the parent's place and the node's offset.
  EXPECT_TRUE(gun->getPosition() == vec3_c(0, 2, 3)) << gun->getPosition().x;
}

TEST_F(object_children_test, ALevelWithoutRoomForMoreUnitsTakesNoMoreChildren) {
  parent_object_c& ship = parent();
  auto script = run(
      "a = {name = 'a', script = 'units/gun.lua'}\n"
      "b = {name = 'b', script = 'units/gun.lua'}\n"
      "c = {name = 'c', script = 'units/gun.lua'}\n"
      "children = {'a', 'b', 'c'}\n");
  level.unitRoom = 2;
  // Counted after the ship is made, so the difference at the end is the children alone.
  const size_t before = manager.getObjects().size();
  object_children_c children;
  children.createFromScript(&ship, *script);

  ASSERT_EQ(2u, children.size());
  EXPECT_EQ("convoy1_a", children.getChildren().at(0)->getName());
  EXPECT_EQ("convoy1_b", children.getChildren().at(1)->getName());
  EXPECT_EQ(before + 2, manager.getObjects().size());
  // Asked once for the third and refused: the rest of the list is not walked.
  EXPECT_EQ(std::vector<std::string>{"a unit's children"}, level.refusedRoutes);
}

TEST_F(object_children_test, AChildWithoutItsNodeFollowsTheParentAndReadingStopsAtANonString) {
  parent_object_c& ship = parent();
  // The unknown node does not stop "gun" from being made, and "aft" names no node at all. The 7
  // ends the list, so the second 'gun' is not reached and two children remain.
  auto script = run(
      "gun = {name = 'gun', script = 'units/gun.lua', null = 'no_such_node'}\n"
      "aft = {name = 'aft', script = 'units/gun.lua'}\n"
      "children = {'gun', 'aft', 7, 'gun'}\n");
  auto nameless = run(
      "gun = {name = 'gun', script = 'units/gun.lua'}\n"
      "anon = {script = 'units/gun.lua'}\n"
      "children = {'gun', 'anon', 'gun'}\n");
  object_children_c unnamed;
  unnamed.createFromScript(&ship, *nameless);
  EXPECT_EQ(1u, unnamed.size());  // a table without a name ends the list
  object_children_c children;
  children.createFromScript(&ship, *script);
  ASSERT_EQ(2u, children.size());
  for (game_object_c* child : children.getChildren()) EXPECT_TRUE(child->getPosition() == vec3_c(100, 0, 50));

  mat4x3_c moved = ship.getTransformation();
  moved.getTranslation() = vec3_c(-5, 1, 7);
  ship.setTransformation(moved);
  // Moving the ship is not enough by itself: the list carries the new place to its children here.
  children.update();
  for (game_object_c* child : children.getChildren()) EXPECT_TRUE(child->getPosition() == vec3_c(-5, 1, 7));
}

TEST_F(object_children_test, GetAliveLeavesOutEnergyZeroAndKilledChildren) {
  parent_object_c& ship = parent();
  object_children_c children(&ship);
  std::vector<game_object_c*> made;
  for (const char* name : {"a", "b", "c"}) {
    made.push_back(manager.spawnObject(name, "units/gun.lua", nullptr));
    children.attach(made.back(), "");
  }
  // Energy 0 without kill(): the child is still in the list, but getAlive() has to leave it out.
  made[0]->setEnergy(0, 0);
  made[2]->kill();
  children.attach(nullptr, "");
  children.attach(made[2], "");  // killed: not added
  // Starts with a stale entry to show that getAlive() replaces the contents of the vector instead
  // of adding to them.
  std::vector<game_object_c*> alive{made[2]};
  children.getAlive(alive);
  EXPECT_EQ(std::vector<game_object_c*>{made[1]}, alive);
}

TEST_F(object_children_test, SavingWithOneOfThreeRemovedWritesTwoAndLoadsTwo) {
  parent_object_c& ship = parent();
  object_children_c children(&ship);
  std::vector<game_object_c*> made;
  for (const char* name : {"a", "b", "c"}) made.push_back(manager.spawnObject(name, "units/gun.lua", nullptr));
  children.attach(made[0], "TUR");  // the path finds "turret" by a prefix, ignoring case
  children.attach(made[1], "");
  children.attach(made[2], "no_such_node");
  made[1]->kill();

  std::ostringstream out;
  children.save(out);
  // The record is the parent's uid, the count, then a uid and a quoted node name for each child.
  // The full name "turret" is written, not the path "TUR", and a node that was not found is
  // written as an empty name. The killed made[1] is left out of the count too.
  const std::string expected = std::to_string(ship.getUID()) + " 2 " + std::to_string(made[0]->getUID()) +
                               " \"turret\" " + std::to_string(made[2]->getUID()) + " \"\" ";
  EXPECT_EQ(expected, out.str());

  object_children_c loaded(&ship);
  std::istringstream in(out.str());
  loaded.load(in);
  EXPECT_EQ((std::vector<game_object_c*>{made[0], made[2]}), loaded.getChildren());
  EXPECT_TRUE(made[0]->getPosition() == vec3_c(0, 2, 3));
  EXPECT_TRUE(made[2]->getPosition() == vec3_c(100, 0, 50));

  // The record's parent replaces the one the list was made with.
  parent_object_c& other = parent("other");
  object_children_c moved(&other);
  std::istringstream again(out.str());
  moved.load(again);
  EXPECT_EQ(&ship, moved.getParent());

  // A truncated record is an error, not a half-read list.
  object_children_c broken(&ship);
  // Promises two children but ends after the first uid, before its node name.
  std::istringstream cut(std::to_string(ship.getUID()) + " 2 " + std::to_string(made[0]->getUID()));
  EXPECT_THROW(broken.load(cut), std::runtime_error);

  // A removed parent is saved as uid 0.
  ship.kill();
  std::ostringstream orphan;
  children.save(orphan);
  // Only the start is compared: parent 0, and still two children, since killing the parent alone
  // does not empty the list.
  EXPECT_EQ("0 2 ", orphan.str().substr(0, 4));
}

TEST_F(object_children_test, KillDestroyAndDestroyWithCallbacks) {
  // There is a callback of its own for "a" but none for the other children, so d's death records
  // only the general name. The deaths of k and spent record nothing.
  recording_level_c callbacks({"onObjectDeath_a", "onObjectDeath"});
  object_manager_c objects{&callbacks};
  // The model stays null here, so there is no node to pin to and the children are attached with an
  // empty path.
  auto* ship = new parent_object_c(objects.getNextUid(), OBJ_BOAT, "ship", nullptr, nullptr, 0, &objects);
  objects.setNextUid(objects.getNextUid() + 1);
  auto make = [&](const char* _name) {
    return static_cast<hit_log_object_c*>(objects.spawnObject(_name, "units/gun.lua", nullptr));
  };

  object_children_c killed(ship);
  hit_log_object_c* k = make("k");
  killed.attach(k, "");
  killed.killAll();
  EXPECT_TRUE(k->isKilled());
  EXPECT_EQ(nullptr, killed.getParent());
  EXPECT_EQ(0u, killed.size());

  object_children_c destroyed(ship);
  hit_log_object_c* d = make("d");
  hit_log_object_c* dead = make("dead");
  dead->setEnergy(0, 0);
  destroyed.attach(d, "");
  destroyed.attach(dead, "");
  // Moved after the children were attached and without an update(), so the hit point below can
  // only come from the parent's place at the time of destroyAll().
  ship->setPosition(vec3_c(7, 8, 9));
  destroyed.destroyAll();
  ASSERT_EQ(1u, d->hits.size());
  EXPECT_EQ(game_object_c::LETHAL_DAMAGE, d->hits[0].damage);
  EXPECT_EQ(nullptr, d->hits[0].by);
  EXPECT_TRUE(d->hits[0].point == vec3_c(7, 8, 9));  // at the parent
  EXPECT_TRUE(dead->hits.empty());
  EXPECT_EQ(0u, destroyed.size());

  object_children_c withCallbacks(ship);
  hit_log_object_c* a = make("a");
  hit_log_object_c* spent = make("spent");  // energy 0: killed without callbacks
  spent->setEnergy(0, 0);
  withCallbacks.attach(a, "");
  withCallbacks.attach(spent, "");
  withCallbacks.destroyAllWithCallbacks();
  EXPECT_TRUE(a->isKilled());
  EXPECT_TRUE(spent->isKilled());
  // The first death is d's, by its lethal hit; then a's callbacks, as a destroyed child.
  EXPECT_EQ((std::vector<std::string>{"onObjectDeath", "onObjectDeath_a", "onObjectDeath"}), callbacks.callNames());
  objects.clear();
}

TEST_F(object_children_test, TheDestructorKillsTheChildrenLeft) {
  parent_object_c& ship = parent();
  // The manager still holds the child after the list is gone, so the pointer can be read after the
  // block.
  game_object_c* child = manager.spawnObject("x", "units/gun.lua", nullptr);
  {
    object_children_c children(&ship);
    children.attach(child, "");
  }
  EXPECT_TRUE(child->isKilled());
}

}  // namespace

// Each update puts a pinned child on its node's world matrix, not on the parent's place; a child
// already removed when attached is neither placed nor listed, even once it is brought back.
TEST_F(object_children_test, UpdateFollowsTheNodeAndARemovedChildIsNotAttached) {
  parent_object_c& ship = parent();
  object_children_c children(&ship);
  game_object_c* gun = manager.spawnObject("gun", "units/gun.lua", nullptr);
  children.attach(gun, "turret");
  mat4x3_c at;
  at.setIdentity();
  at.getTranslation() = vec3_c(0, 5, 3);
  // The ship goes to (0, 5, 3) and the node to (100, 0, 50), so a child that followed the parent
  // instead of the node would fail the check.
  ship.setTransformation(at);
  at.getTranslation() = vec3_c(100, 0, 50);
  turret->setLocalTransformation(at, true, true);
  children.update();
  EXPECT_TRUE(gun->getPosition() == vec3_c(100, 0, 50)) << gun->getPosition().x << " " << gun->getPosition().y;

  game_object_c* spare = manager.spawnObject("spare", "units/gun.lua", nullptr);
  const vec3_c aside(7, 7, 7);
  spare->setPosition(aside);
  spare->kill();
  children.attach(spare, "");
  EXPECT_TRUE(spare->getPosition() == aside);
  // Without the respawn, getAlive() would leave the spare out merely for being killed. Alive
  // again, it can be missing only because it was never listed.
  spare->respawn("", nullptr, nullptr, nullptr, 0, -1.0f);
  children.update();
  EXPECT_TRUE(spare->getPosition() == aside);
  std::vector<game_object_c*> alive;
  children.getAlive(alive);
  EXPECT_EQ(std::vector<game_object_c*>{gun}, alive);
}
