#pragma once
// The level's water: a flat geometry object in the plane y = 0 whose surface effect reads a
// reflection of the scene mirrored in the water plane and a refraction of what lies below it.
// This class makes the two render targets, hands them to the water's shader parameter set (which
// owns them) and renders the scene into them through the scene's first camera once per frame,
// before the main scene render.

#include <set>
#include <vector>

#include "foundation/math/color.h"

class scene_c;
class camera_c;
class geom_object_c;
class null_object_c;
class render_target_c;
class shader_c;

class water_surface_c {
 public:
  // Keeps the scene, its first camera and the water object when the scene owns it, then makes
  // both targets at high quality and sets the waves heading to 0.
  water_surface_c(scene_c* _scene, geom_object_c* _water);
  water_surface_c(const water_surface_c&) = delete;
  water_surface_c& operator=(const water_surface_c&) = delete;
  // Removes the targets from the water shader.
  ~water_surface_c();

  // Replaces the targets: 512 x 512 at high quality, else 256 x 256. The effect's technique name
  // rules a target out when it contains "no_reflection" or "no_refraction". Nothing without a
  // water shader.
  void setupTargets(bool _reflection, bool _refraction, bool _highQuality);
  // "waves_heading" = rotation about the z axis by the angle.
  void setWavesHeading(float _angle);
  // "reflection" and "refraction" off, for views that must not show the water's reflections.
  void disableShaderFlags();
  // "reflection" and "refraction" on exactly when the target exists.
  void updateShaderFlags();

  // Renders the reflection and refraction of the given objects (the others are hidden meanwhile,
  // and get back their visibility afterwards). The water itself is hidden during the renders; it
  // stays hidden for the frame when it is switched off, not flat at y = 0 around the origin, or
  // out of view.
  void render(const std::set<null_object_c*>& _objects);
  // Fills the targets with flat colours instead: the reflection grey, the refraction with the
  // colour when asked; depth and stencil are always cleared.
  void clearTargets(const color_c& _color, bool _clearRefractionColor);

  bool isVisible() const { return visible_; }
  void setVisible(bool _visible) { visible_ = _visible; }
  render_target_c* getReflectionTarget() const { return reflection_; }
  render_target_c* getRefractionTarget() const { return refraction_; }
  geom_object_c* getWaterObject() const { return water_; }
  camera_c* getCamera() const { return camera_; }

 private:
  shader_c* findShader() const;
  // Hides the water and checks that the targets may be drawn.
  bool prepare();

  scene_c* scene_ = nullptr;
  camera_c* camera_ = nullptr;
  geom_object_c* water_ = nullptr;
  render_target_c* reflection_ = nullptr;
  render_target_c* refraction_ = nullptr;
  bool visible_ = true;
  std::vector<bool> savedVisibility_;
};
