#pragma once
// The inner state of a device: cached states, bound resources and the OpenGL objects behind them.
// Only the layer's own sources include this file.

#include <array>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/formats.h"
#include "platform/d3d9/gl_api.h"

namespace d3d9 {

struct device_state_c;

// The tie from resources to their device, cut by the device's destructor.
struct device_link_c {
  device_state_c* state = nullptr;
};

// One OpenGL texture object: a texture's levels or a stand-alone surface.
struct gl_image_c {
  std::shared_ptr<device_link_c> link;
  GLuint name = 0;
  GLenum target = GL_TEXTURE_2D;
  const format_info_c* info = nullptr;
  uint32_t width = 0, height = 0, depth = 1, levels = 1;
  uint32_t samples = 0;  // 0: a plain image; else a multisampled one of one level
  // A block-compressed image kept as 8-bit RGBA texels (see decodeCompressed in device_state_c):
  // `blocks` holds each level's blocks as written (face * levels + level), for read-back.
  bool decoded = false;
  mutable std::vector<std::vector<uint8_t>> blocks;  // written through write(), which is const
  ~gl_image_c();

  // Binds the texture to the scratch unit for uploads and read-backs.
  void bindForTransfer() const;
  GLenum faceTarget(uint32_t _face) const;
  // Bytes of one level (one face of a cube).
  size_t levelBytes(uint32_t _level) const;
  void read(uint32_t _face, uint32_t _level, uint8_t* _data) const;
  void write(uint32_t _face, uint32_t _level, const uint8_t* _data) const;
};

// Moves the presented frame into the front image if it is still kept only in the back buffer: a
// copy, or, when the caller is about to overwrite every pixel of the back buffer (_overwritten),
// an exchange of the two images' storage, which costs nothing.
void settleFrontImage(device_state_c& _state, bool _overwritten = false);
// To be called before _image is written: keeps the presented frame when _image holds it.
void beforeImageWrite(device_state_c& _state, const gl_image_c& _image);
// To be called before _image is read or written other than by drawing: when its pixels are in
// the window's framebuffer, they are copied back into it (and the frame goes on in the images).
void beforeImageAccess(device_state_c& _state, const gl_image_c& _image);
// Forgets the last hand-over of queued drawing (see submitAfter): after a hand-over, a present,
// which hands everything on, or a change of the limits, the time and the primitives are counted
// again from the next draw.
void forgetHandOver(device_state_c& _state);
// Copies a frame drawn into the window into the back buffer's and automatic depth surface's
// images, which hold it from then on.
void leaveWindow(device_state_c& _state);

// Copies a rectangle of one image level into another through the device's framebuffers,
// scaling with _filter; multisampled sources are resolved. Colour or depth (and stencil) by format.
void blitImage(device_state_c& _state, const gl_image_c& _source, uint32_t _sourceFace, uint32_t _sourceLevel, const rect_c& _sourceRect,
               const gl_image_c& _destination, uint32_t _destinationFace, uint32_t _destinationLevel, const rect_c& _destinationRect,
               GLenum _filter);

// The number of samples a multisample type and quality stand for; 0 for none, -1 when not offered.
int samplesOf(uint32_t _type, uint32_t _quality);
// A multisampled colour or depth image; null when the format cannot be a target.
std::shared_ptr<gl_image_c> makeMultisampleImage(const std::shared_ptr<device_link_c>& _link, format_e _format, uint32_t _width,
                                                 uint32_t _height, uint32_t _samples);

// Makes the storage of every level; null on a format the layer does not offer.
std::shared_ptr<gl_image_c> makeImage(const std::shared_ptr<device_link_c>& _link, GLenum _target, format_e _format, uint32_t _width, uint32_t _height, uint32_t _depth, uint32_t _levels);

// The uniforms the draw code sets, each looked up once per program at link.
enum uniform_slot_e : uint8_t {
  U_PIXEL_ADJUST,
  U_VIEWPORT_RECT,
  U_POINT_SIZE,
  U_ALPHA_REF,
  U_FOG_COLOR,
  U_TFACTOR,
  U_GLOBAL_AMBIENT,
  U_FOG,
  U_STAGE_CONSTANT,
  U_PROJECTION,
  U_TEXTURE_MATRIX,
  U_WORLD_VIEW,
  U_NORMAL_MATRIX,
  U_CLIP_PLANES,
  U_MATERIAL_DIFFUSE,
  U_MATERIAL_AMBIENT,
  U_MATERIAL_SPECULAR,
  U_MATERIAL_EMISSIVE,
  U_MATERIAL_POWER,
  U_LIGHT_DIFFUSE,
  U_LIGHT_SPECULAR,
  U_LIGHT_AMBIENT,
  U_LIGHT_POSITION,
  U_LIGHT_DIRECTION,
  U_LIGHT_ATTENUATION,
  U_LIGHT_SPOT,
  U_VS_CONSTANTS,  // c[256], of our own vertex shaders
  U_PS_CONSTANTS,  // pc[32], of our own pixel shaders
  U_COUNT
};

// A linked program with the uniform locations the draw code sets.
struct program_c {
  GLuint name = 0;
  ~program_c() { glDeleteProgram(name); }
  // Active attributes: location and (usage, usage index).
  struct attribute_c {
    GLint location;
    uint8_t usage;
    uint8_t index;
  };
  std::vector<attribute_c> attributes;
  std::unordered_map<std::string, GLint> uniforms;
  // Each slot's location (-1 when the program has no such uniform) and active array size.
  std::array<GLint, U_COUNT> slots;
  std::array<GLint, U_COUNT> slotSizes;
  // The values last sent to each slot: a uniform is sent only when its value differs, because
  // every uniform call makes the GL upload the program's constants again for the next draw.
  // Compared bit for bit; forgotten (forgetSent) when the program's values are no longer known.
  struct sent_c {
    bool known = false;
    std::vector<float> values;
  };
  std::array<sent_c, U_COUNT> sent;
  uint64_t uploadedSerial = 0;  // fixed-function uniforms uploaded at this state serial
  uint64_t vsConstSerial = 0, psConstSerial = 0;
  program_c() {
    slots.fill(-1);
    slotSizes.fill(0);
  }
  GLint location(const std::string& _name) const {
    auto i = uniforms.find(_name);
    return i == uniforms.end() ? -1 : i->second;
  }
  void forgetSent() {
    for (sent_c& s : sent) s.known = false;
    uploadedSerial = vsConstSerial = psConstSerial = 0;
  }
};

// The text of a shader of our own, shared by every shader made from the same text of the same
// kind while any of them lives (the device's vertexTexts or pixelTexts find it). Its id keys the
// programs linked from it: a shader made again from a text still alive draws through the programs
// already linked, and when the last shader of the text goes, those programs go too. A level's
// effects are made again at each level start after the last level's were released: their
// programs, linked anew under new ids, would otherwise stay for good.
struct shader_text_c : std::enable_shared_from_this<shader_text_c> {
  std::shared_ptr<device_link_c> link;
  std::string source;
  uint32_t id = 0;
  bool vertex = true;
  ~shader_text_c();
};

// Deletes the programs linked from the vertex (_vertex) or pixel shader text _id, and forgets
// them as the current program.
void forgetProgramsOf(device_state_c& _state, bool _vertex, uint32_t _id);

// What the vertex array object holds for one attribute location, as last set: a pointer is set
// again only when it changed. A location whose array is disabled reads the current value.
struct attribute_binding_c {
  bool known = false;  // enabled, buffer, format, stride, offset and divisor below are the GL's
  bool enabled = false;
  GLuint buffer = 0;
  GLint size = 0;
  GLenum type = 0;
  GLboolean normalised = GL_FALSE;
  GLsizei stride = 0;
  uintptr_t offset = 0;
  GLuint divisor = 0;
  bool valueKnown = false;  // the current value below is the GL's
  float value[4] = {};
};
constexpr size_t shadowedAttributes = 32;

// Forgets every attribute binding (e.g. after a reset), or those that read buffer _buffer (a
// deleted buffer leaves its bindings at no buffer, and its name may come back for another).
void forgetAttributeBindings(device_state_c& _state);
void forgetAttributeBindings(device_state_c& _state, GLuint _buffer);
// A name for a new vertex or index buffer. Names are made BUFFER_NAMES_AT_ONCE at a time: a call
// that returns something from the GL makes the driver's GL thread finish its queue first, and this
// thread runs the part of it not yet begun, vertex work of the frame included. A terrain patch
// coming into view makes a dozen index buffers in one frame: one name each made that frame wait a
// dozen times for the GL thread's queue.
GLuint takeBufferName(device_state_c& _state);
constexpr size_t BUFFER_NAMES_AT_ONCE = 256;

struct stream_c {
  std::shared_ptr<vertex_buffer_c> buffer;
  uint32_t offset = 0, stride = 0;
  uint32_t frequency = 1;
};

// Everything a device holds.
struct device_state_c {
  std::shared_ptr<device_link_c> link;
  window_c* window = nullptr;
  caps_c caps;
  present_parameters_c parameters;
  uint32_t behaviour = 0;
  bool softwareProcessing = false;
  int lossPhase = 0;  // 0 working, 1 lost, 2 lost and ready to reset
  bool inScene = false;
  bool busy = false;
  int liveDefaultResources = 0;  // default-pool resources other than the swap chain's own
  uint32_t nextShaderId = 1;
  // The texts of the shaders alive, by kind; the keys view the texts' own sources.
  std::unordered_map<std::string_view, shader_text_c*> vertexTexts, pixelTexts;

  std::shared_ptr<swap_chain_c> swapChain;
  std::shared_ptr<surface_c> backBuffer, autoDepth;
  std::shared_ptr<gl_image_c> frontImage;  // last presented frame, before the gamma ramp
  gamma_ramp_c gamma;
  bool gammaUploaded = false;  // gammaTexture holds gamma
  bool gammaNeutral = false;  // gamma changes no 8-bit level
  bool gammaBlack = false;  // gamma turns every 8-bit level into 0
  // gamma moves every 8-bit level of each channel by gammaShift, clamped to 0..255
  bool gammaShifts = false;
  int gammaShift = 0;
  bool frameShown = false;  // frontImage holds a presented frame
  bool shownThroughOldRamp = false;  // the frame on display went through another ramp than gamma
  // The presented frame still lives in this back buffer image only: it was shown straight from
  // there, and is copied into frontImage when the image is next written or the frame is read
  // through the front image (see settleFrontImage). Null when frontImage is up to date.
  gl_image_c* frontInBackBuffer = nullptr;
  // Drawing straight into the window. While frameInWindow is set, the back buffer's pixels, and
  // the automatic depth-stencil surface's, live in the window's own framebuffer, drawn with the
  // clip origin at the upper left so that its rows come out as the back buffer's; present then
  // only swaps. Anything else that reads or writes either surface first copies the window into
  // their images (leaveWindow), and the frame goes on there. A frame enters the window with a
  // clear of all of both surfaces, when windowDrawing (the window keeps its back buffer over a
  // swap, has the depth and stencil bits, and the device can move the clip origin) and the
  // back buffer and ramp fit (see windowFits in device.cpp).
  bool windowDrawing = false, windowDrawingOffered = false;
  // The swap chain's images, and whether they are of the window's kinds: 8 bits a channel, not
  // multisampled, 24 depth and 8 stencil bits or no depth surface.
  gl_image_c* backImage = nullptr;
  gl_image_c* autoDepthImage = nullptr;
  bool swapImagesFitWindow = false;
  bool frameInWindow = false;
  bool drawingInWindow = false;  // the window's framebuffer is the one bound for drawing
  // The presented frame is kept in the window's back buffer only, until the window is next
  // drawn over. That does not copy it first unless frontWanted (a capture found it gone):
  // frontLost then says that the presented frame is no longer kept anywhere.
  bool frontInWindow = false;
  bool frontLost = false;
  bool frontWanted = false;
  // A frame drawn only to have the driver build what drawing it takes (see device_c::beginWarmUp):
  // none, one that goes to the window whatever the ramp, or one kept in the images.
  enum warm_up_e { WARM_UP_NONE, WARM_UP_WINDOW, WARM_UP_IMAGES };
  warm_up_e warmUp = WARM_UP_NONE;
  bool warmUpRestoresBack = false;  // the back buffer held the presented frame when it began
  GLenum clipOrigin = 0;  // the origin last set, 0 when unknown
  void (*clipControl)(GLenum, GLenum) = nullptr;
  bool keepDisplayed = false;
  std::vector<uint32_t> displayed;
  // Block-compressed textures are stored decoded, as 8-bit RGBA texels: a software rasterizer
  // decodes every block again for each texel it samples, which costs it far more than the memory
  // saved. Set at creation when the GL renderer is a software one.
  bool decodeCompressed = false;
  // Queued drawing is handed to the rasterizer once it has been recorded for this long (negative:
  // only when the GL flushes it itself, at a present or a read). A software rasterizer shades
  // nothing until then; handed on in parts, its threads shade the start of a frame while this
  // thread records the rest. (Holding a part back until the rasterizer has finished the last one
  // kept most of them waiting, and frames took longer.) Set at creation
  // for a software renderer (see device_c::setEarlySubmission).
  std::chrono::microseconds submitAfter{-1};
  // ... or once this many primitives are queued (0: no limit by count). The recording thread's time
  // says little of the work queued when the driver's GL thread does the vertex work.
  uint32_t submitPrimitives = 0;
  bool drawingQueued = false;  // something drawn since the last hand-over
  uint64_t queuedPrimitives = 0;  // primitives drawn since the last hand-over
  size_t earlySubmissions = 0;  // hand-overs made by the limits above (device_c::getEarlySubmissionCount)
  std::chrono::steady_clock::time_point queuedSince;

  std::shared_ptr<surface_c> renderTarget;
  std::shared_ptr<surface_c> depthStencil;
  bool targetsDirty = true;

  GLuint drawFramebuffer = 0, readFramebuffer = 0, vertexArray = 0;
  GLuint upVertexBuffer = 0, upIndexBuffer = 0;
  // Buffer names made ahead, BUFFER_NAMES_AT_ONCE at a time (see takeBufferName).
  std::vector<GLuint> spareBufferNames;
  GLuint gammaTexture = 0, presentProgram = 0, shiftProgram = 0;
  GLint shiftLocation = -1;  // shiftProgram's level shift
  GLuint samplers[16] = {};
  bool samplerDirty[16] = {};
  GLuint boundTexture[16] = {};

  // States.
  std::array<uint32_t, 256> renderStates{};
  std::array<std::array<uint32_t, SAMP_COUNT>, 16> samplerStates{};
  std::array<std::array<uint32_t, TSS_COUNT>, 8> stageStates{};
  std::array<std::shared_ptr<base_texture_c>, 16> textures;
  matrix_c view, projection;
  std::array<matrix_c, 8> textureTransforms;
  std::vector<matrix_c> world;  // 256
  std::map<uint32_t, light_c> lights;
  std::vector<uint32_t> enabledLights;  // in order of enabling, at most 8 used
  material_c material{};
  float clipPlanes[6][4] = {};
  viewport_c viewport{};
  std::array<stream_c, 2> streams;
  std::shared_ptr<index_buffer_c> indices;
  std::shared_ptr<vertex_declaration_c> declaration;
  uint32_t fvf = 0;
  std::map<uint32_t, std::vector<vertex_element_c>> fvfDeclarations;
  std::shared_ptr<vertex_shader_c> vertexShader;
  std::shared_ptr<pixel_shader_c> pixelShader;
  std::vector<float> vsConstants = std::vector<float>(256 * 4, 0.0f);
  std::vector<float> psConstants = std::vector<float>(32 * 4, 0.0f);

  // Change counters: fixed-function values and shader constants.
  uint64_t serial = 1, vsConstSerial = 1, psConstSerial = 1;
  bool programDirty = true;
  bool glStateDirty = true;

  std::unordered_map<std::string, std::unique_ptr<program_c>> programs;
  program_c* currentProgram = nullptr;
  GLuint usedProgram = 0;  // the program last made current by glUseProgram from the draw code, 0 when unknown
  // Scratch for building program keys without allocating on every state change.
  std::vector<uint32_t> keyWords;
  std::string keyBytes;
  std::array<attribute_binding_c, shadowedAttributes> attributeBindings;

  void setDefaults();
};

// The GLSL of both stages for the current state: the generated fixed-function stages, or the
// shaders of our own wrapped in the layer's declarations. The text is also the program's key.
std::string vertexSource(const device_state_c& _state, const std::vector<vertex_element_c>& _elements);
std::string pixelSource(const device_state_c& _state);
// The compare function the alpha test applies: CMP_ALWAYS (nothing dropped) while the test is off
// or the value set is no compare function.
uint32_t alphaCompareOf(const device_state_c& _state);

// Vertex elements of an FVF code.
std::vector<vertex_element_c> elementsOfFVF(uint32_t _fvf);

// 4x4 helpers on row-vector matrices.
matrix_c multiply(const matrix_c& _a, const matrix_c& _b);
bool invert(const matrix_c& _m, matrix_c* _result);

}  // namespace d3d9
