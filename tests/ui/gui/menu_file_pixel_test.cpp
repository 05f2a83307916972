// A menu file with every widget type read and drawn through the Direct3D renderer on a hidden
// window (Mesa under Xvfb in CI), read back pixel by pixel: each widget draws inside its screen
// rectangle, and a focused edit box shows its block caret at the caret.

#include "tests/ui/gui/gui_fixture.h"

#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "render/font/font_instance.h"
#include "render/image/image.h"
#include "tests/render/font/font_test_support.h"
#include "tests/render/screen/device_test.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/menu_file.h"

using namespace gui_test;

namespace {
namespace menu_file_pixel {

// Window, viewport and page are all 200 x 150: page units are pixels.
constexpr int W = 200, H = 150;

// A half-open rectangle: left and top belong to it, right and bottom do not. A box from 5 to 95
// covers columns 5 to 94, so a pixel at x = 95 already counts as outside.
struct rect_s {
  int left, top, right, bottom;
  bool contains(int _x, int _y) const { return _x >= left && _x < right && _y >= top && _y < bottom; }
};

// The window is shared by the whole suite, while each test gets its own renderer and menu. Tests
// fill menu_ themselves, after SetUp has made the renderer current.
class MenuFilePixels : public gui_test_c {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("menu file test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    gui_test_c::SetUp();
    // The face has to be known before a test loads its menu: widgets look up their font while the
    // file is read and stay without one if it is missing.
    registerDejaVu();
    renderer_.reset(new d3d_renderer_c(window_.get(), true, nullptr, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    renderer_->setViewportPixels(0, 0, W, H, 4.0f / 3.0f);
  }
  // Releases in the reverse order of use: the widgets first, then the renderer's caches, then the
  // renderer itself. The flushes need renderer_ alive, so they cannot move below its reset.
  void TearDown() override {
    menu_.reset();  // the widgets hold textures and fonts of the renderer
    app_.reset();
    renderer_->flushTextureCache();
    renderer_->flushFontCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
    gui_test_c::TearDown();
  }

  std::string writeFlat(const std::string& _name, int _width, int _height, uint32_t _pixel) {
    return writePixelImage(folder_, _name, _width, _height, FORMAT_A8R8G8B8, [&](int, int) { return _pixel; });
  }

  // The window cleared to black, then the menu drawn.
  std::vector<uint32_t> drawFrame() {
    // 200 / 150 is 4 / 3, so the aspect ratio passed here matches the window.
    renderer_->setViewportPixels(0, 0, W, H, 4.0f / 3.0f);
    // Black is what the tests take for "not drawn", and clearing for each frame keeps the pixels
    // of the frame before out of the count.
    renderer_->clearBuffers(color_c(0, 0, 0), 1.0f, true, true, true);
    renderer_->beginRendering();
    menu_->draw();
    renderer_->endRendering();
    // One value per pixel, row after row: pixel (x, y) is at y * W + x.
    return screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), W, H);
  }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  std::unique_ptr<gui_application_c> menu_;
};

// Shows the widgets one at a time and counts the pixels that are not black, so that a stray pixel
// can be blamed on a single widget.
TEST_F(MenuFilePixels, EveryWidgetDrawsInsideItsRectangle) {
  const std::string red = writeFlat("red.png", 40, 20, 0xFFFF0000);
  const std::string green = writeFlat("green.png", 30, 30, 0xFF00FF00);
  const std::string font = "<font><name>DejaVu Sans</name><size>9</size><scalable>0</scalable></font>";
  const std::string xml =
      "<menu><page_width>200</page_width><page_height>150</page_height><page><name>Main</name>"
      "<widget type='widget'><left>0</left><top>0</top><right>200</right><bottom>150</bottom></widget>"
      "<widget type='button'><left>5</left><top>5</top><right>0</right><bottom>0</bottom><text>Go</text>" +
      font + "<normal_image>" + red + "</normal_image></widget>"
      "<widget type='slider'><left>50</left><top>5</top><right>190</right><bottom>21</bottom><value>30</value>"
      "</widget>"
      "<widget type='label'><left>50</left><top>25</top><right>120</right><bottom>45</bottom><text>Label</text>" +
      font + "<normal_color><r>1</r><g>1</g></normal_color></widget>"
      // A vertical bar is drawn at least 48 pixels long, so the boxes with one are taller than that.
      "<widget type='text_box'><left>5</left><top>48</top><right>95</right><bottom>100</bottom>"
      "<text>A paragraph that wraps over a few lines of this box</text>" + font +
      "<border>1</border><scroll_bars>2</scroll_bars></widget>"
      "<widget type='list_box'><left>105</left><top>48</top><right>195</right><bottom>100</bottom>" + font +
      "<item><text>one</text></item><item><text>two</text></item><scroll_bars>2</scroll_bars></widget>"
      "<widget type='edit_box'><left>5</left><top>105</top><right>95</right><bottom>125</bottom>"
      "<text>abc</text>" + font + "<border>1</border><color><b>1</b></color></widget>"
      "<widget type='picture_box'><left>120</left><top>105</top><right>0</right><bottom>0</bottom><image>" +
      green + "</image></widget>"
      "</page></menu>";
  const std::string path = (folder_ / "menu.xml").string();
  {
    // The inner scope closes the stream, so the whole text is on disk before the loader opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out << xml;
  }
  menu_ = loadMenuFile(path.c_str());
  ASSERT_NE(nullptr, menu_);
  menu_->start();
  gui_page_c* page = menu_->getCurrentPage();
  ASSERT_NE(nullptr, page);
  // The loader skips widget types it doesn't know, so the count shows that none of the eight was
  // dropped.
  ASSERT_EQ(8, page->getWidgetCount());

  for (int shown = 0; shown < page->getWidgetCount(); ++shown) {
    for (int i = 0; i < page->getWidgetCount(); ++i) page->getWidget(i)->setVisible(i == shown);
    const widget_c* widget = page->getWidget(shown);
    // Taken from the widget and not from the XML, since an image may set the size: the picture box
    // at (120, 105) with its 30 x 30 image ends at (150, 135).
    const rect_s rect{widget->getLeft(), widget->getTop(), widget->getRight(), widget->getBottom()};
    const std::vector<uint32_t> p = drawFrame();
    int lit = 0, outside = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The mask drops alpha, because a cleared pixel reads back as opaque black, 0xFF000000.
        if (!(p[y * W + x] & 0xFFFFFF)) continue;
        ++lit;
        if (!rect.contains(x, y)) ++outside;
      }
    EXPECT_EQ(0, outside) << widget->getClassName();
    // The plain hot spot draws nothing; every other widget draws.
    if (std::string(widget->getClassName()) == "widget_c") {
      EXPECT_EQ(0, lit);
    } else {
      EXPECT_GT(lit, 20) << widget->getClassName();
    }
  }
}

// Draws the box with the caret before "a" and again after "c", and probes single pixels around the
// block, whose place is worked out from the font's own measurements.
TEST_F(MenuFilePixels, AFocusedEditBoxShowsTheCaretBlockAtTheCaret) {
  const std::string path = (folder_ / "edit.xml").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << "<menu><page_width>200</page_width><page_height>150</page_height><page>"
           "<widget type='edit_box'><left>20</left><top>40</top><right>180</right><bottom>70</bottom>"
           "<text>abc</text><font><name>DejaVu Sans</name><size>12</size><scalable>0</scalable></font>"
           "<border>1</border><border_color><r>1</r></border_color><color><b>1</b></color></widget>"
           "</page></menu>";
  }
  menu_ = loadMenuFile(path.c_str());
  ASSERT_NE(nullptr, menu_);
  menu_->start();
  edit_box_c* box = dynamic_cast<edit_box_c*>(menu_->getCurrentPage()->getWidget(0));
  ASSERT_NE(nullptr, box);
  ASSERT_NE(nullptr, box->getFont());
  // The border takes column 20, so 21 is the first column within it.
  menu_->mouseMove(21, 55);  // just inside the border: the caret before "a"
  menu_->mouseDown(1);
  menu_->mouseUp(1);
  ASSERT_TRUE(box->isFocused());

  // The text area starts after the border and the 2-pixel margin: at (23, 43).
  auto width = [&](const std::u16string& _text) {
    int w = 0, h = 0;
    box->getFont()->measureText(_text, w, h);
    return w;
  };
  const uint32_t blue = 0xFF0000FF, white = 0xFFFFFFFF;
  for (int caret : {0, 3}) {
    if (caret == 3) menu_->keyDown(widget_c::key_down_t{edit_box_c::KEY_END, 0, false});
    ASSERT_EQ(caret, box->getCaret());
    // With the caret at 0 the prefix is empty and the block starts at 23; at 3 it starts after the
    // width of "abc".
    const int blockLeft = 23 + width(std::u16string(u"abc").substr(0, size_t(caret)));
    // Behind the last character there is nothing to cover, so the block is as wide as a space.
    const int blockWidth = caret == 3 ? width(u" ") : width(u"a");
    ASSERT_GT(blockWidth, 2);
    // The probes use row 43, the top row of the text area. For caret 0 the white probe falls
    // beside the block where "b" stands, so it relies on the glyph leaving that row clear.
    const std::vector<uint32_t> p = drawFrame();
    EXPECT_TRUE(screen_test::near(p[43 * W + blockLeft], blue, 2)) << caret;
    // The block's last column: one 8 wide covers 23 to 30, and the white probe below then reads
    // column 32.
    EXPECT_TRUE(screen_test::near(p[43 * W + blockLeft + blockWidth - 1], blue, 2)) << caret;
    EXPECT_TRUE(screen_test::near(p[43 * W + blockLeft + blockWidth + 1], white, 2)) << caret;
    // Only for caret 0, where column 22 is margin; at 3 the column before the block belongs to
    // "c".
    if (caret == 0) EXPECT_TRUE(screen_test::near(p[43 * W + blockLeft - 1], white, 2));  // the margin
    EXPECT_TRUE(screen_test::near(p[55 * W + 20], 0xFFFF0000, 2));  // the border
    EXPECT_TRUE(screen_test::near(p[55 * W + 19], 0xFF000000, 1));  // nothing outside
  }
}

}  // namespace menu_file_pixel
}  // namespace
