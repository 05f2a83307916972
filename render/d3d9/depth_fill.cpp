#include "render/d3d9/depth_fill.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "foundation/math/matrix.h"
#include "foundation/math/vector.h"
#include "render/geometry_source.h"
#include "scene/box.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/object_stream.h"

namespace {

// Rasterized lines and rounding at the edges stay within this many pixels of the projections.
constexpr int REACH_MARGIN = 2;
// Corners nearer the camera plane than this (in clip w) are taken as behind it.
constexpr float MIN_CLIP_W = 1e-6f;
// Two rectangles become one when that fills at most this many pixels more than the two: each
// rectangle costs a fill of its own.
constexpr int64_t MERGE_SLACK = 64 * 64;

// Grows _box (pixel bounds as floats) by the projection of one object; false when it cannot.
bool addObjectReach(geom_object_c& _object, const render_options_c& _options, const mat4x3_c& _view,
                    const mat4x4_c& _projection, const pixel_rect_s& _viewport, float (&_bounds)[4]) {
  aa_box_c box;
  for (int m = 0; m < _object.countModels(); ++m) {
    const model_c* model = _object.getModel(unsigned(m));
    if (!model)
      continue;
    if (model->getType() != model_c::TYPE_GEOMETRY_DATA)
      return false;
    if (_options.useEffects)
      for (int s = 0; s <= model->getMaxSurfaceIndex(); ++s)
        if (const surface_c* surface = model->getSurface(s); surface && surface->getShader())
          return false;
    for (const auto& mesh : model->getGeometrySource().getMeshes()) {
      if (!mesh)
        continue;
      if (mesh->type != PRIMITIVE_TRIANGLES && mesh->type != PRIMITIVE_TRIANGLE_STRIP)
        return false;
      box.merge(box, mesh->computeBoundingBox());
    }
  }
  if (!box.isValid())
    return true;  // nothing to draw
  const mat4x3_c toView = _object.getWorldTransformation() * _view;
  for (int corner = 0; corner < 8; ++corner) {
    const vec3_c local((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                       (corner & 4) ? box.max.z : box.min.z);
    const vec3_c view = local * toView;
    const vec4_c clip = vec4_c(view.x, view.y, view.z, 1.0f) * _projection;
    if (!(clip.w > MIN_CLIP_W))
      return false;
    const float x = float(_viewport.x0) + (clip.x / clip.w + 1.0f) * 0.5f * float(_viewport.x1 - _viewport.x0);
    const float y = float(_viewport.y0) + (1.0f - clip.y / clip.w) * 0.5f * float(_viewport.y1 - _viewport.y0);
    if (!std::isfinite(x) || !std::isfinite(y))
      return false;
    _bounds[0] = std::min(_bounds[0], x);
    _bounds[1] = std::min(_bounds[1], y);
    _bounds[2] = std::max(_bounds[2], x);
    _bounds[3] = std::max(_bounds[3], y);
  }
  return true;
}

}  // namespace

void cutRects(std::vector<pixel_rect_s>& _rects, const pixel_rect_s& _cut, std::vector<pixel_rect_s>& _inside) {
  std::vector<pixel_rect_s> outside;
  for (const pixel_rect_s& r : _rects) {
    const pixel_rect_s in{std::max(r.x0, _cut.x0), std::max(r.y0, _cut.y0), std::min(r.x1, _cut.x1),
                          std::min(r.y1, _cut.y1)};
    if (in.isEmpty()) {
      outside.push_back(r);
      continue;
    }
    _inside.push_back(in);
    const pixel_rect_s parts[4] = {{r.x0, r.y0, r.x1, in.y0},
                                   {r.x0, in.y1, r.x1, r.y1},
                                   {r.x0, in.y0, in.x0, in.y1},
                                   {in.x1, in.y0, r.x1, in.y1}};
    for (const pixel_rect_s& part : parts)
      if (!part.isEmpty())
        outside.push_back(part);
  }
  _rects.swap(outside);
}

void mergeNearRects(std::vector<pixel_rect_s>& _rects) {
  if (_rects.size() > MAX_JOINED_RECTS) {
    // One fill around them all: it covers every pixel the pass reaches, and its cost does not
    // grow with the count.
    pixel_rect_s around = _rects.front();
    for (const pixel_rect_s& r : _rects) {
      around.x0 = std::min(around.x0, r.x0);
      around.y0 = std::min(around.y0, r.y0);
      around.x1 = std::max(around.x1, r.x1);
      around.y1 = std::max(around.y1, r.y1);
    }
    _rects.assign(1, around);
    return;
  }
  const auto area = [](const pixel_rect_s& _r) { return int64_t(_r.x1 - _r.x0) * int64_t(_r.y1 - _r.y0); };
  // Rows before `frontier` join no other rectangle but perhaps the one at `row`, the only one
  // that changed since they were looked at.
  size_t frontier = 0;
  // Joins the rectangle at _j into the one at _i when they are near.
  const auto join = [&](size_t _i, size_t _j) {
    const pixel_rect_s& a = _rects[_i];
    const pixel_rect_s& b = _rects[_j];
    const pixel_rect_s both{std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
    if (area(both) > area(a) + area(b) + MERGE_SLACK)
      return false;
    _rects[_i] = both;
    _rects.erase(_rects.begin() + std::ptrdiff_t(_j));
    if (_j < frontier)
      --frontier;
    return true;
  };
  // Each join is the first near pair in the order of (first, second) index, as joining pair by
  // pair from the start after every join would take it, in n^2 steps rather than n^3: after a
  // join only pairs with the grown rectangle can have become near.
  while (frontier < _rects.size()) {
    size_t row = frontier;
    for (bool grown = true; grown;) {
      grown = false;
      for (size_t i = 0; i < row && !grown; ++i)
        if (join(i, row)) {
          row = i;
          grown = true;
        }
      for (size_t j = row + 1; j < _rects.size() && !grown; ++j)
        grown = join(row, j);
    }
    if (row == frontier)
      ++frontier;
  }
}

bool findPassReach(const render_layers_c& _layers, const render_options_c& _options, const vec4_c* _clipPlane,
                   const mat4x3_c& _view, const mat4x4_c& _projection, const pixel_rect_s& _viewport,
                   std::vector<pixel_rect_s>& _reach) {
  _reach.clear();
  if (_clipPlane || (_options.flags & (render_options_c::DEBUG_SKELETONS | render_options_c::DEBUG_BOUNDING_BOXES)))
    return false;
  // Far outside the viewport the float bounds are clamped before they become integers.
  const auto clampTo = [](float _v, int _lo, int _hi) { return std::max(float(_lo), std::min(float(_hi), _v)); };
  for (int layer = 0; layer < RENDER_LAYER_COUNT; ++layer) {
    if (!_options.layerEnabled[layer] || _layers[layer].empty())
      continue;
    if (layer == RENDER_LAYER_SHADOW)
      return false;
    for (null_object_c* node : _layers[layer]) {
      if (node->getClassId() != fourCC("GEOM"))
        return false;
      if (!(_options.flags & render_options_c::DRAW_GEOMETRY))
        continue;
      float bounds[4] = {HUGE_VALF, HUGE_VALF, -HUGE_VALF, -HUGE_VALF};
      if (!addObjectReach(*static_cast<geom_object_c*>(node), _options, _view, _projection, _viewport, bounds))
        return false;
      if (bounds[0] > bounds[2])
        continue;
      const pixel_rect_s r{int(std::floor(clampTo(bounds[0] - REACH_MARGIN, _viewport.x0, _viewport.x1))),
                           int(std::floor(clampTo(bounds[1] - REACH_MARGIN, _viewport.y0, _viewport.y1))),
                           int(std::ceil(clampTo(bounds[2] + REACH_MARGIN, _viewport.x0, _viewport.x1))),
                           int(std::ceil(clampTo(bounds[3] + REACH_MARGIN, _viewport.y0, _viewport.y1)))};
      if (!r.isEmpty())
        _reach.push_back(r);
    }
  }
  mergeNearRects(_reach);
  return true;
}
