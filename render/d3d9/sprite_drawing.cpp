// Sprites and flares: one textured unit quad per sprite, its opacity chosen among 256 static
// quads whose vertex alpha is the quad number, so no vertex is written per sprite.
#include <algorithm>
#include <cmath>
#include <memory>

#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/frame_targets.h"
#include "render/d3d9/geometry_drawing.h"
#include "render/geometry_source.h"
#include "scene/camera.h"
#include "scene/mesh.h"
#include "scene/scene.h"
#include "scene/sprite.h"
#include "scene/texture_map.h"

const char* const SPRITE_QUADS_NAME = "(sprite)";

namespace {

using op_t = d3d_setup_c::texture_op_c;

constexpr int SPRITE_QUAD_COUNT = 256;
const vertex_format_c SPRITE_FORMAT(1, 0, 0, 1, 1);


geometry_source_c buildSpriteQuads() {
  geometry_source_c source(SPRITE_QUADS_NAME);
  source.setFormat(SPRITE_FORMAT);
  for (int i = 0; i < SPRITE_QUAD_COUNT; ++i) {
    boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP));
    // Corners at -1 and 1 make a sprite of size 1 two units wide. The upper corners get v = 0, the
    // first row of the texture.
    mesh->positions = {vec3_c(-1, 1, 0), vec3_c(1, 1, 0), vec3_c(-1, -1, 0), vec3_c(1, -1, 0)};
    mesh->uvs[0] = {vec2_c(0, 0), vec2_c(1, 0), vec2_c(0, 1), vec2_c(1, 1)};
    // White with alpha i: quad 128 has the colour 0x80FFFFFF. The quad's place in the list is
    // therefore its alpha.
    mesh->colors.assign(4, uint32_t(i) << 24 | 0x00FFFFFFu);
    source.getMeshes().push_back(mesh);
  }
  return source;
}

// The quads of the renderer, made at the first sprite and owned by the renderer (no cache entry, so
// flushing the caches keeps them and no geometry of that name can stand in for them); null when the
// upload fails, and then the broken mesh goes so that the next sprite tries again.
d3d_mesh_c* spriteQuads(d3d_renderer_c& _renderer) {
  if (d3d_mesh_c* mesh = _renderer.getSpriteMesh()) return mesh;
  static const geometry_source_c source = buildSpriteQuads();
  std::unique_ptr<geometry_res_c> made(_renderer.newGeometry(source, false, false));
  d3d_mesh_c* mesh = dynamic_cast<d3d_mesh_c*>(made.get());
  // drawSprite uses the quad number as batch index, so the upload counts only if there is one
  // batch for each quad. On this return the unique_ptr destroys whatever was made.
  if (!mesh || !mesh->getVertexBuffer() || mesh->getBatches().size() != size_t(SPRITE_QUAD_COUNT)) return nullptr;
  made.release();
  _renderer.setSpriteMesh(mesh);
  return mesh;
}

}  // namespace

void d3d_drawers_c::drawSprite(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                               float _size, const render_options_c& _options) {
  sprite_c* sprite = static_cast<sprite_c*>(_node);
  map_c* map = sprite->getColorMap();
  // A flare's current size comes in here, so zero, negative and NaN sizes end the draw before any
  // state is set.
  if (!map || !(_size > 0.0f))
    return;
  d3d_mesh_c* quads = spriteQuads(renderer_);
  if (!quads)
    return;

  const float fade = 1.0f - sprite->getCompleteDissolve(_camera, _options.dissolveScale);
  const bool translucent = fade < 1.0f;
  const float o = std::min(std::max(fade, 0.0f), 1.0f);
  const float threshold = sprite->getAlphaThreshold();
  const bool depthTest = _scene->isDepthTestEnabled() && sprite->isDepthTestEnabled();
  const fog_c* fog = sprite->isAffectedByFog() ? &_scene->getFog() : nullptr;
  const bool blend = translucent || sprite->isAlphaBlendingEnabled();
  const bool additive = sprite->isAdditive();
  const bool blending = blend || additive;

  d3d_setup_c& setup = beginUnlitDraw(_options);

  mat4x3_c world;
  world.setScale(vec3_c(_size, _size, _size));
  world = world * sprite->getWorldTransformation();
  if (sprite->isCameraFacingEnabled()) {
    const vec3_c translation = world.getTranslation();
    // Turns the scaled and rotated sprite by the camera's orientation; the position is put back
    // afterwards so that it turns about its own centre.
    world.getRotationPart() = world.getRotationPart() * _camera->getWorldOrientation();
    world.getTranslation() = translation;
  }
  setup.setWorld(0, world);

  setup.setNormalize(false);
  setup.setCullMode(d3d9::CULL_NONE);
  setup.setClipping(true);
  setup.setClipPlanes(_clipPlane, _clipPlane ? 1 : 0);
  // A blended sprite may test depth but does not write it, so that nodes drawn later behind it are
  // not cut away.
  setup.setDepth(depthTest, !blending, d3d9::CMP_LESSEQUAL);
  setup.setAlphaTest(threshold > 0.0f, threshold);
  // Blend and additive together give alpha x sprite + target, additive alone sprite + target,
  // blend alone the usual mix.
  setup.setBlend(blending, blend ? d3d9::BLEND_SRCALPHA : d3d9::BLEND_ONE,
                 additive ? d3d9::BLEND_ONE : d3d9::BLEND_INVSRCALPHA, d3d9::BLENDOP_ADD);
  setup.setShading(false);
  setup.setFog(fog, additive);
  setup.setStreams(quads->getIndexBuffer(), quads->getVertexBuffer(), uint32_t(quads->getStride()));
  setup.setVertexFormat(0, &SPRITE_FORMAT, nullptr, quads->isSoftware());
  setup.setPixelShader(0);

  const bool mipmaps = map->isMipmapping(), linear = map->isLinearFiltering();
  int quad = 255;
  sequent_map_c* sequence = map->getClassId() == fourCC("SQNT") ? static_cast<sequent_map_c*>(map) : nullptr;
  if (sequence && sequence->isFrameBlending()) {
    const float rate = sequence->getFrameRate();
    const float pos = rate * sprite->getTime();
    const float i = std::trunc(pos);
    // Rate 10 at time 0.75 gives pos 7.5: frame 7 with weight 0.5 and frame 8 with the same.
    const float f = pos - i;
    // Frames i and i + 1 by number: the times i / rate and (i + 1) / rate would truncate back to
    // the frame before for about a third of the frames (rate 10, i = 7: 0.7 x 10 = 6.99...).
    const screen_texture_s t0 = screenTextureOf(sequence->getFrameTexture(double(i)));
    const screen_texture_s t1 = screenTextureOf(sequence->getFrameTexture(double(i) + 1.0));
    if (translucent) {
      // The result is t0 x (1 - f) + t1 x f, with alpha scaled by o. The texture factor has one
      // alpha, used here for (1 - f) x o, so the second weight f x o has to come through the
      // vertex alpha, that is, the choice of quad. For f = 0.25 and o = 0.5 the factor's alpha is
      // 0.375 and the quad int(31.875) = 31.
      setup.setTextureFactor(color_c(f, f, f), (1.0f - f) * o);
      setup.setTextureStage(0, op_t::of(d3d9::TOP_MODULATE, d3d9::TA_TEXTURE, d3d9::TA_TFACTOR | d3d9::TA_COMPLEMENT),
                            op_t::of(d3d9::TOP_MODULATE, d3d9::TA_TEXTURE, d3d9::TA_TFACTOR), t0.texture, 0);
      setup.setTextureStage(1, op_t::of(d3d9::TOP_MULTIPLYADD, d3d9::TA_TEXTURE, d3d9::TA_TFACTOR),
                            op_t::of(d3d9::TOP_MULTIPLYADD, d3d9::TA_TEXTURE, d3d9::TA_DIFFUSE), t1.texture, 0);
      setup.setColorVertex(true);
      quad = int(f * o * 255.0f);
    } else {
      // At full opacity both weights follow from f, the first as its complement, so the vertex
      // colour is not needed and quad stays 255.
      setup.setTextureFactor(color_c(f, f, f), f);
      const op_t first = op_t::of(d3d9::TOP_MODULATE, d3d9::TA_TEXTURE, d3d9::TA_TFACTOR | d3d9::TA_COMPLEMENT);
      const op_t second = op_t::of(d3d9::TOP_MULTIPLYADD, d3d9::TA_TEXTURE, d3d9::TA_TFACTOR);
      setup.setTextureStage(0, first, first, t0.texture, 0);
      setup.setTextureStage(1, second, second, t1.texture, 0);
      setup.setColorVertex(false);
    }
    setup.setSamplerFilter(0, mipmaps, linear, false);
    setup.setSamplerFilter(1, mipmaps, linear, false);
    setup.setTextureStage(2, op_t::disabled(), op_t::disabled(), nullptr);
  } else {
    const screen_texture_s t = screenTextureOf(map->getTexture(sprite->getTime()));
    if (translucent) {
      // Colour passes unchanged and only alpha is multiplied, by the quad's vertex alpha: o = 0.5
      // picks quad 127.
      setup.setTextureStage(0, op_t::of(d3d9::TOP_SELECTARG1, d3d9::TA_TEXTURE, d3d9::TA_CURRENT),
                            op_t::of(d3d9::TOP_MODULATE, d3d9::TA_TEXTURE, d3d9::TA_DIFFUSE), t.texture, 0);
      setup.setColorVertex(true);
      quad = int(o * 255.0f);
    } else {
      const op_t select = op_t::of(d3d9::TOP_SELECTARG1, d3d9::TA_TEXTURE, d3d9::TA_CURRENT);
      setup.setTextureStage(0, select, select, t.texture, 0);
      setup.setColorVertex(false);
    }
    setup.setSamplerFilter(0, mipmaps, linear, false);
    // Without this, a second stage left by a frame-blended sprite would add its texture to this
    // one.
    setup.setTextureStage(1, op_t::disabled(), op_t::disabled(), nullptr);
  }
  // The clamp keeps the batch index in range: in a translucent frame blend a negative sprite time
  // can make f negative, and quad then falls below 0.
  quads->drawBatch(std::min(std::max(quad, 0), 255), 0, INT32_MAX);
}
