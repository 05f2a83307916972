// Page backgrounds drawn through the Direct3D renderer on a hidden window (Mesa under Xvfb in CI),
// read back pixel by pixel: a fitted page fills the viewport set on the renderer, the bars of a
// letterboxed viewport stay as they were, and an unfitted page sits in the middle at 1:1.

#include "tests/ui/gui/gui_fixture.h"

#include <cstdlib>

#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/image/bgra.h"
#include "render/image/image.h"
#include "tests/render/screen/device_test.h"

using namespace gui_test;

namespace {
namespace gui_page_pixel {

constexpr int W = 80, H = 48;
// The letterboxed 4:3 viewport: 64 x 48 in the middle of the 80 x 48 window.
constexpr int VX = 8, VY = 0, VW = 64, VH = 48;
const uint32_t BAR = 0xFF0000FF;  // what the window holds before the page is drawn

// Quadrant colours of the fitted page: each has red + green >= 255, so neither they nor any
// filtered mix of them is the bar colour.
const uint32_t QUADRANTS[4] = {0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF, 0xFFFFFF00};

bool isBar(uint32_t _pixel) { return (_pixel & 0xFFFFFF) == (BAR & 0xFFFFFF); }

class GuiPagePixels : public gui_test_c {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("gui page test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    gui_test_c::SetUp();
    renderer_.reset(new d3d_renderer_c(window_.get(), true, nullptr, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    page_ = new gui_page_c("Main", app_.get());
  }
  void TearDown() override {
    app_.reset();  // the pages hold textures of the renderer
    renderer_->flushTextureCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
    gui_test_c::TearDown();
  }

  // An image file whose pixel (x, y) is _colour(x, y).
  template <class F>
  std::string writeImage(const std::string& _name, int _width, int _height, F&& _colour) {
    return writePixelImage(folder_, _name, _width, _height, FORMAT_X8R8G8B8, _colour);
  }

  // The window filled with the bar colour, then the application drawn in the letterboxed viewport.
  std::vector<uint32_t> drawFrame() {
    renderer_->setViewportPixels(0, 0, W, H, 1.0f);
    renderer_->clearBuffers(color_c(0, 0, 1), 1.0f, true, true, true);
    renderer_->setViewportPixels(VX, VY, VW, VH, 4.0f / 3.0f);
    renderer_->beginRendering();
    app_->draw();
    renderer_->endRendering();
    return screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), W, H);
  }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  gui_page_c* page_ = nullptr;
};

TEST_F(GuiPagePixels, AFittedPageFillsTheViewportAndLeavesTheBars) {
  // A 16 x 12 page of four 8 x 6 quadrants, stretched four times over the 64 x 48 viewport.
  app_->setPageSize(16, 12);
  page_->setBackgroundImage(
      writeImage("fitted.png", 16, 12, [](int _x, int _y) { return QUADRANTS[(_y >= 6) * 2 + (_x >= 8)]; }).c_str());
  ASSERT_NE(nullptr, page_->getBackgroundTexture());
  const std::vector<uint32_t> p = drawFrame();

  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const bool inside = x >= VX && x < VX + VW && y >= VY && y < VY + VH;
      EXPECT_EQ(!inside, isBar(p[y * W + x])) << x << "," << y;
    }
  }
  // Away from the seams each quadrant shows its colour.
  for (int q = 0; q < 4; ++q) {
    const int cx = VX + (q % 2) * 32 + 16, cy = VY + (q / 2) * 24 + 12;
    for (int dy = -8; dy <= 8; dy += 4)
      for (int dx = -12; dx <= 12; dx += 4)
        EXPECT_TRUE(screen_test::near(p[(cy + dy) * W + cx + dx], QUADRANTS[q], 2)) << q << ": " << dx << "," << dy;
  }
}

TEST_F(GuiPagePixels, AnUnfittedPageIsCentredAtOneToOne) {
  // A 32 x 24 page in the 64 x 48 viewport: from (8 + 16, 0 + 12), texel for pixel.
  app_->setPageSize(32, 24);
  app_->setFitPage(false);
  auto texel = [](int _x, int _y) { return 0xFF000000u | uint32_t(_x * 8) << 16 | uint32_t(_y * 10) << 8 | 0x80u; };
  page_->setBackgroundImage(writeImage("centred.png", 32, 24, texel).c_str());
  const std::vector<uint32_t> p = drawFrame();

  const int left = VX + 16, top = VY + 12;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const uint32_t pixel = p[y * W + x];
      if (x >= left && x < left + 32 && y >= top && y < top + 24) {
        EXPECT_TRUE(screen_test::near(pixel, texel(x - left, y - top), 1)) << x << "," << y;
      } else {
        EXPECT_TRUE(isBar(pixel)) << x << "," << y;
      }
    }
  }
}

TEST_F(GuiPagePixels, APageWithoutBackgroundDrawsNothing) {
  const std::vector<uint32_t> p = drawFrame();
  for (size_t i = 0; i < p.size(); ++i) EXPECT_TRUE(isBar(p[i])) << i;
}

}  // namespace gui_page_pixel
}  // namespace
