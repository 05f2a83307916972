/*
 * Reads sprite patterns from script tables, lays layers of them between two heights, and each
 * frame fills the cells around the camera with copies of the patterns' meshes. Patterns must be
 * read before layers are added: reading clears everything, and a layer naming an unknown pattern
 * is dropped. The frame update builds a pattern's mesh on first need and passes copies back and
 * forth between the cells and the pattern's pool. release() drops what was built but keeps
 * patterns and layers, while clear() drops those too. Saving writes each layer as the arguments
 * that loading hands back to addCloudsLayer.
 */
#include "game/mission/sky/clouds.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <stdexcept>

#include <boost/shared_ptr.hpp>

#include "app/object/app_object.h"
#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/script.h"
#include "foundation/text/told_line.h"
#include "game/mission/once_line.h"
#include "game/objects/net/peer_transform.h"
#include "render/geometry_source.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/frustum.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/scene.h"

const char* const CLOUDS_MASK_WIDTH_ERROR = "addCloudsLayer: invalid mask image! x size must be divided by 8";

// These are defined here because the header only forward-declares the scene types its unique_ptr
// members hold, and deleting them needs the full types included above.
cloud_pattern_c::cloud_pattern_c() = default;
cloud_pattern_c::~cloud_pattern_c() = default;
cloud_cell_c::cloud_cell_c() = default;
cloud_cell_c::~cloud_cell_c() = default;
cloud_layer_c::cloud_layer_c() = default;
cloud_layer_c::~cloud_layer_c() = default;

// Bits are packed row by row, lowest bit first: with a width of 16, row 2 and column 5 give k =
// 37, which is bit 5 of byte 4. There is no range check, so the caller must test both indices
// first.
bool cloud_layer_c::maskBit(int _row, int _column) const
{
  const size_t k = size_t(_row) * size_t(mask_width) + size_t(_column);
  return (mask_bits[k / 8] >> (k & 7)) & 1;
}

namespace {

int applicationLodQuality()
{
  // Without an application the answer is 2, which scaleCountByDetail turns into a factor of 0.7.
  const app_c* app = app_c::getInstance();
  return app ? app->getSettings().render.lodQuality : 2;
}

uint8_t byteOf(uint32_t _colour, int _shift) { return uint8_t(_colour >> _shift); }

void logLine(const char* _text)
{
  levelLogLines().tell(_text);
}

}  // namespace

// The detail function is kept and asked again at each build, so a changed setting takes effect
// once release() has dropped the old geometry. The generator is not owned and must outlive this
// object.
clouds_c::clouds_c(std::function<int()> _lodQuality, mersenne_twister_c* _seeds)
    : lodQuality_(_lodQuality ? std::move(_lodQuality) : applicationLodQuality),
      seeds_(_seeds ? _seeds : &globalRandom())
{
}

clouds_c::~clouds_c() { clear(); }

// The smallest result is 111 × 111 = 12321, so a drawn seed is never the 0 that asks for a draw.
int clouds_c::drawSeed() { return seeds_->uniformInt(111, 1111) * 111; }

// Walks the array until its first missing entry. An entry without a name, shader or parts list is
// skipped, and so is a pattern left with no usable part.
void clouds_c::read_cloud_patterns(script_c& _script)
{
  clear();
  bool refusedPart = false;  // one line for the whole read
  for (int i = 0;; ++i) {
    const char* table = _script.getArrayString("cloud_patterns", i, nullptr);
    if (!table) break;
    const std::string name = _script.getTableString(table, "name", "") ? _script.getTableString(table, "name", "") : "";
    const char* shader = _script.getTableString(table, "shader", "");
    const int seed = _script.getTableInt(table, "seed", 0);
    const char* partsName = _script.getTableString(table, "parts", nullptr);
    if (name.empty() || !shader || !*shader || !partsName || !*partsName) continue;
    const std::string partsList = partsName;

    std::unique_ptr<cloud_pattern_c> pattern(new cloud_pattern_c);
    pattern->shader = shader;
    pattern->seed = seed;
    bool entered = false, taken = false;
    uint32_t sprites = 0;
    for (int j = 0;; ++j) {
      const char* partTable = _script.getArrayString(partsList.c_str(), j, nullptr);
      if (!partTable) break;
      const std::string partName = partTable;
      std::unique_ptr<cloud_part_c> part(new cloud_part_c);
      part->count = uint32_t(_script.getTableInt(partName.c_str(), "count", 0));
      part->box = aa_box_c(_script.getTableVec3(partName.c_str(), "pos_min", vec3_c(0, 0, 0)),
                           _script.getTableVec3(partName.c_str(), "pos_max", vec3_c(0, 0, 0)));
      part->uv = _script.getTableInt(partName.c_str(), "uv", 0);
      part->col_min = _script.getTableColor32(partName.c_str(), "col_min", 0);
      part->col_max = _script.getTableColor32(partName.c_str(), "col_max", 0);
      part->sca_min = _script.getTableFloat(partName.c_str(), "sca_min", 0.0f) * SIZE_SCALE;
      part->sca_max = _script.getTableFloat(partName.c_str(), "sca_max", 0.0f) * SIZE_SCALE;
      // The tile number must be 0 to 15, and the cast makes a negative one fail the same test.
      // Sizes must be positive with the largest above the smallest, so equal bounds are refused,
      // as is NaN.
      const bool used = part->count != 0 && part->count <= MAX_COUNT && part->box.isValid() &&
                        uint32_t(part->uv) <= 15 && part->sca_min > 0.0f && part->sca_max > part->sca_min;
      if (!used) continue;
      // Both are at most MAX_COUNT, so the sum cannot wrap.
      if (sprites + part->count > MAX_PATTERN_SPRITES) {
        // Only the part that does not fit is dropped: after 60000 sprites a part of 6000 is
        // refused, but a later one of 5000 still goes in. Nothing is logged for a pattern whose
        // name is already taken, since it will be thrown away whole.
        if (!taken && !refusedPart) {
          logLine(formatString(TOO_MANY_SPRITES_TEXT, toldText(name).c_str(), MAX_PATTERN_SPRITES,
                               toldText(partName).c_str())
                      .c_str());
          refusedPart = true;
        }
        continue;
      }
      sprites += part->count;
      if (!entered && !taken) {
        // The first pattern of a name wins. A later one still runs through its parts, but entered
        // stays false and it is never stored.
        if (patterns_.count(name)) {
          taken = true;
        } else {
          entered = true;
          // The box starts as the first part's own, so the merges below cover real parts and not a
          // default box.
          pattern->box = part->box;
        }
      } else if (entered) {
        pattern->box.merge(pattern->box, part->box);
      }
      pattern->parts.push_back(std::move(part));
    }
    if (!entered) continue;
    // A diagonal of 500 gives a radius of 2000; one of 1000 would give 4000 and is capped at 3000.
    // The cap also bounds how many cells the update looks at.
    pattern->radius = std::min(RADIUS_FACTOR * pattern->box.getDiagonal(), RADIUS_CAP);
    patterns_[name] = std::move(pattern);
  }
}

// Truncation can empty a small part: 3 sprites at setting 0 make 0.9, so none are left.
uint32_t clouds_c::scaleCountByDetail(uint32_t _count) const
{
  switch (lodQuality_()) {
    case 0: return uint32_t(double(_count) * 0.3);
    case 1: return uint32_t(double(_count) * 0.5);
    case 2: return uint32_t(double(_count) * 0.7);
    default: return _count;
  }
}

// Makes one mesh of quads for all parts. The four vertices of a sprite share its centre, and only
// the offsets in uvs[1] tell its corners apart, so the shader has to spread them.
void clouds_c::buildPatternGeometry(cloud_pattern_c& _pattern, camera_c* _camera)
{
  std::vector<uint32_t> counts;
  size_t total = 0;
  for (const std::unique_ptr<cloud_part_c>& part : _pattern.parts) {
    counts.push_back(scaleCountByDetail(part->count));
    total += counts.back();
  }
  // A pattern seed of 0 draws anew at each build, so such a pattern looks different after a
  // release. A fixed seed repeats the same sprites as long as the detail is the same.
  const int seed = _pattern.seed != 0 ? _pattern.seed : drawSeed();
  mersenne_twister_c random(static_cast<uint32_t>(seed));
  // The projection is baked into the corner offsets here, so a changed one shows only after the
  // geometry is released and rebuilt.
  const projection_c projection = _camera ? _camera->getProjection() : projection_c(1, 1, 1, 2);
  const float kx = projection.nearDistance / (SPRITE_DIVISOR * projection.width);
  const float ky = -projection.nearDistance / (SPRITE_DIVISOR * projection.height);

  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  const size_t vertices = size_t(total) * 4;
  mesh->positions.reserve(vertices);
  mesh->colors.reserve(vertices);
  mesh->uvs[0].reserve(vertices);
  mesh->uvs[1].reserve(vertices);
  mesh->indices.reserve(size_t(total) * 6);
  uint32_t base = 0;
  for (size_t p = 0; p < _pattern.parts.size(); ++p) {
    const cloud_part_c& part = *_pattern.parts[p];
    // The texture is a 4 by 4 grid of tiles: tile 6 is column 2, row 1, so it starts at (0.5,
    // 0.25).
    const float ua = float(part.uv & 3) * 0.25f, va = float(part.uv >> 2) * 0.25f;
    const float ub = ua + 0.25f, vb = va + 0.25f;
    for (uint32_t s = 0; s < counts[p]; ++s, base += 4) {
      // The order of draws (z, y, x, colour, size) is part of what a seed means; changing it
      // changes every pattern with a fixed seed.
      const float z = random.uniform(part.box.min.z, part.box.max.z);
      const float y = random.uniform(part.box.min.y, part.box.max.y);
      const float x = random.uniform(part.box.min.x, part.box.max.x);
      uint32_t colour = 0;
      for (int shift : {24, 0, 8, 16})  // alpha, blue, green, red
        colour |= random.uniformUint(byteOf(part.col_min, shift), byteOf(part.col_max, shift)) << shift;
      const float size = random.uniform(part.sca_min, part.sca_max);
      const float sx = size * kx, sy = size * ky;
      const vec2_c tiles[4] = {vec2_c(ua, va), vec2_c(ub, va), vec2_c(ub, vb), vec2_c(ua, vb)};
      // ky is negative, so the first corner's y offset is positive and goes with the tile's
      // smaller v.
      const vec2_c corners[4] = {vec2_c(-sx / 2, -sy / 2), vec2_c(sx / 2, -sy / 2), vec2_c(sx / 2, sy / 2),
                                 vec2_c(-sx / 2, sy / 2)};
      for (int v = 0; v < 4; ++v) {
        mesh->positions.emplace_back(x, y, z);
        mesh->colors.push_back(colour);
        mesh->uvs[0].push_back(tiles[v]);
        mesh->uvs[1].push_back(corners[v]);
      }
      for (uint32_t index : {base, base + 1, base + 2, base + 2, base + 3, base}) mesh->indices.push_back(index);
    }
  }

  const vec3_c extent = _pattern.box.getExtent();
  const std::string name =
      formatString(NAME_FORMAT, seed, int(total), double(extent.x), double(extent.y), double(extent.z)).c_str();
  geometry_source_c source(name);
  source.setFormat(vertex_format_c(1, 0, 0, 1, 2));
  source.addMesh(mesh);
  std::unique_ptr<model_c> model(new model_c(name.c_str(), source, false, false));
  std::unique_ptr<surface_c> surface(new surface_c(name.c_str()));
  surface->setShader(_pattern.shader.c_str());
  std::unique_ptr<geom_object_c> object(new geom_object_c(name.c_str()));
  // The object takes over the model and, below, the surface. Each is released only after the add
  // call, so a throw inside that call still frees it, and later steps use the returned pointers.
  model_c* heldModel = object->addModel(model.get());
  model.release();
  surface_c* heldSurface = object->addSurface(surface.get());
  surface.release();
  heldModel->setSurface(0, heldSurface);
  object->setFlags(null_object_c::DISTANCE_DISSOLVE, true);
  // For a radius of 2000 the two distances are 1800 and 2000.
  object->setDissolveDistance(DISSOLVE_START * _pattern.radius, _pattern.radius);
  _pattern.geometry = std::move(object);
}

// A zero or excessive count, a height that is not finite, a range that is empty or reversed, or an
// unknown pattern drops the layer silently. Passing the layer limit or failing on the mask throws
// instead. The layer is stored last, so a throw leaves the existing ones as they were.
void clouds_c::addCloudsLayer(const char* _pattern, uint32_t _count, float _minHeight, float _maxHeight,
                              const char* _mask, float _maskSize, int _seed)
{
  const std::string pattern = _pattern ? _pattern : "";
  if (_count == 0 || _count > MAX_COUNT || !std::isfinite(_minHeight) || !std::isfinite(_maxHeight) ||
      _maxHeight - _minHeight < FLT_EPSILON || !patterns_.count(pattern))
    return;
  if (layers_.size() >= MAX_LAYERS) throw std::length_error(formatString(TOO_MANY_LAYERS_TEXT, MAX_LAYERS).c_str());
  const std::string mask = _mask ? _mask : "";
  if (!std::isfinite(_maskSize)) return;
  std::unique_ptr<cloud_layer_c> layer(new cloud_layer_c);
  layer->pattern = pattern;
  layer->count = _count;
  layer->min_height = _minHeight;
  layer->max_height = _maxHeight;
  // The seed is settled now and not at first use, so a save writes the drawn value and the loaded
  // level shows the same clouds.
  layer->seed = _seed != 0 ? _seed : drawSeed();
  // With a mask size of 1 or less the mask is ignored: the layer covers all places, and its stored
  // mask name stays empty.
  if (!mask.empty() && _maskSize > 1.0f) {
    image_c image;
    // The name may come from a save or a peer's level image: it is opened as a data file.
    image.load(*openDataFile<ibuf_file_c>(mask));
    image.changeFormat(FORMAT_L8, 0.75f);
    const int width = image.getWidth(), height = image.getHeight();
    if (width % 8 != 0) throw std::runtime_error(CLOUDS_MASK_WIDTH_ERROR);
    layer->mask = mask;
    layer->mask_size = _maskSize;
    layer->mask_width = width;
    layer->mask_height = height;
    const size_t bytes = size_t(width / 8) * size_t(height);
    // The bits start at zero and only bright pixels set theirs. An image without pixels therefore
    // leaves a mask that lets no copy through.
    layer->mask_bits.reset(new uint8_t[bytes > 0 ? bytes : 1]());
    const uint8_t* pixels = image.getPixels();
    const size_t rowSize = image.getRowSize();
    // Rows are flipped: in an image 4 high, mask row 0 comes from image row 3. A pixel of 128 sets
    // its bit, one of 127 does not.
    for (int i = 0; i < height && pixels; ++i)
      for (int j = 0; j < width; ++j)
        if (pixels[size_t(height - 1 - i) * rowSize + size_t(j)] > 127) {
          const size_t k = size_t(i) * size_t(width) + size_t(j);
          layer->mask_bits[k / 8] |= uint8_t(1u << (k & 7));
        }
  }
  layers_.push_back(std::move(layer));
}

void clouds_c::addLayer(const char* _pattern, int _count, float _lowest, float _highest, const char* _mask,
                        float _maskScale, int _seed)
{
  // A negative count wraps to a huge one, -1 to 4294967295, and is then refused as above
  // MAX_COUNT.
  addCloudsLayer(_pattern, static_cast<uint32_t>(_count), _lowest, _highest, _mask, _maskScale, _seed);
}

// Each copy leaves the scene before it is pooled, and only if that scene holds it. Pooled copies
// still count in copies_. The record is emptied first, because update() fills a reused one without
// clearing it.
void clouds_c::retireCell(std::unique_ptr<cloud_cell_c> _cell, cloud_pattern_c* _pattern, aggregate_c* _scene)
{
  for (std::unique_ptr<null_object_c>& copy : _cell->instances) {
    if (_scene && copy->getOwner() == _scene) _scene->removeObject(copy.get());
    if (_pattern) _pattern->pool.push_back(std::move(copy));
  }
  _cell->instances.clear();
  cellPool_.push_back(std::move(_cell));
}

// The cast picks the aggregate overload; without it this function would call itself without end.
void clouds_c::update(double _now, camera_c* _camera, scene_c* _scene) { update(_now, _camera, static_cast<aggregate_c*>(_scene)); }

// For each layer, stamps the cells in view with the time, fills those not yet there, then retires
// the ones not stamped for too long. Without a camera nothing happens, not even expiry.
void clouds_c::update(double _now, camera_c* _camera, aggregate_c* _scene)
{
  if (!_camera) return;
  scene_ = _scene;
  const projection_c projection = _camera->getProjection();
  const vec3_c position = _camera->getWorldPosition();
  // A camera outside the world (a script's values are checked where they enter, so none should
  // be) places no cells rather than turning its place into cell numbers.
  if (game_message::checkPlace(position)) return;
  // Cells are centred on multiples of CELL_SIZE: an x of 3000 gives 1.2 and so cell 1, which spans
  // 1250 to 3750.
  const int cx = int(std::nearbyint(double(position.x) / double(CELL_SIZE)));
  const int cz = int(std::nearbyint(double(position.z) / double(CELL_SIZE)));
  const mat4x3_c& toCamera = _camera->getInverseWorldTransformation();

  for (std::unique_ptr<cloud_layer_c>& layerHeld : layers_) {
    cloud_layer_c& layer = *layerHeld;
    auto found = patterns_.find(layer.pattern);
    if (found == patterns_.end()) continue;
    cloud_pattern_c& pattern = *found->second;
    // Copies are placed by their origin and can stick out of their cell, so its box is widened by
    // this much before the frustum test.
    const float half = 0.5f * pattern.box.getDiagonal();
    if (!pattern.geometry) buildPatternGeometry(pattern, _camera);
    // With a far distance of 10000 and a radius of 2000 the reach is 3250, so d is 2 and 5 by 5
    // cells are tested. The radius cap keeps d from going above 2.
    const float reach = CELL_SIZE / 2 + std::min(projection.farDistance, pattern.radius);
    const int d = int(std::ceil(reach / CELL_SIZE));
    const projection_c seen(projection.width, projection.height, projection.nearDistance, reach);

    for (int iz = cz - d; iz <= cz + d; ++iz)
      for (int ix = cx - d; ix <= cx + d; ++ix) {
        const aa_box_c bounds(
            vec3_c((float(ix) - 0.5f) * CELL_SIZE - half, layer.min_height - half, (float(iz) - 0.5f) * CELL_SIZE - half),
            vec3_c((float(ix) + 0.5f) * CELL_SIZE + half, layer.max_height + half, (float(iz) + 0.5f) * CELL_SIZE + half));
        if (!frustumContainsBox(seen, oriented_box_c(bounds, toCamera, false))) continue;
        // Keeps the low byte of each index: iz 2 and ix -1 give 0x02FF. Indices 256 apart share a
        // key, but the few neighbouring cells of one frame cannot collide.
        const uint16_t key = uint16_t(((iz & 0xFF) << 8) | (ix & 0xFF));
        auto cellFound = layer.cells.find(key);
        if (cellFound != layer.cells.end()) {
          cellFound->second->time = _now;
          continue;
        }
        std::unique_ptr<cloud_cell_c> cell;
        if (!cellPool_.empty()) {
          cell = std::move(cellPool_.back());
          cellPool_.pop_back();
        } else {
          cell.reset(new cloud_cell_c);
        }
        cell->time = _now;
        mersenne_twister_c random(static_cast<uint32_t>(layer.seed) + key);
        for (uint32_t copy = 0; copy < layer.count; ++copy) {
          // All four draws come before any test that may skip the copy, so a refused copy does not
          // shift the places of those after it.
          const float z = random.uniform((float(iz) - 0.5f) * CELL_SIZE, (float(iz) + 0.5f) * CELL_SIZE);
          const float y = random.uniform(layer.min_height, layer.max_height);
          const float x = random.uniform((float(ix) - 0.5f) * CELL_SIZE, (float(ix) + 0.5f) * CELL_SIZE);
          const float heading = random.uniform(0.0f, 6.2831855f);
          if (layer.mask_bits) {
            // The mask is centred on the world origin: with size 10000 and width 64, an x of 2500
            // falls in column 48. Places outside the mask get no cloud.
            const long mx = std::lrint((double(x) / double(layer.mask_size) + 0.5) * double(layer.mask_width));
            const long mz = std::lrint((double(z) / double(layer.mask_size) + 0.5) * double(layer.mask_height));
            if (mx < 0 || mx > layer.mask_width - 1 || mz < 0 || mz > layer.mask_height - 1 ||
                !layer.maskBit(int(mz), int(mx)))
              continue;
          }
          std::unique_ptr<null_object_c> instance;
          // Pooled copies are used first, since only a new clone counts towards the limit. A copy
          // skipped here is not tried again while its cell lives.
          if (!pattern.pool.empty()) {
            instance = std::move(pattern.pool.back());
            pattern.pool.pop_back();
          } else if (copies_ < MAX_COPIES) {
            // The copy shares the pattern's mesh; it has a transform, a model and a surface of its own.
            instance.reset(static_cast<null_object_c*>(pattern.geometry->clone()));
            ++copies_;
          } else {
            copiesRefused_.say([&] {
              return std::string(formatString(TOO_MANY_COPIES_TEXT, toldText(layer.pattern).c_str(), MAX_COPIES).c_str());
            });
            continue;
          }
          // A pooled copy still has its old place and heading, so both must be set. The cell owns
          // the copy; the scene gets a plain pointer.
          instance->setTranslation(vec3_c(x, y, z));
          instance->setRotation(hpb_c(heading, 0, 0));
          if (_scene) _scene->addObject(instance.get());
          cell->instances.push_back(std::move(instance));
        }
        // The cell is stored even if the mask refused every copy; otherwise it would be filled
        // again each frame.
        layer.cells[key] = std::move(cell);
      }

    for (auto it = layer.cells.begin(); it != layer.cells.end();) {
      // A cell last seen at 10.0 is still kept at 13.0 and goes at the first update after that.
      if (_now - it->second->time > CELL_EXPIRY) {
        retireCell(std::move(it->second), &pattern, _scene);
        it = layer.cells.erase(it);
      } else {
        ++it;
      }
    }
  }
}

void clouds_c::release()
{
  // Cells first: their copies leave the scene as they are deleted.
  for (std::unique_ptr<cloud_layer_c>& layer : layers_) layer->cells.clear();
  for (auto& entry : patterns_) {
    entry.second->pool.clear();
    entry.second->geometry.reset();
  }
  cellPool_.clear();
  // Cells and pools are both empty by now, so the count of living copies really is 0.
  copies_ = 0;
  copiesRefused_.reset();
}

void clouds_c::clear()
{
  release();
  layers_.clear();
  patterns_.clear();
}

// Fields are written in the order load() reads them. The mask goes out by name only, and its image
// is read again on loading.
void clouds_c::save(std::ostream& _out) const
{
  for (const std::unique_ptr<cloud_layer_c>& layer : layers_)
    _out << SAVE_TAG << ' ' << makeStreamRef(layer->pattern) << ' ' << layer->count << ' '
         << makeStreamRef(layer->min_height) << ' ' << makeStreamRef(layer->max_height) << ' '
         << makeStreamRef(layer->mask) << ' ' << makeStreamRef(layer->mask_size) << ' ' << layer->seed << '\n';
}

// Adds to the layers already there and skips words until the next tag. The patterns must have been
// read before, or the layers are dropped.
void clouds_c::load(std::istream& _in)
{
  std::string word;
  while (_in >> word) {
    if (!equalsNoCase(word, SAVE_TAG)) continue;
    std::string pattern, mask;
    uint32_t count = 0;
    float minHeight = 0.0f, maxHeight = 0.0f, maskSize = 0.0f;
    int seed = 0;
    readQuotedString(_in, pattern);
    _in >> count >> minHeight >> maxHeight;
    readQuotedString(_in, mask);
    _in >> maskSize >> seed;
    // A record cut short ends the reading before a half-read layer is added; the layers before it
    // stay.
    if (!_in) break;
    addCloudsLayer(pattern.c_str(), count, minHeight, maxHeight, mask.c_str(), maskSize, seed);
  }
}
