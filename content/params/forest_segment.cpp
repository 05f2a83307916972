/*
 * Shows the trees of one block of a density map as batches of instanced copies around the camera.
 * The constructor builds a first batch for the high and the low model and turns the pixels into a
 * tree count per texel. update then watches the camera's texel and main view axis; when either
 * changes, scatter fills a near and a far tree list, and showBatches spreads each list over
 * batches and adds them to the scene or takes them out. The lists are shared by the segments, so
 * refreshes must run one after another.
 */
#include "content/params/forest_segment.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>

#include "content/params/vegetation_math.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/math/random.h"
#include "foundation/text/told_line.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "scene/object_stream.h"
#include "scene/primitive_meshes.h"
#include "scene/shader.h"
#include "scene/terrain.h"

namespace {

// The trees of the last refresh, shared by every segment: a refresh fills them and hands them to
// its batches before the next segment refreshes, so they allocate nothing once grown.
std::vector<vec4_c>& nearTrees()
{
  static std::vector<vec4_c> trees;
  return trees;
}

std::vector<vec4_c>& farTrees()
{
  static std::vector<vec4_c> trees;
  return trees;
}

// One triangle of a tree: its three corners' position, first texture coordinate and colour.
struct tree_triangle_s {
  vec3_c position[3];
  vec2_c uv[3];
  uint32_t color[3];
  float height;
};

// The source's triangles, the highest first (greatest sum of the corners' y), as an unindexed
// triangle list carrying positions, the first texture coordinates and, when the source has them,
// vertex colours.
q7e::mesh_c sortTriangles(const q7e::mesh_c& _source)
{
  // Relies on treeMesh having accepted the source: the indices are valid and the first texture set
  // is as long as the positions, so the lookups by v stay in bounds.
  const bool colored = !_source.colors.empty();
  const int count = _source.countPrimitives();
  std::vector<tree_triangle_s> triangles(size_t(std::max(count, 0)));
  for (int t = 0; t < count; ++t) {
    tree_triangle_s& triangle = triangles[size_t(t)];
    triangle.height = 0.0f;
    for (int c = 0; c < 3; ++c) {
      const uint32_t v = _source.getVertexIndex(t, c);
      triangle.position[c] = _source.positions[v];
      triangle.uv[c] = _source.uvs[0][v];
      triangle.color[c] = colored ? _source.colors[v] : 0u;
      triangle.height += triangle.position[c].y;
    }
  }
  // A stable sort keeps triangles of equal height in source order, so the same model always gives
  // the same mesh.
  std::stable_sort(triangles.begin(), triangles.end(),
                   [](const tree_triangle_s& _a, const tree_triangle_s& _b) { return _a.height > _b.height; });
  q7e::mesh_c sorted(PRIMITIVE_TRIANGLES);
  // Writing three vertices per triangle leaves no indices, which lets buildBatch append whole
  // copies without shifting any.
  for (const tree_triangle_s& triangle : triangles) {
    for (int c = 0; c < 3; ++c) {
      sorted.positions.push_back(triangle.position[c]);
      sorted.uvs[0].push_back(triangle.uv[c]);
      if (colored) sorted.colors.push_back(triangle.color[c]);
    }
  }
  return sorted;
}

// A tree qualifies when its first model part's first mesh is a consistent triangle list whose
// geometry source carries positions and a texture-coordinate set that the mesh fills.
const q7e::mesh_c* treeMesh(const geom_object_c& _tree)
{
  // The checks go from the outside in, and each one makes the next access possible. Null means
  // that the model cannot serve as a tree, and buildBatch then leaves its batch list empty.
  const model_c* part = _tree.getModel(0);
  if (!part) return nullptr;
  const geometry_source_c& source = part->getGeometrySource();
  if (source.getMeshes().empty() || !source.getMeshes()[0]) return nullptr;
  const q7e::mesh_c& mesh = *source.getMeshes()[0];
  if (mesh.type != PRIMITIVE_TRIANGLES) return nullptr;
  if (!source.getFormat().position || source.getFormat().uvSets < 1) return nullptr;
  if (mesh.uvs[0].size() != mesh.positions.size() || !mesh.isConsistent() || !mesh.hasValidIndices()) return nullptr;
  return &mesh;
}

}  // namespace

forest_segment_c::forest_segment_c(aggregate_c* _scene, terrain_c* _terrain, const image_c& _density,
                                   float /*_densityValue*/, const char* _highModel, const char* _lowModel,
                                   const char* _lightMap, const aa_box_c& _rectangle, bool _randomPositions)
    : scene_(_scene), randomPositions_(_randomPositions), rectangle_(_rectangle)
{
  // The camera is taken at construction, and update reads only this pointer. A scene without a
  // camera here leaves the segment unready.
  camera_ = scene_ ? scene_->getCamera(0) : nullptr;
  // A terrain is accepted only if it belongs to the same aggregate; otherwise terrain_ is not set
  // and isReady stays false.
  if (_terrain && scene_ && _terrain->getOwner() == scene_) terrain_ = _terrain;
  width_ = std::max(_density.getWidth(), 0);
  height_ = std::max(_density.getHeight(), 0);

  if (terrain_ && terrain_->getHeightField().isValid() && width_ > 0 && height_ > 0) {
    ready_ = 2.0f;
    const vec3_c extent = rectangle_.getExtent();
    const float cx = extent.x / float(width_), cz = extent.z / float(height_);
    // Diagonal of one texel on the ground. A rectangle of 512 x 512 units with 128 x 128 texels
    // has texels of side 4 and a diagonal of about 5.66.
    texelDiagonal_ = std::sqrt(cx * cx + cz * cz);
    setVisibilityRange(500.0f, 1500.0f);
  }
  // Both batches and the visibility range must exist before fillTreeCounts runs, because it checks
  // isReady and would leave the counts at zero.
  buildBatch(0, _highModel, _lightMap);
  buildBatch(1, _lowModel, _lightMap);
  treeCounts_.assign((size_t(width_) + 1) * (size_t(height_) + 1), 0);
  if (_density.getFormat() == FORMAT_L8 && _density.hasPixels())
    fillTreeCounts(_density.getPixels(), _density.getRowSize());
}

forest_segment_c::~forest_segment_c() = default;

geom_object_c* forest_segment_c::getBatch(int _model, int _index) const
{
  if (_model < 0 || _model >= MODELS || _index < 0 || size_t(_index) >= batches_[_model].size()) return nullptr;
  return batches_[_model][size_t(_index)].get();
}

int forest_segment_c::getTreeCount(int _x, int _z) const
{
  // Coordinates outside the image count as no trees; the test also keeps a large x from reading
  // into the next row.
  if (_x < 0 || _z < 0 || _x >= width_ || _z >= height_) return 0;
  return treeCounts_[size_t(_z) * size_t(width_) + size_t(_x)];
}

// Builds the first batch of one model, from which showBatches clones the others. Each early return
// leaves batches_[_model] empty, and that alone keeps the segment from getting ready.
void forest_segment_c::buildBatch(int _model, const char* _file, const char* _lightMap)
{
  const std::string path = _file ? _file : "";
  std::unique_ptr<geom_object_c> tree;
  try {
    requireDataPath(path);
  } catch (const std::exception&) {
    // The refusal has its log line already.
    return;
  }
  try {
    tree.reset(loadObjectFile<geom_object_c>(path));
  } catch (const std::exception& e) {
    writeLoadLogLine("Forest tree model " + toldText(path) + " not loaded: " + e.what());
    return;
  }
  if (!tree) return;
  modelBounds_[_model] = tree->getBoundingBox();
  const q7e::mesh_c* mesh = treeMesh(*tree);
  if (!mesh) return;

  const q7e::mesh_c sorted = sortTriangles(*mesh);
  const int triangles = sorted.countPrimitives();
  // The product is formed in long long so that a large model cannot overflow it before the
  // comparison.
  if (static_cast<long long>(sorted.positions.size()) * BATCH_TREES > primitiveMaximumVertices) {
    writeLoadLogLine("Forest tree model " + toldText(path) + " has too many triangles for a batch of " +
                     std::to_string(BATCH_TREES));
    return;
  }
  trianglesPerTree_[_model] = triangles;

  auto batchMesh = boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  const bool colored = !sorted.colors.empty();
  for (int j = 0; j < BATCH_TREES; ++j) {
    batchMesh->positions.insert(batchMesh->positions.end(), sorted.positions.begin(), sorted.positions.end());
    batchMesh->uvs[0].insert(batchMesh->uvs[0].end(), sorted.uvs[0].begin(), sorted.uvs[0].end());
    // Each copy carries its number j in the second texture set. The copies lie in the same order
    // as the entries of instance_array, so copy j belongs to entry j of its batch.
    batchMesh->uvs[1].insert(batchMesh->uvs[1].end(), sorted.positions.size(), vec2_c(float(j), float(j)));
    if (colored) batchMesh->colors.insert(batchMesh->colors.end(), sorted.colors.begin(), sorted.colors.end());
  }

  // Safe to dereference, since treeMesh returned a mesh only after finding this part.
  const model_c& part = *tree->getModel(0);
  geometry_source_c source(part.getGeometrySource().getName() + " (segment)");
  // The format has to match the arrays filled above: positions, colours if the model has them, and
  // two texture sets.
  source.setFormat(vertex_format_c(1, 0, 0, colored ? 1 : 0, 2));
  source.addMesh(batchMesh);
  auto* model = new model_c((part.getName() + " (segment)").c_str(), source, false, false);
  std::unique_ptr<geom_object_c> batch(new geom_object_c((tree->getName() + " (segment)").c_str()));
  surface_c* first = tree->getSurface(0);
  // The loaded tree is dropped when this method ends, so the batch works with a clone of its
  // surface, or with a plain new one if the tree has none.
  surface_c* surface = first ? first->clone() : new surface_c("(segment)");
  batch->addModel(model);
  batch->addSurface(surface);
  model->setSurface(0, surface);
  batch->enableAffectionByFog(true);
  if (shader_c* shader = surface->getShader())
    if (_lightMap && *_lightMap) shader->setParameter("light_map", _lightMap);
  batches_[_model].push_back(std::move(batch));
}

bool forest_segment_c::isReady() const
{
  // Guards fillTreeCounts and update. Code behind it may rely on a non-null camera, terrain and
  // scene, on at least one batch per model, and on 0 < near_ < far_.
  return scene_ && camera_ && !batches_[0].empty() && !batches_[1].empty() && terrain_ &&
         terrain_->getHeightField().isValid() && near_ > 0.0f && near_ < far_ && ready_ >= 1.99999f;
}

void forest_segment_c::fillTreeCounts(const uint8_t* _pixels, size_t _rowSize)
{
  if (!isReady()) return;
  minstd_random_c random;
  for (int z = 0; z < height_; ++z) {
    for (int x = 0; x < width_; ++x) {
      const uint8_t b = _pixels[size_t(z) * _rowSize + size_t(x)];
      if (!b) continue;
      const float v = float(b) * 0.003922f;
      // Seeding with the texel's own coordinates makes its result independent of the texels
      // visited before it.
      random.seed(x ^ z);
      // Rounds to the nearest whole number: a pixel of 128 gives 0.502 and so 1, while 127 gives
      // 0.498 and so 0.
      int k = int(std::lround(v));
      const float f = v - float(k);
      if (f > float(random.next())) ++k;
      if (k >= 1) treeCounts_[size_t(z) * size_t(width_) + size_t(x)] = uint8_t(std::min(k, 255));
    }
  }
}

int forest_segment_c::getTreeTotal() const
{
  int total = 0;
  for (uint8_t count : treeCounts_) total += count;
  return total;
}

void forest_segment_c::setVisible(bool _visible)
{
  if (_visible == visible_) return;
  visible_ = _visible;
  // -1 can never equal a clamped texel or an axis, so the next update refreshes even if the camera
  // stands still. Until then the scene keeps its present batches.
  lastTexelX_ = lastTexelZ_ = lastAxis_ = -1;
}

void forest_segment_c::setVisibilityRange(float _near, float _far)
{
  if (_near != near_ || _far != far_) {
    const float twoDiagonals = 2.0f * texelDiagonal_;
    // Both limits keep a distance of two texel diagonals. With a diagonal of 5.66, a near distance
    // of 5 is raised to 11.32, and a far distance below 22.64 is then raised to that. A near
    // distance of 1 or less is kept as given.
    near_ = _near > 1.0f && _near < twoDiagonals ? twoDiagonals : _near;
    far_ = _far < near_ + twoDiagonals ? near_ + twoDiagonals : _far;
    lastTexelX_ = lastTexelZ_ = lastAxis_ = -1;
  }
  // Texels are tested by their centre, and a tree can stand half a diagonal away from it. The
  // extra half diagonal keeps texels whose corner still lies within far_.
  const float reach = texelDiagonal_ / 2.0f + far_;
  farSquared_ = reach * reach;
}

// The costly part runs only when the camera enters another texel or its view turns to the other
// main axis; movement within a texel returns early.
void forest_segment_c::update()
{
  if (!isReady()) return;
  const vec3_c position = camera_->getWorldPosition();
  const vec3_c look = camera_->getWorldOrientation().getRow(2);
  const vec3_c extent = rectangle_.getExtent();
  // A camera outside the rectangle is treated as standing in the nearest edge texel. With min.x =
  // -256, extent 512 and 128 texels, x = 10 gives 266 * 128 / 512 = 66.5 and so texel 66.
  const int tx = clampedTrunc((position.x - rectangle_.min.x) * float(width_) / extent.x, 0, width_ - 1);
  // Measured down from the greatest z, because row 0 of the image lies there.
  const int tz = clampedTrunc((rectangle_.max.z - position.z) * float(height_) / extent.z, 0, height_ - 1);
  const int axis = std::fabs(look.x) > std::fabs(look.z) ? 1 : 0;
  if (tx == lastTexelX_ && tz == lastTexelZ_ && axis == lastAxis_) return;
  // Stored before scatter, which reads its centre and its order from these members.
  lastTexelX_ = tx;
  lastTexelZ_ = tz;
  lastAxis_ = axis;
  // Reset here because scatter and the two showBatches calls add to them.
  treesPlaced_ = batchesShown_ = 0;
  nearTrees().clear();
  farTrees().clear();
  // A hidden segment leaves both lists empty, so showBatches needs no batches and removes the ones
  // on show.
  if (visible_) scatter(position.x, position.z);
  showBatches(0, nearTrees());
  showBatches(1, farTrees());
}

void forest_segment_c::scatter(float _px, float _pz)
{
  const vec3_c extent = rectangle_.getExtent();
  const float c = extent.z / float(height_);
  const float r = blend_ > 0.0f ? far_ + texelDiagonal_ : far_;
  // The reach in texels; nothing past the image is visited, so the image's size bounds it.
  const int n = clampedCeil(r / c, 0, std::max(width_, height_));
  const int tx = lastTexelX_, tz = lastTexelZ_;
  // The window around the camera is cut at the image's edges: tx = 5 and n = 20 in 128 texels give
  // 0 to 25, both included.
  const int x0 = std::max(tx - n, 0), x1 = std::min(tx + n, width_ - 1);
  const int z0 = std::max(tz - n, 0), z1 = std::min(tz + n, height_ - 1);
  const float minX = rectangle_.min.x, maxZ = rectangle_.max.z;
  const float nearSquared = near_ * near_;
  const height_field_c& ground = terrain_->getHeightField();
  minstd_random_c random;

  auto visit = [&](int _x, int _z) {
    const int k = treeCounts_[size_t(_z) * size_t(width_) + size_t(_x)];
    if (k <= 0) return;
    const float left = float(_x) * c + minX, right = float(_x + 1) * c + minX;
    const float back = maxZ - float(_z + 1) * c, front = maxZ - float(_z) * c;
    const float dx = left + c / 2.0f - _px, dz = back + c / 2.0f - _pz;
    const float d2 = dx * dx + dz * dz;
    if (d2 > farSquared_) return;
    // The same seed at each refresh puts a texel's trees back in the same places, however the
    // camera moved. The discarded draw is the one fillTreeCounts used up for this texel.
    random.seed(_x ^ _z);
    random.next();
    // The whole texel goes to one list by the distance of its centre, so its trees change model
    // together.
    std::vector<vec4_c>& list = d2 > nearSquared ? farTrees() : nearTrees();
    if (randomPositions_) {
      for (int i = 0; i < k; ++i) {
        // The order of the three draws matters: swapping them would move the trees, since the
        // sequence is fixed by the seed.
        const float X = random.uniform(left, right);
        const float Z = random.uniform(back, front);
        const float W = random.uniform(0.0f, 1.0f);
        list.emplace_back(X, ground.getHeight(X, Z), Z, W);
      }
      treesPlaced_ += k;
    } else {
      // Without random positions a texel gets a single tree at its corner of least x and z,
      // whatever its count.
      list.emplace_back(left, ground.getHeight(left, back), back, random.uniform(0.0f, 1.0f));
      treesPlaced_ += 1;
    }
  };
  // The inner loop runs across the view: along x when the camera looks mainly along z, and along z
  // otherwise. Neighbours in the list, and so the batches cut from it, form strips across the line
  // of sight.
  if (lastAxis_ == 0) {
    for (int z = z0; z <= z1; ++z)
      for (int x = x0; x <= x1; ++x) visit(x, z);
  } else {
    for (int x = x0; x <= x1; ++x)
      for (int z = z0; z <= z1; ++z) visit(x, z);
  }
}

void forest_segment_c::showBatches(int _model, const std::vector<vec4_c>& _trees)
{
  std::vector<std::unique_ptr<geom_object_c>>& batches = batches_[_model];
  // Rounds up, so one tree more than a full batch needs a second one. Cloning back() requires a
  // first batch, which isReady guarantees.
  const int needed = int((_trees.size() + BATCH_TREES - 1) / BATCH_TREES);
  while (int(batches.size()) < needed) batches.emplace_back(batches.back()->clone());

  const aa_box_c& bounds = modelBounds_[_model];
  // The list holds only the trees' foot points, so the box is widened by the model's greatest
  // horizontal reach. Bounds of -2 to 3 in x and -1 to 1 in z give 3 on each side.
  const float reach = std::max({std::fabs(bounds.min.x), std::fabs(bounds.max.x), std::fabs(bounds.min.z),
                                std::fabs(bounds.max.z)});
  const float tall = bounds.max.y - bounds.min.y;
  const vec3_c extent = rectangle_.getExtent();
  const bool nearList = _model == 0;
  // The two ranges overlap around near_: with near_ 500 and blend_ 20, near batches reach to 510
  // and far ones begin at 490.
  const float minDistance = nearList ? -blend_ : near_ - blend_ / 2.0f;
  const float maxDistance = nearList ? near_ + blend_ / 2.0f : far_;
  for (int i = 0; i < needed; ++i) {
    geom_object_c& batch = *batches[size_t(i)];
    const size_t first = size_t(i) * BATCH_TREES;
    const int trees = int(std::min<size_t>(BATCH_TREES, _trees.size() - first));
    aa_box_c box;
    for (int t = 0; t < trees; ++t) {
      const vec4_c& tree = _trees[first + size_t(t)];
      box.min.set(std::min(box.min.x, tree.x), std::min(box.min.y, tree.y), std::min(box.min.z, tree.z));
      box.max.set(std::max(box.max.x, tree.x), std::max(box.max.y, tree.y), std::max(box.max.z, tree.z));
    }
    box.min.x -= reach;
    box.min.z -= reach;
    box.max.x += reach;
    box.max.z += reach;
    box.max.y += tall;
    batch.setBoundingBox(box);
    if (model_c* model = batch.getModel(0))
      model->setCountLimit(0, trees < BATCH_TREES ? trees * trianglesPerTree_[_model] : -1);
    surface_c* surface = batch.getSurface(0);
    if (shader_c* shader = surface ? surface->getShader() : nullptr) {
      shader->setParameter("instance_array", &_trees[first], trees);
      shader->setParameter("trn_minimum", rectangle_.min);
      shader->setParameter("trn_maximum", rectangle_.max);
      shader->setParameter("trn_scale", vec3_c(1.0f / extent.x, 1.0f / extent.y, 1.0f / extent.z));
      shader->setParameter("min_visibility_distance", minDistance);
      shader->setParameter("max_visibility_distance", maxDistance);
      shader->setParameter("blend_distance", blend_);
      shader->setParameter("fade_in", false);
      shader->setParameter("fade_out", false);
    }
  }
  // The first shown_ batches are the ones in the scene, so only the difference is added or
  // removed. Batches taken out stay in the vector for reuse when more trees are needed again.
  for (int i = shown_[_model]; i < needed; ++i) scene_->addObject(batches[size_t(i)].get());
  for (int i = needed; i < shown_[_model]; ++i) scene_->removeObject(batches[size_t(i)].get());
  shown_[_model] = needed;
  batchesShown_ += needed;
}
