/*
 * Holds what parameter objects share: a placement, the scene object that shows it, animation
 * channels and a list of extra parameters. The placement members are the values that channels
 * write and files store; the scene object receives them through applyChannel or placeSceneObject,
 * and saving reads them back from it. Channels point straight at the placement floats, so
 * advancing time writes a member and then pushes the changed group to the scene object. Cloning is
 * left to derived classes, which can build on the two copy helpers at the end.
 */
#include "content/params/parameter_object.h"

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "scene/animation.h"
#include "scene/controller.h"
#include "scene/entity.h"

namespace {

// A range check on the ids, so it depends on their order: any id placed between these two counts
// as a base channel.
bool isBaseChannel(int _channel) { return _channel >= channel_position_x && _channel <= channel_scale_z; }

}  // namespace

// The channel owns its envelope but only borrows the float, which must outlive it.
parameter_channel_s::parameter_channel_s(const string_c& _name, int _channel, float* _member)
    : envelope(new envelope_c(_name.c_str(), _channel)), name(_name), member(_member) {}

parameter_channel_s::~parameter_channel_s() = default;

parameter_object_c::parameter_object_c(renderer_c* _context) : context_(_context) {}

parameter_object_c::~parameter_object_c() {
  channels_.clear();
  delete sceneObject_;
}

void parameter_object_c::applyChannel(int _index) {
  parameter_channel_s* channel = getChannel(_index);
  if (!channel || !sceneObject_) return;
  const int id = channel->envelope->getChannel();
  // The scene object takes position, rotation and scale as whole groups, so a change on one axis
  // sends all three values of its group. Other ids do nothing here.
  if (id >= channel_position_x && id <= channel_position_z) sceneObject_->setTranslation(position_);
  else if (id >= channel_heading && id <= channel_bank) sceneObject_->setRotation(rotation_);
  else if (id >= channel_scale_x && id <= channel_scale_z) sceneObject_->setScale(scale_);
}

// Null means the object cannot be cloned; callers must expect it.
parameter_object_c* parameter_object_c::clone() { return nullptr; }

void parameter_object_c::createChannels() {
  // Calling this again discards the old channels with their keys. Names are built from the
  // object's current name, so that should be set first.
  channels_.clear();
  addChannel(".Position.X", channel_position_x, &position_.x);
  addChannel(".Position.Y", channel_position_y, &position_.y);
  addChannel(".Position.Z", channel_position_z, &position_.z);
  addChannel(".Rotation.H", channel_heading, &rotation_.h);
  addChannel(".Rotation.P", channel_pitch, &rotation_.p);
  addChannel(".Rotation.B", channel_bank, &rotation_.b);
  addChannel(".Scale.X", channel_scale_x, &scale_.x);
  addChannel(".Scale.Y", channel_scale_y, &scale_.y);
  addChannel(".Scale.Z", channel_scale_z, &scale_.z);
}

void parameter_object_c::exportChannels(animation_c* _target) { exportChannelsIf(_target, isBaseChannel); }

void parameter_object_c::exportChannelsIf(animation_c* _target, bool (*_exported)(int)) {
  if (!_target) return;
  for (const auto& channel : channels_) {
    // A channel with fewer than two keys does not animate and is left out, as in advanceTime.
    if (channel->envelope->countKeys() < 2 || !_exported(channel->envelope->getChannel())) continue;
    std::unique_ptr<envelope_c> copy(channel->envelope->clone());
    // The animation owns the copy only if it accepts it; otherwise the smart pointer deletes it.
    if (_target->addController(copy.get())) copy.release();
  }
}

void parameter_object_c::advanceTime(float _dt) {
  localTime_ += _dt;
  for (size_t i = 0; i < channels_.size(); ++i) {
    parameter_channel_s& channel = *channels_[i];
    // Skipping these leaves the member as it was set, instead of resetting it to the value of its
    // single key.
    if (channel.envelope->countKeys() < 2) continue;
    const float value = channel.envelope->getValue(localTime_);
    // Compared before the member is overwritten, so the scene object is touched only when the
    // value really moves.
    const bool changed = value != *channel.member;
    *channel.member = value;
    if (changed) applyChannel(static_cast<int>(i));
  }
}

void parameter_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) {
  // The scene object may have been moved since the members were set, so its placement is the one
  // saved. Reading fills only the members; putting them on the scene object is a separate step.
  if (_stream.getMode() == CChunkSaver::chunk_write && sceneObject_) {
    position_ = sceneObject_->getTranslation();
    rotation_ = sceneObject_->getRotation();
    scale_ = sceneObject_->getScale();
  }
  serializePlacement(_stream);
  if (_stream.beginChunk("prms")) serializeParameterList(parameters_, _stream);
  // Closed even when the chunk was not found, the same pairing the parameter list uses.
  _stream.endChunk();
}

void parameter_object_c::serializePlacement(CChunkSaver& _stream) {
  chunkValue(_stream, "name", name_);
  chunkValue(_stream, "posi", position_);
  chunkValue(_stream, "rota", rotation_);
  chunkValue(_stream, "scal", scale_);
}

void parameter_object_c::exchangeParameters(parameter_list_c& _list, bool _apply) {}

void parameter_object_c::update(entity_c* _camera) {
  // Both counters restart from zero at each update.
  statistics_[0] = 0;
  statistics_[1] = 0;
}

void parameter_object_c::setSceneObject(entity_c* _object) {
  // Setting the same object again must not delete it. Any other pointer, null included, replaces
  // and deletes the old one.
  if (_object == sceneObject_) return;
  delete sceneObject_;
  sceneObject_ = _object;
}

entity_c* parameter_object_c::detachSceneObject() {
  entity_c* object = sceneObject_;
  // Ownership passes to the caller; with the pointer cleared, the destructor no longer deletes the
  // object.
  sceneObject_ = nullptr;
  return object;
}

parameter_channel_s* parameter_object_c::getChannel(int _index) const {
  return _index >= 0 && static_cast<size_t>(_index) < channels_.size() ? channels_[static_cast<size_t>(_index)].get()
                                                                         : nullptr;
}

void parameter_object_c::addChannel(const char* _suffix, int _channel, float* _member) {
  std::unique_ptr<parameter_channel_s> channel(new parameter_channel_s(name_ + _suffix, _channel, _member));
  // The first key holds the member's current value. Until a second key is added, the channel is
  // neither played nor exported.
  channel->envelope->setKey(0, envelope_key_c(*_member, 0.0f, envelope_key_c::tcb));
  channels_.push_back(std::move(channel));
}

void parameter_object_c::placeSceneObject(entity_c& _object) const {
  _object.setTranslation(position_);
  _object.setRotation(rotation_);
  _object.setScale(scale_);
}

void parameter_object_c::copySettingsTo(parameter_object_c& _clone) {
  copyParameterList(parameters_, _clone.parameters_);
  // The settings travel through a temporary list and are matched by name, so a derived class gets
  // them copied just by listing them in exchangeParameters. With the empty base version only the
  // extra parameters are copied.
  parameter_list_c settings;
  exchangeParameters(settings, false);
  _clone.exchangeParameters(settings, true);
}

void parameter_object_c::exchangePlacement(parameter_list_c& _list, bool _apply, bool _scale) {
  exchangeVector(_list, "Position", position_, _apply);
  vec3_c angles(rotation_.h, rotation_.p, rotation_.b);
  exchangeDegrees(_list, "Rotation#R", angles, _apply);
  // Heading, pitch and bank travel as x, y and z. When the values go out to the list, the angles
  // are unchanged and this writes back the same rotation.
  rotation_ = hpb_c(angles.x, angles.y, angles.z);
  if (_scale) exchangeVector(_list, "Scale", scale_, _apply);
}

void parameter_object_c::clonePlacementTo(parameter_object_c& _clone) const {
  // The clone gets its own copy of the scene object, and any it held before is deleted. Without a
  // scene object here, the clone ends up with none.
  _clone.setSceneObject(sceneObject_ ? sceneObject_->clone() : nullptr);
  _clone.position_ = position_;
  _clone.rotation_ = rotation_;
  _clone.scale_ = scale_;
}
