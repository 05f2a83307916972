#include "content/params/control_point_object.h"

#include <climits>
#include <memory>

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "foundation/math/matrix.h"
#include "scene/entity.h"
#include "scene/scene.h"

const char* const CONTROL_POINT_TYPE_ITEMS[] = {"Sphere", "Cylinder", "Passing Ring", nullptr};

namespace {

const float FLOAT_RANGE = 3.4028235e38f;

}  // namespace

control_point_object_c::control_point_object_c(renderer_c* _context) : parameter_object_c(_context) {}

parameter_object_c* control_point_object_c::clone()
{
  std::unique_ptr<control_point_object_c> point(new control_point_object_c(context_));
  point->name_ = name_;
  // The built scene object holds the placement as last moved; without one the point's own.
  point->position_ = sceneObject_ ? sceneObject_->getTranslation() : position_;
  point->rotation_ = sceneObject_ ? sceneObject_->getRotation() : rotation_;
  if (aggregate_c* scene = sceneObject_ ? sceneObject_->getOwner() : nullptr) point->buildVisualisation(scene);
  copySettingsTo(*point);
  return point.release();
}

void control_point_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context)
{
  if (_stream.getMode() == CChunkSaver::chunk_write && sceneObject_) {
    position_ = sceneObject_->getTranslation();
    rotation_ = sceneObject_->getRotation();
    scale_ = sceneObject_->getScale();
  }
  serializePlacement(_stream);
  chunkValue(_stream, "acOr", activationOrder);
  chunkValue(_stream, "acTy", type);
  chunkValue(_stream, "acSz", size);
  chunkValue(_stream, "acCo", activationCounter);
  chunkValue(_stream, "acSp", activationSpeed);
  chunkValue(_stream, "acAT", angleTolerance);
  chunkValue(_stream, "iden", id);
  chunkValue(_stream, "scrp", script);
  if (_stream.beginChunk("prms")) serializeParameterList(parameters_, _stream);
  _stream.endChunk();
}

void control_point_object_c::exchangeParameters(parameter_list_c& _list, bool _apply)
{
  if (!_apply) _list.clear();
  exchangeEnum(_list, "Type", type, _apply, CONTROL_POINT_TYPE_ITEMS);
  exchangeFloat(_list, "Size", size, _apply, -FLOAT_RANGE, FLOAT_RANGE);
  exchangeFloat(_list, "Activation speed", activationSpeed, _apply, -FLOAT_RANGE, FLOAT_RANGE);
  exchangeInt(_list, "Activation order", activationOrder, _apply, INT32_MIN, INT32_MAX);
  exchangeInt(_list, "Activation counter", activationCounter, _apply, INT32_MIN, INT32_MAX);
  exchangeFloat(_list, "Activation angle tolerance", angleTolerance, _apply, -FLOAT_RANGE, FLOAT_RANGE);
  exchangeInt(_list, "ID", id, _apply, INT32_MIN, INT32_MAX);
  exchangeFile(_list, "Script", script, _apply);
  if (_apply) rebuild();
}

void control_point_object_c::rebuild()
{
  if (!sceneObject_) return;
  if (auto* scene = dynamic_cast<scene_c*>(sceneObject_->getOwner())) buildVisualisation(scene);
}

bool control_point_object_c::testActivation(const vec3_c& _a, const vec3_c& _b) const
{
  switch (type) {
    case SPHERE: return (_a - position_).getMagnitude() < size;
    case CYLINDER: {
      const vec3_c offset = _a - position_;
      return vec3_c(offset.x, 0.0f, offset.z).getMagnitude() < size;
    }
    case PASSING_RING: {
      // Into the point's frame: world = local * R + p, so local = (world - p) * R^T.
      mat3x3_c toLocal;
      toLocal.setRotation(rotation_);
      toLocal.transpose();
      const vec3_c a = (_a - position_) * toLocal;
      const vec3_c b = (_b - position_) * toLocal;
      if (!(a.z > 0.0f && b.z < 0.0f)) return false;
      const float f = -a.z / (b.z - a.z);
      return (a + (b - a) * f).getMagnitude() < size;
    }
    default: return false;
  }
}
