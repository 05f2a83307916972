// Full-target effects before and after a scene, and text. Brackets, clearing and screen drawing
// are in d3d_renderer_screen.cpp, scene passes in d3d_renderer_scene.cpp.
#include <algorithm>
#include <climits>
#include <vector>

#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/effect.h"
#include "render/d3d9/effect_drawing.h"
#include "render/d3d9/frame_targets.h"
#include "render/font/font_res.h"
#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/shader.h"

using namespace d3d9;

namespace {

// One draw of an effect over the whole target, with the shader node's own values.
void renderSceneEffect(d3d_renderer_c& _renderer, shader_c* _shader, camera_c* _camera, scene_c* _scene) {
  d3d_effect_c* effect = effectOf(_shader);
  if (!effect) return;
  d3d_setup_c& setup = _renderer.getSetup();
  setup.setProjection(_camera->getProjectionMatrix());
  setup.setView(_camera->getInverseWorldTransformation());
  mat4x3_c identity;
  identity.setIdentity();
  setup.setWorld(0, identity);
  setup.disableLights();
  setup.setStreams(nullptr, nullptr, 0);
  const vertex_format_c format(1, 0, 0, 0, 1);
  setup.setVertexFormat(0, &format, nullptr, effect->usesSoftwareVertexProcessing());
  setup.setPixelShader(0);
  resetForEffect(_renderer);

  effect_draw_c draw;
  draw.camera = _camera;
  draw.scene = _scene;
  int x, y;
  float aspect;
  _renderer.getViewportPixels(x, y, draw.viewportWidth, draw.viewportHeight, aspect);
  effect_bind_c values;
  fillEffectBind(_renderer, draw, _shader, &values);
  runEffectPasses(_renderer, *effect, -1, values, [&](int _width, int _height) {
    drawEffectQuad(_renderer, float(_width), float(_height), vec2_c(0, 0), vec2_c(1, 1));
  });
}

// The glyph callback of drawText: two triangles of the glyph's cell, the second texture set
// spanning the cell's corners.
void addGlyphQuad(int _x, int _y, int _atlasX, int _atlasY, int _width, int _height, const image_c& _atlas,
                  uint32_t _color, void* _target) {
  auto& vertices = *static_cast<std::vector<glyph_vertex_s>*>(_target);
  const float atlasWidth = float(_atlas.getWidth()), atlasHeight = float(_atlas.getHeight());
  if (!(atlasWidth > 0.0f) || !(atlasHeight > 0.0f)) return;
  const float x0 = float(_x) - 0.5f, y0 = float(_y) - 0.5f;
  const float x1 = x0 + float(_width), y1 = y0 + float(_height);
  const float u0 = float(_atlasX) / atlasWidth, v0 = float(_atlasY) / atlasHeight;
  const float u1 = float(_atlasX + _width) / atlasWidth, v1 = float(_atlasY + _height) / atlasHeight;
  constexpr float Z = 1.0f, RHW = 1.1920929e-7f;
  const glyph_vertex_s corners[4] = {{x0, y0, Z, RHW, _color, u0, v0, 0, 0},
                                     {x1, y0, Z, RHW, _color, u1, v0, 1, 0},
                                     {x1, y1, Z, RHW, _color, u1, v1, 1, 1},
                                     {x0, y1, Z, RHW, _color, u0, v1, 0, 1}};
  for (int i : {0, 1, 2, 0, 2, 3}) vertices.push_back(corners[i]);
}

}  // namespace

void d3d_renderer_c::renderPreSceneEffect(shader_c* _effect, camera_c* _camera, scene_c* _scene,
                                          const render_options_c* _options) {
  if (inFrame_ && _camera && _scene && _options && (_options->flags & render_options_c::PRE_SCENE_EFFECTS)) {
    settleDepthFill();
    renderSceneEffect(*this, _effect, _camera, _scene);
  }
}

void d3d_renderer_c::renderPostSceneEffect(shader_c* _effect, camera_c* _camera, scene_c* _scene,
                                           const render_options_c* _options) {
  if (inFrame_ && _camera && _scene && _options && (_options->flags & render_options_c::POST_SCENE_EFFECTS)) {
    settleDepthFill();
    renderSceneEffect(*this, _effect, _camera, _scene);
  }
}

void d3d_renderer_c::drawText(const font_res_c& _font, const wstring_c& _text, int _x, int _y, const color_c& _color,
                              float _opacity, texture_res_c* _background) {
  const font_instance_c* instance = _font.getInstance();
  if (!inFrame_ || !instance || _text.empty() || !(_opacity > 0.0f)) return;
  // Kept for the life of the program so that text allocates nothing once it has grown.
  static std::vector<glyph_vertex_s> vertices;
  vertices.clear();
  // Only the glyphs the viewport shows are laid out, however long the text.
  const frame_targets_s targets = currentTargets(*this);
  glyph_clip_s clip;
  clip.left = targets.x;
  clip.top = targets.y;
  clip.right = int(std::min<int64_t>(INT_MAX, int64_t(targets.x) + targets.width));
  clip.bottom = int(std::min<int64_t>(INT_MAX, int64_t(targets.y) + targets.height));
  instance->drawGlyphs(_text, _x, _y, packColor(_color, _opacity), addGlyphQuad, &vertices, nullptr, 0, &clip);
  if (vertices.empty()) return;
  // The atlas texture is a cache of the font: refreshing it does not change the font.
  const boost::shared_ptr<texture_res_c> atlas = const_cast<font_res_c&>(_font).getGlyphTexture();
  screen_drawing_c(*device_, getSetup())
      .drawGlyphs(targets, screenTextureOf(atlas.get()), screenTextureOf(_background), vertices);
}
