/*
 * Keeps a ground of height samples as a tree of patch nodes and picks the patches to draw for a
 * camera. setHeightField makes the receiving node the root, builds the tree and marks the model
 * dirty; the meshes wait until getModel is next called, and then one model holds them for the
 * whole tree. Quads reach that model, the height field and the level image through root_, while
 * each patch owns its own clones of the colour maps. A pass of collectRenderItems writes the
 * root's level image and getSeamType reads it, so seam types are asked for after the pass.
 */
#include "scene/terrain.h"

#include <memory>

#include <boost/shared_ptr.hpp>

#include "foundation/text/string.h"
#include "render/geometry_source.h"
#include "render/render_layers.h"
#include "scene/held_map.h"
#include "scene/frustum.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/projector.h"

namespace {

const char* const quadNameFormat = "%s (%d:%d:%d)";
const char* const modelNameFormat = "%s w:%d h:%d e:(%g,%g,%g)-(%g,%g,%g) ds:(%g,%g,%g) l:%d";
const int layerPatch = 0;
const int colorMapBlendMode = 2;

}  // namespace

terrain_c::terrain_c(const char* _name) : null_object_c(_name)
{
  // The qualified calls go straight to the base class, past the overrides here that watch the
  // lighting bit.
  null_object_c::disableFlags(~0u);
  null_object_c::enableFlags(DEFAULT_FLAGS);
}

terrain_c::terrain_c(const terrain_c& _other)
    : null_object_c(_other),
      root_(_other.root_),
      heightField_(_other.heightField_),
      accuracy_(_other.accuracy_),
      detailStrength_(_other.detailStrength_),
      model_(_other.model_ ? new model_c(*_other.model_) : nullptr),
      levelImage_(_other.levelImage_)
{
  copyPatchFields(_other);
  for (int q = 0; q < 4; ++q)
    if (_other.quads[q]) quads[q].reset(_other.getQuad(q)->clone());
  for (int s = 0; s < COLOR_MAP_SLOTS; ++s) {
    if (!_other.colorMaps_[s]) continue;
    colorMaps_[s] = _other.colorMaps_[s]->clone();
    colorMaps_[s]->setAttached(true);
  }
  // The cloned quads still carry the old tree's root_, which their own copies took over unchanged.
  // Only the copy of a root repoints them, once all levels below it exist.
  if (_other.root_ == &_other) forEachPatch([this](terrain_c& _p) { _p.root_ = this; });
}

terrain_c::~terrain_c()
{
  for (map_c*& map : colorMaps_) deleteAttached(map);
  delete model_;
}

terrain_patch_c* terrain_c::newQuad(int _level, int _cellX, int _cellY)
{
  // Names start from the root's name, not the parent's, so they don't pile up: level 2, cell (4,
  // 0) under "ground" becomes "ground (2:4:0)".
  terrain_c* root = root_ ? root_ : this;
  terrain_c* quad = new terrain_c(formatString(quadNameFormat, root->getName().c_str(), _level, _cellX, _cellY).c_str());
  quad->root_ = root;
  // The drawer reads the lighting bit on each patch it draws: every patch carries the root's.
  quad->null_object_c::disableFlags(LIGHTING);
  quad->null_object_c::enableFlags(root->getRenderFlags() & LIGHTING);
  return quad;
}

void terrain_c::forEachPatch(const std::function<void(terrain_c&)>& _f)
{
  visitPostOrder([&](terrain_patch_c& _p) { _f(static_cast<terrain_c&>(_p)); });
}

void terrain_c::setHeightField(const height_field_c& _field)
{
  if (!canEditTree() || !_field.isValid()) return;
  const image_c& image = *_field.heights;
  if (image.getWidth() < TERRAIN_PATCH_VERTICES || image.getHeight() < TERRAIN_PATCH_VERTICES) return;
  // A larger field (a script's image) would build a model beyond what the terrain is made for.
  if (image.getWidth() > MAX_HEIGHT_FIELD_SIDE || image.getHeight() > MAX_HEIGHT_FIELD_SIDE) return;

  heightField_ = _field;
  // Set before dropModel below, which does nothing on a node that is not its own root.
  root_ = this;
  subdivideRoot(_field.extent, image.getWidth());
  const float accuracy = accuracy_;
  const vec3_c detail = detailStrength_;
  // Fresh quads start with the default accuracy and detail strength, so the root's values are
  // written into them after each subdivision.
  forEachPatch([&](terrain_c& _p) {
    _p.accuracy_ = accuracy;
    _p.detailStrength_ = detail;
  });
  dropModel();
}

const height_field_c& terrain_c::getHeightField() const { return root_ ? root_->heightField_ : heightField_; }

void terrain_c::setAccuracy(float _accuracy)
{
  if (!canEditTree()) return;
  const float accuracy = std::max(_accuracy, FLT_EPSILON);
  accuracy_ = accuracy;
  // The model is kept: accuracy is read only when a pass decides which patches split, not when
  // vertices are made.
  forEachPatch([&](terrain_c& _p) { _p.accuracy_ = accuracy; });
}

void terrain_c::setDetailStrength(const vec3_c& _strength)
{
  if (!canEditTree()) return;
  const vec3_c detail(std::max(_strength.x, 1.0f), std::max(_strength.y, 1.0f), std::max(_strength.z, 1.0f));
  detailStrength_ = detail;
  forEachPatch([&](terrain_c& _p) { _p.detailStrength_ = detail; });
  // The strength is baked into the vertex colours of an unlit model, so those have to be made
  // again.
  if (root_ == this) dropModel();
}

void terrain_c::dropModel()
{
  if (root_ != this) return;
  delete model_;
  model_ = nullptr;
  null_object_c::enableFlags(MODEL_DIRTY);
}

void terrain_c::enableFlags(uint32_t _bits)
{
  const uint32_t old = getRenderFlags();
  null_object_c::enableFlags(_bits);
  // The exclusive-or finds bits that really changed; setting a lighting bit that is already set
  // must not cost a rebuild.
  if (((old ^ getRenderFlags()) & LIGHTING) != 0) lightingChanged();
}

void terrain_c::disableFlags(uint32_t _bits)
{
  const uint32_t old = getRenderFlags();
  null_object_c::disableFlags(_bits);
  if (((old ^ getRenderFlags()) & LIGHTING) != 0) lightingChanged();
}

void terrain_c::lightingChanged()
{
  if (root_ != this) return;
  // The patches follow the root, whose bit decides the vertex format of the shared model.
  const uint32_t lighting = getRenderFlags() & LIGHTING;
  forEachPatch([&](terrain_c& _p) {
    if (&_p == this) return;
    _p.null_object_c::disableFlags(LIGHTING);
    _p.null_object_c::enableFlags(lighting);
  });
  dropModel();
}

void terrain_c::childChanged()
{
  null_object_c::childChanged();
  null_object_c::enableFlags(BOUNDS_DIRTY);
}

void terrain_c::buildModel()
{
  delete model_;
  model_ = nullptr;
  const boost::shared_ptr<image_c>& heights = heightField_.heights;
  // On this return model_ stays null and getModel still clears the dirty bit, so no further build
  // is tried until dropModel sets it again.
  if (!heights || !heights->isValid() || !extent.isValid()) return;

  image_c normals(*heights);
  normals.makeNormalMap(FORMAT_Q8W8V8U8, false);
  const bool lit = (getRenderFlags() & LIGHTING) != 0;
  const aa_box_c& e = heightField_.extent;
  geometry_source_c source(std::string(formatString(
      modelNameFormat, getName().c_str(), heights->getWidth(), heights->getHeight(), double(e.min.x), double(e.min.y),
      double(e.min.z), double(e.max.x), double(e.max.y), double(e.max.z), double(detailStrength_.x),
      double(detailStrength_.y), double(detailStrength_.z), lit ? 1 : 0)));
  // A lit model stores normals and no colours, an unlit one colours and no normals;
  // buildPatchMeshes gets the same flag, so vertices and format agree.
  source.setFormat(vertex_format_c(1, 0, lit ? 1 : 0, lit ? 0 : 1, 0));

  std::vector<q7e::mesh_c> meshes;
  // The index meshes must go in first: they become meshes 0 to 12, so a seam type is directly a
  // mesh number, and the patches' meshes follow from 13 on.
  buildTerrainIndexMeshes(meshes);
  buildPatchMeshes(*heights, normals, lit, detailStrength_, meshes);
  for (q7e::mesh_c& mesh : meshes) source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(std::move(mesh))));
  model_ = new model_c(source.getName().c_str(), source, false, false);
  // The build gave each patch a mesh index and new heights, so boxes cached before it are stale.
  forEachPatch([](terrain_c& _p) { _p.childChanged(); });
}

model_c* terrain_c::getModel()
{
  if (!root_) return nullptr;
  if (root_ != this) return root_->getModel();
  if (getRenderFlags() & MODEL_DIRTY) {
    buildModel();
    null_object_c::disableFlags(MODEL_DIRTY);
  }
  return model_;
}

const aa_box_c& terrain_c::getBoundingBox()
{
  if (!(getRenderFlags() & BOUNDS_DIRTY)) return bounds;
  bounds = extent;
  // Reads model_ without building it. While there is no model the box is the whole extent, and
  // buildModel marks it dirty again later.
  const model_c* model = root_ ? root_->model_ : nullptr;
  if (extent.isValid() && model && meshIndex >= 0) {
    const auto& meshes = model->getGeometrySource().getMeshes();
    if (size_t(meshIndex) < meshes.size() && meshes[size_t(meshIndex)] && !meshes[size_t(meshIndex)]->positions.empty()) {
      const aa_box_c box = meshes[size_t(meshIndex)]->computeBoundingBox();
      bounds.min.y = box.min.y;
      bounds.max.y = box.max.y;
    }
  }
  null_object_c::disableFlags(BOUNDS_DIRTY);
  return bounds;
}

void terrain_c::collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                                   render_layers_c& _layers)
{
  if (!root_ || !getModel()) return;

  // Every patch lies in the root's space; the camera and the quads' boxes are carried between it
  // and the camera's view.
  terrain_view_s view;
  view.accuracy = accuracy_;
  view.spareScale = _options ? _options->spareScale : 1.0f;
  const mat4x3_c& terrainToWorld = root_->getWorldTransformation();
  if (_camera) {
    // The split test compares this position with patch extents, which are in the root's space, so
    // the camera is brought there too.
    view.camera.setProduct(_camera->getWorldTransformation().getTranslation(), root_->getInverseWorldTransformation());
    const mat4x3_c toView = terrainToWorld * _camera->getInverseWorldTransformation();
    const projector_c* projector = dynamic_cast<const projector_c*>(_camera);
    const projection_c projection = projector ? projector->getProjection() : projection_c();
    vec4_c clip(0.0f, 0.0f, 0.0f, 0.0f);
    if (_clipPlane) clip.set(-_clipPlane->x, -_clipPlane->y, -_clipPlane->z, -_clipPlane->w);
    const bool withClip = _clipPlane != nullptr;
    // Without a clip plane the half-space test is skipped, and with a camera that is no projector
    // the frustum test is. Without a camera the function stays empty and collect leaves out no
    // quad.
    view.isVisible = [=](const aa_box_c& _box) {
      aa_box_c world = _box;
      world.transform(terrainToWorld);
      if (withClip && !world.intersectsHalfSpace(clip)) return false;
      return !projector || frustumContainsBox(projection, oriented_box_c(_box, toView, true));
    };
  }
  std::vector<terrain_patch_c*> drawn;
  // Only a pass from the root wipes the level image. A pass from a quad writes its own cells into
  // the root's image and leaves the levels of the rest as they were.
  if (root_ == this) {
    collectRoot(view, levelImage_, drawn);
  } else {
    collect(view, root_->levelImage_, drawn);
  }
  // The cast holds because newQuad makes every quad of this tree a terrain_c.
  for (terrain_patch_c* patch : drawn) _layers.append(layerPatch, static_cast<terrain_c*>(patch));
}

int terrain_c::getSeamType() const
{
  if (!root_ || root_ == this) return 0;
  return terrain_patch_c::getSeamType(root_->levelImage_);
}

map_c* terrain_c::getColorMap(int _slot) const
{
  return _slot >= 0 && _slot < COLOR_MAP_SLOTS ? colorMaps_[_slot] : nullptr;
}

int terrain_c::countColorMaps() const
{
  int n = 0;
  for (const map_c* map : colorMaps_)
    if (map) ++n;
  return n;
}

void terrain_c::clearColorMapSlot(int _slot)
{
  forEachPatch([&](terrain_c& _p) { deleteAttached(_p.colorMaps_[_slot]); });
}

void terrain_c::setColorMapSlot(int _slot, map_c* _map)
{
  // The patch takes over _map itself and hands a fresh clone to each quad, which does the same
  // further down, so no two patches share a map object.
  deleteAttached(colorMaps_[_slot]);
  colorMaps_[_slot] = _map;
  _map->setAttached(true);
  for (int q = 0; q < 4; ++q)
    if (quads[q]) getQuad(q)->setColorMapSlot(_slot, _map->clone());
}

map_c* terrain_c::setColorMap(int _slot, map_c* _map, float _tileSize)
{
  if (_slot < 0 || _slot >= COLOR_MAP_SLOTS || !root_) return nullptr;
  // The map the slot holds already is projected anew; any other attached map clears the slot.
  const bool held = _map && _map == colorMaps_[_slot];
  if (!_map || (_map->isAttached() && !held)) {
    clearColorMapSlot(_slot);
    return nullptr;
  }
  mat4x3_c transform;
  // The projection is taken from this patch's extent and the quads receive clones of it, so the
  // image runs on across patch borders instead of starting anew in each quad.
  const bool tiled = terrainColorMapTransform(_slot, extent, _tileSize, transform);
  _map->setTransformation(&transform);
  _map->setWrapping(tiled);
  if (_slot > 0) _map->setBlendMode(colorMapBlendMode);
  // A held map must not pass through setColorMapSlot on this patch, which would delete it before
  // storing it again; only the quads' clones are replaced.
  if (held) {
    for (int q = 0; q < 4; ++q)
      if (quads[q]) getQuad(q)->setColorMapSlot(_slot, _map->clone());
  } else {
    setColorMapSlot(_slot, _map);
  }
  return _map;
}

map_c* terrain_c::setColorMap(int _slot, const char* _fileName, float _tileSize)
{
  // The terrain takes the map it is given; one it refuses (no tree yet, a slot outside the four)
  // is freed here.
  std::unique_ptr<map_c> map(newStillMap(_fileName));
  map_c* set = setColorMap(_slot, map.get(), _tileSize);
  // Getting the same pointer back means the tree now owns the map, so the unique_ptr lets go;
  // otherwise it deletes the map on return.
  if (set == map.get()) map.release();
  return set;
}

void terrain_c::uploadResources()
{
  for (int q = 0; q < 4; ++q)
    if (quads[q]) getQuad(q)->uploadResources();
  for (map_c* map : colorMaps_)
    if (map) map->uploadResources();
  if (model_) model_->uploadResources();
}

void terrain_c::freeResources()
{
  for (int q = 0; q < 4; ++q)
    if (quads[q]) getQuad(q)->freeResources();
  for (map_c* map : colorMaps_)
    if (map) map->freeResources();
  if (model_) model_->freeResources();
}

void terrain_c::flush()
{
  null_object_c::flush();
  // The model comes before the box, since getBoundingBox takes its y range from a model that
  // exists already.
  getModel();
  getBoundingBox();
  for (int q = 0; q < 4; ++q)
    if (quads[q]) getQuad(q)->flush();
  for (map_c* map : colorMaps_)
    if (map) map->uploadResources();
  if (model_) model_->flush();
}
