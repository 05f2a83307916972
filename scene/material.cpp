/*
 * Stores colours, shading values and map slots for materials, and adds an owner link, a normal map
 * and a shader for surfaces. Held maps and shaders have a single holder, marked by the attached
 * flag: copying duplicates them, setters go through replaceAttached and destructors through
 * deleteAttached. Reading a stream claims each held object instead, and dropStreamLinks forgets
 * the links without deleting anything.
 */
#include "scene/material.h"

#include "foundation/math/file_stream.h"
#include "render/render_layers.h"
#include "scene/attachment.h"
#include "scene/shader.h"
#include "scene/texture_map.h"

const char* const SURFACE_OWNER_ERROR = "Surface links disagree in object stream";

namespace {

// Clamped to [_low, _high]; a NaN becomes _low.
float clampTo(float _value, float _low, float _high) {
  if (!(_value >= _low)) return _low;
  return _value > _high ? _high : _value;
}

// Expects an index from 0 to 2; anything but 0 or 1 yields blue.
float* channelOf(color_c& _color, int _index) {
  return _index == 0 ? &_color.r : _index == 1 ? &_color.g : &_color.b;
}

}  // namespace

// --- material_c

material_c::material_c(const char* _name) : animation_c(_name) {}

material_c::material_c(const material_c& _other)
    : animation_c(_other),
      luminosity_(_other.luminosity_),
      ambience_(_other.ambience_),
      diffusion_(_other.diffusion_),
      specularity_(_other.specularity_),
      shininess_(_other.shininess_),
      opacity_(_other.opacity_),
      reflectivity_(_other.reflectivity_),
      bumpiness_(_other.bumpiness_),
      flags_(_other.flags_) {
  // If a clone throws, this class's destructor does not run, so the clones made so far must be
  // released here.
  try {
    for (int i = 0; i < COLOR_MAP_SLOTS; ++i) {
      if (!_other.colorMaps_[i]) continue;
      colorMaps_[i] = _other.colorMaps_[i]->clone();
      colorMaps_[i]->setAttached(true);
    }
  } catch (...) {
    for (map_c*& map : colorMaps_) deleteAttached(map);
    throw;
  }
}

material_c::~material_c() {
  for (map_c*& map : colorMaps_) deleteAttached(map);
}

// Only the lower end is bounded, unlike opacity and reflectivity, which stay within 0..1.
void material_c::setShininess(float _value) { shininess_ = _value < 0.0f ? 0.0f : _value; }
void material_c::setOpacity(float _value) { opacity_ = clampTo(_value, 0.0f, 1.0f); }
void material_c::setReflectivity(float _value) { reflectivity_ = clampTo(_value, 0.0f, 1.0f); }

int material_c::countColorMaps() const {
  int count = 0;
  for (const map_c* map : colorMaps_) count += map != nullptr;
  return count;
}

map_c* material_c::getColorMap(int _slot) const {
  return _slot >= 0 && _slot < COLOR_MAP_SLOTS ? colorMaps_[_slot] : nullptr;
}

map_c* material_c::setColorMap(int _slot, map_c* _map) {
  // With a bad slot the map is not taken and stays with the caller.
  if (_slot < 0 || _slot >= COLOR_MAP_SLOTS) return nullptr;
  return replaceAttached(colorMaps_[_slot], _map);
}

map_c* material_c::setColorMap(int _slot, const char* _fileName) {
  // Checked before the map is created: the other overload would refuse the slot without taking the
  // new map, and it would leak.
  if (_slot < 0 || _slot >= COLOR_MAP_SLOTS) return nullptr;
  // A null or empty name yields a null map, which empties the slot.
  map_c* map = _fileName && *_fileName ? new still_map_c(texture_source_c(_fileName)) : nullptr;
  return setColorMap(_slot, map);
}

void material_c::uploadResources() {
  for (map_c* map : colorMaps_)
    if (map) map->uploadResources();
}

void material_c::freeResources() {
  for (map_c* map : colorMaps_)
    if (map) map->freeResources();
}

float* material_c::getChannelMember(int _channel) {
  if (_channel >= channel_luminosity_r && _channel <= channel_specularity_b) {
    color_c* colors[] = {&luminosity_, &ambience_, &diffusion_, &specularity_};
    // The four colours occupy consecutive channels in the order of the array above, three each.
    // Index 7 gives colour 2, diffusion, and component 1, green. Reordering either the array or
    // the channels breaks the mapping.
    const int index = _channel - channel_luminosity_r;
    return channelOf(*colors[index / 3], index % 3);
  }
  return animation_c::getChannelMember(_channel);
}

int material_c::findChannel(const float* _member) {
  const int channel = searchChannels(_member, channel_luminosity_r, channel_specularity_b);
  // The base is asked only when the member is none of the colour components.
  return channel != channel_none ? channel : animation_c::findChannel(_member);
}

void material_c::dropStreamLinks() {
  animation_c::dropStreamLinks();
  // The slots are cleared without deletion, so the destructor will not release maps this material
  // does not hold.
  for (map_c*& map : colorMaps_) map = nullptr;
}

map_c* material_c::readHeldMap(ifs_file_c& _in) {
  map_c* map = readObjectAs<map_c>(_in);
  // A refused claim ends the read before the pointer reaches a slot, so two holders cannot end up
  // deleting one map.
  if (map && !map->claimForStream()) throw stream_error_c(SHARED_MAP_ERROR);
  return map;
}

void material_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  animation_c::write(_out, _version);
  _out << luminosity_ << ambience_ << diffusion_ << specularity_;
  _out << shininess_ << opacity_ << reflectivity_ << bumpiness_;
  // Empty slots are written too, since read takes one reference for every slot.
  for (const map_c* map : colorMaps_) writeObject(_out, map);
  _out << flags_;
}

void material_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  // The base receives the version just read, not the caller's argument.
  animation_c::read(_in, version);
  _in >> luminosity_ >> ambience_ >> diffusion_ >> specularity_;
  _in >> shininess_ >> opacity_ >> reflectivity_ >> bumpiness_;
  for (map_c*& map : colorMaps_) {
    // A reader always starts from an empty material; anything held is not the stream's.
    deleteAttached(map);
    map = readHeldMap(_in);
  }
  _in >> flags_;
}

// --- surface_c

surface_c::surface_c(const char* _name) : material_c(_name) { setFlag(LIGHTING, true); }

// The owner link is not copied, because the new surface has not been added to that owner.
surface_c::surface_c(const surface_c& _other) : material_c(_other), alphaThreshold_(_other.alphaThreshold_) {
  try {
    if (_other.normalMap_) {
      normalMap_ = _other.normalMap_->clone();
      normalMap_->setAttached(true);
    }
    if (_other.shader_) {
      shader_ = new shader_c(*_other.shader_);
      shader_->setAttached(true);
    }
  } catch (...) {
    // Only the surface's own members are released here; the material part is already constructed,
    // so its destructor frees the colour maps.
    deleteAttached(normalMap_);
    deleteAttached(shader_);
    throw;
  }
}

surface_c::~surface_c() {
  // The owner drops this surface first, while its map and shader still exist.
  if (owner_) owner_->removeSurface(this);
  deleteAttached(normalMap_);
  deleteAttached(shader_);
}

void surface_c::setAlphaThreshold(float _value) { alphaThreshold_ = clampTo(_value, 0.0f, 1.0f); }

map_c* surface_c::setNormalMap(map_c* _map) { return replaceAttached(normalMap_, _map); }

map_c* surface_c::setNormalMap(const char* _fileName) {
  return setNormalMap(_fileName && *_fileName ? new still_map_c(texture_source_c(_fileName)) : nullptr);
}

shader_c* surface_c::setShader(shader_c* _shader) { return replaceAttached(shader_, _shader); }

shader_c* surface_c::setShader(const char* _fileName) {
  return setShader(_fileName && *_fileName ? new shader_c(_fileName) : nullptr);
}

bool surface_c::isInLayer(int _layer, float _dissolve) const {
  // A shader decides alone; blending, opacity and dissolve are then not looked at.
  if (shader_) return shader_->isInLayer(_layer);
  // Without a shader a surface is in exactly one of the two layers. Full opacity with a dissolve
  // of 0.2 is transparent, and the negated comparison sends a NaN dissolve there too.
  const bool transparent = isAdditive() || isAlphaBlendingEnabled() || getOpacity() < 1.0f || !(_dissolve <= 0.0f);
  return _layer == (transparent ? RENDER_LAYER_TRANSPARENT : RENDER_LAYER_OPAQUE);
}

void surface_c::uploadResources() {
  material_c::uploadResources();
  if (normalMap_) normalMap_->uploadResources();
  if (shader_) shader_->uploadResources();
}

void surface_c::freeResources() {
  material_c::freeResources();
  if (normalMap_) normalMap_->freeResources();
  if (shader_) shader_->freeResources();
}

void surface_c::dropStreamLinks() {
  material_c::dropStreamLinks();
  // With the owner cleared, the destructor no longer calls removeSurface on it.
  owner_ = nullptr;
  normalMap_ = nullptr;
  shader_ = nullptr;
}

void surface_c::checkStreamLinks() const {
  material_c::checkStreamLinks();
  // The link is kept at both ends, and read accepts the surface's end without asking the owner. A
  // surface naming an owner that does not list it is rejected here.
  if (owner_ && !owner_->holdsSurface(this)) throw stream_error_c(SURFACE_OWNER_ERROR);
}

void surface_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  material_c::write(_out, _version);
  // The owner type is not itself the stream's object type, hence the cast across; an owner that is
  // no stream object is written as null.
  writeObject(_out, dynamic_cast<const stream_object_c*>(owner_));
  _out << alphaThreshold_;
  writeObject(_out, normalMap_);
  writeTypedObject(_out, shader_, fourCC("SHDR"));
}

void surface_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  material_c::read(_in, version);
  stream_object_c* owner = readObject(_in);
  owner_ = dynamic_cast<surface_owner_c*>(owner);
  // The uncast pointer separates a null reference, which is a surface without owner, from an
  // object of the wrong class.
  if (owner && !owner_) throw stream_error_c(wrongClassError);
  _in >> alphaThreshold_;
  deleteAttached(normalMap_);
  normalMap_ = readHeldMap(_in);
  deleteAttached(shader_);
  shader_ = readTypedObject<shader_c>(_in, fourCC("SHDR"));
  if (shader_ && !shader_->claimForStream()) {
    // The member already points at the shader whose claim failed. It must be cleared before the
    // throw, or the destructor would release another holder's shader; readHeldMap avoids this by
    // throwing before the assignment.
    shader_ = nullptr;
    throw stream_error_c(SHARED_SHADER_ERROR);
  }
}
