#pragma once
// Where the renderer's drawing lands: the colour and depth surfaces of its current render target
// (a render-target map), or the back buffer and the device's depth surface without one.

#include <memory>

#include "platform/d3d9/d3d9.h"
#include "render/d3d9/screen_drawing.h"

class d3d_renderer_c;
class texture_res_c;

// The level-0 surface of the render target's colour texture, else the back buffer. Null when the
// target has no texture on this device.
std::shared_ptr<d3d9::surface_c> currentColorSurface(d3d_renderer_c& _renderer);
// The render target's depth surface when it has one (with a stencil when made with stencil bits),
// else the device's depth surface and whether it was made with a stencil.
std::shared_ptr<d3d9::surface_c> currentDepthSurface(d3d_renderer_c& _renderer, bool& _stencil);
// Both, with the renderer's viewport in pixels.
frame_targets_s currentTargets(d3d_renderer_c& _renderer);
// The device texture of a resource of this renderer; empty for any other.
screen_texture_s screenTextureOf(texture_res_c* _texture);
