// The secondary view: drawn with half the detail factors and without the scene's post effects,
// and neither cleared nor drawn while the game is paused.

#include "tests/game/mission/pixels/level_pixel_fixture.h"

#include <vector>

#include "render/render_layers.h"
#include "scene/camera.h"
#include "scene/scene.h"

namespace {

// A scene object that keeps the options of every pass that reaches it, with the pass's camera.
// (A class id of its own: a plain null object is never visible.)
class pass_recorder_c : public null_object_c {
public:
  struct pass_s {
    entity_c* camera;
    render_options_c options;
  };
  pass_recorder_c() : null_object_c("recorder") { setVisibility(true); }
  uint32_t getClassId() const override { return fourCC("TREC"); }
  void collectRenderItems(entity_c* _camera, const vec4_c*, const render_options_c* _options,
                          render_layers_c&) override
  {
    passes.push_back(pass_s{_camera, _options ? *_options : render_options_c()});
  }
  std::vector<pass_s> passes;
};

using secondary_view_test = level_pixel_fixture_c;

TEST_F(secondary_view_test, HalfTheDetailWithoutPostEffectsAndNothingWhilePaused)
{
  withDrawnLevel([](state_game_c& _level) {
    app_c::getInstance()->getSettings().render.lodQuality = 2;
    ASSERT_NE(_level.getSecondaryTarget(), nullptr);
    ASSERT_NE(_level.getViewCamera(1), nullptr);
    auto* recorder = static_cast<pass_recorder_c*>(_level.getScene()->addObject(new pass_recorder_c()));
    recorder->setVisibility(true);
    ASSERT_TRUE(recorder->isVisible());
    // The view holds no unit: it is asked for before each frame (the frame's own view update
    // turns it off again after the target has been cleared).
    const auto frame = [&](double _now) {
      _level.setSecondaryActive(true);
      _level.tick(_now);
    };
    double now = 10.0;
    for (int i = 0; i < 6; ++i) frame(now += 0.05);
    const auto passesOf = [&](int _slot) {
      std::vector<render_options_c> found;
      for (const auto& pass : recorder->passes)
        if (pass.camera == _level.getViewCamera(_slot)) found.push_back(pass.options);
      return found;
    };
    const std::vector<render_options_c> main = passesOf(0), second = passesOf(1);
    ASSERT_FALSE(main.empty());
    ASSERT_FALSE(second.empty());
    // Quality 2: 1.0 for dissolve and level of detail, 1.6 for the third factor.
    EXPECT_FLOAT_EQ(main.back().lodScale, 1.0f);
    EXPECT_FLOAT_EQ(second.back().dissolveScale, 0.5f);
    EXPECT_FLOAT_EQ(second.back().lodScale, 0.5f);
    EXPECT_FLOAT_EQ(second.back().spareScale, 0.8f);
    EXPECT_NE(main.back().flags & render_options_c::POST_SCENE_EFFECTS, 0u);
    EXPECT_EQ(second.back().flags & render_options_c::POST_SCENE_EFFECTS, 0u);

    // Paused, the main view is still drawn; the secondary view is not.
    _level.getClock().paused = true;
    recorder->passes.clear();
    for (int i = 0; i < 3; ++i) frame(now += 0.05);
    EXPECT_FALSE(passesOf(0).empty());
    EXPECT_TRUE(passesOf(1).empty());
  });
}

}  // namespace
