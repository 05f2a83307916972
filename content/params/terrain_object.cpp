/*
 * Builds one terrain_c from a height map, textures and a few numbers, and builds it anew whenever
 * the settings are read or applied. serialize and exchangeParameters fill the fields, cut size and
 * position to whole numbers and end in rebuild, which loads the image, sets the height field and
 * then spreads the textures over the patch tree. The height field already lies in world
 * coordinates, so the scene object itself carries no placement; serialize gives it one only for
 * the moment of writing.
 */
#include "content/params/terrain_object.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "foundation/fs/data_file.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/height_field.h"
#include "scene/terrain.h"
#include "scene/texture_map.h"

namespace {

// Cuts towards zero, so 2.7 becomes 2 and -2.7 becomes -2.
vec3_c wholeNumbers(const vec3_c& _v) { return vec3_c(std::trunc(_v.x), std::trunc(_v.y), std::trunc(_v.z)); }

// A still map of the texture file; an empty name gives a map without an image.
map_c* stillMapOf(const string_c& _name)
{
  if (_name.empty()) return new still_map_c();
  return new still_map_c(texture_source_c(_name.c_str()));
}

// Projects a still map of the texture file onto a slot of the patch's tree; the patch takes the
// map, which is deleted when it is refused (a terrain without a height field).
void setStillMap(terrain_c& _patch, int _slot, const string_c& _name, float _tileSize)
{
  // The pointer is released only once the patch has accepted the map; otherwise it deletes the map
  // at the end of the function.
  std::unique_ptr<map_c> map(stillMapOf(_name));
  if (_patch.setColorMap(_slot, map.get(), _tileSize)) map.release();
}

// The colour slot of each detail texture (x, y, z).
const int DETAIL_SLOTS[3] = {2, 1, 3};

}  // namespace

terrain_object_c::terrain_object_c(renderer_c* _context) : parameter_object_c(_context) {}

terrain_c* terrain_object_c::getTerrain() const { return dynamic_cast<terrain_c*>(sceneObject_); }

parameter_object_c* terrain_object_c::clone()
{
  std::unique_ptr<terrain_object_c> copy(new terrain_object_c(context_));
  if (sceneObject_) {
    entity_c* terrain = sceneObject_->clone();
    terrain->setTranslation(sceneObject_->getTranslation());
    terrain->setRotation(sceneObject_->getRotation());
    copy->setSceneObject(terrain);
  }
  // The settings pass through exchangeParameters into the copy and end in its rebuild, which
  // deletes the terrain cloned above and builds another from the settings.
  copySettingsTo(*copy);
  return copy.release();
}

void terrain_object_c::truncatePosition() { position_ = wholeNumbers(position_); }

void terrain_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context)
{
  const bool writing = _stream.getMode() == CChunkSaver::chunk_write;
  // Held in whole numbers: a position set with fractions is written without them.
  truncatePosition();
  // The base class takes the placement back from the scene object before it writes. This terrain
  // sits at the origin, so without placing it first the stored position would be overwritten with
  // zeros. The identity placement is restored after the base call, or the terrain would be shifted
  // twice, once by its box and once by its transform.
  if (writing && sceneObject_) placeSceneObject(*sceneObject_);
  parameter_object_c::serialize(_stream, _scene, _context);
  // Cut a second time because the base call may have just read a position with fractions.
  truncatePosition();
  if (writing && sceneObject_) {
    sceneObject_->setTranslation(vec3_c(0, 0, 0));
    sceneObject_->setRotation(hpb_c(0, 0, 0));
    sceneObject_->setScale(vec3_c(1, 1, 1));
  }
  chunkValue(_stream, "exte", size);
  size = wholeNumbers(size);
  chunkValue(_stream, "heiM", heightMap);
  chunkValue(_stream, "accu", accuracy);
  chunkValue(_stream, "deSX", detailStrength.x);
  chunkValue(_stream, "deSY", detailStrength.y);
  chunkValue(_stream, "deSZ", detailStrength.z);
  chunkValue(_stream, "coTe", colorTextures);
  chunkValue(_stream, "deTX", detailTextures[0]);
  chunkValue(_stream, "deTY", detailTextures[1]);
  chunkValue(_stream, "deTZ", detailTextures[2]);
  chunkValue(_stream, "dSiX", detailSize.x);
  chunkValue(_stream, "dSiY", detailSize.y);
  chunkValue(_stream, "dSiZ", detailSize.z);
  if (writing) return;

  // Dropping the old terrain first means rebuild finds no container, so the new one joins none.
  // The scene document adds it to the scene after the read.
  setSceneObject(nullptr);
  rebuild();
  if (auto* terrain = getTerrain()) terrain->setVisibility(true);
}

void terrain_object_c::exchangeParameters(parameter_list_c& _list, bool _apply)
{
  if (!_apply) _list.clear();
  exchangeFile(_list, "Height map", heightMap, _apply);
  exchangeFile(_list, "Texture#multi", colorTextures, _apply);
  exchangeFloat(_list, "Accuracy", accuracy, _apply, -FLT_MAX, FLT_MAX);
  exchangeFloat(_list, "Detail Strength X", detailStrength.x, _apply, -FLT_MAX, FLT_MAX);
  exchangeFloat(_list, "Detail Strength Y", detailStrength.y, _apply, -FLT_MAX, FLT_MAX);
  exchangeFloat(_list, "Detail Strength Z", detailStrength.z, _apply, -FLT_MAX, FLT_MAX);
  exchangeFloat(_list, "Detail Size X", detailSize.x, _apply, -FLT_MAX, FLT_MAX);
  exchangeFloat(_list, "Detail Size Y", detailSize.y, _apply, -FLT_MAX, FLT_MAX);
  exchangeFloat(_list, "Detail Size Z", detailSize.z, _apply, -FLT_MAX, FLT_MAX);
  exchangeFile(_list, "Detail Texture X", detailTextures[0], _apply);
  exchangeFile(_list, "Detail Texture Y", detailTextures[1], _apply);
  exchangeFile(_list, "Detail Texture Z", detailTextures[2], _apply);
  exchangeVector(_list, "Size", size, _apply);
  exchangeVector(_list, "Position", position_, _apply);
  if (!_apply) return;
  // Both are cut before rebuild, because the box of the height field is computed from them.
  size = wholeNumbers(size);
  truncatePosition();
  rebuild();
}

// For position (10, 0, 20) and size (100, 50, 60) the box runs from (-40, 0, -10) to (60, 50, 90):
// the upper z is -10 + 100, taken from size x. It is centred on the position in z only when size x
// and size z are equal.
aa_box_c terrain_object_c::getBox() const
{
  const vec3_c& p = position_;
  const vec3_c min(p.x - size.x / 2, p.y, p.z - size.z / 2);
  return aa_box_c(min, vec3_c(p.x + size.x / 2, p.y + size.y, min.z + size.x));
}

void terrain_object_c::rebuild()
{
  // Asked for before the old terrain is deleted on the next line, since the owner is known only
  // through it.
  aggregate_c* container = sceneObject_ ? sceneObject_->getOwner() : nullptr;
  setSceneObject(nullptr);
  auto* terrain = new terrain_c(name_.c_str());
  terrain->setVisibility(true);
  // Owned from here on, so an exception from loading the height map below does not leak the
  // terrain.
  setSceneObject(terrain);
  if (container) container->addObject(terrain);
  terrain->setDetailStrength(detailStrength);
  // Without a height map the terrain stays in place with its detail strength, but gets no height
  // field, textures or accuracy.
  if (heightMap.empty()) return;

  // The name comes from a scene file: one that leads out of the data root fails as a missing file,
  // and an image larger than a terrain takes is refused before its pixels are read.
  const image_c image = loadHeightMap(heightMap.c_str());
  height_field_c field(getBox(), image);
  // Halved before the field is handed over, so that the terrain is built from the smaller one. The
  // textures must come after setHeightField, because a terrain without a field refuses maps.
  if (halve_) field.halve();
  terrain->setHeightField(field);

  if (!colorTextures.empty()) {
    std::vector<string_c> names;
    splitList(colorTextures.c_str(), names);
    handOutColorTextures(*terrain, names, 0, 0, 0);
  }
  for (int axis = 0; axis < 3; ++axis)
    setStillMap(*terrain, DETAIL_SLOTS[axis], detailTextures[axis], detailSize.data()[axis]);
  terrain->setAccuracy(accuracy);
}

const string_c* terrain_object_c::colorTextureAt(const std::vector<string_c>& _names, int _depth, int _column,
                                                 int _row)
{
  // Levels 0 .. d - 1 hold (4^d - 1) / 3 names together.
  size_t first = 0, side = 1;
  for (int d = 0; d < _depth; ++d) {
    first += side * side;
    side *= 2;
  }
  // For depth 2, column 3 and row 1 the loop leaves first at 1 + 4 = 5 and side at 4, giving index
  // 5 + 4 + 3 = 12. Column and row must lie below side, otherwise the index falls on another
  // patch's name. The returned pointer points into the list and lives no longer than it.
  const size_t index = first + size_t(_row) * side + size_t(_column);
  return index < _names.size() ? &_names[index] : nullptr;
}

void terrain_object_c::handOutColorTextures(terrain_c& _patch, const std::vector<string_c>& _names, int _depth,
                                            int _column, int _row)
{
  const string_c* name = colorTextureAt(_names, _depth, _column, _row);
  // Ending the branch here loses nothing: names are stored level by level, so when this patch's
  // index is past the list, those of its descendants are too.
  if (!name) return;
  // Slot 0 is the one the detail textures leave free. The tile size is the width of the whole
  // terrain at every level, not that of the patch.
  setStillMap(_patch, 0, *name, size.x);
  for (int k = 0; k < 4; ++k) {
    terrain_c* child = _patch.getQuad(k);
    // The low bit of k picks the column and the high bit the row: quad 3 of the patch at column 1,
    // row 0 is column 3, row 1 one level down. A patch without children ends the descent.
    if (child) handOutColorTextures(*child, _names, _depth + 1, 2 * _column + k % 2, 2 * _row + k / 2);
  }
}
