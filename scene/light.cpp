/*
 * Keeps a light's type, falloff and shading switches in one flag word and derives its colours and
 * range from it. Setting bits, choosing a type and reading a stream all end in applyPriority,
 * which settles conflicting bits. Streams hold the fields in one fixed order that write and read
 * must share.
 */
#include "scene/light.h"

#include <algorithm>

#include "foundation/math/file_stream.h"
#include "scene/aggregate.h"

namespace {

constexpr float pi = 3.1415927f;

color_c scaled(const color_c& _c, float _k) { return color_c(_c.r * _k, _c.g * _k, _c.b * _k); }

}  // namespace

light_c::light_c(const char* _name) : projector_c(_name) {}

light_c::~light_c() {
  // Done while this is still a complete light, so the group does not keep a pointer to a destroyed
  // one.
  if (aggregate_c* owner = getOwner()) owner->removeLight(this);
}

void light_c::applyPriority() {
  if (lightFlags_ & TYPE_DISTANT)
    lightFlags_ &= ~(TYPE_POINT | TYPE_SPOT);
  else if (lightFlags_ & TYPE_POINT)
    lightFlags_ &= ~TYPE_SPOT;
  else if (!(lightFlags_ & TYPE_SPOT))
    lightFlags_ |= TYPE_DISTANT;
  if (lightFlags_ & FALLOFF_LINEAR) lightFlags_ &= ~FALLOFF_SQUARED;
}

void light_c::enableLightFlags(uint32_t _bits) {
  // Adding a type does not replace a stronger one: spot on a distant light gives 0x5, which falls
  // back to 0x1. Use setType to switch.
  lightFlags_ |= _bits;
  applyPriority();
}

void light_c::disableLightFlags(uint32_t _bits) {
  lightFlags_ &= ~_bits;
  // Clearing bits cannot create a conflict, so only the loss of the last type needs handling.
  if (!(lightFlags_ & TYPE_MASK)) lightFlags_ |= TYPE_DISTANT;
}

void light_c::setType(uint32_t _type) {
  lightFlags_ = (lightFlags_ & ~TYPE_MASK) | (_type & TYPE_MASK);
  applyPriority();
}

color_c light_c::getCompleteColor() const { return scaled(color_, intensity_); }

color_c light_c::getDiffuseColor() const { return isAffectingDiffuse() ? getCompleteColor() : color_c(0, 0, 0); }

color_c light_c::getSpecularColor() const { return isAffectingSpecular() ? getCompleteColor() : color_c(0, 0, 0); }

void light_c::getIntensityFalloff(bool& _enabled, bool& _squared) const {
  const bool distant = lightFlags_ & TYPE_DISTANT;
  // A distant light may still carry falloff bits; they are ignored here and count again once the
  // type changes.
  _enabled = !distant && (lightFlags_ & (FALLOFF_LINEAR | FALLOFF_SQUARED));
  _squared = !distant && (lightFlags_ & FALLOFF_SQUARED);
}

void light_c::setIntensityFalloff(bool _enabled, bool _squared) {
  lightFlags_ &= ~(FALLOFF_LINEAR | FALLOFF_SQUARED);
  // A request on a distant light is dropped, not remembered, so set the type before the falloff.
  if (!(lightFlags_ & TYPE_DISTANT) && _enabled) lightFlags_ |= _squared ? FALLOFF_SQUARED : FALLOFF_LINEAR;
}

void light_c::setFalloffNominalDistance(float _distance) { falloffDistance_ = std::max(_distance, 0.0f); }

float light_c::getFalloffRange() const {
  bool enabled, squared;
  getIntensityFalloff(enabled, squared);
  if (!enabled) return unlimitedRange;
  // A nominal distance of 10 reaches 50 with squared falloff and 250 with linear.
  return squared ? 5.0f * falloffDistance_ : 25.0f * falloffDistance_;
}

void light_c::setConeAngles(float _inner, float _outer) {
  // The outer angle must be settled first because it bounds the inner one: inner 2 with outer 1
  // stores 1 for both.
  outerCone_ = std::min(std::max(_outer, 0.0f), pi);
  innerCone_ = std::min(std::max(_inner, 0.0f), outerCone_);
}

void light_c::setShadowIntensity(float _intensity) { shadowIntensity_ = std::max(_intensity, 0.0f); }

float* light_c::getChannelMember(int _channel) {
  switch (_channel) {
    case channel_light_r: return &color_.r;
    case channel_light_g: return &color_.g;
    case channel_light_b: return &color_.b;
    case channel_light_intensity: return &intensity_;
    default: return projector_c::getChannelMember(_channel);
  }
}

void light_c::write(ofs_file_c& _out, int _version) const {
  // This is the version word that read takes before the base fields.
  _out << int32_t(0);
  projector_c::write(_out, _version);
  _out << color_ << intensity_ << falloffDistance_ << innerCone_ << outerCone_;
  _out << shadowColor_ << shadowIntensity_ << lightFlags_;
}

void light_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  projector_c::read(_in, version);
  _in >> color_ >> intensity_ >> falloffDistance_ >> innerCone_ >> outerCone_;
  _in >> shadowColor_ >> shadowIntensity_ >> lightFlags_;
  // Stored flags may name several types: the usual priority picks one.
  applyPriority();
}
