// The sky's pieces under the application's settings: a border built while the debug setting
// "no_statics" is on has its pieces hidden from the start, and the clouds take their detail from
// the render setting "lod_quality".

#include "tests/game/mission/level_app_fixture.h"

#include "foundation/script/script.h"
#include "game/mission/sky/border.h"
#include "game/mission/sky/clouds.h"
#include "render/image/image.h"
#include "scene/geom_object.h"

namespace {

class sky_app_test : public level_app_fixture_c {};

}  // namespace

TEST_F(sky_app_test, NoStaticsHidesTheBordersPiecesAndLodQualityScalesTheCloudCounts)
{
  image_c image(3, 3, FORMAT_X8R8G8B8);
  std::fill(image.getPixels(), image.getPixels() + image.getDataSize(), uint8_t(200));
  image.save((dir / "work" / "edge.png").c_str(), image_c::TYPE_PNG, 1.0f);
  start();
  for (const bool hidden : {true, false}) {
    SCOPED_TRACE(hidden);
    app->getSettings().debug.noStatics = hidden;
    border_c border("edge.png", vec3_c(0, 0, 0), vec3_c(30, 10, 30), "wall.dds");
    ASSERT_FALSE(border.getPieces().empty());
    for (const auto& piece : border.getPieces()) EXPECT_EQ(piece->isVisible(), !hidden);
  }

  clouds_c clouds;
  for (const int lod : {0, 1, 2}) {
    render().lodQuality = lod;
    EXPECT_EQ(clouds.scaleCountByDetail(10), uint32_t(lod == 0 ? 3 : lod == 1 ? 5 : 7)) << lod;
  }
}
