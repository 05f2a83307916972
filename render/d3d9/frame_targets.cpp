/*
 * Resolves the renderer's current render target into Direct3D surfaces, a viewport and textures.
 * Colour and depth are looked up separately, so a target without a depth surface of its own is
 * drawn with the device's. A resource that is not a d3d_texture_c yields null or default values,
 * not an error.
 */
#include "render/d3d9/frame_targets.h"

#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/d3d_texture.h"
#include "scene/texture_map.h"

namespace {

std::shared_ptr<d3d9::surface_c> firstSurface(texture_res_c* _texture) {
  d3d_texture_c* texture = dynamic_cast<d3d_texture_c*>(_texture);
  return texture ? texture->getSurface(0) : nullptr;
}

}  // namespace

std::shared_ptr<d3d9::surface_c> currentColorSurface(d3d_renderer_c& _renderer) {
  render_target_c* target = _renderer.getRenderTarget();
  if (!target)
    return _renderer.getBackBuffer();
  return firstSurface(target->getTexture());
}

std::shared_ptr<d3d9::surface_c> currentDepthSurface(d3d_renderer_c& _renderer, bool& _stencil) {
  render_target_c* target = _renderer.getRenderTarget();
  if (target) {
    if (texture_res_c* depth = target->getDepthSurface()) {
      // The stencil answer has to describe the surface being returned, so it comes from the target
      // here and from the renderer below.
      _stencil = target->getStencilBits() > 0;
      return firstSurface(depth);
    }
  }
  _stencil = _renderer.hasStencil();
  return _renderer.getDepthSurface();
}

frame_targets_s currentTargets(d3d_renderer_c& _renderer) {
  frame_targets_s targets;
  targets.color = currentColorSurface(_renderer);
  targets.depth = currentDepthSurface(_renderer, targets.stencil);
  // Needed as an output argument of the call; the value is not passed on.
  float aspect;
  _renderer.getViewportPixels(targets.x, targets.y, targets.width, targets.height, aspect);
  return targets;
}

screen_texture_s screenTextureOf(texture_res_c* _texture) {
  screen_texture_s result;
  if (d3d_texture_c* texture = dynamic_cast<d3d_texture_c*>(_texture)) {
    result.texture = texture->getBaseTexture();
    result.width = texture->getWidth();
    result.height = texture->getHeight();
    result.mipmapped = texture->isMipmapped();
  }
  return result;
}
