// The renderer's own shaders drawn on the device layer and read back: the spinning and
// velocity-aligned particle shaders (with and without the extra rotation), the camera-facing
// particles' corner offset in clip space, the point-light and
// infinite shadow-volume extrusions, and the terrain shaders' lights and blend.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "tests/render/d3d9/renderer_device_fixture.h"
#include "tests/render/screen/device_test.h"

namespace {
namespace precompiled_shader_pixel {

using namespace d3d9;
using namespace renderer_test;

constexpr float PI = 3.14159265f;
constexpr uint32_t GREEN = 0xFF00FF00u;

float radians(float _degrees) { return _degrees * PI / 180.0f; }

// A clip-space point (w = 1) in pixels of the SIZE x SIZE back buffer.
vec2_c toPixels(const vec2_c& _clip) { return vec2_c((_clip.x + 1.0f) * SIZE / 2.0f, (1.0f - _clip.y) * SIZE / 2.0f); }

// Every pixel whose centre lies more than a pixel and a half inside the convex polygon (clip-space
// corners in order around it) has the colour, and every pixel that far outside it the background.
testing::AssertionResult drawnShape(const std::vector<uint32_t>& _pixels, const std::vector<vec2_c>& _clipCorners,
                                    uint32_t _colour) {
  constexpr float MARGIN = 1.5f;
  std::vector<vec2_c> c;
  for (const vec2_c& p : _clipCorners) c.push_back(toPixels(p));
  float area = 0.0f;
  for (size_t i = 0; i < c.size(); ++i) {
    const vec2_c& a = c[i];
    const vec2_c& b = c[(i + 1) % c.size()];
    area += a.x * b.y - b.x * a.y;
  }
  if (std::fabs(area) < 2.0f) return testing::AssertionFailure() << "the expected shape is empty";
  const float side = area > 0.0f ? 1.0f : -1.0f;
  int wrong = 0;
  char first[96] = "";
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      const vec2_c p(float(x) + 0.5f, float(y) + 0.5f);
      float inside = 1e9f;  // distance to the nearest edge, negative outside
      for (size_t i = 0; i < c.size(); ++i) {
        const vec2_c& a = c[i];
        const vec2_c& b = c[(i + 1) % c.size()];
        const vec2_c e(b.x - a.x, b.y - a.y);
        const float length = std::sqrt(e.x * e.x + e.y * e.y);
        if (length > 0.0f) inside = std::min(inside, side * (e.x * (p.y - a.y) - e.y * (p.x - a.x)) / length);
      }
      if (std::fabs(inside) <= MARGIN) continue;
      const uint32_t expected = inside > 0.0f ? _colour : BACKGROUND;
      const uint32_t actual = _pixels[size_t(y) * SIZE + size_t(x)];
      if (actual != expected && !wrong++)
        std::snprintf(first, sizeof first, "first at (%d, %d): 0x%08X instead of 0x%08X", x, y, actual, expected);
    }
  if (!wrong) return testing::AssertionSuccess();
  // What was drawn, every other row.
  std::string picture;
  for (int y = 0; y < SIZE; y += 2) {
    for (int x = 0; x < SIZE; ++x) picture += _pixels[size_t(y) * SIZE + size_t(x)] == BACKGROUND ? '.' : '#';
    picture += '\n';
  }
  return testing::AssertionFailure() << wrong << " pixels differ from the shape, " << first << "; drawn:\n" << picture;
}

// The turns of the spinning particles, about z, x and y by the right-hand rule.
vec3_c turnZ(const vec3_c& _v, float _a) {
  return vec3_c(_v.x * std::cos(_a) - _v.y * std::sin(_a), _v.x * std::sin(_a) + _v.y * std::cos(_a), _v.z);
}
vec3_c turnX(const vec3_c& _v, float _b) {
  return vec3_c(_v.x, _v.y * std::cos(_b) - _v.z * std::sin(_b), _v.y * std::sin(_b) + _v.z * std::cos(_b));
}
vec3_c turnY(const vec3_c& _v, float _c) {
  return vec3_c(_v.x * std::cos(_c) + _v.z * std::sin(_c), _v.y, _v.z * std::cos(_c) - _v.x * std::sin(_c));
}

// The particles are seen through an oblique parallel projection, so that the depth of a turned
// quad shows as a slant: clip = (x + z / 2, y + z / 4, 1/2 + z / 10, 1).
const mat4x4_c OBLIQUE(1, 0, 0, 0, 0, 1, 0, 0, 0.5f, 0.25f, 0.1f, 0, 0, 0, 0.5f, 1);
vec2_c oblique(const vec3_c& _v) { return vec2_c(_v.x + 0.5f * _v.z, _v.y + 0.25f * _v.z); }

// The outline of a quad centred at the origin with edges _u and _v, through the oblique projection.
std::vector<vec2_c> quadOutline(const vec3_c& _u, const vec3_c& _v) {
  const vec3_c hu = _u * 0.5f, hv = _v * 0.5f;
  return {oblique(-hu - hv), oblique(hu - hv), oblique(hu + hv), oblique(hv - hu)};
}

struct particle_s {
  vec3_c emission{0, 0, 0}, velocity{0, 0, 0};
  float firstSpin = 0, secondSpin = 0, thirdSpin = 0;
  float birth = 0, lifetime = 100, period = 0;  // no loop
};

class precompiled_shader_pixel_test : public renderer_device_test {
protected:
  // One particle (by default born at 0 with a long life, no loop) as the four corners of a strip.
  std::unique_ptr<d3d_mesh_c> particleMesh(const particle_s& _p, bool _spinInputs) {
    boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP));
    for (const vec2_c& corner : {vec2_c(0, 0), vec2_c(1, 0), vec2_c(0, 1), vec2_c(1, 1)}) {
      mesh->positions.push_back(_p.emission);
      mesh->normals.push_back(_p.velocity);
      mesh->uvs[0].push_back(corner);
      mesh->uvs[1].push_back(vec2_c(_p.birth, _p.lifetime));
      mesh->uvs[2].push_back(vec2_c(_p.period, _p.thirdSpin));
      mesh->uvs[3].push_back(vec2_c(_p.firstSpin, _p.secondSpin));
    }
    if (!_spinInputs) mesh->uvs[3].clear();
    geometry_source_c source("particle");
    source.setFormat(vertex_format_c(1, 0, 1, 0, _spinInputs ? 4 : 3));
    source.addMesh(mesh);
    return std::unique_ptr<d3d_mesh_c>(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, true)));
  }

  // Draws the particle with the pair at the time, quads of _size (width, height), green.
  std::vector<uint32_t> drawParticle(int _pair, d3d_mesh_c& _mesh, float _time, const vec3_c& _halfGravity,
                                     const vec2_c& _size, const mat3x3_c* _rotation,
                                     const mat4x4_c& _projection = OBLIQUE) {
    beginFrame();
    const vertex_format_c format = _mesh.getSource().getFormat();
    setup().setStreams(nullptr, _mesh.getVertexBuffer(), uint32_t(_mesh.getStride()));
    setup().setVertexFormat(_pair, &format, nullptr, false);
    if (_rotation) setup().setVertexShaderConstant(_pair, "rotation", mat4x4_c(*_rotation));
    setup().setVertexShaderConstant(_pair, "projection", _projection);
    setup().setVertexShaderConstant(_pair, "cur_time", _time);
    setup().setVertexShaderConstant(_pair, "half_gravity", _halfGravity, 0.0f);
    setup().setVertexShaderConstant(_pair, "start_scale", _size);
    setup().setVertexShaderConstant(_pair, "end_scale", _size);
    setup().setVertexShaderConstant(_pair, "start_color", vec4_c(0, 1, 0, 1));
    setup().setVertexShaderConstant(_pair, "end_color", vec4_c(0, 1, 0, 1));
    EXPECT_EQ(OK, _mesh.drawAll());
    return readBackBuffer();
  }
};

TEST_F(precompiled_shader_pixel_test, ParticlesMoveOverTheirLoopedAgeUnderHalfGravity) {
  // The age a = cur_time - birth; with a loop period p > 0 it becomes frac(|a / p|) x p with the
  // sign of a / p, so that a particle born after the current time keeps its negative age. Then
  // t = min(a, lifetime) and the particle is at emission + velocity x t + half_gravity x t^2.
  // Seen through the oblique projection at z = 0, which keeps x and y: a 0.25 square about there.
  const struct {
    const char* what;
    float birth, lifetime, period, time;
    vec3_c velocity, halfGravity;
    vec2_c at;  // worked by hand
  } rows[] = {
      // t = 2: (0.1 x 2, -0.1 x 4).
      {"age 2: gravity grows with the square of the age", 0, 100, 0, 2, vec3_c(0.1f, 0, 0), vec3_c(0, -0.1f, 0),
       vec2_c(0.2f, -0.4f)},
      // t = min(3, 1.5) = 1.5: (0.1 x 1.5, -0.1 x 2.25).
      {"stopped at its lifetime", 0, 1.5f, 0, 3, vec3_c(0.1f, 0, 0), vec3_c(0, -0.1f, 0), vec2_c(0.15f, -0.225f)},
      // a = 5, q = 2.5: t = 0.5 x 2 = 1: (0.3, -0.2).
      {"period 2, age 5: at t = 1", 0, 100, 2, 5, vec3_c(0.3f, 0, 0), vec3_c(0, -0.2f, 0), vec2_c(0.3f, -0.2f)},
      // a = -0.5, q = -0.25: t = -frac(0.25) x 2 = -0.5: (0.4 x -0.5, 0.4 x 0.25).
      {"born half a second after now, period 2", 1, 100, 2, 0.5f, vec3_c(0.4f, 0, 0), vec3_c(0, 0.4f, 0),
       vec2_c(-0.2f, 0.1f)},
      // a = -3, q = -1.5: t = -frac(1.5) x 2 = -1: (-0.2, 0.3).
      {"born three seconds after now, period 2", 3, 100, 2, 0, vec3_c(0.2f, 0, 0), vec3_c(0, 0.3f, 0),
       vec2_c(-0.2f, 0.3f)},
      // No loop: t = a = -0.5: (0.4 x -0.5, 0.4 x 0.25).
      {"born half a second after now, no loop", 1, 100, 0, 0.5f, vec3_c(0.4f, 0, 0), vec3_c(0, 0.4f, 0),
       vec2_c(-0.2f, 0.1f)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    particle_s p;
    p.velocity = r.velocity;
    p.birth = r.birth;
    p.lifetime = r.lifetime;
    p.period = r.period;
    std::unique_ptr<d3d_mesh_c> mesh = particleMesh(p, false);
    ASSERT_TRUE(mesh->getVertexBuffer());
    const std::vector<uint32_t> pixels = drawParticle(1, *mesh, r.time, r.halfGravity, vec2_c(0.25f, 0.25f), nullptr);
    const float h = 0.125f;
    EXPECT_TRUE(drawnShape(pixels,
                           {vec2_c(r.at.x - h, r.at.y - h), vec2_c(r.at.x + h, r.at.y - h),
                            vec2_c(r.at.x + h, r.at.y + h), vec2_c(r.at.x - h, r.at.y + h)},
                           GREEN));
  }
}

TEST_F(precompiled_shader_pixel_test, SpinningParticlesTurnAboutZThenXThenY) {
  // A 1 x 0.5 quad. The second spin speed turns it about z, the first about x, the third about y,
  // each by the speed times the age, in that order; the rotated pair then turns the result by
  // `rotation` as a row vector times the matrix.
  mat3x3_c rotation;
  rotation.setRotation(hpb_c(0.4f, -0.7f, 0.9f));
  const struct {
    const char* what;
    float first, second, third;  // spin speeds
    float time;
  } rows[] = {
      {"second speed: about z", 0, radians(30), 0, 1},
      {"first speed: about x", radians(60), 0, 0, 1},
      {"third speed: about y", 0, 0, radians(30), 1},
      {"all three, angles grow with the age", radians(30), radians(15), radians(20), 2},
  };
  for (const bool rotated : {false, true}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (rotated ? ", rotated" : ""));
      particle_s p;
      p.firstSpin = r.first;
      p.secondSpin = r.second;
      p.thirdSpin = r.third;
      std::unique_ptr<d3d_mesh_c> mesh = particleMesh(p, true);
      ASSERT_TRUE(mesh->getVertexBuffer());
      auto turn = [&](const vec3_c& _v) {
        const vec3_c spun = turnY(turnX(turnZ(_v, r.second * r.time), r.first * r.time), r.third * r.time);
        return rotated ? spun * rotation : spun;
      };
      const std::vector<uint32_t> pixels =
          drawParticle(rotated ? 4 : 3, *mesh, r.time, vec3_c(0, 0, 0), vec2_c(1, 0.5f), rotated ? &rotation : nullptr);
      EXPECT_TRUE(drawnShape(pixels, quadOutline(turn(vec3_c(1, 0, 0)), turn(vec3_c(0, 0.5f, 0))), GREEN));
    }
  }
}

TEST_F(precompiled_shader_pixel_test, PathAlignedParticlesFaceTheirFlight) {
  // Flying with heading H and pitch P, the quad's normal is the flight direction
  // (sin H cos P, sin P, cos H cos P) and its width lies along (cos H, 0, -sin H): a climbing
  // particle faces up the climb, a diving one down the dive.
  mat3x3_c rotation;
  rotation.setRotation(hpb_c(-0.5f, 0.3f, 1.1f));
  const struct {
    const char* what;
    float heading, pitch;  // degrees
    bool gravity;          // the direction comes from gravity bending a level flight
  } rows[] = {
      {"climbing ahead", 0, 45, false},
      {"climbing to the right", 60, 30, false},
      {"diving back to the left", -120, -40, false},
      {"level, bent upwards by gravity", 0, 45, true},
  };
  for (const bool rotated : {false, true}) {
    for (const auto& r : rows) {
      SCOPED_TRACE(std::string(r.what) + (rotated ? ", rotated" : ""));
      const float h = radians(r.heading), pt = radians(r.pitch);
      const vec3_c forward(std::sin(h) * std::cos(pt), std::sin(pt), std::cos(h) * std::cos(pt));
      const vec3_c right(std::cos(h), 0, -std::sin(h));
      const vec3_c up = cross(forward, right);
      // Every particle is at the origin at age 1.
      particle_s p;
      vec3_c halfGravity(0, 0, 0);
      if (r.gravity) {
        // Velocity (0, 0, 2) and gravity (0, 2, 0): at age 1 it flies along (0, 2, 2) from (0, 1, 2).
        p.velocity = vec3_c(0, 0, 2);
        halfGravity = vec3_c(0, 1, 0);
        p.emission = vec3_c(0, -1, -2);
      } else {
        p.velocity = forward * 0.5f;
        p.emission = -p.velocity;
      }
      std::unique_ptr<d3d_mesh_c> mesh = particleMesh(p, false);
      ASSERT_TRUE(mesh->getVertexBuffer());
      const vec3_c width = rotated ? right * rotation : right;
      const vec3_c height = (rotated ? up * rotation : up) * 0.6f;
      const std::vector<uint32_t> pixels =
          drawParticle(rotated ? 7 : 6, *mesh, 1.0f, halfGravity, vec2_c(1, 0.6f), rotated ? &rotation : nullptr);
      EXPECT_TRUE(drawnShape(pixels, quadOutline(width, height), GREEN));
    }
  }
}

TEST_F(precompiled_shader_pixel_test, CameraFacingParticlesAddTheirCornerAfterTheProjection) {
  // A perspective that keeps x and y and divides by the depth: clip = (x, y, z / 2, z). The corner
  // offset ((u - 0.5) x size.x, (v - 0.5) x size.y) of a camera-facing particle is added to the
  // projected centre as (o.x, o.y, 0, 0), so a quad of size s at depth z spans s / z clip units
  // after the division, whatever share of the view that is. The particle is at (0, 0, z) at age 1.
  const mat4x4_c perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0);
  const struct {
    const char* what;
    float depth;
    vec2_c size;
    vec2_c half;  // the quad's half sides on screen, in clip units at w = 1: |size| / (2 depth)
  } rows[] = {
      {"far: an eighth of the view", 4, vec2_c(1, 1), vec2_c(0.125f, 0.125f)},
      {"a quarter of the view", 2, vec2_c(1, -1), vec2_c(0.25f, 0.25f)},
      {"near: half the view, drawn at its full size", 1, vec2_c(1, -1), vec2_c(0.5f, 0.5f)},
      {"wide: 2 x 1 at depth 2, half the view across", 2, vec2_c(2, 1), vec2_c(0.5f, 0.25f)},
      {"tall: 0.5 x 1 at depth 1, half the view down", 1, vec2_c(0.5f, -1), vec2_c(0.25f, 0.5f)},
      {"nearer still: 3 x 3 at depth 2, three quarters of the view", 2, vec2_c(3, -3), vec2_c(0.75f, 0.75f)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    particle_s p;
    p.emission = vec3_c(0, 0, r.depth);
    std::unique_ptr<d3d_mesh_c> mesh = particleMesh(p, false);
    ASSERT_TRUE(mesh->getVertexBuffer());
    const std::vector<uint32_t> pixels = drawParticle(5, *mesh, 1.0f, vec3_c(0, 0, 0), r.size, nullptr, perspective);
    const float x = r.half.x, y = r.half.y;
    EXPECT_TRUE(drawnShape(pixels, {vec2_c(-x, -y), vec2_c(x, -y), vec2_c(x, y), vec2_c(-x, y)}, GREEN));
    // Every half side is a whole number of pixels (SIZE / 2 to a clip unit), so the quad's middle row
    // and column hold exactly its width and height in pixels: 32 for half the view.
    int across = 0, down = 0;
    for (int i = 0; i < SIZE; ++i) {
      across += at(pixels, i, SIZE / 2) == GREEN;
      down += at(pixels, SIZE / 2, i) == GREEN;
    }
    EXPECT_EQ(int(std::lround(x * SIZE)), across);
    EXPECT_EQ(int(std::lround(y * SIZE)), down);
  }
}

// A strip of four vertices with their own normals.
boost::shared_ptr<q7e::mesh_c> stripMesh(const std::vector<vec3_c>& _positions, const std::vector<vec3_c>& _normals) {
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP));
  mesh->positions = _positions;
  mesh->normals = _normals;
  return mesh;
}

TEST_F(precompiled_shader_pixel_test, ShadowVolumesExtrudeAwayFromTheLight) {
  // Seen through a perspective from the origin: clip = (x, y, z / 2, z), so a point at infinity
  // (d, 0) lands where its direction d points.
  const mat4x4_c perspective(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f, 1, 0, 0, 0, 0);
  const mat4x4_c flat(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  const vec3_c away(0, 0, 1), towards(0, 0, -1), side(-1, 0, 0);
  // The trapezoid of the point light at (-0.9, 0, 0.5) in the plane z = 0.5: its corners lie at
  // (0.3, 0.4) and (0.6, 0.8) from the light, at distances 0.5 and 1.
  const std::vector<vec3_c> trapezoid = {vec3_c(-0.6f, -0.4f, 0.5f), vec3_c(-0.3f, -0.8f, 0.5f),
                                         vec3_c(-0.6f, 0.4f, 0.5f), vec3_c(-0.3f, 0.8f, 0.5f)};
  // A square at depth 2, seen at x from -0.4 to -0.2 and y from -0.2 to 0.2.
  const std::vector<vec3_c> square = {vec3_c(-0.8f, -0.4f, 2), vec3_c(-0.4f, -0.4f, 2), vec3_c(-0.8f, 0.4f, 2),
                                      vec3_c(-0.4f, 0.4f, 2)};
  const std::vector<vec2_c> squareSeen = {vec2_c(-0.4f, -0.2f), vec2_c(-0.2f, -0.2f), vec2_c(-0.2f, 0.2f),
                                          vec2_c(-0.4f, 0.2f)};
  const vec3_c outwards(1, 0, 0), inwards(-1, 0, 0);
  const struct {
    const char* what;
    int pair;
    const mat4x4_c* transform;
    const char* light;  // "lt_pos" or "lt_dir"
    vec3_c lightValue;
    std::vector<vec3_c> positions, normals;
    std::vector<vec2_c> seen;  // the outline drawn
  } rows[] = {
      // Point light, finite: each vertex moves by depth 0.5 along its own unit direction from the
      // light, (0.6, 0.8) here.
      {"point, finite, facing away", 10, &flat, "lt_pos", vec3_c(-0.9f, 0, 0.5f), trapezoid,
       {outwards, outwards, outwards, outwards},
       {vec2_c(-0.3f, -0.8f), vec2_c(0, -1.2f), vec2_c(0, 1.2f), vec2_c(-0.3f, 0.8f)}},
      {"point, finite, facing the light", 10, &flat, "lt_pos", vec3_c(-0.9f, 0, 0.5f), trapezoid,
       {inwards, inwards, inwards, inwards},
       {vec2_c(-0.6f, -0.4f), vec2_c(-0.3f, -0.8f), vec2_c(-0.3f, 0.8f), vec2_c(-0.6f, 0.4f)}},
      // Directional light travelling along (1, 0, 2), to infinity: the right edge faces along it
      // and goes to the point (0.5, 0) where the light's travel vanishes; the left edge stays.
      {"directional, infinite, right edge away", 11, &perspective, "lt_dir", vec3_c(1, 0, 2), square,
       {side, away, side, away},
       {vec2_c(-0.4f, -0.2f), vec2_c(0.5f, 0), vec2_c(-0.4f, 0.2f)}},
      {"directional, infinite, facing the light", 11, &perspective, "lt_dir", vec3_c(1, 0, 2), square,
       {side, side, side, side}, squareSeen},
      // Point light at (-1, 0, 0), to infinity: each vertex goes to infinity along its direction
      // from the light, (x + 1, y, 2), seen at ((x + 1) / 2, y / 2).
      {"point, infinite, facing away", 12, &perspective, "lt_pos", vec3_c(-1, 0, 0), square,
       {away, away, away, away},
       {vec2_c(0.1f, -0.2f), vec2_c(0.3f, -0.2f), vec2_c(0.3f, 0.2f), vec2_c(0.1f, 0.2f)}},
      {"point, infinite, facing the light", 12, &perspective, "lt_pos", vec3_c(-1, 0, 0), square,
       {towards, towards, towards, towards}, squareSeen},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    geometry_source_c source("volume");
    source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
    source.addMesh(stripMesh(r.positions, r.normals));
    std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, true)));
    ASSERT_TRUE(gpu->getVertexBuffer());
    const vertex_format_c format = source.getFormat();
    beginFrame();
    setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
    setup().setVertexFormat(r.pair, &format, nullptr, false);
    setup().setVertexShaderConstant(r.pair, "transform", *r.transform);
    setup().setVertexShaderConstant(r.pair, r.light, r.lightValue);
    setup().setVertexShaderConstant(r.pair, "depth", 0.5f);
    EXPECT_EQ(OK, gpu->drawAll());
    EXPECT_TRUE(drawnShape(readBackBuffer(), r.seen, 0xFFFFFFFFu));
  }
}

class terrain_shader_pixel_test : public precompiled_shader_pixel_test {
protected:
  // A tiny quad about the origin with the normal, filling the screen through a magnifying
  // projection, so that every pixel shows the shaders' result at the origin.
  void drawProbe(int _pixelShader, const vec3_c& _normal, const std::vector<d3d_texture_c*>& _maps, int _unweightedMaps = 0) {
    geometry_source_c source("probe");
    source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
    source.addMesh(quadMesh(vec3_c(-0.005f, -0.005f, 0), vec3_c(0.005f, 0.005f, 0), _normal));
    gpu_.reset(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, true)));
    const vertex_format_c format = source.getFormat();
    setup().setStreams(nullptr, gpu_->getVertexBuffer(), uint32_t(gpu_->getStride()));
    setup().setVertexFormat(8, &format, nullptr, false);
    setup().setTerrainPixelShader(_pixelShader, _unweightedMaps);
    const char* names[4] = {"image", "image_y", "image_x", "image_z"};
    for (int i = 0; i < 4; ++i) {
      setup().setTexture(i, _maps[size_t(i)]->getBaseTexture());
      setup().setPixelSampler(_pixelShader, names[i], false, false, true);
    }
    setup().setVertexShaderConstant(8, "projection", mat4x4_c(250, 0, 0, 0, 0, 250, 0, 0, 0, 0, 0, 0, 0, 0, 0.5f, 1));
    setup().setVertexShaderConstant(8, "detail_strength", vec3_c(1, 1, 1));
    EXPECT_EQ(OK, gpu_->drawAll());
  }
  void TearDown() override {
    gpu_.reset();
    precompiled_shader_pixel_test::TearDown();
  }
  std::unique_ptr<d3d_mesh_c> gpu_;
};

TEST_F(terrain_shader_pixel_test, BothPointLightsUseTheirOwnRegisters) {
  // Normal along z: the blend is the z map, 64 grey, and the lit shader gives
  // 2 x 0.251 x (1 + light 1 + light 2) with a white base map.
  auto white = solidTexture(0xFFFFFFFFu), grey = solidTexture(0xFF404040u);
  // Light 1, red 0.8, 2 above: attenuation 0.5 + 0.25 x 2 = 1, in its range 3.
  // Light 2, (0, 0.75, 0.5), at (0.6, 0, 0.8): distance 1, facing 0.8, attenuation
  // 0.25 + 0.75 x 1 = 1, in its range 1.5.
  const struct {
    const char* what;
    vec3_c shift;  // added to both lights' positions
    uint32_t expected;
  } rows[] = {
      // 0.502 x (1.8, 1.6, 1.4).
      {"both in range", vec3_c(0, 0, 0), 0xFFE6CDB3u},
      // Light 1 at (0.8, 0, 2): distance 2.154, facing 0.928, attenuation 1.039, giving 0.715;
      // light 2 at 1.61 is beyond its range: 0.502 x (1.715, 1, 1).
      {"second beyond its range", vec3_c(0.8f, 0, 0), 0xFFDC8080u},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    beginFrame();
    setup().setVertexShaderConstant(8, "light_pos_1", vec3_c(0, 0, 2) + r.shift, 1.0f);
    setup().setVertexShaderConstant(8, "light_color_1", vec3_c(0.8f, 0, 0), 1.0f);
    setup().setVertexShaderConstant(8, "light_atten_1", vec3_c(0.5f, 0.25f, 0), 1.0f);
    setup().setVertexShaderConstant(8, "light_range_1", 3.0f);
    setup().setVertexShaderConstant(8, "light_pos_2", vec3_c(0.6f, 0, 0.8f) + r.shift, 1.0f);
    setup().setVertexShaderConstant(8, "light_color_2", vec3_c(0, 0.75f, 0.5f), 1.0f);
    setup().setVertexShaderConstant(8, "light_atten_2", vec3_c(0.25f, 0, 0.75f), 1.0f);
    setup().setVertexShaderConstant(8, "light_range_2", 1.5f);
    drawProbe(2, vec3_c(0, 0, 1), {white.get(), white.get(), white.get(), grey.get()});
    EXPECT_TRUE(screen_test::near(at(readBackBuffer(), SIZE / 2, SIZE / 2), r.expected));
  }
}

TEST_F(terrain_shader_pixel_test, TopMapFadesToItsOwnAlphaWhereTheBaseMapIsClear) {
  // Normal along y: the blend is the top map under the base map's alpha a,
  // a x top colour + (1 - a) x top alpha, times the base colour (white here).
  const struct {
    const char* what;
    int pixelShader;
    uint32_t base, top, expected;
  } rows[] = {
      {"opaque base", 1, 0xFFFFFFFFu, 0x40FF0000u, 0xFFFF0000u},
      {"clear base: the top's alpha as grey", 1, 0x00FFFFFFu, 0x40FF0000u, 0xFF404040u},
      // 0.502 x (1, 0, 0) + 0.498 x 0.251.
      {"half-clear base", 1, 0x80FFFFFFu, 0x40FF0000u, 0xFFA02020u},
      // Lit, no light: twice 0.502 x (0.502, 0, 0) + 0.498 x 0.251.
      {"half-clear base, lit", 2, 0x80FFFFFFu, 0x40800000u, 0xFFC04040u},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    auto base = solidTexture(r.base), top = solidTexture(r.top), other = solidTexture(0xFF0000FFu);
    beginFrame();
    setup().setVertexShaderConstant(8, "light_range_1", -1.0f);
    setup().setVertexShaderConstant(8, "light_range_2", -1.0f);
    drawProbe(r.pixelShader, vec3_c(0, 1, 0), {base.get(), top.get(), other.get(), other.get()});
    EXPECT_TRUE(screen_test::near(at(readBackBuffer(), SIZE / 2, SIZE / 2), r.expected));
  }
}

TEST_F(terrain_shader_pixel_test, MapsOfNoWeightLeftOutGiveTheSamePixels) {
  // Normals with one component zero weigh one detail map by zero: the shader without that map
  // gives every pixel as the whole shader does, with two maps of their own weights still summed.
  auto base = solidTexture(0x80F0C0A0u), top = solidTexture(0x40FF2010u), x = solidTexture(0xFF3070D0u),
       z = solidTexture(0xFFC05020u);
  const struct {
    const char* what;
    vec3_c normal;
    int leftOut;
  } rows[] = {
      {"no x weight", vec3_c(0, 0.6f, 0.8f), TERRAIN_MAP_X},
      {"no z weight", vec3_c(0.6f, 0.8f, 0), TERRAIN_MAP_Z},
      {"no y weight", vec3_c(0.8f, 0, 0.6f), TERRAIN_MAP_Y},
      {"y alone", vec3_c(0, 1, 0), TERRAIN_MAP_X | TERRAIN_MAP_Z},
  };
  for (const auto& r : rows) {
    for (int pixelShader : {1, 2}) {
      SCOPED_TRACE(std::string(r.what) + (pixelShader == 2 ? ", lit" : ""));
      std::vector<uint32_t> drawn[2];
      for (int leftOut : {0, r.leftOut}) {
        beginFrame();
        setup().setVertexShaderConstant(8, "light_range_1", -1.0f);
        setup().setVertexShaderConstant(8, "light_range_2", -1.0f);
        drawProbe(pixelShader, r.normal, {base.get(), top.get(), x.get(), z.get()}, leftOut);
        drawn[leftOut ? 1 : 0] = readBackBuffer();
      }
      EXPECT_NE(BACKGROUND, at(drawn[0], SIZE / 2, SIZE / 2));
      EXPECT_TRUE(drawn[0] == drawn[1]) << "whole 0x" << std::hex << at(drawn[0], SIZE / 2, SIZE / 2) << ", without 0x"
                                        << at(drawn[1], SIZE / 2, SIZE / 2);
    }
  }
}

}  // namespace precompiled_shader_pixel
}  // namespace
