// Object layers of a scene and the assembly of its records into the scene hierarchy.

#include "content/lightwave/lwsc3_import.h"

#include <strings.h>

#include <cmath>
#include <iostream>
#include <set>

#include "content/import/parent_depth.h"
#include "content/lightwave/lwo2_layers.h"
#include "content/lightwave/lwo2_object.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/fs_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/path.h"
#include "foundation/text/string.h"
#include "foundation/text/told_line.h"
#include "scene/bone.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/light.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"

const char* const LWSC3_ITEM_NOT_FOUND = "[%s] Could not find item\n";

null_object_c* loadObjectLayer(const std::string& _directory, const std::string& _fileName, int _layer,
                               std::vector<std::string>& _weightMaps) {
  _weightMaps.clear();
  try {
    std::unique_ptr<ifs_file_c> file = openDataFile<ifs_file_c>(joinPath(_directory, _fileName));
    if (!isLwo2File(*file)) return nullptr;
    geom_object_c* object = new geom_object_c();
    loadLwo2Layer(*file, _layer, object);
    listLwo2WeightMaps(*file, _weightMaps);
    file->close();
    return object;
  } catch (const boost::filesystem::filesystem_error& _error) {
    writeLoadLogLine(_error.what());
    return nullptr;
  }
}

namespace q7e {
namespace import_lwsc3 {

namespace {

// Values closer to 0 than this count as 0.
const float NEGLIGIBLE = std::ldexp(1.0f, -23);

bool isZero(float _a, float _b, float _c) {
  return std::fabs(_a) < NEGLIGIBLE && std::fabs(_b) < NEGLIGIBLE && std::fabs(_c) < NEGLIGIBLE;
}

bool isPositionChannel(int _channel) {
  return _channel == channel_position_x || _channel == channel_position_y || _channel == channel_position_z;
}

// The position envelopes of the entity, in controller order.
std::vector<envelope_c*> positionEnvelopes(const entity_c& _entity) {
  std::vector<envelope_c*> found;
  for (int c = 0; c < _entity.countControllers(); ++c) {
    envelope_c* envelope = dynamic_cast<envelope_c*>(_entity.getController(c));
    if (envelope && isPositionChannel(envelope->getChannel())) found.push_back(envelope);
  }
  return found;
}

// The item moves by minus the pivot position, and so does every key of its position envelopes.
void moveByPivot(entity_c& _entity, const vec3_c& _pivot) {
  if (isZero(_pivot.x, _pivot.y, _pivot.z)) return;
  const vec3_c& p = _entity.getTranslation();
  _entity.setTranslation(vec3_c(p.x - _pivot.x, p.y - _pivot.y, p.z - _pivot.z));
  for (envelope_c* envelope : positionEnvelopes(_entity)) {
    const int axis = envelope->getChannel() - channel_position_x;
    envelope->shiftKeys(0.0f, -(axis == 0 ? _pivot.x : axis == 1 ? _pivot.y : _pivot.z));
  }
}

mat4x3_c rotationMatrix(const hpb_c& _angles) {
  mat4x3_c m;
  m.setIdentity();
  m.setRotation(_angles);
  return m;
}

}  // namespace

import_lwsc3_c::import_lwsc3_c(const std::string& _scenePath, scene_c* _scene)
    : scenePath_(_scenePath), nativeScenePath_(toNativePath(_scenePath)), scene_(_scene) {}

import_lwsc3_c::~import_lwsc3_c() {
  // Before the assembly the records own their objects; after it the scene (or a skinned object)
  // owns them and the assembly has deleted the rest.
  if (!assembled_) dropUnowned();
}

void import_lwsc3_c::dropUnowned() {
  auto drop = [](entity_info_c& _record) {
    if (_record.entity && !_record.entity->getOwnerNode()) {
      delete _record.entity;
      _record.entity = nullptr;
    }
  };
  for (const auto& object : objects) {
    for (const auto& bone : object->bones) drop(*bone);
    drop(*object);
  }
  for (const auto& light : lights) drop(*light);
  for (const auto& camera : cameras) drop(*camera);
}

std::string import_lwsc3_c::getSceneDirectory() const {
  const std::string::size_type slash = scenePath_.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : scenePath_.substr(0, slash);
}

boost::shared_ptr<object_info_c> import_lwsc3_c::loadObjectLayerItem(int _layer, const std::string& _path) {
  const object_layer_entry_c* cached = nullptr;
  for (const object_layer_entry_c& entry : objectLayers)
    if (entry.layer == _layer - 1 && entry.object && strcasecmp(entry.path.c_str(), _path.c_str()) == 0) {
      cached = &entry;
      break;
    }

  if (!cached) {
    // Only the file name counts: the object is looked for beside the scene.
    const std::string::size_type slash = _path.find_last_of("/\\");
    const std::string fileName = slash == std::string::npos ? _path : _path.substr(slash + 1);
    object_layer_entry_c entry;
    entry.path = _path;
    entry.layer = _layer - 1;
    entry.object.reset(loadObjectLayer(getSceneDirectory(), fileName, _layer - 1, entry.weightMaps));
    if (!entry.object) entry.object.reset(new null_object_c(getFileStem(fileName).c_str()));
    objectLayers.push_back(entry);
    cached = &objectLayers.back();
  }

  boost::shared_ptr<object_info_c> record(new object_info_c());
  record->entity = cached->object->clone();
  record->weightMaps = cached->weightMaps;
  objects.push_back(record);
  items.push_back(record);
  return record;
}

entity_info_c* import_lwsc3_c::findItem(uint32_t _id) const {
  const uint32_t index = _id & 0x0FFFFFFFu;
  switch (_id >> 28) {
    case 1: return index < objects.size() ? objects[index].get() : nullptr;
    case 2: return index < lights.size() ? lights[index].get() : nullptr;
    case 3: return index < cameras.size() ? cameras[index].get() : nullptr;
    case 4: {
      const uint32_t object = _id & 0xFFFFu;
      const uint32_t bone = (_id >> 16) & 0xFFFu;
      if (object >= objects.size() || bone >= objects[object]->bones.size()) return nullptr;
      return objects[object]->bones[bone].get();
    }
    default: return nullptr;
  }
}

void import_lwsc3_c::reportMissingItem() const {
  writeLoadLine(formatString(LWSC3_ITEM_NOT_FOUND, toldText(nativeScenePath_).c_str()));
}

void import_lwsc3_c::assemble() {
  if (assembled_ || !scene_) return;
  assembled_ = true;

  for (const auto& record : cameras)
    if (camera_c* camera = dynamic_cast<camera_c*>(record->entity)) scene_->addCamera(camera);

  for (const auto& record : lights)
    if (light_c* light = dynamic_cast<light_c*>(record->entity)) {
      light->setConeAngles(record->coneAngle - record->edgeAngle, record->coneAngle);
      scene_->addLight(light);
    }

  for (const auto& record : objects) {
    if (dynamic_cast<geom_object_c*>(record->entity) && !record->bones.empty()) buildSkinnedObject(*record);
    if (null_object_c* object = dynamic_cast<null_object_c*>(record->entity)) scene_->addObject(object);
  }

  std::vector<entity_c*> pivots;
  std::vector<entity_c*> placed;
  for (const auto& record : items) {
    if (!record->entity) continue;
    attachToParent(*record);
    if (!isZero(record->pivotRotation.h, record->pivotRotation.p, record->pivotRotation.b))
      pivots.push_back(addPivotNode(*record));
    placed.push_back(record->entity);
  }

  for (const auto& record : objects) {
    if (!dynamic_cast<rigged_object_c*>(record->entity)) continue;
    for (const auto& bone : record->bones) {
      if (!bone->entity) continue;
      pivots.push_back(finishBone(*bone));
      placed.push_back(bone->entity);
    }
  }

  // Parent chains from the file may be arbitrarily long (or built in an order that makes them so).
  // A pivot node holds its item's position and turn, so the item must stay on it: the nodes are
  // cut one level earlier, which leaves every item below a node within the limit.
  cutDeepParentChains(pivots, nativeScenePath_, MAX_IMPORTED_PARENT_DEPTH - 1);
  cutDeepParentChains(placed, nativeScenePath_);

  // Bones of objects that could not become skinned never entered the scene.
  dropUnowned();
}

void import_lwsc3_c::buildSkinnedObject(object_info_c& _record) {
  geom_object_c* geometry = static_cast<geom_object_c*>(_record.entity);
  rigged_object_c* rigged = new rigged_object_c(*geometry);
  delete geometry;
  _record.entity = rigged;

  for (const auto& bone : _record.bones) {
    // Row vectors: the rest direction applies first, then the pivot rotation, then the move.
    mat4x3_c move;
    move.setTranslation(bone->restPosition);
    bone->restTransformation = rotationMatrix(bone->restDirection) * rotationMatrix(bone->pivotRotation) * move;
    if (bone_c* engineBone = dynamic_cast<bone_c*>(bone->entity)) rigged->addBone(engineBone);
  }

  for (int m = 0; m < rigged->countModels(); ++m) {
    model_c* part = rigged->getModel(unsigned(m));
    // Slot r + 1 belongs to the object's weight map r; a map no bone carries leaves it empty.
    for (size_t r = 0; r < _record.weightMaps.size(); ++r) {
      entity_c* carrier = nullptr;
      for (const auto& bone : _record.bones)
        if (strcasecmp(bone->weightMap.c_str(), _record.weightMaps[r].c_str()) == 0) {
          carrier = bone->entity;
          break;
        }
      part->setBone(int(r + 1), carrier);
    }
  }
}

void import_lwsc3_c::attachToParent(entity_info_c& _record) {
  if (!_record.parent) return;
  entity_info_c* parent = findItem(_record.parent);
  if (!parent) {
    reportMissingItem();
    return;
  }
  moveByPivot(*_record.entity, parent->pivotPosition);
  // A parent that is the item itself or one of its descendants (a cycle in the file) is refused,
  // and the item stays where it is.
  _record.entity->setParent(parent->entity);
}

entity_c* import_lwsc3_c::addPivotNode(entity_info_c& _record) {
  entity_c& item = *_record.entity;
  const std::string name = item.getName() + " (pivot)";
  entity_c* node;
  if (bone_c* bone = dynamic_cast<bone_c*>(&item)) {
    rigged_object_c* owner = bone->getOwner();
    bone_c* pivot = new bone_c(name.c_str());
    if (!owner || !owner->addBone(pivot)) {
      delete pivot;
      return nullptr;
    }
    node = pivot;
  } else {
    null_object_c* pivot = new null_object_c(name.c_str());
    scene_->addObject(pivot);
    node = pivot;
  }
  node->setRotation(_record.pivotRotation);

  // The node takes the item's position and position envelopes; the item sits at its origin.
  for (envelope_c* envelope : positionEnvelopes(*node)) delete node->removeController(envelope);
  node->setTranslation(item.getTranslation());
  for (envelope_c* envelope : positionEnvelopes(item)) node->addController(item.removeController(envelope));
  item.setTranslation(vec3_c(0.0f, 0.0f, 0.0f));

  node->setParent(item.getParent());
  item.setParent(node);
  return node;
}

entity_c* import_lwsc3_c::finishBone(bone_info_c& _bone) {
  mat4x3_c rest = _bone.restTransformation;
  if (_bone.parent) {
    entity_info_c* parent = findItem(_bone.parent);
    if (parent) {
      moveByPivot(*_bone.entity, parent->pivotPosition);
      _bone.entity->setParent(parent->entity);
      // Up the chain of bone parents; a record met before ends a chain that loops.
      std::set<const entity_info_c*> met{&_bone};
      for (entity_info_c* up = parent; up && met.insert(up).second;) {
        const bone_info_c* upBone = dynamic_cast<const bone_info_c*>(up);
        if (!upBone) break;
        rest = rest * upBone->restTransformation;
        up = upBone->parent ? findItem(upBone->parent) : nullptr;
      }
    } else {
      reportMissingItem();
    }
  }

  mat4x3_c inverse;
  inverse.setInverse(rest);
  if (bone_c* bone = dynamic_cast<bone_c*>(_bone.entity)) bone->setInverseRestTransformation(inverse);
  if (isZero(_bone.pivotRotation.h, _bone.pivotRotation.p, _bone.pivotRotation.b)) return nullptr;
  return addPivotNode(_bone);
}

}  // namespace import_lwsc3
}  // namespace q7e
