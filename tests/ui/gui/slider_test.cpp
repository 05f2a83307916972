// Sliders: lengths and the value from track units, dragging, arrows that step and repeat on a
// hand-driven clock, the value event with its global, skins (own, the application's default,
// the built-in one) and the rendered strip.

#include "tests/ui/gui/control_fixture.h"

#include "foundation/fs/buf_file.h"
#include "foundation/fs/mem_fs.h"
#include "platform/window/input_settings.h"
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
      {2, 10, 0.3, 16, 16, 0},     {0, 201, 0.5, 201, 101, 100},  // 100.5 rounds up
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

// With arrows the track starts after the decrease arrow: a press 24 units into the track (x 40)
// grabs a thumb of 32 at the track's start, and 4 units of drag move the value by 2 of 100.
TEST_F(Sliders, DraggingASliderWithArrowsCountsFromTheEndOfTheDecreaseArrow) {
  slider_c* slider = addSlider(0, 0, 264, 16, slider_c::STYLE_ARROWS);  // track 232
  slider->setSliderSize(32.0 / 232.0);
  ASSERT_EQ(32, slider->getThumbLength());
  ASSERT_EQ(200, slider->getFreeTrack());
  slider->setScript(widget_c::EVENT_VALUE, "note('pos', e_Pos)");
  start();
  app_->mouseMove(40, 8);
  app_->mouseDown(1);
  ASSERT_TRUE(slider->isDragging());
  app_->mouseMove(44, 8);
  EXPECT_EQ(4.0, slider->getThumbPosition());
  EXPECT_EQ(2, slider->getPosition());
  EXPECT_EQ((notes_t{"pos 2"}), takeNotes());
  app_->mouseUp(1);
  // The thumb now covers x 20 to 51: x 52 is the track, x 51 the thumb.
  for (const int x : {52, 51}) {
    app_->mouseMove(x, 8);
    app_->mouseDown(1);
    EXPECT_EQ(x == 51, slider->isDragging()) << x;
    app_->mouseUp(1);
  }
}

// A thumb that fills the track leaves no free track: the value is the minimum and the thumb stays
// at the start. Setting the minimum runs no event; another value asks to move each time and tells
// the unchanged value.
TEST_F(Sliders, AThumbThatFillsTheTrackStaysAtTheMinimumWithoutEvents) {
  slider_c* slider = addSlider(0, 0, 216, 16);
  slider->setSliderSize(1.0);
  ASSERT_EQ(0, slider->getFreeTrack());
  slider->setRange(5, 105);
  slider->setScript(widget_c::EVENT_VALUE, "note('pos', e_Pos)");
  start();
  for (int value : {5, 5, 50, 105}) {
    SCOPED_TRACE(value);
    slider->setPosition(value);
    EXPECT_EQ(5, slider->getPosition());
    EXPECT_EQ(0.0, slider->getThumbPosition());
  }
  EXPECT_EQ((notes_t{"pos 5", "pos 5"}), takeNotes());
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
  // The thumb covers units 0 to 15: 16 is already the track.
  app_->mouseMove(16, 8);
  app_->mouseDown(1);
  EXPECT_FALSE(slider->isDragging());
  app_->mouseUp(1);
  app_->mouseMove(15, 8);
  app_->mouseDown(1);
  EXPECT_TRUE(slider->isDragging());
  app_->mouseUp(1);
}

TEST_F(Sliders, DraggingMovesInWholeUnitsAndTheValueIsRounded) {
  slider_c* slider = addSlider(0, 0, 216, 16);  // free track 200
  slider->setRange(0, 60);
  slider->setRelativePosition(3.0 / 200.0);
  EXPECT_EQ(1, slider->getPosition());  // 0.9 rounds to 1
  slider->setRange(0, 1000);
  slider->setRelativePosition(100.4 / 200.0);
  slider->setScript(widget_c::EVENT_VALUE, "note('pos', e_Pos)");
  start();
  app_->mouseMove(105, 8);
  app_->mouseDown(1);
  ASSERT_TRUE(slider->isDragging());
  app_->mouseMove(105, 8);  // the grab point itself: unit 100, where the thumb is drawn
  EXPECT_DOUBLE_EQ(100.4, slider->getThumbPosition());
  EXPECT_TRUE(takeNotes().empty());
  app_->mouseMove(106, 8);
  EXPECT_EQ(101.0, slider->getThumbPosition());
  EXPECT_EQ((notes_t{"pos 505"}), takeNotes());
  app_->mouseUp(1);
}

TEST_F(Sliders, ASquareSliderIsVertical) {
  slider_c* slider = addSlider(0, 0, 50, 50);
  EXPECT_EQ(16, slider->getWidth());
  EXPECT_EQ(50, slider->getHeight());
  EXPECT_FALSE(slider->isHorizontal());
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

// spend(seconds): the value event's script takes that long on the slider's clock.
int spendFunction(lua_State* _state) {
  fake_counter_c* clock = static_cast<fake_counter_c*>(lua_touserdata(_state, lua_upvalueindex(1)));
  clock->counter += uint64_t(lua_tonumber(_state, 1) * 1e6 + 0.5);
  return 0;
}

TEST_F(Sliders, TheRepeatTimerRestartsAfterTheStepsValueEvent) {
  // Delay 0.25 s and 30 steps a second; each value event takes 0.1 s.
  slider_c* slider = addSlider(0, 0, 100, 16, slider_c::STYLE_ARROWS);
  lua_State* state = app_->getScriptState();
  lua_pushlightuserdata(state, &clock_);
  lua_pushcclosure(state, spendFunction, 1);
  lua_setglobal(state, "spend");
  slider->setScript(widget_c::EVENT_VALUE, "spend(0.1)");
  start();
  at(0.0);
  app_->mouseMove(95, 8);
  app_->mouseDown(1);  // one step, whose event ends at 0.1: the delay runs from there
  EXPECT_EQ(1, slider->getPosition());
  const struct {
    double at;
    int value;
  } ticks[] = {
      {0.3, 1},   // 0.2 s after the event: the delay has not passed
      {0.36, 1},  // the delay has passed: the repeat phase starts, no step
      {0.4, 2},   // round(30 x 0.04) = 1 step; its event ends at 0.5
      {0.52, 2},  // 0.02 s after that event
      {0.56, 4},  // round(30 x 0.06) = 2 steps
  };
  for (const auto& t : ticks) {
    at(t.at);
    app_->update();
    EXPECT_EQ(t.value, slider->getPosition()) << t.at;
  }
}

TEST_F(Sliders, TheFirstRepeatWaitsForTheLongerOfDelayAndRepeatTime) {
  // The slowest keyboard setting: a delay of 0.25 s, 2.5 repeats a second (0.4 s apart).
  fake_input_settings_c settings;
  settings.keyboardDelay = 0;
  settings.keyboardSpeed = 0;
  input_settings_scope_c scope(settings);
  app_.reset(new gui_application_c("Menu"));
  page_ = new gui_page_c("Main", app_.get());
  slider_c* slider = addSlider(0, 0, 100, 16, slider_c::STYLE_ARROWS);
  start();
  at(0.0);
  app_->mouseMove(95, 8);
  app_->mouseDown(1);
  EXPECT_EQ(1, slider->getPosition());
  at(0.3);
  app_->update();
  EXPECT_EQ(1, slider->getPosition());
  at(0.45);  // the first expiry is already a repeat: round(2.5 x 0.45) = 1 step
  app_->update();
  EXPECT_EQ(2, slider->getPosition());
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

// A skin whose every pixel names its cell, column and row: red = cell x 13, green = column x 16,
// blue = row x 16. Thumb pixels with (column + row) % 5 == 0 are half transparent (alpha 128).
uint32_t namedSkinPixel(int _x, int _y) {
  const int cell = _x / 16, column = _x % 16;
  const bool thumb = cell >= slider_c::CELL_VERTICAL_THUMB && cell <= slider_c::CELL_HORIZONTAL_THUMB_16;
  const uint8_t alpha = thumb && (column + _y) % 5 == 0 ? 128 : 255;
  return argb(alpha, uint8_t(cell * 13), uint8_t(column * 16), uint8_t(_y * 16));
}

// A thumb pixel over a track pixel: weight a + 1 from alpha 128 up, every channel mixed.
uint32_t blendedPixel(uint32_t _thumb, uint32_t _track) {
  const uint32_t a = _thumb >> 24, weight = a >= 128 ? a + 1 : a;
  uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8)
    result |= ((((_thumb >> shift) & 0xFF) * weight + ((_track >> shift) & 0xFF) * (256 - weight)) / 256) << shift;
  return result;
}

TEST_F(Sliders, TheStripIsMadeOfTheSkinsCells) {
  const std::string skin = writeImage("cells.png", 304, 16, FORMAT_A8R8G8B8, namedSkinPixel);
  struct case_s {
    bool horizontal;
    int style;
    double size;
    double fraction;
    int pressed;  // the arrow held down, -1 none
    double laterSize = -1;  // the thumb's size set after its position, when not -1
  };
  const case_s cases[] = {
      {true, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER, 0.25, 0.5, 0},
      {true, slider_c::STYLE_ARROWS, 0.0, 0.3, 1},
      {true, 0, 0.4, 0.7, -1},
      {false, slider_c::STYLE_ARROWS, 0.5, 0.6, 1},
      {false, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER, 0.0, 1.0, 0},
      {false, slider_c::STYLE_CORNER, 0.3, 0.2, -1},
      // A thumb grown after it was moved keeps its position, past what is left of the track: it is
      // drawn at the end of the track, full length or not.
      {false, slider_c::STYLE_ARROWS, 0.5, 0.6, -1, 1.0},
      {true, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER, 0.25, 1.0, -1, 0.9},
  };
  start();
  for (const case_s& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.horizontal ? "horizontal" : "vertical") << " style " << c.style
                                    << " size " << c.size << " then " << c.laterSize);
    const int length = 200;
    slider_c* slider = c.horizontal ? addSlider(0, 0, length, 16, c.style) : addSlider(0, 0, 16, length, c.style);
    slider->setImage(skin.c_str());
    slider->setSliderSize(c.size);
    slider->setRange(0, 1000);
    slider->setRelativePosition(c.fraction);
    if (c.laterSize >= 0) slider->setSliderSize(c.laterSize);
    const bool arrows = c.style & slider_c::STYLE_ARROWS, corner = c.style & slider_c::STYLE_CORNER;
    if (c.pressed >= 0) {
      const int along = c.pressed == 0 ? 4 : length - (corner ? 24 : 8);
      c.horizontal ? app_->mouseMove(along, 8) : app_->mouseMove(8, along);
      app_->mouseDown(1);
      ASSERT_TRUE(slider->isArrowPressed(c.pressed));
    }
    drawPage();
    ASSERT_NE(nullptr, slider->getTexture());
    const image_c& strip = renderedImage(slider->getTexture());

    // The cells, from the table of the skin, and where they go along the strip.
    const int decrease = c.horizontal ? 4 : 0, increase = c.horizontal ? 6 : 2;
    const int thumbCells = c.horizontal ? 12 : 8, single = c.horizontal ? 15 : 11, track = c.horizontal ? 17 : 16;
    const int trackStart = arrows ? 16 : 0, trackEnd = length - (arrows ? 16 : 0) - (corner ? 16 : 0);
    const int thumbLength = slider->getThumbLength();
    const int thumbStart =
        trackStart + int(std::lround(std::min(slider->getThumbPosition(), double(slider->getFreeTrack()))));
    // A cell pixel at (along, across) of the strip's direction.
    auto cellPixel = [&](int _cell, int _along, int _across) {
      return c.horizontal ? namedSkinPixel(_cell * 16 + _along, _across) : namedSkinPixel(_cell * 16 + _across, _along);
    };
    int wrong = 0;
    for (int a = 0; a < length; ++a)
      for (int b = 0; b < 16; ++b) {
        uint32_t expected;
        if (arrows && a < 16) {
          expected = cellPixel(decrease + (c.pressed == 0 ? 1 : 0), a, b);
        } else if (corner && a >= length - 16) {
          expected = cellPixel(18, a - (length - 16), b);
        } else if (arrows && a >= trackEnd) {
          expected = cellPixel(increase + (c.pressed == 1 ? 1 : 0), a - trackEnd, b);
        } else {
          expected = cellPixel(track, (a - trackStart) % 16, b);
          const int k = a - thumbStart;
          if (k >= 0 && k < thumbLength) {
            uint32_t thumb;
            if (thumbLength == 16) {
              thumb = cellPixel(single, k, b);
            } else if (k < 8) {
              thumb = cellPixel(thumbCells, k, b);
            } else if (k >= thumbLength - 8) {
              thumb = cellPixel(thumbCells + 2, 16 - (thumbLength - k), b);
            } else {
              thumb = cellPixel(thumbCells + 1, (k - 8) % 16, b);
            }
            expected = blendedPixel(thumb, expected);
          }
        }
        const uint32_t actual = c.horizontal ? pixelAt(strip, a, b) : pixelAt(strip, b, a);
        if (actual != expected && ++wrong <= 5)
          ADD_FAILURE() << "at " << a << " along, " << b << " across: " << std::hex << actual << " not " << expected;
      }
    EXPECT_EQ(0, wrong);
    app_->mouseUp(1);
    delete slider;
  }
}

TEST_F(Sliders, ATinySliderIsWidenedForDrawingAndCloneStartsAfresh) {
  // A narrow vertical one keeps its length and is drawn 16 wide.
  slider_c* narrow = addSlider(30, 30, 40, 130, slider_c::STYLE_ARROWS);
  narrow->setAutoSize(false);
  narrow->setRect(30, 30, 40, 130);
  ASSERT_EQ(10, narrow->getWidth());
  start();
  std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(16, calls[0].width);
  EXPECT_EQ(100, calls[0].height);
  delete narrow;

  slider_c* slider = addSlider(10, 10, 20, 12, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER);
  slider->setAutoSize(false);
  slider->setRect(10, 10, 20, 12);
  calls = drawPage();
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

TEST_F(Sliders, WithoutACornerTheIncreaseArrowTakesTheLastSixteen) {
  slider_c* slider = addSlider(0, 0, 100, 16, slider_c::STYLE_ARROWS);
  start();
  const struct {
    int x;
    bool decrease, increase;
  } cases[] = {{0, true, false}, {15, true, false}, {16, false, false}, {83, false, false},
               {84, false, true}, {99, false, true}};
  for (const auto& c : cases) {
    app_->mouseMove(c.x, 8);
    EXPECT_EQ(c.decrease, slider->isArrowHovered(0)) << c.x;
    EXPECT_EQ(c.increase, slider->isArrowHovered(1)) << c.x;
  }
}

// The thumb's first unit is part of it: a press there starts a drag, one unit before does not.
TEST_F(Sliders, APressOnTheThumbsFirstUnitStartsADrag) {
  slider_c* slider = addSlider(0, 0, 216, 16);  // free track 200
  slider->setRelativePosition(50.0 / 200.0);
  start();
  const struct {
    int x;
    bool drags;
  } cases[] = {{49, false}, {50, true}, {65, true}, {66, false}};
  for (const auto& c : cases) {
    app_->mouseMove(c.x, 8);
    app_->mouseDown(1);
    EXPECT_EQ(c.drags, slider->isDragging()) << c.x;
    app_->mouseUp(1);
  }
  // At the start of the track the same holds for unit 0.
  slider->setRelativePosition(0.0);
  app_->mouseMove(0, 8);
  app_->mouseDown(1);
  EXPECT_TRUE(slider->isDragging());
  app_->mouseUp(1);
}

TEST_F(Sliders, CloneCopiesPositionStyleAutoSizeRangeAndSkin) {
  const std::string skin = writeFlat("skin.png", 304, 16, argb(255, 10, 20, 30));
  slider_c* slider = addSlider(0, 0, 216, 16, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER);
  slider->setAutoSize(false);
  slider->setImage(skin.c_str());
  slider->setRange(3, 40);
  slider->setSliderSize(0.25);
  slider->setRelativePosition(0.5);
  const double thumb = slider->getThumbPosition();
  ASSERT_GT(thumb, 0.0);
  slider_c* copy = dynamic_cast<slider_c*>(slider->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_EQ(slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER, copy->getStyle());
  EXPECT_FALSE(copy->isAutoSize());
  EXPECT_EQ(3, copy->getMinimum());
  EXPECT_EQ(40, copy->getMaximum());
  EXPECT_EQ(thumb, copy->getThumbPosition());
  EXPECT_EQ(slider->getPosition(), copy->getPosition());
  ASSERT_FALSE(slider->getSkinName().empty());
  EXPECT_EQ(slider->getSkinName(), copy->getSkinName());
  EXPECT_EQ(pixelAt(slider->getSkin(), 20, 5), pixelAt(copy->getSkin(), 20, 5));
}

// The strip is rendered at the widened size in page units; the renderer scales it to the screen.
TEST_F(Sliders, TheStripIsRenderedInPageUnitsAndDrawnInScreenPixels) {
  renderer_.setScreenSize(1280, 960);
  renderer_.setViewportPixels(0, 0, 1280, 960, 4.0f / 3.0f);
  slider_c* slider = addSlider(10, 10, 20, 12, slider_c::STYLE_ARROWS | slider_c::STYLE_CORNER);
  slider->setAutoSize(false);
  slider->setRect(10, 10, 20, 12);
  start();
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(20, calls[0].x);
  EXPECT_EQ(128, calls[0].width);  // 64 units of two pixels
  EXPECT_EQ(32, calls[0].height);
  ASSERT_NE(nullptr, slider->getTexture());
  const image_c& strip = renderedImage(slider->getTexture());
  EXPECT_EQ(64, strip.getWidth());
  EXPECT_EQ(16, strip.getHeight());
}

}  // namespace
