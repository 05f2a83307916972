/*
 * Renders a mirrored view and a stretched view of the scene into two textures that the water's
 * shader samples. The shader's parameters own both textures; the class keeps plain pointers to
 * them, and a null pointer means that view is off. setupTargets replaces the textures, and render
 * and clearTargets fill them once prepare has hidden the water and accepted its position. While
 * render runs, the scene's object visibility, the camera's transformation and the renderer's
 * target and viewport are borrowed, and they are put back before the water is shown again.
 */
#include "render/scene_drawing/water_surface.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>

#include "foundation/math/matrix.h"
#include "foundation/math/scalar.h"
#include "foundation/text/told_line.h"
#include "render/image/texture_image.h"
#include "render/renderer.h"
#include "scene/box.h"
#include "scene/camera.h"
#include "scene/frustum.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"

namespace {

const char* const REFLECTION_MAP = "reflection_map";
const char* const REFRACTION_MAP = "refraction_map";
const char* const REFLECTION_FLAG = "reflection";
const char* const REFRACTION_FLAG = "refraction";
const char* const WAVES_HEADING = "waves_heading";

constexpr int HIGH_QUALITY_SIZE = 512;
constexpr int LOW_QUALITY_SIZE = 256;
constexpr int TARGET_DEPTH_BITS = 16;
// The targets are square but are rendered with a 4:3 aspect, so the picture is squeezed
// horizontally into the texture.
constexpr float TARGET_ASPECT = 1.3333334f;
// The planes keep what reaches y >= -2 in the reflection and y <= 2 in the refraction.
const vec4_c REFLECTION_CLIP_PLANE(0.0f, 1.0f, 0.0f, 2.0f);
// A plane (a, b, c, d) keeps points where ax + by + cz + d >= 0. Here that is -y + 2 >= 0, so y =
// 1 stays and y = 3 is cut. The two units past the surface let both pictures overlap at the water
// line.
const vec4_c REFRACTION_CLIP_PLANE(0.0f, -1.0f, 0.0f, 2.0f);

// Where the targets draw, restored after them.
struct saved_view_s {
  int x, y, width, height;
  float aspect;
  render_target_c* target;

  // Must be built before the first aimAt, because it captures whatever target and viewport are
  // current at that moment.
  explicit saved_view_s(renderer_c& _renderer) : target(_renderer.getRenderTarget()) {
    _renderer.getViewportPixels(x, y, width, height, aspect);
  }
  void restore(renderer_c& _renderer) const {
    _renderer.setRenderTarget(target);
    _renderer.setViewportPixels(x, y, width, height, aspect);
  }
};

// Makes the target the renderer's colour target with a viewport covering it.
void aimAt(renderer_c& _renderer, render_target_c* _target, float _aspect) {
  _renderer.setRenderTarget(_target);
  // A target without an image gives a 0 x 0 viewport instead of a null dereference.
  const boost::shared_ptr<texture_image_c>& image = _target->getSource().getImage();
  const int width = image ? image->getWidth() : 0;
  const int height = image ? image->getHeight() : 0;
  _renderer.setViewportPixels(0, 0, width, height, _aspect);
}

// A target's depth from the last frame would hide what moved since: every render starts from a
// cleared depth and stencil (the colour is drawn over).
void clearDepth(renderer_c& _renderer) {
  // The first of the three switches is for colour and is off, so the black passed here is never
  // written.
  _renderer.clearBuffers(color_c(0.0f, 0.0f, 0.0f), 0.0f, false, true, true);
  _renderer.beginRendering();
}

}  // namespace

// A water object that another owner holds is ignored, which leaves water_ null. Without the scene,
// its camera or the water, render and clearTargets return at once, and without the water the
// shader functions do nothing either.
water_surface_c::water_surface_c(scene_c* _scene, geom_object_c* _water) : scene_(_scene) {
  if (scene_) {
    camera_ = scene_->getCamera(0);
    if (_water && _water->getOwner() == scene_)
      water_ = _water;
  }
  setupTargets(true, true, true);
  setWavesHeading(0.0f);
}

water_surface_c::~water_surface_c() {
  // A destructor must not let an exception out, since that would end the program, so a failure is
  // only reported.
  try {
    setupTargets(false, false, false);
  } catch (const std::exception& _e) {
    std::cerr << toldText(_e.what(), TOLD_LINE_BYTES) << std::endl;
  }
}

// Looks the shader up on each call instead of keeping it, so a surface or shader exchanged later
// is picked up. Null when any link of the chain is absent.
shader_c* water_surface_c::findShader() const {
  if (!water_)
    return nullptr;
  surface_c* surface = water_->getSurface(0);
  return surface ? surface->getShader() : nullptr;
}

void water_surface_c::setupTargets(bool _reflection, bool _refraction, bool _highQuality) {
  shader_c* shader = findShader();
  if (!shader)
    return;
  const char* technique = shader->getTechniqueName();
  // The technique can only switch a target off; it never turns on one the caller declined.
  if (technique && std::strstr(technique, "no_reflection"))
    _reflection = false;
  if (technique && std::strstr(technique, "no_refraction"))
    _refraction = false;

  // Storing null deletes the target the parameter held.
  shader->setParameter(REFLECTION_MAP, static_cast<map_c*>(nullptr));
  shader->setParameter(REFLECTION_FLAG, false);
  // Cleared together with the parameter, because the target it pointed to is gone. If creating a
  // new target throws further down, the member is null and not dangling.
  reflection_ = nullptr;
  shader->setParameter(REFRACTION_MAP, static_cast<map_c*>(nullptr));
  shader->setParameter(REFRACTION_FLAG, false);
  refraction_ = nullptr;

  const int size = _highQuality ? HIGH_QUALITY_SIZE : LOW_QUALITY_SIZE;
  if (_reflection) {
    // setParameter hands back the stored map, and the shader owns it from here on, so this class
    // must not delete it.
    reflection_ = static_cast<render_target_c*>(shader->setParameter(
        REFLECTION_MAP, new render_target_c(size, size, FORMAT_A8R8G8B8, TARGET_DEPTH_BITS, 0)));
    shader->setParameter(REFLECTION_FLAG, true);
  }
  if (_refraction) {
    // Low quality also halves the bytes per pixel of the refraction: 512 x 512 x 4 is 1 MiB, 256 x
    // 256 x 2 is 128 KiB. The reflection keeps its format with alpha at both sizes.
    const format_e format = _highQuality ? FORMAT_X8R8G8B8 : FORMAT_R5G6B5;
    refraction_ = static_cast<render_target_c*>(
        shader->setParameter(REFRACTION_MAP, new render_target_c(size, size, format, TARGET_DEPTH_BITS, 0)));
    shader->setParameter(REFRACTION_FLAG, true);
  }
}

void water_surface_c::setWavesHeading(float _angle) {
  shader_c* shader = findShader();
  if (!shader)
    return;
  mat4x4_c heading;
  heading.setRotation(2, _angle);
  shader->setParameter(WAVES_HEADING, heading);
}

// Only the flags change. The targets and their map parameters stay, so updateShaderFlags can
// switch them on again from the pointers.
void water_surface_c::disableShaderFlags() {
  if (shader_c* shader = findShader()) {
    shader->setParameter(REFLECTION_FLAG, false);
    shader->setParameter(REFRACTION_FLAG, false);
  }
}

void water_surface_c::updateShaderFlags() {
  if (shader_c* shader = findShader()) {
    shader->setParameter(REFLECTION_FLAG, reflection_ != nullptr);
    shader->setParameter(REFRACTION_FLAG, refraction_ != nullptr);
  }
}

// Callers must have checked water_ and camera_, which are used here without a test. The water is
// hidden first, so each false return leaves it hidden.
bool water_surface_c::prepare() {
  water_->setFlags(null_object_c::VISIBLE, false);
  if (!visible_)
    return false;
  mat4x3_c identity;
  identity.setIdentity();
  // The comparison is exact. With an identity transformation the local bounds are also world
  // bounds, so the height test below proves that the water lies in the world plane y = 0.
  if (water_->getWorldTransformation() != identity)
    return false;
  const aa_box_c& bounds = water_->getBoundingBox();
  if (!nearlyEqual(bounds.min.y, 0.0f) || !nearlyEqual(bounds.max.y, 0.0f))
    return false;
  // Matrices apply from left to right: water space to world, then world to camera space, where the
  // projection's frustum is tested.
  const oriented_box_c box(bounds, water_->getWorldTransformation() * camera_->getInverseWorldTransformation(),
                           camera_->isWorldIdentityScale());
  return frustumContainsBox(camera_->getProjection(), box);
}

void water_surface_c::render(const std::set<null_object_c*>& _objects) {
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || !scene_ || !camera_ || !water_)
    return;
  if (!prepare())
    return;
  // With no targets or an empty set the renders are skipped, but the water is still shown again at
  // the end.
  if ((reflection_ || refraction_) && !_objects.empty()) {
    const int count = scene_->countObjects();
    savedVisibility_.resize(count);
    for (int i = 0; i < count; ++i) {
      null_object_c* object = scene_->getObject(i);
      savedVisibility_[i] = object->isVisible();
      // The water stays hidden even when the set names it: it must not draw into its own targets.
      object->setVisibility(object != water_ && _objects.count(object) != 0);
    }

    render_options_c options;
    options.dissolveScale = 0.5f;
    options.lodScale = 0.5f;
    options.useEffects = false;
    for (int layer = RENDER_LAYER_SHADOW; layer < RENDER_LAYER_COUNT; ++layer)
      options.layerEnabled[layer] = false;
    options.flags &= ~(render_options_c::DRAW_SPRITES | render_options_c::DRAW_FLARES |
                       render_options_c::DRAW_EMITTERS | render_options_c::POST_SCENE_EFFECTS);

    const saved_view_s view(*renderer);
    // A copy, because the camera's own transformation is overwritten for each pass and both passes
    // start from this one.
    const mat4x3_c world = camera_->getWorldTransformation();
    const bool unitScale = camera_->isWorldIdentityScale();
    const bool uniformScale = camera_->isWorldUniformScale();
    mat4x3_c scale;

    if (reflection_) {
      aimAt(*renderer, reflection_, TARGET_ASPECT);
      clearDepth(*renderer);
      options.flags &= ~render_options_c::PRE_SCENE_EFFECTS;
      options.spareScale = 0.5f;
      options.mirrored = true;
      // Applied after the camera's world transformation, this mirrors it in y = 0: a camera at
      // height 5 looks from height -5.
      scale.setScale(vec3_c(1.0f, -1.0f, 1.0f));
      // The two false values say that the matrix has neither identity nor uniform scale. The real
      // answers were read beforehand and return with the original matrix.
      camera_->setWorldTransformation(world * scale, false, false);
      scene_->render(camera_, &REFLECTION_CLIP_PLANE, &options);
    }
    if (refraction_) {
      aimAt(*renderer, refraction_, TARGET_ASPECT);
      clearDepth(*renderer);
      // Both passes share one options object, so everything the reflection changed is set again
      // here.
      options.flags |= render_options_c::PRE_SCENE_EFFECTS;
      options.spareScale = 1.0f;
      options.mirrored = false;
      // Stretches heights about the water plane: a camera at height 3 renders from about 4.
      scale.setScale(vec3_c(1.0f, 1.333f, 1.0f));
      camera_->setWorldTransformation(world * scale, false, false);
      scene_->render(camera_, &REFRACTION_CLIP_PLANE, &options);
    }

    camera_->setWorldTransformation(world, unitScale, uniformScale);
    view.restore(*renderer);
    // A list that changed length during the renders restores only the positions it still has.
    const int now = std::min(count, scene_->countObjects());
    for (int i = 0; i < now; ++i) scene_->getObject(i)->setVisibility(savedVisibility_[i]);
  }
  water_->setFlags(null_object_c::VISIBLE, true);
}

void water_surface_c::clearTargets(const color_c& _color, bool _clearRefractionColor) {
  renderer_c* renderer = renderer_c::getCurrent();
  if (!renderer || !scene_ || !camera_ || !water_)
    return;
  if (!prepare() || (!reflection_ && !refraction_))
    return;
  const saved_view_s view(*renderer);
  if (reflection_) {
    // Nothing is projected while clearing, so the aspect has no effect on the result and 1 will
    // do.
    aimAt(*renderer, reflection_, 1.0f);
    renderer->clearBuffers(color_c(0.5f, 0.5f, 0.5f), 0.0f, true, true, true);
  }
  if (refraction_) {
    aimAt(*renderer, refraction_, 1.0f);
    renderer->clearBuffers(_color, 0.0f, _clearRefractionColor, true, true);
  }
  view.restore(*renderer);
}
