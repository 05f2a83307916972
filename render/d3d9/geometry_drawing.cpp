/*
 * Draws geometry and skinned nodes with fixed-function state or an effect, and geometry nodes'
 * stencil shadow volumes. drawModel picks the models, binds what their surfaces share and calls
 * drawSurface per surface, which hands those with an effect to drawSurfaceEffect; both paths end
 * in drawMesh. State travels through the renderer's d3d_setup_c, the frame's lights and the member
 * palette_, which drawModel fills before the surfaces are drawn and empties afterwards. The
 * frame's lights must have been selected before any of this runs.
 */
#include "render/d3d9/geometry_drawing.h"

#include <climits>

#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/d3d_texture.h"
#include "render/d3d9/effect_drawing.h"
#include "render/d3d9/frame_targets.h"
#include "render/d3d9/screen_drawing.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"


namespace {

using op_t = d3d_setup_c::texture_op_c;

constexpr float SHADOW_EXTRUSION_DEPTH = 200.0f;
// These ids go both to setVertexFormat and to setVertexShaderConstant, so the calls of one draw
// must use the same id or the constants go to a different pair.
constexpr int SHADOW_DIRECTIONAL_PAIR = 9;
constexpr int SHADOW_POINT_PAIR = 10;

// The parameters run op, arg1, arg2, arg0, while the record stores arg0 right after the op. Arg0
// comes last here because just the three-argument operations, such as TOP_MULTIPLYADD, read it.
op_t operation(uint32_t _op, uint32_t _arg1, uint32_t _arg2, uint32_t _arg0 = d3d9::TA_CURRENT) {
  return {_op, _arg0, _arg1, _arg2};
}
const op_t DISABLE = operation(d3d9::TOP_DISABLE, d3d9::TA_TEXTURE, d3d9::TA_CURRENT);

// Gives null for a null model and for a resource that is not a d3d_mesh_c, so drawModel and
// drawShadowVolume can skip such nodes.
d3d_mesh_c* meshOf(model_c* _model) {
  return _model ? dynamic_cast<d3d_mesh_c*>(_model->flush().get()) : nullptr;
}

bool hasColor(const color_c& _c) { return _c.r > 0.0f || _c.g > 0.0f || _c.b > 0.0f; }

}  // namespace

bool d3d_drawers_c::hasStencil() {
  bool stencil = false;
  // Called for its stencil output; the surface itself is dropped.
  currentDepthSurface(renderer_, stencil);
  return stencil;
}

void d3d_drawers_c::drawShadowDarkening(const color_c& _color, float _intensity) {
  const frame_targets_s targets = currentTargets(renderer_);
  // Without a colour surface there is nothing to darken, and the call does nothing.
  if (targets.color)
    screen_drawing_c(*renderer_.getDevice(), renderer_.getSetup()).drawShadowDarkening(targets, _color, _intensity);
}

// Sets the targets and switches off what an earlier draw may have left on in the shared setup:
// stencil, instancing, vertex blending, specular and lighting. Depth, blending, culling, textures
// and shaders are not touched, so the caller has to set them.
d3d_setup_c& d3d_drawers_c::beginUnlitDraw(const render_options_c& _options) {
  d3d_setup_c& setup = renderer_.getSetup();
  const frame_targets_s targets = currentTargets(renderer_);
  setup.setRenderTargets(targets.color, targets.depth);
  setup.setViewport(targets.x, targets.y, targets.width, targets.height);
  setup.setStencil(false);
  setup.setInstancing(0);
  setup.setVertexBlend(false, 0);
  setup.setSpecular(false);
  setup.setLighting(false);
  setup.setFillMode(_options.wireframe ? d3d9::FILL_WIREFRAME : d3d9::FILL_SOLID);
  return setup;
}

// Fills the light slots behind the directional lights with the point lights nearest to the node.
// With 3 directional and 2 point lights, slots 3 and 4 get the lights and 5 to 7 get null, so no
// light of an earlier object stays on there. With nothing to bind, the slots are left as they are.
// The sort also decides which point light drawSurfaceEffect passes on.
void d3d_drawers_c::bindPointLights(null_object_c* _node) {
  frame_lights_c& lights = frame_.getLights();
  const int n = lights.orderPointLightsFor(_node->getWorldTransformation().getTranslation());
  if (n <= 0)
    return;
  const int first = static_cast<int>(lights.directionalLights.size());
  d3d_setup_c& setup = renderer_.getSetup();
  for (int slot = first; slot < MAX_FRAME_LIGHTS; ++slot)
    setup.setLight(slot, slot < first + n ? lights.pointLights[size_t(slot - first)] : nullptr);
}

void d3d_drawers_c::drawGeometryObject(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane,
                                       null_object_c* _node, int _layer, const render_options_c& _options) {
  if (_layer == RENDER_LAYER_SHADOW)
    drawShadowVolume(_camera, _node, _options);
  else
    drawModel(_scene, _camera, _clipPlane, _node, _layer, _options, false);
}

void d3d_drawers_c::drawSkinnedObject(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane,
                                      null_object_c* _node, int _layer, const render_options_c& _options) {
  // Skinned objects cast no stencil shadows.
  if (_layer != RENDER_LAYER_SHADOW)
    drawModel(_scene, _camera, _clipPlane, _node, _layer, _options, true);
}

// Binds lights, transforms, streams and vertex format once, then draws the surfaces one by one.
// _skinned may be true just for nodes that are rigged_object_c, because the cast below is
// unchecked.
void d3d_drawers_c::drawModel(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                              int _layer, const render_options_c& _options, bool _skinned) {
  geom_object_c* object = static_cast<geom_object_c*>(_node);
  model_c* model = object->getCurrentModel(model_c::TYPE_GEOMETRY_DATA, _camera, _options.lodScale);
  d3d_mesh_c* mesh = meshOf(model);
  if (!mesh)
    return;
  const float dissolve = object->getCompleteDissolve(_camera, _options.dissolveScale);

  // The second vertex stream comes from the instance data, or from the secondary data when there
  // is none.
  model_c* second = object->getCurrentModel(model_c::TYPE_INSTANCE_DATA, _camera, _options.lodScale);
  if (!second)
    second = object->getCurrentModel(model_c::TYPE_SECONDARY_DATA, _camera, _options.lodScale);
  d3d_mesh_c* secondMesh = meshOf(second);
  // One draw call uses either software or hardware vertex processing, so a second stream made for
  // the other kind is left out and the model is drawn without it.
  if (secondMesh && secondMesh->isSoftware() != mesh->isSoftware())
    secondMesh = nullptr;

  const vertex_format_c& format = mesh->getSource().getFormat();
  palette_.clear();
  // A missing palette, or one larger than MAX_BONE_PALETTE, is emptied, and the model is then
  // drawn rigidly with the node's transformation. Later code takes an empty palette_ to mean "not
  // skinned".
  if (_skinned && format.weights != 0) {
    if (!static_cast<rigged_object_c*>(object)->getBonePalette(model, palette_) ||
        palette_.size() > size_t(MAX_BONE_PALETTE))
      palette_.clear();
  }

  d3d_setup_c& setup = renderer_.getSetup();
  bindPointLights(_node);
  setup.setWorld(0, object->getWorldTransformation());
  // World matrix 0 already holds the object's transformation, so palette entry 0 is not uploaded
  // and entry i goes to matrix i from 1 on.
  for (size_t i = 1; i < palette_.size(); ++i) setup.setWorld(int(i), palette_[i]);

  setup.setStreams(mesh->getIndexBuffer(), mesh->getVertexBuffer(), uint32_t(mesh->getStride()),
                   secondMesh ? secondMesh->getVertexBuffer() : nullptr,
                   secondMesh ? uint32_t(secondMesh->getStride()) : 0);
  setup.setVertexFormat(0, &format, secondMesh ? &secondMesh->getSource().getFormat() : nullptr, mesh->isSoftware());
  setup.setPixelShader(0);

  // The upper bound is inclusive, and indices without a surface are skipped. The index i also
  // serves as the batch number in drawMesh.
  for (int i = 0; i <= model->getMaxSurfaceIndex(); ++i)
    if (surface_c* surface = model->getSurface(i))
      drawSurface(_scene, _camera, _clipPlane, _node, model, surface, _layer, i, dissolve, _options);
  palette_.clear();
}

// Submits one batch of the model's mesh. A negative count limit means no limit and becomes
// INT_MAX. The mesh is not tested for null, because drawModel has already returned for models
// without one.
void d3d_drawers_c::drawMesh(model_c* _model, int _mesh) {
  const int limitCount = _model->getCountLimit(_mesh);
  meshOf(_model)->drawBatch(_mesh, _model->getStartOffset(_mesh), limitCount < 0 ? INT_MAX : limitCount);
}

// Draws one batch through an effect. When the early return is taken the surface is not drawn at
// all, since drawSurface does not fall back to fixed-function state afterwards.
void d3d_drawers_c::drawSurfaceEffect(d3d_effect_c& _effect, scene_c* _scene, camera_c* _camera,
                                      const vec4_c* _clipPlane, null_object_c* _node, model_c* _model,
                                      surface_c* _surface, int _layer, int _mesh, float _dissolve,
                                      const render_options_c& _options) {
  // An effect made for software vertex processing cannot run on hardware-processed geometry.
  if (!meshOf(_model)->isSoftware() && _effect.usesSoftwareVertexProcessing())
    return;
  d3d_setup_c& setup = renderer_.getSetup();
  resetForEffect(renderer_);
  setup.setAmbient(_scene->getCompleteAmbientColor());
  setup.setFillMode(_options.wireframe ? d3d9::FILL_WIREFRAME : d3d9::FILL_SOLID);
  setup.setCullMode(_options.mirrored ? d3d9::CULL_CW : d3d9::CULL_CCW);
  setup.setClipping(true);
  // Direct3D 9 reads user clip planes in clip space when a vertex shader runs, but in world space
  // for fixed-function vertices. That is why the view-projection matrix is passed here and not in
  // drawSurface.
  setup.setClipPlanes(_clipPlane, _clipPlane ? 1 : 0, &_camera->getViewProjectionMatrix());
  setup.setInstancing(0);

  const frame_lights_c& lights = frame_.getLights();
  effect_draw_c draw;
  draw.palette = &palette_;
  draw.node = _node;
  draw.surface = _surface;
  draw.camera = _camera;
  // The front directional light is the first in luminance order. The front point light is the one
  // nearest to the node, provided bindPointLights had a free slot and sorted the list; with eight
  // directional lights the list keeps its previous order.
  draw.projector = lights.directionalLights.empty() ? nullptr : lights.directionalLights.front();
  draw.light = lights.pointLights.empty() ? nullptr : lights.pointLights.front();
  draw.scene = _scene;
  draw.dissolve = _dissolve;
  int x, y;
  float aspect;
  renderer_.getViewportPixels(x, y, draw.viewportWidth, draw.viewportHeight, aspect);
  draw.fog = (_node->getRenderFlags() & null_object_c::FOG) ? &_scene->getFog() : nullptr;
  effect_bind_c values;
  fillEffectBind(renderer_, draw, _surface->getShader(), &values);
  runEffectPasses(renderer_, _effect, _layer, values, [&](int, int) { drawMesh(_model, _mesh); });
}

// Draws one batch, by effect if the options allow it and the shader has one, else by deriving
// fixed-function state from scene, node and surface. Scene and node must both allow the depth
// test, node and surface both the lighting.
void d3d_drawers_c::drawSurface(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                                model_c* _model, surface_c* _surface, int _layer, int _mesh, float _dissolve,
                                const render_options_c& _options) {
  if (_options.useEffects) {
    if (d3d_effect_c* effect = effectOf(_surface->getShader())) {
      drawSurfaceEffect(*effect, _scene, _camera, _clipPlane, _node, _model, _surface, _layer, _mesh, _dissolve,
                        _options);
      return;
    }
  }
  d3d_mesh_c* mesh = meshOf(_model);
  d3d_setup_c& setup = renderer_.getSetup();
  const d3d_info_c& info = renderer_.getInfo();

  // Derived values of the fixed-function block.
  const uint32_t nodeFlags = _node->getRenderFlags();
  const bool depthTest = _scene->isDepthTestEnabled() && (nodeFlags & null_object_c::DEPTH_TEST);
  const fog_c* fog = (nodeFlags & null_object_c::FOG) ? &_scene->getFog() : nullptr;
  const bool lit = (nodeFlags & null_object_c::LIGHTING) && _surface->isLightingEnabled();
  const bool vertexColor = _surface->isVertexColorEnabled();
  const bool shaded = lit || vertexColor;
  const bool smooth = shaded && _surface->isSmoothingEnabled();
  const bool specular = lit && hasColor(_surface->getSpecularity());
  // A dissolve of 0.25 on a surface of opacity 0.8 gives 0.6, so an otherwise opaque surface
  // becomes blended while its node dissolves.
  const float opacity = (1.0f - _dissolve) * _surface->getOpacity();
  const bool blend = opacity < 1.0f || _surface->isAlphaBlendingEnabled();
  const bool additive = _surface->isAdditive();
  const bool blending = blend || additive;
  map_c* environment = _surface->getReflectivity() >= 0.01f ? _scene->getReflectionMap() : nullptr;
  // Scaled or blended world matrices change the length of normals, which would make lighting too
  // bright or too dark.
  const bool normalize = !_node->isWorldIdentityScale() || !palette_.empty();

  setup.setNormalize(normalize);
  setup.setClipping(true);
  setup.setClipPlanes(_clipPlane, _clipPlane ? 1 : 0);
  setup.setStencil(false);
  setup.setCullMode(_surface->isDoubleSided() ? d3d9::CULL_NONE : _options.mirrored ? d3d9::CULL_CW : d3d9::CULL_CCW);
  // Blended surfaces test depth but do not write it, so they do not hide what is drawn behind them
  // later.
  setup.setDepth(depthTest, !blending, d3d9::CMP_LESSEQUAL);
  setup.setAlphaTest(_surface->getAlphaThreshold() > 0.0f, _surface->getAlphaThreshold());
  // Three cases occur: alpha blending uses SRCALPHA and INVSRCALPHA, additive ONE and ONE, and
  // both together SRCALPHA and ONE. If neither applies, blending is off and the factors do not
  // matter.
  setup.setBlend(blending, blend ? d3d9::BLEND_SRCALPHA : d3d9::BLEND_ONE, additive ? d3d9::BLEND_ONE : d3d9::BLEND_INVSRCALPHA, d3d9::BLENDOP_ADD);
  setup.setShading(smooth);
  setup.setSpecular(specular);
  setup.setFog(fog, additive);
  setup.setFillMode(_options.wireframe ? d3d9::FILL_WIREFRAME : d3d9::FILL_SOLID);
  setup.setVertexBlend(!palette_.empty(), mesh->getSource().getFormat().weights);
  setup.setColorVertex(vertexColor);
  setup.setLighting(lit);
  if (lit) {
    setup.setMaterial(_surface->getLuminosity(), _surface->getAmbience(), _surface->getDiffusion(),
                      _surface->getSpecularity(), _surface->getShininess(), opacity);
    setup.setAmbient(_scene->getCompleteAmbientColor());
  }

  // Texture stages.
  const int limit = static_cast<int>(info.maxTextureStages());
  int stage = 0;
  const float time = _node->getTime();
  // Slots and stages advance separately, because an empty slot must not leave a gap in the stage
  // chain. With slot 0 empty, the map of slot 1 lands in stage 0 but keeps the operation chosen
  // for slot 1.
  for (int slot = 0; slot < _surface->countColorMaps() && stage < limit; ++slot) {
    map_c* map = _surface->getColorMap(slot);
    if (!map)
      continue;
    uint32_t op = d3d9::TOP_MODULATE;
    // Without lighting or vertex colours there is no shade to multiply by, so the first map
    // replaces the colour.
    if (slot == 0 && !shaded)
      op = d3d9::TOP_SELECTARG1;
    else if (slot > 0)
      op = map->getBlendMode() == 2 ? d3d9::TOP_MODULATE2X : map->getBlendMode() == 3 ? d3d9::TOP_ADD : d3d9::TOP_MODULATE;
    const op_t record = operation(op, d3d9::TA_TEXTURE, d3d9::TA_CURRENT);
    texture_res_c* texture = map->getTexture(time);
    const mat4x3_c* transform = map->getTransformation();
    const mat4x4_c matrix = transform ? mat4x4_c(*transform) : mat4x4_c();
    setup.setTextureStage(stage, record, record, screenTextureOf(texture).texture, map->getTextureCoordinateSet(),
                          transform ? &matrix : nullptr, false);
    setup.setSamplerFilter(stage, map->isMipmapping(), map->isLinearFiltering(), map->isWrapping());
    ++stage;
  }
  // The reflection takes the next stage after the colour maps and is left out when they have used
  // up the limit.
  if (environment && stage < limit) {
    texture_res_c* resource = environment->getTexture(time);
    const screen_texture_s texture = screenTextureOf(resource);
    const d3d_texture_c* deviceTexture = dynamic_cast<d3d_texture_c*>(resource);
    const bool cube = deviceTexture && deviceTexture->isCube();
    mat4x4_c matrix;
    // The stage generates coordinates from the camera-space normal. A cube map needs a direction
    // in world space, hence the camera's orientation. A flat map needs 0 to 1, so u = 0.5x + 0.5
    // and v = 0.5 - 0.5y: a normal facing the viewer hits the centre (0.5, 0.5), and x = 1 hits
    // the right edge.
    if (cube)
      matrix = mat4x4_c(_camera->getWorldOrientation());
    else
      matrix.set(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 0, 0, 0.5f, 0.5f, 0, 0);
    const float reflectivity = _surface->getReflectivity();
    op_t color = operation(d3d9::TOP_ADD, d3d9::TA_TEXTURE, d3d9::TA_CURRENT);
    // TOP_MULTIPLYADD computes arg0 + arg1 * arg2, here the current colour plus texel times
    // reflectivity: 0.25 adds a quarter of the reflection. At full reflectivity a plain add does
    // the same without the texture factor.
    if (reflectivity < 1.0f) {
      setup.setTextureFactor(color_c(reflectivity, reflectivity, reflectivity), 0.0f);
      color = operation(d3d9::TOP_MULTIPLYADD, d3d9::TA_TEXTURE, d3d9::TA_TFACTOR, d3d9::TA_CURRENT);
    }
    // The alpha operation passes the current alpha through, so a reflection does not change the
    // surface's transparency.
    setup.setTextureStage(stage, color, operation(d3d9::TOP_SELECTARG1, d3d9::TA_CURRENT, d3d9::TA_CURRENT), texture.texture,
                          d3d9::TSS_TCI_CAMERASPACENORMAL, &matrix, cube);
    setup.setSamplerFilter(stage, environment->isMipmapping(), environment->isLinearFiltering(),
                           environment->isWrapping());
    ++stage;
  }
  // Direct3D stops at the first disabled stage, so switching off this one also silences leftovers
  // in higher stages. With eight stages in use there is none left to disable.
  if (stage < 8)
    setup.setTextureStage(stage, DISABLE, DISABLE, nullptr);

  const frame_targets_s targets = currentTargets(renderer_);
  setup.setRenderTargets(targets.color, targets.depth);
  setup.setViewport(targets.x, targets.y, targets.width, targets.height);
  setup.setInstancing(0);
  drawMesh(_model, _mesh);
}

// Counts the node's shadow volume into the stencil buffer, for the frame's one shadow light. The
// vertex shaders get that light in object space, the space of the volume's vertices.
void d3d_drawers_c::drawShadowVolume(camera_c* _camera, null_object_c* _node, const render_options_c& _options) {
  geom_object_c* object = static_cast<geom_object_c*>(_node);
  bool stencil = false;
  const std::shared_ptr<d3d9::surface_c> depth = currentDepthSurface(renderer_, stencil);
  light_c* light = frame_.getLights().shadowLight;
  d3d_mesh_c* volume = meshOf(object->getCurrentModel(model_c::TYPE_SHADOW_VOLUME, _camera, _options.lodScale));
  // Nothing is drawn without a volume model, a stencil in the current depth surface or a shadow
  // light.
  if (!volume || !stencil || !light)
    return;

  d3d_setup_c& setup = renderer_.getSetup();
  const bool visible = (_options.flags & render_options_c::DEBUG_SHADOW_VOLUMES) != 0;
  // A normal pass should leave the colours alone and change just the stencil; the debug flag turns
  // colour writes on, and the volume then shows as a faint grey layer of alpha 0.1.
  setup.setRenderTargets(currentColorSurface(renderer_), depth, visible, visible, visible, visible);
  if (visible) {
    setup.setBlend(true, d3d9::BLEND_SRCALPHA, d3d9::BLEND_INVSRCALPHA, d3d9::BLENDOP_ADD);
    setup.setTextureFactor(color_c(0.5f, 0.5f, 0.5f), 0.1f);
    const op_t factor = operation(d3d9::TOP_SELECTARG1, d3d9::TA_TFACTOR, d3d9::TA_CURRENT);
    setup.setTextureStage(0, factor, factor, nullptr);
    setup.setTextureStage(1, DISABLE, DISABLE, nullptr);
  } else {
    setup.setBlend(false);
    setup.setTextureStage(0, DISABLE, DISABLE, nullptr);
  }
  int x, y, width, height;
  float aspect;
  renderer_.getViewportPixels(x, y, width, height, aspect);
  setup.setViewport(x, y, width, height);
  setup.setNormalize(false);
  setup.setClipping(true);
  setup.setClipPlanes(nullptr, 0);
  // Depth writes stay off, because the volume is counted against the scene's depths and must not
  // alter them.
  setup.setDepth(object->isDepthTestEnabled(), false, d3d9::CMP_LESSEQUAL);
  setup.setShading(false);
  setup.setSpecular(false);
  setup.setFog(nullptr, false);
  setup.setLighting(false);
  setup.setFillMode(d3d9::FILL_SOLID);
  setup.setColorVertex(false);
  setup.setVertexBlend(false, 0);
  setup.setStreams(volume->getIndexBuffer(), volume->getVertexBuffer(), uint32_t(volume->getStride()));
  setup.setInstancing(0);

  const mat4x4_c transform = mat4x4_c(object->getWorldTransformation()) * _camera->getViewProjectionMatrix();
  const vertex_format_c& format = volume->getSource().getFormat();
  // select() accepts distant and point lights as shadow light, so the else branch handles a point
  // light.
  if (light->getLightFlags() & light_c::TYPE_DISTANT) {
    vec3_c direction = light->getWorldDirection() * object->getInverseWorldOrientation();
    // The inverse orientation may carry scale, so the direction is brought back to unit length.
    direction.normalize();
    setup.setVertexFormat(SHADOW_DIRECTIONAL_PAIR, &format, nullptr, volume->isSoftware());
    setup.setVertexShaderConstant(SHADOW_DIRECTIONAL_PAIR, "transform", transform);
    setup.setVertexShaderConstant(SHADOW_DIRECTIONAL_PAIR, "lt_dir", direction, 1.0f);
    setup.setVertexShaderConstant(SHADOW_DIRECTIONAL_PAIR, "depth", SHADOW_EXTRUSION_DEPTH);
  } else {
    const vec3_c position = light->getWorldPosition() * object->getInverseWorldTransformation();
    setup.setVertexFormat(SHADOW_POINT_PAIR, &format, nullptr, volume->isSoftware());
    setup.setVertexShaderConstant(SHADOW_POINT_PAIR, "transform", transform);
    setup.setVertexShaderConstant(SHADOW_POINT_PAIR, "lt_pos", position, 1.0f);
    setup.setVertexShaderConstant(SHADOW_POINT_PAIR, "depth", SHADOW_EXTRUSION_DEPTH);
  }
  setup.setPixelShader(0);

  // Depth-fail counting: back faces behind the scene count up, front faces count down.
  if (twoSidedAllowed_ && (renderer_.getInfo().getCaps().StencilCaps & d3d9::STENCILCAPS_TWOSIDED)) {
    setup.setCullMode(d3d9::CULL_NONE);
    setup.setStencil(true, 0, d3d9::CMP_ALWAYS, d3d9::STENCILOP_KEEP, d3d9::STENCILOP_KEEP, d3d9::STENCILOP_DECR, true, d3d9::CMP_ALWAYS,
                     d3d9::STENCILOP_KEEP, d3d9::STENCILOP_KEEP, d3d9::STENCILOP_INCR);
    volume->drawAll();
  } else {
    // Without two-sided stencil the volume is drawn twice, once per facing, and mirroring swaps
    // the cull modes because it reverses the winding. Front faces go first, so the counter has to
    // wrap: with eight stencil bits, a pixel with one front and one back face behind the scene
    // goes 0, 255, 0. A saturating decrement would stay at 0 and end at 1, a false shadow.
    setup.setCullMode(_options.mirrored ? d3d9::CULL_CW : d3d9::CULL_CCW);
    setup.setStencil(true, 0, d3d9::CMP_ALWAYS, d3d9::STENCILOP_KEEP, d3d9::STENCILOP_KEEP, d3d9::STENCILOP_DECR);
    volume->drawAll();
    setup.setCullMode(_options.mirrored ? d3d9::CULL_CCW : d3d9::CULL_CW);
    setup.setStencil(true, 0, d3d9::CMP_ALWAYS, d3d9::STENCILOP_KEEP, d3d9::STENCILOP_KEEP, d3d9::STENCILOP_INCR);
    volume->drawAll();
  }
}
