#pragma once
// The garden object: a square of small plants on its own height map. One plant model is copied
// with random headings and heights into a template mesh; a grey density map says how many plants
// stand on each texel; every update shows the blocks of K x K texels near the camera and inside
// its view, each as one cell object drawing the template with the block's plant positions in the
// shader array "m_instance_array". Cell objects are pooled, never deleted by an update.
//
// Chunks: the base chunks, then "treC", "heiM", "denM", "shFN", "srof", "exte", "irsm", "mivr",
// "mvir", "hsmi", "hsma", "obbs".

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>
#include <vector>

#include "content/params/parameter_object.h"
#include "scene/box.h"

class geom_object_c;
class height_field_c;
class image_c;
class model_c;
class surface_c;
namespace q7e {
class mesh_c;
}

class garden_object_c : public parameter_object_c {
public:
  // Plants a cell draws at most, and the copies of the template at most.
  static constexpr int MAXIMUM_CELL_PLANTS = 190;
  static constexpr int MAXIMUM_TEMPLATE_COPIES = 200;

  explicit garden_object_c(renderer_c* _context = nullptr);
  // Deletes the cells (shown and pooled), the plant, the template, the images and the height field.
  ~garden_object_c() override;

  // A garden of the same context with a clone of the built scene object and this one's placement;
  // its settings keep their defaults.
  parameter_object_c* clone() override;
  uint32_t getType() const override { return 10; }
  const char* getTypeName() const override { return "GardenObject"; }
  // Reading makes a new aggregate named after the garden its scene object and builds it.
  void serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) override;
  void exchangeParameters(parameter_list_c& _list, bool _apply) override;
  // Builds the template, the height field and one cell per texel that has plants. Nothing is
  // built, with one log line, for a garden that cannot be (no plants per texel, no shader, a size
  // not positive, a plant that is not a triangle list or too large, a file that cannot be read).
  void rebuild() override;
  // Shows the visible blocks around the camera; statistic 0 counts the triangles drawn, 1 the cells.
  void update(entity_c* _camera) override;

  // K: the side of a block in texels (1, 2, 4 or 8); an index outside 0..3 counts as the nearer end.
  int getBlockSide() const;
  int getInstancesPerCell() const { return instancesPerCell_; }
  int getVerticesPerPlant() const { return verticesPerPlant_; }
  int countPooledCells() const { return int(pool_.size()); }
  const q7e::mesh_c* getTemplateMesh() const { return templateMesh_.get(); }
  const model_c* getTemplateModel() const { return templateModel_.get(); }
  const surface_c* getTemplateSurface() const { return templateSurface_.get(); }
  const height_field_c* getHeightField() const { return heightField_.get(); }
  // The plant count of density texel (x, y); 0 without an L8 density image or outside it.
  int getPlantCount(int _x, int _y) const;

  int32_t randomSeed;
  vec3_c size{100.0f, 100.0f, 100.0f};
  string_c densityMap;
  string_c heightMap;
  string_c plantObject;
  string_c shaderFile{"trees.fx"};
  float treesPerTexel = 128.0f;
  float minimumRange = 0.0f;
  float maximumRange = 2000.0f;
  float heightScaleMinimum = 0.9f;
  float heightScaleMaximum = 1.1f;
  int32_t blockSizeIndex = 0;

private:
  // The settings are kept as read or set, so that saving writes back what was loaded; their ranges
  // only describe them. Where a value cannot be used it is taken as: plants per texel below 0 or
  // NaN as 0, a NaN height scale as 0.1, a NaN range as 0.
  float usableTreesPerTexel() const;
  static float usableHeightScale(float _scale);
  static float usableRange(float _range);
  // Deletes the plant, every cell (shown and pooled), the density image and the height field.
  void releaseContent();
  // Moves every object of the scene object into the pool, the last first.
  void poolCells();
  // The template: false, with the reason in _why, when it cannot be built.
  bool prepareTemplate(std::string& _why);
  // The texel's x and z ranges in world units.
  void texelRange(int _x, int _y, float& _x0, float& _x1, float& _z0, float& _z1) const;
  void placeCell(int _x, int _y, bool _finish, int& _count);
  aa_box_c getArea() const;

  int instancesPerCell_ = 0;
  std::vector<vec4_c> instances_;
  boost::shared_ptr<q7e::mesh_c> templateMesh_;
  std::unique_ptr<surface_c> templateSurface_;
  std::unique_ptr<model_c> templateModel_;
  int verticesPerPlant_ = 0;
  std::vector<std::unique_ptr<geom_object_c>> pool_;
  std::unique_ptr<height_field_c> heightField_;
  std::unique_ptr<image_c> densityImage_;
  std::unique_ptr<geom_object_c> plant_;
};
