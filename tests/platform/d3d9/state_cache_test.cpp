// The device sends the GL only what changed: uniforms per program, the constant registers that
// differ, vertex attribute pointers and the current program. These tests change a value between
// two draws in the ways a cache could miss, and check that the second draw sees the new value.
#include "tests/platform/d3d9/device_fixture.h"

#include <GL/glcorearb.h>
#include <SDL.h>

namespace d3d9_test {
namespace {

using state_cache_test = device_fixture_c;

const uint32_t RED = argb(255, 255, 0, 0), GREEN = argb(255, 0, 255, 0), BLUE = argb(255, 0, 0, 255);

// The texture factor as the colour, through stage 0 alone (one program), or, with _modulate,
// multiplied with the white vertex colour (another program reading the same uniform).
void tfactorState(device_c* _device, bool _modulate) {
  _device->SetTextureStageState(0, TSS_COLOROP, _modulate ? TOP_MODULATE : TOP_SELECTARG1);
  _device->SetTextureStageState(0, TSS_COLORARG1, TA_TFACTOR);
  _device->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
  _device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
  _device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
}

// Uniforms: a value changed between draws of one program reaches the second draw, also when
// another program was drawn with that value in between (each program holds its own uniforms),
// and after a present that drew through a program of the device's own.
TEST_F(state_cache_test, AChangedUniformReachesTheNextDrawOfEachProgram) {
  screenState();
  gamma_ramp_c inverted{};
  for (uint32_t i = 0; i < 256; ++i) {
    inverted.red[i] = inverted.green[i] = inverted.blue[i] = uint16_t((255 - i) * 257);
  }
  struct step_s {
    const char* what;
    bool modulate;  // which of the two programs draws
    uint32_t factor;
    bool presentBefore;  // present through a ramp before drawing
  };
  const step_s steps[] = {
      {"first draw of the first program", false, RED, false},
      {"same program, new value", false, GREEN, false},
      {"second program, new value", true, BLUE, false},
      {"first program again, the second's value", false, BLUE, false},
      {"first program, back to an earlier value", false, RED, false},
      {"after a present through the ramp", false, GREEN, true},
      {"same value after a present", false, GREEN, true},
  };
  for (const step_s& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.presentBefore) {
      device->SetGammaRamp(0, 0, &inverted);
      ASSERT_EQ(OK, device->Present());
    }
    tfactorState(device.get(), step.modulate);
    device->SetRenderState(RS_TEXTUREFACTOR, step.factor);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    drawRect(0, 0, 64, 64, argb(255, 255, 255, 255));
    EXPECT_EQ(step.factor, pixel(32, 32));
  }
}

// A matrix uniform: the world transform moved between two draws of one program moves the second.
TEST_F(state_cache_test, AMovedWorldTransformReachesTheNextDraw) {
  screenState();
  device->SetRenderState(RS_LIGHTING, 0);
  const matrix_c projection = orthographic(64, 64, 0, 1);
  device->SetTransform(TS_PROJECTION, &projection);
  struct vertex_s {
    float x, y, z;
    uint32_t colour;
  };
  const vertex_s square[4] = {{-4, 4, 0.5f, GREEN}, {4, 4, 0.5f, GREEN}, {-4, -4, 0.5f, GREEN}, {4, -4, 0.5f, GREEN}};
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  const float offsets[] = {-16, 16, -16, 0};
  float last = 24;  // no square drawn there yet
  for (float x : offsets) {
    SCOPED_TRACE(x);
    const matrix_c world = translation(x, 0, 0);
    device->SetTransform(TS_WORLD, &world);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, square, sizeof square[0]));
    EXPECT_EQ(GREEN, pixel(uint32_t(32 + x), 32));
    EXPECT_EQ(argb(255, 0, 0, 0), pixel(uint32_t(32 + last), 32)) << "left at the last place";
    last = x;
  }
}

const char* const twoRegisterShader = R"(
void vs_main() {
  oPos = vec4(a_position.xyz, 1.0);
  oD0 = c[3] + c[200];
}
)";
const char* const otherRegisterShader = R"(
void vs_main() {
  oPos = vec4(a_position.xyz, 1.0);
  oD0 = c[3] + c[200] + c[4];
}
)";

// Constant registers: after a draw, a change of one register, of two far apart, or of one while
// another program was drawn reaches the next draw; registers left alone keep their values.
TEST_F(state_cache_test, ChangedConstantRegistersReachTheNextDraw) {
  std::shared_ptr<vertex_shader_c> first, second;
  ASSERT_EQ(OK, device->CreateVertexShader(twoRegisterShader, &first));
  ASSERT_EQ(OK, device->CreateVertexShader(otherRegisterShader, &second));
  screenState();
  const float none[4] = {0, 0, 0, 0}, red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, blue[4] = {0, 0, 1, 1};
  device->SetVertexShaderConstantF(4, none, 1);
  struct step_s {
    const char* what;
    const std::shared_ptr<vertex_shader_c>* shader;
    int firstRegister;  // -1: left alone
    const float* firstValue;
    int secondRegister;
    const float* secondValue;
    uint32_t expected;
  };
  const step_s steps[] = {
      {"both set", &first, 3, red, 200, none, RED},
      {"the high one changed", &first, 200, blue, -1, nullptr, argb(255, 255, 0, 255)},
      {"the low one changed", &first, 3, none, -1, nullptr, BLUE},
      {"both changed", &first, 3, green, 200, none, GREEN},
      {"changed for another program", &second, 3, blue, -1, nullptr, BLUE},
      {"back to the first program", &first, -1, nullptr, -1, nullptr, BLUE},
      {"set to the value it had", &first, 3, blue, -1, nullptr, BLUE},
  };
  for (const step_s& step : steps) {
    SCOPED_TRACE(step.what);
    device->SetVertexShader(*step.shader);
    if (step.firstRegister >= 0) device->SetVertexShaderConstantF(uint32_t(step.firstRegister), step.firstValue, 1);
    if (step.secondRegister >= 0) device->SetVertexShaderConstantF(uint32_t(step.secondRegister), step.secondValue, 1);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    drawFullQuad(device.get());
    EXPECT_EQ(step.expected, pixel(32, 32));
  }
}

struct coloured_vertex_s {
  float x, y, z, rhw;
  uint32_t colour;
};

// A vertex buffer holding one full-target square in a colour.
std::shared_ptr<vertex_buffer_c> squareBuffer(device_c* _device, uint32_t _colour) {
  const coloured_vertex_s v[4] = {{0, 0, 0, 1, _colour}, {64, 0, 0, 1, _colour}, {0, 64, 0, 1, _colour}, {64, 64, 0, 1, _colour}};
  std::shared_ptr<vertex_buffer_c> buffer;
  EXPECT_EQ(OK, _device->CreateVertexBuffer(sizeof v, USAGE_WRITEONLY, 0, POOL_MANAGED, &buffer));
  void* data = nullptr;
  EXPECT_EQ(OK, buffer->Lock(0, 0, &data, 0));
  std::memcpy(data, v, sizeof v);
  buffer->Unlock();
  return buffer;
}

// Vertex layouts: a declaration of the same elements at other offsets (the same program), another
// stream offset, and a buffer released and made again (whose GL name may come back) each reach
// the next draw.
TEST_F(state_cache_test, AChangedVertexLayoutOrBufferReachesTheNextDraw) {
  screenState();
  const vertex_element_c colourLast[] = {{0, 0, DECLTYPE_FLOAT4, DECLMETHOD_DEFAULT, DECLUSAGE_POSITIONT, 0},
                                         {0, 16, DECLTYPE_D3DCOLOR, DECLMETHOD_DEFAULT, DECLUSAGE_COLOR, 0},
                                         declEnd()};
  // The same elements with the colour read from the second word of the position's place: each
  // vertex of a buffer holding (colour, x, y, z, rhw) in that order.
  const vertex_element_c colourFirst[] = {{0, 4, DECLTYPE_FLOAT4, DECLMETHOD_DEFAULT, DECLUSAGE_POSITIONT, 0},
                                          {0, 0, DECLTYPE_D3DCOLOR, DECLMETHOD_DEFAULT, DECLUSAGE_COLOR, 0},
                                          declEnd()};
  std::shared_ptr<vertex_declaration_c> last, firstDeclaration;
  ASSERT_EQ(OK, device->CreateVertexDeclaration(colourLast, &last));
  ASSERT_EQ(OK, device->CreateVertexDeclaration(colourFirst, &firstDeclaration));

  struct swapped_vertex_s {
    uint32_t colour;
    float x, y, z, rhw;
  };
  const swapped_vertex_s swapped[4] = {{BLUE, 0, 0, 0, 1}, {BLUE, 64, 0, 0, 1}, {BLUE, 0, 64, 0, 1}, {BLUE, 64, 64, 0, 1}};
  std::shared_ptr<vertex_buffer_c> swappedBuffer;
  ASSERT_EQ(OK, device->CreateVertexBuffer(sizeof swapped, USAGE_WRITEONLY, 0, POOL_MANAGED, &swappedBuffer));
  void* data = nullptr;
  ASSERT_EQ(OK, swappedBuffer->Lock(0, 0, &data, 0));
  std::memcpy(data, swapped, sizeof swapped);
  swappedBuffer->Unlock();

  // Two squares in one buffer: red, then green, for the stream offset.
  std::shared_ptr<vertex_buffer_c> two;
  ASSERT_EQ(OK, device->CreateVertexBuffer(8 * sizeof(coloured_vertex_s), USAGE_WRITEONLY, 0, POOL_MANAGED, &two));
  ASSERT_EQ(OK, two->Lock(0, 0, &data, 0));
  for (int i = 0; i < 8; ++i) {
    const coloured_vertex_s v{float((i & 1) * 64), float(((i >> 1) & 1) * 64), 0, 1, i < 4 ? RED : GREEN};
    std::memcpy(static_cast<uint8_t*>(data) + i * sizeof v, &v, sizeof v);
  }
  two->Unlock();

  auto drawWith = [&](const std::shared_ptr<vertex_declaration_c>& _declaration, const std::shared_ptr<vertex_buffer_c>& _buffer,
                      uint32_t _offset, uint32_t _stride) {
    device->SetVertexDeclaration(_declaration);
    device->SetStreamSource(0, _buffer, _offset, _stride);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(OK, device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2));
    return pixel(32, 32);
  };
  const uint32_t stride = sizeof(coloured_vertex_s);
  EXPECT_EQ(RED, drawWith(last, two, 0, stride));
  EXPECT_EQ(GREEN, drawWith(last, two, 4 * stride, stride)) << "another stream offset";
  EXPECT_EQ(BLUE, drawWith(firstDeclaration, swappedBuffer, 0, stride)) << "the same elements at other offsets";
  EXPECT_EQ(RED, drawWith(last, two, 0, stride)) << "back to the first layout";

  // Released while its layout is bound, then made again with the same size: drawn from anew.
  std::shared_ptr<vertex_buffer_c> once = squareBuffer(device.get(), GREEN);
  EXPECT_EQ(GREEN, drawWith(last, once, 0, stride));
  device->SetStreamSource(0, nullptr, 0, 0);
  once.reset();
  std::shared_ptr<vertex_buffer_c> again = squareBuffer(device.get(), BLUE);
  EXPECT_EQ(BLUE, drawWith(last, again, 0, stride)) << "a buffer made after one was released";

  // A draw from memory between two draws of the same buffer and layout.
  const coloured_vertex_s fromMemory[4] = {{0, 0, 0, 1, RED}, {64, 0, 0, 1, RED}, {0, 64, 0, 1, RED}, {64, 64, 0, 1, RED}};
  device->SetVertexDeclaration(last);
  ASSERT_EQ(OK, device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, fromMemory, stride));
  EXPECT_EQ(RED, pixel(32, 32));
  EXPECT_EQ(BLUE, drawWith(last, again, 0, stride)) << "after a draw from memory";
}

// A missing colour element reads the default white; a layout that then brings a colour, and one
// that drops it again, each reach their draw.
TEST_F(state_cache_test, AnAttributeLeftOutReadsItsDefaultEachTime) {
  screenState();
  const vertex_element_c withColour[] = {{0, 0, DECLTYPE_FLOAT4, DECLMETHOD_DEFAULT, DECLUSAGE_POSITIONT, 0},
                                         {0, 16, DECLTYPE_D3DCOLOR, DECLMETHOD_DEFAULT, DECLUSAGE_COLOR, 0},
                                         declEnd()};
  const vertex_element_c withoutColour[] = {{0, 0, DECLTYPE_FLOAT4, DECLMETHOD_DEFAULT, DECLUSAGE_POSITIONT, 0}, declEnd()};
  std::shared_ptr<vertex_declaration_c> coloured, plain;
  ASSERT_EQ(OK, device->CreateVertexDeclaration(withColour, &coloured));
  ASSERT_EQ(OK, device->CreateVertexDeclaration(withoutColour, &plain));
  std::shared_ptr<vertex_buffer_c> buffer = squareBuffer(device.get(), RED);
  const uint32_t white = argb(255, 255, 255, 255);
  const struct {
    const std::shared_ptr<vertex_declaration_c>* declaration;
    uint32_t expected;
  } steps[] = {{&plain, white}, {&coloured, RED}, {&plain, white}, {&coloured, RED}};
  for (const auto& step : steps) {
    device->SetVertexDeclaration(*step.declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(coloured_vertex_s));
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    ASSERT_EQ(OK, device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(step.expected, pixel(32, 32));
  }
}

// Two shaders of our own, each reading one colour input that no element of the layout feeds: the
// first colour reads white, the second nothing. Drawn in turn, each reads its own default, also
// where the two inputs share an attribute location.
TEST_F(state_cache_test, EachShaderReadsTheDefaultOfItsOwnMissingInput) {
  std::shared_ptr<vertex_shader_c> firstColour, secondColour;
  ASSERT_EQ(OK, device->CreateVertexShader("void vs_main() { oPos = vec4(a_position.xyz, 1.0); oD0 = a_color0; }", &firstColour));
  ASSERT_EQ(OK, device->CreateVertexShader("void vs_main() { oPos = vec4(a_position.xyz, 1.0); oD0 = a_color1; }", &secondColour));
  screenState();
  const struct {
    const std::shared_ptr<vertex_shader_c>* shader;
    uint32_t expected;
  } steps[] = {{&firstColour, argb(255, 255, 255, 255)}, {&secondColour, argb(0, 0, 0, 0)}, {&firstColour, argb(255, 255, 255, 255)}};
  for (const auto& step : steps) {
    device->SetVertexShader(*step.shader);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 40, 40, 40), 1.0f, 0);
    drawFullQuad(device.get());
    EXPECT_EQ(step.expected, pixel(32, 32));
  }
}

// A compare function or a fog mode left set while the alpha test or the fog is off builds no
// program of its own: the drawing is the same, through the program already built. Switching the
// test on builds one, which then drops the pixels below the reference.
TEST_F(state_cache_test, StatesSwitchedOffBuildNoProgramOfTheirOwn) {
  screenState();
  const uint32_t halfRed = argb(0x40, 255, 0, 0), black = argb(255, 0, 0, 0);
  const struct {
    const char* what;
    render_state_e state;
    uint32_t value;
    size_t newPrograms;
    uint32_t expected;  // red and green and blue of the pixel drawn
  } steps[] = {
      {"first draw", RS_ALPHAFUNC, CMP_ALWAYS, 1, halfRed},
      {"compare function with the test off", RS_ALPHAFUNC, CMP_GREATEREQUAL, 0, halfRed},
      {"reference with the test off", RS_ALPHAREF, 0x80, 0, halfRed},
      {"table fog mode with the fog off", RS_FOGTABLEMODE, FOG_LINEAR, 0, halfRed},
      {"vertex fog mode with the fog off", RS_FOGVERTEXMODE, FOG_EXP, 0, halfRed},
      {"range fog with the fog off", RS_RANGEFOGENABLE, 1, 0, halfRed},
      {"the test on", RS_ALPHATESTENABLE, 1, 1, black},
  };
  size_t programs = device->getProgramCount();
  for (const auto& step : steps) {
    device->SetRenderState(step.state, step.value);
    device->Clear(0, nullptr, CLEAR_TARGET, black, 1.0f, 0);
    drawRect(0, 0, float(width), float(height), halfRed);
    EXPECT_EQ(step.expected & 0xFFFFFFu, pixel(32, 32) & 0xFFFFFFu) << step.what;
    EXPECT_EQ(programs + step.newPrograms, device->getProgramCount()) << step.what;
    programs = device->getProgramCount();
  }
}

// The GL program current on the device's context, and whether a name still names a program object
// (one deleted while current stays until another is made current), asked of the GL itself.
struct gl_programs_s {
  PFNGLGETINTEGERVPROC getIntegerv = reinterpret_cast<PFNGLGETINTEGERVPROC>(SDL_GL_GetProcAddress("glGetIntegerv"));
  PFNGLISPROGRAMPROC isProgram = reinterpret_cast<PFNGLISPROGRAMPROC>(SDL_GL_GetProcAddress("glIsProgram"));
  GLuint current() const {
    GLint name = 0;
    getIntegerv(GL_CURRENT_PROGRAM, &name);
    return GLuint(name);
  }
  bool alive(GLuint _name) const { return isProgram(_name) == GL_TRUE; }
};

// Shaders of our own made, drawn and released round after round, as each level start makes its
// effects again: the programs linked from a shader text go with the last shader made from it, and
// a shader made from a text still alive draws through the program already linked. Each round draws
// a fixed-function rectangle first, so that the shaders' draw makes their program current again;
// their program is still the current one when they are released, and the GL frees it only once
// the device makes none current. Each round's counts are exact, so a program kept shows at the
// second round.
TEST_F(state_cache_test, ProgramsGoWithTheLastShaderOfTheirText) {
  const gl_programs_s gl;
  ASSERT_NE(gl.getIntegerv, nullptr);
  ASSERT_NE(gl.isProgram, nullptr);
  const char* const vertexText = "void vs_main() { oPos = vec4(a_position.xyz, 1.0); }";
  const auto pixelText = [](uint32_t _colour) {
    return "void ps_main() { oC0 = vec4(" + std::to_string(red(_colour)) + ".0, " + std::to_string(green(_colour)) + ".0, " +
           std::to_string(blue(_colour)) + ".0, 255.0) / 255.0; }";
  };
  const uint32_t fixedColour = argb(255, 0, 0, 255), keptColour = argb(255, 200, 120, 40);
  const struct {
    const char* what;
    bool otherText;  // each round's pixel shader draws a colour of its own (another text)
    bool keepPair;  // a first pair of the same texts lives through the rounds
    bool keepVertex;  // a first vertex shader of the same text lives through the rounds
  } cases[] = {
      {"the same texts made again", false, false, false},
      {"another pixel text each round", true, false, false},
      {"the same texts while a first pair of them lives", false, true, false},
      {"another pixel text each round while a first vertex shader lives", true, false, true},
  };
  constexpr int ROUNDS = 12;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    screenState();
    device->SetVertexShader(nullptr);
    device->SetPixelShader(nullptr);
    drawRect(0, 0, float(width), float(height), fixedColour);
    std::shared_ptr<vertex_shader_c> keptVertex;
    std::shared_ptr<pixel_shader_c> keptPixel;
    if (c.keepPair || c.keepVertex) {
      ASSERT_EQ(OK, device->CreateVertexShader(vertexText, &keptVertex));
    }
    if (c.keepPair) {
      ASSERT_EQ(OK, device->CreatePixelShader(pixelText(keptColour).c_str(), &keptPixel));
      device->SetVertexShader(keptVertex);
      device->SetPixelShader(keptPixel);
      drawFullQuad(device.get());
      EXPECT_EQ(keptColour & 0xFFFFFFu, pixel(32, 32) & 0xFFFFFFu);
      device->SetVertexShader(nullptr);
      device->SetPixelShader(nullptr);
    }
    const size_t before = device->getProgramCount();
    for (int round = 0; round < ROUNDS; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const uint32_t colour = c.otherText ? argb(255, uint32_t(round * 6), 255 - uint32_t(round * 5), 90) : keptColour;
      std::shared_ptr<vertex_shader_c> vs;
      std::shared_ptr<pixel_shader_c> ps;
      ASSERT_EQ(OK, device->CreateVertexShader(vertexText, &vs));
      ASSERT_EQ(OK, device->CreatePixelShader(pixelText(colour).c_str(), &ps));
      device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
      drawRect(0, 0, float(width), float(height), fixedColour);
      device->SetVertexShader(vs);
      device->SetPixelShader(ps);
      drawFullQuad(device.get());
      ASSERT_EQ(colour & 0xFFFFFFu, pixel(32, 32) & 0xFFFFFFu);
      ASSERT_EQ(before + (c.keepPair ? 0 : 1), device->getProgramCount()) << "while drawn";
      const GLuint drawnWith = gl.current();
      ASSERT_NE(0u, drawnWith);
      device->SetVertexShader(nullptr);
      device->SetPixelShader(nullptr);
      vs.reset();
      ps.reset();
      ASSERT_EQ(before, device->getProgramCount()) << "once released";
      if (c.keepPair) {
        // The pair kept holds the program: it stays, current.
        ASSERT_EQ(drawnWith, gl.current());
        ASSERT_TRUE(gl.alive(drawnWith));
      } else {
        // The program deleted was the current one: the device made none current, and the GL freed it.
        ASSERT_EQ(0u, gl.current()) << "the program deleted is still current";
        ASSERT_FALSE(gl.alive(drawnWith)) << "the program deleted is still a program object";
      }
    }
    // The program of the pair kept goes with it; it was the current one.
    const GLuint lastDrawn = gl.current();
    keptVertex.reset();
    keptPixel.reset();
    EXPECT_EQ(before - (c.keepPair ? 1 : 0), device->getProgramCount());
    if (c.keepPair) {
      EXPECT_EQ(0u, gl.current());
      EXPECT_FALSE(gl.alive(lastDrawn));
    }
  }
}

// Each compare function of the alpha test draws through a program of its own, one after the
// other on the same states: the pixel of alpha 0x40 against the reference 0x40 is kept where the
// function holds for equal values. A value that is no compare function tests nothing, and drawing
// with it first leaves the draws with the test off unharmed.
TEST_F(state_cache_test, EachAlphaCompareFunctionDrawsThroughItsOwnProgram) {
  screenState();
  device->SetRenderState(RS_ALPHAREF, 0x40);
  device->SetRenderState(RS_ALPHATESTENABLE, 1);
  const uint32_t halfRed = argb(0x40, 255, 0, 0), red = 0xFF0000u, black = 0u;
  const struct {
    const char* what;
    render_state_e state;
    uint32_t value;
    uint32_t expected;  // red and green and blue of the pixel drawn
  } steps[] = {
      {"no compare function", RS_ALPHAFUNC, 0, red},
      {"the test off after it", RS_ALPHATESTENABLE, 0, red},
      {"the test on again", RS_ALPHATESTENABLE, 1, red},
      {"less", RS_ALPHAFUNC, CMP_LESS, black},
      {"equal", RS_ALPHAFUNC, CMP_EQUAL, red},
      {"greater", RS_ALPHAFUNC, CMP_GREATER, black},
      {"less or equal", RS_ALPHAFUNC, CMP_LESSEQUAL, red},
      {"not equal", RS_ALPHAFUNC, CMP_NOTEQUAL, black},
      {"greater or equal", RS_ALPHAFUNC, CMP_GREATEREQUAL, red},
      {"never", RS_ALPHAFUNC, CMP_NEVER, black},
      {"always", RS_ALPHAFUNC, CMP_ALWAYS, red},
      {"past always", RS_ALPHAFUNC, CMP_ALWAYS + 1, red},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    device->SetRenderState(step.state, step.value);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    drawRect(0, 0, float(width), float(height), halfRed);
    EXPECT_EQ(step.expected, pixel(32, 32) & 0xFFFFFFu);
  }
}

// After a reset, the state set again reaches the draws, through the programs made before it.
TEST_F(state_cache_test, StateSetAfterAResetReachesTheDraws) {
  for (uint32_t factor : {RED, GREEN}) {
    SCOPED_TRACE(factor);
    screenState();
    tfactorState(device.get(), false);
    device->SetRenderState(RS_TEXTUREFACTOR, factor);
    std::shared_ptr<vertex_buffer_c> buffer = squareBuffer(device.get(), argb(255, 255, 255, 255));
    device->SetFVF(FVF_XYZRHW | FVF_DIFFUSE);
    device->SetStreamSource(0, buffer, 0, sizeof(coloured_vertex_s));
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    ASSERT_EQ(OK, device->DrawPrimitive(PT_TRIANGLESTRIP, 0, 2));
    EXPECT_EQ(factor, pixel(32, 32));
    device->SetStreamSource(0, nullptr, 0, 0);
    present_parameters_c p = parameters;
    ASSERT_EQ(OK, device->Reset(&p));
  }
}

}  // namespace
}  // namespace d3d9_test
