/*
 * Ties a set of meshes to the renderer's geometry resource and to the surfaces and bones of the
 * object that owns the model. Mesh edits go through modifyMeshes, which marks the model changed,
 * and flush then creates or refreshes the resource. Surfaces and bones are plain pointers accepted
 * only while they share the model's owner, so the owner must be set before they are. When loading,
 * read restores the links and checkStreamLinks verifies them, while dropStreamLinks lets go of
 * them.
 */
#include "scene/model.h"

#include <algorithm>
#include <cfloat>

#include "foundation/text/string.h"
#include "render/renderer.h"
#include "render/resources.h"
#include "scene/entity.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/shadow_volume.h"

const char* const modelLinkError = "Model links disagree in object stream";
const char* const shadowVolumeNameFormat = "%s (shadow volume)";

namespace {

const char* const unnamedModel = "(unnamed)";

// Keeps a table ending at its last used slot: with null as the empty value, A, null, B, null
// becomes A, null, B. Gaps in the middle stay, since the position is the slot number.
template <class T>
void trimTrailing(std::vector<T>& _table, const T& _empty) {
  while (!_table.empty() && _table.back() == _empty) _table.pop_back();
}

// Slots outside the table read as the empty value, which is why trailing empty entries need not be
// stored.
template <class T>
T tableEntry(const std::vector<T>& _table, int _index, const T& _empty) {
  return _index >= 0 && size_t(_index) < _table.size() ? _table[_index] : _empty;
}

template <class T>
void setTableEntry(std::vector<T>& _table, int _index, const T& _value, const T& _empty) {
  // A script names the slot: one past the tables' bound would size a table of gigabytes.
  if (_index < 0 || _index >= model_c::MAX_TABLE_SLOTS) return;
  // With -1 as the empty value, setting slot 3 of an empty table to 7 gives -1, -1, -1, 7; setting
  // it back to -1 trims the table to nothing.
  if (size_t(_index) >= _table.size()) _table.resize(size_t(_index) + 1, _empty);
  _table[_index] = _value;
  trimTrailing(_table, _empty);
}

void writeInts(ofs_file_c& _out, const std::vector<int32_t>& _values) {
  _out << int32_t(_values.size());
  for (int32_t v : _values) _out << v;
}

void readInts(ifs_file_c& _in, std::vector<int32_t>& _values) {
  _values.assign(readStreamCount(_in, 4), 0);
  for (int32_t& v : _values) _in >> v;
}

}  // namespace

model_c::model_c(const char* _name) : name_(_name && *_name ? _name : unnamedModel), lodMax_(FLT_MAX) {}

model_c::model_c(const char* _name, const geometry_source_c& _source, bool _dynamic, bool _secondFlag)
    : name_(_name && *_name ? _name : unnamedModel),
      lodMax_(FLT_MAX),
      source_(_source),
      dynamic_(_dynamic),
      secondFlag_(_secondFlag) {}

// The copy has no owner, surfaces or bones, since those links are valid only within one owner. A
// dynamic model gets its own meshes and no resource, so edits to one do not show in the other; a
// static one shares both.
model_c::model_c(const model_c& _other)
    : stream_entry_c(),
      name_(_other.name_),
      type_(_other.type_),
      lodMin_(_other.lodMin_),
      lodMax_(_other.lodMax_),
      source_(_other.source_),
      dynamic_(_other.dynamic_),
      secondFlag_(_other.secondFlag_),
      startOffsets_(_other.startOffsets_),
      countLimits_(_other.countLimits_) {
  if (dynamic_) {
    for (auto& mesh : source_.getMeshes())
      if (mesh) mesh.reset(new q7e::mesh_c(*mesh));
  } else {
    resource_ = _other.resource_;
  }
}

model_c::~model_c() {
  if (owner_) owner_->removeModel(this);
}

void model_c::setType(int _type) { type_ = _type >= 0 && _type <= TYPE_SHADOW_VOLUME ? _type : TYPE_GEOMETRY_DATA; }

void model_c::setLODDistance(float _a, float _b) {
  // The two distances may come in either order and negatives become 0: 50 and -10 give the range 0
  // to 50.
  lodMin_ = std::max(0.0f, std::min(_a, _b));
  lodMax_ = std::max(0.0f, std::max(_a, _b));
}

void model_c::uploadResources() {
  renderer_c* renderer = renderer_c::getCurrent();
  // A resource made by another renderer is let go first, so that the current one can supply its
  // own.
  if (resource_ && resource_->getRenderer() != renderer) resource_.reset();
  if (!renderer || resource_) return;
  resource_ = dynamic_ ? renderer->createGeometry(source_, true, secondFlag_)
                       : renderer->getGeometry(source_, false, secondFlag_);
}

void model_c::freeResources() { resource_.reset(); }

boost::shared_ptr<geometry_res_c> model_c::flush() {
  uploadResources();
  // The mark is cleared only when the refresh succeeds, so a failed one is tried again at the next
  // flush.
  if (resource_ && changed_ && resource_->refresh()) changed_ = false;
  return resource_;
}

int model_c::countVertices() const {
  int count = 0;
  for (const auto& mesh : source_.getMeshes())
    if (mesh) count += int(mesh->positions.size());
  return count;
}

int model_c::countPrimitives(int _class) const {
  int count = 0;
  for (const auto& mesh : source_.getMeshes())
    if (mesh) count += mesh->countPrimitives(_class);
  return count;
}

aa_box_c model_c::computeBoundingBox() const {
  aa_box_c box;
  for (const auto& mesh : source_.getMeshes())
    if (mesh) box.merge(box, mesh->computeBoundingBox());
  return box;
}

surface_c* model_c::getSurface(int _index) const { return tableEntry<surface_c*>(surfaces_, _index, nullptr); }

// A surface of another owner, or any surface while the model has none, empties the slot instead of
// being stored.
void model_c::setSurface(int _index, surface_c* _surface) {
  const bool bound = _surface && owner_ && _surface->getOwner() == owner_;
  setTableEntry<surface_c*>(surfaces_, _index, bound ? _surface : nullptr, nullptr);
}

entity_c* model_c::getBone(int _index) const { return tableEntry<entity_c*>(bones_, _index, nullptr); }

void model_c::setBone(int _index, entity_c* _bone) {
  // Slot 0 never takes a bone, and checkStreamLinks rejects a stream that fills it.
  if (_index < 1) return;
  const bool bound = _bone && owner_ && _bone->getOwnerNode() == owner_;
  setTableEntry<entity_c*>(bones_, _index, bound ? _bone : nullptr, nullptr);
}

int model_c::getStartOffset(int _index) const { return tableEntry<int32_t>(startOffsets_, _index, 0); }

int model_c::getCountLimit(int _index) const { return tableEntry<int32_t>(countLimits_, _index, -1); }

void model_c::setCountLimit(int _index, int _count) { setTableEntry<int32_t>(countLimits_, _index, _count, -1); }

// The first call turns a static model dynamic: it drops the resource and copies the meshes, which
// may be shared with other models. Call it again for each round of edits, because flush clears the
// mark.
geometry_source_c& model_c::modifyMeshes() {
  if (!dynamic_) {
    resource_.reset();
    dynamic_ = true;
    for (auto& mesh : source_.getMeshes())
      if (mesh) mesh.reset(new q7e::mesh_c(*mesh));
  }
  // Without a resource no mark is needed, as the next upload starts from the current meshes.
  if (resource_) changed_ = true;
  return source_;
}

// Gives null when there is no model or no volume could be built. The caller owns the new model,
// which has no owner object yet.
model_c* model_c::createShadowVolume(const char* _name, const model_c* _model) {
  if (!_model) return nullptr;
  const auto& meshes = _model->source_.getMeshes();
  const auto volume = buildShadowVolumeMesh(std::vector<boost::shared_ptr<q7e::mesh_c>>(meshes.begin(), meshes.end()));
  if (!volume) return nullptr;
  geometry_source_c source(formatString(shadowVolumeNameFormat, _model->source_.getName().c_str()));
  source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
  source.getMeshes().push_back(volume);
  model_c* model = new model_c(_name, source, false, true);
  model->setType(TYPE_SHADOW_VOLUME);
  return model;
}

void model_c::write(ofs_file_c& _out, int _version) const {
  _out << name_;
  writeObject(_out, owner_);
  _out << uint8_t(type_) << lodMin_ << lodMax_;
  source_.write(_out);
  _out << uint8_t(dynamic_) << uint8_t(secondFlag_) << uint8_t(changed_);
  writeInts(_out, startOffsets_);
  writeInts(_out, countLimits_);
  _out << int32_t(surfaces_.size());
  for (const surface_c* surface : surfaces_) writeObject(_out, surface);
  _out << int32_t(bones_.size());
  for (const entity_c* bone : bones_) writeObject(_out, bone);
}

void model_c::read(ifs_file_c& _in, int _version) {
  // The old resource belongs to the geometry about to be replaced.
  resource_.reset();
  _in >> name_;
  owner_ = readObjectAs<geom_object_c>(_in);
  uint8_t type, dynamic, secondFlag, changed;
  _in >> type >> lodMin_ >> lodMax_;
  // Goes through the setter so that an unknown type byte falls back to plain geometry data.
  setType(type);
  source_.read(_in);
  _in >> dynamic >> secondFlag >> changed;
  dynamic_ = dynamic != 0;
  secondFlag_ = secondFlag != 0;
  changed_ = changed != 0;
  readInts(_in, startOffsets_);
  readInts(_in, countLimits_);
  trimTrailing<int32_t>(countLimits_, -1);
  surfaces_.assign(readStreamCount(_in, 4), nullptr);
  for (surface_c*& surface : surfaces_) surface = readObjectAs<surface_c>(_in);
  trimTrailing<surface_c*>(surfaces_, nullptr);
  bones_.assign(readStreamCount(_in, 4), nullptr);
  for (entity_c*& bone : bones_) bone = readObjectAs<entity_c>(_in);
  trimTrailing<entity_c*>(bones_, nullptr);
}

// With the owner cleared, the destructor no longer calls into it.
void model_c::dropStreamLinks() {
  owner_ = nullptr;
  surfaces_.clear();
  bones_.clear();
}

// The owner must list this model, and every filled surface or bone slot must have that same owner;
// empty slots pass.
void model_c::checkStreamLinks() const {
  if (owner_ && !owner_->holdsModel(this)) throw stream_error_c(modelLinkError);
  for (const surface_c* surface : surfaces_)
    if (surface && (!owner_ || surface->getOwner() != owner_)) throw stream_error_c(modelLinkError);
  if (!bones_.empty() && bones_[0]) throw stream_error_c(modelLinkError);
  for (const entity_c* bone : bones_)
    if (bone && (!owner_ || bone->getOwnerNode() != owner_)) throw stream_error_c(modelLinkError);
}
