#pragma once
// Drawing through an engine effect: the values of one draw completed with the textures of the
// surface's maps and the shader parameter set's named values, the passes of a layer run into
// their own targets or the current one, and the full-target quad of scene effects.

#include <functional>

#include "foundation/math/vector.h"
#include "render/d3d9/effect_values.h"

class d3d_renderer_c;
class d3d_effect_c;
class shader_c;
class map_c;

// The compiled device effect of a shader node; null when it has none on this renderer or its
// effect did not compile.
d3d_effect_c* effectOf(shader_c* _shader);

// What every effect draw starts from: the material, render states, samplers, textures and
// texture stages at their defaults, and the current depth surface.
void resetForEffect(d3d_renderer_c& _renderer);

// gatherEffectValues, then the surface's colour and normal maps, the scene's reflection and
// environment maps, the named values of _parameters (may be null) and the current colour target.
void fillEffectBind(d3d_renderer_c& _renderer, const effect_draw_c& _draw, shader_c* _parameters, effect_bind_c* _values);

// Binds the values, then for each of the layer's passes (every pass for a negative layer) sets
// the pass target, or the current colour target with the renderer's viewport, and calls _draw
// with the size of the target drawn into between beginPass and endPass; ends the effect and
// leaves no shaders on the device.
void runEffectPasses(d3d_renderer_c& _renderer, d3d_effect_c& _effect, int _layer, const effect_bind_c& _values,
                     const std::function<void(int _width, int _height)>& _draw);

// Two triangles covering the target in clip space, shifted by half a pixel of a _width x _height
// target, at depth 1, with texture coordinates _t0 at the top left to _t1 at the bottom right.
void drawEffectQuad(d3d_renderer_c& _renderer, float _width, float _height, const vec2_c& _t0, const vec2_c& _t1);
