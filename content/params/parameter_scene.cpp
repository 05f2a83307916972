/*
 * Reads and writes a scenery document through one serialize routine whose direction comes from the
 * stream's mode. Reading empties the document, then takes a type id from each object chunk,
 * creates the object, appends it to the owned list and lets it read its own chunks; forests are
 * then linked to their terrain and terrains are handed to the scene. Writing walks the same list
 * and stores each type id ahead of the body. Forests name terrains by list index, so the order of
 * the list is part of the data.
 */
#include "content/params/parameter_scene.h"

#include <iostream>
#include <memory>

#include "content/params/emitter_object.h"
#include "content/params/flare_object.h"
#include "content/params/forest_object.h"
#include "content/params/garden_object.h"
#include "content/params/scene_links.h"
#include "content/params/control_point_object.h"
#include "content/params/sprite_object.h"
#include "content/params/terrain_object.h"
#include "content/params/vob_object.h"
#include "content/params/walk_path.h"
#include "foundation/chunk/chunk_saver.h"
#include "foundation/fs/load_limits.h"
#include "foundation/fs/vfs.h"
#include "scene/aggregate.h"
#include "scene/terrain.h"

const char* const SKIPPED_OBJECT_LOG = "Scene file object %d of unknown type %u skipped\n";

namespace {

// The tag of every object chunk: "obj" and a zero byte.
const char* const OBJECT_TAG = "obj";

}  // namespace

// The caller owns the result. The ids have gaps: 5 and 8, like 0, reach the default and give null,
// which readObject answers with a placeholder. Each id must equal what its class returns from
// getType, because that is the value writeObject stores.
parameter_object_c* createParameterObject(uint32_t _type, renderer_c* _context) {
  switch (_type) {
    case OBJECT_WALK_PATH: return new walk_path_c(_context);
    case OBJECT_EMITTER: return new emitter_object_c(_context);
    case OBJECT_SPRITE: return new sprite_object_c(_context);
    case OBJECT_FLARE: return new flare_object_c(_context);
    case OBJECT_VOB: return new vob_object_c(_context);
    case OBJECT_CONTROL_POINT: return new control_point_object_c(_context);
    case OBJECT_TERRAIN: return new terrain_object_c(_context);
    case OBJECT_GARDEN: return new garden_object_c(_context);
    case OBJECT_FOREST: return new forest_object_c(_context);
    default: return nullptr;
  }
}

parameter_scene_c::~parameter_scene_c() { clear(); }

void parameter_scene_c::load(aggregate_c* _scene, const char* _path, renderer_c* _context) {
  const std::string path = _path ? _path : "";
  CChunkSaver stream;
  if (!stream.open(CChunkSaver::chunk_read, path.c_str())) throw makeFsError(path, not_found);
  serialize(_scene, stream, _context);
  stream.close();
}

void parameter_scene_c::serialize(aggregate_c* _scene, CChunkSaver& _stream, renderer_c* _context) {
  const bool writing = _stream.getMode() == CChunkSaver::chunk_write;
  // Emptied before any chunk is looked for, so a stream without "scne" leaves an empty document
  // and not the previous one.
  if (!writing) {
    clear();
    name_.clear();
  }
  if (_stream.beginChunk("scne")) {
    _stream.textValue("name", name_);
    if (_stream.beginChunk("parO")) {
      int32_t count = writing ? static_cast<int32_t>(objects_.size()) : 0;
      _stream.valueOf("objN", count);
      if (writing) {
        for (int32_t i = 0; i < count; ++i) {
          _stream.beginChunk(OBJECT_TAG);
          writeObject(i, _scene, _stream, _context);
          _stream.endChunk();
        }
      } else {
        // The object chunks share one tag: each is taken after the one before, and the list ends
        // with the last of them whatever the count claims.
        for (int32_t i = 0; i < count; ++i) {
          const bool found = i == 0 ? _stream.beginChunk(OBJECT_TAG) : _stream.beginNextChunk(OBJECT_TAG);
          if (found) readObject(i, _scene, _stream, _context);
          // Also called after a failed begin, as for "parO" and "scne" below, which is why the
          // break waits until after it.
          _stream.endChunk();
          if (!found) break;
        }
      }
    }
    _stream.endChunk();
  }
  _stream.endChunk();
}

// The terrain index must be set before the forest's own serialize runs. It is found afresh by
// comparing scene object pointers, so objects added or removed since the read are accounted for:
// with a walk path, a terrain and its forest in the list, the forest gets 1. Without a match the
// forest keeps the index it had.
void parameter_scene_c::writeObject(int _index, aggregate_c* _scene, CChunkSaver& _stream, renderer_c* _context) {
  parameter_object_c* object = objects_[static_cast<size_t>(_index)];
  if (object->getType() == OBJECT_FOREST) {
    // The forest names its terrain by the index of the first terrain object that built it.
    auto* forest = dynamic_cast<forest_link_c*>(object);
    entity_c* terrain = forest ? forest->getTerrain() : nullptr;
    for (size_t j = 0; terrain && j < objects_.size(); ++j) {
      if (objects_[j]->getType() == OBJECT_TERRAIN && objects_[j]->getSceneObject() == terrain) {
        forest->setTerrainIndex(static_cast<int32_t>(j));
        break;
      }
    }
  }
  uint32_t type = object->getType();
  _stream.valueOf("type", type);
  applyReduce(object);
  object->serialize(_stream, _scene, _context);
}

void parameter_scene_c::applyReduce(parameter_object_c* _object) const {
  // In both directions, before the terrain's body: a terrain object of a reducing document keeps
  // its halve flag for its next build.
  if (!reduce_ || _object->getType() != OBJECT_TERRAIN) return;
  // The flag is only switched on here; clearing reduce_ later does not take it back from a terrain
  // that has it.
  if (auto* terrain = dynamic_cast<terrain_link_c*>(_object)) terrain->setHalve(true);
}

void parameter_scene_c::readObject(int _index, aggregate_c* _scene, CChunkSaver& _stream, renderer_c* _context) {
  uint32_t type = 0;
  _stream.valueOf("type", type);
  // The object joins the list before its body is read, so the document already owns it if
  // serialize throws.
  parameter_object_c* object = addObject(createObject(type, _context));
  if (!object) {
    // The placeholder keeps the indices of the objects after it, which forests refer to.
    writeLoadLogLine(formatString(SKIPPED_OBJECT_LOG, _index, type));
    addObject(new parameter_object_c(_context));
    return;
  }
  applyReduce(object);
  object->serialize(_stream, _scene, _context);

  if (object->getType() == OBJECT_FOREST) {
    if (auto* forest = dynamic_cast<forest_link_c*>(object)) {
      // Only a terrain object read before the forest can be its terrain.
      const int32_t index = forest->getTerrainIndex();
      terrain_c* terrain = nullptr;
      // The bounds are tested before the list is indexed, since the index comes from the file. A
      // forest at 5 that names 7, itself or a negative index gets a null terrain.
      if (index >= 0 && index < _index && objects_[static_cast<size_t>(index)]->getType() == OBJECT_TERRAIN)
        terrain = dynamic_cast<terrain_c*>(objects_[static_cast<size_t>(index)]->getSceneObject());
      forest->setTerrain(terrain);
      if (entity_c* built = object->getSceneObject()) built->rename(object->getName().c_str());
      // Rebuilt only after setTerrain, so that the build sees the link made just above.
      object->rebuild();
    }
  }
  // A terrain read from a stream belongs to no container yet. Joining the scene here also matters
  // later, because the terrain's rebuild asks the old scene object for its owner and adds the
  // replacement there. With a null scene it stays with its parameter object only.
  if (object->getType() == OBJECT_TERRAIN && _scene) {
    if (auto* built = dynamic_cast<null_object_c*>(object->getSceneObject())) _scene->addObject(built);
  }
}

parameter_object_c* parameter_scene_c::getObject(int _index) const {
  return _index >= 0 && static_cast<size_t>(_index) < objects_.size() ? objects_[static_cast<size_t>(_index)] : nullptr;
}

// Ownership passes with the call, even when the list cannot grow: the object is then deleted
// before the exception goes on. An object must not be added twice, since clear deletes every
// entry.
parameter_object_c* parameter_scene_c::addObject(parameter_object_c* _object) {
  if (!_object) return nullptr;
  try {
    objects_.push_back(_object);
  } catch (...) {
    delete _object;
    throw;
  }
  return _object;
}

// Later objects move down one index. Null means that the object was not in the list and ownership
// has not changed.
parameter_object_c* parameter_scene_c::removeObject(parameter_object_c* _object) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if (*it == _object) {
      objects_.erase(it);
      return _object;
    }
  }
  return nullptr;
}

void parameter_scene_c::clear() {
  // Deleting an object deletes the scene object it still holds.
  for (parameter_object_c* object : objects_) delete object;
  objects_.clear();
}

// The hook through which readObject makes its objects; an override that returns null for a type
// makes the reader log it and leave a placeholder.
parameter_object_c* parameter_scene_c::createObject(uint32_t _type, renderer_c* _context) {
  return createParameterObject(_type, _context);
}
