#pragma once
// The drawers of the Direct3D renderer's passes: geometry and skinned objects through the
// fixed-function pipeline with a state block derived from each surface's material, shadow volumes
// counted into the stencil buffer, and the shadow darkening.

#include <vector>

#include "foundation/math/matrix.h"
#include "render/d3d9/render_frame.h"

class d3d_setup_c;

class d3d_renderer_c;
class d3d_mesh_c;
class d3d_effect_c;
class model_c;
class surface_c;

// The sprite quads: one mesh of this name holding 256 unit quads, quad i with vertex alpha i.
extern const char* const SPRITE_QUADS_NAME;  // "(sprite)"

// The particle vertex-shader pair: 5 facing the camera; else 6 (7 rotated) aligned with the path;
// else 3 (4 rotated) spinning; else 1 (2 rotated).
int chooseParticleShader(bool _facing, bool _pathAlign, bool _spinning, bool _rotated);

// The bone palette of a skinned object holds at most this many matrices.
constexpr int MAX_BONE_PALETTE = 19;

class d3d_drawers_c : public frame_drawers_c {
 public:
  d3d_drawers_c(d3d_renderer_c& _renderer, render_frame_c& _frame) : renderer_(_renderer), frame_(_frame) {}

  void drawGeometryObject(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                          int _layer, const render_options_c& _options) override;
  void drawSkinnedObject(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                         int _layer, const render_options_c& _options) override;
  void drawSprite(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node, float _size,
                  const render_options_c& _options) override;
  int drawParticles(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                    const render_options_c& _options) override;
  void drawTerrain(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                   const render_options_c& _options) override;
  bool hasStencil() override;
  void drawShadowDarkening(const color_c& _color, float _intensity) override;
  void drawDebugOverlays(const std::vector<null_object_c*> (&_sorted)[RENDER_LAYER_COUNT], scene_c* _scene,
                         const render_options_c& _options) override;

  // Two-sided stencil is used when the device offers it, unless switched off here (the one-sided
  // counting in two draws gives the same stencil).
  static void allowTwoSidedStencil(bool _allow) { twoSidedAllowed_ = _allow; }

  // Binds the point lights nearest to the node into the fixed slots the directional lights leave.
  void bindPointLights(null_object_c* _node);

 private:
  // Geometry of a node with its model's streams bound; _palette empty for rigid objects.
  void drawModel(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node, int _layer,
                 const render_options_c& _options, bool _skinned);
  // The state shared by the terrain, sprite and particle drawers, set first: the current targets
  // and viewport, no stencil, instancing, vertex blending, specular or lighting, and the fill.
  d3d_setup_c& beginUnlitDraw(const render_options_c& _options);
  // Triangles and then edges of one overlay shape in a colour, placed by the world matrix.
  void drawOverlayShape(const mat4x3_c& _world, const vec3_c* _vertices, const uint16_t* _triangles,
                        int _triangleCount, const uint16_t* _edges, int _edgeCount, const color_c& _color, float _alpha,
                        bool _depthTest);
  void drawShadowVolume(camera_c* _camera, null_object_c* _node, const render_options_c& _options);
  void drawSurface(scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane, null_object_c* _node,
                   model_c* _model, surface_c* _surface, int _layer, int _mesh, float _dissolve,
                   const render_options_c& _options);
  // The passes of the layer of the surface's effect, each drawing the mesh.
  void drawSurfaceEffect(d3d_effect_c& _effect, scene_c* _scene, camera_c* _camera, const vec4_c* _clipPlane,
                         null_object_c* _node, model_c* _model, surface_c* _surface, int _layer, int _mesh,
                         float _dissolve, const render_options_c& _options);
  // Mesh i of the model with its start offset and count limit.
  void drawMesh(model_c* _model, int _mesh);

  d3d_renderer_c& renderer_;
  render_frame_c& frame_;
  std::vector<mat4x3_c> palette_;
  static inline bool twoSidedAllowed_ = true;
};
