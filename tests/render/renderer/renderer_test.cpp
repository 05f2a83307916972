// The abstract renderer: geometry clamps, colour correction, the caches and the current renderer.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "render/image/texture_image.h"
#include "tests/render/fake/recording_renderer.h"
#include "tests/foundation/stream_capture.h"

namespace {

struct viewport_case_c {
  int x, y, width, height;
  int ex, ey, ewidth, eheight;
};

class renderer_test : public ::testing::Test {
 protected:
  void SetUp() override {
    renderer.becomeCurrent();
    renderer.setScreenSize(640, 480);
  }
  void TearDown() override {
    renderer.flushAll();
    renderer_c::makeCurrent(nullptr);
  }

  void expectViewport(int _x, int _y, int _width, int _height) {
    int x, y, w, h;
    float aspect;
    renderer.getViewportPixels(x, y, w, h, aspect);
    EXPECT_EQ(x, _x);
    EXPECT_EQ(y, _y);
    EXPECT_EQ(w, _width);
    EXPECT_EQ(h, _height);
  }

  recording_renderer_c renderer;
};

// A renderer whose screen aspect the test can set, as the implementation does from the display mode.
struct aspect_renderer_c : recording_renderer_c {
  using renderer_c::setScreenAspect;
};

int g_dpiRebuilds = 0;

TEST_F(renderer_test, ViewportPixelsAreClampedIntoTheWindow) {
  const viewport_case_c cases[] = {
      {-10, 5, 100, 50, 0, 5, 90, 50},     {600, 0, 100, 100, 600, 0, 40, 100},
      {0, -500, 100, 100, 0, 0, 100, 0},   {700, 500, 10, 10, 640, 480, 0, 0},
      {10, 10, -5, 20, 10, 10, 0, 20},     {0, 0, 640, 480, 0, 0, 640, 480},
      {-2147483647, 0, 2147483647, 10, 0, 0, 0, 10},
      {5, 5, 2147483647, 2147483647, 5, 5, 635, 475},
  };
  for (const viewport_case_c& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << "," << c.width << "," << c.height);
    renderer.setViewportPixels(c.x, c.y, c.width, c.height, 2.0f);
    expectViewport(c.ex, c.ey, c.ewidth, c.eheight);
  }
}

TEST_F(renderer_test, ViewportFractionsConvertThroughTheWindowSize) {
  renderer.setScreenSize(800, 600);
  renderer.setViewport(0.5f, 0.5f, 1.0f, 1.0f, 1.0f);
  expectViewport(400, 300, 400, 300);

  float x, y, w, h, aspect;
  renderer.setViewport(0.25f, 0.0f, 0.5f, 0.5f, 1.5f);
  renderer.getViewport(x, y, w, h, aspect);
  EXPECT_FLOAT_EQ(x, 0.25f);
  EXPECT_FLOAT_EQ(y, 0.0f);
  EXPECT_FLOAT_EQ(w, 0.5f);
  EXPECT_FLOAT_EQ(h, 0.5f);
  EXPECT_FLOAT_EQ(aspect, 1.5f);

  // Fractions that binary cannot hold exactly still give the whole pixel count: the size times
  // the fraction is a float product, truncated after its rounding.
  const struct {
    int windowWidth, windowHeight;
    int x, y, width, height;  // the viewport in pixels, given to the renderer as fractions
  } windows[] = {
      {800, 600, 40, 30, 720, 540},    {1440, 900, 120, 0, 1200, 900},   {1680, 1050, 140, 0, 1400, 1050},
      {1920, 1080, 240, 0, 1440, 1080}, {1366, 768, 171, 0, 1024, 768},  {1280, 1024, 0, 32, 1280, 960},
      {1600, 900, 200, 0, 1200, 900},  {1280, 720, 160, 0, 960, 720},    {2560, 1440, 320, 0, 1920, 1440},
      {1024, 600, 112, 0, 800, 600},   {1280, 800, 107, 0, 1067, 800},
  };
  for (const auto& c : windows) {
    SCOPED_TRACE(::testing::Message() << c.windowWidth << "x" << c.windowHeight);
    renderer.setScreenSize(c.windowWidth, c.windowHeight);
    renderer.setViewport(float(double(c.x) / c.windowWidth), float(double(c.y) / c.windowHeight),
                         float(double(c.width) / c.windowWidth), float(double(c.height) / c.windowHeight), 1.0f);
    expectViewport(c.x, c.y, c.width, c.height);
  }

  // The pixels are truncated, not rounded: 0.6 and 998.6 give 0 and 998.
  renderer.setScreenSize(1000, 1000);
  renderer.setViewport(0.0006f, 0.0f, 0.9986f, 1.0f, 1.0f);
  expectViewport(0, 0, 998, 1000);

  // A window of no size gives fractions of 0, not a division by zero.
  renderer.setScreenSize(0, 0);
  renderer.getViewport(x, y, w, h, aspect);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(w, 0.0f);
}

TEST_F(renderer_test, ScreenAndWindowSizes) {
  int w, h;
  float aspect;
  renderer.setScreenSize(-4, 300);
  renderer.getScreenSize(w, h, aspect);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 300);
  EXPECT_EQ(aspect, 1.0f);
  {
    // A new screen size resets the screen aspect the display mode gave.
    aspect_renderer_c wide;
    wide.setScreenAspect(1.25f);
    wide.setScreenSize(1280, 1024);
    wide.getScreenSize(w, h, aspect);
    EXPECT_EQ(aspect, 1.0f);
  }

  renderer.setScreenSize(1024, 768);
  renderer.setViewportPixels(10, 10, 10, 10, 3.0f);
  renderer.setWindowSize(2000, 500);
  renderer.getWindowSize(w, h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 500);
  expectViewport(0, 0, 1024, 500);
  float x, y, vw, vh, vaspect;
  renderer.getViewport(x, y, vw, vh, vaspect);
  EXPECT_EQ(vaspect, 1.0f);

  int rx, ry;
  renderer.setWindowSize(1024, 768);
  renderer.getResolution(rx, ry);
  EXPECT_EQ(rx, 96);
  EXPECT_EQ(ry, 96);
  renderer.setViewportPixels(0, 0, 512, 384, 1.0f);
  renderer.setDPI(120);
  renderer.getResolution(rx, ry);
  EXPECT_EQ(rx, 60);
  EXPECT_EQ(ry, 60);
}

// Resolution units round to the nearest whole unit, halves upwards: the width times the dpi is a
// whole number before it is scaled by 1/1024 (or 1/768) and rounded.
TEST_F(renderer_test, ResolutionRoundsToTheNearestUnit) {
  renderer.setScreenSize(4000, 4000);
  const struct {
    int width, height, dpi;
    int x, y;
  } cases[] = {
      {1000, 700, 96, 94, 88},    // 93.75 and 87.5 (a half goes up)
      {1030, 770, 96, 97, 96},    // 96.56 and 96.25
      {1066, 767, 96, 100, 96},   // 99.94 and 95.88
      {512, 384, 120, 60, 60},    {1, 1, 96, 0, 0},         // 0.09 and 0.125
      {6, 4, 96, 1, 1},           // 0.5625 and 0.5
      {3000, 2000, 300, 879, 781},  // 878.9 and 781.25
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " at " << c.dpi);
    renderer.setViewportPixels(0, 0, c.width, c.height, 1.0f);
    renderer.setDPI(c.dpi);
    int x = -1, y = -1;
    renderer.getResolution(x, y);
    EXPECT_EQ(x, c.x);
    EXPECT_EQ(y, c.y);
  }
}

TEST_F(renderer_test, ColourCorrectionClampsAndAppliesOnlyChanges) {
  renderer.setBrightness(2.0f);
  EXPECT_EQ(renderer.getBrightness(), 1.0f);
  EXPECT_EQ(renderer.count("correctColor"), 1);
  renderer.setBrightness(1.0f);
  EXPECT_EQ(renderer.count("correctColor"), 1);
  renderer.setBrightness(0.5f, false);
  EXPECT_EQ(renderer.getBrightness(), 0.5f);
  EXPECT_EQ(renderer.count("correctColor"), 1);

  renderer.setContrast(-3.0f, false);
  EXPECT_EQ(renderer.getContrast(), -0.9999999f);
  EXPECT_EQ(renderer.count("correctColor"), 1);
  renderer.setContrast(0.5f);
  EXPECT_EQ(renderer.count("correctColor"), 2);

  renderer.setGamma(0.0f);
  EXPECT_EQ(renderer.getGamma(), 1.1920929e-7f);
  renderer.setGamma(-1.0f);
  EXPECT_EQ(renderer.count("correctColor"), 3);
  renderer.setGamma(2.0f, false);
  EXPECT_EQ(renderer.getGamma(), 2.0f);
  EXPECT_EQ(renderer.count("correctColor"), 3);

  renderer.setDPI(0);
  EXPECT_EQ(renderer.getDPI(), 1);

  // Fonts are rebuilt only when the DPI changes.
  renderer_c::setFontDpiHandler([](renderer_c::cache_t<font_res_c>&, int) { ++g_dpiRebuilds; });
  g_dpiRebuilds = 0;
  renderer.setDPI(120);
  renderer.setDPI(120);
  renderer.setDPI(-5);
  EXPECT_EQ(g_dpiRebuilds, 2);
  renderer_c::setFontDpiHandler(nullptr);
}

TEST_F(renderer_test, TexturesAreSharedByKeyInAnyLetterCase) {
  texture_source_c source("Textures/Sky.png");
  source.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false)));

  boost::shared_ptr<texture_res_c> a = renderer.getTexture(source);
  boost::shared_ptr<texture_res_c> b = renderer.getTexture(source);
  texture_source_c upper(source);
  upper.setName("TEXTURES/SKY.PNG");
  boost::shared_ptr<texture_res_c> c = renderer.getTexture(upper);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(renderer.count("newTexture"), 1);

  // Another image under the same name is another resource; so is the unloaded source.
  texture_source_c other("textures/sky.png");
  other.setImage(boost::shared_ptr<texture_image_c>(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false)));
  EXPECT_NE(renderer.getTexture(other), a);
  EXPECT_NE(renderer.getTexture(texture_source_c("textures/sky.png")), a);
  EXPECT_EQ(renderer.count("newTexture"), 3);

  // Uncached textures never enter the cache.
  boost::shared_ptr<texture_res_c> target = renderer.createTexture(source, false, true, 24, 8);
  EXPECT_NE(target, a);
  EXPECT_EQ(renderer.getTextureCache().size(), 3u);
}

// The key names the image, not the call that set it: one image set into two sources (or twice into
// one) is one resource; a new image at a freed image's address is not.
TEST_F(renderer_test, OneImageInTwoSourcesIsOneTexture) {
  boost::shared_ptr<texture_image_c> image(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false));
  texture_source_c first("panel.png"), second("panel.png");
  first.setImage(image);
  second.setImage(image);
  EXPECT_EQ(first.getKey(), second.getKey());
  EXPECT_NE(first.getKey(), texture_source_c("panel.png").getKey());
  boost::shared_ptr<texture_res_c> a = renderer.getTexture(first);
  EXPECT_EQ(renderer.getTexture(second), a);
  EXPECT_EQ(renderer.count("newTexture"), 1);
  const std::string key = first.getKey();
  first.setImage(image);
  EXPECT_EQ(first.getKey(), key);

  first.releaseData();
  second.releaseData();
  a.reset();
  renderer.flushAll();
  image.reset();
  boost::shared_ptr<texture_image_c> next(new texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false));
  first.setImage(next);
  EXPECT_NE(first.getKey(), key);

  // Two images made one after the other in the same storage: the second is new data, the first
  // one's key does not carry over to it.
  alignas(texture_image_c) unsigned char storage[sizeof(texture_image_c)];
  const auto destroyOnly = [](texture_image_c* _image) { _image->~texture_image_c(); };
  std::string earlierKey;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    boost::shared_ptr<texture_image_c> inPlace(new (storage) texture_image_c(4, 4, FORMAT_X8R8G8B8, false, false),
                                               destroyOnly);
    texture_source_c source("panel.png");
    source.setImage(inPlace);
    if (round == 1) EXPECT_NE(source.getKey(), earlierKey);
    earlierKey = source.getKey();
  }
}

TEST_F(renderer_test, FlushErasesOnlyWhatNobodyElseHolds) {
  boost::shared_ptr<texture_res_c> held = renderer.getTexture(texture_source_c("held.png"));
  renderer.getTexture(texture_source_c("dropped.png"));
  boost::shared_ptr<shader_res_c> shader = renderer.getShader(shader_source_c("a.fx"));
  renderer.getShader(shader_source_c("b.fx"));

  renderer.flushTextureCache();
  ASSERT_EQ(renderer.getTextureCache().size(), 1u);
  EXPECT_EQ(renderer.getTextureCache().begin()->second, held);
  EXPECT_EQ(renderer.getShaderCache().size(), 2u);
  renderer.flushShaderCache();
  EXPECT_EQ(renderer.getShaderCache().size(), 1u);

  held.reset();
  shader.reset();
  renderer.flushAll();
  EXPECT_TRUE(renderer.getTextureCache().empty());
  EXPECT_TRUE(renderer.getShaderCache().empty());
}

// Every texture file that cannot be read shares one placeholder texture; the names kept and the
// lines told stop at the bound (names, or bytes of long names), past which a name still gets the
// placeholder; a flush forgets the names nobody holds, never the placeholder a holder keeps.
TEST_F(renderer_test, MissingTexturesShareOnePlaceholderAndTheirNamesAreBounded) {
  struct bound_case_s {
    size_t nameBytes;  // padding of each name
    size_t kept;       // names remembered at the bound
  };
  // A name counts its key (the quoted name and " (0x00000000)") and 128 bytes: names of 11 bytes
  // (154 counted) stop at 1024 names; names of 511 bytes (654 counted) at 262144 / 654 = 400.
  const bound_case_s cases[] = {{0, 1024}, {500, 400}};
  for (const bound_case_s& c : cases) {
    SCOPED_TRACE(c.nameBytes);
    recording_renderer_c local;
    const std::string pad(c.nameBytes, 'p');
    const auto nameOf = [&](size_t _i) { return "t/" + pad + std::to_string(_i + 10000) + ".png"; };
    stream_capture_c errors(std::cerr);
    const auto lines = [&] { return size_t(errors.lines()); };

    // Below the bound as before: each name is kept and told once, a name asked again is the same.
    std::vector<boost::shared_ptr<texture_res_c>> held;
    for (size_t i = 0; i < 10; ++i) held.push_back(local.getTexture(texture_source_c(nameOf(i))));
    EXPECT_EQ(10u, lines());
    EXPECT_NE(std::string::npos, errors.str().find(nameOf(3))) << errors.str();
    EXPECT_EQ(10u, local.getMissingTextureNames().names);
    EXPECT_EQ(10 * (texture_source_c(nameOf(0)).getKey().size() + 128), local.getMissingTextureNames().bytes);
    EXPECT_EQ(10u, local.getTextureCache().size());
    EXPECT_EQ(held[3], local.getTexture(texture_source_c(nameOf(3))));
    EXPECT_EQ(10u, lines());
    // One texture made, the 64 x 64 checkerboard.
    ASSERT_EQ(1, local.count("newTexture"));
    texture_res_c* placeholder = held[0].get();
    const texture_image_c* image = placeholder->getSource().getImage().get();
    ASSERT_TRUE(image);
    EXPECT_EQ(64, image->getWidth());
    EXPECT_EQ(204, image->getImage(0, 0).getPixels()[0]);
    EXPECT_EQ(255, image->getImage(0, 0).getPixels()[8 * 4]);

    // 10,000 names: no more textures, names or lines than the bound and one line more.
    for (size_t i = 10; i < 10000; ++i) {
      boost::shared_ptr<texture_res_c> texture = local.getTexture(texture_source_c(nameOf(i)));
      ASSERT_EQ(placeholder, texture.get()) << i;
    }
    EXPECT_EQ(1, local.count("newTexture"));
    EXPECT_EQ(c.kept, local.getMissingTextureNames().names);
    EXPECT_LE(local.getMissingTextureNames().bytes, size_t(256 * 1024));
    EXPECT_EQ(c.kept, local.getTextureCache().size());
    // Each case's capture starts as a game of its own: the one line comes in each.
    const size_t further = 1;
    EXPECT_EQ(c.kept + further, lines());
    if (further) {
      EXPECT_EQ(std::string(FURTHER_MISSING_TEXTURES_TEXT) + "\n",
                errors.str().substr(errors.str().size() - std::strlen(FURTHER_MISSING_TEXTURES_TEXT) - 1));
    }
    // Asked again, past the bound or within it: the placeholder, told no more.
    boost::shared_ptr<texture_res_c> late = local.getTexture(texture_source_c(nameOf(9000)));
    EXPECT_EQ(placeholder, late.get());
    EXPECT_EQ(placeholder, local.getTexture(texture_source_c(nameOf(5))).get());
    EXPECT_EQ(c.kept + further, lines());

    // A flush forgets the names nobody holds; the placeholder lives on in its holders and serves
    // the next missing name without a new texture.
    local.flushTextureCache();
    EXPECT_EQ(10u, local.getMissingTextureNames().names);
    EXPECT_EQ(10u, local.getTextureCache().size());
    held.clear();
    local.flushTextureCache();
    EXPECT_EQ(0u, local.getMissingTextureNames().names);
    EXPECT_EQ(0u, local.getMissingTextureNames().bytes);
    EXPECT_TRUE(local.getTextureCache().empty());
    EXPECT_EQ(placeholder, local.getTexture(texture_source_c(nameOf(20000))).get());
    EXPECT_EQ(1, local.count("newTexture"));
    late.reset();
    local.flushAll();
  }
}

TEST_F(renderer_test, ShaderMessagesAreLoggedAndFailedEffectsStayCached) {
  renderer.compilerMessage = "a.fx(3): error X3000: syntax error";
  stream_capture_c log(std::clog);
  boost::shared_ptr<shader_res_c> first = renderer.getShader(shader_source_c("a.fx"));
  boost::shared_ptr<shader_res_c> second = renderer.getShader(shader_source_c("A.FX"));
  EXPECT_EQ(first, second);
  EXPECT_EQ(renderer.count("newShader"), 1);
  EXPECT_EQ(log.str(), "a.fx(3): error X3000: syntax error\n");
}

TEST(renderer_lifetime_test, FirstRendererIsCurrentUntilDeleted) {
  renderer_c::makeCurrent(nullptr);
  auto* first = new recording_renderer_c;
  auto* second = new recording_renderer_c;
  EXPECT_EQ(renderer_c::getCurrent(), first);
  delete first;
  EXPECT_EQ(renderer_c::getCurrent(), nullptr);
  delete second;
  EXPECT_EQ(renderer_c::getCurrent(), nullptr);
}

TEST(renderer_lifetime_test, DeletingWithCachedResourcesIsLoggedNotThrown) {
  stream_capture_c log(std::clog);
  {
    recording_renderer_c renderer;
    renderer.addFontEntry("\"Arial\" 12");
  }
  EXPECT_EQ(log.str(), "renderer_c::~renderer_c()\n");

  // A resource still held elsewhere outlives the renderer's cache.
  boost::shared_ptr<texture_res_c> kept;
  {
    recording_renderer_c renderer;
    kept = renderer.getTexture(texture_source_c("kept.png"));
  }
  EXPECT_EQ(kept.use_count(), 1);
  renderer_c::makeCurrent(nullptr);
}

}  // namespace
