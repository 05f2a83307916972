#include "game/mission/sky/border.h"

#include <algorithm>
#include <cstdint>

#include <boost/shared_ptr.hpp>

#include "app/object/app_object.h"
#include "foundation/fs/buf_file.h"
#include "foundation/fs/data_file.h"
#include "foundation/fs/vfs.h"
#include "foundation/save/text_stream.h"
#include "foundation/script/loading_progress.h"
#include "foundation/text/string.h"
#include "render/device_sizes.h"
#include "render/geometry_source.h"
#include "render/image/image.h"
#include "scene/aggregate.h"
#include "scene/camera.h"
#include "scene/geom_object.h"
#include "scene/height_field.h"
#include "scene/material.h"
#include "scene/mesh.h"
#include "scene/model.h"
#include "scene/scene.h"
#include "scene/shader.h"
#include "scene/texture_map.h"

void writeBorderLine(std::ostream& _out, const std::string& _image, const vec3_c& _centre, const vec3_c& _size,
                     const std::string& _texture)
{
  _out << "ADDBORDER " << makeStreamRef(_image) << ' ' << makeStreamRef(_centre) << ' ' << makeStreamRef(_size)
       << ' ' << makeStreamRef(_texture) << '\n';
}

namespace {

bool noStatics()
{
  const app_c* app = app_c::getInstance();
  return app && app->getSettings().debug.noStatics;
}

}  // namespace

border_c::border_c(const std::string& _image, const vec3_c& _centre, const vec3_c& _size, const std::string& _texture)
{
  // Written so that a NaN extent is refused too.
  if (_image.empty() || _texture.empty() || !(_size.x >= MIN_EXTENT) || !(_size.z >= MIN_EXTENT)) return;
  image_ = _image;
  centre_ = _centre;
  size_ = _size;
  texture_ = _texture;
  build();
  if (pieces_.empty()) {
    image_.clear();
    texture_.clear();
    centre_ = size_ = vec3_c(0, 0, 0);
  }
}

border_c::~border_c() { clearPieces(); }

namespace {

// A piece's vertices carry a position and one texture-coordinate set.
const vertex_format_c PIECE_FORMAT(1, 0, 0, 0, 1);

// The quads of one tile: columns [q0, q1) and rows [m0, m1) of the grid of quads.
struct tile_range_s {
  int q0 = 0, q1 = 0, m0 = 0, m1 = 0;
};

// Quad column q of an image _width wide lies in tile column q * TILES / _width; the quads stop one
// short of the image's side.
void splitQuads(int _side, int _tiles, int* _first)
{
  for (int t = 0; t <= _tiles; ++t) _first[t] = _side - 1;
  for (int q = _side - 2; q >= 0; --q) _first[q * _tiles / _side] = q;
  for (int t = _tiles - 1; t >= 0; --t) _first[t] = std::min(_first[t], _first[t + 1]);
}

}  // namespace

uint64_t border_c::chargeOfPiece(uint64_t _vertices, uint64_t _indices)
{
  // The mesh keeps a position and a texture coordinate a vertex and 32-bit indices; the drawn
  // copy takes the device's vertices and indices of the piece's format.
  const uint64_t mesh = _vertices * (sizeof(vec3_c) + sizeof(vec2_c)) + _indices * sizeof(uint32_t);
  const uint64_t drawn = _vertices * uint64_t(paddedVertexSize(rawVertexSize(PIECE_FORMAT))) +
                         _indices * uint64_t(deviceIndexSize(_vertices));
  return mesh + drawn;
}

void border_c::build()
{
  // The name may come from a save: it is read as a data file, and a height map larger than any
  // may be is refused before its pixels are read (each pixel may make a quad of the border).
  image_c image = loadHeightMap(image_, MAX_HEIGHT_FIELD_SIDE);
  image.changeFormat(FORMAT_L8, 0.75f);
  const int width = image.getWidth(), height = image.getHeight();
  if (width == 0 || height == 0 || !image.hasPixels()) return;

  const uint8_t* pixels = image.getPixels();
  const size_t rowSize = image.getRowSize();
  auto pixel = [&](int _column, int _row) { return pixels[size_t(_row) * rowSize + size_t(_column)]; };
  auto solid = [&](int _q, int _m) { return pixel(_q, height - 1 - _m) > HOLE_LEVEL; };
  auto stopWhenDue = [&] {
    if (loadStopRequested()) throw makeFsErrorText(image_, LOAD_STOPPED_TEXT);
  };

  // First the vertices each tile shares between its quads are numbered, in the order the quads
  // meet them, and counted, so that the border is charged before its pieces take any memory and
  // each piece's streams are made at their final size.
  int firstColumn[TILES + 1], firstRow[TILES + 1];
  splitQuads(width, TILES, firstColumn);
  splitQuads(height, TILES, firstRow);
  tile_range_s ranges[TILES * TILES];
  std::vector<uint32_t> numbers[TILES * TILES];  // a tile's vertex numbers, by grid point
  uint32_t vertexCounts[TILES * TILES] = {}, quadCounts[TILES * TILES] = {};
  uint64_t charge = 0;
  for (int tile = 0; tile < TILES * TILES; ++tile) {
    tile_range_s& range = ranges[tile];
    range = {firstColumn[tile / TILES], firstColumn[tile / TILES + 1], firstRow[tile % TILES],
             firstRow[tile % TILES + 1]};
    if (range.q0 >= range.q1 || range.m0 >= range.m1) continue;
    stopWhenDue();
    const int columns = range.q1 - range.q0 + 1;
    std::vector<uint32_t>& number = numbers[tile];
    number.assign(size_t(columns) * size_t(range.m1 - range.m0 + 1), UINT32_MAX);
    for (int m = range.m0; m < range.m1; ++m)
      for (int q = range.q0; q < range.q1; ++q) {
        if (!solid(q, m)) continue;
        ++quadCounts[tile];
        for (const auto& corner : {std::make_pair(q, m), std::make_pair(q + 1, m), std::make_pair(q + 1, m + 1),
                                   std::make_pair(q, m + 1)}) {
          uint32_t& n = number[size_t(corner.second - range.m0) * size_t(columns) + size_t(corner.first - range.q0)];
          if (n == UINT32_MAX) n = vertexCounts[tile]++;
        }
      }
    if (quadCounts[tile] == 0) number.clear();
    else charge += chargeOfPiece(vertexCounts[tile], uint64_t(quadCounts[tile]) * 6);
  }
  std::string refusal;
  if (!charge_.charge(charge, refusal)) throw decoded_budget_error_c(image_ + ": the border built from it " + refusal);

  q7e::mesh_c tiles[TILES * TILES];
  for (int tile = 0; tile < TILES * TILES; ++tile) {
    tiles[tile].positions.reserve(vertexCounts[tile]);
    tiles[tile].uvs[0].reserve(vertexCounts[tile]);
    tiles[tile].indices.reserve(size_t(quadCounts[tile]) * 6);
  }
  const float x0 = centre_.x - size_.x / 2, z0 = centre_.z - size_.z / 2, y0 = centre_.y;
  const float stepX = size_.x / float(width), stepZ = size_.z / float(height);
  const float lastColumn = float(width - 1), lastRow = float(height - 1);
  for (int m = 0; m <= height - 2; ++m) {
    if (m % STOP_CHECK_ROWS == 0) stopWhenDue();
    const int r = height - 1 - m;  // the image is read bottom-up
    for (int q = 0; q <= width - 2; ++q) {
      if (!solid(q, m)) continue;
      const int tile = (q * TILES / width) * TILES + m * TILES / height;
      q7e::mesh_c& mesh = tiles[tile];
      const tile_range_s& range = ranges[tile];
      const size_t columns = size_t(range.q1 - range.q0 + 1);
      // A corner met before in the tile is shared; a new one is the next vertex.
      auto corner = [&](int _q, int _m, int _r) {
        const uint32_t n = numbers[tile][size_t(_m - range.m0) * columns + size_t(_q - range.q0)];
        if (n == mesh.positions.size()) {
          mesh.positions.emplace_back(x0 + float(_q) * stepX, y0 + float(pixel(_q, _r)) / 256.0f * size_.y,
                                      z0 + float(_m) * stepZ);
          mesh.uvs[0].emplace_back(float(_q) / lastColumn, float(_r) / lastRow);
        }
        return n;
      };
      const uint32_t a = corner(q, m, r), b = corner(q + 1, m, r), c = corner(q + 1, m + 1, r - 1),
                     d = corner(q, m + 1, r - 1);
      for (uint32_t index : {a, c, b, a, d, c}) mesh.indices.push_back(index);
    }
    addLoadingProgress(PROGRESS_STEP);
  }
  for (int tile = 0; tile < TILES * TILES; ++tile) {
    if (!tiles[tile].indices.empty()) addPiece(std::move(tiles[tile]));
    if (tile % 4 == 0) addLoadingProgress(PROGRESS_STEP);
  }
}

void border_c::addPiece(q7e::mesh_c&& _mesh)
{
  const std::string name =
      formatString(PIECE_NAME, int(pieces_.size()), image_.c_str(), double(size_.z), texture_.c_str()).c_str();
  geometry_source_c source(name);
  source.setFormat(PIECE_FORMAT);
  source.addMesh(boost::shared_ptr<q7e::mesh_c>(new q7e::mesh_c(std::move(_mesh))));

  std::unique_ptr<geom_object_c> object(new geom_object_c(name.c_str()));
  std::unique_ptr<model_c> model(new model_c(name.c_str(), source, false, false));
  model_c* heldModel = object->addModel(model.get());
  model.release();

  std::unique_ptr<surface_c> surface(new surface_c(name.c_str()));
  if (map_c* map = surface->setColorMap(0, texture_.c_str())) map->setTransformation(nullptr);
  // A new surface is lit; the border's effect does its own shading.
  surface->enableLighting(false);
  surface->setShader(SHADER);
  surface_c* heldSurface = object->addSurface(surface.get());
  surface.release();
  heldModel->setSurface(0, heldSurface);

  object->setFlags(null_object_c::FOG, true);
  object->setFlags(null_object_c::VISIBLE, !noStatics());
  pieces_.push_back(std::move(object));
}

void border_c::addToScene(aggregate_c& _aggregate)
{
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) _aggregate.addObject(piece.get());
}

void border_c::addToScene(scene_c& _scene) { addToScene(static_cast<aggregate_c&>(_scene)); }

void border_c::setVisible(bool _visible)
{
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) piece->setFlags(null_object_c::VISIBLE, _visible);
}

void border_c::fade(float _time, const vec3_c& _camera, float _far)
{
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) {
    piece->setTime(_time);
    const aa_box_c& box = piece->getBoundingBox();
    const vec3_c centre = (box.min + box.max) * 0.5f;
    const float dx = centre.x - _camera.x, dz = centre.z - _camera.z, width = box.max.x - box.min.x;
    surface_c* surface = piece->getSurface(0);
    if (shader_c* shader = surface ? surface->getShader() : nullptr)
      shader->setParameter("fade_out", dx * dx + dz * dz > _far * _far / 4 - width * width);
  }
}

void border_c::update(entity_c* _camera, double _time)
{
  if (!_camera) return;
  const camera_c* camera = dynamic_cast<const camera_c*>(_camera);
  const float far = camera ? camera->getFarClipPlane() : 0.0f;
  fade(float(_time), _camera->getWorldPosition(), far);
}

void border_c::saveLine(std::ostream& _out) const { writeBorderLine(_out, image_, centre_, size_, texture_); }

void border_c::clearPieces()
{
  pieces_.clear();
  charge_.release();
}

std::vector<entity_c*> border_c::getParts() const
{
  std::vector<entity_c*> parts;
  for (const std::unique_ptr<geom_object_c>& piece : pieces_) parts.push_back(piece.get());
  return parts;
}
