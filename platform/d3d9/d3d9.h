#pragma once
// A Direct3D 9 style device over OpenGL 3.3 core: the device, its resources and states, with the
// fixed-function pipeline emulated by generated shaders. Calls keep the classic names and result
// codes; objects are shared through std::shared_ptr instead of reference counts.
//
// Conventions kept from the classic device: pixel centres on integer coordinates, row 0 at the
// top of textures and targets, depth 0..1, row-vector matrices, clockwise front faces, wrapping
// stencil increment and decrement, left-handed cube-map look-ups.
//
// Every resource should be released before its device (one that outlives it is inert); the device
// must be used on the thread whose window context is current.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/caps.h"
#include "platform/d3d9/d3d9_types.h"

class window_c;

namespace d3d9 {

class device_c;
struct device_state_c;
struct device_link_c;
struct shader_text_c;

// Base of every object a device makes.
class resource_c {
public:
  virtual ~resource_c();
  resource_c(const resource_c&) = delete;
  resource_c& operator=(const resource_c&) = delete;
  pool_e getPool() const { return pool; }
  uint32_t getUsage() const { return usage; }

protected:
  resource_c(device_c* _device, pool_e _pool, uint32_t _usage);
  device_c* device;
  // Cut when the device goes: a resource outliving its device then only frees its memory.
  std::shared_ptr<device_link_c> link;
  pool_e pool;
  uint32_t usage;
  bool counted;  // counts among the default-pool resources that block a reset
};

// Vertex and index data: a copy in memory that locks hand out, and the OpenGL buffer that draws
// read, updated at unlock.
class buffer_c : public resource_c {
public:
  ~buffer_c() override;
  // Locks _size bytes from _offset (0 and 0: the whole buffer). DISCARD gives fresh contents.
  result_e Lock(uint32_t _offset, uint32_t _size, void** _data, uint32_t _flags);
  result_e Unlock();
  uint32_t getSize() const { return uint32_t(shadow.size()); }
  uint32_t getName() const { return name; }

protected:
  buffer_c(device_c* _device, uint32_t _length, uint32_t _usage, pool_e _pool);

private:
  std::vector<uint8_t> shadow;
  uint32_t name = 0;
  uint32_t lockOffset = 0, lockSize = 0;
  bool locked = false, lockDiscard = false, lockReadOnly = false;
};

class vertex_buffer_c : public buffer_c {
public:
  uint32_t getFVF() const { return fvf; }

private:
  friend class device_c;
  vertex_buffer_c(device_c* _device, uint32_t _length, uint32_t _usage, uint32_t _fvf, pool_e _pool)
      : buffer_c(_device, _length, _usage, _pool), fvf(_fvf) {}
  uint32_t fvf;
};

class index_buffer_c : public buffer_c {
public:
  format_e getFormat() const { return format; }

private:
  friend class device_c;
  index_buffer_c(device_c* _device, uint32_t _length, uint32_t _usage, format_e _format, pool_e _pool)
      : buffer_c(_device, _length, _usage, _pool), format(_format) {}
  format_e format;
};

// Storage shared by textures and stand-alone surfaces: one OpenGL texture object.
struct gl_image_c;

class base_texture_c;

// A two-dimensional image: a texture level, a cube face level, a stand-alone render target or
// depth-stencil surface, or a scratch surface in memory.
class surface_c : public resource_c {
public:
  ~surface_c() override;
  result_e LockRect(locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags);
  result_e UnlockRect();
  result_e GetDesc(surface_desc_c* _desc) const;
  uint32_t getWidth() const { return width; }
  uint32_t getHeight() const { return height; }
  format_e getFormat() const { return format; }

private:
  friend class device_c;
  friend class base_texture_c;
  surface_c(device_c* _device, pool_e _pool, uint32_t _usage, format_e _format, uint32_t _width, uint32_t _height);
  std::shared_ptr<gl_image_c> image;  // null for scratch surfaces
  std::shared_ptr<base_texture_c> owner;  // keeps a texture alive while its level is used
  uint32_t level = 0, face = 0;
  format_e format;
  uint32_t width, height;
  std::vector<uint8_t> memory;  // scratch storage, or the copy while locked
  bool locked = false, lockReadOnly = false;
};

class base_texture_c : public resource_c, public std::enable_shared_from_this<base_texture_c> {
public:
  ~base_texture_c() override;
  uint32_t GetLevelCount() const;
  resource_type_e GetType() const { return type; }
  format_e getFormat() const { return format; }
  const std::shared_ptr<gl_image_c>& getImage() const { return image; }

protected:
  base_texture_c(device_c* _device, resource_type_e _type, pool_e _pool, uint32_t _usage, format_e _format);
  resource_type_e type;
  format_e format;
  std::shared_ptr<gl_image_c> image;
  std::vector<std::vector<uint8_t>> lockCopies;  // per level (and face), while locked
  std::vector<uint8_t> lockFlags;
  result_e lockLevel(uint32_t _face, uint32_t _level, locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags);
  result_e unlockLevel(uint32_t _face, uint32_t _level);
  result_e surfaceOf(uint32_t _face, uint32_t _level, std::shared_ptr<surface_c>* _surface);
};

class texture_c : public base_texture_c {
public:
  result_e GetLevelDesc(uint32_t _level, surface_desc_c* _desc) const;
  result_e GetSurfaceLevel(uint32_t _level, std::shared_ptr<surface_c>* _surface);
  result_e LockRect(uint32_t _level, locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags);
  result_e UnlockRect(uint32_t _level);

private:
  friend class device_c;
  using base_texture_c::base_texture_c;
};

class cube_texture_c : public base_texture_c {
public:
  result_e GetLevelDesc(uint32_t _level, surface_desc_c* _desc) const;
  result_e GetCubeMapSurface(cube_face_e _face, uint32_t _level, std::shared_ptr<surface_c>* _surface);
  result_e LockRect(cube_face_e _face, uint32_t _level, locked_rect_c* _locked, const rect_c* _rect, uint32_t _flags);
  result_e UnlockRect(cube_face_e _face, uint32_t _level);

private:
  friend class device_c;
  using base_texture_c::base_texture_c;
};

class volume_texture_c : public base_texture_c {
public:
  result_e GetLevelDesc(uint32_t _level, volume_desc_c* _desc) const;
  result_e LockBox(uint32_t _level, locked_box_c* _locked, const box_c* _box, uint32_t _flags);
  result_e UnlockBox(uint32_t _level);

private:
  friend class device_c;
  using base_texture_c::base_texture_c;
};

class vertex_declaration_c : public resource_c {
public:
  const std::vector<vertex_element_c>& getElements() const { return elements; }

private:
  friend class device_c;
  vertex_declaration_c(device_c* _device, const vertex_element_c* _elements);
  std::vector<vertex_element_c> elements;  // without the end marker
};

// Shaders of our own are GLSL 3.30 function bodies. A vertex shader defines `void vs_main()`; it
// reads attributes named a_position, a_normal, a_color0, a_color1, a_texcoord0..7, a_blendweight,
// a_blendindices, a_tangent, a_binormal, a_psize (each vec4; others, such as a_texcoord9 for
// usage index 9, it declares itself), the constants `c[256]` addressed by register, and writes oPos (clip space of the classic device: row vectors, depth 0..w), oD0,
// oD1, oT0..oT7 and oFog. A pixel shader defines `void ps_main()`; it reads v_D0, v_D1,
// v_T0..v_T7, the constants `pc[32]` and the samplers it declares as s0..s15 (sampler stage n),
// and writes oC0. Alpha test, fog and user clip planes (in clip space) are applied around them.
// Shaders made from the same text share its id, and so the programs linked from it; those
// programs go when the last shader of the text goes.
class shader_base_c : public resource_c {
public:
  ~shader_base_c() override;
  const std::string& getSource() const;
  uint32_t getId() const;

protected:
  shader_base_c(device_c* _device, const std::string& _source, bool _vertex);
  std::shared_ptr<shader_text_c> text;
};

class vertex_shader_c : public shader_base_c {
private:
  friend class device_c;
  vertex_shader_c(device_c* _device, const std::string& _source) : shader_base_c(_device, _source, true) {}
};

class pixel_shader_c : public shader_base_c {
private:
  friend class device_c;
  pixel_shader_c(device_c* _device, const std::string& _source) : shader_base_c(_device, _source, false) {}
};

// The device's one swap chain; it must not be used after the device is gone.
class swap_chain_c {
public:
  result_e Present(uint32_t _flags);
  result_e GetBackBuffer(std::shared_ptr<surface_c>* _surface);
  // Copies the last presented frame, before the gamma ramp, into an A8R8G8B8 scratch surface.
  result_e GetFrontBufferData(surface_c* _destination);
  void SetGammaRamp(uint32_t _flags, const gamma_ramp_c* _ramp);
  void GetGammaRamp(gamma_ramp_c* _ramp) const;

private:
  friend class device_c;
  explicit swap_chain_c(device_c* _device) : device(_device) {}
  device_c* device;
};

class device_c {
public:
  ~device_c();
  device_c(const device_c&) = delete;
  device_c& operator=(const device_c&) = delete;

  result_e TestCooperativeLevel();
  result_e Reset(present_parameters_c* _parameters);
  result_e EvictManagedResources();
  result_e GetDeviceCaps(caps_c* _caps) const;
  result_e GetSwapChain(uint32_t _index, std::shared_ptr<swap_chain_c>* _chain);
  result_e Present(uint32_t _flags = 0);

  // Resources.
  result_e CreateVertexBuffer(uint32_t _length, uint32_t _usage, uint32_t _fvf, pool_e _pool, std::shared_ptr<vertex_buffer_c>* _buffer);
  result_e CreateIndexBuffer(uint32_t _length, uint32_t _usage, format_e _format, pool_e _pool, std::shared_ptr<index_buffer_c>* _buffer);
  result_e CreateTexture(uint32_t _width, uint32_t _height, uint32_t _levels, uint32_t _usage, format_e _format, pool_e _pool, std::shared_ptr<texture_c>* _texture);
  result_e CreateCubeTexture(uint32_t _edge, uint32_t _levels, uint32_t _usage, format_e _format, pool_e _pool, std::shared_ptr<cube_texture_c>* _texture);
  result_e CreateVolumeTexture(uint32_t _width, uint32_t _height, uint32_t _depth, uint32_t _levels, uint32_t _usage, format_e _format, pool_e _pool, std::shared_ptr<volume_texture_c>* _texture);
  result_e CreateRenderTarget(uint32_t _width, uint32_t _height, format_e _format, uint32_t _multisample, uint32_t _quality, bool _lockable, std::shared_ptr<surface_c>* _surface);
  result_e CreateDepthStencilSurface(uint32_t _width, uint32_t _height, format_e _format, uint32_t _multisample, uint32_t _quality, bool _discard, std::shared_ptr<surface_c>* _surface);
  result_e CreateOffscreenPlainSurface(uint32_t _width, uint32_t _height, format_e _format, pool_e _pool, std::shared_ptr<surface_c>* _surface);
  result_e CreateVertexDeclaration(const vertex_element_c* _elements, std::shared_ptr<vertex_declaration_c>* _declaration);
  result_e CreateVertexShader(const char* _source, std::shared_ptr<vertex_shader_c>* _shader);
  result_e CreatePixelShader(const char* _source, std::shared_ptr<pixel_shader_c>* _shader);

  // Targets and copies.
  result_e GetRenderTarget(uint32_t _index, std::shared_ptr<surface_c>* _surface);
  result_e SetRenderTarget(uint32_t _index, const std::shared_ptr<surface_c>& _surface);
  result_e GetDepthStencilSurface(std::shared_ptr<surface_c>* _surface);
  result_e SetDepthStencilSurface(const std::shared_ptr<surface_c>& _surface);
  result_e GetBackBuffer(uint32_t _chain, uint32_t _index, std::shared_ptr<surface_c>* _surface);
  result_e StretchRect(surface_c* _source, const rect_c* _sourceRect, surface_c* _destination, const rect_c* _destinationRect, texture_filter_e _filter);
  result_e GetRenderTargetData(surface_c* _renderTarget, surface_c* _destination);
  result_e GetFrontBufferData(uint32_t _chain, surface_c* _destination);
  result_e Clear(uint32_t _count, const rect_c* _rects, uint32_t _flags, uint32_t _color, float _z, uint32_t _stencil);
  void SetGammaRamp(uint32_t _chain, uint32_t _flags, const gamma_ramp_c* _ramp);
  void GetGammaRamp(uint32_t _chain, gamma_ramp_c* _ramp) const;
  // The gamma ramp for the frame being drawn: the next present shows it through the ramp, and the
  // frame on display is not shown again through it, as SetGammaRamp does. A fade that steps with
  // every frame costs one pass to the window per frame this way. A later SetGammaRamp, even of
  // the same ramp, shows the frame on display through it at once.
  void setGammaRampForNextFrame(const gamma_ramp_c* _ramp);

  // States.
  result_e SetViewport(const viewport_c* _viewport);
  result_e GetViewport(viewport_c* _viewport) const;
  result_e SetTransform(uint32_t _state, const matrix_c* _matrix);
  result_e GetTransform(uint32_t _state, matrix_c* _matrix) const;
  result_e SetClipPlane(uint32_t _index, const float* _plane);
  result_e GetClipPlane(uint32_t _index, float* _plane) const;
  result_e SetLight(uint32_t _index, const light_c* _light);
  result_e GetLight(uint32_t _index, light_c* _light) const;
  result_e LightEnable(uint32_t _index, bool _enable);
  result_e GetLightEnable(uint32_t _index, bool* _enable) const;
  result_e SetMaterial(const material_c* _material);
  result_e GetMaterial(material_c* _material) const;
  result_e SetRenderState(render_state_e _state, uint32_t _value);
  result_e GetRenderState(render_state_e _state, uint32_t* _value) const;
  result_e SetSamplerState(uint32_t _sampler, sampler_state_e _state, uint32_t _value);
  result_e GetSamplerState(uint32_t _sampler, sampler_state_e _state, uint32_t* _value) const;
  result_e SetTextureStageState(uint32_t _stage, texture_stage_state_e _state, uint32_t _value);
  result_e GetTextureStageState(uint32_t _stage, texture_stage_state_e _state, uint32_t* _value) const;
  result_e SetTexture(uint32_t _stage, const std::shared_ptr<base_texture_c>& _texture);
  result_e GetTexture(uint32_t _stage, std::shared_ptr<base_texture_c>* _texture) const;
  result_e SetStreamSource(uint32_t _stream, const std::shared_ptr<vertex_buffer_c>& _buffer, uint32_t _offset, uint32_t _stride);
  result_e GetStreamSource(uint32_t _stream, std::shared_ptr<vertex_buffer_c>* _buffer, uint32_t* _offset, uint32_t* _stride) const;
  result_e SetStreamSourceFreq(uint32_t _stream, uint32_t _setting);
  result_e SetIndices(const std::shared_ptr<index_buffer_c>& _buffer);
  result_e SetVertexDeclaration(const std::shared_ptr<vertex_declaration_c>& _declaration);
  result_e SetFVF(uint32_t _fvf);
  // The vertex format in use: a declaration, or an FVF code (0 when a declaration is set).
  result_e GetVertexDeclaration(std::shared_ptr<vertex_declaration_c>* _declaration) const;
  result_e GetFVF(uint32_t* _fvf) const;
  result_e SetVertexShader(const std::shared_ptr<vertex_shader_c>& _shader);
  result_e SetPixelShader(const std::shared_ptr<pixel_shader_c>& _shader);
  result_e GetVertexShader(std::shared_ptr<vertex_shader_c>* _shader) const;
  result_e GetPixelShader(std::shared_ptr<pixel_shader_c>* _shader) const;
  result_e SetVertexShaderConstantF(uint32_t _register, const float* _data, uint32_t _count);
  result_e SetPixelShaderConstantF(uint32_t _register, const float* _data, uint32_t _count);
  result_e SetSoftwareVertexProcessing(bool _software);
  bool GetSoftwareVertexProcessing() const;
  result_e SetPaletteEntries(uint32_t _palette, const uint8_t* _entries);
  result_e SetCurrentTexturePalette(uint32_t _palette);

  // Drawing.
  result_e BeginScene();
  result_e EndScene();
  result_e DrawPrimitive(primitive_e _type, uint32_t _startVertex, uint32_t _primitiveCount);
  result_e DrawIndexedPrimitive(primitive_e _type, int32_t _baseVertex, uint32_t _minIndex, uint32_t _vertexCount, uint32_t _startIndex, uint32_t _primitiveCount);
  result_e DrawPrimitiveUP(primitive_e _type, uint32_t _primitiveCount, const void* _vertices, uint32_t _stride);
  result_e DrawIndexedPrimitiveUP(primitive_e _type, uint32_t _minIndex, uint32_t _vertexCount, uint32_t _primitiveCount, const void* _indices, format_e _indexFormat, const void* _vertices, uint32_t _stride);

  // Test hook: the device reports lost on its next cooperative-level test and present, then
  // "not reset" until Reset succeeds, as a device does when another program takes the display.
  void simulateLoss();
  // Test hook: the next present with PRESENT_DONOTWAIT answers "still drawing" and shows nothing,
  // as when the previous frame has not left the queue yet.
  void simulateBusy();
  // Test hook: keeps a copy of every frame as shown in the window, after the gamma ramp, as
  // A8R8G8B8 words with row 0 at the top.
  void keepDisplayedFrames(bool _keep);
  const std::vector<uint32_t>& getDisplayedFrame() const;
  // Whether block-compressed textures created from now on are stored decoded (8-bit RGBA texels,
  // read back as the blocks written). The device chooses this at creation by its GL renderer:
  // decoded on a software rasterizer, which samples them much faster so, compressed elsewhere.
  void setCompressedDecoding(bool _decode);
  bool isCompressedDecoding() const;
  // Whether frames may be drawn straight into the window's framebuffer, which spares each
  // present a copy of the back buffer (off by default). It works where the window keeps its
  // back buffer over a swap and has alpha, depth and stencil bits, and the GL can move the clip
  // origin; a frame goes there when it starts with a clear of the whole back buffer (A8R8G8B8 or
  // X8R8G8B8, not multisampled, with a D24S8 or no automatic depth surface) and the ramp changes
  // nothing. Every read and write of the back buffer sees the same pixels either way. What
  // differs: the presented frame is kept only until the next frame draws over the window, so a
  // GetFrontBufferData after that fails with ERR_NOTAVAILABLE (later frames are then kept, at
  // the cost of a copy each), and a SetGammaRamp then shows from the next present on.
  void setWindowDrawing(bool _allow);
  // Whether the frame being drawn (or the last presented one) is in the window's framebuffer.
  bool isFrameInWindow() const;
  // A warm-up frame: drawn only so that the GL builds what drawing it takes (a software
  // rasterizer compiles code for each combination of shader, states and target format the first
  // time it is drawn), before frames are shown at the pace of play. Between beginWarmUp and
  // endWarmUp the back buffer is drawn as in any frame; with _inWindow a frame that starts with a
  // clear of the whole back buffer goes to the window's framebuffer whatever the ramp, without it
  // the frame stays in the images. endWarmUp also draws the back buffer into the window's
  // framebuffer both ways a present does, and copies the window out as a frame leaving it does,
  // then drops the frame, and waits until the GL has finished all of it. Nothing of it is shown: Present fails meanwhile (ERR_INVALIDCALL), a
  // ramp change waits for the next present, the presented frame stays kept, and a back buffer
  // that held it holds it again. The automatic depth surface is left as the warm-up drew it.
  // beginWarmUp fails with ERR_NOTAVAILABLE for the window where frames cannot be drawn there,
  // with ERR_INVALIDCALL while the device is lost or already warming up.
  result_e beginWarmUp(bool _inWindow);
  void endWarmUp();
  bool isWarmingUp() const;
  // How much drawing may be queued before it is handed to the rasterizer (glFlush), so that a
  // software rasterizer's threads shade the start of a frame while the rest is still recorded:
  // what was recorded over _after, or _primitives primitives drawn (instances counted), whichever
  // comes first; 0 primitives: no limit by count. Negative _after: only when the GL hands it on
  // itself (a present, a read), whatever the count. Pixels are the same either way. On by default
  // with a software renderer (EARLY_SUBMISSION, EARLY_SUBMISSION_PRIMITIVES), off with others.
  void setEarlySubmission(std::chrono::microseconds _after, uint32_t _primitives = 0);
  // 0.25 ms of recording. With the driver's own GL thread (window_c::useDriverThread) the engine
  // records a frame in little time, and longer parts left the GL thread's vertex work unshaded
  // until the present; shorter parts were no faster. Without that thread the length makes no
  // difference, idle or with every core busy.
  static constexpr std::chrono::microseconds EARLY_SUBMISSION{250};
  // 6000 primitives. The engine records a level's terrain, tens of thousands of primitives, well
  // within 0.25 ms, while the driver's GL thread takes far longer over their vertices: handed on
  // only by time, the rasterizer waited for all of them. Parts of a few thousand primitives let it
  // start on them at once (somewhat smaller or larger parts draw as fast).
  static constexpr uint32_t EARLY_SUBMISSION_PRIMITIVES = 6000;
  // Number of times queued drawing was handed to the rasterizer early (see setEarlySubmission).
  size_t getEarlySubmissionCount() const;
  // Present parameters in use.
  const present_parameters_c& getPresentParameters() const;
  // Number of shader programs the device holds (generated and own): those linked from a shader
  // text go when the last shader made from it goes.
  size_t getProgramCount() const;

private:
  friend class direct3d_c;
  friend class resource_c;
  friend class buffer_c;
  friend class surface_c;
  friend class base_texture_c;
  friend class swap_chain_c;
  friend class shader_base_c;
  device_c(window_c* _window, const caps_c& _caps, const present_parameters_c& _parameters, uint32_t _behaviour);
  std::shared_ptr<surface_c> makeSurface(format_e _format, uint32_t _width, uint32_t _height, uint32_t _usage, pool_e _pool, int _samples = 0);
  template <class texture_t>
  result_e makeTexture(resource_type_e _type, uint32_t _target, uint32_t _width, uint32_t _height, uint32_t _depth, uint32_t _levels,
                       uint32_t _usage, format_e _format, pool_e _pool, std::shared_ptr<texture_t>* _texture);
  bool makeSwapImages();
  void applyTargets();
  void applyRasterState();
  void applySamplers();
  // Binds program, state and attributes for vertices _first .. _first + _count - 1 and
  // _instances instances; false when a stream is too short for them.
  bool prepareDraw(bool _userVertices, uint32_t _userStride, int64_t _first, uint32_t _count, uint32_t _instances);
  uint32_t instanceCount() const;
  // Hands queued drawing on when there is enough of it (see setEarlySubmission); _primitives were just drawn.
  void afterDraw(uint64_t _primitives);
  // False when the presented frame is no longer kept (drawn over in the window).
  bool copyFrontImage(surface_c* _destination);
  void showFrontImage();
  void showWindow();
  // Takes _ramp as the device's ramp (uploaded when it changed); whether it changed.
  bool storeGammaRamp(const gamma_ramp_c& _ramp);
  std::unique_ptr<device_state_c> state;
};

// The device factory: adapters, modes, format checks and capabilities.
class direct3d_c {
public:
  uint32_t GetAdapterCount() const;
  result_e GetAdapterIdentifier(uint32_t _adapter, uint32_t _flags, adapter_identifier_c* _identifier) const;
  result_e GetAdapterDisplayMode(uint32_t _adapter, display_mode_c* _mode) const;
  uint32_t GetAdapterModeCount(uint32_t _adapter, format_e _format) const;
  result_e EnumAdapterModes(uint32_t _adapter, format_e _format, uint32_t _mode, display_mode_c* _result) const;
  result_e CheckDeviceType(uint32_t _adapter, device_type_e _type, format_e _displayFormat, format_e _backBufferFormat, bool _windowed) const;
  result_e CheckDeviceFormat(uint32_t _adapter, device_type_e _type, format_e _adapterFormat, uint32_t _usage, resource_type_e _resource, format_e _format) const;
  result_e CheckDepthStencilMatch(uint32_t _adapter, device_type_e _type, format_e _adapterFormat, format_e _renderTargetFormat, format_e _depthFormat) const;
  result_e CheckDeviceMultiSampleType(uint32_t _adapter, device_type_e _type, format_e _format, bool _windowed, uint32_t _multisample, uint32_t* _qualityLevels) const;
  result_e GetDeviceCaps(uint32_t _adapter, device_type_e _type, caps_c* _caps) const;
  // _window is the window_c given as the device window; the device draws with its context.
  result_e CreateDevice(uint32_t _adapter, device_type_e _type, window_c* _window, uint32_t _behaviour, present_parameters_c* _parameters, std::unique_ptr<device_c>* _device);

private:
  friend std::unique_ptr<direct3d_c> Direct3DCreate9(uint32_t _version);
  direct3d_c() = default;
};

// Makes the factory; null when _version is not 32 (the interface version this layer offers).
std::unique_ptr<direct3d_c> Direct3DCreate9(uint32_t _version);

// Description of the single adapter.
extern const char* const adapterDescription;

}  // namespace d3d9
