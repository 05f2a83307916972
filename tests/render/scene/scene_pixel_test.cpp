// Scenes drawn through the Direct3D renderer on the device layer (Mesa under Xvfb in CI): the
// pass, its lights and the fixed-function geometry drawer, checked pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "foundation/math/euler.h"
#include "platform/window/window.h"
#include "tests/render/screen/device_test.h"
#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/render_frame.h"
#include "render/d3d9/depth_fill.h"
#include "render/d3d9/geometry_drawing.h"
#include "render/image/image.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/light.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/sprite.h"
#include "scene/rigged_object.h"
#include "scene/bone.h"
#include "scene/mesh.h"
#include "scene/shader.h"
#include "render/scene_drawing/water_surface.h"
#include "render/d3d9/d3d_texture.h"
#include "scene/terrain.h"
#include "scene/height_field.h"
#include "scene/emitter.h"
#include "scene/particle_emission.h"
#include "scene/texture_map.h"
#include "render/image/texture_image.h"
#include "render/geometry_source.h"
#include "render/resource_source.h"

namespace {

using d3d9::OK;
using d3d9::device_c;
using d3d9::locked_rect_c;

constexpr int SIZE = 64;

using screen_test::argb;
using screen_test::near;

class ScenePixelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { window_.reset(new window_c("scene test", SIZE, SIZE, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    device_settings_c settings;
    settings.setFlag(device_settings_c::STENCIL, true);
    renderer_.reset(new d3d_renderer_c(window_.get(), true, &settings, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
  }
  void TearDown() override {
    scene_.reset();
    renderer_->flushGeometryCache();
    renderer_->flushTextureCache();
    renderer_->flushShaderCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
  }

  light_c* sun(const hpb_c& _angles, float _intensity, uint32_t _extra = 0) {
    light_c* light = scene_->addLight(new light_c("sun"));
    light->setType(light_c::TYPE_DISTANT);
    light->enableLightFlags(light_c::DIFFUSE | _extra);
    light->setColor(color_c(1, 1, 1));
    light->setIntensity(_intensity);
    light->setRotation(_angles);
    return light;
  }

  std::vector<uint32_t> frame(const render_options_c* _options = nullptr) {
    renderer_->clearBuffers(background_, 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_, nullptr, _options);
    renderer_->endRendering();
    return readSurface(renderer_->getBackBuffer());
  }
  // The top-left SIZE x SIZE pixels of a target surface.
  std::vector<uint32_t> readSurface(const std::shared_ptr<d3d9::surface_c>& _surface) {
    return screen_test::readTargetPixels(*renderer_->getDevice(), _surface, SIZE, SIZE);
  }
  static uint32_t at(const std::vector<uint32_t>& _p, int _x, int _y) { return _p[_y * SIZE + _x]; }
  // What the device holds now: a render state and a texture stage state.
  uint32_t state(d3d9::render_state_e _state) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(OK, renderer_->getDevice()->GetRenderState(_state, &value));
    return value;
  }
  uint32_t stage(uint32_t _stage, d3d9::texture_stage_state_e _state) {
    uint32_t value = 0xDEADBEEF;
    EXPECT_EQ(OK, renderer_->getDevice()->GetTextureStageState(_stage, _state, &value));
    return value;
  }

  // A 4 x 4 texture in one colour, and a still map of it.
  static texture_source_c solidSource(uint32_t _texel) {
    boost::shared_ptr<texture_image_c> image(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false));
    uint32_t* pixels = reinterpret_cast<uint32_t*>(image->getImage().getPixels());
    std::fill(pixels, pixels + 16, _texel);
    texture_source_c source("terrain texels " + std::to_string(_texel));
    source.setImage(image);
    return source;
  }
  map_c* solidMap(uint32_t _texel) { return new still_map_c(solidSource(_texel)); }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  std::unique_ptr<scene_c> scene_;
  camera_c* camera_ = nullptr;
  color_c background_{0, 0, 0};
};

TEST_F(ScenePixelTest, LitBoxFollowsTheDiffuseLightingFormula) {
  const color_c orange(1.0f, 0.5f, 0.0f);
  null_object_c* box = scene_->addObject(geom_object_c::createBox("box", vec3_c(2, 2, 2), &orange));
  box->setTranslation(vec3_c(0, 0, 5));
  box->enableLighting(true);
  // The light travels along +z, straight onto the face the camera sees.
  sun(hpb_c(0, 0, 0), 0.5f);
  const std::vector<uint32_t> lit = frame();
  EXPECT_TRUE(near(at(lit, SIZE / 2, SIZE / 2), argb(255, 128, 64, 0), 4));
  EXPECT_TRUE(near(at(lit, 1, 1), argb(255, 0, 0, 0)));

  // Textured: the texel modulates the lit colour.
  geom_object_c* geometry = static_cast<geom_object_c*>(box);
  surface_c* surface = geometry->getModel(0)->getSurface(0);
  ASSERT_TRUE(surface);
  surface->setColorMap(0, solidMap(argb(255, 255, 128, 255)));
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 128, 32, 0), 4));
  surface->setColorMap(0, static_cast<map_c*>(nullptr));

  // The bounding-box overlay lays a faint cyan over the box: 25/255 of (64, 192, 192) over (128, 64, 0).
  render_options_c overlays;
  overlays.flags |= render_options_c::DEBUG_BOUNDING_BOXES;
  EXPECT_TRUE(near(at(frame(&overlays), SIZE / 2, SIZE / 2), argb(255, 122, 77, 19), 4));
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 128, 64, 0), 4));

  // Tilted by 60 degrees the light gives half as much.
  scene_->getLight(0)->setRotation(hpb_c(0, 1.0471976f, 0));
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 64, 32, 0), 4));

  // Nine lights: the eight strongest only. A ninth, weaker light from the side adds nothing.
  scene_->getLight(0)->setRotation(hpb_c(0, 0, 0));
  scene_->getLight(0)->setIntensity(0.125f);
  for (int i = 0; i < 7; ++i) sun(hpb_c(0, 0, 0), 0.0625f);
  sun(hpb_c(0, 0, 0), 0.01f);
  // 0.125 + 7 x 0.0625 = 0.5625 of the colour; with the ninth it would be 0.5725.
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 144, 72, 0), 1));

  // Seven suns and two point lights in front of the face: the suns keep slots 0 to 6 and only the
  // point light nearer the box (3 from its centre, not 4) takes slot 7. The face is lit at its
  // corners (1, 1, 4), which see the nearer light at cos = 2 / sqrt(6) and the farther at
  // 3 / sqrt(11): 7 x 0.0625 + 0.1875 x 0.816 = 0.591 of the colour; with the farther one too it
  // would be 0.817, with it alone 0.664.
  scene_->getLight(0)->setIntensity(0.0f);
  scene_->getLight(8)->setIntensity(0.0f);
  for (const auto& point : {std::make_pair(2.0f, 0.1875f), std::make_pair(1.0f, 0.25f)}) {
    light_c* light = scene_->addLight(new light_c("point"));
    light->setType(light_c::TYPE_POINT);
    light->enableLightFlags(light_c::DIFFUSE);
    light->setColor(color_c(1, 1, 1));
    light->setIntensity(point.second);
    light->setTranslation(vec3_c(0, 0, point.first));
  }
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 151, 75, 0), 2));
}

}  // namespace

namespace {

class ShadowPixelTest : public ScenePixelTest {
 protected:
  void SetUp() override {
    ScenePixelTest::SetUp();
    const color_c white(1, 1, 1);
    geom_object_c* ground = static_cast<geom_object_c*>(scene_->addObject(geom_object_c::createQuad("ground", 40, 1, &white)));
    ground->enableLighting(true);
    geom_object_c* box = static_cast<geom_object_c*>(scene_->addObject(geom_object_c::createBox("box", vec3_c(2, 2, 2), &white)));
    box->setTranslation(vec3_c(0, 2, 0));
    box->enableLighting(true);
    // The caster: the box's shadow volume alone.
    caster_ = static_cast<geom_object_c*>(scene_->addObject(new geom_object_c("caster")));
    caster_->addModel(model_c::createShadowVolume("volume", box->getModel(0)));
    caster_->setTranslation(vec3_c(0, 2, 0));
    // A little smaller than the box, so that no volume face lies in the box's own faces.
    caster_->setScale(0.95f);
    caster_->enableShadowCasting(true);
    caster_->enableDepthTest(true);
    // Looking straight down; the light comes down at 45 degrees travelling towards +x.
    camera_->setTranslation(vec3_c(0, 12, 0));
    camera_->setRotation(hpb_c(0, 1.5707964f, 0));
    light_ = sun(hpb_c(1.5707964f, 0.7853982f, 0), 1.0f, light_c::SHADOWS);
    light_->setShadowColor(color_c(0, 0, 0));
    light_->setShadowIntensity(0.5f);
  }
  void TearDown() override {
    d3d_drawers_c::allowTwoSidedStencil(true);
    ScenePixelTest::TearDown();
  }
  // Pixels clearly darker than the lit ground, and whether all of them lie right of the centre.
  static int darkPixels(const std::vector<uint32_t>& _p, bool& _allRight) {
    int n = 0;
    _allRight = true;
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x)
        if (((at(_p, x, y) >> 16) & 0xFF) < 130) {
          ++n;
          _allRight = _allRight && x > SIZE / 2;
        }
    return n;
  }

  geom_object_c* caster_ = nullptr;
  light_c* light_ = nullptr;
};

TEST_F(ShadowPixelTest, BoxShadowDarkensOnlyTheStencilledGround) {
  const std::vector<uint32_t> twoSided = frame();
  bool allRight = false;
  const int dark = darkPixels(twoSided, allRight);
  EXPECT_GT(dark, 20);
  EXPECT_TRUE(allRight);
  // Lit ground: white x cos 45; shadowed: half of that under a black shadow colour.
  EXPECT_TRUE(near(at(twoSided, 4, SIZE / 2), argb(255, 180, 180, 180), 4));
  uint32_t darkest = 0xFFFFFFFF;
  for (uint32_t p : twoSided) darkest = std::min(darkest, p | 0xFF000000u);
  EXPECT_TRUE(near(darkest, argb(255, 90, 90, 90), 4));

  d3d_drawers_c::allowTwoSidedStencil(false);
  const std::vector<uint32_t> oneSided = frame();
  int differing = 0;
  for (size_t i = 0; i < oneSided.size(); ++i) differing += !near(oneSided[i], twoSided[i], 1);
  EXPECT_EQ(differing, 0);

  // Without intensity the volumes still count, but nothing darkens.
  light_->setShadowIntensity(0.0f);
  EXPECT_EQ(darkPixels(frame(), allRight), 0);
}

// A shadow volume is closed 200 units beyond the caster along the light, measured in the caster's own
// space: ground a little nearer than that is shadowed, ground a little farther is not, and a caster
// scaled by 0.5 reaches half as far. Light and camera look straight down on a caster with nothing
// visible of its own, all of it inside the frustum.
// A dynamic model made before its meshes hold anything (a ribbon that grows as its object moves)
// draws once they are filled, and again after each growth; a static one without primitives stays
// empty.
TEST_F(ScenePixelTest, DynamicStripMadeEmptyDrawsOnceFilledAndAsItGrows) {
  geom_object_c* object = static_cast<geom_object_c*>(scene_->addObject(new geom_object_c("ribbon")));
  geometry_source_c source("ribbon strip");
  source.setFormat(vertex_format_c(1, 0, 1, 0, 1));
  source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP)));
  model_c* model = object->addModel(new model_c("ribbon strip", source, true, false));
  surface_c* surface = object->addSurface(new surface_c("ribbon"));
  surface->enableLighting(false);
  surface->enableDoubleSidedness(true);
  model->setSurface(0, surface);
  object->setBoundingBox(aa_box_c(vec3_c(-10, -10, -10), vec3_c(10, 10, 10)));
  const std::vector<uint32_t> empty = frame();
  EXPECT_TRUE(near(at(empty, SIZE / 2, SIZE / 2), argb(255, 0, 0, 0)));
  ASSERT_NE(model->getGeometryResource(), nullptr);

  // Two samples of two vertices each, across x = -2..0 at 5 ahead, then one more sample to x = 2.
  auto addSample = [&](float _x) {
    q7e::mesh_c& mesh = *model->modifyMeshes().getMeshes().at(0);
    mesh.positions.push_back(vec3_c(_x, 0.5f, 5));
    mesh.positions.push_back(vec3_c(_x, -0.5f, 5));
    mesh.normals.resize(mesh.positions.size(), vec3_c(0, 0, 1));
    mesh.uvs[0].resize(mesh.positions.size(), vec2_c(0, 0));
  };
  addSample(-2.0f);
  addSample(-0.01f);
  std::vector<uint32_t> p = frame();
  EXPECT_TRUE(near(at(p, SIZE / 4 + 2, SIZE / 2), argb(255, 255, 255, 255), 3)) << std::hex << at(p, SIZE / 4 + 2, SIZE / 2);
  EXPECT_TRUE(near(at(p, SIZE * 3 / 4, SIZE / 2), argb(255, 0, 0, 0)));
  EXPECT_FALSE(model->isChanged());
  addSample(2.0f);
  p = frame();
  EXPECT_TRUE(near(at(p, SIZE * 3 / 4, SIZE / 2), argb(255, 255, 255, 255), 3)) << std::hex << at(p, SIZE * 3 / 4, SIZE / 2);

  // Static geometry without primitives still makes an empty resource without buffers.
  geometry_source_c bare("bare strip");
  bare.setFormat(source.getFormat());
  bare.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP)));
  std::unique_ptr<d3d_mesh_c> still(static_cast<d3d_mesh_c*>(renderer_->newGeometry(bare, false, false)));
  EXPECT_FALSE(still->getVertexBuffer());
  EXPECT_TRUE(still->getBatches().empty());
}

TEST_F(ScenePixelTest, ShadowVolumesEndTwoHundredUnitsAlongTheLight) {
  const color_c white(1, 1, 1);
  geom_object_c* ground = static_cast<geom_object_c*>(scene_->addObject(geom_object_c::createQuad("ground", 400, 1, &white)));
  ground->enableLighting(true);
  std::unique_ptr<geom_object_c> box(geom_object_c::createBox("box", vec3_c(40, 40, 40), &white));
  geom_object_c* caster = static_cast<geom_object_c*>(scene_->addObject(new geom_object_c("caster")));
  caster->addModel(model_c::createShadowVolume("volume", box->getModel(0)));
  caster->enableShadowCasting(true);
  caster->enableDepthTest(true);
  light_c* light = sun(hpb_c(0, 1.5707964f, 0), 1.0f, light_c::SHADOWS);
  light->setShadowColor(color_c(0, 0, 0));
  light->setShadowIntensity(0.5f);
  camera_->setRotation(hpb_c(0, 1.5707964f, 0));

  const struct {
    float scale;
    float gap;  // from the caster's bottom face down to the ground, in world units
    bool shadowed;
  } rows[] = {
      {1.0f, 197.0f, true}, {1.0f, 199.0f, true}, {1.0f, 201.0f, false}, {1.0f, 203.0f, false},
      {0.5f, 99.0f, true},  {0.5f, 101.0f, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << "scale " << r.scale << ", gap " << r.gap);
    const float half = 20.0f * r.scale;
    caster->setScale(r.scale);
    caster->setTranslation(vec3_c(0, r.gap + half, 0));
    camera_->setTranslation(vec3_c(0, r.gap + 2 * half + 40.0f, 0));
    const std::vector<uint32_t> p = frame();
    // Lit ground straight under the light is white; under the volume half as bright.
    EXPECT_TRUE(near(at(p, SIZE / 2, SIZE / 2), r.shadowed ? argb(255, 128, 128, 128) : argb(255, 255, 255, 255), 4));
    EXPECT_TRUE(near(at(p, 1, 1), argb(255, 255, 255, 255), 4));
  }
}

}  // namespace

namespace {

class SpritePixelTest : public ScenePixelTest {
 protected:
  sprite_c* addSprite(uint32_t _texel) {
    sprite_c* sprite = static_cast<sprite_c*>(scene_->addObject(new sprite_c("sprite")));
    sprite->setColorMap(solidMap(_texel));
    sprite->setTranslation(vec3_c(0, 0, 5));
    return sprite;
  }
};

TEST_F(SpritePixelTest, FrameBlendingTakesFramesByNumber) {
  // Ten frames at rate 10; frame 0 white, frames 6, 7 and 8 red, green and blue, the others black.
  std::vector<texture_source_c> frames;
  for (int i = 0; i < 10; ++i)
    frames.push_back(solidSource(i == 0   ? argb(255, 255, 255, 255)
                                 : i == 6 ? argb(255, 255, 0, 0)
                                 : i == 7 ? argb(255, 0, 255, 0)
                                 : i == 8 ? argb(255, 0, 0, 255)
                                          : argb(255, 0, 0, 0)));
  sequent_map_c* sequence = new sequent_map_c(frames);
  sequence->setFrameRate(10.0f);
  sequence->setFrameBlending(true);
  sprite_c* sprite = static_cast<sprite_c*>(scene_->addObject(new sprite_c("sprite")));
  sprite->setColorMap(sequence);
  sprite->setTranslation(vec3_c(0, 0, 5));
  struct row_s {
    float time;
    int first;
    bool loop, pingPong;
    uint32_t expected;
  } rows[] = {
      // Position 7.5: frames 7 and 8 half each. The time 7 / 10 would give frame 6 (0.7 x 10 truncates to 6).
      {0.75f, 0, false, false, argb(255, 0, 128, 128)},
      // Position 6.25: frames 6 and 7.
      {0.625f, 0, false, false, argb(255, 191, 64, 0)},
      // Both frames are counted from the first frame: positions 7 and 8 are frames 5 and 6.
      {0.75f, 2, false, false, argb(255, 128, 0, 0)},
      // Position 9.375: the frame after the last is the last one again, frame 0 when looping, and
      // the last one once more when the loop runs back and forth.
      {0.9375f, 0, false, false, argb(255, 0, 0, 0)},
      {0.9375f, 0, true, false, argb(255, 96, 96, 96)},
      {0.9375f, 0, true, true, argb(255, 0, 0, 0)},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(testing::Message() << r.time << " first " << r.first << " loop " << r.loop << " ping-pong "
                                    << r.pingPong);
    sequence->setFirstFrame(r.first);
    sequence->setLooping(r.loop);
    sequence->setPingPong(r.pingPong);
    scene_->setTime(r.time);
    EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), r.expected, 3));
  }
}

// A renderer whose first uploads of the sprite quads fail, counting the uploads it is asked for.
class failing_quads_renderer_c : public d3d_renderer_c {
 public:
  using d3d_renderer_c::d3d_renderer_c;
  geometry_res_c* newGeometry(const geometry_source_c& _source, bool _dynamic, bool _usesVertexShader) override {
    if (_source.getName() == SPRITE_QUADS_NAME) ++quadUploads;
    if (_source.getName() == SPRITE_QUADS_NAME && failures > 0) {
      --failures;
      return new d3d_mesh_c(this);  // a mesh without buffers, as after a failed upload
    }
    return d3d_renderer_c::newGeometry(_source, _dynamic, _usesVertexShader);
  }
  int failures = 0;
  int quadUploads = 0;
};

TEST_F(SpritePixelTest, FailedQuadUploadIsTriedAgainAtTheNextSprite) {
  renderer_->flushGeometryCache();
  renderer_.reset();
  device_settings_c settings;
  failing_quads_renderer_c* failing =
      new failing_quads_renderer_c(window_.get(), true, &settings, nullptr, false, false, false, false, false, false);
  renderer_.reset(failing);
  renderer_c::makeCurrent(failing);
  failing->failures = 1;
  addSprite(0xFFFFFFFFu);
  background_ = color_c(0, 0, 1);
  // The first sprite finds no quads and draws nothing; the broken mesh does not stay.
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 0, 0, 255)));
  int cachedQuads = 0;
  for (const auto& entry : failing->getGeometryCache())
    cachedQuads += entry.first.find(SPRITE_QUADS_NAME) != std::string::npos;
  EXPECT_EQ(cachedQuads, 0);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 255, 255, 255), 3));
  EXPECT_EQ(failing->failures, 0);
}

// The quads belong to the renderer, not to its geometry cache: flushing the cache keeps them, and a
// model's geometry that happens to share their name and format neither replaces them nor is dropped.
TEST_F(SpritePixelTest, QuadsAreTheRenderersOwnMesh) {
  renderer_->flushGeometryCache();
  renderer_.reset();
  device_settings_c settings;
  failing_quads_renderer_c* counting =
      new failing_quads_renderer_c(window_.get(), true, &settings, nullptr, false, false, false, false, false, false);
  renderer_.reset(counting);
  renderer_c::makeCurrent(counting);

  geometry_source_c lookalike(SPRITE_QUADS_NAME);
  lookalike.setFormat(vertex_format_c(1, 0, 0, 1, 1));
  boost::shared_ptr<q7e::mesh_c> one(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP));
  one->positions = {vec3_c(-1, 1, 0), vec3_c(1, 1, 0), vec3_c(-1, -1, 0), vec3_c(1, -1, 0)};
  one->uvs[0] = {vec2_c(0, 0), vec2_c(1, 0), vec2_c(0, 1), vec2_c(1, 1)};
  one->colors.assign(4, 0xFFFFFFFFu);
  lookalike.getMeshes().push_back(one);
  boost::shared_ptr<geometry_res_c> held = counting->getGeometry(lookalike);
  const int lookalikeUploads = counting->quadUploads;

  addSprite(0xFFFFFFFFu);
  background_ = color_c(0, 0, 1);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 255, 255, 255), 3));
  EXPECT_EQ(counting->getGeometry(lookalike), held);
  counting->flushGeometryCache();
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 255, 255, 255), 3));
  EXPECT_EQ(counting->quadUploads - lookalikeUploads, 1);
  ASSERT_NE(counting->getSpriteMesh(), nullptr);
  EXPECT_EQ(counting->getSpriteMesh()->getBatches().size(), 256u);
  held.reset();
}

// Releasing the device deletes the quads with it: once the scene and the caches are gone, no live
// resource stops the release.
TEST_F(SpritePixelTest, ReleasingTheDeviceDeletesTheQuads) {
  addSprite(0xFFFFFFFFu);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 255, 255, 255), 3));
  ASSERT_NE(renderer_->getSpriteMesh(), nullptr);
  scene_.reset();
  EXPECT_NO_THROW(renderer_->releaseDevice());
  EXPECT_EQ(renderer_->getDevice(), nullptr);
  EXPECT_EQ(renderer_->getSpriteMesh(), nullptr);
  EXPECT_EQ(renderer_->getLiveResourceCount(), 0u);
}

TEST_F(SpritePixelTest, DissolveAndAdditiveBlending) {
  sprite_c* sprite = addSprite(0xFFFFFFFFu);
  struct row_s {
    const char* what;
    float dissolve;
    bool additive;
    uint32_t expected;  // over the blue background of the scene
  } rows[] = {
      {"opaque", 0.0f, false, argb(255, 255, 255, 255)},
      {"half dissolved", 0.5f, false, argb(255, 127, 127, 255)},
      {"additive", 0.0f, true, argb(255, 255, 255, 255)},
      {"additive half", 0.5f, true, argb(255, 127, 127, 255)},
  };
  for (const row_s& r : rows) {
    SCOPED_TRACE(r.what);
    sprite->setDissolve(r.dissolve);
    sprite->setAdditivity(r.additive);
    background_ = color_c(0, 0, 1);
    const std::vector<uint32_t> p = frame();
    EXPECT_TRUE(near(at(p, SIZE / 2, SIZE / 2), r.expected, 3));
    EXPECT_TRUE(near(at(p, 1, 1), argb(255, 0, 0, 255)));
  }
}

// One sprite drawn by the sprite drawer alone, its state block read back from the device. The
// renderer's sprite quads are replaced by look-alikes that show which quad was drawn: quad i is the
// cell i of a 16 x 16 grid over the unit square (row by row from the top left), white and opaque, so
// the cell lit on screen is the quad number that carried the opacity.
class SpriteStateTest : public SpritePixelTest {
 protected:
  static constexpr int CELLS = 16;
  void SetUp() override {
    SpritePixelTest::SetUp();
    geometry_source_c source("grid quads");
    source.setFormat(vertex_format_c(1, 0, 0, 1, 1));
    for (int i = 0; i < 256; ++i) {
      const float x0 = cellEdge(i % CELLS), x1 = cellEdge(i % CELLS + 1);
      const float y0 = -cellEdge(i / CELLS + 1), y1 = -cellEdge(i / CELLS);
      boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP));
      mesh->positions = {vec3_c(x0, y1, 0), vec3_c(x1, y1, 0), vec3_c(x0, y0, 0), vec3_c(x1, y0, 0)};
      mesh->uvs[0] = {vec2_c(0, 0), vec2_c(1, 0), vec2_c(0, 1), vec2_c(1, 1)};
      mesh->colors.assign(4, 0xFFFFFFFFu);
      source.getMeshes().push_back(mesh);
    }
    d3d_mesh_c* grid = dynamic_cast<d3d_mesh_c*>(renderer_->newGeometry(source, false, false));
    ASSERT_TRUE(grid && grid->getVertexBuffer());
    renderer_->setSpriteMesh(grid);
    // Straight ahead at 5, sized so that the unit square spans 0.9 of the view each way (after a
    // frame, which gives the camera the view's proportions).
    frame();
    const vec4_c clip = vec4_c(1, 0, 5, 1) * camera_->getViewProjectionMatrix();
    size_ = 0.9f / (clip.x / clip.w);
  }
  static float cellEdge(int _n) { return -1.0f + 2.0f * float(_n) / CELLS; }
  // The sprite drawn alone over the blue background; the states are read by _read inside the frame.
  std::vector<uint32_t> drawAlone(sprite_c* _sprite, const std::function<void()>& _read) {
    scene_->uploadResources();
    render_frame_c pass;
    d3d_drawers_c drawers(*renderer_, pass);
    renderer_->clearBuffers(color_c(0, 0, 1), 1.0f, true, true, true);
    renderer_->beginRendering();
    drawers.drawSprite(scene_.get(), camera_, nullptr, _sprite, size_, render_options_c());
    _read();
    renderer_->endRendering();
    return readSurface(renderer_->getBackBuffer());
  }
  // The cells that show something other than the background, at their centres.
  std::vector<int> litCells(const std::vector<uint32_t>& _pixels) {
    std::vector<int> lit;
    for (int i = 0; i < 256; ++i) {
      const float x = 0.5f * (cellEdge(i % CELLS) + cellEdge(i % CELLS + 1));
      const float y = -0.5f * (cellEdge(i / CELLS) + cellEdge(i / CELLS + 1));
      const vec4_c clip = vec4_c(x * size_, y * size_, 5, 1) * camera_->getViewProjectionMatrix();
      const int px = int((clip.x / clip.w * 0.5f + 0.5f) * SIZE), py = int((0.5f - clip.y / clip.w * 0.5f) * SIZE);
      if (px < 0 || px >= SIZE || py < 0 || py >= SIZE) {
        ADD_FAILURE() << "cell " << i << " lies outside the view, at " << px << ", " << py;
        return lit;
      }
      if (!near(at(_pixels, px, py), argb(255, 0, 0, 255), 8)) lit.push_back(i);
    }
    return lit;
  }
  float size_ = 1.0f;
};

// The texture stages of a sprite, by its map and translucency.
enum class sprite_stages_e { still_opaque, still_translucent, frames_opaque, frames_translucent };

TEST_F(SpriteStateTest, EachDrawSetsItsStatesAndQuad) {
  using namespace d3d9;
  // Still: a white map. Frames: ten white frames at rate 10 with frame blending; at time 0.275 the
  // position is 2.75, frames 2 and 3 with f = 0.75.
  std::vector<texture_source_c> white(10, solidSource(0xFFFFFFFFu));
  constexpr uint32_t RED = 0x00FF0000u;
  constexpr int NO_FOG = -1;
  const struct {
    const char* what;
    bool additive, alphaBlending, fogged, frames;
    float dissolve, threshold, time;
    // Expected, worked out by hand: depth writes; blending on, source and destination factors;
    // the fog colour (or no fog); alpha test and its reference, floor(threshold x 255); vertex
    // colour; the texture factor as packed (floor(c x 256) a channel, 1 as 255); the quad.
    uint32_t zwrite, blending, source, destination;
    int fog;
    uint32_t alphaTest, alphaRef, colorVertex;
    sprite_stages_e stages;
    uint32_t factor;
    int quad;
  } rows[] = {
      {"opaque", false, false, true, false, 0, 0, 0, 1, 0, 0, 0, RED, 0, 0, 0, sprite_stages_e::still_opaque, 0, 255},
      {"not fogged", false, false, false, false, 0, 0, 0, 1, 0, 0, 0, NO_FOG, 0, 0, 0, sprite_stages_e::still_opaque, 0,
       255},
      {"alpha blending", false, true, true, false, 0, 0, 0, 0, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, RED, 0, 0, 0,
       sprite_stages_e::still_opaque, 0, 255},
      // Additive alone blends ONE/ONE, writes no depth and takes black fog.
      {"additive", true, false, true, false, 0, 0, 0, 0, 1, BLEND_ONE, BLEND_ONE, 0, 0, 0, 0,
       sprite_stages_e::still_opaque, 0, 255},
      {"additive, alpha blending", true, true, true, false, 0, 0, 0, 0, 1, BLEND_SRCALPHA, BLEND_ONE, 0, 0, 0, 0,
       sprite_stages_e::still_opaque, 0, 255},
      // Threshold 0.3: 76.5 truncated.
      {"alpha threshold 0.3", false, false, true, false, 0, 0.3f, 0, 1, 0, 0, 0, RED, 1, 76, 0,
       sprite_stages_e::still_opaque, 0, 255},
      // Dissolve 0.5: o = 0.5, quad truncate(127.5) = 127, blended, no depth writes.
      {"dissolve 0.5", false, false, true, false, 0.5f, 0, 0, 0, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, RED, 0, 0, 1,
       sprite_stages_e::still_translucent, 0, 127},
      // f = 0.75: the factor (0.75, 0.75, 0.75, 0.75) packs as 0xC0 each.
      {"frames, opaque", false, false, true, true, 0, 0, 0.275f, 1, 0, 0, 0, RED, 0, 0, 0,
       sprite_stages_e::frames_opaque, 0xC0C0C0C0u, 255},
      // f = 0.75, o = 0.7: the factor's alpha (1 - f) x o = 0.175 packs as 44 = 0x2C; the quad is
      // truncate(f x o x 255) = truncate(133.875) = 133.
      {"frames, dissolve 0.3", false, false, true, true, 0.3f, 0, 0.275f, 0, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, RED,
       0, 0, 1, sprite_stages_e::frames_translucent, 0x2CC0C0C0u, 133},
      // Position 2.5: f = 0.5, o = 0.9: truncate(114.75) = 114; alpha 0.45 packs as 115 = 0x73,
      // f as 0x80.
      {"frames, dissolve 0.1", false, false, true, true, 0.1f, 0, 0.25f, 0, 1, BLEND_SRCALPHA, BLEND_INVSRCALPHA, RED,
       0, 0, 1, sprite_stages_e::frames_translucent, 0x73808080u, 114},
  };
  fog_c& fog = scene_->getFog();
  fog.mode = 1;
  fog.color = color_c(1, 0, 0);
  fog.start = 0;
  fog.end = 1000;  // barely any fog at 5 from the eye
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    sprite_c* sprite = static_cast<sprite_c*>(scene_->addObject(new sprite_c("sprite")));
    if (r.frames) {
      sequent_map_c* sequence = new sequent_map_c(white);
      sequence->setFrameRate(10.0f);
      sequence->setFrameBlending(true);
      sprite->setColorMap(sequence);
    } else {
      sprite->setColorMap(solidMap(0xFFFFFFFFu));
    }
    sprite->setTranslation(vec3_c(0, 0, 5));
    sprite->enableCameraFacing(false);
    sprite->enableDepthTest(true);
    sprite->enableAffectionByFog(r.fogged);
    sprite->setAdditivity(r.additive);
    sprite->enableAlphaBlending(r.alphaBlending);
    sprite->setDissolve(r.dissolve);
    sprite->setAlphaThreshold(r.threshold);
    sprite->setTime(r.time);
    const std::vector<uint32_t> pixels = drawAlone(sprite, [&] {
      EXPECT_EQ(state(RS_ZENABLE), 1u);
      EXPECT_EQ(state(RS_ZWRITEENABLE), r.zwrite);
      EXPECT_EQ(state(RS_ZFUNC), uint32_t(CMP_LESSEQUAL));
      EXPECT_EQ(state(RS_ALPHABLENDENABLE), r.blending);
      if (r.blending) {
        EXPECT_EQ(state(RS_SRCBLEND), r.source);
        EXPECT_EQ(state(RS_DESTBLEND), r.destination);
        EXPECT_EQ(state(RS_BLENDOP), uint32_t(BLENDOP_ADD));
      }
      EXPECT_EQ(state(RS_FOGENABLE), r.fog == NO_FOG ? 0u : 1u);
      if (r.fog != NO_FOG) EXPECT_EQ(state(RS_FOGCOLOR) & 0x00FFFFFFu, uint32_t(r.fog));
      EXPECT_EQ(state(RS_ALPHATESTENABLE), r.alphaTest);
      if (r.alphaTest) {
        EXPECT_EQ(state(RS_ALPHAREF), r.alphaRef);
        EXPECT_EQ(state(RS_ALPHAFUNC), uint32_t(CMP_GREATEREQUAL));
      }
      EXPECT_EQ(state(RS_COLORVERTEX), r.colorVertex);
      EXPECT_EQ(state(RS_CULLMODE), uint32_t(CULL_NONE));
      EXPECT_EQ(state(RS_SHADEMODE), uint32_t(SHADE_FLAT));
      // Colour: op, arg1, arg2; alpha the same; stage by stage, then the stage that ends them.
      struct op_s {
        uint32_t op, arg1, arg2, arg0;
      };
      const uint32_t complement = TA_TFACTOR | TA_COMPLEMENT;
      std::vector<std::pair<op_s, op_s>> ops;
      switch (r.stages) {
        case sprite_stages_e::still_opaque:
          ops = {{{TOP_SELECTARG1, TA_TEXTURE, 0, 0}, {TOP_SELECTARG1, TA_TEXTURE, 0, 0}}};
          break;
        case sprite_stages_e::still_translucent:
          ops = {{{TOP_SELECTARG1, TA_TEXTURE, 0, 0}, {TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, 0}}};
          break;
        case sprite_stages_e::frames_opaque:
          ops = {{{TOP_MODULATE, TA_TEXTURE, complement, 0}, {TOP_MODULATE, TA_TEXTURE, complement, 0}},
                 {{TOP_MULTIPLYADD, TA_TEXTURE, TA_TFACTOR, TA_CURRENT}, {TOP_MULTIPLYADD, TA_TEXTURE, TA_TFACTOR, TA_CURRENT}}};
          break;
        case sprite_stages_e::frames_translucent:
          ops = {{{TOP_MODULATE, TA_TEXTURE, complement, 0}, {TOP_MODULATE, TA_TEXTURE, TA_TFACTOR, 0}},
                 {{TOP_MULTIPLYADD, TA_TEXTURE, TA_TFACTOR, TA_CURRENT}, {TOP_MULTIPLYADD, TA_TEXTURE, TA_DIFFUSE, TA_CURRENT}}};
          break;
      }
      for (size_t i = 0; i < ops.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "stage " << i);
        const uint32_t n = uint32_t(i);
        EXPECT_EQ(stage(n, TSS_COLOROP), ops[i].first.op);
        EXPECT_EQ(stage(n, TSS_COLORARG1), ops[i].first.arg1);
        EXPECT_EQ(stage(n, TSS_ALPHAOP), ops[i].second.op);
        EXPECT_EQ(stage(n, TSS_ALPHAARG1), ops[i].second.arg1);
        if (ops[i].first.op != TOP_SELECTARG1) EXPECT_EQ(stage(n, TSS_COLORARG2), ops[i].first.arg2);
        if (ops[i].second.op != TOP_SELECTARG1) EXPECT_EQ(stage(n, TSS_ALPHAARG2), ops[i].second.arg2);
        if (ops[i].first.op == TOP_MULTIPLYADD) EXPECT_EQ(stage(n, TSS_COLORARG0), ops[i].first.arg0);
        if (ops[i].second.op == TOP_MULTIPLYADD) EXPECT_EQ(stage(n, TSS_ALPHAARG0), ops[i].second.arg0);
      }
      EXPECT_EQ(stage(uint32_t(ops.size()), TSS_COLOROP), uint32_t(TOP_DISABLE));
      if (r.stages == sprite_stages_e::frames_opaque || r.stages == sprite_stages_e::frames_translucent)
        EXPECT_EQ(state(RS_TEXTUREFACTOR), r.factor);
    });
    EXPECT_EQ(litCells(pixels), std::vector<int>{r.quad});
    delete scene_->removeObject(sprite);
  }
}

// A sprite facing the camera turns its square by the camera's orientation after its own
// (M = scale x world, its 3 x 3 part times the camera's world orientation on the right), keeping
// its translation; one that does not face the camera keeps M.
TEST_F(SpriteStateTest, CameraFacingTurnsTheSquareByTheCamerasOrientation) {
  sprite_c* sprite = addSprite(0xFFFFFFFFu);
  sprite->setTranslation(vec3_c(1, 2, 3));
  sprite->setRotation(hpb_c(0.3f, -0.5f, 0.8f));
  camera_->setRotation(hpb_c(1.1f, 0.4f, -0.6f));
  const mat3x3_c own = sprite->getWorldOrientation(), eye = camera_->getWorldOrientation();
  for (const bool facing : {false, true}) {
    SCOPED_TRACE(facing ? "facing" : "not facing");
    sprite->enableCameraFacing(facing);
    mat3x3_c turn = own;
    if (facing) turn = own * eye;
    d3d9::matrix_c world{};
    drawAlone(sprite, [&] { EXPECT_EQ(OK, renderer_->getDevice()->GetTransform(d3d9::worldMatrix(0), &world)); });
    for (int row = 0; row < 3; ++row) {
      const vec3_c& expected = turn.getRow(row);
      EXPECT_NEAR(world.m[row][0], size_ * expected.x, 1e-4f) << "row " << row;
      EXPECT_NEAR(world.m[row][1], size_ * expected.y, 1e-4f) << "row " << row;
      EXPECT_NEAR(world.m[row][2], size_ * expected.z, 1e-4f) << "row " << row;
    }
    EXPECT_NEAR(world.m[3][0], 1.0f, 1e-5f);
    EXPECT_NEAR(world.m[3][1], 2.0f, 1e-5f);
    EXPECT_NEAR(world.m[3][2], 3.0f, 1e-5f);
  }
}

}  // namespace

namespace {

class ParticlePixelTest : public ScenePixelTest {
 protected:
  emitter_c* addEmitter() {
    emitter_c* emitter = static_cast<emitter_c*>(scene_->addObject(new emitter_c("sparks")));
    emitter->setMode(EMITTER_EXPLOSION);
    emitter->setCoordinateSystem(EMITTER_LOCAL);
    emitter->setParticleCount(1);
    emitter->setEmissionRadius(0.0f);
    emitter->setVelocity(0.0f, 0.0f);
    emitter->setLifetime(100.0f, 100.0f);
    emitter->setParticleSize(0.2f, 0.2f);
    emitter->setParticleColor(color_c(1, 0, 0), color_c(1, 0, 0));
    emitter->setParticleOpacity(1.0f, 1.0f);
    emitter->enableCameraFacing(true);
    emitter->setTranslation(vec3_c(0, 0, 5));
    return emitter;
  }
  // The pixel that a world point projects to through the camera.
  void pixelOf(const vec3_c& _p, int& _x, int& _y) {
    const vec4_c clip = vec4_c(_p.x, _p.y, _p.z, 1.0f) * camera_->getViewProjectionMatrix();
    _x = int((clip.x / clip.w * 0.5f + 0.5f) * SIZE);
    _y = int((0.5f - clip.y / clip.w * 0.5f) * SIZE);
  }
};

// The particle pair by the emitter's options: facing the camera comes before following the path,
// which comes before spinning; a set rotation takes the rotated form of each but the facing pair.
TEST(particle_shader_choice, FacingThenPathThenSpin) {
  struct row_s {
    bool facing, pathAlign, spinning, rotated;
    int pair;
  } const rows[] = {
      {false, false, false, false, 1}, {false, false, false, true, 2}, {false, false, true, false, 3},
      {false, false, true, true, 4},   {true, true, true, true, 5},    {true, true, false, false, 5},
      {false, true, true, false, 6},   {false, true, false, true, 7},
  };
  for (const row_s& row : rows)
    EXPECT_EQ(row.pair, chooseParticleShader(row.facing, row.pathAlign, row.spinning, row.rotated))
        << row.facing << row.pathAlign << row.spinning << row.rotated;
}

TEST_F(ParticlePixelTest, ParticlesFallWhereGravityTakesThemAndAddUp) {
  emitter_c* emitter = addEmitter();
  emitter->setGravity(vec3_c(0, -2, 0));
  background_ = color_c(0, 0, 1);
  scene_->setTime(0.0f);
  std::vector<uint32_t> p = frame();
  int x, y;
  pixelOf(vec3_c(0, 0, 5), x, y);
  EXPECT_TRUE(near(at(p, x, y), argb(255, 255, 0, 0), 3));

  // After a second the particle has fallen by g t^2 / 2 = 1.
  scene_->setTime(1.0f);
  p = frame();
  pixelOf(vec3_c(0, -1, 5), x, y);
  EXPECT_TRUE(near(at(p, x, y), argb(255, 255, 0, 0), 3)) << x << "," << y;
  int cx, cy;
  pixelOf(vec3_c(0, 0, 5), cx, cy);
  EXPECT_TRUE(near(at(p, cx, cy), argb(255, 0, 0, 255), 3));

  // Additive: the particle adds onto the background.
  emitter->setAdditivity(true);
  p = frame();
  EXPECT_TRUE(near(at(p, x, y), argb(255, 255, 0, 255), 3));
}

TEST_F(ParticlePixelTest, PathAlignedQuadFacesAlongAClimbingFlight) {
  // Launched along z at 2 with gravity (0, 2, 0) upwards: after a second the particle is at
  // (0, 1, 2) climbing along (0, 1, 1) / sqrt 2. Its 1 x 1 quad faces the flight, so seen from
  // behind along the flight it shows whole; turned the other way it would show edge on.
  emitter_c* emitter = addEmitter();
  emitter->enableCameraFacing(false);
  emitter->enablePathAlign(true);
  emitter->setTranslation(vec3_c(0, 0, 0));
  emitter->setVelocity(2.0f, 2.0f);
  emitter->setGravity(vec3_c(0, 2, 0));
  emitter->setParticleSize(1.0f, 1.0f);
  const float k = 0.70710678f;
  const vec3_c at1(0, 1, 2), flight(0, k, k), right(1, 0, 0), up(0, k, -k);
  camera_->setTranslation(at1 - flight * 6.0f);
  // Pitched up by 45 degrees (a positive pitch looks down).
  camera_->setRotation(hpb_c(0, -0.7853982f, 0));
  // Born at 0, seen a second later.
  scene_->setTime(0.0f);
  frame();
  scene_->setTime(1.0f);
  const std::vector<uint32_t> p = frame();
  for (float a : {-1.0f, 1.0f})
    for (float b : {-1.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << a << ", " << b);
      int x, y;
      // Well inside the quad's corners, then well outside them.
      pixelOf(at1 + right * (0.35f * a) + up * (0.35f * b), x, y);
      EXPECT_TRUE(near(at(p, x, y), argb(255, 255, 0, 0), 3)) << x << "," << y;
      pixelOf(at1 + right * (0.7f * a) + up * (0.7f * b), x, y);
      EXPECT_TRUE(near(at(p, x, y), argb(255, 0, 0, 0), 3)) << x << "," << y;
    }
}

TEST_F(ParticlePixelTest, DrawParticlesGivesTheResultOfItsDraw) {
  emitter_c* emitter = addEmitter();
  frame();
  render_frame_c pass;
  d3d_drawers_c drawers(*renderer_, pass);
  renderer_->clearBuffers(background_, 1.0f, true, true, true);
  renderer_->beginRendering();
  EXPECT_EQ(drawers.drawParticles(scene_.get(), camera_, nullptr, emitter, render_options_c()), int(d3d9::OK));
  // An emitter without particles has no model and draws nothing.
  emitter_c empty("empty");
  EXPECT_EQ(drawers.drawParticles(scene_.get(), camera_, nullptr, &empty, render_options_c()), int(d3d9::OK));
  renderer_->endRendering();
  int x, y;
  pixelOf(vec3_c(0, 0, 5), x, y);
  EXPECT_TRUE(near(at(readSurface(renderer_->getBackBuffer()), x, y), argb(255, 255, 0, 0), 3));
}

// The state block of one emitter's draw, read back from the device: blended (SRCALPHA, ONE when
// additive, else INVSRCALPHA), depth tested as the scene and the node say but never written,
// texels of alpha under 0.01 discarded (ALPHAREF 2), flat, unfogged, no vertex colour, both sides.
TEST_F(ParticlePixelTest, EachEmitterDrawSetsItsStates) {
  using namespace d3d9;
  const struct {
    const char* what;
    bool additive, facing, depthTest;
    uint32_t destination, zenable;
  } rows[] = {
      {"facing the camera", false, true, true, BLEND_INVSRCALPHA, 1},
      {"additive", true, true, true, BLEND_ONE, 1},
      {"not facing, additive", true, false, true, BLEND_ONE, 1},
      {"not facing", false, false, true, BLEND_INVSRCALPHA, 1},
      {"without depth test", false, true, false, BLEND_INVSRCALPHA, 0},
  };
  emitter_c* emitter = addEmitter();
  fog_c& fog = scene_->getFog();
  fog.mode = 1;
  fog.color = color_c(1, 0, 0);
  fog.end = 100;
  emitter->enableAffectionByFog(true);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    emitter->setAdditivity(r.additive);
    emitter->enableCameraFacing(r.facing);
    emitter->enableDepthTest(r.depthTest);
    frame();
    render_frame_c pass;
    d3d_drawers_c drawers(*renderer_, pass);
    renderer_->beginRendering();
    EXPECT_EQ(drawers.drawParticles(scene_.get(), camera_, nullptr, emitter, render_options_c()), int(OK));
    EXPECT_EQ(state(RS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(state(RS_SRCBLEND), uint32_t(BLEND_SRCALPHA));
    EXPECT_EQ(state(RS_DESTBLEND), r.destination);
    EXPECT_EQ(state(RS_BLENDOP), uint32_t(BLENDOP_ADD));
    EXPECT_EQ(state(RS_ZENABLE), r.zenable);
    EXPECT_EQ(state(RS_ZWRITEENABLE), 0u);
    EXPECT_EQ(state(RS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(state(RS_ALPHAREF), 2u);
    EXPECT_EQ(state(RS_ALPHAFUNC), uint32_t(CMP_GREATEREQUAL));
    EXPECT_EQ(state(RS_FOGENABLE), 0u);
    EXPECT_EQ(state(RS_COLORVERTEX), 0u);
    EXPECT_EQ(state(RS_SHADEMODE), uint32_t(SHADE_FLAT));
    EXPECT_EQ(state(RS_CULLMODE), uint32_t(CULL_NONE));
    renderer_->endRendering();
  }
}

// A dissolving emitter's particles take its fade in both their start and end opacity: red over
// the blue background, its opacity the start one x fade at age 0, and halfway between the start
// and the end one, each x fade, halfway through a life of 2.
TEST_F(ParticlePixelTest, DissolveFadesTheStartAndEndOpacity) {
  emitter_c* emitter = addEmitter();
  emitter->setLifetime(2.0f, 2.0f);
  emitter->setParticleSize(1.0f, 1.0f);
  emitter->setParticleOpacity(1.0f, 0.5f);
  background_ = color_c(0, 0, 1);
  const struct {
    const char* what;
    float dissolve, time;
    uint32_t expected;
  } rows[] = {
      {"age 0, whole: opacity 1", 0, 0, argb(255, 255, 0, 0)},
      {"age 0, dissolve 0.5: 0.5", 0.5f, 0, argb(255, 128, 0, 128)},
      // (1 + 0.5) / 2 = 0.75: red 191.25, blue 63.75.
      {"age 1, whole: 0.75", 0, 1, argb(255, 191, 0, 64)},
      // (0.5 + 0.25) / 2 = 0.375: red 95.6, blue 159.4.
      {"age 1, dissolve 0.5: 0.375", 0.5f, 1, argb(255, 96, 0, 159)},
  };
  int x, y;
  pixelOf(vec3_c(0, 0, 5), x, y);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    emitter->setDissolve(r.dissolve);
    scene_->setTime(r.time);
    EXPECT_TRUE(near(at(frame(), x, y), r.expected, 3));
  }
}

// The camera-facing quad stands upright: its texture's first row at the top of the screen (the
// size's y scale is negative, as the corner's v grows downwards on the screen and y upwards).
TEST_F(ParticlePixelTest, CameraFacingQuadShowsItsTextureUpright) {
  emitter_c* emitter = addEmitter();
  emitter->setParticleSize(2.0f, 2.0f);
  boost::shared_ptr<texture_image_c> image(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false));
  uint32_t* texels = reinterpret_cast<uint32_t*>(image->getImage().getPixels());
  std::fill(texels, texels + 8, argb(255, 255, 0, 0));    // rows 0 and 1
  std::fill(texels + 8, texels + 16, argb(255, 0, 255, 0));  // rows 2 and 3
  texture_source_c source("top red, bottom green");
  source.setImage(image);
  emitter->setColorMap(new still_map_c(source));
  emitter->setParticleColor(color_c(1, 1, 1), color_c(1, 1, 1));
  // At the start of its life of 100 (the start size) and halfway (between the start and end sizes).
  for (const float time : {0.0f, 50.0f}) {
    SCOPED_TRACE(testing::Message() << "age " << time);
    scene_->setTime(time);
    const std::vector<uint32_t> p = frame();
    int x, y;
    // A quarter of the quad above and below its centre.
    pixelOf(vec3_c(0, 0.5f, 5), x, y);
    EXPECT_TRUE(near(at(p, x, y), argb(255, 255, 0, 0), 3)) << x << "," << y;
    pixelOf(vec3_c(0, -0.5f, 5), x, y);
    EXPECT_TRUE(near(at(p, x, y), argb(255, 0, 255, 0), 3)) << x << "," << y;
  }
}

// The world system's particles are built in world space and projected by the camera alone; a
// local system's are projected through the emitter's world transform first. Either way an emitter
// turned and moved shows its particle (emitted at its origin) at its own position.
TEST_F(ParticlePixelTest, WorldAndLocalSystemsShowTheParticleAtTheEmitter) {
  background_ = color_c(0, 0, 1);
  for (const uint32_t system : {uint32_t(EMITTER_WORLD), uint32_t(EMITTER_LOCAL)}) {
    SCOPED_TRACE(system == EMITTER_WORLD ? "world" : "local");
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
    emitter_c* emitter = addEmitter();
    emitter->setCoordinateSystem(system);
    // Turned a quarter about y and moved: through the transform once more, (0, 0.5, 5) would go
    // to (5, 1, 5), off to the side.
    emitter->setRotation(hpb_c(1.5707964f, 0, 0));
    emitter->setTranslation(vec3_c(0, 0.5f, 5));
    emitter->setParticleSize(0.5f, 0.5f);
    const std::vector<uint32_t> p = frame();
    int x, y;
    pixelOf(vec3_c(0, 0.5f, 5), x, y);
    EXPECT_TRUE(near(at(p, x, y), argb(255, 255, 0, 0), 3)) << x << "," << y;
  }
}

TEST_F(ParticlePixelTest, DrawParticlesGivesTheDevicesRefusal) {
  emitter_c* emitter = addEmitter();
  frame();
  render_frame_c pass;
  d3d_drawers_c drawers(*renderer_, pass);
  renderer_->beginRendering();
  ASSERT_EQ(drawers.drawParticles(scene_.get(), camera_, nullptr, emitter, render_options_c()), int(d3d9::OK));
  // The device loses the particles' index buffer behind the state cache's back (the cache still
  // believes it bound), so it refuses the next indexed draw: the drawer hands the refusal on.
  renderer_->getDevice()->SetIndices(nullptr);
  EXPECT_EQ(drawers.drawParticles(scene_.get(), camera_, nullptr, emitter, render_options_c()),
            int(d3d9::ERR_INVALIDCALL));
  renderer_->endRendering();
}

}  // namespace

namespace {

class TerrainPixelTest : public ScenePixelTest {
 protected:
  terrain_c* addGround(const std::function<int(int, int)>& _height) {
    terrain_c* ground = static_cast<terrain_c*>(scene_->addObject(new terrain_c("ground")));
    image_c heights(65, 65, FORMAT_L8);
    for (int r = 0; r < 65; ++r)
      for (int c = 0; c < 65; ++c) heights.getPixels()[r * heights.getRowSize() + c] = uint8_t(_height(c, r));
    ground->setHeightField(height_field_c(aa_box_c(vec3_c(-64, 0, -64), vec3_c(64, 20, 64)), heights));
    ground->enableLighting(false);
    return ground;
  }
};

TEST_F(TerrainPixelTest, FixedFunctionStagesModulateTheSecondMapTwice) {
  terrain_c* ground = addGround([](int, int) { return 0; });
  ground->setColorMap(0, solidMap(argb(255, 128, 128, 128)), 16);
  ground->setColorMap(1, solidMap(argb(255, 128, 64, 255)), 16);
  camera_->setTranslation(vec3_c(0, 20, 0));
  camera_->setRotation(hpb_c(0, 1.5707964f, 0));
  background_ = color_c(0, 0, 1);
  const std::vector<uint32_t> p = frame();
  // 2 x first x second, per channel.
  EXPECT_TRUE(near(at(p, SIZE / 2, SIZE / 2), argb(255, 128, 64, 255), 3));
}

// Flat ground under a camera looking straight down, with four colour maps: map 0 opaque
// (255, 128, 255), map 1 (64, 64, 128), and maps 2 and 3 red and green, which a flat ground
// (normal straight up, blend weights (0, 1, 0)) must not show.
class TerrainShaderPixelTest : public TerrainPixelTest {
 protected:
  terrain_c* flatGround(bool _lit) {
    terrain_c* ground = addGround([](int, int) { return 0; });
    ground->enableLighting(_lit);
    ground->setColorMap(0, solidMap(argb(255, 255, 128, 255)), 16);
    ground->setColorMap(1, solidMap(argb(255, 64, 64, 128)), 16);
    ground->setColorMap(2, solidMap(argb(255, 255, 0, 0)), 16);
    ground->setColorMap(3, solidMap(argb(255, 0, 255, 0)), 16);
    camera_->setTranslation(vec3_c(0, 20, 0));
    camera_->setRotation(hpb_c(0, 1.5707964f, 0));
    background_ = color_c(0, 0, 1);
    return ground;
  }
  // A point light above the centre of the view, white at the intensity, without falloff.
  light_c* lamp(float _intensity) {
    light_c* light = scene_->addLight(new light_c("lamp"));
    light->setType(light_c::TYPE_POINT);
    light->enableLightFlags(light_c::DIFFUSE);
    light->setColor(color_c(1, 1, 1));
    light->setIntensity(_intensity);
    light->setTranslation(vec3_c(0, 5, 0));
    return light;
  }
};

TEST_F(TerrainShaderPixelTest, PixelShaderBlendsTheMapsByTheNormal) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  terrain_c* ground = flatGround(false);
  // Weights (0, 1, 0): the second map under the first, times the first.
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 64, 32, 128), 3));
  // The same terrain with three maps leaves the shader for the stages: 2 x first x second.
  ground->setColorMap(3, static_cast<map_c*>(nullptr), 16);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 128, 64, 255), 3));
}

TEST_F(TerrainShaderPixelTest, LitTerrainIsDrawnLitByEveryPatch) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  terrain_c* ground = flatGround(true);
  // The root's bit reaches every patch, also those made before it was set.
  for (int q = 0; q < 4; ++q) {
    ASSERT_TRUE(ground->getQuad(q));
    EXPECT_TRUE(ground->getQuad(q)->isLightingEnabled());
  }
  lamp(0.5f);
  // Lit shader: 2 x first x blend x (1 + light), light 0.5 straight below the lamp.
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 192, 96, 255), 4));
  // Fixed-function stages with two maps: 2 x first x second, plus first x the light.
  ground->setColorMap(2, static_cast<map_c*>(nullptr), 16);
  ground->setColorMap(3, static_cast<map_c*>(nullptr), 16);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 255, 128, 255), 4));
  // Switched off on the root, the patches follow.
  ground->enableLighting(false);
  EXPECT_FALSE(ground->getQuad(0)->isLightingEnabled());
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 128, 64, 255), 3));
}

TEST_F(TerrainShaderPixelTest, TwoLightsReachTheShaderEachWithItsOwnValues) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  flatGround(true);
  // Red 0.5 at 5 above without falloff; green at 10 above with linear falloff over 10, so
  // that its attenuation 0.1 x 10 leaves its intensity 0.5.
  light_c* red = lamp(0.5f);
  red->setColor(color_c(1, 0, 0));
  light_c* green = lamp(0.5f);
  green->setColor(color_c(0, 1, 0));
  green->setTranslation(vec3_c(0, 10, 0));
  green->setIntensityFalloff(true, false);
  green->setFalloffNominalDistance(10.0f);
  // 2 x first x blend x (1 + light): red 0.502 x 1.5, green 0.252 x 1.5, blue 1.004 x 1.
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 192, 96, 255), 4));
}

TEST_F(TerrainShaderPixelTest, LitTerrainWithoutLightInRangeKeepsItsBlendWeights) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  // Built for lighting, its vertices carry normals and no colours; with no light it looks as
  // the same ground built unlit.
  terrain_c* ground = flatGround(true);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 64, 32, 128), 3));
  // A light whose range ends far from the ground changes nothing.
  light_c* far = lamp(1.0f);
  far->setTranslation(vec3_c(1000, 5, 1000));
  far->setIntensityFalloff(true, false);
  far->setFalloffNominalDistance(1.0f);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 64, 32, 128), 3));

  // Fogged as the same ground built unlit is, by each formula. The ground is 20 below the eye, and
  // the pixel is the fog factor f of the way from the fog's yellow to (64, 32, 128).
  struct fog_row_s {
    uint8_t mode;
    float start, end, density;
    uint32_t expected;
  } const rows[] = {
      {1, 0.0f, 40.0f, 0.0f, argb(255, 160, 144, 64)},    // linear: f = (40 - 20) / 40 = 0.5
      {2, 0.0f, 0.0f, 0.05f, argb(255, 185, 173, 47)},    // exponential: f = e^-1 = 0.368
      {3, 0.0f, 0.0f, 0.025f, argb(255, 106, 81, 100)},   // squared: f = e^-0.25 = 0.779
  };
  for (const fog_row_s& row : rows) {
    fog_c& fog = scene_->getFog();
    fog.mode = row.mode;
    fog.color = color_c(1, 1, 0);
    fog.start = row.start;
    fog.end = row.end;
    fog.density = row.density;
    for (bool lit : {true, false}) {
      ground->enableLighting(lit);
      EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), row.expected, 3)) << int(row.mode) << " lit " << lit;
    }
  }
}

TEST_F(TerrainShaderPixelTest, LitTerrainWithoutLightOnTheStagesIsDrawnUnlitAndFogged) {
  // Two maps: the fixed-function stages. Built for lighting but with no light in range, the
  // ground is drawn as unlit ground is, fog included.
  terrain_c* ground = flatGround(true);
  ground->setColorMap(2, static_cast<map_c*>(nullptr), 16);
  ground->setColorMap(3, static_cast<map_c*>(nullptr), 16);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 128, 64, 255), 3));
  // Linear fog that is complete one unit from the eye: the ground, 20 units below, is all fog.
  fog_c& fog = scene_->getFog();
  fog.mode = 1;
  fog.color = color_c(1, 1, 0);
  fog.start = 0.0f;
  fog.end = 1.0f;
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 255, 255, 0), 3));
  // A light in range makes it lit, and lit ground takes no fog.
  lamp(0.5f);
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), argb(255, 255, 128, 255), 4));
}

// The state block of terrain on the fixed-function stages (two colour maps), read back from the
// device: counter-clockwise faces culled, clockwise ones in a mirrored pass; flat shading without
// vertex colour and with fog when unlit, smooth and with the lights' vertex colour but no fog when lit.
TEST_F(TerrainShaderPixelTest, FixedFunctionTerrainSetsCullShadingAndFog) {
  using namespace d3d9;
  const struct {
    const char* what;
    bool lit, lamp, mirrored;
    uint32_t cull, shade, colorVertex, fog;
  } rows[] = {
      {"unlit", false, false, false, CULL_CCW, SHADE_FLAT, 0, 1},
      {"unlit, mirrored", false, false, true, CULL_CW, SHADE_FLAT, 0, 1},
      {"lit by a lamp", true, true, false, CULL_CCW, SHADE_GOURAUD, 1, 0},
      {"lit by a lamp, mirrored", true, true, true, CULL_CW, SHADE_GOURAUD, 1, 0},
      {"lit, no light in range: drawn unlit", true, false, false, CULL_CCW, SHADE_FLAT, 0, 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
    terrain_c* ground = flatGround(r.lit);
    ground->setColorMap(2, static_cast<map_c*>(nullptr), 16);
    ground->setColorMap(3, static_cast<map_c*>(nullptr), 16);
    ground->enableAffectionByFog(true);
    fog_c& fog = scene_->getFog();
    fog.mode = 1;
    fog.color = color_c(1, 1, 0);
    fog.end = 100;
    if (r.lamp) lamp(0.5f);
    render_options_c options;
    options.mirrored = r.mirrored;
    scene_->uploadResources();
    renderer_->clearBuffers(background_, 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_, nullptr, &options);
    EXPECT_EQ(state(RS_CULLMODE), r.cull);
    EXPECT_EQ(state(RS_SHADEMODE), r.shade);
    EXPECT_EQ(state(RS_COLORVERTEX), r.colorVertex);
    EXPECT_EQ(state(RS_FOGENABLE), r.fog);
    renderer_->endRendering();
  }
}

// The ground as the demo level builds it: a colour map and one light detail texture on all three
// axes (slots 1 to 3), drawn by the pixel shaders. A point light far above stands for the sun.
class TerrainEvennessPixelTest : public TerrainShaderPixelTest {
 protected:
  terrain_c* detailedGround(const std::function<int(int, int)>& _height, bool _lit) {
    terrain_c* ground = addGround(_height);
    ground->enableLighting(_lit);
    ground->setColorMap(0, solidMap(argb(255, 80, 140, 40)), 128);
    for (int slot = 1; slot < 4; ++slot) ground->setColorMap(slot, solidMap(argb(255, 240, 240, 240)), 16);
    background_ = color_c(0, 0, 1);
    return ground;
  }
  void sunAbove() {
    light_c* light = lamp(0.4f);
    light->setTranslation(vec3_c(0, 100000, 0));
  }
  // The largest difference of one channel between two pixels.
  static int difference(uint32_t _a, uint32_t _b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
      most = std::max(most, std::abs(int((_a >> shift) & 0xFF) - int((_b >> shift) & 0xFF)));
    return most;
  }
};

TEST_F(TerrainEvennessPixelTest, FlatGroundIsEvenAcrossTheMiddleSeam) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  for (const bool lit : {false, true}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
    detailedGround([](int, int) { return 0; }, lit);
    if (lit) sunAbove();
    // Looking down at the middle, where the four quarters of the ground meet.
    camera_->setTranslation(vec3_c(0, 20, 0));
    camera_->setRotation(hpb_c(0, 1.5707964f, 0));
    const std::vector<uint32_t> p = frame();
    const uint32_t middle = at(p, SIZE / 2, SIZE / 2);
    EXPECT_FALSE(near(middle, argb(255, 0, 0, 255), 8)) << "no ground drawn";
    int worst = 0;
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) worst = std::max(worst, difference(at(p, x, y), middle));
    EXPECT_LE(worst, 2);
  }
}

TEST_F(TerrainEvennessPixelTest, SmoothSlopeHasNoBands) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  // A ramp rising towards the north by 3.7 height steps a row: the 8-bit samples climb in uneven
  // steps of 3 and 4.
  detailedGround([](int, int _r) { return int(std::lround((64 - _r) * 3.7)); }, true);
  sunAbove();
  camera_->setTranslation(vec3_c(0, 60, 0));
  camera_->setRotation(hpb_c(0, 1.5707964f, 0));
  const std::vector<uint32_t> p = frame();
  int worst = 0;
  for (int y = 1; y < SIZE; ++y) {
    ASSERT_FALSE(near(at(p, SIZE / 2, y), argb(255, 0, 0, 255), 8)) << "no ground at row " << y;
    worst = std::max(worst, difference(at(p, SIZE / 2, y), at(p, SIZE / 2, y - 1)));
  }
  EXPECT_LE(worst, 3);
}

TEST_F(TerrainShaderPixelTest, SlopedGroundStillShowsTheMapOfItsSlope) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  // Ridges running north, steep on both flanks, weigh the x map (slot 2) on every patch, while the
  // z map has no weight anywhere: a red x map must show where a white one does not.
  for (const bool lit : {false, true}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    uint32_t centre[2] = {};
    for (const uint32_t side : {argb(255, 255, 255, 255), argb(255, 255, 0, 0)}) {
      scene_.reset(new scene_c("scene"));
      scene_->enableDepthTest(true);
      camera_ = scene_->addCamera(new camera_c("eye"));
      terrain_c* ground = static_cast<terrain_c*>(scene_->addObject(new terrain_c("ground")));
      image_c heights(65, 65, FORMAT_L8);
      for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) heights.getPixels()[r * heights.getRowSize() + c] = uint8_t(c % 3 * 120);
      ground->setHeightField(height_field_c(aa_box_c(vec3_c(-64, 0, -64), vec3_c(64, 20, 64)), heights));
      ground->enableLighting(lit);
      ground->setColorMap(0, solidMap(argb(255, 255, 255, 255)), 16);
      ground->setColorMap(1, solidMap(argb(255, 128, 128, 128)), 16);
      ground->setColorMap(2, solidMap(side), 16);
      ground->setColorMap(3, solidMap(argb(255, 0, 0, 255)), 16);
      camera_->setTranslation(vec3_c(0, 40, 0));
      camera_->setRotation(hpb_c(0, 1.5707964f, 0));
      background_ = color_c(0, 0, 1);
      centre[side == argb(255, 255, 0, 0) ? 1 : 0] = at(frame(), SIZE / 2, SIZE / 2);
    }
    EXPECT_FALSE(near(centre[0], argb(255, 0, 0, 255), 8)) << "no ground drawn";
    EXPECT_FALSE(near(centre[0], centre[1], 8)) << std::hex << centre[0] << " " << centre[1];
    // Without weight on z the blue z map adds nothing: with grey and white maps the ground is grey.
    EXPECT_EQ((centre[0] >> 8) & 0xFF, centre[0] & 0xFF);
    EXPECT_EQ((centre[0] >> 16) & 0xFF, centre[0] & 0xFF);
  }
}

TEST_F(TerrainShaderPixelTest, PatchHalfFlatShowsTheMapOfItsSlopeOnlyOnTheSlope) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  // Flat ground west of column 40, ridges running north east of it: the patches around column 40
  // hold flat triangles and steep ones. Along the middle row a red x map (slot 2) must change the
  // slope's pixels from those of a white one and leave the flat ground's as they are.
  for (const bool lit : {false, true}) {
    SCOPED_TRACE(lit ? "lit" : "unlit");
    std::vector<uint32_t> row[2];
    for (const uint32_t side : {argb(255, 255, 255, 255), argb(255, 255, 0, 0)}) {
      scene_.reset(new scene_c("scene"));
      scene_->enableDepthTest(true);
      camera_ = scene_->addCamera(new camera_c("eye"));
      terrain_c* ground = static_cast<terrain_c*>(scene_->addObject(new terrain_c("ground")));
      image_c heights(65, 65, FORMAT_L8);
      for (int r = 0; r < 65; ++r)
        for (int c = 0; c < 65; ++c) heights.getPixels()[r * heights.getRowSize() + c] = uint8_t(c < 40 ? 0 : c % 3 * 120);
      ground->setHeightField(height_field_c(aa_box_c(vec3_c(-64, 0, -64), vec3_c(64, 20, 64)), heights));
      ground->enableLighting(lit);
      ground->setColorMap(0, solidMap(argb(255, 255, 255, 255)), 16);
      ground->setColorMap(1, solidMap(argb(255, 128, 128, 128)), 16);
      ground->setColorMap(2, solidMap(side), 16);
      ground->setColorMap(3, solidMap(argb(255, 0, 0, 255)), 16);
      // Above column 40, looking down.
      camera_->setTranslation(vec3_c(16, 40, 0));
      camera_->setRotation(hpb_c(0, 1.5707964f, 0));
      background_ = color_c(0, 0, 1);
      const std::vector<uint32_t> p = frame();
      std::vector<uint32_t>& kept = row[side == argb(255, 255, 0, 0) ? 1 : 0];
      for (int x = 0; x < SIZE; ++x) kept.push_back(at(p, x, SIZE / 2));
    }
    int changed = 0, kept = 0;
    for (int x = 0; x < SIZE; ++x) {
      ASSERT_FALSE(near(row[0][size_t(x)], argb(255, 0, 0, 255), 8)) << "no ground at " << x;
      (row[0][size_t(x)] == row[1][size_t(x)] ? kept : changed) += 1;
    }
    EXPECT_GT(changed, SIZE / 8);
    EXPECT_GT(kept, SIZE / 8);
    // The flat part is one side of the row and the slope the other.
    EXPECT_NE(row[0].front() == row[1].front(), row[0].back() == row[1].back());
  }
}

TEST_F(TerrainShaderPixelTest, DetailSlotsWithoutImageShowNoOtherTexture) {
  ASSERT_TRUE(renderer_->getInfo().supportsPixelShader(1, 4));
  // Maps without image (what an empty detail texture name gives) take no texture: no texture of
  // undefined contents that would show whatever the memory held.
  terrain_c* ground = addGround([](int, int) { return 0; });
  ground->setColorMap(0, solidMap(argb(255, 255, 128, 255)), 16);
  for (int slot = 1; slot < 4; ++slot) ground->setColorMap(slot, new still_map_c(), 16);
  for (int slot = 1; slot < 4; ++slot) EXPECT_EQ(nullptr, ground->getColorMap(slot)->getTexture(0.0f));
  camera_->setTranslation(vec3_c(0, 20, 0));
  camera_->setRotation(hpb_c(0, 1.5707964f, 0));
  background_ = color_c(0, 0, 1);
  // Every detail sample is (0, 0, 0, 1): under an opaque colour map the blend is black, everywhere.
  const std::vector<uint32_t> p = frame();
  for (int x = 0; x < SIZE; x += 7) EXPECT_TRUE(near(at(p, x, SIZE / 2), argb(255, 0, 0, 0), 2)) << x;
}

TEST_F(TerrainPixelTest, HillsHaveNoHolesAtLevelSeams) {
  terrain_c* ground = addGround([](int _c, int _r) { return (_c * 7 + _r * 13) % 50 + (_c > 32 ? 100 : 0); });
  ground->setAccuracy(0.5f);
  ground->setColorMap(0, solidMap(argb(255, 0, 255, 0)), 16);
  // Looking across the hills towards the horizon: near patches fine, far ones coarse.
  camera_->setTranslation(vec3_c(0, 40, -60));
  camera_->setRotation(hpb_c(0, 0.5f, 0));
  background_ = color_c(0, 0, 1);
  const std::vector<uint32_t> p = frame();
  // Every pixel below the horizon's band is terrain.
  int holes = 0;
  for (int y = SIZE / 2 + 8; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) holes += near(at(p, x, y), argb(255, 0, 0, 255), 8);
  EXPECT_EQ(holes, 0);
  EXPECT_TRUE(near(at(p, SIZE / 2, SIZE - 2), argb(255, 0, 255, 0), 3));
}

}  // namespace

namespace {

class WaterPixelTest : public ScenePixelTest {
 protected:
  // The top-left SIZE x SIZE pixels of a render target.
  std::vector<uint32_t> readTarget(render_target_c* _target) {
    d3d_texture_c* texture = dynamic_cast<d3d_texture_c*>(_target->getTexture());
    EXPECT_TRUE(texture);
    return texture ? readSurface(texture->getSurface(0)) : std::vector<uint32_t>();
  }
  // Rows holding a pixel of the colour: the first and the last, -1 when none.
  static void rowsOf(const std::vector<uint32_t>& _p, uint32_t _color, int& _first, int& _last) {
    _first = _last = -1;
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x)
        if (near(at(_p, x, y), _color, 8)) {
          if (_first < 0) _first = y;
          _last = y;
        }
  }
};

TEST_F(WaterPixelTest, ObjectAboveTheWaterAppearsMirroredInTheReflection) {
  const color_c blue(0, 0, 1), red(1, 0, 0);
  geom_object_c* water = static_cast<geom_object_c*>(scene_->addObject(geom_object_c::createQuad("water", 400, 1, &blue)));
  water->getSurface(0)->setShader(new shader_c("water.fx"));
  null_object_c* box = scene_->addObject(geom_object_c::createBox("box", vec3_c(2, 2, 2), &red));
  box->setTranslation(vec3_c(0, 5, 20));
  null_object_c* other = scene_->addObject(geom_object_c::createBox("other", vec3_c(2, 2, 2), &red));
  other->setTranslation(vec3_c(6, 5, 20));
  box->enableLighting(true);
  other->enableLighting(true);
  sun(hpb_c(0, 0, 0), 1.0f);
  camera_->setTranslation(vec3_c(0, 1, 0));
  water_surface_c surface(scene_.get(), water);
  ASSERT_TRUE(surface.getReflectionTarget() && surface.getRefractionTarget());

  // The main view: the box above the horizon.
  const std::vector<uint32_t> view = frame();
  int first, last;
  rowsOf(view, argb(255, 255, 0, 0), first, last);
  ASSERT_GE(first, 0);
  EXPECT_LT(last, SIZE / 2);

  renderer_->beginRendering();
  surface.render({box});
  renderer_->endRendering();
  // Mirrored: the box below the centre; the object not named is not drawn.
  const std::vector<uint32_t> reflection = readTarget(surface.getReflectionTarget());
  int mirroredFirst, mirroredLast;
  rowsOf(reflection, argb(255, 255, 0, 0), mirroredFirst, mirroredLast);
  ASSERT_GE(mirroredFirst, 0);
  EXPECT_GT(mirroredFirst, SIZE / 2);
  int redRight = 0;
  for (int y = 0; y < SIZE; ++y)
    for (int x = SIZE / 2 + 8; x < SIZE; ++x) redRight += near(at(reflection, x, y), argb(255, 255, 0, 0), 8);
  EXPECT_EQ(redRight, 0);
  // The refraction keeps only what lies below y = 2: no box.
  int refractedFirst, refractedLast;
  rowsOf(readTarget(surface.getRefractionTarget()), argb(255, 255, 0, 0), refractedFirst, refractedLast);
  EXPECT_EQ(refractedFirst, -1);
  // Visibility and the frame's target are as before.
  EXPECT_TRUE(water->isVisible() && box->isVisible() && other->isVisible());
  EXPECT_EQ(renderer_->getRenderTarget(), nullptr);
}

}  // namespace

namespace {

using SkinnedPixelTest = ScenePixelTest;

TEST_F(SkinnedPixelTest, OneBoneBendsTheTopOfTheMesh) {
  // A 2 x 2 square facing the camera; its top corners follow bone 1, the bottom ones the object.
  rigged_object_c* object = static_cast<rigged_object_c*>(scene_->addObject(new rigged_object_c("flag")));
  geometry_source_c source("flag");
  source.setFormat(vertex_format_c(1, 2, 0, 1, 0));
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  mesh->positions = {vec3_c(-1, -1, 0), vec3_c(-1, 1, 0), vec3_c(1, 1, 0), vec3_c(1, -1, 0)};
  const skin_weight_c bottom = {{1, 0, 0, 0}, 0}, top = {{1, 0, 0, 0}, 1};
  mesh->weights = {bottom, top, top, bottom};
  mesh->colors.assign(4, 0xFFFFFFFFu);
  mesh->indices = {0, 1, 2, 0, 2, 3};
  source.addMesh(mesh);
  model_c* part = object->addModel(new model_c("flag", source, false, false));
  surface_c* surface = object->addSurface(new surface_c());
  surface->enableVertexColor(true);
  part->setSurface(0, surface);
  bone_c* bone = object->addBone(new bone_c("tip"));
  part->setBone(1, bone);
  // The object at the origin, so that the bone's place is the same whether or not it hangs below it.
  camera_->setTranslation(vec3_c(0, 0, -5));
  object->enableDepthTest(true);
  object->enableLighting(false);

  const std::vector<uint32_t> straight = frame();
  int x0, y, x1, yTop;
  // Pixels just inside the left and right edges near the top of the square.
  const vec4_c topLeft = vec4_c(-0.8f, 0.8f, 0, 1) * camera_->getViewProjectionMatrix();
  const vec4_c beyondRight = vec4_c(1.5f, 0.8f, 0, 1) * camera_->getViewProjectionMatrix();
  x0 = int((topLeft.x / topLeft.w * 0.5f + 0.5f) * SIZE);
  yTop = int((0.5f - topLeft.y / topLeft.w * 0.5f) * SIZE);
  x1 = int((beyondRight.x / beyondRight.w * 0.5f + 0.5f) * SIZE);
  y = yTop;
  EXPECT_TRUE(near(at(straight, x0, y), argb(255, 255, 255, 255)));
  EXPECT_TRUE(near(at(straight, x1, y), argb(255, 0, 0, 0)));

  // The bone moves one unit right: the top edge follows, the bottom stays.
  bone->setTranslation(vec3_c(1, 0, 0));
  const std::vector<uint32_t> bent = frame();
  EXPECT_TRUE(near(at(bent, x0, y), argb(255, 0, 0, 0)));
  EXPECT_TRUE(near(at(bent, x1, y), argb(255, 255, 255, 255)));
  const int bottomY = SIZE - 1 - yTop;
  EXPECT_TRUE(near(at(bent, x0, bottomY), argb(255, 255, 255, 255)));
}

}  // namespace

namespace {

// The fixed-function state block a surface leaves on the device, read back after the frame: one
// box with one surface, in a scene with red linear fog and a reflection map.
class StateBlockTest : public ScenePixelTest {
 protected:
  surface_c* box() {
    const color_c grey(0.5f, 0.5f, 0.5f);
    geom_object_c* object = geom_object_c::createBox("box", vec3_c(2, 2, 2), &grey);
    if (!object) return nullptr;
    scene_->addObject(object);
    object->setTranslation(vec3_c(0, 0, 5));
    object->enableAffectionByFog(true);
    object->enableDepthTest(true);
    fog_c& fog = scene_->getFog();
    fog.mode = 1;
    fog.color = color_c(1, 0, 0);
    fog.start = 0;
    fog.end = 100;
    scene_->setReflectionMap(solidMap(argb(255, 10, 20, 30)));
    return object->getModel(0)->getSurface(0);
  }
};

TEST_F(StateBlockTest, SurfacesSetTheirStates) {
  const struct {
    const char* what;
    float opacity;
    bool additive, doubleSided, mirrored;
    float reflectivity;
    uint32_t zwrite, blending, source, destination, cull, fogColour;
    uint32_t envOp, envArg0, envArg1, envArg2, factor;
  } rows[] = {
      {"opaque", 1, false, false, false, 0, 1, 0, 0, 0, d3d9::CULL_CCW, 0x00FF0000, d3d9::TOP_DISABLE, 0, 0, 0, 0},
      {"mirrored", 1, false, false, true, 0, 1, 0, 0, 0, d3d9::CULL_CW, 0x00FF0000, d3d9::TOP_DISABLE, 0, 0, 0, 0},
      {"translucent", 0.5f, false, false, false, 0, 0, 1, d3d9::BLEND_SRCALPHA, d3d9::BLEND_INVSRCALPHA,
       d3d9::CULL_CCW, 0x00FF0000, d3d9::TOP_DISABLE, 0, 0, 0, 0},
      {"additive", 1, true, false, false, 0, 0, 1, d3d9::BLEND_ONE, d3d9::BLEND_ONE, d3d9::CULL_CCW, 0,
       d3d9::TOP_DISABLE, 0, 0, 0, 0},
      {"additive translucent", 0.5f, true, false, false, 0, 0, 1, d3d9::BLEND_SRCALPHA, d3d9::BLEND_ONE,
       d3d9::CULL_CCW, 0, d3d9::TOP_DISABLE, 0, 0, 0, 0},
      {"double-sided", 1, false, true, false, 0, 1, 0, 0, 0, d3d9::CULL_NONE, 0x00FF0000, d3d9::TOP_DISABLE, 0, 0, 0, 0},
      {"double-sided mirrored", 1, false, true, true, 0, 1, 0, 0, 0, d3d9::CULL_NONE, 0x00FF0000, d3d9::TOP_DISABLE,
       0, 0, 0, 0},
      {"barely reflective", 1, false, false, false, 0.005f, 1, 0, 0, 0, d3d9::CULL_CCW, 0x00FF0000, d3d9::TOP_DISABLE,
       0, 0, 0, 0},
      {"half reflective", 1, false, false, false, 0.5f, 1, 0, 0, 0, d3d9::CULL_CCW, 0x00FF0000,
       d3d9::TOP_MULTIPLYADD, d3d9::TA_CURRENT, d3d9::TA_TEXTURE, d3d9::TA_TFACTOR, 0x00808080},
      {"fully reflective", 1, false, false, false, 1, 1, 0, 0, 0, d3d9::CULL_CCW, 0x00FF0000, d3d9::TOP_ADD, 0,
       d3d9::TA_TEXTURE, d3d9::TA_CURRENT, 0},
  };
  surface_c* surface = box();
  ASSERT_TRUE(surface);
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    surface->setOpacity(r.opacity);
    surface->setAdditivity(r.additive);
    surface->enableDoubleSidedness(r.doubleSided);
    surface->setReflectivity(r.reflectivity);
    render_options_c options;
    options.mirrored = r.mirrored;
    scene_->uploadResources();
    // Read inside the frame: ending it unbinds the texture stages.
    renderer_->clearBuffers(background_, 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_, nullptr, &options);
    EXPECT_EQ(state(d3d9::RS_ZWRITEENABLE), r.zwrite);
    EXPECT_EQ(state(d3d9::RS_ALPHABLENDENABLE), r.blending);
    if (r.blending) {
      EXPECT_EQ(state(d3d9::RS_SRCBLEND), r.source);
      EXPECT_EQ(state(d3d9::RS_DESTBLEND), r.destination);
    }
    EXPECT_EQ(state(d3d9::RS_CULLMODE), r.cull);
    EXPECT_EQ(state(d3d9::RS_FOGENABLE), 1u);
    EXPECT_EQ(state(d3d9::RS_FOGCOLOR) & 0x00FFFFFF, r.fogColour);
    // Without colour maps the environment map takes stage 0; the stage after it is disabled.
    EXPECT_EQ(stage(0, d3d9::TSS_COLOROP), r.envOp);
    if (r.envOp != d3d9::TOP_DISABLE) {
      if (r.envOp == d3d9::TOP_MULTIPLYADD) {
        EXPECT_EQ(stage(0, d3d9::TSS_COLORARG0), r.envArg0);
        EXPECT_EQ(state(d3d9::RS_TEXTUREFACTOR), r.factor);
      }
      EXPECT_EQ(stage(0, d3d9::TSS_COLORARG1), r.envArg1);
      EXPECT_EQ(stage(0, d3d9::TSS_COLORARG2), r.envArg2);
      EXPECT_EQ(stage(1, d3d9::TSS_COLOROP), uint32_t(d3d9::TOP_DISABLE));
    }
    renderer_->endRendering();
  }
}

// Vertex blending takes the palette up to 19 matrices; one more leaves the object unblended.
TEST_F(StateBlockTest, PaletteLimitTurnsVertexBlendingOff) {
  for (int slots : {19, 20}) {
    SCOPED_TRACE(slots);
    scene_.reset(new scene_c("scene"));
    camera_ = scene_->addCamera(new camera_c("eye"));
    camera_->setTranslation(vec3_c(0, 0, -5));
    rigged_object_c* object = static_cast<rigged_object_c*>(scene_->addObject(new rigged_object_c("flag")));
    geometry_source_c source("flag palette");
    source.setFormat(vertex_format_c(1, 2, 0, 1, 0));
    boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
    mesh->positions = {vec3_c(-1, -1, 0), vec3_c(-1, 1, 0), vec3_c(1, 1, 0)};
    mesh->weights.assign(3, skin_weight_c{{1, 0, 0, 0}, 0});
    mesh->colors.assign(3, 0xFFFFFFFFu);
    mesh->indices = {0, 1, 2};
    source.addMesh(mesh);
    model_c* part = object->addModel(new model_c("flag", source, false, false));
    surface_c* surface = object->addSurface(new surface_c());
    surface->enableVertexColor(true);
    part->setSurface(0, surface);
    for (int i = 1; i < slots; ++i) part->setBone(i, object->addBone(new bone_c("bone")));
    frame();
    uint32_t blend = 0xDEADBEEF;
    EXPECT_EQ(OK, renderer_->getDevice()->GetRenderState(d3d9::RS_VERTEXBLEND, &blend));
    if (slots == 19)
      EXPECT_NE(blend, 0u);
    else
      EXPECT_EQ(blend, 0u);
  }
}

}  // namespace

namespace {

// The level's fade: a brightness added to every channel through the display's gamma ramp, which
// takes the whole shown frame (scene, wreck and overlays alike) at once.
class FadePixelTest : public ScenePixelTest {
 protected:
  // Four quarters: sky, grass, a bright red wreck and white.
  void drawFrame() {
    renderer_->clearBuffers(color_c(0, 0, 0), 1.0f, true, true, true);
    renderer_->beginRendering();
    const int h = SIZE / 2;
    renderer_->drawColoredRect(color_c(0.35f, 0.55f, 0.9f), 0, 0, h, h, 1.0f, false, false);
    renderer_->drawColoredRect(color_c(0.3f, 0.55f, 0.15f), h, 0, h, h, 1.0f, false, false);
    renderer_->drawColoredRect(color_c(1.0f, 0.0f, 0.0f), 0, h, h, h, 1.0f, false, false);
    renderer_->drawColoredRect(color_c(1.0f, 1.0f, 1.0f), h, h, h, h, 1.0f, false, false);
    renderer_->endRendering();
    renderer_->swapBuffers(true);
  }
  const std::vector<uint32_t>& shown() { return renderer_->getDevice()->getDisplayedFrame(); }
  // The ramp's effect on one channel: the brightness in levels added, clamped at 0 and 255.
  static int ramp(int _channel, float _brightness) {
    return std::clamp(int(std::lround(_channel + _brightness * 255.0f)), 0, 255);
  }
};

TEST_F(FadePixelTest, MidFadeEveryChannelIsTheRampOfTheUnfadedFrameAndTheEndIsBlack) {
  renderer_->getDevice()->keepDisplayedFrames(true);
  renderer_->setBrightness(0.0f, true);
  drawFrame();
  const std::vector<uint32_t> unfaded = shown();
  ASSERT_EQ(size_t(SIZE * SIZE), unfaded.size());
  ASSERT_TRUE(near(unfaded[(SIZE * 3 / 4) * SIZE + SIZE / 4], argb(255, 255, 0, 0), 2));
  // Setting the brightness changes the frame on show at once, as a display's ramp does; the next
  // frame is drawn through it too.
  for (const bool redrawn : {false, true}) {
    for (const float brightness : {-0.25f, -0.5f, -0.75f}) {
      SCOPED_TRACE(std::to_string(brightness) + (redrawn ? " redrawn" : ""));
      renderer_->setBrightness(brightness, true);
      if (redrawn) drawFrame();
      const std::vector<uint32_t>& faded = shown();
      int worst = 0;
      for (size_t i = 0; i < unfaded.size(); ++i)
        for (int shift = 0; shift < 24; shift += 8) {
          const int before = int((unfaded[i] >> shift) & 0xFF), after = int((faded[i] >> shift) & 0xFF);
          worst = std::max(worst, std::abs(after - ramp(before, brightness)));
        }
      EXPECT_LE(worst, 2);
    }
  }
  // The fade's last step: every pixel, the red wreck included, is black.
  renderer_->setBrightness(-1.0f, true);
  for (uint32_t pixel : shown()) ASSERT_TRUE(near(pixel, argb(255, 0, 0, 0), 1));
  renderer_->setBrightness(0.0f, true);
}

}  // namespace

namespace {

// A depth-only fill waits and is done only where the next pass can draw (render/d3d9/depth_fill.h).
class DepthFillPixelTest : public ScenePixelTest {
 protected:
  const pixel_rect_s viewport_{0, 0, SIZE, SIZE};

  bool reach(const render_layers_c& _layers, std::vector<pixel_rect_s>& _rects, const render_options_c& _options = {},
             const vec4_c* _clipPlane = nullptr) {
    return findPassReach(_layers, _options, _clipPlane, camera_->getViewMatrix(), camera_->getProjectionMatrix(),
                         viewport_, _rects);
  }
  geom_object_c* box(scene_c& _scene, const vec3_c& _extent, const vec3_c& _at, const color_c& _color) {
    // Glowing in its colour.
    geom_object_c* object = static_cast<geom_object_c*>(_scene.addObject(geom_object_c::createBox("box", _extent, &_color)));
    object->getModel(0)->getSurface(0)->setLuminosity(_color);
    object->enableLighting(true);
    object->setTranslation(_at);
    return object;
  }
};

TEST_F(DepthFillPixelTest, EveryPixelAPassDrawsLiesInItsReach) {
  // Small: the reach is less than half the viewport (boxes apart in a viewport this small are
  // joined into one rectangle).
  const struct {
    const char* what;
    std::vector<vec3_c> places;
    hpb_c turn;
    bool small;
  } cases[] = {
      {"a box ahead", {vec3_c(0, 0, 5)}, hpb_c(0, 0, 0), true},
      {"a turned box", {vec3_c(-0.5f, 0.4f, 4)}, hpb_c(0.7f, 0.4f, 0.3f), true},
      {"a bar over the edge", {vec3_c(2, -0.5f, 5)}, hpb_c(0.2f, 0, 0), true},
      {"boxes apart", {vec3_c(-2.4f, -2.2f, 7), vec3_c(2.4f, 2.2f, 7)}, hpb_c(0, 0, 0.5f), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
    for (const vec3_c& at : c.places) {
      const vec3_c extent = c.places.size() == 1 && at.x > 1.0f ? vec3_c(6, 0.5f, 0.5f) : vec3_c(1, 1, 1);
      box(*scene_, extent, at, color_c(1, 1, 1))->setRotation(c.turn);
    }
    const std::vector<uint32_t> pixels = frame();
    std::vector<pixel_rect_s> rects;
    ASSERT_TRUE(reach(render_layers_c::getShared(), rects));
    ASSERT_FALSE(rects.empty());
    int drawn = 0, reached = 0;
    for (int y = 0; y < SIZE; ++y) {
      for (int x = 0; x < SIZE; ++x) {
        const bool in = std::any_of(rects.begin(), rects.end(), [&](const pixel_rect_s& _r) {
          return x >= _r.x0 && x < _r.x1 && y >= _r.y0 && y < _r.y1;
        });
        reached += in;
        if (at(pixels, x, y) != argb(255, 0, 0, 0)) {
          ++drawn;
          EXPECT_TRUE(in) << x << "," << y;
        }
      }
    }
    EXPECT_GT(drawn, 0);
    // Not the whole viewport: the fill is saved where nothing is drawn.
    if (c.small)
      EXPECT_LT(reached, SIZE * SIZE / 2);
  }
}

TEST_F(DepthFillPixelTest, TheReachIsUnknownWhenAPassMayDrawBeyondItsBoxes) {
  geom_object_c* plain = box(*scene_, vec3_c(1, 1, 1), vec3_c(0, 0, 5), color_c(1, 1, 1));
  std::vector<pixel_rect_s> rects;
  render_layers_c layers;
  EXPECT_TRUE(reach(layers, rects));
  EXPECT_TRUE(rects.empty());
  layers.append(RENDER_LAYER_OPAQUE, plain);
  EXPECT_TRUE(reach(layers, rects));
  EXPECT_EQ(1u, rects.size());

  // Options: debug overlays and a clip plane may draw elsewhere; a switched-off layer draws nothing.
  render_options_c overlays;
  overlays.flags |= render_options_c::DEBUG_BOUNDING_BOXES;
  EXPECT_FALSE(reach(layers, rects, overlays));
  const vec4_c plane(0, 1, 0, 0);
  EXPECT_FALSE(reach(layers, rects, {}, &plane));
  render_options_c opaqueOff;
  opaqueOff.layerEnabled[RENDER_LAYER_OPAQUE] = false;
  EXPECT_TRUE(reach(layers, rects, opaqueOff));
  EXPECT_TRUE(rects.empty());

  // A box reaching the camera's plane, and one reaching behind it.
  for (const float z : {0.5f, 0.2f}) {
    render_layers_c atCamera;
    atCamera.append(RENDER_LAYER_OPAQUE, box(*scene_, vec3_c(1, 1, 1), vec3_c(0, 0, z), color_c(1, 1, 1)));
    EXPECT_FALSE(reach(atCamera, rects)) << z;
  }

  // Points and lines.
  for (const int32_t type : {PRIMITIVE_POINTS, PRIMITIVE_LINES, PRIMITIVE_LINE_STRIP}) {
    geometry_source_c source("marks");
    source.setFormat(vertex_format_c(1, 0, 0, 1, 0));
    boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(type));
    mesh->positions = {vec3_c(-0.5f, -0.5f, 0), vec3_c(0.5f, 0.5f, 0)};
    mesh->colors.assign(2, 0xFFFFFFFFu);
    mesh->indices = {0, 1};
    source.addMesh(mesh);
    geom_object_c* marks = static_cast<geom_object_c*>(scene_->addObject(new geom_object_c("marks")));
    model_c* model = marks->addModel(new model_c("marks", source, false, false));
    surface_c* surface = marks->addSurface(new surface_c());
    surface->enableVertexColor(true);
    model->setSurface(0, surface);
    marks->setTranslation(vec3_c(0, 0, 5));
    render_layers_c withMarks = layers;
    withMarks.append(RENDER_LAYER_OPAQUE, marks);
    EXPECT_FALSE(reach(withMarks, rects)) << type;
  }

  // Another kind of node, and any node in the shadow layer.
  render_layers_c sprite = layers;
  sprite.append(RENDER_LAYER_TRANSPARENT, scene_->addObject(new sprite_c("sprite")));
  EXPECT_FALSE(reach(sprite, rects));
  render_layers_c shadow = layers;
  shadow.append(RENDER_LAYER_SHADOW, plain);
  EXPECT_FALSE(reach(shadow, rects));

  // A surface with an effect, unless effects are off.
  geom_object_c* effect = box(*scene_, vec3_c(1, 1, 1), vec3_c(1, 0, 5), color_c(1, 1, 1));
  effect->getModel(0)->getSurface(0)->setShader(new shader_c("effects/any.fx"));
  render_layers_c withEffect = layers;
  withEffect.append(RENDER_LAYER_OPAQUE, effect);
  EXPECT_FALSE(reach(withEffect, rects));
  render_options_c noEffects;
  noEffects.useEffects = false;
  EXPECT_TRUE(reach(withEffect, rects, noEffects));
}

TEST_F(DepthFillPixelTest, ALaterPassSeesTheFilledDepthWhereverItDraws) {
  // A near red wall fills the view; after the depth fill a green box behind the wall's depth
  // must show, and so must a blue wall behind the wall's depth everywhere beside the box.
  box(*scene_, vec3_c(40, 40, 0.2f), vec3_c(0, 0, 3), color_c(1, 0, 0));
  scene_c boxScene("box");
  boxScene.enableDepthTest(true);
  camera_c* boxCamera = boxScene.addCamera(new camera_c("eye"));
  box(boxScene, vec3_c(1, 1, 1), vec3_c(0, 0, 6), color_c(0, 1, 0));
  scene_c wallScene("wall");
  wallScene.enableDepthTest(true);
  camera_c* wallCamera = wallScene.addCamera(new camera_c("eye"));
  box(wallScene, vec3_c(40, 40, 0.2f), vec3_c(0, 0, 8), color_c(0, 0, 1));

  // _fill: 0 waits, 1 with the stencil (done at once), 2 waits through two-dimensional drawing
  // (which the blue wall then covers).
  auto draw = [&](int _fill) {
    renderer_->clearBuffers(background_, 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_);
    renderer_->fillBuffers(color_c(0, 0, 0), 0.0f, false, true, _fill == 1);
    if (_fill == 2) renderer_->drawColoredRect(color_c(1, 1, 0), 0, 0, 4, 4, 1.0f, false, false);
    boxScene.render(boxCamera);
    wallScene.render(wallCamera);
    renderer_->endRendering();
    return readSurface(renderer_->getBackBuffer());
  };
  const std::vector<uint32_t> waiting = draw(0);
  EXPECT_TRUE(near(at(waiting, SIZE / 2, SIZE / 2), argb(255, 0, 255, 0)));
  EXPECT_TRUE(near(at(waiting, 2, 2), argb(255, 0, 0, 255)));
  EXPECT_TRUE(near(at(waiting, SIZE - 3, SIZE - 3), argb(255, 0, 0, 255)));
  EXPECT_TRUE(waiting == draw(1));
  EXPECT_TRUE(waiting == draw(2));

  // The next frame's clear drops what is left, and the frame is drawn as before.
  EXPECT_TRUE(waiting == draw(0));
}

// What waits of a fill stays with its depth surface: a fill of another target's depth, a present,
// or a clear of part of the viewport, leaves the rest to be filled before the next pass that
// reads it.
TEST_F(DepthFillPixelTest, AWaitingFillOutlastsOtherTargetsAndPartialClears) {
  // A near red wall fills the view; after the depth fill a blue wall behind the red one's depth
  // must show everywhere.
  box(*scene_, vec3_c(40, 40, 0.2f), vec3_c(0, 0, 3), color_c(1, 0, 0));
  scene_c wallScene("wall");
  wallScene.enableDepthTest(true);
  camera_c* wallCamera = wallScene.addCamera(new camera_c("eye"));
  box(wallScene, vec3_c(40, 40, 0.2f), vec3_c(0, 0, 8), color_c(0, 0, 1));
  render_target_c target(SIZE, SIZE, FORMAT_A8R8G8B8, 24, 0);
  target.uploadResources();

  const struct {
    const char* what;
    std::function<void()> between;
  } cases[] = {
      {"a depth fill of another target",
       [&] {
         renderer_->setRenderTarget(&target);
         renderer_->clearBuffers(background_, 1.0f, true, true, false);
         renderer_->beginRendering();
         renderer_->fillBuffers(color_c(0, 0, 0), 0.0f, false, true, false);
         renderer_->setRenderTarget(nullptr);
       }},
      {"the frame's present, the next frame drawn without a clear",
       [&] {
         renderer_->endRendering();
         ASSERT_TRUE(renderer_->swapBuffers(true));
         renderer_->beginRendering();
       }},
      {"a depth clear of the left half",
       [&] {
         renderer_->setViewportPixels(0, 0, SIZE / 2, SIZE, 1.0f);
         renderer_->clearBuffers(background_, 1.0f, false, true, false);
         renderer_->setViewportPixels(0, 0, SIZE, SIZE, 1.0f);
         renderer_->beginRendering();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    renderer_->clearBuffers(background_, 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_);
    renderer_->fillBuffers(color_c(0, 0, 0), 0.0f, false, true, false);
    c.between();
    wallScene.render(wallCamera);
    renderer_->endRendering();
    const std::vector<uint32_t> pixels = readSurface(renderer_->getBackBuffer());
    for (const int x : {2, SIZE / 2 - 2, SIZE / 2 + 2, SIZE - 3})
      EXPECT_TRUE(near(at(pixels, x, SIZE / 2), argb(255, 0, 0, 255))) << x;
  }
  target.freeResources();
}

}  // namespace
