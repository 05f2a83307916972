/*
 * Keeps a drawable node's flag word and dissolve values, streams them, and works out how far the
 * node has faded for a camera. A change travels upward: invalidate updates the entity part, then
 * calls childChanged on the owner, which by default hands the notice on to its own owner. The rule
 * that a plain null object is never visible is applied wherever bits are set, both in enableFlags
 * and after a read.
 */
#include "scene/null_object.h"

#include <cfloat>

#include "foundation/fs/fs_file.h"
#include "foundation/script/scene_services.h"

// With both distances at FLT_MAX the fade is a step no ordinary distance reaches, so switching on
// the distance-dissolve bit alone hides nothing at a scale of 1.
null_object_c::null_object_c(const char* _name)
    : entity_c(_name), nearDistance_(FLT_MAX), farDistance_(FLT_MAX) {}

null_object_c::null_object_c(const null_object_c& _other)
    : entity_c(_other),
      dissolve_(_other.dissolve_),
      nearDistance_(_other.nearDistance_),
      farDistance_(_other.farDistance_),
      renderFlags_(_other.renderFlags_) {}

null_object_c::~null_object_c() {
  if (null_object_c* owner = getOwnerObject()) owner->releaseMember(this);
}

null_object_c* null_object_c::getOwnerObject() const { return dynamic_cast<null_object_c*>(getOwnerNode()); }

void null_object_c::invalidate() {
  entity_c::invalidate();
  if (null_object_c* owner = getOwnerObject()) owner->childChanged();
}

void null_object_c::childChanged() {
  if (null_object_c* owner = getOwnerObject()) owner->childChanged();
}

// The visible bit is cleared after the OR, so a plain null object given 0x5 gains only 0x4.
void null_object_c::enableFlags(uint32_t _bits) {
  renderFlags_ |= _bits;
  if (isPlainNullObject()) renderFlags_ &= ~VISIBLE;
}

void null_object_c::disableFlags(uint32_t _bits) { renderFlags_ &= ~_bits; }

void null_object_c::setFlags(uint32_t _bits, bool _on) {
  if (_on)
    enableFlags(_bits);
  else
    disableFlags(_bits);
}

const aa_box_c& null_object_c::getBoundingBox() {
  static const aa_box_c empty;
  return empty;
}

void null_object_c::setDissolveDistance(float _near, float _far) {
  nearDistance_ = _near < 0.0f ? 0.0f : _near;
  farDistance_ = _far < 0.0f ? 0.0f : _far;
}

// The scale stretches both ends of the fade: with near 10, far 30 and scale 2 it runs from 20 to
// 60, so a distance of 40 gives (40 - 20) / 40 = 0.5.
float null_object_c::getDistanceDissolve(entity_c* _camera, float _scale) {
  if (!_camera || !isDistanceDissolveEnabled()) return 0.0f;
  const vec3_c centre = getBoundingBox().getCenter() * getWorldTransformation();
  const float d = (centre - _camera->getWorldTransformation().getTranslation()).getMagnitude();
  if (farDistance_ > nearDistance_) {
    const float t = (d - nearDistance_ * _scale) / ((farDistance_ - nearDistance_) * _scale);
    if (!(t > 0.0f)) return 0.0f;  // a NaN (a scale of 0 at the near distance) counts as 0
    return t < 1.0f ? t : 1.0f;
  }
  // Without a rising range there is nothing to divide by, so the node switches from 0 to 1 at the
  // scaled far distance.
  return d >= farDistance_ * _scale ? 1.0f : 0.0f;
}

float null_object_c::getCompleteDissolve(entity_c* _camera, float _scale) {
  if (!isDistanceDissolveEnabled()) return dissolve_;
  // The visible fractions multiply: 0.5 from distance and 0.5 of its own give 1 - 0.5 * 0.5 =
  // 0.75.
  return 1.0f - (1.0f - getDistanceDissolve(_camera, _scale)) * (1.0f - dissolve_);
}

float* null_object_c::getChannelMember(int _channel) {
  if (_channel == channel_dissolve) return &dissolve_;
  return entity_c::getChannelMember(_channel);
}

int null_object_c::findChannel(const float* _member) {
  return searchChannels(_member, channel_dissolve, channel_dissolve);
}

void null_object_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  entity_c::write(_out, _version);
  _out << dissolve_ << nearDistance_ << farDistance_ << renderFlags_;
}

void null_object_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  entity_c::read(_in, version);
  _in >> dissolve_ >> nearDistance_ >> farDistance_ >> renderFlags_;
  // The flags come straight from the stream and bypass enableFlags, so the visible bit is cleared
  // again here.
  if (isPlainNullObject()) renderFlags_ &= ~VISIBLE;
}

null_object_c* null_object_c::load(const std::string& _path) { return loadObjectFile<null_object_c>(_path); }

null_object_c* null_object_c::import(const std::string& _path) {
  ifs_file_c file(_path);
  return loadModel(file);
}
