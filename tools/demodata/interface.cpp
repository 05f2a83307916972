// The pictures of the player's interface that are scenes and models: the loading screen with its
// progress bar, the heads-up display's frames scene, gunsights and target frames, and the demo
// fighter's heads-up model with its speed, altitude and ammunition dials and weapon indicator.
// Every piece glows in its own colour, so it reads the same over sky and ground.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/image/image.h"
#include "scene/animation.h"
#include "scene/camera.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/null_object.h"
#include "scene/scene.h"
#include "tools/demodata/box_model.h"
#include "tools/demodata/data_writer.h"
#include "tools/demodata/generators.h"
#include "tools/demodata/interface_look.h"

namespace {

constexpr float PI = 3.14159265f;
// The cameras of the loading screen and the heads-up model: 60 degrees high, 4:3.
constexpr float VIEW_ANGLE = interface_look::HUD_VIEW_ANGLE;
// A needle turned by this bank points that many radians clockwise from up, as the player sees it: a
// positive bank turns a node's up toward -x, which the heads-up model's camera shows on the left.
constexpr float BANK_PER_CLOCKWISE = -1.0f;

void writeModel(data_writer_c& _writer, const std::string& _file, const char* _name,
                const std::vector<demo_box_s>& _boxes, const interface_look::rgb_s& _colour)
{
  std::unique_ptr<geom_object_c> model(buildBoxModel(_name, _boxes, lookColor(_colour), box_light_e::glowing));
  _writer.writeObject(_file, *model);
}

// A flat bar from (_x0, _y0) to (_x1, _y1), _width across.
demo_box_s bar(float _x0, float _y0, float _x1, float _y1, float _width, float _z = 0.0f)
{
  return {vec3_c(std::max(std::fabs(_x1 - _x0), _width), std::max(std::fabs(_y1 - _y0), _width), 0.01f),
          vec3_c((_x0 + _x1) / 2, (_y0 + _y1) / 2, _z)};
}

// Dots around a circle of _radius: _count of them, _size across.
void appendRing(std::vector<demo_box_s>& _boxes, float _radius, int _count, float _size)
{
  for (int i = 0; i < _count; ++i) {
    const float a = 2.0f * PI * float(i) / float(_count);
    _boxes.push_back({vec3_c(_size, _size, 0.01f), vec3_c(_radius * std::sin(a), _radius * std::cos(a), 0)});
  }
}

// A square outline from -_half to _half, or only its corners when _corner is below _half.
void appendSquare(std::vector<demo_box_s>& _boxes, float _half, float _corner, float _width)
{
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f}) {
      const float x = sx * _half, y = sy * _half;
      _boxes.push_back(bar(x, y, x - sx * _corner, y, _width));
      _boxes.push_back(bar(x, y, x, y - sy * _corner, _width));
    }
}

// --- The loading screen.

void writeLoadingScene(data_writer_c& _writer)
{
  std::unique_ptr<scene_c> scene(new scene_c("loading"));
  scene->setAmbientColor(color_c(1, 1, 1));
  scene->setAmbientIntensity(1.0f);
  constexpr float distance = 10.0f;
  camera_c* camera = scene->addCamera(new camera_c("eye"));
  camera->setTranslation(vec3_c(0, 0, -distance));
  camera->setFOV(VIEW_ANGLE);
  const float halfHeight = distance * std::tan(VIEW_ANGLE / 2), halfWidth = halfHeight / camera->getAspect();
  using namespace interface_look;
  const float left = (2.0f * LOADING_BAR_LEFT - 1.0f) * halfWidth, right = (2.0f * LOADING_BAR_RIGHT - 1.0f) * halfWidth;
  const float middle = (1.0f - 2.0f * LOADING_BAR_MIDDLE) * halfHeight, height = 0.5f;

  // The frame behind the bar, and the word above it.
  std::vector<demo_box_s> frame = {{vec3_c(right - left + 0.3f, height + 0.3f, 0.01f), vec3_c((left + right) / 2, middle, 0.2f)}};
  scene->addObject(buildBoxModel("loading_frame", frame, lookColor(GAUGE_FACE), box_light_e::glowing));
  std::vector<demo_box_s> word;
  const float dot = 0.18f;
  appendText(word, "LOADING", -textWidth("LOADING", dot) / 2, middle + 1.6f, dot);
  scene->addObject(buildBoxModel("loading_word", word, lookColor(GAUGE_MARKS), box_light_e::glowing));

  // The bar spans the frame at time 1 and shrinks to its left end at time 0.
  const float width = right - left;
  geom_object_c* fill = buildBoxModel("loading_bar", {{vec3_c(width, height, 0.01f), vec3_c(0, 0, 0)}},
                                      lookColor(LOADING_BAR), box_light_e::glowing);
  fill->setTranslation(vec3_c(left, middle, 0));
  fill->addController(linearEnvelope("grow", channel_scale_x, 0.0f, 1.0f));
  fill->addController(linearEnvelope("hold_left", channel_position_x, left, left + width / 2));
  fill->addController(linearEnvelope("hold_y", channel_position_y, middle, middle));
  scene->addObject(fill);
  _writer.writeObject("menu/loading/loading.scn", *scene);
}

// --- The frames scene, gunsights and target frames.

void writeFramesScene(data_writer_c& _writer)
{
  std::unique_ptr<scene_c> scene(new scene_c("hud frames"));
  scene->addCamera(new camera_c("eye"));
  _writer.writeObject("hud/frames.scn", *scene);
}

void writeGunsights(data_writer_c& _writer)
{
  using interface_look::GUNSIGHT;
  const float w = 0.14f;
  // 1: the free aiming cross.
  writeModel(_writer, "hud/sight_free.ent", "sight_free",
             {bar(-1.0f, 0, -0.3f, 0, w), bar(0.3f, 0, 1.0f, 0, w), bar(0, -1.0f, 0, -0.3f, w), bar(0, 0.3f, 0, 1.0f, w)},
             GUNSIGHT);
  // 2: the gunsight: a ring of dots, a centre dot and four ticks out of the ring.
  std::vector<demo_box_s> sight = {bar(-0.08f, 0, 0.08f, 0, 0.16f), bar(-1.6f, 0, -1.1f, 0, w), bar(1.1f, 0, 1.6f, 0, w),
                                   bar(0, -1.6f, 0, -1.1f, w), bar(0, 1.1f, 0, 1.6f, w)};
  appendRing(sight, 1.0f, 24, 0.16f);
  writeModel(_writer, "hud/sight_main.ent", "sight_main", sight, GUNSIGHT);
  // 3 and 4: the lead mark on a target, within the correction and beyond it.
  std::vector<demo_box_s> lead;
  appendRing(lead, 0.5f, 12, 0.14f);
  writeModel(_writer, "hud/sight_lead.ent", "sight_lead", lead, GUNSIGHT);
  writeModel(_writer, "hud/sight_lead_far.ent", "sight_lead_far", lead, interface_look::GAUGE_NEEDLE);
}

// A picture of one colour, for a painted model.
void writePaint(data_writer_c& _writer, const std::string& _file, const interface_look::rgb_s& _colour)
{
  constexpr int SIDE = 4;
  image_c image(SIDE, SIDE, FORMAT_X8R8G8B8);
  for (int y = 0; y < SIDE; ++y) {
    uint8_t* row = image.getPixels() + size_t(y) * image.getRowSize();
    for (int x = 0; x < SIDE; ++x) {
      row[x * 4 + 0] = uint8_t(_colour.b);
      row[x * 4 + 1] = uint8_t(_colour.g);
      row[x * 4 + 2] = uint8_t(_colour.r);
      row[x * 4 + 3] = 255;
    }
  }
  _writer.writeImage(_file, image);
}

// One set of frame models of a side: frames for the normal, aimed-at and locked variants, the edge
// arrows, and map markers, which are empty (the demo's display has no map). The frames and arrows
// show the side's paint, in the display's first colour set _colour; the paint of its other set,
// _alternate, is written beside it.
void writeFrameSet(data_writer_c& _writer, const std::string& _side, const interface_look::rgb_s& _colour,
                   const interface_look::rgb_s& _alternate)
{
  const std::string paint = "hud/paint_" + _side + ".png";
  writePaint(_writer, paint, _colour);
  writePaint(_writer, "hud/paint_" + _side + "_alternate.png", _alternate);
  const auto write = [&](const std::string& _file, const char* _name, const std::vector<demo_box_s>& _boxes) {
    std::unique_ptr<geom_object_c> model(buildPaintedBoxModel(_name, _boxes, paint.c_str()));
    _writer.writeObject(_file, *model);
  };
  const float w = 0.12f;
  std::vector<demo_box_s> normal;
  appendSquare(normal, 1.0f, 0.45f, w);
  write("hud/frame_" + _side + ".ent", "frame", normal);
  std::vector<demo_box_s> aimed;
  appendSquare(aimed, 1.0f, 0.45f, 2 * w);
  write("hud/frame_" + _side + "_aimed.ent", "frame", aimed);
  std::vector<demo_box_s> locked;
  appendSquare(locked, 1.0f, 1.0f, 2 * w);
  appendSquare(locked, 0.7f, 0.3f, w);
  write("hud/frame_" + _side + "_locked.ent", "frame", locked);
  // An arrow pointing up, which the display turns toward the frame beyond the screen's edge.
  std::vector<demo_box_s> arrow = {bar(0, -0.6f, 0, 0.2f, 0.16f)};
  for (int i = 0; i < 5; ++i) arrow.push_back(bar(-0.5f + 0.1f * i, 0.1f * i, 0.5f - 0.1f * i, 0.1f * i, 0.1f));
  write("hud/arrow_" + _side + ".ent", "arrow", arrow);
  null_object_c marker("marker");
  _writer.writeObject("hud/marker_" + _side + ".ent", marker);
}

// --- The fighter's heads-up model: camera at the origin looking along +z, the dials at depth
// HUD_DEPTH in the lower corners, the weapon and ammunition above the altitude dial.

constexpr float HUD_DEPTH = interface_look::HUD_DEPTH;
// How far a needle and a dial's caption stand in front of the dial's marks: the caption's dots, as deep
// as they are wide, clear of the needles.
constexpr float NEEDLE_LIFT = 0.02f, CAPTION_LIFT = 0.04f;

// A needle node at (_x, _y) turning clockwise from _from to _to radians (from up) over times 0..1.
// It runs from the centre outward only, over a square hub on the centre half as wide again: with a
// tail through the centre, a needle on a small dial read as the figure opposite its tip (1 as 6, 0
// as 5).
geom_object_c* needle(const char* _name, float _x, float _y, float _length, float _width, float _from, float _to)
{
  const float hub = 1.5f * _width;
  geom_object_c* node =
      buildBoxModel(_name, {bar(0, 0, 0, _length, _width, -NEEDLE_LIFT), bar(-hub / 2, 0, hub / 2, 0, hub, -NEEDLE_LIFT)},
                    lookColor(interface_look::GAUGE_NEEDLE), box_light_e::glowing);
  node->setTranslation(vec3_c(_x, _y, HUD_DEPTH));
  node->addController(linearEnvelope("turn", channel_bank, _from * BANK_PER_CLOCKWISE, _to * BANK_PER_CLOCKWISE));
  return node;
}

// A dial's face and marks centred at (_x, _y): _ticks marks from _from to _to radians clockwise
// from up near the face's rim, the marks at _labels[i] labelled with figures inside them, and a
// caption under the centre in smaller dots than the figures. In halves of the face: the marks lie
// 0.86 to 0.94 out, each figure (0.2 wide, 0.28 high) is centred 0.66 out, so the one straight up
// or down ends 0.8 out, clear of the marks and well inside the face; the caption (0.48 wide, 0.2
// high) is centred 0.32 below the centre, 0.1 above the figure straight down, 0.05 aside of the
// figures next to it (the altitude dial's 4 and 6) and clear of the needles' tails. With the figures
// on the rim instead, those at the top and bottom stood past the face and the caption ran into
// the figure under it. The caption stands in front of the needles (CAPTION_LIFT nearer the camera
// than the marks, the needles NEEDLE_LIFT): the hands sweep every radius it could have, and the
// altitude dial's short hand, lying over it at readings of 4 to 6, hid its middle letter. The
// display finds a gauge by the start of a node's name, so the face and
// the marks are named "face_" and "marks_" followed by the dial's name: named the other way round
// ("speed_face"), the face would be found for the needle of the same name and turned in its place,
// out of sight. Without a caption the face holds the marks and figures alone.
void addDial(scene_c& _scene, const std::string& _name, float _x, float _y, float _half, float _from, float _to,
             int _ticks, const std::vector<std::string>& _labels, const std::string& _caption,
             float _captionLift = CAPTION_LIFT)
{
  std::vector<demo_box_s> face = {{vec3_c(2 * _half, 2 * _half, 0.01f), vec3_c(_x, _y, HUD_DEPTH + 0.04f)}};
  _scene.addObject(buildBoxModel(("face_" + _name).c_str(), face, lookColor(interface_look::GAUGE_FACE), box_light_e::glowing));
  std::vector<demo_box_s> marks;
  const float tick = 0.9f * _half, dot = 0.04f * _half;
  for (int i = 0; i < _ticks; ++i) {
    const float a = _ticks > 1 ? _from + (_to - _from) * float(i) / float(_ticks - 1) : _from;
    marks.push_back({vec3_c(0.08f * _half, 0.08f * _half, 0.01f), vec3_c(_x + tick * std::sin(a), _y + tick * std::cos(a), HUD_DEPTH)});
    if (size_t(i) < _labels.size() && !_labels[i].empty()) {
      const float r = 0.66f * _half, cx = _x + r * std::sin(a), cy = _y + r * std::cos(a);
      appendText(marks, _labels[i], cx - textWidth(_labels[i], dot) / 2, cy, dot, HUD_DEPTH);
    }
  }
  if (!_caption.empty()) {
    const float captionDot = 0.028f * _half;
    appendText(marks, _caption, _x - textWidth(_caption, captionDot) / 2, _y - 0.32f * _half, captionDot,
               HUD_DEPTH - _captionLift);
  }
  _scene.addObject(buildBoxModel(("marks_" + _name).c_str(), marks, lookColor(interface_look::GAUGE_MARKS), box_light_e::glowing));
}

// A plate of the dials' face colour behind a caption written beside the dials, _dot around its
// dots: over a pale sky, white dots alone wash out.
void addBacking(scene_c& _scene, const std::string& _name, const std::vector<demo_box_s>& _dots, float _dot)
{
  float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
  for (const demo_box_s& d : _dots) {
    x0 = std::min(x0, d.centre.x - d.extent.x / 2), x1 = std::max(x1, d.centre.x + d.extent.x / 2);
    y0 = std::min(y0, d.centre.y - d.extent.y / 2), y1 = std::max(y1, d.centre.y + d.extent.y / 2);
  }
  const std::vector<demo_box_s> plate = {
      {vec3_c(x1 - x0 + 2 * _dot, y1 - y0 + 2 * _dot, 0.01f), vec3_c((x0 + x1) / 2, (y0 + y1) / 2, HUD_DEPTH + 0.04f)}};
  _scene.addObject(buildBoxModel(("backing_" + _name).c_str(), plate, lookColor(interface_look::GAUGE_FACE),
                                 box_light_e::glowing));
}

void writeFighterHud(data_writer_c& _writer)
{
  std::unique_ptr<scene_c> scene(new scene_c("demo fighter hud"));
  camera_c* camera = scene->addCamera(new camera_c("eye"));
  camera->setFOV(VIEW_ANGLE);
  camera->setAspect(interface_look::HUD_ASPECT);
  camera->setClipPlanes(0.5f, 50.0f);

  const float half = interface_look::DIAL_HALF, y = interface_look::SPEED_DIAL_Y, x = -interface_look::SPEED_DIAL_X;
  // Speed: 0 to the script's `speed_max` over three quarters of a turn, a mark every ninth; the
  // fighter's script makes that 0 to SPEED_DIAL_KMH, so the marks are hundreds of km/h as the
  // readout counts them.
  const float from = -interface_look::SPEED_DIAL_SWEEP, to = interface_look::SPEED_DIAL_SWEEP;
  // Its needle sweeps the top three quarters and never lies over the caption under the centre, so
  // the caption stays level with the marks: lifted, its dots' sides show at the screen's corner and
  // widen the word.
  addDial(*scene, "speed", -x, y, half, from, to, 10, {"0", "", "", "3", "", "", "6", "", "", "9"}, "SPD", 0.0f);
  scene->addObject(needle("speed", -x, y, 0.6f * half, 0.05f, from, to));
  // Altitude: a clock face; the long hand turns once per 100, the short one once per 1000.
  std::vector<std::string> digits;
  for (int i = 0; i < 10; ++i) digits.push_back(std::to_string(i));
  addDial(*scene, "altitude", x, y, half, 0, 2 * PI * 0.9f, 10, digits, "ALT");
  scene->addObject(needle("altitude_fine", x, y, 0.65f * half, 0.04f, 0, 2 * PI));
  scene->addObject(needle("altitude_coarse", x, y, 0.4f * half, 0.08f, 0, 2 * PI));
  // Ammunition: tens and units, each a full turn over ten, with the altitude dial's figures. Their
  // captions stand under them, in the dots of the "AMMO" word over them: inside a face that small
  // they were a pixel a dot on a 1024 x 768 screen, crowding the "5" and the needle's tail. Each
  // sits halfway between its dial's face and the altitude dial's (0.27 apart, the caption 0.175
  // high), centred under its own dial; the wider "X10" (0.425) stays within its face's 0.54. The
  // nodes' names start with neither a dial's nor a needle's name, so the display does not take
  // them for one.
  const float small = interface_look::AMMO_DIAL_HALF, ay = interface_look::AMMO_DIAL_Y,
              apart = interface_look::AMMO_DIAL_APART;
  addDial(*scene, "ammo_tens", x - apart, ay, small, 0, 2 * PI * 0.9f, 10, digits, "");
  addDial(*scene, "ammo_units", x + apart, ay, small, 0, 2 * PI * 0.9f, 10, digits, "");
  scene->addObject(needle("ammo_tens", x - apart, ay, 0.6f * small, 0.04f, 0, 2 * PI));
  scene->addObject(needle("ammo_units", x + apart, ay, 0.6f * small, 0.04f, 0, 2 * PI));
  const float dot = 0.025f, captionY = ((ay - small) + (y + half)) / 2;
  const struct {
    const char* node;
    const char* text;
    float x;
  } ammoCaptions[] = {{"caption_ammo_tens", "X10", x - apart}, {"caption_ammo_units", "X1", x + apart}};
  // Each of these words stands on a plate of the face's colour (addBacking).
  for (const auto& c : ammoCaptions) {
    std::vector<demo_box_s> word;
    appendText(word, c.text, c.x - textWidth(c.text, dot) / 2, captionY, dot, HUD_DEPTH);
    addBacking(*scene, c.node, word, dot);
    scene->addObject(buildBoxModel(c.node, word, lookColor(interface_look::GAUGE_MARKS), box_light_e::glowing));
  }
  std::vector<demo_box_s> ammo;
  appendText(ammo, "AMMO", x - textWidth("AMMO", dot) / 2, ay + small + 0.17f, dot, HUD_DEPTH);
  addBacking(*scene, "ammo_caption", ammo, dot);
  scene->addObject(buildBoxModel("ammo_caption", ammo, lookColor(interface_look::GAUGE_MARKS), box_light_e::glowing));
  // The secondary weapon's indicator, one word a slot of the fighter's launched weapons (the
  // missile, the bomb and the torpedo), all in one place: the display shows the chosen slot's word
  // alone, white while its weapon reloads or has no round left, orange once it may fire (the
  // alternate state); a word in the face's colour rests there only before the first choice. The
  // words stand on a plate of the face's colour, as wide as the widest.
  const float gy = -0.68f, gdot = 0.035f;
  std::vector<demo_box_s> widest;
  appendText(widest, "TORP", x - textWidth("TORP", gdot) / 2, gy, gdot, HUD_DEPTH);
  addBacking(*scene, "weapon", widest, gdot);
  const struct {
    const char* slot;
    const char* word;
  } slots[] = {{"missile", "MSL"}, {"bomb", "BOMB"}, {"torpedo", "TORP"}};
  const struct {
    const char* state;
    interface_look::rgb_s colour;
  } states[] = {{"_idle", interface_look::GAUGE_FACE},
                {"_selected", interface_look::GAUGE_MARKS},
                {"_alternate", interface_look::GAUGE_NEEDLE}};
  for (const auto& slot : slots)
    for (const auto& state : states) {
      std::vector<demo_box_s> word;
      appendText(word, slot.word, x - textWidth(slot.word, gdot) / 2, gy, gdot, HUD_DEPTH);
      scene->addObject(buildBoxModel((std::string(slot.slot) + state.state).c_str(), word, lookColor(state.colour),
                                     box_light_e::glowing));
    }
  _writer.writeObject("hud/demo_fighter_hud.scn", *scene);
}

}  // namespace

void generateInterface(data_writer_c& _writer)
{
  writeLoadingScene(_writer);
  writeFramesScene(_writer);
  writeGunsights(_writer);
  writeFrameSet(_writer, "enemy", interface_look::ENEMY_FRAME, interface_look::ENEMY_FRAME_ALTERNATE);
  writeFrameSet(_writer, "friend", interface_look::FRIEND_FRAME, interface_look::FRIEND_FRAME_ALTERNATE);
  writeFrameSet(_writer, "air_enemy", interface_look::AIR_ENEMY_FRAME, interface_look::AIR_ENEMY_FRAME_ALTERNATE);
  writeFighterHud(_writer);
}
