/*
 * Turns a set of emission settings into one particle model, built the first time it is asked for
 * and kept until a setting baked into it changes. Setters store into settings_, then drop the
 * model, flag the bounds dirty, do both or do neither, depending on what the value feeds. Drawing
 * goes through getParticleModel, which rebuilds if needed; in the world system the mesh is then
 * rewritten in place before the node joins the transparent layer. Both dirty states live in the
 * flag word, next to the mode, type and system groups.
 */
#include "scene/emitter.h"

#include <boost/shared_ptr.hpp>

#include "foundation/math/file_stream.h"
#include "render/geometry_source.h"
#include "render/render_layers.h"
#include "scene/held_map.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/stream_claims.h"

namespace {

const int layerTransparent = 7;

// Position, normal (the velocity) and four uv sets.
const vertex_format_c particleFormat(1, 0, 1, 0, 4);

}  // namespace

emitter_c::emitter_c(const char* _name) : null_object_c(_name)
{
  // The qualified calls write the flag word directly, past applyFlags. Clearing it first leaves
  // the defaults as the sole bits set.
  null_object_c::disableFlags(~0u);
  null_object_c::enableFlags(EMITTER_DEFAULT_FLAGS);
}

emitter_c::emitter_c(const emitter_c& _other)
    : null_object_c(_other), bounds_(_other.bounds_), settings_(_other.settings_)
{
  // The copy measures its next step from the source's current time, and the lowest finite float
  // puts its last emission before any finite time.
  settings_.lastTime = _other.settings_.emitterTime;
  settings_.lastEmission = -FLT_MAX;
  // The copy starts with a null model, so a clean bit copied from the source would make
  // getParticleModel return that null as if it were up to date.
  null_object_c::enableFlags(EMITTER_MODEL_DIRTY);
  if (_other.colorMap_) {
    colorMap_ = _other.colorMap_->clone();
    colorMap_->setAttached(true);
  }
}

emitter_c::~emitter_c()
{
  releaseStreamObject(particleModel_);
  delete particleModel_;
  deleteAttached(colorMap_);
}

// The base applies the controllers first; the time it returns is what the settings advance by.
float emitter_c::setTime(float _time) { return settings_.advanceTime(null_object_c::setTime(_time)); }

void emitter_c::dropModel()
{
  releaseStreamObject(particleModel_);
  delete particleModel_;
  particleModel_ = nullptr;
  null_object_c::enableFlags(EMITTER_MODEL_DIRTY);
}

// Passes on just the bits that differ: going from 0110 to 0011 enables 0001 and disables 0100. The
// drop comes last because it sets the model's dirty bit, which the disable call could otherwise
// clear again.
void emitter_c::applyFlags(uint32_t _flags)
{
  const uint32_t old = getRenderFlags();
  null_object_c::enableFlags(_flags & ~old);
  null_object_c::disableFlags(old & ~_flags);
  if (emitterModelChanged(old, _flags)) dropModel();
}

void emitter_c::enableFlags(uint32_t _bits) { applyFlags(enableEmitterFlags(getRenderFlags(), _bits)); }

void emitter_c::disableFlags(uint32_t _bits) { applyFlags(disableEmitterFlags(getRenderFlags(), _bits)); }

void emitter_c::setGroup(uint32_t _mask, uint32_t _value) { applyFlags(setEmitterFlagGroup(getRenderFlags(), _mask, _value)); }

void emitter_c::childChanged()
{
  null_object_c::childChanged();
  null_object_c::enableFlags(EMITTER_BOUNDS_DIRTY);
}

void emitter_c::setParticleCount(uint32_t _n)
{
  // An equal count keeps the built model and its random emission data.
  if (_n == settings_.particleCount) return;
  settings_.particleCount = _n;
  dropModel();
}

void emitter_c::setEmissionRadius(float _r)
{
  settings_.setEmissionRadius(_r);
  dropModel();
  childChanged();
}

void emitter_c::setParticleSize(float _start, float _end)
{
  settings_.setParticleSize(_start, _end);
  // Size changes how far particles reach but is not baked into the mesh, so the bounds go stale
  // and the model stays.
  childChanged();
}

void emitter_c::setParticleColor(const color_c& _start, const color_c& _end)
{
  settings_.particleColor[0] = _start;
  settings_.particleColor[1] = _end;
}

void emitter_c::setVelocity(float _a, float _b)
{
  settings_.setVelocity(_a, _b);
  // Velocity counts twice: it is stored in the mesh as the normal, and it decides how far
  // particles travel, hence both the drop and the bounds flag.
  dropModel();
  childChanged();
}

void emitter_c::setSpin(const vec3_c& _a, const vec3_c& _b)
{
  settings_.setSpin(_a, _b);
  dropModel();
}

void emitter_c::setAngle(float _a, float _b)
{
  settings_.setAngle(_a, _b);
  dropModel();
}

void emitter_c::setLifetime(float _a, float _b)
{
  settings_.setLifetime(_a, _b);
  dropModel();
  childChanged();
}

void emitter_c::setGravity(const vec3_c& _g)
{
  // Gravity bends the paths without being part of the mesh, so the bounds alone are recomputed.
  settings_.gravity = _g;
  childChanged();
}

map_c* emitter_c::setColorMap(map_c* _map) { return setClampedMap(colorMap_, _map); }

map_c* emitter_c::setColorMap(const char* _fileName) { return setColorMap(newStillMap(_fileName)); }

model_c* emitter_c::getParticleModel()
{
  // A clean null is a valid answer: it means there are no particles, and it is not retried on each
  // call.
  if (!(getRenderFlags() & EMITTER_MODEL_DIRTY)) return particleModel_;
  releaseStreamObject(particleModel_);
  delete particleModel_;
  particleModel_ = nullptr;
  if (settings_.particleCount > 0) {
    boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c);
    // The world matrix is brought up to date by this call, so building a model may also update the
    // node's ancestors.
    settings_.buildParticleMesh(getRenderFlags(), getWorldTransformation(), *mesh);
    const std::string name = settings_.getSourceName(getRenderFlags());
    geometry_source_c source(name);
    source.setFormat(particleFormat);
    source.addMesh(mesh);
    // World-system particles are written per emitter: its meshes are its own.
    const bool world = (getRenderFlags() & EMITTER_WORLD) != 0;
    particleModel_ = new model_c(name.c_str(), source, world, false);
  }
  // Cleared after the build, so that an exception on the way leaves the node dirty with a null
  // model and the next call tries again.
  null_object_c::disableFlags(EMITTER_MODEL_DIRTY);
  return particleModel_;
}

void emitter_c::collectRenderItems(entity_c*, const vec4_c*, const render_options_c*, render_layers_c& _layers)
{
  model_c* model = getParticleModel();
  if (!model) return;
  const uint32_t flags = getRenderFlags();
  if (flags & EMITTER_WORLD) {
    // The build above puts a single mesh into the model, so the front one holds all the particles.
    q7e::mesh_c& mesh = *model->modifyMeshes().getMeshes().front();
    const bool written = (flags & EMITTER_EXPLOSION) ? settings_.updateExplosion(flags, getWorldTransformation(), mesh)
                                                     : settings_.updateEruption(flags, getWorldTransformation(), mesh);
    // Flushed just when the update reports new data; a frame in which nothing was emitted leaves
    // the model as it is.
    if (written) model->flush();
  }
  _layers.append(layerTransparent, this);
}

const aa_box_c& emitter_c::getBoundingBox()
{
  if (getRenderFlags() & EMITTER_BOUNDS_DIRTY) {
    bounds_ = settings_.computeBounds();
    null_object_c::disableFlags(EMITTER_BOUNDS_DIRTY);
  }
  return bounds_;
}

void emitter_c::flush()
{
  null_object_c::flush();
  // Forces the pending rebuild now instead of at the first drawing; getBoundingBox is called for
  // its caching, and its result is dropped.
  model_c* model = getParticleModel();
  getBoundingBox();
  if (model) model->flush();
  if (colorMap_) colorMap_->uploadResources();
}

void emitter_c::uploadResources()
{
  // Reads the member directly, so uploading never triggers a build.
  if (particleModel_) particleModel_->uploadResources();
  if (colorMap_) colorMap_->uploadResources();
}

void emitter_c::freeResources()
{
  if (particleModel_) particleModel_->freeResources();
  if (colorMap_) colorMap_->freeResources();
}

void emitter_c::dropStreamLinks()
{
  null_object_c::dropStreamLinks();
  // A model read from the stream belongs to the stream's table; one built since is the emitter's.
  if (!releaseStreamObject(particleModel_)) delete particleModel_;
  particleModel_ = nullptr;
  // The map is forgotten, not deleted as in the destructor.
  colorMap_ = nullptr;
}

void emitter_c::checkStreamLinks() const
{
  null_object_c::checkStreamLinks();
  // A model a geometry object holds as well would be deleted twice.
  if (particleModel_ && particleModel_->getOwner()) throw stream_error_c(streamClaimError);
}

// The order of the fields is the stream format and must match read step by step. The model is
// written as it stands, without a rebuild.
void emitter_c::write(ofs_file_c& _out, int _version) const
{
  const emitter_settings_c& s = settings_;
  _out << int32_t(0);
  null_object_c::write(_out, _version);
  bounds_.write(_out);
  writeTypedObject(_out, particleModel_, modelClassId);
  _out << int32_t(s.particleCount);
  _out << s.particleRotation.h << s.particleRotation.p << s.particleRotation.b;
  _out << s.particleSize[0] << s.particleSize[1] << s.particleColor[0] << s.particleColor[1];
  _out << s.particleOpacity[0] << s.particleOpacity[1] << s.velocity[0] << s.velocity[1];
  _out << s.spin[0] << s.spin[1] << s.angle[0] << s.angle[1] << s.lifetime[0] << s.lifetime[1];
  _out << s.gravity << s.emissionRadius;
  writeObject(_out, colorMap_);
  _out << s.emitterTime << s.lastTime << s.eruptionPeriod << s.lastEmission;
}

void emitter_c::read(ifs_file_c& _in, int _version)
{
  emitter_settings_c& s = settings_;
  int32_t version;
  _in >> version;
  null_object_c::read(_in, version);
  bounds_.read(_in);
  releaseStreamObject(particleModel_);
  delete particleModel_;
  particleModel_ = readTypedObject<model_c>(_in, modelClassId);
  // When the claim is refused, something else already holds this model. The pointer is cleared
  // before the throw so that the destructor does not delete it.
  if (!claimStreamObject(particleModel_)) {
    particleModel_ = nullptr;
    throw stream_error_c(streamClaimError);
  }
  int32_t count = 0;
  _in >> count;
  // A negative count becomes 0, an emitter without particles; converted directly, -5 would ask for
  // 4294967291.
  s.particleCount = uint32_t(std::max(count, 0));
  _in >> s.particleRotation.h >> s.particleRotation.p >> s.particleRotation.b;
  _in >> s.particleSize[0] >> s.particleSize[1] >> s.particleColor[0] >> s.particleColor[1];
  _in >> s.particleOpacity[0] >> s.particleOpacity[1] >> s.velocity[0] >> s.velocity[1];
  _in >> s.spin[0] >> s.spin[1] >> s.angle[0] >> s.angle[1] >> s.lifetime[0] >> s.lifetime[1];
  _in >> s.gravity >> s.emissionRadius;
  deleteAttached(colorMap_);
  colorMap_ = readHeldMapReference(_in);
  _in >> s.emitterTime >> s.lastTime >> s.eruptionPeriod >> s.lastEmission;
  // A streamed period of 0 or less would erupt on every drawing: take it through the setter's clamp.
  if (!(s.eruptionPeriod > 0.0f)) s.setEruptionFrequency(0.0f);
}
