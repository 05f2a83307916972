// Frames drawn straight into the window's framebuffer: the same pixels as frames drawn into the
// back buffer's image, for the display and for every read of the back buffer, and what becomes
// of the presented frame once the next frame draws over the window.
#include <chrono>
#include <cstring>
#include <functional>
#include <vector>

#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

class window_drawing_test : public device_fixture_c {
protected:
  // One frame that leans on everything whose rows or sense the window turns around: cleared
  // rectangles, a viewport off the corner, depth, both cull modes, one- and two-sided stencil,
  // slanted edges, wireframe, the target's alpha in blending, a clear of the depth alone and a
  // transformed square.
  void drawFrame() {
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, argb(255, 30, 40, 50), 1.0f, 0);
    const rect_c rects[2] = {{2, 3, 20, 9}, {40, 50, 63, 61}};
    device->Clear(2, rects, CLEAR_TARGET, argb(255, 250, 10, 90), 1.0f, 0);
    screenState();

    const viewport_c corner{6, 10, 44, 37, 0.0f, 1.0f};
    device->SetViewport(&corner);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 90, 0), 1.0f, 0);
    device->SetRenderState(RS_ZENABLE, 1);
    drawRect(0, 0, 30, 64, argb(255, 255, 0, 0), 0.5f);
    drawRect(10, 5, 64, 20, argb(255, 0, 0, 255), 0.7f);  // partly behind the red
    device->SetRenderState(RS_CULLMODE, CULL_CCW);
    drawQuad(12, 22, 20, 30, 0.1f, argb(255, 255, 255, 0), true);
    drawQuad(22, 22, 30, 30, 0.1f, argb(255, 0, 255, 255), false);  // culled
    device->SetRenderState(RS_CULLMODE, CULL_CW);
    drawQuad(32, 22, 40, 30, 0.1f, argb(255, 255, 0, 255), false);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    screen_vertex_c slanted[3] = {{1.3f, 33.7f, 0.05f, 1, argb(255, 200, 200, 200), 0, 0},
                                  {41.6f, 35.2f, 0.05f, 1, argb(255, 20, 100, 200), 0, 0},
                                  {17.4f, 3.1f, 0.05f, 1, argb(255, 120, 60, 10), 0, 0}};
    device->SetFVF(screenFVF);
    device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, slanted, sizeof(screen_vertex_c));
    const viewport_c whole{0, 0, width, height, 0.0f, 1.0f};
    device->SetViewport(&whole);

    // A count per face direction, then what it marked.
    device->SetRenderState(RS_ZENABLE, 0);
    device->SetRenderState(RS_COLORWRITEENABLE, 0);
    device->SetRenderState(RS_STENCILENABLE, 1);
    device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 1);
    device->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
    device->SetRenderState(RS_CCW_STENCILFUNC, CMP_ALWAYS);
    device->SetRenderState(RS_CCW_STENCILPASS, STENCILOP_REPLACE);
    device->SetRenderState(RS_STENCILREF, 5);
    drawQuad(44, 4, 60, 20, 0.0f, 0, true);
    drawQuad(50, 10, 62, 30, 0.0f, 0, false);
    device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 0);
    device->SetRenderState(RS_COLORWRITEENABLE, 0xF);
    device->SetRenderState(RS_STENCILFUNC, CMP_LESS);
    device->SetRenderState(RS_STENCILREF, 0);
    device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    drawRect(40, 0, 64, 40, argb(255, 90, 200, 120));
    device->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->SetRenderState(RS_STENCILREF, 5);
    drawRect(40, 0, 64, 40, argb(255, 10, 10, 250));
    device->SetRenderState(RS_STENCILENABLE, 0);

    device->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
    drawQuad(4, 44, 30, 60, 0.0f, argb(255, 255, 255, 255), true);
    device->SetRenderState(RS_FILLMODE, FILL_SOLID);

    // Alpha kept in the target and read back by the blending of the next quad.
    device->SetRenderState(RS_ALPHABLENDENABLE, 1);
    device->SetRenderState(RS_SRCBLEND, BLEND_ONE);
    device->SetRenderState(RS_DESTBLEND, BLEND_ZERO);
    drawRect(34, 44, 60, 62, argb(64, 100, 150, 200));
    device->SetRenderState(RS_SRCBLEND, BLEND_DESTALPHA);
    device->SetRenderState(RS_DESTBLEND, BLEND_INVDESTALPHA);
    drawRect(30, 48, 64, 58, argb(255, 250, 250, 0));
    device->SetRenderState(RS_ALPHABLENDENABLE, 0);

    // The depth alone cleared, then a transformed square in front of the old depth's pixels.
    device->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);
    matrix_c identity = matrix_c::identity(), projection = orthographic(2, 2, 0, 2);
    device->SetTransform(TS_VIEW, &identity);
    device->SetTransform(TS_PROJECTION, &projection);
    device->SetTransform(worldMatrix(0), &identity);
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_CULLMODE, CULL_CCW);
    struct xyz_c {
      float x, y, z;
      uint32_t c;
    } square[4] = {{-0.3f, 0.1f, 1, 0xFF804020}, {0.2f, 0.1f, 1, 0xFF804020}, {-0.3f, -0.6f, 1, 0xFF2040FF}, {0.2f, -0.6f, 1, 0xFF2040FF}};
    device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, square, sizeof square[0]);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetRenderState(RS_ZENABLE, 0);

    // A texture drawn on the way, without the frame's surfaces, and then shown in the frame.
    std::shared_ptr<texture_c> texture;
    std::shared_ptr<surface_c> level, back, depth;
    ASSERT_EQ(OK, device->CreateTexture(16, 16, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture));
    texture->GetSurfaceLevel(0, &level);
    device->GetBackBuffer(0, 0, &back);
    device->GetDepthStencilSurface(&depth);
    device->SetRenderTarget(0, level);
    device->SetDepthStencilSurface(nullptr);
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 20, 200, 220), 1.0f, 0);
    drawRect(0, 0, 8, 16, argb(255, 240, 120, 0));
    device->SetRenderTarget(0, back);
    device->SetDepthStencilSurface(depth);
    device->SetTexture(0, texture);
    device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
    drawRect(44, 40, 60, 56, argb(255, 255, 255, 255));
    device->SetTextureStageState(0, TSS_COLORARG1, TA_DIFFUSE);
    device->SetTexture(0, nullptr);
  }

  struct pictures_s {
    std::vector<uint32_t> displayed, back, copied;
  };

  // The frame as displayed, then as read from the back buffer and as copied out of it.
  pictures_s drawAndRead(bool _inWindow) {
    device->setWindowDrawing(_inWindow);
    device->keepDisplayedFrames(true);
    pictures_s p;
    drawFrame();
    EXPECT_EQ(_inWindow, device->isFrameInWindow());
    EXPECT_EQ(OK, device->Present());
    p.displayed = device->getDisplayedFrame();
    std::shared_ptr<surface_c> back, target;
    EXPECT_EQ(OK, device->GetBackBuffer(0, 0, &back));
    EXPECT_EQ(OK, device->CreateRenderTarget(width, height, FMT_A8R8G8B8, MULTISAMPLE_NONE, 0, false, &target));
    EXPECT_EQ(OK, device->StretchRect(back.get(), nullptr, target.get(), nullptr, TEXF_POINT));
    p.copied = readSurface(target);
    p.back = readBackBuffer();
    return p;
  }

  // The same frame as displayed, read back and copied out.
  static void expectSamePictures(const pictures_s& _a, const pictures_s& _b) {
    EXPECT_EQ(_a.displayed, _b.displayed);
    EXPECT_EQ(_a.back, _b.back);
    EXPECT_EQ(_a.copied, _b.copied);
  }
};

TEST_F(window_drawing_test, FramesDrawnInTheWindowMatchFramesDrawnInTheBackBuffer) {
  const pictures_s image = drawAndRead(false);
  const pictures_s window = drawAndRead(true);
  expectSamePictures(image, window);
  EXPECT_EQ(image.back, image.copied);
  // The frame is neither blank nor one colour: the comparison means something.
  EXPECT_EQ(argb(255, 30, 40, 50), image.back[1 * width + 1]);
  EXPECT_EQ(argb(255, 250, 10, 90), image.back[5 * width + 5]);
  EXPECT_EQ(argb(255, 240, 120, 0), image.back[48 * width + 45]);
  EXPECT_EQ(argb(255, 20, 200, 220), image.back[48 * width + 58]);

  // A frame that goes on in the images after a read of the back buffer takes its depth along.
  device->setWindowDrawing(true);
  device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  device->SetRenderState(RS_ZENABLE, 1);
  drawRect(0, 0, 32, 32, argb(255, 200, 0, 0), 0.5f);
  ASSERT_TRUE(device->isFrameInWindow());
  EXPECT_EQ(argb(255, 200, 0, 0), pixel(5, 5));
  EXPECT_FALSE(device->isFrameInWindow());
  drawRect(16, 16, 48, 48, argb(255, 0, 0, 200), 0.7f);  // behind the red
  ASSERT_EQ(OK, device->Present());
  EXPECT_EQ(argb(255, 200, 0, 0), device->getDisplayedFrame()[20 * width + 20]);
  EXPECT_EQ(argb(255, 0, 0, 200), device->getDisplayedFrame()[40 * width + 40]);
}

// A frame whose surfaces are reached otherwise than by drawing into the back buffer looks the same
// in the window as in the images: the depth a clear of the colour alone keeps, a texture drawn
// with the automatic depth surface, the back buffer drawn with another one, a copy into the back
// buffer.
TEST_F(window_drawing_test, TheFramesSurfacesReachedOtherwiseHoldTheSamePixels) {
  std::shared_ptr<texture_c> texture;
  ASSERT_EQ(OK, device->CreateTexture(width, height, 1, USAGE_RENDERTARGET, FMT_A8R8G8B8, POOL_DEFAULT, &texture));
  std::shared_ptr<surface_c> level, back, depth;
  ASSERT_EQ(OK, texture->GetSurfaceLevel(0, &level));
  ASSERT_EQ(OK, device->GetBackBuffer(0, 0, &back));
  ASSERT_EQ(OK, device->GetDepthStencilSurface(&depth));
  std::shared_ptr<surface_c> other;
  ASSERT_EQ(OK, device->CreateDepthStencilSurface(width, height, FMT_D24S8, MULTISAMPLE_NONE, 0, false, &other));
  const uint32_t red = argb(255, 200, 0, 0), green = argb(255, 0, 200, 0), teal = argb(255, 0, 120, 120);
  // A frame with a near red square in the depth buffer.
  const auto begin = [&](bool _inWindow) {
    device->setWindowDrawing(_inWindow);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, argb(255, 0, 0, 0), 1.0f, 0);
    EXPECT_EQ(_inWindow, device->isFrameInWindow());
    screenState();
    device->SetRenderState(RS_ZENABLE, 1);
    drawRect(8, 8, 40, 40, red, 0.2f);
  };
  const struct {
    const char* name;
    std::function<void(bool)> frame;
    uint32_t at20, texelAt20;  // the frame's pixel and the texture's texel at (20, 20)
  } cases[] = {
      {"a frame after a clear of the colour alone",
       [&](bool _inWindow) {
         begin(false);
         ASSERT_EQ(OK, device->Present());
         device->setWindowDrawing(_inWindow);
         device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 30, 40, 50), 1.0f, 0);
         EXPECT_EQ(_inWindow, device->isFrameInWindow());
         drawRect(0, 0, 48, 48, green, 0.5f);  // behind the kept square
       },
       argb(255, 30, 40, 50), 0},
      {"a texture drawn with the automatic depth surface",
       [&](bool _inWindow) {
         device->setWindowDrawing(false);
         device->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);  // no square in the depth surface's image
         begin(_inWindow);
         device->SetRenderTarget(0, level);
         device->Clear(0, nullptr, CLEAR_TARGET, teal, 1.0f, 0);
         drawRect(0, 0, 48, 48, green, 0.5f);  // behind the frame's square
         device->SetRenderTarget(0, back);
       },
       red, teal},
      {"the back buffer drawn with another depth surface",
       [&](bool _inWindow) {
         begin(_inWindow);
         device->SetDepthStencilSurface(other);
         device->Clear(0, nullptr, CLEAR_ZBUFFER, 0, 1.0f, 0);
         drawRect(16, 16, 48, 32, green, 0.5f);  // over the square: this depth surface has none
         device->SetDepthStencilSurface(depth);
         drawRect(24, 24, 56, 56, teal, 0.3f);  // behind the square, in front of the rest
       },
       green, 0},
      {"a copy into the back buffer",
       [&](bool _inWindow) {
         begin(_inWindow);
         device->SetRenderTarget(0, level);
         device->SetDepthStencilSurface(nullptr);
         device->Clear(0, nullptr, CLEAR_TARGET, teal, 1.0f, 0);
         device->SetRenderTarget(0, back);
         device->SetDepthStencilSurface(depth);
         const rect_c from{0, 0, 16, 16}, to{16, 16, 48, 32};
         ASSERT_EQ(OK, device->StretchRect(level.get(), &from, back.get(), &to, TEXF_POINT));
         device->SetRenderState(RS_ZENABLE, 0);
         drawRect(36, 24, 56, 44, green);  // over part of the copy
       },
       teal, teal},
  };
  device->keepDisplayedFrames(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pictures_s p[2];
    for (const bool inWindow : {false, true}) {
      c.frame(inWindow);
      ASSERT_EQ(OK, device->Present());
      p[inWindow].displayed = device->getDisplayedFrame();
      p[inWindow].back = readBackBuffer();
      p[inWindow].copied = readSurface(level);
      device->setWindowDrawing(false);
    }
    expectSamePictures(p[0], p[1]);
    EXPECT_EQ(c.at20, p[0].back[20 * width + 20]);
    if (c.texelAt20) EXPECT_EQ(c.texelAt20, p[0].copied[20 * width + 20]);
  }
}

// Drawing handed to the rasterizer after every draw call, in the images and in the window, gives
// the frame that one hand-over at the present gives.
TEST_F(window_drawing_test, DrawingHandedOnInPartsGivesTheSameFrame) {
  device->setEarlySubmission(std::chrono::microseconds(-1));
  const pictures_s whole = drawAndRead(false);
  device->setEarlySubmission(std::chrono::microseconds(0));
  const pictures_s parts = drawAndRead(false);
  const pictures_s partsInWindow = drawAndRead(true);
  expectSamePictures(whole, parts);
  expectSamePictures(whole, partsInWindow);
}

// Queued drawing is handed on once its primitives reach the limit or its time runs out, counted
// afresh after each hand-over and after a present; a negative time hands nothing on early.
TEST_F(window_drawing_test, DrawingIsHandedOnByItsPrimitivesOrItsTime) {
  using std::chrono::microseconds;
  const microseconds hour = std::chrono::hours(1);
  struct case_s {
    const char* name;
    microseconds after;
    uint32_t primitives;
    // Rectangles of 2 primitives each, a present where the count is 0, the same limits set again
    // where it is -1.
    std::vector<int> rectangles;
    size_t handOvers;
  } cases[] = {
      {"by count: 2 + 2 + 2 reach 5 once", hour, 5, {1, 1, 1}, 1},
      {"the count starts again after a hand-over", hour, 5, {1, 1, 1, 1, 1, 1}, 2},
      {"exactly the limit", hour, 4, {1, 1, 1, 1}, 2},
      {"a present forgets what was counted", hour, 5, {1, 1, 0, 1, 1}, 0},
      {"setting the limits forgets what was counted", hour, 5, {1, 1, -1, 1, 1}, 0},
      {"no limit by count", hour, 0, {1, 1, 1, 1, 1, 1}, 0},
      {"a negative time, whatever the count", microseconds(-1), 1, {1, 1, 1}, 0},
      {"no time: every draw", microseconds(0), 1000, {1, 1, 1}, 3},
  };
  screenState();
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    device->setEarlySubmission(c.after, c.primitives);
    const size_t before = device->getEarlySubmissionCount();
    for (int r : c.rectangles) {
      if (r == 0)
        ASSERT_EQ(OK, device->Present());
      else if (r < 0)
        device->setEarlySubmission(c.after, c.primitives);
      else
        drawRect(0, 0, 8, 8, argb(255, 200, 0, 0));
    }
    EXPECT_EQ(c.handOvers, device->getEarlySubmissionCount() - before);
    ASSERT_EQ(OK, device->Present());
  }
}

// Each draw call counts the primitives it draws toward the limit, whatever their kind: a limit of
// that many hands the drawing on, one more does not.
TEST_F(window_drawing_test, EveryDrawCallCountsItsPrimitives) {
  enum call_e { DRAW, DRAW_INDEXED, DRAW_USER, DRAW_INDEXED_USER };
  struct case_s {
    const char* name;
    call_e call;
    primitive_e type;
    uint32_t primitives;
  } cases[] = {
      {"a strip from a buffer", DRAW, PT_TRIANGLESTRIP, 4},
      {"a list from a buffer", DRAW, PT_TRIANGLELIST, 2},
      {"an indexed fan", DRAW_INDEXED, PT_TRIANGLEFAN, 4},
      {"indexed lines", DRAW_INDEXED, PT_LINELIST, 3},
      {"a line strip from memory", DRAW_USER, PT_LINESTRIP, 5},
      {"indexed points from memory", DRAW_INDEXED_USER, PT_POINTLIST, 7},
      {"an indexed list from memory", DRAW_INDEXED_USER, PT_TRIANGLELIST, 2},
  };
  screen_vertex_c v[8];
  uint16_t order[8];
  for (uint16_t i = 0; i < 8; ++i) {
    v[i] = {float(i * 8), float((i % 2) * 40), 0, 1, argb(255, 0, 200, 0), 0, 0};
    order[i] = i;
  }
  std::shared_ptr<vertex_buffer_c> vertices;
  std::shared_ptr<index_buffer_c> indices;
  ASSERT_EQ(OK, device->CreateVertexBuffer(sizeof v, USAGE_WRITEONLY, 0, POOL_MANAGED, &vertices));
  ASSERT_EQ(OK, device->CreateIndexBuffer(sizeof order, USAGE_WRITEONLY, FMT_INDEX16, POOL_MANAGED, &indices));
  void* data = nullptr;
  ASSERT_EQ(OK, vertices->Lock(0, 0, &data, 0));
  std::memcpy(data, v, sizeof v);
  vertices->Unlock();
  ASSERT_EQ(OK, indices->Lock(0, 0, &data, 0));
  std::memcpy(data, order, sizeof order);
  indices->Unlock();
  screenState();
  device->SetFVF(screenFVF);
  const auto draw = [&](const case_s& _c) {
    device->SetStreamSource(0, vertices, 0, sizeof(screen_vertex_c));  // a draw from memory unsets it
    device->SetIndices(indices);
    switch (_c.call) {
      case DRAW: return device->DrawPrimitive(_c.type, 0, _c.primitives);
      case DRAW_INDEXED: return device->DrawIndexedPrimitive(_c.type, 0, 0, 8, 0, _c.primitives);
      case DRAW_USER: return device->DrawPrimitiveUP(_c.type, _c.primitives, v, sizeof(screen_vertex_c));
      case DRAW_INDEXED_USER:
        return device->DrawIndexedPrimitiveUP(_c.type, 0, 8, _c.primitives, order, FMT_INDEX16, v, sizeof(screen_vertex_c));
    }
    return ERR_INVALIDCALL;
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    for (const uint32_t more : {0u, 1u}) {
      device->setEarlySubmission(std::chrono::hours(1), c.primitives + more);
      const size_t before = device->getEarlySubmissionCount();
      ASSERT_EQ(OK, draw(c));
      EXPECT_EQ(more == 0 ? 1u : 0u, device->getEarlySubmissionCount() - before) << "limit " << c.primitives + more;
      ASSERT_EQ(OK, device->Present());
    }
  }
}

// Only the whole back buffer with the automatic depth surface, through a ramp that changes
// nothing, goes to the window.
TEST_F(window_drawing_test, OnlyAWholeClearWithANeutralRampStartsAFrameInTheWindow) {
  gamma_ramp_c identity{}, darker{};
  for (uint32_t i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    darker.red[i] = darker.green[i] = darker.blue[i] = uint16_t(i * 128);
  }
  std::shared_ptr<surface_c> depth;
  ASSERT_EQ(OK, device->CreateDepthStencilSurface(width, height, FMT_D24S8, MULTISAMPLE_NONE, 0, false, &depth));
  std::shared_ptr<surface_c> autoDepth;
  ASSERT_EQ(OK, device->GetDepthStencilSurface(&autoDepth));
  const rect_c all{0, 0, int32_t(width), int32_t(height)};
  const viewport_c part{0, 0, width, height / 2, 0.0f, 1.0f}, whole{0, 0, width, height, 0.0f, 1.0f};
  struct case_s {
    const char* name;
    std::function<void()> clear;
    bool inWindow;
  } cases[] = {
      {"whole", [&] { device->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0); }, true},
      {"depth only", [&] { device->Clear(0, nullptr, CLEAR_ZBUFFER | CLEAR_STENCIL, 0, 1.0f, 0); }, false},
      {"through rectangles", [&] { device->Clear(1, &all, CLEAR_TARGET, 0, 1.0f, 0); }, false},
      {"part of the viewport", [&] {
         device->SetViewport(&part);
         device->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0);
         device->SetViewport(&whole);
       }, false},
      {"another depth surface", [&] {
         device->SetDepthStencilSurface(depth);
         device->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0);
         device->SetDepthStencilSurface(autoDepth);
       }, false},
      {"darkening ramp", [&] {
         device->setGammaRampForNextFrame(&darker);
         device->Clear(0, nullptr, CLEAR_TARGET, 0, 1.0f, 0);
         device->setGammaRampForNextFrame(&identity);
       }, false},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    for (bool allowed : {false, true}) {
      device->setWindowDrawing(allowed);
      c.clear();
      EXPECT_EQ(allowed && c.inWindow, device->isFrameInWindow());
      device->Present();
      device->setWindowDrawing(false);
      EXPECT_FALSE(device->isFrameInWindow());
    }
  }
}

// The presented frame is kept in the window until the next frame draws over it: captures and
// ramps see it until then, a present of the untouched back buffer shows it again, and a capture
// that finds it gone fails, after which the frames are kept for captures.
TEST_F(window_drawing_test, ThePresentedFrameLastsUntilTheWindowIsDrawnOver) {
  gamma_ramp_c identity{}, inverted{};
  for (uint32_t i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    inverted.red[i] = inverted.green[i] = inverted.blue[i] = uint16_t((255 - i) * 257);
  }
  const uint32_t first = argb(255, 200, 100, 50), firstInverted = argb(255, 55, 155, 205);
  const uint32_t second = argb(255, 10, 220, 30), secondInverted = argb(255, 245, 35, 225);
  std::shared_ptr<surface_c> capture;
  ASSERT_EQ(OK, device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SCRATCH, &capture));
  const auto captured = [&] { return lockedWords(capture, width, height)[5 * width + 5]; };
  device->keepDisplayedFrames(true);
  device->setWindowDrawing(true);

  device->Clear(0, nullptr, CLEAR_TARGET, first, 1.0f, 0);
  ASSERT_EQ(OK, device->Present());
  ASSERT_EQ(OK, device->Present());  // the same back buffer twice
  EXPECT_EQ(first, device->getDisplayedFrame()[5 * width + 5]);
  ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
  EXPECT_EQ(first, captured());
  device->SetGammaRamp(0, 0, &inverted);  // shown again through the ramp, out of the window
  EXPECT_EQ(firstInverted, device->getDisplayedFrame()[5 * width + 5]);
  EXPECT_EQ(first, pixel(5, 5));  // the back buffer still holds the frame as drawn
  device->SetGammaRamp(0, 0, &identity);
  EXPECT_EQ(first, device->getDisplayedFrame()[5 * width + 5]);

  // A frame presented from the window, and the next one drawn over it there.
  device->Clear(0, nullptr, CLEAR_TARGET, second, 1.0f, 0);
  ASSERT_TRUE(device->isFrameInWindow());
  ASSERT_EQ(OK, device->Present());
  device->Clear(0, nullptr, CLEAR_TARGET, first, 1.0f, 0);
  EXPECT_EQ(ERR_NOTAVAILABLE, device->GetFrontBufferData(0, capture.get()));
  device->SetGammaRamp(0, 0, &inverted);  // nothing to show again: it comes with the present
  EXPECT_EQ(second, device->getDisplayedFrame()[5 * width + 5]);
  ASSERT_EQ(OK, device->Present());
  EXPECT_EQ(firstInverted, device->getDisplayedFrame()[5 * width + 5]);
  ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
  EXPECT_EQ(first, captured());
  device->SetGammaRamp(0, 0, &identity);
  EXPECT_EQ(first, device->getDisplayedFrame()[5 * width + 5]);

  // Since that failed capture, the presented frame is copied out before the window is drawn over.
  device->Clear(0, nullptr, CLEAR_TARGET, second, 1.0f, 0);
  ASSERT_TRUE(device->isFrameInWindow());
  ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
  EXPECT_EQ(first, captured());
  device->SetGammaRamp(0, 0, &inverted);
  EXPECT_EQ(firstInverted, device->getDisplayedFrame()[5 * width + 5]);
  ASSERT_EQ(OK, device->Present());
  EXPECT_EQ(secondInverted, device->getDisplayedFrame()[5 * width + 5]);
}

// A warm-up frame, in the window or in the images, is never shown: the presented frame stays on
// display, kept for captures and in the back buffer that held it, presents fail meanwhile, and
// the frame drawn next looks, displayed and read back, as it does without the warm-up.
TEST_F(window_drawing_test, AWarmUpFrameShowsNothingAndChangesNoLaterFrame) {
  const pictures_s reference = drawAndRead(true);
  gamma_ramp_c identity{}, darker{};
  for (uint32_t i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = uint16_t(i * 257);
    darker.red[i] = darker.green[i] = darker.blue[i] = uint16_t(i * 128);
  }
  const uint32_t shown = argb(255, 200, 100, 50);
  std::shared_ptr<surface_c> capture;
  ASSERT_EQ(OK, device->CreateOffscreenPlainSurface(width, height, FMT_A8R8G8B8, POOL_SCRATCH, &capture));
  struct case_s {
    const char* name;
    bool presentedInWindow, darkRamp, warmUpInWindow;
  } cases[] = {
      {"presented in the window, warmed up in the window", true, false, true},
      {"presented in the window, warmed up in the images", true, false, false},
      {"presented from the images, warmed up in the window", false, false, true},
      {"presented from the images, warmed up in the images", false, false, false},
      // A fading ramp keeps frames out of the window, not a warm-up frame sent there.
      {"dark ramp, warmed up in the window", false, true, true},
  };
  for (const case_s& c : cases) {
    SCOPED_TRACE(c.name);
    device->SetGammaRamp(0, 0, &identity);
    device->setWindowDrawing(c.presentedInWindow);
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, shown, 1.0f, 0);
    ASSERT_EQ(c.presentedInWindow, device->isFrameInWindow());
    ASSERT_EQ(OK, device->Present());
    const std::vector<uint32_t> displayed = device->getDisplayedFrame();
    device->setWindowDrawing(true);
    if (c.darkRamp) device->setGammaRampForNextFrame(&darker);

    ASSERT_EQ(OK, device->beginWarmUp(c.warmUpInWindow));
    EXPECT_TRUE(device->isWarmingUp());
    EXPECT_EQ(ERR_INVALIDCALL, device->beginWarmUp(c.warmUpInWindow));
    drawFrame();
    EXPECT_EQ(c.warmUpInWindow, device->isFrameInWindow());
    EXPECT_EQ(ERR_INVALIDCALL, device->Present());
    device->endWarmUp();
    EXPECT_FALSE(device->isWarmingUp());
    EXPECT_FALSE(device->isFrameInWindow());
    EXPECT_EQ(displayed, device->getDisplayedFrame());
    ASSERT_EQ(OK, device->GetFrontBufferData(0, capture.get()));
    EXPECT_EQ(shown, lockedWords(capture, width, height)[5 * width + 5]);
    EXPECT_EQ(shown, pixel(5, 5));  // the back buffer holds the presented frame again
    if (c.darkRamp) device->SetGammaRamp(0, 0, &identity);
    ASSERT_EQ(OK, device->Present());  // the untouched back buffer again
    EXPECT_EQ(shown, device->getDisplayedFrame()[5 * width + 5]);

    const pictures_s after = drawAndRead(true);
    EXPECT_EQ(reference.displayed, after.displayed);
    EXPECT_EQ(reference.back, after.back);
    EXPECT_EQ(reference.copied, after.copied);
  }
}

// A frame in the window when the device is lost goes with it; after a reset frames are drawn in
// the window again as before, and a reset to another size keeps them out of it.
TEST_F(window_drawing_test, AResetDeviceDrawsItsFramesInTheWindowAgain) {
  const pictures_s reference = drawAndRead(true);
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 9, 9, 9), 1.0f, 0);
  ASSERT_TRUE(device->isFrameInWindow());
  device->simulateLoss();
  EXPECT_EQ(ERR_DEVICELOST, device->Present());
  EXPECT_EQ(ERR_DEVICENOTRESET, device->TestCooperativeLevel());
  present_parameters_c p = parameters;
  ASSERT_EQ(OK, device->Reset(&p));
  EXPECT_FALSE(device->isFrameInWindow());
  const pictures_s after = drawAndRead(true);
  expectSamePictures(reference, after);

  p.BackBufferWidth = width / 2;
  device->simulateLoss();
  EXPECT_EQ(ERR_DEVICELOST, device->Present());
  EXPECT_EQ(ERR_DEVICENOTRESET, device->TestCooperativeLevel());
  ASSERT_EQ(OK, device->Reset(&p));
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 9, 9, 9), 1.0f, 0);
  EXPECT_FALSE(device->isFrameInWindow());
  EXPECT_EQ(argb(255, 9, 9, 9), pixel(3, 3));
  EXPECT_EQ(OK, device->Present());
}

// A warm-up frame goes to the window only where frames can be drawn there, and not while the
// device is lost.
TEST_F(window_drawing_test, AWarmUpFrameInTheWindowNeedsWindowDrawing) {
  device->setWindowDrawing(false);
  EXPECT_EQ(ERR_NOTAVAILABLE, device->beginWarmUp(true));
  EXPECT_FALSE(device->isWarmingUp());
  ASSERT_EQ(OK, device->beginWarmUp(false));
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 1, 2, 3), 1.0f, 0);
  EXPECT_FALSE(device->isFrameInWindow());
  device->endWarmUp();
  device->endWarmUp();  // once is enough
  EXPECT_FALSE(device->isWarmingUp());
  device->simulateLoss();
  EXPECT_EQ(ERR_INVALIDCALL, device->beginWarmUp(false));
}

}  // namespace
}  // namespace d3d9_test
