// The menu controller's plane list and save pages: the plane parameters of "menu/menu.lua", the
// planes a campaign mission offers with the repair of a selected plane it does not offer, the
// save, quick-save and history lists built from the save headers, deleting a save, creating a
// pilot and editing the pilot's name. The profile and the files belong to the pilot-profile
// manager; these members turn them into rows and call its operations.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <lua.hpp>

#include "app/object/app_object.h"
#include "app/object/app_strings.h"
#include "app/startup/startup_config.h"
#include "foundation/fs/file.h"
#include "foundation/fs/path.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/mission/profile/players.h"
#include "game/mission/profile/save_header.h"
#include "game/objects/util/scene_tree.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "platform/system/system.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/gui_application.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/text_box.h"
#include "ui/menu/game_menu.h"
#include "ui/menu/menu_profile.h"

namespace {

// Turns the open pilot profile and the menu's scripts into what the pages show, and passes the
// player's choices back to the profile. Plane tables are read from a script into a map keyed by
// plane name, where the name, description and preview code looks them up. The planes on offer come
// from a group's lists, one of them picked by the current mission; stepping through it stores the
// choice in the profile and then updates the background scene. Save rows are rebuilt from the
// headers at each refresh. Without an open profile, the save, decal and board refreshes return
// with nothing changed.
constexpr const char* PLANE_PARAMS_KEY = "plane_params";
constexpr float DEGREES_TO_RADIANS = 0.017453292f;
// The spaces at both ends keep the time apart from the pilot's name before it and the level's name
// after it. Hour 9 and minute 5 show as 09:05.
constexpr const char16_t* SAVE_TIME_FORMAT = u" %d-%02d-%02d %02d:%02d ";
// A plane's script: its name and this.
constexpr const char* PLANE_SCRIPT_EXTENSION = ".lua";

// The manager when it holds a profile.
using menu_profile::profilePlayers;

// Falls back to mission 0 without a profile, so getMissionPlanes then picks the group's first
// list.
int profileMission() {
  const players_c* players = profilePlayers();
  return players ? players->getCurrentMission() : 0;
}

// Rows of one save list: slots 0 .. _last - 1, a row from the header of each slot that exists,
// the empty text otherwise, and one more empty row when _extraRow. A slot whose file another
// version of the game wrote shows _otherVersion instead of the empty text, with the data text
// OTHER_VERSION_ROW_DATA: the slot is not free of a save, this game only cannot load it, and the
// page's Load tells the player so. The selection is kept when it still names a row; the scroll bar
// shows when the rows do not fit.
template <class Exists, class Row, class OtherVersion>
void fillSaveList(list_box_c& _list, int _last, Exists&& _exists, Row&& _row, OtherVersion&& _isOtherVersion,
                  const wstring_c& _empty, const wstring_c& _otherVersion, bool _extraRow) {
  // Read before the clear, because the selection is put back by its number once the rows exist
  // again.
  const int selected = _list.getSelected();
  _list.clear();
  const auto addMissing = [&](int _slot) {
    if (_isOtherVersion(_slot))
      _list.addItem(_otherVersion.c_str(), game_menu_c::OTHER_VERSION_ROW_DATA);
    else
      _list.addItem(_empty.c_str(), nullptr);
  };
  // The row number equals the slot number, and deleteSelectedSave relies on that when it passes a
  // selection on as a slot. Free slots need a row for the same reason: with slots 0 and 2 filled
  // and _last 3, row 1 shows the empty text.
  for (int i = 0; i < _last; ++i) {
    if (_exists(i))
      _list.addItem(_row(i).c_str(), nullptr);
    else
      addMissing(i);
  }
  // This row has the number _last, the first slot past the listed ones. It goes through
  // addMissing, so a file of another game version in that slot is still shown as one.
  if (_extraRow) addMissing(_last);
  game_menu_c::fitListBoxScrollBar(_list);
  if (selected != -1) _list.select(selected);
}

// Creating and renaming a pilot both pass the typed name through here, which keeps the two at the
// same length limit.
wstring_c cutName(const wstring_c& _name) {
  return _name.mid(0, game_menu_c::PILOT_NAME_MAX);
}

}  // namespace

// --- Plane parameters.

void game_menu_c::readPlaneParams(script_c& _script) {
  // The list carries no count. An empty entry ends the reading just as the end of the array does,
  // so tables behind a gap are not read.
  for (int i = 0;; ++i) {
    const string_c table = _script.getArrayString(PLANE_PARAMS_KEY, i, "");
    if (table.empty()) break;
    readPlaneTable(_script, table.c_str());
  }
}

// Stores one plane table under its "file" value, the name by which findPlaneParams later finds it.
// A missing field takes the default given here, so a table with just a file gets scale 15 and no
// rotation. A later table with the same file replaces the earlier one.
void game_menu_c::readPlaneTable(script_c& _script, const char* _table) {
  plane_params_s params;
  params.nameId = _script.getTableInt(_table, "name", 0);
  params.descriptionId = _script.getTableInt(_table, "desc", 0);
  params.angle = _script.getTableFloat(_table, "angle", 0.0f) * DEGREES_TO_RADIANS;
  params.fov = _script.getTableFloat(_table, "fov", 35.0f) * DEGREES_TO_RADIANS;
  params.scale = _script.getTableFloat(_table, "scale", 15.0f);
  params.rotationSpeed = _script.getTableFloat(_table, "rot_speed", 0.0f);
  params.object = _script.getTableString(_table, "object", "");
  const string_c key = _script.getTableString(_table, "file", "");
  // The line is written and reading goes on, so a table without a file does not keep the tables
  // after it out.
  if (key.empty()) tellMenuError(NO_PLANE_FILE_LINE + toldText(_table));
  planeParams[key] = params;
}

// The pointer leads into planeParams and must not be kept once that entry is removed. A plane
// without a table gives null, which callers have to allow for.
const game_menu_c::plane_params_s* game_menu_c::findPlaneParams(const char* _plane) const {
  const auto found = planeParams.find(string_c(_plane));
  return found == planeParams.end() ? nullptr : &found->second;
}

// --- The planes of the mission.

const std::vector<string_c>* game_menu_c::getMissionPlanes(const char* _group) const {
  const level_group_s* group = levelGroups.find(_group);
  if (!group || group->planes.empty()) return nullptr;
  // The mission number picks the list and wraps when there are fewer lists than missions: with 3
  // lists, mission 4 uses list 1. The unsigned cast keeps a negative mission from producing an
  // index outside the lists.
  return &group->planes[size_t(uint32_t(profileMission())) % group->planes.size()];
}

// Looks the plane up without regard to case and returns its index. When it is not in the list, or
// _plane is null, the list's first plane is written to the profile and 0 returned, so this lookup
// can change the selection. An empty list also gives 0, which then names no plane, so callers
// check the list before using the index.
int game_menu_c::getMenuPlaneIndex(const char* _group, const string_c* _plane) {
  const std::vector<string_c>* planes = getMissionPlanes(_group);
  // A group without lists, or an empty list, offers nothing to select.
  if (!planes || planes->empty()) return 0;
  const string_c name = _plane ? *_plane : string_c();
  for (size_t i = 0; i < planes->size(); ++i)
    if (equalsNoCase((*planes)[i], name)) return int(i);
  if (players_c* players = profilePlayers()) players->selectPlane(planes->front().c_str());
  return 0;
}

// Carries the side effect of getMenuPlaneIndex: asking for the index may select the list's first
// plane.
int game_menu_c::getCurrentPlaneIndex(const char* _group) {
  const players_c* players = profilePlayers();
  const string_c selected = players ? players->getSelectedPlane() : string_c();
  return getMenuPlaneIndex(_group, &selected);
}

// Replaces a selected plane whose script file is not there. checkedPlane holds the last name dealt
// with, so the file is looked for once per selection and not at each call.
void game_menu_c::replaceMissingPlane() {
  players_c* players = profilePlayers();
  if (!players) return;
  const string_c plane = players->getSelectedPlane();
  if (!plane.empty() && checkedPlane == plane.c_str()) return;
  const std::string script = std::string(plane.c_str()) + PLANE_SCRIPT_EXTENSION;
  // An empty selection counts as checked, as it has no script to look for. The path test runs
  // before the file test, so a name that is not a data-relative path is treated as missing without
  // touching the disk.
  if (plane.empty() || (isDataRelativePath(script) && fileExists(script.c_str()))) {
    checkedPlane = plane.c_str();
    return;
  }
  // The campaign's group when it offers planes, else the first group that does.
  const level_groups_c::map_t& groups = levelGroups.getGroups();
  auto group = groups.find(string_c(players->getCampaign2()));
  if (group == groups.end() || group->second.planes.empty())
    group = std::find_if(groups.begin(), groups.end(), [](const auto& _g) { return !_g.second.planes.empty(); });
  if (group == groups.end()) return;
  const std::vector<string_c>* planes = getMissionPlanes(group->first.c_str());
  // The group has lists, but the one picked for this mission may itself be empty, and front()
  // needs an element.
  if (!planes || planes->empty()) return;
  tellMenuError(formatString(MISSING_PLANE_LINE, toldText(plane).c_str(), toldText(script).c_str(),
                             toldText(planes->front()).c_str()));
  // The list's first plane is what there is to fly: it is not looked up again, so a list whose
  // first plane is missing too, or a profile that cannot be written, is not met at every frame.
  checkedPlane = planes->front().c_str();
  players->selectPlane(planes->front().c_str());
}

// Null when the mission offers no planes. Otherwise the text belongs to the group's list, not to
// the profile, and stays valid as long as that list is unchanged. The profile's selection may be
// replaced on the way, through getCurrentPlaneIndex.
const char* game_menu_c::getCurrentPlane(const char* _group) {
  const std::vector<string_c>* planes = getMissionPlanes(_group);
  if (!planes || planes->empty()) return nullptr;
  return (*planes)[size_t(getCurrentPlaneIndex(_group))].c_str();
}

// Counts the planes of the mission's list that the profile does not disable; without a profile
// they all count. Of 4 planes with one disabled the result is 3, so it is no upper bound for
// indexes into the list.
int game_menu_c::getPlanesNumber(const char* _group) {
  const std::vector<string_c>* planes = getMissionPlanes(_group);
  if (!planes) return 0;
  const players_c* players = profilePlayers();
  const int mission = profileMission();
  int count = 0;
  for (size_t i = 0; i < planes->size(); ++i)
    if (!players || !players->getDisabledPlane(mission, int(i))) ++count;
  return count;
}

void game_menu_c::showPlaneDescription(const char* _textBox, const char* _plane) {
  if (const plane_params_s* params = findPlaneParams(_plane)) {
    setTextBoxString(_textBox, params->descriptionId);
    return;
  }
  // Emptied so that the text of the plane shown before does not stay beside this one.
  setTextBoxText(_textBox, wstring_c());
  tellMenuError(NO_PLANE_DESCRIPTION_LINE + toldText(_plane));
}

// --- Save lists.

wstring_c game_menu_c::saveLevelText(const uint8_t* _header, size_t _size) const {
  save_header_level_s level;
  // An unreadable level part gives an empty text, so saveRowText still shows the pilot and the
  // time.
  if (!level.read(_header, _size)) return wstring_c();
  return menuString(getLevelNameId(level.group.c_str(), level.levelIndex));
}

wstring_c game_menu_c::saveRowText(const uint8_t* _header, size_t _size) const {
  // The copy below reads a full SIZE bytes, so a null or shorter header has to leave here, with an
  // empty row.
  if (!_header || _size < save_header_c::SIZE) return wstring_c();
  save_header_c header;
  std::copy(_header, _header + save_header_c::SIZE, header.data());
  const local_time_s time = header.getTime();
  wstring_c row = header.getPilotName();
  row += formatWide(SAVE_TIME_FORMAT, time.year, time.month, time.day, time.hour, time.minute);
  row += saveLevelText(_header, _size);
  return row;
}

void game_menu_c::refreshSaves(const char* _saves, const char* _quickSaves) {
  list_box_c* saves = static_cast<list_box_c*>(findWidget(menuApp.get(), "list_box_c", _saves));
  list_box_c* quickSaves = static_cast<list_box_c*>(findWidget(menuApp.get(), "list_box_c", _quickSaves));
  players_c* players = profilePlayers();
  // Both lists are refreshed together: when either widget is not found, neither is touched.
  if (!saves || !quickSaves || !players) return;
  const wstring_c empty = menuString(EMPTY_SAVE_TEXT);
  const wstring_c otherVersion = menuString(OTHER_VERSION_SAVE_TEXT);
  const int last = players->lastSave();
  // The extra row offers a slot for a new save while the configured maximum is not reached. With
  // lastSave 3 and a maximum of 10 the rows are 0 to 3, row 3 being the new one; with lastSave 10
  // they are 0 to 9.
  fillSaveList(
      *saves, last, [&](int _slot) { return players->saveExists(_slot); },
      [&](int _slot) { return saveRowText(players->getSaveHeader(_slot).data(), save_header_c::SIZE); },
      [&](int _slot) { return players->saveIsOtherVersion(_slot); }, empty, otherVersion,
      last < startup_config_c::get().getSaveSlotsMax());
  // Quick-saves get no extra row, so this list has no place for the player to start a new one.
  fillSaveList(
      *quickSaves, players->lastQuicksave(), [&](int _slot) { return players->quicksaveExists(_slot); },
      [&](int _slot) { return saveRowText(players->getQuicksaveHeader(_slot).data(), save_header_c::SIZE); },
      [&](int _slot) { return players->quicksaveIsOtherVersion(_slot); }, empty, otherVersion, false);
}

void game_menu_c::refreshHistory(const char* _history) {
  list_box_c* history = static_cast<list_box_c*>(findWidget(menuApp.get(), "list_box_c", _history));
  players_c* players = profilePlayers();
  if (!history || !players) return;
  // Rows are numbered by mission and carry the level's name without pilot or time. The
  // other-version test is fixed to false, so a mission without a save shows the empty text.
  fillSaveList(
      *history, players->lastHistorySave(), [&](int _mission) { return players->historySaveExists(_mission); },
      [&](int _mission) {
        return saveLevelText(players->getHistorySaveHeader(_mission).data(), save_header_c::SIZE);
      },
      [](int) { return false; }, menuString(EMPTY_HISTORY_TEXT), wstring_c(), false);
}

// A selection in the save list comes first, and the history is looked at when there is none, so
// one call deletes at most one save. The rows stay as they are until the lists are refreshed.
void game_menu_c::deleteSelectedSave(const char* _saves, const char* _history) {
  players_c* players = profilePlayers();
  if (!players) return;
  const list_box_c* saves = static_cast<list_box_c*>(findWidget(menuApp.get(), "list_box_c", _saves));
  if (saves && saves->getSelected() != -1) {
    players->deleteSave(saves->getSelected());
    return;
  }
  const list_box_c* history = static_cast<list_box_c*>(findWidget(menuApp.get(), "list_box_c", _history));
  if (history && history->getSelected() != -1) players->deleteHistorySave(history->getSelected());
}

// --- Pilots.

void game_menu_c::createNewPilot(const char* _nameBox, const char* _campaign, const char* _difficulty) {
  const edit_box_c* nameBox = static_cast<edit_box_c*>(findWidget(menuApp.get(), "edit_box_c", _nameBox));
  const chooser_s* difficulty = findChooser(_difficulty);
  // Takes the manager itself and not profilePlayers, because a first pilot is created while no
  // profile is open.
  players_c* players = players_c::instance;
  // Checked before the profile is made, so a page without the name box or the chooser creates
  // nothing.
  if (!nameBox || !difficulty || !players) return;
  const string_c campaign(_campaign);
  players->createProfile(cutName(nameBox->getText()), campaign.c_str(), difficulty->current);
  if (configLua) {
    lua_State* state = configLua->getState();
    lua_getglobal(state, INITIALIZE_GAME);
    // The script need not define this function. When it does not, the value lua_getglobal pushed
    // is popped again, so the Lua stack keeps its height.
    if (lua_isfunction(state, -1)) {
      lua_pushstring(state, campaign.c_str());
      // An error of the script leaves here as the script host's exception.
      configLua->call(nullptr, 1);
      // Both confirmations follow the script call, so they come after whatever the script has
      // changed. An error in the script skips them and the jump to the status page.
      players->confirmPilotsChanges();
      players->confirmGlobalsChanges();
    } else {
      lua_pop(state, 1);
    }
  }
  jumpToPage(menuApp.get(), PILOT_STATUS_PAGE);
}

void game_menu_c::setPlayersName(const char* _editBox) {
  const edit_box_c* box = findEditBox(_editBox);
  players_c* players = profilePlayers();
  if (box && players) players->setPilotName(cutName(box->getText()));
}

void game_menu_c::insertPlayersName(const char* _editBox) {
  edit_box_c* box = findEditBox(_editBox);
  players_c* players = profilePlayers();
  if (box && players) box->setText(players->getProfile()->getPilotName());
}

// --- The plane display.

void game_menu_c::showPlaneName(const char* _label, const char* _plane) {
  if (const plane_params_s* params = findPlaneParams(_plane)) {
    setLabelText(_label, params->nameId);
    return;
  }
  setLabelWideText(_label, wstring_c());
  tellMenuError(NO_PLANE_DESCRIPTION_LINE + toldText(_plane));
}

void game_menu_c::planeBig_Refresh(const char* _pictureBox, const char* _textBox, const char* _label,
                                   const char* _plane) {
  showPlaneDescription(_textBox, _plane);
  showPlaneName(_label, _plane);
  // Fetched for its effect: the model is loaded here, before drawing asks for it. A load that
  // throws leaves planeViewActive as it was, since the flag is set afterwards.
  if (findWidget(menuApp.get(), "picture_box_c", _pictureBox)) getPlanePreview(_plane);
  planeViewActive = true;
}

// Moves the selection to the nearest enabled plane in the direction of _step and does not wrap at
// the ends; a step of 0 selects and shows the current plane again. With planes 0 to 4 of which 2
// and 3 are disabled, a step of 1 from plane 1 gives 4, and a further step stays at 4.
void game_menu_c::choosePlane(const char* _group, int _step) {
  const std::vector<string_c>* planes = getMissionPlanes(_group);
  // With no plane the mission allows there is nothing to choose.
  if (!planes || planes->empty() || getPlanesNumber(_group) == 0) return;
  players_c* players = profilePlayers();
  const int mission = profileMission();
  const auto enabled = [&](int _n) { return !players || !players->getDisabledPlane(mission, _n); };
  const int last = int(planes->size()) - 1;
  // A profile plane that is not in the list is replaced by the first one here, so the search
  // starts from a valid index.
  int i = getCurrentPlaneIndex(_group);
  if (_step < 0) {
    for (int n = i - 1; n >= 0; --n)
      if (enabled(n)) {
        i = n;
        break;
      }
  } else if (_step > 0) {
    for (int n = i + 1; n <= last; ++n)
      if (enabled(n)) {
        i = n;
        break;
      }
  } else if (i > last) {
    i = last;
  }
  const string_c plane = (*planes)[size_t(i)];
  if (players) players->selectPlane(plane.c_str());
  showPlaneInBackground(plane.c_str());
}

void game_menu_c::plane_Prev(const char* _group) { choosePlane(_group, -1); }
void game_menu_c::plane_Next(const char* _group) { choosePlane(_group, 1); }
void game_menu_c::plane_Refresh(const char* _group) { choosePlane(_group, 0); }

// Changes the decal in three places that have to agree: the cached preview model, the profile and
// the plane standing in the background. That last one is a clone of the preview's model, so it
// gets a texture change of its own.
void game_menu_c::stepDecal(bool _next) {
  players_c* players = profilePlayers();
  app_c* app = app_c::getInstance();
  if (!players || !app) return;
  plane_preview_s* preview = getPlanePreview(players->getSelectedPlane().c_str());
  if (!preview) return;
  // Textures are exchanged by name, and currentDecal is overwritten before the background plane is
  // reached, so the old name is copied first.
  const string_c old = preview->currentDecal;
  std::string decal(old.c_str());
  // The string goes in as the current decal and comes back as its neighbour. When none is found,
  // the model and the profile keep what they have.
  const bool found = _next ? app->decalNext(preview->decalCategory, decal) : app->decalPrev(preview->decalCategory, decal);
  if (found) {
    replaceTexture(preview->model, old.c_str(), decal.c_str());
    preview->currentDecal = string_c(decal.c_str());
    players->selectDecal(decal.c_str());
    getPlanePreview(players->getSelectedPlane().c_str());
  }
  if (!backgroundScene || selectPlaneEntity.empty()) return;
  entity_c* anchor = findEntityByPath(backgroundScene.get(), selectPlaneEntity.c_str());
  // attachMarkedPlane hangs the plane directly under the anchor, so searching its direct children
  // is enough.
  for (int c = 0; anchor && c < anchor->countChildren(); ++c) {
    entity_c* child = anchor->getChild(c);
    if (child && dynamic_cast<null_object_c*>(child) &&
        equalsNoCase(string_c(child->getName().c_str()), PLANE_MARKER)) {
      replaceTexture(child, old.c_str(), preview->currentDecal.c_str());
      break;
    }
  }
}

void game_menu_c::plane_PrevDecal() { stepDecal(false); }
void game_menu_c::plane_NextDecal() { stepDecal(true); }

// Asks through getPlanePreview, so the first question about a plane may load its model.
bool game_menu_c::plane_isPrevDecal() {
  app_c* app = app_c::getInstance();
  const plane_preview_s* preview = app ? getPlanePreview(selectedPlaneName().c_str()) : nullptr;
  return preview && app->decalHasPrev(preview->decalCategory, preview->currentDecal.c_str());
}

bool game_menu_c::plane_isNextDecal() {
  app_c* app = app_c::getInstance();
  const plane_preview_s* preview = app ? getPlanePreview(selectedPlaneName().c_str()) : nullptr;
  return preview && app->decalHasNext(preview->decalCategory, preview->currentDecal.c_str());
}

string_c game_menu_c::selectedPlaneName() const {
  const players_c* players = profilePlayers();
  return players ? players->getSelectedPlane() : string_c();
}

// --- Level texts.

// The group's list of ids, or null after the line naming what is missing.
const std::vector<int>* game_menu_c::levelTextIds(const char* _group, int _index, bool _briefings) const {
  const level_group_s* found = levelGroups.find(_group);
  if (!found) return nullptr;
  const std::vector<int>& ids = _briefings ? found->briefingIds : found->nameIds;
  if (ids.empty()) {
    tellMenuError((_briefings ? NO_GROUP_BRIEFINGS_LINE : NO_GROUP_NAMES_LINE) + toldText(_group) + "'");
    return nullptr;
  }
  // Callers index the returned list without a check of their own and rely on this one. With 5 ids,
  // indexes 0 to 4 pass, while -1 or 5 writes a line and gives null.
  if (_index < 0 || size_t(_index) >= ids.size()) {
    tellMenuError((_briefings ? NO_LEVEL_BRIEFING_LINE : NO_LEVEL_NAME_LINE) + std::to_string(_index) +
                  " from group '" + toldText(_group) + "'");
    return nullptr;
  }
  return &ids;
}

void game_menu_c::showLevelName(const char* _group, int _index, const char* _label) {
  if (const std::vector<int>* ids = levelTextIds(_group, _index, false))
    setLabelWideText(_label, menuString((*ids)[size_t(_index)]));
}

// The index is checked before anything else, so a wrong one neither starts speech nor changes the
// text. One id serves both the speech file and the text.
void game_menu_c::showLevelBriefing(const char* _group, int _index, const char* _textBox) {
  const std::vector<int>* ids = levelTextIds(_group, _index, true);
  if (!ids) return;
  const int id = (*ids)[size_t(_index)];
  playBriefing(id);
  setTextBoxText(_textBox, menuString(id));
}

// A null widget name skips its part, so pages with just some of these widgets can use the same
// call. Giving _textBox also starts the spoken briefing.
void game_menu_c::levelRefresh(const char* _group, int _index, const char* _pictureBox, const char* _textBox,
                               const char* _label) {
  if (_pictureBox) showLevelImage(_group, _index, _pictureBox);
  if (_textBox) showLevelBriefing(_group, _index, _textBox);
  if (_label) showLevelName(_group, _index, _label);
}

// --- The squadron board.

namespace {

// The application string of _base + _offset; an id beyond the integers has no string.
const wstring_c& boardString(const app_c& _app, int _base, int _offset) {
  // Added in 64 bits so the sum cannot overflow: INT32_MAX + 1 becomes 2147483648 and is refused
  // instead of wrapping to a negative id.
  const int64_t id = int64_t(_base) + int64_t(_offset);
  if (id < INT32_MIN || id > INT32_MAX) throw std::runtime_error(app_strings_c::wrongIdError);
  return _app.getStr(int(id));
}

}  // namespace

void game_menu_c::refreshKillboard() {
  players_c* players = profilePlayers();
  app_c* app = app_c::getInstance();
  if (!players || !app) return;
  const int count = players->getPilotsNumber();
  std::vector<std::pair<int, int>> pilots;
  for (int i = 0; i < count; ++i) pilots.emplace_back(i, players->getKillCounter(i, 0));
  // Stable, so pilots with equal kills stay in the order of their numbers: kills 3, 5, 3 for
  // pilots 0, 1, 2 give the order 1, 0, 2. Each pair keeps the pilot's number, which the lookups
  // below need after sorting.
  std::stable_sort(pilots.begin(), pilots.end(),
                   [](const std::pair<int, int>& _a, const std::pair<int, int>& _b) { return _a.second > _b.second; });
  static const char* const FORMATS[] = {"shdw_board_%d", "shdw_board_name_%d", "shdw_board_rank_%d",
                                        "shdw_board_kills_%d", "shdw_board_dead_%d"};
  for (int row = 1; row <= BOARD_ROWS; ++row) {
    label_c* labels[5] = {};
    bool complete = true;
    for (int k = 0; k < 5; ++k) {
      char name[32];
      // Widget names count rows from 1 and the vector from 0: row 1 fills shdw_board_1 and its
      // fellows from pilots[0].
      std::snprintf(name, sizeof(name), FORMATS[k], row);
      labels[k] = static_cast<label_c*>(findActiveWidget("label_c", name));
      complete = complete && labels[k];
    }
    // A row lacking one of its five labels is passed over whole, because the code below uses them
    // without a null check.
    if (!complete) continue;
    const bool shown = size_t(row - 1) < pilots.size();
    // Set in both directions: with 4 pilots row 5 is hidden, and it comes back at a later refresh
    // with 5.
    for (label_c* label : labels) label->setVisible(shown);
    if (!shown) continue;
    const int pilot = pilots[size_t(row - 1)].first;
    const int status = players->getStatus(pilot);
    // Pilot 0 is the player, whose name is kept in the profile; the others take theirs from the
    // application's strings.
    labels[1]->setText(pilot == 0 ? players->getProfile()->getPilotName()
                                  : boardString(*app, BOARD_PILOT_STRING, pilot));
    labels[2]->setText(boardString(*app, BOARD_RANK_STRING, players->getRank(pilot)));
    labels[3]->setText(formatWide(u"%d", pilots[size_t(row - 1)].second));
    labels[4]->setText(boardString(*app, BOARD_STATUS_STRING, status));
    const color_c color = status == 0 ? color_c(1, 1, 1) : color_c(BOARD_GREY, BOARD_GREY, BOARD_GREY);
    for (label_c* label : labels) label->setColor(color);
  }
}
