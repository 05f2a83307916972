/*
 * Covers a rectangle of ground with copies of one plant, drawn in batches. prepareTemplate joins
 * many turned and height-scaled copies into one mesh, and each cell shows the first few of them at
 * world positions passed in the shader's instance array. rebuild prepares the template and the
 * height field and places one cell per planted texel; update then replaces these with blocks of
 * texels chosen around the camera. Cells move between the scene object and pool_, so their models
 * and surfaces are reused. instances_ is a scratch buffer that placeCell refills for each cell,
 * and update does nothing until a rebuild has succeeded.
 */
#include "content/params/garden_object.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <exception>
#include <iostream>

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "content/params/vegetation_math.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "foundation/text/told_line.h"
#include "render/image/image.h"
#include "render/renderer.h"
#include "scene/aggregate.h"
#include "scene/frustum.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/mesh.h"
#include "scene/object_stream.h"
#include "scene/primitive_meshes.h"
#include "scene/projector.h"
#include "scene/shader.h"

namespace {

// The order must match getBlockSide, which turns the index into a power of two: entry 2, "4:4",
// gives 1 << 2 = 4 texels a side.
const char* const BLOCK_SIZES[] = {"1:1", "2:2", "4:4", "8:8", nullptr};

// The texel offsets of the update are kept within this bound, so that sums of them never overflow.
constexpr int TEXEL_LIMIT = 1 << 28;

// One value of the garden's generator as a fraction of 32768: 0 up to just below 1.
float unitDraw(rand15_c& _random) { return float(_random.next()) / 32768.0f; }

// Not a number fails the comparison and so yields _low too.
float atLeast(float _value, float _low) { return _value >= _low ? _value : _low; }

// Loads a file a scene file names, from inside the data root.
image_c* loadDataImage(const string_c& _file)
{
  const std::string path = _file.c_str();
  requireDataPath(path);
  return new image_c(path.c_str());
}

}  // namespace

// A new garden draws its seed from the shared generator; reading a scene file or applying
// parameters replaces it.
garden_object_c::garden_object_c(renderer_c* _context)
    : parameter_object_c(_context), randomSeed(globalRand15().next())
{
}

garden_object_c::~garden_object_c()
{
  // The cells shown belong to the scene object; deleting it deletes them.
  setSceneObject(nullptr);
}

parameter_object_c* garden_object_c::clone()
{
  // The unique_ptr frees the copy if clonePlacementTo throws; on success the caller owns the
  // result.
  std::unique_ptr<garden_object_c> copy(new garden_object_c(context_));
  clonePlacementTo(*copy);
  return copy.release();
}

// The clamp keeps the side at 1, 2, 4 or 8 whatever index was read. The list of 64 texels in
// update relies on that maximum of 8 * 8.
int garden_object_c::getBlockSide() const { return 1 << std::clamp(blockSizeIndex, 0, 3); }

// The setting itself stays as read, so saving writes it back unchanged; calculations see a
// negative value or not a number as 0.
float garden_object_c::usableTreesPerTexel() const { return atLeast(treesPerTexel, 0.0f); }

// Only not a number is replaced, by the lowest value the parameter list offers; zero and negative
// scales pass through.
float garden_object_c::usableHeightScale(float _scale) { return std::isnan(_scale) ? 0.1f : _scale; }

float garden_object_c::usableRange(float _range) { return std::isnan(_range) ? 0.0f : _range; }

void garden_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context)
{
  const bool writing = _stream.getMode() == CChunkSaver::chunk_write;
  // The scene object carries the garden's position only while the base class writes, so this call
  // and the one that resets it must stay around the base call.
  if (writing && sceneObject_) sceneObject_->setTranslation(position_);
  parameter_object_c::serialize(_stream, _scene, _context);
  // The cells are placed in world coordinates.
  if (writing && sceneObject_) sceneObject_->setTranslation(vec3_c(0, 0, 0));
  chunkValue(_stream, "treC", treesPerTexel);
  chunkValue(_stream, "heiM", heightMap);
  chunkValue(_stream, "denM", densityMap);
  chunkValue(_stream, "shFN", shaderFile);
  chunkValue(_stream, "srof", plantObject);
  chunkValue(_stream, "exte", size);
  chunkValue(_stream, "irsm", randomSeed);
  chunkValue(_stream, "mivr", minimumRange);
  chunkValue(_stream, "mvir", maximumRange);
  chunkValue(_stream, "hsmi", heightScaleMinimum);
  chunkValue(_stream, "hsma", heightScaleMaximum);
  chunkValue(_stream, "obbs", blockSizeIndex);
  if (writing) return;
  // Reading discards all that was built from the earlier settings. The new aggregate must be in
  // place before rebuild, which returns at once without one.
  releaseContent();
  setSceneObject(new aggregate_c(name_.c_str()));
  rebuild();
}

// With _apply false the settings fill the list; with _apply true they are taken from it and the
// garden is built again.
void garden_object_c::exchangeParameters(parameter_list_c& _list, bool _apply)
{
  if (!_apply) _list.clear();
  exchangeFile(_list, "Height map", heightMap, _apply);
  exchangeFile(_list, "Density map", densityMap, _apply);
  exchangeFloat(_list, "Trees count per density texel", treesPerTexel, _apply, 0.0f, 255.0f);
  exchangeFile(_list, "Shader filename", shaderFile, _apply);
  exchangeFile(_list, "Plant object", plantObject, _apply);
  exchangeFloat(_list, "Min Visibility Range", minimumRange, _apply, 0.0f, FLT_MAX);
  exchangeFloat(_list, "Max Visibility Range", maximumRange, _apply, 0.0f, FLT_MAX);
  exchangeFloat(_list, "Height scale min", heightScaleMinimum, _apply, 0.1f, FLT_MAX);
  exchangeFloat(_list, "Height scale max", heightScaleMaximum, _apply, 0.1f, FLT_MAX);
  exchangeVector(_list, "Size", size, _apply);
  exchangeVector(_list, "Position", position_, _apply);
  exchangeInt(_list, "Random Seed", randomSeed, _apply, INT_MIN, INT_MAX);
  exchangeEnum(_list, "Object blok size", blockSizeIndex, _apply, BLOCK_SIZES);
  if (!_apply) return;
  // The order matters: the garden lets go of its content, then the caches are flushed, and only
  // then does rebuild load the files the new settings name.
  releaseContent();
  if (context_) {
    context_->flushGeometryCache();
    context_->flushTextureCache();
    context_->flushShaderCache();
  }
  rebuild();
}

void garden_object_c::releaseContent()
{
  plant_.reset();
  if (auto* cells = dynamic_cast<aggregate_c*>(sceneObject_)) {
    while (cells->countObjects() > 0) delete cells->removeObject(cells->getObject(cells->countObjects() - 1));
  }
  // Pooled cells hold models and surfaces made from the old template, and placeCell reuses them as
  // they are, so they must not survive a change of plant or shader.
  pool_.clear();
  densityImage_.reset();
  heightField_.reset();
}

// Empties the scene object into pool_. Walking from the last object down keeps the indices still
// to be visited valid while objects are removed.
void garden_object_c::poolCells()
{
  auto* cells = dynamic_cast<aggregate_c*>(sceneObject_);
  if (!cells) return;
  for (int i = cells->countObjects() - 1; i >= 0; --i) {
    null_object_c* object = cells->removeObject(cells->getObject(i));
    auto* cell = dynamic_cast<geom_object_c*>(object);
    // Only geometry objects can serve as cells again. Others have just lost their owner and are
    // deleted here.
    if (!cell) {
      delete object;
      continue;
    }
    pool_.emplace_back(cell);
  }
}

// In y the position is the bottom of the box, not its middle: position 5 with size 10 spans 5 to
// 15.
aa_box_c garden_object_c::getArea() const
{
  const vec3_c& p = position_;
  const float x0 = p.x - size.x / 2, z0 = p.z - size.z / 2;
  return aa_box_c(vec3_c(x0, p.y, z0), vec3_c(p.x + size.x / 2, p.y + size.y, z0 + size.x));
}

// Returns false with the reason in _why when the settings or the plant do not allow a template.
// Refused paths and failed loads may also throw, which rebuild catches.
bool garden_object_c::prepareTemplate(std::string& _why)
{
  const int K = getBlockSide();
  // Enough copies for a block at full density. The fraction is dropped before multiplying: 2.5
  // trees and a side of 4 give 2 * 16 = 32, not 40. The cap applies while the value is still a
  // float, so a huge setting cannot overflow the int.
  instancesPerCell_ =
      int(std::min(std::trunc(usableTreesPerTexel()) * float(K * K), float(MAXIMUM_TEMPLATE_COPIES)));
  // The template writes entry 0 of the instance buffer: a garden without plants has nothing to build.
  if (instancesPerCell_ < 1) return _why = "fewer than one plant per density texel", false;
  if (shaderFile.empty()) return _why = "no shader file", false;
  // The effect's name comes from a scene file, as the other files do: it stays inside the data root.
  requireDataPath(shaderFile.c_str());

  if (!plant_) {
    const std::string path = plantObject.c_str();
    requireDataPath(path);
    plant_.reset(loadObjectFile<geom_object_c>(path));
    if (!plant_) return _why = "no plant object in " + path, false;
    plant_->enableAffectionByFog(false);
  }
  const model_c* part = plant_->getModel(0);
  const geometry_source_c* source = part ? &part->getGeometrySource() : nullptr;
  const q7e::mesh_c* plant =
      source && !source->getMeshes().empty() ? source->getMeshes()[0].get() : nullptr;
  if (!plant || plant->type != PRIMITIVE_TRIANGLES || !plant->isConsistent() || !plant->hasValidIndices())
    return _why = "the plant's first mesh is not a triangle list", false;
  const int corners = plant->getCornerCount();
  // The larger of the vertex and corner counts is tested, so both the vertices and the indices of
  // the template stay within the limit. The product is formed in 64 bits because it could overflow
  // an int.
  if (static_cast<long long>(std::max<size_t>(plant->positions.size(), size_t(corners))) * instancesPerCell_ >
      primitiveMaximumVertices)
    return _why = "the plant is too large for its copies", false;

  // One entry per copy; placeCell takes this length as a limit on the plants of a cell.
  instances_.assign(size_t(instancesPerCell_), vec4_c(0, 0, 0, 0));
  instances_[0] = vec4_c(0, 0, 0, 1);

  auto mesh = boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(plant->type));
  // Seeding from the setting gives the same headings and heights at every rebuild.
  rand15_c random{uint32_t(randomSeed)};
  const bool colored = !plant->colors.empty();
  const uint32_t vertices = uint32_t(plant->positions.size());
  const float lowest = usableHeightScale(heightScaleMinimum), highest = usableHeightScale(heightScaleMaximum);
  for (int i = 0; i < instancesPerCell_; ++i) {
    // Maps the draw to a full turn: 0 gives minus pi, 0.5 gives 0, and the top end stays just
    // below pi.
    const float heading = unitDraw(random) * 2.0f * float(M_PI) - float(M_PI);
    // Limits of 0.5 and 1.5 with a draw of 0.25 give 0.75. When the limits are equal or reversed
    // the minimum is used and no number is drawn, which shifts the headings of the copies that
    // follow.
    const float heightScale = lowest < highest ? lowest + (highest - lowest) * unitDraw(random) : lowest;
    mat3x3_c matrix;
    matrix.setRotation(1, heading);
    mat3x3_c scale;
    scale.setScale(vec3_c(1.0f, heightScale, 1.0f));
    // The rotation is copied first because the matrix receiving the product is also one of its
    // factors.
    matrix.setProduct(mat3x3_c(matrix), scale);
    // Indices of this copy are shifted by the vertices already present: copy 2 of a 100-vertex
    // plant starts at 200.
    const uint32_t base = uint32_t(mesh->positions.size());
    for (const vec3_c& position : plant->positions) mesh->positions.push_back(position * matrix);
    for (const vec3_c& normal : plant->normals) {
      vec3_c turned = normal * matrix;
      // The height scale changes a normal's length, so it is brought back to 1. A zero normal
      // stays zero rather than causing a division by zero.
      const float length = turned.getMagnitude();
      if (length > 0.0f) turned *= 1.0f / length;
      mesh->normals.push_back(turned);
    }
    mesh->tangents.insert(mesh->tangents.end(), plant->tangents.begin(), plant->tangents.end());
    mesh->binormals.insert(mesh->binormals.end(), plant->binormals.begin(), plant->binormals.end());
    mesh->weights.insert(mesh->weights.end(), plant->weights.begin(), plant->weights.end());
    for (int set = 0; set < q7e::mesh_c::UV_SETS; ++set)
      mesh->uvs[set].insert(mesh->uvs[set].end(), plant->uvs[set].begin(), plant->uvs[set].end());
    // A plant without colors gets white with the copy's number in the top byte, so copy 3 has
    // 0x03FFFFFF at every vertex.
    if (colored)
      mesh->colors.insert(mesh->colors.end(), plant->colors.begin(), plant->colors.end());
    else
      mesh->colors.insert(mesh->colors.end(), vertices, (uint32_t(i) << 24) | 0x00FFFFFFu);
    // A plant without indices gets consecutive ones, so the template is indexed in either case.
    if (plant->indices.empty()) {
      for (uint32_t v = 0; v < vertices; ++v) mesh->indices.push_back(base + v);
    } else {
      for (uint32_t index : plant->indices) mesh->indices.push_back(base + index);
    }
  }
  templateMesh_ = mesh;

  const std::string name = formatString("%s_%d", source->getName().c_str(), instancesPerCell_);
  geometry_source_c templateSource(name + "_geom");
  vertex_format_c format = source->getFormat();
  // The template has colors even when the plant has none, so the plant's own format cannot be
  // taken over unchanged.
  format.colors = 1;
  templateSource.setFormat(format);
  templateSource.addMesh(mesh);
  templateModel_.reset(new model_c((name + "_model").c_str(), templateSource, false, false));
  // Working on a clone leaves the plant's own surface without the garden's shader.
  surface_c* first = plant_->getSurface(0);
  templateSurface_.reset(first ? first->clone() : new surface_c());
  shader_c* shader = templateSurface_->setShader(shaderFile.c_str());
  if (shader) shader->setParameter("m_instance_array", &instances_[0], 1);
  verticesPerPlant_ = corners;

  if (!densityImage_) densityImage_.reset(loadDataImage(densityMap));
  return true;
}

// Scales the texel's byte to a whole number of plants: byte 128 with 10 trees gives 5.02, so 5.
// Texels outside the image, or an image that is not L8, count as 0, which lets update ask about
// blocks that overlap the edge.
int garden_object_c::getPlantCount(int _x, int _y) const
{
  if (!densityImage_ || densityImage_->getFormat() != FORMAT_L8 || !densityImage_->hasPixels()) return 0;
  const int w = densityImage_->getWidth(), h = densityImage_->getHeight();
  if (_x < 0 || _y < 0 || _x >= w || _y >= h) return 0;
  // Texel row 0 is the last row of the pixel data: with a height of 64, _y 0 reads row 63.
  const uint8_t byte = densityImage_->getPixels()[size_t(h - 1 - _y) * densityImage_->getRowSize() + size_t(_x)];
  // Settings are kept as read, so any value converts safely.
  return clampedTrunc(float(byte) * usableTreesPerTexel() * (1.0f / 255.0f), 0, INT_MAX);
}

// World bounds of one texel; the density image must be loaded. With size.x 100 and 4 texels, texel
// 1 runs from 25 to 50 past the area's edge. The far edge uses the same formula as the next
// texel's near edge, so neighbours meet without a gap.
void garden_object_c::texelRange(int _x, int _y, float& _x0, float& _x1, float& _z0, float& _z1) const
{
  const aa_box_c area = getArea();
  const float w = float(densityImage_->getWidth()), h = float(densityImage_->getHeight());
  _x0 = area.min.x + float(_x) / w * size.x;
  _x1 = area.min.x + float(_x + 1) / w * size.x;
  _z0 = area.min.z + float(_y) / h * size.z;
  _z1 = area.min.z + float(_y + 1) / h * size.z;
}

// Adds one texel's plants to instances_ from entry _count on, and with _finish turns all entries
// gathered so far into a cell. A texel without plants returns even with _finish set, so the
// finishing call of a block must name a planted texel.
void garden_object_c::placeCell(int _x, int _y, bool _finish, int& _count)
{
  int t = getPlantCount(_x, _y);
  if (t == 0) return;
  t = std::min(t, clampedTrunc(treesPerTexel, 0, MAXIMUM_TEMPLATE_COPIES));
  // Positions depend only on the texel and the seed, so plants stay put although update places
  // them anew at each call. Texel (3, 2) has key 515, and with seed 7 the generator starts from
  // 265232.
  const uint32_t cellKey = uint32_t(_x + 256 * _y);
  rand15_c random{cellKey * cellKey + uint32_t(randomSeed)};
  float x0, x1, z0, z1;
  texelRange(_x, _y, x0, x1, z0, z1);
  const int room = std::min(MAXIMUM_CELL_PLANTS, int(instances_.size()));
  for (int i = 0; i < t; ++i) {
    const float X = x0 == x1 ? x0 : x0 + (x1 - x0) * unitDraw(random);
    const float Z = z0 == z1 ? z0 : z0 + (z1 - z0) * unitDraw(random);
    const float Y = heightField_->getHeight(X, Z);
    // Further plants are dropped once the buffer or the cell limit is full.
    if (_count >= room) break;
    instances_[size_t(_count)] = vec4_c(X, Y, Z, 1.0f);
    ++_count;
  }
  if (!_finish) return;

  std::unique_ptr<geom_object_c> cell;
  model_c* model = nullptr;
  surface_c* surface = nullptr;
  // A pooled cell keeps its model, its surface and the name of the texel it was first made for;
  // the triangle limit, shader values and bounding box are renewed below.
  if (!pool_.empty()) {
    cell = std::move(pool_.back());
    pool_.pop_back();
    model = cell->getModel(0);
    surface = cell->getSurface(0);
  } else {
    cell.reset(new geom_object_c(formatString("_obj%d_%d_%d", _x + 256 * _y, _x, _y).c_str()));
    model = cell->addModel(new model_c(*templateModel_));
    surface = cell->addSurface(templateSurface_->clone());
    cell->enableAffectionByFog(false);
    model->setSurface(0, surface);
  }
  // The limit shows the first _count copies of the template, matching the entries just filled: 10
  // plants of 12 corners are 40 triangles.
  const int triangles = _count * verticesPerPlant_ / 3;
  if (model) model->setCountLimit(0, triangles);
  const int K = getBlockSide();
  // The width of a block in world units. Texels 2 wide and a side of 4 give 8, so ranges of 20 and
  // 100 reach the shader as 12 and 84.
  const float b = (x1 - x0) * float(K);
  if (shader_c* shader = surface ? surface->getShader() : nullptr) {
    shader->setParameter("m_instance_array", instances_.data(), _count);
    shader->setParameter("min_visibility_distance", usableRange(minimumRange) - b);
    shader->setParameter("max_visibility_distance", usableRange(maximumRange) - 2.0f * b);
    shader->setParameter("blend_distance", b);
  }
  const aa_box_c area = getArea();
  const float w = float(densityImage_->getWidth()), h = float(densityImage_->getHeight());
  const aa_box_c& ground = heightField_->extent;
  // The box extends a whole block to both sides of the finishing texel, so it covers the block
  // whichever texel came last: with side 4 and _x 7 it spans 3 to 12, around texels 4 to 7. In
  // height it takes the full range of the ground.
  cell->setBoundingBox(aa_box_c(
      vec3_c(area.min.x + float(_x - K) / w * size.x, ground.min.y, area.min.z + float(_y - K) / h * size.z),
      vec3_c(area.min.x + float(_x + K + 1) / w * size.x, ground.max.y, area.min.z + float(_y + K + 1) / h * size.z)));
  // The scene object takes ownership. The cast is unchecked, so callers must first make sure that
  // the scene object is an aggregate.
  static_cast<aggregate_c*>(sceneObject_)->addObject(cell.release());
  statistics_[0] += triangles;
  statistics_[1] += 1;
}

// Fills the whole image with one cell per planted texel, without regard to a camera. Exceptions
// while preparing do not leave this method: the reason goes to the load log and the garden stays
// empty.
void garden_object_c::rebuild()
{
  poolCells();
  if (!dynamic_cast<aggregate_c*>(sceneObject_)) return;
  instancesPerCell_ = 0;
  templateModel_.reset();
  std::string why;
  try {
    // Written as a negated test so that a size that is not a number is refused as well.
    if (!(size.x > 0.0f && size.z > 0.0f && std::isfinite(size.x) && std::isfinite(size.z))) {
      why = "its size is not positive";
    } else if (prepareTemplate(why)) {
      heightField_.reset(new height_field_c(getArea(), loadHeightMap(heightMap.c_str())));
    }
  } catch (const std::exception& e) {
    why = e.what();
  }
  if (!why.empty() || !heightField_) {
    writeLoadLogLine("Garden " + toldText(name_) + " not built: " + why);
    // A template may already exist when the height map fails to load. Clearing it and the height
    // field makes update return early.
    instancesPerCell_ = 0;
    templateModel_.reset();
    heightField_.reset();
    return;
  }
  if (densityImage_->getFormat() != FORMAT_L8) return;
  for (int y = 0; y < densityImage_->getHeight(); ++y) {
    for (int x = 0; x < densityImage_->getWidth(); ++x) {
      int count = 0;
      placeCell(x, y, true, count);
    }
  }
}

// Returns every cell to the pool and places those wanted for this camera again, so nothing carries
// over from the previous call except the pooled objects.
void garden_object_c::update(entity_c* _camera)
{
  statistics_[0] = statistics_[1] = 0;
  if (!densityImage_ || densityImage_->getFormat() != FORMAT_L8 || !heightField_ || !templateModel_ || !_camera)
    return;
  if (!dynamic_cast<aggregate_c*>(sceneObject_)) return;
  poolCells();

  const int K = getBlockSide();
  const int w = densityImage_->getWidth(), h = densityImage_->getHeight();
  const aa_box_c area = getArea();
  const float x0 = area.min.x, z0 = area.min.z, E = size.x;
  const vec3_c camera = _camera->getLocalTransformation().getRow(3);
  // Held as a double so that a range as large as FLT_MAX does not overflow before the results are
  // clamped.
  const double R = usableRange(maximumRange);
  // With 64 texels over 128 units from 0, a camera at x 50 and range 20, the first texel is 14.5
  // rounded up to 15, and the last one below is 35.5 rounded down to 35.
  const int xs = clampedCeil(w * (camera.x - R - x0) / E - 0.5, -TEXEL_LIMIT, TEXEL_LIMIT);
  const int zs = clampedCeil(h * (camera.z - R - z0) / E - 0.5, -TEXEL_LIMIT, TEXEL_LIMIT);
  const int xe = clampedFloor(w * (camera.x + R - x0) / E + 0.5, -TEXEL_LIMIT, TEXEL_LIMIT);
  const int ze = clampedFloor(h * (camera.z + R - z0) / E + 0.5, -TEXEL_LIMIT, TEXEL_LIMIT);
  const int hx = (xe - xs) / 2, hz = (ze - zs) / 2;
  const float Q = usableRange(minimumRange) / usableRange(maximumRange);
  // Starts are whole multiples of K with a block to spare: 15 with K 4 gives 4 * (3 - 1) = 8. The
  // fixed alignment keeps the same texels together in a block as the camera moves.
  const int xa = K * (xs / K - 1), za = K * (zs / K - 1);
  const int xb = K * (xe / K + 1), zb = K * (ze / K + 1);

  // Blocks wholly outside the image hold no plants: the walk starts at the first block reaching
  // into it and stops past its far edge, keeping the alignment to xa and za.
  auto firstBlock = [K](int _start) { return _start >= -K ? _start : _start + K * ((-K - _start + K - 1) / K); };
  // For example, a start of -20 with K 4 moves on by 4 * (19 / 4) = 16 to -4.
  const int bxFirst = firstBlock(xa), bzFirst = firstBlock(za);
  const int bxEnd = std::min(xb, w), bzEnd = std::min(zb, h);

  projector_c* projector = dynamic_cast<projector_c*>(_camera);
  const float blockReach = (float(K + 1) / float(w) * size.x) / 2.0f;
  const aa_box_c& ground = heightField_->extent;
  for (int bz = bzFirst; bz < bzEnd; bz += K) {
    for (int bx = bxFirst; bx < bxEnd; bx += K) {
      const float X = float(bx - xa - hx), Z = float(bz - za - hz);
      const float d = std::sqrt(X * X + Z * Z) / float(hx);
      // The negated test also skips the block when hx is 0, where d is infinite or not a number.
      if (!(d < 1.0f)) continue;
      if (Q - blockReach > d) continue;
      // An entity that is not a projector has no frustum to test, so its blocks skip this check.
      if (projector) {
        const aa_box_c box(vec3_c(x0 + float(bx) / float(w) * size.x, ground.min.y, z0 + float(bz) / float(h) * size.z),
                           vec3_c(x0 + float(bx + K + 1) / float(w) * size.x, ground.max.y,
                                  z0 + float(bz + K + 1) / float(h) * size.z));
        const oriented_box_c seen(box, projector->getInverseWorldTransformation(), projector->isWorldIdentityScale());
        if (!frustumContainsBox(projector->getProjection(), seen)) continue;
      }
      int texels[64][2];
      int listed = 0;
      // Planted texels are listed first so that the last of them is known and can finish the cell.
      for (int y = bz; y < bz + K; ++y)
        for (int x = bx; x < bx + K; ++x)
          if (listed < 64 && getPlantCount(x, y) > 0) {
            texels[listed][0] = x;
            texels[listed][1] = y;
            ++listed;
          }
      int count = 0;
      // The texels of a block share one count and so one cell: 5, 3 and 4 plants fill entries 0 to
      // 11, and the last call builds a cell of 12. An empty list builds none.
      for (int i = 0; i < listed; ++i) placeCell(texels[i][0], texels[i][1], i == listed - 1, count);
    }
  }
}
