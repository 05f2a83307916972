/*
 * Works out how a sprite or flare appears to a camera, from plain values and without stored state.
 * A flare's world matrix becomes a view position, brightness follows from that position, and size
 * builds on brightness. Depth z is positive in front of the camera.
 */
#include "scene/flare_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

const int layerOpaque = 3;
const int layerTransparent = 7;
const float fadeStart = 1.0f;
const float fadeEnd = 1.2f;
// The reciprocal of fadeEnd - fadeStart, so the three must change together: at 1.1 the fade is 1 -
// 0.1 * 5 = 0.5.
const float fadeSlope = 5.0f;

float axisFade(float _s) { return _s <= fadeStart ? 1.0f : 1.0f - (_s - fadeStart) * fadeSlope; }

}  // namespace

int spriteLayer(uint32_t _flags, float _completeDissolve)
{
  const bool blended = (_flags & (SPRITE_ADDITIVE | SPRITE_ALPHA_BLENDING)) != 0;
  return blended || _completeDissolve > 0.0f ? layerTransparent : layerOpaque;
}

float clampAlphaThreshold(float _t) { return std::min(std::max(_t, 0.0f), 1.0f); }

float clampNominalDistance(float _d) { return std::max(_d, FLT_EPSILON); }

vec3_c flareViewPosition(const mat4x3_c& _world, const mat4x3_c& _view)
{
  vec3_c p;
  p.setProduct(_world.getTranslation(), _view);
  return p;
}

float flareOffScreenFade(const vec3_c& _view, const projection_c& _projection)
{
  // The divisor is the view's half-width at the flare's depth and needs z > 0, which
  // flareBrightness checks first: width 2, near 1 and z 10 give 10, so x = 11 yields 1.1.
  const float sx = std::fabs(_view.x) / (_view.z * _projection.width / (2.0f * _projection.nearDistance));
  const float sy = std::fabs(_view.y) / (_view.z * _projection.height / (2.0f * _projection.nearDistance));
  // The negated comparisons also fade out a NaN from a degenerate projection.
  if (!(sx < fadeEnd) || !(sy < fadeEnd)) return 0.0f;
  return axisFade(sx) * axisFade(sy);
}

float flareBrightness(const vec3_c& _view, const projection_c& _projection, float _intensity, uint32_t _flags)
{
  if (_view.z <= 0.0f || _intensity <= 0.0f) return 0.0f;
  float b = _intensity;
  if (_flags & FLARE_FADING_OFF_SCREEN) b *= flareOffScreenFade(_view, _projection);
  return b > 0.0f ? b : 0.0f;
}

float flareCurrentSize(const vec3_c& _view, const projection_c& _projection, float _intensity,
                       float _nominalDistance, uint32_t _flags)
{
  const float b = flareBrightness(_view, _projection, _intensity, _flags);
  if (b == 0.0f) return 0.0f;
  if (_flags & FLARE_FADING_WITH_DISTANCE) return _nominalDistance * b;
  return _nominalDistance * b * _view.z;
}

vec3_c secondaryViewPosition(const vec3_c& _flareView, float _offset)
{
  // The depth stays as it is; an offset of -1 mirrors the flare through the centre.
  return vec3_c(_flareView.x * _offset, _flareView.y * _offset, _flareView.z);
}
