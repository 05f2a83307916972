#pragma once
// How sprites and lens flares look from a camera: the sprite's render layer, a flare's position in
// the camera's view, its fade near the border of the view, its brightness and apparent size, and
// where its secondary flares go. The drawable sprite and flare nodes apply these each pass.

#include <cstdint>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "scene/frustum.h"

// Sprite bits in the drawable node's flag word.
enum sprite_flag_e : uint32_t {
  SPRITE_ADDITIVE = 0x10000,
  SPRITE_ALPHA_BLENDING = 0x20000,
  SPRITE_CAMERA_FACING = 0x40000,
  FLARE_FADING_OFF_SCREEN = 0x1000000,
  FLARE_FADING_WITH_DISTANCE = 0x2000000,
};

// Camera facing, visible, depth test.
constexpr uint32_t SPRITE_DEFAULT_FLAGS = 0x40005;
// The sprite's with the additive bit set and depth test cleared.
constexpr uint32_t FLARE_DEFAULT_FLAGS = 0x50001;
// Half the diagonal of the 2 x 2 square in every direction: its bounds in any orientation.
constexpr float SPRITE_BOUND = 1.4142135f;

// The layer list a sprite goes to: 7 ("transparent") when additive, alpha blended or dissolving
// at all, else 3 ("opaque").
int spriteLayer(uint32_t _flags, float _completeDissolve);
float clampAlphaThreshold(float _t);
// At least 2^-23.
float clampNominalDistance(float _d);

// The flare's world position (the translation of _world) in the view space of _view (the
// camera's inverse world matrix).
vec3_c flareViewPosition(const mat4x3_c& _world, const mat4x3_c& _view);
// 1 inside the view, falling to 0 between 1 and 1.2 times the half-width or half-height of the
// view at the flare's depth.
float flareOffScreenFade(const vec3_c& _view, const projection_c& _projection);
// 0 behind the camera or without intensity; else the intensity, faded off screen when asked.
float flareBrightness(const vec3_c& _view, const projection_c& _projection, float _intensity, uint32_t _flags);
// 0 when dark; the nominal distance times the brightness with fading with distance, else also
// times the depth so that the flare keeps its size on the screen.
float flareCurrentSize(const vec3_c& _view, const projection_c& _projection, float _intensity,
                       float _nominalDistance, uint32_t _flags);
// A secondary's view position: on the line from the centre of the view at the flare's depth
// (offset 0) through the flare (offset 1).
vec3_c secondaryViewPosition(const vec3_c& _flareView, float _offset);
// A secondary's dissolve from the flare's complete dissolve and brightness.
inline float secondaryDissolve(float _flareDissolve, float _brightness) { return 1.0f - (1.0f - _flareDissolve) * _brightness; }
