// Depth, culling, stencil and user clip planes.
#include "tests/platform/d3d9/device_fixture.h"

namespace d3d9_test {
namespace {

// Adds nothing to the fixture but a suite name of its own, and a base for stencil_test below.
class raster_test : public device_fixture_c {};

TEST_F(raster_test, DepthTestAndWrite) {
  device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  device->SetRenderState(RS_ZENABLE, 1);
  drawRect(0, 0, 32, 64, argb(255, 255, 0, 0), 0.5f);
  drawRect(0, 0, 64, 64, argb(255, 0, 255, 0), 0.7f);  // behind the red half
  EXPECT_EQ(argb(255, 255, 0, 0), pixel(10, 10));
  EXPECT_EQ(argb(255, 0, 255, 0), pixel(40, 10));
  drawRect(0, 0, 64, 64, argb(255, 0, 0, 255), 0.5f);  // equal depth passes LESSEQUAL
  EXPECT_EQ(argb(255, 0, 0, 255), pixel(10, 10));

  // A quad that does not write depth does not hide what follows.
  device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER, argb(255, 0, 0, 0), 1.0f, 0);
  // With writes off the red quad at 0.2 is drawn but the buffer keeps 1.0, so the green one at 0.7
  // still passes. Had 0.2 been stored, green would be rejected.
  device->SetRenderState(RS_ZWRITEENABLE, 0);
  drawRect(0, 0, 64, 64, argb(255, 255, 0, 0), 0.2f);
  device->SetRenderState(RS_ZWRITEENABLE, 1);
  drawRect(0, 0, 64, 64, argb(255, 0, 255, 0), 0.7f);
  EXPECT_EQ(argb(255, 0, 255, 0), pixel(10, 10));
  // The buffer now holds 0.7, the same depth as the blue quad: LESS turns it away where LESSEQUAL
  // would let it through.
  device->SetRenderState(RS_ZFUNC, CMP_LESS);
  drawRect(0, 0, 64, 64, argb(255, 0, 0, 255), 0.7f);
  EXPECT_EQ(argb(255, 0, 255, 0), pixel(10, 10));
}

TEST_F(raster_test, CullModesWithAMirroredQuad) {
  // Each mode names the winding it discards, so CULL_CCW keeps the clockwise quad and CULL_CW the
  // mirrored one.
  struct case_c {
    uint32_t cull;
    bool clockwise, drawn;
  } cases[] = {
      {CULL_CCW, true, true}, {CULL_CCW, false, false}, {CULL_CW, true, false}, {CULL_CW, false, true},
      {CULL_NONE, true, true}, {CULL_NONE, false, true},
  };
  screenState();
  for (const case_c& c : cases) {
    SCOPED_TRACE(testing::Message() << "cull " << c.cull << (c.clockwise ? " clockwise" : " mirrored"));
    // Without a clear for each case, white left by an earlier one could pass for a quad that was
    // in fact culled.
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    device->SetRenderState(RS_CULLMODE, c.cull);
    drawQuad(8, 8, 24, 24, 0.0f, argb(255, 255, 255, 255), c.clockwise);
    EXPECT_EQ(c.drawn ? argb(255, 255, 255, 255) : argb(255, 0, 0, 0), pixel(16, 16));
  }

  // Transformed geometry keeps the same sense: a world-space square seen from the front is
  // clockwise with y up, and mirroring it by x = -x makes it counter-clockwise.
  matrix_c identity = matrix_c::identity(), mirror = matrix_c::identity(), projection = orthographic(2, 2, 0, 2);
  // The square is symmetric about x = 0, so negating x swaps its left and right corners and covers
  // the same pixels. Only the winding changes, and a black centre can then only come from culling.
  mirror.m[0][0] = -1.0f;
  device->SetTransform(TS_VIEW, &identity);
  device->SetTransform(TS_PROJECTION, &projection);
  device->SetRenderState(RS_CULLMODE, CULL_CCW);
  struct xyz_c {
    float x, y, z;
    uint32_t c;
  } square[4] = {{-0.5f, 0.5f, 1, 0xFFFFFFFF}, {0.5f, 0.5f, 1, 0xFFFFFFFF}, {-0.5f, -0.5f, 1, 0xFFFFFFFF}, {0.5f, -0.5f, 1, 0xFFFFFFFF}};
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  for (bool mirrored : {false, true}) {
    device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
    device->SetTransform(worldMatrix(0), mirrored ? &mirror : &identity);
    device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, square, sizeof square[0]);
    EXPECT_EQ(mirrored ? argb(255, 0, 0, 0) : argb(255, 255, 255, 255), pixel(32, 32)) << (mirrored ? "mirrored" : "plain");
  }
}

class stencil_test : public raster_test {
protected:
  // A floor at depth 0.5 over the whole target, then a shadow volume over x 20..40, y 10..50:
  // its front (clockwise) cap at depth 0.3 and its back (counter-clockwise) cap at depth 0.7,
  // stencil counted with the depth-pass rule, then the shadowed pixels darkened.
  std::vector<uint32_t> shadowPass(bool _twoSided) {
    // The test calls this twice on one device, so the counts must start again from 0 each time.
    device->Clear(0, nullptr, CLEAR_TARGET | CLEAR_ZBUFFER | CLEAR_STENCIL, argb(255, 0, 0, 0), 1.0f, 0);
    screenState();
    device->SetRenderState(RS_ZENABLE, 1);
    device->SetRenderState(RS_ZWRITEENABLE, 1);
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    drawRect(0, 0, 64, 64, argb(255, 200, 200, 200), 0.5f);

    // From here the volume changes stencil only. Depth writes stay off so that every cap is
    // compared with the floor at 0.5 and not with another cap.
    device->SetRenderState(RS_ZWRITEENABLE, 0);
    device->SetRenderState(RS_COLORWRITEENABLE, 0);
    device->SetRenderState(RS_STENCILENABLE, 1);
    // The stencil test lets everything through, which leaves the depth test to decide: the caps at
    // 0.3 and 0.2 run the pass operation, those at 0.7 and 0.8 fail against the floor and do not.
    device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
    auto volume = [&] {
      drawQuad(20, 10, 40, 50, 0.3f, 0, true);
      drawQuad(20, 10, 40, 50, 0.7f, 0, false);
      drawQuad(30, 20, 50, 30, 0.2f, 0, false);  // a back face in front of the floor: decrements
      drawQuad(30, 20, 50, 30, 0.8f, 0, true);   // behind the floor: no change
    };
    if (_twoSided) {
      // One draw of the volume serves both windings, as culling is off: clockwise triangles use
      // the ordinary stencil states, counter-clockwise ones the CCW set.
      device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 1);
      device->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
      device->SetRenderState(RS_CCW_STENCILFUNC, CMP_ALWAYS);
      device->SetRenderState(RS_CCW_STENCILPASS, STENCILOP_DECR);
      volume();
      device->SetRenderState(RS_TWOSIDEDSTENCILMODE, 0);
    } else {
      // Back faces first, so that counts below zero must wrap and come back.
      device->SetRenderState(RS_CULLMODE, CULL_CW);
      // Only the counter-clockwise quad at 0.2 counts here, taking 0 to 255 over x 30..49, y
      // 20..29. The increments that follow bring the part it shares with the front cap, x 30..39,
      // from 255 back to 0. A saturating decrement would stop at 0 and leave that part at 1, in
      // shadow.
      device->SetRenderState(RS_STENCILPASS, STENCILOP_DECR);
      volume();
      device->SetRenderState(RS_CULLMODE, CULL_CCW);
      device->SetRenderState(RS_STENCILPASS, STENCILOP_INCR);
      volume();
    }

    // Darken where the count is not zero; mark where it wrapped below zero.
    device->SetRenderState(RS_CULLMODE, CULL_NONE);
    device->SetRenderState(RS_COLORWRITEENABLE, 0xF);
    // The floor's depth must no longer matter: the two quads below are chosen by stencil alone.
    device->SetRenderState(RS_ZENABLE, 0);
    // Both quads read the same counts, so drawing the first must not alter them.
    device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
    device->SetRenderState(RS_STENCILFUNC, CMP_EQUAL);
    device->SetRenderState(RS_STENCILREF, 1);
    drawRect(0, 0, 64, 64, argb(255, 50, 50, 50));
    device->SetRenderState(RS_STENCILREF, 255);
    drawRect(0, 0, 64, 64, argb(255, 0, 0, 255));
    device->SetRenderState(RS_STENCILENABLE, 0);
    return readBackBuffer();
  }
};

TEST_F(stencil_test, OneAndTwoSidedShadowPassesGiveTheSameImage) {
  auto one = shadowPass(false);
  auto two = shadowPass(true);
  // Compares the whole image, so the spot checks below need to read only one of the two.
  EXPECT_EQ(one, two);
  auto at = [&](uint32_t _x, uint32_t _y) { return two[_y * width + _x]; };
  EXPECT_EQ(argb(255, 200, 200, 200), at(19, 15));
  // A quad from 20 to 40 fills pixels 20 to 39. The checks take its first and last corner pixels
  // and the neighbours just outside.
  EXPECT_EQ(argb(255, 50, 50, 50), at(20, 10));
  EXPECT_EQ(argb(255, 50, 50, 50), at(39, 49));
  EXPECT_EQ(argb(255, 200, 200, 200), at(40, 49));
  EXPECT_EQ(argb(255, 200, 200, 200), at(25, 50));
  EXPECT_EQ(argb(255, 200, 200, 200), at(35, 25));  // +1 and -1: lit again
  EXPECT_EQ(argb(255, 0, 0, 255), at(45, 25));      // 0 - 1 wrapped to 255
}

TEST_F(raster_test, UserClipPlaneCutsGeometryBelowIt) {
  matrix_c identity = matrix_c::identity(), projection = orthographic(8, 8, 0, 2);
  device->SetTransform(TS_VIEW, &identity);
  device->SetTransform(worldMatrix(0), &identity);
  device->SetTransform(TS_PROJECTION, &projection);
  screenState();
  struct xyz_c {
    float x, y, z;
    uint32_t c;
  } square[4] = {{-4, 4, 1, 0xFFFFFFFF}, {4, 4, 1, 0xFFFFFFFF}, {-4, -4, 1, 0xFFFFFFFF}, {4, -4, 1, 0xFFFFFFFF}};
  // A point is kept where the plane's dot product with (x, y, z, 1) is not negative: here y + 2 >=
  // 0. Eight units span 64 rows, so y = -2 lies 6 units below the top edge, at 6 * 8 = 48: row 47
  // is the last one drawn.
  float plane[4] = {0.0f, 1.0f, 0.0f, 2.0f};  // keeps y >= -2
  device->SetClipPlane(0, plane);
  device->SetRenderState(RS_CLIPPLANEENABLE, 1);
  device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, square, sizeof square[0]);
  auto pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[0]);
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[47 * width + 10]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[48 * width + 10]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[63 * width + 63]);

  // Planes are in world space: moving the camera up by 1 moves the cut down the screen by 1/8.
  matrix_c view = translation(0, -1, 0);
  // The plane's y = -2 now appears at -3 in camera space, 7 units below the top, so the cut falls
  // at row 56.
  device->SetTransform(TS_VIEW, &view);
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, square, sizeof square[0]);
  pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[55 * width + 10]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[56 * width + 10]);

  // Switched off: nothing is cut.
  device->SetRenderState(RS_CLIPPLANEENABLE, 0);
  device->SetTransform(TS_VIEW, &identity);
  // No clear is needed first: the cut left this corner black, so white there must come from this
  // draw.
  device->DrawPrimitiveUP(PT_TRIANGLESTRIP, 2, square, sizeof square[0]);
  EXPECT_EQ(argb(255, 255, 255, 255), pixel(63, 63));
}

TEST_F(raster_test, FlatShadingTakesTheFirstVertexColour) {
  screenState();
  device->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
  // Interpolation would give a mix at (20, 20) and mostly blue at (2, 50), near the third corner.
  // Red at both shows that the first vertex alone sets the colour.
  screen_vertex_c v[3] = {{0, 0, 0, 1, argb(255, 255, 0, 0), 0, 0}, {64, 0, 0, 1, argb(255, 0, 255, 0), 0, 0},
                          {0, 64, 0, 1, argb(255, 0, 0, 255), 0, 0}};
  device->SetFVF(screenFVF);
  device->DrawPrimitiveUP(PT_TRIANGLELIST, 1, v, sizeof v[0]);
  EXPECT_EQ(argb(255, 255, 0, 0), pixel(20, 20));
  EXPECT_EQ(argb(255, 255, 0, 0), pixel(2, 50));
}

TEST_F(raster_test, PointsTakeThePointSizeButNotTheInstancingProbe) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  screen_vertex_c point{20, 20, 0, 1, argb(255, 255, 255, 255), 0, 0};
  device->SetFVF(screenFVF);
  float four = 4.0f;
  uint32_t bits;
  // Render states carry 32-bit integers, so a float is passed as its bit pattern and not converted
  // to the integer 4.
  std::memcpy(&bits, &four, 4);
  device->SetRenderState(RS_POINTSIZE, bits);
  device->DrawPrimitiveUP(PT_POINTLIST, 1, &point, sizeof point);
  auto pixels = readBackBuffer();
  // Size 4 centred on 20 reaches from 18 to 22, which fills pixels 18 to 21 on both axes.
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[18 * width + 18]);
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[21 * width + 21]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[22 * width + 22]);

  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  // This value is a capability probe sent through the point-size state, not the bits of a float.
  // The point must come out one pixel wide: with the size of 4 still in force, pixel 21 would be
  // lit as well.
  device->SetRenderState(RS_POINTSIZE, FMT_INST);
  device->DrawPrimitiveUP(PT_POINTLIST, 1, &point, sizeof point);
  pixels = readBackBuffer();
  EXPECT_EQ(argb(255, 255, 255, 255), pixels[20 * width + 20]);
  EXPECT_EQ(argb(255, 0, 0, 0), pixels[21 * width + 21]);
}

TEST_F(raster_test, WireframeDrawsOnlyEdges) {
  device->Clear(0, nullptr, CLEAR_TARGET, argb(255, 0, 0, 0), 1.0f, 0);
  screenState();
  device->SetRenderState(RS_FILLMODE, FILL_WIREFRAME);
  drawRect(10, 10, 50, 50, argb(255, 255, 255, 255));
  // Whichever way the rectangle is split, its diagonal crosses row 30 at x = 30. The probe at x =
  // 20 avoids it and the outline, so it must stay black.
  EXPECT_EQ(argb(255, 0, 0, 0), pixel(20, 30));
  EXPECT_EQ(argb(255, 255, 255, 255), pixel(30, 10));
}

}  // namespace
}  // namespace d3d9_test
