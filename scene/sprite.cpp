/*
 * Provides a node that owns one colour map and enters itself in a render layer, and a flare built
 * on it whose brightness and size follow from its position in the camera's view. During collection
 * a flare works out its brightness once, places and dissolves its secondary flares from it, lets
 * them collect themselves, then appends itself. The secondaries sit in a group made on first use,
 * cloned or read from a stream, with the flare as its keeper. Deletion has to tell apart what the
 * node owns from what the stream's table still owns.
 */
#include "scene/sprite.h"

#include "render/render_layers.h"
#include "scene/aggregate.h"
#include "scene/held_map.h"
#include "scene/projector.h"
#include "scene/stream_claims.h"

namespace {

const int layerTransparent = 7;

// Clears every bit, then sets _flags: the flag word of a new node.
void resetFlags(null_object_c& _node, uint32_t _flags)
{
  _node.setFlags(~_flags, false);
  _node.setFlags(_flags, true);
}

}  // namespace

// --- sprite_c

sprite_c::sprite_c(const char* _name) : null_object_c(_name) { resetFlags(*this, SPRITE_DEFAULT_FLAGS); }

sprite_c::sprite_c(const sprite_c& _other) : null_object_c(_other), alphaThreshold_(_other.alphaThreshold_)
{
  // The copy gets a map of its own, marked attached, so that each sprite's destructor deletes a
  // different object.
  if (_other.colorMap_) {
    colorMap_ = _other.colorMap_->clone();
    colorMap_->setAttached(true);
  }
}

sprite_c::~sprite_c() { deleteAttached(colorMap_); }

map_c* sprite_c::setColorMap(map_c* _map) { return setClampedMap(colorMap_, _map); }

map_c* sprite_c::setColorMap(const char* _fileName) { return setColorMap(newStillMap(_fileName)); }

void sprite_c::flush()
{
  null_object_c::flush();
  if (colorMap_) colorMap_->uploadResources();
}

void sprite_c::uploadResources()
{
  if (colorMap_) colorMap_->uploadResources();
}

void sprite_c::freeResources()
{
  if (colorMap_) colorMap_->freeResources();
}

const aa_box_c& sprite_c::getBoundingBox()
{
  // One constant box serves every sprite, whatever its map, and the returned reference stays good
  // after the node is gone.
  static const aa_box_c square(vec3_c(-SPRITE_BOUND, -SPRITE_BOUND, -SPRITE_BOUND),
                               vec3_c(SPRITE_BOUND, SPRITE_BOUND, SPRITE_BOUND));
  return square;
}

void sprite_c::collectRenderItems(entity_c* _camera, const vec4_c*, const render_options_c* _options,
                                  render_layers_c& _layers)
{
  // The dissolve is needed before the layer can be chosen, since both it and the flags decide.
  // Without options its scale is 1.
  const float dissolve = getCompleteDissolve(_camera, _options ? _options->dissolveScale : 1.0f);
  _layers.append(spriteLayer(getRenderFlags(), dissolve), this);
}

void sprite_c::dropStreamLinks()
{
  null_object_c::dropStreamLinks();
  // Let go without deletion, so that the destructor finds null instead of a map the stream's table
  // deletes.
  colorMap_ = nullptr;
}

void sprite_c::write(ofs_file_c& _out, int _version) const
{
  // A version number for this class's own part of the stream; read takes it back before anything
  // else.
  _out << int32_t(0);
  null_object_c::write(_out, _version);
  writeObject(_out, colorMap_);
  _out << alphaThreshold_;
}

void sprite_c::read(ifs_file_c& _in, int _version)
{
  int32_t version;
  _in >> version;
  null_object_c::read(_in, version);
  deleteAttached(colorMap_);
  colorMap_ = readHeldMapReference(_in);
  float threshold = 0.0f;
  _in >> threshold;
  setAlphaThreshold(threshold);
}

// --- flare_c

flare_c::flare_c(const char* _name) : sprite_c(_name) { resetFlags(*this, FLARE_DEFAULT_FLAGS); }

flare_c::flare_c(const flare_c& _other)
    : sprite_c(_other),
      intensity_(_other.intensity_),
      nominalDistance_(_other.nominalDistance_),
      secondaries_(_other.secondaries_ ? _other.secondaries_->clone() : nullptr),
      secondaryOffset_(_other.secondaryOffset_)
{
  // The cloned group must name the copy as its keeper, not the flare it was cloned from.
  if (secondaries_) secondaries_->setKeeper(this);
}

flare_c::~flare_c()
{
  releaseStreamObject(secondaries_);
  delete secondaries_;
}

int flare_c::countSecondaries() const { return secondaries_ ? secondaries_->countObjects() : 0; }

null_object_c* flare_c::getSecondary(int _index) const { return secondaries_ ? secondaries_->getObject(_index) : nullptr; }

flare_c* flare_c::addSecondary(flare_c* _flare)
{
  // The group is made on the first call and takes the flare's name. If addObject then refuses the
  // flare, the empty group stays and countSecondaries still gives 0.
  if (!secondaries_) {
    secondaries_ = new aggregate_c(getName().c_str());
    secondaries_->setKeeper(this);
  }
  return secondaries_->addObject(_flare) ? _flare : nullptr;
}

flare_c* flare_c::removeSecondary(flare_c* _flare)
{
  return secondaries_ && secondaries_->removeObject(_flare) ? _flare : nullptr;
}

void flare_c::flush()
{
  sprite_c::flush();
  if (secondaries_) secondaries_->flush();
}

void flare_c::uploadResources()
{
  sprite_c::uploadResources();
  if (secondaries_) secondaries_->uploadResources();
}

void flare_c::freeResources()
{
  sprite_c::freeResources();
  if (secondaries_) secondaries_->freeResources();
}

float* flare_c::getChannelMember(int _channel)
{
  return _channel == channel_flare_intensity ? &intensity_ : sprite_c::getChannelMember(_channel);
}

int flare_c::findChannel(const float* _member)
{
  // Equal bounds search a range of one channel; when the member is not the intensity, the sprite's
  // own channels are tried.
  const int intensity = searchChannels(_member, channel_flare_intensity, channel_flare_intensity);
  return intensity != channel_none ? intensity : sprite_c::findChannel(_member);
}

vec3_c flare_c::getViewPosition(entity_c* _camera)
{
  if (!_camera) return vec3_c(0.0f, 0.0f, 0.0f);
  return flareViewPosition(getWorldTransformation(), _camera->getInverseWorldTransformation());
}

namespace {

projection_c projectionOf(entity_c* _camera)
{
  // dynamic_cast gives null both for a null camera and for an entity that is no projector; either
  // one gets a default projection.
  const projector_c* projector = dynamic_cast<const projector_c*>(_camera);
  return projector ? projector->getProjection() : projection_c();
}

}  // namespace

float flare_c::getBrightness(entity_c* _camera)
{
  if (!_camera) return 0.0f;
  return flareBrightness(getViewPosition(_camera), projectionOf(_camera), intensity_, getRenderFlags());
}

float flare_c::getCurrentSize(entity_c* _camera)
{
  if (!_camera) return 0.0f;
  return flareCurrentSize(getViewPosition(_camera), projectionOf(_camera), intensity_, nominalDistance_,
                          getRenderFlags());
}

void flare_c::collectRenderItems(entity_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options,
                                 render_layers_c& _layers)
{
  if (!_camera) return;
  const vec3_c view = getViewPosition(_camera);
  const float b = flareBrightness(view, projectionOf(_camera), intensity_, getRenderFlags());
  // A flare of zero brightness returns before its secondaries are handled, so they are left out
  // too and keep their last position and dissolve.
  if (b == 0.0f) return;
  collectSecondaries(_camera, _clipPlane, b, view, _options, _layers);
  _layers.append(layerTransparent, this);
}

void flare_c::collectSecondaries(entity_c* _camera, const vec4_c* _clipPlane, float _brightness, const vec3_c& _view,
                                 const render_options_c* _options, render_layers_c& _layers)
{
  if (!secondaries_) return;
  const float dissolve = secondaryDissolve(getCompleteDissolve(_camera, _options ? _options->dissolveScale : 1.0f),
                                           _brightness);
  for (int k = 0; k < secondaries_->countObjects(); ++k) {
    // A group read from a stream may hold other nodes than flares, which addSecondary would not
    // accept; they are skipped.
    flare_c* s = dynamic_cast<flare_c*>(secondaries_->getObject(k));
    if (!s) continue;
    // Time, translation and dissolve are overwritten on each collection, so values set on a
    // secondary from outside do not last. Its offset is what places it.
    s->setTime(getTime());
    vec3_c world;
    // The position is worked out in the camera's space from the primary's view position, then
    // taken through the camera's world transformation for setTranslation.
    world.setProduct(secondaryViewPosition(_view, s->secondaryOffset_), _camera->getWorldTransformation());
    s->setTranslation(world);
    s->setDissolve(dissolve);
    // This runs the secondary's own brightness test, and it collects any secondaries of its own in
    // turn.
    s->collectRenderItems(_camera, _clipPlane, _options, _layers);
  }
}

void flare_c::dropStreamLinks()
{
  sprite_c::dropStreamLinks();
  // A group read from the stream belongs to the stream's table; one made since is the flare's.
  if (secondaries_) secondaries_->setKeeper(nullptr);
  if (!releaseStreamObject(secondaries_)) delete secondaries_;
  secondaries_ = nullptr;
}

void flare_c::checkStreamLinks() const
{
  sprite_c::checkStreamLinks();
  // A group that sits in another group as well would be deleted twice.
  if (secondaries_ && secondaries_->getOwner()) throw stream_error_c(streamClaimError);
}

void flare_c::write(ofs_file_c& _out, int _version) const
{
  _out << int32_t(0);
  sprite_c::write(_out, _version);
  _out << intensity_ << nominalDistance_;
  writeObject(_out, secondaries_);
  _out << secondaryOffset_;
}

void flare_c::read(ifs_file_c& _in, int _version)
{
  int32_t version;
  _in >> version;
  sprite_c::read(_in, version);
  float distance = 1.0f;
  _in >> intensity_ >> distance;
  setNominalDistance(distance);
  releaseStreamObject(secondaries_);
  delete secondaries_;
  secondaries_ = readObjectAs<aggregate_c>(_in);
  if (!claimStreamObject(secondaries_)) {
    // A refused claim means the group is not this flare's to delete, so the pointer is cleared
    // before the throw to keep the destructor away from it.
    secondaries_ = nullptr;
    throw stream_error_c(streamClaimError);
  }
  if (secondaries_) secondaries_->setKeeper(this);
  _in >> secondaryOffset_;
}
