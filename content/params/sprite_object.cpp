/*
 * Keeps the settings of one billboard in plain fields and pushes them to a sprite_c of the scene
 * graph. A stream or a parameter list fills the fields, and rebuild then applies them all to the
 * sprite. Animation takes a shorter way: a channel drives the dissolve field and applyChannel
 * passes on that one value. Until a sprite has been set as the scene object, rebuild does nothing.
 */
#include "content/params/sprite_object.h"

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "scene/animation.h"
#include "scene/controller.h"
#include "scene/sprite.h"

namespace {

// The range test relies on the ids from position x to scale z being consecutive; dissolve lies
// outside it and is tested by itself.
bool isExportedSpriteChannel(int _channel) {
  return (_channel >= channel_position_x && _channel <= channel_scale_z) || _channel == channel_dissolve;
}

}  // namespace

sprite_object_c::sprite_object_c(renderer_c* _context) : parameter_object_c(_context) {}

// The base class handles placement channels first. An index past the end gives a null channel and
// ends here.
void sprite_object_c::applyChannel(int _index) {
  parameter_object_c::applyChannel(_index);
  parameter_channel_s* channel = getChannel(_index);
  if (!channel || channel->envelope->getChannel() != channel_dissolve) return;
  if (auto* node = dynamic_cast<null_object_c*>(sceneObject_)) node->setDissolve(dissolve);
}

parameter_object_c* sprite_object_c::clone() {
  std::unique_ptr<sprite_object_c> copy(new sprite_object_c(context_));
  clonePlacementTo(*copy);
  return copy.release();
}

void sprite_object_c::createChannels() {
  parameter_object_c::createChannels();
  addChannel(".Dissolve", channel_dissolve, &dissolve);
}

void sprite_object_c::exportChannels(animation_c* _target) { exportChannelsIf(_target, isExportedSpriteChannel); }

void sprite_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) {
  parameter_object_c::serialize(_stream, _scene, _context);
  chunkValue(_stream, "addi", additive);
  chunkValue(_stream, "alTh", alphaThreshold);
  chunkValue(_stream, "txtr", texture);
  chunkValue(_stream, "dete", depthTest);
  chunkValue(_stream, "diss", dissolve);
  chunkValue(_stream, "camf", facingCamera);
  chunkValue(_stream, "albl", alphaBlending);

  // Writing stops here. On reading, the base call has already filled in the name and placement
  // that the new sprite takes. It is handed to setSceneObject first, which deletes the old sprite
  // and gives rebuild its target.
  if (_stream.getMode() != CChunkSaver::chunk_read) return;
  auto* sprite = new sprite_c(name_.c_str());
  setSceneObject(sprite);
  placeSceneObject(*sprite);
  rebuild();
}

// Describing and applying run through the same calls, so a display name is written once for both
// directions. Dissolve and alpha threshold are offered with the range 0 to 1.
void sprite_object_c::exchangeParameters(parameter_list_c& _list, bool _apply) {
  if (!_apply) _list.clear();
  exchangePlacement(_list, _apply, true);
  exchangeBool(_list, "Affected by fog", affectedByFog, _apply);
  exchangeBool(_list, "Depth Test", depthTest, _apply);
  exchangeFloat(_list, "Dissolve", dissolve, _apply, 0.0f, 1.0f);
  exchangeBool(_list, "Additivity", additive, _apply);
  exchangeBool(_list, "Alpha blending", alphaBlending, _apply);
  exchangeFloat(_list, "Alpha Threshold", alphaThreshold, _apply, 0.0f, 1.0f);
  exchangeBool(_list, "Facing camera", facingCamera, _apply);
  exchangeFile(_list, "Texture", texture, _apply);
  if (_apply) rebuild();
}

void sprite_object_c::rebuild() {
  auto* sprite = dynamic_cast<sprite_c*>(sceneObject_);
  if (!sprite) return;
  sprite->setAdditivity(additive);
  sprite->setAlphaThreshold(alphaThreshold);
  sprite->setDissolve(dissolve);
  sprite->enableDepthTest(depthTest);
  sprite->enableAffectionByFog(affectedByFog);
  sprite->enableCameraFacing(facingCamera);
  sprite->enableAlphaBlending(alphaBlending);
  if (!texture.empty()) sprite->setColorMap(texture.c_str());
}
