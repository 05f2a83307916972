// The controls drawn through the Direct3D renderer on a hidden window (Mesa under Xvfb in CI), read
// back pixel by pixel: button state images, label text inside its rectangle, a slider's thumb
// blended over its track, and a list box with rows, selection band and scroll bar.

#include "tests/ui/gui/gui_fixture.h"

#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/image/image.h"
#include "tests/render/font/font_test_support.h"
#include "tests/render/screen/device_test.h"
#include "ui/gui/button.h"
#include "ui/gui/label.h"
#include "ui/gui/list_box.h"
#include "ui/gui/slider.h"

using namespace gui_test;

namespace {

// Window, viewport and page are all 160 x 120: page units are pixels.
constexpr int W = 160, H = 120;

uint32_t red(uint32_t _p) { return (_p >> 16) & 0xFF; }
uint32_t green(uint32_t _p) { return (_p >> 8) & 0xFF; }
uint32_t blue(uint32_t _p) { return _p & 0xFF; }

class ControlPixels : public gui_test_c {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("gui controls test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    gui_test_c::SetUp();
    registerDejaVu();
    renderer_.reset(new d3d_renderer_c(window_.get(), true, nullptr, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    app_->setPageSize(W, H);
    page_ = new gui_page_c("Main", app_.get());
  }
  void TearDown() override {
    app_.reset();  // the widgets hold textures and fonts of the renderer
    renderer_->flushTextureCache();
    renderer_->flushFontCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
    gui_test_c::TearDown();
  }

  template <class F>
  std::string writeImage(const std::string& _name, int _width, int _height, F&& _pixel) {
    return writePixelImage(folder_, _name, _width, _height, FORMAT_A8R8G8B8, _pixel);
  }
  std::string writeFlat(const std::string& _name, int _width, int _height, uint32_t _pixel) {
    return writeImage(_name, _width, _height, [&](int, int) { return _pixel; });
  }

  // The window cleared to black, then the application drawn.
  std::vector<uint32_t> drawFrame() {
    renderer_->setViewportPixels(0, 0, W, H, 4.0f / 3.0f);
    renderer_->clearBuffers(color_c(0, 0, 0), 1.0f, true, true, true);
    renderer_->beginRendering();
    app_->draw();
    renderer_->endRendering();
    return screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), W, H);
  }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  gui_page_c* page_ = nullptr;
};

TEST_F(ControlPixels, ButtonStatesDrawTheirImages) {
  button_c* button = new button_c("B", page_, nullptr);
  button->setPos(20, 30);
  button->setImage(button_c::STATE_NORMAL, writeFlat("normal.png", 40, 20, 0xFFFF0000).c_str());
  button->setImage(button_c::STATE_FOCUSED, writeFlat("focused.png", 40, 20, 0xFF00FF00).c_str());
  button->setImage(button_c::STATE_FOCUSED_PUSHED, writeFlat("pushed.png", 40, 20, 0xFF0000FF).c_str());
  app_->start();

  struct step_s {
    const char* action;
    uint32_t colour;
  };
  const step_s steps[] = {{"", 0xFFFF0000}, {"move", 0xFF00FF00}, {"down", 0xFF0000FF}, {"up", 0xFF00FF00},
                          {"away", 0xFFFF0000}};
  for (const step_s& step : steps) {
    const std::string action = step.action;
    if (action == "move") app_->mouseMove(30, 35);
    if (action == "down") app_->mouseDown(1);
    if (action == "up") app_->mouseUp(1);
    if (action == "away") app_->mouseMove(150, 110);
    const std::vector<uint32_t> p = drawFrame();
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) {
        const bool inside = x >= 20 && x < 60 && y >= 30 && y < 50;
        EXPECT_TRUE(screen_test::near(p[y * W + x], inside ? step.colour : 0xFF000000u, 2))
            << action << " " << x << "," << y;
      }
  }
}

TEST_F(ControlPixels, LabelTextLiesInsideItsRectangle) {
  label_c* label = new label_c("L", page_, nullptr);
  label->setRect(20, 40, 140, 70);
  label->setFont(font_source_c("DejaVu Sans", 14.0f, false, false, false));
  label->setText(u"Label");
  label->setAlign(label_c::ALIGN_CENTRE);
  label->setColor(color_c(1.0f, 1.0f, 0.0f));
  app_->start();
  const std::vector<uint32_t> p = drawFrame();
  int lit = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const uint32_t pixel = p[y * W + x] & 0xFFFFFF;
      if (!pixel) continue;
      ++lit;
      EXPECT_TRUE(x >= 20 && x < 140 && y >= 40 && y < 70) << x << "," << y;
      EXPECT_LE(blue(pixel), 2u) << x << "," << y;  // yellow text on black
      EXPECT_NEAR(int(red(pixel)), int(green(pixel)), 2) << x << "," << y;
    }
  EXPECT_GT(lit, 20);
}

TEST_F(ControlPixels, TheSlidersThumbIsBlendedOverItsTrack) {
  // An own skin: a red track, and a blue thumb at half alpha.
  const std::string skin = writeImage("skin.png", 304, 16, [](int _x, int) -> uint32_t {
    const int cell = _x / 16;
    if (cell == slider_c::CELL_HORIZONTAL_TRACK) return 0xFFFF0000;
    if (cell >= slider_c::CELL_HORIZONTAL_THUMB && cell <= slider_c::CELL_HORIZONTAL_THUMB_16) return 0x800000FF;
    return 0xFF808080;
  });
  slider_c* slider = new slider_c("S", page_, nullptr);
  slider->setRect(10, 50, 150, 66);
  slider->setImage(skin.c_str());
  slider->setSliderSize(0.25);  // 35 units
  slider->setPosition(50);      // from 52.5 along the free 105: the thumb covers about 63..97
  app_->start();
  const std::vector<uint32_t> p = drawFrame();
  const uint32_t track = p[58 * W + 30], thumb = p[58 * W + 90];
  EXPECT_TRUE(screen_test::near(track, 0xFFFF0000, 2));
  EXPECT_GT(red(thumb), 40u);
  EXPECT_GT(blue(thumb), 40u);
  EXPECT_LE(green(thumb), 2u);
  EXPECT_TRUE(screen_test::near(p[40 * W + 90], 0xFF000000, 1));  // nothing above the slider
}

TEST_F(ControlPixels, AListBoxDrawsRowsTheSelectionBandAndItsScrollBar) {
  list_box_c* list = new list_box_c("L", page_, nullptr);
  list->setRect(10, 10, 150, 110);
  list->setFont(font_source_c("DejaVu Sans", 10.0f, false, false, false));
  list->setScrollBars(list_box_c::SCROLL_VERTICAL);
  for (const char16_t* text : {u"Alpha", u"Bravo", u"Charlie", u"Delta", u"Echo", u"Foxtrot", u"Golf", u"Hotel",
                               u"India", u"Juliett"})
    list->addItem(text, nullptr);
  list->setColor(color_c(0.0f, 0.0f, 0.0f));
  list->setBgColor(color_c(1.0f, 1.0f, 1.0f));
  list->select(1);
  app_->start();
  const int rh = list->getRowHeight();
  ASSERT_GT(rh, 0);
  const std::vector<uint32_t> p = drawFrame();

  // The band of row 1, right of any text, is the text colour; the rows around it are white.
  const int bandTop = 10 + 4 + rh;
  for (int y = bandTop; y < bandTop + rh; ++y)
    EXPECT_TRUE(screen_test::near(p[y * W + 120], 0xFF000000, 2)) << y;
  EXPECT_TRUE(screen_test::near(p[(bandTop - 2) * W + 120], 0xFFFFFFFF, 2));
  EXPECT_TRUE(screen_test::near(p[(bandTop + rh + 1) * W + 120], 0xFFFFFFFF, 2));
  // Row 0 shows dark glyph pixels; inside the band row 1 shows light ones.
  int dark = 0, light = 0;
  for (int x = 14; x < 80; ++x) {
    for (int y = 14; y < 14 + rh; ++y) dark += green(p[y * W + x]) < 128;
    for (int y = bandTop; y < bandTop + rh; ++y) light += green(p[y * W + x]) > 128;
  }
  EXPECT_GT(dark, 5);
  EXPECT_GT(light, 5);
  // The bar in the last 16 columns: the built-in skin's arrow and track, not the list's white.
  int skinned = 0;
  for (int y = 10; y < 110; y += 4)
    for (int x = 134; x < 150; x += 3) skinned += !screen_test::near(p[y * W + x], 0xFFFFFFFF, 8);
  EXPECT_GT(skinned, 100);
  // Nothing outside the list.
  for (int x = 0; x < W; x += 5) EXPECT_TRUE(screen_test::near(p[115 * W + x], 0xFF000000, 1)) << x;
}

}  // namespace
