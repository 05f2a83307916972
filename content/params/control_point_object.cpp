/*
 * Stores, edits, draws and tests activation volumes placed in a level. An applying
 * exchangeParameters ends in rebuild, which redraws the outline through buildVisualisation, while
 * serialize only moves values. testActivation is plain arithmetic on the stored type, size,
 * position and rotation and needs no scene object. Once a scene object is built it carries the
 * placement as last moved, so clone and a writing serialize take the placement from it.
 */
#include "content/params/control_point_object.h"

#include <climits>
#include <cmath>
#include <string>
#include <memory>

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "foundation/text/string.h"
#include "render/renderer.h"
#include "scene/geom_object.h"
#include "scene/mesh.h"
#include "foundation/math/matrix.h"
#include "scene/entity.h"
#include "scene/scene.h"

// The index in this list is the value held in type and written to "acTy", so the order must match
// type_e; an entry inserted in the middle would change the meaning of saved points.
const char* const CONTROL_POINT_TYPE_ITEMS[] = {"Sphere", "Cylinder", "Passing Ring", nullptr};

namespace {

// The largest finite float, so limits made from it rule out no finite value. They leave room for a
// zero or negative size, with which testActivation never succeeds, as no length is below it.
const float FLOAT_RANGE = 3.4028235e38f;

}  // namespace

control_point_object_c::control_point_object_c(renderer_c* _context) : parameter_object_c(_context) {}

parameter_object_c* control_point_object_c::clone()
{
  // The unique_ptr frees the half-made clone if building or copying throws; the caller owns the
  // released pointer. The clone draws its own aidId_, which keeps its outline's names apart from
  // this one's.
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
  // Must run before serializePlacement, which would otherwise write the placement from before the
  // object was moved in the scene.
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
  // An owner that is no scene_c, or no owner at all, gives null here, and the outline already
  // built stays as it is.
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
      // Both comparisons are strict, so a segment that starts or ends on the plane does not count.
      // They also keep b.z - a.z below zero, so the next line never divides by zero.
      if (!(a.z > 0.0f && b.z < 0.0f)) return false;
      // The fraction of the segment at which z reaches 0. With a = (0, 0, 1), b = (4, 0, -3) and
      // size 2, f is -1 / -4 = 0.25, the crossing is (1, 0, 0), and its length 1 is below 2, so
      // the ring activates.
      const float f = -a.z / (b.z - a.z);
      return (a + (b - a) * f).getMagnitude() < size;
    }
    default: return false;
  }
}

namespace {

// Angles of the outline steps: _step steps of _angle, counted in whole steps.
float stepAngle(int _step, float _angle) { return float(_step) * _angle; }

// 128 steps of 0.049087387 make a full turn; each adds one chord to three circles, in the xy, yz
// and xz planes.
void addSphereOutline(q7e::mesh_c& _lines, float _r) {
  addEditingAidLine(_lines, vec3_c(0, 0, 0), vec3_c(0, 0, _r));
  for (int s = 0; s < 128; ++s) {
    const float a0 = stepAngle(s, 0.049087387f), a1 = stepAngle(s + 1, 0.049087387f);
    addEditingAidLine(_lines, vec3_c(std::sin(a0) * _r, std::cos(a0) * _r, 0), vec3_c(std::sin(a1) * _r, std::cos(a1) * _r, 0));
    addEditingAidLine(_lines, vec3_c(0, std::cos(a0) * _r, std::sin(a0) * _r), vec3_c(0, std::cos(a1) * _r, std::sin(a1) * _r));
    addEditingAidLine(_lines, vec3_c(std::sin(a0) * _r, 0, std::cos(a0) * _r), vec3_c(std::sin(a1) * _r, 0, std::cos(a1) * _r));
  }
}

// The heights 1000 and -100 only bound the drawing: testActivation ignores y, so the zone itself
// has no top or bottom.
void addCylinderOutline(q7e::mesh_c& _lines, float _r) {
  for (int s = 0; s < 10; ++s) {
    const float a0 = stepAngle(s, 0.62831855f), a1 = stepAngle(s + 1, 0.62831855f);
    addEditingAidLine(_lines, vec3_c(std::sin(a0) * _r, 1000, std::cos(a0) * _r), vec3_c(std::sin(a1) * _r, 1000, std::cos(a1) * _r));
    addEditingAidLine(_lines, vec3_c(std::sin(a0) * _r, -100, std::cos(a0) * _r), vec3_c(std::sin(a1) * _r, -100, std::cos(a1) * _r));
    if (s % 2 == 0)
      addEditingAidLine(_lines, vec3_c(std::sin(a0) * _r, 1000, std::cos(a0) * _r), vec3_c(std::sin(a0) * _r, -100, std::cos(a0) * _r));
  }
}

void addRingOutline(q7e::mesh_c& _lines, float _r) {
  for (int s = 0; s < 20; ++s) {
    const float a0 = stepAngle(s, 0.31415927f), a1 = stepAngle(s + 1, 0.31415927f);
    // Only the outer circle is the limit testActivation uses; the inner one is just drawn.
    for (float radius : {_r, _r / 2}) {
      addEditingAidLine(_lines, vec3_c(std::sin(a0) * radius, std::cos(a0) * radius, 0),
                        vec3_c(std::sin(a1) * radius, std::cos(a1) * radius, 0));
    }
  }
  for (float a : {0.7853982f, 2.3561945f}) {
    const vec3_c p(std::sin(a) * _r, std::cos(a) * _r, 0);
    addEditingAidLine(_lines, p, vec3_c(-p.x, -p.y, -p.z));
  }
  // Points along +z, the side a passing segment must come from.
  addEditingAidLine(_lines, vec3_c(0, 0, 0), vec3_c(0, 0, _r));
  addEditingAidLine(_lines, vec3_c(0, 0, 0), vec3_c(0, _r, 0));
}

}  // namespace

void control_point_object_c::buildVisualisation(aggregate_c* _scene)
{
  if (!_scene) return;
  const std::string name = getName().c_str();
  // Hides the member id, the editable "ID". An aidId_ of 26 gives "1a", so a point named "cp" gets
  // "cp_geom_1a".
  const std::string id = formatString("%x", aidId_).c_str();

  // A group that is already built stays under its present owner; _scene is used only when a new
  // one is made.
  aggregate_c* aid = dynamic_cast<aggregate_c*>(getSceneObject());
  if (aid) {
    while (aid->countObjects() > 0) delete aid->removeObject(aid->getObject(aid->countObjects() - 1));
  } else {
    aid = new aggregate_c((name + "_aggr").c_str());
    setSceneObject(aid);
    _scene->addObject(aid);
  }
  if (renderer_c* context = getContext()) {
    context->flushGeometryCache();
    context->flushTextureCache();
  }

  boost::shared_ptr<q7e::mesh_c> lines(new q7e::mesh_c(PRIMITIVE_LINES));
  switch (type) {
    case SPHERE: addSphereOutline(*lines, size); break;
    case CYLINDER: addCylinderOutline(*lines, size); break;
    case PASSING_RING: addRingOutline(*lines, size); break;
    default: break;
  }
  geom_object_c* outline = makeEditingAidLines(name, name + "_geom_" + id, name + "_cp_model_" + id, name + "_cp_mat_" + id,
                                               lines, color_c(1, 1, 0.8f), color_c(1, 1, 0.8f));
  // The outline is drawn around the origin, so the group's placement alone puts it at the point.
  aid->setTranslation(getPosition());
  aid->setRotation(getRotation());
  aid->addObject(outline);
  if (null_object_c* box = loadEditingAidModel("box.lwo")) aid->addObject(box);
}
