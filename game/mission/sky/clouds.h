#pragma once
// The level's clouds: camera-facing sprites clustered into patterns (one mesh object each, built
// when first needed at the current detail), laid in layers between two heights and tiled into
// square cells around the camera. Every cell the camera sees is filled with copies of its layer's
// pattern at places drawn from a generator seeded by the layer's seed and the cell's key, so a
// cell that comes back has the same clouds; cells out of sight for a while give their copies back
// to the pattern's pool. The layers are the level's "clouds.txt" share of a save.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/math/random.h"
#include "foundation/text/string.h"
#include "game/mission/once_line.h"
#include "game/mission/services/service_bridges.h"
#include "scene/box.h"

class aggregate_c;
class camera_c;
class geom_object_c;
class null_object_c;

extern const char* const CLOUDS_MASK_WIDTH_ERROR;  // "addCloudsLayer: invalid mask image! x size must be divided by 8"

class cloud_part_c {
public:
  uint32_t count = 0;
  aa_box_c box;
  int uv = 0;
  uint32_t col_min = 0, col_max = 0;
  float sca_min = 0.0f, sca_max = 0.0f;
};

class cloud_pattern_c {
public:
  cloud_pattern_c();
  ~cloud_pattern_c();
  cloud_pattern_c(const cloud_pattern_c&) = delete;
  cloud_pattern_c& operator=(const cloud_pattern_c&) = delete;

  std::string shader;
  std::vector<std::unique_ptr<cloud_part_c>> parts;
  int seed = 0;
  aa_box_c box;
  float radius = 0.0f;
  std::unique_ptr<geom_object_c> geometry;
  std::vector<std::unique_ptr<null_object_c>> pool;
};

class cloud_cell_c {
public:
  cloud_cell_c();
  ~cloud_cell_c();
  // Copies of the pattern geometry, each also in the level scene while the cell lives.
  std::vector<std::unique_ptr<null_object_c>> instances;
  double time = 0.0;
};

class cloud_layer_c {
public:
  cloud_layer_c();
  ~cloud_layer_c();
  std::string pattern;
  uint32_t count = 0;
  float min_height = 0.0f, max_height = 0.0f;
  std::string mask;
  float mask_size = 0.0f;
  int mask_width = 0, mask_height = 0;
  std::unique_ptr<uint8_t[]> mask_bits;
  int seed = 0;
  std::map<uint16_t, std::unique_ptr<cloud_cell_c>> cells;

  // The mask bit of pixel (row, column); rows count from the image's last row.
  bool maskBit(int _row, int _column) const;
};

class clouds_c : public level_clouds_c {
public:
  static constexpr float CELL_SIZE = 2500.0f;
  static constexpr double CELL_EXPIRY = 3.0;
  static constexpr float RADIUS_FACTOR = 4.0f;
  static constexpr float RADIUS_CAP = 3000.0f;
  static constexpr float SPRITE_DIVISOR = 0.275f;
  static constexpr float DISSOLVE_START = 0.9f;
  static constexpr float SIZE_SCALE = 0.1f;
  // Part and layer counts above this (far beyond what levels use; a negative script value turns into a huge
  // unsigned one) are refused like a malformed part or layer.
  static constexpr uint32_t MAX_COUNT = 65536;
  // What a level script can make the clouds hold is bounded. A pattern holds at most
  // MAX_PATTERN_SPRITES sprites (a part that would pass it is dropped with a line naming the
  // pattern); a level holds at most MAX_LAYERS layers (one more is a script error) and at most
  // MAX_COPIES copies of its patterns, in cells and pools together: a cell that would pass it is
  // filled only as far as the bound, with one line per level naming the layer's pattern.
  static constexpr uint32_t MAX_PATTERN_SPRITES = 65536;
  static constexpr size_t MAX_LAYERS = 256;
  static constexpr size_t MAX_COPIES = 8192;
  static constexpr const char* TOO_MANY_SPRITES_TEXT =
      "clouds: pattern \"%s\" would hold more than %u sprites; its part \"%s\" is not used";
  static constexpr const char* TOO_MANY_LAYERS_TEXT = "addCloudsLayer: a level holds at most %zu cloud layers";
  static constexpr const char* TOO_MANY_COPIES_TEXT =
      "clouds: the layers of pattern \"%s\" would need more than the %zu cloud copies a level holds; the rest are not "
      "placed";
  static constexpr const char* NAME_FORMAT = "[Cloud] s:%d c:%d e:(%g,%g,%g)";
  static constexpr const char* SAVE_TAG = "ADDCLOUDSLAYER";

  // _lodQuality gives the render setting "lod_quality" (the application's when empty); seeds for
  // a seed of 0 are drawn from _seeds (the process generator when null).
  explicit clouds_c(std::function<int()> _lodQuality = nullptr, mersenne_twister_c* _seeds = nullptr);
  ~clouds_c() override;
  clouds_c(const clouds_c&) = delete;
  clouds_c& operator=(const clouds_c&) = delete;

  void read_cloud_patterns(script_c& _script);
  // count × 0.3, 0.5 or 0.7 for "lod_quality" 0, 1 or 2, truncated; unchanged for other values.
  uint32_t scaleCountByDetail(uint32_t _count) const;
  // Throws std::runtime_error CLOUDS_MASK_WIDTH_ERROR for a mask whose width is not a multiple
  // of 8, the file-system error for a mask that cannot be read, and std::length_error
  // TOO_MANY_LAYERS_TEXT when the level already holds MAX_LAYERS layers.
  void addCloudsLayer(const char* _pattern, uint32_t _count, float _minHeight, float _maxHeight, const char* _mask,
                      float _maskSize, int _seed);
  // One frame at game time _now, seen from _camera, the copies in _scene.
  void update(double _now, camera_c* _camera, aggregate_c* _scene);
  void release();
  void clear() override;
  void save(std::ostream& _out) const override;
  void load(std::istream& _in) override;

  const std::map<std::string, std::unique_ptr<cloud_pattern_c>, nocase_less_c>& getPatterns() const { return patterns_; }
  const std::vector<std::unique_ptr<cloud_layer_c>>& getLayers() const { return layers_; }
  size_t countPooledCells() const { return cellPool_.size(); }
  // The copies made since the last release, in cells and pools together.
  size_t countCopies() const { return copies_; }

  // The level's view of the clouds.
  void addLayer(const char* _pattern, int _count, float _lowest, float _highest, const char* _mask, float _maskScale,
                int _seed) override;
  void readPatterns(script_c& _tables) override { read_cloud_patterns(_tables); }
  // Drops the geometry, copies and cells; the next update builds them at the current detail.
  void rebuild() override { release(); }
  void update(double _now, camera_c* _camera, scene_c* _scene) override;

private:
  void buildPatternGeometry(cloud_pattern_c& _pattern, camera_c* _camera);
  int drawSeed();
  // Hands the cell's copies back to the pattern's pool (out of the scene) and the record to the pool.
  void retireCell(std::unique_ptr<cloud_cell_c> _cell, cloud_pattern_c* _pattern, aggregate_c* _scene);

  std::map<std::string, std::unique_ptr<cloud_pattern_c>, nocase_less_c> patterns_;
  std::vector<std::unique_ptr<cloud_cell_c>> cellPool_;
  std::vector<std::unique_ptr<cloud_layer_c>> layers_;
  std::function<int()> lodQuality_;
  mersenne_twister_c* seeds_;
  // The scene the copies were last added to (they leave it when retired or released).
  aggregate_c* scene_ = nullptr;
  size_t copies_ = 0;
  once_line_c copiesRefused_;  // TOO_MANY_COPIES_TEXT, once a level
};
