/*
 * Checks how level groups are read from Lua tables and how lookups answer for known, unknown and
 * incomplete groups. Each test hands script text to the fixture's read, which fills one groups
 * object, and then queries that object by group name and level index. The error stream is
 * redirected into a buffer for the length of a test, so a lookup is judged by both its answer and
 * the exact line it writes. The last test also covers decoding a group name and level index from
 * the raw bytes of a save header.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/script/script.h"
#include "ui/menu/level_groups.h"

namespace {

class level_groups_test : public ::testing::Test {
protected:
  void SetUp() override { previous_ = std::cerr.rdbuf(err_.rdbuf()); }
  // The old buffer must go back before the fixture is destroyed, or std::cerr would keep writing
  // into the dead err_.
  void TearDown() override { std::cerr.rdbuf(previous_); }
  // The chunk is loaded under a name and then called, so its global tables exist before groups
  // reads them. The script is gone when this returns, so later lookups work on what groups took
  // from it.
  void read(const char* _lua) {
    script_c script;
    script.load(nullptr, "groups", _lua);
    script.call("groups");
    groups.read(script);
  }
  // Emptying the buffer makes each check see just the lines written since the previous call.
  std::string takeErrors() {
    const std::string text = err_.str();
    err_.str("");
    return text;
  }
  level_groups_c groups;

private:
  std::ostringstream err_;
  std::streambuf* previous_ = nullptr;
};

// Entries of level_descriptions name global tables, whose string fields name further tables. The
// first and third descriptions differ in name just by case, and the third has levels but no other
// list.
const char* const GROUPS =
    "level_descriptions = { 'a', 'b', 'c' }\n"
    "a = { name = 'camp', levels = 'l5', gfxs = 'g2', sggfxs = 'g2', names = 'ids', planes = 'pl',"
    "      special_back_anim = 'anims' }\n"
    "b = { name = 'other', levels = 'l5' }\n"
    "c = { name = 'CAMP', levels = 'l2' }\n"
    "l5 = { 'l0', 'l1', 'l2', 'l3', 'l4' }\nl2 = { 'x0', 'x1' }\n"
    "g2 = { 'i0', 'i1' }\nids = { 10, 11, -1, 13 }\n"
    "pl = { 'p1', 'p2', '' }\np1 = { 'jet' }\np2 = { 'jet', 'heli' }\n"
    "anims = { 'intro', nil, 'outro' }\n";

TEST_F(level_groups_test, AGroupReadsItsListsAndALaterGroupOfTheSameNameReplacesItWhole) {
  read(GROUPS);
  // Three descriptions give two groups because 'camp' and 'CAMP' count as the same name.
  ASSERT_EQ(2u, groups.getGroups().size());
  const level_group_s* camp = groups.find("Camp");
  ASSERT_NE(nullptr, camp);
  EXPECT_EQ((std::vector<string_c>{"x0", "x1"}), camp->levels);
  // The later description has no pictures or planes, so empty lists here show that nothing is
  // merged from the earlier one.
  EXPECT_TRUE(camp->images.empty());
  EXPECT_TRUE(camp->planes.empty());
}

TEST_F(level_groups_test, ListsEndAtTheirMarkersAndAnimationsFollowTheLevels) {
  read("level_descriptions = { 'a' }\n"
       "a = { name = 'camp', levels = 'l5', gfxs = 'g2', names = 'ids', planes = 'pl', special_back_anim = 'anims' }\n"
       "l5 = { 'l0', 'l1', 'l2', 'l3', 'l4' }\ng2 = { 'i0', 'i1' }\nids = { 10, 11, -1, 13 }\n"
       "pl = { 'p1', 'p2', '' }\np1 = { 'jet' }\np2 = { 'jet', 'heli' }\nanims = { 'intro', nil, 'outro' }\n");
  const level_group_s* camp = groups.find("camp");
  ASSERT_NE(nullptr, camp);
  EXPECT_EQ((std::vector<int>{10, 11}), camp->nameIds);
  ASSERT_EQ(2u, camp->planes.size());
  // Planes are nested: each entry of 'pl' names another table, and the empty string ends the outer
  // list.
  EXPECT_EQ((std::vector<string_c>{"jet", "heli"}), camp->planes[1]);
  // A nil does not end this list. It is read once per level, so the hole becomes an empty string
  // and three entries are padded to five.
  EXPECT_EQ((std::vector<string_c>{"intro", "", "outro", "", ""}), camp->specialBackAnims);
  // A group of 5 levels and 2 pictures: level 3 shows picture 1.
  EXPECT_STREQ("i1", groups.getLevelImage("camp", 3));
  EXPECT_STREQ("outro", groups.getMissionSpecialBackAnim("camp", 2));
  // A mission past the levels has no special animation.
  EXPECT_STREQ("", groups.getMissionSpecialBackAnim("camp", 5));
  EXPECT_EQ("", takeErrors());
}

// An id list ends only at -1 or at an entry that is no number (read as missing): the string id 0
// and other negative numbers are ids like any other.
TEST_F(level_groups_test, AnIdListEndsOnlyAtMinusOneOrAMissingEntry) {
  struct case_s {
    const char* ids;
    std::vector<int> read;
  };
  const case_s cases[] = {
      {"{ 10, 0, 12 }", {10, 0, 12}},
      {"{ 0 }", {0}},
      {"{ 10, -2, 12, -1, 14 }", {10, -2, 12}},
      {"{ 10, 'x', 12 }", {10}},
      {"{ 10, nil, 12 }", {10}},
  };
  for (const case_s& c : cases) {
    // A fresh object per case keeps the previous case's group out of the result.
    groups = level_groups_c();
    // Names and briefings share one list, so both must stop at the same entry. The joined string
    // is a temporary that lives until the call to read ends.
    read((std::string("level_descriptions = { 'a' }\n"
                      "a = { name = 'camp', levels = 'l', names = 'ids', briefings = 'ids' }\n"
                      "l = { 'l0' }\nids = ") +
          c.ids + "\n")
             .c_str());
    const level_group_s* camp = groups.find("camp");
    ASSERT_NE(nullptr, camp) << c.ids;
    EXPECT_EQ(c.read, camp->nameIds) << c.ids;
    EXPECT_EQ(c.read, camp->briefingIds) << c.ids;
  }
}

TEST_F(level_groups_test, LookupsOfAnUnknownGroupWriteOneLineAndAnswerNeutrally) {
  read(GROUPS);
  EXPECT_EQ(0, groups.getNumberOfLevels("nowhere"));
  EXPECT_EQ("menu error: no description for level group 'nowhere'\n", takeErrors());
  // The same name again is not told again; another name is.
  EXPECT_EQ(nullptr, groups.getCurrentLevelFile("nowhere"));
  EXPECT_EQ(0, groups.getLevelNameId("nowhere", 0));
  EXPECT_EQ(nullptr, groups.getLevelImage("nowhere", 0));
  EXPECT_EQ("", takeErrors());
  EXPECT_EQ(nullptr, groups.getLevelImage("elsewhere", 0));
  EXPECT_EQ("menu error: no description for level group 'elsewhere'\n", takeErrors());
}

TEST_F(level_groups_test, LevelNamesWriteWhatIsMissing) {
  read("level_descriptions = { 'a', 'b' }\n"
       "a = { name = 'camp', levels = 'l', names = 'ids' }\nb = { name = 'other', levels = 'l' }\n"
       "l = { 'l0', 'l1', 'l2' }\nids = { 10, 11 }\n");
  // The group 'camp' has three levels but two ids, so index 2 is a real level without a name, and
  // it is reported just like -1.
  const struct {
    const char* group;
    int index;
    int id;
    const char* line;
  } cases[] = {
      {"camp", 1, 11, ""},
      {"other", 0, 0, "menu error: no names for level group 'other'\n"},
      {"camp", 2, 0, "menu error: no name for level 2 from group 'camp'\n"},
      {"camp", -1, 0, "menu error: no name for level -1 from group 'camp'\n"},
      {"gone", 0, 0, "menu error: no description for level group 'gone'\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.id, groups.getLevelNameId(c.group, c.index)) << c.group << " " << c.index;
    EXPECT_EQ(c.line, takeErrors());
  }
  // Without pictures the chooser's picture stays: one line and no name.
  EXPECT_EQ(nullptr, groups.getLevelImage("other", 0));
  // An earlier complaint about the names of 'other' does not silence this different one about its
  // pictures.
  EXPECT_EQ("menu error: no images for level group 'other'\n", takeErrors());
}

TEST_F(level_groups_test, SetCurrentLevelTakesOnlyAnIndexOfALevel) {
  read(GROUPS);
  // The group 'other' has five levels, so 5 is the first index past the end. Both bad values leave
  // the current level at 0 without an error line.
  for (int index : {5, -1}) {
    groups.setCurrentLevel("other", index);
    EXPECT_EQ(0, groups.getCurrentLevel("other"));
  }
  groups.setCurrentLevel("other", 4);
  EXPECT_STREQ("l4", groups.getCurrentLevelFile("other"));
  EXPECT_EQ("", takeErrors());
}

TEST_F(level_groups_test, SaveHeadersNameTheirGroupAndLevel) {
  read("level_descriptions = { 'a', 'b' }\n"
       "a = { name = 'camp', levels = 'l', sggfxs = 's' }\nb = { name = 'bare', levels = 'l' }\n"
       "l = { 'l0', 'l1', 'l2' }\ns = { 's0', 's1' }\n");
  std::vector<uint8_t> header(save_header_level_s::MIN_HEADER_SIZE, 0);
  const auto make = [&](const std::string& _group, int32_t _index) {
    // Clearing first removes the previous call's longer name or index, and leaves zeros after a
    // name shorter than its field.
    std::fill(header.begin(), header.end(), 0);
    std::copy(_group.begin(), _group.end(), header.begin() + save_header_level_s::GROUP_OFFSET);
    // The cast to unsigned makes the shifts well defined for negative indices: -3 becomes
    // 0xFFFFFFFD and is stored as FD FF FF FF.
    for (int b = 0; b < 4; ++b) header[save_header_level_s::INDEX_OFFSET + size_t(b)] = uint8_t(uint32_t(_index) >> (8 * b));
    save_header_level_s level;
    // An ASSERT macro would not compile here, since it returns void and this lambda returns a
    // value.
    EXPECT_TRUE(level.read(header.data(), header.size()));
    return level;
  };
  save_header_level_s level = make("camp", 2);
  // With two save pictures, level 2 gives picture 0, which fits wrapping (2 modulo 2) and not
  // scaling over three levels (2 * 2 / 3 is 1).
  EXPECT_STREQ("s0", groups.getSaveImage(level.group.c_str(), level.levelIndex));
  level = make("camp", -3);
  EXPECT_EQ(nullptr, groups.getSaveImage(level.group.c_str(), level.levelIndex));
  EXPECT_EQ("", takeErrors());
  level = make("gone", 0);
  EXPECT_EQ(nullptr, groups.getSaveImage(level.group.c_str(), level.levelIndex));
  EXPECT_EQ("menu error: no description for level group 'gone'\n", takeErrors());
  EXPECT_EQ(nullptr, groups.getSaveImage("bare", 0));
  EXPECT_EQ("menu error: no save images for level group 'bare'\n", takeErrors());
  // The layout itself: the group name at bytes 100..131, the level index little-endian at 132.
  std::vector<uint8_t> raw(136, 0);
  // Literal offsets are used instead of the header's constants, so a change to those constants
  // fails here.
  raw[100] = 'c', raw[101] = 'a', raw[102] = 'm', raw[103] = 'p';
  raw[132] = 0x04, raw[133] = 0x03, raw[134] = 0x02, raw[135] = 0x01;
  ASSERT_TRUE(level.read(raw.data(), raw.size()));
  EXPECT_EQ("camp", level.group);
  EXPECT_EQ(0x01020304, level.levelIndex);
  // The index occupies bytes 132 to 135, so 136 bytes are needed and 135 are one too few.
  EXPECT_FALSE(level.read(raw.data(), 135));
  // A 32-character group name has no terminator in the header; a short header is refused.
  level = make(std::string(32, 'g'), 0);
  EXPECT_EQ(32u, level.group.size());
  EXPECT_FALSE(level.read(header.data(), header.size() - 1));
}

}  // namespace
