// The weapon library: the two tables read from the level's data script, the ammunition key by
// difficulty, the values taken from each projectile's script and the lookups.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "foundation/script/script.h"
#include "game/objects/weapons/weapon_library.h"
#include "tests/foundation/fs/memory_fs.h"

namespace {

// Makes an in-memory file system current, so that the projectile scripts a weapon table names are
// read from fs.files. The previous one is put back after each test, because fs ends with the
// fixture.
class weapon_library_fixture : public ::testing::Test {
protected:
  memory_fs_c fs;
  vfs_c* previousFs = nullptr;
  weapon_library_c library;

  void SetUp() override
  {
    previousFs = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs);
    // The full script supplies the projectile values the tests look at; its speed of 200 and
    // lifetime of 5 give the reach of 1000 expected later.
    fs.files["m_full.lua"] =
        "type = 'torpedo_c' max_speed_init = 200 time_to_live = 5 drag_coeff = 0.5 range = 12 max_submerge_speed = 40\n";
    // Leaves out everything but the speed, to show the defaults.
    fs.files["m_bare.lua"] = "max_speed_init = 300\n";
  }
  void TearDown() override { vfs_c::setCurrent(previousFs); }

  // Runs the text so that its tables become script globals, then lets the library read them. The
  // script ends with this call, so what the library keeps must not depend on it. Errors pass
  // through to the test, and the library is not cleared here: a test that reads again calls clear
  // first. The default difficulty 1 selects ammo_medium.
  void read(const std::string& _text, int _difficulty = 1)
  {
    script_c script;
    script.load("levels/initialize.lua", nullptr, _text.c_str());
    script.call(nullptr, 0);
    library.readScript(script, _difficulty);
  }
};

TEST_F(weapon_library_fixture, MachineGunsKeepTheFirstOfAnIdAndSkipBadIds) {
  // a and b share id 3 and the first wins, so bullet is 2 and not 7. Ids 1 to 99 are accepted: 0,
  // 100 and -3 are dropped, 99 is kept.
  read("machine_guns = {'a', 'b', 'c', 'd', 'e', 'f'}\n"
       "a = {type = 3, bullet = 2, period = 0.1}\n"
       "b = {type = 3, bullet = 7, period = 9}\n"
       "c = {type = 0, bullet = 1}\n"
       "d = {type = 100, bullet = 1}\n"
       "e = {type = 99, bullet = 4, period = 0.25}\n"
       "f = {type = -3, bullet = 1}\n");
  const machine_gun_def_c* gun = library.getMachineGun(3);
  ASSERT_NE(nullptr, gun);
  EXPECT_EQ(3, gun->type);
  EXPECT_EQ(2, gun->bullet);
  EXPECT_FLOAT_EQ(0.1f, gun->period);
  ASSERT_NE(nullptr, library.getMachineGun(99));
  EXPECT_EQ(4, library.getMachineGun(99)->bullet);
  // Covers unused ids within the range as well as ids outside it, which must give null too.
  for (int id : {0, 1, 2, 4, 98, 100, 150, -3}) EXPECT_EQ(nullptr, library.getMachineGun(id)) << id;
}

TEST_F(weapon_library_fixture, WeaponTableAcceptsAndDropsElements) {
  struct case_s {
    const char* table;
    int type;
    bool stored;
  };
  // The rows probe one condition at a time: a type from 1 to 99, a kind from 1 to 9, a load time
  // that is not 0, and a missile given as a string. The number 7 is not taken as a file name.
  const case_s cases[] = {
      {"{type = 0, kind = 1, missile = 'm_full.lua', load_time = 1}", 0, false},
      {"{type = 100, kind = 1, missile = 'm_full.lua', load_time = 1}", 100, false},
      {"{type = -3, kind = 1, missile = 'm_full.lua', load_time = 1}", -3, false},
      {"{type = 99, kind = 1, missile = 'm_full.lua', load_time = 1}", 99, true},
      {"{type = 5, kind = 0, missile = 'm_full.lua', load_time = 1}", 5, false},
      {"{type = 5, kind = 10, missile = 'm_full.lua', load_time = 1}", 5, false},
      {"{type = 5, kind = 9, missile = 'm_full.lua', load_time = 1}", 5, true},
      {"{type = 5, kind = 1, missile = 'm_full.lua', load_time = 0}", 5, false},
      {"{type = 5, kind = 1, load_time = 1}", 5, false},
      {"{type = 5, kind = 1, missile = 7, load_time = 1}", 5, false},
  };
  for (const case_s& c : cases) {
    // Several rows use type 5. Without this, the entry stored by the row with kind 9 would still
    // be found for the rows after it, which expect none.
    library.clear();
    read(std::string("weapons = {'w'}\nw = ") + c.table + "\n");
    EXPECT_EQ(c.stored, library.getWeapon(c.type) != nullptr) << c.table;
  }
}

TEST_F(weapon_library_fixture, EntryTakesTableAndProjectileValues) {
  // sfx holds the name of another global table, from which the sound file and the gain are taken.
  // look_at_target is given as the number 1 and flak as a boolean; both end up true.
  read("weapons = {'w'}\n"
       "launch = {snd = 'snd/launch.wav', gain = 0.5}\n"
       "w = {type = 4, kind = 5, missile = 'm_full.lua', load_time = 2.5, ammo_medium = 6, start_vel_y = 3,\n"
       "     look_at_target = 1, pre_missile = 'models/round.vo', slot_name = 'rail', flak = true, sfx = 'launch'}\n");
  const weapon_def_c* w = library.getWeapon(4);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(5, w->kind);
  EXPECT_EQ("m_full.lua", w->missile);
  EXPECT_FLOAT_EQ(2.5f, w->load_time);
  // Comes from ammo_medium, the key for the default difficulty of read.
  EXPECT_EQ(6, w->ammo);
  EXPECT_FLOAT_EQ(3.0f, w->start_vel_y);
  EXPECT_TRUE(w->look_at_target);
  EXPECT_EQ("models/round.vo", w->pre_missile);
  EXPECT_EQ("rail", w->slot_name);
  EXPECT_TRUE(w->flak);
  EXPECT_EQ("snd/launch.wav", w->sfx.sound_file);
  EXPECT_EQ("launch", w->sfx.name);
  EXPECT_FLOAT_EQ(0.5f, w->sfx.gain);
  EXPECT_FLOAT_EQ(200.0f, w->max_speed_init);
  // Initial speed times lifetime, 200 * 5; the script's own range of 12 is kept separately.
  EXPECT_FLOAT_EQ(1000.0f, w->reach);
  EXPECT_FLOAT_EQ(0.5f, w->drag_coeff);
  EXPECT_FLOAT_EQ(12.0f, w->range);
  EXPECT_FLOAT_EQ(40.0f, w->max_submerge_speed);
  // The projectile's class is its script's, whatever slot the weapon takes.
  EXPECT_EQ("torpedo_c", w->missile_class);
}

TEST_F(weapon_library_fixture, ProjectileWithoutOptionalValuesGetsDefaults) {
  read("weapons = {'w'}\nw = {type = 1, kind = 1, missile = 'm_bare.lua', load_time = 1}\n");
  const weapon_def_c* w = library.getWeapon(1);
  ASSERT_NE(nullptr, w);
  // The submerge speed is the one value here whose default is not zero, false or empty.
  EXPECT_FLOAT_EQ(80.0f, w->max_submerge_speed);
  // Without time_to_live the reach is 0, although the speed of 300 is known.
  EXPECT_FLOAT_EQ(0.0f, w->reach);
  EXPECT_FLOAT_EQ(300.0f, w->max_speed_init);
  EXPECT_TRUE(w->sfx.sound_file.empty());
  EXPECT_FALSE(w->look_at_target);
  EXPECT_TRUE(w->missile_class.empty());
}

TEST_F(weapon_library_fixture, DuplicateTypeKeepsTheFirstButRunsTheSecondsScript) {
  // Sets a valid speed before it raises its error, so the file loads properly and fails only by
  // being run.
  fs.files["m_second.lua"] = "max_speed_init = 1\nerror('second ran')\n";
  read("weapons = {'a', 'b'}\n"
       "a = {type = 2, kind = 1, missile = 'm_full.lua', load_time = 1}\n"
       "b = {type = 2, kind = 2, missile = 'm_bare.lua', load_time = 1}\n");
  ASSERT_NE(nullptr, library.getWeapon(2));
  // Kind and missile both come from a; nothing of b is mixed in.
  EXPECT_EQ(1, library.getWeapon(2)->kind);
  EXPECT_EQ("m_full.lua", library.getWeapon(2)->missile);

  // The second's script does run: a failing one ends the reading.
  library.clear();
  // Caught by hand rather than with EXPECT_THROW, so that the message can prove the error came
  // from the second script and not from elsewhere.
  try {
    read("weapons = {'a', 'b'}\n"
         "a = {type = 2, kind = 1, missile = 'm_full.lua', load_time = 1}\n"
         "b = {type = 2, kind = 1, missile = 'm_second.lua', load_time = 1}\n");
    FAIL() << "the second projectile script did not run";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("second ran")) << e.what();
  }
}

TEST_F(weapon_library_fixture, AmmunitionKeyFollowsTheDifficulty) {
  EXPECT_STREQ("ammo_easy", weapon_library_c::ammoKey(0));
  EXPECT_STREQ("ammo_medium", weapon_library_c::ammoKey(1));
  EXPECT_STREQ("ammo_hard", weapon_library_c::ammoKey(2));
  EXPECT_STREQ("ammo", weapon_library_c::ammoKey(3));
  const std::string table =
      "weapons = {'w'}\n"
      "w = {type = 1, kind = 1, missile = 'm_bare.lua', load_time = 1, ammo = 3, ammo_hard = 9, ammo_easy = 11}\n";
  // Indexed by difficulty. The table has no ammo_medium, so difficulty 1 gives 0 and does not fall
  // back to the plain ammo of 3, which only difficulty 3 reads here.
  const int expected[] = {11, 0, 9, 3};
  for (int difficulty = 0; difficulty < 4; ++difficulty) {
    library.clear();
    read(table, difficulty);
    ASSERT_NE(nullptr, library.getWeapon(1));
    EXPECT_EQ(expected[difficulty], library.getWeapon(1)->ammo) << difficulty;
  }
}

TEST_F(weapon_library_fixture, LookupsOfMissingIdsAreNull) {
  // Types 1 and 3 leave a gap at 2, so the lookups below cover an unused id between entries, one
  // after the last, and ids outside the range.
  read("weapons = {'a', 'b'}\n"
       "a = {type = 1, kind = 1, missile = 'm_bare.lua', load_time = 1}\n"
       "b = {type = 3, kind = 1, missile = 'm_bare.lua', load_time = 1}\n");
  EXPECT_NE(nullptr, library.getWeapon(1));
  EXPECT_NE(nullptr, library.getWeapon(3));
  EXPECT_EQ(nullptr, library.getWeapon(0));
  EXPECT_EQ(nullptr, library.getWeapon(2));
  EXPECT_EQ(nullptr, library.getWeapon(4));
  EXPECT_EQ(nullptr, library.getWeapon(150));
  library.clear();
  EXPECT_EQ(nullptr, library.getWeapon(1));
}

TEST_F(weapon_library_fixture, BrokenProjectileScriptFailsTheRead) {
  // A syntax error: the script cannot even be loaded, and the message must name the file so that a
  // faulty one can be found.
  fs.files["m_broken.lua"] = "max_speed_init = = 3\n";
  try {
    read("weapons = {'w'}\nw = {type = 1, kind = 1, missile = 'm_broken.lua', load_time = 1}\n");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("m_broken.lua")) << e.what();
  }
  // A projectile file that does not exist fails the read as well, instead of just dropping the
  // weapon; the exception's type is left open.
  EXPECT_ANY_THROW(read("weapons = {'w'}\nw = {type = 1, kind = 1, missile = 'm_none.lua', load_time = 1}\n"));
}

TEST_F(weapon_library_fixture, WalkStopsAtTheFirstNonString) {
  // The number in second place ends the walk, so b is never reached although its definition is
  // valid.
  read("weapons = {'a', 5, 'b'}\n"
       "a = {type = 1, kind = 1, missile = 'm_bare.lua', load_time = 1}\n"
       "b = {type = 2, kind = 1, missile = 'm_bare.lua', load_time = 1}\n");
  EXPECT_NE(nullptr, library.getWeapon(1));
  EXPECT_EQ(nullptr, library.getWeapon(2));
}

}  // namespace

// The projectile's script runs before the kind and load-time checks: an element those checks drop
// still ends the reading when its script fails.
TEST_F(weapon_library_fixture, ABrokenScriptFailsTheReadEvenForAnElementDroppedLater) {
  fs.files["m_broken.lua"] = "max_speed_init = = 3\n";
  // With a working script each of these would be dropped quietly, since kinds 10 and 0 and a load
  // time of 0 are refused. The exception therefore shows that the script was run before those
  // checks.
  for (const char* element : {"kind = 10, load_time = 1", "kind = 0, load_time = 1", "kind = 1, load_time = 0"}) {
    library.clear();
    EXPECT_THROW(read(std::string("weapons = {'w'}\nw = {type = 1, missile = 'm_broken.lua', ") + element + "}\n"),
                 std::runtime_error)
        << element;
    EXPECT_EQ(nullptr, library.getWeapon(1)) << element;
  }
}
