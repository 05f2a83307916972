#pragma once
// Models of the generated data built from axis-aligned boxes in one mesh with one surface: the
// fighter, and the flat pieces of the heads-up display and the loading screen. A 5 x 7 dot font
// writes short labels as rows of small boxes, so those scenes need no textures.

#include <string>
#include <vector>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"
#include "tools/demodata/interface_look.h"

class geom_object_c;
class envelope_c;

struct demo_box_s {
  vec3_c extent;
  vec3_c centre;
};

// How a box model's surface is lit: by the scene's lights, or glowing in its own colour (the
// display's pieces, which must read the same over sky and ground).
enum class box_light_e { lit, glowing };

geom_object_c* buildBoxModel(const char* _name, const std::vector<demo_box_s>& _boxes, const color_c& _color,
                             box_light_e _light);
// A glowing box model whose colour is its texture _texture (a picture of one colour, so that the
// boxes, which have no texture coordinates, show it wherever they sample it): a heads-up display
// can swap the texture for another to show its other colour set.
geom_object_c* buildPaintedBoxModel(const char* _name, const std::vector<demo_box_s>& _boxes, const char* _texture);

// The dots of _text in the dot font, as boxes _dot wide, high and deep, the text's left edge at
// _left and its vertical middle at _middle (x right, y up). Characters the font lacks are blanks.
void appendText(std::vector<demo_box_s>& _boxes, const std::string& _text, float _left, float _middle, float _dot,
                float _z = 0.0f);
// The width of _text in the dot font with dots of _dot (5 dots and a gap per character).
float textWidth(const std::string& _text, float _dot);

// A colour of the interface's look (0..255 channels) as the scene's colour (0..1).
inline color_c lookColor(const interface_look::rgb_s& _c) { return color_c(_c.r / 255.0f, _c.g / 255.0f, _c.b / 255.0f); }

// A linear envelope on _channel from _from at time 0 to _to at time 1, held outside.
envelope_c* linearEnvelope(const char* _name, int _channel, float _from, float _to);
