/*
 * Combines an entity's transformation with a projection matrix into one cached view-projection
 * matrix. Setters and invalidation only mark the product stale; the getter, which flush also
 * calls, rebuilds it on demand. The stream carries the cached product together with its stale
 * mark, so a loaded projector continues in the state that was saved.
 */
#include "scene/projector.h"

#include <cfloat>

#include "foundation/math/file_stream.h"
#include "scene/aggregate.h"

projector_c::projector_c(const char* _name) : entity_c(_name) {
  projectionMatrix_.setIdentity();
  viewProjection_.setIdentity();
}

mat4x4_c projector_c::buildProjectionMatrix(float _width, float _height, float _near, float _far) {
  // These starting values are the limits of the two formulas below as the far distance grows. With
  // near 1 and far 101, a is 1.01 and b is -1.01, so depth (z * a + b) / z is 0 at z = 1 and 1 at
  // z = 101.
  float a = 1.0f, b = -_near;
  if (_near < _far && _far < FLT_MAX) {
    a = _far / (_far - _near);
    b = _near * _far / (_near - _far);
  }
  return mat4x4_c(2.0f * _near / _width, 0, 0, 0,
                  0, 2.0f * _near / _height, 0, 0,
                  0, 0, a, 1,
                  0, 0, b, 0);
}

void projector_c::setProjection(float _width, float _height, float _near, float _far) {
  projection_ = projection_c(_width, _height, _near, _far);
  projectionMatrix_ = buildProjectionMatrix(_width, _height, _near, _far);
  viewProjectionDirty_ = true;
}

void projector_c::setProjectionMatrix(const mat4x4_c& _m) {
  projection_ = projection_c();
  projectionMatrix_ = _m;
  viewProjectionDirty_ = true;
}

const mat4x4_c& projector_c::getViewProjectionMatrix() {
  if (viewProjectionDirty_) {
    const mat4x4_c view(getInverseWorldTransformation());
    // Points are row vectors here (b sits in the last row), so the view matrix comes first.
    viewProjection_.setProduct(view, projectionMatrix_);
    viewProjectionDirty_ = false;
  }
  return viewProjection_;
}

void projector_c::flush() {
  entity_c::flush();
  getViewProjectionMatrix();
}

void projector_c::invalidate() {
  entity_c::invalidate();
  viewProjectionDirty_ = true;
}

void projector_c::checkStreamLinks() const {
  entity_c::checkStreamLinks();
  checkOwnerLists(this);
}

void projector_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  entity_c::write(_out, _version);
  _out << projection_.width << projection_.height << projection_.nearDistance << projection_.farDistance;
  _out << projectionMatrix_ << viewProjection_ << uint8_t(viewProjectionDirty_ ? 1 : 0);
}

void projector_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  entity_c::read(_in, version);
  _in >> projection_.width >> projection_.height >> projection_.nearDistance >> projection_.farDistance;
  uint8_t dirty;
  _in >> projectionMatrix_ >> viewProjection_ >> dirty;
  viewProjectionDirty_ = dirty != 0;
}
