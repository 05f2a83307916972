// The renderer's own shaders against a recording device: which versions are created, which one a
// pair selects, and constants set by name.
#include <gtest/gtest.h>

#include <string>

#include "render/d3d9/d3d_setup.h"
#include "tests/render/d3d9/fake_device.h"

namespace {
namespace shader_table {

using namespace d3d9;
using d3d9_fake::handle;

class shader_table_test : public ::testing::Test {
protected:
  bool setupWith(int _mode, uint32_t _vs, uint32_t _ps) {
    device.caps.VertexShaderVersion = _vs;
    device.caps.PixelShaderVersion = _ps;
    // As after a device creation or reset: no shaders bound.
    device.currentVertexShader.reset();
    device.currentPixelShader.reset();
    return cache.setup(0, DEVTYPE_HAL, adapter, &device, _mode, handle<surface_c>(1), handle<surface_c>(2), 64, 64);
  }

  d3d9_fake::recording_device_c device;
  d3d9_fake::table_adapter_c adapter;
  d3d_setup_c cache;
};

TEST_F(shader_table_test, VersionGating) {
  // Vertex shader 1.1 hardware: every first shader, no second one; pairs 3, 4, 6, 7 use the first.
  ASSERT_TRUE(setupWith(2, vertexShaderVersion(1, 1), pixelShaderVersion(1, 1)));
  EXPECT_EQ(12, device.count("CreateVertexShader"));
  EXPECT_EQ(1, device.count("CreatePixelShader"));
  EXPECT_TRUE(cache.hasPixelShader(1));
  EXPECT_FALSE(cache.hasPixelShader(2));
  for (int pair : {3, 4, 6, 7}) {
    EXPECT_TRUE(cache.hasVertexShader(pair, false)) << pair;
    EXPECT_FALSE(cache.hasVertexShader(pair, true)) << pair;
  }
  const vertex_format_c particle(1, 0, 1, 0, 4);
  cache.setVertexFormat(3, &particle, nullptr, false);
  ASSERT_TRUE(device.currentVertexShader);
  EXPECT_EQ(precompiledPair(3).first.source, device.vertexSourceOf(device.currentVertexShader));

  // With 2.0 the second shader of those pairs is chosen.
  device.vertexShaderSources.clear();
  device.clear();
  ASSERT_TRUE(setupWith(2, vertexShaderVersion(2, 0), pixelShaderVersion(1, 4)));
  EXPECT_EQ(16, device.count("CreateVertexShader"));
  EXPECT_EQ(2, device.count("CreatePixelShader"));
  cache.setVertexFormat(6, &particle, nullptr, false);
  EXPECT_TRUE(cache.hasVertexShader(6, true));
  EXPECT_EQ(device.vertexSourceOf(device.currentVertexShader), precompiledPair(6).second.source);

  // Mixed processing on 1.1 hardware creates the second shaders too; a draw takes the second one
  // only with software processing on.
  // The two shaders of a pair share one source and differ only in version, so they are told apart
  // by handle: the fake device numbers handles in creation order, the second right after the first.
  device.vertexShaderSources.clear();
  device.clear();
  ASSERT_TRUE(setupWith(1, vertexShaderVersion(1, 1), pixelShaderVersion(1, 4)));
  EXPECT_EQ(16, device.count("CreateVertexShader"));
  cache.setVertexFormat(6, &particle, nullptr, false);
  const std::shared_ptr<vertex_shader_c> hardware = device.currentVertexShader;
  cache.setVertexFormat(6, &particle, nullptr, true);
  ASSERT_TRUE(hardware);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(hardware.get()) + 16, reinterpret_cast<uintptr_t>(device.currentVertexShader.get()));

  // No vertex shaders in hardware: none created; software processing creates every one.
  device.clear();
  ASSERT_TRUE(setupWith(2, 0, 0));
  EXPECT_EQ(0, device.count("CreateVertexShader"));
  cache.setVertexFormat(1, &particle, nullptr, false);
  EXPECT_FALSE(device.currentVertexShader);
  device.clear();
  ASSERT_TRUE(setupWith(0, 0, 0));
  EXPECT_EQ(16, device.count("CreateVertexShader"));

  // Pair 0 is fixed function.
  cache.setVertexFormat(0, &particle, nullptr, true);
  EXPECT_FALSE(device.currentVertexShader);
}

TEST_F(shader_table_test, FailedShaderCreationFailsTheSetUp) {
  device.failVertexShaders = true;
  EXPECT_FALSE(setupWith(2, vertexShaderVersion(2, 0), pixelShaderVersion(2, 0)));
  EXPECT_EQ(nullptr, cache.getDeviceCalls());
  EXPECT_FALSE(cache.hasPixelShader(1));
}

TEST_F(shader_table_test, ConstantsByNameWriteOnlyTheirRegisters) {
  ASSERT_TRUE(setupWith(2, vertexShaderVersion(2, 0), pixelShaderVersion(2, 0)));
  device.clear();
  cache.setVertexShaderConstant(1, "cur_time", 2.5f);
  ASSERT_EQ(1u, device.constants.size());
  EXPECT_EQ(4u, device.constants[0].reg);
  EXPECT_EQ((std::vector<float>{2.5f, 0, 0, 0}), device.constants[0].values);

  // Pair 0 and unknown names do nothing.
  cache.setVertexShaderConstant(0, "cur_time", 2.5f);
  cache.setVertexShaderConstant(1, "no_such_constant", 1.0f);
  cache.setVertexShaderConstant(9, "lt_pos", vec3_c(1, 2, 3));
  EXPECT_EQ(1u, device.constants.size());

  // A matrix writes as many transposed rows as the constant occupies.
  device.clear();
  const mat4x4_c m(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  cache.setVertexShaderConstant(8, "coord_matrix_z", m);
  ASSERT_EQ(1u, device.constants.size());
  EXPECT_EQ(10u, device.constants[0].reg);
  EXPECT_EQ((std::vector<float>{1, 5, 9, 13, 2, 6, 10, 14}), device.constants[0].values);
  cache.setVertexShaderConstant(2, "rotation", m);
  EXPECT_EQ(4u, device.constants[1].reg);
  EXPECT_EQ(12u, device.constants[1].values.size());
  cache.setVertexShaderConstant(10, "transform", m);
  EXPECT_EQ(16u, device.constants[2].values.size());

  // Vector forms.
  device.clear();
  cache.setVertexShaderConstant(9, "lt_dir", vec3_c(1, 2, 3));
  cache.setVertexShaderConstant(1, "start_scale", vec2_c(4, 5));
  cache.setVertexShaderConstant(1, "half_gravity", vec3_c(0, -5, 0), 0.0f);
  cache.setVertexShaderConstant(1, "end_color", vec4_c(1, 2, 3, 4));
  EXPECT_EQ((std::vector<float>{1, 2, 3, 1}), device.constants[0].values);
  EXPECT_EQ((std::vector<float>{4, 5, 0, 1}), device.constants[1].values);
  EXPECT_EQ(6u, device.constants[1].reg);
  EXPECT_EQ((std::vector<float>{0, -5, 0, 0}), device.constants[2].values);
  EXPECT_EQ(9u, device.constants[3].reg);
}

TEST_F(shader_table_test, PixelSamplersByName) {
  ASSERT_TRUE(setupWith(2, vertexShaderVersion(2, 0), pixelShaderVersion(2, 0)));
  device.clear();
  cache.setPixelSampler(2, "image_x", true, true, false);
  EXPECT_EQ(uint32_t(TEXF_LINEAR), (device.samplerStates[{2, SAMP_MIPFILTER}]));
  EXPECT_EQ(uint32_t(TADDRESS_CLAMP), (device.samplerStates[{2, SAMP_ADDRESSU}]));
  const int calls = device.count("SetSamplerState");
  cache.setPixelSampler(0, "image", true, true, false);
  cache.setPixelSampler(1, "Image", true, true, false);  // names are case-sensitive
  EXPECT_EQ(calls, device.count("SetSamplerState"));

  cache.setPixelShader(2);
  cache.setPixelShader(2);
  EXPECT_EQ(1, device.count("SetPixelShader"));
  cache.setPixelShader(0);
  EXPECT_FALSE(device.currentPixelShader);
}

TEST_F(shader_table_test, TerrainShadersWithoutMapsAreMadeOnceWhenFirstUsed) {
  ASSERT_TRUE(setupWith(2, vertexShaderVersion(2, 0), pixelShaderVersion(1, 4)));
  ASSERT_EQ(2, device.count("CreatePixelShader"));
  cache.setTerrainPixelShader(1, TERRAIN_MAP_Z);
  ASSERT_EQ(3, device.count("CreatePixelShader"));
  const std::string& source = device.pixelShaderSources.back();
  EXPECT_EQ(terrainPixelShader(false, TERRAIN_MAP_Z), source);
  for (const char* sampled : {"texture(s0", "texture(s1", "texture(s2"}) EXPECT_NE(std::string::npos, source.find(sampled)) << sampled;
  EXPECT_EQ(std::string::npos, source.find("texture(s3"));
  const auto withoutZ = device.currentPixelShader;
  ASSERT_TRUE(withoutZ);

  // Used again: neither made nor set again. Another set of maps or lighting is another shader.
  device.clear();
  cache.setTerrainPixelShader(1, TERRAIN_MAP_Z);
  EXPECT_EQ(0, device.count("CreatePixelShader"));
  EXPECT_EQ(0, device.count("SetPixelShader"));
  cache.setTerrainPixelShader(2, TERRAIN_MAP_Z);
  cache.setTerrainPixelShader(1, TERRAIN_MAP_X | TERRAIN_MAP_Z);
  EXPECT_EQ(2, device.count("CreatePixelShader"));
  EXPECT_EQ(terrainPixelShader(false, TERRAIN_MAP_X | TERRAIN_MAP_Z), device.pixelShaderSources.back());
  cache.setTerrainPixelShader(1, TERRAIN_MAP_Z);
  EXPECT_EQ(withoutZ, device.currentPixelShader);
  EXPECT_EQ(2, device.count("CreatePixelShader"));

  // No map left out: the table's shader.
  cache.setTerrainPixelShader(1, 0);
  const auto whole = device.currentPixelShader;
  cache.setPixelShader(0);
  cache.setPixelShader(1);
  EXPECT_EQ(whole, device.currentPixelShader);

  // A shader the device lacks is not made with maps left out either.
  device.clear();
  ASSERT_TRUE(setupWith(2, vertexShaderVersion(2, 0), pixelShaderVersion(1, 1)));
  cache.setTerrainPixelShader(2, TERRAIN_MAP_Z);
  EXPECT_EQ(1, device.count("CreatePixelShader"));
  EXPECT_FALSE(device.currentPixelShader);
}

TEST(shader_version, TokenBytes) {
  uint32_t major, minor;
  shaderVersion(vertexShaderVersion(1, 1), major, minor);
  EXPECT_EQ(1u, major);
  EXPECT_EQ(1u, minor);
  shaderVersion(0xFFFE02FFu, major, minor);
  EXPECT_EQ(2u, major);
  EXPECT_EQ(0u, minor);
}

}  // namespace shader_table
}  // namespace
