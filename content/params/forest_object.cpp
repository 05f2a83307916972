/*
 * Turns a grey density map into tree-bearing segments laid over a terrain. Reading only stores the
 * names and numbers; the trees appear when rebuild runs, which needs the terrain and the scene
 * aggregate to be set first. rebuild squares the map, cuts it into blocks and gives each block and
 * its rectangle of ground to a forest segment. From then on the forest merely passes visibility,
 * range and updates to its segments and adds up their counts.
 */
#include "content/params/forest_object.h"

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <iostream>

#include "content/params/chunk_values.h"
#include "content/params/forest_segment.h"
#include "content/params/parameter_exchange.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/load_limits.h"
#include "foundation/text/told_line.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/terrain.h"

forest_object_c::forest_object_c(renderer_c* _context) : parameter_object_c(_context)
{
  // The forest's own scene object stays empty: the segments show their batches in the scene
  // aggregate. The document renames it after the forest when it reads one.
  setSceneObject(new aggregate_c("kompletnie_niepotrzebny_obiekt"));
}

forest_object_c::~forest_object_c() = default;

forest_segment_c* forest_object_c::getSegment(int _index) const
{
  return _index >= 0 && size_t(_index) < segments_.size() ? segments_[size_t(_index)].get() : nullptr;
}

void forest_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context)
{
  // Remembered in both modes, since the segments built later put their batches into this
  // aggregate.
  scene_ = _scene;
  parameter_object_c::serialize(_stream, _scene, _context);
  chunkValue(_stream, "dnMp", densityMap);
  chunkValue(_stream, "dnSi", density);
  chunkValue(_stream, "hDmo", highDetailModel);
  chunkValue(_stream, "lDmo", lowDetailModel);
  chunkValue(_stream, "terI", terrainIndex_);
  if (_stream.getMode() != CChunkSaver::chunk_read) return;
  if (auto* built = dynamic_cast<null_object_c*>(sceneObject_)) built->setFlags(null_object_c::VISIBLE, true);
}

void forest_object_c::exchangeParameters(parameter_list_c& _list, bool _apply)
{
  if (!_apply) _list.clear();
  exchangeFile(_list, "Density Map", densityMap, _apply);
  exchangeFile(_list, "High Detail Model", highDetailModel, _apply);
  exchangeFile(_list, "Low Detail Model", lowDetailModel, _apply);
  exchangeFloat(_list, "Density", density, _apply, -FLT_MAX, FLT_MAX);
  if (_apply) rebuild();
}

void forest_object_c::rebuild()
{
  // The old segments go first, so each early exit below, and an exception from the path check or
  // the image loader, leaves a forest without trees rather than with outdated ones.
  segments_.clear();
  if (!terrain_) {
    writeLoadLogLine("Forest " + toldText(name_) + " has no terrain: no trees built");
    return;
  }

  // The map's name comes from a scene file: it must stay inside the data root.
  const std::string path = densityMap.c_str();
  requireDataPath(path);
  image_c map(path.c_str());
  map.changeFormat(FORMAT_L8, 0.75f);
  // The smaller side wins after both are limited: a map of 1024 x 300 gives min(512, 300) = 300
  // and is scaled to 300 x 300.
  const int n = std::min(std::clamp(map.getWidth(), 1, MAXIMUM_MAP_SIDE), std::clamp(map.getHeight(), 1, MAXIMUM_MAP_SIDE));
  map.scale(n, n, RESAMPLE_BICUBIC);
  if (map.getFormat() != FORMAT_L8 || !map.hasPixels()) return;

  const aa_box_c& field = terrain_->getHeightField().extent;
  const vec3_c e = field.max - field.min;
  // Side of a texel on the ground: a z extent of 1200 over 300 texels gives 4 units.
  const float c = e.z / float(n);
  const size_t rowSize = map.getRowSize();
  for (int by = 0; by < n; by += BLOCK_TEXELS) {
    for (int bx = 0; bx < n; bx += BLOCK_TEXELS) {
      // Blocks at the right and lower edges may be smaller: 300 texels are cut into 128, 128 and
      // 44.
      const int bw = std::min(BLOCK_TEXELS, n - bx), bh = std::min(BLOCK_TEXELS, n - by);
      const float minX = -e.x / 2 + float(bx) * c;
      const float maxZ = e.z / 2 - float(by) * c;
      // Row 0 of the map lies at the greatest z, so z falls as rows rise. With extent 1200 and c =
      // 4, a full block at by = 128 reaches from 600 - 1024 = -424 up to 600 - 512 = 88.
      const aa_box_c rectangle(vec3_c(minX, -e.y / 2, e.z / 2 - float(by + bh) * c),
                               vec3_c(minX + float(bw) * c, e.y / 2, maxZ));
      image_c block(bw, bh, FORMAT_L8);
      // Copied row by row because the map and the block have different row sizes.
      for (int row = 0; row < bh; ++row)
        std::memcpy(block.getPixels() + size_t(row) * block.getRowSize(),
                    map.getPixels() + size_t(by + row) * rowSize + size_t(bx), size_t(bw));
      std::unique_ptr<forest_segment_c> segment(new forest_segment_c(
          scene_, terrain_, block, density, highDetailModel.c_str(), lowDetailModel.c_str(), lightMap_.c_str(),
          rectangle, randomPositions_));
      block.release();
      // A segment that could not get ready, for instance because a tree model failed to load, also
      // counts zero trees and is dropped here.
      if (segment->getTreeTotal() > 0) segments_.push_back(std::move(segment));
    }
  }
}

void forest_object_c::update(entity_c* /*_camera*/)
{
  for (const auto& segment : segments_) segment->update();
}

void forest_object_c::setVisible(bool _visible)
{
  for (const auto& segment : segments_) segment->setVisible(_visible);
}

// The forest does not store the range. Segments made by a later rebuild start with their own 500
// and 1500, so the range has to be set again after one.
void forest_object_c::setVisibilityRange(float _near, float _far)
{
  for (const auto& segment : segments_) segment->setVisibilityRange(_near, _far);
}

int forest_object_c::getInstanceCount() const
{
  int count = 0;
  for (const auto& segment : segments_) count += segment->getTreesPlaced();
  return count;
}

int forest_object_c::getBatchCount() const
{
  int count = 0;
  for (const auto& segment : segments_) count += segment->getBatchesShown();
  return count;
}
