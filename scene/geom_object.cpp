/*
 * Keeps a drawable node's surfaces and models, which it owns and deletes, and decides what it
 * contributes to a render pass. Models refer to surfaces through slots, so copying and removal
 * have to keep the slots in step with the surface list. Adding or removing a model marks the
 * bounds dirty, and the next bounds query rebuilds them; choosing a model by camera distance makes
 * such a query. After loading, the link check enforces the ownership rules that the add methods
 * keep at run time.
 */
#include "scene/geom_object.h"

#include <algorithm>

#include "render/render_layers.h"
#include "scene/aggregate.h"
#include "scene/entity.h"

const char* const geomLinkError = "Geometry object links disagree in object stream";

geom_object_c::geom_object_c(const char* _name) : null_object_c(_name) {
  enableFlags(VISIBLE | DEPTH_TEST | FOG | LIGHTING);
}

geom_object_c::geom_object_c(const geom_object_c& _other) : null_object_c(_other), surface_owner_c(), bounds_(_other.bounds_) {
  // Surfaces are copied before models because the slots below are bound by list position: a slot
  // showing the source's surface 2 gets surfaces_[2] of this object.
  surfaces_.reserve(_other.surfaces_.size());
  for (const surface_c* surface : _other.surfaces_) {
    surface_c* copy = surface->clone();
    copy->setOwner(this);
    surfaces_.push_back(copy);
  }
  models_.reserve(_other.models_.size());
  for (const model_c* model : _other.models_) {
    model_c* copy = new model_c(*model);
    copy->owner_ = this;
    models_.push_back(copy);
    for (int i = 0; i <= model->getMaxSurfaceIndex(); ++i) {
      const int position = _other.findSurface(model->getSurface(i));
      // An empty slot finds position -1 and is not bound here.
      if (position >= 0) copy->setSurface(i, surfaces_[position]);
    }
  }
}

geom_object_c::~geom_object_c() {
  for (surface_c* surface : surfaces_) {
    // The owner is cleared before the delete, so the surface's destructor can't reach this
    // half-destroyed object through it.
    surface->setOwner(nullptr);
    delete surface;
  }
  surfaces_.clear();
  for (model_c* model : models_) {
    model->owner_ = nullptr;
    delete model;
  }
  models_.clear();
}

int geom_object_c::findSurface(const surface_c* _surface) const {
  if (!_surface) return -1;
  const auto it = std::find(surfaces_.begin(), surfaces_.end(), _surface);
  return it == surfaces_.end() ? -1 : int(it - surfaces_.begin());
}

surface_c* geom_object_c::addSurface(surface_c* _surface) {
  // A surface that already has an owner is refused, since two owners would both delete it. On null
  // the caller still holds the surface; on success this object does.
  if (!_surface || _surface->getOwner()) return nullptr;
  surfaces_.push_back(_surface);
  _surface->setTimeOffset(getTime());
  _surface->setOwner(this);
  return _surface;
}

surface_c* geom_object_c::removeSurface(surface_c* _surface) {
  if (!_surface || _surface->getOwner() != this) return nullptr;
  // One surface may fill several slots in several models, so every slot is searched; a slot left
  // bound would dangle once the caller deletes the surface.
  for (model_c* model : models_)
    for (int i = 0; i <= model->getMaxSurfaceIndex(); ++i)
      if (model->getSurface(i) == _surface) model->setSurface(i, nullptr);
  _surface->setOwner(nullptr);
  surfaces_.erase(std::remove(surfaces_.begin(), surfaces_.end(), _surface), surfaces_.end());
  return _surface;
}

bool geom_object_c::holdsSurface(const surface_c* _surface) const { return findSurface(_surface) >= 0; }

model_c* geom_object_c::addModel(model_c* _model) {
  if (!_model || _model->owner_) return nullptr;
  models_.push_back(_model);
  _model->owner_ = this;
  childChanged();
  return _model;
}

model_c* geom_object_c::removeModel(model_c* _model) {
  if (!_model || _model->owner_ != this) return nullptr;
  // The slots are emptied while the model still belongs to this object, so it leaves with no
  // pointers to surfaces that stay behind. The caller owns it from here on.
  _model->clearSurfaces();
  _model->clearBones();
  _model->owner_ = nullptr;
  models_.erase(std::remove(models_.begin(), models_.end(), _model), models_.end());
  childChanged();
  return _model;
}

bool geom_object_c::holdsModel(const model_c* _model) const {
  return std::find(models_.begin(), models_.end(), _model) != models_.end();
}

model_c* geom_object_c::getCurrentModel(int _type, entity_c* _camera, float _scale) {
  if (models_.empty()) return nullptr;
  if (!_camera) {
    for (model_c* model : models_)
      if (model->getType() == _type && model->getLODMinimum() == 0.0f) return model;
    return nullptr;
  }
  const vec3_c centre = getBoundingBox().getCenter() * getWorldTransformation();
  // The distance is taken in world space from the centre of the bounds, not from the node's
  // origin.
  const float d = (centre - _camera->getWorldPosition()).getMagnitude();
  for (model_c* model : models_)
    if (model->getType() == _type && model->getLODMinimum() * _scale <= d && d < model->getLODMaximum() * _scale)
      return model;
  return nullptr;
}

float geom_object_c::setTime(float _time) {
  const float local = null_object_c::setTime(_time);
  // Surfaces get the local time the base class returns, not the time passed in.
  for (surface_c* surface : surfaces_) surface->setTime(local);
  return local;
}

void geom_object_c::flush() {
  null_object_c::flush();
  for (surface_c* surface : surfaces_) surface->uploadResources();
  for (model_c* model : models_) model->flush();
  // Called for its side effect: dirty bounds are rebuilt now instead of at the first query.
  getBoundingBox();
}

void geom_object_c::uploadResources() {
  for (surface_c* surface : surfaces_) surface->uploadResources();
  for (model_c* model : models_) model->uploadResources();
}

void geom_object_c::freeResources() {
  for (surface_c* surface : surfaces_) surface->freeResources();
  for (model_c* model : models_) model->freeResources();
}

const aa_box_c& geom_object_c::getBoundingBox() {
  if (getRenderFlags() & BOUNDS_DIRTY) {
    // Starting from an invalidated box lets the bounds shrink when a model has gone; with no
    // models they stay invalidated.
    bounds_.invalidate();
    for (const model_c* model : models_) bounds_.merge(bounds_, model->computeBoundingBox());
    disableFlags(BOUNDS_DIRTY);
  }
  return bounds_;
}

void geom_object_c::setBoundingBox(const aa_box_c& _box) {
  bounds_ = _box;
  // Clearing the flag keeps the given box only until the next childChanged, after which the
  // models' union replaces it.
  disableFlags(BOUNDS_DIRTY);
}

void geom_object_c::childChanged() {
  null_object_c::childChanged();
  enableFlags(BOUNDS_DIRTY);
}

void geom_object_c::collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                                       render_layers_c& _layers) {
  if (models_.empty()) return;
  const float lodScale = _options ? _options->lodScale : 1.0f;
  const float dissolveScale = _options ? _options->dissolveScale : 1.0f;
  // With the shadow flag set the node goes to the shadow layer or nowhere; its geometry is not
  // considered.
  if (getRenderFlags() & SHADOW_CASTING) {
    if (getCurrentModel(model_c::TYPE_SHADOW_VOLUME, _camera, lodScale))
      _layers.append(RENDER_LAYER_SHADOW, this);
    return;
  }
  const model_c* model = getCurrentModel(model_c::TYPE_GEOMETRY_DATA, _camera, lodScale);
  if (!model) return;
  const float dissolve = getCompleteDissolve(_camera, dissolveScale);
  // One bit per layer, so the node is appended once to a layer however many surfaces draw there:
  // surfaces in layers 3, 7 and 3 give mask 0x88 and two appends. This needs at most 32 layers.
  unsigned mask = 0;
  for (int i = 0; i <= model->getMaxSurfaceIndex(); ++i)
    if (const surface_c* surface = model->getSurface(i))
      for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer)
        if (surface->isInLayer(layer, dissolve)) mask |= 1u << layer;
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer)
    if (mask & (1u << layer)) _layers.append(layer, this);
}

void geom_object_c::write(ofs_file_c& _out, int _version) const {
  // The order of fields from here on must match read exactly.
  _out << int32_t(0);
  null_object_c::write(_out, _version);
  bounds_.write(_out);
  _out << int32_t(surfaces_.size());
  for (const surface_c* surface : surfaces_) writeObject(_out, surface);
  _out << int32_t(models_.size());
  for (const model_c* model : models_) writeTypedObject(_out, model, modelClassId);
}

void geom_object_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  null_object_c::read(_in, version);
  bounds_.read(_in);
  // The list is filled with nulls first, so an entry not yet read is null rather than
  // indeterminate.
  surfaces_.assign(readStreamCount(_in, 4), nullptr);
  for (surface_c*& surface : surfaces_) surface = readObjectAs<surface_c>(_in);
  models_.assign(readStreamCount(_in, 4), nullptr);
  for (model_c*& model : models_) model = readTypedObject<model_c>(_in, modelClassId);
}

void geom_object_c::dropStreamLinks() {
  null_object_c::dropStreamLinks();
  // The pointers are dropped without deleting the objects, so the destructor won't touch them
  // afterwards.
  surfaces_.clear();
  models_.clear();
}

void geom_object_c::checkStreamLinks() const {
  null_object_c::checkStreamLinks();
  checkOwnerLists(this);
  for (size_t i = 0; i < surfaces_.size(); ++i)
    if (!surfaces_[i] || surfaces_[i]->getOwner() != this ||
        std::find(surfaces_.begin(), surfaces_.begin() + i, surfaces_[i]) != surfaces_.begin() + i)
      throw stream_error_c(geomLinkError);
  for (size_t i = 0; i < models_.size(); ++i)
    if (!models_[i] || models_[i]->getOwner() != this ||
        std::find(models_.begin(), models_.begin() + i, models_[i]) != models_.begin() + i)
      throw stream_error_c(geomLinkError);
}
