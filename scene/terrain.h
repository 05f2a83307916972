#pragma once
// The drawable node of the ground: a quadtree of patches over a height field, every patch a node
// of its own. Each pass walks the tree from the root, draws a patch or its four quads by the
// camera's distance, records the level drawn over every unit cell and lets the terrain drawer
// stitch each patch against coarser neighbours with one of thirteen shared index meshes. Four
// colour maps are projected onto the ground from its extent.

#include "scene/height_field.h"
#include "scene/null_object.h"
#include "scene/terrain_patch.h"

class map_c;
class model_c;

class terrain_c : public null_object_c, public terrain_patch_c {
public:
  static constexpr int COLOR_MAP_SLOTS = 4;
  // The terrain's own bit: the model must be rebuilt.
  static constexpr uint32_t MODEL_DIRTY = 0x20000;
  // Visible, depth test, fog.
  static constexpr uint32_t DEFAULT_FLAGS = 0x15;

  explicit terrain_c(const char* _name = nullptr);
  // The drawable-node copy, the tree fields, deep copies of the quads, clones of the colour maps,
  // a copy of the model and the level image; the copy of a root is the root of the copied tree.
  terrain_c(const terrain_c& _other);
  // Deletes the quads, the colour maps and the model.
  ~terrain_c() override;

  const char* getClassName() const override { return "terrain_c"; }
  uint32_t getClassId() const override { return fourCC("TERN"); }
  terrain_c* clone() const override { return new terrain_c(*this); }
  void flush() override;
  void uploadResources() override;
  void freeResources() override;
  // The drawable node's; a change of the lighting bit on the root drops the model.
  void enableFlags(uint32_t _bits) override;
  void disableFlags(uint32_t _bits) override;
  // The extent with the y range of the patch's vertices in the root's model.
  const aa_box_c& getBoundingBox() override;
  void setBoundingBox(const aa_box_c&) override {}
  // One pass of the tree from this patch: on the root the level image is refilled first.
  void collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                          render_layers_c& _layers) override;
  void childChanged() override;

  // On the root or a terrain without a root only, and only for a valid height field whose image
  // is at least 17 x 17: builds the tree over it and drops the model.
  void setHeightField(const height_field_c& _field);
  const height_field_c& getHeightField() const;
  terrain_c* getRoot() const { return root_; }

  float getAccuracy() const { return accuracy_; }
  // On the root or a terrain without a root: at least 2^-23, written into every patch.
  void setAccuracy(float _accuracy);
  const vec3_c& getDetailStrength() const { return detailStrength_; }
  // On the root or a terrain without a root: each component at least 1, written into every
  // patch; the root's model is dropped.
  void setDetailStrength(const vec3_c& _strength);

  // Projects the map onto slot _slot (0..3) of the whole tree, repeating every _tileSize units;
  // null for a slot above 3, without a root, or for a null or attached map (the slot is then
  // cleared in the whole tree).
  map_c* setColorMap(int _slot, map_c* _map, float _tileSize);
  map_c* setColorMap(int _slot, const char* _fileName, float _tileSize);
  map_c* getColorMap(int _slot) const;
  int countColorMaps() const;

  terrain_c* getQuad(int _index) const { return static_cast<terrain_c*>(terrain_patch_c::getQuad(_index)); }

  // The root's model, built first when dirty; null without a root.
  model_c* getModel();
  // The index mesh to draw this patch with after the last pass (0..12).
  int getSeamType() const;
  // Root only: deletes the model and marks it dirty.
  void dropModel();
  const image_c& getLevelImage() const { return levelImage_; }

protected:
  terrain_patch_c* newQuad(int _level, int _cellX, int _cellY) override;

private:
  bool canEditTree() const { return !root_ || root_ == this; }
  void forEachPatch(const std::function<void(terrain_c&)>& _f);
  void setColorMapSlot(int _slot, map_c* _map);
  void clearColorMapSlot(int _slot);
  void buildModel();
  // On the root: every patch takes the root's lighting bit, and the model is dropped.
  void lightingChanged();

  terrain_c* root_ = nullptr;
  height_field_c heightField_;
  float accuracy_ = 1.0f;
  vec3_c detailStrength_{1.0f, 1.0f, 1.0f};
  map_c* colorMaps_[COLOR_MAP_SLOTS] = {nullptr, nullptr, nullptr, nullptr};
  model_c* model_ = nullptr;
  image_c levelImage_;
};
