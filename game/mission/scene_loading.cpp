// Scene files of the level: each parameter object becomes a terrain part, a unit, a control area,
// a named path or a placed terrain patch.

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/object/app_object.h"
#include "app/startup/startup_config.h"
#include "content/params/control_point_object.h"
#include "content/params/parameter_scene.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "content/params/walk_path.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/file.h"
#include "foundation/script/loading_progress.h"
#include "foundation/script/script.h"
#include "foundation/script/script_save.h"
#include "game/mission/state_game.h"
#include "game/objects/collision_masks.h"
#include "game/objects/core/game_object.h"
#include "game/objects/core/object_manager.h"
#include "game/objects/core/object_types.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/physics/shape.h"
#include "scene/physics/world.h"
#include "scene/terrain.h"

// These members are defined here, where the node, shape and path types are complete, as the owning
// pointers need that to delete them. The noexcept moves let the vector of parts move its elements
// when it grows.
terrain_part_s::terrain_part_s() = default;
terrain_part_s::~terrain_part_s() = default;
terrain_part_s::terrain_part_s(terrain_part_s&&) noexcept = default;
terrain_part_s& terrain_part_s::operator=(terrain_part_s&&) noexcept = default;
level_path_s::level_path_s() = default;
level_path_s::~level_path_s() = default;

namespace {

// The collision category of terrain and static scenery.
constexpr uint32_t TERRAIN_CATEGORY = 1;
// The file name ending of a placement that stands for the player's plane.
const char* const PLAYER_SUFFIX = "player";
const char* const SCRIPT_EXTENSION = ".lua";

// The per-object keys of a scene file's placement, read by exact name and kind.
const parameter_c* findKey(const parameter_object_c& _object, const char* _name, uint32_t _kind)
{
  // The first parameter that matches wins. A key with the right name but another kind counts as
  // absent, so its reader falls back to the default.
  for (const parameter_c* p : _object.getParameters())
    if (p->getName() == _name && p->getKind() == _kind) return p;
  return nullptr;
}

bool boolKey(const parameter_object_c& _object, const char* _name, bool _default)
{
  // A dynamic_cast of null gives null, so a missing key needs no test of its own before the
  // default is used.
  auto* p = dynamic_cast<const parameter_bool_c*>(findKey(_object, _name, PARAMETER_BOOL));
  return p ? p->getValue() : _default;
}

float floatKey(const parameter_object_c& _object, const char* _name, float _default)
{
  auto* p = dynamic_cast<const parameter_float_c*>(findKey(_object, _name, PARAMETER_FLOAT));
  return p ? p->getValue() : _default;
}

std::string textKey(const parameter_object_c& _object, const char* _name)
{
  // A string key is preferred to a file key of the same name. The caller cannot tell a missing key
  // from an empty text.
  const parameter_c* p = findKey(_object, _name, PARAMETER_STRING);
  if (!p) p = findKey(_object, _name, PARAMETER_FILE);
  auto* text = dynamic_cast<const parameter_string_c*>(p);
  return text ? std::string(text->getValue().c_str()) : std::string();
}

bool endsWithNoCase(const std::string& _text, const char* _end)
{
  const size_t n = std::char_traits<char>::length(_end);
  // The length test comes first because the subtraction is unsigned and would wrap for a text
  // shorter than the ending.
  return _text.size() >= n && equalsNoCase(_text.substr(_text.size() - n), _end);
}

// The mesh stays owned by the model; null means there is no first model or it has no meshes.
const q7e::mesh_c* firstMeshOf(const geom_object_c& _object)
{
  const model_c* model = _object.getModel(0);
  if (!model) return nullptr;
  const auto& meshes = model->getGeometrySource().getMeshes();
  return meshes.empty() ? nullptr : meshes.front().get();
}

// A shape of the level's terrain category standing in the world.
std::unique_ptr<shape_c> terrainShape(const char* _name, const q7e::mesh_c& _mesh, world_c& _world)
{
  auto shape = std::make_unique<shape_c>(_name, _mesh, false, false, &_world, nullptr);
  shape->enable(true);
  shape->setCategoryBits(TERRAIN_CATEGORY);
  shape->setCollideBits(collisionMaskForCategory(TERRAIN_CATEGORY));
  return shape;
}

}  // namespace

std::string state_game_c::selectedPlane() const
{
  // When the bridge is set its answer is final, even an empty one; the configured default serves
  // only when there is no bridge.
  if (bridges_.selectedPlane) return bridges_.selectedPlane();
  return startup_config_c::get().getDefaultPlayerPlane();
}

game_object_c* state_game_c::getPlayerObject() const
{
  // The player is remembered by uid, with 0 for none, and looked up on each call, so no pointer to
  // a deleted unit is kept.
  return content_.playerObject && objects_ ? objects_->findKept(content_.playerObject) : nullptr;
}

// Loads the file object by object through loadSceneObject. Units made on the way append their uids
// to content_.lastLoadedUids; the front one is returned here, and getNextObjectFromLastLoadedSce
// walks the rest.
game_object_c* state_game_c::loadSceAndGetFirstObject(const char* _path, const vec3_c* _offset, const hpb_c* _rotation,
                                                      const vec3_c* _velocity, int _side, bool _disableGenerating)
{
  // This test comes before the uid list is cleared, so a refused call leaves the walk over the
  // previous file's units as it was.
  if (!takesValues("loadSceAndGetFirstObject", {_offset, _rotation, _velocity})) return nullptr;
  const std::string path = _path ? _path : "";
  content_.lastLoadedUids.clear();
  scene_transform_s transform;
  // An offset or a rotation alone is enough for a transform, the other part being zero. A velocity
  // alone makes none and goes to the units as it is.
  const bool transformed = _offset || _rotation;
  if (transformed) {
    transform.rotation.setRotation(_rotation ? *_rotation : hpb_c(0, 0, 0));
    transform.offset = _offset ? *_offset : vec3_c(0, 0, 0);
  }

  parameter_scene_c doc;
  doc.setReduce(getLodQuality() < 1);
  doc.load(scene_.get(), path.c_str(), nullptr);

  bool listed = false;
  // The document's list shrinks as objects are taken out: walk a copy.
  std::vector<parameter_object_c*> objects;
  for (int i = 0; i < doc.countObjects(); ++i) objects.push_back(doc.getObject(i));
  for (parameter_object_c* object : objects) {
    addLoadingProgress(LOADING_PER_OBJECT);
    const bool content = loadSceneObject(doc, object, path, transformed ? &transform : nullptr, _velocity, _side,
                                         _disableGenerating);
    if (content && !listed) {
      // The path is listed once per call, at the first object that loadSceneObject reports as
      // content.
      content_.sceneFiles.push_back(path);
      listed = true;
    }
  }

  game_object_c* first = nullptr;
  if (!content_.lastLoadedUids.empty() && objects_) first = objects_->getObject(content_.lastLoadedUids.front());
  // The first unit has just been handed out, so the walk goes on at index 1. With no first unit it
  // starts at 0.
  content_.nextLoadedIndex = first ? 1 : 0;
  return first;
}

// Turns one object of the document into level content and returns whether the file is to be listed
// in content_.sceneFiles. Areas, paths and forests are taken out of the document and owned by the
// level; whatever stays in the document goes away with it when the caller returns.
bool state_game_c::loadSceneObject(parameter_scene_c& _doc, parameter_object_c* _object, const std::string& _path,
                                   const scene_transform_s* _transform, const vec3_c* _velocity, int _side,
                                   bool _disableGenerating)
{
  parameter_object_c& object = *_object;
  const bool terrain = boolKey(object, "terrain", false);
  const bool invisible = boolKey(object, "invisible", false);
  // The object's own key overrides the caller's flag, and the debug option 2 below overrides both.
  bool disableGenerating = boolKey(object, "disable_generating", _disableGenerating);
  if (app_c* app = app_c::getInstance())
    if (app->getSettings().debug.generatingOptions == 2) disableGenerating = true;

  const std::string patch = textKey(object, "terrain_patch");
  if (!patch.empty() && !content_.restoring) {
    for (const patch_definition_s& definition : patchDefinitions_) {
      if (!equalsNoCase(definition.name, patch)) continue;
      // The definition's centre is added without being turned by the object. The headings are
      // subtracted: a definition at 1.5 and an object at 0.5 give a patch at 1.0. Only the first
      // definition with the name is placed, and an unknown name places nothing.
      placeTerrainPatch(definition, object.getPosition() + definition.center,
                        definition.rotation - object.getRotation().h);
      break;
    }
    // An object marked this way only carries the patch's place and becomes neither scenery nor a
    // unit.
    if (boolKey(object, "patch_only", false)) return false;
  }

  switch (object.getType()) {
    case OBJECT_TERRAIN:
    case OBJECT_VOB: {
      auto* vob = dynamic_cast<vob_object_c*>(&object);
      if (object.getType() == OBJECT_TERRAIN || (vob && terrain)) {
        // The model is loaded first, because the scene node asked for next comes from it.
        if (vob) vob->loadObject();
        entity_c* node = object.getSceneObject();
        if (!node) return true;
        if (auto* drawable = dynamic_cast<null_object_c*>(node)) {
          // This must come before addTerrainPart, which reads the node's visibility: a hidden
          // terrain_c gets no collision shape there, while hidden geometry keeps its shape.
          if (invisible) drawable->setVisibility(false);
          if (scene_ && !drawable->getOwnerNode()) scene_->addObject(drawable);
        }
        const std::string name = object.getName().c_str();
        // The node passes to addTerrainPart, which owns it from its first line and deletes it when
        // it cannot become a part.
        addTerrainPart(object.detachSceneObject(), name.c_str());
        return true;
      }
      // While content is being restored no unit is made from the file, but its scenery, areas,
      // paths and forests still are.
      if (!vob || content_.restoring) return false;
      // The value -1 stands for a key the file does not set. loadUnit tests for exactly -1, so an
      // energy of 0 is passed on as a real value.
      loadUnit(object, _path, _transform, _velocity, _side, disableGenerating, floatKey(object, "energy", -1.0f),
               floatKey(object, "current_energy", -1.0f), floatKey(object, "command_radius", -1.0f),
               boolKey(object, "start_on_ground", false), boolKey(object, "immortal", false));
      // Units count as content only in a session. The uid list covers the whole file, so once one
      // unit has been made, the unit placements after it report true as well.
      return session_ != nullptr && !content_.lastLoadedUids.empty();
    }
    case OBJECT_CONTROL_POINT: {
      std::unique_ptr<control_point_object_c> point(
          static_cast<control_point_object_c*>(_doc.removeObject(_object)));
      const std::string name = point->getName().c_str();
      // A later area with the same name replaces the earlier one, which is deleted.
      controlAreas_[name] = std::make_unique<control_area_c>(std::move(point));
      return true;
    }
    case OBJECT_WALK_PATH: {
      auto record = std::make_unique<level_path_s>();
      record->path.reset(static_cast<walk_path_c*>(_doc.removeObject(_object)));
      const std::string name = record->path->getName().c_str();
      // The part after the last underscore tells apart the paths of one road: "main_road_2" looks
      // for the road "main_road", and a name without an underscore is used whole.
      const size_t cut = name.rfind('_');
      const std::string road = cut == std::string::npos ? name : name.substr(0, cut);
      for (const road_definition_s& definition : roads_) {
        if (!equalsNoCase(definition.name, road)) continue;
        terrainBridge().buildRoad(definition, *record->path);
        break;
      }
      content_.paths[name] = std::move(record);
      return true;
    }
    case OBJECT_FOREST: {
      std::unique_ptr<forest_object_c> forest(static_cast<forest_object_c*>(_doc.removeObject(_object)));
      // The light map and the choice of random positions are set before rebuild, so that the
      // forest is built with them.
      forest->setLightMap(content_.lightMap.name.c_str());
      forest->setRandomPositions(boolKey(*forest, "random_pos", true));
      forest->rebuild();
      const bool grass = boolKey(*forest, "trawa", false);
      content_.forests.push_back(std::move(forest));
      // The vegetation entry holds a bare pointer to the forest. It stays good when the vector
      // grows, since only the owning pointers move, and releaseContent drops the entry before the
      // forest.
      addVegetation(content_.forests.back().get(), grass);
      applyForestSettings();
      return true;
    }
    default:
      // Gardens, emitters, sprites and flares stay with the document.
      return false;
  }
}

// Works out the unit's place and script, then takes one of three ways: a generated object that
// objects_ makes later, the session's local player, or a unit created at once. The last two record
// uids in content_.lastLoadedUids; a generated object records none, so the caller cannot walk to
// it.
void state_game_c::loadUnit(parameter_object_c& _object, const std::string& _path, const scene_transform_s* _transform,
                            const vec3_c* _velocity, int _side, bool _disableGenerating, float _energy,
                            float _currentEnergy, float _commandRadius, bool _startOnGround, bool _immortal)
{
  const std::string model = static_cast<vob_object_c&>(_object).getFileName().c_str();
  std::string unitName = _object.getName().c_str();
  std::replace(unitName.begin(), unitName.end(), ' ', '_');
  vec3_c position = _object.getPosition();
  hpb_c rotation = _object.getRotation();
  if (_transform) {
    // Rotation comes first and the offset after it: with no turn, a unit at (10, 0, 0) and an
    // offset of (100, 0, 50) stands at (110, 0, 50). The unit's own rotation is applied before the
    // file's, in the same row-vector order.
    position = position * _transform->rotation + _transform->offset;
    mat3x3_c own;
    own.setRotation(rotation);
    rotation = hpb_c(own * _transform->rotation);
  }
  vec3_c areaMin, areaMax;
  // The moved position is tested, not the one in the file, and the borders themselves are inside.
  // Writing the test as the negation of "inside" makes a coordinate that is not a number fail it
  // too. The exception ends the loading of the whole file.
  if (getGameArea(areaMin, areaMax) &&
      !(position.x >= areaMin.x && position.x <= areaMax.x && position.y >= areaMin.y && position.y <= areaMax.y &&
        position.z >= areaMin.z && position.z <= areaMax.z))
    throw std::runtime_error(formatString(OUTSIDE_GAME_AREA_ERROR, _path.c_str(), model.c_str()));

  // The script lies beside the model under the same name: "objects/tank.mdl" gives
  // "objects/tank.lua". The extension is cut before the player ending is looked for, as that test
  // compares the very end of the text; a match swaps in the selected plane.
  std::string script = model;
  const size_t dot = script.rfind('.');
  if (dot != std::string::npos) script.erase(dot);
  const bool player = endsWithNoCase(script, PLAYER_SUFFIX);
  if (player) script = selectedPlane();
  script += SCRIPT_EXTENSION;
  const bool generated = !player && !_disableGenerating;
  if (!objects_) return;
  // A script that already has a generator just gets one more placement, without being read or run
  // again here.
  if (generated && objects_->hasGenerator(script)) {
    objects_->addGeneratedObject(script.c_str(), nullptr, position, rotation, _side, _currentEnergy);
    return;
  }

  // The script of the unit, or a building over the model when there is none. The model path goes
  // in as a quoted literal, so no character of it can end or change the text.
  std::string text;
  if (!fileExists(script.c_str())) {
    std::string modelPath = model;
    std::replace(modelPath.begin(), modelPath.end(), '\\', '/');
    text = formatString(FALLBACK_UNIT_SCRIPT, quoteLuaString(modelPath.data(), modelPath.size()).c_str());
  } else {
    requireDataPath(script);
  }
  script_c unit;
  unit.setReader(objectReader(unitName.c_str()));
  // Both globals are set before the script runs, so that its top-level code can branch on them.
  if (player) unit.setBool(PLAYER_GLOBAL, true);
  if (session_) unit.setBool(MULTIPLAYER_GLOBAL, true);
  unit.load(script.c_str(), nullptr, text.empty() ? nullptr : text.c_str());
  unit.call(nullptr, 0);

  const std::string type = unit.getString("type", "");
  const bool building = type == "building_c";
  // The type and the camera distance are known only after the script has run, so this choice
  // cannot be made earlier. A distance of 0, or none, means the unit is made at once. The
  // generator is given the fallback text when there is one, as no script file exists to read it
  // from.
  if (generated && (building || type == "creature_c" || type == "vehicle_c") &&
      unit.getFloat("max_camera_distance", 0.0f) > 0.0f) {
    objects_->addGeneratedObject(script.c_str(), text.empty() ? nullptr : text.c_str(), position, rotation, _side,
                                 _currentEnergy);
    return;
  }

  // These are set after the script has run, so the placement's values replace those the script
  // gave itself. Optional ones are written only when given, which leaves the script's own values
  // in force otherwise.
  unit.setVec3("start_position", position);
  unit.setHpb("start_rotation", rotation);
  unit.setInt("iff", _side);
  if (_energy != -1.0f) unit.setFloat("energy", _energy);
  if (_currentEnergy != -1.0f) unit.setFloat("current_energy", _currentEnergy);
  if (_startOnGround) unit.setBool("start_on_ground", true);
  if (_commandRadius != -1.0f) unit.setFloat("command_radius", _commandRadius);
  if (_immortal) unit.setBool("immortal", true);
  if (_velocity) unit.setVec3("start_linear_velocity", *_velocity);

  // A client receives every unit but buildings from the host.
  const int mode = bridges_.network ? bridges_.network->getMode() : level_network_c::SINGLE;
  if (session_ && mode != level_network_c::HOST && !building) return;

  if (player && session_) {
    // The session spawns the player on its circle round the level's start position and shows the
    // pilot's name on it; the boards of every machine take their rows from that shown name. The
    // level name is the placement's, as for any other unit, so the level's callbacks for this unit
    // reach the player's fighter.
    session_->setSpawn(position);
    game_object_c* made = session_->spawnLocalPlayer(unit);
    if (!made) return;
    made->setName(unitName.c_str());
    content_.lastLoadedUids.push_back(made->getUID());
    content_.playerObject = made->getUID();
    return;
  }
  if (!hasRoomForUnit("loadSceAndGetFirstObject")) return;
  game_object_c* made = objects_->createObject(unitName.c_str(), unit);
  if (!made) return;
  content_.lastLoadedUids.push_back(made->getUID());
  // Children follow their parent in the list, so the first object handed to the caller is the unit
  // itself.
  std::vector<game_object_c*> children;
  made->getChildren(children);
  for (game_object_c* child : children)
    if (child) content_.lastLoadedUids.push_back(child->getUID());
  if (player) {
    content_.playerObject = made->getUID();
    // The player takes the pilot's name; an empty one would leave the unit unnamed, and an unnamed
    // unit raises no hit or death callbacks, so the mission could not see its player go down.
    const std::string pilot = bridges_.pilotName ? bridges_.pilotName() : std::string();
    if (!pilot.empty()) made->setName(pilot.c_str());
  }
}

game_object_c* state_game_c::getNextObjectFromLastLoadedSce()
{
  std::vector<uint32_t>& uids = content_.lastLoadedUids;
  // Reaching the end empties the list, so further calls keep giving null until another file is
  // loaded.
  if (content_.nextLoadedIndex < 0 || size_t(content_.nextLoadedIndex) >= uids.size()) {
    content_.nextLoadedIndex = 0;
    uids.clear();
    return nullptr;
  }
  // The index moves on whether or not the uid still finds an object.
  const uint32_t uid = uids[size_t(content_.nextLoadedIndex++)];
  return objects_ ? objects_->getObject(uid) : nullptr;
}

void state_game_c::addTerrainPart(entity_c* _object, const char* _name)
{
  // Ownership is taken at once, so an object that is neither terrain nor geometry is deleted by
  // the early return below.
  std::unique_ptr<entity_c> owned(_object);
  auto* node = dynamic_cast<null_object_c*>(_object);
  auto* terrain = dynamic_cast<terrain_c*>(_object);
  auto* geometry = dynamic_cast<geom_object_c*>(_object);
  if (!node || (!terrain && !geometry)) return;
  terrain_part_s part;
  part.visible = node->isVisible();
  part.name = _name ? _name : "";
  app_c* app = app_c::getInstance();
  // The part remembers the visibility it came with, while the node also obeys the debug switch.
  // Terrain shapes below follow the remembered value, so hiding terrain for debugging leaves its
  // collision in place.
  const bool shown = part.visible && !(app && app->getSettings().debug.noTerrain);
  node->setVisibility(shown);
  world_c* world = getPhysicsWorld();

  if (terrain) {
    terrainBridge().registerTerrain(terrain);
    addTerrainPart(terrain);
    part.terrain = terrain;
    if (part.visible && world) {
      // The collision grid is half the drawn one; the copy keeps the terrain's own grid whole.
      height_field_c field = terrain->getHeightField();
      if (field.isValid()) {
        field.halve();
        q7e::mesh_c mesh;
        if (field.buildMesh(mesh, false)) part.shape = terrainShape(part.name.c_str(), mesh, *world);
      }
    }
  } else {
    part.object = geometry;
    const q7e::mesh_c* mesh = firstMeshOf(*geometry);
    if (mesh && world) {
      part.shape = terrainShape(part.name.c_str(), *mesh, *world);
      // The mesh is in the object's own coordinates, so the shape has to be given the object's
      // place in the world.
      part.shape->setTransformation(geometry->getWorldTransformation());
    }
  }
  if (shown) addWaterActiveModel(node);
  // Neither this nor the reset after it can throw, so the node always has one owner; if push_back
  // throws, the part deletes it.
  owned.release();
  part.node.reset(node);
  content_.terrainParts.push_back(std::move(part));
}

void state_game_c::placeTerrainPatch(const patch_definition_s& _definition, const vec3_c& _position, float _rotation)
{
  placed_patch_s patch;
  patch.definition = _definition;
  patch.position = _position;
  patch.rotation = _rotation;
  // Only this placement's copy of the definition is changed. A level of detail outside the range
  // is clamped to it, and a quality setting below 2 then forces the lowest whatever the definition
  // asks.
  patch.definition.lod = std::min(std::max(patch.definition.lod, patch_definition_s::MIN_LOD), patch_definition_s::MAX_LOD);
  if (getLodQuality() < 2) patch.definition.lod = patch_definition_s::MIN_LOD;
  content_.placedPatches.push_back(patch);
  terrainBridge().buildPatch(content_.placedPatches.back());
}

void state_game_c::releaseContent() noexcept
{
  // Built patches and roads leave the scene while it still exists.
  terrainBridge().clear();
  for (terrain_part_s& part : content_.terrainParts) {
    // The terrain and water lists are given up while the nodes still exist, since clearing
    // terrainParts deletes them.
    if (part.terrain) removeTerrainPart(part.terrain);
    removeWaterActiveModel(part.node.get());
  }
  // Shapes leave the world before it goes; nodes leave the scene as they are deleted.
  content_.terrainParts.clear();
  content_.paths.clear();
  // The forests' batches leave the scene as they are deleted; their vegetation entries go with them.
  for (const auto& forest : content_.forests) {
    vegetation_c* gone = forest.get();
    // The entries are found by the forest's address, so this has to run before the forests are
    // cleared.
    vegetation_.erase(std::remove_if(vegetation_.begin(), vegetation_.end(),
                                     [gone](const vegetation_s& _entry) { return _entry.forest == gone; }),
                      vegetation_.end());
  }
  content_.forests.clear();
  content_.placedPatches.clear();
  content_.lastLoadedUids.clear();
  content_.nextLoadedIndex = 0;
  content_.sceneFiles.clear();
  content_.lightMap = light_map_s();
  content_.playerObject = 0;
  content_.restoring = false;
}

control_point_c control_point_c::fromObject(const control_point_object_c& _object)
{
  control_point_c point;
  point.name = _object.getName().c_str();
  point.position = _object.getPosition();
  // Whatever is not a cylinder is taken as a sphere.
  point.shape = _object.type == control_point_object_c::CYLINDER ? CYLINDER : SPHERE;
  point.radius = _object.size;
  point.triggerCount = _object.activationCounter;
  auto* enabled = dynamic_cast<const parameter_bool_c*>(findKey(_object, ENABLED_PARAMETER, PARAMETER_BOOL));
  // A point without this key is enabled, and one without a mask key gets the mask 0.
  point.enabled = enabled ? enabled->getValue() : true;
  auto* mask = dynamic_cast<const parameter_int_c*>(findKey(_object, CATEGORY_MASK_PARAMETER, PARAMETER_INT));
  point.categoryMask = mask ? mask->getValue() : 0;
  return point;
}
