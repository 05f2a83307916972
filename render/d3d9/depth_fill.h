#pragma once
// A depth-only fill of the viewport (the far depth, colour and stencil kept) is left pending until
// something can see the depth buffer. A scene pass made of plain geometry only reaches the
// pixels under its objects, so only that part of the fill is done before the pass; the rest waits
// for the next pass or reader, or is dropped when a clear covers it. A software rasterizer pays
// for every filled pixel, and a heads-up display over the whole screen covers a small part of it.

#include <cstddef>
#include <vector>

#include "render/render_layers.h"

class camera_c;
class mat4x3_c;
class mat4x4_c;
class vec4_c;

// Pixels [x0, x1) x [y0, y1).
struct pixel_rect_s {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool isEmpty() const { return x0 >= x1 || y0 >= y1; }
};

// Splits each rectangle of _rects along _cut: the parts inside _cut go to _inside, the parts
// outside (at most four per rectangle) stay in _rects. Empty parts are dropped.
void cutRects(std::vector<pixel_rect_s>& _rects, const pixel_rect_s& _cut, std::vector<pixel_rect_s>& _inside);

// The most rectangles joined pair by pair; past it they become the one rectangle around them all
// (a pass of a thousand marks on the heads-up display is one fill, not a million pair tests).
constexpr size_t MAX_JOINED_RECTS = 256;

// Joins rectangles while the rectangle around two covers few more pixels than both (each
// rectangle is one fill), the first near pair in index order first; more than MAX_JOINED_RECTS
// become the one rectangle around them. At most MAX_JOINED_RECTS^2 pair tests.
void mergeNearRects(std::vector<pixel_rect_s>& _rects);

// The pixels a pass can reach: rectangles around the screen projections of the drawn objects'
// boxes, widened by a margin, within the viewport (_viewport), near ones joined. False when the
// pass may reach pixels outside them: a node that is not a geometry object, a model of instances
// or of a second stream, an effect, points or lines, a box not wholly in front of the camera, a
// shadow layer, a clip plane, or debug overlays. No rectangle: nothing is drawn.
bool findPassReach(const render_layers_c& _layers, const render_options_c& _options, const vec4_c* _clipPlane,
                   const mat4x3_c& _view, const mat4x4_c& _projection, const pixel_rect_s& _viewport,
                   std::vector<pixel_rect_s>& _reach);
