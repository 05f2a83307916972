#pragma once
// The forest object: covers the area of a terrain object with trees. A grey density map says
// where trees stand, a high-detail and a low-detail model what they look like. The map is cut into
// blocks of at most 128 x 128 texels, one forest segment per block that holds any tree; the
// segments show their batches in the scene aggregate given to the read.
//
// Chunks: the base chunks, then "dnMp", "dnSi", "hDmo", "lDmo", "terI".

#include <memory>
#include <vector>

#include "content/params/parameter_object.h"
#include "content/params/scene_links.h"
#include "content/params/vegetation.h"

class forest_segment_c;

class forest_object_c : public parameter_object_c, public forest_link_c, public vegetation_c {
public:
  // The side of the blocks the density map is cut into.
  static constexpr int BLOCK_TEXELS = 128;
  // The largest side the density map is used at.
  static constexpr int MAXIMUM_MAP_SIDE = 512;

  explicit forest_object_c(renderer_c* _context = nullptr);
  // Deletes the segments.
  ~forest_object_c() override;

  uint32_t getType() const override { return 11; }
  const char* getTypeName() const override { return "ForestObject"; }
  // Remembers the scene aggregate; reading makes the built scene object visible.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // Deletes the segments and builds new ones from the density map over the terrain's height field.
  // A density map that cannot be loaded throws the image loader's error; without a terrain
  // nothing is built (one log line).
  void rebuild() override;
  // Every segment's update, in order (the segments follow the scene aggregate's first camera).
  void update(entity_c* _camera) override;
  void setVisible(bool _visible) override;
  void setVisibilityRange(float _near, float _far);
  // The trees placed and the batches shown by the segments' last updates.
  int getInstanceCount() const override;
  int getBatchCount() const override;

  // The level's view of a forest.
  void setFadeDistances(float _near, float _far) override { setVisibilityRange(_near, _far); }
  bool hasTreeGroups() const override { return !segments_.empty(); }

  int32_t getTerrainIndex() const override { return terrainIndex_; }
  void setTerrainIndex(int32_t _index) override { terrainIndex_ = _index; }
  terrain_c* getTerrain() const override { return terrain_; }
  void setTerrain(terrain_c* _terrain) override { terrain_ = _terrain; }

  // Neither parameters nor saved: the level sets them before it rebuilds a loaded forest.
  const string_c& getLightMap() const { return lightMap_; }
  void setLightMap(const char* _name) { lightMap_ = _name ? _name : ""; }
  bool getRandomPositions() const { return randomPositions_; }
  void setRandomPositions(bool _random) { randomPositions_ = _random; }
  aggregate_c* getSceneAggregate() const { return scene_; }
  void setSceneAggregate(aggregate_c* _scene) { scene_ = _scene; }

  int countSegments() const { return int(segments_.size()); }
  // Null past the end.
  forest_segment_c* getSegment(int _index) const;

  float density = 1.0f;
  string_c highDetailModel;
  string_c lowDetailModel;
  string_c densityMap;

private:
  string_c lightMap_;
  std::vector<std::unique_ptr<forest_segment_c>> segments_;
  int32_t terrainIndex_ = -1;
  aggregate_c* scene_ = nullptr;
  bool randomPositions_ = true;
  terrain_c* terrain_ = nullptr;
};
