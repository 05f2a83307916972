// Render passes on a real device: the drawers here draw each node as a flat square through the
// device, so the images show the order and clipping that the pass gives them.

#include "tests/render/screen/device_test.h"

#include <map>

#include "render/d3d9/render_frame.h"
#include "scene/camera.h"
#include "scene/object_stream.h"
#include "scene/scene.h"

namespace {
namespace frame_pixel {

using namespace d3d9;
using namespace screen_test;

// The size is half an edge: the corners lie at -size and +size, so 1 gives a square 2 units wide.
class square_node_c : public null_object_c {
 public:
  square_node_c(float _depth, uint32_t _color, float _size)
      : null_object_c("square"), color(_color), size(_size) {
    setTranslation(vec3_c(0, 0, _depth));
  }
  // Only drawGeometryObject draws anything in the drawers below, so a node handed to one of the
  // others would leave no pixels.
  uint32_t getClassId() const override { return fourCC("GEOM"); }
  uint32_t color;
  float size;
};

// Sets the render states it relies on directly on the device at every draw. Of the transforms it
// sets only the world one; view and projection must already be in place.
class square_drawers_c : public frame_drawers_c {
 public:
  explicit square_drawers_c(device_c& _device) : device_(_device) {}

  void drawGeometryObject(scene_c*, camera_c*, const vec4_c* _clipPlane, null_object_c* _node, int _layer,
                          const render_options_c&) override {
    // The cast is unchecked, so the layers may hold nothing but square_node_c objects.
    square_node_c* node = static_cast<square_node_c*>(_node);
    const mat4x3_c& w = node->getWorldTransformation();
    matrix_c world = matrix_c::identity();
    // Copies four rows of three values; the fourth column keeps the identity's 0, 0, 0, 1. The
    // translation is in the last row, so a square at depth 20 has 20 in m[3][2].
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) world.m[r][c] = w.data()[r * 3 + c];
    device_.SetTransform(TS_WORLD, &world);
    // Transparent layers test depth but do not write it, so among themselves only the drawing
    // order decides how they blend.
    const bool transparent = _layer >= RENDER_LAYER_PRE_TRANSPARENT;
    device_.SetRenderState(RS_LIGHTING, 0);
    device_.SetRenderState(RS_CULLMODE, CULL_NONE);
    device_.SetRenderState(RS_ZENABLE, depthTest ? 1 : 0);
    device_.SetRenderState(RS_ZWRITEENABLE, transparent ? 0 : 1);
    device_.SetRenderState(RS_ALPHABLENDENABLE, transparent ? 1 : 0);
    device_.SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
    device_.SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    // Both stage operations pass the vertex colour through, so its alpha, such as 128, reaches the
    // blending unchanged.
    device_.SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device_.SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device_.SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device_.SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    // The four plane values are read from x onwards. The other branch must switch the plane off,
    // because the state would otherwise persist from an earlier draw.
    if (_clipPlane) {
      device_.SetClipPlane(0, &_clipPlane->x);
      device_.SetRenderState(RS_CLIPPLANEENABLE, 1);
    } else {
      device_.SetRenderState(RS_CLIPPLANEENABLE, 0);
    }
    // The member order must match the FVF given below: position first, then the packed colour.
    struct vertex_s {
      float x, y, z;
      uint32_t color;
    };
    const float s = node->size;
    const vertex_s v[4] = {{-s, s, 0, node->color}, {s, s, 0, node->color}, {-s, -s, 0, node->color},
                           {s, -s, 0, node->color}};
    device_.SetFVF(FVF_XYZ | FVF_DIFFUSE);
    device_.DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(vertex_s));
  }
  void drawSkinnedObject(scene_c*, camera_c*, const vec4_c*, null_object_c*, int, const render_options_c&) override {}
  void drawSprite(scene_c*, camera_c*, const vec4_c*, null_object_c*, float, const render_options_c&) override {}
  int drawParticles(scene_c*, camera_c*, const vec4_c*, null_object_c*, const render_options_c&) override {
    return 0;
  }
  void drawTerrain(scene_c*, camera_c*, const vec4_c*, null_object_c*, const render_options_c&) override {}
  bool hasStencil() override { return true; }
  void drawShadowDarkening(const color_c&, float) override {}
  void drawDebugOverlays(const std::vector<null_object_c*> (&)[RENDER_LAYER_COUNT], scene_c*,
                         const render_options_c&) override {}

  // With the test off, clipping alone decides which part of a single wall shows; an oblique
  // projection also changes the depth values.
  bool depthTest = true;

 private:
  device_c& device_;
};

class FramePixelTest : public device_test_c {
 protected:
  void SetUp() override {
    // The base goes first, because the drawers take a reference to the device it creates.
    device_test_c::SetUp();
    scene_.addCamera(camera_ = new camera_c("eye"));
    // The aspect is height over width, here 48 / 64 = 0.75.
    camera_->setAspect(float(H) / float(W));
    scene_.enableDepthTest(true);
    drawers_.reset(new square_drawers_c(*device_));
  }
  void TearDown() override {
    // The drawers refer to the device, so they go before the base destroys it.
    drawers_.reset();
    device_test_c::TearDown();
  }
  // nodes_ owns the square and the layers get the plain pointer, which stays valid when the vector
  // grows. At the depths used here the default size fills the view.
  null_object_c* square(float _depth, uint32_t _color, float _size = 100.0f) {
    nodes_.emplace_back(new square_node_c(_depth, _color, _size));
    return nodes_.back().get();
  }
  // Clears colour, depth and stencil first, so passes over the same layers can be compared with
  // each other.
  std::vector<uint32_t> pass(const vec4_c* _clip, unsigned _clipPlanes) {
    drawing_->clear(targets_, color_c(0, 0, 0), 1.0f, true, true, true);
    begin();
    frame_.renderLayers(setup_, *drawers_, _clipPlanes, layers_, camera_, _clip, &scene_, render_options_c());
    end();
    return read();
  }

  scene_c scene_;
  camera_c* camera_ = nullptr;
  std::vector<std::unique_ptr<null_object_c>> nodes_;
  render_layers_c layers_;
  std::unique_ptr<square_drawers_c> drawers_;
  render_frame_c frame_;
};

// Alpha 128 is about one half: blue (0, 0, 255) becomes (128, 0, 127) under red and then about
// (64, 128, 64) under green. In the wrong order red and green would change places.
TEST_F(FramePixelTest, OpaqueAndTransparentCompositeBackToFront) {
  // Appended near first: only the depth sort puts the far transparent square first.
  layers_.append(RENDER_LAYER_TRANSPARENT, square(10, argb(128, 0, 255, 0)));
  layers_.append(RENDER_LAYER_TRANSPARENT, square(20, argb(128, 255, 0, 0)));
  layers_.append(RENDER_LAYER_OPAQUE, square(30, argb(255, 0, 0, 255)));
  // An opaque square in front of everything on the left half only.
  null_object_c* front = square(5, argb(255, 255, 255, 255), 1.0f);
  front->setTranslation(vec3_c(-1.2f, 0, 5));
  layers_.append(RENDER_LAYER_OPAQUE, front);
  const std::vector<uint32_t> p = pass(nullptr, 6);
  // Blue, then red at half, then green at half.
  EXPECT_TRUE(near(p[(H / 2) * W + W - 4], argb(255, 64, 128, 64), 3));
  // The transparent squares lie behind the white one and do not cover it.
  EXPECT_TRUE(near(p[(H / 2) * W + 8], argb(255, 255, 255, 255), 3));
}

TEST_F(FramePixelTest, ClipPlaneAndObliqueProjectionGiveTheSameImage) {
  // Keep what lies at y >= -2 of a wall at depth 20.
  layers_.append(RENDER_LAYER_OPAQUE, square(20, argb(255, 255, 255, 0)));
  drawers_->depthTest = false;
  // The plane keeps points where y + 2 is not negative.
  const vec4_c plane(0, 1, 0, 2);
  const std::vector<uint32_t> planes = pass(&plane, 6);
  const std::vector<uint32_t> oblique = pass(&plane, 0);
  const std::vector<uint32_t> whole = pass(nullptr, 6);
  int differing = 0, clipped = 0;
  for (int i = 0; i < W * H; ++i) {
    differing += !near(planes[i], oblique[i], 2);
    // The wall is yellow and the clear black, so a black pixel is one that was clipped.
    clipped += near(planes[i], argb(255, 0, 0, 0), 2);
  }
  // Both cut the bottom rows away (the edge row may round either way).
  EXPECT_GT(clipped, W * 4);
  // Between 4 and 24 rows may be missing: the cut at y = -2 lies below the middle of the image.
  EXPECT_LT(clipped, W * H / 2);
  // One row of 64 pixels may differ.
  EXPECT_LE(differing, W);
  EXPECT_TRUE(near(planes[0], argb(255, 255, 255, 0)));
  EXPECT_TRUE(near(planes[(H - 1) * W], argb(255, 0, 0, 0)));
  EXPECT_TRUE(near(oblique[(H - 1) * W], argb(255, 0, 0, 0)));
  // Without a plane the wall reaches the bottom row, so the black found there above comes from the
  // clipping.
  EXPECT_TRUE(near(whole[(H - 1) * W], argb(255, 255, 255, 0)));
}

}  // namespace frame_pixel
}  // namespace
