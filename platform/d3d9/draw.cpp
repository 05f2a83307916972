// Drawing: vertex formats, program selection, uniforms and the draw calls.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <iostream>

#include "platform/d3d9/device_state.h"

namespace d3d9 {

// Carries out Direct3D 9 style draw calls with OpenGL. A draw method checks its arguments and
// calls prepareDraw, which picks the vertex layout, finds or links a GL program by a key packed
// from the device state, sends the changed uniforms and points the attributes at their buffers;
// then the GL draw is issued and afterDraw decides whether to flush early. The shared state lives
// in device_state_c, and much of it shadows what the GL already holds so that equal values are not
// sent twice. The shadows are right only while GL state changes go through them or are followed by
// one of the forget functions. The code needs a current GL context.
const char* const shaderCompileFailed = "d3d9: shader compilation failed:\n";
const char* const programLinkFailed = "d3d9: program link failed:\n";

// ---------------------------------------------------------------------------------------------
// Matrices

matrix_c multiply(const matrix_c& _a, const matrix_c& _b) {
  // The product is built in a local, so either argument may also be the variable the result is
  // assigned to. Vectors are rows in this code (the translation sits in m[3]), so multiply(world,
  // view) applies world first and view second.
  matrix_c r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) {
        sum += _a.m[i][k] * _b.m[k][j];
      }
      r.m[i][j] = sum;
    }
  }
  return r;
}

// Returns false for a singular matrix and leaves _result untouched then, so a caller must supply
// its own fallback; uploadUniforms uses the identity. The input is copied first, so _result may
// point at _m.
bool invert(const matrix_c& _m, matrix_c* _result) {
  // Gauss-Jordan elimination with partial pivoting.
  double a[4][8];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      a[i][j] = _m.m[i][j];
      // The right half starts as the identity and goes through the same row operations as the left
      // half. Once the left half has become the identity, the right half is the inverse.
      a[i][j + 4] = i == j ? 1.0 : 0.0;
    }
  }
  for (int c = 0; c < 4; ++c) {
    // Taking the row with the largest absolute value in this column keeps the division below away
    // from small or zero pivots, as with a matrix whose m[0][0] is 0 but which can still be
    // inverted.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r) {
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    }
    if (std::fabs(a[pivot][c]) < 1e-30) {
      return false;
    }
    for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
    double d = a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] /= d;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // The factor is saved before the row is changed, because the first steps of the inner loop
      // overwrite a[r][c]. Rows above the pivot are cleared too, so no back substitution is
      // needed.
      double f = a[r][c];
      for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      _result->m[i][j] = float(a[i][j + 4]);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Vertex formats

std::vector<vertex_element_c> elementsOfFVF(uint32_t _fvf) {
  // The elements are packed without gaps in the fixed order of an FVF vertex: position, weights,
  // indices, normal, point size, colours, texture coordinates. Position, normal and one two-float
  // texture set give offsets 0, 12 and 24 in a vertex of 32 bytes. The order of the add calls is
  // therefore the memory layout and must not change.
  std::vector<vertex_element_c> e;
  uint16_t offset = 0;
  auto add = [&](uint8_t _type, uint8_t _usage, uint8_t _index, uint16_t _size) {
    e.push_back(vertex_element_c{0, offset, _type, DECLMETHOD_DEFAULT, _usage, _index});
    offset = uint16_t(offset + _size);
  };
  uint32_t position = _fvf & FVF_POSITION_MASK;
  if (position == FVF_XYZRHW) {
    add(DECLTYPE_FLOAT4, DECLUSAGE_POSITIONT, 0, 16);
  } else if (position == FVF_XYZ) {
    add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0, 12);
  } else if (position >= FVF_XYZB1 && position <= FVF_XYZB5) {
    add(DECLTYPE_FLOAT3, DECLUSAGE_POSITION, 0, 12);
    uint32_t betas = (position - FVF_XYZRHW) / 2;  // XYZB1 = 6 has one
    bool lastIndices = (_fvf & (FVF_LASTBETA_UBYTE4 | FVF_LASTBETA_D3DCOLOR)) != 0;
    // When the last beta holds packed indices it is no weight. For XYZB4 with FVF_LASTBETA_UBYTE4,
    // betas is (12 - 4) / 2 = 4 and weights is 3, so three floats go at offset 12 and the four
    // index bytes at offset 24.
    uint32_t weights = lastIndices ? betas - 1 : betas;
    if (weights > 0) {
      add(uint8_t(DECLTYPE_FLOAT1 + weights - 1), DECLUSAGE_BLENDWEIGHT, 0, uint16_t(weights * 4));
    }
    if (lastIndices) {
      add((_fvf & FVF_LASTBETA_UBYTE4) ? DECLTYPE_UBYTE4 : DECLTYPE_D3DCOLOR, DECLUSAGE_BLENDINDICES, 0, 4);
    }
  } else {
    // Without a position format known here there is no layout, and the caller gets an empty list.
    return {};
  }
  if (_fvf & FVF_NORMAL) add(DECLTYPE_FLOAT3, DECLUSAGE_NORMAL, 0, 12);
  if (_fvf & FVF_PSIZE) add(DECLTYPE_FLOAT1, DECLUSAGE_PSIZE, 0, 4);
  if (_fvf & FVF_DIFFUSE) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 0, 4);
  if (_fvf & FVF_SPECULAR) add(DECLTYPE_D3DCOLOR, DECLUSAGE_COLOR, 1, 4);
  uint32_t sets = (_fvf & FVF_TEXCOUNT_MASK) >> FVF_TEXCOUNT_SHIFT;
  for (uint32_t i = 0; i < sets && i < 8; ++i) {
    static const uint8_t types[] = {DECLTYPE_FLOAT2, DECLTYPE_FLOAT3, DECLTYPE_FLOAT4, DECLTYPE_FLOAT1};
    static const uint16_t sizes[] = {8, 12, 16, 4};
    // Each texture set has two bits from bit 16 up that choose its float count, in an order that
    // is not ascending: 0 means two floats, 1 three, 2 four and 3 one. Both tables follow that
    // order and must be changed together. Set 1 with code 1 reads bits 18 and 19 and takes 12
    // bytes.
    uint32_t code = (_fvf >> (16 + i * 2)) & 3;
    add(types[code], DECLUSAGE_TEXCOORD, uint8_t(i), sizes[code]);
  }
  return e;
}

namespace {

// The size, type and normalised arguments of glVertexAttribPointer for one element type. size is
// usually a component count but may also be GL_BGRA.
struct gl_attribute_format_c {
  GLint size;
  GLenum type;
  GLboolean normalised;
};

gl_attribute_format_c attributeFormat(uint8_t _type) {
  switch (_type) {
    case DECLTYPE_FLOAT1: return {1, GL_FLOAT, GL_FALSE};
    case DECLTYPE_FLOAT2: return {2, GL_FLOAT, GL_FALSE};
    case DECLTYPE_FLOAT3: return {3, GL_FLOAT, GL_FALSE};
    case DECLTYPE_FLOAT4: return {4, GL_FLOAT, GL_FALSE};
    // A D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as B, G, R, A. GL_BGRA makes
    // the GL swap red and blue while fetching; it is accepted only with normalised data, hence
    // GL_TRUE.
    case DECLTYPE_D3DCOLOR: return {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE};
    // Unnormalised, so the shader sees 0 to 255 as floats, which blend indices need; UBYTE4N below
    // gives 0 to 1 instead.
    case DECLTYPE_UBYTE4: return {4, GL_UNSIGNED_BYTE, GL_FALSE};
    case DECLTYPE_SHORT2: return {2, GL_SHORT, GL_FALSE};
    case DECLTYPE_SHORT4: return {4, GL_SHORT, GL_FALSE};
    case DECLTYPE_UBYTE4N: return {4, GL_UNSIGNED_BYTE, GL_TRUE};
    case DECLTYPE_SHORT2N: return {2, GL_SHORT, GL_TRUE};
    case DECLTYPE_SHORT4N: return {4, GL_SHORT, GL_TRUE};
    case DECLTYPE_USHORT2N: return {2, GL_UNSIGNED_SHORT, GL_TRUE};
    default: return {4, GL_UNSIGNED_SHORT, GL_TRUE};
  }
}

// The bytes one element takes in a vertex, which prepareDraw needs to find where the last vertex
// read ends. It must agree with attributeFormat: a size too small here would let a draw read past
// its buffer.
int64_t elementBytes(uint8_t _type) {
  switch (_type) {
    case DECLTYPE_FLOAT1:
    case DECLTYPE_D3DCOLOR:
    case DECLTYPE_UBYTE4:
    case DECLTYPE_UBYTE4N:
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N: return 4;
    case DECLTYPE_FLOAT2:
    case DECLTYPE_SHORT4:
    case DECLTYPE_SHORT4N:
    case DECLTYPE_USHORT4N: return 8;
    case DECLTYPE_FLOAT3: return 12;
    default: return 16;
  }
}

// The (usage, usage index) an attribute name stands for; false for names of the layer's own.
bool usageOfAttribute(const std::string& _name, uint8_t* _usage, uint8_t* _index) {
  static const struct {
    const char* name;
    uint8_t usage;
  } names[] = {{"a_positiont", DECLUSAGE_POSITIONT}, {"a_position", DECLUSAGE_POSITION}, {"a_blendweight", DECLUSAGE_BLENDWEIGHT},
               {"a_blendindices", DECLUSAGE_BLENDINDICES}, {"a_normal", DECLUSAGE_NORMAL}, {"a_psize", DECLUSAGE_PSIZE},
               {"a_color", DECLUSAGE_COLOR}, {"a_texcoord", DECLUSAGE_TEXCOORD}, {"a_tangent", DECLUSAGE_TANGENT},
               {"a_binormal", DECLUSAGE_BINORMAL}, {"a_fog", DECLUSAGE_FOG}};
  for (const auto& n : names) {
    // A name matches when only digits, or nothing, follow the prefix: a_texcoord3 gives
    // DECLUSAGE_TEXCOORD with index 3, and a_normal gives index 0. The digit test also keeps
    // a_positiont from matching a_position, as the rest would be "t".
    size_t length = std::strlen(n.name);
    if (_name.compare(0, length, n.name) != 0) {
      continue;
    }
    std::string rest = _name.substr(length);
    if (!rest.empty() && rest.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    *_usage = n.usage;
    *_index = rest.empty() ? 0 : uint8_t(std::stoi(rest));
    return true;
  }
  return false;
}

// Returns 0 on failure after logging the driver's message. The failed shader object is deleted
// here, so the caller owns only a name that is not 0.
GLuint compile(GLenum _type, const std::string& _source) {
  GLuint s = glCreateShader(_type);
  const char* text = _source.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    std::clog << shaderCompileFailed << log << std::endl;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// The names of the uniform slots, in their order.
const char* const uniformNames[U_COUNT] = {
    "u_pixelAdjust",    "u_viewportRect",    "u_pointSize",     "u_alphaRef",       "u_fogColor",        "u_tfactor",
    "u_globalAmbient",  "u_fog",             "u_stageConstant", "u_projection",     "u_textureMatrix",   "u_worldView",
    "u_normalMatrix",   "u_clipPlanes",      "u_materialDiffuse", "u_materialAmbient", "u_materialSpecular", "u_materialEmissive",
    "u_materialPower",  "u_lightDiffuse",    "u_lightSpecular", "u_lightAmbient",   "u_lightPosition",   "u_lightDirection",
    "u_lightAttenuation", "u_lightSpot",     "c",               "pc"};

// Builds a program from both sources and records what prepareDraw and uploadUniforms need: the
// attribute inputs with their usages, and the uniform locations and sizes. Returns null when
// compiling or linking fails. It leaves the new program current, which the caller has to allow for
// in usedProgram.
std::unique_ptr<program_c> link(const std::string& _vertex, const std::string& _pixel) {
  GLuint vs = compile(GL_VERTEX_SHADER, _vertex);
  GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, _pixel) : 0;
  if (!vs || !fs) {
    // Deleting the name 0 is silently ignored by the GL, so this also holds when the vertex shader
    // itself failed.
    glDeleteShader(vs);
    return nullptr;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // The shaders are still attached, so this only flags them; the GL frees them together with the
  // program, and no names have to be kept.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[4096] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    std::clog << programLinkFailed << log << std::endl;
    glDeleteProgram(p);
    return nullptr;
  }
  auto program = std::make_unique<program_c>();
  program->name = p;
  GLint count = 0;
  glGetProgramiv(p, GL_ACTIVE_ATTRIBUTES, &count);
  for (GLint i = 0; i < count; ++i) {
    char name[64] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveAttrib(p, GLuint(i), sizeof name, nullptr, &size, &type, name);
    uint8_t usage = 0, index = 0;
    // Built-in inputs such as gl_VertexID can be listed as active but have no location, so the
    // test for a negative value below leaves them out.
    GLint location = glGetAttribLocation(p, name);
    if (location >= 0 && usageOfAttribute(name, &usage, &index)) {
      program->attributes.push_back(program_c::attribute_c{location, usage, index});
    }
  }
  glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
  // glUniform1i below writes to the current program, so the program must be in use before its
  // samplers can be given their units.
  glUseProgram(p);
  for (GLint i = 0; i < count; ++i) {
    char name[128] = {};
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(p, GLuint(i), sizeof name, nullptr, &size, &type, name);
    std::string n = name;
    // The GL reports an array by its first element, so the constants appear as "c[0]". Without the
    // suffix the name matches the entry "c" in uniformNames.
    if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) {
      n.resize(n.size() - 3);
    }
    GLint location = glGetUniformLocation(p, name);
    program->uniforms[n] = location;
    for (size_t slot = 0; slot < U_COUNT; ++slot) {
      if (n == uniformNames[slot]) {
        program->slots[slot] = location;
        // For an array this is the number of active elements, which may be smaller than declared.
        // sendRegisters clamps its uploads to it.
        program->slotSizes[slot] = size;
      }
    }
    // Samplers: u_texN (generated) and sN (own shaders) read texture unit N.
    if (n.compare(0, 5, "u_tex") == 0 && n.size() == 6) {
      // Units are set once here and stay with the program: u_tex3 reads unit 3, and in the next
      // branch s10 reads unit 10.
      glUniform1i(location, n[5] - '0');
    } else if (n.size() >= 2 && n[0] == 's' && n.find_first_not_of("0123456789", 1) == std::string::npos) {
      glUniform1i(location, std::stoi(n.substr(1)));
    }
  }
  return program;
}

// Float render states are stored as their bit patterns in 32-bit words. memcpy reinterprets the
// bits without breaking the aliasing rules, where a cast would convert the number.
float asFloat(uint32_t _u) {
  float f;
  std::memcpy(&f, &_u, 4);
  return f;
}

// Records _count values as sent to _slot; false when the program already holds exactly these
// (bit for bit, so that a change between -0 and 0 or of a NaN's bits is sent too).
bool differs(program_c& _p, uniform_slot_e _slot, const float* _values, size_t _count) {
  program_c::sent_c& sent = _p.sent[_slot];
  // The size is compared as well, because the number of values sent to a slot may change between
  // calls, as with the world-view matrices when vertex blending is switched.
  if (sent.known && sent.values.size() == _count && std::memcmp(sent.values.data(), _values, _count * sizeof(float)) == 0) {
    return false;
  }
  sent.values.assign(_values, _values + _count);
  sent.known = true;
  return true;
}

void send1f(program_c& _p, uniform_slot_e _slot, float _v) {
  // A negative location means that the program does not have the uniform. It is tested before
  // differs, so that nothing is recorded as sent that never reached the GL. The other send
  // functions follow the same order.
  GLint l = _p.slots[_slot];
  if (l >= 0 && differs(_p, _slot, &_v, 1)) glUniform1f(l, _v);
}

void send4f(program_c& _p, uniform_slot_e _slot, float _x, float _y, float _z, float _w) {
  GLint l = _p.slots[_slot];
  const float v[4] = {_x, _y, _z, _w};
  if (l >= 0 && differs(_p, _slot, v, 4)) glUniform4f(l, _x, _y, _z, _w);
}

// Splits an ARGB word into RGBA floats from 0 to 1: 0xFF800000 becomes red 128 / 255, green and
// blue 0, alpha 1.
void sendColour(program_c& _p, uniform_slot_e _slot, uint32_t _argb) {
  send4f(_p, _slot, float((_argb >> 16) & 0xFF) / 255.0f, float((_argb >> 8) & 0xFF) / 255.0f, float(_argb & 0xFF) / 255.0f,
         float(_argb >> 24) / 255.0f);
}

void sendVector(program_c& _p, uniform_slot_e _slot, const color_value_c& _c) { send4f(_p, _slot, _c.r, _c.g, _c.b, _c.a); }

void send4fv(program_c& _p, uniform_slot_e _slot, const float* _v, GLsizei _count) {
  GLint l = _p.slots[_slot];
  if (l >= 0 && differs(_p, _slot, _v, size_t(_count) * 4)) glUniform4fv(l, _count, _v);
}

// Sends the registers of a constant array that differ from those last sent (one call over the
// range from the first to the last that differs), all of them the first time. Registers past the
// array's active size are read by no shader and not sent.
void sendRegisters(program_c& _p, uniform_slot_e _slot, const float* _registers, GLint _count) {
  GLint l = _p.slots[_slot];
  if (l < 0) return;
  const GLint count = std::min(_count, _p.slotSizes[_slot]);
  if (count <= 0) return;
  program_c::sent_c& sent = _p.sent[_slot];
  const size_t floats = size_t(count) * 4;
  // With no usable record there is nothing to compare against, so the whole active range is sent
  // and becomes the record.
  if (!sent.known || sent.values.size() != floats) {
    sent.values.assign(_registers, _registers + floats);
    sent.known = true;
    glUniform4fv(l, count, _registers);
    return;
  }
  // Narrows the range from both ends. If of 256 registers only 5 and 9 differ, first is 5 and last
  // is 9, and five registers go out in one call, the equal ones between them included. The second
  // loop needs no bound, because it stops at first at the latest.
  GLint first = 0, last = count - 1;
  while (first < count && std::memcmp(&sent.values[size_t(first) * 4], _registers + size_t(first) * 4, 16) == 0) ++first;
  if (first == count) return;
  while (std::memcmp(&sent.values[size_t(last) * 4], _registers + size_t(last) * 4, 16) == 0) --last;
  // Only the changed range is copied into the record; outside it the record already equals the
  // registers.
  std::memcpy(&sent.values[size_t(first) * 4], _registers + size_t(first) * 4, size_t(last - first + 1) * 16);
  glUniform4fv(l + first, last - first + 1, _registers + size_t(first) * 4);
}

// Uploads the values the generated and own shaders read from the device state, those that
// changed for this program.
void uploadUniforms(device_state_c& _s, program_c& _p) {
  // _p must be the current program, since the glUniform calls write to whichever program is in
  // use. prepareDraw ensures this and calls here only when the state's serial has moved on since
  // the program's last upload.
  const uint32_t* rs = _s.renderStates.data();
  const viewport_c& v = _s.viewport;
  // The size of one pixel as a fraction of the viewport: 800 by 600 gives 0.00125 and about
  // 0.00167.
  send4f(_p, U_PIXEL_ADJUST, 1.0f / float(v.Width), 1.0f / float(v.Height), 0.0f, 0.0f);
  send4f(_p, U_VIEWPORT_RECT, float(v.X), float(v.Y), float(v.Width), float(v.Height));
  if (_p.slots[U_POINT_SIZE] >= 0) {
    // The instancing probe stores a four-character code in the point size: not a size.
    float size = rs[RS_POINTSIZE] == FMT_INST ? 1.0f : asFloat(rs[RS_POINTSIZE]);
    float largest = std::min(asFloat(rs[RS_POINTSIZE_MAX]), _s.caps.MaxPointSize);
    // The upper limit is applied before the lower, so RS_POINTSIZE_MIN wins if the two conflict.
    // An infinite or NaN size becomes 1, and the send below never goes under 1: size 100 with a
    // maximum of 64 gives 64, and size 0.25 with a minimum of 0 gives 1.
    size = std::isfinite(size) ? std::max(asFloat(rs[RS_POINTSIZE_MIN]), std::min(size, largest)) : 1.0f;
    send1f(_p, U_POINT_SIZE, std::max(size, 1.0f));
  }
  send1f(_p, U_ALPHA_REF, float(rs[RS_ALPHAREF] & 0xFF));
  sendColour(_p, U_FOG_COLOR, rs[RS_FOGCOLOR]);
  sendColour(_p, U_TFACTOR, rs[RS_TEXTUREFACTOR]);
  sendColour(_p, U_GLOBAL_AMBIENT, rs[RS_AMBIENT]);
  send4f(_p, U_FOG, asFloat(rs[RS_FOGSTART]), asFloat(rs[RS_FOGEND]), asFloat(rs[RS_FOGDENSITY]), 0.0f);
  GLint l;
  if ((l = _p.slots[U_STAGE_CONSTANT]) >= 0) {
    float constants[8][4];
    for (int i = 0; i < 8; ++i) {
      const uint32_t argb = _s.stageStates[i][TSS_CONSTANT];
      constants[i][0] = float((argb >> 16) & 0xFF) / 255.0f;
      constants[i][1] = float((argb >> 8) & 0xFF) / 255.0f;
      constants[i][2] = float(argb & 0xFF) / 255.0f;
      constants[i][3] = float(argb >> 24) / 255.0f;
    }
    // The record is compared over the active elements only, so a changed constant of a stage the
    // program does not read causes no upload.
    const GLsizei count = std::min<GLsizei>(8, _p.slotSizes[U_STAGE_CONSTANT]);
    if (differs(_p, U_STAGE_CONSTANT, &constants[0][0], size_t(count) * 4)) glUniform4fv(l, count, &constants[0][0]);
  }
  if ((l = _p.slots[U_PROJECTION]) >= 0 && differs(_p, U_PROJECTION, &_s.projection.m[0][0], 16)) {
    // No transpose is asked for: a row-vector matrix stored by rows has the same memory layout as
    // the column-vector matrix stored by columns that the GL expects.
    glUniformMatrix4fv(l, 1, GL_FALSE, &_s.projection.m[0][0]);
  }
  if ((l = _p.slots[U_TEXTURE_MATRIX]) >= 0 && differs(_p, U_TEXTURE_MATRIX, &_s.textureTransforms[0].m[0][0], 8 * 16)) {
    glUniformMatrix4fv(l, 8, GL_FALSE, &_s.textureTransforms[0].m[0][0]);
  }

  if ((l = _p.slots[U_WORLD_VIEW]) >= 0) {
    GLint size = 1;
    uint32_t blend = rs[RS_VERTEXBLEND];
    if (rs[RS_INDEXEDVERTEXBLENDENABLE]) {
      // Indexed blending lets a vertex pick its matrices by index, so the whole palette is sent.
      // Otherwise a vertex uses one matrix more than it has weights, the last weight being
      // implied: VBF_2WEIGHTS sends three matrices.
      size = 64;
    } else if (blend >= VBF_1WEIGHTS && blend <= VBF_3WEIGHTS) {
      size = GLint(blend) + 1;
    }
    matrix_c worldView[64];
    for (GLint i = 0; i < size; ++i) {
      // World and view are joined here, once per upload, so lighting and fog can work on
      // camera-space positions without a second matrix in the shader.
      worldView[i] = multiply(_s.world[size_t(i)], _s.view);
    }
    const bool changed = differs(_p, U_WORLD_VIEW, &worldView[0].m[0][0], size_t(size) * 16);
    if (changed) glUniformMatrix4fv(l, size, GL_FALSE, &worldView[0].m[0][0]);
    // The normal matrix follows from the first world-view matrix alone.
    if ((l = _p.slots[U_NORMAL_MATRIX]) >= 0 && (changed || !_p.sent[U_NORMAL_MATRIX].known)) {
      matrix_c inverse;
      // Normals need the inverse transpose to stay perpendicular under uneven scaling. A
      // world-view matrix that cannot be inverted, such as one that scales an axis to 0, falls
      // back to the identity.
      if (!invert(worldView[0], &inverse)) {
        inverse = matrix_c::identity();
      }
      float n[9];
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) n[i * 3 + j] = inverse.m[i][j];
      }
      // GL_TRUE declares the nine floats to be stored by rows. The shader then multiplies the
      // inverse by a column vector, which equals a row vector times the inverse transpose.
      if (differs(_p, U_NORMAL_MATRIX, n, 9)) glUniformMatrix3fv(l, 1, GL_TRUE, n);
    }
  }

  if (_p.slots[U_CLIP_PLANES] >= 0) {
    float planes[6][4];
    if (_s.vertexShader) {
      // With a vertex shader of the application's own the planes go out as they were set, without
      // the change of space made below.
      std::memcpy(planes, _s.clipPlanes, sizeof planes);
    } else {
      // Planes are given in world space; the generated shader tests camera-space positions.
      matrix_c inverseView;
      if (!invert(_s.view, &inverseView)) inverseView = matrix_c::identity();
      for (int p = 0; p < 6; ++p) {
        for (int j = 0; j < 4; ++j) {
          planes[p][j] = 0.0f;
          // A plane moves by the inverse of the matrix that moves points: P . (v * inverseView) =
          // (inverseView * P) . v, so each coefficient is a row of the inverse times the plane.
          // The signed distances stay the same as in world space.
          for (int k = 0; k < 4; ++k) planes[p][j] += inverseView.m[j][k] * _s.clipPlanes[p][k];
        }
      }
    }
    send4fv(_p, U_CLIP_PLANES, &planes[0][0], 6);
  }

  sendVector(_p, U_MATERIAL_DIFFUSE, _s.material.Diffuse);
  sendVector(_p, U_MATERIAL_AMBIENT, _s.material.Ambient);
  sendVector(_p, U_MATERIAL_SPECULAR, _s.material.Specular);
  sendVector(_p, U_MATERIAL_EMISSIVE, _s.material.Emissive);
  send1f(_p, U_MATERIAL_POWER, _s.material.Power);
  // At most eight lights are used, the same limit as in programKey, so the arrays here match the
  // light count the source was generated for.
  size_t lights = std::min<size_t>(_s.enabledLights.size(), 8);
  if (lights > 0) {
    float diffuse[8][4], specular[8][4], ambient[8][4], position[8][4], direction[8][4], attenuation[8][4], spot[8][4];
    for (size_t i = 0; i < lights; ++i) {
      // at() throws for a missing light, so enabledLights may only name lights that exist in
      // _s.lights.
      const light_c& light = _s.lights.at(_s.enabledLights[i]);
      const matrix_c& m = _s.view;
      auto copyColour = [](float* _d, const color_value_c& _c) {
        _d[0] = _c.r;
        _d[1] = _c.g;
        _d[2] = _c.b;
        _d[3] = _c.a;
      };
      copyColour(diffuse[i], light.Diffuse);
      copyColour(specular[i], light.Specular);
      copyColour(ambient[i], light.Ambient);
      const vector_c& p = light.Position;
      const vector_c& d = light.Direction;
      for (int j = 0; j < 3; ++j) {
        // Lights are given in world space but lit in camera space. The position takes the view's
        // translation from row 3; the direction must not, as it has no place.
        position[i][j] = p.x * m.m[0][j] + p.y * m.m[1][j] + p.z * m.m[2][j] + m.m[3][j];
        direction[i][j] = d.x * m.m[0][j] + d.y * m.m[1][j] + d.z * m.m[2][j];
      }
      position[i][3] = 1.0f;
      float length = std::sqrt(direction[i][0] * direction[i][0] + direction[i][1] * direction[i][1] + direction[i][2] * direction[i][2]);
      // Scaling in the view matrix can change the length, so the direction is normalised after the
      // transform. A zero direction stays zero instead of becoming NaN.
      for (int j = 0; j < 3; ++j) direction[i][j] = length > 0.0f ? direction[i][j] / length : 0.0f;
      direction[i][3] = 0.0f;
      attenuation[i][0] = light.Attenuation0;
      attenuation[i][1] = light.Attenuation1;
      attenuation[i][2] = light.Attenuation2;
      attenuation[i][3] = light.Range;
      // Theta and Phi are full cone angles, so the cosine is taken of half of each. The shader can
      // compare it with the cosine of the angle to the light's axis and needs no arc cosine: a Phi
      // of 90 degrees gives about 0.707.
      spot[i][0] = std::cos(light.Theta * 0.5f);
      spot[i][1] = std::cos(light.Phi * 0.5f);
      spot[i][2] = light.Falloff;
      spot[i][3] = 0.0f;
    }
    GLsizei n = GLsizei(lights);
    send4fv(_p, U_LIGHT_DIFFUSE, &diffuse[0][0], n);
    send4fv(_p, U_LIGHT_SPECULAR, &specular[0][0], n);
    send4fv(_p, U_LIGHT_AMBIENT, &ambient[0][0], n);
    send4fv(_p, U_LIGHT_POSITION, &position[0][0], n);
    send4fv(_p, U_LIGHT_DIRECTION, &direction[0][0], n);
    send4fv(_p, U_LIGHT_ATTENUATION, &attenuation[0][0], n);
    send4fv(_p, U_LIGHT_SPOT, &spot[0][0], n);
  }
}

// Every state the generated sources depend on, packed: equal keys give equal sources.
// Built into the device's scratch (_s.keyWords, then _s.keyBytes), which keeps its storage.
// The first two words are the ids of the vertex and the pixel shader text (0: none), which
// keyShaderId reads.
const std::string& programKey(device_state_c& _s, const std::vector<vertex_element_c>& _elements) {
  // The number of words varies with the state, but words that were pushed earlier decide which
  // ones follow, so two different states cannot run together into one key. A state that begins to
  // influence a generated source has to be added here, or draws will reuse a program built for
  // another value.
  std::vector<uint32_t>& k = _s.keyWords;
  k.clear();
  const uint32_t* rs = _s.renderStates.data();
  k.push_back(_s.vertexShader ? _s.vertexShader->getId() : 0);
  k.push_back(_s.pixelShader ? _s.pixelShader->getId() : 0);
  for (render_state_e r : {RS_SHADEMODE, RS_CLIPPING, RS_CLIPPLANEENABLE, RS_SPECULARENABLE}) {
    k.push_back(rs[r]);
  }
  // The alpha test and the fog formula as the sources see them: a compare function or a fog mode
  // left set while its test or the fog is off changes no source, and must not build the same
  // program again (a text drawn with the alpha test left its function set for every draw after
  // it, and programs were built anew in the middle of a frame).
  k.push_back(alphaCompareOf(_s));
  const bool fog = rs[RS_FOGENABLE] != 0;
  for (render_state_e r : {RS_FOGENABLE, RS_FOGTABLEMODE, RS_FOGVERTEXMODE, RS_RANGEFOGENABLE}) {
    k.push_back(fog ? rs[r] : 0);
  }
  if (!_s.vertexShader) {
    for (render_state_e r : {RS_LIGHTING, RS_LOCALVIEWER, RS_NORMALIZENORMALS, RS_COLORVERTEX, RS_DIFFUSEMATERIALSOURCE, RS_SPECULARMATERIALSOURCE,
                             RS_AMBIENTMATERIALSOURCE, RS_EMISSIVEMATERIALSOURCE, RS_VERTEXBLEND, RS_INDEXEDVERTEXBLENDENABLE}) {
      k.push_back(rs[r]);
    }
    size_t lights = std::min<size_t>(_s.enabledLights.size(), 8);
    k.push_back(uint32_t(lights));
    for (size_t i = 0; i < lights; ++i) {
      // Only the light's type shapes the source. Colours, positions and ranges are uniforms, so
      // moving a light builds no new program.
      k.push_back(_s.lights.at(_s.enabledLights[i]).Type);
    }
    for (const vertex_element_c& e : _elements) {
      k.push_back(uint32_t(e.usage) | uint32_t(e.usageIndex) << 8 | uint32_t(e.type) << 16);
    }
    // Ends the element list, whose length varies, so that an element cannot be mistaken for the
    // stage words that follow.
    k.push_back(0xFFFFFFFFu);
    for (int i = 0; i < 8; ++i) {
      k.push_back(_s.stageStates[i][TSS_TEXCOORDINDEX]);
      k.push_back(_s.stageStates[i][TSS_TEXTURETRANSFORMFLAGS]);
    }
  }
  if (!_s.pixelShader) {
    for (int i = 0; i < 8; ++i) {
      const auto& t = _s.stageStates[i];
      k.push_back(_s.textures[i] ? uint32_t(_s.textures[i]->GetType()) : 0u);
      for (texture_stage_state_e state : {TSS_COLOROP, TSS_COLORARG0, TSS_COLORARG1, TSS_COLORARG2, TSS_ALPHAOP, TSS_ALPHAARG0, TSS_ALPHAARG1,
                                          TSS_ALPHAARG2, TSS_RESULTARG, TSS_TEXTURETRANSFORMFLAGS}) {
        k.push_back(t[state]);
      }
      // The stages after the first disabled one take no part, so settings left behind in them do
      // not make a new key.
      if (t[TSS_COLOROP] == TOP_DISABLE) {
        break;
      }
    }
  }
  _s.keyBytes.assign(reinterpret_cast<const char*>(k.data()), k.size() * sizeof(uint32_t));
  return _s.keyBytes;
}

// The id of the vertex (_vertex) or pixel shader text a program key was built with; 0 for none.
uint32_t keyShaderId(const std::string& _key, bool _vertex) {
  // Relies on programKey pushing the vertex shader's id first and the pixel shader's second.
  const size_t at = _vertex ? 0 : sizeof(uint32_t);
  uint32_t id = 0;
  if (_key.size() >= at + sizeof id) {
    std::memcpy(&id, _key.data() + at, sizeof id);
  }
  return id;
}

GLenum primitiveMode(primitive_e _type) {
  switch (_type) {
    case PT_POINTLIST: return GL_POINTS;
    case PT_LINELIST: return GL_LINES;
    case PT_LINESTRIP: return GL_LINE_STRIP;
    case PT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case PT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// The vertices or indices needed for a primitive count: 4 triangles take 12 as a list but 6 as a
// strip or fan. An unknown type gives 0, which the draw methods refuse.
uint32_t vertexCountOf(primitive_e _type, uint32_t _primitives) {
  switch (_type) {
    case PT_POINTLIST: return _primitives;
    case PT_LINELIST: return _primitives * 2;
    case PT_LINESTRIP: return _primitives + 1;
    case PT_TRIANGLESTRIP:
    case PT_TRIANGLEFAN: return _primitives + 2;
    case PT_TRIANGLELIST: return _primitives * 3;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Draw set-up

bool device_c::prepareDraw(bool _userVertices, uint32_t _userStride, int64_t _first, uint32_t _count, uint32_t _instances) {
  // Brings the GL to the device's state for one draw; false means that the draw must not be
  // issued. _first and _count give the range of vertices read and serve the bounds check on
  // buffers, and _instances does the same for per-instance streams. With _userVertices, stream 0
  // is read from upVertexBuffer with _userStride, and its range is not checked here.
  device_state_c& s = *state;
  const std::vector<vertex_element_c>* elements = nullptr;
  if (s.declaration) {
    elements = &s.declaration->getElements();
  } else if (s.fvf) {
    elements = &s.fvfDeclarations[s.fvf];
  } else {
    return false;
  }
  if (s.programDirty || !s.currentProgram) {
    const std::string& key = programKey(s, *elements);
    auto found = s.programs.find(key);
    if (found == s.programs.end()) {
      // A failed link is stored too, as a null program under its key. Later draws in the same
      // state find it and fail at once instead of compiling the same sources again.
      found = s.programs.emplace(key, link(vertexSource(s, *elements), pixelSource(s))).first;
      s.usedProgram = 0;  // linking made the new program current
    }
    s.currentProgram = found->second.get();
    s.programDirty = false;
    if (!s.currentProgram) {
      return false;
    }
  }
  program_c& p = *s.currentProgram;
  if (s.usedProgram != p.name) {
    glUseProgram(p.name);
    s.usedProgram = p.name;
  }
  // Each program remembers the serial of its last upload, because uniform values belong to the
  // program. Switching between two programs with unchanged state therefore sends nothing.
  if (p.uploadedSerial != s.serial) {
    uploadUniforms(s, p);
    p.uploadedSerial = s.serial;
  }
  if (s.vertexShader && p.vsConstSerial != s.vsConstSerial) {
    // The register counts here and for the pixel constants match the arrays c[256] and pc[32] that
    // checkShader declares. The constants have serials of their own, so changing one does not run
    // uploadUniforms again.
    sendRegisters(p, U_VS_CONSTANTS, s.vsConstants.data(), 256);
    p.vsConstSerial = s.vsConstSerial;
  }
  if (s.pixelShader && p.psConstSerial != s.psConstSerial) {
    sendRegisters(p, U_PS_CONSTANTS, s.psConstants.data(), 32);
    p.psConstSerial = s.psConstSerial;
  }

  applyTargets();
  applyRasterState();
  applySamplers();

  // Attributes: every input of the program from its element, or a constant default. What the
  // vertex array already holds is not set again.
  glBindVertexArray(s.vertexArray);
  for (const program_c::attribute_c& a : p.attributes) {
    const vertex_element_c* element = nullptr;
    for (const vertex_element_c& e : *elements) {
      if (e.usage == a.usage && e.usageIndex == a.index) {
        element = &e;
        break;
      }
    }
    GLuint location = GLuint(a.location);
    attribute_binding_c scratch;  // locations past the shadowed ones are always set
    attribute_binding_c& b = location < shadowedAttributes ? s.attributeBindings[location] : scratch;
    const stream_c* stream = element ? &s.streams[element->stream] : nullptr;
    bool fromUser = element && _userVertices && element->stream == 0;
    // An input missing from the layout, or whose stream has no buffer, reads a constant instead,
    // so the draw still goes ahead.
    if (!element || (!fromUser && !stream->buffer)) {
      if (!b.known || b.enabled) {
        glDisableVertexAttribArray(location);
        b.enabled = false;
      }
      // The defaults are opaque white for colour 0, all zeros for the other colours, and (0, 0, 0,
      // 1) for the rest. A mesh without vertex colours thus keeps its texture colours when they
      // are multiplied.
      float c = a.usage == DECLUSAGE_COLOR ? (a.index == 0 ? 1.0f : 0.0f) : 0.0f;
      const float value[4] = {c, c, c, a.usage == DECLUSAGE_COLOR ? c : 1.0f};
      if (!b.valueKnown || std::memcmp(b.value, value, sizeof value) != 0) {
        glVertexAttrib4f(location, value[0], value[1], value[2], value[3]);
        std::memcpy(b.value, value, sizeof value);
        b.valueKnown = true;
      }
      continue;
    }
    gl_attribute_format_c f = attributeFormat(element->type);
    uint32_t stride = fromUser ? _userStride : stream->stride;
    // For user memory the data starts at byte 0 of upVertexBuffer, so the stream's own offset does
    // not count.
    uintptr_t offset = (fromUser ? 0 : stream->offset) + element->offset;
    bool perInstance = !fromUser && (stream->frequency & STREAMSOURCE_INSTANCEDATA) != 0;
    if (!fromUser) {
      // Reading past the end of a buffer is refused rather than left to the driver.
      int64_t first = perInstance ? 0 : _first, count = perInstance ? _instances : _count;
      // The last element read needs only its own bytes, not a full stride. With offset 12, stride
      // 24, 4 vertices from 0 and a two-float element, the end is 12 + 3 * 24 + 8 = 92, so a
      // buffer of 92 bytes is enough.
      int64_t end = int64_t(offset) + (first + count - 1) * int64_t(stride) + elementBytes(element->type);
      if (first < 0 || (count > 0 && end > int64_t(stream->buffer->getSize()))) {
        return false;
      }
    }
    const GLuint buffer = fromUser ? s.upVertexBuffer : stream->buffer->getName();
    if (!b.known || b.buffer != buffer || b.size != f.size || b.type != f.type || b.normalised != f.normalised ||
        b.stride != GLsizei(stride) || b.offset != offset) {
      // glVertexAttribPointer stores the buffer bound to GL_ARRAY_BUFFER at the time of the call,
      // so the bind has to come first.
      glBindBuffer(GL_ARRAY_BUFFER, buffer);
      glVertexAttribPointer(location, f.size, f.type, f.normalised, GLsizei(stride), reinterpret_cast<const void*>(offset));
      b.buffer = buffer;
      b.size = f.size;
      b.type = f.type;
      b.normalised = f.normalised;
      b.stride = GLsizei(stride);
      b.offset = offset;
    }
    if (!b.known || !b.enabled) {
      glEnableVertexAttribArray(location);
      b.enabled = true;
      b.valueKnown = false;  // drawing from an array may leave the current value undefined
    }
    const GLuint divisor = perInstance ? 1 : 0;
    if (!b.known || b.divisor != divisor) {
      // A divisor of 1 advances the attribute once per instance, and 0 once per vertex.
      glVertexAttribDivisor(location, divisor);
      b.divisor = divisor;
    }
    // Set last, because the tests above read it: an entry that is not known has its pointer,
    // enable flag and divisor all set anew.
    b.known = true;
  }
  return true;
}

// Drops the programs built with the given vertex or pixel shader text, found by the id in their
// keys. An _id of 0 would match the programs that have no such shader of their own, so callers
// should pass a real id.
void forgetProgramsOf(device_state_c& _s, bool _vertex, uint32_t _id) {
  for (auto i = _s.programs.begin(); i != _s.programs.end();) {
    if (keyShaderId(i->first, _vertex) != _id) {
      ++i;
      continue;
    }
    const program_c* p = i->second.get();
    if (p == _s.currentProgram) {
      // The program is about to be destroyed, so the plain pointer to it must go first. The dirty
      // flag makes the next draw look up or link another.
      _s.currentProgram = nullptr;
      _s.programDirty = true;
    }
    if (p && p->name == _s.usedProgram) {
      // A program in use is only flagged by its deletion: the GL frees it once none is current.
      glUseProgram(0);
      _s.usedProgram = 0;
    }
    // erase returns the following iterator, which is why the loop advances i only for the entries
    // it keeps.
    i = _s.programs.erase(i);
  }
}

// Returns every shadowed attribute to its initial entry, so the next draws set them afresh.
void forgetAttributeBindings(device_state_c& _state) {
  for (attribute_binding_c& b : _state.attributeBindings) {
    b = attribute_binding_c{};
  }
}

// Needed when a buffer goes away: the GL may give its name to a new buffer, and an entry with
// equal name and layout would then wrongly pass as already set. The recorded constant value does
// not depend on the buffer and is kept.
void forgetAttributeBindings(device_state_c& _state, GLuint _buffer) {
  for (attribute_binding_c& b : _state.attributeBindings) {
    if (b.known && b.buffer == _buffer) {
      b.known = false;
    }
  }
}

// Flushes the queued commands once the oldest has waited for submitAfter or enough primitives have
// gathered, so the GPU can start before the frame ends. A negative submitAfter turns this off, 0
// flushes after each draw, and a submitPrimitives of 0 leaves only the time limit.
void device_c::afterDraw(uint64_t _primitives) {
  device_state_c& s = *state;
  if (s.submitAfter.count() < 0) {
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  // The clock starts with the first draw after a hand-over, so time without drawing does not
  // count.
  if (!s.drawingQueued) {
    s.drawingQueued = true;
    s.queuedSince = now;
  }
  s.queuedPrimitives += _primitives;
  if (now - s.queuedSince >= s.submitAfter || (s.submitPrimitives != 0 && s.queuedPrimitives >= s.submitPrimitives)) {
    glFlush();
    forgetHandOver(s);
    ++s.earlySubmissions;
  }
}

// Starts a new batch. queuedSince needs no reset, as afterDraw sets it again once drawingQueued is
// false.
void forgetHandOver(device_state_c& _s) {
  _s.drawingQueued = false;
  _s.queuedPrimitives = 0;
}

uint32_t device_c::instanceCount() const {
  uint32_t f = state->streams[0].frequency;
  if (f & STREAMSOURCE_INDEXEDDATA) {
    // The low 30 bits hold the instance count and the two above them the flags. A count of 0 is
    // taken as 1, so an indexed draw is never issued with no instances.
    uint32_t n = f & 0x3FFFFFFFu;
    return n ? n : 1;
  }
  return 1;
}

result_e device_c::DrawPrimitive(primitive_e _type, uint32_t _startVertex, uint32_t _primitiveCount) {
  device_state_c& s = *state;
  uint32_t count = vertexCountOf(_type, _primitiveCount);
  if (count == 0) {
    return ERR_INVALIDCALL;
  }
  // While the device is in a loss phase, a valid call reports success without drawing. Wrong
  // arguments are still refused, because that check comes first.
  if (s.lossPhase != 0) {
    return OK;
  }
  if (!prepareDraw(false, 0, _startVertex, count, 1)) {
    return ERR_INVALIDCALL;
  }
  glDrawArrays(primitiveMode(_type), GLint(_startVertex), GLsizei(count));
  afterDraw(_primitiveCount);
  return OK;
}

result_e device_c::DrawIndexedPrimitive(primitive_e _type, int32_t _baseVertex, uint32_t _minIndex, uint32_t _vertexCount, uint32_t _startIndex,
                                        uint32_t _primitiveCount) {
  device_state_c& s = *state;
  uint32_t count = vertexCountOf(_type, _primitiveCount);
  if (count == 0 || !s.indices) {
    return ERR_INVALIDCALL;
  }
  uint32_t indexSize = s.indices->getFormat() == FMT_INDEX32 ? 4 : 2;
  if (uint64_t(_startIndex + count) * indexSize > s.indices->getSize()) {
    return ERR_INVALIDCALL;
  }
  if (s.lossPhase != 0) {
    return OK;
  }
  // Indices are relative to _baseVertex, so the lowest vertex read is _baseVertex + _minIndex:
  // base 100 with minimum 4 checks from vertex 104. The sum is made in 64 bits and may be
  // negative, which prepareDraw refuses for elements read from a buffer.
  if (!prepareDraw(false, 0, int64_t(_baseVertex) + _minIndex, _vertexCount, instanceCount())) {
    return ERR_INVALIDCALL;
  }
  // The element buffer binding belongs to the vertex array object, so it must follow prepareDraw,
  // which binds that object.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.indices->getName());
  glDrawElementsInstancedBaseVertex(primitiveMode(_type), GLsizei(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                                    reinterpret_cast<const void*>(uintptr_t(_startIndex) * indexSize), GLsizei(instanceCount()),
                                    _baseVertex);
  afterDraw(uint64_t(_primitiveCount) * instanceCount());
  return OK;
}

result_e device_c::DrawPrimitiveUP(primitive_e _type, uint32_t _primitiveCount, const void* _vertices, uint32_t _stride) {
  device_state_c& s = *state;
  uint32_t count = vertexCountOf(_type, _primitiveCount);
  if (count == 0 || !_vertices || _stride == 0) {
    return ERR_INVALIDCALL;
  }
  // As with the classic device, stream 0 is unset after a draw from user memory.
  s.streams[0] = stream_c{};
  if (s.lossPhase != 0) {
    return OK;
  }
  glBindBuffer(GL_ARRAY_BUFFER, s.upVertexBuffer);
  // The buffer keeps its name while its storage is replaced, so attribute pointers already set to
  // it stay valid for the next user draw with the same layout.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count) * _stride, _vertices, GL_STREAM_DRAW);
  if (!prepareDraw(true, _stride, 0, count, 1)) {
    return ERR_INVALIDCALL;
  }
  glDrawArrays(primitiveMode(_type), 0, GLsizei(count));
  afterDraw(_primitiveCount);
  return OK;
}

result_e device_c::DrawIndexedPrimitiveUP(primitive_e _type, uint32_t _minIndex, uint32_t _vertexCount, uint32_t _primitiveCount,
                                          const void* _indices, format_e _indexFormat, const void* _vertices, uint32_t _stride) {
  device_state_c& s = *state;
  uint32_t count = vertexCountOf(_type, _primitiveCount);
  if (count == 0 || !_vertices || !_indices || _stride == 0 || (_indexFormat != FMT_INDEX16 && _indexFormat != FMT_INDEX32)) {
    return ERR_INVALIDCALL;
  }
  s.streams[0] = stream_c{};
  // The index buffer is unset along with stream 0, so a later DrawIndexedPrimitive fails until
  // indices are set again.
  s.indices.reset();
  if (s.lossPhase != 0) {
    return OK;
  }
  uint32_t indexSize = _indexFormat == FMT_INDEX32 ? 4 : 2;
  glBindBuffer(GL_ARRAY_BUFFER, s.upVertexBuffer);
  // The indices count from the start of _vertices, so the vertices before _minIndex are uploaded
  // too and the indices can be used unchanged. Minimum 10 with 4 vertices of 24 bytes uploads 14 *
  // 24 = 336 bytes.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(_minIndex + _vertexCount) * _stride, _vertices, GL_STREAM_DRAW);
  if (!prepareDraw(true, _stride, _minIndex, _vertexCount, 1)) {
    return ERR_INVALIDCALL;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, s.upIndexBuffer);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(count) * indexSize, _indices, GL_STREAM_DRAW);
  // The null pointer is an offset of 0 into the element buffer just filled, not an address in
  // memory.
  glDrawElements(primitiveMode(_type), GLsizei(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
  afterDraw(_primitiveCount);
  return OK;
}

// ---------------------------------------------------------------------------------------------
// Shaders of our own

namespace {

// Checks that a shader of our own compiles in the layer's frame, with the fixed-function other
// half, so that errors surface at creation.
bool checkShader(device_state_c& _s, bool _vertex, const std::string& _body) {
  std::string wrapped;
  if (_vertex) {
    wrapped = "#version 330 core\nin vec4 a_position, a_blendweight, a_blendindices, a_normal, a_psize, a_color0, a_color1, "
              "a_texcoord0, a_texcoord1, a_texcoord2, a_texcoord3, a_texcoord4, a_texcoord5, a_texcoord6, a_texcoord7, "
              "a_tangent, a_binormal;\nuniform vec4 c[256];\nvec4 oPos, oD0, oD1, oT0, oT1, oT2, oT3, oT4, oT5, oT6, oT7; "
              "float oFog;\n#line 1\n" +
              _body + "\nvoid main() { vs_main(); gl_Position = oPos; }\n";
  } else {
    wrapped = "#version 330 core\nin vec4 v_D0, v_D1, v_T0, v_T1, v_T2, v_T3, v_T4, v_T5, v_T6, v_T7;\nin float v_Fog;\n"
              "uniform vec4 pc[32];\nout vec4 fragColour;\nvec4 oC0;\n#line 1\n" +
              _body + "\nvoid main() { ps_main(); fragColour = oC0; }\n";
  }
  GLuint s = compile(_vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER, wrapped);
  // Only the compile result matters here, so the shader is dropped at once; prepareDraw links the
  // real program when it is first needed.
  glDeleteShader(s);
  return s != 0;
}

}  // namespace

// A text of a shader alive has compiled already.
result_e device_c::CreateVertexShader(const char* _source, std::shared_ptr<vertex_shader_c>* _shader) {
  // The null checks stand first, because the lookup builds a key from _source. A text already in
  // vertexTexts skips the compile, and on failure _shader keeps what it held.
  if (!_source || !_shader || (!state->vertexTexts.count(_source) && !checkShader(*state, true, _source))) {
    return ERR_INVALIDCALL;
  }
  _shader->reset(new vertex_shader_c(this, _source));
  return OK;
}

result_e device_c::CreatePixelShader(const char* _source, std::shared_ptr<pixel_shader_c>* _shader) {
  // Works as for vertex shaders, with the pixel texts and the pixel frame of checkShader.
  if (!_source || !_shader || (!state->pixelTexts.count(_source) && !checkShader(*state, false, _source))) {
    return ERR_INVALIDCALL;
  }
  _shader->reset(new pixel_shader_c(this, _source));
  return OK;
}

}  // namespace d3d9
