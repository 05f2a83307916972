// The emulated fixed-function pipeline: lighting, fog, vertex blending, texture-coordinate
// generation and the texture-stage combiner.
#include <cmath>

#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

class fixed_function_test : public device_fixture_c {
protected:
  // A camera at the origin looking along +z, orthographic over _size x _size world units.
  void camera(float _size) {
    matrix_c identity = matrix_c::identity();
    matrix_c projection = orthographic(_size, _size, 0.0f, 2.0f);
    device->SetTransform(TS_VIEW, &identity);
    device->SetTransform(worldMatrix(0), &identity);
    device->SetTransform(TS_PROJECTION, &projection);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetRenderState(RS_ZENABLE, 0);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  }

  // A square of half size _half at depth _z facing the camera, with the given normal.
  void drawLitSquare(float _half, float _z, float _nx = 0.0f, float _ny = 0.0f, float _nz = -1.0f) {
    lit_vertex_c v[4] = {{-_half, _half, _z, _nx, _ny, _nz},
                         {_half, _half, _z, _nx, _ny, _nz},
                         {-_half, -_half, _z, _nx, _ny, _nz},
                         {_half, -_half, _z, _nx, _ny, _nz}};
    ASSERT_EQ(OK, device->SetFVF(litFVF));
    ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof(lit_vertex_c)));
  }

  void whiteMaterial(float _diffuse) {
    material_c m{};
    m.Diffuse = color_value_c{_diffuse, _diffuse, _diffuse, 1.0f};
    device->SetMaterial(&m);
  }

  // A white light of the given type at the camera, shining along +z, reaching 10 units.
  static light_c whiteLight(light_type_e _type) {
    light_c light{};
    light.Type = _type;
    light.Diffuse = color_value_c{1, 1, 1, 1};
    light.Direction = vector_c{0, 0, 1};
    light.Range = 10.0f;
    light.Attenuation0 = 1.0f;
    return light;
  }

  void diffuseOnly() {
    device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
    device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
  }
};

TEST_F(fixed_function_test, DirectionalLightStraightOnGivesTheMaterialShade) {
  camera(2.0f);
  diffuseOnly();
  whiteMaterial(0.5f);
  light_c light = whiteLight(LIGHT_DIRECTIONAL);
  device->SetLight(0, &light);
  device->LightEnable(0, true);
  drawLitSquare(1.0f, 1.0f);
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 128, 128, 128), 2));

  // Turned away from the light: only the (black) ambient remains; with ambient it shows.
  device->SetRenderState(RS_AMBIENT, argb(0, 64, 64, 64));
  material_c m{};
  m.Diffuse = color_value_c{0.5f, 0.5f, 0.5f, 1.0f};
  m.Ambient = color_value_c{1, 1, 1, 1};
  device->SetMaterial(&m);
  drawLitSquare(1.0f, 1.0f, 0.0f, 0.0f, 1.0f);
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 64, 64, 64), 2));
}

TEST_F(fixed_function_test, PointLightFollowsRangeAndAttenuation) {
  // A tiny square 1 unit in front of a light at the camera: distance 1, straight on.
  camera(0.04f);
  diffuseOnly();
  whiteMaterial(1.0f);
  light_c light = whiteLight(LIGHT_POINT);
  light.Attenuation1 = 1.0f;  // 1 / (1 + d) = 0.5 at d = 1
  device->SetLight(3, &light);
  device->LightEnable(3, true);
  drawLitSquare(0.02f, 1.0f);
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 128, 128, 128), 2));

  light.Attenuation1 = 0.0f;
  light.Attenuation2 = 3.0f;  // 1 / (1 + 3 d²) = 0.25
  device->SetLight(3, &light);
  drawLitSquare(0.02f, 1.0f);
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 64, 64, 64), 2));

  light.Range = 0.9f;  // the square is out of reach
  device->SetLight(3, &light);
  drawLitSquare(0.02f, 1.0f);
  EXPECT_EQ(argb(255, 0, 0, 0), pixel(32, 32));
}

TEST_F(fixed_function_test, SpotLightInsideAndOutsideItsCone) {
  camera(0.04f);
  diffuseOnly();
  whiteMaterial(1.0f);
  light_c light = whiteLight(LIGHT_SPOT);
  light.Theta = 0.2f;
  light.Phi = 0.4f;
  light.Falloff = 1.0f;
  device->SetLight(0, &light);
  device->LightEnable(0, true);
  drawLitSquare(0.02f, 1.0f);
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 255, 255, 255), 2));

  light.Direction = vector_c{1, 0, 1};  // 45 degrees off: outside the outer cone
  device->SetLight(0, &light);
  drawLitSquare(0.02f, 1.0f);
  EXPECT_EQ(argb(255, 0, 0, 0), pixel(32, 32));
}

TEST_F(fixed_function_test, SpecularIsAddedAfterTheStages) {
  camera(0.04f);
  diffuseOnly();
  material_c m{};
  m.Specular = color_value_c{1, 1, 1, 1};
  m.Power = 10.0f;
  device->SetMaterial(&m);
  light_c light = whiteLight(LIGHT_DIRECTIONAL);
  light.Diffuse = color_value_c{0, 0, 0, 0};
  light.Specular = color_value_c{0.5f, 0.25f, 0.0f, 1.0f};
  device->SetLight(0, &light);
  device->LightEnable(0, true);
  drawLitSquare(0.02f, 1.0f);
  EXPECT_EQ(0u, pixel(32, 32) & 0xFFFFFF);
  device->SetRenderState(RS_SPECULARENABLE, 1);
  drawLitSquare(0.02f, 1.0f);
  EXPECT_TRUE(near(pixel(32, 32) & 0xFFFFFF, argb(0, 128, 64, 0), 2));
}

struct coloured_vertex_c {
  float x, y, z;
  uint32_t colour;
};

TEST_F(fixed_function_test, LinearFogAtMidDistanceMixesHalf) {
  camera(2.0f);
  diffuseOnly();
  device->SetRenderState(RS_LIGHTING, 0);
  device->SetRenderState(RS_FOGENABLE, 1);
  device->SetRenderState(RS_FOGVERTEXMODE, FOG_LINEAR);
  device->SetRenderState(RS_FOGCOLOR, argb(0, 0, 0, 255));
  float start = 0.0f, end = 2.0f;
  uint32_t startBits, endBits;
  std::memcpy(&startBits, &start, 4);
  std::memcpy(&endBits, &end, 4);
  device->SetRenderState(RS_FOGSTART, startBits);
  device->SetRenderState(RS_FOGEND, endBits);
  uint32_t c = argb(255, 255, 0, 0);
  coloured_vertex_c v[4] = {{-1, 1, 1, c}, {1, 1, 1, c}, {-1, -1, 1, c}, {1, -1, 1, c}};
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 128, 0, 128), 2));

  // Exponential fog of density 1 at distance 1 keeps e^-1 of the colour.
  device->SetRenderState(RS_FOGVERTEXMODE, FOG_EXP);
  device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 94, 0, 161), 2));
}

// The fog formula follows the modes from draw to draw: range fog measures from the eye to each
// corner of a square at depth 1 (sqrt(1 + 1 + 1) = 1.732) instead of its depth, and a table mode
// takes the place of the vertex mode and ignores the range.
TEST_F(fixed_function_test, FogFormulaFollowsTheModesFromDrawToDraw) {
  camera(2.0f);
  diffuseOnly();
  device->SetRenderState(RS_LIGHTING, 0);
  device->SetRenderState(RS_FOGENABLE, 1);
  device->SetRenderState(RS_FOGCOLOR, argb(0, 0, 0, 255));
  const float start = 0.0f, end = 2.0f;
  uint32_t startBits, endBits;
  std::memcpy(&startBits, &start, 4);
  std::memcpy(&endBits, &end, 4);
  device->SetRenderState(RS_FOGSTART, startBits);
  device->SetRenderState(RS_FOGEND, endBits);
  const uint32_t c = argb(255, 255, 0, 0);
  const coloured_vertex_c v[4] = {{-1, 1, 1, c}, {1, 1, 1, c}, {-1, -1, 1, c}, {1, -1, 1, c}};
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  const struct {
    const char* what;
    render_state_e state;
    uint32_t value;
    uint32_t expected;  // red keeps the fog factor f of 255, blue the rest
  } steps[] = {
      // Linear from 0 to 2 at depth 1: f = (2 - 1) / 2 = 0.5.
      {"linear vertex fog", RS_FOGVERTEXMODE, FOG_LINEAR, argb(255, 128, 0, 128)},
      // At distance 1.732: f = (2 - 1.732) / 2 = 0.134: 34 red, 221 blue.
      {"range fog", RS_RANGEFOGENABLE, 1, argb(255, 34, 0, 221)},
      // Density 1 at depth 1, the range ignored: f = e^-1 = 0.368: 94 red, 161 blue.
      {"exponential table fog", RS_FOGTABLEMODE, FOG_EXP, argb(255, 94, 0, 161)},
      {"back to the vertex mode, with its range", RS_FOGTABLEMODE, FOG_NONE, argb(255, 34, 0, 221)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    device->SetRenderState(step.state, step.value);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]));
    const uint32_t p = pixel(32, 32);
    EXPECT_TRUE(near(p, step.expected, 2)) << std::hex << p;
  }
}

struct blend_vertex_c {
  float x, y, z;
  float weight;
  uint8_t indices[4];
  uint32_t colour;
};

TEST_F(fixed_function_test, VertexBlendingMovesVerticesByTheWeightedMatrices) {
  camera(2.0f);
  diffuseOnly();
  device->SetRenderState(RS_LIGHTING, 0);
  uint32_t c = argb(255, 255, 255, 255);
  // A square from x -0.125 to 0.125: pixels 28..35 when unmoved.
  auto square = [&](float _weight, uint8_t _first, uint8_t _second) {
    blend_vertex_c v[4];
    float corners[4][2] = {{-0.125f, 0.125f}, {0.125f, 0.125f}, {-0.125f, -0.125f}, {0.125f, -0.125f}};
    for (int i = 0; i < 4; ++i) {
      v[i] = blend_vertex_c{corners[i][0], corners[i][1], 1.0f, _weight, {_first, _second, 0, 0}, c};
    }
    device->SetFVF(FVF_XYZB2 | FVF_LASTBETA_UBYTE4 | FVF_DIFFUSE);
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]);
  };
  matrix_c right = translation(0.5f, 0.0f, 0.0f);
  device->SetTransform(worldMatrix(1), &right);
  device->SetRenderState(RS_VERTEXBLEND, VBF_1WEIGHTS);
  square(0.5f, 0, 0);  // half of world 0, half of world 1: 0.25 right = 8 pixels
  auto pixels = readBackBuffer();
  EXPECT_EQ(0u, pixels[32 * width + 30] & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, pixels[32 * width + 36] & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, pixels[32 * width + 43] & 0xFFFFFF);
  EXPECT_EQ(0u, pixels[32 * width + 44] & 0xFFFFFF);

  // Indexed: weight 0.25 on world 5 (identity), the implicit 0.75 on world 9 (0.5 up).
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  matrix_c identity = matrix_c::identity(), up = translation(0.0f, 0.5f, 0.0f);
  device->SetTransform(worldMatrix(5), &identity);
  device->SetTransform(worldMatrix(9), &up);
  device->SetRenderState(RS_INDEXEDVERTEXBLENDENABLE, 1);
  square(0.25f, 5, 9);  // 0.375 up = 12 pixels: rows 16..23
  pixels = readBackBuffer();
  EXPECT_EQ(0u, pixels[15 * width + 32] & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, pixels[16 * width + 32] & 0xFFFFFF);
  EXPECT_EQ(0xFFFFFFu, pixels[23 * width + 32] & 0xFFFFFF);
  EXPECT_EQ(0u, pixels[24 * width + 32] & 0xFFFFFF);
}

TEST_F(fixed_function_test, CameraSpaceNormalWithSphereMapTransformPicksTheTexel) {
  camera(0.04f);
  device->SetRenderState(RS_LIGHTING, 0);
  std::vector<uint32_t> texels(16);
  for (uint32_t i = 0; i < 16; ++i) {
    texels[i] = argb(255, (i % 4) * 60, (i / 4) * 60, 7);
  }
  auto texture = makeTexture(4, 4, texels);
  device->SetTexture(0, texture);
  device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  device->SetTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACENORMAL);
  device->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
  matrix_c sphere{};
  sphere.m[0][0] = 0.5f;
  sphere.m[1][1] = -0.5f;
  sphere.m[2][2] = 1.0f;
  sphere.m[3][0] = 0.5f;
  sphere.m[3][1] = 0.5f;
  sphere.m[3][3] = 1.0f;
  device->SetTransform(TS_TEXTURE0, &sphere);
  drawLitSquare(0.02f, 1.0f, 0.6f, 0.6f, -0.53f);  // u = 0.8, v = 0.2: texel (3, 0)
  EXPECT_EQ(texels[3], pixel(32, 32));
  drawLitSquare(0.02f, 1.0f, -0.6f, -0.2f, -0.77f);  // u = 0.2, v = 0.6: texel (0, 2)
  EXPECT_EQ(texels[8], pixel(32, 32));
}

TEST_F(fixed_function_test, CubeReflectionAndLeftHandedFaces) {
  camera(0.04f);
  device->SetRenderState(RS_LIGHTING, 0);
  std::shared_ptr<cube_texture_c> cube;
  ASSERT_EQ(OK, device->CreateCubeTexture(2, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &cube));
  auto faceTexel = [](uint32_t _face, uint32_t _i) { return argb(255, _face * 40, _i * 60, 9); };
  for (uint32_t face = 0; face < 6; ++face) {
    locked_rect_c locked{};
    ASSERT_EQ(OK, cube->LockRect(cube_face_e(face), 0, &locked, nullptr, 0));
    for (uint32_t i = 0; i < 4; ++i) {
      uint32_t t = faceTexel(face, i);
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + (i / 2) * uint32_t(locked.Pitch) + (i % 2) * 4, &t, 4);
    }
    ASSERT_EQ(OK, cube->UnlockRect(cube_face_e(face), 0));
  }
  device->SetTexture(0, cube);
  device->SetTextureStageState(0, TSS_COLOROP, TOP_SELECTARG1);
  device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
  device->SetTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  // Facing the camera, the view reflects straight back: the -z face.
  drawLitSquare(0.02f, 1.0f, 0.0f, 0.0f, -1.0f);
  EXPECT_EQ(CUBEMAP_FACE_NEGATIVE_Z * 40, red(pixel(32, 32)));
  // Tilted by 45 degrees about y: the reflection points along +x.
  drawLitSquare(0.02f, 1.0f, 0.7071f, 0.0f, -0.7071f);
  EXPECT_EQ(CUBEMAP_FACE_POSITIVE_X * 40, red(pixel(32, 32)));

  // Left-handed faces: looking along +x with +y up, +z is on the left, so the direction
  // (1, 0.5, 0.5) lands on the top-left texel of the +x face.
  device->SetTextureStageState(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACENORMAL);
  drawLitSquare(0.02f, 1.0f, 1.0f, 0.5f, 0.5f);
  EXPECT_EQ(faceTexel(CUBEMAP_FACE_POSITIVE_X, 0), pixel(32, 32));
  // Looking down (-y) with +z at the top, +x is on the right: (0.5, -1, -0.5) is bottom-right.
  drawLitSquare(0.02f, 1.0f, 0.5f, -1.0f, -0.5f);
  EXPECT_EQ(faceTexel(CUBEMAP_FACE_NEGATIVE_Y, 3), pixel(32, 32));
}

TEST_F(fixed_function_test, StageCombinerTable) {
  const uint32_t textureColour = argb(255, 200, 100, 50), diffuse = argb(255, 128, 128, 255), factor = argb(255, 64, 32, 16);
  auto texture = makeTexture(1, 1, {textureColour});
  struct stage_c {
    uint32_t op, arg1, arg2, arg0;
  };
  struct case_c {
    const char* name;
    stage_c first;
    stage_c second;  // op 0: disabled
    uint32_t expected;
  } cases[] = {
      {"select texture", {TOP_SELECTARG1, TA_TEXTURE, TA_DIFFUSE, 0}, {}, argb(255, 200, 100, 50)},
      {"select second", {TOP_SELECTARG2, TA_TEXTURE, TA_DIFFUSE, 0}, {}, diffuse},
      {"modulate", {TOP_MODULATE, TA_TEXTURE, TA_DIFFUSE, 0}, {}, argb(255, 100, 50, 50)},
      {"modulate 2x", {TOP_MODULATE2X, TA_TEXTURE, TA_DIFFUSE, 0}, {}, argb(255, 201, 100, 100)},
      {"add", {TOP_ADD, TA_TEXTURE, TA_DIFFUSE, 0}, {}, argb(255, 255, 228, 255)},
      {"multiply-add", {TOP_MULTIPLYADD, TA_TEXTURE, TA_DIFFUSE, TA_TFACTOR}, {}, argb(255, 164, 82, 66)},
      {"texture factor", {TOP_SELECTARG1, TA_TFACTOR, TA_DIFFUSE, 0}, {}, factor},
      {"complement", {TOP_SELECTARG1, TA_TFACTOR | TA_COMPLEMENT, TA_DIFFUSE, 0}, {}, argb(255, 191, 223, 239)},
      {"alpha replicate", {TOP_SELECTARG1, TA_DIFFUSE | TA_ALPHAREPLICATE, TA_DIFFUSE, 0}, {}, argb(255, 255, 255, 255)},
      {"second stage modulates current", {TOP_SELECTARG1, TA_TEXTURE, 0, 0}, {TOP_MODULATE, TA_CURRENT, TA_TFACTOR, 0},
       argb(255, 50, 13, 3)},
      {"blend by texture alpha", {TOP_BLENDTEXTUREALPHA, TA_TEXTURE, TA_DIFFUSE, 0}, {}, argb(255, 200, 100, 50)},
  };
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  device->SetTexture(0, texture);
  device->SetRenderState(RS_TEXTUREFACTOR, factor);
  for (const case_c& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetTextureStageState(0, TSS_COLOROP, c.first.op);
    device->SetTextureStageState(0, TSS_COLORARG1, c.first.arg1);
    device->SetTextureStageState(0, TSS_COLORARG2, c.first.arg2);
    device->SetTextureStageState(0, TSS_COLORARG0, c.first.arg0);
    device->SetTextureStageState(1, TSS_COLOROP, c.second.op ? c.second.op : TOP_DISABLE);
    device->SetTextureStageState(1, TSS_COLORARG1, c.second.arg1);
    device->SetTextureStageState(1, TSS_COLORARG2, c.second.arg2);
    drawRect(0, 0, 8, 8, diffuse);
    EXPECT_TRUE(near(pixel(4, 4) & 0xFFFFFF, c.expected & 0xFFFFFF, 2));
  }
}

}  // namespace
}  // namespace d3d9_test
