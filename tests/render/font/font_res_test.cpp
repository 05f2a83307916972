// The renderer's font resources: the cache, the style and resolution they ask for, rebuilds and
// the glyph texture made through the renderer.

#include <gtest/gtest.h>

#include "render/font/font_res.h"
#include "render/image/texture_image.h"
#include "render/renderer.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/render/font/font_test_support.h"

namespace {

class font_res_test : public ::testing::Test {
 protected:
  void SetUp() override {
    registerDejaVu();
    renderer.setScreenSize(1024, 768);
  }
  void TearDown() override {
    renderer.flushAll();
    clearRegisteredFonts();
  }

  recording_renderer_c renderer;
};

void ignoreGlyph(int, int, int, int, int, int, const image_c&, uint32_t, void*) {}

void layOut(font_res_c& _font, const std::u16string& _text) {
  _font.getInstance()->drawGlyphs(_text, 0, 0, 0, ignoreGlyph, nullptr);
}

}  // namespace

TEST_F(font_res_test, CacheSharesResourcesByKeyInAnyCase) {
  boost::shared_ptr<font_res_c> a = renderer.getFont(font_source_c("DejaVu Sans", 12));
  boost::shared_ptr<font_res_c> b = renderer.getFont(font_source_c("DEJAVU SANS", 12));
  boost::shared_ptr<font_res_c> c = renderer.getFont(font_source_c("DejaVu Sans", 12, true));
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_EQ(a->getRenderer(), &renderer);
  EXPECT_EQ(renderer.getFontCache().size(), 2u);
  a.reset();
  b.reset();
  renderer.flushFontCache();
  EXPECT_EQ(renderer.getFontCache().size(), 1u);
}

TEST_F(font_res_test, StyleAndResolution) {
  EXPECT_STREQ(font_res_c::getStyleName(true, true), "Bold Italic");
  EXPECT_STREQ(font_res_c::getStyleName(true, false), "Bold");
  EXPECT_STREQ(font_res_c::getStyleName(false, true), "Italic");
  EXPECT_STREQ(font_res_c::getStyleName(false, false), "Regular");

  // A bold, non-italic description opens the bold face, at the renderer's DPI when not scaled.
  font_res_c bold(&renderer, font_source_c("DejaVu Sans", 12, true, false, false));
  ASSERT_TRUE(bold.getInstance());
  EXPECT_EQ(bold.getInstance()->getFace()->getStyleName(), "Bold");
  EXPECT_EQ(bold.getInstance()->getFace()->getDpiX(), 96);

  // A scaled font in a 512 x 384 viewport at 96 dpi uses the resolution 48 x 48.
  renderer.setViewportPixels(0, 0, 512, 384, 1.0f);
  font_source_c scaled("DejaVu Sans", 12, false, false, true);
  scaled.widthScale = 2.0f;
  font_res_c small(&renderer, scaled);
  ASSERT_TRUE(small.getInstance());
  const font_face_c& face = *small.getInstance()->getFace();
  EXPECT_EQ(face.getDpiX(), 48);
  EXPECT_EQ(face.getDpiY(), 48);
  EXPECT_EQ(face.getWidth(), 24.0f);
  EXPECT_EQ(face.getHeight(), 12.0f);
}

TEST_F(font_res_test, FailedRebuildsLeaveNoInstance) {
  font_res_c noSize(&renderer, font_source_c("DejaVu Sans", 0));
  EXPECT_FALSE(noSize.getInstance());
  EXPECT_FALSE(noSize.rebuild());

  renderer.setViewportPixels(0, 0, 0, 0, 1.0f);
  font_res_c noViewport(&renderer, font_source_c("DejaVu Sans", 12, false, false, true));
  EXPECT_FALSE(noViewport.getInstance());

  // A font that cannot be found: its error on the error stream, no instance, nothing thrown.
  clearRegisteredFonts();
  stream_capture_c errors(std::cerr);
  font_res_c missing(&renderer, font_source_c("Missing Family", 12, false, false, false));
  EXPECT_FALSE(missing.getInstance());
  EXPECT_NE(errors.str().find("Missing Family Regular"), std::string::npos);
  EXPECT_EQ(errors.str().back(), '\n');
  EXPECT_FALSE(missing.getGlyphTexture());
}

TEST_F(font_res_test, DpiChangeRebuildsFontsThatFollowIt) {
  boost::shared_ptr<font_res_c> fixed = renderer.getFont(font_source_c("DejaVu Sans", 12, false, false, false));
  boost::shared_ptr<font_res_c> scaled = renderer.getFont(font_source_c("DejaVu Sans", 12, false, false, true));
  const font_instance_c* scaledInstance = scaled->getInstance();
  renderer.setDPI(120);
  ASSERT_TRUE(fixed->getInstance());
  EXPECT_EQ(fixed->getInstance()->getFace()->getDpiX(), 120);
  EXPECT_EQ(scaled->getInstance(), scaledInstance);
}

TEST_F(font_res_test, GlyphTextureFollowsTheAtlas) {
  font_res_c font(&renderer, font_source_c("DejaVu Sans", 11.5f, false, false, false));
  ASSERT_TRUE(font.getInstance());
  // No glyphs yet: no texture.
  EXPECT_FALSE(font.getGlyphTexture());
  EXPECT_EQ(renderer.count("newTexture"), 0);

  layOut(font, u"Hi");
  boost::shared_ptr<texture_res_c> texture = font.getGlyphTexture();
  ASSERT_TRUE(texture);
  EXPECT_EQ(renderer.count("newTexture"), 1);
  EXPECT_EQ(renderer.getTextureCache().size(), 0u);
  auto* fake = static_cast<fake_texture_c*>(texture.get());
  EXPECT_EQ(fake->source.getName(), font.getSource().getKey());
  EXPECT_FALSE(fake->renderTarget);

  // White pixels carrying the atlas coverage as alpha.
  const image_c& atlas = font.getInstance()->getFace()->getAtlas();
  const texture_image_c& image = *fake->source.getImage();
  ASSERT_EQ(image.getFormat(), FORMAT_A8R8G8B8);
  ASSERT_EQ(image.getLevelCount(), 1);
  ASSERT_EQ(image.getWidth(), atlas.getWidth());
  ASSERT_EQ(image.getHeight(), atlas.getHeight());
  const image_c& level = image.getImage(0, 0);
  for (int y = 0; y < atlas.getHeight(); ++y) {
    for (int x = 0; x < atlas.getWidth(); ++x) {
      const uint8_t* p = level.getPixels() + y * level.getRowSize() + 4 * x;
      ASSERT_EQ(p[0] & p[1] & p[2], 255);
      ASSERT_EQ(p[3], atlas.getPixels()[y * atlas.getRowSize() + x]);
    }
  }

  // Nothing new: the same texture, not refreshed.
  layOut(font, u"iH");
  EXPECT_EQ(font.getGlyphTexture(), texture);
  EXPECT_EQ(fake->refreshes, 0);

  // Glyphs measured before the atlas is rebuilt still reach the texture once it is.
  int w, h;
  font.getInstance()->measureText(std::u16string(u"WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWqQ"), w, h);
  EXPECT_EQ(font.getGlyphTexture(), texture);
  EXPECT_EQ(fake->refreshes, 0);
  layOut(font, u"Q");
  EXPECT_EQ(font.getGlyphTexture(), texture);
  EXPECT_EQ(fake->refreshes, 1);
  // The texture's kept source sees the grown image.
  EXPECT_EQ(fake->source.getImage()->getWidth(), font.getInstance()->getFace()->getAtlas().getWidth());

  // A rebuild starts the texture afresh.
  EXPECT_TRUE(font.rebuild());
  layOut(font, u"Hi");
  boost::shared_ptr<texture_res_c> fresh = font.getGlyphTexture();
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh, texture);
}
