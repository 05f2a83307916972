// The pictures the slider and the edit, list and text boxes render into, each an image and the
// device's texture of it, count against the budget of decoded images their menu shares: a menu
// file of page-sized boxes takes no more than that budget (it took some 480 MB a box of 7500 x 7500
// pixels, without bound).

#include "tests/ui/gui/control_fixture.h"

#include <functional>
#include <string>

#include "foundation/fs/load_limits.h"
#include "tests/foundation/stream_capture.h"
#include "ui/gui/edit_box.h"
#include "ui/gui/list_box.h"
#include "ui/gui/render_image.h"
#include "ui/gui/slider.h"
#include "ui/gui/text_box.h"

using namespace gui_test;

namespace {

class ControlPictures : public control_test_c {
protected:
  void SetUp() override {
    control_test_c::SetUp();
    forgetLoadLines();
    startDecodedBudget();
  }
  void TearDown() override {
    control_test_c::TearDown();
    stopDecodedBudget();
    forgetLoadLines();
  }
};

struct control_s {
  const char* kind;
  std::function<widget_c*(gui_page_c*)> make;
  std::function<texture_res_c*(widget_c*)> texture;
  const char* source;  // the name of its texture's source, which the refusal gives
};

const control_s CONTROLS[] = {
    {"text box", [](gui_page_c* _page) { return new text_box_c("T", _page, nullptr); },
     [](widget_c* _w) { return static_cast<text_box_c*>(_w)->getTexture(); }, text_box_c::TEXTURE_NAME},
    {"edit box", [](gui_page_c* _page) { return new edit_box_c("E", _page, nullptr); },
     [](widget_c* _w) { return static_cast<edit_box_c*>(_w)->getTexture(); }, edit_box_c::TEXTURE_NAME},
    {"list box", [](gui_page_c* _page) { return new list_box_c("L", _page, nullptr); },
     [](widget_c* _w) { return static_cast<list_box_c*>(_w)->getTexture(); }, list_box_c::TEXTURE_NAME},
    {"slider", [](gui_page_c* _page) { return new slider_c("S", _page, nullptr); },
     [](widget_c* _w) { return static_cast<slider_c*>(_w)->getTexture(); }, slider_c::TEXTURE_NAME},
};

// Each control's picture is charged at 8 bytes a pixel (its image and its texture) when it is made or
// changes size, and given back when the control goes; a picture past the budget is not made (the
// control is not drawn, and one it had is let go of), told in one line naming the texture's source.
TEST_F(ControlPictures, APictureIsChargedToTheMenusBudgetAndOnePastItIsNotMade) {
  ASSERT_EQ(uint64_t(8 * 200 * 100), render_image_c::pictureBytes(200, 100));
  for (const control_s& c : CONTROLS) {
    SCOPED_TRACE(c.kind);
    startDecodedBudget();
    forgetLoadLines();
    widget_c* control = c.make(page_);
    control->setRect(10, 10, 210, 110);
    start();
    drawPage();
    texture_res_c* texture = c.texture(control);
    ASSERT_NE(nullptr, texture);
    // The picture spans the control's width (inside a frame of a few pixels), a slider's the height
    // of its skin; it is charged at 8 bytes a pixel, beside what the drawing loaded (a slider's skin,
    // unless an earlier test left it in the image cache).
    const image_c& image = renderedImage(texture);
    EXPECT_LE(190, image.getWidth());
    EXPECT_GE(200, image.getWidth());
    const uint64_t bytes = uint64_t(8) * uint64_t(image.getWidth()) * uint64_t(image.getHeight());
    ASSERT_LE(bytes, getDecodedSpent());
    const uint64_t loaded = getDecodedSpent() - bytes;
    EXPECT_TRUE(loaded == 0 || (c.kind == std::string("slider") && loaded == uint64_t(304 * 16 * 4))) << loaded;
    // Drawn again at the same size, nothing more is charged.
    drawPage();
    EXPECT_EQ(loaded + bytes, getDecodedSpent());

    // Half the picture left free: made twice as wide the control does not fit, even with its own
    // bytes given back, is let go of and not drawn, frame after frame, told once.
    std::string refusal;
    ASSERT_TRUE(chargeDecoded(DECODED_BUDGET - getDecodedSpent() - bytes / 2, refusal));
    const uint64_t full = getDecodedSpent();
    control->setRect(10, 10, 410, 110);
    {
      error_capture_c errors;
      for (int frame = 0; frame < 3; ++frame) {
        for (const draw_call_s& call : drawPage()) EXPECT_NE(texture, call.texture);
        EXPECT_EQ(nullptr, c.texture(control));
      }
      EXPECT_EQ(full - bytes, getDecodedSpent());
      EXPECT_EQ(1, errors.lines()) << errors.str();
      EXPECT_EQ(0u, errors.str().find(std::string(c.source) + " (a control's picture of ")) << errors.str();
      EXPECT_NE(std::string::npos, errors.str().find("of the 536870912 bytes they may share")) << errors.str();
    }
    // Back at its size it fits again; deleted, it gives its bytes back.
    control->setRect(10, 10, 210, 110);
    drawPage();
    ASSERT_NE(nullptr, c.texture(control));
    EXPECT_EQ(full, getDecodedSpent());
    delete page_->removeWidget(control);
    EXPECT_EQ(full - bytes, getDecodedSpent());
  }
}

}  // namespace
