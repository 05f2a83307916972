// The device: creation, states, targets, clearing, copies, presenting, loss and reset.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "platform/d3d9/device_state.h"
#include "platform/window/window.h"

namespace d3d9 {

namespace {

uint32_t floatBits(float _f) {
  uint32_t u;
  std::memcpy(&u, &_f, 4);
  return u;
}

float bitsFloat(uint32_t _u) {
  float f;
  std::memcpy(&f, &_u, 4);
  return f;
}

const char* const presentVertex = R"(#version 330 core
out vec2 uv;
void main() {
  vec2 p = vec2(float((gl_VertexID & 1) * 2), float(gl_VertexID & 2));
  uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// The back buffer holds row 0 at the top; the window's framebuffer starts at the bottom. The
// gamma ramp is looked up per channel, as a display's ramp would be.
const char* const presentFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D image;
uniform sampler2D ramp;
out vec4 colour;
void main() {
  vec3 c = texture(image, vec2(uv.x, 1.0 - uv.y)).rgb;
  vec3 i = (floor(c * 255.0 + 0.5) + 0.5) / 256.0;
  colour = vec4(texture(ramp, vec2(i.r, 0.5)).r, texture(ramp, vec2(i.g, 0.5)).g, texture(ramp, vec2(i.b, 0.5)).b, 1.0);
}
)";

// A ramp that moves every level by the same number of levels (a brightness, or the fade from and to
// black) gives the same pixels by arithmetic: no lookups in the ramp, which cost a software
// rasterizer three gathers for every pixel of the window. The levels are whole numbers before and
// after the move, so the window's conversion gives back exactly the level the ramp holds.
const char* const shiftFragment = R"(#version 330 core
in vec2 uv;
uniform sampler2D image;
uniform float shift;
out vec4 colour;
void main() {
  vec3 c = texture(image, vec2(uv.x, 1.0 - uv.y)).rgb;
  colour = vec4(clamp(floor(c * 255.0 + 0.5) + shift, 0.0, 255.0) * (1.0 / 255.0), 1.0);
}
)";

GLuint compileStage(GLenum _type, const char* _source) {
  GLuint s = glCreateShader(_type);
  glShaderSource(s, 1, &_source, nullptr);
  glCompileShader(s);
  return s;
}

GLuint linkPresentProgram(const char* _fragment) {
  GLuint v = compileStage(GL_VERTEX_SHADER, presentVertex);
  GLuint f = compileStage(GL_FRAGMENT_SHADER, _fragment);
  GLuint p = glCreateProgram();
  glAttachShader(p, v);
  glAttachShader(p, f);
  glLinkProgram(p);
  glDeleteShader(v);
  glDeleteShader(f);
  glUseProgram(p);
  glUniform1i(glGetUniformLocation(p, "image"), 0);
  glUniform1i(glGetUniformLocation(p, "ramp"), 1);
  return p;
}

// The number of levels every level of each channel of _texels (256 RGBA texels) moves by, clamped
// to 0..255; false when the ramp is no such move.
bool levelShiftOf(const std::vector<uint8_t>& _texels, int& _shift) {
  // A move up lifts level 0, a move down lowers level 255; a ramp that does neither can only be 0.
  const int up = _texels[0], down = int(_texels[255 * 4]) - 255;
  const int shift = up > 0 ? up : down;
  for (int i = 0; i < 256; ++i) {
    const int expected = std::min(std::max(i + shift, 0), 255);
    for (int c = 0; c < 3; ++c) {
      if (_texels[size_t(i) * 4 + size_t(c)] != expected) {
        return false;
      }
    }
  }
  _shift = shift;
  return true;
}

// Mesa's software rasterizers name themselves so in GL_RENDERER.
bool isSoftwareRenderer(const char* _renderer) {
  if (!_renderer) {
    return false;
  }
  for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer"}) {
    if (std::strstr(_renderer, name)) {
      return true;
    }
  }
  return false;
}

GLenum compareFunction(uint32_t _cmp) {
  switch (_cmp) {
    case CMP_NEVER: return GL_NEVER;
    case CMP_LESS: return GL_LESS;
    case CMP_EQUAL: return GL_EQUAL;
    case CMP_LESSEQUAL: return GL_LEQUAL;
    case CMP_GREATER: return GL_GREATER;
    case CMP_NOTEQUAL: return GL_NOTEQUAL;
    case CMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum blendFactor(uint32_t _blend) {
  switch (_blend) {
    case BLEND_ZERO: return GL_ZERO;
    case BLEND_SRCCOLOR: return GL_SRC_COLOR;
    case BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case BLEND_SRCALPHA: return GL_SRC_ALPHA;
    case BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case BLEND_DESTALPHA: return GL_DST_ALPHA;
    case BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case BLEND_DESTCOLOR: return GL_DST_COLOR;
    case BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case BLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case BLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case BLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum blendEquation(uint32_t _op) {
  switch (_op) {
    case BLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case BLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case BLENDOP_MIN: return GL_MIN;
    case BLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum stencilOperation(uint32_t _op) {
  switch (_op) {
    case STENCILOP_ZERO: return GL_ZERO;
    case STENCILOP_REPLACE: return GL_REPLACE;
    case STENCILOP_INCRSAT: return GL_INCR;
    case STENCILOP_DECRSAT: return GL_DECR;
    case STENCILOP_INVERT: return GL_INVERT;
    case STENCILOP_INCR: return GL_INCR_WRAP;
    case STENCILOP_DECR: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum addressMode(uint32_t _mode) {
  switch (_mode) {
    case TADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case TADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case TADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case TADDRESS_MIRRORONCE: return GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

void colorOf(uint32_t _argb, float* _rgba) {
  _rgba[0] = float((_argb >> 16) & 0xFF) / 255.0f;
  _rgba[1] = float((_argb >> 8) & 0xFF) / 255.0f;
  _rgba[2] = float(_argb & 0xFF) / 255.0f;
  _rgba[3] = float(_argb >> 24) / 255.0f;
}

// Attaches a surface's image to a framebuffer; a null surface detaches.
void attachImage(GLenum _framebuffer, GLenum _attachment, const gl_image_c* _image, uint32_t _face, uint32_t _level) {
  if (!_image) {
    glFramebufferTexture2D(_framebuffer, _attachment, GL_TEXTURE_2D, 0, 0);
    return;
  }
  glFramebufferTexture2D(_framebuffer, _attachment, _image->faceTarget(_face), _image->name, GLint(_level));
}

// True when the ramp gives each of the 256 levels back as it is once its 16-bit entry is turned
// into the window's 8 bits (with a margin from the halfway point, where rounding could go
// either way).
bool isNeutralRamp(const gamma_ramp_c& _ramp) {
  for (const uint16_t* channel : {_ramp.red, _ramp.green, _ramp.blue}) {
    for (int64_t i = 0; i < 256; ++i) {
      const int64_t offset = int64_t(channel[i]) * 255 - i * 65535;
      if (2 * (offset < 0 ? -offset : offset) >= 65535 - 255) {
        return false;
      }
    }
  }
  return true;
}

void identityRamp(gamma_ramp_c& _ramp) {
  for (uint32_t i = 0; i < 256; ++i) {
    _ramp.red[i] = _ramp.green[i] = _ramp.blue[i] = uint16_t(i * 257);
  }
}

// Whether frames can be drawn straight into the window (see windowDrawing in device_state.h).
bool offersWindowDrawing(device_state_c& _state) {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  if (major < 4 || (major == 4 && minor < 5)) {
    return false;  // no clip control
  }
  _state.clipControl = reinterpret_cast<void (*)(GLenum, GLenum)>(window_c::getProcAddress("glClipControl"));
  GLint depthBits = 0, stencilBits = 0, alphaBits = 0;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE, &alphaBits);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
  glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_STENCIL, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE, &stencilBits);
  while (glGetError() != GL_NO_ERROR) {
  }
  // Only a software rasterizer is known to keep the back buffer over a swap on such a window.
  return _state.clipControl && alphaBits == 8 && depthBits == 24 && stencilBits == 8 && window_c::keepsBackBufferOnSwap() &&
         isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
}

void setClipOrigin(device_state_c& _state, GLenum _origin) {
  if (_state.clipControl && _state.clipOrigin != _origin) {
    _state.clipControl(_origin, GL_NEGATIVE_ONE_TO_ONE);
    _state.clipOrigin = _origin;
  }
}

// The back buffer and the automatic depth surface (or none) are the targets.
bool windowTargetsBound(const device_state_c& _state) {
  return _state.renderTarget == _state.backBuffer && (!_state.depthStencil || _state.depthStencil == _state.autoDepth);
}

// The window shows its back buffer as the back buffer holds it: same size, a ramp that changes
// no level.
bool windowShownAsIs(const device_state_c& _state) {
  const gl_image_c& back = *_state.backImage;
  return _state.gammaNeutral && uint32_t(_state.window->getWidth()) == back.width && uint32_t(_state.window->getHeight()) == back.height;
}

bool windowFits(const device_state_c& _state) {
  if (_state.warmUp != device_state_c::WARM_UP_NONE) {
    // A warm-up frame is never shown, so the ramp does not matter; it goes where it was sent.
    const gl_image_c& back = *_state.backImage;
    return _state.warmUp == device_state_c::WARM_UP_WINDOW && _state.windowDrawing && _state.swapImagesFitWindow &&
           uint32_t(_state.window->getWidth()) == back.width && uint32_t(_state.window->getHeight()) == back.height;
  }
  return _state.windowDrawing && _state.swapImagesFitWindow && windowShownAsIs(_state);
}

// Copies the window's framebuffer into images of its size, row 0 of the window's top into row 0.
void copyFromWindow(device_state_c& _state, const gl_image_c* _colour, const gl_image_c* _depth) {
  const GLint w = GLint(_state.backImage->width), h = GLint(_state.backImage->height);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, _state.drawFramebuffer);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  if (_colour) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _colour->name, 0);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  }
  if (_depth) {
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, _depth->name, 0);
    glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  }
  _state.targetsDirty = _state.glStateDirty = true;
  _state.drawingInWindow = false;
}

// Copies the automatic depth surface's image into the window's depth and stencil buffer.
void copyDepthToWindow(device_state_c& _state) {
  const GLint w = GLint(_state.backImage->width), h = GLint(_state.backImage->height);
  glDisable(GL_SCISSOR_TEST);
  glDepthMask(GL_TRUE);
  glStencilMask(0xFF);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, _state.readFramebuffer);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, _state.autoDepthImage->name, 0);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, w, h, 0, h, w, 0, GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT, GL_NEAREST);
  glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
  _state.targetsDirty = _state.glStateDirty = true;
  _state.drawingInWindow = false;
}

// The window is about to be drawn over: the presented frame it keeps is given up, or copied
// out once a capture found it gone.
void beforeWindowWrite(device_state_c& _state) {
  if (!_state.frontInWindow) {
    return;
  }
  _state.frontInWindow = false;
  if (_state.frontWanted) {
    copyFromWindow(_state, _state.frontImage.get(), nullptr);
  } else {
    _state.frontLost = true;
  }
}

}  // namespace

void leaveWindow(device_state_c& _state) {
  if (!_state.frameInWindow) {
    return;
  }
  _state.frameInWindow = false;
  gl_image_c* back = _state.backImage;
  copyFromWindow(_state, back, _state.autoDepthImage);
  if (_state.frontInWindow) {
    // Nothing was drawn since the present: the back buffer holds the presented frame, as after a
    // present from it.
    _state.frontInWindow = false;
    _state.frontInBackBuffer = back;
  }
}

void beforeImageAccess(device_state_c& _state, const gl_image_c& _image) {
  if (_state.frameInWindow &&
      (&_image == _state.backImage || &_image == _state.autoDepthImage)) {
    leaveWindow(_state);
  }
}

void device_state_c::setDefaults() {
  renderStates.fill(0);
  uint32_t* rs = renderStates.data();
  rs[RS_ZENABLE] = parameters.EnableAutoDepthStencil ? 1 : 0;
  rs[RS_FILLMODE] = FILL_SOLID;
  rs[RS_SHADEMODE] = SHADE_GOURAUD;
  rs[RS_ZWRITEENABLE] = 1;
  rs[RS_LASTPIXEL] = 1;
  rs[RS_SRCBLEND] = BLEND_ONE;
  rs[RS_DESTBLEND] = BLEND_ZERO;
  rs[RS_CULLMODE] = CULL_CCW;
  rs[RS_ZFUNC] = CMP_LESSEQUAL;
  rs[RS_ALPHAFUNC] = CMP_ALWAYS;
  rs[RS_FOGSTART] = floatBits(0.0f);
  rs[RS_FOGEND] = floatBits(1.0f);
  rs[RS_FOGDENSITY] = floatBits(1.0f);
  rs[RS_STENCILFAIL] = rs[RS_STENCILZFAIL] = rs[RS_STENCILPASS] = STENCILOP_KEEP;
  rs[RS_STENCILFUNC] = CMP_ALWAYS;
  rs[RS_STENCILMASK] = rs[RS_STENCILWRITEMASK] = 0xFFFFFFFFu;
  rs[RS_TEXTUREFACTOR] = 0xFFFFFFFFu;
  rs[RS_CLIPPING] = 1;
  rs[RS_LIGHTING] = 1;
  rs[RS_COLORVERTEX] = 1;
  rs[RS_LOCALVIEWER] = 1;
  rs[RS_DIFFUSEMATERIALSOURCE] = MCS_COLOR1;
  rs[RS_SPECULARMATERIALSOURCE] = MCS_COLOR2;
  rs[RS_POINTSIZE] = floatBits(1.0f);
  rs[RS_POINTSIZE_MAX] = floatBits(64.0f);
  rs[RS_MULTISAMPLEANTIALIAS] = 1;
  rs[RS_MULTISAMPLEMASK] = 0xFFFFFFFFu;
  rs[RS_COLORWRITEENABLE] = 0xF;
  rs[RS_BLENDOP] = rs[RS_BLENDOPALPHA] = BLENDOP_ADD;
  rs[RS_CCW_STENCILFAIL] = rs[RS_CCW_STENCILZFAIL] = rs[RS_CCW_STENCILPASS] = STENCILOP_KEEP;
  rs[RS_CCW_STENCILFUNC] = CMP_ALWAYS;
  rs[RS_BLENDFACTOR] = 0xFFFFFFFFu;
  rs[RS_SRCBLENDALPHA] = BLEND_ONE;
  rs[RS_DESTBLENDALPHA] = BLEND_ZERO;

  for (auto& s : samplerStates) {
    s.fill(0);
    s[SAMP_ADDRESSU] = s[SAMP_ADDRESSV] = s[SAMP_ADDRESSW] = TADDRESS_WRAP;
    s[SAMP_MAGFILTER] = s[SAMP_MINFILTER] = TEXF_POINT;
    s[SAMP_MIPFILTER] = TEXF_NONE;
    s[SAMP_MAXANISOTROPY] = 1;
  }
  for (uint32_t i = 0; i < 8; ++i) {
    auto& t = stageStates[i];
    t.fill(0);
    t[TSS_COLOROP] = i == 0 ? TOP_MODULATE : TOP_DISABLE;
    t[TSS_ALPHAOP] = i == 0 ? TOP_SELECTARG1 : TOP_DISABLE;
    t[TSS_COLORARG1] = t[TSS_ALPHAARG1] = TA_TEXTURE;
    t[TSS_COLORARG2] = t[TSS_ALPHAARG2] = TA_CURRENT;
    t[TSS_COLORARG0] = t[TSS_ALPHAARG0] = t[TSS_RESULTARG] = TA_CURRENT;
    t[TSS_TEXCOORDINDEX] = i;
    textureTransforms[i] = matrix_c::identity();
  }
  for (auto& t : textures) {
    t.reset();
  }
  view = projection = matrix_c::identity();
  world.assign(256, matrix_c::identity());
  lights.clear();
  enabledLights.clear();
  material = material_c{};
  std::memset(clipPlanes, 0, sizeof clipPlanes);
  for (auto& s : streams) {
    s = stream_c{};
  }
  indices.reset();
  declaration.reset();
  fvf = 0;
  vertexShader.reset();
  pixelShader.reset();
  std::fill(vsConstants.begin(), vsConstants.end(), 0.0f);
  std::fill(psConstants.begin(), psConstants.end(), 0.0f);
  for (uint32_t i = 0; i < 16; ++i) {
    samplerDirty[i] = true;
  }
  ++serial;
  ++vsConstSerial;
  ++psConstSerial;
  programDirty = glStateDirty = targetsDirty = true;
  // What the draw code last sent is forgotten: everything is sent again on the next draws.
  for (auto& program : programs) {
    if (program.second) program.second->forgetSent();
  }
  usedProgram = 0;
  forgetAttributeBindings(*this);
}

// ---------------------------------------------------------------------------------------------
// Creation and destruction

device_c::device_c(window_c* _window, const caps_c& _caps, const present_parameters_c& _parameters, uint32_t _behaviour)
    : state(new device_state_c) {
  device_state_c& s = *state;
  s.link = std::make_shared<device_link_c>();
  s.link->state = &s;
  s.window = _window;
  s.caps = _caps;
  s.parameters = _parameters;
  s.behaviour = _behaviour;
  s.softwareProcessing = (_behaviour & CREATE_SOFTWARE_VERTEXPROCESSING) != 0;
  _window->makeCurrent();
  if (s.parameters.BackBufferWidth == 0) {
    s.parameters.BackBufferWidth = uint32_t(_window->getWidth());
  }
  if (s.parameters.BackBufferHeight == 0) {
    s.parameters.BackBufferHeight = uint32_t(_window->getHeight());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  s.decodeCompressed = isSoftwareRenderer(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  s.submitAfter = s.decodeCompressed ? EARLY_SUBMISSION : std::chrono::microseconds(-1);
  s.submitPrimitives = s.decodeCompressed ? EARLY_SUBMISSION_PRIMITIVES : 0;
  glGenFramebuffers(1, &s.drawFramebuffer);
  glGenFramebuffers(1, &s.readFramebuffer);
  glGenVertexArrays(1, &s.vertexArray);
  glBindVertexArray(s.vertexArray);
  // The first buffer names are made here, while nothing is queued.
  s.upVertexBuffer = takeBufferName(s);
  s.upIndexBuffer = takeBufferName(s);
  glGenSamplers(16, s.samplers);
  glGenTextures(1, &s.gammaTexture);
  glBindTexture(GL_TEXTURE_2D, s.gammaTexture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  identityRamp(s.gamma);
  SetGammaRamp(0, 0, &s.gamma);
  s.presentProgram = linkPresentProgram(presentFragment);
  s.shiftProgram = linkPresentProgram(shiftFragment);
  s.shiftLocation = glGetUniformLocation(s.shiftProgram, "shift");
  s.windowDrawingOffered = offersWindowDrawing(s);
  glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
  glEnable(GL_PROGRAM_POINT_SIZE);
  s.swapChain.reset(new swap_chain_c(this));
}

device_c::~device_c() {
  device_state_c& s = *state;
  s.window->setPresentedSize(0, 0);
  s.window->makeCurrent();
  setClipOrigin(s, GL_LOWER_LEFT);
  s.programs.clear();
  forgetHandOver(s);
  glDeleteFramebuffers(1, &s.drawFramebuffer);
  glDeleteFramebuffers(1, &s.readFramebuffer);
  glDeleteVertexArrays(1, &s.vertexArray);
  glDeleteBuffers(1, &s.upVertexBuffer);
  glDeleteBuffers(1, &s.upIndexBuffer);
  if (!s.spareBufferNames.empty()) {
    glDeleteBuffers(GLsizei(s.spareBufferNames.size()), s.spareBufferNames.data());
  }
  glDeleteSamplers(16, s.samplers);
  glDeleteTextures(1, &s.gammaTexture);
  glDeleteProgram(s.presentProgram);
  glDeleteProgram(s.shiftProgram);
  // Bound resources belong to the caller; the swap chain's own surfaces go with the device.
  for (auto& t : s.textures) {
    t.reset();
  }
  s.streams = {};
  s.indices.reset();
  s.declaration.reset();
  s.vertexShader.reset();
  s.pixelShader.reset();
  s.renderTarget.reset();
  s.depthStencil.reset();
  s.frontInBackBuffer = nullptr;
  s.backBuffer.reset();
  s.autoDepth.reset();
  s.frontImage.reset();
  s.link->state = nullptr;
}

std::shared_ptr<surface_c> device_c::makeSurface(format_e _format, uint32_t _width, uint32_t _height, uint32_t _usage, pool_e _pool,
                                                 int _samples) {
  const format_info_c* info = findFormat(_format);
  if (!info || _width == 0 || _height == 0 || _samples < 0) {
    return nullptr;
  }
  std::shared_ptr<surface_c> surface(new surface_c(this, _pool, _usage, _format, _width, _height));
  if (_samples > 0) {
    surface->image = makeMultisampleImage(state->link, _format, _width, _height, uint32_t(_samples));
    if (!surface->image) {
      return nullptr;
    }
  } else if (_pool == POOL_DEFAULT) {
    surface->image = makeImage(state->link, GL_TEXTURE_2D, _format, _width, _height, 1, 1);
    if (!surface->image) {
      return nullptr;
    }
  } else {
    surface->memory.assign(size_t(rowPitch(*info, _width)) * rowCount(*info, _height), 0);
  }
  return surface;
}

bool device_c::makeSwapImages() {
  device_state_c& s = *state;
  const present_parameters_c& p = s.parameters;
  format_e backFormat = p.BackBufferFormat == FMT_UNKNOWN ? FMT_X8R8G8B8 : p.BackBufferFormat;
  s.frontInBackBuffer = nullptr;
  s.frameInWindow = s.drawingInWindow = s.frontInWindow = s.frontLost = false;
  s.backImage = s.autoDepthImage = nullptr;
  s.swapImagesFitWindow = false;
  int samples = samplesOf(p.MultiSampleType, p.MultiSampleQuality);
  s.backBuffer = makeSurface(backFormat, p.BackBufferWidth, p.BackBufferHeight, USAGE_RENDERTARGET, POOL_DEFAULT, samples);
  if (!s.backBuffer) {
    return false;
  }
  s.backBuffer->counted = false;
  --s.liveDefaultResources;
  s.autoDepth.reset();
  if (p.EnableAutoDepthStencil) {
    s.autoDepth = makeSurface(p.AutoDepthStencilFormat, p.BackBufferWidth, p.BackBufferHeight, USAGE_DEPTHSTENCIL, POOL_DEFAULT, samples);
    if (!s.autoDepth) {
      return false;
    }
    s.autoDepth->counted = false;
    --s.liveDefaultResources;
  }
  s.backImage = s.backBuffer->image.get();
  s.autoDepthImage = s.autoDepth ? s.autoDepth->image.get() : nullptr;
  s.swapImagesFitWindow = samples == 0 && (backFormat == FMT_X8R8G8B8 || backFormat == FMT_A8R8G8B8) &&
                          (!s.autoDepth || s.autoDepth->format == FMT_D24S8);
  s.frontImage = makeImage(state->link, GL_TEXTURE_2D, FMT_A8R8G8B8, p.BackBufferWidth, p.BackBufferHeight, 1, 1);
  s.frameShown = false;
  s.shownThroughOldRamp = false;
  s.renderTarget = s.backBuffer;
  s.depthStencil = s.autoDepth;
  s.viewport = viewport_c{0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
  s.window->setVerticalSync(p.PresentationInterval != PRESENT_INTERVAL_IMMEDIATE);
  // A full-screen mode is shown stretched over the window (the desktop keeps its own mode), so
  // the window reports pointer positions in the mode's pixels, as after a real mode switch.
  s.window->setPresentedSize(p.Windowed ? 0 : int(p.BackBufferWidth), p.Windowed ? 0 : int(p.BackBufferHeight));
  s.targetsDirty = s.glStateDirty = true;
  ++s.serial;
  return s.frontImage != nullptr;
}

// ---------------------------------------------------------------------------------------------
// Cooperative level, loss and reset

void device_c::simulateLoss() {
  state->lossPhase = 1;
}

void device_c::simulateBusy() {
  state->busy = true;
}

result_e device_c::TestCooperativeLevel() {
  switch (state->lossPhase) {
    case 0: return OK;
    case 1: state->lossPhase = 2; return ERR_DEVICELOST;
    default: return ERR_DEVICENOTRESET;
  }
}

result_e device_c::Reset(present_parameters_c* _parameters) {
  device_state_c& s = *state;
  if (!_parameters || s.lossPhase == 1) {
    return _parameters ? ERR_DEVICELOST : ERR_INVALIDCALL;
  }
  if (s.liveDefaultResources > 0) {
    // Default-pool resources must be released before a reset; the device stays unusable.
    if (s.lossPhase == 0) {
      s.lossPhase = 2;
    }
    return ERR_INVALIDCALL;
  }
  s.window->makeCurrent();
  present_parameters_c p = *_parameters;
  if (p.BackBufferWidth == 0) {
    p.BackBufferWidth = uint32_t(s.window->getWidth());
  }
  if (p.BackBufferHeight == 0) {
    p.BackBufferHeight = uint32_t(s.window->getHeight());
  }
  s.parameters = p;
  s.renderTarget.reset();
  s.depthStencil.reset();
  s.setDefaults();
  if (!makeSwapImages()) {
    s.lossPhase = 2;
    return ERR_INVALIDCALL;
  }
  s.lossPhase = 0;
  s.inScene = false;
  *_parameters = p;
  return OK;
}

result_e device_c::EvictManagedResources() {
  return OK;
}

result_e device_c::GetDeviceCaps(caps_c* _caps) const {
  if (!_caps) {
    return ERR_INVALIDCALL;
  }
  *_caps = state->caps;
  return OK;
}

const present_parameters_c& device_c::getPresentParameters() const {
  return state->parameters;
}

size_t device_c::getProgramCount() const {
  return state->programs.size();
}

result_e device_c::GetSwapChain(uint32_t _index, std::shared_ptr<swap_chain_c>* _chain) {
  if (_index != 0 || !_chain) {
    return ERR_INVALIDCALL;
  }
  *_chain = state->swapChain;
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Presenting, gamma and the front buffer

result_e device_c::Present(uint32_t _flags) {
  device_state_c& s = *state;
  if (s.lossPhase != 0) {
    if (s.lossPhase == 1) {
      s.lossPhase = 2;
    }
    return ERR_DEVICELOST;
  }
  if (s.warmUp != device_state_c::WARM_UP_NONE) {
    return ERR_INVALIDCALL;  // a warm-up frame is never shown
  }
  if (s.busy && (_flags & PRESENT_DONOTWAIT)) {
    s.busy = false;
    return ERR_WASSTILLDRAWING;
  }
  s.busy = false;
  forgetHandOver(s);  // the swap or copy below hands everything on
  s.frameShown = true;
  s.frontLost = false;
  if (s.frameInWindow && windowShownAsIs(s)) {
    // Drawn into the window as it is to be shown: the swap shows it, and the window keeps it.
    s.frontInBackBuffer = nullptr;
    s.frontInWindow = true;
    showFrontImage();
    return OK;
  }
  leaveWindow(s);
  s.frontInWindow = false;  // the window is drawn over
  const present_parameters_c& p = s.parameters;
  gl_image_c* back = s.backBuffer->image.get();

  // The shown frame, before the ramp, is kept for front-buffer captures and ramp changes. A plain
  // back buffer of the front image's format keeps it until it is next written: a frame that starts
  // with a clear of the whole target hands it over without a copy, any other write copies it first
  // (and a frame presented twice is still there). A multisampled one is resolved here.
  s.frontInBackBuffer = nullptr;
  if (back->samples == 0 && back->info->internalFormat == s.frontImage->info->internalFormat) {
    s.frontInBackBuffer = back;
  } else {
    rect_c all{0, 0, int32_t(p.BackBufferWidth), int32_t(p.BackBufferHeight)};
    blitImage(s, *back, 0, 0, all, *s.frontImage, 0, 0, all, GL_NEAREST);
  }
  showFrontImage();
  return OK;
}

void settleFrontImage(device_state_c& _state, bool _overwritten) {
  gl_image_c* back = _state.frontInBackBuffer;
  if (!back) {
    return;
  }
  _state.frontInBackBuffer = nullptr;
  gl_image_c& front = *_state.frontImage;
  if (_overwritten && back->target == front.target && back->width == front.width && back->height == front.height &&
      back->levels == front.levels && back->info->internalFormat == front.info->internalFormat) {
    // Both are plain one-level textures of one storage format, and only the back buffer's
    // channel swizzle differs, which sampling alone applies: the texture names change places.
    std::swap(back->name, front.name);
    for (const gl_image_c* image : {back, &front}) {
      image->bindForTransfer();
      glTexParameteriv(image->target, GL_TEXTURE_SWIZZLE_RGBA, image->info->swizzle);
    }
    _state.targetsDirty = true;  // the framebuffer still names the old back buffer texture
    return;
  }
  rect_c all{0, 0, int32_t(back->width), int32_t(back->height)};
  blitImage(_state, *back, 0, 0, all, front, 0, 0, all, GL_NEAREST);
}

void beforeImageWrite(device_state_c& _state, const gl_image_c& _image) {
  if (_state.frontInBackBuffer == &_image) {
    settleFrontImage(_state);
  }
}

namespace {

// The shown frame drawn into the window through the gamma ramp texture, channel by channel. Only
// its colour channels are read, which a back buffer and the front image sample alike.
// A ramp that moves every level alike is applied by arithmetic (_byShift), any other one is looked
// up; both give the same pixels for such a ramp.
void drawThroughRamp(device_state_c& _state, const gl_image_c& _shown, bool _byShift) {
  device_state_c& s = _state;
  if (_byShift) {
    glUseProgram(s.shiftProgram);
    glUniform1f(s.shiftLocation, float(s.gammaShift));
  } else {
    glUseProgram(s.presentProgram);
  }
  s.usedProgram = 0;  // the draw code makes its own program current again
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, _shown.name);
  glBindSampler(0, 0);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, s.gammaTexture);
  glBindSampler(1, 0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The shown frame into the window's back buffer, not yet swapped: a flipped copy when the ramp
// gives every level back as it is and the sizes match, else through the ramp.
void drawIntoWindow(device_state_c& _state, const gl_image_c& _shown, bool _flippedCopy) {
  device_state_c& s = _state;
  setClipOrigin(s, GL_LOWER_LEFT);
  const int32_t windowWidth = s.window->getWidth(), windowHeight = s.window->getHeight();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, windowWidth, windowHeight);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_CULL_FACE);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  for (int i = 0; i < 6; ++i) {
    glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
  }
  if (_flippedCopy) {
    // A ramp that gives every level back as it is: a flipped copy shows the same pixels without
    // looking each channel up, which costs a software rasterizer a full-screen pass.
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, _shown.name, 0);
    glBlitFramebuffer(0, 0, windowWidth, windowHeight, 0, windowHeight, windowWidth, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else if (s.gammaBlack && s.warmUp == device_state_c::WARM_UP_NONE) {
    // A ramp that turns every level into 0 (a fade's black end) shows opaque black whatever the
    // frame holds: a clear writes the pixels the pass would, without a full-screen pass.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  } else if (s.warmUp != device_state_c::WARM_UP_NONE) {
    // A warm-up builds both kinds of pass whatever the ramp; the last one drawn stays.
    drawThroughRamp(s, _shown, true);
    drawThroughRamp(s, _shown, false);
  } else {
    drawThroughRamp(s, _shown, s.gammaShifts);
  }
}

// What drawing into the window left bound is unknown to the state caches.
void forgetBindings(device_state_c& _state) {
  _state.boundTexture[0] = _state.boundTexture[1] = 0;
  _state.samplerDirty[0] = _state.samplerDirty[1] = true;
  _state.currentProgram = nullptr;
  _state.targetsDirty = _state.glStateDirty = true;
  _state.drawingInWindow = false;
}

}  // namespace

// The last presented frame, through the gamma ramp, into the window.
void device_c::showFrontImage() {
  device_state_c& s = *state;
  if (s.frontInWindow) {
    if (windowShownAsIs(s)) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      setClipOrigin(s, GL_LOWER_LEFT);  // as anything else drawing with the context expects
      showWindow();
      return;
    }
    if (!s.frameInWindow) {
      // The frame being drawn is in the back buffer's image; the presented one, which the window
      // is about to be drawn over with, goes to the front image.
      copyFromWindow(s, s.frontImage.get(), nullptr);
      s.frontInWindow = false;
    }
  }
  // A frame being drawn in the window moves to the images before the window is drawn over; one
  // presented from there (nothing drawn since) then stays in the back buffer's image.
  leaveWindow(s);
  const int32_t windowWidth = s.window->getWidth(), windowHeight = s.window->getHeight();
  const bool flippedCopy =
      s.gammaNeutral && uint32_t(windowWidth) == s.frontImage->width && uint32_t(windowHeight) == s.frontImage->height;
  // The frame is read from where it is kept, the back buffer or the front image: a fade, which
  // changes the ramp every frame, needs no copy of it.
  drawIntoWindow(s, s.frontInBackBuffer ? *s.frontInBackBuffer : *s.frontImage, flippedCopy);
  showWindow();
}

// Swaps the window's back buffer, which holds the frame as shown, onto the screen.
void device_c::showWindow() {
  device_state_c& s = *state;
  if (s.keepDisplayed) {
    uint32_t ww = uint32_t(s.window->getWidth()), wh = uint32_t(s.window->getHeight());
    std::vector<uint32_t> rows(size_t(ww) * wh);
    glReadPixels(0, 0, GLsizei(ww), GLsizei(wh), GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    s.displayed.resize(rows.size());
    for (uint32_t y = 0; y < wh; ++y) {
      std::memcpy(&s.displayed[size_t(y) * ww], &rows[size_t(wh - 1 - y) * ww], ww * 4);
    }
    for (uint32_t& word : s.displayed) {
      word |= 0xFF000000u;  // the window's alpha is not shown
    }
  }
  s.window->swapBuffers();
  s.shownThroughOldRamp = false;
  forgetBindings(s);
}

void device_c::keepDisplayedFrames(bool _keep) {
  state->keepDisplayed = _keep;
}

void device_c::setCompressedDecoding(bool _decode) {
  state->decodeCompressed = _decode;
}

bool device_c::isCompressedDecoding() const {
  return state->decodeCompressed;
}

void device_c::setEarlySubmission(std::chrono::microseconds _after, uint32_t _primitives) {
  state->submitAfter = _after;
  state->submitPrimitives = _primitives;
  forgetHandOver(*state);
}

size_t device_c::getEarlySubmissionCount() const {
  return state->earlySubmissions;
}

void device_c::setWindowDrawing(bool _allow) {
  device_state_c& s = *state;
  s.windowDrawing = _allow && s.windowDrawingOffered;
  if (!s.windowDrawing) {
    leaveWindow(s);
  }
}

bool device_c::isFrameInWindow() const {
  return state->frameInWindow;
}

result_e device_c::beginWarmUp(bool _inWindow) {
  device_state_c& s = *state;
  if (s.lossPhase != 0 || s.warmUp != device_state_c::WARM_UP_NONE) {
    return ERR_INVALIDCALL;
  }
  if (_inWindow && !(s.windowDrawing && s.swapImagesFitWindow)) {
    return ERR_NOTAVAILABLE;
  }
  // Whatever the window holds goes where the warm-up frame cannot reach it: a frame being drawn
  // there to the images, the presented frame kept only there to the front image.
  leaveWindow(s);
  if (s.frontInWindow) {
    copyFromWindow(s, s.frontImage.get(), nullptr);
    s.frontInWindow = false;
  }
  s.warmUpRestoresBack = s.frontInBackBuffer == s.backImage && s.backImage;
  s.warmUp = _inWindow ? device_state_c::WARM_UP_WINDOW : device_state_c::WARM_UP_IMAGES;
  return OK;
}

void device_c::endWarmUp() {
  device_state_c& s = *state;
  if (s.warmUp == device_state_c::WARM_UP_NONE) {
    return;
  }
  if (s.lossPhase != 0) {
    s.warmUp = device_state_c::WARM_UP_NONE;
    s.frameInWindow = false;
    forgetBindings(s);
    return;
  }
  const uint32_t width = s.backImage->width, height = s.backImage->height;
  if (s.frameInWindow) {
    // The copy that takes a frame out of the window (a present through a ramp, a read of the back
    // buffer), into images of the same kinds as the swap chain's; then the frame is dropped.
    const std::shared_ptr<gl_image_c> colour = makeImage(s.link, GL_TEXTURE_2D, s.backBuffer->format, width, height, 1, 1);
    std::shared_ptr<gl_image_c> depth;
    if (s.autoDepth) {
      depth = makeImage(s.link, GL_TEXTURE_2D, s.autoDepth->format, width, height, 1, 1);
    }
    if (colour && (depth || !s.autoDepth)) {
      copyFromWindow(s, colour.get(), depth.get());
    }
    s.frameInWindow = false;
  }
  // Both ways a present shows the frame in the window, from where Present keeps it (the back
  // buffer, or the front image for a back buffer of another kind), over what the warm-up left in
  // the window's back buffer: the next swap shows only what is drawn there after this.
  const gl_image_c* back = s.backImage;
  const gl_image_c& shown =
      back->samples == 0 && back->info->internalFormat == s.frontImage->info->internalFormat ? *back : *s.frontImage;
  if (uint32_t(s.window->getWidth()) == shown.width && uint32_t(s.window->getHeight()) == shown.height) {
    drawIntoWindow(s, shown, true);
  }
  drawIntoWindow(s, shown, false);
  if (s.warmUpRestoresBack) {
    // The back buffer held the presented frame, as it does after a present: it does again.
    if (s.frontInBackBuffer != s.backImage) {
      rect_c all{0, 0, int32_t(width), int32_t(height)};
      blitImage(s, *s.frontImage, 0, 0, all, *s.backImage, 0, 0, all, GL_NEAREST);
    }
    s.frontInBackBuffer = s.backImage;
    s.warmUpRestoresBack = false;
  }
  s.warmUp = device_state_c::WARM_UP_NONE;
  forgetBindings(s);
  // The rasterizer works through all of it now, while the level loads, not during the first frame.
  glFinish();
  forgetHandOver(s);
}

bool device_c::isWarmingUp() const {
  return state->warmUp != device_state_c::WARM_UP_NONE;
}

const std::vector<uint32_t>& device_c::getDisplayedFrame() const {
  return state->displayed;
}

bool device_c::storeGammaRamp(const gamma_ramp_c& _ramp) {
  device_state_c& s = *state;
  // The level sets its brightness every frame: an unchanged ramp costs no upload.
  if (s.gammaUploaded && std::memcmp(&s.gamma, &_ramp, sizeof(gamma_ramp_c)) == 0) {
    return false;
  }
  s.gammaUploaded = true;
  s.gamma = _ramp;
  s.gammaNeutral = isNeutralRamp(_ramp);
  // The window takes 8 bits a channel: each 16-bit entry is kept as the level it shows, rounded to
  // the nearest (no entry lies halfway between two levels). A software rasterizer looks 8-bit
  // texels up much faster than 16-bit ones, three times for every pixel of the window.
  std::vector<uint8_t> texels(256 * 4);
  const auto level = [](uint16_t _entry) { return uint8_t((uint32_t(_entry) * 255 + 32767) / 65535); };
  s.gammaBlack = true;
  for (uint32_t i = 0; i < 256; ++i) {
    texels[i * 4] = level(_ramp.red[i]);
    texels[i * 4 + 1] = level(_ramp.green[i]);
    texels[i * 4 + 2] = level(_ramp.blue[i]);
    texels[i * 4 + 3] = 255;
    s.gammaBlack = s.gammaBlack && texels[i * 4] == 0 && texels[i * 4 + 1] == 0 && texels[i * 4 + 2] == 0;
  }
  s.gammaShifts = levelShiftOf(texels, s.gammaShift);
  glActiveTexture(GL_TEXTURE0 + 16);
  glBindTexture(GL_TEXTURE_2D, s.gammaTexture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  return true;
}

void device_c::SetGammaRamp(uint32_t _chain, uint32_t _flags, const gamma_ramp_c* _ramp) {
  device_state_c& s = *state;
  if (!_ramp) {
    return;
  }
  if (!storeGammaRamp(*_ramp) && !s.shownThroughOldRamp) {
    return;
  }
  // A display's ramp changes the picture on screen at once: the shown frame is shown again through
  // the new ramp (a fade's last step darkens the frame already presented).
  if (s.frameShown && s.lossPhase == 0) {
    if (s.frontLost || s.warmUp != device_state_c::WARM_UP_NONE) {
      // The presented frame was drawn over in the window and is kept nowhere: the next present
      // shows through the new ramp.
      s.shownThroughOldRamp = true;
      return;
    }
    showFrontImage();
  }
}

void device_c::setGammaRampForNextFrame(const gamma_ramp_c* _ramp) {
  device_state_c& s = *state;
  if (_ramp && storeGammaRamp(*_ramp) && s.frameShown) {
    s.shownThroughOldRamp = true;
  }
}

void device_c::GetGammaRamp(uint32_t _chain, gamma_ramp_c* _ramp) const {
  if (_ramp) {
    *_ramp = state->gamma;
  }
}

bool device_c::copyFrontImage(surface_c* _destination) {
  device_state_c& s = *state;
  if (s.frontLost) {
    // The presented frame was drawn over in the window; later ones are kept for captures.
    s.frontWanted = true;
    return false;
  }
  if (s.frontInWindow) {
    copyFromWindow(s, s.frontImage.get(), nullptr);
  }
  settleFrontImage(s);
  const gl_image_c& front = *s.frontImage;
  std::vector<uint8_t> pixels(front.levelBytes(0));
  front.read(0, 0, pixels.data());
  uint32_t pitch = front.width * 4, rows = std::min(front.height, _destination->height);
  uint32_t destPitch = _destination->width * 4, bytes = std::min(pitch, destPitch);
  for (uint32_t y = 0; y < rows; ++y) {
    std::memcpy(_destination->memory.data() + size_t(y) * destPitch, pixels.data() + size_t(y) * pitch, bytes);
  }
  return true;
}

result_e device_c::GetFrontBufferData(uint32_t _chain, surface_c* _destination) {
  if (_chain != 0 || !_destination || _destination->format != FMT_A8R8G8B8 || _destination->image || _destination->locked) {
    return ERR_INVALIDCALL;
  }
  return copyFrontImage(_destination) ? OK : ERR_NOTAVAILABLE;
}

result_e swap_chain_c::Present(uint32_t _flags) {
  return device->Present(_flags);
}

result_e swap_chain_c::GetBackBuffer(std::shared_ptr<surface_c>* _surface) {
  return device->GetBackBuffer(0, 0, _surface);
}

result_e swap_chain_c::GetFrontBufferData(surface_c* _destination) {
  return device->GetFrontBufferData(0, _destination);
}

void swap_chain_c::SetGammaRamp(uint32_t _flags, const gamma_ramp_c* _ramp) {
  device->SetGammaRamp(0, _flags, _ramp);
}

void swap_chain_c::GetGammaRamp(gamma_ramp_c* _ramp) const {
  device->GetGammaRamp(0, _ramp);
}

// ---------------------------------------------------------------------------------------------
// Resource creation

result_e device_c::CreateVertexBuffer(uint32_t _length, uint32_t _usage, uint32_t _fvf, pool_e _pool, std::shared_ptr<vertex_buffer_c>* _buffer) {
  if (!_buffer || _length == 0) {
    return ERR_INVALIDCALL;
  }
  _buffer->reset(new vertex_buffer_c(this, _length, _usage, _fvf, _pool));
  return OK;
}

result_e device_c::CreateIndexBuffer(uint32_t _length, uint32_t _usage, format_e _format, pool_e _pool, std::shared_ptr<index_buffer_c>* _buffer) {
  if (!_buffer || _length == 0 || (_format != FMT_INDEX16 && _format != FMT_INDEX32)) {
    return ERR_INVALIDCALL;
  }
  _buffer->reset(new index_buffer_c(this, _length, _usage, _format, _pool));
  return OK;
}

namespace {

// Render targets must be colour-renderable, depth-stencil textures must be depth formats.
bool usageFits(const format_info_c* _info, uint32_t _usage) {
  if (!_info) {
    return false;
  }
  if ((_usage & USAGE_RENDERTARGET) && !_info->renderTarget) {
    return false;
  }
  if ((_usage & USAGE_DEPTHSTENCIL) != 0 && !_info->depth) {
    return false;
  }
  return true;
}

}  // namespace

template <class texture_t>
result_e device_c::makeTexture(resource_type_e _type, uint32_t _target, uint32_t _width, uint32_t _height, uint32_t _depth, uint32_t _levels,
                               uint32_t _usage, format_e _format, pool_e _pool, std::shared_ptr<texture_t>* _texture) {
  if (!_texture || !usageFits(findFormat(_format), _usage)) {
    return ERR_INVALIDCALL;
  }
  if (_width > state->caps.MaxTextureWidth || _height > state->caps.MaxTextureHeight) {
    return ERR_INVALIDCALL;
  }
  auto image = makeImage(state->link, GLenum(_target), _format, _width, _height, _depth, (_usage & USAGE_AUTOGENMIPMAP) ? 1 : _levels);
  if (!image) {
    return ERR_INVALIDCALL;
  }
  std::shared_ptr<texture_t> t(new texture_t(this, _type, _pool, _usage, _format));
  t->image = image;
  *_texture = t;
  return OK;
}

result_e device_c::CreateTexture(uint32_t _width, uint32_t _height, uint32_t _levels, uint32_t _usage, format_e _format, pool_e _pool,
                                 std::shared_ptr<texture_c>* _texture) {
  return makeTexture(RTYPE_TEXTURE, GL_TEXTURE_2D, _width, _height, 1, _levels, _usage, _format, _pool, _texture);
}

result_e device_c::CreateCubeTexture(uint32_t _edge, uint32_t _levels, uint32_t _usage, format_e _format, pool_e _pool,
                                     std::shared_ptr<cube_texture_c>* _texture) {
  return makeTexture(RTYPE_CUBETEXTURE, GL_TEXTURE_CUBE_MAP, _edge, _edge, 1, _levels, _usage, _format, _pool, _texture);
}

result_e device_c::CreateVolumeTexture(uint32_t _width, uint32_t _height, uint32_t _depth, uint32_t _levels, uint32_t _usage, format_e _format,
                                       pool_e _pool, std::shared_ptr<volume_texture_c>* _texture) {
  if (_usage & (USAGE_RENDERTARGET | USAGE_DEPTHSTENCIL)) {
    return ERR_INVALIDCALL;
  }
  return makeTexture(RTYPE_VOLUMETEXTURE, GL_TEXTURE_3D, _width, _height, _depth, _levels, _usage, _format, _pool, _texture);
}

result_e device_c::CreateRenderTarget(uint32_t _width, uint32_t _height, format_e _format, uint32_t _multisample, uint32_t _quality, bool _lockable,
                                      std::shared_ptr<surface_c>* _surface) {
  if (!_surface || !usageFits(findFormat(_format), USAGE_RENDERTARGET)) {
    return ERR_INVALIDCALL;
  }
  *_surface = makeSurface(_format, _width, _height, USAGE_RENDERTARGET, POOL_DEFAULT, samplesOf(_multisample, _quality));
  return *_surface ? OK : ERR_INVALIDCALL;
}

result_e device_c::CreateDepthStencilSurface(uint32_t _width, uint32_t _height, format_e _format, uint32_t _multisample, uint32_t _quality,
                                             bool _discard, std::shared_ptr<surface_c>* _surface) {
  if (!_surface || !usageFits(findFormat(_format), USAGE_DEPTHSTENCIL)) {
    return ERR_INVALIDCALL;
  }
  *_surface = makeSurface(_format, _width, _height, USAGE_DEPTHSTENCIL, POOL_DEFAULT, samplesOf(_multisample, _quality));
  return *_surface ? OK : ERR_INVALIDCALL;
}

result_e device_c::CreateOffscreenPlainSurface(uint32_t _width, uint32_t _height, format_e _format, pool_e _pool,
                                               std::shared_ptr<surface_c>* _surface) {
  if (!_surface || _pool == POOL_MANAGED) {
    return ERR_INVALIDCALL;
  }
  *_surface = makeSurface(_format, _width, _height, 0, _pool);
  return *_surface ? OK : ERR_INVALIDCALL;
}

result_e device_c::CreateVertexDeclaration(const vertex_element_c* _elements, std::shared_ptr<vertex_declaration_c>* _declaration) {
  if (!_elements || !_declaration) {
    return ERR_INVALIDCALL;
  }
  size_t count = 0;
  for (const vertex_element_c* e = _elements; e->stream != 0xFF; ++e) {
    if (e->stream > 1 || e->type >= DECLTYPE_UNUSED || ++count > 64) {
      return ERR_INVALIDCALL;
    }
  }
  _declaration->reset(new vertex_declaration_c(this, _elements));
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Targets, clearing and copies

result_e device_c::GetRenderTarget(uint32_t _index, std::shared_ptr<surface_c>* _surface) {
  if (_index != 0 || !_surface) {
    return ERR_INVALIDCALL;
  }
  *_surface = state->renderTarget;
  return *_surface ? OK : ERR_NOTAVAILABLE;
}

result_e device_c::SetRenderTarget(uint32_t _index, const std::shared_ptr<surface_c>& _surface) {
  device_state_c& s = *state;
  if (_index != 0 || !_surface || !_surface->image || !(_surface->usage & USAGE_RENDERTARGET)) {
    return ERR_INVALIDCALL;
  }
  s.renderTarget = _surface;
  s.viewport = viewport_c{0, 0, _surface->width, _surface->height, 0.0f, 1.0f};
  s.targetsDirty = s.glStateDirty = true;
  ++s.serial;
  return OK;
}

result_e device_c::GetDepthStencilSurface(std::shared_ptr<surface_c>* _surface) {
  if (!_surface) {
    return ERR_INVALIDCALL;
  }
  *_surface = state->depthStencil;
  return *_surface ? OK : ERR_NOTAVAILABLE;
}

result_e device_c::SetDepthStencilSurface(const std::shared_ptr<surface_c>& _surface) {
  if (_surface && (!_surface->image || !_surface->image->info->depth)) {
    return ERR_INVALIDCALL;
  }
  state->depthStencil = _surface;
  state->targetsDirty = state->glStateDirty = true;
  return OK;
}

result_e device_c::GetBackBuffer(uint32_t _chain, uint32_t _index, std::shared_ptr<surface_c>* _surface) {
  if (_chain != 0 || _index != 0 || !_surface) {
    return ERR_INVALIDCALL;
  }
  *_surface = state->backBuffer;
  return OK;
}

void device_c::applyTargets() {
  device_state_c& s = *state;
  if (s.frameInWindow) {
    if (windowTargetsBound(s)) {
      beforeWindowWrite(s);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      setClipOrigin(s, GL_UPPER_LEFT);
      if (!s.drawingInWindow) {
        s.drawingInWindow = true;
        s.glStateDirty = true;  // viewport rows count from the other end
      }
      return;
    }
    // Other targets are drawn in their images while the frame waits in the window, unless one
    // of the window's surfaces goes with another.
    if (s.renderTarget == s.backBuffer || (s.depthStencil && s.depthStencil == s.autoDepth)) {
      leaveWindow(s);
    }
  }
  if (s.drawingInWindow) {
    s.drawingInWindow = false;
    s.glStateDirty = true;
  }
  setClipOrigin(s, GL_LOWER_LEFT);
  if (s.frontInBackBuffer && s.renderTarget->image.get() == s.frontInBackBuffer) {
    settleFrontImage(s);  // the presented frame is about to be drawn over
  }
  glBindFramebuffer(GL_FRAMEBUFFER, s.drawFramebuffer);
  if (!s.targetsDirty) {
    return;
  }
  const surface_c* target = s.renderTarget.get();
  attachImage(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, target->image.get(), target->face, target->level);
  attachImage(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, nullptr, 0, 0);
  if (const surface_c* depth = s.depthStencil.get()) {
    GLenum attachment = depth->image->info->stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    attachImage(GL_FRAMEBUFFER, attachment, depth->image.get(), depth->face, depth->level);
  }
  s.targetsDirty = false;
}

result_e device_c::Clear(uint32_t _count, const rect_c* _rects, uint32_t _flags, uint32_t _color, float _z, uint32_t _stencil) {
  device_state_c& s = *state;
  if (s.lossPhase != 0) {
    return OK;
  }
  bool hasDepth = s.depthStencil != nullptr;
  bool hasStencil = hasDepth && s.depthStencil->image->info->stencil;
  if (((_flags & CLEAR_ZBUFFER) && !hasDepth) || ((_flags & CLEAR_STENCIL) && !hasStencil)) {
    return ERR_INVALIDCALL;
  }
  const viewport_c& v = s.viewport;
  if (s.frontInBackBuffer && s.renderTarget->image.get() == s.frontInBackBuffer && (_flags & CLEAR_TARGET) &&
      (_count == 0 || !_rects) && v.X == 0 && v.Y == 0 && v.Width >= s.renderTarget->width && v.Height >= s.renderTarget->height) {
    settleFrontImage(s, true);  // every pixel of the presented back buffer is cleared
  }
  const bool wholeTarget = (_count == 0 || !_rects) && v.X == 0 && v.Y == 0 && v.Width >= s.renderTarget->width && v.Height >= s.renderTarget->height;
  const bool depthKept = hasDepth && (!(_flags & CLEAR_ZBUFFER) || (hasStencil && !(_flags & CLEAR_STENCIL)));
  if (!s.frameInWindow && wholeTarget && s.renderTarget == s.backBuffer && s.depthStencil == s.autoDepth && (_flags & CLEAR_TARGET) &&
      windowFits(s)) {
    // Nothing of the back buffer is kept: the frame can go on in the window, which takes what
    // the clear leaves of the depth surface.
    if (depthKept) {
      copyDepthToWindow(s);
    }
    s.frameInWindow = true;
  }
  applyTargets();
  GLbitfield mask = 0;
  if (_flags & CLEAR_TARGET) {
    float c[4];
    colorOf(_color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if (_flags & CLEAR_ZBUFFER) {
    glClearDepth(std::min(std::max(_z, 0.0f), 1.0f));
    glDepthMask(GL_TRUE);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (_flags & CLEAR_STENCIL) {
    glClearStencil(GLint(_stencil & 0xFF));
    glStencilMask(0xFF);
    mask |= GL_STENCIL_BUFFER_BIT;
  }
  glEnable(GL_SCISSOR_TEST);
  // The window counts its rows from the bottom.
  const auto scissor = [&](int32_t _l, int32_t _t, int32_t _r, int32_t _b) {
    const int32_t top = s.drawingInWindow ? int32_t(s.backImage->height) - _b : _t;
    glScissor(_l, top, _r - _l, _b - _t);
  };
  if (_count == 0 || !_rects) {
    scissor(int32_t(v.X), int32_t(v.Y), int32_t(v.X + v.Width), int32_t(v.Y + v.Height));
    glClear(mask);
  } else {
    for (uint32_t i = 0; i < _count; ++i) {
      int32_t l = std::max(_rects[i].left, int32_t(v.X)), t = std::max(_rects[i].top, int32_t(v.Y));
      int32_t r = std::min(_rects[i].right, int32_t(v.X + v.Width)), b = std::min(_rects[i].bottom, int32_t(v.Y + v.Height));
      if (l < r && t < b) {
        scissor(l, t, r, b);
        glClear(mask);
      }
    }
  }
  s.glStateDirty = true;
  return OK;
}

result_e device_c::StretchRect(surface_c* _source, const rect_c* _sourceRect, surface_c* _destination, const rect_c* _destinationRect,
                               texture_filter_e _filter) {
  device_state_c& s = *state;
  if (!_source || !_destination || !_source->image || !_destination->image || _source == _destination) {
    return ERR_INVALIDCALL;
  }
  const format_info_c* si = _source->image->info;
  const format_info_c* di = _destination->image->info;
  if (si->depth != di->depth || si->compressed || di->compressed || (!si->depth && !(_destination->usage & USAGE_RENDERTARGET))) {
    return ERR_INVALIDCALL;
  }
  rect_c sr = _sourceRect ? *_sourceRect : rect_c{0, 0, int32_t(_source->width), int32_t(_source->height)};
  rect_c dr = _destinationRect ? *_destinationRect : rect_c{0, 0, int32_t(_destination->width), int32_t(_destination->height)};
  auto inside = [](const rect_c& _r, const surface_c* _s) {
    return _r.left >= 0 && _r.top >= 0 && _r.left < _r.right && _r.top < _r.bottom && uint32_t(_r.right) <= _s->width &&
           uint32_t(_r.bottom) <= _s->height;
  };
  if (!inside(sr, _source) || !inside(dr, _destination)) {
    return ERR_INVALIDCALL;
  }
  if (_destination->image->samples) {
    return ERR_INVALIDCALL;  // multisampled surfaces are drawn into, not copied into
  }
  if (s.lossPhase != 0) {
    return OK;
  }
  GLenum filter = (_filter == TEXF_LINEAR || _filter == TEXF_ANISOTROPIC) ? GL_LINEAR : GL_NEAREST;
  blitImage(s, *_source->image, _source->face, _source->level, sr, *_destination->image, _destination->face, _destination->level, dr, filter);
  return OK;
}

result_e device_c::GetRenderTargetData(surface_c* _renderTarget, surface_c* _destination) {
  if (!_renderTarget || !_destination || !_renderTarget->image || _destination->image || _renderTarget->format != _destination->format ||
      _renderTarget->width != _destination->width || _renderTarget->height != _destination->height || _destination->locked) {
    return ERR_INVALIDCALL;
  }
  _renderTarget->image->read(_renderTarget->face, _renderTarget->level, _destination->memory.data());
  return OK;
}

// ---------------------------------------------------------------------------------------------
// States

result_e device_c::SetViewport(const viewport_c* _viewport) {
  if (!_viewport) {
    return ERR_INVALIDCALL;
  }
  state->viewport = *_viewport;
  state->glStateDirty = true;
  ++state->serial;
  return OK;
}

result_e device_c::GetViewport(viewport_c* _viewport) const {
  if (!_viewport) {
    return ERR_INVALIDCALL;
  }
  *_viewport = state->viewport;
  return OK;
}

result_e device_c::SetTransform(uint32_t _state, const matrix_c* _matrix) {
  device_state_c& s = *state;
  if (!_matrix) {
    return ERR_INVALIDCALL;
  }
  if (_state == TS_VIEW) {
    s.view = *_matrix;
  } else if (_state == TS_PROJECTION) {
    s.projection = *_matrix;
  } else if (_state >= TS_TEXTURE0 && _state < TS_TEXTURE0 + 8) {
    s.textureTransforms[_state - TS_TEXTURE0] = *_matrix;
  } else if (_state >= TS_WORLD && _state < TS_WORLD + 256) {
    s.world[_state - TS_WORLD] = *_matrix;
  } else {
    return ERR_INVALIDCALL;
  }
  ++s.serial;
  return OK;
}

result_e device_c::GetTransform(uint32_t _state, matrix_c* _matrix) const {
  const device_state_c& s = *state;
  if (!_matrix) {
    return ERR_INVALIDCALL;
  }
  if (_state == TS_VIEW) {
    *_matrix = s.view;
  } else if (_state == TS_PROJECTION) {
    *_matrix = s.projection;
  } else if (_state >= TS_TEXTURE0 && _state < TS_TEXTURE0 + 8) {
    *_matrix = s.textureTransforms[_state - TS_TEXTURE0];
  } else if (_state >= TS_WORLD && _state < TS_WORLD + 256) {
    *_matrix = s.world[_state - TS_WORLD];
  } else {
    return ERR_INVALIDCALL;
  }
  return OK;
}

result_e device_c::SetClipPlane(uint32_t _index, const float* _plane) {
  if (_index >= 6 || !_plane) {
    return ERR_INVALIDCALL;
  }
  std::memcpy(state->clipPlanes[_index], _plane, sizeof(float) * 4);
  ++state->serial;
  return OK;
}

result_e device_c::GetClipPlane(uint32_t _index, float* _plane) const {
  if (_index >= 6 || !_plane) {
    return ERR_INVALIDCALL;
  }
  std::memcpy(_plane, state->clipPlanes[_index], sizeof(float) * 4);
  return OK;
}

result_e device_c::SetLight(uint32_t _index, const light_c* _light) {
  if (!_light || _light->Type < LIGHT_POINT || _light->Type > LIGHT_DIRECTIONAL) {
    return ERR_INVALIDCALL;
  }
  auto i = state->lights.find(_index);
  if (i == state->lights.end() || i->second.Type != _light->Type) {
    state->programDirty = true;
  }
  state->lights[_index] = *_light;
  ++state->serial;
  return OK;
}

result_e device_c::GetLight(uint32_t _index, light_c* _light) const {
  auto i = state->lights.find(_index);
  if (!_light || i == state->lights.end()) {
    return ERR_INVALIDCALL;
  }
  *_light = i->second;
  return OK;
}

result_e device_c::LightEnable(uint32_t _index, bool _enable) {
  device_state_c& s = *state;
  if (s.lights.find(_index) == s.lights.end()) {
    // Enabling a light never set gives it the default: white directional light along +z.
    light_c l{};
    l.Type = LIGHT_DIRECTIONAL;
    l.Diffuse = color_value_c{1, 1, 1, 0};
    l.Direction = vector_c{0, 0, 1};
    s.lights[_index] = l;
  }
  auto i = std::find(s.enabledLights.begin(), s.enabledLights.end(), _index);
  if (_enable && i == s.enabledLights.end()) {
    s.enabledLights.push_back(_index);
  } else if (!_enable && i != s.enabledLights.end()) {
    s.enabledLights.erase(i);
  } else {
    return OK;
  }
  s.programDirty = true;
  ++s.serial;
  return OK;
}

result_e device_c::GetLightEnable(uint32_t _index, bool* _enable) const {
  if (!_enable || state->lights.find(_index) == state->lights.end()) {
    return ERR_INVALIDCALL;
  }
  *_enable = std::find(state->enabledLights.begin(), state->enabledLights.end(), _index) != state->enabledLights.end();
  return OK;
}

result_e device_c::SetMaterial(const material_c* _material) {
  if (!_material) {
    return ERR_INVALIDCALL;
  }
  state->material = *_material;
  ++state->serial;
  return OK;
}

result_e device_c::GetMaterial(material_c* _material) const {
  if (!_material) {
    return ERR_INVALIDCALL;
  }
  *_material = state->material;
  return OK;
}

result_e device_c::SetRenderState(render_state_e _state, uint32_t _value) {
  device_state_c& s = *state;
  if (uint32_t(_state) >= s.renderStates.size()) {
    return ERR_INVALIDCALL;
  }
  if (s.renderStates[_state] == _value) {
    return OK;
  }
  s.renderStates[_state] = _value;
  switch (_state) {
    // Values that reach uniforms.
    case RS_ALPHAREF:
    case RS_FOGCOLOR:
    case RS_FOGSTART:
    case RS_FOGEND:
    case RS_FOGDENSITY:
    case RS_TEXTUREFACTOR:
    case RS_AMBIENT:
    case RS_POINTSIZE:
    case RS_POINTSIZE_MIN:
    case RS_POINTSIZE_MAX:
      ++s.serial;
      break;
    case RS_VERTEXBLEND:
    case RS_INDEXEDVERTEXBLENDENABLE:
      ++s.serial;  // the number of palette matrices uploaded
      s.programDirty = true;
      break;
    // Raster states.
    case RS_ZENABLE:
    case RS_ZWRITEENABLE:
    case RS_ZFUNC:
    case RS_SRCBLEND:
    case RS_DESTBLEND:
    case RS_ALPHABLENDENABLE:
    case RS_BLENDOP:
    case RS_CULLMODE:
    case RS_STENCILENABLE:
    case RS_STENCILFAIL:
    case RS_STENCILZFAIL:
    case RS_STENCILPASS:
    case RS_STENCILFUNC:
    case RS_STENCILREF:
    case RS_STENCILMASK:
    case RS_STENCILWRITEMASK:
    case RS_TWOSIDEDSTENCILMODE:
    case RS_CCW_STENCILFAIL:
    case RS_CCW_STENCILZFAIL:
    case RS_CCW_STENCILPASS:
    case RS_CCW_STENCILFUNC:
    case RS_COLORWRITEENABLE:
    case RS_BLENDFACTOR:
    case RS_SEPARATEALPHABLENDENABLE:
    case RS_SRCBLENDALPHA:
    case RS_DESTBLENDALPHA:
    case RS_BLENDOPALPHA:
    case RS_DEPTHBIAS:
    case RS_SLOPESCALEDEPTHBIAS:
    case RS_MULTISAMPLEANTIALIAS:
      s.glStateDirty = true;
      break;
    case RS_FILLMODE:
    case RS_CLIPPLANEENABLE:
    case RS_CLIPPING:
      s.glStateDirty = true;
      s.programDirty = true;
      break;
    default:
      s.programDirty = true;
      break;
  }
  return OK;
}

result_e device_c::GetRenderState(render_state_e _state, uint32_t* _value) const {
  if (!_value || uint32_t(_state) >= state->renderStates.size()) {
    return ERR_INVALIDCALL;
  }
  *_value = state->renderStates[_state];
  return OK;
}

result_e device_c::SetSamplerState(uint32_t _sampler, sampler_state_e _state, uint32_t _value) {
  if (_sampler >= 16 || _state == 0 || _state >= SAMP_COUNT) {
    return ERR_INVALIDCALL;
  }
  if (state->samplerStates[_sampler][_state] != _value) {
    state->samplerStates[_sampler][_state] = _value;
    state->samplerDirty[_sampler] = true;
  }
  return OK;
}

result_e device_c::GetSamplerState(uint32_t _sampler, sampler_state_e _state, uint32_t* _value) const {
  if (!_value || _sampler >= 16 || _state == 0 || _state >= SAMP_COUNT) {
    return ERR_INVALIDCALL;
  }
  *_value = state->samplerStates[_sampler][_state];
  return OK;
}

result_e device_c::SetTextureStageState(uint32_t _stage, texture_stage_state_e _state, uint32_t _value) {
  if (_stage >= 8 || _state == 0 || _state >= TSS_COUNT) {
    return ERR_INVALIDCALL;
  }
  uint32_t& slot = state->stageStates[_stage][_state];
  if (slot != _value) {
    slot = _value;
    if (_state == TSS_CONSTANT) {
      ++state->serial;  // a uniform of the generated pixel stage
    } else if (_state < TSS_BUMPENVMAT00 || _state > TSS_BUMPENVMAT11) {
      state->programDirty = true;
    }
  }
  return OK;
}

result_e device_c::GetTextureStageState(uint32_t _stage, texture_stage_state_e _state, uint32_t* _value) const {
  if (!_value || _stage >= 8 || _state == 0 || _state >= TSS_COUNT) {
    return ERR_INVALIDCALL;
  }
  *_value = state->stageStates[_stage][_state];
  return OK;
}

result_e device_c::SetTexture(uint32_t _stage, const std::shared_ptr<base_texture_c>& _texture) {
  if (_stage >= 16) {
    return ERR_INVALIDCALL;
  }
  auto& slot = state->textures[_stage];
  if (slot == _texture) {
    return OK;
  }
  resource_type_e before = slot ? slot->GetType() : resource_type_e(0);
  resource_type_e after = _texture ? _texture->GetType() : resource_type_e(0);
  if (before != after) {
    state->programDirty = true;
  }
  slot = _texture;
  return OK;
}

result_e device_c::SetStreamSource(uint32_t _stream, const std::shared_ptr<vertex_buffer_c>& _buffer, uint32_t _offset, uint32_t _stride) {
  if (_stream >= 2) {
    return ERR_INVALIDCALL;
  }
  stream_c& st = state->streams[_stream];
  st.buffer = _buffer;
  st.offset = _offset;
  st.stride = _stride;
  return OK;
}

result_e device_c::SetStreamSourceFreq(uint32_t _stream, uint32_t _setting) {
  if (_stream >= 2) {
    return ERR_INVALIDCALL;
  }
  state->streams[_stream].frequency = _setting;
  return OK;
}

result_e device_c::SetIndices(const std::shared_ptr<index_buffer_c>& _buffer) {
  state->indices = _buffer;
  return OK;
}

result_e device_c::SetVertexDeclaration(const std::shared_ptr<vertex_declaration_c>& _declaration) {
  if (state->declaration != _declaration || state->fvf) {
    state->declaration = _declaration;
    state->fvf = 0;
    state->programDirty = true;
  }
  return OK;
}

result_e device_c::SetFVF(uint32_t _fvf) {
  device_state_c& s = *state;
  if (s.fvf == _fvf && !s.declaration) {
    return OK;
  }
  if (_fvf && s.fvfDeclarations.find(_fvf) == s.fvfDeclarations.end()) {
    std::vector<vertex_element_c> elements = elementsOfFVF(_fvf);
    if (elements.empty()) {
      return ERR_INVALIDCALL;
    }
    s.fvfDeclarations[_fvf] = elements;
  }
  s.fvf = _fvf;
  s.declaration.reset();
  s.programDirty = true;
  return OK;
}

result_e device_c::GetStreamSource(uint32_t _stream, std::shared_ptr<vertex_buffer_c>* _buffer, uint32_t* _offset, uint32_t* _stride) const {
  if (_stream >= 2 || !_buffer || !_offset || !_stride) {
    return ERR_INVALIDCALL;
  }
  const stream_c& st = state->streams[_stream];
  *_buffer = st.buffer;
  *_offset = st.offset;
  *_stride = st.stride;
  return OK;
}

result_e device_c::GetVertexDeclaration(std::shared_ptr<vertex_declaration_c>* _declaration) const {
  if (!_declaration) {
    return ERR_INVALIDCALL;
  }
  *_declaration = state->declaration;
  return OK;
}

result_e device_c::GetFVF(uint32_t* _fvf) const {
  if (!_fvf) {
    return ERR_INVALIDCALL;
  }
  *_fvf = state->fvf;
  return OK;
}

result_e device_c::GetTexture(uint32_t _stage, std::shared_ptr<base_texture_c>* _texture) const {
  if (_stage >= 16 || !_texture) {
    return ERR_INVALIDCALL;
  }
  *_texture = state->textures[_stage];
  return OK;
}

result_e device_c::GetVertexShader(std::shared_ptr<vertex_shader_c>* _shader) const {
  if (!_shader) {
    return ERR_INVALIDCALL;
  }
  *_shader = state->vertexShader;
  return OK;
}

result_e device_c::GetPixelShader(std::shared_ptr<pixel_shader_c>* _shader) const {
  if (!_shader) {
    return ERR_INVALIDCALL;
  }
  *_shader = state->pixelShader;
  return OK;
}

result_e device_c::SetVertexShader(const std::shared_ptr<vertex_shader_c>& _shader) {
  if (state->vertexShader != _shader) {
    state->vertexShader = _shader;
    state->programDirty = true;
  }
  return OK;
}

result_e device_c::SetPixelShader(const std::shared_ptr<pixel_shader_c>& _shader) {
  if (state->pixelShader != _shader) {
    state->pixelShader = _shader;
    state->programDirty = true;
  }
  return OK;
}

result_e device_c::SetVertexShaderConstantF(uint32_t _register, const float* _data, uint32_t _count) {
  if (!_data || _register + _count > 256) {
    return ERR_INVALIDCALL;
  }
  std::memcpy(state->vsConstants.data() + _register * 4, _data, sizeof(float) * 4 * _count);
  ++state->vsConstSerial;
  return OK;
}

result_e device_c::SetPixelShaderConstantF(uint32_t _register, const float* _data, uint32_t _count) {
  if (!_data || _register + _count > 32) {
    return ERR_INVALIDCALL;
  }
  std::memcpy(state->psConstants.data() + _register * 4, _data, sizeof(float) * 4 * _count);
  ++state->psConstSerial;
  return OK;
}

result_e device_c::SetSoftwareVertexProcessing(bool _software) {
  if (!(state->behaviour & CREATE_MIXED_VERTEXPROCESSING)) {
    return _software == state->softwareProcessing ? OK : ERR_INVALIDCALL;
  }
  state->softwareProcessing = _software;
  return OK;
}

bool device_c::GetSoftwareVertexProcessing() const {
  return state->softwareProcessing;
}

result_e device_c::SetPaletteEntries(uint32_t, const uint8_t*) {
  return ERR_NOTAVAILABLE;  // paletted textures are not offered
}

result_e device_c::SetCurrentTexturePalette(uint32_t) {
  return ERR_NOTAVAILABLE;
}

result_e device_c::BeginScene() {
  if (state->inScene) {
    return ERR_INVALIDCALL;
  }
  state->inScene = true;
  state->window->makeCurrent();
  return OK;
}

result_e device_c::EndScene() {
  if (!state->inScene) {
    return ERR_INVALIDCALL;
  }
  state->inScene = false;
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Raster state and samplers

void device_c::applyRasterState() {
  device_state_c& s = *state;
  if (!s.glStateDirty) {
    return;
  }
  const uint32_t* rs = s.renderStates.data();
  const viewport_c& v = s.viewport;
  // The window counts its rows from the bottom; the clip origin at its upper left turns the
  // picture the right way up in the viewport.
  const GLint viewportY = s.drawingInWindow ? GLint(s.backImage->height) - GLint(v.Y) - GLint(v.Height) : GLint(v.Y);
  glViewport(GLint(v.X), viewportY, GLsizei(v.Width), GLsizei(v.Height));
  glDepthRange(v.MinZ, v.MaxZ);
  glDisable(GL_SCISSOR_TEST);

  bool depth = rs[RS_ZENABLE] != 0 && s.depthStencil;
  if (depth) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(compareFunction(rs[RS_ZFUNC]));
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  glDepthMask(rs[RS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);

  if (rs[RS_ALPHABLENDENABLE]) {
    glEnable(GL_BLEND);
    uint32_t src = rs[RS_SRCBLEND], dst = rs[RS_DESTBLEND];
    if (src == BLEND_BOTHSRCALPHA) {
      src = BLEND_SRCALPHA;
      dst = BLEND_INVSRCALPHA;
    } else if (src == BLEND_BOTHINVSRCALPHA) {
      src = BLEND_INVSRCALPHA;
      dst = BLEND_SRCALPHA;
    }
    uint32_t srcA = src, dstA = dst, opA = rs[RS_BLENDOP];
    if (rs[RS_SEPARATEALPHABLENDENABLE]) {
      srcA = rs[RS_SRCBLENDALPHA];
      dstA = rs[RS_DESTBLENDALPHA];
      opA = rs[RS_BLENDOPALPHA];
    }
    glBlendFuncSeparate(blendFactor(src), blendFactor(dst), blendFactor(srcA), blendFactor(dstA));
    glBlendEquationSeparate(blendEquation(rs[RS_BLENDOP]), blendEquation(opA));
    float f[4];
    colorOf(rs[RS_BLENDFACTOR], f);
    glBlendColor(f[0], f[1], f[2], f[3]);
  } else {
    glDisable(GL_BLEND);
  }
  uint32_t cw = rs[RS_COLORWRITEENABLE];
  glColorMask((cw & 1) != 0, (cw & 2) != 0, (cw & 4) != 0, (cw & 8) != 0);

  // Targets keep row 0 at the top, so clockwise on screen is counter-clockwise for OpenGL: the
  // classic front faces are OpenGL's front faces with glFrontFace(GL_CCW).
  glFrontFace(GL_CCW);
  if (rs[RS_CULLMODE] == CULL_NONE) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(rs[RS_CULLMODE] == CULL_CW ? GL_FRONT : GL_BACK);
  }
  glPolygonMode(GL_FRONT_AND_BACK, rs[RS_FILLMODE] == FILL_WIREFRAME ? GL_LINE : rs[RS_FILLMODE] == FILL_POINT ? GL_POINT : GL_FILL);

  bool stencil = rs[RS_STENCILENABLE] != 0 && s.depthStencil && s.depthStencil->image->info->stencil;
  if (stencil) {
    glEnable(GL_STENCIL_TEST);
    GLint ref = GLint(rs[RS_STENCILREF] & 0xFF);
    GLuint mask = rs[RS_STENCILMASK] & 0xFF;
    glStencilFuncSeparate(GL_FRONT, compareFunction(rs[RS_STENCILFUNC]), ref, mask);
    glStencilOpSeparate(GL_FRONT, stencilOperation(rs[RS_STENCILFAIL]), stencilOperation(rs[RS_STENCILZFAIL]),
                        stencilOperation(rs[RS_STENCILPASS]));
    if (rs[RS_TWOSIDEDSTENCILMODE]) {
      glStencilFuncSeparate(GL_BACK, compareFunction(rs[RS_CCW_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_BACK, stencilOperation(rs[RS_CCW_STENCILFAIL]), stencilOperation(rs[RS_CCW_STENCILZFAIL]),
                          stencilOperation(rs[RS_CCW_STENCILPASS]));
    } else {
      glStencilFuncSeparate(GL_BACK, compareFunction(rs[RS_STENCILFUNC]), ref, mask);
      glStencilOpSeparate(GL_BACK, stencilOperation(rs[RS_STENCILFAIL]), stencilOperation(rs[RS_STENCILZFAIL]),
                          stencilOperation(rs[RS_STENCILPASS]));
    }
    glStencilMask(rs[RS_STENCILWRITEMASK] & 0xFF);
  } else {
    glDisable(GL_STENCIL_TEST);
  }

  float bias = bitsFloat(rs[RS_DEPTHBIAS]), slope = bitsFloat(rs[RS_SLOPESCALEDEPTHBIAS]);
  if (bias != 0.0f || slope != 0.0f) {
    glEnable(GL_POLYGON_OFFSET_FILL);
    glEnable(GL_POLYGON_OFFSET_LINE);
    glPolygonOffset(slope, bias * 16777215.0f);
  } else {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glDisable(GL_POLYGON_OFFSET_LINE);
  }

  if (rs[RS_MULTISAMPLEANTIALIAS]) {
    glEnable(GL_MULTISAMPLE);
  } else {
    glDisable(GL_MULTISAMPLE);
  }

  uint32_t planes = rs[RS_CLIPPING] ? rs[RS_CLIPPLANEENABLE] : 0;
  for (int i = 0; i < 6; ++i) {
    if (planes & (1u << i)) {
      glEnable(GLenum(GL_CLIP_DISTANCE0 + i));
    } else {
      glDisable(GLenum(GL_CLIP_DISTANCE0 + i));
    }
  }
  s.glStateDirty = false;
}

void device_c::applySamplers() {
  device_state_c& s = *state;
  for (uint32_t i = 0; i < 16; ++i) {
    const auto& texture = s.textures[i];
    GLuint name = texture ? texture->getImage()->name : 0;
    if (s.boundTexture[i] != name) {
      glActiveTexture(GL_TEXTURE0 + i);
      if (texture) {
        glBindTexture(texture->getImage()->target, name);
      } else {
        glBindTexture(GL_TEXTURE_2D, 0);
      }
      s.boundTexture[i] = name;
      s.samplerDirty[i] = true;
    }
    if (!s.samplerDirty[i]) {
      continue;
    }
    const auto& ss = s.samplerStates[i];
    GLuint sampler = s.samplers[i];
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GLint(addressMode(ss[SAMP_ADDRESSU])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GLint(addressMode(ss[SAMP_ADDRESSV])));
    glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GLint(addressMode(ss[SAMP_ADDRESSW])));
    bool magLinear = ss[SAMP_MAGFILTER] >= TEXF_LINEAR, minLinear = ss[SAMP_MINFILTER] >= TEXF_LINEAR;
    GLenum minFilter = minLinear ? GL_LINEAR : GL_NEAREST;
    if (ss[SAMP_MIPFILTER] == TEXF_POINT) {
      minFilter = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    } else if (ss[SAMP_MIPFILTER] >= TEXF_LINEAR) {
      minFilter = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    }
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, magLinear ? GL_LINEAR : GL_NEAREST);
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GLint(minFilter));
    glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, bitsFloat(ss[SAMP_MIPMAPLODBIAS]));
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, float(ss[SAMP_MAXMIPLEVEL]));
    float border[4];
    colorOf(ss[SAMP_BORDERCOLOR], border);
    glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
    glBindSampler(i, sampler);
    s.samplerDirty[i] = false;
  }
}

}  // namespace d3d9
