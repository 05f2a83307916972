// The loading screen drawn through the Direct3D renderer on a hidden window (Mesa under Xvfb in
// CI), its back buffer read back pixel by pixel: the game's own loading scene (the generated
// data/menu/loading/loading.scn, "LOADING" over a bar whose orange fill grows from its left end
// with the progress) shows, and a scene that cannot be loaded leaves one line and black frames.

// The read-back helpers name the device layer's surfaces before any scene header names its own.
#include "tests/render/screen/device_test.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <vector>

#include "foundation/fs/win32_fs.h"
#include "platform/window/window.h"
#include "render/d3d9/d3d_renderer.h"
#include "scene/scene.h"
#include "tools/demodata/interface_look.h"
#include "ui/menu/loading_screen.h"

namespace {

constexpr int W = 64, H = 48;

class loading_screen_pixels : public testing::Test {
protected:
  static void SetUpTestSuite() { window_.reset(new window_c("loading screen test", W, H, true)); }
  static void TearDownTestSuite() { window_.reset(); }

  void SetUp() override {
    previousDir_ = std::filesystem::current_path();
    std::filesystem::current_path(VO_GAME_DATA_DIR);
    previousFs_ = vfs_c::getCurrent();
    vfs_c::setCurrent(&fs_);
    renderer_.reset(new d3d_renderer_c(window_.get(), true, nullptr, nullptr, false, false, false, false, false, false));
    renderer_c::makeCurrent(renderer_.get());
    renderer_->setViewportPixels(0, 0, W, H, 4.0f / 3.0f);
    previousLog_ = std::clog.rdbuf(logged_.rdbuf());
  }
  void TearDown() override {
    std::clog.rdbuf(previousLog_);
    screen_.reset();  // the scene holds resources of the renderer
    renderer_->flushTextureCache();
    renderer_.reset();
    renderer_c::makeCurrent(nullptr);
    vfs_c::setCurrent(previousFs_);
    std::filesystem::current_path(previousDir_);
  }

  // The back buffer after the screen was drawn over a frame filled with white, so that only
  // what the loading screen clears and draws can be black.
  std::vector<uint32_t> load(const char* _scene) {
    renderer_->clearBuffers(color_c(1, 1, 1), 1.0f, true, true, true);
    screen_.reset(new loading_screen_c(_scene, true));
    return screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), W, H);
  }
  static int countLit(const std::vector<uint32_t>& _pixels) {
    return int(std::count_if(_pixels.begin(), _pixels.end(), [](uint32_t _p) { return (_p & 0xFFFFFF) != 0; }));
  }
  std::string takeLog() {
    const std::string text = logged_.str();
    logged_.str("");
    return text;
  }

  static inline std::unique_ptr<window_c> window_;
  std::unique_ptr<d3d_renderer_c> renderer_;
  std::unique_ptr<loading_screen_c> screen_;

private:
  std::filesystem::path previousDir_;
  win32_fs_c fs_;
  vfs_c* previousFs_ = nullptr;
  std::ostringstream logged_;
  std::streambuf* previousLog_ = nullptr;
};

TEST_F(loading_screen_pixels, TheGamesLoadingSceneShowsItsBarFillingWithTheProgressOnBlack) {
  using namespace interface_look;
  const std::vector<uint32_t> pixels = load("menu/loading/loading.scn");
  ASSERT_NE(nullptr, screen_->getScene());
  EXPECT_EQ("", takeLog());
  auto isColour = [](uint32_t _p, const rgb_s& _c) {
    const int r = (_p >> 16) & 0xFF, g = (_p >> 8) & 0xFF, b = _p & 0xFF;
    return std::abs(r - _c.r) <= 4 && std::abs(g - _c.g) <= 4 && std::abs(b - _c.b) <= 4;
  };
  // The bar's row, and its frame's ends in that row: at the start the frame is empty.
  const int row = int(LOADING_BAR_MIDDLE * H);
  int first = W, last = -1;
  for (int x = 0; x < W; ++x)
    if (pixels[size_t(row * W + x)] & 0xFFFFFF) first = std::min(first, x), last = std::max(last, x);
  ASSERT_LT(first + W / 4, last);
  auto bar = [&](const std::vector<uint32_t>& _pixels, float _share) {
    return _pixels[size_t(row * W + first + int(_share * float(last - first)))];
  };
  EXPECT_TRUE(isColour(bar(pixels, 0.5f), GAUGE_FACE)) << std::hex << bar(pixels, 0.5f);
  // "LOADING" stands above it; around them the screen is black.
  EXPECT_GT(std::count_if(pixels.begin(), pixels.end(), [&](uint32_t _p) { return isColour(_p, GAUGE_MARKS); }), 10);
  for (const int at : {0, W - 1, (H - 1) * W, H * W - 1}) EXPECT_EQ(0u, pixels[size_t(at)] & 0xFFFFFF) << at;

  // The scene's animation time is the progress, clamped to 0..1; the fill reaches that share of the
  // frame from its left end, the rest of the frame stays dark.
  EXPECT_EQ(0.0f, screen_->getScene()->getTime());
  const struct {
    float progress, time;
  } steps[] = {{0.75f, 0.75f}, {-1.0f, 0.0f}, {1.5f, 1.0f}};
  for (const auto& step : steps) {
    screen_->setProgress(step.progress);
    EXPECT_EQ(step.time, screen_->getScene()->getTime()) << step.progress;
    const std::vector<uint32_t> now = screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), W, H);
    for (const float share : {0.2f, 0.6f, 0.9f}) {
      const uint32_t p = bar(now, share);
      EXPECT_TRUE(isColour(p, share < step.time ? LOADING_BAR : GAUGE_FACE))
          << "progress " << step.progress << " at " << share << ": " << std::hex << p;
    }
  }
}

TEST_F(loading_screen_pixels, ASceneThatCannotBeLoadedGivesOneLineAndBlackFrames) {
  for (const char* scene : {"menu/loading/missing.scn", "", "menu/main_background.png"}) {
    const std::vector<uint32_t> pixels = load(scene);
    EXPECT_EQ(nullptr, screen_->getScene()) << scene;
    EXPECT_EQ(0, countLit(pixels)) << scene;
    const std::string text = takeLog();
    EXPECT_EQ(1, std::count(text.begin(), text.end(), '\n')) << scene << ": " << text;
    screen_->setProgress(0.5f);
    EXPECT_EQ(0, countLit(screen_test::readTargetPixels(*renderer_->getDevice(), renderer_->getBackBuffer(), W, H)))
        << scene;
  }
}

}  // namespace
