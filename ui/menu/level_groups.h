#pragma once
// The level groups of "menu/menu.lua": named, ordered sets of levels (a campaign, the multiplayer
// maps) with the file, pictures, name and briefing string ids, offered planes and special
// background animation of each level. Lookups of an unknown group write one "menu error: " line
// to the error stream and answer a neutral value.
//
// The "menu error: " lines of the menus name what a script or "menu/menu.lua" handed them (a group,
// a plane): they are one kind of told line (foundation/text/told_line.h) on the error stream, each
// line once and a few a second, every name in them cut to TOLD_TEXT_BYTES.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/text/string.h"

class script_c;
class told_lines_c;

// The menus' "menu error: " lines on the error stream (the names in _line already cut with
// toldText). Their other lines go to menuLogLines (ui/gui/widget_texts.h).
told_lines_c& menuErrorLines();
void tellMenuError(const std::string& _line);

struct level_group_s {
  int currentLevel = 0;
  std::vector<string_c> levels;
  std::vector<string_c> images;
  std::vector<string_c> saveImages;
  std::vector<int> nameIds;
  std::vector<int> briefingIds;
  std::vector<std::vector<string_c>> planes;
  // Exactly one entry per level (empty: none).
  std::vector<string_c> specialBackAnims;
};

// Where a save keeps the level it was made in: the group name (text, bytes 100..131) and the
// level index (32-bit little-endian integer at byte 132) of the save header.
struct save_header_level_s {
  static constexpr size_t GROUP_OFFSET = 100;
  static constexpr size_t GROUP_SIZE = 32;
  static constexpr size_t INDEX_OFFSET = 132;
  static constexpr size_t MIN_HEADER_SIZE = INDEX_OFFSET + 4;

  string_c group;
  int32_t levelIndex = 0;

  // False when the header is too short to hold both fields. The group name ends at its first
  // zero byte or at the end of its field.
  bool read(const uint8_t* _header, size_t _size);
};

class level_groups_c {
public:
  using map_t = std::map<string_c, level_group_s, nocase_less_c>;

  // Reads the groups named by the script's global array `level_descriptions` (ending at the first
  // missing or empty entry); a later group of a name replaces an earlier one whole.
  void read(script_c& _script);
  // Reads one group description table; returns its name.
  string_c readGroup(script_c& _script, const char* _table);

  const map_t& getGroups() const { return groups_; }
  void clear() {
    groups_.clear();
    longestName_ = 0;
  }

  // The group, or null after writing the "no description" line.
  level_group_s* find(const char* _group);
  const level_group_s* find(const char* _group) const;

  int getNumberOfLevels(const char* _group) const;
  int getCurrentLevel(const char* _group) const;
  // Only an index of an existing level is taken.
  void setCurrentLevel(const char* _group, int _index);
  // Null when the group is unknown or has no level at its current index.
  const char* getCurrentLevelFile(const char* _group) const;
  // The special animation of the mission; null for an unknown group, empty for a mission index
  // outside the group's levels.
  const char* getMissionSpecialBackAnim(const char* _group, int _mission) const;
  int getLevelNameId(const char* _group, int _index) const;
  // The level chooser's picture of the level (index modulo the picture count); null, after a
  // "no images" line, when the group has no pictures, and null for an unknown group.
  const char* getLevelImage(const char* _group, int _index) const;
  // The save lists' picture for a save made in the group at that level (index modulo the picture
  // count); null when the caller is to show the default preview: after the line naming what is
  // missing for an unknown group or one without save pictures, silently for a negative index.
  const char* getSaveImage(const char* _group, int _index) const;

  static void writeNoDescription(const char* _group);

private:
  map_t groups_;
  size_t longestName_ = 0;  // bytes of the longest name read
};
