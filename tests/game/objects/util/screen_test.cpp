#include "game/objects/util/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/camera.h"
#include "tests/game/objects/fakes.h"

namespace {

// A level whose main view is a camera at the origin looking along +z, recording debug lines.
class screen_level_c : public recording_level_c {
public:
  struct line_s {
    float x, y;
    std::string text;
  };
  camera_c* getViewCamera(int _slot) override { return _slot == 0 && withCamera ? &camera : nullptr; }
  void addDebugText(float _x, float _y, const char* _text) override { lines.push_back({_x, _y, _text}); }
  camera_c camera;
  bool withCamera = true;
  std::vector<line_s> lines;
};

class screen_test_c : public ::testing::Test {
protected:
  void SetUp() override { level_services_c::setCurrent(&level); }
  void TearDown() override { level_services_c::setCurrent(nullptr); }
  screen_level_c level;
};

}  // namespace

TEST_F(screen_test_c, WorldToScreen)
{
  vec2_c screen(-1, -1);
  ASSERT_TRUE(worldToScreen(vec3_c(0, 0, 10), screen, 1000));
  EXPECT_NEAR(screen.x, 0.5f, 1e-6f);
  EXPECT_NEAR(screen.y, 0.5f, 1e-6f);
  // Right of the axis is right on the screen, above it is higher (a smaller row).
  ASSERT_TRUE(worldToScreen(vec3_c(2, 1, 10), screen, 1000));
  EXPECT_GT(screen.x, 0.5f);
  EXPECT_LT(screen.y, 0.5f);

  // Exactly: x and y divided by w, column (x + 1) / 2, row 1/2 - y / 2.
  const vec3_c point(3, -2, 25);
  const vec4_c v = vec4_c(point, 1.0f) * level.camera.getViewProjectionMatrix();
  ASSERT_GT(v.w, 1.0f);
  ASSERT_TRUE(worldToScreen(point, screen, 1000));
  EXPECT_EQ(screen.x, (v.x / v.w + 1.0f) * 0.5f);
  EXPECT_EQ(screen.y, 0.5f - v.y / v.w * 0.5f);
  // The depth limit must lie beyond w.
  EXPECT_FALSE(worldToScreen(point, screen, v.w));
  EXPECT_TRUE(worldToScreen(point, screen, std::nextafter(v.w, 2.0f * v.w)));

  EXPECT_FALSE(worldToScreen(vec3_c(0, 0, -10), screen, 1000));  // behind
  EXPECT_FALSE(worldToScreen(vec3_c(0, 0, 10), screen, 5));      // beyond the depth limit
  level.withCamera = false;
  EXPECT_FALSE(worldToScreen(vec3_c(0, 0, 10), screen, 1000));
  level_services_c::setCurrent(nullptr);
  EXPECT_FALSE(worldToScreen(vec3_c(0, 0, 10), screen, 1000));
}

TEST_F(screen_test_c, WorldToScreenBeyondANearDepthHasNoFarLimit)
{
  const vec3_c point(3, -2, 25);
  const vec4_c v = vec4_c(point, 1.0f) * level.camera.getViewProjectionMatrix();
  vec2_c near(-1, -1), beyond(-1, -1);
  ASSERT_TRUE(worldToScreen(point, near, 1000));
  ASSERT_TRUE(worldToScreenBeyond(point, beyond, 1.0f));
  EXPECT_EQ(beyond.x, near.x);
  EXPECT_EQ(beyond.y, near.y);
  // w must lie above the near depth.
  EXPECT_FALSE(worldToScreenBeyond(point, beyond, v.w));
  EXPECT_TRUE(worldToScreenBeyond(point, beyond, std::nextafter(v.w, 0.0f)));
  EXPECT_TRUE(worldToScreenBeyond(vec3_c(0, 0, 1e6f), beyond, 1.0f));
  EXPECT_FALSE(worldToScreenBeyond(vec3_c(0, 0, -10), beyond, 1.0f));  // behind
  level.withCamera = false;
  EXPECT_FALSE(worldToScreenBeyond(point, beyond, 1.0f));
}

TEST_F(screen_test_c, DebugPrintersQueueLinesAndMoveTheCursor)
{
  vec2_c cursor(0.1f, 0.2f);
  debugPrintLine(cursor, "plain");
  debugPrintFloat(cursor, "speed ", 3.14159f);
  debugPrintVec3(cursor, "at ", 1, -2.5f, 1000);
  debugPrintInt(cursor, "n=", -42);
  EXPECT_NEAR(cursor.y, 0.2f + 4 * DEBUG_LINE_HEIGHT, 1e-6f);
  ASSERT_EQ(level.lines.size(), 4u);
  const char* texts[] = {"plain", "speed 3.14", "at 1.00, -2.50, 1000.00", "n=-42"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(level.lines[i].text, texts[i]);
    EXPECT_FLOAT_EQ(level.lines[i].x, 0.1f);
    EXPECT_NEAR(level.lines[i].y, 0.2f + float(i) * DEBUG_LINE_HEIGHT, 1e-6f);
  }

  // At a world point: one line above its screen point, and nothing for a point behind.
  level.lines.clear();
  debugPrintAt(vec3_c(0, 0, 5000), "far ahead");
  debugPrintAt(vec3_c(0, 0, -1), "behind");
  ASSERT_EQ(level.lines.size(), 1u);
  EXPECT_NEAR(level.lines[0].x, 0.5f, 1e-6f);
  EXPECT_NEAR(level.lines[0].y, 0.5f - DEBUG_LINE_HEIGHT, 1e-6f);
}
