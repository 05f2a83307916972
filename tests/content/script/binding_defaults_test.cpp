// Defaults of the engine package's optional arguments, the string test of the effect-file
// variants and delete of none: each chunk leaves its answer in the global result, read as text.

#include <gtest/gtest.h>

#include <string>

#include "render/render_layers.h"
#include "scene/scene.h"
#include "tests/content/script/engine_state.h"
#include "tests/render/fake/recording_renderer.h"

namespace {

class EngineBindingAnswers : public ::testing::Test {
protected:
  void SetUp() override
  {
    previous_ = renderer_c::getCurrent();
    renderer_c::makeCurrent(&renderer_);
  }

  void TearDown() override
  {
    script.close();
    renderer_.flushAll();
    renderer_c::makeCurrent(previous_);
  }

  // Runs the chunk; its error, or the text of the global result.
  std::string answer(const std::string& _chunk)
  {
    const std::string failure = script.run(_chunk);
    if (!failure.empty()) return "error: " + failure;
    lua_getglobal(script.get(), "result");
    const char* text = lua_tostring(script.get(), -1);
    std::string value = text ? text : (lua_isnil(script.get(), -1) ? "nil" : "?");
    lua_pop(script.get(), 1);
    return value;
  }

  recording_renderer_c renderer_;
  renderer_c* previous_ = nullptr;
  engine_state_c script;
};

struct answer_case_s {
  const char* what;
  const char* chunk;
  const char* expected;
};

// A camera 15 units from the origin, where an object with no bounds has its centre.
const char* const camera15 = "local camera = camera_c('camera') camera:setTranslation(vec3_c(0, 0, 15)) ";

const answer_case_s defaultCases[] = {
  {"countPrimitives counts every kind by default: a quad of 2 x 2 cells",
   "local q = geom_object_c:createQuad('q', 1, 2, color_c(1, 1, 1)) result = q:getModel(0):countPrimitives() q:delete()",
   "8"},
  {"countPrimitives counts every kind by default: a sphere",
   "local s = geom_object_c:createSphere('s', 1, 4, 3, color_c(1, 1, 1)) result = s:getModel(0):countPrimitives() s:delete()",
   "28"},
  {"getCurrentModel takes the scale 1 by default: the range [10, 20) at 15",
   "local g = geom_object_c('g') local near, far = model_c('near'), model_c('far') "
   "near:setLODDistance(0, 10) far:setLODDistance(10, 20) g:addModel(near) g:addModel(far) "
   "result = g:getCurrentModel(0, camera):getName()",
   "far"},
  {"getDistanceDissolve takes the scale 1 by default: halfway between 10 and 20",
   "local n = null_object_c('n') n:enableDistanceDissolve(true) n:setDissolveDistance(10, 20) "
   "result = n:getDistanceDissolve(camera)",
   "0.5"},
  {"getCompleteDissolve takes the scale 1 by default: halfway between 10 and 20",
   "local n = null_object_c('n') n:enableDistanceDissolve(true) n:setDissolveDistance(10, 20) "
   "result = n:getCompleteDissolve(camera)",
   "0.5"},
};

TEST_F(EngineBindingAnswers, OptionalArgumentsTakeTheirDefaults)
{
  for (const answer_case_s& c : defaultCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, answer(std::string(camera15) + c.chunk));
  }
}

// The effect-file variants take a number as its text, like surface_c:setShader does.
TEST_F(EngineBindingAnswers, ANumberNamesThePreAndPostProcessEffectByItsText)
{
  scene_c scene("scene");
  pushEngineItem(script.get(), &scene);
  lua_setglobal(script.get(), "scene");
  EXPECT_EQ("true 5 true 7", answer("local a, n = scene:addPreprocess(5) local b, m = scene:addPostprocess(7) "
                                    "result = tostring(a) .. ' ' .. n .. ' ' .. tostring(b) .. ' ' .. m"));
  ASSERT_EQ(1, scene.countPreprocesses());
  ASSERT_EQ(1, scene.countPostprocesses());
  EXPECT_EQ("5", scene.getPreprocess(0)->getSource().getName());
  EXPECT_EQ("7", scene.getPostprocess(0)->getSource().getName());
}

// delete of none does nothing, for every class that has delete: nil, a missing argument and a value
// that is no object all read as none.
TEST_F(EngineBindingAnswers, DeleteOfNoneDoesNothing)
{
  for (const char* name : {"animation_c", "entity_c", "projector_c", "camera_c", "light_c", "material_c",
                           "shader_c", "surface_c", "model_c", "null_object_c", "aggregate_c", "scene_c",
                           "geom_object_c", "bone_c", "rigged_object_c", "sprite_c", "flare_c", "emitter_c",
                           "terrain_c", "renderer_c"}) {
    SCOPED_TRACE(name);
    for (const char* none : {"nil", "", "5", "'entity_c'", "{}", "true"})
      EXPECT_EQ("done", answer(std::string(name) + ".delete(" + none + ") result = 'done'")) << none;
  }
}

}  // namespace
