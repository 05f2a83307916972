/*
 * Turns zoom, aspect and clip distances into the projection held by the base class. The setters
 * store their values first and then call updateProjection, which derives the view window from all
 * four fields.
 */
#include "scene/camera.h"

#include <algorithm>
#include <cmath>

#include "scene/aggregate.h"

namespace {

// Keeps zero and negative values out of the divisions in updateProjection.
float raised(float _value) { return std::max(_value, camera_c::minimumValue); }

}  // namespace

camera_c::camera_c(const char* _name) : projector_c(_name) { updateProjection(); }

camera_c::~camera_c() {
  if (aggregate_c* owner = getOwner()) owner->removeCamera(this);
}

void camera_c::updateProjection() {
  // Window width and height at the near plane: the defaults give 2 / 2.4 = 0.833 by 2 / 3.2 =
  // 0.625.
  setProjection(2.0f * near_ / (aspect_ * zoom_), 2.0f * near_ / zoom_, near_, far_);
}

void camera_c::setZoom(float _zoom) {
  zoom_ = raised(_zoom);
  updateProjection();
}

void camera_c::setAspect(float _aspect) {
  aspect_ = raised(_aspect);
  updateProjection();
}

void camera_c::setNearClipPlane(float _near) {
  near_ = raised(_near);
  updateProjection();
}

void camera_c::setFarClipPlane(float _far) {
  far_ = raised(_far);
  updateProjection();
}

void camera_c::setClipPlanes(float _near, float _far) {
  near_ = raised(_near);
  far_ = raised(_far);
  updateProjection();
}

vec2_c camera_c::getFOV() const {
  // Zoom 1 gives 90 degrees vertically; with aspect 0.75 the horizontal angle is about 106.3
  // degrees.
  return vec2_c(2.0f * std::atan2(1.0f, aspect_ * zoom_), 2.0f * std::atan2(1.0f, zoom_));
}

void camera_c::setFOV(float _vertical) {
  zoom_ = 1.0f / std::tan(_vertical / 2.0f);
  updateProjection();
}

void camera_c::setFOV(const vec2_c& _angles) {
  const float vertical = std::tan(_angles.y / 2.0f);
  zoom_ = 1.0f / vertical;
  // The inverse of getFOV: 90 degrees vertical and 106.3 horizontal give 1 / 1.333 = 0.75.
  aspect_ = vertical / std::tan(_angles.x / 2.0f);
  updateProjection();
}

void camera_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  projector_c::write(_out, _version);
  _out << zoom_ << aspect_ << near_ << far_;
}

void camera_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  projector_c::read(_in, version);
  _in >> zoom_ >> aspect_ >> near_ >> far_;
}
