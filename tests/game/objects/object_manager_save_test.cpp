// The object manager's save stream "gom.txt": the uid counter, object records and their links,
// groups, generators and their entries, network images and the load's errors.

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

#include "foundation/save/save_archive.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "tests/foundation/save/loaded_archive.h"
#include "tests/game/objects/fakes.h"

namespace {
namespace object_manager_save {

// The generator's radius comes from max_camera_distance, so an entry spawns only with the camera
// less than 100 away. The generator test below also compares this text byte for byte with what the
// stream carries and with what comes back.
constexpr const char* TANK = "type = 'gen_c' max_camera_distance = 100 energy = 50";

// Groups that write one word of their own and read it back.
class saved_convoy_c : public convoy_c {
public:
  explicit saved_convoy_c(int _id) : id(_id) {}
  // The trailing space is part of the saved text: it shows up before the newline in the expected
  // "CONV 1 ".
  void save(std::ostream& _out, int) const override { _out << id << ' '; }
  int id;
};
class saved_formation_c : public formation_c {
public:
  explicit saved_formation_c(bool _rigid) : rigid(_rigid) {}
  bool isRigid() const override { return rigid; }
  // A bool streams as 1 or 0 by default, the form that loadFormation's >> reads back.
  void save(std::ostream& _out, int) const override { _out << rigid << ' '; }
  bool rigid;
};
class saved_groups_c : public object_group_factory_c {
public:
  // Numbers the convoys in order of creation, so two of them can be told apart in the stream;
  // loading takes the id from the stream and leaves this counter alone.
  int nextConvoy = 1;
  std::unique_ptr<convoy_c> createConvoy() override { return std::make_unique<saved_convoy_c>(nextConvoy++); }
  std::unique_ptr<formation_c> createFormation(bool _rigid) override
  {
    return std::make_unique<saved_formation_c>(_rigid);
  }
  // Must consume exactly the one word that saved_convoy_c::save wrote, since the manager goes on
  // reading its records from the same stream.
  std::unique_ptr<convoy_c> loadConvoy(std::istream& _in, int, const object_manager_c&) override
  {
    int id = 0;
    _in >> id;
    return std::make_unique<saved_convoy_c>(id);
  }
  std::unique_ptr<formation_c> loadFormation(std::istream& _in, int, const object_manager_c&) override
  {
    bool rigid = false;
    _in >> rigid;
    return std::make_unique<saved_formation_c>(rigid);
  }
};

// Saves from one manager and loads into another with its own level and group factory, so whatever
// is found in the second one can only have come through the stream.
class object_manager_save_test : public ::testing::Test {
protected:
  void SetUp() override
  {
    // The type registry is shared by all tests, so it is emptied before and after each one.
    resetObjectTypesForTests();
    registerObjectType("building_c", OBJ_BUILDING, makeGameObject<test_object_c>);
    registerObjectType("gen_c", OBJ_VEHICLE, makeGameObject<test_object_c>);
    level.hasBox = true;
    level.boxMin = vec3_c(-500, 0, -500);
    level.boxMax = vec3_c(2000, 0, 1500);
    // The second level needs the same box: generator entries outside the box are dropped, and with
    // them the ones that should come back.
    loadedLevel.hasBox = true;
    loadedLevel.boxMin = level.boxMin;
    loadedLevel.boxMax = level.boxMax;
  }
  void TearDown() override
  {
    // Both managers drop their objects while the types those were made from are still registered.
    manager.clear();
    loaded.clear();
    resetObjectTypesForTests();
  }
  game_object_c* building(const char* _name, float _x)
  {
    const vec3_c at(_x, 0, 0);
    return manager.spawnObject(_name, "units/house.lua", "type = 'building_c' energy = 30", &at);
  }
  // Saving is not free of side effects: it moves the manager's uid counter on, so two calls give
  // different NOUID lines.
  std::string save(int _flags = 0)
  {
    std::ostringstream out;
    manager.save(out, _flags);
    return out.str();
  }
  // Loads _text as the "gom.txt" of an archive into the second manager.
  void load(const std::string& _text, int _flags = 0)
  {
    save_archive_c archive;
    archive.setText(object_manager_c::GOM_STREAM, _text);
    loaded.load(*loadedCopy(archive), _flags);
  }
  // A final newline yields no extra empty line, so index 0 is the NOUID line and index 1 the first
  // record after it.
  static std::vector<std::string> lines(const std::string& _text)
  {
    std::vector<std::string> result;
    std::istringstream in(_text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }
  static std::vector<std::string> tags(const std::string& _text)
  {
    std::vector<std::string> result;
    // For a line without a space, find gives npos and substr keeps the whole line as the tag.
    for (const std::string& line : lines(_text)) result.push_back(line.substr(0, line.find(' ')));
    return result;
  }

  // Each level and factory is declared before the manager that holds its address, so it is built
  // earlier and destroyed later than that manager.
  recording_level_c level;
  saved_groups_c groups;
  object_manager_c manager{&level, &groups};
  recording_level_c loadedLevel;
  saved_groups_c loadedGroups;
  object_manager_c loaded{&loadedLevel, &loadedGroups};
};

TEST_F(object_manager_save_test, TheUidCounterMovesOnByTenAndANetworkImageByTenThousandMore) {
  manager.setNextUid(57);
  EXPECT_EQ("NOUID 67\n", save());
  game_object_c* next = building("after", 0);
  EXPECT_EQ(67u, next->getUID());

  manager.setNextUid(57);
  // The stream still says 67, while the live counter goes to 57 + 10 + 10000 = 10067.
  EXPECT_EQ("NOUID 67\n", save(game_object_c::NETWORK_FLAGS));
  EXPECT_EQ(57u + 10010u, manager.getNextUid());
}

TEST_F(object_manager_save_test, ObjectsComeBackWithTheirRecordsAndLinks) {
  level.boxMin = vec3_c(-5000, 0, -5000);
  game_object_c* a = building("a", 100);
  game_object_c* b = building("b", 200);
  game_object_c* gone = building("gone", 300);
  b->setParent(a);
  a->setNotCollidingObject(b);
  // The link is set while the target is alive; the kill and the tick that follow turn it into a
  // link to a pooled object.
  b->setNotCollidingObject(gone);
  gone->kill();
  manager.tick(0, 1);  // the killed building waits in the pool
  ASSERT_EQ(nullptr, manager.findRegistered(gone->getUID()));

  const std::string text = save();
  // Every OBJ line precedes the OBJ2 lines, so a link can name an object that stands later in the
  // stream, as a's link to b does.
  EXPECT_EQ((std::vector<std::string>{"NOUID", "OBJ", "OBJ", "OBJ2", "OBJ2"}), tags(text)) << text;
  EXPECT_EQ(std::string::npos, text.find("\"gone\""));

  load(text);
  EXPECT_EQ(manager.getNextUid(), loaded.getNextUid());
  game_object_c* a2 = loaded.getObject(a->getUID());
  game_object_c* b2 = loaded.getObject(b->getUID());
  ASSERT_NE(nullptr, a2);
  ASSERT_NE(nullptr, b2);
  EXPECT_EQ("b", b2->getName());
  EXPECT_FLOAT_EQ(200.0f, b2->getPosition().x);
  EXPECT_EQ(a2, b2->getParent());
  EXPECT_EQ(b2, a2->getNotCollidingObject());
  // The link to the pooled object was written as 0 (it is not alive) and loads as none.
  EXPECT_EQ(nullptr, b2->getNotCollidingObject());
  EXPECT_EQ(2u, loaded.getObjects().size());
}

TEST_F(object_manager_save_test, ALinkToAnObjectThatWasNotSavedLoadsAsNone) {
  level.boxMin = vec3_c(-5000, 0, -5000);
  game_object_c* a = building("a", 100);
  std::string text = save();
  // The parent names a uid that nothing in the stream makes.
  const std::string link = "OBJ2 " + std::to_string(a->getUID()) + " 0 0 ";
  // Without a match, find would return npos and the replace below would throw instead of testing
  // the load.
  ASSERT_NE(std::string::npos, text.find(link)) << text;
  text.replace(text.find(link), link.size(), "OBJ2 " + std::to_string(a->getUID()) + " 0 4444 ");
  load(text);
  EXPECT_EQ(nullptr, loaded.getObject(a->getUID())->getParent());
}

TEST_F(object_manager_save_test, TagsLoadInAnyCaseAndOtherWordsAreSkipped) {
  level.boxMin = vec3_c(-5000, 0, -5000);
  game_object_c* a = building("a", 100);
  game_object_c* b = building("b", 200);
  // Links that only an "obj2" line read as "OBJ2" brings back.
  b->setParent(a);
  a->setNotCollidingObject(b);
  std::string text = save();
  std::string lower;
  for (const std::string& line : lines(text)) {
    std::string tag = line.substr(0, line.find(' '));
    for (char& c : tag) c = static_cast<char>(std::tolower(c));
    // Only the tag is lowered, because names and script text in the rest of the line must stay as
    // written. "OBJ2 5 0 4" becomes "junk obj2 5 0 4".
    lower += "junk " + tag + line.substr(tag.size()) + "\n";
  }
  load(lower);
  EXPECT_EQ(manager.getNextUid(), loaded.getNextUid());
  EXPECT_EQ(2u, loaded.getObjects().size());
  game_object_c* a2 = loaded.getObject(a->getUID());
  game_object_c* b2 = loaded.getObject(b->getUID());
  ASSERT_TRUE(a2 && b2);
  EXPECT_EQ(a2, b2->getParent());
  EXPECT_EQ(b2, a2->getNotCollidingObject());
}

// A link's target may be missing and then loads as none, but the object that an OBJ2 line belongs
// to must exist and be alive, or the whole load fails.
TEST_F(object_manager_save_test, LinksOfAnUnknownOrKilledUidCannotBeLoaded) {
  level.boxMin = vec3_c(-5000, 0, -5000);
  game_object_c* a = building("a", 100);
  const std::string objLine = lines(save())[1] + "\n";
  const std::string uid = std::to_string(a->getUID());
  for (bool killed : {false, true}) {
    loaded.clear();
    load(objLine);
    if (killed) loaded.getObject(a->getUID())->kill();
    try {
      load("OBJ2 " + (killed ? uid : std::string("777")) + " 0 0\n");
      ADD_FAILURE() << killed;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ("Can't load game!", error.what()) << killed;
    }
  }
}

TEST_F(object_manager_save_test, GeneratorsWriteTheirEntriesAndComeBackOnlyWithEntries) {
  manager.addGeneratedObject("units/tank.lua", TANK, vec3_c(100, 0, 100), hpb_c(0.5f, 0, 0), -1, 40.0f);
  manager.addGeneratedObject("units/tank.lua", TANK, vec3_c(1500, 0, 200), hpb_c(0, 0, 0), 2, 25.0f);
  manager.tick(0, 1);  // the priming object goes to the pool
  // A generated object is written through its entry, never as an object record.
  level.hasCamera = true;
  // The camera stands on the first entry, which spawns; the second is about 1400 away, far beyond
  // the radius of 100, and stays unspawned.
  level.camera = vec3_c(100, 0, 100);
  manager.tick(0, 2);
  ASSERT_FALSE(manager.getObjects().empty());
  // A generator whose every entry lay outside the box has none.
  manager.addGenerator("units/empty.lua", std::unique_ptr<object_generator_c>(object_generator_c::create(
                                              &manager, "units/empty.lua", TANK, level.boxMin, level.boxMax)));

  const std::string text = save();
  // A GOI line names no script, so its place after a GOG line is what ties it to a generator.
  EXPECT_EQ((std::vector<std::string>{"NOUID", "GOG", "GOG", "GOI", "GOI"}), tags(text)) << text;
  EXPECT_EQ("GOG \"units/empty.lua\" \"type = 'gen_c' max_camera_distance = 100 energy = 50\"", lines(text)[1]);
  // Position, angles in degrees, iff and energy: the heading of 0.5 radians is written as 0.5 *
  // 180 / pi = 28.6479.
  EXPECT_EQ("GOI 100 0 100 28.6479 0 0 -1 40", lines(text)[3]);

  load(text);
  EXPECT_EQ(nullptr, loaded.getGenerator("units/empty.lua"));
  object_generator_c* back = loaded.getGenerator("units/tank.lua");
  ASSERT_NE(nullptr, back);
  int entries = 0;
  // The entries lie in different cells: with columns 833.33 wide from -500, x 100 falls in column
  // 0 and x 1500 in column floor(2000 / 833.33) = 2.
  for (const auto& cell : back->getCells())
    for (const auto& entry : cell) {
      ++entries;
      // The binding to a spawned object is not carried over, so even the entry that had spawned
      // comes back free to spawn again.
      EXPECT_EQ(0u, entry.object);
    }
  EXPECT_EQ(2, entries);
  EXPECT_EQ(TANK, back->getScriptText());
}

TEST_F(object_manager_save_test, ConvoysAndFormationsComeBackThroughTheFactory) {
  manager.createConvoy();
  manager.createConvoy();
  manager.createFormation(true);
  const std::string text = save();
  // The counter stood at 10 after the groups were made, and saving adds its usual 10.
  EXPECT_EQ("NOUID 20\nCONV 1 \nCONV 2 \nFORM 1 \n", text);
  load(text);
  ASSERT_EQ(1, loaded.getFormationCount());
  EXPECT_TRUE(loaded.getFormation(0)->isRigid());
}

TEST_F(object_manager_save_test, ANetworkImageRestoresOnlyTheUidCounter) {
  level.boxMin = vec3_c(-5000, 0, -5000);
  building("a", 100);
  manager.addGeneratedObject("units/tank.lua", TANK, vec3_c(100, 0, 100), hpb_c(0, 0, 0), -1, 40.0f);
  manager.createFormation(false);
  // Saved without the network flags so that every kind of record is in the text; the two checks
  // below make sure the load really has something to ignore.
  const std::string full = save();
  ASSERT_NE(std::string::npos, full.find("OBJ "));
  ASSERT_NE(std::string::npos, full.find("GOI "));
  // A forged image from a peer: records and a generator script that would run here.
  load(full + "GOG \"x.lua\" \"os.exit(1)\"\nGOI 0 0 0 0 0 0 1 1\n", game_object_c::NETWORK_FLAGS);
  EXPECT_EQ(manager.getNextUid(), loaded.getNextUid());
  EXPECT_TRUE(loaded.getObjects().empty());
  EXPECT_EQ(nullptr, loaded.getGenerator("units/tank.lua"));
  EXPECT_EQ(nullptr, loaded.getGenerator("x.lua"));
  EXPECT_EQ(0, loaded.getFormationCount());
}

TEST_F(object_manager_save_test, ATruncatedStreamEndsTheLoadAndAMissingStreamFails) {
  // The text breaks off inside the quoted script. The load returns without an error and the
  // counter read before the break stays in force.
  load("NOUID 300\nGOG \"units/tank.lua\" \"type");
  EXPECT_EQ(300u, loaded.getNextUid());
  save_archive_c empty;
  EXPECT_THROW(loaded.load(empty, 0), std::runtime_error);
}

TEST_F(object_manager_save_test, AnObjectKilledBeforeTheEndOfItsTickIsNotSaved)
{
  level.boxMin = vec3_c(-5000, 0, -5000);
  game_object_c* kept = building("kept", 100);
  game_object_c* killed = building("killed", 200);
  killed->kill();
  // Still registered, so the save has to leave it out by its killed state and not by its absence.
  ASSERT_NE(nullptr, manager.findRegistered(killed->getUID()));  // not yet in the pool
  const std::string text = save();
  EXPECT_EQ((std::vector<std::string>{"NOUID", "OBJ", "OBJ2"}), tags(text)) << text;
  EXPECT_EQ("OBJ2 " + std::to_string(kept->getUID()) + " 0 0 ", lines(text)[2]);
}

TEST_F(object_manager_save_test, AUidCounterWithoutItsValueKeepsTheCounter)
{
  loaded.setNextUid(300);
  load("NOUID");
  EXPECT_EQ(300u, loaded.getNextUid());
  // A failed >> into a number stores 0, so taking the value without checking the read would
  // restart the counter at 0 and hand out uids already in use.
  load("NOUID x");
  EXPECT_EQ(300u, loaded.getNextUid());
}

}  // namespace object_manager_save
}  // namespace
