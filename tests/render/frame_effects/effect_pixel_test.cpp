// Effects and text drawn through the Direct3D renderer on the device layer (Mesa under Xvfb in
// CI): surfaces drawn by their effect, scene effects before and after the layers, pass targets,
// and glyph quads, checked pixel by pixel.

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// First: its helpers name the device layer's surfaces before the scene's are declared.
#include "tests/render/screen/device_test.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/d3d9/d3d_mesh.h"
#include "render/d3d9/effect.h"
#include "render/d3d9/effect_drawing.h"
#include "render/d3d9/effect_module.h"
#include "render/font/font_face.h"
#include "render/font/font_res.h"
#include "render/image/texture_image.h"
#include "render/resource_source.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/terrain.h"
#include "scene/height_field.h"
#include "scene/texture_map.h"
#include "render/image/image.h"
#include "foundation/math/euler.h"
#include "tests/render/font/font_test_support.h"

namespace {

using d3d9::OK;
using screen_test::argb;
using screen_test::near;

constexpr int SIZE = 64;

std::string readShader(const char* _leaf) {
  std::ifstream in(std::string(VO_TEST_SOURCE_DIR) + "/../../../data/shaders/" + _leaf, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A shader node on effect text compiled from memory, under a name of its own.
shader_c* inlineShader(const std::string& _name, const std::string& _text) {
  shader_source_c source(_name);
  source.setText(boost::make_shared<std::string>(_text));
  return new shader_c(source);
}

uint32_t inverted(uint32_t _pixel) { return (_pixel & 0xFF000000u) | (~_pixel & 0x00FFFFFFu); }

// Draws a full-target quad in the colour Tint, a named value of the shader node.
const char* const TINT_QUAD = R"(
float4 Tint = {0, 0, 0, 1};
float4 quadVertex(float4 _p : POSITION) : POSITION { return _p; }
float4 tint() : COLOR { return Tint; }
technique Fill { pass P < string layer = "fx"; > {
  ZEnable = false; CullMode = None;
  VertexShader = compile vs_2_0 quadVertex(); PixelShader = compile ps_2_0 tint(); } }
)";

class EffectPixelTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { window_.reset(new window_c("effect test", SIZE, SIZE, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    installDirect3DEffects();
    device_settings_c settings;
    settings.setFlag(device_settings_c::STENCIL, true);
    renderer_.reset(new d3d_renderer_c(window_.get(), true, &settings, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    scene_.reset(new scene_c("scene"));
    scene_->enableDepthTest(true);
    camera_ = scene_->addCamera(new camera_c("eye"));
    const color_c orange(1.0f, 0.5f, 0.0f);
    box_ = geom_object_c::createBox("box", vec3_c(2, 2, 2), &orange);
    scene_->addObject(box_);
    box_->setTranslation(vec3_c(0, 0, 5));
  }
  void TearDown() override {
    scene_.reset();
    renderer_->flushGeometryCache();
    renderer_->flushTextureCache();
    renderer_->flushShaderCache();
    renderer_->flushFontCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
    d3d_renderer_c::setEffectFactory(nullptr);
  }

  std::vector<uint32_t> frame(const render_options_c* _options = nullptr) {
    renderer_->clearBuffers(color_c(0.2f, 0.4f, 0.6f), 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_, nullptr, _options);
    renderer_->endRendering();
    return read();
  }
  std::vector<uint32_t> read() {
    return screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), SIZE, SIZE);
  }
  static uint32_t at(const std::vector<uint32_t>& _p, int _x, int _y) { return _p[_y * SIZE + _x]; }

  boost::shared_ptr<texture_image_c> solidImage(uint32_t _texel) {
    boost::shared_ptr<texture_image_c> image(new texture_image_c(4, 4, FORMAT_A8R8G8B8, false, false));
    uint32_t* pixels = reinterpret_cast<uint32_t*>(image->getImage().getPixels());
    std::fill(pixels, pixels + 16, _texel);
    return image;
  }
  texture_source_c solidSource(uint32_t _texel) {
    texture_source_c source("solid " + std::to_string(_texel));
    source.setImage(solidImage(_texel));
    return source;
  }
  surface_c* boxSurface() { return box_->getModel(0)->getSurface(0); }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  std::unique_ptr<scene_c> scene_;
  camera_c* camera_ = nullptr;
  geom_object_c* box_ = nullptr;
};

TEST_F(EffectPixelTest, PostEffectInvertsTheFrame) {
  const std::vector<uint32_t> plain = frame();
  const uint32_t boxColor = at(plain, SIZE / 2, SIZE / 2), background = at(plain, 2, 2);
  ASSERT_FALSE(near(boxColor, background, 8));

  scene_->addPostprocess(inlineShader("shaders\\invert.fx", readShader("invert.fx")));
  ASSERT_TRUE(scene_->getPostprocess(0)->getTechniqueName());
  const std::vector<uint32_t> post = frame();
  // The frame is read through a half-size copy: pixels well inside a region keep its colour.
  EXPECT_TRUE(near(at(post, SIZE / 2, SIZE / 2), inverted(boxColor), 4));
  EXPECT_TRUE(near(at(post, 2, 2), inverted(background), 4));
  EXPECT_TRUE(near(at(post, SIZE - 3, SIZE - 3), inverted(background), 4));

  // Without the enabling bit the frame stays as drawn.
  render_options_c options;
  options.flags &= ~render_options_c::POST_SCENE_EFFECTS;
  EXPECT_TRUE(near(at(frame(&options), SIZE / 2, SIZE / 2), boxColor));
}

// A surface effect: the box transformed by its world-view-projection product, coloured by the
// surface's first colour map times the named value Tint.
const char* const TINTED_SURFACE = R"(
float4x4 WorldViewProjection : WORLDVIEWPROJECTION;
float4 Tint = {1, 1, 1, 1};
texture ColorMap : DIFFUSE;
sampler2D ColorSampler = sampler_state { Texture = <ColorMap>; MinFilter = Point; MagFilter = Point; };
float4 surfaceVertex(float4 _p : POSITION) : POSITION { return mul(_p, WorldViewProjection); }
float4 surfacePixel() : COLOR { return tex2D(ColorSampler, float2(0.5, 0.5)) * Tint; }
technique Tinted { pass P < string layer = "opaque"; > {
  VertexShader = compile vs_2_0 surfaceVertex(); PixelShader = compile ps_2_0 surfacePixel(); } }
)";

TEST_F(EffectPixelTest, SurfaceDrawnByItsEffectWithMapsAndNamedValues) {
  const std::vector<uint32_t> plain = frame();
  const uint32_t background = at(plain, 2, 2);

  shader_c* shader = boxSurface()->setShader(inlineShader("tinted.fx", TINTED_SURFACE));
  ASSERT_TRUE(shader && shader->getTechniqueName());
  shader->setParameter("Tint", vec4_c(1.0f, 0.5f, 1.0f, 1.0f));
  boxSurface()->setColorMap(0, new still_map_c(solidSource(argb(255, 255, 128, 64))));
  const std::vector<uint32_t> effect = frame();
  EXPECT_TRUE(near(at(effect, SIZE / 2, SIZE / 2), argb(255, 255, 64, 64), 3));
  // Only the box's own pixels change.
  EXPECT_TRUE(near(at(effect, 2, 2), background));

  // With effects switched off for the pass the fixed-function pipeline draws the surface.
  render_options_c options;
  options.useEffects = false;
  const uint32_t withoutEffects = at(frame(&options), SIZE / 2, SIZE / 2);
  EXPECT_FALSE(near(withoutEffects, argb(255, 255, 64, 64), 8));
  EXPECT_FALSE(near(withoutEffects, background, 8));

  // Compiled for software vertex processing the effect cannot run on the box's hardware-processed
  // geometry: the surface is left undrawn.
  d3d_effect_c* compiled = effectOf(shader);
  ASSERT_TRUE(compiled);
  ASSERT_FALSE(static_cast<d3d_mesh_c*>(box_->getModel(0)->flush().get())->isSoftware());
  const shader_source_c source = compiled->getSource();
  std::string errors;
  ASSERT_TRUE(compiled->load(renderer_->getDevice(), source, true, false, false, errors)) << errors;
  EXPECT_TRUE(near(at(frame(), SIZE / 2, SIZE / 2), background));
}

TEST_F(EffectPixelTest, PreSceneEffectDrawsBeforeTheLayers) {
  const uint32_t boxColor = at(frame(), SIZE / 2, SIZE / 2);
  shader_c* fill = scene_->addPreprocess(inlineShader("fill.fx", TINT_QUAD));
  ASSERT_TRUE(fill && fill->getTechniqueName());
  fill->setParameter("Tint", vec4_c(0.0f, 1.0f, 0.0f, 1.0f));
  const std::vector<uint32_t> pre = frame();
  // The quad covers the whole target up to its last row and column; the box is drawn over it.
  for (const int xy : {0, SIZE - 1}) {
    EXPECT_TRUE(near(at(pre, xy, xy), argb(255, 0, 255, 0))) << xy;
    EXPECT_TRUE(near(at(pre, SIZE - 1 - xy, xy), argb(255, 0, 255, 0))) << xy;
  }
  EXPECT_TRUE(near(at(pre, SIZE / 2, SIZE / 2), boxColor));

  render_options_c options;
  options.flags &= ~render_options_c::PRE_SCENE_EFFECTS;
  EXPECT_FALSE(near(at(frame(&options), 0, 0), argb(255, 0, 255, 0), 8));
}

// The same quad at the far depth, drawn only where the depth buffer holds the far depth.
const char* const FAR_TINT_QUAD = R"(
float4 Tint = {0, 0, 0, 1};
float4 quadVertex(float4 _p : POSITION) : POSITION { return _p; }
float4 tint() : COLOR { return Tint; }
technique Fill { pass P < string layer = "fx"; > {
  ZEnable = true; ZFunc = LessEqual; ZWriteEnable = false; CullMode = None;
  VertexShader = compile vs_2_0 quadVertex(); PixelShader = compile ps_2_0 tint(); } }
)";

// A scene effect drawn after a depth-only fill sees the far depth all over the target, whether it
// comes before the scene's layers or after them, and whatever those layers drew.
TEST_F(EffectPixelTest, ASceneEffectSeesTheDepthFilledBeforeIt) {
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "before the layers" : "after the layers");
    scene_c overlay("overlay");
    overlay.enableDepthTest(true);
    camera_c* overlayCamera = overlay.addCamera(new camera_c("eye"));
    shader_c* tint = before ? overlay.addPreprocess(inlineShader("far.fx", FAR_TINT_QUAD))
                            : overlay.addPostprocess(inlineShader("far.fx", FAR_TINT_QUAD));
    ASSERT_TRUE(tint && tint->getTechniqueName());
    tint->setParameter("Tint", vec4_c(0.0f, 1.0f, 0.0f, 1.0f));
    // A small box of the overlay itself, away from the box of the scene below.
    const color_c white(1.0f, 1.0f, 1.0f);
    overlay.addObject(geom_object_c::createBox("corner", vec3_c(0.2f, 0.2f, 0.2f), &white))->setTranslation(vec3_c(1.5f, -1.5f, 5));

    renderer_->clearBuffers(color_c(0.2f, 0.4f, 0.6f), 1.0f, true, true, true);
    renderer_->beginRendering();
    scene_->render(camera_);
    renderer_->fillBuffers(color_c(0, 0, 0), 0.0f, false, true, false);
    overlay.render(overlayCamera);
    renderer_->endRendering();
    const std::vector<uint32_t> pixels = read();
    for (const int xy : {2, SIZE / 2, SIZE - 3})
      EXPECT_TRUE(near(at(pixels, xy, SIZE - 1 - xy), argb(255, 0, 255, 0))) << xy << " " << std::hex << at(pixels, xy, SIZE - 1 - xy);
  }
}

TEST_F(EffectPixelTest, AfterASceneEffectTheDeviceHasNoShaders) {
  std::unique_ptr<shader_c> fill(inlineShader("fill.fx", TINT_QUAD));
  ASSERT_TRUE(fill->getTechniqueName());
  fill->setParameter("Tint", vec4_c(0.0f, 1.0f, 0.0f, 1.0f));
  render_options_c options;
  for (const bool post : {false, true}) {
    SCOPED_TRACE(post ? "post" : "pre");
    renderer_->clearBuffers(color_c(0.2f, 0.4f, 0.6f), 1.0f, true, true, true);
    renderer_->beginRendering();
    if (post)
      renderer_->renderPostSceneEffect(fill.get(), camera_, scene_.get(), &options);
    else
      renderer_->renderPreSceneEffect(fill.get(), camera_, scene_.get(), &options);
    std::shared_ptr<d3d9::vertex_shader_c> vertexShader;
    std::shared_ptr<d3d9::pixel_shader_c> pixelShader;
    ASSERT_EQ(renderer_->getDevice()->GetVertexShader(&vertexShader), OK);
    ASSERT_EQ(renderer_->getDevice()->GetPixelShader(&pixelShader), OK);
    renderer_->endRendering();
    EXPECT_TRUE(near(at(read(), 1, 1), argb(255, 0, 255, 0)));  // the effect did draw
    EXPECT_EQ(vertexShader, nullptr);
    EXPECT_EQ(pixelShader, nullptr);
  }
}

// The first pass draws Tint into its own target, the second copies that target to the frame.
const char* const TWO_PASSES = R"(
float4 Tint = {0, 0, 0, 1};
texture Scratch : RENDERCOLORTARGET < string format = "A8R8G8B8"; float2 viewportratio = {0.25, 0.25}; >;
sampler2D ScratchSampler = sampler_state { Texture = <Scratch>; MinFilter = Point; MagFilter = Point; };
struct quad_out { float4 position : POSITION; float2 uv : TEXCOORD0; };
quad_out quadVertex(float4 _p : POSITION, float2 _uv : TEXCOORD0) { quad_out o; o.position = _p; o.uv = _uv; return o; }
float4 tint() : COLOR { return Tint; }
float4 copy(float2 _uv : TEXCOORD0) : COLOR { return tex2D(ScratchSampler, _uv); }
technique TwoPasses {
  pass Fill < string layer = "fx"; string rendercolortarget = "Scratch"; > {
    ZEnable = false; CullMode = None; VertexShader = compile vs_2_0 quadVertex(); PixelShader = compile ps_2_0 tint(); }
  pass Show < string layer = "fx"; > {
    ZEnable = false; CullMode = None; VertexShader = compile vs_2_0 quadVertex(); PixelShader = compile ps_2_0 copy(); } }
)";

TEST_F(EffectPixelTest, PassWithItsOwnTargetFeedsTheNextPass) {
  shader_c* shader = scene_->addPostprocess(inlineShader("two.fx", TWO_PASSES));
  ASSERT_TRUE(shader && shader->getTechniqueName());
  shader->setParameter("Tint", vec4_c(1.0f, 0.0f, 1.0f, 1.0f));
  const std::vector<uint32_t> post = frame();
  for (const int xy : {1, SIZE / 2, SIZE - 2}) EXPECT_TRUE(near(at(post, xy, xy), argb(255, 255, 0, 255))) << xy;
}

// A ramp over the viewport: red and green grow with the quad's texture coordinates, one step of
// 8 levels per pixel in a 32-pixel viewport.
const char* const RAMP = R"(
struct quad_out { float4 position : POSITION; float2 uv : TEXCOORD0; };
quad_out quadVertex(float4 _p : POSITION, float2 _uv : TEXCOORD0) { quad_out o; o.position = _p; o.uv = _uv; return o; }
float4 ramp(float2 _uv : TEXCOORD0) : COLOR { return float4(_uv.x, _uv.y, 0.5, 1); }
technique Ramp { pass P < string layer = "fx"; > {
  ZEnable = false; CullMode = None; VertexShader = compile vs_2_0 quadVertex(); PixelShader = compile ps_2_0 ramp(); } }
)";

// Inverts a copy of the frame taken through the render-colour-target semantic, texel by texel.
const char* const INVERT_COPY = R"(
texture Frame : RENDERCOLORTARGET < string format = "A8R8G8B8"; float2 viewportratio = {1, 1}; >;
sampler2D FrameSampler = sampler_state { Texture = <Frame>; MinFilter = Point; MagFilter = Point; MipFilter = None; };
struct quad_out { float4 position : POSITION; float2 uv : TEXCOORD0; };
quad_out quadVertex(float4 _p : POSITION, float2 _uv : TEXCOORD0) { quad_out o; o.position = _p; o.uv = _uv; return o; }
float4 invert(float2 _uv : TEXCOORD0) : COLOR { float4 c = tex2D(FrameSampler, _uv); return float4(1 - c.rgb, 1); }
technique Invert { pass P < string layer = "fx"; > {
  ZEnable = false; CullMode = None; VertexShader = compile vs_2_0 quadVertex(); PixelShader = compile ps_2_0 invert(); } }
)";

TEST_F(EffectPixelTest, AnOffsetViewportIsCopiedAndDrawnBackTexelForTexel) {
  // A 32 x 32 viewport at (16, 8) of the 64 x 64 target: the copy takes exactly the viewport,
  // unfiltered, and the half-pixel shift of the quad lays every texel on its own pixel.
  const int vx = 16, vy = 8, vs = 32;
  renderer_->setViewportPixels(vx, vy, vs, vs, 1.0f);
  scene_->removeObject(box_);
  delete box_;
  box_ = nullptr;
  ASSERT_TRUE(scene_->addPostprocess(inlineShader("ramp.fx", RAMP))->getTechniqueName());
  const std::vector<uint32_t> ramp = frame();
  // The ramp steps by one pixel's worth of texture coordinate.
  EXPECT_TRUE(near(at(ramp, vx, vy), argb(255, 4, 4, 128), 2));
  EXPECT_TRUE(near(at(ramp, vx + vs - 1, vy + vs - 1), argb(255, 251, 251, 128), 2));

  ASSERT_TRUE(scene_->addPostprocess(inlineShader("invert.fx", INVERT_COPY))->getTechniqueName());
  const std::vector<uint32_t> inverted = frame();
  int wrong = 0;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x) {
      const bool inside = x >= vx && x < vx + vs && y >= vy && y < vy + vs;
      const uint32_t expected = inside ? (at(ramp, x, y) & 0xFF000000u) | (~at(ramp, x, y) & 0x00FFFFFFu) : at(ramp, x, y);
      if (!near(at(inverted, x, y), expected, 2)) {
        if (++wrong <= 4) ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << at(inverted, x, y) << " not " << expected;
      }
    }
  EXPECT_EQ(wrong, 0);
}

class TextPixelTest : public EffectPixelTest {
 protected:
  void SetUp() override {
    EffectPixelTest::SetUp();
    registerDejaVu();
  }
  void TearDown() override {
    EffectPixelTest::TearDown();
    clearRegisteredFonts();
  }
  std::vector<uint32_t> text(const font_res_c& _font, const wstring_c& _text, float _opacity,
                             texture_res_c* _background = nullptr) {
    renderer_->clearBuffers(color_c(0, 0, 0), 1.0f, true, true, true);
    renderer_->beginRendering();
    renderer_->drawText(_font, _text, X, Y, color_c(1, 1, 1), _opacity, _background);
    renderer_->endRendering();
    return read();
  }
  static constexpr int X = 10, Y = 12;
};

TEST_F(TextPixelTest, GlyphsLieInsideTheMeasuredBox) {
  const boost::shared_ptr<font_res_c> font = renderer_->getFont(font_source_c("DejaVu Sans", 12, false, false, false));
  ASSERT_TRUE(font && font->getInstance());
  const wstring_c word(u"Ag");
  int width = 0, height = 0;
  font->getInstance()->measureText(word, width, height);
  ASSERT_GT(width, 0);
  ASSERT_LT(X + width, SIZE);
  ASSERT_LT(Y + height, SIZE);

  const std::vector<uint32_t> pixels = text(*font, word, 1.0f);
  int inside = 0, outside = 0, left = 0, right = 0;
  for (int y = 0; y < SIZE; ++y) {
    for (int x = 0; x < SIZE; ++x) {
      if ((at(pixels, x, y) & 0xFFFFFF) == 0) continue;
      const bool in = x >= X && x < X + width && y >= Y && y < Y + height;
      (in ? inside : outside) += 1;
      (x < X + width / 2 ? left : right) += 1;
    }
  }
  EXPECT_EQ(0, outside);
  // Both glyphs are drawn, with grey coverage at their edges.
  EXPECT_GT(left, 10);
  EXPECT_GT(right, 10);

  // A red background modulates the white text; with opacity 0 nothing is drawn.
  const boost::shared_ptr<texture_res_c> red = renderer_->getTexture(solidSource(argb(255, 255, 0, 0)));
  const std::vector<uint32_t> tinted = text(*font, word, 1.0f, red.get());
  int redPixels = 0;
  for (uint32_t p : tinted) {
    EXPECT_EQ(0u, p & 0xFFFF) << std::hex << p;
    redPixels += (p & 0xFF0000) != 0;
  }
  EXPECT_EQ(inside, redPixels);
  for (uint32_t p : text(*font, word, 0.0f)) EXPECT_EQ(0u, p & 0xFFFFFF);
}

// Each glyph quad carries the background's whole texture in its second coordinate set, (0, 0) at
// its top-left corner and (1, 1) at its bottom-right; the alpha test drops coverage below 2/255.
TEST_F(TextPixelTest, GlyphQuadsSpanTheBackgroundCornerToCorner) {
  const boost::shared_ptr<font_res_c> font = renderer_->getFont(font_source_c("DejaVu Sans", 30, false, false, false));
  ASSERT_TRUE(font && font->getInstance());
  // Two 2 x 2 backgrounds: red left and green right; red top and green bottom.
  const uint32_t red = argb(255, 255, 0, 0), green = argb(255, 0, 255, 0);
  const auto twoByTwo = [&](const char* _name, uint32_t _a, uint32_t _b, uint32_t _c, uint32_t _d) {
    boost::shared_ptr<texture_image_c> image(new texture_image_c(2, 2, FORMAT_A8R8G8B8, false, false));
    uint32_t* texels = reinterpret_cast<uint32_t*>(image->getImage().getPixels());
    texels[0] = _a, texels[1] = _b, texels[2] = _c, texels[3] = _d;
    texture_source_c source(_name);
    source.setImage(image);
    return renderer_->getTexture(source);
  };
  const boost::shared_ptr<texture_res_c> across = twoByTwo("across", red, green, red, green);
  const boost::shared_ptr<texture_res_c> down = twoByTwo("down", red, red, green, green);
  for (int vertical = 0; vertical < 2; ++vertical) {
    SCOPED_TRACE(vertical ? "top to bottom" : "left to right");
    const std::vector<uint32_t> pixels = text(*font, wstring_c(u"M"), 1.0f, vertical ? down.get() : across.get());
    // The lit pixels' extent along the direction of the gradient.
    int first = SIZE, last = -1;
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x)
        if (at(pixels, x, y) & 0xFFFF00) {
          const int along = vertical ? y : x;
          first = std::min(first, along);
          last = std::max(last, along);
        }
    ASSERT_LT(first, last);
    const int third = (last - first) / 3;
    int redFirst = 0, greenFirst = 0, redLast = 0, greenLast = 0;
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) {
        const uint32_t p = at(pixels, x, y);
        const int r = int((p >> 16) & 0xFF), g = int((p >> 8) & 0xFF);
        const int along = vertical ? y : x;
        if (along <= first + third) (r > g ? redFirst : greenFirst) += r + g > 0;
        if (along >= last - third) (g > r ? greenLast : redLast) += r + g > 0;
      }
    EXPECT_GT(redFirst, 0);
    EXPECT_EQ(greenFirst, 0);
    EXPECT_GT(greenLast, 0);
    EXPECT_EQ(redLast, 0);
  }
  // Without a background the device draws what the font draws into an image: every glyph quad
  // maps its atlas cell onto the screen pixel for pixel.
  {
    const std::vector<uint32_t> pixels = text(*font, wstring_c(u"Mg"), 1.0f);
    image_c image(SIZE, SIZE, FORMAT_A8R8G8B8);
    image.fill(bgra_c(0, 0, 0, 0));
    font->getInstance()->drawText(u"Mg", X, Y, 0xffffffff, image);
    int differing = 0, inked = 0;
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x) {
        const int expected = image.getPixels()[y * image.getRowSize() + 4 * x + 2];
        const int drawn = int((at(pixels, x, y) >> 16) & 0xFF);
        inked += expected > 0;
        differing += std::abs(expected - drawn) > 3 && expected >= 3;
      }
    EXPECT_GT(inked, 50);
    EXPECT_EQ(differing, 0);
  }

  // The glyph states: alpha test at 2 of 255, GREATEREQUAL.
  renderer_->beginRendering();
  renderer_->drawText(*font, wstring_c(u"M"), X, Y, color_c(1, 1, 1), 1.0f, nullptr);
  uint32_t reference = 0, function = 0;
  EXPECT_EQ(d3d9::OK, renderer_->getDevice()->GetRenderState(d3d9::RS_ALPHAREF, &reference));
  EXPECT_EQ(d3d9::OK, renderer_->getDevice()->GetRenderState(d3d9::RS_ALPHAFUNC, &function));
  renderer_->endRendering();
  EXPECT_EQ(reference, 2u);
  EXPECT_EQ(function, uint32_t(d3d9::CMP_GREATEREQUAL));
}

TEST_F(TextPixelTest, BlankTextDrawsNothing) {
  const boost::shared_ptr<font_res_c> font = renderer_->getFont(font_source_c("DejaVu Sans", 12, false, false, false));
  ASSERT_TRUE(font && font->getInstance());
  for (const char16_t* blank : {u"", u"   "})
    for (uint32_t p : text(*font, wstring_c(blank), 1.0f)) EXPECT_EQ(0u, p & 0xFFFFFF);
}

// A tall text is laid out only as far down as the screen shows it: of 1000 lines of "H" drawn from
// y = 12 into the 64 pixels of the viewport, in lines of 19 pixels, lines 0 to 2 start above 64
// (line 2 at 50) and are laid out, line 3 (at 69) and the rest are not. The "H" of line 2, from
// 15 below its top (its ascender) less its 12 pixels of height, 53, shows down to the last row.
TEST_F(TextPixelTest, TextPastTheBottomOfTheScreenIsNotLaidOut) {
  const boost::shared_ptr<font_res_c> font = renderer_->getFont(font_source_c("DejaVu Sans", 12, false, false, false));
  ASSERT_TRUE(font && font->getInstance());
  const font_face_c& face = *font->getInstance()->getFace();
  std::u16string column;
  for (int i = 0; i < 1000; ++i) column += u"H\n";
  const std::vector<uint32_t> pixels = text(*font, wstring_c(column), 1.0f);
  ASSERT_EQ(19, face.getLineHeight());
  ASSERT_EQ(15, face.getAscender());
  EXPECT_EQ(3u, face.getLinesLaidOut());
  int lowest = -1;
  for (int y = 0; y < SIZE; ++y)
    for (int x = 0; x < SIZE; ++x)
      if ((at(pixels, x, y) & 0xFF0000) != 0) lowest = y;
  EXPECT_EQ(SIZE - 1, lowest);
}

// One channel of the terrain pixel shader: the top map fades to its own alpha where the base
// map's alpha is low, the three projections add with the vertex weights _w (bytes of the vertex
// colour), and the base map modulates the sum.
float terrainChannel(const uint32_t (&_t)[4], const float (&_w)[3], int _shift) {
  auto channel = [&](uint32_t _texel) { return float((_texel >> _shift) & 0xFF) / 255.0f; };
  auto alpha = [](uint32_t _texel) { return float(_texel >> 24) / 255.0f; };
  const float top = alpha(_t[0]) * channel(_t[1]) + (1.0f - alpha(_t[0])) * alpha(_t[1]);
  const float blend = std::min(channel(_t[2]) * _w[0] + top * _w[1] + channel(_t[3]) * _w[2], 1.0f);
  return channel(_t[0]) * blend;
}

TEST_F(EffectPixelTest, TerrainPixelShaderFollowsItsBlendFormula) {
  scene_->removeObject(box_);
  delete box_;
  box_ = nullptr;
  // Flat ground: the unit normal (0, 1, 0) gives the vertex weights (0, 1, 0), so only the top
  // projection, faded by the base map's alpha, reaches the base map.
  terrain_c* ground = static_cast<terrain_c*>(scene_->addObject(new terrain_c("ground")));
  image_c heights(65, 65, FORMAT_L8);
  std::fill(heights.getPixels(), heights.getPixels() + heights.getDataSize(), uint8_t(0));
  ground->setHeightField(height_field_c(aa_box_c(vec3_c(-64, 0, -64), vec3_c(64, 20, 64)), heights));
  ground->enableLighting(false);
  const uint32_t texels[4] = {argb(160, 255, 200, 128), argb(96, 128, 64, 32), argb(255, 160, 64, 16),
                              argb(255, 16, 0, 48)};
  for (int slot = 0; slot < 4; ++slot) ground->setColorMap(slot, new still_map_c(solidSource(texels[slot])), 16);
  ASSERT_EQ(4, ground->countColorMaps());
  camera_->setTranslation(vec3_c(0, 20, 0));
  camera_->setRotation(hpb_c(0, 1.5707964f, 0));

  const float w[3] = {0.0f, 1.0f, 0.0f};
  uint32_t expected = 0xFF000000u;
  for (int shift : {16, 8, 0}) expected |= uint32_t(terrainChannel(texels, w, shift) * 255.0f + 0.5f) << shift;
  const uint32_t pixel = at(frame(), SIZE / 2, SIZE / 2);
  EXPECT_TRUE(near(pixel, expected, 3)) << std::hex << pixel << " " << expected;
}

TEST_F(EffectPixelTest, StatesOfAnEffectDoNotReachLaterFrames) {
  // A far box behind the near one: only the depth test keeps it hidden, since the opaque layer
  // is drawn front to back.
  const color_c blue(0, 0, 1);
  geom_object_c* far = geom_object_c::createBox("far", vec3_c(8, 8, 0.5f), &blue);
  scene_->addObject(far);
  far->setTranslation(vec3_c(0, 0, 9));
  far->getModel(0)->getSurface(0)->setLuminosity(blue);
  boxSurface()->setLuminosity(color_c(1, 0.5f, 0));
  const std::vector<uint32_t> plain = frame();
  const uint32_t before = at(plain, SIZE / 2, SIZE / 2);
  int blueOnTheMiddleRow = 0;
  for (int x = 0; x < SIZE; ++x) blueOnTheMiddleRow += near(at(plain, x, SIZE / 2), argb(255, 0, 0, 255), 8);
  ASSERT_GT(blueOnTheMiddleRow, 4);
  ASSERT_TRUE(near(before, argb(255, 255, 128, 0), 8));
  // The post effect switches the depth test off in its pass.
  scene_->addPostprocess(inlineShader("shaders\\invert.fx", readShader("invert.fx")));
  frame();
  render_options_c options;
  options.flags &= ~render_options_c::POST_SCENE_EFFECTS;
  EXPECT_TRUE(near(at(frame(&options), SIZE / 2, SIZE / 2), before));
}

}  // namespace
