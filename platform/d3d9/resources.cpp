// Vertex and index buffers, textures and surfaces.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/device_state.h"

namespace d3d9 {

namespace {

// The texture unit used to upload and read back, apart from the 16 units that draws use.
constexpr GLenum transferUnit = GL_TEXTURE0 + 16;

// The 8-bit RGBA texels of one level of blocks, as the GL decodes them for sampling: the blocks
// go into a scratch texture of their own format and are read back uncompressed. Leaves the
// scratch unit's binding to the caller.
std::vector<uint8_t> decodeBlocks(const format_info_c& _info, GLsizei _width, GLsizei _height, const uint8_t* _data,
                                  GLsizei _bytes) {
  // Four bytes per texel, so an 8 by 4 level takes 128 bytes. Rows are then multiples of 4 bytes
  // long, and a pack alignment of up to 4 adds no padding.
  std::vector<uint8_t> texels(size_t(_width) * size_t(_height) * 4);
  GLuint scratch = 0;
  glGenTextures(1, &scratch);
  glActiveTexture(transferUnit);
  glBindTexture(GL_TEXTURE_2D, scratch);
  glCompressedTexImage2D(GL_TEXTURE_2D, 0, _info.internalFormat, _width, _height, 0, _bytes, _data);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  // Deleting the bound texture resets this unit's 2D binding to 0, which is why write binds its
  // own image again after calling here.
  glDeleteTextures(1, &scratch);
  return texels;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// resource_c

resource_c::resource_c(device_c* _device, pool_e _pool, uint32_t _usage)
    : device(_device), link(_device->state->link), pool(_pool), usage(_usage), counted(_pool == POOL_DEFAULT) {
  // counted is settled from the constructor argument, not from the pool field, so surfaceOf can
  // overwrite pool later without unbalancing the count.
  if (counted) {
    ++link->state->liveDefaultResources;
  }
}

resource_c::~resource_c() {
  // The link can outlast the state it points to; with a null state there is no count left to
  // lower.
  if (counted && link->state) {
    --link->state->liveDefaultResources;
  }
}

// ---------------------------------------------------------------------------------------------
// Buffers

GLuint takeBufferName(device_state_c& _state) {
  std::vector<GLuint>& spare = _state.spareBufferNames;
  // Names are generated in batches and taken from the back. A batch made as 1, 2, 3 is stored as
  // 3, 2, 1, so that pop_back gives 1 first.
  if (spare.empty()) {
    spare.resize(BUFFER_NAMES_AT_ONCE);
    glGenBuffers(GLsizei(spare.size()), spare.data());
    std::reverse(spare.begin(), spare.end());  // handed out in the order made
  }
  const GLuint name = spare.back();
  spare.pop_back();
  return name;
}

buffer_c::buffer_c(device_c* _device, uint32_t _length, uint32_t _usage, pool_e _pool)
    : resource_c(_device, _pool, _usage), shadow(_length) {
  name = takeBufferName(*_device->state);
  // GL_COPY_WRITE_BUFFER is not a binding that draws read from, so creating or filling a buffer
  // leaves the vertex and index bindings alone.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  // Reserves the store without contents; data arrives when Unlock sends it from the shadow.
  glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(_length), nullptr, (_usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
}

buffer_c::~buffer_c() {
  // Once deleted, a name may be given out again by GL, so attribute bindings remembered under the
  // old number must be dropped with it.
  if (link->state) {
    glDeleteBuffers(1, &name);
    forgetAttributeBindings(*link->state, name);
  }
}

// Makes no GL call: the caller gets a pointer into the shadow copy, and Unlock does the upload.
// One lock at a time is allowed, since a single set of lock fields describes it.
result_e buffer_c::Lock(uint32_t _offset, uint32_t _size, void** _data, uint32_t _flags) {
  if (!_data || locked || _offset > shadow.size()) {
    return ERR_INVALIDCALL;
  }
  // Size 0 means the rest of the buffer: offset 40 in a 100-byte buffer becomes a lock of 60
  // bytes. An offset equal to the length gives an empty lock, which still succeeds.
  if (_size == 0) {
    _size = uint32_t(shadow.size()) - _offset;
  }
  // Subtracting the offset, already known to be no larger than the buffer, avoids the overflow
  // that offset plus size could have.
  if (_size > shadow.size() - _offset) {
    return ERR_INVALIDCALL;
  }
  locked = true;
  lockOffset = _offset;
  lockSize = _size;
  lockDiscard = (_flags & LOCK_DISCARD) != 0;
  lockReadOnly = (_flags & LOCK_READONLY) != 0;
  *_data = shadow.data() + _offset;
  return OK;
}

// Sends the locked range to GL, or the whole shadow after a discard. Bytes the caller left
// untouched in a discard lock go up with the values the shadow already held.
result_e buffer_c::Unlock() {
  if (!locked) {
    return ERR_INVALIDCALL;
  }
  locked = false;
  // A read-only lock changed nothing worth sending, and without a state there is no buffer to send
  // to. Both still count as a successful unlock.
  if (lockReadOnly || !link->state) {
    return OK;
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  if (lockDiscard) {
    // A fresh store, so that draws still reading the old contents are not waited for.
    glBufferData(GL_COPY_WRITE_BUFFER, GLsizeiptr(shadow.size()), shadow.data(), (usage & USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
  } else if (lockSize) {
    // Other draws' data outside the range stays as it is in the GL store. An empty range is
    // skipped altogether.
    glBufferSubData(GL_COPY_WRITE_BUFFER, lockOffset, lockSize, shadow.data() + lockOffset);
  }
  return OK;
}

// ---------------------------------------------------------------------------------------------
// gl_image_c

gl_image_c::~gl_image_c() {
  // Both the link and its state are tested, since the texture name means nothing once the state is
  // gone.
  if (link && link->state) {
    if (link->state->frontInBackBuffer == this) {
      link->state->frontInBackBuffer = nullptr;  // the presented frame goes with its only copy
    }
    glDeleteTextures(1, &name);
  }
}

// Leaves transferUnit active, so code that binds textures for draws must select its own unit
// first.
void gl_image_c::bindForTransfer() const {
  glActiveTexture(transferUnit);
  glBindTexture(target, name);
}

GLenum gl_image_c::faceTarget(uint32_t _face) const {
  // The six cube face targets are consecutive values, so face 0 is positive X and face 5 is
  // negative Z. For other targets the face is ignored.
  return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + _face : target;
}

// Bytes of one level of one face, and for a volume of all the level's slices together. Callers
// size their buffers with it before read, which has no size argument to check against.
size_t gl_image_c::levelBytes(uint32_t _level) const {
  size_t slices = target == GL_TEXTURE_3D ? levelExtent(depth, _level) : 1;
  return size_t(rowPitch(*info, levelExtent(width, _level))) * rowCount(*info, levelExtent(height, _level)) * slices;
}

// Fills _data with one level in the image's own format. Multisampled images go through a resolve,
// decoded ones come from the kept blocks, and the rest are read from GL.
void gl_image_c::read(uint32_t _face, uint32_t _level, uint8_t* _data) const {
  if (link && link->state) {
    beforeImageAccess(*link->state, *this);
  }
  if (samples) {
    // Samples cannot be read: resolve into a plain image of the same size first.
    std::shared_ptr<gl_image_c> plain = makeImage(link, GL_TEXTURE_2D, info->format, width, height, 1, 1);
    // The plain image has a single sample, so the nested read takes one of the direct paths below.
    // If it could not be made, _data is left unchanged.
    if (plain && link && link->state) {
      rect_c all{0, 0, int32_t(width), int32_t(height)};
      blitImage(*link->state, *this, 0, 0, all, *plain, 0, 0, all, GL_NEAREST);
      plain->read(0, 0, _data);
    }
    return;
  }
  // The GL texture of a decoded image holds RGBA8 texels, so the original blocks are returned from
  // memory. With 4 levels, face 2 level 1 is entry 2 * 4 + 1 = 9.
  if (decoded) {
    const std::vector<uint8_t>& level = blocks[size_t(_face) * levels + _level];
    std::memcpy(_data, level.data(), level.size());
    return;
  }
  bindForTransfer();
  if (info->compressed) {
    if (target == GL_TEXTURE_CUBE_MAP) {
      // Compressed read-back takes one face at a time through the face target.
      glGetCompressedTexImage(faceTarget(_face), GLint(_level), _data);
    } else {
      glGetCompressedTexImage(target, GLint(_level), _data);
    }
  } else {
    glGetTexImage(faceTarget(_face), GLint(_level), info->pixelFormat, info->pixelType, _data);
  }
}

// Replaces a whole level of one face; _data must hold levelBytes(_level) bytes. There is no
// partial update, so callers that change a rectangle read the rest of the level first.
void gl_image_c::write(uint32_t _face, uint32_t _level, const uint8_t* _data) const {
  if (samples) {
    return;  // multisampled images are only drawn into
  }
  if (link && link->state) {
    beforeImageAccess(*link->state, *this);
    beforeImageWrite(*link->state, *this);
  }
  // Binding comes after the two calls above, so that nothing they bind can redirect the upload to
  // another texture.
  bindForTransfer();
  GLsizei w = GLsizei(levelExtent(width, _level)), h = GLsizei(levelExtent(height, _level));
  GLsizei d = GLsizei(levelExtent(depth, _level));
  GLsizei bytes = GLsizei(levelBytes(_level));
  if (decoded) {
    // Keeps the exact blocks, because read must give back the compressed bytes and they cannot be
    // recovered from the decoded texels.
    blocks[size_t(_face) * levels + _level].assign(_data, _data + bytes);
    const std::vector<uint8_t> texels = decodeBlocks(*info, w, h, _data, bytes);
    // decodeBlocks left the unit with no 2D texture bound; without this the texels would not reach
    // this image.
    bindForTransfer();
    glTexSubImage2D(faceTarget(_face), GLint(_level), 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    return;
  }
  if (target == GL_TEXTURE_3D) {
    if (info->compressed) {
      glCompressedTexSubImage3D(target, GLint(_level), 0, 0, 0, w, h, d, info->internalFormat, bytes, _data);
    } else {
      glTexSubImage3D(target, GLint(_level), 0, 0, 0, w, h, d, info->pixelFormat, info->pixelType, _data);
    }
  } else if (info->compressed) {
    glCompressedTexSubImage2D(faceTarget(_face), GLint(_level), 0, 0, w, h, info->internalFormat, bytes, _data);
  } else {
    glTexSubImage2D(faceTarget(_face), GLint(_level), 0, 0, w, h, info->pixelFormat, info->pixelType, _data);
  }
}

namespace {

// An empty texture object bound for its storage to be made; earlier GL errors are dropped so
// that the caller's check sees only its own.
std::shared_ptr<gl_image_c> newImage(const std::shared_ptr<device_link_c>& _link, GLenum _target, const format_info_c* _info, uint32_t _width,
                                     uint32_t _height, uint32_t _depth) {
  // Each call returns and clears one recorded error, so it takes a loop to empty them.
  while (glGetError() != GL_NO_ERROR) {
  }
  auto image = std::make_shared<gl_image_c>();
  image->link = _link;
  image->target = _target;
  image->info = _info;
  image->width = _width;
  image->height = _height;
  image->depth = _depth;
  glGenTextures(1, &image->name);
  // The new texture stays bound on the transfer unit, and the callers' storage and parameter calls
  // rely on that.
  image->bindForTransfer();
  return image;
}

}  // namespace

// Turns a multisample type and quality into a sample count: 0 for none, -1 for a combination that
// is not supported. Callers must test for -1 before using it as a count.
int samplesOf(uint32_t _type, uint32_t _quality) {
  if (_type == MULTISAMPLE_NONE) {
    return 0;
  }
  if (_type == MULTISAMPLE_NONMASKABLE) {
    // For the non-maskable type the quality picks the count: 0 gives 2 samples, 1 gives 4, and
    // higher values are refused.
    return _quality == 0 ? 2 : _quality == 1 ? 4 : -1;
  }
  // Here the type is itself the count, so type 4 with quality 0 gives 4, while type 8 or a
  // non-zero quality gives -1.
  return (_type == 2 || _type == 4) && _quality == 0 ? int(_type) : -1;
}

std::shared_ptr<gl_image_c> makeMultisampleImage(const std::shared_ptr<device_link_c>& _link, format_e _format, uint32_t _width,
                                                 uint32_t _height, uint32_t _samples) {
  const format_info_c* info = findFormat(_format);
  // The image is filled by drawing and never by write, so its format has to be usable as a colour
  // target or as depth.
  if (!info || _width == 0 || _height == 0 || !(info->renderTarget || info->depth)) {
    return nullptr;
  }
  auto image = newImage(_link, GL_TEXTURE_2D_MULTISAMPLE, info, _width, _height, 1);
  image->samples = _samples;
  // GL_TRUE asks for fixed sample locations. Textures attached to one framebuffer must agree on
  // this setting for it to be complete.
  glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE, GLsizei(_samples), info->internalFormat, GLsizei(_width), GLsizei(_height), GL_TRUE);
  // Returning null releases the last reference, and the image's destructor deletes the texture.
  if (glGetError() != GL_NO_ERROR) {
    return nullptr;
  }
  return image;
}

// Copies a rectangle between images through two framebuffers kept in the state, scaling or
// resolving as needed. It changes GL state that draws depend on and marks it dirty at the end.
void blitImage(device_state_c& _state, const gl_image_c& _source, uint32_t _sourceFace, uint32_t _sourceLevel, const rect_c& _sourceRect,
               const gl_image_c& _destination, uint32_t _destinationFace, uint32_t _destinationLevel, const rect_c& _destinationRect,
               GLenum _filter) {
  beforeImageAccess(_state, _source);
  beforeImageAccess(_state, _destination);
  beforeImageWrite(_state, _destination);
  const format_info_c* si = _source.info;
  bool sameSize = _sourceRect.right - _sourceRect.left == _destinationRect.right - _destinationRect.left &&
                  _sourceRect.bottom - _sourceRect.top == _destinationRect.bottom - _destinationRect.top;
  if (_source.samples && (!sameSize || si->internalFormat != _destination.info->internalFormat)) {
    // A resolving copy can neither scale nor convert: resolve the whole image first.
    std::shared_ptr<gl_image_c> plain = makeImage(_source.link, GL_TEXTURE_2D, si->format, _source.width, _source.height, 1, 1);
    // Going from a 4-sample 800 by 600 image to 400 by 300, the first call resolves at 800 by 600
    // and the second scales. Neither recurses again: the first has equal sizes and formats, the
    // second a source without samples.
    if (plain) {
      rect_c all{0, 0, int32_t(_source.width), int32_t(_source.height)};
      blitImage(_state, _source, 0, 0, all, *plain, 0, 0, all, GL_NEAREST);
      blitImage(_state, *plain, 0, 0, _sourceRect, _destination, _destinationFace, _destinationLevel, _destinationRect, _filter);
    }
    return;
  }
  GLbitfield mask = GL_COLOR_BUFFER_BIT;
  GLenum attachment = GL_COLOR_ATTACHMENT0;
  // Stencil is copied only if both images have it. GL rejects depth and stencil blits with any
  // filter but GL_NEAREST, so the caller's filter is overridden.
  if (si->depth) {
    bool stencil = si->stencil && _destination.info->stencil;
    mask = GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0);
    attachment = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    _filter = GL_NEAREST;
  }
  // Clears the colour and the depth-stencil attachment before setting the new one. An image left
  // from an earlier blit of the other kind could otherwise make the framebuffer incomplete or
  // limit its area.
  auto attach = [](GLenum _framebuffer, GLenum _attachment, const gl_image_c* _image, uint32_t _face, uint32_t _level) {
    glFramebufferTexture2D(_framebuffer, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(_framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (_image) {
      glFramebufferTexture2D(_framebuffer, _attachment, _image->faceTarget(_face), _image->name, GLint(_level));
    }
  };
  // Blits obey the scissor test, so a box left by a draw would clip the copy.
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _state.readFramebuffer);
  attach(GL_READ_FRAMEBUFFER, attachment, &_source, _sourceFace, _sourceLevel);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _state.drawFramebuffer);
  attach(GL_DRAW_FRAMEBUFFER, attachment, &_destination, _destinationFace, _destinationLevel);
  const rect_c& a = _sourceRect;
  const rect_c& b = _destinationRect;
  glBlitFramebuffer(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom, mask, _filter);
  // Detaches the source, so the read framebuffer does not go on referring to it after the copy.
  attach(GL_READ_FRAMEBUFFER, attachment, nullptr, 0, 0);
  // The framebuffer bindings, scissor test and write masks no longer match what draws last set, so
  // both groups must be applied again.
  _state.targetsDirty = _state.glStateDirty = true;
}

// Creates a texture with storage for all its levels, or returns null for an unknown format, a zero
// extent or a GL error. Zero levels, or more than the size allows, means the full chain.
std::shared_ptr<gl_image_c> makeImage(const std::shared_ptr<device_link_c>& _link, GLenum _target, format_e _format, uint32_t _width, uint32_t _height, uint32_t _depth, uint32_t _levels) {
  const format_info_c* info = findFormat(_format);
  if (!info || _width == 0 || _height == 0 || _depth == 0) {
    return nullptr;
  }
  if (info->compressed && _target == GL_TEXTURE_3D) {
    return nullptr;
  }
  // Counts the levels down to a largest side of 1: 256 by 64 halves 8 times, giving 9 levels.
  // Depth counts for volumes alone.
  uint32_t fullChain = 1;
  for (uint32_t s = std::max(std::max(_width, _height), _target == GL_TEXTURE_3D ? _depth : 1u); s > 1; s >>= 1) {
    ++fullChain;
  }
  if (_levels == 0 || _levels > fullChain) {
    _levels = fullChain;
  }
  auto image = newImage(_link, _target, info, _width, _height, _target == GL_TEXTURE_3D ? _depth : 1);
  image->levels = _levels;
  glTexParameteri(_target, GL_TEXTURE_BASE_LEVEL, 0);
  // GL's default maximum level lies far beyond a short chain, and mipmapped sampling would then
  // treat the texture as incomplete.
  glTexParameteri(_target, GL_TEXTURE_MAX_LEVEL, GLint(_levels - 1));
  glTexParameteriv(_target, GL_TEXTURE_SWIZZLE_RGBA, info->swizzle);
  std::vector<uint8_t> zeros;
  uint32_t faces = _target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
  // Must be set before the loop, since write chooses its path by this flag and stores into blocks.
  image->decoded = info->compressed && _link && _link->state && _link->state->decodeCompressed;
  if (image->decoded) {
    image->blocks.resize(size_t(faces) * _levels);
  }
  for (uint32_t level = 0; level < _levels; ++level) {
    GLsizei w = GLsizei(levelExtent(_width, level)), h = GLsizei(levelExtent(_height, level));
    GLsizei d = GLsizei(levelExtent(_depth, level));
    if (info->compressed) {
      // Compressed levels are uploaded as zero blocks; one buffer per level serves all its faces.
      zeros.assign(image->levelBytes(level), 0);
    }
    for (uint32_t face = 0; face < faces; ++face) {
      GLenum t = image->faceTarget(face);
      if (image->decoded) {
        // Starts as zero blocks would, decoded.
        glTexImage2D(t, GLint(level), GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        // Also fills the blocks entry, so a read before the first real write has data to return.
        // write leaves this image bound, as the next glTexImage2D needs.
        image->write(face, level, zeros.data());
      } else if (_target == GL_TEXTURE_3D) {
        glTexImage3D(t, GLint(level), GLint(info->internalFormat), w, h, d, 0, info->pixelFormat, info->pixelType, nullptr);
      } else if (info->compressed) {
        glCompressedTexImage2D(t, GLint(level), info->internalFormat, w, h, 0, GLsizei(zeros.size()), zeros.data());
      } else {
        // Storage only: GL leaves the texel values undefined until something is written or drawn.
        glTexImage2D(t, GLint(level), GLint(info->internalFormat), w, h, 0, info->pixelFormat, info->pixelType, nullptr);
      }
    }
  }
  // One check covers every level and face, because newImage cleared older errors. On failure the
  // destructor deletes the texture.
  if (glGetError() != GL_NO_ERROR) {
    return nullptr;
  }
  return image;
}

// ---------------------------------------------------------------------------------------------
// Surfaces

namespace {

// Offset of a rectangle's first byte in a level laid out row after row.
size_t rectOffset(const format_info_c& _info, uint32_t _pitch, const rect_c* _rect) {
  if (!_rect) {
    return 0;
  }
  // Compressed rows are rows of 4 by 4 blocks, and bytes is the size of a block. With pitch 256
  // and 16-byte blocks, top 8 and left 4 give 2 * 256 + 1 * 16 = 528.
  if (_info.compressed) {
    return size_t(_rect->top / 4) * _pitch + size_t(_rect->left / 4) * _info.bytes;
  }
  return size_t(_rect->top) * _pitch + size_t(_rect->left) * _info.bytes;
}

// No rectangle stands for the whole level. Empty and reversed rectangles are refused, and the
// signs are tested before the casts, which would turn negative values into huge ones.
bool rectInside(const rect_c* _rect, uint32_t _width, uint32_t _height) {
  return !_rect || (_rect->left >= 0 && _rect->top >= 0 && _rect->left < _rect->right && _rect->top < _rect->bottom &&
                    uint32_t(_rect->right) <= _width && uint32_t(_rect->bottom) <= _height);
}

}  // namespace

surface_c::surface_c(device_c* _device, pool_e _pool, uint32_t _usage, format_e _format, uint32_t _width, uint32_t _height)
    : resource_c(_device, _pool, _usage), format(_format), width(_width), height(_height) {}

surface_c::~surface_c() = default;

result_e surface_c::GetDesc(surface_desc_c* _desc) const {
  if (!_desc) {
    return ERR_INVALIDCALL;
  }
  *_desc = surface_desc_c{format, RTYPE_SURFACE, usage, pool, MULTISAMPLE_NONE, 0, width, height};
  return OK;
}

// With an image behind it, the surface lends a temporary copy of the whole level; without one,
// memory is the surface's own storage and is handed out directly.
result_e surface_c::LockRect(locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags) {
  const format_info_c* info = findFormat(format);
  if (!_locked || locked || !info || !rectInside(_rect, width, height)) {
    return ERR_INVALIDCALL;
  }
  uint32_t pitch = rowPitch(*info, width);
  if (image && image->samples && !(_flags & LOCK_READONLY)) {
    return ERR_INVALIDCALL;  // samples can be read (resolved) but not written
  }
  if (image) {
    memory.resize(image->levelBytes(level));
    // UnlockRect writes the whole level back, so texels outside _rect must be read first to
    // survive. Discard gives up the old contents and saves the read-back.
    if (!(_flags & LOCK_DISCARD)) {
      image->read(face, level, memory.data());
    }
  }
  locked = true;
  lockReadOnly = (_flags & LOCK_READONLY) != 0;
  _locked->Pitch = int32_t(pitch);
  _locked->pBits = memory.data() + rectOffset(*info, pitch, _rect);
  return OK;
}

result_e surface_c::UnlockRect() {
  if (!locked) {
    return ERR_INVALIDCALL;
  }
  locked = false;
  if (image) {
    if (!lockReadOnly) {
      image->write(face, level, memory.data());
    }
    // Swapping with an empty vector frees the memory, where clear would keep its capacity.
    // Surfaces without an image skip this, since memory is their only copy.
    std::vector<uint8_t>().swap(memory);
  }
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Textures

base_texture_c::base_texture_c(device_c* _device, resource_type_e _type, pool_e _pool, uint32_t _usage, format_e _format)
    : resource_c(_device, _pool, _usage), type(_type), format(_format) {}

base_texture_c::~base_texture_c() = default;

uint32_t base_texture_c::GetLevelCount() const {
  return image ? image->levels : 0;
}

// Locks one level of one face through a copy kept in its own slot, so different levels and faces
// can be locked at once.
result_e base_texture_c::lockLevel(uint32_t _face, uint32_t _level, locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags) {
  if (!_locked || !image || _level >= image->levels) {
    return ERR_INVALIDCALL;
  }
  // With 3 levels, face 2 level 1 uses slot 2 * 3 + 1 = 7.
  uint32_t slot = _face * image->levels + _level;
  if (lockCopies.size() <= slot) {
    // Growing the outer list leaves the texel memory of existing copies in place, so pointers
    // given out for other locked levels stay valid.
    lockCopies.resize(slot + 1);
    lockFlags.resize(slot + 1, 0);
  }
  if (lockFlags[slot] & 1) {
    return ERR_INVALIDCALL;
  }
  uint32_t w = levelExtent(image->width, _level), h = levelExtent(image->height, _level);
  if (!rectInside(_rect, w, h)) {
    return ERR_INVALIDCALL;
  }
  std::vector<uint8_t>& copy = lockCopies[slot];
  copy.resize(image->levelBytes(_level));
  // As with surfaces, the whole level goes back at unlock, so it is read now unless the caller
  // discards it.
  if (!(_flags & LOCK_DISCARD)) {
    image->read(_face, _level, copy.data());
  }
  // Bit 1 means locked and bit 2 read-only, so a slot holds 0 when free, 1 for a writable lock and
  // 3 for a read-only one.
  lockFlags[slot] = uint8_t(1 | ((_flags & LOCK_READONLY) ? 2 : 0));
  uint32_t pitch = rowPitch(*image->info, w);
  _locked->Pitch = int32_t(pitch);
  _locked->pBits = copy.data() + rectOffset(*image->info, pitch, _rect);
  return OK;
}

result_e base_texture_c::unlockLevel(uint32_t _face, uint32_t _level) {
  // The slot is worked out only if there is an image, and the test below rejects the null case
  // before slot is used.
  uint32_t slot = image ? _face * image->levels + _level : 0;
  if (!image || slot >= lockFlags.size() || !(lockFlags[slot] & 1)) {
    return ERR_INVALIDCALL;
  }
  if (!(lockFlags[slot] & 2)) {
    image->write(_face, _level, lockCopies[slot].data());
  }
  // Frees the slot for another lock; pBits from the old one is invalid once the copy is released.
  lockFlags[slot] = 0;
  std::vector<uint8_t>().swap(lockCopies[slot]);
  return OK;
}

// Makes a new surface on each call. Surfaces of one level share its image but have their own lock
// state, separate from the slots of lockLevel.
result_e base_texture_c::surfaceOf(uint32_t _face, uint32_t _level, std::shared_ptr<surface_c>* _surface) {
  if (!_surface || !image || _level >= image->levels) {
    return ERR_INVALIDCALL;
  }
  // A level of a texture counts as part of it, not as a resource of its own pool.
  std::shared_ptr<surface_c> s(new surface_c(device, POOL_MANAGED, usage, format, levelExtent(image->width, _level),
                                             levelExtent(image->height, _level)));
  s->pool = pool;  // reported pool, without counting it twice
  s->image = image;
  // shared_from_this needs the texture to be held by a shared_ptr already.
  s->owner = shared_from_this();
  s->level = _level;
  s->face = _face;
  *_surface = s;
  return OK;
}

result_e texture_c::GetLevelDesc(uint32_t _level, surface_desc_c* _desc) const {
  if (!_desc || !image || _level >= image->levels) {
    return ERR_INVALIDCALL;
  }
  *_desc = surface_desc_c{format, RTYPE_SURFACE, usage, pool, MULTISAMPLE_NONE, 0, levelExtent(image->width, _level),
                          levelExtent(image->height, _level)};
  return OK;
}

result_e texture_c::GetSurfaceLevel(uint32_t _level, std::shared_ptr<surface_c>* _surface) {
  // A plain texture has the single face 0, so its lock slots are simply its level numbers.
  return surfaceOf(0, _level, _surface);
}

result_e texture_c::LockRect(uint32_t _level, locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags) {
  return lockLevel(0, _level, _locked, _rect, _flags);
}

result_e texture_c::UnlockRect(uint32_t _level) {
  return unlockLevel(0, _level);
}

result_e cube_texture_c::GetLevelDesc(uint32_t _level, surface_desc_c* _desc) const {
  if (!_desc || !image || _level >= image->levels) {
    return ERR_INVALIDCALL;
  }
  // Cube faces are square, so the width serves as both extents.
  uint32_t e = levelExtent(image->width, _level);
  *_desc = surface_desc_c{format, RTYPE_SURFACE, usage, pool, MULTISAMPLE_NONE, 0, e, e};
  return OK;
}

result_e cube_texture_c::GetCubeMapSurface(cube_face_e _face, uint32_t _level, std::shared_ptr<surface_c>* _surface) {
  // The face becomes an offset into the GL face targets and the lock slots, so a value past the
  // sixth face must stop here.
  if (_face > CUBEMAP_FACE_NEGATIVE_Z) {
    return ERR_INVALIDCALL;
  }
  return surfaceOf(_face, _level, _surface);
}

result_e cube_texture_c::LockRect(cube_face_e _face, uint32_t _level, locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags) {
  if (_face > CUBEMAP_FACE_NEGATIVE_Z) {
    return ERR_INVALIDCALL;
  }
  return lockLevel(_face, _level, _locked, _rect, _flags);
}

result_e cube_texture_c::UnlockRect(cube_face_e _face, uint32_t _level) {
  if (_face > CUBEMAP_FACE_NEGATIVE_Z) {
    return ERR_INVALIDCALL;
  }
  return unlockLevel(_face, _level);
}

result_e volume_texture_c::GetLevelDesc(uint32_t _level, volume_desc_c* _desc) const {
  if (!_desc || !image || _level >= image->levels) {
    return ERR_INVALIDCALL;
  }
  *_desc = volume_desc_c{format, RTYPE_VOLUME, usage, pool, levelExtent(image->width, _level), levelExtent(image->height, _level),
                         levelExtent(image->depth, _level)};
  return OK;
}

result_e volume_texture_c::LockBox(uint32_t _level, locked_box_c* _locked, const box_c* _box, uint32_t _flags) {
  locked_rect_c rect{};
  if (!_locked || !image || _level >= image->levels) {
    return ERR_INVALIDCALL;
  }
  uint32_t w = levelExtent(image->width, _level), h = levelExtent(image->height, _level), d = levelExtent(image->depth, _level);
  // No box means the whole level. The box is checked before lockLevel, so a refused one does not
  // leave the level locked.
  if (_box && (_box->Left >= _box->Right || _box->Top >= _box->Bottom || _box->Front >= _box->Back || _box->Right > w ||
               _box->Bottom > h || _box->Back > d)) {
    return ERR_INVALIDCALL;
  }
  // Locks the whole level without a rectangle; the box then only moves the returned pointer, and
  // the pitches remain those of the full level.
  result_e r = lockLevel(0, _level, &rect, nullptr, _flags);
  if (r != OK) {
    return r;
  }
  uint32_t rowBytes = uint32_t(rect.Pitch);
  uint32_t sliceBytes = rowBytes * rowCount(*image->info, h);
  uint8_t* bits = static_cast<uint8_t*>(rect.pBits);
  if (_box) {
    // With 64-byte rows, 16 rows and 4-byte texels, a box at front 2, top 3, left 5 starts at 2 *
    // 1024 + 3 * 64 + 5 * 4 = 2260. No block arithmetic is needed, as makeImage refuses compressed
    // volumes.
    bits += size_t(_box->Front) * sliceBytes + size_t(_box->Top) * rowBytes + size_t(_box->Left) * image->info->bytes;
  }
  _locked->RowPitch = int32_t(rowBytes);
  _locked->SlicePitch = int32_t(sliceBytes);
  _locked->pBits = bits;
  return OK;
}

result_e volume_texture_c::UnlockBox(uint32_t _level) {
  return unlockLevel(0, _level);
}

// ---------------------------------------------------------------------------------------------
// Declarations and shaders

vertex_declaration_c::vertex_declaration_c(device_c* _device, const vertex_element_c* _elements)
    : resource_c(_device, POOL_MANAGED, 0) {
  // The list must end with an element whose stream is 0xFF, as nothing else stops the loop. The
  // end marker itself is not stored.
  for (const vertex_element_c* e = _elements; e->stream != 0xFF; ++e) {
    elements.push_back(*e);
  }
}

shader_base_c::shader_base_c(device_c* _device, const std::string& _source, bool _vertex)
    : resource_c(_device, POOL_MANAGED, 0) {
  // Creating a shader needs a live state; unlike the destructors, this does not test for null.
  device_state_c& s = *link->state;
  auto& texts = _vertex ? s.vertexTexts : s.pixelTexts;
  // Shaders of one kind with identical source share one text and so one id. Vertex and pixel
  // sources are kept in separate maps.
  auto found = texts.find(_source);
  if (found != texts.end()) {
    // The map holds plain pointers that keep nothing alive, so shared ownership is taken from the
    // text itself.
    text = found->second->shared_from_this();
    return;
  }
  auto made = std::make_shared<shader_text_c>();
  made->link = link;
  made->source = _source;
  made->vertex = _vertex;
  made->id = s.nextShaderId++;
  if (s.nextShaderId == 0) {
    s.nextShaderId = 1;  // 0 stands for no shader in the programs' keys
  }
  // Entered as a plain pointer, so the text dies with its last shader, and its destructor takes
  // the entry out again.
  texts.emplace(made->source, made.get());
  text = std::move(made);
}

shader_base_c::~shader_base_c() = default;

const std::string& shader_base_c::getSource() const {
  // Both paths of the constructor set text, so it needs no null test. The reference lasts as long
  // as a shader holds the text.
  return text->source;
}

uint32_t shader_base_c::getId() const {
  return text->id;
}

shader_text_c::~shader_text_c() {
  device_state_c* s = link ? link->state : nullptr;
  if (!s) {
    return;
  }
  auto& texts = vertex ? s->vertexTexts : s->pixelTexts;
  auto found = texts.find(source);
  // The entry is removed only if it is this very object, so a different text registered under the
  // same source would stay.
  if (found != texts.end() && found->second == this) {
    texts.erase(found);
  }
  // Programs are keyed by shader id, so those built with this one are dropped when the id goes out
  // of use.
  forgetProgramsOf(*s, vertex, id);
}

}  // namespace d3d9
