// Scene passes of the renderer: the pass logic of render_frame_c with the renderer's drawers.
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/frame_targets.h"
#include "scene/camera.h"
#include "render/d3d9/geometry_drawing.h"
#include "render/d3d9/render_frame.h"

namespace {

// The frame state is process-wide scratch data shared by every renderer: built on first use and
// kept, so a pass allocates nothing once the lists have grown.
render_frame_c& sharedFrame() {
  static render_frame_c frame;
  return frame;
}

}  // namespace

void d3d_renderer_c::renderLayers(const render_layers_c& _layers, camera_c* _camera, const vec4_c* _clipPlane,
                                  scene_c* _scene, const render_options_c* _options) {
  if (!inFrame_ || !_scene || !_camera)
    return;
  const render_options_c defaults;
  const render_options_c& options = _options ? *_options : defaults;
  if (pendingFillWaits()) {
    // A pending depth fill is done where the pass can draw, all of it when that is not known.
    const frame_targets_s targets = currentTargets(*this);
    const pixel_rect_s viewport{targets.x, targets.y, targets.x + targets.width, targets.y + targets.height};
    std::vector<pixel_rect_s>& reach = passReach_;
    if (targets.depth == pendingDepthSurface() &&
        findPassReach(_layers, options, _clipPlane, _camera->getViewMatrix(), _camera->getProjectionMatrix(), viewport,
                      reach))
      settleDepthFill(reach);
    else
      settleDepthFill();
  }
  render_frame_c& frame = sharedFrame();
  d3d_drawers_c drawers(*this, frame);
  frame.renderLayers(getSetup(), drawers, getInfo().maxUserClipPlanes(false), _layers, _camera, _clipPlane, _scene,
                     options);
}
