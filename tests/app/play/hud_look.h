// Where a level's heads-up display shows its mission messages and in what colour, read from the
// shipped display script the way the game reads it: panel 0 ("panels"' first entry) and text style 1
// ("fonts"' second entry).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/script/script.h"
#include "tests/app/play/game_process.h"

namespace game_process {

// The message panel's top-left corner and right edge as screen fractions, and the text colour.
struct message_look_s {
  float left = 0, top = 0, right = 0;
  rgb_s colour;
};

// _script: the display script under the shipped data, e.g. "hud/demo_hud.lua".
inline message_look_s messageLook(const std::string& _script)
{
  const std::string text = slurp(boost::filesystem::path(VO_GAME_DATA_DIR) / _script) +
                           "\nlocal panel = _G[panels[1]]\n"
                           "panel_left, panel_top, panel_right = panel[1][1], panel[1][2], panel[2][1]\n"
                           "local style = _G[fonts[2]]\n"
                           "text_r, text_g, text_b = style[6][1], style[6][2], style[6][3]\n";
  script_c hud;
  hud.load(_script.c_str(), nullptr, text.c_str());
  hud.call(nullptr);
  message_look_s look;
  look.left = hud.getFloat("panel_left", -1);
  look.top = hud.getFloat("panel_top", -1);
  look.right = hud.getFloat("panel_right", -1);
  look.colour = rgb_s{hud.getInt("text_r", -1), hud.getInt("text_g", -1), hud.getInt("text_b", -1)};
  return look;
}

// Whether a pixel shows the message colour _colour at any brightness down to 40%: the level fades
// the screen out in its last two seconds, while a result shows, taking one amount off every
// channel. The text is drawn flat, so its pixels keep within _tolerance of the faded colour.
inline bool messagePixel(const rgb_s& _pixel, const rgb_s& _colour, int _tolerance = 10)
{
  const int fade = _colour.r - _pixel.r;
  return fade >= -2 && _pixel.r >= _colour.r * 2 / 5 && std::abs(_pixel.g - std::max(_colour.g - fade, 0)) <= _tolerance &&
         std::abs(_pixel.b - std::max(_colour.b - fade, 0)) <= _tolerance;
}

// Pixels of the message colour (as messagePixel finds them) in [_left, _right) x [_top, _bottom).
inline int messagePixels(const screenshot_c& _shot, const rgb_s& _colour, int _left, int _top, int _right, int _bottom)
{
  return countPixels(_shot, _left, _top, _right, _bottom, [&](const rgb_s& _c) { return messagePixel(_c, _colour); });
}

}  // namespace game_process
