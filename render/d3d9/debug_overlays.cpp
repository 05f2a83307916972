// Debug overlays drawn after all layers: the bones of skinned objects as double pyramids and the
// bounding boxes of every drawn node, each as translucent faces and then brighter edges.
#include "foundation/math/euler.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/frame_targets.h"
#include "render/d3d9/geometry_drawing.h"
#include "scene/bone.h"
#include "scene/box.h"
#include "scene/object_stream.h"
#include "scene/rigged_object.h"
#include "scene/scene.h"

namespace {

const color_c SKELETON_COLOR(0.75f, 0.25f, 0.75f);
// Alpha weighs the colour in both passes of drawOverlayShape, so it sets the strength of faces and
// edges alike.
constexpr float SKELETON_ALPHA = 0.25f;
const color_c BOX_COLOR(0.25f, 0.75f, 0.75f);
constexpr float BOX_ALPHA = 0.1f;

// The double pyramid of a bone of length 1 along +z: tip 0 at the parent, tip 1 at the bone.
const uint16_t PYRAMID_TRIANGLES[] = {0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 2, 1, 3, 2, 1, 4, 3, 1, 5, 4, 1, 2, 5};
// Four edges from each tip to the ring of vertices 2 to 5, then the four around the ring: 12 in
// all.
const uint16_t PYRAMID_EDGES[] = {0, 2, 0, 3, 0, 4, 0, 5, 1, 2, 1, 3, 1, 4, 1, 5, 2, 3, 3, 4, 4, 5, 5, 2};
// A box by its corners: bit 0 of the corner number picks x, bit 1 y, bit 2 z (min or max).
const uint16_t BOX_TRIANGLES[] = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
// The two corners of an edge differ in exactly one bit, which is the axis the edge runs along.
const uint16_t BOX_EDGES[] = {0, 1, 1, 3, 3, 2, 2, 0, 4, 5, 5, 7, 7, 6, 6, 4, 0, 4, 1, 5, 2, 6, 3, 7};

// Passed to the device as raw memory, so the field order must agree with the vertex format set in
// drawOverlayShape, and the size serves as the stride.
struct overlay_vertex_s {
  vec3_c position;
  uint32_t color;
};

}  // namespace

// Draws one shape twice from the same vertices, first its faces and then its edges. The counts are
// of triangles and edges, not of indices, so the arrays must hold three and two indices for each.
void d3d_drawers_c::drawOverlayShape(const mat4x3_c& _world, const vec3_c* _vertices, const uint16_t* _triangles,
                                     int _triangleCount, const uint16_t* _edges, int _edgeCount, const color_c& _color,
                                     float _alpha, bool _depthTest) {
  // Starts from default options rather than those of the pass; the state that matters here is then
  // set explicitly.
  d3d_setup_c& setup = beginUnlitDraw(render_options_c());
  setup.setWorld(0, _world);
  setup.setNormalize(false);
  // Both sides of a face are drawn, so the far faces show through the near ones and winding does
  // not matter.
  setup.setCullMode(d3d9::CULL_NONE);
  setup.setClipping(true);
  setup.setClipPlanes(nullptr, 0);
  // Depth is never written, so one overlay cannot hide another.
  setup.setDepth(_depthTest, false, d3d9::CMP_LESSEQUAL);
  setup.setAlphaTest(false);
  setup.setShading(false);
  setup.setFog(nullptr, false);
  setup.setColorVertex(true);
  const d3d_setup_c::texture_op_c disable = d3d_setup_c::texture_op_c::disabled();
  setup.setTextureStage(0, disable, disable, nullptr);
  // The vertices come from user memory. In Direct3D 9 DrawPrimitiveUP leaves stream 0 unset, which
  // agrees with the null streams set here.
  setup.setStreams(nullptr, nullptr, 0);
  const vertex_format_c format(1, 0, 0, 1, 0);
  setup.setVertexFormat(0, &format, nullptr, false);
  setup.setPixelShader(0);

  const uint32_t color = packColor(_color, _alpha);
  std::vector<overlay_vertex_s> vertices;
  // The indices are expanded into a plain list: 8 pyramid triangles become 24 vertices.
  for (int i = 0; i < _triangleCount * 3; ++i) vertices.push_back({_vertices[_triangles[i]], color});
  setup.setBlend(true, d3d9::BLEND_SRCALPHA, d3d9::BLEND_INVSRCALPHA, d3d9::BLENDOP_ADD);
  renderer_.getDevice()->DrawPrimitiveUP(d3d9::PT_TRIANGLELIST, uint32_t(_triangleCount), vertices.data(),
                                         sizeof(overlay_vertex_s));
  vertices.clear();
  for (int i = 0; i < _edgeCount * 2; ++i) vertices.push_back({_vertices[_edges[i]], color});
  // Edges add to what is there instead of replacing part of it. With alpha 0.1 and a channel of
  // 0.75 over 0.5, a face gives 0.075 + 0.45 = 0.525 and an edge alone 0.075 + 0.5 = 0.575.
  setup.setBlend(true, d3d9::BLEND_SRCALPHA, d3d9::BLEND_ONE, d3d9::BLENDOP_ADD);
  renderer_.getDevice()->DrawPrimitiveUP(d3d9::PT_LINELIST, uint32_t(_edgeCount), vertices.data(),
                                         sizeof(overlay_vertex_s));
}

// Either debug flag also makes findPassReach return false, since these shapes can cover pixels
// outside the objects' own bounds. _scene is used only when bounding boxes are drawn.
void d3d_drawers_c::drawDebugOverlays(const std::vector<null_object_c*> (&_sorted)[RENDER_LAYER_COUNT],
                                      scene_c* _scene, const render_options_c& _options) {
  for (const std::vector<null_object_c*>& list : _sorted) {
    for (null_object_c* node : list) {
      // The class id is compared before the static_cast, which does no check of its own.
      if ((_options.flags & render_options_c::DEBUG_SKELETONS) && node->getClassId() == fourCC("RIGG")) {
        rigged_object_c* object = static_cast<rigged_object_c*>(node);
        for (int i = 0; i < object->countBones(); ++i) {
          bone_c* bone = object->getBone(i);
          // A bone whose parent is not a bone has no segment to draw and is skipped.
          bone_c* parent = bone ? dynamic_cast<bone_c*>(bone->getParent()) : nullptr;
          if (!parent)
            continue;
          const vec3_c from = parent->getWorldPosition();
          const vec3_c to = bone->getWorldPosition();
          const float l = (to - from).getMagnitude();
          mat4x3_c world;
          // Turns +z, the axis of the pyramid, towards the bone. Both positions are already in
          // world space, so the object's own transformation is not applied.
          world.setRotation(hpb_c(to - from));
          world.getTranslation() = from;
          // The length is built into the vertices, so the matrix needs no scale. For l = 2 the
          // tips lie at z = 0 and z = 2, and the ring at z = 0.2, 0.2 away from the axis.
          const vec3_c pyramid[6] = {vec3_c(0, 0, 0),           vec3_c(0, 0, l),           vec3_c(-0.1f * l, 0, 0.1f * l),
                                     vec3_c(0, -0.1f * l, 0.1f * l), vec3_c(0.1f * l, 0, 0.1f * l), vec3_c(0, 0.1f * l, 0.1f * l)};
          // Without the depth test the bones stay visible through the skin around them.
          drawOverlayShape(world, pyramid, PYRAMID_TRIANGLES, 8, PYRAMID_EDGES, 12, SKELETON_COLOR, SKELETON_ALPHA,
                           false);
        }
      }
      if (_options.flags & render_options_c::DEBUG_BOUNDING_BOXES) {
        const aa_box_c& box = node->getBoundingBox();
        if (!box.isValid())
          continue;
        vec3_c corners[8];
        // Corner 5 is binary 101, which takes max x, min y and max z.
        for (int c = 0; c < 8; ++c)
          corners[c] = vec3_c(c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y, c & 4 ? box.max.z : box.min.z);
        // The corners are in the node's space, so the drawn box turns and scales with the node.
        drawOverlayShape(node->getWorldTransformation(), corners, BOX_TRIANGLES, 12, BOX_EDGES, 12, BOX_COLOR, BOX_ALPHA,
                         _scene->isDepthTestEnabled());
      }
    }
  }
}
