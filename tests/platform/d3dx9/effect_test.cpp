// Effects drawn on the device: shaders, values, textures, pass states and their restore.
#include <cmath>

#include "tests/platform/d3dx9/effect_fixture.h"

namespace d3d9_test {
// The window is a static member of the fixture class, so the program needs exactly one definition
// of it outside the class. A second one in another linked test source would break the link.
std::unique_ptr<window_c> device_fixture_c::window;
}

namespace d3dx9_test {
namespace {

using effect_test = effect_fixture_c;

// Point filtering and clamping make each texel of a 2 x 2 map fill its own block of pixels with an
// unmixed colour, so the test can compare exact values. The #line directive sits directly after
// the opening of the raw string, which keeps line numbers in compiler messages equal to the lines
// of this text.
const char* const texturedEffect = R"(#line 1 "textured.fx"
float4x4 Wvp : WorldViewProjection;
texture Map : Diffuse;
sampler2D MapSampler = sampler_state { Texture = <Map>; MinFilter = Point; MagFilter = Point; MipFilter = None;
                                       AddressU = Clamp; AddressV = Clamp; };
struct vs_out { float4 position : POSITION; float2 uv : TEXCOORD0; };
vs_out vs(float4 p : POSITION, float2 uv : TEXCOORD0) { vs_out o; o.position = mul(p, Wvp); o.uv = uv; return o; }
float4 ps(vs_out i) : COLOR { return tex2D(MapSampler, i.uv); }
technique T { pass P { CullMode = None; VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)";

// Follows the full path by hand instead of through drawWith, because the vertices here span the
// whole clip range and the matrix has to do the scaling. A matrix that never reached the vertex
// shader would fill the whole target and colour the pixels outside 16..47.
TEST_F(effect_test, DrawsItsDiffuseTextureAtTheExpectedPixels) {
  auto effect = create(texturedEffect);
  ASSERT_TRUE(effect);
  const uint32_t red = argb(255, 255, 0, 0), green = argb(255, 0, 255, 0), blue = argb(255, 0, 0, 255), white = argb(255, 255, 255, 255);
  // Texels are given row by row: red and green on top, blue and white below.
  auto texture = makeTexture(2, 2, {red, green, blue, white});
  ASSERT_EQ(OK, effect->SetTexture(effect->GetParameterByName(noHandle, "Map"), texture));
  // Scaled by 0.5 on x and y: the quad from clip (-1, 1) to (1, -1) lands on pixels 16..47.
  matrix_c m = matrix_c::identity();
  m.m[0][0] = m.m[1][1] = 0.5f;
  // The effect text spells the semantic WorldViewProjection, so this lookup also relies on
  // semantics being matched without regard to case.
  ASSERT_EQ(OK, effect->SetMatrix(effect->GetParameterBySemantic(noHandle, "WORLDVIEWPROJECTION"), &m));
  clear(argb(255, 0, 0, 0));
  uint32_t passes = 0;
  ASSERT_EQ(OK, effect->Begin(&passes, FX_DONOTSAVESHADERSTATE));
  ASSERT_EQ(1u, passes);
  ASSERT_EQ(OK, effect->BeginPass(0));
  // Strip order is top left, top right, bottom left, bottom right. Clip y points up while the
  // texture's v runs down, so y = 1 goes with v = 0.
  textured_vertex_c v[4] = {{-1, 1, 0.5f, 0, 0}, {1, 1, 0.5f, 1, 0}, {-1, -1, 0.5f, 0, 1}, {1, -1, 0.5f, 1, 1}};
  device->SetFVF(texturedFVF);
  ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]));
  effect->EndPass();
  effect->End();
  auto pixels = readBackBuffer();
  auto at = [&](int _x, int _y) { return pixels[size_t(_y) * width + size_t(_x)]; };
  // The samples sit on both sides of each border. Clip -0.5 maps to (-0.5 + 1) / 2 * 64 = 16 and
  // 0.5 maps to 48, so 15 and 48 must keep the clear colour. The texture changes from its first to
  // its second column at u = 0.5, between pixels 31 and 32.
  EXPECT_EQ(argb(255, 0, 0, 0), at(15, 15));
  EXPECT_EQ(red, at(16, 16));
  EXPECT_EQ(red, at(31, 31));
  EXPECT_EQ(green, at(32, 16));
  EXPECT_EQ(blue, at(16, 47));
  EXPECT_EQ(white, at(47, 47));
  EXPECT_EQ(argb(255, 0, 0, 0), at(48, 48));
}

// Values of every shape reach the shader: the pixel shader shows them as colour channels.
TEST_F(effect_test, ValuesOfEveryShapeReachTheShaders) {
  // Each output channel carries one parameter shape: red the scalar, green one component of a
  // vector, blue an integer, alpha a bool choosing an array element. The matrix array shows itself
  // through the position of the quad. One wrong value therefore points to one setter.
  auto effect = create(R"(
float Scalar;
float3 Vector3;
int Count;
bool Flag;
float4x4 Bones[3];
float4 Palette[2];
struct vs_out { float4 position : POSITION; };
vs_out vs(float4 p : POSITION) { vs_out o; o.position = mul(p, Bones[2]); return o; }
float4 ps() : COLOR { return float4(Scalar, Vector3.z, Count / 4.0, Flag ? Palette[1].w : 0); }
technique T { pass P { CullMode = None; VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)");
  ASSERT_TRUE(effect);
  effect->SetFloat(effect->GetParameterByName(noHandle, "Scalar"), 0.25f);
  // SetVector takes four floats even for a float3 parameter. The nines would saturate green to 255
  // if a component other than z were read.
  const float v3[4] = {9, 9, 0.5f, 9};
  effect->SetVector(effect->GetParameterByName(noHandle, "Vector3"), v3);
  effect->SetInt(effect->GetParameterByName(noHandle, "Count"), 3);
  effect->SetBool(effect->GetParameterByName(noHandle, "Flag"), true);
  // Only the w of element 1 is 1, so full alpha needs both the flag to be true and the second
  // element to be in its place.
  const float palette[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  effect->SetVectorArray(effect->GetParameterByName(noHandle, "Palette"), palette, 2);
  // Element 2 moves the quad right by half the view: it then covers pixels 32..63.
  matrix_c bones[3] = {matrix_c::identity(), matrix_c::identity(), matrix_c::identity()};
  // The shader multiplies the position as a row vector, so the fourth row holds the translation: x
  // becomes x + 0.5 * w, which is 16 of the 64 pixels.
  bones[2].m[3][0] = 0.5f;
  effect->SetMatrixArray(effect->GetParameterByName(noHandle, "Bones"), bones, 3);
  clear(argb(255, 0, 0, 0));
  drawWith(effect.get());
  // Pixel 24 lies inside the unmoved quad (16..47) but left of the moved one, so the clear colour
  // here shows that element 2, not an identity element, was used.
  EXPECT_EQ(argb(255, 0, 0, 0), pixel(24, 32));
  // 0.25 * 255 = 63.75, 0.5 * 255 = 127.5 and 3 / 4.0 * 255 = 191.25, which gives 64, 128 and 191.
  // The tolerance of 1 allows for either rounding of the half.
  EXPECT_TRUE(near(pixel(40, 32), argb(255, 64, 128, 191), 1));
}

// Arrays indexed by a value known only when drawing, and an array copied whole into a local one,
// read the elements that were set in both stages.
TEST_F(effect_test, ArraysIndexedWhileDrawingReadTheirElements) {
  // The function pick writes to element 0 of its local copy before indexing it, so the copy has to
  // be a real array that can be written, not just another name for the constants.
  auto effect = create(R"(
float4 Offsets[3];
int Which;
float4 Tints[2];
float4 pick(int _index) { float4 tints[2] = Tints; tints[0] = float4(0, 0, 0, 0); return tints[_index]; }
struct vs_out { float4 position : POSITION; float4 colour : COLOR0; };
vs_out vs(float4 p : POSITION) { vs_out o; o.position = p + Offsets[Which]; o.colour = Offsets[Which + 1]; return o; }
float4 ps(float4 c : COLOR0) : COLOR { return c + pick(Which); }
technique T { pass P { CullMode = None; VertexShader = compile vs_2_0 vs(); PixelShader = compile ps_2_0 ps(); } }
)");
  ASSERT_TRUE(effect);
  // Element 1 moves the quad right by half the view (pixels 32..63), element 2 colours it.
  const float offsets[12] = {0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 0.5f, 0, 1};
  effect->SetVectorArray(effect->GetParameterByName(noHandle, "Offsets"), offsets, 3);
  // Element 0 is white so that reading it by mistake would show in every colour channel, while the
  // wanted element 1 adds only a quarter of blue.
  const float tints[8] = {1, 1, 1, 0, 0, 0, 0.25f, 0};
  effect->SetVectorArray(effect->GetParameterByName(noHandle, "Tints"), tints, 2);
  // One index drives both stages: the vertex shader reads Offsets[1] for position and Offsets[1 +
  // 1] for colour, and the pixel shader reads the second tint.
  effect->SetInt(effect->GetParameterByName(noHandle, "Which"), 1);
  clear(argb(255, 0, 0, 0));
  drawWith(effect.get());
  EXPECT_EQ(argb(255, 0, 0, 0), pixel(24, 32));
  // The interpolated colour (0, 0.5, 0, 1) plus the tint (0, 0, 0.25, 0) gives green 128 and blue
  // 64 at full alpha.
  EXPECT_TRUE(near(pixel(40, 32), argb(255, 0, 128, 64), 1)) << std::hex << pixel(40, 32);
}

// Records what the effect reports while it changes device state. Render states are kept in a list
// with repeats, so setting a state and restoring it count as two entries; the other kinds of
// change are only counted.
class observer_c : public state_observer_c {
public:
  void renderStateChanged(render_state_e _state) override { render.push_back(_state); }
  void samplerStateChanged(uint32_t, sampler_state_e) override { ++samplers; }
  void textureChanged(uint32_t) override { ++textures; }
  void shadersChanged() override { ++shaders; }
  std::vector<render_state_e> render;
  int samplers = 0, textures = 0, shaders = 0;
};

TEST_F(effect_test, PassBlendsAndTheNextFixedFunctionDrawDoesNot) {
  // The pass has no vertex shader, so its pixel shader runs behind fixed-function vertex
  // processing. The test checks the blended result first, then the restored states and what the
  // observer heard, and last a plain draw that would still add colours if blending had stayed on.
  auto effect = create(R"(
float4 Colour = {0.25, 0, 0, 1};
float4 ps() : COLOR { return Colour; }
technique Additive { pass P { AlphaBlendEnable = true; SrcBlend = One; DestBlend = One; CullMode = None;
                              PixelShader = compile ps_2_0 ps(); } }
)");
  ASSERT_TRUE(effect);
  observer_c observer;
  effect->SetStateObserver(&observer);
  clear(argb(255, 128, 0, 0));
  screenState();
  // Both values differ from those the pass sets (true and One), otherwise a missing restore would
  // go unnoticed.
  device->SetRenderState(RS_ALPHABLENDENABLE, 0);
  device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
  drawWith(effect.get());
  // The quad added its red to the cleared red.
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 192, 0, 0), 1));
  EXPECT_EQ(argb(255, 128, 0, 0), pixel(8, 8));

  // The pass's states are back as they were, and the observer heard of each, set and restored.
  uint32_t value = 0;
  device->GetRenderState(RS_ALPHABLENDENABLE, &value);
  EXPECT_EQ(0u, value);
  device->GetRenderState(RS_SRCBLEND, &value);
  EXPECT_EQ(uint32_t(BLEND_SRCALPHA), value);
  // The pass sets four render states (AlphaBlendEnable, SrcBlend, DestBlend and CullMode), and
  // each is reported once when set and once when restored: 4 * 2 = 8.
  EXPECT_EQ(8u, observer.render.size());
  // There is one report and not two because drawWith passes FX_DONOTSAVESHADERSTATE by default, so
  // the shader is set but not put back.
  EXPECT_EQ(1, observer.shaders);

  // With the pixel shader left set (its state is not saved) the engine clears it; the next
  // fixed-function draw replaces the pixels.
  device->SetPixelShader(nullptr);
  drawRect(16, 16, 48, 48, argb(255, 0, 128, 0));
  // If blending were still on, the old red of 192 would remain in this pixel.
  EXPECT_EQ(argb(255, 0, 128, 0), pixel(32, 32));
}

// The order matters: the run with flags 0 comes first, while no pixel shader is set, so the
// restored value is null. The second run then leaves the effect's own shader on the device.
TEST_F(effect_test, ShaderStateIsRestoredUnlessTheFlagSaysNot) {
  auto effect = create(R"(
float4 ps() : COLOR { return float4(1, 1, 1, 1); }
technique T { pass P { PixelShader = compile ps_2_0 ps(); } }
)");
  ASSERT_TRUE(effect);
  std::shared_ptr<pixel_shader_c> shader;
  drawWith(effect.get(), 0);
  device->GetPixelShader(&shader);
  EXPECT_FALSE(shader);
  drawWith(effect.get(), FX_DONOTSAVESHADERSTATE);
  device->GetPixelShader(&shader);
  EXPECT_TRUE(shader);
}

TEST_F(effect_test, TextureShaderFillsTexelCentres) {
  // The fill passes the texel centre in 0..1 as position and the size of one texel as size. For a
  // 4 x 4 texture size.x is 1 / 4, so size.x * 4 gives a full blue channel.
  const std::string text = R"(
float4 fill(float2 position : POSITION, float2 size : PSIZE) : COLOR { return float4(position, size.x * 4, 1); }
)";
  std::shared_ptr<compiled_function_c> function;
  std::string errors;
  ASSERT_EQ(OK, D3DXCompileShader(text.data(), text.size(), "fill", "tx_1_0", &function, &errors)) << errors;
  std::unique_ptr<texture_shader_c> shader;
  ASSERT_EQ(OK, D3DXCreateTextureShader(device.get(), function, &shader));
  std::shared_ptr<texture_c> texture;
  ASSERT_EQ(OK, device->CreateTexture(4, 4, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));
  // What the fill changes on the device is put back.
  std::shared_ptr<surface_c> targetBefore, targetAfter;
  std::shared_ptr<vertex_buffer_c> buffer, bufferAfter;
  // This buffer, its stride of 16 and the vertex format below are only markers. They are never
  // drawn with, but must still be set after the fill.
  ASSERT_EQ(OK, device->CreateVertexBuffer(64, 0, 0, POOL_MANAGED, &buffer));
  device->SetStreamSource(0, buffer, 0, 16);
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  device->GetRenderTarget(0, &targetBefore);
  ASSERT_EQ(OK, D3DXFillTextureTX(texture.get(), shader.get()));
  device->GetRenderTarget(0, &targetAfter);
  EXPECT_EQ(targetBefore, targetAfter);
  // The variables start at values unlike the expected ones, so a getter that writes nothing cannot
  // pass the checks on format and stride.
  uint32_t fvf = 0, offset = 1, stride = 0;
  device->GetFVF(&fvf);
  EXPECT_EQ(uint32_t(FVF_XYZ | FVF_DIFFUSE), fvf);
  device->GetStreamSource(0, &bufferAfter, &offset, &stride);
  EXPECT_EQ(buffer, bufferAfter);
  EXPECT_EQ(16u, stride);
  locked_rect_c locked{};
  ASSERT_EQ(OK, texture->LockRect(0, &locked, nullptr, LOCK_READONLY));
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) {
      // Pitch counts bytes, so the row offset is added to a byte pointer before the cast to 32-bit
      // texels.
      uint32_t texel = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * uint32_t(locked.Pitch))[x];
      // The centre of column 0 is 0.5 / 4 = 0.125, or 32 of 255, and that of column 3 is 0.875, or
      // 223.
      uint32_t u = uint32_t(std::lround((x + 0.5) / 4 * 255)), v = uint32_t(std::lround((y + 0.5) / 4 * 255));
      EXPECT_TRUE(near(texel, argb(255, u, v, 255), 1)) << x << ", " << y;
    }
  }
  texture->UnlockRect(0);
}

TEST_F(effect_test, BrokenShaderGivesTheCompilerMessageAndFails) {
  const std::string text = "#line 1 \"broken.fx\"\nfloat4 ps() : COLOR {\n  return undefinedThing;\n}\n"
                           "technique T { pass P { PixelShader = compile ps_2_0 ps(); } }\n";
  std::unique_ptr<effect_c> effect;
  std::string errors;
  EXPECT_NE(OK, D3DXCreateEffect(device.get(), text.data(), text.size(), 0, &effect, &errors));
  EXPECT_FALSE(effect);
  EXPECT_NE(std::string::npos, errors.find("broken.fx:2")) << errors;
  EXPECT_NE(std::string::npos, errors.find("undefinedThing")) << errors;
}

// Messages are matched as substrings, since the text around them may vary. Where the effect text
// has no #line directive, positions are reported under the name "effect".
TEST_F(effect_test, LoadFailuresNameTheirCause) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "empty effect text"},
      {"technique T { pass P { PixelShader = compile ps_2_0 missing(); } }", "no function named 'missing'"},
      {"technique T { pass P { Wobble = 1; } }", "effect(1): error: unknown state 'Wobble'"},
      {"technique T { pass P { CullMode = Sideways; } }", "effect(1): error: unsupported value of state 'CullMode'"},
      {"float4 f(float4 p : VPOS) : COLOR { return p; }\ntechnique T { pass P { PixelShader = compile ps_2_0 f(); } }",
       "unsupported semantic 'VPOS'"},
      {"float4 f() : COLOR { return 1; }\ntechnique T { pass P { PixelShader = compile vs_2_0 f(); } }",
       "effect(2): error: profile 'vs_2_0' for PixelShader"},
  };
  for (const auto& c : cases) {
    std::unique_ptr<effect_c> effect;
    std::string errors;
    EXPECT_NE(OK, D3DXCreateEffect(device.get(), c.text, std::strlen(c.text), 0, &effect, &errors)) << c.text;
    EXPECT_NE(std::string::npos, errors.find(c.message)) << errors;
  }
}

// The ps_3_0 technique is declared first, so the search has to step over it rather than just
// return the first one.
TEST_F(effect_test, TechniquesAboveTheDeviceAreNotValid) {
  auto effect = create(R"(
float4 ps() : COLOR { return 1; }
technique Modern { pass P { PixelShader = compile ps_3_0 ps(); } }
technique Classic { pass P { PixelShader = compile ps_2_0 ps(); } }
)");
  ASSERT_TRUE(effect);
  handle_t found = noHandle;
  ASSERT_EQ(OK, effect->FindNextValidTechnique(noHandle, &found));
  technique_desc_c desc;
  effect->GetTechniqueDesc(found, &desc);
  EXPECT_EQ("Classic", desc.Name);
  // Searching on from the last valid technique fails and also resets the output handle to
  // noHandle, which the next check relies on.
  EXPECT_EQ(ERR_NOTAVAILABLE, effect->FindNextValidTechnique(found, &found));
  EXPECT_EQ(found, noHandle);
}

}  // namespace
}  // namespace d3dx9_test

namespace d3dx9_test {
namespace {

// Cube faces get the direction through each texel centre, volume slices their depth.
TEST_F(effect_test, TextureShaderFillsCubeFacesAndVolumeSlices) {
  // Maps components from -1..1 to 0..1, so that negative cube directions stay visible as colours.
  // Volume positions already lie in 0..1 and therefore come out in the upper half.
  const std::string text = "float4 fill(float3 p : POSITION) : COLOR { return float4(p * 0.5 + 0.5, 1); }\n";
  std::shared_ptr<compiled_function_c> function;
  std::string errors;
  ASSERT_EQ(OK, D3DXCompileShader(text.data(), text.size(), "fill", nullptr, &function, &errors)) << errors;
  std::unique_ptr<texture_shader_c> shader;
  ASSERT_EQ(OK, D3DXCreateTextureShader(device.get(), function, &shader));

  std::shared_ptr<cube_texture_c> cube;
  ASSERT_EQ(OK, device->CreateCubeTexture(2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube));
  ASSERT_EQ(OK, D3DXFillCubeTextureTX(cube.get(), shader.get()));
  // The direction is not normalised; its main axis stays at 1 or -1. For the positive X face it is
  // (1, -v, -u) = (1, 0.5, 0.5), which the shader turns into (1, 0.75, 0.75), or 255, 191, 191.
  const struct {
    cube_face_e face;
    uint32_t expected;  // texel (0, 0): face coordinates u = v = -0.5
  } faces[] = {{CUBEMAP_FACE_POSITIVE_X, argb(255, 255, 191, 191)}, {CUBEMAP_FACE_NEGATIVE_X, argb(255, 0, 191, 64)},
               {CUBEMAP_FACE_POSITIVE_Y, argb(255, 64, 255, 64)}, {CUBEMAP_FACE_NEGATIVE_Z, argb(255, 191, 191, 0)}};
  for (const auto& f : faces) {
    locked_rect_c locked{};
    ASSERT_EQ(OK, cube->LockRect(f.face, 0, &locked, nullptr, LOCK_READONLY));
    EXPECT_TRUE(near(*static_cast<const uint32_t*>(locked.pBits), f.expected, 1)) << f.face;
    cube->UnlockRect(f.face, 0);
  }

  std::shared_ptr<volume_texture_c> volume;
  ASSERT_EQ(OK, device->CreateVolumeTexture(2, 2, 2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &volume));
  ASSERT_EQ(OK, D3DXFillVolumeTextureTX(volume.get(), shader.get()));
  locked_box_c box{};
  ASSERT_EQ(OK, volume->LockBox(0, &box, nullptr, LOCK_READONLY));
  const uint8_t* bytes = static_cast<const uint8_t*>(box.pBits);
  // (u, v, w) = (0.25, 0.25, 0.25) and (0.75, 0.75, 0.75), halved and raised by 0.5.
  EXPECT_TRUE(near(*reinterpret_cast<const uint32_t*>(bytes), argb(255, 159, 159, 159), 1));
  // One slice plus one row plus one texel reaches texel (1, 1, 1), the corner opposite the first:
  // 0.75 * 0.5 + 0.5 = 0.875, or 223.
  EXPECT_TRUE(near(reinterpret_cast<const uint32_t*>(bytes + box.SlicePitch + box.RowPitch)[1], argb(255, 223, 223, 223), 1));
  volume->UnlockBox(0);
}

}  // namespace
}  // namespace d3dx9_test
