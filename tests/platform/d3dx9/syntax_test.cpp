// The effect parser: parameters, annotations, samplers, techniques, and refusals with file and
// line.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/d3dx9/fx_syntax.h"

namespace {

using namespace d3dx9;

// Parses one effect that uses each supported construct, then checks both results of the parser:
// the structured description and the shader text that is left for the compiler.
TEST(fx_syntax_test, ReadsParametersAnnotationsAndTechniques) {
  const char* text = R"(#line 1 "demo.fx"
float4x4 wvp : WorldViewProjection;
row_major float4x3 bones[2] : WORLD;
float4 tint = {1, 0.5, 0, 1};
float scale = 2;
texture diffuseMap : DIFFUSE < string ResourceName = "a\\b.dds"; int width = 4; float2 viewportratio = {0.5, 0.25}; >;
sampler2D diffuseSampler = sampler_state { Texture = <diffuseMap>; MinFilter = Linear; AddressU = Clamp; };
float4 ps(float2 uv : TEXCOORD0) : COLOR { return tex2D(diffuseSampler, uv) * tint; }
technique main < string note = "x"; > {
  pass p0 < string layer = "transparent"; > {
    AlphaBlendEnable = true; SrcBlend = SrcAlpha; FogStart = 1.5;
    PixelShader = compile ps_2_0 ps();
  }
}
)";
  fx_file_c f = parseEffect(text, "unused");
  // The name in the #line directive takes the place of the one passed to parseEffect.
  EXPECT_EQ("demo.fx", f.fileName);
  // The sampler counts as a parameter too, next to the two matrices, the two numeric values and
  // the texture. Its states are listed separately in samplers.
  ASSERT_EQ(6u, f.parameters.size());
  EXPECT_EQ("WorldViewProjection", f.parameters[0].semantic);
  EXPECT_TRUE(f.parameters[0].type.matrix);
  EXPECT_EQ(4u, f.parameters[0].type.rows);
  EXPECT_EQ(2u, f.parameters[1].elements);
  EXPECT_TRUE(f.parameters[1].type.rowMajor);
  EXPECT_EQ(3u, f.parameters[1].type.columns);
  EXPECT_EQ((std::vector<float>{1, 0.5f, 0, 1}), f.parameters[2].numbers);
  EXPECT_EQ(2.0f, f.parameters[3].numbers[0]);
  ASSERT_EQ(3u, f.parameters[4].annotations.size());
  // A parameter holds indices into the file's common annotation list, not the annotations
  // themselves, so reading one takes two lookups.
  const fx_value_c& name = f.annotations[f.parameters[4].annotations[0]];
  EXPECT_EQ("ResourceName", name.name);
  EXPECT_EQ("a\\\\b.dds", name.text);  // the text as written between the quotes
  EXPECT_EQ(0.25f, f.annotations[f.parameters[4].annotations[2]].numbers[1]);
  ASSERT_EQ(1u, f.samplers.size());
  EXPECT_EQ(3u, f.samplers[0].states.size());
  ASSERT_EQ(1u, f.techniques.size());
  EXPECT_EQ("main", f.techniques[0].name);
  ASSERT_EQ(1u, f.techniques[0].passes.size());
  EXPECT_EQ(4u, f.techniques[0].passes[0].states.size());
  // States keep their written order, so the shader assignment comes fourth, at index 3, after the
  // three plain states.
  EXPECT_EQ(fx_assignment_c::COMPILE, f.techniques[0].passes[0].states[3].kind);
  EXPECT_EQ("ps_2_0", f.techniques[0].passes[0].states[3].profile);
  EXPECT_EQ((std::vector<std::string>{"ps"}), f.functions);
  // The compiler's text keeps the lines and loses the effect-only syntax.
  const std::string original = text;
  // Equal newline counts keep each remaining line at its number, so a compiler error still points
  // to the right line of the effect.
  EXPECT_EQ(std::count(original.begin(), original.end(), '\n'),
            std::count(f.shaderText.begin(), f.shaderText.end(), '\n'));
  EXPECT_EQ(std::string::npos, f.shaderText.find("technique"));
  EXPECT_EQ(std::string::npos, f.shaderText.find("sampler_state"));
  EXPECT_EQ(std::string::npos, f.shaderText.find("texture"));
  // Only the state block is cut from a sampler; its declaration has to stay because the shader
  // functions use it.
  EXPECT_NE(std::string::npos, f.shaderText.find("sampler2D diffuseSampler"));
}

TEST(fx_syntax_test, RefusesWhatItDoesNotSupportWithFileAndLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"#line 1 \"a.fx\"\nfloat4 x;\n#include \"b.fx\"\n", "a.fx(2): error: preprocessor directive not supported: include \"b.fx\""},
      {"float x;\n\nMyStruct s;\n", "effect.fx(3): error: unsupported parameter type 'MyStruct'"},
      {"float x : register(c0);\n", "effect.fx(1): error: register bindings are not supported"},
      {"technique t { pass p { VertexShader = compile vs_2_0 f(1); } }\n", "effect.fx(1): error: compile with arguments is not supported"},
      {"technique t {\n pass p {\n ZEnable = ; } }\n", "effect.fx(3): error: unsupported state value"},
      {"float a, b;\n", "effect.fx(1): error: one parameter per declaration"},
      {"/* open\n", "effect.fx(1): error: unterminated comment"},
      {"float huge[99999999999];\n", "effect.fx(1): error: array size must be a number from 1 to 65536"},
      {"float none[0];\n", "effect.fx(1): error: array size must be a number from 1 to 65536"},
      {"technique t { pass p { ", "effect.fx(1): error: expected a name before end of file"},
  };
  for (const auto& c : cases) {
    try {
      // The parser reports a refusal only by throwing, so reaching the line after this call means
      // the bad text was accepted.
      parseEffect(c.text, "effect.fx");
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const fx_error_c& e) {
      EXPECT_EQ(c.message, std::string(e.what())) << c.text;
    }
  }
}

}  // namespace
