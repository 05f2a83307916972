// Sliders: lengths and the value from track units, dragging, arrows that step and repeat on a
// hand-driven clock, the value event with its global, skins (own, the application's default,
// the built-in one) and the rendered strip.

#include "tests/ui/gui/control_fixture.h"

#include "foundation/fs/buf_file.h"
#include "foundation/fs/mem_fs.h"
#include "render/image/shared_image.h"
#include "tests/app/clock/fake_counter.h"
#include "ui/gui/slider.h"
#include "ui/gui/slider_skin.h"

using namespace gui_test;

namespace {

class Sliders : public control_test_c {
protected:
  slider_c* addSlider(int _l, int _t, int _r, int _b, int _style = 0) {
    slider_c* slider = new slider_c("S", page_, nullptr);
    slider->setStyle(_style);
    slider->setRect(_l, _t, _r, _b);
    slider->setRepeatCounter(clock_);
    return slider;
  }
  void at(double _seconds) { clock_.counter = uint64_t(_seconds * 1e6 + 0.5); }

  fake_counter_c clock_;
};

TEST_F(Sliders, LengthsFollowArrowsCornerAndThumbSize) {
  struct case_s {
    int style, longSide;
    double size;
    int track, thumb, free;
  };
  const case_s cases[] = {
      {0, 216, 0.0, 216, 16, 200}, {1, 216, 0.0, 184, 16, 168}, {3, 216, 0.0, 168, 16, 152},
      {0, 200, 0.5, 200, 100, 100}, {1, 40, 0.0, 16, 16, 0},    {0, 200, 1.0, 200, 200, 0},
      {2, 10, 0.3, 16, 16, 0},
  };
  for (const case_s& c : cases) {
    slider_c* slider = addSlider(0, 0, c.longSide, 16, c.style);
    slider->setSliderSize(c.size);
    EXPECT_EQ(c.track, slider->getTrackLength()) << c.style << " " << c.longSide << " " << c.size;
    EXPECT_EQ(c.thumb, slider->getThumbLength()) << c.style << " " << c.longSide << " " << c.size;
    EXPECT_EQ(c.free, slider->getFreeTrack()) << c.style << " " << c.longSide << " " << c.size;
    delete slider;
  }
  slider_c* slider = addSlider(0, 0, 10, 10);
  slider->setSliderSize(7.0);
  EXPECT_EQ(1.0, slider->getSliderSize());
  slider->setSliderSize(-1.0);
  EXPECT_EQ(0.0, slider->getSliderSize());
  slider->setStyle(7);
  EXPECT_EQ(3, slider->getStyle());
}

TEST_F(Sliders, DraggingFourUnitsOfTwoHundredMovesTheValueByTwo) {
  slider_c* slider = addSlider(20, 30, 236, 60);  // auto size: 216 x 16, free track 200
  ASSERT_EQ(16, slider->getHeight());
  ASSERT_EQ(200, slider->getFreeTrack());
  slider->setScript(widget_c::EVENT_VALUE, "note('pos', e_Pos)");
  start();
  app_->mouseMove(25, 35);  // 5 units into the thumb
  app_->mouseDown(1);
  ASSERT_TRUE(slider->isDragging());
  EXPECT_EQ(0, slider->getPosition());
  app_->mouseMove(29, 35);
  EXPECT_EQ(2, slider->getPosition());
  EXPECT_EQ(4.0, slider->getThumbPosition());
  EXPECT_EQ((notes_t{"pos 2"}), takeNotes());
  app_->mouseMove(29, 50);  // off the slider but still dragging along the track
  EXPECT_TRUE(takeNotes().empty());
  app_->mouseMove(500, 35);  // clamped at the end
  EXPECT_EQ(100, slider->getPosition());
  app_->mouseMove(-50, 35);
  EXPECT_EQ(0, slider->getPosition());
  app_->mouseUp(1);
  EXPECT_FALSE(slider->isDragging());
  app_->mouseMove(100, 35);
  EXPECT_EQ(0, slider->getPosition());
}

TEST_F(Sliders, APressOnTheTrackOutsideTheThumbDoesNothing) {
  slider_c* slider = addSlider(0, 0, 216, 16);
  slider->setScript(widget_c::EVENT_VALUE, "note('pos', e_Pos)");
  start();
  app_->mouseMove(100, 8);
  app_->mouseDown(1);
  EXPECT_FALSE(slider->isDragging());
  app_->mouseMove(150, 8);
  app_->mouseUp(1);
  EXPECT_EQ(0, slider->getPosition());
  EXPECT_EQ(0.0, slider->getThumbPosition());
  EXPECT_TRUE(takeNotes().empty());
}

TEST_F(Sliders, AnEmptyRangeReportsTheMinimumAndARangeChangeKeepsTheThumb) {
  slider_c* slider = addSlider(0, 0, 216, 16);
  slider->setPosition(50);
  EXPECT_EQ(100.0, slider->getThumbPosition());
  slider->setRange(0, 200);
  EXPECT_EQ(100.0, slider->getThumbPosition());
  EXPECT_EQ(100, slider->getPosition());
  slider->setRange(-10, 10);
  EXPECT_EQ(0, slider->getPosition());

  slider->setRange(7, 7);
  EXPECT_EQ(7, slider->getPosition());
  EXPECT_EQ(100.0, slider->getThumbPosition());
  slider->setPosition(1000);
  EXPECT_EQ(0.0, slider->getThumbPosition());
  slider->setRange(9, 3);
  EXPECT_EQ(9, slider->getPosition());

  slider->setRange(0, 100);
  slider->setPosition(150);  // clamped to the end
  EXPECT_EQ(200.0, slider->getThumbPosition());
  slider->setRelativePosition(0.25);
  EXPECT_EQ(50.0, slider->getThumbPosition());
}

TEST_F(Sliders, AutoSizeAndArrowsOfATallSlider) {
  slider_c* slider = addSlider(0, 0, 10, 100, slider_c::STYLE_ARROWS);
  EXPECT_EQ(16, slider->getWidth());
  EXPECT_EQ(100, slider->getHeight());
  EXPECT_FALSE(slider->isHorizontal());
  EXPECT_EQ(68, slider->getTrackLength());

  start();
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(16, calls[0].width);
  EXPECT_EQ(100, calls[0].height);
  EXPECT_TRUE(calls[0].blend);
  ASSERT_NE(nullptr, slider->getTexture());
  const image_c& strip = renderedImage(slider->getTexture());
  ASSERT_EQ(16, strip.getWidth());
  ASSERT_EQ(100, strip.getHeight());
  // The built-in skin has no alpha: its pixels come through opaque.
  const image_c& skin = *slider_c::getBuiltInSkin();
  auto skinAt = [&](int _cell, int _x, int _y) { return pixelAt(skin, _cell * 16 + _x, _y) | 0xFF000000u; };
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(skinAt(slider_c::CELL_UP, x, y), pixelAt(strip, x, y)) << x << "," << y;
      EXPECT_EQ(skinAt(slider_c::CELL_DOWN, x, y), pixelAt(strip, x, 84 + y)) << x << "," << y;
    }
  // The track below the 16-unit thumb, tiled from the track's start.
  for (int y = 32; y < 84; y += 7)
    EXPECT_EQ(skinAt(slider_c::CELL_VERTICAL_TRACK, 3, (y - 16) % 16), pixelAt(strip, 3, y)) << y;
  // The thumb of exactly 16 at the start of the track.
  EXPECT_EQ(skinAt(slider_c::CELL_VERTICAL_THUMB_16, 8, 8), pixelAt(strip, 8, 24));
}

TEST_F(Sliders, AHeldArrowStepsOnceThenRepeatsAfterTheDelay) {
  // Delay 0.25 s and 30 steps a second: the application's defaults.
  slider_c* slider = addSlider(0, 0, 100, 16, slider_c::STYLE_ARROWS);
  start();
  at(0.0);
  app_->mouseMove(95, 8);
  ASSERT_TRUE(slider->isArrowHovered(1));
  app_->mouseDown(1);
  EXPECT_TRUE(slider->isArrowPressed(1));
  EXPECT_EQ(1, slider->getPosition());

  struct tick_s {
    double at;
    int value;
  };
  const tick_s ticks[] = {
      {0.2, 1},                 // before the delay
      {0.25, 1},                // the first expiry only starts the repeat phase
      {0.27, 1},                // 0.02 s < 1/30 s
      {0.3, 2},                 // one step
      {0.4, 5},                 // a slow frame: round(30 x 0.1) steps at once
  };
  for (const tick_s& t : ticks) {
    at(t.at);
    app_->update();
    EXPECT_EQ(t.value, slider->getPosition()) << t.at;
  }
  app_->mouseMove(50, 8);  // leaving the arrow releases it
  EXPECT_FALSE(slider->isArrowPressed(1));
  at(1.0);
  app_->update();
  EXPECT_EQ(5, slider->getPosition());

  // The decrease arrow steps down.
  app_->mouseMove(3, 8);
  app_->mouseDown(1);
  EXPECT_EQ(4, slider->getPosition());
  app_->mouseUp(1);
  EXPECT_FALSE(slider->isArrowPressed(0));
}

TEST_F(Sliders, TheCornerMovesTheIncreaseArrow) {
  slider_c* slider = addSlider(0, 0, 100, 16, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER);
  start();
  const struct {
    int x;
    bool decrease, increase;
  } cases[] = {{0, true, false}, {15, true, false}, {16, false, false}, {67, false, false},
               {68, false, true}, {83, false, true}, {84, false, false}, {99, false, false}};
  for (const auto& c : cases) {
    app_->mouseMove(c.x, 8);
    EXPECT_EQ(c.decrease, slider->isArrowHovered(0)) << c.x;
    EXPECT_EQ(c.increase, slider->isArrowHovered(1)) << c.x;
  }
}

TEST_F(Sliders, ThePositionGlobalIsSetOnlyForTheEvent) {
  slider_c* slider = addSlider(0, 0, 216, 16);
  slider->setScript(widget_c::EVENT_VALUE, "note(this, e_Pos)");
  slider->setPosition(30);  // before the start: no event and no global
  EXPECT_TRUE(takeNotes().empty());
  app_->runScript("note(e_Pos)");
  EXPECT_EQ((notes_t{"nil"}), takeNotes());

  start();
  slider->setPosition(40);
  EXPECT_EQ((notes_t{"S 40"}), takeNotes());
  app_->runScript("note(e_Pos)");
  EXPECT_EQ((notes_t{"nil"}), takeNotes());
  slider->setPosition(40);  // unchanged: no event
  EXPECT_TRUE(takeNotes().empty());
  slider->setEnabled(false);
  slider->setPosition(10);
  EXPECT_TRUE(takeNotes().empty());
}

TEST_F(Sliders, TheBuiltInSkinIsDecodedFromTheProgramsBytes) {
  const boost::shared_ptr<const image_c> skin = slider_c::getBuiltInSkin();
  ASSERT_TRUE(skin);
  EXPECT_EQ(304, skin->getWidth());
  EXPECT_EQ(16, skin->getHeight());
  EXPECT_EQ(FORMAT_X8R8G8B8, skin->getFormat());
  EXPECT_EQ(skin, slider_c::getBuiltInSkin());  // decoded once

  // The same bytes read as a file of 2550 bytes named "0,2550".
  mem_fs_c block(SLIDER_SKIN_BMP, SLIDER_SKIN_BMP_SIZE);
  ibuf_file_c file("0,2550", &block);
  EXPECT_EQ(2550, file.size());
  image_c decoded(file);
  EXPECT_EQ(304, decoded.getWidth());

  // The track is the same all along its length, so tiles meet without a seam.
  for (int cell : {slider_c::CELL_VERTICAL_TRACK, slider_c::CELL_HORIZONTAL_TRACK})
    for (int i = 0; i < 16; ++i)
      for (int j = 1; j < 16; ++j) {
        const int x = cell * 16;
        if (cell == slider_c::CELL_VERTICAL_TRACK)
          EXPECT_EQ(pixelAt(*skin, x + i, 0), pixelAt(*skin, x + i, j));
        else
          EXPECT_EQ(pixelAt(*skin, x, i), pixelAt(*skin, x + j, i));
      }

  slider_c* slider = addSlider(0, 0, 100, 16);
  EXPECT_EQ(skin.get(), &slider->getSkin());
  EXPECT_FALSE(slider->hasOwnSkin());
}

TEST_F(Sliders, SkinsOfTheirOwnAndTheApplicationsDefault) {
  const std::string own = writeFlat("own.png", 38, 2, argb(255, 10, 20, 30));
  const std::string fallback = writeFlat("default.png", 304, 16, argb(255, 90, 80, 70));
  slider_c* slider = addSlider(0, 0, 100, 16);
  slider->setImage(own.c_str());
  EXPECT_EQ(304, slider->getSkin().getWidth());  // scaled to the strip
  EXPECT_EQ(16, slider->getSkin().getHeight());
  slider->setImage("");
  app_->setDefaultSliderImage(fallback.c_str());
  EXPECT_EQ(&app_->getDefaultSliderImage()->getImage(), &slider->getSkin());
  EXPECT_TRUE(slider->hasOwnSkin());  // adopted
  app_->setDefaultSliderImage(nullptr);
  EXPECT_EQ(argb(255, 90, 80, 70), pixelAt(slider->getSkin(), 5, 5));
}

TEST_F(Sliders, AnUnreadableSkinStillDraws) {
  const std::string path = writeFile("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  slider_c* slider = addSlider(0, 0, 120, 16, slider_c::STYLE_ARROWS);
  {
    log_capture_c log;
    slider->setImage(path.c_str());
  }
  start();
  ASSERT_EQ(1u, drawPage().size());
  EXPECT_EQ(120, renderedImage(slider->getTexture()).getWidth());
}

TEST_F(Sliders, TheThumbIsBlendedOverTheTrackWithItsAlpha) {
  // Track cells red, thumb cells blue at alpha 64 and 200.
  const std::string path = writeImage("skin.png", 304, 16, FORMAT_A8R8G8B8, [](int _x, int _y) {
    const int cell = _x / 16;
    if (cell == slider_c::CELL_HORIZONTAL_TRACK) return argb(255, 255, 0, 0);
    if (cell >= slider_c::CELL_HORIZONTAL_THUMB && cell <= slider_c::CELL_HORIZONTAL_THUMB_16)
      return argb(_y < 8 ? 64 : 200, 0, 0, 255);
    return argb(255, 0, 0, 0);
  });
  slider_c* slider = addSlider(0, 0, 200, 16);
  slider->setImage(path.c_str());
  slider->setSliderSize(0.5);
  slider->setPosition(100);  // the thumb covers 100..199
  start();
  drawPage();
  const image_c& strip = renderedImage(slider->getTexture());
  EXPECT_EQ(argb(255, 255, 0, 0), pixelAt(strip, 50, 4));
  // Alpha 64 weighs 64: red 255 x 192 / 256 = 191, blue 255 x 64 / 256 = 63, alpha
  // (64 x 64 + 255 x 192) / 256 = 207. Alpha 200 weighs 201: red 54, blue 200, alpha 211.
  EXPECT_EQ(argb(207, 191, 0, 63), pixelAt(strip, 150, 4));
  EXPECT_EQ(argb(211, 54, 0, 200), pixelAt(strip, 150, 12));

  // Drawn again only when something changed.
  const int refreshes = static_cast<fake_texture_c*>(slider->getTexture())->refreshes;
  drawPage();
  EXPECT_EQ(refreshes, static_cast<fake_texture_c*>(slider->getTexture())->refreshes);
  slider->setPosition(0);
  drawPage();
  EXPECT_EQ(refreshes + 1, static_cast<fake_texture_c*>(slider->getTexture())->refreshes);
  EXPECT_EQ(argb(211, 54, 0, 200), pixelAt(strip, 50, 12));
}

TEST_F(Sliders, ATinySliderIsWidenedForDrawingAndCloneStartsAfresh) {
  slider_c* slider = addSlider(10, 10, 20, 12, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER);
  slider->setAutoSize(false);
  slider->setRect(10, 10, 20, 12);
  start();
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(64, calls[0].width);  // horizontal: long side at least 64 with arrows and corner
  EXPECT_EQ(16, calls[0].height);

  slider->setRange(0, 10);
  slider->setSliderSize(0.25);
  slider_c* copy = dynamic_cast<slider_c*>(slider->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(nullptr, copy->getTexture());
  EXPECT_EQ(10, copy->getMaximum());
  EXPECT_EQ(0.25, copy->getSliderSize());
  EXPECT_FALSE(copy->isDragging());
  EXPECT_EQ(makeWidgetTypeId("SLDR"), copy->getTypeId());
}

}  // namespace
