#pragma once
// One render pass of a scene as the Direct3D renderer runs it: the view and projection (with the
// clip plane folded into the projection on devices without user clip planes), the lights of the
// pass, the depth-sorted layer lists, and the dispatch of every node to its drawer in layer
// order, the shadow layer followed by the darkening of the stencilled pixels.

#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"
#include "render/d3d9/frame_lights.h"
#include "render/d3d9/frame_sort.h"
#include "render/render_layers.h"

class camera_c;
class d3d_setup_c;
class null_object_c;
class scene_c;

// The drawers a pass dispatches to; the renderer implements them.
class frame_drawers_c {
 public:
  virtual ~frame_drawers_c() = default;
  virtual void drawGeometryObject(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                                  int _layer, const render_options_c& _options) = 0;
  virtual void drawSkinnedObject(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                                 int _layer, const render_options_c& _options) = 0;
  virtual void drawSprite(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                          float _size, const render_options_c& _options) = 0;
  // The result of the particle draw (0 when it succeeded or there was nothing to draw); the pass
  // ignores it.
  virtual int drawParticles(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                            const render_options_c& _options) = 0;
  virtual void drawTerrain(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                           const render_options_c& _options) = 0;
  // Whether the current depth surface has a stencil.
  virtual bool hasStencil() = 0;
  virtual void drawShadowDarkening(const color_c& _color, float _intensity) = 0;
  // The skeleton and bounding-box overlays over the sorted lists.
  virtual void drawDebugOverlays(const std::vector<null_object_c*> (&_sorted)[RENDER_LAYER_COUNT], scene_c* _scene,
                                 const render_options_c& _options) = 0;
};

class render_frame_c {
 public:
  // Runs one pass. _maxUserClipPlanes is the device's count (0: the plane becomes an oblique near
  // plane and no drawer sees it).
  void renderLayers(d3d_setup_c& _setup, frame_drawers_c& _drawers, unsigned _maxUserClipPlanes,
                    const render_layers_c& _layers, camera_c* _camera, const vec4_c* _clipPlane, scene_c* _scene,
                    const render_options_c& _options);
  // One node to its drawer by class id, when the options' bit for its kind is set.
  void drawNode(frame_drawers_c& _drawers, scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane,
                null_object_c* _node, int _layer, const render_options_c& _options);

  // The lights of the pass in progress (empty outside a pass).
  frame_lights_c& getLights() { return lights_; }
  counting_sorter_c& getSorter() { return sorter_; }
  const std::vector<null_object_c*>& getSorted(int _layer) const { return sorted_[_layer]; }

 private:
  counting_sorter_c sorter_;
  frame_lights_c lights_;
  std::vector<null_object_c*> sorted_[RENDER_LAYER_COUNT];
};
