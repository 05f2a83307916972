// The object base: defaults, construction from script globals and from the saved record, links,
// registration in the manager's uid map, respawn, genealogy and object messages.

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <stdexcept>

#include "game/objects/core/object_manager.h"
#include "tests/game/objects/fakes.h"

namespace {

// Runs _text as a Lua chunk and hands back the script with its globals set, for an object
// constructor or readPilotProfileKeys to read. The caller owns the result. The path given to load
// matters: an object made from this script reports it through getScriptFile and writes it into its
// saved record.
std::unique_ptr<script_c> runScript(const std::string& _text)
{
  auto script = std::make_unique<script_c>();
  script->load("objects/thing.lua", nullptr, _text.c_str());
  // Running the chunk is what assigns its globals, so this has to come before an object reads
  // them.
  script->call(nullptr, 0);
  return script;
}

// Two sides are friends when their product is above 0, enemies below: the relation is the sign of
// that product, also for sides whose product an int does not hold.
TEST(game_object_test, TheSideRelationIsTheSignOfTheProduct) {
  struct row_s {
    int a, b, relation;
  };
  // The large rows catch a product taken in 32 bits: 65536 * 65536 is 2^32, whose low 32 bits are
  // 0, so friends would look neutral. INT_MIN * INT_MIN is 2^62, which still fits a signed 64-bit
  // product.
  const row_s rows[] = {{1, 1, 1},         {-1, 1, -1},           {0, 5, 0},
                        {-3, -4, 1},       {65536, 65536, 1},     {65536, -65536, -1},
                        {INT_MAX, INT_MAX, 1}, {INT_MIN, INT_MAX, -1}, {INT_MIN, INT_MIN, 1},
                        {INT_MIN, 0, 0}};
  for (const row_s& r : rows) {
    EXPECT_EQ(game_object_c::sideRelation(r.a, r.b), r.relation) << r.a << ' ' << r.b;
    // The relation must not depend on which side asks, so the swapped pair has to give the same
    // sign.
    EXPECT_EQ(game_object_c::sideRelation(r.b, r.a), r.relation) << r.b << ' ' << r.a;
  }
}

// An object without a script and one with an empty script do not get the same defaults: the fire
// cone is 0.8 in the first case and 0 in the second, while the energy is 10 in both.
TEST(game_object_test, DefaultsWithoutScriptAndWithAnEmptyOne) {
  object_manager_c manager;
  test_object_c plain(10, OBJ_BUILDING, "tower", nullptr, nullptr, 0, &manager);
  EXPECT_EQ(10.0f, plain.getEnergy());
  EXPECT_EQ(10.0f, plain.getMaxEnergy());
  EXPECT_EQ(1.0f, plain.getNormalizedEnergy());
  EXPECT_FLOAT_EQ(0.8f, plain.getFireCone());
  EXPECT_EQ(1.0f, plain.getCollisionImmunity());
  EXPECT_EQ(2.0f, plain.getCollisionMinimalSpeed());
  EXPECT_EQ(-1, plain.getPilotID());
  // 101 lies above the 20 percent steps that pilot hits report, so the first hit on a fresh pilot
  // counts as a new step.
  EXPECT_EQ(101, plain.getLastPilotHitLevel());
  EXPECT_EQ(0u, plain.getCategory());
  EXPECT_EQ(0, plain.getIFF());
  EXPECT_EQ(1u, plain.getMaxGenealogy());
  // -1 stands for no owner; a saved record carries it as 65535.
  EXPECT_EQ(-1, plain.getOwnerID());
  EXPECT_EQ("tower", plain.getName());
  EXPECT_TRUE(plain.getTransformation() == mat4x3_c(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0));

  auto empty = runScript("");
  test_object_c scripted(11, OBJ_BUILDING, nullptr, empty.get(), nullptr, 0, &manager);
  EXPECT_EQ(0.0f, scripted.getFireCone());  // "max_fire_range" defaults to 0
  EXPECT_EQ(10.0f, scripted.getEnergy());
  EXPECT_EQ("objects/thing.lua", scripted.getScriptFile());
  EXPECT_EQ("", scripted.getName());
}

TEST(game_object_test, ScriptEnergyAndStartGlobals) {
  object_manager_c manager;
  // The current energy is limited to the maximum, so 80 of 50 becomes 50. A tiny remainder such as
  // 1e-8 becomes exactly 0 instead of leaving an object barely alive. A missing current_energy
  // means full energy, and 20 of 50 gives the share 0.4.
  const struct {
    const char* text;
    float energy, normalized;
  } energies[] = {
      {"energy = 50 current_energy = 80", 50, 1},
      {"energy = 50 current_energy = 1e-8", 0, 0},
      {"energy = 50 current_energy = 20", 20, 0.4f},
      {"energy = 50", 50, 1},
  };
  // A manager refuses a uid it already holds, so the counter runs on through the whole test, also
  // for the objects made after the loop.
  uint32_t uid = 10;
  for (const auto& row : energies) {
    auto script = runScript(row.text);
    test_object_c object(uid++, OBJ_VEHICLE, nullptr, script.get(), nullptr, 0, &manager);
    EXPECT_EQ(row.energy, object.getEnergy()) << row.text;
    EXPECT_FLOAT_EQ(row.normalized, object.getNormalizedEnergy()) << row.text;
  }

  // Two of the three orientation rows: the rotation is used; all three: the rows.
  auto two = runScript(
      "start_orientation_x = {0, 0, -1} start_orientation_y = {0, 1, 0} start_rotation = {90, 0, 0}\n"
      "start_position = {1, 2} iff = -3.7 category = 6 immortal = 1 max_genealogy = 4 points_worth = 25\n"
      "start_linear_velocity = {3, 4, 0} detailed_category = 'tank'");
  // This script also covers loose values: the missing third number of start_position reads as 0,
  // iff -3.7 is cut towards zero to -3 where rounding down would give -4, and the number 1 counts
  // as true for immortal.
  test_object_c turned(uid++, OBJ_VEHICLE, nullptr, two.get(), nullptr, 0, &manager);
  const mat3x3_c& m = turned.getOrientation();
  // The cosine of a quarter turn is not exactly 0 in floating point, hence the tolerance.
  EXPECT_NEAR(0.0f, m.a, 1e-6);
  EXPECT_NEAR(-1.0f, m.c, 1e-6);  // right axis of a 90-degree heading
  EXPECT_NEAR(1.0f, m.i, 1e-6);   // forward along +x
  EXPECT_TRUE(turned.getPosition() == vec3_c(1, 2, 0));
  EXPECT_EQ(-3, turned.getIFF());
  EXPECT_EQ(6u, turned.getCategory());
  EXPECT_TRUE(turned.isImmortal());
  EXPECT_EQ(4u, turned.getMaxGenealogy());
  EXPECT_EQ(25u, turned.getPointsWorth());
  // The speed is derived from the start velocity: the length of (3, 4, 0) is 5.
  EXPECT_EQ(5.0f, turned.getLinearSpeed());
  EXPECT_EQ("tank", turned.getDetailedCategory());

  auto three = runScript(
      "start_orientation_x = {0, 0, -1} start_orientation_y = {0, 1, 0} start_orientation_z = {1, 0, 0}"
      " start_rotation = {0, 45, 0}");
  test_object_c rows(uid++, OBJ_VEHICLE, nullptr, three.get(), nullptr, 0, &manager);
  // With three rows present they are taken over as they stand, so the comparison can be exact. A
  // start_rotation that still had an effect would show up here as a 45-degree turn.
  EXPECT_TRUE(rows.getOrientation() == mat3x3_c(0, 0, -1, 0, 1, 0, 1, 0, 0));
}

// Saves an object, builds a copy from that text in a second manager and saves the copy again.
// Equal texts show that reading loses nothing the record holds; the single checks after that cover
// values which two equal texts could both have wrong.
TEST(game_object_test, SavedRecordReproducesTheValuesAndTheLinks) {
  object_manager_c manager;
  test_object_c parent(20, OBJ_JET_PLANE, "lead", nullptr, nullptr, 0, &manager);
  test_object_c other(21, OBJ_JET_PLANE, "wing", nullptr, nullptr, 0, &manager);
  // After the C++ and the Lua escapes the category is: say "hi" followed by one backslash. The
  // record keeps strings in quotes, so quotes and backslashes inside them must survive the trip,
  // as must the line break in the name below.
  auto script = runScript(
      "energy = 200 current_energy = 150 category = 9 iff = -2 immortal = true points_worth = 7"
      " max_fire_range = 0.9 max_genealogy = 3 detailed_category = 'say \"hi\"\\\\'"
      " start_position = {1.5, -2, 1e-9} start_linear_velocity = {0, 3, 4} start_angular_velocity = {0.5, 0, 0}"
      " start_rotation = {30, 10, 5}");
  test_object_c original(22, OBJ_MISSILE, "mis\nsile", script.get(), nullptr, 0, &manager);
  original.setOwnerID(-1);
  original.setPilotID(3);
  original.setFragile(true);
  original.setRamDamage(12.5f);
  original.setLastCollisionDamageTime(12345.678);
  original.setPrevPosition(vec3_c(4, 5, 6));
  original.setParent(&parent);
  original.setNotCollidingObject(&other);

  std::stringstream record;
  // The state goes first and the links after it in the same stream. Reading has to keep this
  // order: the constructor consumes the state and leaves the stream where loadLinks goes on.
  original.saveState(record, 0);
  original.saveLinks(record, 0);
  const std::string text = record.str();

  // A second manager lets the copies carry the same uids as the originals. They must match,
  // because links are saved as uids and looked up in the manager of the reading object.
  object_manager_c target;
  // The link targets have to be registered before loadLinks runs, or their uids would be unknown
  // and give no link.
  test_object_c parentCopy(20, OBJ_JET_PLANE, "lead", nullptr, nullptr, 0, &target);
  test_object_c otherCopy(21, OBJ_JET_PLANE, "wing", nullptr, nullptr, 0, &target);
  test_object_c copy(22, OBJ_MISSILE, nullptr, nullptr, &record, 0, &target);
  copy.loadLinks(record, 0);
  std::stringstream again;
  copy.saveState(again, 0);
  copy.saveLinks(again, 0);
  // The first save already shortened some values, 12345.678 to 12345.7 and 1e-9 to 0. Saving the
  // shortened values again must not change them further, which is why the texts can be compared
  // whole.
  EXPECT_EQ(text, again.str());

  EXPECT_EQ("mis\nsile", copy.getName());
  EXPECT_EQ("say \"hi\"\\", copy.getDetailedCategory());
  EXPECT_EQ("objects/thing.lua", copy.getScriptFile());
  EXPECT_EQ(-1, copy.getOwnerID());
  EXPECT_EQ(150.0f, copy.getEnergy());
  EXPECT_TRUE(copy.isFragile());
  EXPECT_TRUE(copy.isImmortal());
  EXPECT_EQ(-2, copy.getIFF());
  EXPECT_EQ(0.0f, copy.getPosition().z);  // tiny values are saved as 0
  EXPECT_DOUBLE_EQ(12345.7, copy.getLastCollisionDamageTime());
  // The link must lead to the object in the new manager, not to the parent of the original, which
  // still exists under the same uid.
  EXPECT_EQ(&parentCopy, copy.getParent());
  EXPECT_EQ(&otherCopy, copy.getNotCollidingObject());
}

// A record written out by hand, value by value, in the order stored saves carry them.
class sized_object_c : public test_object_c {
public:
  using test_object_c::test_object_c;
  using game_object_c::setBlastRadius;
  using game_object_c::setCollisionValues;
  using game_object_c::setModelSize;
};

// Pins the layout of the record in both directions, reading and writing. A round trip alone would
// not notice two values swapped in both the reader and the writer, but older saves would then load
// wrongly.
TEST(game_object_test, RecordOrderOfTheThirtyTwoValues) {
  // Values are separated by spaces and strings stand in quotes. The mission name is a count
  // followed by that many character codes, here 2 and then 72 and 1081. The transformation is
  // written as four rows of four: three axes each closed by 0, then the position closed by 1.
  const std::string record =
      "9 "                                      // category
      "\"objects/jet.lua\" "                    // script file
      "\"red 1\" "                              // name
      "2 72 1081  "                             // mission name
      "\"fighter\" "                            // detailed category
      "1 0 0 0 0 1 0 0 0 0 1 0 100 200 300 1 "  // transformation
      "0 3 4 "                                  // linear velocity
      "5 "                                      // linear speed
      "0.5 0 0 "                                // angular velocity
      "0 "                                      // killed
      "1 "                                      // immortal
      "-2 "                                     // iff
      "12.5 "                                   // extent
      "10 4 12.5 "                              // model size
      "200 "                                    // energy maximum
      "150 "                                    // energy
      "0.75 "                                   // normalised energy
      "0.25 "                                   // collision immunity
      "3 "                                      // collision minimal speed
      "7 "                                      // ram damage
      "40 "                                     // blast radius
      "1 "                                      // fragile
      "12.5 "                                   // last collision damage time
      "13.5 "                                   // last collision effect time
      "1 2 3 "                                  // previous linear velocity
      "4 5 6 "                                  // previous position
      "65535 "                                  // owner id
      "25 "                                     // points worth
      "0.9 "                                    // fire cone
      "3 "                                      // pilot id
      "2 "                                      // maximum genealogy
      "60 ";                                    // last pilot-hit level

  object_manager_c manager;
  std::istringstream in(record);
  // The uid and the type are not part of the record and come from the arguments; the name is
  // passed as null and comes from the record.
  sized_object_c read(10, OBJ_JET_PLANE, nullptr, nullptr, &in, 0, &manager);
  EXPECT_EQ(9u, read.getCategory());
  EXPECT_EQ("objects/jet.lua", read.getScriptFile());
  EXPECT_EQ("red 1", read.getName());
  EXPECT_EQ((std::u16string{72, 1081}), read.getMissionName());
  EXPECT_EQ("fighter", read.getDetailedCategory());
  EXPECT_TRUE(read.getPosition() == vec3_c(100, 200, 300));
  EXPECT_TRUE(read.getLinearVelocity() == vec3_c(0, 3, 4));
  EXPECT_EQ(5.0f, read.getLinearSpeed());
  EXPECT_TRUE(read.getAngularVelocity() == vec3_c(0.5f, 0, 0));
  EXPECT_FALSE(read.isKilled());
  EXPECT_TRUE(read.isImmortal());
  EXPECT_EQ(-2, read.getIFF());
  EXPECT_EQ(12.5f, read.getExtent());
  EXPECT_TRUE(read.getModelSize() == vec3_c(10, 4, 12.5f));
  EXPECT_EQ(200.0f, read.getMaxEnergy());
  EXPECT_EQ(150.0f, read.getEnergy());
  // 150 of 200 is 0.75, so the values in the record agree with each other; a record edited by hand
  // should keep it so.
  EXPECT_EQ(0.75f, read.getNormalizedEnergy());
  EXPECT_EQ(0.25f, read.getCollisionImmunity());
  EXPECT_EQ(3.0f, read.getCollisionMinimalSpeed());
  EXPECT_EQ(7.0f, read.getRamDamage());
  EXPECT_EQ(40.0f, read.getBlastRadius());
  EXPECT_TRUE(read.isFragile());
  EXPECT_EQ(12.5, read.getLastCollisionDamageTime());
  EXPECT_EQ(13.5, read.getLastCollisionEffectTime());
  EXPECT_TRUE(read.getPrevLinearVelocity() == vec3_c(1, 2, 3));
  EXPECT_TRUE(read.getPrevPosition() == vec3_c(4, 5, 6));
  // 65535 is -1 in 16 bits, so no owner comes back as -1 and not as a large uid.
  EXPECT_EQ(-1, read.getOwnerID());
  EXPECT_EQ(25u, read.getPointsWorth());
  EXPECT_FLOAT_EQ(0.9f, read.getFireCone());
  EXPECT_EQ(3, read.getPilotID());
  EXPECT_EQ(2u, read.getMaxGenealogy());
  EXPECT_EQ(60, read.getLastPilotHitLevel());

  // The same values set on a fresh object are written in the same order.
  auto script = runScript(
      "category = 9 script_file = 'objects/jet.lua' detailed_category = 'fighter' energy = 200 current_energy = 150"
      " immortal = true points_worth = 25 max_fire_range = 0.9 max_genealogy = 2 iff = -2"
      " start_position = {100, 200, 300} start_linear_velocity = {0, 3, 4} start_angular_velocity = {0.5, 0, 0}");
  // The script_file global takes the place of the path the script was loaded from: the record is
  // expected to name objects/jet.lua and not objects/thing.lua.
  sized_object_c scripted(12, OBJ_JET_PLANE, "red 1", script.get(), nullptr, 0, &manager);
  // The second argument is the extent, which the record holds just before the model size.
  scripted.setModelSize(vec3_c(10, 4, 12.5f), 12.5f);
  scripted.setCollisionValues(0.25f, 3.0f);
  scripted.setRamDamage(7);
  scripted.setBlastRadius(40);
  scripted.setFragile(true);
  scripted.setLastCollisionDamageTime(12.5);
  scripted.setLastCollisionEffectTime(13.5);
  scripted.setPrevLinearVelocity(vec3_c(1, 2, 3));
  scripted.setPrevPosition(vec3_c(4, 5, 6));
  scripted.setPilotID(3);
  std::ostringstream written;
  scripted.saveState(written, 0);
  std::string expected = record;
  // The count 0 stands with no codes after it. The search text ends with one of the two spaces in
  // the record, so the second one stays as the separator before the next string.
  expected.replace(expected.find("2 72 1081 "), 10, "0 ");  // no application: no mission name
  // The spaces around 60 keep the search from matching digits inside a longer number.
  expected.replace(expected.find(" 60 "), 4, " 101 ");     // never hit
  EXPECT_EQ(expected, written.str());
}

// Saving and loading judge dead objects differently. Saving writes 0 for a not-colliding object
// that has no energy, yet keeps the uid of a killed parent. Loading drops a killed object in
// either place but accepts one without energy.
TEST(game_object_test, LinksOfDeadObjects) {
  object_manager_c manager;
  test_object_c parent(30, OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &manager);
  test_object_c other(31, OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &manager);
  test_object_c child(32, OBJ_MISSILE, nullptr, nullptr, nullptr, 0, &manager);
  child.setParent(&parent);
  child.setNotCollidingObject(&other);
  other.setEnergy(0, 0);
  parent.kill();
  std::ostringstream links;
  child.saveLinks(links, 0);
  // The not-colliding object comes first and the parent second. Here the first is 0 because that
  // object has no energy, while the killed parent is still written as 30.
  EXPECT_EQ("0 30 ", links.str());

  // A killed, unknown or zero uid gives no link; an object without energy is still linked.
  const struct {
    const char* links;
    game_object_c *other, *parent;
  } rows[] = {{"30 99", nullptr, nullptr}, {"99 30", nullptr, nullptr}, {"0 0", nullptr, nullptr},
              {"31 31", &other, &other}};
  for (const auto& row : rows) {
    std::istringstream in(row.links);
    // The same child is loaded again for each row, so a uid that gives no link must also clear the
    // link set before it. Otherwise the first row would still show the parent from setParent.
    child.loadLinks(in, 0);
    EXPECT_EQ(row.parent, child.getParent()) << row.links;
    EXPECT_EQ(row.other, child.getNotCollidingObject()) << row.links;
    EXPECT_EQ(row.parent != nullptr, child.isChild()) << row.links;
  }
}

TEST(game_object_test, LinksFollowPooledObjectsUntilTheyAreDeleted) {
  // A missile whose launcher was shot down and pooled keeps it as parent and as the object it
  // does not collide with: the genealogy still names the launcher's family.
  object_manager_c manager;
  auto* carrier = new test_object_c(10, OBJ_BOAT, nullptr, nullptr, nullptr, 0, &manager);
  auto* launcher = new test_object_c(11, OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &manager);
  auto* missile = new test_object_c(12, OBJ_MISSILE, nullptr, nullptr, nullptr, 0, &manager);
  auto profile = runScript("max_genealogy = 2");
  // The limit on the ancestors is raised after construction, through the profile keys, since the
  // default of 1 would end the line at the launcher.
  missile->readPilotProfileKeys(*profile);
  launcher->setParent(carrier);
  missile->setParent(launcher);
  missile->setNotCollidingObject(launcher);
  launcher->kill();
  // The tick takes the killed launcher out of the uid map, while the object itself stays in
  // memory.
  manager.tick(0, 0);
  // The checks below mean something only once the launcher can no longer be found by its uid, so
  // the test stops here if it can.
  ASSERT_EQ(nullptr, manager.findRegistered(11));
  EXPECT_EQ(launcher, missile->getParent());
  EXPECT_EQ(launcher, missile->getNotCollidingObject());
  std::vector<game_object_c*> line;
  missile->getGenealogy(line);
  // A limit of 2 counts the ancestors and not the object itself, so the line has three entries,
  // starting with the missile.
  EXPECT_EQ((std::vector<game_object_c*>{missile, launcher, carrier}), line);

  // Deleted: the link gives nothing.
  delete launcher;
  // The missile is not told about the deletion here, so the link itself has to notice that its
  // target is gone rather than return a dangling pointer.
  EXPECT_EQ(nullptr, missile->getParent());
  // Being a child outlasts the parent object: isChild stays true although getParent gives null.
  // Code that needs the parent must therefore test the pointer and not isChild.
  EXPECT_TRUE(missile->isChild());
}

TEST(game_object_test, DamagedRecordsAreRefusedAndLeaveNoUid) {
  object_manager_c manager;
  test_object_c good(40, OBJ_BUILDING, "a", nullptr, nullptr, 0, &manager);
  std::stringstream record;
  good.saveState(record, 0);
  const std::string text = record.str();
  // The record ends in the level 101 and a space, so taking off four characters removes exactly
  // the last value. The other cuts leave nothing at all, the first few characters, or half the
  // text.
  for (size_t cut : {size_t(0), size_t(5), text.size() / 2, text.size() - 4}) {
    std::istringstream in(text.substr(0, cut));
    EXPECT_THROW(test_object_c(41, OBJ_BUILDING, nullptr, nullptr, &in, 0, &manager), std::runtime_error) << cut;
    // A constructor that throws must not leave its uid behind, or the map would point at an object
    // that does not exist.
    EXPECT_EQ(nullptr, manager.findRegistered(41)) << cut;
  }
}

// Fails after the base constructor has finished. C++ then runs the destructor of the base but not
// that of the derived class, so it is the base that has to undo the registration.
class throwing_object_c : public game_object_c {
public:
  throwing_object_c(uint32_t _uid, object_manager_c* _manager)
      : game_object_c(_uid, OBJ_VEHICLE, nullptr, nullptr, nullptr, 0, _manager)
  {
    throw std::runtime_error("no model");
  }
};

TEST(game_object_test, ExistingUidIsRefusedAndTheFirstStays) {
  object_manager_c manager;
  test_object_c first(50, OBJ_BUILDING, "first", nullptr, nullptr, 0, &manager);
  try {
    // The refused object must not disturb the entry of the first one while it is being taken
    // apart, which the lookup after the catch checks.
    test_object_c second(50, OBJ_BUILDING, "second", nullptr, nullptr, 0, &manager);
    FAIL() << "a second object with the uid was made";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ("Attempt to create object with existing 'uid'", error.what());
  }
  EXPECT_EQ(&first, manager.getObject(50));

  EXPECT_THROW(throwing_object_c(51, &manager), std::runtime_error);
  EXPECT_EQ(nullptr, manager.findRegistered(51));
  // The list of objects is checked as well as the uid map: neither failed construction may leave
  // an entry in it.
  EXPECT_EQ(1u, manager.getObjects().size());
}

TEST(game_object_test, RespawnOnlyBringsBackKilledObjects) {
  object_manager_c manager;
  test_object_c object(60, OBJ_BUILDING, "old", nullptr, nullptr, 0, &manager);
  object.setIFF(2);
  const vec3_c place(5, 6, 7);
  // The object is alive, so the whole call is without effect: name, side and energy stay as they
  // were.
  object.respawn("new", &place, nullptr, nullptr, -1, 3.0f);
  EXPECT_EQ("old", object.getName());
  EXPECT_EQ(2, object.getIFF());
  EXPECT_EQ(10.0f, object.getEnergy());

  // From here on the object is given links, times, previous movement and spin, so that a respawn
  // which forgets to reset one of them is caught.
  test_object_c other(61, OBJ_BUILDING, nullptr, nullptr, nullptr, 0, &manager);
  object.setParent(&other);
  object.setNotCollidingObject(&other);
  object.setLastCollisionEffectTime(5.0);
  object.setPrevLinearVelocity(vec3_c(1, 2, 3));
  object.setPrevPosition(vec3_c(4, 5, 6));
  object.setAngularVelocity(vec3_c(0, 1, 0));
  object.kill();
  // Set after the kill, so it is the respawn that has to clear it.
  object.setLastCollisionDamageTime(4.0);
  const vec3_c speed(0, 0, 2);
  // The heading is in radians, pi / 2 for a quarter turn, unlike start_rotation in scripts, which
  // is in degrees.
  const hpb_c heading(1.5707964f, 0, 0);
  object.respawn("", &place, nullptr, &heading, -1, 3.0f, &speed);
  EXPECT_FALSE(object.isKilled());
  EXPECT_EQ("old", object.getName());  // an empty name keeps the old one
  EXPECT_TRUE(object.getPosition() == place);
  EXPECT_NEAR(1.0f, object.getOrientation().i, 1e-6);
  EXPECT_EQ(-1, object.getIFF());
  // The energy given to respawn is used as it is, 3 of the maximum of 10, and is not filled up.
  EXPECT_EQ(3.0f, object.getEnergy());
  EXPECT_EQ(2.0f, object.getLinearSpeed());
  EXPECT_EQ(0.0, object.getLastCollisionDamageTime());
  EXPECT_EQ(0.0, object.getLastCollisionEffectTime());
  EXPECT_TRUE(object.getPrevLinearVelocity() == vec3_c(0, 0, 0));
  EXPECT_TRUE(object.getPrevPosition() == vec3_c(0, 0, 0));
  EXPECT_TRUE(object.getAngularVelocity() == vec3_c(0, 0, 0));
  EXPECT_FALSE(object.isChild());
  EXPECT_EQ(nullptr, object.getNotCollidingObject());
}

// The limit used is that of the object asked, not of its ancestors: child and parent both have 1,
// so each line holds the object itself and one more. The grandparent is missing from the line of
// the child although the chain reaches it.
TEST(game_object_test, GenealogyAndMessages) {
  object_manager_c manager;
  test_object_c grand(70, OBJ_BOAT, nullptr, nullptr, nullptr, 0, &manager);
  test_object_c parent(71, OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &manager);
  auto script = runScript("max_genealogy = 1");
  test_object_c child(72, OBJ_MISSILE, nullptr, script.get(), nullptr, 0, &manager);
  parent.setParent(&grand);
  child.setParent(&parent);
  std::vector<game_object_c*> line;
  child.getGenealogy(line);
  EXPECT_EQ((std::vector<game_object_c*>{&child, &parent}), line);
  line.clear();
  parent.getGenealogy(line);
  EXPECT_EQ((std::vector<game_object_c*>{&parent, &grand}), line);

  EXPECT_EQ(0, game_object_c::sendObjectMessage(&child, 107, 0, nullptr));
  // A null receiver is allowed and gives 0, so callers need not test for it.
  EXPECT_EQ(0, game_object_c::sendObjectMessage(nullptr, 107, 0, nullptr));
  // Two ways of being dead are covered: no energy without a kill, and a kill. Neither object may
  // receive the message, so both lists stay empty.
  parent.setEnergy(0, 0);
  game_object_c::sendObjectMessage(&parent, 50, 0, nullptr);
  grand.kill();
  game_object_c::sendObjectMessage(&grand, 50, 0, nullptr);
  EXPECT_EQ(std::vector<int>{107}, child.messages);
  EXPECT_TRUE(parent.messages.empty());
  EXPECT_TRUE(grand.messages.empty());
}

TEST(game_object_test, PilotProfileKeysKeepWhatTheProfileLeavesOut) {
  object_manager_c manager;
  test_object_c jet(80, OBJ_JET_PLANE, "red1", nullptr, nullptr, 0, &manager);
  jet.setDetailedCategory("fighter");
  // The profile names the fire cone max_fire_angle, while the constructor reads it from
  // max_fire_range. The name is a number here on purpose, and points_worth is left out.
  auto profile = runScript("detailed_category = 'ace' max_fire_angle = 0.95 max_genealogy = 2 name = 7");
  jet.readPilotProfileKeys(*profile);
  EXPECT_EQ("red1", jet.getName());  // a number is not a name
  EXPECT_EQ("ace", jet.getDetailedCategory());
  EXPECT_FLOAT_EQ(0.95f, jet.getFireCone());
  EXPECT_EQ(2u, jet.getMaxGenealogy());
  EXPECT_EQ(0u, jet.getPointsWorth());
  // Without an application the mission name stays as it is; id 0 empties it.
  jet.setMissionName(0);
  EXPECT_TRUE(jet.getMissionName().empty());
}

}  // namespace

// A script without "max_genealogy" gives 1, so a line of three stops after the parent; respawn
// with energy -1 keeps the energy the object has.
TEST(game_object_test, ScriptGenealogyDefaultAndRespawnKeepingEnergy) {
  object_manager_c manager;
  test_object_c grand(80, OBJ_BOAT, nullptr, nullptr, nullptr, 0, &manager);
  test_object_c parent(81, OBJ_JET_PLANE, nullptr, nullptr, nullptr, 0, &manager);
  auto empty = runScript("");
  test_object_c child(82, OBJ_MISSILE, nullptr, empty.get(), nullptr, 0, &manager);
  // Unlike the fire cone, this default is the same with and without a script.
  EXPECT_EQ(1u, child.getMaxGenealogy());
  parent.setParent(&grand);
  child.setParent(&parent);
  std::vector<game_object_c*> line;
  child.getGenealogy(line);
  EXPECT_EQ((std::vector<game_object_c*>{&child, &parent}), line);

  test_object_c unit(83, OBJ_BUILDING, nullptr, nullptr, nullptr, 0, &manager);
  // Leaves 4 of 10, so that keeping the energy can be told apart from refilling it.
  unit.setEnergy(4.0f, 0.0f);
  unit.setLinearVelocity(vec3_c(3, 0, 4));
  unit.setAngularVelocity(vec3_c(0, 1, 0));
  unit.kill();
  // A negative energy means keep what is there, so it must not be passed on to setEnergy, which
  // would set the energy to 0.
  unit.respawn("", nullptr, nullptr, nullptr, 0, -1.0f);
  EXPECT_FALSE(unit.isKilled());
  EXPECT_EQ(4.0f, unit.getEnergy());
  // Without velocities given it comes back at rest.
  EXPECT_TRUE(unit.getLinearVelocity() == vec3_c(0, 0, 0));
  EXPECT_TRUE(unit.getAngularVelocity() == vec3_c(0, 0, 0));
}
