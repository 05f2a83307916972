// The engine's effect: semantics and binding, layers, self-made textures across a reset, pass
// targets, formats by name.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "render/d3d9/d3d_setup.h"
#include "render/d3d9/effect.h"
#include "render/render_layers.h"
#include "tests/platform/d3d9/device_fixture.h"
#include "tests/render/d3d9/fake_device.h"

namespace d3d9_test {
// The fixture declares its window as a static member, so the program needs this one definition.
// Being static, the window is shared by the tests of the fixture instead of being made for each.
std::unique_ptr<window_c> device_fixture_c::window;
}

namespace {
namespace effect_cases {

using namespace d3d9;
using namespace d3dx9;

// Stands in for the renderer behind an effect: it answers with fields a test can set and records
// what the effect asks for, so that a test can check both sides.
class fake_host_c : public d3d_effect_host_c {
public:
  renderer_c* getEffectRenderer() override { return nullptr; }
  // Read from the fields at each call, so a test can change the size between loading an effect and
  // resetting the device.
  void getEffectViewport(int& _x, int& _y, int& _width, int& _height) override {
    _x = 0;
    _y = 0;
    _width = viewportWidth;
    _height = viewportHeight;
  }
  // No file is read. The name asked for is recorded, and the texture is null while _keep still
  // gets an object of its own.
  std::shared_ptr<base_texture_c> getEffectTexture(const std::string& _file, std::shared_ptr<void>& _keep) override {
    requested.push_back(_file);
    _keep = std::make_shared<int>(0);
    return nullptr;
  }
  // Null unless a test sets it; effect_cache_test puts its own cache here.
  d3d_setup_c* getEffectStateCache() override { return cache; }
  // Counts effects in and out, so that 0 at the end shows that a destroyed effect has taken itself
  // off the host.
  void addEffect(d3d_effect_c*) override { ++effects; }
  void removeEffect(d3d_effect_c*) override { --effects; }
  int viewportWidth = 800, viewportHeight = 600, effects = 0;
  d3d_setup_c* cache = nullptr;
  std::vector<std::string> requested;
};

class effect_engine_test : public d3d9_test::device_fixture_c {
protected:
  // Compiles an effect from text. The name matters although no such file is opened: its folder is
  // put before the names of textures that the effect asks the host for.
  std::unique_ptr<d3d_effect_c> load(const std::string& _text, const char* _name = "shaders\\test.fx") {
    shader_source_c source(_name);
    source.setText(boost::make_shared<std::string>(_text));
    std::unique_ptr<d3d_effect_c> effect(new d3d_effect_c(host, source));
    std::string errors;
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
    // After a failed load the test goes on with the effect as it is.
    EXPECT_TRUE(effect->load(device.get(), source, false, false, false, errors)) << errors;
    return effect;
  }
  std::shared_ptr<fake_host_c> host = std::make_shared<fake_host_c>();
};

mat4x4_c translation(float _x, float _y, float _z) {
  mat4x4_c m;
  m.setIdentity();
  m.x = _x;
  m.y = _y;
  m.z = _z;
  return m;
}

// Copies the 16 floats as they lie in memory, without transposing, so both types must keep their
// elements in the same order.
matrix_c toDevice(const mat4x4_c& _m) {
  matrix_c r;
  std::memcpy(&r.m[0][0], _m.data(), sizeof r.m);
  return r;
}

// Compares bytes, so 0 and -0 count as different. That suits values passed through or computed the
// same way on both sides; nearMatrix is for those that went through different arithmetic.
bool sameMatrix(const matrix_c& _a, const matrix_c& _b) { return std::memcmp(&_a, &_b, sizeof _a) == 0; }

// Covers the cases of matching: semantics in mixed case, the same semantic twice, an array, an
// unknown semantic and a parameter with none. The shaders read every parameter but the two
// textures.
const char* const bindingEffect = R"(
float4x4 A : WorldViewProjection;
float4x4 B : worldVIEWprojection;
float4x4 Bones[30] : WORLD;
texture First : DIFFUSE;
texture Second : Diffuse;
float FogEnd : FOGEND;
float FogStart : FOGSTART;
float Standards : STANDARDSGLOBAL;
float4 Material : MaterialDiffuse;
float Ignored : NOSUCHTHING;
float Unbound;
float4 vs(float4 p : POSITION) : POSITION { return mul(p, A) + mul(p, B) + mul(p, Bones[1]); }
float4 ps() : COLOR { return FogEnd + FogStart + Standards + Material + Ignored + Unbound; }
technique T { pass P { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)";

// The effect keeps one entry per parameter with a known semantic, in the order of declaration.
// Eleven are declared and nine recorded; Ignored and Unbound leave no entry.
TEST_F(effect_engine_test, RecordsEveryMatchingSemanticOnce) {
  auto effect = load(bindingEffect);
  std::vector<std::pair<int, int>> found;
  for (const effect_parameter_c& p : effect->getParameters()) found.push_back({p.id, int(p.kind)});
  // The id alone does not say what is bound: 36 stands for the two diffuse textures and for the
  // material's diffuse colour, told apart by the kind.
  std::vector<std::pair<int, int>> expected = {{20, PARAMETER_MATRIX}, {20, PARAMETER_MATRIX},  {0, PARAMETER_MATRIX},
                                               {36, PARAMETER_TEXTURE}, {36, PARAMETER_TEXTURE}, {74, PARAMETER_SCALAR},
                                               {73, PARAMETER_SCALAR}, {61, PARAMETER_SCALAR}, {36, PARAMETER_VECTOR}};
  ASSERT_EQ(expected, found);
  // An array is one entry with its element count, not thirty entries.
  EXPECT_EQ(30, effect->getParameters()[2].elements);
  EXPECT_EQ(1, host->effects);
  // Destroying the effect must take it off the host.
  effect.reset();
  EXPECT_EQ(0, host->effects);
}

// Fills in the values of one draw, binds them and reads them back from the underlying effect by
// parameter name.
TEST_F(effect_engine_test, BindsTheValuesOfADraw) {
  auto effect = load(bindingEffect);
  effect_bind_c v;
  v.world = translation(1, 2, 3);
  v.viewProjection = translation(10, 0, 0);
  v.palette = {translation(0, 0, 0), translation(5, 0, 0), translation(6, 0, 0)};  // entry 0 is not used
  v.hasFog = true;
  // The end lies before the start on purpose; the value bound for FogEnd is expected to be raised
  // to the start, 100.
  v.fogStart = 100;
  v.fogEnd = 50;
  v.diffusion = vec3_c(0.25f, 0.5f, 0.75f);
  v.opacity = 0.5f;
  std::shared_ptr<texture_c> map0, map1;
  device->CreateTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &map0);
  device->CreateTexture(1, 1, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &map1);
  // Textures with the same semantic take the colour maps in turn: First gets map 0 and Second map
  // 1.
  v.colorMaps[0] = map0;
  v.colorMaps[1] = map1;
  v.colorMapHasTexture[0] = v.colorMapHasTexture[1] = true;
  // Returns how many passes belong to the layer. The one pass here names no layer and so counts as
  // opaque. Each bind in these tests is followed by end().
  EXPECT_EQ(1, effect->bindParameters(RENDER_LAYER_OPAQUE, v));
  effect->end();
  // The parameters keep their values after end(), so they can be read back here.
  effect_c& fx = *effect->getEffect();

  matrix_c m;
  // The world comes first in the product, as the effect must multiply it; the other order would
  // give a different matrix for most inputs.
  const matrix_c wvp = toDevice(v.world * v.viewProjection);
  fx.GetMatrix(fx.GetParameterByName(noHandle, "A"), &m);
  EXPECT_TRUE(sameMatrix(wvp, m));
  fx.GetMatrix(fx.GetParameterByName(noHandle, "B"), &m);
  EXPECT_TRUE(sameMatrix(wvp, m));

  // The bone palette: world first, then entries 1 and 2, then world where the palette ends.
  matrix_c bones[30];
  ASSERT_EQ(OK, fx.GetMatrixArray(fx.GetParameterByName(noHandle, "Bones"), bones, 30));
  EXPECT_TRUE(sameMatrix(toDevice(v.world), bones[0]));
  EXPECT_TRUE(sameMatrix(toDevice(v.palette[1]), bones[1]));
  EXPECT_TRUE(sameMatrix(toDevice(v.palette[2]), bones[2]));
  EXPECT_TRUE(sameMatrix(toDevice(v.world), bones[3]));
  EXPECT_TRUE(sameMatrix(toDevice(v.world), bones[29]));

  std::shared_ptr<base_texture_c> t;
  fx.GetTexture(fx.GetParameterByName(noHandle, "First"), &t);
  EXPECT_EQ(map0, t);
  fx.GetTexture(fx.GetParameterByName(noHandle, "Second"), &t);
  EXPECT_EQ(map1, t);

  float f = 0;
  fx.GetFloat(fx.GetParameterByName(noHandle, "FogEnd"), &f);
  EXPECT_EQ(100.0f, f);
  fx.GetFloat(fx.GetParameterByName(noHandle, "FogStart"), &f);
  EXPECT_EQ(100.0f, f);
  fx.GetFloat(fx.GetParameterByName(noHandle, "Standards"), &f);
  EXPECT_EQ(0.8f, f);
  // The diffuse colour fills the first three components and the opacity the fourth, which makes
  // one vector out of two values of the draw.
  float material[4];
  fx.GetVector(fx.GetParameterByName(noHandle, "Material"), material);
  EXPECT_EQ(0.5f, material[3]);
  EXPECT_EQ(0.75f, material[2]);
}

TEST_F(effect_engine_test, PassesCountForTheirLayer) {
  auto effect = load(R"(
float4 ps() : COLOR { return 1; }
technique T {
  pass Body { PixelShader = compile ps_2_0 ps(); }
  pass Glass < string layer = "TRANSPARENT"; > { PixelShader = compile ps_2_0 ps(); }
  pass Odd < string layer = "nowhere"; > { PixelShader = compile ps_2_0 ps(); }
}
)");
  // A pass without a layer annotation, and one with an unknown name, both fall back to the opaque
  // layer, 3; only Glass gets the transparent one, 7.
  EXPECT_EQ((std::vector<int32_t>{3, 7, 3}), effect->getPassLayers());
  EXPECT_TRUE(effect->hasLayer(RENDER_LAYER_TRANSPARENT));
  EXPECT_FALSE(effect->hasLayer(RENDER_LAYER_FX));
  effect_bind_c v;
  const struct {
    // Layer -1 takes the passes of every layer, hence 3. A layer without passes gives 0, and end()
    // is called after it all the same.
    int layer, passes;
  } cases[] = {{RENDER_LAYER_TRANSPARENT, 1}, {RENDER_LAYER_OPAQUE, 2}, {RENDER_LAYER_FX, 0}, {-1, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.passes, effect->bindParameters(c.layer, v)) << c.layer;
    effect->end();
  }
  EXPECT_STREQ("T", effect->getTechniqueName());
}

// Follows textures made by the effect itself through a lost device. Render targets go away and
// come back in the new size, while managed textures stay as they are.
TEST_F(effect_engine_test, ViewportSizedTargetsAreMadeAgainAfterAReset) {
  auto effect = load(R"(
texture Target : RENDERCOLORTARGET < string format = "a8r8g8b8"; float2 viewportratio = {0.5, 0.5}; >;
texture Plain < string format = "A8R8G8B8"; float2 viewportratio = {0.5, 0.5}; >;
texture Unknown < string format = "NOT_A_FORMAT"; int width = 4; int height = 4; >;
texture Loaded < string ResourceName = "maps/water.dds"; >;
float4 ps() : COLOR { return 1; }
technique T { pass P < string rendercolortarget = "Target"; > { PixelShader = compile ps_2_0 ps(); } }
)");
  // Held by reference, so the checks after the reset see the effect's current resources and not a
  // copy from before.
  const auto& r = effect->getResources();
  // Four textures are declared but only three are the effect's own; Loaded names a file and is
  // asked of the host instead.
  ASSERT_EQ(3u, r.size());
  // Reads the size of the top level. The cast and the call do not check for null, so it is only
  // used on resources known to have a texture.
  auto size = [](const effect_resource_c& _r) {
    surface_desc_c d{};
    std::static_pointer_cast<texture_c>(_r.texture)->GetLevelDesc(0, &d);
    return std::make_pair(d.Width, d.Height);
  };
  ASSERT_TRUE(r[0].texture);
  EXPECT_TRUE(r[0].renderTarget);
  // The ratio 0.5 of the 800 x 600 viewport gives 400 x 300.
  EXPECT_EQ(std::make_pair(400u, 300u), size(r[0]));
  // Without the render target semantic the texture goes into the managed pool, which Direct3D 9
  // keeps across a reset.
  EXPECT_EQ(POOL_MANAGED, r[1].texture->getPool());
  EXPECT_EQ(std::make_pair(400u, 300u), size(r[1]));
  EXPECT_FALSE(r[2].texture);  // unknown format: creation fails
  // The pass names its target in an annotation; the surface it finds must be that of the resource
  // itself.
  EXPECT_EQ(r[0].surfaces[0], effect->getPassTarget(0));
  // The file is looked for beside the effect: the folder of shaders\test.fx is put in front, and
  // the slash becomes a backslash.
  EXPECT_EQ((std::vector<std::string>{"shaders\\maps\\water.dds"}), host->requested);

  // Direct3D 9 refuses to reset a device while default-pool resources such as render targets are
  // held, so the texture and the pass's hold on its surface must both go here.
  effect->onLostDevice();
  EXPECT_FALSE(r[0].texture);
  EXPECT_FALSE(effect->getPassTarget(0));
  // Changed between loss and reset, so that only a target measured anew can have the right size:
  // half of 1024 x 768 is 512 x 384.
  host->viewportWidth = 1024;
  host->viewportHeight = 768;
  EXPECT_TRUE(effect->onResetDevice());
  ASSERT_TRUE(r[0].texture);
  EXPECT_EQ(std::make_pair(512u, 384u), size(r[0]));
  // The managed texture keeps its old size, although its ratio would now give 512 x 384.
  EXPECT_EQ(std::make_pair(400u, 300u), size(r[1]));
}

TEST_F(effect_engine_test, PassWithATargetDrawsIntoItsTexture) {
  // Set before loading, because the target is measured when it is made: a quarter of 64 is 16.
  host->viewportWidth = 64;
  host->viewportHeight = 64;
  auto effect = load(R"(
texture Target : RENDERCOLORTARGET < string format = "A8R8G8B8"; float2 viewportratio = {0.25, 0.25}; >;
float4 Colour : DIFFUSE;
struct vs_out { float4 position : POSITION; };
vs_out vs(float4 p : POSITION) { vs_out o; o.position = p; return o; }
float4 ps() : COLOR { return Colour; }
technique T { pass P < string rendercolortarget = "Target"; > { CullMode = None; ZEnable = false;
  VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)");
  std::shared_ptr<surface_c> target = effect->getPassTarget(0);
  ASSERT_TRUE(target);
  std::shared_ptr<surface_c> back;
  // Kept so that the device gets its usual target back after the draw.
  device->GetRenderTarget(0, &back);
  effect_bind_c v;
  // Colour becomes (0, 1, 0, 1): green from the diffusion and full alpha from the opacity, which
  // the pixel shader writes out unchanged.
  v.diffusion = vec3_c(0, 1, 0);
  v.opacity = 1;
  ASSERT_EQ(1, effect->bindParameters(-1, v));
  // The test sets the target and a viewport covering it by hand, before it begins the pass.
  device->SetRenderTarget(0, target);
  viewport_c viewport{0, 0, 16, 16, 0, 1};
  device->SetViewport(&viewport);
  ASSERT_TRUE(effect->beginPass(-1, 0));
  // The vertex shader passes positions through, so these corners are already in clip space and
  // cover the whole target, at a depth within 0 to 1.
  struct { float x, y, z; } quad[4] = {{-1, 1, 0.5f}, {1, 1, 0.5f}, {-1, -1, 0.5f}, {1, -1, 0.5f}};
  device->SetFVF(FVF_XYZ);
  ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, quad, sizeof quad[0]));
  effect->endPass();
  effect->end();
  // Put back before the pixels are read, so that the target is no longer bound while its surface
  // is read.
  device->SetRenderTarget(0, back);
  auto pixels = readSurface(target);
  ASSERT_EQ(16u * 16u, pixels.size());
  // The first and the last pixel lie in opposite corners, one in each triangle of the strip, so
  // both triangles must have been drawn.
  EXPECT_EQ(d3d9_test::argb(255, 0, 255, 0), pixels[0]);
  EXPECT_EQ(d3d9_test::argb(255, 0, 255, 0), pixels[16 * 16 - 1]);
}

TEST_F(effect_engine_test, LoadFailsWithoutTextOrValidTechnique) {
  // An empty text, and one whose only technique asks for pixel shader 3.0; loading must fail for
  // both.
  const char* const texts[] = {"", "float4 ps() : COLOR { return 1; }\ntechnique T { pass P { PixelShader = compile ps_3_0 ps(); } }\n"};
  for (const char* text : texts) {
    shader_source_c source("bad.fx");
    source.setText(boost::make_shared<std::string>(text));
    d3d_effect_c effect(host, source);
    // Starts with old text to show that a load replaces the errors instead of adding to them.
    std::string errors = "earlier";
    EXPECT_FALSE(effect.load(device.get(), source, false, false, false, errors)) << text;
    // After a failed load there is neither an effect nor a technique name, so a caller can tell
    // the state from either.
    EXPECT_FALSE(effect.getEffect());
    EXPECT_EQ(nullptr, effect.getTechniqueName());
    EXPECT_EQ(std::string::npos, errors.find("earlier"));
  }
}

// The effect draws on the device; the state cache in front of it records what it sends to a
// stand-in device, so that what the effect made it forget shows as calls.
class effect_cache_test : public effect_engine_test {
protected:
  void SetUp() override {
    effect_engine_test::SetUp();
    // If this fails, gtest skips the test body, so no test runs on a cache that was not set up.
    ASSERT_TRUE(cache.setup(0, DEVTYPE_HAL, adapter, &recorder, 2, d3d9_fake::handle<surface_c>(1), d3d9_fake::handle<surface_c>(2),
                            640, 480));
    // Set before a test loads its effect, so the loading already goes past the cache.
    host->cache = &cache;
  }
  // The defaults sent again through the cache, with the calls that reached the recorder.
  std::map<std::string, int> resetCalls() {
    // Drops the earlier calls, so the counts belong to this round alone. As the cache holds back
    // what it knows to be set, a second round with nothing in between counts no calls.
    recorder.clear();
    cache.resetDefaults(d3d9_fake::handle<surface_c>(1), d3d9_fake::handle<surface_c>(2), 640, 480);
    const vertex_format_c lit(1, 0, 1, 0, 1);
    cache.setVertexFormat(0, &lit, nullptr, false);
    return recorder.calls;
  }
  // Declared before the cache, which is given its address: members are destroyed in reverse order,
  // so the cache goes first.
  d3d9_fake::recording_device_c recorder;
  d3d9_fake::table_adapter_c adapter;
  d3d_setup_c cache;
};

// The pass writes states straight to the device, past the cache. The cache must forget exactly
// those, or it would hold back a later call believing the old value still in place.
TEST_F(effect_cache_test, WhatAPassWritesIsSentAgainThroughTheCache) {
  auto effect = load(R"(
texture Map;
sampler Sampled = sampler_state { Texture = <Map>; MinFilter = Linear; };
float4 vs(float4 p : POSITION) : POSITION { return p; }
float4 ps() : COLOR { return tex2D(Sampled, float2(0.5, 0.5)); }
technique T { pass P { AlphaBlendEnable = true; SrcBlend = One; Texture[2] = <Map>; MagFilter[3] = Linear;
  VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)");
  // Loading writes nothing to the device: everything is still cached.
  resetCalls();
  // The round before brought the cache up to date, so any call here would be one that it had
  // forgotten without cause.
  EXPECT_EQ((std::map<std::string, int>{}), resetCalls());

  effect_bind_c v;
  ASSERT_EQ(1, effect->bindParameters(-1, v));
  ASSERT_TRUE(effect->beginPass(-1, 0));
  effect->endPass();
  effect->end();
  std::map<std::string, int> calls = resetCalls();
  // The two blend states, the filters of sampler 0 (the pixel shader's) and 3, stages 0 and 2,
  // both shaders; not the vertex format, streams or targets.
  EXPECT_EQ((std::vector<uint32_t>{0}), recorder.renderStateHistory[RS_ALPHABLENDENABLE]);
  // The pass wrote One, which is also the default sent again: a state is forgotten because it was
  // written, whether or not its value differs.
  EXPECT_EQ((std::vector<uint32_t>{BLEND_ONE}), recorder.renderStateHistory[RS_SRCBLEND]);
  // Exact counts, so forgetting too much fails as well as forgetting too little. The sampler calls
  // are MinFilter of sampler 0 and MagFilter of sampler 3.
  EXPECT_EQ((std::map<std::string, int>{{"SetRenderState", 2}, {"SetSamplerState", 2}, {"SetTexture", 2}, {"SetVertexShader", 1},
                                        {"SetPixelShader", 1}}),
            calls);

  // An effect whose renderer has gone reaches no cache.
  effect->detachRenderer();
  effect->bindParameters(-1, v);
  effect->beginPass(-1, 0);
  effect->endPass();
  effect->end();
  resetCalls();
  EXPECT_EQ((std::map<std::string, int>{}), resetCalls());
}

TEST_F(effect_cache_test, ATextureFillIsForgottenByTheCache) {
  // Brings the cache up to date before loading, so that the calls counted later come from the load
  // alone.
  resetCalls();
  auto effect = load(R"(
texture Ramp < string function = "ramp"; string format = "A8R8G8B8"; int width = 4; int height = 4; >;
float4 ramp(float2 uv : POSITION) : COLOR { return float4(uv, 0, 1); }
float4 ps() : COLOR { return 1; }
technique T { pass P { PixelShader = compile ps_2_0 ps(); } }
)");
  // Ramp is filled by its shader function during loading. Without the texture there would have
  // been no fill, and the counts below would say nothing.
  ASSERT_TRUE(effect->getResources().at(0).texture);
  std::map<std::string, int> calls = resetCalls();
  // Targets, viewport, shaders, vertex format, streams and every render state; not samplers,
  // textures and the fixed-function records, which a fill leaves alone.
  EXPECT_EQ(1u, recorder.renderStateHistory[RS_ZENABLE].size());
  EXPECT_EQ(1u, recorder.renderStateHistory[RS_TEXTUREFACTOR].size());
  // The two histories above stand for the render states; their total is left out of the comparison
  // so that it is not tied to the number of defaults.
  calls.erase("SetRenderState");
  EXPECT_EQ((std::map<std::string, int>{{"SetRenderTarget", 1}, {"SetDepthStencilSurface", 1}, {"SetViewport", 1},
                                        {"SetVertexShader", 1}, {"SetPixelShader", 1}, {"SetStreamSource", 2}, {"SetIndices", 1},
                                        {"SetVertexDeclaration", 1}}),
            calls);
}

// Names match whatever their case, but without the D3DFMT_ prefix. An unknown or empty name gives
// FMT_UNKNOWN, the same answer as for "UNKNOWN" itself.
TEST(effect_tables_test, FormatsByName) {
  const struct {
    const char* name;
    uint32_t format;
  } cases[] = {{"A8R8G8B8", FMT_A8R8G8B8}, {"a8r8g8b8", FMT_A8R8G8B8}, {"dxt5", FMT_DXT5}, {"D24S8", FMT_D24S8},
               {"UYVY", makeFourCC('U', 'Y', 'V', 'Y')}, {"CXV8U8", 117}, {"L8", FMT_L8}, {"A4L4", FMT_A4L4},
               {"UNKNOWN", FMT_UNKNOWN}, {"D3DFMT_A8R8G8B8", FMT_UNKNOWN}, {"", FMT_UNKNOWN}};
  for (const auto& c : cases) EXPECT_EQ(c.format, uint32_t(formatFromName(c.name))) << c.name;
}

// A semantic matches only when the parameter's class and type suit it as well as its name;
// otherwise the list is empty and nothing is bound.
TEST(effect_tables_test, SemanticsMatchByNameAndClass) {
  using list = std::vector<semantic_match_c>;
  EXPECT_EQ((list{{23, PARAMETER_MATRIX}}), matchSemantic("WorldViewProjectionInverseTranspose", PC_MATRIX_ROWS, PT_FLOAT));
  // The name is known, but a vector cannot take a matrix.
  EXPECT_EQ((list{}), matchSemantic("WorldViewProjection", PC_VECTOR, PT_FLOAT));
  EXPECT_EQ((list{{36, PARAMETER_TEXTURE}}), matchSemantic("diffuse", PC_OBJECT, PT_TEXTURE2D));
  EXPECT_EQ((list{}), matchSemantic("materialdiffuse", PC_OBJECT, PT_TEXTURE));
  // A 2D texture is accepted for this semantic and a 1D one is not, so being a texture is not
  // enough.
  EXPECT_EQ((list{}), matchSemantic("diffuse", PC_OBJECT, PT_TEXTURE1D));
  EXPECT_EQ((list{{38, PARAMETER_SCALAR}}), matchSemantic("MaterialPower", PC_SCALAR, PT_FLOAT));
  // The two radius semantics differ: the bounding sphere's takes a vector, the mesh's does not.
  EXPECT_EQ((list{{68, PARAMETER_VECTOR}}), matchSemantic("boundingsphereradius", PC_VECTOR, PT_FLOAT));
  EXPECT_EQ((list{}), matchSemantic("meshradius", PC_VECTOR, PT_FLOAT));
  EXPECT_EQ(RENDER_LAYER_TRANSPARENT, effectLayerFromName("Transparent"));
  // An unknown layer name gives the opaque layer, which is why the pass marked "nowhere" above
  // counts as opaque.
  EXPECT_EQ(RENDER_LAYER_OPAQUE, effectLayerFromName("glass"));
}

// The six products of the matrix semantics and their four forms, by name, with the ids they
// bind as: bases in the order world, view, projection, world x view, view x projection,
// world x view x projection; forms plain, transposed, inverted, inverted then transposed.
const char* const matrixSemanticEffect = R"(
float4x4 M0 : World;                 float4x4 M1 : WorldTranspose;
float4x4 M2 : WorldInverse;          float4x4 M3 : WorldInverseTranspose;
float4x4 M4 : View;                  float4x4 M5 : ViewTranspose;
float4x4 M6 : ViewInverse;           float4x4 M7 : ViewInverseTranspose;
float4x4 M8 : Projection;            float4x4 M9 : ProjectionTranspose;
float4x4 M10 : ProjectionInverse;    float4x4 M11 : ProjectionInverseTranspose;
float4x4 M12 : WorldView;            float4x4 M13 : WorldViewTranspose;
float4x4 M14 : WorldViewInverse;     float4x4 M15 : WorldViewInverseTranspose;
float4x4 M16 : ViewProjection;       float4x4 M17 : ViewProjectionTranspose;
float4x4 M18 : ViewProjectionInverse; float4x4 M19 : ViewProjectionInverseTranspose;
float4x4 M20 : WorldViewProjection;  float4x4 M21 : WorldViewProjectionTranspose;
float4x4 M22 : WorldViewProjectionInverse; float4x4 M23 : WorldViewProjectionInverseTranspose;
float4 vs(float4 p : POSITION) : POSITION {
  return mul(p, M0) + mul(p, M1) + mul(p, M2) + mul(p, M3) + mul(p, M4) + mul(p, M5) + mul(p, M6) + mul(p, M7) +
         mul(p, M8) + mul(p, M9) + mul(p, M10) + mul(p, M11) + mul(p, M12) + mul(p, M13) + mul(p, M14) +
         mul(p, M15) + mul(p, M16) + mul(p, M17) + mul(p, M18) + mul(p, M19) + mul(p, M20) + mul(p, M21) +
         mul(p, M22) + mul(p, M23);
}
float4 ps() : COLOR { return 1; }
technique T { pass P { VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)";

// Element r * 4 + c moves to c * 4 + r, so index 1 goes to index 4. The result is a new matrix, as
// writing in place would overwrite elements still to be read.
mat4x4_c transposed(const mat4x4_c& _m) {
  mat4x4_c t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.data()[c * 4 + r] = _m.data()[r * 4 + c];
  return t;
}

mat4x4_c inverted(const mat4x4_c& _m) {
  mat4x4_c i;
  i.setInverse(_m);
  return i;
}

// The margin is 0.0001 for expected values up to 1 and grows with larger ones: an expected 20 may
// be off by 0.002. Inverses worked out along different paths need this, as they differ in
// rounding.
bool nearMatrix(const mat4x4_c& _expected, const matrix_c& _actual) {
  for (int e = 0; e < 16; ++e) {
    const float x = _expected.data()[e], y = (&_actual.m[0][0])[e];
    if (std::fabs(x - y) > 1e-4f * std::max(1.0f, std::fabs(x))) return false;
  }
  return true;
}

TEST_F(effect_engine_test, MatrixSemanticsByBaseAndForm) {
  // Three unrelated matrices, none symmetric and none its own inverse.
  const mat4x4_c world(2, 0.5f, 0, 0, -0.25f, 1, 0.75f, 0, 0, -0.5f, 3, 0, 4, -2, 1, 1);
  const mat4x4_c view(0, 0.8f, -0.6f, 0, 1, 0, 0, 0, 0, -0.6f, -0.8f, 0, -3, 5, 7, 1);
  const mat4x4_c projection(1.5f, 0, 0, 0, 0, 2, 0, 0, 0.25f, -0.125f, 1.01f, 1, 0, 0, -0.101f, 0);
  // In the order of the semantics in the effect, since the place in this array gives the id.
  const mat4x4_c bases[6] = {world, view, projection, world * view, view * projection, world * (view * projection)};

  const char* const names[] = {"World", "WorldTranspose", "WorldInverse", "WorldInverseTranspose"};
  using list = std::vector<semantic_match_c>;
  // Matrices declared by rows and by columns both match; the class does not change the id.
  EXPECT_EQ((list{{0, PARAMETER_MATRIX}}), matchSemantic(names[0], PC_MATRIX_ROWS, PT_FLOAT));
  EXPECT_EQ((list{{1, PARAMETER_MATRIX}}), matchSemantic(names[1], PC_MATRIX_COLUMNS, PT_FLOAT));
  EXPECT_EQ((list{{2, PARAMETER_MATRIX}}), matchSemantic(names[2], PC_MATRIX_ROWS, PT_FLOAT));
  EXPECT_EQ((list{{3, PARAMETER_MATRIX}}), matchSemantic(names[3], PC_MATRIX_ROWS, PT_FLOAT));

  auto effect = load(matrixSemanticEffect);
  // Stops here on a wrong count, because the next line indexes up to 23.
  ASSERT_EQ(24u, effect->getParameters().size());
  // The effect declares M0 to M23 in the order of their ids, so place, id and number in the name
  // must agree.
  for (int id = 0; id < 24; ++id) EXPECT_EQ(id, effect->getParameters()[size_t(id)].id) << "M" << id;

  effect_bind_c v;
  v.world = world;
  v.view = view;
  v.projection = projection;
  // The draw carries this product as a value of its own beside view and projection; the three have
  // to agree, or the expected matrices would not fit.
  v.viewProjection = view * projection;
  EXPECT_EQ(1, effect->bindParameters(RENDER_LAYER_OPAQUE, v));
  effect->end();
  effect_c& fx = *effect->getEffect();
  for (int b = 0; b < 6; ++b) {
    const mat4x4_c forms[4] = {bases[b], transposed(bases[b]), inverted(bases[b]), transposed(inverted(bases[b]))};
    for (int f = 0; f < 4; ++f) {
      // Four forms to each base: base 3 (world x view) in form 2 (inverted) is 14, and M14 is
      // declared as WorldViewInverse.
      const int id = b * 4 + f;
      matrix_c m;
      ASSERT_EQ(OK, fx.GetMatrix(fx.GetParameterByName(noHandle, ("M" + std::to_string(id)).c_str()), &m));
      EXPECT_TRUE(nearMatrix(forms[f], m)) << "M" << id;
    }
  }
}

}  // namespace effect_cases
}  // namespace
