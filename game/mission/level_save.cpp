// The level's share of a save game: saveGame writes the running level into the sub-streams of a
// save archive ("sg.txt" and the streams of the clouds, objects, effects, display, script and
// sensors) and loadGame rebuilds a freshly activated level from them. The same pair carries the
// level image to a joining network client (mode bit 0), which leaves out what only a full save
// needs and never runs a peer's object or script records.

#include <cstdint>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/application.h"
#include "app/sound/sound_source.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/path.h"
#include "foundation/save/save_archive.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/mission/game_camera.h"
#include "game/mission/music_track.h"
#include "game/mission/profile/save_failure.h"
#include "game/mission/sky/border.h"
#include "game/mission/state_game.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/level_effects.h"
#include "game/objects/util/object_refs.h"
#include "game/objects/util/scene_tree.h"
#include "scene/physics/world.h"

namespace {

// A name read back from a save or a network image is used only inside the data root; one that
// leaves it acts as a missing file (with the refusal's one log line). Empty names pass.
bool acceptSavedName(const std::string& _name)
{
  if (_name.empty() || isDataRelativePath(_name)) return true;
  try {
    requireDataPath(_name);
  } catch (const std::exception&) {
  }
  return false;
}

bool readBool(std::istream& _in, bool _default)
{
  bool value = _default;
  _in >> value;
  return value;
}

}  // namespace

bool state_game_c::isNetworkSave(int _mode) { return (_mode & SAVE_NETWORK) != 0; }

void state_game_c::saveGame(save_archive_c& _archive, int _mode)
{
  const bool full = !isNetworkSave(_mode);
  // Every sub-stream exists before anything is written, in this order.
  std::ostream& out = _archive.getOutputStream(LEVEL_STREAM);
  std::ostream& clouds = _archive.getOutputStream(CLOUDS_STREAM);
  std::ostream& gom = _archive.getOutputStream(object_manager_c::GOM_STREAM);
  std::ostream& fx = _archive.getOutputStream(FX_STREAM);
  std::ostream& hud = _archive.getOutputStream(HUD_STREAM);
  std::ostream& sensors = _archive.getOutputStream(ray_sensors_c::STREAM_NAME);

  out << "TIMEANDSTATE " << missionOver_ << ' ' << missionWon_ << ' ';
  writeDouble(out, endTime_) << ' ';
  writeDouble(out, clock_.gameTime) << ' ';
  out << static_cast<int>(objectUID(getControlPointObject())) << '\n';

  out << "GAMEAREA " << makeStreamRef(gameAreaMin_) << ' ' << makeStreamRef(gameAreaMax_) << ' ' << gameAreaValue_
      << ' ' << makeStreamRef(playerAreaMin_) << ' ' << makeStreamRef(playerAreaMax_) << ' '
      << makeStreamRef(minimalHeight_) << '\n';

  const light_map_s& light = content_.lightMap;
  out << "LIGHTMAP " << makeStreamRef(light.name) << ' ' << makeStreamRef(light.secondName) << ' '
      << makeStreamRef(light.minX) << ' ' << makeStreamRef(light.maxX) << ' ' << makeStreamRef(light.minZ) << ' '
      << makeStreamRef(light.maxZ) << '\n';

  out << "AMBIENTSCENE " << makeStreamRef(ambientSceneName_) << ' ' << makeStreamRef(ambientValue_) << '\n';
  out << "RAIN " << static_cast<unsigned>(rainEffect_) << '\n';
  if (!hudScript_.empty()) out << "HUD " << makeStreamRef(hudScript_) << '\n';
  if (!hudMap_.empty()) out << "HUDMAP " << makeStreamRef(hudMap_) << ' ' << makeStreamRef(hudMapValue_) << '\n';
  if (full)
    for (const water_record_s& water : waters_)
      out << "ADDWATER " << makeStreamRef(water.mask) << ' ' << makeStreamRef(water.size) << ' '
          << makeStreamRef(water.effect) << '\n';
  for (const border_record_s& border : borderRecords_)
    writeBorderLine(out, border.image, border.corner1, border.corner2, border.texture);
  for (const std::string& file : content_.sceneFiles) out << "NOOBJSCENE " << makeStreamRef(file) << '\n';
  out << "PASSMAP " << makeStreamRef(passabilityName_) << ' ' << static_cast<unsigned>(passabilityBlockSize_) << '\n';

  if (full) {
    // These three end in a space, not a newline: the next tag follows on the same line.
    out << "TERRAIN_PATCHES " << static_cast<unsigned>(content_.placedPatches.size()) << ' ';
    for (const placed_patch_s& patch : content_.placedPatches) patch.save(out);
    out << "BERSERK " << makeStreamRef(berserkLevel_) << ' ';
    out << "RBLUR " << makeStreamRef(radialBlur_) << ' ';
    out << "CAMERAANDANIM ";
    for (int view = 0; view < 2; ++view) {
      out << objectUID(getViewObject(view)) << ' ' << objectUID(getViewReturnObject(view)) << ' '
          << objectUID(getViewTarget(view)) << ' ';
      writeDouble(out, views_[view].lastUpdate) << ' ';
    }
    out << clock_.cameraAnimation << ' ';
    for (const view_slot_s& slot : views_)
      if (game_camera_c* camera = slot.camera ? slot.camera->getGameCamera() : nullptr) camera->save(out);
    out << '\n';
  }

  for (const music_track_s& music : musicTracks_) out << "LOADMUSIC " << makeStreamRef(music.path) << '\n';

  if (full) {
    int current = -1;
    bool looping = true;
    for (const music_track_s& music : musicTracks_) {
      if (!music_ || music.track.get() != music_) continue;
      current = music.id;
      if (const sound_source_c* source = music.track->getSource()) looping = source->isLooping();
    }
    out << "MUSICSTATE " << current << ' ' << looping << '\n';
    for (const time_event_s& event : timeEvents_) {
      out << "EVENT ";
      writeDouble(out, event.time) << ' ' << makeStreamRef(event.name) << ' ' << event.value << '\n';
    }
  }

  for (const auto& entry : controlAreas_) {
    const control_area_c& area = *entry.second;
    out << "POINT " << makeStreamRef(area.point.name) << ' ' << area.point.triggerCount << ' '
        << static_cast<int>(area.inside.size()) << ' ';
    for (const control_area_c::entry_s& inside : area.inside)
      out << static_cast<int>(objectUID(getGameObject(inside.uid))) << ' ';
    out << '\n';
  }

  // Clouds and objects travel in every mode.
  if (bridges_.services.clouds) bridges_.services.clouds->save(clouds);
  if (objects_) objects_->save(gom, _mode);

  out << "DLIGHTS " << (dynamicLights_ != 0) << '\n';

  if (!full) return;
  if (fx_) fx_->save(fx);
  if (hud_) hud_->save(hud, _mode);
  if (!missionOver_ && levelScript_) levelScript_->save(_archive);
  sensors_.save(sensors);
}

void state_game_c::loadGame(save_archive_c& _archive, int _mode)
{
  const bool full = !isNetworkSave(_mode);
  // Every input stream is found before anything is restored: a missing one restores nothing.
  std::istream& in = _archive.getInputStream(LEVEL_STREAM);
  std::istream& clouds = _archive.getInputStream(CLOUDS_STREAM);
  _archive.getInputStream(object_manager_c::GOM_STREAM);
  std::istream& fx = _archive.getInputStream(FX_STREAM);
  std::istream& hud = _archive.getInputStream(HUD_STREAM);
  std::istream& sensors = _archive.getInputStream(ray_sensors_c::STREAM_NAME);

  const bool wasRestoring = content_.restoring;
  content_.restoring = true;
  struct restoring_guard_s {
    bool& flag;
    bool value;
    ~restoring_guard_s() { flag = value; }
  } guard{content_.restoring, wasRestoring};

  skippableEvent_ = nullptr;
  terrainBridge().clear();

  uint32_t defaultObject = 0;
  uint32_t viewUids[2][3] = {{0, 0, 0}, {0, 0, 0}};
  std::vector<std::pair<control_area_c*, int32_t>> insideUids;
  int refusedEvents = 0;
  for (;;) {
    std::string tag;
    in >> tag;
    if (tag.empty()) break;
    if (equalsNoCase(tag, "TIMEANDSTATE")) {
      in >> missionOver_ >> missionWon_ >> endTime_ >> clock_.gameTime >> defaultObject;
      clock_.clockOrigin = clockNow();
      clock_.step = 0.0;
      clock_.timeOffset = clock_.gameTime;
    } else if (equalsNoCase(tag, "GAMEAREA")) {
      vec3_c low(0, 0, 0), high(0, 0, 0), playerLow(0, 0, 0), playerHigh(0, 0, 0);
      int value = 6;
      float minimal = minimalHeight_;
      in >> low >> high >> value >> playerLow >> playerHigh >> minimal;
      gameArea(low, high, value);
      playerGameArea(playerLow, playerHigh);
      minimalHeight_ = minimal;
    } else if (equalsNoCase(tag, "LIGHTMAP")) {
      std::string name, second;
      float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
      readQuotedString(in, name);
      readQuotedString(in, second);
      in >> minX >> maxX >> minZ >> maxZ;
      if (acceptSavedName(name) && acceptSavedName(second))
        setLightMap(name.c_str(), second.c_str(), minX, maxX, minZ, maxZ);
    } else if (equalsNoCase(tag, "AMBIENTSCENE")) {
      std::string name;
      float value = 0.0f;
      readQuotedString(in, name);
      in >> value;
      ambientValue_ = value;
      // A level without an ambient scene saves an empty name: there is nothing to load.
      if (!name.empty() && acceptSavedName(name)) loadAmbientScene(name.c_str(), value);
    } else if (equalsNoCase(tag, "RAIN")) {
      unsigned uid = 0;
      in >> uid;
      rainEffect_ = static_cast<int>(uid);
    } else if (equalsNoCase(tag, "HUD")) {
      std::string name;
      readQuotedString(in, name);
      if (acceptSavedName(name)) loadHUD(name.c_str());
    } else if (equalsNoCase(tag, "HUDMAP")) {
      std::string name;
      float value = DEFAULT_HUD_MAP_VALUE;
      readQuotedString(in, name);
      in >> value;
      if (acceptSavedName(name)) setHUDMap(name.c_str(), value);
    } else if (equalsNoCase(tag, "ADDWATER")) {
      std::string mask, effect;
      float size = 0.0f;
      readQuotedString(in, mask);
      in >> size;
      readQuotedString(in, effect);
      if (acceptSavedName(mask) && acceptSavedName(effect)) addWater(mask.c_str(), size, effect.c_str());
    } else if (equalsNoCase(tag, "ADDBORDER")) {
      border_record_s border;
      readQuotedString(in, border.image);
      in >> border.corner1 >> border.corner2;
      readQuotedString(in, border.texture);
      if (acceptSavedName(border.image) && acceptSavedName(border.texture))
        addBorderOrSomething(border.image.c_str(), border.corner1, border.corner2, border.texture.c_str());
    } else if (equalsNoCase(tag, "NOOBJSCENE")) {
      std::string file;
      readQuotedString(in, file);
      if (!file.empty() && acceptSavedName(file)) loadSceAndGetFirstObject(file.c_str(), nullptr, nullptr, nullptr, 0, false);
    } else if (equalsNoCase(tag, "PASSMAP")) {
      std::string name;
      unsigned blockSize = 0;
      readQuotedString(in, name);
      in >> blockSize;
      if (acceptSavedName(name)) {
        passabilityName_ = name;
        passabilityBlockSize_ = static_cast<int>(blockSize);
        if (!name.empty()) loadPassabilityMap(name.c_str(), static_cast<int>(blockSize));
      }
    } else if (equalsNoCase(tag, "CAMERAANDANIM")) {
      for (int view = 0; view < 2; ++view) {
        in >> viewUids[view][0] >> viewUids[view][1] >> viewUids[view][2];
        in >> views_[view].lastUpdate;
      }
      in >> clock_.cameraAnimation;
      for (view_slot_s& slot : views_)
        if (game_camera_c* camera = slot.camera ? slot.camera->getGameCamera() : nullptr) camera->load(in);
    } else if (equalsNoCase(tag, "LOADMUSIC")) {
      std::string name;
      readQuotedString(in, name);
      if (acceptSavedName(name)) loadMusic(name.c_str());
    } else if (equalsNoCase(tag, "MUSICSTATE")) {
      int id = -1;
      in >> id;
      const bool looping = readBool(in, true);
      if (id != -1) playMusic(id, looping);
    } else if (equalsNoCase(tag, "EVENT")) {
      time_event_s event{0.0, std::string(), 0};
      in >> event.time;
      readQuotedString(in, event.name);
      in >> event.value;
      // A timed event calls the level script's function of that name when it fires. A network
      // image carries none: one that does comes from a peer, which may name any function of this
      // machine's level script, and its events are not taken.
      if (!full) {
        ++refusedEvents;
        continue;
      }
      checkTimeEventRoom(event.name.size());
      timeEvents_.push_back(event);
      if (event.value == SKIPPABLE_EVENT_VALUE) skippableEvent_ = &timeEvents_.back();
    } else if (equalsNoCase(tag, "POINT")) {
      std::string name;
      int counter = 0, count = 0;
      readQuotedString(in, name);
      in >> counter >> count;
      control_area_c* area = findControlArea(name);
      if (!area) throw std::runtime_error(POINT_ERROR);
      area->point.triggerCount = counter;
      // The units come back with "gom.txt" after this loop: their uids are resolved then.
      for (int n = 0; n < count && in; ++n) {
        int32_t uid = 0;
        if (in >> uid) insideUids.emplace_back(area, uid);
      }
    } else if (equalsNoCase(tag, "TERRAIN_PATCHES")) {
      unsigned count = 0;
      in >> count;
      for (unsigned n = 0; n < count && in; ++n) {
        placed_patch_s patch;
        patch.load(in);
        if (!in) break;
        const patch_definition_s& d = patch.definition;
        if (!acceptSavedName(d.name) || !acceptSavedName(d.fx) || !acceptSavedName(d.color1) ||
            !acceptSavedName(d.color2) || !acceptSavedName(d.detail_map))
          continue;
        content_.placedPatches.push_back(patch);
        terrainBridge().buildPatch(content_.placedPatches.back());
      }
    } else if (equalsNoCase(tag, "BERSERK")) {
      in >> berserkLevel_;
    } else if (equalsNoCase(tag, "RBLUR")) {
      in >> radialBlur_;
    } else if (equalsNoCase(tag, "DLIGHTS")) {
      dynamicLights_ = readBool(in, dynamicLights_ != 0) ? 1 : 0;
    }
    // A word that names no tag is dropped; a failed read ends the loop at the next empty word.
  }

  if (refusedEvents > 0)
    std::clog << "The host's level image carries " << refusedEvents
              << " timed event(s); a network game runs none of them.\n";

  if (bridges_.services.clouds) bridges_.services.clouds->load(clouds);
  if (objects_) objects_->load(_archive, _mode);
  if (full) {
    if (fx_) fx_->load(fx);
    if (hud_) hud_->restore(hud, _mode);
    if (!missionOver_ && levelScript_) levelScript_->restore(_archive);
    sensors_.setSpace(getPhysicsWorld());
    sensors_.load(sensors, clock_.gameTime);
  }

  // Views and references, now that the objects exist.
  for (int view = 0; view < 2; ++view) {
    view_slot_s& slot = views_[view];
    if (viewUids[view][0] != 0) attachRestoredView(view, getGameObject(viewUids[view][0]));
    slot.returnObject = getGameObject(viewUids[view][1]) ? viewUids[view][1] : 0;
    slot.target = getGameObject(viewUids[view][2]) ? viewUids[view][2] : 0;
  }
  controlPointObject_ = getGameObject(defaultObject) ? defaultObject : 0;
  // A unit that was removed before the save (written as 0) or that is gone now is left out.
  for (const auto& inside : insideUids)
    if (game_object_c* object = inside.second != 0 ? getGameObject(static_cast<uint32_t>(inside.second)) : nullptr)
      inside.first->inside.push_back(control_area_c::entry_s{object->getUID(), object->getName(), true});
  for (view_slot_s& slot : views_)
    if (game_camera_c* camera = slot.camera ? slot.camera->getGameCamera() : nullptr) camera->snapNext();
}

void state_game_c::attachRestoredView(int _view, game_object_c* _object)
{
  view_slot_s& slot = views_[_view];
  if (game_object_c* previous = getViewObject(_view))
    previous->detachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
  slot.object = 0;
  slot.lookAt = nullptr;
  if (!_object) return;
  // Follow and track modes both hang the unit on the view; the track point stays the one the
  // restored camera holds.
  slot.object = _object->getUID();
  if (entity_c* entity = _object->getEntity()) slot.lookAt = findEntityByPath(entity, CAMERA_TARGET_NAME);
  _object->attachCamera(slot.camera ? slot.camera->getGameCamera() : nullptr);
}

void state_game_c::reportSaveFailure(const std::exception& _error, bool _quick)
{
  const save_failure_c* failure = dynamic_cast<const save_failure_c*>(&_error);
  // A save the player (or the script) can simply try again is no critical error of the
  // application: the line names the file or folder and the reason when the error has them.
  const std::string line = toldText(std::string(formatString(_quick ? QUICK_SAVE_FAILED_LINE : SAVE_FAILED_LINE,
                                                              failure ? (failure->place() + ": " + failure->reason()).c_str()
                                                                      : _error.what())
                                                     .c_str()),
                                     TOLD_LINE_BYTES);
  // Told as it comes (a script's saves once a level for each reason, below; the player's key each
  // time), a few a second.
  static told_lines_c lines("save failures", std::cerr, [] {
    told_lines_c::rules_s rules;
    rules.once = false;
    return rules;
  }());
  // A script may ask again every frame: its line is written once a level for each reason, and its
  // report is not queued again while an earlier one may still wait or show. The player's quick
  // save key is told every time.
  if (!_quick) {
    if (saveFailuresTold_.size() < MAX_SAVE_FAILURE_LINES && saveFailuresTold_.insert(line).second) lines.tell(line);
    const double now = getGameTime();
    if (now < saveFailureShownUntil_) return;
    saveFailureShownUntil_ = now + SAVE_FAILED_WAIT + SAVE_FAILED_SECONDS;
  } else {
    lines.tell(line);
  }
  // The player learns it where he pressed the key: a save that fails must not pass for one made.
  const string_c text = failure ? formatString(SAVE_FAILED_FORMAT, failure->place().c_str(), failure->reason().c_str())
                                : formatString(SAVE_FAILED_PLAIN, _error.what());
  message(0, text.c_str(), SAVE_FAILED_PANEL, SAVE_FAILED_STYLE, 0, "", SAVE_FAILED_SECONDS, 0, 0, nullptr,
          SAVE_FAILED_WAIT);
}
