/*
 * Picks the lights of a render pass and re-sorts its point lights around whatever is being drawn.
 * select() has to run first: it drops lights that add nothing, orders the rest by luminance and
 * fills the public lists. The per-object methods then sort that same point list by distance, so a
 * call changes the order the next reader finds and the brightness order is not restored until the
 * next select().
 */
#include "render/d3d9/frame_lights.h"

#include <algorithm>

#include "foundation/math/matrix.h"
#include "render/d3d9/frame_sort.h"
#include "scene/light.h"
#include "scene/scene.h"

void frame_lights_c::select(scene_c& _scene, counting_sorter_c& _sorter) {
  std::vector<light_c*> lights;
  lights.reserve(_scene.countLights());
  for (int i = 0; i < _scene.countLights(); ++i)
    if (light_c* light = _scene.getLight(i))
      lights.push_back(light);
  select(lights, _sorter);
}

void frame_lights_c::select(const std::vector<light_c*>& _lights, counting_sorter_c& _sorter) {
  clear();
  collected_.clear();
  for (light_c* light : _lights) {
    const uint32_t flags = light->getLightFlags();
    if ((flags & (light_c::DIFFUSE | light_c::SPECULAR)) && getLightLuminance(*light) > 0.0f)
      collected_.push_back(light);
  }
  _sorter.sortLightsByLuminance(sorted_, collected_);
  for (light_c* light : sorted_) {
    const uint32_t flags = light->getLightFlags();
    // sorted_ runs from bright to dim, so the cap drops the dimmest distant lights.
    if ((flags & light_c::TYPE_DISTANT) && directionalLights.size() < MAX_FRAME_LIGHTS)
      directionalLights.push_back(light);
    if (flags & light_c::TYPE_POINT)
      pointLights.push_back(light);
    // The first match stays, so this is the earliest qualifying light in sorted order, even a
    // distant one that found no room among the eight.
    if (!shadowLight && (flags & (light_c::TYPE_DISTANT | light_c::TYPE_POINT)) && (flags & light_c::DIFFUSE) &&
        (flags & light_c::SHADOWS))
      shadowLight = light;
  }
}

void frame_lights_c::clear() {
  directionalLights.clear();
  pointLights.clear();
  shadowLight = nullptr;
}

namespace {

void sortByDistance(std::vector<light_c*>& _lights, const vec3_c& _position) {
  std::sort(_lights.begin(), _lights.end(), [&](light_c* _a, light_c* _b) {
    return (_a->getWorldPosition() - _position).getMagnitude() < (_b->getWorldPosition() - _position).getMagnitude();
  });
}

}  // namespace

int frame_lights_c::orderPointLightsFor(const vec3_c& _position) {
  // With 5 directional and 6 point lights, 3 slots are free and 3 is returned, though the whole
  // point list gets sorted.
  const int free = MAX_FRAME_LIGHTS - static_cast<int>(directionalLights.size());
  const int n = std::min(static_cast<int>(pointLights.size()), free);
  if (n > 0)
    sortByDistance(pointLights, _position);
  return std::max(n, 0);
}

int frame_lights_c::chooseTerrainLights(const vec3_c& _min, const vec3_c& _max, terrain_light_s (&_out)[2]) {
  _out[0] = terrain_light_s();
  _out[1] = terrain_light_s();
  if (pointLights.empty())
    return 0;
  const vec3_c centre = (_min + _max) * 0.5f;
  const float halfDiagonal = 0.5f * (_max - _min).getMagnitude();
  sortByDistance(pointLights, centre);
  int taken = 0;
  for (light_c* light : pointLights) {
    if (taken == 2)
      break;
    if (!light->isAffectingDiffuse())
      continue;
    const vec3_c position = light->getWorldPosition();
    const float range = light->getFalloffRange();
    // Written as a negated less-than so that a NaN distance also rejects the light. With a half
    // diagonal of 50 and a range of 20, a light 60 away is taken and one 70 away is not.
    if (!((position - centre).getMagnitude() < halfDiagonal + range))
      continue;
    terrain_light_s& out = _out[taken++];
    out.position = position;
    out.range = range;
    bool falloff, squared;
    light->getIntensityFalloff(falloff, squared);
    // The coefficients are ordered constant, linear, quadratic. The chosen term reaches 1 at the
    // nominal distance: for d = 10 the linear one is 0.1 and the squared one 0.01.
    const float d = light->getFalloffNominalDistance();
    if (!falloff)
      out.attenuation = vec3_c(1.0f, 0.0f, 0.0f);
    else if (squared)
      out.attenuation = vec3_c(0.0f, 0.0f, 1.0f / (d * d));
    else
      out.attenuation = vec3_c(0.0f, 1.0f / d, 0.0f);
    const color_c& c = light->getColor();
    const float k = light->getIntensity();
    out.color = color_c(c.r * k, c.g * k, c.b * k);
  }
  return taken;
}
