// Buttons, labels and picture boxes on a started page: the alpha hit test, auto size, push and
// toggle clicks, the state drawn, and the text and shadow calls they make on the renderer.

#include "tests/ui/gui/control_fixture.h"

#include "render/image/shared_image.h"
#include "ui/gui/button.h"
#include "ui/gui/label.h"
#include "ui/gui/picture_box.h"

using namespace gui_test;

namespace {

// These tests put real widgets on the fixture's page, send mouse input through app_, and check
// three things: the state the widget reports, the notes its scripts leave, and the draw calls
// drawPage() returns in drawing order. Every test that sends mouse input calls start() first.
// takeNotes() hands over the notes gathered since the last call, so tests call it once to discard
// earlier ones before the step they check. Expected positions are worked out from measured text
// sizes, so they hold whatever size the font gives.
class Buttons : public control_test_c {
protected:
  // The right and bottom edges are exclusive: 5, 6, 55, 26 gives 50 x 20. The rectangle is only a
  // starting size, because auto size is on until a test turns it off and the first image then
  // replaces the width and height.
  button_c* addButton(const char* _name, int _l, int _t, int _r, int _b) {
    button_c* button = new button_c(_name, page_, nullptr);
    button->setRect(_l, _t, _r, _b);
    noteWidgetEvents(button);
    return button;
  }
};

TEST_F(Buttons, AlphaHitCutsBetween198And199) {
  // One row of alpha 0, 198, 199, 200, 255 at the image's own size.
  const uint8_t alphas[] = {0, 198, 199, 200, 255};
  const std::string path = writeImage("row.png", 5, 1, FORMAT_A8R8G8B8,
                                      [&](int _x, int) { return argb(alphas[_x], 200, 100, 50); });
  // Both kinds of widget run through the same row, since the alpha cut has to fall at the same
  // place for each.
  for (bool picture : {false, true}) {
    SCOPED_TRACE(picture ? "picture box" : "button");
    widget_c* widget;
    if (picture) {
      picture_box_c* box = new picture_box_c("W", page_, nullptr);
      box->setImage(path.c_str());
      box->setPos(10, 20);
      widget = box;
    } else {
      // The 1 x 1 rectangle is deliberately too small; the image has to widen it to 5 x 1.
      button_c* button = addButton("W", 10, 20, 11, 21);
      button->setImage(button_c::STATE_NORMAL, path.c_str());
      widget = button;
    }
    // At exactly 5 x 1 each screen pixel falls on one image pixel, so the mouse at 10 + x tests
    // alphas[x] with no blending between neighbours.
    ASSERT_EQ(5, widget->getWidth());
    ASSERT_EQ(1, widget->getHeight());
    start();
    const bool hits[] = {false, false, true, true, true};
    for (int x = 0; x < 5; ++x) {
      app_->mouseMove(10 + x, 20);
      EXPECT_EQ(hits[x], widget == page_->getHovered()) << "alpha " << int(alphas[x]);
    }
    // The next round puts its widget at the same place, so this one must be gone from the page or
    // it could take the hover instead.
    delete widget;
  }
}

// Pixel centres are mapped back to the image: x = 1 lands at (1 + 0.5) x 2 / 4 - 0.5 = 0.25, a
// quarter of the way from 0 to 255, which is 63.75. x = 2 lands at 0.75, giving 191.25. The outer
// two fall beyond the end pixels' centres and are clamped to 0 and 255.
TEST_F(Buttons, AStretchedImageIsSampledBilinearly) {
  // Alpha 0 and 255 side by side, stretched to 4 wide: the samples are 0, 63, 191 and 255.
  const std::string path =
      writeImage("pair.png", 2, 1, FORMAT_A8R8G8B8, [](int _x, int) { return argb(_x ? 255 : 0, 1, 2, 3); });
  button_c* button = addButton("B", 0, 0, 4, 1);
  // Must come before setImage(), or the button would shrink to the image's 2 x 1 and nothing would
  // be stretched.
  button->setAutoSize(false);
  button->setImage(button_c::STATE_NORMAL, path.c_str());
  start();
  struct case_s {
    float threshold;
    bool hits[4];
  };
  // The thresholds are chosen to fall between different samples: the default lies above 191, so
  // only 255 hits; 178 lets 191 in as well; 51 also lets in 63.
  const case_s cases[] = {
      {button_c::DEFAULT_HIT_THRESHOLD, {false, false, false, true}},
      {0.7f, {false, false, true, true}},   // cut at 178
      {0.2f, {false, true, true, true}},    // cut at 51
  };
  for (const case_s& c : cases) {
    button->setHitThreshold(c.threshold);
    for (int x = 0; x < 4; ++x) {
      app_->mouseMove(x, 0);
      EXPECT_EQ(c.hits[x], button->isHovered()) << c.threshold << " at " << x;
    }
  }
  // The same pair stacked and stretched to 4 high is sampled the same way down the rows.
  const std::string column =
      writeImage("column.png", 1, 2, FORMAT_A8R8G8B8, [](int, int _y) { return argb(_y ? 255 : 0, 1, 2, 3); });
  // One pixel wide and four high, at x = 10. Auto size is still off, so the new image is stretched
  // down the rows as the pair was across the columns.
  button->setRect(10, 0, 11, 4);
  button->setImage(button_c::STATE_NORMAL, column.c_str());
  for (const case_s& c : cases) {
    button->setHitThreshold(c.threshold);
    for (int y = 0; y < 4; ++y) {
      app_->mouseMove(10, y);
      EXPECT_EQ(c.hits[y], button->isHovered()) << c.threshold << " at row " << y;
    }
  }
}

TEST_F(Buttons, AnImageWithoutAlphaIsHitEverywhere) {
  // The pixels are given alpha 0 but stored in a format without alpha. A hit test that read the
  // unused byte as alpha would miss everywhere.
  const std::string path = writeFlat("opaque.png", 8, 4, argb(0, 10, 20, 30), FORMAT_X8R8G8B8);
  button_c* button = addButton("B", 0, 0, 1, 1);
  button->setImage(button_c::STATE_NORMAL, path.c_str());
  ASSERT_FALSE(button->getImage(button_c::STATE_NORMAL)->hasAlpha());
  start();
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      app_->mouseMove(x, y);
      EXPECT_TRUE(button->isHovered()) << x << "," << y;
    }
}

// The size is the mean over the states that have an image: widths 100 and 120 give 110, heights 40
// and 40 give 40.
TEST_F(Buttons, AutoSizeAveragesTheStateImages) {
  button_c* button = addButton("B", 5, 6, 55, 26);
  EXPECT_EQ(50, button->getWidth());  // no images: the rectangle as set
  EXPECT_EQ(20, button->getHeight());
  button->setImage(button_c::STATE_NORMAL, writeFlat("a.png", 100, 40, argb(255, 1, 1, 1)).c_str());
  button->setImage(button_c::STATE_FOCUSED, writeFlat("b.png", 120, 40, argb(255, 1, 1, 1)).c_str());
  EXPECT_EQ(110, button->getWidth());
  EXPECT_EQ(40, button->getHeight());
  // Auto size moves only the right and bottom edges; the top left corner stays where setRect() put
  // it.
  EXPECT_EQ(5, button->getLeft());
  EXPECT_EQ(6, button->getTop());
  button->setImage(button_c::STATE_NORMAL, "");
  // The mean runs over the remaining image alone, 120 / 1, and does not count the state without
  // one as width 0.
  EXPECT_EQ(120, button->getWidth());
  // Without auto size the rectangle is kept.
  button->setAutoSize(false);
  button->setRect(0, 0, 30, 30);
  EXPECT_EQ(30, button->getWidth());
}

// A toggle splits one click in two: the state flips on the press, while the click event waits for
// the release. Two full clicks therefore bring the state back to where it was.
TEST_F(Buttons, ATogglePairOfClicksEndsWhereItBegan) {
  button_c* button = addButton("T", 0, 0, 50, 20);
  button->setStyle(button_c::STYLE_TOGGLE);
  button->setScript(widget_c::EVENT_CLICK, "note(this, 'click')");
  start();
  app_->mouseMove(10, 10);
  // Discards whatever moving onto the button noted, so that the next check sees only what the
  // press causes.
  takeNotes();
  const bool before = button->getToggleState();
  app_->mouseDown(1);
  EXPECT_NE(before, button->getToggleState());  // flipped on the press
  EXPECT_EQ(button_c::STATE_FOCUSED_PUSHED, button->getState());
  EXPECT_TRUE(takeNotes().empty());             // but the click comes on release
  app_->mouseUp(1);
  EXPECT_EQ((notes_t{"T click"}), takeNotes());
  EXPECT_NE(before, button->getToggleState());  // a toggle keeps its state on release
  app_->mouseMove(200, 200);
  // Leaving the button takes away the focus but not the push, since the toggle is still on.
  EXPECT_EQ(button_c::STATE_NORMAL_PUSHED, button->getState());
  app_->mouseMove(10, 10);
  takeNotes();
  app_->mouseDown(1);
  app_->mouseUp(1);
  EXPECT_EQ((notes_t{"T click"}), takeNotes());
  EXPECT_EQ(before, button->getToggleState());
}

// Moving off a held push button cancels the press, so the later release has nothing to complete
// and no click runs.
TEST_F(Buttons, AHeldPushButtonMovedOffPopsUpAndIsNotClicked) {
  button_c* button = addButton("P", 0, 0, 50, 20);
  button->setScript(widget_c::EVENT_CLICK, "note(this, 'click')");
  button->setImage(button_c::STATE_FOCUSED, writeFlat("focused.png", 50, 20, argb(255, 1, 1, 1)).c_str());
  button->setImage(button_c::STATE_FOCUSED_PUSHED, writeFlat("held.png", 50, 20, argb(255, 2, 2, 2)).c_str());
  start();
  app_->mouseMove(10, 10);
  app_->mouseDown(1);
  EXPECT_TRUE(button->isPushed());
  EXPECT_EQ(button_c::STATE_FOCUSED_PUSHED, button->getState());
  // Held under the mouse it draws the image of state 3.
  const std::vector<draw_call_s> held = drawPage();
  // A single call, because the button has no text; only the image of the current state is drawn.
  ASSERT_EQ(1u, held.size());
  EXPECT_EQ(button->getTexture(button_c::STATE_FOCUSED_PUSHED), held[0].texture);
  app_->mouseMove(100, 100);
  EXPECT_FALSE(button->isPushed());
  EXPECT_EQ(button_c::STATE_NORMAL, button->getState());
  // Drops the notes of the move away, so that the empty list below speaks for the release alone.
  takeNotes();
  app_->mouseUp(1);
  EXPECT_TRUE(takeNotes().empty());
  // Disabled while held: inactive, not inactive pushed (that is a toggle's state).
  app_->mouseMove(10, 10);
  app_->mouseDown(1);
  ASSERT_TRUE(button->isPushed());
  button->setEnabled(false);
  EXPECT_EQ(button_c::STATE_INACTIVE, button->getState());
  button->setEnabled(true);
  app_->mouseUp(1);
  // The push style never keeps a toggle state.
  button->setToggleState(true);
  EXPECT_FALSE(button->getToggleState());
}

TEST_F(Buttons, StatesOfDisabledButtons) {
  button_c* button = addButton("P", 0, 0, 50, 20);
  button->setStyle(button_c::STYLE_TOGGLE);
  button->setEnabled(false);
  EXPECT_EQ(button_c::STATE_INACTIVE, button->getState());
  // Disabling stops the user, not the code: the toggle state can still be set, and it selects the
  // pushed variant of the inactive state.
  button->setToggleState(true);
  EXPECT_EQ(button_c::STATE_INACTIVE_PUSHED, button->getState());
  button->setStyle(button_c::STYLE_PUSH);  // clears the push
  EXPECT_FALSE(button->isPushed());
  // Masking with 1 turns 3 into 1, a toggle, and the 2 below into 0, a push button.
  button->setStyle(3);  // only bit 0 counts
  EXPECT_EQ(button_c::STYLE_TOGGLE, button->getStyle());
  button->setStyle(2);
  EXPECT_EQ(button_c::STYLE_PUSH, button->getStyle());
  EXPECT_EQ(button_c::STATE_INACTIVE, button->getState());
}

TEST_F(Buttons, OnlyTheStatesImageIsDrawnWhileTheTextAlwaysIs) {
  button_c* button = addButton("B", 0, 0, 1, 1);
  button->setImage(button_c::STATE_NORMAL, writeFlat("n.png", 60, 20, argb(255, 9, 9, 9)).c_str());
  button->setFont(dejaVu());
  button->setText(u"Go");
  button->setColor(button_c::STATE_FOCUSED, color_c(1.0f, 0.0f, 0.0f));
  start();

  std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("rect", calls[0].kind);
  EXPECT_EQ(button->getTexture(button_c::STATE_NORMAL), calls[0].texture);
  EXPECT_EQ(60, calls[0].width);
  EXPECT_EQ(20, calls[0].height);
  EXPECT_TRUE(calls[0].blend);  // blending follows the image's format, not its pixels
  EXPECT_EQ("text", calls[1].kind);
  EXPECT_EQ(u"Go", calls[1].text);

  // (5, 5) is on the button only because its image grew the 1 x 1 rectangle to 60 x 20.
  app_->mouseMove(5, 5);
  ASSERT_EQ(button_c::STATE_FOCUSED, button->getState());
  calls = drawPage();
  ASSERT_EQ(1u, calls.size());  // no fallback to the normal image
  EXPECT_EQ("text", calls[0].kind);
  EXPECT_EQ(color_c(1.0f, 0.0f, 0.0f), calls[0].color);
}

TEST_F(Buttons, TextIsPlacedByAlignmentAndDrawnOverItsShadow) {
  button_c* button = addButton("B", 100, 50, 200, 90);
  button->setFont(dejaVu());
  ASSERT_NE(nullptr, button->getFont());
  ASSERT_NE(nullptr, button->getFont()->getInstance());
  button->setText(u"Wide text");
  int w = 0, h = 0;
  // The expected positions are built from the measured size, so the test does not depend on the
  // font's exact metrics.
  button->getFont()->getInstance()->measureText(u"Wide text", w, h);
  button->setShadowOpacity(0.5f);
  button->setShadowColor(color_c(0.0f, 0.0f, 1.0f));
  button->setShadowDepth(0.5f);
  int spaceW = 0, spaceH = 0;
  button->getFont()->getInstance()->measureText(u" ", spaceW, spaceH);
  // The shadow's distance is the depth times the height of a space, rounded up: a height of 17 at
  // depth 0.5 gives 9. It applies to x and y alike.
  const int d = int(std::ceil(spaceH * 0.5));
  ASSERT_GT(d, 0);
  // Offsets are fractions of the button's size: 0.1 of the width 100 moves the anchor by 10
  // pixels.
  button->setTextOffset(button_c::STATE_NORMAL, 0.1f, 0.0f);

  struct case_s {
    int align;
    int x;
  };
  const case_s cases[] = {
      {button_c::ALIGN_CENTRE, 160 - w / 2},  // anchor 100 + 100 x (0.5 + 0.1)
      {button_c::ALIGN_LEFT, 110},            // the left edge moved by 10
      {button_c::ALIGN_RIGHT, 210 - w},
      {7, 160},                               // any other value: the anchor itself
  };
  for (const case_s& c : cases) {
    button->setAlign(c.align);
    const std::vector<draw_call_s> calls = drawPage();
    ASSERT_EQ(2u, calls.size()) << c.align;
    EXPECT_EQ(c.x + d, calls[0].x) << c.align;
    // 70 is the vertical middle, 50 + 40 x 0.5. The text is centred on it whatever the horizontal
    // alignment.
    EXPECT_EQ(70 - h / 2 + d, calls[0].y) << c.align;
    EXPECT_EQ(color_c(0.0f, 0.0f, 1.0f), calls[0].color);
    EXPECT_FLOAT_EQ(0.5f, calls[0].opacity);
    EXPECT_EQ(c.x, calls[1].x) << c.align;
    EXPECT_EQ(70 - h / 2, calls[1].y) << c.align;
    EXPECT_FLOAT_EQ(1.0f, calls[1].opacity);
  }
  // The state's y offset moves the anchor; the widget's opacity scales text and shadow.
  button->setAlign(button_c::ALIGN_CENTRE);
  button->setTextOffset(button_c::STATE_NORMAL, 0.0f, 0.25f);
  button->setOpacity(0.5f);
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(80 - h / 2, calls[1].y);  // 50 + 40 x (0.5 + 0.25)
  // The shadow's own opacity times the widget's: 0.5 x 0.5.
  EXPECT_FLOAT_EQ(0.25f, calls[0].opacity);
  EXPECT_FLOAT_EQ(0.5f, calls[1].opacity);
}

TEST_F(Buttons, AnInvalidFontOrNoRendererLeavesNoFont) {
  button_c* button = addButton("B", 0, 0, 10, 10);
  button->setFont(dejaVu());
  EXPECT_EQ("DejaVu Sans", button->getFontSource().family);
  // A font of size 0 is refused, and the good font set before it is dropped, not kept.
  button->setFont(font_source_c("DejaVu Sans", 0.0f));
  EXPECT_EQ(nullptr, button->getFont());
  EXPECT_EQ("", button->getFontSource().family);
  renderer_c::makeCurrent(nullptr);
  button->setFont(dejaVu());
  EXPECT_EQ(nullptr, button->getFont());
  button->setText(u"x");
  app_->draw();  // nothing to draw with and nothing to fail
}

TEST_F(Buttons, CloneKeepsImagesAndState) {
  button_c* button = addButton("B", 0, 0, 10, 10);
  button->setImage(button_c::STATE_FOCUSED, writeFlat("f.png", 30, 12, argb(255, 1, 2, 3)).c_str());
  button->setStyle(button_c::STYLE_TOGGLE);
  // The toggle style has to be set first, since a push button discards a toggle state.
  button->setToggleState(true);
  button->setText(u"Copy");
  button_c* copy = dynamic_cast<button_c*>(button->clone(page_, nullptr));
  ASSERT_NE(nullptr, copy);
  EXPECT_STREQ("button_c", copy->getClassName());
  EXPECT_EQ(makeWidgetTypeId("BTTN"), copy->getTypeId());
  // The rectangle was set 10 wide; 30 is the size taken from the focused image, which the copy
  // must show as well.
  EXPECT_EQ(30, copy->getWidth());
  EXPECT_TRUE(copy->getToggleState());
  EXPECT_EQ(u"Copy", copy->getText());
  EXPECT_EQ(button->getImageName(button_c::STATE_FOCUSED), copy->getImageName(button_c::STATE_FOCUSED));
}

class Labels : public control_test_c {};

TEST_F(Labels, ShadowOnlyWithOpacityAndTextInTheStatesColour) {
  label_c* label = new label_c("L", page_, nullptr);
  label->setRect(20, 30, 220, 60);
  label->setFont(dejaVu());
  label->setText(u"Label");
  label->setShadowColor(color_c(1.0f, 0.0f, 0.0f));
  label->setShadowDepth(1.0f);
  label->setStateColor(label_c::STATE_FOCUSED, color_c(0.0f, 1.0f, 0.0f));
  start();

  std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());  // opacity 0: no shadow whatever its colour
  EXPECT_EQ(20, calls[0].x);
  EXPECT_EQ(30, calls[0].y);
  EXPECT_EQ(nullptr, calls[0].texture);

  label->setShadowOpacity(0.25f);
  label->setOpacity(0.8f);
  calls = drawPage();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(color_c(1.0f, 0.0f, 0.0f), calls[0].color);
  // 0.25 x 0.8: the label's opacity scales its shadow's.
  EXPECT_FLOAT_EQ(0.2f, calls[0].opacity);
  EXPECT_GT(calls[0].x, 20);
  // The shadow is shifted equally on both axes; the distance itself depends on the font and is
  // left open.
  EXPECT_EQ(calls[0].x - 20, calls[0].y - 30);
  EXPECT_FLOAT_EQ(0.8f, calls[1].opacity);

  app_->mouseMove(25, 35);
  calls = drawPage();
  // The shadow is still on and drawn first, so the text is the last call.
  EXPECT_EQ(color_c(0.0f, 1.0f, 0.0f), calls.back().color);
  app_->mouseDown(1);
  EXPECT_TRUE(label->isPressed());
  EXPECT_EQ(label_c::STATE_PUSHED, label->getState());
  app_->mouseUp(1);
  EXPECT_FALSE(label->isPressed());
  app_->mouseDown(1);
  app_->mouseMove(300, 300);
  // As with a push button, leaving the label while the mouse is held ends the press.
  EXPECT_FALSE(label->isPressed());
  label->setEnabled(false);
  EXPECT_EQ(label_c::STATE_INACTIVE, label->getState());
}

TEST_F(Labels, AlignmentAndTheTextImage) {
  label_c* label = new label_c("L", page_, nullptr);
  label->setRect(100, 10, 300, 40);
  label->setFont(dejaVu());
  label->setText(u"Right here");
  label->setTextImage(writeFlat("glyphs.png", 8, 8, argb(255, 200, 200, 0)).c_str());
  ASSERT_NE(nullptr, label->getTextTexture());
  int w = 0, h = 0;
  label->getFont()->getInstance()->measureText(u"Right here", w, h);
  start();
  // Indexed by the align value: left, centre, right. The centre halves the whole difference,
  // unlike a button, which subtracts half the width from its anchor: at width 81 this gives 319 /
  // 2 = 159, the button's way 200 - 40 = 160.
  const int expected[] = {100, (100 + 300 - w) / 2, 300 - w};
  for (int align = 0; align < 3; ++align) {
    label->setAlign(align);
    const std::vector<draw_call_s> calls = drawPage();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(expected[align], calls[0].x) << align;
    EXPECT_EQ(label->getTextTexture(), calls[0].texture);
  }
  label->setTextImage("");
  EXPECT_EQ(nullptr, label->getTextTexture());
  label->setText(u"");
  EXPECT_TRUE(drawPage().empty());
}

class PictureBoxes : public control_test_c {};

TEST_F(PictureBoxes, AutoSizeDrawingAndFilename) {
  picture_box_c* box = new picture_box_c("P", page_, nullptr);
  box->setRect(4, 5, 14, 15);
  EXPECT_EQ("", box->getFilename());
  const std::string path = writeFlat("pic.png", 33, 17, argb(128, 1, 2, 3));
  box->setImage(path.c_str());
  EXPECT_EQ(33, box->getWidth());
  EXPECT_EQ(17, box->getHeight());
  // The expected name comes from shared_image_c itself, opened with the same path, so the test
  // does not assume the name equals the path.
  EXPECT_EQ(shared_image_c(path.c_str(), 0, 0, FORMAT_X8R8G8B8, FORMAT_A8R8G8B8).getName(), box->getFilename());
  start();
  std::vector<draw_call_s> calls = drawPage();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(box->getTexture(), calls[0].texture);
  EXPECT_TRUE(calls[0].blend);
  EXPECT_EQ(4, calls[0].x);
  EXPECT_EQ(5, calls[0].y);
  EXPECT_EQ(33, calls[0].width);

  // A hidden box and a fully transparent one make no draw call at all, rather than one that shows
  // nothing.
  box->setVisible(false);
  EXPECT_TRUE(drawPage().empty());
  box->setVisible(true);
  box->setOpacity(0.0f);
  EXPECT_TRUE(drawPage().empty());
  box->setImage(nullptr);
  EXPECT_EQ(nullptr, box->getTexture());
  EXPECT_EQ(33, box->getWidth());  // without an image the rectangle stays

  // With auto_size off the rectangle stays as set, image or not.
  box->setAutoSize(false);
  box->setRect(4, 5, 14, 15);
  box->setImage(path.c_str());
  EXPECT_EQ(10, box->getWidth());
  EXPECT_EQ(10, box->getHeight());
  box->setRect(1, 2, 21, 32);
  EXPECT_EQ(20, box->getWidth());
  EXPECT_EQ(30, box->getHeight());
}

// The image and the texture are separate: the pixels load and set the size without a renderer, and
// only the texture needs one.
TEST_F(PictureBoxes, WithoutRendererTheImageLoadsButHasNoTexture) {
  renderer_c::makeCurrent(nullptr);
  picture_box_c* box = new picture_box_c("P", page_, nullptr);
  box->setImage(writeFlat("pic.png", 6, 7, argb(255, 1, 2, 3)).c_str());
  EXPECT_NE(nullptr, box->getImage());
  EXPECT_EQ(nullptr, box->getTexture());
  EXPECT_EQ(6, box->getWidth());
  // There is neither a renderer nor a texture here; getting through the call is the check.
  app_->draw();
}

}  // namespace

namespace {

// The bilinear sample is truncated: alpha 0 and 255 stretched to 4 wide give 63.75 at x = 1,
// which is 63 and misses the cut trunc(0.251 x 255) = 64.
TEST_F(Buttons, TheStretchedSampleIsTruncatedNotRounded) {
  const std::string path =
      writeImage("pair.png", 2, 1, FORMAT_A8R8G8B8, [](int _x, int) { return argb(_x ? 255 : 0, 1, 2, 3); });
  button_c* button = addButton("B", 0, 0, 4, 1);
  button->setAutoSize(false);
  button->setImage(button_c::STATE_NORMAL, path.c_str());
  start();
  button->setHitThreshold(0.251f);
  const bool hits[] = {false, false, true, true};
  for (int x = 0; x < 4; ++x) {
    app_->mouseMove(x, 0);
    EXPECT_EQ(hits[x], button->isHovered()) << x;
  }
}

// Centred text of an odd width starts at the anchor less half the width, the half truncated.
TEST_F(Buttons, CentredTextOfOddWidthTruncatesTheHalf) {
  button_c* button = addButton("B", 100, 50, 200, 90);
  button->setFont(dejaVu());
  ASSERT_NE(nullptr, button->getFont());
  std::u16string text;
  int w = 0, h = 0;
  // Which text has an odd width depends on the font, so candidates are measured until one fits.
  // The break leaves w holding that text's width for the check below.
  for (const char16_t* candidate : {u"i", u"a", u"Wi", u"ab", u"Odd", u"xyz1", u"Tilt"}) {
    button->getFont()->getInstance()->measureText(candidate, w, h);
    if (w % 2 == 1) {
      text = candidate;
      break;
    }
  }
  // An even width halves exactly and would prove nothing, so finding no odd one fails the test
  // instead of letting it pass.
  ASSERT_FALSE(text.empty()) << "no text of odd width";
  button->setText(text);
  button->setAlign(button_c::ALIGN_CENTRE);
  const std::vector<draw_call_s> calls = drawPage();
  ASSERT_FALSE(calls.empty());
  // The anchor is 100 + 100 x 0.5 = 150. A width of 9 starts at 150 - 4 = 146; halving the whole
  // difference, (300 - 9) / 2, would give 145.
  EXPECT_EQ(150 - (w - 1) / 2, calls.back().x) << w;
}

}  // namespace
