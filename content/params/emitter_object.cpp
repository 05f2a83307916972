/*
 * Keeps the settings of a particle emitter and hands them to an emitter_c in the scene graph. The
 * settings come in by two ways: serialize moves them through tagged chunks, and exchangeParameters
 * swaps them with a parameter list. Both end in rebuild once new values have been taken over, and
 * rebuild pushes the whole set to the existing emitter. Animation takes a shorter path, since
 * applyChannel passes on just the dissolve. sceneObject_ is the link between these steps, so it
 * has to be set before rebuild can have an effect.
 */
#include "content/params/emitter_object.h"

#include "content/params/chunk_values.h"
#include "content/params/parameter_exchange.h"
#include "foundation/script/script_number.h"
#include "scene/animation.h"
#include "scene/controller.h"
#include "scene/emitter.h"

// The position of a text is the value stored in shape, and rebuild tests the same numbers: 0 disc,
// 1 circle, 2 sphere. Reordering the texts would change the meaning of saved files. The null entry
// ends the list, as the array is passed on without a length.
const char* const EMITTER_SHAPE_ITEMS[] = {"DISC", "CIRCLE", "SPHERE", nullptr};

namespace {

// Filter for exportChannels. The range test relies on the position and rotation channels having
// consecutive numbers; the scale channels lie outside it, and the dissolve has to be named
// separately because its number is not in the range.
bool isExportedEmitterChannel(int _channel) {
  return (_channel >= channel_position_x && _channel <= channel_bank) || _channel == channel_dissolve;
}

const float TWO_PI = 6.2831855f;

}  // namespace

emitter_object_c::emitter_object_c(renderer_c* _context) : parameter_object_c(_context) {}

// The index is a place in the channel list, not a channel number, so the envelope is asked which
// channel it drives. After the base call the value is taken from the dissolve member, which
// createChannels bound to the channel.
void emitter_object_c::applyChannel(int _index) {
  parameter_object_c::applyChannel(_index);
  parameter_channel_s* channel = getChannel(_index);
  if (!channel || channel->envelope->getChannel() != channel_dissolve) return;
  // dynamic_cast turns a null sceneObject_ into null, so an object that has no scene node yet
  // passes through here without effect.
  if (auto* node = dynamic_cast<null_object_c*>(sceneObject_)) node->setDissolve(dissolve);
}

parameter_object_c* emitter_object_c::clone() {
  // The unique_ptr deletes the half-made copy if clonePlacementTo throws; release then hands the
  // finished object to the caller, who has to delete it.
  std::unique_ptr<emitter_object_c> copy(new emitter_object_c(context_));
  clonePlacementTo(*copy);
  return copy.release();
}

void emitter_object_c::createChannels() {
  parameter_object_c::createChannels();
  addChannel(".Dissolve", channel_dissolve, &dissolve);
}

void emitter_object_c::exportChannels(animation_c* _target) { exportChannelsIf(_target, isExportedEmitterChannel); }

// One list of calls serves both directions, with the stream's mode deciding whether a member is
// written or read. A new setting therefore needs one line here with a tag of its own.
void emitter_object_c::serialize(CChunkSaver& _stream, aggregate_c* _scene, renderer_c* _context) {
  parameter_object_c::serialize(_stream, _scene, _context);
  chunkValue(_stream, "paco", particleCount);
  chunkValue(_stream, "expl", explosion);
  chunkValue(_stream, "erfr", eruptionFrequency);
  chunkValue(_stream, "addi", additive);
  chunkValue(_stream, "pasS", sizeStart);
  chunkValue(_stream, "pasE", sizeEnd);
  chunkValue(_stream, "pacS", colorStart);
  chunkValue(_stream, "pacE", colorEnd);
  chunkValue(_stream, "vemi", velocityMin);
  chunkValue(_stream, "vemx", velocityMax);
  chunkValue(_stream, "anmi", angleMin);
  chunkValue(_stream, "anmx", angleMax);
  chunkValue(_stream, "radi", emissionRadius);
  chunkValue(_stream, "limi", lifetimeMin);
  chunkValue(_stream, "limx", lifetimeMax);
  chunkValue(_stream, "grav", gravity);
  chunkValue(_stream, "txtr", texture);
  chunkValue(_stream, "diss", dissolve);
  chunkValue(_stream, "dete", depthTest);
  chunkValue(_stream, "camf", facingCamera);
  chunkValue(_stream, "cosy", localSystem);
  chunkValue(_stream, "seTa", selfTargeting);
  chunkValue(_stream, "paRo", particleRotation);
  chunkValue(_stream, "miSp", minimumSpin);
  chunkValue(_stream, "maSp", maximumSpin);
  chunkValue(_stream, "paTS", transparencyStart);
  chunkValue(_stream, "paTE", transparencyEnd);
  chunkValue(_stream, "geTy", shape);

  if (_stream.getMode() != CChunkSaver::chunk_read) return;
  auto* emitter = new emitter_c(name_.c_str());
  // The emitter must be installed before rebuild runs, because rebuild finds it through
  // sceneObject_ and returns early without it.
  setSceneObject(emitter);
  placeSceneObject(*emitter);
  rebuild();
}

void emitter_object_c::exchangeParameters(parameter_list_c& _list, bool _apply) {
  // When collecting, the list starts empty and is filled below. When applying, it holds the values
  // to be taken over, so clearing it would lose them.
  if (!_apply) _list.clear();
  exchangePlacement(_list, _apply, false);
  exchangeDegrees(_list, "Particle Rotation#R", particleRotation, _apply);
  exchangeDegrees(_list, "Minimum spin#R", minimumSpin, _apply);
  exchangeDegrees(_list, "Maximum spin#R", maximumSpin, _apply);
  exchangeBool(_list, "Switch to local system", localSystem, _apply);
  exchangeBool(_list, "Facing camera", facingCamera, _apply);
  exchangeBool(_list, "Depth Test", depthTest, _apply);
  exchangeBool(_list, "Affected by fog", affectedByFog, _apply);
  exchangeFloat(_list, "Dissolve", dissolve, _apply, 0.0f, 1.0f);
  exchangeBool(_list, "Self targeting", selfTargeting, _apply);
  exchangeFloat(_list, "Particles count", particleCount, _apply, 0.0f, 200.0f);
  exchangeEnum(_list, "Type", shape, _apply, EMITTER_SHAPE_ITEMS);
  exchangeBool(_list, "Explosion emitter", explosion, _apply);
  exchangeFloat(_list, "Eruption frequency", eruptionFrequency, _apply, 0.0f, 100.0f);
  exchangeBool(_list, "Additivity", additive, _apply);
  exchangeFloat(_list, "Particle size start", sizeStart, _apply, 0.0f, 1000.0f);
  exchangeFloat(_list, "Particle size end", sizeEnd, _apply, 0.0f, 1000.0f);
  exchangeColor(_list, "Particle color start", colorStart, _apply);
  exchangeColor(_list, "Particle color end", colorEnd, _apply);
  exchangeFloat(_list, "Particle transparency start", transparencyStart, _apply, 0.0f, 1.0f);
  exchangeFloat(_list, "Particle transparency end", transparencyEnd, _apply, 0.0f, 1.0f);
  exchangeFloat(_list, "Velocity min", velocityMin, _apply, 0.0f, 100.0f);
  exchangeFloat(_list, "Velocity max", velocityMax, _apply, 0.0f, 100.0f);
  exchangeFloat(_list, "Angle min", angleMin, _apply, 0.0f, TWO_PI);
  exchangeFloat(_list, "Angle max", angleMax, _apply, 0.0f, TWO_PI);
  exchangeFloat(_list, "Emission radius", emissionRadius, _apply, 0.0f, 100.0f);
  exchangeFloat(_list, "Lifetime min", lifetimeMin, _apply, 0.0f, 10.0f);
  exchangeFloat(_list, "Lifetime max", lifetimeMax, _apply, 0.0f, 10.0f);
  exchangeVector(_list, "Gravity", gravity, _apply);
  exchangeFile(_list, "Texture", texture, _apply);
  // Runs after the last exchange, so the emitter receives the complete new set in one go.
  if (_apply) rebuild();
}

uint32_t emitter_object_c::roundedParticleCount() const {
  // Truncation of NaN or of a count beyond the int32 range gives INT32_MIN: no particles rather
  // than billions of them.
  const int32_t count = scriptTruncate(double(particleCount) + 0.5);
  // Examples: 10.4 becomes 10.9 and gives 10, 10.5 becomes 11.0 and gives 11, and -3 becomes -2.5,
  // truncates to -2 and gives 0. The sign test must come before the cast, which would turn
  // INT32_MIN into 2147483648.
  return count > 0 ? static_cast<uint32_t>(count) : 0u;
}

// Changes the existing emitter in place, so the node keeps its identity and its position in the
// scene graph. Without an emitter_c it does nothing, and the settings wait in the members for the
// next call.
void emitter_object_c::rebuild() {
  auto* emitter = dynamic_cast<emitter_c*>(sceneObject_);
  if (!emitter) return;
  emitter->setParticleCount(roundedParticleCount());
  emitter->setMode(explosion ? EMITTER_EXPLOSION : EMITTER_ERUPTION);
  // A shape other than 1 or 2 ends as a disc, so an unexpected number from a file, such as 7,
  // still gives a valid type.
  emitter->setType(shape == 2 ? EMITTER_SPHERE : shape == 1 ? EMITTER_CIRCLE : EMITTER_DISC);
  emitter->setEruptionFrequency(eruptionFrequency);
  emitter->setAdditivity(additive);
  emitter->setParticleSize(sizeStart, sizeEnd);
  emitter->setParticleColor(colorStart, colorEnd);
  emitter->setParticleOpacity(transparencyStart, transparencyEnd);
  emitter->setVelocity(velocityMin, velocityMax);
  emitter->setAngle(angleMin, angleMax);
  emitter->setEmissionRadius(emissionRadius);
  emitter->setLifetime(lifetimeMin, lifetimeMax);
  emitter->setGravity(gravity);
  emitter->setDissolve(dissolve);
  emitter->enableAffectionByFog(affectedByFog);
  emitter->enableDepthTest(depthTest);
  emitter->setCoordinateSystem(localSystem ? EMITTER_LOCAL : EMITTER_WORLD);
  emitter->enablePathAlign(selfTargeting);
  emitter->setParticleRotation(hpb_c(particleRotation.x, particleRotation.y, particleRotation.z));
  emitter->setSpin(minimumSpin, maximumSpin);
  if (!texture.empty()) emitter->setColorMap(texture.c_str());
  emitter->enableCameraFacing(facingCamera);
}
