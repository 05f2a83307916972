#pragma once
// What the level keeps of its scene files: terrain parts with their collision shapes, named walk
// paths, placed terrain patches, the units of the last load, the scene files whose content was
// loaded, the light map and the player's unit. The terrain patches and roads are drawn by the
// terrain library through level_terrain_c; the plain version draws nothing.

#include <cstdint>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "content/params/forest_object.h"
#include "foundation/math/matrix.h"
#include "foundation/text/string.h"
#include "game/mission/level_tables.h"

class entity_c;
class geom_object_c;
class null_object_c;
class shape_c;
class terrain_c;
class walk_path_c;

// One terrain part: a terrain or a static model taken out of a scene file, owned here, with the
// collision shape built for it in the physics world (none for a terrain hidden at load).
struct terrain_part_s {
  terrain_part_s();
  ~terrain_part_s();
  terrain_part_s(terrain_part_s&&) noexcept;
  terrain_part_s& operator=(terrain_part_s&&) noexcept;

  bool visible = false;
  terrain_c* terrain = nullptr;
  geom_object_c* object = nullptr;
  std::string name;
  // The shape goes first: it holds a copy of the mesh, never the node.
  std::unique_ptr<null_object_c> node;
  std::unique_ptr<shape_c> shape;
};

// A named walk path and the units that follow it (by uid).
struct level_path_s {
  level_path_s();
  ~level_path_s();
  std::unique_ptr<walk_path_c> path;
  std::vector<uint32_t> objects;
};

// A terrain-patch definition laid at a place of the level: its centre is the position.
struct placed_patch_s {
  patch_definition_s definition;
  vec3_c position{0, 0, 0};
  float rotation = 0.0f;

  // The save's token form, each value followed by one space: name, effect, the two colour maps and
  // the detail map quoted, the centre, width, height, rotation, the own-projection and
  // alternative-light-map flags, the detail scale and the lod.
  void save(std::ostream& _out) const;
  // Reads the same form back; a failed stream leaves the rest of the record as it was.
  void load(std::istream& _in);
};

// The light map that terrain patches, roads and forests take: two names and the world rectangle
// it covers.
struct light_map_s {
  std::string name;
  std::string secondName;
  float minX = 0.0f, maxX = 0.0f, minZ = 0.0f, maxZ = 0.0f;
};

// The transform a scene file's units are loaded with: a rotation, then an offset.
struct scene_transform_s {
  mat3x3_c rotation;
  vec3_c offset{0, 0, 0};
};

// The terrain library's side of the scene files.
class level_terrain_c {
public:
  virtual ~level_terrain_c() = default;
  // A terrain of the level that patches are laid on.
  virtual void registerTerrain(terrain_c* /*_terrain*/) {}
  virtual void buildPatch(const placed_patch_s& /*_patch*/) {}
  // A road of the definition along the path.
  virtual void buildRoad(const road_definition_s& /*_road*/, const walk_path_c& /*_path*/) {}
  // Forgets the registered terrains and takes what was built out of the level scene and deletes it.
  virtual void clear() noexcept {}
};

struct level_content_s {
  std::vector<terrain_part_s> terrainParts;
  std::map<std::string, std::unique_ptr<level_path_s>, nocase_less_c> paths;
  std::vector<placed_patch_s> placedPatches;
  std::vector<uint32_t> lastLoadedUids;
  int nextLoadedIndex = 0;
  // The scene files whose content was loaded, for the save.
  std::vector<std::string> sceneFiles;
  light_map_s lightMap;
  // The forests of the scene files; their batches sit in the level's scene, so they go before it.
  std::vector<std::unique_ptr<forest_object_c>> forests;
  uint32_t playerObject = 0;
  // A save is being restored: its units and patches come from the save.
  bool restoring = false;
};
