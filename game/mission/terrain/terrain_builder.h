#pragma once
// The level's terrain patches and roads: textured meshes cut out of the triangles of the level's
// terrain parts, three levels of detail each, added to the level scene as geometry objects.

#include <string>
#include <vector>

#include "game/mission/level_scene.h"
#include "game/mission/terrain/terrain_cutter.h"

class geom_object_c;
class state_game_c;

class terrain_builder_c : public level_terrain_c {
public:
  static constexpr int LEVELS_OF_DETAIL = 3;
  static constexpr float LOD_DISTANCE = 2000.0f;
  static constexpr float PROGRESS_PER_LOD = 0.005f;
  // Meshes above this many vertices are reduced by a lod above 1, never below MIN_REDUCED.
  static constexpr size_t REDUCE_ABOVE = 500;
  static constexpr int MIN_REDUCED = 300;
  // The vertices a level-of-detail mesh of _vertices is reduced to with the record's _lod (all of
  // them when it is not reduced).
  static size_t reducedVertices(size_t _vertices, int _lod);
  static constexpr const char* PATCH_NAME = "(terrain_patch%d %s center=(%g,%g,%g) size=(%g,%g))";
  static constexpr const char* PATCH_LOD_NAME = "(terrain_patch%d_lod%d %s center=(%g,%g,%g) size=(%g,%g))";
  static constexpr const char* ROAD_NAME = "(terrain_road%d %s size=(%g,%g))";
  static constexpr const char* ROAD_LOD_NAME = "(terrain_road%d_lod%d %s size=(%g,%g))";
  static constexpr const char* BAD_PATCH_LOG = "Terrain patch %s: width and height must be above 0\n";
  static constexpr const char* BAD_ROAD_LOG = "Road %s: width and v_scale must be above 0\n";

  // Builds into _level's scene, or the one running level's when none is given.
  explicit terrain_builder_c(state_game_c* _level = nullptr) : level_(_level) {}
  ~terrain_builder_c() override { clear(); }
  terrain_builder_c(const terrain_builder_c&) = delete;
  terrain_builder_c& operator=(const terrain_builder_c&) = delete;

  // A 21st part is not registered.
  void registerTerrain(terrain_c* _terrain) override { parts_.registerPart(_terrain); }
  void buildPatch(const placed_patch_s& _patch) override;
  void buildRoad(const road_definition_s& _road, const walk_path_c& _path) override;
  void clear() noexcept override;

  const terrain_part_table_c& getParts() const { return parts_; }
  // The objects built, in order.
  const std::vector<geom_object_c*>& getBuilt() const { return built_; }

private:
  struct object_s {
    std::string name;
    std::vector<std::string> modelNames;
    std::string effect;
    std::vector<std::string> maps;
    bool alternativeLightMap = false;
    int lod = 1;
    const road_definition_s* road = nullptr;
    float roadLength = 0.0f;
  };
  state_game_c* level() const;
  // Makes the object of the three meshes and adds it to the scene and the list.
  void addObject(const object_s& _object, terrain_output_s (&_meshes)[LEVELS_OF_DETAIL]);

  state_game_c* level_;
  terrain_part_table_c parts_;
  std::vector<geom_object_c*> built_;
  int counter_ = 0;
};
