// Screen text: pen position, shadow, opacity, measuring in viewport fractions and the background.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/font/font_res.h"
#include "render/image/image.h"
#include "render/scene_drawing/screen_text.h"
#include "scene/texture_map.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/render/font/font_test_support.h"

namespace {

// The text is copied, but font and background are plain pointers that keep nothing alive; they
// serve for comparison while their owners exist.
struct text_call_c {
  const font_res_c* font;
  std::u16string text;
  int x, y;
  color_c color;
  float opacity;
  texture_res_c* background;
};

// Records every text drawn and blends it into a window-sized image the way a device would.
class text_renderer_c : public recording_renderer_c {
 public:
  // Kept in call order, so with a shadow the shadow is entry 0 and the text itself entry 1.
  std::vector<text_call_c> texts;
  // Stays invalid until a test creates it; until then calls are recorded but not blended.
  image_c window;

  void drawText(const font_res_c& _font, const wstring_c& _text, int _x, int _y, const color_c& _color,
                float _opacity, texture_res_c* _background) override {
    // The base must see the call too, since the tests ask it for count("drawText").
    recording_renderer_c::drawText(_font, _text, _x, _y, _color, _opacity, _background);
    texts.push_back({&_font, _text, _x, _y, _color, _opacity, _background});
    if (window.isValid() && _font.getInstance()) {
      const bgra_c c(_color, _opacity);
      // Packs blue into the lowest byte and alpha, which carries the opacity, into the highest.
      _font.getInstance()->drawText(_text, _x, _y, uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 |
                                                       uint32_t(c.a) << 24,
                                    window);
    }
  }
};

class screen_text_test : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDejaVu();
    renderer.setScreenSize(800, 600);
    // screen_text_c is never handed a renderer; it works with the current one.
    renderer.becomeCurrent();
  }
  void TearDown() override {
    renderer.flushAll();
    clearRegisteredFonts();
  }

  int lineHeight(screen_text_c& _text) {
    // Called for its effect only: measuring makes the text fetch the font resource that the next
    // line reads.
    _text.getWidth(u"x");
    return _text.getFontResource()->getInstance()->getFace()->getLineHeight();
  }

  text_renderer_c renderer;
  font_source_c font{"DejaVu Sans", 12, false, false, false};
};

}  // namespace

// The fractions are taken of the viewport and its origin is added: x = 0.5 x 800 = 400 and y = 60
// + 0.5 x 480 = 300.
TEST_F(screen_text_test, PenPositionAndPlainDraw) {
  screen_text_c text(font);
  renderer.setViewportPixels(0, 60, 800, 480, 1.0f);
  text.color = color_c(1, 0.5f, 0);
  text.opacity = 0.75f;
  text.draw(u"Hi", 0.5f, 0.5f);
  ASSERT_EQ(renderer.texts.size(), 1u);
  const text_call_c& call = renderer.texts[0];
  EXPECT_EQ(call.x, 400);
  EXPECT_EQ(call.y, 300);
  EXPECT_EQ(call.text, u"Hi");
  EXPECT_EQ(call.color, color_c(1, 0.5f, 0));
  EXPECT_EQ(call.opacity, 0.75f);
  EXPECT_EQ(call.background, nullptr);
  EXPECT_EQ(call.font, text.getFontResource().get());

  // Fractions round to the nearest pixel; the 8-bit form converts UTF-8.
  text.draw("\xc3\xa9t\xc3\xa9", 0.1f, 0.001f);
  // 0.1 x 800 gives 80, while 0.001 x 480 = 0.48 rounds to 0 and leaves the viewport's top, 60.
  // The five UTF-8 bytes become three characters.
  ASSERT_EQ(renderer.texts.size(), 2u);
  EXPECT_EQ(renderer.texts[1].x, 80);
  EXPECT_EQ(renderer.texts[1].y, 60);
  EXPECT_EQ(renderer.texts[1].text, u"\u00e9t\u00e9");

  // The nearest pixel, whichever side of the fraction it lies: not the one below, nor towards 0.
  renderer.setViewportPixels(10, 20, 700, 500, 1.0f);
  // Rounding down would fail the first row (233 for 234) and the third (-234 for -233); cutting
  // towards 0 would fail the first and the second (-233 for -234).
  const struct {
    float x, y;
    int px, py;
  } cases[] = {{0.3337f, 0.4991f, 10 + 234, 20 + 250},    // 233.59, 249.55
               {-0.3337f, -0.4991f, 10 - 234, 20 - 250},  // -233.59, -249.55
               {-0.3332f, -0.4993f, 10 - 233, 20 - 250}};  // -233.24, -249.65
  for (const auto& c : cases) {
    renderer.texts.clear();
    text.draw(u"Hi", c.x, c.y);
    ASSERT_EQ(renderer.texts.size(), 1u);
    EXPECT_EQ(renderer.texts[0].x, c.px) << c.x;
    EXPECT_EQ(renderer.texts[0].y, c.py) << c.y;
  }
}

TEST_F(screen_text_test, NothingDrawnWithoutOpacityTextViewportOrFont) {
  screen_text_c text(font);
  // With a full shadow set, a shadow drawn without its text would be counted as well.
  text.shadowOpacity = 1.0f;
  text.opacity = 0.0f;
  text.draw(u"Hi", 0, 0);
  text.opacity = -1.0f;
  text.draw(u"Hi", 0, 0);
  text.opacity = 1.0f;
  text.draw(u"", 0, 0);
  // The cast picks the 8-bit form; a null pointer counts as an empty text.
  text.draw(static_cast<const char*>(nullptr), 0, 0);
  // One side of 0 is enough to make the viewport empty.
  renderer.setViewportPixels(0, 0, 0, 100, 1.0f);
  text.draw(u"Hi", 0, 0);
  renderer.setViewportPixels(0, 0, 800, 600, 1.0f);

  screen_text_c broken(font_source_c("DejaVu Sans", 0));
  broken.draw(u"Hi", 0, 0);
  // The count is never reset, so it covers every draw above.
  EXPECT_EQ(renderer.count("drawText"), 0);

  renderer_c::makeCurrent(nullptr);
  text.draw(u"Hi", 0, 0);
  renderer.becomeCurrent();
  EXPECT_EQ(renderer.count("drawText"), 0);
}

// 0.05f lies slightly above 0.05, so 20 x 0.05f is 1.000000015 in double, whose ceiling is 2.
// Rounded to float the product is exactly 1, and 1 is the distance required.
TEST(screen_text_shadow, DistanceIsTheCeilingOfTheFloatProduct) {
  const struct {
    int height;
    float offset;
    int expected;
  } cases[] = {{20, 0.05f, 1}, {22, 0.05f, 2}, {30, 0.05f, 2}, {40, 0.05f, 2}, {41, 0.05f, 3},
               {100, 0.05f, 5}, {0, 0.05f, 0}, {7, 0.0f, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(screen_text_c::shadowDistance(c.height, c.offset), c.expected) << c.height << " x " << c.offset;
}

TEST_F(screen_text_test, ShadowOffsetFollowsTheLineHeight) {
  screen_text_c text(font);
  const int h = lineHeight(text);
  // The height is a divisor below.
  ASSERT_GT(h, 0);
  // An offset whose product with this line height is a whole number of pixels in float, as
  // 20 x 0.05 is, while the same product in double lies a hair above it: the shadow lies exactly
  // that many pixels away, not one more.
  float wholeOffset = 0.0f;
  int wholePixels = 0;
  for (int k = 1; k <= 2 * h && wholePixels == 0; ++k) {
    const float guess = float(k) / float(h);
    // float(k) / float(h) is itself rounded, so the floats next to it on either side are tried
    // too.
    for (float o : {guess, std::nextafter(guess, 1.0f), std::nextafter(guess, 0.0f)}) {
      const float product = float(h) * o;
      // Takes an offset only if the two precisions disagree about the ceiling: k in float, k + 1
      // in double. For a height of 20, k = 1 and 0.05f qualify.
      if (product == float(k) && double(h) * double(o) > double(k)) {
        wholeOffset = o;
        wholePixels = k;
        break;
      }
    }
  }
  // Without such an offset the whole-pixel case below would prove nothing.
  ASSERT_GT(wholePixels, 0) << "line height " << h;
  const struct {
    float offset;
    int expected;
  } cases[] = {
      {0.05f, int(std::ceil(h * 0.05f))},
      {0.5f / float(h), 1},   // half a pixel rounds up
      {1.5f / float(h), 2},   // ceil of 1.5
      {wholeOffset, wholePixels},
      {0.0f, 0},
  };
  text.color = color_c(1, 1, 1);
  text.opacity = 0.5f;
  text.shadowColor = color_c(0.25f, 0, 0);
  text.shadowOpacity = 0.5f;
  for (const auto& c : cases) {
    renderer.texts.clear();
    text.shadowOffset = c.offset;
    text.draw(u"Shadow", 0.25f, 0.25f);
    // The shadow is drawn first so that the text lies over it. An offset of 0 still gives two
    // draws, at the same place.
    ASSERT_EQ(renderer.texts.size(), 2u);
    const text_call_c& shadow = renderer.texts[0];
    const text_call_c& main = renderer.texts[1];
    EXPECT_EQ(main.x, 200);
    EXPECT_EQ(main.y, 150);
    EXPECT_EQ(shadow.x, 200 + c.expected) << c.offset;
    EXPECT_EQ(shadow.y, 150 + c.expected) << c.offset;
    EXPECT_EQ(shadow.color, color_c(0.25f, 0, 0));
    // The shadow's opacity is multiplied by the text's: 0.5 x 0.5 = 0.25, which float holds
    // exactly.
    EXPECT_EQ(shadow.opacity, 0.25f);
    EXPECT_EQ(shadow.background, nullptr);
    EXPECT_EQ(main.opacity, 0.5f);
  }
  // No shadow at shadow opacity 0.
  renderer.texts.clear();
  text.shadowOpacity = 0.0f;
  text.draw(u"Shadow", 0, 0);
  EXPECT_EQ(renderer.texts.size(), 1u);
}

TEST_F(screen_text_test, MeasuresInViewportFractions) {
  screen_text_c text(font);
  renderer.setViewportPixels(0, 0, 400, 300, 1.0f);
  float w, h;
  text.measure(u"ab\nc", w, h);
  int pw, ph;
  // The expected size comes from the same font instance, so the test checks the division by the
  // viewport and not the glyph sizes. The instance is there because measure() ran before.
  text.getFontResource()->getInstance()->measureText(std::u16string(u"ab\nc"), pw, ph);
  EXPECT_FLOAT_EQ(w, pw / 400.0f);
  EXPECT_FLOAT_EQ(h, ph / 300.0f);
  EXPECT_FLOAT_EQ(text.getWidth(u"ab\nc"), w);
  EXPECT_FLOAT_EQ(text.getHeight(u"ab\nc"), h);

  // A 0 x 0 viewport, an empty text or no renderer measure 0 x 0.
  renderer.setViewportPixels(0, 0, 0, 0, 1.0f);
  // w and h still hold the earlier sizes, so the zeros show that measure() writes its results even
  // when there is nothing to measure.
  text.measure(u"ab", w, h);
  EXPECT_EQ(w, 0.0f);
  EXPECT_EQ(h, 0.0f);
  renderer.setViewportPixels(0, 0, 400, 300, 1.0f);
  text.measure(u"", w, h);
  EXPECT_EQ(w + h, 0.0f);
  renderer_c::makeCurrent(nullptr);
  text.measure(u"ab", w, h);
  EXPECT_EQ(w + h, 0.0f);
  renderer.becomeCurrent();
}

TEST_F(screen_text_test, DrawnPixelsLieInsideTheMeasuredBox) {
  // Creating the image makes drawText blend into it; cleared to zero, it shows any ink as a
  // non-zero byte.
  renderer.window.create(800, 600, FORMAT_A8R8G8B8);
  renderer.window.fill(bgra_c(0, 0, 0, 0));
  renderer.setViewportPixels(100, 50, 600, 500, 1.0f);
  screen_text_c text(font_source_c("DejaVu Sans", 16, true, false, true));
  const std::u16string line = u"Speed 350 kts\nAlt 12000";
  float fx = 0.3f, fy = 0.4f, fw, fh;
  text.measure(line, fw, fh);
  text.draw(line, fx, fy);
  // Rounds as the pen position does: left = 100 + 180 = 280 and top = 50 + 200 = 250. The right
  // and bottom edges allow half a pixel, as the measured fractions are floats.
  const double left = 100 + std::round(600 * fx), top = 50 + std::round(500 * fy);
  const double right = left + fw * 600, bottom = top + fh * 500;
  int inked = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      // Looks at the first byte of each pixel only, which is blue, so the text colour must contain
      // some blue.
      if (!renderer.window.getPixels()[y * renderer.window.getRowSize() + 4 * x]) continue;
      ++inked;
      EXPECT_TRUE(x >= left && x < right + 0.5 && y >= top && y < bottom + 0.5) << x << ", " << y;
    }
  }
  // An image left empty would pass every check in the loop.
  EXPECT_GT(inked, 100);
}

TEST_F(screen_text_test, FontFollowsTheCurrentRenderer) {
  screen_text_c text(font);
  text.draw(u"a", 0, 0);
  boost::shared_ptr<font_res_c> first = text.getFontResource();
  ASSERT_TRUE(first);
  // A flushed cache entry stays alive while the text holds it.
  renderer.flushFontCache();
  text.draw(u"a", 0, 0);
  EXPECT_EQ(text.getFontResource(), first);
  // Drops the test's own reference, so that it does not keep the old resource alive through the
  // change of renderer.
  first.reset();
  {
    text_renderer_c other;
    other.setScreenSize(640, 480);
    other.becomeCurrent();
    text.draw(u"a", 0, 0);
    ASSERT_TRUE(text.getFontResource());
    EXPECT_EQ(text.getFontResource()->getRenderer(), &other);
    EXPECT_EQ(other.count("drawText"), 1);
    // The text must move back to the first renderer before the block ends and destroys the other
    // one; the draw below makes it fetch a font resource from there.
    renderer.becomeCurrent();
    text.draw(u"a", 0, 0);
    EXPECT_EQ(text.getFontResource()->getRenderer(), &renderer);
    other.flushAll();
  }
}

TEST_F(screen_text_test, Background) {
  screen_text_c text(font);
  still_map_c* map = text.setBackground("hud/panel.png");
  ASSERT_TRUE(map);
  EXPECT_EQ(text.getBackground(), map);
  EXPECT_TRUE(map->isAttached());
  // Without wrapping, filtering at an edge of the panel does not mix in texels from the opposite
  // edge.
  EXPECT_FALSE(map->isWrapping());
  EXPECT_EQ(map->getSource().getName(), "hud/panel.png");

  text.shadowOpacity = 1.0f;
  text.draw(u"Hi", 0, 0);
  ASSERT_EQ(renderer.texts.size(), 2u);
  // Only the text's own call carries the background, so the panel is not drawn a second time with
  // the shadow.
  EXPECT_EQ(renderer.texts[0].background, nullptr);
  ASSERT_NE(renderer.texts[1].background, nullptr);
  // The file is missing here: the map's texture is the one shared placeholder.
  EXPECT_EQ(renderer.texts[1].background, map->getTexture(0.0f));

  // A new background replaces the old; an empty name removes it.
  EXPECT_NE(text.setBackground("hud/other.png"), nullptr);
  EXPECT_EQ(text.getBackground()->getSource().getName(), "hud/other.png");
  EXPECT_EQ(text.setBackground(""), nullptr);
  EXPECT_EQ(text.getBackground(), nullptr);
  renderer.texts.clear();
  text.draw(u"Hi", 0, 0);
  // The shadow opacity is still 1, hence two calls again; entry 1 is the one that carried the
  // panel before.
  ASSERT_EQ(renderer.texts.size(), 2u);
  EXPECT_EQ(renderer.texts[1].background, nullptr);
}
