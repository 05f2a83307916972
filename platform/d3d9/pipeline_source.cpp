// GLSL for the current state: the fixed-function pipeline generated from the states, or the
// shaders of our own wrapped in the layer's inputs, outputs and conventions.
#include <sstream>

#include "platform/d3d9/device_state.h"

namespace d3d9 {

namespace {

// What the vertex declaration supplies, reduced to the facts that change the generated shader. The
// writers below consult it to replace a missing input with a constant.
struct input_set_c {
  bool position = false, positionT = false, normal = false, color0 = false, color1 = false;
  // Zero when the declaration has no weights; fixedVertexSource then emits 0.0 for each explicit
  // weight.
  int weights = 0;  // components of the blend weights
  bool blendIndices = false;
  // Components per coordinate set, where 0 means that the set is absent.
  int texcoordSize[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The result lies between 1 and 4, which writeTexcoords relies on when it uses the size as a table
// index. Types not listed, such as packed colours, count as four components.
int componentsOf(uint8_t _type) {
  switch (_type) {
    case DECLTYPE_FLOAT1: return 1;
    case DECLTYPE_FLOAT2:
    case DECLTYPE_SHORT2:
    case DECLTYPE_SHORT2N:
    case DECLTYPE_USHORT2N: return 2;
    case DECLTYPE_FLOAT3: return 3;
    default: return 4;
  }
}

// Collects the elements in one pass, in any order. Position and normal count only with usage index
// 0, so further sets of them do not switch on the standard inputs. If a texture coordinate set
// appears twice, the size of the later element wins.
input_set_c inputsOf(const std::vector<vertex_element_c>& _elements) {
  input_set_c in;
  for (const vertex_element_c& e : _elements) {
    switch (e.usage) {
      case DECLUSAGE_POSITION: in.position = in.position || e.usageIndex == 0; break;
      case DECLUSAGE_POSITIONT: in.positionT = true; break;
      case DECLUSAGE_NORMAL: in.normal = in.normal || e.usageIndex == 0; break;
      case DECLUSAGE_COLOR:
        if (e.usageIndex == 0) in.color0 = true;
        if (e.usageIndex == 1) in.color1 = true;
        break;
      case DECLUSAGE_BLENDWEIGHT: in.weights = componentsOf(e.type); break;
      case DECLUSAGE_BLENDINDICES: in.blendIndices = true; break;
      case DECLUSAGE_TEXCOORD:
        // Keeps the index inside texcoordSize; sets from 8 upwards are ignored.
        if (e.usageIndex < 8) in.texcoordSize[e.usageIndex] = componentsOf(e.type);
        break;
      default: break;
    }
  }
  return in;
}

bool flatShading(const device_state_c& _s) {
  return _s.renderStates[RS_SHADEMODE] == SHADE_FLAT;
}

// One bit for each of the six user clip planes, or 0 when clipping is off as a whole. A state
// value of 0x5 selects planes 0 and 2.
uint32_t clipMask(const device_state_c& _s) {
  return _s.renderStates[RS_CLIPPING] ? (_s.renderStates[RS_CLIPPLANEENABLE] & 0x3F) : 0;
}

// The interface between both stages, the same for generated and own shaders.
void declareVaryings(std::ostringstream& _o, const device_state_c& _s, const char* _direction) {
  // Only the two colours become flat; texture coordinates and fog are interpolated in either shade
  // mode. The qualifier is written for both stages from the same state because mismatched
  // interpolation can make the program fail to link.
  const char* interp = flatShading(_s) ? "flat " : "";
  _o << interp << _direction << " vec4 v_D0;\n" << interp << _direction << " vec4 v_D1;\n";
  for (int i = 0; i < 8; ++i) {
    _o << _direction << " vec4 v_T" << i << ";\n";
  }
  _o << _direction << " float v_Fog;\n";
}

// Clip space of the classic device to OpenGL's: pixel centres on integers (half a pixel right
// and down), rows counted from the top of the target, depth 0..w.
const char* const toGLClip =
    "uniform vec4 u_pixelAdjust;\n"
    "uniform float u_pointSize;\n"
    "vec4 toGLClip(vec4 p) {\n"
    "  return vec4(p.x + p.w * u_pixelAdjust.x, -p.y + p.w * u_pixelAdjust.y, 2.0 * p.z - p.w, p.w);\n"
    "}\n";

// Emits a distance only for planes in the mask. OpenGL leaves an enabled clip distance undefined
// when the shader does not write it, so the enabled planes must agree with clipMask. The position
// and the plane uniforms must be in the same space: the fixed pipeline passes the camera-space
// position, own shaders their clip-space output.
void writeClipDistances(std::ostringstream& _o, uint32_t _mask, const char* _position) {
  for (int i = 0; i < 6; ++i) {
    if (_mask & (1u << i)) {
      _o << "  gl_ClipDistance[" << i << "] = dot(" << _position << ", u_clipPlanes[" << i << "]);\n";
    }
  }
}

// Inputs declared by both the generated and the own vertex shaders. All are vec4, since OpenGL
// fills absent y and z with 0 and absent w with 1; a three-component position thus gets the w of 1
// that matrix translation needs.
const char* const attributeNames[] = {"a_position", "a_blendweight", "a_blendindices", "a_normal", "a_psize", "a_color0", "a_color1",
                                      "a_texcoord0", "a_texcoord1", "a_texcoord2", "a_texcoord3", "a_texcoord4", "a_texcoord5",
                                      "a_texcoord6", "a_texcoord7", "a_tangent", "a_binormal"};

// ---------------------------------------------------------------------------------------------
// Fixed-function vertex stage

std::string materialSource(const device_state_c& _s, const input_set_c& _in, render_state_e _state, const char* _material) {
  // A vertex colour is used only if the state asks for it and the declaration has it. Otherwise
  // the material uniform is used, so the shader does not read a missing attribute.
  if (_s.renderStates[RS_COLORVERTEX]) {
    uint32_t source = _s.renderStates[_state];
    if (source == MCS_COLOR1 && _in.color0) return "a_color0";
    if (source == MCS_COLOR2 && _in.color1) return "a_color1";
  }
  return _material;
}

// Emits code that reads camPos and N and assigns oD0 and oD1, so it must follow their declarations
// in main. The number and types of the lights are written into the source, while their colours and
// positions stay uniforms; changing a type or the number of enabled lights therefore calls for new
// source.
void writeLighting(std::ostringstream& _o, const device_state_c& _s, const input_set_c& _in) {
  _o << "  vec4 mDiffuse = " << materialSource(_s, _in, RS_DIFFUSEMATERIALSOURCE, "u_materialDiffuse") << ";\n";
  _o << "  vec4 mAmbient = " << materialSource(_s, _in, RS_AMBIENTMATERIALSOURCE, "u_materialAmbient") << ";\n";
  _o << "  vec4 mSpecular = " << materialSource(_s, _in, RS_SPECULARMATERIALSOURCE, "u_materialSpecular") << ";\n";
  _o << "  vec4 mEmissive = " << materialSource(_s, _in, RS_EMISSIVEMATERIALSOURCE, "u_materialEmissive") << ";\n";
  _o << "  vec3 ambient = u_globalAmbient.rgb, diffuse = vec3(0.0), specular = vec3(0.0);\n";
  bool withSpecular = _s.renderStates[RS_SPECULARENABLE] != 0;
  _o << "  vec3 toEye = " << (_s.renderStates[RS_LOCALVIEWER] ? "-normalize(camPos.xyz)" : "vec3(0.0, 0.0, -1.0)") << ";\n";
  // The light uniforms are arrays of eight, so further enabled lights are dropped.
  size_t count = std::min<size_t>(_s.enabledLights.size(), 8);
  for (size_t i = 0; i < count; ++i) {
    // Uniform slot i belongs to the i-th enabled light, not to light number i. The call to at()
    // throws if an enabled index has no light entry.
    uint32_t type = _s.lights.at(_s.enabledLights[i]).Type;
    // Each light gets its own GLSL scope, which lets L, att and the other names be declared again
    // for the next one.
    _o << "  {\n    vec3 L; float att = 1.0;\n";
    if (type == LIGHT_DIRECTIONAL) {
      _o << "    L = -u_lightDirection[" << i << "].xyz;\n";
    } else {
      // The guards avoid division by zero when the vertex sits on the light or all factors are 0.
      // Beyond the range in a.w the light adds nothing. With factors (1, 0.5, 0) and a distance of
      // 2, att is 1 / (1 + 1) = 0.5.
      _o << "    vec3 d = u_lightPosition[" << i << "].xyz - camPos.xyz;\n"
         << "    float dist = length(d);\n"
         << "    L = dist > 0.0 ? d / dist : vec3(0.0);\n"
         << "    vec4 a = u_lightAttenuation[" << i << "];\n"
         << "    att = dist > a.w ? 0.0 : 1.0 / max(a.x + a.y * dist + a.z * dist * dist, 1e-20);\n";
      // Here spot.x and spot.y are the cosines of the inner and outer cone, and spot.z is the
      // falloff exponent. With (0.9, 0.7, 1) and rho = 0.8 the cone factor is 0.1 / 0.2 = 0.5.
      if (type == LIGHT_SPOT) {
        _o << "    vec4 spot = u_lightSpot[" << i << "];\n"
           << "    float rho = dot(-L, u_lightDirection[" << i << "].xyz);\n"
           << "    float cone = rho > spot.x ? 1.0 : (rho <= spot.y ? 0.0 : pow(max((rho - spot.y) / max(spot.x - spot.y, 1e-20), 0.0), spot.z));\n"
           << "    att *= cone;\n";
      }
    }
    // The ambient share is added outside the NdotL test, so a light also reaches surfaces facing
    // away from it, while diffuse and specular need NdotL above 0.
    _o << "    ambient += u_lightAmbient[" << i << "].rgb * att;\n"
       << "    float NdotL = dot(N, L);\n"
       << "    if (NdotL > 0.0) {\n"
       << "      diffuse += u_lightDiffuse[" << i << "].rgb * NdotL * att;\n";
    if (withSpecular) {
      _o << "      vec3 H = normalize(L + toEye);\n"
         << "      float NdotH = max(dot(N, H), 0.0);\n"
         << "      if (NdotH > 0.0) specular += u_lightSpecular[" << i << "].rgb * pow(NdotH, u_materialPower) * att;\n";
    }
    // Closes both the NdotL test and the scope of this light.
    _o << "    }\n  }\n";
  }
  // Lighting changes only the colour channels; alpha comes straight from the diffuse and specular
  // material sources.
  _o << "  oD0 = clamp(vec4(mEmissive.rgb + mAmbient.rgb * ambient + mDiffuse.rgb * diffuse, mDiffuse.a), 0.0, 1.0);\n";
  _o << "  oD1 = clamp(vec4(mSpecular.rgb * specular, mSpecular.a), 0.0, 1.0);\n";
}

// Leaves in oFog the share of the pixel's own colour that survives: 1 means no fog and 0 means fog
// colour only. writeOutput uses it as the mix factor.
void writeFog(std::ostringstream& _o, const device_state_c& _s, const input_set_c& _in) {
  const uint32_t* rs = _s.renderStates.data();
  if (!rs[RS_FOGENABLE]) {
    _o << "  oFog = 1.0;\n";
    return;
  }
  // Table fog takes precedence over vertex fog when both are set. Either way the formula is
  // evaluated per vertex here and the factor is interpolated.
  uint32_t mode = rs[RS_FOGTABLEMODE] != FOG_NONE ? rs[RS_FOGTABLEMODE] : rs[RS_FOGVERTEXMODE];
  if (mode == FOG_NONE || _in.positionT) {
    // Without a fog formula the factor comes with the vertex, in the specular alpha.
    _o << "  oFog = " << (_in.color1 ? "a_color1.a" : "1.0") << ";\n";
    return;
  }
  // Radial distance applies only to vertex fog; with a table mode the distance is the camera-space
  // depth.
  bool range = rs[RS_RANGEFOGENABLE] && rs[RS_FOGTABLEMODE] == FOG_NONE;
  _o << "  float fogDistance = " << (range ? "length(camPos.xyz)" : "abs(camPos.z)") << ";\n";
  // For linear fog, u_fog.x is where it starts and u_fog.y where it is complete: with 10 and 50, a
  // distance of 20 gives (50 - 20) / 40 = 0.75. The exponential modes use the density in u_fog.z.
  // Linear values leave 0..1 outside that span, hence the clamp afterwards.
  switch (mode) {
    case FOG_LINEAR: _o << "  oFog = (u_fog.y - fogDistance) / (u_fog.y - u_fog.x);\n"; break;
    case FOG_EXP: _o << "  oFog = exp(-u_fog.z * fogDistance);\n"; break;
    default: _o << "  oFog = exp(-(u_fog.z * fogDistance) * (u_fog.z * fogDistance));\n"; break;
  }
  _o << "  oFog = clamp(oFog, 0.0, 1.0);\n";
}

// Assigns oT0 to oT7 for all eight stages, even those without a texture, because main copies every
// one of them to a varying.
void writeTexcoords(std::ostringstream& _o, const device_state_c& _s, const input_set_c& _in) {
  for (int stage = 0; stage < 8; ++stage) {
    uint32_t tci = _s.stageStates[stage][TSS_TEXCOORDINDEX];
    // The low bits choose the coordinate set and the high half the generation mode, so a stage may
    // read a set other than its own number.
    uint32_t set = tci & 7, gen = tci & 0xFFFF0000u;
    uint32_t flags = _s.stageStates[stage][TSS_TEXTURETRANSFORMFLAGS];
    std::string source;
    // Pre-transformed vertices pass their stored coordinates on without generation or texture
    // matrix.
    if (_in.positionT) {
      gen = 0;
      flags = 0;
    }
    if (gen == TSS_TCI_CAMERASPACENORMAL || gen == TSS_TCI_SPHEREMAP) {
      source = "vec4(N, 1.0)";
    } else if (gen == TSS_TCI_CAMERASPACEPOSITION) {
      source = "vec4(camPos.xyz, 1.0)";
    } else if (gen == TSS_TCI_CAMERASPACEREFLECTIONVECTOR) {
      source = "vec4(2.0 * dot(toEyeR, N) * N - toEyeR, 1.0)";
    } else {
      int size = _in.texcoordSize[set];
      if (size == 0) {
        _o << "  oT" << stage << " = vec4(0.0, 0.0, 0.0, 1.0);\n";
        continue;
      }
      // A coordinate of n components is extended by 1 and then zeros before its transform.
      static const char* const padded[] = {"", "vec4(a_texcoord%.x, 1.0, 0.0, 0.0)", "vec4(a_texcoord%.xy, 1.0, 0.0)",
                                           "vec4(a_texcoord%.xyz, 1.0)", "a_texcoord%"};
      // Without a matrix the last component is 1, while the padded form puts the 1 right after the
      // given components. Set 3 with two components becomes vec4(a_texcoord3.xy, 1.0, 0.0) before
      // a matrix, so the third matrix column acts as a 2D translation. Entry 0 stays empty because
      // size 0 was handled above; it has no % to replace.
      static const char* const plain[] = {"", "vec4(a_texcoord%.x, 0.0, 0.0, 1.0)", "vec4(a_texcoord%.xy, 0.0, 1.0)",
                                          "vec4(a_texcoord%.xyz, 1.0)", "a_texcoord%"};
      source = (flags & 0xFF) ? padded[size] : plain[size];
      source.replace(source.find('%'), 1, std::to_string(set));
    }
    // The low byte holds the component count and a nonzero count switches the matrix on. The
    // projection flag lies above it and is dealt with in writeStages.
    if (flags & 0xFF) {
      _o << "  oT" << stage << " = u_textureMatrix[" << stage << "] * " << source << ";\n";
    } else {
      _o << "  oT" << stage << " = " << source << ";\n";
    }
  }
}

// Builds main in dependency order: position, camPos and N first, then lighting, fog and texture
// coordinates, which read them, and the copy to the varyings last. State that selects a branch
// here is fixed in the text, so a change to it needs new source.
std::string fixedVertexSource(const device_state_c& _s, const input_set_c& _in) {
  std::ostringstream o;
  const uint32_t* rs = _s.renderStates.data();
  o << "#version 330 core\n";
  for (const char* name : attributeNames) {
    o << "in vec4 " << name << ";\n";
  }
  // Declared only here, as pre-transformed positions are a fixed-function input that own shaders
  // do not receive.
  o << "in vec4 a_positiont;\n";
  declareVaryings(o, _s, "out");
  o << toGLClip;
  o << "uniform mat4 u_worldView[64];\nuniform mat3 u_normalMatrix;\nuniform mat4 u_projection;\nuniform vec4 u_viewportRect;\n"
       "uniform vec4 u_clipPlanes[6];\nuniform vec4 u_materialDiffuse, u_materialAmbient, u_materialSpecular, u_materialEmissive;\n"
       "uniform float u_materialPower;\nuniform vec4 u_globalAmbient;\n"
       "uniform vec4 u_lightDiffuse[8], u_lightSpecular[8], u_lightAmbient[8], u_lightPosition[8], u_lightDirection[8];\n"
       "uniform vec4 u_lightAttenuation[8], u_lightSpot[8];\nuniform vec4 u_fog;\nuniform mat4 u_textureMatrix[8];\n";
  o << "void main() {\n  vec4 oD0, oD1, oT0, oT1, oT2, oT3, oT4, oT5, oT6, oT7; float oFog;\n";
  if (_in.positionT) {
    // Pre-transformed vertices are in target pixels with depth 0..1.
    o << "  vec4 p = a_positiont;\n"
         "  gl_Position = vec4((p.x + 0.5 - u_viewportRect.x) / u_viewportRect.z * 2.0 - 1.0,\n"
         "                     (p.y + 0.5 - u_viewportRect.y) / u_viewportRect.w * 2.0 - 1.0, p.z * 2.0 - 1.0, 1.0);\n"
         "  vec4 camPos = vec4(0.0); vec3 N = vec3(0.0); vec3 toEyeR = vec3(0.0);\n";
    // Lighting does not apply to pre-transformed vertices. A missing diffuse colour becomes white
    // and a missing specular colour black, which leaves modulation and addition unchanged.
    o << "  oD0 = " << (_in.color0 ? "a_color0" : "vec4(1.0)") << ";\n";
    o << "  oD1 = " << (_in.color1 ? "a_color1" : "vec4(0.0)") << ";\n";
  } else {
    uint32_t blend = rs[RS_VERTEXBLEND];
    bool indexed = rs[RS_INDEXEDVERTEXBLENDENABLE] != 0 && _in.blendIndices;
    // N weights blend N + 1 matrices, since the last weight is implied. Any other blend value
    // means a single matrix, which may still be picked by index.
    int matrices = (blend >= VBF_1WEIGHTS && blend <= VBF_3WEIGHTS) ? int(blend) + 1 : 1;
    std::string normal = _in.normal ? "a_normal.xyz" : "vec3(0.0)";
    if (matrices > 1 || indexed) {
      o << "  vec4 camPos = vec4(0.0); vec3 N = vec3(0.0); float last = 1.0;\n";
      for (int i = 0; i < matrices; ++i) {
        std::string weight;
        // The last matrix receives what the explicit weights leave over: 0.5 and 0.3 leave 0.2, so
        // the sum stays 1. A weight that the vertex lacks counts as 0, and its share goes to the
        // last matrix.
        if (i + 1 < matrices) {
          weight = i < _in.weights ? "a_blendweight[" + std::to_string(i) + "]" : "0.0";
          o << "  { float w = " << weight << "; last -= w;\n";
        } else {
          o << "  { float w = last;\n";
        }
        // The inverse transpose keeps normals perpendicular under uneven scaling. It is computed
        // in the shader for each blended matrix, as u_normalMatrix serves only the unblended path.
        o << "    mat4 m = u_worldView[" << (indexed ? "int(a_blendindices[" + std::to_string(i) + "])" : std::to_string(i)) << "];\n"
          << "    camPos += w * (m * a_position);\n"
          << "    N += w * (transpose(inverse(mat3(m))) * " << normal << "); }\n";
      }
    } else {
      o << "  vec4 camPos = u_worldView[0] * a_position;\n  vec3 N = u_normalMatrix * " << normal << ";\n";
    }
    if (rs[RS_NORMALIZENORMALS] && _in.normal) {
      // A zero normal is kept as it is, because normalizing it would divide by zero.
      o << "  N = length(N) > 0.0 ? normalize(N) : N;\n";
    }
    o << "  vec3 toEyeR = -normalize(camPos.xyz);\n";
    o << "  vec4 clipPos = u_projection * camPos;\n  gl_Position = toGLClip(clipPos);\n";
    // Must come after camPos is final, and uses camera space, so the plane uniforms have to be in
    // that space on this path.
    writeClipDistances(o, clipMask(_s), "camPos");
    if (rs[RS_LIGHTING]) {
      writeLighting(o, _s, _in);
    } else {
      o << "  oD0 = " << (_in.color0 ? "a_color0" : "vec4(1.0)") << ";\n";
      o << "  oD1 = " << (_in.color1 ? "a_color1" : "vec4(0.0)") << ";\n";
    }
  }
  o << "  gl_PointSize = u_pointSize;\n";
  writeFog(o, _s, _in);
  writeTexcoords(o, _s, _in);
  o << "  v_D0 = oD0; v_D1 = oD1; v_Fog = oFog;\n";
  for (int i = 0; i < 8; ++i) {
    o << "  v_T" << i << " = oT" << i << ";\n";
  }
  o << "}\n";
  return o.str();
}

// Wraps a shader that must define vs_main, may read c and the a_ attributes, and writes the o
// outputs. It should bring neither its own version line nor a main, as both are supplied here.
std::string ownVertexSource(const device_state_c& _s) {
  std::ostringstream o;
  o << "#version 330 core\n";
  for (const char* name : attributeNames) {
    o << "in vec4 " << name << ";\n";
  }
  declareVaryings(o, _s, "out");
  o << toGLClip << "uniform vec4 u_clipPlanes[6];\nuniform vec4 c[256];\n";
  // These are globals, unlike the locals in the generated shader, so that vs_main can write them.
  o << "vec4 oPos, oD0, oD1, oT0, oT1, oT2, oT3, oT4, oT5, oT6, oT7; float oFog;\n";
  // Restarts the line count, so compiler messages refer to lines of the shader's own text and not
  // to the combined source.
  o << "#line 1\n" << _s.vertexShader->getSource() << "\n";
  // Defaults are set before vs_main runs, so an output it leaves alone still has a defined value.
  // The conversion to OpenGL clip space follows it, because the shader writes oPos in the device's
  // convention.
  o << "void main() {\n"
       "  oPos = vec4(0.0, 0.0, 0.0, 1.0); oD0 = vec4(1.0); oD1 = vec4(0.0); oFog = 1.0;\n"
       "  oT0 = oT1 = oT2 = oT3 = oT4 = oT5 = oT6 = oT7 = vec4(0.0, 0.0, 0.0, 1.0);\n"
       "  vs_main();\n"
       "  gl_PointSize = u_pointSize;\n"
       "  gl_Position = toGLClip(oPos);\n";
  writeClipDistances(o, clipMask(_s), "oPos");
  o << "  v_D0 = oD0; v_D1 = oD1; v_Fog = oFog;\n";
  for (int i = 0; i < 8; ++i) {
    o << "  v_T" << i << " = oT" << i << ";\n";
  }
  o << "}\n";
  return o.str();
}

// ---------------------------------------------------------------------------------------------
// Pixel stage

const char* samplerType(const std::shared_ptr<base_texture_c>& _texture) {
  if (!_texture) return nullptr;
  switch (_texture->GetType()) {
    case RTYPE_CUBETEXTURE: return "samplerCube";
    case RTYPE_VOLUMETEXTURE: return "sampler3D";
    default: return "sampler2D";
  }
}

// Turns an argument code into a vec4 expression; the low bits select the source and the flags
// modify it.
std::string argument(uint32_t _arg, int _stage) {
  std::string r;
  switch (_arg & TA_SELECTMASK) {
    case TA_DIFFUSE: r = "diffuse"; break;
    case TA_CURRENT: r = "current"; break;
    case TA_TEXTURE: r = "tex"; break;
    case TA_TFACTOR: r = "u_tfactor"; break;
    case TA_SPECULAR: r = "specular"; break;
    case TA_TEMP: r = "temp"; break;
    case TA_CONSTANT: r = "u_stageConstant[" + std::to_string(_stage) + "]"; break;
    default: r = "current"; break;
  }
  // Replication comes before the complement, so both flags on a texture give (vec4(1.0) -
  // tex.aaaa), the inverted alpha in every channel.
  if (_arg & TA_ALPHAREPLICATE) r = r + ".aaaa";
  if (_arg & TA_COMPLEMENT) r = "(vec4(1.0) - " + r + ")";
  return r;
}

// The expression of one operation on the channels _sw (".rgb" or ".a").
std::string operation(uint32_t _op, const std::string& _a0, const std::string& _a1, const std::string& _a2, const std::string& _sw,
                      const std::string& _fallback) {
  // The brackets let the channel suffix apply to the whole argument. The unsuffixed arguments are
  // kept too, as some operations need the alpha of an argument while computing colour.
  std::string a0 = "(" + _a0 + ")" + _sw, a1 = "(" + _a1 + ")" + _sw, a2 = "(" + _a2 + ")" + _sw;
  // Weights the first argument by the alpha and the second by the rest: an alpha of 0.25 gives a
  // quarter of a1 and three quarters of a2.
  auto blendWith = [&](const std::string& _alpha) { return a1 + " * " + _alpha + " + " + a2 + " * (1.0 - " + _alpha + ")"; };
  switch (_op) {
    case TOP_SELECTARG1: return a1;
    case TOP_SELECTARG2: return a2;
    case TOP_MODULATE: return a1 + " * " + a2;
    case TOP_MODULATE2X: return a1 + " * " + a2 + " * 2.0";
    case TOP_MODULATE4X: return a1 + " * " + a2 + " * 4.0";
    case TOP_ADD: return a1 + " + " + a2;
    case TOP_ADDSIGNED: return a1 + " + " + a2 + " - 0.5";
    case TOP_ADDSIGNED2X: return "(" + a1 + " + " + a2 + " - 0.5) * 2.0";
    case TOP_SUBTRACT: return a1 + " - " + a2;
    case TOP_ADDSMOOTH: return a1 + " + " + a2 + " - " + a1 + " * " + a2;
    case TOP_BLENDDIFFUSEALPHA: return blendWith("diffuse.a");
    case TOP_BLENDTEXTUREALPHA: return blendWith("tex.a");
    case TOP_BLENDFACTORALPHA: return blendWith("u_tfactor.a");
    case TOP_BLENDCURRENTALPHA: return blendWith("current.a");
    case TOP_BLENDTEXTUREALPHAPM: return a1 + " + " + a2 + " * (1.0 - tex.a)";
    // This operation and the next three mix colour with alpha and only make sense for colour; in
    // the alpha channel they return the first argument.
    case TOP_MODULATEALPHA_ADDCOLOR: return _sw == ".a" ? a1 : a1 + " + (" + _a1 + ").a * " + a2;
    case TOP_MODULATECOLOR_ADDALPHA: return _sw == ".a" ? a1 : a1 + " * " + a2 + " + (" + _a1 + ").a";
    case TOP_MODULATEINVALPHA_ADDCOLOR: return _sw == ".a" ? a1 : "(1.0 - (" + _a1 + ").a) * " + a2 + " + " + a1;
    case TOP_MODULATEINVCOLOR_ADDALPHA: return _sw == ".a" ? a1 : "(1.0 - " + a1 + ") * " + a2 + " + (" + _a1 + ").a";
    case TOP_DOTPRODUCT3: {
      // Maps 0..1 to signed values around 0.5, and the factor 4 restores the scale: two arguments
      // of (0.5, 0.5, 1.0) give 4 * 0.25 = 1. The scalar is widened for colour because the caller
      // builds a vec4 from three colour components and one alpha.
      std::string d = "4.0 * dot((" + _a1 + ").rgb - 0.5, (" + _a2 + ").rgb - 0.5)";
      return _sw == ".a" ? d : "vec3(" + d + ")";
    }
    case TOP_MULTIPLYADD: return a0 + " + " + a1 + " * " + a2;
    case TOP_LERP: return a0 + " * " + a1 + " + (1.0 - " + a0 + ") * " + a2;
    default: return _fallback;  // not emulated: the stage passes its input on
  }
}

// Chains the texture stages: each reads current as the previous one left it. If stage 0 is
// disabled, current stays the interpolated diffuse colour.
void writeStages(std::ostringstream& _o, const device_state_c& _s) {
  _o << "  vec4 diffuse = v_D0, specular = v_D1, current = v_D0, temp = vec4(0.0), tex;\n";
  for (int i = 0; i < 8; ++i) {
    const auto& t = _s.stageStates[i];
    // The first disabled colour operation ends the chain, whatever the later stages contain.
    if (t[TSS_COLOROP] == TOP_DISABLE) {
      break;
    }
    const auto& texture = _s.textures[i];
    uint32_t ttf = _s.stageStates[i][TSS_TEXTURETRANSFORMFLAGS];
    std::string coord = "v_T" + std::to_string(i);
    // Projection divides by the last component that the count names: a count of 3 on stage 0 gives
    // (v_T0 / v_T0.z). Counts above 4 fall back to w, which keeps the table index in range.
    if ((ttf & TTFF_PROJECTED) && (ttf & 0xFF) >= 2) {
      static const char* const last[] = {"", "x", "y", "z", "w"};
      coord = "(" + coord + " / " + coord + "." + last[(ttf & 0xFF) < 5 ? (ttf & 0xFF) : 4] + ")";
    }
    if (!texture) {
      // White leaves the other argument unchanged in a modulation, and no sampler is needed.
      _o << "  tex = vec4(1.0);\n";
    } else if (texture->GetType() == RTYPE_TEXTURE) {
      _o << "  tex = texture(u_tex" << i << ", " << coord << ".xy);\n";
    } else {
      _o << "  tex = texture(u_tex" << i << ", " << coord << ".xyz);\n";
    }
    std::string c0 = argument(t[TSS_COLORARG0], i), c1 = argument(t[TSS_COLORARG1], i), c2 = argument(t[TSS_COLORARG2], i);
    std::string a0 = argument(t[TSS_ALPHAARG0], i), a1 = argument(t[TSS_ALPHAARG1], i), a2 = argument(t[TSS_ALPHAARG2], i);
    std::string colour = operation(t[TSS_COLOROP], c0, c1, c2, ".rgb", "current.rgb");
    // With the alpha operation disabled, the stage still writes a full vec4 and takes its alpha
    // from current.
    std::string alpha = t[TSS_ALPHAOP] == TOP_DISABLE ? "current.a" : operation(t[TSS_ALPHAOP], a0, a1, a2, ".a", "current.a");
    const char* result = t[TSS_RESULTARG] == TA_TEMP ? "temp" : "current";
    // Clamped after every stage, so a doubled or subtracted result cannot carry values outside
    // 0..1 into the next one.
    _o << "  " << result << " = clamp(vec4(" << colour << ", " << alpha << "), 0.0, 1.0);\n";
  }
}

// Alpha test and fog, after either kind of pixel stage.
void writeOutput(std::ostringstream& _o, const device_state_c& _s, const char* _colour) {
  const uint32_t* rs = _s.renderStates.data();
  const uint32_t f = alphaCompareOf(_s);
  if (f != CMP_ALWAYS) {
    // Indexed by the compare function. The first two entries are never read: 0 is ruled out by
    // alphaCompareOf, and CMP_NEVER has its own branch.
    static const char* const compare[] = {"", "", "<", "==", "<=", ">", "!=", ">="};
    if (f == CMP_NEVER) {
      _o << "  discard;\n";
    } else {
      // Alpha is rounded to a whole number from 0 to 255, so u_alphaRef must use that scale; 0.5
      // becomes floor(128.0) = 128. Without the rounding, == and != would hardly work on
      // interpolated values.
      _o << "  if (!(floor(clamp(" << _colour << ".a, 0.0, 1.0) * 255.0 + 0.5) " << compare[f] << " u_alphaRef)) discard;\n";
    }
  }
  // Fog comes after the alpha test and changes only rgb, so it affects neither the test nor the
  // alpha used for blending.
  if (rs[RS_FOGENABLE]) {
    _o << "  " << _colour << ".rgb = mix(u_fogColor.rgb, " << _colour << ".rgb, clamp(v_Fog, 0.0, 1.0));\n";
  }
  _o << "  fragColour = " << _colour << ";\n";
}

std::string fixedPixelSource(const device_state_c& _s) {
  std::ostringstream o;
  o << "#version 330 core\n";
  declareVaryings(o, _s, "in");
  o << "uniform vec4 u_tfactor;\nuniform vec4 u_stageConstant[8];\nuniform float u_alphaRef;\nuniform vec4 u_fogColor;\n"
       "out vec4 fragColour;\n";
  for (int i = 0; i < 8; ++i) {
    // Only stages with a bound texture get a sampler, and its type must fit the texture, so
    // binding a different kind of texture needs new source.
    if (const char* type = samplerType(_s.textures[i])) {
      o << "uniform " << type << " u_tex" << i << ";\n";
    }
  }
  o << "void main() {\n";
  writeStages(o, _s);
  // Specular is added after all stages and before fog, so highlights fade into the fog as well.
  // Only current is output; a value left in temp is lost.
  if (_s.renderStates[RS_SPECULARENABLE]) {
    o << "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  }
  writeOutput(o, _s, "current");
  o << "}\n";
  return o.str();
}

// The shader must define ps_main and write oC0. No samplers are declared here, so it has to
// declare those it uses itself.
std::string ownPixelSource(const device_state_c& _s) {
  std::ostringstream o;
  o << "#version 330 core\n";
  declareVaryings(o, _s, "in");
  o << "uniform vec4 pc[32];\nuniform float u_alphaRef;\nuniform vec4 u_fogColor;\nout vec4 fragColour;\nvec4 oC0;\n";
  o << "#line 1\n" << _s.pixelShader->getSource() << "\n";
  o << "void main() {\n  oC0 = vec4(0.0);\n  ps_main();\n";
  writeOutput(o, _s, "oC0");
  o << "}\n";
  return o.str();
}

}  // namespace

// Returns CMP_ALWAYS when the test is off or the function is out of range, which makes writeOutput
// omit the test and keeps its table index valid.
uint32_t alphaCompareOf(const device_state_c& _state) {
  const uint32_t f = _state.renderStates[RS_ALPHAFUNC];
  return _state.renderStates[RS_ALPHATESTENABLE] && f >= CMP_NEVER && f <= CMP_ALWAYS ? f : CMP_ALWAYS;
}

// The elements matter only to the generated shader; an own shader gets the same source for any
// declaration.
std::string vertexSource(const device_state_c& _state, const std::vector<vertex_element_c>& _elements) {
  if (_state.vertexShader) {
    return ownVertexSource(_state);
  }
  return fixedVertexSource(_state, inputsOf(_elements));
}

// Chosen independently of the vertex stage: both kinds declare the same varyings, so a generated
// stage can be linked with an own one.
std::string pixelSource(const device_state_c& _state) {
  if (_state.pixelShader) {
    return ownPixelSource(_state);
  }
  return fixedPixelSource(_state);
}

}  // namespace d3d9
