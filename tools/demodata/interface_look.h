#pragma once
// The look of the generated menu pictures, loading screen and heads-up display, shared by their
// generator and the tests that look for them on screen. Colours are 0..255.

namespace interface_look {

struct rgb_s {
  int r, g, b;
};

// The page "Main"'s background; the buttons' pictures in their normal state. The hovered picture
// is lighter and the pressed one darker, each with a light rim (pressed: dark rim).
constexpr rgb_s BACKGROUND = {24, 72, 112};
constexpr rgb_s START_BUTTON = {170, 110, 20};
constexpr rgb_s ABOUT_BUTTON = {40, 130, 70};
constexpr rgb_s QUIT_BUTTON = {150, 40, 50};
constexpr rgb_s DOGFIGHT_BUTTON = {120, 60, 150};
constexpr int HOVER_LIGHTER = 40, PRESSED_DARKER = 50;
// The size of the buttons' pictures ("menu/button_*.png") and of the dialogs' panel
// ("menu/dialog_panel.png"), in pixels: what a widget sized by its picture covers of a page.
constexpr int BUTTON_WIDTH = 160, BUTTON_HEIGHT = 40;
constexpr int PANEL_WIDTH = 400, PANEL_HEIGHT = 220;
// The label text of the buttons in their normal and hovered states (data/menu/*.xml's
// "normal_color" and "focused_color").
constexpr rgb_s BUTTON_TEXT = {255, 250, 225};
constexpr rgb_s BUTTON_TEXT_HOVER = {255, 255, 160};
// The title of the page "Main".
constexpr rgb_s TITLE_TEXT = {255, 205, 80};

// The loading screen: black, a dark frame and an orange bar growing from its left end with the
// progress, "LOADING" above it. The bar's left and right ends in screen fractions.
constexpr rgb_s LOADING_BAR = {230, 140, 26};
constexpr float LOADING_BAR_LEFT = 0.25f, LOADING_BAR_RIGHT = 0.75f, LOADING_BAR_MIDDLE = 0.6f;

// The heads-up display: the gunsights, and the face, marks and needles of the gauges.
constexpr rgb_s GUNSIGHT = {255, 235, 0};
constexpr rgb_s GAUGE_FACE = {20, 26, 32};
constexpr rgb_s GAUGE_MARKS = {235, 240, 245};
constexpr rgb_s GAUGE_NEEDLE = {255, 120, 40};
constexpr rgb_s ENEMY_FRAME = {255, 60, 40};
constexpr rgb_s FRIEND_FRAME = {80, 255, 120};
// Enemies in the air have frames of their own colour (the dogfight's display).
constexpr rgb_s AIR_ENEMY_FRAME = {255, 40, 220};
// The target frames' colours in the display's other colour set (H): each frame model shows the
// picture "hud/paint_<side>.png" of its side's colour, which the display scripts' swap list
// ("replace_textures") exchanges for "hud/paint_<side>_alternate.png" of these.
constexpr rgb_s ENEMY_FRAME_ALTERNATE = {255, 170, 0};
constexpr rgb_s FRIEND_FRAME_ALTERNATE = {40, 240, 255};
constexpr rgb_s AIR_ENEMY_FRAME_ALTERNATE = {255, 40, 40};
// The mission messages' colour in the other colour set (the display scripts' "message" style).
constexpr rgb_s MESSAGE_ALTERNATE = {140, 255, 140};

// The fighter's heads-up model: its camera's vertical view angle (radians) and aspect (height over
// width), the depth its dials stand at, and the speed dial's centre and half size there. The
// altitude dial mirrors the speed dial; the two ammunition dials stand either side of
// AMMO_DIAL_APART from its centre line, AMMO_DIAL_HALF in size. The view keeps its height on every
// screen, so a screen narrower than 4:3 sees less across: at 5:4 (1280 x 1024) the display shows
// 1.25 x tan(30 degrees) x HUD_DEPTH = 3.61 either side of the middle, and the outermost dial,
// the right ammunition dial, reaches 2.85 + 0.3 + 0.27 = 3.42.
constexpr float HUD_VIEW_ANGLE = 1.0471976f, HUD_ASPECT = 0.75f, HUD_DEPTH = 5.0f;
constexpr float SPEED_DIAL_X = -2.85f, SPEED_DIAL_Y = -2.4f, DIAL_HALF = 0.42f;
constexpr float AMMO_DIAL_Y = -1.44f, AMMO_DIAL_APART = 0.3f, AMMO_DIAL_HALF = 0.27f;
// The speed dial's needle turns clockwise from SPEED_DIAL_SWEEP left of up (0 km/h) to as far right
// of it (SPEED_DIAL_KMH, the full scale, a mark every 100 km/h).
constexpr float SPEED_DIAL_SWEEP = 2.3561945f;  // 135 degrees
constexpr float SPEED_DIAL_KMH = 900.0f;

// The tracer of a gun round and the muzzle flash.
constexpr rgb_s TRACER = {255, 200, 90};
constexpr rgb_s MUZZLE_FLASH = {255, 245, 170};

}  // namespace interface_look
