// Shaders of our own: constants by register, samplers, instancing and clip planes.
#include <chrono>

#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

using shader_test = device_fixture_c;

// Only a position, 12 tightly packed bytes, which matches the FLOAT3 element at offset 0 and the
// stride given for stream 0.
struct quad_vertex_c {
  float x, y, z;
};

// The position is taken as clip space unchanged, so no transform state matters. The texture
// coordinates turn y over: clip (-1, 1) gives (0, 0) and (1, -1) gives (1, 1).
const char* const passVertexShader = R"(
void vs_main() {
  oPos = vec4(a_position.xyz, 1.0);
  oD0 = c[7];
  oT0 = vec4(a_position.xy * vec2(0.5, -0.5) + 0.5, 0.0, 1.0);
}
)";

TEST_F(shader_test, VertexConstantSetByRegisterReachesTheShader) {
  std::shared_ptr<vertex_shader_c> shader;
  ASSERT_EQ(OK, device->CreateVertexShader(passVertexShader, &shader));
  screenState();
  device->SetVertexShader(shader);
  float colour[4] = {0.25f, 0.5f, 1.0f, 1.0f}, other[4] = {1, 0, 0, 1};
  // Register 6 holds red as a decoy: an upload that lands one register off would show in the
  // pixel.
  device->SetVertexShaderConstantF(6, other, 1);
  device->SetVertexShaderConstantF(7, colour, 1);
  drawFullQuad(device.get());
  // The tolerance of 1 covers rounding: 0.25 * 255 is 63.75 and 0.5 * 255 is 127.5, which may end
  // as 127 or 128.
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 64, 128, 255), 1));

  // A later change of the register reaches the same program.
  float green[4] = {0, 1, 0, 1};
  device->SetVertexShaderConstantF(7, green, 1);
  drawFullQuad(device.get());
  EXPECT_EQ(argb(255, 0, 255, 0), pixel(32, 32));
}

TEST_F(shader_test, PixelShaderReadsItsConstantsAndSamplers) {
  std::shared_ptr<vertex_shader_c> vs;
  std::shared_ptr<pixel_shader_c> ps;
  ASSERT_EQ(OK, device->CreateVertexShader(passVertexShader, &vs));
  ASSERT_EQ(OK, device->CreatePixelShader(R"(
uniform sampler2D s1;
void ps_main() {
  oC0 = texture(s1, v_T0.xy) * pc[3];
}
)", &ps));
  // A single texel, so the result does not depend on the coordinates; it is bound to stage 1
  // because the shader samples s1.
  auto texture = makeTexture(1, 1, {argb(255, 255, 128, 64)});
  device->SetTexture(1, texture);
  device->SetVertexShader(vs);
  device->SetPixelShader(ps);
  float scale[4] = {1.0f, 0.5f, 1.0f, 1.0f};
  device->SetPixelShaderConstantF(3, scale, 1);
  screenState();
  drawFullQuad(device.get());
  // Only green is scaled: 128 * 0.5 = 64, while red stays 255 and blue 64.
  EXPECT_TRUE(near(pixel(32, 32), argb(255, 255, 64, 64), 1));
}

TEST_F(shader_test, BrokenShaderIsRefusedAtCreation) {
  std::shared_ptr<vertex_shader_c> vs;
  std::shared_ptr<pixel_shader_c> ps;
  // An unknown name here and a syntax error below: both must fail at creation, not at the first
  // draw.
  EXPECT_EQ(ERR_INVALIDCALL, device->CreateVertexShader("void vs_main() { oPos = undefinedThing; }", &vs));
  EXPECT_EQ(ERR_INVALIDCALL, device->CreatePixelShader("void ps_main() { oC0 = ; }", &ps));
  EXPECT_EQ(nullptr, vs);
}

// Added to the clip-space position, once per copy; its 8 bytes are the stride of stream 1.
struct instance_c {
  float dx, dy;
};

TEST_F(shader_test, InstancingFrequencyDrawsNCopies) {
  std::shared_ptr<vertex_shader_c> shader;
  ASSERT_EQ(OK, device->CreateVertexShader(R"(
in vec4 a_texcoord9;  // usage index 9: stream 1, set 1
void vs_main() {
  oPos = vec4(a_position.xy + a_texcoord9.xy, 0.5, 1.0);
  oD0 = vec4(1.0);
}
)", &shader));
  // A small square near the top-left corner, drawn at three offsets from stream 1.
  quad_vertex_c corners[4] = {{-1.0f, 1.0f, 0}, {-0.75f, 1.0f, 0}, {-1.0f, 0.75f, 0}, {-0.75f, 0.75f, 0}};
  // An offset of 1 in clip space is half the target, 32 of 64 pixels, and negative y goes down.
  // The copies start at pixels (0, 0), (32, 0) and (32, 32), each 8 pixels wide.
  instance_c offsets[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, -1.0f}};
  uint16_t list[6] = {0, 1, 2, 2, 1, 3};
  std::shared_ptr<vertex_buffer_c> geometry, instances;
  std::shared_ptr<index_buffer_c> indices;
  ASSERT_EQ(OK, device->CreateVertexBuffer(sizeof corners, 0, 0, POOL_MANAGED, &geometry));
  ASSERT_EQ(OK, device->CreateVertexBuffer(sizeof offsets, 0, 0, POOL_MANAGED, &instances));
  ASSERT_EQ(OK, device->CreateIndexBuffer(sizeof list, 0, FMT_INDEX16, POOL_MANAGED, &indices));
  void* data = nullptr;
  geometry->Lock(0, 0, &data, 0);
  std::memcpy(data, corners, sizeof corners);
  geometry->Unlock();
  instances->Lock(0, 0, &data, 0);
  std::memcpy(data, offsets, sizeof offsets);
  instances->Unlock();
  indices->Lock(0, 0, &data, 0);
  std::memcpy(data, list, sizeof list);
  indices->Unlock();
  vertex_element_c elements[] = {{0, 0, DECLTYPE_FLOAT3, 0, DECLUSAGE_POSITION, 0}, {1, 0, DECLTYPE_FLOAT2, 0, DECLUSAGE_TEXCOORD, 9}, declEnd()};
  std::shared_ptr<vertex_declaration_c> declaration;
  ASSERT_EQ(OK, device->CreateVertexDeclaration(elements, &declaration));

  screenState();
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  device->SetVertexShader(shader);
  device->SetVertexDeclaration(declaration);
  device->SetStreamSource(0, geometry, 0, sizeof(quad_vertex_c));
  device->SetStreamSource(1, instances, 0, sizeof(instance_c));
  // Stream 0 carries the number of copies, 3; stream 1 steps on by one element per copy.
  device->SetStreamSourceFreq(0, STREAMSOURCE_INDEXEDDATA | 3);
  device->SetStreamSourceFreq(1, STREAMSOURCE_INSTANCEDATA | 1);
  device->SetIndices(indices);
  // Each copy's primitives count toward handing the drawing on early: 3 x 2 reach 6.
  device->setEarlySubmission(std::chrono::hours(1), 6);
  const size_t handedOn = device->getEarlySubmissionCount();
  ASSERT_EQ(OK, device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2));
  EXPECT_EQ(handedOn + 1, device->getEarlySubmissionCount());
  auto pixels = readBackBuffer();
  // Alpha is masked off because the black clear is opaque. The capture is by reference, so the
  // lambda also sees the second read-back.
  auto lit = [&](uint32_t _x, uint32_t _y) { return (pixels[_y * width + _x] & 0xFFFFFF) != 0; };
  EXPECT_TRUE(lit(2, 2));
  EXPECT_TRUE(lit(34, 2));
  EXPECT_TRUE(lit(34, 34));
  // No copy has the offset (0, -1), and column 20 below lies in the gap between two copies.
  EXPECT_FALSE(lit(2, 34));
  EXPECT_FALSE(lit(20, 2));

  // Instancing off: one copy.
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  device->SetStreamSourceFreq(0, 1);
  device->SetStreamSourceFreq(1, 1);
  // With stride 0 every vertex reads the first offset, (0, 0). A stride of 8 would step per
  // vertex, and three offsets do not cover four vertices.
  device->SetStreamSource(1, instances, 0, 0);
  ASSERT_EQ(OK, device->DrawIndexedPrimitive(PT_TRIANGLELIST, 0, 0, 4, 0, 2));
  pixels = readBackBuffer();
  EXPECT_TRUE(lit(2, 2));
  EXPECT_FALSE(lit(34, 34));
}

TEST_F(shader_test, ClipPlanesOfShadersAreInClipSpace) {
  std::shared_ptr<vertex_shader_c> shader;
  ASSERT_EQ(OK, device->CreateVertexShader(passVertexShader, &shader));
  screenState();
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  device->SetVertexShader(shader);
  float white[4] = {1, 1, 1, 1}, plane[4] = {-1, 0, 0, 0};  // keeps x <= 0: the left half
  device->SetVertexShaderConstantF(7, white, 1);
  device->SetClipPlane(2, plane);
  // The value is a bit mask by plane index: plane 2 is 1 << 2 = 4.
  device->SetRenderState(RS_CLIPPLANEENABLE, 4);
  drawFullQuad(device.get());
  // Clip x = 0 falls between columns 31 and 32, so these two pixels pin the edge exactly.
  EXPECT_EQ(argb(255, 255, 255, 255), pixel(31, 10));
  EXPECT_EQ(argb(255, 0, 0, 0), pixel(32, 10));
}

}  // namespace
}  // namespace d3d9_test
