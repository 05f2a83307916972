// The state cache against a recording device: redundant sets skipped, value conversions,
// declarations and FVF codes, capability queries.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "render/d3d9/d3d_setup.h"
#include "scene/light.h"
#include "scene/scene.h"
#include "tests/render/d3d9/fake_device.h"

namespace {
namespace state_cache {

using namespace d3d9;
using d3d9_fake::handle;

// Float render states travel as the raw bits of the float in a 32-bit word, so they are read back
// by copying the bits. A numeric cast would turn 0x3F800000 into 1065353216.0 instead of 1.0.
float asFloat(uint32_t _u) {
  float f;
  std::memcpy(&f, &_u, sizeof f);
  return f;
}

// gtest builds a new fixture for each test, so cached state does not leak from one to the next.
// The cache is declared after the device it is given and is therefore destroyed before it.
class state_cache_test : public ::testing::Test {
protected:
  // Tests start in mode 2, hardware processing. A failed assertion here keeps the test body from
  // running on a cache that was not set up.
  void SetUp() override { ASSERT_TRUE(setupWith(2)); }

  // Surfaces 1 and 2 and the 640 x 480 size become the cached targets and viewport, and later
  // tests rely on these exact values being skipped when set again.
  bool setupWith(int _mode) {
    return cache.setup(0, DEVTYPE_HAL, adapter, &device, _mode, handle<surface_c>(1), handle<surface_c>(2), 640, 480);
  }

  d3d9_fake::recording_device_c device;
  d3d9_fake::table_adapter_c adapter;
  d3d_setup_c cache;
};

TEST_F(state_cache_test, RedundantSetsAreSkipped) {
  // Setup has already made calls of its own. They are dropped here so that the counts below cover
  // only this test; the state values the device holds are kept.
  device.clear();
  cache.setCullMode(CULL_NONE);
  cache.setCullMode(CULL_NONE);
  EXPECT_EQ(1, device.count("SetRenderState"));

  // The defaults are already in place: setting them again costs nothing.
  cache.resetDefaults(handle<surface_c>(1), handle<surface_c>(2), 640, 480);
  // The reset just made still had CULL_NONE to undo, so its calls are dropped. The next reset
  // finds nothing to change and must stay silent.
  device.clear();
  cache.resetDefaults(handle<surface_c>(1), handle<surface_c>(2), 640, 480);
  // Each of these calls repeats a default. If a default changes in resetDefaults, the matching
  // arguments here must change with it.
  cache.setDepth(true, true);
  cache.setBlend(false);
  cache.setSamplerFilter(3, false, false, true);
  cache.setMaterial(color_c(0, 0, 0), color_c(0, 0, 0), color_c(0, 0, 0), color_c(0, 0, 0), 0, 0);
  EXPECT_TRUE(device.calls.empty());

  // Records compare word by word.
  cache.setMaterial(color_c(0, 0, 0), color_c(0, 0, 0), color_c(1, 1, 1), color_c(0, 0, 0), 0, 1);
  // The first of the two calls differs from the default material and goes out, while this
  // identical one is skipped, which leaves a count of 1.
  cache.setMaterial(color_c(0, 0, 0), color_c(0, 0, 0), color_c(1, 1, 1), color_c(0, 0, 0), 0, 1);
  EXPECT_EQ(1, device.count("SetMaterial"));

  // Transforms always reach the device.
  mat4x3_c m(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0);
  cache.setWorld(0, m);
  cache.setWorld(0, m);
  EXPECT_EQ(2, device.count("SetTransform"));
  // World matrices are indexed 0 to 255, so index 256 is ignored and the count stays at 2.
  cache.setWorld(256, m);
  EXPECT_EQ(2, device.count("SetTransform"));
}

TEST_F(state_cache_test, NewTargetForgetsTheViewport) {
  device.clear();
  // Setup left the viewport at the full size of the target, so asking for that size again is
  // redundant.
  cache.setViewport(0, 0, 640, 480);
  EXPECT_EQ(0, device.count("SetViewport"));
  // Only the colour target differs from the current pair, so the depth surface is not sent again.
  // Direct3D 9 itself resets the viewport when render target 0 changes, which is why the cached
  // viewport no longer counts afterwards.
  cache.setRenderTargets(handle<surface_c>(7), handle<surface_c>(2));
  EXPECT_EQ(1, device.count("SetRenderTarget"));
  EXPECT_EQ(0, device.count("SetDepthStencilSurface"));
  cache.setViewport(0, 0, 640, 480);
  EXPECT_EQ(1, device.count("SetViewport"));
  // The caller gives no depth range, so the cache has to fill it in. A MaxZ left at 0 would squash
  // all depths to one value.
  EXPECT_EQ(1.0f, device.viewport.MaxZ);
  // The four flags are the red, green, blue and alpha write masks, with bits 1, 2, 4 and 8. Red
  // and blue alone give 1 + 4 = 5.
  cache.setRenderTargets(handle<surface_c>(7), handle<surface_c>(2), true, false, true, false);
  EXPECT_EQ(5u, device.renderStates[RS_COLORWRITEENABLE]);
}

TEST_F(state_cache_test, AlphaReferenceAndColourPacking) {
  // The reference is clamped to 0..1, scaled by 255 and cut off, not rounded: 0.5 gives 127.5 and
  // so 127, while 1.5 and -0.1 end at the limits 255 and 0.
  const struct {
    float reference;
    uint32_t expected;
  } refs[] = {{0.5f, 127}, {1.5f, 255}, {-0.1f, 0}, {1.0f, 255}, {0.0f, 0}};
  for (const auto& r : refs) {
    cache.setAlphaTest(true, r.reference);
    EXPECT_EQ(r.expected, device.renderStates[RS_ALPHAREF]) << r.reference;
    EXPECT_EQ(uint32_t(CMP_GREATEREQUAL), device.renderStates[RS_ALPHAFUNC]);
  }

  // Colour channels do not convert like the alpha reference: 0.5 becomes 128 here but 127 there,
  // so one conversion cannot stand in for the other. Values outside 0..1 are clamped in both.
  const struct {
    float c;
    uint8_t expected;
  } channels[] = {{0.5f, 128}, {1.0f, 255}, {0.999f, 255}, {0.001f, 0}, {-1.0f, 0}, {2.0f, 255}};
  for (const auto& c : channels) EXPECT_EQ(c.expected, packChannel(c.c)) << c.c;
  // The packed order is alpha, red, green, blue from the top byte down. A colour without an alpha
  // gets full alpha: FF, then 0.5 as 80, 0.25 as 40 and 0 as 00.
  EXPECT_EQ(0xFF804000u, packColor(color_c(0.5f, 0.25f, 0.0f)));
  // Here the alpha comes as a separate argument, so 0.5 lands in the top byte as 80 in place of
  // the usual FF.
  cache.setTextureFactor(color_c(1, 0, 0), 0.5f);
  EXPECT_EQ(0x80FF0000u, device.renderStates[RS_TEXTUREFACTOR]);
  cache.setAmbient(color_c(0, 0, 1));
  EXPECT_EQ(0xFF0000FFu, device.renderStates[RS_AMBIENT]);
}

TEST_F(state_cache_test, FogValues) {
  fog_c fog;
  fog.mode = 1;
  fog.color = color_c(1, 0, 0);
  fog.start = -5;
  fog.end = 3;
  // A negative start is raised to 0, so -5 reaches the device as 0.0, while the end of 3 passes
  // unchanged.
  cache.setFog(&fog, false);
  EXPECT_EQ(1u, device.renderStates[RS_FOGENABLE]);
  EXPECT_EQ(uint32_t(FOG_LINEAR), device.renderStates[RS_FOGVERTEXMODE]);
  EXPECT_EQ(0.0f, asFloat(device.renderStates[RS_FOGSTART]));
  EXPECT_EQ(3.0f, asFloat(device.renderStates[RS_FOGEND]));
  EXPECT_EQ(0xFFFF0000u, device.renderStates[RS_FOGCOLOR]);
  EXPECT_EQ(1u, device.renderStates[RS_RANGEFOGENABLE]);

  fog.start = 10;
  fog.end = 4;
  // An end before the start is raised to the start, so 10 and 4 give an end of 10. The second
  // argument replaces the fog colour with black, although the node's colour is still red.
  cache.setFog(&fog, true);
  EXPECT_EQ(10.0f, asFloat(device.renderStates[RS_FOGEND]));
  EXPECT_EQ(0xFF000000u, device.renderStates[RS_FOGCOLOR]);

  fog.mode = 3;
  fog.density = 1.5f;
  // Mode 3 selects squared exponential fog, whose density is limited to 1: 1.5 arrives as 1.0.
  cache.setFog(&fog, false);
  EXPECT_EQ(uint32_t(FOG_EXP2), device.renderStates[RS_FOGVERTEXMODE]);
  EXPECT_EQ(1.0f, asFloat(device.renderStates[RS_FOGDENSITY]));

  // Range fog goes on once and stays, through the cache.
  device.clear();
  cache.setFog(nullptr, false);
  EXPECT_EQ(0u, device.renderStates[RS_FOGENABLE]);
  EXPECT_EQ(uint32_t(FOG_NONE), device.renderStates[RS_FOGVERTEXMODE]);
  // The current value would still read 1 from the earlier calls. Only the history, emptied by
  // clear(), shows whether the state was written again.
  EXPECT_EQ(0u, device.renderStateHistory.count(RS_RANGEFOGENABLE));
}

TEST_F(state_cache_test, DepthStencilAndBlendOnlyWhileEnabled) {
  device.clear();
  // Depth writing is asked for, but with the test off it is turned off as well. The compare
  // function has no effect then and is not sent.
  cache.setDepth(false, true, CMP_ALWAYS);
  EXPECT_EQ(0u, device.renderStates[RS_ZENABLE]);
  EXPECT_EQ(0u, device.renderStates[RS_ZWRITEENABLE]);
  EXPECT_EQ(0u, device.renderStateHistory.count(RS_ZFUNC));

  // The operation after the compare function is the one for a pass. With the two-sided flag off,
  // the counter-clockwise states are left alone, so the CMP_LESS given here goes nowhere.
  cache.setStencil(true, 1, CMP_ALWAYS, STENCILOP_INCR, STENCILOP_KEEP, STENCILOP_KEEP, false, CMP_LESS);
  EXPECT_EQ(uint32_t(STENCILOP_INCR), device.renderStates[RS_STENCILPASS]);
  EXPECT_EQ(0u, device.renderStateHistory.count(RS_CCW_STENCILFUNC));
  cache.setStencil(true, 1, CMP_ALWAYS, STENCILOP_INCR, STENCILOP_KEEP, STENCILOP_KEEP, true, CMP_LESS, STENCILOP_DECR);
  EXPECT_EQ(uint32_t(CMP_LESS), device.renderStates[RS_CCW_STENCILFUNC]);
  EXPECT_EQ(uint32_t(STENCILOP_DECR), device.renderStates[RS_CCW_STENCILPASS]);

  // Matrices per vertex to the blend state: one or two blend with one weight.
  const std::pair<int, uint32_t> blends[] = {{1, VBF_1WEIGHTS}, {2, VBF_1WEIGHTS}, {3, VBF_2WEIGHTS},
                                             {4, VBF_3WEIGHTS}, {6, VBF_3WEIGHTS}};
  // The last weight is implied as 1 minus the others, so n matrices need n - 1 stored weights: 3
  // need two and 4 need three. One matrix is raised to one weight, and 6 matrices stop at three
  // weights, the most the fixed pipeline takes.
  for (const auto& blend : blends) {
    cache.setVertexBlend(true, blend.first);
    EXPECT_EQ(blend.second, device.renderStates[RS_VERTEXBLEND]) << blend.first;
  }
  EXPECT_EQ(1u, device.renderStates[RS_INDEXEDVERTEXBLENDENABLE]);
}

TEST_F(state_cache_test, TextureStageOperationRecords) {
  using op = d3d_setup_c::texture_op_c;
  device.clear();
  // A record holds the operation, then arguments 0, 1 and 2 in that order. The first record is for
  // colour, the second for alpha.
  cache.setTextureStage(1, op{TOP_SELECTARG1, TA_TFACTOR, TA_DIFFUSE, TA_SPECULAR}, op{TOP_MULTIPLYADD, TA_TFACTOR, TA_DIFFUSE, TA_TEXTURE},
                        handle<base_texture_c>(3));
  EXPECT_EQ(1, device.count("SetTexture"));
  EXPECT_EQ(uint32_t(TA_DIFFUSE), (device.stageStates[{1, TSS_COLORARG1}]));
  // SELECTARG1 leaves argument 2 and argument 0 alone.
  EXPECT_EQ(uint32_t(TA_CURRENT), (device.stageStates[{1, TSS_COLORARG2}]));
  // The alpha operation MULTIPLYADD computes argument 0 plus argument 1 times argument 2, so all
  // three of its arguments are sent, unlike those of the colour operation.
  EXPECT_EQ(uint32_t(TA_CURRENT), (device.stageStates[{1, TSS_COLORARG0}]));
  EXPECT_EQ(uint32_t(TA_TFACTOR), (device.stageStates[{1, TSS_ALPHAARG0}]));
  EXPECT_EQ(uint32_t(TA_TEXTURE), (device.stageStates[{1, TSS_ALPHAARG2}]));
  // With no coordinate set given, stage 1 reads set 1. The next call passes 0 explicitly, and
  // stage 2 then reads set 0.
  EXPECT_EQ(1u, (device.stageStates[{1, TSS_TEXCOORDINDEX}]));

  mat4x4_c m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  cache.setTextureStage(2, op{TOP_DISABLE, TA_TFACTOR, TA_TFACTOR, TA_TFACTOR}, op{TOP_DISABLE, 0, 0, 0}, nullptr, 0, &m);
  // A disabled operation uses no arguments, so TA_TFACTOR is not sent and the stage keeps its
  // default.
  EXPECT_EQ(uint32_t(TA_TEXTURE), (device.stageStates[{2, TSS_COLORARG1}]));
  EXPECT_EQ(0u, (device.stageStates[{2, TSS_TEXCOORDINDEX}]));
  // Passing a matrix does two things: it sends the texture transform and makes the stage use two
  // transformed coordinates. Without the flag the device would ignore the matrix.
  EXPECT_EQ(uint32_t(TTFF_COUNT2), (device.stageStates[{2, TSS_TEXTURETRANSFORMFLAGS}]));
  EXPECT_EQ(1, device.count("SetTransform"));

  cache.setSamplerFilter(5, true, false, false);
  EXPECT_EQ(uint32_t(TEXF_POINT), (device.samplerStates[{5, SAMP_MIPFILTER}]));
  EXPECT_EQ(uint32_t(TADDRESS_CLAMP), (device.samplerStates[{5, SAMP_ADDRESSW}]));
}

TEST_F(state_cache_test, LightsFromNodesAndClearedSlots) {
  // Cleared lights: point, range of bit pattern 0x5F7FFFFF, attenuation (1, 0, 0).
  uint32_t rangeBits;
  // No light has been set yet, so slot 3 shows what setup wrote. Comparing bits catches a range
  // that is off by even one rounding step.
  std::memcpy(&rangeBits, &device.lights[3].Range, 4);
  EXPECT_EQ(0x5F7FFFFFu, rangeBits);
  EXPECT_EQ(uint32_t(LIGHT_POINT), device.lights[3].Type);
  EXPECT_EQ(1.0f, device.lights[3].Attenuation0);

  ::light_c light;
  light.setType(::light_c::TYPE_POINT);
  light.enableDiffuseAffection(true);
  light.enableSpecularAffection(false);
  light.setColor(color_c(1, 0.5f, 0));
  light.setIntensity(2);
  light.setIntensityFalloff(true, true);
  light.setFalloffNominalDistance(4);
  light.setTranslation(vec3_c(1, 2, 3));
  device.clear();
  cache.setLight(2, &light);
  EXPECT_EQ(1, device.count("LightEnable"));
  // Both namespaces have a light_c: the scene node above and the device record here. The using
  // directive makes the bare name ambiguous, hence the qualifiers.
  const d3d9::light_c& r = device.lights[2];
  EXPECT_EQ(uint32_t(LIGHT_POINT), r.Type);
  // Colour is multiplied by intensity, so (1, 0.5, 0) at 2 gives (2, 1, 0) and may exceed 1.
  // Specular affection is off, so that colour goes out black.
  EXPECT_FLOAT_EQ(2.0f, r.Diffuse.r);
  EXPECT_FLOAT_EQ(1.0f, r.Diffuse.g);
  EXPECT_EQ(0.0f, r.Specular.r);
  EXPECT_EQ(0.0f, r.Diffuse.a);
  EXPECT_FLOAT_EQ(3.0f, r.Position.z);
  EXPECT_EQ(0.0f, r.Attenuation0);
  // Quadratic falloff uses 1 / (4 * 4) = 1/16 with no constant term. At the nominal distance of 4
  // the divisor is 16/16 = 1, so the light has exactly its set intensity there.
  EXPECT_FLOAT_EQ(1.0f / 16.0f, r.Attenuation2);

  cache.setLight(2, &light);
  EXPECT_EQ(1, device.count("SetLight"));
  // One further LightEnable call shows that only the slot that was on is switched off, not all of
  // them.
  cache.disableLights();
  EXPECT_EQ(2, device.count("LightEnable"));
  // Slot 9 has never held this light, so a valid slot would have sent it. The unchanged count
  // shows that the index is rejected.
  cache.setLight(9, &light);
  EXPECT_EQ(1, device.count("SetLight"));
}

TEST_F(state_cache_test, ClipPlanesCountAndTransform) {
  const vec4_c planes[6] = {vec4_c(0, 1, 0, 2), vec4_c(1, 0, 0, 0), vec4_c(0, 0, 1, 0),
                           vec4_c(0, 0, 1, 1), vec4_c(0, 0, 1, 2), vec4_c(0, 0, 1, 3)};
  device.clear();
  // Each plane sets one enable bit, so six planes give 0x3F. Without the limit, a count of 9 would
  // read past the end of the array.
  cache.setClipPlanes(planes, 9);  // counts above 6 count as 6
  EXPECT_EQ(0x3Fu, device.renderStates[RS_CLIPPLANEENABLE]);
  cache.setClipPlanes(planes, 2);
  EXPECT_EQ(3u, device.renderStates[RS_CLIPPLANEENABLE]);
  // Translating by (0, 3, 0) moves the plane y = -2 to y = 1: d becomes 2 - 3.
  mat4x4_c move(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 3, 0, 1);
  device.clear();
  // Points are row vectors, so the translation sits in the last row of the matrix.
  cache.setClipPlanes(planes, 1, &move);
  EXPECT_EQ(1, device.count("SetClipPlane"));
  const float expected[4] = {0, 1, 0, -1};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(expected[i], device.clipPlanes[0][i]) << i;
}

TEST(vertex_declaration, OffsetsAndUsages) {
  // Position, normal, two uv sets, no second format.
  const auto e = buildVertexDeclaration(vertex_format_c(1, 0, 1, 0, 2), nullptr);
  // Four elements and the end marker. A position and a normal take 12 bytes each and a uv set 8,
  // hence the offsets 0, 12, 24 and 32.
  ASSERT_EQ(5u, e.size());
  const struct {
    uint8_t usage, index;
    uint16_t offset;
  } expected[] = {{DECLUSAGE_POSITION, 0, 0}, {DECLUSAGE_NORMAL, 0, 12}, {DECLUSAGE_TEXCOORD, 0, 24}, {DECLUSAGE_TEXCOORD, 1, 32}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(expected[i].usage, e[i].usage) << i;
    EXPECT_EQ(expected[i].index, e[i].usageIndex) << i;
    EXPECT_EQ(expected[i].offset, e[i].offset) << i;
  }
  // Direct3D finds the end of a declaration by the stream number 0xFF, so this element must come
  // last.
  EXPECT_EQ(0xFF, e[4].stream);

  // Three bone influences: two weight floats and UBYTE4 indices.
  const auto skinned = buildVertexDeclaration(vertex_format_c(1, 3, 1, 0, 0), nullptr);
  // The third weight is not stored, being 1 minus the other two. The position ends at 12, two
  // floats end at 20 and the four index bytes end at 24, where the normal starts.
  EXPECT_EQ(DECLTYPE_FLOAT2, skinned[1].type);
  EXPECT_EQ(DECLUSAGE_BLENDWEIGHT, skinned[1].usage);
  EXPECT_EQ(DECLTYPE_UBYTE4, skinned[2].type);
  EXPECT_EQ(20, skinned[2].offset);
  EXPECT_EQ(24, skinned[3].offset);

  // A second stream starts at offset 0 with usage index 1 and texture sets from 8; it carries no weights.
  vertex_format_c second(0, 2, 0, 1, 1);
  const auto two = buildVertexDeclaration(vertex_format_c(1, 0, 0, 0, 0), &second);
  // The first stream gives a position and the second a colour and a uv set, followed by the end
  // marker. The two weights asked for in the second format add no element.
  ASSERT_EQ(4u, two.size());
  EXPECT_EQ(1, two[1].stream);
  EXPECT_EQ(DECLUSAGE_COLOR, two[1].usage);
  EXPECT_EQ(0, two[1].offset);
  // The first stream can use texture sets 0 to 7, so starting at 8 avoids giving two elements the
  // same usage and index. The colour is packed into 4 bytes, which puts the uv set at offset 4.
  EXPECT_EQ(8, two[2].usageIndex);
  EXPECT_EQ(4, two[2].offset);

  EXPECT_EQ(uint32_t(FVF_XYZRHW | FVF_DIFFUSE | FVF_TEX1), preTransformedFVF(vertex_format_c(0, 0, 0, 1, 1)));
  // An FVF code can describe at most eight texture sets, so 11 are cut to 8.
  EXPECT_EQ(uint32_t(FVF_XYZRHW | FVF_TEX8), preTransformedFVF(vertex_format_c(0, 0, 0, 0, 11)));
}

TEST_F(state_cache_test, DeclarationsAreCachedAndReplaceTheFVF) {
  // The first format has a position and takes the declaration path; the second has none and takes
  // the path for pre-transformed vertices, an FVF code.
  const vertex_format_c lit(1, 0, 1, 0, 1), screen(0, 0, 0, 1, 1);
  device.clear();
  cache.setVertexFormat(0, &lit, nullptr, false);
  cache.setVertexFormat(0, &lit, nullptr, false);
  EXPECT_EQ(1, device.count("CreateVertexDeclaration"));
  EXPECT_EQ(1, device.count("SetVertexDeclaration"));
  cache.setVertexFormat(0, &screen, nullptr, false);
  EXPECT_EQ(1, device.count("SetFVF"));
  // Going back to the declaration after an FVF reaches the device, and so does the FVF after it.
  cache.setVertexFormat(0, &lit, nullptr, false);
  cache.setVertexFormat(0, &screen, nullptr, false);
  // In Direct3D 9 a declaration and an FVF replace each other, so setting one must make the cache
  // forget the other. Otherwise the return to the first format would be skipped as already set.
  // The declaration object itself is reused, so the create count stays at 1.
  EXPECT_EQ(2, device.count("SetVertexDeclaration"));
  EXPECT_EQ(2, device.count("SetFVF"));
  EXPECT_EQ(1, device.count("CreateVertexDeclaration"));

  // A refused declaration is remembered as none and not asked for again.
  device.failDeclarations = true;
  // This format has not been used before, so the cache has no declaration for it and must ask the
  // device.
  const vertex_format_c odd(1, 0, 0, 1, 3);
  cache.setVertexFormat(0, &odd, nullptr, false);
  cache.setVertexFormat(0, &odd, nullptr, false);
  EXPECT_EQ(2, device.count("CreateVertexDeclaration"));
  // The count is still 2 because a refused declaration is not passed on to the device.
  EXPECT_EQ(2, device.count("SetVertexDeclaration"));
}

TEST_F(state_cache_test, StreamsInstancingAndSoftwareProcessing) {
  device.clear();
  // Setup left no index buffer bound, so a null one counts as unchanged and only the vertex stream
  // is sent.
  cache.setStreams(nullptr, handle<vertex_buffer_c>(4), 32);
  cache.setStreams(nullptr, handle<vertex_buffer_c>(4), 32);
  EXPECT_EQ(1, device.count("SetStreamSource"));
  EXPECT_EQ(0, device.count("SetIndices"));
  cache.setInstancing(0);
  EXPECT_EQ(0, device.count("SetStreamSourceFreq"));
  cache.setInstancing(5);
  EXPECT_EQ(2, device.count("SetStreamSourceFreq"));
  // The frequency words combine a flag with a number. Stream 0 carries the instance count of 5,
  // and stream 1 carries 1, which advances it once per instance.
  EXPECT_EQ(uint32_t(STREAMSOURCE_INDEXEDDATA) + 5, device.streamFrequencies[0]);
  EXPECT_EQ(uint32_t(STREAMSOURCE_INSTANCEDATA) + 1, device.streamFrequencies[1]);
  // Off again: both streams at frequency 1.
  cache.setInstancing(0);
  // Two more calls make four. Streams left at the instancing frequencies would spoil the ordinary
  // draws that follow.
  EXPECT_EQ(4, device.count("SetStreamSourceFreq"));
  EXPECT_EQ(1u, device.streamFrequencies[0]);
  EXPECT_EQ(1u, device.streamFrequencies[1]);
  // Software processing reaches the device only in mixed mode.
  cache.setSoftwareProcessing(true);
  EXPECT_EQ(0, device.count("SetSoftwareVertexProcessing"));
  ASSERT_TRUE(setupWith(1));
  device.clear();
  cache.setSoftwareProcessing(true);
  cache.setSoftwareProcessing(true);
  EXPECT_EQ(1, device.count("SetSoftwareVertexProcessing"));
}

TEST(d3d_info, CapabilityQueries) {
  d3d9_fake::recording_device_c device;
  d3d9_fake::table_adapter_c adapter;
  d3d_info_c info;
  device.caps.MaxVertexBlendMatrixIndex = 37;
  device.caps.MaxVertexBlendMatrices = 2;
  device.caps.MaxUserClipPlanes = 0;
  device.caps.MaxTextureBlendStages = 3;
  device.caps.VertexShaderVersion = vertexShaderVersion(1, 1);
  ASSERT_TRUE(info.initCaps(0, DEVTYPE_HAL, adapter, device, 1));
  // The device's index limit of 37 is halved to 18. The software answers, 255 indices, 4 matrices
  // and 6 planes, are fixed and do not depend on the caps set above.
  EXPECT_EQ(18u, info.maxBlendIndex(false));
  EXPECT_EQ(255u, info.maxBlendIndex(true));
  EXPECT_EQ(2u, info.maxBlendMatrices(false));
  EXPECT_EQ(4u, info.maxBlendMatrices(true));
  EXPECT_EQ(0u, info.maxUserClipPlanes(false));
  EXPECT_EQ(6u, info.maxUserClipPlanes(true));
  EXPECT_EQ(3u, info.maxTextureStages());
  EXPECT_FALSE(info.supportsVertexShader(2, 0, false));
  // Software processing runs vertex shaders up to 3.0, even though this device stops at 1.1; 3.1
  // is refused.
  EXPECT_TRUE(info.supportsVertexShader(3, 0, true));
  EXPECT_FALSE(info.supportsVertexShader(3, 1, true));
  EXPECT_TRUE(info.supportsPixelShader(1, 4));
  EXPECT_FALSE(info.hasInstancing());

  device.caps.DeclTypes = 0;
  // The answers are taken from the caps during initCaps, so each change to them needs another call
  // before it shows.
  ASSERT_TRUE(info.initCaps(0, DEVTYPE_HAL, adapter, device, 2));
  // Blend indices are stored as UBYTE4. A device without that declaration type cannot read them,
  // whatever index limit it reports.
  EXPECT_EQ(0u, info.maxBlendIndex(false));
  EXPECT_EQ(2u, info.maxBlendMatrices(true));  // hardware mode has no software view

  // The "INST" probe turns instancing on and answers through POINTSIZE.
  adapter.instancing = true;
  ASSERT_TRUE(info.initCaps(0, DEVTYPE_HAL, adapter, device, 2));
  EXPECT_TRUE(info.hasInstancing());
  EXPECT_EQ(uint32_t(FMT_INST), device.renderStates[RS_POINTSIZE]);

  // Never more than 8 stages, whatever the device allows, nor more than it samples at once.
  device.caps.MaxTextureBlendStages = 16;
  device.caps.MaxSimultaneousTextures = 12;
  ASSERT_TRUE(info.initCaps(0, DEVTYPE_HAL, adapter, device, 2));
  // The smallest of 16 stages, 12 simultaneous textures and the fixed 8 wins; below, 5 textures
  // win over 8.
  EXPECT_EQ(8u, info.maxTextureStages());
  device.caps.MaxSimultaneousTextures = 5;
  ASSERT_TRUE(info.initCaps(0, DEVTYPE_HAL, adapter, device, 2));
  EXPECT_EQ(5u, info.maxTextureStages());

  device.failCaps = true;
  EXPECT_FALSE(info.initCaps(0, DEVTYPE_HAL, adapter, device, 2));
}

// The specular colour and power reach the device only together: a colour that is not black (any
// component 2^-23 or more from 0, either way) and a power above 0; otherwise both are 0.
TEST_F(state_cache_test, SpecularNeedsAColourAndAPositivePower) {
  const struct {
    color_c specular;
    float power;
    bool kept;
  } rows[] = {{color_c(0.5f, 0.25f, 1), 8, true},  {color_c(0.5f, 0.25f, 1), 0, false},
              {color_c(0.5f, 0.25f, 1), -2, false}, {color_c(0, 0, 0), 8, false},
              {color_c(0, 0, 2e-7f), 8, true}, {color_c(0, 0, 1e-7f), 8, false},
              {color_c(-0.5f, 0, 0), 8, true},   {color_c(0, 1.1920929e-7f, 0), 8, true}};
  // Neighbouring rows can give the same record, as the three dropped ones in a row do. The cache
  // then skips the call, but the record the device still holds is the expected one.
  for (const auto& r : rows) {
    cache.setMaterial(color_c(0, 0, 0), color_c(0, 0, 0), color_c(1, 1, 1), r.specular, r.power, 1);
    const material_c& m = device.material;
    EXPECT_EQ(r.kept ? r.specular.r : 0.0f, m.Specular.r) << r.specular.b << " " << r.power;
    EXPECT_EQ(r.kept ? r.specular.g : 0.0f, m.Specular.g) << r.specular.b << " " << r.power;
    EXPECT_EQ(r.kept ? r.specular.b : 0.0f, m.Specular.b) << r.specular.b << " " << r.power;
    EXPECT_EQ(0.0f, m.Specular.a) << r.specular.b << " " << r.power;
    EXPECT_EQ(r.kept ? r.power : 0.0f, m.Power) << r.specular.b << " " << r.power;
  }
}

// Which geometry is processed in software, by mode and hardware limits. A blend index of 37 gives
// 18 matrix indices in hardware, 35 only 17.
TEST(d3d_info, SoftwareGeometryByModeAndLimits) {
  // Mode 0 is all software and mode 2 all hardware, even with every cap at 0. In mode 1 a vertex
  // shader needs version 1.1, and the weights do not matter. Without one, any weights need that
  // many blend matrices and 18 indices: 3 weights exceed 2 matrices, and an index limit of 35
  // fails even for 1 weight, yet is fine for none.
  struct row_s {
    int mode;
    uint32_t vertexShader, blendMatrices, blendIndex;
    bool usesVertexShader;
    int weights;
    bool software;
  } const rows[] = {
      {0, vertexShaderVersion(2, 0), 4, 63, false, 0, true},
      {2, 0, 0, 0, true, 4, false},
      {1, vertexShaderVersion(1, 1), 2, 37, true, 4, false},
      {1, vertexShaderVersion(1, 0), 4, 63, true, 0, true},
      {1, vertexShaderVersion(1, 0), 2, 35, false, 0, false},
      {1, vertexShaderVersion(1, 1), 2, 37, false, 2, false},
      {1, vertexShaderVersion(1, 1), 2, 37, false, 3, true},
      {1, vertexShaderVersion(1, 1), 4, 35, false, 1, true},
  };
  for (const row_s& row : rows) {
    d3d9_fake::recording_device_c device;
    d3d9_fake::table_adapter_c adapter;
    device.caps.VertexShaderVersion = row.vertexShader;
    device.caps.MaxVertexBlendMatrices = row.blendMatrices;
    device.caps.MaxVertexBlendMatrixIndex = row.blendIndex;
    d3d_info_c info;
    ASSERT_TRUE(info.initCaps(0, DEVTYPE_HAL, adapter, device, row.mode));
    EXPECT_EQ(row.software, info.needsSoftwareGeometry(row.usesVertexShader, row.weights))
        << "mode " << row.mode << " blend index " << row.blendIndex << " weights " << row.weights;
  }
}

// An entry written behind the cache's back is forgotten: the next set reaches the device even with
// the value the cache last sent, then is cached again; other entries stay cached.
TEST_F(state_cache_test, ForgottenEntriesReachTheDeviceAgain) {
  const vertex_format_c lit(1, 0, 1, 0, 1), screen(0, 0, 0, 1, 1);
  const d3d_setup_c::texture_op_c modulate{TOP_MODULATE, TA_CURRENT, TA_TEXTURE, TA_CURRENT};
  using calls_t = std::map<std::string, int>;
  // Expected counts cover only what was forgotten: two render states are set in the first case but
  // one goes out again. "No texture" and "no shaders" show that null is a cached value of its own,
  // so a forgotten entry needs a different mark, or setting null would be skipped.
  const struct {
    const char* name;
    std::function<void()> set, forget;
    calls_t expected;
  } cases[] = {
      {"render state", [&] { cache.setCullMode(CULL_NONE), cache.setLighting(true); },
       [&] { cache.forgetRenderState(RS_CULLMODE); }, {{"SetRenderState", 1}}},
      {"all render states", [&] { cache.setBlend(true, BLEND_ONE, BLEND_ONE), cache.setSpecular(false); },
       [&] { cache.forgetRenderStates(); }, {{"SetRenderState", 5}}},
      {"sampler state", [&] { cache.setSamplerFilter(3, true, true, false), cache.setSamplerFilter(4, false, false, true); },
       [&] { cache.forgetSamplerState(3, SAMP_MINFILTER); }, {{"SetSamplerState", 1}}},
      {"texture stage state", [&] { cache.setTextureStage(1, modulate, modulate, nullptr); },
       [&] { cache.forgetTextureStageState(1, TSS_COLOROP); }, {{"SetTextureStageState", 1}}},
      {"no texture", [&] { cache.setTexture(2, nullptr), cache.setTexture(3, nullptr); }, [&] { cache.forgetTexture(2); },
       {{"SetTexture", 1}}},
      {"texture", [&] { cache.setTexture(7, handle<base_texture_c>(9)); }, [&] { cache.forgetTexture(7); }, {{"SetTexture", 1}}},
      {"no shaders", [&] { cache.setVertexFormat(0, nullptr, nullptr, false), cache.setPixelShader(0); },
       [&] { cache.forgetShaders(); }, {{"SetVertexShader", 1}, {"SetPixelShader", 1}}},
      {"declaration", [&] { cache.setVertexFormat(0, &lit, nullptr, false); }, [&] { cache.forgetVertexFormat(); },
       {{"SetVertexDeclaration", 1}}},
      {"FVF code", [&] { cache.setVertexFormat(0, &screen, nullptr, false); }, [&] { cache.forgetVertexFormat(); }, {{"SetFVF", 1}}},
      {"streams", [&] { cache.setStreams(handle<index_buffer_c>(7), handle<vertex_buffer_c>(4), 32); }, [&] { cache.forgetStreams(); },
       {{"SetStreamSource", 2}, {"SetIndices", 1}}},
      {"targets and viewport",
       [&] { cache.setRenderTargets(handle<surface_c>(1), handle<surface_c>(2)), cache.setViewport(0, 0, 640, 480); },
       [&] {
         cache.forgetTargets();
         // Still reported as current: whoever wrote behind the cache puts them back.
         EXPECT_EQ(handle<surface_c>(1), cache.getCurrentTarget());
         EXPECT_EQ(handle<surface_c>(2), cache.getCurrentDepthSurface());
       },
       {{"SetRenderTarget", 1}, {"SetDepthStencilSurface", 1}, {"SetViewport", 1}}},
      {"indices out of range", [&] { cache.setSamplerFilter(0, false, false, true), cache.setTexture(0, nullptr); },
       [&] {
         // The indices lie just outside each range: 16 samplers, 8 textures, 8 stages. They must
         // be ignored without touching a neighbour, so the next set is still silent.
         cache.forgetSamplerState(-1, SAMP_MINFILTER), cache.forgetSamplerState(16, SAMP_MINFILTER);
         cache.forgetTexture(-1), cache.forgetTexture(8);
         cache.forgetTextureStageState(8, TSS_COLOROP), cache.forgetRenderState(RS_COUNT);
       },
       {}},
  };
  // The cases share one cache, so the first set only brings it to a known state and its calls are
  // thrown away.
  for (const auto& c : cases) {
    c.set();
    device.clear();
    c.set();
    EXPECT_EQ(calls_t{}, device.calls) << c.name << ": cached";
    // Forgetting must not call the device itself, since such a call would be counted in the
    // comparison below. That comparison is of the whole call map, so an unexpected extra call
    // fails too.
    c.forget();
    c.set();
    EXPECT_EQ(c.expected, device.calls) << c.name << ": after forgetting";
    device.clear();
    c.set();
    EXPECT_EQ(calls_t{}, device.calls) << c.name << ": cached again";
  }
}

}  // namespace state_cache
}  // namespace
