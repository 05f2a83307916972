// Values of an effect draw derived from the node, surface, camera, lights, scene and fog.
#include "render/d3d9/effect_values.h"

#include <algorithm>

#include "scene/box.h"
#include "scene/camera.h"
#include "scene/material.h"
#include "scene/null_object.h"
#include "scene/scene.h"

namespace {

// Widens one row of an affine matrix to four components. The callers rely on rows 0 to 2 being the
// axes and row 3 the translation.
vec4_c row(const mat4x3_c& _m, int _r, float _w) {
  const vec3_c& v = _m.getRow(_r);
  return vec4_c(v.x, v.y, v.z, _w);
}

vec3_c fromColor(const color_c& _c) { return vec3_c(_c.r, _c.g, _c.b); }

}  // namespace

void gatherEffectValues(const effect_draw_c& _d, effect_bind_c* _v) {
  effect_bind_c& v = *_v;
  // Resetting first means that an absent node, camera, light, surface or fog leaves the defaults
  // in place, not the values of an earlier draw.
  v = effect_bind_c{};
  if (_d.node) {
    v.world = mat4x4_c(_d.node->getWorldTransformation());
    v.inverseWorld = mat4x4_c(_d.node->getInverseWorldTransformation());
    const aa_box_c& box = _d.node->getBoundingBox();
    v.hasNode = true;
    v.boxMin = box.min;
    v.boxMax = box.max;
  }
  if (_d.palette) {
    for (const mat4x3_c& m : *_d.palette) v.palette.push_back(mat4x4_c(m));
  }
  if (_d.camera) {
    camera_c& c = *_d.camera;
    v.view = mat4x4_c(c.getInverseWorldTransformation());
    const mat4x3_c& world = c.getWorldTransformation();
    v.viewInverse = mat4x4_c(world);
    v.projection = c.getProjectionMatrix();
    v.viewProjection = c.getViewProjectionMatrix();
    v.cameraPosition = row(world, 3, 1);
    for (int i = 0; i < 3; ++i) v.cameraAxes[i] = row(world, i, 1);
    const projection_c& p = c.getProjection();
    v.nearPlane = p.nearDistance;
    v.farPlane = p.farDistance;
    v.projectionWidth = p.width;
    v.projectionHeight = p.height;
  }
  v.viewportWidth = float(_d.viewportWidth);
  v.viewportHeight = float(_d.viewportHeight);
  if (_d.light) {
    v.hasLight = true;
    v.lightPosition = row(_d.light->getWorldTransformation(), 3, 1);
  }
  if (_d.projector) {
    v.hasProjector = true;
    const vec3_c& z = _d.projector->getWorldOrientation().getRow(2);
    v.projectorDirection = vec4_c(z.x, z.y, z.z, 1);
  }
  // A dissolve of 0.25 gives a fade of 0.75. The clamp keeps a dissolve outside 0 to 1 from giving
  // a negative fade or one above 1.
  v.fade = std::min(std::max(1.0f - _d.dissolve, 0.0f), 1.0f);
  // Holds for draws without a surface. With one it is replaced below by the product: fade 0.75 and
  // surface opacity 0.5 give 0.375.
  v.opacity = v.fade;
  if (_d.surface) {
    surface_c& s = *_d.surface;
    v.luminosity = fromColor(s.getLuminosity());
    v.ambience = fromColor(s.getAmbience());
    v.diffusion = fromColor(s.getDiffusion());
    v.specularity = fromColor(s.getSpecularity());
    v.shininess = s.getShininess();
    v.reflectivity = s.getReflectivity();
    v.bumpiness = s.getBumpiness();
    v.opacity = v.fade * s.getOpacity();
    // Counts the filled slots among the first four, not the highest one in use: maps in slots 0
    // and 2 add 2.
    for (int slot = 0; slot < 4; ++slot) v.colorMapCount += s.getColorMap(slot) ? 1 : 0;
    v.normalCount = s.getNormalMap() ? 1 : 0;
  }
  // The node's own clock wins; the scene's clock is the fallback for draws without a node.
  if (_d.node) {
    v.time = _d.node->getTime();
  } else if (_d.scene) {
    v.time = _d.scene->getTime();
  }
  if (_d.fog) {
    v.hasFog = true;
    v.fogStart = _d.fog->start;
    v.fogEnd = _d.fog->end;
    v.fogDensity = _d.fog->density;
    v.fogMode = _d.fog->mode;
    // Colour and start distance share one four-component value, so the start is stored twice, here
    // and in fogStart.
    v.fogFollowing[0] = _d.fog->color.r;
    v.fogFollowing[1] = _d.fog->color.g;
    v.fogFollowing[2] = _d.fog->color.b;
    v.fogFollowing[3] = _d.fog->start;
  }
}
