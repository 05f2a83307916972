// The project's own effects compile, and their parameters, semantics and annotations enumerate
// as written.
#include "tests/platform/d3dx9/effect_fixture.h"

namespace d3dx9_test {
namespace {

using demo_effects_test = effect_fixture_c;

// Ends in a slash because the tests append bare file names to it.
const std::string shaderFolder = std::string(VO_TEST_SOURCE_DIR) + "/../../../data/shaders/";

// "name:semantic" of every parameter, in order.
std::vector<std::string> parameterList(effect_c& _effect) {
  effect_desc_c desc;
  _effect.GetDesc(&desc);
  std::vector<std::string> list;
  // Indexes follow declaration order, so the result can be compared with a literal list; moving a
  // parameter in an effect changes the outcome.
  for (uint32_t i = 0; i < desc.Parameters; ++i) {
    parameter_desc_c p;
    // With noHandle as the parent, the index counts top-level parameters.
    _effect.GetParameterDesc(_effect.GetParameter(noHandle, i), &p);
    // The colon is added even when there is no semantic, so such a parameter reads
    // "DiffuseSampler:" in the expected lists.
    list.push_back(p.Name + ":" + p.Semantic);
  }
  return list;
}

// "name=value" of every annotation of an object; vectors give their first two values.
std::vector<std::string> annotationList(effect_c& _effect, handle_t _object) {
  std::vector<std::string> list;
  // No annotation count is asked for: the index rises until GetAnnotation gives noHandle, so an
  // object without annotations yields an empty list.
  for (uint32_t i = 0;; ++i) {
    handle_t a = _effect.GetAnnotation(_object, i);
    if (a == noHandle) break;
    parameter_desc_c d;
    _effect.GetParameterDesc(a, &d);
    std::string value;
    if (d.Type == PT_STRING) {
      _effect.GetString(a, &value);
    } else if (d.Class == PC_VECTOR) {
      // GetVector fills four floats whatever the declared width, so the buffer must hold four even
      // though two are printed.
      float v[4];
      _effect.GetVector(a, v);
      // to_string prints six decimals and substr cuts to four characters without rounding: 0.5
      // becomes "0.500000", then "0.50".
      value = std::to_string(v[0]).substr(0, 4) + "," + std::to_string(v[1]).substr(0, 4);
    } else {
      // Whatever is neither a string nor a vector is read as an integer, which suits values such
      // as width=64.
      int32_t n = 0;
      _effect.GetInt(a, &n);
      value = std::to_string(n);
    }
    list.push_back(d.Name + "=" + value);
  }
  return list;
}

TEST_F(demo_effects_test, CompileAndEnumerateAsWritten) {
  // Names and semantics are compared with their case, so "DIFFUSE" in one row and "Diffuse" in
  // another are distinct expectations that mirror each effect's own spelling.
  const struct {
    const char* file;
    std::vector<std::string> parameters;
    const char* technique;
    std::vector<std::string> passAnnotations;
  } cases[] = {
      {"diffuse.fx", {"WorldViewProjection:WORLDVIEWPROJECTION", "MaterialDiffuse:DIFFUSE", "DiffuseMap:DIFFUSE", "DiffuseSampler:"}, "Diffuse", {}},
      {"glass.fx", {"WorldViewProjection:WorldViewProjection", "Opacity:OPACITY", "DiffuseMap:Diffuse", "DiffuseSampler:"}, "Glass",
       {"layer=transparent"}},
      {"skinned.fx", {"World:WORLD", "ViewProjection:VIEWPROJECTION", "MaterialDiffuse:MaterialDiffuse", "LightDirection:DIRECTION"}, "Skinned", {}},
      {"invert.fx", {"ViewportSize:VIEWPORTPIXELSIZE", "Frame:RENDERCOLORTARGET", "FrameSampler:"}, "Invert", {"layer=fx"}},
      {"ripples.fx", {"WorldViewProjection:WorldViewProjection", "Time:TIME", "RippleScale:", "Ripples:", "ReflectionMap:REFLECTION",
                      "RippleSampler:", "ReflectionSampler:"}, "water_no_refraction", {"layer=Transparent"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The effect is compiled from memory, so the #line directive makes error messages carry the
    // file name and count from the file's own first line.
    std::string text = "#line 1 \"" + std::string(c.file) + "\"\n" + readFile(shaderFolder + c.file);
    std::string errors;
    auto effect = create(text, &errors);
    // The effect is dereferenced below, so a failed compile must end the test here; the remaining
    // rows are then not run.
    ASSERT_TRUE(effect) << errors;
    EXPECT_EQ(c.parameters, parameterList(*effect));
    handle_t technique = noHandle;
    // Starting from noHandle yields the first technique that validates on the device, so the name
    // check also pins which one is chosen, such as "water_no_refraction" for ripples.fx.
    ASSERT_EQ(OK, effect->FindNextValidTechnique(noHandle, &technique));
    technique_desc_c desc;
    effect->GetTechniqueDesc(technique, &desc);
    EXPECT_EQ(c.technique, desc.Name);
    // Only the first pass is examined; an empty expected list asserts that it has no annotations.
    EXPECT_EQ(c.passAnnotations, annotationList(*effect, effect->GetPass(technique, 0)));
  }
}

// The sky's effects: the border, the cloud sprites and the trail ribbons take the parameters the
// level sets on them by name.
TEST_F(demo_effects_test, SkyEffectsCompileWithTheParametersTheLevelSets) {
  const std::string fxFolder = std::string(VO_TEST_SOURCE_DIR) + "/../../../data/fx/";
  // Unlike the table in the test above, this one has no column for pass annotations, so they are
  // not compared.
  const struct {
    const char* file;
    std::vector<std::string> parameters;
    const char* technique;
  } cases[] = {
      {"border.fx", {"WorldViewProjection:WORLDVIEWPROJECTION", "fade_out:", "DiffuseMap:DIFFUSE", "DiffuseSampler:"}, "Border"},
      {"cloud.fx", {"WorldViewProjection:WORLDVIEWPROJECTION", "CloudAtlas:", "AtlasSampler:"}, "Cloud"},
      {"trail.fx", {"ViewProjection:VIEWPROJECTION", "cur_time:", "lifetime:", "inv_lifetime:", "last_position:",
                    "DiffuseMap:DIFFUSE", "DiffuseSampler:"}, "Trail"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string errors;
    // The #line prefix serves the same purpose as above: compile errors point into the effect
    // file.
    auto effect = create("#line 1 \"" + std::string(c.file) + "\"\n" + readFile(fxFolder + c.file), &errors);
    ASSERT_TRUE(effect) << errors;
    EXPECT_EQ(c.parameters, parameterList(*effect));
    handle_t technique = noHandle;
    ASSERT_EQ(OK, effect->FindNextValidTechnique(noHandle, &technique));
    technique_desc_c desc;
    effect->GetTechniqueDesc(technique, &desc);
    EXPECT_EQ(c.technique, desc.Name);
  }
}

TEST_F(demo_effects_test, TextureAnnotationsReadWithTheirTypes) {
  auto invert = create(readFile(shaderFolder + "invert.fx"));
  ASSERT_TRUE(invert);
  // The extra parentheses keep the preprocessor from splitting the braced list at its commas into
  // several macro arguments.
  EXPECT_EQ((std::vector<std::string>{"format=A8R8G8B8", "viewportratio=0.50,0.50"}),
            annotationList(*invert, invert->GetParameterByName(noHandle, "Frame")));
  auto ripples = create(readFile(shaderFolder + "ripples.fx"));
  ASSERT_TRUE(ripples);
  // Covers both the string branch and the integer branch of annotationList.
  EXPECT_EQ((std::vector<std::string>{"function=makeRipples", "target=tx_1_0", "format=A8R8G8B8", "width=64", "height=64"}),
            annotationList(*ripples, ripples->GetParameterByName(noHandle, "Ripples")));
  // The fill function compiles from the same text as a texture shader.
  std::string text = readFile(shaderFolder + "ripples.fx"), errors;
  std::shared_ptr<compiled_function_c> function;
  // The entry point and target repeat the "function" and "target" annotation values checked above,
  // so the three must change together.
  EXPECT_EQ(OK, D3DXCompileShader(text.data(), text.size(), "makeRipples", "tx_1_0", &function, &errors)) << errors;
  std::unique_ptr<texture_shader_c> shader;
  ASSERT_EQ(OK, D3DXCreateTextureShader(device.get(), function, &shader));
  std::shared_ptr<texture_c> texture;
  // Size and format match the width, height and format annotations. The managed pool keeps the
  // texture lockable, which the fill needs because it runs the shader on the CPU.
  ASSERT_EQ(OK, device->CreateTexture(64, 64, 1, 0, FMT_A8R8G8B8, POOL_MANAGED, &texture));
  EXPECT_EQ(OK, D3DXFillTextureTX(texture.get(), shader.get()));
}

TEST_F(demo_effects_test, ParameterDescriptionsGiveClassTypeAndSize) {
  auto skinned = create(readFile(shaderFolder + "skinned.fx"));
  ASSERT_TRUE(skinned);
  parameter_desc_c d;
  ASSERT_EQ(OK, skinned->GetParameterDesc(skinned->GetParameterByName(noHandle, "World"), &d));
  EXPECT_EQ(PC_MATRIX_COLUMNS, d.Class);
  EXPECT_EQ(PT_FLOAT, d.Type);
  EXPECT_EQ(30u, d.Elements);
  // Bytes covers the whole array: 4 bytes per float times 16 floats times 30 matrices is 1920.
  EXPECT_EQ(4u * 4 * 4 * 30, d.Bytes);
  ASSERT_EQ(OK, skinned->GetParameterDesc(skinned->GetParameterByName(noHandle, "LightDirection"), &d));
  EXPECT_EQ(PC_VECTOR, d.Class);
  EXPECT_EQ(3u, d.Columns);
  auto diffuse = create(readFile(shaderFolder + "diffuse.fx"));
  ASSERT_TRUE(diffuse);
  ASSERT_EQ(OK, diffuse->GetParameterDesc(diffuse->GetParameterByName(noHandle, "DiffuseMap"), &d));
  EXPECT_EQ(PC_OBJECT, d.Class);
  EXPECT_EQ(PT_TEXTURE, d.Type);
  // Nothing has been set on this effect, so the value read is the default from its source; only
  // the fourth component is checked.
  float white[4];
  diffuse->GetVector(diffuse->GetParameterByName(noHandle, "MaterialDiffuse"), white);
  EXPECT_EQ(1.0f, white[3]);
}

}  // namespace
}  // namespace d3dx9_test
