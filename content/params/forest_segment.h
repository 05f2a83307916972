#pragma once
// One block of a forest: the trees of up to 128 x 128 density texels. Each tree model becomes a
// batch mesh of 78 copies of the tree, the copy's slot in its second texture-coordinate set; the
// tree effect places copy j at entry j of the shader array "instance_array". Whenever the camera
// enters another texel (or turns from looking along z to along x) the segment scatters the trees
// of every texel within reach into a near and a far list and shows as many batches of the high-
// and the low-detail model as the lists need.

#include <memory>
#include <vector>

#include "foundation/math/vector.h"
#include "foundation/text/string.h"
#include "scene/box.h"

class aggregate_c;
class camera_c;
class geom_object_c;
class image_c;
class terrain_c;

class forest_segment_c {
public:
  // Trees drawn by one batch.
  static constexpr int BATCH_TREES = 78;
  // The model slots: 0 the high-detail (near) model, 1 the low-detail (far) one.
  static constexpr int MODELS = 2;

  // _density is the segment's L8 density image; _densityValue is kept by the forest but not used.
  // The terrain is kept only when the scene aggregate holds it.
  forest_segment_c(aggregate_c* _scene, terrain_c* _terrain, const image_c& _density, float _densityValue,
                   const char* _highModel, const char* _lowModel, const char* _lightMap,
                   const aa_box_c& _rectangle, bool _randomPositions);
  forest_segment_c(const forest_segment_c&) = delete;
  forest_segment_c& operator=(const forest_segment_c&) = delete;
  // Deletes every batch object, which takes the shown ones out of the scene aggregate.
  ~forest_segment_c();

  // Refreshes the trees around the scene aggregate's first camera when it entered another texel.
  void update();
  // A change forces a refresh at the next update.
  void setVisible(bool _visible);
  // Near is raised to twice the texel diagonal when above 1 and below that, far to near plus
  // twice the diagonal; a change forces a refresh.
  void setVisibilityRange(float _near, float _far);
  // The sum of every texel's tree count.
  int getTreeTotal() const;

  int getWidth() const { return width_; }
  int getHeight() const { return height_; }
  bool isVisible() const { return visible_; }
  int getTreesPlaced() const { return treesPlaced_; }
  int getBatchesShown() const { return batchesShown_; }
  float getNearDistance() const { return near_; }
  float getFarDistance() const { return far_; }
  float getTexelDiagonal() const { return texelDiagonal_; }
  int getTrianglesPerTree(int _model) const { return trianglesPerTree_[_model]; }
  int countBatches(int _model) const { return int(batches_[_model].size()); }
  int getShownBatches(int _model) const { return shown_[_model]; }
  // Null past the end.
  geom_object_c* getBatch(int _model, int _index) const;
  // The tree count of texel (x, z); 0 outside the image.
  int getTreeCount(int _x, int _z) const;

private:
  // Loads the model file and builds the first batch object of the slot; nothing when the model
  // does not qualify.
  void buildBatch(int _model, const char* _file, const char* _lightMap);
  bool isReady() const;
  void fillTreeCounts(const uint8_t* _pixels, size_t _rowSize);
  void scatter(float _px, float _pz);
  void showBatches(int _model, const std::vector<vec4_c>& _trees);

  aggregate_c* scene_;
  camera_c* camera_ = nullptr;
  terrain_c* terrain_ = nullptr;
  float ready_ = 0.0f;
  float texelDiagonal_ = 0.0f;
  float near_ = 0.0f;
  float far_ = 0.0f;
  float blend_ = 50.0f;
  aa_box_c modelBounds_[MODELS];
  int trianglesPerTree_[MODELS] = {0, 0};
  std::vector<std::unique_ptr<geom_object_c>> batches_[MODELS];
  int shown_[MODELS] = {0, 0};
  bool visible_ = true;
  bool randomPositions_;
  int lastTexelX_ = -1;
  int lastTexelZ_ = -1;
  int lastAxis_ = -1;
  aa_box_c rectangle_;
  int treesPlaced_ = 0;
  int batchesShown_ = 0;
  std::vector<uint8_t> treeCounts_;
  float farSquared_ = 0.0f;
  int width_ = 0;
  int height_ = 0;
};
