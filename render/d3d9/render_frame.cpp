/*
 * Turns one scene and camera into an ordered run of drawer calls: device state first, then lights,
 * then the sorted nodes layer by layer. renderLayers fills the members lights_ and sorted_, and
 * drawNode, which keeps no state, picks the drawer for each node it is handed. The lights must be
 * selected before the layers run, since the shadow layer depends on the chosen shadow light. At
 * the end lights_ is emptied, while sorted_ keeps its node pointers.
 */
#include "render/d3d9/render_frame.h"

#include "foundation/math/matrix.h"
#include "foundation/script/script_watchdog.h"
#include "render/d3d9/d3d_setup.h"
#include "render/d3d9/frame_projection.h"
#include "scene/camera.h"
#include "scene/light.h"
#include "scene/object_stream.h"
#include "scene/scene.h"
#include "scene/sprite.h"

// The class id alone decides the drawer, and a node with another id is passed over in silence.
// Sprites and flares share drawSprite: a sprite goes in with size 1, a flare with its current size
// for this camera.
void render_frame_c::drawNode(frame_drawers_c& _drawers, scene_c* _scene, camera_c* _camera,
                              const vec4_c* _clipPlane, null_object_c* _node, int _layer,
                              const render_options_c& _options) {
  const uint32_t id = _node->getClassId();
  const uint32_t flags = _options.flags;
  if (id == fourCC("GEOM")) {
    if (flags & render_options_c::DRAW_GEOMETRY)
      _drawers.drawGeometryObject(_scene, _camera, _clipPlane, _node, _layer, _options);
  } else if (id == fourCC("RIGG")) {
    if (flags & render_options_c::DRAW_RIGGED)
      _drawers.drawSkinnedObject(_scene, _camera, _clipPlane, _node, _layer, _options);
  } else if (id == fourCC("SPRT")) {
    if (flags & render_options_c::DRAW_SPRITES)
      _drawers.drawSprite(_scene, _camera, _clipPlane, _node, 1.0f, _options);
  } else if (id == fourCC("FLRE")) {
    if (flags & render_options_c::DRAW_FLARES)
      _drawers.drawSprite(_scene, _camera, _clipPlane, _node, static_cast<flare_c*>(_node)->getCurrentSize(_camera),
                          _options);
  } else if (id == fourCC("EMIT")) {
    if (flags & render_options_c::DRAW_EMITTERS)
      _drawers.drawParticles(_scene, _camera, _clipPlane, _node, _options);
  } else if (id == fourCC("TERN")) {
    if (flags & render_options_c::DRAW_TERRAIN)
      _drawers.drawTerrain(_scene, _camera, _clipPlane, _node, _options);
  }
}

void render_frame_c::renderLayers(d3d_setup_c& _setup, frame_drawers_c& _drawers, unsigned _maxUserClipPlanes,
                                  const render_layers_c& _layers, camera_c* _camera, const vec4_c* _clipPlane,
                                  scene_c* _scene, const render_options_c& _options) {
  // View and projection.
  const mat4x3_c view = _camera->getViewMatrix();
  _setup.setView(view);
  if (_clipPlane && _maxUserClipPlanes == 0) {
    _setup.setProjection(getObliqueProjection(mat4x4_c(view), _camera->getProjectionMatrix(), *_clipPlane));
    // drawLayer below captures this pointer by reference, so clearing it here hides the plane from
    // every drawer; otherwise drawSprite, for one, would still ask for a user clip plane the
    // device lacks.
    _clipPlane = nullptr;
  } else {
    _setup.setProjection(_camera->getProjectionMatrix());
  }

  // Lights: the directional ones into the first slots, the rest switched off.
  lights_.select(*_scene, sorter_);
  const int directional = static_cast<int>(lights_.directionalLights.size());
  // Every slot is written, so no light of an earlier pass survives: with two directional lights,
  // slots 0 and 1 get them and the rest get null.
  for (int slot = 0; slot < MAX_FRAME_LIGHTS; ++slot)
    _setup.setLight(slot, slot < directional ? lights_.directionalLights[slot] : nullptr);

  sorter_.sortLayers(sorted_, _layers, view, _scene->isDepthTestEnabled(), _options);

  // Once the process is told to end, the frame draws no more nodes: a scene of millions of
  // triangles may keep a software renderer busy for seconds, and the game ends after the frame.
  const auto drawLayer = [&](int _layer) {
    for (null_object_c* node : sorted_[_layer]) {
      if (script_watchdog_c::endRequested()) return false;
      drawNode(_drawers, _scene, _camera, _clipPlane, node, _layer, _options);
    }
    return true;
  };
  // A break leaves only this loop, so the overlays and the clearing of the lights still run.
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer) {
    if (layer == RENDER_LAYER_SHADOW) {
      // Shadow volumes count into the stencil; without stencil or light the layer is skipped.
      light_c* shadowLight = lights_.shadowLight;
      if (!sorted_[layer].empty() && shadowLight && _drawers.hasStencil()) {
        if (!drawLayer(layer)) break;
        if (shadowLight->getShadowIntensity() > 0.0f)
          _drawers.drawShadowDarkening(shadowLight->getShadowColor(), shadowLight->getShadowIntensity());
      }
      continue;
    }
    if (!drawLayer(layer)) break;
  }

  if (_options.flags & (render_options_c::DEBUG_SKELETONS | render_options_c::DEBUG_BOUNDING_BOXES))
    _drawers.drawDebugOverlays(sorted_, _scene, _options);

  lights_.clear();
}
