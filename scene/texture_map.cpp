/*
 * Resolves the texture of still, render target and sequence maps on demand. Each getTexture
 * override first runs uploadResources, which drops textures owned by another renderer and makes
 * the missing ones with the current one, so callers need no upload call of their own. The image
 * sources stay in the map, which is why its textures can be dropped and remade at any time.
 * Reading a stream mirrors writing field by field, so the order in the two has to change together.
 */
#include "scene/texture_map.h"

#include <cmath>

#include "foundation/math/file_stream.h"
#include "render/image/texture_image.h"
#include "render/renderer.h"
#include "scene/attachment.h"

const char* const MAP_DESTRUCTOR_ERROR = "map_c::~map_c()";
const char* const SHARED_MAP_ERROR = "Map held twice in object stream";

namespace {

// A resource made by another renderer than the current one is dropped.
void dropForeign(boost::shared_ptr<texture_res_c>& _texture) {
  // With no current renderer, a texture that has one is dropped as well.
  if (_texture && _texture->getRenderer() != renderer_c::getCurrent()) _texture.reset();
}

uint8_t readByte(ifs_file_c& _in) {
  uint8_t value;
  _in >> value;
  return value;
}

}  // namespace

// --- map_c

map_c::map_c() { transform_.setIdentity(); }

// The stream claim also starts clear, so a clone can be given to a holder of its own whatever the
// state of the source map.
map_c::map_c(const map_c& _other)
    : stream_object_c(),
      coordinateSet_(_other.coordinateSet_),
      transform_(_other.transform_),
      transformEnabled_(_other.transformEnabled_),
      wrap_(_other.wrap_),
      linear_(_other.linear_),
      mipmapping_(_other.mipmapping_),
      blendMode_(_other.blendMode_) {}

map_c::~map_c() {
  // A holder has to clear the attached flag before it deletes its map, or the deletion is
  // reported.
  if (attached_) reportAttachedDeletion(MAP_DESTRUCTOR_ERROR);
}

const texture_source_c& map_c::getEmptySource() {
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // for callers that hold on to it.
  static const texture_source_c empty;
  return empty;
}

const texture_source_c& map_c::getSource(float _time) const { return getEmptySource(); }

texture_res_c* map_c::getTexture(float _time) { return nullptr; }

void map_c::setTextureCoordinateSet(int _index) {
  coordinateSet_ = _index >= 0 && _index < MAX_COORDINATE_SETS ? _index : 0;
}

void map_c::setTransformation(const mat4x3_c* _matrix) {
  if (_matrix) {
    transform_ = *_matrix;
    mat4x3_c identity;
    identity.setIdentity();
    // Passing an identity ends like passing null: getTransformation gives null, and users of the
    // map need not handle a matrix without effect.
    transformEnabled_ = !(transform_ == identity);
  } else {
    transform_.setIdentity();
    transformEnabled_ = false;
  }
}

bool map_c::claimForStream() {
  // The attached flag can't decide this, since read may already have set it from the stream; a
  // separate flag tells the first claim from a second.
  if (streamClaimed_) return false;
  streamClaimed_ = true;
  attached_ = true;
  return true;
}

void map_c::write(ofs_file_c& _out, int _version) const {
  _out << uint8_t(attached_) << int32_t(coordinateSet_) << transform_;
  // The blend mode travels as one byte, so only values 0..255 survive a round trip.
  _out << uint8_t(transformEnabled_) << uint8_t(wrap_) << uint8_t(linear_) << uint8_t(mipmapping_)
       << uint8_t(blendMode_);
}

void map_c::read(ifs_file_c& _in, int _version) {
  attached_ = readByte(_in) != 0;
  int32_t set;
  _in >> set;
  // Goes through the setter so that a set outside 0..7 in the stream, such as 9, becomes 0.
  setTextureCoordinateSet(set);
  _in >> transform_;
  transformEnabled_ = readByte(_in) != 0;
  wrap_ = readByte(_in) != 0;
  linear_ = readByte(_in) != 0;
  mipmapping_ = readByte(_in) != 0;
  blendMode_ = readByte(_in);
}

// --- still_map_c

still_map_c::still_map_c(const texture_source_c& _source, bool _dynamic) : source_(_source), dynamic_(_dynamic) {}

still_map_c::still_map_c(const still_map_c& _other) : map_c(_other), source_(_other.source_) {
  if (!_other.dynamic_) {
    texture_ = _other.texture_;
    return;
  }
  // The copy has its own pixels, so changing one map's image leaves the other's alone. No refresh
  // is pending in it, because its texture will be made from those pixels at the next upload.
  dynamic_ = true;
  if (_other.source_.getImage())
    source_.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(*_other.source_.getImage())));
}

texture_res_c* still_map_c::getTexture(float _time) {
  uploadResources();
  // The request stays pending while there is no texture or the refresh fails, so the next call
  // tries again.
  if (refreshPending_ && texture_ && texture_->refresh()) refreshPending_ = false;
  return texture_.get();
}

void still_map_c::uploadResources() {
  // Has to come before the test for an existing texture, or one of another renderer would be kept.
  dropForeign(texture_);
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || texture_) return;
  // A map without image (no file name, no pixels) has no texture: the cache would hand out one
  // made of no image and keep it under the empty name; null says there is nothing to sample.
  if (!dynamic_ && source_.getName().empty() && !source_.getImage()) return;
  texture_ = dynamic_ ? renderer->createTexture(source_, true) : renderer->getTexture(source_);
}

void still_map_c::write(ofs_file_c& _out, int _version) const {
  // This version number leads the record; read hands it on to the base fields in place of its own
  // argument.
  _out << int32_t(0);
  map_c::write(_out, _version);
  writeSourceName(_out, source_);
  _out << uint8_t(dynamic_) << uint8_t(refreshPending_);
}

void still_map_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  map_c::read(_in, version);
  readSourceName(_in, source_);
  // The old texture belongs to the previous source; the next upload makes one for the source just
  // read.
  texture_.reset();
  dynamic_ = readByte(_in) != 0;
  refreshPending_ = readByte(_in) != 0;
}

// --- render_target_c

render_target_c::render_target_c(int _width, int _height, format_e _format, int _depthBits, int _stencilBits)
    : depthBits_(_depthBits > 0 ? _depthBits : 0), stencilBits_(_stencilBits > 0 ? _stencilBits : 0) {
  source_.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(_width, _height, _format, false, false)));
}

render_target_c::render_target_c(const render_target_c& _other)
    : map_c(_other), depthBits_(_other.depthBits_), stencilBits_(_other.stencilBits_) {
  if (_other.source_.getImage())
    source_.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(*_other.source_.getImage())));
}

texture_res_c* render_target_c::getTexture(float _time) {
  uploadResources();
  return color_.get();
}

texture_res_c* render_target_c::getDepthSurface() {
  uploadResources();
  return depth_.get();
}

void render_target_c::uploadResources() {
  dropForeign(color_);
  dropForeign(depth_);
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;
  // Both surfaces are made from the one blank image; the colour surface asks for no depth or
  // stencil bits, the other for the stored counts.
  if (!color_) color_ = renderer->createTexture(source_, false, true, 0, 0);
  if ((depthBits_ > 0 || stencilBits_ > 0) && !depth_)
    depth_ = renderer->createTexture(source_, false, true, depthBits_, stencilBits_);
}

void render_target_c::freeResources() {
  color_.reset();
  depth_.reset();
}

// --- sequent_map_c

double sequent_map_c::getFramePosition(float _time) const {
  // Rate times time multiplied in float, as the stored fields are: a double product lands just
  // below a whole frame where the float product is exactly on it.
  const float product = frameRate_ * _time;
  // At rate 10 and time 0.7f the float product rounds to exactly 7, while in double it is about
  // 6.9999999 and would truncate to 6.
  return std::trunc(double(product));
}

int sequent_map_c::getFrameIndex(float _time) const { return getFrameIndexAt(getFramePosition(_time)); }

int sequent_map_c::getFrameIndexAt(double _position) const {
  const int64_t n = int64_t(frames_.size());
  if (n == 0) return -1;
  // The frame number, held inside a range where the subtraction below cannot overflow.
  double position = std::trunc(_position);
  // Only NaN differs from itself. It is replaced before the clamp because converting it to an
  // integer is undefined; infinities are caught by the clamp.
  if (!(position == position)) position = 0.0;
  position = std::min(std::max(position, -4e18), 4e18);
  const int64_t i = int64_t(position) - firstFrame_;
  // Positions before the first frame number hold on frame 0.
  if (i < 0) return 0;
  if (i < n) return int(i);
  // Ping-pong has no effect without looping: the last frame stays.
  if (!loop_) return int(n - 1);
  // Odd rounds run backwards. With 4 frames, i = 4..7 gives 3, 2, 1, 0: for i = 5 the round is 1
  // and the index 4 - 1 - 1 = 2. The end frames are therefore shown twice in a row.
  if (pingPong_ && ((i / n) & 1)) return int(n - (i % n) - 1);
  return int(i % n);
}

const texture_source_c& sequent_map_c::getSource(float _time) const {
  const int index = getFrameIndex(_time);
  return index < 0 ? getEmptySource() : frames_[size_t(index)];
}

texture_res_c* sequent_map_c::getTexture(float _time) {
  return getFrameTexture(getFramePosition(_time));
}

texture_res_c* sequent_map_c::getFrameTexture(double _position) {
  // Sizes the texture list to the frames, so it must run before the lookup.
  uploadResources();
  const int index = getFrameIndexAt(_position);
  return index < 0 || size_t(index) >= textures_.size() ? nullptr : textures_[size_t(index)].get();
}

void sequent_map_c::uploadResources() {
  for (auto& texture : textures_) dropForeign(texture);
  // Slots match frames by index. New ones are null and stay so without a renderer, which
  // getFrameTexture passes on as null.
  textures_.resize(frames_.size());
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer) return;
  // Fetches the textures of all frames at once, not just the one shown, but fills only empty
  // slots.
  for (size_t i = 0; i < frames_.size(); ++i)
    if (!textures_[i]) textures_[i] = renderer->getTexture(frames_[i]);
}

void sequent_map_c::setFrames(const std::vector<texture_source_c>& _frames) {
  frames_ = _frames;
  // Upload fills only empty slots, so textures left here would go on showing the old frames.
  textures_.clear();
}

void sequent_map_c::write(ofs_file_c& _out, int _version) const {
  _out << int32_t(0);
  map_c::write(_out, _version);
  _out << int32_t(frames_.size());
  for (const texture_source_c& frame : frames_) writeSourceName(_out, frame);
  _out << int32_t(firstFrame_) << frameRate_ << uint8_t(loop_) << uint8_t(pingPong_) << uint8_t(frameBlending_);
}

void sequent_map_c::read(ifs_file_c& _in, int _version) {
  int32_t version;
  _in >> version;
  map_c::read(_in, version);
  textures_.clear();
  frames_.clear();
  const int count = readStreamCount(_in, 4);
  frames_.resize(size_t(count));
  for (texture_source_c& frame : frames_) readSourceName(_in, frame);
  int32_t first;
  _in >> first >> frameRate_;
  firstFrame_ = first;
  loop_ = readByte(_in) != 0;
  pingPong_ = readByte(_in) != 0;
  frameBlending_ = readByte(_in) != 0;
}
