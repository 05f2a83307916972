// The renderer on the real device layer, in a hidden window: creation, the precompiled shaders
// drawing, large meshes, loss and reset, display modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "platform/window/window.h"
#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/d3d_texture.h"
#include "render/d3d9/frame_targets.h"
#include "tests/render/d3d9/renderer_device_fixture.h"
#include "render/image/texture_image.h"
#include "scene/mesh.h"
#include "scene/texture_map.h"

namespace {
namespace renderer_device {

using namespace d3d9;
using namespace renderer_test;

TEST_F(renderer_device_test, CreationChoosesFormatsAndKeepsStencil) {
  const present_parameters_c& p = renderer->getPresentParameters();
  EXPECT_EQ(FMT_A8R8G8B8, p.BackBufferFormat);
  EXPECT_EQ(FMT_D24S8, p.AutoDepthStencilFormat);
  EXPECT_TRUE(renderer->hasStencil());
  EXPECT_EQ(uint32_t(PRESENT_INTERVAL_IMMEDIATE), p.PresentationInterval);
  EXPECT_EQ(uint32_t(SIZE), p.BackBufferWidth);
  EXPECT_EQ(DEVTYPE_HAL, renderer->getDeviceType());
  // Every shader of our own compiles on the layer (it reports shader model 2.0 or later).
  for (int pair = 1; pair < VERTEX_SHADER_PAIRS; ++pair) {
    EXPECT_TRUE(renderer->getSetup().hasVertexShader(pair, false)) << pair;
    EXPECT_EQ(precompiledPair(pair).second.exists(), renderer->getSetup().hasVertexShader(pair, true)) << pair;
  }
  EXPECT_TRUE(renderer->getSetup().hasPixelShader(1));
  EXPECT_TRUE(renderer->getSetup().hasPixelShader(2));

  // Two presents in a row give parity 0; a sync after one present presents once more.
  EXPECT_TRUE(renderer->swapBuffers(true));
  EXPECT_EQ(1, renderer->getSwapParity());
  renderer->syncBuffers();
  EXPECT_EQ(0, renderer->getSwapParity());
  renderer->syncBuffers();
  EXPECT_EQ(0, renderer->getSwapParity());
}

// Software processing, asked for directly or by debugging vertex shaders, is the device's mode;
// debugging pixel shaders alone leaves the hardware mode the layer offers.
TEST_F(renderer_device_test, SoftwareProcessingOrDebugVertexShadersMakeTheModeSoftware) {
  struct row_s {
    bool software, debugVertexShaders, debugPixelShaders;
    int mode;
  } const rows[] = {{false, false, false, d3d_info_c::MODE_HARDWARE},
                    {true, false, false, d3d_info_c::MODE_SOFTWARE},
                    {false, true, false, d3d_info_c::MODE_SOFTWARE},
                    {false, false, true, d3d_info_c::MODE_HARDWARE}};
  for (const row_s& row : rows) {
    renderer.reset();
    device_settings_c settings;
    renderer.reset(new d3d_renderer_c(window.get(), true, &settings, nullptr, false, false, false, row.software,
                                      row.debugVertexShaders, row.debugPixelShaders));
    EXPECT_EQ(row.mode, renderer->getProcessingMode()) << row.software << row.debugVertexShaders;
  }
}

TEST_F(renderer_device_test, ClearFillsTheViewportSetOnTheRenderer) {
  renderer->beginRendering();
  renderer->setViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  renderer->clearBuffers(color_c(0, 0, 0), 1.0f, true, false, false);
  // The top quarter, then the left half of the rest.
  renderer->setViewport(0.0f, 0.0f, 1.0f, 0.25f, 1.0f);
  renderer->clearBuffers(color_c(1, 0, 0), 1.0f, true, false, false);
  renderer->setViewport(0.0f, 0.25f, 0.5f, 0.75f, 1.0f);
  renderer->clearBuffers(color_c(0, 0, 1), 1.0f, true, false, false);
  const std::vector<uint32_t> pixels = readBackBuffer();
  EXPECT_EQ(0xFFFF0000u, at(pixels, SIZE / 2, SIZE / 8));
  EXPECT_EQ(0xFF0000FFu, at(pixels, SIZE / 4, SIZE / 2));
  EXPECT_EQ(BACKGROUND, at(pixels, SIZE * 3 / 4, SIZE / 2));
  EXPECT_EQ(BACKGROUND, at(pixels, SIZE * 3 / 4, SIZE - 1));
}

// A brightness set while a frame is drawn leaves the frame on display alone and comes with the
// frame's present; set between frames, it shows the frame on display through it at once.
TEST_F(renderer_device_test, ABrightnessSetInAFrameComesWithItsPresent) {
  device_c* device = renderer->getDevice();
  device->keepDisplayedFrames(true);
  const auto shown = [&] { return device->getDisplayedFrame()[size_t(SIZE / 2) * SIZE + SIZE / 2]; };
  const auto red = [](uint32_t _pixel) { return (_pixel >> 16) & 0xFFu; };
  renderer->setBrightness(0.0f, true);
  renderer->setViewport(0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
  renderer->clearBuffers(color_c(0.8f, 0.4f, 0.2f), 1.0f, true, false, false);
  ASSERT_TRUE(renderer->swapBuffers(true));
  const uint32_t first = shown();
  ASSERT_GT(red(first), 150u);

  renderer->clearBuffers(color_c(0.6f, 0.6f, 0.6f), 1.0f, true, false, false);
  renderer->beginRendering();
  renderer->setBrightness(-0.5f, true);
  EXPECT_EQ(first, shown());
  ASSERT_TRUE(renderer->swapBuffers(true));
  const uint32_t darkened = shown();
  EXPECT_LT(red(darkened), 120u);

  renderer->setBrightness(0.0f, true);
  EXPECT_GT(red(shown()), red(darkened) + 20);
  EXPECT_LT(red(shown()), red(first));
}

TEST_F(renderer_device_test, ReleasingWithLiveResourcesThrows) {
  std::unique_ptr<texture_res_c> texture(renderer->newTexture(texture_source_c(), false, false, 0, 0));
  try {
    renderer->releaseDevice();
    FAIL() << "no exception";
  } catch (const q7e::d3d_error_c& e) {
    EXPECT_STREQ("d3d_error_c", e.what());
  }
  EXPECT_NE(nullptr, renderer->getDevice());
  texture.reset();
  renderer->releaseDevice();
  EXPECT_EQ(nullptr, renderer->getDevice());
}

TEST_F(renderer_device_test, ParticleAtKnownAgeLandsOnItsPixel) {
  // One particle born at 0 from (0, 0, 0.5) with velocity (0.5, 0, 0), size 0.5, no gravity.
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLE_STRIP));
  const vec2_c corners[4] = {vec2_c(0, 0), vec2_c(1, 0), vec2_c(0, 1), vec2_c(1, 1)};
  for (const vec2_c& c : corners) {
    mesh->positions.push_back(vec3_c(0, 0, 0.5f));
    mesh->normals.push_back(vec3_c(0.5f, 0, 0));
    mesh->uvs[0].push_back(c);
    mesh->uvs[1].push_back(vec2_c(0, 10));  // birth, lifetime
    mesh->uvs[2].push_back(vec2_c(0, 0));   // loop period, spin
  }
  geometry_source_c source("particle");
  source.setFormat(vertex_format_c(1, 0, 1, 0, 3));
  source.addMesh(mesh);
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, true)));
  ASSERT_TRUE(gpu->getVertexBuffer());

  beginFrame();
  const vertex_format_c format = source.getFormat();
  setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  setup().setVertexFormat(1, &format, nullptr, false);
  setup().setVertexShaderConstant(1, "projection", mat4x4_c(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  setup().setVertexShaderConstant(1, "cur_time", 1.0f);
  setup().setVertexShaderConstant(1, "half_gravity", vec3_c(0, 0, 0), 0.0f);
  setup().setVertexShaderConstant(1, "start_scale", vec2_c(0.5f, 0.5f));
  setup().setVertexShaderConstant(1, "end_scale", vec2_c(0.5f, 0.5f));
  setup().setVertexShaderConstant(1, "start_color", vec4_c(0, 1, 0, 1));
  setup().setVertexShaderConstant(1, "end_color", vec4_c(0, 1, 0, 1));
  gpu->drawAll();
  std::vector<uint32_t> pixels = readBackBuffer();
  // Centre at clip x 0.5: pixels 40 to 55 across, 24 to 39 down.
  EXPECT_EQ(0xFF00FF00u, at(pixels, 48, 32));
  EXPECT_EQ(0xFF00FF00u, at(pixels, 41, 25));
  EXPECT_EQ(BACKGROUND, at(pixels, 32, 32));
  EXPECT_EQ(BACKGROUND, at(pixels, 57, 32));

  // With a loop period of 0.75 the age 1 becomes 0.25: centre at x 0.125, pixel 36.
  for (auto& uv : mesh->uvs[2]) uv = vec2_c(0.75f, 0);
  ASSERT_TRUE(gpu->refresh());
  beginFrame();
  setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  setup().setVertexFormat(1, &format, nullptr, false);
  gpu->drawAll();
  pixels = readBackBuffer();
  EXPECT_EQ(0xFF00FF00u, at(pixels, 36, 32));
  EXPECT_EQ(BACKGROUND, at(pixels, 48, 32));

  // Without a loop (period 0) a particle of lifetime 1 stops where its life ends: at age 3 it is
  // still at x 0.5, pixel 48, not at 1.5 beyond the view.
  for (auto& uv : mesh->uvs[2]) uv = vec2_c(0, 0);
  for (auto& uv : mesh->uvs[1]) uv = vec2_c(0, 1);
  ASSERT_TRUE(gpu->refresh());
  beginFrame();
  setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  setup().setVertexFormat(1, &format, nullptr, false);
  setup().setVertexShaderConstant(1, "cur_time", 3.0f);
  gpu->drawAll();
  pixels = readBackBuffer();
  EXPECT_EQ(0xFF00FF00u, at(pixels, 48, 32));
  EXPECT_EQ(BACKGROUND, at(pixels, 36, 32));
}

TEST_F(renderer_device_test, ShadowExtrusionMovesOnlyFacesAwayFromTheLight) {
  geometry_source_c source("shadow");
  source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
  // Same square twice: the first faces along the light's travel (+x), the second against it.
  source.addMesh(quadMesh(vec3_c(-0.9f, -0.2f, 0.5f), vec3_c(-0.5f, 0.2f, 0.5f), vec3_c(1, 0, 0)));
  source.addMesh(quadMesh(vec3_c(-0.9f, -0.2f, 0.5f), vec3_c(-0.5f, 0.2f, 0.5f), vec3_c(-1, 0, 0)));
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, true)));
  ASSERT_EQ(2u, gpu->getBatches().size());
  const vertex_format_c format = source.getFormat();
  for (int batch = 0; batch < 2; ++batch) {
    beginFrame();
    setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
    setup().setVertexFormat(9, &format, nullptr, false);
    setup().setVertexShaderConstant(9, "transform", mat4x4_c(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
    setup().setVertexShaderConstant(9, "lt_dir", vec3_c(1, 0, 0), 0.0f);
    setup().setVertexShaderConstant(9, "depth", 1.0f);
    gpu->drawBatch(batch, 0, 100);
    const std::vector<uint32_t> pixels = readBackBuffer();
    // Clip x -0.7 is pixel 9; moved by 1 it is 0.3, pixel 41.
    const bool moved = batch == 0;
    EXPECT_EQ(moved ? BACKGROUND : 0xFFFFFFFFu, at(pixels, 9, 32)) << batch;
    EXPECT_EQ(moved ? 0xFFFFFFFFu : BACKGROUND, at(pixels, 41, 32)) << batch;
  }
}

TEST_F(renderer_device_test, DrawsGiveTheDevicesResult) {
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  mesh->positions = {vec3_c(-1, -1, 0.5f), vec3_c(-1, 3, 0.5f), vec3_c(3, -1, 0.5f)};
  mesh->colors.assign(3, 0xFFFF0000u);
  mesh->indices = {0, 1, 2};
  geometry_source_c source("result");
  source.setFormat(vertex_format_c(1, 0, 0, 1, 0));
  source.addMesh(mesh);
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  ASSERT_TRUE(gpu->getIndexBuffer());
  beginFrame();
  const vertex_format_c format = source.getFormat();
  // Without the index buffer bound the device refuses the indexed draw.
  setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  setup().setVertexFormat(0, &format, nullptr, false);
  EXPECT_EQ(ERR_INVALIDCALL, gpu->drawAll());
  EXPECT_EQ(ERR_INVALIDCALL, gpu->drawBatch(0, 0, 100));
  setup().setStreams(gpu->getIndexBuffer(), gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  EXPECT_EQ(OK, gpu->drawAll());
  // Nothing to draw is no failure.
  EXPECT_EQ(OK, gpu->drawBatch(0, 0, 0));
  EXPECT_EQ(OK, gpu->drawBatch(5, 0, 100));
  EXPECT_EQ(0xFFFF0000u, at(readBackBuffer(), 32, 32));
}

TEST_F(renderer_device_test, SeventyThousandVerticesUseWideIndices) {
  // Many degenerate vertices, then one triangle made of the last three, listed by index.
  const int n = 70000;
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  mesh->positions.assign(size_t(n), vec3_c(0, 0, 0.5f));
  mesh->colors.assign(size_t(n), 0xFFFF0000u);
  mesh->positions[n - 3] = vec3_c(-1, -1, 0.5f);
  mesh->positions[n - 2] = vec3_c(-1, 3, 0.5f);
  mesh->positions[n - 1] = vec3_c(3, -1, 0.5f);
  mesh->indices = {uint32_t(n - 3), uint32_t(n - 2), uint32_t(n - 1)};
  geometry_source_c source("big");
  source.setFormat(vertex_format_c(1, 0, 0, 1, 0));
  source.addMesh(mesh);
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  EXPECT_EQ(4, gpu->getIndexSize());
  ASSERT_TRUE(gpu->getIndexBuffer());
  EXPECT_EQ(FMT_INDEX32, gpu->getIndexBuffer()->getFormat());
  beginFrame();
  const vertex_format_c format = source.getFormat();
  setup().setStreams(gpu->getIndexBuffer(), gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  setup().setVertexFormat(0, &format, nullptr, false);
  gpu->drawAll();
  const std::vector<uint32_t> pixels = readBackBuffer();
  EXPECT_EQ(0xFFFF0000u, at(pixels, 32, 32));
  EXPECT_EQ(0xFFFF0000u, at(pixels, 5, 60));
}

TEST_F(renderer_device_test, LossAndResetKeepTheFrame) {
  auto makeImage = [](uint32_t _colour) {
    boost::shared_ptr<texture_image_c> image(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false));
    uint32_t* texels = reinterpret_cast<uint32_t*>(image->getImage().getPixels());
    std::fill(texels, texels + 16, _colour);
    return image;
  };
  texture_source_c managedSource("managed"), dynamicSource("dynamic");
  managedSource.setImage(makeImage(0xFF0000FFu));
  dynamicSource.setImage(makeImage(0xFFFFFF00u));
  std::unique_ptr<d3d_texture_c> managed(static_cast<d3d_texture_c*>(renderer->newTexture(managedSource, false, false, 0, 0)));
  std::unique_ptr<d3d_texture_c> dynamic(static_cast<d3d_texture_c*>(renderer->newTexture(dynamicSource, true, false, 0, 0)));
  ASSERT_TRUE(managed->getBaseTexture());
  ASSERT_TRUE(dynamic->getBaseTexture());

  struct screen_vertex_c {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
  };
  auto drawFrame = [&]() {
    beginFrame();
    using op = d3d_setup_c::texture_op_c;
    const vertex_format_c screen(0, 0, 0, 1, 1);
    setup().setVertexFormat(0, &screen, nullptr, false);
    d3d_texture_c* textures[2] = {managed.get(), dynamic.get()};
    for (int i = 0; i < 2; ++i) {
      setup().setTextureStage(0, op{TOP_SELECTARG1, 0, TA_TEXTURE, 0}, op{TOP_SELECTARG1, 0, TA_TEXTURE, 0},
                              textures[i]->getBaseTexture());
      const float x0 = float(i * 32) - 0.5f, x1 = x0 + 32.0f;
      const screen_vertex_c v[4] = {{x0, -0.5f, 0, 1, 0xFFFFFFFFu, 0, 0}, {x1, -0.5f, 0, 1, 0xFFFFFFFFu, 1, 0},
                                    {x0, 63.5f, 0, 1, 0xFFFFFFFFu, 0, 1}, {x1, 63.5f, 0, 1, 0xFFFFFFFFu, 1, 1}};
      renderer->getDevice()->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]);
    }
    return readBackBuffer();
  };
  const std::vector<uint32_t> before = drawFrame();
  EXPECT_EQ(0xFF0000FFu, at(before, 10, 10));
  EXPECT_EQ(0xFFFFFF00u, at(before, 50, 10));

  // Weak references: a strong one would keep the dynamic texture alive and block the reset.
  const std::weak_ptr<base_texture_c> managedObject = managed->getBaseTexture();
  const std::weak_ptr<base_texture_c> dynamicObject = dynamic->getBaseTexture();
  renderer->getDevice()->simulateLoss();
  // The present reports the loss, finds the device ready for a reset and resets it.
  EXPECT_TRUE(renderer->swapBuffers(true));
  EXPECT_FALSE(renderer->isLost());
  EXPECT_EQ(managedObject.lock(), managed->getBaseTexture());
  EXPECT_TRUE(dynamicObject.expired());
  EXPECT_TRUE(dynamic->getBaseTexture());
  EXPECT_EQ(before, drawFrame());
}

TEST_F(renderer_device_test, FactoriesWaitForALostDevice) {
  renderer->getDevice()->simulateLoss();
  geometry_source_c source("quad");
  source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
  source.addMesh(quadMesh(vec3_c(0, 0, 0), vec3_c(1, 1, 0), vec3_c(0, 0, 1)));
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  EXPECT_FALSE(renderer->isLost());
  EXPECT_EQ(OK, renderer->getDevice()->TestCooperativeLevel());
  EXPECT_TRUE(gpu->getVertexBuffer());
}

TEST_F(renderer_device_test, DisplayModesWithoutRepeats) {
  std::vector<::display_mode_c> modes;
  ASSERT_TRUE(d3d_renderer_c::enumerateModes(modes));
  ASSERT_FALSE(modes.empty());
  EXPECT_TRUE(std::is_sorted(modes.begin(), modes.end()));
  EXPECT_EQ(modes.end(), std::adjacent_find(modes.begin(), modes.end()));
  for (const ::display_mode_c& m : modes) EXPECT_EQ(32, m.bits);
}

TEST(vertex_size, StrideTable) {
  const struct {
    vertex_format_c format;
    int raw, stride;
  } cases[] = {
      {vertex_format_c(1, 0, 1, 0, 1), 32, 32},
      {vertex_format_c(1, 0, 0, 0, 1), 20, 24},
      {vertex_format_c(1, 0, 0, 0, 0), 12, 16},
      {vertex_format_c(1, 4, 1, 0, 1), 48, 64},
      {vertex_format_c(1, 1, 0, 0, 0), 20, 24},
      {vertex_format_c(1, 0, 1, 1, 2, 1, 1), 68, 96},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.raw, rawVertexSize(c.format)) << c.format.getCode();
    EXPECT_EQ(c.stride, paddedVertexSize(c.raw)) << c.format.getCode();
  }
  EXPECT_EQ(32, paddedVertexSize(28));
  EXPECT_EQ(64, paddedVertexSize(36));
}

// The bytes of one vertex as the buffer holds them: position, blend weights, blend indices,
// normal, colour, texture coordinates, then tangent before binormal.
TEST_F(renderer_device_test, VertexBytesFollowTheFixedElementOrder) {
  auto floats = [](std::vector<uint8_t>& _out, std::initializer_list<float> _values) {
    for (float v : _values) {
      uint8_t b[4];
      std::memcpy(b, &v, 4);
      _out.insert(_out.end(), b, b + 4);
    }
  };
  for (int weights : {3, 1}) {
    SCOPED_TRACE(weights);
    boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_POINTS));
    mesh->positions = {vec3_c(1, 2, 3)};
    mesh->weights = {skin_weight_c{{0.25f, 0.5f, 0.125f, 0.0625f}, 0x04030201}};
    mesh->normals = {vec3_c(4, 5, 6)};
    mesh->colors = {0xAABBCCDDu};
    mesh->uvs[0] = {vec2_c(7, 8)};
    mesh->tangents = {vec3_c(9, 10, 11)};
    mesh->binormals = {vec3_c(12, 13, 14)};
    geometry_source_c source("golden vertex");
    source.setFormat(vertex_format_c(1, weights, 1, 1, 1, 1, 1));
    source.addMesh(mesh);
    std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
    ASSERT_TRUE(gpu->getVertexBuffer());

    std::vector<uint8_t> expected;
    floats(expected, {1, 2, 3});
    if (weights == 1)
      floats(expected, {1.0f});
    else
      floats(expected, {0.25f, 0.5f});
    expected.insert(expected.end(), {0x01, 0x02, 0x03, 0x04});
    floats(expected, {4, 5, 6});
    expected.insert(expected.end(), {0xDD, 0xCC, 0xBB, 0xAA});
    floats(expected, {7, 8, 9, 10, 11, 12, 13, 14});
    EXPECT_EQ(size_t(gpu->getStride()), 96u);  // 72 or 68 bytes, padded to a multiple of 32

    void* data = nullptr;
    ASSERT_EQ(OK, gpu->getVertexBuffer()->Lock(0, 0, &data, d3d9::LOCK_READONLY));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + expected.size()), expected);
    gpu->getVertexBuffer()->Unlock();
  }
}

// A clear reaches the current render target and leaves the back buffer and the default depth
// surface bound afterwards.
TEST_F(renderer_device_test, ClearingATargetRestoresTheDefaultTargets) {
  renderer_c::makeCurrent(renderer.get());
  renderer->clearBuffers(color_c(0, 0, 1), 1.0f, true, true, false);
  render_target_c target(32, 32, FORMAT_X8R8G8B8, 24, 0);
  ASSERT_TRUE(target.getTexture());
  renderer->setRenderTarget(&target);
  renderer->setViewportPixels(0, 0, 32, 32, 1.0f);
  renderer->clearBuffers(color_c(1, 0, 0), 1.0f, true, true, false);
  std::shared_ptr<surface_c> colour, depth;
  ASSERT_EQ(OK, renderer->getDevice()->GetRenderTarget(0, &colour));
  ASSERT_EQ(OK, renderer->getDevice()->GetDepthStencilSurface(&depth));
  EXPECT_EQ(colour, renderer->getBackBuffer());
  EXPECT_EQ(depth, renderer->getDepthSurface());
  // The end of a frame drawn into the target puts them back too.
  renderer->beginRendering();
  const frame_targets_s drawn = currentTargets(*renderer);
  ASSERT_NE(drawn.color, renderer->getBackBuffer());
  ASSERT_NE(drawn.depth, renderer->getDepthSurface());
  setup().setRenderTargets(drawn.color, drawn.depth);
  renderer->endRendering();
  ASSERT_EQ(OK, renderer->getDevice()->GetRenderTarget(0, &colour));
  ASSERT_EQ(OK, renderer->getDevice()->GetDepthStencilSurface(&depth));
  EXPECT_EQ(colour, renderer->getBackBuffer());
  EXPECT_EQ(depth, renderer->getDepthSurface());
  renderer->setRenderTarget(nullptr);
  // The red went into the target, not into the back buffer.
  const d3d_texture_c* texture = dynamic_cast<const d3d_texture_c*>(target.getTexture());
  ASSERT_TRUE(texture);
  EXPECT_EQ(readTarget(texture->getSurface(), 32, FMT_X8R8G8B8)[16 * 32 + 16] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(at(readBackBuffer(), 16, 16) & 0xFFFFFF, 0x0000FFu);
  target.freeResources();
  renderer_c::makeCurrent(nullptr);
}

TEST_F(renderer_device_test, BatchesKeepMeshNumbersAndRelativeIndices) {
  boost::shared_ptr<q7e::mesh_c> a(new q7e::mesh_c(PRIMITIVE_TRIANGLES)), empty(new q7e::mesh_c(PRIMITIVE_LINES)),
      b(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  a->positions.assign(3, vec3_c(0, 0, 0));
  a->indices = {0, 1, 2};
  b->positions.assign(4, vec3_c(0, 0, 0));
  b->indices = {0, 1, 2, 2, 1, 3};
  geometry_source_c source("two");
  source.setFormat(vertex_format_c(1, 0, 0, 0, 0));
  for (auto& m : {a, empty, b}) source.addMesh(m);
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  const std::vector<mesh_batch_c>& batches = gpu->getBatches();
  ASSERT_EQ(3u, batches.size());
  EXPECT_EQ(0, batches[0].firstVertex);
  EXPECT_EQ(int32_t(PT_TRIANGLELIST), batches[0].type);
  EXPECT_EQ(mesh_batch_c::EMPTY, batches[1].type);
  EXPECT_EQ(3, batches[2].firstVertex);
  EXPECT_EQ(1, batches[2].firstPrimitive);
  EXPECT_EQ(3, batches[2].firstIndex);
  EXPECT_EQ(2, gpu->getIndexSize());
  void* data = nullptr;
  ASSERT_EQ(OK, gpu->getIndexBuffer()->Lock(0, 0, &data, LOCK_READONLY));
  const uint16_t* indices = static_cast<const uint16_t*>(data);
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 1, 2, 2, 1, 3}), std::vector<uint16_t>(indices, indices + 9));
  gpu->getIndexBuffer()->Unlock();

  // A point list with indices cannot be built; a source without primitives makes an empty mesh.
  boost::shared_ptr<q7e::mesh_c> points(new q7e::mesh_c(PRIMITIVE_POINTS));
  points->positions.assign(2, vec3_c(0, 0, 0));
  points->indices = {0, 1};
  geometry_source_c pointSource("points");
  pointSource.setFormat(vertex_format_c(1, 0, 0, 0, 0));
  pointSource.addMesh(points);
  d3d_mesh_c direct(nullptr);
  EXPECT_FALSE(direct.create(renderer->getDevice(), pointSource, false, false));
  EXPECT_FALSE(direct.getVertexBuffer());
  geometry_source_c none("none");
  std::unique_ptr<d3d_mesh_c> nothing(static_cast<d3d_mesh_c*>(renderer->newGeometry(none, false, false)));
  EXPECT_FALSE(nothing->getVertexBuffer());
  EXPECT_TRUE(nothing->getBatches().empty());
}

TEST_F(renderer_device_test, TrianglesAreGroupedByTheirKeysOnceUntilTheBuffersChange) {
  // A vertex batch and a triangle list over it that counts from its first vertex, as terrain
  // patches share their seam lists; an empty mesh in front moves both batches' starts.
  boost::shared_ptr<q7e::mesh_c> empty(new q7e::mesh_c(PRIMITIVE_TRIANGLES)),
      corners(new q7e::mesh_c(PRIMITIVE_TRIANGLES)), list(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  empty->positions.assign(2, vec3_c(0, 0, 0));
  corners->positions.assign(4, vec3_c(0, 0, 0));
  list->indices = {0, 1, 2, 1, 2, 3, 0, 2, 3, 3, 1, 0};
  geometry_source_c source("grouped");
  source.setFormat(vertex_format_c(1, 0, 0, 0, 0));
  for (auto& m : {empty, corners, list}) source.addMesh(m);
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  ASSERT_TRUE(gpu->getIndexBuffer());

  int calls = 0;
  // Keyed by the first corner: 0 before 1 before 3, each group in the list's order.
  const d3d_mesh_c::triangle_key_t byFirst = [&](uint32_t _a, uint32_t, uint32_t) {
    ++calls;
    return int(_a);
  };
  const grouped_triangles_c* grouped = gpu->groupTriangles(1, 2, 0, byFirst);
  ASSERT_NE(nullptr, grouped);
  ASSERT_TRUE(grouped->indices);
  EXPECT_EQ(FMT_INDEX16, grouped->indices->getFormat());
  ASSERT_EQ(3u, grouped->groups.size());
  const int expected[3][3] = {{0, 0, 2}, {1, 6, 1}, {3, 9, 1}};  // key, first index, triangles
  for (size_t g = 0; g < 3; ++g) {
    EXPECT_EQ(expected[g][0], grouped->groups[g].key) << g;
    EXPECT_EQ(expected[g][1], grouped->groups[g].firstIndex) << g;
    EXPECT_EQ(expected[g][2], grouped->groups[g].primitiveCount) << g;
  }
  void* data = nullptr;
  ASSERT_EQ(OK, grouped->indices->Lock(0, 0, &data, LOCK_READONLY));
  const uint16_t* indices = static_cast<const uint16_t*>(data);
  EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 1, 2, 3, 3, 1, 0}), std::vector<uint16_t>(indices, indices + 12));
  grouped->indices->Unlock();
  EXPECT_EQ(4, calls);

  // Asked again, the groups are kept; another kind of key groups anew.
  EXPECT_EQ(grouped, gpu->groupTriangles(1, 2, 0, byFirst));
  EXPECT_EQ(4, calls);
  const grouped_triangles_c* one = gpu->groupTriangles(1, 2, 1, [](uint32_t, uint32_t, uint32_t) { return 7; });
  ASSERT_NE(nullptr, one);
  ASSERT_EQ(1u, one->groups.size());
  EXPECT_EQ(4, one->groups[0].primitiveCount);
  // A refresh of the source groups again.
  ASSERT_TRUE(gpu->refresh());
  ASSERT_NE(nullptr, gpu->groupTriangles(1, 2, 0, byFirst));
  EXPECT_EQ(8, calls);

  // Batches that do not fit together give no groups, and the key is not asked.
  list->indices.push_back(0);
  list->indices.push_back(1);
  list->indices.push_back(4);  // past the four corners
  ASSERT_TRUE(gpu->refresh());
  calls = 0;
  const struct {
    const char* what;
    int vertices, triangles;
  } unfit[] = {{"index out of the vertex batch", 1, 2}, {"no such batch", 1, 3}, {"negative batch", -1, 2},
               {"index list of no triangles", 1, 1}};
  for (const auto& u : unfit) {
    SCOPED_TRACE(u.what);
    EXPECT_EQ(nullptr, gpu->groupTriangles(u.vertices, u.triangles, 0, byFirst));
  }
  EXPECT_LE(calls, 4);  // the out-of-range triangle stops the grouping where it stands
  EXPECT_EQ(nullptr, gpu->groupTriangles(1, 2, 0, byFirst));  // remembered as unfit
}

// Two meshes in one source: a red triangle on the left, then a blue quad on the right whose two
// triangles cover its lower-left and upper-right halves. Both index lists start at 0.
geometry_source_c twoMeshSource() {
  boost::shared_ptr<q7e::mesh_c> left(new q7e::mesh_c(PRIMITIVE_TRIANGLES)), right(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  left->positions = {vec3_c(-0.9f, -0.9f, 0.5f), vec3_c(-0.9f, 0.9f, 0.5f), vec3_c(-0.1f, -0.9f, 0.5f)};
  left->colors.assign(3, 0xFFFF0000u);
  left->indices = {0, 1, 2};
  right->positions = {vec3_c(0.2f, -0.6f, 0.5f), vec3_c(0.8f, -0.6f, 0.5f), vec3_c(0.2f, 0.6f, 0.5f),
                      vec3_c(0.8f, 0.6f, 0.5f)};
  right->colors.assign(4, 0xFF0000FFu);
  right->indices = {0, 1, 2, 2, 1, 3};
  geometry_source_c source("two meshes");
  source.setFormat(vertex_format_c(1, 0, 0, 1, 0));
  source.addMesh(left);
  source.addMesh(right);
  return source;
}

TEST_F(renderer_device_test, SecondMeshIsDrawnFromItsOwnVerticesAndIndices) {
  const geometry_source_c source = twoMeshSource();
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  ASSERT_TRUE(gpu->getIndexBuffer());
  const vertex_format_c format = source.getFormat();
  // Pixels inside the left triangle, the quad's lower-left half and its upper-right half.
  const int leftX = 10, leftY = 40, lowerX = 40, lowerY = 44, upperX = 56, upperY = 20;
  const struct {
    const char* what;
    int offset, count;
    bool lower, upper;
  } rows[] = {
      {"whole mesh", 0, 100, true, true},
      // The offset counts indices from the mesh's first index: its second triangle alone.
      {"second triangle", 3, 1, false, true},
      {"first triangle", 0, 1, true, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    beginFrame();
    setup().setStreams(gpu->getIndexBuffer(), gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
    setup().setVertexFormat(0, &format, nullptr, false);
    EXPECT_EQ(OK, gpu->drawBatch(1, r.offset, r.count));
    const std::vector<uint32_t> pixels = readBackBuffer();
    EXPECT_EQ(r.lower ? 0xFF0000FFu : BACKGROUND, at(pixels, lowerX, lowerY));
    EXPECT_EQ(r.upper ? 0xFF0000FFu : BACKGROUND, at(pixels, upperX, upperY));
    // Nothing of the first mesh's vertices or indices is used.
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) ASSERT_NE(0xFFFF0000u, at(pixels, x, y)) << x << "," << y;
    EXPECT_EQ(BACKGROUND, at(pixels, leftX, leftY));
  }
}

TEST_F(renderer_device_test, RefreshChangesTheIndexSizeBothWays) {
  // A triangle of three vertices; then the same triangle as the last three of 70000 vertices.
  boost::shared_ptr<q7e::mesh_c> mesh(new q7e::mesh_c(PRIMITIVE_TRIANGLES));
  auto shape = [&](int _n) {
    mesh->positions.assign(size_t(_n), vec3_c(0, 0, 0.5f));
    mesh->colors.assign(size_t(_n), 0xFF00FF00u);
    mesh->positions[size_t(_n - 3)] = vec3_c(-1, -1, 0.5f);
    mesh->positions[size_t(_n - 2)] = vec3_c(-1, 3, 0.5f);
    mesh->positions[size_t(_n - 1)] = vec3_c(3, -1, 0.5f);
    mesh->indices = {uint32_t(_n - 3), uint32_t(_n - 2), uint32_t(_n - 1)};
  };
  shape(3);
  geometry_source_c source("growing");
  source.setFormat(vertex_format_c(1, 0, 0, 1, 0));
  source.addMesh(mesh);
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  ASSERT_TRUE(gpu->getIndexBuffer());
  const vertex_format_c format = source.getFormat();
  const struct {
    int vertices;
    int indexSize;
    d3d9::format_e indexFormat;
  } steps[] = {{70000, 4, FMT_INDEX32}, {3, 2, FMT_INDEX16}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.vertices);
    shape(step.vertices);
    ASSERT_TRUE(gpu->refresh());
    EXPECT_EQ(step.indexSize, gpu->getIndexSize());
    ASSERT_TRUE(gpu->getIndexBuffer());
    EXPECT_EQ(step.indexFormat, gpu->getIndexBuffer()->getFormat());
    beginFrame();
    setup().setStreams(gpu->getIndexBuffer(), gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
    setup().setVertexFormat(0, &format, nullptr, false);
    EXPECT_EQ(OK, gpu->drawAll());
    const std::vector<uint32_t> pixels = readBackBuffer();
    EXPECT_EQ(0xFF00FF00u, at(pixels, 32, 32));
    EXPECT_EQ(0xFF00FF00u, at(pixels, 5, 60));
  }
}

// A texture image with every level's pixels allocated (zeros), as a loaded image has them.
boost::shared_ptr<texture_image_c> blankImage(int _width, int _height, ::format_e _format, bool _mipmaps, bool _cube) {
  boost::shared_ptr<texture_image_c> image(new texture_image_c(_width, _height, _format, _mipmaps, _cube));
  for (int face = 0; face < image->getFaceCount(); ++face)
    for (int level = 0; level < image->getLevelCount(); ++level) {
      image_c& picture = image->getImage(level, face);
      std::memset(picture.getPixels(), 0, picture.getDataSize());
    }
  return image;
}

// A dynamic texture keeps its image; a refresh follows what became of it: the same size and format
// upload again into the same texture, a new format (at the same size) makes a texture of that
// format, and the new pixels reach it.
TEST_F(renderer_device_test, TextureRefreshFollowsTheImagesFormat) {
  texture_source_c source("changing");
  source.setImage(blankImage(8, 8, FORMAT_L8, false, false));
  std::unique_ptr<d3d_texture_c> texture(static_cast<d3d_texture_c*>(renderer->newTexture(source, true, false, 0, 0)));
  ASSERT_TRUE(texture && texture->getBaseTexture());
  EXPECT_EQ(FMT_L8, texture->getFormat());
  const void* before = texture->getBaseTexture().get();
  EXPECT_TRUE(texture->refresh());
  EXPECT_EQ(before, texture->getBaseTexture().get());

  source.getImage()->changeFormat(FORMAT_X8R8G8B8, 1.0f);
  ASSERT_EQ(FORMAT_X8R8G8B8, source.getImage()->getFormat());
  EXPECT_TRUE(texture->refresh());
  EXPECT_EQ(FMT_X8R8G8B8, texture->getFormat());
  ASSERT_TRUE(texture->getBaseTexture());
  EXPECT_EQ(FMT_X8R8G8B8, texture->getBaseTexture()->getFormat());
}

TEST_F(renderer_device_test, TextureKinds) {
  // A mip-mapped DXT1 image: a managed 2D texture with the full chain.
  texture_source_c dxt("dxt");
  dxt.setImage(blankImage(256, 256, FORMAT_DXT1, true, false));
  std::unique_ptr<d3d_texture_c> t(static_cast<d3d_texture_c*>(renderer->newTexture(dxt, false, false, 0, 0)));
  ASSERT_TRUE(t->getBaseTexture());
  EXPECT_EQ(RTYPE_TEXTURE, t->getBaseTexture()->GetType());
  EXPECT_EQ(POOL_MANAGED, t->getBaseTexture()->getPool());
  EXPECT_EQ(9u, t->getBaseTexture()->GetLevelCount());
  EXPECT_EQ(FMT_DXT1, t->getFormat());

  texture_source_c cube("cube");
  cube.setImage(blankImage(16, 16, FORMAT_A8R8G8B8, false, true));
  std::unique_ptr<d3d_texture_c> c(static_cast<d3d_texture_c*>(renderer->newTexture(cube, false, false, 0, 0)));
  ASSERT_TRUE(c->getBaseTexture());
  EXPECT_EQ(RTYPE_CUBETEXTURE, c->getBaseTexture()->GetType());

  // Render targets: (24, 8) is a depth-stencil surface, (0, 0) a target texture of the colour format.
  texture_source_c target("target");
  target.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(32, 32, FORMAT_X8R8G8B8, false, false)));
  std::unique_ptr<d3d_texture_c> depth(static_cast<d3d_texture_c*>(renderer->newTexture(target, false, true, 24, 8)));
  EXPECT_EQ(FMT_D24S8, depth->getFormat());
  ASSERT_TRUE(depth->getSurface(0));
  EXPECT_FALSE(depth->getBaseTexture());
  std::unique_ptr<d3d_texture_c> colour(static_cast<d3d_texture_c*>(renderer->newTexture(target, false, true, 0, 0)));
  EXPECT_EQ(FMT_X8R8G8B8, colour->getFormat());
  ASSERT_TRUE(colour->getBaseTexture());
  EXPECT_EQ(uint32_t(USAGE_RENDERTARGET), colour->getBaseTexture()->getUsage() & USAGE_RENDERTARGET);
  EXPECT_TRUE(colour->getSurface(0));
  EXPECT_FALSE(colour->refresh());

  // Signed formats upload with their own pair, Q8W8V8U8 included.
  texture_source_c bump("bump");
  bump.setImage(blankImage(8, 8, FORMAT_Q8W8V8U8, false, false));
  std::unique_ptr<d3d_texture_c> q(static_cast<d3d_texture_c*>(renderer->newTexture(bump, false, false, 0, 0)));
  EXPECT_TRUE(q->getBaseTexture());
  EXPECT_TRUE(uploadable(FORMAT_L8, FMT_P8));
  EXPECT_FALSE(uploadable(FORMAT_X8R8G8B8, FMT_A8R8G8B8));
  // The depth formats by (depth bits, stencil bits); any other pair has none.
  const struct {
    int depth, stencil;
    d3d9::format_e format;
  } depthFormats[] = {{32, 0, FMT_D32},    {15, 1, FMT_D15S1},     {24, 8, FMT_D24S8}, {24, 0, FMT_D24X8},
                      {24, 4, FMT_D24X4S4}, {16, 0, FMT_D16},      {24, 2, FMT_UNKNOWN}, {16, 8, FMT_UNKNOWN},
                      {0, 8, FMT_UNKNOWN},  {32, 8, FMT_UNKNOWN}};
  for (const auto& d : depthFormats) EXPECT_EQ(d.format, depthFormat(d.depth, d.stencil)) << d.depth << "/" << d.stencil;

  // Depth bits without stencil (the water targets' 16/0) still make a depth surface.
  std::unique_ptr<d3d_texture_c> shallow(static_cast<d3d_texture_c*>(renderer->newTexture(target, false, true, 16, 0)));
  EXPECT_EQ(FMT_D16, shallow->getFormat());
  EXPECT_TRUE(shallow->getSurface(0));
  EXPECT_FALSE(shallow->getBaseTexture());

  // A volume texture has no upload, so it cannot be made from an image.
  d3d_texture_c volume(nullptr);
  EXPECT_FALSE(volume.create(renderer->getDevice(), cube, 4, 0, 0, false, false));
}

// An effect module stand-in that records compilations.
class recording_effects_c : public d3d_effect_factory_c {
public:
  int compiles = 0;
  std::vector<bool> softwareAtCompile;
  d3d_renderer_c* renderer = nullptr;
  shader_res_c* newEffect(d3d_renderer_c& _renderer, const shader_source_c& _source) override {
    renderer = &_renderer;
    struct effect_c : shader_res_c {
      renderer_c* r;
      shader_source_c s;
      effect_c(renderer_c* _r, const shader_source_c& _s) : r(_r), s(_s) {}
      renderer_c* getRenderer() const override { return r; }
      const shader_source_c& getSource() const override { return s; }
      const char* getTechniqueName() const override { return "t"; }
      bool hasLayer(int) const override { return true; }
    };
    return new effect_c(&_renderer, _source);
  }
  bool compile(shader_res_c&, bool, bool, std::string& _errors) override {
    ++compiles;
    softwareAtCompile.push_back(renderer->getDevice()->GetSoftwareVertexProcessing());
    _errors += "compiled\n";
    return true;
  }
};

TEST_F(renderer_device_test, NewShaderResetsStateAndCompilesThroughTheEffectModule) {
  shader_source_c source("inline.fx");
  source.setText(boost::shared_ptr<std::string>(new std::string("technique t {}")));
  std::string errors;
  std::unique_ptr<shader_res_c> plain(renderer->newShader(source, errors));
  EXPECT_EQ(nullptr, plain->getTechniqueName());

  recording_effects_c effects;
  d3d_renderer_c::setEffectFactory(&effects);
  setup().setCullMode(CULL_NONE);
  std::unique_ptr<shader_res_c> compiled(renderer->newShader(source, errors));
  d3d_renderer_c::setEffectFactory(nullptr);
  EXPECT_EQ(1, effects.compiles);
  EXPECT_EQ(std::vector<bool>{false}, effects.softwareAtCompile);
  EXPECT_EQ("compiled\n", errors);
  uint32_t cull = 0;
  renderer->getDevice()->GetRenderState(RS_CULLMODE, &cull);
  EXPECT_EQ(uint32_t(CULL_CCW), cull);

  // Without text nothing is compiled.
  d3d_renderer_c::setEffectFactory(&effects);
  std::unique_ptr<shader_res_c> empty(renderer->newShader(shader_source_c(), errors));
  d3d_renderer_c::setEffectFactory(nullptr);
  EXPECT_EQ(1, effects.compiles);
}

TEST_F(renderer_device_test, DestroyingTheRendererWithLiveResourcesOnlyLogs) {
  texture_source_c source("left over");
  source.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false)));
  std::unique_ptr<texture_res_c> texture(renderer->newTexture(source, true, false, 0, 0));
  EXPECT_NO_THROW(renderer.reset());
  EXPECT_EQ(nullptr, texture->getRenderer());
  texture.reset();
}

TEST_F(renderer_device_test, ResizeResetsTheDevice) {
  geometry_source_c source("quad");
  source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
  source.addMesh(quadMesh(vec3_c(0, 0, 0), vec3_c(1, 1, 0), vec3_c(0, 0, 1)));
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, false)));
  renderer->setWindowSize(32, 16);
  EXPECT_EQ(32u, renderer->getPresentParameters().BackBufferWidth);
  EXPECT_EQ(16u, renderer->getPresentParameters().BackBufferHeight);
  EXPECT_FALSE(renderer->isLost());
  EXPECT_TRUE(gpu->getVertexBuffer());
  renderer->setWindowSize(SIZE, SIZE);
}

TEST_F(renderer_device_test, FailedTextureIsRetriedWithoutMipLevels) {
  // Level 0 has pixels, the levels below have none and cannot be uploaded.
  boost::shared_ptr<texture_image_c> image(new texture_image_c(16, 16, FORMAT_A8R8G8B8, true, false));
  std::memset(image->getImage(0).getPixels(), 0x7F, image->getImage(0).getDataSize());
  texture_source_c source("partly filled");
  source.setImage(image);
  std::unique_ptr<d3d_texture_c> t(static_cast<d3d_texture_c*>(renderer->newTexture(source, false, false, 0, 0)));
  ASSERT_TRUE(t->getBaseTexture());
  EXPECT_EQ(1u, t->getBaseTexture()->GetLevelCount());
  EXPECT_FALSE(t->isMipmapped());
  EXPECT_EQ(5, image->getLevelCount());  // the caller's image keeps its levels
}

TEST_F(renderer_device_test, FullScreenSixteenBitModeUsesR5G6B5) {
  renderer.reset();
  const ::display_mode_c mode{SIZE, SIZE, 16, 60};
  try {
    renderer.reset(new d3d_renderer_c(window.get(), false, nullptr, &mode, false, false, false, false, false, false));
  } catch (const q7e::d3d_error_c&) {
    GTEST_SKIP() << "the device layer offers no 16-bit display";
  }
  EXPECT_EQ(FMT_R5G6B5, renderer->getPresentParameters().BackBufferFormat);
  EXPECT_EQ(60u, renderer->getPresentParameters().FullScreen_RefreshRateInHz);
  int width, height;
  float aspect;
  renderer->getScreenSize(width, height, aspect);
  EXPECT_EQ(SIZE, width);
}

// What the settings and the mode ask for and what the present parameters get: vertical sync only
// without performance analysis, a refresh rate only in full screen, and a full-screen mode of
// any depth but 16 bits on an X8R8G8B8 display with an A8R8G8B8 back buffer.
TEST_F(renderer_device_test, PresentParametersFollowTheSettingsAndTheMode) {
  struct row_s {
    const char* what;
    bool windowed;
    ::display_mode_c mode;
    bool vsync, performanceAnalysis;
    uint32_t interval, refresh;
    d3d9::format_e backBuffer;
  } const rows[] = {
      {"vertical sync", true, {}, true, false, PRESENT_INTERVAL_ONE, 0, FMT_UNKNOWN},
      {"vertical sync under performance analysis", true, {}, true, true, PRESENT_INTERVAL_IMMEDIATE, 0, FMT_UNKNOWN},
      {"windowed with a mode", true, {SIZE, SIZE, 32, 75}, false, false, PRESENT_INTERVAL_IMMEDIATE, 0, FMT_UNKNOWN},
      {"full screen, 24 bits", false, {SIZE, SIZE, 24, 75}, false, false, PRESENT_INTERVAL_IMMEDIATE, 75, FMT_A8R8G8B8},
      {"full screen, 32 bits", false, {SIZE, SIZE, 32, 60}, false, false, PRESENT_INTERVAL_IMMEDIATE, 60, FMT_A8R8G8B8},
  };
  for (const row_s& row : rows) {
    SCOPED_TRACE(row.what);
    renderer.reset();
    device_settings_c settings;
    settings.setFlag(device_settings_c::VSYNC, row.vsync);
    renderer.reset(new d3d_renderer_c(window.get(), row.windowed, &settings, &row.mode, false, row.performanceAnalysis,
                                      false, false, false, false));
    const present_parameters_c& p = renderer->getPresentParameters();
    EXPECT_EQ(row.interval, p.PresentationInterval);
    EXPECT_EQ(row.vsync && !row.performanceAnalysis, renderer->hasVerticalSync());
    EXPECT_EQ(row.refresh, p.FullScreen_RefreshRateInHz);
    EXPECT_EQ(row.windowed, p.Windowed);
    if (row.backBuffer != FMT_UNKNOWN) {
      EXPECT_EQ(row.backBuffer, p.BackBufferFormat);
    }
  }
}

TEST_F(renderer_device_test, TerrainShadersBlendByTheNormal) {
  // A normal along z gives the weights (0, 0, 1): the colour is the base map times the z map.
  auto base = solidTexture(0xFFFFFFFFu), top = solidTexture(0xFF00FF00u), side = solidTexture(0xFFFF0000u),
       front = solidTexture(0xFF8040FFu);
  geometry_source_c source("terrain");
  source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
  source.addMesh(quadMesh(vec3_c(-1, -1, 0.5f), vec3_c(1, 1, 0.5f), vec3_c(0, 0, 1)));
  std::unique_ptr<d3d_mesh_c> gpu(static_cast<d3d_mesh_c*>(renderer->newGeometry(source, false, true)));
  beginFrame();
  const vertex_format_c format = source.getFormat();
  setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  setup().setVertexFormat(8, &format, nullptr, false);
  setup().setPixelShader(1);
  d3d_texture_c* maps[4] = {base.get(), top.get(), side.get(), front.get()};
  const char* names[4] = {"image", "image_y", "image_x", "image_z"};
  for (int i = 0; i < 4; ++i) {
    setup().setTexture(i, maps[i]->getBaseTexture());
    setup().setPixelSampler(1, names[i], false, false, true);
  }
  setup().setVertexShaderConstant(8, "projection", mat4x4_c(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1));
  setup().setVertexShaderConstant(8, "detail_strength", vec3_c(1, 1, 1));
  setup().setVertexShaderConstant(8, "light_range_1", -1.0f);
  setup().setVertexShaderConstant(8, "light_range_2", -1.0f);
  gpu->drawAll();
  std::vector<uint32_t> pixels = readBackBuffer();
  EXPECT_EQ(0xFF8040FFu, at(pixels, 32, 32));

  // The lit shader doubles the blend; with no light in range the specular term is 0.
  beginFrame();
  setup().setStreams(nullptr, gpu->getVertexBuffer(), uint32_t(gpu->getStride()));
  setup().setVertexFormat(8, &format, nullptr, false);
  setup().setPixelShader(2);
  for (int i = 0; i < 4; ++i) setup().setTexture(i, maps[i]->getBaseTexture());
  gpu->drawAll();
  pixels = readBackBuffer();
  EXPECT_EQ(0xFFFF80FFu, at(pixels, 32, 32));
  setup().setPixelShader(0);
}

// A level's first frame prepared while it loads: drawn once into the window and once into the
// images, each from its own clear, with nothing shown; the frame drawn next is shown as usual. A
// failing draw ends the warm-up and is passed on.
TEST_F(renderer_device_test, TheFirstFrameIsPreparedInEachKindOfTargetAndNotShown) {
  device_c* device = renderer->getDevice();
  device->keepDisplayedFrames(true);
  beginFrame();
  renderer->endRendering();
  ASSERT_TRUE(renderer->swapBuffers(true));
  const std::vector<uint32_t> displayed = device->getDisplayedFrame();
  ASSERT_FALSE(displayed.empty());

  std::vector<bool> inWindow;
  renderer->prepareFirstFrame([&] {
    EXPECT_TRUE(device->isWarmingUp());
    beginFrame();
    renderer->beginRendering();
    renderer->drawColoredRect(color_c(1, 1, 1), 0, 0, SIZE, SIZE, 1.0f, false, false);
    inWindow.push_back(device->isFrameInWindow());
    EXPECT_FALSE(renderer->swapBuffers(true));
  });
  EXPECT_EQ(std::vector<bool>({true, false}), inWindow);
  EXPECT_FALSE(device->isWarmingUp());
  EXPECT_FALSE(renderer->isInFrame());
  EXPECT_EQ(displayed, device->getDisplayedFrame());

  beginFrame();
  renderer->beginRendering();
  renderer->drawColoredRect(color_c(0, 0, 1), 0, 0, SIZE / 2, SIZE, 1.0f, false, false);
  renderer->endRendering();
  ASSERT_TRUE(renderer->swapBuffers(true));
  EXPECT_EQ(0xFF0000FFu, device->getDisplayedFrame()[size_t(SIZE) * 10 + 5]);
  EXPECT_EQ(BACKGROUND, device->getDisplayedFrame()[size_t(SIZE) * 10 + SIZE - 5]);

  EXPECT_THROW(renderer->prepareFirstFrame([&] {
    beginFrame();
    throw std::runtime_error("draw failed");
  }),
               std::runtime_error);
  EXPECT_FALSE(device->isWarmingUp());
  EXPECT_FALSE(renderer->isInFrame());
}

}  // namespace renderer_device
}  // namespace
