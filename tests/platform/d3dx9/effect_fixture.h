#pragma once
// A device fixture with helpers to build effects and draw quads through them.

#include <fstream>
#include <sstream>
#include <string>

#include "platform/d3dx9/d3dx9.h"
#include "tests/platform/d3d9/device_fixture.h"

namespace d3dx9_test {

using namespace d3d9;
using namespace d3dx9;
using d3d9_test::argb;
using d3d9_test::near;

struct textured_vertex_c {
  float x, y, z;
  float u, v;
};
constexpr uint32_t texturedFVF = FVF_XYZ | FVF_TEX1;

class effect_fixture_c : public d3d9_test::device_fixture_c {
protected:
  std::unique_ptr<effect_c> create(const std::string& _text, std::string* _errors = nullptr) {
    std::unique_ptr<effect_c> effect;
    std::string errors;
    result_e r = D3DXCreateEffect(device.get(), _text.data(), _text.size(), 0, &effect, &errors);
    EXPECT_EQ(OK, r) << errors;
    if (_errors) *_errors = errors;
    return effect;
  }

  static std::string readFile(const std::string& _path) {
    std::ifstream in(_path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A quad from clip (-0.5, 0.5) to (0.5, -0.5), covering pixels 16..47 of the 64 x 64 target,
  // with texture coordinates 0..1 from its top left corner.
  void drawQuad() {
    textured_vertex_c v[4] = {{-0.5f, 0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 0.5f, 1, 0}, {-0.5f, -0.5f, 0.5f, 0, 1}, {0.5f, -0.5f, 0.5f, 1, 1}};
    ASSERT_EQ(OK, device->SetFVF(texturedFVF));
    ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, v, sizeof v[0]));
  }

  // Runs every pass of the effect's technique over the quad.
  void drawWith(effect_c* _effect, uint32_t _flags = FX_DONOTSAVESHADERSTATE) {
    uint32_t passes = 0;
    ASSERT_EQ(OK, _effect->Begin(&passes, _flags));
    for (uint32_t p = 0; p < passes; ++p) {
      ASSERT_EQ(OK, _effect->BeginPass(p));
      drawQuad();
      ASSERT_EQ(OK, _effect->EndPass());
    }
    ASSERT_EQ(OK, _effect->End());
  }

  void clear(uint32_t _colour) { ASSERT_EQ(OK, device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, _colour, 1.0f, 0)); }
};

}  // namespace d3dx9_test
