/*
 * Extends an aggregate with ambient light, fog, two maps and lists of effects run before and after
 * drawing, and renders it through one of its cameras. Maps and effects belong to a single holder,
 * recorded by an attached mark on each effect and by a claim when loading. Copying a scene
 * therefore clones them, and destroying it deletes them. Rendering runs the preprocesses, collects
 * the items into shared layers, draws these and finishes with the postprocesses.
 */
#include "scene/scene.h"

#include <algorithm>

#include "foundation/math/file_stream.h"
#include "render/render_layers.h"
#include "render/renderer.h"
#include "scene/attachment.h"
#include "scene/camera.h"
#include "scene/shader.h"
#include "scene/texture_map.h"

namespace {

const uint32_t shaderClassId = fourCC("SHDR");

// Refuses a shader that is already attached anywhere, not just in this list, because its holder
// will delete it. On refusal the caller still has the shader to deal with.
shader_c* addEffect(std::vector<shader_c*>& _list, shader_c* _shader) {
  if (!_shader || _shader->isAttached()) return nullptr;
  _list.push_back(_shader);
  _shader->setAttached(true);
  return _shader;
}

shader_c* removeEffect(std::vector<shader_c*>& _list, shader_c* _shader) {
  if (!_shader || !_shader->isAttached()) return nullptr;
  // The attached mark does not say who holds the shader, so the list is searched before the mark
  // is cleared.
  const auto it = std::find(_list.begin(), _list.end(), _shader);
  if (it == _list.end()) return nullptr;
  _list.erase(it);
  _shader->setAttached(false);
  return _shader;
}

shader_c* effectAt(const std::vector<shader_c*>& _list, int _index) {
  return _index >= 0 && size_t(_index) < _list.size() ? _list[_index] : nullptr;
}

void deleteEffects(std::vector<shader_c*>& _list) {
  for (shader_c*& shader : _list) deleteAttached(shader);
  _list.clear();
}

void copyEffects(const std::vector<shader_c*>& _source, std::vector<shader_c*>& _copy) {
  // Each clone goes through addEffect to get its attached mark, and the effects keep their order.
  for (const shader_c* shader : _source) addEffect(_copy, shader->clone());
}

void writeEffects(ofs_file_c& _out, const std::vector<shader_c*>& _list) {
  _out << int32_t(_list.size());
  for (const shader_c* shader : _list) writeTypedObject(_out, shader, shaderClassId);
}

void readEffects(ifs_file_c& _in, std::vector<shader_c*>& _list) {
  _list.assign(readStreamCount(_in, 4), nullptr);
  for (shader_c*& shader : _list) {
    shader = readTypedObject<shader_c>(_in, shaderClassId);
    // An empty entry is refused because the loops over the effect lists call each shader without a
    // null check.
    if (!shader) throw stream_error_c(groupLinkError);
    // A shader named twice in the stream would have two holders that both delete it, so a failed
    // claim ends the load.
    if (!shader->claimForStream()) throw stream_error_c(SHARED_SHADER_ERROR);
  }
}

map_c* readHeldMap(ifs_file_c& _in) {
  map_c* map = readObjectAs<map_c>(_in);
  // Unlike an effect, a map may be null: the scene simply has none.
  if (map && !map->claimForStream()) throw stream_error_c(SHARED_MAP_ERROR);
  return map;
}

// Lets callers apply an operation to a slot without testing whether it holds a map.
void withMap(map_c* _map, void (map_c::*_operation)()) {
  if (_map) (_map->*_operation)();
}

}  // namespace

scene_c::scene_c(const char* _name) : aggregate_c(_name) {}

scene_c::scene_c(const scene_c& _other)
    : aggregate_c(_other),
      ambientColor_(_other.ambientColor_),
      ambientIntensity_(_other.ambientIntensity_),
      fog_(_other.fog_) {
  if (_other.reflectionMap_) setReflectionMap(_other.reflectionMap_->clone());
  if (_other.environmentMap_) setEnvironmentMap(_other.environmentMap_->clone());
  copyEffects(_other.preprocesses_, preprocesses_);
  copyEffects(_other.postprocesses_, postprocesses_);
}

scene_c::~scene_c() {
  deleteAttached(reflectionMap_);
  deleteAttached(environmentMap_);
  deleteEffects(preprocesses_);
  deleteEffects(postprocesses_);
}

color_c scene_c::getCompleteAmbientColor() const {
  // The product is not clamped: a component of 0.8 at intensity 2 gives 1.6.
  return color_c(ambientColor_.r * ambientIntensity_, ambientColor_.g * ambientIntensity_,
                 ambientColor_.b * ambientIntensity_);
}

map_c* scene_c::setHeldMap(map_c*& _slot, map_c* _map) {
  // The map already held stays: deleting it first would leave nothing to attach.
  if (_map && _map == _slot) return _map;
  return replaceAttached(_slot, _map);
}

bool scene_c::setHeldMap(map_c*& _slot, const char* _fileName) {
  if (!_fileName || !*_fileName) {
    // A null or empty name clears the slot, so false can also mean that the held map was taken
    // away.
    deleteAttached(_slot);
    return false;
  }
  return setHeldMap(_slot, new still_map_c(texture_source_c(_fileName))) != nullptr;
}

map_c* scene_c::setReflectionMap(map_c* _map) { return setHeldMap(reflectionMap_, _map); }
map_c* scene_c::setEnvironmentMap(map_c* _map) { return setHeldMap(environmentMap_, _map); }
bool scene_c::setReflectionMap(const char* _fileName) { return setHeldMap(reflectionMap_, _fileName); }
bool scene_c::setEnvironmentMap(const char* _fileName) { return setHeldMap(environmentMap_, _fileName); }

shader_c* scene_c::getPreprocess(int _index) const { return effectAt(preprocesses_, _index); }
shader_c* scene_c::getPostprocess(int _index) const { return effectAt(postprocesses_, _index); }
shader_c* scene_c::addPreprocess(shader_c* _shader) { return addEffect(preprocesses_, _shader); }
shader_c* scene_c::addPostprocess(shader_c* _shader) { return addEffect(postprocesses_, _shader); }
shader_c* scene_c::removePreprocess(shader_c* _shader) { return removeEffect(preprocesses_, _shader); }
shader_c* scene_c::removePostprocess(shader_c* _shader) { return removeEffect(postprocesses_, _shader); }

bool scene_c::addPreprocess(const char* _fileName) {
  // The short circuit means no shader is created for a null or empty name.
  return _fileName && *_fileName && addPreprocess(new shader_c(_fileName));
}

bool scene_c::addPostprocess(const char* _fileName) {
  return _fileName && *_fileName && addPostprocess(new shader_c(_fileName));
}

// Shared by flush and uploadResources, which differ only in the aggregate call made first.
void scene_c::uploadHeldResources() {
  withMap(reflectionMap_, &map_c::uploadResources);
  withMap(environmentMap_, &map_c::uploadResources);
  for (shader_c* shader : preprocesses_) shader->uploadResources();
  for (shader_c* shader : postprocesses_) shader->uploadResources();
}

void scene_c::flush() {
  aggregate_c::flush();
  uploadHeldResources();
}

void scene_c::uploadResources() {
  aggregate_c::uploadResources();
  uploadHeldResources();
}

void scene_c::freeResources() {
  aggregate_c::freeResources();
  withMap(reflectionMap_, &map_c::freeResources);
  withMap(environmentMap_, &map_c::freeResources);
  for (shader_c* shader : preprocesses_) shader->freeResources();
  for (shader_c* shader : postprocesses_) shader->freeResources();
}

// Gives direct access to the value behind a channel, so writing through the pointer changes the
// scene at once. Channels not handled here go to the aggregate.
float* scene_c::getChannelMember(int _channel) {
  switch (_channel) {
    case channel_ambient_r: return &ambientColor_.r;
    case channel_ambient_g: return &ambientColor_.g;
    case channel_ambient_b: return &ambientColor_.b;
    case channel_ambient_intensity: return &ambientIntensity_;
    default: return aggregate_c::getChannelMember(_channel);
  }
}

int scene_c::findChannel(const float* _member) {
  // The two arguments bound the scene's own channels, so the four ambient channels must stay
  // together in that range. The aggregate is asked only when none of them matches.
  const int ambient = searchChannels(_member, channel_ambient_r, channel_ambient_intensity);
  return ambient != channel_none ? ambient : aggregate_c::findChannel(_member);
}

// Draws the scene once. A null camera selects the scene's first one, and null options select
// defaults. Nothing happens without a current renderer, without a camera this scene owns directly,
// or with a viewport of no area.
void scene_c::render(camera_c* _camera, const vec4_c* _clipPlane, const render_options_c* _options) {
  if (!_camera) _camera = getCamera(0);
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || !_camera || _camera->getOwner() != this) return;
  int x, y, width, height, screenWidth, screenHeight;
  float viewportAspect, screenAspect;
  renderer->getViewportPixels(x, y, width, height, viewportAspect);
  renderer->getScreenSize(screenWidth, screenHeight, screenAspect);
  if (width == 0 || height == 0) return;
  // A renderer without aspect factors (0) leaves the camera's aspect as it is.
  const float widthFactor = float(width) * viewportAspect * screenAspect;
  // The aspect is height over width: 800 by 600 pixels with both factors 1 gives 0.75. The camera
  // keeps this value after the call.
  if (widthFactor > 0.0f) _camera->setAspect(float(height) / widthFactor);

  // Declared at function level because the options pointer may refer to it until the last
  // postprocess has run.
  const render_options_c defaults;
  if (!_options) _options = &defaults;
  for (shader_c* shader : preprocesses_) renderer->renderPreSceneEffect(shader, _camera, this, _options);
  render_layers_c& layers = render_layers_c::getShared();
  // The layers are shared between renders, so items of an earlier one must go before new ones are
  // collected.
  layers.clear();
  collectRenderItems(_camera, _clipPlane, _options, layers);
  renderer->renderLayers(layers, _camera, _clipPlane, this, _options);
  for (shader_c* shader : postprocesses_) renderer->renderPostSceneEffect(shader, _camera, this, _options);
}

void scene_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  aggregate_c::write(_out, _version);
  _out << ambientColor_ << ambientIntensity_;
  writeObject(_out, reflectionMap_);
  writeObject(_out, environmentMap_);
  _out << fog_.mode << fog_.color << fog_.start << fog_.end << fog_.density;
  writeEffects(_out, preprocesses_);
  writeEffects(_out, postprocesses_);
}

void scene_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  // The number read here, not the argument, is the version handed to the aggregate; write stores 0
  // in this place.
  _in >> version;
  aggregate_c::read(_in, version);
  _in >> ambientColor_ >> ambientIntensity_;
  reflectionMap_ = readHeldMap(_in);
  environmentMap_ = readHeldMap(_in);
  // The fields follow each other without tags, so this order must match write exactly.
  _in >> fog_.mode >> fog_.color >> fog_.start >> fog_.end >> fog_.density;
  readEffects(_in, preprocesses_);
  readEffects(_in, postprocesses_);
}

// Only forgets the maps and effects and deletes none of them, so the destructor no longer reaches
// objects linked by the stream.
void scene_c::dropStreamLinks() {
  aggregate_c::dropStreamLinks();
  reflectionMap_ = environmentMap_ = nullptr;
  preprocesses_.clear();
  postprocesses_.clear();
}
