/*
 * Builds and tears down what the display shows. load runs the level's hud script and turns its
 * lists into text styles, panels, heads, texture swaps and the frames scene; loadCockpit reads the
 * plane's script and finds the gauge nodes; loadCockpitScene brings in the interior and moves
 * gauge groups of the heads-up model into it. For that move loadCockpit has to come first, since
 * it supplies both the model and the names. Scenes are owned here, while many node and surface
 * members are plain pointers into them, so whatever releases a scene must also reset those
 * pointers.
 */
#include "ui/hud/hud.h"

#include <iostream>
#include <stdexcept>

#include "app/core/application.h"
#include "app/sound/sound_source.h"
#include "foundation/script/script.h"
#include "foundation/script/table_iterator.h"
#include "foundation/text/told_line.h"
#include "game/mission/once_line.h"
#include "game/mission/state_game.h"
#include "game/objects/util/scene_tree.h"
#include "render/scene_drawing/screen_text.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "ui/hud/monitor_map.h"

// Written by toggleColor and read by the constructor; the destructor resets just the member, so
// the choice outlives the display.
bool hudColorAlternate = false;

const char* const hud_c::FRAME_KEYS[FRAME_KINDS] = {
    "frame_air_enemy", "frame_ground_enemy", "frame_objective_ground", "frame_friend",
    "frame_area",      "frame_objective_air", "frame_air_friend"};
const vec3_c hud_c::DEFAULT_MAP_CENTRE(-3.35f, 2.35f, 5.2f);

namespace {

constexpr float RADIANS_PER_DEGREE = 0.017453292f;
// Where the map and the monitor sit in the frames scene, and their scales.
const vec3_c MAP_PLACE(-3.35f, 2.35f, 5.22f);
constexpr float MAP_NODE_SCALE = 1.2f;
const vec3_c MONITOR_PLACE(2.95f, 2.2f, 5.22f);
const vec3_c MONITOR_SCALE(2.0f, 1.5f, 1.0f);
// The frames scene's camera.
constexpr float FRAMES_NEAR = 1.0f, FRAMES_FAR = 100.0f, FRAMES_FOV_DEGREES = 60.0f;
// The cockpit camera's clip planes.
constexpr float COCKPIT_NEAR = 0.1f, COCKPIT_FAR = 1000.0f;
// Scales of the prototypes: frames and gunsights, map markers, arrows.
constexpr float FRAME_SCALE = 0.25f, MARKER_SCALE = 0.2f, ARROW_SCALE = 0.3f;
// The files a frame kind needs; `frame_area` (kind 5) needs only the first five.
constexpr int AREA_KIND = 5;
constexpr int AREA_FILES = 5;

// The strings of a script array: elements from 1 on, up to the first that is missing or not a text,
// at most hud_c::MAX_LIST of them (a list of models loads one each); the rest are left out with one
// line naming the script's file and the list.
std::vector<std::string> readTexts(script_c& _script, const char* _table)
{
  std::vector<std::string> texts;
  for (int i = 0;; ++i) {
    const char* text = _script.getArrayString(_table, i, nullptr);
    if (!text) break;
    // Tested after the entry was read, so a list of exactly 256 texts ends at its missing element
    // without a refusal line; the 257th text triggers it.
    if (texts.size() >= hud_c::MAX_LIST) {
      levelRefusalLines().tell(formatString(hud_c::LIST_TOO_LONG, toldText(_script.getFileName()).c_str(),
                                            toldText(_table).c_str(), hud_c::MAX_LIST));
      break;
    }
    texts.push_back(text);
  }
  return texts;
}

std::string textAt(script_c& _script, const char* _table, int _index)
{
  const char* text = _script.getArrayString(_table, _index, nullptr);
  // Copies the text into a string, with an empty one standing for a missing element, so callers
  // need no null test.
  return text ? text : "";
}

// The first top-level object of _scene named _name (any letter case), or null.
null_object_c* findTopLevel(aggregate_c* _scene, const std::string& _name)
{
  if (!_scene) return nullptr;
  for (int i = 0; i < _scene->countObjects(); ++i) {
    null_object_c* object = _scene->getObject(i);
    if (object && equalsNoCase(object->getName(), _name)) return object;
  }
  return nullptr;
}

// The last top-level object of _scene named _name (any letter case), or null.
null_object_c* findLastTopLevel(aggregate_c* _scene, const std::string& _name)
{
  null_object_c* found = nullptr;
  for (int i = 0; _scene && i < _scene->countObjects(); ++i) {
    null_object_c* object = _scene->getObject(i);
    if (object && equalsNoCase(object->getName(), _name)) found = object;
  }
  return found;
}

// A scene file; null when the file holds none, or with a log line naming it when it cannot be
// loaded: the display then goes without that part, as without its key.
std::unique_ptr<scene_c> loadScene(const std::string& _fileName)
{
  try {
    return std::unique_ptr<scene_c>(loadObjectFile<scene_c>(_fileName));
  } catch (const std::exception& error) {
    levelLogLines().tell("hud: scene " + toldText(_fileName) + " not loaded: " + error.what());
    return nullptr;
  }
}

// A model file, or null with a log line when it cannot be loaded.
std::unique_ptr<null_object_c> loadModel(const std::string& _fileName)
{
  try {
    return std::unique_ptr<null_object_c>(null_object_c::load(_fileName));
  } catch (const std::exception& error) {
    levelLogLines().tell("hud: model " + toldText(_fileName) + " not loaded: " + error.what());
    return nullptr;
  }
}

void setVisibility(entity_c* _node, bool _on)
{
  // The cast of a null pointer gives null, so callers may pass nodes that were not found, as
  // loadCockpit does for weapon nodes.
  if (null_object_c* object = dynamic_cast<null_object_c*>(_node)) object->setVisibility(_on);
}

// Hides _node and every descendant, each at the animation time _time.
void hideTree(entity_c* _node, float _time)
{
  // Needs a node: the visibility call accepts null, but the calls after it do not.
  setVisibility(_node, false);
  _node->setTime(_time);
  for (int i = 0; i < _node->countChildren(); ++i) hideTree(_node->getChild(i), _time);
}

// Deletes _node with every drawable node below it.
void deleteTree(null_object_c* _node)
{
  // The children are collected before the first delete, so deletions cannot shift the indices this
  // loop walks. Children that are not null_object_c are not deleted here.
  std::vector<null_object_c*> children;
  for (int i = 0; i < _node->countChildren(); ++i)
    if (null_object_c* child = dynamic_cast<null_object_c*>(_node->getChild(i))) children.push_back(child);
  for (null_object_c* child : children) deleteTree(child);
  delete _node;
}

// The texture file shown by colour map 0 of _surface; empty without one.
std::string colorTexture(const surface_c& _surface)
{
  const map_c* map = _surface.getColorMap(0);
  return map ? map->getSource(0.0f).getName() : std::string();
}

}  // namespace

hud_c::hud_c(state_game_c& _level) : level_(_level), colorAlternate_(hudColorAlternate), mapCentre_(DEFAULT_MAP_CENTRE) {}

// The order matters: clearCockpit deletes the gauge groups placed in the cockpit while the cockpit
// scene still exists and empties their list, so releaseCockpitScene afterwards finds nothing to
// hand back to the heads-up model that is already gone.
hud_c::~hud_c()
{
  barsScene_.reset();
  colorAlternate_ = false;
  textureSwaps_.clear();
  clearMessages();
  clearCockpit();
  releaseCockpitScene();
  clearFrames();
}

double hud_c::now() const { return level_.getGameTime(); }

// --- The level's hud script.

void hud_c::load(const char* _fileName)
{
  clearMessages();
  clearFrames();
  if (!_fileName || !*_fileName) return;

  script_c script;
  script.load(_fileName);
  // Runs the loaded script, which defines the global tables; the lists below can be read only
  // after it.
  script.call(nullptr, 0);

  // The lists hold names of further global tables, one per entry. Styles and panels are appended
  // in list order, so an entry's place becomes its index.
  for (const std::string& name : readTexts(script, "fonts")) addTextStyle(script, name.c_str());
  for (const std::string& name : readTexts(script, "panels")) {
    hud_panel_c panel;
    panel.position = script.getArrayVec2(name.c_str(), 0, vec2_c(0, 0));
    panel.extent = script.getArrayVec2(name.c_str(), 1, vec2_c(0, 0));
    panels_.push_back(panel);
  }
  // Messages name heads by their place, so a head whose scene is missing or does not load keeps
  // its place as an empty entry and the later heads stay where the script put them.
  for (const std::string& name : readTexts(script, "heads")) {
    const char* file = script.getArrayString(name.c_str(), 0, nullptr);
    std::unique_ptr<scene_c> head = file ? loadScene(file) : nullptr;
    if (head) head->enableDepthTest(false);
    heads_.push_back(std::move(head));
  }
  // Read before the frames scene is loaded, because loadFramesScene already applies the swaps to
  // the horizon's surfaces.
  for (const std::string& name : readTexts(script, "replace_textures"))
    textureSwaps_.emplace_back(textAt(script, name.c_str(), 0), textAt(script, name.c_str(), 1));

  const char* frames = script.getString("frames_scene", nullptr);
  if (frames) loadFramesScene(script, frames);
}

void hud_c::addTextStyle(script_c& _script, const char* _name)
{
  const color_c black(0, 0, 0);
  // The style table is read by position: 0 is the font's name, 1 to 4 its number and three
  // switches, 5 to 9 colour, opacity and shadow, 10 the background texture and 11 the alternate
  // colour.
  font_source_c font(textAt(_script, _name, 0), _script.getArrayFloat(_name, 1, 0.0f),
                     _script.getArrayBool(_name, 2, false), _script.getArrayBool(_name, 3, false),
                     _script.getArrayBool(_name, 4, false));
  const std::string background = textAt(_script, _name, 10);

  hud_text_style_c style;
  style.color = _script.getArrayColor(_name, 5, black);
  style.opacity = _script.getArrayFloat(_name, 6, 0.0f);
  style.shadowColor = _script.getArrayColor(_name, 7, black);
  style.shadowOpacity = _script.getArrayFloat(_name, 8, 0.0f);
  style.shadowOffset = _script.getArrayFloat(_name, 9, 0.0f);
  // The default is the colour just read, so it has to come after it; a style without a twelfth
  // element gets the same colour in both sets.
  style.alternateColor = _script.getArrayColor(_name, 11, style.color);

  // -1 means no drawer found yet and also ends the search at the first match. Styles share a
  // drawer when font key and background agree, whatever their colours: two styles differing only
  // in colour give two entries in textStyles_ but one in fonts_.
  style.font = -1;
  for (size_t i = 0; i < fonts_.size() && style.font < 0; ++i) {
    const screen_text_c& drawer = *fonts_[i];
    const std::string held = drawer.getBackground() ? drawer.getBackground()->getSource().getName() : "";
    if (equalsNoCase(drawer.getFont().getKey(), font.getKey()) && equalsNoCase(held, background)) style.font = int(i);
  }
  if (style.font < 0) {
    auto drawer = std::make_unique<screen_text_c>(font);
    if (!background.empty()) drawer->setBackground(background);
    // The index is taken before the push, when the size is still the place the new drawer will
    // get.
    style.font = int(fonts_.size());
    fonts_.push_back(std::move(drawer));
  }
  textStyles_.push_back(style);
}

void hud_c::loadFramesScene(script_c& _script, const char* _fileName)
{
  framesScene_ = loadScene(_fileName);
  // Without the scene nothing else is read, so gunsights and frame prototypes stay empty as well.
  if (!framesScene_) return;
  framesScene_->enableDepthTest(false);
  if (camera_c* camera = framesScene_->getCamera(0)) {
    camera->setTranslation(vec3_c(0, 0, 0));
    camera->setRotation(hpb_c(0, 0, 0));
    camera->setClipPlanes(FRAMES_NEAR, FRAMES_FAR);
    // The field of view is handed over in radians: 60 degrees becomes about 1.047 for both
    // directions.
    const float fov = FRAMES_FOV_DEGREES * RADIANS_PER_DEGREE;
    camera->setFOV(vec2_c(fov, fov));
  }

  // The artificial horizon: two nodes with one surface each, only all four names together.
  const std::vector<std::string> horizon = readTexts(_script, "horiz");
  // The names come in pairs of node and surface: part 0 uses entries 0 and 1, part 1 uses entries
  // 2 and 3. With fewer than four names both parts stay null.
  if (horizon.size() >= 4) {
    for (int part = 0; part < 2; ++part) {
      null_object_c* node = findTopLevel(framesScene_.get(), horizon[2 * part]);
      horizonNodes_[part] = node;
      geom_object_c* geometry = dynamic_cast<geom_object_c*>(node);
      for (int i = 0; geometry && i < geometry->countSurfaces(); ++i) {
        surface_c* surface = geometry->getSurface(i);
        // Brings the surface to the colour set in use, since a new display may start in the
        // alternate one.
        swapTextures(surface);
        if (equalsNoCase(surface->getName(), horizon[2 * part + 1])) {
          horizonSurfaces_[part] = surface;
          break;
        }
      }
    }
  }

  const std::vector<std::string> map = readTexts(_script, "map");
  if (map.size() >= 2) {
    mapNode_ = findTopLevel(framesScene_.get(), map[0]);
    if (mapNode_) {
      mapNode_->setTranslation(MAP_PLACE);
      mapNode_->setScale(MAP_NODE_SCALE);
    }
    if (geom_object_c* geometry = dynamic_cast<geom_object_c*>(mapNode_)) {
      for (int i = 0; i < geometry->countSurfaces(); ++i) {
        surface_c* surface = geometry->getSurface(i);
        // There is no break, so the last surface of a given name wins. The third name is optional,
        // and a surface that matches the second name is not tried against it.
        if (equalsNoCase(surface->getName(), map[1]))
          mapSurface_ = surface;
        else if (map.size() >= 3 && equalsNoCase(surface->getName(), map[2]))
          mapSurface2_ = surface;
      }
    }
  }

  const std::vector<std::string> monitor = readTexts(_script, "monitor");
  if (monitor.size() >= 2) {
    monitorNode_ = findTopLevel(framesScene_.get(), monitor[0]);
    if (monitorNode_) {
      monitorNode_->setTranslation(MONITOR_PLACE);
      monitorNode_->setScale(MONITOR_SCALE);
      application_c* core = application_c::getInstance();
      // Hides the whole monitor tree at the application's present time, or at 0 when there is no
      // application object.
      hideTree(monitorNode_, core ? float(core->getTime()) : 0.0f);
    }
    geom_object_c* geometry = dynamic_cast<geom_object_c*>(monitorNode_);
    for (int i = 0; geometry && i < geometry->countSurfaces(); ++i) {
      surface_c* surface = geometry->getSurface(i);
      if (!equalsNoCase(surface->getName(), monitor[1])) continue;
      monitorSurface_ = surface;
      // The monitor holds a share of the level's target: the level goes on rendering into it
      // whatever happens to the frames scene.
      std::shared_ptr<render_target_c> target = level_.shareSecondaryTarget();
      // Without a target of the level the surface gets no colour map instead of a monitor map.
      surface->setColorMap(0, target ? new monitor_map_c(std::move(target)) : nullptr);
      surface->setShader(monitor.size() >= 3 ? monitor[2].c_str() : "");
      break;
    }
  }

  // A model that fails to load is kept as a null entry, so the later gunsights keep their index;
  // code that uses the list has to test for null.
  for (const std::string& file : readTexts(_script, "celowniki")) gunsights_.push_back(loadModel(file));

  // Has to run before the scaling below, which works on the prototypes it loads.
  loadFrameKinds(_script);

  for (auto& model : frameModels_)
    if (model) model->setScale(FRAME_SCALE);
  for (auto& sight : gunsights_)
    if (sight) sight->setScale(FRAME_SCALE);
  // The extras lie in groups of four, first two arrows and then two map markers: index 5 gives 5 %
  // 4 = 1, an arrow at 0.3, and index 6 gives 2, a marker at 0.2.
  for (size_t i = 0; i < frameExtras_.size(); ++i)
    if (frameExtras_[i]) frameExtras_[i]->setScale(i % EXTRAS_PER_KIND >= 2 ? MARKER_SCALE : ARROW_SCALE);
}

void hud_c::loadFrameKinds(script_c& _script)
{
  for (int kind = 1; kind <= FRAME_KINDS; ++kind) {
    std::vector<std::string> files = readTexts(_script, FRAME_KEYS[kind - 1]);
    // This kind may omit its last two files. Five files f0 to f4 become seven by adding f0 and
    // then f2; with six, only f2 is added.
    if (kind == AREA_KIND && files.size() >= size_t(AREA_FILES)) {
      // The area's map markers default to its first and third frame files.
      if (files.size() < 6) files.push_back(files[0]);
      if (files.size() < 7) files.push_back(files[2]);
    }
    // A kind with too few files loads nothing. If a later kind enlarges the lists, its slots exist
    // but hold null; otherwise the lists may end before them.
    if (files.size() < size_t(FRAME_FILES)) continue;
    // The sizes needed to reach the end of this kind's slots. Kind 3 needs 9 models and 12 extras,
    // and fills models 6 to 8 and extras 8 to 11.
    const size_t models = size_t(MODELS_PER_KIND * kind), extras = size_t(EXTRAS_PER_KIND * kind);
    // The lists only grow, so slots filled for earlier kinds are kept.
    if (frameModels_.size() < models) frameModels_.resize(models);
    if (frameExtras_.size() < extras) frameExtras_.resize(extras);
    // The first three files are the frame models, one per variant; the four after them are the
    // extras.
    for (int i = 0; i < MODELS_PER_KIND; ++i) frameModels_[MODELS_PER_KIND * (kind - 1) + i] = loadModel(files[i]);
    for (int i = 0; i < EXTRAS_PER_KIND; ++i)
      frameExtras_[EXTRAS_PER_KIND * (kind - 1) + i] = loadModel(files[MODELS_PER_KIND + i]);
  }
}

void hud_c::clearMessages()
{
  messageShown_ = false;
  speech_.reset();
  fadingSpeech_.reset();
  messages_.clear();
  // The list is emptied directly and not record by record, so its byte count must be set to zero
  // here; the same goes for the objectives below. A stale count would make the display refuse
  // messages it has room for.
  queuedBytes_ = 0;
  nextMessageId_ = FIRST_MESSAGE_ID;
  objectives_.clear();
  objectiveBytes_ = 0;
  fonts_.clear();
  textStyles_.clear();
  panels_.clear();
  heads_.clear();
  headIndex_ = -1;
  // The plays counted against the repeat limits start again from nothing with each script.
  speechCounts_.clear();
}

void hud_c::clearFrames()
{
  // Marker, frames, gunsights and prototypes are released while the frames scene still exists,
  // since some of them may be placed in it. The scene itself goes only after the map and monitor
  // nodes.
  playerMarker_.reset();
  frames_.clear();
  framesSpare_.clear();
  gunsights_.clear();
  lockTrigger_ = false;
  sightMode_ = sightFlags_ = lockSight_ = 0;
  aimPoint_ = sightPoint_ = trackPoint_ = lockTargetPosition_ = vec3_c(0, 0, 0);
  mapCentre_ = DEFAULT_MAP_CENTRE;
  mapScale_ = DEFAULT_MAP_SCALE;
  markerScale_ = DEFAULT_MARKER_SCALE;
  mapRange_ = DEFAULT_MAP_RANGE;
  frameModels_.clear();
  frameExtras_.clear();
  // A script may name one node for both the map and the monitor: it goes once.
  if (monitorNode_ != mapNode_) delete monitorNode_;
  monitorNode_ = nullptr;
  delete mapNode_;
  mapNode_ = nullptr;
  framesScene_.reset();
  // These pointed to surfaces inside the scene just released and would dangle.
  mapSurface_ = mapSurface2_ = monitorSurface_ = nullptr;
  horizonNodes_[0] = horizonNodes_[1] = nullptr;
  horizonSurfaces_[0] = horizonSurfaces_[1] = nullptr;
  nextAreaId_ = candidateId_ = lockedId_ = 0;
  designatedTarget_ = lockedObject_ = nullptr;
  firstTarget_ = secondTarget_ = nullptr;
  cockpitFov_ = DEFAULT_COCKPIT_FOV;
}

// --- The plane's hud script and the cockpit.

void hud_c::loadCockpit(const char* _fileName)
{
  // Clearing comes before anything can fail, so an empty name, a script without a model or a scene
  // that does not load leaves no gauge pointer of the previous plane.
  clearCockpit();
  if (!_fileName || !*_fileName) return;

  script_c script;
  script.load(_fileName);
  script.call(nullptr, 0);
  const char* model = script.getString("hud", nullptr);
  // A missing key throws, whereas a model file that cannot be loaded is only logged and leaves the
  // plane without a heads-up model.
  if (!model) throw std::runtime_error(formatString(NO_HUD_ERROR, _fileName));

  hudScene_ = loadScene(model);
  if (!hudScene_) return;
  hudScene_->enableDepthTest(true);
  copyLevelLighting(*hudScene_);
  hudRoot_ = makeRoot(*hudScene_);

  for (const std::string& name : readTexts(script, "weapons")) {
    hud_weapon_nodes_c nodes;
    // Each weapon table names its idle, selected and alternate node in that order. If several
    // objects share a name, the last one is taken.
    nodes.idle = findLastTopLevel(hudScene_.get(), textAt(script, name.c_str(), 0));
    nodes.selected = findLastTopLevel(hudScene_.get(), textAt(script, name.c_str(), 1));
    nodes.alternate = findLastTopLevel(hudScene_.get(), textAt(script, name.c_str(), 2));
    // Selected and alternate nodes start hidden, so right after loading only the idle ones are
    // left to show.
    setVisibility(nodes.selected, false);
    setVisibility(nodes.alternate, false);
    // Added even when no node was found, so that an entry's index stays the weapon's place in the
    // script's list.
    weaponNodes_.push_back(nodes);
  }
  readDamageTable(script, "energy", hudScene_.get(), damageNodes_);

  // Gives null when the key is missing, so a plane may leave out gauges; each gauge pointer has to
  // be tested before use.
  const auto node = [&](const char* _key) -> entity_c* {
    const char* path = script.getString(_key, nullptr);
    return path ? findEntityByPath(hudScene_.get(), path) : nullptr;
  };
  ammoTensNode_ = node("ammo_x_");
  ammoUnitsNode_ = node("ammo__x");
  altitudeCoarseNode_ = node("altitude_gruba");
  altitudeFineNode_ = node("altitude_chuda");
  compassNode_ = node("compass");
  compassFreedom_ = script.getVec3("compass_freedom", vec3_c(1, 1, 1));
  heatNode_ = node("heat");
  heatLockNode_ = node("heat_lock");
  speedMax_ = script.getFloat("speed_max", 0.0f);
  speedNode_ = node("speed");
  boosterNode_ = node("booster");
  boosterLockNode_ = node("booster_lock");

  const char* nullKeys[] = {"energy_null_name", "weapon_null_name", "heat_null_name", "speed_null_name",
                            "horiz_null_name",  "alt_null_name",    "booster_null_name"};
  // The keys stand in the order of nullNames_. A missing key leaves an empty name, which
  // loadCockpitScene skips.
  for (int i = 0; i < 7; ++i) nullNames_[i] = script.getString(nullKeys[i], "");
}

void hud_c::readDamageTable(script_c& _script, const char* _table, scene_c* _scene,
                            std::vector<entity_c*> (&_rows)[DAMAGE_ROWS])
{
  // The type codes Lua uses for numbers, strings and tables.
  constexpr int NUMBER = 3, STRING = 4, TABLE = 5;
  lua_table_iterator_c rows(_script.getState());
  // A script without the table leaves the rows as they were. Matches are appended, so the rows
  // must be empty beforehand; both callers clear them first.
  if (rows.open(_table) != 0) return;
  int keyType, valueType;
  while (rows.next(keyType, valueType) >= 0) {
    if (keyType != NUMBER || valueType != TABLE) continue;
    const int row = rows.keyInt();
    // The row is checked before the inner table is entered. When entering fails the loop goes on
    // without leave, which belongs only to a table that was entered.
    if (row < 0 || row >= DAMAGE_ROWS || rows.enter() != 0) continue;
    // The same iterator now walks the inner table and overwrites both type variables; that does no
    // harm, as the outer entry's types were already tested.
    while (rows.next(keyType, valueType) >= 0) {
      if (keyType != NUMBER || valueType != STRING) continue;
      const std::string name = rows.valueString();
      for (int i = 0; _scene && i < _scene->countObjects(); ++i) {
        null_object_c* object = _scene->getObject(i);
        // There is no break, so two objects of the same name both join the row, and one object may
        // stand in several rows.
        if (object && equalsNoCase(object->getName(), name)) _rows[row].push_back(object);
      }
    }
    rows.leave();
  }
  rows.close();
}

void hud_c::clearCockpit()
{
  // Gauge groups placed in the cockpit belong to the model: they go with it.
  for (null_object_c* node : movedNodes_) deleteTree(node);
  // The list must not keep the deleted nodes, or releaseCockpitScene would try to move or delete
  // them again.
  movedNodes_.clear();
  weaponNodes_.clear();
  for (auto& row : damageNodes_) row.clear();
  // The root and the gauge pointers set to null below lead into this scene, as did the weapon and
  // damage entries already dropped above.
  hudScene_.reset();
  hudRoot_ = nullptr;
  compassNode_ = heatNode_ = heatLockNode_ = speedNode_ = nullptr;
  altitudeCoarseNode_ = altitudeFineNode_ = ammoTensNode_ = ammoUnitsNode_ = nullptr;
  boosterNode_ = boosterLockNode_ = nullptr;
  speedMax_ = 1.0f;
  for (std::string& name : nullNames_) name.clear();
  flightText_.clear();
  weaponText_.clear();
  selectedWeapon_ = 0;
}

void hud_c::copyLevelLighting(scene_c& _scene) const
{
  scene_c* level = level_.getScene();
  // Without a level scene the model keeps the lights and maps of its own file.
  if (!level) return;
  // A clone is handed over, so the two scenes do not share one map object. If the level has no
  // such map, the scene's own stays.
  if (level->getEnvironmentMap()) _scene.setEnvironmentMap(level->getEnvironmentMap()->clone());
  if (level->getReflectionMap()) _scene.setReflectionMap(level->getReflectionMap()->clone());
  _scene.setAmbientColor(level->getAmbientColor());
  _scene.setAmbientIntensity(level->getAmbientIntensity());
  while (_scene.countLights() > 0) delete _scene.removeLight(_scene.getLight(0));
  // The scene's own lights were removed just before, so it ends up with exactly as many as the
  // level, and a repeated call does not pile them up.
  for (int i = 0; i < level->countLights(); ++i) _scene.addLight(level->getLight(i)->clone());
}

null_object_c* hud_c::makeRoot(scene_c& _scene)
{
  // Collected before the root is added; otherwise the root, which has no parent either, would be
  // in the list and become its own parent.
  std::vector<null_object_c*> loose;
  for (int i = 0; i < _scene.countObjects(); ++i)
    if (!_scene.getObject(i)->getParent()) loose.push_back(_scene.getObject(i));
  null_object_c* root = _scene.addObject(new null_object_c());
  for (null_object_c* object : loose) object->setParent(root);
  if (camera_c* camera = _scene.getCamera(0)) camera->setParent(root);
  return root;
}

void hud_c::loadCockpitScene(const char* _fileName, float _fov, const float*, const std::string& _script)
{
  // Runs first even for an empty name, so calling this without a file simply takes the cockpit
  // away. It also returns gauge groups to the heads-up model, where the loop below looks for them
  // again.
  releaseCockpitScene();
  cockpitFov_ = _fov;
  if (!_fileName || !*_fileName) return;

  cockpitScene_ = loadScene(_fileName);
  if (!cockpitScene_) return;
  if (camera_c* camera = cockpitScene_->getCamera(0)) {
    cockpitEye_ = camera->getTranslation();
    camera->setClipPlanes(COCKPIT_NEAR, COCKPIT_FAR);
    // The angle is in radians, as the default of 65 degrees times 0.017453292 shows.
    camera->setFOV(vec2_c(_fov, _fov));
    camera->setTranslation(cockpitEye_);
  }
  rotors_.bindNodes(cockpitScene_.get());
  copyLevelLighting(*cockpitScene_);
  cockpitRoot_ = makeRoot(*cockpitScene_);

  // The heads-up model's gauge groups sit where the cockpit has its null nodes of those names.
  for (const std::string& name : nullNames_) {
    // Nothing moves when no heads-up model is loaded or the script left this name out.
    if (!hudScene_ || name.empty()) continue;
    null_object_c* gauge = dynamic_cast<null_object_c*>(findEntityByPath(hudScene_.get(), name));
    // Looked up before the move, because the gauge has the same name and could afterwards be found
    // in the cockpit in place of the null node.
    entity_c* place = findEntityByPath(cockpitScene_.get(), name);
    // The root is refused because moving it would carry the whole heads-up model into the cockpit.
    if (!gauge || !place || gauge == hudRoot_) continue;
    if (!moveEntityTree(hudScene_.get(), cockpitScene_.get(), gauge)) continue;
    // The parent is set first, so the local transformation given next counts relative to the
    // cockpit's root. It is copied from the null node together with its scale flags.
    gauge->setParent(cockpitRoot_);
    gauge->setLocalTransformation(place->getLocalTransformation(), place->isLocalIdentityScale(),
                                  place->isLocalUniformScale());
    // Remembered only after a successful move; this list is how the group is later handed back or
    // deleted.
    movedNodes_.push_back(gauge);
  }

  if (!_script.empty()) {
    script_c script;
    script.load(_script.c_str());
    script.call(nullptr, 0);
    readDamageTable(script, "cocpit_destro", cockpitScene_.get(), cockpitDamageNodes_);
  }
}

void hud_c::returnMovedNodes()
{
  for (null_object_c* node : movedNodes_) {
    // Goes back under the heads-up root when that model still exists. If it is gone or the move
    // fails, the group is deleted here, because no scene would own it properly any more.
    if (hudScene_ && moveEntityTree(cockpitScene_.get(), hudScene_.get(), node))
      node->setParent(hudRoot_);
    else
      deleteTree(node);
  }
  movedNodes_.clear();
}

void hud_c::releaseCockpitScene()
{
  // The rotors were bound to nodes of the cockpit scene, so they are released before it is
  // destroyed.
  rotors_.unbind();
  // Noted before the reset below, after which the pointer could no longer tell.
  const bool loaded = cockpitScene_ != nullptr;
  // The gauge groups go back to the heads-up model, whose gauge pointers still name them.
  returnMovedNodes();
  // Only now, with the gauge groups out of it, may the scene go; earlier it would take nodes along
  // that the gauge pointers still use.
  cockpitScene_.reset();
  cockpitEye_ = vec3_c(0, 0, 0);
  cockpitRoot_ = nullptr;
  pulseStart_ = pulseDuration_ = pulseStrength_ = 0.0f;
  for (auto& row : cockpitDamageNodes_) row.clear();
  // The map settings return to their defaults only when a cockpit was really removed, so a release
  // with none loaded leaves them alone.
  if (loaded) {
    mapCentre_ = DEFAULT_MAP_CENTRE;
    mapScale_ = DEFAULT_MAP_SCALE;
    markerScale_ = DEFAULT_MARKER_SCALE;
  }
}

// --- Colours.

void hud_c::toggleColor()
{
  colorAlternate_ = !colorAlternate_;
  // Stored for the next display, whose constructor starts from it.
  hudColorAlternate = colorAlternate_;
  // The flag is changed first, since the swap reads it to choose the texture. Either scene may be
  // missing; the call accepts null.
  swapTextures(framesScene_.get());
  swapTextures(cockpitScene_.get());
}

void hud_c::swapTextures(entity_c* _node)
{
  if (!_node) return;
  if (geom_object_c* geometry = dynamic_cast<geom_object_c*>(_node)) {
    for (int i = 0; i < geometry->countSurfaces(); ++i) swapTextures(geometry->getSurface(i));
    // A geometry object ends the walk here: its surfaces are handled, but nodes attached below it
    // are not visited.
    return;
  }
  // Scenes and other groups are walked through their object list, to any depth.
  if (aggregate_c* group = _node->asAggregate())
    for (int i = 0; i < group->countObjects(); ++i) swapTextures(group->getObject(i));
}

void hud_c::swapTextures(surface_c* _surface)
{
  if (!_surface || !_surface->getColorMap(0)) return;
  const std::string shown = colorTexture(*_surface);
  for (const auto& pair : textureSwaps_) {
    // A pair applies when the surface shows either of its two textures, so the result depends on
    // the wanted set and not on how often this ran. With the pair {a, b} and the alternate set, a
    // becomes b, and a second call finds b and changes nothing.
    if (!equalsNoCase(shown, pair.first) && !equalsNoCase(shown, pair.second)) continue;
    const std::string& wanted = colorAlternate_ ? pair.second : pair.first;
    if (!equalsNoCase(shown, wanted)) _surface->setColorMap(0, wanted.c_str());
    // The first pair that matches decides, even when nothing had to change; later pairs with the
    // same texture are not looked at.
    return;
  }
}
