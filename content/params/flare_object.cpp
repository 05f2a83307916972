/*
 * Keeps the settings of a lens flare, moves them through chunks and parameter lists, and builds a
 * flare_c from them. Unlike an object that updates its node in place, rebuild makes a new flare
 * each time and puts it into the group of the old one, so pointers to the previous flare must not
 * be kept across a call. The generator description travels beside the settings: one visitor
 * function lists its values, and both saving and parameter exchange walk that list. Animated
 * intensity and dissolve bypass rebuild and go straight to the existing node.
 */
#include "content/params/flare_object.h"

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "scene/aggregate.h"
#include "scene/animation.h"
#include "scene/controller.h"
#include "scene/sprite.h"

namespace {

// Filter for exportChannels. The range runs from the first position channel to the last scale
// channel and depends on their numbers being consecutive; intensity and dissolve lie outside it
// and are named one by one.
bool isExportedFlareChannel(int _channel) {
  return (_channel >= channel_position_x && _channel <= channel_scale_z) || _channel == channel_flare_intensity ||
         _channel == channel_dissolve;
}

// Hands every value of the description to _visit with its display name and range, in order.
template <class D, class V>
void visitDescription(D& _d, V&& _visit) {
  // The order of these calls is part of the file format, because serialize numbers the values as
  // they come: "Color" is 0000, "Flare Rotation" 0015 and "Streak brightness" 0027. A value
  // inserted in the middle would shift the tags after it, so a new one belongs at the end. Colours
  // have no range, and their two zeros merely fill the common signature.
  _visit("Color", _d.color, 0.0f, 0.0f);
  _visit("Brightness", _d.brightness, 0.0f, 1.0f);
  _visit("Size", _d.size, 0.0f, 5.0f);
  _visit("Glow color", _d.glowColor, 0.0f, 0.0f);
  _visit("Glow size", _d.glowSize, 0.0f, 5.0f);
  _visit("Glow power", _d.glowPower, 0.0f, 10.0f);
  _visit("Dot color", _d.dotColor, 0.0f, 0.0f);
  _visit("Dot size", _d.dotSize, 0.0f, 1.0f);
  _visit("Dot power", _d.dotPower, 0.0f, 10.0f);
  _visit("Ring color", _d.ringColor, 0.0f, 0.0f);
  _visit("Ring size", _d.ringSize, 0.0f, 1.0f);
  _visit("Ring thickness", _d.ringThickness, 0.0f, 0.5f);
  _visit("Disc color", _d.discColor, 0.0f, 0.0f);
  _visit("Disc size", _d.discSize, 0.0f, 2.0f);
  _visit("Disc rim", _d.discRim, 0.0f, 1.0f);
  _visit("Flare Rotation", _d.rotation, 0.0f, 6.2831802f);
  _visit("Primary rays", _d.primaryRays, 0.0f, 30.0f);
  _visit("Primary ray size", _d.primaryRaySize, 0.0f, 2.0f);
  _visit("Primary ray thickness", _d.primaryRayThickness, 0.0f, 0.5f);
  _visit("Primary ray brightness", _d.primaryRayBrightness, 0.0f, 1.0f);
  _visit("Secondary rays", _d.secondaryRays, 0.0f, 30.0f);
  _visit("Secondary ray size", _d.secondaryRaySize, 0.0f, 2.0f);
  _visit("Secondary ray thickness", _d.secondaryRayThickness, 0.0f, 0.5f);
  _visit("Secondary ray brightness", _d.secondaryRayBrightness, 0.0f, 1.0f);
  _visit("Streaks", _d.streaks, 0.0f, 30.0f);
  _visit("Streak size", _d.streakSize, 0.0f, 5.0f);
  _visit("Streak thickness", _d.streakThickness, 0.0f, 1.0f);
  _visit("Streak brightness", _d.streakBrightness, 0.0f, 1.0f);
}

struct description_exchange_s {
  parameter_list_c& list;
  bool apply;
  void operator()(const char* _name, color_c& _value, float, float) { exchangeColor(list, _name, _value, apply); }
  void operator()(const char* _name, float& _value, float _min, float _max) {
    exchangeFloat(list, _name, _value, apply, _min, _max);
  }
  void operator()(const char* _name, int32_t& _value, float _min, float _max) {
    exchangeInt(list, _name, _value, apply, static_cast<int32_t>(_min), static_cast<int32_t>(_max));
  }
};

}  // namespace

void flare_description_s::serialize(CChunkSaver& _stream) {
  // Counting restarts at zero with each call, so reading and writing arrive at the same tag for
  // the same value. The display name and range are ignored here, which means a parameter can be
  // renamed without touching saved files.
  int index = 0;
  visitDescription(*this, [&](const char*, auto& _value, float, float) {
    const string_c tag = formatString("%04d", index++);
    chunkValue(_stream, tag.c_str(), _value);
  });
}

void flare_description_s::exchangeParameters(parameter_list_c& _list, bool _apply) {
  visitDescription(*this, description_exchange_s{_list, _apply});
}

flare_object_c::flare_object_c(renderer_c* _context) : parameter_object_c(_context) {}

// The envelope tells which channel the index stands for. The node then gets the value from the
// bound member, through a setter of null_object_c for the dissolve and of flare_c for the
// intensity, hence the two different casts.
void flare_object_c::applyChannel(int _index) {
  parameter_object_c::applyChannel(_index);
  parameter_channel_s* channel = getChannel(_index);
  if (!channel || !sceneObject_) return;
  const int id = channel->envelope->getChannel();
  if (id == channel_dissolve) {
    if (auto* node = dynamic_cast<null_object_c*>(sceneObject_)) node->setDissolve(dissolve);
  } else if (id == channel_flare_intensity) {
    if (auto* flare = dynamic_cast<flare_c*>(sceneObject_)) flare->setIntensity(intensity);
  }
}

parameter_object_c* flare_object_c::clone() {
  // Owned by the unique_ptr until the placement is copied, so an exception in between leaks
  // nothing; after release the caller owns the clone.
  std::unique_ptr<flare_object_c> copy(new flare_object_c(context_));
  clonePlacementTo(*copy);
  return copy.release();
}

void flare_object_c::createChannels() {
  parameter_object_c::createChannels();
  addChannel(".Intensity", channel_flare_intensity, &intensity);
  addChannel(".Dissolve", channel_dissolve, &dissolve);
}

void flare_object_c::exportChannels(animation_c* _target) { exportChannelsIf(_target, isExportedFlareChannel); }

void flare_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) {
  parameter_object_c::serialize(_stream, _scene, _context);
  chunkValue(_stream, "addi", additive);
  chunkValue(_stream, "alTh", alphaThreshold);
  chunkValue(_stream, "afBF", affectedByFog);
  chunkValue(_stream, "txtr", texture);
  chunkValue(_stream, "faOS", fadeOffScreen);
  chunkValue(_stream, "faWD", fadeWithDistance);
  chunkValue(_stream, "faIF", fadeInFog);
  chunkValue(_stream, "faBO", fadeBehindObjects);
  chunkValue(_stream, "glBO", glowBehindObjects);
  chunkValue(_stream, "noDi", nominalDistance);
  chunkValue(_stream, "diFa", distortionFactor);
  chunkValue(_stream, "inte", intensity);
  chunkValue(_stream, "diss", dissolve);
  chunkValue(_stream, "geTe", generateTexture);
  chunkValue(_stream, "teSi", textureSize);
  chunkValue(_stream, "liWO", linkWithOthers);
  chunkValue(_stream, "seOF", inLinkOffset);
  chunkValue(_stream, "fiIL", firstInLink);
  // The description sits in a chunk of its own, which keeps its numbered tags apart from the named
  // ones above. If the chunk cannot be begun, the description keeps the values it had.
  if (_stream.beginChunk("flDe")) description.serialize(_stream);
  _stream.endChunk();

  if (_stream.getMode() != CChunkSaver::chunk_read) return;
  // Has to come before rebuild, which hands glowBehindObjects to the flare's depth test.
  if (fadeBehindObjects) glowBehindObjects = true;
  // This flare gives rebuild something to replace: rebuild returns at once while sceneObject_ is
  // null, so without it a freshly read object would stay without a flare.
  auto* flare = new flare_c(name_.c_str());
  setSceneObject(flare);
  placeSceneObject(*flare);
  rebuild();
}

void flare_object_c::exchangeParameters(parameter_list_c& _list, bool _apply) {
  // Clearing is for collecting only; when applying, the list carries the incoming values.
  if (!_apply) _list.clear();
  exchangePlacement(_list, _apply, true);
  exchangeFloat(_list, "Alpha Threshold", alphaThreshold, _apply, 0.0f, 1.0f);
  exchangeBool(_list, "Fade Off Screen", fadeOffScreen, _apply);
  exchangeBool(_list, "Fade With Distance", fadeWithDistance, _apply);
  exchangeBool(_list, "Fade In Fog", fadeInFog, _apply);
  exchangeBool(_list, "Glow Behind Objects", glowBehindObjects, _apply);
  exchangeFloat(_list, "Nominal Distance", nominalDistance, _apply, 0.0f, 50.0f);
  exchangeBool(_list, "Link With Others", linkWithOthers, _apply);
  exchangeBool(_list, "First In Link", firstInLink, _apply);
  exchangeFloat(_list, "In Link Offset", inLinkOffset, _apply, -1.0f, 1.0f);
  exchangeFloat(_list, "Distortion Factor", distortionFactor, _apply, 0.0f, 1.0f);
  exchangeFloat(_list, "Intensity", intensity, _apply, 0.0f, 1.0f);
  exchangeFloat(_list, "Dissolve", dissolve, _apply, 0.0f, 1.0f);
  exchangeBool(_list, "Generate Texture", generateTexture, _apply);
  exchangeInt(_list, "Texture Size", textureSize, _apply, 0, 512);
  exchangeFile(_list, "Texture", texture, _apply);
  // The description's parameters follow the flare's own in both directions, and rebuild waits
  // until they too have been exchanged.
  description.exchangeParameters(_list, _apply);
  if (_apply) rebuild();
}

void flare_object_c::rebuild() {
  if (!sceneObject_) return;
  // The group must be asked for before setSceneObject puts the new flare in the old one's place,
  // as afterwards the old owner could no longer be found through sceneObject_. It is null for a
  // flare that belongs to no aggregate, and the new one then stays outside as well.
  aggregate_c* group = sceneObject_->getOwner();
  auto* flare = new flare_c(name_.c_str());
  setSceneObject(flare);
  placeSceneObject(*flare);
  if (group) group->addObject(flare);

  flare->setAlphaThreshold(alphaThreshold);
  flare->enableFadingOffScreen(fadeOffScreen);
  flare->enableFadingWithDistance(fadeWithDistance);
  flare->enableDepthTest(glowBehindObjects);
  flare->setNominalDistance(nominalDistance);
  flare->setIntensity(intensity);
  flare->setDissolve(dissolve);
  flare->setSecondaryOffset(inLinkOffset);
  // The flare is new, so with an empty name no colour map is set here at all.
  if (!texture.empty()) flare->setColorMap(texture.c_str());
}
