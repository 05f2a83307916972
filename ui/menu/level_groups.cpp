/*
 * Reads the level groups that a script describes and answers questions about them by group name.
 * read walks the list of description tables and readGroup turns each into one record of parallel
 * lists, where a level's index selects its file, name id, images and animation. The getters go
 * through find, which reports an unknown group, so they return their fallback without a message of
 * their own. The file also decodes the group and level index from a saved game's header and holds
 * the error channel these messages use.
 */
#include "ui/menu/level_groups.h"

#include <algorithm>
#include <cstring>
#include <iostream>

#include "foundation/script/script.h"
#include "foundation/text/told_line.h"

namespace {

constexpr const char* DESCRIPTIONS_KEY = "level_descriptions";

void writeGroupLine(const char* _what, const char* _group) {
  tellMenuError(std::string("menu error: ") + _what + " for level group '" + toldText(_group) + "'");
}

// The string entries of the global array _table up to the first missing or empty one.
std::vector<string_c> readStrings(script_c& _script, const char* _table) {
  // The result stays empty for a null or empty table name, so a group that leaves out an optional
  // list needs no special handling.
  std::vector<string_c> result;
  if (!_table || !*_table) return result;
  for (int i = 0;; ++i) {
    const char* entry = _script.getArrayString(_table, i, "");
    if (!entry || !*entry) break;
    result.push_back(entry);
  }
  return result;
}

// The integer entries of the global array _table up to the first missing one or -1.
std::vector<int> readIds(script_c& _script, const char* _table) {
  std::vector<int> result;
  if (!_table || !*_table) return result;
  for (int i = 0;; ++i) {
    const int entry = _script.getArrayInt(_table, i, -1);
    if (entry == -1) break;
    result.push_back(entry);
  }
  return result;
}

// Index modulo the count, the index taken as an unsigned number.
size_t wrapIndex(int _index, size_t _count) { return size_t(uint32_t(_index)) % _count; }

}  // namespace

told_lines_c& menuErrorLines() {
  // Built on the first call and shared by all later ones, so every menu error passes through the
  // same object.
  static told_lines_c lines("menu error", std::cerr);
  return lines;
}

void tellMenuError(const std::string& _line) { menuErrorLines().tell(_line); }

bool save_header_level_s::read(const uint8_t* _header, size_t _size) {
  // A refused header leaves group and levelIndex as they were, so the result must be checked
  // before either is used.
  if (!_header || _size < MIN_HEADER_SIZE) return false;
  const char* name = reinterpret_cast<const char*>(_header + GROUP_OFFSET);
  // The length is capped at the field's size because a name that fills the field has no
  // terminating zero.
  group.assign(name, strnlen(name, GROUP_SIZE));
  const uint8_t* p = _header + INDEX_OFFSET;
  // Assembles the index from little-endian bytes whatever the machine's own order: 2, 1, 0, 0
  // gives 2 + 256 = 258, and four bytes of 255 give -1. Each byte is widened to unsigned first,
  // since shifting a promoted int by 24 could reach the sign bit.
  levelIndex = int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  return true;
}

// Groups already held are not cleared: reading again adds new names and replaces groups whose name
// comes up again.
void level_groups_c::read(script_c& _script) {
  for (int i = 0;; ++i) {
    const char* table = _script.getArrayString(DESCRIPTIONS_KEY, i, "");
    if (!table || !*table) break;
    readGroup(_script, table);
  }
}

string_c level_groups_c::readGroup(script_c& _script, const char* _table) {
  level_group_s group;
  const string_c name = _script.getTableString(_table, "name", "");
  // The names are copied: each read may replace the text the previous one gave.
  const string_c levels = _script.getTableString(_table, "levels", "");
  const string_c gfxs = _script.getTableString(_table, "gfxs", "");
  const string_c sggfxs = _script.getTableString(_table, "sggfxs", "");
  const string_c names = _script.getTableString(_table, "names", "");
  const string_c briefings = _script.getTableString(_table, "briefings", "");
  const string_c planes = _script.getTableString(_table, "planes", "");
  const string_c anims = _script.getTableString(_table, "special_back_anim", "");

  group.levels = readStrings(_script, levels.c_str());
  group.images = readStrings(_script, gfxs.c_str());
  group.saveImages = readStrings(_script, sggfxs.c_str());
  group.nameIds = readIds(_script, names.c_str());
  group.briefingIds = readIds(_script, briefings.c_str());
  // Planes are nested one level deeper: the table holds names of further tables, and each of those
  // becomes one list of strings.
  for (const string_c& list : readStrings(_script, planes.c_str()))
    group.planes.push_back(readStrings(_script, list.c_str()));
  if (!anims.empty()) {
    // Runs over the level count instead of stopping at the first empty entry, so gaps keep their
    // place. If only level 3 of 5 has an animation, the list still gets five entries and index 3
    // stays right. The levels must therefore be read before this.
    for (size_t i = 0; i < group.levels.size(); ++i)
      group.specialBackAnims.push_back(_script.getArrayString(anims.c_str(), int(i), ""));
  }
  group.currentLevel = 0;
  // find derives its length limit from this value, so it must cover the name before the group is
  // looked up.
  longestName_ = std::max(longestName_, name.size());
  // Replacing a group of the same name also puts its current level back to 0.
  groups_[name] = std::move(group);
  return name;
}

void level_groups_c::writeNoDescription(const char* _group) { writeGroupLine("no description", _group); }

level_group_s* level_groups_c::find(const char* _group) {
  // A name of more than four bytes a character of the longest group's name names none: a script's
  // name of megabytes is not copied at every call.
  const size_t most = 4 * longestName_ + 4;
  // strnlen stops one byte past the limit, which is enough to tell that a name is too long. If the
  // longest name has size 8, the limit is 36 and at most 37 bytes are scanned. A null name skips
  // the measurement and goes to the ordinary lookup.
  const auto found = _group && strnlen(_group, most + 1) > most ? groups_.end() : groups_.find(string_c(_group));
  if (found == groups_.end()) {
    writeNoDescription(_group);
    return nullptr;
  }
  return &found->second;
}

const level_group_s* level_groups_c::find(const char* _group) const {
  // Casting const away is sound here because the lookup changes no group; it only finds or
  // reports.
  return const_cast<level_groups_c*>(this)->find(_group);
}

int level_groups_c::getNumberOfLevels(const char* _group) const {
  const level_group_s* group = find(_group);
  return group ? int(group->levels.size()) : 0;
}

int level_groups_c::getCurrentLevel(const char* _group) const {
  const level_group_s* group = find(_group);
  return group ? group->currentLevel : 0;
}

void level_groups_c::setCurrentLevel(const char* _group, int _index) {
  level_group_s* group = find(_group);
  // An index outside the group's levels is ignored and the old one stays: with 5 levels, 0 to 4
  // are accepted.
  if (group && _index >= 0 && size_t(_index) < group->levels.size()) group->currentLevel = _index;
}

const char* level_groups_c::getCurrentLevelFile(const char* _group) const {
  const level_group_s* group = find(_group);
  // The range test matters even for the initial 0, since a group without levels has no file at
  // that index.
  if (!group || group->currentLevel < 0 || size_t(group->currentLevel) >= group->levels.size()) return nullptr;
  return group->levels[size_t(group->currentLevel)].c_str();
}

const char* level_groups_c::getMissionSpecialBackAnim(const char* _group, int _mission) const {
  const level_group_s* group = find(_group);
  // Null means the group is unknown, while an empty text means the mission has no animation.
  if (!group) return nullptr;
  // A mission past the group's levels (a finished campaign) has no special animation.
  if (_mission < 0 || size_t(_mission) >= group->specialBackAnims.size()) return "";
  return group->specialBackAnims[size_t(_mission)].c_str();
}

int level_groups_c::getLevelNameId(const char* _group, int _index) const {
  const level_group_s* group = find(_group);
  if (!group) return 0;
  if (group->nameIds.empty()) {
    writeGroupLine("no names", _group);
    return 0;
  }
  // Unlike the image getters, this does not wrap the index: one past the list is reported and
  // gives 0, the same result as an unknown group.
  if (_index < 0 || size_t(_index) >= group->nameIds.size()) {
    tellMenuError("menu error: no name for level " + std::to_string(_index) + " from group '" + toldText(_group) +
                  "'");
    return 0;
  }
  return group->nameIds[size_t(_index)];
}

const char* level_groups_c::getLevelImage(const char* _group, int _index) const {
  const level_group_s* group = find(_group);
  if (!group) return nullptr;
  if (group->images.empty()) {
    writeGroupLine("no images", _group);
    return nullptr;
  }
  // Levels beyond the list reuse its images from the start: with 3 images, level 4 shows image 1.
  return group->images[wrapIndex(_index, group->images.size())].c_str();
}

const char* level_groups_c::getSaveImage(const char* _group, int _index) const {
  const level_group_s* group = find(_group);
  if (!group) return nullptr;
  // Tested before the index, so a missing list is reported even when the index is negative; a
  // negative index by itself gives null without a message.
  if (group->saveImages.empty()) {
    writeGroupLine("no save images", _group);
    return nullptr;
  }
  // A header with a negative level index names no level: the default preview stands for it.
  if (_index < 0) return nullptr;
  return group->saveImages[wrapIndex(_index, group->saveImages.size())].c_str();
}
