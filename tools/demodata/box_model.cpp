/*
 * Builds models out of boxes, and lays out text as boxes too. Callers collect boxes in a list, to
 * which appendText adds one for each lit dot, and buildBoxModel merges the list into a single mesh
 * with one surface. The painted variant goes through the same builder and then puts a texture on
 * that surface. Independent of these, linearEnvelope makes a two-key ramp.
 */
#include "tools/demodata/box_model.h"

#include <boost/shared_ptr.hpp>
#include <cstring>
#include <memory>

#include "render/geometry_source.h"
#include "scene/controller.h"
#include "scene/geom_object.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/primitive_meshes.h"

namespace {

// The positions move by _at, while the normals are copied as they are, since a shift does not turn
// them.
void appendBox(q7e::mesh_c& _mesh, const vec3_c& _extent, const vec3_c& _at)
{
  q7e::mesh_c box;
  std::string name;
  buildBoxMesh(_extent, box, name);
  for (const vec3_c& p : box.positions) _mesh.positions.push_back(p + _at);
  _mesh.normals.insert(_mesh.normals.end(), box.normals.begin(), box.normals.end());
}

// Rows of five dots, top row first, the most significant bit the leftmost dot.
struct glyph_s {
  char c;
  unsigned char rows[7];
};
// In 'L', 16 is binary 10000, the leftmost dot alone, and 31 is all five dots. A character without
// an entry here leaves a gap in the text.
const glyph_s GLYPHS[] = {
    {'0', {14, 17, 19, 21, 25, 17, 14}}, {'1', {4, 12, 4, 4, 4, 4, 14}},   {'2', {14, 17, 1, 2, 4, 8, 31}},
    {'3', {31, 2, 4, 2, 1, 17, 14}},     {'4', {2, 6, 10, 18, 31, 2, 2}},  {'5', {31, 16, 30, 1, 1, 17, 14}},
    {'6', {6, 8, 16, 30, 17, 17, 14}},   {'7', {31, 1, 2, 4, 8, 8, 8}},    {'8', {14, 17, 17, 14, 17, 17, 14}},
    {'9', {14, 17, 17, 15, 1, 2, 12}},   {'A', {14, 17, 17, 31, 17, 17, 17}}, {'B', {30, 17, 17, 30, 17, 17, 30}},
    {'D', {30, 17, 17, 17, 17, 17, 30}},
    {'G', {14, 17, 16, 23, 17, 17, 15}}, {'I', {14, 4, 4, 4, 4, 4, 14}},   {'L', {16, 16, 16, 16, 16, 16, 31}},
    {'M', {17, 27, 21, 21, 17, 17, 17}}, {'N', {17, 17, 25, 21, 19, 17, 17}}, {'O', {14, 17, 17, 17, 17, 17, 14}},
    {'P', {30, 17, 17, 30, 16, 16, 16}}, {'R', {30, 17, 17, 30, 20, 18, 17}}, {'S', {15, 16, 16, 14, 1, 1, 30}}, {'T', {31, 4, 4, 4, 4, 4, 4}},
    {'U', {17, 17, 17, 17, 17, 17, 14}}, {'X', {17, 17, 10, 4, 10, 17, 17}},
};

const glyph_s* findGlyph(char _c)
{
  for (const glyph_s& glyph : GLYPHS)
    if (glyph.c == _c) return &glyph;
  return nullptr;
}

}  // namespace

// The caller owns the object returned.
geom_object_c* buildBoxModel(const char* _name, const std::vector<demo_box_s>& _boxes, const color_c& _color,
                             box_light_e _light)
{
  q7e::mesh_c mesh(PRIMITIVE_TRIANGLES);
  for (const demo_box_s& box : _boxes) appendBox(mesh, box.extent, box.centre);
  geometry_source_c source(_name);
  source.setFormat(vertex_format_c(1, 0, 1, 0, 0));
  source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(std::move(mesh))));
  auto object = std::make_unique<geom_object_c>(_name);
  model_c* model = object->addModel(new model_c(_name, source, false, false));
  auto surface = std::make_unique<surface_c>(_name);
  if (_light == box_light_e::lit) {
    surface->setAmbience(_color);
    surface->setDiffusion(_color);
  } else {
    // The colour goes into the luminosity alone; with black ambience and diffusion, lights add
    // nothing to it.
    surface->setLuminosity(_color);
    surface->setAmbience(color_c(0, 0, 0));
    surface->setDiffusion(color_c(0, 0, 0));
    surface->enableDoubleSidedness(true);
  }
  surface->enableLighting(true);
  model->setSurface(0, object->addSurface(surface.release()));
  object->enableLighting(true);
  return object.release();
}

geom_object_c* buildPaintedBoxModel(const char* _name, const std::vector<demo_box_s>& _boxes, const char* _texture)
{
  // White leaves the texture's colours untinted.
  geom_object_c* object = buildBoxModel(_name, _boxes, color_c(1, 1, 1), box_light_e::glowing);
  object->getSurface(0)->setColorMap(0, _texture);
  return object;
}

// _left is the text's left edge and _middle the height of the centre of its fourth row. Characters
// stand six dots apart, five for the glyph and one for the gap: with _left 0 and _dot 2 the second
// starts at 12, and the top row's centre lies 6 above _middle.
void appendText(std::vector<demo_box_s>& _boxes, const std::string& _text, float _left, float _middle, float _dot,
                float _z)
{
  const vec3_c dot(_dot, _dot, _dot);
  for (size_t i = 0; i < _text.size(); ++i) {
    const glyph_s* glyph = findGlyph(_text[i]);
    // The position comes from the index, so a skipped character, such as a space, still takes its
    // six dots.
    if (!glyph) continue;
    const float left = _left + float(i) * 6.0f * _dot;
    for (int row = 0; row < 7; ++row)
      for (int column = 0; column < 5; ++column)
        if (glyph->rows[row] & (16 >> column))
          _boxes.push_back({dot, vec3_c(left + (float(column) + 0.5f) * _dot, _middle + (3.0f - float(row)) * _dot, _z)});
  }
}

// The gap after the last character is not counted: two characters are 11 dots wide. Without the
// check, empty text would come out as minus one dot.
float textWidth(const std::string& _text, float _dot) { return _text.empty() ? 0.0f : (6.0f * float(_text.size()) - 1.0f) * _dot; }

// The keys pair _from with 0 and _to with 1. The caller receives a raw pointer to a new envelope.
envelope_c* linearEnvelope(const char* _name, int _channel, float _from, float _to)
{
  auto* envelope = new envelope_c(_name, _channel);
  envelope->insertKey(envelope_key_c(_from, 0.0f, envelope_key_c::linear));
  envelope->insertKey(envelope_key_c(_to, 1.0f, envelope_key_c::linear));
  return envelope;
}
