#include "render/d3d9/precompiled_shaders.h"

#include <cstring>
#include <sstream>

#include "platform/d3d9/caps.h"

namespace {

constexpr uint32_t VS_1_1 = d3d9::vertexShaderVersion(1, 1);
constexpr uint32_t VS_2_0 = d3d9::vertexShaderVersion(2, 0);
constexpr uint32_t PS_1_1 = d3d9::pixelShaderVersion(1, 1);
constexpr uint32_t PS_1_4 = d3d9::pixelShaderVersion(1, 4);

// How a particle shader turns the corner offset.
enum particle_turn_e { TURN_NONE, TURN_SPIN, TURN_VELOCITY };

std::string reg(int _r) { return "c[" + std::to_string(_r) + "]"; }

// A row-vector product (v, 1) × M with M transposed into four registers from _base.
std::string project(const std::string& _v, int _base) {
  std::ostringstream o;
  o << "vec4(dot(" << _v << ", " << reg(_base) << "), dot(" << _v << ", " << reg(_base + 1) << "), dot(" << _v << ", "
    << reg(_base + 2) << "), dot(" << _v << ", " << reg(_base + 3) << "))";
  return o.str();
}

// Inputs: position = emission point, normal = velocity, texcoord0 = corner, texcoord1 = (birth,
// lifetime), texcoord2 = (loop period, third spin), texcoord3 = (first spin, second spin).
std::string particleShader(bool _rotated, particle_turn_e _turn, bool _offsetAfterProjection) {
  const int t = _rotated ? 7 : 4;  // register of cur_time; the rest follow it
  std::ostringstream o;
  o << "void vs_main() {\n"
    << "  float a = " << reg(t) << ".x - a_texcoord1.x;\n"
    << "  float period = a_texcoord2.x;\n"
    << "  if (period > 0.0) {\n"
    << "    float q = a / period;\n"
    << "    a = (q >= 0.0 ? fract(abs(q)) : -fract(abs(q))) * period;\n"
    << "  }\n"
    << "  float life = a_texcoord1.y;\n"
    << "  float t = min(a, life);\n"
    << "  vec3 hg = " << reg(t + 1) << ".xyz;\n"
    << "  vec3 pos = a_position.xyz + a_normal.xyz * t + hg * (t * t);\n"
    << "  float s = t / life;\n"
    << "  vec2 size = " << reg(t + 2) << ".xy + (" << reg(t + 3) << ".xy - " << reg(t + 2) << ".xy) * s;\n"
    << "  vec3 o = vec3((a_texcoord0.x - 0.5) * size.x, (a_texcoord0.y - 0.5) * size.y, 0.0);\n";
  if (_turn == TURN_SPIN) {
    o << "  vec3 ang = t * vec3(a_texcoord3.y, a_texcoord3.x, a_texcoord2.y);\n"
      << "  float x1 = o.x * cos(ang.x) - o.y * sin(ang.x);\n"
      << "  float y1 = o.x * sin(ang.x) + o.y * cos(ang.x);\n"
      << "  float y2 = y1 * cos(ang.y);\n"
      << "  float z2 = y1 * sin(ang.y);\n"
      << "  o = vec3(x1 * cos(ang.z) + z2 * sin(ang.z), y2, z2 * cos(ang.z) - x1 * sin(ang.z));\n";
  } else if (_turn == TURN_VELOCITY) {
    // The pitch turn goes the other way round from the spin's turn about x: that way the quad's
    // normal is the flight direction (sin H cos P, sin P, cos H cos P), where the other sign would
    // tilt a climbing particle's quad as if it were diving.
    o << "  vec3 d = normalize(a_normal.xyz + 2.0 * hg * t);\n"
      << "  float pitch = asin(clamp(d.y, -1.0, 1.0));\n"
      << "  float cp = cos(pitch);\n"
      << "  float heading = cp > 0.0 ? acos(clamp(d.z / cp, -1.0, 1.0)) : 0.0;\n"
      << "  if (d.x < 0.0) heading = -heading;\n"
      << "  float y1 = o.y * cos(pitch);\n"
      << "  float z1 = -o.y * sin(pitch);\n"
      << "  o = vec3(o.x * cos(heading) + z1 * sin(heading), y1, z1 * cos(heading) - o.x * sin(heading));\n";
  }
  if (_rotated) o << "  o = vec3(dot(c[4].xyz, o), dot(c[5].xyz, o), dot(c[6].xyz, o));\n";
  if (_offsetAfterProjection) {
    // The offset is in clip space, added after the projection: the quad keeps its size in clip
    // units, so that it shrinks on screen with the distance by the perspective division alone.
    o << "  oPos = " << project("vec4(pos, 1.0)", 0) << " + vec4(o.xy, 0.0, 0.0);\n";
  } else {
    o << "  oPos = " << project("vec4(pos + o, 1.0)", 0) << ";\n";
  }
  o << "  oD0 = " << reg(t + 4) << " + (" << reg(t + 5) << " - " << reg(t + 4) << ") * s;\n"
    << "  oT0 = vec4(a_texcoord0.xy, 0.0, 1.0);\n"
    << "}\n";
  return o.str();
}

// The terrain vertex shader. Its fog factor is the one the fixed-function stages give unlit ground:
// `fog_eye` is the camera's world position, and `fog` holds (start, end, density, formula) with the
// formula 1 linear, 2 exponential, 3 squared exponential and anything else no fog.
const char* const terrainVertexShader = R"(
vec3 pointLight(vec3 P, vec3 N, vec4 lpos, vec4 lcol, vec4 atten, vec4 range) {
  vec3 L = lpos.xyz - P;
  float dist = length(L);
  if (dist > range.x || dist <= 0.0) return vec3(0.0);
  float lambert = max(dot(N, L / dist), 0.0);
  return lcol.rgb * lambert / (atten.x + atten.y * dist + atten.z * dist * dist);
}
void vs_main() {
  vec3 P = a_position.xyz;
  vec3 N = a_normal.xyz;
  oPos = vec4(dot(vec4(P, 1.0), c[0]), dot(vec4(P, 1.0), c[1]), dot(vec4(P, 1.0), c[2]), dot(vec4(P, 1.0), c[3]));
  vec3 n = normalize(N * c[12].xyz);
  oD0 = vec4(n * n, 1.0);
  oD1 = vec4(pointLight(P, N, c[13], c[19], c[17], c[15]) + pointLight(P, N, c[14], c[20], c[18], c[16]), 1.0);
  oT0 = vec4(dot(P, c[4].xyz), dot(P, c[5].xyz), 0.0, 1.0);
  oT1 = vec4(dot(P, c[6].xyz), dot(P, c[7].xyz), 0.0, 1.0);
  oT2 = vec4(dot(P, c[8].xyz), dot(P, c[9].xyz), 0.0, 1.0);
  oT3 = vec4(dot(P, c[10].xyz), dot(P, c[11].xyz), 0.0, 1.0);
  float d = length(P - c[21].xyz);
  vec4 f = c[22];
  float fog = 1.0;
  if (f.w == 1.0) fog = (f.y - d) / max(f.y - f.x, 1e-6);
  else if (f.w == 2.0) fog = exp(-f.z * d);
  else if (f.w == 3.0) fog = exp(-(f.z * d) * (f.z * d));
  oFog = clamp(fog, 0.0, 1.0);
}
)";

}  // namespace

// A detail map left out is not sampled: zero stands in for its texel, so that each term of the
// blend keeps its place and its weight of zero gives the same sum as before.
std::string terrainPixelShader(bool _lit, int _unweightedMaps) {
  auto map = [&](int _slot, int _bit) {
    const std::string n = std::to_string(_slot);
    return (_unweightedMaps & _bit) ? std::string("vec4(0.0)") : "texture(s" + n + ", v_T" + n + ".xy)";
  };
  std::ostringstream o;
  o << "uniform sampler2D s0, s1, s2, s3;\n"
    << "void ps_main() {\n"
    << "  vec4 t0 = texture(s0, v_T0.xy), t1 = " << map(1, TERRAIN_MAP_Y) << ";\n"
    << "  vec4 t2 = " << map(2, TERRAIN_MAP_X) << ", t3 = " << map(3, TERRAIN_MAP_Z) << ";\n"
    << "  vec3 w = v_D0.rgb;\n"
    << "  vec3 Y = t0.a * t1.rgb + (1.0 - t0.a) * t1.a;\n"
    << "  vec3 B = t2.rgb * w.x + Y * w.y + t3.rgb * w.z;\n";
  if (_lit)
    o << "  oC0 = vec4(clamp(2.0 * (t0.rgb * B) * (1.0 + v_D1.rgb), 0.0, 1.0), 1.0);\n";
  else
    o << "  oC0 = vec4(clamp(t0.rgb * B, 0.0, 1.0), 1.0);\n";
  o << "}\n";
  return o.str();
}

namespace {

// Shadow volumes: vertices whose face normal points along the light's travel move away from it.
std::string shadowShader(bool _point, bool _infinite) {
  std::ostringstream o;
  o << "void vs_main() {\n  vec4 P = a_position;\n  vec3 N = a_normal.xyz;\n";
  if (_point)
    o << "  vec3 D = normalize(P.xyz - c[4].xyz);\n";
  else
    o << "  vec3 D = c[4].xyz;\n";
  o << "  if (dot(N, D) > 0.0) {\n";
  if (_infinite)
    o << "    P = vec4(" << (_point ? "P.xyz - c[4].xyz" : "c[4].xyz") << ", 0.0);\n";
  else
    o << "    P.xyz += D * c[5].x;\n";
  o << "  }\n  oPos = " << project("P", 0) << ";\n}\n";
  return o.str();
}

std::vector<shader_constant_c> particleConstants(bool _rotated) {
  if (!_rotated)
    return {{"projection", 0, 4}, {"cur_time", 4, 1},  {"half_gravity", 5, 1}, {"start_scale", 6, 1},
            {"end_scale", 7, 1},  {"start_color", 8, 1}, {"end_color", 9, 1}};
  return {{"projection", 0, 4}, {"rotation", 4, 3},    {"cur_time", 7, 1},   {"half_gravity", 8, 1},
          {"start_scale", 9, 1}, {"end_scale", 10, 1}, {"start_color", 11, 1}, {"end_color", 12, 1}};
}

precompiled_pair_c particlePair(bool _rotated, particle_turn_e _turn, bool _after, bool _second) {
  precompiled_pair_c p;
  p.first = {VS_1_1, particleShader(_rotated, _turn, _after)};
  if (_second) p.second = {VS_2_0, particleShader(_rotated, _turn, _after)};
  p.constants = particleConstants(_rotated);
  return p;
}

precompiled_pair_c shadowPair(bool _point, bool _infinite) {
  precompiled_pair_c p;
  p.first = {VS_1_1, shadowShader(_point, _infinite)};
  p.constants = {{"transform", 0, 4}, {_point ? "lt_pos" : "lt_dir", 4, 1}};
  if (!_infinite) p.constants.push_back({"depth", 5, 1});
  return p;
}

std::vector<precompiled_pair_c> buildPairs() {
  std::vector<precompiled_pair_c> pairs(VERTEX_SHADER_PAIRS);
  pairs[1] = particlePair(false, TURN_NONE, false, false);
  pairs[2] = particlePair(true, TURN_NONE, false, false);
  pairs[3] = particlePair(false, TURN_SPIN, false, true);
  pairs[4] = particlePair(true, TURN_SPIN, false, true);
  pairs[5] = particlePair(false, TURN_NONE, true, false);
  pairs[6] = particlePair(false, TURN_VELOCITY, false, true);
  pairs[7] = particlePair(true, TURN_VELOCITY, false, true);
  pairs[8].first = {VS_1_1, terrainVertexShader};
  pairs[8].constants = {{"projection", 0, 4},     {"coord_matrix", 4, 2},   {"coord_matrix_y", 6, 2},
                        {"coord_matrix_x", 8, 2}, {"coord_matrix_z", 10, 2}, {"detail_strength", 12, 1},
                        {"light_pos_1", 13, 1},   {"light_pos_2", 14, 1},   {"light_range_1", 15, 1},
                        {"light_range_2", 16, 1}, {"light_atten_1", 17, 1}, {"light_atten_2", 18, 1},
                        {"light_color_1", 19, 1}, {"light_color_2", 20, 1}, {"fog_eye", 21, 1},
                        {"fog", 22, 1}};
  pairs[9] = shadowPair(false, false);
  pairs[10] = shadowPair(true, false);
  pairs[11] = shadowPair(false, true);
  pairs[12] = shadowPair(true, true);
  return pairs;
}

std::vector<precompiled_pixel_c> buildPixels() {
  std::vector<precompiled_pixel_c> pixels(PIXEL_SHADERS);
  const std::vector<std::string> samplers = {"image", "image_y", "image_x", "image_z"};
  pixels[1].shader = {PS_1_1, terrainPixelShader(false, 0)};
  pixels[1].samplers = samplers;
  pixels[2].shader = {PS_1_4, terrainPixelShader(true, 0)};
  pixels[2].samplers = samplers;
  return pixels;
}

}  // namespace

const precompiled_pair_c& precompiledPair(int _index) {
  static const std::vector<precompiled_pair_c> pairs = buildPairs();
  return pairs.at(size_t(_index));
}

const precompiled_pixel_c& precompiledPixel(int _index) {
  static const std::vector<precompiled_pixel_c> pixels = buildPixels();
  return pixels.at(size_t(_index));
}

void shaderVersion(uint32_t _token, uint32_t& _major, uint32_t& _minor) {
  _major = (_token >> 8) & 0xFF;
  _minor = _token & 0xFF;
  if (_minor == 255) _minor = 0;
}

const shader_constant_c* findConstant(const std::vector<shader_constant_c>& _table, const char* _name) {
  if (!_name) return nullptr;
  for (const shader_constant_c& c : _table)
    if (std::strcmp(c.name, _name) == 0) return &c;
  return nullptr;
}
