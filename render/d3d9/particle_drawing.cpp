// Particle emitters: the particles are animated entirely in the precompiled particle vertex
// shaders from static per-particle data, so the vertex buffer changes only when the emitter
// rebuilds its model.
#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/frame_targets.h"
#include "render/d3d9/geometry_drawing.h"
#include "scene/camera.h"
#include "scene/emitter.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/texture_map.h"

namespace {

using op_t = d3d_setup_c::texture_op_c;

// Vertex shader pairs of the particle shaders.
constexpr int PAIR_PLAIN = 1;
// These numbers index the table behind precompiledPair, so they must match the order in which
// buildPairs fills it. The rotated pairs 2, 4 and 7 also hold a three-register "rotation"
// constant, which moves cur_time from c[4] to c[7] and the rest along with it.
constexpr int PAIR_ROTATED = 2;
constexpr int PAIR_SPINNING = 3;
constexpr int PAIR_SPINNING_ROTATED = 4;
constexpr int PAIR_FACING = 5;
constexpr int PAIR_PATH_ALIGNED = 6;
constexpr int PAIR_PATH_ALIGNED_ROTATED = 7;
// Texels with alpha below 0.01 are discarded.
constexpr float PARTICLE_ALPHA_REFERENCE = 0.01f;

bool isZero(const vec3_c& _v) { return !(_v != vec3_c(0.0f, 0.0f, 0.0f)); }

}  // namespace

// The order of the tests is the precedence: facing together with path alignment and rotation still
// gives 5, and path alignment hides spinning.
int chooseParticleShader(bool _facing, bool _pathAlign, bool _spinning, bool _rotated) {
  if (_facing)
    return PAIR_FACING;
  if (_pathAlign)
    return _rotated ? PAIR_PATH_ALIGNED_ROTATED : PAIR_PATH_ALIGNED;
  if (_spinning)
    return _rotated ? PAIR_SPINNING_ROTATED : PAIR_SPINNING;
  return _rotated ? PAIR_ROTATED : PAIR_PLAIN;
}

// Returns OK when there is nothing to draw, otherwise the result of the mesh's draw. The node must
// be an emitter, since the cast is unchecked.
int d3d_drawers_c::drawParticles(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                                 const render_options_c& _options) {
  emitter_c* emitter = static_cast<emitter_c*>(_node);
  model_c* model = emitter->getParticleModel();
  if (!model)
    return d3d9::OK;
  d3d_mesh_c* mesh = dynamic_cast<d3d_mesh_c*>(model->flush().get());
  if (!mesh || !mesh->getVertexBuffer())
    return d3d9::OK;

  const bool additive = emitter->isAdditive();
  const bool depthTest = _scene->isDepthTestEnabled() && emitter->isDepthTestEnabled();
  const float fade = 1.0f - emitter->getCompleteDissolve(_camera, _options.dissolveScale);
  color_c startColor, endColor;
  emitter->getParticleColor(startColor, endColor);
  float startOpacity, endOpacity;
  emitter->getParticleOpacity(startOpacity, endOpacity);
  // Scaling both ends scales every age between them: opacities 1 and 0.5 with a fade of 0.5 become
  // 0.5 and 0.25, so 0.375 at half life.
  startOpacity *= fade;
  endOpacity *= fade;
  const bool facing = emitter->isCameraFacingEnabled();
  const bool pathAlign = emitter->isPathAlignEnabled();
  const hpb_c& rotation = emitter->getParticleRotation();
  const bool rotated = !isZero(vec3_c(rotation.h, rotation.p, rotation.b));
  vec3_c spinMin, spinMax;
  emitter->getSpin(spinMin, spinMax);
  // The bounds only select the shader; the spin rates themselves are read from each vertex's
  // texture coordinates.
  const bool spinning = !isZero(spinMin) || !isZero(spinMax);
  float s0, s1;
  emitter->getParticleSize(s0, s1);

  // The shader multiplies (v - 0.5) by the y scale, so the negative sign puts v = 0 at the top:
  // size 2 gives +1 there.
  vec2_c startScale(s0, -s0), endScale(s1, -s1);
  if (facing) {
    // The particle size becomes an offset in clip space.
    const projection_c& p = _camera->getProjection();
    // With near distance 1 and width 4, size 2 becomes 1 clip unit, which the division by a w of
    // 10 reduces to 0.1.
    const float kx = 2.0f * p.nearDistance / p.width, ky = 2.0f * p.nearDistance / p.height;
    startScale = vec2_c(s0 * kx, -s0 * ky);
    endScale = vec2_c(s1 * kx, -s1 * ky);
  }
  const mat4x4_c& viewProjection = _camera->getViewProjectionMatrix();
  // Particles of a world emitter are already in world space; others need the emitter's
  // transformation first, on the left because vectors are rows.
  const mat4x4_c projection = (emitter->getRenderFlags() & EMITTER_WORLD)
                                  ? viewProjection
                                  : mat4x4_c(emitter->getWorldTransformation()) * viewProjection;

  d3d_setup_c& setup = beginUnlitDraw(_options);
  setup.setNormalize(false);
  setup.setCullMode(d3d9::CULL_NONE);
  setup.setClipping(true);
  setup.setClipPlanes(_clipPlane, _clipPlane ? 1 : 0, &viewProjection);
  setup.setDepth(depthTest, false, d3d9::CMP_LESSEQUAL);
  setup.setAlphaTest(true, PARTICLE_ALPHA_REFERENCE);
  // Additive particles give the same sum in any order, while the other blend depends on the order
  // of the quads.
  setup.setBlend(true, d3d9::BLEND_SRCALPHA, additive ? d3d9::BLEND_ONE : d3d9::BLEND_INVSRCALPHA, d3d9::BLENDOP_ADD);
  setup.setShading(false);
  setup.setFog(nullptr, false);
  setup.setColorVertex(false);

  const op_t disable = {d3d9::TOP_DISABLE, d3d9::TA_CURRENT, d3d9::TA_TEXTURE, d3d9::TA_CURRENT};
  int next = 0;
  if (map_c* map = emitter->getColorMap()) {
    const op_t modulate = {d3d9::TOP_MODULATE, d3d9::TA_CURRENT, d3d9::TA_TEXTURE, d3d9::TA_CURRENT};
    setup.setTextureStage(0, modulate, modulate, screenTextureOf(map->getTexture(emitter->getTime())).texture, 0);
    setup.setSamplerFilter(0, map->isMipmapping(), map->isLinearFiltering(), false);
    next = 1;
  }
  // Ends the stage chain after the texture, or at stage 0 without a map, leaving the plain vertex
  // colour.
  setup.setTextureStage(next, disable, disable, nullptr);

  setup.setStreams(mesh->getIndexBuffer(), mesh->getVertexBuffer(), uint32_t(mesh->getStride()));
  setup.setPixelShader(0);
  const int pair = chooseParticleShader(facing, pathAlign, spinning, rotated);
  setup.setVertexFormat(pair, &mesh->getSource().getFormat(), nullptr, mesh->isSoftware());
  // Matches the pairs that have a "rotation" constant; pair 5 has none, even for a rotated
  // emitter.
  if (rotated && !facing) {
    mat3x3_c turn;
    turn.setRotation(rotation);
    setup.setVertexShaderConstant(pair, "rotation", mat4x4_c(turn));
  }
  setup.setVertexShaderConstant(pair, "projection", projection);
  // The shader subtracts the birth time and wraps by the loop period: time 7, birth 1 and period 4
  // give age 2.
  setup.setVertexShaderConstant(pair, "cur_time", emitter->getTime());
  // Halved here because the shader adds this value times t squared to the position.
  setup.setVertexShaderConstant(pair, "half_gravity", emitter->getGravity() * 0.5f);
  setup.setVertexShaderConstant(pair, "start_scale", startScale);
  setup.setVertexShaderConstant(pair, "end_scale", endScale);
  setup.setVertexShaderConstant(pair, "start_color", vec3_c(startColor.r, startColor.g, startColor.b), startOpacity);
  setup.setVertexShaderConstant(pair, "end_color", vec3_c(endColor.r, endColor.g, endColor.b), endOpacity);
  return mesh->drawAll();
}
