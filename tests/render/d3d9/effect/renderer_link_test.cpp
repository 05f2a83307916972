// Effects made through the Direct3D renderer: compiled by its factory, registered as live, and
// their self-made targets sized by its viewport.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/device_settings.h"
#include "render/d3d9/effect.h"
#include "render/d3d9/effect_module.h"
#include "platform/window/window.h"

namespace {

class renderer_link_test : public ::testing::Test {
protected:
  static void SetUpTestSuite() { window.reset(new window_c("effect renderer test", 64, 64, true)); }
  static void TearDownTestSuite() { window.reset(); }
  void SetUp() override {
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
  EXPECT_EQ(32, effect->getResources()[0].width);
  EXPECT_EQ(16, effect->getResources()[0].height);
  shader.reset();
  EXPECT_EQ(0u, renderer->getLiveResourceCount());
}

TEST_F(renderer_link_test, CompileErrorsReachTheCaller) {
  shader_source_c source("broken.fx");
  source.setText(boost::make_shared<std::string>("#line 1 \"broken.fx\"\nfloat4 ps() : COLOR { return nothing; }\n"
                                                 "technique T { pass P { PixelShader = compile ps_2_0 ps(); } }\n"));
  std::string errors;
  std::unique_ptr<shader_res_c> shader(renderer->newShader(source, errors));
  ASSERT_TRUE(shader);
  EXPECT_EQ(nullptr, shader->getTechniqueName());
  EXPECT_NE(std::string::npos, errors.find("broken.fx:1")) << errors;
}

}  // namespace
