// Effects made through the Direct3D renderer: compiled by its factory, registered as live, and
// their self-made targets sized by its viewport; their passes and the renderer's state cache.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <cstring>
#include <vector>

#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/device_settings.h"
#include "render/d3d9/effect.h"
#include "render/d3d9/effect_module.h"
#include "platform/window/window.h"

namespace {

// The window is made once for the suite, while each test gets its own renderer, so the live
// resource counts checked below start from zero.
class renderer_link_test : public ::testing::Test {
protected:
  static void SetUpTestSuite() { window.reset(new window_c("effect renderer test", 64, 64, true)); }
  static void TearDownTestSuite() { window.reset(); }
  void SetUp() override {
    // The effect factory is static state of the renderer class and TearDown clears it, so it has
    // to be installed again for each test.
    installDirect3DEffects();
    device_settings_c settings;
    renderer.reset(new d3d_renderer_c(window.get(), true, &settings, nullptr, false, false, false, false, false, false));
  }
  void TearDown() override {
    renderer.reset();
    d3d_renderer_c::setEffectFactory(nullptr);
  }
  static std::unique_ptr<window_c> window;
  std::unique_ptr<d3d_renderer_c> renderer;
};

std::unique_ptr<window_c> renderer_link_test::window;

TEST_F(renderer_link_test, NewShaderCompilesAndRegistersTheEffect) {
  shader_source_c source("shaders\\inline.fx");
  source.setText(boost::make_shared<std::string>(R"(
texture Target : RENDERCOLORTARGET < string format = "A8R8G8B8"; float2 viewportratio = {0.5, 0.25}; >;
float4 ps() : COLOR { return 1; }
technique Inline { pass P < string layer = "fx"; > { PixelShader = compile ps_2_0 ps(); } }
)"));
  std::string errors;
  std::unique_ptr<shader_res_c> shader(renderer->newShader(source, errors));
  ASSERT_TRUE(shader);
  EXPECT_STREQ("Inline", shader->getTechniqueName()) << errors;
  EXPECT_TRUE(shader->hasLayer(9));
  EXPECT_EQ(renderer.get(), shader->getRenderer());
  EXPECT_EQ(1u, renderer->getLiveResourceCount());
  auto* effect = dynamic_cast<d3d_effect_c*>(shader.get());
  ASSERT_TRUE(effect);
  ASSERT_EQ(1u, effect->getResources().size());
  // The target's size is viewportratio times the 64 x 64 viewport: 64 x 0.5 = 32 wide and 64 x
  // 0.25 = 16 high.
  EXPECT_EQ(32, effect->getResources()[0].width);
  EXPECT_EQ(16, effect->getResources()[0].height);
  // Destroying the shader takes it out of the renderer's live count; effect points to the same
  // object and must not be used after this.
  shader.reset();
  EXPECT_EQ(0u, renderer->getLiveResourceCount());
}

TEST_F(renderer_link_test, CompileErrorsReachTheCaller) {
  shader_source_c source("broken.fx");
  source.setText(boost::make_shared<std::string>("#line 1 \"broken.fx\"\nfloat4 ps() : COLOR { return nothing; }\n"
                                                 "technique T { pass P { PixelShader = compile ps_2_0 ps(); } }\n"));
  std::string errors;
  std::unique_ptr<shader_res_c> shader(renderer->newShader(source, errors));
  // A failed compile still hands back an object, so a caller recognises the failure by the null
  // technique name and the error text, not by a null shader.
  ASSERT_TRUE(shader);
  EXPECT_EQ(nullptr, shader->getTechniqueName());
  EXPECT_NE(std::string::npos, errors.find("broken.fx:1")) << errors;
}

// Every pixel of the back buffer, as A8R8G8B8 words.
std::vector<uint32_t> readBack(d3d_renderer_c& _renderer) {
  using namespace d3d9;
  device_c* device = _renderer.getDevice();
  surface_desc_c desc{};
  _renderer.getBackBuffer()->GetDesc(&desc);
  // The render target is copied to a system-memory surface that the CPU can lock; the copy needs
  // the same size and format as the back buffer.
  std::shared_ptr<surface_c> copy;
  EXPECT_EQ(OK, device->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, POOL_SYSTEMMEM, &copy));
  EXPECT_EQ(OK, device->GetRenderTargetData(_renderer.getBackBuffer().get(), copy.get()));
  std::vector<uint32_t> pixels(size_t(desc.Width) * desc.Height);
  locked_rect_c locked{};
  EXPECT_EQ(OK, copy->LockRect(&locked, nullptr, LOCK_READONLY));
  for (uint32_t y = 0; y < desc.Height; ++y) {
    // Rows are copied one at a time because Pitch, the distance in bytes between rows, can be
    // larger than the desc.Width * 4 bytes of pixels.
    std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<const uint8_t*>(locked.pBits) + size_t(y) * uint32_t(locked.Pitch), desc.Width * 4);
  }
  copy->UnlockRect();
  return pixels;
}

uint32_t argb(uint32_t _a, uint32_t _r, uint32_t _g, uint32_t _b) { return _a << 24 | _r << 16 | _g << 8 | _b; }

// Compares channel by channel with a tolerance of 1, since a shader's 0.5 becomes 0.5 x 255 =
// 127.5 and may be stored as 127 or 128.
bool near(uint32_t _actual, uint32_t _expected) {
  for (int shift = 0; shift < 32; shift += 8) {
    if (std::abs(int((_actual >> shift) & 0xFF) - int((_expected >> shift) & 0xFF)) > 1) return false;
  }
  return true;
}

// An additive pass, then drawing through the renderer's state cache: a blend state the pass set
// is sent again when the cache is asked to switch blending off, and the next fixed-function draw
// is neither blended nor drawn with the effect's shaders.
TEST_F(renderer_link_test, StatesOfAPassAreSentAgainThroughTheCache) {
  using namespace d3d9;
  shader_source_c source("shaders\additive.fx");
  source.setText(boost::make_shared<std::string>(R"(
struct vs_out { float4 position : POSITION; };
vs_out vs(float4 p : POSITION) { vs_out o; o.position = p; return o; }
float4 ps() : COLOR { return float4(0.5, 0, 0, 1); }
technique T { pass P { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One;
  VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)"));
  std::string errors;
  std::unique_ptr<shader_res_c> shader(renderer->newShader(source, errors));
  auto* effect = dynamic_cast<d3d_effect_c*>(shader.get());
  ASSERT_TRUE(effect && effect->getEffect()) << errors;

  d3d_setup_c& cache = renderer->getSetup();
  device_c* device = renderer->getDevice();
  cache.setRenderTargets(renderer->getBackBuffer(), renderer->getDepthSurface());
  cache.setViewport(0, 0, 64, 64);
  ASSERT_EQ(OK, device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, argb(255, 0, 0, 64), 1.0f, 0));
  const d3d_setup_c::texture_op_c diffuse{TOP_SELECTARG1, TA_CURRENT, TA_DIFFUSE, TA_CURRENT};
  cache.setDepth(false, false);
  cache.setCullMode(CULL_NONE);
  cache.setLighting(false);
  // The cache now holds blending as off, so the same request during the pass reaches the device
  // only if the cache knows that the effect changed the state.
  cache.setBlend(false);
  cache.setTextureStage(0, diffuse, diffuse, nullptr);

  // The effect draws the top left quarter blended, then the top right one after the cache was
  // asked for no blending.
  const vertex_format_c positions(1, 0, 0, 0, 0);
  cache.setVertexFormat(0, &positions, nullptr, false);
  effect_bind_c values;
  ASSERT_EQ(1, effect->bindParameters(-1, values));
  ASSERT_TRUE(effect->beginPass(-1, 0));
  // The vertex shader passes positions through, so these are clip-space corners in strip order: x
  // from -1 to 0 and y from 1 to 0 cover pixels 0 to 31 both ways.
  const float left[4][3] = {{-1, 1, 0.5f}, {0, 1, 0.5f}, {-1, 0, 0.5f}, {0, 0, 0.5f}};
  const float right[4][3] = {{0, 1, 0.5f}, {1, 1, 0.5f}, {0, 0, 0.5f}, {1, 0, 0.5f}};
  ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, left, sizeof left[0]));
  // Asked for while the pass is still open: the effect's shaders stay in use and only the blending
  // changes for the right quad.
  cache.setBlend(false);
  ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, right, sizeof right[0]));
  effect->endPass();
  effect->end();

  // The bottom half through the fixed-function pipeline, as a drawer sets it up.
  const vertex_format_c screen(0, 0, 0, 1, 0);
  cache.setVertexFormat(0, &screen, nullptr, false);
  cache.setPixelShader(0);
  cache.setBlend(false);
  // The field order has to match the vertex layout: four floats of position, already in pixels,
  // and then the colour, 20 bytes a vertex.
  struct {
    float x, y, z, rhw;
    uint32_t colour;
  } bottom[4] = {{0, 32, 0, 1, argb(255, 0, 128, 0)}, {64, 32, 0, 1, argb(255, 0, 128, 0)},
                 {0, 64, 0, 1, argb(255, 0, 128, 0)}, {64, 64, 0, 1, argb(255, 0, 128, 0)}};
  ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, bottom, sizeof bottom[0]));

  const std::vector<uint32_t> pixels = readBack(*renderer);
  ASSERT_EQ(64u * 64u, pixels.size());
  // At (16, 16) the red is added to the cleared blue 64, giving (128, 0, 64); at (48, 16) it
  // replaces the background, so blue is 0. The bottom points must show the plain vertex colour, as
  // blending left on would add the blue there too.
  const struct {
    int x, y;
    uint32_t expected;
  } cases[] = {{16, 16, argb(255, 128, 0, 64)}, {48, 16, argb(255, 128, 0, 0)}, {16, 48, argb(255, 0, 128, 0)},
               {48, 48, argb(255, 0, 128, 0)}};
  for (const auto& c : cases) {
    const uint32_t p = pixels[size_t(c.y) * 64 + size_t(c.x)];
    EXPECT_TRUE(near(p, c.expected)) << c.x << "," << c.y << std::hex << ": 0x" << p << " for 0x" << c.expected;
  }
}

}  // namespace
