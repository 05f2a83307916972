#pragma once
// The LightWave scene importer's item records and the assembly that turns them into a scene
// hierarchy: cameras and lights, objects (skinned when they carry bones), children moved to their
// parent's pivot, pivot rotations as extra parent nodes and the bones' inverse rest
// transformations.

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"

class entity_c;
class null_object_c;
class scene_c;

extern const char* const LWSC3_ITEM_NOT_FOUND;  // "[%s] Could not find item\n"

// Loads layer _layer (from 0) of the LightWave object _fileName in _directory as an unnamed
// geometry object and lists its weight-map names; none (and an empty list) when the file is no
// LightWave object. An error opening the file (a name that leaves the data root included) writes
// its message and a newline to the log stream and gives none.
null_object_c* loadObjectLayer(const std::string& _directory, const std::string& _fileName, int _layer,
                               std::vector<std::string>& _weightMaps);

namespace q7e {
namespace import_lwsc3 {

// The record of one scene item. The target and the two controller flags are kept, not used.
class entity_info_c {
public:
  virtual ~entity_info_c() = default;

  entity_c* entity = nullptr;
  vec3_c pivotPosition{0.0f, 0.0f, 0.0f};
  hpb_c pivotRotation{0.0f, 0.0f, 0.0f};  // radians
  uint32_t parent = 0;                    // item identifier; 0 = none
  uint32_t target = 0;
  bool hController = true;
  bool pController = true;
};

class bone_info_c : public entity_info_c {
public:
  bone_info_c() { restTransformation.setIdentity(); }

  vec3_c restPosition{0.0f, 0.0f, 0.0f};
  hpb_c restDirection{0.0f, 0.0f, 0.0f};  // radians
  mat4x3_c restTransformation;
  std::string weightMap;
};

// Objects and null objects.
class object_info_c : public entity_info_c {
public:
  std::vector<boost::shared_ptr<bone_info_c>> bones;
  std::vector<std::string> weightMaps;
};

class light_info_c : public entity_info_c {
public:
  float coneAngle = 0.0f;  // radians
  float edgeAngle = 0.0f;  // radians
};

class camera_info_c : public entity_info_c {};

// One object layer loaded for "LoadObjectLayer": the path text as written, the layer from 0, the
// loaded object (or the null object that stands for a missing file) and its weight-map names.
class object_layer_entry_c {
public:
  std::string path;
  int layer = 0;
  boost::shared_ptr<null_object_c> object;
  std::vector<std::string> weightMaps;
};

class import_lwsc3_c {
public:
  // _scenePath: the scene file's path as the file system gave it.
  import_lwsc3_c(const std::string& _scenePath, scene_c* _scene);
  import_lwsc3_c(const import_lwsc3_c&) = delete;
  import_lwsc3_c& operator=(const import_lwsc3_c&) = delete;
  // Deletes the cached objects, and before the assembly the records' engine objects.
  ~import_lwsc3_c();

  const std::string& getScenePath() const { return scenePath_; }
  const std::string& getNativeScenePath() const { return nativeScenePath_; }
  // The folder of the scene file ("" when it has none).
  std::string getSceneDirectory() const;

  // "LoadObjectLayer" with layer _layer (from 1) and path text _path: a clone of the cached or
  // newly loaded object, recorded in the object list and the ordered item list.
  boost::shared_ptr<object_info_c> loadObjectLayerItem(int _layer, const std::string& _path);

  // The record an item identifier names: top four bits the list (1 objects, 2 lights, 3 cameras,
  // 4 bones), the index in the low 28 bits; a bone has its object's index in the low 16 bits and
  // its own index in bits 16 to 27. Null when there is none.
  entity_info_c* findItem(uint32_t _id) const;

  // Builds the hierarchy in the scene; runs once. Engine objects of records that cannot enter the
  // scene (bones of an object that is no geometry object) are deleted and their records emptied.
  void assemble();

  std::vector<boost::shared_ptr<object_info_c>> objects;
  std::vector<boost::shared_ptr<light_info_c>> lights;
  std::vector<boost::shared_ptr<camera_info_c>> cameras;
  // Object, light and camera records in file order (no bones).
  std::vector<boost::shared_ptr<entity_info_c>> items;
  std::vector<object_layer_entry_c> objectLayers;

private:
  void reportMissingItem() const;
  void buildSkinnedObject(object_info_c& _record);
  void attachToParent(entity_info_c& _record);
  // Moves the item under a new node of the pivot rotation (a null object, or a bone for bones);
  // returns the node.
  entity_c* addPivotNode(entity_info_c& _record);
  // Parent, inverse rest transformation and pivot node of a bone; returns the pivot node, if any.
  entity_c* finishBone(bone_info_c& _bone);
  // Deletes every record's engine object that has no owner and empties the record.
  void dropUnowned();

  std::string scenePath_;
  std::string nativeScenePath_;
  scene_c* scene_;
  bool assembled_ = false;
};

}  // namespace import_lwsc3
}  // namespace q7e
