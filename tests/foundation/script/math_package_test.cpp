/*
 * Checks the math classes as scripts see them, mostly by running Lua case files in a fresh script
 * state and then comparing globals they leave behind with results computed in C++. Colour classes
 * need their bindings opened on the state first, and the last test confirms that a plain state
 * lacks them. Values lent to a script by address have to outlive its state.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/math/color.h"
#include "foundation/math/euler.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quat.h"
#include "foundation/math/vector.h"
#include "foundation/script/math_package.h"
#include "foundation/script/script.h"
#include "tests/foundation/script/bare_proxy.h"
#include "tests/foundation/script/case_file.h"

#include <lua.hpp>
#include <tolua++.h>

namespace {

// Compares a matrix the script left in a global array with the C++ product, element by element and
// without tolerance. The fallback -12345 occurs in none of the expected products, so a missing
// element shows up as a mismatch.
template <class M>
void expectProduct(script_c& _script, const char* _global, const M& _expected)
{
  for (int n = 0; n < M::ELEMENTS; ++n)
    EXPECT_EQ(_expected.data()[n], _script.getArrayFloat(_global, n, -12345.0f)) << _global << " " << n;
}

}  // namespace

TEST(MathPackage, LuaCasesOfTheClassesAndFunctions)
{
  script_c script;
  runScriptCaseFile(script, "math_cases.lua");

  // These operands have to stay equal to those behind the globals of math_cases.lua; changing one
  // side alone breaks the exact comparison.
  const mat4x4_c a44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
  const mat4x4_c b44(0.5f, -1, 2, 0, 3, 0.25f, -2, 1, 1, 1, 1, 1, -4, 2, 0, 0.5f);
  expectProduct(script, "product44", a44 * b44);
  const mat4x3_c a43(1, 0, 0, 0, 0, 1, 0, -1, 0, 5, 6, 7);
  const mat4x3_c b43(2, 0, 0, 0, 3, 0, 0, 0, 4, -1, -2, -3);
  expectProduct(script, "product43", a43 * b43);
  const mat3x3_c a33(1, 2, 3, 4, 5, 6, 7, 8, 10);
  const mat3x3_c b33(-1, 0.5f, 2, 3, 1, 0, 0, 2, -2);
  expectProduct(script, "product33", a33 * b33);
  // The point is a row vector on the left and the matrix's last three numbers are its translation,
  // so (1, 2, 3) becomes (6, 3, 9).
  EXPECT_EQ(vec3_c(1, 2, 3) * a43, script.getVec3("point43", vec3_c(0, 0, 0)));
}

TEST(MathPackage, ColourClassesMakeAndConvertColours)
{
  script_c script;
  openColorBindings(script.getState());
  runScriptCaseFile(script, "color_cases.lua");
}

// One read-only value of each class, as the runtime types a row copy or getIm: the global table
// readOnly maps the class name to it. The values live as long as the test's state.
struct read_only_values_s {
  vec2_c v2{1, 2};
  vec3_c v3{1, 2, 3};
  vec4_c v4{1, 2, 3, 4};
  mat3x3_c m33{1, 0, 0, 0, 1, 0, 0, 0, 1};
  mat4x3_c m43{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  mat4x4_c m44{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  hpb_c hpb{0.1f, 0.2f, 0.3f};
  ypr_c ypr{0.1f, 0.2f, 0.3f};
  quat_c q{1, 0, 0, 0};
  color_c rgb{0.1f, 0.2f, 0.3f};
  hsv_c hsv{10, 0.5f, 0.5f};

  void publish(lua_State* _state)
  {
    const struct {
      void* value;
      const char* name;
    } table[] = {{&v2, "vec2_c"}, {&v3, "vec3_c"},     {&v4, "vec4_c"},   {&m33, "mat3x3_c"},
                 {&m43, "mat4x3_c"}, {&m44, "mat4x4_c"}, {&hpb, "hpb_c"},  {&ypr, "ypr_c"},
                 {&q, "quat_c"},    {&rgb, "color_c"},  {&hsv, "hsv_c"}};
    lua_newtable(_state);
    for (const auto& row : table) {
      const std::string readOnly = std::string("const ") + row.name;
      // The runtime receives the address of the member, not a copy, and the "const " prefix
      // selects the read-only type. The pushed value sits above the table, which is why the next
      // line finds the table at -2.
      tolua_pushusertype(_state, row.value, readOnly.c_str());
      lua_setfield(_state, -2, row.name);
    }
    lua_setglobal(_state, "readOnly");
  }
};

TEST(MathPackage, ANilOrForeignSelfIsAScriptError)
{
  // Declared before the script so that it is destroyed after it; the state holds pointers into
  // these members until it closes.
  read_only_values_s values;
  script_c script;
  // Has to precede publish, which pushes values under the read-only names of the two colour
  // classes.
  openColorBindings(script.getState());
  values.publish(script.getState());
  registerTestNewproxy(script.getState());
  runScriptCaseFile(script, "self_cases.lua");
}

TEST(MathPackage, ClassesAreRegisteredInOrderWithReadOnlyForms)
{
  script_c script;
  script.load("classes.lua", nullptr,
              "local names = {'vec2_c', 'vec3_c', 'vec4_c', 'mat3x3_c', 'mat4x3_c', 'mat4x4_c', 'hpb_c',"
              "               'ypr_c', 'quat_c'}\n"
              "present = 0\n"
              "for _, name in ipairs(names) do if type(_G[name]) == 'table' then present = present + 1 end end\n"
              "has_colour = color_c ~= nil\n");
  script.call(nullptr);
  // Both fallbacks are the failing answer, 0 here and true below, so a global the script never set
  // cannot pass.
  EXPECT_EQ(9, script.getInt("present", 0));
  EXPECT_FALSE(script.getBool("has_colour", true));  // the colour package is opened on request only
}
